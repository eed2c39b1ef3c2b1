// The passes' side of the object file: opening, module tables and closing through the
// object-file module's writer, and the debug record lines.
#include <algorithm>
#include <memory>

#include "assembler/asm.h"
#include "objfile/debug_records.h"

namespace dunmark {

namespace {

// Owns the writer from the start of pass 1 until objectClose. A.obj is a plain pointer to the same
// object, so it has to be cleared or set again whenever this is reset.
std::unique_ptr<objfile::ObjectWriter> gWriter;
// Outlives the writer: objectClose leaves it alone, so the name can still be asked for afterwards.
// It is emptied at the next pass 1 and stays empty when no output is written.
std::string gObjectName;
bool gModuleEnded = false;  // the open module's tables were written in this pass

// Full path of the main source, with the default extension added only when the name has none. The
// object file name and the source recorded in the object both come from it.
std::string mainSourceName() {
    std::string name = A.sourceName;
    if (!hasExtension(name)) name += A.opt.defaultExt;
    return fullPath(name);
}

// Moves the writer's collected diagnostics into the assembler's own error reporting. It needs a
// live writer, so objectClose calls it after close() but before the reset.
void reportWriterDiagnostics() {
    if (!gWriter) return;
    for (const auto& d : gWriter->takeDiagnostics()) report(d.number, d.argument);
}

// Lets the debug record parser reach the assembler's symbols, location counter and error reporting
// without knowing them. It holds no data of its own; every answer comes from the current state.
class DebugHost : public objfile::DebugRecordHost {
public:
    std::optional<objfile::LabelPlace> findLabel(std::string_view name) override {
        AsmSymbol* s = findUserSymbol(std::string(name));
        // An external has no place in this source, so it counts as not found, just like an
        // undefined label.
        if (!s || !s->defined() || (s->type & kSymExternal)) return std::nullopt;
        return objfile::LabelPlace{s->segment, s->value};
    }
    bool setLabelDebugType(std::string_view name, std::uint16_t type,
                           std::optional<std::uint16_t> word) override {
        AsmSymbol* s = findUserSymbol(std::string(name));
        if (!s || !s->defined()) return false;
        s->debugType = type;
        // Without a word in the record, the label keeps the debug word it had.
        if (word) s->debugWord = *word;
        return true;
    }
    // The qualification is needed: a plain location() would find this member and recurse forever.
    // The same holds for report below.
    std::uint32_t location() override { return dunmark::location(); }
    bool firstPass() override { return A.file.pass == 1; }
    void labelChanged() override { ++A.file.labelChanges; }
    void report(int number, std::string_view argument) override {
        dunmark::report(number, std::string(argument));
    }
};

}  // namespace

std::string objectFileName() { return gObjectName; }

// Runs at the start of each pass. Pass 1 drops any earlier writer and creates a new one; later
// passes reuse it. When output is off or creation failed, gWriter stays empty and A.obj is null
// for all passes, which the other functions here test for.
void objectStart() {
    gModuleEnded = false;
    if (A.file.pass == 1) {
        gWriter.reset();
        gObjectName.clear();
        A.obj = nullptr;
        if (!A.opt.writeOutput) return;
        std::string source = mainSourceName();
        gObjectName =
            objfile::objectFileName(source, A.opt.outputFolder, A.opt.objectName, A.opt.library);
        if (A.opt.verbosity >= 0) consoleOut("Writing: " + gObjectName + "\n");
        gWriter = std::make_unique<objfile::ObjectWriter>();
        if (!gWriter->create(gObjectName)) {
            // The writer is dropped before the error is reported, so no unopened writer is left
            // behind if report does not return.
            gWriter.reset();
            report(204, gObjectName);
            return;
        }
        gWriter->setSource(source, A.sourceStamp);
        gWriter->setPlainSourceNames(A.opt.plainNames);
        gWriter->setSourceLevelDebug(A.opt.sourceDebug);
    }
    // Set again in each pass; this gives null when pass 1 left no writer.
    A.obj = gWriter.get();
    if (A.obj) A.obj->startPass(A.file.pass == 1);
}

void objectStop() {
    if (A.obj) A.obj->stopOutput();
}

// The tables of the module that ends now.
void endModuleTables(bool last) {
    (void)last;
    Module& m = A.modules[A.curModule];
    objfile::ModuleTables t;
    t.name = m.name;
    for (const Segment& s : m.segments) {
        objfile::SegmentRecord r;
        // Segment index 0 is recorded with size 0, whatever size it has reached.
        r.size = s.index == 0 ? 0 : s.size;
        r.align = static_cast<uint16_t>(s.align);
        r.at = s.at;
        r.start = s.start;
        r.maxSize = static_cast<uint16_t>(s.maxsize);
        r.classBits = s.cls;
        r.attributes = s.attrs;
        r.name = s.name;
        t.segments.push_back(r);
    }
    // Collects this module's labels once, and the loop below sorts them into publics, locals and
    // externals. The mask 0x0F00 is looser than the 0xFF00 test used for locals, so more label
    // kinds pass here than can become local records.
    std::vector<AsmSymbol*> syms;
    A.symbols.forEach([&](AsmSymbol& s) {
        if ((s.type & 0x0F00) == (kKindLabel & 0x0F00) && s.key == A.curModule && s.level >= 1)
            syms.push_back(&s);
    });
    std::vector<AsmSymbol*> externals;
    for (AsmSymbol* s : syms) {
        if (s->type & kSymExternal) {
            // An external that was declared but not referenced gets no record.
            if (s->type & (kSymReferenced | kSymExtRef)) externals.push_back(s);
            continue;
        }
        if (s->type & kSymPublic) {
            if (!s->defined()) {
                // Reporting here can raise the error count, which is why objectClose looks at the
                // count again afterwards.
                report(180, s->name);
                continue;
            }
            objfile::PublicRecord p;
            p.segment = s->segment;
            p.value = s->value;
            p.debugType = static_cast<uint16_t>(s->debugType);
            p.debugWord = static_cast<uint16_t>(s->debugWord);
            p.name = s->name;
            t.publics.push_back(p);
        } else if (A.opt.sourceDebug && s->defined() && s->items.empty() &&
                   (s->type & 0xFF00) == kKindLabel && !isLocalLabel(s->name) &&
                   s->name.find_first_of("?") != 0) {
            // Locals are written only for source-level debugging, and only for defined plain
            // labels without items whose names are not local labels and do not begin with '?'.
            objfile::LocalRecord l;
            l.segment = s->segment;
            l.value = static_cast<uint16_t>(s->value);
            l.name = s->name;
            t.locals.push_back(l);
        }
    }
    // For externals the value is the external's number. The symbol table's own order need not
    // follow it, so the records are put in ascending number order.
    std::sort(externals.begin(), externals.end(),
              [](AsmSymbol* a, AsmSymbol* b) { return a->value < b->value; });
    for (AsmSymbol* s : externals) {
        objfile::ExternalRecord e;
        e.number = static_cast<uint16_t>(s->value);
        e.debugType = static_cast<uint16_t>(s->debugType);
        e.name = s->name;
        t.externals.push_back(e);
    }
    if (A.obj && A.file.writing)
        A.obj->endModule(t);
    else if (A.obj)
        A.obj->endModule(t);
    reportWriterDiagnostics();
}

// Ends the object file: writes the last module's tables if the source was clean, closes the writer
// and releases it. Calling it without a writer only clears A.obj.
void objectClose() {
    if (!gWriter) {
        A.obj = nullptr;
        return;
    }
    // The object is kept only when this source had no error and no fatal error.
    bool keep = A.file.errors == 0 && A.file.fatal == 0;
    if (keep && !A.modules.empty()) {
        try {
            endModuleTables(true);
        } catch (const FatalUnwind&) {}
        // The tables may have reported errors of their own, such as an undefined public, or ended
        // in a caught fatal unwind. The decision is therefore made again before closing.
        keep = A.file.errors == 0 && A.file.fatal == 0;
    }
    bool ok = gWriter->close(keep);
    reportWriterDiagnostics();
    // A failed close is reported only for a file that was meant to be kept.
    if (keep && !ok) report(207, gObjectName);
    gWriter.reset();
    A.obj = nullptr;
}

// Hands the rest of the current source line to the debug record parser, with the host above as its
// way back to the symbols.
void debugRecordLine() {
    std::string text = restOfLine();
    static DebugHost host;
    if (!A.obj) {
        // No object output (-Z): the records still count label changes and check the fields.
        objfile::ObjectWriter scratch;
        objfile::processDebugRecordLine(text, host, scratch);
        return;
    }
    objfile::processDebugRecordLine(text, host, *A.obj);
}

}  // namespace dunmark
