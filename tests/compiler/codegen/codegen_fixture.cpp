/*
 * Builds the types and symbols that code generator tests need and turns the generated lines into
 * text that is easy to compare. The builder methods fill type nodes and symbols directly, without
 * a parser, and take sizes from the generator itself. Written lines pass through the optimiser's
 * line list; text() collects and tidies them, and code() filters that result down to instructions
 * and data words.
 */
#include "codegen_fixture.h"

#include <sstream>

namespace pelcor::cg::test {

Harness::Harness() {
    types.initTypeTable();
    symbols.initSymbolTable('M');
    // Both callbacks capture this, so a harness has to stay at the address where it was
    // constructed.
    lines.fileHasErrors = [this] { return sink.errorCount() > 0; };
    // Hands out frame space in steps of the requested size: starting at 40, a request for 4 bytes
    // gets offset 40 and the next one gets 44. The size is set after local(), which has filled in
    // that of an int.
    cg.frameTemporary = [this](std::uint32_t size) {
        Symbol* s = local("@temp", type(tkind::sint), nextTemp);
        s->size = size;
        nextTemp = static_cast<std::uint16_t>(nextTemp + size);
        return s;
    };
}

TypeNode* Harness::array(TypeNode* of, std::uint32_t count, bool far) {
    return types.newType(tkind::array, count, far ? qual::farBit : 0, of);
}

TypeNode* Harness::function(TypeNode* result, std::vector<TypeNode*> parameters, bool prototype,
                            std::uint32_t qualifiers) {
    TypeNode* f = types.newType(tkind::function, 2, qualifiers, result);
    // Without a prototype the parameter list is ignored and the type records only its result.
    if (!prototype) return f;
    int n = 0;
    for (TypeNode* p : parameters) {
        // Parameters are kept as members of the function type, named p0, p1 and so on in the order
        // given.
        MemberRecord* m = types.addMember(f, "p" + std::to_string(n++));
        m->type = p;
        m->size = cg.sizeOfType(p);
    }
    // As the declarations mark a prototype's list.
    if (f->list) f->list->moreFlags |= 0x10;
    return f;
}

TypeNode* Harness::structure(const char* tag,
                             std::vector<std::pair<const char*, TypeNode*>> members) {
    Symbol* t = symbols.insertSymbol(tag, symkind::tag);
    TypeNode* s = types.newType(tkind::structType, 0, 0, nullptr);
    // The tag and the type point at each other, so either one leads to the other.
    s->tag = t;
    t->type = s;
    std::uint32_t offset = 0;
    // Members are packed without padding: sizes 1 and 2 give offsets 0 and 1 and a total of 3. The
    // total goes into both the tag and the type.
    for (auto& [name, mt] : members) {
        MemberRecord* m = types.addMember(s, name);
        m->type = mt;
        m->offset = offset;
        m->size = cg.sizeOfType(mt);
        offset += m->size;
    }
    t->size = offset;
    s->size = offset;
    return s;
}

// The name must be new in the symbol table, as the inserted symbol is used without a test.
Symbol* Harness::global(const char* name, TypeNode* t, std::uint32_t storageBits) {
    Symbol* s = symbols.insertSymbol(name, symkind::ordinary);
    s->type = t;
    s->size = cg.sizeOfType(t);
    s->storage = storageBits;
    s->level = 0;
    return s;
}

Symbol* Harness::local(const char* name, TypeNode* t, std::uint16_t frameOffset) {
    Symbol* s = symbols.insertSymbol(name, symkind::ordinary);
    // A name that is already there gives null, and the existing symbol is then taken over and
    // given the new type and offset.
    if (!s) s = symbols.lastFoundSymbol();
    s->type = t;
    s->size = cg.sizeOfType(t);
    s->storage = storage::autoBit;
    s->level = 2;
    s->offset = frameOffset;
    return s;
}

Symbol* Harness::parameter(const char* name, TypeNode* t, std::uint16_t offset) {
    Symbol* s = symbols.insertSymbol(name, symkind::ordinary);
    s->type = t;
    s->size = cg.sizeOfType(t);
    s->storage = storage::parameter;
    s->level = 1;
    s->offset = offset;
    return s;
}

std::string Harness::text(bool optimise) {
    std::string all;
    // The second argument has the opposite sense to optimise, hence the negation.
    lines.run([&](std::string_view line) { all += std::string(line) + "\n"; }, !optimise);
    std::istringstream in(all);
    std::string line, result;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        std::string t;
        // Tabs before the first other character vanish, and later ones become a blank: tab, "ld",
        // tab, "hl,0x5" ends up as "ld hl,0x5".
        bool lead = true;
        for (char c : line) {
            if (c == '\t') {
                if (!lead) t += ' ';
                continue;
            }
            lead = false;
            t += c;
        }
        result += t + "\n";
    }
    return result;
}

std::string Harness::code(bool optimise) {
    std::istringstream in(text(optimise));
    std::string line, result;
    while (std::getline(in, line)) {
        // Directives and comment lines are dropped, but ".dw" lines stay because they carry data.
        if (line.empty() || (line[0] == '.' && line.compare(0, 4, ".dw ") != 0) || line[0] == ';')
            continue;
        // The blanks around "equ" can be relied on because text() has already replaced the tabs.
        if (line.find(" equ ") != std::string::npos) continue;
        result += line + "\n";
    }
    return result;
}

}  // namespace pelcor::cg::test
