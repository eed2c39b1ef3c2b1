// The dialog resources of the flash programmer and the ID-block editor.
#include "debugger/target/flash_edit_id.h"
#include "platform/ui/resources.h"

namespace {

// Builds the layouts of the two flash dialogs in memory, as templates of controls with their IDs,
// texts, places and styles. Each template is filled completely and then added to the module under
// the name by which a dialog asks for it. The module is built on first use and shared from then
// on, so the control IDs here and those used by the dialog classes must be changed together.
WResourceModule buildResources() {
    using K = WControlKind;
    WResourceModule module;
    WDialogTemplate write;
    write.caption = "Writing flash - ";
    write.cx = 250;
    write.cy = 130;
    // IDs 101 to 113 are all labels and follow one another without a gap, because
    // __FlashWrite_Base::Create attaches its label array by counting up from 101. A new label in
    // between would shift the ones after it. The four numbers after the text are place and size:
    // the progress bar starts at 8 and is 234 wide, so it ends at 242 of the 250 units.
    write.controls = {
        {K::Label, 101, "Device 1", 60, 8, 80, 9, 0},
        {K::Label, 102, "Device 2", 150, 8, 80, 9, 0},
        {K::Label, 103, "Detected:", 8, 20, 48, 9, 0},
        {K::Label, 104, "", 60, 20, 86, 9, 0},
        {K::Label, 105, "", 150, 20, 92, 9, 0},
        {K::Label, 106, "At:", 8, 31, 48, 9, 0},
        {K::Label, 107, "", 60, 31, 86, 9, 0},
        {K::Label, 108, "", 150, 31, 92, 9, 0},
        {K::Label, 109, "Size:", 8, 42, 48, 9, 0},
        {K::Label, 110, "", 60, 42, 86, 9, 0},
        {K::Label, 111, "", 150, 42, 92, 9, 0},
        {K::Label, 112, "Writing: ", 8, 58, 48, 9, 0},
        {K::Label, 113, "", 60, 58, 182, 9, 0},
        {K::ProgressBar, 114, "", 8, 70, 234, 10, 0},
        {K::Label, 115, "MAC Addr:", 8, 86, 48, 9, 0},
        {K::Label, 116, "Not detected", 60, 86, 86, 9, 0},
        {K::Label, 117, "", 150, 86, 92, 9, 0},
        {K::CommandButton, 118, "&Edit ID block", 8, 108, 60, 14, 0},
        {K::CommandButton, 119, "&Help", 74, 108, 50, 14, 0},
        {K::CommandButton, 120, "&Close", 130, 108, 50, 14, BS_CANCEL},
        {K::CommandButton, 121, "&Program", 186, 108, 56, 14, BS_DEFPUSHBUTTON},
    };
    // WDialog::Create is given this same name for the flash dialog, so the two strings must stay
    // equal.
    module.AddDialog("ID_FlashWrite", write);

    WDialogTemplate edit;
    edit.caption = "Controller ID block";
    edit.cx = 270;
    edit.cy = 206;
    // The IDs start again at 101, which is no clash because they count within one dialog only. The
    // vendor box starts with "1", the same value vendorValue has in FlashEditID.
    edit.controls = {
        {K::Label, 101,
         "For non R-Orizu boards, these 2 16-bit hex fields can be used at runtime to detect your "
         "product type.",
         8, 6, 254, 18, 0},
        {K::Label, 102, "Product vendor ID", 8, 28, 70, 9, 0},
        {K::CheckBox, 103, "R-Orizu product", 150, 27, 100, 10, 0},
        {K::TextBox, 104, "1", 82, 27, 60, 12, 0},
        {K::Label, 105, "Product ID", 8, 44, 70, 9, 0},
        {K::ComboBox, 106, "", 82, 43, 180, 80, 0},
        {K::Label, 107, "MAC Address controller #1", 8, 62, 100, 9, 0},
        {K::Label, 108, "MAC Address controller #2", 8, 78, 100, 9, 0},
        {K::CheckBox, 109, "R-Orizu issued MAC", 184, 61, 80, 10, 0},
        {K::TextBox, 110, "", 110, 60, 70, 12, 0},
        {K::CheckBox, 111, "R-Orizu issued MAC", 184, 77, 80, 10, 0},
        {K::TextBox, 112, "", 110, 76, 70, 12, 0},
        {K::GroupBox, 113, " Flash Device #1 ", 8, 94, 125, 80, 0},
        {K::Label, 114, "", 70, 106, 56, 9, 0},
        {K::Label, 115, "", 70, 118, 56, 9, 0},
        {K::Label, 116, "", 70, 130, 56, 9, 0},
        {K::Label, 117, "", 70, 142, 56, 9, 0},
        {K::GroupBox, 118, " Flash Device #2 ", 138, 94, 125, 80, 0},
        {K::Label, 119, "", 200, 106, 56, 9, 0},
        {K::Label, 120, "", 200, 118, 56, 9, 0},
        {K::Label, 121, "", 200, 130, 56, 9, 0},
        {K::Label, 122, "", 200, 142, 56, 9, 0},
        {K::Label, 123, "Flash Mfc ID", 14, 106, 54, 9, 0},
        {K::Label, 124, "Size (K bytes)", 14, 118, 54, 9, 0},
        {K::Label, 125, "Sectors", 14, 130, 54, 9, 0},
        {K::Label, 126, "Sector size", 14, 142, 54, 9, 0},
        {K::CommandButton, 127, "&Ok", 150, 184, 50, 14, BS_DEFPUSHBUTTON},
        {K::CommandButton, 128, "&Cancel", 210, 184, 50, 14, BS_CANCEL},
    };
    module.AddDialog("ID_FlashEditID", edit);
    return module;
}

}  // namespace

// A local static is built on the first call and lives to the end of the program, so dialogs may
// use the reference at any time.
const WResourceModule& flashResources() {
    static const WResourceModule module = buildResources();
    return module;
}
