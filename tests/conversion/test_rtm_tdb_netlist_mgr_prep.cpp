// The timing-netlist manager's preparation content over hand-made netlists:
// the saved original register delays, the register timing queries, the
// keeper records and the debug dumps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Equals -2147483647, one above the smallest int. A delay record holds it in a position that has
// no value, so it must be tested for before any arithmetic.
constexpr int NO = static_cast<int>(0x80000001u);

// An analysis that only answers delay queries.
class L_ANALYSIS : public RTM_TIMING_ANALYSIS
{
public:
    using RTM_TIMING_ANALYSIS::RTM_TIMING_ANALYSIS;
    // Left empty, so a delay that get_tdq_delay returns in these tests cannot come from an
    // analysis run.
    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID*, bool, bool, bool, bool) override {}
    void add_hold_constraints(bool) override {}
    bool get_wc_slack_info(const TDB_NODE*, int, int, bool, WC_SLACK_INFO&) const override { return false; }
    EDGE_SLACK get_worst_edge(const TDB_NODE*, int, bool, unsigned int, int, bool) const override
    {
        // A null edge with the largest slack reads as a node that no edge limits.
        return EDGE_SLACK{nullptr, RTM_SLACK::MAX_SLACK};
    }
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE*, int, bool, unsigned int, int, bool) const override { return {}; }
};

// A one-corner host netlist with atoms, and a run state holding the
// manager's parts (no retiming netlist).
class RtmTdbNetlistMgrPrep : public ::testing::Test
{
protected:
    // The order matters: the corner exists before the engine is built on the netlist, and the
    // options are in place before state() builds the run state on first use.
    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_nl.add_corner("slow");
        // An engine without clocks, for the clock utility.
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_nl, STA_CONSTRAINTS());
        // Registers plain pointers to fixture members, so TearDown has to clear them before those
        // members are destroyed.
        sta_get_db_mgr()->set_current(&m_nl, m_engine.get());
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        cfg_set_value("rtm_use_ff_bypass_delta", "off");
        // Comes after both cfg_set_value calls so that the RTM_CFG options take up the new values.
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    void TearDown() override
    {
        // The run state goes first, while the facade, the netlist and the host's current pointers
        // it was built on are still in place.
        m_state.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        // Clearing alone is not enough: the refresh carries the defaults back into the RTM_CFG
        // options, which outlive this test.
        RTM_CFG::refresh_all_cfgs();
    }

    // Builds the run state on the first call and returns the same one afterwards, so records saved
    // through mgr() persist within a test. A test may add nodes before or after that first call.
    RTM_FLOW_STATE& state()
    {
        if (m_state == nullptr) {
            m_state = std::make_unique<RTM_FLOW_STATE>(nullptr, &m_facade, nullptr, nullptr);
            m_state->initialize_netlist_parts(false);
        }
        return *m_state;
    }
    RTM_TDB_NETLIST_MGR& mgr() { return *state().tdb_netlist_mgr(); }

    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, name);
        // The cell is filed under the atom's id, the same id that node() gives its nodes, which is
        // what links a node to its atom.
        m_nl.create_cell(a->get_id(), a);
        return a;
    }
    TDB_NODE* node(const std::string& name, unsigned flags = 0, const CDB_ATOM_NODE* a = nullptr)
    {
        // The id -1 makes a node that belongs to no atom.
        return m_nl.create_node(name, flags, a != nullptr ? a->get_id() : -1);
    }
    // The array follows set_4_delays: maximum rise, minimum rise, maximum fall, minimum fall. This
    // differs from the order of value() and mmmm(), so {150, 100, 160, 110} here reads back there
    // as {100, 110, 150, 160}.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, std::array<int, 4> v = {0, 0, 0, 0})
    {
        TDB_EDGE* e = m_nl.create_edge_internal(s, d, t);
        e->set_4_delays(v[0], v[1], v[2], v[3], m_nl.get_corner(0));
        return e;
    }
    static std::array<int, 4> mmmm(const MC_MICRO_DELAYS& v)
    {
        return {v[0].min_rise, v[0].min_fall, v[0].max_rise, v[0].max_fall};
    }
    // Takes both minima first and then both maxima, the order mmmm() returns. Only corner 0 is
    // filled, matching the fixture's single corner.
    static MC_MICRO_DELAYS value(std::array<int, 4> v)
    {
        MC_MICRO_DELAYS out;
        out[0] = MICRO_DELAYS{v[0], v[1], v[2], v[3]};
        return out;
    }
    // A flip-flop: data inputs d0 and d1 into the register node, which
    // feeds its output node q.
    struct FF
    {
        CDB_ATOM_NODE* atom;
        TDB_NODE* d0;
        TDB_NODE* d1;
        TDB_NODE* reg;
        TDB_NODE* q;
        TDB_EDGE* d0_reg;
        TDB_EDGE* d1_reg;
        TDB_EDGE* reg_q;
    };
    FF ff(const std::string& name)
    {
        FF f{};
        f.atom = atom(CDB_ATOM_KIND_FF, name);
        f.d0 = node(name + "|d0", 0, f.atom);
        f.d1 = node(name + "|d1", 0, f.atom);
        f.reg = node(name + "|reg", TDB_NODE_FLAG_REG, f.atom);
        f.q = node(name + "|q", 0, f.atom);
        m_nl.set_node_oterm(f.q, m_atoms.add_oterm(f.atom, DB_OPORT_REG_OUT, 0, "q"));
        // Setup 60/70 in the maxima, hold 20/25 kept by the host as 0 - hold.
        f.d0_reg = edge(f.d0, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH, {60, -20, 70, -25});
        // Each number is one off from d0's in magnitude, so a record filed under the wrong data
        // edge would show.
        f.d1_reg = edge(f.d1, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH, {61, -21, 71, -26});
        f.reg_q = edge(f.reg, f.q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {150, 100, 160, 110});
        return f;
    }

    DEV_DEVICE m_device{4, 3, 12};
    CDB_ATOM_NETLIST m_atoms;
    CMP_FACADE m_facade;
    TDB_NETLIST m_nl;
    // Declared after the netlist it points to, so it is destroyed before it.
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

}  // namespace

TEST_F(RtmTdbNetlistMgrPrep, FlipFlopDelaysAreSavedOnceWithTheFirstValueWinning)
{
    const FF f = ff("top|ff");
    mgr().save_all_original_ff_delays();
    const auto& saved = mgr().original_ff_delays();
    // Two data edges and the output edge, each keyed by its edge id.
    ASSERT_EQ(saved.size(), 3u);
    // The host's negative minima are turned back into holds, 0 - (-20) = 20 and 0 - (-25) = 25,
    // and stand in the minimum positions; the setups 60 and 70 stand in the maxima.
    EXPECT_EQ(mmmm(saved.find(f.d0_reg->get_id())->second), (std::array<int, 4>{20, 25, 60, 70}));
    EXPECT_EQ(mmmm(saved.find(f.d1_reg->get_id())->second), (std::array<int, 4>{21, 26, 61, 71}));
    // The output edge is no setup or hold edge, so its four values are only reordered, with no
    // sign change.
    EXPECT_EQ(mmmm(saved.find(f.reg_q->get_id())->second), (std::array<int, 4>{100, 110, 150, 160}));
    EXPECT_TRUE(mgr().original_bypassed_ff_delays().empty());

    mgr().save_original_delays(f.reg_q, true, value({1, 2, 3, 4}));
    EXPECT_EQ(mmmm(saved.find(f.reg_q->get_id())->second), (std::array<int, 4>{100, 110, 150, 160}));
    // Changes the live edge, so a second pass that overwrote the record would leave four ones in
    // it.
    f.reg_q->set_4_delays(1, 1, 1, 1, m_nl.get_corner(0));
    mgr().save_all_original_ff_delays();
    EXPECT_EQ(mmmm(saved.find(f.reg_q->get_id())->second), (std::array<int, 4>{100, 110, 150, 160}));
    EXPECT_EQ(internal_error_text([&] {
                  mgr().save_original_delays(nullptr, true, value({0, 0, 0, 0}));
              }),
              "tdb_edge != nullptr");
}

TEST_F(RtmTdbNetlistMgrPrep, BypassedFlipFlopsSaveTheirBypassEdges)
{
    // Unconnected output: nothing saved.
    {
        const FF f = ff("top|open");
        f.atom->set_param("bypassed", "true");
        // Removes the register's only fanout. The data edges stay, yet the checks below expect
        // nothing saved for them either.
        m_nl.delete_edge(f.reg_q);
        mgr().save_all_original_ff_delays();
        EXPECT_TRUE(debug_logged_containing("Found bypassed FF with no fanout: top|open|reg"));
        EXPECT_TRUE(mgr().original_ff_delays().empty());
        EXPECT_TRUE(mgr().original_bypassed_ff_delays().empty());
    }
}

TEST_F(RtmTdbNetlistMgrPrep, BypassedFlipFlopWithADirectBypassKeysItsSetupByTheBypassEdge)
{
    CDB_ATOM_NODE* a = atom(CDB_ATOM_KIND_FF, "top|byp");
    a->set_param("bypassed", "true");
    CDB_ATOM_NODE* src_atom = atom(CDB_ATOM_KIND_LUT, "top|lut");
    TDB_NODE* drv = node("top|lut|o", 0, src_atom);
    TDB_NODE* d = node("top|byp|d", 0, a);
    m_nl.set_node_iterm(d, m_atoms.add_iterm(a, 20, 0, "d"));
    CDB_ATOM_OTERM* lut_o = m_atoms.add_oterm(src_atom, DB_OPORT_COMBOUT, 0, "o");
    m_nl.set_node_oterm(drv, lut_o);
    TDB_NODE* reg = node("top|byp|reg", TDB_NODE_FLAG_REG, a);
    TDB_NODE* q = node("top|byp|q", 0, a);
    CDB_ATOM_OTERM* q_term = m_atoms.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
    m_nl.set_node_oterm(q, q_term);
    CDB_ATOM_NODE* load = atom(CDB_ATOM_KIND_LUT, "top|load");
    m_atoms.connect(q_term, m_atoms.add_iterm(load, 0, 0, "a"));
    edge(drv, d, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {5, 5, 5, 5});
    TDB_EDGE* data = edge(d, reg, TDB_EDGE_FANIN_TYPE_SYNCH, {60, -20, 70, -25});
    // Runs straight from the data node to the output node. No edge leaves the register node in
    // this test, so the bypass edge is the only way to q.
    TDB_EDGE* bypass = edge(d, q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {300, 200, 310, 210});
    mgr().save_all_original_ff_delays();
    const auto& ff_store = mgr().original_ff_delays();
    ASSERT_NE(ff_store.find(bypass->get_id()), ff_store.end());
    EXPECT_EQ(ff_store.find(data->get_id()), ff_store.end());
    // These are the data edge's hold and setup, {60, -20, 70, -25} turned into {20, 25, 60, 70},
    // but found under the bypass edge's id.
    EXPECT_EQ(mmmm(ff_store.find(bypass->get_id())->second), (std::array<int, 4>{20, 25, 60, 70}));
    const auto& by_store = mgr().original_bypassed_ff_delays();
    ASSERT_NE(by_store.find(bypass->get_id()), by_store.end());
    // The second store uses the same key for the bypass edge's own delays, so the two stores must
    // not be mixed up when looking up that id.
    EXPECT_EQ(mmmm(by_store.find(bypass->get_id())->second), (std::array<int, 4>{200, 210, 300, 310}));

    // The bypass edge's tdq is its own saved plain delays.
    MC_MICRO_DELAYS out;
    // The tco passed in must have no effect here: combined with the saved setup and hold it would
    // give {130, 135, 160, 180} instead.
    mgr().get_tdq_delays(bypass, nullptr, value({100, 110, 150, 160}), true, out);
    EXPECT_EQ(mmmm(out), (std::array<int, 4>{200, 210, 300, 310}));
}

TEST_F(RtmTdbNetlistMgrPrep, TdqEstimateCombinesSetupHoldAndTco)
{
    // Called only for its effect: the run state, with its corner manager, is built before value()
    // makes the first delay record.
    mgr();
    const FF f = ff("top|ff");
    TDB_NODE* comb = node("top|comb");
    TDB_EDGE* to_comb = edge(f.d0, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {7, 8, 9, 10});
    const MC_MICRO_DELAYS tco = value({100, 110, 150, 160});
    MC_MICRO_DELAYS out;
    // From the edge itself while the netlist is valid, then from the saved
    // original.
    mgr().get_tdq_delays(f.d0_reg, nullptr, tco, true, out);
    // The minima are the maximum tco less the hold, 150 - 20 = 130 and 160 - 25 = 135. The maxima
    // are the setup plus the minimum tco, 60 + 100 = 160 and 70 + 110 = 180.
    EXPECT_EQ(mmmm(out), (std::array<int, 4>{130, 135, 160, 180}));
    mgr().save_all_original_ff_delays();
    // With the live delays zeroed, an estimate read from the edge would be {150, 160, 100, 110},
    // so the unchanged result proves that the saved record was used.
    f.d0_reg->set_4_delays(0, 0, 0, 0, m_nl.get_corner(0));
    mgr().get_tdq_delays(f.d0_reg, nullptr, tco, false, out);
    EXPECT_EQ(mmmm(out), (std::array<int, 4>{130, 135, 160, 180}));
    // A marker marks only its own position.
    mgr().save_original_delays(to_comb, true, value({20, NO, 60, 70}));
    mgr().get_tdq_delays(to_comb, nullptr, tco, false, out);
    // The saved record decides even though this edge ends in a combinational node: its live delays
    // 7 to 10 play no part. The missing hold for fall leaves only the minimum fall missing.
    EXPECT_EQ(mmmm(out), (std::array<int, 4>{130, NO, 160, 180}));
    // A data edge into a combinational node gives its own delays.
    TDB_EDGE* plain = edge(f.d1, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {9, 8, 7, 6});
    mgr().get_tdq_delays(plain, nullptr, tco, true, out);
    // Nothing is saved for this edge, so {9, 8, 7, 6} is merely reordered and the tco is not
    // added.
    EXPECT_EQ(mmmm(out), (std::array<int, 4>{8, 6, 9, 7}));
    // An edge without a saved record can only be read live, so asking for it with the netlist
    // marked invalid is an internal error.
    EXPECT_EQ(internal_error_text([&] { mgr().get_tdq_delays(plain, nullptr, tco, false, out); }), "netlist_valid");
}

TEST_F(RtmTdbNetlistMgrPrep, AnalysisTdqIsTheLargerSetupCornerMaximumOfTheEstimate)
{
    mgr();
    const FF f = ff("top|ff");
    L_ANALYSIS ta(state(), nullptr);
    RTM_TIMING_ANALYSIS::COMPONENTS c;
    c.m_tdb_netlist = &m_nl;
    c.m_corner_mgr = state().corner_mgr();
    c.m_tdb_netlist_mgr = &mgr();
    // The analysis reaches the saved delays through the bound manager, so this has to come before
    // the first query.
    ta.bind_components(c);
    // Nothing saved yet, or a null edge: 0.
    EXPECT_EQ(ta.get_tdq_delay(f.d0_reg, f.reg_q), 0);
    mgr().save_all_original_ff_delays();
    EXPECT_EQ(ta.get_tdq_delay(nullptr, f.reg_q), 0);
    // Setup 60/70 and tco 100/110 give the maxima 160 and 180.
    EXPECT_EQ(ta.get_tdq_delay(f.d0_reg, f.reg_q), 180);
    // Swapping the two edges and passing 1 as the third argument still gives the larger maximum,
    // 180.
    EXPECT_EQ(ta.get_tdq_delay(f.reg_q, f.d0_reg, 1), 180);
}

TEST_F(RtmTdbNetlistMgrPrep, ConvertInfoHoldIsNoneByDefault)
{
    RTM_DRIX_CONVERT_INFO info;
    // The marker, not 0, because 0 would be a valid hold value.
    EXPECT_EQ(mgr().get_convert_info_th(info), NO);
}

TEST_F(RtmTdbNetlistMgrPrep, KeeperRecordsDescribeTheKeeperAndAreKeptAcrossPreparations)
{
    CDB_ATOM_NODE* a = atom(CDB_ATOM_KIND_FF, "top|ff");
    TDB_NODE* reg = node("top|ff|reg", TDB_NODE_FLAG_REG, a);
    mgr().post_initial_netlist_work_done(false);
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    // Records are keyed by slot id, so the test builds the keeper's slot from its node to obtain
    // the key.
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(reg), slots);
    ASSERT_TRUE(mgr().has_original_node_info(slot.get_id()));
    const RTM_ORIGINAL_NODE_INFO& info = mgr().get_original_node_info(slot.get_id());
    EXPECT_EQ(info.m_atom_id, a->get_id());
    EXPECT_EQ(info.m_iname, a->get_instance_name());
    // No clock edge: no clock path.
    EXPECT_EQ(info.m_clk_re_hop_id, -1);
    EXPECT_EQ(info.m_clk_oterm, nullptr);
    EXPECT_EQ(info.m_clk_delays.m_delays[0], NO);
    EXPECT_TRUE(info.m_clocks.empty());
    // A second preparation keeps the first record, also when run on one
    // thread.
    const RTM_ORIGINAL_NODE_INFO* first = &info;
    mgr().post_initial_netlist_work_done(false);
    // Compares addresses, so a record replaced by an equal one elsewhere would fail too.
    EXPECT_EQ(&mgr().get_original_node_info(slot.get_id()), first);
}

TEST_F(RtmTdbNetlistMgrPrep, OnlyKeeperSitesGetRecords)
{
    // Carries the register flag but has no atom, so the preparation has to get past a register
    // node without a cell.
    node("top|reg", TDB_NODE_FLAG_REG);
    const TDB_NODE* plain = node("top|plain");
    mgr().post_initial_netlist_work_done(false);
    EXPECT_FALSE(mgr().has_original_node_info(plain->get_id()));
    // Fetching an absent record is an internal error, so callers need to ask
    // has_original_node_info first.
    EXPECT_FALSE(internal_error_text([&] { mgr().get_original_node_info(plain->get_id()); }).empty());
}

TEST_F(RtmTdbNetlistMgrPrep, NetlistDumpsFollowTheOptions)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rtm_dump_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    // The dumps are written under relative names, so the working directory decides where they
    // land.
    std::filesystem::current_path(dir);
    // The quote here and the backslash in the next name would both break a quoted name in the edge
    // file unless escaped.
    TDB_NODE* a = node("top|a\"b");
    TDB_NODE* b = node("top|c\\d");
    edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    mgr().dump_tdb_netlist("x");
    EXPECT_TRUE(std::filesystem::exists("x.tdb.xml"));
    EXPECT_FALSE(std::filesystem::exists("x.rtm.xml"));

    // Set directly on the options, with no refresh in between, and put back by hand after the
    // check.
    RTM_CFG::RTM_SKIP_TDB_NETLIST_DUMP.m_value = true;
    RTM_CFG::RTM_DUMP_TDB_EDGES.m_value = true;
    mgr().dump_tdb_netlist("y");
    EXPECT_FALSE(std::filesystem::exists("y.tdb.xml"));
    std::ifstream in("y.edges");
    std::stringstream text;
    text << in.rdbuf();
    // One line per edge, with a backslash put before the quote and before the backslash of the
    // names.
    EXPECT_EQ(text.str(),
              "digraph drc {\nsize=\"7.5,10\"\nfontsize=30\ncenter=true\n\"top|a\\\"b\" -> \"top|c\\\\d\"\n}\n");
    RTM_CFG::RTM_SKIP_TDB_NETLIST_DUMP.m_value = false;
    RTM_CFG::RTM_DUMP_TDB_EDGES.m_value = false;

    // An unopenable edge file is reported.
    FIO_PATH bad((dir / "missing" / "z").string());
    RTM_TDB_NETLIST_MGR::dump_tdb_edges(bad, &m_nl);
    EXPECT_TRUE(debug_logged_containing("dump_tdge_edges: open failed: "));
    // Leaves the directory before it is deleted, since later tests in the process would otherwise
    // run in a removed working directory.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
