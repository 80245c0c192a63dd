// Chained hash map and set: key policies, lookup, growth, erasure, copying,
// clearing, range construction and iteration order.
#include "host/ktl/ktl_support.h"
#include "host/msg/msg.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Exposes the storage of a container.
template <class BASE>
struct PEEK : BASE
{
    using BASE::BASE;
    // Names inherited from a base that is a template parameter are found only through this->, so
    // the accessors here all need it.
    bool has_buckets() const { return this->m_buckets != nullptr; }
    const KTL_MEM_POOL* pool() const { return this->m_pool; }
    bool free_list_empty() const { return this->m_free_list == nullptr; }
    unsigned int max_load() const { return this->m_max_load; }
};

using MAP = PEEK<KTL_HASH_LITE<int, int>>;
using SET = PEEK<KTL_HASH_SET_LITE<int>>;

// Bucket count of a container that was given no size. Most tests derive their limits from it; the
// ones that spell out keys by bucket rely on it being 61.
const unsigned int s_default_count = ktl_hash_lite_get_next_prime(60);

template <class C>
std::vector<int> l_keys(const C& c)
{
    std::vector<int> keys;
    for (auto it = c.begin(); it != c.end(); ++it) {
        // The choice has to be made at compile time: a set yields plain ints, which have no first,
        // while a map yields pairs, which do not convert to int.
        if constexpr (std::is_same<typename C::value_type, int>::value)
            keys.push_back(*it);
        else
            keys.push_back(it->first);
    }
    return keys;
}

// Counts live instances, so that every construction is matched by exactly
// one destruction; carries heap memory for the leak checker.
struct LIVE
{
    // Goes up in both constructors and down in the destructor, so it is zero whenever no instance
    // is left. Since a copy constructor is declared there is no implicit move, and a move is
    // counted as a copy.
    static int s_live;
    // Shared by all tests of this program, so a test that sets it must reset it before other
    // copies are made.
    static bool s_throw_on_copy;
    std::vector<int> m_payload = std::vector<int>(16, 7);

    LIVE() { ++s_live; }
    LIVE(const LIVE& other) : m_payload(other.m_payload)
    {
        // Throws before counting: the destructor does not run for an object whose constructor
        // failed, so counting first would leave the total one too high.
        if (s_throw_on_copy) throw std::runtime_error("copy");
        ++s_live;
    }
    ~LIVE() { --s_live; }
};
int LIVE::s_live = 0;
bool LIVE::s_throw_on_copy = false;

enum COLOUR
{
    // A value other than zero, so that a hash of the enumerator's number can be told from a
    // default result.
    COLOUR_RED = 3,
};

// A record key with its own nested policy, hashing a ^ b.
struct RECORD
{
    unsigned int a;
    unsigned int b;
    struct KTL_OPS
    {
        // Symmetric on purpose of the collision tests: {5, 3}, {3, 5} and {6, 0} all hash to 6, so
        // only equal can tell them apart.
        static unsigned int hash(const RECORD& r) { return r.a ^ r.b; }
        static bool equal(const RECORD& x, const RECORD& y) { return x.a == y.a && x.b == y.b; }
    };
};

}  // namespace

TEST(KtlOps, HashesAndEquality)
{
    int object = 0;
    // The pointer policy drops the low three bits of the address and keeps 32 bits of the rest, so
    // the expected value is worked out from this address at run time.
    const int* address = &object;
    struct CASE
    {
        const char* name;
        unsigned int hash;
        unsigned int expected;
    };
    // Strings fold in one signed byte at a time as h ^= (h << 5) + (h >> 2) + c. For "abc" h goes
    // 97, 3323, 110586; for "a\xC8" it is 97 and then 97 ^ (3104 + 24 - 56) = 3169. Negative
    // integers wrap, and a short is sign-extended first, so -1 gives 2^32 - 1 for both widths.
    const CASE cases[] = {
        {"pair (1, 2)", KTL_OPS<std::pair<int, int>>::hash({1, 2}), 9u},
        {"string abc", KTL_OPS<std::string>::hash("abc"), 110586u},
        {"empty string", KTL_OPS<std::string>::hash(""), 0u},
        {"tuple (1, 2, 3)", KTL_OPS<std::tuple<int, int, int>>::hash({1, 2, 3}), 0xFB58D153u},
        {"int -1", KTL_OPS<int>::hash(-1), 4294967295u},
        {"unsigned max", KTL_OPS<unsigned int>::hash(4294967295u), 4294967295u},
        {"short -1", KTL_OPS<short>::hash(-1), 4294967295u},
        {"bool", KTL_OPS<std::pair<int, bool>>::hash({0, true}), 1u},
        {"enumeration", KTL_OPS<COLOUR>::hash(COLOUR_RED), 3u},
        {"pointer", KTL_OPS<const int*>::hash(address),
         static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(address) >> 3)},
        // 0xC8 is -56 as a signed byte: 0 ^ (0 + 0 - 56).
        {"byte above 127", KTL_OPS<std::string>::hash("\xC8"), 0xFFFFFFC8u},
        {"a then byte above 127", KTL_OPS<std::string>::hash("a\xC8"), 97u ^ ((97u << 5) + (97u >> 2) - 56u)},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.hash, c.expected) << c.name;

    EXPECT_TRUE((KTL_OPS<std::tuple<unsigned int, unsigned int, int>>::equal({1, 2, -3}, {1, 2, -3})));
    EXPECT_FALSE((KTL_OPS<std::tuple<int, int, int>>::equal({1, 2, 3}, {1, 2, 4})));
    EXPECT_FALSE((KTL_OPS<std::pair<unsigned int, std::string>>::equal({1, "a"}, {1, "b"})));
    // The left string has length 2 with a null as its second character; a comparison that stopped
    // at the null would call them equal.
    EXPECT_FALSE(KTL_OPS<std::string>::equal(std::string("a\0", 2), "a"));
}

TEST(KtlHashLite, NewContainerAnswersWithoutStorage)
{
    MAP map;
    EXPECT_FALSE(map.exists(1));
    EXPECT_TRUE(map.find(1) == map.end());
    EXPECT_EQ(map.erase(1), 0u);
    try {
        // The cast selects the const overload of at; the non-const one is checked further down,
        // once the map has storage.
        static_cast<const MAP&>(map).at(1);
        FAIL() << "at did not throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "KTL_HASH_LITE key-not-found");
    }
    // The lookups, the failed erase and the throwing at above must not have allocated anything:
    // buckets and pool appear with the first insertion. The bucket count is already set before
    // that.
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_FALSE(map.has_buckets());
    EXPECT_EQ(map.pool(), nullptr);
    EXPECT_EQ(map.bucket_count(), s_default_count);

    map.insert(1, 10);
    EXPECT_TRUE(map.has_buckets());
    EXPECT_NE(map.pool(), nullptr);
    EXPECT_THROW(map.at(2), std::out_of_range);

    SET set;
    EXPECT_FALSE(set.exists(1));
    EXPECT_TRUE(set.find(1) == set.end());
    EXPECT_EQ(set.erase(1), 0u);
    EXPECT_FALSE(set.has_buckets());
    EXPECT_EQ(set.pool(), nullptr);
    set.insert(1);
    EXPECT_TRUE(set.has_buckets());
    EXPECT_NE(set.pool(), nullptr);
}

TEST(KtlHashLite, InsertKeepsExistingValueAndSubscriptDefaults)
{
    KTL_HASH_LITE<int, std::string> map;
    auto first = map.insert(5, std::string("a"));
    EXPECT_TRUE(first.second);
    // A second insert under a present key returns an iterator to the old entry and drops the new
    // value, so "a" survives.
    auto again = map.insert(5, std::string("b"));
    EXPECT_FALSE(again.second);
    EXPECT_TRUE(again.first == first.first);
    EXPECT_EQ(again.first->second, "a");
    EXPECT_EQ(map.size(), 1u);

    KTL_HASH_LITE<int, int> ints;
    int& value = ints[7];
    EXPECT_EQ(value, 0);
    value = 42;
    EXPECT_EQ(ints.at(7), 42);
    // The iterator of a non-const map gives write access to the value, and at sees the change.
    ints.find(7)->second = 43;
    EXPECT_EQ(ints.at(7), 43);

    KTL_HASH_SET_LITE<std::string> set;
    EXPECT_TRUE(set.insert("x").second);
    auto dup = set.insert("x");
    EXPECT_FALSE(dup.second);
    EXPECT_EQ(*dup.first, "x");
}

TEST(KtlHashLite, GrowsPastFourFifthsAndKeepsNodes)
{
    MAP map;
    SET set;
    const unsigned int c = map.bucket_count();
    // The largest size that fits without growth: 4 * 61 / 5 = 48 entries with the default count.
    const int limit = static_cast<int>(4 * c / 5);
    std::vector<const int*> values;
    std::vector<const int*> keys;
    for (int k = 0; k < limit; ++k) {
        map[k] = 1000 + k;
        set.insert(k);
        // Addresses of values and keys are kept to show later that growth relinks nodes and does
        // not copy them.
        values.push_back(&map.at(k));
        keys.push_back(&*set.find(k));
    }
    EXPECT_EQ(map.bucket_count(), c);
    EXPECT_EQ(set.bucket_count(), c);

    // This is entry 49, one past the limit, so both containers grow during the insertion. The
    // returned iterator must still refer to the new entry in the enlarged table.
    auto inserted = map.insert(limit, 1000 + limit);
    set.insert(limit);
    const unsigned int grown = ktl_hash_lite_50_percent_increase_size(c);
    EXPECT_EQ(map.bucket_count(), grown);
    EXPECT_EQ(set.bucket_count(), grown);
    // The limit has to follow the new count, or the next insertion would grow again: with 97
    // buckets it becomes 388 / 5 = 77.
    EXPECT_EQ(map.max_load(), 4 * grown / 5);
    EXPECT_EQ(inserted.first->first, limit);
    EXPECT_EQ(&inserted.first->second, &map.at(limit));
    for (int k = 0; k < limit; ++k) {
        EXPECT_EQ(&map.at(k), values[k]);
        EXPECT_EQ(*values[k], 1000 + k);
        EXPECT_EQ(&*set.find(k), keys[k]);
    }
    // Iteration reaches the expected number of entries, so relinking neither dropped a node nor
    // put one in two chains.
    EXPECT_EQ(l_keys(map).size(), static_cast<size_t>(limit + 1));
}

// The load limit is four fifths of the count even where 4 * count does not
// fit in 32 bits; on a container without storage only the counts change.
TEST(KtlHashLite, LoadLimitOfLargeCounts)
{
    MAP map;
    // The product 4 * 4000000000 needs more than 32 bits; computed in 32 bits it would wrap and
    // give a far smaller limit. The count is taken as given, and no bucket array is allocated for
    // it here.
    map.resize_hash(4000000000u);
    EXPECT_FALSE(map.has_buckets());
    EXPECT_EQ(map.max_load(), 3200000000u);
    // Exactly at the limit, so the count stays. One entry more asks for (5 * 3200000001 + 3) / 4 =
    // 4000000002 buckets, rounded up to a prime.
    map.reserve(3200000000u);
    EXPECT_EQ(map.bucket_count(), 4000000000u);
    map.reserve(3200000001u);
    EXPECT_EQ(map.bucket_count(), ktl_hash_lite_get_next_prime(4000000002u));
    EXPECT_FALSE(map.has_buckets());
}

TEST(KtlHashLite, EraseReusesMostRecentlyErasedNode)
{
    MAP map;
    for (int k = 1; k <= 5; ++k) map[k] = k;
    // These addresses are only compared after the erasures, never read through.
    const int* p2 = &map.at(2);
    const int* p4 = &map.at(4);
    EXPECT_EQ(map.erase(2), 1u);
    EXPECT_EQ(map.erase(2), 0u);
    EXPECT_EQ(map.erase(4), 1u);
    EXPECT_FALSE(map.exists(2));
    EXPECT_EQ(map.size(), 3u);
    // Erased nodes go on the free list last in, first out: 4 was erased last, so its node is
    // handed out first, then that of 2.
    EXPECT_EQ(&map[100], p4);
    EXPECT_EQ(&map[101], p2);
    // The reused node held the value 4; subscript must build a fresh zero in it.
    EXPECT_EQ(map.at(100), 0);
    // The free list is used up by now, so this node has to come from the pool.
    const int* fresh = &map[102];
    EXPECT_NE(fresh, p2);
    EXPECT_NE(fresh, p4);

    SET set;
    set.insert(1);
    set.insert(2);
    const int* key = &*set.find(1);
    EXPECT_EQ(set.erase(1), 1u);
    EXPECT_EQ(set.erase(1), 0u);
    EXPECT_EQ(&*set.insert(9).first, key);
    EXPECT_EQ(l_keys(set).size(), 2u);
}

TEST(KtlHashLite, ReserveSizesForEntries)
{
    MAP map;
    // A request for 48 entries is just within four fifths of 61, so nothing changes.
    map.reserve(4 * s_default_count / 5);
    EXPECT_EQ(map.bucket_count(), s_default_count);

    map.reserve(100);
    // The buckets needed are five quarters of the entries, rounded up: (500 + 3) / 4 = 125, then
    // the next prime.
    EXPECT_EQ(map.bucket_count(), ktl_hash_lite_get_next_prime((5 * 100 + 3) / 4));
    EXPECT_FALSE(map.has_buckets());

    SET set;
    for (int k = 0; k < 10; ++k) set.insert(k);
    // This set has storage, so the ten keys must be relinked into the larger bucket array.
    set.reserve(1000);
    EXPECT_EQ(set.bucket_count(), ktl_hash_lite_get_next_prime(1250));
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(set.exists(k));
}

TEST(KtlHashLite, SmallerResizeKeepsEntriesFindable)
{
    MAP map;
    SET set;
    for (int k = 0; k < 40; ++k) {
        map[k * 13] = k;
        set.insert(k * 13);
    }
    // Seven buckets have a load limit of 5, yet 40 entries stay in them: an explicit resize takes
    // the count as given, and the lookups below do not trigger growth.
    map.resize_hash(7);
    set.resize_set(7);
    EXPECT_EQ(map.bucket_count(), 7u);
    EXPECT_EQ(set.bucket_count(), 7u);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(map.at(k * 13), k);
        EXPECT_TRUE(set.exists(k * 13));
    }
    EXPECT_EQ(l_keys(map).size(), 40u);
    EXPECT_EQ(l_keys(set).size(), 40u);
}

// Buckets in increasing index, each chain newest first; a rehash pushes the
// nodes of an old chain at the head of their new chains, reversing entries
// that stay together.
TEST(KtlHashLite, IterationOrderFollowsBucketsAndChains)
{
    // The key lists below are worked out for 61 buckets, so another default would make them
    // meaningless.
    ASSERT_EQ(s_default_count, 61u);
    SET set;
    // 1, 62 and 123 all leave 1 modulo 61 and share a bucket; the newest, 123, is at the head of
    // the chain.
    for (int k : {3, 1, 62, 123, 2}) set.insert(k);
    EXPECT_EQ(l_keys(set), (std::vector<int>{123, 62, 1, 2, 3}));

    // 1 and 5918 share bucket 1 under 61 and under 97 buckets.
    MAP map;
    // 61 * 97 = 5917, so 5918 leaves remainder 1 under either count and the two keys stay together
    // through the rehash.
    map[1] = 0;
    map[5918] = 0;
    map[2] = 0;
    EXPECT_EQ(l_keys(map), (std::vector<int>{5918, 1, 2}));
    // Zero asks for the next larger size instead of a given one, here 97.
    map.resize_hash(0);
    ASSERT_EQ(map.bucket_count(), 97u);
    EXPECT_EQ(l_keys(map), (std::vector<int>{1, 5918, 2}));
}

TEST(KtlHashLite, CopyReversesEachChain)
{
    MAP map;
    SET set;
    for (int k : {1, 62, 123, 2}) {
        map[k] = k * 10;
        set.insert(k);
    }
    // Only the map is rehashed; the set keeps its chain as 123, 62, 1. The two copies made below
    // therefore start from opposite orders.
    map.resize_hash(61);  // same count, chains reversed once: 1, 62, 123
    ASSERT_EQ(l_keys(map), (std::vector<int>{1, 62, 123, 2}));

    // Copying walks a source chain from its head and pushes at the head of the new chain, so 1,
    // 62, 123 comes out as 123, 62, 1. A copy of the copy is back in the first order.
    const MAP copy(map);
    EXPECT_EQ(copy.bucket_count(), map.bucket_count());
    EXPECT_EQ(copy.max_load(), map.max_load());
    EXPECT_EQ(l_keys(copy), (std::vector<int>{123, 62, 1, 2}));
    EXPECT_EQ(copy.at(62), 620);
    const MAP copy_of_copy(copy);
    EXPECT_EQ(l_keys(copy_of_copy), l_keys(map));

    const SET set_copy(set);
    EXPECT_EQ(l_keys(set_copy), (std::vector<int>{1, 62, 123, 2}));
    EXPECT_EQ(l_keys(SET(set_copy)), l_keys(set));

    // Assignment lays out the same way and takes the source's count.
    MAP target;
    // Sixty entries make the target grow beyond 61 buckets, so the count check after the
    // assignment shows that it really took over the source's smaller count.
    for (int k = 0; k < 60; ++k) target[k] = 0;
    target = map;
    EXPECT_EQ(target.bucket_count(), map.bucket_count());
    EXPECT_EQ(l_keys(target), l_keys(copy));
    // Self-assignment must leave the entries and even their order alone; going through release and
    // copy would lose or reverse them.
    target = target;
    EXPECT_EQ(l_keys(target), l_keys(copy));
    SET set_target;
    set_target.insert(5);
    set_target = set;
    EXPECT_EQ(l_keys(set_target), l_keys(set_copy));
}

TEST(KtlHashLite, CopiesOfEmptySources)
{
    // Storage but no entries: a lazy copy with the source's counts.
    MAP erased;
    // The 49th entry raises the count to 97. Erasing gives neither the buckets nor the count back,
    // so this map is empty but still has storage.
    for (int k = 0; k < 49; ++k) erased[k] = k;
    for (int k = 0; k < 49; ++k) erased.erase(k);
    ASSERT_EQ(erased.bucket_count(), 97u);
    const MAP lazy_copy(erased);
    EXPECT_FALSE(lazy_copy.has_buckets());
    EXPECT_EQ(lazy_copy.pool(), nullptr);
    EXPECT_EQ(lazy_copy.bucket_count(), 97u);
    EXPECT_EQ(lazy_copy.max_load(), erased.max_load());

    // Assigning an empty source releases the target and leaves the default
    // count when the target had storage, its own count otherwise.
    MAP target;
    for (int k = 0; k < 49; ++k) target[k] = k;
    ASSERT_EQ(target.bucket_count(), 97u);
    // Both sides have 97 buckets here, so the 61 found afterwards is a reset to the default and
    // not the source's count.
    target = erased;
    EXPECT_EQ(target.bucket_count(), s_default_count);
    EXPECT_FALSE(target.has_buckets());
    EXPECT_EQ(target.size(), 0u);

    MAP small;
    small.resize_hash(13);
    MAP lazy_target;
    lazy_target.resize_hash(29);
    // Neither side has storage: the target keeps its 29 and ignores the source's 13. Copy
    // construction from the same source, checked below, does take the 13.
    lazy_target = small;
    EXPECT_EQ(lazy_target.bucket_count(), 29u);
    EXPECT_EQ(MAP(small).bucket_count(), 13u);

    SET set;
    set.insert(1);
    set.erase(1);
    // Resizing an emptied set that has storage; its copy takes over the count of 13 but not the
    // storage.
    set.resize_set(13);
    const SET set_copy(set);
    EXPECT_FALSE(set_copy.has_buckets());
    EXPECT_EQ(set_copy.bucket_count(), 13u);
}

TEST(KtlHashLite, ClearCombinations)
{
    struct CASE
    {
        bool keep_buckets;
        bool keep_nodes;
        unsigned int count_after;  // 0: unchanged
        bool buckets_after;
        // Whether the pool object must be the one from before the clear. It also says where the
        // nodes went: with true the free list holds them, with false the list is empty.
        bool same_pool;
        // Whether there is a pool at all; keeping the buckets but not the nodes leaves one, with
        // no memory in it.
        bool pool_after;
    };
    const CASE cases[] = {
        {true, true, 0, true, true, true},
        {true, false, 0, true, false, true},
        {false, true, s_default_count, true, true, true},
        {false, false, s_default_count, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep_buckets << c.keep_nodes);
        {
            PEEK<KTL_HASH_LITE<int, LIVE>> map;
            for (int k = 0; k < 60; ++k) map[k];
            // One node is already on the free list when the clear begins, so clear has to cope
            // with erased nodes as well as live ones.
            map.erase(3);
            const unsigned int grown = map.bucket_count();
            // The count must have left the default, or the cases that reset it could not be told
            // from those that keep it.
            ASSERT_NE(grown, s_default_count);
            const KTL_MEM_POOL* pool = map.pool();

            map.clear(c.keep_buckets, c.keep_nodes);
            // Values are destroyed even where their nodes are kept for reuse.
            EXPECT_EQ(LIVE::s_live, 0);
            EXPECT_EQ(map.size(), 0u);
            EXPECT_TRUE(map.begin() == map.end());
            EXPECT_FALSE(map.exists(5));
            EXPECT_EQ(map.bucket_count(), c.count_after ? c.count_after : grown);
            EXPECT_EQ(map.has_buckets(), c.buckets_after);
            EXPECT_EQ(map.pool() != nullptr, c.pool_after);
            if (c.same_pool) {
                EXPECT_EQ(map.pool(), pool);
                EXPECT_FALSE(map.free_list_empty());
            } else {
                EXPECT_TRUE(map.free_list_empty());
                if (map.pool() != nullptr) {
                    // A null head means that the pool holds no block yet; the next insertion has
                    // to obtain one.
                    EXPECT_EQ(map.pool()->m_head, nullptr);
                }
            }

            // The map must work again after any of the four combinations, including the one that
            // released everything. Keys 7 and 8 come out in that order under 61 and under 97
            // buckets.
            map[7];
            map[8];
            EXPECT_EQ(map.size(), 2u);
            EXPECT_EQ(l_keys(map), (std::vector<int>{7, 8}));
        }
        // Checked outside the inner block, after the map's destructor has run, so nodes kept by
        // the clear must not have their values destroyed a second time.
        EXPECT_EQ(LIVE::s_live, 0);
    }
}

TEST(KtlHashLite, ClearWithoutStorageKeepsCounts)
{
    for (bool keep_buckets : {false, true}) {
        for (bool keep_nodes : {false, true}) {
            SET set;
            set.resize_set(13);
            // Without storage, clear leaves the count alone even when told not to keep the
            // buckets; a set with storage would go back to the default.
            set.clear(keep_buckets, keep_nodes);
            EXPECT_EQ(set.bucket_count(), 13u);
            EXPECT_FALSE(set.has_buckets());
            EXPECT_EQ(set.pool(), nullptr);
        }
    }
}

TEST(KtlHashLite, ClearKeepingNodesReusesThemLastVisitedFirst)
{
    MAP map;
    for (int k : {1, 2, 3}) map[k] = k;
    ASSERT_EQ(l_keys(map), (std::vector<int>{1, 2, 3}));
    const int* x = &map.at(1);
    const int* y = &map.at(2);
    const int* z = &map.at(3);
    // Clear visits 1, 2, 3 and pushes their nodes on the free list in that order, so the node of 3
    // ends on top and is reused first. After those three, a new node is needed.
    map.clear(true, true);
    EXPECT_EQ(&map[10], z);
    EXPECT_EQ(&map[11], y);
    EXPECT_EQ(&map[12], x);
    const int* fresh = &map[13];
    EXPECT_TRUE(fresh != x && fresh != y && fresh != z);
}

TEST(KtlHashLite, RangeConstructors)
{
    const std::vector<std::pair<int, std::string>> three = {{5, "a"}, {7, "b"}, {5, "c"}};
    // Key 5 occurs twice and its first value wins. The count is chosen from the length of the
    // range, not from the distinct keys: (5 * 3 + 3) / 4 = 4, then the next prime.
    PEEK<KTL_HASH_LITE<int, std::string>> map(three.begin(), three.end());
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(5), "a");
    EXPECT_EQ(map.at(7), "b");
    EXPECT_EQ(map.bucket_count(), ktl_hash_lite_get_next_prime(4));

    std::vector<std::pair<int, int>> eight;
    for (int k = 0; k < 8; ++k) eight.emplace_back(k * 11, k);
    const MAP sized(eight.begin(), eight.end());
    EXPECT_EQ(sized.size(), 8u);
    EXPECT_EQ(sized.bucket_count(), ktl_hash_lite_get_next_prime(10));

    // An empty range leaves a map without storage, whereas the set built from an empty range below
    // has its buckets and pool at once.
    const MAP empty_map(eight.end(), eight.end());
    EXPECT_FALSE(empty_map.has_buckets());
    EXPECT_EQ(empty_map.pool(), nullptr);

    const std::vector<int> none;
    const SET empty_set(none.begin(), none.end());
    EXPECT_TRUE(empty_set.has_buckets());
    EXPECT_NE(empty_set.pool(), nullptr);
    EXPECT_EQ(empty_set.bucket_count(), s_default_count);

    std::vector<int> keys;
    // A hundred elements but only 70 distinct keys, since 70 to 99 wrap to 0 to 29.
    for (int k = 0; k < 100; ++k) keys.push_back(k % 70);
    const SET set(keys.begin(), keys.end());
    EXPECT_EQ(set.size(), 70u);
    // The set does not size itself from the range: it starts at the default count and grows once,
    // on passing 48 entries. The 70 keys then fit the limit of 77.
    EXPECT_EQ(set.bucket_count(), ktl_hash_lite_50_percent_increase_size(s_default_count));
}

TEST(KtlHashLite, AdvancingAfterRegrowthIsAnInternalError)
{
    struct CASE
    {
        const char* name;
        // The container lives inside the function, so the exception destroys it on the way out and
        // no case affects the next.
        std::function<void()> run;
        const char* expression;
        const char* file;
        int line;
    };
    // An iterator remembers the bucket count it was made under and checks it when advanced. These
    // texts are the failing condition as the error reports it, so they must match the containers'
    // sources to the character.
    const char* map_text = "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())";
    const char* set_text = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";
    const CASE cases[] = {
        {"map iterator",
         [] {
             MAP map;
             map[1] = 1;
             MAP::iterator it = map.begin();
             // Brings the map to 59 entries, past the limit of 48, so the count changes under the
             // iterator.
             for (int k = 2; k < 60; ++k) map[k] = k;
             ++it;
         },
         map_text, "ktl_hash_lite_sys", 177},
        {"map const iterator",
         [] {
             MAP map;
             map[1] = 1;
             MAP::const_iterator it = static_cast<const MAP&>(map).begin();
             // An explicit resize makes the iterator stale too, even though the map still holds
             // the same single entry.
             map.resize_hash(0);
             ++it;
         },
         map_text, "ktl_hash_lite_sys", 278},
        {"set iterator",
         [] {
             SET set;
             set.insert(1);
             SET::const_iterator it = set.begin();
             // On 61 buckets a request for 100 entries forces a rehash.
             set.reserve(100);
             ++it;
         },
         set_text, "ktl_hash_set_lite_sys", 160},
        {"iterator of no container", [] { ++MAP::iterator(); }, map_text, "ktl_hash_lite_sys", 177},
    };
    for (const CASE& c : cases) {
        try {
            c.run();
            // Reached only if run returned normally. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.expression(), c.expression) << c.name;
            EXPECT_EQ(e.sub_system(), "RTM") << c.name;
            EXPECT_EQ(e.file(), c.file) << c.name;
            EXPECT_EQ(e.line(), c.line) << c.name;
        }
    }
}

TEST(KtlHashLite, IteratorsWalkToEnd)
{
    MAP map;
    EXPECT_TRUE(map.begin() == map.end());
    for (int k = 0; k < 30; ++k) map[k * 7] = k;
    // The iterator stands on key 0 in bucket 0. Key 1000 falls into bucket 1000 - 16 * 61 = 24,
    // still ahead of it, so the walk meets 30 + 1 entries. With 31 entries the limit of 48 is not
    // reached.
    MAP::iterator it = map.begin();
    // An insertion without regrowth keeps the iterator usable.
    map[1000] = 0;
    int visited = 0;
    for (; it != map.end(); ++it) ++visited;
    EXPECT_EQ(visited, 31);
    EXPECT_TRUE(map.find(12345) == map.end());
    // Also checks that the iterator of a non-const map converts to a const_iterator and compares
    // with end.
    MAP::const_iterator cit = map.find(7);
    EXPECT_TRUE(cit != map.end());
    EXPECT_EQ(cit->second, 1);
}

TEST(KtlHashLite, KeyTypesOfThePolicies)
{
    KTL_HASH_LITE<std::pair<int, int>, unsigned int> pairs;
    KTL_HASH_LITE<std::tuple<int, int, int>, unsigned int> tuples;
    KTL_HASH_LITE<std::string, int> strings;
    KTL_HASH_SET_LITE<const int*> pointers;
    KTL_HASH_LITE<short, int> shorts;
    int objects[100] = {};
    // A hundred entries pass the limits of both 61 and 97 buckets, so the containers rehash with
    // these key types as well.
    for (int k = 0; k < 100; ++k) {
        pairs[{k, -k}] = k;
        tuples[std::make_tuple(k, k + 1, -k)] = k;
        strings[std::to_string(k)] = k;
        pointers.insert(&objects[k]);
        // Negative keys check that a short hashes the same way on insertion and on lookup.
        shorts[static_cast<short>(-k)] = k;
    }
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(pairs.at({k, -k}), static_cast<unsigned int>(k));
        EXPECT_EQ(tuples.at(std::make_tuple(k, k + 1, -k)), static_cast<unsigned int>(k));
        EXPECT_EQ(strings.at(std::to_string(k)), k);
        EXPECT_TRUE(pointers.exists(&objects[k]));
        EXPECT_EQ(shorts.at(static_cast<short>(-k)), k);
    }
    EXPECT_FALSE(pairs.exists({1, 1}));

    // Equal hashes, distinct keys.
    KTL_HASH_LITE<RECORD, int, RECORD::KTL_OPS> records;
    // All three records hash to 6 and land in one chain. The one erased below is the oldest, at
    // the far end of that chain, and the other two must stay reachable.
    records[{5, 3}] = 1;
    records[{3, 5}] = 2;
    records[{6, 0}] = 3;
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at({3, 5}), 2);
    EXPECT_EQ(records.erase({5, 3}), 1u);
    EXPECT_EQ(records.at({6, 0}), 3);
    EXPECT_FALSE(records.exists({5, 3}));
    KTL_HASH_SET_LITE<RECORD, RECORD::KTL_OPS> record_set;
    record_set.insert({1, 2});
    EXPECT_TRUE(record_set.exists({1, 2}));
    EXPECT_FALSE(record_set.exists({2, 1}));
}

// Every stored object is destroyed exactly once, at erasure, clear or
// destruction; the leak checker sees what owning values release.
TEST(KtlHashLite, DestroysEveryEntryOnce)
{
    {
        KTL_HASH_LITE<int, LIVE> map;
        for (int k = 0; k < 200; ++k) map[k];
        // Removes 67 of the 200 keys, 0 to 198 in steps of three, and leaves 133 live values.
        for (int k = 0; k < 200; k += 3) map.erase(k);
        EXPECT_EQ(LIVE::s_live, static_cast<int>(map.size()));
        KTL_HASH_LITE<int, LIVE> copy(map);
        // The copy builds its own values: 133 in each map, 266 in all.
        EXPECT_EQ(LIVE::s_live, 2 * static_cast<int>(map.size()));
        // Clears with the nodes kept, reuses one of them, then assigns over a map that still holds
        // 133 values. Both maps end with a single entry, and the assignment has to destroy the old
        // ones.
        copy.clear(true, true);
        copy[1];
        map = copy;
    }
    EXPECT_EQ(LIVE::s_live, 0);

    // A value that cannot be copied: this compiles and grows only because entries stay in their
    // nodes on a rehash.
    KTL_HASH_LITE<unsigned int, std::unique_ptr<std::vector<int>>> owners;
    KTL_HASH_LITE<int, KTL_HASH_LITE<int, std::string>> nested;
    KTL_HASH_SET_LITE<std::string> names;
    for (int k = 0; k < 100; ++k) {
        owners[k] = std::make_unique<std::vector<int>>(50, k);
        // Ten inner maps of ten strings. Erasing one outer key must destroy a whole inner map
        // along with its strings.
        nested[k % 10][k] = std::string(40, 'x');
        names.insert(std::string(40, static_cast<char>('a' + k % 26)) + std::to_string(k));
    }
    owners.erase(5);
    nested.erase(3);
    // The name made for k = 0: forty times 'a' followed by the number.
    names.erase(std::string(40, 'a') + "0");
    EXPECT_EQ(owners.size(), 99u);
    EXPECT_EQ(nested.at(4).size(), 10u);
}

TEST(KtlHashLite, FailedConstructionLeavesContainerUnchanged)
{
    {
        KTL_HASH_LITE<int, LIVE> map;
        map[1];
        // Made before the switch is set; the map's attempt to copy it is then what throws.
        LIVE value;
        LIVE::s_throw_on_copy = true;
        EXPECT_THROW(map.insert(2, value), std::runtime_error);
        // Reset at once, because the insertion below copies the same value and has to succeed.
        LIVE::s_throw_on_copy = false;
        EXPECT_EQ(map.size(), 1u);
        EXPECT_FALSE(map.exists(2));
        map.insert(3, value);
        // The failed key 2 left no trace in the chains, and the insertion after it worked
        // normally.
        EXPECT_EQ(l_keys(map), (std::vector<int>{1, 3}));
    }
    // Neither the map nor the aborted copy left an instance behind.
    EXPECT_EQ(LIVE::s_live, 0);
}
