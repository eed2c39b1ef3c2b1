/*
 * Holds the pipeline's hook table and the two shared views as function-local statics, built on
 * first call and handed out by reference, so changes persist.
 */
#include "compiler/pipeline/stages.h"

namespace pelcor {

CompilerStages& compilerStages() {
    static CompilerStages stages = [] {
        CompilerStages standard;
        installPreprocessorStage(standard);
        installParseStage(standard);
        installBackEndStage(standard);
        return standard;
    }();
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
