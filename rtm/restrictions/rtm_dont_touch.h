// Don't-touch rules: the registers and nodes the retimer may not move or
// change.
//
// The timing-constraint and analyzer tests on host timing nodes are static
// and read host data only, so they run from parallel loops; the callback of
// a constraint scan is local to each call.
//
// RTM_DONT_TOUCH is one record: a reason set (types 0 to 58), exactly one key
// (a register slot, a dual-graph node or a host timing node) and, for some
// reasons, a detail. The details sit out of line, allocated when one is set:
// every slot has a record, and the passes over them read the reasons and
// keys only. RTM_DONT_TOUCH_MGR is the store of one run: one record
// map per key kind, every new record merged into the one stored under its
// key. Parallel passes store through the one-byte spin lock
// (add_dont_touch_thread_safe); every other operation runs on the calling
// thread while no parallel pass writes the store. Stored records live in
// chained maps with stable nodes, so references handed out stay valid while
// records are added.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/cmp/cut_dev_drix_util.h"
#include "host/gen/gen_bitset.h"
#include "host/sta/sta.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_small_vector.h"
#include "rtm/config/rtm_spin_lock.h"
#include "rtm/restrictions/rtm_global_nets.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class AMM_ATOM_MOD_MANAGER;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class NODE_TO_RDG_NODE_ID;
class RBF_EDGE;
class RTM_CONSTRAINT_GRAPH;
class RTM_CORNER_MGR;
class RTM_DOMAIN_MGR;
class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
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

    // Reason types the builders, setters and rules name.
    enum : int
    {
        DT_SCC = 0,
        DT_USER_DONT_TOUCH = 1,
        DT_PRESERVE = 2,
        DT_DRIVES_CLOCK = 6,
        DT_DONT_TOUCH_FLAG = 16,
        DT_BURIED = 18,
        DT_DUAL_CLOCK_RAM = 19,
        DT_SKYHOPABLE_BURIED = 20,
        DT_MULTI_CLOCK_ATOM = 21,
        DT_LATCH = 22,
        DT_TERMINAL = 23,
        DT_CLOCK_SOURCE = 24,
        DT_MULTI_REQS_REG_1 = 25,
        DT_MULTI_REQS_REG_2 = 26,
        DT_MULTI_REQS_COMB_1 = 27,
        DT_MULTI_REQS_COMB_2 = 28,
        DT_CROSS_CLK_TRANSFER_REG = 29,
        DT_CROSS_CLK_TRANSFER_COMB = 30,
        DT_MULTI_CLK_TRANSFERS_REG = 31,
        DT_MULTI_CLK_TRANSFERS_COMB = 32,
        DT_FAILED_EA = 33,
        DT_CONSTANT = 34,
        DT_MULTIPLE_SCTS = 35,
        DT_LOCAL_CLOCK = 36,
        DT_INVERTED_CLOCK = 38,
        DT_STA_NOT_MODIFIABLE = 39,
        DT_SDC_CONSTRAINTS = 40,
        DT_ASYNCH_CLEAR = 41,
        DT_INTERNAL = 42,
        DT_ARCHITECTURAL = 43,
        DT_REPOPULATION_LAB_FF = 44,
        DT_NON_SLOT_SCC = 45,
        DT_NON_SLOT_BURIED = 46,
        DT_READ_ONLY_PARTITION_NODE = 47,
        DT_READ_ONLY_PARTITION_SLOT = 48,
        DT_GLOBAL_NET_DRIVER = 49,
        DT_GLOBAL_NET_FED = 50,
        DT_USELESS = 51,
        DT_USELESS_NODE = 52,
        DT_LOGIC_MODULE = 53,
        DT_NON_SLOT_SKYHOPABLE = 54,
        DT_PR_PARTITION = 55,
        DT_LACEWORK = 56,
        DT_DUPLICATE_REGISTER = 57,
        DT_OUTSIDE_SKYHOP_HIERARCHY = 58,  // the highest reason type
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

    // The details of the requirement, cross-clock and clock-transfer
    // reasons.
    struct DETAIL
    {
        REQ m_req_1;
        REQ m_req_2;
        CROSS_CLK_INFO m_cross_clk_info;
        KTL_SMALL_VECTOR<unsigned int> m_multi_ct_list;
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
    // The raw reasons the Skyhop exploration may not relax
    // (RTM_SHC::s_non_shc_dt_reasons).
    bool test_non_shc_type(TYPE type) const;
    uint64_t get_non_shc_types() const;
    // The raw set less the relaxed and user-ignored reasons.
    uint64_t get_effective_types() const { return m_types.to_ullong() & ~(m_relaxed_types | m_user_ignored_types); }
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

    // Equal reasons, keys and details (a detail never set reads as one
    // default-constructed).
    bool operator==(const RTM_DONT_TOUCH& o) const;
    bool operator!=(const RTM_DONT_TOUCH& o) const { return !(*this == o); }

    // The details: a record without them reads default-constructed ones;
    // the mutable forms allocate them.
    const REQ& req_1() const { return detail().m_req_1; }
    const REQ& req_2() const { return detail().m_req_2; }
    const CROSS_CLK_INFO& cross_clk_info() const { return detail().m_cross_clk_info; }
    const KTL_SMALL_VECTOR<unsigned int>& multi_ct_list() const { return detail().m_multi_ct_list; }
    REQ& mutable_req_1() { return mutable_detail().m_req_1; }
    REQ& mutable_req_2() { return mutable_detail().m_req_2; }
    CROSS_CLK_INFO& mutable_cross_clk_info() { return mutable_detail().m_cross_clk_info; }
    KTL_SMALL_VECTOR<unsigned int>& mutable_multi_ct_list() { return mutable_detail().m_multi_ct_list; }
    bool has_detail() const { return m_detail.get() != nullptr; }

    REASONS m_types;
    uint64_t m_relaxed_types = 0;
    uint64_t m_user_ignored_types = 0;
    uint64_t m_user_preserved_types = 0;
    unsigned int m_rdg_node_id = 0xFFFFFFFFu;
    int m_tdb_node_id = -1;
    int m_drix_slot_id = -1;
    const CDB_ATOM_NODE* m_atom = nullptr;

    // Types 1 to 17; every type 0 to 58 except 20 and 54.
    static const uint64_t s_amm_reasons;
    static const uint64_t s_unremoveable_dt_reasons;

    // Dual-graph node pass and atom-modification rules
    // The reason type of a host atom-modification flag; a flag without one
    // is the internal error "Unsupported AMM type: %d".
    static TYPE amm_flag_to_rtm_dt_type(int flag);
    // The reason set of a flag set (flags 0 to 39, ascending).
    static REASONS amm_to_rtm_dt(const GEN_BITSET<unsigned long long>& flags);

private:
    // An owning pointer that copies what it points to.
    class DETAIL_PTR
    {
    public:
        DETAIL_PTR() = default;
        DETAIL_PTR(const DETAIL_PTR& o) : m_p(o.m_p ? std::make_unique<DETAIL>(*o.m_p) : nullptr) {}
        DETAIL_PTR(DETAIL_PTR&&) noexcept = default;
        DETAIL_PTR& operator=(const DETAIL_PTR& o)
        {
            if (this != &o) m_p = o.m_p ? std::make_unique<DETAIL>(*o.m_p) : nullptr;
            return *this;
        }
        DETAIL_PTR& operator=(DETAIL_PTR&&) noexcept = default;
        DETAIL* get() const { return m_p.get(); }
        DETAIL& make()
        {
            if (!m_p) m_p = std::make_unique<DETAIL>();
            return *m_p;
        }

    private:
        std::unique_ptr<DETAIL> m_p;
    };

    const DETAIL& detail() const;
    DETAIL& mutable_detail() { return m_detail.make(); }

    DETAIL_PTR m_detail;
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
        {}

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
    // Timing-analysis setters
    // Differing requirements (25, 26: slot; 27, 28: combinational node),
    // cross-clock transfers (29 slot, 30 node) and several clock transfers
    // (31 slot, 32 node). Two-detail forms store the smaller requirement
    // first. The RNL_NODE_P forms key the record by the node's host timing
    // node (prediction and depopulation only; a retiming node without one is
    // the internal error "tdb_node", except in the multi-clock form, which
    // then records nothing); a null node records nothing.
    void add_multi_reqs_reg_1(int drix_slot_id, RNL_EDGE_P edge, int requirement);
    void add_multi_reqs_reg_2(int drix_slot_id, RNL_EDGE_P edge1, int requirement1, RNL_EDGE_P edge2, int requirement2);
    void add_multi_reqs_comb_1(RNL_NODE_P node, RNL_EDGE_P edge, int requirement);
    void add_multi_reqs_comb_1(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom, RNL_EDGE_P edge, int requirement);
    void add_multi_reqs_comb_2(RNL_NODE_P node, RNL_EDGE_P edge1, int requirement1, RNL_EDGE_P edge2, int requirement2);
    void add_multi_reqs_comb_2(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom, RNL_EDGE_P edge1, int requirement1,
                               RNL_EDGE_P edge2, int requirement2);
    void add_cross_clk_transfer_reg(int drix_slot_id, unsigned int ct, bool found_in_fanout);
    void add_cross_clk_transfer_comb(RNL_NODE_P node, unsigned int ct, bool found_in_fanout);
    void add_cross_clk_transfer_comb(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom, unsigned int ct,
                                     bool found_in_fanout);
    void add_multi_clk_transfers_reg(int drix_slot_id, KTL_SMALL_VECTOR<unsigned int>& cts);
    void add_multi_clk_transfers_comb(RNL_NODE_P node, KTL_SMALL_VECTOR<unsigned int>& cts);
    void add_multi_clk_transfers_comb(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom,
                                      KTL_SMALL_VECTOR<unsigned int>& cts);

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
    // Copies the timing node's record out; false (and `out` untouched) when
    // absent.
    bool find_dont_touch_tdb_comb_node(int tdb_node_id, RTM_DONT_TOUCH& out) const;
    // A keeper site: its slot's answer; another node: false outside
    // prediction and depopulation, else its host node's record.
    bool is_node_dont_touch(RNL_NODE_P node) const;
    // The effective reasons around a constraint edge: of its dual-graph node
    // (the end that is not the host node), then of the slots on the node's
    // incoming and outgoing edges. `unfixable` tells whether any of them is
    // preserved by the user.
    uint64_t get_combined_dt_reasons(const RBF_EDGE* edge, bool& unfixable, const RTM_DUAL_GRAPH* dual_graph) const;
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
    // The same, for passes that change every record in place (never a key).
    SLOT_MAP& mutable_slot_dont_touches() { return m_slot_dont_touches; }
    RDG_NODE_MAP& mutable_rdg_node_dont_touches() { return m_rdg_node_dont_touches; }

    // The lists of records to the debug log ("DON'T TOUCH LIST:"). Both
    // pointers may be null.
    void dump(TDB_NETLIST* tdb_netlist, RTM_DOMAIN_MGR* domain_mgr) const;
    // Writes every slot record's raw reasons onto its atom as the host's
    // don't-touch trait, after resetting the trait on every atom of the
    // netlist and its black-box child netlists. Atoms the host may not
    // modify are skipped unless the trait may be set on any atom.
    void log_dont_touch_info_to_trait(CDB_ATOM_NETLIST* atom_netlist) const;

    // Dual-graph node pass and atom-modification rules
    // The pass over every netlist node once the dual graph and the
    // constraint graph exist (not in prediction mode): read-only and
    // fan-in/fan-out rules, then the node rules for every non-slot node with
    // a dual-graph node; restricted nodes are frozen in the constraint graph.
    // The atom-modification manager is held in its rule mode meanwhile.
    void determine_rdg_node_dont_touches(RTM_DUAL_GRAPH* dual_graph, RTM_CONSTRAINT_GRAPH* constraint_graph,
                                         const NODE_TO_RDG_NODE_ID& node_to_rdg, AMM_ATOM_MOD_MANAGER* amm);
    // The node rules of one non-slot node into `dt` (no key set); whether
    // dt's raw reason set is non-empty. Safe from parallel workers.
    bool determine_rdg_node_dont_touch(RNL_NODE_P node, const AMM_ATOM_MOD_MANAGER* amm, RTM_DONT_TOUCH& dt) const;
    // Read-only and fan-in/fan-out rules around one node; stores directly.
    void determine_rdg_node_edge_dont_touch(RNL_NODE_P node, RTM_DUAL_GRAPH* dual_graph,
                                            RTM_CONSTRAINT_GRAPH* constraint_graph,
                                            const NODE_TO_RDG_NODE_ID& node_to_rdg);
    // Any slot around the node unremovable, else the node's own record has
    // effective reasons.
    bool is_dont_touch_unremoveable_extended(const RTM_DUAL_GRAPH* dual_graph, unsigned int rdg_node_id) const;
    // Prediction mode: the node rules for every host timing node that is not
    // a keeper site, stored under timing-node keys (parallel loop).
    void determine_rdg_node_dont_touches_racad_prl(const TDB_NETLIST* netlist, const AMM_ATOM_MOD_MANAGER* amm);

    // The atom-modification flags that forbid retiming the atom and are not
    // ignored, into *amm_reasons (callers preset it empty; null is an
    // internal error); whether any remain. `ignored`, when given, receives
    // the present flags that were ignored. The manager must be in its rule
    // mode.
    bool is_dont_touch_amm(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, const AMM_ATOM_MOD_MANAGER* amm,
                           GEN_BITSET<unsigned long long>* amm_reasons, GEN_BITSET<unsigned long long>* ignored) const;
    // Adds reason types 1 to 17 for the remaining flags, and the exploration's
    // user-directive masks.
    void determine_dont_touch_amm(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom, const AMM_ATOM_MOD_MANAGER* amm,
                                  RTM_DONT_TOUCH& dt) const;
    // The node reaches, through combinational nodes, an asynchronous clear
    // of a register or latch that the exploration does not ignore.
    bool drives_at_least_one_real_aclear(const TDB_NODE* tdb_node) const;
    bool drives_at_least_one_real_aclear_helper(const TDB_NODE* tdb_node,
                                                KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& visited) const;

    // The atoms behind each dual-graph node, without duplicates, in
    // insertion order (a null atom is not recorded).
    void add_atom_for_rdg_node_id(const CDB_ATOM_NODE* atom, unsigned int rdg_node_id);
    void add_atom_for_rdg_node_id(RNL_NODE_P node, unsigned int rdg_node_id);
    // Null when the node has no atom list.
    const std::vector<const CDB_ATOM_NODE*>* get_atoms_for_rdg_node_id(unsigned int rdg_node_id) const;
    // A keeper site whose slot record holds an unremovable reason (raw set;
    // the exploration's mask in a Skyhop compile).
    bool is_node_unremoveable_dont_touch(RNL_NODE_P node) const;
    const RTM_DT_GLOBAL_NET_HELPER& get_global_net_helper() const { return m_global_net_helper; }
    RTM_DT_GLOBAL_NET_HELPER& get_global_net_helper() { return m_global_net_helper; }

    // Slot don't-touch pass and rules
    // The pass over every keeper site of the netlist: one record per slot
    // with a reason (parallel loop over node ids; records merged by slot id
    // under the store lock). Callers hold the atom-modification manager in
    // its rule mode.
    void determine_slot_dont_touches(const AMM_ATOM_MOD_MANAGER* amm);
    // Every slot rule for one keeper-site node into `dt` (no key set) and
    // records of type 37 for neighbouring slots into `companions` (emptied
    // first); whether dt's raw reason set is non-empty. Stores nothing.
    bool determine_slot_dont_touch(RNL_NODE_P node, const AMM_ATOM_MOD_MANAGER* amm, RTM_DONT_TOUCH& dt,
                                   std::vector<RTM_DONT_TOUCH>& companions) const;

    // Per-atom rules: each adds one reason (or sets a mask bit) to `dt`.
    void determine_dont_touch_has_asynch_clear(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                               RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_in_pr_partition(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                              RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_bypassed_ff(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                          RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_has_inverted_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                 RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_lacework_synthesis(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_duplicate_register(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const;
    void determine_dont_touch_shc_hierarchy(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const;
    // Read-only partition: a non-modifiable atom gets 47 (dual-graph form)
    // or 48 (slot form). Nothing for a null atom, nor in the prediction's
    // Tcl mode, which ignores the atom's modifiable flag.
    void determine_dont_touch_partitions(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt, bool rdg_form) const;
    // RAM and DSP blocks the Skyhop exploration could move (false for null).
    bool is_skyhopable_ram_node(const CDB_ATOM_NODE* atom) const;
    bool is_latency_skyhopable_ram_node(const CDB_ATOM_NODE* atom) const;
    bool is_skyhopable_dsp_node(const CDB_ATOM_NODE* atom) const;

    // Timing-constraint and analyzer tests with the store's settings; the
    // retiming-node forms read the flags the retiming netlist precomputed.
    bool is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist) const;
    bool is_dont_touch_sdc_constraints(const RTM_NODE* node, const RTM_NETLIST* netlist) const;
    bool is_dont_touch_sdc_constraints(RNL_NODE_P node, const RNL_NETLIST* netlist) const;
    bool sta_is_ok_to_modify(const TDB_NODE* node) const;
    bool sta_is_ok_to_modify(const RTM_NODE* node) const;
    bool sta_is_ok_to_modify(RNL_NODE_P node) const;
    // The shared slack calculator (setup analyses), created on first use
    // (double-checked under the store mutex).
    STA_SLACK_CALCULATOR* get_or_allocate_slack_calc() const;
    // Prediction only ("m_racad_mode").
    void set_is_racad_ksta_tcl_mode();
    bool is_racad_ksta_tcl_mode() const { return m_racad_ksta_tcl_mode; }

    // Clock-source rules: a locally routed clock input (global-routing kind
    // 0, 3 or 4); `clock_name` receives the clock source's short path.
    bool driven_by_local_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node, std::string& clock_name) const;
    // Type 36, and companion records of type 37 for the registers the node
    // exchanges data with.
    void determine_dont_touch_driven_by_local_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                    RTM_DONT_TOUCH& dt, std::vector<RTM_DONT_TOUCH>& companions) const;

    // The atoms driving a PLL: the nearest keeper-bearing atoms upstream of
    // every PLL (filled at construction).
    void find_all_pll_drivers();
    void find_all_pll_drivers_recurse(const CDB_ATOM_NODE* atom, KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& drivers,
                                      std::set<int>& visited) const;
    const KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& get_pll_drivers() const { return m_pll_drivers; }
    // Early retiming with PR partitions treated as don't-touch, and the
    // design has one.
    bool has_pr_partition() const { return m_has_pr_partition; }

    bool is_racad_mode() const { return m_racad_mode; }
    bool is_depop_mode() const { return m_depop_mode; }
    bool is_early_rtm() const { return m_is_early_rtm; }
    const RTM_DRIX_SLOT_MGR& get_slot_mgr() const { return m_slot_mgr; }

private:
    void add_rdg_node_type(unsigned int rdg_node_id, int type, const CDB_ATOM_NODE* atom);

    RTM_SPIN_LOCK m_lock;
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
    // Dual-graph node pass and atom-modification rules
    KTL_HASH_LITE<unsigned int, std::vector<const CDB_ATOM_NODE*>, KTL_OPS<unsigned int, void>> m_rdg_node_atoms;
    RTM_DT_GLOBAL_NET_HELPER m_global_net_helper;
    // Slot don't-touch pass and rules
    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> m_pll_drivers;
    bool m_racad_ksta_tcl_mode = false;
    bool m_has_pr_partition = false;
    mutable std::mutex m_slack_calc_mutex;
    mutable std::unique_ptr<STA_SLACK_CALCULATOR> m_slack_calc_owner;
    mutable std::atomic<STA_SLACK_CALCULATOR*> m_slack_calc{nullptr};
};

// Whether the atom's instance lies in a partial-reconfiguration partition
// (its partition or any parent of it).
bool rtm_atom_is_in_pr_partition(const CDB_ATOM_NODE* atom);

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
