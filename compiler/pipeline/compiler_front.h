#pragma once
// The compiler's one preprocessor and token scanner, as the driver runs them; the parser reads
// its tokens from compilerScanner().
#include "compiler/preproc/preprocessor.h"
#include "compiler/preproc/scanner.h"

#include <cstdint>
#include <string>

namespace pelcor {

Preprocessor& compilerPreprocessor();
Scanner& compilerScanner();
// The driver's numbered diagnostics, as the front end hands them over.
Diagnostics& compilerDiagnostics();
// Sends the messages of the preprocessor and the scanner elsewhere (a token source that holds
// back what its trial parses read); null sends them to compilerDiagnostics() again.
void routeFrontDiagnostics(Diagnostics* to);
// -P: the preprocessed text of the whole source into the output file. The parse stage runs it
// with its parser in place, so that #if lines are evaluated as in a compile.
void writePreprocessedSource();

// -P output: text as it stands, or one line with the line-number prefix unless -P-.
void writePreprocessedText(const std::string& text);
void writePreprocessedLine(const std::string& text, std::uint32_t line);

}  // namespace pelcor
