// Don't-touch rules: the registers and nodes the retimer may not move or
// change.
//
// The timing-constraint and analyzer tests on host timing nodes are static
// and read host data only, so they run from parallel loops; the callback of
// a constraint scan is local to each call.
//
// RTM_DONT_TOUCH is one record: a reason set (types 0 to 58), exactly one key
// (a register slot, a dual-graph node or a host timing node) and, for some
// reasons, a detail. RTM_DONT_TOUCH_MGR is the store of one run: one record
// map per key kind, every new record merged into the one stored under its
// key. Parallel passes store through the one-byte spin lock
// (add_dont_touch_thread_safe); every other operation runs on the calling
// thread while no parallel pass writes the store. Stored records live in
// chained maps with stable nodes, so references handed out stay valid while
// records are added.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/cmp/cut_dev_drix_util.h"
#include "host/sta/sta.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_small_vector.h"
#include "rtm/rtm_rnl_netlist.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class RTM_CORNER_MGR;
class RTM_DOMAIN_MGR;
class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_KSF;
class RTM_NETLIST;
class RTM_NODE;
class RTM_SKIP;
class TDB_NETLIST;
class TDB_NODE;

class RTM_DONT_TOUCH
{
public:
    using REASONS = CUT_DEV_DRIX_DONT_TOUCH_REASONS;
    using TYPE = CUT_DEV_DRIX_DONT_TOUCH_REASONS::TYPE;

    // Key kinds.
    enum TYPE_GROUP
    {
        DRIX_SLOT_TYPE = 0,
        RDG_NODE_ID_TYPE = 1,
        TDB_NODE_ID_TYPE = 2,
    };

    // Reason types the builders and setters name.
    enum : int
    {
        DT_FAILED_EA = 33,
        DT_CONSTANT = 34,
        DT_MULTIPLE_SCTS = 35,
        DT_INTERNAL = 42,
        DT_ARCHITECTURAL = 43,
        DT_NON_SLOT_SCC = 45,
        DT_NON_SLOT_BURIED = 46,
        DT_USELESS = 51,
        DT_USELESS_NODE = 52,
        DT_NON_SLOT_SKYHOPABLE = 54,
    };

    static constexpr int32_t REQ_UNSET = static_cast<int32_t>(0x80000001u);

    // One requirement detail: the printable names of the constrained edge's
    // ends and the requirement value (REQ_UNSET: not initialised).
    struct REQ
    {
        REQ() = default;
        // Keeps the names of the ends that matter: only the keeper end's
        // when exactly one end is a keeper, else both.
        REQ(RNL_EDGE_P edge, int value, const RTM_DRIX_SLOT_MGR& slot_mgr);

        bool is_initialized() const { return m_value != REQ_UNSET; }
        // "(%d) %s -> %s".
        std::string get_string() const;
        bool operator==(const REQ& o) const
        {
            return m_value == o.m_value && m_has_src == o.m_has_src && m_has_dst == o.m_has_dst &&
                   m_src_name == o.m_src_name && m_dst_name == o.m_dst_name;
        }
        bool operator!=(const REQ& o) const { return !(*this == o); }
        // Smaller value first, then the source names, then the destination
        // names as text (an absent name as empty text).
        bool operator<(const REQ& o) const;

        std::string m_src_name;
        std::string m_dst_name;
        bool m_has_src = false;
        bool m_has_dst = false;
        int32_t m_value = REQ_UNSET;
    };

    struct CROSS_CLK_INFO
    {
        int32_t m_cross_ct_id = -1;
        bool m_is_fanout = false;
        bool is_initialized() const { return m_cross_ct_id != -1; }
        bool operator==(const CROSS_CLK_INFO& o) const
        {
            return m_cross_ct_id == o.m_cross_ct_id && m_is_fanout == o.m_is_fanout;
        }
    };

    RTM_DONT_TOUCH() = default;
    // A record keyed by the slot, holding one reason.
    RTM_DONT_TOUCH(TYPE type, int drix_slot_id);

    // Adds one reason; false when refused (a detail type already present).
    // A reason of another key kind is an internal error.
    bool add_type(TYPE type);
    // All or nothing; the keys and details must agree (internal errors).
    bool merge(const RTM_DONT_TOUCH& other);

    static TYPE_GROUP get_type_group(const REASONS& types, bool is_timing_mode);
    static TYPE_GROUP get_type_group(TYPE type, bool is_timing_mode);
    // The record's own kind: by its key, else by its reasons.
    TYPE_GROUP get_type_group() const;
    static bool is_amm_type(TYPE type) { return type >= 1 && type <= 17; }
    static bool has_amm_dt(const REASONS& types) { return (types.to_ullong() & s_amm_reasons) != 0; }

    uint64_t get_unremoveable_types() const { return m_types.to_ullong() & s_unremoveable_dt_reasons; }
    // The raw set less the relaxed and user-ignored reasons.
    uint64_t get_effective_types() const
    {
        return m_types.to_ullong() & ~(m_relaxed_types | m_user_ignored_types);
    }
    bool is_effective() const { return get_effective_types() != 0; }

    // Key accessors; the checks "m_tdb_node_id == TDB_ILLEGAL_ID" and
    // "m_rdg_node_id == RDG_INVALID_NODE_ID".
    unsigned int get_rdg_node_id() const;
    int get_tdb_node_id() const;
    int get_drix_slot_id() const { return m_drix_slot_id; }
    const CDB_ATOM_NODE* get_atom() const { return m_atom; }

    // "NONE" for an empty set, else the host's names.
    std::string get_reason_string() const;
    // The record's text: key part and detail part.
    std::string get_string(const RTM_DRIX_SLOT_MGR& slot_mgr, const TDB_NETLIST* tdb_netlist,
                           const RTM_DOMAIN_MGR* domain_mgr, bool is_timing_mode) const;

    bool operator==(const RTM_DONT_TOUCH& o) const;
    bool operator!=(const RTM_DONT_TOUCH& o) const { return !(*this == o); }

    REASONS m_types;
    uint64_t m_relaxed_types = 0;
    uint64_t m_user_ignored_types = 0;
    uint64_t m_user_preserved_types = 0;
    unsigned int m_rdg_node_id = 0xFFFFFFFFu;
    int m_tdb_node_id = -1;
    int m_drix_slot_id = -1;
    const CDB_ATOM_NODE* m_atom = nullptr;
    REQ m_req_1;
    REQ m_req_2;
    CROSS_CLK_INFO m_cross_clk_info;
    KTL_SMALL_VECTOR<unsigned int> m_multi_ct_list;

    // Types 1 to 17; every type 0 to 58 except 20 and 54.
    static const uint64_t s_amm_reasons;
    static const uint64_t s_unremoveable_dt_reasons;
};

class RTM_DONT_TOUCH_MGR
{
public:
    // Classifies the constraints on the edges of one node, record by record.
    class NON_FALSE_PATH_EXCEPTION_CALLBACK : public STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        explicit NON_FALSE_PATH_EXCEPTION_CALLBACK(bool latency_insensitive_mode)
            : m_latency_insensitive_mode(latency_insensitive_mode)
        {
        }

        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER&) const override { return true; }

        // The record's own classification: whether it counts.
        bool classify(const STA_SLACK_CALCULATOR_HELPER& helper);

        bool m_latency_insensitive_mode;
        // A min/max, multicycle or counted max-skew constraint was seen.
        bool m_constraint_found = false;
        // A constraint or false path that is not a latency-insensitive false
        // path was seen.
        bool m_exception_found = false;
    };

    // True when timing constraints make the node don't-touch. `ksf` may be
    // null; `non_re_mode` is set in prediction and depopulation runs.
    static bool is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist, const RTM_KSF* ksf,
                                              STA_SLACK_CALCULATOR* calculator, bool non_re_mode);
    // True when the analyzer can update the node incrementally and no data
    // fan-in of it comes from the clock network.
    static bool sta_is_ok_to_modify(const TDB_NODE* node, const TDB_NETLIST* netlist);

    using SLOT_MAP = KTL_HASH_LITE<int, RTM_DONT_TOUCH, KTL_OPS<int, void>>;
    using RDG_NODE_MAP = KTL_HASH_LITE<unsigned int, RTM_DONT_TOUCH, KTL_OPS<unsigned int, void>>;
    using TDB_NODE_MAP = KTL_HASH_LITE<int, RTM_DONT_TOUCH, KTL_OPS<int, void>>;

    // The pointers are borrowed and may be null except the slot manager.
    // The rule passes that fill the store are separate steps.
    RTM_DONT_TOUCH_MGR(RTM_SKIP* skip, RTM_KSF* ksf, RTM_CORNER_MGR* corner_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr,
                       const CDB_ATOM_NETLIST* atom_netlist, bool is_prediction, bool is_depopulation,
                       bool is_early_rtm);
    RTM_DONT_TOUCH_MGR(const RTM_DONT_TOUCH_MGR&) = delete;
    RTM_DONT_TOUCH_MGR& operator=(const RTM_DONT_TOUCH_MGR&) = delete;

    // --- Storing -------------------------------------------------------------------------
    // Stores a copy, or merges into the record stored under the same key (a
    // refused merge leaves the stored record as it was).
    void add_dont_touch(RTM_DONT_TOUCH& dt);
    // The same under the store's spin lock (parallel passes).
    void add_dont_touch_thread_safe(RTM_DONT_TOUCH& dt);
    // Erases the stored record of the record's key when the record's reason
    // set is empty; true when one was erased.
    bool remove_dont_touch_if_empty(RTM_DONT_TOUCH& dt);

    // --- Typed setters ------------------------------------------------------------------
    void add_failed_ea(unsigned int rdg_node_id);
    void add_constant(unsigned int rdg_node_id);
    void add_constant_thread_safe(unsigned int rdg_node_id);
    void add_multiple_scts(unsigned int rdg_node_id);
    void add_internal(unsigned int rdg_node_id);
    void add_non_slot_scc(unsigned int rdg_node_id);
    void add_non_slot_buried(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom);
    void add_non_slot_skyhopable(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom);
    void add_architectural(int drix_slot_id);

    // --- Queries ---------------------------------------------------------------------------
    // A record is stored, whatever its reasons.
    bool dont_touch_exists(int slot_id) const { return m_slot_dont_touches.exists(slot_id); }
    bool dont_touch_exists(unsigned int rdg_node_id) const { return m_rdg_node_dont_touches.exists(rdg_node_id); }
    bool dont_touch_exists(const RTM_DRIX_SLOT& slot) const;
    // The stored record; null when absent.
    RTM_DONT_TOUCH* get_dont_touch(int slot_id);
    const RTM_DONT_TOUCH* get_dont_touch(int slot_id) const;
    RTM_DONT_TOUCH* get_dont_touch(unsigned int rdg_node_id);
    const RTM_DONT_TOUCH* get_dont_touch(unsigned int rdg_node_id) const;
    RTM_DONT_TOUCH* get_dont_touch(const RTM_DRIX_SLOT& slot);
    // Copies the stored record out; false (and `out` untouched) when absent.
    bool find_dont_touch(int slot_id, RTM_DONT_TOUCH& out) const;
    bool find_dont_touch(unsigned int rdg_node_id, RTM_DONT_TOUCH& out) const;
    // A record is stored and its effective reasons are not empty.
    bool is_dont_touch(int slot_id) const;
    bool is_dont_touch(unsigned int rdg_node_id) const;
    bool is_dont_touch(const RTM_DRIX_SLOT& slot) const;
    // Timing-node records (prediction and depopulation only:
    // "m_racad_mode || m_depop_mode").
    bool dont_touch_exists_tdb_comb_node(int tdb_node_id) const;
    const RTM_DONT_TOUCH* get_dont_touch_tdb_comb_node(int tdb_node_id) const;
    bool is_dont_touch_tdb_comb_node(const TDB_NODE* node) const;
    // A keeper site: its slot's answer; another node: false outside
    // prediction and depopulation, else its host node's record.
    bool is_node_dont_touch(RNL_NODE_P node) const;
    // The keys whose records have effective reasons, ascending.
    void get_dont_touch_drix_slots(std::vector<int>& out) const;
    void get_dont_touch_rdg_node_ids(std::vector<unsigned int>& out) const;

    // An edge carrying the scc flag.
    template <class EDGE>
    static bool is_dont_touch_edge(EDGE edge);
    // Any fan-out edge, or any synchronous fan-in edge (any fan-in of a
    // combinational node), carries the scc flag.
    template <class NODE, class NETLIST>
    bool is_dont_touch_node_edges(NODE node, const NETLIST* netlist) const;

    // The record maps, for dumps and comparisons.
    const SLOT_MAP& slot_dont_touches() const { return m_slot_dont_touches; }
    const RDG_NODE_MAP& rdg_node_dont_touches() const { return m_rdg_node_dont_touches; }
    const TDB_NODE_MAP& tdb_node_dont_touches() const { return m_tdb_node_dont_touches; }

    // The lists of records to the debug log ("DON'T TOUCH LIST:"). Both
    // pointers may be null.
    void dump(TDB_NETLIST* tdb_netlist, RTM_DOMAIN_MGR* domain_mgr) const;

    bool is_racad_mode() const { return m_racad_mode; }
    bool is_depop_mode() const { return m_depop_mode; }
    bool is_early_rtm() const { return m_is_early_rtm; }
    const RTM_DRIX_SLOT_MGR& get_slot_mgr() const { return m_slot_mgr; }

private:
    void lock();
    void unlock() { m_lock.store(0, std::memory_order_release); }
    void add_rdg_node_type(unsigned int rdg_node_id, int type, const CDB_ATOM_NODE* atom);

    std::atomic<uint8_t> m_lock{0};
    RTM_KSF* m_ksf;
    RTM_SKIP* m_skip;
    RTM_CORNER_MGR* m_corner_mgr;
    const RTM_DRIX_SLOT_MGR& m_slot_mgr;
    const RNL_NETLIST* m_rnl_netlist;
    const CDB_ATOM_NETLIST* m_atom_netlist;
    bool m_racad_mode;
    bool m_depop_mode;
    bool m_is_early_rtm;
    SLOT_MAP m_slot_dont_touches;
    RDG_NODE_MAP m_rdg_node_dont_touches;
    TDB_NODE_MAP m_tdb_node_dont_touches;
};

template <class EDGE>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_edge(EDGE edge)
{
    return (edge->get_flags() & TDB_EDGE_FLAG_SCC) != 0;
}

template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node,
                                                                          const RNL_NETLIST* netlist) const;
template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<const TDB_NODE*, TDB_NETLIST>(const TDB_NODE* node,
                                                                               const TDB_NETLIST* netlist) const;
template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<const RTM_NODE*, RTM_NETLIST>(const RTM_NODE* node,
                                                                               const RTM_NETLIST* netlist) const;
