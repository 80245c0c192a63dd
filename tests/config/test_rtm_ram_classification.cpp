// RAM, DSP and LUT-RAM classification on atoms: which RAMs and DSPs
// registers may be retimed through under the options, and the registers
// around LUT-RAMs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_graphs.h"

namespace {
// Checks the RAM, DSP and LUT-RAM predicates against small netlists built by hand. This first
// fixture makes bare atoms and varies their parameters, traits, inputs and fan-out, and the tests
// compare the answers with tables or single expectations while setting the RTM_CFG options
// directly. The second fixture, further down, adds timing nodes and edges to its RAM atoms,
// because the clocking modes and the register-to-register edges are read through a slot manager
// initialised from both netlists. There a test builds its RAM cells first and asks about them
// afterwards.
class RtmRamClassification : public ::testing::Test
{
protected:
    // One LUT output drives whatever the helpers connect. It is neither a register nor a constant,
    // so a connected input counts as driven and nothing more.
    RtmRamClassification()
    {
        CDB_ATOM_NODE* src = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "src");
        m_src = m_atoms.add_oterm(src, DB_OPORT_COMBOUT, 0, "out");
    }

    // Clock input 0 is connected for every RAM made here. A test that wants a second clock adds it
    // afterwards with drive().
    CDB_ATOM_NODE* ram(const std::string& name, const std::map<std::string, std::string>& params, bool lutram = false)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_RAM, name);
        a->set_trait(CDB_ATOM_TRAIT_LUTRAM, lutram);
        for (const auto& p : params) a->set_param(p.first, p.second);
        drive(a, DB_IPORT_CLK0);
        return a;
    }
    // Adds the input and connects it to m_src. The index is fixed at 0, so a test that needs a
    // further input of the same type calls add_iterm with its own index.
    CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* atom, int type)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(atom, type, 0, "in" + std::to_string(type));
        m_atoms.connect(m_src, t);
        return t;
    }
    // Unlike drive(), this leaves the input at constant one, the state the write-enable rules tell
    // apart from a driven input.
    void tie_vcc(CDB_ATOM_NODE* atom, int type)
    {
        m_atoms.tie_to_constant(m_atoms.add_iterm(atom, type, 0, "in" + std::to_string(type)), true);
    }
    // Starts without any inputs or outputs, so the DSP belongs to no chain until a test adds chain
    // terms.
    CDB_ATOM_NODE* dsp(const std::string& name, bool fp)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_DSP, name);
        a->set_trait(CDB_ATOM_TRAIT_FP_MAC, fp);
        return a;
    }
    // With `drix` set, the register differs from a plain one in its element kind alone, so a test
    // can pin a different answer on that property.
    CDB_ATOM_NODE* ff(const std::string& name, bool drix = false)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        if (drix) a->set_element_kind(401);
        m_atoms.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
        return a;
    }
    static CDB_ATOM_OTERM* q(const CDB_ATOM_NODE* reg) { return reg->get_output_term_by_type(DB_OPORT_REG_OUT); }

    CDB_ATOM_NETLIST m_atoms;
    // Points into m_atoms, which owns the term.
    CDB_ATOM_OTERM* m_src;
};
}  // namespace

TEST_F(RtmRamClassification, InitialisationFileNoneInAnyCaseIsNoFile)
{
    // The whole value is compared with "none" whatever its case: "NoNe" means no file, while
    // "none.mif" merely begins that way and is a file.
    const std::pair<const char*, bool> cases[] = {{"", false},     {"none", false},    {"NoNe", false},
                                                  {"NONE", false}, {"none.mif", true}, {"init.hex", true}};
    // Counts up twice per pass, giving r0, l1, r2, l3 and so on, so no two atoms share a name.
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(rtm_ram_has_mif(ram("r" + std::to_string(n++), {{"init_file", c.first}})), c.second) << c.first;
        EXPECT_EQ(rtm_ram_has_mif(ram("l" + std::to_string(n++), {{"init_file", c.first}}, true)), c.second);
    }
    // A parameter that was never set gives the same answer as an empty one.
    EXPECT_FALSE(rtm_ram_has_mif(ram("unset", {})));
    // The expected strings are the text of the failed condition, so rewording a check in the
    // predicate changes this test too. The null check has to come before the kind check for "atom"
    // to be reported here.
    EXPECT_EQ(rtm_internal_error([] { rtm_ram_has_mif(nullptr); }), "atom");
    EXPECT_EQ(rtm_internal_error([&] { rtm_ram_has_mif(ff("reg")); }), "atom->is_lutram() || atom->is_ram()");
}

TEST_F(RtmRamClassification, RetimeableRamsAtTheDefaults)
{
    // `params` go to the atom as they stand; `second_clock` asks for clock input 1 to be driven as
    // well.
    struct CASE
    {
        const char* what;
        std::map<std::string, std::string> params;
        bool lutram, second_clock;
        bool expected;
    };
    // At the defaults ECC is accepted, while an initialisation file, a second clock, mixed widths
    // or forwarding each rule a block RAM out. Widths count in the dual-port modes: 8 against 16
    // is refused in simple_dual_port but accepted in the row that sets no operation mode. The
    // plain LUT-RAM row has a second clock and still passes, so the clock rule is for block RAMs.
    const CASE cases[] = {
        {"plain", {}, false, false, true},
        {"ecc", {{"port_b_enable_ecc", "true"}}, false, false, true},
        {"ecc with mif", {{"port_a_enable_ecc", "true"}, {"init_file", "a.mif"}}, false, false, false},
        {"dual clock", {}, false, true, false},
        {"mixed width",
         {{"operation_mode", "simple_dual_port"}, {"port_a_data_width", "8"}, {"port_b_data_width", "16"}},
         false,
         false,
         false},
        {"equal width",
         {{"operation_mode", "true_dual_port"}, {"port_a_data_width", "8"}, {"port_b_data_width", "8"}},
         false,
         false,
         true},
        {"widths of one port", {{"port_a_data_width", "8"}, {"port_b_data_width", "16"}}, false, false, true},
        {"forwarding", {{"enable_coherent_read", "0"}}, false, false, false},
        {"lutram", {}, true, true, true},
        {"lutram with mif", {{"init_file", "a.mif"}}, true, false, false},
        // A LUT-RAM has no ECC, width or forwarding modes.
        {"lutram forwarding", {{"enable_coherent_read", "0"}, {"port_a_enable_ecc", "true"}}, true, false, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* a = ram("ram" + std::to_string(n++), c.params, c.lutram);
        // Both clock inputs hang on m_src, yet the dual clock row is refused. What counts is that
        // the second clock input is connected, not that its signal differs from the first.
        if (c.second_clock) drive(a, DB_IPORT_CLK1);
        EXPECT_EQ(rtm_is_retimeable_ram(a), c.expected) << c.what;
    }
    // A non-RAM is answered with false here, where rtm_ram_has_mif raises an internal error.
    EXPECT_FALSE(rtm_is_retimeable_ram(ff("reg")));
}

TEST_F(RtmRamClassification, RamOptionsAndActiveWriteEnables)
{
    CDB_ATOM_NODE* ecc = ram("ecc", {{"port_a_enable_ecc", "true"}});
    // The options are read at the time of the call, so the tests can switch them between two
    // questions about existing atoms.
    RTM_CFG::RTM_RETIME_ECC_RAMS.m_value = false;
    EXPECT_FALSE(rtm_is_retimeable_ram(ecc));
    RTM_CFG::RTM_RETIME_ECC_RAMS.m_value = true;

    // With initialisation files allowed, a write enable tied to VCC still
    // forbids retiming; a driven one does not.
    RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value = true;
    CDB_ATOM_NODE* driven_we = ram("driven_we", {{"init_file", "a.mif"}});
    drive(driven_we, DB_IPORT_WE);
    EXPECT_TRUE(rtm_is_retimeable_ram(driven_we));
    // The write enable of the second port counts as well as that of the first.
    CDB_ATOM_NODE* vcc_we_b = ram("vcc_we_b", {{"init_file", "a.mif"}});
    tie_vcc(vcc_we_b, DB_IPORT_WE_B);
    EXPECT_FALSE(rtm_is_retimeable_ram(vcc_we_b));
    // A LUT-RAM has its write enable on an input type of its own, so the rule needs a separate
    // case for it.
    CDB_ATOM_NODE* lutram_we = ram("lutram_we", {{"init_file", "a.mif"}}, true);
    tie_vcc(lutram_we, DB_IPORT_LUTRAM_WE);
    EXPECT_FALSE(rtm_is_retimeable_ram(lutram_we));
    // The tied write enable matters just in combination with an initialisation file. Without one
    // the RAM stays retimeable.
    CDB_ATOM_NODE* no_mif = ram("no_mif", {});
    tie_vcc(no_mif, DB_IPORT_WE);
    EXPECT_TRUE(rtm_is_retimeable_ram(no_mif));

    // Widths 4 and 2 in true dual port are a mixed-width RAM, the kind the default options refuse.
    CDB_ATOM_NODE* mixed =
        ram("mixed", {{"operation_mode", "true_dual_port"}, {"port_a_data_width", "4"}, {"port_b_data_width", "2"}});
    RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value = true;
    EXPECT_TRUE(rtm_is_retimeable_ram(mixed));
    // Setting enable_coherent_read to "0" is what makes this a forwarding RAM; the previous test
    // shows the same parameter refused while the option is at its default.
    CDB_ATOM_NODE* forwarding = ram("forwarding", {{"enable_coherent_read", "0"}});
    RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value = true;
    EXPECT_TRUE(rtm_is_retimeable_ram(forwarding));
}

TEST_F(RtmRamClassification, RetimeableDsps)
{
    CDB_ATOM_NODE* fixed = dsp("fixed", false);
    CDB_ATOM_NODE* fp = dsp("fp", true);
    // In a chain through a driven chain input, or a chain output with fan-out.
    CDB_ATOM_NODE* fixed_chain = dsp("fixed_chain", false);
    // The connected input of type 244 alone puts this DSP in a chain; it has no chain output.
    drive(fixed_chain, 244);
    CDB_ATOM_NODE* fp_chain = dsp("fp_chain", true);
    // This one connection tests both ways into a chain: fp_chain is in it through an output with
    // fan-out, and `fixed` through a driven input. Removing it would change the expected values of
    // both.
    CDB_ATOM_OTERM* chain_out = m_atoms.add_oterm(fp_chain, 0, 0, "chainout");
    chain_out->set_usage(800);
    m_atoms.connect(chain_out, m_atoms.add_iterm(fixed, 543, 0, "chainin"));
    // Undriven chain inputs and chain outputs without fan-out do not chain.
    CDB_ATOM_NODE* loose = dsp("loose", true);
    // The input exists but is never connected, so a predicate that looked just for the presence of
    // the term would wrongly see a chain.
    m_atoms.add_iterm(loose, 543, 0, "chainin");
    m_atoms.add_oterm(loose, 0, 0, "chainout")->set_usage(223);

    // The first three fields are option settings, the other five the answers expected for the DSPs
    // of the same names.
    struct CASE
    {
        bool dsp_chains, fp_dsp_chains, fp_dsps;
        bool fixed, fixed_chain, fp, fp_chain, loose;
    };
    // The chain options work per kind: in the second row dsp_chains admits fixed_chain but not
    // fp_chain, and in the third fp_dsp_chains does the reverse. The last row has both on but
    // fp_dsps off, which refuses all three floating-point DSPs, chained or not.
    const CASE cases[] = {
        {false, false, true, false, false, true, false, true},  // the defaults
        {true, false, true, true, true, true, false, true},
        {false, true, true, false, false, true, true, true},
        {true, true, false, true, true, false, false, false},
    };
    for (const CASE& c : cases) {
        RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value = c.dsp_chains;
        RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value = c.fp_dsp_chains;
        RTM_CFG::RTM_RETIME_FP_DSPS.m_value = c.fp_dsps;
        // Labels a failure with the option bits in field order; the second row prints as "101".
        const std::string options =
            std::to_string(c.dsp_chains) + std::to_string(c.fp_dsp_chains) + std::to_string(c.fp_dsps);
        // `fixed` is itself in a chain: its chain input is driven by fp_chain.
        EXPECT_EQ(rtm_is_retimeable_dsp(fixed), c.fixed) << options;
        EXPECT_EQ(rtm_is_retimeable_dsp(fixed_chain), c.fixed_chain) << options;
        EXPECT_EQ(rtm_is_retimeable_dsp(fp), c.fp) << options;
        EXPECT_EQ(rtm_is_retimeable_dsp(fp_chain), c.fp_chain) << options;
        EXPECT_EQ(rtm_is_retimeable_dsp(loose), c.loose) << options;
    }
    EXPECT_FALSE(rtm_is_retimeable_dsp(ff("reg")));
}

TEST_F(RtmRamClassification, RegistersFeedingLutrams)
{
    CDB_ATOM_NODE* lutram = ram("lutram", {}, true);
    CDB_ATOM_ITERM* datain = m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_DATA, 0, "data");
    CDB_ATOM_ITERM* we = m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_WE, 0, "we");
    CDB_ATOM_NODE* block = ram("block", {});

    // The next checks build on one another, since each connect adds a sink to the same register.
    // It goes from no sink, to a LUT-RAM alone, to a LUT-RAM and a block RAM. One sink that is not
    // a LUT-RAM is enough to turn the answer to false.
    CDB_ATOM_NODE* reg = ff("reg");
    EXPECT_FALSE(rtm_is_lutram_reg(reg));  // no fan-out
    m_atoms.connect(q(reg), we);
    EXPECT_TRUE(rtm_is_lutram_reg(reg));
    m_atoms.connect(q(reg), m_atoms.add_iterm(block, DB_IPORT_ADDR, 0, "addr"));
    EXPECT_FALSE(rtm_is_lutram_reg(reg));

    // Through a hierarchy port into the LUT-RAM.
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "sub|in");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inside = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    m_atoms.set_hier_boundary(boundary, inside);
    m_atoms.connect(inside, m_atoms.add_iterm(lutram, DB_IPORT_ADDR_B, 0, "raddr"));
    CDB_ATOM_NODE* outer = ff("outer");
    m_atoms.connect(q(outer), boundary);
    EXPECT_TRUE(rtm_is_lutram_reg(outer));

    EXPECT_FALSE(rtm_is_lutram_reg(m_src->get_my_node()));
    // A null atom is an internal error for this predicate, whereas rtm_is_lutram_datain_drix_reg
    // at the end of the test answers false.
    EXPECT_EQ(rtm_internal_error([] { rtm_is_lutram_reg(nullptr); }), "atom != nullptr");
    // A flip-flop without a register output breaks a precondition, which is different from one
    // whose output has no sinks: that one is answered with false.
    CDB_ATOM_NODE* no_q = m_atoms.create_atom(CDB_ATOM_KIND_FF, "no_q");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_lutram_reg(no_q); }), "regout != nullptr");

    // A routing-fabric register whose one sink is the LUT-RAM's data input.
    CDB_ATOM_NODE* drix = ff("drix", true);
    m_atoms.connect(q(drix), datain);
    EXPECT_TRUE(rtm_is_lutram_datain_drix_reg(drix));
    // Feeds a data input just as `drix` does but has the ordinary element kind, so the kind alone
    // decides.
    CDB_ATOM_NODE* plain = ff("plain");
    m_atoms.connect(q(plain), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_DATA, 1, "data1"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(plain));
    // Has the right element kind but feeds a write enable; a LUT-RAM sink that is not a data input
    // does not qualify.
    CDB_ATOM_NODE* to_we = ff("to_we", true);
    m_atoms.connect(q(to_we), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_WE, 1, "we1"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(to_we));
    // The second sink is a data input too. The register is refused for the number of its sinks,
    // not for their type.
    m_atoms.connect(q(drix), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_DATA, 2, "data2"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(drix));  // two sinks
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(nullptr));
}

// ---------------------------------------------------------------------------
// RAM clocking modes and the edges between a RAM cell's buried registers
// ---------------------------------------------------------------------------

namespace {
// RAM cells as the host builds them: an input node per atom input, internal
// register nodes (the buried registers) and an output node for the read
// data. W is clocked by input 35 and takes the write address (109), R by
// input 36 with the read address (110).
class RtmRamModes : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    // Plain pointers into the two netlists, which own the objects. `r` stays null for a cell
    // without a read side, and `in` is keyed by input type, so a second input of the same type
    // replaces the first entry.
    struct CELL
    {
        CDB_ATOM_NODE* atom = nullptr;
        TDB_NODE* w = nullptr;
        TDB_NODE* r = nullptr;
        TDB_NODE* out = nullptr;
        std::map<int, TDB_NODE*> in;
    };

    // Two separate LUT outputs serve as clocks, so clocks are told apart by their drivers. The
    // third drives addresses and is deliberately not a register.
    RtmRamModes() : RTM_TEST_HOST_NETLIST(true, 4)
    {
        m_clk_w = source("clk_w");
        m_clk_r = source("clk_r");
        m_data = source("data");
    }

    CDB_ATOM_OTERM* source(const std::string& name)
    {
        return m_atoms.add_oterm(m_atoms.create_atom(CDB_ATOM_KIND_LUT, name), DB_OPORT_COMBOUT, 0, "out");
    }
    // With a null driver the atom input stays unconnected, but its timing node is still made and
    // can carry edges. That is how a cell gets a read clock pin with no clock on it.
    TDB_NODE* input_node(CELL& c, int type, CDB_ATOM_OTERM* driver, int index = 0)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(c.atom, type, index, "in" + std::to_string(type));
        if (driver != nullptr) m_atoms.connect(driver, t);
        TDB_NODE* n = cell_node(c.atom, "in" + std::to_string(type) + "_" + std::to_string(index), 0);
        m_tdb.set_node_iterm(n, t);
        c.in[type] = n;
        return n;
    }
    // inputs: 35 (write clock) and 109 always; 36 and 110 with `read_side`.
    // R takes the read address and feeds the read-data output node.
    CELL ram(const std::string& name, const std::map<std::string, std::string>& params, bool lutram, bool read_clock,
             bool read_side = true, bool w_to_r = true, CDB_ATOM_OTERM* read_address = nullptr)
    {
        CELL c;
        c.atom = m_atoms.create_atom(CDB_ATOM_KIND_RAM, name);
        c.atom->set_trait(CDB_ATOM_TRAIT_LUTRAM, lutram);
        for (const auto& p : params) c.atom->set_param(p.first, p.second);
        TDB_NODE* clk0 = input_node(c, DB_IPORT_CLK0, m_clk_w);
        TDB_NODE* addr_a = input_node(c, DB_IPORT_ADDR, m_data);
        // W is made before R. The test for the unconnected other register relies on W having the
        // lower id.
        c.w = cell_node(c.atom, "w", TDB_NODE_FLAG_REG);
        m_tdb.create_edge_internal(addr_a, c.w, TDB_EDGE_FANIN_TYPE_SYNCH);
        m_tdb.create_edge_internal(clk0, c.w, TDB_EDGE_FANIN_TYPE_CLOCK);
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(c.atom, DB_OPORT_DATAOUT_B, 0, "q");
        c.out = cell_node(c.atom, "q", 0);
        m_tdb.set_node_oterm(c.out, out);
        if (read_side) {
            // Without a read clock the pin, its node and the clock edge to R are all still built;
            // just the driver is missing. The graph has the same shape either way, so a different
            // mode must come from the connection.
            TDB_NODE* clk1 = input_node(c, DB_IPORT_CLK1, read_clock ? m_clk_r : nullptr);
            TDB_NODE* addr_b = input_node(c, DB_IPORT_ADDR_B, read_address != nullptr ? read_address : m_data);
            c.r = cell_node(c.atom, "r", TDB_NODE_FLAG_REG);
            m_tdb.create_edge_internal(addr_b, c.r, TDB_EDGE_FANIN_TYPE_SYNCH);
            m_tdb.create_edge_internal(clk1, c.r, TDB_EDGE_FANIN_TYPE_CLOCK);
            // Left out to get two buried registers with no path between them.
            if (w_to_r) m_tdb.create_edge_internal(c.w, c.r, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            m_tdb.create_edge_internal(c.r, c.out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        } else {
            // With no read register the write register feeds the read data directly, the shape
            // used for LUT-RAMs with a single buried register.
            m_tdb.create_edge_internal(c.w, c.out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        }
        return c;
    }
    // A flip-flop clocked by `clock`.
    CDB_ATOM_NODE* ff(CDB_ATOM_OTERM* clock)
    {
        // The number of atoms so far is part of the name, so repeated calls give different names.
        CDB_ATOM_NODE* f = m_atoms.create_atom(CDB_ATOM_KIND_FF, "ff" + std::to_string(m_atoms.num_atoms()));
        m_atoms.connect(clock, m_atoms.add_iterm(f, DB_IPORT_CLK, 0, "clk"));
        m_atoms.add_oterm(f, DB_OPORT_REG_OUT, 0, "q");
        return f;
    }
    // A LUT-RAM of one buried (write) register: its read address is driven
    // by a flip-flop on `address_clock`, its read data feeds a flip-flop on
    // `output_clock`.
    CELL lutram(const std::string& name, CDB_ATOM_OTERM* address_clock, CDB_ATOM_OTERM* output_clock)
    {
        CELL c = ram(name, {}, true, false, false);
        CDB_ATOM_NODE* address_ff = ff(address_clock);
        m_atoms.connect(address_ff->oterms().front().get(), m_atoms.add_iterm(c.atom, DB_IPORT_ADDR_B, 0, "raddr"));
        CDB_ATOM_NODE* out_ff = ff(output_clock);
        m_atoms.connect(c.atom->get_output_term_by_type(DB_OPORT_DATAOUT_B),
                        m_atoms.add_iterm(out_ff, DB_IPORT_D, 0, "d"));
        return c;
    }
    // Built at the first call and then reused. The initialising pass over the netlists runs once,
    // so RAM cells have to be complete before a test first calls this or mode(); a cell added
    // later was not there for that pass.
    RTM_DRIX_SLOT_MGR& slots()
    {
        if (m_mgr == nullptr) {
            m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
            m_mgr->initialize_rtm_drix_slot_info(&m_tdb, m_cap, &m_atoms);
        }
        return *m_mgr;
    }
    RTM_RAM_MODE mode(const CELL& c) { return rtm_get_ram_mode(c.atom, &m_tdb, slots()); }
    const TDB_EDGE* edge(const TDB_NODE* s, const TDB_NODE* d) const { return m_tdb.find_edge(s, d); }

    // Declared before m_mgr, which is initialised with it, so it is destroyed after the manager.
    RTM_NODE_CAPACITY_NO_RES m_cap{false};
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    CDB_ATOM_OTERM* m_clk_w = nullptr;
    CDB_ATOM_OTERM* m_clk_r = nullptr;
    CDB_ATOM_OTERM* m_data = nullptr;
};

const std::map<std::string, std::string> SDP{{"operation_mode", "simple_dual_port"}};
const std::map<std::string, std::string> TDP{{"operation_mode", "true_dual_port"}};

// Takes the first map by value, so SDP and TDP are left unchanged. Where both maps hold a key, the
// value from `more` wins.
std::map<std::string, std::string> l_with(std::map<std::string, std::string> params,
                                          const std::map<std::string, std::string>& more)
{
    for (const auto& p : more) params[p.first] = p.second;
    return params;
}
}  // namespace

TEST_F(RtmRamModes, BlockRamModes)
{
    struct CASE
    {
        const char* what;
        std::map<std::string, std::string> params;
        bool read_clock;
        RTM_RAM_MODE expected;
    };
    // The two maps differ in the clock of the port B address. With `rw` the read address has its
    // own clock; with `io` both addresses share clock0, and clock1 is left for the outputs.
    const std::map<std::string, std::string> rw{{"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}};
    const std::map<std::string, std::string> io{{"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock0"}};
    // An io mode needs outputs registered on clock1; without them the same input clocks are
    // unsupported. In true dual port the ab mode keeps each port on one clock, A on clock0 and B
    // on clock1. The last row repeats the parameters of the first but leaves clock input 1
    // unconnected, so parameters alone do not make a two-clock mode.
    const CASE cases[] = {
        {"rw clocks, unregistered output", l_with(SDP, rw), true, RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A},
        {"rw clocks, output on the read clock", l_with(l_with(SDP, rw), {{"port_b_data_out_clock", "clock1"}}), true,
         RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A},
        {"io clocks", l_with(l_with(SDP, io), {{"port_b_data_out_clock", "clock1"}}), true,
         RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A},
        {"one input clock, unregistered output", l_with(SDP, io), true, RTM_RAM_MODE_UNSUPPORTED},
        {"true dual port io clocks",
         l_with(l_with(TDP, io), {{"port_a_data_out_clock", "clock1"}, {"port_b_data_out_clock", "clock1"}}), true,
         RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A},
        {"true dual port ab clocks",
         l_with(l_with(TDP, rw), {{"port_a_data_out_clock", "clock0"}, {"port_b_data_out_clock", "clock1"}}), true,
         RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A},
        {"single clock", l_with(SDP, rw), false, RTM_RAM_MODE_UNSUPPORTED},
    };
    std::vector<CELL> cells;
    // All cells are built before the first mode() call, which initialises the slot manager. The
    // row's label is also the atom's name.
    for (const CASE& c : cases) cells.push_back(ram(c.what, c.params, false, c.read_clock));
    // Drops whatever was logged while building, so the search below sees the lines from the mode
    // queries.
    msg_clear_records();
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(mode(cells[i]), cases[i].expected) << cases[i].what;
    // The expected line contains the atom name "io clocks", so renaming that row means changing
    // this text as well.
    bool logged = false;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines())
        logged = logged || l.text == "RTM RAM MODE! The node io clocks is RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A!";
    EXPECT_TRUE(logged);

    // Not a RAM: unsupported without a line.
    msg_clear_records();
    EXPECT_EQ(rtm_get_ram_mode(nullptr, &m_tdb, slots()), RTM_RAM_MODE_UNSUPPORTED);
    EXPECT_EQ(rtm_get_ram_mode(ff(m_clk_w), &m_tdb, slots()), RTM_RAM_MODE_UNSUPPORTED);
    EXPECT_TRUE(msg_debug_lines().empty());
}

TEST_F(RtmRamModes, BlockRamModeNeedsConnectedBuriedPair)
{
    // Parameters and clocks match a supported rw mode; the one difference is the missing edge from
    // W to R. The result is an internal error rather than the unsupported mode.
    const CELL apart =
        ram("apart", l_with(SDP, {{"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}}), false, true,
            true, false);
    EXPECT_EQ(rtm_internal_error([&] { mode(apart); }), "buried_nodes_connected_in_at_most_two_hops");
}

TEST_F(RtmRamModes, LutramModes)
{
    // With the write register on m_clk_w, an address flip-flop on that clock and an output
    // flip-flop on the other make the io mode. With both flip-flops on the read clock, as in the
    // next cell, it is the rw mode.
    const CELL io = lutram("io", m_clk_w, m_clk_r);
    const CELL rw = lutram("rw", m_clk_r, m_clk_r);
    const CELL other_out = lutram("other", m_clk_w, m_clk_w);
    // A read address from a LUT has no driver flip-flop.
    CELL from_lut = ram("from_lut", {}, true, false, false);
    m_atoms.connect(m_data, m_atoms.add_iterm(from_lut.atom, DB_IPORT_ADDR_B, 0, "raddr"));
    // A read-address input tied to a constant does not count.
    CELL tied = lutram("tied", m_clk_w, m_clk_r);
    m_atoms.tie_to_constant(m_atoms.add_iterm(tied.atom, DB_IPORT_ADDR_B, 1, "raddr1"), true);
    // Two buried registers, the read one on a second clock: the packed
    // output register.
    CDB_ATOM_NODE* address_ff = ff(m_clk_w);
    // R is inside the cell and on m_clk_r, so the output clock is found on a buried register
    // instead of on a flip-flop behind the read data.
    const CELL packed = ram("packed", SDP, true, true, true, true, address_ff->oterms().front().get());

    EXPECT_EQ(mode(io), RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM);
    EXPECT_EQ(mode(rw), RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM);
    EXPECT_EQ(mode(other_out), RTM_RAM_MODE_UNSUPPORTED) << "every register on the write clock";
    EXPECT_EQ(mode(from_lut), RTM_RAM_MODE_UNSUPPORTED);
    EXPECT_EQ(mode(tied), RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM);
    EXPECT_EQ(mode(packed), RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG);
}

TEST_F(RtmRamModes, EdgesBetweenBuriedRegisters)
{
    const CELL sdp =
        ram("sdp", l_with(SDP, {{"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}}), false, true);
    // Input and output registers: one register takes both addresses.
    CELL io;
    io.atom = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "io_regs");
    TDB_NODE* a = input_node(io, DB_IPORT_ADDR, m_data);
    TDB_NODE* b = input_node(io, DB_IPORT_ADDR_B, m_data);
    TDB_NODE* in_reg = cell_node(io.atom, "in_reg", TDB_NODE_FLAG_REG);
    TDB_NODE* mid = cell_node(io.atom, "mid", 0);
    TDB_NODE* out_reg = cell_node(io.atom, "out_reg", TDB_NODE_FLAG_REG);
    TDB_NODE* out = cell_node(io.atom, "q", 0);
    m_tdb.set_node_oterm(out, m_atoms.add_oterm(io.atom, DB_OPORT_DATAOUT_B, 0, "q"));
    m_tdb.create_edge_internal(a, in_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    m_tdb.create_edge_internal(b, in_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    m_tdb.create_edge_internal(in_reg, mid, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    m_tdb.create_edge_internal(mid, out_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    m_tdb.create_edge_internal(out_reg, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    const CELL lut = lutram("lut", m_clk_w, m_clk_r);
    // One edge between the two registers, one leaving R for the read data and one entering W from
    // an address. Just the first joins two buried registers.
    const TDB_EDGE* w_to_r = edge(sdp.w, sdp.r);
    const TDB_EDGE* r_to_out = edge(sdp.r, sdp.out);
    const TDB_EDGE* addr_to_w = edge(sdp.in.at(DB_IPORT_ADDR), sdp.w);
    EXPECT_TRUE(rtm_is_write_to_read_edge(w_to_r, slots()));
    EXPECT_FALSE(rtm_is_read_to_write_edge(w_to_r, slots()));
    EXPECT_FALSE(rtm_is_write_to_read_edge(r_to_out, slots()));
    EXPECT_FALSE(rtm_is_write_to_read_edge(addr_to_w, slots()));
    EXPECT_TRUE(rtm_is_buried_to_buried_edge(w_to_r, slots()));
    EXPECT_FALSE(rtm_is_buried_to_buried_edge(r_to_out, slots()));

    EXPECT_TRUE(rtm_is_input_to_output_edge(edge(in_reg, mid), slots())) << "first of two hops";
    EXPECT_TRUE(rtm_is_input_to_output_edge(edge(mid, out_reg), slots())) << "second of two hops";
    EXPECT_FALSE(rtm_is_output_to_input_edge(edge(in_reg, mid), slots()));
    // Asking the input-to-output question of a RAM whose registers are W and R is an internal
    // error, not false, so a caller must know which kind of RAM it has.
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_input_to_output_edge(w_to_r, slots()); }), "in_reg && out_reg");

    // A LUT-RAM's read node is the node of its read-data output.
    EXPECT_TRUE(rtm_is_write_to_read_edge(edge(lut.w, lut.out), slots()));
    // This LUT-RAM has a single buried register, and the question is defined for a pair. The
    // write-to-read question just above accepts the same edge.
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_buried_to_buried_edge(edge(lut.w, lut.out), slots()); }),
              "buried_nodes.size() == 2");
}

TEST_F(RtmRamModes, SingleClockRamEdgesAndTheOtherRegister)
{
    // `single` and `dual` have equal parameters and differ in whether clock input 1 is connected.
    // `tdp` has one clock like `single`, so its refusal comes from the operation mode.
    const CELL single = ram("single", l_with(SDP, {{"port_a_address_clock", "clock0"}}), false, false);
    const CELL dual = ram("dual", l_with(SDP, {{"port_a_address_clock", "clock0"}}), false, true);
    const CELL tdp = ram("tdp", TDP, false, false);
    const CELL apart = ram("apart", SDP, false, false, true, false);
    const CELL joined = ram("joined", SDP, false, false, true, true);
    EXPECT_TRUE(rtm_is_sc_ram_edge(edge(single.w, single.r), slots()));
    EXPECT_FALSE(rtm_is_sc_ram_edge(edge(single.in.at(DB_IPORT_ADDR), single.w), slots()));
    EXPECT_FALSE(rtm_is_sc_ram_edge(edge(dual.w, dual.r), slots()));
    EXPECT_FALSE(rtm_is_sc_ram_edge(edge(tdp.w, tdp.r), slots()));

    // Two unconnected buried registers: only the lower id finds the other.
    ASSERT_LT(apart.w->get_id(), apart.r->get_id());
    // As the higher id gets null, a walk over all registers meets each unconnected pair once.
    EXPECT_EQ(rtm_get_unconnected_other_reg(apart.w, slots()), apart.r);
    EXPECT_EQ(rtm_get_unconnected_other_reg(apart.r, slots()), nullptr);
    // W has the lower id here as well, so the null comes from the edge to R and not from the id
    // rule.
    EXPECT_EQ(rtm_get_unconnected_other_reg(joined.w, slots()), nullptr);
}

TEST_F(RtmRamModes, EdgeFormsOnTheRetimingNetlist)
{
    const CELL sdp =
        ram("sdp", l_with(SDP, {{"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}}), false, true);
    const CELL lut = lutram("lut", m_clk_w, m_clk_r);
    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    // A static member, shared by everything in the process. It is set from this corner manager
    // before the retiming netlist is built.
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    // The order matters: the retiming netlist is filled from the timing netlist, the view covers
    // both, and the slot manager is initialised through that view. The fixture's slots() would not
    // do, since its manager is given no retiming netlist.
    rtm.initialize(&m_tdb);
    RNL_NETLIST view(&m_tdb, &rtm);
    RTM_DRIX_SLOT_MGR mgr(&view, false, &rtm, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, m_cap, &m_atoms);

    const RTM_EDGE* w_to_r = rtm.rtm_edge_from_tdb_edge(edge(sdp.w, sdp.r));
    const RTM_EDGE* lut_edge = rtm.rtm_edge_from_tdb_edge(edge(lut.w, lut.out));
    ASSERT_NE(w_to_r, nullptr);
    // The same edge in its retiming, wrapped and timing forms has to give the same mode as the
    // atom would.
    EXPECT_EQ(rtm_get_ram_mode(w_to_r, mgr), RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A);
    EXPECT_EQ(rtm_get_ram_mode(RNL_EDGE_P(w_to_r), mgr), RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A);
    EXPECT_EQ(rtm_get_ram_mode(edge(sdp.w, sdp.r), mgr), RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A);
    EXPECT_EQ(rtm_get_ram_mode(lut_edge, mgr), RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM);
    EXPECT_FALSE(rtm_is_sc_ram_edge(RNL_EDGE_P(lut_edge), mgr)) << "a LUT-RAM of the host's single-port mode";
    // An edge that leaves the cell belongs to no common RAM.
    RTM_NODE* outside = rtm.create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    RTM_EDGE* leaving = rtm.create_edge(rtm.rtm_node_from_tdb_node(sdp.out), outside, -1);
    // One end lies in the RAM and the other does not. That is an ordinary case, answered with
    // unsupported and false rather than an internal error.
    EXPECT_EQ(rtm_get_ram_mode(leaving, mgr), RTM_RAM_MODE_UNSUPPORTED);
    EXPECT_FALSE(rtm_is_sc_ram_edge(leaving, mgr));
}
