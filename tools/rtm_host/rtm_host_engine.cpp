#include "tools/rtm_host/rtm_host_engine.h"

#include <dlfcn.h>
#include <tcl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "host/a2c/a2c.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb.h"
#include "host/ksym/ksym.h"
#include "host/sta/tdc_accessories.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_dev_util.h"
#include "host/dygr/dygr.h"
#include "host/u2b2/u2b2.h"
#include "host/gen/gen_phase_timer.h"
#include "host/gen/gen_path.h"
#include "host/gen/gen_project.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "host/rdb/rdb_titles.h"
#include "host/rtm_utility/rtm_utility.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "tools/rtm_host/rtm_host_common.h"
#include "tools/rtm_host/rtm_host_outputs.h"
#include "tools/rtm_host/rtm_host_report.h"

namespace {

struct L_OPTIONS
{
    std::vector<std::string> positional;
    std::map<std::string, int> clocks;
    std::string out;
    std::string out_blif;
    std::string report;
    std::string db = "db";
    int db_wait = -1;
    std::string engine;
    std::string sdc;
    std::string json;
    bool early = false;
    bool router = false;
    bool skyhop = false;
};

L_OPTIONS l_parse(const std::vector<std::string>& args, bool allow_outputs)
{
    L_OPTIONS o;
    std::set<std::string> given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
            if (a != "--clock" && a != "--ini") rtm_host_take_once(given, a);
            return args[++i];
        };
        if (a == "--clock")
            rtm_host_parse_clock(value(), o.clocks);
        else if (a == "--out" && allow_outputs)
            o.out = value();
        else if (a == "--out-blif" && allow_outputs)
            o.out_blif = value();
        else if (a == "--report" && allow_outputs)
            o.report = value();
        else if (a == "--json" && allow_outputs)
            o.json = value();
        else if (a == "--db" && allow_outputs)
            o.db = value();
        else if (a == "--db-wait" && allow_outputs)
            o.db_wait = rtm_host_parse_wait(value());
        else if (a == "--ini")
            rtm_host_load_settings_file(value());
        else if (a == "--engine")
            o.engine = value();
        else if (a == "--sdc")
            o.sdc = value();
        else if (a == "--skyhop" && allow_outputs) {
            rtm_host_take_once(given, a);
            o.skyhop = true;
        } else if ((a == "--early" || a == "--router") && allow_outputs) {
            rtm_host_take_once(given, a);
            (a == "--early" ? o.early : o.router) = true;
        } else if (!a.empty() && a[0] == '-')
            throw RTM_HOST_USAGE_ERROR{"unknown option '" + a + "' for " + args[0]};
        else
            o.positional.push_back(a);
    }
    return o;
}

std::string l_program_dir()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The engine library stays loaded until the process ends: host services
// keep objects whose code lives in it.
RTM_UTILITY_FACTORY_FN l_load_engine(const std::string& requested)
{
    const bool user_given = !requested.empty();
    const std::string path = user_given ? requested : l_program_dir() + "/librtm.so";
    // A user's file that is not there is bad input; a missing installed
    // engine is the host's own failure.
    const int status = user_given ? RTM_HOST_EXIT_BAD_INPUT : RTM_HOST_EXIT_INTERNAL;
    if (::access(path.c_str(), R_OK) != 0)
        throw RTM_HOST_SETUP_ERROR{"rtm-host: cannot load the engine library " + path + ": no such file", status};
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        throw RTM_HOST_SETUP_ERROR{
            "rtm-host: cannot load the engine library " + path + ": " + (why ? why : "unknown error"), status};
    }
    void* symbol = ::dlsym(library, RTM_UTILITY_FACTORY_SYMBOL);
    if (symbol == nullptr)
        throw RTM_HOST_SETUP_ERROR{
            "rtm-host: " + path + " has no " + RTM_UTILITY_FACTORY_SYMBOL + " (not an engine library)", status};
    return reinterpret_cast<RTM_UTILITY_FACTORY_FN>(symbol);
}

// The host's interpreter: created once, registered with the stand-in before
// the engine is loaded, never deleted (the engine's package lives in it).
Tcl_Interp* l_host_interpreter(bool with_init_scripts)
{
    static Tcl_Interp* interp = nullptr;
    if (interp != nullptr) return interp;
    Tcl_FindExecutable("/proc/self/exe");
    interp = Tcl_CreateInterp();
    if (interp == nullptr)
        throw RTM_HOST_SETUP_ERROR{"rtm-host: cannot create a Tcl interpreter", RTM_HOST_EXIT_INTERNAL};
    if (with_init_scripts && Tcl_Init(interp) != TCL_OK)
        std::fprintf(stderr, "rtm-host: warning: Tcl start-up scripts not found: %s\n", Tcl_GetStringResult(interp));
    ztcl_set_dynamically_loading(false);
    ztcl_set_interpreter(interp);
    return interp;
}

// While it lives (when `active`), the project output directory is
// DB/output_files, made when missing and removed at the end when it is
// empty.
class L_OUTPUT_DIRECTORY
{
public:
    explicit L_OUTPUT_DIRECTORY(bool active)
    {
        if (!active) return;
        m_path = gen_get_db_dir_path_string() + "/output_files";
        m_made = ::mkdir(m_path.c_str(), 0777) == 0;
        gen_set_project_output_directory(m_path);
    }
    ~L_OUTPUT_DIRECTORY()
    {
        if (m_path.empty()) return;
        gen_set_project_output_directory(std::string());
        if (m_made) ::rmdir(m_path.c_str());
    }
    L_OUTPUT_DIRECTORY(const L_OUTPUT_DIRECTORY&) = delete;
    L_OUTPUT_DIRECTORY& operator=(const L_OUTPUT_DIRECTORY&) = delete;

private:
    std::string m_path;
    bool m_made = false;
};

// The request of a retime command and the stage it needs.
enum L_REQUEST
{
    L_REQUEST_ANY,  // a Tcl script: a design file at any stage
    L_REQUEST_POST_FIT,
    L_REQUEST_EARLY,
    L_REQUEST_ROUTER,
};

// A BLIF netlist is imported at the stage the request needs; a design file
// at another stage is refused. With `quiet` (a design read again) its
// warnings are not printed again.
std::unique_ptr<DESIGN_SESSION> l_open(const std::string& path, const std::map<std::string, int>& clocks,
                                       const std::string& sdc, L_REQUEST request = L_REQUEST_ANY,
                                       bool quiet = false)
{
    const DESIGN_STAGE stage = request == L_REQUEST_EARLY ? DESIGN_STAGE_PLACED : DESIGN_STAGE_ROUTED;
    std::unique_ptr<DESIGN> design = rtm_host_load_design(path, clocks, BLIF_PLACEMENT_WIRELENGTH, sdc, stage, quiet);
    if (request != L_REQUEST_ANY)
        rtm_host_require_stage(*design, path, stage,
                               request == L_REQUEST_EARLY    ? "retime --early"
                               : request == L_REQUEST_ROUTER ? "retime --router"
                                                             : "retime (post-fit)");
    DESIGN_TIMING timing = quiet ? design_build_timing(*design) : rtm_host_build_timing(*design, path);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

std::vector<const TDB_CORNER*> l_all_corners(const DESIGN_TIMING& timing)
{
    std::vector<const TDB_CORNER*> corners;
    for (int i = 0; i < timing.netlist->get_num_corners(); ++i) corners.push_back(timing.netlist->get_corner(i));
    return corners;
}

std::string l_message_line(const MSG_POSTED& m)
{
    // An internal error's text names itself ("Internal Error: ...").
    if (m.type == MSG_POST_TYPE_ERROR && m.id == 0) return m.text;
    const char* kind = m.type == MSG_POST_TYPE_ERROR ? "Error" : "Info";
    return std::string(kind) + " (" + std::to_string(m.id) + "): " + m.text;
}

// The messages posted so far, printed as retime prints them, and then
// forgotten; true when one is an internal error.
bool l_print_messages(bool quiet)
{
    for (const MSG_POSTED& m : msg_posted_messages())
        if (!quiet || m.type == MSG_POST_TYPE_ERROR) std::printf("%s\n", l_message_line(m).c_str());
    const bool internal = msg_posted_internal_error_count() > 0;
    msg_clear_records();
    return internal;
}

// The reports the host holds for the revision, in the order the compile
// lists them.
std::vector<const RDB_FOLDER_OBJECT*> l_revision_reports(const std::string& revision)
{
    std::vector<const RDB_FOLDER_OBJECT*> folders;
    for (RDB_REPORT_TYPE type :
         {RDB_REPORT_TYPE_COMPILE, RDB_REPORT_TYPE_RTM, RDB_REPORT_TYPE_TAW, RDB_REPORT_TYPE_STA}) {
        const RDB_REPORT* report = RDB_REPORT::get_report(revision, type);
        if (report != nullptr && report->get_main_folder_r() != nullptr) folders.push_back(report->get_main_folder_r());
    }
    return folders;
}

bool l_ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Calls `visit` on every table of the folder, depth first, the critical
// chains' recommendation tables (`in_path` true) included, until it
// answers true; answers whether it did.
template <typename VISIT>
bool l_visit_tables(const RDB_FOLDER_OBJECT& folder, VISIT&& visit)
{
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* o = folder.get_object(i);
        if (o->get_type() == RDB_OBJECT_TYPE_TABLE && visit(static_cast<const RDB_TABLE_OBJECT*>(o), false))
            return true;
        if (o->get_type() == RDB_OBJECT_TYPE_FOLDER && l_visit_tables(*static_cast<const RDB_FOLDER_OBJECT*>(o), visit))
            return true;
        if (o->get_type() == RDB_OBJECT_TYPE_PATH_OBJECT) {
            const RDB_TABLE_OBJECT* t = static_cast<const RDB_PATH_OBJECT*>(o)->get_recommendations_table();
            if (t != nullptr && visit(t, true)) return true;
        }
    }
    return false;
}

// The first table titled `title` in the folders, searched depth first.
const RDB_TABLE_OBJECT* l_find_table(const std::vector<const RDB_FOLDER_OBJECT*>& folders, const std::string& title)
{
    const RDB_TABLE_OBJECT* found = nullptr;
    for (const RDB_FOLDER_OBJECT* f : folders)
        if (l_visit_tables(*f, [&](const RDB_TABLE_OBJECT* t, bool in_path) {
                if (in_path || t->get_name() != title) return false;
                found = t;
                return true;
            }))
            break;
    return found;
}

// Whether a cell of some table holds `text`, the critical chains'
// recommendation tables included.
bool l_any_cell_holds(const RDB_FOLDER_OBJECT& folder, const std::string& text)
{
    return l_visit_tables(folder, [&text](const RDB_TABLE_OBJECT* t, bool) {
        for (size_t r = 0; r < t->get_row_count(); ++r)
            for (size_t c = 0; c < t->get_column_count(); ++c)
                if (t->get_cell_text(r, c).find(text) != std::string::npos) return true;
        return false;
    });
}

// The flip-flops of the design that register (a bypassed one is a wire):
// atom id -> location.
std::map<int, int> l_registers(const DESIGN& design)
{
    std::map<int, int> registers;
    for (const CDB_ATOM_PTR& a : design.atoms->atom_list())
        if (a->get_parent_netlist() != nullptr && a->is_ff() && !CUT_DRIX_UTIL::is_ff_bypassed(a.get()))
            registers[a->get_id()] = a->get_location_index();
    return registers;
}

std::string l_format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int l_posted_errors()
{
    int errors = 0;
    for (const MSG_POSTED& m : msg_posted_messages()) errors += m.type == MSG_POST_TYPE_ERROR ? 1 : 0;
    return errors;
}

struct L_RUN_FILES
{
    std::string report, out, out_blif, db, json;
};

// One clock in the summary.
struct L_CLOCK_SUMMARY
{
    std::string name;
    int period = 0;  // the target, ps
    RTM_HOST_CLOCK_TIMING before, after;
    std::string fmax_before, fmax_after;  // as printed
    // "+P%", "no gain", "changed" or "no paths of its own"; the percent when
    // both fmax are figures.
    std::string gain;
    bool has_gain_percent = false;
    double gain_percent = 0.0;
    bool gained = false;
    bool measured = false;  // a transfer of its own before or after
    // What limits the critical chain (the report's limit table), empty for
    // none.
    std::string reason;
};

// What a successful request did: the summary lines, --json and the Tcl
// result are all made from it.
struct L_SUMMARY
{
    std::vector<L_CLOCK_SUMMARY> clocks;
    std::string moves;  // the engine's count, empty when not reported
    size_t registers_before = 0, registers_after = 0;
    int placed = 0, removed = 0, in_elements = 0;
    // A critical chain is held by registers that keep their power-up values
    // while the project does not allow them to change.
    bool power_up_held = false;
    // A critical chain meets the domain boundary at pins, and no pin of the
    // design has an input or output delay.
    bool boundary_held = false;
    // (clock, cycles) with cycles other than 0.
    std::vector<std::pair<std::string, std::string>> reset_cycles;
    // A Skyhop exploration's steps per transfer, from its step summary
    // tables: the rows after the header (step, kind, estimated fmax).
    struct SKYHOP_STEP
    {
        std::string step, kind, fmax;
    };
    std::vector<std::pair<std::string, std::vector<SKYHOP_STEP>>> skyhop;
    double seconds = 0.0;
    unsigned long long peak_bytes = 0;
    L_RUN_FILES files;
};

L_SUMMARY l_make_summary(const DESIGN& design, const std::vector<RTM_HOST_CLOCK_TIMING>& before,
                         const std::vector<RTM_HOST_CLOCK_TIMING>& after,
                         const std::vector<const RDB_FOLDER_OBJECT*>& folders,
                         const std::map<int, int>& registers_before, double start, const L_RUN_FILES& files)
{
    L_SUMMARY s;
    // The limiting reason per clock domain (rows "Clock Domain NAME").
    std::map<std::string, std::string> reasons;
    if (const RDB_TABLE_OBJECT* limits = l_find_table(folders, RDB_RTM_LIMIT_TBL))
        for (size_t r = 1; r < limits->get_row_count() && limits->get_column_count() >= 2; ++r) {
            const std::string domain = limits->get_cell_text(r, 0);
            const std::string prefix = "Clock Domain ";
            if (domain.rfind(prefix, 0) == 0)
                reasons.emplace(domain.substr(prefix.size()), limits->get_cell_text(r, 1));
        }
    for (size_t c = 0; c < design.clocks.size() && c < before.size() && c < after.size(); ++c) {
        L_CLOCK_SUMMARY k;
        k.name = design.clocks[c].name;
        k.period = design.clocks[c].period;
        k.before = before[c];
        k.after = after[c];
        const RTM_HOST_CLOCK_TIMING& b = before[c];
        const RTM_HOST_CLOCK_TIMING& a = after[c];
        k.fmax_before = STA_TIMER_ENGINE::format_fmax(b.min_period, b.self);
        k.fmax_after = STA_TIMER_ENGINE::format_fmax(a.min_period, a.self);
        k.measured = b.self || a.self;
        if (!k.measured) {
            k.gain = "no paths of its own";
        } else if (k.fmax_before == k.fmax_after) {
            k.gain = "no gain";
        } else if (b.self && a.self && b.min_period > 0.0 && a.min_period > 0.0) {
            k.gain_percent = (b.min_period / a.min_period - 1.0) * 100.0;
            k.has_gain_percent = true;
            k.gain = l_format("%+.1f%%", k.gain_percent);
            k.gained = k.gain_percent > 0.0;
        } else {
            k.gain = "changed";
        }
        const auto reason = reasons.find(k.name);
        if (reason != reasons.end()) k.reason = reason->second;
        s.clocks.push_back(k);
    }

    const std::map<int, int> registers_after = l_registers(design);
    for (const auto& [id, location] : registers_before) {
        const auto it = registers_after.find(id);
        s.removed += it == registers_after.end() || it->second != location ? 1 : 0;
    }
    for (const auto& [id, location] : registers_after) {
        const auto it = registers_before.find(id);
        s.placed += it == registers_before.end() || it->second != location ? 1 : 0;
        s.in_elements += design.device->is_routing_gid(static_cast<unsigned int>(location)) ? 1 : 0;
    }
    s.registers_before = registers_before.size();
    s.registers_after = registers_after.size();
    if (const RDB_TABLE_OBJECT* stats = l_find_table(folders, "Internal Retiming Statistics"))
        for (size_t r = 1; r < stats->get_row_count() && stats->get_column_count() >= 2; ++r)
            if (stats->get_cell_text(r, 0) == "Number of cumulative register moves")
                s.moves = stats->get_cell_text(r, 1);
    if (const RDB_TABLE_OBJECT* reset = l_find_table(folders, RDB_FINAL_RESET_SEQUENCE))
        for (size_t r = 1; r < reset->get_row_count() && reset->get_column_count() >= 2; ++r)
            if (reset->get_cell_text(r, 1) != "0")
                s.reset_cycles.emplace_back(reset->get_cell_text(r, 0), reset->get_cell_text(r, 1));
    const std::string skyhop_title = "Skyhop Step Summary for ";
    for (const RDB_FOLDER_OBJECT* f : folders)
        l_visit_tables(*f, [&](const RDB_TABLE_OBJECT* t, bool in_path) {
            if (in_path || t->get_name().rfind(skyhop_title, 0) != 0 || t->get_column_count() < 3) return false;
            s.skyhop.emplace_back(t->get_name().substr(skyhop_title.size()), std::vector<L_SUMMARY::SKYHOP_STEP>());
            for (size_t r = 1; r < t->get_row_count(); ++r)
                s.skyhop.back().second.push_back({t->get_cell_text(r, 0), t->get_cell_text(r, 1), t->get_cell_text(r, 2)});
            return false;
        });
    // The engine's advice on a power-up restriction when the project
    // keeps power-up values.
    for (const RDB_FOLDER_OBJECT* f : folders) {
        s.power_up_held = s.power_up_held || l_any_cell_holds(*f, "setting ALLOW_POWER_UP_DONT_CARE ON to allow");
        s.boundary_held = s.boundary_held ||
                          (design.io_delays.empty() &&
                           l_any_cell_holds(*f, "The critical chain has Domain Boundary Entry/Exit Constraint"));
    }
    s.seconds = rtm_host_phases().elapsed() - start;
    s.peak_bytes = gen_peak_resident_bytes();
    s.files = files;
    return s;
}

// The summary lines "summary: ...": per clock the target, fmax before and
// after with the gain and the slacks after, and, when fmax did not rise,
// that it did not and what limits the critical chain; the registers moved;
// run time and peak memory; where the files went.
std::string l_summary_text(const L_SUMMARY& s)
{
    std::string text;
    for (const L_CLOCK_SUMMARY& k : s.clocks) {
        text += "summary: clock " + k.name + ": target " + l_format("%.3f ns", k.period / 1000.0) + " (" +
                l_format("%.2f MHz", 1e6 / k.period) + "), fmax " + k.fmax_before + " -> " + k.fmax_after + " (" +
                k.gain + "), after: setup WNS " + rtm_host_slack_text(k.after.setup) + ", hold WNS " +
                rtm_host_slack_text(k.after.hold) + "\n";
        const std::string why = k.reason.empty() ? std::string() : "the critical chain is limited by " + k.reason;
        if (!k.gained && k.measured)
            text += "summary: clock " + k.name + ": fmax did not improve" + (why.empty() ? "" : ": " + why) + "\n";
        else if (!why.empty())
            text += "summary: clock " + k.name + ": " + why + "\n";
    }
    // A Skyhop run's steps: what each would change and what it would reach.
    for (const auto& [transfer, steps] : s.skyhop)
        for (const L_SUMMARY::SKYHOP_STEP& k : steps) {
            const bool has_fmax = k.fmax != "--" && !k.fmax.empty() && k.step.find(k.fmax) == std::string::npos;
            text += "summary: Skyhop " + transfer + ": " + k.step + (has_fmax ? " (" + k.fmax + ")" : "") +
                    (k.kind == "None" ? "" : ": " + k.kind) + "\n";
        }
    if (s.power_up_held)
        text += "summary: registers keep their power-up values and that holds a critical chain; the project "
                "assignment ALLOW_POWER_UP_DONT_CARE ON (as in examples/power_up_dont_care.ini) lets the retimer "
                "move them\n";
    if (s.boundary_held)
        text += "summary: a critical chain meets pins without input or output delays, where the registers keep "
                "their latency to the pins; a constraints file with the pins' delays (--sdc FILE) times those paths "
                "instead\n";
    // The engine's count of moves (one move may take a register across a
    // fan-in or fan-out and so change the count), then the host's count of
    // registers new or gone (a relocated one is both).
    text += "summary: registers: ";
    if ((s.moves.empty() || s.moves == "0") && s.removed == 0 && s.placed == 0)
        text += "none moved; " + std::to_string(s.registers_after) + " registers";
    else
        text += (s.moves.empty() ? std::string() : s.moves + (s.moves == "1" ? " move; " : " moves; ")) +
                std::to_string(s.registers_before) + " -> " + std::to_string(s.registers_after) + " registers (" +
                std::to_string(s.placed) + " new, " + std::to_string(s.removed) + " removed)";
    text += ", " + std::to_string(s.in_elements) + " in routing elements; extra reset cycles: ";
    std::string cycles;
    for (const auto& [clock, count] : s.reset_cycles) cycles += (cycles.empty() ? "" : ", ") + clock + " " + count;
    text += (cycles.empty() ? std::string("none") : cycles) + "\n";

    // From the figures --json writes (milliseconds, whole megabytes), so the
    // two never round apart.
    text += "summary: run time " + l_format("%.1f s", std::round(s.seconds * 1000.0) / 1000.0) + ", peak memory " +
            l_format("%.0f MB", std::round(static_cast<double>(s.peak_bytes) / (1024.0 * 1024.0))) + "\n";

    std::string where;
    auto add = [&](const char* what, const std::string& path) {
        if (!path.empty()) where += (where.empty() ? "" : ", ") + std::string(what) + " " + path;
    };
    add("report", s.files.report);
    add("design", s.files.out);
    add("BLIF", s.files.out_blif);
    if (s.files.report.empty()) where += std::string(where.empty() ? "" : ", ") + "no report (--report FILE)";
    if (s.files.out.empty() && s.files.out_blif.empty())
        where += std::string(where.empty() ? "" : ", ") + "no design written (--out, --out-blif)";
    add("database", s.files.db);
    add("JSON", s.files.json);
    text += "summary: " + where + "\n";
    return text;
}

nlohmann::json l_timing_json(const RTM_HOST_CLOCK_TIMING& t, const std::string& fmax)
{
    return {{"fmax", fmax},
            {"fmax_mhz", rtm_host_json_fmax(fmax)},
            {"setup_wns_ps", rtm_host_json_slack(t.setup)},
            {"hold_wns_ps", rtm_host_json_slack(t.hold)}};
}

// The --json text of the summary (README, "Machine-readable results").
std::string l_summary_json(const std::string& design, const L_SUMMARY& s, int errors)
{
    nlohmann::json clocks = nlohmann::json::array();
    for (const L_CLOCK_SUMMARY& k : s.clocks)
        clocks.push_back({{"name", k.name},
                          {"target_ps", k.period},
                          {"target_mhz", rtm_host_json_fmax(l_format("%.2f MHz", 1e6 / k.period))},
                          {"before", l_timing_json(k.before, k.fmax_before)},
                          {"after", l_timing_json(k.after, k.fmax_after)},
                          {"gain", k.gain},
                          {"gain_percent", k.has_gain_percent ? nlohmann::json(std::round(k.gain_percent * 10.0) / 10.0)
                                                              : nlohmann::json(nullptr)},
                          {"improved", k.gained},
                          {"limiting_reason", k.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(k.reason)}});
    nlohmann::json cycles = nlohmann::json::object();
    for (const auto& [clock, count] : s.reset_cycles) {
        // The report's cell is a count; anything else stays text.
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        const bool number = !count.empty() && end != nullptr && *end == '\0';
        cycles[clock] = number ? nlohmann::json(n) : nlohmann::json(count);
    }
    // Null unless the run was a Skyhop exploration.
    nlohmann::json skyhop = s.skyhop.empty() ? nlohmann::json(nullptr) : nlohmann::json::array();
    for (const auto& [transfer, steps] : s.skyhop) {
        nlohmann::json rows = nlohmann::json::array();
        for (const L_SUMMARY::SKYHOP_STEP& k : steps)
            rows.push_back({{"step", k.step},
                            {"kind", k.kind},
                            {"estimated_fmax", k.fmax == "--" ? nlohmann::json(nullptr) : nlohmann::json(k.fmax)}});
        skyhop.push_back({{"transfer", transfer}, {"steps", rows}});
    }
    auto file = [](const std::string& path) { return path.empty() ? nlohmann::json(nullptr) : nlohmann::json(path); };
    nlohmann::json j = {{"command", "retime"},
                        {"design", design},
                        {"result", errors == 0 ? "succeeded" : "finished with errors"},
                        {"errors", errors},
                        {"clocks", clocks},
                        {"registers",
                         {{"moves", s.moves.empty() ? nlohmann::json(nullptr)
                                                    : nlohmann::json(std::strtol(s.moves.c_str(), nullptr, 10))},
                          {"before", s.registers_before},
                          {"after", s.registers_after},
                          {"new", s.placed},
                          {"removed", s.removed},
                          {"in_routing_elements", s.in_elements}}},
                        {"extra_reset_cycles", cycles},
                        {"skyhop", skyhop},
                        {"run_time_s", std::round(s.seconds * 1000.0) / 1000.0},
                        {"peak_memory_mb", std::round(static_cast<double>(s.peak_bytes) / (1024.0 * 1024.0))},
                        {"phases", rtm_host_phases_json()},
                        {"files",
                         {{"report", file(s.files.report)},
                          {"design", file(s.files.out)},
                          {"blif", file(s.files.out_blif)},
                          {"database", file(s.files.db)},
                          {"json", file(s.files.json)}}}};
    return j.dump(2) + "\n";
}

// The request on the design `path` names, as rtm-host retime runs it (see
// rtm_host_retime). `result` gets the result line ("retime: ..."),
// `summary` the figures of a successful request, its run time counted from
// `start` on rtm_host_phases(). Returns the exit status.
int l_run_retime(const L_OPTIONS& o, const std::string& path, double start, L_SUMMARY& summary,
                 std::string& result)
{
    if (o.early && o.router) throw RTM_HOST_USAGE_ERROR{"retime: --early and --router exclude each other"};
    if (o.skyhop && (o.early || o.router))
        throw RTM_HOST_USAGE_ERROR{std::string("retime: --skyhop and ") + (o.early ? "--early" : "--router") +
                                   " exclude each other"};
    // The exploration lifts restrictions and adds registers to see how far
    // the design could go: its netlist is not the user's design.
    if (o.skyhop && (!o.out.empty() || !o.out_blif.empty()))
        throw RTM_HOST_USAGE_ERROR{std::string("retime: --skyhop writes only its report; ") +
                                   (!o.out.empty() ? "--out" : "--out-blif") + " is refused"};
    const L_REQUEST request = o.early ? L_REQUEST_EARLY : o.router ? L_REQUEST_ROUTER : L_REQUEST_POST_FIT;
    const bool quiet = rtm_host_verbosity() == RTM_HOST_QUIET;
    rtm_host_check_outputs(path, {{"--out", o.out, ".design.json"},
                                  {"--out-blif", o.out_blif, ".blif"},
                                  {"--report", o.report, ""},
                                  {"--json", o.json, ".json"}});
    rtm_host_use_db_dir(o.db);
    // Held until the run ends: one run at a time reads and writes the models.
    const RTM_HOST_DB_LOCK db_lock(o.db_wait);

    // The interpreter exists before the engine loads (its package is declared
    // at load); a bad engine is found before any work is done.
    GEN_PHASE_TIMER& phases = rtm_host_phases();
    phases.begin("load");
    l_host_interpreter(false);
    const RTM_UTILITY_FACTORY_FN factory = l_load_engine(o.engine);
    std::unique_ptr<DESIGN_SESSION> session = l_open(path, o.clocks, o.sdc, request);
    // Once the design is taken, before the engine reads a model.
    RTM_HOST_COMPILE_STEP compile_step(
        path, o.skyhop ? "skyhop" : request == L_REQUEST_EARLY ? "early" : request == L_REQUEST_ROUTER ? "router" : "retime");
    // The Skyhop stage: the engine runs its exploration there.
    if (o.skyhop) KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("skyhop");
    // The project's output files (the engine's text copy of an early
    // report) go inside the database directory.
    const L_OUTPUT_DIRECTORY output_directory(request == L_REQUEST_EARLY);
    // The placed stage comes after placement: early retiming runs in its
    // post-placement mode unless the settings say otherwise.
    if (request == L_REQUEST_EARLY && cfg_get_value("RTM_EARLY_RETIMING_POST_PLACEMENT").empty())
        cfg_set_value("RTM_EARLY_RETIMING_POST_PLACEMENT", "on");
    phases.end();
    phases.begin("analysis");
    const std::vector<const TDB_CORNER*> corners = l_all_corners(session->timing());
    std::string before;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_before;
    result = "retime: the timing analysis failed";
    if (!rtm_host_clock_timing_lines(session->design(), session->timing(), corners, "before: ", before, nullptr,
                                     nullptr, &timing_before))
        return RTM_HOST_EXIT_FAILED;
    phases.end();
    if (!quiet) std::fputs(before.c_str(), stdout);
    const bool html_report = l_ends_with(o.report, ".html");
    std::vector<int> slacks_before;
    if (html_report) slacks_before = rtm_host_endpoint_setup_slacks(session->timing(), corners);
    const std::map<int, int> registers_before = l_registers(session->design());

    msg_clear_records();
    bool ok = false;
    RTM_UTILITY::ATOM_LIST modified;
    std::vector<RTM_UTILITY::PER_DOMAIN_INFO> router_records;
    {
        // The engine's main phases show through its profile bins; its
        // iterations through them and the progress it gives the facade.
        const GEN_PHASE_TIMER::SCOPE request_phase(phases, "request");
        const CMP_FACADE& facade = session->facade();
        const GEN_ENGINE_PHASES engine_phases(phases, [&facade] {
            const std::vector<int>& progress = facade.get_reported_progress();
            return progress.empty() ? -1 : progress.back();
        });
        std::unique_ptr<RTM_UTILITY> engine(factory(&session->env()));
        if (engine != nullptr) {
            if (request == L_REQUEST_EARLY) {
                // As a placer calls it: the delays it uses are the estimates
                // already in the timing netlist.
                std::vector<CDB_ATOM_ITERM*> dedicated_list, shared_list;
                design_early_retime_iterms(session->design(), dedicated_list, shared_list);
                RTM_UTILITY::ITERM_SET dedicated, shared;
                for (CDB_ATOM_ITERM* t : dedicated_list) dedicated.insert(t);
                for (CDB_ATOM_ITERM* t : shared_list) shared.insert(t);
                engine->set_early_retiming_delays(session->timing().netlist.get());
                ok = engine->early_retime(dedicated, shared, modified);
            } else if (request == L_REQUEST_ROUTER) {
                // The router's records: one per clock domain, with the nets
                // it routed into the domain. The engine's loop empties them
                // and writes one status per super clock transfer.
                for (std::vector<std::string>& nets : design_routed_nets_per_clock(session->design())) {
                    router_records.emplace_back();
                    router_records.back().m_entries = std::move(nets);
                }
                ok = engine->retime_for_router(router_records);
            } else {
                ok = engine->retime();
            }
        }
    }

    std::ostringstream messages;
    for (const MSG_POSTED& m : msg_posted_messages()) {
        messages << l_message_line(m) << '\n';
        if (!quiet || m.type == MSG_POST_TYPE_ERROR) std::printf("%s\n", l_message_line(m).c_str());
    }

    if (msg_posted_internal_error_count() > 0) {
        result = "retime: stopped by an internal error";
        std::printf("%s\n", result.c_str());
        return RTM_HOST_EXIT_INTERNAL;
    }
    if (!ok) {
        result = "retime: the retimer reported failure";
        std::printf("%s\n", result.c_str());
        return RTM_HOST_EXIT_FAILED;
    }

    // The registers an early retime made have no site yet: the placer puts
    // them next to their drivers. The modified atoms are named while they
    // are all still there.
    std::string modified_lines;
    for (const CDB_ATOM_NODE* a : modified)
        if (a != nullptr) modified_lines += "modified atom: " + a->get_string_hpath() + "\n";
    if (request == L_REQUEST_EARLY) {
        if (!quiet)
            std::printf("early retime: %zu modified atom%s\n%s", modified.size(), modified.size() == 1 ? "" : "s",
                        modified_lines.c_str());
        const int placed = design_place_new_registers(session->design(), path);
        if (!quiet) std::printf("early retime: %d new register%s placed\n", placed, placed == 1 ? "" : "s");
    }

    if (request == L_REQUEST_ROUTER && !quiet) {
        static const char* const status_names[] = {"none", "retiming dependency loop",
                                                   "insufficient registers or path limit", "short path/long path"};
        for (size_t i = 0; i < router_records.size(); ++i) {
            const int status = router_records[i].m_status;
            std::printf("router: super clock transfer %zu: %s\n", i,
                        status >= 0 && status <= 3 ? status_names[status] : "unknown");
        }
    }

    const std::string& revision = session->facade().get_revision_name();
    const std::vector<const RDB_FOLDER_OBJECT*> folders = l_revision_reports(revision);
    phases.begin("report");
    // Links of the report lead to the handbook installed next to the program.
    const std::string handbook = l_program_dir() + "/handbook";
    const RDB_LINK_RESOLVER text_links = rtm_host_handbook_links(handbook, o.report, false);
    std::string reports;
    for (const RDB_FOLDER_OBJECT* folder : folders) reports += rdb_render_text(*folder, text_links);
    phases.end();
    if (rtm_host_verbosity() == RTM_HOST_VERBOSE) std::fputs(reports.c_str(), stdout);

    // The timing after is the host's analysis of the edited design as it is
    // written (its routes brought in line with the moved registers by the
    // commit of the engine's routing editor): the engine keeps only the
    // corners it loaded up to date in the timing netlist it edited.
    phases.begin("re-analysis");
    DESIGN_TIMING edited = design_build_timing(session->design());
    std::string after;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_after;
    if (!rtm_host_clock_timing_lines(session->design(), edited, l_all_corners(edited),
                                     o.skyhop ? "after (Skyhop what-if): " : "after: ", after, nullptr, nullptr,
                                     &timing_after))
        return RTM_HOST_EXIT_FAILED;
    phases.end();
    if (!quiet) std::fputs(after.c_str(), stdout);

    phases.begin("write");

    // Every output is written to a temporary before the first target is
    // replaced; the design file is written, and its fingerprint taken, as it
    // is made.
    std::vector<RTM_HOST_OUTPUT_FILE> files;
    RTM_HOST_TEXT_FINGERPRINT out_fingerprint;
    if (!o.out.empty()) {
        const DESIGN& written = session->design();
        files.push_back(RTM_HOST_OUTPUT_FILE{o.out, std::string(), [&written, &out_fingerprint](const auto& sink) {
                                                 design_write_stream(written, [&](const char* data, size_t size) {
                                                     sink(data, size);
                                                     out_fingerprint.add(data, size);
                                                 });
                                             }});
    }
    if (!o.out_blif.empty())
        files.push_back(RTM_HOST_OUTPUT_FILE{o.out_blif, blif_write_text(session->design(), o.out_blif), nullptr});
    if (!o.report.empty()) {
        std::string report = before + messages.str() + reports + after;
        if (html_report) {
            const RTM_HOST_REPORT content{"Retime report for " + revision, before, messages.str(), folders, after,
                                          slacks_before, rtm_host_endpoint_setup_slacks(edited, l_all_corners(edited))};
            report = rtm_host_report_html(content, handbook, o.report);
        }
        files.push_back(RTM_HOST_OUTPUT_FILE{o.report, std::move(report), nullptr});
    }
    // The summary is made once, for standard output and --json alike.
    summary = l_make_summary(session->design(), timing_before, timing_after, folders, registers_before, start,
                             {o.report, o.out, o.out_blif, o.db, o.json});
    if (!o.json.empty())
        files.push_back(RTM_HOST_OUTPUT_FILE{o.json, l_summary_json(path, summary, l_posted_errors()), nullptr});
    // The project database is saved once every output is written and
    // before the first of them replaces its target. Its errors come after
    // the messages printed above, so the refusal carries them.
    rtm_host_write_outputs(files, [] {
        const size_t posted = msg_posted_messages().size();
        if (KHD_ROOT::get()->get_design("")->get_current_project_db()->save()) return;
        std::string why;
        const std::vector<MSG_POSTED> all = msg_posted_messages();
        for (size_t i = posted; i < all.size(); ++i)
            if (all[i].type == MSG_POST_TYPE_ERROR) why += (why.empty() ? ": " : "; ") + all[i].text;
        throw RTM_HOST_WRITE_ERROR{"retime: cannot save the project database in " + gen_get_db_dir_path_string() + why};
    });
    compile_step.finish(o.out, out_fingerprint);
    phases.end();
    // An error posted along the way (a model file that could not be read
    // and was replaced, say) keeps the run from counting as a success.
    const int errors = l_posted_errors();
    if (errors > 0) {
        result = "retime: finished, but " + std::to_string(errors) + (errors == 1 ? " error was" : " errors were") +
                 " posted";
        std::printf("%s\n", result.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    }
    result = "retime: succeeded";
    std::printf("%s\n", result.c_str());
    return RTM_HOST_EXIT_OK;
}

// --- The host's Tcl commands of rtm-host tcl ---------------------------------

// The script's open design and how it was opened: rtmhost_retime without a
// design reads the same file again.
struct L_TCL_DESIGN
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::string path;  // empty: the empty design
    std::map<std::string, int> clocks;
    std::string sdc;
};
L_TCL_DESIGN* s_tcl_design = nullptr;
// Whether a message the script's commands posted was an internal error.
bool s_tcl_internal_error = false;

// Prints what the script's commands posted since the last call (an engine
// command's messages, the host's fmax summaries) and forgets it.
void l_tcl_print_messages()
{
    if (l_print_messages(rtm_host_verbosity() == RTM_HOST_QUIET)) s_tcl_internal_error = true;
}

// The open design; none after a retime whose design file could not be read
// again.
DESIGN_SESSION& l_tcl_session()
{
    if (s_tcl_design->session == nullptr)
        throw RTM_HOST_USAGE_ERROR{"no design is open: " + s_tcl_design->path +
                                   " could not be read again; open one with rtmhost_open_design FILE"};
    return *s_tcl_design->session;
}

// The open design read again from its file, after a request had the host
// services to itself.
void l_tcl_reopen()
{
    L_TCL_DESIGN& open = *s_tcl_design;
    open.session = open.path.empty() ? DESIGN_SESSION::open_empty()
                                     : l_open(open.path, open.clocks, open.sdc, L_REQUEST_ANY, true);
}

Tcl_Obj* l_tcl_text(const std::string& text) { return Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())); }

void l_dict_put(Tcl_Obj* dict, const char* key, Tcl_Obj* value) { Tcl_DictObjPut(nullptr, dict, l_tcl_text(key), value); }

// A slack in ps, "N/A" when unconstrained (as the lines print it).
Tcl_Obj* l_tcl_slack(int slack)
{
    return slack == TDB_UNCONSTRAINED_SLACK ? l_tcl_text("N/A") : Tcl_NewIntObj(slack);
}

// fmax in MHz with the two decimals the lines print, or "N/A" or "INF".
Tcl_Obj* l_tcl_fmax(const RTM_HOST_CLOCK_TIMING& t)
{
    std::string text = STA_TIMER_ENGINE::format_fmax(t.min_period, t.self);
    if (rtm_host_ends_with(text, " MHz")) text.resize(text.size() - 4);
    return l_tcl_text(text);
}

// A C++ failure inside a command becomes its Tcl error: the message as
// rtm-host prints it, and -errorcode {RTMHOST EXIT STATUS}.
template <class BODY>
int l_tcl_guard(Tcl_Interp* interp, BODY body)
{
    std::string text;
    int status = RTM_HOST_EXIT_INTERNAL;
    try {
        return body();
    } catch (const RTM_HOST_USAGE_ERROR& e) {
        text = e.text;
        status = RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        text = e.text;
        status = RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_SETUP_ERROR& e) {
        text = e.text;
        status = e.status;
    } catch (const DESIGN_INPUT_ERROR& e) {
        text = e.what();
        status = RTM_HOST_EXIT_BAD_INPUT;
    } catch (const CFG_FILE_ERROR& e) {
        text = e.what();
        status = RTM_HOST_EXIT_BAD_INPUT;
    } catch (const std::bad_alloc&) {
        text = "out of memory";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = std::string("internal error: ") + e.what();
    }
    Tcl_SetObjResult(interp, l_tcl_text(text));
    Tcl_SetErrorCode(interp, "RTMHOST", "EXIT", std::to_string(status).c_str(), nullptr);
    return TCL_ERROR;
}

std::vector<std::string> l_tcl_args(int objc, Tcl_Obj* const objv[])
{
    std::vector<std::string> args;
    for (int i = 0; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
    return args;
}

// rtmhost_analyze ?--corner NAME?: the open design's timing as a dict
//   clocks {NAME {period_ps P fmax_mhz F setup_wns_ps S hold_wns_ps H} ...}
//   corners {NAME {setup_wns_ps S hold_wns_ps H} ...}
//   setup_wns_ps S hold_wns_ps H
// the figures of rtm-host analyze (fmax and slacks "N/A" where it prints so).
int l_tcl_analyze(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_tcl_guard(interp, [&] {
        const std::vector<std::string> args = l_tcl_args(objc, objv);
        std::string corner;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--corner" || i + 1 >= args.size() || !corner.empty())
                throw RTM_HOST_USAGE_ERROR{"usage: rtmhost_analyze ?--corner NAME?"};
            corner = args[++i];
        }
        DESIGN_SESSION& session = l_tcl_session();
        const std::string& path = s_tcl_design->path;
        DESIGN_TIMING& timing = session.timing();
        const std::vector<const TDB_CORNER*> corners = rtm_host_select_corners(timing, corner, path);
        std::string lines;
        int setup = TDB_UNCONSTRAINED_SLACK, hold = TDB_UNCONSTRAINED_SLACK;
        std::vector<RTM_HOST_CLOCK_TIMING> per_clock;
        std::vector<RTM_HOST_CORNER_TIMING> per_corner;
        if (!rtm_host_clock_timing_lines(session.design(), timing, corners, "", lines, &setup, &hold, &per_clock))
            throw RTM_HOST_SETUP_ERROR{"rtmhost_analyze: the timing analysis failed", RTM_HOST_EXIT_FAILED};
        rtm_host_corner_timing_lines(session.design(), timing, corners, lines, &per_corner);
        Tcl_Obj* clocks = Tcl_NewDictObj();
        for (size_t c = 0; c < per_clock.size(); ++c) {
            Tcl_Obj* k = Tcl_NewDictObj();
            l_dict_put(k, "period_ps", Tcl_NewIntObj(session.design().clocks[c].period));
            l_dict_put(k, "fmax_mhz", l_tcl_fmax(per_clock[c]));
            l_dict_put(k, "setup_wns_ps", l_tcl_slack(per_clock[c].setup));
            l_dict_put(k, "hold_wns_ps", l_tcl_slack(per_clock[c].hold));
            Tcl_DictObjPut(nullptr, clocks, l_tcl_text(session.design().clocks[c].name), k);
        }
        Tcl_Obj* corner_dict = Tcl_NewDictObj();
        for (const RTM_HOST_CORNER_TIMING& c : per_corner) {
            Tcl_Obj* k = Tcl_NewDictObj();
            l_dict_put(k, "setup_wns_ps", l_tcl_slack(c.setup));
            l_dict_put(k, "hold_wns_ps", l_tcl_slack(c.hold));
            Tcl_DictObjPut(nullptr, corner_dict, l_tcl_text(c.name), k);
        }
        Tcl_Obj* result = Tcl_NewDictObj();
        l_dict_put(result, "clocks", clocks);
        l_dict_put(result, "corners", corner_dict);
        l_dict_put(result, "setup_wns_ps", l_tcl_slack(setup));
        l_dict_put(result, "hold_wns_ps", l_tcl_slack(hold));
        Tcl_SetObjResult(interp, result);
        return TCL_OK;
    });
}

// The summary of a successful request as a dict.
Tcl_Obj* l_tcl_summary(const L_SUMMARY& s)
{
    Tcl_Obj* clocks = Tcl_NewDictObj();
    for (const L_CLOCK_SUMMARY& k : s.clocks) {
        Tcl_Obj* c = Tcl_NewDictObj();
        l_dict_put(c, "target_ps", Tcl_NewIntObj(k.period));
        l_dict_put(c, "fmax_before_mhz", l_tcl_fmax(k.before));
        l_dict_put(c, "fmax_after_mhz", l_tcl_fmax(k.after));
        l_dict_put(c, "gain_percent",
                   k.has_gain_percent ? Tcl_NewDoubleObj(std::round(k.gain_percent * 10.0) / 10.0)
                                      : l_tcl_text(k.measured ? "0.0" : "N/A"));
        l_dict_put(c, "setup_wns_before_ps", l_tcl_slack(k.before.setup));
        l_dict_put(c, "hold_wns_before_ps", l_tcl_slack(k.before.hold));
        l_dict_put(c, "setup_wns_ps", l_tcl_slack(k.after.setup));
        l_dict_put(c, "hold_wns_ps", l_tcl_slack(k.after.hold));
        l_dict_put(c, "limit", l_tcl_text(k.reason));
        Tcl_DictObjPut(nullptr, clocks, l_tcl_text(k.name), c);
    }
    Tcl_Obj* registers = Tcl_NewDictObj();
    l_dict_put(registers, "moves", Tcl_NewIntObj(s.moves.empty() ? 0 : std::atoi(s.moves.c_str())));
    l_dict_put(registers, "before", Tcl_NewIntObj(static_cast<int>(s.registers_before)));
    l_dict_put(registers, "after", Tcl_NewIntObj(static_cast<int>(s.registers_after)));
    l_dict_put(registers, "new", Tcl_NewIntObj(s.placed));
    l_dict_put(registers, "removed", Tcl_NewIntObj(s.removed));
    l_dict_put(registers, "in_routing_elements", Tcl_NewIntObj(s.in_elements));
    Tcl_Obj* cycles = Tcl_NewDictObj();
    for (const auto& [clock, count] : s.reset_cycles) l_dict_put(cycles, clock.c_str(), l_tcl_text(count));
    Tcl_Obj* files = Tcl_NewDictObj();
    l_dict_put(files, "report", l_tcl_text(s.files.report));
    l_dict_put(files, "design", l_tcl_text(s.files.out));
    l_dict_put(files, "blif", l_tcl_text(s.files.out_blif));
    l_dict_put(files, "database", l_tcl_text(s.files.db));
    l_dict_put(files, "json", l_tcl_text(s.files.json));
    Tcl_Obj* result = Tcl_NewDictObj();
    l_dict_put(result, "clocks", clocks);
    l_dict_put(result, "registers", registers);
    l_dict_put(result, "reset_cycles", cycles);
    l_dict_put(result, "run_time_s", Tcl_NewDoubleObj(std::round(s.seconds * 10.0) / 10.0));
    l_dict_put(result, "peak_memory_mb",
               Tcl_NewIntObj(static_cast<int>(std::lround(static_cast<double>(s.peak_bytes) / (1024.0 * 1024.0)))));
    l_dict_put(result, "files", files);
    return result;
}

// rtmhost_retime ?DESIGN? ?OPTIONS?: the request of rtm-host retime, with
// its options, on DESIGN or else the open design's file (with the --clock
// and --sdc it was opened with, under the command's own). It prints what
// rtm-host retime prints and returns the summary as a dict; the open
// design is then read from its file again. A request that fails is a Tcl
// error with its result line, -errorcode {RTMHOST EXIT STATUS}.
int l_tcl_retime(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_tcl_guard(interp, [&] {
        const std::vector<std::string> args = l_tcl_args(objc, objv);
        if (std::find(args.begin(), args.end(), "--ini") != args.end())
            throw RTM_HOST_USAGE_ERROR{"rtmhost_retime: --ini is for the whole command (rtm-host --ini FILE tcl ...); "
                                       "set a setting with rtm_cfg NAME VALUE"};
        L_OPTIONS o = l_parse(args, true);
        if (o.positional.size() > 1) throw RTM_HOST_USAGE_ERROR{"rtmhost_retime takes at most one design"};
        L_TCL_DESIGN& open = *s_tcl_design;
        std::string path;
        if (o.positional.empty()) {
            if (open.path.empty())
                throw RTM_HOST_USAGE_ERROR{"rtmhost_retime: no design is open (rtm-host tcl SCRIPT DESIGN, "
                                           "rtmhost_open_design FILE), and none is given"};
            path = open.path;
            for (const auto& [clock, period] : open.clocks) o.clocks.emplace(clock, period);
            if (o.sdc.empty()) o.sdc = open.sdc;
        } else {
            path = o.positional.front();
        }
        // What the script printed comes first: Tcl's channel and the C
        // stream buffer apart; then what earlier commands posted, which
        // the request would forget.
        Tcl_Flush(Tcl_GetStdChannel(TCL_STDOUT));
        l_tcl_print_messages();
        // The host services hold one design: the request's.
        open.session.reset();
        L_SUMMARY summary;
        std::string result;
        int status = RTM_HOST_EXIT_INTERNAL;
        // A request that stopped early leaves its phase open: the next one
        // starts with none.
        try {
            status = l_run_retime(o, path, rtm_host_phases().elapsed(), summary, result);
        } catch (...) {
            rtm_host_phases().end_all();
            std::fflush(stdout);
            l_tcl_reopen();
            throw;
        }
        rtm_host_phases().end_all();
        // The request printed its messages.
        msg_clear_records();
        std::fflush(stdout);
        l_tcl_reopen();
        if (status != RTM_HOST_EXIT_OK) {
            Tcl_SetObjResult(interp, l_tcl_text(result));
            Tcl_SetErrorCode(interp, "RTMHOST", "EXIT", std::to_string(status).c_str(), nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, l_tcl_summary(summary));
        return TCL_OK;
    });
}

// rtmhost_open_design FILE: FILE (BLIF or design file, its own clocks) in
// place of the open design; one that cannot be read leaves it open.
int l_tcl_open_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "FILE");
        return TCL_ERROR;
    }
    return l_tcl_guard(interp, [&] {
        const std::string path = Tcl_GetString(objv[1]);
        std::unique_ptr<DESIGN> design = rtm_host_load_design(path, {});
        DESIGN_TIMING timing = rtm_host_build_timing(*design, path);
        L_TCL_DESIGN& open = *s_tcl_design;
        open.session.reset();
        open.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        open.path = path;
        open.clocks.clear();
        open.sdc.clear();
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

}  // namespace

int rtm_host_retime(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse(args, true);
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{"retime needs exactly one design"};
    L_SUMMARY summary;
    std::string result;
    const int status = l_run_retime(o, o.positional.front(), 0.0, summary, result);
    if (status == RTM_HOST_EXIT_OK && rtm_host_verbosity() != RTM_HOST_QUIET)
        std::fputs(l_summary_text(summary).c_str(), stdout);
    return status;
}

namespace {

// The analysed lines of the netlist as it is now, each after `prefix`.
bool l_timing_lines(DESIGN_SESSION& session, const char* prefix, std::string& lines,
                    std::vector<RTM_HOST_CLOCK_TIMING>& per_clock)
{
    lines.clear();
    per_clock.clear();
    return rtm_host_clock_timing_lines(session.design(), session.timing(), l_all_corners(session.timing()), prefix,
                                       lines, nullptr, nullptr, &per_clock);
}

// What the host can ask the predictor about the netlist it left.
std::string l_prediction_counts(RTM_UTILITY& engine, const TDB_NETLIST& netlist)
{
    int adjusted = 0;
    for (int id = 0; id < netlist.get_edge_count(); ++id) {
        const TDB_EDGE* e = netlist.get_edge(id);
        if (e != nullptr && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK &&
            engine.get_previous_adjusted_skew_for_tdc_clock_edge(e) != 0)
            ++adjusted;
    }
    int dont_touch = 0, timing_nodes = 0;
    for (int id = 0; id < netlist.get_node_count(); ++id) {
        const TDB_NODE* n = netlist.get_node(id);
        if (n == nullptr || !(n->is_keeper() || STA_TDC_CLOCK_INTERFACE::has_a_clock(n))) continue;
        ++timing_nodes;
        if (engine.tdb_node_is_dont_touch(id)) ++dont_touch;
    }
    int disabled = 0, pairs = 0;
    const STA_CLOCK_UTIL* clocks = tdc_get_clock_util();
    const std::vector<int> ids = clocks != nullptr ? clocks->get_all_clock_ids() : std::vector<int>();
    for (int src : ids)
        for (int dst : ids) {
            ++pairs;
            if (engine.is_clock_transfer_disabled_in_racad(src, dst)) ++disabled;
        }
    char text[160];
    std::snprintf(text, sizeof text,
                  "prediction: %d clock edges adjusted, %d of %d timing nodes don't-touch, %d of %d clock transfers "
                  "disabled\n",
                  adjusted, dont_touch, timing_nodes, disabled, pairs);
    return text;
}

// The clock-edge delays of a prediction come off: the analysis must give
// the analysed lines again.
bool l_remove_and_check(RTM_UTILITY& engine, DESIGN_SESSION& session, const std::string& analysed, bool quiet)
{
    engine.remove_retiming_aware_timing_prediction_clock_delays(false, false);
    if (l_print_messages(quiet)) return false;
    std::string lines;
    std::vector<RTM_HOST_CLOCK_TIMING> per_clock;
    if (!l_timing_lines(session, "analysed: ", lines, per_clock) || lines != analysed) {
        std::printf("predict: the prediction's clock-edge delays did not come off\n");
        return false;
    }
    return true;
}

}  // namespace

int rtm_host_predict(const std::vector<std::string>& args)
{
    // The two flags of this command; the rest is parsed as retime's options.
    bool router = false;
    bool retime = false;
    std::vector<std::string> rest;
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool flag = i > 0 && (args[i] == "--router" || args[i] == "--retime");
        // The value of an option that takes one is never a flag.
        const bool is_value = i > 1 && !args[i - 1].empty() && args[i - 1][0] == '-' && args[i - 1] != "--router" &&
                              args[i - 1] != "--retime";
        if (flag && !is_value) {
            rtm_host_take_once(given, args[i]);
            (args[i] == "--router" ? router : retime) = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    const L_OPTIONS o = l_parse(rest, true);
    for (const std::pair<const char*, const std::string*>& output :
         {std::make_pair("--out", &o.out), std::make_pair("--out-blif", &o.out_blif),
          std::make_pair("--report", &o.report)})
        if (!output.second->empty())
            throw RTM_HOST_USAGE_ERROR{std::string("unknown option '") + output.first + "' for predict"};
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{"predict needs exactly one design"};
    const bool quiet = rtm_host_verbosity() == RTM_HOST_QUIET;
    const std::string& path = o.positional.front();
    rtm_host_use_db_dir(o.db);
    const RTM_HOST_DB_LOCK db_lock(o.db_wait);

    l_host_interpreter(false);
    const RTM_UTILITY_FACTORY_FN factory = l_load_engine(o.engine);
    std::unique_ptr<DESIGN_SESSION> session = l_open(path, o.clocks, o.sdc, L_REQUEST_ANY);
    // The comparison retimes post-fit: refused before the prediction runs.
    if (retime) rtm_host_require_stage(session->design(), path, DESIGN_STAGE_ROUTED, "predict --retime");
    RTM_HOST_COMPILE_STEP compile_step(path, "predict");

    // 1. The analysed lines.
    std::string analysed;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_analysed;
    if (!l_timing_lines(*session, "analysed: ", analysed, timing_analysed)) return RTM_HOST_EXIT_FAILED;
    if (!quiet) std::fputs(analysed.c_str(), stdout);

    // 2. to 6. The placer's call and, with --router, the router's.
    msg_clear_records();
    std::unique_ptr<RTM_UTILITY> engine(factory(&session->env()));
    if (engine == nullptr) {
        l_print_messages(quiet);
        std::printf("predict: the engine could not be created\n");
        return RTM_HOST_EXIT_INTERNAL;
    }
    // The predictor goes with the engine on every way out.
    struct L_CLEANUP
    {
        std::unique_ptr<RTM_UTILITY>& engine;
        ~L_CLEANUP()
        {
            engine->cleanup_retiming_aware_timing_ptr();
            engine.reset();
        }
    } cleanup{engine};

    std::vector<RTM_HOST_CLOCK_TIMING> timing_predicted;
    for (const bool router_call : {false, true}) {
        if (router_call && !router) break;
        engine->setup_retiming_aware_timing_ptr();
        engine->setup_retiming_aware_timing_parameters(router_call);
        engine->run_retiming_aware_timing_prediction();
        if (l_print_messages(quiet)) {
            std::printf("predict: stopped by an internal error\n");
            return RTM_HOST_EXIT_INTERNAL;
        }
        std::string predicted;
        const char* prefix = router_call ? "predicted (router): " : "predicted (placer): ";
        if (!l_timing_lines(*session, prefix, predicted, timing_predicted)) return RTM_HOST_EXIT_FAILED;
        if (!quiet) std::fputs(predicted.c_str(), stdout);
        const std::string counts = l_prediction_counts(*engine, *session->timing().netlist);
        if (l_print_messages(quiet)) {
            std::printf("predict: stopped by an internal error\n");
            return RTM_HOST_EXIT_INTERNAL;
        }
        if (!quiet) std::fputs(counts.c_str(), stdout);
        if (!l_remove_and_check(*engine, *session, analysed, quiet)) return RTM_HOST_EXIT_INTERNAL;
    }

    // 7. A retiming of a fresh copy of the design, for comparison.
    std::vector<RTM_HOST_CLOCK_TIMING> timing_retimed;
    if (retime) {
        std::unique_ptr<DESIGN_SESSION> copy = l_open(path, o.clocks, o.sdc, L_REQUEST_POST_FIT);
        bool result = false;
        {
            std::unique_ptr<RTM_UTILITY> retimer(factory(&copy->env()));
            if (retimer != nullptr) result = retimer->retime();
        }
        if (l_print_messages(quiet)) {
            std::printf("predict: the retiming stopped by an internal error\n");
            return RTM_HOST_EXIT_INTERNAL;
        }
        if (!result) {
            std::printf("predict: the retimer reported failure\n");
            return RTM_HOST_EXIT_FAILED;
        }
        DESIGN_TIMING edited = design_build_timing(copy->design());
        std::string retimed;
        if (!rtm_host_clock_timing_lines(copy->design(), edited, l_all_corners(edited), "retimed: ", retimed, nullptr,
                                         nullptr, &timing_retimed))
            return RTM_HOST_EXIT_FAILED;
        if (!quiet) std::fputs(retimed.c_str(), stdout);
    }

    // 8. Per clock, analysed against predicted (and retimed).
    const std::vector<DESIGN_CLOCK>& clocks = session->design().clocks;
    for (size_t c = 0; c < clocks.size() && c < timing_analysed.size() && c < timing_predicted.size(); ++c) {
        std::string line = "clock " + clocks[c].name + ": analysed " +
                           STA_TIMER_ENGINE::format_fmax(timing_analysed[c].min_period, timing_analysed[c].self) +
                           ", predicted " +
                           STA_TIMER_ENGINE::format_fmax(timing_predicted[c].min_period, timing_predicted[c].self);
        if (c < timing_retimed.size())
            line += ", retimed " + STA_TIMER_ENGINE::format_fmax(timing_retimed[c].min_period, timing_retimed[c].self);
        std::printf("%s\n", line.c_str());
    }
    compile_step.finish(std::string());
    std::printf("predict: succeeded\n");
    return RTM_HOST_EXIT_OK;
}

int rtm_host_tcl(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse(args, false);
    if (o.positional.empty() || o.positional.size() > 2)
        throw RTM_HOST_USAGE_ERROR{"tcl needs a script and at most one design"};
    const std::string& script = o.positional.front();
    if (::access(script.c_str(), R_OK) != 0) throw RTM_HOST_USAGE_ERROR{"tcl: cannot read the script " + script};

    Tcl_Interp* interp = l_host_interpreter(true);
    l_load_engine(o.engine);
    // Without a design the project is open with an empty one.
    L_TCL_DESIGN open;
    if (o.positional.size() == 2) {
        open.path = o.positional[1];
        open.clocks = o.clocks;
        open.sdc = o.sdc;
        open.session = l_open(open.path, open.clocks, open.sdc, L_REQUEST_ANY);
    } else {
        open.session = DESIGN_SESSION::open_empty();
    }
    s_tcl_design = &open;
    struct L_FORGET
    {
        ~L_FORGET() { s_tcl_design = nullptr; }
    } forget;
    Tcl_CreateObjCommand(interp, "rtmhost_open_design", l_tcl_open_design, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "rtmhost_analyze", l_tcl_analyze, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "rtmhost_retime", l_tcl_retime, nullptr, nullptr);

    // The engine declared its package as a static package when it loaded.
    if (Tcl_Eval(interp, "load {} Rtm_internal") != TCL_OK)
        throw RTM_HOST_SETUP_ERROR{std::string("rtm-host: cannot load the engine's Tcl package: ") +
                                       Tcl_GetStringResult(interp),
                                   RTM_HOST_EXIT_INTERNAL};
    s_tcl_internal_error = false;
    const int status = Tcl_EvalFile(interp, script.c_str());
    Tcl_Flush(Tcl_GetStdChannel(TCL_STDOUT));
    l_tcl_print_messages();
    std::fflush(stdout);
    if (s_tcl_internal_error) {
        std::printf("tcl: stopped by an internal error\n");
        return RTM_HOST_EXIT_INTERNAL;
    }
    if (status != TCL_OK) {
        // "SCRIPT:LINE: message", the line of the script's command that
        // failed, then Tcl's trace of where inside it.
        Tcl_Obj* options = Tcl_GetReturnOptions(interp, status);
        Tcl_IncrRefCount(options);
        Tcl_Obj* line = nullptr;
        Tcl_Obj* info = nullptr;
        Tcl_DictObjGet(nullptr, options, l_tcl_text("-errorline"), &line);
        Tcl_DictObjGet(nullptr, options, l_tcl_text("-errorinfo"), &info);
        const std::string where = script + (line != nullptr ? std::string(":") + Tcl_GetString(line) : std::string());
        const std::string message = status == TCL_ERROR ? Tcl_GetStringResult(interp)
                                                        : "unexpected " + std::string(status == TCL_BREAK ? "break"
                                                                                      : status == TCL_CONTINUE
                                                                                          ? "continue"
                                                                                          : "return code");
        std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
        if (status == TCL_ERROR && info != nullptr) {
            const std::string trace = Tcl_GetString(info);
            const size_t first = trace.find('\n');
            if (first != std::string::npos) std::fprintf(stderr, "%s\n", trace.substr(first + 1).c_str());
        }
        Tcl_DecrRefCount(options);
        return RTM_HOST_EXIT_BAD_INPUT;
    }
    return RTM_HOST_EXIT_OK;
}

// --- rtm-host depop ----------------------------------------------------------

namespace {

struct L_DEPOP_OPTIONS
{
    std::string design;
    std::map<std::string, int> clocks;
    bool candidates = false;
    std::vector<std::string> forced;
    bool restrictions_only = false;
    bool undo = false;
    int region_clock_limit = 0;  // 0: the design's
    std::string out, out_blif, report, engine, db = "db";
};

L_DEPOP_OPTIONS l_parse_depop(const std::vector<std::string>& args)
{
    L_DEPOP_OPTIONS o;
    std::set<std::string> given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
            if (a != "--clock" && a != "--ini" && a != "--force") rtm_host_take_once(given, a);
            return args[++i];
        };
        if (a == "--clock") {
            rtm_host_parse_clock(value(), o.clocks);
        } else if (a == "--mode") {
            const std::string& mode = value();
            if (mode != "forced" && mode != "candidates")
                throw RTM_HOST_USAGE_ERROR{"depop: --mode must be forced or candidates, not '" + mode + "'"};
            o.candidates = mode == "candidates";
        } else if (a == "--force") {
            o.forced.push_back(value());
        } else if (a == "--region-clock-limit") {
            const std::string& text = value();
            char* end = nullptr;
            const long limit = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || limit < 1 || limit > 64)
                throw RTM_HOST_USAGE_ERROR{"depop: --region-clock-limit must be an integer from 1 to 64, not '" + text +
                                           "'"};
            o.region_clock_limit = static_cast<int>(limit);
        } else if (a == "--out") {
            o.out = value();
        } else if (a == "--out-blif") {
            o.out_blif = value();
        } else if (a == "--report") {
            o.report = value();
        } else if (a == "--engine") {
            o.engine = value();
        } else if (a == "--db") {
            o.db = value();
        } else if (a == "--ini") {
            rtm_host_load_settings_file(value());
        } else if (a == "--restrictions-only" || a == "--undo") {
            rtm_host_take_once(given, a);
            (a == "--undo" ? o.undo : o.restrictions_only) = true;
        } else if (!a.empty() && a[0] == '-') {
            throw RTM_HOST_USAGE_ERROR{"unknown option '" + a + "' for depop"};
        } else if (o.design.empty()) {
            o.design = a;
        } else {
            throw RTM_HOST_USAGE_ERROR{"depop needs exactly one design"};
        }
    }
    if (o.design.empty()) throw RTM_HOST_USAGE_ERROR{"depop needs exactly one design"};
    if (o.restrictions_only && (!o.out.empty() || !o.out_blif.empty()))
        throw RTM_HOST_USAGE_ERROR{"depop: --restrictions-only writes only --report"};
    if (o.restrictions_only && o.undo) throw RTM_HOST_USAGE_ERROR{"depop: --restrictions-only and --undo exclude each other"};
    return o;
}

// The flip-flop of that name, else null.
CDB_ATOM_NODE* l_find_ff(const DESIGN& design, const std::string& name)
{
    for (CDB_ATOM_NODE* a : design.atoms->nodes())
        if (a->is_ff() && a->get_string_hpath() == name) return a;
    return nullptr;
}

// The routing gid of the top-level device port on a periphery/core
// register's periphery side: the output driving its data input (p2c), or the
// first input it drives (c2p); DEV_ILLEGAL_GLOBAL_ID unless the term maps to
// exactly one device port.
unsigned int l_periphery_port_gid(const DESIGN& design, const CDB_ATOM_NODE* reg, bool p2c)
{
    const U2B2_PORT_MAP_DB* db = DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db();
    U2B2_PORT_MAP_CONTAINER ids;
    if (p2c) {
        const CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_IPORT_D, 0);
        const CDB_ATOM_OTERM* src = d != nullptr ? d->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (src == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
        ids = db->get(U2B2_LOGICAL_PORT_FACTORY::create(src), U2B2_PORT_MAP_TOP_LEVEL);
    } else {
        const CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        const CDB_ATOM_ITERM* sink = q != nullptr ? q->get_first_fanout(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (sink == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
        ids = db->get(U2B2_LOGICAL_PORT_FACTORY::create(sink), U2B2_PORT_MAP_TOP_LEVEL);
    }
    if (!ids.is_single_elem()) return DEV_ILLEGAL_GLOBAL_ID;
    return cut_dev_obtain_dygr_dbcm_util(design.device->get_die_info()->get_dygr_die_info())
        .get_top_level_dygr_port_gid(ids.get_single_elem());
}

// The plan stage's periphery and core registers: a flip-flop whose instance
// asks for periphery-to-core depopulation (847 = 2) and whose data input
// comes from a periphery atom gets "P2C_DRIX" = "P2C"; one that asks for
// core-to-periphery depopulation (849 = 2) and feeds a periphery atom gets
// "C2P". Returns the counts (P2C, C2P).
std::pair<int, int> l_tag_periphery_registers(const DESIGN& design)
{
    constexpr int depopulation_on = 2;
    auto asks = [](const CDB_ATOM_NODE* a, int variable) {
        const HDB_INSTANCE_NAME* name = a->get_instance_name();
        if (name == nullptr) return false;
        const auto* option = HDB_DERIVED_OPTION<int>::get_single_option(
            const_cast<HDB_INSTANCE_NAME*>(name)->get_option_interface(), ACF_VARIABLE_TYPE_ENUM{variable}, true);
        return option != nullptr && option->get_value() == depopulation_on;
    };
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    std::pair<int, int> counts{0, 0};
    for (const CDB_ATOM_NODE* a : design.atoms->nodes()) {
        if (!a->is_ff()) continue;
        const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D, 0);
        const CDB_ATOM_OTERM* src = d != nullptr ? d->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        const CDB_ATOM_OTERM* q = a->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        bool feeds_periphery = false;
        if (q != nullptr)
            for (const CDB_ATOM_ITERM* s : q->fanout(CDB_TRAVERSE::FLATTEN))
                feeds_periphery = feeds_periphery || CUT_ATOM_UTIL::must_be_in_periphery(s->get_my_node());
        const char* value = nullptr;
        if (asks(a, 847) && src != nullptr && CUT_ATOM_UTIL::must_be_in_periphery(src->get_my_node())) {
            value = "P2C";
            ++counts.first;
        } else if (asks(a, 849) && feeds_periphery) {
            value = "C2P";
            ++counts.second;
        }
        if (value != nullptr) a2c->set_atom_metadata(a, KSYM::use(4, "P2C_DRIX"), KSYM::use(4, value));
    }
    return counts;
}

// The register marks and locations of the design's flip-flops: (id, element
// kind, location) in atom order.
std::vector<std::tuple<int, int, int>> l_register_marks(const DESIGN& design)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const CDB_ATOM_NODE* a : design.atoms->nodes())
        if (a->is_ff()) out.emplace_back(a->get_id(), a->get_element_kind(), a->get_location_index());
    return out;
}

}  // namespace

int rtm_host_depop(const std::vector<std::string>& args)
{
    const L_DEPOP_OPTIONS o = l_parse_depop(args);
    const bool quiet = rtm_host_verbosity() == RTM_HOST_QUIET;
    rtm_host_check_outputs(o.design, {{"--out", o.out, ".design.json"},
                                      {"--out-blif", o.out_blif, ".blif"},
                                      {"--report", o.report, ""}});
    rtm_host_use_db_dir(o.db);
    const RTM_HOST_DB_LOCK db_lock(-1);

    // Bad input is found before the engine loads.
    std::unique_ptr<DESIGN> loaded = rtm_host_load_design(o.design, o.clocks);
    rtm_host_require_stage(*loaded, o.design, DESIGN_STAGE_ROUTED, "depop");
    if (loaded->atoms->get_routing().num_trees() == 0)
        throw RTM_HOST_USAGE_ERROR{o.design + ": depop needs a design with routes; this one has none"};
    for (const std::string& name : o.forced)
        if (l_find_ff(*loaded, name) == nullptr)
            throw RTM_HOST_USAGE_ERROR{"depop: --force " + name + " names no flip-flop of " + o.design};
    RTM_HOST_COMPILE_STEP compile_step(o.design, "depop");
    // The clock limit of a region's routing registers, for the run and the
    // written design.
    if (o.region_clock_limit > 0) loaded->device->set_drix_region_clock_limit(o.region_clock_limit);

    GEN_PHASE_TIMER& phases = rtm_host_phases();
    phases.begin("load");
    l_host_interpreter(false);
    const RTM_UTILITY_FACTORY_FN factory = l_load_engine(o.engine);
    DESIGN_TIMING loaded_timing = rtm_host_build_timing(*loaded, o.design);
    auto session = std::make_unique<DESIGN_SESSION>(std::move(loaded), std::move(loaded_timing));
    DESIGN& design = session->design();
    phases.end();

    std::string before;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_before;
    if (!l_timing_lines(*session, "before: ", before, timing_before)) return RTM_HOST_EXIT_FAILED;
    if (!quiet) std::fputs(before.c_str(), stdout);

    // Per-register assignments of the run: --force NAME is 1208 = 429.
    for (const std::string& name : o.forced) {
        const CDB_ATOM_OTERM* q = l_find_ff(design, name)->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        if (q == nullptr || q->get_instance_name() == nullptr)
            throw RTM_HOST_USAGE_ERROR{"depop: --force " + name + " has no register output"};
        const_cast<HDB_INSTANCE_NAME*>(q->get_instance_name())
            ->get_option_interface()
            ->set_enum(ACF_VARIABLE_TYPE_ENUM{1208}, static_cast<ACF_ENUM_VALUE_ENUM>(429));
    }
    // The stand-in router places no registers itself.
    if (cfg_get_value("fmorl_router_repop").empty()) cfg_set_value("fmorl_router_repop", "off");
    if (o.candidates) session->facade().get_drix_settings().m_rfpar = true;

    msg_clear_records();
    std::ostringstream messages;
    auto take_messages = [&] {
        for (const MSG_POSTED& m : msg_posted_messages()) {
            messages << l_message_line(m) << '\n';
            if (!quiet || m.type == MSG_POST_TYPE_ERROR) std::printf("%s\n", l_message_line(m).c_str());
        }
        const bool internal = msg_posted_internal_error_count() > 0;
        msg_clear_records();
        return internal;
    };
    std::unique_ptr<RTM_UTILITY> engine(factory(&session->env()));
    if (engine == nullptr || take_messages()) {
        std::printf("depop: stopped by an internal error\n");
        return RTM_HOST_EXIT_INTERNAL;
    }
    TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
    // A step that answered false, or an internal error, ends the run.
    std::string failed;
    auto step = [&](const char* name, bool ok) {
        if (take_messages()) throw RTM_HOST_SETUP_ERROR{"depop: stopped by an internal error", RTM_HOST_EXIT_INTERNAL};
        if (!ok && failed.empty()) failed = name;
        return ok;
    };

    // 1. Before analysis: the overrides and the restriction report.
    phases.begin("request");
    engine->apply_user_constraint_overrides();
    step("apply_user_constraint_overrides", true);
    RDB_REPORT* report = RDB_REPORT::get_report(session->facade().get_revision_name(), RDB_REPORT_TYPE_COMPILE);
    if (report == nullptr) {
        report = new RDB_REPORT();
        RDB_REPORT::add_report(session->facade().get_revision_name(), RDB_REPORT_TYPE_COMPILE, report);
    }
    if (report->get_main_folder() == nullptr)
        report->add_main_folder(new RDB_FOLDER_OBJECT(rdb_report_type_to_string(RDB_REPORT_TYPE_COMPILE)));
    auto* table = new RDB_TABLE_OBJECT("Tesso-Register Restrictions");
    report->get_main_folder()->append(table);
    step("generate_tesso_reg_restriction_report", engine->generate_tesso_reg_restriction_report(table) == 1);
    const std::string table_text = rdb_render_text(*table);
    if (!quiet) std::fputs(table_text.c_str(), stdout);
    auto write_report = [&](const std::string& after) {
        if (o.report.empty()) return;
        std::string text = before + table_text + messages.str() + after;
        rtm_host_write_all({{o.report, text}});
    };
    if (o.restrictions_only) {
        phases.end();
        write_report("");
        std::printf("depop: restriction report only\n");
        return RTM_HOST_EXIT_OK;
    }

    // 2. The placement stage: flip-flops leave their sites, as before final
    // placement; the placer keeps the sites.
    const std::vector<std::tuple<int, int, int>> marks_before = l_register_marks(design);
    std::map<int, int> sites;
    for (CDB_ATOM_NODE* a : design.atoms->nodes())
        if (a->is_ff()) {
            sites[a->get_id()] = a->get_location_index();
            a->set_location_index(-1);
        }
    auto place_back = [&] {
        for (CDB_ATOM_NODE* a : design.atoms->nodes()) {
            if (!a->is_ff() || CUT_ATOM_UTIL::is_drix_marked_reg(a) || a->get_location_index() != -1) continue;
            const auto it = sites.find(a->get_id());
            if (it != sites.end()) a->set_location_index(it->second);
        }
    };
    const std::pair<int, int> periphery = l_tag_periphery_registers(design);
    if (periphery.first + periphery.second != 0)
        std::printf("depop: %d periphery register%s (%d P2C, %d C2P)\n", periphery.first + periphery.second,
                    periphery.first + periphery.second == 1 ? "" : "s", periphery.first, periphery.second);
    int marked = 0, single_fanout_dups = 0, repop_dups = 0, placed = 0;
    DESIGN_HOLD_FIX hold_fix;
    try {
        if (o.candidates) {
            RTM_UTILITY::ATOM_LIST list;
            if (step("create_candidate_list", engine->create_candidate_list(taint, list) == 1))
                step("depopulate_atoms", engine->depopulate_atoms(list, taint) == 1);
        } else {
            step("depopulate_atom_netlist", engine->depopulate_atom_netlist(taint) == 1);
        }
        for (const CDB_ATOM_NODE* a : design.atoms->nodes()) marked += CUT_ATOM_UTIL::is_drix_marked_reg(a) ? 1 : 0;
        if (o.undo && failed.empty()) {
            std::printf("depop: %d register%s marked\n", marked, marked == 1 ? "" : "s");
            engine->undepopulate_atom_netlist(taint);
            step("undepopulate_atom_netlist", true);
            place_back();
            const bool same = l_register_marks(design) == marks_before;
            phases.end();
            std::printf("depop: undo: the register marks and locations are %s the input's\n",
                        same ? "those of" : "not all those of");
            std::vector<std::pair<std::string, std::string>> files;
            if (!o.out.empty()) files.emplace_back(o.out, design_write_text(design));
            if (!o.out_blif.empty()) files.emplace_back(o.out_blif, blif_write_text(design, o.out_blif));
            if (!o.report.empty()) files.emplace_back(o.report, before + table_text + messages.str());
            rtm_host_write_all(files);
            compile_step.finish(o.out);
            std::printf("depop: succeeded\n");
            return RTM_HOST_EXIT_OK;
        }
        if (failed.empty()) {
            single_fanout_dups = static_cast<int>(engine->enforce_single_fanout_drix_topology().size());
            step("enforce_single_fanout_drix_topology", true);
        }
        place_back();

        // 3. Placements without routing, the route stage, repopulation.
        if (failed.empty()) {
            step("repopulate_carry_chain_drix_with_no_routing", engine->repopulate_carry_chain_drix_with_no_routing());
            step("repopulate_lutram_drix_with_no_routing", engine->repopulate_lutram_drix_with_no_routing());
            step("repopulate_drix_latches_with_no_routing", (engine->repopulate_drix_latches_with_no_routing(), true));
            step("repopulate_p2c_c2p_drix_with_no_routing", engine->repopulate_p2c_c2p_drix_with_no_routing());
        }
        if (failed.empty()) {
            design_route_around_marked_registers(design);
            KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("routed");
            RTM_UTILITY::ATOM_LIST created;
            step("repopulate_atom_netlist", engine->repopulate_atom_netlist(created) == 1);
            repop_dups = static_cast<int>(created.size());
            // The dedicated lists of the periphery/core metadata, with the
            // top-level device port of each register's periphery side.
            RTM_UTILITY::ATOM_LIST p2c, c2p, pib_eram;
            RTM_UTILITY::ATOM_COUNT_MAP p2c_ports, c2p_ports;
            A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
            if (a2c != nullptr)
                for (CDB_ATOM_NODE* a : design.atoms->nodes()) {
                    const KSYM value = a2c->get_atom_metadata(a, KSYM::use(4, "P2C_DRIX"));
                    if (value == KSYM::use(4, "PIB_ERAM_C2P_ORIG")) pib_eram.push_back(a);
                    const bool is_p2c = value == KSYM::use(4, "P2C");
                    if (!is_p2c && value != KSYM::use(4, "C2P")) continue;
                    const unsigned int port = l_periphery_port_gid(design, a, is_p2c);
                    if (port == DEV_ILLEGAL_GLOBAL_ID) {
                        std::printf("depop: %s register %s has no top-level device port; left to repopulation\n",
                                    is_p2c ? "P2C" : "C2P", a->get_string_hpath().c_str());
                        continue;
                    }
                    (is_p2c ? p2c : c2p).push_back(a);
                    (is_p2c ? p2c_ports : c2p_ports)[a] = port;
                }
            if (failed.empty() &&
                step("dedicated_repopulate_atoms", engine->dedicated_repopulate_atoms(p2c, p2c_ports, c2p, c2p_ports)))
                for (const RTM_UTILITY::ATOM_LIST* list : {&p2c, &c2p})
                    for (CDB_ATOM_NODE* a : *list) {
                        const unsigned int port = (list == &p2c ? p2c_ports : c2p_ports).at(a);
                        const unsigned int at = static_cast<unsigned int>(a->get_location_index());
                        std::printf("depop: %s register %s at %s, nearest its device port %s\n",
                                    list == &p2c ? "P2C" : "C2P", a->get_string_hpath().c_str(),
                                    design.device->get_location_string(at).c_str(),
                                    design.device->get_location_string(port).c_str());
                    }
            if (failed.empty() && !pib_eram.empty()) {
                CDB_RE_ROUTING_MODIFIER modifier(design.atoms->get_routing(), "pib_eram_repopulation");
                repop_dups +=
                    static_cast<int>(engine->dedicated_repopulate_pib_eram_c2p_core_atoms(pib_eram, &modifier).size());
                step("dedicated_repopulate_pib_eram_c2p_core_atoms", true);
            }
            // The route commit.
            design_update_routes_at_routing_registers(design);
            for (const CDB_ATOM_NODE* a : design.atoms->nodes())
                placed += CUT_ATOM_UTIL::is_drix_marked_reg(a) &&
                                  design.device->is_routing_gid(static_cast<unsigned int>(a->get_location_index()))
                              ? 1
                              : 0;
            // A register-aware router closes hold with the registers at
            // their routing elements, as it does after routing.
            if (failed.empty()) hold_fix = design_fix_hold(design);
        }
    } catch (const RTM_HOST_SETUP_ERROR& e) {
        std::printf("%s\n", e.text.c_str());
        return e.status;
    }
    phases.end();
    if (!failed.empty()) {
        std::printf("depop: %s answered false; nothing written\n", failed.c_str());
        return RTM_HOST_EXIT_FAILED;
    }
    std::printf("depop: %d register%s marked, %d duplicate%s for single fanout\n", marked, marked == 1 ? "" : "s",
                single_fanout_dups, single_fanout_dups == 1 ? "" : "s");
    std::printf("repop: %d register%s placed in routing elements, %d duplicate%s\n", placed, placed == 1 ? "" : "s",
                repop_dups, repop_dups == 1 ? "" : "s");
    std::printf("%s\n", rtm_host_hold_fix_text(hold_fix).c_str());

    DESIGN_TIMING edited = design_build_timing(design);
    std::string after;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_after;
    if (!rtm_host_clock_timing_lines(design, edited, l_all_corners(edited), "after: ", after, nullptr, nullptr,
                                     &timing_after))
        return RTM_HOST_EXIT_FAILED;
    if (!quiet) std::fputs(after.c_str(), stdout);
    std::vector<std::pair<std::string, std::string>> files;
    if (!o.out.empty()) files.emplace_back(o.out, design_write_text(design));
    if (!o.out_blif.empty()) files.emplace_back(o.out_blif, blif_write_text(design, o.out_blif));
    if (!o.report.empty()) files.emplace_back(o.report, before + table_text + messages.str() + after);
    rtm_host_write_all(files);
    compile_step.finish(o.out);
    std::printf("depop: succeeded\n");
    return RTM_HOST_EXIT_OK;
}
