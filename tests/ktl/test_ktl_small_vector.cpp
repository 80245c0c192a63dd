#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <numeric>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ktl_small_vector.h"
#include "ktl_tiny_vector_sys.h"

namespace {

template <class V>
std::vector<typename V::value_type> l_items(const V& v)
{
    return std::vector<typename V::value_type>(v.begin(), v.end());
}

template <class T>
KTL_SMALL_VECTOR<T> l_small(std::initializer_list<T> items)
{
    KTL_SMALL_VECTOR<T> v;
    v.append_from_range(items.begin(), items.end());
    return v;
}

const void* l_word(const void* object, int i)
{
    const void* w;
    std::memcpy(&w, static_cast<const char*>(object) + i * sizeof(void*), sizeof w);
    return w;
}

// ---------------------------------------------------------------------------
// KTL_SMALL_VECTOR
// ---------------------------------------------------------------------------

static_assert(sizeof(KTL_SMALL_VECTOR<int>) == 3 * sizeof(void*), "three words");
static_assert(KTL_SMALL_VECTOR<unsigned int>::s_inline_capacity == 5, "");
static_assert(KTL_SMALL_VECTOR<short>::s_inline_capacity == 11, "");
static_assert(KTL_SMALL_VECTOR<const void*>::s_inline_capacity == 2, "");

// The host reads the vectors it is handed through this layout.
TEST(KtlSmallVector, LayoutOfBothForms)
{
    KTL_SMALL_VECTOR<int> v = l_small({7, 8, 9});
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v);
    EXPECT_EQ(bytes[0], 3 * 2 + 1);
    EXPECT_EQ(static_cast<const void*>(v.data()), bytes + alignof(int));
    int third;
    std::memcpy(&third, bytes + alignof(int) + 2 * sizeof(int), sizeof third);
    EXPECT_EQ(third, 9);

    for (int i = 0; i < 3; ++i) v.push_back(i);
    ASSERT_FALSE(v.is_inline());
    EXPECT_EQ(bytes[0] & 1, 0);
    EXPECT_EQ(l_word(&v, 0), v.data());
    EXPECT_EQ(l_word(&v, 1), v.data() + v.size());
    EXPECT_EQ(l_word(&v, 2), v.data() + v.capacity());
}

// Pushes one past the inline capacity, then fills the heap buffer and pushes
// once more: capacity doubles each time, values stay in order.
template <class T>
void l_check_doubling(std::size_t inline_capacity)
{
    KTL_SMALL_VECTOR<T> v;
    std::vector<T> expected;
    auto push = [&](std::size_t i) {
        const T value = T(i + 1);
        v.push_back(value);
        expected.push_back(value);
    };
    for (std::size_t i = 0; i < inline_capacity; ++i) push(i);
    EXPECT_TRUE(v.is_inline());
    EXPECT_EQ(v.capacity(), inline_capacity);
    push(inline_capacity);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.capacity(), 2 * inline_capacity);
    while (v.size() < 2 * inline_capacity) push(v.size());
    EXPECT_EQ(v.capacity(), 2 * inline_capacity);
    push(v.size());
    EXPECT_EQ(v.capacity(), 4 * inline_capacity);
    EXPECT_EQ(l_items(v), expected);
}

TEST(KtlSmallVector, PushBackDoublesCapacity)
{
    l_check_doubling<unsigned int>(5);
    l_check_doubling<short>(11);
    l_check_doubling<std::uintptr_t>(2);
    // Pointers: the third gives capacity 4.
    int a = 0, b = 0, c = 0;
    KTL_SMALL_VECTOR<const int*> p;
    p.push_back(&a);
    p.push_back(&b);
    p.push_back(&c);
    EXPECT_EQ(p.capacity(), 4u);
    EXPECT_EQ(l_items(p), (std::vector<const int*>{&a, &b, &c}));
}

// The pushed value refers into the vector whose storage the push replaces.
TEST(KtlSmallVector, PushBackOfOwnElementOnGrowth)
{
    KTL_SMALL_VECTOR<int> v = l_small({1, 2, 3, 4, 5});
    v.push_back(v[2]);  // inline -> heap
    while (v.size() < v.capacity()) v.push_back(0);
    v.push_back(v[0]);  // heap -> heap
    EXPECT_EQ(v.capacity(), 20u);
    EXPECT_EQ(v[5], 3);
    EXPECT_EQ(v.back(), 1);
}

TEST(KtlSmallVector, CopyConstructionTakesExactlyTheSize)
{
    KTL_SMALL_VECTOR<int> six = l_small({1, 2, 3, 4, 5, 6});
    KTL_SMALL_VECTOR<int> copy(six);
    EXPECT_FALSE(copy.is_inline());
    EXPECT_EQ(copy.capacity(), 6u);
    EXPECT_EQ(l_items(copy), l_items(six));
    EXPECT_NE(copy.data(), six.data());

    // A heap source that now holds 4 gives an inline copy.
    six.erase(six.begin() + 4, six.end());
    KTL_SMALL_VECTOR<int> four(six);
    EXPECT_TRUE(four.is_inline());
    EXPECT_EQ(l_items(four), (std::vector<int>{1, 2, 3, 4}));
}

TEST(KtlSmallVector, AppendAllocatesExactly)
{
    KTL_SMALL_VECTOR<int> v = l_small({1, 2, 3});
    const int more[] = {4, 5, 6, 7};
    v.append_from_range(more, more + 1);
    EXPECT_TRUE(v.is_inline());
    v.append_from_range(more + 1, more + 4);
    EXPECT_EQ(v.capacity(), 7u);
    EXPECT_EQ(l_items(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // A range taken from the vector itself, across a growth.
    v.append_from_range(v.begin(), v.end());
    EXPECT_EQ(v.capacity(), 14u);
    EXPECT_EQ(l_items(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(KtlSmallVector, InsertRotatesTheRangeIntoPlace)
{
    const struct
    {
        std::vector<int> start;
        std::size_t pos;
        std::vector<int> range;
        std::vector<int> result;
        std::size_t capacity;
    } cases[] = {
        {{1, 2, 3}, 1, {7, 8}, {1, 7, 8, 2, 3}, 5},
        {{1, 2, 3}, 0, {7}, {7, 1, 2, 3}, 5},
        {{1, 2, 3}, 3, {7}, {1, 2, 3, 7}, 5},
        {{1, 2, 3, 4}, 2, {7, 8, 9}, {1, 2, 7, 8, 9, 3, 4}, 7},
        {{1, 2}, 1, {}, {1, 2}, 5},
    };
    for (const auto& c : cases) {
        KTL_SMALL_VECTOR<int> v;
        v.append_from_range(c.start.begin(), c.start.end());
        std::list<int> range(c.range.begin(), c.range.end());
        auto at = v.insert(v.begin() + c.pos, range.begin(), range.end());
        EXPECT_EQ(at, v.begin() + c.pos);
        EXPECT_EQ(l_items(v), c.result);
        EXPECT_EQ(v.capacity(), c.capacity);
    }
}

TEST(KtlSmallVector, HeapFormIsKept)
{
    KTL_SMALL_VECTOR<int> v = l_small({1, 2, 3, 4, 5, 6});
    const int* buffer = v.data();

    v.erase(v.begin(), v.end());
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 6u);

    v.push_back(1);
    v.push_back(2);
    v = l_small({7, 8, 9});  // fits the buffer: kept
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.data(), buffer);
    EXPECT_EQ(l_items(v), (std::vector<int>{7, 8, 9}));

    v.clear();
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.capacity(), 6u);

    v = l_small({1, 2, 3, 4, 5, 6, 7, 8});  // exceeds it: exactly 8
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v.size(), 8u);

    const std::set<int> keys = {3, 1, 2};
    v.assign(keys.begin(), keys.end());
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(l_items(v), (std::vector<int>{1, 2, 3}));
}

TEST(KtlSmallVector, CopyAssignment)
{
    KTL_SMALL_VECTOR<int> v = l_small({1, 2});
    const KTL_SMALL_VECTOR<int> seven = l_small({1, 2, 3, 4, 5, 6, 7});
    v = seven;
    EXPECT_EQ(v.capacity(), 7u);
    EXPECT_EQ(l_items(v), l_items(seven));
    v = v;
    EXPECT_EQ(l_items(v), l_items(seven));

    KTL_SMALL_VECTOR<int> small = l_small({4});
    small = l_small({5, 6});
    EXPECT_TRUE(small.is_inline());
    EXPECT_EQ(l_items(small), (std::vector<int>{5, 6}));
}

TEST(KtlSmallVector, AssignGrowsToTheCount)
{
    KTL_SMALL_VECTOR<int> v = l_small({9, 9});
    std::vector<int> source(9);
    std::iota(source.begin(), source.end(), 0);
    v.assign(source.begin(), source.end());
    EXPECT_EQ(v.capacity(), 9u);
    EXPECT_EQ(l_items(v), source);
}

TEST(KtlSmallVector, MoveConstruction)
{
    KTL_SMALL_VECTOR<int> inline_source = l_small({1, 2, 3});
    KTL_SMALL_VECTOR<int> a(std::move(inline_source));
    EXPECT_EQ(l_items(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l_items(inline_source), (std::vector<int>{1, 2, 3}));  // copied, not emptied

    KTL_SMALL_VECTOR<int> heap_source = l_small({1, 2, 3, 4, 5, 6});
    const int* buffer = heap_source.data();
    KTL_SMALL_VECTOR<int> b(std::move(heap_source));
    EXPECT_EQ(b.data(), buffer);
    EXPECT_EQ(b.size(), 6u);
    EXPECT_TRUE(heap_source.is_inline());
    EXPECT_TRUE(heap_source.empty());
    heap_source.push_back(4);  // usable again
    EXPECT_EQ(l_items(heap_source), (std::vector<int>{4}));
}

TEST(KtlSmallVector, Erase)
{
    KTL_SMALL_VECTOR<int> v = l_small({1, 2, 3, 4, 5, 6, 7});
    auto at = v.erase(v.begin() + 2, v.begin() + 2);
    EXPECT_EQ(at, v.begin() + 2);
    EXPECT_EQ(v.size(), 7u);
    at = v.erase(v.begin() + 1, v.begin() + 3);
    EXPECT_EQ(at, v.begin() + 1);
    EXPECT_EQ(l_items(v), (std::vector<int>{1, 4, 5, 6, 7}));
    at = v.erase(v.begin() + 3, v.end());
    EXPECT_EQ(at, v.end());
    EXPECT_EQ(l_items(v), (std::vector<int>{1, 4, 5}));

    KTL_SMALL_VECTOR<short> s;
    for (short i = 0; i < 4; ++i) s.push_back(i);
    s.erase(s.begin(), s.begin() + 1);
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(l_items(s), (std::vector<short>{1, 2, 3}));
}

TEST(KtlSmallVector, AtChecksTheRange)
{
    for (auto v : {l_small({1, 2, 3}), l_small({1, 2, 3, 4, 5, 6})}) {
        EXPECT_EQ(v.at(v.size() - 1), v.back());
        try {
            v.at(v.size());
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "KTL_SMALL_VECTOR out-of-range");
        }
        EXPECT_EQ(v.size(), v.is_inline() ? 3u : 6u);
    }
}

// ---------------------------------------------------------------------------
// KTL_TINY_VECTOR
// ---------------------------------------------------------------------------

enum TEST_VLAT_TYPE
{
    TEST_VLAT_A,
    TEST_VLAT_B
};
using ENTRY = std::pair<int, TEST_VLAT_TYPE>;
using TINY = KTL_TINY_VECTOR<ENTRY>;

static_assert(sizeof(TINY) == sizeof(void*), "one word");
static_assert(TINY::s_inline_capacity == 0, "eight-byte elements never fit inline");

TINY l_tiny(int n)
{
    TINY v;
    for (int i = 0; i < n; ++i) v.push_back({i, i % 2 ? TEST_VLAT_B : TEST_VLAT_A});
    return v;
}

TEST(KtlTinyVector, PushBackDoublesFromOne)
{
    TINY v;
    EXPECT_TRUE(v.is_inline());
    EXPECT_EQ(v.capacity(), 0u);
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 8; ++i) {
        v.push_back({i, TEST_VLAT_A});
        capacities.push_back(v.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 4, 4, 8, 8, 8, 8}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i].first, i);
    v.clear();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 8u);
}

TEST(KtlTinyVector, PushBackOfOwnElementOnGrowth)
{
    TINY v = l_tiny(4);
    v.push_back(v[1]);
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v[4], (ENTRY{1, TEST_VLAT_B}));
}

TEST(KtlTinyVector, GrowMustRaiseTheCapacity)
{
    TINY v = l_tiny(3);
    for (std::size_t n : {std::size_t(3), std::size_t(4)}) {
        try {
            v.grow(n);
            ADD_FAILURE() << "no internal error for grow(" << n << ")";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.expression(), "n > saved_capacity");
            EXPECT_EQ(e.sub_system(), "RTM");
            EXPECT_EQ(e.file(), "ktl_tiny_vector_sys");
        }
    }
    EXPECT_EQ(v.capacity(), 4u);
    v.grow(5);
    EXPECT_EQ(v.capacity(), 5u);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].first, 2);
}

TEST(KtlTinyVector, InsertGrowsExactly)
{
    TINY v = l_tiny(3);  // capacity 4
    const ENTRY more[] = {{7, TEST_VLAT_A}, {8, TEST_VLAT_B}, {9, TEST_VLAT_A}};
    auto at = v.insert(v.begin() + 1, more, more + 3);
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(at, v.begin() + 1);
    std::vector<int> ids;
    for (const ENTRY& e : v) ids.push_back(e.first);
    EXPECT_EQ(ids, (std::vector<int>{0, 7, 8, 9, 1, 2}));

    // A range from the vector itself, across a growth.
    v.insert(v.begin(), v.begin() + 4, v.end());
    EXPECT_EQ(v.capacity(), 8u);
    ids.clear();
    for (const ENTRY& e : v) ids.push_back(e.first);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 0, 7, 8, 9, 1, 2}));
}

TEST(KtlTinyVector, MoveConstruction)
{
    TINY full = l_tiny(3);
    const ENTRY* block = full.data();
    TINY a(std::move(full));
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(full.is_inline());
    EXPECT_EQ(full.size(), 0u);

    // A cleared source gives an empty vector and loses its block (the leak
    // checker of the sanitizer build sees a block that is not released).
    a.clear();
    TINY b(std::move(a));
    EXPECT_TRUE(b.is_inline());
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_TRUE(a.is_inline());

    TINY empty;
    TINY c(std::move(empty));
    EXPECT_TRUE(c.empty());
}

TEST(KtlTinyVector, SmallElementsStartInline)
{
    KTL_TINY_VECTOR<short> v;
    static_assert(KTL_TINY_VECTOR<short>::s_inline_capacity == 3, "");
    for (short i = 0; i < 3; ++i) v.push_back(i);
    EXPECT_TRUE(v.is_inline());
    v.push_back(3);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(l_items(v), (std::vector<short>{0, 1, 2, 3}));
}

}  // namespace
