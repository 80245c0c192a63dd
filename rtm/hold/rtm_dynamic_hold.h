// The notebook of the dynamic hold analysis of a post-fit run: the hold
// failures the latest timing analysis turned into dynamic hold constraints,
// a per-analysis copy of the run statistics counters, and the register slots
// whose hold paths the hold-path classification disabled.
//
// The hold pass clears the record when it starts, notes each failure where it
// adds a constraint and logs the failures when it ends. Everything but the
// disabled set is used on the calling thread only; the disabled set is
// read-only while a pass runs, so its workers may test it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_DRIX_SLOT_MGR;

// One failing hold path; names are read when the record is dumped.
struct RTM_HOLD_FAILURE_NODE
{
    int m_slack = 0;
    RNL_NODE_P m_src_node;
    RNL_NODE_P m_dst_node;
};

class RTM_DYNAMIC_HOLD
{
public:
    using HOLD_FAILURE_NODE = RTM_HOLD_FAILURE_NODE;

    // Nodes are named through the slot manager's netlist view.
    explicit RTM_DYNAMIC_HOLD(const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

    // Appends one failure. An absent source is the internal error
    // "rnl_src_node", an absent destination "rnl_dst_node".
    void add_hold_failure(int slack, RNL_NODE_P src, RNL_NODE_P dst);
    // Logs "clear_for_new_timing_analysis", clears the local statistics and
    // forgets the failures; the disabled set stays.
    void clear_for_new_timing_analysis();
    // Zeroes the local counters and empties the local failure-type counts.
    void clear_local_stats();
    // Adds the local counters and failure-type counts into RTM_STATS, then
    // clears them.
    void update_global_stats();
    // With RTM_DYNAMIC_HOLD_VERBOSE on and failures noted: sorts them by
    // slack (then source id, then destination id) and logs "Hold failures:"
    // and one "    slack %d : %d:%s => %d:%s" line per failure.
    void dump_hold_failures();

    const std::vector<HOLD_FAILURE_NODE>& hold_failures() const { return m_hold_failures; }
    uint64_t (&local_int_stats())[RTM_STATS::NUM_INT_STATS] { return m_local_int_stats; }
    KTL_HASH_LITE<std::string, uint64_t>& local_hold_path_failure_types() { return m_local_hold_path_failure_types; }

    // Slot ids the hold-path classification disabled.
    KTL_HASH_SET_LITE<int>& disabled_slots() { return m_disabled_slots; }
    const KTL_HASH_SET_LITE<int>& disabled_slots() const { return m_disabled_slots; }

private:
    const RTM_DRIX_SLOT_MGR* m_drix_slot_mgr;
    std::vector<HOLD_FAILURE_NODE> m_hold_failures;
    uint64_t m_local_int_stats[RTM_STATS::NUM_INT_STATS] = {};
    KTL_HASH_LITE<std::string, uint64_t> m_local_hold_path_failure_types;
    KTL_HASH_SET_LITE<int> m_disabled_slots;
};
