/*
 * Keeps the converter's settings and log, and runs the conversion of the files the user picks.
 * LoadSettings and SaveSettings move the state between the public fields and the INI file;
 * OpenClicked asks for files, gives each ".lib" a ".dc" twin to work on, and calls ConvertLibrary.
 * The model is also the converter's host, so log text and questions raised during a conversion
 * come back to it, and it forwards the questions to the window.
 */
#include "tools/lomax/lomax_model.h"

#include <cctype>
#include <filesystem>

#include "platform/base/settings_store.h"

namespace lomax {

namespace fs = std::filesystem;

namespace {

constexpr const char* ExtensionDc = ".dc";

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty lines in between are kept, but a final line end adds none: "a\r\n\r\nb\r\n" gives "a", ""
// and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

LomaxModel::LomaxModel(WindowHost& host, std::string folder)
    : host_(host), folder_(std::move(folder)) {
    if (folder_.empty()) folder_ = fs::current_path().string();
    settingsFile_ = folder_ + "/Lomax.INI";
    // The converter has a single host, so the model constructed last receives the log and the
    // questions.
    SetConverterHost(this);
}

// The converter keeps a plain pointer, which must not outlive the model.
LomaxModel::~LomaxModel() { SetConverterHost(nullptr); }

void LomaxModel::LoadSettings() {
    platform::IniStore store(settingsFile_, platform::IniDialect::Profile);
    addLines.clear();
    // Every saved line comes back, empty ones included; the list ends at the first missing key.
    for (int n = 1;; ++n) {
        auto value = store.get("AddToFile", "Text" + std::to_string(n));
        if (!value) break;
        addLines += *value + "\r\n";
    }
    rememberedPath = store.get("Folder", "Folder").value_or(folder_);
    incFolder = store.get("IncFolder", "IncFolder").value_or("");
    std::string multiple = store.get("MultipleCFiles", "MultipleCFiles").value_or("");
    // A missing or empty value turns the option off, whatever the field held before.
    multipleFiles = !multiple.empty() && multiple[0] == '1';
    title_ = std::string(Caption) + " - Version " + Version;
}

void LomaxModel::SaveSettings() const {
    platform::IniStore store(settingsFile_, platform::IniDialect::Profile);
    std::vector<std::string> lines = splitLines(addLines);
    // Trailing empty lines carry nothing; empty lines between others are kept.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    store.update([&](platform::IniDocument& doc) {
        // The old keys go first. Otherwise, after shortening five lines to two, Text3 to Text5
        // would remain and LoadSettings would read them back.
        for (const std::string& key : doc.keys("AddToFile")) doc.remove("AddToFile", key);
        doc.addSection("AddToFile");
        for (size_t i = 0; i < lines.size(); ++i)
            doc.set("AddToFile", "Text" + std::to_string(i + 1), lines[i]);
        doc.set("Folder", "Folder", rememberedPath);
        doc.set("IncFolder", "IncFolder", incFolder);
        doc.set("MultipleCFiles", "MultipleCFiles", multipleFiles ? "1" : "0");
        return true;
    });
}

void LomaxModel::OpenClicked() {
    log.clear();
    // An empty folder stays empty, which puts the H files beside the library; any other needs the
    // slash because the name is appended directly.
    if (!incFolder.empty() && incFolder.back() != '/') incFolder += '/';
    std::vector<std::string> chosen = host_.ChooseFiles(rememberedPath, "Select DC LIB");
    if (chosen.empty()) return;
    // Each name is taken by value, since the loop changes it before converting.
    for (std::string file : chosen) {
        // The picked name is remembered before any change of extension, so the next dialog starts
        // from the user's own choice.
        rememberedPath = file;
        fs::path path(file);
        if (path.extension().empty()) {
            file += ExtensionDc;
        } else if (lowered(path.extension().string()) == ".lib") {
            // The conversion works on the twin: "a/tcp.lib" gives "a/tcp.dc".
            std::string twin = fs::path(file).replace_extension(ExtensionDc).string();
            bool copy = true;
            std::error_code ec;
            if (fs::exists(twin, ec)) {
                std::string q = "Both " + twin + " exists\nand " + file +
                                " exists.\n\nContinue using " + twin + "?";
                WindowHost::Answer a = host_.AskYesNoCancel(q, "Warning...");
                // Cancel ends the whole run, including the files not yet reached, and no "Done..."
                // is logged. Yes keeps the existing twin as it is; No copies the library over it.
                if (a == WindowHost::Cancel) return;
                copy = a == WindowHost::No;
            }
            if (copy) {
                fs::copy_file(file, twin, fs::copy_options::overwrite_existing, ec);
                host_.Notice("The Dynamic C library " + file + "\nhas been copied to " + twin +
                                 "\nto prevent it from being overwritten by the library built by "
                                 "the Orvane.\n\n"
                                 "Modify the .DC lib to generate error-free C and H files.",
                             "Notice");
            }
            file = twin;
        }
        std::string folder = fs::path(file).parent_path().string();
        // For "/work/tcp.dc" and incFolder "inc/" this gives "/work/inc/". A bare file name has no
        // parent folder, and a slash added there would point to the root.
        std::string hFolder = (folder.empty() ? std::string() : folder + "/") + incFolder;
        ConvertLibrary(file.c_str(), hFolder.c_str(), addLines.c_str(), noPrompt, multipleFiles);
    }
    log += "Done...\r\n";
}

}  // namespace lomax
