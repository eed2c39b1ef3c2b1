// The ID-block editor: the product and vendor of the board and its MAC addresses, checked
// against the product list; the flash devices are shown as detected.
#include "debugger/target/flash_edit_id.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "debugger/target/flash_write.h"
#include "debugger/target/strings.h"
#include "platform/base/process.h"
#include "platform/ui/messagebox.h"

namespace {

// The same three bytes as the text "0090C2" in IssuedClicked and OnOK; they have to change
// together.
const uint8_t kIssuedPrefix[3] = {0x00, 0x90, 0xC2};

std::string macDigits(const uint8_t* mac) {
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return text;
}

// The box text without the colons of the mask.
std::string withoutColons(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ':') out.push_back(c);
    return out;
}

// Six "%2X" values from twelve digits; false leaves the MAC as it was.
bool parseMac(const std::string& digits, uint8_t* mac) {
    // Read into temporaries first, so that a failed scan cannot leave half a new address in mac.
    unsigned v[6];
    if (digits.size() != 12 || std::sscanf(digits.c_str(), "%2X%2X%2X%2X%2X%2X", &v[0], &v[1],
                                           &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(v[i]);
    return true;
}

bool allZero(const uint8_t* mac) {
    for (int i = 0; i < 6; ++i)
        if (mac[i]) return false;
    return true;
}

}  // namespace

// The handler is added before WDialog::Create so that it is in place when the window is created.
// It builds the controls, then raises the User event, on which the derived class runs Start; Start
// fills the controls, so that event has to come last.
bool __FlashEditID_Base::Create(WWindow* owner) {
    AddEventHandler(WEventId::Create, [this](WEventData&) {
        label_9.Create(this, 101);
        label_1.Create(this, 102);
        ZWvendor.Create(this, 103);
        vendorID.Create(this, 104);
        prodIDnum.Create(this, 105);
        prodID.Create(this, 106);
        label_3.Create(this, 107);
        label_4.Create(this, 108);
        ZWmac1.Create(this, 109);
        MAC1.Create(this, 110);
        ZWmac2.Create(this, 111);
        MAC2.Create(this, 112);
        groupb_1.Create(this, 113);
        FlashID1.Create(this, 114);
        FlSize1.Create(this, 115);
        FlSecs1.Create(this, 116);
        FlSecSize1.Create(this, 117);
        groupb_2.Create(this, 118);
        FlashID2.Create(this, 119);
        FlSize2.Create(this, 120);
        FlSecs2.Create(this, 121);
        FlSecSize2.Create(this, 122);
        label_6.Create(this, 123);
        label_7.Create(this, 124);
        label_8.Create(this, 125);
        label_2.Create(this, 126);
        OK.Create(this, 127);
        Cancel.Create(this, 128);
        WFont macFont = WFont::FromDescription("9.MS Sans Serif.Bold");
        MAC1.SetFont(macFont);
        MAC2.SetFont(macFont);
        CallEventHandler(WEventId::User);
        return false;
    });
    return WDialog::Create(owner, "ID_FlashEditID", flashResources());
}

FlashEditID::FlashEditID() : folder(platform::programFolder()) {
    // The start, raised from the base's create handler once the controls exist; later user
    // events put the chosen product's name back into the product box.
    AddEventHandler(WEventId::User, [this](WEventData& d) {
        if (d.wParam == 0) {
            Start();
        } else {
            // The number is the product index plus one, because 0 already stands for the start: 1
            // means products[0].
            int i = static_cast<int>(d.wParam) - 1;
            if (i >= 0 && static_cast<size_t>(i) < products.size())
                prodID.SetText(products[static_cast<size_t>(i)].name);
        }
        return true;
    });
}

void FlashEditID::zWorldToTarnwickIDBlock(const ZWorldIDBlock* source, TarnwickIDBlock* block) {
    convertSystemIdBlock(source, block);
}

// Keeps the pointer and makes no copy, so the block must outlive the dialog. Start and OnOK write
// straight into it.
void FlashEditID::SetBlock(TarnwickIDBlock* b, bool cancel) {
    block = b;
    cancelAllowed = cancel;
}

// Needs SetBlock first; without a block, or if the dialog cannot be created, the result is 0.
// Otherwise it is the dialog's return value: OnOK dismisses with 1, Cancel with 0.
int FlashEditID::EditBlock(WWindow* owner) {
    if (!block || !Create(owner)) return 0;
    return GetReturnValue();
}

int FlashEditID::EditMissingBlock(WWindow* owner) {
    WMessageBox::Show(owner, ravel::stringText(144), "No ID Block", MB_ICONEXCLAMATION);
    // Set after SetBlock and before EditBlock, so these override the cancel choice made there: the
    // user has to supply a block, and OK also writes it to flash.
    programOnOK = true;
    cancelAllowed = false;
    return EditBlock(owner);
}

std::string FlashEditID::ProductName(uint16_t productID) {
    return ProductName(productID, platform::programFolder());
}

std::string FlashEditID::ProductName(uint16_t productID, const std::string& folder) {
    std::vector<PID> list;
    // The built-in list stands in when the folder's list cannot be loaded, so a name can still be
    // found. An ID in neither case found gives an empty string.
    if (!productlist::load(folder, list)) {
        const auto& builtIn = productlist::builtIn();
        list.insert(list.end(), builtIn.begin(), builtIn.end());
    }
    int i = productlist::findById(list, productID);
    if (i < 0) return "";
    const PID& p = list[static_cast<size_t>(i)];
    return productlist::displayName(p) + " - " + p.description;
}

// Appends to products, which is why Start clears the list first. False means that the built-in
// list was used, and Start then writes that list to the folder.
bool FlashEditID::LoadProducts() {
    bool used = productlist::load(folder, products);
    if (!used) {
        const auto& builtIn = productlist::builtIn();
        products.insert(products.end(), builtIn.begin(), builtIn.end());
    }
    return used;
}

// Finds a product by text, shows its name and sets macLocked, which OnOK relies on. IDs 0300h to
// 03FFh lock the MAC addresses: their boxes are emptied and disabled, so 0340h locks and 0400h
// does not. Returns the index, or -1 when nothing is found.
int FlashEditID::LookUp(const std::string& text) {
    macLocked = false;
    int i = productlist::find(products, text);
    if (i < 0) return -1;
    const PID& p = products[static_cast<size_t>(i)];
    prodID.SetText(p.name);
    unsigned long id = 0;
    productlist::parseHexId(p.id, &id);
    macLocked = id >= 0x0300 && id <= 0x03FF;
    EnableMacs(!macLocked);
    if (macLocked) {
        ZWmac1.SetCheck(false);
        ZWmac2.SetCheck(false);
        MAC1.SetText("");
        MAC2.SetText("");
    }
    return i;
}

void FlashEditID::EnableMacs(bool on) {
    for (WControl* c : std::initializer_list<WControl*>{&MAC1, &MAC2, &ZWmac1, &ZWmac2})
        c->Enable(on);
}

// With the box ticked only the last six digits are shown, since the prefix is implied:
// 0090C2123456 appears as 123456. The check box must therefore be set before this is called.
void FlashEditID::ShowMacBox(WCheckBox& issued, WTextBox& box, const uint8_t* mac) {
    std::string digits = macDigits(mac);
    box.SetTextLimit(issued.GetCheck() ? 6 : 12);
    box.SetText(issued.GetCheck() ? digits.substr(6) : digits);
}

// Converts the text when the tick changes. Ticking drops the first six digits, whatever they are,
// and leaves the box empty if there were no more than six; clearing the tick puts 0090C2 in front:
// 123456 becomes 0090C2123456.
void FlashEditID::IssuedClicked(WCheckBox& issued, WTextBox& box) {
    std::string text = withoutColons(box.GetText());
    if (issued.GetCheck()) {
        box.SetTextLimit(6);
        box.SetText(text.size() > 6 ? text.substr(6) : "");
    } else {
        box.SetTextLimit(12);
        box.SetText("0090C2" + text);
    }
}

// Replaces each character that is neither a hex digit nor a colon by 0, which keeps the length:
// 12G4 becomes 1204. SetText can raise Change again, and filtering_ stops that inner call from
// starting over.
void FlashEditID::FilterMac(WTextBox& box) {
    if (filtering_) return;
    std::string text = box.GetText(), clean = text;
    for (char& c : clean)
        if (c != ':' && !std::isxdigit(static_cast<unsigned char>(c))) c = '0';
    if (clean == text) return;
    filtering_ = true;
    box.SetText(clean);
    filtering_ = false;
}

// Completes the block, fills the controls from it and attaches the handlers last, so that filling
// the boxes at the start does not run them. The header fields, a missing vendor and an erased MAC
// prefix are put into the caller's block here already, before OK is pressed.
void FlashEditID::Start() {
    products.clear();
    if (!LoadProducts()) productlist::write(folder, products);
    prodID.SetTextLimit(12);
    longestText = 0;
    for (const PID& p : products) {
        std::string text = productlist::entryText(p);
        prodID.Add(text);
        longestText = std::max(longestText, text.size());
    }

    std::memcpy(block->magic, "TIBM", 4);
    block->length = sizeof(TarnwickIDBlock);
    if (block->vendorID == 0) block->vendorID = 1;
    ZWvendor.SetCheck(block->vendorID == 1);
    // The box reads its text back as hexadecimal, so it must be shown that way too.
    char vendor[4];
    std::snprintf(vendor, sizeof vendor, "%X", static_cast<unsigned>(block->vendorID));
    vendorID.SetText(vendor);
    char id[8];
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(block->productID));
    prodID.SetText(id);
    // Replaces the hex ID by the product's name if it is known; an unknown ID stays in the box as
    // four digits.
    LookUp(id);

    // An all-zero address counts as issued too: the box shows 000000, and OK then stores it behind
    // the prefix 0090C2.
    ZWmac1.SetCheck(std::memcmp(block->mac1, kIssuedPrefix, 3) == 0 || allZero(block->mac1));
    // Three FF bytes are taken as a prefix not yet written and are replaced in the block, so the
    // box below shows only the last three bytes.
    bool erasedPrefix = block->mac2[0] == 0xFF && block->mac2[1] == 0xFF && block->mac2[2] == 0xFF;
    if (erasedPrefix) std::memcpy(block->mac2, kIssuedPrefix, 3);
    ZWmac2.SetCheck(erasedPrefix || std::memcmp(block->mac2, kIssuedPrefix, 3) == 0);
    ShowMacBox(ZWmac1, MAC1, block->mac1);
    ShowMacBox(ZWmac2, MAC2, block->mac2);
    // LookUp emptied the boxes for a locked product, but the lines above have filled them again,
    // so this has to be repeated.
    if (macLocked) {
        for (WCheckBox* c : {&ZWmac1, &ZWmac2}) c->SetCheck(false);
        MAC1.SetText("");
        MAC2.SetText("");
        EnableMacs(false);
    }

    // A device ID of 0 means no device and leaves its labels blank. Sector size is in bytes: 512k
    // in 128 sectors shows 4096.
    auto showDevice = [](uint16_t flashId, uint16_t sizeK, uint16_t sectors, WLabel& idLabel,
                         WLabel& size, WLabel& secs, WLabel& secSize) {
        if (flashId == 0) {
            for (WLabel* l : {&idLabel, &size, &secs, &secSize}) l->SetText("");
            return;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(flashId));
        idLabel.SetText(text);
        size.SetText(std::to_string(sizeK) + "k");
        secs.SetText(std::to_string(sectors));
        // No sectors: nothing to divide by.
        secSize.SetText(sectors ? std::to_string(uint32_t{sizeK} * 1024 / sectors) : "");
    };
    showDevice(block->flash1ID, block->flash1SizeK, block->flash1Sectors, FlashID1, FlSize1,
               FlSecs1, FlSecSize1);
    showDevice(block->flash2ID, block->flash2SizeK, block->flash2Sectors, FlashID2, FlSize2,
               FlSecs2, FlSecSize2);

    if (ZWvendor.GetCheck()) vendorID.SetText("1");
    vendorID.Enable(!ZWvendor.GetCheck());
    // Without a Cancel button, OK moves into its place.
    if (!cancelAllowed) {
        Cancel.Hide();
        OK.SetRectangle(Cancel.GetRectangle());
    }

    ZWvendor.AddEventHandler(WEventId::Click, [this](WEventData&) {
        if (ZWvendor.GetCheck()) vendorID.SetText("1");
        vendorID.Enable(!ZWvendor.GetCheck());
        return true;
    });
    ZWmac1.AddEventHandler(WEventId::Click, [this](WEventData&) {
        IssuedClicked(ZWmac1, MAC1);
        return true;
    });
    ZWmac2.AddEventHandler(WEventId::Click, [this](WEventData&) {
        IssuedClicked(ZWmac2, MAC2);
        return true;
    });
    MAC1.AddEventHandler(WEventId::Change, [this](WEventData&) {
        FilterMac(MAC1);
        return false;
    });
    MAC2.AddEventHandler(WEventId::Change, [this](WEventData&) {
        FilterMac(MAC2);
        return false;
    });
    prodID.AddEventHandler(WEventId::Select, [this](WEventData& d) {
        int i = LookUp(prodID.GetItemText(static_cast<int>(d.wParam)));
        // Posted, not called directly, so that the name is set after this selection has been
        // handled.
        if (i >= 0) PostUserEvent(i + 1);
        return true;
    });
    Cancel.AddEventHandler(WEventId::Click, [this](WEventData&) {
        Dismiss(0);
        return true;
    });
    OK.AddEventHandler(WEventId::Click, [this](WEventData&) {
        OnOK();
        return true;
    });
}

// Checks everything before the first write to the block, so an early return leaves the dialog open
// and the block as it was.
void FlashEditID::OnOK() {
    std::string mac1, mac2;
    if (!macLocked) {
        mac1 = (ZWmac1.GetCheck() ? "0090C2" : "") + withoutColons(MAC1.GetText());
        mac2 = (ZWmac2.GetCheck() ? "0090C2" : "") + withoutColons(MAC2.GetText());
        // Both addresses must be complete, prefix included; one left empty is refused as well.
        if (mac1.size() != 12 || mac2.size() != 12) {
            WMessageBox::Show(this, ravel::stringText(145), "Bad data", MB_ICONEXCLAMATION);
            return;
        }
    }
    std::string text = prodID.GetText();
    unsigned long product = 0;
    // Text starting with a digit is tried as a hex ID: 0340 is an ID, while ABC is looked up as a
    // name although it is valid hex.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) &&
        productlist::parseHexId(text, &product)) {
        if (product > 0xFFFF) {
            WMessageBox::Show(this, ravel::stringText(149), "Product ID", MB_ICONEXCLAMATION);
            return;
        }
        // An ID outside the list is allowed once the user confirms it; No goes back to the dialog.
        if (productlist::findById(products, product) < 0 &&
            WMessageBox::Show(this, ravel::stringText(148), "Product ID",
                              MB_YESNO | MB_ICONINFORMATION) == IDNO)
            return;
    } else {
        int i = productlist::findByName(products, text);
        if (i < 0) {
            WMessageBox::Show(this, ravel::stringText(149), "Product ID", MB_ICONEXCLAMATION);
            return;
        }
        productlist::parseHexId(products[static_cast<size_t>(i)].id, &product);
    }
    block->vendorID = static_cast<uint8_t>(vendorID.GetValue());
    block->productID = static_cast<uint16_t>(product);
    // For a locked product both MAC addresses in the block keep their old values.
    if (!macLocked) {
        parseMac(mac1, block->mac1);
        parseMac(mac2, block->mac2);
    }
    if (!programOnOK) {
        WMessageBox::Show(this, ravel::stringText(147), "ID block", MB_ICONINFORMATION);
    } else {
        // The block was filled in above, and the writer is handed that same block, so this step
        // must stay behind those assignments.
        FlashWrite writer(folder + "/" + ravel::stringText(156), block);
        writer.Create(this);
    }
    Dismiss(1);
}
