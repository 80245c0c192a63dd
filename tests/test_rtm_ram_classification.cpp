// RAM, DSP and LUT-RAM classification on atoms: which RAMs and DSPs
// registers may be retimed through under the options, and the registers
// around LUT-RAMs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_misc.h"

namespace
{
// Runs the call and returns the condition text of the internal error it raises. When nothing is
// thrown the marker string comes back, so a comparison with the expected condition fails and shows
// why. Exceptions of another type pass through to the caller.
template <class F>
std::string l_internal_error(F&& call)
{
    try
    {
        call();
    }
    catch (const MSG_INTERNAL_ERROR_EXCEPTION& e)
    {
        EXPECT_EQ(e.sub_system(), "RTM");
        return e.expression();
    }
    return "<no internal error>";
}

class RtmRamClassification : public ::testing::Test
{
protected:
    RtmRamClassification()
    {
        // One LUT output serves as the driver for every pin that drive() connects, so a pin counts
        // as driven without a separate source atom per case.
        CDB_ATOM_NODE* src = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "src");
        m_src = m_atoms.add_oterm(src, DB_OPORT_COMBOUT, 0, "out");
    }

    // Builds a RAM with the given parameters and one driven clock. A LUT-RAM has the same atom
    // kind and differs by its trait. Because CLK0 is connected here, a case becomes dual clock by
    // driving CLK1 as well.
    CDB_ATOM_NODE* ram(const std::string& name, const std::map<std::string, std::string>& params, bool lutram = false)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_RAM, name);
        a->set_trait(CDB_ATOM_TRAIT_LUTRAM, lutram);
        for (const auto& p : params)
            a->set_param(p.first, p.second);
        drive(a, DB_IPORT_CLK0);
        return a;
    }
    // Adds a new input at index 0 and connects it to m_src. The type number goes into the name, so
    // type 244 becomes "in244". A second call with the same atom and type would ask for the same
    // pin again.
    CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* atom, int type)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(atom, type, 0, "in" + std::to_string(type));
        m_atoms.connect(m_src, t);
        return t;
    }
    // Same pin as drive() would add, but tied to constant one, because the write-enable rule tells
    // a constant from a driven input.
    void tie_vcc(CDB_ATOM_NODE* atom, int type)
    {
        m_atoms.tie_to_constant(m_atoms.add_iterm(atom, type, 0, "in" + std::to_string(type)), true);
    }
    CDB_ATOM_NODE* dsp(const std::string& name, bool fp)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_DSP, name);
        a->set_trait(CDB_ATOM_TRAIT_FP_MAC, fp);
        return a;
    }
    // With drix set, the element kind marks a routing-fabric register. The output must have the
    // type DB_OPORT_REG_OUT, since q() and the register predicates find it by that type.
    CDB_ATOM_NODE* ff(const std::string& name, bool drix = false)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        if (drix)
            a->set_element_kind(401);
        m_atoms.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
        return a;
    }
    static CDB_ATOM_OTERM* q(const CDB_ATOM_NODE* reg) { return reg->get_output_term_by_type(DB_OPORT_REG_OUT); }

    CDB_ATOM_NETLIST m_atoms;
    CDB_ATOM_OTERM* m_src;
};
}  // namespace

TEST_F(RtmRamClassification, InitialisationFileNoneInAnyCaseIsNoFile)
{
    // The whole value is compared with "none", ignoring case: "NoNe" means no file, while
    // "none.mif" merely starts with the word and is a file.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"none", false}, {"NoNe", false}, {"NONE", false}, {"none.mif", true}, {"init.hex", true}};
    // Counts across both calls in the loop so that atom names stay distinct: the first case makes
    // r0 and l1, the second r2 and l3.
    int n = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(rtm_ram_has_mif(ram("r" + std::to_string(n++), {{"init_file", c.first}})), c.second) << c.first;
        EXPECT_EQ(rtm_ram_has_mif(ram("l" + std::to_string(n++), {{"init_file", c.first}}, true)), c.second);
    }
    // A parameter that was never set reads like an empty one.
    EXPECT_FALSE(rtm_ram_has_mif(ram("unset", {})));
    // Null and an atom of the wrong kind are caller errors here, and the text compared is the
    // condition that failed.
    EXPECT_EQ(l_internal_error([] { rtm_ram_has_mif(nullptr); }), "atom");
    EXPECT_EQ(l_internal_error([&] { rtm_ram_has_mif(ff("reg")); }), "atom->is_lutram() || atom->is_ram()");
}

TEST_F(RtmRamClassification, RetimeableRamsAtTheDefaults)
{
    struct CASE
    {
        const char* what;
        std::map<std::string, std::string> params;
        bool lutram, second_clock;
        bool expected;
    };
    // Several rows show that a combination decides. ECC alone is accepted, but not together with
    // an initialisation file. Widths 8 and 16 are refused in simple_dual_port mode, yet accepted
    // when no operation mode is set, because then one port's width is irrelevant.
    const CASE cases[] = {
        {"plain", {}, false, false, true},
        {"ecc", {{"port_b_enable_ecc", "true"}}, false, false, true},
        {"ecc with mif", {{"port_a_enable_ecc", "true"}, {"init_file", "a.mif"}}, false, false, false},
        {"dual clock", {}, false, true, false},
        {"mixed width", {{"operation_mode", "simple_dual_port"}, {"port_a_data_width", "8"}, {"port_b_data_width", "16"}},
         false, false, false},
        {"equal width", {{"operation_mode", "true_dual_port"}, {"port_a_data_width", "8"}, {"port_b_data_width", "8"}},
         false, false, true},
        {"widths of one port", {{"port_a_data_width", "8"}, {"port_b_data_width", "16"}}, false, false, true},
        {"forwarding", {{"enable_coherent_read", "0"}}, false, false, false},
        {"lutram", {}, true, true, true},
        {"lutram with mif", {{"init_file", "a.mif"}}, true, false, false},
        // A LUT-RAM has no ECC, width or forwarding modes.
        {"lutram forwarding", {{"enable_coherent_read", "0"}, {"port_a_enable_ecc", "true"}}, true, false, true},
    };
    int n = 0;
    for (const CASE& c : cases)
    {
        CDB_ATOM_NODE* a = ram("ram" + std::to_string(n++), c.params, c.lutram);
        // CLK0 is already driven by ram(), so this gives the atom two clocks. That rules out a
        // block RAM but not the LUT-RAM row.
        if (c.second_clock)
            drive(a, DB_IPORT_CLK1);
        EXPECT_EQ(rtm_is_retimeable_ram(a), c.expected) << c.what;
    }
    // Unlike rtm_ram_has_mif, this predicate takes an atom that is no RAM and answers false.
    EXPECT_FALSE(rtm_is_retimeable_ram(ff("reg")));
}

TEST_F(RtmRamClassification, RamOptionsAndActiveWriteEnables)
{
    CDB_ATOM_NODE* ecc = ram("ecc", {{"port_a_enable_ecc", "true"}});
    RTM_CFG::RTM_RETIME_ECC_RAMS.m_value = false;
    EXPECT_FALSE(rtm_is_retimeable_ram(ecc));
    // Back to the value under which the table of defaults accepts ECC.
    RTM_CFG::RTM_RETIME_ECC_RAMS.m_value = true;

    // With initialisation files allowed, a write enable tied to VCC still
    // forbids retiming; a driven one does not.
    RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value = true;
    CDB_ATOM_NODE* driven_we = ram("driven_we", {{"init_file", "a.mif"}});
    drive(driven_we, DB_IPORT_WE);
    EXPECT_TRUE(rtm_is_retimeable_ram(driven_we));
    // Port B's write enable counts as much as port A's: one constant enable is enough to refuse.
    CDB_ATOM_NODE* vcc_we_b = ram("vcc_we_b", {{"init_file", "a.mif"}});
    tie_vcc(vcc_we_b, DB_IPORT_WE_B);
    EXPECT_FALSE(rtm_is_retimeable_ram(vcc_we_b));
    // A LUT-RAM has its own write-enable input type, so the rule must look at a different pin
    // here.
    CDB_ATOM_NODE* lutram_we = ram("lutram_we", {{"init_file", "a.mif"}}, true);
    tie_vcc(lutram_we, DB_IPORT_LUTRAM_WE);
    EXPECT_FALSE(rtm_is_retimeable_ram(lutram_we));
    // Without an initialisation file the constant write enable does no harm. The refusal needs
    // both.
    CDB_ATOM_NODE* no_mif = ram("no_mif", {});
    tie_vcc(no_mif, DB_IPORT_WE);
    EXPECT_TRUE(rtm_is_retimeable_ram(no_mif));

    // Widths 4 and 2 in a dual-port mode are refused at the defaults, like 8 and 16 in the table.
    // The option lifts that.
    CDB_ATOM_NODE* mixed =
        ram("mixed", {{"operation_mode", "true_dual_port"}, {"port_a_data_width", "4"}, {"port_b_data_width", "2"}});
    RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value = true;
    EXPECT_TRUE(rtm_is_retimeable_ram(mixed));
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
    drive(fixed_chain, 244);
    CDB_ATOM_NODE* fp_chain = dsp("fp_chain", true);
    // This connection puts both ends in a chain: fp_chain through a chain output with fan-out, and
    // fixed through its driven chain input.
    CDB_ATOM_OTERM* chain_out = m_atoms.add_oterm(fp_chain, 0, 0, "chainout");
    chain_out->set_usage(800);
    m_atoms.connect(chain_out, m_atoms.add_iterm(fixed, 543, 0, "chainin"));
    // Undriven chain inputs and chain outputs without fan-out do not chain.
    CDB_ATOM_NODE* loose = dsp("loose", true);
    m_atoms.add_iterm(loose, 543, 0, "chainin");
    m_atoms.add_oterm(loose, 0, 0, "chainout")->set_usage(223);

    // The first three fields are option values. The other five are the expected answers for the
    // atoms of the same names.
    struct CASE
    {
        bool dsp_chains, fp_dsp_chains, fp_dsps;
        bool fixed, fixed_chain, fp, fp_chain, loose;
    };
    // The chain options work per kind: with only fp_dsp_chains on, fp_chain is accepted and both
    // fixed-point atoms are refused. With fp_dsps off, all three floating-point atoms are refused,
    // even though the last row allows their chains.
    const CASE cases[] = {
        {false, false, true, false, false, true, false, true},  // the defaults
        {true, false, true, true, true, true, false, true},
        {false, true, true, false, false, true, true, true},
        {true, true, false, true, true, false, false, false},
    };
    for (const CASE& c : cases)
    {
        // All three options are written for each row, so no row depends on the one before it.
        RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value = c.dsp_chains;
        RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value = c.fp_dsp_chains;
        RTM_CFG::RTM_RETIME_FP_DSPS.m_value = c.fp_dsps;
        const std::string options = std::to_string(c.dsp_chains) + std::to_string(c.fp_dsp_chains) +
                                    std::to_string(c.fp_dsps);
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

    CDB_ATOM_NODE* reg = ff("reg");
    EXPECT_FALSE(rtm_is_lutram_reg(reg));  // no fan-out
    // One sink on a LUT-RAM is enough for true, and the next connection, to a block RAM, turns the
    // answer to false: the fan-out may not leave the LUT-RAMs.
    m_atoms.connect(q(reg), we);
    EXPECT_TRUE(rtm_is_lutram_reg(reg));
    m_atoms.connect(q(reg), m_atoms.add_iterm(block, DB_IPORT_ADDR, 0, "addr"));
    EXPECT_FALSE(rtm_is_lutram_reg(reg));

    // Through a hierarchy port into the LUT-RAM.
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "sub|in");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inside = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    // Links the port's input to its output, so the fan-out search can go on from boundary to
    // inside. The direct sink of outer is the port, not a LUT-RAM.
    m_atoms.set_hier_boundary(boundary, inside);
    m_atoms.connect(inside, m_atoms.add_iterm(lutram, DB_IPORT_ADDR_B, 0, "raddr"));
    CDB_ATOM_NODE* outer = ff("outer");
    m_atoms.connect(q(outer), boundary);
    EXPECT_TRUE(rtm_is_lutram_reg(outer));

    // An atom that is no register answers false, but null and a register without a register output
    // raise internal errors.
    EXPECT_FALSE(rtm_is_lutram_reg(m_src->get_my_node()));
    EXPECT_EQ(l_internal_error([] { rtm_is_lutram_reg(nullptr); }), "atom != nullptr");
    CDB_ATOM_NODE* no_q = m_atoms.create_atom(CDB_ATOM_KIND_FF, "no_q");
    EXPECT_EQ(l_internal_error([&] { rtm_is_lutram_reg(no_q); }), "regout != nullptr");

    // A routing-fabric register whose one sink is the LUT-RAM's data input.
    CDB_ATOM_NODE* drix = ff("drix", true);
    m_atoms.connect(q(drix), datain);
    EXPECT_TRUE(rtm_is_lutram_datain_drix_reg(drix));
    // Sits on a data input like drix above, so only the element kind can make the difference.
    CDB_ATOM_NODE* plain = ff("plain");
    m_atoms.connect(q(plain), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_DATA, 1, "data1"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(plain));
    // The right kind of register on the wrong pin: the write enable is no data input.
    CDB_ATOM_NODE* to_we = ff("to_we", true);
    m_atoms.connect(q(to_we), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_WE, 1, "we1"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(to_we));
    m_atoms.connect(q(drix), m_atoms.add_iterm(lutram, DB_IPORT_LUTRAM_DATA, 2, "data2"));
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(drix));  // two sinks
    // Here null answers false, where rtm_is_lutram_reg raises an internal error.
    EXPECT_FALSE(rtm_is_lutram_datain_drix_reg(nullptr));
}
