#pragma once
// The search behind the find-in-files window: a worker thread reads each file into a temporary
// engine and lists the hits. The worker has search settings of its own, so the editors' find
// on the user-interface thread never sees or changes them, and a copy of the engine defaults;
// results and progress are guarded.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "editor/engine.h"
#include "platform/base/threads.h"

struct FindInFilesHit {
    std::string file;
    long line;
    std::string text;
};

class FindInFilesSearch {
public:
    ~FindInFilesSearch();
    // The "where" text: names and patterns separated by semicolons, commas, blanks or tabs;
    // quotes (double or single) group a name with separators in it.
    static std::vector<std::string> SplitWhere(const std::string& where);
    static std::vector<std::string> ExpandWhere(const std::string& where);

    // False when a search runs already or the text does not fit the search settings.
    bool Start(const std::string& text, bool caseSensitive, bool wholeWord, bool multiple,
               const std::vector<std::string>& projectFiles, const std::string& where);
    void RequestStop() { stop_ = true; }
    bool Searching() const { return thread_.IsActive(); }
    bool Wait(unsigned ms = platform::kInfinite) { return thread_.Wait(ms); }
    std::vector<FindInFilesHit> Hits() const;
    int Done() const { return done_; }
    int Total() const { return total_; }
    std::string Status() const;

private:
    int searchFile(const std::string& path);
    FindRecord record_{};
    EngineDefaults defaults_;
    bool multiple_ = false;
    std::vector<std::string> files_;
    platform::WThread thread_;
    mutable std::mutex mutex_;
    std::vector<FindInFilesHit> hits_;
    std::string status_;
    std::atomic<bool> stop_{false};
    std::atomic<int> done_{0}, total_{0};
};
