/*
 * Adds routing-element nodes to the retiming netlist by replacing the single retiming edge that
 * mirrors an interconnect timing edge with a chain holding one node per routing hop. The driver at
 * the end visits the timing nodes by id; for each one l_visit_node either claims it as a
 * logic-block register site, gives a register output a node of its own, or passes its input
 * connection on to l_expand_connection. That function unlinks the mirror, has the chain built from
 * the destination up towards the source, hooks the top to the source and copies the loop and cut
 * marks across. The gid registry of the retiming netlist is the shared state: a chain that reaches
 * a gid which already has a node joins it there, so routes with a common trunk share nodes. Timing
 * and retiming nodes must already correspond when the walk starts, since lookups from one to the
 * other are checked.
 */
#include "rtm/conversion/rtm_netlist_drix_utils.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "host/tdb/tdb_node_info.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/conversion/rtm_tdb_drix_utils_internal.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

RTM_FILE_INIT();

const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> rtm_netlist_drix_utils_dedicated_iterms_empty_set;

namespace {

// --- File settings, read once at load -----------------------------------------------------------

bool l_read_new_repop_ea()
{
    // "pti_new_repop_ea" is only read when "fmorl_force_repop_ea" is on.
    return cfg_is_on("fmorl_force_repop_ea", true) && cfg_is_on("pti_new_repop_ea", true);
}

// Has to be true for an expansion to go through: l_expand_connection checks it before it unlinks a
// mirror edge, so with either setting off the first connection that gets that far is reported as
// an internal error.
const bool s_new_repop_ea = l_read_new_repop_ea();
// Decides where the hop trace of a connection starts when its input belongs to a marked register.
// On, the first input with a leaf hop is taken; off, all marked registers fed on their data input
// are passed before the lookup.
const bool s_pti_drix_add_res_check_skip_on_iterm_re_hop_id =
    cfg_is_on("pti_drix_add_res_check_skip_on_iterm_re_hop_id", true);
const bool s_pti_disable_drix_carry = cfg_is_on("pti_disable_drix_carry", false);
// On by default, unlike its neighbours. It matters only while s_pti_disable_drix_carry is off,
// because that one already rules out every carry site.
const bool s_pti_disable_cross_sector_drix_carry = cfg_is_on("pti_disable_cross_sector_drix_carry", true);
const bool s_pti_disable_drix_sclr = cfg_is_on("pti_disable_drix_sclr", false);
const bool s_pti_disable_drix_ena = cfg_is_on("pti_disable_drix_ena", false);
const bool s_pti_disable_lutram_drix_ena = cfg_is_on("pti_disable_lutram_drix_ena", false);
const bool s_pti_disable_lutram_drix_sclr = cfg_is_on("pti_disable_lutram_drix_sclr", false);
// Guards the whole group of site filters in l_skip_lab_drix_node, so that the node name is not
// built when no filter is on. A new disable setting has to be added here too, or it has no effect
// when it is the only one set.
const bool s_pti_disable_something = s_pti_disable_drix_carry || s_pti_disable_cross_sector_drix_carry ||
                                     s_pti_disable_drix_sclr || s_pti_disable_drix_ena ||
                                     s_pti_disable_lutram_drix_ena || s_pti_disable_lutram_drix_sclr;
// Together with the next setting this controls how far l_set_re_edge_flags spreads marks. With the
// defaults a cut mark goes only on the edge entering the destination, while an scc mark goes on
// the whole chain. With both on, the walk ends after that first edge.
const bool s_rtm_drix_set_cut_flags_only_on_iterm_edge = cfg_is_on("rtm_drix_set_cut_flags_only_on_iterm_edge", true);
const bool s_rtm_drix_set_scc_flags_only_on_iterm_edge = cfg_is_on("rtm_drix_set_scc_flags_only_on_iterm_edge", false);
// Off, a node with several usable fan-ins is still expanded, through the first one in its list.
const bool s_pti_drix_skip_nodes_with_more_than_one_fanin =
    cfg_is_on("pti_drix_skip_nodes_with_more_than_one_fanin", false);
const bool s_pti_drix_skip_cut_edges = cfg_is_on("pti_drix_skip_cut_edges", false);

// --- Debug lines and errors -----------------------------------------------------------------------

bool l_extra_verbose() { return RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// An extra-verbose line; per-node sites stop after their 10th line.
#define L_XV(...)                                                                                                      \
    do {                                                                                                               \
        if (l_extra_verbose()) {                                                                                       \
            static RTM_DBG_CAP l_cap(10);                                                                              \
            RTM_DBG::msg_capped(l_cap, __FILE__, __LINE__, __VA_ARGS__);                                               \
        }                                                                                                              \
    } while (0)

// The expression is evaluated exactly once and must stay evaluated in every build, because some
// checks count loop steps inside it. Code after a check uses the pointer that was tested, so a
// failed check is expected not to come back.
#define L_CHECK(expr, text)                                                                                            \
    ((expr) ? static_cast<void>(0) : MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__))

constexpr int l_port_d = DB_IPORT_D;
constexpr int l_port_reg_out = DB_OPORT_REG_OUT;

std::string l_name(const TDB_NODE* node)
{
    // A null node gives an empty string, so messages can name a node that was not found.
    std::string out;
    if (node != nullptr) node->get_string_name(out);
    return out;
}

std::string l_name(const RTM_NODE* node, const RTM_NETLIST* netlist)
{
    return node == nullptr ? std::string("<null>") : node->get_string_name(netlist);
}

std::string l_edge_text(const RTM_EDGE* edge, const RTM_NETLIST* netlist)
{
    return edge_string_name<const RTM_EDGE*, RTM_NETLIST>(edge, netlist);
}

const DYGR_DIE_INFO* l_current_die()
{
    // Every step may come back null, and the result is then null as well; l_location_text turns
    // that into an empty text.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device == nullptr ? nullptr : device->get_die_info();
    return die == nullptr ? nullptr : die->get_dygr_die_info();
}

std::string l_location_text(const DYGR_DIE_INFO* die, unsigned int gid)
{
    std::string out;
    if (die != nullptr) die->get_location_user_string(gid, out);
    return out;
}

// A location index of -1 means the atom is not placed. l_location does not test for it: the cast
// turns -1 into the largest unsigned value, so l_visit_node asks l_is_placed before it uses a
// location as a gid.
bool l_is_placed(const CDB_ATOM_NODE* atom) { return atom->get_location_index() != -1; }
unsigned int l_location(const CDB_ATOM_NODE* atom) { return static_cast<unsigned int>(atom->get_location_index()); }
bool l_is_marked(const CDB_ATOM_NODE* atom) { return atom != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(atom); }

// Routing kinds 0, 1, 3 and 4 are ordinary routing; any other is global.
bool l_is_global_routing(const CDB_ATOM_ITERM* iterm)
{
    const int kind = iterm->get_global_kind();
    return !(kind == 0 || kind == 1 || kind == 3 || kind == 4);
}

// The synchronous fan-in type of a node: 1 into a register or latch, else any.
TDB_EDGE_FANIN_TYPE l_sync_type(bool reg_or_latch)
{
    return reg_or_latch ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
}

// Links `edge` into `dst`'s fan-in list as its synchronous input: type 1
// into a register or latch, else 2.
void l_link_as_fanin(RTM_NETLIST* netlist, RTM_EDGE* edge, RTM_NODE* dst)
{
    // The type is written before the edge joins the list, since later walks such as the one in
    // l_set_re_edge_flags select fan-ins of a register by this type.
    edge->set_fanin_type(dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    edge->set_dst_node_id(dst->get_id());
    dst->fanin_edges().add_edge(netlist, edge);
}

// Moves one retiming edge to leave `to`.
void l_move_src(RTM_NETLIST* netlist, RTM_EDGE* edge, RTM_NODE* to)
{
    // The edge leaves its old list while its source id still names that list's owner. An edge that
    // has no source yet is simply added to the new one.
    RTM_NODE* from = edge->get_src_node(netlist);
    if (from != nullptr) from->fanout_edges().remove_edge(netlist, edge);
    edge->set_src_node_id(-1);
    edge->set_src_node_id(to->get_id());
    to->fanout_edges().add_edge(netlist, edge);
}

// --- Chains -------------------------------------------------------------------------------------

// The chain of retiming-only RE nodes from the route of `t` into `dst`'s
// retiming node. Returns the edge entering the chain's top, with its
// destination linked and its source unset, or null when the chain joined an
// existing one. `src` is not read.
RTM_EDGE* l_build_tdb_res_from_iterm_repop(const CDB_ATOM_ITERM* t, RTM_NETLIST* rtm_netlist,
                                           const TDB_NETLIST* tdb_netlist, const TDB_NODE* src, const TDB_NODE* dst)
{
    (void)src;
    // Kept because t moves on past registers below, while the choice of the starting point depends
    // on the input the caller passed.
    const CDB_ATOM_ITERM* const t0 = t;
    const CDB_ATOM_OTERM* src_oterm = t->get_source(1);
    const CDB_ATOM_NODE* src_atom = src_oterm == nullptr ? nullptr : src_oterm->get_my_node();
    L_CHECK(src_atom != nullptr, "src_atom != nullptr");
    const CDB_ATOM_NODE* dst_atom = t->get_my_node();
    const unsigned int src_loc = l_location(src_atom);
    const unsigned int dst_loc = l_location(dst_atom);
    const TDB_RE_HOP_MANAGER& hops = tdb_netlist->get_re_hop_manager();
    L_XV("build_res: iterm %p, tdb %s [%s to %s]", static_cast<const void*>(t), l_name(dst).c_str(),
         src_atom->get_string_hpath().c_str(), dst_atom->get_string_hpath().c_str());
    L_XV("    original GIDs: oterm: %u iterm: %u", src_loc, dst_loc);
    L_XV("    src atom %s dst atom %s", l_is_marked(src_atom) ? "IS DRIX" : "NOT DRIX",
         l_is_marked(dst_atom) ? "IS DRIX" : "NOT DRIX");

    // The real destination: behind registers in routing slots fed on their
    // data input. Each step enters another atom, so the atom count bounds it.
    const size_t max_steps = static_cast<size_t>(tdb_netlist->get_node_count()) + 1;
    size_t steps = 0;
    // Steps from a register's data input to the first sink of its register output. The step count
    // is raised inside the check, which ends a ring of registers; a register without an output or
    // a sink also fails.
    auto follow_register = [&](const CDB_ATOM_ITERM* term) -> const CDB_ATOM_ITERM* {
        L_CHECK(++steps <= max_steps, "real_dst_iterm_steps <= max_steps");
        const CDB_ATOM_NODE* reg = term->get_my_node();
        const CDB_ATOM_OTERM* o = reg->get_output_term_by_type(l_port_reg_out, 0);
        const CDB_ATOM_ITERM* next = o == nullptr ? nullptr : o->get_first_fanout(1);
        if (next != nullptr)
            L_XV("    change iterm from %u to %u [%s]", l_location(reg), l_location(next->get_my_node()),
                 next->get_my_node()->get_string_hpath().c_str());
        L_CHECK(next != nullptr, "real_dst_iterm != nullptr");
        return next;
    };
    auto behind_register = [](const CDB_ATOM_ITERM* term) {
        return term->get_port_type() == l_port_d && l_is_marked(term->get_my_node());
    };
    int hop = KGL::INVALID_ID;
    // The hop is looked up before each step, so the loop stops at the first input that has one. If
    // input A has no hop and sits on a marked register feeding input B, B is tried next. An input
    // that is not a marked register's data input ends the search even without a hop, and the
    // connection then gets one plain edge and no routing nodes.
    if (s_pti_drix_add_res_check_skip_on_iterm_re_hop_id) {
        for (;;) {
            hop = hops.get_leaf_hop_for_iterm(t);
            if (hop != KGL::INVALID_ID || !behind_register(t)) break;
            t = follow_register(t);
        }
    } else {
        while (behind_register(t)) t = follow_register(t);
        hop = hops.get_leaf_hop_for_iterm(t);
    }
    L_XV("    starting RE trace with oterm: %u real_iterm: %u", src_loc, static_cast<unsigned int>(hop));

    // d is the node the next edge enters. It starts as the destination's retiming node and moves
    // up one node per step of the walk.
    RTM_NODE* d = rtm_netlist->rtm_node_from_tdb_node(dst);
    L_CHECK(d != nullptr, "rtm_node != nullptr");
    // When dst is itself a marked register fed on its data input, the trace may have started at an
    // input further downstream. The hops between that input and dst are not part of this
    // connection, so the walk must first reach the hop at dst's own location.
    bool found_start = !(l_is_marked(dst_atom) && t0->get_port_type() == l_port_d);
    auto parent_of = [&hops](int hop_id) {
        const int parent = hops.get_parent(hop_id);
        L_CHECK(parent != KGL::INVALID_ID, "parent_re_hop_id != KGL::INVALID_ID");
        return parent;
    };
    auto is_root = [&hops](int hop_id) { return hops.get_parent(hop_id) == KGL::INVALID_ID; };

    // The root hop never becomes a node, so a leaf directly below the root needs no walk and goes
    // straight to the single top edge.
    if (hop != KGL::INVALID_ID && !is_root(parent_of(hop))) {
        const DYGR_DIE_INFO* die = RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value ? l_current_die() : nullptr;
        // Every step climbs one hop: past the hop count the tree has a cycle.
        const int max_hops = hops.num_hops();
        int walked = 0;
        // Each step makes a node for the parent's gid and an edge for the current hop. With
        // parents 7 -> 5 -> 2 -> 0 and 0 the root, a walk from hop 7 makes a node for hop 5 with
        // edge 7 into the destination, then a node for hop 2 with edge 5 into the first node. At
        // hop 2 the parent is the root, so the loop ends and the top edge enters the node of hop
        // 2.
        for (int cur = hop;;) {
            const int p = parent_of(cur);
            if (is_root(p)) break;
            L_CHECK(++walked <= max_hops, "re_hop_walk_steps <= num_re_hops");
            const unsigned int cur_gid = hops.get_gid(cur);
            const unsigned int g = hops.get_gid(p);
            if (RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value)
                RTM_DBG::msg("        gid=%u display_gid=%u %s", cur_gid, g, l_location_text(die, g).c_str());
            if (!found_start) {
                // It is the current hop's gid that is compared, not the parent's, so the parent of
                // the hop at dst's location becomes the first node. Nothing is created for the
                // hops skipped here.
                if (cur_gid != dst_loc) {
                    L_XV("        Skipping");
                    cur = p;
                    continue;
                }
                L_XV("        Found starting point %u", dst_loc);
            }
            // A node that already has this gid was made for another connection or registered for a
            // site. It is reused instead of duplicated, which is how branches of one route come to
            // share their trunk.
            RTM_NODE* node = rtm_netlist->get_node_for_re_gid(g);
            const bool is_new = node == nullptr;
            if (is_new) {
                node = rtm_netlist->create_node(nullptr, src_atom, g);
                L_XV("        New node: %s", l_name(node, rtm_netlist).c_str());
            }
            // The edge is made even when the node already existed, because it is what ties the new
            // lower part of the chain to the existing upper part.
            RTM_EDGE* hop_edge = rtm_netlist->create_edge(node, nullptr, cur);
            l_link_as_fanin(rtm_netlist, hop_edge, d);
            // The source atom can sit at a routing location itself. The hop with its gid then ends
            // the chain, since the hops above it lie upstream of the source and do not belong to
            // this connection.
            if (g == src_loc) {
                L_XV("        Found end point %u", src_loc);
                if (!is_new) {
                    L_XV("    Found stitch point");
                    return nullptr;
                }
                found_start = true;
                d = node;
                break;
            }
            // Everything above an existing node is already in place, including its link to a
            // source, so null tells the caller that there is no top edge to hook up.
            if (!is_new) {
                L_XV("    Found stitch point");
                return nullptr;
            }
            found_start = true;
            d = node;
            cur = p;
        }
    }
    // Fails if dst's location was required as the starting point and never met, which includes the
    // case where the walk did not run at all.
    L_CHECK(found_start, "found_start_point");
    // This edge carries no hop id. It enters the last node made, or the destination itself if no
    // node was made, and the caller must give it a source.
    RTM_EDGE* top = rtm_netlist->create_edge(nullptr, nullptr, KGL::INVALID_ID);
    L_CHECK(top->get_dst_id() == -1, "m_dst_node_id == RTM_NODE_INVALID_ID");
    l_link_as_fanin(rtm_netlist, top, d);
    return top;
}

// The zero-delay interconnect edge from src to dst, as the timing-netlist
// expansion makes it.
TDB_EDGE* l_create_new_zero_delay_edge(TDB_NETLIST* tdb_netlist, TDB_NODE* src, TDB_NODE* dst)
{
    // Into a register or latch the edge takes the type the source reports, so that it is not filed
    // as a combinational input.
    const TDB_EDGE_FANIN_TYPE type =
        dst->is_reg_or_latch() ? src->deprecated_get_edge_fanin_type(tdb_netlist) : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    TDB_EDGE* edge = tdb_netlist->create_edge_internal(src, dst, type, -1);
    // Cleared so that the edge counts as interconnect: l_expand_connection handles edges with this
    // flag by searching back through the cell.
    edge->clear_flags(TDB_EDGE_FLAG_IN_CELL);
    edge->set_unateness(CDB_UNATENESS_POS);
    for (int i = 0; i < tdb_netlist->get_num_corners(); ++i) edge->set_4_delays(0, 0, 0, 0, tdb_netlist->get_corner(i));
    return edge;
}

// Puts new_node behind node: every fan-out of node moves to new_node in both
// netlists, and node drives new_node through a new zero-delay edge.
void l_insert_after(TDB_NODE* new_node, TDB_NODE* node, TDB_NETLIST* tdb_netlist, RTM_NETLIST* rtm_netlist)
{
    // The fan-outs are copied first because swap_src_node changes the list being walked.
    std::vector<TDB_EDGE*> fanouts;
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) fanouts.push_back(*it);
    RTM_NODE* new_rtm_node = rtm_netlist->rtm_node_from_tdb_node(new_node);
    bool missing_mirror = false;
    for (TDB_EDGE* e : fanouts) {
        e->swap_src_node(tdb_netlist, new_node);
        // No mirror is found for a timing edge whose retiming edge l_expand_connection has already
        // replaced by a chain and deleted. Its chain hangs on the old retiming node and is moved
        // below in one go.
        RTM_EDGE* r = rtm_netlist->rtm_edge_from_tdb_edge(e);
        if (r == nullptr) {
            missing_mirror = true;
            continue;
        }
        L_CHECK(new_rtm_node != nullptr, "new_rtm_node");
        l_move_src(rtm_netlist, r, new_rtm_node);
    }
    if (missing_mirror) {
        // A replaced mirror left a retiming-only chain on node: it moves too.
        RTM_NODE* orig_rtm_node = rtm_netlist->rtm_node_from_tdb_node(node);
        L_CHECK(orig_rtm_node != nullptr, "orig_rtm_node");
        L_CHECK(new_rtm_node != nullptr, "new_rtm_node");
        rtm_netlist->move_fanouts(orig_rtm_node, new_rtm_node);
    }
    // The link between the two nodes has to come last. If it existed before move_fanouts ran, it
    // would be moved along with the others and end up as an edge from new_node to itself.
    rtm_netlist->create_edge(l_create_new_zero_delay_edge(tdb_netlist, node, new_node));
}

// --- Marks and logic-block sites ----------------------------------------------------------------

// Copies the scc and cut marks of a replaced edge onto the chain from dst up
// to, not including, src.
void l_set_re_edge_flags(bool scc, bool cut, RTM_NETLIST* netlist, RTM_NODE* src, RTM_NODE* dst)
{
    L_XV("  marking new nodes because edge is part of %s: %s  ==>  %s", scc ? "scc" : "cut",
         l_name(src, netlist).c_str(), l_name(dst, netlist).c_str());
    // With no edge between the two there is nothing to mark.
    if (dst == src) return;
    L_CHECK(dst != nullptr, "check_node != nullptr");
    const TDB_NETLIST* tdb_netlist = netlist->get_tdb_netlist();
    // A chain holds one node per hop: a longer walk has met a cycle.
    const int max_steps = (tdb_netlist == nullptr ? 0 : tdb_netlist->get_re_hop_manager().num_hops()) + 1;
    // Walks up from the destination along the single real fan-in of each node. For src -> A -> B
    // -> dst with both marks and default settings, the edge from B to dst gets scc and cut, the
    // edges from A to B and from src to A get scc only, and dst, B and A are flagged as scc nodes.
    RTM_NODE* x = dst;
    bool first = true;
    for (int step = 0;; ++step) {
        L_CHECK(step <= max_steps, "marking_walk_steps <= num_re_hops");
        RTM_EDGE* f = nullptr;
        bool more_than_one = false;
        for (RTM_EDGE_ITER it = x->fanin_edges().begin(netlist, l_sync_type(x->is_reg_or_latch()));
             it != RTM_EDGE_ITER(); ++it) {
            RTM_EDGE* e = *it;
            // Edges with this flag are left out of the count, so a node may have them beside its
            // one real fan-in.
            if ((e->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) continue;
            if (f == nullptr)
                f = e;
            else
                more_than_one = true;
        }
        // Two real fan-ins would leave the way back to src ambiguous. This is also why the
        // replaced mirror edge must be out of dst's list before this function runs.
        L_CHECK(!more_than_one, "more_than_one == false");
        if (f == nullptr) return;
        if (scc && (first || !s_rtm_drix_set_scc_flags_only_on_iterm_edge)) {
            L_XV("  marking node/edge as scc: %s / %s", l_name(x, netlist).c_str(), l_edge_text(f, netlist).c_str());
            x->add_flags(TDB_NODE_FLAG_SCC);
            f->add_flags(TDB_EDGE_FLAG_SCC);
        }
        if (cut && (first || !s_rtm_drix_set_cut_flags_only_on_iterm_edge)) {
            L_XV("  marking edge as cut: %s", l_edge_text(f, netlist).c_str());
            f->add_flags(TDB_EDGE_FLAG_CUT);
        }
        if (s_rtm_drix_set_scc_flags_only_on_iterm_edge && s_rtm_drix_set_cut_flags_only_on_iterm_edge) return;
        const int y_id = f->get_src_id();
        RTM_NODE* y = y_id == -1 ? nullptr : netlist->find_node(y_id);
        L_CHECK(y != nullptr, "check_node != nullptr");
        x = y;
        first = false;
        // Stopping here keeps the marks off src's own fan-in, which belongs to a different
        // connection.
        if (x == src) return;
    }
}

// Whether a site's control input is fed from a cross-partition driver.
bool l_in_cross_partition_transfer(const CDB_ATOM_NODE* atom, int kind,
                                   const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>& cross_partition_drivers)
{
    // Collects the drivers that matter for the site's kind and then looks them up together. Kind 0
    // uses the clear inputs, kind 1 the enable inputs, and kind 2 the atom's own carry output
    // rather than an input. Another kind examines nothing and gives false; null entries from
    // unconnected terms are passed over at the end.
    std::vector<const CDB_ATOM_OTERM*> examined;
    auto source_of = [&examined, atom](int port_type) {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port_type, 0);
        if (iterm != nullptr) examined.push_back(iterm->get_source(1));
    };
    if (kind == 0) {
        if (atom->is_ff()) {
            source_of(DB_IPORT_SCLR);
            source_of(DB_IPORT_SCLR1);
        } else {
            L_CHECK(atom->is_lutram(), "atom->is_lutram()");
            source_of(DB_IPORT_CLR);
        }
    } else if (kind == 1) {
        if (atom->is_ff()) {
            source_of(DB_IPORT_ENA);
        } else {
            L_CHECK(atom->is_lutram(), "atom->is_lutram()");
            source_of(DB_IPORT_LUTRAM_WE);
            source_of(42);
        }
    } else if (kind == 2) {
        examined.push_back(atom->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0));
    }
    for (const CDB_ATOM_OTERM* o : examined)
        if (o != nullptr && cross_partition_drivers.exists(o)) return true;
    return false;
}

// The flattened sinks of an output term in the host's fan-out order, through
// hierarchy boundaries; each boundary is entered once.
std::vector<const CDB_ATOM_ITERM*> l_flattened_fanout(const CDB_ATOM_OTERM* oterm)
{
    // A boundary's inner sinks appear where the boundary stood. With sinks s1, boundary h and s2,
    // and s3 inside h, the result is s1, s3, s2. A null sink is passed through, and the caller has
    // to deal with it.
    std::vector<const CDB_ATOM_ITERM*> out;
    // Depth first, each frame an output term and its next sink.
    std::vector<std::pair<const CDB_ATOM_OTERM*, size_t>> stack{{oterm, 0}};
    std::vector<const CDB_ATOM_OTERM*> entered{oterm};
    while (!stack.empty()) {
        auto& top = stack.back();
        const CDB_ATOM_FANOUT_LIST& sinks = top.first->fanout(1);
        if (top.second == sinks.size()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before an inner term is pushed. The push can move the stack's
        // storage and leave top dangling, so top must not be used after it.
        const CDB_ATOM_ITERM* sink = sinks[top.second++];
        const CDB_ATOM_OTERM* inner = sink == nullptr ? nullptr : cdb_hier_get_equivalent_oterm(sink);
        if (inner == nullptr) {
            out.push_back(sink);
        } else if (std::find(entered.begin(), entered.end(), inner) == entered.end()) {
            // Remembering the entered terms stops both endless loops and repeated sinks when two
            // paths lead to the same boundary.
            entered.push_back(inner);
            stack.emplace_back(inner, 0);
        }
    }
    return out;
}

// Whether the carry output of a site feeds an atom of another clock sector.
bool l_feeds_other_sector(const TDB_NODE* node, const CDB_ATOM_NODE* atom, unsigned int gid,
                          const CDB_ATOM_OTERM* carry_out, const DYGR_DIE_INFO* routing_info)
{
    const CLK::BLOCK_DB* block_db = CLK::obtain_block_db(DMGR_UTILITY::get_current_device(), false);
    L_CHECK(block_db != nullptr, "block_db != nullptr");
    const int region = block_db->get_sclk_region_for_atom(atom);
    L_CHECK(region != CLK::INVALID_CLOCK_REGION_ID, "drix_region_id != CLK::INVALID_CLOCK_REGION_ID");
    // Sectors are compared by coordinates and not by region id, so two regions with the same
    // coordinates count as one sector. The first sink elsewhere settles the answer, and an empty
    // fan-out gives false.
    const std::pair<int, int> sector = block_db->get_sector_coordinates(region);
    const int sx = sector.first;
    const int sy = sector.second;
    for (const CDB_ATOM_ITERM* sink : l_flattened_fanout(carry_out)) {
        const CDB_ATOM_NODE* next_atom = sink == nullptr ? nullptr : sink->get_my_node();
        L_CHECK(next_atom != nullptr, "next_atom != nullptr");
        const int next_region = block_db->get_sclk_region_for_atom(next_atom);
        L_CHECK(next_region != CLK::INVALID_CLOCK_REGION_ID, "next_region_id != CLK::INVALID_CLOCK_REGION_ID");
        const std::pair<int, int> next_sector = block_db->get_sector_coordinates(next_region);
        const int nx = next_sector.first;
        const int ny = next_sector.second;
        if (nx != sx || ny != sy) {
            L_XV("    Not considering cross-sector carry chain %s drix [%s (%s) %d/%d -> %s (%s) %d/%d]",
                 l_name(node).c_str(), atom->get_string_hpath().c_str(), l_location_text(routing_info, gid).c_str(), sx,
                 sy, next_atom->get_string_hpath().c_str(),
                 l_location_text(routing_info, l_location(next_atom)).c_str(), nx, ny);
            return true;
        }
    }
    return false;
}

// A logic-block register site: registers the node's retiming node with the
// site's gid, or leaves a disabled or cross-partition site alone. True when
// the driver must not look further at the node.
bool l_skip_lab_drix_node(const TDB_NODE* node, const TDB_NETLIST* tdb_netlist, RTM_NETLIST* rtm_netlist,
                          std::unique_ptr<U2B2_TIMING_UTIL>& timing_util, const DRIX::UTIL& drix_util,
                          DYGR_DIE_INFO* routing_info,
                          KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>& cross_partition_drivers)
{
    // Each early exit with false means that the node is not such a site, and l_visit_node goes on
    // with it. True means that it has been dealt with, even if nothing was registered, and no
    // chain is built into it.
    if (!node->is_sta_type(TDB_BURIED_TYPE) && node->get_oterm() == nullptr) return false;
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb_netlist, node);
    // Marked atoms are left to the later steps of l_visit_node, which attach a node to them or
    // check their registration.
    if (atom == nullptr || !l_is_placed(atom) || l_is_marked(atom)) return false;
    const unsigned int l = l_location(atom);
    int x = -1;
    int y = -1;
    // The gid bit tells which table holds the coordinates: a routing element for a routing
    // location, the placement table otherwise.
    if ((l & DEV_RE_GID_BIT) != 0) {
        const DYGR_ROUTE_ELEMENT* element = routing_info->get_route_info()->get_route_element(l);
        if (element == nullptr) return false;
        x = element->x;
        y = element->y;
    } else {
        const DYGR_PLACE_ELEMENT block = routing_info->get_place_info()->get_place_element(l);
        x = block.m_x;
        y = block.m_y;
    }
    if (timing_util == nullptr) return false;
    int g = -1;
    if (std::unique_ptr<TDB_NODE_INFO> info = tdb_get_node_info(node))
        g = timing_util->find_lab_drix_gid(info->get_name(), x, y);
    // The second attempt is for outputs of combinational LUT cells whose own name gave no site. It
    // uses the port reference text after its last slash, so "a/b/c" is looked up as "c".
    if (g == -1) {
        if (node->get_oterm() == nullptr || !atom->is_lutcell_comb()) return false;
        const long long port = node->get_device_port_ref();
        const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        const DEV_DEVICE* device = bundle == nullptr ? nullptr : bundle->get_device();
        if (port == -1 || device == nullptr) return false;
        const std::string text = device->get_port_reference_text(port);
        const size_t slash = text.rfind('/');
        if (slash == std::string::npos) return false;
        g = timing_util->find_lab_drix_gid(text.substr(slash + 1), x, y);
        if (g == -1) return false;
    }
    const unsigned int gid = static_cast<unsigned int>(g);
    // The kind selects the filters below: 0 is a synchronous clear site, 1 an enable site and 2 a
    // carry site.
    const int k = drix_util.get_lab_drix_type(gid);
    if (s_pti_disable_something) {
        const std::string name = l_name(node);
        // A filtered site returns true without being registered, so the node is neither offered as
        // a site nor expanded.
        if (s_pti_disable_drix_carry && k == 2) {
            L_XV("    Not considering carry chain %s drix", name.c_str());
            return true;
        }
        if (!s_pti_disable_drix_carry && s_pti_disable_cross_sector_drix_carry && k == 2) {
            const CDB_ATOM_OTERM* o = atom->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0);
            // Without a fan-out there is no sink that could lie in another sector, so the site
            // passes this filter.
            if (o != nullptr && o->has_fanout(1)) {
                if (l_feeds_other_sector(node, atom, gid, o, routing_info)) return true;
            } else {
                L_XV("    carry chain %s drix has no fanout, so ok to include", name.c_str());
            }
        } else if (s_pti_disable_drix_sclr && k == 0) {
            L_XV("    Not considering sclr %s drix", name.c_str());
            return true;
        } else if (!s_pti_disable_drix_sclr && s_pti_disable_lutram_drix_sclr && k == 0 && atom->is_lutram()) {
            L_XV("    Not considering lutram sclr %s drix", name.c_str());
            return true;
        } else if (s_pti_disable_drix_ena && k == 1) {
            L_XV("    Not considering ena %s drix", name.c_str());
            return true;
        } else if (!s_pti_disable_drix_ena && s_pti_disable_lutram_drix_ena && k == 1 && atom->is_lutram()) {
            L_XV("    Not considering lutram ena %s drix", name.c_str());
            return true;
        }
    }
    // An empty set means the filter is off, and the drivers need not be collected.
    if (cross_partition_drivers.size() != 0 && l_in_cross_partition_transfer(atom, k, cross_partition_drivers)) {
        L_XV("skipping: lab drix %s [gid %d] involved in cross-partition transfer", l_name(node).c_str(), g);
        return true;
    }
    // From here on the gid leads to this node's retiming node, so a chain reaching the same gid
    // joins it instead of creating a second node.
    rtm_netlist->register_tdb_node_with_re_gid(node, gid);
    L_XV("skipping: lab drix %s [gid %d]", l_name(node).c_str(), g);
    return true;
}

// --- The driver -----------------------------------------------------------------------------------

struct L_CALL
{
    RTM_NETLIST* rtm;
    TDB_NETLIST* tdb;
    bool is_in_early_rtm;
    bool expand_ro;
    DYGR_DIE_INFO* routing_info;
    const DRIX::UTIL* drix_util;
    // Points at the driver's own unique_ptr. If that is empty, l_skip_lab_drix_node gives false
    // for every node.
    std::unique_ptr<U2B2_TIMING_UTIL>* timing_util;
    const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers;  // null: no global-net filter
    KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* cross_partition_drivers;
};

// The RE node name of a gid for an atom: its location text, with a leading
// "_" when the atom's hierarchy path has a '~'.
std::string l_re_node_name(DYGR_DIE_INFO* die, const CDB_ATOM_NODE* atom, unsigned int gid)
{
    // The location text is only asked for once the routing data is loaded; this may change the die
    // object, which is why the pointer is not const.
    if (!die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)) die->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    std::string name = l_location_text(die, gid);
    if (atom->get_string_hpath().find('~') != std::string::npos) name.insert(0, "_");
    return name;
}

// A register in a read-only partition keeps or checks its gid registration.
void l_check_read_only_register(const L_CALL& c, const TDB_NODE* n, const RTM_NODE* r_n, const CDB_ATOM_NODE* atom)
{
    if (!l_is_marked(atom)) return;
    const unsigned int gid = l_location(atom);
    L_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
    // Three cases follow. A node that already has a gid must have exactly this one, and the gid
    // must lead back to it. If neither side is registered, they are registered together. If
    // another node holds the gid, that registration stays, and the two nodes are only checked to
    // belong to the same cell.
    const unsigned int registered_gid = c.rtm->get_re_gid_for_node(r_n);
    const RTM_NODE* registered_node = c.rtm->get_node_for_re_gid(gid);
    if (registered_gid != DEV_ILLEGAL_GLOBAL_ID) {
        L_XV("Skipping registration of pre-registered node %s", l_name(n).c_str());
        L_CHECK(registered_gid == gid, "registered_gid == gid");
        L_CHECK(registered_node == r_n, "registered_node == rtm_node");
        L_CHECK(c.drix_util->get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB, "rtm_is_drix_lab_gid(gid, drix_util)");
    } else if (registered_node == nullptr) {
        c.rtm->register_tdb_node_with_re_gid(n, gid);
    } else {
        const TDB_NODE* registered_tdb_node = registered_node->get_tdb_node();
        L_CHECK(registered_tdb_node != nullptr, "registered_tdb_node != nullptr");
        L_XV("Should re-register pre-registered node from %s to %s", l_name(registered_tdb_node).c_str(),
             l_name(n).c_str());
        L_CHECK(c.drix_util->get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB, "rtm_is_drix_lab_gid(gid, drix_util)");
        L_CHECK(c.tdb->get_cell_from_tdb_node(registered_tdb_node) == c.tdb->get_cell_from_tdb_node(n),
                "registered_tdb_node->get_cell_id() == tdb_node->get_cell_id()");
    }
}

// A register output in a logic-block register location gets a real buried
// node behind it in both netlists, unless its only fan-out is that node.
void l_attach_second_signal(const L_CALL& c, TDB_NODE* n, const RTM_NODE* r_n, CDB_ATOM_NODE* atom)
{
    const unsigned int gid = l_location(atom);
    // With a single fan-out that already carries the atom's gid, the buried node exists and a
    // second one must not be put in between.
    const RTM_EDGE* only = r_n->fanout_edges_size(c.rtm) == 1 ? *r_n->fanout_edges().begin(c.rtm) : nullptr;
    const RTM_NODE* only_dst = only == nullptr ? nullptr : only->get_dst_node(c.rtm);
    if (only_dst != nullptr && c.rtm->get_re_gid_for_node(only_dst) == gid) {
        L_XV("Skipping registration of secondary-signal drix already registered %s", l_name(only_dst, c.rtm).c_str());
        return;
    }
    // The gid must be free in both netlists before anything is created, because one gid stands for
    // one node.
    L_CHECK((c.rtm->get_node_for_re_gid(gid) == nullptr) && (c.tdb->get_node_for_re_gid(gid) == nullptr),
            "(rtm_netlist->get_node_for_re_gid(gid) == nullptr) && (tdb_netlist->get_node_for_re_gid(gid) == nullptr)");
    const std::string name = l_re_node_name(c.routing_info, atom, gid);
    TDB_NODE* t = RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(atom, name, c.tdb, true);
    L_CHECK(t != nullptr, "tdb_node != nullptr");
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) c.tdb->register_node_with_re_gid(t, gid);
    // The retiming node must exist before l_insert_after runs, since that function looks it up
    // from the timing node to move the fan-outs onto it.
    RTM_NODE* r = c.rtm->create_node(t, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    c.rtm->register_rtm_node_with_re_gid(r, gid);
    l_insert_after(t, n, c.tdb, c.rtm);
    L_XV("Found second-signal DRIX with no anchor: %s. Created RE node %s", l_name(r_n, c.rtm).c_str(),
         l_name(r, c.rtm).c_str());
}

// Replaces the retiming mirror of the interconnect edge into n by a chain.
void l_expand_connection(const L_CALL& c, const CDB_ATOM_ITERM* t, TDB_NODE* n)
{
    TDB_EDGE_FANIN_TYPE type = l_sync_type(n->is_reg_or_latch());
    TDB_EDGE* e = nullptr;
    bool more_than_one = false;
    unsigned long num_fanins = 0;
    for (TDB_EDGE_ITER it = n->fanin_edges().begin(type); it != TDB_NODE::end_edges(); ++it) {
        ++num_fanins;
        // Flagged edges are counted for the message only. The first remaining edge is the one to
        // expand.
        if (((*it)->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) continue;
        if (e == nullptr)
            e = *it;
        else
            more_than_one = true;
    }
    const CDB_ATOM_NODE* t_atom = t->get_my_node();
    if (e == nullptr || (more_than_one && s_pti_drix_skip_nodes_with_more_than_one_fanin)) {
        L_XV("skipping: iterm=%s:%s[%d] num_sync=%lu", t_atom->get_string_hpath().c_str(),
             dsym_enum_to_string<DB_INPUT_PORT_TYPE>(t->get_port_type(), 1).c_str(), t->get_index(), num_fanins);
        return;
    }
    TDB_NODE* s = e->get_src_node(c.tdb);
    if (s == nullptr) {
        L_XV("skipping: no src node");
        return;
    }
    if ((e->get_flags() & TDB_EDGE_FLAG_CUT) != 0 && s_pti_drix_skip_cut_edges) {
        L_XV("  edge is cut: %s  ==>  %s", l_name(s).c_str(), l_name(n).c_str());
        return;
    }
    if ((e->get_flags() & TDB_EDGE_FLAG_IN_CELL) != 0) {
        // Back through the cell of t's atom to the interconnect edge; each
        // step enters another node of that cell.
        const bool ok = l_find_ic_edge_in_cell(c.tdb, t_atom->get_id(), n, s, e);
        if (!ok) {
            L_XV("  edge not IC: %s  ==>  %s", l_name(s).c_str(), l_name(n).c_str());
            return;
        }
        type = l_sync_type(n->is_reg_or_latch());
    }
    L_XV("node: %s", l_name(s).c_str());
    // An edge counts as part of an scc only if both of its ends carry the flag.
    const bool scc = (s->get_flags() & TDB_NODE_FLAG_SCC) != 0 && (n->get_flags() & TDB_NODE_FLAG_SCC) != 0;
    const bool cut = (e->get_flags() & TDB_EDGE_FLAG_CUT) != 0;
    RTM_EDGE* r_e = c.rtm->rtm_edge_from_tdb_edge(e);
    L_CHECK(r_e != nullptr, "rtm_edge != nullptr");
    // Checked before the mirror is touched.
    L_CHECK(!c.is_in_early_rtm, "early retiming re expansion not supported");
    L_CHECK(s_new_repop_ea, "old re expansion not supported");
    // The mirror is taken out of both lists before the chain is built; otherwise the destination
    // would keep two real fan-ins and the marking walk would fail its check. The edge object
    // itself is deleted once the chain stands.
    if (RTM_NODE* from = r_e->get_src_node(c.rtm)) from->fanout_edges().remove_edge(c.rtm, r_e);
    r_e->set_src_node_id(-1);
    if (RTM_NODE* to = r_e->get_dst_node(c.rtm)) to->fanin_edges().remove_edge(c.rtm, r_e);
    r_e->set_dst_node_id(-1);

    // May be null without harm when the chain joined an existing one and there are no marks to
    // copy. It is needed to hook up a top edge or to end the marking walk, and each of those
    // reports its absence.
    RTM_NODE* r_s = c.rtm->rtm_node_from_tdb_node(s);
    if (RTM_EDGE* f = l_build_tdb_res_from_iterm_repop(t, c.rtm, c.tdb, s, n)) {
        if (r_s == nullptr)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "no RTM node for src TDB node %s",
                                            l_name(s).c_str());
        // The builder linked only the destination end of the top edge. This completes it on the
        // source side, setting the id and the fan-out list together.
        f->set_src_node_id(r_s->get_id());
        r_s->fanout_edges().add_edge(c.rtm, f);
    }
    c.rtm->delete_edge(r_e);
    // Marks come after the top edge has its source, because the walk climbs from n until it meets
    // r_s.
    if (scc || cut) {
        if (r_s == nullptr)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "no RTM node for src TDB node %s",
                                            l_name(s).c_str());
        l_set_re_edge_flags(scc, cut, c.rtm, r_s, c.rtm->rtm_node_from_tdb_node(n));
    }
}

void l_visit_node(const L_CALL& c, TDB_NODE* n)
{
    // The order of the tests matters. Logic-block sites and buried nodes of read-only atoms leave
    // first, then a register output may get its second node, and only then is the input connection
    // looked at. A connected input ends the visit whether or not it is expanded, so the last part
    // sees only nodes without one.
    L_XV("Checking %s", l_name(n).c_str());
    RTM_NODE* r_n = c.rtm->rtm_node_from_tdb_node(n);
    L_CHECK(r_n != nullptr, "rtm_node != nullptr");
    if (!c.is_in_early_rtm &&
        l_skip_lab_drix_node(n, c.tdb, c.rtm, *c.timing_util, *c.drix_util, c.routing_info, *c.cross_partition_drivers))
        return;
    CDB_ATOM_NODE* atom = tdb_get_atom_from_node(c.tdb, n);
    // Only buried nodes stop here. Inputs of read-only atoms are turned away further down, by the
    // test on the input's own atom.
    if (!c.expand_ro && n->is_sta_type(TDB_BURIED_TYPE) && atom != nullptr && !atom->is_modifiable() &&
        l_is_placed(atom)) {
        l_check_read_only_register(c, n, r_n, atom);
        L_XV("skipping: read-only");
        return;
    }
    // Done before the dangling-output test below: the node inserted here becomes a fan-out of n,
    // so the same output does not get another one there.
    if (n->get_oterm() != nullptr && atom != nullptr && (atom->is_modifiable() || c.expand_ro) && l_is_placed(atom) &&
        l_is_marked(atom) && c.drix_util->get_drix_loc_type(l_location(atom)) == DRIX::LOC_TYPE_LAB)
        l_attach_second_signal(c, n, r_n, atom);

    const CDB_ATOM_ITERM* t = n->get_iterm();
    if (t != nullptr && t->is_connected()) {
        const CDB_ATOM_OTERM* driver = t->get_source(1);
        // The filters run from the input's own routing kind to its driver and then to its atom,
        // and the first that applies gives the logged reason. An empty driver set turns its filter
        // off.
        if (l_is_global_routing(t)) {
            L_XV("skipping: global");
        } else if (c.global_net_drivers != nullptr && c.global_net_drivers->size() != 0 &&
                   c.global_net_drivers->exists(driver)) {
            L_XV("skipping: global net");
        } else if (c.cross_partition_drivers->size() != 0 && c.cross_partition_drivers->exists(driver)) {
            L_XV("skipping: cross-partition");
        } else if (!c.expand_ro && !t->get_my_node()->is_modifiable()) {
            L_XV("skipping: read-only");
        } else {
            l_expand_connection(c, t, n);
        }
        return;
    }
    const CDB_ATOM_OTERM* oterm = n->get_oterm();
    // A marked register whose output drives nothing is not reached by any chain, so it gets a
    // retiming-only node at its own location here, unless the timing netlist already has a node
    // for that gid.
    if (oterm != nullptr && n->fanout_edges_empty()) {
        const CDB_ATOM_NODE* o_atom = oterm->get_my_node();
        L_CHECK(o_atom != nullptr, "atom != nullptr");
        if (l_is_marked(o_atom) && (o_atom->is_modifiable() || c.expand_ro) && l_is_placed(o_atom) &&
            c.tdb->get_node_for_re_gid(l_location(o_atom)) == nullptr) {
            RTM_NODE* r = c.rtm->create_node(nullptr, o_atom, l_location(o_atom));
            c.rtm->create_edge(r_n, r, KGL::INVALID_ID);
            L_XV("Found dangling DRIX oterm on atom %s. Created RE node %s", o_atom->get_string_hpath().c_str(),
                 l_name(r, c.rtm).c_str());
        }
    }
    L_XV("skipping unconnected iterm: %s (%lu)", l_name(n).c_str(),
         static_cast<unsigned long>(n->deprecated_synch_edges_size()));
}

}  // namespace

// Needs both netlists and a facade of the drix family, with a retiming node for every timing node.
// The netlist is changed in place as nodes are visited, so a check that fails midway leaves the
// nodes before it already expanded.
void RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(RTM_NETLIST* rtm_netlist, TDB_NETLIST* tdb_netlist,
                                                     CMP_FACADE* facade, bool is_in_early_rtm,
                                                     const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers,
                                                     const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated_iterms)
{
    (void)dedicated_iterms;
    GEN_SCOPED_PROFILE_BIN bin("update_netlist_with_res", "RTM");
    RTM_DBG::msg("Adding REs to rtm_netlist");
    L_CHECK(rtm_netlist != nullptr, "rtm_netlist != nullptr");
    L_CHECK(tdb_netlist != nullptr, "tdb_netlist != nullptr");
    L_CHECK(facade != nullptr && DRIX::is_drix_family(facade->get_base_family_enum()),
            "DRIX::is_drix_family(facade->get_base_family_enum())");

    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    L_CHECK(device != nullptr, "device != nullptr");
    DEV_DIE_INFO* die_info = device->get_die_info();
    DYGR_DIE_INFO* routing_info =
        die_info == nullptr ? nullptr : const_cast<DYGR_DIE_INFO*>(die_info->get_dygr_die_info());
    L_CHECK(routing_info != nullptr, "routing_info != nullptr");
    const DRIX::UTIL drix_util(device);
    L_XV("Doing post-tdb netlist creation RE building");

    const bool expand_ro = cfg_is_on("pti_drix_expand_read_only_partitions", false);
    RTM_DBG::msg("Found %lu read-only partitions (expand_read_only=%d)", l_count_read_only_partitions(),
                 expand_ro ? 1 : 0);
    // Left empty when the setting allows expansion on these paths, which switches off the tests on
    // sites and on connections alike.
    KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*> cross_partition_drivers;
    if (!cfg_is_on("pti_drix_expand_res_on_cross_partition_paths", false))
        l_fill_cross_partition_drivers(cross_partition_drivers);
    RTM_DBG::msg("Skipping RE expansion for %u cross-partition nets",
                 static_cast<unsigned int>(cross_partition_drivers.size()));
    // Null stands for no filter, so the caller's set is ignored from here on.
    if (cfg_is_on("pti_drix_expand_res_for_global_nets", false)) global_net_drivers = nullptr;
    RTM_DBG::msg("Skipping RE expansion for %u global nets",
                 static_cast<unsigned int>(global_net_drivers == nullptr ? 0 : global_net_drivers->size()));
    std::unique_ptr<U2B2_TIMING_UTIL> timing_util = U2B2_TIMING_UTIL::create_util(facade->get_base_family_enum());

    // The values are matched to the fields of L_CALL by position. The two bools stand side by side
    // and would swap without a compile error. The struct holds addresses of locals, so it must not
    // outlive this call.
    const L_CALL call{rtm_netlist,  tdb_netlist,        is_in_early_rtm,         expand_ro, routing_info, &drix_util,
                      &timing_util, global_net_drivers, &cross_partition_drivers};
    // Nodes created here get ids at or above the count and are not visited.
    const int count = tdb_netlist->get_node_count();
    // An id without a node is passed over. Visiting in id order decides which connection creates a
    // shared trunk and which later ones join it.
    for (int id = 0; id < count; ++id)
        if (TDB_NODE* n = tdb_netlist->get_node(id)) l_visit_node(call, n);
    // Set only after the whole walk, so the netlist is not reported as expanded while chains are
    // still missing.
    rtm_netlist->set_res_expanded(true);
}
