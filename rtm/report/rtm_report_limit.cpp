// The limit folder of an ordinary run: the summary of what limits every
// reported clock transfer, one path object per transfer with its chain's
// tables and locate string, and the optional report-timing script; plus the
// small row builders and tables around it.
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"

// Walks the clock transfers in sorted order and turns what the stage recorded for them into report
// objects and, when switched on, script lines. build_non_shc_negative_cycle_report drives this: it
// starts the script and the summary table, then gives each representative transfer a path object
// and a summary row. The stop status decides whether a transfer gets only a short reason or its
// full critical chain detail. Chain tables are moved out of the stage records on the way, so a
// record can hand them over only once. The remaining methods build single rows or small tables and
// do not depend on that walk.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// __FILE__ expands here, so the report names this file, while callers pass __LINE__ to give the
// place of their own check. As the function does not return, code after a failed check may rely on
// the checked condition.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

const char* const l_script_name = "retime_cc_report_timing.tcl";

// The report-timing script; a failed open or close is ignored.
class L_SCRIPT
{
public:
    // With the setting off, or after a failed open, m_file stays null and each later write does
    // nothing. Mode "w" drops the content of an earlier script with the same name.
    L_SCRIPT()
    {
        if (!CFG::RTM_REPORT_GENERATE_REPORT_TIMING_TCL.m_value) return;
        m_file = std::fopen(l_script_name, "w");
        if (m_file == nullptr) {
            RTM_DBG::msg("Could not open %s for writing", l_script_name);
            return;
        }
        // These commands open the project and load the retimed timing netlist, so they must come
        // before the report_timing commands that the transfer loop adds.
        for (const char* line : {"set project [file rootname [glob *.kpf]]", "project_open $project",
                                 "create_timing_netlist -snapshot retimed", "read_sdc", "update_timing_netlist"})
            write_line(line);
    }
    ~L_SCRIPT()
    {
        if (m_file != nullptr) std::fclose(m_file);
    }
    // A copy would share the FILE pointer, and both destructors would close it.
    L_SCRIPT(const L_SCRIPT&) = delete;
    L_SCRIPT& operator=(const L_SCRIPT&) = delete;

    // Lets a caller skip building command lines that write_line would drop.
    bool is_open() const { return m_file != nullptr; }
    void write_line(const std::string& line)
    {
        if (m_file == nullptr) return;
        std::fputs(line.c_str(), m_file);
        std::fputc('\n', m_file);
    }

private:
    FILE* m_file = nullptr;
};

// The name as one Tcl word, quoted as a one-element Tcl list.
std::string l_tcl_word(const std::string& name)
{
    // A bus bit such as a[3] comes back as {a[3]}. Unquoted, Tcl would take [3] as a command to
    // run.
    const char* argv[] = {name.c_str()};
    char* merged = Tcl_Merge(1, argv);
    // Tcl_Merge allocates the result, so it is copied before Tcl_Free releases it.
    std::string out(merged);
    Tcl_Free(merged);
    return out;
}

// Decides the layout of the summary table. Heading, rows and footer must follow the same answer,
// or the rows would not have as many cells as the heading.
bool l_show_slacks(const RTM_FLOW_STATE& fs)
{
    return CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT.m_value ||
           (fs.is_in_early_rtm() && CFG::RTM_EARLY_RETIMING_DEBUG.m_value);
}

// The text of stop statuses 0 to 3; null for any other.
const char* l_status_text(int status)
{
    switch (status) {
        case 0:
            return RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING;
        case 1:
            return RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION;
        case 2:
            return RTM_REPORT_STRINGS::SKYHOP_HOLD;
        case 3:
            return RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD;
        default:
            return nullptr;
    }
}

// Dividing by 1000.0 keeps the fraction: 1234 ps gives "1.234" and -50 ps gives "-0.050".
std::string l_ns(int32_t ps)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3lf", ps / 1000.0);
    return text;
}

// The reason of a transfer that stopped with `status`: the status text, or,
// for a transfer at its cap because the algorithm skipped it for its low
// starting slack, the skip with that slack and the threshold. Empty for a
// status without text.
std::string l_stop_reason(RTM_FLOW_STATE& fs, unsigned int s, int status)
{
    const char* text = l_status_text(status);
    if (text == nullptr) return std::string();
    const std::vector<bool>& skipped = fs.skipped_bad_scts();
    const RTM_SLACK_VEC& caps = fs.sct_slack_cap();
    // Only status 2 can be replaced by the skip text, and only when both vectors have an entry for
    // s; a vector that is too short falls back to the plain status text. With a cap slack of -1500
    // ps and a threshold of -1000 ps, the format below receives "-1.500" and "-1.000".
    if (status != 2 || s >= skipped.size() || !skipped[s] || s >= caps.size()) return text;
    char line[256];
    // The temporary strings from l_ns live until the end of this statement, so their c_str()
    // pointers are valid for the call. Text beyond 255 characters is cut.
    std::snprintf(line, sizeof(line), RTM_REPORT_STRINGS::SKIPPED_BAD_SLACK_FORMAT, l_ns(caps[s].m_slack).c_str(),
                  l_ns(fs.skipped_bad_sct_threshold()).c_str());
    return line;
}

}  // namespace

void RTM_REPORT::SHC_STAGE_INFO::clear_recommendations()
{
    // Slots may be null, as a super transfer need not have a record. The records themselves stay;
    // only their recommendation rows go.
    for (std::unique_ptr<SHC_SUPERCT_INFO>& record : m_supercts)
        if (record) record->m_recommendation_rows.clear();
}

// Expects finalized clock transfers and a stage whose records are filled. Adds the finished path
// folder to `folder`, and leaves the records of the reported transfers without their critical
// chain tables when no stop status was set.
void RTM_REPORT::build_non_shc_negative_cycle_report(RDB_FOLDER_OBJECT& folder, SHC_STAGE_INFO& stage)
{
    // 1.
    assert_cts_are_finalized();
    // 2.
    L_SCRIPT script;
    // 3.
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    const unsigned int num_cts = dm.get_num_ct();
    // Both vectors are indexed by clock transfer, so they are sized for every transfer before the
    // groups are computed.
    std::vector<int> counts(num_cts, 0);
    std::vector<bool> representative(num_cts, false);
    calculate_related_clock_groups(num_cts, counts, representative);
    std::vector<unsigned int> cts;
    for (const int t : get_sorted_cts(stage)) cts.push_back(static_cast<unsigned int>(t));

    // 4.
    const bool show_slacks = l_show_slacks(*m_flow_state);
    auto path_folder = std::make_unique<RDB_PATH_FOLDER_OBJECT>(RDB_RTM_LIMIT_FOLDER_NAME);
    RDB_TCL_TABLE_OBJECT* summary = rdb_create_rdb_tcl_table(RDB_RTM_LIMIT_TBL);
    // The summary is added before any path object and is also registered as the folder's summary
    // table. The raw pointer stays in use below to add a row for each transfer.
    path_folder->append(summary);
    path_folder->set_path_summary_table(summary);
    if (show_slacks)
        summary->add_string_row(RDB_RTM_CLOCK_TRANSFER, RDB_RTM_LIMITING_REASON, RDB_RTM_RECOMMENDATION, RDB_RTM_SLACK,
                                RDB_RTM_RELATIONSHIP, RDB_ROW_END);
    else
        summary->add_string_row(RDB_RTM_CLOCK_TRANSFER, RDB_RTM_LIMITING_REASON, RDB_RTM_RECOMMENDATION, RDB_ROW_END);

    // 5.
    const std::vector<int>& stopped = m_flow_state->rtm_stopped_early();
    for (const unsigned int t : cts) {
        // A transfer that is not marked representative gets no group table, path object or row, so
        // related transfers are not reported one by one.
        if (!representative[t]) continue;
        // 5.1
        create_related_clock_group_table(folder, static_cast<int>(t));
        // 5.2
        const unsigned int s = dm.find_super_ct_index(t);
        // Two indexes are in use from here on: t is the clock transfer, used for names and groups,
        // while s is its super transfer, used for the stage records, stop statuses and worst
        // slacks.
        if (!(stage.m_supercts.size() > s)) l_internal_error("stage_info.m_supercts.size() > super_ct_index", __LINE__);
        SHC_SUPERCT_INFO* record = stage.m_supercts[s].get();
        if (record == nullptr) l_internal_error("superct_info", __LINE__);
        // 5.3
        std::string name;
        get_user_string_for_clock_transfer_or_clock_group(static_cast<int>(t), name);
        // -1 stands for a transfer without a recorded stop status. It is also the value that lets
        // the chain detail further down be attached.
        const int status = s < stopped.size() ? stopped[s] : -1;
        const std::string status_text = l_stop_reason(*m_flow_state, s, status);
        // 5.4
        std::string title;
        // A known stop reason goes into the title in brackets. Without one, the title announces a
        // chain summary and the script gets a comment line that heads the report_timing commands
        // of this transfer.
        if (!status_text.empty()) {
            title = name + " (" + status_text + ")";
        } else {
            title = "Critical Chain Summary for " + name;
            script.write_line("# clk: " + name);
        }
        auto path_object = std::make_unique<RDB_PATH_OBJECT>(title);
        // 5.5
        if (record->m_num_recommendations > 0)
            path_object->set_optimizations_analyzed_table(
                build_recommendation_table_per_superct(static_cast<int>(t), *record, false, 0));
        // 5.6
        if (status == -1) {
            // std::exchange leaves null in the record, so the table has one holder after the move.
            // A second pass over the same stage would find no table here.
            path_object->set_critical_chain_table(std::exchange(record->m_critical_chain_table, nullptr));
            path_object->set_gen_loc_path_str(record->m_locate_string);
            path_object->set_internal_negative_cycle_table(std::exchange(record->m_internal_nc_table, nullptr));
            RDB_TCL_TABLE_OBJECT* recommendations = std::exchange(record->m_cc_recommendations_table, nullptr);
            // A table with fewer than two rows is not shown. It was already taken out of the
            // record, so it must be deleted here.
            if (recommendations != nullptr && recommendations->get_number_of_rows() >= 2)
                path_object->set_recommendations_table(recommendations);
            else
                delete recommendations;
            if (script.is_open()) {
                const std::vector<std::string>& ends = record->m_report_timing_registers;
                // Each command covers one hop between neighbours, so three registers A, B, C give
                // A to B and B to C. Starting at 1 means that an empty list or a single register
                // gives no command.
                for (size_t i = 1; i < ends.size(); ++i)
                    script.write_line("report_timing -setup -detail full_path -show_routing -append -file "
                                      "${project}.retime.sta.tao -from " +
                                      l_tcl_word(ends[i - 1]) + " -to " + l_tcl_word(ends[i]));
            }
        }
        // 5.7
        path_folder->append(path_object.release());
        // 5.8
        const std::string reason = !status_text.empty() ? status_text : record->m_chain_type_text;
        // The two texts below are compared with the reason itself and win over the status.
        // Statuses 0 to 2 then need no advice, and whatever remains, such as status 3 or a chain
        // of another type, gets the general note.
        std::string recommendation;
        if (reason == "Path Limit")
            recommendation = RTM_REPORT_STRINGS::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING;
        else if (reason == "RTL Loop")
            recommendation = RTM_REPORT_STRINGS::RTL_LOOP_RECOMMENDATION_STRING;
        else if (status >= 0 && status <= 2)
            recommendation = RDB_RTM_NONE;
        else
            recommendation = RTM_REPORT_STRINGS::SKYHOP_NOTE_STRING;
        if (show_slacks) {
            // The worst slacks are needed only for the wider layout, so their size is checked only
            // here.
            if (!(stage.m_wc_slacks.size() > s))
                l_internal_error("stage_info.m_wc_slacks.size() > super_ct_index", __LINE__);
            const RTM_SLACK slack = stage.m_wc_slacks[s];
            summary->add_string_row(name, reason, recommendation, l_ns(slack.m_slack), l_ns(slack.m_relationship),
                                    RDB_ROW_END);
        } else {
            summary->add_string_row(name, reason, recommendation, RDB_ROW_END);
        }
    }
    // 6.
    if (!show_slacks) insert_generic_table_footer(false, summary);
    // 7.
    path_folder->create_path_id_table();
    // Handed over last, once every path object is in the folder and the path id table has been
    // built from them.
    add_path_folder(folder, path_folder.release());
}

// Returns null when the node has no don't-touch record. Otherwise the caller receives a new row,
// with its three elements, that it has to pass on or free.
std::vector<RDB_TABLE_ELEMENT*>* RTM_REPORT::build_dont_touch_row_for_node(std::string& label, unsigned int id)
{
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_flow_state->dont_touch_mgr();
    if (dont_touch_mgr == nullptr) l_internal_error("dont_touch_mgr", __LINE__);
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    if (slot_mgr == nullptr) l_internal_error("slot_mgr", __LINE__);
    RTM_DONT_TOUCH record;
    // The lookup fills `record`, which is read only after a successful find.
    if (!dont_touch_mgr->find_dont_touch(id, record)) return nullptr;
    auto* row = new std::vector<RDB_TABLE_ELEMENT*>();
    row->push_back(new RDB_TABLE_STRING_ELEMENT(label));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(""));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(record.get_string(*slot_mgr, nullptr, nullptr, false)));
    return row;
}

void RTM_REPORT::add_cc_recommendations_table_report_link_row(RDB_TCL_TABLE_OBJECT*& table, std::string label,
                                                              std::string section) const
{
    // A link needs both a text and a target section, so if either is empty the table is left as it
    // is.
    if (label.empty() || section.empty()) return;
    table->add_row(std::vector<RDB_TABLE_ELEMENT*>{create_open_report_section_tcl_link(label, section)});
}

// Writes the nodes in the order given, with names made by `name_of`.
void RTM_REPORT::report_node_vec_generic(const std::vector<RNL_NODE_P>& nodes, RDB_TCL_TABLE_OBJECT*& table,
                                         std::string (*name_of)(RNL_NODE_P)) const
{
    KTL_HASH_SET_LITE<std::string> written;
    written.resize_set(61);
    for (const RNL_NODE_P node : nodes) {
        const std::string name = name_of(node);
        // Different nodes can map to the same name, so names rather than nodes are compared. Names
        // a, b, a give the two rows a and b; a node without a name gives none.
        if (name.empty() || written.exists(name)) continue;
        written.insert(name);
        table->add_string_row("  " + name, RDB_ROW_END);
    }
}

void RTM_REPORT::report_limiting_reason_for_sh_of_all_timing_constraints(RDB_FOLDER_OBJECT& folder,
                                                                         const std::vector<std::string>& reasons)
{
    // Calling this with the setting off is treated as an internal error, so the caller has to test
    // it first.
    if (!CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
        l_internal_error("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS", __LINE__);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("Why did Skyhop stop?"));
    for (const std::string& reason : reasons) table->add_string_row(reason, RDB_ROW_END);
    add_table(folder, table.release());
}

// Adds at most one to the counter per call, however many edges qualify, because it returns at the
// first match. The counter thus counts edge lists, not edges.
void RTM_REPORT::update_negative_cycle_stats(std::vector<unsigned long>& edge_ids) const
{
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    if (graph == nullptr) l_internal_error("constraint_graph", __LINE__);
    for (const unsigned long id : edge_ids) {
        const RBF_EDGE& edge = graph->get_edge(id);
        // Only a heuristic setup edge with a weight below zero counts as failing; zero does not.
        if (edge.get_type() == RBF_EDGE::HEURISTIC_SETUP && edge.get_weight() < 0) {
            RTM_STATS::int_stat("Number of failing heuristic constraints that appear on final critical chains")
                .fetch_add(1);
            return;
        }
    }
}
