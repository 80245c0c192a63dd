// Delay edits of the host timing netlist in every corner of the run: fixed,
// zeroed and removed edge delays, register tmin, the strip of a RAM or DSP
// timing cell, hold values written through the timing-netlist manager's
// multi-corner delay storage, and the forced delay annotation.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The hold reduction is read when the library loads: the tests of it run
// again in a child process that loads it from a settings file.
constexpr int l_hold_reduction = 7;
// Tells the two runs apart: the parent starts the child, and the child, recognised by this
// variable, goes on to the checks.
constexpr const char* l_child_env = "RTM_DELAY_EDITS_CHILD";
// The 7 must equal l_hold_reduction, because the library takes its reduction from this text while
// the expected values are computed from the constant.
constexpr const char* l_child_ini = "tdb_global_hold_reduction=7\n";

// As an int this is -2147483647. The tests expect it to come through a strip or a store unchanged,
// where an ordinary value would be cleared, negated or reduced.
constexpr int l_none = static_cast<int>(0x80000001u);
using DELAYS = std::array<int, 4>;  // max rise, min rise, max fall, min fall

// Counts the delay writes per edge.
class L_DELAY_WRITES : public TDB_CALLBACK_INTERFACE
{
public:
    // The map creates a missing entry as 0, so the first write of an edge counts as 1.
    void tdb_callback_edge_delay_change(TDB_EDGE* edge) override { ++m_writes[edge->get_id()]; }
    std::map<int, int> m_writes;
};

// A host timing netlist with the corners "slow" and "fast", installed as the
// current one, and the run's corner manager over both.
class RtmDelayEdits : public ::testing::Test
{
protected:
    // The order matters: the corners are added and the netlist made current before the corner
    // manager is built, and its corner count is checked before it sizes the multi-corner values.
    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_nl.add_corner("slow");
        m_nl.add_corner("fast");
        sta_get_db_mgr()->set_current(&m_nl, nullptr);
        cfg_set_value("rtm_hold_models", TDB_TIMING_MODEL(1, "fast").get_debug_string());
        m_corners = std::make_unique<RTM_CORNER_MGR>(&m_facade, false, nullptr);
        ASSERT_EQ(m_corners->get_num_corners(), 2u);
        // This count is static, and one test lowers it to 1, so it is set again for each fixture.
        MC_MICRO_DELAYS::s_num_corners = m_corners->get_num_corners();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    // The host holds plain pointers to the netlist and the device, which are members of this
    // fixture and die with it, so both are cleared first.
    void TearDown() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }

    TDB_NODE* node(const std::string& name, unsigned int flags = 0, int atom_id = -1)
    {
        return m_nl.create_node(name, flags, atom_id);
    }
    // Gives an edge the same four delays in both corners, so a test that later sees the corners
    // differ knows that the code under test did it.
    TDB_EDGE* edge(TDB_NODE* src, TDB_NODE* dst, const DELAYS& d,
                   TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
    {
        TDB_EDGE* e = m_nl.create_edge_internal(src, dst, type);
        for (TDB_CORNER* c : m_corners->get_corners()) e->set_4_delays(d[0], d[1], d[2], d[3], c);
        return e;
    }
    DELAYS delays(const TDB_EDGE* e, int corner) const
    {
        DELAYS d;
        e->get_4_delays(d[0], d[1], d[2], d[3], m_corners->get_corner(static_cast<unsigned long>(corner)));
        return d;
    }
    int tmin(const TDB_NODE* n, int corner) const
    {
        return n->get_micro_delay(TDB_MICRO_TMIN, m_corners->get_corner(static_cast<unsigned long>(corner)));
    }

    DEV_DEVICE m_device{4, 3, 12};  // the run state needs a device
    CMP_FACADE m_facade;
    TDB_NETLIST m_nl;
    // Declared last and so destroyed first, before the facade it was built with.
    std::unique_ptr<RTM_CORNER_MGR> m_corners;
};

}  // namespace

TEST_F(RtmDelayEdits, FixedAndZeroDelaysInEveryCorner)
{
    TDB_EDGE* e = edge(node("a"), node("b"), {1, 2, 3, 4});
    rtm_set_fixed_edge_delay_all_corners(e, 250, m_corners.get());
    EXPECT_EQ(delays(e, 0), (DELAYS{250, 250, 250, 250}));
    EXPECT_EQ(delays(e, 1), (DELAYS{250, 250, 250, 250}));
    rtm_zero_edge_delay_all_corners(e, m_corners.get());
    EXPECT_EQ(delays(e, 1), (DELAYS{0, 0, 0, 0}));
}

// Of {120, -30, 0, l_none} only the 120 changes, to 0. Negative values and the l_none mark must
// survive, since clearing them would raise a delay instead of removing it.
TEST_F(RtmDelayEdits, RemovingDelaysClearsOnlyPositiveValuesOfPlainEdges)
{
    TDB_EDGE* plain = edge(node("a"), node("b"), {120, -30, 0, l_none});
    rtm_remove_edge_delay(plain, m_corners.get());
    for (int c = 0; c < 2; ++c) EXPECT_EQ(delays(plain, c), (DELAYS{0, -30, 0, l_none}));

    // One of these flags is enough to keep the edge as it was, positive values included.
    for (unsigned int flag : {TDB_EDGE_FLAG_CUT, TDB_EDGE_FLAG_ADDED_TPD, TDB_EDGE_FLAG_SCC}) {
        TDB_EDGE* kept = edge(node("c"), node("d"), {120, 5, 80, 9});
        kept->add_flags(flag);
        rtm_remove_edge_delay(kept, m_corners.get());
        EXPECT_EQ(delays(kept, 0), (DELAYS{120, 5, 80, 9})) << std::hex << flag;
    }
    // A null edge is accepted and ignored.
    rtm_remove_edge_delay(nullptr, m_corners.get());
}

TEST_F(RtmDelayEdits, TminRisesWithoutForceAndIsSetWithIt)
{
    // With a forced 0 a null node is accepted, whereas the unforced 1 below fails on it.
    rtm_set_node_tmin_delay(nullptr, 0, true, m_corners.get());
    EXPECT_EQ(rtm_internal_error([this] { rtm_set_node_tmin_delay(nullptr, 1, false, m_corners.get()); }),
              "tdb_node != 0");
    TDB_NODE* comb = node("comb");
    EXPECT_EQ(rtm_internal_error([&] { rtm_set_node_tmin_delay(comb, 1, false, m_corners.get()); }),
              "tdb_node->is_reg()");

    // Without force the result per corner is the larger value: 500 stays against 300, and 200
    // rises to 300. With force both corners become 300, so the first one is lowered.
    for (bool force : {false, true}) {
        TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
        reg->set_micro_delay(TDB_MICRO_TMIN, 500, m_corners->get_corner(0));
        reg->set_micro_delay(TDB_MICRO_TMIN, 200, m_corners->get_corner(1));
        rtm_set_node_tmin_delay(reg, 300, force, m_corners.get());
        EXPECT_EQ(tmin(reg, 0), force ? 300 : 500);
        EXPECT_EQ(tmin(reg, 1), 300);
    }
}

// Builds in -> mid -> out inside the cell, plus two edges to a register of another atom, one from
// the output and one straight from the middle. The strip starts at the node with an input terminal
// and follows the fanout until it meets an output node or a foreign node.
TEST_F(RtmDelayEdits, StripOfARamOrDspCellStopsAtItsOutputsAndItsBoundary)
{
    CDB_ATOM_NETLIST atoms;
    struct CASE
    {
        CDB_ATOM_KIND kind;
        bool fp;
        int tmin;
    };
    // The tmin written depends on the atom: 1000 for a RAM or a plain DSP and 1333 for a DSP with
    // the floating-point trait. The LUT row expects 0, yet its inner edges are stripped like the
    // others.
    for (const CASE& k : {CASE{CDB_ATOM_KIND_RAM, false, 1000}, CASE{CDB_ATOM_KIND_DSP, false, 1000},
                          CASE{CDB_ATOM_KIND_DSP, true, 1333}, CASE{CDB_ATOM_KIND_LUT, false, 0}}) {
        CDB_ATOM_NODE* atom = atoms.create_atom(k.kind, "cell");
        atom->set_trait(CDB_ATOM_TRAIT_FP_MAC, k.fp);
        CDB_ATOM_ITERM* in_term = atoms.add_iterm(atom, DB_IPORT_DATA, 0, "d");
        CDB_ATOM_OTERM* out_term = atoms.add_oterm(atom, DB_OPORT_DATAOUT_B, 0, "q");
        CDB_ATOM_NODE* other = atoms.create_atom(CDB_ATOM_KIND_FF, "other");
        // The cell is registered under the atom's id, and the nodes below pass the same id to
        // belong to it.
        m_nl.create_cell(atom->get_id(), atom);
        m_nl.create_cell(other->get_id(), other);

        TDB_NODE* in_reg = node("in", TDB_NODE_FLAG_REG, atom->get_id());
        m_nl.set_node_iterm(in_reg, in_term);
        TDB_NODE* mid_reg = node("mid", TDB_NODE_FLAG_REG, atom->get_id());
        TDB_NODE* out_reg = node("out", TDB_NODE_FLAG_REG, atom->get_id());
        m_nl.set_node_oterm(out_reg, out_term);
        TDB_NODE* outside = node("outside", TDB_NODE_FLAG_REG, other->get_id());
        TDB_EDGE* in_to_mid = edge(in_reg, mid_reg, {100, 90, 110, 95});
        TDB_EDGE* mid_to_out = edge(mid_reg, out_reg, {200, -5, 210, l_none});
        TDB_EDGE* out_to_outside = edge(out_reg, outside, {300, 290, 310, 295});
        // A path that leaves the cell without passing its output node.
        TDB_EDGE* leak = edge(mid_reg, outside, {400, 390, 410, 395});

        rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), atom);

        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(tmin(in_reg, c), k.tmin);
            EXPECT_EQ(tmin(mid_reg, c), k.tmin);
            // The output register ends the walk, so its tmin stays 0 although the edge leading
            // into it is stripped.
            EXPECT_EQ(tmin(out_reg, c), 0);
            EXPECT_EQ(tmin(outside, c), 0);
            EXPECT_EQ(delays(in_to_mid, c), (DELAYS{0, 0, 0, 0}));
            // Only 200 and 210 go to 0, as the strip follows the same positive-only rule as the
            // removal of a single edge.
            EXPECT_EQ(delays(mid_to_out, c), (DELAYS{0, -5, 0, l_none}));
            EXPECT_EQ(delays(out_to_outside, c), (DELAYS{300, 290, 310, 295}));
            // The edge starts at a stripped register but ends outside the cell, so it keeps its
            // delays.
            EXPECT_EQ(delays(leak, c), (DELAYS{400, 390, 410, 395}));
        }
    }
}

// Two input nodes meet in a combinational node, so the edge behind it can be reached along two
// paths. Counting writes shows a repeated visit that the final delays, 0 either way, would hide.
TEST_F(RtmDelayEdits, StripTouchesAnEdgeReachedTwiceOnce)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ram = atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    m_nl.create_cell(ram->get_id(), ram);
    TDB_NODE* a = node("a", TDB_NODE_FLAG_REG, ram->get_id());
    TDB_NODE* b = node("b", TDB_NODE_FLAG_REG, ram->get_id());
    m_nl.set_node_iterm(a, atoms.add_iterm(ram, DB_IPORT_DATA, 0, "a"));
    m_nl.set_node_iterm(b, atoms.add_iterm(ram, DB_IPORT_DATA, 1, "b"));
    TDB_NODE* join = node("join", 0, ram->get_id());
    TDB_NODE* mid = node("mid", TDB_NODE_FLAG_REG, ram->get_id());
    TDB_NODE* out = node("out", TDB_NODE_FLAG_REG, ram->get_id());
    m_nl.set_node_oterm(out, atoms.add_oterm(ram, DB_OPORT_DATAOUT_B, 0, "q"));
    edge(a, join, {10, 10, 10, 10});
    edge(b, join, {10, 10, 10, 10});
    TDB_EDGE* shared = edge(join, mid, {20, 20, 20, 20});
    edge(mid, out, {30, 30, 30, 30});

    L_DELAY_WRITES writes;
    // Attached after the edges have their delays, so that only writes made by the strip are
    // counted.
    m_nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_DELAY, &writes, true);
    rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), ram);
    // The observer is a local that dies before the netlist, so it must be detached here.
    m_nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_DELAY, &writes, false);

    EXPECT_EQ(writes.m_writes[shared->get_id()], 2);  // one write per corner
    EXPECT_EQ(delays(shared, 1), (DELAYS{0, 0, 0, 0}));
    // The walk passes through the combinational join and still sets the register behind it.
    EXPECT_EQ(tmin(mid, 1), 1000);
}

// A chain of 200000 nodes would need as many nested calls in a recursive walk and could exhaust
// the stack. The chain has no output node, so the walk runs to its end, and the last edge reading
// 0 proves that it got there.
TEST_F(RtmDelayEdits, StripOfADeepCellDoesNotRecurse)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ram = atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    m_nl.create_cell(ram->get_id(), ram);
    TDB_NODE* prev = node("in", TDB_NODE_FLAG_REG, ram->get_id());
    m_nl.set_node_iterm(prev, atoms.add_iterm(ram, DB_IPORT_DATA, 0, "d"));
    constexpr int depth = 200000;
    TDB_EDGE* last = nullptr;
    for (int i = 0; i < depth; ++i) {
        TDB_NODE* next = node("n", 0, ram->get_id());
        last = edge(prev, next, {5, 5, 5, 5});
        prev = next;
    }
    rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), ram);
    EXPECT_EQ(delays(last, 0), (DELAYS{0, 0, 0, 0}));
}

TEST_F(RtmDelayEdits, StripFailures)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* no_cell = atoms.create_atom(CDB_ATOM_KIND_RAM, "no_cell");
    CDB_ATOM_NODE* ram = atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    m_nl.create_cell(ram->get_id(), ram);
    TDB_NODE* in = node("in", TDB_NODE_FLAG_REG, ram->get_id());
    m_nl.set_node_iterm(in, atoms.add_iterm(ram, DB_IPORT_DATA, 0, "d"));
    TDB_EDGE* e = edge(in, node("x", 0, ram->get_id()), {5, 5, 5, 5});

    EXPECT_EQ(
        rtm_internal_error([this] { rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), nullptr); }),
        "atom");
    // The atom exists but has no timing cell, which is an error and not an empty strip.
    EXPECT_EQ(rtm_internal_error([&] { rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), no_cell); }),
              "cell");
    // Set directly on the option and not put back, so checks that need it on have to come earlier
    // in this test.
    RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value = false;
    EXPECT_EQ(rtm_internal_error([&] { rtm_remove_delays_and_update_tmin_in_atom(&m_nl, m_corners.get(), ram); }),
              "RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS");
    // It stops at the first register, before any edge is touched.
    EXPECT_EQ(delays(e, 0), (DELAYS{5, 5, 5, 5}));
}

TEST_F(RtmDelayEdits, InputSideStorageNegatesHoldAppliesTheReductionAndUncrosses)
{
    // The parent only starts the child and returns its outcome; the checks below run in the child,
    // where the library has loaded the reduction.
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env, l_child_ini);
    RTM_FLOW_STATE state(nullptr, &m_facade, nullptr, nullptr);
    // The manager fetched on the next line belongs to the state, so the state sets up its netlist
    // parts first.
    state.initialize_netlist_parts(false);
    RTM_TDB_NETLIST_MGR& mgr = *state.tdb_netlist_mgr();
    TDB_EDGE* pos = edge(node("a"), node("b"), {500, 1, 600, 2});
    TDB_EDGE* neg = edge(node("c"), node("d"), {500, 1, 600, 2});
    neg->set_unateness(CDB_UNATENESS_NEG);

    MC_MICRO_DELAYS v;
    RTM_TDB_NETLIST_MGR::load_mc_micro_delays(pos, false, v, m_corners.get(), &m_nl);
    EXPECT_EQ((DELAYS{v[0].max_rise, v[0].min_rise, v[0].max_fall, v[0].min_fall}), (DELAYS{500, 1, 600, 2}));
    RTM_TDB_NETLIST_MGR::load_mc_micro_delays(pos, true, v, m_corners.get(), &m_nl);
    // Loading as an input edge flips the sign of the min values, 1 to -1 and 2 to -2, and leaves
    // the max values alone.
    EXPECT_EQ((DELAYS{v[1].max_rise, v[1].min_rise, v[1].max_fall, v[1].min_fall}), (DELAYS{500, -1, 600, -2}));
    RTM_TDB_NETLIST_MGR::load_mc_micro_delays(neg, true, v, m_corners.get(), &m_nl);
    // Negative unateness also swaps rise and fall: max rise takes the 600 of the fall side and min
    // rise becomes -2.
    EXPECT_EQ((DELAYS{v[1].max_rise, v[1].min_rise, v[1].max_fall, v[1].min_fall}), (DELAYS{600, -2, 500, -1}));

    // The initialiser lists the two min values before the two max values: min rise 40, min fall
    // l_none, max rise 700, max fall 800.
    v[0] = MICRO_DELAYS{40, l_none, 700, 800};
    v[1] = v[0];
    mgr.store_mc_micro_delays(pos, true, v);
    // Min rise is stored as 7 - 40 = -33, while l_none is neither negated nor reduced.
    EXPECT_EQ(delays(pos, 0), (DELAYS{700, l_hold_reduction - 40, 800, l_none}));
    mgr.store_mc_micro_delays(neg, true, v);
    // The same values with rise and fall exchanged, so -33 lands in min fall.
    EXPECT_EQ(delays(neg, 1), (DELAYS{800, l_none, 700, l_hold_reduction - 40}));
    mgr.store_mc_micro_delays(neg, false, v);
    // Without the input side there is no sign change, reduction or swap, even on the
    // negative-unate edge.
    EXPECT_EQ(delays(neg, 1), (DELAYS{700, 40, 800, l_none}));

    // A list longer than the value's corner count.
    MC_MICRO_DELAYS::s_num_corners = 1;
    // Built while the count is 1, though the manager still has two corners, so the access for the
    // second corner trips the index check.
    MC_MICRO_DELAYS short_value;
    EXPECT_EQ(rtm_internal_error([&] { mgr.store_mc_micro_delays(pos, false, short_value); }), "index < s_num_corners");
}

// Four edges enter the register, and only the two of the synchronous fanin type may change. The
// clock and asynchronous edges keep their values in both corners.
TEST_F(RtmDelayEdits, HoldValueOfARegisterGoesToItsDataEdgesOnly)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env, l_child_ini);
    RTM_FLOW_STATE state(nullptr, &m_facade, nullptr, nullptr);
    state.initialize_netlist_parts(false);
    RTM_TDB_NETLIST_MGR& mgr = *state.tdb_netlist_mgr();
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    TDB_EDGE* pos = edge(node("d0"), reg, {500, 1, 600, 2}, TDB_EDGE_FANIN_TYPE_SYNCH);
    TDB_EDGE* neg = edge(node("d1"), reg, {510, 3, 610, 4}, TDB_EDGE_FANIN_TYPE_SYNCH);
    neg->set_unateness(CDB_UNATENESS_NEG);
    TDB_EDGE* clk = edge(node("clk"), reg, {50, 40, 50, 40}, TDB_EDGE_FANIN_TYPE_CLOCK);
    TDB_EDGE* clr = edge(node("clr"), reg, {70, 60, 70, 60}, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);

    rtm_set_th_on_node(reg, 40, &m_nl, &mgr);

    // 7 - 40 = -33, expected in both min fields. The max values show that nothing else moved: 510
    // and 610 keep their places on the negative-unate edge too.
    const int host_hold = l_hold_reduction - 40;
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(delays(pos, c), (DELAYS{500, host_hold, 600, host_hold}));
        EXPECT_EQ(delays(neg, c), (DELAYS{510, host_hold, 610, host_hold}));
        EXPECT_EQ(delays(clk, c), (DELAYS{50, 40, 50, 40}));
        EXPECT_EQ(delays(clr, c), (DELAYS{70, 60, 70, 60}));
    }
    // Read back as an input edge, the hold is th less the reduction.
    MC_MICRO_DELAYS v;
    RTM_TDB_NETLIST_MGR::load_mc_micro_delays(neg, true, v, m_corners.get(), &m_nl);
    // The host's -33 reads back as 33, not 40: the reduction is applied on the store and not
    // undone by the load.
    EXPECT_EQ(v[0].min_rise, 40 - l_hold_reduction);

    TDB_NODE* comb = node("comb");
    EXPECT_EQ(rtm_internal_error([&] { rtm_set_th_on_node(comb, 40, &m_nl, &mgr); }), "node->is_reg()");
}

// The result is reported twice, as the return value and as a debug line, and the two must agree.
// SetUp has emptied the records, so the first comparison sees this call's lines alone.
TEST_F(RtmDelayEdits, ForcedAnnotationReportsItsResult)
{
    auto lines = [] {
        std::vector<std::string> out;
        for (const MSG_DEBUG_LINE& l : msg_debug_lines()) out.push_back(l.text);
        return out;
    };
    EXPECT_TRUE(rtm_force_dat(&m_facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL, true, false, nullptr));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Forcing DAT", "DAT returned bool True"}));

    msg_clear_records();
    // The netlist has only the corners "slow" and "fast", so this model matches neither, and the
    // call returns false without an internal error.
    const TDB_TIMING_MODEL unknown(3, "not_a_model");
    EXPECT_FALSE(rtm_force_dat(&m_facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL, false, false, &unknown));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Forcing DAT", "DAT returned bool False"}));
}
