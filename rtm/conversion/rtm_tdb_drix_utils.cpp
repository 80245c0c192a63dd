/*
 * Replaces interconnect edges of a timing netlist with chains of RE nodes, so that register sites
 * on a route appear as nodes. update_netlist_with_res gathers filters and lookup tables in one
 * L_EXPANSION, then visits the nodes that existed at the start. A visit may register a node under
 * a site gid, insert an RE node behind a register output, or rebuild the edge entering an input
 * term and delete the old one. Normal runs follow the routing hops from destination to source;
 * early-retiming runs split the old delay over free sites. The netlist's gid registration lets
 * connections share nodes, so visit order decides who builds a shared stretch.
 */
#include "rtm/conversion/rtm_tdb_drix_utils.h"

#include <algorithm>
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
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "host/u2b2/u2b2.h"
#include "h/ktl_hash_lite_sys.h"
#include "rtm/conversion/rtm_tdb_drix_utils_internal.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

RTM_FILE_INIT();

// With an empty set no term counts as dedicated, so the early-retiming split depends on port type,
// routing kind and delay alone. The set is taken by reference, which is why an object is needed
// even when there is nothing to list.
const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> dedicated_iterms_empty_set;

namespace {

// ---------------------------------------------------------------------------
// Settings read once at load
// ---------------------------------------------------------------------------

const bool s_pti_drix_enable_debug = cfg_is_on("pti_drix_enable_debug", false);
// Makes update_netlist_with_res dump the netlist's memory usage once, after the last node has been
// visited.
const bool s_tdb_debug_memory = cfg_is_on("tdb_debug_memory", false);
// "pti_new_repop_ea" is read only while "fmorl_force_repop_ea" is on.
const bool s_new_repop_ea = cfg_is_on("fmorl_force_repop_ea", true) && cfg_is_on("pti_new_repop_ea", true);
// When on, l_mark_chain stops after the edge entering the destination node; when off, it goes on
// back to the source and marks the whole chain.
const bool s_pti_drix_set_flags_only_on_iterm_edge = cfg_is_on("pti_drix_set_flags_only_on_iterm_edge", true);
// When off, a node with several fan-ins still has the first non-added one expanded, and the others
// stay as they are.
const bool s_pti_drix_skip_nodes_with_more_than_one_fanin =
    cfg_is_on("pti_drix_skip_nodes_with_more_than_one_fanin", false);
// When off, cut edges are expanded too and their cut mark is copied to the new edges by
// l_mark_chain.
const bool s_pti_drix_skip_cut_edges = cfg_is_on("pti_drix_skip_cut_edges", false);
// Used by the repop builder alone. When on, the search for a starting hop stops at the first term
// that has a leaf hop; when off, it first passes through the marked registers and then looks up a
// hop once.
const bool s_pti_drix_add_res_check_skip_on_iterm_re_hop_id =
    cfg_is_on("pti_drix_add_res_check_skip_on_iterm_re_hop_id", true);
// For carry and sclr sites the broader setting is tested first, and the narrower one
// (cross-sector, lutram) matters only while the broader one is off. See
// l_is_disabled_lab_drix_node.
const bool s_pti_disable_drix_carry = cfg_is_on("pti_disable_drix_carry", false);
const bool s_pti_disable_cross_sector_drix_carry = cfg_is_on("pti_disable_cross_sector_drix_carry", true);
const bool s_pti_disable_drix_sclr = cfg_is_on("pti_disable_drix_sclr", false);
const bool s_pti_disable_drix_ena = cfg_is_on("pti_disable_drix_ena", false);
const bool s_pti_disable_lutram_drix_sclr = cfg_is_on("pti_disable_lutram_drix_sclr", false);
const bool s_pti_disable_lutram_drix_ena = cfg_is_on("pti_disable_lutram_drix_ena", false);
// Lets l_is_disabled_lab_drix_node return before it looks up the site type. The cross-sector carry
// setting defaults to on, so this is true unless that one is switched off and the others stay off.
// A new disable setting must be added here as well, or it has no effect on its own.
const bool s_pti_disable_something = s_pti_disable_drix_carry || s_pti_disable_cross_sector_drix_carry ||
                                     s_pti_disable_drix_sclr || s_pti_disable_drix_ena ||
                                     s_pti_disable_lutram_drix_sclr || s_pti_disable_lutram_drix_ena;

constexpr int l_default_re_insertion_delay = 500;
// The value as given; a value of 0 or less is replaced by the default (the
// piece count divides by it).
const int s_given_re_insertion_delay = cfg_get_int_value("pti_re_insertion_delay", l_default_re_insertion_delay);
// Must stay positive because l_build_empty_tdb_res_from_iterm divides by it. A given 0 or -20
// becomes 500, while a given 250 is kept. A smaller value gives more pieces: a delay of 600 gives
// 600 / 250 + 2 = 4 pieces, but 600 / 500 + 2 = 3 with the default.
const int s_min_delay_for_re_insertion_in_er =
    s_given_re_insertion_delay > 0 ? s_given_re_insertion_delay : l_default_re_insertion_delay;

// No debug log is open while the library loads: the replacement is reported
// by the first expansion that uses the value.
void l_report_rejected_re_insertion_delay()
{
    // The initializer of a static local runs once per process, so the message appears at most once
    // however many connections are expanded.
    static const bool s_reported = [] {
        if (s_given_re_insertion_delay <= 0)
            RTM_DBG::msg("pti_re_insertion_delay=%d is not positive; using %d", s_given_re_insertion_delay,
                         l_default_re_insertion_delay);
        // The value carries no meaning; the lambda needs a result so that the static has something
        // to be initialized with.
        return true;
    }();
    (void)s_reported;
}

// Tables of one early-retiming expansion: per (destination block key,
// source) the first edge of the chain built there and its piece count; per
// block (x, y) the register-location gids not yet given to an RE node.
using L_EMPTY_SITE_EDGE_MAP = KTL_HASH_LITE<std::pair<int, const CDB_ATOM_OTERM*>, std::pair<TDB_EDGE*, int>>;
using L_LOCATION_GID_MAP = KTL_HASH_LITE<std::pair<int, int>, std::vector<unsigned int>>;

// The arguments are evaluated only while debugging is on, so the l_name and l_hpath calls in them
// cost nothing otherwise. For the same reason an argument must not have a side effect the code
// relies on.
#define L_DEBUG(...)                                                                                                   \
    do {                                                                                                               \
        if (s_pti_drix_enable_debug) RTM_DBG::msg(__VA_ARGS__);                                                        \
    } while (0)

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

// An internal error with the given text unless expr holds.
#define L_CHECK(expr, text)                                                                                            \
    do {                                                                                                               \
        if (!(expr)) MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);                                      \
    } while (0)

// Passed to get_source and the fan-out calls to see the connection across partition borders.
// l_fill_cross_partition_drivers compares this view with the one obtained by passing 0.
constexpr int l_flattened = 1;  // CDB_TRAVERSE::FLATTEN
constexpr int l_port_reg_data = 20;
constexpr int l_port_reg_out = 10;
// The value of get_drix_loc_type that l_is_lab_gid accepts as a logic-block site.
constexpr int l_lab_loc_type = 1;
// Compared with the low 16 bits of a route element's element field; elements of this kind are kept
// out of the early-retiming site table.
constexpr unsigned int l_leim_kind = 282;

// Accepts null, because debug messages may name a source or destination that was not found.
std::string l_name(const TDB_NODE* node)
{
    if (node == nullptr) return "<null>";
    std::string s;
    node->get_string_name(s);
    return s;
}

// Prefers the short path of the instance name and falls back to the atom's own path string. The
// result also serves as source_text, where a '~' changes the names given to new RE nodes.
std::string l_hpath(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return "<null>";
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    return iname != nullptr ? iname->get_short_hpath(0) : atom->get_string_hpath();
}

// A location index of -1 means the atom has no location. The test must come before the index is
// cast to an unsigned gid, since -1 would turn into a huge number that looks like a location.
bool l_is_placed(const CDB_ATOM_NODE* atom) { return atom->get_location_index() != -1; }

// Routing kinds 0, 1, 3 and 4 are ordinary routing; every other is global.
bool l_is_global_routing(const CDB_ATOM_ITERM* iterm)
{
    const int kind = iterm->get_global_kind();
    return !(kind == 0 || kind == 1 || kind == 3 || kind == 4);
}

TDB_EDGE_FANIN_TYPE l_fanin_type_of(const TDB_NODE* node)
{
    // Registers and latches are looked at through their synchronous fan-ins alone, so their other
    // fan-ins are neither counted nor replaced. Other nodes offer their whole fan-in list.
    return node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
}

// The type of a new edge from src into dst.
TDB_EDGE_FANIN_TYPE l_new_edge_type(const TDB_NETLIST* netlist, const TDB_NODE* src, const TDB_NODE* dst)
{
    // The source's type matters only when the edge ends in a register or latch. RE nodes are
    // created as non-registers, so an edge into one gets the asynchronous-or-combinational type.
    return dst->is_reg_or_latch() ? src->deprecated_get_edge_fanin_type(netlist) : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
}

void l_zero_delays(TDB_NETLIST* netlist, TDB_EDGE* edge)
{
    // Delays are stored per corner, so a corner left out here would have no zero written for it.
    for (int c = 0; c < netlist->get_num_corners(); ++c) edge->set_4_delays(0, 0, 0, 0, netlist->get_corner(c));
}

// The four (max/min, transition) pairs the early-retiming pieces write, in order.
constexpr std::pair<TDB_MAXMIN, TDB_DELAY_EDGE> l_piece_delays[4] = {
    {TDB_MIN, TDB_DELAY_EDGE_RISE},
    {TDB_MIN, TDB_DELAY_EDGE_FALL},
    {TDB_MAX, TDB_DELAY_EDGE_RISE},
    {TDB_MAX, TDB_DELAY_EDGE_FALL},
};

// A scaled delay truncated toward zero; a missing delay stays missing.
int l_scaled(int value, double factor)
{
    // The missing marker is a plain int; without this test it would be scaled into an
    // ordinary-looking delay.
    if (value == TDB_MISSING_DELAY) return TDB_MISSING_DELAY;
    // The cast drops the fraction: 1001 * 0.25 = 250.25 becomes 250, and -7 * 0.5 = -3.5 becomes
    // -3. Four pieces of 1001 therefore add up to 1000.
    return static_cast<int>(static_cast<double>(value) * factor);
}

int l_hop_unateness(const TDB_RE_HOP_MANAGER& hops, int hop)
{
    const int u = hops.get_unateness(hop);
    // Maps -2 to 2 before the value is compared with another hop's or cast to CDB_UNATENESS_ENUM;
    // other values pass through unchanged.
    return u == -2 ? 2 : u;
}

std::string l_location_text(const DYGR_DIE_INFO* die, unsigned int gid)
{
    std::string s;
    die->get_location_user_string(gid, s);
    return s;
}

// The node of a buried site of an atom: the cell's node of that name and
// kind, else a new buried node; taken out of the cell when asked.
TDB_NODE* l_find_or_create_buried_node(CDB_ATOM_NODE* atom, const std::string& name, TDB_NETLIST* netlist, bool is_reg,
                                       bool remove_from_cell)
{
    // The instance name is part of both the lookup and the creation of a buried node, so an atom
    // without one cannot be handled here.
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    L_CHECK(iname != nullptr, "iname != nullptr");
    TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    // An atom may have no cell in the netlist. The lookup is then skipped, a new node is made, and
    // there is no cell to remove it from.
    TDB_NODE* node = cell != nullptr ? cell->find_node(netlist, iname, name, is_reg) : nullptr;
    if (node == nullptr) node = netlist->create_buried_node(is_reg ? 1 : 0, atom, iname, name);
    L_CHECK(node != nullptr, "tdb_node != nullptr");
    // Applies to a node that was found as well as to one just created. Taking it out of the cell
    // means callers must reach it by other means, such as the RE gid registration.
    if (cell != nullptr && remove_from_cell) cell->remove_node_from_cell(node->get_id());
    return node;
}

// ---------------------------------------------------------------------------
// RE nodes and zero-delay edges
// ---------------------------------------------------------------------------

TDB_NODE* l_create_and_register_tdb_node(TDB_NETLIST* netlist, DEV_DIE_INFO* die_info, CDB_ATOM_NODE* atom,
                                         unsigned int gid, std::string& source_text, std::string& node_name)
{
    // Guards the cast as well as the pointer: a die of another class gives null and ends in the
    // same internal error.
    DYGR_DIE_INFO* die = die_info == nullptr ? nullptr : dynamic_cast<DYGR_DIE_INFO*>(die_info);
    L_CHECK(die != nullptr, "die_info != nullptr");
    // The route data must be loaded before the next step asks for the location text of the gid.
    // Loading happens on first need and is skipped afterwards.
    if (!die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)) die->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    node_name = l_location_text(die, gid);
    // The text of the gid is the node name, with a leading underscore when the source path holds a
    // '~'. A site text of S therefore becomes _S for such a source.
    if (source_text.find('~') != std::string::npos) node_name.insert(0, "_");
    L_CHECK(atom != nullptr, "atom != nullptr");
    // The node belongs to the given atom, which for route chains is the driver and not the
    // destination, and it is removed from that atom's cell.
    TDB_NODE* node = l_find_or_create_buried_node(atom, node_name, netlist, false, true);
    // This entry is what later connections find through get_node_for_re_gid. Without it two routes
    // through the same site would each build a node of their own.
    netlist->register_node_with_re_gid(node, gid);
    return node;
}

TDB_EDGE* l_create_new_zero_delay_edge(TDB_NETLIST* netlist, TDB_NODE* src, TDB_NODE* dst)
{
    // Callers pass the source first. The in-cell flag is cleared next, so that the new edge counts
    // as interconnect when l_find_ic_edge_in_cell tests it.
    TDB_EDGE* edge = netlist->create_edge_internal(src, dst, l_new_edge_type(netlist, src, dst), -1);
    edge->clear_flags(TDB_EDGE_FLAG_IN_CELL);
    edge->set_unateness(CDB_UNATENESS_POS);
    l_zero_delays(netlist, edge);
    return edge;
}

// ---------------------------------------------------------------------------
// Chains from the routing hops
// ---------------------------------------------------------------------------

// What the chain builders of one connection share.
struct L_CHAIN
{
    TDB_NETLIST* netlist;
    DEV_DIE_INFO* die_info;
    // Owner of the RE nodes made for this connection, so it must not be null; both hop builders
    // check that before they start walking.
    CDB_ATOM_NODE* src_atom;
    std::string source_text;
};

// The parent of a hop inside a walk: a missing one is an internal error.
int l_parent_in_walk(const TDB_RE_HOP_MANAGER& hops, int hop)
{
    // Callers pass hops that are expected to lie below the root, so this step must find a parent.
    // The root is recognised one step earlier by l_is_root, which ends the walk before it gets
    // here.
    const int parent = hops.get_parent(hop);
    L_CHECK(parent != KGL::INVALID_ID, "parent_re_hop_id != KGL::INVALID_ID");
    return parent;
}

bool l_is_root(const TDB_RE_HOP_MANAGER& hops, int hop) { return hops.get_parent(hop) == KGL::INVALID_ID; }

// One step up a route: the RE node of p (found or made) and its edge into
// the chain end d carrying the hop difference of cur and p. True when p's
// node existed already.
bool l_make_hop_edge(L_CHAIN& chain, int cur, int p, TDB_NODE*& d)
{
    TDB_NETLIST* netlist = chain.netlist;
    const TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
    // The gid is that of the parent hop p, the end nearer the source. The hop cur needs no node
    // here: it is already represented by d, either as the destination or from the previous step.
    const unsigned int gid = hops.get_gid(p);
    TDB_NODE* node = netlist->get_node_for_re_gid(gid);
    const bool existed = node != nullptr;
    // A node already registered for the gid is used as the start of the new edge, and the caller
    // then ends its walk there. This is how branches of one net join.
    if (!existed) {
        std::string node_name;
        node =
            l_create_and_register_tdb_node(netlist, chain.die_info, chain.src_atom, gid, chain.source_text, node_name);
        L_DEBUG("        New node: %s", l_name(node).c_str());
    }
    TDB_EDGE* edge = netlist->create_edge_internal(node, d, l_new_edge_type(netlist, node, d), -1);
    edge->clear_flags(TDB_EDGE_FLAG_IN_CELL);

    const int cur_u = l_hop_unateness(hops, cur);
    const int p_u = l_hop_unateness(hops, p);
    // Callers stop before p is a root, so p has a parent here. The check keeps that agreement in
    // place for new callers.
    const int grandparent = hops.get_parent(p);
    L_CHECK(grandparent != KGL::INVALID_ID, "grandparent_re_hop_id != KGL::INVALID_ID");
    // Below the top RE node the edge is inverting exactly where the two hops
    // differ; the top edge keeps the lower hop's value.
    int u = cur_u;
    // Take hops 3, 2, 1 and 0 with 0 as root. The edge for cur 3 and p 2 compares the two values,
    // while the edge for cur 2 and p 1 is the top one, because the parent of 1 is the root.
    if (!l_is_root(hops, grandparent)) u = cur_u != p_u ? 1 : 0;
    edge->set_unateness(static_cast<CDB_UNATENESS_ENUM>(u));

    // Unlike the edge's unateness, the pairing of the delays uses the plain difference of the two
    // hop values on the top edge too.
    const bool crossed = cur_u != p_u;
    for (int c = 0; c < netlist->get_num_corners(); ++c) {
        const TDB_CORNER* corner = netlist->get_corner(c);
        const TDB_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(corner);
        // Both hops must have table entries in the corner, since the edge delay is the difference
        // of two accumulated values and cannot be formed from one.
        L_CHECK(table.has_re_hop(cur), "has_re_hop(id)");
        L_CHECK(table.has_re_hop(p), "has_re_hop(parent_id)");
        const std::array<float, 4>& a = table.get_re_hop(cur);
        const std::array<float, 4>& b = table.get_re_hop(p);
        // Table order: max rise, max fall, min rise, min fall.
        int v[4];
        if (!crossed) {
            for (int i = 0; i < 4; ++i) v[i] = mc_hop_difference_ps(a[i], b[i]);
        } else {
            // On a change of sense, a rise at the lower hop belongs to a fall at the upper one, so
            // rise is paired with fall within max and within min. With a = {90, 80, 70, 60} and b
            // = {50, 40, 30, 20}, the pairs are 90 with 40, 80 with 50, 70 with 20 and 60 with 30.
            v[0] = mc_hop_difference_ps(a[0], b[1]);
            v[1] = mc_hop_difference_ps(a[1], b[0]);
            v[2] = mc_hop_difference_ps(a[2], b[3]);
            v[3] = mc_hop_difference_ps(a[3], b[2]);
        }
        // The argument order differs from the table order: rise max, rise min, fall max, fall min.
        // Indexes 1 and 2 therefore swap places here.
        edge->set_4_delays(v[0], v[2], v[1], v[3], corner);
        L_DEBUG("    new edge (%s): delay %d/%d/%d/%d: %s -> %s", corner->get_debug_string().c_str(), v[0], v[1], v[2],
                v[3], l_name(node).c_str(), l_name(d).c_str());
    }
    // The new or found node becomes the end of the chain, so the caller's next edge, or its
    // closing zero-delay edge, leads into it.
    d = node;
    return existed;
}

// Counts the steps of a walk; past the bound the walk is malformed.
class L_WALK_BOUND
{
public:
    L_WALK_BOUND(long bound, const char* text) : m_left(bound), m_text(text) {}
    void step()
    {
        // With a bound of 3, three steps pass and the fourth reports. This turns a loop in the
        // parent or register links into an error instead of an endless walk.
        if (--m_left < 0) MSG_INTERNAL_ERROR::report(m_text, "RTM", __FILE__, __LINE__);
    }

private:
    long m_left;
    const char* m_text;
};

// A walk without a repeated hop takes at most num_hops steps, so the extra one leaves room and
// only a cycle can exceed the bound.
long l_hop_walk_bound(const TDB_NETLIST* netlist) { return netlist->get_re_hop_manager().num_hops() + 1L; }
// Used for walks over registers or netlist nodes. The count is taken when the walk begins, so
// nodes created by the chain being built before that are included.
long l_node_walk_bound(const TDB_NETLIST* netlist) { return netlist->get_node_count() + 1L; }

CDB_ATOM_NODE* l_atom_of(const CDB_ATOM_OTERM* oterm) { return oterm == nullptr ? nullptr : oterm->get_my_node(); }

void l_debug_build_res(const CDB_ATOM_ITERM* t, const TDB_NODE* n, const CDB_ATOM_NODE* src_atom,
                       const CDB_ATOM_NODE* dst_atom, bool with_locations)
{
    if (!s_pti_drix_enable_debug) return;
    RTM_DBG::msg("build_res: iterm %p, tdb %s [%s to %s]", static_cast<const void*>(t), l_name(n).c_str(),
                 l_hpath(src_atom).c_str(), l_hpath(dst_atom).c_str());
    if (with_locations)
        RTM_DBG::msg(
            "    original GIDs: oterm: %u iterm: %u",
            src_atom == nullptr ? DEV_ILLEGAL_GLOBAL_ID : static_cast<unsigned>(src_atom->get_location_index()),
            dst_atom == nullptr ? DEV_ILLEGAL_GLOBAL_ID : static_cast<unsigned>(dst_atom->get_location_index()));
    auto drix = [](const CDB_ATOM_NODE* a) {
        return a != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(a) ? "IS DRIX" : "NOT DRIX";
    };
    RTM_DBG::msg("    src atom %s dst atom %s", drix(src_atom), drix(dst_atom));
}

// Follows the data input of a register marked for a routing slot to the
// term its output drives. check_count: the output must drive exactly one.
CDB_ATOM_ITERM* l_follow_marked_register(CDB_ATOM_ITERM* t, bool check_count)
{
    CDB_ATOM_NODE* atom = t->get_my_node();
    // Goes from the register's data input across to its output. The register is passed over
    // because its site is part of the route that is being traced.
    CDB_ATOM_OTERM* o = atom->get_output_term_by_type(l_port_reg_out, 0);
    if (check_count)
        L_CHECK(o != nullptr && o->has_fanout_exactly(1, l_flattened),
                "drix_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)");
    // With check_count off, several fan-outs are accepted and the first one is followed. No
    // fan-out at all is an error in both modes.
    CDB_ATOM_ITERM* next = o == nullptr ? nullptr : o->get_first_fanout(l_flattened);
    L_CHECK(next != nullptr, check_count ? "real_dst_iterm != NULL" : "real_dst_iterm != nullptr");
    L_DEBUG("    change iterm from %u to %u [%s]", static_cast<unsigned>(atom->get_location_index()),
            static_cast<unsigned>(next->get_my_node()->get_location_index()), l_hpath(next->get_my_node()).c_str());
    return next;
}

bool l_is_marked_data_input(const CDB_ATOM_ITERM* t)
{
    // Both parts matter: other inputs of a marked register, such as controls, are ordinary
    // destinations and must not be followed through.
    return t->get_port_type() == l_port_reg_data && CUT_ATOM_UTIL::is_drix_marked_reg(t->get_my_node());
}

TDB_EDGE* l_build_tdb_res_from_iterm(CDB_ATOM_ITERM* t, TDB_NETLIST* netlist, TDB_NODE* src, TDB_NODE* dst)
{
    CDB_ATOM_NODE* src_atom = l_atom_of(t->get_source(l_flattened));
    l_debug_build_res(t, dst, src_atom, t->get_my_node(), false);

    // When the source is itself a marked register the connection gets a single zero-delay edge and
    // no RE nodes. The hops are not looked up in this case.
    if (src_atom != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(src_atom)) {
        TDB_EDGE* edge = netlist->create_edge_internal(src, dst, l_new_edge_type(netlist, src, dst), -1);
        l_zero_delays(netlist, edge);
        L_DEBUG("    depop src: adding zero edge to %s", l_name(dst).c_str());
        return edge;
    }

    L_WALK_BOUND follow(l_node_walk_bound(netlist), "marked-register walk within the node count");
    // The chain must start from a term that is a real end of the route, so registers sitting in
    // routing sites are skipped. dst stays the original node even though t moves on.
    while (l_is_marked_data_input(t)) {
        follow.step();
        t = l_follow_marked_register(t, true);
    }

    const TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
    int cur = hops.get_leaf_hop_for_iterm(t);
    L_CHECK(src_atom != nullptr, "src_atom != NULL");
    L_CHAIN chain{netlist, DMGR_UTILITY::get_current_device()->get_die_info(), src_atom, l_hpath(src_atom)};
    TDB_NODE* d = dst;
    L_WALK_BOUND walk(l_hop_walk_bound(netlist), "hop walk within the hop count");
    // A term without a leaf hop skips the loop and gets one direct zero-delay edge. With hops 3,
    // 2, 1 and root 0, the loop makes nodes for 2 and 1 and the edges 2 to dst and 1 to 2; the
    // edge from src to 1 follows after the loop.
    while (cur != KGL::INVALID_ID) {
        const int p = l_parent_in_walk(hops, cur);
        if (l_is_root(hops, p)) break;
        walk.step();
        // The existing node is taken as already connected towards the source, so no edge from src
        // is added. Null tells the caller that the chain was joined, not that it failed.
        if (l_make_hop_edge(chain, cur, p, d)) return nullptr;
        cur = p;
    }
    return l_create_new_zero_delay_edge(netlist, src, d);
}

TDB_EDGE* l_build_tdb_res_from_iterm_repop(CDB_ATOM_ITERM* t, TDB_NETLIST* netlist, TDB_NODE* src, TDB_NODE* dst)
{
    // Kept because t may move past marked registers below, while the test for a late starting
    // point needs the term the caller asked about.
    CDB_ATOM_ITERM* const t0 = t;
    CDB_ATOM_NODE* src_atom = l_atom_of(t->get_source(l_flattened));
    CDB_ATOM_NODE* dst_atom = t->get_my_node();
    const unsigned int src_loc =
        src_atom == nullptr ? DEV_ILLEGAL_GLOBAL_ID : static_cast<unsigned>(src_atom->get_location_index());
    const unsigned int dst_loc = static_cast<unsigned>(dst_atom->get_location_index());
    l_debug_build_res(t, dst, src_atom, dst_atom, true);

    const TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
    L_WALK_BOUND follow(l_node_walk_bound(netlist), "marked-register walk within the node count");
    int hop = KGL::INVALID_ID;
    if (s_pti_drix_add_res_check_skip_on_iterm_re_hop_id) {
        for (;;) {
            // The lookup is repeated after each followed register. If a marked data input has no
            // leaf hop of its own, the term beyond it is tried, until one has a hop or is no
            // longer such an input.
            hop = hops.get_leaf_hop_for_iterm(t);
            if (hop != KGL::INVALID_ID || !l_is_marked_data_input(t)) break;
            follow.step();
            t = l_follow_marked_register(t, false);
        }
    } else {
        while (l_is_marked_data_input(t)) {
            follow.step();
            t = l_follow_marked_register(t, false);
        }
        hop = hops.get_leaf_hop_for_iterm(t);
    }
    L_DEBUG("    starting RE trace with oterm: %u real_iterm: %u", src_loc, static_cast<unsigned>(hop));

    L_CHECK(src_atom != nullptr, "src_atom != NULL");
    // If the destination is a marked register's data input, the hops between the route's leaf and
    // that register lie beyond it. The walk must then skip them until it meets the register's own
    // gid.
    bool found_start = !(CUT_ATOM_UTIL::is_drix_marked_reg(dst_atom) && t0->get_port_type() == l_port_reg_data);
    TDB_NODE* d = dst;
    // No usable hop above the leaf means there is no RE node to build, and src is tied directly to
    // dst. A destination that still needs its starting point cannot be served this way, so that
    // case is an internal error.
    if (hop == KGL::INVALID_ID || l_is_root(hops, l_parent_in_walk(hops, hop))) {
        L_CHECK(found_start, "found_start_point");
        return l_create_new_zero_delay_edge(netlist, src, d);
    }

    DEV_DIE_INFO* die_info = DMGR_UTILITY::get_current_device()->get_die_info();
    L_CHAIN chain{netlist, die_info, src_atom, l_hpath(src_atom)};
    L_WALK_BOUND walk(l_hop_walk_bound(netlist), "hop walk within the hop count");
    int cur = hop;
    for (;;) {
        const int p = l_parent_in_walk(hops, cur);
        if (l_is_root(hops, p)) break;
        walk.step();
        const unsigned int cur_gid = hops.get_gid(cur);
        const unsigned int p_gid = hops.get_gid(p);
        if (s_pti_drix_enable_debug) {
            const DYGR_DIE_INFO* die = dynamic_cast<DYGR_DIE_INFO*>(die_info);
            RTM_DBG::msg("        gid=%u display_gid=%u %s", cur_gid, p_gid,
                         die == nullptr ? "???" : l_location_text(die, p_gid).c_str());
        }
        // With gids 9, 8, 7, 6 from the leaf upwards, the destination register at 8 and the source
        // register at 6, gid 9 is skipped, then the nodes for 7 and 6 are built.
        if (!found_start && cur_gid != dst_loc) {
            L_DEBUG("        Skipping");
            cur = p;
            continue;
        }
        if (!found_start) L_DEBUG("        Found starting point %u", dst_loc);
        const bool existed = l_make_hop_edge(chain, cur, p, d);
        // A source register that sits on the route ends the chain at its own site, and the
        // zero-delay edge ties its node to the RE node of that site. Hops above it belong to the
        // connection that feeds the register.
        if (src_loc != DEV_ILLEGAL_GLOBAL_ID && p_gid == src_loc) {
            L_DEBUG("        Found end point %u", src_loc);
            // An existing node at the source's site is left without a new edge from src, as at any
            // other meeting point.
            if (existed) {
                L_DEBUG("    Found stitch point");
                return nullptr;
            }
            return l_create_new_zero_delay_edge(netlist, src, d);
        }
        if (existed) {
            L_DEBUG("    Found stitch point");
            return nullptr;
        }
        found_start = true;
        cur = p;
    }
    // Reaching the root without having met the destination's gid means the route does not pass
    // through that register, so there is no valid place to start the chain.
    L_CHECK(found_start, "found_start_point");
    return l_create_new_zero_delay_edge(netlist, src, d);
}

// ---------------------------------------------------------------------------
// Early retiming: empty register sites along the straight line
// ---------------------------------------------------------------------------

bool l_is_special_port(int port_type)
{
    // Terms of these port types keep their connection in one piece and are left out of the reuse
    // table as well.
    return port_type == 2 || port_type == 3 || port_type == 244 || port_type == 273 || port_type == 543;
}

// The placement block of a location: its (x, y), false when there is none.
bool l_place_block_xy(const DYGR_PLACE_INFO* place, int location, int& x, int& y)
{
    const DYGR_PLACE_ELEMENT e = place->get_place_element(static_cast<unsigned int>(location));
    // Leaves x and y untouched when there is no block, so callers set them to -1 beforehand or
    // test the result.
    if (e.get_element_enum() == DEV_ELEMENT_INVALID) return false;
    x = e.m_x;
    y = e.m_y;
    return true;
}

// The register-site gid for piece i by a spiral search around (bx, by): the
// last free gid of the first grid point that has one.
unsigned int l_spiral_search(int bx, int by, int columns, int rows, L_LOCATION_GID_MAP& gid_map)
{
    // The spiral visits up to m * m offsets, with m the longer side of the device. The long type
    // keeps the product from being computed in int.
    const long m = std::max(columns, rows);
    int ox = 0;
    int oy = 0;
    int step_x = 0;
    // The first turn changes this step to (1, 0), so the offsets run (0,0), (1,0), (1,1), (0,1),
    // (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), (2,-1) and so on outwards.
    int step_y = -1;
    int misses = 0;
    // Offsets outside the device use up k but not misses. The search gives up once 5000 points
    // inside the device have had no free gid, which limits the time spent in a crowded region.
    for (long k = 0; k < m * m && misses <= 4999; ++k) {
        const int cx = bx + ox;
        const int cy = by + oy;
        if (cx >= 0 && cx < columns && cy >= 0 && cy < rows) {
            std::vector<unsigned int>* gids = nullptr;
            if (gid_map.size() != 0) {
                auto it = gid_map.find({cx, cy});
                if (it != gid_map.end()) gids = &it->second;
            }
            if (gids != nullptr && !gids->empty()) {
                const unsigned int gid = gids->back();
                // Taking the gid out of the table reserves the site, so no later piece in the same
                // run can be given it.
                gids->pop_back();
                L_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "drix_gid != DEV_ILLEGAL_GLOBAL_ID");
                return gid;
            }
            ++misses;
        }
        // These are the corners of the spiral: the main diagonal, the lower-left to upper-right
        // counterpart for negative ox, and the shifted corner for positive ox that makes the next
        // ring one wider. The step is turned by a right angle there.
        if (ox == oy || (ox < 0 && ox + oy == 0) || (ox > 0 && ox == 1 - oy)) {
            const int t = step_x;
            step_x = -step_y;
            step_y = t;
        }
        ox += step_x;
        oy += step_y;
    }
    MSG_INTERNAL_ERROR::report("drix_gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
}

void l_set_piece_delays(TDB_NETLIST* netlist, TDB_EDGE* edge, const TDB_EDGE* old_edge, double ratio)
{
    for (int c = 0; c < netlist->get_num_corners(); ++c) {
        const TDB_CORNER* corner = netlist->get_corner(c);
        // Minimum and maximum are scaled separately for rise and fall, so each of the four values
        // keeps its share in each corner, and a missing one stays missing.
        for (const auto& md : l_piece_delays)
            edge->set_or_add_delay(l_scaled(old_edge->get_delay(md.first, md.second, corner), ratio), md.first,
                                   md.second, false, corner);
    }
}

// Note the order of the node parameters: dst comes before src, the reverse of the two hop
// builders. The old edge must still exist here, because its delays are read for the pieces and for
// the reuse case.
TDB_EDGE* l_build_empty_tdb_res_from_iterm(CDB_ATOM_ITERM* t, TDB_NETLIST* netlist, TDB_NODE* dst, TDB_NODE* src,
                                           TDB_EDGE* old_edge, DYGR_DIE_INFO* routing_info,
                                           L_EMPTY_SITE_EDGE_MAP& edge_map,
                                           const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated,
                                           L_LOCATION_GID_MAP& gid_map)
{
    l_report_rejected_re_insertion_delay();
    const DYGR_PLACE_INFO* place = routing_info->get_place_info();
    const DEV_DEVICE* device = routing_info->get_device();
    const int columns = device->get_columns();
    const int rows = device->get_rows();
    CDB_ATOM_NODE* dst_atom = t->get_my_node();
    const bool special = l_is_special_port(t->get_port_type()) || dedicated.exists(t);

    int pieces = 1;
    if ((old_edge->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0 && !l_is_global_routing(t) && !special) {
        int m = TDB_MISSING_DELAY;
        for (int c = 0; c < netlist->get_num_corners(); ++c)
            m = std::max(m, old_edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, netlist->get_corner(c)));
        // The worst maximum delay over the corners decides. With the default of 500, a delay of
        // 300 gives 2 pieces, 1200 gives 4, and 1500 or more gives 5, the upper limit. N pieces
        // need N - 1 new nodes.
        if (m > 0) pieces = std::min(m / s_min_delay_for_re_insertion_in_er + 2, 5);
    }

    // Source block: an unplaced source is a routing register; its block is
    // that of the register feeding it.
    CDB_ATOM_OTERM* const source = t->get_source(l_flattened);
    // src_atom may move back to a placed register below, and the new nodes then belong to that
    // one. source itself stays unchanged, because the reuse table is keyed by the driver of this
    // connection.
    CDB_ATOM_NODE* src_atom = l_atom_of(source);
    L_CHECK(src_atom != nullptr, "src_atom != nullptr");
    L_WALK_BOUND follow(l_node_walk_bound(netlist), "unplaced-source walk within the node count");
    while (!l_is_placed(src_atom)) {
        follow.step();
        L_CHECK(CUT_ATOM_UTIL::is_drix_marked_reg(src_atom), "CUT_ATOM_UTIL::is_drix_marked_reg(src_atom)");
        CDB_ATOM_ITERM* d = src_atom->get_input_term_by_type(l_port_reg_data, 0);
        src_atom = d == nullptr ? nullptr : l_atom_of(d->get_source(l_flattened));
        L_CHECK(src_atom != nullptr, "src_atom != nullptr");
    }
    int sx = -1;
    int sy = -1;
    // The call inside the check also fills sx and sy, so it has to run in every build; it is not
    // just a test.
    L_CHECK(l_place_block_xy(place, src_atom->get_location_index(), sx, sy), "src_pl_blk != nullptr");

    const double ratio = 1.0 / pieces;

    int dx = -1;
    int dy = -1;
    int key = -1;
    // Special terms neither look up nor record a chain. They and terms without a destination block
    // go to the else branch, whose -1 values make has_destination false below.
    if (l_is_placed(dst_atom) && source != nullptr && !special &&
        l_place_block_xy(place, dst_atom->get_location_index(), dx, dy)) {
        // Numbers the blocks row by row so that a block has one int as key: with 100 columns,
        // block (7, 3) becomes 307.
        key = dy * columns + dx;
        auto it = edge_map.find({key, source});
        if (it != edge_map.end()) {
            // Another term in the same block already has a chain from this driver. This one
            // branches off at the source node of that chain's last stretch instead of using up
            // more sites.
            TDB_EDGE* first_edge = it->second.first;
            const int split = it->second.second;
            TDB_NODE* r = first_edge->get_src_node(netlist);
            TDB_EDGE* reuse = l_create_new_zero_delay_edge(netlist, r, dst);
            L_CHECK(split >= 1, "split_val_for_reuse_edge >= 1");
            for (int c = 0; c < netlist->get_num_corners(); ++c) {
                const TDB_CORNER* corner = netlist->get_corner(c);
                for (const auto& md : l_piece_delays) {
                    const int own = old_edge->get_delay(md.first, md.second, corner);
                    const int piece = first_edge->get_delay(md.first, md.second, corner);
                    // The reused node lies behind split - 1 pieces of the first chain, and this
                    // edge carries what remains of its own delay. With own 1300, a piece of 250
                    // and a split of 4, the edge gets 1300 - 250 * 3 = 550. With a split of 1 it
                    // gets the full 1300.
                    const int value =
                        own == TDB_MISSING_DELAY || piece == TDB_MISSING_DELAY
                            ? TDB_MISSING_DELAY
                            : static_cast<int>(static_cast<double>(own) - static_cast<double>(piece) * (split - 1));
                    reuse->set_or_add_delay(value, md.first, md.second, false, corner);
                }
            }
            return reuse;
        }
    } else {
        dx = -1;
        dy = -1;
    }
    L_CHECK(pieces >= 1, "num_edges_to_make >= 1");

    const bool has_destination = dx >= 0 && dy >= 0;
    const std::string port_name = dsym_enum_to_string<DB_INPUT_PORT_TYPE>(t->get_port_type());
    TDB_NODE* d = dst;
    bool recorded = false;
    // Builds from the destination backwards: piece 0 ends in dst, and each later piece ends in the
    // node made before it. With one piece the loop does not run and the closing edge below is the
    // whole connection.
    for (int i = 0; i + 1 < pieces; ++i) {
        // The destination's node id keeps names apart when several terms share a source atom and
        // port type. Id 57 gives names ending in _57_RE_0, _57_RE_1 and so on.
        const std::string name = "_" + port_name + "_" + std::to_string(dst->get_id()) + "_RE_" + std::to_string(i);
        TDB_NODE* node = l_find_or_create_buried_node(src_atom, name, netlist, false, true);
        TDB_EDGE* edge = netlist->create_edge_internal(node, d, l_new_edge_type(netlist, node, d), -1);
        edge->clear_flags(TDB_EDGE_FLAG_IN_CELL);
        edge->set_unateness(CDB_UNATENESS_POS);
        l_zero_delays(netlist, edge);
        // The edge that enters dst is the one recorded, together with the piece count, because the
        // reuse case needs its source node and its share of the delay.
        if (!recorded && has_destination) {
            edge_map.insert(std::make_pair(key, static_cast<const CDB_ATOM_OTERM*>(source)),
                            std::make_pair(edge, pieces));
            recorded = true;
        }
        l_set_piece_delays(netlist, edge, old_edge, ratio);

        // Without a destination block every piece sits at the source block.
        const int bx = has_destination ? static_cast<int>(sx + (dx - sx) * ratio * i) : sx;
        const int by = has_destination ? static_cast<int>(sy + (dy - sy) * ratio * i) : sy;
        // Early retiming has no routing hop to take a gid from, so the node is registered under a
        // free site near the computed point. If none is found the search ends in an internal
        // error.
        netlist->register_node_with_re_gid(node, l_spiral_search(bx, by, columns, rows, gid_map));
        d = node;
    }

    TDB_EDGE* last = l_create_new_zero_delay_edge(netlist, src, d);
    // The closing edge carries a share like the others. With one piece the ratio is 1.0 and the
    // old delays are taken over in full.
    l_set_piece_delays(netlist, last, old_edge, ratio);
    // True when there was a single piece: the direct edge is recorded with a count of 1, so a
    // later term in the block starts at src and keeps its own delay.
    if (has_destination && !recorded)
        edge_map.insert(std::make_pair(key, static_cast<const CDB_ATOM_OTERM*>(source)), std::make_pair(last, pieces));
    return last;
}

// ---------------------------------------------------------------------------
// Logic-block register sites left out
// ---------------------------------------------------------------------------

bool l_carry_leaves_sector(unsigned int gid, TDB_NODE* node, CDB_ATOM_NODE* atom, DYGR_DIE_INFO* routing_info)
{
    const CDB_ATOM_OTERM* o = atom->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0);
    // A carry output that drives nothing cannot cross a sector border, so the site is kept. This
    // also comes before the region lookups, which report an error for an atom without a region.
    if (o == nullptr || !o->has_fanout(l_flattened)) {
        L_DEBUG("    carry chain %s drix has no fanout, so ok to include", l_name(node).c_str());
        return false;
    }
    const CLK::BLOCK_DB* block_db = CLK::obtain_block_db(routing_info->get_device(), false);
    L_CHECK(block_db != nullptr, "block_db != nullptr");
    const int region = block_db->get_sclk_region_for_atom(atom);
    L_CHECK(region != CLK::INVALID_CLOCK_REGION_ID, "drix_region_id != CLK::INVALID_CLOCK_REGION_ID");
    const auto [sx, sy] = block_db->get_sector_coordinates(region);
    for (const CDB_ATOM_ITERM* next : o->fanout(l_flattened)) {
        const CDB_ATOM_NODE* next_atom = next == nullptr ? nullptr : next->get_my_node();
        L_CHECK(next_atom != nullptr, "next_atom != nullptr");
        const int next_region = block_db->get_sclk_region_for_atom(next_atom);
        L_CHECK(next_region != CLK::INVALID_CLOCK_REGION_ID, "next_region_id != CLK::INVALID_CLOCK_REGION_ID");
        const auto [nx, ny] = block_db->get_sector_coordinates(next_region);
        // One fan-out in another sector is enough to leave the site out. Both coordinates must
        // match, so (2, 5) and (2, 6) are different sectors.
        if (nx != sx || ny != sy) {
            L_DEBUG("    Not considering cross-sector carry chain %s drix [%s (%s) %d/%d -> %s (%s) %d/%d]",
                    l_name(node).c_str(), l_hpath(atom).c_str(), l_location_text(routing_info, gid).c_str(), sx, sy,
                    l_hpath(next_atom).c_str(),
                    l_location_text(routing_info, static_cast<unsigned>(next_atom->get_location_index())).c_str(), nx,
                    ny);
            return true;
        }
    }
    return false;
}

}  // namespace

bool rtm_tdb_is_global_routing(const CDB_ATOM_ITERM* iterm) { return l_is_global_routing(iterm); }

bool l_is_disabled_lab_drix_node(unsigned int gid, TDB_NETLIST* netlist, TDB_NODE* node, CDB_ATOM_NODE* atom,
                                 const DRIX::UTIL& util, DYGR_DIE_INFO* routing_info)
{
    (void)netlist;
    // True from this function means that the site is left out: l_visit_lab_site then ends the
    // visit without registering the node.
    if (!s_pti_disable_something) return false;
    const int type = util.get_lab_drix_type(gid);
    constexpr int sclr = DRIX::LAB_DRIX_TYPE::SCLR;
    constexpr int cen = DRIX::LAB_DRIX_TYPE::CEN;
    constexpr int carry = DRIX::LAB_DRIX_TYPE::CARRY_CHAIN;
    if (s_pti_disable_drix_carry) {
        if (type == carry) {
            L_DEBUG("    Not considering carry chain %s drix", l_name(node).c_str());
            return true;
        }
    } else if (s_pti_disable_cross_sector_drix_carry && type == carry) {
        // The type is known to be carry here, so the sclr and enable tests below could not match
        // and the sector result is final.
        return l_carry_leaves_sector(gid, node, atom, routing_info);
    }
    if (s_pti_disable_drix_sclr) {
        if (type == sclr) {
            L_DEBUG("    Not considering sclr %s drix", l_name(node).c_str());
            return true;
        }
    } else if (s_pti_disable_lutram_drix_sclr && type == sclr) {
        // Returning false at once is enough, because a site of type sclr cannot match the enable
        // tests that follow.
        if (!atom->is_lutram()) return false;
        L_DEBUG("    Not considering lutram sclr %s drix", l_name(node).c_str());
        return true;
    }
    if (s_pti_disable_drix_ena) {
        // The general enable setting covers lutram atoms too, so the lutram test below is reached
        // only while this setting is off.
        if (type != cen) return false;
        L_DEBUG("    Not considering ena %s drix", l_name(node).c_str());
        return true;
    }
    if (s_pti_disable_lutram_drix_ena && type == cen && atom->is_lutram()) {
        L_DEBUG("    Not considering lutram ena %s drix", l_name(node).c_str());
        return true;
    }
    return false;
}

namespace {

// ---------------------------------------------------------------------------
// The driver's visit of one node
// ---------------------------------------------------------------------------

// What one call of the driver works with.
struct L_EXPANSION
{
    TDB_NETLIST* netlist = nullptr;
    bool is_in_early_rtm = false;
    bool expand_ro = false;
    DEV_DIE_INFO* die_info = nullptr;
    DYGR_DIE_INFO* routing_info = nullptr;
    // Points to a local object of update_netlist_with_res, as does timing_util. Neither is owned
    // here, so an L_EXPANSION must not be used after that call ends.
    const DRIX::UTIL* drix_util = nullptr;
    const U2B2_TIMING_UTIL* timing_util = nullptr;
    const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers = nullptr;  // null: filter off
    const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>* dedicated_iterms = nullptr;
    KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*> cross_partition_drivers;
    // Filled for early-retiming runs alone, and emptied step by step as l_spiral_search hands out
    // sites.
    L_LOCATION_GID_MAP location_gids;
    L_EMPTY_SITE_EDGE_MAP empty_site_edges;
};

bool l_is_lab_gid(const L_EXPANSION& x, unsigned int gid)
{
    return x.drix_util->get_drix_loc_type(gid) == l_lab_loc_type;
}

unsigned int l_location_gid(const CDB_ATOM_NODE* atom) { return static_cast<unsigned int>(atom->get_location_index()); }

// The (x, y) of an atom's location: of its routing element for a routing
// gid, else of its placement block.
void l_location_xy(const L_EXPANSION& x, const CDB_ATOM_NODE* atom, int& lx, int& ly)
{
    const unsigned int loc = l_location_gid(atom);
    lx = -1;
    ly = -1;
    // A location index can be a routing gid, marked by this bit, or a placement location. The two
    // are resolved through different tables, and -1, -1 remains when neither gives an element.
    if ((loc & DEV_RE_GID_BIT) != 0) {
        if (const DYGR_ROUTE_ELEMENT* re = x.routing_info->get_route_info()->get_route_element(loc)) {
            lx = re->x;
            ly = re->y;
        }
        return;
    }
    l_place_block_xy(x.routing_info->get_place_info(), atom->get_location_index(), lx, ly);
}

unsigned long l_num_sync(const TDB_NODE* node)
{
    return static_cast<unsigned long>(node->fanin_edges().size(l_fanin_type_of(node)));
}

// Step 2: a logic-block register site found by name. True when the node is
// finished.
bool l_visit_lab_site(L_EXPANSION& x, TDB_NODE* node)
{
    // True from a visit step means the node is finished and the later steps are skipped. Early
    // retiming skips this step, so its nodes go on to the later ones.
    if (x.is_in_early_rtm) return false;
    if (!node->is_sta_type(TDB_BURIED_TYPE) && node->get_oterm() == nullptr) return false;
    CDB_ATOM_NODE* atom = tdb_get_atom_from_node(x.netlist, node);
    if (atom == nullptr || !l_is_placed(atom) || CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    std::string name = node->get_name();
    const size_t tilde = name.rfind('~');
    // The part after the last '~' is the site name to look for: a~b~c is searched as c. A name
    // without '~' is used whole.
    if (tilde != std::string::npos) name = name.substr(tilde + 1);
    int lx = -1;
    int ly = -1;
    l_location_xy(x, atom, lx, ly);
    int gid = x.timing_util->find_lab_drix_gid(name, lx, ly);
    // Second attempt for nodes whose own name does not match: the device's port text, cut after
    // its last '/', so that x/y/z is searched as z at the same location.
    if (gid == -1 && node->get_device_port_ref() != -1) {
        const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        const DEV_DEVICE* device = bundle == nullptr ? nullptr : bundle->get_device();
        if (device != nullptr) {
            std::string port = device->get_port_reference_text(node->get_device_port_ref());
            const size_t slash = port.rfind('/');
            if (slash != std::string::npos) port = port.substr(slash + 1);
            gid = x.timing_util->find_lab_drix_gid(port, lx, ly);
        }
    }
    if (gid == -1) return false;
    const unsigned int site = static_cast<unsigned int>(gid);
    // A site that is switched off also finishes the node, but without a registration, so it is not
    // offered under its gid.
    if (l_is_disabled_lab_drix_node(site, x.netlist, node, atom, *x.drix_util, x.routing_info)) return true;
    // Registration is enough here. The node itself stands for the site, and its edges are left as
    // they are.
    x.netlist->register_node_with_re_gid(node, site);
    L_DEBUG("skipping: lab drix %s [gid %d]", l_name(node).c_str(), gid);
    return true;
}

// Step 3: a register node of a read-only partition. True when finished.
bool l_visit_read_only(L_EXPANSION& x, TDB_NODE* node)
{
    // When read-only partitions are to be expanded, this step does nothing and their nodes are
    // treated like the others.
    if (x.expand_ro || !node->is_sta_type(TDB_BURIED_TYPE)) return false;
    CDB_ATOM_NODE* atom = tdb_get_atom_from_node(x.netlist, node);
    if (atom == nullptr || atom->is_modifiable() || !l_is_placed(atom)) return false;
    if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) {
        const unsigned int gid = l_location_gid(atom);
        L_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
        const unsigned int registered_gid = x.netlist->get_re_gid_for_node(node);
        TDB_NODE* registered_node = x.netlist->get_node_for_re_gid(gid);
        // Already registered for this node, as can happen when it was met before: the entry must
        // agree in both directions and must be a logic-block site.
        if (registered_gid != DEV_ILLEGAL_GLOBAL_ID) {
            L_DEBUG("Skipping registration of pre-registered node %s", l_name(node).c_str());
            L_CHECK(registered_gid == gid, "registered_gid == gid");
            L_CHECK(registered_node == node, "registered_node == node");
            L_CHECK(l_is_lab_gid(x, gid), "rtm_is_drix_lab_gid(gid, drix_util)");
        } else if (registered_node == nullptr) {
            x.netlist->register_node_with_re_gid(node, gid);
        } else {
            // Another node holds the gid. That registration stays in place, and it is accepted
            // only if both nodes belong to the same atom and the site is in a logic block.
            L_DEBUG("Should re-register pre-registered node from %s to %s", l_name(registered_node).c_str(),
                    l_name(node).c_str());
            L_CHECK(l_is_lab_gid(x, gid), "rtm_is_drix_lab_gid(gid, drix_util)");
            L_CHECK(registered_node->get_atom_id() == node->get_atom_id(),
                    "registered_node->get_cell_id() == node->get_cell_id()");
        }
    }
    L_DEBUG("skipping: read-only");
    return true;
}

bool l_may_edit(const L_EXPANSION& x, const CDB_ATOM_NODE* atom) { return atom->is_modifiable() || x.expand_ro; }

// Step 4: a second-signal register output gets its RE node between it and
// its fan-outs. The visit goes on.
void l_visit_second_signal(L_EXPANSION& x, TDB_NODE* node)
{
    CDB_ATOM_OTERM* oterm = node->get_oterm();
    if (oterm == nullptr) return;
    CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom == nullptr || !l_may_edit(x, atom) || !l_is_placed(atom) || !CUT_ATOM_UTIL::is_drix_marked_reg(atom))
        return;
    const unsigned int gid = l_location_gid(atom);
    if (!l_is_lab_gid(x, gid)) return;
    // Recognises the shape this function leaves behind, a single edge to the RE node of the same
    // gid. Without the test, a second pass would put another node in between.
    if (node->fanout_edges_size() == 1) {
        TDB_EDGE* only = *node->begin_fanout();
        if (only != nullptr && only->get_dst_node(x.netlist) != nullptr &&
            x.netlist->get_re_gid_for_node(only->get_dst_node(x.netlist)) == gid) {
            L_DEBUG("Skipping registration of secondary-signal drix already registered %s", l_name(node).c_str());
            return;
        }
    }
    std::string source_text = l_hpath(atom);
    std::string node_name;
    TDB_NODE* re = l_create_and_register_tdb_node(x.netlist, x.die_info, atom, gid, source_text, node_name);
    // The fan-outs are copied first because swapping an edge's source changes the list being
    // walked. The copy is also made before the edge from node to re exists; otherwise that edge
    // would be moved too and re would feed itself.
    std::vector<TDB_EDGE*> fanouts;
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
        if (*it != nullptr) fanouts.push_back(*it);
    for (TDB_EDGE* e : fanouts) e->swap_src_node(x.netlist, re);
    // The result is node to re with zero delay, then re to the former fan-outs with their own
    // delays, so path delays do not change.
    l_create_new_zero_delay_edge(x.netlist, node, re);
    L_DEBUG("Found second-signal DRIX with no anchor: %s. Created RE node %s", l_name(node).c_str(),
            l_name(re).c_str());
}

// Step 6: a node without a connected input term.
void l_visit_other(L_EXPANSION& x, TDB_NODE* node)
{
    CDB_ATOM_OTERM* oterm = node->get_oterm();
    // A register output that drives nothing has no connection that would create its RE node, so
    // one is attached here. It is done only while the gid has no node yet, to keep one node per
    // site.
    if (oterm != nullptr && node->fanout_edges_empty()) {
        CDB_ATOM_NODE* atom = oterm->get_my_node();
        L_CHECK(atom != nullptr, "atom != nullptr");
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom) && l_may_edit(x, atom) && l_is_placed(atom) &&
            x.netlist->get_node_for_re_gid(l_location_gid(atom)) == nullptr) {
            std::string source_text = l_hpath(atom);
            std::string node_name;
            TDB_NODE* re = l_create_and_register_tdb_node(x.netlist, x.die_info, atom, l_location_gid(atom),
                                                          source_text, node_name);
            l_create_new_zero_delay_edge(x.netlist, node, re);
            L_DEBUG("Found dangling DRIX oterm on atom %s. Created RE node %s", atom->get_string_hpath().c_str(),
                    l_name(re).c_str());
            return;
        }
    }
    L_DEBUG("skipping: iterm=%p num_sync=%lu", static_cast<const void*>(node->get_iterm()), l_num_sync(node));
}

// The one fan-in of type T of a node that is not an added edge; several is
// an internal error.
TDB_EDGE* l_single_non_added_fanin(TDB_NODE* node)
{
    TDB_EDGE* found = nullptr;
    bool more_than_one = false;
    // Edges flagged as added are passed over, both here and in l_expand_connection, since they are
    // not part of the connection being replaced.
    for (TDB_EDGE_ITER it = node->fanin_edges().begin(l_fanin_type_of(node)); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* e = *it;
        if (e == nullptr || (e->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) continue;
        if (found != nullptr) more_than_one = true;
        if (found == nullptr) found = e;
    }
    L_CHECK(more_than_one == false, "more_than_one == false");
    L_CHECK(found != nullptr, "curr_edge != nullptr");
    return found;
}

// Copies the marks of the replaced edge onto the chain from s to n.
void l_mark_chain(L_EXPANSION& x, TDB_NODE* s, TDB_NODE* n, bool scc, bool cut)
{
    std::string marks;
    if (scc) marks += " scc";
    if (cut) marks += " cut";
    L_DEBUG("  marking new nodes because edge is part of %s: %s  ==>  %s", marks.c_str(), l_name(s).c_str(),
            l_name(n).c_str());
    // Nothing lies between the two when they are the same node, and the walk below would look for
    // a fan-in that belongs to another connection.
    if (n == s) return;
    L_WALK_BOUND walk(l_node_walk_bound(x.netlist), "marking walk within the node count");
    for (TDB_NODE* node = n;;) {
        walk.step();
        L_DEBUG("  marking node as %s: %s", marks.c_str(), l_name(node).c_str());
        if (scc) node->add_flags(TDB_NODE_FLAG_SCC);
        // Expects exactly one fan-in that is not an added edge. That holds for new RE nodes, and
        // for n only after the replaced edge has been deleted, so the caller deletes it first.
        TDB_EDGE* f = l_single_non_added_fanin(node);
        if (scc) f->add_flags(TDB_EDGE_FLAG_SCC);
        if (cut) f->add_flags(TDB_EDGE_FLAG_CUT);
        TDB_NODE* y = f->get_src_node(x.netlist);
        // With the setting for marking just the term's edge, the walk ends after its first round,
        // having marked n and the edge entering it. Otherwise it ends on reaching s.
        if (s_pti_drix_set_flags_only_on_iterm_edge || y == s) return;
        L_CHECK(y != nullptr, "check_node != nullptr");
        node = y;
    }
}

// Step list 3: the connection into n for its input term t.
void l_expand_connection(L_EXPANSION& x, TDB_NODE* n, CDB_ATOM_ITERM* t)
{
    TDB_NETLIST* netlist = x.netlist;
    const TDB_EDGE_FANIN_TYPE type = l_fanin_type_of(n);
    TDB_EDGE* e = nullptr;
    bool more_than_one = false;
    for (TDB_EDGE_ITER it = n->fanin_edges().begin(type); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* f = *it;
        if (f == nullptr || (f->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) continue;
        if (e == nullptr)
            e = f;
        else
            more_than_one = true;
    }
    // No suitable fan-in means nothing to replace. Several are tolerated unless the setting asks
    // to skip such nodes, in which case the node stays untouched.
    if (e == nullptr || (more_than_one && s_pti_drix_skip_nodes_with_more_than_one_fanin)) {
        L_DEBUG("skipping: iterm=%p num_sync=%lu", static_cast<const void*>(t), l_num_sync(n));
        return;
    }
    TDB_NODE* s = e->get_src_node(netlist);
    if (s == nullptr) {
        L_DEBUG("skipping: no src node");
        return;
    }
    if ((e->get_flags() & TDB_EDGE_FLAG_CUT) != 0 && s_pti_drix_skip_cut_edges) {
        L_DEBUG("  edge is cut: %s  ==>  %s", l_name(s).c_str(), l_name(n).c_str());
        return;
    }
    if ((e->get_flags() & TDB_EDGE_FLAG_IN_CELL) != 0) {
        // Back through the term's own cell to the interconnect edge that
        // enters it; at most one step per node of the cell.
        const bool found = l_find_ic_edge_in_cell(netlist, t->get_my_node()->get_id(), n, s, e);
        if (!found) {
            L_DEBUG("  edge not IC: %s  ==>  %s", l_name(s).c_str(), l_name(n).c_str());
            return;
        }
    }
    L_DEBUG("node: %s", l_name(s).c_str());
    // The marks are read now because e is deleted below, and they must come from the edge actually
    // replaced, after any redirection through the cell. Both ends have to be in the loop for the
    // chain to count as part of it.
    const bool scc = (s->get_flags() & TDB_NODE_FLAG_SCC) != 0 && (n->get_flags() & TDB_NODE_FLAG_SCC) != 0;
    const bool cut = (e->get_flags() & TDB_EDGE_FLAG_CUT) != 0;
    if (x.is_in_early_rtm)
        l_build_empty_tdb_res_from_iterm(t, netlist, n, s, e, x.routing_info, x.empty_site_edges, *x.dedicated_iterms,
                                         x.location_gids);
    else if (s_new_repop_ea)
        l_build_tdb_res_from_iterm_repop(t, netlist, s, n);
    else
        l_build_tdb_res_from_iterm(t, netlist, s, n);
    // The old edge goes last of the two: the builders read its delays, and leaving it in would
    // keep a second path beside the chain. It must be gone before l_mark_chain, which allows a
    // single fan-in.
    netlist->delete_edge(e);
    if (scc || cut) l_mark_chain(x, s, n, scc, cut);
}

// Step 5: a routed input term. Every filter finishes the node.
void l_visit_input_term(L_EXPANSION& x, TDB_NODE* node, CDB_ATOM_ITERM* t)
{
    // The filters run from the cheapest test on the term itself to the set lookups. Any of them
    // leaves the old edge as it is.
    if (l_is_global_routing(t)) {
        L_DEBUG("skipping: global");
        return;
    }
    const CDB_ATOM_OTERM* source = t->get_source(l_flattened);
    if (x.global_net_drivers != nullptr && x.global_net_drivers->size() != 0 && x.global_net_drivers->exists(source)) {
        L_DEBUG("skipping: global net");
        return;
    }
    if (x.cross_partition_drivers.size() != 0 && x.cross_partition_drivers.exists(source)) {
        L_DEBUG("skipping: cross-partition");
        return;
    }
    // The destination atom decides here, not the driver: a read-only driver with a modifiable
    // destination is still expanded.
    if (!x.expand_ro && !t->get_my_node()->is_modifiable()) {
        L_DEBUG("skipping: read-only");
        return;
    }
    l_expand_connection(x, node, t);
}

void l_visit_node(L_EXPANSION& x, TDB_NODE* node)
{
    L_DEBUG("Checking %s", l_name(node).c_str());
    if (l_visit_lab_site(x, node)) return;
    if (l_visit_read_only(x, node)) return;
    // Does not end the visit. The new edge it may add also makes the node's fan-out non-empty, so
    // l_visit_other does not attach a second RE node to the same output.
    l_visit_second_signal(x, node);
    CDB_ATOM_ITERM* t = node->get_iterm();
    if (t != nullptr && t->is_connected()) {
        l_visit_input_term(x, node, t);
        return;
    }
    l_visit_other(x, node);
}

void l_fill_location_gids(L_EXPANSION& x)
{
    const DYGR_ROUTE_INFO* route = x.routing_info->get_route_info();
    for (unsigned int gid : x.routing_info->get_device()->get_register_location_gids()) {
        const DYGR_ROUTE_ELEMENT* re = route->get_route_element(gid);
        // Gids without a route element have no position to be listed under, so they are left out
        // together with the excluded kind.
        if (re == nullptr || static_cast<unsigned int>(re->element & 0xFFFF) == l_leim_kind) continue;
        // Sites are stored per grid point, and l_spiral_search takes from the back, so the last
        // one listed for a point is used first.
        x.location_gids[{re->x, re->y}].push_back(gid);
    }
}

}  // namespace

bool l_find_ic_edge_in_cell(TDB_NETLIST* netlist, int atom_id, TDB_NODE*& n, TDB_NODE*& s, TDB_EDGE*& e)
{
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom_id);
    // Allows as many steps as the cell has nodes, which is enough for a path without repeats and
    // ends a loop inside the cell. An atom without a cell gets no steps, and the result is false.
    long steps_left = cell == nullptr ? 0 : static_cast<long>(cell->get_node_ids().size());
    TDB_NODE* cur = s;
    while (steps_left-- > 0) {
        // Stays within the atom and does not pass an output node, since behind such a node the
        // path would no longer lead to the input term.
        if (cur->get_atom_id() != atom_id || cur->get_oterm() != nullptr) return false;
        const TDB_EDGE_FANIN_TYPE cur_type = l_fanin_type_of(cur);
        // More than one fan-in would make the way back ambiguous, so the search gives up rather
        // than picking one.
        if (cur->fanin_edges().size(cur_type) != 1) return false;
        TDB_EDGE* f = *cur->fanin_edges().begin(cur_type);
        L_CHECK(f != nullptr, "curr_edge != nullptr");
        TDB_NODE* y = f->get_src_node(netlist);
        if (y == nullptr || (f->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) return false;
        // Example: driver d feeds pin p, and p feeds a, which feeds n inside the cell. The search
        // starts with the edge from a to n, passes the in-cell edge from p to a, and ends with n =
        // p, s = d and the edge from d to p.
        if ((f->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0) {
            e = f;
            n = cur;
            s = y;
            return true;
        }
        cur = y;
    }
    return false;
}

// Read-only partitions: counted for the log only.
unsigned long l_count_read_only_partitions()
{
    unsigned long count = 0;
    for (const KHD_PARTITION* partition : KHD_ROOT::get()->get_partitions()) {
        // A partition can have no atom netlist under this name; such a partition is not counted.
        const CDB_ATOM_NETLIST* atoms = partition->get_atom_netlist(KHD_PARTITION::s_unspecified);
        if (atoms != nullptr && !atoms->is_modifiable()) ++count;
    }
    return count;
}

// Drivers whose flattened source differs from the partition-local one on
// some input term of the root partition.
// The root partition's atom netlist is the one registered for the partition
// "|", else the current design's (the netlist of its root instance).
void l_fill_cross_partition_drivers(KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>& out)
{
    const CDB_ATOM_NETLIST* atoms = nullptr;
    for (const KHD_PARTITION* partition : KHD_ROOT::get()->get_partitions())
        if (partition->get_name() == "|") atoms = partition->get_atom_netlist(KHD_PARTITION::s_unspecified);
    if (atoms == nullptr) atoms = KHD_ROOT::get()->get_design("")->get_atom_netlist();
    // With no root netlist the set stays empty, and the cross-partition filter then lets every
    // connection through.
    if (atoms == nullptr) return;
    for (const CDB_ATOM_NODE* atom : atoms->nodes())
        for (const auto& iterm : atom->iterms()) {
            if (iterm == nullptr) continue;
            const CDB_ATOM_OTERM* flat = iterm->get_source(l_flattened);
            // The flattened driver is stored because l_visit_input_term looks up the flattened
            // source. The local one would not match there.
            if (flat != iterm->get_source(0)) out.insert(flat);
        }
}

// ---------------------------------------------------------------------------
// RTM_TDB_DRIX_UTILS
// ---------------------------------------------------------------------------

void RTM_TDB_DRIX_UTILS::update_netlist_with_res(TDB_NETLIST* netlist, CMP_FACADE* facade, bool is_in_early_rtm,
                                                 const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers,
                                                 const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated_iterms)
{
    RTM_PROFILE_BIN bin("update_netlist_with_res");
    L_EXPANSION x;
    x.netlist = netlist;
    x.is_in_early_rtm = is_in_early_rtm;
    x.dedicated_iterms = &dedicated_iterms;

    const int family = facade->get_base_family_enum();
    // Checked before any table is built, since the site lookups below rest on the device having
    // such register sites.
    L_CHECK(DRIX::is_drix_family(family), "DRIX::is_drix_family(facade->get_base_family_enum())");
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    L_CHECK(device != nullptr, "device != nullptr");
    x.die_info = device->get_die_info();
    x.routing_info = dynamic_cast<DYGR_DIE_INFO*>(x.die_info);
    L_CHECK(x.routing_info != nullptr, "routing_info != nullptr");
    const DRIX::UTIL drix_util(device);
    x.drix_util = &drix_util;
    L_DEBUG("Doing post-tdb netlist creation RE building");

    // A copy of the node list from before the first change. Expansion adds nodes, and walking the
    // live list would visit those too and try to expand the chains just built.
    std::vector<TDB_NODE*> snapshot;
    const int node_count = netlist->get_node_count();
    snapshot.reserve(static_cast<size_t>(node_count));
    for (int id = 0; id < node_count; ++id) snapshot.push_back(netlist->get_node(id));

    // Read anew on each call, unlike the settings at the top, which are fixed at load.
    x.expand_ro = cfg_is_on("pti_drix_expand_read_only_partitions", false);
    RTM_DBG::msg("Found %lu read-only partitions (expand_read_only=%d)", l_count_read_only_partitions(),
                 x.expand_ro ? 1 : 0);

    // The table is needed by l_spiral_search alone, which runs only in early retiming. It starts
    // full on each call, so sites handed out in an earlier run are not remembered here.
    if (is_in_early_rtm) l_fill_location_gids(x);

    if (!cfg_is_on("pti_drix_expand_res_on_cross_partition_paths", false))
        l_fill_cross_partition_drivers(x.cross_partition_drivers);
    RTM_DBG::msg("Skipping RE expansion for %u cross-partition nets",
                 static_cast<unsigned>(x.cross_partition_drivers.size()));

    // Off when global nets are to be expanded or when the caller passes no set. The pointer in x
    // is then null, which the visit tests before it looks anything up.
    const bool global_filter =
        !cfg_is_on("pti_drix_expand_res_for_global_nets", false) && global_net_drivers != nullptr;
    x.global_net_drivers = global_filter ? global_net_drivers : nullptr;
    RTM_DBG::msg("Skipping RE expansion for %u global nets",
                 global_filter ? static_cast<unsigned>(global_net_drivers->size()) : 0u);

    // Kept in a local owner for the length of the loop below; x holds just the raw pointer, which
    // l_visit_lab_site uses for its searches.
    const std::unique_ptr<U2B2_TIMING_UTIL> timing_util = U2B2_TIMING_UTIL::create_util(family);
    x.timing_util = timing_util.get();

    // Ids without a node give null entries in the snapshot, and these are skipped.
    for (TDB_NODE* node : snapshot)
        if (node != nullptr) l_visit_node(x, node);

    if (s_tdb_debug_memory) netlist->debug_dump_memory_usage();
}

TDB_NODE* RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(CDB_ATOM_NODE* atom, const std::string& name,
                                                         TDB_NETLIST* netlist, bool remove_from_cell)
{
    // An existing node of that name in the atom's cell is returned instead of a new one, so two
    // calls with the same arguments can give the same node as long as it has not been removed from
    // the cell.
    return l_find_or_create_buried_node(atom, name, netlist, false, remove_from_cell);
}

TDB_NODE* RTM_TDB_DRIX_UTILS::create_reg_node(CDB_ATOM_NODE* atom, const std::string& name, TDB_NETLIST* netlist,
                                              bool remove_from_cell)
{
    // Differs from the function above in the register flag, which is part of the lookup too: a
    // non-register node of the same name is not requested here.
    return l_find_or_create_buried_node(atom, name, netlist, true, remove_from_cell);
}
