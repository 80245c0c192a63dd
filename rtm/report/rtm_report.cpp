/*
 * Keeps the host report database in shape for one retiming run and supplies the fixed texts and
 * small helpers that table builders share. Initialization goes through a scoped
 * RTM_REPORT_ACCESSOR, which finds the retiming folder in the type-8 report and writes that report
 * back when it goes out of scope. The type-4 report is handled by ownership: one the host already
 * has stays in place, while one made here is remembered by pointer and freed at teardown.
 * Clock-transfer builders depend on a count taken by finalize_clock_transfers, which must run
 * before assert_cts_are_finalized.
 */
#include "rtm/report/rtm_report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/cmp/cmp.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

// The header's extern declarations give these const vectors external linkage. They may be filled
// during dynamic initialization, so static initializers in other files must not count on their
// contents.
const std::vector<uint8_t> rtm_assignment_types = {6, 24};
const std::vector<uint8_t> rtm_skyhop_assignment_types = {7, 24};
const std::vector<uint8_t> rtm_report_types = {0, 3};

// The handbook page of a section: a page of the project's handbook, by
// relative name.
#define RTM_HANDBOOK_LINK(page, section)                                                                               \
    "   Refer to <a href=\"zentu_draveline_handbook.html#" page "\">" section                                          \
    "</a> in the <i>Zentu Draveline Architecture High-Performance Design Handbook</i> for more information."

// RTM_HANDBOOK_LINK joins adjacent string literals, so both arguments must be literals, not
// variables. The text starts with three blanks, and summarize_recommendation_texts leaves out
// texts that start with a blank, so the indentation matters wherever such a text is passed to it.
const char* const RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_LINK =
    RTM_HANDBOOK_LINK("domain-boundary-entry-exit", "Domain Boundary Entry/Exit");
const char* const RTM_REPORT_STRINGS::LOOPS_LINK = RTM_HANDBOOK_LINK("loops", "Loops");
const char* const RTM_REPORT_STRINGS::SHORT_PATH_LONG_PATH_LINK =
    RTM_HANDBOOK_LINK("short-path-long-path", "Short Path / Long Path");
const char* const RTM_REPORT_STRINGS::INSUFFICIENT_REGISTERS_LINK =
    RTM_HANDBOOK_LINK("insufficient-registers", "Insufficient Registers");
const char* const RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK = RTM_HANDBOOK_LINK("tesso-pipelining", "Tesso-Pipelining");
const char* const RTM_REPORT_STRINGS::INITIAL_POWERUP_CONDITIONS_LINK =
    RTM_HANDBOOK_LINK("initial-power-up-conditions", "Initial Power-Up Conditions");
const char* const RTM_REPORT_STRINGS::SYNTHESIS_ATTRIBUTES_LINK =
    RTM_HANDBOOK_LINK("synthesis-attributes", "Synthesis Attributes");
const char* const RTM_REPORT_STRINGS::RESET_STRATEGIES_LINK = RTM_HANDBOOK_LINK("reset-strategies", "Reset Strategies");
#undef RTM_HANDBOOK_LINK

const char* const RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_RECOMMENDATION =
    "The critical chain has Domain Boundary Entry/Exit Constraint";
const char* const RTM_REPORT_STRINGS::GLOBAL_SIGNAL_RECOMMENDATION = "Path is limited by Global Routing Restriction";
const char* const RTM_REPORT_STRINGS::SKYHOP_STEPS_HAS_USER_PRESERVE =
    "   User preserve assignments in your design may restrict retiming optimization.\n   Consider using synthesis "
    "attribute 'syn_only_preserve' which will preserve nodes in synthesis, but allow Fitter optimizations such as "
    "register retiming";
const char* const RTM_REPORT_STRINGS::SKYHOP_DO_RECOMMENDATIONS_STRING =
    "Make RTL design changes as described in the 'Optimizations Analyzed (Cumulative)' table";
const char* const RTM_REPORT_STRINGS::SKYHOP_NOTE_STRING =
    "See the Skyhop Timing Closure Recommendations report for step-by-step suggestions for RTL changes and estimated "
    "performance";
const char* const RTM_REPORT_STRINGS::ARCH_LIMIT_CROSS_PARTITION_TRANSFER_RECOMMENDATION_STRING =
    "The source or destination register is involved in a cross-partition transfer\n   and so Tesso-Registers on the "
    "routing path cannot be used and are not displayed\n   on the critical chain. Consider duplicating the register to "
    "isolate the critical\n   path from the cross-partition transfer.";
const char* const RTM_REPORT_STRINGS::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING =
    "None. Retiming has used all available register locations in the critical chain path.\n   Performance cannot be "
    "increased through retiming/Skyhop analysis alone.\n   Increased clock speed may be possible through other "
    "optimization techniques.";
const char* const RTM_REPORT_STRINGS::RTL_LOOP_RECOMMENDATION_STRING =
    "The critical chain has a RTL loop that restricts retiming.\n   Reduce the delay of 'Long Paths' in the loop\n  or "
    "insert more pipeline stages in 'Long Paths' in the loop\n  or see the Torvex 10 High Performance Design Handbook "
    "for information about restructuring RTL loops";
const char* const RTM_REPORT_STRINGS::LOOP_RECOMMENDATION_STRING =
    "The critical chain has some retiming dependencies that restrict retiming.\n   Reduce the delay of 'Long Paths' in "
    "the chain\n  or insert more pipeline stages for 'Long Paths' in the chain.\n  See the 'Critical Chain Details' "
    "table for more information";
const char* const RTM_REPORT_STRINGS::SHORT_PATH_RECOMMENDATION_STRING =
    "\n   or increase the delay (or add pipeline stages) to 'Short Paths' in the chain";
const char* const RTM_REPORT_STRINGS::LONG_PATH_RECOMMENDATION_STRING =
    "Reduce the delay of 'Long Paths' in the chain\n  or insert more pipeline stages for 'Long Paths' in the chain\n  "
    "or remove retiming restrictions";
const char* const RTM_REPORT_STRINGS::SKYHOP_ENABLE_INSTRUCTIONS =
    "To turn on Skyhop analysis during Telvora compilation, edit the setting in the Draveline settings menu in the "
    "Telvora GUI or set_project_assignment -name FLOW_ENABLE_TESSO_RETIMER_SKYHOP ON in your KSF";
const char* const RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD =
    "Reached analysis threshold limit because of excessive hold: No further analysis performed.";
const char* const RTM_REPORT_STRINGS::SKYHOP_HOLD =
    "Reached analysis threshold limit because of hold: No further analysis performed.";
// Both placeholders are %s, so callers pass the slack and the threshold as already formatted C
// strings, in that order; passing a number would be undefined behavior.
const char* const RTM_REPORT_STRINGS::SKIPPED_BAD_SLACK_FORMAT =
    "Skipped: starting slack %s ns is at or below the bad-slack threshold of %s ns: No further analysis performed.";
const char* const RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION =
    "Reached analysis threshold limit: No further analysis performed.";
const char* const RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING = "Meets timing requirements: No further analysis performed.";
const char* const RTM_REPORT_STRINGS::SKYHOP_COMPILATION_DISABLED_DESCRIPTION =
    "* Run Skyhop Timing Closure Recommendations to see step-by-step suggestions for RTL changes and show the "
    "estimated performance improvement from making these changes";
const char* const RTM_REPORT_STRINGS::SKYHOP_TESSO_OPTIMIZATION_DESCRIPTION =
    "- Achieved with Tesso-Optimization: Estimated performance from analyzing optimizations to further improve the "
    "design";
const char* const RTM_REPORT_STRINGS::SKYHOP_TESSO_PIPELINING_DESCRIPTION =
    "- Achieved with Tesso-Pipelining: Estimated performance from analyzing optimizations to add new registers to the "
    "design to pipeline paths better";
const char* const RTM_REPORT_STRINGS::SKYHOP_TESSO_RETIMING_DESCRIPTION =
    "- Achieved with Tesso-Retiming: Estimated performance from analyzing optimizations to remove restrictions that "
    "prevent registers from retiming";
const char* const RTM_REPORT_STRINGS::SKYHOP_RELATIONSHIP_DESCRIPTION =
    "- Relationship: Timing relationship between launch and latch clock edge";
const char* const RTM_REPORT_STRINGS::SKYHOP_TESSO_FMAX_DESCRIPTION =
    "- Fmax/Slack: Estimated performance from retiming existing registers in the design";
const char* const RTM_REPORT_STRINGS::SKYHOP_COMPILATION_DESCRIPTION =
    "Skyhop Compilation enabled: Post-place & route results are analyzed to provide step-by-step recommendations for "
    "suggested RTL changes and show the estimated performance improvement from making these changes";
const char* const RTM_REPORT_STRINGS::BYPASSED_TESSO_REGISTER_TOOLTIP =
    "Tesso-Register location that is currently unoccupied (available for retiming)";
const char* const RTM_REPORT_STRINGS::BYPASSED_BLE_TOOLTIP =
    "BLE register location that is currently bypassed. The control signals may still be used for the adjoining "
    "Tesso-Register location";
const char* const RTM_REPORT_STRINGS::NO_CLOCK_ON_DRIX_TOOLTIP = "This Tesso-Register does not have access to a clock.";
const char* const RTM_REPORT_STRINGS::UNUSABLE_HOLD_TOOLTIP =
    "A register (at a BLE or Tesso-Register location) that is unusable because placing a register at this location "
    "would violate hold constraints";
const char* const RTM_REPORT_STRINGS::PIN_TOOLTIP = "Top-level input/output ports in the design";
const char* const RTM_REPORT_STRINGS::REG_TOOLTIP =
    "A register that is implemented in a BLE register, Tesso Register, or internal RAM or DSP register bank location";
const char* const RTM_REPORT_STRINGS::SYNCH_REG_REQUIRED_TOOLTIP =
    "BLE register location that is required to be populated because it has been identified as a Metastability "
    "synchronizer register";
const char* const RTM_REPORT_STRINGS::REG_REQUIRED_TOOLTIP =
    "BLE register location that is required to be populated, usually the source or destination of an asynchronous "
    "transfer";
const char* const RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE = "<SUPERCT_TEXT_TEMPLATE>";
const char* const RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_BACKWARD_OF_REGISTER_MESSAGE =
    "Node belongs to multiple clock tranfers; cannot retime backward across this cloud";
const char* const RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE =
    "Node belongs to multiple clock tranfers; cannot retime forward across this cloud";
// This message and the next three form backward and forward pairs. Moving a register backward
// crosses the logic that feeds it, hence the fanin wording; moving it forward crosses the logic it
// drives, hence the fanout wording.
const char* const RTM_REPORT_STRINGS::CROSS_CLOCK_TRANSFER_BACKWARD_OF_REGISTER_MESSAGE =
    "Node has fanin from combinational cloud which belongs to a cross clock transfer; cannot retime backward across "
    "this cloud";
const char* const RTM_REPORT_STRINGS::CROSS_CLOCK_TRANSFER_FORWARD_OF_REGISTER_MESSAGE =
    "Node fans out to combinational cloud which belongs to a cross clock transfer; cannot retime forward across this "
    "cloud";
const char* const RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_BACKWARD_OF_REGISTER_MESSAGE =
    "Node has fanin from combinational cloud which has multiple timing requirements; cannot retime backward across "
    "this cloud";
const char* const RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_FORWARD_OF_REGISTER_MESSAGE =
    "Node fans out to combinational cloud which has multiple timing requirements; cannot retime forward across this "
    "cloud";
const char* const RTM_REPORT_STRINGS::TBL_VLAT_OUT_NAME = "Maximum Number of Registers Inserted at Output";
const char* const RTM_REPORT_STRINGS::TBL_VLAT_IN_NAME = "Maximum Number of Registers Inserted at Input";
const char* const RTM_REPORT_STRINGS::TBL_INTERNAL_NEGATIVE_CYCLE_NAME = "Internal Negative Cycle Information";
const char* const RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME = "Internal Retiming Statistics";

namespace {

// The folder is looked up by this title, so a changed title makes initialize miss a folder stored
// under the old one and append a second. A Skyhop compile uses another title, so initialize clears
// only the folder of the current mode.
const char* const l_rtm_folder_name = "Retime Stage";

// The line is a parameter because __LINE__ expands where it is written; used in here, it would
// name this helper instead of the failed check. With [[noreturn]], callers can use the checked
// pointer straight after the test.
[[noreturn]] void l_internal_error(const std::string& text, int line)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}

const char* l_report_word(RDB_REPORT_TYPE type) { return type == RDB_REPORT_TYPE_RTM ? "RTM" : "TAW"; }

}  // namespace

// ---------------------------------------------------------------------------
// Step records
// ---------------------------------------------------------------------------

RTM_REPORT::SHC_SUPERCT_INFO::~SHC_SUPERCT_INFO() { free_tables(); }

// The default member initializers run before the body, so the assignment finds three null tables
// and free_tables has nothing to delete.
RTM_REPORT::SHC_SUPERCT_INFO::SHC_SUPERCT_INFO(SHC_SUPERCT_INFO&& other) noexcept { *this = std::move(other); }

RTM_REPORT::SHC_SUPERCT_INFO& RTM_REPORT::SHC_SUPERCT_INFO::operator=(SHC_SUPERCT_INFO&& other) noexcept
{
    // Without this test a self-move would delete the tables in free_tables and go on with null
    // pointers.
    if (this == &other) return *this;
    free_tables();
    m_num_recommendations = other.m_num_recommendations;
    m_max_latency = other.m_max_latency;
    m_num_latency_recommendations = other.m_num_latency_recommendations;
    m_might_need_more_latency = other.m_might_need_more_latency;
    m_has_pipelining = other.m_has_pipelining;
    m_has_optimization = other.m_has_optimization;
    m_recommendation_rows = std::move(other.m_recommendation_rows);
    // The tables change hands.
    m_critical_chain_table = std::exchange(other.m_critical_chain_table, nullptr);
    // The exchange clears the source pointer, so the source's destructor does not delete a table
    // that now belongs here.
    m_cc_recommendations_table = std::exchange(other.m_cc_recommendations_table, nullptr);
    m_internal_nc_table = std::exchange(other.m_internal_nc_table, nullptr);
    m_chain_type_text = std::move(other.m_chain_type_text);
    m_locate_string = std::move(other.m_locate_string);
    m_report_timing_registers = std::move(other.m_report_timing_registers);
    return *this;
}

// Each pointer becomes null before its table is deleted, so a repeated call deletes nothing.
// Whoever attaches a table to a path object must clear the pointer here, otherwise the table would
// be freed while the path object still holds it.
void RTM_REPORT::SHC_SUPERCT_INFO::free_tables()
{
    delete std::exchange(m_critical_chain_table, nullptr);
    delete std::exchange(m_cc_recommendations_table, nullptr);
    delete std::exchange(m_internal_nc_table, nullptr);
}

// ---------------------------------------------------------------------------
// The report object
// ---------------------------------------------------------------------------

RTM_REPORT::RTM_REPORT(RTM_FLOW_STATE* flow_state, bool is_not_post_fit, bool defer_initialize)
    : m_flow_state(flow_state),
      m_is_not_post_fit(is_not_post_fit)
{
    // The body runs after every member has its initial value, which initialize needs because it
    // compares m_own_taw_report. With defer_initialize the constructor reads nothing from the flow
    // state, so the facade need not exist yet.
    if (!defer_initialize) initialize();
}

RTM_REPORT::~RTM_REPORT()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    // Failures derived from std::exception are reduced to a debug line instead.
    try {
        sanitize_reports();
    } catch (const std::exception& e) {
        RTM_DBG::msg("Freeing the run's reports failed: %s", e.what());
    }
}

// Needs both a flow state and its facade. Lookups through get_report build their key here and so
// have the same precondition.
std::string RTM_REPORT::revision_name() const
{
    if (m_flow_state == nullptr || m_flow_state->facade() == nullptr) l_internal_error("m_facade", __LINE__);
    return m_flow_state->facade()->get_revision_name();
}

// Read from the settings on each call, so the answer follows m_is_skyhop_flow. A normal return
// also proves the flow state non-null, which insert_generic_table_footer relies on.
bool RTM_REPORT::is_skyhop_compile() const
{
    RTM_KSF* ksf = m_flow_state != nullptr ? m_flow_state->ksf() : nullptr;
    if (ksf == nullptr) l_internal_error("ksf", __LINE__);
    return ksf->m_is_skyhop_flow;
}

// The order matters: the retiming folder is prepared first, then ownership of the type-4 report is
// settled, and the accessor's destructor writes the type-8 report as the method returns. In early
// retiming it returns before the accessor exists, so nothing is written.
void RTM_REPORT::initialize()
{
    // 1.
    if (m_flow_state == nullptr || m_flow_state->is_in_early_rtm()) return;
    // 2.
    RTM_PROFILE_BIN bin("RTM_REPORT::initialize");
    RTM_DBG::msg("RTM_REPORT Initialization for KPro");
    // 3.
    RTM_REPORT_ACCESSOR accessor(revision_name(), is_skyhop_compile());
    // 4.
    RDB_FOLDER_OBJECT* main_folder = accessor.get_folder_where_rtm_report_should_go();
    RDB_FOLDER_OBJECT* rtm_folder = nullptr;
    if (accessor.has_rtm_folder()) {
        rtm_folder = accessor.get_rtm_folder();
        // Reusing the folder object avoids a second one with the same title; clearing it drops
        // what an earlier call or run left there.
        rtm_folder->clear();
    } else {
        rtm_folder = new RDB_FOLDER_OBJECT(accessor.get_rtm_folder_name());
        main_folder->append(rtm_folder);
    }
    // 5. The type-4 report this report made stays its own through later
    // calls; any other one is the host's.
    rtm_folder->set_initialized(true);
    RDB_REPORT* taw = get_report(RDB_REPORT_TYPE_TAW);
    // Example: the first call finds no type-4 report and creates R. A second call finds R, equal
    // to m_own_taw_report, and keeps ownership. If the host has put H in its place, the pointers
    // differ and ownership is dropped, so sanitize_reports will not free H.
    if (taw == nullptr || taw != m_own_taw_report) {
        m_owns_taw_report = false;
        m_own_taw_report = nullptr;
    }
    // 6.
    if (taw == nullptr) {
        m_owns_taw_report = true;
        init_folder_by_type(RDB_REPORT_TYPE_TAW, true);
        // Looked up again because init_folder changes only its own copy of the report pointer and
        // returns nothing.
        m_own_taw_report = get_report(RDB_REPORT_TYPE_TAW);
        RDB_REPORT::write_report(revision_name(), RDB_REPORT_TYPE_TAW);
    }
    // 7. The accessor writes the type-8 report back.
}

// The steps build on each other: a missing report is created, a report without a main folder gets
// one, and an empty main folder gets the legal notice. A new report passes through all three. A
// cleared one receives the notice again, while a filled one with clear false stays as it was, so
// repeated calls add no second notice.
void RTM_REPORT::init_folder(RDB_REPORT* report, RDB_REPORT_TYPE type, CMP_FACADE* facade, bool clear)
{
    // 1.
    if (report != nullptr && clear) clear_report(report);
    // 2.
    if (report == nullptr) {
        if (facade == nullptr) l_internal_error("facade", __LINE__);
        RTM_DBG::msg("RTM_REPORT creating new RDB_%s_REPORT", l_report_word(type));
        report = new RDB_REPORT();
        RDB_REPORT::add_report(facade->get_revision_name(), type, report);
    }
    // 3.
    if (report->get_main_folder() == nullptr) {
        RTM_DBG::msg("RTM_REPORT creating new main folder for RDB_%s_REPORT", l_report_word(type));
        report->add_main_folder(new RDB_FOLDER_OBJECT(rdb_report_type_to_string(type)));
    }
    // 4.
    RDB_FOLDER_OBJECT* main_folder = report->get_main_folder();
    if (main_folder->get_object_count() == 0) main_folder->append(new RDB_LEGAL_OBJECT(RDB_LEGAL_STR));
}

void RTM_REPORT::init_folder_by_type(RDB_REPORT_TYPE type, bool clear)
{
    init_folder(get_report(type), type, m_flow_state != nullptr ? m_flow_state->facade() : nullptr, clear);
}

void RTM_REPORT::clean_all_reports()
{
    RTM_PROFILE_BIN bin("clean_all_reports");
    init_folder_by_type(RDB_REPORT_TYPE_RTM, true);
    // Clearing is limited to a type-4 report this run made, so the contents of one that belongs to
    // the host are kept.
    if (m_owns_taw_report) init_folder_by_type(RDB_REPORT_TYPE_TAW, true);
    RDB_REPORT::write_all_reports("");
}

void RTM_REPORT::sanitize_reports()
{
    // The flow state and facade are tested before revision_name, which would raise an internal
    // error without them. That matters because the destructor calls this method.
    if (!m_owns_taw_report || m_flow_state == nullptr || m_flow_state->facade() == nullptr) return;
    const std::string name = revision_name();
    RDB_REPORT* taw = RDB_REPORT::get_report(name, RDB_REPORT_TYPE_TAW);
    if (taw == nullptr) return;
    RTM_DBG::msg("RTM_REPORT deleting RDB_TAW_REPORT (not needed)");
    clear_report(taw);
    RDB_REPORT::free_report(name, RDB_REPORT_TYPE_TAW);
    // Once ownership is dropped, a later call returns at the first test, and the freed address
    // cannot match a report that initialize finds afterwards.
    m_owns_taw_report = false;
    m_own_taw_report = nullptr;
}

// The pointer is looked up on each call, so a replaced report is noticed. Do not hold the result
// across sanitize_reports, which may free it.
RDB_REPORT* RTM_REPORT::get_report(RDB_REPORT_TYPE type) const { return RDB_REPORT::get_report(revision_name(), type); }

RDB_FOLDER_OBJECT* RTM_REPORT::get_current_folder(RDB_REPORT_TYPE type) const
{
    RDB_REPORT* report = get_report(type);
    if (report == nullptr) return nullptr;
    return type == RDB_REPORT_TYPE_RTM ? report->get_current_folder() : report->get_main_folder();
}

void RTM_REPORT::clear_report(RDB_REPORT* report)
{
    // Only the contents go; the report and its main folder stay. The legal notice is removed as
    // well, and init_folder puts it back.
    if (report == nullptr || report->get_main_folder() == nullptr) return;
    report->get_main_folder()->clear();
}

// ---------------------------------------------------------------------------
// Clock transfers
// ---------------------------------------------------------------------------

const RTM_DOMAIN_MGR& RTM_REPORT::domain_mgr() const
{
    // The override is tested first, so a report over hand-made transfers needs no flow state or
    // timing analysis here.
    if (m_domain_mgr_override != nullptr) return *m_domain_mgr_override;
    RTM_TIMING_ANALYSIS_ITERATOR* analysis = m_flow_state != nullptr ? m_flow_state->timing_analysis() : nullptr;
    if (analysis == nullptr || analysis->m_common_timing_analysis == nullptr) l_internal_error("domain_mgr", __LINE__);
    return analysis->m_common_timing_analysis->get_domain_mgr();
}

void RTM_REPORT::finalize_clock_transfers()
{
    // Finalizing twice would replace the recorded count and hide a change made in between, so a
    // second call is refused.
    RTM_ASSERT(m_cts_are_finalized == false);
    m_cts_are_finalized = true;
    // This is the snapshot that assert_cts_are_finalized compares with the current number. With 5
    // transfers here and 6 later, that guard ends in an internal error.
    m_finalized_ct_count = domain_mgr().get_num_ct();
}

void RTM_REPORT::assert_cts_are_finalized() const
{
    RTM_DEV_ASSERT(m_cts_are_finalized,
                   "Tried to perform an RTM_REPORT operation that depends on cts, but set of cts will only be final "
                   "at the end of the flow.");
    RTM_ASSERT(m_cts_are_finalized);
    const unsigned int num_ct = domain_mgr().get_num_ct();
    RTM_DEV_ASSERT(m_finalized_ct_count == num_ct,
                   "Hey! You said cts were final, but then you changed them - no fair! Expecting this many cts: %u. "
                   "Actually got this many: %u",
                   m_finalized_ct_count, num_ct);
    // Tested on its own, so a mismatch that gets past the macro above still ends here.
    if (m_finalized_ct_count != num_ct) l_internal_error("m_finalized_ct_count == domain_mgr.get_num_ct()", __LINE__);
}

// ---------------------------------------------------------------------------
// Objects and footers
// ---------------------------------------------------------------------------

void RTM_REPORT::add_table(RDB_FOLDER_OBJECT& folder, RDB_TABLE_OBJECT* table) { folder.append(table); }

void RTM_REPORT::add_path_folder(RDB_FOLDER_OBJECT& folder, RDB_PATH_FOLDER_OBJECT* path_folder)
{
    folder.append(path_folder);
}

void RTM_REPORT::append_footer(RDB_OBJECT* object, const char* text) const
{
    RTM_ASSERT(object != nullptr);
    // Example: footer "A" with text "B" becomes "A", a line break and "B", while an empty footer
    // becomes just "B". Null text counts as empty.
    std::string footer = object->get_footer();
    if (!footer.empty()) footer += "\n";
    footer += text != nullptr ? text : "";
    object->set_footer(footer);
}

// In a Skyhop compile the table gets six lines, the general description first, and a seventh when
// add_note is set. Otherwise add_note has no effect and at most the Fmax/Slack line is added.
void RTM_REPORT::insert_generic_table_footer(bool add_note, RDB_TCL_TABLE_OBJECT* table) const
{
    RTM_ASSERT(table != nullptr);
    if (is_skyhop_compile()) {
        for (const char* line :
             {RTM_REPORT_STRINGS::SKYHOP_COMPILATION_DESCRIPTION, RTM_REPORT_STRINGS::SKYHOP_TESSO_FMAX_DESCRIPTION,
              RTM_REPORT_STRINGS::SKYHOP_RELATIONSHIP_DESCRIPTION,
              RTM_REPORT_STRINGS::SKYHOP_TESSO_RETIMING_DESCRIPTION,
              RTM_REPORT_STRINGS::SKYHOP_TESSO_PIPELINING_DESCRIPTION,
              RTM_REPORT_STRINGS::SKYHOP_TESSO_OPTIMIZATION_DESCRIPTION})
            append_footer(table, line);
        if (add_note)
            append_footer(table, "Note: Some entries in this table are empty because Skyhop was enabled and Skyhop "
                                 "optimizations were already analyzed.");
        return;
    }
    // The line appears when slack is shown in the base report, or in early retiming with its debug
    // setting on. No null test of m_flow_state is needed, since is_skyhop_compile has already
    // rejected a null one.
    if (RTM_CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT.m_value ||
        (m_flow_state->is_in_early_rtm() && RTM_CFG::RTM_EARLY_RETIMING_DEBUG.m_value))
        append_footer(table, RTM_REPORT_STRINGS::SKYHOP_TESSO_FMAX_DESCRIPTION);
}

RDB_TABLE_TCL_CMD_ELEMENT* RTM_REPORT::create_open_report_section_tcl_link(std::string label, std::string section) const
{
    // For the section Retiming Limits the command is rpwq_open_report_section "Retiming Limits";
    // the quotes keep a title with blanks one Tcl argument. The caller must hand the new cell to a
    // table or delete it.
    return new RDB_TABLE_TCL_CMD_ELEMENT(std::move(label), "rpwq_open_report_section \"" + section + "\"");
}

// ---------------------------------------------------------------------------
// The folder handle
// ---------------------------------------------------------------------------

RTM_REPORT_ACCESSOR::RTM_REPORT_ACCESSOR(const std::string& report_name, bool skyhop)
    : m_report_name(report_name),
      m_skyhop(skyhop),
      m_folder_name(skyhop ? RDB_RTM_SKYHOP_FOLDER_NAME : l_rtm_folder_name)
{}

// Runs whenever the accessor's scope ends, so folder changes made through the handle reach the
// stored report. A handle used only for reading causes a write too.
RTM_REPORT_ACCESSOR::~RTM_REPORT_ACCESSOR()
{
    // Shared by all accessors, so the notice is posted once per process. The flag is not
    // synchronized and relies on the single calling thread.
    static bool s_notice_posted = false;
    if (!s_notice_posted) {
        s_notice_posted = true;
        msg_local_debug("RTM", MSG_D_LEVEL_2, "Tracked workaround: the retiming folder's report is written back: %s",
                        "Report linking should not infer ownership rules");
    }
    RDB_REPORT::write_report(m_report_name, RDB_REPORT_TYPE_COMPILE);
}

RDB_FOLDER_OBJECT* RTM_REPORT_ACCESSOR::get_folder_where_rtm_report_should_go()
{
    RDB_REPORT* report = RDB_REPORT::get_report(m_report_name, RDB_REPORT_TYPE_COMPILE);
    // Unlike the type-4 report, the type-8 report is not created on demand: it has to exist before
    // the folder methods are used.
    RTM_ASSERT(report != nullptr);
    RDB_FOLDER_OBJECT* main_folder = report->get_main_folder();
    RTM_ASSERT(main_folder != nullptr);
    return main_folder;
}

bool RTM_REPORT_ACCESSOR::has_rtm_folder()
{
    return get_folder_where_rtm_report_should_go()->find_object(m_folder_name) != nullptr;
}

// Call has_rtm_folder first when the folder may be missing, as initialize does. That test matches
// by title alone, so an object of another kind passes it and is caught here by the dynamic_cast.
RDB_FOLDER_OBJECT* RTM_REPORT_ACCESSOR::get_rtm_folder()
{
    RDB_OBJECT* object = get_folder_where_rtm_report_should_go()->find_object(m_folder_name);
    if (object == nullptr) l_internal_error("Cannot find folder " + m_folder_name, __LINE__);
    RDB_FOLDER_OBJECT* folder_object = dynamic_cast<RDB_FOLDER_OBJECT*>(object);
    if (folder_object == nullptr) l_internal_error("folder_object", __LINE__);
    return folder_object;
}

void rtm_mem_msg_debug(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // An ellipsis cannot be passed on to another function, so the arguments travel as a va_list,
    // which may be used only until va_end.
    mem_local_vdebug("RTM", fmt, args);
    va_end(args);
}
