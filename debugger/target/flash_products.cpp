// The product list: the built-in table and the file "productlist.orvane".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "debugger/target/flash_edit_id.h"
#include "debugger/target/strings.h"

namespace productlist {

namespace {

// Holds the built-in product table and turns product list text into entries and back. A line of
// the file is split by fields, collected by load and later put back by write in the same quoted
// form, so what one writes the other can read. Lookups go over a list the caller passes in and
// give an index into it, with -1 for no match; the first match wins, so the order of the list
// matters. IDs stay text throughout and become numbers only at the moment of comparison.
struct Row {
    const char* name;
    const char* id;
    const char* description;
};

// Descriptions are short texts of clock, memory and features.
const Row kBuiltIn[] = {
    {"BL1810", "0100", "14MHz single-board computer"},
    {"BL1800", "0101", "29MHz single-board computer"},
    {"BL1820", "0102", "14MHz single-board computer, 128K SRAM"},
    {"BL1805", "0103", "29MHz single-board computer, 512K SRAM"},
    {"RCM2020", "0200", "18MHz core module, 256K Flash"},
    {"RCM2010", "0201", "25MHz core module, 256K Flash"},
    {"RCM2000", "0202", "25MHz core module, 256K Flash, 512K SRAM"},
    {"OP6600", "0300", "18MHz operator interface with TCP/IP"},
    {"RTDK", "0301", "18MHz TCP/IP Toolkit"},
    {"OP6700", "0302", "18MHz operator interface with Ethernet"},
    {"SR9110", "0501", "Smart display controller"},
    {"SR9100", "0502", "Smart display controller, keypad"},
    {"EG2000", "0600", "Ethernet gateway"},
    {"RABLINK", "0601", "Ethernet link module"},
    {"EG2100", "0601", "Ethernet gateway, serial"},
    {"EG2020", "0602", "Ethernet gateway, 128K SRAM"},
    {"RCM2100", "0700", "22MHz core module, Ethernet, 512K Flash"},
    {"RCM2110", "0701", "22MHz core module, Ethernet, 256K Flash"},
    {"RCM2120", "0702", "22MHz core module, 512K Flash"},
    {"RCM2130", "0703", "22MHz core module, 256K Flash"},
    {"RCM2115", "0704", "22MHz core module, Ethernet, 128K SRAM"},
    {"BL2000", "0800", "22MHz controller, Ethernet, analog I/O"},
    {"BL2010", "0801", "22MHz controller, Ethernet"},
    {"BL2020", "0802", "22MHz controller, analog I/O"},
    {"BL2030", "0803", "22MHz controller"},
    {"BL2040", "0804", "22MHz controller, digital I/O"},
    {"BL2010B", "0805", "22MHz controller, Ethernet, 256K Flash"},
    {"BL2000B", "0806", "22MHz controller, Ethernet, 256K Flash, analog I/O"},
    {"RCM2200", "0900", "22MHz core module, Ethernet, 256K Flash"},
    {"RCM2300", "0A00", "22MHz core module, 256K Flash"},
    {"BL2100", "0B00", "22MHz controller, Ethernet, display"},
    {"BL2110", "0B01", "22MHz controller, Ethernet"},
    {"BL2120", "0B02", "22MHz controller, analog I/O"},
    {"BL2130", "0B03", "22MHz controller"},
    {"BL2105", "0B04", "22MHz controller, Ethernet, 512K Flash"},
    {"BL2115", "0B05", "22MHz controller, Ethernet, 256K Flash"},
    {"BL2101", "0B06", "22MHz controller, Ethernet, analog I/O, 512K Flash"},
    {"BL2121", "0B07", "22MHz controller, analog I/O, 512K Flash"},
    {"BL2111", "0B08", "22MHz controller, Ethernet, 128K SRAM"},
    {"SR9150", "0C00", "Smart display controller, Ethernet"},
    {"SR9160", "0C01", "Smart display controller, serial"},
    {"OP6800", "0D00", "22MHz operator interface, Ethernet"},
    {"OP6810", "0D01", "22MHz operator interface"},
    {"OP6805", "0D02", "22MHz operator interface, Ethernet, 512K Flash"},
    {"RCM2250", "0E00", "22MHz core module, Ethernet, 512K Flash, 512K SRAM"},
    {"RCM3000", "0F00", "29MHz R3000 Core, Ethernet, 256K Flash"},
    {"RCM3010", "0F01", "29MHz R3000 Core, 256K Flash"},
    {"RCM3100", "1000", "29MHz R3000 Core, 512K Flash and SRAM"},
    {"RCM3110", "1001", "29MHz R3000 Core, 256K Flash, 128K SRAM"},
    {"OP7200", "1100", "22MHz operator interface, Ethernet, touch screen"},
    {"OP7210", "1101", "22MHz operator interface, touch screen"},
    {"OP7200B", "1102", "22MHz operator interface, Ethernet"},
    {"OP7210B", "1103", "22MHz operator interface"},
    {"LP3500", "1200", "7MHz low-power controller, analog I/O"},
    {"LP3510", "1201", "7MHz low-power controller"},
    {"RCM3200", "1300", "44MHz R3000 Core, Ethernet, 512K Flash"},
    {"RCM3210", "1301", "29MHz R3000 Core, Ethernet, 256K Flash"},
    {"RCM3220A", "1302", "44MHz R3000 Core, 512K Flash"},
    {"RCM3300A", "1400", "44MHz R3000 Core, Ethernet, serial flash"},
    {"RCM3350A", "1401", "44MHz R3000 Core, Ethernet, NAND flash"},
    {"RCM3310A", "1402", "44MHz R3000 Core, Ethernet, 4M serial flash"},
    {"RCM3360A", "1403", "44MHz R3000 Core, Ethernet, NAND flash socket"},
    {"RCM3370A", "1404", "44MHz R3000 Core, Ethernet, xD socket"},
    {"RCM3360B", "1405", "44MHz R3000 Core, Ethernet, NAND flash, 512K SRAM"},
    {"RCM3365", "1406", "44MHz R3000 Core, Ethernet, NAND flash, USB"},
    {"RCM3375", "1407", "44MHz R3000 Core, Ethernet, xD, USB"},
    {"RCM3305", "1408", "44MHz R3000 Core, Ethernet, serial flash, 1M SRAM"},
    {"RCM3315", "1409", "44MHz R3000 Core, Ethernet, 4M serial flash, 1M SRAM"},
    {"BL2500A", "1500", "29MHz controller, Ethernet"},
    {"BL2510A", "1501", "29MHz controller"},
    {"BL2500B", "1502", "29MHz controller, Ethernet, 512K SRAM"},
    {"BL2510B", "1503", "29MHz controller, 512K SRAM"},
    {"BL2500C", "1504", "44MHz controller, Ethernet"},
    {"RCM3400A", "1600", "29MHz R3000 Core, analog inputs"},
    {"RCM3410A", "1610", "29MHz R3000 Core, analog inputs, 256K Flash"},
    {"BL2600A", "1700", "44MHz controller, Ethernet, analog I/O"},
    {"BL2600B", "1701", "44MHz controller, Ethernet, analog I/O, 1M SRAM"},
    {"BL2610A", "1702", "29MHz controller, analog I/O"},
    {"BL2600C", "1704", "44MHz controller, Ethernet, analog I/O, serial flash"},
    {"BL2610B", "1705", "29MHz controller, analog I/O, 256K Flash"},
    {"EM1500A", "1800", "Energy monitor, Ethernet"},
    {"RN1100A", "1900", "Network digital I/O module"},
    {"RN1200A", "1A00", "Network analog input module"},
    {"RN1300A", "1B00", "Network analog output module"},
    {"RN1500A", "1C00", "Network relay module"},
    {"RCM3600A", "1E00", "22MHz R3000 Core, 512K Flash and SRAM"},
    {"RCM3610A", "1E01", "22MHz R3000 Core, 256K Flash, 128K SRAM"},
    {"RCM3600H", "1E20", "22MHz R3000 Core, 512K Flash and SRAM, extended range"},
    {"RCM3610H", "1E21", "22MHz R3000 Core, 256K Flash, extended range"},
    {"RCM3700A", "1F00", "22MHz R3000 Core, Ethernet, 512K Flash, 512K SRAM"},
    {"RCM3710A", "1F01", "22MHz R3000 Core, Ethernet, 256K Flash, 128K SRAM"},
    {"RCM3720A", "1F02", "22MHz R3000 Core, Ethernet, 512K Flash, 256K SRAM"},
    {"RCM3750A", "1F04", "22MHz R3000 Core, Ethernet, 1M serial flash"},
    {"RCM3750A", "1F05", "22MHz R3000 Core, Ethernet, 1M serial flash, 512K SRAM"},
    {"RCM3700H", "1F20", "22MHz R3000 Core, Ethernet, 512K Flash, extended range"},
    {"RCM3710H", "1F21", "22MHz R3000 Core, Ethernet, 256K Flash, extended range"},
    {"RCM3720H", "1F22", "22MHz R3000 Core, Ethernet, 512K Flash, 256K SRAM, extended range"},
    {"RN1600A", "2000", "Network keypad and display module"},
    {"RN1400A", "2100", "Network relay expansion module"},
    {"RCM3800A", "2300", "RCM3800 Power Core, 22MHz, 512K Flash, 512K SRAM"},
    {"RCM3810A", "2301", "RCM3810 Power Core, 22MHz, 256K Flash, 128K SRAM"},
    {"RCM3820A", "2302", "RCM3820 Power Core, 22MHz, 256K Flash, 128K SRAM"},
};
// Ties the table to the count the header states; adding or removing a row stops the build until
// both are changed.
static_assert(sizeof kBuiltIn / sizeof kBuiltIn[0] == 102);

// Strips blanks and tabs only. For "  RCM2000 " b is 2 and e is 8, so 7 characters are taken. Text
// of nothing but blanks has no first non-blank and gives an empty string, which keeps npos out of
// the length sum.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The sizes are compared first, so the loop can index b with a's length, and a name that is only
// the beginning of another never matches.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole text as a hexadecimal number.
bool hexValue(const std::string& text, unsigned long* value) {
    // Blanks around the digits are allowed, blanks between them are not. The value is written on
    // success only, so a caller must test the result before using it.
    std::string t = trim(text);
    // Eight digits are the most that fit 32 bits, so strtoul cannot overflow even where unsigned
    // long is that small. A "0x" prefix fails the digit test below, since x is no hexadecimal
    // digit.
    if (t.empty() || t.size() > 8) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    *value = std::strtoul(t.c_str(), nullptr, 16);
    return true;
}

}  // namespace

const std::vector<PID>& builtIn() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Callers that want to change the list need their own copy.
    static const std::vector<PID> list = [] {
        std::vector<PID> v;
        for (const Row& r : kBuiltIn) v.push_back({r.name, r.id, r.description, false});
        return v;
    }();
    return list;
}

// Each pass takes one field and leaves i on the comma after it or at the end of the line. Quoted
// fields may hold commas, which the descriptions need: "BL1820","0102","14MHz single-board
// computer, 128K SRAM" gives three fields, not four.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
            // The field ends at the same kind of quote that opened it, so a double-quoted text may
            // contain an apostrophe. Blanks inside the quotes are kept, unlike in the unquoted
            // case.
            char quote = line[i++];
            size_t end = line.find(quote, i);
            // Without a closing quote the field runs to the end of the line.
            if (end == std::string::npos) end = line.size();
            field = line.substr(i, end - i);
            i = end < line.size() ? end + 1 : end;
            // Whatever stands between the closing quote and the next comma is dropped.
            size_t comma = line.find(',', i);
            i = comma == std::string::npos ? line.size() : comma;
        } else {
            size_t comma = line.find(',', i);
            if (comma == std::string::npos) comma = line.size();
            field = trim(line.substr(i, comma - i));
            i = comma;
        }
        // An empty field counts too: an empty line gives one empty field, and "a,b," gives three,
        // because the step over the last comma leads to one more pass that finds nothing.
        out.push_back(field);
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return out;
}

// Stops at the first line that breaks a rule and keeps what was read so far. A missing file gives
// false with an empty list.
bool load(const std::string& folder, std::vector<PID>& products) {
    products.clear();
    // Binary mode leaves line ends untouched, which is why a carriage return is removed by hand
    // below.
    std::ifstream in(folder + "/" + kFileName, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The limit is tested before comments are skipped, so it holds for comment lines as well.
        if (line.size() > 1023) return false;
        // Only a semicolon in the first column marks a comment. A line of blanks is not empty
        // here: it splits into one field and ends the load.
        if (line.empty() || line[0] == ';') continue;
        std::vector<std::string> f = fields(line);
        // The ID is not checked for hexadecimal digits here. An entry with an unreadable ID stays
        // in the list; findById passes over it, while findByName can still find it.
        if (f.size() != 3) return false;
        products.push_back({f[0], f[1], f[2], true});
    }
    // The loop ends at the end of the file as well as on a read error; only bad() tells the two
    // apart.
    return !in.bad();
}

bool write(const std::string& folder, const std::vector<PID>& products) {
    std::string path = folder + "/" + kFileName;
    // Declared outside the inner block because the stream must be gone before the file is removed.
    bool good;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // Text 166 comes ahead of the entries, so it has to be something load skips or accepts.
        out << ravel::stringText(166);
        for (const PID& p : products) {
            if (!out) break;
            // All three fields are quoted so that commas in a description survive the way back
            // through fields.
            out << '"' << p.name << "\",\"" << p.id << "\",\"" << p.description << "\"\n";
        }
        // The last buffered data reach the disk only on close, so a full disk may show just here.
        // Testing the stream before this line could report a success that did not happen.
        out.close();
        good = static_cast<bool>(out);
    }
    if (!good) std::remove(path.c_str());
    return good;
}

std::string displayName(const PID& product) {
    size_t blank = product.name.find(' ');
    return blank == std::string::npos ? product.name : product.name.substr(0, blank);
}

std::string entryText(const PID& product) {
    return displayName(product) + " - " + product.description;
}

// The text is always cut at its first dash, so an entry as shown in the product box can be looked
// up as it is: "EG2100 - Ethernet gateway, serial" becomes "EG2100". What follows the dash plays
// no part, and a name listed twice, as RCM3750A is, gives the first of them, ID 1F04.
int findByName(const std::vector<PID>& products, const std::string& text) {
    std::string name = text;
    size_t dash = name.find('-');
    if (dash != std::string::npos) name = name.substr(0, dash);
    name = trim(name);
    for (size_t i = 0; i < products.size(); ++i)
        if (sameIgnoringCase(products[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Comparing values rather than texts makes "601" equal to "0601". Two products share that ID in
// the built-in list; RABLINK stands first and is the one found, at index 13.
int findById(const std::vector<PID>& products, unsigned long id) {
    for (size_t i = 0; i < products.size(); ++i) {
        unsigned long v;
        if (hexValue(products[i].id, &v) && v == id) return static_cast<int>(i);
    }
    return -1;
}

// The ID is tried first. Text made only of hexadecimal digits that matches no ID is still tried as
// a name, so a product whose name looks like a number can be found.
int find(const std::vector<PID>& products, const std::string& text) {
    unsigned long id;
    if (hexValue(text, &id)) {
        int i = findById(products, id);
        if (i >= 0) return i;
    }
    return findByName(products, text);
}

bool parseHexId(const std::string& text, unsigned long* value) { return hexValue(text, value); }

}  // namespace productlist
