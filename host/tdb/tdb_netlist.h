// Host timing netlist: nodes and edges in id-addressed paged stores, fan-in
// lists ordered by fan-in type, fan-out lists, per-corner edge delays, timing
// cells, routing-element hops and the gid registry, and observers that are told
// of structural edits synchronously.
//
// Reads are safe from several threads at once; edits are not, and must not
// overlap reads.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "h/ktl_callback_sys.h"
#include "h/ktl_paged_vector_sys.h"
#include "host/ktl/ktl_callback_mgr.h"
#include "host/tdb/tdb_chunked_vector.h"
#include "host/tdb/tdb_term_table.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class HDB_INSTANCE_NAME;
class TDB_NETLIST;
class TDB_NODE;
class TDB_EDGE;
class TDB_NETLIST_CELL;
class TDB_CORNER_MANAGER;
class TDB_RE_HOP_MANAGER;
class TDB_DISK_COPY;

#ifndef DEV_ILLEGAL_GLOBAL_ID
#define DEV_ILLEGAL_GLOBAL_ID 0xFFFFFFFFu
#endif

namespace KGL {
constexpr int INVALID_ID = -1;
}

// A missing delay, and an edge without a timing constraint.
constexpr int TDB_MISSING_DELAY = static_cast<int>(0x80000001u);
constexpr int TDB_UNCONSTRAINED_SLACK = 0x7FFFFFFF;
// Corners an edge keeps delays for.
constexpr int TDB_MAX_CORNERS = 4;

enum TDB_EDGE_FANIN_TYPE
{
    TDB_EDGE_FANIN_TYPE_CLOCK = 0,
    TDB_EDGE_FANIN_TYPE_SYNCH = 1,
    TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB = 2,
    TDB_EDGE_FANIN_TYPE_ANY = 3,
};

// The timing node types the engine tells apart: a node with an input term
// is an input pin, one with only an output term an output pin, any other a
// buried node.
enum TDB_NODE_TYPE
{
    TDB_IPIN_TYPE = 0,
    TDB_OPIN_TYPE = 1,
    TDB_BURIED_TYPE = 3,
};

enum TDB_MAXMIN
{
    TDB_MAX = 0,
    TDB_MIN = 1,
};

// Delay selectors of TDB_EDGE::get_delay. Selectors 5 (rise) and 4 and 6
// (fall) read like 0 and 1.
enum TDB_DELAY_EDGE
{
    TDB_DELAY_EDGE_RISE = 0,
    TDB_DELAY_EDGE_FALL = 1,
    // The worse of rise and fall: the larger max, the smaller min delay.
    TDB_DELAY_EDGE_BOTH = 2,
    // The larger of the rise and fall delays.
    TDB_DELAY_EDGE_RISE_OR_FALL = 3,
};

// The eight-value view of an edge's delays in one corner: T[4m + 2i + o], m
// 0 max or 1 min, i the input and o the output transition (0 rise, 1 fall).
// An edge keeps four delays per corner, one per output transition and
// max/min; the view gives each of them for both input transitions (T0 = T2
// = max rise, T1 = T3 = max fall, T4 = T6 = min rise, T5 = T7 = min fall).
// Positive-unate arcs are T0, T3, T4 and T7, negative-unate ones T1, T2, T5
// and T6.
using TDB_ALL_DELAYS = std::array<int, 8>;

// Observer lists of a netlist. Structural edits (node and edge creation and
// deletion, end swaps) go to TDB_CALLBACK_TYPE_NETLIST.
enum TDB_CALLBACK_TYPE
{
    TDB_CALLBACK_TYPE_CORNER = 0,
    TDB_CALLBACK_TYPE_DELAY = 1,
    TDB_CALLBACK_TYPE_CELL = 2,
    TDB_CALLBACK_TYPE_NETLIST = 3,
    TDB_NUM_CALLBACK_TYPES = 4,
};

// Unateness of an edge (bits 14-15 of its flag word).
enum CDB_UNATENESS_ENUM
{
    CDB_UNATENESS_POS = 0,
    CDB_UNATENESS_NEG = 1,
    CDB_UNATENESS_NON = 2,
};

// Node flag word.
constexpr unsigned int TDB_NODE_FLAG_PIN = 0x4000u;
constexpr unsigned int TDB_NODE_FLAG_REG = 0x8000u;
constexpr unsigned int TDB_NODE_FLAG_LATCH = 0x10000u;
constexpr unsigned int TDB_NODE_KEEPER_MASK = 0x1C000u;
constexpr unsigned int TDB_NODE_FLAG_NEVER_ENTERED = 0x200000u;
// A timing assignment (a user timing constraint on the node itself) applies
// to the node; set by the host when it reads the assignments.
constexpr unsigned int TDB_NODE_FLAG_TIMING_ASSIGNMENT = 0x400000u;
constexpr unsigned int TDB_NODE_FLAG_SCC = 0x20000000u;

// Edge flag word.
constexpr unsigned int TDB_EDGE_FLAG_CUT = 0x1u;
constexpr unsigned int TDB_EDGE_FLAG_ADDED_TPD = 0x2u;
constexpr unsigned int TDB_EDGE_FLAG_TRACK_SLACK_RATIO = 0x2000u;
constexpr unsigned int TDB_EDGE_UNATENESS_MASK = 0xC000u;
constexpr int TDB_EDGE_UNATENESS_SHIFT = 14;
constexpr unsigned int TDB_EDGE_FLAG_IN_CELL = 0x10000u;
constexpr unsigned int TDB_EDGE_FLAG_CUT_BY_STA = 0x40000u;
constexpr unsigned int TDB_EDGE_FANIN_TYPE_MASK = 0x180000u;
constexpr int TDB_EDGE_FANIN_TYPE_SHIFT = 19;
constexpr unsigned int TDB_EDGE_FLAG_SCC_EXIT = 0x08000000u;
constexpr unsigned int TDB_EDGE_FLAG_SCC_ENTRY = 0x10000000u;
constexpr unsigned int TDB_EDGE_FLAG_SCC = 0x20000000u;

// Kinds of register micro delays (the host's numbering).
enum TDB_MICRO_DELAY_TYPE
{
    TDB_MICRO_TCO = 0,
    TDB_MICRO_TSU = 1,
    TDB_MICRO_TMIN = 2,  // minimum delay through the register
    TDB_MICRO_TH = 3,
    TDB_NUM_MICRO_DELAY_TYPES = 4,
};

// ---------------------------------------------------------------------------
// Corners and timing models
// ---------------------------------------------------------------------------

class TDB_CORNER
{
public:
    // `process` empty: the corner's name.
    TDB_CORNER(int index, std::string name, std::string process = {}, int temperature = 85, int voltage_mv = 900)
        : m_index(index),
          m_name(std::move(name)),
          m_process(process.empty() ? m_name : std::move(process)),
          m_temperature(temperature),
          m_voltage_mv(voltage_mv)
    {}

    // Position in the netlist's corner list; the delay tables are indexed by it.
    int get_index() const { return m_index; }
    const std::string& get_name() const { return m_name; }
    // The operating conditions of the timing model the corner stands for:
    // the process corner ("slow", "fast"), the temperature in C and the
    // supply voltage in mV.
    const std::string& get_process() const { return m_process; }
    int get_temperature() const { return m_temperature; }
    int get_voltage() const { return m_voltage_mv; }
    std::string get_debug_string() const;
    bool operator==(const TDB_CORNER& o) const { return m_index == o.m_index && m_name == o.m_name; }
    bool operator!=(const TDB_CORNER& o) const { return !(*this == o); }

private:
    int m_index;
    std::string m_name;
    std::string m_process;
    int m_temperature;
    int m_voltage_mv;
};

// A timing model: a corner of a speed grade, as the delay annotator loads it.
class TDB_TIMING_MODEL
{
public:
    TDB_TIMING_MODEL() = default;
    TDB_TIMING_MODEL(int corner_index, std::string corner_name, int speed_grade = 1, int temperature = 85,
                     int voltage_mv = 900)
        : m_corner_index(corner_index),
          m_speed_grade(speed_grade),
          m_temperature(temperature),
          m_voltage_mv(voltage_mv),
          m_corner_name(std::move(corner_name))
    {}

    // The timing-model enumeration of the model: its position in the part's
    // model list (the netlist's corners), -1 for a model the part lacks.
    int get_corner() const { return m_corner_index; }
    int get_speed_grade() const { return m_speed_grade; }
    int get_temperature() const { return m_temperature; }
    // Another operating condition gives another model of the part: the
    // enumeration follows (TDB_MANAGER::get_part_timing_models).
    void set_temperature(int temperature);
    // The process corner ("slow", "fast").
    const std::string& get_corner_name() const { return m_corner_name; }
    // The device family of the model (28, the stand-in's).
    int get_family() const { return m_family; }
    int get_voltage() const { return m_voltage_mv; }
    void set_voltage(int voltage_mv);
    std::string get_debug_string() const;
    // The model as the compile's reports name it: "<corner> <voltage>mV
    // <temperature>C Model".
    std::string get_descriptive_string() const;

    // Voltage identification: the VID voltage of a speed grade of a part (0
    // when the host has none) and whether a voltage is a VID voltage of a
    // family. No part has VID voltages unless the host registers them.
    static int get_vid_voltage(int speed_grade, int part);
    static bool is_vid_voltage(int family, int voltage_mv);
    // Host-side API.
    static void set_vid_voltage(int speed_grade, int part, int voltage_mv, int family = 28);
    static void clear_vid_voltages();
    bool operator==(const TDB_TIMING_MODEL& o) const;
    bool operator!=(const TDB_TIMING_MODEL& o) const { return !(*this == o); }
    // Lexicographic over the descriptor fields in order, then the name.
    bool operator<(const TDB_TIMING_MODEL& o) const;

private:
    void l_resolve_corner();

    int m_corner_index = 0;
    int m_speed_grade = 1;
    int m_temperature = 85;
    int m_voltage_mv = 900;
    int m_kind = 0;
    int m_reserved = 0;
    int m_family = 28;
    std::string m_corner_name;
};

// ---------------------------------------------------------------------------
// Edge lists and iterators
// ---------------------------------------------------------------------------

// Walks a fan-in list (next-fan-in ids) or a fan-out list (next-fan-out ids).
// A fan-in walk with a type filter other than ANY ends where the type changes.
struct TDB_EDGE_ITER
{
    const TDB_NETLIST* m_netlist = nullptr;
    int m_edge_id = -1;
    TDB_EDGE_FANIN_TYPE m_type_filter = TDB_EDGE_FANIN_TYPE_ANY;
    unsigned char m_fanin = 0;

    TDB_EDGE_ITER() = default;
    TDB_EDGE_ITER(const TDB_NETLIST* netlist, int edge_id, TDB_EDGE_FANIN_TYPE filter, bool fanin)
        : m_netlist(netlist),
          m_edge_id(edge_id),
          m_type_filter(filter),
          m_fanin(fanin ? 1 : 0)
    {}

    // The edge, or null at the end or for an id that no longer resolves.
    TDB_EDGE* operator*() const;
    TDB_EDGE_ITER& operator++();
    bool operator==(const TDB_EDGE_ITER& o) const { return m_edge_id == o.m_edge_id; }
    bool operator!=(const TDB_EDGE_ITER& o) const { return m_edge_id != o.m_edge_id; }
};

struct TDB_EDGE_FANIN_ITER
{
    // Follows next-fan-in ids from edge_id to the first edge of the type (-1
    // when none); an id of -1 or the type ANY is left as it is.
    static void find_first_fanin_edge_of_type(const TDB_NETLIST* netlist, int& edge_id, TDB_EDGE_FANIN_TYPE type);
};

// Fan-in list of a node: kept in type order (clock, synch, async/comb); among
// edges of one type the newest is first. A view made by TDB_NODE::fanin_edges
// (the node keeps only the head).
class TDB_FANIN_EDGE_GROUP
{
public:
    TDB_FANIN_EDGE_GROUP() = default;
    int head() const { return m_head; }
    bool empty() const { return m_head == -1; }
    // Length of the run of the type (the whole list for ANY).
    int size(TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ANY) const;
    // First edge of the run of the type whose source is src, else null.
    TDB_EDGE* find_edge_with_source(const TDB_NODE* src, TDB_EDGE_FANIN_TYPE type) const;
    TDB_EDGE* find_edge_with_source(const TDB_NETLIST* netlist, const TDB_NODE* src, TDB_EDGE_FANIN_TYPE type) const;
    bool found(const TDB_EDGE* edge, TDB_EDGE_FANIN_TYPE type) const;
    TDB_EDGE_ITER begin(TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ANY) const;

private:
    friend class TDB_NETLIST;
    friend class TDB_NODE;
    friend class TDB_DISK_COPY;
    TDB_FANIN_EDGE_GROUP(TDB_NETLIST* netlist, int head) : m_netlist(netlist), m_head(head) {}
    void add_edge(TDB_EDGE* edge);
    void remove_edge(TDB_EDGE* edge);

    TDB_NETLIST* m_netlist = nullptr;
    int m_head = -1;
};

// Fan-out list of a node: new edges go to the head. A view, as the fan-in
// list is.
class TDB_FANOUT_EDGE_GROUP
{
public:
    TDB_FANOUT_EDGE_GROUP() = default;
    int head() const { return m_head; }
    bool empty() const { return m_head == -1; }
    int size() const;
    TDB_EDGE* find_edge_with_destination(const TDB_NODE* dst) const;
    bool found(const TDB_EDGE* edge) const;
    TDB_EDGE_ITER begin() const;

private:
    friend class TDB_NETLIST;
    friend class TDB_NODE;
    friend class TDB_DISK_COPY;
    TDB_FANOUT_EDGE_GROUP(TDB_NETLIST* netlist, int head) : m_netlist(netlist), m_head(head) {}
    void add_edge(TDB_EDGE* edge);
    void remove_edge(TDB_EDGE* edge);

    TDB_NETLIST* m_netlist = nullptr;
    int m_head = -1;
};

// ---------------------------------------------------------------------------
// Nodes and edges
// ---------------------------------------------------------------------------

// A node name as its netlist keeps it: the start of another name, then
// characters of its own.
struct TDB_NAME_VIEW
{
    std::string_view head;
    std::string_view tail;

    std::string str() const
    {
        std::string s;
        s.reserve(head.size() + tail.size());
        s.append(head).append(tail);
        return s;
    }
    bool operator==(std::string_view s) const
    {
        return s.size() == head.size() + tail.size() && s.compare(0, head.size(), head) == 0 &&
               s.compare(head.size(), tail.size(), tail) == 0;
    }
};

class TDB_NODE
{
public:
    int get_id() const { return m_id; }
    int get_debug_id() const { return m_id; }
    void set_debug_id(int id) { m_id = id; }
    // The netlist the node belongs to (its store page names it); null for a
    // node made outside one.
    TDB_NETLIST* get_netlist() const;

    unsigned int get_flags() const { return m_flags; }
    void set_flags(unsigned int flags) { m_flags = flags; }
    void add_flags(unsigned int flags) { m_flags |= flags; }
    void clear_flags(unsigned int flags) { m_flags &= ~flags; }
    bool is_pin() const { return (m_flags & TDB_NODE_FLAG_PIN) != 0; }
    bool is_reg() const { return (m_flags & TDB_NODE_FLAG_REG) != 0; }
    bool is_latch() const { return (m_flags & TDB_NODE_FLAG_LATCH) != 0; }
    bool is_reg_or_latch() const { return (m_flags & (TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH)) != 0; }
    bool is_keeper() const { return (m_flags & TDB_NODE_KEEPER_MASK) != 0; }
    // A timing pin: an I/O pin of the design.
    bool is_sta_pin() const { return is_pin(); }
    TDB_NODE_TYPE get_sta_type() const
    {
        return get_iterm() != nullptr ? TDB_IPIN_TYPE : (m_term & TERM_OTERM) != 0 ? TDB_OPIN_TYPE : TDB_BURIED_TYPE;
    }
    bool is_sta_type(TDB_NODE_TYPE type) const { return get_sta_type() == type; }
    // The node's own hierarchy instance name, null unless the host gave one
    // (not owned). Few nodes have one: the netlist keeps them by node id.
    const HDB_INSTANCE_NAME* get_iname() const;
    void set_iname(const HDB_INSTANCE_NAME* iname);
    // The device port the node stands for (DEV_DEVICE::get_port_reference_text),
    // -1 for none; kept by the netlist as the instance names are.
    long long get_device_port_ref() const;
    void set_device_port_ref(long long ref);

    // Views of the node's edge lists.
    TDB_FANIN_EDGE_GROUP fanin_edges() const { return TDB_FANIN_EDGE_GROUP(get_netlist(), m_fanin_head); }
    TDB_FANOUT_EDGE_GROUP fanout_edges() const { return TDB_FANOUT_EDGE_GROUP(get_netlist(), m_fanout_head); }
    TDB_EDGE_ITER begin_fanin() const { return fanin_edges().begin(); }
    TDB_EDGE_ITER begin_fanout() const { return fanout_edges().begin(); }
    // Synchronous inputs: for a register or latch the run of synch fan-ins,
    // for any other node every fan-in.
    TDB_EDGE_ITER begin_synch_edges() const;
    TDB_EDGE_ITER begin_clock_edges() const;
    static TDB_EDGE_ITER end_edges() { return TDB_EDGE_ITER(); }
    int fanin_edges_size() const { return fanin_edges().size(); }
    int fanout_edges_size() const { return fanout_edges().size(); }
    bool fanin_edges_empty() const { return m_fanin_head == -1; }
    bool fanout_edges_empty() const { return m_fanout_head == -1; }
    int deprecated_synch_edges_size() const;
    int deprecated_clock_edges_size() const { return fanin_edges().size(TDB_EDGE_FANIN_TYPE_CLOCK); }
    // Among the synch edges whose source is src: the first without the scc
    // flag, else the last match; null when none.
    TDB_EDGE* synch_edges_find_edge_with_source(const TDB_NODE* src) const;
    // The first fan-out edge into dst, else null.
    TDB_EDGE* fanout_edges_find_edge_with_destination(const TDB_NODE* dst) const
    {
        return fanout_edges().find_edge_with_destination(dst);
    }

    // The atom this node belongs to (-1 when none); its cell has the same id.
    int get_atom_id() const { return m_atom_id; }
    void set_atom_id(int id) { m_atom_id = id; }
    CDB_ATOM_ITERM* get_iterm() const
    {
        return (m_term & TERM_OTERM) != 0 ? nullptr : static_cast<CDB_ATOM_ITERM*>(l_term());
    }
    CDB_ATOM_OTERM* get_oterm() const
    {
        if ((m_term & TERM_OTERM) != 0) return static_cast<CDB_ATOM_OTERM*>(l_term());
        return (m_term & TERM_BOTH) != 0 ? l_second_oterm() : nullptr;
    }

    // Register micro delays of a corner in ps, 0 until set. Kept by the
    // netlist for the nodes that have any.
    int get_micro_delay(TDB_MICRO_DELAY_TYPE type, const TDB_CORNER* corner) const;
    void set_micro_delay(TDB_MICRO_DELAY_TYPE type, int value, const TDB_CORNER* corner);

    // The fan-in type the host gives an edge from this node into a register
    // or latch: clock when the node already drives a clock input, else
    // synchronous.
    TDB_EDGE_FANIN_TYPE deprecated_get_edge_fanin_type(const TDB_NETLIST* netlist) const;

    // The netlist keeps the characters of every name once; the string is
    // made on the first call and kept until the node goes. Safe from several
    // threads at once.
    const std::string& get_name() const;
    // The hierarchical full name (the only format).
    void get_string_name(std::string& out, int format = 0) const;
    void get_string_name(const TDB_NETLIST* netlist, std::string& out, int format = 0) const;

private:
    friend class TDB_NETLIST;
    friend class TDB_NETLIST_CELL;
    friend class TDB_DISK_COPY;
    // The name's characters in the netlist's table (empty without a netlist).
    TDB_NAME_VIEW l_name() const;
    void l_add_fanin(TDB_EDGE* edge);
    void l_remove_fanin(TDB_EDGE* edge);
    void l_add_fanout(TDB_EDGE* edge);
    void l_remove_fanout(TDB_EDGE* edge);

    // The node's term: an input term, or an output term (TERM_OTERM); an
    // input term with TERM_BOTH has an output term too, kept by the netlist.
    // Above those two bits the term itself (29 bits): 0 for none, else a
    // window of the netlist (the top three bits, one more than its index into
    // m_node_term_bases) and the term's distance from the window's base in
    // 8-byte steps, offset by TERM_STEPS / 2; a term in no window and with
    // none left to open (TERM_FAR) is kept by the netlist apart. The top bit
    // marks a node of a netlist.
    static constexpr std::uint32_t TERM_OTERM = 1;
    static constexpr std::uint32_t TERM_BOTH = 2;
    static constexpr int TERM_SHIFT = 2;
    static constexpr int TERM_WINDOW_SHIFT = 26;
    static constexpr std::intptr_t TERM_STEPS = std::intptr_t{1} << TERM_WINDOW_SHIFT;
    static constexpr size_t TERM_WINDOWS = 7;
    static constexpr std::uint32_t TERM_FAR = (1u << 29) - 1;
    static constexpr std::uint32_t TERM_IN_NETLIST = 0x80000000u;
    std::uint32_t l_term_code() const { return (m_term & ~TERM_IN_NETLIST) >> TERM_SHIFT; }
    // The term; a node with one is in a netlist, which keeps the windows.
    void* l_term() const;
    // The same for a node known to be in `netlist`.
    void* l_term(const TDB_NETLIST* netlist) const;
    void* l_far_term() const;
    CDB_ATOM_OTERM* l_second_oterm() const;

    // The record holds what every node has; the rarely set fields (micro
    // delays, instance name, device port) and the name's position in the
    // name table are the netlist's side tables. The netlist is the store
    // page's.
    int m_id = TDB_ILLEGAL_ID;
    unsigned int m_flags = 0;
    int m_fanin_head = -1;
    int m_fanout_head = -1;
    int m_atom_id = -1;
    std::uint32_t m_term = 0;
};

class TDB_EDGE
{
public:
    TDB_EDGE() = default;

    int get_id() const { return m_id; }
    int get_debug_id() const { return m_id; }
    void set_debug_id(int id) { m_id = id; }

    unsigned int get_flags() const { return m_flags; }
    void set_flags(unsigned int flags) { m_flags = flags; }
    void add_flags(unsigned int flags) { m_flags |= flags; }
    void clear_flags(unsigned int flags) { m_flags &= ~flags; }
    // Cut for timing analysis, by the netlist's builder or by the analysis.
    bool is_cut() const { return (m_flags & (TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_CUT_BY_STA)) != 0; }
    TDB_EDGE_FANIN_TYPE get_fanin_type() const
    {
        return static_cast<TDB_EDGE_FANIN_TYPE>((m_flags & TDB_EDGE_FANIN_TYPE_MASK) >> TDB_EDGE_FANIN_TYPE_SHIFT);
    }
    CDB_UNATENESS_ENUM get_unateness() const
    {
        return static_cast<CDB_UNATENESS_ENUM>((m_flags & TDB_EDGE_UNATENESS_MASK) >> TDB_EDGE_UNATENESS_SHIFT);
    }
    void set_unateness(CDB_UNATENESS_ENUM u)
    {
        m_flags = (m_flags & ~TDB_EDGE_UNATENESS_MASK) |
                  ((static_cast<unsigned int>(u) << TDB_EDGE_UNATENESS_SHIFT) & TDB_EDGE_UNATENESS_MASK);
    }

    int get_src_id() const { return m_src; }
    int get_dst_id() const { return m_dst; }
    TDB_NODE* get_src_node() const;
    TDB_NODE* get_dst_node() const;
    // Null for a free edge, a deleted end or a bad id.
    TDB_NODE* get_src_node(const TDB_NETLIST* netlist) const;
    TDB_NODE* get_dst_node(const TDB_NETLIST* netlist) const;
    int get_next_fanin_id() const { return m_next_fanin; }
    int get_next_fanout_id() const { return m_next_fanout; }
    // The input term the edge leaves (its source is a cell input) and the
    // output term it enters (its destination is a cell output); both null
    // for a connection edge between cells.
    CDB_ATOM_ITERM* get_src_iterm() const;
    CDB_ATOM_OTERM* get_dst_oterm() const;

    // Worst-case slack over the last analysis (TDB_UNCONSTRAINED_SLACK when none).
    int get_wc_slack() const { return m_wc_slack; }
    // An edit: counted by the edge's netlist (get_wc_slack_write_count).
    void set_wc_slack(int slack);

    // The four delays of a corner: max rise, min rise, max fall, min fall;
    // TDB_MISSING_DELAY where none is set.
    void get_4_delays(int& max_rise, int& min_rise, int& max_fall, int& min_fall, const TDB_CORNER* corner) const;
    void set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, const TDB_CORNER* corner);
    // One delay; TDB_DELAY_EDGE_BOTH and TDB_DELAY_EDGE_RISE_OR_FALL combine
    // rise and fall (a missing one is ignored). Selectors 0 to 6.
    int get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE transition, const TDB_CORNER* corner) const;
    // The worse of rise and fall (TDB_DELAY_EDGE_BOTH) in the netlist's
    // default corner, its first (the default slow model's).
    int get_delay(TDB_MAXMIN maxmin) const;
    // Sets one delay, or adds to it (a missing delay counts as 0): rise for
    // selectors 0 and 5, fall for 1, 4 and 6, both for 2 and 3.
    void set_or_add_delay(int value, TDB_MAXMIN maxmin, TDB_DELAY_EDGE transition, bool add, const TDB_CORNER* corner);
    // A new edge from src to dst with this edge's flags (unateness, cut, scc,
    // cell and the rest) and its delays in every corner. The fan-in type is
    // `type`, or this edge's own for TDB_EDGE_FANIN_TYPE_ANY.
    TDB_EDGE* clone(TDB_NETLIST* netlist, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type) const;
    // Moves the edge's source or destination (TDB_NETLIST::swap_src_node and
    // swap_dst_node); the forms without a netlist use the edge's own.
    void swap_src_node(TDB_NETLIST* netlist, TDB_NODE* new_src);
    void swap_src_node(TDB_NODE* new_src) { swap_src_node(get_netlist(), new_src); }
    void swap_dst_node(TDB_NETLIST* netlist, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type);
    void swap_dst_node(TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type) { swap_dst_node(get_netlist(), new_dst, type); }

    // The fan-in type of an edge into a register or latch by the input port
    // type it feeds: 7 (clock) gives clock, any other synchronous.
    static TDB_EDGE_FANIN_TYPE deprecated_get_edge_fanin_type_for_input_type(int input_port_type)
    {
        return input_port_type == 7 ? TDB_EDGE_FANIN_TYPE_CLOCK : TDB_EDGE_FANIN_TYPE_SYNCH;
    }

    // The eight-value view (TDB_ALL_DELAYS).
    static TDB_ALL_DELAYS get_all_delays(const TDB_EDGE* edge, const TDB_CORNER* corner);
    // Folds the eight values into the four (each the larger max, or smaller
    // min, of its two input transitions; missing ones ignored) and sets them,
    // or adds them to the present ones (missing counting as 0; a value the
    // template lacks leaves its delay as it is).
    void set_or_add_all_delays(const TDB_ALL_DELAYS& delays, bool add, const TDB_CORNER* corner);

private:
    friend class TDB_NETLIST;
    friend class TDB_DISK_COPY;
    friend class TDB_FANIN_EDGE_GROUP;
    friend class TDB_FANOUT_EDGE_GROUP;

    // The netlist of an edge in one (its store page names it), else null.
    TDB_NETLIST* get_netlist() const;

    // The delays are the netlist's, one store per corner indexed by edge id
    // (TDB_EDGE_DELAY_STORE), so that an edge costs only the corners there
    // are; the netlist is the store page's. Fan-in lists are short and are
    // unlinked by a walk from their head; the back links of fan-out lists
    // are the netlist's, made when an edge first leaves one other than at
    // its head.
    int m_id = TDB_ILLEGAL_ID;
    // Next to the id: the analysis writes it for every edge after each run.
    int m_wc_slack = TDB_UNCONSTRAINED_SLACK;
    int m_src = -1;  // -1 only outside a netlist
    int m_dst = -1;
    unsigned int m_flags = 0;
    int m_next_fanin = -1;
    int m_next_fanout = -1;
};

// The four delays of an edge in one corner (max rise, min rise, max fall, min
// fall), missing until set; a netlist keeps one paged store of them per
// corner, indexed by edge id.
struct TDB_EDGE_DELAYS : std::array<int, 4>
{
    TDB_EDGE_DELAYS() : std::array<int, 4>{{TDB_MISSING_DELAY, TDB_MISSING_DELAY, TDB_MISSING_DELAY, TDB_MISSING_DELAY}}
    {}
};

struct TDB_EDGE_DELAYS_HASH
{
    size_t operator()(const TDB_EDGE_DELAYS& d) const
    {
        std::uint64_t h = 0;
        for (int v : d) h = (h ^ static_cast<std::uint32_t>(v)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// ---------------------------------------------------------------------------
// Timing cells
// ---------------------------------------------------------------------------

// Register timing of a cell in one corner, in ps.
struct TDB_STA_REGISTER_TIMING
{
    int tco_max = 0;
    int tco_min = 0;
    int tsu = 0;
    int th = 0;
    bool operator==(const TDB_STA_REGISTER_TIMING& o) const
    {
        return tco_max == o.tco_max && tco_min == o.tco_min && tsu == o.tsu && th == o.th;
    }
};

// What the timing analysis reads of a cell: its register timing per corner,
// and the instance path of the atom it describes.
struct TDB_STA_CELL_INFO
{
    TDB_STA_CELL_INFO() = default;
    // The timing of the atom's cell in `netlist` (none when the cell has no
    // timing information) under the atom's present instance name (its path
    // when it has none).
    TDB_STA_CELL_INFO(const TDB_NETLIST* netlist, const CDB_ATOM_NODE* atom);

    std::array<TDB_STA_REGISTER_TIMING, TDB_MAX_CORNERS> reg;
    std::string name;
};

// The timing nodes of one atom. The cell id is the atom id.
class TDB_NETLIST_CELL
{
public:
    TDB_NETLIST_CELL(int id, CDB_ATOM_NODE* atom) : m_id(id), m_room(0), m_in_netlist(0), m_has_info(0), m_atom(atom) {}
    // A free slot of a netlist's cell store.
    TDB_NETLIST_CELL() : m_id(-1), m_room(0), m_in_netlist(0), m_has_info(0), m_atom(nullptr) {}
    TDB_NETLIST_CELL(const TDB_NETLIST_CELL&) = delete;
    TDB_NETLIST_CELL& operator=(const TDB_NETLIST_CELL&) = delete;
    ~TDB_NETLIST_CELL();

    int get_cell_id() const { return m_id; }
    CDB_ATOM_NODE* get_atom() const { return m_atom; }
    // The cell's nodes in list order (none for a cell outside a netlist).
    std::vector<int> get_node_ids() const;
    // Room for `count` nodes in the list; a cell whose nodes are consecutive
    // ids (as the timing build makes them) needs none.
    void reserve_nodes(size_t count);
    // The cell's node with that name and register flag, else null.
    TDB_NODE* find_node(const TDB_NETLIST* netlist, const std::string& name, bool is_reg) const;
    // The same lookup for a node named within the cell's instance (the cell
    // is the instance's, so the instance name only has to be given).
    TDB_NODE* find_node(const TDB_NETLIST* netlist, const HDB_INSTANCE_NAME* iname, const std::string& name,
                        bool is_reg) const;
    void remove_node_from_cell(int node_id);
    // The node list read in three ranges: input nodes (the nodes with an
    // atom input term), output nodes (with an atom output term), internal
    // nodes (the rest). Each in list order; ids that no longer resolve are
    // left out.
    std::vector<int> get_input_node_ids(const TDB_NETLIST* netlist) const;
    std::vector<int> get_output_node_ids(const TDB_NETLIST* netlist) const;
    std::vector<int> get_internal_node_ids(const TDB_NETLIST* netlist) const;

    const TDB_STA_CELL_INFO* get_sta_cell_info() const { return m_has_info != 0 ? l_info() : nullptr; }
    // A delay edit of the cell's netlist.
    void set_sta_cell_info(std::unique_ptr<TDB_STA_CELL_INFO> info);

private:
    friend class TDB_NETLIST;
    friend class TDB_DISK_COPY;
    // A cell of a netlist sits in its store, whose page names the netlist.
    // Its node list is m_count consecutive node ids from m_first while m_room
    // is 0 (as the timing build makes them), else a run of the netlist's cell
    // node table: m_count ids from m_first, with room for m_room.
    // Few cells have timing information: a netlist keeps it by cell id, and
    // a cell outside one in a table by its address.
    TDB_NETLIST* l_netlist() const;
    bool l_has_node(int node_id) const;
    const TDB_STA_CELL_INFO* l_info() const;
    int m_id;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_room : 30;
    std::uint32_t m_in_netlist : 1;
    std::uint32_t m_has_info : 1;
    CDB_ATOM_NODE* m_atom;
};

// ---------------------------------------------------------------------------
// Routing-element hops
// ---------------------------------------------------------------------------

// Cumulative hop delays of one corner: per hop, in seconds, max rise, max fall,
// min rise, min fall, summed from the root of the hop's routing tree.
// The records live in the engine's paged vector (256 hops a page), which the
// engine reads directly; a default record has no delays.
class TDB_RE_HOP_DELAYS
{
public:
    static constexpr float NO_DELAY = -3.0e38f;
    struct RE_DELAY : std::array<float, 4>
    {
        RE_DELAY() : std::array<float, 4>{{NO_DELAY, 0.0f, 0.0f, 0.0f}} {}
    };
    using STORE = KTL_PAGED_VECTOR<RE_DELAY, 8>;

    // Hops of the table; every page below size() exists.
    int size() const { return m_size; }
    // A hop with a record whose first value is not NO_DELAY.
    bool has_re_hop(int hop_id) const { return hop_id >= 0 && hop_id < m_size && m_delays[hop_id][0] != NO_DELAY; }
    const STORE& get_store() const { return m_delays; }
    // The four values of a hop; a hop without delays is an internal error.
    const std::array<float, 4>& get_re_hop(int hop_id) const;

    // A hop's delays relative to its parent: a root hop gives its own values
    // with flag u(hop); another hop gives its values less its parent's, value
    // by value with flag 0 when both have the same unateness, else crossed
    // (max rise less the parent's max fall, max fall less the parent's max
    // rise, and the same for min) with flag 1. u(x) is the hop's unateness,
    // with a stored -2 read as 2. The hop (and a parent) must have delays.
    struct RE_HOP
    {
        unsigned char m_flag;
        std::array<float, 4> m_delays;  // max rise, max fall, min rise, min fall
    };
    RE_HOP get_re_hop(const TDB_RE_HOP_MANAGER& manager, int hop_id) const;
    // What get_re_hop reads of the manager, the same in every corner's
    // table: the hop's parent, and the flag (u(hop) for a root hop, else
    // whether the values cross the parent's).
    struct RE_HOP_LINK
    {
        int m_parent;
        unsigned char m_flag;
    };
    static RE_HOP_LINK get_re_hop_link(const TDB_RE_HOP_MANAGER& manager, int hop_id);
    RE_HOP get_re_hop(const RE_HOP_LINK& link, int hop_id) const;

private:
    friend class TDB_RE_HOP_MANAGER;
    STORE m_delays;
    int m_size = 0;
};

// The hops of the netlist's routed connections: per hop its parent (INVALID_ID
// at a root), its routing-element gid and unateness, and per corner its own
// delays; each sink input term names its leaf hop.
class TDB_RE_HOP_MANAGER
{
public:
    explicit TDB_RE_HOP_MANAGER(int num_corners = 0);

    // A new hop; the parent, when given, must exist.
    int create_hop(int parent, unsigned int gid, int unateness);
    int num_hops() const { return static_cast<int>(m_hops.size()); }
    // Room for `count` hops and for the leaf and root terms whose uids are
    // below iterm_uids and oterm_uids, so that creating them does not
    // reallocate.
    void reserve_hops(size_t count, size_t iterm_uids, size_t oterm_uids);
    int get_parent(int hop_id) const;
    // DEV_ILLEGAL_GLOBAL_ID for -1 or a hop without an element.
    unsigned int get_gid(int hop_id) const;
    int get_unateness(int hop_id) const;

    // The hop's own delays (not cumulative), in the setter order max rise, min
    // rise, max fall, min fall.
    void set_hop_delays(int hop_id, int corner, int max_rise, int min_rise, int max_fall, int min_fall);
    // The own delays of every corner at once: delays[c] of corner c, in the
    // setter order.
    void set_all_hop_delays(int hop_id, const std::array<int, 4>* delays);
    void get_hop_delays(int hop_id, int corner, int& max_rise, int& min_rise, int& max_fall, int& min_fall) const;
    // The delays from the root to the end of the hop in every corner,
    // delays[c] of corner c in the setter order: the sum of the own delays of
    // the hop and its ancestors (a hop without own delays adds none).
    void get_cumulative_hop_delays(int hop_id, std::array<int, 4>* delays) const;
    // The cumulative table of the corner; rebuilt under a lock after changes.
    const TDB_RE_HOP_DELAYS& get_re_hop_delays(int corner) const;

    // Children of a hop in creation order: the first, then each one's next
    // sibling; -1 at the end.
    int get_first_child(int hop_id) const;
    int get_next_sibling(int hop_id) const;
    bool is_deleted(int hop_id) const;

    int get_leaf_hop_for_iterm(const CDB_ATOM_ITERM* iterm) const;
    void set_leaf_hop_for_iterm(const CDB_ATOM_ITERM* iterm, int hop_id);
    void erase_iterm_re_hop(const CDB_ATOM_ITERM* iterm);
    // Drops the hop tree rooted at the output term: every hop of it is marked
    // deleted, its sinks lose their leaf hops and the term its root hop.
    // Nothing for a term without a root hop. The corner manager (may be
    // null) is accepted for the host's signature: the hops' delays of every
    // corner go together.
    void delete_re_tree(const CDB_ATOM_OTERM* oterm, const TDB_CORNER_MANAGER* corners);
    // The sink input term of a leaf hop (the last term set on it); null for
    // none.
    const CDB_ATOM_ITERM* get_sink_iterm_for_leaf_hop(int hop_id) const;
    // The root hop of a driving output term, -1 for none, and back.
    int get_root_hop_for_oterm(const CDB_ATOM_OTERM* oterm) const;
    const CDB_ATOM_OTERM* get_oterm_for_re_hop(int root_hop) const;
    void set_root_hop_for_oterm(const CDB_ATOM_OTERM* oterm, int root_hop);
    // Host side: marks a hop deleted.
    void set_deleted(int hop_id);
    // Drops every hop and every term's hop, freeing their room; the interned
    // delay values stay.
    void clear_hops();
    void set_num_corners(int num_corners);
    // Writes every hop, one line each: "hop ID parent PARENT gid GID
    // unateness U". False when the file cannot be written.
    bool dump_all_re_hops(const std::string& path) const;

    // Host side: replaces value `position` (table order) of a hop in the
    // cumulative table of a corner, across later rebuilds of the table.
    void override_re_hop_delay(int hop_id, int corner, int position, float value);

private:
    friend class TDB_DISK_COPY;
    // A hop's children are the hops naming it as parent, in creation (id)
    // order: their links are made from the parents on the first query after
    // a change, since only the retimer's walks need them.
    // A hop's parent is a few hops before it: the record keeps the distance
    // (0 at a root, FAR_PARENT for a parent kept in m_far_parents).
    struct HOP
    {
        unsigned int gid;
        std::uint16_t up;
        signed char unateness;
        bool deleted;
    };
    static constexpr std::uint16_t FAR_PARENT = 0xFFFFu;
    int l_parent(size_t hop_id) const
    {
        const std::uint16_t up = m_hops[hop_id].up;
        if (up == 0) return KGL::INVALID_ID;
        if (up != FAR_PARENT) return static_cast<int>(hop_id) - up;
        return m_far_parents.at(static_cast<int>(hop_id));
    }
    // parent is KGL::INVALID_ID or below hop_id.
    void l_set_parent(size_t hop_id, int parent);
    void l_make_children() const;
    // The term a hop stands for: a root hop's driving output term, another
    // hop's sink input term (the last set on it). Leaf terms of root hops are
    // rare and kept apart. A hop keeps its term in 32 bits: 0 for none, else
    // a window (the top four bits, one more than its index into
    // m_term_bases) and the term's distance from the window's base in 8-byte
    // steps, offset by TERM_STEPS / 2; a term in no window and with none
    // left to open (FAR_TERM) is kept in m_far_terms.
    static constexpr int TERM_WINDOW_SHIFT = 28;
    static constexpr std::intptr_t TERM_STEPS = std::intptr_t{1} << TERM_WINDOW_SHIFT;
    static constexpr size_t TERM_WINDOWS = 15;
    static constexpr std::uint32_t FAR_TERM = 0xFFFFFFFFu;
    const void* l_hop_term(int hop_id) const;
    void l_set_hop_term(int hop_id, const void* term);
    bool l_is_root(int hop_id) const { return m_hops[static_cast<size_t>(hop_id)].up == 0; }
    const CDB_ATOM_ITERM* l_leaf_iterm(int hop_id) const;
    void l_set_leaf_iterm(int hop_id, const CDB_ATOM_ITERM* iterm);
    const CDB_ATOM_OTERM* l_root_oterm(int hop_id) const;
    // Makes a root hop name oterm (or none), keeping the index right:
    // `moving` is the term whose own entry the caller moves.
    void l_set_root_oterm(int root_hop, const CDB_ATOM_OTERM* oterm, const CDB_ATOM_OTERM* moving);
    // Own delays are interned: per corner and hop an index into m_delay_pool,
    // whose entry 0 is the missing delays.
    using OWN_DELAYS = std::array<int, 4>;
    struct OWN_DELAYS_HASH
    {
        size_t operator()(const OWN_DELAYS& d) const
        {
            size_t h = 0;
            for (int v : d) h = h * 1000003u ^ static_cast<unsigned int>(v);
            return h;
        }
    };
    struct OWN_DELAYS_EQUAL
    {
        bool operator()(const OWN_DELAYS& a, const OWN_DELAYS& b) const
        {
            return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
        }
    };
    // Term -> hop, as a map keyed by the term would give it. A slot per term
    // uid holds the hop only while the hop names the term (holder(hop), the
    // hop's leaf or root term); a term whose hop comes to name another term
    // (rehome), or whose uid another term's slot holds, is kept in m_other.
    template <class TERM>
    class HOP_INDEX
    {
    public:
        static constexpr int NONE = -1;
        void reserve(size_t uid_bound)
        {
            if (uid_bound > m_slots.size()) m_slots.resize(uid_bound, NONE);
        }
        template <class HOLDER>
        int find(const TERM* term, HOLDER&& holder) const
        {
            const int uid = term == nullptr ? -1 : term->get_uid();
            if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
                const int hop = m_slots[static_cast<size_t>(uid)];
                if (hop != NONE && holder(hop) == term) return hop;
            }
            if (m_other.empty()) return NONE;
            const auto it = m_other.find(term);
            return it == m_other.end() ? NONE : it->second;
        }
        // holder(hop) must already give term.
        template <class HOLDER>
        void set(const TERM* term, int hop, HOLDER&& holder)
        {
            const int uid = term == nullptr ? -1 : term->get_uid();
            if (uid >= 0) {
                const size_t at = static_cast<size_t>(uid);
                if (at >= m_slots.size()) m_slots.resize(at + 1, NONE);
                int& slot = m_slots[at];
                const TERM* had = slot == NONE ? nullptr : holder(slot);
                if (had == nullptr || had == term || had->get_uid() != uid) {
                    if (!m_other.empty()) m_other.erase(term);
                    slot = hop;
                    return;
                }
            }
            m_other[term] = hop;
        }
        // Before the hop of term comes to name another term or none.
        template <class HOLDER>
        void rehome(const TERM* term, HOLDER&& holder)
        {
            const int uid = term == nullptr ? -1 : term->get_uid();
            if (uid < 0 || static_cast<size_t>(uid) >= m_slots.size()) return;
            int& slot = m_slots[static_cast<size_t>(uid)];
            if (slot != NONE && holder(slot) == term) {
                m_other[term] = slot;
                slot = NONE;
            }
        }
        template <class HOLDER>
        void erase(const TERM* term, HOLDER&& holder)
        {
            const int uid = term == nullptr ? -1 : term->get_uid();
            if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
                int& slot = m_slots[static_cast<size_t>(uid)];
                if (slot != NONE && holder(slot) == term) {
                    slot = NONE;
                    return;
                }
            }
            if (!m_other.empty()) m_other.erase(term);
        }
        // f(term, hop) for every entry, slots in uid order first.
        template <class HOLDER, class F>
        void for_each(HOLDER&& holder, F&& f) const
        {
            for (size_t uid = 0; uid < m_slots.size(); ++uid) {
                const int hop = m_slots[uid];
                if (hop == NONE) continue;
                const TERM* term = holder(hop);
                if (term != nullptr && static_cast<size_t>(term->get_uid()) == uid) f(term, hop);
            }
            for (const auto& kv : m_other) f(kv.first, kv.second);
        }

    private:
        std::vector<int> m_slots;
        std::unordered_map<const TERM*, int> m_other;
    };
    auto l_leaf_holder() const
    {
        return [this](int hop) { return l_leaf_iterm(hop); };
    }
    auto l_root_holder() const
    {
        return [this](int hop) { return l_root_oterm(hop); };
    }

    std::uint32_t l_intern(const OWN_DELAYS& delays);
    // A hop's pool indices of every corner are interned again: per hop an
    // index into m_own_sets, whose entry 0 has every corner missing.
    using OWN_SET = std::array<std::uint32_t, TDB_MAX_CORNERS>;
    struct OWN_SET_HASH
    {
        size_t operator()(const OWN_SET& s) const
        {
            std::uint64_t h = 0;
            for (std::uint32_t v : s) h = (h ^ v) * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    std::uint32_t l_intern_set(const OWN_SET& set);
    // Sets the pool index of a hop's own delays in a corner.
    void l_set_own(int hop_id, int corner, std::uint32_t index);
    // Makes corner c's cumulative table (under m_lock).
    void l_make_cumulative(int c) const;
    const OWN_DELAYS& l_own(int corner, int hop_id) const
    {
        return m_delay_pool[m_own_sets[m_own.get(static_cast<size_t>(hop_id))][static_cast<size_t>(corner)]];
    }
    // A corner's pool indices by hop: 16 bits each while the pool is that
    // small, else 32.
    class OWN_INDEX
    {
    public:
        explicit OWN_INDEX(size_t count = 0) : m_narrow(count, 0) {}
        size_t size() const { return m_wide_on ? m_wide.size() : m_narrow.size(); }
        std::uint32_t get(size_t hop) const { return m_wide_on ? m_wide[hop] : m_narrow[hop]; }
        void set(size_t hop, std::uint32_t index)
        {
            if (!m_wide_on && index > 0xFFFFu) l_widen();
            if (m_wide_on)
                m_wide[hop] = index;
            else
                m_narrow[hop] = static_cast<std::uint16_t>(index);
        }
        void push_back(std::uint32_t index)
        {
            if (m_wide_on)
                m_wide.push_back(index);
            else
                m_narrow.push_back(0);
            set(size() - 1, index);
        }
        void reserve(size_t count)
        {
            if (m_wide_on)
                m_wide.reserve(count);
            else
                m_narrow.reserve(count);
        }

    private:
        void l_widen()
        {
            m_wide.reserve(std::max(m_narrow.capacity(), m_narrow.size()));
            m_wide.assign(m_narrow.begin(), m_narrow.end());
            std::vector<std::uint16_t>().swap(m_narrow);
            m_wide_on = true;
        }
        std::vector<std::uint16_t> m_narrow;
        std::vector<std::uint32_t> m_wide;
        bool m_wide_on = false;
    };

    std::vector<HOP> m_hops;
    std::unordered_map<int, int> m_far_parents;
    std::vector<std::uint32_t> m_hop_terms;
    std::array<std::intptr_t, TERM_WINDOWS> m_term_bases{};
    size_t m_term_windows = 0;
    std::unordered_map<int, const void*> m_far_terms;
    std::unordered_map<int, const CDB_ATOM_ITERM*> m_root_leaf_iterm;
    int m_num_corners;
    OWN_INDEX m_own;
    std::vector<OWN_SET> m_own_sets;
    std::unordered_map<OWN_SET, std::uint32_t, OWN_SET_HASH> m_own_set_index;
    static constexpr int SET_CACHE_BITS = 12;
    std::array<std::uint32_t, 1u << SET_CACHE_BITS> m_own_set_cache{};
    std::vector<OWN_DELAYS> m_delay_pool;
    std::unordered_map<OWN_DELAYS, std::uint32_t, OWN_DELAYS_HASH, OWN_DELAYS_EQUAL> m_delay_index;
    // Pool indices interned lately, by hash: routes repeat a few delays.
    static constexpr int INTERN_CACHE_BITS = 12;
    std::array<std::uint32_t, 1u << INTERN_CACHE_BITS> m_intern_cache{};
    HOP_INDEX<CDB_ATOM_ITERM> m_iterm_leaf;
    HOP_INDEX<CDB_ATOM_OTERM> m_oterm_root;
    // (corner, hop, position) -> value of override_re_hop_delay.
    std::map<std::array<int, 3>, float> m_overrides;
    mutable std::mutex m_lock;
    mutable std::atomic<bool> m_dirty{true};
    // Per corner, made on its first read after an edit (bit c of m_ready:
    // corner c's is up to date); a table keeps its address across rebuilds.
    mutable std::vector<std::unique_ptr<TDB_RE_HOP_DELAYS>> m_cumulative;
    mutable std::atomic<unsigned> m_ready{0};
    // Children links by hop (-1 for none), valid while m_children_dirty is
    // false; made under m_children_lock.
    mutable std::mutex m_children_lock;
    mutable std::atomic<bool> m_children_dirty{true};
    mutable std::vector<int> m_first_child;
    mutable std::vector<int> m_next_sibling;
};

// ---------------------------------------------------------------------------
// Observers
// ---------------------------------------------------------------------------

// Structural edits are reported synchronously to the observers attached for
// TDB_CALLBACK_TYPE_NETLIST; an edge deletion is reported before the edge goes.
// Every operation does nothing unless a subclass overrides it.
class TDB_CALLBACK_INTERFACE : public KTL::OBSERVER_BASE
{
public:
    virtual void tdb_callback_node_create(TDB_NODE*) {}
    virtual void tdb_callback_node_delete(TDB_NODE*) {}
    virtual void tdb_callback_edge_create(TDB_EDGE*, TDB_NETLIST*) {}
    virtual void tdb_callback_edge_delete(TDB_EDGE*, TDB_NETLIST*) {}
    virtual void tdb_callback_node_was_marked_as_duplicate(const TDB_NODE*, TDB_NODE*) {}
    virtual void tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE*, TDB_EDGE*) {}
    virtual void tdb_callback_edge_swap_src_node(TDB_EDGE*, TDB_NODE*, TDB_NETLIST*) {}
    virtual void tdb_callback_edge_swap_dst_node(TDB_EDGE*, TDB_NODE*, TDB_NETLIST*) {}
    virtual void tdb_callback_edge_delay_change(TDB_EDGE*) {}
    // Calls tdb_callback_edge_delay_change.
    virtual void tdb_callback_record_edge_delay_change(TDB_EDGE* edge, const TDB_CORNER*, const int* /*four delays*/)
    {
        tdb_callback_edge_delay_change(edge);
    }
    virtual void tdb_callback_add_cell_to_netlist(TDB_NETLIST_CELL*) {}
    virtual void tdb_callback_remove_cell_from_netlist(TDB_NETLIST_CELL*) {}
    virtual void tdb_callback_corner_change(TDB_CORNER*) {}
    virtual void tdb_callback_netlist_delete() {}
    virtual ~TDB_CALLBACK_INTERFACE() = default;
};

// ---------------------------------------------------------------------------
// The netlist
// ---------------------------------------------------------------------------

class TDB_NETLIST
{
public:
    TDB_NETLIST();
    ~TDB_NETLIST();
    friend class TDB_EDGE;
    friend class TDB_DISK_COPY;
    TDB_NETLIST(const TDB_NETLIST&) = delete;
    TDB_NETLIST& operator=(const TDB_NETLIST&) = delete;

    // Counts include freed ids below the highest id in use.
    int get_node_count() const { return m_nodes.size(); }
    int get_edge_count() const { return m_edges.size(); }
    // Null for -1, an id out of range, a missing page or a deleted record.
    TDB_NODE* get_node(int id) const { return m_nodes.find(id); }
    TDB_EDGE* get_edge(int id) const { return m_edges.find(id); }
    const TDB_CHUNKED_VECTOR<TDB_NODE>& node_store() const { return m_nodes; }
    const TDB_CHUNKED_VECTOR<TDB_EDGE>& edge_store() const { return m_edges; }
    // Counts every structural edit; analyses compare it to know they are stale.
    std::uint64_t get_edit_count() const { return m_edit_count; }
    // Counts the writes of edges' worst-case slacks, so that an analysis can
    // tell whether the values it wrote last are still there.
    std::uint64_t get_wc_slack_write_count() const { return m_wc_slack_writes; }
    // Counts every delay write: edges' corner delays, nodes' micro delays and
    // cells' register timing. Analyses re-read their delays when it moved.
    std::uint64_t get_delay_edit_count() const { return m_delay_edits.load(std::memory_order_relaxed); }
    // The four delays (as TDB_EDGE::get_4_delays) in the corner of each edge
    // id first + i, i < count, for which want[i] >= 0, into out[i]; the other
    // entries of out are left as they are. The ids are those of live edges.
    void get_4_delays_of_ids(int corner, int first, int count, const int* want, TDB_EDGE_DELAYS* out) const;
    void count_delay_edit() { m_delay_edits.fetch_add(1, std::memory_order_relaxed); }
    // Delay writes of one task of a parallel loop over distinct edges: as
    // TDB_EDGE::set_4_delays, counted together when the batch ends, so that
    // the tasks do not share the count meanwhile.
    class EDGE_DELAY_BATCH
    {
    public:
        explicit EDGE_DELAY_BATCH(TDB_NETLIST* netlist) : m_netlist(netlist) {}
        ~EDGE_DELAY_BATCH() { m_netlist->m_delay_edits.fetch_add(m_writes, std::memory_order_relaxed); }
        EDGE_DELAY_BATCH(const EDGE_DELAY_BATCH&) = delete;
        EDGE_DELAY_BATCH& operator=(const EDGE_DELAY_BATCH&) = delete;
        void set_4_delays(TDB_EDGE* edge, int max_rise, int min_rise, int max_fall, int min_fall,
                          const TDB_CORNER* corner);

    private:
        TDB_NETLIST* m_netlist;
        std::uint64_t m_writes = 0;
    };

    // Corners.
    // `process` empty: the name; see TDB_CORNER.
    TDB_CORNER* add_corner(const std::string& name, const std::string& process = {}, int temperature = 85,
                           int voltage_mv = 900);
    int get_num_corners() const { return static_cast<int>(m_corners.size()); }
    TDB_CORNER* get_corner(int index) const;
    TDB_CORNER* find_corner(const std::string& name) const;
    void set_current_corner(const TDB_CORNER* corner);
    // The current corner; an internal error while enable_ie_on_current_corner
    // is on.
    TDB_CORNER* get_current_internal_corner() const;
    void enable_ie_on_current_corner(bool on) { m_ie_on_current_corner = on; }
    bool is_ie_on_current_corner_enabled() const { return m_ie_on_current_corner; }

    // Editing.
    // The name is copied into the netlist's name store.
    TDB_NODE* create_node(std::string_view name, unsigned int flags, int atom_id = -1);
    // Gives a node of this netlist a new name (the old one's characters stay
    // in the store).
    void set_node_name(TDB_NODE* node, std::string_view name);
    // The node of an input term, named and placed in its atom's cell as the
    // timing build does.
    TDB_NODE* create_node(CDB_ATOM_ITERM* iterm);
    // A buried node of the atom (kind 0 not a register, 1 a register) named
    // `name` within the instance; it joins the atom's cell when there is one.
    TDB_NODE* create_buried_node(int kind, CDB_ATOM_NODE* atom, const HDB_INSTANCE_NAME* iname,
                                 const std::string& name);
    TDB_EDGE* create_edge_internal(TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type, int reserved = -1);
    // Edges made by several tasks at once: reserve_edges(n) sets aside the
    // next n ids (the netlist has no free edge id and no observer of its
    // structure) and returns the first; each id is then made once by
    // make_reserved_edge, before any other edit. A node must be an end of
    // the edges of one task alone (an edge's source and another's
    // destination count apart), and a task makes its edges in increasing id
    // order: the edges, lists and delay pages are those that
    // create_edge_internal, one edge after another, would make. No observer
    // is told.
    int reserve_edges(int n);
    TDB_EDGE* make_reserved_edge(int id, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type);
    // Observers hear of the deletion before the edge goes.
    void delete_edge(TDB_EDGE* edge);
    // Deletes the node with its edges (when delete_edges; otherwise it must
    // have none), its gid and its cell membership.
    void delete_node(TDB_NODE* node, bool delete_edges = true);
    void swap_src_node(TDB_EDGE* edge, TDB_NODE* new_src);
    void swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type);
    void set_node_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm);
    void set_node_oterm(TDB_NODE* node, CDB_ATOM_OTERM* oterm);
    // Room for the nodes of the terms whose uids are below iterm_uids and
    // oterm_uids (CDB_ATOM_NETLIST::get_iterm_uid_bound, get_oterm_uid_bound).
    void reserve_term_nodes(size_t iterm_uids, size_t oterm_uids);
    // Whether the edge exists.
    TDB_EDGE* find_edge(const TDB_NODE* src, const TDB_NODE* dst) const;

    // Term lookups (null when none).
    TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const;
    TDB_NODE* get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;
    // The interconnect edge that brings the term's connection: the fan-in
    // edge of the term's node from outside its cell. Null when the term has
    // no node or no such edge.
    TDB_EDGE* get_ic_edge_to_iterm(const CDB_ATOM_ITERM* iterm) const;
    // Forgets every term's node, giving back the lookups' room: terms set
    // from then on are found again, the nodes keep their own terms. For a
    // netlist that only the timing analysis, which looks up no terms, uses
    // from then on.
    void release_term_nodes();
    // The netlist stops pointing into the atom netlist, which may then go:
    // the cells lose their atoms and the nodes their terms and instance names,
    // and the term lookups go as with release_term_nodes. Node and cell ids
    // stay.
    void forget_atoms();

    // Cells, one per atom, with the atom's id.
    TDB_NETLIST_CELL* create_cell(int atom_id, CDB_ATOM_NODE* atom);
    // One past the highest cell id in use.
    int get_cell_id_bound() const { return m_cell_slots; }
    TDB_NETLIST_CELL* get_cell_from_cell_id(int id) const;
    TDB_NETLIST_CELL* get_cell_from_atom_id(int atom_id) const { return get_cell_from_cell_id(atom_id); }
    TDB_NETLIST_CELL* get_cell_from_tdb_node(const TDB_NODE* node) const;
    void add_node_to_cell(TDB_NETLIST_CELL* cell, TDB_NODE* node);
    void delete_cell(int atom_id);

    // One-to-one registry of routing-element gids.
    void register_node_with_re_gid(const TDB_NODE* node, unsigned int gid);
    TDB_NODE* get_node_for_re_gid(unsigned int gid) const;
    unsigned int get_re_gid_for_node(const TDB_NODE* node) const;
    bool has_drix_res() const { return !m_gid_to_node.empty(); }

    // Routing-element hops and the hop of each interconnect edge.
    TDB_RE_HOP_MANAGER& get_re_hop_manager() { return m_hops; }
    const TDB_RE_HOP_MANAGER& get_re_hop_manager() const { return m_hops; }
    const TDB_RE_HOP_DELAYS& get_re_hop_delays(const TDB_CORNER* corner) const;
    int get_re_hop_for_ic_edge(const TDB_EDGE* edge) const;
    void override_re_hop_for_ic_edge(const TDB_EDGE* edge, int hop_id);
    // Drops every hop and the edges' hop links, for a netlist that only the
    // timing analysis, which reads no hops, uses from then on.
    void release_re_hops();

    // The corner manager of this netlist (created on first use).
    TDB_CORNER_MANAGER* get_corner_manager() const;

    // Whether the netlist was annotated for the retimer (its logic blocks'
    // register sites are expanded).
    bool in_retimer_mode() const { return m_retimer_mode; }
    void set_retimer_mode(bool on) { m_retimer_mode = on; }

    // Observers.
    void attach_or_detach_observer(TDB_CALLBACK_TYPE type, TDB_CALLBACK_INTERFACE* observer, bool attach);

    // Tells the delay observers of a changed edge delay (set_4_delays does).
    void report_edge_delay_change(TDB_EDGE* edge, const TDB_CORNER* corner);

    // Gives back the spare capacity of the stores: pages past the highest id
    // in use and the unused tail of the per-id tables.
    void shrink_to_fit();
    // Writes the store sizes and their approximate bytes to the host's debug
    // channel "tdb_memory".
    void debug_dump_memory_usage() const;

    // XML dump of nodes and edges (with delays when with_delays).
    void dump_to_file(const std::string& path, bool with_delays) const;
    // The XML netlist writer: nodes and edges with the delays of `corner`
    // (null: every corner). Format 1 is the only one.
    void dump_netlist(const std::string& path, const TDB_CORNER* corner, int format) const;
    // Text dump of the nodes the INI key "tdb_dump_select_node_ids" names
    // (comma-separated ids; every node when unset), one line per node with
    // its name and, per fan-in edge, the delays of `corner` (null: the
    // current corner). False when the file cannot be written.
    bool dump_select_nodes_from_ini(const std::string& path, const TDB_CORNER* corner) const;

private:
    template <class F>
    void l_notify(TDB_CALLBACK_TYPE type, F&& call);

    // The edge delays of a corner; a page exists for every page of edge ids
    // in use. A record is a 16-bit code into the netlist's pool of distinct
    // delay sets (routes and cells repeat a few): 0 the missing delays, WIDE
    // an edge whose delays are kept in m_wide_delays once the pool is full.
    // Pool entries never change or move, so that reads need no lock.
    static constexpr std::uint16_t DELAY_CODE_MISSING = 0;
    static constexpr std::uint16_t DELAY_CODE_WIDE = 0xFFFFu;
    using EDGE_DELAY_STORE = KTL_PAGED_VECTOR<std::uint16_t, 8>;
    static constexpr int DELAY_POOL_PAGE_SHIFT = 8;
    static constexpr size_t DELAY_POOL_PAGES = size_t{DELAY_CODE_WIDE} >> DELAY_POOL_PAGE_SHIFT;
    struct DELAY_POOL_PAGE
    {
        TDB_EDGE_DELAYS entries[1u << DELAY_POOL_PAGE_SHIFT];
    };
    const TDB_EDGE_DELAYS& l_pooled_delays(std::uint16_t code) const
    {
        return m_delay_pool[code >> DELAY_POOL_PAGE_SHIFT]->entries[code & ((1u << DELAY_POOL_PAGE_SHIFT) - 1)];
    }
    // The code of a delay set, adding it to the pool; DELAY_CODE_WIDE when
    // the pool is full. Safe from parallel writers.
    std::uint16_t l_delay_code(const TDB_EDGE_DELAYS& d);
    // Makes the delay page of the edge id in the corner.
    void l_add_edge_delay_page(int edge_id, int corner);
    // Makes a corner's delay page, and the wide store's table entry for it.
    void l_make_edge_delay_page(int corner, int page);
    // Sets a new edge's ends and type and links it into their lists.
    void l_link_edge(TDB_EDGE& e, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type);
    // The delays of an edge in a corner; false (and missing delays) when the
    // corner has no page for the id.
    bool l_read_edge_delays(int edge_id, int corner, TDB_EDGE_DELAYS& out) const;
    void l_write_edge_delays(int edge_id, int corner, const TDB_EDGE_DELAYS& d);
    void l_reset_edge_delays(int edge_id);
    // A node's terms, written into its record (and the second-term table).
    void l_set_node_terms(TDB_NODE& node, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
    // Node names, in blocks that never move; a node keeps the position,
    // block << 16 | offset. A record is the name's length (one byte, or
    // NAME_LONG and 32 bits) and characters, or, for a name that starts
    // like the last such record of its block (the names of a cell share
    // their atom's), NAME_SHARED, that record's offset (16 bits), the length
    // of the start shared and of the rest (a byte each) and the rest. The
    // empty name has no record: its position, NAME_EMPTY, names a block that
    // never exists. The strings handed out by get_name, by node id (null
    // until asked for).
    static constexpr size_t NAME_BLOCK_SIZE = 1u << 16;
    static constexpr size_t NAME_BLOCKS = (1u << 15) - 1;
    static constexpr unsigned int NAME_EMPTY = static_cast<unsigned int>(NAME_BLOCKS << 16);
    static constexpr unsigned int NAME_LONG = 0xFFu;
    static constexpr unsigned int NAME_SHARED = 0xFEu;
    unsigned int l_add_name(std::string_view name);
    TDB_NAME_VIEW l_name_at(unsigned int position) const;
    // The name positions by node id, one more than the position (0, or no
    // page: the empty name): pages are made for the nodes named.
    KTL_PAGED_VECTOR<unsigned int, 8> m_name_positions;
    unsigned int l_name_position(int node_id) const
    {
        const unsigned int p = m_name_positions.page_exists_at_index(node_id) ? m_name_positions[node_id] : 0;
        return p == 0 ? NAME_EMPTY : p - 1;
    }
    // The offset of the last whole-name record with a one-byte length in
    // the last block, NO_NAME_BASE for none.
    static constexpr size_t NO_NAME_BASE = ~size_t{0};
    size_t m_name_base = NO_NAME_BASE;
    // A new node's name and string slot.
    void l_name_node(TDB_NODE& node, std::string_view name);
    void l_drop_name_string(int node_id);
    // Register micro delays of the nodes that have any.
    using MICRO_DELAYS = std::array<std::array<int, TDB_NUM_MICRO_DELAY_TYPES>, TDB_MAX_CORNERS>;
    friend class TDB_NODE;

    TDB_CHUNKED_VECTOR<TDB_NODE> m_nodes;
    TDB_CHUNKED_VECTOR<TDB_EDGE> m_edges;
    std::array<EDGE_DELAY_STORE, TDB_MAX_CORNERS> m_edge_delays;
    // The pool of delay sets, by code, in pages made as it grows (code 0 is
    // made with the netlist), with its index; delay writes may come from
    // parallel loops (on distinct edges): a lock, and before it a cache of
    // codes by hash read without one.
    std::array<std::unique_ptr<DELAY_POOL_PAGE>, DELAY_POOL_PAGES> m_delay_pool;
    std::unordered_map<TDB_EDGE_DELAYS, std::uint16_t, TDB_EDGE_DELAYS_HASH> m_delay_codes;
    static constexpr int DELAY_CACHE_BITS = 12;
    std::array<std::atomic<std::uint16_t>, 1u << DELAY_CACHE_BITS> m_delay_cache{};
    std::atomic<std::uint32_t> m_delay_pool_size{1};
    std::mutex m_delay_pool_lock;
    // Delays of edges past the full pool, by corner and edge id. The page
    // table covers the delay store's (grown with it, when edges are made),
    // so that making a page writes only its entry: writers make pages under
    // the lock, readers take none (an edge reads as wide only once written).
    using WIDE_DELAY_STORE = KTL_PAGED_VECTOR<TDB_EDGE_DELAYS, 8>;
    std::array<WIDE_DELAY_STORE, TDB_MAX_CORNERS> m_wide_delays;
    std::mutex m_wide_lock;
    // The output terms of nodes that have an input term too, by node id.
    std::unordered_map<int, CDB_ATOM_OTERM*> m_second_oterm;
    // The windows of the nodes' terms (TDB_NODE::m_term), opened as terms
    // come, and the terms of nodes in none, by node id.
    std::array<std::intptr_t, TDB_NODE::TERM_WINDOWS> m_node_term_bases{};
    size_t m_node_term_windows = 0;
    std::unordered_map<int, void*> m_far_node_terms;
    // The code of a term (TDB_NODE::m_term above the two bits), opening a
    // window for it when it is in none; TERM_FAR when none is left.
    std::uint32_t l_node_term_code(const void* term);
    // Side tables of the nodes' rarely set fields, by node id. The micro
    // delays may be written from parallel loops (on distinct nodes): a lock.
    std::unordered_map<int, MICRO_DELAYS> m_micro_delays;
    mutable std::mutex m_micro_lock;
    std::vector<std::unique_ptr<char[]>> m_name_blocks;
    std::vector<size_t> m_name_block_sizes;  // bytes of each block in use
    // The strings handed out by get_name, in pages of 256 node ids made on
    // the first call for a node of the page (from any thread); the table of
    // pages has room for every node id and grows only with node creation.
    struct NAME_PAGE
    {
        std::atomic<std::string*> strings[256] = {};
    };
    std::unique_ptr<std::atomic<NAME_PAGE*>[]> m_name_pages;
    size_t m_name_page_room = 0;
    std::atomic<std::string*>& l_name_slot(int node_id) const;
    // By node id; a node past the end or with nullptr has none.
    std::vector<const HDB_INSTANCE_NAME*> m_node_iname;
    std::unordered_map<int, long long> m_node_port_ref;
    std::uint64_t m_edit_count = 0;
    // Atomic: analyses may lower edges' worst-case slacks from parallel loops.
    std::atomic<std::uint64_t> m_wc_slack_writes{0};
    // Atomic: delay writes may come from parallel loops.
    std::atomic<std::uint64_t> m_delay_edits{0};
    std::vector<std::unique_ptr<TDB_CORNER>> m_corners;
    int m_current_corner = 0;
    bool m_ie_on_current_corner = false;
    // Cells by atom id, in pages; a free slot has id -1. m_cell_slots is one
    // past the highest id a cell was made for (less trailing free slots
    // after shrink_to_fit).
    TDB_RECORD_PAGES<TDB_NETLIST_CELL> m_cells;
    int m_cell_slots = 0;
    TDB_NETLIST_CELL& l_cell_slot(int id);
    // The cells' node lists, each a run of room for its nodes; a list that
    // outgrows its room moves to the end, and the table is compacted when
    // most of it is left behind so.
    std::vector<int> m_cell_nodes;
    size_t m_cell_nodes_unused = 0;
    // The timing information of cells that have it, by cell id.
    std::unordered_map<int, std::unique_ptr<TDB_STA_CELL_INFO>> m_cell_infos;
    friend class TDB_NETLIST_CELL;
    // The table run of a cell's list (made from its ids when they are
    // consecutive).
    int* l_cell_nodes(TDB_NETLIST_CELL& cell)
    {
        if (cell.m_room == 0 && cell.m_count > 0) l_cell_room(cell, cell.m_count);
        return m_cell_nodes.data() + cell.m_first;
    }
    void l_cell_room(TDB_NETLIST_CELL& cell, size_t room);
    void l_cell_add_node(TDB_NETLIST_CELL& cell, int node_id);
    // Makes a list of consecutive ids a range again.
    void l_cell_pack(TDB_NETLIST_CELL& cell);
    void l_cell_forget(TDB_NETLIST_CELL& cell);
    // Term -> node id; a node names its own term.
    TDB_TERM_INDEX<CDB_ATOM_ITERM> m_iterm_node;
    TDB_TERM_INDEX<CDB_ATOM_OTERM> m_oterm_node;
    const CDB_ATOM_ITERM* l_iterm_of(int node_id) const
    {
        const TDB_NODE* n = get_node(node_id);
        if (n == nullptr || (n->m_term & TDB_NODE::TERM_OTERM) != 0) return nullptr;
        return static_cast<const CDB_ATOM_ITERM*>(n->l_term(this));
    }
    const CDB_ATOM_OTERM* l_oterm_of(int node_id) const
    {
        const TDB_NODE* n = get_node(node_id);
        if (n == nullptr || (n->m_term & TDB_NODE::TERM_OTERM) == 0) return n == nullptr ? nullptr : n->get_oterm();
        return static_cast<const CDB_ATOM_OTERM*>(n->l_term(this));
    }
    auto l_iterm_holder() const
    {
        return [this](int node_id) { return l_iterm_of(node_id); };
    }
    auto l_oterm_holder() const
    {
        return [this](int node_id) { return l_oterm_of(node_id); };
    }
    // The edge before each edge on its fan-out list (-1 at the head), by
    // edge id; made on the first unlink that needs it and kept up from then
    // on.
    std::vector<int> m_prev_fanout;
    bool m_prev_fanout_on = false;
    friend class TDB_FANOUT_EDGE_GROUP;
    void l_make_prev_fanout();
    int& l_prev_fanout(int edge_id)
    {
        if (static_cast<size_t>(edge_id) >= m_prev_fanout.size())
            m_prev_fanout.resize(std::max(static_cast<size_t>(edge_id) + 1, static_cast<size_t>(m_edges.size())), -1);
        return m_prev_fanout[static_cast<size_t>(edge_id)];
    }
    std::unordered_map<unsigned int, int> m_gid_to_node;
    std::unordered_map<int, unsigned int> m_node_to_gid;
    TDB_RE_HOP_MANAGER m_hops;
    // The hops of the edge ids from m_edge_hop_base on: the builder's net
    // edges follow the cells' edges, which have none.
    std::vector<int> m_edge_hop;
    int m_edge_hop_base = 0;
    KTL::CALLBACK_MGR_BASE m_callback_mgr;
    mutable std::unique_ptr<TDB_CORNER_MANAGER> m_corner_manager;
    bool m_retimer_mode = false;
};

// The atom of a node's cell, null when none.
CDB_ATOM_NODE* tdb_get_atom_from_node(const TDB_NETLIST* netlist, const TDB_NODE* node);

inline TDB_NETLIST* TDB_NODE::get_netlist() const
{
    if (m_id < 0 || (m_term & TERM_IN_NETLIST) == 0) return nullptr;
    return const_cast<TDB_NETLIST*>(
        static_cast<const TDB_NETLIST*>(TDB_CHUNKED_VECTOR<TDB_NODE>::owner_of(this, m_id)));
}

inline void* TDB_NODE::l_term(const TDB_NETLIST* netlist) const
{
    const std::uint32_t code = l_term_code();
    if (code == 0) return nullptr;
    if (code == TERM_FAR) return l_far_term();
    const std::intptr_t base = netlist->m_node_term_bases[(code >> TERM_WINDOW_SHIFT) - 1];
    const std::intptr_t steps = static_cast<std::intptr_t>(code & (TERM_STEPS - 1)) - TERM_STEPS / 2;
    return reinterpret_cast<void*>(base + steps * 8);
}

inline void* TDB_NODE::l_term() const { return l_term_code() == 0 ? nullptr : l_term(get_netlist()); }

inline TDB_NETLIST* TDB_EDGE::get_netlist() const
{
    if (m_id < 0 || m_src < 0) return nullptr;
    return const_cast<TDB_NETLIST*>(
        static_cast<const TDB_NETLIST*>(TDB_CHUNKED_VECTOR<TDB_EDGE>::owner_of(this, m_id)));
}
