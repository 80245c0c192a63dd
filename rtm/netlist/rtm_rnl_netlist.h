// The unified netlist view: one abstraction over either the host timing
// netlist (a TDB-based view) or the retiming netlist (an RTM-based view), and
// its one-word handles.
//
// A handle holds a record address. Bit 0 set marks a retiming record
// (RTM_NODE / RTM_EDGE, whose addresses are at least 4-aligned); the value 1
// is the retiming null handle. Bit 0 clear marks a host record; 0 is the host
// null handle. A handle is present when its value is above 1. A view is of
// one kind only: every handle it gives out is of its kind, so the common
// operations dispatch on one bit test.
//
// Everything here is const and keeps no state: parallel loops call it from
// worker threads while nobody edits either netlist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "host/tdb/tdb_netlist.h"
#include "ktl_ops.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RNL_EDGE_P;
class RNL_NETLIST;
class RTM_EDGE;
class RTM_NETLIST;
class RTM_NODE;

// ---------------------------------------------------------------------------
// Printed edge names
// ---------------------------------------------------------------------------

// The one printed form of an edge, used by every log line and message:
// "<null>" for no edge; otherwise "ID: SRC => DST" with the end nodes' names
// ("<null>" for a missing end). Host names in the default hierarchy-path
// format, retiming names by RTM_NODE::get_string_name.
template <class EDGE, class NETLIST>
void edge_string_name(EDGE edge, const NETLIST* netlist, std::string& out);
template <class EDGE, class NETLIST>
std::string edge_string_name(EDGE edge, const NETLIST* netlist)
{
    std::string out;
    edge_string_name<EDGE, NETLIST>(edge, netlist, out);
    return out;
}

template <>
void edge_string_name<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist, std::string& out);
template <>
void edge_string_name<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist, std::string& out);

// ---------------------------------------------------------------------------
// Edge iterator
// ---------------------------------------------------------------------------

// Walks one node's fan-in or fan-out list in either netlist. In host mode the
// first four fields have the layout of TDB_EDGE_ITER, and the host's own
// increment advances it. A fan-in walk with a type filter other than 3 (any)
// ends where the fan-in type changes. Iterators compare by edge id; every end
// iterator has edge id -1.
struct RNL_EDGE_ITER
{
    const void* m_netlist = nullptr;  // TDB_NETLIST or RTM_NETLIST by mode; null in end iterators
    int m_edge_id = -1;
    TDB_EDGE_FANIN_TYPE m_type_filter = TDB_EDGE_FANIN_TYPE_ANY;
    unsigned char m_fanin = 0;
    unsigned char m_is_rtm = 0;

    RNL_EDGE_ITER() = default;
    RNL_EDGE_ITER(const void* netlist, int edge_id, TDB_EDGE_FANIN_TYPE filter, bool fanin, bool is_rtm)
        : m_netlist(netlist),
          m_edge_id(edge_id),
          m_type_filter(filter),
          m_fanin(fanin ? 1 : 0),
          m_is_rtm(is_rtm ? 1 : 0)
    {}

    // The current edge: retiming mode 1 at the end or for a free slot; host
    // mode 0 at the end or for an id that no longer resolves.
    RNL_EDGE_P operator*() const;
    RNL_EDGE_ITER& operator++();
    bool operator==(const RNL_EDGE_ITER& o) const { return m_edge_id == o.m_edge_id; }
    bool operator!=(const RNL_EDGE_ITER& o) const { return m_edge_id != o.m_edge_id; }
};

using RNL_EDGE_RANGE = std::pair<RNL_EDGE_ITER, RNL_EDGE_ITER>;

// ---------------------------------------------------------------------------
// Node handle
// ---------------------------------------------------------------------------

// A host record, or a retiming record tagged by the low bit of the word;
// SELF is the handle class, HOST and RTM its two record types.
template <class SELF, class HOST, class RTM>
class RNL_TAGGED_P
{
public:
    RNL_TAGGED_P() = default;
    RNL_TAGGED_P(std::nullptr_t) {}
    RNL_TAGGED_P(const HOST* record) : m_word(reinterpret_cast<std::uintptr_t>(record)) {}
    // A null record gives the retiming null handle 1.
    RNL_TAGGED_P(const RTM* record) : m_word(reinterpret_cast<std::uintptr_t>(record) | 1u) {}
    static SELF from_word(std::uintptr_t word)
    {
        SELF h;
        static_cast<RNL_TAGGED_P&>(h).m_word = word;
        return h;
    }

    std::uintptr_t get_word() const { return m_word; }
    bool is_rtm() const { return (m_word & 1u) != 0; }
    bool is_present() const { return (m_word & ~static_cast<std::uintptr_t>(1)) != 0; }
    explicit operator bool() const { return is_present(); }

    // Whole-word equality: the null handles 0 and 1 differ, though both are
    // absent. Against nullptr: the presence test.
    bool operator==(const SELF& o) const { return m_word == o.get_word(); }
    bool operator!=(const SELF& o) const { return m_word != o.get_word(); }
    bool operator==(std::nullptr_t) const { return !is_present(); }
    bool operator!=(std::nullptr_t) const { return is_present(); }
    // Record-address order (lists are of one kind).
    bool operator<(const SELF& o) const
    {
        if (is_rtm())
            return (m_word & ~static_cast<std::uintptr_t>(1)) < (o.get_word() & ~static_cast<std::uintptr_t>(1));
        return m_word < o.get_word();
    }

protected:
    std::uintptr_t m_word = 0;
};

class RNL_NODE_P : public RNL_TAGGED_P<RNL_NODE_P, TDB_NODE, RTM_NODE>
{
public:
    using RNL_TAGGED_P::RNL_TAGGED_P;

    // The retiming record; a host handle is the internal error "is_rtm()".
    const RTM_NODE* get_rtm_node() const;
    // The word taken as a host record, as it is.
    const TDB_NODE* get_tdb_node() const { return reinterpret_cast<const TDB_NODE*>(m_word); }

    // Generic code written for record pointers calls through "->".
    const RNL_NODE_P* operator->() const { return this; }

    // --- Record fields (the handle must be present) ---------------------------
    // The node's id in its own netlist.
    int get_debug_id() const;
    int get_id() const { return get_debug_id(); }
    unsigned int get_flags() const;
    bool is_pin() const { return (get_flags() & TDB_NODE_FLAG_PIN) != 0; }
    bool is_reg() const { return (get_flags() & TDB_NODE_FLAG_REG) != 0; }
    bool is_latch() const { return (get_flags() & TDB_NODE_FLAG_LATCH) != 0; }
    bool is_reg_or_latch() const { return (get_flags() & (TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH)) != 0; }
    bool is_keeper() const { return (get_flags() & TDB_NODE_KEEPER_MASK) != 0; }
    // A host handle, or a retiming node backed by a host node.
    bool is_tdb_backed() const;

    // --- View operations ---------------------------------------------------------
    // Retiming node: RTM_NODE::get_string_name; host node: format 0.
    void get_string_name(const RNL_NETLIST* rnl, std::string& out) const;
    std::string get_string_name(const RNL_NETLIST* rnl) const;
    // The atom terms behind the node (through the host node of a host-backed
    // retiming node); null for a retiming-only node.
    const CDB_ATOM_OTERM* get_oterm() const;
    const CDB_ATOM_ITERM* get_iterm() const;

    RNL_EDGE_RANGE fanouts(const RNL_NETLIST* rnl) const;
    // Synchronous inputs: the type-1 run of a register or latch, every fan-in
    // of another node.
    RNL_EDGE_ITER begin_synch_edges(const RNL_NETLIST* rnl) const;
    RNL_EDGE_RANGE synch_edges(const RNL_NETLIST* rnl) const;
    // Non-clock, non-synchronous inputs: the type-2 run of a register or
    // latch, every fan-in of another node.
    RNL_EDGE_ITER begin_fanin(const RNL_NETLIST* rnl) const;
    static RNL_EDGE_ITER end_fanin() { return RNL_EDGE_ITER(); }
    // Edges the synch_edges walk visits.
    int deprecated_synch_edges_size(const RNL_NETLIST* rnl) const;
    int fanout_edges_size(const RNL_NETLIST* rnl) const;
};

// Hash: the low 32 bits of the word without the tag bit; equality: the whole
// word. So handles differing only in the tag bit collide but stay distinct.
template <>
struct KTL_OPS<RNL_NODE_P, void>
{
    static unsigned int hash(const RNL_NODE_P& key) noexcept
    {
        return static_cast<unsigned int>(key.get_word() & ~static_cast<std::uintptr_t>(1));
    }
    static bool equal(const RNL_NODE_P& a, const RNL_NODE_P& b) noexcept { return a == b; }
};

// ---------------------------------------------------------------------------
// Edge handle
// ---------------------------------------------------------------------------

class RNL_EDGE_P : public RNL_TAGGED_P<RNL_EDGE_P, TDB_EDGE, RTM_EDGE>
{
public:
    using RNL_TAGGED_P::RNL_TAGGED_P;

    // The retiming record; a host handle is the internal error "is_rtm()".
    const RTM_EDGE* get_rtm_edge() const;
    const TDB_EDGE* get_tdb_edge() const { return reinterpret_cast<const TDB_EDGE*>(m_word); }
    // The host edge behind the handle: in an RTM-based view the retiming
    // edge's mirrored host edge (null when none), else the handle itself.
    const TDB_EDGE* get_tdb_edge(const RNL_NETLIST* rnl) const;

    const RNL_EDGE_P* operator->() const { return this; }

    // --- Record fields (the handle must be present) ---------------------------
    int get_debug_id() const;
    int get_id() const { return get_debug_id(); }
    unsigned int get_flags() const;
    TDB_EDGE_FANIN_TYPE get_fanin_type() const
    {
        return static_cast<TDB_EDGE_FANIN_TYPE>((get_flags() & TDB_EDGE_FANIN_TYPE_MASK) >> TDB_EDGE_FANIN_TYPE_SHIFT);
    }
    int get_src_id() const;
    int get_dst_id() const;

    // --- View operations ---------------------------------------------------------
    // The end nodes: the null handle of the edge's kind when the end id is -1
    // (or, for a host edge, names no live node).
    RNL_NODE_P get_src_node(const RNL_NETLIST* rnl) const;
    RNL_NODE_P get_dst_node(const RNL_NETLIST* rnl) const;
    // The atom input term of the source node; null when the source is absent
    // or (retiming edge) not host-backed.
    const CDB_ATOM_ITERM* get_src_iterm(const RNL_NETLIST* rnl) const;
};

// ---------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------

class RNL_NETLIST
{
public:
    RNL_NETLIST() = default;
    RNL_NETLIST(const TDB_NETLIST* tdb_netlist, const RTM_NETLIST* rtm_netlist)
        : m_tdb_netlist(tdb_netlist),
          m_rtm_netlist(rtm_netlist)
    {}

    const TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }
    const RTM_NETLIST* get_rtm_netlist() const { return m_rtm_netlist; }
    // Rewritten by the timing-netlist manager whenever it replaces the host
    // netlist; handles into the old one are dead afterwards.
    void set_tdb_netlist(const TDB_NETLIST* tdb_netlist) { m_tdb_netlist = tdb_netlist; }
    bool is_rtm_based() const { return m_rtm_netlist != nullptr; }

    // RTM-based: the retiming node (1 for a free id; an id outside the store
    // is an internal error). TDB-based: the live host node, else 0.
    RNL_NODE_P find_node(int id) const;
    const CDB_ATOM_NODE* get_atom_from_node(RNL_NODE_P node) const;
    bool not_only_in_default_domain(RNL_NODE_P node) const;
    // Picoseconds: host edges at the host's current corner, retiming edges at
    // corner index 0 of the run's corner list.
    int get_edge_delay(RNL_EDGE_P edge, TDB_MAXMIN maxmin, TDB_DELAY_EDGE delay_edge) const;
    // DEV_ILLEGAL_GLOBAL_ID when none; the handle must be of the view's kind.
    unsigned int get_re_gid_for_node(RNL_NODE_P node) const;

    // Confirm that a raw record matches the view's kind; a mismatch stops the
    // run with an internal error naming the record.
    void check_type(const TDB_NODE* node) const;
    void check_type(const RTM_NODE* node) const;
    void check_type(const RTM_EDGE* edge) const;
    void check_type(const TDB_EDGE* edge) const;

    // The view's edge for a host edge: the host edge itself in a TDB-based
    // view; in an RTM-based view its mapped retiming edge, or (with
    // RTM_NETLIST_EXPAND_TDB_RES) the synchronous fan-in between the ends'
    // counterparts; 1 when none stands for a clock edge or an asynchronous
    // edge into a register or latch.
    RNL_EDGE_P get_check_edge(const TDB_EDGE* tdb_edge) const;
    template <class RESULT, class ARG>
    RESULT get_check_edge(ARG edge) const;

private:
    const TDB_NETLIST* m_tdb_netlist = nullptr;
    const RTM_NETLIST* m_rtm_netlist = nullptr;
};

template <>
inline RNL_EDGE_P RNL_NETLIST::get_check_edge<RNL_EDGE_P, const TDB_EDGE*>(const TDB_EDGE* edge) const
{
    return get_check_edge(edge);
}

// "ID: SRC => DST" of a view edge, "<null>" for an absent edge or end.
template <>
void edge_string_name<RNL_EDGE_P, RNL_NETLIST>(RNL_EDGE_P edge, const RNL_NETLIST* rnl, std::string& out);

// The timing-node predicate shared by all components: a keeper, or (with
// RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES) a node the host timing
// analyzer gives a clock. False for null.
bool rtm_is_timing_node(const TDB_NODE* node);
// On a view handle: through the host node; a retiming-only node never is.
bool rtm_is_timing_node(RNL_NODE_P node, const RNL_NETLIST* rnl);
