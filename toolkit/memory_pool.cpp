/*
 * Hands out memory from large blocks by moving top_ upwards, and reuses freed chunks through a
 * list sorted by size. alloc() tries the list first and then take(), which starts another block
 * when the current one is too small; free() returns a chunk at the top to the block and links
 * others into the list. A string of unknown length grows at top_ between beginString() and
 * endString(). init() must come before use, and close() or reset() invalidates the addresses
 * handed out.
 */
#include "toolkit/memory_pool.h"

#include <cstdlib>
#include <cstring>

namespace tool {

namespace {

constexpr std::size_t roundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// Chunks start one header before an aligned address, so the address behind every header is aligned.
constexpr std::size_t ChunkOffset = ToolMemoryPool::Alignment - ToolMemoryPool::HeaderSize;

std::uint32_t readSize(const unsigned char* chunk) {
    std::uint32_t size;
    std::memcpy(&size, chunk, sizeof size);
    return size;
}

void writeSize(unsigned char* chunk, std::uint32_t size) { std::memcpy(chunk, &size, sizeof size); }

// The link of a free entry lives in the aligned word behind its header.
unsigned char* readLink(const unsigned char* chunk) {
    unsigned char* next;
    std::memcpy(&next, chunk + ToolMemoryPool::HeaderSize, sizeof next);
    return next;
}

void writeLink(unsigned char* chunk, unsigned char* next) {
    std::memcpy(chunk + ToolMemoryPool::HeaderSize, &next, sizeof next);
}

// An entry whose link points to itself ends the list as the null link does.
unsigned char* nextEntry(const unsigned char* chunk) {
    unsigned char* next = readLink(chunk);
    return next == chunk ? nullptr : next;
}

// Stands for the zero-length strings of dupString(); free() knows its address and leaves it alone,
// and callers must not write to it.
const char sharedEmpty[1] = {0};

}  // namespace

static_assert(ChunkOffset + ToolMemoryPool::HeaderSize == ToolMemoryPool::Alignment);
static_assert(ToolMemoryPool::Alignment - ToolMemoryPool::HeaderSize >= sizeof(void*),
              "a free link fits");

ToolMemoryPool::~ToolMemoryPool() {
    for (int i = blockCount_ - 1; i >= 0; --i) std::free(blocks_[i]);
}

// With an alignment of 16, a request of 12 bytes fills one unit (12 + 4 = 16), while 13 bytes need
// 17 and so take 32.
std::size_t ToolMemoryPool::chunkSize(std::size_t n) {
    std::size_t size = n + HeaderSize;
    if (size < MinimumChunk) size = MinimumChunk;
    return roundUp(size, Alignment);
}

const char* ToolMemoryPool::sharedEmptyString() { return sharedEmpty; }

void ToolMemoryPool::fail(PoolFailure failure) {
    if (handler_) handler_(failure);
}

void ToolMemoryPool::setLimits(const Limits& limits) {
    if (open_) return;
    limits_ = limits;
    if (limits_.maxBlocks > MaxBlocks || limits_.maxBlocks < 1) limits_.maxBlocks = MaxBlocks;
    if (limits_.blockSize < 4 * Alignment) limits_.blockSize = 4 * Alignment;
    if (limits_.firstBlockSize < 4 * Alignment) limits_.firstBlockSize = 4 * Alignment;
}

void ToolMemoryPool::init() {
    if (open_) {
        fail(PoolFailure::OpenWhileOpen);
        // The report was silenced (the file already has errors): start afresh without leaking.
        close();
    }
    // The counters are cleared here and not in close(), so they can still be read after the pool
    // is closed.
    inUse_ = 0;
    peak_ = 0;
    freeList_ = nullptr;
    regionStart_ = nullptr;
    regionSize_ = 0;
    top_ = nullptr;
    remaining_ = 0;
    open_ = true;
    // If this fails and the handler returns, the pool stays open with nothing remaining, and a
    // later take() tries again with a block of blockSize.
    newBlock(limits_.firstBlockSize);
}

void ToolMemoryPool::close() {
    if (!open_) {
        fail(PoolFailure::CloseWhileClosed);
        return;
    }
    for (int i = blockCount_ - 1; i >= 0; --i) {
        std::free(blocks_[i]);
        blocks_[i] = nullptr;
    }
    blockCount_ = 0;
    top_ = nullptr;
    remaining_ = 0;
    freeList_ = nullptr;
    regionStart_ = nullptr;
    regionSize_ = 0;
    open_ = false;
}

void ToolMemoryPool::reset() {
    if (!open_) return;
    close();
    init();
}

bool ToolMemoryPool::newBlock(std::size_t size) {
    if (blockCount_ >= limits_.maxBlocks) {
        fail(PoolFailure::OutOfMemory);
        return false;
    }
    auto* block = static_cast<unsigned char*>(std::aligned_alloc(Alignment, size));
    if (!block) {
        fail(PoolFailure::OutOfMemory);
        return false;
    }
    blocks_[blockCount_++] = block;
    // With an alignment of 16, a block of 1024 bytes has its first header at offset 12, its first
    // payload at 16 and 1008 bytes to hand out, which leaves the last 4 bytes unused.
    top_ = block + ChunkOffset;
    remaining_ = size - Alignment;
    return true;
}

// Takes raw space from the top of the block: no header is written and inUse_ does not change, as
// alloc() and endString() see to both. n is rounded up here but not in giveBack(), so a caller
// giving space back must pass the rounded size.
void* ToolMemoryPool::take(std::size_t n) {
    if (!open_) {
        fail(PoolFailure::NoGrowRegion);
        return nullptr;
    }
    n = roundUp(n, Alignment);
    if (n > remaining_) {
        if (remaining_ > 2 * Alignment) {
            // The rest of the block is not abandoned: it becomes a free entry, one unit short of the
            // end as the block's last word is never handed out.
            auto rest = static_cast<std::uint32_t>(remaining_ - Alignment);
            writeSize(top_, rest);
            link(top_, rest);
        }
        if (!newBlock(limits_.blockSize)) return nullptr;
        if (n > remaining_) {
            fail(PoolFailure::OutOfMemory);
            return nullptr;
        }
    }
    unsigned char* p = top_;
    top_ += n;
    remaining_ -= n;
    return p;
}

void ToolMemoryPool::giveBack(std::size_t n) {
    top_ -= n;
    remaining_ += n;
    // The list is sorted by size and not by address, so after each merge the scan starts over. If
    // neighbours A, B and C lie below top_ and A and B are already free, freeing C lowers top_ to
    // C, then to B, then to A. inUse_ needs no change, as listed entries are not counted in it.
    for (bool again = true; again;) {
        again = false;
        unsigned char* prev = nullptr;
        for (unsigned char* e = freeList_; e; prev = e, e = nextEntry(e)) {
            std::uint32_t size = readSize(e);
            if (e + size == top_) {
                unsigned char* next = nextEntry(e);
                if (prev)
                    writeLink(prev, next);
                else
                    freeList_ = next;
                top_ -= size;
                remaining_ += size;
                again = true;
                break;
            }
        }
    }
}

void ToolMemoryPool::link(unsigned char* chunk, std::uint32_t size) {
    unsigned char* prev = nullptr;
    unsigned char* e = freeList_;
    // Ascending order lets alloc() stop at the first entry that fits; a new entry goes before
    // others of its size.
    while (e && readSize(e) < size) {
        prev = e;
        e = nextEntry(e);
    }
    writeLink(chunk, e);
    if (prev)
        writeLink(prev, chunk);
    else
        freeList_ = chunk;
}

void* ToolMemoryPool::alloc(std::size_t n) {
    if (!open_) {
        fail(PoolFailure::NoGrowRegion);
        return nullptr;
    }
    if (n > limits_.blockSize) {
        fail(PoolFailure::OutOfMemory);
        return nullptr;
    }
    const std::size_t size = chunkSize(n);

    unsigned char* prev = nullptr;
    for (unsigned char* e = freeList_; e; prev = e, e = nextEntry(e)) {
        std::size_t have = readSize(e);
        // Entries that are too small fail this test as well. With an alignment of 16 and a size of
        // 32, an entry of 16 is passed over, one of 32 is used whole, and one of 48 is split into
        // 32 and a free 16.
        if (have != size && have < size + Alignment) continue;  // too large by less than a chunk
        unsigned char* next = nextEntry(e);
        if (prev)
            writeLink(prev, next);
        else
            freeList_ = next;
        inUse_ += have;
        if (have > size) {
            writeSize(e, static_cast<std::uint32_t>(size));
            unsigned char* rest = e + size;
            writeSize(rest, static_cast<std::uint32_t>(have - size));
            // free() subtracts the rest from inUse_ again, so of 48 bytes added above only 32 stay
            // counted. The peak is tested afterwards, or it would come out too high. The rest
            // needs its size header before this call.
            free(rest + HeaderSize);
        }
        if (inUse_ > peak_) peak_ = inUse_;
        return e + HeaderSize;
    }

    unsigned char* chunk;
    if (regionStart_) {
        // Served from the far end of the block: the open region stays where its callers see it.
        if (regionSize_ + size >= remaining_) {
            fail(PoolFailure::OutOfMemory);
            return nullptr;
        }
        // Only remaining_ shrinks, so the chunk ends where the usable space used to end, and top_,
        // the start of the region, stays put.
        remaining_ -= size;
        chunk = top_ + remaining_;
    } else {
        chunk = static_cast<unsigned char*>(take(size));
        if (!chunk) return nullptr;
    }
    inUse_ += size;
    if (inUse_ > peak_) peak_ = inUse_;
    writeSize(chunk, static_cast<std::uint32_t>(size));
    return chunk + HeaderSize;
}

std::size_t ToolMemoryPool::free(void* p) {
    if (!p || p == sharedEmpty) return 0;
    unsigned char* chunk = static_cast<unsigned char*>(p) - HeaderSize;
    std::uint32_t size = readSize(chunk);
    inUse_ -= size < inUse_ ? size : inUse_;
    // While a region is open top_ must stay at its start, so even a chunk ending at top_ goes to
    // the list.
    if (!regionStart_ && chunk + size == top_)
        giveBack(size);
    else
        link(chunk, size);
    return size;
}

char* ToolMemoryPool::dupString(const char* text, std::size_t length) {
    if (length == 0) return const_cast<char*>(sharedEmpty);
    auto* p = static_cast<char*>(alloc(length + 1));
    if (!p) return nullptr;
    std::memcpy(p, text, length);
    p[length] = 0;
    return p;
}

char* ToolMemoryPool::beginString() {
    if (!open_) {
        fail(PoolFailure::NoGrowRegion);
        return nullptr;
    }
    // Nothing is reserved yet: the region starts with room for the later size header, and a second
    // call before endString() discards what was gathered.
    regionStart_ = top_;
    regionSize_ = HeaderSize;
    return reinterpret_cast<char*>(top_ + HeaderSize);
}

char* ToolMemoryPool::addString(std::size_t n) {
    if (!regionStart_) {
        fail(PoolFailure::NoGrowRegion);
        return nullptr;
    }
    if (regionSize_ + n > remaining_) {
        fail(PoolFailure::OutOfMemory);
        return nullptr;
    }
    char* where = reinterpret_cast<char*>(regionStart_ + regionSize_);
    regionSize_ += n;
    return where;
}

char* ToolMemoryPool::endString() {
    if (!regionStart_) {
        fail(PoolFailure::NoGrowRegion);
        return nullptr;
    }
    // No terminator is added; a caller that wants one adds it with addString(). After 3 characters
    // regionSize_ is 7, and the chunk takes 16 bytes with an alignment of 16.
    std::size_t size = chunkSize(regionSize_ - HeaderSize);
    unsigned char* chunk = regionStart_;
    regionStart_ = nullptr;
    regionSize_ = 0;
    // The bytes are already in place at the top, and the region never outgrows the block.
    take(size);
    writeSize(chunk, static_cast<std::uint32_t>(size));
    inUse_ += size;
    if (inUse_ > peak_) peak_ = inUse_;
    return reinterpret_cast<char*>(chunk + HeaderSize);
}

void ToolMemoryPool::dropString() {
    regionStart_ = nullptr;
    regionSize_ = 0;
}

char* ToolMemoryPool::unputChar() {
    // The bytes of the size header cannot be taken back. The result points to the byte removed,
    // which the next addString() hands out again.
    if (!regionStart_ || regionSize_ <= HeaderSize) return nullptr;
    --regionSize_;
    return reinterpret_cast<char*>(regionStart_ + regionSize_);
}

std::size_t ToolMemoryPool::freeListLength() const {
    std::size_t n = 0;
    for (unsigned char* e = freeList_; e; e = nextEntry(e)) ++n;
    return n;
}

std::size_t ToolMemoryPool::freeListEntrySize(std::size_t index) const {
    for (unsigned char* e = freeList_; e; e = nextEntry(e))
        if (index-- == 0) return readSize(e);
    return 0;
}

ToolMemoryPool& toolPool() {
    static ToolMemoryPool pool;
    return pool;
}

void poolInit() { toolPool().init(); }
void poolClose() { toolPool().close(); }
void poolReset() { toolPool().reset(); }
void* poolTake(std::size_t n) { return toolPool().take(n); }
void poolGiveBack(std::size_t n) { toolPool().giveBack(n); }
void* poolAlloc(std::size_t n) { return toolPool().alloc(n); }
std::size_t poolFree(void* p) { return toolPool().free(p); }
char* poolDupString(const char* text, std::size_t length) {
    return toolPool().dupString(text, length);
}
char* poolBeginString() { return toolPool().beginString(); }
char* poolAddString(std::size_t n) { return toolPool().addString(n); }
char* poolEndString() { return toolPool().endString(); }
void poolDropString() { toolPool().dropString(); }
char* poolUnputChar() { return toolPool().unputChar(); }

int pointerArrayInit(PointerArray* array, std::uint32_t capacity, std::uint32_t step) {
    if (!array) return 0;
    // The record must be zero-filled before its first use: a non-zero capacity, step or ready left
    // in it is taken as set.
    if (array->capacity == 0) array->capacity = capacity ? capacity : 20;
    if (array->step == 0) array->step = step ? step : 10;
    array->count = 0;
    array->items = static_cast<void**>(poolAlloc(array->capacity * sizeof(void*)));
    if (!array->items) {
        array->ready = 0;
        return 0;
    }
    std::memset(array->items, 0, array->capacity * sizeof(void*));
    array->ready = 1;
    return 1;
}

int pointerArrayAdd(PointerArray* array, void* item) {
    if (!array) return -1;
    if (!array->ready && !pointerArrayInit(array, 0, 0)) return -1;
    if (array->count >= array->capacity) {
        // Growth is by a fixed step, by default 20, 30, 40 slots. The old slots are freed only
        // after the copy, so a failed request leaves the array as it was.
        std::uint32_t capacity = array->capacity + array->step;
        auto** items = static_cast<void**>(poolAlloc(capacity * sizeof(void*)));
        if (!items) return -1;
        std::memset(items, 0, capacity * sizeof(void*));
        std::memcpy(items, array->items, array->count * sizeof(void*));
        poolFree(array->items);
        array->items = items;
        array->capacity = capacity;
    }
    array->items[array->count] = item;
    return static_cast<int>(array->count++);
}

int pointerArrayClear(PointerArray* array, bool freeItems) {
    if (!array) return 0;
    if (array->ready && array->items) {
        // Each item must then come from the pool and occur only once, or its chunk would be freed
        // twice.
        if (freeItems)
            for (std::uint32_t i = 0; i < array->count; ++i)
                if (array->items[i]) poolFree(array->items[i]);
        poolFree(array->items);
    }
    // capacity and step are kept, so an array grown to 30 slots starts again with 30.
    array->items = nullptr;
    array->count = 0;
    array->ready = 0;
    return 0;
}

int pointerArrayFind(const PointerArray* array, const void* value) {
    if (!array || !array->ready) return -1;
    for (std::uint32_t i = 0; i < array->count; ++i)
        if (array->items[i] == value) return static_cast<int>(i);
    return -1;
}

PointerArray* pointerArrayCopy(const PointerArray* array) {
    if (!array || !array->ready) return nullptr;
    auto* copy = static_cast<PointerArray*>(poolAlloc(sizeof(PointerArray)));
    if (!copy) return nullptr;
    *copy = *array;
    // Only the slots are duplicated. Both arrays point to the same items, so at most one may be
    // cleared with freeItems.
    copy->items = static_cast<void**>(poolAlloc(array->capacity * sizeof(void*)));
    if (!copy->items) {
        poolFree(copy);
        return nullptr;
    }
    std::memset(copy->items, 0, array->capacity * sizeof(void*));
    std::memcpy(copy->items, array->items, array->count * sizeof(void*));
    return copy;
}

void pointerArraySort(PointerArray* array, int (*compare)(const void*, const void*)) {
    if (!array || !array->ready || array->count < 2) return;
    // compare receives the addresses of two slots, not the items themselves. Indexes returned
    // earlier by pointerArrayAdd() no longer hold after sorting.
    std::qsort(array->items, array->count, sizeof(void*), compare);
}

}  // namespace tool
