// The retiming netlist: the retimer's own editable copy of the host timing
// netlist.
//
// Nodes and edges are small fixed records addressed by dense ids in paged
// stores (256 records per page) whose records never move; a freed id is
// reused (smallest first) and trailing free ids are trimmed. A node is
// host-backed (it mirrors one TDB_NODE and points at it) or retiming-only (a
// routing element or another object the host lacks: an atom id and a
// routing-element gid). An edge is host-backed (it keeps the host edge's id)
// or retiming-only (it keeps the routing-element hop it stands for, or -1).
//
// Lists hold ids: a node's fan-in list is ordered by fan-in type (clock 0,
// synchronous 1, asynchronous or combinational 2; the newest of a type
// first), its fan-out list has the newest edge first.
//
// The host-to-retiming id maps are plain vectors; a host id mapped a second
// time parks its earlier object until that object is deleted. Mapped ids may
// name freed slots; every lookup treats a free slot as absent.
//
// No lock: edits run on the calling thread only; lookups, list walks, names
// and delay queries are safe from parallel loops while nobody edits.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "host/tdb/tdb_chunked_vector.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class FIO_PATH;
class RTM_CORNER_MGR;
class RTM_DYGR;
class RTM_EDGE;
class RTM_KSF;
class RTM_NETLIST;
class RTM_NODE;

// ---------------------------------------------------------------------------
// Edge iterator and edge lists
// ---------------------------------------------------------------------------

// Walks a fan-in list (next-fan-in ids) or a fan-out list. A fan-in walk
// with a type filter other than 3 (any) ends where the type changes. Every
// end iterator is {null, -1, 3, 0}; iterators compare by edge id.
struct RTM_EDGE_ITER
{
    const RTM_NETLIST* m_netlist = nullptr;
    int m_edge_id = -1;
    TDB_EDGE_FANIN_TYPE m_type_filter = TDB_EDGE_FANIN_TYPE_ANY;
    unsigned char m_fanin = 0;

    RTM_EDGE_ITER() = default;
    RTM_EDGE_ITER(const RTM_NETLIST* netlist, int edge_id, TDB_EDGE_FANIN_TYPE filter, bool fanin)
        : m_netlist(netlist),
          m_edge_id(edge_id),
          m_type_filter(filter),
          m_fanin(fanin ? 1 : 0)
    {}

    // The current edge (find_edge of its id); null at the end.
    RTM_EDGE* operator*() const;
    RTM_EDGE_ITER& operator++();
    bool operator==(const RTM_EDGE_ITER& o) const { return m_edge_id == o.m_edge_id; }
    bool operator!=(const RTM_EDGE_ITER& o) const { return m_edge_id != o.m_edge_id; }

    // Follows next-fan-in ids from edge_id to the first edge of the type (-1
    // when none); -1 and the type 3 leave the id as it is.
    static void find_first_fanin_edge_of_type(const RTM_NETLIST* netlist, int& edge_id, TDB_EDGE_FANIN_TYPE type);
};

class RTM_FANIN_EDGE_GROUP
{
public:
    int head() const { return m_head; }
    bool empty() const { return m_head == -1; }

    // Links the edge in type order: before the first edge whose type is not
    // less than its own.
    void add_edge(RTM_NETLIST* netlist, RTM_EDGE* edge);
    // Unlinks the edge and clears its fan-in links; nothing for a null edge
    // or an empty list.
    void remove_edge(RTM_NETLIST* netlist, RTM_EDGE* edge);
    // Whether the edge is in the run of the type (the whole list for 3).
    bool found(const RTM_NETLIST* netlist, const RTM_EDGE* edge, TDB_EDGE_FANIN_TYPE type) const;
    RTM_EDGE* find_edge_with_source(const RTM_NETLIST* netlist, const RTM_NODE* src, TDB_EDGE_FANIN_TYPE type) const;
    int size(const RTM_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ANY) const;
    // First edge of the run of the type.
    RTM_EDGE_ITER begin(const RTM_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ANY) const;

private:
    friend class RTM_NODE;
    int m_head = -1;
};

class RTM_FANOUT_EDGE_GROUP
{
public:
    int head() const { return m_head; }
    bool empty() const { return m_head == -1; }

    // Links the edge at the head.
    void add_edge(RTM_NETLIST* netlist, RTM_EDGE* edge);
    void remove_edge(RTM_NETLIST* netlist, RTM_EDGE* edge);
    int size(const RTM_NETLIST* netlist) const;
    bool found(const RTM_NETLIST* netlist, const RTM_EDGE* edge) const;
    RTM_EDGE* find_edge_with_destination(const RTM_NETLIST* netlist, const RTM_NODE* dst) const;
    RTM_EDGE_ITER begin(const RTM_NETLIST* netlist) const;

private:
    friend class RTM_NODE;
    int m_head = -1;
};

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

class RTM_NODE
{
public:
    // Node flag word.
    static constexpr unsigned int FLAG_TDB_BACKED = 0x4u;
    static constexpr unsigned int FLAG_HAS_CONSTRAINTS = 0x8u;
    static constexpr unsigned int FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN = 0x10u;
    static constexpr unsigned int FLAG_NOT_OK_TO_MODIFY = 0x20u;
    // Bits that are the engine's own, never taken from the host node.
    static constexpr unsigned int OWN_FLAGS = 0x3Cu;

    int get_id() const { return m_id; }
    int get_debug_id() const { return m_id; }
    void set_debug_id(int id) { m_id = id; }

    unsigned int get_flags() const { return m_flags; }
    void set_flags(unsigned int flags) { m_flags = flags; }
    void add_flags(unsigned int flags) { m_flags |= flags; }
    bool is_tdb_backed() const { return (m_flags & FLAG_TDB_BACKED) != 0; }
    bool is_reg() const { return (m_flags & TDB_NODE_FLAG_REG) != 0; }
    bool is_reg_or_latch() const { return (m_flags & (TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH)) != 0; }

    // Fills the record: from the host node when given (host flags less 0x3C,
    // plus 0x04), else retiming-only with the atom's id (all ones without
    // atom) and the gid. Id and lists are left alone.
    void init(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, unsigned int gid);

    // The host node of a host-backed node, else null.
    const TDB_NODE* get_tdb_node(const TDB_NETLIST* netlist = nullptr) const
    {
        (void)netlist;
        return is_tdb_backed() ? m_link.m_tdb_node : nullptr;
    }
    // Stored fields of a retiming-only node.
    unsigned int get_atom_id() const { return is_tdb_backed() ? 0xFFFFFFFFu : m_link.m_ro.m_atom_id; }
    unsigned int get_gid() const { return is_tdb_backed() ? DEV_ILLEGAL_GLOBAL_ID : m_link.m_ro.m_gid; }
    // The node's atom: through the host for a host-backed node, else the
    // atom of the host cell with the stored atom id; null when none.
    CDB_ATOM_NODE* get_atom(const RTM_NETLIST* netlist) const;

    RTM_FANIN_EDGE_GROUP& fanin_edges() { return m_fanin; }
    const RTM_FANIN_EDGE_GROUP& fanin_edges() const { return m_fanin; }
    RTM_FANOUT_EDGE_GROUP& fanout_edges() { return m_fanout; }
    const RTM_FANOUT_EDGE_GROUP& fanout_edges() const { return m_fanout; }
    bool all_fanin_edges_empty() const { return m_fanin.empty(); }
    bool fanin_edges_empty() const { return m_fanin.empty(); }
    bool fanout_edges_empty() const { return m_fanout.empty(); }
    int fanin_edges_size(const RTM_NETLIST* netlist) const { return m_fanin.size(netlist); }
    int fanout_edges_size(const RTM_NETLIST* netlist) const { return m_fanout.size(netlist); }
    int deprecated_synch_edges_size(const RTM_NETLIST* netlist) const;
    int deprecated_clock_edges_size(const RTM_NETLIST* netlist) const
    {
        return m_fanin.size(netlist, TDB_EDGE_FANIN_TYPE_CLOCK);
    }

    // Synchronous inputs: for a register or latch the run of type-1 fan-ins,
    // for any other node every fan-in.
    std::pair<RTM_EDGE_ITER, RTM_EDGE_ITER> synch_edges(const RTM_NETLIST* netlist) const;
    // Among the synchronous inputs from src: the first without "scc", else
    // the last match; null when none.
    RTM_EDGE* synch_edges_find_edge_with_source(const RTM_NETLIST* netlist, const RTM_NODE* src) const;
    // The same rule over the fan-out list, matching the destination.
    RTM_EDGE* fanout_edges_find_edge_with_destination(const RTM_NETLIST* netlist, const RTM_NODE* dst) const;

    // The printable name (host-backed: the host node's name; retiming-only:
    // the atom path, "~_" or "~", and the location text; else "rtm_node:ID").
    void get_string_name(const RTM_NETLIST* netlist, std::string& out) const;
    std::string get_string_name(const RTM_NETLIST* netlist) const;
    // "R" + id for a host-backed register or latch, "C" + id otherwise.
    std::string xml_id(const RTM_NETLIST* netlist) const;
    // One "node" element with its fan-in and fan-out elements.
    void dump(std::ostream& os, const RTM_NETLIST* netlist) const;

private:
    friend class RTM_NETLIST;

    RTM_FANIN_EDGE_GROUP m_fanin;
    RTM_FANOUT_EDGE_GROUP m_fanout;
    int m_id = TDB_ILLEGAL_ID;
    unsigned int m_flags = 0;
    union LINK
    {
        const TDB_NODE* m_tdb_node;
        struct
        {
            unsigned int m_atom_id;
            unsigned int m_gid;
        } m_ro;
    } m_link = {nullptr};
};
// The ids and flags fill the link's alignment: no padding.
static_assert(sizeof(RTM_NODE) == 24, "RTM_NODE packs into three words");

// ---------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------

class RTM_EDGE
{
public:
    static constexpr unsigned int FLAG_TDB_BACKED = 0x4u;

    int get_id() const { return m_id; }
    int get_debug_id() const { return m_id; }
    void set_debug_id(int id) { m_id = id; }

    unsigned int get_flags() const { return m_flags; }
    void set_flags(unsigned int flags) { m_flags = flags; }
    void add_flags(unsigned int flags) { m_flags |= flags; }
    bool is_tdb_backed() const { return (m_flags & FLAG_TDB_BACKED) != 0; }
    TDB_EDGE_FANIN_TYPE get_fanin_type() const
    {
        return static_cast<TDB_EDGE_FANIN_TYPE>((m_flags & TDB_EDGE_FANIN_TYPE_MASK) >> TDB_EDGE_FANIN_TYPE_SHIFT);
    }
    void set_fanin_type(TDB_EDGE_FANIN_TYPE type)
    {
        m_flags = (m_flags & ~TDB_EDGE_FANIN_TYPE_MASK) |
                  ((static_cast<unsigned int>(type) << TDB_EDGE_FANIN_TYPE_SHIFT) & TDB_EDGE_FANIN_TYPE_MASK);
    }
    int get_unateness() const
    {
        return static_cast<int>((m_flags & TDB_EDGE_UNATENESS_MASK) >> TDB_EDGE_UNATENESS_SHIFT);
    }

    int get_src_id() const { return m_src_id; }
    int get_dst_id() const { return m_dst_id; }
    // Only the end id; the caller relinks the edge in the nodes' lists.
    int get_next_fanout_id() const { return m_next_fanout_id; }
    int get_next_fanin_id() const { return m_next_fanin_id; }
    int get_prev_fanout_id() const { return m_prev_fanout_id; }
    int get_prev_fanin_id() const { return m_prev_fanin_id; }
    RTM_NODE* get_src_node(const RTM_NETLIST* netlist) const;
    RTM_NODE* get_dst_node(const RTM_NETLIST* netlist) const;
    // Sets an end id without touching any list; -1 clears it. Setting an end
    // that is set already is an internal error.
    void set_src_node_id(int id);
    void set_dst_node_id(int id);

    // Host edge id of a host-backed edge, else -1.
    int get_tdb_edge_id() const { return is_tdb_backed() ? m_tdb_or_hop_id : -1; }
    // The hop id field (meaningful for edges that are not host-backed).
    int get_re_hop_id() const { return m_tdb_or_hop_id; }
    // The live host edge of a host-backed edge; null otherwise or when the
    // host slot is missing or free.
    TDB_EDGE* get_tdb_edge(const TDB_NETLIST* netlist) const;

    // The bits that are not edge properties of their own: never copied
    // wholesale from a host edge and left out of comparisons and flag texts.
    static constexpr unsigned int ignore_edge_flags() { return 0x19D824u; }
    // "cut,added_tpd,..." in a fixed order; leftover bits as "%u".
    static std::string get_edge_flag_string(unsigned int flags);

    // Delays at corner index `corner` (a position in the corner manager's
    // list): max rise, min rise, max fall, min fall.
    void get_4_delays(int& max_rise, int& min_rise, int& max_fall, int& min_fall, unsigned long corner,
                      const RTM_NETLIST* netlist) const;
    int get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE delay_edge, unsigned long corner, const RTM_NETLIST* netlist) const;
    MC_MICRO_DELAYS get_mc_delays(const RTM_NETLIST* netlist) const;
    // The first `count` corners' delays into out[0..count), each as
    // get_4_delays gives it; the edge's source of delays is found once.
    void get_corner_delays(MICRO_DELAYS* out, unsigned long count, const RTM_NETLIST* netlist) const;
    // Into the edge's own record, which must exist.
    void set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, unsigned long corner,
                      RTM_NETLIST* netlist);

    // One "fanin" or "fanout" element.
    void dump(std::ostream& os, const RTM_NETLIST* netlist, bool as_fanin) const;

private:
    friend class RTM_NETLIST;
    friend class RTM_FANIN_EDGE_GROUP;
    friend class RTM_FANOUT_EDGE_GROUP;

    // The host edge answering for this one (its own, else a borrowed one),
    // null when none is live.
    const TDB_EDGE* l_answering_tdb_edge(const RTM_NETLIST* netlist) const;

    int m_id = TDB_ILLEGAL_ID;
    int m_tdb_or_hop_id = -1;
    int m_src_id = -1;
    int m_dst_id = -1;
    int m_next_fanout_id = -1;
    int m_next_fanin_id = -1;
    int m_prev_fanout_id = -1;
    int m_prev_fanin_id = -1;
    unsigned int m_flags = 0;
};

// ---------------------------------------------------------------------------
// Host observer
// ---------------------------------------------------------------------------

// Mirrors host edge deletions: attached by the timing-netlist manager around
// its own host edits only. The base destructor detaches it from every host
// callback manager, so a destroyed netlist is never called back.
class RTM_NETLIST_TDB_CALLBACK : public TDB_CALLBACK_INTERFACE
{
public:
    explicit RTM_NETLIST_TDB_CALLBACK(RTM_NETLIST* netlist) : m_rtm_netlist(netlist) {}
    RTM_NETLIST_TDB_CALLBACK(const RTM_NETLIST_TDB_CALLBACK&) = delete;
    RTM_NETLIST_TDB_CALLBACK& operator=(const RTM_NETLIST_TDB_CALLBACK&) = delete;
    ~RTM_NETLIST_TDB_CALLBACK() override = default;

    void tdb_callback_edge_delete(TDB_EDGE* tdb_edge, TDB_NETLIST* tdb_netlist) override;

    // Attaches to (detaches from) the netlist's host netlist for structural
    // edits.
    void attach_or_detach_observers(bool attach);
    // Whether the observer is attached to any host callback manager.
    bool is_attached() const { return !m_active_callback_mgrs.empty(); }

private:
    RTM_NETLIST* m_rtm_netlist;
};

// ---------------------------------------------------------------------------
// The netlist
// ---------------------------------------------------------------------------

class RTM_NETLIST
{
public:
    RTM_NETLIST(const RTM_CORNER_MGR* corner_mgr, const RTM_DYGR* dygr);
    ~RTM_NETLIST();
    RTM_NETLIST(const RTM_NETLIST&) = delete;
    RTM_NETLIST& operator=(const RTM_NETLIST&) = delete;

    // --- Building (from the host netlist) -------------------------------------
    // Clears the netlist and mirrors every live host node and every host
    // fan-in edge of a live node; retiming ids follow host ids.
    void initialize(const TDB_NETLIST* tdb);
    // Sets the restriction flags 0x08, 0x10 and 0x20 of every node and
    // propagates them into the retiming-only nodes feeding it (not with
    // `non_re_mode`, which asserts there are none). Flags are never cleared.
    void set_extra_flags(const RTM_KSF* ksf, bool non_re_mode);
    // Refreshes the worst-case-slack markers from the host's slacks.
    void update_rtm_edge_wc_slacks_from_tdb();
    // Clears the markers of the retiming-only fan-in cone of `node` when
    // `wc_slack` is a real slack.
    void propagate_edge_wc_slack(int wc_slack, const RTM_NODE* node);
    // The same with the caller's stack (left empty).
    void propagate_edge_wc_slack(int wc_slack, const RTM_NODE* node, std::vector<int>& stack);
    // Sets the marker of the retiming edge standing for the host edge.
    void copy_wc_slack(const TDB_EDGE* tdb_edge);

    // --- Lookups -----------------------------------------------------------------
    // Null for a free slot; an id outside the store is an internal error.
    // Inline: the lookups sit in every walk of the netlist.
    RTM_NODE* find_node(int rtm_node_id) const
    {
        if (rtm_node_id < 0 || rtm_node_id >= m_rtm_nodes.size()) l_report_bad_node_id();
        return m_rtm_nodes.find(rtm_node_id);
    }
    RTM_EDGE* find_edge(int rtm_edge_id) const
    {
        if (rtm_edge_id < 0 || rtm_edge_id >= m_rtm_edges.size()) l_report_bad_edge_id();
        return m_rtm_edges.find(rtm_edge_id);
    }
    int get_num_nodes() const { return m_rtm_nodes.size(); }
    int get_num_edges() const { return m_rtm_edges.size(); }
    const TDB_CHUNKED_VECTOR<RTM_NODE>& node_store() const { return m_rtm_nodes; }
    const TDB_CHUNKED_VECTOR<RTM_EDGE>& edge_store() const { return m_rtm_edges; }

    RTM_NODE* rtm_node_from_tdb_node(const TDB_NODE* tdb_node) const;
    RTM_EDGE* rtm_edge_from_tdb_edge(const TDB_EDGE* tdb_edge) const;
    const TDB_NODE* tdb_node_from_rtm_node(const RTM_NODE* rtm_node) const;
    RTM_NODE* get_rtm_node_from_iterm(const CDB_ATOM_ITERM* iterm) const;
    RTM_NODE* get_rtm_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;
    // The parked object of a host id, -1 when none.
    int get_reused_tdb_node_mapping(int tdb_node_id) const;
    int get_reused_tdb_edge_mapping(int tdb_edge_id) const;

    const TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }
    const RTM_CORNER_MGR* get_rtm_corner_mgr() const { return m_rtm_corner_mgr; }
    const RTM_DYGR* get_rtm_dygr() const { return m_rtm_dygr; }

    // Counterparts across the two netlists, through the id maps and, for
    // objects without a direct mirror, the routing-element gids. Null for a
    // null argument.
    template <class RESULT, class ARG>
    RESULT* get_any_node_for_test(const ARG* node) const;
    template <class RESULT, class ARG>
    RESULT* get_any_edge_for_test(const ARG* edge) const;

    // --- Editing -------------------------------------------------------------------
    RTM_NODE* create_node(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, unsigned int gid);
    // Either node may be null. A host edge and a hop id together are an
    // internal error.
    RTM_EDGE* create_edge(RTM_NODE* src, RTM_NODE* dst, const TDB_EDGE* tdb_edge, int re_hop_id);
    RTM_EDGE* create_edge(RTM_NODE* src, RTM_NODE* dst, int re_hop_id);
    // Between the nodes mapped for the host edge's ends (null where unmapped).
    RTM_EDGE* create_edge(const TDB_EDGE* tdb_edge);
    void delete_edge(RTM_EDGE* edge);
    void remove_synch_edges(RTM_NODE* node);
    void remove_fanouts(RTM_NODE* node);
    // Frees an isolated node with its host mapping and gids.
    void remove_node_from_netlist(RTM_NODE* node);
    void move_fanouts(RTM_NODE* from, RTM_NODE* to);
    void move_synch_edges(RTM_NODE* from, RTM_NODE* to);

    // --- Routing-element gids and hops -----------------------------------------------
    void register_rtm_node_with_re_gid(const RTM_NODE* node, unsigned int gid);
    void register_tdb_node_with_re_gid(const TDB_NODE* tdb_node, unsigned int gid);
    RTM_NODE* get_node_for_re_gid(unsigned int gid) const;
    unsigned int get_re_gid_for_node(const RTM_NODE* node) const;
    // 0 or 1 for a hop with a parent (whether it inverts relative to it), the
    // hop's own unateness for a root hop.
    int get_re_hop_unateness(int re_hop_id) const;

    // --- Delays ----------------------------------------------------------------------
    void allocate_internal_delays(int rtm_edge_id);
    void copy_to_internal_delays(const TDB_EDGE* tdb_edge, int rtm_edge_id);
    void free_internal_delays(int rtm_edge_id);
    // The edge's own record, null when none.
    const MC_MICRO_DELAYS* get_internal_delays(int rtm_edge_id) const;
    // The borrowed-delay map: an edge that is not host-backed reads the
    // delays of this host edge (written when host edges are absorbed).
    void set_borrowed_tdb_edge_id(int rtm_edge_id, int tdb_edge_id);
    int get_borrowed_tdb_edge_id(int rtm_edge_id) const;

    // --- Worst-case-slack markers and state -----------------------------------------
    // Whether the edge's worst-case slack is the no-constraint value; an id
    // beyond the markers throws std::out_of_range.
    bool edge_wc_slack_is_max(int rtm_edge_id) const
    {
        return m_edge_wc_slack_is_max.at(static_cast<unsigned int>(rtm_edge_id));
    }
    const KTL_BOOL_VECTOR& get_edge_wc_slack_is_max() const { return m_edge_wc_slack_is_max; }
    bool is_res_expanded() const { return m_is_res_expanded; }
    void set_res_expanded(bool on) { m_is_res_expanded = on; }
    RTM_NETLIST_TDB_CALLBACK& get_tdb_callback() { return m_tdb_callback; }
    const RTM_NETLIST_TDB_CALLBACK& get_tdb_callback() const { return m_tdb_callback; }

    // --- Following host edits ----------------------------------------------------------
    // Copies the host edges the timing analyzer added ("added_tpd") that have
    // no counterpart yet: between mapped nodes as host-backed edges, else,
    // through the ends' routing-element gids, as retiming-only edges that
    // borrow the host edge's delays. Checks that mapped edges carry the same
    // "added_tpd"/"scc" marks as their host edges (a developer assertion).
    // Creates no nodes. Needs RTM_NETLIST_EXPAND_TDB_RES or
    // RTM_NETLIST_ALWAYS_DO_STA_UPDATE.
    void handle_added_edges();
    // Self-test against the host netlist: nodes matched by name, kinds, gids
    // and correspondences (contradictions are internal errors), then every
    // fan-in edge's type, flags, unateness, worst-case-slack state and
    // per-corner delays. Differences are logged and reported together:
    // fatal with both netlists dumped ("compare_to_tdb_fail.tdb.xml",
    // "compare_to_tdb_fail.rtm.xml") while the INI key
    // "rtm_compare_to_tdb_fatal" is on, else one "[Bypassed IE] " line.
    void compare_to_tdb() const;

    // --- Dump ----------------------------------------------------------------------
    // The whole netlist as an XML document.
    void dump(std::ostream& os) const;
    // Into a file (truncated); a file that cannot be opened only gets the
    // debug line "Open failed: %s".
    void dump(FIO_PATH* path) const;

private:
    friend class RTM_NODE;
    friend class RTM_EDGE;

    using ID_MAP = KTL_HASH_LITE<int, int>;

    RTM_NODE* l_alloc_node();
    RTM_EDGE* l_alloc_edge();
    void l_set_wc_slack_marker(int rtm_edge_id, bool is_max);
    void l_reset_hash_containers();
    void l_unlink_fanout(RTM_EDGE* edge);
    void l_unlink_fanin(RTM_EDGE* edge);
    MC_MICRO_DELAYS* l_internal_delays(int rtm_edge_id) const;

    [[noreturn]] static void l_report_bad_node_id();
    [[noreturn]] static void l_report_bad_edge_id();

    TDB_CHUNKED_VECTOR<RTM_NODE> m_rtm_nodes;
    TDB_CHUNKED_VECTOR<RTM_EDGE> m_rtm_edges;
    std::vector<int> m_tdb_node_id_to_rtm_node_id;
    std::vector<int> m_tdb_edge_id_to_rtm_edge_id;
    KTL_HASH_LITE<unsigned int, int> m_gid_to_rtm_node_id;
    KTL_HASH_LITE<int, unsigned int> m_rtm_node_id_to_other_drix_gid;
    ID_MAP m_reused_tdb_edge_mappings;
    ID_MAP m_reused_tdb_node_mappings;
    // Edge id to its own per-corner delays.
    KTL_HASH_LITE<int, MC_MICRO_DELAYS> m_internal_delays;
    ID_MAP m_rtm_edge_id_to_borrowed_tdb_edge_id;
    KTL_BOOL_VECTOR m_edge_wc_slack_is_max;
    bool m_is_res_expanded = false;
    RTM_NETLIST_TDB_CALLBACK m_tdb_callback;
    const TDB_NETLIST* m_tdb_netlist = nullptr;
    const RTM_DYGR* m_rtm_dygr;
    const RTM_CORNER_MGR* m_rtm_corner_mgr;
};

template <>
RTM_NODE* RTM_NETLIST::get_any_node_for_test<RTM_NODE, TDB_NODE>(const TDB_NODE* tdb_node) const;
template <>
TDB_NODE* RTM_NETLIST::get_any_node_for_test<TDB_NODE, RTM_NODE>(const RTM_NODE* rtm_node) const;
template <>
TDB_EDGE* RTM_NETLIST::get_any_edge_for_test<TDB_EDGE, RTM_EDGE>(const RTM_EDGE* rtm_edge) const;
template <>
RTM_EDGE* RTM_NETLIST::get_any_edge_for_test<RTM_EDGE, TDB_EDGE>(const TDB_EDGE* tdb_edge) const;
