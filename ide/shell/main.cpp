// The IDE program "Tarnwick Orvane".
#include "ide/shell/application.h"

namespace {
ApplicationClass application;
}

int main(int argc, char** argv) { return application.EntryPoint(argc, argv); }
