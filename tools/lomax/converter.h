#pragma once
// The library converter: a Dynamic C library (".dc") into ANSI C source files and one H file.
#include <string>

namespace lomax {

constexpr const char* Version = "1.9";

// What the conversion needs of its window: the log and the questions it asks.
class ConverterHost {
public:
    virtual ~ConverterHost() = default;
    // Text with "\r\n" line ends, appended at the end of the log.
    virtual void AppendLog(const std::string& text) = 0;
    // An OK/Cancel question with the exclamation icon; true for OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
};

void SetConverterHost(ConverterHost* host);
// The banner is logged once in a program run; tests start a run afresh.
void ResetBanner();

int ConvertLibrary(const char* inputPath, const char* hFolder, const char* linesToAdd,
                   bool noPrompt, bool oneFilePerFunction);
char* FindKeyword(char* line, const char* keyword);
bool HasOpenComment(const char* text, int mode);
bool ReplaceIfChanged(const char* name, const char* backupName);
int LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lomax
