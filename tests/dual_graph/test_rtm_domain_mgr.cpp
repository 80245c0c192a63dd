// Clock-domain manager: clock-transfer numbering (first-asked order, the run
// counter and debug line on creation only, colliding hashes, growth), pair,
// domain and name queries with their checks, super clock transfers numbered
// by first appearance whatever the union-find's roots, regrouping, copies
// that stay independent, the JSON snapshot (round trip, truncation, malformed
// snapshots rejected whole) and the compatibility check and merge of a grown
// copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/config/rtm_stats.h"

namespace {

// Shows the tables for checks.
class PEEK_DOMAIN_MGR : public RTM_DOMAIN_MGR
{
public:
    using RTM_DOMAIN_MGR::m_ct_to_parent_ct_mapper;
    using RTM_DOMAIN_MGR::m_ct_to_super_ct_mapper;
    using RTM_DOMAIN_MGR::m_reverse_ct_mapper;
};

// Host clock names: clock i is s_clock_names[i].
const std::vector<std::string> s_clock_names = {"sys_clk", "pcie_ref", "ddr_clk", "core_clk", "io_clk"};

std::string internal_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    return "<none>";
}

// Gives each test its own netlist and timer engine and makes them the current ones of the global
// database manager. Clock name lookups take no engine argument and depend on that global state, so
// a test that needs names must run under this fixture.
class RtmDomainMgr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests compare the recorded debug lines exactly, so the channel must be on and lines left
        // by earlier tests must be gone before the test body starts.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        STA_CONSTRAINTS constraints;
        for (const std::string& name : s_clock_names) {
            STA_CLOCK clock;
            clock.name = name;
            constraints.clocks.push_back(clock);
        }
        // The engine is built on a pointer to m_netlist. Members are destroyed in reverse order,
        // so m_netlist has to stay declared before m_engine to outlive it.
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_netlist, constraints);
        sta_get_db_mgr()->set_current(&m_netlist, m_engine.get());
    }

    // The global manager was given raw pointers to members of this fixture. They are withdrawn
    // here because TearDown runs before the members are destroyed.
    void TearDown() override { sta_get_db_mgr()->set_current(nullptr, nullptr); }

    // Copies the texts of the debug lines recorded since the last msg_clear_records(), so a test
    // can compare them as one vector.
    static std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) out.push_back(line.text);
        return out;
    }

    // The counter is global and nothing in the fixture resets it. Tests therefore take its value
    // first and check the difference.
    static int64_t transfer_count_stat() { return RTM_STATS::INT_STATS[1].load(); }

    // Transfers (i, i) for i = 0 .. n-1.
    static void add_transfers(RTM_DOMAIN_MGR& mgr, unsigned n)
    {
        bool found = false;
        // Starting at the present count lets the same helper grow a copy: with 2 transfers held
        // and n = 4 it asks for (2, 2) and (3, 3). An n at or below the count adds nothing.
        for (unsigned i = mgr.get_num_ct(); i < n; ++i)
            mgr.find_or_create_ct_index(static_cast<int>(i), static_cast<int>(i), found);
    }

    // A manager of the pairs in order, grouped by the unions.
    static PEEK_DOMAIN_MGR grouped(const std::vector<std::pair<int, int>>& pairs,
                                   const std::vector<std::pair<unsigned, unsigned>>& unions)
    {
        PEEK_DOMAIN_MGR mgr;
        add_pairs(mgr, pairs);
        regroup(mgr, unions);
        return mgr;
    }
    static void add_pairs(RTM_DOMAIN_MGR& mgr, const std::vector<std::pair<int, int>>& pairs)
    {
        bool found = false;
        for (const auto& p : pairs) mgr.find_or_create_ct_index(p.first, p.second, found);
    }
    // Replaces the grouping of mgr. The sets start as singletons sized to the present transfer
    // count, so unions of an earlier grouping are forgotten and must be listed again, while
    // transfers added since may be named.
    static void regroup(RTM_DOMAIN_MGR& mgr, const std::vector<std::pair<unsigned, unsigned>>& unions)
    {
        DISJOINT_SETS sets(mgr.get_num_ct());
        // The argument order shows in the parent table: for two single members, {0, 2} gives root
        // 0 and {2, 0} gives root 2. The super clock transfer numbers are the same either way.
        for (const auto& u : unions) sets.make_union(u.first, u.second);
        mgr.finalize_super_ct_sets(sets);
    }

    TDB_NETLIST m_netlist;
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
};

// The content a snapshot carries: pairs by index, SCTs, SCT count.
struct CONTENT
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<unsigned> scts;
    unsigned num_sct;
    // The parent table is not part of this comparison because a snapshot does not carry it. Tests
    // that care about parents compare that table separately.
    bool operator==(const CONTENT& o) const { return pairs == o.pairs && scts == o.scts && num_sct == o.num_sct; }
};

// Collects the tables for comparison and checks on the way that the pair-to-index map and the
// index-to-pair table agree. A load that updated one of them but not the other would be reported
// here even if the returned content matched.
CONTENT content_of(const PEEK_DOMAIN_MGR& mgr)
{
    // Every pair must also be found under its index.
    for (unsigned ct = 0; ct < mgr.m_reverse_ct_mapper.size(); ++ct) {
        unsigned ct_index = 0;
        bool found = false;
        mgr.find_ct_index(mgr.m_reverse_ct_mapper[ct].first, mgr.m_reverse_ct_mapper[ct].second, ct_index, found);
        EXPECT_TRUE(found && ct_index == ct) << ct;
    }
    EXPECT_EQ(mgr.get_num_ct(), mgr.m_reverse_ct_mapper.size());
    return {mgr.m_reverse_ct_mapper, mgr.m_ct_to_super_ct_mapper, mgr.get_num_superct()};
}

}  // namespace

TEST_F(RtmDomainMgr, FreshManagerIsEmpty)
{
    const RTM_DOMAIN_MGR mgr;
    EXPECT_EQ(mgr.get_num_ct(), 0u);
    EXPECT_EQ(mgr.get_num_superct(), 0u);
    // Both outputs start with values the test does not expect, so the checks prove that a failed
    // lookup writes them: found becomes false and the index becomes all ones.
    unsigned ct_index = 7;
    bool found = true;
    mgr.find_ct_index(1, 2, ct_index, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(ct_index, 0xFFFFFFFFu);
}

// For the colliding pairs the hash is 7 * 0 + 7 = 7 and 7 * 1 + 0 = 7, yet they must get the
// separate indexes 3 and 4. (1, 2) and (2, 1) are also separate transfers, since direction counts.
TEST_F(RtmDomainMgr, NumberingInFirstAskedOrder)
{
    // (0, 7) and (1, 0) share a hash (7 * source + destination); (-5, 3) is
    // stored unchecked.
    const std::vector<std::pair<int, int>> pairs = {{1, 2}, {2, 1}, {-1, -1}, {0, 7}, {1, 0}, {-5, 3}};
    PEEK_DOMAIN_MGR mgr;
    const int64_t count_before = transfer_count_stat();
    for (unsigned i = 0; i < pairs.size(); ++i) {
        // found starts as the opposite of the expected result here and in the second loop, so a
        // call that left it unwritten would fail.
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
    // i % 37 and i / 37 together determine i, so the 500 pairs are distinct and each call must
    // create an index. Sources run from -1 to 35 and destinations from 0 to 13.
    for (unsigned i = 0; i < n; ++i)
        mgr.find_or_create_ct_index(static_cast<int>(i % 37) - 1, static_cast<int>(i / 37), found);
    ASSERT_EQ(mgr.get_num_ct(), n);
    ASSERT_EQ(mgr.m_reverse_ct_mapper.size(), n);
    // Looks each pair up again after the last insertion, so an entry lost or renumbered while the
    // map grew would show.
    for (unsigned i = 0; i < n; ++i) {
        unsigned ct_index = 0;
        mgr.find_ct_index(mgr.m_reverse_ct_mapper[i].first, mgr.m_reverse_ct_mapper[i].second, ct_index, found);
        ASSERT_TRUE(found);
        EXPECT_EQ(ct_index, i);
    }
}

// Each case gives the unions and the three expected results: super clock transfer by index, parent
// by index and the count. In the last case 3 takes in 4, and then 1 joins that larger set under
// root 3. Walking the indexes upwards, 0 gets number 0, root 3 is first met at index 1 and gets 1,
// and 2 gets 2. Indexes 3 and 4 then reuse 1, giving {0, 1, 2, 1, 1}.
TEST_F(RtmDomainMgr, SuperCtsNumberedByFirstAppearance)
{
    struct CASE
    {
        const char* what;
        unsigned n;
        std::vector<std::pair<unsigned, unsigned>> unions;
        std::vector<unsigned> sct;
        std::vector<unsigned> parent;
        unsigned num_sct;
    };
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
        // Drops the lines written when the transfers were created, so that what remains is the
        // grouping's own output, one line per transfer in index order.
        msg_clear_records();

        mgr.finalize_super_ct_sets(sets);
        EXPECT_EQ(mgr.get_num_superct(), c.num_sct) << c.what;
        EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, c.sct) << c.what;
        EXPECT_EQ(mgr.m_ct_to_parent_ct_mapper, c.parent) << c.what;
        std::vector<std::string> want_lines;
        for (unsigned ct = 0; ct < c.n; ++ct) {
            EXPECT_EQ(mgr.find_super_ct_index(ct), c.sct[ct]) << c.what;
            want_lines.push_back("Map clk id " + std::to_string(ct) + " to super clock transfer id " +
                                 std::to_string(c.sct[ct]));
        }
        EXPECT_EQ(lines(), want_lines) << c.what;
    }
}

TEST_F(RtmDomainMgr, TransfersAfterTheLastGroupingHaveNoSuperCt)
{
    PEEK_DOMAIN_MGR mgr;
    // The size in the message is that of the super clock transfer table, which is empty until a
    // grouping or a load fills it.
    EXPECT_EQ(internal_error_of([&] { mgr.find_super_ct_index(0); }), "ct_index = 0 size = 0");

    add_transfers(mgr, 3);
    DISJOINT_SETS first(3);
    first.make_union(0, 1);
    mgr.finalize_super_ct_sets(first);
    add_transfers(mgr, 4);
    // Transfer 3 exists, but the table still has the 3 entries of the last grouping. Creating a
    // transfer does not extend it, so a new grouping has to follow before the lookup works.
    EXPECT_EQ(internal_error_of([&] { mgr.find_super_ct_index(3); }), "ct_index = 3 size = 3");

    // Regrouping replaces the tables and the count as a whole.
    DISJOINT_SETS second(4);
    second.make_union(2, 3);
    mgr.finalize_super_ct_sets(second);
    // The first grouping had joined 0 and 1. They are apart again here because the second set of
    // unions does not repeat that one.
    EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, (std::vector<unsigned>{0, 1, 2, 2}));
    EXPECT_EQ(mgr.get_num_superct(), 3u);
    // The tables take their size from the sets passed in, not from the number of transfers: 4
    // transfers grouped with sets of 2 leave tables of 2 entries.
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
    // The copy continues the numbering at 3 on its own. The original must neither count the new
    // pair nor find it, which the checks after this confirm.
    EXPECT_EQ(copy.find_or_create_ct_index(8, 9, found), 3u);
    EXPECT_FALSE(found);
    EXPECT_EQ(copy.find_super_ct_index(2), 0u);
    EXPECT_EQ(mgr.get_num_ct(), 3u);
    unsigned ct_index = 0;
    mgr.find_ct_index(8, 9, ct_index, found);
    EXPECT_FALSE(found);

    // Assignment replaces every entry of the target.
    RTM_DOMAIN_MGR target;
    // These two pairs do not occur in mgr, so an entry that survived the assignment would be found
    // by the lookup of (-1, 5).
    target.find_or_create_ct_index(-1, 5, found);
    target.find_or_create_ct_index(5, -1, found);
    target = mgr;
    EXPECT_EQ(target.get_num_ct(), 3u);
    EXPECT_EQ(target.get_num_superct(), 2u);
    target.find_ct_index(-1, 5, ct_index, found);
    EXPECT_FALSE(found);
    target.find_ct_index(2, 2, ct_index, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(ct_index, 2u);

    // Assigning the manager to itself must leave its tables whole. An assignment that cleared the
    // target before reading the source would lose everything here.
    RTM_DOMAIN_MGR& alias = mgr;
    mgr = alias;
    EXPECT_EQ(mgr.get_num_ct(), 3u);
    EXPECT_EQ(mgr.get_num_superct(), 2u);
    EXPECT_EQ(mgr.find_super_ct_index(2), 0u);
}

TEST_F(RtmDomainMgr, PairDomainAndTransferTexts)
{
    // In a pair, -1 stands for the top-level ports on either side. The domain pair turns a source
    // of -1 into -2 and keeps a destination of -1, so input and output ports are different
    // domains. That is why (-1, -1) counts as a cross transfer although its two ids are equal.
    struct CASE
    {
        std::pair<int, int> pair;
        std::pair<int, int> domain;
        bool cross;
        std::string text;
    };
    const CASE cases[] = {
        {{-1, 3}, {-2, 3}, true, "Transfer from Top-level Input ports to core_clk"},
        {{3, -1}, {3, -1}, true, "Transfer from core_clk to Top-level Output ports"},
        {{-1, -1}, {-2, -1}, true, "Transfer from Top-level Input ports to Top-level Output ports"},
        {{4, 4}, {4, 4}, false, "Clock Domain io_clk"},
        {{1, 2}, {1, 2}, true, "Transfer from pcie_ref to ddr_clk"},
        {{0, 0}, {0, 0}, false, "Clock Domain sys_clk"},
    };
    RTM_DOMAIN_MGR mgr;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const CASE& c = cases[i];
        bool found = true;
        ASSERT_EQ(mgr.find_or_create_ct_index(c.pair.first, c.pair.second, found), i);
        EXPECT_EQ(mgr.get_clk_pair(i), c.pair) << c.text;
        EXPECT_EQ(mgr.get_domain_pair(i), c.domain) << c.text;
        EXPECT_EQ(mgr.is_cross_clock_transfer(i), c.cross) << c.text;
        EXPECT_EQ(mgr.get_clock_transfer_string_from_ct(i), c.text);
    }
    EXPECT_EQ(RTM_DOMAIN_MGR::get_clock_name(2), "ddr_clk");
    // The flag chooses between the input and output port names and has no effect on the name of a
    // real clock.
    EXPECT_EQ(RTM_DOMAIN_MGR::get_clock_name(2, false), "ddr_clk");
}

TEST_F(RtmDomainMgr, QueriesCheckIndexesAndIds)
{
    RTM_DOMAIN_MGR mgr;
    bool found = false;
    mgr.find_or_create_ct_index(1, 1, found);
    mgr.find_or_create_ct_index(-5, 3, found);  // stored unchecked
    mgr.find_or_create_ct_index(3, -5, found);
    // With three transfers this is 3, the lowest invalid index, so a check that allowed one index
    // too many would fail.
    const unsigned past_end = mgr.get_num_ct();

    const char* const bad_index = "ct_index < m_reverse_ct_mapper.size()";
    EXPECT_EQ(internal_error_of([&] { mgr.get_clk_pair(past_end); }), bad_index);
    EXPECT_EQ(internal_error_of([&] { mgr.get_domain_pair(past_end); }), bad_index);
    EXPECT_EQ(internal_error_of([&] { mgr.is_cross_clock_transfer(past_end); }), bad_index);
    EXPECT_EQ(internal_error_of([&] { mgr.get_clock_transfer_string_from_ct(past_end); }), bad_index);

    // Creating a transfer accepts negative ids below -1, and the queries are what reject them.
    // Transfer 1 has -5 as its source and transfer 2 has it as its destination, so both sides are
    // covered.
    EXPECT_EQ(internal_error_of([&] { mgr.get_domain_pair(1); }), "domain_pair.first == -1");
    EXPECT_EQ(internal_error_of([&] { mgr.get_domain_pair(2); }), "domain_pair.second == -1");
    EXPECT_EQ(internal_error_of([&] { mgr.get_clock_transfer_string_from_ct(1); }), "clk_id == -1");
    EXPECT_EQ(internal_error_of([&] { mgr.get_clock_transfer_string_from_ct(2); }), "clk_id == -1");
    // With the flag given, the one negative id accepted is -1. Without it, as in the next line, no
    // negative id is accepted, since the side of the port would be unknown.
    EXPECT_EQ(internal_error_of([] { RTM_DOMAIN_MGR::get_clock_name(-2, true); }), "clk_id == -1");
    EXPECT_EQ(internal_error_of([] { RTM_DOMAIN_MGR::get_clock_name(-1); }), "clk_id >= 0");

    // Without a host clock utility only the top-level ports have names.
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    EXPECT_EQ(RTM_DOMAIN_MGR::get_clock_name(-1, true), "Top-level Input ports");
    EXPECT_EQ(RTM_DOMAIN_MGR::get_clock_name(-1, false), "Top-level Output ports");
    EXPECT_EQ(internal_error_of([] { RTM_DOMAIN_MGR::get_clock_name(0, true); }), "clock_util");
    EXPECT_EQ(internal_error_of([] { RTM_DOMAIN_MGR::get_clock_name(0); }), "clock_util");
    // Transfer 0 is (1, 1), which loaded a name from the engine before and now has none to ask, so
    // the text functions also need a current engine.
    EXPECT_EQ(internal_error_of([&] { mgr.get_clock_transfer_string_from_ct(0); }), "clock_util");
}

TEST_F(RtmDomainMgr, SuperCtTextsAndDump)
{
    // SCT 0 = {0, 2}, SCT 1 = {1}.
    PEEK_DOMAIN_MGR mgr = grouped({{3, 3}, {-1, 0}, {3, 4}}, {{0, 2}});
    // The texts of the member transfers are joined with a comma in index order, 0 before 2.
    EXPECT_EQ(mgr.get_clock_transfer_string_from_super_ct(0),
              "Clock Domain core_clk, Transfer from core_clk to io_clk");
    EXPECT_EQ(mgr.get_clock_transfer_string_from_super_ct(1), "Transfer from Top-level Input ports to sys_clk");
    // A number without members gives an empty text, not an internal error.
    EXPECT_EQ(mgr.get_clock_transfer_string_from_super_ct(7), "");
    // A transfer made after the grouping has no SCT yet.
    bool found = false;
    mgr.find_or_create_ct_index(4, 4, found);
    // The text is gathered by looking up the super clock transfer of every transfer. One ungrouped
    // transfer therefore makes the call fail even for group 0, to which it does not belong.
    EXPECT_EQ(internal_error_of([&] { mgr.get_clock_transfer_string_from_super_ct(0); }), "ct_index = 3 size = 3");

    msg_clear_records();
    mgr.dump_ct_index_list();
    std::vector<std::string> dumped = lines();
    // One heading and four transfers. The dump prints the ungrouped transfer 3 too, since it needs
    // no super clock transfer.
    ASSERT_EQ(dumped.size(), 5u);
    EXPECT_EQ(dumped[0], "Clock Transfer Map:");
    // The lines follow the map's order; compare them as a set.
    std::sort(dumped.begin() + 1, dumped.end());
    EXPECT_EQ(dumped, (std::vector<std::string>{"Clock Transfer Map:", "0: 3 (core_clk) --> 3 (core_clk)",
                                                "1: -1 (Top-level Input ports) --> 0 (sys_clk)",
                                                "2: 3 (core_clk) --> 4 (io_clk)", "3: 4 (io_clk) --> 4 (io_clk)"}));
}

TEST_F(RtmDomainMgr, SnapshotRoundTrip)
{
    // (2, 2), (-1, 2), (2, -1) in one SCT; then one with the union-find
    // root 2 for {0, 2}, so parents differ from SCTs; then one that grew
    // its map several times.
    std::vector<std::pair<int, int>> many;
    std::vector<std::pair<unsigned, unsigned>> many_unions;
    // i % 23 and i / 23 together determine i, so these are 300 distinct pairs, with -1 among the
    // sources.
    for (int i = 0; i < 300; ++i) many.emplace_back(i % 23 - 1, i / 23);
    // Joins each index from 7 on to its remainder modulo 7. This leaves 7 groups, each with one of
    // the indexes 0 to 6 as its first member.
    for (unsigned i = 7; i < 300; ++i) many_unions.emplace_back(i, i % 7);
    const PEEK_DOMAIN_MGR managers[] = {
        grouped({{2, 2}, {-1, 2}, {2, -1}}, {{0, 1}, {1, 2}}),
        grouped({{0, 0}, {1, 1}, {0, 1}}, {{2, 0}}),
        grouped(many, many_unions),
        PEEK_DOMAIN_MGR(),
    };
    // Makes sure the second manager really has parents that differ from its super clock transfers,
    // {2, 1, 2} against {0, 1, 0}. Without that difference the later check on loaded parents would
    // prove little.
    ASSERT_EQ(managers[1].m_ct_to_parent_ct_mapper, (std::vector<unsigned>{2, 1, 2}));

    for (const PEEK_DOMAIN_MGR& mgr : managers) {
        const json::Object obj = mgr.to_json();
        // Keys in their order; one element per transfer with its members in
        // order and -1 kept in the pairs.
        std::vector<std::string> keys;
        for (const auto& item : obj.items()) keys.push_back(item.key());
        ASSERT_EQ(keys, (std::vector<std::string>{"num_sct", "ct_sct_list"}));
        EXPECT_EQ(obj["num_sct"], mgr.get_num_superct());
        ASSERT_EQ(obj["ct_sct_list"].size(), mgr.get_num_ct());
        // The order of the elements is left open. Each element is matched through its own "ct",
        // and as many distinct indexes as elements means that none is repeated.
        std::set<unsigned> cts;
        for (const json::Object& element : obj["ct_sct_list"]) {
            std::vector<std::string> members;
            for (const auto& item : element.items()) members.push_back(item.key());
            ASSERT_EQ(members, (std::vector<std::string>{"src_clk_id", "dst_clk_id", "ct", "sct"}));
            const unsigned ct = element["ct"];
            cts.insert(ct);
            EXPECT_EQ(std::make_pair(element["src_clk_id"].get<int>(), element["dst_clk_id"].get<int>()),
                      mgr.m_reverse_ct_mapper[ct]);
            EXPECT_EQ(element["sct"], mgr.m_ct_to_super_ct_mapper[ct]);
        }
        EXPECT_EQ(cts.size(), mgr.get_num_ct());

        // Through the text form, elements reversed, into a manager that held
        // something else.
        json::Object reread = json::Object::parse(obj.dump(2));
        // With the elements reversed, a load that numbered by position instead of by "ct" would
        // give different tables.
        std::reverse(reread["ct_sct_list"].begin(), reread["ct_sct_list"].end());
        PEEK_DOMAIN_MGR loaded = grouped({{4, 1}, {1, 4}, {9, 9}, {8, 8}}, {});
        loaded.load_data_from_json(reread);
        EXPECT_TRUE(content_of(loaded) == content_of(mgr)) << mgr.get_num_ct();
        // The snapshot has no parents: a loaded manager's parents are SCTs.
        EXPECT_EQ(loaded.m_ct_to_parent_ct_mapper, mgr.m_ct_to_super_ct_mapper);
        // Numbering goes on after the loaded indexes.
        bool found = true;
        // The next index equals the number of loaded transfers, which also shows that the four
        // transfers held before the load no longer count.
        EXPECT_EQ(loaded.find_or_create_ct_index(100, 100, found), mgr.get_num_ct());
    }
}

TEST_F(RtmDomainMgr, SnapshotNumbersTruncateTowardZero)
{
    // The first element truncates to pair (-1, 3), index 1, group 0, and the second to pair (2,
    // -1), index 0, group 1, so the tables come out in the opposite order. Rounding down instead
    // would turn -1.5 into -2 and -0.5 into -1, both out of range.
    const json::Object obj = json::Object::parse(R"({"num_sct": 2.9, "ct_sct_list": [
        {"src_clk_id": -1.5, "dst_clk_id": 3.99, "ct": 1.7, "sct": 0.99},
        {"src_clk_id": 2, "dst_clk_id": -1.2, "ct": -0.5, "sct": 1.5}]})");
    PEEK_DOMAIN_MGR mgr;
    mgr.load_data_from_json(obj);
    EXPECT_EQ(mgr.get_num_superct(), 2u);
    EXPECT_EQ(mgr.m_reverse_ct_mapper, (std::vector<std::pair<int, int>>{{2, -1}, {-1, 3}}));
    EXPECT_EQ(mgr.m_ct_to_super_ct_mapper, (std::vector<unsigned>{1, 0}));
}

TEST_F(RtmDomainMgr, MalformedSnapshotsAreRejectedWhole)
{
    const std::string good0 = R"({"src_clk_id": 0, "dst_clk_id": 1, "ct": 0, "sct": 0})";
    const std::string good1 = R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 1, "sct": 1})";
    // Builds a snapshot whose element 0 is good and whose element 1 is the given text, which is
    // why the errors name element 1. Taking num_sct as text allows values such as -1 to be written
    // in.
    auto snapshot = [&](const std::string& num_sct, const std::string& second) {
        return R"({"num_sct": )" + num_sct + R"(, "ct_sct_list": [)" + good0 + ", " + second + "]}";
    };
    // Each case pairs a snapshot with the full text of the error it must raise. An upper bound can
    // be -1: with "num_sct" 0 and one transfer, the count itself is in range but no group number
    // is, so the message says "expected 0 to -1".
    struct CASE
    {
        std::string text;
        std::string error;
    };
    const std::string element1 = R"("ct" of element 1 of "ct_sct_list")";
    const CASE cases[] = {
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 1})"), "Object member not found: sct"},
        {R"({"ct_sct_list": []})", "Object member not found: num_sct"},
        {R"({"num_sct": 0})", "Object member not found: ct_sct_list"},
        {R"({"num_sct": 0, "ct_sct_list": {}})", "Bad cast"},
        {R"({"num_sct": "0", "ct_sct_list": []})", "Bad cast"},
        {snapshot("2", "[1]"), "Bad cast"},
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": "1", "sct": 1})"), "Bad cast"},
        {R"([])", "Bad cast"},
        // Indexes must be 0 to n-1, each once.
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 2, "sct": 1})"),
         "Bad domain snapshot: " + element1 + " is 2, expected 0 to 1"},
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 4000000000, "sct": 1})"),
         "Bad domain snapshot: " + element1 + " is 4000000000, expected 0 to 1"},
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": -1, "sct": 1})"),
         "Bad domain snapshot: " + element1 + " is -1, expected 0 to 1"},
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 0, "sct": 1})"),
         "Bad domain snapshot: " + element1 + " repeats 0"},
        {snapshot("2", R"({"src_clk_id": 0, "dst_clk_id": 1, "ct": 1, "sct": 1})"),
         R"(Bad domain snapshot: element 1 of "ct_sct_list" repeats the pair (0, 1))"},
        // Clock ids -1 or greater, within 32 bits.
        {snapshot("2", R"({"src_clk_id": -2, "dst_clk_id": 1, "ct": 1, "sct": 1})"),
         R"(Bad domain snapshot: "src_clk_id" of element 1 of "ct_sct_list" is -2, expected -1 to 2147483647)"},
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 3000000000, "ct": 1, "sct": 1})"),
         R"(Bad domain snapshot: "dst_clk_id" of element 1 of "ct_sct_list" is 3000000000, expected -1 to 2147483647)"},
        // SCTs below "num_sct", which is at most the transfer count.
        {snapshot("2", R"({"src_clk_id": 1, "dst_clk_id": 1, "ct": 1, "sct": 2})"),
         R"(Bad domain snapshot: "sct" of element 1 of "ct_sct_list" is 2, expected 0 to 1)"},
        {snapshot("3", good1), R"(Bad domain snapshot: "num_sct" is 3, expected 0 to 2)"},
        {snapshot("-1", good1), R"(Bad domain snapshot: "num_sct" is -1, expected 0 to 2)"},
        {R"({"num_sct": 0, "ct_sct_list": [{"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0}]})",
         R"(Bad domain snapshot: "sct" of element 0 of "ct_sct_list" is 0, expected 0 to -1)"},
    };
    // A good snapshot of the same form loads.
    PEEK_DOMAIN_MGR fresh;
    // Shows that the frame and both good elements are accepted, so the rejections below come from
    // the part each case changes.
    fresh.load_data_from_json(json::Object::parse(snapshot("2", good1)));
    EXPECT_EQ(fresh.get_num_ct(), 2u);

    // This grouping has super clock transfers {0, 0, 1} but parents {0, 0, 2}. Since the two
    // tables differ, a rejected load that had already overwritten the parents with group numbers
    // would be noticed.
    const PEEK_DOMAIN_MGR before = grouped({{3, 3}, {3, 4}, {-1, -1}}, {{0, 1}});
    for (const CASE& c : cases) {
        // Each case starts from a new copy, so a case that did change the manager cannot affect
        // the next one.
        PEEK_DOMAIN_MGR mgr = before;
        std::string error = "<none>";
        try {
            mgr.load_data_from_json(json::Object::parse(c.text));
        } catch (const json::Exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(content_of(mgr) == content_of(before)) << c.text;
        EXPECT_EQ(mgr.m_ct_to_parent_ct_mapper, before.m_ct_to_parent_ct_mapper) << c.text;
    }
}

TEST_F(RtmDomainMgr, EmptySnapshot)
{
    const json::Object obj = RTM_DOMAIN_MGR().to_json();
    // An empty manager still writes both keys, because a load rejects a snapshot that lacks either
    // of them.
    EXPECT_EQ(obj.dump(), R"({"num_sct":0,"ct_sct_list":[]})");
    PEEK_DOMAIN_MGR mgr = grouped({{1, 2}}, {});
    mgr.load_data_from_json(obj);
    EXPECT_EQ(mgr.get_num_ct(), 0u);
    EXPECT_EQ(mgr.get_num_superct(), 0u);
    EXPECT_TRUE(mgr.m_reverse_ct_mapper.empty());
    EXPECT_TRUE(mgr.m_ct_to_super_ct_mapper.empty());
    EXPECT_TRUE(mgr.m_ct_to_parent_ct_mapper.empty());
    // A transfer without an SCT cannot be written.
    bool found = false;
    mgr.find_or_create_ct_index(0, 0, found);
    // Each element holds a group number, so writing a snapshot requires that the last grouping
    // covers all transfers.
    EXPECT_EQ(internal_error_of([&] { mgr.to_json(); }), "ct_index = 0 size = 0");
}

TEST_F(RtmDomainMgr, GroupingComparison)
{
    struct CASE
    {
        const char* what;
        unsigned this_n;
        std::vector<std::pair<unsigned, unsigned>> this_unions;
        unsigned other_n;
        std::vector<std::pair<unsigned, unsigned>> other_unions;
        // True when transfers that share a super clock transfer in this manager also share one in
        // the other. Transfers known to one manager alone do not count. With 0 and 1 apart here
        // but joined through transfer 2 in the other, this direction holds and the reverse fails.
        bool this_in_other;  // this.do_cts_belong_to_same_supercts(other)
        bool other_in_this;
    };
    const CASE cases[] = {
        {"empty", 0, {}, 0, {}, true, true},
        {"all distinct in both", 3, {}, 4, {{3, 0}}, true, true},
        {"this joins, other splits", 2, {{0, 1}}, 2, {}, false, true},
        {"same groups, other adds one", 3, {{0, 2}}, 4, {{2, 0}, {3, 1}}, true, true},
        {"new transfer joins two groups", 2, {}, 3, {{0, 2}, {2, 1}}, true, false},
    };
    for (const CASE& c : cases) {
        PEEK_DOMAIN_MGR this_mgr, other_mgr;
        add_transfers(this_mgr, c.this_n);
        add_transfers(other_mgr, c.other_n);
        regroup(this_mgr, c.this_unions);
        regroup(other_mgr, c.other_unions);
        EXPECT_EQ(this_mgr.do_cts_belong_to_same_supercts(other_mgr), c.this_in_other) << c.what;
        EXPECT_EQ(other_mgr.do_cts_belong_to_same_supercts(this_mgr), c.other_in_this) << c.what;
        // The compatibility check raises an internal error unless the other manager has more
        // transfers, so cases of equal size are left out. Where it runs, it must agree with both
        // directions holding together.
        if (c.other_n > c.this_n) {
            EXPECT_EQ(this_mgr.is_compatible_with(other_mgr), c.this_in_other && c.other_in_this) << c.what;
        }
    }
}

TEST_F(RtmDomainMgr, CompatibilityNumberingErrors)
{
    const PEEK_DOMAIN_MGR old_mgr = grouped({{1, 1}, {1, 2}}, {});
    // The other manager must have strictly more transfers, so comparing a manager with itself is
    // an error and not a trivial yes.
    EXPECT_EQ(internal_error_of([&] { old_mgr.is_compatible_with(old_mgr); }),
              "other_domain_mgr.get_num_ct() > get_num_ct()");
    EXPECT_EQ(internal_error_of([&] { old_mgr.is_compatible_with(RTM_DOMAIN_MGR()); }),
              "other_domain_mgr.get_num_ct() > get_num_ct()");
    // Other numbers (1, 2) as 2.
    const PEEK_DOMAIN_MGR renumbered = grouped({{1, 1}, {5, 5}, {1, 2}}, {});
    // Here (1, 2) has index 1 in old_mgr and 2 in the other. Shared pairs must keep their indexes,
    // and a difference is an internal error, not an answer of false.
    EXPECT_EQ(internal_error_of([&] { old_mgr.is_compatible_with(renumbered); }),
              "found && other_ct_idx == this_ct_idx");
    const PEEK_DOMAIN_MGR missing = grouped({{1, 1}, {2, 1}, {1, 2}}, {});
    EXPECT_EQ(internal_error_of([&] { old_mgr.is_compatible_with(missing); }), "found && other_ct_idx == this_ct_idx");
    // Merging a pair this manager already holds under another index.
    PEEK_DOMAIN_MGR target = old_mgr;
    EXPECT_EQ(internal_error_of([&] { target.add_missing_cts(renumbered); }), "this_ct_idx == other_ct_idx");
}

TEST_F(RtmDomainMgr, MergeOfAGrownCopy)
{
    // The timing analysis' sequence: copy, grow, regroup the copy, check, merge.
    PEEK_DOMAIN_MGR old_mgr = grouped({{1, 1}, {1, 2}}, {{0, 1}});
    PEEK_DOMAIN_MGR new_mgr = old_mgr;
    add_pairs(new_mgr, {{2, 2}, {-1, 3}});
    // The regrouping starts from singletons, so the old union {0, 1} is listed again. Together the
    // three unions put all four transfers into one group.
    regroup(new_mgr, {{0, 1}, {1, 2}, {3, 2}});
    // An added transfer that formed a group of its own would raise this count. The merge needs an
    // old member in each added transfer's group, so equal counts and compatibility are established
    // first.
    ASSERT_EQ(new_mgr.get_num_superct(), old_mgr.get_num_superct());
    ASSERT_TRUE(old_mgr.is_compatible_with(new_mgr));

    const int64_t count_before = transfer_count_stat();
    msg_clear_records();
    old_mgr.add_missing_cts(new_mgr);
    // The merge creates transfers the usual way, so the counter and the debug lines show the two
    // added ones and not the two already held.
    EXPECT_EQ(transfer_count_stat() - count_before, 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{"clk pair index 2 assigned to src/dst pair (2, 2)",
                                                 "clk pair index 3 assigned to src/dst pair (-1, 3)"}));
    EXPECT_EQ(old_mgr.m_reverse_ct_mapper, new_mgr.m_reverse_ct_mapper);
    EXPECT_EQ(old_mgr.m_ct_to_super_ct_mapper, (std::vector<unsigned>{0, 0, 0, 0}));
    // Checks that the four parents are equal without fixing which member is the root.
    EXPECT_EQ(old_mgr.m_ct_to_parent_ct_mapper, std::vector<unsigned>(4, old_mgr.m_ct_to_parent_ct_mapper[0]));
    EXPECT_EQ(old_mgr.get_num_superct(), 1u);
    EXPECT_EQ(old_mgr.get_domain_pair(3), std::make_pair(-2, 3));
}

TEST_F(RtmDomainMgr, MergedTransfersJoinTheirGroup)
{
    // Old: transfers 0 .. old_n-1 with the old unions. New: grown to new_n
    // and regrouped. Other's parent of an added transfer may be the added
    // transfer itself or a later one; the SCT then still comes from the
    // group's old members.
    struct CASE
    {
        const char* what;
        unsigned old_n;
        std::vector<std::pair<unsigned, unsigned>> old_unions;
        unsigned new_n;
        std::vector<std::pair<unsigned, unsigned>> new_unions;
        std::vector<unsigned> sct;
        std::vector<unsigned> parent;
    };
    const CASE cases[] = {
        {"parent is an old transfer", 2, {}, 3, {{1, 2}}, {0, 1, 1}, {0, 1, 1}},
        {"parent is the added transfer", 2, {}, 3, {{2, 1}}, {0, 1, 1}, {0, 1, 1}},
        {"parent is a later added transfer", 2, {}, 4, {{3, 1}, {3, 2}}, {0, 1, 1, 1}, {0, 1, 1, 1}},
        {"old root kept", 3, {{2, 0}}, 5, {{4, 0}, {4, 2}, {3, 1}}, {0, 1, 0, 1, 0}, {2, 1, 2, 1, 2}},
    };
    // In the third case the other's root is 3, which does not exist yet when transfer 2 is added.
    // The old member 1 supplies group 1 and parent 1 instead. In the last case the other's roots
    // are 3 and 4, while the old manager has root 2 for {0, 2}. Transfer 4 therefore takes parent
    // 2 and transfer 3 takes parent 1.
    for (const CASE& c : cases) {
        PEEK_DOMAIN_MGR old_mgr;
        add_transfers(old_mgr, c.old_n);
        regroup(old_mgr, c.old_unions);
        PEEK_DOMAIN_MGR new_mgr = old_mgr;
        add_transfers(new_mgr, c.new_n);
        regroup(new_mgr, c.new_unions);
        ASSERT_EQ(new_mgr.get_num_superct(), old_mgr.get_num_superct()) << c.what;
        ASSERT_TRUE(old_mgr.is_compatible_with(new_mgr)) << c.what;
        old_mgr.add_missing_cts(new_mgr);
        EXPECT_EQ(old_mgr.m_ct_to_super_ct_mapper, c.sct) << c.what;
        EXPECT_EQ(old_mgr.m_ct_to_parent_ct_mapper, c.parent) << c.what;
        EXPECT_EQ(old_mgr.get_num_ct(), c.new_n) << c.what;
    }

    // A group of other without an old member cannot be placed (other is then
    // not compatible; the merge refuses rather than guess).
    PEEK_DOMAIN_MGR old_mgr;
    add_transfers(old_mgr, 2);
    regroup(old_mgr, {});
    PEEK_DOMAIN_MGR new_mgr = old_mgr;
    add_transfers(new_mgr, 3);
    // The groups become {0, 1} and {2}. Their number is still 2, so comparing counts would not
    // notice the problem; the compatibility check does, because 0 and 1 are apart in old_mgr.
    // Transfer 2 has no old group to join.
    regroup(new_mgr, {{0, 1}});
    ASSERT_FALSE(old_mgr.is_compatible_with(new_mgr));
    EXPECT_EQ(internal_error_of([&] { old_mgr.add_missing_cts(new_mgr); }), "group_member_ct < num_ct_at_entry");
}

TEST_F(RtmDomainMgr, MergeIntoALoadedManager)
{
    // A loaded manager's parents hold SCTs: (1, 1) is SCT 1 and (2, 2) SCT 0.
    PEEK_DOMAIN_MGR old_mgr;
    old_mgr.load_data_from_json(json::Object::parse(R"({"num_sct": 2, "ct_sct_list": [
        {"src_clk_id": 1, "dst_clk_id": 1, "ct": 0, "sct": 1},
        {"src_clk_id": 2, "dst_clk_id": 2, "ct": 1, "sct": 0}]})"));
    PEEK_DOMAIN_MGR new_mgr = old_mgr;
    add_pairs(new_mgr, {{1, 3}});
    // In new_mgr the group of (1, 1) and (1, 3) is numbered 0, while old_mgr calls the group of
    // (1, 1) number 1. Compatibility compares the groupings, not their numbers, so the difference
    // is allowed.
    regroup(new_mgr, {{0, 2}});  // (1, 3) joins (1, 1)
    ASSERT_TRUE(old_mgr.is_compatible_with(new_mgr));
    old_mgr.add_missing_cts(new_mgr);
    // Taking the number from new_mgr would give 0. So would using the loaded parent of transfer 0,
    // which is 1, as a transfer index, since transfer 1 is in group 0. The result 1 comes from the
    // old member's own super clock transfer.
    EXPECT_EQ(old_mgr.find_super_ct_index(2), 1u);
}
