#include "tools/vantry/vantry.h"

// File arguments are expanded here, as the usage promises: a quoted pattern reaches the program
// unexpanded, and no shell expands anything on every platform.
int main(int argc, char** argv) {
    std::vector<std::string> args = vantry::ExpandWildcards(argc, argv);
    std::vector<char*> list;
    for (std::string& a : args) list.push_back(a.data());
    list.push_back(nullptr);
    return vantry::XrefMain(static_cast<int>(args.size()), list.data());
}
