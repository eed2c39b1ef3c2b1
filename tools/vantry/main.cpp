#include "tools/vantry/vantry.h"

// The shell expands "?" and "*" in file arguments before the program starts.
int main(int argc, char** argv) { return vantry::XrefMain(argc, argv); }
