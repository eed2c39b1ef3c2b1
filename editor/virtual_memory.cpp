// The paged line store: line texts and the line index live in fixed-size pages; only a few page
// frames stay in ordinary memory, the rest go to a memory block of bounded size and then to an
// unnamed swap file, so the memory used does not grow with the size of the text. A large file
// is not copied into pages when it is read: its lines stay in runs of whole lines in a snapshot
// of the file, and a run comes into pages only when one of its lines changes.
#include <algorithm>
#include <cstring>
#include <new>

#include "editor/engine.h"

// Counts swap blocks of 65536 bytes, not pages: takeSlot keeps up to 256 blocks, 16 MiB, in memory
// before it turns to the swap file.
int CVirtualMemory::nMaxAllocatedPages = 256;
long long CVirtualMemory::nOnDemandBytes = 32LL << 20;

namespace {
// Swap space grows by whole blocks. Each of the three page sizes divides a block evenly (64, 32 or
// 16 pages), so a page does not straddle the border between memory and file.
constexpr long kBlockSize = 65536;
}

// Turns the budget into a page size and a frame count. 10 KB becomes 8 frames of 1024 bytes, 18 KB
// becomes 8 frames of 2048, and 100 KB is capped at 60 and becomes 15 frames of 4096. A failed
// allocation leaves valid_ false instead of throwing.
CVirtualMemory::CVirtualMemory(CVMEditor* first, int budgetKB) {
    int b = budgetKB < 4 ? 4 : budgetKB;
    if (b <= 11) {
        budget_ = b / 4 * 4;
        pageSize_ = 1024;
    } else if (b <= 19) {
        budget_ = b < 16 ? 12 : 16;
        pageSize_ = 2048;
    } else {
        budget_ = b > 60 ? 60 : b / 4 * 4;
        pageSize_ = 4096;
    }
    frames_ = budget_ * 1024 / pageSize_;
    pagesPerBlock_ = int(kBlockSize / pageSize_);
    entriesPerPage_ = pageSize_ / int(sizeof(Entry));
    // Records take 20 bytes and are numbered from 1, because slot 0 of each undo page holds the
    // links to its neighbours. A page of 4096 bytes gives 204 slots and so 203 records.
    recordsPerPage_ = pageSize_ / 20 - 1;
    try {
        build();
        engines_.push_back(first);
        valid_ = true;
    } catch (const std::bad_alloc&) {
        valid_ = false;
    }
}

// The store owns the bookmarks. Each one leaves the list and loses its line before its callback
// runs, so the callback sees a mark that is already detached; the mark is deleted right after, and
// the callback must neither delete nor keep it.
CVirtualMemory::~CVirtualMemory() {
    while (!marks_.empty()) {
        Bookmark* m = marks_.front();
        marks_.erase(marks_.begin());
        m->line = -1;
        if (m->callback) m->callback(m, kMarkClosed);
        delete m;
    }
    releaseSwap();
}

// Sets up an empty store: one pinned index page, one pinned text page and one undo page. It
// forgets every page and slot number, so old numbers mean nothing afterwards. frames_ is kept,
// including frames that takeFrame added.
void CVirtualMemory::build() {
    ++textVersion_;
    frameArea_.assign(std::size_t(frames_) * pageSize_, 0);
    stamp_.assign(frames_, 0);
    cleanCopy_.assign(frames_, 0);
    framePage_.assign(frames_, -1);
    pageTable_.clear();
    pageTable_.reserve(512);
    slotUsed_.clear();
    pageHint_ = slotHint_ = 0;
    // Stamp 0 marks a free frame and kPinned one that takeFrame must not evict. Pages in ordinary
    // use get ++clock_, so their stamps start at 2 and a larger stamp means a later use.
    clock_ = 1;
    changeGroup_ = 1;
    std::uint32_t indexPage = newPage(true);  // 0
    textPage_ = newPage(true);                // 1
    fill_ = 0;
    undoPage_ = newPage(false);  // 2
    // The directory keeps at least one entry, even for a text without lines, because locate
    // indexes it without testing for empty.
    index_.assign(1, IndexPage{indexPage, 0});
    curDir_ = 0;
    curFirst_ = 1;
    setUndoLink(undoPage_, 0, -1);
    setUndoLink(undoPage_, 1, -1);
    undoRecord_ = 1;
    // Type 3 marks the end of the log. The clean position saved below is the place in the log at
    // which the text counts as unmodified.
    writeRecord(undoPage_, 1, Record{3, 0, 0, {}});
    cleanPage_ = undoPage_;
    cleanRecord_ = 1;
}

void CVirtualMemory::releaseSwap() {
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<char>().swap(swapMemory_);
    swapFile_.close();
    swapOpen_ = false;
    // With the largest value here, each slot counts as lying in memory until takeSlot opens the
    // file and sets the real border.
    blocksInMemory_ = 0x7FFFFFFF;
    blocksAllocated_ = 0;
}

// Drops the swap before build, which clears the page table that refers to its slots. Line counts
// and bookmarks are not touched, so the caller has to bring them in line, as deleteLines does with
// lineCount_.
void CVirtualMemory::reset() {
    ++textVersion_;
    releaseSwap();
    source_.reset();
    linesLost_ = false;
    // The decoded run is known by its file offset alone, and a run of the next file may start at
    // the same offset.
    decodedRun_ = ~std::uint64_t(0);
    build();
}

// Gives 'D' once the swap file is open, 'M' while swapped pages lie in memory alone, and '-'
// before the first page was swapped out.
char CVirtualMemory::swapState() const {
    if (swapFile_.isOpen()) return 'D';
    return swapOpen_ ? 'M' : '-';
}

CVMEditor* CVirtualMemory::lineOwner() const { return active_; }

bool CVirtualMemory::loggingSuspended() const { return !active_ || active_->loggingSuspended_; }

std::uint32_t CVirtualMemory::activeOptions() const { return active_ ? active_->options : 0; }

// --- pages, frames and swap slots ---

std::uint32_t CVirtualMemory::newPage(bool pin) {
    // The search for a free number starts at a hint that moves past numbers handed out and is
    // pulled back by freePage, so freed page numbers come into use again.
    std::size_t n = pageHint_;
    while (n < pageTable_.size() && pageTable_[n] != kFreePage) ++n;
    if (n == pageTable_.size()) {
        // Page numbers are also kept as signed 32-bit links in the undo log, where a negative
        // value means no page.
        if (pageTable_.size() >= 0x7FFFFFF0u) throw std::bad_alloc();
        pageTable_.push_back(kFreePage);
        slotUsed_.push_back(0);
    }
    pageHint_ = n + 1;
    // This may evict another page or enlarge frameArea_, so a pointer obtained from page() earlier
    // must not be used after newPage.
    int f = takeFrame();
    pageTable_[n] = f;
    framePage_[f] = std::int64_t(n);
    cleanCopy_[f] = 0;
    stamp_[f] = pin ? kPinned : ++clock_;
    std::memset(&frameArea_[std::size_t(f) * pageSize_], 0, pageSize_);
    return std::uint32_t(n);
}

// A page table value of 0 or more is a frame, kFreePage is an unused number, and other negative
// values are a swap slot stored as -(slot + 1): slot 5 is -6. A resident page may own a slot as
// well, which markDirty releases.
void CVirtualMemory::freePage(std::uint32_t number) {
    std::int32_t v = pageTable_[number];
    if (v >= 0) {
        markDirty(v);
        stamp_[v] = 0;
        framePage_[v] = -1;
    } else if (v != kFreePage) {
        long slot = -(long(v) + 1);
        slotUsed_[slot] = 0;
        slotHint_ = std::min<std::size_t>(slotHint_, slot);
    }
    pageTable_[number] = kFreePage;
    pageHint_ = std::min<std::size_t>(pageHint_, number);
}

// Takes a free frame if there is one, else evicts the unpinned frame with the oldest stamp. The
// frame comes back with stamp 0, so the caller must stamp it before the next call, or the same
// frame would be handed out twice.
int CVirtualMemory::takeFrame() {
    for (;;) {
        int best = -1;
        for (int f = 0; f < frames_; ++f) {
            if (stamp_[f] == 0) return f;
            if (stamp_[f] != kPinned && (best < 0 || stamp_[f] < stamp_[best])) best = f;
        }
        if (best >= 0 && evict(best)) return best;
        // The swap refused the page: keep the text in memory with one more frame.
        frameArea_.resize(frameArea_.size() + pageSize_);
        stamp_.push_back(0);
        cleanCopy_.push_back(0);
        framePage_.push_back(-1);
        return frames_++;
    }
}

bool CVirtualMemory::evict(int frame) {
    std::int64_t p = framePage_[frame];
    if (p >= 0) {
        long slot;
        // cleanCopy_ holds slot + 1, with 0 for none. A page unchanged since it was read still has
        // its copy in the swap, so it leaves without a write.
        if (cleanCopy_[frame]) {
            slot = cleanCopy_[frame] - 1;
        } else {
            slot = takeSlot();
            if (slot < 0 || !writeSlot(slot, &frameArea_[std::size_t(frame) * pageSize_])) {
                if (slot >= 0) slotUsed_[slot] = 0;
                return false;
            }
        }
        // From here the page table owns the slot; cleanCopy_ is cleared below so that the next
        // page in this frame does not claim it.
        pageTable_[p] = std::int32_t(-(slot + 1));
    }
    framePage_[frame] = -1;
    cleanCopy_[frame] = 0;
    stamp_[frame] = 0;
    return true;
}

long CVirtualMemory::takeSlot() {
    std::size_t s = slotHint_;
    while (s < slotUsed_.size() && slotUsed_[s]) ++s;
    if (s == slotUsed_.size()) slotUsed_.push_back(0);
    slotHint_ = s + 1;
    // With pages of 4096 bytes there are 16 slots to a block, so slot 40 lies in block 2 and needs
    // three blocks allocated.
    long block = long(s) / pagesPerBlock_;
    if (!swapOpen_) {
        swapOpen_ = true;
        blocksAllocated_ = 0;
    }
    // Blocks are added in memory until the limit is reached or an allocation fails; then the file
    // is opened and takes the blocks that follow. Once it is open the loop merely counts, since
    // writing extends the file.
    while (block >= blocksAllocated_) {
        ++blocksAllocated_;
        if (!swapFile_.isOpen()) {
            bool grown = false;
            if (blocksAllocated_ <= nMaxAllocatedPages) {
                try {
                    swapMemory_.resize(std::size_t(blocksAllocated_) * kBlockSize);
                    grown = true;
                } catch (const std::bad_alloc&) {}
            }
            if (!grown) {
                // This fixes the border between memory and file. If block number 257 is the first
                // not to fit, 256 blocks stay in memory and the file begins with block index 256.
                blocksInMemory_ = blocksAllocated_ - 1;
                if (!swapFile_.open("CVM")) {
                    editorMessage(kMsgSwapIo);
                    return -1;
                }
            }
        }
    }
    slotUsed_[s] = 1;
    return long(s);
}

bool CVirtualMemory::writeSlot(long slot, const char* data) {
    ++swapWrites_;
    long block = slot / pagesPerBlock_;
    if (!swapFile_.isOpen() || block < blocksInMemory_) {
        std::memcpy(&swapMemory_[std::size_t(slot) * pageSize_], data, pageSize_);
        return true;
    }
    // File offsets start after the slots held in memory. With 16 slots to a block and 256 blocks
    // in memory, slot 4100 is the fifth in the file, at byte 4 * 4096 = 16384.
    std::uint64_t at =
        std::uint64_t(pageSize_) * std::uint64_t(slot - long(pagesPerBlock_) * blocksInMemory_);
    if (!swapFile_.writeAt(at, data, pageSize_)) {
        editorMessage(kMsgSwapIo);
        return false;
    }
    return true;
}

bool CVirtualMemory::readSlot(long slot, char* data) {
    long block = slot / pagesPerBlock_;
    if (!swapFile_.isOpen() || block < blocksInMemory_) {
        std::memcpy(data, &swapMemory_[std::size_t(slot) * pageSize_], pageSize_);
        return true;
    }
    std::uint64_t at =
        std::uint64_t(pageSize_) * std::uint64_t(slot - long(pagesPerBlock_) * blocksInMemory_);
    if (!swapFile_.readAt(at, data, pageSize_)) {
        editorMessage(kMsgSwapIo);
        return false;
    }
    return true;
}

// A change makes the swap copy stale, so its slot is given up and a later eviction has to write
// the page again. Code that writes into a frame must therefore ask page() for it with dirty set.
void CVirtualMemory::markDirty(int frame) {
    if (cleanCopy_[frame]) {
        long slot = cleanCopy_[frame] - 1;
        slotUsed_[slot] = 0;
        slotHint_ = std::min<std::size_t>(slotHint_, slot);
        cleanCopy_[frame] = 0;
    }
}

// Brings the page into a frame if needed and marks it as just used. The pointer holds only until
// the next call that can take a frame, since that may evict this page or move frameArea_; callers
// copy out what they need first.
char* CVirtualMemory::page(std::uint32_t number, bool dirty) {
    std::int32_t v = pageTable_[number];
    int f;
    if (v >= 0) {
        f = v;
    } else {
        long slot = -(long(v) + 1);
        f = takeFrame();
        if (!readSlot(slot, &frameArea_[std::size_t(f) * pageSize_]))
            std::memset(&frameArea_[std::size_t(f) * pageSize_], 0, pageSize_);
        // The slot stays reserved as a clean copy, so a page that is merely read can be evicted
        // again without writing.
        cleanCopy_[f] = slot + 1;
        pageTable_[number] = f;
        framePage_[f] = number;
        stamp_[f] = 1;
    }
    if (stamp_[f] != kPinned) stamp_[f] = ++clock_;
    if (dirty) markDirty(f);
    return &frameArea_[std::size_t(f) * pageSize_];
}

// --- the line index ---

void CVirtualMemory::locate(long line, std::size_t& d, int& index) {
    // The walk starts at the page found last time, which makes access to neighbouring lines cheap.
    // curFirst_ must be the number of the first line in page curDir_, so code that changes the
    // directory in front of it has to set both.
    std::size_t dd = curDir_ < index_.size() ? curDir_ : 0;
    long first = dd == curDir_ ? curFirst_ : 1;
    while (dd > 0 && line < first) {
        --dd;
        first -= index_[dd].count;
    }
    while (dd + 1 < index_.size() && line >= first + long(index_[dd].count)) {
        first += index_[dd].count;
        ++dd;
    }
    curDir_ = dd;
    curFirst_ = first;
    d = dd;
    index = int(line - first);
}

// Used where an entry is needed as such, since a run has none. Turning the run into pages may
// split it over several directory entries, hence the second locate.
void CVirtualMemory::locateInPages(long line, std::size_t& d, int& index) {
    locate(line, d, index);
    if (index_[d].run()) {
        materialize(d);
        locate(line, d, index);
    }
}

// Reading an entry this way brings a whole run into pages. getLine and getLineEnd therefore handle
// runs themselves, so that showing or saving text leaves them in the file.
CVirtualMemory::Entry CVirtualMemory::entryAt(long line) {
    std::size_t d;
    int i;
    locateInPages(line, d, i);
    Entry e;
    std::memcpy(&e, page(index_[d].page, false) + i * sizeof(Entry), sizeof e);
    return e;
}

void CVirtualMemory::setEntry(long line, Entry e) {
    ++textVersion_;
    std::size_t d;
    int i;
    locateInPages(line, d, i);
    std::memcpy(page(index_[d].page, true) + i * sizeof(Entry), &e, sizeof e);
}

void CVirtualMemory::insertEntry(long line, Entry e) {
    ++textVersion_;
    std::size_t d;
    int i;
    locateInPages(line, d, i);
    const int epp = entriesPerPage_;
    if (int(index_[d].count) >= epp) {
        // Appending behind a full last page starts a new page instead of splitting, so a text
        // built line by line fills its pages completely.
        if (i == epp) {
            std::uint32_t np = newPage(false);
            std::memcpy(page(np, true), &e, sizeof e);
            index_.insert(index_.begin() + d + 1, IndexPage{np, 1});
            curDir_ = d + 1;
            curFirst_ += epp;
            return;
        }
        std::vector<Entry> moved;
        int keep;
        bool intoNext =
            d + 1 < index_.size() && !index_[d + 1].run() && int(index_[d + 1].count) < epp;
        // Moves as much of the tail as the next page has room for, but nothing in front of the
        // insertion point. With 512 entries a page, 500 in the next one and i = 100, k is 12 and
        // 500 entries stay; with i = 508, k is 4.
        if (intoNext) {
            int k = std::min(epp - int(index_[d + 1].count), epp - i);
            keep = epp - k;
        } else {
            keep = epp / 2;
        }
        // The tail goes through a buffer of its own because fetching or creating the next page may
        // evict this one.
        moved.resize(epp - keep);
        std::memcpy(moved.data(), page(index_[d].page, false) + keep * sizeof(Entry),
                    moved.size() * sizeof(Entry));
        if (intoNext) {
            char* next = page(index_[d + 1].page, true);
            std::memmove(next + moved.size() * sizeof(Entry), next,
                         index_[d + 1].count * sizeof(Entry));
            std::memcpy(next, moved.data(), moved.size() * sizeof(Entry));
            index_[d + 1].count += std::uint32_t(moved.size());
        } else {
            std::uint32_t np = newPage(false);
            std::memcpy(page(np, true), moved.data(), moved.size() * sizeof(Entry));
            index_.insert(index_.begin() + d + 1, IndexPage{np, std::uint32_t(moved.size())});
        }
        index_[d].count = keep;
        // When i equals keep, the new entry goes at the end of this page, which now has room.
        // After a split at 256, i = 400 becomes index 144 of the next page.
        if (i > keep) {
            // The insertion point moved on to the next page.
            curDir_ = d;
            curFirst_ = curFirst_;
            locate(line, d, i);
        }
    }
    char* p = page(index_[d].page, true);
    std::memmove(p + (i + 1) * sizeof(Entry), p + i * sizeof(Entry),
                 (index_[d].count - i) * sizeof(Entry));
    std::memcpy(p + i * sizeof(Entry), &e, sizeof e);
    ++index_[d].count;
}

void CVirtualMemory::removeEntries(long first, long count) {
    ++textVersion_;
    if (count <= 0) return;
    std::size_t d;
    int i;
    // Runs the range covers only in part come into pages; whole ones just go. The end first:
    // bringing it in leaves the directory in front of it as it was.
    locate(first + count - 1, d, i);
    if (index_[d].run() && i + 1 < int(index_[d].count)) materialize(d);
    locate(first, d, i);
    if (index_[d].run() && (i > 0 || count < long(index_[d].count))) materialize(d);
    locate(first, d, i);
    long remaining = count;
    std::size_t dropFrom = index_.size(), dropTo = 0;
    auto drop = [&](std::size_t k) {
        dropFrom = std::min(dropFrom, k);
        dropTo = std::max(dropTo, k + 1);
    };
    // The first page loses entries from i on.
    {
        long n = std::min<long>(remaining, long(index_[d].count) - i);
        // A run that is still a run here is covered completely, so setting its count to 0 is
        // enough.
        if (n > 0 && !index_[d].run()) {
            char* p = page(index_[d].page, true);
            std::memmove(p + i * sizeof(Entry), p + (i + n) * sizeof(Entry),
                         (index_[d].count - i - n) * sizeof(Entry));
        }
        if (n > 0) {
            index_[d].count -= std::uint32_t(n);
            remaining -= n;
        }
        if (index_[d].count == 0) drop(d);
        ++d;
    }
    while (remaining > 0 && d < index_.size() && remaining >= long(index_[d].count)) {
        remaining -= index_[d].count;
        index_[d].count = 0;
        drop(d);
        ++d;
    }
    if (remaining > 0 && d < index_.size()) {
        char* p = page(index_[d].page, true);
        std::memmove(p, p + remaining * sizeof(Entry),
                     (index_[d].count - remaining) * sizeof(Entry));
        index_[d].count -= std::uint32_t(remaining);
    }
    // The emptied entries lie next to each other, so one range covers them. Their pages must be
    // freed before the directory forgets the page numbers.
    if (dropFrom < dropTo) {
        // One empty index page always stays.
        if (dropTo - dropFrom == index_.size() && !index_[dropFrom].run()) ++dropFrom;
        for (std::size_t k = dropFrom; k < dropTo; ++k)
            if (!index_[k].run()) freePage(index_[k].page);
        index_.erase(index_.begin() + dropFrom, index_.begin() + dropTo);
        if (index_.empty()) index_.push_back(IndexPage{newPage(false), 0});
    }
    curDir_ = 0;
    curFirst_ = 1;
}

// --- line texts ---

CVirtualMemory::Entry CVirtualMemory::storeText(const char* text, int length, int end) {
    // The length sits in the low 12 bits and the kind of line end in the 4 above: length 80 with
    // end 2 gives 80 + 8192 = 8272. An empty line takes no room in a text page.
    Entry e{textPage_, 0, std::uint16_t(length | end << 12)};
    if (length == 0) return e;
    // With undo off, the texts that the log refers to will not be restored, so their space can
    // serve for new text. With undo on they must stay as they are, since the log holds references
    // and not copies.
    if (!(activeOptions() & kUndo) && !loggingSuspended() && reuseSpace(length, e)) {
        std::memcpy(page(e.page, true) + e.offset, text, length);
        e.lengthEnd = std::uint16_t(length | end << 12);
        return e;
    }
    return appendText(text, length, end);
}

CVirtualMemory::Entry CVirtualMemory::appendText(const char* text, int length, int end) {
    Entry e{textPage_, 0, std::uint16_t(length | end << 12)};
    if (length == 0) return e;
    // A text does not run across two pages. With 4000 of 4096 bytes used, 120 more go to the start
    // of a new page. The old page loses its pin first, so that it can be evicted like others.
    if (fill_ + length > pageSize_) {
        std::int32_t f = pageTable_[textPage_];
        if (f >= 0) stamp_[f] = ++clock_;
        textPage_ = newPage(true);
        fill_ = 0;
    }
    e.page = textPage_;
    e.offset = std::uint16_t(fill_);
    std::memcpy(page(textPage_, true) + fill_, text, length);
    fill_ += length;
    return e;
}

// The result lies in a buffer that the next call overwrites. Without an active engine, or for a
// line outside the text, it is an empty string and not null.
const char* CVirtualMemory::getLine(long line, int* length) {
    lineCopy_[0] = 0;
    if (length) *length = 0;
    if (!active_ || line <= 0 || line > active_->lineCount_) return lineCopy_;
    std::size_t d;
    int i;
    locate(line, d, i);
    int n;
    if (index_[d].run()) {
        int end;
        const char* text = runLine(index_[d], i, n, end);
        std::memcpy(lineCopy_, text, n);
    } else {
        Entry e;
        std::memcpy(&e, page(index_[d].page, false) + i * sizeof(Entry), sizeof e);
        n = e.length();
        if (n) std::memcpy(lineCopy_, page(e.page, false) + e.offset, n);
    }
    lineCopy_[n] = 0;
    if (length) *length = n;
    return lineCopy_;
}

int CVirtualMemory::getLineEnd(long line) {
    if (!active_ || line <= 0 || line > active_->lineCount_) return kEndNone;
    std::size_t d;
    int i;
    locate(line, d, i);
    if (index_[d].run()) {
        int length, end;
        runLine(index_[d], i, length, end);
        return end;
    }
    return entryAt(line).end();
}

void CVirtualMemory::loadLineBuffer(long line) {
    CVMEditor* e = active_;
    if (!e) return;
    // An invalid line empties the buffer but leaves cursorLine_ as it was.
    if (line <= 0 || line > e->lineCount_) {
        e->lineLength_ = 0;
        e->lineBuffer_[0] = 0;
        return;
    }
    int n;
    const char* t = getLine(line, &n);
    std::memcpy(e->lineBuffer_, t, n + 1);
    e->lineLength_ = n;
    e->cursorLine_ = line;
}

static int trimmedLength(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    return length;
}

// Writes the edited line of the active engine back into the store. The line end is read and the
// old entry logged before setEntry replaces it, since undo needs the entry as it was.
void CVirtualMemory::storeLineBuffer() {
    CVMEditor* e = active_;
    if (!e || !e->lineModified_) return;
    int n = e->lineLength_;
    if (!(e->options & kKeepTrailing)) n = trimmedLength(e->lineBuffer_, n);
    long line = e->cursorLine_;
    if (line < 1 || line > e->lineCount_) {
        e->lineModified_ = false;
        return;
    }
    int end = entryAt(line).end();
    logChange(line, line, 1);
    e->lineModified_ = false;
    setEntry(line, storeText(e->lineBuffer_, n, end));
    e->lastChangedLine = line;
}

void CVirtualMemory::setLineEnd(long line, int end) {
    if (!active_ || line < 1 || line > active_->lineCount_) return;
    Entry e = entryAt(line);
    // The text stays where it is in its page; just the bits of the line end are replaced.
    e.lengthEnd = std::uint16_t(e.length() | end << 12);
    setEntry(line, e);
}

void CVirtualMemory::insertLine(long after, const char* text, int length, int end) {
    CVMEditor* e = active_;
    if (!e) return;
    if (end < 0) end = defaultEnd;
    if (length > CVMEditor::kMaxLine) length = CVMEditor::kMaxLine;
    bool logging = !e->loggingSuspended_;
    // While logging is suspended, the text is taken with its trailing blanks whatever the options
    // say.
    if (logging && !(e->options & kKeepTrailing)) length = trimmedLength(text, length);
    // The record of an insertion holds only the line number, which is what undo needs to delete
    // the line again.
    if (logging) logChange(after + 1, after + 1, 0);
    insertEntry(after + 1, storeText(text, length, end));
    e->lastChangedLine = after + 1;
    insertBookkeeping(after + 1, 1, logging);
}

void CVirtualMemory::insertBookkeeping(long line, long count, bool logging) {
    bool moved = false;
    for (std::size_t i = 0; i < marks_.size(); ++i)
        if (marks_[i]->line >= line) {
            active_->MoveBookmarkAt(int(i), count);
            moved = true;
        }
    if (moved) active_->BookmarksChanged();
    for (CVMEditor* v : engines_) {
        v->lineCount_ += count;
        if (logging && v->cursorLine_ > line) v->cursorLine_ += count;
        if (v->previousLine >= line) v->previousLine += count;
        if (v->blockStartLine >= line) v->blockStartLine += count;
        if (v->blockEndLine >= line) v->blockEndLine += count;
        v->Update(kUpdateAll, 1);
    }
}

// --- lines read on demand from a file ---

void CVirtualMemory::insertFileRuns(std::unique_ptr<platform::FileSnapshot> source,
                                    const std::vector<FileRun>& runs) {
    // Only directory entries are made here; the text stays in the file. A run knows its offset but
    // not its file, so no runs of an earlier source may be left when source_ is replaced.
    if (!active_ || runs.empty()) return;
    ++textVersion_;
    long lines = 0;
    index_.insert(index_.begin(), runs.size(), IndexPage{kFileRun, 0});
    for (std::size_t k = 0; k < runs.size(); ++k) {
        index_[k] = IndexPage{kFileRun, runs[k].lines, runs[k].offset, runs[k].bytes};
        lines += runs[k].lines;
    }
    curDir_ = 0;
    curFirst_ = 1;
    source_ = std::move(source);
    decodedRun_ = ~std::uint64_t(0);
    active_->lastChangedLine = 1;
    insertBookkeeping(1, lines, false);
}

// Splits a run's bytes into its lines; a run that cannot be read (the file changed in place
// before its copy was made, or a read error) says so and shows empty lines, as many as it had,
// so that the lines behind it keep their numbers; nothing is written from the text after that.
bool CVirtualMemory::decodeRun(const IndexPage& run) {
    // One decoded run is kept, so reading neighbouring lines does not read the file again for
    // each.
    if (decodedRun_ == run.offset && runLines_.size() == run.count) return true;
    decodedRun_ = run.offset;
    runLines_.clear();
    bool ok = false;
    try {
        runBytes_.resize(run.bytes);
        ok = source_ && source_->readAt(run.offset, runBytes_.data(), run.bytes);
        runLines_.reserve(run.count);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        const char* begin = runBytes_.data();
        const char* p = begin;
        const char* end = p + runBytes_.size();
        LineSpan l;
        while (runLines_.size() < run.count && splitLine(p, end, true, l)) {
            runLines_.push_back(
                RunLine{std::uint32_t(p - begin), std::uint16_t(l.length), std::uint16_t(l.end)});
            p = l.next;
        }
        // The bytes must yield exactly the expected number of lines with nothing left over;
        // otherwise the line numbers behind the run would no longer fit.
        ok = runLines_.size() == run.count && p == end;
    }
    if (!ok) {
        runLines_.assign(run.count, RunLine{0, 0, kEndNone});
        // Said once: a save walks every run of the file, and each would say it again.
        if (!linesLost_) editorMessage(kMsgReadError, fileName.c_str());
        linesLost_ = true;
    }
    return ok;
}

// The text pointer leads into runBytes_ and holds until another run is decoded. It is not
// terminated, so length must be used.
const char* CVirtualMemory::runLine(const IndexPage& run, int index, int& length, int& end) {
    decodeRun(run);
    const RunLine& l = runLines_[std::size_t(index)];
    length = l.length;
    end = l.end;
    return runBytes_.data() + l.start;
}

// The lines of a run go into text pages and index pages of their own, in its place.
void CVirtualMemory::materialize(std::size_t d) {
    // Works on a copy of the directory entry and expects curFirst_ to belong to d, as locate
    // leaves it. A run of 1200 lines becomes pages of 512, 512 and 176 entries; the line numbers
    // do not change, so curFirst_ stays right.
    IndexPage run = index_[d];
    long first = curFirst_;
    decodeRun(run);
    std::vector<IndexPage> pages;
    for (std::uint32_t done = 0; done < run.count;) {
        std::uint32_t n = std::min<std::uint32_t>(run.count - done, std::uint32_t(entriesPerPage_));
        std::uint32_t np = newPage(false);
        for (std::uint32_t k = 0; k < n; ++k) {
            const RunLine& l = runLines_[done + k];
            // This must not be storeText: it could reuse space and so cut back the undo log, while
            // logChange itself may be waiting for this run. The index page is fetched anew each
            // round because appendText may have evicted it.
            Entry e = appendText(runBytes_.data() + l.start, l.length, l.end);
            std::memcpy(page(np, true) + k * sizeof(Entry), &e, sizeof e);
        }
        pages.push_back(IndexPage{np, n});
        done += n;
    }
    index_.erase(index_.begin() + d);
    index_.insert(index_.begin() + d, pages.begin(), pages.end());
    curDir_ = d;
    curFirst_ = first;
    decodedRun_ = ~std::uint64_t(0);
}

// Marks on the deleted lines go and later ones move up by count. The index advances only past
// marks that stay in the list.
void CVirtualMemory::removeMarksOn(long first, long count) {
    bool touched = false;
    long end = first + count;
    for (std::size_t i = 0; i < marks_.size();) {
        Bookmark* m = marks_[i];
        if (m->line >= first && m->line < end) {
            active_->RemoveBookmark(m->kind, m->line);
            touched = true;
            continue;  // the list shifted down
        }
        if (m->line >= end) {
            active_->MoveBookmarkAt(int(i), -count);
            touched = true;
        }
        ++i;
    }
    if (touched) active_->BookmarksChanged();
}

void CVirtualMemory::deleteLines(long first, long count, int log) {
    CVMEditor* e = active_;
    if (!e || count <= 0 || first < 1) return;
    if (first + count - 1 > e->lineCount_) count = e->lineCount_ - first + 1;
    if (count <= 0) return;
    long end = first + count;
    if (log && (count + 1 < e->lineCount_ || (e->options & kUndo)))
        for (long l = first; l < end; ++l) logChange(l, first, 2);
    else
        modified = true;
    removeEntries(first, count);
    removeMarksOn(first, count);
    for (CVMEditor* v : engines_) {
        v->lineCount_ = std::max(0L, v->lineCount_ - count);
        if (v != e && v->cursorLine_ > first) v->cursorLine_ = std::max(1L, v->cursorLine_ - count);
        if (v->previousLine > first) v->previousLine = std::max(1L, v->previousLine - count);
        if (v->blockStartLine > first) v->blockStartLine = std::max(1L, v->blockStartLine - count);
        if (v->blockEndLine >= first) {
            v->blockEndLine -= count;
            if (v->blockEndLine < v->blockStartLine) {
                v->blockStartLine = v->blockEndLine = 0;
                v->blockKind = 0;
            }
        }
        v->Update(kUpdateAll, 1);
    }
    e->lastChangedLine = first;
    if (log && e->lineCount_ < 2) {
        if (e->lineCount_ == 0) {
            e->lineLength_ = 0;
            e->lineBuffer_[0] = 0;
        } else if (e->lineModified_) {
            // The buffer holds newer text than the store, so it is kept and becomes the remaining
            // line.
            e->lineModified_ = false;
        } else {
            loadLineBuffer(1);
        }
        bool fresh = !(e->options & kUndo);
        // With undo off, the old pages and log are of no more use and the store starts afresh. The
        // remaining line must already be in lineBuffer_, because reset discards its text and
        // insertLine puts it back from there.
        if (fresh) {
            for (CVMEditor* v : engines_) v->lineCount_ = 0;
            reset();
        }
        if (e->lineCount_ == 0) {
            // After a reset the empty line starts the new log: undoing it would clear the next
            // text loaded into the store.
            bool suspended = e->loggingSuspended_;
            e->loggingSuspended_ = suspended || fresh;
            insertLine(0, e->lineBuffer_, e->lineLength_, kEndNone);
            e->loggingSuspended_ = suspended;
        }
    }
}

// --- engines ---

int CVirtualMemory::attachView(CVMEditor* engine) {
    if (active_ == engine) return 1;
    // storeLineBuffer works on active_, so the edited line of the previous engine must be stored
    // before active_ changes.
    if (active_) storeLineBuffer();
    if (std::find(engines_.begin(), engines_.end(), engine) == engines_.end())
        engines_.push_back(engine);
    active_ = engine;
    loadLineBuffer(engine->cursorLine_);
    engine->SetColumn(engine->charIndex_);
    return 1;
}

// Returns 1 when the last engine has gone and 0 while others remain. If the active one leaves, no
// other takes its place: until the next attachView, getLine gives empty lines and insertLine does
// nothing.
int CVirtualMemory::detachView(CVMEditor* engine) {
    if (active_ == engine) {
        storeLineBuffer();
    }
    auto it = std::find(engines_.begin(), engines_.end(), engine);
    if (it != engines_.end()) engines_.erase(it);
    if (engines_.empty()) {
        if (active_ == engine && active_) active_->RemoveAllBookmarks(0, 0);
        active_ = nullptr;
        return 1;
    }
    if (active_ == engine) active_ = nullptr;
    return 0;
}

// --- the undo log ---

CVirtualMemory::Record CVirtualMemory::readRecord(std::uint32_t pageNo, int index) {
    Record r;
    const char* p = page(pageNo, false) + index * 20;
    std::memcpy(&r.type, p, 4);
    std::memcpy(&r.group, p + 4, 4);
    std::memcpy(&r.line, p + 8, 4);
    std::memcpy(&r.entry, p + 12, 8);
    return r;
}

void CVirtualMemory::writeRecord(std::uint32_t pageNo, int index, const Record& r) {
    char* p = page(pageNo, true) + index * 20;
    std::memcpy(p, &r.type, 4);
    std::memcpy(p + 4, &r.group, 4);
    std::memcpy(p + 8, &r.line, 4);
    std::memcpy(p + 12, &r.entry, 8);
}

// The links lie in the unused record slot 0: which 0 leads to the previous undo page, 1 to the
// next, and -1 means there is none.
std::int32_t CVirtualMemory::undoLink(std::uint32_t pageNo, int which) {
    std::int32_t v;
    std::memcpy(&v, page(pageNo, false) + 12 + 4 * which, 4);
    return v;
}

void CVirtualMemory::setUndoLink(std::uint32_t pageNo, int which, std::int32_t value) {
    std::memcpy(page(pageNo, true) + 12 + 4 * which, &value, 4);
}

// Type 0 is an inserted line, 1 a replaced one and 2 a deleted one. For 1 and 2 the call must come
// before the change, since it saves the entry now at line; value is the line number that undo will
// use.
void CVirtualMemory::logChange(long line, long value, int type) {
    Record r{std::uint32_t(type), changeGroup_, std::uint32_t(value), {}};
    if (type == 1 || type == 2) r.entry = entryAt(line);
    writeRecord(undoPage_, undoRecord_, r);
    // The first change after a clean state notes the place of its own record, so undoing that
    // record leads back to the clean position.
    if (!modified) {
        modified = true;
        cleanPage_ = undoPage_;
        cleanRecord_ = undoRecord_;
    }
    if (++undoRecord_ > recordsPerPage_) {
        // After an undo the next page may already exist and is written over; a new one is linked
        // in only at the end of the chain.
        std::int32_t next = undoLink(undoPage_, 1);
        if (next < 0) {
            std::int32_t f = pageTable_[undoPage_];
            if (f >= 0 && stamp_[f] != kPinned) stamp_[f] = ++clock_;
            std::uint32_t np = newPage(false);
            setUndoLink(np, 0, std::int32_t(undoPage_));
            setUndoLink(np, 1, -1);
            setUndoLink(undoPage_, 1, std::int32_t(np));
            next = std::int32_t(np);
        }
        undoPage_ = std::uint32_t(next);
        undoRecord_ = 1;
    }
    // The end mark cuts off records that were undone before, so a new change ends the chance to
    // redo them.
    writeRecord(undoPage_, undoRecord_, Record{3, 0, 0, {}});
}

// Searches the log backwards for a replaced or deleted text at least size bytes long and ends the
// log there. If the newest texts have 10 and 50 bytes and 30 are needed, the second one serves and
// both records are gone. Without a match the log is left empty.
bool CVirtualMemory::reuseSpace(int size, Entry& where) {
    std::uint32_t p = undoPage_;
    int r = undoRecord_;
    for (;;) {
        if (r == 1) {
            std::int32_t prev = undoLink(p, 0);
            if (prev < 0) {
                undoPage_ = p;
                undoRecord_ = 1;
                writeRecord(p, 1, Record{3, 0, 0, {}});
                return false;
            }
            p = std::uint32_t(prev);
            r = recordsPerPage_;
        } else {
            --r;
        }
        Record rec = readRecord(p, r);
        if ((rec.type == 1 || rec.type == 2) && rec.entry.length() >= size) {
            writeRecord(p, r, Record{3, 0, 0, {}});
            undoPage_ = p;
            undoRecord_ = r;
            where.page = rec.entry.page;
            where.offset = rec.entry.offset;
            return true;
        }
    }
}

// Applies a record and turns it into its opposite, so the same slot serves undo and redo: an
// insertion becomes a deletion with its entry, and a replacement swaps old and new. Only entries
// move; the texts stay in their pages.
void CVirtualMemory::applyRecord(Record& r) {
    long line = long(r.line);
    if (r.type == 0) {
        Entry e = entryAt(line);
        // The entry is fetched first, and the deletion runs with log 0 so that undoing adds no
        // records.
        deleteLines(line, 1, 0);
        r.type = 2;
        r.entry = e;
    } else if (r.type == 1) {
        Entry old = entryAt(line);
        setEntry(line, r.entry);
        r.entry = old;
        active_->lastChangedLine = line;
        for (CVMEditor* v : engines_) v->Update(kUpdateAll, 1);
    } else if (r.type == 2) {
        insertEntry(line, r.entry);
        active_->lastChangedLine = line;
        insertBookkeeping(line, 1, true);
        r.type = 0;
    }
}

// Steps through the log until the group changes, so changes of one group are undone or redone
// together. Undo reads the record before the current position, redo the one at it. Returns the
// line of the last record applied, or -1 when nothing was done.
long CVirtualMemory::undoRedo(int undo) {
    if (!active_ || !(active_->options & kUndo)) return -1;
    if (!modified) {
        cleanPage_ = undoPage_;
        cleanRecord_ = undoRecord_;
    }
    long last = -1;
    bool haveGroup = false;
    std::uint32_t group = 0;
    for (;;) {
        std::uint32_t p = undoPage_;
        int r = undoRecord_;
        if (undo) {
            if (r == 1) {
                std::int32_t prev = undoLink(p, 0);
                if (prev < 0) break;
                p = std::uint32_t(prev);
                r = recordsPerPage_;
            } else {
                --r;
            }
        }
        Record rec = readRecord(p, r);
        if (rec.type == 3) break;
        if (!haveGroup) {
            group = rec.group;
            haveGroup = true;
        } else if (rec.group != group) {
            break;
        }
        applyRecord(rec);
        writeRecord(p, r, rec);
        last = long(rec.line);
        if (undo) {
            undoPage_ = p;
            undoRecord_ = r;
        } else if (++r > recordsPerPage_) {
            // The next page exists, because logChange links one as soon as a page is full.
            undoPage_ = std::uint32_t(undoLink(p, 1));
            undoRecord_ = 1;
        } else {
            undoRecord_ = r;
        }
        // Set after every record because deleteLines may have set modified on the way. Coming back
        // to the clean position, by undo or by redo, makes the text unmodified again.
        modified = !(undoPage_ == cleanPage_ && undoRecord_ == cleanRecord_);
    }
    return last;
}

// Undo is possible except at the first record of the first log page; redo is possible unless the
// current record is the end mark.
void CVirtualMemory::getUndoState(int* canUndo, int* canRedo) {
    if (canUndo) *canUndo = !(undoRecord_ == 1 && undoLink(undoPage_, 0) < 0);
    if (canRedo) *canRedo = readRecord(undoPage_, undoRecord_).type != 3;
}
