/*
 * Searches a list of files for a text on a worker thread and collects the hits for another thread
 * to poll. Start() fills the inputs before the thread runs and refuses while it is active, so the
 * worker reads them without a lock; hits_ and status_ change during the run and are guarded by
 * mutex_.
 */
#include "editor/find_in_files.h"

FindInFilesSearch::~FindInFilesSearch() {
    RequestStop();
    thread_.Wait();
}

std::vector<std::string> FindInFilesSearch::SplitWhere(const std::string& where) {
    std::vector<std::string> items;
    std::string cur;
    char quote = 0;
    for (char c : where) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                cur += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' || c == ',' || c == ' ' || c == '\t') {
            if (!cur.empty()) items.push_back(cur);
            cur.clear();
        } else {
            cur += c == '\\' ? '/' : c;
        }
    }
    if (!cur.empty()) items.push_back(cur);
    return items;
}

std::vector<std::string> FindInFilesSearch::ExpandWhere(const std::string& where) {
    std::vector<std::string> files;
    for (const std::string& item : SplitWhere(where))
        for (std::string& f : platform::filesMatching(item)) files.push_back(std::move(f));
    return files;
}

bool FindInFilesSearch::Start(const std::string& text, bool caseSensitive, bool wholeWord,
                              bool multiple, const std::vector<std::string>& projectFiles,
                              const std::string& where) {
    if (thread_.IsActive()) return false;
    FindRecord r{};
    if (text.empty() || !setFindField(r.findText, text)) return false;
    r.options = (caseSensitive ? int(kFindMatchCase) : 0) | (wholeWord ? int(kFindWholeWords) : 0);
    record_ = r;
    defaults_ = engineDefaults();
    multiple_ = multiple;
    files_ = projectFiles;
    for (std::string& f : ExpandWhere(where)) files_.push_back(std::move(f));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hits_.clear();
        status_.clear();
    }
    // Cleared before the thread starts, or an earlier stop request would end the new search at
    // once.
    stop_ = false;
    done_ = 0;
    total_ = int(files_.size());
    return thread_.Start([this] {
        setThreadMessagesSilent(true);
        setThreadEngineDefaults(&defaults_);
        int sum = 0;
        for (const std::string& f : files_) {
            if (stop_) break;
            sum += searchFile(f);
            ++done_;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Also reached after a stop, with the sum found so far.
        status_ = std::to_string(sum) + " matches found";
        return 0;
    });
}

int FindInFilesSearch::searchFile(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = "Find: " + path;
    }
    // A temporary engine that never offers, keeps or removes the file's recovery copy.
    CVMEditor e(128, path.c_str(), 0, false);
    // An unusable file adds no hits but still counts towards the progress.
    if (!e.usable()) return 0;
    FindRecord r = record_;
    r.fromStart = 1;
    e.findRecord = &r;
    int found = 0;
    while (!stop_ && e.FindNext()) {
        // The engine holds a pointer to r, so the next FindNext() goes on from the cursor.
        r.fromStart = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        hits_.push_back({path, e.cursorLine(), e.lineText(e.cursorLine())});
        ++found;
        if (!multiple_) break;
        // One row per line: the next search starts behind this line's end.
        e.SetColumn(e.lineLength());
    }
    return found;
}

std::vector<FindInFilesHit> FindInFilesSearch::Hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can walk it while the worker adds more.
    return hits_;
}

std::string FindInFilesSearch::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}
