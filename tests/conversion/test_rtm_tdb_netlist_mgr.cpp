// The timing-netlist manager over a hand-made host netlist: construction and
// the view, the converters' caches, the preparation sequence, the guards of
// the expansion and the rebuild, the primitive edits with their mirror in
// the retiming netlist, and the retiming-edge delay storage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_tdb_drix_converter.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_support.h"

namespace {

using DELAYS = std::array<int, 4>;  // max rise, min rise, max fall, min fall

// A host netlist a -> b -> reg with the corners "slow" and "fast", current in
// the host, and a run state holding the manager's parts, with or without a
// retiming netlist.
class RtmTdbNetlistMgr : public ::testing::TestWithParam<bool>
{
protected:
    // The order matters. The corners come before the edges and before the hold model setting that
    // names "fast". RTM_CFG is refreshed after the cfg_set_value calls, since it holds its own
    // values. The records are cleared last, so that the tests count only what they cause
    // themselves.
    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_nl.add_corner("slow");
        m_nl.add_corner("fast");
        // The nodes get -1 where a cell id would go, so this netlist has timing nodes without
        // cells or atoms behind them.
        m_a = m_nl.create_node("a", 0, -1);
        m_b = m_nl.create_node("b", 0, -1);
        m_reg = m_nl.create_node("reg", TDB_NODE_FLAG_REG, -1);
        m_ab = m_nl.create_edge_internal(m_a, m_b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        m_b_reg = m_nl.create_edge_internal(m_b, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        // An engine without clocks, for the clock utility.
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_nl, STA_CONSTRAINTS());
        // The host manager gets bare pointers to fixture members; TearDown takes them back before
        // the members are destroyed.
        sta_get_db_mgr()->set_current(&m_nl, m_engine.get());
        cfg_set_value("RTM_NETLIST_ENABLE", with_rtm() ? "on" : "off");
        cfg_set_value("rtm_hold_models", TDB_TIMING_MODEL(1, "fast").get_debug_string());
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        GEN_PROFILE_BINS::clear_records();
    }
    // The run state goes first, while the host netlist, the device and the settings it was built
    // on are still in place. Clearing the settings and refreshing RTM_CFG also undoes values that
    // a test wrote straight into m_value.
    void TearDown() override
    {
        m_state.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }

    static bool with_rtm() { return GetParam(); }

    // Built on first use, so a test can still change settings or the host netlist before the
    // manager sees them. The argument counts only when the state is built: later calls return the
    // existing state whatever they pass. Reset m_state to get a new one.
    RTM_FLOW_STATE& state(bool is_early_rtm = false)
    {
        if (m_state == nullptr) {
            m_state = std::make_unique<RTM_FLOW_STATE>(nullptr, &m_facade, nullptr, nullptr);
            m_state->initialize_netlist_parts(is_early_rtm);
        }
        return *m_state;
    }
    // The first call may construct the whole run state, so host edges created before it are there
    // when the retiming netlist is built, and those created after it are not.
    RTM_TDB_NETLIST_MGR& mgr() { return *state().tdb_netlist_mgr(); }
    RTM_NETLIST* rtm() { return state().rtm_netlist(); }

    // The corner is an index into the run state's corner manager, so this helper also builds the
    // state if there is none yet.
    DELAYS delays(const TDB_EDGE* e, unsigned long corner)
    {
        DELAYS d;
        e->get_4_delays(d[0], d[1], d[2], d[3], state().corner_mgr()->get_corner(corner));
        return d;
    }
    // The ids of the retiming edges in a node's fan-in list, in list order.
    std::vector<int> rtm_fanins(const TDB_NODE* n)
    {
        std::vector<int> ids;
        const RTM_NODE* r = rtm()->rtm_node_from_tdb_node(n);
        // A default-constructed iterator marks the end of the list.
        for (RTM_EDGE_ITER it = r->fanin_edges().begin(rtm()); it != RTM_EDGE_ITER(); ++it)
            ids.push_back((*it)->get_id());
        return ids;
    }
    // The retiming edge mirrors the host edge: same ends and fan-in type.
    void expect_mirrored(const TDB_EDGE* e)
    {
        // Without a retiming netlist there is nothing to compare, so tests can call this after
        // every edit in both parameter runs.
        if (!with_rtm()) return;
        const RTM_EDGE* r = rtm()->rtm_edge_from_tdb_edge(e);
        // The assertion leaves only this helper; the calling test continues with its next check.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->get_src_node(rtm()), rtm()->rtm_node_from_tdb_node(e->get_src_node(&m_nl)));
        EXPECT_EQ(r->get_dst_node(rtm()), rtm()->rtm_node_from_tdb_node(e->get_dst_node(&m_nl)));
        EXPECT_EQ(r->get_fanin_type(), e->get_fanin_type());
        // The edge's own end pointers and the nodes' edge lists are separate records of the same
        // link. An edit that updates just one of them passes the checks above but fails here.
        EXPECT_TRUE(r->get_src_node(rtm())->fanout_edges().found(rtm(), r));
        EXPECT_TRUE(r->get_dst_node(rtm())->fanin_edges().found(rtm(), r, TDB_EDGE_FANIN_TYPE_ANY));
    }

    DEV_DEVICE m_device{4, 3, 12};
    CMP_FACADE m_facade;
    TDB_NETLIST m_nl;
    TDB_NODE* m_a = nullptr;
    TDB_NODE* m_b = nullptr;
    TDB_NODE* m_reg = nullptr;
    TDB_EDGE* m_ab = nullptr;
    TDB_EDGE* m_b_reg = nullptr;
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

INSTANTIATE_TEST_SUITE_P(RetimingNetlist, RtmTdbNetlistMgr, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "on" : "off"; });

}  // namespace

// ---------------------------------------------------------------------------
// Construction and the view
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, ConstructionTakesTheHostNetlistAndMakesTheConverters)
{
    // This first call constructs the run state and with it the manager, so the bin records below
    // belong to that construction.
    RTM_TDB_NETLIST_MGR& m = mgr();
    EXPECT_EQ(m.tdb_netlist(), &m_nl);
    EXPECT_EQ(state().rnl_netlist()->get_tdb_netlist(), &m_nl);
    ASSERT_NE(m.tdb_converter(), nullptr);
    EXPECT_EQ(m.rtm_netlist_converter() != nullptr, with_rtm());
    if (with_rtm()) {
        // The addresses are compared: the retiming converter must refer to the manager's own
        // timing converter, so that both work with one set of cached nodes.
        EXPECT_EQ(&m.rtm_netlist_converter()->tdb_converter(), m.tdb_converter());
    }
    EXPECT_TRUE(m.get_convert_info().empty());
    EXPECT_EQ(m.er_data(), nullptr);
    // Equal counts show that the constructor closes the bin it opens.
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("RTM_TDB_NETLIST_MGR");
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);
    // Outside early retiming nothing is prepared.
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("post_initial_netlist_work_done").opened, 0);
}

TEST_P(RtmTdbNetlistMgr, EarlyRetimingConstructionPreparesOnlyBeforePlacement)
{
    // `error` is the text of the expected internal error, empty for none. `prepared` is how often
    // each preparation step must have been opened.
    struct CASE
    {
        bool post_placement;
        bool qfbk;
        const char* error;
        long prepared;
    };
    const std::vector<CASE> cases = {
        {false, false, "", 1},
        {true, false, "m_er_data", 0},
        {false, true, "", 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("post_placement=") + (c.post_placement ? "on" : "off") +
                     " qfbk=" + (c.qfbk ? "on" : "off"));
        // The values are written directly into the settings and are in force at once. A refresh at
        // this point would replace them with the configured ones.
        RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = c.post_placement;
        RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING.m_value = c.qfbk;
        RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value = c.qfbk;
        GEN_PROFILE_BINS::clear_records();
        // Without the reset, state(true) would return the state of the previous case and no
        // constructor would run.
        m_state.reset();
        // After placement the construction stops at the check for early-retiming data, before any
        // preparation, hence 0 bins. state() stores the object before it initializes the parts, so
        // a failed case leaves it in m_state until the next reset.
        EXPECT_EQ(internal_error_text([&] { state(true); }), c.error);
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("post_initial_netlist_work_done").opened, c.prepared);
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("pre_initial_netlist_work").opened, c.prepared);
        // The constructor's preparation sends no update notice.
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("netlist_updated").opened, 0);
    }
}

TEST_P(RtmTdbNetlistMgr, WriteGuardWritesNothingWhenTheCopyIsKept)
{
    // True means the copy in memory is kept. In that case neither the member nor the static form
    // may clear the flag that allows later reads.
    mgr().write_tdb_netlist(true);
    RTM_TDB_NETLIST_MGR::write_tdb_netlist(&m_nl, &m_facade, true);
    EXPECT_TRUE(RTM_TDB_NETLIST_MGR::timing_db_reads_allowed());
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("write_tdb_netlist").closed, 1);

    // In early retiming not even a dropped copy is written.
    m_state.reset();
    // Outside early retiming, false writes the copy and ends later reads, as the last test shows.
    // A state built for early retiming must ignore the same request.
    state(true).tdb_netlist_mgr()->write_tdb_netlist(false);
    EXPECT_TRUE(RTM_TDB_NETLIST_MGR::timing_db_reads_allowed());
}

// ---------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, PreInitialWorkForgetsCachedNodesAndAsksForAFullAnalysis)
{
    RTM_TDB_DRIX_CONVERTER& tdb_conv = *mgr().tdb_converter();
    RTM_TDB_BUILDER_DRIX_RZ_HELPER& cache = tdb_conv.node_cache();
    // Register and combinational nodes have separate tables, so slot 3 can hold one of each.
    // Within a table the first entry wins, and the second insert for slot 3 has no effect.
    cache.insert_reg_node_from_slot_id(3, m_reg);
    cache.insert_reg_node_from_slot_id(3, m_b);  // never replaced
    cache.insert_comb_node_from_slot_id(3, m_b);
    // Marking a node grows the bit set far enough to hold its id, with some room to spare. The
    // division is an integer one: id 2 gives 2 + 0 + 1 = 3 bits, id 16 gives 16 + 2 + 1 = 19.
    cache.set_unused(m_reg);
    EXPECT_EQ(cache.get_reg_node_from_slot_id(3), m_reg);
    // Growth past the bits: id + id/8 + 1.
    EXPECT_EQ(cache.unused_nodes().size(), static_cast<unsigned int>(m_reg->get_id() + m_reg->get_id() / 8 + 1));
    EXPECT_TRUE(cache.is_unused(m_reg));
    if (with_rtm()) {
        RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& rcache = mgr().rtm_netlist_converter()->node_cache();
        rcache.insert_comb_node_from_slot_id(1, rtm()->rtm_node_from_tdb_node(m_a));
        rcache.set_unused(rtm()->rtm_node_from_tdb_node(m_a));
    }
    // The size is remembered because the cleanup must reset the bits without shrinking the set.
    const unsigned int bits = cache.unused_nodes().size();
    // Lowered first, so that finding it raised afterwards proves that the call did it.
    state().set_force_full_timing_analysis(false);

    mgr().pre_initial_netlist_work();

    EXPECT_TRUE(state().is_force_full_timing_analysis());
    EXPECT_EQ(cache.get_reg_node_from_slot_id(3), nullptr);
    EXPECT_EQ(cache.get_comb_node_from_slot_id(3), nullptr);
    EXPECT_EQ(cache.unused_nodes().size(), bits);
    EXPECT_FALSE(cache.is_unused(m_reg));
    if (with_rtm()) {
        // The retiming converter keeps its own cache with its own node type. Clearing only the
        // timing converter's cache would leave pointers to retiming nodes behind.
        const RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& rcache = mgr().rtm_netlist_converter()->node_cache();
        EXPECT_EQ(rcache.comb_nodes().size(), 0u);
        EXPECT_FALSE(rcache.is_unused(rtm()->rtm_node_from_tdb_node(m_a)));
    }
}

TEST_P(RtmTdbNetlistMgr, PreparationClassifiesAfreshAndNotifiesOnlyAfterAnUpdate)
{
    RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    // Both rounds use the same run state, so the second also shows that the preparation can be
    // repeated on an already prepared netlist.
    for (bool after_update : {false, true}) {
        SCOPED_TRACE(after_update ? "after update" : "first preparation");
        GEN_PROFILE_BINS::clear_records();
        msg_clear_records();
        // Slot tables of an earlier netlist: a loop-back anchor and a stale
        // slot count.
        const RNL_NODE_P a =
            with_rtm() ? RNL_NODE_P(static_cast<const RTM_NODE*>(rtm()->rtm_node_from_tdb_node(m_a))) : RNL_NODE_P(m_a);
        // The node has to come from the netlist that the slot manager works on: the retiming twin
        // when there is one, the host node otherwise. The assertion after it makes sure that there
        // is something to forget.
        slots.add_ce_loop_drix_node(a, RTM_INVARIANT_OTERM());
        ASSERT_TRUE(slots.is_ce_loop_drix_anchor_node(a));
        mgr().post_initial_netlist_work_done(after_update);
        EXPECT_FALSE(slots.is_ce_loop_drix_anchor_node(a));
        EXPECT_FALSE(slots.get_pseudo_oterm_node(RTM_INVARIANT_OTERM()));
        // The slot count must match the node count of the netlist in use, replacing whatever the
        // earlier tables had.
        EXPECT_EQ(slots.get_num_slot_ids(),
                  static_cast<unsigned long long>(with_rtm() ? rtm()->get_num_nodes() : m_nl.get_node_count()));
        // The notice is tied to the argument alone; the classification and the steps below run in
        // both rounds.
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("netlist_updated").opened, after_update ? 1 : 0);
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("post_initial_netlist_work_done").closed, 1);
        // The incoming adjustment, the delay saves, the transformation and
        // the keeper records run, each once.
        for (const char* step : {"adjust_incoming_drix_delays", "save_all_original_ff_delays",
                                 "transform_netlist_for_retimer", "save_all_keeper_node_info"}) {
            // The adjustment runs on both netlists when there are two.
            const bool both = with_rtm() && std::string(step) == "adjust_incoming_drix_delays";
            EXPECT_EQ(GEN_PROFILE_BINS::get_record(step).closed, both ? 2 : 1) << step;
            // A step that is switched off still opens and closes its bin, so the count alone does
            // not prove that it did its work. The log must also be free of the skip message.
            EXPECT_FALSE(debug_logged_containing(std::string(step) + " (skipped)")) << step;
        }
    }
}

// The cases spell out one rule: an edge is mirrored when after_update is set and at least one of
// the two settings is on. With both settings on but no update, the last case, nothing is mirrored.
TEST_P(RtmTdbNetlistMgr, AddedHostEdgesAreMirroredOnlyAfterAnUpdateWithAHostUpdate)
{
    if (!with_rtm()) GTEST_SKIP() << "needs the retiming netlist";
    struct CASE
    {
        bool after_update;
        bool expand_tdb_res;
        bool always_sta_update;
        bool mirrored;
    };
    const std::vector<CASE> cases = {
        {true, true, true, true},    {true, false, true, true},  {true, true, false, true},
        {true, false, false, false}, {false, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after_update << c.expand_tdb_res << c.always_sta_update);
        RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = c.expand_tdb_res;
        RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value = c.always_sta_update;
        // The state is built before the edge is added. In the other order the new retiming netlist
        // could take the edge over from the host at construction, and the case would prove nothing
        // about the preparation.
        m_state.reset();
        state();
        TDB_EDGE* added = m_nl.create_edge_internal(m_a, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        added->add_flags(TDB_EDGE_FLAG_ADDED_TPD);
        mgr().post_initial_netlist_work_done(c.after_update);
        EXPECT_EQ(rtm()->rtm_edge_from_tdb_edge(added) != nullptr, c.mirrored);
        // Deleted straight from the host netlist, so that the next case does not build its
        // retiming netlist with this edge in it.
        m_nl.delete_edge(added);
    }
}

// ---------------------------------------------------------------------------
// Expansion and rebuild guards
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, UpdateExpandsTheRetimingNetlistFirstAndClosesItsBinsOnFailure)
{
    // The database entry comes from the facade that the run state also uses. The update needs it,
    // and taking it away later provokes the failure.
    CDB_CHIP_DB_ENTRY* entry = m_facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    sta_get_db_mgr()->set_db_entry(entry);
    EXPECT_EQ(internal_error_text([&] { mgr().update_netlist_with_res(); }), "");
    // With a retiming netlist only its twin expands (the timing netlist's
    // expansion is off by default); without one the timing netlist expands.
    if (with_rtm()) {
        EXPECT_TRUE(rtm()->is_res_expanded());
    }
    // The log must mention the retiming netlist in exactly the runs that have one.
    EXPECT_TRUE(debug_logged_containing("Adding REs to rtm_netlist") == with_rtm());
    EXPECT_TRUE(debug_logged_containing("Found 0 read-only partitions (expand_read_only=0)"));

    // The host update needs its database entry; the failure closes every bin.
    sta_get_db_mgr()->set_db_entry(nullptr);
    EXPECT_EQ(internal_error_text([&] { mgr().update_netlist_with_res(); }), "db->get_db_entry() != nullptr");
    for (const char* bin : {"update_netlist_with_res", "update_netlist_with_res_helper", "pre_initial_netlist_work"}) {
        const GEN_PROFILE_BIN_RECORD r = GEN_PROFILE_BINS::get_record(bin);
        // There was one successful and one failing call, so each bin has at least two openings.
        // Equal counts show that the bins are also closed when an internal error leaves the
        // function early.
        EXPECT_GE(r.opened, 2) << bin;
        EXPECT_EQ(r.closed, r.opened) << bin;
    }

    // A netlist the host no longer holds is not expanded.
    TDB_NETLIST other;
    // The manager still points to m_nl while the host now holds another netlist. Expanding then
    // would change a netlist the host no longer uses, so the helper compares the two first.
    sta_get_db_mgr()->set_current(&other, nullptr);
    EXPECT_EQ(internal_error_text([&] { mgr().update_netlist_with_res_helper(); }),
              "m_tdb_netlist != nullptr && m_tdb_netlist == TDB_MANAGER::get()->get_tdb_netlist()");
    sta_get_db_mgr()->set_current(&m_nl, nullptr);
}

TEST_P(RtmTdbNetlistMgr, RebuildChecksComeBeforeAnyChange)
{
    // A left-over conversion record refers to the netlist that a rebuild would throw away, so the
    // list has to be empty before it starts.
    mgr().get_convert_info().push_back(RTM_DRIX_CONVERT_INFO());
    EXPECT_EQ(internal_error_text([&] { mgr().rebuild_tdb_netlist(true, false); }), "get_convert_info().size() == 0");
    mgr().get_convert_info().clear();
    // The call is logged, but neither the reload message nor the preparation follows. This places
    // the check between the entry and the first change.
    EXPECT_TRUE(debug_logged_containing("rebuild_tdb_netlist"));
    EXPECT_FALSE(debug_logged_containing("Reloading original netlist from disk"));
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("pre_initial_netlist_work").opened, 0);
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("rebuild_tdb_netlist");
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);

    TDB_NETLIST other;
    // The rebuild accepts a manager without a netlist, unlike the expansion, but not one whose
    // netlist differs from the host's.
    sta_get_db_mgr()->set_current(&other, nullptr);
    EXPECT_EQ(internal_error_text([&] { mgr().rebuild_tdb_netlist(true, false); }),
              "m_tdb_netlist == nullptr || m_tdb_netlist == tdb_mgr->get_tdb_netlist()");
    sta_get_db_mgr()->set_current(&m_nl, nullptr);
    // A refused rebuild leaves the manager's own pointer as it was.
    EXPECT_EQ(mgr().tdb_netlist(), &m_nl);
}

// ---------------------------------------------------------------------------
// Primitive edits
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, NewEdgesTakeTheirKindAndAreMirrored)
{
    // Whatever kind is asked for, create_edge makes a synchronous edge.
    TDB_EDGE* e = mgr().create_edge(m_a, m_reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_EQ(e->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
    expect_mirrored(e);

    // add_fixed_delay_edge takes no fan-in type and derives it from the destination: synchronous
    // into the register, combinational into b. A negative delay such as -15 is stored as it is.
    struct CASE
    {
        TDB_NODE* dst;
        int delay;
        TDB_EDGE_FANIN_TYPE type;
    };
    for (const CASE& c :
         {CASE{m_reg, 120, TDB_EDGE_FANIN_TYPE_SYNCH}, CASE{m_b, -15, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}}) {
        // A single number fills all four values in both corners, so the edge has the same delay
        // for rise and fall, maximum and minimum.
        TDB_EDGE* f = mgr().add_fixed_delay_edge(m_a, c.dst, c.delay);
        EXPECT_EQ(f->get_fanin_type(), c.type);
        for (unsigned long corner = 0; corner < 2; ++corner)
            EXPECT_EQ(delays(f, corner), (DELAYS{c.delay, c.delay, c.delay, c.delay}));
        expect_mirrored(f);
        if (with_rtm()) {
            // The mirror reads the host edge's delays.
            int a, b, cc, d;
            rtm()->rtm_edge_from_tdb_edge(f)->get_4_delays(a, b, cc, d, 1, rtm());
            EXPECT_EQ((DELAYS{a, b, cc, d}), (DELAYS{c.delay, c.delay, c.delay, c.delay}));
        }
    }
    // This closes the loop a -> b -> a. The edit accepts it; it is up to the caller to keep the
    // graph free of loops where that matters.
    TDB_EDGE* z = mgr().add_zero_edge(m_b, m_a);
    EXPECT_EQ(delays(z, 0), (DELAYS{0, 0, 0, 0}));
    expect_mirrored(z);
}

// Four different values are used so that an exchange of rise and fall or of maximum and minimum
// would show. The source of the clone is new, while its destination is the one the original has.
TEST_P(RtmTdbNetlistMgr, ClonesKeepKindDelaysAndFlags)
{
    for (unsigned long corner = 0; corner < 2; ++corner)
        m_b_reg->set_4_delays(10, 20, 30, 40, state().corner_mgr()->get_corner(corner));
    m_b_reg->set_unateness(CDB_UNATENESS_NEG);
    TDB_EDGE* c = mgr().clone_tdb_edge(m_b_reg, m_a, m_reg);
    EXPECT_NE(c, m_b_reg);
    EXPECT_EQ(c->get_src_node(&m_nl), m_a);
    EXPECT_EQ(c->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
    // Only the unateness bits are compared, since the flag word can hold other bits that are not
    // under test.
    EXPECT_EQ(c->get_flags() & TDB_EDGE_UNATENESS_MASK, m_b_reg->get_flags() & TDB_EDGE_UNATENESS_MASK);
    EXPECT_EQ(delays(c, 1), (DELAYS{10, 20, 30, 40}));
    expect_mirrored(c);
}

TEST_P(RtmTdbNetlistMgr, MovesAreMirrored)
{
    // Each end is moved on its own. The edge goes from a -> b to reg -> b and then to reg -> a.
    mgr().swap_src_node(m_ab, m_reg);
    EXPECT_EQ(m_ab->get_src_node(&m_nl), m_reg);
    expect_mirrored(m_ab);
    // The given type is taken as it is: the edge becomes a clock edge although a is no register.
    // The mirror has to take over the type together with the new destination.
    mgr().swap_dst_node(m_ab, m_a, TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_EQ(m_ab->get_dst_node(&m_nl), m_a);
    EXPECT_EQ(m_ab->get_fanin_type(), TDB_EDGE_FANIN_TYPE_CLOCK);
    expect_mirrored(m_ab);
    if (with_rtm()) {
        // Node b has lost its only fan-in and keeps just its edge to the register, so the lists of
        // the old ends were updated too.
        EXPECT_TRUE(rtm()->rtm_node_from_tdb_node(m_b)->fanin_edges().empty());
        EXPECT_EQ(rtm()->rtm_node_from_tdb_node(m_b)->fanout_edges().size(rtm()), 1);
    }
}

TEST_P(RtmTdbNetlistMgr, InsertBeforeMovesOnlySynchronousFanins)
{
    // Both edges are created before state(), so the retiming netlist is built with them and they
    // have mirrors to move.
    TDB_EDGE* clk = m_nl.create_edge_internal(m_a, m_reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    TDB_EDGE* d2 = m_nl.create_edge_internal(m_a, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    state();
    // The site is created behind the manager's back after the state exists, so its retiming twin
    // has to be made by hand. insert_before needs it to mirror the moved edges.
    TDB_NODE* site = m_nl.create_node("site", TDB_NODE_FLAG_REG, -1);
    if (with_rtm()) rtm()->create_node(site, nullptr, DEV_ILLEGAL_GLOBAL_ID);

    // The register starts with three fan-ins: one from b, d2 and the clock edge. The two
    // synchronous ones move to the site, and one zero edge from the site takes their place.
    mgr().insert_before(site, m_reg);
    for (TDB_EDGE* moved : {m_b_reg, d2}) {
        EXPECT_EQ(moved->get_dst_node(&m_nl), site);
        EXPECT_EQ(moved->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
        expect_mirrored(moved);
    }
    EXPECT_EQ(clk->get_dst_node(&m_nl), m_reg);
    // reg: the clock edge and the new zero edge from the site.
    EXPECT_EQ(m_reg->fanin_edges().size(), 2);
    // The iterator is compared with the end before it is read, so a missing edge fails the next
    // assertion instead of reading past the list.
    TDB_EDGE* zero = m_reg->begin_synch_edges() != TDB_NODE::end_edges() ? *m_reg->begin_synch_edges() : nullptr;
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->get_src_node(&m_nl), site);
    EXPECT_EQ(delays(zero, 0), (DELAYS{0, 0, 0, 0}));
    expect_mirrored(zero);
    if (with_rtm()) {
        EXPECT_EQ(rtm_fanins(m_reg).size(), 2u);
    }

    // A node without synchronous fan-ins only gains the zero edge.
    TDB_NODE* other = m_nl.create_node("other", 0, -1);
    if (with_rtm()) rtm()->create_node(other, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    // Node a has no fan-ins at all, so there is nothing to move and the zero edge is the only one
    // it ends up with.
    mgr().insert_before(other, m_a);
    EXPECT_EQ(m_a->fanin_edges().size(), 1);
    EXPECT_EQ((*m_a->fanin_edges().begin())->get_src_node(&m_nl), other);
}

TEST_P(RtmTdbNetlistMgr, DeleteRemovesTheMirrorWhenThereIsOne)
{
    // The count is taken before the first deletion and compared at the end. Deleting the mirror
    // does not shrink the store, so the equal sizes mean that the unmirrored edge added no entry.
    const int rtm_edges = with_rtm() ? rtm()->edge_store().size() : 0;
    mgr().delete_edge(m_ab);
    EXPECT_EQ(m_nl.get_edge(m_ab->get_id()), nullptr);
    if (with_rtm()) {
        EXPECT_TRUE(rtm()->rtm_node_from_tdb_node(m_b)->fanin_edges().empty());
    }

    // An edge made behind the manager's back has no mirror: only the host
    // edge goes.
    TDB_EDGE* unmirrored = m_nl.create_edge_internal(m_a, m_b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    // Deletion tolerates a missing mirror, whereas moving such an edge is an internal error.
    mgr().delete_edge(unmirrored);
    EXPECT_TRUE(m_b->fanin_edges().empty());
    if (with_rtm()) {
        EXPECT_EQ(rtm()->edge_store().size(), rtm_edges);
    }
}

TEST_P(RtmTdbNetlistMgr, MirrorMovesNeedAMirroredEdge)
{
    if (!with_rtm()) GTEST_SKIP() << "needs the retiming netlist";
    // The state has to exist before the edge is created; otherwise the edge could get a mirror
    // when the retiming netlist is built.
    state();
    TDB_EDGE* unmirrored = m_nl.create_edge_internal(m_a, m_b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    // The host edge is moved before its mirror is looked up. When this check fails the two
    // netlists disagree, so the error must not be caught and ignored in real use.
    EXPECT_EQ(internal_error_text([&] { mgr().swap_src_node(unmirrored, m_reg); }), "rtm_edge");
    EXPECT_EQ(internal_error_text([&] { mgr().swap_dst_node(unmirrored, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH); }),
              "rtm_edge");
    // The host edit stays.
    EXPECT_EQ(unmirrored->get_dst_node(&m_nl), m_reg);
}

TEST_P(RtmTdbNetlistMgr, ClockCloneNeedsARegisterWithAClockPath)
{
    // Node b is no register, so the call stops at its first check, before it looks for a clock
    // edge.
    EXPECT_EQ(internal_error_text([&] { mgr().clone_clock_node(nullptr, m_b, m_a); }), "old_reg_node->is_reg()");
    // A clock edge whose source has no fan-in of its own.
    m_nl.create_edge_internal(m_a, m_reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    // The register now has a clock edge, but its source a has no fan-in to copy. Cloning a clock
    // node needs both: the edge from the clock node and the one that feeds it.
    EXPECT_EQ(internal_error_text([&] { mgr().clone_clock_node(nullptr, m_reg, m_b); }),
              "old_clk_edge_fanin != nullptr");
}

// ---------------------------------------------------------------------------
// Retiming-edge delay storage
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, RetimingEdgeDelaysGoIntoOwnRecordsOnly)
{
    if (!with_rtm()) GTEST_SKIP() << "needs the retiming netlist";
    state();
    MC_MICRO_DELAYS v;
    // Fills one corner in the order of DELAYS. All eight numbers differ, so a mix-up of corners or
    // of values would show when they are loaded back.
    auto set = [&](unsigned long corner, const DELAYS& d) {
        v[corner].max_rise = d[0];
        v[corner].min_rise = d[1];
        v[corner].max_fall = d[2];
        v[corner].min_fall = d[3];
    };
    set(0, {10, 1, 20, 2});
    set(1, {30, 3, 40, 4});

    // Backed by a live host edge: nothing changes in either netlist.
    RTM_EDGE* backed = rtm()->rtm_edge_from_tdb_edge(m_ab);
    const DELAYS before = delays(m_ab, 0);
    // The delays of a backed edge belong to the host edge. Storing them here is silently ignored,
    // and no own record is created that could later disagree with the host.
    mgr().store_mc_micro_delays(backed, false, v);
    EXPECT_EQ(rtm()->get_internal_delays(backed->get_id()), nullptr);
    EXPECT_EQ(delays(m_ab, 0), before);

    // A retiming-only edge gets its record on the first store, and keeps it.
    RTM_EDGE* own = rtm()->create_edge(rtm()->rtm_node_from_tdb_node(m_a), rtm()->rtm_node_from_tdb_node(m_reg), -1);
    mgr().store_mc_micro_delays(own, false, v);
    const MC_MICRO_DELAYS* record = rtm()->get_internal_delays(own->get_id());
    ASSERT_NE(record, nullptr);
    // One value changes before the second store. The record must keep its address, as callers may
    // hold the pointer, and still take the new content: corner 1 reads back as 99, 3, 40, 4 and
    // corner 0 is unchanged.
    v[1].max_rise = 99;
    mgr().store_mc_micro_delays(own, false, v);
    EXPECT_EQ(rtm()->get_internal_delays(own->get_id()), record);
    MC_MICRO_DELAYS back;
    // Loading is static and gets the corner manager and the retiming netlist as arguments, so it
    // also works without a manager object.
    RTM_TDB_NETLIST_MGR::load_mc_micro_delays(own, false, back, state().corner_mgr(), rtm());
    EXPECT_EQ((DELAYS{back[1].max_rise, back[1].min_rise, back[1].max_fall, back[1].min_fall}), (DELAYS{99, 3, 40, 4}));
    EXPECT_EQ((DELAYS{back[0].max_rise, back[0].min_rise, back[0].max_fall, back[0].min_fall}), (DELAYS{10, 1, 20, 2}));

    // Both directions refuse input delays with the same check; edges have only the one kind of
    // record.
    EXPECT_EQ(internal_error_text([&] { mgr().store_mc_micro_delays(own, true, v); }), "is_input == false");
    EXPECT_EQ(internal_error_text(
                  [&] { RTM_TDB_NETLIST_MGR::load_mc_micro_delays(own, true, back, state().corner_mgr(), rtm()); }),
              "is_input == false");
}

// ---------------------------------------------------------------------------
// Last in the file: the flag it clears stays cleared for the process.
// ---------------------------------------------------------------------------

TEST_P(RtmTdbNetlistMgr, DroppingTheDiskCopyEndsEveryLaterReload)
{
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::string dir = testing::TempDir() + "rtm_tdb_netlist_mgr_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    TDB_MANAGER::get()->set_work_directory(dir);
    // False gives up the copy in memory: the netlist is written to disk and the static flag is
    // cleared. Tests that expect timing_db_reads_allowed() to be true must run before this one in
    // the same process.
    mgr().write_tdb_netlist(false);
    EXPECT_TRUE(TDB_MANAGER::get()->has_disk_copy());
    EXPECT_FALSE(RTM_TDB_NETLIST_MGR::timing_db_reads_allowed());
    // The earlier checks pass and the reload is announced before the flag stops it, hence the log
    // message below. The host netlist has not been dropped by then and is still current.
    EXPECT_EQ(internal_error_text([&] { mgr().rebuild_tdb_netlist(true, false); }), "s_rtm_timing_db_reads_allowed");
    EXPECT_TRUE(debug_logged_containing("Reloading original netlist from disk"));
    EXPECT_EQ(sta_get_db_mgr()->get_tdb_netlist(), &m_nl);
    // The manager is shared by the whole process, so it has to forget the copy and the directory
    // before the directory is removed.
    TDB_MANAGER::get()->discard_disk_copy();
    TDB_MANAGER::get()->set_work_directory("");
    std::filesystem::remove_all(dir);
}
