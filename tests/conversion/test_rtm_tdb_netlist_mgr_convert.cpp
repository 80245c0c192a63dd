// The conversion round of the timing-netlist manager on hand-made records:
// the counts and the path of an empty round, the keeper maps of a batch, and
// the checks that stop a record that cannot be applied before any map
// changes.
#include <gtest/gtest.h>

#include <functional>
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
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Four plain host nodes and a run state, with or without a retiming
// netlist; with one the timing netlist has no routing-element nodes.
class RtmTdbNetlistMgrConvert : public ::testing::TestWithParam<bool>
{
protected:
    // The options are set and refreshed before the run state is built, because
    // initialize_netlist_parts builds the views that they select. The timing netlist is filled and
    // made current before that too, so id() can find a retiming node for each host node
    // afterwards.
    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_nl.add_corner("slow");
        for (int i = 0; i < 4; ++i) m_nodes.push_back(m_nl.create_node("n" + std::to_string(i), 0, -1));
        m_nl.create_edge_internal(m_nodes[0], m_nodes[1], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        sta_get_db_mgr()->set_current(&m_nl, nullptr);
        // The three options move together: with the retiming netlist on, expansion is off and the
        // Q-node option is on; with it off, both are reversed. Tests that need a forbidden mix
        // change one option later and refresh again.
        cfg_set_value("RTM_NETLIST_ENABLE", with_rtm() ? "on" : "off");
        cfg_set_value("RTM_NETLIST_EXPAND_TDB_RES", with_rtm() ? "off" : "on");
        cfg_set_value("RTM_DRIX_INCLUDE_Q_NODE", with_rtm() ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", 2);
        // Log lines and bins outlive a single test, and the tests compare exact counts, so both
        // are emptied here.
        msg_clear_records();
        GEN_PROFILE_BINS::clear_records();
        m_state = std::make_unique<RTM_FLOW_STATE>(nullptr, &m_facade, nullptr, nullptr);
        m_state->initialize_netlist_parts(false);
    }
    void TearDown() override
    {
        // The state is dropped first, while the netlist and the device it was built on are still
        // current. The refresh after cfg_clear_all keeps this test's options from reaching the
        // next one.
        m_state.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }

    static bool with_rtm() { return GetParam(); }
    // Equal opened and closed counts also prove that a bin was closed when the step inside it
    // ended in an error, which several tests rely on.
    static void expect_bin_closed(const char* name, long times)
    {
        const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record(name);
        EXPECT_EQ(bin.opened, times) << name;
        EXPECT_EQ(bin.closed, times) << name;
        EXPECT_EQ(bin.tag, "RTM") << name;
    }
    RTM_TDB_NETLIST_MGR& mgr() { return *m_state->tdb_netlist_mgr(); }
    RTM_DRIX_SLOT_MGR& slots() { return *m_state->drix_slot_mgr(); }
    // The view's id of host node i.
    int id(int i)
    {
        // The retiming view and the timing netlist number their nodes separately, so tests must go
        // through this and never use the index i as a slot or keeper id.
        return with_rtm() ? m_state->rtm_netlist()->rtm_node_from_tdb_node(m_nodes[i])->get_id() : m_nodes[i]->get_id();
    }
    // A record of the slot anchored at node `anchor` that now has node
    // `keeper` (or none) as its comb-form keeper.
    RTM_DRIX_CONVERT_INFO to_comb(int anchor, int keeper)
    {
        // The record describes a register that became combinational. With a negative keeper the
        // new-node fields stay as constructed, which is how the tests make a record without a new
        // keeper. With the retiming netlist on, both the host node and its retiming node are
        // filled in.
        RTM_DRIX_CONVERT_INFO info;
        info.m_slot_id = id(anchor);
        info.m_slot_type = RTM_NODE_TYPE_RE;
        info.set_was_reg(true);
        info.set_is_reg(false);
        if (keeper >= 0) {
            info.m_new_tdb_node = m_nodes[keeper];
            if (with_rtm()) info.m_new_rtm_node = m_state->rtm_netlist()->rtm_node_from_tdb_node(m_nodes[keeper]);
        }
        return info;
    }
    int keeper_of(int anchor) { return slots().anchor_to_keeper().get(static_cast<unsigned int>(id(anchor))); }
    int anchor_of(int keeper) { return slots().keeper_to_anchor().get(static_cast<unsigned int>(id(keeper))); }
    RTM_NODE_TYPE type_of(int keeper)
    {
        const auto& types = slots().node_types();
        const size_t i = static_cast<size_t>(id(keeper));
        // The type vector can be shorter than the id range, so an id past its end reads as
        // UNKNOWN, the same answer as for a released keeper.
        return i < types.size() ? types[i] : RTM_NODE_TYPE_UNKNOWN;
    }

    DEV_DEVICE m_device{4, 3, 12};
    CMP_FACADE m_facade;
    TDB_NETLIST m_nl;
    std::vector<TDB_NODE*> m_nodes;
    // Declared last and so destroyed first, ahead of the facade and netlist it works on, even if
    // TearDown has not reset it.
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

INSTANTIATE_TEST_SUITE_P(RetimingNetlist, RtmTdbNetlistMgrConvert, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "on" : "off"; });

}  // namespace

TEST_P(RtmTdbNetlistMgrConvert, AnEmptyIncrementalRoundLogsEqualCountsAndStillNotifies)
{
    // Incremental mode selects the path whose log line is checked below; the old-style path is
    // covered by the other fixture.
    m_state->set_sta_incremental_mode(true);
    mgr().do_drix_conversion();
    const std::vector<std::string> lines = rtm_channel_lines();
    std::vector<std::string> counts;
    for (const std::string& l : lines)
        if (l.find("-drix convert: TDB nodes") != std::string::npos) counts.push_back(l);
    // This has to be an ASSERT, since the lines below index both entries.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].substr(0, 4), "Pre-");
    EXPECT_EQ(counts[1].substr(0, 5), "Post-");
    // Cutting 4 characters of "Pre-" and 5 of "Post-" leaves the same text from "drix convert: TDB
    // nodes" on, so equality means that the logged counts did not change over the round.
    EXPECT_EQ(counts[0].substr(4), counts[1].substr(5));
    EXPECT_TRUE(rtm_logged("Doing incremental RTM_TDB_DRIX_CONVERTER tdb update for DRIX"));
    EXPECT_TRUE(rtm_logged("do_drix_conversion"));
    if (with_rtm()) {
        EXPECT_TRUE(rtm_logged("rtm_netlist_drix_convert_no_tdb_re (size 0) [FREE NODES]"));
        EXPECT_TRUE(rtm_logged("rtm_netlist_drix_convert_no_tdb_re: done"));
    } else {
        EXPECT_TRUE(rtm_logged("RTM_TDB_DRIX_CONVERTER: drix_convert (size 0) [FREE NODES]"));
        EXPECT_TRUE(rtm_logged("rtm_tdb_drix_convert: done"));
    }
    EXPECT_TRUE(mgr().get_convert_info().empty());
    // The notification leaves its trace as this bin, which must open once even though there was no
    // record to apply.
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("netlist_updated").opened, 1);
    expect_bin_closed("post_drix_conversion_work", 1);
    expect_bin_closed("do_drix_conversion", 1);
}

TEST_P(RtmTdbNetlistMgrConvert, TheIncrementalPathNeedsTheIncrementalTimingNetlist)
{
    m_state->set_sta_incremental_mode(true);
    // Turned off only after the state was built, so the check inside do_drix_conversion is what
    // fails, not the setup. The error text is the condition that did not hold.
    cfg_set_value("RTM_USE_KX2_INCREMENTAL_TDB", "off");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_EQ(internal_error_text([&] { mgr().do_drix_conversion(); }), "RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB");
    expect_bin_closed("do_drix_conversion", 1);
}

TEST_P(RtmTdbNetlistMgrConvert, EveryOldKeeperIsReleasedBeforeAnyNewOneIsRegistered)
{
    // Slot 0 kept node 1, slot 2 kept node 3; node 1 moves to slot 2 and
    // slot 0 takes node 0, listed in that order.
    slots().register_keeper(id(0), id(1), RTM_NODE_TYPE_RE);
    slots().register_keeper(id(2), id(3), RTM_NODE_TYPE_RE);
    // Handled record by record, the first would register node 1 for slot 2, and the second,
    // releasing slot 0's old keeper, would then wipe node 1's fresh entry. The checks on
    // anchor_of(1) and type_of(1) fail in that case.
    mgr().get_convert_info() = {to_comb(2, 1), to_comb(0, 0)};
    mgr().post_drix_conversion_work();
    EXPECT_EQ(keeper_of(2), id(1));
    EXPECT_EQ(anchor_of(1), id(2));
    EXPECT_EQ(keeper_of(0), id(0));
    EXPECT_EQ(anchor_of(0), id(0));
    // Node 3 is the only old keeper that no record takes up again, so it shows the release by
    // itself: both its anchor and its type must be gone.
    EXPECT_EQ(anchor_of(3), RTM_GENERIC_VECTOR_MAP::EMPTY);
    EXPECT_EQ(type_of(3), RTM_NODE_TYPE_UNKNOWN);
    EXPECT_EQ(type_of(1), RTM_NODE_TYPE_RE);
    EXPECT_TRUE(mgr().get_convert_info().empty());
}

TEST_P(RtmTdbNetlistMgrConvert, ARecordThatCannotBeAppliedStopsBeforeAnyMapChanges)
{
    slots().register_keeper(id(0), id(1), RTM_NODE_TYPE_RE);
    // Slot 2 is a known slot, so that a record of it can be named.
    slots().register_keeper(id(2), id(2), RTM_NODE_TYPE_BURIED);
    // These are copies, not references, so a change to the manager's maps cannot also change what
    // they are compared with.
    const RTM_GENERIC_VECTOR_MAP before = slots().anchor_to_keeper();
    const RTM_GENERIC_VECTOR_MAP before_back = slots().keeper_to_anchor();
    const std::vector<RTM_NODE_TYPE> before_types = slots().node_types();

    // error_start is a prefix of the expected error. An empty one accepts any text, which is why
    // the loop also checks that there was an error at all.
    struct CASE
    {
        const char* name;
        RTM_DRIX_CONVERT_INFO bad;
        std::string error_start;
    };
    // Cleared was_reg together with cleared is_reg gives a record in which nothing changed form.
    RTM_DRIX_CONVERT_INFO stays_comb = to_comb(2, 3);
    stays_comb.set_was_reg(false);
    RTM_DRIX_CONVERT_INFO no_anchor = to_comb(2, 3);
    // No node of this small netlist has this id, so the lookup of the anchor finds nothing.
    no_anchor.m_slot_id = 1000;
    const std::vector<CASE> cases = {
        {"unchanged comb", stays_comb, "convert_info.get_is_reg()"},
        // The converter skipped it: no new keeper.
        {"no keeper", to_comb(2, -1),
         with_rtm() ? "RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES" : "conversion record has no new keeper: "},
        {"no anchor", no_anchor, with_rtm() ? "" : "anchor_node != nullptr"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid record comes first on purpose: code that applied records while checking them
        // would already have moved slot 0 from node 1 to node 0 when it met the bad one. As
        // nothing may change, the same snapshots serve every case.
        mgr().get_convert_info() = {to_comb(0, 0), c.bad};
        const std::string error = internal_error_text([&] { mgr().post_drix_conversion_work(); });
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.substr(0, c.error_start.size()), c.error_start);
        EXPECT_TRUE(slots().anchor_to_keeper() == before);
        EXPECT_TRUE(slots().keeper_to_anchor() == before_back);
        EXPECT_EQ(slots().node_types(), before_types);
        // A failed round keeps its records, whereas a successful one leaves the list empty.
        EXPECT_EQ(mgr().get_convert_info().size(), 2u);
    }
    expect_bin_closed("post_drix_conversion_work", static_cast<long>(cases.size()));
}

TEST_P(RtmTdbNetlistMgrConvert, ARecordWithoutRoutingElementNodesNeedsTheQNodeOption)
{
    if (!with_rtm()) GTEST_SKIP() << "only without routing-element timing nodes";
    m_state->set_sta_incremental_mode(true);
    // The record is placed before the call because the round works on this same list; it must
    // still be there after the error.
    mgr().get_convert_info() = {to_comb(0, 0)};
    cfg_set_value("RTM_DRIX_INCLUDE_Q_NODE", "off");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_EQ(internal_error_text([&] { mgr().do_drix_conversion(); }), "RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE");
    EXPECT_EQ(mgr().get_convert_info().size(), 1u);
}

TEST(RtmGenericVectorMap, EraseEmptiesOnlyAnExistingEntry)
{
    RTM_GENERIC_VECTOR_MAP map;
    map.grow(3);
    map.set(1, 7);
    map.erase(1);
    // Index 10 is past the three entries: erasing it must neither fail nor grow the map. Erasing
    // index 1 empties the entry but keeps the size at 3.
    map.erase(10);
    EXPECT_FALSE(map.exists(1));
    EXPECT_EQ(map.size(), 3u);
}

namespace {

// The post-fit run state of a bundled example, whose timing netlist has no
// routing-element nodes, outside the host's incremental mode.
class RtmTdbNetlistMgrConvertOldStyle : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        open_example("s27");
        msg_set_debug_channel("rtm", 2);
        m_interp = Tcl_CreateInterp();
        // The old-style round reads constraints through this interpreter, so it must be in place
        // before any conversion runs.
        ztcl_set_interpreter(m_interp);
        m_state = rtm_test_build_post_fit_state(*m_session);
        // The tests here need the non-incremental path, so the mode is switched off if the build
        // left it on. The records are cleared afterwards, so that counts cover only the test's own
        // round.
        if (m_state->is_sta_incremental_mode()) m_state->set_sta_incremental_mode(false);
        msg_clear_records();
        GEN_PROFILE_BINS::clear_records();
    }
    void TearDown() override
    {
        // The state goes before the example it was built from is closed, and the interpreter is
        // unregistered before it is deleted, so that no dangling pointer stays behind.
        m_state.reset();
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        close_example();
    }

    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

}  // namespace

TEST_F(RtmTdbNetlistMgrConvertOldStyle, AnEmptyRoundStillSetsUpTheHostAnalysisAgain)
{
    RTM_TDB_NETLIST_MGR& mgr = *m_state->tdb_netlist_mgr();
    mgr.do_drix_conversion();
    EXPECT_TRUE(rtm_logged("Doing old-style incremental tdb update for DRIX"));
    EXPECT_TRUE(rtm_logged("rtm_netlist_drix_convert_no_tdb_re (size 0) [FREE NODES]"));
    // Read only after the round, to see the engine that the round leaves in place; it must exist
    // and work on the manager's own netlist.
    const STA_TIMER_ENGINE* after = sta_get_db_mgr()->get_timer_engine();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->get_netlist(), mgr.tdb_netlist());
    EXPECT_FALSE(m_state->rtm_netlist()->get_tdb_callback().is_attached());
}

TEST_F(RtmTdbNetlistMgrConvertOldStyle, AFailingConstraintReadEndsTheRoundWithObserversDetached)
{
    RTM_TDB_NETLIST_MGR& mgr = *m_state->tdb_netlist_mgr();
    ztcl_fail_next_read_sdc("");
    EXPECT_EQ(internal_error_text([&] { mgr.do_drix_conversion(); }), "tcl_result == TCL_OK");
    EXPECT_FALSE(m_state->rtm_netlist()->get_tdb_callback().is_attached());
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("do_drix_conversion");
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);
    // The constraint read comes before the post-conversion step, so its failure means that this
    // bin is never opened, while the outer bin is still closed and the observers stay detached.
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("post_drix_conversion_work").opened, 0);
}

// The walk from a routing-register site that has only a retiming node: the
// chain n0 -> r1 -> r2 fans out over retiming-only nodes to the loads.
TEST_P(RtmTdbNetlistMgrConvert, TheSiteWalkNeedsOneSourceAndDistinctSinks)
{
    if (!with_rtm()) GTEST_SKIP() << "only without routing-element timing nodes";
    RTM_NETLIST* rtm = m_state->rtm_netlist();
    // Without a timing node the new node exists in the retiming netlist only, so the walk has to
    // pass through it; mapped() gives nodes that have a timing node and therefore end the walk.
    auto ro_node = [&] { return rtm->create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID); };
    auto mapped = [&](int i) { return rtm->rtm_node_from_tdb_node(m_nodes[i]); };
    const int parent = m_nl.get_re_hop_manager().create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, 0);
    const int hop = m_nl.get_re_hop_manager().create_hop(parent, DEV_ILLEGAL_GLOBAL_ID, 0);
    for (int h : {parent, hop}) m_nl.get_re_hop_manager().set_hop_delays(h, 0, 10, 5, 10, 5);
    RTM_NODE* r1 = ro_node();
    RTM_NODE* r2 = ro_node();
    // This edge is not recorded in added, so r1 -> r2 stays in place for every case while the
    // edges around it change.
    rtm->create_edge(r1, r2, hop);

    struct CASE
    {
        const char* name;
        std::function<void()> shape;
        std::string error;
    };
    std::vector<RTM_EDGE*> added;
    auto edge = [&](RTM_NODE* s, RTM_NODE* d) { added.push_back(rtm->create_edge(s, d, hop)); };
    // The shapes are stored as functions and run one at a time in the loop. Building the list
    // creates no edges, so the cases cannot disturb each other.
    const std::vector<CASE> cases = {
        {"no source", [&] { edge(r2, mapped(1)); }, "src_node_delay_vec.size() == 1"},
        {"no sink", [&] { edge(mapped(0), r1); }, "dst_node_delay_vec.size() >= 1"},
        // Three loads, one source: the timing side builds the bundle from
        // the site's atom, which this hand-made site lacks.
        {"three loads",
         [&] {
             edge(mapped(0), r1);
             // This makes n1, n2 and n3 distinct sinks, so the source, sink and path checks all
             // pass and the error comes from the later step.
             for (int i = 1; i < 4; ++i) edge(r2, mapped(i));
         },
         "atom_node != nullptr"},
        {"a load over two paths",
         [&] {
             edge(mapped(0), r1);
             RTM_NODE* r3 = ro_node();
             edge(r2, r3);
             // Node n1 is now reached as r2 -> n1 and, through the next edge, as r2 -> r3 -> n1.
             edge(r2, mapped(1));
             edge(r3, mapped(1));
         },
         "timing sink n1 is reached over more than one path from "},
        {"a loop",
         [&] {
             edge(mapped(0), r1);
             // This closes r1 -> r2 -> r1. There is no sink either, yet the loop is what must be
             // reported, so it has to be found during the walk, before the sinks are counted.
             edge(r2, r1);
         },
         "    Hit loop at "},
        // r3 is met again on a second branch, after the first has left it:
        // no loop, but its load is reached twice.
        {"a node on two branches",
         [&] {
             edge(mapped(0), r1);
             RTM_NODE* r3 = ro_node();
             RTM_NODE* r4 = ro_node();
             edge(r2, r3);
             edge(r3, mapped(1));
             edge(r2, r4);
             // The two routes are r2 -> r3 -> n1 and r2 -> r4 -> r3 -> n1. A walk that treated
             // every node it had seen as a loop would stop at r3 with the wrong error.
             edge(r4, r3);
         },
         "timing sink n1 is reached over more than one path from "},
    };
    slots().register_keeper(r1->get_id(), r1->get_id(), RTM_NODE_TYPE_RE);
    RTM_DRIX_CONVERT_INFO info;
    info.m_slot_id = r1->get_id();
    info.m_slot_type = RTM_NODE_TYPE_RE;
    info.set_is_reg(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Only edges are removed. Extra nodes of earlier cases remain, but without edges the walk
        // from r1 cannot reach them.
        for (RTM_EDGE* e : added) rtm->delete_edge(e);
        added.clear();
        c.shape();
        const std::string error =
            internal_error_text([&] { mgr().rtm_netlist_converter()->re_convert_to_reg_no_tdb_re(info); });
        // Only the start is compared, since some messages go on with node names. Every expected
        // text is non-empty, so a case that raises no error fails here.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}
