// The three host steps of depopulation.
#include <cstdio>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_depopulation.h"

// Runs the candidate collection shared by three callers and turns its result into marked
// registers, a caller's list or a report table. The don't-touch rules are gathered before
// collection, because the collected set is meant to respect them. Candidates, the priority queue
// and the rules live in members between the calls, so release_step_data comes only after the last
// step that reads them.
RTM_FILE_INIT();

namespace {
using CFG = RTM_CFG;
}  // namespace

bool RTM_DEPOPULATION::depopulate_atom_netlist()
{
    collect_dont_touch_rules_on_atoms();
    // Only forced registers can be candidates here.
    const bool result = collect_drix_candidates(false, true);
    create_priority_queue_from_candidates();
    create_summary_of_depopulation_restrictions(nullptr);

    if (!CFG::RTM_DEPOPULATE_MARK_NETLIST.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DEPOPULATE_MARK_NETLIST", "RTM", __FILE__, __LINE__);
    const int num_marked = mark_registers_as_drix();
    RTM_DBG::msg("RTM DEPOPULATION: Committed %d to DRIX locations", num_marked);
    release_step_data();

    if (CFG::RTM_DUMP_JSON_FILES.m_value) {
        // An atom id below zero selects no atom to dump around, so it is reported as an internal
        // error.
        if (CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value < 0)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0", "RTM", __FILE__, __LINE__);
        char name[64];
        // Atom 17 gives rtm_depop_json_dump_atom_17.json. The fixed text is 30 characters and a
        // non-negative int adds at most 10, so 64 bytes hold any name.
        std::snprintf(name, sizeof name, "rtm_depop_json_dump_atom_%d.json", CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value);
        rtm_dump_json_file_around_atom_id(m_atom_netlist, name);
    }
    return result;
}

bool RTM_DEPOPULATION::create_candidate_list(std::vector<CDB_ATOM_NODE*>* candidate_depop_ff)
{
    RTM_ASSERT(candidate_depop_ff != nullptr);
    collect_dont_touch_rules_on_atoms();
    RTM_ASSERT(m_depop_mode != false);

    // Read on every request.
    const bool filter = cfg_is_on("rfpar_apply_ff_filter", true);
    const bool acf_controlled = cfg_is_on("acf_controlled_rfpar", false);
    const bool permit_long_chains = cfg_is_on("rfpar_permit_long_chains", false);

    const bool result = collect_drix_candidates(!filter, acf_controlled);
    // With the default settings (filter on, long chains off) the chain limit applies. Turning
    // either one round hands over every candidate.
    if (filter && !permit_long_chains) {
        create_priority_queue_from_candidates();
        // The queue is the working set from here on, which is why the count below reads its size.
        m_candidates.clear();
        RTM_DBG::msg("RTM DEPOPULATION: Found %lu DRIX candidates (before chain limit is applied)",
                     static_cast<unsigned long>(m_candidate_drix_priority_queue.size()));
        apply_chain_length_limit_from_prio_queue(candidate_depop_ff);
        RTM_DBG::msg("RTM DEPOPULATION: Found %lu DRIX candidates",
                     static_cast<unsigned long>(candidate_depop_ff->size()));
    } else {
        RTM_DBG::msg("RTM DEPOPULATION: Found %lu DRIX candidates", static_cast<unsigned long>(m_candidates.size()));
        // Earlier contents of the caller's vector are dropped, not extended.
        candidate_depop_ff->clear();
        candidate_depop_ff->insert(candidate_depop_ff->end(), m_candidates.begin(), m_candidates.end());
    }
    create_summary_of_depopulation_restrictions(nullptr);
    release_step_data();
    return result;
}

bool RTM_DEPOPULATION::generate_tesso_reg_restriction_report(RDB_TABLE_OBJECT* table)
{
    collect_dont_touch_rules_on_atoms();
    // A forced register that is not even a simple register has been named
    // by message 18752 already; the table is written all the same.
    if (!collect_drix_candidates(true, false))
        RTM_DBG::msg("RTM DEPOPULATION: a forced register cannot use a Tesso-Register location");
    create_summary_of_depopulation_restrictions(table);
    release_step_data();
    // The collection result is only logged, so the caller gets true either way.
    return true;
}
