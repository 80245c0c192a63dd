// RAM, DSP and LUT-RAM classification of rtm_misc: which RAMs and DSPs the
// retiming options let registers cross, the clocking mode of a RAM and the
// tests on the edges between the buried registers of a RAM cell.
#include "rtm/config/rtm_misc.h"

#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom_iter.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

// Classifies RAM, DSP and LUT-RAM atoms for the retimer and tests edges inside a RAM cell. The
// first half combines host mode queries with the RTM_CFG options to say which atoms registers may
// cross. The second half derives a RAM's clocking mode from the clocks of its ports, or for a
// LUT-RAM from its buried registers and the flip-flops around it. The edge entry points come in
// host, retiming and unified-view forms, which l_ram_edge_ends reduces to a common atom and a host
// edge before shared templates do the work. The directional tests first find the two role nodes of
// the cell and then ask whether the edge lies on a path of at most two hops between them.
RTM_FILE_INIT();

using rtm_misc_detail::l_dsp_in_chain;
using rtm_misc_detail::l_is_active_wren_ram_with_mif;
using rtm_misc_detail::l_is_tied_to_constant;
using rtm_misc_detail::l_ram_in_ecc_mode;
using rtm_misc_detail::l_ram_in_forwarding_mode;
using rtm_misc_detail::l_ram_in_mixed_width_mode;

// ---------------------------------------------------------------------------
// RAM, DSP and LUT-RAM classification
// ---------------------------------------------------------------------------

namespace {
// Host numbers used by the DSP chain test.
constexpr int DSP_CHAIN_IN_A = 244;
constexpr int DSP_CHAIN_IN_B = 543;
constexpr int DSP_CHAIN_OUT_A = 223;
constexpr int DSP_CHAIN_OUT_B = 800;

// Guards the RAM queries below: a caller has to establish that the atom is a RAM or LUT-RAM before
// asking for its modes.
void l_check_ram(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    RTM_ASSERT(atom->is_lutram() || atom->is_ram());
}

}  // namespace

namespace rtm_misc_detail {

bool l_ram_in_mixed_width_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    // Port A's mode decides whether the two widths are comparable at all. A simple dual-port RAM
    // with 32 bits on A and 8 on B is mixed width, one with 16 and 16 is not, and a RAM in a mode
    // other than these two answers false without its widths being read.
    const bool dual_port = CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_SIMPLE_DUAL_PORT) ||
                           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_TRUE_DUAL_PORT);
    return dual_port &&
           CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_A) != CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_B);
}

bool l_ram_in_ecc_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    // ECC on either port is enough.
    return CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_ECC) ||
           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_B, CUT_RAM_MODE_ECC);
}

bool l_ram_in_forwarding_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    // The sense is inverted: a coherent-read setting of zero counts as forwarding mode, a non-zero
    // one does not.
    return CUT_RAM_UTIL::get_enable_coherent_read(atom) == 0;
}

bool l_is_active_wren_ram_with_mif(const CDB_ATOM_NODE* atom)
{
    // The file test comes first and also asserts the atom kind, so this must not be called on
    // other atoms. An enable that is driven by logic or tied to GND does not count as active.
    if (!rtm_ram_has_mif(atom)) return false;
    if (atom->is_ram()) return l_is_vcc_iterm(atom, DB_IPORT_WE) || l_is_vcc_iterm(atom, DB_IPORT_WE_B);
    if (atom->is_lutram()) return l_is_vcc_iterm(atom, DB_IPORT_LUTRAM_WE);
    return false;
}

// Looks at both ends of a chain: a first DSP has just its output connected and a last one just its
// input, and both must be recognised.
bool l_dsp_in_chain(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it) {
        const int type = (*it)->get_port_type();
        // Being connected is not enough: a chain input tied to a constant has no source and does
        // not make the DSP part of a chain.
        if ((type == DSP_CHAIN_IN_A || type == DSP_CHAIN_IN_B) && (*it)->get_source(CDB_TRAVERSE::FLATTEN) != nullptr)
            return true;
    }
    for (const auto& oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        const int usage = oterm->get_any_usage_as();
        if ((usage == DSP_CHAIN_OUT_A || usage == DSP_CHAIN_OUT_B) && oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            return true;
    }
    return false;
}
}  // namespace rtm_misc_detail

bool rtm_ram_has_mif(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    std::string name = CUT_RAM_UTIL::get_mif_filename(atom);
    // Lower-casing makes "NONE" and "None" equal to "none", which like an empty name means no
    // file. The cast to unsigned char is required because std::tolower is undefined for negative
    // char values other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !name.empty() && name != "none";
}

// Tells whether registers may cross this RAM under the options that exclude special modes. The
// options that enable RAM retiming as such are not consulted here, and the atom must not be null.
bool rtm_is_retimeable_ram(const CDB_ATOM_NODE* atom)
{
    // Comes first for two reasons: it rejects dual-clock RAMs, and it keeps other atom kinds away
    // from the asserting queries below. LUT-RAMs pass without a clock test.
    if (!atom->is_lutram() && (!atom->is_ram() || CUT_DRIX_UTIL::is_dual_clock_ram(atom))) return false;
    if (!RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value && rtm_ram_has_mif(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_ECC_RAMS.m_value && l_ram_in_ecc_mode(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value && l_ram_in_mixed_width_mode(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value && l_ram_in_forwarding_mode(atom)) return false;
    // Applies even when RAMs with a file are allowed: such a RAM with its write enable tied to VCC
    // is rejected under any option setting.
    return !l_is_active_wren_ram_with_mif(atom);
}

bool rtm_is_retimeable_dsp(const CDB_ATOM_NODE* atom)
{
    if (!CUT_DRIX_UTIL::is_a_mac(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_FP_DSPS.m_value && atom->is_fp_mac()) return false;
    // This option covers fixed-point chains only; floating-point chains have their own below.
    if (!RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value && atom->is_mac() && l_dsp_in_chain(atom)) return false;
    // With the floating-point chain option on, nothing is left to reject. With it off, a
    // floating-point DSP passes only outside a chain, while a fixed-point one has already passed
    // its own test.
    if (RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value) return true;
    return atom->is_fp_mac() ? !l_dsp_in_chain(atom) : true;
}

// True for a flip-flop whose whole fan-out lands on LUT-RAMs. One sink elsewhere, say three
// LUT-RAM inputs and one ordinary cell, makes it false.
bool rtm_is_lutram_reg(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom != nullptr);
    if (!atom->is_ff()) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    RTM_ASSERT(regout != nullptr);
    // Without this test a register with no fan-out would pass, because the loop below would find
    // nothing to object to.
    if (!regout->has_fanout(CDB_TRAVERSE::FLATTEN)) return false;
    for (const CDB_ATOM_ITERM* iterm : cdb_fanout_flatten(regout)) {
        RTM_ASSERT(iterm != nullptr);
        if (!iterm->get_my_node()->is_lutram()) return false;
    }
    return true;
}

// Narrower than the test above: the register must carry the DRIX mark and have exactly one sink,
// the data input of a LUT-RAM. A null atom or a missing output term answers false here and does
// not assert.
bool rtm_is_lutram_datain_drix_reg(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_LUTRAM_DATA && sink->get_my_node()->is_lutram();
}

// ---------------------------------------------------------------------------
// RAM edges
// ---------------------------------------------------------------------------

namespace {
// Port-type numbers of the host. The address and clock numbers are input types and the two output
// numbers are output types, so they have to go through the matching l_implements_in or
// l_implements_out.
constexpr int RAM_ADDR_A = 109;
constexpr int RAM_ADDR_B = 110;
constexpr int RAM_CLK0 = 35;
constexpr int RAM_CLK1 = 36;
constexpr int RAM_OUT_A = 41;
constexpr int RAM_OUT_B = 42;
constexpr int REG_CLK = 7;

// dst is a fan-out of src, or a fan-out of one of src's fan-outs.
bool l_is_src_connected_to_dest_by_up_to_two_edges(const TDB_NODE* src, const TDB_NODE* dst)
{
    // Walks forward from src only. The zero-hop case src == dst is left to the wrapper below,
    // which matters to callers that compare two distinct nodes.
    for (TDB_EDGE_ITER it = src->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const TDB_NODE* d = edge == nullptr ? nullptr : edge->get_dst_node();
        if (d == nullptr) continue;
        if (d == dst || d->fanout_edges().find_edge_with_destination(dst) != nullptr) return true;
    }
    return false;
}

bool l_is_src_connected_to_dst_in_at_most_two_hops(const TDB_NODE* src, const TDB_NODE* dst)
{
    return src == dst || l_is_src_connected_to_dest_by_up_to_two_edges(src, dst);
}

bool l_implements_in(const TDB_NODE* node, int type)
{
    return rtm_tdb_node_implements_input_type(node, static_cast<DB_INPUT_PORT_TYPE>(type));
}

bool l_implements_out(const TDB_NODE* node, int type)
{
    return rtm_tdb_node_implements_output_type(node, static_cast<DB_OUTPUT_PORT_TYPE>(type));
}

std::vector<const TDB_NODE*> l_buried_registers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* netlist,
                                                const RTM_DRIX_SLOT_MGR& slots)
{
    std::vector<const TDB_NODE*> out;
    // A null cell yields an empty list, which the size tests in the callers then turn down.
    if (cell != nullptr) rtm_get_buried_registers(cell, netlist, slots, out);
    return out;
}

// The clock driver of a flip-flop: the source of its clock input when that
// input is present and not tied to a constant.
const CDB_ATOM_OTERM* l_ff_clock_driver(const CDB_ATOM_NODE* ff)
{
    // Null covers both a missing clock input and one tied to a constant. The callers below treat
    // it as a failure for the whole group of registers.
    const CDB_ATOM_ITERM* clk = ff->get_input_term_by_type(REG_CLK);
    if (clk == nullptr || l_is_tied_to_constant(clk)) return nullptr;
    return clk->get_source(CDB_TRAVERSE::FLATTEN);
}

// The common clock driver of the flip-flops that drive the LUT-RAM's read
// address; none when one of them fails or they disagree.
const CDB_ATOM_OTERM* l_get_read_address_regs_clock_driver(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_lutram());
    const CDB_ATOM_OTERM* common = nullptr;
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it) {
        const CDB_ATOM_ITERM* iterm = *it;
        RTM_ASSERT(iterm);
        if (!iterm->is_used_as(RAM_ADDR_B) || l_is_tied_to_constant(iterm)) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* reg = source == nullptr ? nullptr : source->get_my_node();
        // A read address bit that comes from anything but a clocked flip-flop disqualifies the
        // LUT-RAM, since its timing could not be tied to one clock.
        if (reg == nullptr || !reg->is_ff() || !reg->implements(REG_CLK)) return nullptr;
        const CDB_ATOM_OTERM* driver = l_ff_clock_driver(reg);
        // The first driver found sets the standard and later ones are held against it by pointer.
        if (driver == nullptr || (common != nullptr && driver != common)) return nullptr;
        common = driver;
    }
    return common;
}

// The common clock driver of the flip-flops the LUT-RAM's read data feeds.
const CDB_ATOM_OTERM* l_get_read_output_regs_clock_driver(const CDB_ATOM_NODE* atom)
{
    const CDB_ATOM_OTERM* out = atom->get_output_term_by_type(RAM_OUT_B);
    if (out == nullptr || out->get_first_fanout(0) == nullptr) return nullptr;
    const CDB_ATOM_OTERM* common = nullptr;
    for (const CDB_ATOM_ITERM* sink : cdb_fanout_flatten(out)) {
        const CDB_ATOM_NODE* reg = sink->get_my_node();
        // A sink without a node has nothing to check and does not break the agreement.
        if (reg == nullptr) continue;
        if (!reg->is_ff() || !reg->implements(REG_CLK)) return nullptr;
        const CDB_ATOM_OTERM* driver = l_ff_clock_driver(reg);
        if (driver == nullptr || (common != nullptr && driver != common)) return nullptr;
        common = driver;
    }
    return common;
}

// One buried (write) register on clock 35 and the write address, and no
// connected read clock.
bool l_does_lutram_have_only_write_clock(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist,
                                         const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr) return false;
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    // A second buried register would mean the cell registers more than its write side; the
    // packed-output test handles that case.
    if (buried.size() != 1) return false;
    const TDB_NODE* w = buried.front();
    // The register must have the write roles and neither of the read roles, so one that takes both
    // addresses is refused.
    if (!l_implements_in(w, RAM_CLK0) || !l_implements_in(w, RAM_ADDR_A) || l_implements_in(w, RAM_CLK1) ||
        l_implements_in(w, RAM_ADDR_B))
        return false;
    // An absent read clock input and a present but unconnected one are treated the same.
    const CDB_ATOM_ITERM* read_clock = atom->get_input_term_by_type(RAM_CLK1);
    return read_clock == nullptr || !read_clock->is_connected();
}

bool l_buried_pair_connected(const TDB_NODE* a, const TDB_NODE* b)
{
    // The path may run either way between the two, so both directions are tried.
    return a == b || l_is_src_connected_to_dst_in_at_most_two_hops(a, b) ||
           l_is_src_connected_to_dst_in_at_most_two_hops(b, a);
}

void l_sanity_check_buried_ram_node_pair(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist,
                                         const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    const bool got_pair = buried.size() == 2;
    // This has to stay ahead of the indexing below, which relies on exactly two entries. A null
    // cell also ends here, through the empty list.
    RTM_ASSERT(got_pair);
    const bool buried_nodes_connected_in_at_most_two_hops = l_buried_pair_connected(buried[0], buried[1]);
    RTM_ASSERT(buried_nodes_connected_in_at_most_two_hops);
}

// UNSUPPORTED leaves the switch and shares the final return with any value not listed, so the
// function does not return null.
const char* l_ram_mode_name(RTM_RAM_MODE mode)
{
    switch (mode) {
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG";
        case RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A:
            return "RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A";
        case RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A:
            return "RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A";
        case RTM_RAM_MODE_UNSUPPORTED:
            break;
    }
    return "RTM_RAM_MODE_UNSUPPORTED";
}

// The write clock's source when input 35 is implemented, present and not
// tied to a constant; none otherwise.
const CDB_ATOM_OTERM* l_write_clock_source(const CDB_ATOM_NODE* atom)
{
    // An atom that does not implement the clock input, or has it tied to a constant, has no write
    // clock to compare. Callers must test for null before using the result in a comparison.
    if (!atom->implements(RAM_CLK0)) return nullptr;
    const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(RAM_CLK0);
    if (clk == nullptr || l_is_tied_to_constant(clk)) return nullptr;
    return clk->get_source(CDB_TRAVERSE::FLATTEN);
}

// Mode 4: two buried registers, the write one (W) on clock 35 and the write
// address, the read one (R) on clock 36 and the read address.
bool l_is_lutram_packed_oreg(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    if (!CUT_DRIX_UTIL::is_dual_clock_ram(atom) || CUT_RAM_UTIL::get_ram_mode(atom) != CUT_RAM_MODE_SIMPLE_DUAL_PORT)
        return false;
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr) return false;
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    if (buried.size() != 2) return false;
    const TDB_NODE* a = buried[0];
    const TDB_NODE* b = buried[1];
    const bool buried_nodes_connected_in_at_most_two_hops = l_buried_pair_connected(a, b);
    // A pair that is not connected is an internal error here and not a plain "no", and this holds
    // before the roles of the two are known.
    RTM_ASSERT(buried_nodes_connected_in_at_most_two_hops);
    bool roles;
    // The list order says nothing about roles, so clock 35 on the first register picks the pairing
    // to test. The second branch has no check that a lacks clock 35, since reaching it already
    // proves that.
    if (l_implements_in(a, RAM_CLK0))
        roles = l_implements_in(a, RAM_ADDR_A) && l_implements_in(b, RAM_CLK1) && l_implements_in(b, RAM_ADDR_B) &&
                !l_implements_in(b, RAM_CLK0);
    else
        roles = l_implements_in(b, RAM_CLK0) && l_implements_in(b, RAM_ADDR_A) && l_implements_in(a, RAM_CLK1) &&
                l_implements_in(a, RAM_ADDR_B);
    if (!roles) return false;
    // The roles alone do not settle it: the flip-flops in front of the read address must also run
    // on the write clock. The read clock then times just the output side.
    const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
    return w != nullptr && l_get_read_address_regs_clock_driver(atom) == w;
}

// RAMs are classified from the clock of each port, LUT-RAMs from the registers in and around the
// cell. Anything that matches no pattern is UNSUPPORTED.
RTM_RAM_MODE l_classify_ram(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    // The largest enum value stands for "this port has no clock". It must be ruled out before two
    // clocks are compared, or two unclocked ports would look as if they shared one.
    const DB_INPUT_PORT_TYPE none = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    if (atom->is_ram()) {
        if (!CUT_DRIX_UTIL::is_dual_clock_ram(atom)) return RTM_RAM_MODE_UNSUPPORTED;
        const int host_mode = CUT_RAM_UTIL::get_ram_mode(atom);
        // ca and cb are the clock inputs of the two address ports, oa and ob those of the two
        // outputs. Which inputs serve as clocks is compared here, not the nets that drive them.
        const DB_INPUT_PORT_TYPE ca =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_INPUT_PORT_TYPE>(RAM_ADDR_A));
        const DB_INPUT_PORT_TYPE cb =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_INPUT_PORT_TYPE>(RAM_ADDR_B));
        const DB_INPUT_PORT_TYPE oa =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_OUTPUT_PORT_TYPE>(RAM_OUT_A));
        const DB_INPUT_PORT_TYPE ob =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_OUTPUT_PORT_TYPE>(RAM_OUT_B));
        RTM_RAM_MODE mode = RTM_RAM_MODE_UNSUPPORTED;
        if (host_mode == CUT_RAM_MODE_SIMPLE_DUAL_PORT && ca != none && cb != none) {
            // With ca on 35 and cb on 36, an output on 36 or without a clock is the
            // read/write-clock mode. With both addresses on 35 and the output on 36 it is the
            // input/output-clock mode. Addresses on 35 and 36 with the output on 35 fit neither
            // and stay UNSUPPORTED.
            if ((ob == cb || ob == none) && ca != cb)
                mode = RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A;
            else if (ca == cb && ob != none && ob != cb)
                mode = RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A;
        } else if (host_mode == CUT_RAM_MODE_TRUE_DUAL_PORT && ca != none && cb != none) {
            // Addresses both on 35 and outputs both on 36 give the input/output-clock mode. Port A
            // wholly on 35 and port B wholly on 36, with unclocked outputs allowed, give the
            // A/B-clock mode. The two cannot both match, as one needs ca == cb and the other ca !=
            // cb.
            if (oa != none && ob != none && ca == cb && oa == ob && ca != oa)
                mode = RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A;
            else if ((oa == ca || oa == none) && (ob == cb || ob == none) && ca != cb)
                mode = RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A;
        }
        // A recognised mode promises two connected buried registers, which the later edge tests
        // rely on. Unsupported RAMs are not held to this.
        if (mode != RTM_RAM_MODE_UNSUPPORTED) l_sanity_check_buried_ram_node_pair(atom, netlist, slots);
        return mode;
    }
    // LUT-RAMs.
    if (l_does_lutram_have_only_write_clock(atom, netlist, slots)) {
        const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
        const CDB_ATOM_OTERM* read_address = l_get_read_address_regs_clock_driver(atom);
        // The read address runs on the write clock and the registers after the read output on
        // another, so the clock changes between input and output.
        if (w != nullptr && read_address == w) {
            const CDB_ATOM_OTERM* read_output = l_get_read_output_regs_clock_driver(atom);
            if (read_output != nullptr && read_output != w) return RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM;
        }
    }
    if (l_is_lutram_packed_oreg(atom, netlist, slots)) return RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG;
    if (l_does_lutram_have_only_write_clock(atom, netlist, slots)) {
        const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
        const CDB_ATOM_OTERM* read_address = l_get_read_address_regs_clock_driver(atom);
        // Here the read address and the registers after the read output share one clock that
        // differs from the write clock. A null output driver cannot match, because read_address is
        // known to be non-null.
        if (w != nullptr && read_address != nullptr && read_address != w &&
            l_get_read_output_regs_clock_driver(atom) == read_address)
            return RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM;
    }
    return RTM_RAM_MODE_UNSUPPORTED;
}

// The end nodes of an edge of each kind and their atoms.
struct RAM_EDGE_ENDS
{
    const CDB_ATOM_NODE* atom = nullptr;  // the common atom of both ends, else null
    const TDB_EDGE* tdb_edge = nullptr;   // the host edge for the hop test
};

// The common atom is null when an end is missing, has no atom, or the ends lie in different atoms;
// callers take that as "not an edge within one RAM". For a host edge, tdb_edge is filled in
// regardless, so atom is the field to test first.
RAM_EDGE_ENDS l_ram_edge_ends(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    out.tdb_edge = edge;
    const TDB_NODE* src = netlist->get_node(edge->get_src_id());
    const TDB_NODE* dst = netlist->get_node(edge->get_dst_id());
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = tdb_get_atom_from_node(netlist, src);
    out.atom = a != nullptr && a == tdb_get_atom_from_node(netlist, dst) ? a : nullptr;
    return out;
}

// Host-backed nodes get their atom through the host netlist, others through the retiming netlist.
// Both ends of an edge go through this one rule so that the two atom pointers can be compared.
const CDB_ATOM_NODE* l_rtm_node_atom(const RTM_NODE* node, const RTM_NETLIST* rtm_netlist)
{
    if (node->is_tdb_backed() && node->get_tdb_node() != nullptr)
        return tdb_get_atom_from_node(rtm_netlist->get_tdb_netlist(), node->get_tdb_node());
    return node->get_atom(rtm_netlist);
}

RAM_EDGE_ENDS l_ram_edge_ends(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const RTM_NETLIST* rtm_netlist = slots.rtm_netlist();
    // The id -1 marks an end that is not connected and is filtered out before the lookup.
    const RTM_NODE* src = edge->get_src_id() == -1 ? nullptr : rtm_netlist->find_node(edge->get_src_id());
    const RTM_NODE* dst = edge->get_dst_id() == -1 ? nullptr : rtm_netlist->find_node(edge->get_dst_id());
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = l_rtm_node_atom(src, rtm_netlist);
    out.atom = a != nullptr && a == l_rtm_node_atom(dst, rtm_netlist) ? a : nullptr;
    if (out.atom != nullptr) {
        const TDB_EDGE* tdb_edge = edge->get_tdb_edge(slots.tdb_netlist());
        // An edge whose ends share an atom must have a host edge behind it, since the hop tests
        // work on host nodes. Edges between atoms are not asked for one.
        RTM_ASSERT(tdb_edge != nullptr);
        out.tdb_edge = tdb_edge;
    }
    return out;
}

RAM_EDGE_ENDS l_ram_edge_ends(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const RNL_NETLIST* view = slots.rnl_netlist();
    const RNL_NODE_P src = edge.get_src_node(view);
    const RNL_NODE_P dst = edge.get_dst_node(view);
    // Same contract as the retiming overload: atom and host edge are filled in together or not at
    // all.
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = view->get_atom_from_node(src);
    out.atom = a != nullptr && a == view->get_atom_from_node(dst) ? a : nullptr;
    if (out.atom != nullptr) {
        const TDB_EDGE* tdb_edge = edge.get_tdb_edge(view);
        RTM_ASSERT(tdb_edge != nullptr);
        out.tdb_edge = tdb_edge;
    }
    return out;
}

template <class EDGE>
RTM_RAM_MODE l_ram_mode_of_edge(EDGE edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const RAM_EDGE_ENDS ends = l_ram_edge_ends(edge, slots);
    // Screens out edges between atoms and atoms that are no RAM before the classification, which
    // also writes a debug line per call.
    if (ends.atom == nullptr || !(ends.atom->is_ram() || ends.atom->is_lutram())) return RTM_RAM_MODE_UNSUPPORTED;
    return rtm_get_ram_mode(ends.atom, slots.tdb_netlist(), slots);
}

template <class EDGE>
bool l_is_sc_ram_edge(EDGE edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const RAM_EDGE_ENDS ends = l_ram_edge_ends(edge, slots);
    const CDB_ATOM_NODE* atom = ends.atom;
    if (atom == nullptr) return false;
    // Accepts a LUT-RAM, or a RAM that is not dual-clock; the simple dual-port test follows, so
    // the edge can run between a write and a read side on one clock.
    if (!atom->is_lutram() && (!atom->is_ram() || CUT_DRIX_UTIL::is_dual_clock_ram(atom))) return false;
    if (CUT_RAM_UTIL::get_ram_mode(atom) != CUT_RAM_MODE_SIMPLE_DUAL_PORT) return false;
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    RTM_ASSERT(cell != nullptr);
    std::vector<const TDB_NODE*> keepers;
    // Uses the keeper variant, so buried nodes that are not registers count as well and a cell
    // with two registers and one further buried keeper is turned down.
    rtm_get_buried_type_drix_keepers(cell, netlist, slots, keepers);
    if (keepers.size() != 2) return false;
    // The edge may run either way between the two keepers, so both orders are tried.
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(ends.tdb_edge, keepers[0], keepers[1]) ||
           rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(ends.tdb_edge, keepers[1], keepers[0]);
}

// The buried registers of the cell of the edge's source node.
std::vector<const TDB_NODE*> l_buried_registers_of_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots,
                                                        const TDB_NETLIST** netlist_out = nullptr,
                                                        const TDB_NETLIST_CELL** cell_out = nullptr)
{
    // The netlist is taken from the edge's source node and not from the slot manager. Just the
    // source's cell is examined, and it must exist; the hop tests of the callers decide whether
    // the edge really joins the pair.
    const TDB_NODE* src = edge->get_src_node();
    const TDB_NETLIST* netlist = src == nullptr ? nullptr : src->get_netlist();
    const TDB_NETLIST_CELL* src_cell = netlist == nullptr ? nullptr : netlist->get_cell_from_tdb_node(src);
    RTM_ASSERT(src_cell);
    if (netlist_out != nullptr) *netlist_out = netlist;
    if (cell_out != nullptr) *cell_out = src_cell;
    return l_buried_registers(src_cell, netlist, slots);
}

// (read node, write node) of the RAM cell the edge leaves.
std::pair<const TDB_NODE*, const TDB_NODE*> l_identify_read_and_write_nodes_for_ram_edge(const TDB_EDGE* edge,
                                                                                         const RTM_DRIX_SLOT_MGR& slots)
{
    // Note the order of the result: first is the read node, second the write node. The public
    // tests below index the pair by position.
    const TDB_NETLIST* netlist = nullptr;
    const TDB_NETLIST_CELL* cell = nullptr;
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots, &netlist, &cell);
    const TDB_NODE* write_node = nullptr;
    const TDB_NODE* read_node = nullptr;
    if (buried_nodes.size() == 2) {
        const TDB_NODE* b0 = buried_nodes[0];
        const TDB_NODE* b1 = buried_nodes[1];
        // The write node takes address A; the read node takes address B and also drives output B.
        // If neither arrangement fits, both pointers stay null and the assertion at the end fires.
        if (l_implements_in(b0, RAM_ADDR_A) && l_implements_in(b1, RAM_ADDR_B) && l_implements_out(b1, RAM_OUT_B)) {
            write_node = b0;
            read_node = b1;
        } else if (l_implements_in(b1, RAM_ADDR_A) && l_implements_in(b0, RAM_ADDR_B) &&
                   l_implements_out(b0, RAM_OUT_B)) {
            write_node = b1;
            read_node = b0;
        }
    } else {
        // With a single buried register, that register is the write side, and the host node of the
        // read output term stands in for the missing read register. A cell with no buried register
        // or more than two fails this assertion.
        RTM_ASSERT(buried_nodes.size() == 1);
        write_node = buried_nodes[0];
        const CDB_ATOM_NODE* src_atom = cell->get_atom();
        RTM_ASSERT(src_atom);
        const CDB_ATOM_OTERM* output_term = src_atom->get_output_term_by_type(RAM_OUT_B);
        RTM_ASSERT(output_term);
        read_node = netlist->get_tdb_node_from_oterm(output_term);
    }
    RTM_ASSERT(write_node && read_node);
    return {read_node, write_node};
}

// (input node, output node) of the RAM cell the edge leaves.
std::pair<const TDB_NODE*, const TDB_NODE*>
l_identify_input_and_output_nodes_for_ram_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    // Unlike the read/write variant, there is no fallback for a single buried register, so this
    // requires a cell with exactly two.
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots);
    RTM_ASSERT(buried_nodes.size() == 2);
    const TDB_NODE* b0 = buried_nodes[0];
    const TDB_NODE* b1 = buried_nodes[1];
    const TDB_NODE* in_reg = nullptr;
    const TDB_NODE* out_reg = nullptr;
    // The input register takes both addresses and the output register drives output B. That is
    // what sets this split apart from the read/write one, where the addresses belong to different
    // registers.
    if (l_implements_in(b0, RAM_ADDR_A) && l_implements_in(b0, RAM_ADDR_B) && l_implements_out(b1, RAM_OUT_B)) {
        in_reg = b0;
        out_reg = b1;
    } else if (l_implements_in(b1, RAM_ADDR_A) && l_implements_in(b1, RAM_ADDR_B) && l_implements_out(b0, RAM_OUT_B)) {
        in_reg = b1;
        out_reg = b0;
    }
    RTM_ASSERT(in_reg && out_reg);
    return {in_reg, out_reg};
}

}  // namespace

// Entry point for the edge overloads as well. A null atom or one that is no RAM gives UNSUPPORTED
// without a debug line.
RTM_RAM_MODE rtm_get_ram_mode(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    if (atom == nullptr || !(atom->is_ram() || atom->is_lutram())) return RTM_RAM_MODE_UNSUPPORTED;
    const RTM_RAM_MODE mode = l_classify_ram(atom, netlist, slots);
    RTM_DBG::msg("RTM RAM MODE! The node %s is %s!", atom->get_string_hpath().c_str(), l_ram_mode_name(mode));
    return mode;
}

RTM_RAM_MODE rtm_get_ram_mode(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

RTM_RAM_MODE rtm_get_ram_mode(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

RTM_RAM_MODE rtm_get_ram_mode(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

bool rtm_is_sc_ram_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

bool rtm_is_sc_ram_edge(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

bool rtm_is_sc_ram_edge(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

bool rtm_is_write_to_read_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_read_and_write_nodes_for_ram_edge(edge, slots);
    // Second is the write node and first the read node, so this asks for a path from write to
    // read.
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.second, nodes.first);
}

bool rtm_is_read_to_write_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_read_and_write_nodes_for_ram_edge(edge, slots);
    // The same pair in the opposite order. For a cell whose read side is just an output term, the
    // path has to start at that term's node.
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.first, nodes.second);
}

bool rtm_is_output_to_input_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_input_and_output_nodes_for_ram_edge(edge, slots);
    // First is the input node and second the output node, so swapping them here tests the way back
    // from output to input. The cell must hold two buried registers with recognisable roles, or
    // the lookup asserts.
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.second, nodes.first);
}

bool rtm_is_input_to_output_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_input_and_output_nodes_for_ram_edge(edge, slots);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.first, nodes.second);
}

// Needs no roles: with exactly two buried registers, it tells whether the edge lies on a path of
// at most two hops between them in either direction.
bool rtm_is_buried_to_buried_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots);
    RTM_ASSERT(buried_nodes.size() == 2);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, buried_nodes[0], buried_nodes[1]) ||
           rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, buried_nodes[1], buried_nodes[0]);
}

// Finds another buried keeper in the node's cell that is joined to it by no path of one or two
// edges either way, or null. With unconnected keepers 12 and 15, a call for 12 returns 15 and a
// call for 15 returns null, so a caller looping over all nodes meets the pair once. With several
// candidates, the first in the cell's internal order is returned.
const TDB_NODE* rtm_get_unconnected_other_reg(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    const TDB_NETLIST_CELL* tdb_cell = netlist == nullptr ? nullptr : netlist->get_cell_from_tdb_node(node);
    RTM_ASSERT(tdb_cell != nullptr);
    std::vector<const TDB_NODE*> keepers;
    rtm_get_buried_type_drix_keepers(tdb_cell, netlist, slots, keepers);
    // Only the lower id of an unconnected pair finds its partner.
    for (const TDB_NODE* other : keepers)
        if (other != node && other->get_id() >= node->get_id() &&
            !l_is_src_connected_to_dest_by_up_to_two_edges(node, other) &&
            !l_is_src_connected_to_dest_by_up_to_two_edges(other, node))
            return other;
    return nullptr;
}
