#pragma once
// The block allocator of the command-line tools. Every dynamic object of one source file comes
// from it, and the whole pool is thrown away between files instead of freeing objects one by one.
//
// Chunks carry a 4-byte size header just before the address handed out. Sizes are the request
// plus the header, at least 8, rounded up to the alignment unit so that every address handed out
// suits any object and every freed chunk can hold its free-list link.
#include <cstddef>
#include <cstdint>

namespace tool {

enum class PoolFailure {
    OutOfMemory,  // block table full, heap refusal, a request above one block, a grow-region overflow
    OpenWhileOpen,     // poolInit on an open pool (internal error, tag "alloc")
    CloseWhileClosed,  // poolClose on a closed pool (internal error, tag "dealloc")
    NoGrowRegion,      // grow-region operation without an open region, or use of a closed pool
};

// Reports a pool failure as the tool's diagnostic. It may leave by a fatal-error jump; when it
// returns, the failing operation returns null (or, for the internal errors, goes on).
using PoolFailureHandler = void (*)(PoolFailure failure);

class ToolMemoryPool {
public:
    static constexpr std::size_t Alignment = alignof(std::max_align_t);
    static constexpr std::size_t HeaderSize = 4;
    static constexpr std::size_t MinimumChunk = 8;
    static constexpr std::size_t FirstBlockSize = 2u * 1024 * 1024;
    static constexpr std::size_t BlockSize = 1u * 1024 * 1024;
    static constexpr int MaxBlocks = 31;

    ToolMemoryPool() = default;
    ~ToolMemoryPool();
    ToolMemoryPool(const ToolMemoryPool&) = delete;
    ToolMemoryPool& operator=(const ToolMemoryPool&) = delete;

    void setFailureHandler(PoolFailureHandler handler) { handler_ = handler; }

    // A program with other needs (the cross-reference program) sets its own block sizes and block
    // count before init; the table holds at most MaxBlocks blocks.
    struct Limits {
        std::size_t firstBlockSize = FirstBlockSize;
        std::size_t blockSize = BlockSize;
        int maxBlocks = MaxBlocks;
    };
    void setLimits(const Limits& limits);
    const Limits& limits() const { return limits_; }

    void init();
    void close();
    void reset();
    bool isOpen() const { return open_; }

    void* take(std::size_t n);
    void giveBack(std::size_t n);
    void* alloc(std::size_t n);
    std::size_t free(void* p);
    char* dupString(const char* text, std::size_t length);

    // Grow-region: a string of unknown length built at the top of the current block. While it is
    // open, other allocations are served from the free list or from the far end of the block, so
    // the region never moves and addresses into it stay valid until it is ended or dropped.
    char* beginString();
    char* addString(std::size_t n);
    char* endString();
    void dropString();
    char* unputChar();
    bool growRegionOpen() const { return regionStart_ != nullptr; }

    // Statistics (the -VM line).
    std::size_t bytesInUse() const { return inUse_; }
    std::size_t peakBytesInUse() const { return peak_; }
    std::size_t bytesRemaining() const { return remaining_; }
    int blockCount() const { return blockCount_; }
    std::size_t freeListLength() const;
    // Size of the n-th free-list entry (ascending), 0 beyond the end; for tests and statistics.
    std::size_t freeListEntrySize(std::size_t index) const;

    // The chunk size that a request of n bytes occupies, header included.
    static std::size_t chunkSize(std::size_t n);
    static const char* sharedEmptyString();

private:
    struct FreeEntry;
    bool newBlock(std::size_t size);
    void link(unsigned char* chunk, std::uint32_t size);
    void fail(PoolFailure failure);

    PoolFailureHandler handler_ = nullptr;
    Limits limits_;
    bool open_ = false;
    unsigned char* blocks_[MaxBlocks] = {};
    int blockCount_ = 0;
    unsigned char* top_ = nullptr;
    std::size_t remaining_ = 0;
    unsigned char* freeList_ = nullptr;
    std::size_t inUse_ = 0;
    std::size_t peak_ = 0;
    unsigned char* regionStart_ = nullptr;
    std::size_t regionSize_ = 0;
};

// The tool's one pool (each tool library has its own).
ToolMemoryPool& toolPool();

// The pool operations under the names the tools use, all on toolPool().
void poolInit();
void poolClose();
void poolReset();
void* poolTake(std::size_t n);
void poolGiveBack(std::size_t n);
void* poolAlloc(std::size_t n);
std::size_t poolFree(void* p);
char* poolDupString(const char* text, std::size_t length);
char* poolBeginString();
char* poolAddString(std::size_t n);
char* poolEndString();
void poolDropString();
char* poolUnputChar();

// A growable array of pointers kept in the pool.
struct PointerArray {
    std::uint32_t capacity;
    std::uint32_t step;
    std::uint32_t count;
    std::uint32_t ready;
    void** items;
};

// 1 on success; 0 for a null array or when the pool fails. A capacity or step of 0 means 20 and 10;
// values already set in the record are kept.
int pointerArrayInit(PointerArray* array, std::uint32_t capacity, std::uint32_t step);
// The new item's index, or -1 for a null array or when the pool fails.
int pointerArrayAdd(PointerArray* array, void* item);
// Frees the items (when asked) and the item slots; the array is set up afresh on the next add.
int pointerArrayClear(PointerArray* array, bool freeItems);
// Index of the first item equal to the value, or -1.
int pointerArrayFind(const PointerArray* array, const void* value);
// A new array with the same items, or null (null or unready array, or the pool fails).
PointerArray* pointerArrayCopy(const PointerArray* array);
void pointerArraySort(PointerArray* array, int (*compare)(const void*, const void*));

}  // namespace tool
