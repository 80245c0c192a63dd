// KTL_BOOL_VECTOR and the single-threaded behaviour of KTL_CONCURRENT_BOOL_VECTOR.
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "ktl_bool_vector_sys.h"

namespace {

// Exercises two bit vectors packed into 32-bit words, checking their visible bits, raw words,
// capacities and error texts. Helpers build a vector from a list of positions and turn one back
// into an ascending list, so that tests can compare whole sets of bits at once. That listing stops
// at size(), so tests concerned with stray bits above the size also read count() or words().
// Internal errors go through one helper that matches the expression text, while the range check of
// at() is a std::out_of_range and is caught apart. The tests share no state and can run in any
// order.
KTL_BOOL_VECTOR l_make(unsigned int size, std::initializer_list<unsigned int> bits)
{
    KTL_BOOL_VECTOR v;
    v.resize(size, false);
    // The resize has to come first: in checked builds, setting a position at or beyond the size
    // raises an internal error.
    for (unsigned int b : bits) v.set(b);
    return v;
}

std::vector<unsigned int> l_set_bits(const KTL_BOOL_VECTOR& v)
{
    std::vector<unsigned int> bits;
    for (unsigned int i = 0; i < v.size(); ++i) {
        if (v.at(i)) bits.push_back(i);
    }
    return bits;
}

std::vector<unsigned int> l_set_bits(const KTL_CONCURRENT_BOOL_VECTOR& v)
{
    std::vector<unsigned int> bits;
    for (unsigned int i = 0; i < v.size(); ++i) {
        if (v[i]) bits.push_back(i);
    }
    return bits;
}

// Both ends are included, so l_range(9, 39) has 31 entries, and first > last gives an empty list.
// last must stay below the largest unsigned int, or i <= last would hold forever.
std::vector<unsigned int> l_range(unsigned int first, unsigned int last)
{
    std::vector<unsigned int> bits;
    for (unsigned int i = first; i <= last; ++i) bits.push_back(i);
    return bits;
}

// Runs f, which must raise an internal error of the bit-vector header with
// the given expression text.
template <class F>
void l_expect_internal_error(F f, const std::string& expression)
{
    try {
        f();
        // Reached only when f returns normally. An exception of another type is not caught here
        // and fails the test through the framework.
        ADD_FAILURE() << "no internal error; expected \"" << expression << "\"";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), expression);
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), "ktl_bool_vector_sys");
    }
}

}  // namespace

TEST(KtlBoolVector, SetFillsWordsAndMasksTheLastOne)
{
    KTL_BOOL_VECTOR v33 = l_make(33, {});
    v33.set();
    EXPECT_EQ(v33.words()[0], 0xffffffffu);
    // 33 bits take two words, and only bit 32 falls in the second, so its mask leaves the value 1.
    EXPECT_EQ(v33.words()[1], 1u);

    // The count scans whole words, so it also sees any bit left above size().
    for (unsigned int size : {1u, 31u, 32u, 33u, 64u, 65u, 100u}) {
        KTL_BOOL_VECTOR v = l_make(size, {});
        v.set();
        EXPECT_EQ(v.count(), size) << "size " << size;
    }
    // With size 0 there is no last word to mask, so filling must cope with having no words.
    KTL_BOOL_VECTOR empty;
    empty.set();
    EXPECT_EQ(empty.count(), 0u);
}

TEST(KtlBoolVector, AssignTouchesExactlyTheRange)
{
    // One assign() on a vector of `size` bits that all start as `initial`; first and last are both
    // included. For example, {40, true, 30, 33, false} clears two bits at the top of word 0 and
    // two at the bottom of word 1, leaving 36 bits set.
    struct CASE
    {
        unsigned int size;
        bool initial;
        unsigned int first;
        unsigned int last;
        bool value;
    };
    const CASE cases[] = {
        {32, false, 0, 31, true},    // whole vector, one full word
        {40, false, 0, 31, true},    // not the whole vector: bits 32..39 stay clear
        {40, true, 0, 31, false},    // ... and stay set
        {40, false, 0, 39, true},    // whole vector with a partial last word
        {64, true, 0, 63, false},    // whole vector cleared
        {40, false, 5, 5, true},     // one bit
        {40, true, 30, 33, false},   // across a word boundary
        {100, false, 1, 70, true},   // end words masked, the word between filled
        {100, true, 31, 64, false},  // ends at the edges of their words
        {96, false, 33, 62, true},   // inside one word
    };
    for (const CASE& c : cases) {
        KTL_BOOL_VECTOR v = l_make(c.size, {});
        if (c.initial) v.set();
        v.assign(c.first, c.last, c.value);

        std::vector<unsigned int> expected;
        for (unsigned int i = 0; i < c.size; ++i) {
            // The expected set is worked out bit by bit, without word masks, so a masking mistake
            // in assign() cannot be repeated here.
            const bool in_range = i >= c.first && i <= c.last;
            if (in_range ? c.value : c.initial) expected.push_back(i);
        }
        EXPECT_EQ(l_set_bits(v), expected)
            << "size " << c.size << " assign(" << c.first << ", " << c.last << ", " << c.value << ")";
        EXPECT_EQ(v.count(), expected.size()) << "bits above size() in size " << c.size;
    }
}

TEST(KtlBoolVector, ResizeClearsDroppedBitsAndSetsNewOnes)
{
    KTL_BOOL_VECTOR v = l_make(10, {0, 9});
    v.resize(40, true);
    // Bit 9 was already set and the resize adds 10 to 39, so the set bits form one run from 9,
    // with bit 0 put in front.
    std::vector<unsigned int> expected = l_range(9, 39);
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(l_set_bits(v), expected);
    EXPECT_EQ(v.capacity(), 2u);  // exactly (40 + 31) / 32

    v.resize(5, false);
    EXPECT_EQ(l_set_bits(v), std::vector<unsigned int>{0});
    // The raw words are read because the listing stops at bit 4: the dropped bits 9 to 39 must be
    // gone from memory as well.
    EXPECT_EQ(v.words()[0], 1u);
    EXPECT_EQ(v.words()[1], 0u);
    EXPECT_EQ(v.capacity(), 2u);  // shrinking keeps the array

    // Grows again inside the kept array; the bits dropped by the shrink must not come back.
    v.resize(40, false);
    EXPECT_EQ(l_set_bits(v), std::vector<unsigned int>{0});

    // Growth past the capacity keeps every old word.
    v.set(39);
    v.resize(200, false);
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{0, 39}));
    // (200 + 31) / 32 = 7 words, with no spare room: resize() allocates exactly, unlike
    // push_back().
    EXPECT_EQ(v.capacity(), 7u);

    // The argument counts bits, not words: (300 + 31) / 32 = 10. The size stays as it was, and a
    // smaller request afterwards does not shrink the array.
    v.reserve(300);
    EXPECT_EQ(v.size(), 200u);
    EXPECT_EQ(v.capacity(), 10u);
    v.reserve(10);
    EXPECT_EQ(v.capacity(), 10u);
}

TEST(KtlBoolVector, TextFormRoundTrips)
{
    // The lengths lie on both sides of a word: the 40-character text fills word 0 only in bits 0
    // to 8, and the last text has its single set bit at 64, alone in a third word.
    const std::string texts[] = {"",
                                 "0",
                                 "1",
                                 "0110",
                                 "0001",
                                 "1000",
                                 std::string(31, '0') + "1" + std::string(8, '1'),
                                 "1" + std::string(64, '0')};
    for (const std::string& text : texts) {
        KTL_BOOL_VECTOR v;
        v = text.c_str();
        EXPECT_EQ(v.size(), text.size());
        EXPECT_EQ(v.capacity(), (text.size() + 31) / 32) << text;
        EXPECT_EQ(v.to_string(), text);
    }

    KTL_BOOL_VECTOR v;
    // This text reads the same both ways, so it cannot show the bit order; the next one can.
    v = "0110";
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{1, 2}));
    v = "0001";  // the last character is bit 0
    EXPECT_EQ(l_set_bits(v), std::vector<unsigned int>{0});
}

TEST(KtlBoolVector, TextAssignmentReplacesLongerContents)
{
    KTL_BOOL_VECTOR v = l_make(40, {});
    v.set();
    v = "01";
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.count(), 1u);
    EXPECT_EQ(v.words()[0], 1u);
    // The second word was full before the assignment, so it must be cleared even though the new
    // text needs only one word.
    EXPECT_EQ(v.words()[1], 0u);
}

TEST(KtlBoolVector, BadTextIsAnInternalErrorAndChangesNothing)
{
    KTL_BOOL_VECTOR v;
    v = "101";
    // The bad character follows two valid ones, so a vector changed while the text is still being
    // checked would show up in the next line.
    l_expect_internal_error([&] { v = "01a"; }, "Invalid character seen in KTL_BOOL_VECTOR::operator =");
    EXPECT_EQ(v.to_string(), "101");
    // The cast gives the null pointer the type of the text assignment, so that this overload is
    // the one called.
    l_expect_internal_error([&] { v = static_cast<const char*>(nullptr); }, "bit_str != 0");
    EXPECT_EQ(v.to_string(), "101");
}

TEST(KtlBoolVector, AppendingGrowsByHalfAgainPlusOneBit)
{
    KTL_BOOL_VECTOR v;
    // A full vector of n bits asks for n + n/2 + 1 bits, rounded up to words: 0 gives 1 bit or 1
    // word, 32 gives 49 or 2, 64 gives 97 or 4, and 128 gives 193 or 7. Seven words hold 224 bits,
    // enough for the 200 appended here.
    std::vector<std::pair<unsigned int, unsigned int>> growth;  // (bit, words)
    std::string text;
    for (unsigned int i = 0; i < 200; ++i) {
        const unsigned int before = v.capacity();
        const bool bit = (i % 3) == 0;
        v.push_back(bit);
        // The newest bit has the highest position and the text form starts with the highest, so it
        // goes in front.
        text.insert(text.begin(), bit ? '1' : '0');
        if (v.capacity() != before) growth.emplace_back(i, v.capacity());
    }
    const std::vector<std::pair<unsigned int, unsigned int>> expected = {{0, 1}, {32, 2}, {64, 4}, {128, 7}};
    EXPECT_EQ(growth, expected);
    EXPECT_EQ(v.size(), 200u);
    EXPECT_EQ(v.to_string(), text);
}

// Sets of up to two words are held in place of the word pointer: growing
// past them, copying and moving keep every bit, and the room beyond the old
// words starts cleared.
TEST(KtlBoolVector, SmallSetsGrowCopyAndMoveAcrossTheInPlaceWords)
{
    KTL_BOOL_VECTOR v = l_make(40, {0, 39});
    EXPECT_EQ(v.capacity(), 2u);
    KTL_BOOL_VECTOR copy(v);
    v.resize(130, false);
    EXPECT_EQ(v.capacity(), 5u);
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{0, 39}));
    v.set(129);
    // The copy was taken before v grew and was written to, so it must still hold its own two
    // words.
    EXPECT_EQ(l_set_bits(copy), (std::vector<unsigned int>{0, 39}));

    KTL_BOOL_VECTOR grown;
    for (unsigned int i = 0; i < 70; ++i) grown.push_back(i % 3 == 0);
    // The multiples of 3 from 0 to 69 are 24 positions; the last, 69, lies in the third word, past
    // the in-place room.
    EXPECT_EQ(grown.count(), 24u);
    EXPECT_TRUE(grown[69]);
    EXPECT_FALSE(grown[68]);

    KTL_BOOL_VECTOR small = l_make(20, {19});
    KTL_BOOL_VECTOR moved(std::move(small));
    EXPECT_EQ(l_set_bits(moved), (std::vector<unsigned int>{19}));
    // A moved-from vector reports no words even when its bits were held in place and there was no
    // array to hand over.
    EXPECT_EQ(small.words(), nullptr);
    // Replaces in-place words by a five-word array; the next move goes back the other way, from an
    // array to in-place words.
    moved = std::move(v);
    EXPECT_EQ(l_set_bits(moved), (std::vector<unsigned int>{0, 39, 129}));
    moved = std::move(copy);
    EXPECT_EQ(moved.size(), 40u);
    EXPECT_EQ(l_set_bits(moved), (std::vector<unsigned int>{0, 39}));
    moved |= l_make(40, {5});
    EXPECT_TRUE(moved.has_overlap_with(l_make(40, {5})));
    // After the |= the set bits are 0, 5 and 39, of which the mask keeps 5 and 39.
    EXPECT_EQ((moved & l_make(40, {5, 39})).count(), 2u);
}

TEST(KtlBoolVector, CountAndAny)
{
    EXPECT_EQ(l_make(32, {0, 4, 31}).count(), 3u);
    EXPECT_EQ(l_make(96, {0, 4, 31}).count(), 3u);  // zero words between
    EXPECT_EQ(l_make(96, {95, 64, 33}).count(), 3u);
    EXPECT_EQ(l_make(96, {}).count(), 0u);

    EXPECT_FALSE(KTL_BOOL_VECTOR().any());
    EXPECT_FALSE(l_make(96, {}).any());
    // Bit 95 is the top bit of the last word, so the search has to reach the very end.
    EXPECT_TRUE(l_make(96, {95}).any());
}

TEST(KtlBoolVector, AndOrAndOverlapWorkWordByWord)
{
    const KTL_BOOL_VECTOR a = l_make(80, {3, 40, 70});
    const KTL_BOOL_VECTOR b = l_make(80, {40, 71});
    // Has bits in the same three words as a, but at different positions (3 and 4, 40 and 41, 70
    // and 79), so a test for nonzero words alone would wrongly report an overlap.
    const KTL_BOOL_VECTOR c = l_make(80, {4, 41, 79});

    EXPECT_EQ(l_set_bits(a & b), std::vector<unsigned int>{40});
    EXPECT_EQ((a & c).size(), 80u);
    EXPECT_FALSE((a & c).any());

    KTL_BOOL_VECTOR u = a;
    u |= b;
    EXPECT_EQ(l_set_bits(u), (std::vector<unsigned int>{3, 40, 70, 71}));

    EXPECT_TRUE(a.has_overlap_with(b));
    EXPECT_FALSE(a.has_overlap_with(c));
    EXPECT_FALSE(a.has_overlap_with(l_make(80, {})));
}

TEST(KtlBoolVector, UnequalSizesAreAnInternalError)
{
    KTL_BOOL_VECTOR a = l_make(10, {9});
    // Both vectors fit in one word and share bit 9, so only the size comparison can tell them
    // apart.
    const KTL_BOOL_VECTOR b = l_make(12, {9, 11});
    l_expect_internal_error([&] { (void)a.has_overlap_with(b); }, "size() == rhs.size()");
    l_expect_internal_error([&] { (void)(a & b); }, "size() == rhs.size()");
    l_expect_internal_error([&] { a |= b; }, "size() == rhs.size()");

    // The callers' tolerant form: the shorter vector's missing bits are false.
    KTL_BOOL_VECTOR widened = a;
    widened.resize(b.size(), false);
    EXPECT_TRUE(widened.has_overlap_with(b));
    EXPECT_FALSE(widened.has_overlap_with(l_make(12, {10, 11})));
}

TEST(KtlBoolVector, AtIsRangeChecked)
{
    const KTL_BOOL_VECTOR v = l_make(33, {32});
    EXPECT_TRUE(v.at(32));
    EXPECT_FALSE(v.at(31));
    // 33 is just past the size but still inside the second word, so the check must use the size in
    // bits; 64 is past the words as well.
    for (unsigned int i : {33u, 64u, 0xffffffffu}) {
        try {
            (void)v.at(i);
            ADD_FAILURE() << "no exception for " << i;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Out-of-range in KTL_BOOL_VECTOR");
        }
    }
    EXPECT_THROW((void)KTL_BOOL_VECTOR().at(0), std::out_of_range);
}

TEST(KtlBoolVector, SetBitIteratorVisitsSetBitsInOrder)
{
    using IT = KTL_BOOL_VECTOR::set_bit_iterator;

    const KTL_BOOL_VECTOR none = l_make(50, {});
    EXPECT_TRUE(IT(none, false) == IT(none, true));
    // With no bit set, the begin position is already the end, and reading it gives the size.
    EXPECT_EQ(*IT(none, false), 50u);
    const KTL_BOOL_VECTOR empty;
    EXPECT_TRUE(IT(empty, false) == IT(empty, true));

    for (const std::vector<unsigned int>& bits :
         {std::vector<unsigned int>{3, 40}, std::vector<unsigned int>{0, 31, 32, 63}}) {
        KTL_BOOL_VECTOR v = l_make(64, {});
        for (unsigned int b : bits) v.set(b);
        std::vector<unsigned int> seen;
        for (IT it(v, false), end(v, true); it != end; ++it) seen.push_back(*it);
        EXPECT_EQ(seen, bits);
    }

    // The iterator holds a position, so it survives a reallocation of the words.
    KTL_BOOL_VECTOR v = l_make(64, {3, 40});
    IT it(v, false);
    EXPECT_EQ(*it, 3u);
    // 1000 bits need 32 words, so the two old ones must be moved to a larger array while the
    // iterator stands at 3. It then finds both the old bit 40 and bit 999, which was set after the
    // iterator was made.
    v.resize(1000, false);
    v.set(999);
    ++it;
    EXPECT_EQ(*it, 40u);
    ++it;
    EXPECT_EQ(*it, 999u);
    it++;
    EXPECT_TRUE(it == IT(v, true));
}

TEST(KtlBoolVector, CopyIsExactAndMoveTakesTheWords)
{
    KTL_BOOL_VECTOR src;
    for (unsigned int i = 0; i < 65; ++i) src.push_back(i % 5 == 0);
    // Appending grew the array from 1 to 2 to 4 words, though 65 bits need only 3. This spare word
    // lets the test tell a copy, which is sized exactly, from a move, which keeps the capacity.
    ASSERT_EQ(src.capacity(), 4u);

    KTL_BOOL_VECTOR copy(src);
    EXPECT_EQ(copy, src);
    EXPECT_EQ(copy.capacity(), 3u);
    copy.set(1);
    EXPECT_FALSE(src.at(1));

    KTL_BOOL_VECTOR assigned = l_make(300, {299});
    assigned = src;
    EXPECT_EQ(assigned, src);
    // The target had 10 words for its 300 bits; assignment leaves it with the 3 that the source's
    // bits need.
    EXPECT_EQ(assigned.capacity(), 3u);

    // Taken before the move, to show that the same array changes hands. The source has more than
    // two words, so its bits are not held in place and there is an array to pass on.
    const uint32_t* words = src.words();
    KTL_BOOL_VECTOR moved = l_make(100, {1});
    moved = std::move(src);
    EXPECT_EQ(moved.words(), words);
    EXPECT_EQ(moved.size(), 65u);
    EXPECT_EQ(moved.capacity(), 4u);
    EXPECT_EQ(src.words(), nullptr);
    EXPECT_EQ(src.size(), 0u);
    EXPECT_EQ(src.capacity(), 0u);

    KTL_BOOL_VECTOR constructed(std::move(moved));
    EXPECT_EQ(constructed.words(), words);
    EXPECT_EQ(moved.words(), nullptr);
}

TEST(KtlBoolVector, OutOfRangeWritesAreCaughtInCheckedBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the range check is compiled out";
#else
    KTL_BOOL_VECTOR v = l_make(40, {});
    l_expect_internal_error([&] { v.assign(30, 40, true); }, "first <= last && last < m_size");
    l_expect_internal_error([&] { v.assign(10, 9, true); }, "first <= last && last < m_size");
    // A single-bit set() on an empty vector fails with the same expression as assign(), with first
    // and last both 0 and no valid position.
    l_expect_internal_error([&] { KTL_BOOL_VECTOR().set(0); }, "first <= last && last < m_size");
    // The two rejected assigns must not have written part of their range.
    EXPECT_EQ(v.count(), 0u);

    KTL_CONCURRENT_BOOL_VECTOR c;
    c.resize(40, false);
    l_expect_internal_error([&] { c._set(40, true); }, "i < m_size");
    l_expect_internal_error([&] { KTL_CONCURRENT_BOOL_VECTOR()._set(0, true); }, "i < m_size");
#endif
}

TEST(KtlConcurrentBoolVector, GrowingWithTrueSetsOnlyTheNewBits)
{
    KTL_CONCURRENT_BOOL_VECTOR v;
    v.resize(10, false);
    v._set(0, true);
    v._set(7, true);
    v.resize(40, true);
    std::vector<unsigned int> expected = l_range(10, 39);
    expected.insert(expected.begin(), {0, 7});
    // Old and new bits share word 0: bits 1 to 6, 8 and 9 must stay clear while 10 to 31 are
    // filled.
    EXPECT_EQ(l_set_bits(v), expected);

    // From a multiple of 32 the old last word is full and copied as it is.
    KTL_CONCURRENT_BOOL_VECTOR w;
    w.resize(32, false);
    w._set(31, true);
    w.resize(33, true);
    EXPECT_EQ(l_set_bits(w), (std::vector<unsigned int>{31, 32}));
}

TEST(KtlConcurrentBoolVector, ShrinkingDropsTheBitsAboveTheNewSize)
{
    KTL_CONCURRENT_BOOL_VECTOR v;
    v.resize(70, true);
    v._set(3, false);
    v.resize(5, false);
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{0, 1, 2, 4}));
    v.resize(70, false);
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{0, 1, 2, 4}));

    // A shrink to a word boundary leaves the words above in memory; the next
    // growth must not bring them back.
    v.resize(0, false);
    v.resize(64, true);
    v.resize(32, false);
    v.resize(64, false);
    // Word 1 was all ones before the shrink to 32, so growing with false has to clear it rather
    // than trust what it holds.
    EXPECT_EQ(l_set_bits(v), l_range(0, 31));
    v.resize(0, false);
    // The same from size 0, where word 0 was full before the shrink and no old bit may survive.
    v.resize(40, false);
    EXPECT_TRUE(l_set_bits(v).empty());
}

TEST(KtlConcurrentBoolVector, SetAndClearSingleBits)
{
    KTL_CONCURRENT_BOOL_VECTOR v;
    v.resize(64, false);
    // These are the first and last bits of both words, where a wrong shift or word index would
    // show.
    for (unsigned int i : {0u, 31u, 32u, 63u}) v._set(i, true);
    v._set(31, false);
    v._set(30, false);  // clearing a clear bit
    v._set(0, true);    // setting a set bit
    EXPECT_EQ(l_set_bits(v), (std::vector<unsigned int>{0, 32, 63}));
}
