// The early-retiming delays on a small hand-built netlist: the fixed
// interconnect delays of the default mode, the unit delay model's cases and
// its settings (read at load time, so they run in child processes).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

// Tests of load-time settings run their body twice. The parent passes this name and the settings
// text to rtm_test_run_in_child and returns; the child finds itself named and goes on to the
// checks.
constexpr const char* l_child = "RTM_EARLY_DELAYS_CHILD";

using FOUR = std::array<int, 4>;

// A 6x6 device as the current device and a two-corner netlist. Every edge
// starts at 7 ps in all values and corners.
class RtmEarlyDelays : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    // The base fixture is set up first. Both corners must exist before edge() runs, because it
    // writes delays only for the corners present at that moment. Clearing the records keeps
    // messages of an earlier test from satisfying a log check.
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        DMGR_UTILITY::set_current_device(&m_device);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        m_tdb.add_corner("slow");
        m_tdb.add_corner("fast");
    }
    // The current device is a member of this fixture, so the global pointer to it has to go before
    // the fixture is destroyed.
    void TearDown() override
    {
        DMGR_UTILITY::set_current_device(nullptr);
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }

    // The cell is registered under the atom's own id. out() and in() pass the same id when they
    // create nodes, and that is what ties a node to its atom.
    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, name);
        m_tdb.create_cell(a->get_id(), a);
        return a;
    }
    // The node name is built from the atom's path and the port type, so an atom can have one
    // output per port type without a name clash. The terminal is attached afterwards, since the
    // node must exist first.
    TDB_NODE* out(CDB_ATOM_NODE* a, int port_type, unsigned flags = 0)
    {
        CDB_ATOM_OTERM* o = m_atoms.add_oterm(a, port_type, 0, "o" + std::to_string(port_type));
        TDB_NODE* n = m_tdb.create_node(a->get_string_hpath() + "|o" + std::to_string(port_type), flags, a->get_id());
        m_tdb.set_node_oterm(n, o);
        return n;
    }
    // Counterpart of out() for inputs. Pass TDB_NODE_FLAG_REG here to get a register node; edge()
    // reads that property when it picks the fan-in type.
    TDB_NODE* in(CDB_ATOM_NODE* a, int port_type, unsigned flags = 0)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(a, port_type, 0, "i" + std::to_string(port_type));
        TDB_NODE* n = m_tdb.create_node(a->get_string_hpath() + "|i" + std::to_string(port_type), flags, a->get_id());
        m_tdb.set_node_iterm(n, t);
        return n;
    }
    // The destination alone decides the fan-in type: every edge into a register node is
    // synchronous, even one that starts at a clock input. The start value 7 differs from each
    // value the tests expect to be written (0, 150, 500, 1000, 1500), so a remaining 7 proves that
    // the edge was left alone.
    TDB_EDGE* edge(TDB_NODE* src, TDB_NODE* dst)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(
            src, dst, dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        for (int c = 0; c < m_tdb.get_num_corners(); ++c) e->set_4_delays(7, 7, 7, 7, m_tdb.get_corner(c));
        return e;
    }
    // All four values, the same in both corners; {-1, ...} when they differ.
    FOUR delays(const TDB_EDGE* e) const
    {
        // Expected delays are never negative, so the -1 result for differing corners fails any
        // comparison in these tests.
        FOUR v[2];
        for (int c = 0; c < 2; ++c) e->get_4_delays(v[c][0], v[c][1], v[c][2], v[c][3], m_tdb.get_corner(c));
        return v[0] == v[1] ? v[0] : FOUR{-1, -1, -1, -1};
    }
    static FOUR all(int d) { return {d, d, d, d}; }

    // A driver pin, a LUT with inputs of port types 2 and 12 and an output,
    // a flip-flop with data and clock inputs, a RAM with an unregistered
    // output and an output buffer. `edges` names each edge.
    struct SHAPE
    {
        TDB_EDGE* pin_to_carry;  // interconnect into LUT input 2
        TDB_EDGE* carry_out;     // leaves LUT input 2
        TDB_EDGE* data_out;      // leaves LUT input 12
        TDB_EDGE* lut_to_ff;     // interconnect into the flip-flop's data input
        TDB_EDGE* clock_out;     // leaves the flip-flop's clock input
        TDB_EDGE* into_ram_out;  // into the RAM's unregistered output
        TDB_EDGE* obuf_out;      // leaves the output buffer's input
        TDB_EDGE* global_out;    // leaves a LUT input reached by global routing
    };
    // Each LUT and RAM input gets exactly one fan-in edge, which the fixed mode insists on for the
    // terms it handles. The flip-flop's data input gets two, from the LUT and from the clock
    // input. Call this once per test, as the atom names are fixed.
    SHAPE build()
    {
        SHAPE s{};
        TDB_NODE* pin = out(atom(CDB_ATOM_KIND_INPUT, "pin"), DB_OPORT_COMBOUT);
        CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "lut");
        TDB_NODE* carry = in(lut, DB_IPORT_CARRY_IN);
        TDB_NODE* data = in(lut, DB_IPORT_DATAIN);
        TDB_NODE* lut_out = out(lut, DB_OPORT_COMBOUT);
        s.pin_to_carry = edge(pin, carry);
        edge(pin, data);
        s.carry_out = edge(carry, lut_out);
        s.data_out = edge(data, lut_out);
        CDB_ATOM_NODE* ff = atom(CDB_ATOM_KIND_FF, "ff");
        // The register flag sits on the data input and not on q, so lut_to_ff and clock_out become
        // synchronous while the edge from d to q is combinational.
        TDB_NODE* d = in(ff, DB_IPORT_D, TDB_NODE_FLAG_REG);
        TDB_NODE* clk = in(ff, DB_IPORT_CLK);
        TDB_NODE* q = out(ff, DB_OPORT_REG_OUT);
        s.lut_to_ff = edge(lut_out, d);
        edge(pin, clk);
        s.clock_out = edge(clk, d);
        edge(d, q);
        CDB_ATOM_NODE* ram = atom(CDB_ATOM_KIND_RAM, "ram");
        TDB_NODE* addr = in(ram, DB_IPORT_ADDR);
        TDB_NODE* ram_out = out(ram, DB_OPORT_DATAOUT_B);
        edge(q, addr);
        s.into_ram_out = edge(addr, ram_out);
        CDB_ATOM_NODE* obuf = atom(CDB_ATOM_KIND_OUTPUT, "obuf");
        TDB_NODE* obuf_in = in(obuf, DB_IPORT_DATAIN);
        TDB_NODE* obuf_o = out(obuf, DB_OPORT_COMBOUT);
        edge(ram_out, obuf_in);
        s.obuf_out = edge(obuf_in, obuf_o);
        CDB_ATOM_NODE* lut2 = atom(CDB_ATOM_KIND_LUT, "lut2");
        TDB_NODE* global_in = in(lut2, DB_IPORT_DATAIN);
        // Apart from the global kind this input is like the LUT's data input: same port type, same
        // driver. The expected 7 against 500 in the fixed mode therefore comes from global routing
        // alone.
        global_in->get_iterm()->set_global_kind(2);
        edge(pin, global_in);
        s.global_out = edge(global_in, out(lut2, DB_OPORT_COMBOUT));
        return s;
    }

    DEV_DEVICE m_device{6, 6, 4};
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST m_tdb;
};

// An interconnect delay of 500 ps is charged to the edge leaving the input term, not to the
// interconnect edge itself. The carry input gets 0.3 * 500 = 150.
TEST_F(RtmEarlyDelays, FixedModeSetsTheFirstFanOutOfCoreInputTermsOnly)
{
    const SHAPE s = build();
    RTM_TDB_DRIX_UTILS::set_early_retiming_delays(&m_tdb);
    const struct
    {
        const TDB_EDGE* edge;
        FOUR expected;
        const char* what;
    } cases[] = {
        {s.carry_out, all(150), "carry input of a LUT: 0.3 of the interconnect delay"},
        {s.data_out, all(500), "other LUT input"},
        {s.pin_to_carry, all(7), "interconnect edge"},
        {s.lut_to_ff, all(7), "interconnect into a flip-flop"},
        {s.clock_out, all(7), "flip-flop input term"},
        {s.into_ram_out, all(500), "RAM input term"},
        {s.obuf_out, all(7), "output buffer (not in the core)"},
        {s.global_out, all(7), "global routing"},
    };
    for (const auto& c : cases) EXPECT_EQ(delays(c.edge), c.expected) << c.what;
    // The netlist dump is off by default. The path is relative, so it is looked up in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("early_rtm_post_delay_hacks"));
}

// Two pins drive one LUT input, so its fan-in count is 2 and the delay cannot be assigned to a
// single interconnect edge. The expected text is the failed condition itself, so rewording that
// condition breaks this test.
TEST_F(RtmEarlyDelays, CoreInputTermWithTwoFanInsIsAnInternalError)
{
    CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "lut");
    TDB_NODE* data = in(lut, DB_IPORT_DATAIN);
    edge(out(atom(CDB_ATOM_KIND_INPUT, "a"), DB_OPORT_COMBOUT), data);
    edge(out(atom(CDB_ATOM_KIND_INPUT, "b"), DB_OPORT_COMBOUT), data);
    edge(data, out(lut, DB_OPORT_COMBOUT));
    EXPECT_EQ(rtm_internal_error([&] { RTM_TDB_DRIX_UTILS::set_early_retiming_delays(&m_tdb); }),
              "tdb_node->fanin_edges_size(tdb_netlist) == 1");
}

// With a cell delay of 1000 ps the faster LUT input gets half of it and the normal one the full
// value. Unlike the fixed mode, this model also overwrites the cases it does not handle: lut_to_ff
// goes from 7 to 0 instead of staying at 7.
TEST_F(RtmEarlyDelays, UnitModelGivesEachCaseItsMultipleOfTheCellDelay)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "rtm_early_retiming_unit_delay_model=on\n");
        return;
    }
    const SHAPE s = build();
    RTM_TDB_DRIX_UTILS::set_early_retiming_delays(&m_tdb);
    const struct
    {
        const TDB_EDGE* edge;
        FOUR expected;
        const char* what;
    } cases[] = {
        {s.carry_out, all(500), "faster LUT input"},
        {s.data_out, all(1000), "normal LUT input"},
        {s.clock_out, all(0), "flip-flop clock"},
        {s.pin_to_carry, all(0), "from an atom not in the core"},
        {s.into_ram_out, all(1000), "into an unregistered RAM output"},
        {s.lut_to_ff, all(0), "unhandled"},
        {s.obuf_out, all(0), "output buffer"},
    };
    for (const auto& c : cases) EXPECT_EQ(delays(c.edge), c.expected) << c.what;
    // The per-edge case messages need the debug setting, which this child does not turn on.
    EXPECT_FALSE(rtm_logged_containing("ERTM_UNIT: Edge"));
}

// The block percentage applies to the unregistered RAM output only: 1000 * 150 / 100 = 1500, while
// the normal LUT input stays at 1000.
TEST_F(RtmEarlyDelays, UnitModelSettingsScaleTheBlockCasesAndLogAndDump)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "rtm_early_retiming_unit_delay_model=on\n"
                                       "rtm_early_retiming_unit_unreg_block_percent=150\n"
                                       "rtm_er_unit_delay_model_debug=on\n"
                                       "rtm_dump_early_retiming_netlists=on\n");
        return;
    }
    const SHAPE s = build();
    RTM_TDB_DRIX_UTILS::set_early_retiming_delays(&m_tdb);
    EXPECT_EQ(delays(s.into_ram_out), all(1500));
    EXPECT_EQ(delays(s.data_out), all(1000));
    // The ids are read from the netlist instead of being written out, so the expected message
    // survives a change in the order in which build() creates things.
    const int src = s.clock_out->get_src_node(&m_tdb)->get_id();
    const int dst = s.clock_out->get_dst_node(&m_tdb)->get_id();
    EXPECT_TRUE(rtm_logged("ERTM_UNIT: Edge " + std::to_string(s.clock_out->get_id()) + " (" + std::to_string(src) +
                           "->" + std::to_string(dst) + "); case: ITERM_CLOCK_EDGE"));
    EXPECT_TRUE(std::filesystem::exists("early_rtm_post_delay_hacks"));
}

}  // namespace
