/*
 * Holds a timing graph whose nodes and edges are addressed by integer id and joined through
 * intrusive lists: each edge carries the next id in its source's fanout list and its destination's
 * fanin list. Edge delays are kept per corner as 16-bit codes into a shared pool, and node names
 * are packed into character blocks. Edits go through TDB_NETLIST, which keeps lists, lookup tables
 * and edit count in step and calls attached observers. TDB_RE_HOP_MANAGER holds a separate forest
 * of hops whose running totals are rebuilt when next read after an edit. Reserving edge ids up
 * front lets tasks fill them in later.
 */
#include "host/tdb/tdb_netlist.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_manager.h"
#include "host/xml/xml_writer.h"

#define TDB_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

// ---------------------------------------------------------------------------
// Corners and models
// ---------------------------------------------------------------------------

std::string TDB_CORNER::get_debug_string() const { return m_name + "(" + std::to_string(m_index) + ")"; }

// Builds a compact tag: corner "slow", grade 6, 1100 and 85 give "slow_6_1100mv_85c". snprintf
// cuts the result at 127 characters, so a very long corner name loses the fields behind it.
std::string TDB_TIMING_MODEL::get_debug_string() const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s_%d_%dmv_%dc", m_corner_name.c_str(), m_speed_grade, m_voltage_mv, m_temperature);
    return buf;
}

std::string TDB_TIMING_MODEL::get_descriptive_string() const
{
    return m_corner_name + " " + std::to_string(m_voltage_mv) + "mV " + std::to_string(m_temperature) + "C Model";
}

namespace {
// One table for the whole process, with both containers under the same lock. Setting a part's
// voltage again replaces its map entry, while the family pair for the earlier voltage stays in the
// set until both are cleared.
struct L_VID_TABLE
{
    std::mutex lock;
    std::map<std::pair<int, int>, int> voltages;  // (speed grade, part) -> mV
    std::set<std::pair<int, int>> family_voltages;
};
// A function-local static is built on first use, and the language makes that first use
// thread-safe, so callers need no start-up step.
L_VID_TABLE& l_vid_table()
{
    static L_VID_TABLE s_table;
    return s_table;
}
}  // namespace

// Returns 0 when nothing was recorded for the pair, so a stored voltage of 0 looks the same as
// none.
int TDB_TIMING_MODEL::get_vid_voltage(int speed_grade, int part)
{
    L_VID_TABLE& t = l_vid_table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.voltages.find({speed_grade, part});
    return it == t.voltages.end() ? 0 : it->second;
}

bool TDB_TIMING_MODEL::is_vid_voltage(int family, int voltage_mv)
{
    L_VID_TABLE& t = l_vid_table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.family_voltages.count({family, voltage_mv}) != 0;
}

// Feeds both lookups in one locked step: get_vid_voltage reads the map and is_vid_voltage reads
// the set, and neither can run between the two updates.
void TDB_TIMING_MODEL::set_vid_voltage(int speed_grade, int part, int voltage_mv, int family)
{
    L_VID_TABLE& t = l_vid_table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.voltages[{speed_grade, part}] = voltage_mv;
    t.family_voltages.insert({family, voltage_mv});
}

void TDB_TIMING_MODEL::clear_vid_voltages()
{
    L_VID_TABLE& t = l_vid_table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.voltages.clear();
    t.family_voltages.clear();
}

// The corner index depends on temperature and voltage, so both setters look it up again. Changing
// both values resolves twice, and the index may be -1 in between.
void TDB_TIMING_MODEL::set_temperature(int temperature)
{
    m_temperature = temperature;
    l_resolve_corner();
}

void TDB_TIMING_MODEL::set_voltage(int voltage_mv)
{
    m_voltage_mv = voltage_mv;
    l_resolve_corner();
}

// Finds the part model that equals this one in all but the corner index and takes its index. The
// first match wins, and with no match the index stays -1, which marks a combination the part has
// no model for.
void TDB_TIMING_MODEL::l_resolve_corner()
{
    m_corner_index = -1;
    for (const TDB_TIMING_MODEL& m : TDB_MANAGER::get()->get_part_timing_models()) {
        // The copy borrows the candidate's index so that operator==, which compares the index too,
        // effectively tests the remaining fields.
        TDB_TIMING_MODEL same = *this;
        same.m_corner_index = m.m_corner_index;
        if (same == m) {
            m_corner_index = m.m_corner_index;
            return;
        }
    }
}

bool TDB_TIMING_MODEL::operator==(const TDB_TIMING_MODEL& o) const
{
    return m_corner_index == o.m_corner_index && m_speed_grade == o.m_speed_grade && m_temperature == o.m_temperature &&
           m_voltage_mv == o.m_voltage_mv && m_kind == o.m_kind && m_reserved == o.m_reserved &&
           m_corner_name == o.m_corner_name;
}

// Orders by the same seven fields that operator== compares, so two models that are equivalent in a
// sorted container are also equal. A field added to one operator has to be added to the other.
bool TDB_TIMING_MODEL::operator<(const TDB_TIMING_MODEL& o) const
{
    return std::tie(m_corner_index, m_speed_grade, m_temperature, m_voltage_mv, m_kind, m_reserved, m_corner_name) <
           std::tie(o.m_corner_index, o.m_speed_grade, o.m_temperature, o.m_voltage_mv, o.m_kind, o.m_reserved,
                    o.m_corner_name);
}

// ---------------------------------------------------------------------------
// Iterators and edge lists
// ---------------------------------------------------------------------------

TDB_EDGE* TDB_EDGE_ITER::operator*() const { return m_netlist == nullptr ? nullptr : m_netlist->get_edge(m_edge_id); }

// Steps along the fanout or the fanin list, and does nothing once the id is -1. The next id is
// read from the current edge, so an edge that is unlinked during a walk ends that walk: fetch the
// next one before removing it.
TDB_EDGE_ITER& TDB_EDGE_ITER::operator++()
{
    if (m_edge_id == -1) return *this;
    const TDB_EDGE* e = m_netlist->get_edge(m_edge_id);
    TDB_CHECK(e != nullptr);
    if (m_fanin == 0) {
        m_edge_id = e->get_next_fanout_id();
        return *this;
    }
    m_edge_id = e->get_next_fanin_id();
    // A filtered walk stops at the first edge of another type instead of searching on. That is
    // enough because TDB_FANIN_EDGE_GROUP::add_edge keeps edges of one type next to each other.
    if (m_edge_id != -1 && m_type_filter != TDB_EDGE_FANIN_TYPE_ANY) {
        const TDB_EDGE* n = m_netlist->get_edge(m_edge_id);
        if (n == nullptr || n->get_fanin_type() != m_type_filter) m_edge_id = -1;
    }
    return *this;
}

// Moves edge_id forward to the first edge of the wanted type, or to -1 if there is none. With
// TDB_EDGE_FANIN_TYPE_ANY the id is left alone, so the walk starts at the head.
void TDB_EDGE_FANIN_ITER::find_first_fanin_edge_of_type(const TDB_NETLIST* netlist, int& edge_id,
                                                        TDB_EDGE_FANIN_TYPE type)
{
    if (edge_id == -1 || type == TDB_EDGE_FANIN_TYPE_ANY) return;
    while (edge_id != -1) {
        const TDB_EDGE* e = netlist->get_edge(edge_id);
        TDB_CHECK(e != nullptr);
        if (e->get_fanin_type() == type) return;
        edge_id = e->get_next_fanin_id();
    }
}

TDB_EDGE_ITER TDB_FANIN_EDGE_GROUP::begin(TDB_EDGE_FANIN_TYPE type) const
{
    int id = m_head;
    TDB_EDGE_FANIN_ITER::find_first_fanin_edge_of_type(m_netlist, id, type);
    return TDB_EDGE_ITER(m_netlist, id, type, true);
}

// Counts by walking the list, so the cost grows with the fanin, and with a filter also with the
// edges that sort ahead of the type.
int TDB_FANIN_EDGE_GROUP::size(TDB_EDGE_FANIN_TYPE type) const
{
    int n = 0;
    for (TDB_EDGE_ITER it = begin(type); it.m_edge_id != -1; ++it) ++n;
    return n;
}

TDB_EDGE* TDB_FANIN_EDGE_GROUP::find_edge_with_source(const TDB_NODE* src, TDB_EDGE_FANIN_TYPE type) const
{
    if (src == nullptr) return nullptr;
    for (TDB_EDGE_ITER it = begin(type); it.m_edge_id != -1; ++it) {
        TDB_EDGE* e = *it;
        if (e->get_src_id() == src->get_id()) return e;
    }
    return nullptr;
}

// The netlist argument is not used: the search runs in the netlist the group was made with.
TDB_EDGE* TDB_FANIN_EDGE_GROUP::find_edge_with_source(const TDB_NETLIST*, const TDB_NODE* src,
                                                      TDB_EDGE_FANIN_TYPE type) const
{
    return find_edge_with_source(src, type);
}

bool TDB_FANIN_EDGE_GROUP::found(const TDB_EDGE* edge, TDB_EDGE_FANIN_TYPE type) const
{
    for (TDB_EDGE_ITER it = begin(type); it.m_edge_id != -1; ++it)
        if (*it == edge) return true;
    return false;
}

// Keeps the list in ascending order of fanin type, with a new edge ahead of those of its own type.
// Adding type 2 to a list of types 1, 2, 4 passes the 1, finds the old 2 not smaller, and links in
// between, giving 1, new 2, old 2, 4. The filtered walks depend on this order.
void TDB_FANIN_EDGE_GROUP::add_edge(TDB_EDGE* edge)
{
    TDB_CHECK(edge != 0);
    const int t = edge->get_fanin_type();
    TDB_EDGE* head = m_netlist->get_edge(m_head);
    // An empty list has head -1, for which get_edge yields null, so the first edge is handled here
    // together with one that belongs in front.
    if (head == nullptr || head->get_fanin_type() >= t) {
        edge->m_next_fanin = m_head;
        m_head = edge->get_id();
        return;
    }
    TDB_EDGE* at = head;
    for (;;) {
        TDB_EDGE* next = m_netlist->get_edge(at->m_next_fanin);
        if (next == nullptr || next->get_fanin_type() >= t) {
            edge->m_next_fanin = at->m_next_fanin;
            at->m_next_fanin = edge->get_id();
            return;
        }
        at = next;
    }
}

// The edge must be on this list, since its own link is reset to -1 at the end whether or not a
// predecessor was found. The cost is linear in the fanin because fanin lists are linked one way.
void TDB_FANIN_EDGE_GROUP::remove_edge(TDB_EDGE* edge)
{
    if (edge == nullptr || m_head == -1) return;
    const int id = edge->get_id();
    if (m_head == id) {
        m_head = edge->m_next_fanin;
    } else {
        // No back links: the edge before it is found from the head.
        for (TDB_EDGE* at = m_netlist->get_edge(m_head); at != nullptr; at = m_netlist->get_edge(at->m_next_fanin))
            if (at->m_next_fanin == id) {
                at->m_next_fanin = edge->m_next_fanin;
                break;
            }
    }
    edge->m_next_fanin = -1;
}

TDB_EDGE_ITER TDB_FANOUT_EDGE_GROUP::begin() const
{
    return TDB_EDGE_ITER(m_netlist, m_head, TDB_EDGE_FANIN_TYPE_ANY, false);
}

int TDB_FANOUT_EDGE_GROUP::size() const
{
    int n = 0;
    for (TDB_EDGE_ITER it = begin(); it.m_edge_id != -1; ++it) ++n;
    return n;
}

// New edges go to the front of the list, so with parallel edges to the same destination the one
// linked last is returned.
TDB_EDGE* TDB_FANOUT_EDGE_GROUP::find_edge_with_destination(const TDB_NODE* dst) const
{
    if (dst == nullptr) return nullptr;
    for (TDB_EDGE_ITER it = begin(); it.m_edge_id != -1; ++it)
        if ((*it)->get_dst_id() == dst->get_id()) return *it;
    return nullptr;
}

bool TDB_FANOUT_EDGE_GROUP::found(const TDB_EDGE* edge) const
{
    for (TDB_EDGE_ITER it = begin(); it.m_edge_id != -1; ++it)
        if (*it == edge) return true;
    return false;
}

// Puts the edge at the front in constant time. Fanout lists have no order by type, unlike fanin
// lists.
void TDB_FANOUT_EDGE_GROUP::add_edge(TDB_EDGE* edge)
{
    TDB_CHECK(edge != 0);
    edge->m_next_fanout = m_head;
    // Back links are kept up only once the table exists. The new head has no predecessor, and the
    // old head, if there was one, now follows the new edge.
    if (m_netlist->m_prev_fanout_on) {
        m_netlist->l_prev_fanout(edge->get_id()) = -1;
        if (m_head != -1) m_netlist->l_prev_fanout(m_head) = edge->get_id();
    }
    m_head = edge->get_id();
}

// Taking out the head needs no search. The first removal from further down builds the back-link
// table for the whole netlist, and later removals are constant time. With the list 7, 5, 3,
// removing 5 finds prev 7 and next 3, so 7 links to 3, the back link of 3 becomes 7, and 5 is left
// with no links.
void TDB_FANOUT_EDGE_GROUP::remove_edge(TDB_EDGE* edge)
{
    if (edge == nullptr || m_head == -1) return;
    const int id = edge->get_id();
    const int next = edge->m_next_fanout;
    if (m_head == id) {
        // The head goes without a back link.
        m_head = next;
        if (m_netlist->m_prev_fanout_on && next != -1) m_netlist->l_prev_fanout(next) = -1;
    } else {
        // The table must be built while the edge is still linked, because l_make_prev_fanout finds
        // predecessors by walking the lists from the nodes' heads.
        if (!m_netlist->m_prev_fanout_on) m_netlist->l_make_prev_fanout();
        const int prev = m_netlist->l_prev_fanout(id);
        if (TDB_EDGE* p = m_netlist->get_edge(prev)) p->m_next_fanout = next;
        if (next != -1) m_netlist->l_prev_fanout(next) = prev;
    }
    // Clears the entry for the id, so that no old predecessor remains once the edge is relinked
    // elsewhere or its id is given out again.
    if (m_netlist->m_prev_fanout_on) m_netlist->l_prev_fanout(id) = -1;
    edge->m_next_fanout = -1;
}

// ---------------------------------------------------------------------------
// Nodes and edges
// ---------------------------------------------------------------------------

TDB_EDGE_ITER TDB_NODE::begin_synch_edges() const
{
    // For a register or latch only the SYNCH fanins count. Any other node has no such split, so
    // all of its fanins are walked.
    return fanin_edges().begin(is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY);
}

TDB_EDGE_ITER TDB_NODE::begin_clock_edges() const { return fanin_edges().begin(TDB_EDGE_FANIN_TYPE_CLOCK); }

// The group is a short-lived helper holding a copy of the list head. The head must be copied back
// after the call, here and in the three methods below, or a change at the front of the list would
// be lost.
void TDB_NODE::l_add_fanin(TDB_EDGE* edge)
{
    TDB_FANIN_EDGE_GROUP g(get_netlist(), m_fanin_head);
    g.add_edge(edge);
    m_fanin_head = g.m_head;
}

void TDB_NODE::l_remove_fanin(TDB_EDGE* edge)
{
    TDB_FANIN_EDGE_GROUP g(get_netlist(), m_fanin_head);
    g.remove_edge(edge);
    m_fanin_head = g.m_head;
}

void TDB_NODE::l_add_fanout(TDB_EDGE* edge)
{
    TDB_FANOUT_EDGE_GROUP g(get_netlist(), m_fanout_head);
    g.add_edge(edge);
    m_fanout_head = g.m_head;
}

void TDB_NODE::l_remove_fanout(TDB_EDGE* edge)
{
    TDB_FANOUT_EDGE_GROUP g(get_netlist(), m_fanout_head);
    g.remove_edge(edge);
    m_fanout_head = g.m_head;
}

TDB_NAME_VIEW TDB_NODE::l_name() const
{
    const TDB_NETLIST* netlist = get_netlist();
    return netlist == nullptr ? TDB_NAME_VIEW() : netlist->l_name_at(netlist->l_name_position(m_id));
}

// Serves a node whose term lies outside the address windows that l_set_node_terms encodes with.
// Such a node must have an entry: at() throws if it has none.
void* TDB_NODE::l_far_term() const
{
    const TDB_NETLIST* netlist = get_netlist();
    TDB_CHECK(netlist != nullptr);
    return netlist->m_far_node_terms.at(m_id);
}

// A node with both an input and an output term keeps the input term in its packed code and the
// output term in this side map. Null means that the node has no such entry.
CDB_ATOM_OTERM* TDB_NODE::l_second_oterm() const
{
    const TDB_NETLIST* netlist = get_netlist();
    if (netlist == nullptr) return nullptr;
    const auto it = netlist->m_second_oterm.find(m_id);
    return it == netlist->m_second_oterm.end() ? nullptr : it->second;
}

// Builds the full string from the packed name on first request and keeps it in the node's slot.
// The reference is good until the node is renamed or deleted, since both free the string through
// l_drop_name_string.
const std::string& TDB_NODE::get_name() const
{
    static const std::string s_none;
    TDB_NETLIST* netlist = get_netlist();
    if (netlist == nullptr) return s_none;
    // The first caller makes the string; one that loses the race takes the
    // winner's.
    std::atomic<std::string*>& slot = netlist->l_name_slot(m_id);
    std::string* have = slot.load(std::memory_order_acquire);
    if (have != nullptr) return *have;
    auto made = std::make_unique<std::string>(l_name().str());
    // On failure compare_exchange_strong loads the winner's pointer into have, and the string made
    // here is freed by its unique_ptr. On success release() hands ownership to the slot.
    if (slot.compare_exchange_strong(have, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *have;
}

int TDB_NODE::deprecated_synch_edges_size() const
{
    int n = 0;
    for (TDB_EDGE_ITER it = begin_synch_edges(); it.m_edge_id != -1; ++it) ++n;
    return n;
}

// Prefers an edge without TDB_EDGE_FLAG_SCC and returns the first such match. If every edge from
// src carries the flag, the last of them is returned, and null means that there is no edge from
// src at all.
TDB_EDGE* TDB_NODE::synch_edges_find_edge_with_source(const TDB_NODE* src) const
{
    if (src == nullptr) return nullptr;
    TDB_EDGE* last = nullptr;
    for (TDB_EDGE_ITER it = begin_synch_edges(); it.m_edge_id != -1; ++it) {
        TDB_EDGE* e = *it;
        if (e->get_src_id() != src->get_id()) continue;
        if ((e->get_flags() & TDB_EDGE_FLAG_SCC) == 0) return e;
        last = e;
    }
    return last;
}

// A buried node is printed after its instance, as the host names the nodes
// inside a cell: "INSTANCE~NAME".
void TDB_NODE::get_string_name(std::string& out, int) const
{
    const HDB_INSTANCE_NAME* iname = get_iname();
    const TDB_NAME_VIEW name = l_name();
    out = iname == nullptr ? name.str() : iname->get_short_hpath(0) + "~" + name.str();
}

// The netlist argument is ignored, and so is the format, as the method this forwards to has no
// name for that parameter.
void TDB_NODE::get_string_name(const TDB_NETLIST*, std::string& out, int format) const { get_string_name(out, format); }

TDB_NODE* TDB_EDGE::get_src_node() const
{
    const TDB_NETLIST* netlist = get_netlist();
    return netlist == nullptr ? nullptr : netlist->get_node(m_src);
}

TDB_NODE* TDB_EDGE::get_dst_node() const
{
    const TDB_NETLIST* netlist = get_netlist();
    return netlist == nullptr ? nullptr : netlist->get_node(m_dst);
}

CDB_ATOM_ITERM* TDB_EDGE::get_src_iterm() const
{
    const TDB_NODE* src = get_src_node();
    return src == nullptr ? nullptr : src->get_iterm();
}

CDB_ATOM_OTERM* TDB_EDGE::get_dst_oterm() const
{
    const TDB_NODE* dst = get_dst_node();
    return dst == nullptr ? nullptr : dst->get_oterm();
}

// Looks the id up in the netlist passed in rather than the edge's own one. An edge with
// TDB_ILLEGAL_ID gives null before its source id is used.
TDB_NODE* TDB_EDGE::get_src_node(const TDB_NETLIST* netlist) const
{
    return (netlist == nullptr || m_id == TDB_ILLEGAL_ID) ? nullptr : netlist->get_node(m_src);
}

TDB_NODE* TDB_EDGE::get_dst_node(const TDB_NETLIST* netlist) const
{
    return (netlist == nullptr || m_id == TDB_ILLEGAL_ID) ? nullptr : netlist->get_node(m_dst);
}

// Reads the delays of one corner. The usual path goes from the edge id to a page, from the slot to
// a 16-bit code, and from the code to a pooled set of four. An edge outside a netlist gives the
// default TDB_EDGE_DELAYS, the value that DELAY_CODE_MISSING also stands for.
void TDB_EDGE::get_4_delays(int& max_rise, int& min_rise, int& max_fall, int& min_fall, const TDB_CORNER* corner) const
{
    TDB_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    const TDB_NETLIST* netlist = get_netlist();
    if (netlist != nullptr) {
        // The common case straight from the page and the pool.
        const std::vector<std::uint16_t*>& pages =
            netlist->m_edge_delays[static_cast<size_t>(corner->get_index())].page_table();
        const size_t page = static_cast<size_t>(m_id) >> TDB_NETLIST::EDGE_DELAY_STORE::PAGE_SHIFT;
        if (page < pages.size() && pages[page] != nullptr) {
            const std::uint16_t code = pages[page][m_id & TDB_NETLIST::EDGE_DELAY_STORE::SLOT_MASK];
            // DELAY_CODE_WIDE is no pool position: it says that the four values are in the
            // corner's wide store. l_read_edge_delays handles that case, as well as a page that
            // does not exist.
            if (code != TDB_NETLIST::DELAY_CODE_WIDE) {
                const TDB_EDGE_DELAYS& d = netlist->l_pooled_delays(code);
                max_rise = d[0];
                min_rise = d[1];
                max_fall = d[2];
                min_fall = d[3];
                return;
            }
        }
    }
    TDB_EDGE_DELAYS d;
    if (netlist != nullptr) netlist->l_read_edge_delays(m_id, corner->get_index(), d);
    max_rise = d[0];
    min_rise = d[1];
    max_fall = d[2];
    min_fall = d[3];
}

// The write has to come before the report, because report_edge_delay_change reads the delays back
// from the netlist to pass them to the observers.
void TDB_EDGE::set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, const TDB_CORNER* corner)
{
    TDB_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    // The delays are the netlist's: an edge outside one has none to set.
    TDB_NETLIST* netlist = get_netlist();
    TDB_CHECK(netlist != nullptr);
    TDB_EDGE_DELAYS d;
    d[0] = max_rise;
    d[1] = min_rise;
    d[2] = max_fall;
    d[3] = min_fall;
    netlist->l_write_edge_delays(m_id, corner->get_index(), d);
    netlist->count_delay_edit();
    netlist->report_edge_delay_change(this, corner);
}

// Writes and reports like TDB_EDGE::set_4_delays, but counts the write in the batch's own m_writes
// instead of calling count_delay_edit each time. The edge must belong to the batch's netlist.
void TDB_NETLIST::EDGE_DELAY_BATCH::set_4_delays(TDB_EDGE* edge, int max_rise, int min_rise, int max_fall, int min_fall,
                                                 const TDB_CORNER* corner)
{
    TDB_CHECK(edge != nullptr && edge->get_netlist() == m_netlist);
    TDB_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    TDB_EDGE_DELAYS d;
    d[0] = max_rise;
    d[1] = min_rise;
    d[2] = max_fall;
    d[3] = min_fall;
    m_netlist->l_write_edge_delays(edge->get_id(), corner->get_index(), d);
    ++m_writes;
    m_netlist->report_edge_delay_change(edge, corner);
}

// Picks the max or min pair, then combines rise and fall as the transition asks. With min rise 120
// and min fall 90, TDB_DELAY_EDGE_BOTH gives 90 for TDB_MIN, while TDB_DELAY_EDGE_RISE_OR_FALL
// gives 120, as it takes the larger value for min too.
int TDB_EDGE::get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE transition, const TDB_CORNER* corner) const
{
    int max_rise, min_rise, max_fall, min_fall;
    get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
    const int rise = maxmin == TDB_MAX ? max_rise : min_rise;
    const int fall = maxmin == TDB_MAX ? max_fall : min_fall;
    // The switch is on an int so that the plain values 4, 5 and 6 can be cases beside the named
    // ones: 5 reads as rise, 4 and 6 as fall.
    switch (static_cast<int>(transition)) {
        case TDB_DELAY_EDGE_RISE:
        case 5:
            return rise;
        case TDB_DELAY_EDGE_FALL:
        case 4:
        case 6:
            return fall;
        case TDB_DELAY_EDGE_BOTH:
        case TDB_DELAY_EDGE_RISE_OR_FALL:
            // A side without a delay must not enter min or max as a number, so the other side is
            // returned. If both lack one, the result is TDB_MISSING_DELAY.
            if (rise == TDB_MISSING_DELAY) return fall;
            if (fall == TDB_MISSING_DELAY) return rise;
            return (transition == TDB_DELAY_EDGE_BOTH && maxmin == TDB_MIN) ? std::min(rise, fall)
                                                                            : std::max(rise, fall);
    }
    MSG_INTERNAL_ERROR::report("transition is a valid TDB_DELAY_EDGE", "RTM", __FILE__, __LINE__);
}

// Uses corner 0, not the current corner, and therefore needs a netlist with at least one corner.
int TDB_EDGE::get_delay(TDB_MAXMIN maxmin) const
{
    const TDB_NETLIST* netlist = get_netlist();
    const TDB_CORNER* corner = netlist != nullptr ? netlist->get_corner(0) : nullptr;
    MSG_CHECK_IN(corner != nullptr, "RTM", __FILE__);
    return get_delay(maxmin, TDB_DELAY_EDGE_BOTH, corner);
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

TDB_NODE* TDB_NETLIST_CELL::find_node(const TDB_NETLIST* netlist, const std::string& name, bool is_reg) const
{
    // The cell's ids in place (get_node_ids would copy them); the kind is
    // compared before the name.
    const TDB_NETLIST* own = l_netlist();
    if (own == nullptr || m_count == 0) return nullptr;
    // A cell with m_room 0 holds its nodes as a run of ids starting at m_first: m_first 40 and
    // m_count 3 mean nodes 40, 41 and 42. Otherwise m_first is a position in the netlist's
    // m_cell_nodes, where the ids are listed one by one.
    const int* listed = m_room == 0 ? nullptr : own->m_cell_nodes.data() + m_first;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        const int id = listed == nullptr ? static_cast<int>(m_first + i) : listed[i];
        TDB_NODE* n = netlist->get_node(id);
        if (n != nullptr && n->is_reg() == is_reg && n->l_name() == name) return n;
    }
    return nullptr;
}

// Drops a node from the cell's list and leaves the node itself alone. In a run of ids 40 to 44,
// removing 40 or 44 just shortens the run, while removing 42 leaves a gap that a run cannot
// express, so the cell goes on with a written-out list.
void TDB_NETLIST_CELL::remove_node_from_cell(int node_id)
{
    TDB_NETLIST* netlist = l_netlist();
    if (netlist == nullptr || !l_has_node(node_id)) return;
    if (m_room == 0) {
        // A range loses its ends without a list.
        if (static_cast<std::uint32_t>(node_id) == m_first) {
            ++m_first;
            --m_count;
            return;
        }
        if (static_cast<std::uint32_t>(node_id) == m_first + m_count - 1) {
            --m_count;
            return;
        }
    }
    int* first = netlist->l_cell_nodes(*this);
    // std::remove closes the gap and keeps the remaining ids in order. The count shrinks, but the
    // list's room is not given back.
    m_count = static_cast<std::uint32_t>(std::remove(first, first + m_count, node_id) - first);
}

// ---------------------------------------------------------------------------
// Hops
// ---------------------------------------------------------------------------

const std::array<float, 4>& TDB_RE_HOP_DELAYS::get_re_hop(int hop_id) const
{
    // These are totals from the root down to this hop, as l_make_cumulative wrote them. The hop's
    // own share comes from the overloads that take a link or the manager.
    TDB_CHECK(has_re_hop(hop_id));
    return m_delays[hop_id];
}

TDB_RE_HOP_DELAYS::RE_HOP TDB_RE_HOP_DELAYS::get_re_hop(const TDB_RE_HOP_MANAGER& manager, int id) const
{
    return get_re_hop(get_re_hop_link(manager, id), id);
}

// Works out what get_re_hop needs to know about the parent. For a root the flag is its unateness,
// cast to unsigned char; for any other hop it is 0 if its unateness equals the parent's and 1 if
// it differs. The link does not depend on the corner, so it can be reused across corners.
TDB_RE_HOP_DELAYS::RE_HOP_LINK TDB_RE_HOP_DELAYS::get_re_hop_link(const TDB_RE_HOP_MANAGER& manager, int id)
{
    auto unateness = [&manager](int hop) {
        const int u = manager.get_unateness(hop);
        // Folds -2 into 2, so that these two values compare as the same unateness.
        return u == -2 ? 2 : u;
    };
    const int parent_id = manager.get_parent(id);
    if (parent_id == KGL::INVALID_ID) return RE_HOP_LINK{parent_id, static_cast<unsigned char>(unateness(id))};
    return RE_HOP_LINK{parent_id, static_cast<unsigned char>(unateness(id) == unateness(parent_id) ? 0 : 1)};
}

// Recovers a hop's own delays by subtracting the parent's totals. With own totals {50, 60, 40, 45}
// and parent totals {30, 35, 20, 25}, flag 0 gives {20, 25, 20, 20}. Flag 1 pairs rise with the
// parent's fall and the reverse, giving {15, 30, 15, 25}.
TDB_RE_HOP_DELAYS::RE_HOP TDB_RE_HOP_DELAYS::get_re_hop(const RE_HOP_LINK& link, int id) const
{
    if (!has_re_hop(id)) MSG_INTERNAL_ERROR::report("has_re_hop(id)", "RTM", __FILE__, __LINE__);
    const std::array<float, 4>& own = m_delays[id];
    // Nothing lies above a root, so its total is already its own delay.
    if (link.m_parent == KGL::INVALID_ID) return RE_HOP{link.m_flag, own};
    if (!has_re_hop(link.m_parent)) MSG_INTERNAL_ERROR::report("has_re_hop(parent_id)", "RTM", __FILE__, __LINE__);
    const std::array<float, 4>& p = m_delays[link.m_parent];
    if (link.m_flag == 0) return RE_HOP{0, {own[0] - p[0], own[1] - p[1], own[2] - p[2], own[3] - p[3]}};
    return RE_HOP{1, {own[0] - p[1], own[1] - p[0], own[2] - p[3], own[3] - p[2]}};
}

// Entry 0 of both pools is set aside here: delay entry 0 means no delays, and set 0 refers to it
// for every corner. create_hop and set_num_corners write a plain 0 and count on that meaning.
TDB_RE_HOP_MANAGER::TDB_RE_HOP_MANAGER(int num_corners) : m_num_corners(0)
{
    OWN_DELAYS none;
    none.fill(TDB_MISSING_DELAY);
    m_delay_pool.push_back(none);
    m_delay_index.emplace(none, 0u);
    m_own_sets.push_back(OWN_SET{});
    m_own_set_index.emplace(OWN_SET{}, 0u);
    set_num_corners(num_corners);
}

void TDB_RE_HOP_MANAGER::set_num_corners(int num_corners)
{
    TDB_CHECK(num_corners >= 0 && num_corners <= TDB_MAX_CORNERS);
    std::lock_guard<std::mutex> guard(m_lock);
    // The corners that go lose their delays, so that they come back without.
    if (num_corners < m_num_corners)
        for (size_t h = 0; h < m_own.size(); ++h) {
            // Sets are shared between hops, so a copy is changed and interned instead of the
            // pooled set. Adding corners needs no such pass, because slots beyond the corner count
            // already hold 0.
            OWN_SET set = m_own_sets[m_own.get(h)];
            for (size_t c = static_cast<size_t>(num_corners); c < set.size(); ++c) set[c] = 0;
            m_own.set(h, l_intern_set(set));
        }
    m_num_corners = num_corners;
    m_dirty = true;
}

// Returns the index of an equal set, adding the set if it is new. Hops with equal delays at all
// corners thus share one entry, and for that reason a pooled set must not be changed in place.
std::uint32_t TDB_RE_HOP_MANAGER::l_intern_set(const OWN_SET& set)
{
    const size_t hash = OWN_SET_HASH()(set);
    std::uint32_t& cached =
        m_own_set_cache[static_cast<size_t>(static_cast<std::uint64_t>(hash) >> (64 - SET_CACHE_BITS))];
    // The cache slot is picked by hash bits alone and may hold another set's index, so a hit
    // counts only after the contents compare equal.
    if (cached < m_own_sets.size() && m_own_sets[cached] == set) return cached;
    // emplace offers the next free index and leaves an existing entry untouched. The index found
    // therefore equals the pool size only when the set is new, and only then is it appended.
    const auto it = m_own_set_index.emplace(set, static_cast<std::uint32_t>(m_own_sets.size())).first;
    if (it->second == m_own_sets.size()) {
        TDB_CHECK(m_own_sets.size() < 0xFFFFFFFFu);
        m_own_sets.push_back(set);
    }
    cached = it->second;
    return cached;
}

// Copies the hop's set, changes one corner and interns the result. An unchanged index returns
// early and saves the hashing.
void TDB_RE_HOP_MANAGER::l_set_own(int hop_id, int corner, std::uint32_t index)
{
    OWN_SET set = m_own_sets[m_own.get(static_cast<size_t>(hop_id))];
    if (set[static_cast<size_t>(corner)] == index) return;
    set[static_cast<size_t>(corner)] = index;
    m_own.set(static_cast<size_t>(hop_id), l_intern_set(set));
}

// The same scheme as l_intern_set, one level down: it turns four delays into an index in
// m_delay_pool, and those indexes make up the sets.
std::uint32_t TDB_RE_HOP_MANAGER::l_intern(const OWN_DELAYS& delays)
{
    const size_t hash = OWN_DELAYS_HASH()(delays);
    std::uint32_t& cached =
        m_intern_cache[static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - INTERN_CACHE_BITS))];
    if (cached < m_delay_pool.size() && OWN_DELAYS_EQUAL()(m_delay_pool[cached], delays)) return cached;
    const auto it = m_delay_index.emplace(delays, static_cast<std::uint32_t>(m_delay_pool.size())).first;
    if (it->second == m_delay_pool.size()) {
        TDB_CHECK(m_delay_pool.size() < 0xFFFFFFFFu);
        m_delay_pool.push_back(delays);
    }
    cached = it->second;
    return cached;
}

// Appends a hop without delays and returns its id. The parent must exist already, so parent ids
// are smaller than child ids; l_make_cumulative relies on this to finish in a single pass.
int TDB_RE_HOP_MANAGER::create_hop(int parent, unsigned int gid, int unateness)
{
    TDB_CHECK(parent == KGL::INVALID_ID || (parent >= 0 && parent < num_hops()));
    TDB_CHECK(unateness >= -128 && unateness <= 127);
    TDB_CHECK(m_hops.size() < static_cast<size_t>(std::numeric_limits<int>::max()));
    m_hops.push_back(HOP{gid, 0, static_cast<signed char>(unateness), false});
    // Has to follow the push_back, since the parent is written into the hop's own record.
    l_set_parent(m_hops.size() - 1, parent);
    m_hop_terms.push_back(0);
    const int id = num_hops() - 1;
    m_children_dirty.store(true, std::memory_order_release);
    m_own.push_back(0u);
    m_dirty.store(true, std::memory_order_release);
    return id;
}

// Stores the parent as a distance back in 16 bits: hop 12 with parent 9 holds 3, and 0 marks a
// root. A distance of FAR_PARENT or more is stored as FAR_PARENT, and the real parent goes into
// m_far_parents.
void TDB_RE_HOP_MANAGER::l_set_parent(size_t hop_id, int parent)
{
    HOP& hop = m_hops[hop_id];
    // An entry from an earlier far parent is dropped first, while hop.up still tells that there is
    // one.
    if (hop.up == FAR_PARENT) m_far_parents.erase(static_cast<int>(hop_id));
    const size_t up = parent == KGL::INVALID_ID ? 0 : hop_id - static_cast<size_t>(parent);
    hop.up = static_cast<std::uint16_t>(std::min<size_t>(up, FAR_PARENT));
    if (up >= FAR_PARENT) m_far_parents[static_cast<int>(hop_id)] = parent;
}

void TDB_RE_HOP_MANAGER::reserve_hops(size_t count, size_t iterm_uids, size_t oterm_uids)
{
    m_hops.reserve(count);
    m_hop_terms.reserve(count);
    m_own.reserve(count);
    m_iterm_leaf.reserve(iterm_uids);
    m_oterm_root.reserve(oterm_uids);
}

int TDB_RE_HOP_MANAGER::get_parent(int hop_id) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    return l_parent(static_cast<size_t>(hop_id));
}

// An id out of range gives DEV_ILLEGAL_GLOBAL_ID here, whereas get_parent and get_unateness treat
// it as a failed check.
unsigned int TDB_RE_HOP_MANAGER::get_gid(int hop_id) const
{
    if (hop_id < 0 || hop_id >= num_hops()) return DEV_ILLEGAL_GLOBAL_ID;
    return m_hops[static_cast<size_t>(hop_id)].gid;
}

int TDB_RE_HOP_MANAGER::get_unateness(int hop_id) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    return m_hops[static_cast<size_t>(hop_id)].unateness;
}

// Sets the delays of the step from the parent to this hop, not a total. The dirty flag makes the
// next get_re_hop_delays rebuild its tables, so several edits in a row cost one rebuild.
void TDB_RE_HOP_MANAGER::set_hop_delays(int hop_id, int corner, int max_rise, int min_rise, int max_fall, int min_fall)
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    TDB_CHECK(corner >= 0 && corner < m_num_corners);
    l_set_own(hop_id, corner, l_intern({max_rise, min_rise, max_fall, min_fall}));
    m_dirty.store(true, std::memory_order_release);
}

// Expects one entry per corner in delays. All corners are filled in before the set is interned
// once, which avoids pooling the half-filled sets that one set_hop_delays call per corner would
// leave behind.
void TDB_RE_HOP_MANAGER::set_all_hop_delays(int hop_id, const std::array<int, 4>* delays)
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    OWN_SET set = m_own_sets[m_own.get(static_cast<size_t>(hop_id))];
    for (size_t c = 0; c < static_cast<size_t>(m_num_corners); ++c) set[c] = l_intern(delays[c]);
    m_own.set(static_cast<size_t>(hop_id), l_intern_set(set));
    m_dirty.store(true, std::memory_order_release);
}

void TDB_RE_HOP_MANAGER::get_hop_delays(int hop_id, int corner, int& max_rise, int& min_rise, int& max_fall,
                                        int& min_fall) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    TDB_CHECK(corner >= 0 && corner < m_num_corners);
    const OWN_DELAYS& d = l_own(corner, hop_id);
    max_rise = d[0];
    min_rise = d[1];
    max_fall = d[2];
    min_fall = d[3];
}

// Swapping with empty containers gives the memory back, which clear() would not do for the
// vectors. The two delay pools and their indexes stay, so their entry 0 keeps its meaning for hops
// created later.
void TDB_RE_HOP_MANAGER::clear_hops()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<HOP>().swap(m_hops);
    std::unordered_map<int, int>().swap(m_far_parents);
    std::vector<std::uint32_t>().swap(m_hop_terms);
    m_term_bases = {};
    m_term_windows = 0;
    std::unordered_map<int, const void*>().swap(m_far_terms);
    std::unordered_map<int, const CDB_ATOM_ITERM*>().swap(m_root_leaf_iterm);
    m_own = OWN_INDEX();
    m_iterm_leaf = HOP_INDEX<CDB_ATOM_ITERM>();
    m_oterm_root = HOP_INDEX<CDB_ATOM_OTERM>();
    m_overrides.clear();
    {
        std::lock_guard<std::mutex> children(m_children_lock);
        std::vector<int>().swap(m_first_child);
        std::vector<int>().swap(m_next_sibling);
        m_children_dirty.store(true, std::memory_order_release);
    }
    m_dirty.store(true, std::memory_order_release);
}

// Sums own delays from the hop up to its root for all corners, as integers; delays needs room for
// one entry per corner. A hop without delays adds nothing here, while in the tables of
// get_re_hop_delays it blanks every hop below it. Overrides are not applied.
void TDB_RE_HOP_MANAGER::get_cumulative_hop_delays(int hop_id, std::array<int, 4>* delays) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    const size_t nc = static_cast<size_t>(m_num_corners);
    for (size_t c = 0; c < nc; ++c) delays[c] = OWN_DELAYS{0, 0, 0, 0};
    for (int h = hop_id; h != KGL::INVALID_ID; h = l_parent(static_cast<size_t>(h))) {
        const OWN_SET& set = m_own_sets[m_own.get(static_cast<size_t>(h))];
        for (size_t c = 0; c < nc; ++c) {
            const OWN_DELAYS& own = m_delay_pool[set[c]];
            if (own[0] == TDB_MISSING_DELAY) continue;
            for (size_t k = 0; k < 4; ++k) delays[c][k] += own[k];
        }
    }
}

// Returns the table of running totals for a corner, building it only if needed. When no edit is
// pending and the corner's bit is set in m_ready, the call takes no lock. Both conditions are
// tested again under the lock, because another thread may have done the work meanwhile.
const TDB_RE_HOP_DELAYS& TDB_RE_HOP_MANAGER::get_re_hop_delays(int corner) const
{
    TDB_CHECK(corner >= 0 && corner < m_num_corners);
    const unsigned bit = 1u << corner;
    if (m_dirty.load(std::memory_order_acquire) || (m_ready.load(std::memory_order_acquire) & bit) == 0) {
        std::lock_guard<std::mutex> guard(m_lock);
        // After an edit every table made before is made again in place (a
        // reader may hold one); a corner's first table when it is first read.
        if (m_dirty.load(std::memory_order_relaxed)) {
            m_cumulative.resize(static_cast<size_t>(m_num_corners));
            unsigned ready = 0;
            for (int c = 0; c < m_num_corners; ++c)
                if (c == corner || m_cumulative[static_cast<size_t>(c)] != nullptr) {
                    l_make_cumulative(c);
                    ready |= 1u << c;
                }
            // m_ready is written before the release store to m_dirty. A reader that sees m_dirty
            // false through its acquire load therefore also sees the new bits and the finished
            // tables.
            m_ready.store(ready, std::memory_order_relaxed);
            m_dirty.store(false, std::memory_order_release);
        } else if ((m_ready.load(std::memory_order_relaxed) & bit) == 0) {
            l_make_cumulative(corner);
            m_ready.fetch_or(bit, std::memory_order_release);
        }
    }
    return *m_cumulative[static_cast<size_t>(corner)];
}

void TDB_RE_HOP_MANAGER::l_make_cumulative(int c) const
{
    // Parents precede their children, so one pass in id order sums each hop
    // onto its parent's total. A hop without its own delays, or below one,
    // has none.
    std::unique_ptr<TDB_RE_HOP_DELAYS>& table = m_cumulative[static_cast<size_t>(c)];
    if (table == nullptr) table = std::make_unique<TDB_RE_HOP_DELAYS>();
    TDB_RE_HOP_DELAYS::STORE& out = table->m_delays;
    table->m_size = num_hops();
    for (int h = 0; h < num_hops(); ++h) {
        // Ids are visited in order, so a page is created when its first slot comes up, before any
        // hop on it is written.
        if (TDB_RE_HOP_DELAYS::STORE::slot_of(h) == 0) out.create_page(TDB_RE_HOP_DELAYS::STORE::page_index_of(h));
        const OWN_DELAYS& own = l_own(c, h);
        std::array<float, 4>& cum = out[h];
        cum.fill(0.0f);
        const bool missing = own[0] == TDB_MISSING_DELAY;
        const int parent = l_parent(static_cast<size_t>(h));
        if (missing || (parent != KGL::INVALID_ID && out[parent][0] == TDB_RE_HOP_DELAYS::NO_DELAY)) {
            // Position 0 alone carries the mark. Children test just that position of their parent,
            // which passes the mark down the whole subtree.
            cum[0] = TDB_RE_HOP_DELAYS::NO_DELAY;
            continue;
        }
        // Table order: max rise, max fall, min rise, min fall.
        const int order[4] = {0, 2, 1, 3};
        // Reorders from the stored max rise, min rise, max fall, min fall: {20, 15, 22, 16} is
        // read as 20, 22, 15, 16. Each value is scaled by 1e-12, so 20 becomes 2e-11, and the
        // parent's total at the same position is added.
        for (int k = 0; k < 4; ++k) {
            const int v = own[static_cast<size_t>(order[k])];
            cum[static_cast<size_t>(k)] = (v == TDB_MISSING_DELAY ? 0.0f : v * 1e-12f);
            if (parent != KGL::INVALID_ID) cum[static_cast<size_t>(k)] += out[parent][static_cast<size_t>(k)];
        }
    }
    // Overrides go in after all sums, so each replaces one total and leaves the totals of the hops
    // below unchanged. Entries for hops beyond the table are passed over.
    for (const auto& o : m_overrides)
        if (o.first[0] == c && o.first[1] < table->m_size)
            table->m_delays[o.first[1]][static_cast<size_t>(o.first[2])] = o.second;
}

// Position counts in table order: 0 max rise, 1 max fall, 2 min rise, 3 min fall. The value
// replaces the total in the table's scale, and it is put back at every rebuild until clear_hops
// drops it.
void TDB_RE_HOP_MANAGER::override_re_hop_delay(int hop_id, int corner, int position, float value)
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    TDB_CHECK(corner >= 0 && corner < m_num_corners);
    TDB_CHECK(position >= 0 && position < 4);
    std::lock_guard<std::mutex> guard(m_lock);
    m_overrides[{corner, hop_id, position}] = value;
    m_dirty = true;
}

// Unpacks a 32-bit code into a pointer. Zero is none and FAR_TERM means the side map; otherwise
// the high bits give the window number plus one, and the low bits a count of 8-byte steps shifted
// by TERM_STEPS / 2. A base of 0x1000 with 3 steps gives 0x1018.
const void* TDB_RE_HOP_MANAGER::l_hop_term(int hop_id) const
{
    if (static_cast<size_t>(hop_id) >= m_hop_terms.size()) return nullptr;
    const std::uint32_t code = m_hop_terms[static_cast<size_t>(hop_id)];
    if (code == 0) return nullptr;
    if (code == FAR_TERM) return m_far_terms.at(hop_id);
    const std::intptr_t base = m_term_bases[(code >> TERM_WINDOW_SHIFT) - 1];
    const std::intptr_t steps = static_cast<std::intptr_t>(code & (TERM_STEPS - 1)) - TERM_STEPS / 2;
    return reinterpret_cast<const void*>(base + steps * 8);
}

// Packs a pointer the way l_hop_term unpacks it. What the slot means depends on the hop: a root
// stores its output term here and any other hop its leaf input term, so callers must not mix the
// two.
void TDB_RE_HOP_MANAGER::l_set_hop_term(int hop_id, const void* term)
{
    if (static_cast<size_t>(hop_id) >= m_hop_terms.size()) m_hop_terms.resize(m_hops.size(), 0);
    std::uint32_t& code = m_hop_terms[static_cast<size_t>(hop_id)];
    if (code == FAR_TERM) m_far_terms.erase(hop_id);
    code = 0;
    if (term == nullptr) return;
    // The first window whose base is near enough, else a new one there.
    const std::intptr_t at = reinterpret_cast<std::intptr_t>(term);
    auto steps_from = [at](std::intptr_t base, std::intptr_t& steps) {
        const std::intptr_t delta = at - base;
        steps = delta / 8;
        // The limits keep the shifted step count between 1 and TERM_STEPS - 2, and a pointer that
        // is not a multiple of 8 bytes away from the base does not fit the window.
        return delta % 8 == 0 && steps > -TERM_STEPS / 2 && steps < TERM_STEPS / 2 - 1;
    };
    std::intptr_t steps = 0;
    size_t w = 0;
    while (w < m_term_windows && !steps_from(m_term_bases[w], steps)) ++w;
    if (w == m_term_windows && w < TERM_WINDOWS && at % 8 == 0) {
        // Windows are added but not moved, since codes already handed out refer to their bases.
        // The term itself becomes the new base, so its step count is 0.
        m_term_bases[w] = at;
        m_term_windows = w + 1;
        steps = 0;
    }
    if (w < m_term_windows) {
        // Adding one to the window number keeps the code 0 free for a hop without a term.
        code =
            static_cast<std::uint32_t>(w + 1) << TERM_WINDOW_SHIFT | static_cast<std::uint32_t>(steps + TERM_STEPS / 2);
    } else {
        code = FAR_TERM;
        m_far_terms[hop_id] = term;
    }
}

// A root's slot is taken by its output term, so a root that is also a leaf has its input term in
// m_root_leaf_iterm instead. An id out of range gives null.
const CDB_ATOM_ITERM* TDB_RE_HOP_MANAGER::l_leaf_iterm(int hop_id) const
{
    if (hop_id < 0 || hop_id >= num_hops()) return nullptr;
    if (l_is_root(hop_id)) {
        const auto it = m_root_leaf_iterm.find(hop_id);
        return it == m_root_leaf_iterm.end() ? nullptr : it->second;
    }
    return static_cast<const CDB_ATOM_ITERM*>(l_hop_term(hop_id));
}

void TDB_RE_HOP_MANAGER::l_set_leaf_iterm(int hop_id, const CDB_ATOM_ITERM* iterm)
{
    if (!l_is_root(hop_id)) {
        l_set_hop_term(hop_id, iterm);
    } else if (iterm != nullptr) {
        m_root_leaf_iterm[hop_id] = iterm;
    } else {
        m_root_leaf_iterm.erase(hop_id);
    }
}

// Null for a hop that is not a root: its slot holds an input term, and casting that would give a
// pointer of the wrong type.
const CDB_ATOM_OTERM* TDB_RE_HOP_MANAGER::l_root_oterm(int hop_id) const
{
    if (hop_id < 0 || hop_id >= num_hops() || !l_is_root(hop_id)) return nullptr;
    return static_cast<const CDB_ATOM_OTERM*>(l_hop_term(hop_id));
}

int TDB_RE_HOP_MANAGER::get_leaf_hop_for_iterm(const CDB_ATOM_ITERM* iterm) const
{
    const int hop = m_iterm_leaf.find(iterm, l_leaf_holder());
    // A sink sharing its leaf with others keeps its entry when the tree is
    // dropped (the leaf names one sink only): a deleted leaf is none.
    if (hop == HOP_INDEX<CDB_ATOM_ITERM>::NONE || m_hops[static_cast<size_t>(hop)].deleted) return KGL::INVALID_ID;
    return hop;
}

// Points a sink at a leaf hop. Several sinks may map to one leaf, but the leaf names just the last
// one set. The index is changed while the leaf still names the old sink, then the leaf is renamed,
// and the new entry comes last; erase_iterm_re_hop also erases before it clears the leaf.
void TDB_RE_HOP_MANAGER::set_leaf_hop_for_iterm(const CDB_ATOM_ITERM* iterm, int hop_id)
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    const int old = m_iterm_leaf.find(iterm, l_leaf_holder());
    // The old leaf is cleared only if it names this sink. If it names another one that shares it,
    // that name has to stay.
    if (old != HOP_INDEX<CDB_ATOM_ITERM>::NONE && l_leaf_iterm(old) == iterm) {
        m_iterm_leaf.erase(iterm, l_leaf_holder());
        l_set_leaf_iterm(old, nullptr);
    }
    // A sink that shared the leaf keeps its entry.
    const CDB_ATOM_ITERM* had = l_leaf_iterm(hop_id);
    if (had != nullptr && had != iterm) m_iterm_leaf.rehome(had, l_leaf_holder());
    l_set_leaf_iterm(hop_id, iterm);
    m_iterm_leaf.set(iterm, hop_id, l_leaf_holder());
}

void TDB_RE_HOP_MANAGER::erase_iterm_re_hop(const CDB_ATOM_ITERM* iterm)
{
    const int hop = m_iterm_leaf.find(iterm, l_leaf_holder());
    if (hop == HOP_INDEX<CDB_ATOM_ITERM>::NONE) return;
    m_iterm_leaf.erase(iterm, l_leaf_holder());
    // A sink that merely shared the leaf is not the one named there, so the leaf's name is left
    // for its owner.
    if (l_leaf_iterm(hop) == iterm) l_set_leaf_iterm(hop, nullptr);
}

const CDB_ATOM_ITERM* TDB_RE_HOP_MANAGER::get_sink_iterm_for_leaf_hop(int hop_id) const { return l_leaf_iterm(hop_id); }

// Builds the child lists on demand after hops were added. The flag is tested again under the lock
// so that threads arriving together build them once, and the release store at the end publishes
// both vectors.
void TDB_RE_HOP_MANAGER::l_make_children() const
{
    if (!m_children_dirty.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(m_children_lock);
    if (!m_children_dirty.load(std::memory_order_relaxed)) return;
    // From the last hop back, each goes to the front of its parent's list:
    // the lists come out in id order.
    m_first_child.assign(m_hops.size(), -1);
    m_next_sibling.assign(m_hops.size(), -1);
    // With hops 1, 2 and 3 under hop 0, the loop handles 3, then 2, then 1, leaving 1 as first
    // child with siblings 2 and 3. Hops marked as deleted stay in these lists.
    for (size_t h = m_hops.size(); h-- > 0;) {
        const int parent = l_parent(h);
        if (parent == KGL::INVALID_ID) continue;
        m_next_sibling[h] = m_first_child[static_cast<size_t>(parent)];
        m_first_child[static_cast<size_t>(parent)] = static_cast<int>(h);
    }
    m_children_dirty.store(false, std::memory_order_release);
}

int TDB_RE_HOP_MANAGER::get_first_child(int hop_id) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    l_make_children();
    return m_first_child[static_cast<size_t>(hop_id)];
}

int TDB_RE_HOP_MANAGER::get_next_sibling(int hop_id) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    l_make_children();
    return m_next_sibling[static_cast<size_t>(hop_id)];
}

bool TDB_RE_HOP_MANAGER::is_deleted(int hop_id) const
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    return m_hops[static_cast<size_t>(hop_id)].deleted;
}

// Only sets a mark. The hop keeps its id, its parent and its place in the child lists, so the ids
// of other hops do not shift.
void TDB_RE_HOP_MANAGER::set_deleted(int hop_id)
{
    TDB_CHECK(hop_id >= 0 && hop_id < num_hops());
    m_hops[static_cast<size_t>(hop_id)].deleted = true;
}

int TDB_RE_HOP_MANAGER::get_root_hop_for_oterm(const CDB_ATOM_OTERM* oterm) const
{
    const int root = m_oterm_root.find(oterm, l_root_holder());
    return root == HOP_INDEX<CDB_ATOM_OTERM>::NONE ? KGL::INVALID_ID : root;
}

const CDB_ATOM_OTERM* TDB_RE_HOP_MANAGER::get_oterm_for_re_hop(int root_hop) const { return l_root_oterm(root_hop); }

// Links an output term and a root hop both ways. Say A moves from root 4 to root 9, which names B:
// root 4 lets go and A's entry is erased, B's entry is rehomed as root 9 takes A's name, and then
// A is entered with 9.
void TDB_RE_HOP_MANAGER::set_root_hop_for_oterm(const CDB_ATOM_OTERM* oterm, int root_hop)
{
    TDB_CHECK(oterm != nullptr && root_hop >= 0 && root_hop < num_hops());
    // Only a root has its slot free for an output term; on any other hop this would overwrite the
    // leaf's input term.
    TDB_CHECK(l_is_root(root_hop));
    const int old = m_oterm_root.find(oterm, l_root_holder());
    if (old != HOP_INDEX<CDB_ATOM_OTERM>::NONE) l_set_root_oterm(old, nullptr, oterm);
    l_set_root_oterm(root_hop, oterm, oterm);
    m_oterm_root.set(oterm, root_hop, l_root_holder());
}

void TDB_RE_HOP_MANAGER::l_set_root_oterm(int root_hop, const CDB_ATOM_OTERM* oterm, const CDB_ATOM_OTERM* moving)
{
    // The term the root named before keeps its entry, unless it is the one
    // whose entry is being moved.
    const CDB_ATOM_OTERM* had = l_root_oterm(root_hop);
    if (had == moving && had != nullptr && oterm == nullptr)
        m_oterm_root.erase(had, l_root_holder());
    else if (had != nullptr && had != oterm)
        m_oterm_root.rehome(had, l_root_holder());
    l_set_hop_term(root_hop, oterm);
}

bool TDB_RE_HOP_MANAGER::dump_all_re_hops(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    for (size_t i = 0; i < m_hops.size(); ++i)
        std::fprintf(f, "hop %zu parent %d gid %u unateness %d\n", i, l_parent(i), m_hops[i].gid, m_hops[i].unateness);
    // Buffered output may fail as late as the close, so its result decides whether the dump counts
    // as written. Deleted hops are printed like the others.
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------------------
// The netlist
// ---------------------------------------------------------------------------

TDB_NETLIST::TDB_NETLIST() : m_callback_mgr(TDB_NUM_CALLBACK_TYPES)
{
    // The first pool page and the code for default delays must exist before any edge is handled:
    // l_reset_edge_delays stores DELAY_CODE_MISSING directly, and readers look it up in the pool
    // like any other code.
    m_delay_pool[0] = std::make_unique<DELAY_POOL_PAGE>();
    m_delay_codes.emplace(TDB_EDGE_DELAYS(), DELAY_CODE_MISSING);
    m_cells.set_owner(this);
    m_nodes.set_owner(this);
    m_edges.set_owner(this);
}

TDB_CORNER_MANAGER* TDB_NETLIST::get_corner_manager() const
{
    if (m_corner_manager == nullptr)
        m_corner_manager = std::make_unique<TDB_CORNER_MANAGER>(const_cast<TDB_NETLIST*>(this));
    return m_corner_manager.get();
}

TDB_NETLIST::~TDB_NETLIST()
{
    // Observers are told first, while nodes, edges and corners can still be read.
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_netlist_delete(); });
    for (size_t p = 0; p < m_name_page_room; ++p) {
        NAME_PAGE* page = m_name_pages[p].load(std::memory_order_relaxed);
        if (page == nullptr) continue;
        // The slots hold plain pointers inside atomics, which free nothing by themselves, so
        // strings and pages are deleted by hand. Deleting a null slot is harmless.
        for (std::atomic<std::string*>& slot : page->strings) delete slot.load(std::memory_order_relaxed);
        delete page;
    }
}

// Appends a name to the current block and returns its position, block number in the upper 16 bits
// and offset in the lower: block 2 at offset 0x30 is 0x20030. A short name has a one-byte length
// in front, a long one a marker and a 32-bit length, and a shared one a marker, the base's offset
// and two counts.
unsigned int TDB_NETLIST::l_add_name(std::string_view name)
{
    const std::uint32_t length = static_cast<std::uint32_t>(name.size());
    TDB_CHECK(length == name.size());
    // The start shared with the block's last whole name, when the rest is
    // short: a name with a longer rest (most often the next cell's) is
    // written whole, and the names after it share its start.
    size_t shared = 0;
    if (m_name_base != NO_NAME_BASE) {
        const TDB_NAME_VIEW base = l_name_at(static_cast<unsigned int>((m_name_blocks.size() - 1) << 16 | m_name_base));
        // The shared count is written as one byte, hence the limit of 255.
        const size_t most = std::min<size_t>({base.tail.size(), name.size(), 0xFFu});
        while (shared < most && base.tail[shared] == name[shared]) ++shared;
        const size_t rest = name.size() - shared;
        // Sharing costs a five-byte head, so it must pay off. After "cell_12|dataa", the name
        // "cell_12|datab" shares 12 characters with a rest of 1 and takes 6 bytes instead of 14. A
        // rest of 5 out of 13 is more than a quarter, so that name is written whole.
        if (shared < 4 || (rest > 3 && 4 * rest > name.size()) || rest > 0xFFu) shared = 0;
    }
    const size_t head = shared > 0 ? 5 : length < NAME_LONG ? 1 : 1 + sizeof(length);
    const size_t need = head + name.size() - shared;
    if (m_name_blocks.empty() || m_name_block_sizes.back() + need > NAME_BLOCK_SIZE) {
        // A name longer than a block has one of its own.
        TDB_CHECK(m_name_blocks.size() < NAME_BLOCKS);
        m_name_blocks.push_back(std::make_unique<char[]>(std::max(need, NAME_BLOCK_SIZE)));
        m_name_block_sizes.push_back(0);
        m_name_base = NO_NAME_BASE;
        // The base offset refers to the same block, and a new block has no base yet. The second
        // call finds NO_NAME_BASE and writes the name whole, so the recursion ends there.
        if (shared > 0) return l_add_name(name);
    }
    const size_t block = m_name_blocks.size() - 1;
    const size_t offset = m_name_block_sizes[block];
    unsigned char* at = reinterpret_cast<unsigned char*>(m_name_blocks[block].get() + offset);
    if (shared > 0) {
        at[0] = static_cast<unsigned char>(NAME_SHARED);
        at[1] = static_cast<unsigned char>(m_name_base & 0xFFu);
        at[2] = static_cast<unsigned char>(m_name_base >> 8);
        at[3] = static_cast<unsigned char>(shared);
        at[4] = static_cast<unsigned char>(name.size() - shared);
    } else {
        if (length < NAME_LONG) {
            at[0] = static_cast<unsigned char>(length);
            m_name_base = need > NAME_BLOCK_SIZE ? NO_NAME_BASE : offset;
        } else {
            at[0] = static_cast<unsigned char>(NAME_LONG);
            std::memcpy(at + 1, &length, sizeof(length));
            // A long name cannot serve as base: l_name_at expects the base's characters one byte
            // past its offset, which is true only of the short form.
            m_name_base = NO_NAME_BASE;
        }
    }
    if (name.size() > shared) std::memcpy(at + head, name.data() + shared, name.size() - shared);
    // An oversized block is full at once.
    m_name_block_sizes[block] = need > NAME_BLOCK_SIZE ? NAME_BLOCK_SIZE : offset + need;
    return static_cast<unsigned int>(block << 16 | offset);
}

// Returns views into the block without copying. Each block is its own allocation, so adding names
// may move the table of blocks but not the characters. A position in a block that does not exist
// gives an empty name.
TDB_NAME_VIEW TDB_NETLIST::l_name_at(unsigned int position) const
{
    const size_t block = position >> 16;
    if (block >= m_name_blocks.size()) return TDB_NAME_VIEW();
    const char* const start = m_name_blocks[block].get();
    const unsigned char* at = reinterpret_cast<const unsigned char*>(start + (position & 0xFFFFu));
    std::uint32_t length = at[0];
    if (length == NAME_SHARED) {
        const size_t base = static_cast<size_t>(at[1]) | static_cast<size_t>(at[2]) << 8;
        // The head is read from the base name, skipping its length byte, and the tail follows the
        // five-byte head of this entry.
        return TDB_NAME_VIEW{std::string_view(start + base + 1, at[3]),
                             std::string_view(reinterpret_cast<const char*>(at + 5), at[4])};
    }
    if (length < NAME_LONG)
        return TDB_NAME_VIEW{std::string_view(), std::string_view(reinterpret_cast<const char*>(at + 1), length)};
    // Copied by memcpy because the length may sit at any byte offset, where a direct 32-bit read
    // could be misaligned.
    std::memcpy(&length, at + 1, sizeof(length));
    return TDB_NAME_VIEW{std::string_view(),
                         std::string_view(reinterpret_cast<const char*>(at + 1 + sizeof(length)), length)};
}

// Records a name and readies the slot for its string. It may replace the page table that
// l_name_slot reads without a lock, so it must not run at the same time as get_name on any node.
void TDB_NETLIST::l_name_node(TDB_NODE& node, std::string_view name)
{
    node.m_term |= TDB_NODE::TERM_IN_NETLIST;
    if (!name.empty()) {
        m_name_positions.create_page(decltype(m_name_positions)::page_index_of(node.m_id));
        // Stored plus one, so that 0 can mean no name even though the first name is at position 0.
        m_name_positions[node.m_id] = l_add_name(name) + 1;
    } else if (m_name_positions.page_exists_at_index(node.m_id)) {
        // Clears a position left from an earlier name of this id, which would otherwise show up as
        // the name of an unnamed node.
        m_name_positions[node.m_id] = 0;
    }
    const size_t page = static_cast<size_t>(node.m_id) >> 8;
    if (page >= m_name_page_room) {
        // Pages cover 256 ids: node 1000 is on page 3, slot 232. The table at least doubles, so
        // that adding nodes one by one copies it rarely, and the entries are copied singly because
        // atomics cannot be moved.
        const size_t room = std::max<size_t>(page + 1, 2 * m_name_page_room);
        std::unique_ptr<std::atomic<NAME_PAGE*>[]> grown(new std::atomic<NAME_PAGE*>[room]);
        for (size_t p = 0; p < room; ++p)
            grown[p].store(p < m_name_page_room ? m_name_pages[p].load(std::memory_order_relaxed) : nullptr,
                           std::memory_order_relaxed);
        m_name_pages = std::move(grown);
        m_name_page_room = room;
    }
    l_drop_name_string(node.m_id);
}

void TDB_NETLIST::set_node_name(TDB_NODE* node, std::string_view name)
{
    TDB_CHECK(node != nullptr && get_node(node->get_id()) == node);
    l_name_node(*node, name);
}

// Frees the cached string, so the next get_name builds it from the current packed name. References
// handed out earlier by get_name end here.
void TDB_NETLIST::l_drop_name_string(int node_id)
{
    const size_t page = static_cast<size_t>(node_id) >> 8;
    if (node_id < 0 || page >= m_name_page_room) return;
    NAME_PAGE* p = m_name_pages[page].load(std::memory_order_acquire);
    if (p != nullptr) delete p->strings[node_id & 255].exchange(nullptr, std::memory_order_acq_rel);
}

// Makes the page on first use. If two threads race, the loser's page is freed and both use the
// winner's. The id must have gone through l_name_node, which gives the table room for it.
std::atomic<std::string*>& TDB_NETLIST::l_name_slot(int node_id) const
{
    std::atomic<NAME_PAGE*>& at = m_name_pages[static_cast<size_t>(node_id) >> 8];
    NAME_PAGE* page = at.load(std::memory_order_acquire);
    if (page == nullptr) {
        auto made = std::make_unique<NAME_PAGE>();
        if (at.compare_exchange_strong(page, made.get(), std::memory_order_acq_rel)) page = made.release();
    }
    return page->strings[node_id & 255];
}

// Walks every node's fanout list once and records each edge's predecessor, with -1 for the heads.
// From then on, add_edge and remove_edge keep the table up to date.
void TDB_NETLIST::l_make_prev_fanout()
{
    m_prev_fanout.assign(static_cast<size_t>(m_edges.size()), -1);
    for (int id = 0; id < m_nodes.size(); ++id)
        if (const TDB_NODE* n = get_node(id))
            for (int e = n->m_fanout_head, prev = -1; e != -1; prev = e, e = get_edge(e)->m_next_fanout)
                m_prev_fanout[static_cast<size_t>(e)] = prev;
    m_prev_fanout_on = true;
}

// The list is fetched again before every call, so a detached observer is only compared by address
// and not called. One attached during the round is not in the copy and first hears of the next
// event. The early return spares the copy when nobody listens.
template <class F>
void TDB_NETLIST::l_notify(TDB_CALLBACK_TYPE type, F&& call)
{
    // Observers may detach themselves (or others) from inside the callback:
    // walk a copy and skip any that have left the list meanwhile.
    if (m_callback_mgr.get_observers(type).empty()) return;
    const std::vector<KTL::OBSERVER_BASE*> observers = m_callback_mgr.get_observers(type);
    for (KTL::OBSERVER_BASE* o : observers) {
        const std::vector<KTL::OBSERVER_BASE*>& now = m_callback_mgr.get_observers(type);
        if (std::find(now.begin(), now.end(), o) == now.end()) continue;
        call(static_cast<TDB_CALLBACK_INTERFACE*>(o));
    }
}

// Hands observers the four values as stored: max rise, min rise, max fall, min fall. With no delay
// observers attached, the read-back is skipped.
void TDB_NETLIST::report_edge_delay_change(TDB_EDGE* edge, const TDB_CORNER* corner)
{
    if (m_callback_mgr.get_observers(TDB_CALLBACK_TYPE_DELAY).empty()) return;
    int d[4];
    edge->get_4_delays(d[0], d[1], d[2], d[3], corner);
    l_notify(TDB_CALLBACK_TYPE_DELAY, [edge, corner, &d](TDB_CALLBACK_INTERFACE* o) {
        o->tdb_callback_record_edge_delay_change(edge, corner, d);
    });
}

void TDB_NETLIST::attach_or_detach_observer(TDB_CALLBACK_TYPE type, TDB_CALLBACK_INTERFACE* observer, bool attach)
{
    TDB_CHECK(observer != nullptr);
    TDB_CHECK(type >= 0 && type < TDB_NUM_CALLBACK_TYPES);
    if (attach)
        m_callback_mgr.attach_observer(static_cast<unsigned int>(type), observer);
    else
        m_callback_mgr.detach_observer(static_cast<unsigned int>(type), observer);
}

// The new corner's index is its place in the list, and that index selects its delay store and its
// slot in the hop sets. Names must be unique because find_corner returns the first match.
TDB_CORNER* TDB_NETLIST::add_corner(const std::string& name, const std::string& process, int temperature,
                                    int voltage_mv)
{
    TDB_CHECK(static_cast<int>(m_corners.size()) < TDB_MAX_CORNERS);
    TDB_CHECK(find_corner(name) == nullptr);
    m_corners.push_back(
        std::make_unique<TDB_CORNER>(static_cast<int>(m_corners.size()), name, process, temperature, voltage_mv));
    m_hops.set_num_corners(static_cast<int>(m_corners.size()));
    // The new corner's delay pages for the edges there are, so that delay
    // writes of existing edges never make pages.
    const int c = static_cast<int>(m_corners.size()) - 1;
    for (int page = 0; m_edges.size() > 0 && page <= EDGE_DELAY_STORE::page_index_of(m_edges.size() - 1); ++page)
        if (m_edges.pages().page_exists_at_index(page << EDGE_DELAY_STORE::PAGE_SHIFT)) l_make_edge_delay_page(c, page);
    return m_corners.back().get();
}

void TDB_NETLIST::l_add_edge_delay_page(int edge_id, int corner)
{
    if (!m_edge_delays[static_cast<size_t>(corner)].page_exists_at_index(edge_id))
        l_make_edge_delay_page(corner, EDGE_DELAY_STORE::page_index_of(edge_id));
}

// Also makes room in the wide store's page table, so that a later wide write adds its page without
// moving a table that other threads may be reading.
void TDB_NETLIST::l_make_edge_delay_page(int corner, int page)
{
    EDGE_DELAY_STORE& store = m_edge_delays[static_cast<size_t>(corner)];
    store.create_page(page);
    m_wide_delays[static_cast<size_t>(corner)].reserve_page_table(store.page_count());
}

// Returns the pool code for four delays, adding them if new. Entries are not changed or removed
// once in the pool, so a code handed out stays good and can be looked up without the lock.
std::uint16_t TDB_NETLIST::l_delay_code(const TDB_EDGE_DELAYS& d)
{
    const size_t hash = TDB_EDGE_DELAYS_HASH()(d);
    std::atomic<std::uint16_t>& cached =
        m_delay_cache[static_cast<size_t>(static_cast<std::uint64_t>(hash) >> (64 - DELAY_CACHE_BITS))];
    const std::uint16_t seen = cached.load(std::memory_order_acquire);
    // The cached code may belong to other delays with the same hash bits, so the pooled entry is
    // compared before it is used.
    if (l_pooled_delays(seen) == d) return seen;
    std::lock_guard<std::mutex> guard(m_delay_pool_lock);
    std::uint16_t code;
    const auto it = m_delay_codes.find(d);
    if (it != m_delay_codes.end()) {
        code = it->second;
    } else {
        const std::uint32_t size = m_delay_pool_size.load(std::memory_order_relaxed);
        // Once the pool is full, new combinations get DELAY_CODE_WIDE and the caller stores the
        // values per edge. Combinations already pooled still get their codes.
        if (size >= DELAY_POOL_PAGES << DELAY_POOL_PAGE_SHIFT) return DELAY_CODE_WIDE;
        std::unique_ptr<DELAY_POOL_PAGE>& page = m_delay_pool[size >> DELAY_POOL_PAGE_SHIFT];
        if (page == nullptr) page = std::make_unique<DELAY_POOL_PAGE>();
        // The entry is filled in before the code is published by the release store below, which
        // pairs with the acquire load at the top.
        page->entries[size & ((1u << DELAY_POOL_PAGE_SHIFT) - 1)] = d;
        code = static_cast<std::uint16_t>(size);
        m_delay_codes.emplace(d, code);
        m_delay_pool_size.store(size + 1, std::memory_order_relaxed);
    }
    cached.store(code, std::memory_order_release);
    return code;
}

// Reads a run of edge ids in one go, skipping those with a negative want entry. With first 100 and
// want {0, -1, 2}, it fills out[0] for edge 100 and out[2] for edge 102, and leaves out[1] as it
// was.
void TDB_NETLIST::get_4_delays_of_ids(int corner, int first, int count, const int* want, TDB_EDGE_DELAYS* out) const
{
    TDB_CHECK(corner >= 0 && corner < TDB_MAX_CORNERS);
    const std::vector<std::uint16_t*>& pages = m_edge_delays[static_cast<size_t>(corner)].page_table();
    for (int i = 0; i < count; ++i) {
        if (want[i] < 0) continue;
        const int id = first + i;
        const size_t page = static_cast<size_t>(id) >> EDGE_DELAY_STORE::PAGE_SHIFT;
        if (page < pages.size() && pages[page] != nullptr) {
            const std::uint16_t code = pages[page][id & EDGE_DELAY_STORE::SLOT_MASK];
            if (code != DELAY_CODE_WIDE) {
                out[i] = l_pooled_delays(code);
                continue;
            }
        }
        out[i] = TDB_EDGE_DELAYS();
        l_read_edge_delays(id, corner, out[i]);
    }
}

// Returns false if the corner has no page for the edge. A slot holding DELAY_CODE_MISSING returns
// true with the default delays, so the result tells whether there is storage, not whether a delay
// was set.
bool TDB_NETLIST::l_read_edge_delays(int edge_id, int corner, TDB_EDGE_DELAYS& out) const
{
    const EDGE_DELAY_STORE& store = m_edge_delays[static_cast<size_t>(corner)];
    if (!store.page_exists_at_index(edge_id)) {
        out = TDB_EDGE_DELAYS();
        return false;
    }
    const std::uint16_t code = store[edge_id];
    if (code == DELAY_CODE_WIDE) {
        const WIDE_DELAY_STORE& wide = m_wide_delays[static_cast<size_t>(corner)];
        TDB_CHECK(wide.page_exists_at_index(edge_id));
        out = wide[edge_id];
        return true;
    }
    out = l_pooled_delays(code);
    return true;
}

// Stores the delays under a pool code if one can be had, otherwise in the wide store. The code is
// written last, after the wide value it refers to is in place.
void TDB_NETLIST::l_write_edge_delays(int edge_id, int corner, const TDB_EDGE_DELAYS& d)
{
    l_add_edge_delay_page(edge_id, corner);
    std::uint16_t& n = m_edge_delays[static_cast<size_t>(corner)][edge_id];
    const std::uint16_t code = l_delay_code(d);
    if (code == DELAY_CODE_WIDE) {
        WIDE_DELAY_STORE& wide = m_wide_delays[static_cast<size_t>(corner)];
        {
            // The lock covers only the creation of the page. The slot written afterwards belongs
            // to this edge alone, so tasks writing different edges do not wait for each other
            // there.
            const std::lock_guard<std::mutex> guard(m_wide_lock);
            wide.create_page(WIDE_DELAY_STORE::page_index_of(edge_id));
        }
        wide[edge_id] = d;
    }
    n = code;
}

// Only the codes are reset. A wide value may stay behind, but it is not read again unless a later
// write stores the wide code, and such a write replaces the value first.
void TDB_NETLIST::l_reset_edge_delays(int edge_id)
{
    for (size_t c = 0; c < m_edge_delays.size(); ++c) {
        EDGE_DELAY_STORE& store = m_edge_delays[c];
        if (!store.page_exists_at_index(edge_id)) continue;
        store[edge_id] = DELAY_CODE_MISSING;
    }
}

TDB_CORNER* TDB_NETLIST::get_corner(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_corners.size())) return nullptr;
    return m_corners[static_cast<size_t>(index)].get();
}

TDB_CORNER* TDB_NETLIST::find_corner(const std::string& name) const
{
    for (const auto& c : m_corners)
        if (c->get_name() == name) return c.get();
    return nullptr;
}

void TDB_NETLIST::set_current_corner(const TDB_CORNER* corner)
{
    // Comparing pointers rejects a corner of another netlist that happens to have the same index.
    TDB_CHECK(corner != nullptr && get_corner(corner->get_index()) == corner);
    m_current_corner = corner->get_index();
    TDB_CORNER* c = get_corner(m_current_corner);
    l_notify(TDB_CALLBACK_TYPE_CORNER, [c](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_corner_change(c); });
}

TDB_CORNER* TDB_NETLIST::get_current_internal_corner() const
{
    if (m_ie_on_current_corner)
        MSG_INTERNAL_ERROR::report("Referenced current corner with enable_ie_on_current_corner()=true", "RTM", __FILE__,
                                   __LINE__);
    return get_corner(m_current_corner);
}

// Makes a node under the next id the store gives out. Observers are called last, when name, flags
// and cell membership can be read.
TDB_NODE* TDB_NETLIST::create_node(std::string_view name, unsigned int flags, int atom_id)
{
    int id;
    TDB_NODE& n = m_nodes.alloc(id);
    n.m_flags = flags;
    n.m_atom_id = atom_id;
    l_name_node(n, name);
    ++m_edit_count;
    if (atom_id >= 0) {
        // The node joins its cell only if the cell exists already. create_cell does not gather
        // nodes made before it, so for those add_node_to_cell is needed.
        if (TDB_NETLIST_CELL* cell = get_cell_from_cell_id(atom_id)) l_cell_add_node(*cell, id);
    }
    TDB_NODE* p = &n;
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [p](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_node_create(p); });
    return p;
}

// Names the node after the atom's path and the port, as in "PATH|PORT". The term is attached after
// the node is made, so observers of the creation see the node still without it.
TDB_NODE* TDB_NETLIST::create_node(CDB_ATOM_ITERM* iterm)
{
    TDB_CHECK(iterm != nullptr && iterm->get_my_node() != nullptr);
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    TDB_NODE* node = create_node(atom->get_string_hpath() + "|" + iterm->get_port_name(), 0, atom->get_id());
    set_node_iterm(node, iterm);
    return node;
}

// The flags must be set before the links, because adding to the fanin list reads the edge's type
// to find its place. The assignment also clears all other flags.
void TDB_NETLIST::l_link_edge(TDB_EDGE& e, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type)
{
    e.m_src = src->get_id();
    e.m_dst = dst->get_id();
    e.m_flags = (static_cast<unsigned int>(type) << TDB_EDGE_FANIN_TYPE_SHIFT) & TDB_EDGE_FANIN_TYPE_MASK;
    src->l_add_fanout(&e);
    dst->l_add_fanin(&e);
}

TDB_EDGE* TDB_NETLIST::create_edge_internal(TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type, int)
{
    TDB_CHECK(src != nullptr && dst != nullptr);
    TDB_CHECK(type >= TDB_EDGE_FANIN_TYPE_CLOCK && type <= TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    int id;
    TDB_EDGE& e = m_edges.alloc(id);
    // Makes the delay pages now, so that later delay writes for this edge find them present.
    for (int c = 0; c < get_num_corners(); ++c) l_add_edge_delay_page(id, c);
    l_link_edge(e, src, dst, type);
    ++m_edit_count;
    TDB_EDGE* p = &e;
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [this, p](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_create(p, this); });
    return p;
}

// Sets aside n consecutive ids for edges to be made by make_reserved_edge: with 1000 ids in use, n
// = 50 returns 1000 and covers 1000 to 1049. Everything that would grow a shared table is done
// here.
int TDB_NETLIST::reserve_edges(int n)
{
    // A free id in between would break the run. Netlist observers are ruled out because
    // make_reserved_edge does not notify anyone.
    TDB_CHECK(n >= 0 && m_edges.num_free() == 0);
    TDB_CHECK(m_callback_mgr.get_observers(static_cast<unsigned int>(TDB_CALLBACK_TYPE_NETLIST)).empty());
    const int first = m_edges.size();
    if (n == 0) return first;
    m_edges.reserve_ids(n);
    for (int c = 0; c < get_num_corners(); ++c)
        for (int page = EDGE_DELAY_STORE::page_index_of(first); page <= EDGE_DELAY_STORE::page_index_of(first + n - 1);
             ++page)
            l_make_edge_delay_page(c, page);
    // The back links' table covers the new ids, so that the tasks never grow it.
    if (m_prev_fanout_on) l_prev_fanout(first + n - 1);
    m_edit_count += static_cast<std::uint64_t>(n);
    return first;
}

// Fills one reserved id. Linking changes the source's fanout head and the destination's fanin
// head, so two tasks must not make edges with the same source, or with the same destination, at
// the same time. The edit was already counted by reserve_edges.
TDB_EDGE* TDB_NETLIST::make_reserved_edge(int id, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type)
{
    TDB_CHECK(src != nullptr && dst != nullptr);
    TDB_CHECK(type >= TDB_EDGE_FANIN_TYPE_CLOCK && type <= TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE& e = m_edges.make_reserved(id);
    l_link_edge(e, src, dst, type);
    return &e;
}

// Observers run first, while the edge is still linked and its delays can be read. After that it is
// unlinked from both ends, and its id is freed last.
void TDB_NETLIST::delete_edge(TDB_EDGE* edge)
{
    TDB_CHECK(edge != nullptr && get_edge(edge->get_id()) == edge);
    l_notify(TDB_CALLBACK_TYPE_NETLIST,
             [this, edge](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_delete(edge, this); });
    if (TDB_NODE* s = get_node(edge->m_src)) s->l_remove_fanout(edge);
    if (TDB_NODE* d = get_node(edge->m_dst)) d->l_remove_fanin(edge);
    const int id = edge->get_id();
    if (id >= m_edge_hop_base && id - m_edge_hop_base < static_cast<int>(m_edge_hop.size()))
        m_edge_hop[static_cast<size_t>(id - m_edge_hop_base)] = -1;
    // The id may be given out again, and the new edge must not start with this one's delays.
    l_reset_edge_delays(id);
    m_edges.free(id);
    ++m_edit_count;
}

// Removes a node with all that is stored under its id. Without delete_edges the caller must have
// removed its edges already. Each delete_edge call moves the list head, so the loops fetch the
// head anew every time.
void TDB_NETLIST::delete_node(TDB_NODE* node, bool delete_edges)
{
    TDB_CHECK(node != nullptr && get_node(node->get_id()) == node);
    if (delete_edges) {
        while (TDB_EDGE* e = get_edge(node->m_fanin_head)) delete_edge(e);
        while (TDB_EDGE* e = get_edge(node->m_fanout_head)) delete_edge(e);
    }
    TDB_CHECK(node->fanin_edges_empty() && node->fanout_edges_empty());
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [node](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_node_delete(node); });
    const int id = node->get_id();
    auto g = m_node_to_gid.find(id);
    if (g != m_node_to_gid.end()) {
        m_gid_to_node.erase(g->second);
        m_node_to_gid.erase(g);
    }
    // The lookup entries go before l_set_node_terms, since the node no longer knows its terms
    // after that call.
    if (node->get_iterm() != nullptr) m_iterm_node.erase(node->get_iterm(), l_iterm_holder());
    if (node->get_oterm() != nullptr) m_oterm_node.erase(node->get_oterm(), l_oterm_holder());
    l_set_node_terms(*node, nullptr, nullptr);
    if (TDB_NETLIST_CELL* cell = get_cell_from_cell_id(node->m_atom_id)) cell->remove_node_from_cell(id);
    {
        std::lock_guard<std::mutex> guard(m_micro_lock);
        m_micro_delays.erase(id);
    }
    if (static_cast<size_t>(id) < m_node_iname.size()) m_node_iname[static_cast<size_t>(id)] = nullptr;
    m_node_port_ref.erase(id);
    l_drop_name_string(id);
    // Freed last, because the steps above still use the node and its id.
    m_nodes.free(id);
    ++m_edit_count;
}

// Moves the edge's tail to another node and keeps its id, type and delays. Observers are called
// before the change, so they find the old source on the edge and get the new one as an argument.
void TDB_NETLIST::swap_src_node(TDB_EDGE* edge, TDB_NODE* new_src)
{
    TDB_CHECK(edge != nullptr && new_src != nullptr);
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [this, edge, new_src](TDB_CALLBACK_INTERFACE* o) {
        o->tdb_callback_edge_swap_src_node(edge, new_src, this);
    });
    if (TDB_NODE* s = get_node(edge->m_src)) s->l_remove_fanout(edge);
    edge->m_src = new_src->get_id();
    new_src->l_add_fanout(edge);
    ++m_edit_count;
}

void TDB_NETLIST::swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type)
{
    TDB_CHECK(edge != nullptr && new_dst != nullptr);
    TDB_CHECK(type >= TDB_EDGE_FANIN_TYPE_CLOCK && type <= TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    l_notify(TDB_CALLBACK_TYPE_NETLIST, [this, edge, new_dst](TDB_CALLBACK_INTERFACE* o) {
        o->tdb_callback_edge_swap_dst_node(edge, new_dst, this);
    });
    if (TDB_NODE* d = get_node(edge->m_dst)) d->l_remove_fanin(edge);
    edge->m_dst = new_dst->get_id();
    // The type is replaced after the edge has left the old list and before it enters the new one,
    // whose order depends on it. The other flag bits are kept.
    edge->m_flags = (edge->m_flags & ~TDB_EDGE_FANIN_TYPE_MASK) |
                    ((static_cast<unsigned int>(type) << TDB_EDGE_FANIN_TYPE_SHIFT) & TDB_EDGE_FANIN_TYPE_MASK);
    new_dst->l_add_fanin(edge);
    ++m_edit_count;
}

// Encodes a term address relative to one of a few base addresses, as l_set_hop_term does for hops.
// A term 40 bytes past a base is 5 steps, stored as half + 5 beside the window number plus one.
// TERM_FAR is the answer for a misaligned address or when no window is near and none is left.
std::uint32_t TDB_NETLIST::l_node_term_code(const void* term)
{
    const std::intptr_t at = reinterpret_cast<std::intptr_t>(term);
    if (at % 8 != 0) return TDB_NODE::TERM_FAR;
    constexpr std::intptr_t half = TDB_NODE::TERM_STEPS / 2;
    // The first window near enough, else a new one at the term.
    size_t w = 0;
    std::intptr_t steps = 0;
    for (; w < m_node_term_windows; ++w) {
        steps = (at - m_node_term_bases[w]) / 8;
        if (steps > -half && steps < half - 1) break;
    }
    if (w == m_node_term_windows) {
        if (w == TDB_NODE::TERM_WINDOWS) return TDB_NODE::TERM_FAR;
        m_node_term_bases[w] = at;
        m_node_term_windows = w + 1;
        steps = 0;
    }
    return static_cast<std::uint32_t>(w + 1) << TDB_NODE::TERM_WINDOW_SHIFT | static_cast<std::uint32_t>(steps + half);
}

// Packs a node's terms into m_term. With both present, the input term is encoded and the output
// term goes to m_second_oterm; with an output term alone, TERM_OTERM tells how to read the code.
// The in-netlist bit is carried over.
void TDB_NETLIST::l_set_node_terms(TDB_NODE& node, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm)
{
    // The side entries are dropped while the old m_term still shows that they exist.
    if ((node.m_term & TDB_NODE::TERM_BOTH) != 0) m_second_oterm.erase(node.m_id);
    if (node.l_term_code() == TDB_NODE::TERM_FAR) m_far_node_terms.erase(node.m_id);
    const std::uint32_t in_netlist = node.m_term & TDB_NODE::TERM_IN_NETLIST;
    node.m_term = in_netlist;
    void* term = iterm != nullptr ? static_cast<void*>(iterm) : static_cast<void*>(oterm);
    if (term == nullptr) return;
    std::uint32_t bits = 0;
    if (iterm != nullptr && oterm != nullptr) {
        bits = TDB_NODE::TERM_BOTH;
        m_second_oterm[node.m_id] = oterm;
    } else if (iterm == nullptr) {
        bits = TDB_NODE::TERM_OTERM;
    }
    const std::uint32_t code = l_node_term_code(term);
    if (code == TDB_NODE::TERM_FAR) m_far_node_terms[node.m_id] = term;
    node.m_term = in_netlist | code << TDB_NODE::TERM_SHIFT | bits;
}

// Replaces the input term and keeps the output term. The old term's lookup entry is erased while
// the node still holds that term, and the new entry is made after the node has taken it;
// set_node_oterm follows the same order.
void TDB_NETLIST::set_node_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm)
{
    TDB_CHECK(node != nullptr);
    if (node->get_iterm() != nullptr) m_iterm_node.erase(node->get_iterm(), l_iterm_holder());
    l_set_node_terms(*node, iterm, node->get_oterm());
    if (iterm != nullptr) m_iterm_node.set(iterm, node->get_id(), l_iterm_holder());
}

void TDB_NETLIST::set_node_oterm(TDB_NODE* node, CDB_ATOM_OTERM* oterm)
{
    TDB_CHECK(node != nullptr);
    if (node->get_oterm() != nullptr) m_oterm_node.erase(node->get_oterm(), l_oterm_holder());
    l_set_node_terms(*node, node->get_iterm(), oterm);
    if (oterm != nullptr) m_oterm_node.set(oterm, node->get_id(), l_oterm_holder());
}

TDB_EDGE* TDB_NETLIST::find_edge(const TDB_NODE* src, const TDB_NODE* dst) const
{
    if (src == nullptr) return nullptr;
    return src->fanout_edges().find_edge_with_destination(dst);
}

void TDB_NETLIST::reserve_term_nodes(size_t iterm_uids, size_t oterm_uids)
{
    m_iterm_node.reserve(iterm_uids);
    m_oterm_node.reserve(oterm_uids);
}

void TDB_NETLIST::release_term_nodes()
{
    m_iterm_node.release();
    m_oterm_node.release();
}

// Drops the pointers to atoms, terms and instance names held by cells and nodes, for use when
// those objects are about to go. Names, edges, delays and atom ids remain.
void TDB_NETLIST::forget_atoms()
{
    release_term_nodes();
    for (int id = 0; id < m_cell_slots; ++id)
        if (TDB_NETLIST_CELL* cell = get_cell_from_cell_id(id)) cell->m_atom = nullptr;
    for (int id = 0, n = get_node_count(); id < n; ++id)
        if (TDB_NODE* node = get_node(id)) node->m_term &= TDB_NODE::TERM_IN_NETLIST;
    std::unordered_map<int, CDB_ATOM_OTERM*>().swap(m_second_oterm);
    std::unordered_map<int, void*>().swap(m_far_node_terms);
    std::vector<const HDB_INSTANCE_NAME*>().swap(m_node_iname);
    // No node uses a window code any more, so the bases can start afresh for new addresses.
    m_node_term_bases = {};
    m_node_term_windows = 0;
}

TDB_NODE* TDB_NETLIST::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const
{
    return get_node(m_iterm_node.find(iterm, l_iterm_holder()));
}

// Returns the first fanin edge that is not marked as inside a cell, in list order and so by
// ascending type. Null means that the term has no node or no such edge.
TDB_EDGE* TDB_NETLIST::get_ic_edge_to_iterm(const CDB_ATOM_ITERM* iterm) const
{
    const TDB_NODE* node = get_tdb_node_from_iterm(iterm);
    if (node == nullptr) return nullptr;
    for (TDB_EDGE_ITER it = node->begin_fanin(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* e = *it;
        if (e == nullptr || (e->get_flags() & TDB_EDGE_FLAG_IN_CELL) != 0) continue;
        return e;
    }
    return nullptr;
}

TDB_NODE* TDB_NETLIST::get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const
{
    return get_node(m_oterm_node.find(oterm, l_oterm_holder()));
}

// Fills the slot for the atom id, where -1 marks an empty one. Creating the same cell twice fails
// the check, but after delete_cell the id can be used again.
TDB_NETLIST_CELL* TDB_NETLIST::create_cell(int atom_id, CDB_ATOM_NODE* atom)
{
    TDB_CHECK(atom_id >= 0);
    TDB_NETLIST_CELL& slot = l_cell_slot(atom_id);
    TDB_CHECK(slot.m_id == -1);
    slot.m_id = atom_id;
    slot.m_atom = atom;
    TDB_NETLIST_CELL* cell = &slot;
    l_notify(TDB_CALLBACK_TYPE_CELL, [cell](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_add_cell_to_netlist(cell); });
    return cell;
}

TDB_NETLIST_CELL* TDB_NETLIST::get_cell_from_cell_id(int id) const
{
    // Cells are stored by atom id, and ids may leave whole pages unused, so the page is tested
    // before the slot is touched.
    if (id < 0 || id >= m_cell_slots || !m_cells.page_exists_at_index(id)) return nullptr;
    TDB_NETLIST_CELL& cell = m_cells[id];
    return cell.m_id == -1 ? nullptr : &cell;
}

TDB_NETLIST_CELL& TDB_NETLIST::l_cell_slot(int id)
{
    TDB_CHECK(id >= 0);
    m_cells.create_page(decltype(m_cells)::page_index_of(id));
    m_cell_slots = std::max(m_cell_slots, id + 1);
    TDB_NETLIST_CELL& cell = m_cells[id];
    cell.m_in_netlist = true;
    return cell;
}

TDB_NETLIST_CELL* TDB_NETLIST::get_cell_from_tdb_node(const TDB_NODE* node) const
{
    return node == nullptr ? nullptr : get_cell_from_cell_id(node->get_atom_id());
}

// Sets the node's atom id and lists it in the cell, once even if called again. A former cell's
// list is not changed here; remove_node_from_cell does that.
void TDB_NETLIST::add_node_to_cell(TDB_NETLIST_CELL* cell, TDB_NODE* node)
{
    TDB_CHECK(cell != nullptr && node != nullptr);
    node->m_atom_id = cell->get_cell_id();
    if (!cell->l_has_node(node->get_id())) l_cell_add_node(*cell, node->get_id());
}

// Empties the slot but keeps the nodes, which are left with atom id -1. An id without a cell is
// ignored.
void TDB_NETLIST::delete_cell(int atom_id)
{
    TDB_NETLIST_CELL* cell = get_cell_from_cell_id(atom_id);
    if (cell == nullptr) return;
    l_notify(TDB_CALLBACK_TYPE_CELL,
             [cell](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_remove_cell_from_netlist(cell); });
    for (int id : cell->get_node_ids())
        if (TDB_NODE* n = get_node(id)) n->m_atom_id = -1;
    l_cell_forget(*cell);
    m_cell_infos.erase(atom_id);
    cell->m_id = -1;
    cell->m_has_info = 0;
    cell->m_atom = nullptr;
}

// With gid 7 paired to node 3, registering node 5 under 7 removes node 3's entry and whatever gid
// node 5 had. Leaving either behind would make the two maps disagree.
void TDB_NETLIST::register_node_with_re_gid(const TDB_NODE* node, unsigned int gid)
{
    TDB_CHECK(node != nullptr && gid != DEV_ILLEGAL_GLOBAL_ID);
    // One to one: drop whatever either side was paired with before.
    auto old_node = m_gid_to_node.find(gid);
    if (old_node != m_gid_to_node.end()) m_node_to_gid.erase(old_node->second);
    auto old_gid = m_node_to_gid.find(node->get_id());
    if (old_gid != m_node_to_gid.end()) m_gid_to_node.erase(old_gid->second);
    m_gid_to_node[gid] = node->get_id();
    m_node_to_gid[node->get_id()] = gid;
}

TDB_NODE* TDB_NETLIST::get_node_for_re_gid(unsigned int gid) const
{
    auto it = m_gid_to_node.find(gid);
    return it == m_gid_to_node.end() ? nullptr : get_node(it->second);
}

unsigned int TDB_NETLIST::get_re_gid_for_node(const TDB_NODE* node) const
{
    if (node == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    auto it = m_node_to_gid.find(node->get_id());
    return it == m_node_to_gid.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

const TDB_RE_HOP_DELAYS& TDB_NETLIST::get_re_hop_delays(const TDB_CORNER* corner) const
{
    TDB_CHECK(corner != nullptr);
    return m_hops.get_re_hop_delays(corner->get_index());
}

// The edge-to-hop table goes together with the hops, as its entries would otherwise refer to ids
// that no longer exist or are given to new hops.
void TDB_NETLIST::release_re_hops()
{
    m_hops.clear_hops();
    std::vector<int>().swap(m_edge_hop);
    m_edge_hop_base = 0;
}

// The table covers a run of edge ids starting at m_edge_hop_base. An edge outside that run, or a
// null edge, has no hop.
int TDB_NETLIST::get_re_hop_for_ic_edge(const TDB_EDGE* edge) const
{
    if (edge == nullptr || edge->get_id() < m_edge_hop_base ||
        edge->get_id() - m_edge_hop_base >= static_cast<int>(m_edge_hop.size()))
        return KGL::INVALID_ID;
    return m_edge_hop[static_cast<size_t>(edge->get_id() - m_edge_hop_base)];
}

void TDB_NETLIST::override_re_hop_for_ic_edge(const TDB_EDGE* edge, int hop_id)
{
    TDB_CHECK(edge != nullptr && get_edge(edge->get_id()) == edge);
    TDB_CHECK(hop_id == KGL::INVALID_ID || (hop_id >= 0 && hop_id < m_hops.num_hops()));
    const int id = edge->get_id();
    if (m_edge_hop.empty()) m_edge_hop_base = id;
    if (id < m_edge_hop_base) {
        // Extends the table downwards: with base 500, edge 497 puts three empty entries in front,
        // the base becomes 497 and the edge lands at position 0.
        m_edge_hop.insert(m_edge_hop.begin(), static_cast<size_t>(m_edge_hop_base - id), KGL::INVALID_ID);
        m_edge_hop_base = id;
    }
    const size_t at = static_cast<size_t>(id - m_edge_hop_base);
    // Sized for the edges there are at once: the builder sets one per edge.
    if (at >= m_edge_hop.size())
        m_edge_hop.resize(std::max(at + 1, static_cast<size_t>(m_edges.size() - m_edge_hop_base)), KGL::INVALID_ID);
    m_edge_hop[at] = hop_id;
}

void TDB_NETLIST::dump_netlist(const std::string& path, const TDB_CORNER* corner, int /*format*/) const
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<netlist>\n";
    for (int i = 0; i < get_node_count(); ++i) {
        const TDB_NODE* n = get_node(i);
        if (n == nullptr) continue;
        out << "  <node id=\"" << i << "\" name=\"" << XML_WRITER::escape(n->get_name()) << "\"/>\n";
    }
    for (int i = 0; i < get_edge_count(); ++i) {
        const TDB_EDGE* e = get_edge(i);
        if (e == nullptr) continue;
        out << "  <edge id=\"" << i << "\" src=\"" << e->get_src_id() << "\" dst=\"" << e->get_dst_id() << "\">\n";
        for (const auto& c : m_corners) {
            // A null corner means all corners are written; otherwise only the matching one is.
            if (corner != nullptr && c.get() != corner) continue;
            int a, b, cc, d;
            e->get_4_delays(a, b, cc, d, c.get());
            out << "    <delays corner=\"" << XML_WRITER::escape(c->get_name()) << "\" values=\"" << a << " " << b
                << " " << cc << " " << d << "\"/>\n";
        }
        out << "  </edge>\n";
    }
    out << "</netlist>\n";
}

void TDB_NETLIST::dump_to_file(const std::string& path, bool with_delays) const
{
    std::ofstream out(path);
    // The two counts are the bounds of the id loops below, so they include ids that currently have
    // no node or edge.
    out << "<?xml version=\"1.0\"?>\n<tdb_netlist nodes=\"" << get_node_count() << "\" edges=\"" << get_edge_count()
        << "\">\n";
    for (int i = 0; i < get_node_count(); ++i) {
        const TDB_NODE* n = get_node(i);
        if (n == nullptr) continue;
        out << "  <node id=\"" << i << "\" name=\"" << XML_WRITER::escape(n->get_name()) << "\" flags=\""
            << n->get_flags() << "\" atom=\"" << n->get_atom_id() << "\"/>\n";
    }
    for (int i = 0; i < get_edge_count(); ++i) {
        const TDB_EDGE* e = get_edge(i);
        if (e == nullptr) continue;
        out << "  <edge id=\"" << i << "\" src=\"" << e->get_src_id() << "\" dst=\"" << e->get_dst_id() << "\" flags=\""
            << e->get_flags() << "\" wc_slack=\"" << e->get_wc_slack() << "\"";
        if (!with_delays || m_corners.empty()) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        for (const auto& c : m_corners) {
            int a, b, cc, d;
            e->get_4_delays(a, b, cc, d, c.get());
            out << "    <delays corner=\"" << XML_WRITER::escape(c->get_name()) << "\" max_rise=\"" << a
                << "\" min_rise=\"" << b << "\" max_fall=\"" << cc << "\" min_fall=\"" << d << "\"/>\n";
        }
        out << "  </edge>\n";
    }
    out << "</tdb_netlist>\n";
}

CDB_ATOM_NODE* tdb_get_atom_from_node(const TDB_NETLIST* netlist, const TDB_NODE* node)
{
    if (netlist == nullptr || node == nullptr) return nullptr;
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_tdb_node(node);
    return cell == nullptr ? nullptr : cell->get_atom();
}

// Marks every hop of the tree as deleted and forgets the term links, without shifting any ids. A
// later lookup of the output term finds nothing, while the hops stay readable by id.
void TDB_RE_HOP_MANAGER::delete_re_tree(const CDB_ATOM_OTERM* oterm, const TDB_CORNER_MANAGER*)
{
    const int root = m_oterm_root.find(oterm, l_root_holder());
    if (root == HOP_INDEX<CDB_ATOM_OTERM>::NONE) return;
    // An explicit stack keeps a long chain of hops from using up the call stack.
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int h = stack.back();
        stack.pop_back();
        m_hops[static_cast<size_t>(h)].deleted = true;
        // The leaf names one sink, so only that entry is erased here. Other sinks on the leaf are
        // covered by the deleted mark, which get_leaf_hop_for_iterm checks.
        if (const CDB_ATOM_ITERM* leaf = l_leaf_iterm(h)) {
            m_iterm_leaf.erase(leaf, l_leaf_holder());
            l_set_leaf_iterm(h, nullptr);
        }
        for (int c = get_first_child(h); c != -1; c = get_next_sibling(c)) stack.push_back(c);
    }
    m_oterm_root.erase(oterm, l_root_holder());
    l_set_root_oterm(root, nullptr, nullptr);
}

TDB_STA_CELL_INFO::TDB_STA_CELL_INFO(const TDB_NETLIST* netlist, const CDB_ATOM_NODE* atom)
{
    TDB_CHECK(netlist != nullptr && atom != nullptr);
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    // Takes the register data from the info already recorded for the atom's cell, if there is any;
    // otherwise reg keeps its initial value. The name is built anew from the atom: the short
    // instance path, or the full path if it has no instance name.
    if (cell != nullptr && cell->get_sta_cell_info() != nullptr) reg = cell->get_sta_cell_info()->reg;
    name =
        atom->get_instance_name() != nullptr ? atom->get_instance_name()->get_short_hpath(0) : atom->get_string_hpath();
}
