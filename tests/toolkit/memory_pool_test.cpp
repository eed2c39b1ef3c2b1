/*
 * Exercises the pool allocator and the pointer arrays that take their storage from it. The fixture
 * opens a new pool for each of its tests and collects reported failures in a file-level list, so a
 * test can check both the null result and the reason. Sizes are mostly given in units of the
 * pool's alignment: a request of k * Unit - 4 bytes and its 4-byte size header fill exactly k
 * units. The pointer array tests work on the process-wide pool instead and must open and close it
 * themselves.
 */
#include "toolkit/memory_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using tool::PoolFailure;
using tool::ToolMemoryPool;

namespace {

// The handler receives nothing but the failure, so its record lives outside the fixture. It
// outlasts a test, and whoever installs the handler clears it first.
std::vector<PoolFailure> failures;
void recordFailure(PoolFailure f) { failures.push_back(f); }

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        failures.clear();
        pool.setFailureHandler(recordFailure);
        pool.init();
    }
    // The size word sits in the four bytes just before the pointer handed out and counts the whole
    // chunk, header and padding included.
    std::size_t headerOf(void* p) {
        std::uint32_t size;
        std::memcpy(&size, static_cast<unsigned char*>(p) - 4, 4);
        return size;
    }
    ToolMemoryPool pool;
};

constexpr std::size_t Unit = ToolMemoryPool::Alignment;

}  // namespace

TEST_F(PoolTest, ChunksAreAlignedForAnyObjectAndKeepTheirSizeHeader) {
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 11u, 12u, 13u, 100u, 4095u}) {
        void* p = pool.alloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
        EXPECT_EQ(headerOf(p), ToolMemoryPool::chunkSize(n)) << n;
        EXPECT_GE(headerOf(p), n + 4);
        std::memset(p, 0xAB, n);
    }
    EXPECT_EQ(ToolMemoryPool::chunkSize(0), Unit);
}

TEST_F(PoolTest, FreeListIsFirstFitAndCutsLargerEntries) {
    void* a = pool.alloc(3 * Unit - 4);  // a chunk of three units
    // Without a chunk behind it, a would lie at the top of the block, and freeing it would return
    // its bytes to the block and leave the free list empty.
    void* guard = pool.alloc(1);
    ASSERT_EQ(pool.free(a), 3 * Unit);
    ASSERT_EQ(pool.freeListLength(), 1u);

    // An exact fit takes the entry.
    void* b = pool.alloc(3 * Unit - 4);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pool.freeListLength(), 0u);

    // A smaller request cuts it and the rest goes back to the list.
    pool.free(b);
    // One of the three units is cut off the front, so c has the address of a and an entry of two
    // units remains.
    void* c = pool.alloc(Unit - 4);
    EXPECT_EQ(c, a);
    EXPECT_EQ(headerOf(c), Unit);
    ASSERT_EQ(pool.freeListLength(), 1u);
    EXPECT_EQ(pool.freeListEntrySize(0), 2 * Unit);
    EXPECT_EQ(pool.bytesInUse(), Unit + headerOf(guard));
}

TEST_F(PoolTest, FreeListStaysOrderedBySizeNewestFirst) {
    std::vector<void*> chunks;
    for (std::size_t units : {3u, 1u, 2u, 1u}) {
        chunks.push_back(pool.alloc(units * Unit - 4));
        pool.alloc(1);  // keeps the chunks apart
    }
    // Freeing 3, 1, 2 and 1 units in this order must give the list 1, 1, 2, 3, with the last freed
    // chunk in front of its equal.
    for (void* p : chunks) pool.free(p);
    ASSERT_EQ(pool.freeListLength(), 4u);
    EXPECT_EQ(pool.freeListEntrySize(0), Unit);
    EXPECT_EQ(pool.freeListEntrySize(1), Unit);
    EXPECT_EQ(pool.freeListEntrySize(2), 2 * Unit);
    EXPECT_EQ(pool.freeListEntrySize(3), 3 * Unit);
    // Of the two equal entries the newest (the fourth chunk) is found first.
    EXPECT_EQ(pool.alloc(Unit - 4), chunks[3]);
}

TEST_F(PoolTest, FreeingAtTheTopGivesBytesBackAndPullsInAdjacentEntries) {
    pool.alloc(1);
    // Measured behind a chunk that stays in use, so the bytes given back must end exactly at that
    // chunk.
    const std::size_t base = pool.bytesRemaining();
    void* a = pool.alloc(Unit - 4);
    void* b = pool.alloc(Unit - 4);
    pool.free(a);  // not at the top: listed
    EXPECT_EQ(pool.freeListLength(), 1u);
    pool.free(b);  // at the top: back to the block, and a with it
    EXPECT_EQ(pool.freeListLength(), 0u);
    EXPECT_EQ(pool.bytesRemaining(), base);
}

// When a request does not fit in the rest of a block, a second block is opened and the old rest
// goes to the free list one unit smaller: 4 units left are listed as 3. A rest of one or two units
// is dropped.
TEST_F(PoolTest, RestOfAFullBlockIsListedOrAbandoned) {
    struct Case {
        std::size_t left;
        std::size_t listed;
    } cases[] = {{4 * Unit, 3 * Unit}, {3 * Unit, 2 * Unit}, {2 * Unit, 0}, {Unit, 0}};
    for (const Case& c : cases) {
        pool.reset();
        // take hands out raw bytes without a header, so exactly c.left bytes remain. It does not
        // count as use either, which is why bytesInUse below shows just the one alloc.
        ASSERT_NE(pool.take(pool.bytesRemaining() - c.left), nullptr);
        ASSERT_EQ(pool.bytesRemaining(), c.left);
        ASSERT_NE(pool.alloc(10 * Unit), nullptr);
        EXPECT_EQ(pool.blockCount(), 2);
        EXPECT_EQ(pool.freeListLength(), c.listed ? 1u : 0u) << c.left;
        // For an empty list the entry size is 0, which lets the same check serve the dropped
        // rests.
        EXPECT_EQ(pool.freeListEntrySize(0), c.listed) << c.left;
        EXPECT_EQ(pool.bytesInUse(), ToolMemoryPool::chunkSize(10 * Unit)) << c.left;
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(PoolTest, BlockTableHoldsThirtyOneBlocks) {
    ASSERT_NE(pool.take(pool.bytesRemaining()), nullptr);
    // The first block is already used up, and each request here is too large for what its
    // predecessor leaves, so every pass opens a block: 1 + 30 = 31. The last block then has no
    // room for even one byte with its header.
    for (int i = 1; i < ToolMemoryPool::MaxBlocks; ++i)
        ASSERT_NE(pool.take(ToolMemoryPool::BlockSize - Unit), nullptr) << i;
    EXPECT_EQ(pool.blockCount(), 31);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(pool.alloc(1), nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], PoolFailure::OutOfMemory);
}

TEST_F(PoolTest, RequestAboveOneBlockIsOutOfMemory) {
    EXPECT_EQ(pool.alloc(ToolMemoryPool::BlockSize + 1), nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], PoolFailure::OutOfMemory);
}

TEST_F(PoolTest, GrowRegionStaysInPlaceWhileOtherAllocationsHappen) {
    char* start = pool.beginString();
    ASSERT_NE(start, nullptr);
    std::memcpy(pool.addString(5), "hello", 5);
    // Allocations while the region is open must neither move it nor overlap it.
    std::vector<char*> others;
    for (int i = 0; i < 50; ++i) {
        auto* p = static_cast<char*>(pool.alloc(24));
        ASSERT_NE(p, nullptr);
        std::memset(p, 'x', 24);
        others.push_back(p);
    }
    char* more = pool.addString(7);
    // The region grows without a gap: after five bytes, the next piece starts at offset 5.
    ASSERT_EQ(more, start + 5);
    std::memcpy(more, ", world", 7);
    *pool.addString(1) = 0;
    EXPECT_STREQ(start, "hello, world");
    char* kept = pool.endString();
    EXPECT_EQ(kept, start);
    // 5 + 7 + 1 = 13 bytes, the terminator included. Keeping the region turns it into an ordinary
    // chunk with a size header.
    EXPECT_EQ(headerOf(kept), ToolMemoryPool::chunkSize(13));
    for (char* p : others) EXPECT_EQ(p[23], 'x');
    // After the region is kept, the next allocation lies behind it.
    auto* after = static_cast<char*>(pool.alloc(8));
    EXPECT_GE(after, kept + 13);
    EXPECT_STREQ(kept, "hello, world");
    EXPECT_TRUE(failures.empty());
}

TEST_F(PoolTest, GrowRegionThatOutgrowsItsBlockIsOutOfMemory) {
    // Four units are left and the region takes two. The alloc needs two units plus its header, and
    // growing by three would need five in all. Neither may move on to a new block while the region
    // is open, so both fail.
    pool.take(pool.bytesRemaining() - 4 * Unit);
    pool.beginString();
    EXPECT_NE(pool.addString(2 * Unit), nullptr);
    EXPECT_EQ(pool.alloc(2 * Unit), nullptr);  // would meet the region
    EXPECT_EQ(pool.addString(3 * Unit), nullptr);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], PoolFailure::OutOfMemory);
    EXPECT_EQ(failures[1], PoolFailure::OutOfMemory);
}

TEST_F(PoolTest, GrowRegionOperationsWithoutARegionFail) {
    EXPECT_EQ(pool.addString(1), nullptr);
    EXPECT_EQ(pool.endString(), nullptr);
    EXPECT_EQ(failures,
              (std::vector<PoolFailure>{PoolFailure::NoGrowRegion, PoolFailure::NoGrowRegion}));
}

TEST_F(PoolTest, UnputCharAndDropString) {
    char* start = pool.beginString();
    EXPECT_EQ(pool.unputChar(), nullptr);
    *pool.addString(1) = 'a';
    *pool.addString(1) = 'b';
    // unputChar returns the address of the character it removed, and the next addString hands out
    // that same place. On an empty region it returns null.
    EXPECT_EQ(pool.unputChar(), start + 1);
    EXPECT_EQ(pool.addString(1), start + 1);
    std::size_t left = pool.bytesRemaining();
    pool.dropString();
    EXPECT_FALSE(pool.growRegionOpen());
    // The count is the same before and after the drop, so the bytes of an open region are not yet
    // taken off it.
    EXPECT_EQ(pool.bytesRemaining(), left);
    EXPECT_EQ(pool.alloc(1), start);  // nothing was kept
}

TEST_F(PoolTest, DupStringSharesTheEmptyString) {
    // A length of 0 allocates nothing and yields a shared string. free accepts that string, like
    // null, and reports 0 bytes, so bytesInUse at the end covers just the copy of 3 + 1 bytes.
    char* empty = pool.dupString("abc", 0);
    EXPECT_EQ(empty, ToolMemoryPool::sharedEmptyString());
    EXPECT_EQ(pool.free(empty), 0u);
    EXPECT_EQ(pool.free(nullptr), 0u);
    char* copy = pool.dupString("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(pool.bytesInUse(), ToolMemoryPool::chunkSize(4));
}

TEST_F(PoolTest, OpeningAnOpenPoolAndClosingAClosedOneAreReported) {
    pool.alloc(100);
    // SetUp has already opened the pool, so this second init is reported, yet it still starts over
    // with one empty block.
    pool.init();
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(pool.blockCount(), 1);
    pool.close();
    pool.close();
    EXPECT_EQ(failures, (std::vector<PoolFailure>{PoolFailure::OpenWhileOpen,
                                                  PoolFailure::CloseWhileClosed}));
    EXPECT_EQ(pool.alloc(1), nullptr);  // a closed pool hands out nothing
}

TEST_F(PoolTest, PeakFollowsBytesInUseAndResetClearsIt) {
    void* a = pool.alloc(1000);
    pool.alloc(10);
    std::size_t peak = pool.peakBytesInUse();
    pool.free(a);
    EXPECT_EQ(pool.peakBytesInUse(), peak);
    EXPECT_LT(pool.bytesInUse(), peak);
    pool.reset();
    EXPECT_EQ(pool.peakBytesInUse(), 0u);
    EXPECT_EQ(pool.freeListLength(), 0u);
}

TEST(PointerArray, GrowsByItsStepAndKeepsItems) {
    tool::poolInit();
    tool::PointerArray array{};
    int values[31];
    // A zeroed array grows in steps of 10, and each add returns the index used. Twenty items fill
    // a capacity of 20 exactly, and the next one raises it to 30 with the unused slots null.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(tool::pointerArrayAdd(&array, &values[i]), i);
    EXPECT_EQ(array.capacity, 20u);
    EXPECT_EQ(tool::pointerArrayAdd(&array, &values[20]), 20);
    EXPECT_EQ(array.capacity, 30u);
    EXPECT_EQ(array.count, 21u);
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(array.items[i], &values[i]);
    for (std::uint32_t i = 21; i < 30; ++i) EXPECT_EQ(array.items[i], nullptr);
    EXPECT_EQ(tool::pointerArrayAdd(nullptr, values), -1);
    EXPECT_EQ(tool::pointerArrayInit(nullptr, 5, 5), 0);

    tool::PointerArray preset{};
    preset.capacity = 4;
    ASSERT_EQ(tool::pointerArrayInit(&preset, 10, 0), 1);
    EXPECT_EQ(preset.capacity, 4u);
    EXPECT_EQ(preset.step, 10u);
    tool::poolClose();
}

// The cross-reference program's variant: blocks of 1 MB, at most 15 of them.
TEST(PoolLimits, SmallerBlocksAndFewerOfThem) {
    failures.clear();
    ToolMemoryPool small;
    small.setFailureHandler(recordFailure);
    // The limits must be in place before init, which opens the first block.
    small.setLimits({1u << 20, 1u << 20, 15});
    small.init();
    EXPECT_EQ(small.alloc((1u << 20) + 1), nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], PoolFailure::OutOfMemory);
    // A chunk of 600 KB takes more than half of a 1 MB block, so each block holds one and the loop
    // ends after 15.
    int taken = 0;
    while (small.alloc(600 * 1024)) ++taken;
    EXPECT_EQ(taken, 15);
    EXPECT_EQ(small.blockCount(), 15);
    small.close();
}

TEST(PointerArrays, GrowFindCopySortAndClear) {
    // The pool is shared by the whole process, so another test may have left it open or with other
    // limits. It is closed just when open, because closing a closed pool counts as a failure.
    tool::ToolMemoryPool& pool = tool::toolPool();
    if (pool.isOpen()) pool.close();
    pool.setLimits({});
    tool::poolInit();
    tool::PointerArray array = {};
    EXPECT_EQ(tool::pointerArrayFind(&array, nullptr), -1);
    static int values[31];
    // The addresses go in from values[20] down to values[1], and values[0] follows at index 20.
    // The array is thus in descending order, and sorting the copy must reverse it.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(tool::pointerArrayAdd(&array, &values[20 - i]), i);
    EXPECT_EQ(array.capacity, 20u);
    tool::pointerArrayAdd(&array, &values[0]);
    EXPECT_EQ(array.capacity, 30u);
    EXPECT_EQ(tool::pointerArrayFind(&array, &values[0]), 20);
    EXPECT_EQ(tool::pointerArrayFind(&array, &values[30]), -1);
    tool::PointerArray* copy = tool::pointerArrayCopy(&array);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 21u);
    EXPECT_EQ(copy->capacity, 30u);
    // The comparison gets pointers to the slots, not the items, so each argument is dereferenced
    // once before the stored addresses are compared.
    tool::pointerArraySort(copy, [](const void* a, const void* b) {
        auto x = *static_cast<int*const*>(a), y = *static_cast<int*const*>(b);
        return x < y ? -1 : x > y;
    });
    for (int i = 0; i < 21; ++i) EXPECT_EQ(copy->items[i], &values[i]);
    EXPECT_EQ(array.items[0], &values[20]) << "the original keeps its order";
    EXPECT_EQ(tool::pointerArrayClear(&array, false), 0);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.ready, 0u);
    EXPECT_EQ(tool::pointerArrayCopy(&array), nullptr);
    tool::poolClose();
}
