// Fmax summaries before and after retiming, the generic per-clock fillers
// and the golden clock order.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/sta/sta_fmax_report.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/report/rtm_report.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Builds the per-clock Fmax and slack tables and decides the order in which clocks are listed.
// update_fmax_info takes a snapshot: Fmax texts from the host's minimum periods, and worst slacks
// per super clock transfer from the common timing analysis. report_before_after_fmax wraps two
// snapshots as stages, while report_skyhop_fmax uses the report's stored stages with an index from
// transfer and column to stage. Both hand their stages to the same two fillers, which need
// finalized clock transfers and take their row order from calculate_golden_clock_order.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// These two markers stand in for a period and must be caught before any division;
// rtm_fmax_text_from_period turns the first into INF and the second into N/A.
constexpr int32_t l_unconstrained_period = 0x7FFFFFFF;
constexpr int32_t l_invalid_period = static_cast<int32_t>(0x80000001);
const char* const l_no_stage_column = "N/A*";
// Stage columns of the per-clock tables: 0 (without routing registers) to 4.
constexpr unsigned int l_num_stage_columns = 5;

// The checks that call this have no return of their own and rely on it not coming back. The caller
// passes its line so that the report points at the failed check and not at this helper.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Pauses the run's instruction counter and switches the host to the default
// corner for the lifetime of the scope.
class L_DEFAULT_CORNER_SCOPE
{
public:
    // A null state, or a state without one of the managers, is accepted, and that part of the
    // scope then does nothing.
    explicit L_DEFAULT_CORNER_SCOPE(RTM_FLOW_STATE* state)
        : m_perf(state != nullptr ? state->perf() : nullptr),
          m_corner_mgr(state != nullptr ? state->corner_mgr() : nullptr)
    {
        // The counter stops before the corner changes and starts again after the corner is
        // restored, so neither switch is counted.
        if (m_perf != nullptr) m_perf->disable();
        if (m_corner_mgr != nullptr) m_corner_mgr->push_default_corner();
    }
    ~L_DEFAULT_CORNER_SCOPE()
    {
        if (m_corner_mgr != nullptr) m_corner_mgr->restore_corner();
        if (m_perf != nullptr) m_perf->enable();
    }
    // A copy would run the destructor twice and restore the corner once too often.
    L_DEFAULT_CORNER_SCOPE(const L_DEFAULT_CORNER_SCOPE&) = delete;
    L_DEFAULT_CORNER_SCOPE& operator=(const L_DEFAULT_CORNER_SCOPE&) = delete;

private:
    RTM_PERF* m_perf;
    RTM_CORNER_MGR* m_corner_mgr;
};

// Whether the before/after tables and the slack footer line are shown.
bool l_show_slacks(const RTM_FLOW_STATE* state)
{
    // With a null state the first setting alone decides.
    return CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT.m_value ||
           (state != nullptr && state->is_in_early_rtm() && CFG::RTM_EARLY_RETIMING_DEBUG.m_value);
}

// Column 0 is shown only when this setting is on. The headers below test the same setting, so
// titles and cells stay aligned only if all of them change together.
unsigned int l_first_stage_column() { return CFG::RTM_REPORT_WITHOUT_DRAVELINE_FMAX.m_value ? 0 : 1; }

// The stage that column j shows for super clock transfer s.
int l_stage_position(const std::vector<std::vector<int>>* records, unsigned int s, unsigned int j)
{
    // Without an index the column number is itself the stage number, so column 1 shows stage 1.
    if (records == nullptr) return static_cast<int>(j);
    // The check covers the shape of the index only. The stage it yields may be -1 for a column
    // without a stage, which the callers must test before using it.
    if (s >= records->size() || j >= (*records)[s].size())
        l_internal_error("s < stage_index_records->size()", __LINE__);
    return (*records)[s][j];
}

const CLOCK_FMAX_PAIR* l_find_pair(const RTM_REPORT::SHC_STAGE_INFO& stage, const std::string& name)
{
    // Clocks are matched by name, so the names in the snapshot must be spelled as get_clock_name
    // gives them. The result points into the stage and holds only while its list of pairs is
    // unchanged.
    for (const CLOCK_FMAX_PAIR& pair : stage.m_fmax_info.m_fmax_pairs)
        if (pair.m_clock_name == name) return &pair;
    return nullptr;
}

void l_add_row(RDB_TABLE_OBJECT& table, const std::vector<std::string>& texts)
{
    std::vector<RDB_TABLE_ELEMENT*> cells;
    cells.reserve(texts.size());
    for (const std::string& text : texts) cells.push_back(new RDB_TABLE_STRING_ELEMENT(text));
    table.add_row(cells);
}

// Header rows of the two per-clock tables (host column titles).
std::vector<std::string> l_fmax_header()
{
    // Seven titles: the clock, five stage columns and the restricted Fmax. Without the setting
    // there are six, as column 0 drops out.
    if (CFG::RTM_REPORT_WITHOUT_DRAVELINE_FMAX.m_value)
        return {RDB_RTM_CLOCK_NAME,
                RDB_RTM_WITHOUT_DRAVELINE,
                RDB_RTM_WITH_DRAVELINE,
                RDB_RTM_ACHIEVED_TESSO_RETIMING,
                RDB_RTM_ACHIEVED_TESSO_PIPELINING,
                RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION,
                RDB_RTM_FMAX_RESTRICTED};
    return {RDB_RTM_CLOCK_NAME,
            RDB_RTM_FMAX,
            RDB_RTM_ACHIEVED_TESSO_RETIMING,
            RDB_RTM_ACHIEVED_TESSO_PIPELINING,
            RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION,
            RDB_RTM_FMAX_RESTRICTED};
}

std::vector<std::string> l_slack_header()
{
    // The slack table has no restricted column, so it is one title shorter than the Fmax table in
    // both forms.
    if (CFG::RTM_REPORT_WITHOUT_DRAVELINE_FMAX.m_value)
        return {RDB_RTM_CLOCK_NAME,
                RDB_RTM_WITHOUT_DRAVELINE,
                RDB_RTM_WITH_DRAVELINE,
                RDB_RTM_ACHIEVED_TESSO_RETIMING,
                RDB_RTM_ACHIEVED_TESSO_PIPELINING,
                RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION};
    return {RDB_RTM_CLOCK_NAME, RDB_RTM_SLACK, RDB_RTM_ACHIEVED_TESSO_RETIMING, RDB_RTM_ACHIEVED_TESSO_PIPELINING,
            RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION};
}

}  // namespace

std::string rtm_fmax_text_from_period(int32_t period_ps)
{
    // Zero is caught here as well, which keeps it out of the division below.
    if (period_ps == l_unconstrained_period || period_ps == 0) return "INF";
    if (period_ps == l_invalid_period || period_ps == -1) return "N/A";
    char text[64];
    // A period in picoseconds divided into 1,000,000 gives megahertz: 2500 ps becomes "400.00
    // MHz".
    std::snprintf(text, sizeof text, "%.2f MHz", 1000000.0 / period_ps);
    return text;
}

void RTM_FMAX_INFO::update_fmax_info(Tcl_Interp* interp, RTM_FLOW_STATE& flow_state)
{
    flow_state.report()->get_clock_fmax_summary(interp, m_fmax_pairs);
    RTM_TIMING_ANALYSIS_ITERATOR* timing_analysis = flow_state.timing_analysis();
    // The analysis must already exist, since the worst slacks are read from it and the slack table
    // cannot be filled without them.
    if (timing_analysis == nullptr || timing_analysis->m_common_timing_analysis == nullptr)
        l_internal_error("timing_analysis", __LINE__);
    RTM_SLACK_VEC wc;
    timing_analysis->m_common_timing_analysis->get_original_wc_slack_vec(wc);
    m_wc_slack_vec = wc;
}

void rtm_print_fmax_summary(RTM_FLOW_STATE* flow_state)
{
    RTM_ASSERT(flow_state != nullptr);
    RTM_FMAX_INFO info;
    info.update_fmax_info(flow_state->interp(), *flow_state);
    RTM_DBG::msg("Fmax Summary:");
    for (const CLOCK_FMAX_PAIR& pair : info.m_fmax_pairs)
        RTM_DBG::msg("    FMAX: %s %s %s", pair.m_clock_name.c_str(), pair.m_fmax.c_str(),
                     pair.m_restricted_fmax.c_str());
}

// Appends one entry per clock the host returns and does not clear the vector first, so entries
// already in it stay in front.
void RTM_REPORT::get_clock_fmax_summary(Tcl_Interp* /*interp*/, std::vector<CLOCK_FMAX_PAIR>& pairs)
{
    std::vector<CLOCK_TMIN_INFO> tmin;
    {
        // The inner block ends the scope right after the query, so the previous corner is back
        // before the names and texts are built.
        const L_DEFAULT_CORNER_SCOPE scope(m_flow_state);
        sta_get_clock_tmin_info(tmin, false, true);
    }
    for (const CLOCK_TMIN_INFO& info : tmin)
        pairs.push_back(CLOCK_FMAX_PAIR{RTM_DOMAIN_MGR::get_clock_name(info.m_clock_id),
                                        rtm_fmax_text_from_period(info.m_tmin),
                                        rtm_fmax_text_from_period(info.m_restricted_tmin)});
}

// A true result means that an object was found at the path, not that it gave any pairs: an object
// that is not a table, or a table with only a header, returns true with the list empty.
bool RTM_REPORT::parse_fmax_panel(const char* panel_name, std::vector<CLOCK_FMAX_PAIR>& pairs, bool remove)
{
    pairs.clear();
    RDB_FOLDER_OBJECT* folder = nullptr;
    RDB_OBJECT* object = nullptr;
    // The STA folder is searched only when the TAW folder is absent or lacks the panel. The loop
    // stops with folder at the one that held the object, which the removal below depends on.
    for (const RDB_REPORT_TYPE type : {RDB_REPORT_TYPE_TAW, RDB_REPORT_TYPE_STA}) {
        folder = get_current_folder(type);
        object = folder != nullptr ? folder->find_object_by_path(panel_name) : nullptr;
        if (object != nullptr) break;
    }
    if (object == nullptr) return false;
    RDB_TABLE_OBJECT* table = dynamic_cast<RDB_TABLE_OBJECT*>(object);
    if (table == nullptr) return true;
    RTM_DBG::msg("Found fmax panel %s for parsing", panel_name);
    // Column 2 holds the clock name, so the pairs are read in the order of the sorted names.
    table->sort_rows(2, true);
    // The first row is the header; the panel's columns are fmax, restricted
    // fmax and clock name.
    for (size_t row = 1; row < table->get_number_of_rows(); ++row)
        pairs.push_back(
            CLOCK_FMAX_PAIR{table->get_cell_text(row, 2), table->get_cell_text(row, 0), table->get_cell_text(row, 1)});
    if (remove) {
        // The object the panel was found as leaves the folder it was found in.
        RDB_FOLDER_OBJECT* owner = folder;
        const std::string path = panel_name;
        // The text before the last "||" is the path of the owning folder: "A||B||Fmax" is owned by
        // "A||B". A path without a separator lies directly in the folder that was searched.
        const size_t cut = path.rfind("||");
        if (cut != std::string::npos)
            owner = dynamic_cast<RDB_FOLDER_OBJECT*>(folder->find_object_by_path(path.substr(0, cut)));
        RTM_ASSERT(owner != nullptr);
        // remove hands the table back and reset destroys it, so the table must not be touched
        // after this; the pairs already hold their own texts.
        owner->remove(table).reset();
    }
    return true;
}

void RTM_REPORT::report_before_after_fmax(RDB_FOLDER_OBJECT& folder, RTM_FMAX_INFO& before, RTM_FMAX_INFO& after,
                                          const char* title_suffix)
{
    // When slacks are not to be shown, neither table is created and the folder stays unchanged.
    if (!l_show_slacks(m_flow_state)) return;
    assert_cts_are_finalized();
    const std::string suffix = title_suffix != nullptr ? title_suffix : "";
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> fmax_table(
        rdb_create_rdb_tcl_table((std::string(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL) + suffix).c_str()));
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> slack_table(
        rdb_create_rdb_tcl_table((std::string(RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL) + suffix).c_str()));
    l_add_row(*fmax_table, l_fmax_header());
    l_add_row(*slack_table, l_slack_header());

    std::vector<SHC_STAGE_INFO> stages(2);
    // The position in the vector is the table column: without an index the fillers show stage 0 in
    // column 0 and stage 1 in column 1.
    stages[0].m_fmax_info = before;
    stages[1].m_fmax_info = after;
    fill_generic_fmax_table(fmax_table.get(), stages, 2, nullptr);
    fill_generic_slack_table(slack_table.get(), stages, 2, nullptr);
    // release gives up the pointer as the table goes to the folder, so the unique_ptr does not
    // delete a table the folder now holds.
    add_table(folder, fmax_table.release());
    add_table(folder, slack_table.release());
}

void RTM_REPORT::fill_generic_fmax_table(RDB_TCL_TABLE_OBJECT* table, std::vector<SHC_STAGE_INFO>& stages,
                                         unsigned int num_columns, std::vector<std::vector<int>>* stage_index_records)
{
    assert_cts_are_finalized();
    if (table == nullptr) l_internal_error("new_fmax_table", __LINE__);
    const RTM_DOMAIN_MGR& dm = domain_mgr();

    // Maps a clock to the transfer from that clock to itself. A transfer (3,3) is entered under 3,
    // while (3,5) is skipped.
    KTL_HASH_LITE<int, unsigned int> clock_to_ct;
    for (unsigned int ct = 0; ct < dm.get_num_ct(); ++ct) {
        const std::pair<int, int> clk_pair = dm.get_clk_pair(ct);
        if (clk_pair.first != clk_pair.second) continue;
        // A clock may have just one transfer to itself; a second would silently replace the first
        // and read its stages from the wrong super transfer.
        if (clock_to_ct.exists(clk_pair.first)) l_internal_error("!clock_to_ct.exists(clk_pair.first)", __LINE__);
        clock_to_ct[clk_pair.first] = ct;
    }

    bool missing = false;
    std::vector<int> order;
    calculate_golden_clock_order(order);
    for (const int clock : order) {
        // A clock that appears only in transfers with other clocks gets no Fmax row, though the
        // slack table does list it.
        if (!clock_to_ct.exists(clock)) continue;
        if (clock < 0) l_internal_error("cur_clock_id >= 0", __LINE__);
        const unsigned int s = dm.find_super_ct_index(clock_to_ct[clock]);
        const std::string name = RTM_DOMAIN_MGR::get_clock_name(clock);
        std::vector<std::string> row{name};
        // Each column with a pair overwrites this, so the last such column sets the restricted
        // Fmax: with pairs in columns 1 and 3, the value of column 3 is shown.
        std::string restricted = RDB_NONE;
        for (unsigned int j = l_first_stage_column(); j < num_columns; ++j) {
            std::string cell = RDB_NONE;
            const int p = l_stage_position(stage_index_records, s, j);
            // A column without a stage keeps the RDB_NONE text, as does one whose stage lacks this
            // clock, and either one marks the table for the footer.
            if (p == -1) {
                missing = true;
            } else {
                if (p < 0 || static_cast<size_t>(p) >= stages.size())
                    l_internal_error("lookup_index < stage_info_vec.size()", __LINE__);
                if (const CLOCK_FMAX_PAIR* pair = l_find_pair(stages[static_cast<size_t>(p)], name)) {
                    cell = remove_fmax_sig_dig(pair->m_fmax);
                    restricted = remove_fmax_sig_dig(pair->m_restricted_fmax);
                } else {
                    missing = true;
                }
            }
            row.push_back(cell);
        }
        // Pads the row to the header's width. With two columns and column 0 shown, a row has the
        // clock, two stages, three fillers and the restricted value, seven cells in all.
        for (unsigned int j = std::max(num_columns, l_first_stage_column()); j < l_num_stage_columns; ++j)
            row.push_back(l_no_stage_column);
        row.push_back(restricted);
        l_add_row(*table, row);
    }
    // The footer comes last because any cell of any row can set the missing flag.
    insert_generic_table_footer(missing, table);
}

void RTM_REPORT::fill_generic_slack_table(RDB_TCL_TABLE_OBJECT* table, std::vector<SHC_STAGE_INFO>& stages,
                                          unsigned int num_columns, std::vector<std::vector<int>>* stage_index_records)
{
    assert_cts_are_finalized();
    if (table == nullptr) l_internal_error("new_slack_table", __LINE__);
    const RTM_DOMAIN_MGR& dm = domain_mgr();

    // A clock's transfers: every transfer it launches or latches, in index
    // order (a transfer between two clocks is listed under both).
    KTL_HASH_LITE<int, std::vector<unsigned int>> clock_to_cts;
    for (unsigned int ct = 0; ct < dm.get_num_ct(); ++ct) {
        const std::pair<int, int> clk_pair = dm.get_clk_pair(ct);
        clock_to_cts[clk_pair.first].push_back(ct);
        // The test keeps a transfer from a clock to itself from being listed twice under that
        // clock.
        if (clk_pair.second != clk_pair.first) clock_to_cts[clk_pair.second].push_back(ct);
    }

    bool missing = false;
    std::vector<int> order;
    calculate_golden_clock_order(order);
    for (const int clock : order) {
        if (!clock_to_cts.exists(clock)) continue;
        if (clock < 0) l_internal_error("cur_clock_id >= 0", __LINE__);
        std::vector<std::string> row{RTM_DOMAIN_MGR::get_clock_name(clock)};
        const std::vector<unsigned int>& cts = clock_to_cts[clock];
        for (unsigned int j = l_first_stage_column(); j < num_columns; ++j) {
            // The search starts from the largest slack, so that a real transfer can take its place
            // in the comparison below.
            RTM_SLACK worst = RTM_SLACK::MAX_SLACK;
            bool column_missing = false;
            for (const unsigned int ct : cts) {
                const unsigned int s = dm.find_super_ct_index(ct);
                const int p = l_stage_position(stage_index_records, s, j);
                // One transfer without a stage voids the whole cell, since a worst slack over the
                // remaining transfers could look better than it is.
                if (p == -1) {
                    column_missing = true;
                    break;
                }
                if (p < 0 || static_cast<size_t>(p) >= stages.size())
                    l_internal_error("lookup_index < stage_info_vec.size()", __LINE__);
                const RTM_SLACK_VEC& wc = stages[static_cast<size_t>(p)].m_fmax_info.m_wc_slack_vec;
                if (s >= wc.size()) l_internal_error("cur_super_ct < wc_slack_vec.size()", __LINE__);
                const RTM_SLACK& candidate = wc[s];
                // The smaller slack-to-relationship ratio; ties keep the
                // current worst.
                const int64_t w = static_cast<int64_t>(worst.m_slack) * std::max(candidate.m_relationship, 1);
                const int64_t c = static_cast<int64_t>(candidate.m_slack) * std::max(worst.m_relationship, 1);
                if (w > c) worst = candidate;
            }
            if (column_missing) {
                missing = true;
                row.push_back(RDB_NONE);
                continue;
            }
            char text[96];
            // Both numbers are divided by 1000 for display: a slack of -250 with a relationship of
            // 2000 prints "-0.250 (2.000 Relationship)".
            std::snprintf(text, sizeof text, "%.3lf (%.3lf Relationship)", worst.m_slack / 1000.0,
                          worst.m_relationship / 1000.0);
            row.push_back(text);
        }
        for (unsigned int j = std::max(num_columns, l_first_stage_column()); j < l_num_stage_columns; ++j)
            row.push_back(l_no_stage_column);
        l_add_row(*table, row);
    }
    insert_generic_table_footer(missing, table);
}

// Lists each clock once, with the clocks of one super transfer together. If transfers (1,1) and
// (3,1) share a super transfer and (2,2) lies between them by index, the order is 1, 3, 2. Clocks
// are appended, so the caller should pass an empty vector.
void RTM_REPORT::calculate_golden_clock_order(std::vector<int>& order) const
{
    assert_cts_are_finalized();
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    KTL_HASH_SET_LITE<unsigned int> done_scts;
    KTL_HASH_SET_LITE<int> listed_clocks;
    const unsigned int n = dm.get_num_ct();
    for (unsigned int c = 0; c < n; ++c) {
        const unsigned int s = dm.find_super_ct_index(c);
        if (done_scts.exists(s)) continue;
        done_scts.insert(s);
        // Starting at c is enough: an earlier member of this super transfer would already have put
        // it in done_scts.
        for (unsigned int d = c; d < n; ++d) {
            if (dm.find_super_ct_index(d) != s) continue;
            const std::pair<int, int> clk_pair = dm.get_clk_pair(d);
            for (const int clock : {clk_pair.first, clk_pair.second}) {
                if (clock < -1) l_internal_error("clock >= -1", __LINE__);
                // -1 stands for no clock and gets no place in the order, while anything lower is
                // an internal error.
                if (clock == -1 || listed_clocks.exists(clock)) continue;
                listed_clocks.insert(clock);
                order.push_back(clock);
            }
        }
    }
}

void RTM_REPORT::report_skyhop_fmax(RDB_FOLDER_OBJECT& folder)
{
    assert_cts_are_finalized();
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> fmax_table(rdb_create_rdb_tcl_table(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL));
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> slack_table(
        rdb_create_rdb_tcl_table(RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL));
    l_add_row(*fmax_table, l_fmax_header());
    l_add_row(*slack_table, l_slack_header());
    // All five stage columns are requested, so no filler cells are added; a stage absent from the
    // index shows as RDB_NONE instead.
    fill_generic_fmax_table(fmax_table.get(), m_shc_stage_infos, l_num_stage_columns, &m_shc_stage_index_records);
    fill_generic_slack_table(slack_table.get(), m_shc_stage_infos, l_num_stage_columns, &m_shc_stage_index_records);
    add_table(folder, fmax_table.release());
    add_table(folder, slack_table.release());
}
