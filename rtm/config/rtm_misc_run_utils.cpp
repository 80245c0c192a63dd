// Run utilities of rtm_misc: the compile-stage queries, the fmax summaries,
// the atom-netlist and revision accessors and the small file, stack and
// trait helpers.
#include "rtm/config/rtm_misc.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_dumper.h"
#include "host/dtrait/dtrait.h"
#include "host/err/err_stackwalker.h"
#include "host/fio/fio_file_system.h"
#include "host/gen/gen_big_time.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/pjc/pjc_project.h"
#include "host/sta/sta_fmax_report.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// Compile-stage queries
// ---------------------------------------------------------------------------

namespace {

// The host's target snapshot names; a snapshot's value is its index here.
const char* const s_target_snapshot_names[] = {
    "none",   "source",  "elaborated", "partitioned", "prim", "synthesized", "planned", "early_placed", "placed",
    "routed", "retimed", "skyhop",     "final",       "_all", "legacy",      "live",    "invalid",
};

enum
{
    ROUTED_SNAPSHOT = 9,
    RETIMED_SNAPSHOT = 10,
    SKYHOP_SNAPSHOT = 11,
    FINAL_SNAPSHOT = 12,
};

KHD_DESIGN* l_current_design() { return KHD_ROOT::get()->get_design(""); }
}  // namespace

int get_current_target_snapshot()
{
    KHD_DESIGN* design = l_current_design();
    RTM_ASSERT(design != nullptr);
    const std::string str = design->get_current_target_snapshot_name();
    RTM_ASSERT(!str.empty());
    int value = 0;
    for (const char* name : s_target_snapshot_names) {
        if (str == name) return value;
        ++value;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Parse error: invalid enum string '%s'.", str.c_str());
}

bool rtm_is_in_tesso_retimer()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == SKYHOP_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_skyhop() { return get_current_target_snapshot() == SKYHOP_SNAPSHOT; }

bool rtm_is_kfit_retime()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_finalize() { return get_current_target_snapshot() == FINAL_SNAPSHOT; }

bool rtm_is_kfit_route() { return get_current_target_snapshot() == ROUTED_SNAPSHOT; }

bool rtm_has_a_pr_partition() { return KHD_DESIGN_UTILS::has_pr_partition(l_current_design()); }

void rtm_skip_not_built(const char* name) { RTM_DBG::msg("not built yet: %s (skipped)", name); }

// ---------------------------------------------------------------------------
// Fmax summaries and run utilities
// ---------------------------------------------------------------------------

namespace {

const char* l_text_or_empty(const char* text) { return text != nullptr ? text : ""; }

std::string l_format_marker(const char* format, const char* title, const char* subtitle)
{
    const int n = std::snprintf(nullptr, 0, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    return out;
}

void l_write_fmax_marker(const char* format, const char* title, const char* subtitle)
{
    const std::string marker = l_format_marker(format, title, subtitle);
    RTM_DBG::msg("%s", marker.c_str());
    rtm_report_fmax_to_file(marker);
}

// What the fmax summary switches for its duration, put back on every way out:
// the timing analyzer's TDC mode (restored to what it was, not forced on),
// and with a flow state the host corner and the run's instruction counter.
class L_FMAX_SUMMARY_STATE
{
public:
    explicit L_FMAX_SUMMARY_STATE(RTM_FLOW_STATE* flow_state)
        : m_flow_state(flow_state),
          m_was_in_tdc_mode(sta_is_in_tdc_mode())
    {
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->push_default_corner();
            // A run state made without an instruction counter has none to pause.
            if (m_flow_state->perf() != nullptr) m_flow_state->perf()->disable();
        }
        sta_set_in_tdc_mode(false);
    }
    ~L_FMAX_SUMMARY_STATE()
    {
        sta_set_in_tdc_mode(m_was_in_tdc_mode);
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->restore_corner();
            if (m_flow_state->perf() != nullptr) m_flow_state->perf()->enable();
        }
    }
    L_FMAX_SUMMARY_STATE(const L_FMAX_SUMMARY_STATE&) = delete;
    L_FMAX_SUMMARY_STATE& operator=(const L_FMAX_SUMMARY_STATE&) = delete;

private:
    RTM_FLOW_STATE* m_flow_state;
    bool m_was_in_tdc_mode;
};

const char* const s_wc_path_per_clock_script =
    "foreach_in_collection clk [get_clocks] { report_timing -detail full_path -setup -npaths 1 "
    "-from_clock $clk -to_clock $clk }";

}  // namespace

void rtm_report_fmax_summary(const char* title, RTM_FLOW_STATE* flow_state, const char* subtitle)
{
    GEN_SCOPED_PROFILE_BIN bin("rtm_report_fmax_summary", "RTM");
    static const bool s_report_fmax_per_phase = ::cfg_is_on("report_fmax_per_phase", false);
    static const bool s_report_wc_per_fmax_summary = ::cfg_is_on("report_wc_per_fmax_summary", false);
    if (!s_report_fmax_per_phase) return;

    const L_FMAX_SUMMARY_STATE state(flow_state);
    l_write_fmax_marker("++++++ Start Fmax Summary: %s %s ++++++\n", title, subtitle);
    sta_report_fmax_summary_to_console_only(false);
    if (s_report_wc_per_fmax_summary) tdc_get_accessories()->evaluate_tcl(s_wc_path_per_clock_script);
    l_write_fmax_marker("++++++ End Fmax Summary: %s %s ++++++\n", title, subtitle);
}

void rtm_report_fmax_to_file(std::string text)
{
    static const std::string s_file_name = ::cfg_get_value("report_fmax_to_file");
    if (s_file_name.empty()) return;
    std::FILE* file = std::fopen(s_file_name.c_str(), "a");
    if (file == nullptr) {
        RTM_DBG::msg("open failed: %s", s_file_name.c_str());
        return;
    }
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
}

std::string remove_fmax_sig_dig(const std::string& text)
{
    if (BIG_TIME::is_legal(text) != BIG_TIME::LEGAL) return text;
    return BIG_TIME(text, true).to_string(BIG_TIME_UNIT_MHZ, 0, true);
}

CDB_CHIP_DB_ENTRY* rtm_get_chip_db_entry(CMP_FACADE* facade)
{
    RTM_ASSERT(facade != nullptr);
    CDB_CMP_ENTRY* cmp_action_point_instance = facade->get_cmp_action_point_instance();
    MSG_CHECK_IN(cmp_action_point_instance != NULL, "RTM", __FILE__);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    MSG_CHECK_IN(db_entries != NULL, "RTM", __FILE__);
    CDB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
    MSG_CHECK_IN(chip_db_entry != NULL, "RTM", __FILE__);
    return chip_db_entry;
}

CDB_ATOM_NETLIST* rtm_get_atom_netlist(CMP_FACADE* facade) { return rtm_get_chip_db_entry(facade)->get_atom_netlist(); }

void rtm_dump_atom_netlist(CMP_FACADE* facade, const char* suffix)
{
    const CDB_CHIP_DB_ENTRY* chip_db_entry = rtm_get_chip_db_entry(facade);
    const std::string file_name = facade->get_revision_name() + l_text_or_empty(suffix);
    if (!CUT_ATOM_DUMPER(chip_db_entry).dump_current_atom_netlist(file_name, false))
        RTM_DBG::msg("Cannot write atom netlist dump %s", file_name.c_str());
}

void rtm_add_atom_and_all_downstream_to_iterm_expansion(const CDB_ATOM_NODE* atom, std::unordered_set<int>& atom_ids)
{
    RTM_ASSERT(atom != nullptr);
    // Depth first in input-term order, as a recursion would go; each frame
    // remembers the next input term of its atom.
    struct FRAME
    {
        const CDB_ATOM_NODE* atom;
        size_t next_iterm;
    };
    atom_ids.insert(atom->get_id());
    std::vector<FRAME> stack{{atom, 0}};
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        const auto& iterms = frame.atom->iterms();
        if (frame.next_iterm == iterms.size()) {
            stack.pop_back();
            continue;
        }
        const CDB_ATOM_ITERM* iterm = iterms[frame.next_iterm++].get();
        if (iterm == nullptr) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
        if (source_atom == nullptr || !atom_ids.insert(source_atom->get_id()).second) continue;
        stack.push_back({source_atom, 0});
    }
}

std::string rtm_get_revision_name()
{
    std::string revision_name;
    if (PJC_PROJECT* project = PJC_PROJECT::get_current_project()) {
        if (PJC_REVISION* revision = project->get_current_revision()) {
            revision_name = revision->get_name();
            revision->release();
        }
        project->release();
    }
    RTM_ASSERT(!revision_name.empty());
    return revision_name;
}

namespace {

// One level of a path: an existing directory is fine; any other failure is
// logged and ends the creation, since no deeper level can follow.
bool l_make_directory_level(const std::string& level)
{
    // The root of an absolute path.
    if (level.empty()) return true;
    const int error = FIO_FILE_SYSTEM::mkdir(level);
    if (error == 0) return true;
    struct stat info;
    if (error == EEXIST && ::stat(level.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    RTM_DBG::msg("Cannot create directory %s: %s", level.c_str(),
                 error == EEXIST ? "a file of that name exists" : std::strerror(error));
    return false;
}

}  // namespace

void rtm_create_directory(const std::string& path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!l_make_directory_level(path.substr(0, slash))) return;
    // The last component too, whatever its length; a path ending in "/" has
    // none.
    if (!path.empty() && path.back() != '/') l_make_directory_level(path);
}

std::string rtm_get_stack_trace()
{
    ERR_STACKWALKER walker(false);
    walker.get_stack_trace(30, 0);
    char text[10000];
    walker.snprint_display_stack_trace(text, sizeof text);
    return text;
}

DTRAIT::DETAIL::DEFINITION rtm_get_auto_pipeline_trait_definition()
{
    const DCL_TRAIT_NAME name("auto_pipeline", "rtm", 1);
    return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().find_or_create_definition_impl(
        KTL::CTTI::type_id<CDB_ATOM_NODE>(), name, 0, DTRAIT::TYPE_INT);
}
