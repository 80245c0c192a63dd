// What a finished run did to the atoms: the retiming value per atom and its
// histogram, the slots filled beyond one register, and the per-slot offsets
// the atom-netlist writer reads.
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"

// Reads the finished retiming solution back in terms of atoms and slots. For atoms,
// find_r_value_helper() condenses the r values of the nodes around an atom into one number, and
// print_r_value_statistics() counts these by atom type and can list the atoms. For slots, the
// register count after retiming follows from the r values at both ends of an edge, which the
// excess dump checks and build_reg_maps() stores for later lookup. The solution and graphs are
// only read; what changes is the log, the node file and the offset map.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

const char* const l_separator = "--------------------------------------------";

const char* l_log_name(int type)
{
    // Covers more types than l_file_name(), and an unlisted type still gets a printable name,
    // because the histogram shows every type it has counted.
    switch (type) {
        case 20:
            return "DDIO_IN";
        case 22:
            return "DDIO_OUT";
        case 31:
            return "FF";
        case 32:
            return "FP_MAC";
        case 202:
            return "LUTCELL_COMB";
        case 213:
            return "LUTRAM";
        case 215:
            return "MAC";
        case 224:
            return "RAM";
        default:
            return "UNKNOWN";
    }
}

// The name in the retimed-atom file; null for types not written.
const char* l_file_name(int type)
{
    switch (type) {
        case 31:
            return "FF";
        case 32:
            return "Floating-point DSP";
        case 202:
            return "LUT";
        case 213:
            return "LUTRAM";
        case 215:
            return "Fixed-point DSP";
        case 224:
            return "Block RAM";
        default:
            return nullptr;
    }
}

// The solution the per-slot readers use: the checkpoints' own with
// RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.
const RTM_RETIMING_SOLUTION& l_solution(const RTM_FLOW_STATE& state)
{
    // Only build_reg_maps() goes through this choice. The atom statistics and the excess dump read
    // the cumulative solution directly, so with the option on they can show other values than the
    // map.
    if (CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
        const RTM_RETIMING_SOLUTION* m_debug_cumulative_solution = state.debug_cumulative_solution();
        RTM_ASSERT(m_debug_cumulative_solution);
        return *m_debug_cumulative_solution;
    }
    RTM_ASSERT(state.cumulative_solution() != nullptr);
    return *state.cumulative_solution();
}

using COUNTS = std::map<int, unsigned long long>;
using LISTS = std::map<int, std::vector<const CDB_ATOM_NODE*>>;

}  // namespace

// ---------------------------------------------------------------------------
// Retiming value of an atom
// ---------------------------------------------------------------------------

bool RTM_FLOW::find_r_value_helper(const CDB_ATOM_NODE* atom, int& r, unsigned long long* bypassed) const
{
    // Looks for the dual-graph node before the atom and the one after it, then derives r from
    // their two values. Returns false and leaves r untouched when neither side has a node. The
    // caller's bypass counter is added to, not reset, and may be null.
    RTM_ASSERT(m_flow_state != nullptr && atom != nullptr);
    const TDB_NETLIST* tdb_netlist = m_flow_state->tdb_netlist();
    RTM_ASSERT(tdb_netlist != nullptr);
    RTM_ASSERT(m_flow_state->cumulative_solution() != nullptr);
    RTM_ASSERT(m_flow_state->node_to_rdg_node_id_available());
    const RTM_RETIMING_SOLUTION& solution = *m_flow_state->cumulative_solution();
    const NODE_TO_RDG_NODE_ID& map = *m_flow_state->node_to_rdg_node_id();
    const RTM_NETLIST* rtm_netlist = m_flow_state->rtm_netlist();
    const bool rtm_based = m_flow_state->rnl_netlist() != nullptr && m_flow_state->rnl_netlist()->is_rtm_based();

    // The dual-graph node of a host timing node, through the view.
    auto rdg_node_of = [&](const TDB_NODE* tdb_node) {
        RNL_NODE_P rnl_node(tdb_node);
        // When the netlist view is based on the retiming netlist, the id map expects its nodes, so
        // the host node is translated first. Otherwise the host node is wrapped as it is.
        if (rtm_based) {
            RTM_ASSERT(rtm_netlist != nullptr);
            rnl_node = RNL_NODE_P(rtm_netlist->rtm_node_from_tdb_node(tdb_node));
            RTM_ASSERT(rnl_node);
        }
        return map.get_id(rnl_node);
    };

    RDG_NODE_ID n_in = RDG_INVALID_NODE_ID;
    for (const auto& iterm : atom->iterms()) {
        if (iterm == nullptr || !iterm->is_connected() || !rtm_is_primary_signal_iterm(iterm.get())) continue;
        const TDB_NODE* node = tdb_netlist->get_tdb_node_from_iterm(iterm.get());
        if (node == nullptr) continue;
        n_in = rdg_node_of(node);
        // The first connected primary input with a node decides; further inputs are not compared
        // with it. The outputs below are handled the same way.
        if (n_in != RDG_INVALID_NODE_ID) break;
    }
    RDG_NODE_ID n_out = RDG_INVALID_NODE_ID;
    for (const auto& oterm : atom->oterms()) {
        if (oterm == nullptr || !cdb_is_connected(oterm.get(), CDB_TRAVERSE::FLATTEN)) continue;
        const TDB_NODE* node = tdb_netlist->get_tdb_node_from_oterm(oterm.get());
        if (node == nullptr) continue;
        n_out = rdg_node_of(node);
        if (n_out != RDG_INVALID_NODE_ID) break;
    }
    if (n_in == RDG_INVALID_NODE_ID && n_out == RDG_INVALID_NODE_ID) return false;
    // A side without a node counts as r = 0, that is, as not moved.
    const int r_in = n_in == RDG_INVALID_NODE_ID ? 0 : solution.get_r(n_in);
    const int r_out = n_out == RDG_INVALID_NODE_ID ? 0 : solution.get_r(n_out);

    // An atom that is not a flip-flop takes the value of its output side, and the input side only
    // serves when the output has no node.
    if (!atom->is_ff()) {
        r = n_out == RDG_INVALID_NODE_ID ? r_in : r_out;
        return true;
    }
    // A flip-flop lies on an edge between two nodes and may see two values. Equal values leave its
    // one register in place.
    if (r_out == r_in) {
        r = r_out;
    } else if (static_cast<int64_t>(r_out) == static_cast<int64_t>(r_in) + 1) {
        // The register was bypassed.
        if (bypassed != nullptr) ++*bypassed;
        // Takes the value farther from zero: the pair (0, 1) gives 1 and (-1, 0) gives -1. A
        // bypassed flip-flop thus does not end up among the unmoved atoms at r = 0.
        r = r_in >= 0 ? r_out : r_in;
    } else {
        // For other pairs the input side wins unless it is zero: (2, 5) gives 2 and (0, -3) gives
        // -3. As the two values differ, the result is not zero. The message appears only when the
        // input side was used.
        r = r_in != 0 ? r_in : r_out;
        if (r_in != 0 && CFG::RTM_REPORT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg("Unexpected r value pair (%d, %d) for FF atom \"%s\".", r_in, r_out,
                         atom->get_string_hpath().c_str());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Histogram
// ---------------------------------------------------------------------------

void RTM_FLOW::print_r_value_statistics()
{
    RTM_DBG::msg("Collecting r value stats...");
    RTM_ASSERT(m_atom_netlist);
    RTM_ASSERT(m_flow_state);
    const bool verbose = CFG::RTM_PRINT_R_VALUE_STATS_DEBUG_VERBOSE.m_value;
    const bool include_ff_lut = CFG::RTM_PRINT_R_VALUE_STATS_DEBUG_VERBOSE_INCLUDE_FF_LUT.m_value;
    const bool dump_nodes = CFG::RTM_DUMP_RETIMED_NODES.m_value;

    // Keyed by basic type in the host's hash order, r values in order.
    KTL_HASH_LITE<int, COUNTS> counts;
    KTL_HASH_LITE<int, LISTS> lists;
    // Summed over all atoms, but only flip-flops reach the branch that raises it, which is why it
    // is printed under type 31 alone.
    unsigned long long bypassed = 0;
    for (CDB_ATOM_ITERATOR<false> it(m_atom_netlist, CDB_TRAVERSE::FLATTEN); !it.at_end(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (atom == nullptr || !rtm_atom_is_retimable(atom)) continue;
        int r = 0;
        // An atom without a node on either side has no r value and is missing from the totals as
        // well.
        if (!find_r_value_helper(atom, r, &bypassed)) continue;
        const int type = atom->get_basic_type();
        ++counts[type][r];
        if (!verbose && !dump_nodes) continue;
        // Flip-flops and LUTs are kept out of the lists when only the verbose print would read
        // them and it leaves them out. The node file does need them, so with dump_nodes set they
        // are stored.
        if (verbose && !include_ff_lut && !dump_nodes && (atom->is_ff() || atom->is_lutcell_comb())) continue;
        lists[type][r].push_back(atom);
    }

    RTM_DBG::msg("%s", l_separator);
    RTM_DBG::msg("  R Value Stats");
    RTM_DBG::msg("%s", l_separator);
    for (const auto& entry : counts) {
        const int type = entry.first;
        RTM_DBG::msg("\tAtom type: %s", l_log_name(type));
        unsigned long long total_num_atom = 0;
        unsigned long long zero = 0;
        for (const auto& [value, n] : entry.second) {
            RTM_DBG::msg("\t   r = %d : %llu", value, n);
            total_num_atom += n;
            if (value == 0) zero += n;
        }
        RTM_DBG::msg("\t   Total : %llu", total_num_atom);
        if (type == 31) RTM_DBG::msg("\t   Total bypassed : %llu", bypassed);
        // A type enters the table only together with a counted atom, so the total is at least 1
        // and the division below is defined. Three atoms at r = 0 out of four print as 75.00.
        RTM_ASSERT(total_num_atom);
        RTM_DBG::msg("\t   Percent r0 : %.2f", 100.0 * static_cast<double>(zero) / static_cast<double>(total_num_atom));
    }
    RTM_DBG::msg("%s", l_separator);

    if (verbose) {
        RTM_DBG::msg("  R Value Stats Atom List");
        RTM_DBG::msg("%s", l_separator);
        for (const auto& entry : lists) {
            const int type = entry.first;
            RTM_DBG::msg("\tAtom type: %s", l_log_name(type));
            // The lists may hold these types for the node file alone. Their heading is still
            // printed, without the atoms.
            if ((type == 31 || type == 202) && !include_ff_lut) continue;
            for (const auto& [value, atoms] : entry.second) {
                RTM_DBG::msg("\t   r = %d: ", value);
                for (const CDB_ATOM_NODE* atom : atoms) RTM_DBG::msg("\t      %s", atom->get_string_hpath().c_str());
            }
        }
        RTM_DBG::msg("%s", l_separator);
    }

    // The log part is finished here. The file is written only on request and not in the skyhop
    // flow.
    if (!dump_nodes || m_flow_state->is_skyhop_flow()) return;
    FIO_PATH path("retimed_nodes");
    path.extension("txt");
    const std::string full = path.fullpath();
    // An older file of the same name is overwritten. Failure to open it costs only the file: it is
    // logged and the method returns.
    std::ofstream file(full, std::ios::out | std::ios::trunc);
    if (!file) {
        RTM_DBG::msg("Cannot open file %s", full.c_str());
        return;
    }
    RTM_DBG::msg("Dumping retimed nodes to %s", full.c_str());
    for (const auto& entry : lists) {
        // The set sorts the names and drops duplicates, so the order within a type does not depend
        // on the netlist traversal. Atoms with r = 0 were not retimed and are left out.
        std::set<std::string> names;
        for (const auto& [value, atoms] : entry.second)
            if (value != 0)
                for (const CDB_ATOM_NODE* atom : atoms) names.insert(atom->get_string_hpath());
        const char* name = l_file_name(entry.first);
        // A type without moved atoms, or without a file name, gets no heading either.
        if (names.empty() || name == nullptr) continue;
        file << "Node type: " << name << '\n';
        for (const std::string& n : names) file << '\t' << n << '\n';
    }
}

// ---------------------------------------------------------------------------
// Over-capacity slots
// ---------------------------------------------------------------------------

void RTM_FLOW::dump_excess_reg_usage()
{
    RTM_ASSERT(m_flow_state != nullptr);
    dump_excess_reg_usage(*m_flow_state);
}

void RTM_FLOW::dump_excess_reg_usage(const RTM_FLOW_STATE& state)
{
    // Without a positive base register count per node the dump is skipped. In the early retimer it
    // also needs that flow's verbose option.
    if (CFG::RTM_BASE_NUM_REG_PER_NODE.m_value <= 0) return;
    if (state.is_in_early_rtm() && !CFG::RTM_EARLY_RETIMER_VERBOSE.m_value) return;
    RTM_ASSERT(state.dual_graph() != nullptr && state.drix_slot_mgr() != nullptr);
    RTM_ASSERT(state.cumulative_solution() != nullptr);
    const RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *state.drix_slot_mgr();
    const RTM_RETIMING_SOLUTION& solution = *state.cumulative_solution();
    RTM_DBG::msg("Dump of over-capacity registers:");
    const unsigned int num_edges = dual_graph.get_num_edges();
    for (unsigned int id = 0; id < num_edges; ++id) {
        const RDG_EDGE& edge = dual_graph.get_edge(id);
        // Registers on an edge after retiming are r(source) - r(destination) + the original count.
        // With one register, r values 2 and 0 give 3, which is printed; 0 and 1 give 0, an emptied
        // slot; 0 and 2 give -1, which is marked as negative. The cast on the first operand makes
        // the whole sum 64-bit.
        const int64_t n = static_cast<int64_t>(solution.get_r(edge.get_src_node_id())) -
                          solution.get_r(edge.get_dst_node_id()) + edge.get_reg_count();
        // Zero or one register is the normal case. A negative count cannot be built and is shown
        // along with the overfull slots.
        if (n <= 1 && n >= 0) continue;
        const std::string text = slots.get_slot_from_slot_id(edge.get_drix_slot_id()).get_detailed_string(slots);
        RTM_DBG::msg("%ld reg at %s%s", static_cast<long>(n), text.c_str(), n < 0 ? " (negative)" : "");
    }
}

// ---------------------------------------------------------------------------
// Register maps
// ---------------------------------------------------------------------------

void RTM_FLOW::build_reg_maps()
{
    RTM_ASSERT(m_flow_state != nullptr);
    build_reg_maps(*m_flow_state);
}

void RTM_FLOW::build_reg_maps(RTM_FLOW_STATE& state)
{
    // The map must have been created with make_offset_map() beforehand; this method fills it but
    // does not create it.
    KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>* offsets = state.offset_map();
    if (offsets == nullptr)
        MSG_INTERNAL_ERROR::report("m_flow_state->offset_map() != nullptr", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(state.dual_graph() != nullptr && state.drix_slot_mgr() != nullptr);
    const RTM_RETIMING_SOLUTION& solution = l_solution(state);
    const RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *state.drix_slot_mgr();
    RTM_DONT_TOUCH_MGR* dont_touch = state.dont_touch_mgr();
    const unsigned int num_edges = dual_graph.get_num_edges();
    for (unsigned int id = 0; id < num_edges; ++id) {
        const RDG_EDGE& edge = dual_graph.get_edge(id);
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(edge.get_drix_slot_id());
        const RTM_NODE_TYPE type = slot.get_type();
        // Only slots of these four types get an entry. get_retime_offset() reports an error for a
        // slot of another type or one skipped below, so readers have to apply the same selection.
        if (type != RTM_NODE_TYPE_FF && type != RTM_NODE_TYPE_ITERM && type != RTM_NODE_TYPE_RE &&
            type != RTM_NODE_TYPE_FREE_FF)
            continue;
        // Clock-enable loop-back and Q-feedback flip-flop slots.
        if (type == RTM_NODE_TYPE_FF && slot.is_ff_virtual()) continue;
        if (dont_touch != nullptr) {
            const RTM_DONT_TOUCH* dt = dont_touch->get_dont_touch(slot);
            if (dt != nullptr && dt->m_types.test(RTM_DONT_TOUCH::DT_USELESS)) continue;
        }
        const int slot_id = edge.get_drix_slot_id();
        // Entries already present stay as they are: the first edge of a slot wins, and a second
        // call on the same map adds missing slots but does not refresh old values. After the
        // solution has changed, a new map is needed.
        if (offsets->exists(slot_id)) continue;
        // A slot of a selected type must lead to an output term, which is stored with the offsets
        // so that a reader need not derive it again.
        const CDB_ATOM_OTERM* oterm = rtm_get_atom_oterm_from_slot(slot, slots, state.dygr_die_info());
        RTM_ASSERT(oterm != nullptr);
        RTM_RETIME_OFFSETS entry;
        // Both end values are kept instead of their difference. The pair (3, 2) and the pair (1,
        // 0) both add one register to the slot, but they remain distinguishable to the reader.
        entry.m_src_r = solution.get_r(edge.get_src_node_id());
        entry.m_dst_r = solution.get_r(edge.get_dst_node_id());
        entry.m_oterm = oterm;
        offsets->insert(slot_id, entry);
    }
}
