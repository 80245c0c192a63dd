// RBF_EDGE: one difference constraint of the constraint graph.
//
// An edge src -> dst of weight w holds when w + r[src] - r[dst] >= 0, r being
// the retiming value of a dual-graph node. Besides its ends and weight the
// record keeps the dual-graph edges (register slots) it came from, its clock
// transfer (later its super clock transfer), its kind, and for timing kinds
// the slack and relationship that justify it. It also threads the two per-node
// index lists of the graph through its link fields, so the graph's indexes
// allocate nothing per edge.
//
// The record is 40 bytes; the edge store keeps millions of them in pages that
// never move. A record holding the id 0xFFFFFFFF is a free store record; a
// record of kind DISABLED is a removed constraint that every reader skips.
//
// No lock: a record is written by one thread at a time (the parallel weight
// re-basing writes each record from exactly one task).
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

#include "rtm/netlist/rtm_slack.h"

class RBF_EDGE_INFO_MGR;
class RTM_DOMAIN_MGR;
class RTM_RETIMING_SOLUTION;

class RBF_EDGE
{
public:
    enum EDGE_TYPE : int8_t
    {
        BASIC = 0,
        SETUP = 1,
        HEURISTIC_SETUP = 2,
        ARCHITECTURAL = 3,
        STATIC_HOLD = 4,
        DYNAMIC_HOLD = 5,
        DONT_TOUCH = 6,
        BACKWARD_ONLY = 7,
        FORWARD_ONLY = 8,
        BOUNDED = 9,
        POWER_UP = 10,
        LATENCY = 11,
        VLAT_LIMIT = 12,
        EXCEPTION = 13,
        DISABLED = 14,
        RAM_RW_LATENCY_LIMIT = 15,
        TIED = 16,
        RESTRICT_SLOT_USE = 17,
        SYNCHRONIZER_FW_ONLY = 18,
        NUM_EDGE_TYPES = 19,
    };

    static constexpr uint32_t INVALID_ID = 0xFFFFFFFFu;
    // The clock-transfer field of an edge that holds for every transfer.
    static constexpr uint16_t ALL_CLOCK_TRANSFERS = 0xFFFF;
    // Relaxation offset: a relaxed edge carries base weight + RELAX_OFFSET.
    static constexpr int RELAX_OFFSET = 16383;
    // Weights above this count as relaxed.
    static constexpr int RELAXED_THRESHOLD = 8191;
    static constexpr uint32_t MAX_RELATIONSHIP = 0xFFFFFF;

    // Printed names and Graphviz colours, indexed by kind.
    static const char* const edge_types[NUM_EDGE_TYPES];
    static const char* const edge_colors[NUM_EDGE_TYPES];
    // The printed name of a kind; "<UNKNOWN_RBF_TYPE>" outside 0 to 18.
    static const char* get_type_name(int type);

    // Hash-key policy for hash containers keyed by edge pointers: hashes and
    // compares the pointed edges' ids, so such a map iterates in an order that
    // follows edge ids, not addresses.
    struct POINTER_KTL_OPS
    {
        static unsigned int hash(const RBF_EDGE* const& e) noexcept { return e->m_id; }
        static bool equal(const RBF_EDGE* const& a, const RBF_EDGE* const& b) noexcept { return a->m_id == b->m_id; }
    };

    // A free store record: no ends, no slots, weight -1, every transfer, no
    // id or links, slack 0x7FFFFFFF, relationship 1, kind BASIC.
    RBF_EDGE() = default;

    // --- Ends, slots, links ----------------------------------------------------
    uint32_t get_src_node_id() const { return m_src; }
    uint32_t get_dst_node_id() const { return m_dst; }
    uint32_t get_edge1() const { return m_edge1; }
    uint32_t get_edge2() const { return m_edge2; }
    void set_src_node_id(uint32_t id) { m_src = id; }
    void set_dst_node_id(uint32_t id) { m_dst = id; }
    void set_edge1(uint32_t id) { m_edge1 = id; }
    void set_edge2(uint32_t id) { m_edge2 = id; }

    // The store id; INVALID_ID for a free record.
    uint32_t get_id() const { return m_id; }
    // The store id as the store's int (-1 for a free record).
    int get_debug_id() const { return static_cast<int>(m_id); }
    void set_debug_id(int id) { m_id = static_cast<uint32_t>(id); }
    bool is_allocated() const { return m_id != INVALID_ID; }

    // Next edge of the source-side (follow_src) or destination-side list.
    uint32_t get_next(bool follow_src) const { return follow_src ? m_next_src : m_next_dst; }
    void set_next(bool follow_src, uint32_t id) { (follow_src ? m_next_src : m_next_dst) = id; }
    uint32_t get_next_src() const { return m_next_src; }
    uint32_t get_next_dst() const { return m_next_dst; }

    // --- Weight ----------------------------------------------------------------
    int get_weight() const { return m_weight; }
    // "weight <= SHRT_MAX" / "weight >= SHRT_MIN" outside the 16-bit range.
    void set_weight(int weight);

    // Adds RELAX_OFFSET; an already relaxed edge is "!has_relaxed_weight()".
    void relax_weight();
    // Subtracts RELAX_OFFSET and returns the new weight; an edge that is not
    // relaxed is "has_relaxed_weight()".
    int unrelax_weight();
    bool has_relaxed_weight() const { return m_weight > RELAXED_THRESHOLD; }
    int get_unrelaxed_weight() const { return m_weight > RELAXED_THRESHOLD ? m_weight - RELAX_OFFSET : m_weight; }

    // --- Clock transfer --------------------------------------------------------
    // The raw unsigned field: a (super) clock transfer, or ALL_CLOCK_TRANSFERS.
    uint16_t get_super_ct() const { return m_super_ct; }
    // The field read as a signed 16-bit value (ALL_CLOCK_TRANSFERS is -1); the
    // orders and prints that treat the field as signed use this.
    int get_signed_super_ct() const { return static_cast<int16_t>(m_super_ct); }
    bool is_all_clock_transfers() const { return m_super_ct == ALL_CLOCK_TRANSFERS; }
    // -1 or ALL_CLOCK_TRANSFERS store ALL_CLOCK_TRANSFERS; other values must
    // lie in 0..32767 ("super_ct <= SHRT_MAX", "super_ct >= 0").
    void set_super_ct(int super_ct);
    // Replaces the clock transfer by its super clock transfer; the field
    // ALL_CLOCK_TRANSFERS stays.
    void map_ct_to_super_ct(const RTM_DOMAIN_MGR& domain_mgr);

    // --- Kind ------------------------------------------------------------------
    EDGE_TYPE get_type() const { return static_cast<EDGE_TYPE>(get_int_type()); }
    int get_int_type() const { return static_cast<int8_t>(m_rel_and_type >> 24); }
    // Keeps the relationship bits.
    void set_type(EDGE_TYPE type)
    {
        m_rel_and_type =
            (m_rel_and_type & MAX_RELATIONSHIP) | (static_cast<uint32_t>(static_cast<uint8_t>(type)) << 24);
    }
    static bool is_setup(int type) { return type == SETUP || type == HEURISTIC_SETUP; }
    static bool is_hold(int type) { return type == STATIC_HOLD || type == DYNAMIC_HOLD; }
    bool is_setup() const { return is_setup(get_int_type()); }
    bool is_hold() const { return is_hold(get_int_type()); }
    bool is_disabled() const { return get_int_type() == DISABLED; }

    // --- Slack -----------------------------------------------------------------
    // {slack, relationship} of a setup kind; other kinds are "is_setup()".
    RTM_SLACK get_slack() const;
    // Stores the slack and min(relationship as unsigned, 0xFFFFFF), keeping
    // the kind; other kinds are "is_setup()".
    void set_slack(const RTM_SLACK& slack);
    // The hold slack of a hold kind; other kinds are "is_hold()".
    int get_hold_slack() const;
    void set_hold_slack(int slack);
    // The slack field and the 24-bit relationship as stored, for any kind.
    int32_t get_raw_slack() const { return m_slack; }
    uint32_t get_relationship() const { return m_rel_and_type & MAX_RELATIONSHIP; }
    // Slack and relationship of RTM_SLACK::ILLEGAL_SLACK, for the non-timing
    // kinds; keeps the kind.
    void set_illegal_slack();
    // Writes slack and relationship without the kind check (the relationship
    // clamped as set_slack does); for building queued records.
    void set_raw_slack(int32_t slack, int32_t relationship);

    // --- Whole record ----------------------------------------------------------
    // Ends, weight, kind, slots and clock transfer of a new record, in the
    // argument order of the graph's adders (the weight and clock transfer
    // checked as by their setters); the slack follows through the setter of
    // the kind.
    void set_record(uint32_t src, uint32_t dst, int weight, EDGE_TYPE type, uint32_t edge1, uint32_t edge2,
                    int super_ct)
    {
        set_src_node_id(src);
        set_dst_node_id(dst);
        set_edge1(edge1);
        set_edge2(edge2);
        set_type(type);
        set_weight(weight);
        set_super_ct(super_ct);
    }

    // --- Retiming step ---------------------------------------------------------
    // weight := weight + r[src] - r[dst]; see the .cpp for the plausibility
    // check of setup kinds.
    void recalculate_weight(const RTM_RETIMING_SOLUTION& solution);

    // --- Text ------------------------------------------------------------------
    // One-line text form; with newline a line end follows and the stream is
    // flushed. `info` adds the edge's side information when it has any.
    void dump(std::ostream& os, bool newline, const RBF_EDGE_INFO_MGR* info) const;
    std::string dump(const RBF_EDGE_INFO_MGR* info = nullptr) const;
    // The Graphviz edge line, flushed.
    void dump_dot(std::ostream& os) const;
    // slack / relationship, or -2147483647 when the relationship is 0.
    double get_slack_ratio() const;

    // The whole record compared field by field.
    bool same_fields(const RBF_EDGE& o) const
    {
        return m_src == o.m_src && m_dst == o.m_dst && m_edge1 == o.m_edge1 && m_edge2 == o.m_edge2 &&
               m_weight == o.m_weight && m_super_ct == o.m_super_ct && m_id == o.m_id && m_next_src == o.m_next_src &&
               m_next_dst == o.m_next_dst && m_slack == o.m_slack && m_rel_and_type == o.m_rel_and_type;
    }

private:
    uint32_t m_src = INVALID_ID;
    uint32_t m_dst = INVALID_ID;
    uint32_t m_edge1 = INVALID_ID;
    uint32_t m_edge2 = INVALID_ID;
    int16_t m_weight = -1;
    uint16_t m_super_ct = ALL_CLOCK_TRANSFERS;
    uint32_t m_id = INVALID_ID;
    uint32_t m_next_src = INVALID_ID;
    uint32_t m_next_dst = INVALID_ID;
    int32_t m_slack = 0x7FFFFFFF;
    // Bits 0-23 relationship (unsigned ps), bits 24-31 the kind.
    uint32_t m_rel_and_type = 1;
};

static_assert(sizeof(RBF_EDGE) == 40, "RBF_EDGE is a 40-byte record");
