// Union-find: merging by rank with the first argument winning ties, sparse
// ids, partial resets, and the two debug-log dumps.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "tests/support/rtm_test_support.h"

namespace {

class RtmDisjointSets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
};

}  // namespace

TEST_F(RtmDisjointSets, UnionByRankFirstArgumentWinsTies)
{
    DISJOINT_SETS sets(8);
    EXPECT_EQ(sets.make_union(5, 7), 5u);
    EXPECT_EQ(sets.find(7), 5u);

    EXPECT_EQ(sets.make_union(1, 2), 1u);
    // Root 1 has rank 1, singleton 3 rank 0: the higher rank wins whatever
    // the argument order.
    EXPECT_EQ(sets.make_union(3, 1), 1u);
    EXPECT_EQ(sets.find(3), 1u);
    // Two rank-1 roots: the first argument's root wins and its rank grows,
    // so a later rank-1 root goes below it even as first argument.
    EXPECT_EQ(sets.make_union(7, 2), 5u);
    EXPECT_EQ(sets.make_union(0, 4), 0u);
    EXPECT_EQ(sets.make_union(0, 1), 5u);
    for (unsigned id : {0u, 1u, 2u, 3u, 4u, 7u}) EXPECT_EQ(sets.find(id), 5u) << id;
    EXPECT_EQ(sets.find(6), 6u);
}

TEST_F(RtmDisjointSets, UnionWithinOneSetChangesNothing)
{
    DISJOINT_SETS sets(4);
    sets.make_union(0, 1);
    sets.make_union(2, 3);
    EXPECT_EQ(sets.make_union(1, 0), 0u);
    EXPECT_EQ(sets.make_union(2, 2), 2u);
    // Ranks unchanged: the two rank-1 roots still tie, so the first
    // argument's root wins.
    EXPECT_EQ(sets.make_union(2, 0), 2u);
    EXPECT_EQ(sets.find(1), 2u);
}

TEST_F(RtmDisjointSets, SparseIdsAndUnknownIds)
{
    DISJOINT_SETS sets(std::vector<unsigned>{7, 3, 11});
    EXPECT_EQ(sets.find(11), 11u);
    EXPECT_THROW(sets.find(4), std::out_of_range);
    EXPECT_THROW(sets.make_union(3, 4), std::out_of_range);
    EXPECT_EQ(sets.find(3), 3u);  // nothing merged by the failed union
    EXPECT_EQ(sets.make_union(11, 3), 11u);
    EXPECT_EQ(sets.find(3), 11u);
    EXPECT_THROW(DISJOINT_SETS(0).find(0), std::out_of_range);
}

TEST_F(RtmDisjointSets, PartialResetLeavesOtherIdsAsTheyWere)
{
    DISJOINT_SETS sets(5);
    sets.make_union(0, 1);
    sets.make_union(2, 3);
    sets.make_union(3, 4);
    sets.reset(2);
    EXPECT_EQ(sets.find(0), 0u);
    EXPECT_EQ(sets.find(1), 1u);
    EXPECT_EQ(sets.find(4), 2u);
    EXPECT_EQ(sets.make_union(0, 1), 0u);

    // reset by list, creating a missing id.
    sets.reset(std::vector<unsigned>{3, 9});
    EXPECT_EQ(sets.find(3), 3u);
    EXPECT_EQ(sets.find(9), 9u);
    EXPECT_EQ(sets.find(4), 2u);
}

TEST_F(RtmDisjointSets, CopiesAreIndependent)
{
    DISJOINT_SETS a(3);
    DISJOINT_SETS b = a;
    b.make_union(0, 2);
    EXPECT_EQ(b.find(2), 0u);
    EXPECT_EQ(a.find(2), 2u);
}

TEST_F(RtmDisjointSets, DumpListsMembersOfSetsLargerThanOne)
{
    DISJOINT_SETS sets(4);
    sets.make_union(0, 1);
    sets.make_union(1, 2);
    sets.dump();
    EXPECT_EQ(debug_line_texts(), (std::vector<std::string>{"0 --> 0", "1 --> 0", "2 --> 0"}));

    msg_clear_records();
    DISJOINT_SETS(3).dump();
    DISJOINT_SETS(0).dump();
    EXPECT_TRUE(debug_line_texts().empty());
}

TEST_F(RtmDisjointSets, DumpHistHasEveryDecadeUpToTheLargest)
{
    struct CASE
    {
        std::vector<unsigned> sizes;
        std::vector<std::string> expected;
    };
    const std::vector<CASE> cases = {
        {{}, {"dump_hist:"}},
        {{1, 150},
         {"dump_hist:", "Size        1-       9 : 1", "Size       10-      99 : 0", "Size      100-     999 : 1"}},
        {{3, 3, 12}, {"dump_hist:", "Size        1-       9 : 2", "Size       10-      99 : 1"}},
        {{9, 10, 99, 100},
         {"dump_hist:", "Size        1-       9 : 1", "Size       10-      99 : 2", "Size      100-     999 : 1"}},
    };
    for (const CASE& c : cases) {
        unsigned total = 0;
        for (unsigned s : c.sizes) total += s;
        DISJOINT_SETS sets(total);
        unsigned first = 0;
        for (unsigned s : c.sizes) {
            for (unsigned id = first + 1; id < first + s; ++id) sets.make_union(first, id);
            first += s;
        }
        msg_clear_records();
        sets.dump_hist();
        EXPECT_EQ(debug_line_texts(), c.expected) << "sets: " << c.sizes.size();
    }
}

TEST_F(RtmDisjointSets, DeepChainsCompressWithoutRecursion)
{
    // A long parent chain cannot arise from unions by rank, but a partial
    // reset can stack one id per union on an id 0 root; find still walks it.
    const unsigned n = 200000;
    DISJOINT_SETS sets(n);
    for (unsigned id = 1; id < n; ++id) {
        sets.make_union(id, id - 1);
        sets.reset(std::vector<unsigned>{id});
    }
    EXPECT_EQ(sets.find(0), n - 1);
    EXPECT_EQ(sets.find(n / 2), n - 1);
}
