#pragma once
// The session's watch list and the evaluation behind the editor's value tips. The list outlives
// the watch view: the editor adds to it through Debugger::AddWatch while no view is open, and the
// view shows it when it opens.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/watch_values.h"

class WatchList {
public:
    // The top-level watches in their order of addition.
    static std::vector<std::unique_ptr<Watch>>& Watches();
    // The watch with exactly this expression, or null.
    static Watch* Find(const std::string& expression);
    // Appends a watch of the expression in decimal. Nothing when it is listed already or does
    // not parse (the evaluator shows why); true when it was added.
    static bool Add(const std::string& expression);
    static void DeleteAll();
    // The session file's block: "@begin watches", the count, one "mode expression" line per
    // watch, "@end" (CR LF line ends, as the IDE's text files); nothing for an empty list.
    static void Save(std::ostream& out);
    // Reads the lines after "@begin watches" up to, not including, its "@end" (left to the
    // caller), in place of the list.
    static void Load(std::istream& in);
    // Evaluates the text and replaces it with its value in decimal and hexadecimal, the value
    // text cut at `limit`; false (the text unchanged) when it has no value.
    static bool EvaluateExpression(std::string& text, int limit);
};
