/*
 * Turns a message number and up to three argument texts into a driver diagnostic with a file and
 * line. The message's own format text decides whether an argument travels on as text, as a
 * character code or as an integer. The same choice serves two outlets: direct reporting, and an
 * argument list for the preprocessor's diagnostics. Error state is read from the file's
 * diagnostics, while the parser's state is written to the view the formatter consults.
 */
#include "compiler/pipeline/driver_sink.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/messages.h"
#include "compiler/driver/source_files.h"
#include "compiler/pipeline/stages.h"

namespace pelcor {

namespace {

// The conversions of a message text's first placeholders, in order ('s', 'd', 'c', ...).
std::string conversionsOf(const char* format) {
    std::string kinds;
    // Stops at three kinds because callers index three texts with the result; a null format gives
    // an empty string. "%-5ld %% %s" gives "ds".
    for (const char* p = format; p && *p && kinds.size() < 3; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0123456789.hl", *p)) ++p;
        // A format that ends inside a placeholder must stop here, or the loop's ++p would step
        // past the terminator.
        if (!*p) break;
        kinds += *p;
    }
    return kinds;
}

// The sink's arguments are texts; a placeholder that takes a number or a character gets the
// text's value, so no text is ever read as a number by the formatter.
template <typename... A>
void reportConverted(const std::string& file, int line, int number, const std::string& kinds,
                     const std::string (&args)[3], std::size_t i, A... a) {
    // Each level appends one converted argument to the pack, so run-time kinds become compile-time
    // types; this bound ends the instantiation. Kinds "sd" with "x" and "12" end as reportIn(...,
    // "x", 12).
    if constexpr (sizeof...(A) < 3) {
        if (i < kinds.size()) {
            const std::string& text = args[i];
            switch (kinds[i]) {
            case 's':
                reportConverted(file, line, number, kinds, args, i + 1, a..., text.c_str());
                return;
            case 'c':
                reportConverted(
                    file, line, number, kinds, args, i + 1, a...,
                    text.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(text[0])));
                return;
            default:
                // Base 0 reads "0x10" as 16 and "010" as 8; text without a leading number gives 0.
                reportConverted(file, line, number, kinds, args, i + 1, a...,
                                static_cast<int>(std::strtol(text.c_str(), nullptr, 0)));
                return;
            }
        }
    }
    pelcor::reportIn(file.empty() ? nullptr : file.c_str(), line, number, a...);
}

}  // namespace

void DriverDiagnosticSink::reportWith(const std::string& file, int line, int number,
                                      std::string_view arg1, std::string_view arg2,
                                      std::string_view arg3) {
    // The views need not end in a null character; these copies do, and they outlive the c_str
    // pointers passed down.
    const std::string args[3] = {std::string(arg1), std::string(arg2), std::string(arg3)};
    reportConverted(file, line, number, conversionsOf(messageText(number)), args, 0);
}

std::vector<MessageArg> DriverDiagnosticSink::messageArgs(int number, std::string_view arg1,
                                                          std::string_view arg2,
                                                          std::string_view arg3) {
    const std::string kinds = conversionsOf(messageText(number));
    const std::string_view texts[3] = {arg1, arg2, arg3};
    std::vector<MessageArg> args;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string text(texts[i]);
        if (kinds[i] == 's')
            args.emplace_back(text);
        else if (kinds[i] == 'c')
            args.emplace_back(text.empty() ? 0
                                           : static_cast<int>(static_cast<unsigned char>(text[0])));
        else
            args.emplace_back(static_cast<long long>(std::strtol(text.c_str(), nullptr, 0)));
    }
    return args;
}

// Read before parserState overwrites the same field in the view.
DriverDiagnosticSink::DriverDiagnosticSink() : optionAllowsActions_(parserView().actionsEnabled) {}

void DriverDiagnosticSink::report(int number, std::string_view arg1, std::string_view arg2) {
    reportThree(number, arg1, arg2, {});
}

void DriverDiagnosticSink::reportThree(int number, std::string_view arg1, std::string_view arg2,
                                       std::string_view arg3) {
    const char* name = currentFileName();
    reportWith(name ? name : sourceName(), name ? currentLine() : 0, number, arg1, arg2, arg3);
}

bool DriverDiagnosticSink::fatalSeen() const { return fileDiagnostics().fatalSeen; }

int DriverDiagnosticSink::errorCount() const { return fileDiagnostics().errors; }

void DriverDiagnosticSink::parserState(bool actionsEnabled, std::uint32_t recoveryLine) {
    ParserView& view = parserView();
    // The parser can switch actions off and on again, but not on when the option had them off.
    view.actionsEnabled = optionAllowsActions_ && actionsEnabled;
    view.recoveryLine = static_cast<int>(recoveryLine);
}

}  // namespace pelcor
