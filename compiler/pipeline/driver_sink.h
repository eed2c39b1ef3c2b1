#pragma once
// The parser's messages through the compiler's diagnostics formatter, and the parser state the
// formatter consults (actions on or off, the line of the last repair).
#include <string>

#include <vector>

#include "compiler/model/diagnostic_sink.h"
#include "compiler/preproc/preproc_host.h"

namespace pelcor {

class DriverDiagnosticSink : public pelcor::DiagnosticSink {
public:
    // Takes the actions switch as the options left it (the hidden option can turn it off).
    DriverDiagnosticSink();

    void report(int number, std::string_view arg1, std::string_view arg2) override;
    void reportThree(int number, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3) override;
    bool fatalSeen() const override;
    int errorCount() const override;
    void parserState(bool actionsEnabled, std::uint32_t recoveryLine) override;

protected:
    // Reports at this file (full name) and line; the texts fill the message's placeholders,
    // a number or character placeholder by the text's value.
    static void reportWith(const std::string& file, int line, int number, std::string_view arg1,
                           std::string_view arg2, std::string_view arg3);
    // The same texts as the arguments the preprocessor's diagnostics take.
    static std::vector<MessageArg> messageArgs(int number, std::string_view arg1,
                                               std::string_view arg2, std::string_view arg3);

private:
    bool optionAllowsActions_;
};

}  // namespace pelcor
