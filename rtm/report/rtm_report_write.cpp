// The final write of the retiming report: the settings, INI-usage and
// reset-sequence panels, the order of the leading tables, the text copy in
// the project's output directory, and the request that makes the host GUI
// reopen the report.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/cmp/cmp.h"
#include "host/cut/cut_rpt_utility.h"
#include "host/gen/gen_project.h"
#include "host/kcu/kcu.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "host/rdb/rdb_titles.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Serves three places that must agree: the Skyhop table order, the path used to find the summary
// table, and the panel that the GUI is asked to reopen.
const char* const l_summary_panel = "Summary";

// The caller passes its own __LINE__, so the report points at the failed check and not at this
// helper.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The reset-sequence table belongs to plain (non-Skyhop) compiles without
// atom checkpoints.
bool l_ccycle_report_configured(bool skyhop)
{
    // Shared by the code that generates the table and the code that orders it, so that both follow
    // the same settings. Early retiming is not covered here; the generating step tests it
    // separately.
    return CFG::RTM_ENABLE_CCYCLE_REPORT.m_value && !skyhop && !CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value;
}

// A revision name that names a file in the output directory, and nothing
// outside it.
bool l_is_plain_file_name(const std::string& name)
{
    // Dots inside a name are fine: "top.v2" passes, while "../top" fails on its slash and an empty
    // name fails at once.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

// The order matters. The folder gets its tables and their order before the text copy is made from
// it, and the accessor's scope closes before the reload, so the GUI is asked to open a report that
// has already been written back.
void RTM_REPORT::write_report()
{
    // 1.
    if (m_flow_state == nullptr || m_flow_state->ksf() == nullptr) l_internal_error("ksf", __LINE__);
    {
        // 2.
        RTM_REPORT_ACCESSOR accessor(revision_name(), is_skyhop_compile());
        RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
        // 3.
        if (rtm_is_kfit_skyhop()) {
            CUT_RPT_UTILITY(m_flow_state->facade())
                .update_summaries(accessor.get_folder_where_rtm_report_should_go(), folder,
                                  CUT_RPT_UTILITY::SUMMARY_TYPE_RETIMING, 1, 0);
            // Edits a cell of the Summary panel, so it has to follow the call that updates the
            // summaries.
            update_summary_table_timing_model(*folder);
        }
        // 4.
        update_rtm_folder_before_writing_report(*folder);
        // 5.
        write_ascii_report_from_rtm_folder(*folder);
        // 6. The accessor writes the type-8 report back.
    }
    // 7.
    reload_rtm_report_panel(l_summary_panel);
}

// Adds up to three tables and then moves the leading ones to the front. A table whose generator
// returns null is left out, and the remaining steps still run.
void RTM_REPORT::update_rtm_folder_before_writing_report(RDB_FOLDER_OBJECT& folder)
{
    const bool skyhop = is_skyhop_compile();
    CMP_FACADE* facade = m_flow_state->facade();
    const std::vector<int> report_types(rtm_report_types.begin(), rtm_report_types.end());

    // 1.
    RDB_TABLE_OBJECT* settings =
        skyhop
            ? kcu_create_compiler_settings_panel(facade, RDB_SETTINGS, rtm_skyhop_assignment_types, report_types)
            : kcu_create_compiler_settings_panel(facade, RDB_RTM_SETTINGS_TBL_STR, rtm_assignment_types, report_types);
    if (settings != nullptr) {
        if (skyhop) settings->set_footer(RTM_REPORT_STRINGS::SKYHOP_ENABLE_INSTRUCTIONS);
        add_table(folder, settings);
    }

    // 2.
    if (RDB_TABLE_OBJECT* ini_usage = kcu_collect_ini_usage(KCU_FRAMEWORK::get_kcu_instance())) {
        ini_usage->set_name(std::string(RDB_RTM) + " " + RDB_INI_USAGE_TABLE_NAME);
        add_table(folder, ini_usage);
    }

    // 3.
    if (l_ccycle_report_configured(skyhop) && !m_flow_state->is_in_early_rtm()) {
        // Read once, so that the dumps before and after the generator come as a pair.
        const bool verbose = CFG::RTM_REPORT_VERBOSE.m_value;
        if (verbose) {
            RTM_DBG::msg("Dumping generic_rtm db before writing");
            read_from_ccycle_db_for_debug();
        }
        if (RDB_TABLE_OBJECT* reset_sequence = generate_ccycle_report()) add_table(folder, reset_sequence);
        if (verbose) {
            RTM_DBG::msg("Dumping generic_rtm db after writing");
            read_from_ccycle_db_for_debug();
        }
    }

    // 4. The early-retiming test of step 3 is not repeated.
    std::vector<std::string> front = {RDB_LEGAL_STR};
    // The settings table has a different name in each kind of compile, so each branch must list
    // the name its panel was created with in step 1.
    if (skyhop) {
        front.emplace_back(l_summary_panel);
        front.emplace_back(RDB_SETTINGS);
    } else {
        front.emplace_back(RDB_RTM_SETTINGS_TBL_STR);
    }
    if (l_ccycle_report_configured(skyhop)) front.emplace_back(RDB_FINAL_RESET_SEQUENCE);
    front.emplace_back(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL);
    front.emplace_back(RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL);
    rdb_reorder_objects(folder, front, {});
}

// Title and extension are chosen together from the stage. Early retiming is tested first; a stage
// that is neither early nor finalize writes no text file.
void RTM_REPORT::write_ascii_report_from_rtm_folder(RDB_FOLDER_OBJECT& folder)
{
    // 1. and 2.
    const std::string revision = revision_name();
    std::string title;
    const char* extension = nullptr;
    if (m_flow_state->is_in_early_rtm()) {
        title = "Early Retime Report for " + revision;
        extension = ".early_rtm.rpt";
    } else if (rtm_is_kfit_finalize()) {
        title = "Strict Retime Report for " + revision;
        extension = ".strict_retime.rpt";
    } else {
        return;
    }
    // The revision name becomes a file name: one that would reach outside
    // the output directory writes nothing.
    if (!l_is_plain_file_name(revision)) {
        RTM_DBG::msg("Not writing the text report: revision name '%s' is not a file name", revision.c_str());
        return;
    }
    // Nothing is put between directory and name, so the directory string must bring its own
    // trailing separator. Revision "top" in early retiming ends as "top.early_rtm.rpt".
    const std::string path = gen_get_project_output_directory() + revision + extension;
    // 3. The generator writes through a temporary file: a failure leaves
    // no partial copy.
    if (!RDB_REPORT_GEN(folder, title).write_report_files(path, true)) RTM_DBG::msg("Open failed: %s", path.c_str());
}

// Appends the setup timing models to the value cell of the matching summary rows. The new text
// builds on what the cell holds, so a second call on the same table would append the list again.
void RTM_REPORT::update_summary_table_timing_model(RDB_FOLDER_OBJECT& folder)
{
    // 1. The path starts with the Skyhop folder's own title; the folder
    // given is that folder when its name matches.
    const std::string path = std::string(RDB_RTM_SKYHOP_FOLDER_NAME) + "||" + l_summary_panel;
    RDB_OBJECT* object = folder.find_object_by_path(path);
    if (object == nullptr && folder.get_name() == RDB_RTM_SKYHOP_FOLDER_NAME)
        object = folder.find_object(l_summary_panel);
    // The cast yields null both for a missing object and for one that is not a table, so one test
    // covers both cases.
    RDB_TABLE_OBJECT* summary = dynamic_cast<RDB_TABLE_OBJECT*>(object);
    if (summary == nullptr) return;
    // 2.
    RTM_DBG::msg("Found the %s panel. I am modifying it.", path.c_str());
    // 3.
    if (summary->get_number_of_columns() < 2) return;
    for (size_t row = 0; row < summary->get_number_of_rows(); ++row) {
        if (summary->get_cell_text(row, 0) != RDB_TIMING_MODELS) continue;
        // Fetched only once a matching row is found: a summary without that row needs no corner
        // manager.
        const RTM_CORNER_MGR* corner_mgr = m_flow_state->corner_mgr();
        if (corner_mgr == nullptr) l_internal_error("rtm_corner_mgr != NULL", __LINE__);
        std::string models;
        for (const TDB_TIMING_MODEL& model : corner_mgr->get_setup_models()) {
            // The separator goes before each model except the first. With models A and B, a cell
            // holding "Final" becomes "Final (A, B)".
            if (!models.empty()) models += ", ";
            models += model.get_descriptive_string();
        }
        const std::string old_text = summary->get_cell_text(row, 1);
        const std::string new_text = old_text + " (" + models + ")";
        RDB_TABLE_ELEMENT* cell = summary->get_cell(row, 1);
        // A string cell is changed in place and so keeps its own attributes. Another kind of cell,
        // or none, is replaced by a new string cell.
        if (auto* text_cell = dynamic_cast<RDB_TABLE_STRING_ELEMENT*>(cell)) {
            text_cell->set_string(new_text.c_str());
        } else {
            auto* replacement = new RDB_TABLE_STRING_ELEMENT(new_text);
            if (cell != nullptr) {
                // The replacement starts without the old cell's looks, so tooltip and foreground
                // are copied before set_cell puts it in place.
                replacement->set_tooltip(cell->get_tooltip());
                replacement->set_foreground(cell->get_foreground());
            }
            summary->set_cell(row, 1, replacement);
        }
        RTM_DBG::msg("Found label %s, updating to %s", RDB_TIMING_MODELS, new_text.c_str());
    }
}

// Reports are written before the request goes out, so that the GUI does not reopen stale content.
// Outside the IPC shell mode nothing is sent.
void RTM_REPORT::reload_report(const std::string& path)
{
    // 1.
    if (!gen_get_is_telvora_exe()) RDB_REPORT::write_all_reports("");
    // 2.
    if (!ztcl_is_ipc_sh_mode()) return;
    // The braces make the path a single Tcl word, even when a folder or panel name contains
    // spaces.
    const std::string request = "itc_open_report_section {" + path + "}";
    std::fputs(request.c_str(), stdout);
    std::fputc('\n', stdout);
    // Standard output is usually block-buffered when it is a pipe; without the flush the request
    // could wait there until later output pushes it out.
    std::fflush(stdout);
    rtm_mem_msg_debug("SEND_TO_GUI: %s", request.c_str());
}

void RTM_REPORT::reload_rtm_report() { reload_report(RDB_RTM_FOLDER_NAME); }

// An empty panel name opens the report folder itself; otherwise the panel is joined with "||", the
// same separator the summary lookup uses.
void RTM_REPORT::reload_rtm_report_panel(const std::string& panel)
{
    std::string path = RDB_RTM_FOLDER_NAME;
    if (!panel.empty()) path += "||" + panel;
    reload_report(path);
}
