// Debug-information files (.TVX) through the debugger's reader, then every type and symbol they
// describe named as the Program view names them and opened as a watch opens it.
#include <memory>
#include <string>

#include "debugger/core/debug_info.h"
#include "debugger/core/debugger.h"
#include "debugger/core/expression.h"
#include "debugger/core/watch_values.h"
#include "fuzz/fuzz_common.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

namespace {

Debugger& theDebugger() {
    static Debugger* made = [] {
        WApplication::Initialize();
        // Every box is answered at once: the reader asks about odd records.
        WMessageBox::SetResponder([](const WMessageBoxRequest&) { return IDNO; });
        if (!Debugger::CreateDebugger(kNoTargetRabbit, true, false)) std::abort();
        return Debugger::GetDebugger();
    }();
    return *made;
}

void nameType(const TTypeList& types, uint16_t type) {
    std::string text;
    typeText(types, text, type);
}

// A watch on the symbol: its value, its inspector and the inspectors of its first level.
void watch(const std::string& name) {
    value v;
    if (!evaluateWatch(name.c_str(), v)) return;
    std::unique_ptr<Inspect> in(createInspector(v, kFormatDecimal, name, kStringsOn));
    if (!in) return;
    in->Read();
    (void)in->Text();
    inspectorExpand(*in);
    for (auto& child : in->children) {
        child->Read();
        (void)child->Text();
    }
}

void nameEverything(DebugInfo& info) {
    for (int i = 0; i < info.types.Count(); ++i) nameType(info.types, info.types[i]->number);
    for (int i = 0; i < info.functions.Count(); ++i) nameType(info.types, info.functions[i]->type);
    for (TSymbolList* list :
         {static_cast<TSymbolList*>(&info.globals), static_cast<TSymbolList*>(&info.fileStatics),
          static_cast<TSymbolList*>(&info.locals)})
        for (int i = 0; i < list->Count(); ++i) nameType(info.types, list->ByName(i)->type);
    for (int i = 0; i < info.globals.Count(); ++i) watch(info.globals.ByName(i)->name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Debugger& d = theDebugger();
    fuzz::writeInput("in.TVX", data, size);
    // Nothing is connected: a watch reads no target.
    TargetInterface* target = d.interface;
    d.interface = nullptr;
    if (d.debugInfo->LoadFile(kLoadDebugInfo, "in.TVX", d.stopThreads))
        nameEverything(*d.debugInfo);
    d.interface = target;
    fuzz::cleanFolder();
    return 0;
}
