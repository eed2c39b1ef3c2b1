/*
 * Looks up dialog templates, menus and accelerator tables by name, giving a null pointer for an
 * unknown one.
 */
#include "platform/ui/resources.h"

const WControlEntry* WDialogTemplate::Find(int id) const {
    // With duplicate ids the first entry wins.
    for (const auto& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

WResourceModule& WResourceModule::Program() {
    static WResourceModule module;
    return module;
}

const WDialogTemplate* WResourceModule::FindDialog(const std::string& name) const {
    // Uses find because operator[] would add an empty template for an unknown name.
    auto it = dialogs_.find(name);
    return it == dialogs_.end() ? nullptr : &it->second;
}

const std::vector<WMenuEntry>* WResourceModule::FindMenu(const std::string& name) const {
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : &it->second;
}

const std::vector<WAcceleratorEntry>* WResourceModule::FindAccelerators(
    const std::string& name) const {
    auto it = accelerators_.find(name);
    return it == accelerators_.end() ? nullptr : &it->second;
}
