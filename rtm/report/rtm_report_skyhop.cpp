// The Skyhop step report: one summary table and one path folder per
// reported clock transfer, one row and one path object per step, and the
// per-clock fmax and worst-case-slack summaries over the steps.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/report/rtm_report.h"

// Builds the step report from two parallel lists of stage records, cumulative and difference, in
// which one index means one step and index 0 is the base record. init_skyhop_report starts the
// lists; finalize_skyhop_report later creates the tables and path folders, turns each step from
// index 1 on into a summary row and a path object, and then places or drops the folders. Until
// placed, a folder is owned by m_shc_unplaced_path_folders, while m_ct_path_folders and
// m_shc_summary_tables hold plain pointers into it. The summary table's row count supplies the
// step number, so the header must be written before the first step.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Stage-index record entries.
constexpr size_t l_num_stage_entries = 5;
// Positions in a transfer's index record. Entry 0 is set to 0 at setup, and the others start at -1
// and then hold the latest step index stored for them.
constexpr int l_entry_no_recommendations = 1;
constexpr int l_entry_retiming = 2;
constexpr int l_entry_pipelining = 3;
constexpr int l_entry_optimization = 4;

// Flag bit of a summary table cleared after each row, and the emulation
// assignment the note of a first intermediate row names.
constexpr uint8_t l_table_row_flag = 0x10;
constexpr ACF_VARIABLE_TYPE_ENUM l_emulate_add_pipelining{1221};

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Formats twice: once to measure, once to write. The buffer has one extra character for the
// terminator, which the last resize removes, so a 5-character result uses 6 and returns 5. A
// format error or empty result gives an empty string. Pass text as c_str(), since the arguments go
// through C varargs.
template <typename... ARGS>
std::string l_format(const char* format, ARGS... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&out[0], out.size(), format, args...);
    out.resize(static_cast<size_t>(size));
    return out;
}

// Picoseconds to nanoseconds with three decimals: 1234 gives "1.234" and -50 gives "-0.050".
std::string l_ns(int32_t ps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3lf", ps / 1000.0);
    return text;
}

enum class L_KIND
{
    RETIMING,
    PIPELINING,
    OPTIMIZATION
};

// The strongest kind wins: a record with both pipelining and optimization counts as OPTIMIZATION,
// and one with neither flag as RETIMING, even if it has no recommendations.
L_KIND l_kind(const RTM_REPORT::SHC_SUPERCT_INFO& info)
{
    if (info.m_has_optimization) return L_KIND::OPTIMIZATION;
    if (info.m_has_pipelining) return L_KIND::PIPELINING;
    return L_KIND::RETIMING;
}

// BASE is a first row without recommendations, LIMIT the row of the last step, INTERMEDIATE
// whatever remains. The choice is made in generate_report_for_skyhop_step.
enum class L_ROW
{
    BASE,
    INTERMEDIATE,
    LIMIT
};

// A same-clock member of a transfer's fmax columns: the transfer and its
// clock.
struct L_MEMBER
{
    unsigned int ct;
    int clock;
};

// The transfers whose fmax the summary table of t shows: those of t's
// related clock group (t alone outside a group) whose source and
// destination are one clock.
std::vector<L_MEMBER> l_fmax_members(const RTM_DOMAIN_MGR& dm, const std::vector<int>& groups, unsigned int t)
{
    std::vector<L_MEMBER> members;
    // Group 0, or an index past the vector, means no group. With groups {0, 2, 2}, transfer 0
    // looks at itself alone, while transfer 1 looks at 1 and 2. Members come out in id order,
    // which fixes the column order for the header and the rows alike.
    const int group = t < groups.size() ? groups[t] : 0;
    for (unsigned int x = 0; x < dm.get_num_ct(); ++x) {
        if (group == 0 ? x != t : (x >= groups.size() || groups[x] != group)) continue;
        const std::pair<int, int> clocks = dm.get_clk_pair(x);
        if (clocks.first == clocks.second && clocks.first >= 0) members.push_back({x, clocks.first});
    }
    return members;
}

unsigned int l_transfers_in_superct(const RTM_DOMAIN_MGR& dm, unsigned int s)
{
    unsigned int count = 0;
    for (unsigned int x = 0; x < dm.get_num_ct(); ++x) count += dm.find_super_ct_index(x) == s ? 1 : 0;
    return count;
}

// Null covers both an index past the end and a slot left empty, so callers need one test.
RTM_REPORT::SHC_SUPERCT_INFO* l_record(RTM_REPORT::SHC_STAGE_INFO& stage, unsigned int s)
{
    return s < stage.m_supercts.size() ? stage.m_supercts[s].get() : nullptr;
}

void l_add_text_row(RDB_TABLE_OBJECT& table, const std::vector<std::string>& texts)
{
    std::vector<RDB_TABLE_ELEMENT*> cells;
    for (const std::string& text : texts) cells.push_back(new RDB_TABLE_STRING_ELEMENT(text));
    table.add_row(cells);
}

// Cuts the text before the last occurrence of the phrase, dropping the
// character before it; a phrase at position 0 or missing leaves the text.
void l_cut_before(std::string& text, const char* phrase)
{
    const size_t at = text.rfind(phrase);
    if (at == std::string::npos || at == 0) return;
    text.erase(at - 1);
}

// Keeps the phrase and drops what follows its last occurrence: "Move backward across RAM Block u1"
// becomes "Move backward across RAM Block". As with the other cut, a phrase at position 0 leaves
// the text alone.
void l_cut_after(std::string& text, const std::string& phrase)
{
    const size_t at = text.rfind(phrase);
    if (at == std::string::npos || at == 0) return;
    text.erase(at + phrase.size());
}

}  // namespace

// Condenses recommendation rows to one line per main row for the summary cell. Rows that begin
// with a space are left out, and the rest lose their clock names and bracketed details.
std::string RTM_REPORT::summarize_recommendation_texts(const std::vector<std::string>& texts)
{
    static const char* const l_cuts[] = {"for Clock Domain", "for Related Clock Group", "for Transfer from", "("};
    static const char* const l_blocks[] = {"backward across RAM Block", "forward across RAM Block",
                                           "backward across DSP Block", "forward across DSP Block"};
    std::string summary;
    // Taken by value on purpose: the cuts work on a copy and leave the stored rows whole.
    for (std::string text : texts) {
        if (!text.empty() && text[0] == ' ') continue;
        // The phrases are tried in turn on the already shortened text. "Add 2 stages for Clock
        // Domain clk (fast)" loses everything from " for" on at the first phrase, and the later
        // ones then find nothing. The space before the phrase goes with it.
        for (const char* phrase : l_cuts) l_cut_before(text, phrase);
        for (const char* phrase : l_blocks) l_cut_after(text, phrase);
        summary += text;
        summary += '\n';
    }
    // Drops the newline after the last row; the emptiness test is needed because pop_back on an
    // empty string is undefined.
    if (!summary.empty()) summary.pop_back();
    return summary;
}

void RTM_REPORT::init_skyhop_report(RTM_FMAX_INFO& fmax)
{
    // 1.
    init_leaf_maps();
    // 2.
    const unsigned int num_supercts = domain_mgr().get_num_superct();
    // Grows the vector without touching flags that are already set.
    if (m_sct_has_user_preserve_recommendation.size() < num_supercts)
        m_sct_has_user_preserve_recommendation.resize(num_supercts, false);
    // 3. Records are never copied: the base record is built once per list.
    auto base_record = [&fmax]() {
        SHC_STAGE_INFO stage;
        stage.m_is_base_stage = true;
        stage.m_fmax_info = fmax;
        return stage;
    };
    // 4.
    if (!m_shc_stage_infos.empty()) l_internal_error("m_shc_stage_infos.empty()", __LINE__);
    // Both lists get their own base record so that equal indices keep meaning the same step. The
    // check above stops a second call from adding another base record in the middle of the list.
    m_shc_stage_infos.push_back(base_record());
    m_shc_stage_diff_infos.push_back(base_record());
}

void RTM_REPORT::finalize_skyhop_report(RDB_FOLDER_OBJECT& folder)
{
    // The same name opens the bin and reads it back below. The inner scope ends the bin before
    // finalize_skyhop_table, so placing the folders is not part of the measured time.
    const char* const bin_name = "rtm_finalize_shc_report";
    {
        // 1.
        RTM_PROFILE_BIN bin(bin_name);
        // 2.
        init_skyhop_table();
        // 3.
        std::vector<bool> base_written(domain_mgr().get_num_ct(), false);
        // 4.
        for (size_t i = 1; i < m_shc_stage_infos.size(); ++i) {
            // A cumulative record without a difference record at the same index would be read past
            // the end of the second list below.
            if (i >= m_shc_stage_diff_infos.size()) l_internal_error("i < m_shc_stage_diff_infos.size()", __LINE__);
            // base_written lives across the loop because a base row written in one step changes
            // how the following steps treat their differences.
            generate_report_for_skyhop_step(m_shc_stage_infos[i], m_shc_stage_diff_infos[i], base_written,
                                            static_cast<int>(i));
            // By now the step's tables and summary cell hold their own text, so the rows of both
            // records can be released before the next step.
            for (SHC_STAGE_INFO* stage : {&m_shc_stage_infos[i], &m_shc_stage_diff_infos[i]})
                for (std::unique_ptr<SHC_SUPERCT_INFO>& record : stage->m_supercts)
                    if (record) record->m_recommendation_rows.clear();
        }
        // 5.
        delete_leaf_maps();
        // 6. The bin of step 1 is still open here.
        double wall = 0.0;
        double cpu = 0.0;
        GEN_PROFILE_BINS::get_open_seconds(bin_name, wall, cpu);
        // Adds to the statistic, so repeated calls accumulate.
        RTM_STATS::FLOAT_STATS[1] = RTM_STATS::FLOAT_STATS[1] + static_cast<float>(wall);
    }
    // 7.
    finalize_skyhop_table(folder);
}

void RTM_REPORT::init_skyhop_table()
{
    assert_cts_are_finalized();
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    const unsigned int n = dm.get_num_ct();
    // 1.
    std::vector<int> counts;
    std::vector<bool> representative(n, false);
    // representative decides which transfers get a table and a folder. The others keep null
    // pointers, which the step and final passes test for.
    calculate_related_clock_groups(n, counts, representative);
    // 2.
    if (m_shc_summary_tables.size() < n) m_shc_summary_tables.resize(n, nullptr);
    if (m_ct_path_folders.size() < n) m_ct_path_folders.resize(n, nullptr);
    if (m_shc_unplaced_path_folders.size() < n) m_shc_unplaced_path_folders.resize(n);
    if (m_shc_reported_steps.size() < n) m_shc_reported_steps.resize(n);
    if (m_shc_stage_index_records.size() < n) m_shc_stage_index_records.resize(n);
    // 3.
    for (unsigned int t = 0; t < n; ++t) {
        std::string name;
        get_user_string_for_clock_transfer_or_clock_group(static_cast<int>(t), name);
        const std::string suffix = " for " + name;
        // A table made by an earlier call goes with its path folder.
        m_shc_unplaced_path_folders[t].reset();
        // The reset above has just destroyed the folder that owned this table, so both plain
        // pointers are cleared before they could be read again.
        m_shc_summary_tables[t] = nullptr;
        m_ct_path_folders[t] = nullptr;
        if (representative[t]) {
            auto path_folder = std::make_unique<RDB_PATH_FOLDER_OBJECT>(RDB_RTM_SHC_FOLDER_NAME + suffix);
            std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(
                rdb_create_rdb_tcl_table((RDB_RTM_SHC_SUMMARY_TBL + suffix).c_str()));
            std::vector<std::string> header{RDB_RTM_STEP_COL, RDB_RTM_SKYHOP_COL};
            const unsigned int s = dm.find_super_ct_index(t);
            // One transfer in the super transfer needs no clock name, so its column reads
            // "Estimated Fmax"; with two or more, the columns read like "clk Fmax".
            const bool single = l_transfers_in_superct(dm, s) <= 1;
            for (const L_MEMBER& m : l_fmax_members(dm, m_related_clock_group, t))
                header.push_back(single ? std::string("Estimated Fmax")
                                        : RTM_DOMAIN_MGR::get_clock_name(m.clock) + " Fmax");
            header.push_back(RDB_RTM_SLACK);
            header.push_back(RDB_RTM_RELATIONSHIP);
            // generate_report_for_skyhop_step adds the matching last cell under the same option,
            // so it must not change between the two calls.
            if (CFG::RTM_REPORT_SHOW_SH_STEP_CRITICAL_CHAIN_DETAILS.m_value) header.push_back(RDB_RTM_LIMITING_REASON);
            l_add_text_row(*table, header);
            // The plain pointer is taken before release() hands the table to the folder, which
            // then has it set as its summary table.
            m_shc_summary_tables[t] = table.get();
            path_folder->append(table.release());
            path_folder->set_path_summary_table(m_shc_summary_tables[t]);
            m_ct_path_folders[t] = path_folder.get();
            m_shc_unplaced_path_folders[t] = std::move(path_folder);
        }
        std::vector<int>& record = m_shc_stage_index_records[t];
        // Resizing fills new entries with -1 and leaves existing ones as they are, so a repeated
        // call does not wipe earlier step indices.
        record.resize(l_num_stage_entries, -1);
        record[0] = 0;
    }
}

// Adds one step to each summary table that exists: chooses the row kind, moves the record's tables
// into a new path object, appends that object to the transfer's folder and writes the summary row.
// The records are partly consumed, because tables handed over leave null pointers behind.
void RTM_REPORT::generate_report_for_skyhop_step(SHC_STAGE_INFO& cumulative, SHC_STAGE_INFO& difference,
                                                 std::vector<bool>& base_written, int step_index)
{
    assert_cts_are_finalized();
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    const unsigned int n = dm.get_num_ct();
    const bool details = CFG::RTM_REPORT_SHOW_SH_STEP_CRITICAL_CHAIN_DETAILS.m_value;
    if (base_written.size() < n) base_written.resize(n, false);

    // 1.
    std::vector<CLOCK_FMAX_PAIR> fmax(n, CLOCK_FMAX_PAIR{RDB_NONE, RDB_NONE, RDB_NONE});
    // Fmax is looked up by clock name, and the first match counts. A transfer between different
    // clocks, an unnamed clock or a clock missing from the step's list keeps RDB_NONE.
    for (unsigned int x = 0; x < n; ++x) {
        const std::pair<int, int> clocks = dm.get_clk_pair(x);
        if (clocks.first != clocks.second || clocks.first < 0) continue;
        const std::string name = RTM_DOMAIN_MGR::get_clock_name(clocks.first);
        if (name.empty()) continue;
        for (const CLOCK_FMAX_PAIR& pair : cumulative.m_fmax_info.m_fmax_pairs) {
            if (pair.m_clock_name != name) continue;
            fmax[x] = pair;
            break;
        }
    }

    // 2.
    for (unsigned int t = 0; t < n && t < m_shc_summary_tables.size(); ++t) {
        RDB_TCL_TABLE_OBJECT* summary = m_shc_summary_tables[t];
        if (summary == nullptr) continue;
        // 2.1
        const int step = static_cast<int>(summary->get_row_count()) - 1;
        // The step number above counts this table's rows without the header: a header and two rows
        // give step 2. A step skipped below for want of a record adds no row, so the number can
        // fall behind step_index.
        const unsigned int s = dm.find_super_ct_index(t);
        SHC_SUPERCT_INFO* a = l_record(cumulative, s);
        SHC_SUPERCT_INFO* b = l_record(difference, s);
        if (a == nullptr || b == nullptr) continue;
        // 2.2
        L_ROW row = L_ROW::INTERMEDIATE;
        // The base test comes first, so a first row without recommendations is BASE even when the
        // step is also the last one.
        if (step == 0 && a->m_num_recommendations == 0)
            row = L_ROW::BASE;
        else if (cumulative.m_is_last_shc_step)
            row = L_ROW::LIMIT;
        // This shifts the first difference by one. With a base row, step 1 is the first real step
        // and step 2 the first with something earlier to compare; without one, step 1 already has
        // it.
        if (row == L_ROW::BASE) base_written[t] = true;
        // 2.3
        const std::vector<int>& stops = m_flow_state->rtm_stopped_early();
        const int stop = s < stops.size() ? stops[s] : -1;
        // Slack is compared with 0 unless the run uses an absolute slack target.
        const int threshold = m_flow_state->use_abs_slack_target() ? m_flow_state->abs_slack_target() : 0;
        if (s >= cumulative.m_wc_slacks.size()) l_internal_error("cur_super_ct < wc_slack_vec.size()", __LINE__);
        const RTM_SLACK slack = cumulative.m_wc_slacks[s];
        // 2.4
        const std::string f = remove_fmax_sig_dig(fmax[t].m_fmax);
        std::string path_title;
        std::string step_label;
        std::string note;
        if (row == L_ROW::BASE) {
            path_title = RDB_RTM_CRITICAL_CHAIN_BASE;
            step_label = RDB_RTM_STEP_BASE;
        } else if (row == L_ROW::LIMIT) {
            path_title = RDB_RTM_CRITICAL_CHAIN_AT_SKYHOP_LIMIT;
            step_label = RDB_RTM_STEP_SKYHOP_LIMIT;
            static const char* const l_notes[] = {
                RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING, RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION,
                RTM_REPORT_STRINGS::SKYHOP_HOLD, RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD};
            // A status from 0 to 3 names the reason the search stopped. With -1 there is no note,
            // and the row is treated as limited by its critical chain.
            if (stop >= 0 && stop <= 3) note = l_notes[stop];
        } else {
            path_title =
                details ? l_format("Critical Chain and Recommendations to Achieve Skyhop Step %d (%s)", step, f.c_str())
                        : l_format("%s %d (%s)", RDB_RTM_OPTIMIZATIONS_ANALYZED_INTERMEDIATE, step, f.c_str());
            // A consistency check for development runs: an intermediate step with pipelining or
            // optimization is expected to carry at least one recommendation.
            if (CFG::RTM_ENABLE_RECOMMENDATION_DEV_ASSERT.m_value && l_kind(*a) != L_KIND::RETIMING &&
                !RTM_CFG::is_dev_ie_disabled() && a->m_num_recommendations <= 0)
                l_internal_error("superct_info->recommendation_count > 0", __LINE__);
            step_label = l_format("%s%d (%s)", RDB_RTM_STEP_INTERMEDIATE, step, f.c_str());
            bool emulated = false;
            // The tests run in this order so that the option is read through a non-null pointer,
            // and emulated is looked at after the lookup has succeeded.
            if (step == 0 && m_flow_state->ksf() != nullptr &&
                m_flow_state->ksf()->get_global_bool_option(l_emulate_add_pipelining, emulated) && emulated)
                note = "Note: Reported Skyhop optimizations are the result of setting " +
                       acf_variable_type_to_string(l_emulate_add_pipelining) + ".";
        }
        // 2.5
        const bool has_earlier = base_written[t] ? step > 1 : step > 0;
        // With no stop status the critical chain itself is the limit, so its tables and locate
        // text are attached even when the detail options are off.
        const bool chain_limited = row == L_ROW::LIMIT && stop == -1;
        // 2.6 The path object takes the record's tables; their pointers are
        // cleared.
        auto path = std::make_unique<RDB_PATH_OBJECT>(path_title);
        if (chain_limited || details) {
            path->set_critical_chain_table(a->m_critical_chain_table);
            a->m_critical_chain_table = nullptr;
            path->set_internal_negative_cycle_table(a->m_internal_nc_table);
            a->m_internal_nc_table = nullptr;
        }
        if (chain_limited || CFG::RTM_GENERATE_LOCATE_INFO_FOR_ALL_SH_STEPS.m_value)
            path->set_gen_loc_path_str(a->m_locate_string);
        // 2.7
        if (step > 0 || a->m_num_recommendations > 0) {
            std::unique_ptr<RDB_TCL_TABLE_OBJECT> t1;
            // A limit row repeats the chain of the last earlier path that has one. The current
            // path is appended to the folder further down, so it is not among the folder's paths
            // during this search.
            const RDB_PATH_OBJECT* earlier =
                row == L_ROW::LIMIT ? get_last_path_object_with_critical_chain_table(static_cast<int>(t)) : nullptr;
            if (earlier != nullptr) {
                const RDB_TABLE_OBJECT* chain = earlier->get_critical_chain_table();
                t1.reset(rdb_create_rdb_tcl_table(chain->get_name().c_str()));
                // The earlier path keeps its table, so a new one is filled with the first cell of
                // each row. A row without cells or with a null first cell becomes an empty string,
                // which keeps the row count equal.
                for (auto it = chain->begin(); it != chain->end(); ++it)
                    l_add_text_row(*t1, {it->empty() || !it->front() ? std::string() : it->front()->get_text()});
                t1->set_display_setting(0);
            } else {
                t1.reset(build_recommendation_table_per_superct(static_cast<int>(t), *a, false, 0));
            }
            // Built even where it will not be shown; the unique_ptr then frees it. Building it
            // also puts the clock name into b's rows, which the summary cell reads later. The
            // title number is one below the list index, so index 1 shows 0.
            std::unique_ptr<RDB_TCL_TABLE_OBJECT> t2(
                build_recommendation_table_per_superct(static_cast<int>(t), *b, true, step_index - 1));
            if (!note.empty()) append_footer(t1.get(), note.c_str());
            // Precedence matters here: the last-step-only option drops both tables on rows other
            // than LIMIT, a limit row shows the cumulative one, and the difference-only option
            // applies once an earlier step exists.
            if (CFG::RTM_REPORT_SHOW_SH_RECOMMENDATIONS_IN_LAST_STEP_ONLY.m_value && row != L_ROW::LIMIT) {
                // Both go.
            } else if (row == L_ROW::LIMIT) {
                path->set_optimizations_analyzed_table(t1.release());
            } else if (CFG::RTM_REPORT_SHOW_SH_RECOMMENDATIONS_DIFF_ONLY.m_value && has_earlier) {
                path->set_optimizations_analyzed_table(t2.release());
            } else {
                path->set_optimizations_analyzed_table(t1.release());
                if (has_earlier) path->set_optimizations_analyzed_table(t2.release());
            }
        }
        // 2.8
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> recommendations;
        // Without the base details option, a base row gets a short pointer to the retime stage
        // results in place of its own recommendations: a clickable command if that folder exists,
        // otherwise a text asking for the stage to be run.
        if (row == L_ROW::BASE && !CFG::RTM_REPORT_SHOW_SH_BASE_CRITICAL_CHAIN_DETAILS.m_value) {
            recommendations.reset(rdb_create_rdb_tcl_table(RDB_RTM_CRITICAL_CHAIN_BASE));
            recommendations->add_string_row(RDB_RTM_CRITICAL_CHAIN_BASE, RDB_ROW_END);
            const std::string section = RDB_RTM_LIMIT_FOLDER_NAME;
            RDB_TABLE_ELEMENT* cell = nullptr;
            if (RTM_REPORT_ACCESSOR(revision_name(), false).has_rtm_folder())
                cell = new RDB_TABLE_TCL_CMD_ELEMENT("See '" + section + "' results in Fitter Retime Stage folder",
                                                     "rpwq_open_report_section \"" + section + "\"");
            else
                cell = new RDB_TABLE_STRING_ELEMENT("Run Fitter Retime Stage and see '" + section +
                                                    "' results in Fitter Retime Stage folder");
            recommendations->add_row({cell});
            // The record's own table is not shown in this case, so it is deleted here. The pointer
            // is cleared after the branches in both cases, which prevents a second delete.
            delete a->m_cc_recommendations_table;
        } else {
            recommendations.reset(a->m_cc_recommendations_table);
        }
        a->m_cc_recommendations_table = nullptr;
        // A table with one row has nothing but its title and is not attached. What is not attached
        // is freed by the reset that follows.
        if (recommendations && recommendations->get_row_count() >= 2 &&
            (chain_limited || row == L_ROW::BASE || details ||
             CFG::RTM_REPORT_SHOW_SH_BASE_CRITICAL_CHAIN_DETAILS.m_value))
            path->set_recommendations_table(recommendations.release());
        recommendations.reset();
        // 2.9
        if (m_ct_path_folders[t] == nullptr) l_internal_error("m_ct_path_folders[ct]", __LINE__);
        m_ct_path_folders[t]->append(path.release());
        // 2.10
        std::vector<int>& record = m_shc_stage_index_records.at(s);
        if (a->m_num_recommendations == 0) record[l_entry_no_recommendations] = step_index;
        // A limit row that has recommendations leaves the three kind entries at the last step that
        // set them.
        if (!(a->m_num_recommendations > 0 && row == L_ROW::LIMIT)) {
            // The cases fall through on purpose, since a weaker kind also counts for the stronger
            // ones. Retiming at step 1, pipelining at 2 and optimization at 3 end as entries 1, 2
            // and 3; had the run stopped after step 1, the three would hold 1.
            switch (l_kind(*a)) {
                case L_KIND::RETIMING:
                    record[l_entry_retiming] = step_index;
                    [[fallthrough]];
                case L_KIND::PIPELINING:
                    record[l_entry_pipelining] = step_index;
                    [[fallthrough]];
                case L_KIND::OPTIMIZATION:
                    record[l_entry_optimization] = step_index;
                    break;
            }
        }
        // 2.11
        auto kind = std::make_unique<RDB_TABLE_STRING_ELEMENT>();
        if (row == L_ROW::BASE) {
            kind->set_string(RDB_RTM_NONE);
        } else if (row == L_ROW::INTERMEDIATE) {
            // Shows what is new in this step once there is an earlier one; the first real step has
            // nothing to compare with and shows its cumulative rows.
            kind->set_string(
                summarize_recommendation_texts(has_earlier ? b->m_recommendation_rows : a->m_recommendation_rows)
                    .c_str());
        } else if (!details) {
            switch (stop) {
                case 0:
                    kind->set_string(RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING);
                    kind->set_foreground(static_cast<RDB_COLOR_NAME>(16));
                    break;
                case 1:
                    kind->set_string(RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION);
                    break;
                case 2:
                    kind->set_string(RTM_REPORT_STRINGS::SKYHOP_HOLD);
                    break;
                case 3:
                    kind->set_string(RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD);
                    break;
                default:
                    kind->set_string((std::string(RDB_RTM_PERFORMANCE_LIMIT) + " " + a->m_chain_type_text).c_str());
                    break;
            }
        }
        // 2.12
        const bool limit = row == L_ROW::LIMIT;
        // The order here must match the header of init_skyhop_table: step, kind, one fmax per
        // member, slack, relationship and, with details, the limiting reason. The cells stay in
        // unique_ptrs until the row is complete, so a failure part way leaks none.
        std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>> cells;
        cells.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(step_label));
        cells.push_back(std::move(kind));
        // Calling the same function as the header, with the same group data, gives the same number
        // and order of columns.
        for (const L_MEMBER& m : l_fmax_members(dm, m_related_clock_group, t))
            cells.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(limit ? std::string(RDB_NONE)
                                                                             : remove_fmax_sig_dig(fmax[m.ct].m_fmax)));
        auto slack_cell =
            std::make_unique<RDB_TABLE_STRING_ELEMENT>(limit ? std::string(RDB_NONE) : l_ns(slack.m_slack));
        // Slack equal to the threshold counts as met: with threshold 0, a slack of 0 colours the
        // cell and -1 colours the folder below instead. A limit row is judged by its real slack
        // although its cell shows no number.
        if (slack.m_slack >= threshold) slack_cell->set_foreground(static_cast<RDB_COLOR_NAME>(16));
        cells.push_back(std::move(slack_cell));
        cells.push_back(
            std::make_unique<RDB_TABLE_STRING_ELEMENT>(limit ? std::string(RDB_NONE) : l_ns(slack.m_relationship)));
        if (details) cells.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(a->m_chain_type_text));
        std::vector<RDB_TABLE_ELEMENT*> raw;
        for (std::unique_ptr<RDB_TABLE_ELEMENT>& cell : cells) raw.push_back(cell.release());
        summary->add_row(raw);
        summary->set_flags(static_cast<uint8_t>(summary->get_flags() & ~l_table_row_flag));
        // 2.13
        m_shc_reported_steps.at(t).push_back(step_index);
        // The colour is not taken back by later steps, so one step below the threshold marks the
        // transfer's folder.
        if (slack.m_slack < threshold) m_ct_path_folders[t]->set_color(static_cast<RDB_COLOR_NAME>(1));
    }
}

void RTM_REPORT::finalize_skyhop_table(RDB_FOLDER_OBJECT& folder)
{
    assert_cts_are_finalized();
    // 1.
    report_skyhop_fmax(folder);
    // 2. With the base record alone, its order is the one there is.
    if (m_shc_stage_infos.empty()) l_internal_error("!m_shc_stage_infos.empty()", __LINE__);
    // The order follows the slacks of the first step after the base record, not those of the last
    // step.
    const SHC_STAGE_INFO& order_stage = m_shc_stage_infos.size() > 1 ? m_shc_stage_infos[1] : m_shc_stage_infos.back();
    for (const int ct : get_sorted_cts(order_stage)) {
        const size_t t = static_cast<size_t>(ct);
        if (t >= m_shc_summary_tables.size()) continue;
        RDB_TCL_TABLE_OBJECT* summary = m_shc_summary_tables[t];
        // One row is just the header, meaning no step was reported for this transfer.
        if (summary != nullptr && summary->get_row_count() > 1) {
            create_related_clock_group_table(folder, ct);
            m_ct_path_folders[t]->create_path_id_table();
            // The folder leaves the unplaced list, which gives up ownership. The clock group table
            // and the path id table are made first, while the list still owns it.
            add_path_folder(folder, m_shc_unplaced_path_folders[t].release());
            continue;
        }
        // No table, or its header alone: the path folder goes.
        m_shc_unplaced_path_folders[t].reset();
        // The folder owned the summary table as well, so both plain pointers would dangle after
        // the reset above.
        m_ct_path_folders[t] = nullptr;
        m_shc_summary_tables[t] = nullptr;
    }
}

// Gives the transfer ids in report order. Both sorts are stable, so transfers with equal keys stay
// in id order and the report does not vary between runs.
std::vector<int> RTM_REPORT::get_sorted_cts(const SHC_STAGE_INFO& stage) const
{
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    const unsigned int n = dm.get_num_ct();
    std::vector<int> order(n);
    for (unsigned int t = 0; t < n; ++t) order[t] = static_cast<int>(t);
    if (CFG::RTM_REPORT_SORT_BY_CLOCK_NAME.m_value) {
        std::vector<std::string> keys(n);
        for (unsigned int t = 0; t < n; ++t) {
            const std::pair<int, int> clocks = dm.get_clk_pair(t);
            // The key is the source name, a space and the destination name, as in "clkA clkB". A
            // missing clock leaves its part out, and a transfer with neither has an empty key and
            // sorts first.
            if (clocks.first >= 0) keys[t] = RTM_DOMAIN_MGR::get_clock_name(clocks.first) + " ";
            if (clocks.second >= 0) keys[t] += RTM_DOMAIN_MGR::get_clock_name(clocks.second);
        }
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
        return order;
    }
    // Transfers without a recorded slack keep the maximum and go last. Slacks of 100, -50 and none
    // give the order 1, 0, 2, worst first.
    std::vector<int32_t> slacks(n, RTM_SLACK::MAX_SLACK.m_slack);
    for (unsigned int t = 0; t < n; ++t) {
        // Transfers of one super transfer share its slack, so they tie and follow each other by id
        // unless another has the same value.
        const unsigned int s = dm.find_super_ct_index(t);
        if (s < stage.m_wc_slacks.size()) slacks[t] = stage.m_wc_slacks[s].m_slack;
    }
    std::stable_sort(order.begin(), order.end(), [&slacks](int a, int b) { return slacks[a] < slacks[b]; });
    return order;
}
