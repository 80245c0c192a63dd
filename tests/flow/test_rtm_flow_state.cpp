// The run state: construction, flags, incremental mode, the build order as
// far as the engine reaches, and the preparation services that stand alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/fstr/fstr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/sta_analysis_mode.h"
#include "host/sta/tdc_accessories.h"
#include "host/amm/amm.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/hold/rtm_hold.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// The slots of the run's classified netlist, by anchor id.
std::vector<RTM_DRIX_SLOT> l_slots(const RTM_FLOW_STATE& s)
{
    std::vector<RTM_DRIX_SLOT> out;
    const RTM_DRIX_SLOT_MGR* mgr = s.drix_slot_mgr();
    for (int id = 0; id < static_cast<int>(mgr->get_num_slot_ids()); ++id) {
        // An id need not have a node. A node that is not the anchor site of its slot is passed
        // over, so the slot is not listed on that node's account.
        const RNL_NODE_P n = s.rnl_netlist()->find_node(id);
        if (n && mgr->is_node_anchor_site(n)) out.push_back(mgr->get_slot_from_slot_id(id));
    }
    return out;
}

// A routed design of the stand-in installed into the host services as the
// retimer stage of a compile finds them.
class RtmFlowState : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        open_example("s27");
        // The debug_logged checks in the tests look for lines of this channel; TearDown sets it
        // back to -1.
        msg_set_debug_channel("rtm", 2);
    }

    void TearDown() override
    {
        // The state goes first: it was given raw pointers to the atom netlist and the facade,
        // which belong to the open example.
        m_state.reset();
        msg_set_debug_channel("rtm", -1);
        // Options are shared by the whole process, so a value set by one test would otherwise
        // reach the next.
        cfg_clear_all();
        close_example();
    }

    // The build reads its kind of run from the snapshot name and compares it with the early flag,
    // so a test that passes early = true has to leave the post-fit stage first.
    static void set_stage(const char* snapshot)
    {
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(snapshot);
    }

    // Makes the state on first use and again after m_state.reset(). Tests use this to set options
    // or the stage, drop the old state and build a new one. A reference taken before the reset
    // must not be used after it.
    RTM_FLOW_STATE& state()
    {
        if (m_state == nullptr)
            m_state = std::make_unique<RTM_FLOW_STATE>(m_design->atoms.get(), m_facade, nullptr, nullptr);
        return *m_state;
    }

    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

// ---------------------------------------------------------------------------
// Construction and flags
// ---------------------------------------------------------------------------

TEST_F(RtmFlowState, DeviceFamilySelectsExactlyOneKind)
{
    struct CASE
    {
        int family;
        bool vk;
        bool ht;
        const char* error;
    };
    const std::vector<CASE> cases = {{28, true, false, ""},
                                     {48, false, true, ""},
                                     {0, false, false, "m_is_vk != m_is_ht"},
                                     {29, false, false, "m_is_vk != m_is_ht"}};
    for (const CASE& c : cases) {
        // The constructor reads the family from the current device, so it is set before the state
        // is made.
        m_design->device->get_basic_info()->set_family_enum(c.family);
        std::unique_ptr<RTM_FLOW_STATE> s;
        EXPECT_EQ(internal_error_text([&] { s = std::make_unique<RTM_FLOW_STATE>(); }), c.error) << c.family;
        // When the constructor raises its error, s stays null and there are no flags to look at;
        // for families 0 and 29 both flags are false, which the error text stands for.
        if (s == nullptr) continue;
        EXPECT_EQ(s->is_vk(), c.vk) << c.family;
        EXPECT_EQ(s->is_ht(), c.ht) << c.family;
    }
    // The constructor needs a current device before it can ask for a family at all.
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(internal_error_text([] { RTM_FLOW_STATE s; }), "device");
}

TEST_F(RtmFlowState, IncrementalModeNestsOnlyOnce)
{
    RTM_FLOW_STATE& s = state();
    // Leaving the mode is an error unless this state entered it, just as a second entry is below.
    EXPECT_EQ(internal_error_text([&] { s.set_sta_incremental_mode(false); }), "m_inc_mode_object");
    s.set_sta_incremental_mode(true);
    EXPECT_TRUE(sta_is_in_incremental_mode());
    EXPECT_EQ(internal_error_text([&] { s.set_sta_incremental_mode(true); }), "!m_inc_mode_object");
    // The refused second entry has changed nothing, so one leave is enough to end the mode.
    s.set_sta_incremental_mode(false);
    EXPECT_FALSE(sta_is_in_incremental_mode());
    s.set_sta_incremental_mode(true);
    m_state.reset();  // destroying the state leaves incremental mode
    EXPECT_FALSE(sta_is_in_incremental_mode());
}

TEST_F(RtmFlowState, AbsoluteSlackTargetAndFlowRetimerFlagsFollowTheRunKind)
{
    RTM_FLOW_STATE& s = state();
    EXPECT_FALSE(s.use_abs_slack_target());
    // Before set_abs_slack_target() runs, the target is the largest signed 32-bit value and is not
    // in use.
    EXPECT_EQ(s.abs_slack_target(), 0x7FFFFFFF);

    CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value = false;
    CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.m_value = 150;
    // The state copies the options when this is called. The flag and the value are taken
    // separately: with the flag off, the target is still 150 afterwards.
    s.set_abs_slack_target();
    EXPECT_FALSE(s.use_abs_slack_target());
    EXPECT_EQ(s.abs_slack_target(), 150);

    CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER.m_value = false;
    CFG::RTM_MINIMIZE_REGISTER_AREA_IN_POST_FIT_RETIMER.m_value = true;
    // Here too the two options are independent: register area can be minimized while the flow
    // retimer is off.
    s.set_flow_retimer_options();
    EXPECT_FALSE(s.is_flow_retimer_enabled());
    EXPECT_TRUE(s.minimize_register_area());
}

// ---------------------------------------------------------------------------
// The build
// ---------------------------------------------------------------------------

TEST_F(RtmFlowState, BuildChecksItsContextFirst)
{
    EXPECT_EQ(internal_error_text([&] { state().initialize(nullptr, false); }), "env_param");

    // The module number is global. It is set back right after the check, since the stage cases
    // below would otherwise stop at this error instead of their own.
    fstr_set_module_enum(FSTR_EXECUTABLE_KSTA);
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }),
              "::fstr_get_module_enum() != FSTR_EXECUTABLE_KSTA");
    fstr_set_module_enum(FSTR_EXECUTABLE_KFIT);

    struct CASE
    {
        const char* snapshot;
        bool early;
    };
    // Exactly one of the two flags must be set. The stages "retimed" and "final" count as
    // post-fit, so an early request makes both true; "routed" and "none" do not, so a request that
    // is not early leaves both false.
    for (const CASE& c : {CASE{"retimed", true}, CASE{"final", true}, CASE{"routed", false}, CASE{"none", false}}) {
        set_stage(c.snapshot);
        m_state.reset();
        EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, c.early); }),
                  "m_is_in_tesso_retimer != m_is_in_early_rtm")
            << c.snapshot;
    }
}

TEST_F(RtmFlowState, PostFitBuildCompletes)
{
    // No stage is set here: the example opens in a stage that the build accepts as post-fit.
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    RTM_FLOW_STATE& s = state();
    EXPECT_TRUE(s.is_in_tesso_retimer());
    EXPECT_FALSE(s.is_in_early_rtm());
    EXPECT_NE(s.ksf(), nullptr);
    EXPECT_NE(s.rtm_dygr(), nullptr);
    EXPECT_NE(s.rtm_unload(), nullptr);
    EXPECT_NE(s.corner_mgr(), nullptr);
    EXPECT_EQ(s.tdb_netlist(), m_timing->netlist.get());
    EXPECT_NE(s.rtm_netlist(), nullptr);  // on by default in post-fit runs
    EXPECT_EQ(s.amm_atom_mod_utility(), m_amu);
    EXPECT_NE(s.chip_db(), nullptr);
    // Post-fit defaults of the run.
    EXPECT_TRUE(s.use_abs_slack_target());
    // The build itself has applied the option; a state that was only constructed still reports the
    // largest int.
    EXPECT_EQ(s.abs_slack_target(), 200);
    // The host analysis was told which models to analyse.
    EXPECT_FALSE(sta_get_models_for_analysis().empty());
    // The report is built; the bin is closed on the way out.
    EXPECT_TRUE(s.report_available());
    // The build logs a line of this form for a component it leaves out, so the absence of the line
    // is what is checked here and in the loop below.
    EXPECT_FALSE(debug_logged_containing("not built yet: RTM_REPORT"));
    for (const char* built : {"RTM_BPORT", "RTM_NODE_CAPACITY", "RNL_NETLIST", "RTM_DRIX_SLOT_MGR"})
        EXPECT_FALSE(debug_logged_containing(std::string("not built yet: ") + built)) << built;
    // Opened and closed once each: the bin is neither left open nor entered twice by one build.
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("RTM_FLOW_STATE::initialize");
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);
    // Side information, synchronizers, the first analysis (setup with hold),
    // skip rules and don't-touch manager.
    EXPECT_NE(s.rbf_edge_info_mgr(), nullptr);
    EXPECT_NE(s.synchronizer(), nullptr);
    EXPECT_NE(s.skip(), nullptr);
    EXPECT_NE(s.dont_touch_mgr(), nullptr);
    EXPECT_TRUE(s.is_simultaneous_setup_hold());
    EXPECT_FALSE(s.is_force_full_timing_analysis());
    // Setup and hold were analysed together in one run, which is what the simultaneous flag above
    // promises.
    EXPECT_TRUE(sta_tdc_last_run().setup && sta_tdc_last_run().hold);
    // The netlist preparation ran every step and classified the slots.
    for (const char* step : {"adjust_incoming_drix_delays", "save_all_original_ff_delays",
                             "transform_netlist_for_retimer", "save_all_keeper_node_info"})
        EXPECT_FALSE(debug_logged_containing(std::string(step) + " (skipped)")) << step;
    EXPECT_GT(s.drix_slot_mgr()->get_num_slot_ids(), 0u);
    // The graphs: the dual graph over the classified slots, its components,
    // the constraint graph and the node map the later steps read.
    ASSERT_NE(s.dual_graph(), nullptr);
    // Node 0 is the host node, so more than one node means that at least one real node was found.
    EXPECT_GT(s.dual_graph()->get_num_nodes(), 1u);
    EXPECT_GT(s.dual_graph()->get_num_edges(), 0u);
    EXPECT_NE(s.scc(), nullptr);
    EXPECT_NE(s.constraint_graph(), nullptr);
    EXPECT_TRUE(s.vlat_info_available());
    ASSERT_TRUE(s.node_to_rdg_node_id_available());
    // The map is made for one netlist and has to refer to the very object the state holds, not to
    // an equal one.
    EXPECT_EQ(s.node_to_rdg_node_id()->get_rnl_netlist(), s.rnl_netlist());
    // The steps after the static hold pass: the atom manager, the power-up
    // map, the resolution, the zero cumulative solution, the flow-retimer
    // options and the per-node lists.
    ASSERT_TRUE(s.atom_mgr_available());
    EXPECT_TRUE(s.atom_mgr()->slot_to_convert_info_vec_hash().empty());
    EXPECT_NE(s.power_up_map(), nullptr);
    EXPECT_TRUE(s.resolution_available());
    ASSERT_NE(s.cumulative_solution(), nullptr);
    // Both this solution and the flow retimer's below hold one lag per dual graph node, so their
    // sizes follow the graph.
    EXPECT_EQ(s.cumulative_solution()->get_size(), s.dual_graph()->get_num_nodes());
    EXPECT_EQ(s.is_flow_retimer_enabled(), RTM_CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER.m_value);
    // The LUT-chain store is sized by its first chain.
    EXPECT_TRUE(s.rdg_node_paths().empty());
    EXPECT_EQ(s.flow_retimer_solution().get_size(), s.dual_graph()->get_num_nodes());
}

TEST_F(RtmFlowState, RepeatedBuildReplacesEveryComponent)
{
    ASSERT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    RTM_FLOW_STATE& s = state();
    // Kept for comparing addresses only. The second build replaces the manager, so this pointer
    // must not be followed afterwards.
    const RTM_ATOM_MGR* first_atom_mgr = s.atom_mgr();
    // The counts are copied now because the graph they come from is replaced by the second build.
    const size_t nodes = s.dual_graph()->get_num_nodes();
    const size_t edges = s.dual_graph()->get_num_edges();
    // The second build must not reach into the first one's components (the
    // skip rules held the old slots) and ends with the same graphs.
    ASSERT_EQ(internal_error_text([&] { s.initialize(m_env, false); }), "");
    ASSERT_TRUE(s.atom_mgr_available());
    EXPECT_NE(s.atom_mgr(), first_atom_mgr);
    EXPECT_EQ(s.dual_graph()->get_num_nodes(), nodes);
    EXPECT_EQ(s.dual_graph()->get_num_edges(), edges);
    EXPECT_TRUE(s.rdg_node_paths().empty());
    EXPECT_TRUE(s.resolution_available());
}

TEST_F(RtmFlowState, EarlyBuildRunsTheFirstAnalysisWithoutConstraints)
{
    // An early build is refused in a post-fit stage, so the stage is changed before the request.
    set_stage("routed");
    const RTM_EARLY_RETIME::ITERM_SET no_iterms;
    RTM_EARLY_RETIME early_data(no_iterms, no_iterms);
    // The build finds its early-retiming data through this static pointer to a local object. The
    // error text is stored first and the pointer cleared before any check, so that a failed ASSERT
    // cannot leave it pointing at a dead object.
    RTM_EARLY_RETIME::m_singleton = &early_data;
    const std::string error = internal_error_text([&] { state().initialize(m_env, true); });
    RTM_EARLY_RETIME::m_singleton = nullptr;
    EXPECT_EQ(error, "");
    RTM_FLOW_STATE& s = state();
    ASSERT_NE(s.timing_analysis(), nullptr);
    EXPECT_EQ(s.dynamic_hold(), nullptr);  // post-fit only
    // The static hold pass ran (in parallel, by default) before the stop.
    ASSERT_TRUE(s.static_hold_available());
    EXPECT_TRUE(debug_logged_containing("Doing parallel hold constraints"));
    // The number in the log has to be the one the static hold pass kept, so the line is put
    // together from get_num_added().
    EXPECT_TRUE(debug_logged_containing(
        ("Added " + std::to_string(s.static_hold()->get_num_added()) + " HOLD constraints").c_str()));
    EXPECT_FALSE(s.is_force_full_timing_analysis());
    // One hold-violation count per super clock transfer; before placement
    // the first analysis adds no constraints.
    RTM_SLACK_VEC wc;
    // Used for its length: the adjusted worst slacks have one entry per super clock transfer,
    // which gives the number of zeros expected below.
    s.timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    EXPECT_GT(wc.size(), 0u);
    EXPECT_EQ(s.num_hold_violations_per_sct(), std::vector<int>(wc.size(), 0));
    EXPECT_EQ(s.timing_analysis()->m_num_timing_constraints, 0u);
    // The delay model exists in single-corner mode with every slot GLOBAL.
    ASSERT_NE(s.delay_model(), nullptr);
    for (const RTM_DRIX_SLOT& slot : l_slots(s))
        ASSERT_EQ(s.delay_model()->slot_to_delay_enum(slot), RTM_DELAY_MODEL::GLOBAL) << slot.get_id();
}

TEST_F(RtmFlowState, PostFitBuildHoldsTheDelayModelWithRealRegisterSiteDelays)
{
    // The summary line of the delay model checked below is looked for with this option on.
    cfg_set_value("RTM_DELAY_MODEL_VERBOSE", "on");
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    RTM_FLOW_STATE& s = state();
    const RTM_DELAY_MODEL* m = s.delay_model();
    ASSERT_NE(m, nullptr);
    // The netlist manager must use the state's own model, or slot delays and netlist delays could
    // come from two models.
    EXPECT_EQ(s.tdb_netlist_mgr()->get_delay_model(), m);
    EXPECT_FALSE(debug_logged_containing("not built yet: RTM_DELAY_MODEL"));
    EXPECT_TRUE(debug_logged_containing("RTM_DELAY_MODEL: " + s.corner_mgr()->get_model(0).get_debug_string() +
                                        " (is_real_model=Y, is_fully_sampled=Y)"));
    // Flip-flop and input-term slots read the option record; a routing slot
    // sits on a block-entry wire (class LAB_RE) or on the input mux of a
    // logic-block cell (class LEIM, its fan-out being the block's line) and
    // reads the register site's tco plus its bypass share (slow: 100 + 20),
    // as the wire's gid does.
    const DEV_DEVICE& dev = *m_design->device;
    int ff_slots = 0;
    int re_slots = 0;
    std::set<int> re_kinds;
    for (const RTM_DRIX_SLOT& slot : l_slots(s)) {
        // Adds 1 for a flip-flop slot and 0 otherwise. The slot then goes on to the checks after
        // the if, unlike a routing slot, which ends at the continue.
        ff_slots += slot.get_type() == RTM_NODE_TYPE_FF;
        if (slot.get_type() == RTM_NODE_TYPE_RE) {
            ++re_slots;
            DEV_ROUTE_INFO ri;
            // An ASSERT, because ri is read right after and holds nothing useful if the lookup
            // fails.
            ASSERT_TRUE(dev.get_route_info(slot.get_re_gid(), ri)) << slot.get_id();
            ASSERT_TRUE(ri.element == DEV_RE_KIND_WIRE || ri.element == DEV_RE_KIND_LEIM) << slot.get_id();
            re_kinds.insert(ri.element);
            EXPECT_EQ(m->slot_to_delay_enum(slot),
                      ri.element == DEV_RE_KIND_WIRE ? RTM_DELAY_MODEL::LAB_RE : RTM_DELAY_MODEL::LEIM)
                << slot.get_id();
            EXPECT_EQ(m->get_drix_max_tco(slot, -1), 120) << slot.get_id();
            continue;
        }
        EXPECT_EQ(m->slot_to_delay_enum(slot), RTM_DELAY_MODEL::GLOBAL) << slot.get_id();
        EXPECT_EQ(m->get_drix_max_tco(slot, -1), 220) << slot.get_id();
    }
    // Both counters must have moved, or the checks in the loop above would have passed without
    // looking at a slot of that kind.
    EXPECT_GT(ff_slots, 0);
    EXPECT_GT(re_slots, 0);
    // Together with the ASSERT on the element this shows that both kinds occur, so each branch of
    // the delay class check was taken.
    EXPECT_EQ(re_kinds, (std::set<int>{DEV_RE_KIND_WIRE, DEV_RE_KIND_LEIM}));
    // Looks up the first wire of the device by gid instead of by slot and expects the same 120.
    // One wire is enough, and the set above has shown that there is one.
    for (int i = 0; i < dev.get_num_routing_elements(); ++i) {
        DEV_ROUTE_INFO ri;
        // The gid of a routing element is its index with the routing-element bit set; the plain
        // index would not name it.
        const unsigned int gid = static_cast<unsigned int>(i) | DEV_RE_GID_BIT;
        if (!dev.get_route_info(gid, ri) || ri.element != DEV_RE_KIND_WIRE) continue;
        EXPECT_EQ(m->get_drix_max_tco_gid(gid, 0), 120);
        break;
    }
}

TEST_F(RtmFlowState, GraphAccessorsNeedTheirComponents)
{
    // Before the build this accessor returns null, while the next two raise an internal error that
    // names their availability check. A caller has to ask vlat_info_available() or
    // node_to_rdg_node_id_available() first.
    EXPECT_EQ(state().dual_graph(), nullptr);
    EXPECT_EQ(internal_error_text([&] { state().vlat_info(); }), "vlat_info_available()");
    EXPECT_EQ(internal_error_text([&] { state().node_to_rdg_node_id(); }), "node_to_rdg_node_id_available()");
}

TEST_F(RtmFlowState, StaticHoldIsBuiltUnlessSwitchedOff)
{
    struct CASE
    {
        const char* what;
        bool early;
        const char* option;
        bool built;
    };
    // Post-fit runs skip the slot pre-restriction so that they reach the
    // static hold step.
    const std::vector<CASE> cases = {
        {"post-fit", false, nullptr, true},
        {"post-fit, static constraints off", false, "RTM_HOLD_DISABLE_STATIC_CONSTRAINTS=on", false},
        {"early", true, nullptr, true},
        {"early, static constraints off", true, "RTM_HOLD_DISABLE_STATIC_CONSTRAINTS=on", false},
        {"early without static hold", true, "RTM_EARLY_RETIMING_POST_PLACEMENT_DO_STATIC_HOLD=off", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the defaults, so an option of the previous case is not carried over.
        cfg_clear_all();
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        if (c.option != nullptr) {
            const std::string kv = c.option;
            // Splits the text at its '=': "RTM_HOLD_DISABLE_STATIC_CONSTRAINTS=on" gives the
            // option name and the value "on".
            cfg_set_value(kv.substr(0, kv.find('=')).c_str(), kv.substr(kv.find('=') + 1).c_str());
        }
        // The stage has to fit the kind of run, or the build stops at its context check long
        // before the static hold step.
        set_stage(c.early ? "routed" : "retimed");
        m_state.reset();
        const RTM_EARLY_RETIME::ITERM_SET no_iterms;
        RTM_EARLY_RETIME early_data(no_iterms, no_iterms);
        RTM_EARLY_RETIME::m_singleton = c.early ? &early_data : nullptr;
        const std::string error = internal_error_text([&] { state().initialize(m_env, c.early); });
        // early_data ends with this pass of the loop, so the static pointer to it is cleared
        // before that.
        RTM_EARLY_RETIME::m_singleton = nullptr;
        EXPECT_EQ(error, "");
        // state() still returns the state that was just built, since m_state was not reset after
        // initialize().
        EXPECT_EQ(state().static_hold_available(), c.built);
        if (!c.built) {
            EXPECT_EQ(internal_error_text([&] { state().static_hold(); }), "static_hold_available()");
        }
    }
}

TEST_F(RtmFlowState, FailedFirstAnalysisEndsTheBuild)
{
    // Makes the next analysis of the engine fail; the build runs into it at its first analysis.
    m_timing->engine->set_fail_next("no clocks");
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "timing_analysis_ok");
    // Shows where the build stopped: the synchronizers are made before the first analysis, the
    // skip rules after it. What was built up to the error stays readable in the state.
    EXPECT_NE(state().synchronizer(), nullptr);
    EXPECT_EQ(state().skip(), nullptr);
}

TEST_F(RtmFlowState, BuildJoinsTheSlotManagerToTheUnifiedView)
{
    struct CASE
    {
        const char* snapshot;
        bool early;
        const char* retiming_netlist;
        const char* free_ffs;
    };
    const std::vector<CASE> cases = {
        {"retimed", false, "on", "off"},
        {"retimed", false, "off", "on"},
        {"routed", true, "off", "off"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.snapshot) + " netlist=" + c.retiming_netlist + " free_ffs=" + c.free_ffs);
        cfg_clear_all();
        cfg_set_value("RTM_NETLIST_ENABLE", c.retiming_netlist);
        cfg_set_value("RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER", c.free_ffs);
        set_stage(c.snapshot);
        // The new state is made after the options and the stage are set, so nothing of the
        // previous case's build is seen.
        m_state.reset();
        // An early request runs with the request's early-retiming data.
        const RTM_EARLY_RETIME::ITERM_SET no_iterms;
        RTM_EARLY_RETIME early_data(no_iterms, no_iterms);
        RTM_EARLY_RETIME::m_singleton = c.early ? &early_data : nullptr;
        // Post-fit and early builds both complete.
        EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, c.early); }), "");
        RTM_EARLY_RETIME::m_singleton = nullptr;
        RTM_FLOW_STATE& s = state();

        ASSERT_NE(s.rnl_netlist(), nullptr);
        ASSERT_NE(s.drix_slot_mgr(), nullptr);
        ASSERT_NE(s.bport(), nullptr);
        EXPECT_TRUE(s.node_capacity_available());
        EXPECT_NE(s.node_capacity(), nullptr);
        // The view sees the host netlist the manager recorded and the
        // retiming netlist when there is one; the slot manager works on it.
        EXPECT_EQ(s.rnl_netlist()->get_tdb_netlist(), m_timing->netlist.get());
        // Without a retiming netlist both sides are null, so this holds in all three cases; the
        // next line tells the cases apart.
        EXPECT_EQ(s.rnl_netlist()->get_rtm_netlist(), s.rtm_netlist());
        EXPECT_EQ(s.rnl_netlist()->is_rtm_based(), std::string(c.retiming_netlist) == "on");
        EXPECT_EQ(s.drix_slot_mgr()->rnl_netlist(), s.rnl_netlist());
        // The map exists exactly when its option is on. The comparison below then also covers the
        // null case: the slot manager must have no map when the state has none.
        EXPECT_EQ(s.free_ff_map() != nullptr, std::string(c.free_ffs) == "on");
        EXPECT_EQ(s.drix_slot_mgr()->free_ff_map(), s.free_ff_map());
    }
}

TEST_F(RtmFlowState, CapacityPolicyIsAbsentBeforeTheBuild)
{
    // A caller can ask whether the policy exists without an error; fetching it before the build
    // raises one.
    EXPECT_FALSE(state().node_capacity_available());
    EXPECT_EQ(internal_error_text([&] { state().node_capacity(); }), "node_capacity_available()");
}

TEST_F(RtmFlowState, WithoutAtomModificationUtilityTheStateMakesItsOwn)
{
    AMM_ATOM_MOD_UTILITY* session_utility = m_env->get_amm_atom_mod_utility();
    // With no utility in the environment the state has to make one. The old pointer is kept to
    // show that the new one is a different object.
    m_env->set_amm_atom_mod_utility(nullptr);
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    // Forgets earlier calls, and the next line ends the running modification session, so the one
    // call and the started session found below are the work of this build.
    tdc->clear_recorded_calls();
    AMM_ATOM_MOD_MANAGER::get(false)->end();

    ASSERT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    AMM_ATOM_MOD_UTILITY* own = state().amm_atom_mod_utility();
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, session_utility);
    // An ASSERT, because element 0 is read next. One call also means that the preparation is not
    // repeated within a build.
    ASSERT_EQ(tdc->get_prepare_atom_modification_calls().size(), 1u);
    const TDC_ACCESSORIES::SETUP_CALL& call = tdc->get_prepare_atom_modification_calls()[0];
    EXPECT_EQ(call.facade, m_facade);
    EXPECT_EQ(call.atoms, m_design->atoms.get());
    EXPECT_EQ(call.settings.m_first, 1000);
    EXPECT_FALSE(call.settings.m_flag);
    EXPECT_TRUE(call.flag);
    EXPECT_TRUE(AMM_ATOM_MOD_MANAGER::get(false)->is_started_incremental());
    EXPECT_EQ(KHD_ROOT::get()->get_model_service_preparations(),
              (std::vector<std::vector<std::string>>{{"", "", "", ""}}));
    // The utility edits the run's atom netlist.
    CDB_ATOM_NODE* ff = nullptr;
    // The last flip-flop found is used; any would do for the copy below.
    for (CDB_ATOM_NODE* atom : m_design->atoms->nodes())
        if (atom->is_ff()) ff = atom;
    ASSERT_NE(ff, nullptr);
    CDB_ATOM_NODE* copy = nullptr;
    ASSERT_TRUE(own->duplicate_atom(ff, copy, false));
    // The copy is found by its id in the design's own netlist, so the utility works on that
    // netlist and not on a duplicate of it.
    EXPECT_EQ(m_design->atoms->get_atom(copy->get_id()), copy);
    // A repeated build keeps a utility of its own.
    ASSERT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    EXPECT_NE(state().amm_atom_mod_utility(), nullptr);

    // Each host step that says no is its internal error.
    struct CASE
    {
        bool tdc_ok;
        bool models_ok;
    };
    // One step fails in each case while the other succeeds, so either failure alone is enough to
    // stop the build.
    for (const CASE& c : {CASE{false, true}, CASE{true, false}}) {
        tdc->set_prepare_atom_modification_result(c.tdc_ok);
        KHD_ROOT::get()->set_prepare_model_service_result(c.models_ok);
        m_state.reset();
        EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "success") << c.tdc_ok;
        // A refused step leaves the state without a utility, and the accessor raises an error
        // instead of returning null.
        EXPECT_EQ(internal_error_text([&] { state().amm_atom_mod_utility(); }), "m_amu");
    }
    // These answers are kept by the host services, not by the state, so they are set back for
    // whatever runs later.
    tdc->set_prepare_atom_modification_result(true);
    KHD_ROOT::get()->set_prepare_model_service_result(true);
}

TEST_F(RtmFlowState, ForcedWritableTopPartition)
{
    KHD_PARTITION* top = nullptr;
    for (KHD_PARTITION* partition : KHD_ROOT::get()->get_partitions())
        if (partition->get_name() == "|") top = partition;
    ASSERT_NE(top, nullptr);
    CDB_ATOM_NETLIST* atoms = m_design->atoms.get();
    // The partition holds the very netlist of the run, so atoms->is_modifiable() below shows the
    // read-only status of the partition.
    ASSERT_EQ(top->get_atom_netlist(KHD_PARTITION::s_unspecified), atoms);
    const std::string forced = "Forcing partition writable: | (" + KHD_PARTITION::s_unspecified + ")";
    // Forcing a partition writable also sets this static flag, so it is cleared first to make a
    // change visible.
    RTM_CFG::s_test_reentrant_flow = false;

    // Off by default: a read-only partition stays read-only.
    KHD_UTILS::set_read_only_status(top->get_db_state(), true);
    EXPECT_FALSE(atoms->is_modifiable());
    // The outcome of the build is left unchecked here; what counts is that the partition is still
    // read-only afterwards.
    internal_error_text([&] { state().initialize(m_env, false); });
    EXPECT_FALSE(atoms->is_modifiable());
    EXPECT_FALSE(rtm_logged(forced));

    cfg_set_value("rtm_force_partition_writable", "on");
    // The partition is still read-only from the step above, so this build has something to force.
    m_state.reset();
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    EXPECT_TRUE(atoms->is_modifiable());
    EXPECT_FALSE(top->get_db_state()->is_read_only());
    EXPECT_TRUE(rtm_logged(forced));
    EXPECT_TRUE(RTM_CFG::s_test_reentrant_flow);

    // A writable partition is left alone.
    RTM_CFG::s_test_reentrant_flow = false;
    msg_clear_records();
    m_state.reset();
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    EXPECT_FALSE(rtm_logged(forced));
    EXPECT_FALSE(RTM_CFG::s_test_reentrant_flow);

    // No top partition, or one without an atom netlist.
    top->set_atom_netlist(KHD_PARTITION::s_unspecified, nullptr);
    m_state.reset();
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "top_partition.get_netlist()");
    KHD_ROOT::get()->clear_partitions();
    m_state.reset();
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "top_partition");
}

TEST_F(RtmFlowState, StopAfterFirstBuildEndsAfterTheStartupNetlist)
{
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    EXPECT_NE(state().rtm_unload(), nullptr);
    // The stop comes after the routing elements were added to the startup netlist, so the netlist
    // is already expanded.
    EXPECT_TRUE(state().rtm_netlist()->is_res_expanded());
    EXPECT_TRUE(debug_logged_in_order({"update_netlist_with_res", "Adding REs to rtm_netlist",
                                       "Found 0 read-only partitions (expand_read_only=0)",
                                       "Skipping RE expansion for 0 cross-partition nets", " global nets"}));
    // Neither a rebuild nor a later component may show in the log: the edge information manager
    // belongs to the part of the build after the stop.
    EXPECT_FALSE(debug_logged_containing("Rebuilding netlist from scratch"));
    EXPECT_FALSE(debug_logged_containing("RBF_EDGE_INFO_MGR"));
}

TEST_F(RtmFlowState, StartupNetlistNeedsPreExpandedLogicBlocksForLogicBlockSites)
{
    // The error text lists the conditions that led to the rebuild. Here the last one decides:
    // logic-block sites are in use but the blocks were not expanded beforehand.
    const std::string rebuild =
        "Rebuilding netlist from scratch at startup: early_rtm=N RTM_USE_STARTUP_NETLIST=Y tdb_netlist=Y "
        "RTM_USE_LAB_DRIX_NODES=Y fit_route_stage_pre_expanded_labs=N";
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    m_env->set_bool_data(RTM_ENV::FIT_ROUTE_STAGE_PRE_EXPANDED_LABS, false);
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), rebuild);

    // Without logic-block sites the startup netlist serves, whatever flag 0
    // says: it is expanded where it stands, without a disk write.
    cfg_set_value("RTM_ENABLE_LAB_DRIX_NODES", "off");
    // A new state is needed for the changed option, and the records are cleared so that the log
    // checks below see this build alone.
    m_state.reset();
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "");
    EXPECT_TRUE(debug_logged_containing("update_netlist_with_res"));
    EXPECT_FALSE(debug_logged_containing("rebuild_tdb_netlist"));
    EXPECT_FALSE(debug_logged_containing("update_netlist_with_res (skipped)"));
    EXPECT_TRUE(RTM_TDB_NETLIST_MGR::timing_db_reads_allowed());
    // The run keeps the netlist the example came with: it was expanded in place, not replaced.
    EXPECT_EQ(state().tdb_netlist(), m_timing->netlist.get());
}

TEST_F(RtmFlowState, RebuildIsOnlyAWarningWithDeveloperAssertionsOff)
{
    // The condition that was an internal error in the test before is now logged as an internal
    // warning, and the build goes on with the rebuild.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    m_env->set_bool_data(RTM_ENV::FIT_ROUTE_STAGE_PRE_EXPANDED_LABS, false);
    // Read before the build and used only to compare addresses, since the rebuild gives the state
    // another netlist.
    const TDB_NETLIST* startup = state().tdb_netlist();
    // The rebuild reads the SDC through the host's interpreter.
    Tcl_Interp* interp = Tcl_CreateInterp();
    ztcl_set_interpreter(interp);
    const std::string stop = internal_error_text([&] { state().initialize(m_env, false); });
    // The host lets go of the interpreter before it is deleted, so it never keeps a pointer to a
    // dead one. The error text is stored first so that this happens before any check.
    ztcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
    EXPECT_EQ(stop, "");
    EXPECT_TRUE(debug_logged_containing("Internal Warning: Sub-system: RTM, File: "));
    // A real rebuild: there is no disk copy at design open, so the reload
    // falls through to a base rebuild, whose netlist the run then holds.
    EXPECT_TRUE(debug_logged_in_order(
        {"rebuild_tdb_netlist", "Reloading original netlist from disk", "Doing base netlist rebuild"}));
    EXPECT_TRUE(debug_logged_containing("Adding REs to netlist"));
    ASSERT_NE(state().tdb_netlist(), nullptr);
    EXPECT_NE(state().tdb_netlist(), startup);
    // State, host manager and unified view must all have moved to the rebuilt netlist; one still
    // on the startup netlist would work with stale timing data.
    EXPECT_EQ(state().tdb_netlist(), sta_get_db_mgr()->get_tdb_netlist());
    EXPECT_EQ(state().rnl_netlist()->get_tdb_netlist(), state().tdb_netlist());
    EXPECT_TRUE(state().tdb_netlist()->in_retimer_mode());
    EXPECT_TRUE(RTM_TDB_NETLIST_MGR::timing_db_reads_allowed());
}

TEST_F(RtmFlowState, JsonDumpNeedsAnAtomId)
{
    // Only the dump is switched on. The atom id keeps its default, which the check does not
    // accept, so the build ends with this error.
    cfg_set_value("RTM_DUMP_JSON_FILES", "on");
    EXPECT_EQ(internal_error_text([&] { state().initialize(m_env, false); }), "RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0");
}

// ---------------------------------------------------------------------------
// Preparation services
// ---------------------------------------------------------------------------

TEST_F(RtmFlowState, InitialHighSlackAppliesTheFmaxCapOnlyToFailingTransfers)
{
    // Relationship 1000 ps throughout; the target 200 ps implies 1250 MHz.
    struct CASE
    {
        const char* name;
        int wc_slack;
        int relationship;
        int expected_high;
    };
    // First case: 1000 + 1000 = 2000 ps is 500 MHz; 10% more is 550, below 700, so the cap is 700
    // MHz, 1428.6 ps, and 1000 - 1428.6 rounds to -429. Second: 1250 ps is 800 MHz, capped at 880
    // MHz, 1136.4 ps, giving -136. Last: relationship 2000 and target 200 need 1800 ps, about 556
    // MHz, which is under the cap.
    const std::vector<CASE> cases = {
        {"failing at 500 MHz: capped at 700 MHz", -1000, 1000, -429},
        {"failing at 800 MHz: 10% more effort, 880 MHz", -250, 1000, -136},
        {"meets timing: keeps the target", 10, 1000, 200},
        {"target below the cap: kept", -3000, 2000, 200},
    };
    RTM_FLOW_STATE& s = state();
    CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value = true;
    CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.m_value = 200;
    // Copies the two options into the state; assigning them alone would not change the target in
    // use.
    s.set_abs_slack_target();
    RTM_SLACK_VEC wc(cases.size(), RTM_SLACK());
    // The cases are put in as separate transfers of one vector, so a single call covers them and
    // each result is found at its case's index.
    for (size_t i = 0; i < cases.size(); ++i) wc[i] = RTM_SLACK(cases[i].wc_slack, cases[i].relationship);
    const RTM_SLACK_VEC high = s.compute_initial_high_slack(wc);
    ASSERT_EQ(high.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(high[i].m_slack, cases[i].expected_high) << cases[i].name;
        EXPECT_EQ(high[i].m_relationship, cases[i].relationship) << cases[i].name;
    }

    // Without the cap the target stands; without a target, the logical maximum.
    CFG::RTM_FLOW_USE_FMAX_CAP.m_value = false;
    EXPECT_EQ(s.compute_initial_high_slack(wc)[0].m_slack, 200);
    CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value = false;
    s.set_abs_slack_target();
    // Starts as a copy of wc so that it has an entry for each transfer, which is then raised to
    // its logical maximum.
    RTM_SLACK_VEC max = wc;
    max.set_to_logical_max();
    const RTM_SLACK_VEC uncapped = s.compute_initial_high_slack(wc);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(uncapped[i].m_slack, max[i].m_slack) << cases[i].name;
}

TEST_F(RtmFlowState, FmaxSanityCheckAllowsFiveTimesTheLimitAbove1000MHz)
{
    struct CASE
    {
        std::vector<CLOCK_FMAX_PAIR> base;
        std::vector<CLOCK_FMAX_PAIR> now;
        const char* error_start;
    };
    // From 500.0 a rise of 9 passes and one of 11 fails. From exactly 1000.0 a rise of 30 still
    // fails, while from 1000.1 a rise of 29.9 passes, so the wider limit begins above 1000, not at
    // it. The last two cases fail before any frequency is compared: the lists must have equal
    // length and the same clock at each index.
    const std::vector<CASE> cases = {
        {{{"clk", "500.0", ""}}, {{"clk", "509.0", ""}}, ""},
        {{{"clk", "500.0", ""}},
         {{"clk", "511.0", ""}},
         "Large delta between non-drix fmax and drix/pre-retiming fmax: "},
        {{{"clk", "1000.0", ""}}, {{"clk", "1030.0", ""}}, "Large delta"},
        {{{"clk", "1000.1", ""}}, {{"clk", "1030.0", ""}}, ""},
        {{{"clk", "500.0", ""}}, {}, "non_drix_fmax_info.size() == drix_fmax_info.size()"},
        {{{"clk", "500.0", ""}},
         {{"clk2", "500.0", ""}},
         "non_drix_fmax_info[i].m_clock_name == drix_fmax_info[i].m_clock_name"},
    };
    for (const CASE& c : cases) {
        const std::string error = internal_error_text([&] { RTM_FLOW_STATE::check_fmax_delta(c.base, c.now); });
        // rfind with position 0 is a test for a prefix, so a case may give just the start of a
        // long message.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        // An empty prefix matches any text, so the cases that expect no error need this second
        // check.
        EXPECT_EQ(error.empty(), std::string(c.error_start).empty()) << error;
    }
}

}  // namespace
