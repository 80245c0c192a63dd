// The register-slot model: where in the design the retimer may hold
// registers, and how every stage speaks about them.
//
// The slot manager RTM_DRIX_SLOT_MGR records, per node id of the unified
// view, whether the node is a keeper site and of which RTM_NODE_TYPE, and
// pairs each keeper with its anchor node. A slot id is the id of its anchor.
// Keeper and anchor coincide except for flip-flops (anchored at the node
// their single fan-out leads to: the output-term node, or a clock-enable
// loop-back or Q-feedback node) and pre-placed routing-register flip-flops
// (anchored at the routing-element node of their gid).
//
// A slot, RTM_DRIX_SLOT, is a small value record: a location invariant that
// survives the replacement of atoms and timing nodes, the slot id, the type
// and two flags. Slots own nothing they point to and are copied freely.
//
// Threads: the manager takes no lock. It is initialised and edited on the
// calling thread; its classification pass runs in parallel with each node id
// written by one thread only. Slot operations and lookups only read and may
// run concurrently on an initialised manager that nobody edits.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/dygr/dygr.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RTM_BPORT;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_DYGR;
class RTM_LUTCELL_OTERM_TO_FREE_FF;
class RTM_NETLIST;
class RTM_NODE;
class RTM_NODE_CAPACITY;
class TDB_CORNER;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

// The kind of a keeper site and of the slot built on it. 7 is not used.
enum RTM_NODE_TYPE : unsigned char
{
    RTM_NODE_TYPE_UNKNOWN = 0,      // not a keeper site
    RTM_NODE_TYPE_FF = 1,           // a logic-block flip-flop (or a marked one not placed in the fabric)
    RTM_NODE_TYPE_ITERM = 2,        // an atom input term that may hold registers
    RTM_NODE_TYPE_RE = 3,           // a routing-element register site
    RTM_NODE_TYPE_BURIED = 4,       // a register without a usable output
    RTM_NODE_TYPE_LATCH = 5,        // a latch, or a register marked as latch
    RTM_NODE_TYPE_FREE_FF = 6,      // an unused flip-flop behind a LUT output
    RTM_NODE_TYPE_I_TERMINAL = 8,   // a clock source seen at an input term
    RTM_NODE_TYPE_O_TERMINAL = 9,   // a pin with an output term, an I/O PLL output, a clock source at an output term
    RTM_NODE_TYPE_B_TERMINAL = 10,  // any other terminal
};

// The slot types a path may be extended through (7 has no name).
inline bool rtm_is_extensible_slot_type(RTM_NODE_TYPE type)
{
    return type == RTM_NODE_TYPE_FF || type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE ||
           type == RTM_NODE_TYPE_FREE_FF || static_cast<int>(type) == 7;
}

// As what a node is looked up.
enum RTM_DRIX_NODE_TRAIT
{
    RTM_DRIX_NODE_TRAIT_KEEPER = 0,
    RTM_DRIX_NODE_TRAIT_ANCHOR = 1,
};

// ---------------------------------------------------------------------------
// Location invariants
// ---------------------------------------------------------------------------

// The atom input term of an input-term slot.
struct RTM_INVARIANT_ITERM
{
    const CDB_ATOM_ITERM* m_iterm = nullptr;

    // The hierarchical path of the term's atom.
    std::string get_string(const RTM_DRIX_SLOT_MGR& mgr) const;
};

// An atom output term by atom id, port type and index, so that it survives
// replacing the atom object. Two pseudo port types just above the host's
// largest name the clock-enable loop-back and the Q-feedback path of a
// flip-flop.
struct RTM_INVARIANT_OTERM
{
    unsigned int m_atom_id = 0;
    unsigned int m_type = 0;
    unsigned short m_index = 0;

    static unsigned int ce_loop_type;
    static unsigned int qfbk_type;

    bool is_pseudo_type() const { return m_type == ce_loop_type || m_type == qfbk_type; }
    // The atom's current output term; a pseudo port type is an internal
    // error.
    CDB_ATOM_OTERM* get_oterm(const RTM_DRIX_SLOT_MGR& mgr) const;
    // "INSTANCE:PORT:INDEX".
    std::string get_string(const RTM_DRIX_SLOT_MGR& mgr) const;

    bool operator==(const RTM_INVARIANT_OTERM& o) const
    {
        return m_atom_id == o.m_atom_id && m_type == o.m_type && m_index == o.m_index;
    }

    // Key policy: hash atom id ^ port type ^ index; equal on all three.
    struct KTL_OPS
    {
        static unsigned int hash(const RTM_INVARIANT_OTERM& key) noexcept
        {
            return key.m_atom_id ^ key.m_type ^ static_cast<unsigned int>(key.m_index);
        }
        static bool equal(const RTM_INVARIANT_OTERM& a, const RTM_INVARIANT_OTERM& b) noexcept { return a == b; }
    };
};

// The host timing node of a buried register.
struct RTM_INVARIANT_BURIED
{
    const TDB_NODE* m_tdb_node = nullptr;

    // "[NAME]".
    std::string get_string(const RTM_DRIX_SLOT_MGR& mgr) const;
};

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

class RTM_DRIX_SLOT
{
public:
    static constexpr int INVALID_SLOT_ID = -1;

    // Where the slot is: a routing-element gid (UNKNOWN and RE slots), an
    // input term (ITERM, I_TERMINAL), an output term (FF, FREE_FF,
    // O_TERMINAL), a buried node (BURIED, B_TERMINAL) or a latch's node.
    using LOCATION =
        std::variant<unsigned int, RTM_INVARIANT_ITERM, RTM_INVARIANT_OTERM, RTM_INVARIANT_BURIED, const TDB_NODE*>;

    // The empty slot: gid -1, id -1, UNKNOWN, no flags.
    RTM_DRIX_SLOT() = default;
    // The slot of a node looked up as an anchor, or as a keeper (which must
    // be a keeper site with an anchor).
    RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr);

    // Fills the slot from its anchor node. The term, atom and gid arguments
    // are hints (null or -1 to look them up).
    void init_drix_slot_from_anchor_node(RNL_NODE_P anchor, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm,
                                         const CDB_ATOM_NODE* atom, unsigned int gid, const RTM_DRIX_SLOT_MGR& mgr);

    // "INVALID" for 7 and every value above 10.
    static const char* get_node_type_string(RTM_NODE_TYPE type);

    RTM_NODE_TYPE get_type() const { return m_type; }
    int get_id() const { return m_id; }
    bool is_drix_placeholder() const { return m_is_placeholder; }
    bool is_drix_pre_placed() const { return m_is_pre_placed; }
    const LOCATION& get_location() const { return m_location; }

    bool is_dev_global_id() const { return std::holds_alternative<unsigned int>(m_location); }
    bool is_rtm_invariant_iterm() const { return std::holds_alternative<RTM_INVARIANT_ITERM>(m_location); }
    bool is_rtm_invariant_oterm() const { return std::holds_alternative<RTM_INVARIANT_OTERM>(m_location); }
    bool is_rtm_invariant_buried() const { return std::holds_alternative<RTM_INVARIANT_BURIED>(m_location); }
    bool is_tdb_node() const { return std::holds_alternative<const TDB_NODE*>(m_location); }

    // The held location; another kind is an internal error.
    unsigned int get_re_gid() const;
    const RTM_INVARIANT_ITERM& get_invariant_iterm() const;
    const RTM_INVARIANT_OTERM& get_invariant_oterm() const;
    const RTM_INVARIANT_BURIED& get_invariant_buried() const;
    const TDB_NODE* get_tdb_node() const;
    // An RE slot's gid, -1 for every other type.
    unsigned int get_re_gid_safe() const;

    // An FF slot on a Q-feedback node.
    bool is_ff_qfbk() const;
    // An FF slot on the clock-enable loop-back or Q-feedback pseudo port of
    // a register output (an FF slot without an output-term location is the
    // internal error "is_rtm_invariant_oterm()"); false for other types.
    bool is_ff_virtual() const;
    // A register of the atom netlist before retiming: an FF or pre-placed slot.
    bool is_original_ff_register() const { return m_type == RTM_NODE_TYPE_FF || m_is_pre_placed; }
    // Routing-element kinds of the slot's gid (an ITERM slot counts as LEIM).
    bool is_leim() const;
    bool is_lim() const;
    bool is_dim() const;

    // --- Lookups through the manager that built the slot --------------------------
    // 1 when the keeper site is a register or latch node, else 0.
    int num_registers(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The keeper node, a null handle when the anchor has none.
    RNL_NODE_P get_keeper_site(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The atom behind the slot, null when none.
    CDB_ATOM_NODE* get_atom_node(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The same with the slot's keeper site (get_keeper_site) known already.
    CDB_ATOM_NODE* get_atom_node(const RTM_DRIX_SLOT_MGR& mgr, RNL_NODE_P keeper) const;
    // The current input term (ITERM, I_TERMINAL) or output term (FF, FREE_FF,
    // O_TERMINAL; none for a pseudo port type); null otherwise.
    CDB_ATOM_ITERM* get_iterm_safe(const RTM_DRIX_SLOT_MGR& mgr) const;
    CDB_ATOM_OTERM* get_oterm_safe(const RTM_DRIX_SLOT_MGR& mgr) const;
    // RE: the gid; FREE_FF: the free flip-flop's gid; else the atom's
    // location index.
    unsigned int get_global_id(const RTM_DRIX_SLOT_MGR& mgr) const;
    bool is_carry(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The anchor found from the location alone, for slots whose id is not
    // known yet; may be a null handle.
    RNL_NODE_P get_anchor_node_no_id(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The slot of the same flip-flop's clock-enable loop-back (Q-feedback)
    // node, or an empty slot when it has none.
    RTM_DRIX_SLOT get_ce_loop_from_ff(const RTM_DRIX_SLOT_MGR& mgr) const;
    RTM_DRIX_SLOT get_qfbk_from_ff(const RTM_DRIX_SLOT_MGR& mgr) const;
    // A slot a hold fix may empty: an ITERM or RE slot that is not don't-touch
    // and has no dual-graph edge or one whose minimum register count is 0
    // or less. Either argument may be null (no records, no graph).
    bool is_candidate_for_killing(const RTM_DONT_TOUCH_MGR* dont_touch_mgr, const RTM_DUAL_GRAPH* dual_graph) const;

    // --- Texts ----------------------------------------------------------------------
    std::string get_string(const RTM_DRIX_SLOT_MGR& mgr) const;
    // With the keeper node's name.
    std::string get_detailed_string(const RTM_DRIX_SLOT_MGR& mgr) const;
    // The suffix of the names of nodes created at the slot.
    std::string get_partial_suffix(const RTM_DRIX_SLOT_MGR& mgr, bool short_form) const;

private:
    RTM_DRIX_SLOT l_pseudo_slot_from_ff(const RTM_DRIX_SLOT_MGR& mgr, unsigned int pseudo_type) const;

    LOCATION m_location = DEV_ILLEGAL_GLOBAL_ID;
    int m_id = INVALID_SLOT_ID;
    RTM_NODE_TYPE m_type = RTM_NODE_TYPE_UNKNOWN;
    bool m_is_placeholder = false;
    bool m_is_pre_placed = false;
};

// ---------------------------------------------------------------------------
// Slot-conversion records
// ---------------------------------------------------------------------------

// The eight delays of a slot's timing edge at one corner and its unateness.
struct RTM_DRIX_DELAYS
{
    static constexpr int NO_DELAY = static_cast<int>(0x80000001u);

    int m_delays[8] = {NO_DELAY, NO_DELAY, NO_DELAY, NO_DELAY, NO_DELAY, NO_DELAY, NO_DELAY, NO_DELAY};
    unsigned char m_unateness = 0;

    RTM_DRIX_DELAYS() = default;
    // From a host edge at a corner; no edge gives all delays missing.
    RTM_DRIX_DELAYS(const TDB_EDGE* edge, const TDB_CORNER* corner);
    // Refreshes the record from a host edge.
    void set_delay(const TDB_EDGE* edge, const TDB_CORNER* corner);
    // "<POS: d0 .. d7>" ("NEG" for a unateness other than 0).
    std::string get_string() const;
    // Stores the host's eight values h0..h7 as (h4, h6, h7, h5, h0, h2, h3, h1).
    void set_delays_from_host_order(const int (&host)[8]);
};

// One conversion of a slot between register and combinational form.
struct RTM_DRIX_CONVERT_INFO
{
    static constexpr unsigned char FLAG_WAS_REG = 0x1;
    static constexpr unsigned char FLAG_BECOMES_REG = 0x2;
    static constexpr unsigned char FLAG_FF_SLOT = 0x4;
    static constexpr unsigned char FLAG_CLOCK_INVERTED = 0x8;
    static constexpr unsigned char FLAG_POWER_UP_HIGH = 0x10;
    static constexpr unsigned char FLAG_POWER_UP_DONT_CARE = 0x20;
    static constexpr unsigned int NO_NAME_EDGE = static_cast<unsigned int>(-1);

    int m_slot_id = RTM_DRIX_SLOT::INVALID_SLOT_ID;
    uint8_t m_slot_type = RTM_NODE_TYPE_UNKNOWN;
    int m_clk_re_hop_id = -1;
    // The node that feeds the register's clock node; none until derived.
    const TDB_NODE* m_clk_src_node = nullptr;
    RTM_DRIX_DELAYS m_delays;
    TDB_NODE* m_new_tdb_node = nullptr;
    RTM_NODE* m_new_rtm_node = nullptr;
    // The register's clock input (early retiming, on request only).
    CDB_ATOM_ITERM* m_clk_iterm = nullptr;
    unsigned char m_flags = 0;
    // The dual-graph edge of the round-start register whose name the new
    // register keeps.
    unsigned int m_name_edge = NO_NAME_EDGE;

    RTM_DRIX_CONVERT_INFO() = default;
    // A fresh record of the slot: flag 0 tells whether the slot's keeper is
    // a register now, the power-up is don't care, everything else is unset.
    RTM_DRIX_CONVERT_INFO(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr);

    // "SLOT: reg=Y->N clk_re_hop_id=H invert=N delay=<POS: d0 .. d7> => NEW".
    std::string get_string(const RTM_DRIX_SLOT_MGR& mgr) const;

    RTM_NODE_TYPE get_slot_type() const { return static_cast<RTM_NODE_TYPE>(m_slot_type); }
    // The slot held a register before the conversion.
    bool get_was_reg() const { return (m_flags & FLAG_WAS_REG) != 0; }
    void set_was_reg(bool on) { set_flag(FLAG_WAS_REG, on); }
    // The slot holds a register after the conversion.
    bool get_is_reg() const { return (m_flags & FLAG_BECOMES_REG) != 0; }
    void set_is_reg(bool on) { set_flag(FLAG_BECOMES_REG, on); }
    bool get_is_ff() const { return (m_flags & FLAG_FF_SLOT) != 0; }
    void set_is_ff(bool on) { set_flag(FLAG_FF_SLOT, on); }
    bool get_clock_inverted() const { return (m_flags & FLAG_CLOCK_INVERTED) != 0; }
    void set_clock_inverted(bool on) { set_flag(FLAG_CLOCK_INVERTED, on); }
    // true: High.
    bool get_power_up() const { return (m_flags & FLAG_POWER_UP_HIGH) != 0; }
    void set_power_up(bool high) { set_flag(FLAG_POWER_UP_HIGH, high); }
    bool get_dont_care() const { return (m_flags & FLAG_POWER_UP_DONT_CARE) != 0; }
    void set_dont_care(bool on) { set_flag(FLAG_POWER_UP_DONT_CARE, on); }

private:
    void set_flag(unsigned char flag, bool on)
    {
        m_flags = on ? static_cast<unsigned char>(m_flags | flag) : static_cast<unsigned char>(m_flags & ~flag);
    }
};

// Pending conversions, applied in order.
using RTM_DRIX_CONVERT_INFO_COLLECTION = std::vector<RTM_DRIX_CONVERT_INFO>;

// ---------------------------------------------------------------------------
// The slot manager
// ---------------------------------------------------------------------------

// A vector of node ids indexed by node id. 0x7FFFFFFF (all 31 low bits set)
// is no entry; a lookup beyond the vector is absent as well. Setting beyond
// the vector throws std::out_of_range; setting a value whose 31 low bits are
// all set throws std::runtime_error.
class RTM_GENERIC_VECTOR_MAP
{
public:
    static constexpr int EMPTY = 0x7FFFFFFF;

    unsigned int size() const { return static_cast<unsigned int>(m_values.size()); }
    // Grows to n entries (new ones empty); never shrinks.
    void grow(unsigned int n)
    {
        if (n > m_values.size()) m_values.resize(n, EMPTY);
    }
    void clear() { m_values.clear(); }
    bool exists(unsigned int index) const { return index < m_values.size() && !l_is_empty(m_values[index]); }
    // The value, EMPTY when absent.
    int get(unsigned int index) const { return exists(index) ? m_values[index] : EMPTY; }
    void set(unsigned int index, int value);
    // Removes the entry (nothing beyond the vector).
    void erase(unsigned int index)
    {
        if (index < m_values.size()) m_values[index] = EMPTY;
    }
    bool operator==(const RTM_GENERIC_VECTOR_MAP& o) const { return m_values == o.m_values; }

private:
    static bool l_is_empty(int v) { return (static_cast<unsigned int>(v) & 0x7FFFFFFFu) == 0x7FFFFFFFu; }
    std::vector<int> m_values;
};

class RTM_DRIX_SLOT_MGR
{
public:
    // Stores the arguments; everything else empty. The device utility and
    // the die information are those of the current device.
    RTM_DRIX_SLOT_MGR(RNL_NETLIST* view, bool is_early_retime, RTM_NETLIST* rtm_netlist,
                      const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ff_map, const RTM_DYGR* dygr, const RTM_BPORT* bport);
    // Member-wise: containers are copied, pointers shared.
    RTM_DRIX_SLOT_MGR(const RTM_DRIX_SLOT_MGR&) = default;
    RTM_DRIX_SLOT_MGR& operator=(const RTM_DRIX_SLOT_MGR&) = delete;

    // --- Initialisation -------------------------------------------------------------
    // Classifies every node of the view (in parallel, grain 4096, unless the
    // INI key "rtm_parallel_initialize_rtm_drix_slot_info" is off). A node
    // keeps the type of an earlier initialisation until the manager is
    // reset (reset_slot_info) or cleared.
    void initialize_rtm_drix_slot_info(TDB_NETLIST* tdb_netlist, const RTM_NODE_CAPACITY& cap,
                                       CDB_ATOM_NETLIST* atom_netlist);
    void populate_atom_id_to_atom_node_hash(CDB_ATOM_NETLIST* atom_netlist);
    // Placed routing-register atoms by location gid; left empty when the INI
    // key "drix_marked_always_placeholder" was on at load.
    void populate_re_gid_to_atom_node_hash(CDB_ATOM_NETLIST* atom_netlist);
    // Forgets the classification and the atom maps; keeps the loop-back and
    // Q-feedback members, the pointers and the slot-id count.
    void clear_all_tdb_node_to_drix_info();
    // Forgets the loop-back and Q-feedback anchors, the pseudo output terms
    // and the Q-feedback input terms (the tables the netlist transformation
    // fills).
    void clear_pseudo_slot_tables();
    // Forgets every table that describes the slots of the previous netlist:
    // the classification, both atom maps, the loop-back and Q-feedback
    // anchors, the pseudo output terms, the Q-feedback input terms and the
    // slot-id count. The pointers stay.
    void reset_slot_info();

    // --- Placed routing-register atoms -----------------------------------------------
    // A gid that already has an atom is an internal error.
    void insert_drix_atom_from_gid(unsigned int gid, CDB_ATOM_NODE* atom);
    // Forgets the atom of a gid; false when the gid has none recorded.
    bool erase_drix_atom_from_gid(unsigned int gid) { return m_re_gid_to_atom_node_hash.erase(gid) != 0; }
    // Room for `count` more atoms without the table growing on the way.
    void reserve_drix_atoms(size_t count);
    CDB_ATOM_NODE* get_drix_atom_from_gid(unsigned int gid) const;
    CDB_ATOM_NODE* get_atom_from_id(int atom_id) const;

    // --- Loop-back and Q-feedback nodes (filled by the timing-netlist editor) ---------
    // Records the node of a flip-flop's clock-enable loop-back (Q-feedback)
    // path: its id as an anchor and the flip-flop's pseudo output term.
    void add_ce_loop_drix_node(RNL_NODE_P node, const RTM_INVARIANT_OTERM& pseudo_oterm);
    void add_qfbk_drix_node(RNL_NODE_P node, const RTM_INVARIANT_OTERM& pseudo_oterm, const CDB_ATOM_ITERM* fed_iterm);
    bool is_qfbk_iterm(const CDB_ATOM_ITERM* iterm) const { return m_qfbk_iterms.exists(iterm); }
    // The node standing for a pseudo output term, a null handle when none.
    RNL_NODE_P get_pseudo_oterm_node(const RTM_INVARIANT_OTERM& pseudo_oterm) const;

    // --- Slots ----------------------------------------------------------------------------
    // -1 gives an empty slot; any other id must be an anchor site.
    RTM_DRIX_SLOT get_slot_from_slot_id(int id) const;

    // --- Keepers of converted slots ----------------------------------------------------------
    // The keeper mapped to the anchor whose id is the slot id; the null
    // handle when the map holds none. No anchor node is the internal error
    // "anchor_node".
    RNL_NODE_P get_keeper_from_slot_id(int slot_id) const;
    // Forgets the keeper of the slot: both map entries and the keeper's type
    // (nothing when the slot has none).
    void release_keeper_of_slot(int slot_id);
    // Maps anchor and keeper both ways and records the keeper's type (the
    // type vector grows with UNKNOWN entries, the maps on demand).
    void register_keeper(int anchor_id, int keeper_id, RTM_NODE_TYPE type);

    // --- Classification (read-only; the node pass calls them in parallel) ----------------
    RTM_NODE_TYPE get_first_keeper_node_type(RNL_NODE_P node, const RTM_NODE_CAPACITY& cap) const;
    RNL_NODE_P get_first_anchor_from_keeper(RNL_NODE_P keeper, RTM_NODE_TYPE type) const;

    // --- Lookups --------------------------------------------------------------------------
    // Keeper trait: the type recorded for the node's id; anchor trait: the
    // type of the keeper recorded for the anchor. UNKNOWN when none.
    RTM_NODE_TYPE get_drix_type(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node) const;
    bool is_node_keeper_site(RNL_NODE_P node) const;
    bool is_node_anchor_site(RNL_NODE_P node) const;
    RTM_NODE_TYPE get_drix_type_if_keeper_site(RNL_NODE_P node) const;
    RNL_NODE_P get_anchor_node_from_keeper_site(RNL_NODE_P keeper_site) const;
    RNL_NODE_P get_anchor_site_from_keeper(RNL_NODE_P keeper) const;
    RNL_NODE_P get_keeper_site_from_anchor_node(RNL_NODE_P anchor_node) const;
    int get_id_from_keeper_site(RNL_NODE_P keeper) const;
    int get_id_from_anchor_node(RNL_NODE_P anchor) const;
    bool is_buried_reg(RNL_NODE_P node) const;
    bool is_ce_loop_drix_anchor_node(RNL_NODE_P node) const;
    bool is_qfbk_drix_anchor_node(RNL_NODE_P node) const;
    // The register output term of a flip-flop atom.
    static CDB_ATOM_OTERM* get_ff_oterm_from_atom(const CDB_ATOM_NODE* atom);
    static CDB_ATOM_OTERM* get_ff_oterm_from_node(RNL_NODE_P node, const RNL_NETLIST* view);

    // How many registers the slot of the node may hold.
    unsigned int get_reg_capacity(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node, const RTM_NODE_CAPACITY& cap) const;
    // Whether the slot of the node can hold registers at all.
    bool is_registerable(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node) const;

    // Writes the host netlist to prefix + ".tdb.xml" and, with a retiming
    // netlist, that one to prefix + ".rtm.xml".
    void dump_netlists(const char* prefix) const;

    // --- Members read by other components ------------------------------------------------
    TDB_NETLIST* tdb_netlist() const { return m_tdb_netlist; }
    RTM_NETLIST* rtm_netlist() const { return m_rtm_netlist; }
    RNL_NETLIST* rnl_netlist() const { return m_rnl_netlist; }
    const DYGR_DIE_INFO* dygr_die_info() const { return m_dygr_die_info; }
    const RTM_DYGR* dygr() const { return m_dygr; }
    const DRIX::UTIL& drix_util() const { return m_drix_util; }
    const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ff_map() const { return m_free_ff_map; }
    bool is_early_retime() const { return m_is_early_retime; }
    unsigned long long get_num_slot_ids() const { return m_num_slot_ids; }
    const std::vector<RTM_NODE_TYPE>& node_types() const { return m_node_types; }
    const RTM_GENERIC_VECTOR_MAP& anchor_to_keeper() const { return m_anchor_to_keeper; }
    const RTM_GENERIC_VECTOR_MAP& keeper_to_anchor() const { return m_keeper_to_anchor; }
    // The anchor ids of the Q-feedback slots (read by the constraint graph).
    const KTL_HASH_SET_LITE<int>& qfbk_anchor_ids() const { return m_qfbk_anchor_ids; }
    const KTL_HASH_LITE<unsigned int, CDB_ATOM_NODE*>& re_gid_to_atom_node_hash() const
    {
        return m_re_gid_to_atom_node_hash;
    }

private:
    // The type recorded for an id (UNKNOWN beyond the vector).
    RTM_NODE_TYPE l_type_of_id(int id) const;
    // The host node of a handle: itself in a TDB-based view, the mirrored
    // host node in an RTM-based one (null for a retiming-only node).
    const TDB_NODE* l_host_node(RNL_NODE_P node) const;
    // A host node as a handle of the view's kind (null handle when none).
    RNL_NODE_P l_view_node(const TDB_NODE* tdb_node) const;
    RNL_NODE_P l_node_for_re_gid(unsigned int gid) const;
    void l_node_pass(int begin, int end, const RTM_NODE_CAPACITY& cap, int& max_anchor_id);

    std::vector<RTM_NODE_TYPE> m_node_types;
    KTL_HASH_LITE<unsigned int, CDB_ATOM_NODE*> m_re_gid_to_atom_node_hash;
    RTM_GENERIC_VECTOR_MAP m_anchor_to_keeper;
    RTM_GENERIC_VECTOR_MAP m_keeper_to_anchor;
    KTL_HASH_LITE<int, CDB_ATOM_NODE*> m_atom_id_to_atom_node_hash;
    unsigned long long m_num_slot_ids = 0;
    KTL_HASH_SET_LITE<int> m_ce_loop_anchor_ids;
    KTL_HASH_SET_LITE<int> m_qfbk_anchor_ids;
    KTL_HASH_LITE<RTM_INVARIANT_OTERM, RNL_NODE_P, RTM_INVARIANT_OTERM::KTL_OPS> m_pseudo_oterm_to_node_hash;
    KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> m_qfbk_iterms;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    RTM_NETLIST* m_rtm_netlist;
    RNL_NETLIST* m_rnl_netlist;
    const DYGR_DIE_INFO* m_dygr_die_info;
    const RTM_DYGR* m_dygr;
    const RTM_BPORT* m_bport;
    DRIX::UTIL m_drix_util;
    const RTM_LUTCELL_OTERM_TO_FREE_FF* m_free_ff_map;
    bool m_is_early_retime;

    friend class RTM_DRIX_SLOT;
};
