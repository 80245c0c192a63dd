// The clock-transfer view of the timing analysis: requirement records and
// clamp, super-clock-transfer grouping, node predicates, the cross-clock and
// multi-requirement restrictions, isolated slots and atom skip states. The
// per-edge clock data comes from a small concrete analysis whose tables the
// tests fill.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/config/rtm_stats.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using EDGE_REQS = RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS;
using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;
using CFG = RTM_CFG;
// A requirement that is absent. It can also be added like a number, and then it counts as a
// sighting.
constexpr int NO_REQ = EDGE_REQS::NO_REQ;

// Clock transfers and requirements per host edge from tables; node lists
// follow the fanout and synchronous-fanin edges of the host view.
class TEST_TIMING_ANALYSIS : public RTM_COMMON_TIMING_ANALYSIS
{
public:
    // Clears the caller's list first, so nothing is left over from an earlier query. An edge
    // without a table entry has no transfers, which is how the tests leave most of the netlist out
    // of play.
    void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const override
    {
        ct_list.clear();
        auto it = m_cts.find(edge->get_id());
        if (it == m_cts.end()) return;
        for (unsigned int ct : it->second) ct_list.push_back(ct);
    }
    // A retiming edge reads the tables of the host edge it mirrors.
    void get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const override
    {
        // Counted before the work is handed to the host-edge overload, so a test can see that the
        // retiming form was reached.
        ++m_rtm_queries;
        get_ct_id_list(static_cast<const TDB_EDGE*>(edge->get_tdb_edge(m_tdb_netlist)), ct_list);
    }
    // Nothing has to be fetched, since the tables are filled by hand. The worst slack below is a
    // constant, because the slack test writes the per-transfer vectors directly.
    void set_obtain_ct_data() override {}
    int get_wc_slack(const TDB_EDGE*, bool) const override { return 0; }
    void get_cts_for_node(const TDB_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override
    {
        node_cts(RNL_NODE_P(node), ct_list, direction);
    }
    void get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override
    {
        ++m_rtm_queries;
        node_cts(RNL_NODE_P(node), ct_list, direction);
    }
    // Collects the transfers of a node from its edges, so tests fill edges only and node lists
    // follow. The counter lets a test prove that a pass visited no node at all.
    void node_cts(RNL_NODE_P n, CT_LIST& ct_list, DIRECTION direction) const
    {
        ++m_node_queries;
        ct_list.clear();
        // The overrides in this class hide the base class's overloads of the same names. The
        // using-declarations below bring those back into reach.
        auto add = [&](RNL_EDGE_RANGE range) {
            for (RNL_EDGE_ITER it = range.first; it != range.second; ++it) {
                CT_LIST edge_cts;
                get_ct_id_list(*it, edge_cts);
                for (unsigned int ct : edge_cts) ct_list.push_back(ct);
            }
        };
        // Written as exclusions, so a direction other than fan-in or fan-out takes both sides.
        if (direction != DIRECTION_FANIN) add(n.fanouts(m_rnl_netlist));
        if (direction != DIRECTION_FANOUT) add(n.synch_edges(m_rnl_netlist));
        // std::unique drops neighbours only, so the sort must come first. A transfer seen on
        // several edges then counts once, and the list is ascending, which the expected
        // multi-clock lists rely on.
        std::sort(ct_list.begin(), ct_list.end());
        ct_list.erase(std::unique(ct_list.begin(), ct_list.end()), ct_list.end());
    }
    EDGE_REQS get_edge_reqs(const TDB_EDGE* edge) const override
    {
        // An edge without an entry gives a default record, which means no requirement.
        auto it = m_reqs.find(edge->get_id());
        return it == m_reqs.end() ? EDGE_REQS() : it->second;
    }
    EDGE_REQS get_edge_reqs(const RTM_EDGE* edge) const override
    {
        ++m_rtm_queries;
        return get_edge_reqs(static_cast<const TDB_EDGE*>(edge->get_tdb_edge(m_tdb_netlist)));
    }
    using RTM_COMMON_TIMING_ANALYSIS::get_ct_id_list;
    using RTM_COMMON_TIMING_ANALYSIS::get_cts_for_node;
    using RTM_COMMON_TIMING_ANALYSIS::get_edge_reqs;

    // Both tables are keyed by host edge id. make_analysis leaves them and the transfer numbering
    // alone, so a test may fill them before or between calls, and one that starts a new case has
    // to clear them itself.
    std::map<int, std::vector<unsigned int>> m_cts;
    std::map<int, EDGE_REQS> m_reqs;
    // Mutable because the queries are const, and atomic because the collection pass may run them
    // on several workers at once.
    mutable std::atomic<int> m_node_queries{0};
    mutable std::atomic<int> m_rtm_queries{0};  // calls of the retiming-netlist forms
};

// Adds in the given order, which matters: the first value is the one that all later values are
// compared with.
EDGE_REQS l_reqs(const std::vector<int>& values)
{
    EDGE_REQS r;
    for (int v : values) r.add_req(v);
    return r;
}

// The engine's process-wide Skyhop flag for a scope.
class SCOPED_SKYHOP
{
public:
    // Saves the old flag and restores it when the scope ends, also when a failed ASSERT leaves the
    // test early.
    explicit SCOPED_SKYHOP(bool on) : m_old(CFG::RTM_ENABLE_SKYHOP_COMPILE) { CFG::RTM_ENABLE_SKYHOP_COMPILE = on; }
    ~SCOPED_SKYHOP() { CFG::RTM_ENABLE_SKYHOP_COMPILE = m_old; }

private:
    bool m_old;
};

}  // namespace

// ---------------------------------------------------------------------------
// Records and predicates without a netlist
// ---------------------------------------------------------------------------

TEST(RtmCommonTimingAnalysisRecords, EdgeReqsCountDistinctSightingsOfTheFirst)
{
    struct CASE
    {
        std::vector<int> added;
        int req1, req2, count;
        bool multi;
    };
    // A value equal to the first changes nothing. Any other value raises the count and replaces
    // the second requirement. For 500, 500, 800, 900 the second 500 is ignored, 800 gives count 2,
    // and 900 gives count 3 and becomes the second requirement. In 500, 800, 500 the last value
    // equals the first, so 800 stays.
    const CASE cases[] = {
        {{}, NO_REQ, NO_REQ, 0, false},
        {{500, 500}, 500, NO_REQ, 1, false},
        {{500, 500, 800, 900}, 500, 900, 3, true},
        {{500, 800, 500}, 500, 800, 2, true},
        {{NO_REQ, 1000}, NO_REQ, 1000, 2, true},  // "none" is compared like any requirement
    };
    for (const CASE& c : cases) {
        const EDGE_REQS r = l_reqs(c.added);
        EXPECT_EQ(r.get_first_req(), c.req1);
        EXPECT_EQ(r.get_second_req(), c.req2) << c.added.size();
        EXPECT_EQ(r.get_count(), c.count);
        EXPECT_EQ(r.is_multi_req(), c.multi);
        EXPECT_EQ(r.is_no_req(), c.count == 0);
    }
    // Clearing a record has to give the same state as one that was never filled.
    EDGE_REQS r = l_reqs({1, 2});
    r.set_to_no_req();
    EXPECT_EQ(r, EDGE_REQS());
}

TEST(RtmCommonTimingAnalysisRecords, RequirementClampPerCreator)
{
    struct CASE
    {
        bool clamp_min, clamp_max;
        int in, out;
    };
    // The bounds in force are 50 and 30000, and each has its own switch. With both on, 20 becomes
    // 50 and 40000 becomes 30000, while 1000 and the bound 30000 itself pass unchanged. With only
    // the upper bound on, 20 stays 20.
    const CASE cases[] = {
        {true, false, 20, 50},        // retimer
        {true, false, 40000, 40000},  // retimer: no upper bound
        {true, true, 20, 50},         // prediction: below the minimum, no maximum test
        {true, true, 40000, 30000},   // prediction
        {true, true, 30000, 30000},   {true, true, 1000, 1000}, {false, false, 20, 20},  // depopulation
        {false, false, 40000, 40000}, {false, true, 20, 20},    {true, false, 50, 50},
    };
    TEST_TIMING_ANALYSIS ta;
    for (const CASE& c : cases) {
        ta.m_clamp_min_requirement = c.clamp_min;
        ta.m_clamp_max_requirement = c.clamp_max;
        EXPECT_EQ(ta.calculate_adjusted_sub_domain_requirement(c.in), c.out)
            << c.clamp_min << c.clamp_max << " " << c.in;
    }
    // Set after ta was constructed and still effective, so the minimum is read at the time of the
    // call: 60 now becomes 100 instead of passing as it would with 50.
    SCOPED_OPTION<decltype(CFG::RTM_MIN_ALLOWABLE_REQUIREMENT)> min(CFG::RTM_MIN_ALLOWABLE_REQUIREMENT, 100);
    ta.m_clamp_min_requirement = true;
    EXPECT_EQ(ta.calculate_adjusted_sub_domain_requirement(60), 100);
}

TEST(RtmCommonTimingAnalysisRecords, SubDomainTypeFilter)
{
    EXPECT_TRUE(RTM_COMMON_TIMING_ANALYSIS::should_analyze_domain_type(TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL));
    EXPECT_TRUE(RTM_COMMON_TIMING_ANALYSIS::should_analyze_domain_type(TDC_ACCESSORIES_DOMAIN_TYPE_6));
    EXPECT_FALSE(RTM_COMMON_TIMING_ANALYSIS::should_analyze_domain_type(TDC_ACCESSORIES_DOMAIN_TYPE_4));
    // A type the filter does not know raises an internal error instead of being silently skipped.
    // The value is cast because it is outside the named ones used above.
    const std::string text = internal_error_text(
        [] { RTM_COMMON_TIMING_ANALYSIS::should_analyze_domain_type(static_cast<e_tdc_accessories_domain_type>(3)); });
    EXPECT_NE(text.find("WARNING: unexpected domain_type 3 in rtm tdc subdomain callback"), std::string::npos) << text;
}

TEST(RtmCommonTimingAnalysisRecords, SlackCallbackBaseAcceptsValidNonFalsePathRecords)
{
    // Negative slack is ordinary and accepted: -20 passes. Rejected are the invalid-slack value
    // and any record of a false path, even one with a slack of 100.
    STA_SUB_DOMAIN plain;
    STA_SUB_DOMAIN false_path;
    false_path.false_path = true;
    RTM_SLACK_CALCULATOR_CALLBACK_BASE cb;
    EXPECT_TRUE(cb.is_valid_slack(STA_SLACK_CALCULATOR_HELPER(&plain, 1, -20, 0, 0, nullptr)));
    EXPECT_FALSE(cb.is_valid_slack(STA_SLACK_CALCULATOR_HELPER(&plain, 1, STA_INVALID_SLACK, 0, 0, nullptr)));
    EXPECT_FALSE(cb.is_valid_slack(STA_SLACK_CALCULATOR_HELPER(&false_path, 1, 100, 0, 0, nullptr)));
}

// ---------------------------------------------------------------------------
// Fixture: a hand-built host netlist with its slots and skip rules
// ---------------------------------------------------------------------------

namespace {

class RtmCommonTimingAnalysis : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmCommonTimingAnalysis()
    {
        m_timed_edges = true;
        // Statistics and message records are process-wide, so counts and log look-ups would
        // otherwise see what an earlier test left.
        RTM_STATS::reset_stats();
        msg_clear_records();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }
    ~RtmCommonTimingAnalysis() override
    {
        // The constraint graph points into the stores of the base classes, so it is released
        // first, while those still exist.
        m_graph.reset();
        m_mode_dt.reset();
    }

    // The slots, skip rules and stores over the netlist as built, and the
    // analysis bound to them (retimer, prediction or depopulation mode).
    void make_analysis(bool racad = false, bool depop = false)
    {
        // Repeated calls are allowed. The graph refers to the stores that are about to be rebuilt,
        // so it is dropped before them, and a test that needs one calls make_graph again.
        m_graph.reset();
        m_mode_dt.reset();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        RTM_DONT_TOUCH_MGR* dt = m_dt.get();
        // The mode is fixed when a don't-touch manager is constructed, so prediction and
        // depopulation get a manager of their own. make_graph uses m_dt, which is the analysis's
        // manager in retimer mode.
        if (racad || depop) {
            m_mode_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, racad,
                                                             depop, false);
            dt = m_mode_dt.get();
        }
        // The analysis is bound by setting its members one by one. All of them are plain pointers
        // or flags here, so a test can later null one to reach a precondition check.
        m_ta.m_racad_mode = racad;
        m_ta.m_depop_mode = depop;
        m_ta.m_tdb_netlist = &m_tdb;
        m_ta.m_skip = m_skip.get();
        m_ta.m_dont_touch_mgr = dt;
        m_ta.m_drix_slot_mgr = m_mgr.get();
        m_ta.m_rnl_netlist = &m_view;
        m_ta.m_ksf = &m_ksf;
        m_ta.m_atom_netlist = &m_atoms;
    }
    // The manager the analysis writes to, which in prediction and depopulation mode is m_mode_dt
    // and not m_dt.
    RTM_DONT_TOUCH_MGR& dt() { return *m_ta.m_dont_touch_mgr; }

    // A dual graph with one edge per keeper slot (in the given order), each
    // from node 2i+2 to node 2i+1, and its constraint graph.
    void make_graph(const std::vector<const TDB_NODE*>& keepers)
    {
        m_rdg->create_host_node();
        std::vector<unsigned int> nodes_in, nodes_out;
        for (unsigned int i = 0; i < keepers.size(); ++i) m_rdg->create_edge(rtm_test_slot_params(slot_of(keepers[i])));
        // The host is node 0, so keeper i owns nodes 2i + 1 and 2i + 2. For keepers a and b, the
        // edge of a runs from node 2 to node 1 and that of b from node 4 to node 3. The expected
        // frozen nodes are read off this numbering.
        for (unsigned int i = 0; i < keepers.size(); ++i) {
            m_rdg->create_node({i}, {});
            m_rdg->create_node({}, {i});
        }
        m_rdg->finalize_edges();
        m_graph = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_rdg.get(), m_dt.get(), &m_info, nullptr, *m_mgr, nullptr);
    }
    // a -> l -> b with the analysis, a dual graph on the two registers and
    // l's input in dual-graph node 1.
    struct CHAIN
    {
        FF a;
        LUT l;
        FF b;
    };
    CHAIN make_chain()
    {
        const FF a = ff("a");
        const LUT l = lut("l");
        const FF b = ff("b");
        join(a, l, b);
        make_analysis();
        make_graph({a.reg, b.reg});
        // Node 1 is also the destination of a's slot edge, so a record on l's input and a frozen
        // slot of a can both lead to node 1.
        m_node_map.set_id(RNL_NODE_P(l.in), 1);
        return CHAIN{a, l, b};
    }
    // The non-host ends of the don't-touch edges of the graph, sorted.
    std::vector<unsigned int> frozen_nodes() const
    {
        // A node is frozen by don't-touch edges between it and the host, so the end that is not
        // the host is the node. Edges in both directions would list it twice, which the sort and
        // unique below undo.
        std::vector<unsigned int> out;
        for (uint32_t e = 0; e < m_graph->get_num_edges(); ++e) {
            const RBF_EDGE& edge = m_graph->get_edge(e);
            if (edge.get_type() != RBF_EDGE::DONT_TOUCH) continue;
            const unsigned int host = m_rdg->get_host_node_id();
            out.push_back(edge.get_src_node_id() == host ? edge.get_dst_node_id() : edge.get_src_node_id());
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Returns the index of the transfer from clock src to clock dst, creating it when needed.
    // Indexes count up from 0 in order of creation, and asking again for the same pair gives the
    // same index. A source of -1 stands for the top-level port.
    unsigned int ct(int src, int dst)
    {
        bool found = false;
        return m_ta.m_rtm_domain_mgr.find_or_create_ct_index(src, dst, found);
    }
    // Searches the fan-out of s for an edge that ends at d. The result is null when there is none,
    // and set_edge would then dereference it, so the two nodes must be directly connected.
    TDB_EDGE* edge_between(const TDB_NODE* s, const TDB_NODE* d)
    {
        const RNL_EDGE_RANGE range = RNL_NODE_P(s).fanouts(&m_view);
        for (RNL_EDGE_ITER it = range.first; it != range.second; ++it)
            if ((*it).get_dst_id() == d->get_id()) return const_cast<TDB_EDGE*>((*it).get_tdb_edge());
        return nullptr;
    }
    // Replaces the edge's transfers. An empty requirement list leaves an existing requirement
    // entry in place, so reusing an edge without requirements needs the table cleared first.
    void set_edge(const TDB_EDGE* e, const std::vector<unsigned int>& cts, const std::vector<int>& reqs = {})
    {
        m_ta.m_cts[e->get_id()] = cts;
        if (!reqs.empty()) m_ta.m_reqs[e->get_id()] = l_reqs(reqs);
    }
    // The register's fanout edge to its output node and its data input edge.
    TDB_EDGE* out_edge(const FF& f) { return edge_between(f.reg, f.q); }
    TDB_EDGE* in_edge(const FF& f) { return edge_between(f.d, f.reg); }

    // Null when the slot has no record, so callers check that before they look at a detail.
    const RTM_DONT_TOUCH* slot_dt(const TDB_NODE* keeper) { return dt().get_dont_touch(slot_of(keeper)); }
    // The bits checked in this fixture, as the tests below pair them with what sets them: 25 and
    // 26 are requirement entries on a register slot, 27 and 28 those on a combinational node. 29
    // and 30 are cross-clock entries for slot and node, 31 and 32 multi-clock entries for slot and
    // node.
    bool slot_has(const TDB_NODE* keeper, int type)
    {
        const RTM_DONT_TOUCH* r = slot_dt(keeper);
        return r != nullptr && r->m_types.test(type);
    }
    std::vector<unsigned int> list_of(const KTL_SMALL_VECTOR<unsigned int>& v)
    {
        return std::vector<unsigned int>(v.begin(), v.end());
    }

    // Holds plain pointers into the stores of the fixture, or to objects of a single test, and
    // owns none of them.
    TEST_TIMING_ANALYSIS m_ta;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_mode_dt;
    RBF_EDGE_INFO_MGR m_info;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_graph;
};

}  // namespace

// ---------------------------------------------------------------------------
// Super clock transfers
// ---------------------------------------------------------------------------

// a (t0 out, t1 in), b (t2 out, t1 in), c (t3 out); a combinational node
// seeing t3 and t4 links nothing.
TEST_F(RtmCommonTimingAnalysis, SuperCtsJoinTransfersMeetingAtKeeperSites)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    const FF c = ff("c");
    join(a, l, b);
    make_analysis();
    // Creates (0,0) to (4,4) in order, so the index of a transfer equals its number in the tables
    // below.
    for (int i = 0; i < 5; ++i) ct(i, i);
    set_edge(out_edge(a), {0});
    set_edge(in_edge(a), {1});
    set_edge(out_edge(b), {2});
    set_edge(in_edge(b), {1});
    set_edge(out_edge(c), {3});
    // Two transfers on the LUT's input node. It is no keeper site, so 3 and 4 must stay apart.
    set_edge(edge_between(l.in, l.out), {3, 4});

    RTM_DOMAIN_MGR& dm = m_ta.m_rtm_domain_mgr;
    auto scts = [&] {
        std::vector<unsigned int> out;
        for (unsigned int i = 0; i < dm.get_num_ct(); ++i) out.push_back(dm.find_super_ct_index(i));
        return out;
    };
    m_ta.identify_super_cts(dm);
    EXPECT_EQ(dm.get_num_superct(), 3u);
    // Register a joins 0 and 1, and b joins 2 and 1, so all three share group 0. Register c sees
    // only 3, which stays alone like 4. Groups are numbered by their lowest transfer.
    EXPECT_EQ(scts(), (std::vector<unsigned int>{0, 0, 0, 1, 2}));

    // A keeper the skip-node predicate names links nothing.
    const TDB_NODE* skipped = a.reg;
    m_ta.m_skip_node_fn = [skipped](RNL_NODE_P n, const RNL_NETLIST*) { return n.get_tdb_node() == skipped; };
    m_ta.identify_super_cts(dm);
    // Without a, only b links: 1 and 2 join, 0 stands alone.
    EXPECT_EQ(scts(), (std::vector<unsigned int>{0, 1, 1, 2, 3}));
    m_ta.m_skip_node_fn = nullptr;

    // Nor does one whose slot is an unremovable don't-touch.
    dt().add_architectural(slot_of(b.reg));
    ASSERT_TRUE(dt().is_node_unremoveable_dont_touch(RNL_NODE_P(b.reg)));
    // The grouping starts afresh on each call. With b frozen only a links, so 0 and 1 join, and 2
    // is alone although the earlier call had it with 1.
    m_ta.identify_super_cts(dm);
    EXPECT_EQ(scts(), (std::vector<unsigned int>{0, 0, 1, 2, 3}));
}

TEST_F(RtmCommonTimingAnalysis, SuperCtsWithFewerThanTwoTransfersVisitNoNode)
{
    const FF a = ff("a");
    make_analysis();
    m_ta.identify_super_cts(m_ta.m_rtm_domain_mgr);
    EXPECT_EQ(m_ta.m_rtm_domain_mgr.get_num_superct(), 0u);
    ct(0, 0);
    set_edge(out_edge(a), {0});
    // One transfer leaves nothing to join, so the pass finishes without asking a single node for
    // its transfers, and still gives that transfer its group.
    m_ta.identify_super_cts(m_ta.m_rtm_domain_mgr);
    EXPECT_EQ(m_ta.m_node_queries, 0);
    EXPECT_EQ(m_ta.m_rtm_domain_mgr.get_num_superct(), 1u);
    EXPECT_EQ(m_ta.m_rtm_domain_mgr.find_super_ct_index(0), 0u);
}

TEST_F(RtmCommonTimingAnalysis, WorstSlackPerSuperCtIsTheMinimumOfItsTransfers)
{
    const FF a = ff("a");
    make_analysis();
    ct(0, 0);
    ct(1, 1);
    ct(2, 2);
    // Fan-out 0 and fan-in 2 on one register join these two. Transfer 1 is on no edge and keeps a
    // group of its own.
    set_edge(out_edge(a), {0});
    set_edge(in_edge(a), {2});
    m_ta.identify_super_cts(m_ta.m_rtm_domain_mgr);  // {0, 2} and {1}
    // One entry per transfer, starting at the maximum, so a transfer that gets no value below
    // cannot become the worst of its group.
    m_ta.m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC(3, RTM_SLACK::MAX_SLACK, true);
    m_ta.m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC(3, RTM_SLACK::MAX_SLACK, true);
    // Slacks are ranked relative to their relationship, not by plain size. -10 over 50 is -0.2 and
    // -100 over 1000 is -0.1, so transfer 0 is the worse one although its slack is larger.
    m_ta.m_adjusted_wc_slack_vec_per_ct[0] = RTM_SLACK(-10, 50);
    m_ta.m_adjusted_wc_slack_vec_per_ct[1] = RTM_SLACK(5, 1000);
    m_ta.m_adjusted_wc_slack_vec_per_ct[2] = RTM_SLACK(-100, 1000);
    m_ta.m_original_wc_slack_vec_per_ct[0] = RTM_SLACK(-10, 20);
    m_ta.m_original_wc_slack_vec_per_ct[2] = RTM_SLACK(-100, 1000);
    // Both start empty and come back with one entry per super transfer, two here, not one per
    // transfer.
    RTM_SLACK_VEC adjusted, original;
    m_ta.get_adjusted_wc_slack_vec(adjusted);
    m_ta.get_original_wc_slack_vec(original);
    ASSERT_EQ(adjusted.size(), 2u);
    EXPECT_EQ(adjusted[0].m_slack, -10);  // -10/50 is below -100/1000
    EXPECT_EQ(adjusted[0].m_relationship, 50);
    EXPECT_EQ(adjusted[1].m_slack, 5);
    // The original values are ranked on their own: -10 over 20 is -0.5, so transfer 0 wins again,
    // with its original relationship.
    EXPECT_EQ(original[0].m_relationship, 20);
    EXPECT_TRUE(original[1] == RTM_SLACK::MAX_SLACK);
}

// ---------------------------------------------------------------------------
// Node predicates
// ---------------------------------------------------------------------------

TEST_F(RtmCommonTimingAnalysis, NodePredicates)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    make_analysis();
    ct(0, 0);
    ct(1, 1);
    set_edge(out_edge(a), {0});
    set_edge(in_edge(a), {0});
    set_edge(out_edge(b), {0});
    set_edge(in_edge(b), {1});
    // Register a has transfer 0 on both sides, which is one distinct transfer. Register b has 0
    // and 1, and two make a site.
    EXPECT_FALSE(m_ta.is_node_super_ct_site(RNL_NODE_P(a.reg))) << "one transfer on both sides together";
    EXPECT_TRUE(m_ta.is_node_super_ct_site(RNL_NODE_P(b.reg)));

    EXPECT_TRUE(m_ta.is_node_original_ff(a.reg));
    EXPECT_FALSE(m_ta.is_node_original_ff(l.in));

    // Starts as true so that the first call must be seen to write false. The flag separates a node
    // without a slot from one whose slot is merely free, as both return false.
    bool has_slot = true;
    EXPECT_FALSE(m_ta.is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P(l.in), &has_slot));
    EXPECT_FALSE(has_slot);
    EXPECT_FALSE(m_ta.is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P(a.reg), &has_slot));
    EXPECT_TRUE(has_slot);
    dt().add_architectural(slot_of(a.reg));
    // The flag is optional: null is accepted when only the answer matters. The node itself may not
    // be null.
    EXPECT_TRUE(m_ta.is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P(a.reg), nullptr));
    EXPECT_EQ(internal_error_text([&] { m_ta.is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P(), nullptr); }),
              "rnl_node != nullptr");

    // Done last, because the checks above need both managers. The slot manager is nulled after the
    // don't-touch manager for the same reason.
    m_ta.m_dont_touch_mgr = nullptr;
    EXPECT_EQ(internal_error_text([&] { m_ta.get_dont_touch_mgr(); }), "m_dont_touch_mgr != nullptr");
    m_ta.m_drix_slot_mgr = nullptr;
    EXPECT_EQ(internal_error_text([&] { m_ta.is_node_original_ff(a.reg); }), "m_drix_slot_mgr != nullptr");
}

// ---------------------------------------------------------------------------
// Cross-clock and multi-clock sites
// ---------------------------------------------------------------------------

// Register a: fanout c1 -> c2, fanin c1 -> c1: a cross-clock entry on the
// fanout side only; the slot is frozen in the graph.
TEST_F(RtmCommonTimingAnalysis, CrossClockRegisterSlotIsFrozenWithItsFanoutTransfer)
{
    const FF a = ff("a");
    const FF b = ff("b");
    make_analysis();
    make_graph({a.reg, b.reg});
    // The source and destination clocks differ, which makes the transfer a cross-clock one, while
    // 1 -> 1 stays within its clock.
    const unsigned int cross = ct(1, 2);
    const unsigned int self = ct(1, 1);
    ct(2, 2);
    set_edge(out_edge(a), {cross});
    set_edge(in_edge(a), {self});
    // Log lines about restricted nodes are written only with this option, and the last expectation
    // looks for one.
    SCOPED_OPTION<decltype(CFG::RTM_DONT_TOUCH_VERBOSE)> verbose(CFG::RTM_DONT_TOUCH_VERBOSE, true);
    m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);

    const RTM_DONT_TOUCH* r = slot_dt(a.reg);
    ASSERT_NE(r, nullptr);
    // The register sees two transfers, cross and self, so it would also qualify as a multi-clock
    // site. The cross-clock entry comes first and keeps the other one out.
    EXPECT_TRUE(r->m_types.test(29));
    EXPECT_FALSE(r->m_types.test(31)) << "the cross-clock entry excludes the multi-clock one";
    EXPECT_EQ(r->cross_clk_info().m_cross_ct_id, static_cast<int>(cross));
    EXPECT_TRUE(r->cross_clk_info().m_is_fanout);
    EXPECT_EQ(slot_dt(b.reg), nullptr);
    EXPECT_EQ(frozen_nodes(), (std::vector<unsigned int>{1, 2})) << "both ends of a's dual-graph edge";
    EXPECT_TRUE(rtm_logged("mark reg tdb node unmovable: tid=" + std::to_string(a.reg->get_id()) + " (" +
                           RNL_NODE_P(a.reg).get_string_name(&m_view) +
                           "), ct_found_in_fanout=T cross_clk_ct= " + std::to_string(cross) + " "));
}

// Which entry a node gets, per option and site kind: the top-level port as
// a source counts as cross-clock; a cross-clock transfer among others hides
// the multi-clock entry unless cross-clock collection is off.
TEST_F(RtmCommonTimingAnalysis, CrossClockAndMultiClockEntries)
{
    const auto [a, l, b] = make_chain();
    // Created in this order, the indexes are 0 for c1, 1 for c2, 2 for port and 3 for cross. The
    // lists expected below are ascending by these numbers.
    const unsigned int c1 = ct(1, 1);
    const unsigned int c2 = ct(2, 2);
    const unsigned int port = ct(-1, 1);
    const unsigned int cross = ct(1, 2);
    // Register a: c2 out, c1 in: two same-clock transfers.
    set_edge(out_edge(a), {c2});
    set_edge(in_edge(a), {c1});
    // LUT input node: c1 and the cross transfer on its fanin, c2 on its fanout.
    set_edge(edge_between(a.q, l.in), {c1, cross});
    set_edge(edge_between(l.in, l.out), {c2});
    // Register b: fed from the top-level input port.
    set_edge(in_edge(b), {port});
    set_edge(out_edge(b), {c1});

    {
        SCOPED_OPTION<decltype(CFG::RTM_MAKE_ALL_CROSS_CLK_TRANSFER_DT)> off(CFG::RTM_MAKE_ALL_CROSS_CLK_TRANSFER_DT,
                                                                             false);
        // With cross-clock collection off, each site is judged by its number of transfers alone: a
        // has two, the LUT input three and b two, so all three get multi-clock entries, including
        // those with a cross-clock or port transfer.
        m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
        ASSERT_TRUE(slot_has(a.reg, 31));
        EXPECT_EQ(list_of(slot_dt(a.reg)->multi_ct_list()), (std::vector<unsigned int>{c1, c2}));
        // The u suffix matters: dual-graph node ids are unsigned and slot ids are int, and the
        // overloads tell the two stores apart by that.
        const RTM_DONT_TOUCH* comb = dt().get_dont_touch(1u);
        ASSERT_NE(comb, nullptr);
        EXPECT_TRUE(comb->m_types.test(32));
        EXPECT_EQ(list_of(comb->multi_ct_list()), (std::vector<unsigned int>{c1, c2, cross}));
        EXPECT_EQ(comb->m_atom, l.atom);
        EXPECT_TRUE(slot_has(b.reg, 31)) << "no cross-clock collection: the port transfer is one of two";
    }
    // The edge tables and the transfer numbering survive this call, so the same sites are now
    // judged with the option back at its own value.
    make_analysis();  // fresh stores
    make_graph({a.reg, b.reg});
    m_node_map.set_id(RNL_NODE_P(l.in), 1);
    m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
    // Both transfers of a stay within one clock, so nothing hides the multi-clock entry.
    EXPECT_TRUE(slot_has(a.reg, 31));
    const RTM_DONT_TOUCH* comb = dt().get_dont_touch(1u);
    ASSERT_NE(comb, nullptr);
    EXPECT_TRUE(comb->m_types.test(30));
    EXPECT_FALSE(comb->m_types.test(32));
    EXPECT_EQ(comb->cross_clk_info().m_cross_ct_id, static_cast<int>(cross));
    // The cross transfer was found on the fan-in edge. The side is stored with the transfer, so a
    // pass that looked at fan-out only would have missed this one.
    EXPECT_FALSE(comb->cross_clk_info().m_is_fanout);
    ASSERT_TRUE(slot_has(b.reg, 29));
    EXPECT_EQ(slot_dt(b.reg)->cross_clk_info().m_cross_ct_id, static_cast<int>(port));
    EXPECT_FALSE(slot_dt(b.reg)->cross_clk_info().m_is_fanout);
    EXPECT_FALSE(slot_has(b.reg, 31));
}

// Enough chains for the collection to split over the workers, each of one
// kind: a cross-clock transfer into the LUT, two clocks at a register, two
// requirements at a register, or nothing. The records and frozen nodes of
// four workers are those of one.
TEST_F(RtmCommonTimingAnalysis, CollectionOnWorkersRecordsAsOneWorker)
{
    constexpr int num_chains = 1200;
    std::vector<CHAIN> chains;
    for (int i = 0; i < num_chains; ++i) {
        // The names carry the chain's number, as all chains live in one netlist.
        const std::string tag = std::to_string(i);
        chains.push_back(CHAIN{ff("a" + tag), lut("l" + tag), ff("b" + tag)});
        join(chains.back().a, chains.back().l, chains.back().b);
    }
    // One list of record texts per round. Round 0 runs on one worker, round 1 on four, and
    // position for position the two must match.
    std::vector<std::string> images[2];
    for (int k = 0; k < 2; ++k) {
        make_analysis();
        std::vector<const TDB_NODE*> keepers;
        for (const CHAIN& c : chains) {
            keepers.push_back(c.a.reg);
            keepers.push_back(c.b.reg);
        }
        make_graph(keepers);
        // The tables are emptied and filled again per round. The three transfers already exist in
        // round 1, so ct() returns the same indexes and the stored ids can be compared.
        m_ta.m_cts.clear();
        m_ta.m_reqs.clear();
        const unsigned int c1 = ct(1, 1);
        const unsigned int c2 = ct(2, 2);
        const unsigned int cross = ct(1, 2);
        for (int i = 0; i < num_chains; ++i) {
            const CHAIN& c = chains[static_cast<size_t>(i)];
            // Chain i owns keepers 2i and 2i + 1, thus dual-graph nodes 4i + 1 to 4i + 4. For
            // chain 3 these are nodes 13 to 16, and its LUT input lies in node 13, the destination
            // of a's slot edge.
            m_node_map.set_id(RNL_NODE_P(c.l.in), static_cast<unsigned int>(4 * i + 1));
            // The kinds alternate from chain to chain, so a stretch of neighbouring nodes holds
            // all four and no worker gets one kind only.
            switch (i % 4) {
                case 0:
                    set_edge(edge_between(c.a.q, c.l.in), {c1, cross});
                    break;
                case 1:
                    set_edge(out_edge(c.a), {c2});
                    set_edge(in_edge(c.a), {c1});
                    break;
                case 2:
                    set_edge(out_edge(c.a), {c1}, {1000, 2000});
                    break;
                default:
                    break;
            }
        }
        // Guards the size of the netlist: if it shrank, the pass could stay on one worker and the
        // comparison would show nothing.
        ASSERT_GT(m_tdb.get_node_count(), 2 * 4096);
        // The claim lasts until the end of this round, so it covers the pass.
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
        // A record becomes text with its type bits, cross-clock transfer, number of transfers and
        // both requirements, and "-" stands for no record. A difference in any of these, or in
        // which site has a record, then shows up as a different string.
        for (const CHAIN& c : chains)
            for (const RTM_DONT_TOUCH* r : {slot_dt(c.a.reg), slot_dt(c.b.reg)})
                images[k].push_back(
                    r == nullptr ? "-"
                                 : r->m_types.get_string() + " " + std::to_string(r->cross_clk_info().m_cross_ct_id) +
                                       " " + std::to_string(r->multi_ct_list().size()) + " " +
                                       std::to_string(r->req_1().m_value) + " " + std::to_string(r->req_2().m_value));
        for (int i = 0; i < num_chains; ++i) {
            const RTM_DONT_TOUCH* r = dt().get_dont_touch(static_cast<unsigned int>(4 * i + 1));
            images[k].push_back(
                r == nullptr ? "-" : r->m_types.get_string() + " " + std::to_string(r->cross_clk_info().m_cross_ct_id));
        }
        for (const unsigned int n : frozen_nodes()) images[k].push_back(std::to_string(n));
    }
    // Counts entries other than "-", frozen node numbers included. More than 600 are required, so
    // that two rounds that recorded nothing do not pass as equal.
    const auto records =
        std::count_if(images[0].begin(), images[0].end(), [](const std::string& s) { return s != "-"; });
    EXPECT_GT(records, num_chains / 2);
    EXPECT_EQ(images[1], images[0]);
}

// Prediction and depopulation key combinational records by the timing node
// and take no graph or node map; the retimer skips an unreached node.
TEST_F(RtmCommonTimingAnalysis, CombinationalSitesPerMode)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    const unsigned int c1 = ct(1, 1);
    const unsigned int c2 = ct(2, 2);
    // The tables are keyed by edge id and outlive make_analysis, so one setup serves all modes.
    // Each register has the same transfer on both sides, which leaves the LUT input, with c1 and
    // c2, as the one site to record.
    set_edge(edge_between(a.q, l.in), {c1});
    set_edge(edge_between(l.in, l.out), {c2});
    set_edge(out_edge(a), {c1});
    set_edge(in_edge(a), {c1});
    set_edge(out_edge(b), {c2});
    set_edge(in_edge(b), {c2});

    for (const bool racad : {true, false}) {
        make_analysis(racad, !racad);
        m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, nullptr);
        // The key is the timing node's own id, since these modes have no dual graph to map it to.
        const RTM_DONT_TOUCH* r = dt().get_dont_touch_tdb_comb_node(l.in->get_id());
        ASSERT_NE(r, nullptr) << racad;
        EXPECT_TRUE(r->m_types.test(32));
        EXPECT_EQ(list_of(r->multi_ct_list()), (std::vector<unsigned int>{c1, c2}));
        // A node map is refused in these modes, while the retimer below insists on one. The caller
        // has to match the argument to the mode.
        EXPECT_EQ(internal_error_text([&] { m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, &m_node_map); }),
                  "node_to_rdg_node_id == nullptr");
    }

    make_analysis();
    EXPECT_EQ(internal_error_text([&] { m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, nullptr); }),
              "node_to_rdg_node_id != nullptr");
    make_analysis();
    make_graph({a.reg, b.reg});
    SCOPED_OPTION<decltype(CFG::RTM_DONT_TOUCH_VERBOSE)> verbose(CFG::RTM_DONT_TOUCH_VERBOSE, true);
    // The LUT input was never entered in the node map. A dual-graph key cannot be formed for it,
    // so the pass logs the node and leaves both the store and the graph untouched.
    m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
    EXPECT_EQ(dt().rdg_node_dont_touches().size(), 0u);
    EXPECT_TRUE(frozen_nodes().empty());
    EXPECT_TRUE(rtm_logged("Skipping making tdb node comb unmovable since unreached: tid=" +
                           std::to_string(l.in->get_id()) + " (" + RNL_NODE_P(l.in).get_string_name(&m_view) + ")"));

    // The node map is missing as well, yet the netlist is the condition reported, so it is checked
    // first.
    m_ta.m_tdb_netlist = nullptr;
    EXPECT_EQ(internal_error_text([&] { m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, nullptr); }),
              "m_tdb_netlist");
}

// ---------------------------------------------------------------------------
// Multi-requirement sites
// ---------------------------------------------------------------------------

// A register slot whose one fanout edge carries two requirements is marked
// at once with that edge as both details.
TEST_F(RtmCommonTimingAnalysis, MultiRequirementEdgeMarksARegisterSlot)
{
    const FF a = ff("a");
    make_analysis();
    const unsigned int c1 = ct(1, 1);
    // The repeated 2000 counts again because it differs from the first value, so the count is 3
    // and the log line below says reqs=3, with 1000 and 2000 as the two values.
    set_edge(out_edge(a), {c1}, {1000, 2000, 2000});
    // This third requirement must not replace either of the two from the fan-out edge.
    set_edge(in_edge(a), {c1}, {3000});
    SCOPED_OPTION<decltype(CFG::RTM_DONT_TOUCH_VERBOSE)> verbose(CFG::RTM_DONT_TOUCH_VERBOSE, true);
    // A null graph is accepted: the record is made and no edge is frozen.
    m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, &m_node_map);
    ASSERT_TRUE(slot_has(a.reg, 26));
    EXPECT_EQ(slot_dt(a.reg)->req_1().m_value, 1000);
    EXPECT_EQ(slot_dt(a.reg)->req_2().m_value, 2000);
    const std::string name = RNL_NODE_P(a.reg).get_string_name(&m_view);
    EXPECT_TRUE(rtm_logged("make tdb node unmovable, reqs=3, tid=" + std::to_string(a.reg->get_id()) + " (" + name +
                           ") [" +
                           [&] {
                               std::string t;
                               edge_string_name<RNL_EDGE_P, RNL_NETLIST>(RNL_EDGE_P(out_edge(a)), &m_view, t);
                               return t;
                           }() +
                           "]"));
}

// The LUT output node of a -> l -> b with two more fanouts x and y; each
// case sets the requirements of l.in -> l.out, l.out -> x (and b.d) and
// l.out -> y,
// all on one transfer unless `two_cts` puts y on a second one; the record is
// the dual-graph node's (retimer) with the two requirements ascending.
TEST_F(RtmCommonTimingAnalysis, MultiRequirementSitesOnACombinationalNode)
{
    struct CASE
    {
        const char* name;
        std::vector<int> in, x, y;
        bool exemption, y_skipped, two_cts;
        bool marked;
        int r1, r2;
    };
    // The exemption asks whether each side agrees within itself. Fan-in 2000 against fan-out 1000
    // and 1000 is exempt, but fan-out 1000 and 2000 is not, because the difference lies on one
    // side. A second transfer on the node also ends the exemption. A missing requirement differs
    // from 1000 and is reported first.
    const CASE cases[] = {
        {"two fanout edges", {}, {1000}, {2000}, false, false, false, true, 1000, 2000},
        {"fanout and fanin differ", {2000}, {1000}, {1000}, false, false, false, true, 1000, 2000},
        {"exempt: sides differ", {2000}, {1000}, {1000}, true, false, false, false, 0, 0},
        {"exempt, but the difference lies on one side", {1000}, {1000}, {2000}, true, false, false, true, 1000, 2000},
        {"two transfers on one side are not exempt", {2000}, {1000}, {1000}, true, false, true, true, 1000, 2000},
        {"no requirement against one", {}, {}, {1000}, false, false, false, true, NO_REQ, 1000},
        {"one against no requirement", {}, {1000}, {}, false, false, false, true, NO_REQ, 1000},
        {"equal requirements", {1000}, {1000}, {1000}, false, false, false, false, 0, 0},
        {"the differing edge is skipped", {1000}, {1000}, {2000}, false, true, false, false, 0, 0},
    };
    for (const CASE& c : cases) {
        // Each case adds its own chain to the same netlist, hence the case name in the node names.
        const FF a = ff(std::string("a_") + c.name);
        const LUT l = lut(std::string("l_") + c.name);
        const FF b = ff(std::string("b_") + c.name);
        join(a, l, b);
        TDB_EDGE* lx = edge(l.out, node(std::string("x_") + c.name));
        TDB_EDGE* ly = edge(l.out, node(std::string("y_") + c.name));
        // The flag is set before make_analysis sets up the skip rules. With y's edge skipped, the
        // remaining requirements are all 1000 and nothing differs.
        if (c.y_skipped) ly->add_flags(TDB_EDGE_FLAG_SCC);
        SCOPED_OPTION<decltype(CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES)> exempt(
            CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES, c.exemption);
        make_analysis();
        // Without this, the chains of earlier cases would still carry transfers and requirements
        // and be visited again.
        m_ta.m_cts.clear();
        m_ta.m_reqs.clear();
        // Only the LUT output of the current case is in the map, so node 1 can hold no other
        // site's record.
        m_node_map.set_id(RNL_NODE_P(l.out), 1);
        const unsigned int c1 = ct(1, 1);
        const unsigned int c2 = ct(2, 2);
        set_edge(edge_between(l.in, l.out), {c1}, c.in);
        set_edge(lx, {c1}, c.x);
        set_edge(edge_between(l.out, b.d), {c1}, c.x);  // the first fanout, like x
        set_edge(ly, {c.two_cts ? c2 : c1}, c.y);
        m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, &m_node_map);
        const RTM_DONT_TOUCH* r = dt().get_dont_touch(1u);
        // Both conditions are folded into one value, so a missing record and a record of another
        // type both count as not marked.
        ASSERT_EQ(r != nullptr && r->m_types.test(28), c.marked) << c.name;
        if (!c.marked) continue;
        EXPECT_EQ(r->req_1().m_value, c.r1) << c.name;
        EXPECT_EQ(r->req_2().m_value, c.r2) << c.name;
        EXPECT_EQ(r->m_atom, l.atom) << c.name;
    }
}

// Fanout requirement 1000 and fanin 2000 on the node's only transfer: the
// exemption per option and mode.
TEST_F(RtmCommonTimingAnalysis, SameTransferOnOppositeSidesExemptionPerMode)
{
    enum MODE
    {
        RETIMER,
        RACAD,
        DEPOP
    };
    struct CASE
    {
        bool all_modes, non_racad;
        MODE mode;
        bool marked;
    };
    // The first option exempts retimer and prediction, the second one only the retimer.
    // Depopulation marks the register in all three of its rows, whatever the options say.
    const CASE cases[] = {
        {true, false, RETIMER, false}, {true, false, RACAD, false}, {true, false, DEPOP, true},
        {false, true, RETIMER, false}, {false, true, RACAD, true},  {false, true, DEPOP, true},
        {false, false, RETIMER, true}, {false, false, RACAD, true}, {false, false, DEPOP, true},
    };
    const FF a = ff("a");
    for (const CASE& c : cases) {
        // Both options are set in every case, so a row does not depend on their defaults, and they
        // return to the old values at the end of the iteration.
        SCOPED_OPTION<decltype(CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES)> o1(
            CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES, c.all_modes);
        SCOPED_OPTION<decltype(CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES_NON_RACAD)> o2(
            CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES_NON_RACAD, c.non_racad);
        make_analysis(c.mode == RACAD, c.mode == DEPOP);
        const unsigned int c1 = ct(1, 1);
        set_edge(out_edge(a), {c1}, {1000});
        set_edge(in_edge(a), {c1}, {2000});
        // The retimer requires a node map and the other modes refuse one, so the argument follows
        // the mode.
        m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, c.mode == RETIMER ? &m_node_map : nullptr);
        EXPECT_EQ(slot_has(a.reg, 26), c.marked) << c.all_modes << c.non_racad << " mode " << c.mode;
    }
}

// With RTM_MAKE_ALL_MULTIREQS_DT off only super-clock-transfer sites are
// restricted; the others get a log line.
TEST_F(RtmCommonTimingAnalysis, MultiRequirementsOnlyAtSuperCtSitesWhenNotAll)
{
    const auto [a, l, b] = make_chain();
    const unsigned int c1 = ct(1, 1);
    const unsigned int c2 = ct(2, 2);
    // All three sites have two different requirements. Register a and the LUT input see one
    // transfer each, and only b sees two, which makes it the super-clock-transfer site.
    set_edge(out_edge(a), {c1}, {1000});
    set_edge(in_edge(a), {c1}, {2000});
    set_edge(out_edge(b), {c1}, {1000});
    set_edge(in_edge(b), {c2}, {2000});
    set_edge(edge_between(a.q, l.in), {c1}, {1000});
    set_edge(edge_between(l.in, l.out), {c1}, {3000});
    SCOPED_OPTION<decltype(CFG::RTM_MAKE_ALL_MULTIREQS_DT)> off(CFG::RTM_MAKE_ALL_MULTIREQS_DT, false);
    // Otherwise the two transfers at b would bring a multi-clock entry as well, and the frozen
    // nodes would no longer show which rule froze them.
    SCOPED_OPTION<decltype(CFG::RTM_MAKE_ALL_MULTI_CLK_TRANSFERS_DT)> no_multi(CFG::RTM_MAKE_ALL_MULTI_CLK_TRANSFERS_DT,
                                                                               false);
    SCOPED_OPTION<decltype(CFG::RTM_DONT_TOUCH_VERBOSE)> verbose(CFG::RTM_DONT_TOUCH_VERBOSE, true);
    m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
    // The requirement entries of a and of node 1 are taken back and logged, and the graph must not
    // keep anything of them either.
    EXPECT_FALSE(slot_has(a.reg, 26));
    EXPECT_TRUE(rtm_logged("removing multireq dt from slot: " + RNL_NODE_P(a.reg).get_string_name(&m_view)));
    EXPECT_TRUE(slot_has(b.reg, 26));
    EXPECT_EQ(dt().get_dont_touch(1u), nullptr);
    EXPECT_TRUE(rtm_logged("removing multireq dt from rdg node: 1"));
    EXPECT_EQ(frozen_nodes(), (std::vector<unsigned int>{3, 4})) << "b's edge only";
}

TEST_F(RtmCommonTimingAnalysis, MultiRequirementCombinationalNodeInTheRetimer)
{
    const auto [a, l, b] = make_chain();
    const unsigned int c1 = ct(1, 1);
    // The fan-in has the larger value, so the record below must have swapped them: 700 first, 1500
    // second.
    set_edge(edge_between(a.q, l.in), {c1}, {1500});
    set_edge(edge_between(l.in, l.out), {c1}, {700});
    m_ta.add_cross_clock_constraints_and_dont_touches(m_graph.get(), &m_node_map);
    const RTM_DONT_TOUCH* r = dt().get_dont_touch(1u);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->m_types.test(28));
    EXPECT_EQ(r->req_1().m_value, 700);
    EXPECT_EQ(r->req_2().m_value, 1500);
    // A combinational record freezes the one node it is keyed by. A slot record freezes both ends
    // of the slot's edge.
    EXPECT_EQ(frozen_nodes(), (std::vector<unsigned int>{1}));
}

TEST_F(RtmCommonTimingAnalysis, EmptyNetlistMakesNoRecord)
{
    make_analysis();
    // With no node to visit, the pass still has to get through its preconditions, which is why the
    // node map is given.
    m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, &m_node_map);
    EXPECT_EQ(dt().slot_dont_touches().size(), 0u);
    EXPECT_EQ(dt().rdg_node_dont_touches().size(), 0u);
}

// ---------------------------------------------------------------------------
// Isolated register slots
// ---------------------------------------------------------------------------

TEST_F(RtmCommonTimingAnalysis, IsolatedSlotsLackTheirOwnClocksSelfTransfer)
{
    struct CASE
    {
        const char* name;
        std::vector<std::pair<int, int>> known;  // extra transfers the numbering holds
        std::pair<int, int> out, in;
        bool isolated;
        int trigger_req;  // requirement of the trigger edge
    };
    // The register's own clock is the source of its fan-out transfer and the destination of its
    // fan-in transfer. For out 1->2 the pair 1->1 must exist, for in 0->5 the pair 5->5. Fan-out
    // is looked at first, so when both sides lack the pair its edge, with requirement 100, is the
    // trigger. The port counts as a clock of its own: -1 needs -1 -> -1.
    const CASE cases[] = {
        {"own clock has a self transfer", {{1, 1}}, {1, 2}, {0, 1}, false, 0},
        {"fanout clock without one", {}, {1, 2}, {0, 0}, true, 100},
        {"both sides isolating: the fanout edge", {}, {1, 2}, {3, 4}, true, 100},
        {"fanin clock without one", {{1, 1}}, {1, 2}, {0, 5}, true, 200},
        {"top-level port as own clock", {{0, 0}}, {-1, 0}, {0, 0}, true, 100},
        {"top-level port with its self pair", {{0, 0}, {-1, -1}}, {-1, 0}, {0, 0}, false, 0},
    };
    for (const CASE& c : cases) {
        const FF a = ff(std::string("a_") + c.name);
        const FF b = ff(std::string("b_") + c.name);
        make_analysis();
        make_graph({a.reg, b.reg});
        m_ta.m_cts.clear();
        m_ta.m_reqs.clear();
        // The numbering is replaced because a self transfer created for an earlier case would make
        // a later register look connected.
        m_ta.m_rtm_domain_mgr = RTM_DOMAIN_MGR();
        // These pairs are put in the numbering without an edge. It is enough that they are known.
        for (const auto& k : c.known) ct(k.first, k.second);
        set_edge(out_edge(a), {ct(c.out.first, c.out.second)}, {100});
        set_edge(in_edge(a), {ct(c.in.first, c.in.second)}, {200});
        // The counter is compared with 0 or 1 per case, so it has to start from zero each time.
        RTM_STATS::reset_stats();
        SCOPED_OPTION<decltype(CFG::RTM_MAKE_ALL_CROSS_CLK_TRANSFER_DT)> no_cross(
            CFG::RTM_MAKE_ALL_CROSS_CLK_TRANSFER_DT, false);
        SCOPED_OPTION<decltype(CFG::RTM_MAKE_ALL_MULTI_CLK_TRANSFERS_DT)> no_multi(
            CFG::RTM_MAKE_ALL_MULTI_CLK_TRANSFERS_DT, false);
        m_ta.make_isolated_slots_dont_touch(m_graph.get());
        ASSERT_EQ(slot_has(a.reg, 25), c.isolated) << c.name;
        EXPECT_EQ(RTM_STATS::INT_STATS[24].load(), c.isolated ? 1 : 0) << c.name;
        // Two nodes, as the slot's edge is frozen at both ends.
        EXPECT_EQ(frozen_nodes().size(), c.isolated ? 2u : 0u) << c.name;
        if (c.isolated) {
            EXPECT_EQ(slot_dt(a.reg)->req_1().m_value, c.trigger_req) << c.name;
        }
    }
    EXPECT_STREQ(RTM_STATS::INT_STATS_NAMES[24], "Number of dont_touch nodes to prevent self clock transfers");
}

TEST_F(RtmCommonTimingAnalysis, IsolatedSlotPassSkipsUnremovableSlotsAndWorksWithoutGraph)
{
    const FF a = ff("a");
    const FF b = ff("b");
    make_analysis();
    set_edge(out_edge(a), {ct(1, 2)}, {100});
    // Clock 3 has no self transfer either, so both registers would qualify. Only the architectural
    // entry on a makes the difference.
    set_edge(out_edge(b), {ct(3, 2)}, {100});
    dt().add_architectural(slot_of(a.reg));
    SCOPED_OPTION<decltype(CFG::RTM_DONT_TOUCH_VERBOSE)> verbose(CFG::RTM_DONT_TOUCH_VERBOSE, true);
    m_ta.make_isolated_slots_dont_touch(nullptr);
    EXPECT_FALSE(slot_has(a.reg, 25));
    EXPECT_TRUE(slot_has(b.reg, 25));
    // Slots passed over do not count, so only b is in the statistic.
    EXPECT_EQ(RTM_STATS::INT_STATS[24].load(), 1);
    EXPECT_TRUE(rtm_logged("make tdb node unmovable because of absence of self clock transfer tid=" +
                           std::to_string(b.reg->get_id()) + " (" + RNL_NODE_P(b.reg).get_string_name(&m_view) + ")"));

    // The manager is a precondition of this pass, while the graph is optional.
    m_ta.m_dont_touch_mgr = nullptr;
    EXPECT_EQ(internal_error_text([&] { m_ta.make_isolated_slots_dont_touch(nullptr); }),
              "m_dont_touch_mgr != nullptr");
}

// ---------------------------------------------------------------------------
// Atom skip states
// ---------------------------------------------------------------------------

TEST_F(RtmCommonTimingAnalysis, AtomSkipStates)
{
    const FF a = ff("a");
    const FF b = ff("b");
    // The black box has a netlist of its own with one LUT inside, which shows whether the pass
    // goes down into it.
    CDB_ATOM_BLACKBOX* box = m_atoms.create_blackbox("box");
    CDB_ATOM_NODE* inner = box->get_child_netlist()->create_atom(CDB_ATOM_KIND_LUT, "inner");
    b.atom->set_modifiable(false);
    inner->set_modifiable(false);
    HDB_INSTANCE_NAME top("top");
    HDB_INSTANCE_NAME off("off", &top);
    // Switched off on this instance only. inner is placed under it, the other atoms directly under
    // top.
    off.get_option_interface()->set_bool(ACF_VARIABLE_TYPE_ENUM(1212), false);
    a.atom->set_instance_name(&top);
    box->set_instance_name(&top);
    b.atom->set_instance_name(&top);
    inner->set_instance_name(&off);
    make_analysis();
    // The states are indexed by atom id across both netlists, and inner, created last, has the
    // highest id.
    const unsigned int size = static_cast<unsigned int>(inner->get_id()) + 1;
    auto skipped = [&] {
        std::vector<int> out;
        for (unsigned int i = 0; i < m_ta.m_atom_skip_states.size(); ++i)
            if (m_ta.m_atom_skip_states[i]) out.push_back(static_cast<int>(i));
        return out;
    };

    // With the options at their defaults and no Skyhop compile, the vector still gets its full
    // size, with no atom marked.
    m_ta.get_skip_states_for_atoms();
    EXPECT_EQ(m_ta.m_atom_skip_states.size(), size);
    EXPECT_TRUE(skipped().empty());
    EXPECT_FALSE(m_ta.is_ini_for_atom_skip_on());

    {
        SCOPED_OPTION<decltype(CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE)> on(
            CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE, true);
        EXPECT_TRUE(m_ta.is_ini_for_atom_skip_on());
        m_ta.get_skip_states_for_atoms();
        EXPECT_EQ(skipped(), (std::vector<int>{b.atom->get_id(), inner->get_id()})) << "the black box is entered";
        EXPECT_TRUE(m_ta.is_atom_skipped(b.atom->get_id()));
        // One past the last entry: an id beyond the vector answers false instead of reading
        // outside it.
        EXPECT_FALSE(m_ta.is_atom_skipped(static_cast<int>(size)));
    }
    {
        // Project Skyhop setting off: every atom is outside.
        SCOPED_SKYHOP skyhop(true);
        m_ta.get_skip_states_for_atoms();
        // The atoms of the top netlist plus one for inner, which lives in the black box.
        EXPECT_EQ(skipped().size(), static_cast<size_t>(m_atoms.atom_list().size() + 1));
        // On: only the instance that turns its hierarchy off.
        m_ksf.m_is_skyhop_flow = true;
        // The states are computed anew on each call, so the marks of the previous call are gone.
        m_ta.get_skip_states_for_atoms();
        EXPECT_EQ(skipped(), (std::vector<int>{inner->get_id()}));
        EXPECT_TRUE(m_ta.is_node_shc(a.atom));
        EXPECT_FALSE(m_ta.is_node_shc(inner));

        // Both conditions and both log lines for an atom the Skyhop test marks.
        SCOPED_OPTION<decltype(CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE)> on(
            CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE, true);
        SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TIMING_ANALYSIS_EXTRA_VERBOSE)> log(
            CFG::RTM_NETLIST_TIMING_ANALYSIS_EXTRA_VERBOSE, true);
        // b is skipped for one reason and inner for two. The log has to show this, since the state
        // itself is a single bit: inner appears in both kinds of line, b only in the
        // non-modifiable one.
        m_ta.get_skip_states_for_atoms();
        EXPECT_EQ(skipped(), (std::vector<int>{b.atom->get_id(), inner->get_id()}));
        EXPECT_TRUE(rtm_logged("skipping node " + inner->get_string_hpath() + " in skyhop compile"));
        EXPECT_TRUE(rtm_logged("skipping non-modifiable " + inner->get_string_hpath()));
        EXPECT_TRUE(rtm_logged("skipping non-modifiable " + b.atom->get_string_hpath()));
        EXPECT_FALSE(rtm_logged("skipping node " + b.atom->get_string_hpath() + " in skyhop compile"));
        m_ksf.m_is_skyhop_flow = false;
    }
}

// In a Skyhop compile a register's clocks' self transfers join its group;
// a self transfer the numbering lacks is only logged.
TEST_F(RtmCommonTimingAnalysis, SkyhopSelfTransfersJoinTheRegistersGroup)
{
    const FF a = ff("a");
    const FF b = ff("b");
    // Both registers hang on one clock pin, so both have clock 0 and the same self transfer.
    TDB_NODE* clk = pin("clk", true);
    edge(clk, a.clk);
    edge(clk, b.clk);
    STA_CONSTRAINTS constraints;
    STA_CLOCK clock;
    clock.name = "clk";
    clock.source_node = clk->get_id();
    constraints.clocks.push_back(clock);
    // The registers' clocks come from a real timing analysis and not from the tables. It has to
    // run and be made current before the clocks can be asked for, which the ASSERT on clock 0
    // confirms.
    STA_TIMER_ENGINE engine(&m_tdb, constraints);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP));
    sta_get_db_mgr()->set_current(&m_tdb, &engine);
    ASSERT_EQ(tdc_get_clock_util()->get_clock_ids(a.reg), (std::vector<int>{0}));
    make_analysis();

    RTM_DOMAIN_MGR& dm = m_ta.m_rtm_domain_mgr;
    // The indexes are 0 for t0, 1 for self and 2 for t2. No table edge carries self, so it can
    // join a group only through the registers' clock.
    const unsigned int t0 = ct(5, 6);
    const unsigned int self = ct(0, 0);
    const unsigned int t2 = ct(7, 8);
    set_edge(out_edge(a), {t0});
    set_edge(out_edge(b), {t2});
    // Outside Skyhop each register sees one transfer, so nothing joins and the three stay apart.
    m_ta.identify_super_cts(dm);
    EXPECT_EQ(dm.get_num_superct(), 3u);
    {
        SCOPED_SKYHOP skyhop(true);
        // Clock 0's self transfer is added to both lists: a joins t0 with it, b joins t2 with it,
        // and all three end up in one group.
        m_ta.identify_super_cts(dm);
        EXPECT_EQ(dm.get_num_superct(), 1u);
        EXPECT_TRUE(rtm_logged("Adding ct " + std::to_string(self) + " [0->0] to list for " +
                               std::to_string(a.reg->get_id()) + " " + a.reg->get_name()));

        // The self transfer first in the list is not added again.
        msg_clear_records();
        // b now carries the self transfer from the start, and t2 is on no edge any more. Register
        // a still joins t0 and self.
        set_edge(out_edge(b), {self});
        m_ta.identify_super_cts(dm);
        EXPECT_FALSE(rtm_logged("Adding ct " + std::to_string(self) + " [0->0] to list for " +
                                std::to_string(b.reg->get_id()) + " " + b.reg->get_name()));
        EXPECT_EQ(dm.get_num_superct(), 2u) << "{t0, self} and t2";

        // Without the self transfer: a warning, then grouped as outside Skyhop.
        msg_clear_records();
        m_ta.m_cts.clear();
        // A new numbering that knows only 5->6 and 7->8, with indexes 0 and 1. The pair 0->0 is
        // missing and must not be created by the pass, so two groups remain.
        dm = RTM_DOMAIN_MGR();
        ct(5, 6);
        ct(7, 8);
        set_edge(out_edge(a), {0});
        set_edge(out_edge(b), {1});
        m_ta.identify_super_cts(dm);
        EXPECT_TRUE(rtm_logged("WARNING in identify_super_cts: Didn't find any tranfser between 0 and itself"));
        EXPECT_EQ(dm.get_num_superct(), 2u);
    }
}

// Over a retiming-netlist view the passes walk the retiming node ids and the
// dispatchers reach the retiming forms; records are keyed as in the host view.
TEST_F(RtmCommonTimingAnalysis, RetimingNetlistView)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    RTM_CORNER_MGR corner_mgr(nullptr, true, nullptr);
    // A process-wide value, set before the retiming netlist is built.
    MC_MICRO_DELAYS::s_num_corners = corner_mgr.get_num_corners();
    RTM_NETLIST rtm(&corner_mgr, nullptr);
    rtm.initialize(&m_tdb);
    // The second argument makes this a view of the retiming netlist. m_view remains the host view
    // over the same nodes.
    RNL_NETLIST rtm_view(&m_tdb, &rtm);
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    // The slot manager, skip rules and don't-touch manager are made again over the retiming view,
    // as those of the fixture belong to the host view.
    RTM_DRIX_SLOT_MGR mgr(&rtm_view, false, &rtm, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
    RTM_SKIP skip(&m_ksf, mgr, false, false);
    RTM_VARIABLE_LATENCY vlat(skip, mgr, nullptr);
    skip.initialize_with_netlist(&vlat);
    RTM_DONT_TOUCH_MGR dont_touch(&skip, &m_ksf, nullptr, mgr, &m_atoms, false, false, false);
    m_ta.m_tdb_netlist = &m_tdb;
    m_ta.m_skip = &skip;
    m_ta.m_dont_touch_mgr = &dont_touch;
    m_ta.m_drix_slot_mgr = &mgr;
    m_ta.m_rnl_netlist = &rtm_view;
    // Sized by the retiming netlist's node count, since the view it is used with hands out those
    // ids.
    NODE_TO_RDG_NODE_ID node_map(static_cast<unsigned int>(rtm.get_num_nodes()), &rtm_view);

    const RNL_NODE_P ra(static_cast<const RTM_NODE*>(rtm.rtm_node_from_tdb_node(a.reg)));
    ASSERT_TRUE(mgr.is_node_keeper_site(ra));
    // Asked with the host node even though the analysis runs on the retiming view.
    EXPECT_TRUE(m_ta.is_node_original_ff(a.reg));
    EXPECT_FALSE(m_ta.is_node_original_ff(l.in));

    // The tables are still filled by host edge. The retiming overloads translate each edge to the
    // host edge it mirrors. Fan-out 1->2 with 1000 and fan-in 1->1 with 2000 make the slot both a
    // cross-clock and a multi-requirement site.
    set_edge(out_edge(a), {ct(1, 2)}, {1000});
    set_edge(in_edge(a), {ct(1, 1)}, {2000});
    m_ta.add_cross_clock_constraints_and_dont_touches(nullptr, &node_map);
    EXPECT_GT(m_ta.m_rtm_queries, 0);
    const RTM_DONT_TOUCH* r = dont_touch.get_dont_touch(mgr.get_id_from_keeper_site(ra));
    ASSERT_NE(r, nullptr);
    // Both entries sit in one record: a cross-clock entry keeps out the multi-clock one, but not
    // the requirement entry.
    EXPECT_TRUE(r->m_types.test(29));
    EXPECT_TRUE(r->m_types.test(26));
    EXPECT_EQ(r->req_1().m_value, 1000);
    EXPECT_TRUE(r->cross_clk_info().m_is_fanout);
    EXPECT_TRUE(m_ta.is_node_super_ct_site(ra));
    // Both point at objects of this test, which are gone before the fixture's analysis is.
    m_ta.m_dont_touch_mgr = nullptr;
    m_ta.m_skip = nullptr;
}

// ---------------------------------------------------------------------------
// The don't-touch setters the restrictions store through
// ---------------------------------------------------------------------------

TEST_F(RtmCommonTimingAnalysis, DontTouchSettersOfTheRestrictions)
{
    const FF a = ff("a");
    const FF b = ff("b");
    const LUT l = lut("l");
    join(a, l, b);
    make_analysis();
    // The slot ids are used again after the later make_analysis calls, which rebuild the slots
    // over the same netlist.
    const int slot_a = slot_of(a.reg);
    const int slot_b = slot_of(b.reg);
    const RNL_EDGE_P e1(out_edge(a));
    const RNL_EDGE_P e2(in_edge(a));

    // Two details, the smaller requirement first.
    dt().add_multi_reqs_reg_2(slot_a, e1, 7, e2, 3);
    ASSERT_TRUE(slot_has(a.reg, 26));
    // The values came as 7 and 3. The setter orders them, so callers need not.
    EXPECT_EQ(slot_dt(a.reg)->req_1().m_value, 3);
    EXPECT_EQ(slot_dt(a.reg)->req_2().m_value, 7);
    // A second differing-requirement reason on the slot is refused.
    dt().add_multi_reqs_reg_1(slot_a, e1, 5);
    // The slot already has the two-edge entry, so the single-edge one is turned away and the
    // stored values stay.
    EXPECT_FALSE(slot_has(a.reg, 25));
    EXPECT_EQ(slot_dt(a.reg)->req_1().m_value, 3);
    // Equal values: the detail whose names order first.
    dt().add_multi_reqs_reg_2(slot_b, e1, 4, e2, 4);
    // Compares with the class's own ordering, so the expectation does not depend on how the two
    // edges happen to be named.
    const RTM_DONT_TOUCH::REQ d1(e1, 4, *m_mgr);
    const RTM_DONT_TOUCH::REQ d2(e2, 4, *m_mgr);
    EXPECT_EQ(slot_dt(b.reg)->req_1(), d1 < d2 ? d1 : d2);

    // The first cross-clock transfer stays.
    make_analysis();
    dt().add_cross_clk_transfer_reg(slot_a, 3, true);
    // A second transfer with the other side, to show that neither the id nor the side is
    // overwritten.
    dt().add_cross_clk_transfer_reg(slot_a, 4, false);
    EXPECT_EQ(slot_dt(a.reg)->cross_clk_info().m_cross_ct_id, 3);
    EXPECT_TRUE(slot_dt(a.reg)->cross_clk_info().m_is_fanout);
    // Six transfers: all kept in the given order.
    KTL_SMALL_VECTOR<unsigned int> cts;
    // Deliberately unsorted: the setter must not reorder the list. Where other tests see ascending
    // lists, the order comes from the collection.
    for (unsigned int i : {9u, 1u, 8u, 2u, 7u, 3u}) cts.push_back(i);
    dt().add_multi_clk_transfers_reg(slot_b, cts);
    EXPECT_EQ(list_of(slot_dt(b.reg)->multi_ct_list()), (std::vector<unsigned int>{9, 1, 8, 2, 7, 3}));
    // Dual-graph node forms carry the atom.
    dt().add_cross_clk_transfer_comb(5u, l.atom, 2, false);
    dt().add_multi_reqs_comb_1(6u, l.atom, e1, 100);
    ASSERT_NE(dt().get_dont_touch(5u), nullptr);
    EXPECT_TRUE(dt().get_dont_touch(5u)->m_types.test(30));
    EXPECT_EQ(dt().get_dont_touch(5u)->m_atom, l.atom);
    EXPECT_TRUE(dt().get_dont_touch(6u)->m_types.test(27));
    // Timing-node keys exist only in prediction and depopulation.
    EXPECT_EQ(internal_error_text([&] { dt().add_multi_reqs_comb_1(RNL_NODE_P(l.in), e1, 100); }),
              "m_racad_mode || m_depop_mode");
    make_analysis(true, false);
    dt().add_multi_reqs_comb_2(RNL_NODE_P(l.in), e1, 300, e2, 200);
    // A null node is tolerated by this setter, so the size checked at the end counts the first
    // call only.
    dt().add_multi_reqs_comb_2(RNL_NODE_P(), e1, 300, e2, 200);
    const RTM_DONT_TOUCH* r = dt().get_dont_touch_tdb_comb_node(l.in->get_id());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->m_types.test(28));
    EXPECT_EQ(r->req_1().m_value, 200);
    EXPECT_EQ(dt().tdb_node_dont_touches().size(), 1u) << "a null node records nothing";
}
