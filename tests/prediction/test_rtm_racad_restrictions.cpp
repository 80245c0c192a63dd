// The prediction's restriction processing on a design: the regeneration
// decision, the objects it frees, the dual-graph step and the constraint
// graph kept between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Stores a setting and refreshes the RTM_CFG objects straight away, so the next prediction step
// sees the new value. Settings made here last until cfg_clear_all() and another refresh, which
// TearDown does for each test.
void l_set(const std::string& key, const std::string& value)
{
    cfg_set_value(key, value);
    RTM_CFG::refresh_all_cfgs();
}

// Counts matching lines, not matches, so a line that holds the text twice adds 1. What it sees
// reaches back to the last msg_clear_records(), which is why tests clear the records before the
// step they want to count.
int l_count_lines_containing(const std::string& text)
{
    int n = 0;
    for (const std::string& line : rtm_channel_lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Keeps one design open and builds the prediction lazily, so a test can change settings or swap
// the design before the first p() call. The router call number is a static of PREDICTION and
// outlives each fixture object, so it has to be put back by hand.
class RtmRacadRestrictions : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        rtm_test_racad_fresh_start();
        open_example("s27");
        m_call.info.lap_timer.start();
        // Cleared last, so that messages from opening the design cannot satisfy a test's log
        // checks.
        msg_clear_records();
    }
    void TearDown() override
    {
        // The prediction was built on the open design's facade, so it goes before close_example().
        m_p.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        close_example();
        // Static state: a value left at 1 or 2 would make the next test start as a router call.
        PREDICTION::m_num_calls_in_router = 0;
    }
    // Builds the prediction on first use and returns the same one afterwards. After m_p.reset()
    // the next call makes a new prediction under the settings then in force, and references taken
    // earlier are dangling.
    PREDICTION& p()
    {
        if (m_p == nullptr) m_p = std::make_unique<PREDICTION>(m_facade, false, false);
        return *m_p;
    }
    // Runs one restriction pass on a cleared log, so later log checks see this call alone. The
    // result is true when the data was regenerated and false when the kept data was used again.
    bool process()
    {
        msg_clear_records();
        return p().process_tdb_netlist_for_restrictions(m_call);
    }

    std::unique_ptr<PREDICTION> m_p;
    // One record serves every process() call of a test, with its lap timer started once in SetUp.
    RTM_RACAD_CALL_STATS m_call;
};

// Plays sequences of calls on one prediction per case, because the decision depends on what
// earlier calls left behind. In the first case two placer calls give true then false, router call
// 1 gives true again, and router call 2 gives false.
TEST_F(RtmRacadRestrictions, RegenerationDecisionPerCall)
{
    struct STEP
    {
        // Written to the static call counter before the call; 0 stands for a placer call.
        int router_calls;
        // True raises the refresh flag by hand. False leaves it alone rather than clearing it, so
        // a new prediction, which starts with the flag raised, still regenerates on its first
        // step.
        bool refresh;
        bool regenerates;
    };
    struct CASE
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        std::vector<STEP> steps;
    };
    // The third case isolates the refresh flag: router call 2 would normally keep its data,
    // regenerates when the flag is raised, and keeps it again on the next step with the same call
    // number because the flag was used up.
    const std::vector<CASE> cases = {
        {"placer, placer, router 1, router 2", {}, {{0, false, true}, {0, false, false}, {1, false, true}, {2, false, false}}},
        {"router 1 without the router rebuild", {{"RTM_RACAD_REBUILD_DT_DATA_FOR_ROUTER", "off"}},
         {{0, false, true}, {1, false, false}}},
        {"router 2 after a refresh", {}, {{0, false, true}, {1, false, true}, {2, true, true}, {2, false, false}}},
        {"always", {{"RTM_RACAD_ALWAYS_REBUILD_DUAL_GRAPH", "on"}}, {{0, false, true}, {0, false, true}, {2, false, true}}},
    };
    for (const CASE& c : cases) {
        for (const auto& s : c.settings) l_set(s.first, s.second);
        // Comes after the settings and before the steps. Without a new prediction the first step
        // would find the previous case's data and report no change.
        m_p.reset();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const STEP& step = c.steps[i];
            PREDICTION::m_num_calls_in_router = step.router_calls;
            if (step.refresh) p().m_tdc_is_refreshed = true;
            // Profile records add up over calls, so they are cleared for the opened count of 1 to
            // mean this call.
            GEN_PROFILE_BINS::clear_records();
            EXPECT_EQ(process(), step.regenerates) << c.what << ", call " << i;
            // The two router passes run in every call.
            for (const char* pass :
                 {"identify_registers_with_hold_violations", "identify_non_depop_registers_as_dont_touch"})
                EXPECT_EQ(GEN_PROFILE_BINS::get_record(pass).opened, 1) << c.what << ", call " << i << ": " << pass;
            // The flag is down after each call, whether or not the call regenerated.
            EXPECT_FALSE(p().m_tdc_is_refreshed) << c.what << ", call " << i;
            EXPECT_TRUE(rtm_logged(std::string("DT data and RACAD restrictions - ") +
                                   (step.regenerates ? "regenerating" : "no change")))
                << c.what << ", call " << i;
        }
        // Drops this case's settings, otherwise the "off" of the second case would still hold in
        // the third.
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        PREDICTION::m_num_calls_in_router = 0;
    }
}

// Checks what one regeneration leaves behind: the stores sized to the design, the helper objects
// that are released or kept, and the order of the stages as seen in the log and the lap timer.
TEST_F(RtmRacadRestrictions, RegenerationBuildsTheStoresAndFreesTheBuildObjects)
{
    ASSERT_TRUE(process());
    const int num_scts = static_cast<int>(p().get_racad_timing_analysis().get_domain_mgr().get_num_superct());
    ASSERT_GT(num_scts, 0);
    // The register counts have one slot more than there are super clock transfers, while the worst
    // slacks below have exactly one per transfer. With 3 transfers the sizes are 4 and 3.
    EXPECT_EQ(static_cast<int>(p().m_num_movable_registers_per_sct.size()), num_scts + 1);
    EXPECT_EQ(l_count_lines_containing("super clock transfer #"), num_scts);
    EXPECT_TRUE(rtm_logged_containing("no super clock transfer = "));
    EXPECT_TRUE(rtm_logged("racad - build dual graph = T"));
    EXPECT_TRUE(rtm_logged_containing("Num of min-reg-1 registers found on dual graph: "));
    EXPECT_EQ(p().m_wc_slack_per_sct.size(), static_cast<size_t>(num_scts));
    // One flag per netlist node, indexed by node id, so its size has to follow the node count.
    EXPECT_EQ(p().m_is_tdb_node_dont_touch.size(),
              static_cast<unsigned int>(sta_get_db_mgr()->get_tdb_netlist()->get_node_count()));
    // The clean-up freed the dual graph and the don't-touch manager.
    EXPECT_EQ(internal_error_text([&] { p().get_dual_graph(); }), "m_object_ptrs.m_dual_graph != nullptr");
    EXPECT_EQ(internal_error_text([&] { p().get_dont_touch_mgr(); }), "dont_touch_mgr_available()");
    EXPECT_EQ(p().m_object_ptrs.m_synch_mgr, nullptr);
    // Unlike the objects above, these two outlive the clean-up, and the variable latency test
    // reads m_skip after process() has returned.
    EXPECT_NE(p().m_object_ptrs.m_skip, nullptr);
    EXPECT_NE(p().m_object_ptrs.m_variable_latency, nullptr);
    EXPECT_TRUE(debug_logged_in_order({"Number of depop drix registers: ", "Num of DT keeper tdb_nodes",
                                       "Number of marked DTs due to IO pins", "Number of loop registers",
                                       "Num of IN_VLAT rdg_nodes", "Implied restrictions: ", "DSP Compressor: ",
                                       "Num of movable tdb_nodes:", "Number of skippable comb nodes"}));
    // The names are copied to strings and compared as a whole list, so an extra, missing or
    // reordered lap fails the test.
    const auto& names = m_call.info.lap_timer.names;
    const std::vector<std::string> laps(names.begin(), names.end());
    EXPECT_EQ(laps, (std::vector<std::string>{"done_tdb_op0", "done_tdb_op1", "done_timing_analysis", "done_tdb_op2"}));
}

// The check on applied skew adjustments has to come first in the call. The missing decision
// message shows that nothing was decided yet, and the refresh flag, raised since construction,
// shows that no state was used up.
TEST_F(RtmRacadRestrictions, AppliedAdjustmentsStopTheCallBeforeAnything)
{
    p().m_adjusted_skew_is_applied = true;
    EXPECT_EQ(internal_error_text([&] { process(); }), "!m_adjusted_skew_is_applied");
    EXPECT_FALSE(rtm_logged_containing("DT data and RACAD restrictions"));
    EXPECT_TRUE(p().m_tdc_is_refreshed);
}

// With all four options off no dual graph is built. The stores filled from it stay empty, but
// regeneration still happens and the output terminals still get their marks by the path that does
// without the graph.
TEST_F(RtmRacadRestrictions, WithoutADualGraphTheDontTouchTerminalsAreStillMarked)
{
    for (const char* o : {"RTM_RACAD_IDENTIFY_EXTRA_REG_RESTRICTIONS", "RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS",
                          "RTM_RACAD_ENABLE_LOOP_REG_GROUPING", "RTM_RACAD_ENABLE_VLAT_RESTRICTION"})
        l_set(o, "off");
    ASSERT_TRUE(process());
    EXPECT_TRUE(rtm_logged("racad - build dual graph = F"));
    EXPECT_TRUE(rtm_logged_containing("Num of marked DT oterms: "));
    EXPECT_FALSE(rtm_logged_containing("Num of min-reg-1 registers"));
    EXPECT_TRUE(p().m_in_vlat_registers.empty());
    EXPECT_TRUE(p().m_downstream_min_reg_from_dont_touch.empty());
    // Every reason-1 mark is an output terminal whose single fanin does not
    // come from a don't-touch keeper.
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    for (const auto& entry : p().m_extra_racad_dont_touch_tdb_nodes) {
        // The map also holds nodes marked for other reasons, to which the terminal and fanin rules
        // below do not apply.
        if (entry.second != DETERMINED_BY_DUAL_GRAPH) continue;
        const TDB_NODE* node = tdb->get_node(entry.first);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->get_oterm(), nullptr);
        EXPECT_EQ(node->fanin_edges_size(), 1);
    }
}

// Follows the constraint graph through its life: built from scratch, updated in place while the
// restrictions are unchanged, deleted, then built again. Pointer identity tells an update from a
// rebuild.
TEST_F(RtmRacadRestrictions, KeptConstraintGraphIsUpdatedUntilDeleted)
{
    ASSERT_TRUE(process());
    p().generate_or_update_racad_constraint_graph(true, false);
    EXPECT_TRUE(rtm_logged("CG graph cache: re-generating from scratch"));
    const RTM_TDB_CG_ADAPTER* first = p().m_racad_constraint_graph.get();
    ASSERT_NE(first, nullptr);
    // The edge type reaches its graph through a static pointer, so that pointer has to name the
    // graph the prediction owns.
    EXPECT_EQ(RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg, first);

    EXPECT_FALSE(process());
    p().generate_or_update_racad_constraint_graph(false, false);
    EXPECT_TRUE(rtm_logged("CG graph cache: update delays from netlist"));
    EXPECT_TRUE(rtm_logged("0 SCTs needed to be incrementally added"));
    // The same address as before means the delays were refreshed in the existing object.
    EXPECT_EQ(p().m_racad_constraint_graph.get(), first);

    msg_clear_records();
    p().delete_racad_constraint_graph();
    EXPECT_TRUE(rtm_logged("Delete constraint graph"));
    // Deleting must also clear the static pointer, or edges would reach a freed graph through it.
    EXPECT_EQ(RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg, nullptr);
    EXPECT_FALSE(process());
    // The same arguments as in the update above now lead to a build from scratch, because no graph
    // is left to update, even though process() reported no change.
    p().generate_or_update_racad_constraint_graph(false, false);
    EXPECT_TRUE(rtm_logged("CG graph cache: re-generating from scratch"));
    EXPECT_NE(p().m_racad_constraint_graph, nullptr);
    // Leaves the static pointer null for the tests that follow.
    p().delete_racad_constraint_graph();
}

TEST_F(RtmRacadRestrictions, ConstrainedPinsAreDontTouchAndTheAtomExportListsEachAtomOnce)
{
    ASSERT_TRUE(process());
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    int pins = 0;
    for (int i = 0; i < tdb->get_node_count(); ++i) {
        const TDB_NODE* node = tdb->get_node(i);
        if (node == nullptr || !node->is_pin()) continue;
        ++pins;
        // 0x7FFFFFFF is the slack of an unconstrained node. A pin counts as constrained when
        // either direction has a real slack.
        const bool constrained = p().get_wc_slack_from_tdb_node(node, PREDICTION::FORWARD) != 0x7FFFFFFF ||
                                 p().get_wc_slack_from_tdb_node(node, PREDICTION::BACKWARD) != 0x7FFFFFFF;
        // Set beforehand so that a pin without a mark reads as not don't-touch; the call's return
        // value is not used.
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        p().is_tdb_node_extra_dont_touch(i, &reason);
        // The two branches differ in strength. A constrained pin may carry any don't-touch reason,
        // while an unconstrained pin may still be marked, just not for being a constrained pin.
        if (constrained)
            EXPECT_NE(reason, RACAD_NOT_DONT_TOUCH) << node->get_name();
        else
            EXPECT_NE(reason, RACAD_DONT_TOUCH_ON_CONSTRAINTED_IO_PIN) << node->get_name();
    }
    EXPECT_GT(pins, 0);

    KTL_HASH_SET_LITE<unsigned int> atoms;
    atoms.insert(999999);  // the set is added to, not emptied
    p().populate_dont_touch_atom_id_set(&atoms);
    std::vector<unsigned int> expected{999999};
    for (int i = 0; i < tdb->get_node_count(); ++i) {
        const TDB_NODE* node = tdb->get_node(i);
        // The export covers both ordinary and variable latency don't-touch nodes. Nodes without an
        // atom add nothing.
        if (node == nullptr || !(p().is_tdb_node_dont_touch(i, nullptr) || p().is_tdb_node_vlat_dont_touch(i))) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb, node);
        if (atom != nullptr) expected.push_back(static_cast<unsigned int>(atom->get_id()));
    }
    std::sort(expected.begin(), expected.end());
    // Several nodes can belong to one atom, so the expected ids are reduced to distinct ones: 7,
    // 7, 9, 999999 becomes 7, 9, 999999. The exported set is sorted too, since its own order means
    // nothing.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<unsigned int> got(atoms.begin(), atoms.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(internal_error_text([&] { p().populate_dont_touch_atom_id_set(nullptr); }), "dt_atom_id_set");
}

// The hold pass changes register data and switches corners while it works, so the test compares
// every edge delay at every loaded corner before and after. It also walks through the conditions
// that make the pass do nothing.
TEST_F(RtmRacadRestrictions, HoldPassLeavesEveryDelayAsItWasAtEveryCorner)
{
    ASSERT_TRUE(process());
    TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    TDB_CORNER_MANAGER* corners = tdb->get_corner_manager();
    const std::vector<TDB_TIMING_MODEL> models = corners->get_loaded_timing_models();
    // With a single corner, a pass that failed to switch corners or to switch back would go
    // unnoticed.
    ASSERT_GE(models.size(), 2u);
    const TDB_TIMING_MODEL entry = corners->get_current_corner();
    using DELAYS = std::vector<std::array<int, 4>>;
    // Takes a snapshot of the four delays of each edge at each loaded corner, then returns to the
    // entry corner, so that taking it does not disturb the current corner checked later.
    const auto all_delays = [&] {
        std::vector<DELAYS> out;
        for (const TDB_TIMING_MODEL& m : models) {
            corners->change_corner(m);
            DELAYS d;
            for (int e = 0; e < tdb->get_edge_count(); ++e) {
                std::array<int, 4> v{};
                tdb->get_edge(e)->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_current_internal_corner());
                d.push_back(v);
            }
            out.push_back(d);
        }
        corners->change_corner(entry);
        return out;
    };
    PREDICTION& pr = p();
    int registers = 0;
    for (int i = 0; i < tdb->get_node_count(); ++i)
        if (tdb->get_node(i)->is_reg()) {
            // Marks every register as a simple depopulated one, so the uth override and its
            // restoration have something to act on.
            pr.m_depop_drix_tdb_nodes[i] = RACAD_SIMPLE_DEPOP_DRIX_REG;
            ++registers;
        }
    ASSERT_GT(registers, 0);
    pr.m_object_ptrs.m_ksf->m_optimize_hold = true;
    pr.m_constraint_keepers_with_hold_failures = true;
    // Makes the pass visit every loaded corner, which the line counts below rely on. The value is
    // written directly and set back at the end of the test.
    CFG::RTM_RACAD_RUN_HOLD_ON_NON_DEFAULT_SLOW_CORNERS.m_value = true;

    // Outside the router's first call nothing happens.
    msg_clear_records();
    // The call number is still 0 here, so the pass returns before looking at a corner.
    pr.identify_registers_with_hold_violations();
    EXPECT_FALSE(rtm_logged_containing("Current tdb_timing_model"));

    PREDICTION::m_num_calls_in_router = 1;
    const std::vector<DELAYS> before = all_delays();
    // In the router's first call, without hold optimization or without the
    // keeper rule, nothing happens either.
    for (bool* flag : {&pr.m_object_ptrs.m_ksf->m_optimize_hold, &pr.m_constraint_keepers_with_hold_failures}) {
        *flag = false;
        msg_clear_records();
        pr.identify_registers_with_hold_violations();
        EXPECT_FALSE(rtm_logged_containing("Current tdb_timing_model"));
        EXPECT_TRUE(pr.m_extra_dont_touch_regs_for_router_only.empty());
        *flag = true;
    }
    msg_clear_records();
    pr.identify_registers_with_hold_violations();
    // Equal snapshots mean that the override was undone at each corner, not just at the one
    // current on return.
    EXPECT_EQ(all_delays(), before);
    EXPECT_TRUE(corners->get_current_corner() == entry);
    EXPECT_EQ(l_count_lines_containing("Find hold failures at corner: "), static_cast<int>(models.size()));
    // One override line and one restore line per corner: the value is set and put back inside each
    // corner's turn.
    EXPECT_EQ(l_count_lines_containing("simple depop DRIX to have uth=-200"), static_cast<int>(models.size()));
    EXPECT_EQ(l_count_lines_containing("simple depop DRIX to have original uth value"), static_cast<int>(models.size()));
    int fast = 0;
    // The guardband depends on the corner name: 60 at "fast" and 100 elsewhere. With three models
    // of which one is fast, one line shows 60 and two show 100.
    for (const TDB_TIMING_MODEL& m : models) fast += m.get_corner_name() == "fast" ? 1 : 0;
    EXPECT_EQ(l_count_lines_containing(", GB = 60"), fast);
    EXPECT_EQ(l_count_lines_containing(", GB = 100"), static_cast<int>(models.size()) - fast);
    // Every keeper but the depopulated registers is judged; these are
    // ignored.
    EXPECT_TRUE(rtm_logged_containing("Number of registers that are marked as dont touch due to hold violations = "));

    // 999999 switches the override off.
    pr.m_extra_dont_touch_regs_for_router_only.clear();
    CFG::RTM_RACAD_HACK_DRIX_UTH_FOR_HOLD_ANALYSIS.m_value = 999999;
    msg_clear_records();
    pr.identify_registers_with_hold_violations();
    EXPECT_FALSE(rtm_logged_containing("simple depop DRIX to have"));
    EXPECT_EQ(all_delays(), before);
    pr.m_extra_dont_touch_regs_for_router_only.insert(0);
    EXPECT_EQ(internal_error_text([&] { pr.identify_registers_with_hold_violations(); }),
              "m_extra_dont_touch_regs_for_router_only.empty()");

    // With guardbands no hold slack meets, every constrained keeper fails at
    // every corner: each corner's line counts it, the set holds it once.
    pr.m_extra_dont_touch_regs_for_router_only.clear();
    // Depopulated registers are ignored by the judgement. With the marks removed they count as
    // keepers again and can fail.
    pr.m_depop_drix_tdb_nodes.clear();
    const int guardband = CFG::RTM_RACAD_HOLD_FAILURES_GUARDBAND.m_value;
    const int min_guardband = CFG::RTM_RACAD_MIN_CORNER_HOLD_FAILURES_GUARDBAND.m_value;
    CFG::RTM_RACAD_HOLD_FAILURES_GUARDBAND.m_value = 1000000;
    CFG::RTM_RACAD_MIN_CORNER_HOLD_FAILURES_GUARDBAND.m_value = 1000000;
    msg_clear_records();
    pr.identify_registers_with_hold_violations();
    const size_t stored = pr.m_extra_dont_touch_regs_for_router_only.size();
    EXPECT_GT(stored, 0u);
    std::vector<size_t> per_corner;
    for (const std::string& line : rtm_channel_lines()) {
        const size_t at = line.find(": #DT = ");
        // The searched text is 8 characters long, so at + 8 is the first digit, and stoul stops at
        // the first character that is not one. ": #DT = 12" gives 12.
        if (at != std::string::npos) per_corner.push_back(std::stoul(line.substr(at + 8)));
    }
    // With 5 stored registers and 3 corners the expected list is 5, 5, 5.
    EXPECT_EQ(per_corner, std::vector<size_t>(models.size(), stored));
    // These options are shared by all tests in the process, so each value changed directly is put
    // back.
    CFG::RTM_RACAD_HOLD_FAILURES_GUARDBAND.m_value = guardband;
    CFG::RTM_RACAD_MIN_CORNER_HOLD_FAILURES_GUARDBAND.m_value = min_guardband;
    CFG::RTM_RACAD_HACK_DRIX_UTH_FOR_HOLD_ANALYSIS.m_value = -200;
    CFG::RTM_RACAD_RUN_HOLD_ON_NON_DEFAULT_SLOW_CORNERS.m_value = false;
}

// The finder's searches and the recursive alternative give the same map,
// on two designs.
TEST_F(RtmRacadRestrictions, ImpliedRestrictionFinderAndRecursiveSearchAgree)
{
    for (const char* design : {"s298", "s5378"}) {
        SCOPED_TRACE(design);
        close_example();
        open_example(design);
        // Entry 0 is the map with the fast option on, entry 1 the one with it off.
        std::vector<std::vector<std::pair<int, RACAD_IMPLIED_RESTRICTIONS>>> maps;
        for (const char* fast : {"on", "off"}) {
            l_set("RTM_RACAD_FAST_IDENTIFY_IMPLIED_RESTRICTIONS", fast);
            // Forces a new prediction, so that process() regenerates under the new option instead
            // of keeping the other variant's map.
            m_p.reset();
            ASSERT_TRUE(process());
            const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
            std::vector<std::pair<int, RACAD_IMPLIED_RESTRICTIONS>> map(p().m_implied_restrictions_tdb_nodes.begin(),
                                                                        p().m_implied_restrictions_tdb_nodes.end());
            // Sorted by node id, because the order of the hash map may differ between the two
            // variants.
            std::sort(map.begin(), map.end());
            for (const auto& entry : map) {
                const TDB_NODE* node = tdb->get_node(entry.first);
                // Only LUT outputs are marked, never a start or a keeper.
                EXPECT_FALSE(node->is_keeper()) << node->get_name();
                ASSERT_NE(node->get_oterm(), nullptr) << node->get_name();
                EXPECT_TRUE(node->get_oterm()->get_my_node()->is_lutcell_comb()) << node->get_name();
                RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
                const bool dt = p().is_tdb_node_dont_touch(entry.first, &reason);
                // An implied don't-touch must also show up in the general query under its own
                // reason. The one-direction restrictions below have separate queries, each of
                // which has to be true for its own kind and false for the other two.
                if (entry.second == IMPLIED_DONT_TOUCH) {
                    EXPECT_TRUE(dt);
                    EXPECT_EQ(reason, RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH);
                }
                EXPECT_EQ(p().is_tdb_node_implied_forward_only(entry.first), entry.second == IMPLIED_FORWARD_ONLY);
                EXPECT_EQ(p().is_tdb_node_implied_backward_only(entry.first), entry.second == IMPLIED_BACKWARD_ONLY);
            }
            maps.push_back(map);
        }
        EXPECT_EQ(maps[0], maps[1]);
        EXPECT_FALSE(maps[0].empty()) << "the constrained pins start the searches";
    }
}

// The finder's levels, shared among workers on a design with levels larger
// than one worker's share (all LUTs searched through), give the map and the
// node count of one worker.
TEST_F(RtmRacadRestrictions, ImpliedRestrictionFinderOnOneWorkerAndOnMany)
{
    close_example();
    open_example("s9234");
    l_set("RTM_RACAD_FAST_IDENTIFY_IMPLIED_RESTRICTIONS", "on");
    l_set("RTM_RACAD_SEARCH_ALL_LUTS_FOR_IMPLIED_RESTRICTIONS", "on");
    // Does one full regeneration and returns the sorted map with the search log lines. The
    // settings made above stay in force, so two runs differ just in the number of workers.
    const auto run = [&] {
        m_p.reset();
        EXPECT_TRUE(process());
        std::vector<std::pair<int, RACAD_IMPLIED_RESTRICTIONS>> map(p().m_implied_restrictions_tdb_nodes.begin(),
                                                                    p().m_implied_restrictions_tdb_nodes.end());
        std::sort(map.begin(), map.end());
        // The two searches run as two tasks; their lines come in one order.
        std::vector<std::string> lines;
        // rfind with position 0 tests for a prefix. Two searches with three kinds of line each
        // give 6 lines, backward at 0 to 2 and forward at 3 to 5.
        for (const std::string& line : rtm_channel_lines())
            for (const char* text : {"Search direction: ", "Loaded ", "Node Iter: "})
                if (line.rfind(text, 0) == 0) lines.push_back(line);
        return std::make_pair(map, lines);
    };
    const auto many = run();
    // decltype does not evaluate its operand, so no extra run happens here.
    decltype(run()) one;
    {
        // The claim holds until the closing brace, so run() has to be called inside this block.
        const PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
        one = run();
    }
    // Guards against two small or empty maps comparing equal without much having been searched.
    EXPECT_GT(many.first.size(), 100u);
    ASSERT_EQ(many.second.size(), 6u);
    EXPECT_EQ(many.second[0], "Search direction: backward");
    EXPECT_EQ(many.second[3], "Search direction: forward");
    // Compares the map and the log lines together, so the node counts printed by the searches must
    // agree as well.
    EXPECT_EQ(one, many);
}

// Marks one register as a synchronizer and checks which keepers the search reaches at growing
// depths, and that it does nothing outside the router call.
TEST_F(RtmRacadRestrictions, SynchronizerSearchDepthInTheRouterCallOnly)
{
    ASSERT_TRUE(process());
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    int sync = -1;
    // Takes the first register that is not don't-touch yet, so the only synchronizer-related mark
    // on it is the one placed below.
    for (int i = 0; i < tdb->get_node_count() && sync < 0; ++i)
        if (tdb->get_node(i)->is_reg() && !p().m_is_tdb_node_dont_touch[static_cast<unsigned int>(i)]) sync = i;
    ASSERT_GE(sync, 0);
    p().m_extra_racad_dont_touch_tdb_nodes.erase(sync);
    p().mark_tdb_node_as_extra_racad_dont_touch(sync, RACAD_DONT_TOUCH_ON_SYNCHRONIZER);
    // Starts each search from an empty map with the given depth and returns the ids of the
    // restricted nodes, all of which must be keepers.
    const auto run = [&](int depth) {
        p().m_implied_restrictions_tdb_nodes.clear();
        CFG::RTM_RACAD_SYNC_RECURSIVE_SEARCH_MAX_DEPTH.m_value = depth;
        msg_clear_records();
        p().identify_synchronizer_implied_restrictions();
        std::set<int> ids;
        for (const auto& entry : p().m_implied_restrictions_tdb_nodes) {
            EXPECT_TRUE(tdb->get_node(entry.first)->is_keeper());
            ids.insert(entry.first);
        }
        return ids;
    };
    EXPECT_TRUE(run(5).empty()) << "placer call";
    EXPECT_FALSE(rtm_logged_containing("synchronizer implied restriction"));
    PREDICTION::m_num_calls_in_router = 1;
    // A negative depth turns the search off, while 0 still covers the direct neighbours.
    EXPECT_TRUE(run(-1).empty());
    // The initializers run from left to right and each run clears the log, so the message checked
    // next comes from the depth 5 run.
    const std::set<int> d0 = run(0), d1 = run(1), d5 = run(5);
    EXPECT_TRUE(rtm_logged_containing("(implied from 1 dt nodes)"));
    // Depth 0: exactly the keepers one edge away.
    std::set<int> adjacent;
    const TDB_NODE* s = tdb->get_node(sync);
    for (TDB_EDGE_ITER it = s->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
        if ((*it)->get_dst_node()->is_keeper()) adjacent.insert((*it)->get_dst_node()->get_id());
    // The other direction: incoming synchronous edges, where the neighbour is the source of the
    // edge.
    for (TDB_EDGE_ITER it = s->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
        if ((*it)->get_src_node()->is_keeper()) adjacent.insert((*it)->get_src_node()->get_id());
    EXPECT_EQ(d0, adjacent);
    // std::includes needs sorted ranges, which std::set provides. A deeper search may add keepers
    // but must not lose those of a shallower one.
    EXPECT_TRUE(std::includes(d1.begin(), d1.end(), d0.begin(), d0.end()));
    EXPECT_TRUE(std::includes(d5.begin(), d5.end(), d1.begin(), d1.end()));
    EXPECT_FALSE(d5.empty());
    CFG::RTM_RACAD_SYNC_RECURSIVE_SEARCH_MAX_DEPTH.m_value = 5;
}

// Checks that the move-in limit is the pipeline stage count times the register's clock
// relationship, taking the relationship from a real edge so the expected values do not depend on
// the design.
TEST_F(RtmRacadRestrictions, VariableLatencyLimitFromTheAddPipeliningAssignments)
{
    ASSERT_TRUE(process());
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    // A register with a constrained fanout edge the skip rules keep.
    const TDB_NODE* reg = nullptr;
    int req = 0;
    for (int i = 0; i < tdb->get_node_count() && reg == nullptr; ++i) {
        const TDB_NODE* n = tdb->get_node(i);
        if (!n->is_reg()) continue;
        for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            if (p().m_object_ptrs.m_skip->should_skip_edge_helper(*it, false, true, false, true, nullptr, nullptr) ||
                (*it)->get_wc_slack() == 0x7FFFFFFF)
                continue;
            // Starts from an almost lowest slack value as a placeholder; compute_edge_wc_slack
            // fills in the real relationship, which is then read back.
            RTM_RACAD_TIMING_ANALYSIS::WC_SLACK_DATA data{0, RTM_SLACK(static_cast<int32_t>(0x80000001u), 1)};
            p().get_racad_timing_analysis().compute_edge_wc_slack(*it, data);
            req = data.second.m_relationship;
            reg = n;
            break;
        }
    }
    ASSERT_NE(reg, nullptr);
    // With a relationship of 0 the rows that expect a product could not be told from those that
    // expect 0.
    ASSERT_GT(req, 0);
    RTM_KSF& ksf = *p().m_object_ptrs.m_ksf;
    ksf.m_is_skyhop_flow = true;
    struct CASE
    {
        bool a_set;
        int a;
        bool m_set;
        int m;
        long long expected;
    };
    // With a relationship of 1000, the pair 2 and 1 gives 1000, the smaller count deciding. An
    // assignment of -1 is unlimited, so a maximum of 3 gives 3000, and without a maximum the limit
    // is -1. The products are formed in 64 bits.
    const std::vector<CASE> cases = {
        {false, 0, false, 0, 0},
        {true, 2, true, 1, req},
        {true, -1, true, 3, 3LL * req},
        {true, -1, false, 0, -1},
        {true, 2, false, 0, 2LL * req},
        {true, 0, false, 0, 0},
        // A product beyond 32 bits saturates instead of wrapping to "no limit".
        {true, 1 << 30, false, 0, 0x7FFFFFFE},
    };
    for (const CASE& c : cases) {
        ksf.m_add_pipelining_set = c.a_set;
        ksf.m_add_pipelining = c.a;
        ksf.m_add_pipelining_max_set = c.m_set;
        ksf.m_add_pipelining_max = c.m;
        EXPECT_EQ(p().get_vlat_max_move_in_limit(reg, true), c.expected) << c.a << "/" << c.m;
    }
}

TEST_F(RtmRacadRestrictions, DspCompressorRunsOnlyWithItsOption)
{
    // Runs both values, each with a new prediction made after the option is set, so log line and
    // loaded state must follow the option in both directions.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        l_set("RACAD_CG_SKIP_DSP_INTERNAL_NODES", on ? "on" : "off");
        m_p.reset();
        ASSERT_TRUE(process());
        EXPECT_EQ(rtm_logged_containing("DSP Compressor: "), on);
        EXPECT_EQ(p().m_dsp_compressor.loaded(), on);
    }
}

// A null node is accepted and is no MAC. The design from SetUp has none either, and the test needs
// just the netlist, so process() is not called.
TEST_F(RtmRacadRestrictions, MacTestNeedsADspAtom)
{
    EXPECT_FALSE(tdb_node_is_mac(nullptr));
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    for (int i = 0; i < tdb->get_node_count(); ++i) EXPECT_FALSE(tdb_node_is_mac(tdb->get_node(i)));
}

}  // namespace
