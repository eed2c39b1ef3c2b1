#include "compiler/pipeline/stages.h"

namespace pelcor {

CompilerStages& compilerStages() {
  static CompilerStages stages;
  return stages;
}

ParserView& parserView() {
  static ParserView view;
  return view;
}

PreprocessorView& preprocessorView() {
  static PreprocessorView view;
  return view;
}

}  // namespace pelcor
