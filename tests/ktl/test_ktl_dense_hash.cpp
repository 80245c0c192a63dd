// KTL::DENSE_HASH and KTL::DENSE_HASH_SET: the fixed layout, home slots and
// triangular probe, growth and deleted-slot rebuilds, slot-order iteration,
// and agreement with the standard containers over a mixed workload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ktl_dense_hash.h"

namespace {

using INT_SET = KTL::DENSE_HASH_SET<int>;
using INT_MAP = KTL::DENSE_HASH<int, int>;

// Reaches the raw arrays the way the host's readers do, and can put the
// table into states that only a host-built table has.
template <class TABLE>
struct RAW : TABLE
{
    unsigned char state_byte(unsigned int b) const { return this->m_states[b]; }

    // Marks every never-used slot deleted: no probe then ends at a free slot.
    void mark_free_slots_deleted()
    {
        for (unsigned int i = 0; i < this->m_capacity; ++i) {
            if (this->slot_used(i) || this->slot_deleted(i)) continue;
            this->m_states[i / 4] = static_cast<unsigned char>(this->m_states[i / 4] | (2u << (2 * i % 8)));
            ++this->m_deleted;
        }
    }
};

std::vector<int> l_keys(const INT_SET& set) { return std::vector<int>(set.begin(), set.end()); }

std::vector<unsigned int> l_slots(const INT_SET& set)
{
    std::vector<unsigned int> slots;
    for (auto it = set.begin(); it != set.end(); ++it) slots.push_back(it.index());
    return slots;
}

}  // namespace

TEST(KtlDenseHash, LayoutIsTheHostOne)
{
    struct HOST_LAYOUT
    {
        void* slots;
        unsigned int size;
        unsigned int capacity;
        unsigned char* states;
        unsigned int deleted;
    };
    static_assert(sizeof(INT_MAP) == sizeof(HOST_LAYOUT), "map header");
    static_assert(sizeof(INT_SET) == sizeof(HOST_LAYOUT), "set header");
    using ENTRY = KTL::DENSE_HASH_ENTRY<int, int>;
    static_assert(sizeof(ENTRY) == 8, "map slot");
    static_assert(offsetof(ENTRY, second) == 4, "key first");

    // Capacity 8: key 1 goes home to slot 37 & 7 = 5, whose used bit is bit 2
    // of byte 1; erasing it sets the deleted bit above instead.
    RAW<INT_SET> set;
    set.grow_if_necessary(6);
    ASSERT_EQ(set.capacity(), 8u);
    set.insert(1);
    EXPECT_EQ(set.find(1).index(), 5u);
    EXPECT_EQ(set.state_byte(0), 0u);
    EXPECT_EQ(set.state_byte(1), 0x04u);
    set.erase(1);
    EXPECT_EQ(set.state_byte(1), 0x08u);
    EXPECT_FALSE(set.slot_used(5));
    EXPECT_TRUE(set.slot_deleted(5));
}

TEST(KtlDenseHash, HomeSlotIsHashTimes37MaskedByTheCapacity)
{
    struct CASE
    {
        unsigned int entries;  // sizes the table
        unsigned int capacity;
        int key;
        unsigned int home;
    };
    const CASE cases[] = {
        {6, 8, 0, 0},      {6, 8, 1, 5},         {48, 64, 1, 37},
        {96, 128, 3, 111}, {768, 1024, -1, 987},  // 0xFFFFFFFF * 37 = -37 mod 2^32
    };
    for (const CASE& c : cases) {
        INT_MAP map;
        map.grow_if_necessary(c.entries);
        ASSERT_EQ(map.capacity(), c.capacity);
        EXPECT_EQ(map.get_insertion_index(c.key), c.home) << c.key << " at " << c.capacity;
        map[c.key] = 1;
        EXPECT_EQ(map.find(c.key).index(), c.home);
    }
}

TEST(KtlDenseHash, CapacityFollowsTheLoadLimit)
{
    INT_SET set;
    EXPECT_EQ(set.capacity(), 0u);
    EXPECT_TRUE(set.begin() == set.end());

    // Entries held -> capacity, filled from empty.
    const std::map<unsigned int, unsigned int> expected = {{1, 2},   {2, 4},   {3, 4},   {4, 8},   {6, 8},   {7, 16},
                                                           {12, 16}, {13, 32}, {24, 32}, {25, 64}, {48, 64}, {49, 128}};
    for (int key = 0; key < 49; ++key) {
        EXPECT_TRUE(set.insert(key).second);
        auto it = expected.find(set.size());
        if (it != expected.end()) {
            EXPECT_EQ(set.capacity(), it->second) << "after " << set.size() << " keys";
        }
        EXPECT_GE(4 * set.capacity(), 3 * set.size());
    }
    for (int key = 0; key < 49; ++key) EXPECT_TRUE(set.exists(key)) << key;
}

TEST(KtlDenseHash, CollisionsProbeTriangularOffsetsAndSkipDeletedSlots)
{
    // 37 = 5 mod 8, so keys 1, 9, 17, 25, 33 all have home slot 5 at
    // capacity 8: they take 5, 5+1, 5+3, 5+6 (mod 8), then 5+10 = 7.
    INT_SET set;
    set.grow_if_necessary(6);
    ASSERT_EQ(set.capacity(), 8u);
    for (int key : {1, 9, 17, 25}) set.insert(key);
    ASSERT_EQ(set.capacity(), 8u);
    EXPECT_EQ(set.find(1).index(), 5u);
    EXPECT_EQ(set.find(9).index(), 6u);
    EXPECT_EQ(set.find(17).index(), 0u);
    EXPECT_EQ(set.find(25).index(), 3u);

    // A removed key leaves a deleted mark the probe passes over; at capacity 16
    // one mark is below the rebuild threshold, at 8 it would not be.
    INT_SET wide;
    wide.grow_if_necessary(12);
    ASSERT_EQ(wide.capacity(), 16u);
    // 37 = 5 mod 16: keys 3, 19, 35 share home 15 and take 15, 0, 2.
    for (int key : {3, 19, 35}) wide.insert(key);
    EXPECT_EQ(wide.find(35).index(), 2u);
    EXPECT_EQ(wide.erase(19), 1u);
    EXPECT_EQ(wide.erase(19), 0u);
    EXPECT_TRUE(wide.exists(35));
    EXPECT_FALSE(wide.exists(19));
    // The deleted slot 0 is not reused: 51 goes on to 15+6 = 5.
    auto inserted = wide.insert(51);
    EXPECT_TRUE(inserted.second);
    EXPECT_EQ(inserted.first.index(), 5u);
    EXPECT_EQ(wide.deleted_count(), 1u);
    EXPECT_TRUE(wide.slot_deleted(0));
}

TEST(KtlDenseHash, DeletedSlotsForceARebuildOnTheNextInsertion)
{
    INT_SET set;
    for (int key = 0; key < 7; ++key) set.insert(key);
    ASSERT_EQ(set.capacity(), 16u);

    set.erase(0);
    set.insert(1);  // present; 16 > 8 * 1 deleted, so nothing moves
    EXPECT_EQ(set.deleted_count(), 1u);
    EXPECT_EQ(set.capacity(), 16u);

    set.erase(2);  // 8 * 2 deleted reaches the capacity
    ASSERT_EQ(set.deleted_count(), 2u);
    const auto result = set.insert(4);  // present, load low: still rebuilds
    EXPECT_FALSE(result.second);
    EXPECT_EQ(set.deleted_count(), 0u);
    // Sized for 5 + 1 entries: ceil(24 / 3) = 8, so the table shrinks.
    EXPECT_EQ(set.capacity(), 8u);
    EXPECT_EQ(*result.first, 4);
    std::vector<int> keys = l_keys(set);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_EQ(set.size(), 5u);
}

TEST(KtlDenseHash, InsertingAPresentKeyMayRebuild)
{
    INT_SET set;
    for (int key : {10, 20, 30}) set.insert(key);
    ASSERT_EQ(set.capacity(), 4u);

    const auto result = set.insert(20);  // room for 4 needs 6 slots
    EXPECT_FALSE(result.second);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.capacity(), 8u);
    EXPECT_EQ(*result.first, 20);
    EXPECT_EQ(result.first, set.find(20));
}

TEST(KtlDenseHash, GrowIfNecessaryReportsRebuildsAndKeepsEveryEntry)
{
    INT_SET set;
    EXPECT_FALSE(set.grow_if_necessary(0));
    EXPECT_EQ(set.capacity(), 0u);
    EXPECT_TRUE(set.grow_if_necessary(1));
    EXPECT_EQ(set.capacity(), 2u);
    EXPECT_FALSE(set.grow_if_necessary(1));
    EXPECT_TRUE(set.grow_if_necessary(100));
    EXPECT_EQ(set.capacity(), 256u);  // ceil(400 / 3) = 134

    // A request below the current size still sizes the table for what it
    // holds (a rebuild for n alone would drop entries).
    INT_SET small;
    for (int key = 0; key < 6; ++key) small.insert(key);
    small.erase(5);
    ASSERT_EQ(small.capacity(), 8u);
    EXPECT_TRUE(small.grow_if_necessary(0));  // the deleted mark forces it
    EXPECT_EQ(small.capacity(), 8u);
    EXPECT_EQ(small.deleted_count(), 0u);
    for (int key = 0; key < 5; ++key) EXPECT_TRUE(small.exists(key)) << key;

    // An emptied table of deleted marks is released.
    INT_SET gone;
    gone.insert(1);
    gone.erase(1);
    EXPECT_TRUE(gone.grow_if_necessary(0));
    EXPECT_EQ(gone.capacity(), 0u);
    EXPECT_TRUE(gone.begin() == gone.end());
}

TEST(KtlDenseHash, IterationFollowsSlotOrder)
{
    // Capacity 8: 0 -> 0, 1 -> 5, 2 -> 74 & 7 = 2, 3 -> 111 & 7 = 7.
    INT_SET set;
    for (int key : {0, 1, 2, 3}) set.insert(key);
    ASSERT_EQ(set.capacity(), 8u);
    EXPECT_EQ(l_keys(set), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(l_slots(set), (std::vector<unsigned int>{0, 2, 5, 7}));

    // Which key wins a shared home depends on insertion order.
    INT_SET first, second;
    first.grow_if_necessary(6);
    second.grow_if_necessary(6);
    for (int key : {1, 9}) first.insert(key);
    for (int key : {9, 1}) second.insert(key);
    EXPECT_EQ(l_keys(first), (std::vector<int>{1, 9}));
    EXPECT_EQ(l_keys(second), (std::vector<int>{9, 1}));

    // The map iterates the same way and writes values through the iterator.
    INT_MAP map;
    for (int key : {0, 1, 2, 3}) map[key] = 10 * key;
    std::vector<int> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.push_back(it->first);
        EXPECT_EQ(it->second, 10 * it->first);
        it.value() += 1;
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(map.at(3), 31);
}

TEST(KtlDenseHash, AtThrowsKeyNotFoundAndSubscriptStoresZero)
{
    INT_MAP map;
    for (int key : {0, 5, -1}) {
        try {
            (void)map.at(key);
            ADD_FAILURE() << "no throw for " << key;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Key not found");
        }
    }
    EXPECT_EQ(map.capacity(), 0u);

    int& value = map[5];
    EXPECT_EQ(value, 0);
    EXPECT_EQ(map.size(), 1u);
    value = 42;
    EXPECT_EQ(map.at(5), 42);
    EXPECT_EQ(map[5], 42);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_THROW((void)map.at(6), std::out_of_range);
    EXPECT_EQ(map.size(), 1u);

    const INT_MAP& read_only = map;
    EXPECT_EQ(read_only.at(5), 42);
    EXPECT_EQ(read_only.get_insertion_index(5), read_only.find(5).index());
    EXPECT_FALSE(read_only.slot_used(read_only.get_insertion_index(6)));
}

TEST(KtlDenseHash, ProbeIsBoundedWhenNoSlotIsFree)
{
    // A table whose every slot is used or deleted: lookups of absent keys must
    // still end, and the next insertion rebuilds it.
    RAW<INT_SET> set;
    for (int key : {1, 2, 3, 4, 5}) set.insert(key);
    set.mark_free_slots_deleted();
    ASSERT_EQ(set.size() + set.deleted_count(), set.capacity());

    EXPECT_FALSE(set.exists(100));
    EXPECT_TRUE(set.find(100) == set.end());
    EXPECT_EQ(set.erase(100), 0u);
    EXPECT_TRUE(set.exists(4));

    EXPECT_TRUE(set.insert(100).second);
    EXPECT_EQ(set.deleted_count(), 0u);
    EXPECT_EQ(l_keys(set).size(), 6u);

    RAW<INT_MAP> map;
    for (int key : {1, 2, 3}) map[key] = key;
    map.mark_free_slots_deleted();
    EXPECT_EQ(map.get_insertion_index(100), map.capacity());
    EXPECT_THROW((void)map.at(100), std::out_of_range);
    map[100] = 7;
    EXPECT_EQ(map.at(100), 7);
    EXPECT_EQ(map.at(2), 2);
}

TEST(KtlDenseHash, CopiesAreIndependentAndKeepSlots)
{
    INT_MAP map;
    for (int key = -20; key < 20; ++key) map[key] = key * key;
    map.erase(3);

    INT_MAP copy = map;
    EXPECT_EQ(copy.size(), map.size());
    EXPECT_EQ(copy.deleted_count(), map.deleted_count());
    for (int key = -20; key < 20; ++key) {
        if (key == 3) continue;
        EXPECT_EQ(copy.find(key).index(), map.find(key).index());
    }
    copy[100] = 1;
    copy.at(-20) = 0;
    EXPECT_FALSE(map.exists(100));
    EXPECT_EQ(map.at(-20), 400);

    INT_MAP moved = std::move(copy);
    EXPECT_TRUE(moved.exists(100));
    copy = moved;
    EXPECT_TRUE(copy.exists(100));
    moved.clear();
    EXPECT_EQ(moved.capacity(), 0u);
    EXPECT_TRUE(copy.exists(100));
}

TEST(KtlDenseHash, ClearKeepingHoldsSmallArraysAndReleasesLargeOnes)
{
    INT_SET set;
    for (int key = 0; key < 40; ++key) set.insert(key);
    set.erase(7);
    const unsigned int capacity = set.capacity();
    set.clear_keeping(capacity);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.deleted_count(), 0u);
    EXPECT_EQ(set.capacity(), capacity);
    for (int key = 0; key < 40; ++key) EXPECT_FALSE(set.exists(key)) << key;
    EXPECT_TRUE(set.begin() == set.end());
    // Refilled, it finds what it holds and nothing of before.
    for (int key = 100; key < 130; ++key) EXPECT_TRUE(set.insert(key).second);
    EXPECT_EQ(set.size(), 30u);
    EXPECT_EQ(set.capacity(), capacity);
    EXPECT_TRUE(set.exists(129));
    EXPECT_FALSE(set.exists(7));
    set.clear_keeping(capacity - 1);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.capacity(), 0u);
}

TEST(KtlDenseHash, AgreesWithStandardContainersOnAMixedWorkload)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> key_of(-300, 300);
    std::uniform_int_distribution<int> action(0, 9);

    INT_SET set;
    INT_MAP map;
    std::set<int> ref_set;
    std::map<int, int> ref_map;
    for (int step = 0; step < 20000; ++step) {
        const int key = key_of(rng) * 64;  // multiples of 64 collide often
        const int what = action(rng);
        if (what < 5) {
            EXPECT_EQ(set.insert(key).second, ref_set.insert(key).second);
            map[key] += step;
            ref_map[key] += step;
        } else if (what < 8) {
            EXPECT_EQ(set.erase(key), ref_set.erase(key));
            EXPECT_EQ(map.erase(key), ref_map.erase(key));
        } else {
            EXPECT_EQ(set.exists(key), ref_set.count(key) == 1);
            auto it = ref_map.find(key);
            if (it == ref_map.end())
                EXPECT_THROW((void)map.at(key), std::out_of_range);
            else
                EXPECT_EQ(map.at(key), it->second);
        }
        ASSERT_EQ(set.size(), ref_set.size());
        ASSERT_EQ(map.size(), ref_map.size());
        ASSERT_GE(4 * set.capacity(), 3 * set.size());
    }
    std::vector<int> keys = l_keys(set);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, std::vector<int>(ref_set.begin(), ref_set.end()));
    std::map<int, int> seen;
    for (const auto& entry : map) seen[entry.first] = entry.second;
    EXPECT_EQ(seen, ref_map);
}
