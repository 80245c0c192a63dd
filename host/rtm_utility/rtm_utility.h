// The host's retiming interface: what the host tool asks of the retiming
// engine. The engine library exports one factory, `rtm_utility_factory`,
// which takes the run context and returns a new RTM_UTILITY; the host calls
// its operations one at a time on its calling thread and deletes it when it
// is done.
//
// Every operation returns normally: the engine catches its own internal
// errors, posts them through the message service (msg_post_internal_error)
// and answers with its failure value (false, an empty list, nothing).
//
// The slot order of the virtual operations is the host's and must not
// change: destructor, then operations 1 to 40 as numbered below.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING_MODIFIER;
class RDB_TABLE_OBJECT;
class RTM_ENV;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_TIMING_MODEL;
class TDC_ATOM_NETLIST_TAINT_MANAGER;

// The timing engine's delay-corner selector (the host's numbering).
enum e_tdc_accessories_delay_corners : int
{
    TDC_ACCESSORIES_DELAY_CORNERS_SLOW = 0,
    TDC_ACCESSORIES_DELAY_CORNERS_FAST = 1,
    TDC_ACCESSORIES_DELAY_CORNERS_ALL = 2,
};

class RTM_UTILITY
{
public:
    // One record per super clock transfer, filled by the router request.
    struct PER_DOMAIN_INFO
    {
        enum STATUS
        {
            STATUS_NONE = 0,
            STATUS_RETIMING_DEPENDENCY_LOOP = 1,
            STATUS_INSUFFICIENT_REGISTERS_OR_PATH_LIMIT = 2,
            STATUS_SHORT_PATH_LONG_PATH = 3,
        };

        STATUS m_status = STATUS_NONE;
        // Named entries of the router; the engine only empties the list.
        std::vector<std::string> m_entries;
    };

    using ATOM_LIST = std::vector<CDB_ATOM_NODE*>;
    using ATOM_COUNT_MAP = std::map<CDB_ATOM_NODE*, unsigned int>;
    using ITERM_SET = KTL_HASH_SET_LITE<CDB_ATOM_ITERM*>;

    virtual ~RTM_UTILITY() = default;

    // --- Retiming requests ------------------------------------------------------
    /* 1 */ virtual bool early_retime(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms,
                                      ATOM_LIST& modified_atoms) = 0;
    /* 2 */ virtual bool retime() = 0;
    /* 3 */ virtual bool retime_for_router(std::vector<PER_DOMAIN_INFO>& per_domain_info) = 0;

    // --- Register depopulation and repopulation ----------------------------------
    /* 4 */ virtual int depopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) = 0;
    /* 5 */ virtual int create_candidate_list(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr, ATOM_LIST& candidates) = 0;
    /* 6 */ virtual int generate_tesso_reg_restriction_report(RDB_TABLE_OBJECT* table) = 0;
    /* 7 */ virtual void undepopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) = 0;
    /* 8 */ virtual int depopulate_atoms(const ATOM_LIST& atoms, TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) = 0;
    /* 9 */ virtual ATOM_LIST enforce_single_fanout_drix_topology() = 0;
    /* 10 */ virtual int repopulate_atom_netlist(ATOM_LIST& atoms) = 0;  // receives the duplicates
    /* 11 */ virtual bool repopulate_carry_chain_drix_with_no_routing() = 0;
    /* 12 */ virtual bool repopulate_lutram_drix_with_no_routing() = 0;
    /* 13 */ virtual ATOM_LIST repopulate_drix_latches_with_no_routing() = 0;
    /* 14 */ virtual bool repopulate_p2c_c2p_drix_with_no_routing() = 0;
    /* 15 */ virtual bool dedicated_repopulate_atoms(const ATOM_LIST& first_atoms, const ATOM_COUNT_MAP& first_map,
                                                     const ATOM_LIST& second_atoms,
                                                     const ATOM_COUNT_MAP& second_map) = 0;
    /* 16 */ virtual ATOM_LIST dedicated_repopulate_pib_eram_c2p_core_atoms(const ATOM_LIST& atoms,
                                                                            CDB_RE_ROUTING_MODIFIER* modifier) = 0;
    /* 17 */ virtual void apply_user_constraint_overrides() = 0;

    // --- Retiming-aware timing prediction ----------------------------------------
    /* 18 */ virtual void setup_retiming_aware_timing_ptr() = 0;
    /* 19 */ virtual void cleanup_retiming_aware_timing_ptr() = 0;
    /* 20 */ virtual void setup_retiming_aware_timing_parameters(bool on) = 0;
    /* 21 */ virtual void set_retiming_aware_timing_in_bsyn_mode() = 0;
    /* 22 */ virtual void set_retiming_aware_timing_in_slack_map_mode() = 0;
    /* 23 */ virtual void set_slack_balancing_on() = 0;
    /* 24 */ virtual void import_additional_dont_touches(const std::vector<int>& node_ids) = 0;
    /* 25 */ virtual void get_pre_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks) = 0;
    /* 26 */ virtual void get_post_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks) = 0;
    /* 27 */ virtual void run_retiming_aware_timing_prediction() = 0;
    /* 28 */ virtual void set_early_retiming_delays(TDB_NETLIST* netlist) = 0;
    /* 29 */ virtual bool have_valid_cached_previous_clock_solution() = 0;
    /* 30 */ virtual int get_previous_adjusted_skew_for_tdc_clock_edge(const TDB_EDGE* edge) = 0;
    /* 31 */ virtual void
    reuse_previous_retiming_aware_timing_prediction_clock_delays(e_tdc_accessories_delay_corners corner,
                                                                 bool is_short_path, bool report_fmax) = 0;
    /* 32 */ virtual void remove_retiming_aware_timing_prediction_clock_delays(bool setup, bool hold) = 0;
    /* 33 */ virtual void erase_previous_retiming_aware_timing_prediction_solution() = 0;
    // Receives the atom ids of the don't-touch timing nodes; null for none.
    /* 34 */ virtual void generate_dont_touch_data_only(KTL_HASH_SET_LITE<unsigned int>* dt_atom_ids) = 0;
    /* 35 */ virtual void delete_racad_constraint_graph() = 0;
    /* 36 */ virtual bool tdb_node_is_dont_touch(int node_id) = 0;
    /* 37 */ virtual bool tdb_node_is_in_vlat(int node_id) = 0;
    /* 38 */ virtual bool tdb_node_is_out_vlat(int node_id) = 0;
    /* 39 */ virtual bool is_clock_transfer_disabled_in_racad(int src_clock, int dst_clock) const = 0;

    // --- Timing models --------------------------------------------------------------
    /* 40 */ virtual void get_post_fit_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) = 0;
};

// The factory the engine library exports under this name (C linkage). The
// caller owns the result; null when the engine could not be created (the
// reason was posted).
using RTM_UTILITY_FACTORY_FN = RTM_UTILITY* (*)(RTM_ENV* env);
inline constexpr const char* RTM_UTILITY_FACTORY_SYMBOL = "rtm_utility_factory";
