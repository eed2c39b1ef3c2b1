// The growing and the sorted lists: growth, index checks, ownership and the bisection with and
// without duplicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/core/debug_info.h"
#include "debugger/core/ordered_list.h"

namespace {

// The tests fill the lists with small keyed items and check order, positions and counts after each
// step. An item given a log appends its key to it when destroyed, so the log shows which items a
// list destroyed, how often and in what order. The log is held by pointer and must outlive every
// item that writes to it; without one, an item goes silently.
struct Item {
    explicit Item(int k, std::vector<int>* log = nullptr) : key(k), destroyed(log) {}
    ~Item() {
        if (destroyed) destroyed->push_back(key);
    }
    int key;
    std::vector<int>* destroyed;
};

class ByKey : public TSortedList<Item> {
public:
    explicit ByKey(bool duplicates) { allowDuplicates = duplicates; }
    // Only the sign matters: negative puts item before key, zero makes them equal. The keys here
    // are small, so the difference cannot overflow.
    int Compare(Item* item, Item* key) override { return item->key - key->key; }
};

std::vector<int> keys(const TList<Item>& list) {
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]->key);
    return out;
}

TEST(OrderedList, GrowsByItsStepAndChecksIndexes) {
    TList<Item> list;
    EXPECT_EQ(list.Capacity(), 50);
    std::vector<Item> items;
    items.reserve(60);
    for (int i = 0; i < 60; ++i) items.emplace_back(i);
    // The vector owns these items, so the list must not delete them, even when a failed ASSERT
    // leaves the test early with items still listed.
    list.ownsItems = false;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(list.Add(&items[i]), i + 1);
    EXPECT_EQ(list.Capacity(), 50);
    // The 51st item no longer fits in 50 places, so the capacity rises by another 50. On this
    // unsorted list Add returns the new count, not a position.
    EXPECT_EQ(list.Add(&items[50]), 51);
    EXPECT_EQ(list.Capacity(), 100);

    EXPECT_FALSE(list.InsertAt(-1, &items[51]));
    EXPECT_FALSE(list.InsertAt(52, &items[51]));
    EXPECT_EQ(list.Count(), 51);
    EXPECT_TRUE(list.InsertAt(51, &items[51]));  // at the count: appends
    EXPECT_EQ(list[51], &items[51]);
    EXPECT_TRUE(list.InsertAt(0, &items[52]));
    EXPECT_EQ(list[0]->key, 52);
    EXPECT_EQ(list[1]->key, 0);

    list.RemoveAt(-1);
    list.RemoveAt(list.Count());
    EXPECT_EQ(list.Count(), 53);
    list.Remove(&items[59]);  // not listed: nothing
    EXPECT_EQ(list.Count(), 53);
    // The order is now 52, 0, 1, ... 51. Taking out item 0 closes the gap, so item 1 moves from
    // index 2 to 1.
    list.Remove(&items[0]);
    EXPECT_EQ(list.IndexOf(&items[0]), -1);
    EXPECT_EQ(list.IndexOf(&items[1]), 1);

    list.SetCapacity(10);  // never below the count
    EXPECT_EQ(list.Capacity(), list.Count());
    list.RemoveAll();
    list.SetCapacity(0);
    EXPECT_EQ(list.Capacity(), 0);
    // Growth has to work from a capacity of zero too.
    EXPECT_EQ(list.Add(&items[3]), 1);
    list.RemoveAll();
}

TEST(OrderedList, ClearDestroysWhetherOrNotItOwnsAndRemoveAllDestroysNone) {
    std::vector<int> destroyed;
    {
        TList<Item> list(false);
        for (int i = 0; i < 3; ++i) list.Add(new Item(i, &destroyed));
        list.Clear();
        // Clear works from the last item to the first.
        EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(list.Count(), 0);
        destroyed.clear();
        Item kept(7, &destroyed);
        list.Add(&kept);
        list.RemoveAll();
        EXPECT_TRUE(destroyed.empty());
        list.Add(new Item(8, &destroyed));
        list.DeleteAt(0);
        EXPECT_EQ(destroyed, (std::vector<int>{8}));
        // RemoveAll only forgets its pointers, so the test must keep this one to delete the item
        // itself.
        auto* handedBack = new Item(9, &destroyed);
        list.Add(handedBack);
        list.Add(&kept);
        list.RemoveAll();
        EXPECT_EQ(destroyed, (std::vector<int>{8}));
        delete handedBack;
        // Locals go in reverse order: `kept` logs its 7 first, then the list goes while still
        // holding its address.
        list.Add(&kept);
    }  // a non-owning list destroys nothing when it goes; `kept` goes last
    EXPECT_EQ(destroyed, (std::vector<int>{8, 9, 7}));
    destroyed.clear();
    {
        TList<Item> owning;
        owning.Add(new Item(1, &destroyed));
        owning.Add(new Item(2, &destroyed));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
}

TEST(SortedList, BisectionKeepsOrderRefusesOrKeepsDuplicates) {
    std::vector<int> destroyed;
    ByKey unique(false);
    Item probe(5);
    EXPECT_EQ(unique.IndexOf(&probe), -1);  // empty
    for (int k : {30, 10, 20, 40, 0}) unique.Add(new Item(k, &destroyed));
    EXPECT_EQ(keys(unique), (std::vector<int>{0, 10, 20, 30, 40}));
    auto* again = new Item(20, &destroyed);
    // The caller must not use `again` after this call.
    EXPECT_EQ(unique.Add(again), 2);  // the kept one's position; the newcomer is destroyed
    EXPECT_EQ(destroyed, (std::vector<int>{20}));
    EXPECT_EQ(unique.Count(), 5);
    Item twenty(20), twentyFive(25);
    EXPECT_EQ(unique.IndexOf(&twenty), 2);  // an equal item, not the key's own pointer
    EXPECT_EQ(unique.IndexOf(&twentyFive), -1);
    // Fetched before the removal, because `twenty` is only an equal probe and nothing else would
    // still point to the heap item.
    Item* listed = unique[2];
    unique.Remove(&twenty);  // found by comparison, handed back undestroyed
    EXPECT_EQ(keys(unique), (std::vector<int>{0, 10, 30, 40}));
    EXPECT_EQ(destroyed, (std::vector<int>{20}));
    delete listed;

    ByKey many(true);
    auto* first = new Item(1);
    auto* second = new Item(1);
    auto* third = new Item(1);
    many.Add(new Item(0));
    many.Add(new Item(2));
    EXPECT_EQ(many.Add(first), 1);
    EXPECT_EQ(many.Add(second), 1);  // a newcomer goes before the equal ones
    EXPECT_EQ(many.Add(third), 1);
    // The list now reads 0, third, second, first, 2.
    EXPECT_EQ(many[1], third);
    EXPECT_EQ(many[3], first);
    EXPECT_EQ(many.IndexOf(first), 3);  // the very pointer among the equal ones
    Item stranger(1);
    // With duplicates allowed, comparing equal is not enough: this item was never added, so it is
    // not found, unlike `twenty` in the list without duplicates.
    EXPECT_EQ(many.IndexOf(&stranger), -1);
}

TEST(SortedList, ModulesWithNamesDifferingInCaseAreBothKeptNewerFirst) {
    TModuleList modules;
    auto* older = new moduleInfo{0, "Main", "src\\Main.c"};
    auto* newer = new moduleInfo{1, "MAIN", "lib/MAIN.c"};
    modules.Add(new moduleInfo{2, "zeta", "zeta.c"});
    modules.Add(older);
    modules.Add(newer);
    ASSERT_EQ(modules.Count(), 3);
    EXPECT_EQ(modules[0], newer);
    EXPECT_EQ(modules[1], older);
    // The result is the number in the module's first field, not its index: `newer` stands at index
    // 0 but carries 1, and the path search below finds `older` at index 1, which carries 0.
    EXPECT_EQ(modules.FindByName("main"), 1);  // first in list order, without case
    EXPECT_EQ(modules.FindByPath("SRC\\MAIN.C"), 0);
    EXPECT_EQ(modules.FindByName("none"), -1);
}

TEST(SortedList, FunctionsAreKeptByExactNameAndTheFirstOfANameStays) {
    TFuncList functions;
    auto make = [](const char* name, uint32_t entry) {
        auto* f = new debug_function;
        f->name = name;
        f->entry = entry;
        return f;
    };
    functions.Add(make("main", 0x100));
    functions.Add(make("Main", 0x200));
    functions.Add(make("main", 0x300));
    // "Main" differs from "main" and is kept; the second "main" is refused, so entry 0x100 stays
    // and 0x300 is never found.
    ASSERT_EQ(functions.Count(), 2);
    EXPECT_EQ(functions.FindByName("main")->entry, 0x100u);
    EXPECT_EQ(functions.FindByName("Main")->entry, 0x200u);
    EXPECT_EQ(functions.FindByName("MAIN"), nullptr);
}

}  // namespace
