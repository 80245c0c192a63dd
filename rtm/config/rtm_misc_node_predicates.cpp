// Timing-netlist node predicates and names of rtm_misc: the port types a
// node implements, two-hop connections, the buried registers of a cell, the
// must-register rule and the hierarchy names nodes are reported by.
#include "rtm/config/rtm_misc.h"

#include <optional>
#include <string>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

// Answers questions about timing-netlist nodes for the rest of the retimer: which port types a
// node serves, whether an edge joins two nodes directly or through one more edge, which nodes of a
// cell are buried, whether a register has to stay, and what name to report. The buried answers
// share one path: a host node is mapped to its id in the slot manager's unified view, and that id
// indexes the manager's keeper-type table. The must-register rule starts from a slot instead,
// follows it to its keeper's recorded type, then applies the RAM, DSP and DDIO options. Naming
// reuses the buried test to decide when the atom's name comes first. Nothing here changes the
// netlists; results go to return values or are appended to the caller's vectors.
RTM_FILE_INIT();

using rtm_misc_detail::l_dsp_in_chain;
using rtm_misc_detail::l_is_active_wren_ram_with_mif;
using rtm_misc_detail::l_ram_in_ecc_mode;
using rtm_misc_detail::l_ram_in_forwarding_mode;
using rtm_misc_detail::l_ram_in_mixed_width_mode;

// ---------------------------------------------------------------------------
// Timing-netlist node predicates and names
// ---------------------------------------------------------------------------

namespace {
// A fan-in walk answers true at the first live edge whose source node's atom
// input term serves as the port type.
bool l_tdb_edges_implement_input_type(TDB_EDGE_ITER begin, TDB_EDGE_ITER end, DB_INPUT_PORT_TYPE type)
{
    for (; begin != end; ++begin) {
        const TDB_EDGE* edge = *begin;
        // Edge lists can hold null entries, so a null is skipped and does not end the walk.
        if (edge == nullptr) continue;
        const TDB_NODE* src = edge->get_src_node();
        const CDB_ATOM_ITERM* iterm = src == nullptr ? nullptr : src->get_iterm();
        if (iterm != nullptr && iterm->is_used_as(type)) return true;
    }
    return false;
}

// Appends the fan-out edges of the ids' live nodes that stay inside the cell.
void l_get_tdb_netlist_cell_edges_helper(const std::vector<int>& ids, const TDB_NETLIST_CELL* cell,
                                         const TDB_NETLIST* tdb_netlist, std::vector<const TDB_EDGE*>& out)
{
    // Edges are reached from their source node, so an edge that enters the cell from outside is
    // not collected here. An id without a live node is skipped.
    for (int id : ids) {
        const TDB_NODE* node = tdb_netlist->get_node(id);
        if (node == nullptr) continue;
        for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            if (edge == nullptr) continue;
            const TDB_NODE* dst = edge->get_dst_node(tdb_netlist);
            // The cell is compared by pointer, so the caller's cell has to come from this same
            // netlist.
            if (dst != nullptr && tdb_netlist->get_cell_from_tdb_node(dst) == cell) out.push_back(edge);
        }
    }
}
}  // namespace

// The node does not carry the port type itself: the input terms sit on the nodes that feed it.
// Clock inputs arrive on a separate edge list, so both lists are walked; with the synchronous list
// alone, a query for a clock port would miss the clock edges.
bool rtm_tdb_node_implements_input_type(const TDB_NODE* node, DB_INPUT_PORT_TYPE type)
{
    RTM_ASSERT(node != nullptr);
    return l_tdb_edges_implement_input_type(node->begin_synch_edges(), TDB_NODE::end_edges(), type) ||
           l_tdb_edges_implement_input_type(node->begin_clock_edges(), TDB_NODE::end_edges(), type);
}

// Mirror image of the input test: the output term is looked for on the nodes the edges lead to, so
// a node without fan-out implements no output type.
bool rtm_tdb_node_implements_output_type(const TDB_NODE* node, DB_OUTPUT_PORT_TYPE type)
{
    RTM_ASSERT(node != nullptr);
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const TDB_NODE* dst = edge == nullptr ? nullptr : edge->get_dst_node();
        const CDB_ATOM_OTERM* oterm = dst == nullptr ? nullptr : dst->get_oterm();
        if (oterm != nullptr && oterm->is_used_as(type)) return true;
    }
    return false;
}

// The edge must itself be one of the hops. With src A, dst C and a path A-B-C, both A-B and B-C
// answer true, and so does a direct A-C edge; an edge touching neither A at its start nor C at its
// end answers false. Direction matters, so callers that accept both directions call this twice
// with the nodes swapped.
bool rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(const TDB_EDGE* edge, const TDB_NODE* src,
                                                           const TDB_NODE* dst)
{
    RTM_ASSERT(edge != nullptr);
    const TDB_NODE* edge_src = edge->get_src_node();
    const TDB_NODE* edge_dst = edge->get_dst_node();
    const bool from_src = edge_src == src;
    const bool to_dst = edge_dst == dst;
    if (from_src && to_dst) return true;
    if (!from_src && !to_dst) return false;
    // The edge is the first hop, so the second is searched among the fan-out of its far end.
    if (from_src) return edge_dst != nullptr && edge_dst->fanout_edges().find_edge_with_destination(dst) != nullptr;
    if (!(dst == edge_dst)) MSG_INTERNAL_ERROR::report("dst == edge_dst", "RTM", __FILE__, __LINE__);
    // The edge is the last hop, so the first is searched backwards from its near end. Only
    // synchronous fan-in edges are looked at, not clock edges.
    return edge_src != nullptr && edge_src->synch_edges_find_edge_with_source(src) != nullptr;
}

// Appends to out without clearing it, in the order input, output, internal nodes, so a caller that
// reuses a vector must empty it first.
void rtm_get_tdb_netlist_cell_edges(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                    std::vector<const TDB_EDGE*>& out)
{
    if (cell == nullptr) MSG_INTERNAL_ERROR::report("cell", "RTM", __FILE__, __LINE__);
    if (tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist", "RTM", __FILE__, __LINE__);
    l_get_tdb_netlist_cell_edges_helper(cell->get_input_node_ids(tdb_netlist), cell, tdb_netlist, out);
    l_get_tdb_netlist_cell_edges_helper(cell->get_output_node_ids(tdb_netlist), cell, tdb_netlist, out);
    l_get_tdb_netlist_cell_edges_helper(cell->get_internal_node_ids(tdb_netlist), cell, tdb_netlist, out);
}

namespace {
// Debug lines of the must-register rule, with the node's id and name.
void l_must_register_msg(const char* format, RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // Tested before the name is built, so the string is not made when the option is off. A format
    // passed here must take a %d and then a %s.
    if (!RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value) return;
    RTM_DBG::msg(format, node.get_debug_id(), node.get_string_name(mgr.rnl_netlist()).c_str());
}

// The type the keeper-type table records for a unified-view id; UNKNOWN
// beyond its end.
RTM_NODE_TYPE l_recorded_type(int id, const RTM_DRIX_SLOT_MGR& mgr)
{
    const std::vector<RTM_NODE_TYPE>& types = mgr.node_types();
    // The sign is tested before the cast to size_t, so the -1 of a node without a mirror yields
    // UNKNOWN and not a huge index. With a table of 10 entries, id 9 is read and ids 10 and -1
    // give UNKNOWN.
    return id >= 0 && static_cast<size_t>(id) < types.size() ? types[static_cast<size_t>(id)] : RTM_NODE_TYPE_UNKNOWN;
}

// The unified-view id of a host node: its mirror's id when there is a
// retiming netlist (-1 when it has none), else its own.
int l_rnl_id_of_tdb_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    const RTM_NETLIST* rtm_netlist = mgr.rtm_netlist();
    if (rtm_netlist == nullptr) return node->get_id();
    const RTM_NODE* mirror = rtm_netlist->rtm_node_from_tdb_node(node);
    return mirror == nullptr ? -1 : mirror->get_id();
}

// A node of either kind as a handle of the manager's view; absent when it
// has no counterpart there.
RNL_NODE_P l_rnl_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // With a retiming netlist the view consists of its nodes, so the node is wrapped as it is;
    // otherwise the host node behind it has to stand in.
    if (mgr.rtm_netlist() != nullptr) return RNL_NODE_P(node);
    const TDB_NODE* host = node->is_tdb_backed() ? node->get_tdb_node() : nullptr;
    return host == nullptr ? RNL_NODE_P() : RNL_NODE_P(host);
}

RNL_NODE_P l_rnl_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    if (const RTM_NETLIST* rtm_netlist = mgr.rtm_netlist())
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rtm_netlist->rtm_node_from_tdb_node(node)));
    return RNL_NODE_P(node);
}

// A handle already belongs to the view. This overload lets the template below treat pointers and
// handles alike.
RNL_NODE_P l_rnl_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR&) { return node; }

bool l_is_present(const RTM_NODE* node) { return node != nullptr; }
bool l_is_present(const TDB_NODE* node) { return node != nullptr; }
bool l_is_present(RNL_NODE_P node) { return node.is_present(); }

[[noreturn]] void l_no_rnl_node() { MSG_INTERNAL_ERROR::report("rnl_node != nullptr", "RTM", __FILE__, __LINE__); }

// Whether a buried RAM or LUT-RAM must keep its register; nullopt when the
// RAM options leave it to the DSP and DDIO rules.
std::optional<bool> l_ram_must_register(RNL_NODE_P node, const CDB_ATOM_NODE* atom, const RTM_DRIX_SLOT_MGR& mgr)
{
    const bool roms = RTM_CFG::RTM_RETIME_ROMS.m_value;
    const bool rams = RTM_CFG::RTM_RETIME_RAMS.m_value;
    const bool all_rams = RTM_CFG::RTM_RETIME_ALL_RAMS.m_value;
    // Only with all three options off is the question passed on. Once one of them is on, this
    // function settles it with true or false, and the DDIO rule is not reached for this atom.
    if (!roms && !rams && !all_rams) return std::nullopt;
    const bool rom = (atom->is_ram() && CUT_RAM_UTIL::is_intrinsic_rom(atom)) ||
                     (atom->is_lutram() && CUT_DRIX_UTIL::is_lutram_intrinsic_rom(atom));
    // The options widen one another. ROMs alone covers intrinsic ROMs; RAMs covers LUT-RAMs and
    // RAMs that are not dual-clock; all-RAMs covers everything. A dual-clock RAM that is no ROM
    // therefore passes only with all-RAMs.
    const bool retimed =
        (roms && rom) || (rams && (atom->is_lutram() || !CUT_DRIX_UTIL::is_dual_clock_ram(atom))) || all_rams;
    if (!retimed) return false;
    if (!RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value && rtm_ram_has_mif(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it has a mif file.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_ECC_RAMS.m_value && l_ram_in_ecc_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in ECC mode.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value && l_ram_in_mixed_width_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in Mixed Width mode.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value && l_ram_in_forwarding_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in Forwarding mode.", node, mgr);
        return false;
    }
    // No option lifts this one: even with MIF RAMs enabled, a write enable tied to VCC together
    // with a file gives false.
    if (l_is_active_wren_ram_with_mif(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it has active wren and a mif.", node, mgr);
        return false;
    }
    l_must_register_msg("node %d (%s) is buried ram/lutram... must register.", node, mgr);
    return true;
}

// The cell's internal nodes that are live.
template <class F>
void l_for_each_internal_node(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist, F&& f)
{
    // Both pointers are required. The callback gets non-null nodes, so the lambdas below
    // dereference without a test.
    RTM_ASSERT(cell != nullptr && tdb_netlist != nullptr);
    for (int id : cell->get_internal_node_ids(tdb_netlist))
        if (const TDB_NODE* node = tdb_netlist->get_node(id)) f(node);
}
}  // namespace

// Stricter than the keeper variant below: it takes registers only, and a register without a
// counterpart in the unified view is an internal error, not a skip. Results are appended in the
// order of the cell's internal ids, which callers that index the first and second entry depend on
// for a stable pairing.
void rtm_get_buried_registers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                              const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out)
{
    l_for_each_internal_node(cell, tdb_netlist, [&](const TDB_NODE* node) {
        if (!node->is_reg()) return;
        const int id = l_rnl_id_of_tdb_node(node, mgr);
        if (id == -1) l_no_rnl_node();
        if (l_recorded_type(id, mgr) == RTM_NODE_TYPE_BURIED) out.push_back(node);
    });
}

// Collects any internal node recorded as buried, register or not, and passes over nodes that have
// no mirror. It can therefore return more nodes than the register variant for the same cell.
void rtm_get_buried_type_drix_keepers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                      const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out)
{
    l_for_each_internal_node(cell, tdb_netlist, [&](const TDB_NODE* node) {
        const int id = l_rnl_id_of_tdb_node(node, mgr);
        if (id != -1 && l_recorded_type(id, mgr) == RTM_NODE_TYPE_BURIED) out.push_back(node);
    });
}

template <class NODE>
bool rtm_get_node_must_register_buried_type(NODE node, const RTM_DRIX_SLOT_MGR& mgr)
{
    if (!l_is_present(node)) l_no_rnl_node();
    // The flag is tested before the view lookup, so a node that is not a register answers false
    // even when it has no counterpart; a register without one is an internal error.
    if ((node->get_flags() & TDB_NODE_FLAG_REG) == 0) return false;
    const RNL_NODE_P rnl_node = l_rnl_node(node, mgr);
    if (!rnl_node.is_present()) l_no_rnl_node();
    return l_recorded_type(rnl_node.get_debug_id(), mgr) == RTM_NODE_TYPE_BURIED;
}

// The template body lives in this source file, so the node kinds used elsewhere have to be
// instantiated here. A further kind needs its own line, plus l_is_present and l_rnl_node
// overloads.
template bool rtm_get_node_must_register_buried_type<const RTM_NODE*>(const RTM_NODE*, const RTM_DRIX_SLOT_MGR&);
template bool rtm_get_node_must_register_buried_type<const TDB_NODE*>(const TDB_NODE*, const RTM_DRIX_SLOT_MGR&);
template bool rtm_get_node_must_register_buried_type<RNL_NODE_P>(RNL_NODE_P, const RTM_DRIX_SLOT_MGR&);

// Decides in a fixed order: the early-retime answer for flip-flops, the A2C lock, then the buried
// rules by atom kind. Each stage that applies returns at once, so moving one changes the outcome
// for nodes that match several.
bool rtm_get_node_must_register_but_can_move(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early)
{
    if (!node.is_present() || !node.is_keeper()) return false;

    // The type comes from the keeper anchored at the slot, not from the node. An invalid or
    // unmapped slot leaves it UNKNOWN, and then only the A2C lock can still yield true.
    RTM_NODE_TYPE type = RTM_NODE_TYPE_UNKNOWN;
    const RTM_GENERIC_VECTOR_MAP& anchor_to_keeper = mgr.anchor_to_keeper();
    if (slot_id != RTM_DRIX_SLOT::INVALID_SLOT_ID && slot_id >= 0 &&
        anchor_to_keeper.exists(static_cast<unsigned int>(slot_id)))
        type = l_recorded_type(anchor_to_keeper.get(static_cast<unsigned int>(slot_id)), mgr);

    const CDB_ATOM_NODE* atom = mgr.rnl_netlist()->get_atom_from_node(node);
    if (atom == nullptr) return false;

    // In an early run the early-retime data has the last word on flip-flop slots: even an
    // A2C-locked register gets its answer from there. The singleton has to exist before such a
    // call.
    if (type == RTM_NODE_TYPE_FF && early) {
        const RTM_EARLY_RETIME* er_data = RTM_EARLY_RETIME::m_singleton;
        if (er_data == nullptr) MSG_INTERNAL_ERROR::report("er_data != nullptr", "RTM", __FILE__, __LINE__);
        return er_data->is_atom_min_reg_for_early_retime(atom);
    }
    // The lock holds whatever type was recorded, which is why it is tested before non-buried types
    // are turned away.
    if (node.is_reg() && rtm_is_locked_by_a2c(atom)) {
        l_must_register_msg("Marking node %d (%s) as must register due to A2C constraint", node, mgr);
        return true;
    }
    if (type != RTM_NODE_TYPE_BURIED) return false;

    if (atom->is_lutram() || atom->is_ram()) {
        // An empty answer falls through to the DDIO test below; a contained false ends the rule
        // here, so the optional must be tested for presence and not for its value.
        if (const std::optional<bool> answer = l_ram_must_register(node, atom, mgr)) return *answer;
    } else if (CUT_DRIX_UTIL::is_a_mac(atom) && RTM_CFG::RTM_RETIME_DSPS.m_value) {
        const bool in_chain = l_dsp_in_chain(atom);
        if (!RTM_CFG::RTM_RETIME_FP_DSPS.m_value && atom->is_fp_mac()) {
            l_must_register_msg("node %d (%s) is buried fp dsp... can't register.", node, mgr);
            return false;
        }
        // Fixed-point and floating-point chains have separate options. The floating-point chain
        // test further down is reached only when floating-point DSPs are enabled, since the first
        // test has already returned for the others.
        if (!RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value && atom->is_mac() && in_chain) {
            l_must_register_msg("node %d (%s) is buried dsp in chain... can't register.", node, mgr);
            return false;
        }
        if (!RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value && atom->is_fp_mac() && in_chain) {
            l_must_register_msg("node %d (%s) is buried fp dsp in chain... can't register.", node, mgr);
            return false;
        }
        l_must_register_msg("node %d (%s) is buried dsp... must register.", node, mgr);
        return true;
    }

    if ((atom->is_ddio_in() || atom->is_ddio_out()) && RTM_CFG::RTM_RETIME_DDIO.m_value) {
        l_must_register_msg("node %d (%s) is buried ddio... must register.", node, mgr);
        return true;
    }
    return false;
}

// Turns the two rules into a register count of 1 or 0. The second looks up the node's own recorded
// type, so a buried register still counts 1 when the options or the slot made the first rule say
// false. An absent handle passes the first as false and is an internal error in the second.
int rtm_get_node_min_reg(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early)
{
    if (rtm_get_node_must_register_but_can_move(node, slot_id, mgr, early)) return 1;
    return rtm_get_node_must_register_buried_type(node, mgr) ? 1 : 0;
}

// Tries name sources from the most specific to the least and stops at the first hit. The result is
// null when none of them has a name, and the string functions below then fall back to the node's
// own name.
const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    if (node == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    const TDB_NETLIST* tdb_netlist = mgr.tdb_netlist();
    if (tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist", "RTM", __FILE__, __LINE__);
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb_netlist, node);
    const HDB_INSTANCE_NAME* name = nullptr;
    // For timing pins, and on request for buried registers, the atom's name wins over the node's
    // own. The buried test comes last because it needs the node to have a counterpart in the
    // unified view.
    if (atom != nullptr &&
        (node->is_sta_pin() || (buried_by_atom && rtm_get_node_must_register_buried_type(node, mgr))))
        name = atom->get_instance_name();
    if (name == nullptr) name = node->get_iname();
    if (name == nullptr && node->get_oterm() != nullptr) name = node->get_oterm()->get_instance_name();
    if (name == nullptr && node->get_iterm() != nullptr) {
        // An input term is named after the term that drives it, which a constant input does not
        // have; the atom's name is then the last resort.
        const CDB_ATOM_OTERM* driver = node->get_iterm()->get_source(CDB_TRAVERSE::FLATTEN);
        if (driver != nullptr) name = driver->get_instance_name();
    }
    if (name == nullptr && atom != nullptr) name = atom->get_instance_name();
    return name;
}

const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    if (node == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    // A host-backed node takes the host path, so both views report the same name for it. Other
    // nodes have just their atom to offer.
    if (node->is_tdb_backed() && node->get_tdb_node() != nullptr)
        return rtm_get_instance_name_for_node(node->get_tdb_node(), mgr, buried_by_atom);
    const CDB_ATOM_NODE* atom = mgr.rtm_netlist() == nullptr ? nullptr : node->get_atom(mgr.rtm_netlist());
    return atom == nullptr ? nullptr : atom->get_instance_name();
}

namespace {
// A view handle as the host or the retiming node it stands for.
template <class F>
auto l_with_node_of_handle(RNL_NODE_P node, F&& f)
{
    if (!node.is_present()) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    // Both calls sit in one conditional expression, so f must compile for either pointer type and
    // return compatible types.
    return node.is_rtm() ? f(node.get_rtm_node()) : f(node.get_tdb_node());
}

// A node's own name in its netlist, the fallback of the instance-based name.
std::string l_own_name(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    std::string out;
    node->get_string_name(mgr.tdb_netlist(), out, 0);
    return out;
}

std::string l_own_name(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    return node->get_string_name(mgr.rtm_netlist());
}

template <class NODE>
std::string l_instance_based_string(NODE node, const RTM_DRIX_SLOT_MGR& mgr, bool buried_by_atom)
{
    if (const HDB_INSTANCE_NAME* name = rtm_get_instance_name_for_node(node, mgr, buried_by_atom))
        return name->get_short_hpath(0);
    return l_own_name(node, mgr);
}
}  // namespace

const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    return l_with_node_of_handle(node, [&](auto n) { return rtm_get_instance_name_for_node(n, mgr, buried_by_atom); });
}

std::string rtm_get_instance_based_string_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom)
{
    return l_instance_based_string(node, mgr, buried_by_atom);
}

std::string rtm_get_instance_based_string_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom)
{
    return l_instance_based_string(node, mgr, buried_by_atom);
}

std::string rtm_get_instance_based_string_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr, bool buried_by_atom)
{
    return l_with_node_of_handle(node, [&](auto n) { return l_instance_based_string(n, mgr, buried_by_atom); });
}

// A null node gives an empty string. Unlike the functions above, this one needs no slot manager.
std::string rtm_tdb_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(name, 0);
    return name;
}
