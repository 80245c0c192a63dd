// The broken-long-path record: records kept per add, the fixed-edge set,
// register counts per dual-graph edge and the index check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "tests/support/rtm_test_support.h"

namespace {

RBF_EDGE l_edge(int id)
{
    RBF_EDGE e;
    e.set_debug_id(id);
    return e;
}

RTM_BROKEN_LONG_PATH l_path(RBF_EDGE* edge, const std::vector<unsigned int>& added,
                            const std::vector<std::string>& text = {})
{
    return RTM_BROKEN_LONG_PATH(edge, {RTM_NC_PATH_ENTRY()}, RTM_CHAIN::SHORT_LONG_TYPE, {7, 8}, text, added);
}

TEST(RtmBrokenLongPathInfo, StartsEmptyWithTheLibraryBuckets)
{
    const RTM_BROKEN_LONG_PATH_INFO info;
    EXPECT_EQ(info.count_paths(), 0);
    const KTL_HASH_SET_LITE<unsigned int> fresh_set;
    const KTL_HASH_LITE<unsigned int, int> fresh_map;
    EXPECT_EQ(info.fixed_edges().bucket_count(), fresh_set.bucket_count());
    EXPECT_EQ(info.register_add_counts().bucket_count(), fresh_map.bucket_count());
    EXPECT_EQ(info.get_num_times_register_was_added(0), 0);
}

TEST(RtmBrokenLongPathInfo, RecordsAreKeptPerAddAndCountsFollowTheAddedRegisters)
{
    RBF_EDGE a = l_edge(11);
    RBF_EDGE b = l_edge(12);
    RTM_BROKEN_LONG_PATH_INFO info;
    EXPECT_FALSE(info.already_fixed_edge(&a));

    info.add_path(l_path(&a, {5, 5, 9}, {"row"}));
    EXPECT_TRUE(info.already_fixed_edge(&a));
    EXPECT_FALSE(info.already_fixed_edge(&b));
    // One edge listed twice counts twice.
    EXPECT_EQ(info.get_num_times_register_was_added(5), 2);
    EXPECT_EQ(info.get_num_times_register_was_added(9), 1);

    // A second record for the same edge is kept; the edge set holds it once.
    info.add_path(l_path(&a, {9}));
    EXPECT_EQ(info.count_paths(), 2);
    EXPECT_EQ(info.fixed_edges().size(), 1u);
    EXPECT_EQ(info.get_num_times_register_was_added(9), 2);

    // An empty added-register list changes only the list and the edge set.
    info.add_path(l_path(&b, {}));
    EXPECT_EQ(info.count_paths(), 3);
    EXPECT_TRUE(info.already_fixed_edge(&b));
    EXPECT_EQ(info.register_add_counts().size(), 2u);
    EXPECT_EQ(info.get_num_times_register_was_added(12), 0);

    // The records are copies in add order.
    const RTM_BROKEN_LONG_PATH& first = info.get_path_by_index(0);
    EXPECT_EQ(first.get_edge(), &a);
    EXPECT_EQ(first.get_added_registers(), (std::vector<unsigned int>{5, 5, 9}));
    EXPECT_EQ(first.get_chain_text(), std::vector<std::string>{"row"});
    EXPECT_EQ(first.get_neg_cycle(), (std::vector<unsigned long>{7, 8}));
    EXPECT_EQ(first.get_chain_type(), RTM_CHAIN::SHORT_LONG_TYPE);
    EXPECT_EQ(first.get_path().size(), 1u);
    EXPECT_EQ(info.get_path_by_index(2).get_edge(), &b);
}

TEST(RtmBrokenLongPathInfo, AnIndexOutsideTheRecordIsAnInternalError)
{
    RBF_EDGE a = l_edge(3);
    RTM_BROKEN_LONG_PATH_INFO info;
    EXPECT_EQ(internal_error_text([&] { info.get_path_by_index(0); }), "index >= 0 && index < m_paths.size()");
    info.add_path(l_path(&a, {1}));
    for (int index : {-1, 1})
        EXPECT_EQ(internal_error_text([&] { info.get_path_by_index(index); }), "index >= 0 && index < m_paths.size()")
            << index;
    EXPECT_EQ(internal_error_text([&] { info.get_path_by_index(0); }), "");
}

}  // namespace
