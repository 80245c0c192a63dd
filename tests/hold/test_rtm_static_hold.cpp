// The static hold pass: where the walk attributes a failing path, which
// sites it walks, the delays it adds up, missing clock data, a failure inside
// the parallel pass, and find mode with its two forms of visited set.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_hold_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using BOOL_OPTION = SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS)>;
using INT_OPTION = SCOPED_OPTION<decltype(CFG::RTM_STATIC_HOLD_TH_MARGIN)>;

constexpr int INVALID = static_cast<int>(0x80000001u);
constexpr int UNBOUNDED = 0x7FFFFFFF;
// Options are set once the run state is built: its build reloads them.

// A margin no path meets.
constexpr int ALL_FAIL = 1000000;

// A chain of 24 flip-flops with an inverter after each: too many for one
// logic block, so some connections leave their block over wires that hold
// register sites.
std::string l_long_chain_blif()
{
    std::string blif = ".model long_chain\n.inputs a\n.outputs z\n";
    std::string prev = "a";
    for (int i = 0; i < 24; ++i) {
        const std::string q = "q" + std::to_string(i);
        const std::string n = "n" + std::to_string(i);
        blif += ".latch " + prev + " " + q + " 0\n.names " + q + " " + n + "\n0 1\n";
        prev = n;
    }
    return blif + ".names " + prev + " z\n1 1\n.end\n";
}

// One static hold constraint into a destination slot.
struct INTO
{
    int m_src_edge;
    int m_weight;
    int m_slack;
};

class RtmStaticHold : public testing::Test
{
protected:
    void SetUp() override { msg_set_debug_channel("rtm", 2); }
    void TearDown() override
    {
        m_run.reset();
        cfg_clear_all();
        msg_set_debug_channel("rtm", -1);
    }

    RTM_TEST_HOLD_RUN& run(const std::function<void(DESIGN_SESSION&)>& before_build = {})
    {
        if (m_run == nullptr) {
            const std::string blif = l_long_chain_blif();
            m_run = std::make_unique<RTM_TEST_HOLD_RUN>("long_chain", blif.c_str(), before_build);
        }
        return *m_run;
    }

    const RNL_NETLIST* rnl() { return run().rnl(); }
    const RTM_DRIX_SLOT_MGR& slots() { return run().slots(); }
    RTM_DUAL_GRAPH& dual_graph() { return *run().state().dual_graph(); }
    int edge_of(RNL_NODE_P keeper) { return dual_graph().find_edge(keeper); }

    // The first synchronous fanin of a node and its source.
    RNL_EDGE_P fanin(RNL_NODE_P node)
    {
        const RNL_EDGE_RANGE r = node.synch_edges(rnl());
        return r.first != r.second ? *r.first : RNL_EDGE_P();
    }
    RNL_NODE_P upstream(RNL_NODE_P node)
    {
        const RNL_EDGE_P e = fanin(node);
        return e ? e.get_src_node(rnl()) : RNL_NODE_P();
    }
    bool is_re(RNL_NODE_P node)
    {
        return node && slots().get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_RE;
    }

    // D <- R <- ... <- F: a routing register site fed by another one, and
    // the first register upstream.
    void find_worked_example(RNL_NODE_P& d, RNL_NODE_P& r, RNL_NODE_P& f)
    {
        const int n = run().state().rtm_netlist()->get_num_nodes();
        for (int id = 0; id < n; ++id) {
            d = rnl()->find_node(id);
            if (!is_re(d) || !is_re(upstream(d))) continue;
            r = upstream(d);
            for (f = upstream(r); f && !f.is_reg(); f = upstream(f)) {
            }
            if (f) return;
        }
        FAIL() << "no routing register site fed by another";
    }

    // The hold corner's requirement of a destination before the margin.
    int base_th(RNL_NODE_P dst)
    {
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, dst, slots());
        return run().state().delay_model()->get_drix_th(
            slot, static_cast<int>(run().state().corner_mgr()->get_hold_corner_index()));
    }

    std::vector<INTO> into(RNL_NODE_P dst)
    {
        std::vector<INTO> out;
        const RTM_CONSTRAINT_GRAPH& g = run().graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->get_int_type() != RBF_EDGE::STATIC_HOLD) continue;
            if (static_cast<int>(e->get_edge2()) == edge_of(dst))
                out.push_back(INTO{static_cast<int>(e->get_edge1()), e->get_weight(), e->get_hold_slack()});
        }
        return out;
    }

    std::unique_ptr<RTM_TEST_HOLD_RUN> m_run;
};

TEST(RtmStaticHoldMaxIfLegal, TakesTheLargerLegalValue)
{
    struct CASE
    {
        int a, b, dflt, expected;
    };
    const std::vector<CASE> cases = {
        {INVALID, 7, -1, 7},
        {UNBOUNDED, 7, -1, 7},
        {INVALID, UNBOUNDED, -1, -1},
        {UNBOUNDED, INVALID, 5, 5},
        {3, 9, -1, 9},
        {9, 3, -1, 9},
        {4, 4, -1, 4},
        {4, INVALID, -1, 4},
        {4, UNBOUNDED, -1, 4},
        {-20, -10, 0, -10},
    };
    for (const CASE& c : cases) EXPECT_EQ(rtm_max_if_legal(c.a, c.b, c.dflt), c.expected) << c.a << " " << c.b;
}

// ---------------------------------------------------------------------------
// Where a failing path is attributed
// ---------------------------------------------------------------------------

TEST_F(RtmStaticHold, FailureGoesToTheFurthestFailingSiteOnThePath)
{
    RNL_NODE_P d, r, f;
    find_worked_example(d, r, f);
    ASSERT_TRUE(f);
    const RNL_EDGE_P rd = fanin(d);
    // R's own total: the edge into D and R's clock-to-output delay.
    std::unique_ptr<RTM_STATIC_HOLD> probe = run().make_hold();
    const int tot_r = probe->get_edge_delay(rd) + probe->get_tco(r, rd);
    const int th0 = base_th(d);

    struct CASE
    {
        const char* what;
        int margin;
        bool parallel;
        std::vector<int> sources;  // dual-graph edges of the expected sources
        int weight;
        int slack;
    };
    const std::vector<CASE> cases = {
        // F fails: one constraint from F's slot; R's step is placed by it.
        {"all fail", ALL_FAIL, false, {edge_of(f)}, 0, INVALID},
        {"all fail, parallel", ALL_FAIL, true, {edge_of(f)}, 0, INVALID},
        // th = tot at R: R fails (tot = th is a failure), F passes.
        {"R exactly fails", tot_r - th0, false, {edge_of(r)}, 1, 0},
        {"R exactly fails, parallel", tot_r - th0, true, {edge_of(r)}, 1, 0},
        // th = tot - 1 at R: the path passes there and the walk stops.
        {"R passes", tot_r - th0 - 1, false, {}, 0, 0},
        {"R passes, parallel", tot_r - th0 - 1, true, {}, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_run.reset();
        find_worked_example(d, r, f);
        const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, c.margin);
        const BOOL_OPTION parallel(CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS, c.parallel);
        std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
        hold->apply_global_hold_constraints(nullptr);
        const std::vector<INTO> got = into(d);
        ASSERT_EQ(got.size(), c.sources.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].m_src_edge, c.sources[i]);
            // weight 1 - num_reg: F (a register) and D (not one) count 1.
            EXPECT_EQ(got[i].m_weight, c.weight);
            if (c.slack != INVALID) {
                EXPECT_EQ(got[i].m_slack, c.slack);
            }
        }
        EXPECT_TRUE(debug_logged_containing("Added " + std::to_string(hold->get_num_added()) + " HOLD constraints"));
    }
}

TEST_F(RtmStaticHold, SitesOfCapacityTwoEndTheWalk)
{
    struct CASE
    {
        const char* what;
        bool widen_dst;
    };
    for (const CASE& c : {CASE{"on the path", false}, CASE{"at the destination", true}}) {
        SCOPED_TRACE(c.what);
        m_run.reset();
        RNL_NODE_P d, r, f;
        find_worked_example(d, r, f);
        const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
        dual_graph().get_edge(static_cast<unsigned int>(edge_of(c.widen_dst ? d : r))).set_reg_capacity(2);
        run().make_hold()->apply_global_hold_constraints(nullptr);
        EXPECT_TRUE(into(d).empty());
    }
}

TEST_F(RtmStaticHold, DestinationsAreRoutingRegisterSitesUnlessFlipFlopsCount)
{
    auto slot_type = [&](unsigned int edge) {
        return slots().get_slot_from_slot_id(dual_graph().get_edge(edge).get_drix_slot_id()).get_type();
    };
    auto ff_or_buried = [](RTM_NODE_TYPE t) { return t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_BURIED; };
    for (const bool ff_is_tbff : {false, true}) {
        SCOPED_TRACE(ff_is_tbff ? "flip-flops walked" : "defaults");
        m_run.reset();
        run();
        const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
        const BOOL_OPTION tbff(CFG::RTM_HOLD_FF_IS_TBFF, ff_is_tbff);
        std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
        hold->apply_global_hold_constraints(nullptr);
        ASSERT_GT(hold->get_num_added(), 0u);
        unsigned int into_ff = 0;
        const RTM_CONSTRAINT_GRAPH& g = run().graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->get_int_type() != RBF_EDGE::STATIC_HOLD) continue;
            const RTM_NODE_TYPE src = slot_type(e->get_edge1());
            const RTM_NODE_TYPE dst = slot_type(e->get_edge2());
            if (!ff_is_tbff) {
                EXPECT_TRUE(dst == RTM_NODE_TYPE_RE || dst == RTM_NODE_TYPE_ITERM) << int(dst);
            }
            // A flip-flop to flip-flop pair never gets a constraint.
            EXPECT_FALSE(ff_or_buried(src) && ff_or_buried(dst));
            into_ff += dst == RTM_NODE_TYPE_FF ? 1 : 0;
        }
        EXPECT_EQ(into_ff > 0, ff_is_tbff);
    }
}

TEST_F(RtmStaticHold, NothingFailingAddsNothing)
{
    for (const bool parallel : {false, true}) {
        m_run.reset();
        run();
        msg_clear_records();
        const BOOL_OPTION p(CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS, parallel);
        const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, -ALL_FAIL);
        std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
        hold->apply_global_hold_constraints(nullptr);
        EXPECT_EQ(hold->get_num_added(), 0u);
        EXPECT_TRUE(run().hold_rows().empty());
        EXPECT_TRUE(
            debug_logged_containing(parallel ? "Doing parallel hold constraints" : "Doing serial hold constraints"));
        EXPECT_TRUE(debug_logged_containing("Added 0 HOLD constraints"));
    }
}

// ---------------------------------------------------------------------------
// Delays
// ---------------------------------------------------------------------------

TEST_F(RtmStaticHold, ScalingFactorTruncatesEdgeDelays)
{
    RNL_NODE_P d, r, f;
    find_worked_example(d, r, f);
    const RNL_EDGE_P rd = fanin(d);
    std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
    const int base = hold->get_edge_delay(rd);
    ASSERT_GT(base, 0);
    for (const float factor : {1.0f, 0.5f, 0.3f, 2.0f}) {
        const SCOPED_OPTION<decltype(CFG::RTM_HOLD_DELAY_SCALING_FACTOR)> scale(CFG::RTM_HOLD_DELAY_SCALING_FACTOR,
                                                                                factor);
        EXPECT_EQ(hold->get_edge_delay(rd), static_cast<int>(factor * static_cast<float>(base))) << factor;
    }
    // Into a register the edge adds nothing.
    RNL_NODE_P q = f;
    ASSERT_TRUE(q.is_reg());
    EXPECT_EQ(hold->get_edge_delay(fanin(q)), 0);
}

TEST_F(RtmStaticHold, MissingClockDataGivesNoSkew)
{
    RNL_NODE_P d, r, f;
    find_worked_example(d, r, f);
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    const BOOL_OPTION skew(CFG::RTM_HOLD_INCLUDE_CLOCK_SKEW, true);
    // Without a clock map there is no clock term and no clock delay.
    std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold(false);
    EXPECT_EQ(hold->get_clock_oterm(d), nullptr);
    EXPECT_EQ(hold->get_clock_delay(d, nullptr), INVALID);
    EXPECT_TRUE(debug_logged_containing("get_clock_delay: No clock oterm"));
    // A node that is no keeper site has no dual-graph edge.
    const RNL_NODE_P plain = upstream(f);
    ASSERT_FALSE(slots().is_node_keeper_site(plain));
    EXPECT_EQ(hold->get_clock_oterm(plain), nullptr);
    EXPECT_TRUE(debug_logged_containing("get_clock_oterm: No rdge edge for node " + std::to_string(plain.get_id())));
    // The pass places what it places without skew.
    hold->apply_global_hold_constraints(nullptr);
    const std::vector<INTO> got = into(d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_src_edge, edge_of(f));
}

// ---------------------------------------------------------------------------
// Failure inside the parallel pass
// ---------------------------------------------------------------------------

TEST_F(RtmStaticHold, FailedParallelPassLeavesTheProcessReadyForAnother)
{
    RTM_FLOW_STATE& s = run().state();
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    const BOOL_OPTION skew(CFG::RTM_HOLD_INCLUDE_CLOCK_SKEW, true);
    // No domain manager: the first destination's clock look-up fails on a
    // worker.
    RTM_STATIC_HOLD broken(s.dual_graph(), s.constraint_graph(), s.skip(), s.clock_map(), nullptr,
                           const_cast<RTM_DELAY_MODEL*>(s.delay_model()), *s.drix_slot_mgr(), s.corner_mgr());
    RTM_PERF perf;
    EXPECT_EQ(internal_error_text([&] { broken.apply_global_hold_constraints(&perf); }), "m_rtm_domain_mgr != nullptr");
    EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
    EXPECT_FALSE(run().graph().is_batch_mode());
    EXPECT_EQ(run().graph().num_queued_constraints(), 0u);
    EXPECT_TRUE(run().hold_rows().empty());

    // A second pass in the same process succeeds.
    std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
    hold->apply_global_hold_constraints(&perf);
    EXPECT_GT(hold->get_num_added(), 0u);
}

}  // namespace

namespace {

TEST(RtmStaticHoldEngineEdges, RegistersLeavingOverEngineMadeEdgesReadTheirOwnDelays)
{
    RTM_TEST_HOLD_RUN run("ram_out", s_rtm_test_ram_out_blif);
    const RNL_NETLIST* rnl = run.rnl();
    std::unique_ptr<RTM_STATIC_HOLD> hold = run.make_hold();
    // Registers whose edge towards a destination exists in the retiming
    // netlist alone: their clock-to-output delay is that edge's own.
    unsigned int engine_edges = 0;
    for (unsigned int id = 0; id < hold->get_num_view_nodes(); ++id) {
        const RNL_NODE_P node = rnl->find_node(static_cast<int>(id));
        if (!node || !node.is_reg()) continue;
        const RNL_EDGE_RANGE out = node.fanouts(rnl);
        for (RNL_EDGE_ITER it = out.first; it != out.second; ++it) {
            const RNL_EDGE_P e = *it;
            if (!e || e.get_tdb_edge(rnl) != nullptr) continue;
            ++engine_edges;
            int max_rise = INVALID, min_rise = INVALID, max_fall = INVALID, min_fall = INVALID;
            e.get_rtm_edge()->get_4_delays(max_rise, min_rise, max_fall, min_fall,
                                           run.state().corner_mgr()->get_hold_corner_index(),
                                           run.state().rtm_netlist());
            // The smaller legal minimum (the options' defaults).
            const bool rise = min_rise != INVALID && min_rise != UNBOUNDED;
            const bool fall = min_fall != INVALID && min_fall != UNBOUNDED;
            const int expected = rise && fall ? std::min(min_rise, min_fall) : rise ? min_rise : fall ? min_fall : 0;
            EXPECT_EQ(hold->get_tco(node, e), expected);
        }
    }
    ASSERT_GT(engine_edges, 0u);
    // The pass over them runs to the end.
    const SCOPED_OPTION<decltype(CFG::RTM_STATIC_HOLD_TH_MARGIN)> margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    EXPECT_EQ(internal_error_text([&] { hold->apply_global_hold_constraints(nullptr); }), "");
}

}  // namespace

// ---------------------------------------------------------------------------
// Find mode
// ---------------------------------------------------------------------------

// The paths behind a hold constraint into D's slot: only those whose source
// slot leaves the constraint's source region, each from its source keeper
// along synchronous fanins to D, with bare entries.
TEST_F(RtmStaticHold, FindModeListsOnlyPathsLeavingTheSourceRegion)
{
    RNL_NODE_P d, r, f;
    find_worked_example(d, r, f);
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
    const unsigned int dst = dual_graph().get_edge(static_cast<unsigned int>(edge_of(d))).get_dst_node_id();
    auto region_before = [&](RNL_NODE_P keeper) {
        const int e = edge_of(keeper);
        return e < 0 ? 0xFFFFFFFFu : dual_graph().get_edge(static_cast<unsigned int>(e)).get_src_node_id();
    };
    auto fans_into = [&](RNL_NODE_P from, RNL_NODE_P to) {
        const RNL_EDGE_RANGE fanins = to.synch_edges(rnl());
        for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it)
            if ((*it).get_src_node(rnl()) == from) return true;
        return false;
    };
    // Every step returns false in find mode, so the failing pass-through
    // site R is tried as a source beside F: each source region sees its own.
    for (const RNL_NODE_P source : {f, r}) {
        SCOPED_TRACE(source.get_string_name(rnl()));
        const unsigned int src = region_before(source);
        ASSERT_NE(src, region_before(source == f ? r : f));
        RTM_STATIC_HOLD::NC_PATHS paths;
        hold->enumerate_hold_paths(dst, src, &paths);
        ASSERT_FALSE(paths.empty());
        bool found = false;
        for (const std::vector<RTM_NC_PATH_ENTRY>& p : paths) {
            ASSERT_GE(p.size(), 2u);
            EXPECT_EQ(region_before(p.front().get_rnl_node()), src);
            EXPECT_EQ(
                dual_graph().get_edge(static_cast<unsigned int>(edge_of(p.back().get_rnl_node()))).get_dst_node_id(),
                dst);
            for (size_t i = 0; i + 1 < p.size(); ++i)
                EXPECT_TRUE(fans_into(p[i].get_rnl_node(), p[i + 1].get_rnl_node())) << i;
            for (const RTM_NC_PATH_ENTRY& e : p) {
                EXPECT_FALSE(e.m_is_bwd || e.m_is_long || e.m_is_short || e.m_is_unusable || e.m_is_restricted ||
                             e.m_is_on_bwd_path || e.m_is_critical || e.m_is_extension || e.m_is_shared);
                for (const RBF_EDGE* c : e.m_constraints) EXPECT_EQ(c, nullptr);
            }
            found = found || (p.front().get_rnl_node() == source && p.back().get_rnl_node() == d);
        }
        EXPECT_TRUE(found);
        // The caller's list is appended to.
        const size_t n = paths.size();
        hold->enumerate_hold_paths(dst, src, &paths);
        EXPECT_EQ(paths.size(), 2 * n);
    }
    // No constraint is added in find mode.
    EXPECT_TRUE(into(d).empty());
}

// The visited set's two forms answer alike through a walk's set, test and
// clear, at the ends of the id range too.
TEST(RtmStaticHoldVisited, DenseAndSparseFormsAgree)
{
    constexpr unsigned int N = 70;
    RTM_STATIC_HOLD::VISITED dense;
    dense.resize(N, false);
    RTM_STATIC_HOLD::VISITED sparse;
    sparse.make_sparse(N);
    EXPECT_EQ(sparse.size(), N);
    struct STEP
    {
        unsigned int m_id;
        bool m_value;
    };
    const STEP steps[] = {{0, true},  {69, true}, {31, true},  {32, true}, {31, false}, {0, false},  {0, false},
                          {32, true}, {5, true},  {69, false}, {31, true}, {5, false},  {32, false}, {31, false}};
    for (const STEP& s : steps) {
        dense.set(s.m_id, s.m_value);
        sparse.set(s.m_id, s.m_value);
        for (unsigned int id = 0; id < N; ++id) ASSERT_EQ(sparse[id], dense[id]) << "after " << s.m_id << " id " << id;
    }
    for (unsigned int id = 0; id < N; ++id) EXPECT_FALSE(sparse[id]) << id;
    // Back to dense: a fresh set of the new size.
    sparse.set(3, true);
    sparse.resize(10, false);
    EXPECT_EQ(sparse.size(), 10u);
    for (unsigned int id = 0; id < 10; ++id) EXPECT_FALSE(sparse[id]) << id;
}

// Find mode's walk from every keeper site of the dual graph towards either
// source region gives the same paths over a dense and a sparse visited set,
// and leaves both empty.
TEST_F(RtmStaticHold, FindModeWalksAlikeOverDenseAndSparseVisitedSets)
{
    RNL_NODE_P d, r, f;
    find_worked_example(d, r, f);
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    std::unique_ptr<RTM_STATIC_HOLD> hold = run().make_hold();
    const unsigned int n = hold->get_num_view_nodes();
    auto region_before = [&](RNL_NODE_P keeper) {
        const int e = edge_of(keeper);
        return e < 0 ? 0xFFFFFFFFu : dual_graph().get_edge(static_cast<unsigned int>(e)).get_src_node_id();
    };
    auto nodes_of = [](const RTM_STATIC_HOLD::NC_PATHS& paths) {
        std::vector<std::vector<RNL_NODE_P>> out;
        for (const std::vector<RTM_NC_PATH_ENTRY>& p : paths) {
            out.emplace_back();
            for (const RTM_NC_PATH_ENTRY& e : p) out.back().push_back(e.get_rnl_node());
        }
        return out;
    };
    RTM_STATIC_HOLD::VISITED dense;
    dense.resize(n, false);
    RTM_STATIC_HOLD::VISITED sparse;
    sparse.make_sparse(n);
    size_t found = 0;
    for (unsigned int id = 0; id < n; ++id) {
        const RNL_NODE_P keeper = rnl()->find_node(static_cast<int>(id));
        if (!keeper || !slots().is_node_keeper_site(keeper) || edge_of(keeper) < 0) continue;
        for (const unsigned int src : {region_before(f), region_before(r)}) {
            RTM_STATIC_HOLD::NC_PATHS from_dense, from_sparse;
            RTM_STATIC_HOLD::PATH_STACK stack;
            hold->apply_or_find_hold_constraints_to_node(keeper, dense, stack, src, &from_dense);
            EXPECT_TRUE(stack.empty());
            hold->apply_or_find_hold_constraints_to_node(keeper, sparse, stack, src, &from_sparse);
            ASSERT_EQ(nodes_of(from_sparse), nodes_of(from_dense)) << keeper.get_string_name(rnl());
            found += from_dense.size();
        }
    }
    EXPECT_GT(found, 0u);
    for (unsigned int id = 0; id < n; ++id) {
        EXPECT_FALSE(dense[id]) << id;
        EXPECT_FALSE(sparse[id]) << id;
    }
}
