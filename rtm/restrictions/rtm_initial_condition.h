// Power-up values of moved registers.
//
// When resolution moves registers across a dual-graph node, the new
// registers must power up so that the circuit starts as before. Forward
// moves evaluate the node's logic on the consumed registers' power-ups
// (RTM_INIT_COND_VISITOR<bool>); backward moves build the outputs as
// decision diagrams over one variable per input and take the low-first
// satisfying assignment of "every output keeps its value"
// (RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>). RTM_INIT_COND_ALG drives both and
// writes the values into the newest entries of the edge queues.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/bdd/bdd_kbdd.h"
#include "host/cdb/cdb_atom.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

class DYGR_DIE_INFO;
class RTM_DRIX_SLOT;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
struct RES_EDGE_STATE;

// A strict weak order on output terms that does not depend on addresses:
// atom id (unsigned), then usage (signed), then port index (unsigned). Null
// terms, terms without atom and distinct terms with equal keys are internal
// errors.
struct RTM_DETERMINISTIC_OTERM_LESS
{
    bool operator()(const CDB_ATOM_OTERM* oterm_a, const CDB_ATOM_OTERM* oterm_b) const;
};

template <class V>
using RTM_OTERM_VALUE_MAP = std::map<CDB_ATOM_OTERM*, V, RTM_DETERMINISTIC_OTERM_LESS>;
// Power-ups by output term: true is High.
using RTM_POWER_UP_OTERM_MAP = RTM_OTERM_VALUE_MAP<bool>;
using RTM_OTERM_SET = std::set<CDB_ATOM_OTERM*, RTM_DETERMINISTIC_OTERM_LESS>;

// One output term to evaluate. With the skip-cache-once flag it is evaluated
// from its drivers even when its value is known.
struct RTM_OTERM_VISIT_INFO
{
    CDB_ATOM_OTERM* m_oterm = nullptr;
    bool m_skip_cache_once = false;
};

// LUT-cell output values for one input pattern (`in`: at least nine 0/1
// entries, inputs 0 to 7 and the carry input), from the cell's LUT mask.
// Results are 0 or 1; the dispatching functions give -1 for an output
// without fan-out.
struct RTM_INIT_COND_UTIL_HT
{
    static bool is_in_arithmetic_mode(const CDB_ATOM_NODE* node);
    static bool is_in_extended_mode(const CDB_ATOM_NODE* node);
    static int compute_combout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_combout_of_lut_extended_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_sumout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_carryout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
};

struct RTM_INIT_COND_UTIL_RZ
{
    static bool is_in_arithmetic_mode(const CDB_ATOM_NODE* node);
    static bool is_in_extended_mode(const CDB_ATOM_NODE* node);
    static bool is_in_shared_mode(const CDB_ATOM_NODE* node);
    static int compute_combout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_combout_of_lut_normal_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_combout_of_lut_extended_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static void get_arithmetic_mode_sub_lutmask(unsigned long long mask, unsigned long long& s1,
                                                unsigned long long& s2);
    static int compute_sumout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_sumout_of_lut_in_shared_arithmetic_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_sumout_of_lut_in_normal_arithmetic_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_shareout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_carryout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_carryout_of_lut_in_shared_arithmetic_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
    static int compute_carryout_of_lut_in_normal_arithmetic_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in);
};

// Evaluates output terms of the atom netlist from known values, through LUT
// cells, flip-flops (only as start terms with skip-cache-once) and logic
// modules, with depth and logic-count limits and combinational-loop
// detection. V is bool (power-up values) or BDD_KBDD (functions of the
// input variables).
template <class V>
class RTM_INIT_COND_VISITOR
{
public:
    using VALUE_MAP = RTM_OTERM_VALUE_MAP<V>;

    RTM_INIT_COND_VISITOR();
    virtual ~RTM_INIT_COND_VISITOR() = default;
    RTM_INIT_COND_VISITOR(const RTM_INIT_COND_VISITOR&) = delete;
    RTM_INIT_COND_VISITOR& operator=(const RTM_INIT_COND_VISITOR&) = delete;

    void set_debug_verbose(bool on) { m_debug = on; }
    bool is_debug_verbose() const { return m_debug; }

    // Evaluates every entry; on true `result` holds one value per distinct
    // term of the list, on false it is empty. `known` is not changed.
    bool dfs_visit_output_oterms(const std::vector<RTM_OTERM_VISIT_INFO>& visit_list, const VALUE_MAP& known,
                                 VALUE_MAP& result);
    bool visit_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value, bool skip_cache_once);
    // The value at the atom's input term of the port type (index 0).
    bool visit_iterm(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type, VALUE_MAP& cache, V& value);
    bool is_boundary_oterm(const CDB_ATOM_OTERM* oterm) const;
    // Internal error without robust mode; else a debug line.
    void ie_if_not_in_robust_mode(const CDB_ATOM_NODE* atom) const;
    bool unsupported_type_sanity_check(const std::vector<RTM_OTERM_VISIT_INFO>& visit_list,
                                       const VALUE_MAP& known) const;

    // Cell models.
    bool visit_harnet_lutcell_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value);
    bool visit_ff_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value);
    bool visit_harnet_logic_module_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value);
    bool visit_logic_module_4lut(CDB_ATOM_NODE* node, unsigned long long mask,
                                 const std::vector<DB_INPUT_PORT_TYPE>& ports, VALUE_MAP& cache, V& value);

    // Value operations: real for bool; for BDD_KBDD the decision-diagram
    // visitor provides them (the base's are internal errors).
    virtual V get_true();
    virtual V get_false();
    virtual bool is_true(const V& value);
    virtual bool is_false(const V& value);

    int get_depth() const { return m_depth; }
    int get_logic_count() const { return m_logic_count; }

protected:
    // Debug lines other than the loop, limit and latch lines.
    bool debug_on() const;
    const char* hl(const V& value) { return is_true(value) ? "High" : "Low"; }

    bool m_debug = false;
    int m_depth = 0;
    int m_logic_count = 0;
    KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*> m_visiting;
};

template <>
bool RTM_INIT_COND_VISITOR<bool>::get_true();
template <>
bool RTM_INIT_COND_VISITOR<bool>::get_false();
template <>
bool RTM_INIT_COND_VISITOR<bool>::is_true(const bool& value);
template <>
bool RTM_INIT_COND_VISITOR<bool>::is_false(const bool& value);
template <>
BDD_KBDD RTM_INIT_COND_VISITOR<BDD_KBDD>::get_true();
template <>
BDD_KBDD RTM_INIT_COND_VISITOR<BDD_KBDD>::get_false();
template <>
bool RTM_INIT_COND_VISITOR<BDD_KBDD>::is_true(const BDD_KBDD& value);
template <>
bool RTM_INIT_COND_VISITOR<BDD_KBDD>::is_false(const BDD_KBDD& value);

extern template class RTM_INIT_COND_VISITOR<bool>;
extern template class RTM_INIT_COND_VISITOR<BDD_KBDD>;

template <class V>
class RTM_INIT_COND_BDD_VISITOR;

// The backward search: one variable per input term, the product of the
// required output values, and its low-first satisfying assignment. Owns
// the decision-diagram manager of one computation; every diagram of the
// caller must be gone before the visitor is destroyed.
template <>
class RTM_INIT_COND_BDD_VISITOR<BDD_KBDD> : public RTM_INIT_COND_VISITOR<BDD_KBDD>
{
public:
    // A manager sized by RTM_BDD_VAR_DEFAULT and RTM_BDD_SIZE_DEFAULT.
    RTM_INIT_COND_BDD_VISITOR();
    ~RTM_INIT_COND_BDD_VISITOR() override;

    BDD_KBDD get_true() override;
    BDD_KBDD get_false() override;
    bool is_true(const BDD_KBDD& value) override;
    bool is_false(const BDD_KBDD& value) override;

    // Gives every term of the vector not yet in `support` its variable, in
    // order; false once RTM_BDD_VAR_DEFAULT variables exist and another is
    // needed.
    bool build_oterm_support_map(const std::vector<CDB_ATOM_OTERM*>& oterms, VALUE_MAP& support);
    bool get_var_bdd_for_oterm(CDB_ATOM_OTERM* oterm, BDD_KBDD& out);
    // product &= (diagram or its negation, as `required` asks) per output.
    void build_product_bdd_from_map(BDD_KBDD& product, const VALUE_MAP& outputs,
                                    const RTM_POWER_UP_OTERM_MAP& required);
    // A path to true, Low first at every decision.
    bool dfs_bdd_sat(const BDD_KBDD& f, std::vector<std::pair<int, bool>>& path);
    // One value per support term (Low for a variable off the path).
    bool extract_sat_assignment(const BDD_KBDD& product, const VALUE_MAP& support, RTM_POWER_UP_OTERM_MAP& out);
    // f with the top variable of v replaced by g.
    BDD_KBDD compose(const BDD_KBDD& f, const BDD_KBDD& g, const BDD_KBDD& v);

    BDD_KBDD_MGR* get_mgr() const { return m_mgr.get(); }
    int get_num_vars() const { return m_next_var; }

private:
    int m_next_var = 0;
    KTL_HASH_LITE<int, bool> m_assignment;
    std::unique_ptr<BDD_KBDD_MGR> m_mgr;
    // Declared last: its diagrams go before the manager.
    KTL_HASH_LITE<CDB_ATOM_OTERM*, BDD_KBDD> m_var_map;
};

// The power-up computation of resolution's register moves. The operations
// resolution calls are virtual so that tests can stand in for the
// evaluator.
class RTM_INIT_COND_ALG
{
public:
    // Needs the current device (its die info) and the run state's dual
    // graph.
    explicit RTM_INIT_COND_ALG(RTM_FLOW_STATE* flow_state);
    virtual ~RTM_INIT_COND_ALG() = default;
    RTM_INIT_COND_ALG(const RTM_INIT_COND_ALG&) = delete;
    RTM_INIT_COND_ALG& operator=(const RTM_INIT_COND_ALG&) = delete;

    void set_debug_verbose(bool on) { m_debug = on; }
    bool is_debug_verbose() const { return m_debug; }

    // Registers were consumed from the node's incoming edges (`input`: their
    // power-ups) and pushed onto `out_edges` and `fb_edges`. Writes the new
    // registers' power-ups; false when they cannot be computed or are
    // illegal.
    virtual bool set_forward_initial_condition(const RTM_POWER_UP_OTERM_MAP& input,
                                               const std::vector<unsigned int>& out_edges,
                                               const std::vector<unsigned int>& fb_edges,
                                               std::vector<RES_EDGE_STATE>& edge_states, unsigned int node_id,
                                               const char* indent);
    // Registers were consumed from `out_edges` and `fb_edges` (`output`:
    // their power-ups) and pushed onto `in_edges`.
    virtual bool set_backward_initial_condition(const RTM_POWER_UP_OTERM_MAP& output,
                                                const std::vector<unsigned int>& in_edges,
                                                const std::vector<unsigned int>& out_edges,
                                                const std::vector<unsigned int>& fb_edges,
                                                std::vector<RES_EDGE_STATE>& edge_states, unsigned int node_id,
                                                const char* indent);
    // Records a consumed register's power-up under its slot's output term.
    virtual bool oterm_to_bool_map_insert(unsigned int edge_id, bool power_up, RTM_POWER_UP_OTERM_MAP& map) const;

    virtual CDB_ATOM_OTERM* get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot) const;
    virtual CDB_ATOM_OTERM* get_atom_oterm(unsigned int edge_id) const;
    std::vector<CDB_ATOM_OTERM*> get_atom_oterm_vec(const std::vector<unsigned int>& edges) const;
    RTM_OTERM_SET get_atom_oterm_set(const std::vector<unsigned int>& edges, const char* indent) const;
    std::string get_tdb_node_type_string(unsigned int edge_id) const;
    void update_power_up_states(const RTM_POWER_UP_OTERM_MAP& map, const std::vector<unsigned int>& edges,
                                std::vector<RES_EDGE_STATE>& edge_states, bool trivial, const char* indent) const;
    bool ble_ff_no_ic_check(const RTM_POWER_UP_OTERM_MAP& map, const std::vector<unsigned int>& edges) const;
    void oterm_visit_info_vec_insert(unsigned int edge_id, bool skip_cache_once,
                                     std::vector<RTM_OTERM_VISIT_INFO>& list) const;
    void extract_oterm_info_vec(const std::vector<unsigned int>& edges, bool skip_cache_once,
                                std::vector<RTM_OTERM_VISIT_INFO>& list) const;
    static bool is_zero_map(const RTM_POWER_UP_OTERM_MAP& map);
    virtual void dump_comb_cut(const std::vector<unsigned int>& node_ids, const char* indent) const;

private:
    const RTM_DRIX_SLOT edge_slot(unsigned int edge_id) const;
    KTL_HASH_SET_LITE<unsigned int>& trivial_nodes() const;
    bool debug_on() const;

    RTM_DUAL_GRAPH* m_dual_graph;
    DYGR_DIE_INFO* m_die_info;
    bool m_debug = false;
    bool m_early_rtm;
    RTM_FLOW_STATE* m_flow_state;
};
