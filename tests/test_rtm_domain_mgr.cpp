// Clock-domain manager: clock-transfer numbering (first-asked order, the run
// counter and debug line on creation only, colliding hashes, growth), super
// clock transfers numbered by first appearance whatever the union-find's
// roots, regrouping, and copies that stay independent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/rtm_disjoint_sets.h"
#include "rtm/rtm_domain_mgr.h"
#include "rtm/rtm_stats.h"

namespace {

// Shows the tables for checks.
class PEEK_DOMAIN_MGR : public RTM_DOMAIN_MGR
{
public:
    using RTM_DOMAIN_MGR::m_ct_to_parent_ct_mapper;
    using RTM_DOMAIN_MGR::m_ct_to_super_ct_mapper;
    using RTM_DOMAIN_MGR::m_reverse_ct_mapper;
};

std::string internal_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    return "<none>";
}

class RtmDomainMgr : public ::testing::Test
{
protected:
    // The debug records are global to the process, so they are cleared here; otherwise lines()
    // would also return what earlier tests logged.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    static std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) out.push_back(line.text);
        return out;
    }

    // The counter is shared by the whole process and not reset here, so tests compare its change
    // and not its value.
    static int64_t transfer_count_stat() { return RTM_STATS::INT_STATS[1].load(); }

    // Transfers (i, i) for i = 0 .. n-1.
    static void add_transfers(RTM_DOMAIN_MGR& mgr, unsigned n)
    {
        bool found = false;
        // Starts at the current count, so a later call only tops up: with three transfers present,
        // n = 4 adds just (3, 3). Index i then stands for (i, i), provided the manager was filled
        // only by this helper.
        for (unsigned i = mgr.get_num_ct(); i < n; ++i)
            mgr.find_or_create_ct_index(static_cast<int>(i), static_cast<int>(i), found);
    }
};

} // namespace

TEST_F(RtmDomainMgr, FreshManagerIsEmpty)
{
    const RTM_DOMAIN_MGR mgr;
    EXPECT_EQ(mgr.get_num_ct(), 0u);
    EXPECT_EQ(mgr.get_num_superct(), 0u);
    // Both outputs start with values a miss must not leave behind, which shows that the lookup
    // writes them even when it finds nothing.
    unsigned ct_index = 7;
    bool found = true;
    mgr.find_ct_index(1, 2, ct_index, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(ct_index, 0xFFFFFFFFu);
}

TEST_F(RtmDomainMgr, NumberingInFirstAskedOrder)
{
    // (0, 7) and (1, 0) share a hash (7 * source + destination); (-5, 3) is
    // stored unchecked.
    const std::vector<std::pair<int, int>> pairs = {{1, 2}, {2, 1}, {-1, -1},
                                                    {0, 7}, {1, 0}, {-5, 3}};
    PEEK_DOMAIN_MGR mgr;
    const int64_t count_before = transfer_count_stat();
    for (unsigned i = 0; i < pairs.size(); ++i) {
        // Preset to the opposite of the expected answer, so a call that left the flag alone would
        // fail.
        bool found = true;
        EXPECT_EQ(mgr.find_or_create_ct_index(pairs[i].first, pairs[i].second, found), i);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(transfer_count_stat() - count_before, static_cast<int64_t>(pairs.size()));
    EXPECT_EQ(mgr.get_num_ct(), pairs.size());
    EXPECT_EQ(mgr.m_reverse_ct_mapper, pairs);
    const std::vector<std::string> created = lines();
    ASSERT_EQ(created.size(), pairs.size());
    EXPECT_EQ(created[0], "clk pair index 0 assigned to src/dst pair (1, 2)");
    EXPECT_EQ(created[5], "clk pair index 5 assigned to src/dst pair (-5, 3)");

    // Asking again finds the same index and neither counts nor logs.
    for (unsigned i = 0; i < pairs.size(); ++i) {
        bool found = false;
        EXPECT_EQ(mgr.find_or_create_ct_index(pairs[i].first, pairs[i].second, found), i);
        EXPECT_TRUE(found);
        unsigned ct_index = 0;
        mgr.find_ct_index(pairs[i].first, pairs[i].second, ct_index, found);
        EXPECT_TRUE(found);
        EXPECT_EQ(ct_index, i);
    }
    EXPECT_EQ(transfer_count_stat() - count_before, static_cast<int64_t>(pairs.size()));
    EXPECT_EQ(lines().size(), pairs.size());
    EXPECT_EQ(mgr.get_num_ct(), pairs.size());
}

TEST_F(RtmDomainMgr, NumberingSurvivesMapGrowth)
{
    PEEK_DOMAIN_MGR mgr;
    const unsigned n = 500;
    bool found = false;
    // The pairs are all distinct: i = 0 gives (-1, 0), 36 gives (35, 0), 37 gives (-1, 1) and 499
    // gives (17, 13). The count of n checked below therefore means that no two were taken for the
    // same transfer.
    for (unsigned i = 0; i < n; ++i)
        mgr.find_or_create_ct_index(static_cast<int>(i % 37) - 1, static_cast<int>(i / 37), found);
    ASSERT_EQ(mgr.get_num_ct(), n);
    ASSERT_EQ(mgr.m_reverse_ct_mapper.size(), n);
    // The lookups start only after the last insertion, so entries made while the map was small are
    // found again in the grown one.
    for (unsigned i = 0; i < n; ++i) {
        unsigned ct_index = 0;
        mgr.find_ct_index(mgr.m_reverse_ct_mapper[i].first, mgr.m_reverse_ct_mapper[i].second,
                          ct_index, found);
        ASSERT_TRUE(found);
        EXPECT_EQ(ct_index, i);
    }
}

TEST_F(RtmDomainMgr, SuperCtsNumberedByFirstAppearance)
{
    // For each transfer, sct holds the expected super transfer and parent the expected union-find
    // root.
    struct CASE
    {
        const char* what;
        unsigned n;
        std::vector<std::pair<unsigned, unsigned>> unions;
        std::vector<unsigned> sct;
        std::vector<unsigned> parent;
        unsigned num_sct;
    };
    // Between sets of equal rank the first argument's root wins, so {2, 0} makes 2 the root. In
    // the last case 3 becomes the root of {3, 4} and keeps that place when 1 joins. Walking the
    // transfers upwards, 0 gets number 0, 1 meets root 3 first and gets 1, 2 gets 2, and 3 and 4
    // reuse 1, which makes three super transfers.
    const CASE cases[] = {
        {"0 and 2 merged", 3, {{0, 2}}, {0, 1, 0}, {0, 1, 0}, 2},
        {"root 2 chosen", 3, {{2, 0}}, {0, 1, 0}, {2, 1, 2}, 2},
        {"no merges", 4, {}, {0, 1, 2, 3}, {0, 1, 2, 3}, 4},
        {"empty", 0, {}, {}, {}, 0},
        // Root 3 is not the lowest member of {1, 3, 4}; numbering ignores it.
        {"root above the first member", 5, {{3, 4}, {1, 4}}, {0, 1, 2, 1, 1}, {0, 3, 2, 3, 3}, 3},
    };
    for (const CASE& c : cases) {
        PEEK_DOMAIN_MGR mgr;
        add_transfers(mgr, c.n);
        DISJOINT_SETS sets(c.n);
        for (const auto& u : c.unions) sets.make_union(u.first, u.second);
        // Drops the lines logged while the transfers were created, leaving only the mapping lines
        // to compare.
        msg_clear_records();

        mgr.finalize_super_ct_sets(sets);
        EXPECT_EQ(mgr.get_num_superct(), c.num_sct) << c.what;
        EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, c.sct) << c.what;
        EXPECT_EQ(mgr.m_ct_to_parent_ct_mapper, c.parent) << c.what;
        std::vector<std::string> want_lines;
        for (unsigned ct = 0; ct < c.n; ++ct) {
            EXPECT_EQ(mgr.find_super_ct_index(ct), c.sct[ct]) << c.what;
            want_lines.push_back("Map clk id " + std::to_string(ct) +
                                 " to super clock transfer id " + std::to_string(c.sct[ct]));
        }
        EXPECT_EQ(lines(), want_lines) << c.what;
    }
}

TEST_F(RtmDomainMgr, TransfersAfterTheLastGroupingHaveNoSuperCt)
{
    PEEK_DOMAIN_MGR mgr;
    EXPECT_EQ(internal_error_of([&] { mgr.find_super_ct_index(0); }), "ct_index = 0 size = 0");

    add_transfers(mgr, 3);
    DISJOINT_SETS first(3);
    first.make_union(0, 1);
    mgr.finalize_super_ct_sets(first);
    // Transfer 3 is created after the grouping, which covered three, so the mapping table still
    // has size 3 and index 3 is out of its range.
    add_transfers(mgr, 4);
    EXPECT_EQ(internal_error_of([&] { mgr.find_super_ct_index(3); }), "ct_index = 3 size = 3");

    // Regrouping replaces the tables and the count as a whole.
    DISJOINT_SETS second(4);
    // The earlier merge of 0 and 1 does not carry over: the groups are now {0}, {1} and {2, 3}.
    second.make_union(2, 3);
    mgr.finalize_super_ct_sets(second);
    EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, (std::vector<unsigned>{0, 1, 2, 2}));
    EXPECT_EQ(mgr.get_num_superct(), 3u);
    // A grouping may cover fewer transfers than the manager holds. The tables shrink to its two
    // elements although four transfers exist.
    DISJOINT_SETS smaller(2);
    mgr.finalize_super_ct_sets(smaller);
    EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(mgr.m_ct_to_parent_ct_mapper, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(mgr.get_num_superct(), 2u);
}

TEST_F(RtmDomainMgr, CopiesAreIndependent)
{
    RTM_DOMAIN_MGR mgr;
    add_transfers(mgr, 3);
    DISJOINT_SETS sets(3);
    sets.make_union(0, 2);
    mgr.finalize_super_ct_sets(sets);

    RTM_DOMAIN_MGR copy(mgr);
    bool found = true;
    // The copy goes on numbering from the three transfers it took over, so the new pair gets index
    // 3. The lookup in mgr further down shows that the original did not gain it.
    EXPECT_EQ(copy.find_or_create_ct_index(8, 9, found), 3u);
    EXPECT_FALSE(found);
    EXPECT_EQ(copy.find_super_ct_index(2), 0u);
    EXPECT_EQ(mgr.get_num_ct(), 3u);
    unsigned ct_index = 0;
    mgr.find_ct_index(8, 9, ct_index, found);
    EXPECT_FALSE(found);

    // Assignment replaces every entry of the target.
    RTM_DOMAIN_MGR target;
    // Neither pair exists in mgr, so an assignment that merged entries instead of replacing them
    // would still find (-1, 5) afterwards.
    target.find_or_create_ct_index(-1, 5, found);
    target.find_or_create_ct_index(5, -1, found);
    target = mgr;
    EXPECT_EQ(target.get_num_ct(), 3u);
    // 0 and 2 share one super transfer and 1 has its own, so the grouping came across with the
    // transfers.
    EXPECT_EQ(target.get_num_superct(), 2u);
    target.find_ct_index(-1, 5, ct_index, found);
    EXPECT_FALSE(found);
    target.find_ct_index(2, 2, ct_index, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(ct_index, 2u);

    // Self-assignment must keep the contents; an operator that cleared its tables before copying
    // would lose all three transfers.
    RTM_DOMAIN_MGR& alias = mgr;
    mgr = alias;
    EXPECT_EQ(mgr.get_num_ct(), 3u);
    EXPECT_EQ(mgr.get_num_superct(), 2u);
    EXPECT_EQ(mgr.find_super_ct_index(2), 0u);
}
