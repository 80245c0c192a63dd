/*
 * Keeps the retimer's own graph of nodes and edges beside the host's timing netlist. initialize
 * mirrors the host nodes and then the host edges; later calls add, move and delete records,
 * including ones that exist only here and take their delays from hops, own records or a borrowed
 * host edge. Records refer to each other by id, and edges are threaded on intrusive lists whose
 * heads lie in their end nodes. Id tables and side maps tie the two graphs together, so creation
 * and deletion must update them in step. compare_to_tdb checks the result against the host.
 */
#include "rtm/netlist/rtm_netlist.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/ktl/ktl_support.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/xml/xml_writer.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// One above the smallest int, that is -2147483647, and stands for a missing delay. It has to be
// skipped before values are compared, since it would win nearly any minimum.
constexpr int l_invalid_delay = static_cast<int>(0x80000001u);
// The largest int, which the host reports as slack of an unconstrained edge. The netlist stores no
// slack numbers of its own, just one bit per edge that says whether the slack equals this value.
constexpr int l_no_constraint_slack = 0x7FFFFFFF;
// Edges with either mark are not crossed when set_extra_flags carries marks backwards through the
// graph.
constexpr unsigned int l_cut_or_scc = TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC;
constexpr unsigned int l_reg_or_latch = TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH;

[[noreturn]] void l_internal_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// A macro, so that __LINE__ is the line of the failing check and not one inside a helper. The text
// is passed by hand and may differ from the expression, so both need an update when a condition
// changes.
#define RTM_NETLIST_CHECK(expr, text) ((expr) ? static_cast<void>(0) : l_internal_error(text, __LINE__))

bool l_rtm_debug_level_2() { return MSG_D::debug_messages_enabled("RTM", 2); }

std::string l_int_text(int v)
{
    // Sixteen bytes are enough for the longest case, "-2147483648", which takes 11 characters and
    // the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

// Seconds to ps, rounded half away from zero; the no-delay value stays
// missing.
int l_hop_value_to_ps(float v)
{
    // The comparison has to come before the scaling, because a missing value would otherwise turn
    // into an ordinary number of picoseconds.
    if (v == TDB_RE_HOP_DELAYS::NO_DELAY) return l_invalid_delay;
    // Widened to double before scaling, so the product is not rounded to float precision first. A
    // hop value of 1.237e-10 s is 123.7 ps and gives 124.
    return static_cast<int>(std::llround(static_cast<double>(v) * 1e12));
}

// Debug line of a host edge deletion, limited to the first 10 in the process
// while the limit option is on.
void l_log_edge_delete(int tdb_edge_id)
{
    static RTM_DBG_CAP s_cap(10);
    RTM_DBG::msg_capped(s_cap, __FILE__, __LINE__, "tdb_callback_edge_delete: edge %d deleted", tdb_edge_id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Iterator and lists
// ---------------------------------------------------------------------------

RTM_EDGE* RTM_EDGE_ITER::operator*() const
{
    // An iterator without a netlist, or one that has reached id -1, is at its end and yields null
    // instead of failing.
    return (m_netlist == nullptr || m_edge_id == -1) ? nullptr : m_netlist->find_edge(m_edge_id);
}

RTM_EDGE_ITER& RTM_EDGE_ITER::operator++()
{
    // Advancing an iterator at its end does nothing, so a loop may step once too often without
    // harm.
    if (m_edge_id == -1) return *this;
    const RTM_EDGE* e = m_netlist->find_edge(m_edge_id);
    RTM_ASSERT(e != nullptr);
    // An edge lies on two lists at once, the fanout list of its source and the fanin list of its
    // destination. This field tells which pair of links to follow.
    if (m_fanin == 0) {
        m_edge_id = e->get_next_fanout_id();
        return *this;
    }
    m_edge_id = e->get_next_fanin_id();
    // The fanin list is sorted by type, so the first edge of another type ends the run. With types
    // 0, 1, 1, 2 and filter 1 the walk yields the two middle edges and stops at the last one. An
    // unsorted list would lose edges here.
    if (m_edge_id != -1 && m_type_filter != TDB_EDGE_FANIN_TYPE_ANY &&
        m_netlist->find_edge(m_edge_id)->get_fanin_type() != m_type_filter)
        m_edge_id = -1;
    return *this;
}

// Moves edge_id forward in place to the first edge of the wanted type, or to -1 when there is
// none. With the ANY filter the head itself is the answer and the id stays as it is.
void RTM_EDGE_ITER::find_first_fanin_edge_of_type(const RTM_NETLIST* netlist, int& edge_id, TDB_EDGE_FANIN_TYPE type)
{
    if (edge_id == -1 || type == TDB_EDGE_FANIN_TYPE_ANY) return;
    while (edge_id != -1) {
        const RTM_EDGE* e = netlist->find_edge(edge_id);
        RTM_ASSERT(e != nullptr);
        if (e->get_fanin_type() == type) return;
        edge_id = e->get_next_fanin_id();
    }
}

// Just the start of a run is searched for here; the increment then keeps the iterator within the
// type. An empty list, or one without the type, gives an iterator already at its end.
RTM_EDGE_ITER RTM_FANIN_EDGE_GROUP::begin(const RTM_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type) const
{
    int id = m_head;
    RTM_EDGE_ITER::find_first_fanin_edge_of_type(netlist, id, type);
    return RTM_EDGE_ITER(netlist, id, type, true);
}

void RTM_FANIN_EDGE_GROUP::add_edge(RTM_NETLIST* netlist, RTM_EDGE* edge)
{
    RTM_NETLIST_CHECK(edge != nullptr, "edge != 0");
    // The type decides the place in the list, so it must be set before the edge is added. To
    // change it later, unlink the edge, set the type and add it again, as move_synch_edges does; a
    // change in place would break the sorting that the iterator depends on.
    const int t = edge->get_fanin_type();
    const int id = edge->get_id();
    if (m_head == -1) {
        edge->m_next_fanin_id = -1;
        edge->m_prev_fanin_id = -1;
        m_head = id;
        return;
    }
    RTM_EDGE* head = netlist->find_edge(m_head);
    // Equal types count as well, so a new edge goes in front of those of its own type. Adding type
    // 1 to 0, 1, 1, 2 places it directly after the 0, and adding type 0 makes it the new head.
    if (head->get_fanin_type() >= t) {
        edge->m_prev_fanin_id = -1;
        edge->m_next_fanin_id = m_head;
        head->m_prev_fanin_id = id;
        m_head = id;
        return;
    }
    // Throughout the walk `at` has a smaller type than the new edge, so the edge belongs somewhere
    // behind it. The place is found at the end of the list or before the first edge whose type is
    // not smaller.
    RTM_EDGE* at = head;
    for (;;) {
        RTM_EDGE* next = at->m_next_fanin_id == -1 ? nullptr : netlist->find_edge(at->m_next_fanin_id);
        if (next == nullptr || next->get_fanin_type() >= t) {
            edge->m_prev_fanin_id = at->get_id();
            // Takes over the successor before `at` is redirected to the new edge below; the other
            // way round, the rest of the list would be lost.
            edge->m_next_fanin_id = at->m_next_fanin_id;
            if (next != nullptr) next->m_prev_fanin_id = id;
            at->m_next_fanin_id = id;
            return;
        }
        at = next;
    }
}

void RTM_FANIN_EDGE_GROUP::remove_edge(RTM_NETLIST* netlist, RTM_EDGE* edge)
{
    // There is no search: the links in the edge are taken as they are, so the edge must be on this
    // very list. The head moves on when the edge was first, and the neighbours are joined across
    // the gap.
    if (edge == nullptr || m_head == -1) return;
    if (m_head == edge->get_id()) m_head = edge->m_next_fanin_id;
    if (edge->m_prev_fanin_id != -1) netlist->find_edge(edge->m_prev_fanin_id)->m_next_fanin_id = edge->m_next_fanin_id;
    if (edge->m_next_fanin_id != -1) netlist->find_edge(edge->m_next_fanin_id)->m_prev_fanin_id = edge->m_prev_fanin_id;
    // An unlinked edge carries -1 on both sides. It can then be added to another list without
    // stale neighbours.
    edge->m_next_fanin_id = -1;
    edge->m_prev_fanin_id = -1;
}

bool RTM_FANIN_EDGE_GROUP::found(const RTM_NETLIST* netlist, const RTM_EDGE* edge, TDB_EDGE_FANIN_TYPE type) const
{
    for (RTM_EDGE_ITER it = begin(netlist, type); it.m_edge_id != -1; ++it)
        if (*it == edge) return true;
    return false;
}

// Gives the first match in list order, which among parallel edges of one type is the one added
// last. It does not look at edge flags, unlike synch_edges_find_edge_with_source of the node.
RTM_EDGE* RTM_FANIN_EDGE_GROUP::find_edge_with_source(const RTM_NETLIST* netlist, const RTM_NODE* src,
                                                      TDB_EDGE_FANIN_TYPE type) const
{
    if (src == nullptr) return nullptr;
    for (RTM_EDGE_ITER it = begin(netlist, type); it.m_edge_id != -1; ++it)
        if ((*it)->get_src_id() == src->get_id()) return *it;
    return nullptr;
}

// Counted by walking the run, as no count is stored; the cost grows with the number of fanins.
int RTM_FANIN_EDGE_GROUP::size(const RTM_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type) const
{
    int n = 0;
    for (RTM_EDGE_ITER it = begin(netlist, type); it.m_edge_id != -1; ++it) ++n;
    return n;
}

// Fanout lists are not sorted by type, so the iterator gets the ANY filter and follows the fanout
// links.
RTM_EDGE_ITER RTM_FANOUT_EDGE_GROUP::begin(const RTM_NETLIST* netlist) const
{
    return RTM_EDGE_ITER(netlist, m_head, TDB_EDGE_FANIN_TYPE_ANY, false);
}

void RTM_FANOUT_EDGE_GROUP::add_edge(RTM_NETLIST* netlist, RTM_EDGE* edge)
{
    RTM_NETLIST_CHECK(edge != nullptr, "edge != 0");
    // New edges go to the front in constant time. Iteration thus runs from the newest to the
    // oldest edge, whatever their types are.
    edge->m_prev_fanout_id = -1;
    edge->m_next_fanout_id = m_head;
    if (m_head != -1) netlist->find_edge(m_head)->m_prev_fanout_id = edge->get_id();
    m_head = edge->get_id();
}

void RTM_FANOUT_EDGE_GROUP::remove_edge(RTM_NETLIST* netlist, RTM_EDGE* edge)
{
    // Works like the fanin counterpart: the edge must be on this list, and its links are cleared
    // afterwards.
    if (edge == nullptr || m_head == -1) return;
    if (m_head == edge->get_id()) m_head = edge->m_next_fanout_id;
    if (edge->m_prev_fanout_id != -1)
        netlist->find_edge(edge->m_prev_fanout_id)->m_next_fanout_id = edge->m_next_fanout_id;
    if (edge->m_next_fanout_id != -1)
        netlist->find_edge(edge->m_next_fanout_id)->m_prev_fanout_id = edge->m_prev_fanout_id;
    edge->m_next_fanout_id = -1;
    edge->m_prev_fanout_id = -1;
}

int RTM_FANOUT_EDGE_GROUP::size(const RTM_NETLIST* netlist) const
{
    int n = 0;
    for (RTM_EDGE_ITER it = begin(netlist); it.m_edge_id != -1; ++it) ++n;
    return n;
}

bool RTM_FANOUT_EDGE_GROUP::found(const RTM_NETLIST* netlist, const RTM_EDGE* edge) const
{
    for (RTM_EDGE_ITER it = begin(netlist); it.m_edge_id != -1; ++it)
        if (*it == edge) return true;
    return false;
}

RTM_EDGE* RTM_FANOUT_EDGE_GROUP::find_edge_with_destination(const RTM_NETLIST* netlist, const RTM_NODE* dst) const
{
    if (dst == nullptr) return nullptr;
    for (RTM_EDGE_ITER it = begin(netlist); it.m_edge_id != -1; ++it)
        if ((*it)->get_dst_id() == dst->get_id()) return *it;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Node and edge records
// ---------------------------------------------------------------------------

void RTM_NODE::init(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, unsigned int gid)
{
    // A host-backed node takes over the host's flags except the bits that the retimer keeps for
    // itself. FLAG_TDB_BACKED also decides which part of m_link may be read, so it has to be set
    // together with the pointer.
    if (tdb_node != nullptr) {
        m_link.m_tdb_node = tdb_node;
        m_flags = (tdb_node->get_flags() & ~OWN_FLAGS) | FLAG_TDB_BACKED;
        return;
    }
    // A missing atom is stored as 0xFFFFFFFF, which get_atom passes on as cell id -1. The flags of
    // such a node start at 0, so it counts as neither register nor latch until someone adds a
    // flag.
    m_link.m_ro.m_atom_id = atom == nullptr ? 0xFFFFFFFFu : static_cast<unsigned int>(atom->get_id());
    m_link.m_ro.m_gid = gid;
    m_flags = 0;
}

CDB_ATOM_NODE* RTM_NODE::get_atom(const RTM_NETLIST* netlist) const
{
    const TDB_NETLIST* tdb = netlist->get_tdb_netlist();
    if (is_tdb_backed()) return tdb_get_atom_from_node(tdb, m_link.m_tdb_node);
    if (tdb == nullptr) return nullptr;
    // A retiming-only node stores the atom's id and not a pointer, so the atom is looked up
    // through the host's cells at each call.
    const TDB_NETLIST_CELL* cell = tdb->get_cell_from_cell_id(static_cast<int>(m_link.m_ro.m_atom_id));
    return cell == nullptr ? nullptr : cell->get_atom();
}

std::pair<RTM_EDGE_ITER, RTM_EDGE_ITER> RTM_NODE::synch_edges(const RTM_NETLIST* netlist) const
{
    // For a register or latch this leaves out the clock and asynchronous fanins. For other nodes
    // the fanins of all types count. Walks that follow data paths backwards use this range and so
    // do not cross a register's clock pin.
    const TDB_EDGE_FANIN_TYPE type = is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
    return {m_fanin.begin(netlist, type), RTM_EDGE_ITER()};
}

int RTM_NODE::deprecated_synch_edges_size(const RTM_NETLIST* netlist) const
{
    int n = 0;
    // Walks the whole range at each call, so it should not be used as a loop bound.
    for (auto r = synch_edges(netlist); r.first != r.second; ++r.first) ++n;
    return n;
}

RTM_EDGE* RTM_NODE::synch_edges_find_edge_with_source(const RTM_NETLIST* netlist, const RTM_NODE* src) const
{
    if (src == nullptr) return nullptr;
    RTM_EDGE* last = nullptr;
    for (auto r = synch_edges(netlist); r.first != r.second; ++r.first) {
        RTM_EDGE* e = *r.first;
        if (e->get_src_id() != src->get_id()) continue;
        // Parallel edges can join the same two nodes. One without the SCC mark is preferred and
        // returned at once; marked ones are just remembered. For a marked and an unmarked edge the
        // unmarked one wins in either order, and for two marked ones the later in the list is
        // returned.
        if ((e->get_flags() & TDB_EDGE_FLAG_SCC) == 0) return e;
        last = e;
    }
    return last;
}

RTM_EDGE* RTM_NODE::fanout_edges_find_edge_with_destination(const RTM_NETLIST* netlist, const RTM_NODE* dst) const
{
    if (dst == nullptr) return nullptr;
    RTM_EDGE* last = nullptr;
    for (RTM_EDGE_ITER it = m_fanout.begin(netlist); it.m_edge_id != -1; ++it) {
        RTM_EDGE* e = *it;
        if (e->get_dst_id() != dst->get_id()) continue;
        // Same preference as in the search by source: an edge without the SCC mark ends the
        // search, and otherwise the last marked match is the answer.
        if ((e->get_flags() & TDB_EDGE_FLAG_SCC) == 0) return e;
        last = e;
    }
    return last;
}

RTM_NODE* RTM_EDGE::get_src_node(const RTM_NETLIST* netlist) const
{
    // An end that is not connected has id -1 and falls out of the range test, so it gives null
    // before the lookup is reached.
    return (m_src_id < 0 || m_src_id >= netlist->get_num_nodes()) ? nullptr : netlist->find_node(m_src_id);
}

RTM_NODE* RTM_EDGE::get_dst_node(const RTM_NETLIST* netlist) const
{
    return (m_dst_id < 0 || m_dst_id >= netlist->get_num_nodes()) ? nullptr : netlist->find_node(m_dst_id);
}

void RTM_EDGE::set_src_node_id(int id)
{
    // A connected end cannot be overwritten directly; it has to be reset to -1 first. Just the id
    // changes here: taking the edge off one list and putting it on another is left to the caller.
    if (id != -1) RTM_NETLIST_CHECK(m_src_id == -1, "m_src_node_id == RTM_NODE_INVALID_ID");
    m_src_id = id;
}

void RTM_EDGE::set_dst_node_id(int id)
{
    if (id != -1) RTM_NETLIST_CHECK(m_dst_id == -1, "m_dst_node_id == RTM_NODE_INVALID_ID");
    m_dst_id = id;
}

TDB_EDGE* RTM_EDGE::get_tdb_edge(const TDB_NETLIST* netlist) const
{
    // The flag test comes first because the same field holds a hop id in edges that are not
    // host-backed. Without it, a hop id within range would be read as the id of an unrelated host
    // edge.
    if (!is_tdb_backed() || netlist == nullptr || m_tdb_or_hop_id < 0 || m_tdb_or_hop_id >= netlist->get_edge_count())
        return nullptr;
    return netlist->get_edge(m_tdb_or_hop_id);
}

std::string RTM_EDGE::get_edge_flag_string(unsigned int flags)
{
    std::string text;
    // The cut bit is tested before the mask below removes it along with the ignored bits, so it is
    // reported in any case and stands first in the text.
    if ((flags & TDB_EDGE_FLAG_CUT) != 0) text = "cut";
    flags &= ~(ignore_edge_flags() | TDB_EDGE_FLAG_CUT);
    static const struct
    {
        unsigned int bit;
        const char* name;
    } s_names[] = {
        {TDB_EDGE_FLAG_ADDED_TPD, "added_tpd"},   {TDB_EDGE_FLAG_TRACK_SLACK_RATIO, "track_slack_ratio"},
        {TDB_EDGE_FLAG_CUT_BY_STA, "cut_by_sta"}, {TDB_EDGE_FLAG_SCC, "scc"},
        {TDB_EDGE_FLAG_SCC_ENTRY, "scc_entry"},   {TDB_EDGE_FLAG_SCC_EXIT, "scc_exit"},
    };
    // Each named bit found is cleared from the copy, so that only bits without a name are left at
    // the end. An edge with the cut and SCC marks gives "cut,scc".
    for (const auto& n : s_names) {
        if ((flags & n.bit) == 0) continue;
        if (!text.empty()) text += ",";
        text += n.name;
        flags &= ~n.bit;
    }
    // Bits without a name are not dropped but printed together as one decimal number.
    if (flags != 0) {
        if (!text.empty()) text += ",";
        char buf[16];
        std::snprintf(buf, sizeof buf, "%u", flags);
        text += buf;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Construction and lookups
// ---------------------------------------------------------------------------

RTM_NETLIST::RTM_NETLIST(const RTM_CORNER_MGR* corner_mgr, const RTM_DYGR* dygr)
    : m_tdb_callback(this),
      m_rtm_dygr(dygr),
      m_rtm_corner_mgr(corner_mgr)
{
    // Nothing is built yet: the graph stays empty until initialize is called, and the observer is
    // not attached before attach_or_detach_observers.
    RTM_DBG::msg("RTM_NETLIST::RTM_NETLIST()");
}

RTM_NETLIST::~RTM_NETLIST() = default;

void RTM_NETLIST::l_report_bad_node_id()
{
    l_internal_error("rtm_node_id >= 0 && rtm_node_id < m_rtm_nodes.size()", __LINE__);
}

void RTM_NETLIST::l_report_bad_edge_id()
{
    l_internal_error("rtm_edge_id >= 0 && rtm_edge_id < m_rtm_edges.size()", __LINE__);
}

RTM_NODE* RTM_NETLIST::rtm_node_from_tdb_node(const TDB_NODE* tdb_node) const
{
    if (tdb_node == nullptr) return nullptr;
    const int h = tdb_node->get_id();
    // The table is as long as the highest host id seen so far, so a host node added later can lie
    // beyond it and has no mirror. The answer is the current holder of the host id; a node that
    // held the id earlier is found through get_reused_tdb_node_mapping.
    if (h < 0 || static_cast<size_t>(h) >= m_tdb_node_id_to_rtm_node_id.size()) return nullptr;
    return m_rtm_nodes.find(m_tdb_node_id_to_rtm_node_id[static_cast<size_t>(h)]);
}

RTM_EDGE* RTM_NETLIST::rtm_edge_from_tdb_edge(const TDB_EDGE* tdb_edge) const
{
    if (tdb_edge == nullptr) return nullptr;
    const int h = tdb_edge->get_id();
    // Same bounds rule as for nodes: a host edge added after the table was sized counts as one
    // without a mirror.
    if (h < 0 || static_cast<size_t>(h) >= m_tdb_edge_id_to_rtm_edge_id.size()) return nullptr;
    return m_rtm_edges.find(m_tdb_edge_id_to_rtm_edge_id[static_cast<size_t>(h)]);
}

const TDB_NODE* RTM_NETLIST::tdb_node_from_rtm_node(const RTM_NODE* rtm_node) const
{
    return rtm_node == nullptr ? nullptr : rtm_node->get_tdb_node(m_tdb_netlist);
}

RTM_NODE* RTM_NETLIST::get_rtm_node_from_iterm(const CDB_ATOM_ITERM* iterm) const
{
    // Before initialize there is no host netlist to resolve the terminal with, and the answer is
    // null.
    if (m_tdb_netlist == nullptr) return nullptr;
    return rtm_node_from_tdb_node(m_tdb_netlist->get_tdb_node_from_iterm(iterm));
}

RTM_NODE* RTM_NETLIST::get_rtm_node_from_oterm(const CDB_ATOM_OTERM* oterm) const
{
    if (m_tdb_netlist == nullptr) return nullptr;
    return rtm_node_from_tdb_node(m_tdb_netlist->get_tdb_node_from_oterm(oterm));
}

int RTM_NETLIST::get_reused_tdb_node_mapping(int tdb_node_id) const
{
    // Gives the retiming node that held this host id before the id went to a newer host node, or
    // -1 when the id was not reused while the old node was alive.
    auto it = m_reused_tdb_node_mappings.find(tdb_node_id);
    return it == m_reused_tdb_node_mappings.end() ? -1 : it->second;
}

int RTM_NETLIST::get_reused_tdb_edge_mapping(int tdb_edge_id) const
{
    auto it = m_reused_tdb_edge_mappings.find(tdb_edge_id);
    return it == m_reused_tdb_edge_mappings.end() ? -1 : it->second;
}

// Looks for the mirror first and then for the node registered under the host node's gid. Null goes
// through as null, but for a real node a missing counterpart is an internal error, so callers need
// not expect null in that case.
template <>
RTM_NODE* RTM_NETLIST::get_any_node_for_test<RTM_NODE, TDB_NODE>(const TDB_NODE* tdb_node) const
{
    if (tdb_node == nullptr) return nullptr;
    if (RTM_NODE* n = rtm_node_from_tdb_node(tdb_node)) return n;
    RTM_NETLIST_CHECK(m_tdb_netlist != nullptr, "m_tdb_netlist != nullptr");
    const unsigned int gid = m_tdb_netlist->get_re_gid_for_node(tdb_node);
    RTM_NETLIST_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
    RTM_NODE* rtm_node = get_node_for_re_gid(gid);
    RTM_NETLIST_CHECK(rtm_node != nullptr, "rtm_node != nullptr");
    return rtm_node;
}

template <>
TDB_NODE* RTM_NETLIST::get_any_node_for_test<TDB_NODE, RTM_NODE>(const RTM_NODE* rtm_node) const
{
    if (rtm_node == nullptr) return nullptr;
    RTM_NETLIST_CHECK(m_tdb_netlist != nullptr, "m_tdb_netlist != nullptr");
    // The pointer kept in the retiming node is const. Asking the host netlist by id gives the
    // mutable node that this function has to return.
    if (const TDB_NODE* t = rtm_node->get_tdb_node(m_tdb_netlist)) return m_tdb_netlist->get_node(t->get_id());
    const unsigned int gid = get_re_gid_for_node(rtm_node);
    RTM_NETLIST_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
    TDB_NODE* tdb_node = m_tdb_netlist->get_node_for_re_gid(gid);
    RTM_NETLIST_CHECK(tdb_node != nullptr, "tdb_node != nullptr");
    return tdb_node;
}

template <>
TDB_EDGE* RTM_NETLIST::get_any_edge_for_test<TDB_EDGE, RTM_EDGE>(const RTM_EDGE* rtm_edge) const
{
    if (rtm_edge == nullptr) return nullptr;
    if (TDB_EDGE* t = rtm_edge->get_tdb_edge(m_tdb_netlist)) return t;
    const TDB_NODE* src = get_any_node_for_test<TDB_NODE>(rtm_edge->get_src_node(this));
    const TDB_NODE* dst = get_any_node_for_test<TDB_NODE>(rtm_edge->get_dst_node(this));
    TDB_EDGE* tdb_edge = nullptr;
    // No direct link exists, so the edge is searched by its two ends. For a register or latch the
    // search covers synchronous fanins and nothing else; a clock edge would not be found this way.
    if (dst != nullptr)
        tdb_edge = dst->fanin_edges().find_edge_with_source(src, dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH
                                                                                        : TDB_EDGE_FANIN_TYPE_ANY);
    RTM_NETLIST_CHECK(tdb_edge != nullptr, "tdb_edge != nullptr");
    return tdb_edge;
}

template <>
RTM_EDGE* RTM_NETLIST::get_any_edge_for_test<RTM_EDGE, TDB_EDGE>(const TDB_EDGE* tdb_edge) const
{
    if (tdb_edge == nullptr) return nullptr;
    if (RTM_EDGE* e = rtm_edge_from_tdb_edge(tdb_edge)) return e;
    const RTM_NODE* src = get_any_node_for_test<RTM_NODE>(tdb_edge->get_src_node(m_tdb_netlist));
    const RTM_NODE* dst = get_any_node_for_test<RTM_NODE>(tdb_edge->get_dst_node(m_tdb_netlist));
    // The search runs over synch_edges and cannot find clock or asynchronous edges into a
    // register.
    RTM_EDGE* rtm_edge = dst == nullptr ? nullptr : dst->synch_edges_find_edge_with_source(this, src);
    const TDB_NODE* tdb_dst = tdb_edge->get_dst_node(m_tdb_netlist);
    // Null is accepted for the fanin types that the search above leaves out, so callers must be
    // ready for it there. For other host edges a missing counterpart is an internal error.
    RTM_NETLIST_CHECK((rtm_edge != nullptr) || (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) ||
                          (tdb_dst != nullptr && tdb_dst->is_reg_or_latch() &&
                           (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)),
                      "(rtm_edge != nullptr) || (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) || "
                      "(tdb_edge->get_dst_node()->is_reg_or_latch() && (tdb_edge->get_fanin_type() == "
                      "TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB))");
    return rtm_edge;
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

void RTM_NETLIST::l_reset_hash_containers()
{
    // These maps are keyed by ids and gids that a rebuild hands out anew. They must be emptied
    // together, or an entry left behind would attach old delays or mappings to a new record with
    // the same id.
    m_gid_to_rtm_node_id.clear();
    m_rtm_node_id_to_other_drix_gid.clear();
    m_reused_tdb_edge_mappings.clear();
    m_reused_tdb_node_mappings.clear();
    m_internal_delays.clear();
    m_rtm_edge_id_to_borrowed_tdb_edge_id.clear();
}

void RTM_NETLIST::initialize(const TDB_NETLIST* tdb)
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_NETLIST::initialize", "RTM");
    RTM_DBG::msg("RTM_NETLIST::initialize");
    RTM_ASSERT(tdb != nullptr);

    // Rebuilds from nothing, so retiming-only nodes and edges are lost as well and ids kept by
    // callers become meaningless.
    m_rtm_nodes.clear();
    m_rtm_edges.clear();
    m_tdb_node_id_to_rtm_node_id.clear();
    m_tdb_edge_id_to_rtm_edge_id.clear();
    l_reset_hash_containers();
    m_edge_wc_slack_is_max.resize(0, false);

    const int num_tdb_nodes = tdb->get_node_count();
    const int num_tdb_edges = tdb->get_edge_count();
    const unsigned int n = static_cast<unsigned int>(num_tdb_nodes);
    // Makes room ahead of time, as if each host node brought a gid, and keeps the table at most
    // four fifths full. For 1000 nodes the condition holds below 1250 buckets, and the next prime
    // for 1250 is then asked for.
    if (n > static_cast<unsigned int>(4ull * m_gid_to_rtm_node_id.bucket_count() / 5))
        m_gid_to_rtm_node_id.resize_hash(ktl_hash_lite_get_next_prime(static_cast<unsigned int>((5ull * n + 3) / 4)));

    // With a positive option value the first k ids are taken by padding records, so retiming ids
    // and host ids no longer run in parallel. With k = 3 and a gapless host netlist, host node 0
    // becomes node 3. A negative value counts as 0.
    const int k = std::max(0, RTM_CFG::RTM_NETLIST_ID_OFFSET.m_value);
    for (int i = 0; i < k; ++i) {
        l_alloc_node();
        l_alloc_edge();
    }

    m_tdb_netlist = tdb;
    // Filled with -1 for "no mirror", which is what stays behind for host ids that have no node or
    // edge.
    m_tdb_node_id_to_rtm_node_id.assign(static_cast<size_t>(num_tdb_nodes), -1);
    m_tdb_edge_id_to_rtm_edge_id.assign(static_cast<size_t>(num_tdb_edges), -1);
    // Room for the markers of the padding edges is included, since those take ids too.
    m_edge_wc_slack_is_max.reserve(static_cast<unsigned int>(num_tdb_edges + k));

    // All nodes come before the first edge, because create_edge finds its ends through the node
    // table that is filled here.
    for (int id = 0; id < num_tdb_nodes; ++id)
        if (const TDB_NODE* t = tdb->get_node(id)) create_node(t, nullptr, DEV_ILLEGAL_GLOBAL_ID);

    auto mirror = [this](TDB_EDGE_ITER it) {
        for (; it.m_edge_id != -1; ++it) {
            const TDB_EDGE* tdb_edge = *it;
            if (tdb_edge == nullptr) continue;
            create_edge(tdb_edge);
            // Confirms at once that the new edge can be reached from its host edge. A broken id
            // table would otherwise show up much later, as missing slacks or delays.
            RTM_NETLIST_CHECK(rtm_edge_from_tdb_edge(tdb_edge) != nullptr,
                              "rtm_edge_from_tdb_edge(tdb_edge) != nullptr");
        }
    };
    // Edges are taken from the fanin side, so each one is met once, at its destination. Within one
    // type the mirrored list comes out in reverse, because add_edge puts a new edge in front of
    // its equals.
    for (int id = 0; id < num_tdb_nodes; ++id) {
        const TDB_NODE* d = tdb->get_node(id);
        if (d == nullptr) continue;
        if (!d->is_reg_or_latch()) {
            mirror(d->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_ANY));
            continue;
        }
        // A register's fanins are taken as three separate runs, one for each type. Together they
        // cover the same edge types that the single run covers for other nodes.
        mirror(d->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH));
        mirror(d->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_CLOCK));
        mirror(d->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    }

    // The padding is released at the very end. Released earlier, its low ids could be handed to
    // mirrors, and the offset would be gone.
    for (int i = 0; i < k; ++i) {
        m_rtm_nodes.free(i);
        m_rtm_edges.free(i);
    }
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) compare_to_tdb();
}

// Marks nodes that must not be modified, carry constraints or belong to more than the default
// domain. The workers collect the marks in three concurrent bit vectors with one bit per node id,
// and the nodes' own flags are written in the last pass, when no worker reads them any more. Flags
// are added and not removed, so marks of earlier calls remain.
void RTM_NETLIST::set_extra_flags(const RTM_KSF* ksf, bool non_re_mode)
{
    GEN_SCOPED_PROFILE_BIN bin("set_extra_flags", "RTM");
    RTM_DBG::msg("set_extra_flags");

    std::unique_ptr<STA_SLACK_CALCULATOR> calculator = sta_get_db_mgr()->create_slack_calculator();
    std::vector<const TDB_CORNER*> corners;
    // With a corner manager the slacks are computed for its list of models; without one, the
    // host's current corner is the single one used.
    if (m_rtm_corner_mgr != nullptr) {
        for (const TDB_TIMING_MODEL& m : m_rtm_corner_mgr->model_list_for_sta(1))
            corners.push_back(m_rtm_corner_mgr->get_corner(m_rtm_corner_mgr->get_model_index(m)));
    } else {
        corners.push_back(sta_get_current_tdb_corner());
    }
    calculator->set_analysis_types(1, corners, true);

    const int size = m_rtm_nodes.size();
    KTL_CONCURRENT_BOOL_VECTOR not_ok_to_modify_flags;
    KTL_CONCURRENT_BOOL_VECTOR has_constraints_flags;
    KTL_CONCURRENT_BOOL_VECTOR not_only_in_default_domain_flags;
    not_ok_to_modify_flags.resize(static_cast<unsigned int>(size), false);
    has_constraints_flags.resize(static_cast<unsigned int>(size), false);
    not_only_in_default_domain_flags.resize(static_cast<unsigned int>(size), false);

    struct BIT
    {
        KTL_CONCURRENT_BOOL_VECTOR* vector;
        unsigned int flag;
    };
    // The order of these rows is shared with the array got[] in pass 2: not modifiable,
    // constrained, not only in the default domain.
    const BIT bits[3] = {
        {&not_ok_to_modify_flags, RTM_NODE::FLAG_NOT_OK_TO_MODIFY},
        {&has_constraints_flags, RTM_NODE::FLAG_HAS_CONSTRAINTS},
        {&not_only_in_default_domain_flags, RTM_NODE::FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN},
    };
    const tbb::blocked_range<int> range(0, size, 1);

    // Pass 1: carry the flags of earlier calls.
    tbb::parallel_for(
        range,
        [&](const tbb::blocked_range<int>& r) {
            for (int id = r.begin(); id != r.end(); ++id) {
                const RTM_NODE* v = m_rtm_nodes.find(id);
                if (v == nullptr) continue;
                for (const BIT& b : bits)
                    if ((v->get_flags() & b.flag) != 0) b.vector->_set(static_cast<unsigned int>(id), true);
            }
        },
        tbb::auto_partitioner());

    // Pass 2: evaluate host-backed nodes and propagate into the retiming-only
    // nodes that feed them.
    const STA_SLACK_CALCULATOR* calc = calculator.get();
    tbb::parallel_for(
        range,
        [&](const tbb::blocked_range<int>& r) {
            // One stack per range, reused for its nodes, so the workers share no walk state.
            std::vector<int> stack;
            for (int id = r.begin(); id != r.end(); ++id) {
                const RTM_NODE* v = m_rtm_nodes.find(id);
                if (v == nullptr) continue;
                const TDB_NODE* h = v->get_tdb_node(m_tdb_netlist);
                // Retiming-only nodes are not judged themselves; they receive their marks from the
                // host-backed nodes they feed. When called with non_re_mode there must be no such
                // node at all.
                if (h == nullptr) {
                    RTM_NETLIST_CHECK(!non_re_mode, "!non_re_mode");
                    continue;
                }
                const unsigned int node_id = static_cast<unsigned int>(id);
                const bool ok = RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(h, m_tdb_netlist);
                const bool constrained = RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(
                    h, m_tdb_netlist, ksf, const_cast<STA_SLACK_CALCULATOR*>(calc), non_re_mode);
                const bool only_default = is_node_only_in_default_subdomain(h, true);
                if (!constrained && ok && only_default) {
                    // A host-backed node gets its bits from pass 1 or from its own evaluation, not
                    // from a walk. If it is free of marks now but has a bit, an earlier call
                    // judged it differently, and that is an error.
                    RTM_NETLIST_CHECK(!not_ok_to_modify_flags[node_id] && !has_constraints_flags[node_id] &&
                                          !not_only_in_default_domain_flags[node_id],
                                      "!not_ok_to_modify_flags.test(node_id) && !has_constraints_flags.test(node_id) "
                                      "&& !not_only_in_default_domain_flags.test(node_id)");
                    continue;
                }
                // Must keep the order of bits[], as the index is used for both.
                const bool got[3] = {!ok, constrained, !only_default};
                for (int b = 0; b < 3; ++b)
                    if (got[b]) bits[b].vector->_set(node_id, true);
                if (non_re_mode) continue;

                stack.clear();
                // Starts with the data fanins of the marked node and walks backwards with an
                // explicit stack, so long chains of routing nodes cannot exhaust the call stack.
                for (auto s = v->synch_edges(this); s.first != s.second; ++s.first) stack.push_back(s.first.m_edge_id);
                while (!stack.empty()) {
                    const RTM_EDGE* e = m_rtm_edges.find(stack.back());
                    stack.pop_back();
                    // Cut and SCC edges end the walk, so the marks do not travel across broken
                    // loops.
                    if (e == nullptr || (e->get_flags() & l_cut_or_scc) != 0) continue;
                    const RTM_NODE* u = e->get_src_node(this);
                    // A host-backed source ends the walk too, because it is evaluated on its own.
                    // The marks thus spread through the retiming-only nodes between two
                    // host-backed ones.
                    if (u == nullptr || u->get_tdb_node(m_tdb_netlist) != nullptr) continue;
                    const unsigned int u_id = static_cast<unsigned int>(u->get_id());
                    bool gained = false;
                    for (int b = 0; b < 3; ++b) {
                        // Marks that the node already has are passed over. A worker that finds a
                        // bit just set by another one may stop there, since the other worker
                        // carries the same mark further.
                        if (!got[b] || (*bits[b].vector)[u_id]) continue;
                        bits[b].vector->_set(u_id, true);
                        gained = true;
                    }
                    // The walk goes on only where a mark was new. A node can gain at most three
                    // bits, so the walk also ends when the graph has loops.
                    if (!gained) continue;
                    for (auto s = u->synch_edges(this); s.first != s.second; ++s.first)
                        stack.push_back(s.first.m_edge_id);
                }
            }
        },
        tbb::auto_partitioner());

    // Pass 3: write the bits back, each worker into the nodes of its range.
    tbb::parallel_for(
        range,
        [&](const tbb::blocked_range<int>& r) {
            for (int id = r.begin(); id != r.end(); ++id) {
                RTM_NODE* v = m_rtm_nodes.find(id);
                if (v == nullptr) continue;
                for (const BIT& b : bits)
                    if ((*b.vector)[static_cast<unsigned int>(id)]) v->add_flags(b.flag);
            }
        },
        tbb::auto_partitioner());
}

void RTM_NETLIST::l_set_wc_slack_marker(int rtm_edge_id, bool is_max)
{
    const unsigned int i = static_cast<unsigned int>(rtm_edge_id);
    if (i >= m_edge_wc_slack_is_max.size()) {
        // Geometric growth: the vector itself reserves exactly what it is asked.
        const unsigned long long bits = 32ull * m_edge_wc_slack_is_max.capacity();
        if (i + 1ull > bits) {
            const unsigned int size = m_edge_wc_slack_is_max.size();
            // At a size of 128, id 128 reserves max(129, 128 + 64 + 1) = 193 bits. Growing by half
            // keeps the copying low when edges are created one after another.
            m_edge_wc_slack_is_max.reserve(std::max(i + 1, size + size / 2 + 1));
        }
        // Ids that are skipped on the way get false, meaning "has a real slack", until their own
        // edge sets the marker.
        m_edge_wc_slack_is_max.resize(i + 1, false);
    }
    m_edge_wc_slack_is_max.set(i, is_max);
}

void RTM_NETLIST::update_rtm_edge_wc_slacks_from_tdb()
{
    GEN_SCOPED_PROFILE_BIN bin("update_rtm_edge_wc_slacks_from_tdb", "RTM");
    RTM_DBG::msg("Updating rtm_netlist edge slacks from tdb");
    RTM_ASSERT(m_tdb_netlist != nullptr);
    const TDB_NETLIST* tdb = m_tdb_netlist;
    std::vector<int> stack;
    // Goes over the host's edges, not the retimer's. A host edge with a mirror sets one marker;
    // one without a mirror stands for a path of retiming edges, and its slack has to be carried
    // along that path.
    for (int id = 0; id < tdb->get_edge_count(); ++id) {
        const TDB_EDGE* h = tdb->get_edge(id);
        if (h == nullptr) continue;
        const TDB_NODE* tdb_dst = h->get_dst_node(tdb);
        // Clock and asynchronous fanins of registers and latches are left alone; on such nodes the
        // synchronous edges are the ones that matter here.
        if (tdb_dst != nullptr && tdb_dst->is_reg_or_latch() && h->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH)
            continue;
        const bool is_max = h->get_wc_slack() == l_no_constraint_slack;
        if (RTM_EDGE* e = rtm_edge_from_tdb_edge(h)) {
            l_set_wc_slack_marker(e->get_id(), is_max);
            continue;
        }
        const TDB_NODE* tdb_src = h->get_src_node(tdb);
        // With expansion on, a source that has a mirror with one single fanout, leading to a node
        // with a gid, lets that one edge take the slack state directly. With two or more fanouts
        // it would not be clear which one the host edge stands for.
        if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) {
            const RTM_NODE* s = rtm_node_from_tdb_node(tdb_src);
            if (s != nullptr && s->fanout_edges_size(this) == 1) {
                const RTM_EDGE* e = find_edge(s->fanout_edges().head());
                const RTM_NODE* d = e->get_dst_node(this);
                if (d != nullptr && get_re_gid_for_node(d) != DEV_ILLEGAL_GLOBAL_ID) {
                    l_set_wc_slack_marker(e->get_id(), is_max);
                    continue;
                }
            }
        }
        auto lab_register_end = [this, tdb](const TDB_NODE* end) {
            if (end == nullptr) return false;
            const unsigned int gid = tdb->get_re_gid_for_node(end);
            if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
            // -1 has been ruled out above, so a set top bit means a signed value of -2 or less, a
            // routing gid. Placement gids need a closer look at their location type.
            if (gid >= 0x80000000u) return true;
            RTM_ASSERT(m_rtm_dygr != nullptr);
            return m_rtm_dygr->is_drix_lab_gid(gid);
        };
        // An edge inside a cell with no register location at either end should have had a mirror,
        // hence the developer assertion. Interconnect edges and edges at register locations may
        // lack one.
        if (!lab_register_end(tdb_src) && !lab_register_end(tdb_dst) && (h->get_flags() & TDB_EDGE_FLAG_IN_CELL) != 0) {
            std::string src_name, dst_name;
            if (tdb_src != nullptr) tdb_src->get_string_name(src_name, 0);
            if (tdb_dst != nullptr) tdb_dst->get_string_name(dst_name, 0);
            RTM_DEV_ASSERT(false, "No rtm mapping for tdb edge %s => %s", src_name.c_str(), dst_name.c_str());
        }
        // The host edge's slack is handed to the edges that lead to its destination. If the
        // destination has no mirror either, there is nothing to start from and the slack is passed
        // over.
        if (const RTM_NODE* d = rtm_node_from_tdb_node(tdb_dst)) propagate_edge_wc_slack(h->get_wc_slack(), d, stack);
    }
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) compare_to_tdb();
}

void RTM_NETLIST::propagate_edge_wc_slack(int wc_slack, const RTM_NODE* node)
{
    std::vector<int> stack;
    propagate_edge_wc_slack(wc_slack, node, stack);
}

void RTM_NETLIST::propagate_edge_wc_slack(int wc_slack, const RTM_NODE* node, std::vector<int>& stack)
{
    RTM_ASSERT(node != nullptr);
    // The two special values say nothing about a constrained path. They leave the markers as they
    // are, and the verbose line reads "not propagating".
    const bool not_real = wc_slack == l_invalid_delay || wc_slack == l_no_constraint_slack;
    if (RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value && l_rtm_debug_level_2())
        RTM_DBG::msg("  %spropagating slack (%d) of back from %s", not_real ? "not " : "", wc_slack,
                     node->get_string_name(this).c_str());
    if (not_real) return;
    stack.clear();
    for (auto s = node->synch_edges(this); s.first != s.second; ++s.first) stack.push_back(s.first.m_edge_id);
    while (!stack.empty()) {
        const RTM_EDGE* e = find_edge(stack.back());
        stack.pop_back();
        // An edge whose marker is already cleared ends the walk, which also stops it in loops. A
        // slack of 35 at D in H -> r1 -> r2 -> D clears r2 -> D, then r1 -> r2, then H -> r1.
        if (e == nullptr || !edge_wc_slack_is_max(e->get_id())) continue;
        m_edge_wc_slack_is_max.set(static_cast<unsigned int>(e->get_id()), false);
        const RTM_NODE* src = e->get_src_node(this);
        // Stops at the first host-backed source, H in that chain, because the path described by
        // the host edge begins there.
        if (src == nullptr || src->get_tdb_node(m_tdb_netlist) != nullptr) continue;
        for (auto s = src->synch_edges(this); s.first != s.second; ++s.first) stack.push_back(s.first.m_edge_id);
    }
}

void RTM_NETLIST::copy_wc_slack(const TDB_EDGE* tdb_edge)
{
    RTM_ASSERT(tdb_edge != nullptr);
    const RTM_EDGE* e = rtm_edge_from_tdb_edge(tdb_edge);
    // Without a mirror the edge may still have a counterpart between the same two ends, found by
    // node or by gid.
    if (e == nullptr) {
        const TDB_NODE* tdb_src = tdb_edge->get_src_node(m_tdb_netlist);
        const TDB_NODE* tdb_dst = tdb_edge->get_dst_node(m_tdb_netlist);
        const RTM_NODE* s = get_any_node_for_test<RTM_NODE>(tdb_src);
        const RTM_NODE* d = get_any_node_for_test<RTM_NODE>(tdb_dst);
        // The lookups above stop by themselves when a real host node has no counterpart. A null
        // pointer here therefore comes from a host edge that lacks an end, and the first such end
        // is reported.
        for (const auto& end : {std::make_pair(s, tdb_src), std::make_pair(d, tdb_dst)}) {
            if (end.first != nullptr) continue;
            std::string name = "<null>";
            if (end.second != nullptr) end.second->get_string_name(name, 0);
            RTM_DEV_ASSERT(false, "No rtm node for tdb node %s", name.c_str());
            return;
        }
        e = d->synch_edges_find_edge_with_source(this, s);
        if (e == nullptr) {
            RTM_DEV_ASSERT(false, "No rtm edge matching tdb edge %s",
                           edge_string_name<const TDB_EDGE*, TDB_NETLIST>(tdb_edge, m_tdb_netlist).c_str());
            return;
        }
    }
    // What is copied is whether the slack is the unconstrained value; the number itself stays with
    // the host.
    l_set_wc_slack_marker(e->get_id(), tdb_edge->get_wc_slack() == l_no_constraint_slack);
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

RTM_NODE* RTM_NETLIST::l_alloc_node()
{
    int id;
    // The id set by the pool is dropped here, since the record knows it and callers ask with
    // get_id.
    return &m_rtm_nodes.alloc(id);
}

RTM_EDGE* RTM_NETLIST::l_alloc_edge()
{
    int id;
    return &m_rtm_edges.alloc(id);
}

RTM_NODE* RTM_NETLIST::create_node(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, unsigned int gid)
{
    RTM_NODE* node = l_alloc_node();
    const int rtm_node_id = node->get_id();
    node->init(tdb_node, atom, gid);
    if (tdb_node != nullptr && tdb_node->get_id() != -1) {
        const int tdb_node_id = tdb_node->get_id();
        const size_t h = static_cast<size_t>(tdb_node_id);
        // Host ids can lie beyond the table when the host has grown since initialize; the gap is
        // filled with -1.
        if (m_tdb_node_id_to_rtm_node_id.size() <= h) m_tdb_node_id_to_rtm_node_id.resize(h + 1, -1);
        const int old = m_tdb_node_id_to_rtm_node_id[h];
        // A mapped id whose slot is free counts as absent.
        if (old != -1 && m_rtm_nodes.find(old) != nullptr) {
            RTM_NETLIST_CHECK(!m_reused_tdb_node_mappings.exists(tdb_node_id),
                              "!m_reused_tdb_node_mappings.exists(tdb_node_id)");
            // The host has reused the id of a node whose old mirror is still alive. If host id 7
            // pointed to node 3 and the new mirror is node 12, the table now says 12 and the side
            // map keeps 3 for id 7. One old holder per host id can be kept; a second reuse before
            // the first is removed is an error.
            m_reused_tdb_node_mappings.insert(tdb_node_id, old);
        }
        m_tdb_node_id_to_rtm_node_id[h] = rtm_node_id;
    }
    if (gid != DEV_ILLEGAL_GLOBAL_ID) {
        if (tdb_node != nullptr) {
            // A host-backed node does not carry the gid itself: it becomes its
            // registered gid, so that lookups and removal see it.
            register_rtm_node_with_re_gid(node, gid);
        } else {
            // A gid belongs to one node. Inserting it twice would make the older node unreachable
            // by gid and leave its removal with the wrong entry.
            RTM_NETLIST_CHECK(!m_gid_to_rtm_node_id.exists(gid), "!m_gid_to_rtm_node_id.exists(gid)");
            m_gid_to_rtm_node_id.insert(gid, rtm_node_id);
        }
    }
    return node;
}

RTM_EDGE* RTM_NETLIST::create_edge(RTM_NODE* src, RTM_NODE* dst, const TDB_EDGE* tdb_edge, int re_hop_id)
{
    // A host edge id and a hop id share one field, so an edge cannot have both.
    if (tdb_edge != nullptr) RTM_NETLIST_CHECK(re_hop_id == KGL::INVALID_ID, "re_hop_id == KGL::INVALID_ID");
    RTM_EDGE* edge = l_alloc_edge();
    const int rtm_edge_id = edge->get_id();
    edge->m_src_id = src == nullptr ? -1 : src->get_id();
    edge->m_dst_id = dst == nullptr ? -1 : dst->get_id();
    edge->m_flags = 0;
    if (tdb_edge != nullptr) {
        edge->m_tdb_or_hop_id = tdb_edge->get_id();
        edge->m_flags = RTM_EDGE::FLAG_TDB_BACKED;
    } else {
        edge->m_tdb_or_hop_id = re_hop_id;
    }
    // An edge without a host edge starts as unconstrained. A later slack propagation or
    // copy_wc_slack can clear the marker.
    l_set_wc_slack_marker(rtm_edge_id, (tdb_edge == nullptr ? l_no_constraint_slack : tdb_edge->get_wc_slack()) ==
                                           l_no_constraint_slack);
    // Must be set before the edge is linked, as the fanin list is sorted by it. An edge without a
    // host edge gets ASYNCH_OR_COMB whatever its destination is, so at a register it does not
    // appear among the synch_edges.
    edge->set_fanin_type(tdb_edge == nullptr ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB : tdb_edge->get_fanin_type());
    if (tdb_edge != nullptr) {
        // Host flags are taken without the ignored bits; the unateness bits are then added on
        // their own, so that they are kept whatever the mask holds.
        edge->m_flags |= tdb_edge->get_flags() & ~RTM_EDGE::ignore_edge_flags();
        edge->m_flags |= tdb_edge->get_flags() & TDB_EDGE_UNATENESS_MASK;
    } else if (re_hop_id != KGL::INVALID_ID) {
        // The hop's unateness is 0, 1 or 2 and is moved into the same bits that a mirrored edge
        // takes from the host, so readers need not know where it came from.
        edge->m_flags |= (static_cast<unsigned int>(get_re_hop_unateness(re_hop_id)) << TDB_EDGE_UNATENESS_SHIFT) &
                         TDB_EDGE_UNATENESS_MASK;
    }
    // A missing end is allowed: the edge is then linked on the other side only, and the id of the
    // open end stays -1.
    if (src != nullptr) src->m_fanout.add_edge(this, edge);
    if (dst != nullptr) dst->m_fanin.add_edge(this, edge);
    if (tdb_edge != nullptr && tdb_edge->get_id() != -1) {
        const int tdb_edge_id = tdb_edge->get_id();
        const size_t h = static_cast<size_t>(tdb_edge_id);
        if (m_tdb_edge_id_to_rtm_edge_id.size() <= h) m_tdb_edge_id_to_rtm_edge_id.resize(h + 1, -1);
        const int old = m_tdb_edge_id_to_rtm_edge_id[h];
        if (old != -1 && m_rtm_edges.find(old) != nullptr) {
            // Host edge ids are reused in the same way as node ids. The old mirror moves to the
            // side map, where delete_edge looks for it, and the table points to the new one.
            RTM_NETLIST_CHECK(!m_reused_tdb_edge_mappings.exists(tdb_edge_id),
                              "!m_reused_tdb_edge_mappings.exists(tdb_edge_id)");
            m_reused_tdb_edge_mappings.insert(tdb_edge_id, old);
        }
        m_tdb_edge_id_to_rtm_edge_id[h] = rtm_edge_id;
    }
    return edge;
}

RTM_EDGE* RTM_NETLIST::create_edge(RTM_NODE* src, RTM_NODE* dst, int re_hop_id)
{
    return create_edge(src, dst, nullptr, re_hop_id);
}

RTM_EDGE* RTM_NETLIST::create_edge(const TDB_EDGE* tdb_edge)
{
    RTM_ASSERT(tdb_edge != nullptr);
    // Works with the ids of the ends and does not need the host nodes. An id outside the table
    // gives a null end, and the edge is then created with that end open.
    auto mapped = [this](int tdb_node_id) -> RTM_NODE* {
        if (tdb_node_id < 0 || static_cast<size_t>(tdb_node_id) >= m_tdb_node_id_to_rtm_node_id.size()) return nullptr;
        return m_rtm_nodes.find(m_tdb_node_id_to_rtm_node_id[static_cast<size_t>(tdb_node_id)]);
    };
    return create_edge(mapped(tdb_edge->get_src_id()), mapped(tdb_edge->get_dst_id()), tdb_edge, KGL::INVALID_ID);
}

void RTM_NETLIST::l_unlink_fanout(RTM_EDGE* edge)
{
    // The node is found through the id in the edge, so this must run before m_src_id is reset or
    // changed. An edge with an open end is on no list, and nothing happens.
    RTM_NODE* src = edge->get_src_node(this);
    if (src != nullptr && !src->fanout_edges_empty()) src->m_fanout.remove_edge(this, edge);
}

void RTM_NETLIST::l_unlink_fanin(RTM_EDGE* edge)
{
    // Like the fanout side, this needs the old m_dst_id still in place.
    RTM_NODE* dst = edge->get_dst_node(this);
    if (dst != nullptr && !dst->fanin_edges_empty()) dst->m_fanin.remove_edge(this, edge);
}

void RTM_NETLIST::delete_edge(RTM_EDGE* edge)
{
    RTM_ASSERT(edge != nullptr);
    const int rtm_edge_id = edge->get_id();
    // Uses the stored host id and does not touch the host edge, so it also works while the host is
    // deleting that edge.
    if (edge->is_tdb_backed() && edge->m_tdb_or_hop_id != -1) {
        const int h = edge->m_tdb_or_hop_id;
        // The table entry is cleared only if it still names this edge. If the host id has been
        // reused, the entry belongs to the newer mirror and must stay.
        if (static_cast<size_t>(h) < m_tdb_edge_id_to_rtm_edge_id.size() &&
            m_tdb_edge_id_to_rtm_edge_id[static_cast<size_t>(h)] == rtm_edge_id) {
            m_tdb_edge_id_to_rtm_edge_id[static_cast<size_t>(h)] = -1;
        } else {
            // This edge is then the older holder of the host id and must be in the side map under
            // it. An entry for another edge, or none at all, means the mappings are out of step.
            auto p = m_reused_tdb_edge_mappings.find(h);
            if (p != m_reused_tdb_edge_mappings.end())
                RTM_NETLIST_CHECK(p->second == rtm_edge_id, "p.second == rtm_edge_id");
            const unsigned int num_erased = m_reused_tdb_edge_mappings.erase(h);
            RTM_NETLIST_CHECK(num_erased == 1U, "num_erased == 1U");
        }
    }
    // Each list is left before the matching id is reset, since the unlinking finds the node by
    // that id.
    l_unlink_fanout(edge);
    edge->m_src_id = -1;
    l_unlink_fanin(edge);
    edge->m_dst_id = -1;
    // Side records go with the edge. Its id can be given out again after the release below, and a
    // new edge must not inherit old delays or a borrowed host edge.
    m_internal_delays.erase(rtm_edge_id);
    m_rtm_edge_id_to_borrowed_tdb_edge_id.erase(rtm_edge_id);
    m_rtm_edges.free(rtm_edge_id);
}

void RTM_NETLIST::remove_synch_edges(RTM_NODE* node)
{
    RTM_ASSERT(node != nullptr);
    // The edges are collected first, because delete_edge clears the links that the iterator would
    // follow next. For a node that is neither register nor latch this removes all its fanins; a
    // register keeps its clock and asynchronous ones.
    std::vector<RTM_EDGE*> edges;
    for (auto r = node->synch_edges(this); r.first != r.second; ++r.first) edges.push_back(*r.first);
    for (RTM_EDGE* e : edges) delete_edge(e);
}

void RTM_NETLIST::remove_fanouts(RTM_NODE* node)
{
    RTM_ASSERT(node != nullptr);
    // Collected before deletion for the same reason as the fanins.
    std::vector<RTM_EDGE*> edges;
    for (RTM_EDGE_ITER it = node->m_fanout.begin(this); it.m_edge_id != -1; ++it) edges.push_back(*it);
    for (RTM_EDGE* e : edges) delete_edge(e);
}

void RTM_NETLIST::remove_node_from_netlist(RTM_NODE* rtm_node)
{
    RTM_ASSERT(rtm_node != nullptr);
    // The caller has to remove or move all edges first, clock and asynchronous fanins included,
    // for which remove_synch_edges is not enough on a register. An edge left behind would refer to
    // a freed id.
    RTM_NETLIST_CHECK(rtm_node->all_fanin_edges_empty(), "rtm_node->all_fanin_edges_empty()");
    RTM_NETLIST_CHECK(rtm_node->fanout_edges_empty(), "rtm_node->fanout_edges_empty()");
    const int rtm_node_id = rtm_node->get_id();
    const TDB_NODE* t = rtm_node->get_tdb_node(m_tdb_netlist);
    if (t != nullptr && t->get_id() != -1) {
        const int h = t->get_id();
        // As with edges, the table entry is cleared only while it names this node; an older holder
        // of a reused host id is erased from the side map instead.
        if (static_cast<size_t>(h) < m_tdb_node_id_to_rtm_node_id.size() &&
            m_tdb_node_id_to_rtm_node_id[static_cast<size_t>(h)] == rtm_node_id) {
            m_tdb_node_id_to_rtm_node_id[static_cast<size_t>(h)] = -1;
        } else {
            auto p = m_reused_tdb_node_mappings.find(h);
            if (p != m_reused_tdb_node_mappings.end())
                RTM_NETLIST_CHECK(p->second == rtm_node_id, "p.second == rtm_node_id");
            const unsigned int num_erased = m_reused_tdb_node_mappings.erase(h);
            RTM_NETLIST_CHECK(num_erased == 1U, "num_erased == 1U");
        }
    }
    // The gid has to be read before the next line, since for a host-backed node it is found in the
    // very map that is erased there.
    const unsigned int gid = get_re_gid_for_node(rtm_node);
    m_rtm_node_id_to_other_drix_gid.erase(rtm_node_id);
    if (gid != DEV_ILLEGAL_GLOBAL_ID) {
        auto itr = m_gid_to_rtm_node_id.find(gid);
        // A node that has a gid must also be reachable by it; the two directions are written
        // together and must go together.
        RTM_NETLIST_CHECK(itr != m_gid_to_rtm_node_id.end(), "itr != m_gid_to_rtm_node_id.end()");
        m_gid_to_rtm_node_id.erase(gid);
    }
    m_rtm_nodes.free(rtm_node_id);
}

void RTM_NETLIST::move_fanouts(RTM_NODE* from, RTM_NODE* to)
{
    RTM_ASSERT(from != nullptr && to != nullptr);
    // The edges keep their ids, delays and host mappings; only the source changes. They are copied
    // out first because relinking alters the list being walked. They end up in front of the
    // target's own fanouts, in reverse order.
    std::vector<RTM_EDGE*> edges;
    for (RTM_EDGE_ITER it = from->m_fanout.begin(this); it.m_edge_id != -1; ++it) edges.push_back(*it);
    for (RTM_EDGE* e : edges) {
        l_unlink_fanout(e);
        e->m_src_id = to->get_id();
        to->m_fanout.add_edge(this, e);
    }
}

void RTM_NETLIST::move_synch_edges(RTM_NODE* from, RTM_NODE* to)
{
    RTM_ASSERT(from != nullptr && to != nullptr);
    std::vector<RTM_EDGE*> edges;
    for (auto r = from->synch_edges(this); r.first != r.second; ++r.first) edges.push_back(*r.first);
    // The moved edges take the type that suits the new destination. Left as they were, edges moved
    // from a plain node to a register would be missing from its synch_edges.
    const TDB_EDGE_FANIN_TYPE type =
        to->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (RTM_EDGE* e : edges) {
        // The order is fixed: leave the old list by the old destination id, then change id and
        // type, then join the new list, which sorts by the new type.
        l_unlink_fanin(e);
        e->m_dst_id = to->get_id();
        e->set_fanin_type(type);
        to->m_fanin.add_edge(this, e);
    }
}

// ---------------------------------------------------------------------------
// Gids and hops
// ---------------------------------------------------------------------------

void RTM_NETLIST::register_rtm_node_with_re_gid(const RTM_NODE* rtm_node, unsigned int gid)
{
    RTM_ASSERT(rtm_node != nullptr);
    // Meant for nodes that do not carry a gid themselves, such as host-backed ones. A node can be
    // registered once and a gid can be used once, so the two maps stay exact inverses of each
    // other.
    RTM_NETLIST_CHECK(rtm_node->get_gid() == DEV_ILLEGAL_GLOBAL_ID, "rtm_node->get_gid() == DEV_ILLEGAL_GLOBAL_ID");
    const int rtm_node_id = rtm_node->get_id();
    RTM_NETLIST_CHECK(!m_rtm_node_id_to_other_drix_gid.exists(rtm_node_id),
                      "!m_rtm_node_id_to_other_drix_gid.exists(rtm_node_id)");
    m_rtm_node_id_to_other_drix_gid.insert(rtm_node_id, gid);
    RTM_NETLIST_CHECK(!m_gid_to_rtm_node_id.exists(gid), "!m_gid_to_rtm_node_id.exists(gid)");
    m_gid_to_rtm_node_id.insert(gid, rtm_node_id);
}

void RTM_NETLIST::register_tdb_node_with_re_gid(const TDB_NODE* tdb_node, unsigned int gid)
{
    const RTM_NODE* rtm_node = rtm_node_from_tdb_node(tdb_node);
    // The host node must already have its mirror, so this can be called only after initialize or
    // create_node has made it.
    RTM_NETLIST_CHECK(rtm_node != nullptr, "rtm_node != nullptr");
    register_rtm_node_with_re_gid(rtm_node, gid);
}

RTM_NODE* RTM_NETLIST::get_node_for_re_gid(unsigned int gid) const
{
    auto it = m_gid_to_rtm_node_id.find(gid);
    if (it == m_gid_to_rtm_node_id.end()) return nullptr;
    return m_rtm_nodes.find(it->second);
}

unsigned int RTM_NETLIST::get_re_gid_for_node(const RTM_NODE* rtm_node) const
{
    if (rtm_node == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    // A gid stored in the node wins; otherwise the registry is asked. Retiming-only nodes take the
    // first way, registered host-backed ones the second.
    if (rtm_node->get_gid() != DEV_ILLEGAL_GLOBAL_ID) return rtm_node->get_gid();
    auto it = m_rtm_node_id_to_other_drix_gid.find(rtm_node->get_id());
    return it == m_rtm_node_id_to_other_drix_gid.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

int RTM_NETLIST::get_re_hop_unateness(int re_hop_id) const
{
    RTM_NETLIST_CHECK(re_hop_id != KGL::INVALID_ID, "re_hop_id != KGL::INVALID_ID");
    RTM_ASSERT(m_tdb_netlist != nullptr);
    const TDB_RE_HOP_MANAGER& hops = m_tdb_netlist->get_re_hop_manager();
    auto u = [&hops](int hop) {
        const int v = hops.get_unateness(hop);
        // The hop table's -2 is turned into 2, so that the result fits the unateness bits of an
        // edge.
        return v == -2 ? 2 : v;
    };
    const int parent = hops.get_parent(re_hop_id);
    // A hop without a parent gives its own value. For the others the relation to the parent
    // counts: equal values give 0 and different ones give 1. Hop 1 under parent 1 gives 0, and hop
    // 1 under parent 0 gives 1.
    if (parent == KGL::INVALID_ID) return u(re_hop_id);
    return u(re_hop_id) == u(parent) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Delays
// ---------------------------------------------------------------------------

MC_MICRO_DELAYS* RTM_NETLIST::l_internal_delays(int rtm_edge_id) const
{
    auto it = m_internal_delays.find(rtm_edge_id);
    // Gives a mutable record from a const netlist, so that one lookup serves both the const getter
    // and set_4_delays.
    return it == m_internal_delays.end() ? nullptr : const_cast<MC_MICRO_DELAYS*>(&it->second);
}

const MC_MICRO_DELAYS* RTM_NETLIST::get_internal_delays(int rtm_edge_id) const
{
    return l_internal_delays(rtm_edge_id);
}

void RTM_NETLIST::allocate_internal_delays(int rtm_edge_id)
{
    // Allocating twice is an error, so a record in use is not reset by accident. The id is checked
    // against the range before the lookup, so that building the message cannot fail on a bad id.
    if (m_internal_delays.exists(rtm_edge_id)) {
        const RTM_EDGE* e =
            (rtm_edge_id >= 0 && rtm_edge_id < m_rtm_edges.size()) ? m_rtm_edges.find(rtm_edge_id) : nullptr;
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Trying to allocate delays but already present: %s",
                                        edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, this).c_str());
    }
    m_internal_delays.insert(rtm_edge_id, MC_MICRO_DELAYS(0));
}

void RTM_NETLIST::copy_to_internal_delays(const TDB_EDGE* tdb_edge, int rtm_edge_id)
{
    // Without a corner manager there is no list of corners to copy for, and the edge gets no
    // record.
    if (m_rtm_corner_mgr == nullptr) return;
    RTM_ASSERT(tdb_edge != nullptr);
    const unsigned long n = m_rtm_corner_mgr->get_num_corners();
    // The record has a fixed number of corner slots; more corners than that would be written past
    // its end.
    if (!(n <= MC_MICRO_DELAYS::s_num_corners))
        MSG_INTERNAL_ERROR::report("index < s_num_corners", "RTM", __FILE__, __LINE__);
    // An existing record is filled again instead of being an error, unlike in
    // allocate_internal_delays. Slots from n upwards keep what they held.
    if (!m_internal_delays.exists(rtm_edge_id)) m_internal_delays.insert(rtm_edge_id, MC_MICRO_DELAYS(0));
    MC_MICRO_DELAYS& rec = *l_internal_delays(rtm_edge_id);
    for (unsigned long i = 0; i < n; ++i) {
        MICRO_DELAYS& d = rec[i];
        tdb_edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, m_rtm_corner_mgr->get_corner(i));
    }
}

void RTM_NETLIST::free_internal_delays(int rtm_edge_id) { m_internal_delays.erase(rtm_edge_id); }

void RTM_NETLIST::set_borrowed_tdb_edge_id(int rtm_edge_id, int tdb_edge_id)
{
    // Replaces an earlier borrowing of the same edge without a check.
    m_rtm_edge_id_to_borrowed_tdb_edge_id[rtm_edge_id] = tdb_edge_id;
}

int RTM_NETLIST::get_borrowed_tdb_edge_id(int rtm_edge_id) const
{
    auto it = m_rtm_edge_id_to_borrowed_tdb_edge_id.find(rtm_edge_id);
    return it == m_rtm_edge_id_to_borrowed_tdb_edge_id.end() ? -1 : it->second;
}

const TDB_EDGE* RTM_EDGE::l_answering_tdb_edge(const RTM_NETLIST* netlist) const
{
    const TDB_NETLIST* tdb = netlist->get_tdb_netlist();
    if (tdb == nullptr) return nullptr;
    // The edge's own host edge comes first and a borrowed one second. The result is null when
    // neither exists, and the delays then come from the edge's own record or its hop.
    if (const TDB_EDGE* t = get_tdb_edge(tdb)) return t;
    if (m_id < 0 || m_id >= netlist->get_num_edges()) return nullptr;
    const int b = netlist->get_borrowed_tdb_edge_id(m_id);
    if (b < 0 || b >= tdb->get_edge_count()) return nullptr;
    return tdb->get_edge(b);
}

namespace {

const TDB_CORNER* l_host_corner(const RTM_NETLIST* netlist, unsigned long corner)
{
    // Without a corner manager the corner number is not used: the host's current corner answers
    // whatever index is asked for.
    if (const RTM_CORNER_MGR* cm = netlist->get_rtm_corner_mgr()) return cm->get_corner(corner);
    return netlist->get_tdb_netlist()->get_current_internal_corner();
}

}  // namespace

namespace {

// The delays of corners first .. first + count - 1 into out[0 .. count): the
// answering host edge's, else the edge's own record's, else those of its hop
// (TDB_RE_HOP_DELAYS::get_re_hop, plus the parent's own values when the
// parent is a root), else zeros. The hops' links are read once.
void l_read_delays(const RTM_EDGE& edge, const TDB_EDGE* answering, int hop_id, MICRO_DELAYS* out, unsigned long first,
                   unsigned long count, const RTM_NETLIST* netlist)
{
    // A host edge wins even if the edge also has a record of its own, so such a record is not
    // visible while the host answers.
    if (answering != nullptr) {
        for (unsigned long i = 0; i < count; ++i) {
            MICRO_DELAYS& d = out[i];
            answering->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, l_host_corner(netlist, first + i));
        }
        return;
    }
    const RTM_CORNER_MGR* cm = netlist->get_rtm_corner_mgr();
    RTM_NETLIST_CHECK(cm, "rtm_netlist->get_rtm_corner_mgr()");
    if (const MC_MICRO_DELAYS* rec = netlist->get_internal_delays(edge.get_id())) {
        for (unsigned long i = 0; i < count; ++i) out[i] = (*rec)[first + i];
        return;
    }
    // A host-backed edge that gets here has a host id that no longer resolves. Its id field is not
    // a hop id and must not be looked up as one, so it reads as zero, like an edge without a hop.
    if (edge.is_tdb_backed() || hop_id == KGL::INVALID_ID) {
        for (unsigned long i = 0; i < count; ++i) out[i] = MICRO_DELAYS{0, 0, 0, 0};
        return;
    }
    const TDB_NETLIST* tdb = netlist->get_tdb_netlist();
    RTM_ASSERT(tdb != nullptr);
    const TDB_RE_HOP_MANAGER& hops = tdb->get_re_hop_manager();
    const int parent_id = hops.get_parent(hop_id);
    // An edge stands for the step from a parent hop to this hop. A root hop has no such step and
    // cannot give a delay.
    RTM_NETLIST_CHECK(parent_id != KGL::INVALID_ID, "parent_id != KGL::INVALID_ID");
    // The hop's and a root parent's links are the same in every corner.
    const TDB_RE_HOP_DELAYS::RE_HOP_LINK link = TDB_RE_HOP_DELAYS::get_re_hop_link(hops, hop_id);
    const bool parent_is_root = hops.get_parent(parent_id) == KGL::INVALID_ID;
    // When the parent is no root the value is just a filler, because parent_link is read only
    // under parent_is_root.
    const TDB_RE_HOP_DELAYS::RE_HOP_LINK parent_link =
        parent_is_root ? TDB_RE_HOP_DELAYS::get_re_hop_link(hops, parent_id) : link;
    // Table order: max rise, max fall, min rise, min fall.
    static const size_t s_straight[4] = {0, 1, 2, 3};
    // Swaps rise and fall within the max pair and within the min pair. A parent with 10, 20, 5, 8
    // then adds 20 to max rise, 10 to max fall, 8 to min rise and 5 to min fall.
    static const size_t s_crossed[4] = {1, 0, 3, 2};
    for (unsigned long i = 0; i < count; ++i) {
        const TDB_RE_HOP_DELAYS& table = tdb->get_re_hop_delays(cm->get_corner(first + i));
        TDB_RE_HOP_DELAYS::RE_HOP hop = table.get_re_hop(link, hop_id);
        std::array<float, 4>& r = hop.m_delays;
        if (parent_is_root) {
            const TDB_RE_HOP_DELAYS::RE_HOP p = table.get_re_hop(parent_link, parent_id);
            const size_t* from = hop.m_flag == 0 ? s_straight : s_crossed;
            // Added in seconds, before the conversion, so that rounding happens once. Two parts of
            // 0.4 ps give 1 ps here; rounded one by one they would give 0.
            for (size_t k = 0; k < 4; ++k) r[k] += p.m_delays[from[k]];
        }
        MICRO_DELAYS& d = out[i];
        // The table has max fall at index 1, while the argument lists of get_4_delays have min
        // rise in second place. Assigning by field name keeps the two orders apart.
        d.max_rise = l_hop_value_to_ps(r[0]);
        d.max_fall = l_hop_value_to_ps(r[1]);
        d.min_rise = l_hop_value_to_ps(r[2]);
        d.min_fall = l_hop_value_to_ps(r[3]);
    }
}

}  // namespace

void RTM_EDGE::get_4_delays(int& max_rise, int& min_rise, int& max_fall, int& min_fall, unsigned long corner,
                            const RTM_NETLIST* rtm_netlist) const
{
    MICRO_DELAYS d;
    // Reads a single corner by the same path as the bulk getters, so the answers agree. The
    // outputs are four ints in the order max rise, min rise, max fall, min fall; the compiler will
    // not notice a swap.
    l_read_delays(*this, l_answering_tdb_edge(rtm_netlist), m_tdb_or_hop_id, &d, corner, 1, rtm_netlist);
    max_rise = d.max_rise;
    min_rise = d.min_rise;
    max_fall = d.max_fall;
    min_fall = d.min_fall;
}

int RTM_EDGE::get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE delay_edge, unsigned long corner,
                        const RTM_NETLIST* netlist) const
{
    // The host's own selection is used when a host edge answers; the code below repeats such a
    // choice for edges with a record or a hop.
    if (const TDB_EDGE* t = l_answering_tdb_edge(netlist))
        return t->get_delay(maxmin, delay_edge, l_host_corner(netlist, corner));
    int max_rise, min_rise, max_fall, min_fall;
    get_4_delays(max_rise, min_rise, max_fall, min_fall, corner, netlist);
    int values[4];
    int count = 0;
    // Three values select the rise delays, three the fall delays and one all four. The max and min
    // of a transition are both taken, so the answer is the extreme over both.
    switch (static_cast<int>(delay_edge)) {
        case 0:
        case 3:
        case 5:
            values[count++] = max_rise;
            values[count++] = min_rise;
            break;
        case 1:
        case 4:
        case 6:
            values[count++] = max_fall;
            values[count++] = min_fall;
            break;
        case 2:
            values[count++] = max_rise;
            values[count++] = min_rise;
            values[count++] = max_fall;
            values[count++] = min_fall;
            break;
        default:
            MSG_INTERNAL_ERROR::report("Unexpected edge", "RTM", __FILE__, __LINE__);
    }
    int answer = l_invalid_delay;
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        // Missing values do not take part. From 120, 95, 110 and a missing one, TDB_MAX gives 120
        // and the other choice gives 95; if all are missing, the answer is the missing value
        // itself.
        if (v == l_invalid_delay) continue;
        if (answer == l_invalid_delay || (maxmin == TDB_MAX ? v > answer : v < answer)) answer = v;
    }
    return answer;
}

MC_MICRO_DELAYS RTM_EDGE::get_mc_delays(const RTM_NETLIST* netlist) const
{
    const RTM_CORNER_MGR* cm = netlist->get_rtm_corner_mgr();
    RTM_NETLIST_CHECK(cm != nullptr, "rtm_netlist->get_rtm_corner_mgr()");
    RTM_NETLIST_CHECK(MC_MICRO_DELAYS::s_num_corners > 0, "s_num_corners > 0");
    MC_MICRO_DELAYS out;
    // Checked before anything is written, because the reader below fills the slots through a plain
    // pointer without a bound of its own.
    RTM_NETLIST_CHECK(cm->get_num_corners() <= out.size(), "get_num_corners() <= size()");
    if (cm->get_num_corners() > 0) get_corner_delays(&out[0], cm->get_num_corners(), netlist);
    return out;
}

void RTM_EDGE::get_corner_delays(MICRO_DELAYS* out, unsigned long count, const RTM_NETLIST* netlist) const
{
    // `out` must have room for count elements. The corners run from 0 upwards, and the hop links
    // are resolved once for the whole batch, which is cheaper than one get_4_delays per corner.
    l_read_delays(*this, l_answering_tdb_edge(netlist), m_tdb_or_hop_id, out, 0, count, netlist);
}

void RTM_EDGE::set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, unsigned long corner,
                            RTM_NETLIST* netlist)
{
    MC_MICRO_DELAYS* mc_delays = netlist->l_internal_delays(m_id);
    // The record must exist already, made by allocate_internal_delays or copy_to_internal_delays.
    // Values set here show up in the getters only while no host edge answers for this edge.
    RTM_NETLIST_CHECK(mc_delays != nullptr, "mc_delays != nullptr");
    MICRO_DELAYS& d = (*mc_delays)[corner];
    d.max_rise = max_rise;
    d.min_rise = min_rise;
    d.max_fall = max_fall;
    d.min_fall = min_fall;
}

// ---------------------------------------------------------------------------
// Observer
// ---------------------------------------------------------------------------

void RTM_NETLIST_TDB_CALLBACK::tdb_callback_edge_delete(TDB_EDGE* tdb_edge, TDB_NETLIST*)
{
    if (tdb_edge == nullptr) return;
    if (l_rtm_debug_level_2()) l_log_edge_delete(tdb_edge->get_id());
    // Removing the mirror also clears its entry in the id table, so a later host edge with the
    // same id starts without an old holder. A host edge without a mirror is passed over.
    if (RTM_EDGE* e = m_rtm_netlist->rtm_edge_from_tdb_edge(tdb_edge)) m_rtm_netlist->delete_edge(e);
}

void RTM_NETLIST_TDB_CALLBACK::attach_or_detach_observers(bool attach)
{
    RTM_DBG::msg("%s tdb netlist observers for rtm netlist", attach ? "Attaching" : "Detaching");
    const TDB_NETLIST* tdb = m_rtm_netlist->get_tdb_netlist();
    RTM_ASSERT(tdb != nullptr);
    // The netlist is held as const here, but registering an observer changes the host object,
    // hence the cast. The host is given a pointer to this object, so it must be detached before
    // the object goes away. initialize must have run first, as it sets the netlist.
    const_cast<TDB_NETLIST*>(tdb)->attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, this, attach);
}

// ---------------------------------------------------------------------------
// Names and XML
// ---------------------------------------------------------------------------

void RTM_NODE::get_string_name(const RTM_NETLIST* rtm_netlist, std::string& out) const
{
    // A host-backed node has the host's name, letter for letter; compare_to_tdb matches nodes by
    // that.
    if (is_tdb_backed()) {
        const TDB_NODE* t = rtm_netlist->tdb_node_from_rtm_node(this);
        RTM_NETLIST_CHECK(t != nullptr, "rtm_netlist->tdb_node_from_rtm_node(this) != nullptr");
        t->get_string_name(out, 0);
        return;
    }
    if (m_id == -1) {
        out = "rtm_node:-1";
        return;
    }
    if (const CDB_ATOM_NODE* atom = get_atom(rtm_netlist)) {
        const std::string& path = atom->get_string_hpath();
        // Reserves some extra room so that adding the separator and the location text rarely needs
        // another allocation.
        out.reserve(path.size() + 40);
        out = path;
        // A path that already holds a '~' gets "~_" as separator, another one plain "~". The path
        // "a|b" continues as "a|b~" and "a|b~x" as "a|b~x~_", each followed by the location name.
        out += path.find('~') != std::string::npos ? "~_" : "~";
        const RTM_DYGR* dygr = rtm_netlist->get_rtm_dygr();
        RTM_ASSERT(dygr != nullptr);
        dygr->append_location_user_string(m_link.m_ro.m_gid, out);
        return;
    }
    // Last resort for a retiming-only node whose atom cannot be found; the id still makes the name
    // unique within the netlist.
    out = "rtm_node:" + l_int_text(m_id);
}

std::string RTM_NODE::get_string_name(const RTM_NETLIST* netlist) const
{
    std::string out;
    get_string_name(netlist, out);
    return out;
}

std::string RTM_NODE::xml_id(const RTM_NETLIST* netlist) const
{
    const TDB_NODE* t = netlist->tdb_node_from_rtm_node(this);
    // "R" is given to host-backed registers and latches only. A retiming-only node is written as
    // "C" even if it carries a register flag.
    const bool reg = t != nullptr && (m_flags & l_reg_or_latch) != 0;
    return (reg ? "R" : "C") + l_int_text(m_id);
}

void RTM_EDGE::dump(std::ostream& os, const RTM_NETLIST* netlist, bool as_fanin) const
{
    XML_WRITER w(as_fanin ? "fanin" : "fanout", XML_WRITER_TYPE_EMPTY);
    w.add_attribute("id", "E" + l_int_text(m_id));
    const RTM_NODE* dst = get_dst_node(netlist);
    // The type says something only at a register or latch, where clock, data and asynchronous
    // inputs differ, so it is left out for other destinations.
    if (dst != nullptr && (dst->get_flags() & l_reg_or_latch) != 0) {
        static const char* const s_types[] = {"clock", "synch", "asynch"};
        const int type = get_fanin_type();
        if (type >= 0 && type < 3) w.add_attribute("type", s_types[type]);
    }
    int max_rise, min_rise, max_fall, min_fall;
    // Writes corner 0 only. The text lists max rise, max fall, min rise, min fall, which is not
    // the order of the call above it.
    get_4_delays(max_rise, min_rise, max_fall, min_fall, 0, netlist);
    char buf[96];
    // Two outcomes are written: "POS" for unateness bits of zero and "NEG" for any other value.
    std::snprintf(buf, sizeof buf, "%s(%d, %d, %d, %d)", (m_flags & TDB_EDGE_UNATENESS_MASK) == 0 ? "POS" : "NEG",
                  max_rise, max_fall, min_rise, min_fall);
    w.add_attribute("delay", buf);
    const int other_id = as_fanin ? m_src_id : m_dst_id;
    const RTM_NODE* other = as_fanin ? get_src_node(netlist) : dst;
    w.add_attribute(as_fanin ? "src" : "dst", other_id == -1     ? std::string("???")
                                              : other != nullptr ? other->xml_id(netlist)
                                                                 : "C" + l_int_text(other_id));
    const std::string flags = get_edge_flag_string(m_flags);
    if (!flags.empty()) w.add_attribute("flags", flags);
    w.start(os);
    w.end(os);
}

void RTM_NODE::dump(std::ostream& os, const RTM_NETLIST* netlist) const
{
    XML_WRITER w("node", XML_WRITER_TYPE_NESTED);
    w.add_attribute("id", xml_id(netlist));
    w.add_attribute("name", get_string_name(netlist));
    w.start(os);
    auto fanins = [&](TDB_EDGE_FANIN_TYPE type) {
        for (RTM_EDGE_ITER it = m_fanin.begin(netlist, type); it.m_edge_id != -1; ++it) (*it)->dump(os, netlist, true);
    };
    // Register fanins are written in the order asynchronous, clock, synchronous, which differs
    // from the list's own order; other nodes follow the list.
    if (is_reg_or_latch()) {
        fanins(TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        fanins(TDB_EDGE_FANIN_TYPE_CLOCK);
        fanins(TDB_EDGE_FANIN_TYPE_SYNCH);
    } else {
        fanins(TDB_EDGE_FANIN_TYPE_ANY);
    }
    for (RTM_EDGE_ITER it = m_fanout.begin(netlist); it.m_edge_id != -1; ++it) (*it)->dump(os, netlist, false);
    w.end(os);
}

void RTM_NETLIST::dump(std::ostream& os) const
{
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    XML_WRITER netlist("netlist", XML_WRITER_TYPE_NESTED);
    // Both numbers are sizes of the id range and include free slots, so they can be larger than
    // the number of elements written.
    netlist.add_attribute("num_nodes", l_int_text(m_rtm_nodes.size()));
    netlist.add_attribute("num_edges", l_int_text(m_rtm_edges.size()));
    netlist.start(os);
    XML_WRITER nodes("nodes", XML_WRITER_TYPE_NESTED);
    nodes.start(os);
    for (int id = 0; id < m_rtm_nodes.size(); ++id)
        if (const RTM_NODE* n = m_rtm_nodes.find(id)) n->dump(os, this);
    nodes.end(os);
    // A second section ties the two id spaces together; -1 marks a node that has no host node.
    XML_WRITER map("rtm_node_to_tdb_node", XML_WRITER_TYPE_NESTED);
    map.start(os);
    for (int id = 0; id < m_rtm_nodes.size(); ++id) {
        const RTM_NODE* n = m_rtm_nodes.find(id);
        if (n == nullptr) continue;
        const TDB_NODE* t = n->get_tdb_node(m_tdb_netlist);
        XML_WRITER entry("entry", XML_WRITER_TYPE_EMPTY);
        entry.add_attribute("rtm_node_id", l_int_text(id));
        entry.add_attribute("tdb_node_id", l_int_text(t == nullptr ? -1 : t->get_id()));
        entry.start(os);
        entry.end(os);
    }
    map.end(os);
    netlist.end(os);
}

void RTM_NETLIST::dump(FIO_PATH* path) const
{
    RTM_ASSERT(path != nullptr);
    const std::string full = path->fullpath();
    std::ofstream out(full, std::ios::out | std::ios::trunc);
    // A file that cannot be opened is logged and otherwise ignored, so a failed dump does not stop
    // the run.
    if (!out.is_open()) {
        RTM_DBG::msg("Open failed: %s", full.c_str());
        return;
    }
    RTM_DBG::msg("Dumping RTM_NETLIST to %s", full.c_str());
    dump(out);
    out.close();
}

// ---------------------------------------------------------------------------
// Host edits
// ---------------------------------------------------------------------------

namespace {

// The marks whose agreement is checked: "added_tpd", "scc", "scc_entry",
// "scc_exit".
constexpr unsigned int l_tracked_marks =
    TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_SCC_ENTRY | TDB_EDGE_FLAG_SCC_EXIT;

}  // namespace

void RTM_NETLIST::handle_added_edges()
{
    GEN_SCOPED_PROFILE_BIN bin("handle_added_edges", "RTM");
    RTM_DBG::msg("RTM_NETLIST::handle_added_edges()");
    RTM_NETLIST_CHECK(RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value,
                      "RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE");
    const TDB_NETLIST* tdb = m_tdb_netlist;
    RTM_ASSERT(tdb != nullptr);

    // The retiming node of a host end: its mirror, else the node registered
    // for its gid. A developer assertion when neither exists.
    auto resolve_end = [this, tdb](const TDB_NODE* end, RTM_NODE* mapped, const char* no_mapping,
                                   const char* no_gid_node, const TDB_EDGE* h) -> RTM_NODE* {
        // A mirror is taken as it is. Only an end without one is resolved through its gid, the way
        // in which retiming-only nodes stand in for host nodes.
        if (mapped != nullptr) return mapped;
        const unsigned int gid = end == nullptr ? DEV_ILLEGAL_GLOBAL_ID : tdb->get_re_gid_for_node(end);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            RTM_DEV_ASSERT(false, no_mapping, edge_string_name<const TDB_EDGE*, TDB_NETLIST>(h, tdb).c_str());
            return nullptr;
        }
        RTM_NODE* n = get_node_for_re_gid(gid);
        if (n == nullptr)
            RTM_DEV_ASSERT(false, no_gid_node, edge_string_name<const TDB_EDGE*, TDB_NETLIST>(h, tdb).c_str());
        return n;
    };

    const int num_tdb_edges = tdb->get_edge_count();
    for (int id = 0; id < num_tdb_edges; ++id) {
        const TDB_EDGE* h = tdb->get_edge(id);
        if (h == nullptr) continue;
        const unsigned int flags = h->get_flags();
        // Host edges without a tracked mark are of no interest here, whether they have a mirror or
        // not.
        if ((flags & l_tracked_marks) == 0) continue;

        if (const RTM_EDGE* e = rtm_edge_from_tdb_edge(h)) {
            // For an edge with a mirror nothing is updated: the marks are compared, and a
            // difference is a developer assertion.
            if ((flags & l_tracked_marks) != (e->get_flags() & l_tracked_marks))
                RTM_DEV_ASSERT(false, "RTM edge does not have matching scc flags (%s != %s): %s",
                               RTM_EDGE::get_edge_flag_string(flags).c_str(),
                               RTM_EDGE::get_edge_flag_string(e->get_flags()).c_str(),
                               edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, this).c_str());
            continue;
        }
        // Component marks alone never create an edge.
        if ((flags & TDB_EDGE_FLAG_ADDED_TPD) == 0) continue;

        const TDB_NODE* tdb_src = h->get_src_node(tdb);
        const TDB_NODE* tdb_dst = h->get_dst_node(tdb);
        RTM_NODE* src = rtm_node_from_tdb_node(tdb_src);
        RTM_NODE* dst = rtm_node_from_tdb_node(tdb_dst);
        // With both ends mirrored the new edge becomes a true mirror, entered in the id table and
        // removed again through the observer.
        if (src != nullptr && dst != nullptr) {
            create_edge(h);
            continue;
        }
        src = resolve_end(tdb_src, src, "No source rtm node mapping for ADDED_TPD edge %s",
                          "No source for gid for rtm node mapping for ADDED_TPD edge %s", h);
        if (src == nullptr) continue;
        dst = resolve_end(tdb_dst, dst, "No destination rtm node mapping for ADDED_TPD edge %s",
                          "No destination for gid for rtm node mapping for ADDED_TPD edge %s", h);
        if (dst == nullptr) continue;

        // At least one end is known by its gid alone, so the edge is made without host backing and
        // the host's flags are copied by hand.
        RTM_EDGE* e = create_edge(src, dst, nullptr, KGL::INVALID_ID);
        e->m_flags |= flags & ~RTM_EDGE::ignore_edge_flags();
        // The unateness is replaced, not merged: or-ing the host's bits onto others could produce
        // a value that neither side has.
        e->m_flags = (e->m_flags & ~TDB_EDGE_UNATENESS_MASK) | (flags & TDB_EDGE_UNATENESS_MASK);
        const int rtm_edge_id = e->get_id();
        // delete_edge erases the borrowing together with the edge, so a new id must come without
        // one. An entry found here means that an edge was released in some other way.
        if (m_rtm_edge_id_to_borrowed_tdb_edge_id.exists(rtm_edge_id))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Added edge tdb mapping exists: %s",
                                            edge_string_name<const TDB_EDGE*, TDB_NETLIST>(h, tdb).c_str());
        // The borrowed id lets the host edge answer for the delays of this edge, although the edge
        // is not its mirror.
        m_rtm_edge_id_to_borrowed_tdb_edge_id.insert(rtm_edge_id, h->get_id());
    }
}

// ---------------------------------------------------------------------------
// Consistency check against the host netlist
// ---------------------------------------------------------------------------

namespace {

// Edge flags compared: all but the retimer's own bits and the scc entry and
// exit marks.
constexpr unsigned int l_compared_edge_flags = 0xE7E627DBu;

const char* l_unateness_name(unsigned int flags)
{
    static const char* const s_names[] = {"POS", "NEG", "NON", "INVALID"};
    // The shifted value is the index: 0 is POS, 1 NEG, 2 NON and 3 INVALID.
    return s_names[(flags & TDB_EDGE_UNATENESS_MASK) >> TDB_EDGE_UNATENESS_SHIFT];
}

const char* l_fanin_type_name(int type)
{
    static const char* const s_names[] = {"clock", "synch", "asynch"};
    return type >= 0 && type < 3 ? s_names[type] : "any";
}

std::string l_host_name(const TDB_NODE* node)
{
    std::string out = "<null>";
    if (node != nullptr) node->get_string_name(out, 0);
    return out;
}

[[noreturn]] void l_compare_error(int line, const char* format, const std::string& a)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, line, format, a.c_str());
}

[[noreturn]] void l_compare_error(int line, const char* format, const std::string& a, const std::string& b)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, line, format, a.c_str(), b.c_str());
}

}  // namespace

// Matches nodes by name first and edges by their ends second. A contradiction within a matched
// pair of nodes stops at once; other differences are logged and collected by category, so that one
// run shows them all before the final error.
void RTM_NETLIST::compare_to_tdb() const
{
    RTM_DBG::msg("compare_to_tdb()...");
    const TDB_NETLIST* tdb = m_tdb_netlist;
    RTM_ASSERT(tdb != nullptr);
    const bool expand = RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;

    enum
    {
        // The order must match s_tokens, which is indexed by these values when the failure text is
        // put together.
        NO_TDB_NODE_NAME_MATCH,
        EXTRA_TDB_NODES,
        MISSING_FANIN_EDGE,
        EDGE_FLAG_MISMATCH,
        EDGE_WC_SLACK_MISMATCH,
        EXTRA_TDB_EDGES,
        EDGE_DELAYS_MISMATCH,
        UNATENESS_MISMATCH,
        EDGE_FANIN_TYPE_MISMATCH,
        NUM_CATEGORIES
    };
    static const char* const s_tokens[NUM_CATEGORIES] = {
        " no_tdb_node_name_match", " extra_tdb_nodes",        " missing_fanin_edge",
        " edge_flag_mismatch",     " edge_wc_slack_mismatch", " extra_tdb_edges",
        " edge_delays_mismatch",   " unateness_mismatch",     " edge_fanin_type_mismatch",
    };
    bool failed[NUM_CATEGORIES] = {};

    auto rtm_name = [this](const RTM_NODE* n) {
        return n == nullptr ? std::string("<null>") : n->get_string_name(this);
    };
    // The gid of a retiming node: its stored one when it is retiming-only,
    // else the registry's.
    auto gid_of = [this](const RTM_NODE* n) {
        if (!n->is_tdb_backed() && n->get_gid() != DEV_ILLEGAL_GLOBAL_ID) return n->get_gid();
        return get_re_gid_for_node(n);
    };
    // The counterparts across the netlists (mirror, else by gid); null when
    // there is none, so that a contradiction is reported with its own text.
    auto rtm_for_tdb = [this, tdb](const TDB_NODE* t) -> const RTM_NODE* {
        if (const RTM_NODE* n = rtm_node_from_tdb_node(t)) return n;
        const unsigned int gid = tdb->get_re_gid_for_node(t);
        return gid == DEV_ILLEGAL_GLOBAL_ID ? nullptr : get_node_for_re_gid(gid);
    };
    auto tdb_for_rtm = [this, tdb](const RTM_NODE* n) -> const TDB_NODE* {
        if (const TDB_NODE* t = n->get_tdb_node(tdb)) return tdb->get_node(t->get_id());
        const unsigned int gid = get_re_gid_for_node(n);
        return gid == DEV_ILLEGAL_GLOBAL_ID ? nullptr : tdb->get_node_for_re_gid(gid);
    };

    // Name map and the unmatched host nodes.
    KTL_HASH_LITE<std::string, const TDB_NODE*> name_map;
    KTL_HASH_SET_LITE<const TDB_NODE*> unmatched;
    std::string name;
    for (int id = 0; id < tdb->get_node_count(); ++id) {
        const TDB_NODE* t = tdb->get_node(id);
        if (t == nullptr) continue;
        t->get_string_name(name, 0);
        // Names are the key, so each host node needs a name of its own. Of two with the same name
        // the later one stays in the map, and the earlier one ends up among the unmatched nodes.
        name_map[name] = t;
        unmatched.insert(t);
    }

    // Node matching.
    KTL_HASH_LITE<const TDB_NODE*, const RTM_NODE*> tdb_to_rtm;
    KTL_HASH_LITE<const RTM_NODE*, const TDB_NODE*> rtm_to_tdb;
    constexpr unsigned int kinds[3] = {TDB_NODE_FLAG_REG, TDB_NODE_FLAG_LATCH, TDB_NODE_FLAG_PIN};
    static const char* const s_kind_errors[3] = {"is_reg mismatch: %s", "is_latch mismatch: %s", "is_pin mismatch: %s"};
    for (int id = 0; id < m_rtm_nodes.size(); ++id) {
        const RTM_NODE* n = m_rtm_nodes.find(id);
        if (n == nullptr) continue;
        const std::string n_name = n->get_string_name(this);
        const unsigned int n_gid = gid_of(n);
        auto found = name_map.find(n_name);
        if (found == name_map.end()) {
            // A retiming node without a namesake is tolerated only when expansion is off and its
            // gid is -2 or less: a routing node that the host does not show. A gid of -1 or 5
            // counts as a failure in both modes.
            if (expand || static_cast<int>(n_gid) >= -1) {
                RTM_DBG::msg("No tdb node match for rtm node '%s'", n_name.c_str());
                failed[NO_TDB_NODE_NAME_MATCH] = true;
            }
            continue;
        }
        const TDB_NODE* t = found->second;
        RTM_NETLIST_CHECK(t != nullptr, "tdb_node");
        const std::string t_name = l_host_name(t);
        tdb_to_rtm[t] = n;
        rtm_to_tdb[n] = t;
        // The pair found by name must also be found through the mappings, in both directions. This
        // catches a node whose name is right but whose id table or gid entry points elsewhere.
        const RTM_NODE* n_of_t = rtm_for_tdb(t);
        if (n_of_t != n) l_compare_error(__LINE__, "tdb->rtm mismatch: %s != %s", rtm_name(n_of_t), n_name);
        const TDB_NODE* t_of_n = tdb_for_rtm(n);
        if (t_of_n != t) l_compare_error(__LINE__, "rtm->tdb mismatch: %s != %s", l_host_name(t_of_n), t_name);
        unmatched.erase(t);

        const unsigned int nf = n->get_flags();
        const unsigned int tf = t->get_flags();
        for (int k = 0; k < 3; ++k)
            if (((nf & kinds[k]) != 0) != ((tf & kinds[k]) != 0)) l_compare_error(__LINE__, s_kind_errors[k], t_name);
        if (((nf & TDB_NODE_KEEPER_MASK) != 0) != ((tf & TDB_NODE_KEEPER_MASK) != 0))
            l_compare_error(__LINE__, "is_keeper mismatch: %s", t_name);

        const unsigned int t_gid = tdb->get_re_gid_for_node(t);
        // The gids of the two sides must agree only when expansion is on; the round trip from gid
        // to node below is checked in either mode.
        if (expand && n_gid != t_gid) l_compare_error(__LINE__, "gid mismatch: %s", t_name);
        if (n_gid != DEV_ILLEGAL_GLOBAL_ID && get_node_for_re_gid(n_gid) != n)
            l_compare_error(__LINE__, "rtm gid doesn't map back: %s", n_name);
        if (t_gid != DEV_ILLEGAL_GLOBAL_ID && tdb->get_node_for_re_gid(t_gid) != t)
            l_compare_error(__LINE__, "tdb gid doesn't map back: %s", t_name);

        // A list can hold an edge whose end id names another node if an edit changed one without
        // the other; the two loops here look for exactly that.
        for (auto r = n->synch_edges(this); r.first != r.second; ++r.first) {
            const RTM_EDGE* e = *r.first;
            if (e->get_dst_id() != n->get_id())
                l_compare_error(__LINE__, "dst of synch edge does not match node: %s != %s",
                                rtm_name(e->get_dst_node(this)), n_name);
        }
        for (RTM_EDGE_ITER it = n->fanout_edges().begin(this); it.m_edge_id != -1; ++it) {
            const RTM_EDGE* e = *it;
            if (e->get_src_id() != n->get_id())
                l_compare_error(__LINE__, "src of fanout edge does not match node: %s != %s",
                                rtm_name(e->get_src_node(this)), n_name);
        }
    }

    if (!unmatched.empty()) {
        RTM_DBG::msg("Not all TDB nodes matched with RTM nodes:");
        for (const TDB_NODE* t : unmatched) RTM_DBG::msg("    %s", l_host_name(t).c_str());
        failed[EXTRA_TDB_NODES] = true;
    }

    // Edge pass, only when every node could be matched.
    if (!failed[NO_TDB_NODE_NAME_MATCH] && !failed[EXTRA_TDB_NODES]) {
        KTL_HASH_LITE<std::pair<int, int>, const TDB_EDGE*> tdb_fanins;
        std::vector<const RTM_EDGE*> rtm_fanins;
        const RTM_CORNER_MGR* cm = m_rtm_corner_mgr;
        // Without a corner manager the count is 0, and the delay comparison further down does not
        // run.
        const unsigned long num_corners = cm == nullptr ? 0 : cm->get_num_corners();
        for (int id = 0; id < m_rtm_nodes.size(); ++id) {
            const RTM_NODE* n = m_rtm_nodes.find(id);
            if (n == nullptr) continue;
            auto matched = rtm_to_tdb.find(n);
            if (matched == rtm_to_tdb.end()) continue;
            const TDB_NODE* t = matched->second;
            const std::string n_name = n->get_string_name(this);

            tdb_fanins.clear();
            auto add_tdb_run = [&tdb_fanins](TDB_EDGE_ITER it) {
                // Keyed by the ids of the two ends, so parallel host edges share one entry and the
                // last one stays.
                for (; it.m_edge_id != -1; ++it)
                    if (const TDB_EDGE* h = *it) tdb_fanins[std::make_pair(h->get_src_id(), h->get_dst_id())] = h;
            };
            rtm_fanins.clear();
            auto add_rtm_run = [this, &rtm_fanins](RTM_EDGE_ITER it) {
                for (; it.m_edge_id != -1; ++it) rtm_fanins.push_back(*it);
            };
            if (t->is_reg_or_latch()) {
                add_tdb_run(t->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH));
                add_tdb_run(t->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
                add_tdb_run(t->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_CLOCK));
            } else {
                add_tdb_run(t->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_ANY));
            }
            // For a plain node this run already holds all fanins. For a register it holds the
            // synchronous ones, and the two other types are added next.
            add_rtm_run(n->synch_edges(this).first);
            if (n->is_reg_or_latch()) {
                add_rtm_run(n->fanin_edges().begin(this, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
                add_rtm_run(n->fanin_edges().begin(this, TDB_EDGE_FANIN_TYPE_CLOCK));
            }

            for (const RTM_EDGE* e : rtm_fanins) {
                const RTM_NODE* src = e->get_src_node(this);
                const RTM_NODE* dst = e->get_dst_node(this);
                auto src_match = src == nullptr ? rtm_to_tdb.end() : rtm_to_tdb.find(src);
                auto dst_match = dst == nullptr ? rtm_to_tdb.end() : rtm_to_tdb.find(dst);
                // With expansion each end must have its host node. Without it an end may be a
                // routing node that the host lacks; it must then have a gid, and the edge is left
                // out of the comparison.
                if (expand) {
                    if (src_match == rtm_to_tdb.end())
                        l_compare_error(__LINE__, "Could not find src tdb node for rtm node %s", rtm_name(src));
                    if (dst_match == rtm_to_tdb.end())
                        l_compare_error(__LINE__, "Could not find dst tdb node for rtm node %s", rtm_name(dst));
                } else {
                    if (src_match == rtm_to_tdb.end()) {
                        RTM_NETLIST_CHECK(get_re_gid_for_node(src) != DEV_ILLEGAL_GLOBAL_ID,
                                          "get_re_gid_for_node(src_rtm_node) != DEV_ILLEGAL_GLOBAL_ID");
                        continue;
                    }
                    if (dst_match == rtm_to_tdb.end()) {
                        RTM_NETLIST_CHECK(get_re_gid_for_node(dst) != DEV_ILLEGAL_GLOBAL_ID,
                                          "get_re_gid_for_node(dst_rtm_node) != DEV_ILLEGAL_GLOBAL_ID");
                        continue;
                    }
                }
                const std::string src_name = rtm_name(src);
                const std::string dst_name = rtm_name(dst);
                const std::pair<int, int> key(src_match->second->get_id(), dst_match->second->get_id());
                auto present = tdb_fanins.find(key);
                if (present == tdb_fanins.end()) {
                    RTM_DBG::msg("Could not find fanin matching edge %s -> %s for rtm/tdb_node %s", src_name.c_str(),
                                 dst_name.c_str(), n_name.c_str());
                    failed[MISSING_FANIN_EDGE] = true;
                    continue;
                }
                const TDB_EDGE* h = present->second;
                const unsigned int hf = h->get_flags();
                const unsigned int ef = e->get_flags();

                const TDB_NODE* h_dst = h->get_dst_node(tdb);
                // The type is compared at registers and latches only, since elsewhere it does not
                // tell fanins apart.
                if (h_dst != nullptr && h_dst->is_reg_or_latch() && h->get_fanin_type() != e->get_fanin_type()) {
                    RTM_DBG::msg("fanin_type mismatch: (tdb) %s [%d] != %s [%d] (rtm) for edge %s",
                                 l_fanin_type_name(h->get_fanin_type()), h->get_fanin_type(),
                                 l_fanin_type_name(e->get_fanin_type()), e->get_fanin_type(),
                                 edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, this).c_str());
                    failed[EDGE_FANIN_TYPE_MISMATCH] = true;
                }
                if ((hf & l_compared_edge_flags) != (ef & l_compared_edge_flags)) {
                    RTM_DBG::msg("flags mismatch: (tdb) %s/%x [%x] != %s/%x [%x] (rtm) for edge %s -> %s",
                                 RTM_EDGE::get_edge_flag_string(hf).c_str(), hf & l_compared_edge_flags, hf,
                                 RTM_EDGE::get_edge_flag_string(ef).c_str(), ef & l_compared_edge_flags, ef,
                                 src_name.c_str(), dst_name.c_str());
                    failed[EDGE_FLAG_MISMATCH] = true;
                }
                if ((hf & TDB_EDGE_UNATENESS_MASK) != (ef & TDB_EDGE_UNATENESS_MASK)) {
                    RTM_DBG::msg("unateness mismatch: (tdb) %s != %s (rtm) for edge %s -> %s", l_unateness_name(hf),
                                 l_unateness_name(ef), src_name.c_str(), dst_name.c_str());
                    failed[UNATENESS_MISMATCH] = true;
                }
                const bool src_is_keeper_with_gid = src != nullptr && (src->get_flags() & TDB_NODE_KEEPER_MASK) != 0 &&
                                                    gid_of(src) != DEV_ILLEGAL_GLOBAL_ID;
                // Edges that start at a keeper with a gid are left out of the slack comparison,
                // but their flags and delays are still compared.
                if (!src_is_keeper_with_gid) {
                    const bool rtm_is_max = edge_wc_slack_is_max(e->get_id());
                    if ((h->get_wc_slack() == l_no_constraint_slack) != rtm_is_max) {
                        // A difference on an added_tpd edge or on an edge outside a cell is logged
                        // with a prefix and goes no further; only an empty prefix makes it a
                        // failure.
                        const char* prefix = (ef & TDB_EDGE_FLAG_ADDED_TPD) != 0 ? "[Ignored added_tpd] "
                                             : (hf & TDB_EDGE_FLAG_IN_CELL) == 0 ? "[Ignored IC edge] "
                                                                                 : "";
                        RTM_DBG::msg("%swc_slack mismatch: (tdb) %d != %s (rtm) for edge %s (tdb_id %d)", prefix,
                                     h->get_wc_slack(), rtm_is_max ? "MAX_SLACK" : "VALID_SLACK",
                                     edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, this).c_str(), h->get_id());
                        if (*prefix == '\0') failed[EDGE_WC_SLACK_MISMATCH] = true;
                    }
                }
                for (unsigned long i = 0; i < num_corners; ++i) {
                    int h4[4];
                    int e4[4];
                    h->get_4_delays(h4[0], h4[1], h4[2], h4[3], cm->get_corner(i));
                    e->get_4_delays(e4[0], e4[1], e4[2], e4[3], i, this);
                    // The four values must be equal to the picosecond; there is no tolerance.
                    if (h4[0] == e4[0] && h4[1] == e4[1] && h4[2] == e4[2] && h4[3] == e4[3]) continue;
                    RTM_DBG::msg("edge delay mismatch: %d <-> %d, %d <-> %d, %d <-> %d, %d <-> %d; corner %s; edge %s",
                                 h4[0], e4[0], h4[1], e4[1], h4[2], e4[2], h4[3], e4[3],
                                 cm->get_model(i).get_debug_string().c_str(),
                                 edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, this).c_str());
                    failed[EDGE_DELAYS_MISMATCH] = true;
                }
                // Matched edges leave the map, so whatever is left after the loop is an edge that
                // the host has and the retimer lacks.
                tdb_fanins.erase(key);
            }

            // Without expansion the host's interconnect edges stand for chains
            // of routing elements here.
            if (!expand) {
                // The keys are collected first, because erasing from the map while iterating over
                // it could upset the iteration.
                std::vector<std::pair<int, int>> ic_keys;
                for (const auto& entry : tdb_fanins)
                    if ((entry.second->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0) ic_keys.push_back(entry.first);
                for (const auto& key : ic_keys) tdb_fanins.erase(key);
            }
            if (!tdb_fanins.empty()) {
                RTM_DBG::msg("TDB node fanin edges not in RTM node %s", n_name.c_str());
                for (const auto& entry : tdb_fanins)
                    RTM_DBG::msg("    %s -> %s", l_host_name(entry.second->get_src_node(tdb)).c_str(),
                                 l_host_name(entry.second->get_dst_node(tdb)).c_str());
                failed[EXTRA_TDB_EDGES] = true;
            }
        }
    }

    bool any = false;
    for (bool f : failed) any = any || f;
    if (!any) {
        RTM_DBG::msg("compare_to_tdb passed!");
        return;
    }

    std::string text = "compare_to_tdb failed!";
    for (int c = 0; c < NUM_CATEGORIES; ++c)
        if (failed[c]) text += s_tokens[c];
    // Read once in the process, at the first failure; a later change of the option has no effect.
    // The default is fatal.
    static const bool s_fatal = cfg_is_on("rtm_compare_to_tdb_fatal", true);
    if (!s_fatal) {
        RTM_DBG::msg("[Bypassed IE] %s", text.c_str());
        return;
    }
    // Both netlists are written out before the error is raised, since the report ends the run and
    // the dumps are needed to compare the two sides.
    tdb->dump_to_file("compare_to_tdb_fail.tdb.xml", true);
    FIO_PATH rtm_path("compare_to_tdb_fail.rtm.xml");
    dump(&rtm_path);
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%s", text.c_str());
}
