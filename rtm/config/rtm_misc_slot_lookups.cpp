// Register-slot lookups of rtm_misc: the single node that feeds a node, the
// atom output term a slot stands for, the report category of a slot and the
// register capacity of a node's slot in the dual graph.
#include "rtm/config/rtm_misc.h"

#include <string>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

// Answers questions about single slots from the netlist view and the slot manager, keeping no
// state of its own. The edge-flag test steers two opposite walks: upstream through
// l_get_single_parent_node until a latch or an output term turns up, and downstream over fan-outs
// until an input term turns up. Both walks are bounded by the number of slot ids. The category and
// capacity lookups do not walk; they build a keeper slot from the node and read it. Inconsistent
// structure ends in an assertion or internal error, while some missing atoms or ports give a null
// result.
RTM_FILE_INIT();

namespace {
// An edge can carry several of these bits, so the order of the tests decides its class. In the
// parent search 0x3 counts as added_tpd, not as cut, and 0x20000001 counts as cut, not as scc.
constexpr unsigned int EDGE_CUT = 0x1u;
constexpr unsigned int EDGE_ADDED_TPD = 0x2u;
constexpr unsigned int EDGE_SCC = 0x20000000u;

// The view's edge flags decide which single fan-in is the parent.
bool l_has(RNL_EDGE_P edge, unsigned int flag) { return (edge.get_flags() & flag) != 0; }

template <class NODE, class NETLIST>
NODE l_get_single_parent_node(NODE node, const NETLIST* netlist);

// The one node feeding a node: its only fan-in; among several the last plain
// one, else the last scc one, else the last cut one, else (after the
// developer assertion) the last added_tpd one; without fan-ins of that walk
// the first synchronous input.
template <>
RNL_NODE_P l_get_single_parent_node<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node, const RNL_NETLIST* netlist)
{
    std::vector<RNL_EDGE_P> fanins;
    for (RNL_EDGE_ITER it = node.begin_fanin(netlist); it != RNL_NODE_P::end_fanin(); ++it) fanins.push_back(*it);
    RNL_EDGE_P edge;
    // A sole fan-in is taken whatever its flags, even if it is cut or added_tpd; the ranking below
    // applies only when there is a choice.
    if (fanins.size() == 1) {
        edge = fanins.front();
    } else if (fanins.size() > 1) {
        RNL_EDGE_P plain, scc, cut, added_tpd;
        // Each variable is overwritten as the loop goes on, so the last edge of a class wins.
        // Fan-ins with flags 0, 0x1 and 0 leave the third edge in plain, and the cut one is not
        // used.
        for (RNL_EDGE_P e : fanins) {
            if (e == nullptr) continue;
            if (l_has(e, EDGE_ADDED_TPD))
                added_tpd = e;
            else if (l_has(e, EDGE_CUT))
                cut = e;
            else if (l_has(e, EDGE_SCC))
                scc = e;
            else
                plain = e;
        }
        // The chain may end in a null cut, which means that the fan-ins were all added_tpd or
        // null.
        edge = plain != nullptr ? plain : scc != nullptr ? scc : cut;
        if (edge == nullptr) {
            const std::string name = node.get_string_name(netlist);
            RTM_DEV_ASSERT(false, "node (id=%d) %s has no usable fanin", node.get_debug_id(), name.c_str());
            // Where the assertion above returns, the walk goes on through the added_tpd edge. The
            // internal error is left for the case in which every collected edge was null.
            edge = added_tpd;
            if (edge == nullptr)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "node (id=%d) %s has no fanins",
                                                node.get_debug_id(), name.c_str());
        }
    } else {
        // Synchronous inputs are a separate walk that ends at the same marker as the fan-ins. Of
        // several, the first is taken.
        const RNL_EDGE_ITER synch = node.begin_synch_edges(netlist);
        if (synch == RNL_NODE_P::end_fanin())
            MSG_INTERNAL_ERROR::report("Expected a synch edge!", "RTM", __FILE__, __LINE__);
        edge = *synch;
    }
    // The branches for one fan-in and for a synchronous input do not test their edge for null, so
    // this catches it before the source node is read.
    RTM_ASSERT(edge);
    const RNL_NODE_P parent = edge.get_src_node(netlist);
    RTM_ASSERT(parent);
    return parent;
}

// The output term of a latch atom.
const CDB_ATOM_OTERM* l_latch_oterm(const CDB_ATOM_NODE* atom)
{
    // The term typed as register output is preferred, and the first term stands in when there is
    // none. An atom without terms gives null, which the caller asserts against.
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (oterm == nullptr && !atom->oterms().empty()) oterm = atom->oterms().front().get();
    return oterm;
}
}  // namespace

// Dispatches on the slot type: register and output-terminal slots go through their atom and
// recorded port, an input-term slot through its source, and an RE slot through its pre-placed atom
// or a walk over the view. Callers must be ready for null, which comes back when the atom is
// missing or the recorded port type is out of range. Other slot types are an internal error. The
// last parameter is not read.
CDB_ATOM_OTERM* rtm_get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr, DYGR_DIE_INFO*)
{
    const RNL_NETLIST* view = mgr.rnl_netlist();
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            if (atom == nullptr) return nullptr;
            const RTM_INVARIANT_OTERM& inv = slot.get_invariant_oterm();
            // The recorded type is checked against the largest enumerator before the cast to int,
            // so an out-of-range number never reaches the atom's lookup.
            if (inv.m_type > static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>())) return nullptr;
            return atom->get_output_term_by_type(static_cast<int>(inv.m_type), inv.m_index);
        }
        case RTM_NODE_TYPE_ITERM: {
            const CDB_ATOM_ITERM* iterm = slot.get_iterm_safe(mgr);
            RTM_ASSERT(iterm != 0);
            return iterm->get_source(CDB_TRAVERSE::FLATTEN);
        }
        case RTM_NODE_TYPE_RE: {
            // A pre-placed register has its output read directly from the atom; the walks below
            // serve the remaining RE slots.
            if (slot.is_drix_pre_placed()) {
                const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
                return atom == nullptr ? nullptr : atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
            }
            const unsigned int gid = slot.get_re_gid();
            const RNL_NODE_P anchor_node = view->find_node(slot.get_id());
            RTM_ASSERT(anchor_node != nullptr);
            if (mgr.drix_util().get_lab_drix_type(gid) == 2) {
                // A register at a block input: the driver of the input it feeds.
                RNL_NODE_P node = anchor_node;
                // Visited nodes are not marked, so this bound is what ends a walk caught in a
                // loop. With 10 slot ids max_steps is 11: steps 0 to 11 examine twelve nodes, and
                // step 12 raises the error.
                const unsigned long long max_steps = mgr.get_num_slot_ids() + 1;
                for (unsigned long long steps = 0;; ++steps) {
                    if (steps > max_steps)
                        MSG_INTERNAL_ERROR::report_varg(
                            "RTM", __FILE__, __LINE__, "node (id=%d) %s has no input term downstream",
                            anchor_node.get_debug_id(), anchor_node.get_string_name(view).c_str());
                    // The start node is tested too, so an anchor that has an input term itself
                    // returns without a step.
                    if (const CDB_ATOM_ITERM* iterm = node.get_iterm()) return iterm->get_source(CDB_TRAVERSE::FLATTEN);
                    // The first fan-out that is neither cut nor scc is followed at once, otherwise
                    // the last cut one. Flags 0x20000000 then 0x1 select the second edge, while
                    // 0x20000000 alone leaves nothing to follow. Unlike in the parent search,
                    // added_tpd is not tested, so an edge with only that flag is followed like a
                    // plain one.
                    RNL_EDGE_P take, last_cut;
                    for (RNL_EDGE_RANGE r = node.fanouts(view); r.first != r.second; ++r.first) {
                        const RNL_EDGE_P e = *r.first;
                        if (e == nullptr) continue;
                        if (!l_has(e, EDGE_CUT) && !l_has(e, EDGE_SCC)) {
                            take = e;
                            break;
                        }
                        if (l_has(e, EDGE_CUT)) last_cut = e;
                    }
                    if (take == nullptr) take = last_cut;
                    if (take == nullptr)
                        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                        "node (id=%d) %s has no usable fanout", node.get_debug_id(),
                                                        node.get_string_name(view).c_str());
                    const RNL_NODE_P child = take.get_dst_node(view);
                    RTM_ASSERT(child);
                    node = child;
                }
            }
            // Otherwise the output term upstream of the slot's keeper. A walk
            // longer than the view has nodes runs in a loop without any.
            RNL_NODE_P node = mgr.get_keeper_site_from_anchor_node(anchor_node);
            // An anchor without a keeper site starts the walk itself.
            if (node == nullptr) node = anchor_node;
            const unsigned long long max_steps = mgr.get_num_slot_ids() + 1;
            for (unsigned long long steps = 0;; ++steps) {
                if (steps > max_steps)
                    MSG_INTERNAL_ERROR::report_varg(
                        "RTM", __FILE__, __LINE__, "node (id=%d) %s has no output term upstream",
                        anchor_node.get_debug_id(), anchor_node.get_string_name(view).c_str());
                // Latches come before the general output-term test because their term is chosen
                // from the atom by l_latch_oterm, not read from the node.
                if (node.is_latch()) {
                    const CDB_ATOM_NODE* atom = view->get_atom_from_node(node);
                    RTM_ASSERT(atom != 0);
                    const CDB_ATOM_OTERM* oterm = l_latch_oterm(atom);
                    RTM_ASSERT(oterm != 0);
                    return const_cast<CDB_ATOM_OTERM*>(oterm);
                }
                if (const CDB_ATOM_OTERM* oterm = node.get_oterm()) return const_cast<CDB_ATOM_OTERM*>(oterm);
                // The helper asserts that the parent exists, so node needs no null test at the top
                // of the loop.
                node = l_get_single_parent_node<RNL_NODE_P, RNL_NETLIST>(node, view);
            }
        }
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Doesn't know oterm of slot type = %s",
                                    RTM_DRIX_SLOT::get_node_type_string(slot.get_type()));
}

// Returns a string literal that the caller must not free, or null when the node is no keeper site
// or an input-term slot has no atom. Slot types without a case below, such as
// RTM_NODE_TYPE_FREE_FF, are an internal error.
const char* rtm_slot_cat_string(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr)
{
    if (mgr.get_drix_type_if_keeper_site(node) == RTM_NODE_TYPE_UNKNOWN) return nullptr;
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, mgr);
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
            return "FF";
        case RTM_NODE_TYPE_ITERM: {
            const CDB_ATOM_ITERM* iterm = slot.get_invariant_iterm().m_iterm;
            const CDB_ATOM_NODE* atom = iterm == nullptr ? nullptr : iterm->get_my_node();
            if (atom == nullptr) return nullptr;
            const int type = iterm->get_port_type();
            if (atom->is_lutcell_comb()) return type == 2 || type == 3 || type == 273 ? "CARRY" : "LEIM";
            // Port types 8, 30 and 33 decide on their own, while type 6 also needs the clear query
            // to answer true; a type 6 input for which it answers false is reported as LEIM.
            if (atom->is_ff()) {
                // The thread-safe form: reports are built in parallel loops too.
                const bool ce_or_sclr = type == 8 || type == 30 || type == 33 ||
                                        (type == 6 && CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, true));
                return ce_or_sclr ? "CE/SC" : "LEIM";
            }
            return "LEIM";
        }
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = slot.get_re_gid();
            if (gid == DEV_ILLEGAL_GLOBAL_ID) return "RE??";
            const DEV_ELEMENT_ENUM kind = rtm_get_enum_from_gid(gid);
            if (rtm_is_dim_re(kind)) return "DIM";
            if (rtm_is_lim_re(kind)) return "LIM";
            if (rtm_is_leim_re(kind)) return "LEIM";
            return "RE?";
        }
        case RTM_NODE_TYPE_BURIED:
            return "BURIED";
        case RTM_NODE_TYPE_LATCH:
            return "LATCH";
        case RTM_NODE_TYPE_I_TERMINAL:
            return "ITERM_TERM";
        case RTM_NODE_TYPE_O_TERMINAL:
            return "OTERM_TERM";
        case RTM_NODE_TYPE_B_TERMINAL:
            return "BURIED_TERM";
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "type: %d", static_cast<int>(slot.get_type()));
}

// Finds the dual-graph edge that belongs to the node's keeper slot and reads its capacity. The
// graph must already hold an edge for that slot; the assertion stops an invalid id before it is
// used to fetch the edge.
int rtm_node_capacity(RNL_NODE_P node, const RTM_DUAL_GRAPH* graph, const RTM_DRIX_SLOT_MGR& mgr)
{
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, mgr);
    const unsigned int edge_id = static_cast<unsigned int>(graph->find_edge(slot));
    // A local name, so that the message reads "is_valid_edge_id(edge_id)".
    const auto is_valid_edge_id = [graph](unsigned int id) { return graph->is_valid_edge_id(id); };
    RTM_ASSERT(is_valid_edge_id(edge_id));
    return graph->get_edge(edge_id).get_reg_capacity();
}
