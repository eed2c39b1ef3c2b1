#pragma once
// The ID-block editor "Controller ID block" and the product list it keeps in
// "productlist.orvane" in the program folder, with the built-in list behind it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/hex_text_box.h"
#include "debugger/target/id_block.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

// One product: its name, its ID as hexadecimal digits and a description. `copied` is set for
// entries read from the file (the built-in ones are the table's own texts).
struct PID {
    std::string name;
    std::string id;
    std::string description;
    bool copied = false;
};

namespace productlist {

inline constexpr const char* kFileName = "productlist.orvane";
// The 102 products of the built-in list, in order.
const std::vector<PID>& builtIn();
// Reads the file of the folder into the list (cleared first). True when the whole file was read;
// on false the entries before the first bad line stay, and the caller appends the built-in list.
bool load(const std::string& folder, std::vector<PID>& products);
// Writes the list; a file that cannot be written completely is removed. True when written.
bool write(const std::string& folder, const std::vector<PID>& products);
// Splits one line into its fields (quotes removed); the count of fields found.
std::vector<std::string> fields(const std::string& line);
// The name shown for an entry: cut at its first blank.
std::string displayName(const PID& product);
// The text of the entry in the product box: "name - description".
std::string entryText(const PID& product);
// The first entry whose ID has the value of the text read as hexadecimal; else, with a dash in
// the text, the first whose name equals the text before the dash (trimmed, case ignored); else
// the first whose name equals the whole text so. -1 when none.
int find(const std::vector<PID>& products, const std::string& text);
int findByName(const std::vector<PID>& products, const std::string& text);
int findById(const std::vector<PID>& products, unsigned long id);
// The whole text (blanks around it aside) as a hexadecimal number.
bool parseHexId(const std::string& text, unsigned long* value);

}  // namespace productlist

class WResourceModule;
// The dialog resources of flash programming: "ID_FlashWrite" and "ID_FlashEditID".
const WResourceModule& flashResources();

class __FlashEditID_Base : public WDialog {
public:
    bool Create(WWindow* owner);

protected:
    WLabel label_9, label_1, prodIDnum, label_3, label_4;
    WCheckBox ZWvendor;
    HexTextBox vendorID;
    WComboBox prodID;
    WCheckBox ZWmac1, ZWmac2;
    WTextBox MAC1, MAC2;
    WGroupBox groupb_1, groupb_2;
    WLabel FlashID1, FlSize1, FlSecs1, FlSecSize1;
    WLabel FlashID2, FlSize2, FlSecs2, FlSecSize2;
    WLabel label_6, label_7, label_8, label_2;
    WCommandButton OK, Cancel;
};

class FlashEditID : public __FlashEditID_Base {
public:
    FlashEditID();

    void SetBlock(TarnwickIDBlock* block, bool cancelAllowed);
    // Runs the dialog; 1 after OK, 0 after Cancel.
    int EditBlock(WWindow* owner);
    // Message 144, then the dialog without Cancel; OK also writes the block into flash.
    int EditMissingBlock(WWindow* owner);
    // "name - description" of the first product of the list with the ID; "" when none.
    static std::string ProductName(uint16_t productID);
    static std::string ProductName(uint16_t productID, const std::string& folder);
    static void zWorldToTarnwickIDBlock(const ZWorldIDBlock* source, TarnwickIDBlock* block);

    // The folder of the product list and of the flash writer (the program folder by default).
    std::string folder;
    const std::vector<PID>& Products() const { return products; }
    bool MacLocked() const { return macLocked; }

private:
    void Start();
    bool LoadProducts();
    // Looks the text up; sets the product box to the entry's name and the MAC lock.
    int LookUp(const std::string& text);
    void ShowMacBox(WCheckBox& issued, WTextBox& box, const uint8_t* mac);
    void IssuedClicked(WCheckBox& issued, WTextBox& box);
    void FilterMac(WTextBox& box);
    void EnableMacs(bool on);
    void OnOK();

    TarnwickIDBlock* block = nullptr;
    bool cancelAllowed = true;
    bool macLocked = false;
    size_t longestText = 0;
    std::vector<PID> products;
    bool programOnOK = false;
    uint32_t vendorValue = 1;
    bool filtering_ = false;
};
