// The dynamic hold analysis of a post-fit run, as far as the hold
// constraint pass needs it: the hold failures recorded during one timing
// analysis and the register slots that the hold-path classification has
// disabled.
//
// The pass clears the record when it starts and logs the failures when it
// ends. Failures are recorded from the calling thread only; the disabled set
// is read-only while a pass runs, so its workers may test it.
#pragma once

#include <string>
#include <vector>

#include "ktl_hash_set_lite_sys.h"

class RTM_DYNAMIC_HOLD
{
public:
    // One short path that failed hold.
    struct HOLD_FAILURE
    {
        int m_slack = 0;
        int m_src_id = -1;
        std::string m_src_name;
        int m_dst_id = -1;
        std::string m_dst_name;
    };

    // Logs "clear_for_new_timing_analysis", zeroes the per-analysis counters
    // and forgets the failures.
    void clear_for_new_timing_analysis();
    // Records a failure; a second one between the same two nodes keeps the
    // smaller slack.
    void add_hold_failure(int slack, int src_id, const std::string& src_name, int dst_id, const std::string& dst_name);
    // "Hold failures:", then "slack %d : %d:%s => %d:%s" per failure,
    // ascending by slack, then source id, then destination id.
    void dump_hold_failures() const;

    const std::vector<HOLD_FAILURE>& hold_failures() const { return m_failures; }
    unsigned int num_hold_failures_this_analysis() const { return m_num_failures; }

    // Slot ids the hold-path classification disabled.
    KTL_HASH_SET_LITE<int>& disabled_slots() { return m_disabled_slots; }
    const KTL_HASH_SET_LITE<int>& disabled_slots() const { return m_disabled_slots; }

private:
    std::vector<HOLD_FAILURE> m_failures;
    // (source id, destination id) of the recorded failures, as one key.
    KTL_HASH_SET_LITE<long long> m_failure_keys;
    unsigned int m_num_failures = 0;
    KTL_HASH_SET_LITE<int> m_disabled_slots;
};
