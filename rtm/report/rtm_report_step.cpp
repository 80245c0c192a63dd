// The limit report of one step: the stage record of an ordinary run or of a
// Skyhop step, gathered per super clock transfer from one recommendation
// tree and the transfer's limiting negative cycle.
#include <memory>
#include <string>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/report/rtm_report.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// The caller passes its own line, so the report points at the failed check and not at this helper.
// As it does not return, the code after a check may rely on the tested condition.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

const char* const l_export_file_name = "rtm_recommendations.txt";

// Every id of the cycle names a live constraint edge.
void l_check_cycle(const RTM_CONSTRAINT_GRAPH* graph, const std::vector<unsigned long>& cycle)
{
    // An empty cycle is valid and needs no graph, so this test comes before the null check.
    if (cycle.empty()) return;
    if (graph == nullptr) l_internal_error("constraint_graph", __LINE__);
    for (const unsigned long id : cycle)
        if (graph->get_edge_ptr(id) == nullptr) l_internal_error("edge != nullptr", __LINE__);
}

}  // namespace

// Fills an empty stage_info with one entry per super clock transfer, at the transfer's own index.
// An entry is null when an intermediate Skyhop step leaves the transfer out, and a record as
// constructed when an ordinary run skips it for an early exit, so readers must test the pointer
// first.
void RTM_REPORT::get_info_for_step(std::vector<std::vector<unsigned long>>& negative_cycles, Tcl_Interp* interp,
                                   const RTM_SLACK_VEC& slack_changes, bool is_shc_step, bool is_first_shc_step,
                                   bool is_last_shc_step, bool use_diff_data, SHC_STAGE_INFO& stage_info)
{
    // 1.
    if (!is_shc_step) {
        if (is_first_shc_step) l_internal_error("!is_first_shc_step", __LINE__);
        if (is_last_shc_step) l_internal_error("!is_last_shc_step", __LINE__);
    }
    // append takes the current size as the next transfer index, so leftover entries would break
    // the numbering.
    if (!stage_info.m_supercts.empty()) l_internal_error("stage_info.m_supercts.empty()", __LINE__);
    // 2.
    stage_info.m_is_shc_step = is_shc_step;
    stage_info.m_is_first_shc_step = is_first_shc_step;
    stage_info.m_is_last_shc_step = is_last_shc_step;
    // 3.
    stage_info.m_fmax_info.update_fmax_info(interp, *m_flow_state);
    // 4.
    RTM_TIMING_ANALYSIS_ITERATOR* timing_analysis = m_flow_state->timing_analysis();
    if (timing_analysis == nullptr || timing_analysis->m_common_timing_analysis == nullptr)
        l_internal_error("timing_analysis", __LINE__);
    timing_analysis->m_common_timing_analysis->get_adjusted_wc_slack_vec(stage_info.m_wc_slacks);

    // 5.
    RTM_ROOT_CLASSIFICATION_SCHEME root;
    // The classifier has to be set up before the generator files its results in it. The generator
    // ends with its block, while root must live on for the lookups of 6.4.
    build_default_classification_scheme(root);
    {
        RTM_RECOMMENDATION_GENERATOR generator(*m_flow_state, is_shc_step ? RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE
                                                                          : RTM_RECOMMENDATION::REASON_MESSAGE);
        generator.generate_recommendations(root.get_classifier());
    }

    // 6.
    const unsigned int num_scts = domain_mgr().get_num_superct();
    // Only a step between the first and the last may leave transfers out. It is also the only case
    // that reads slack_changes, so an ordinary run can pass an empty vector.
    const bool intermediate = is_shc_step && !is_first_shc_step && !is_last_shc_step;
    if (negative_cycles.size() < num_scts) l_internal_error("negative_cycles.size() >= num_super_cts", __LINE__);
    if (intermediate && slack_changes.size() < num_scts)
        l_internal_error("slack_changes.size() >= num_super_cts", __LINE__);
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    const std::vector<int>& stopped = m_flow_state->rtm_stopped_early();
    // Each pass of the loop appends exactly once, null included. With transfer 0 left out and
    // transfer 1 kept the vector is {null, record}, and index 1 still means transfer 1.
    auto append = [&](unsigned int super_ct_index, std::unique_ptr<SHC_SUPERCT_INFO> record) {
        if (stage_info.m_supercts.size() != super_ct_index)
            l_internal_error("stage_info.m_supercts.size() == super_ct_index", __LINE__);
        stage_info.m_supercts.push_back(std::move(record));
    };
    for (unsigned int i = 0; i < num_scts; ++i) {
        std::vector<unsigned long>& cycle = negative_cycles[i];
        l_check_cycle(graph, cycle);
        // The vector may be shorter than the number of transfers. A missing entry reads as -1,
        // which the tests below take as no early exit.
        const int status = i < stopped.size() ? stopped[i] : -1;
        // 6.1
        if (intermediate && slack_changes[i].m_slack <= 10) {
            // The limit itself is left out: a change of 10 ends here, one of 11 goes on.
            append(i, nullptr);
            continue;
        }
        // 6.2
        auto record = std::make_unique<SHC_SUPERCT_INFO>();
        // 6.3
        if (!is_shc_step && status != -1) {
            RTM_DBG::msg("Skipping collecting info reporting for sct %d because of early exit", static_cast<int>(i));
            append(i, std::move(record));
            continue;
        }
        // 6.4
        if (use_diff_data)
            generate_recommendation_data_per_superct_diff(root, static_cast<int>(i), *record);
        else
            generate_recommendation_data_per_superct(root, static_cast<int>(i), *record);
        // 6.5
        if (intermediate && record->m_num_recommendations == 0 && status != -1) {
            // The number of recommendations is known only after 6.4, so the record is built first
            // and dropped here.
            append(i, nullptr);
            continue;
        }
        // 6.6
        const bool skip_tables = is_shc_step && !is_last_shc_step;
        const bool has_user_preserve = is_shc_step && i < m_sct_has_user_preserve_recommendation.size() &&
                                       m_sct_has_user_preserve_recommendation[i];
        // The first Skyhop step skips the tables too, although it is not intermediate. The cycle
        // may be empty here, since l_check_cycle lets that through.
        build_negative_cycle_info_for_clock_transfer(cycle, skip_tables, record->m_critical_chain_table,
                                                     record->m_cc_recommendations_table, record->m_chain_type_text,
                                                     record->m_locate_string, record->m_report_timing_registers,
                                                     has_user_preserve, true);
        // 6.7
        if (!skip_tables) dump_internal_negative_cycle_info(cycle, record->m_internal_nc_table);
        // 6.8
        update_negative_cycle_stats(cycle);
        // 6.9
        append(i, std::move(record));
    }

    // 7.
    if (CFG::RTM_DUMP_NURK_REPORT.m_value) {
        // The export uses another scheme and asks for recommendation messages even in an ordinary
        // run, whose root was generated with reason messages, so it needs a tree of its own.
        RTM_ROOT_CLASSIFICATION_SCHEME export_root(new RTM_VECTOR_CLASSIFICATION_SCHEME());
        RTM_RECOMMENDATION_GENERATOR generator(*m_flow_state, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE);
        generator.generate_recommendations(export_root.get_classifier());
        std::string file_name = l_export_file_name;
        write_recommendations_report_for_nurk(file_name, export_root);
    }
    // 8. Both trees go with their scopes.
}

void RTM_REPORT::report_negative_cycles_non_shc(RDB_FOLDER_OBJECT& folder,
                                                std::vector<std::vector<unsigned long>>& negative_cycles,
                                                Tcl_Interp* interp)
{
    SHC_STAGE_INFO record;
    const RTM_SLACK_VEC no_changes;
    get_info_for_step(negative_cycles, interp, no_changes, false, false, false, false, record);
    build_non_shc_negative_cycle_report(folder, record);
}

// Needs a stage already in m_shc_stage_infos. Both records are complete before either is stored,
// so a failed check in between leaves the two vectors as they were.
void RTM_REPORT::add_skyhop_step(std::vector<std::vector<unsigned long>>& negative_cycles, Tcl_Interp* interp,
                                 const RTM_SLACK_VEC& slack_changes, bool is_last_step)
{
    const char* const bin_name = "rtm_add_shc_step";
    // 1.
    GEN_SCOPED_PROFILE_BIN bin(bin_name, "RTM");
    // 2.
    if (m_shc_stage_infos.empty()) l_internal_error("!m_shc_stage_infos.empty()", __LINE__);
    // 3.
    const bool is_first = m_shc_stage_infos.size() == 1 && m_shc_stage_infos.front().m_is_base_stage;
    // 4.
    SHC_STAGE_INFO full;
    // is_first was taken before the push below: with the base stage alone the size is 1 and the
    // flag is true, and the next call sees size 2 and gets false.
    get_info_for_step(negative_cycles, interp, slack_changes, true, is_first, is_last_step, false, full);
    SHC_STAGE_INFO diff;
    get_info_for_step(negative_cycles, interp, slack_changes, true, is_first, is_last_step, true, diff);
    // 5.
    m_shc_stage_infos.push_back(std::move(full));
    m_shc_stage_diff_infos.push_back(std::move(diff));
    // 6. and 7. The bin is open here (its scope).
    double wall = 0.0;
    double cpu = 0.0;
    // The bin is looked up by name, so this must be the same bin_name that opened it.
    GEN_PROFILE_BINS::get_open_seconds(bin_name, wall, cpu);
    RTM_STATS::FLOAT_STATS[1] = RTM_STATS::FLOAT_STATS[1] + static_cast<float>(wall);
}
