#include "tools/rtm_host/rtm_host_engine.h"

#include <dlfcn.h>
#include <tcl.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "host/rdb/rdb_titles.h"
#include "host/rtm_utility/rtm_utility.h"
#include "host/ztcl/ztcl.h"
#include "host/design/design_session.h"
#include "tools/rtm_host/rtm_host_common.h"
#include "tools/rtm_host/rtm_host_outputs.h"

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
        else if (!a.empty() && a[0] == '-')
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

std::unique_ptr<DESIGN_SESSION> l_open(const std::string& path, const std::map<std::string, int>& clocks,
                                       const std::string& sdc)
{
    std::unique_ptr<DESIGN> design = rtm_host_load_design(path, clocks, BLIF_PLACEMENT_WIRELENGTH, sdc);
    DESIGN_TIMING timing = rtm_host_build_timing(*design, path);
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

// The --report content as HTML: the lines as preformatted text around the
// reports.
std::string l_report_html(const std::string& revision, const std::string& before, const std::string& messages,
                          const std::vector<const RDB_FOLDER_OBJECT*>& folders, const std::string& after)
{
    const std::string title = "Retime report for " + revision;
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       rdb_html_escape_text(title) + "</title>\n</head>\n<body>\n";
    auto pre = [&](const std::string& text) { html += "<pre>" + rdb_html_escape_text(text) + "</pre>\n"; };
    pre(before + messages);
    for (const RDB_FOLDER_OBJECT* folder : folders) html += rdb_render_html_body(*folder);
    pre(after);
    return html + "</body>\n</html>\n";
}

// The first table titled `title` in the folders, searched depth first.
const RDB_TABLE_OBJECT* l_find_table(const RDB_FOLDER_OBJECT& folder, const std::string& title)
{
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* o = folder.get_object(i);
        if (o->get_type() == RDB_OBJECT_TYPE_TABLE && o->get_name() == title)
            return static_cast<const RDB_TABLE_OBJECT*>(o);
        if (o->get_type() == RDB_OBJECT_TYPE_FOLDER)
            if (const RDB_TABLE_OBJECT* t = l_find_table(*static_cast<const RDB_FOLDER_OBJECT*>(o), title)) return t;
    }
    return nullptr;
}

const RDB_TABLE_OBJECT* l_find_table(const std::vector<const RDB_FOLDER_OBJECT*>& folders, const std::string& title)
{
    for (const RDB_FOLDER_OBJECT* f : folders)
        if (const RDB_TABLE_OBJECT* t = l_find_table(*f, title)) return t;
    return nullptr;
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

struct L_RUN_FILES
{
    std::string report, out, out_blif, db;
};

// The summary of a successful request, lines "summary: ...": per clock the
// target, fmax before and after with the gain and the slacks after, and,
// when fmax did not rise, that it did not and what limits the critical
// chain; the registers moved; run time and peak memory; where the files
// went.
std::string l_summary(const DESIGN& design, const std::vector<RTM_HOST_CLOCK_TIMING>& before,
                      const std::vector<RTM_HOST_CLOCK_TIMING>& after,
                      const std::vector<const RDB_FOLDER_OBJECT*>& folders, const std::map<int, int>& registers_before,
                      double seconds, const L_RUN_FILES& files)
{
    std::string text;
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
        const std::string& name = design.clocks[c].name;
        const RTM_HOST_CLOCK_TIMING& b = before[c];
        const RTM_HOST_CLOCK_TIMING& a = after[c];
        const int period = design.clocks[c].period;
        const std::string fb = STA_TIMER_ENGINE::format_fmax(b.min_period, b.self);
        const std::string fa = STA_TIMER_ENGINE::format_fmax(a.min_period, a.self);
        std::string gain;
        bool gained = false;
        const bool measured = b.self || a.self;
        if (!measured) {
            gain = "no paths of its own";
        } else if (fb == fa) {
            gain = "no gain";
        } else if (b.self && a.self && b.min_period > 0.0 && a.min_period > 0.0) {
            const double percent = (b.min_period / a.min_period - 1.0) * 100.0;
            gain = l_format("%+.1f%%", percent);
            gained = percent > 0.0;
        } else {
            gain = "changed";
        }
        text += "summary: clock " + name + ": target " + l_format("%.3f ns", period / 1000.0) + " (" +
                l_format("%.2f MHz", 1e6 / period) + "), fmax " + fb + " -> " + fa + " (" + gain +
                "), after: setup WNS " + rtm_host_slack_text(a.setup) + ", hold WNS " + rtm_host_slack_text(a.hold) +
                "\n";
        const auto reason = reasons.find(name);
        const std::string why =
            reason == reasons.end() ? std::string() : "the critical chain is limited by " + reason->second;
        if (!gained && measured)
            text += "summary: clock " + name + ": fmax did not improve" + (why.empty() ? "" : ": " + why) + "\n";
        else if (!why.empty())
            text += "summary: clock " + name + ": " + why + "\n";
    }

    const std::map<int, int> registers_after = l_registers(design);
    int removed = 0, placed = 0, in_elements = 0;
    for (const auto& [id, location] : registers_before) {
        const auto it = registers_after.find(id);
        removed += it == registers_after.end() || it->second != location ? 1 : 0;
    }
    for (const auto& [id, location] : registers_after) {
        const auto it = registers_before.find(id);
        placed += it == registers_before.end() || it->second != location ? 1 : 0;
        in_elements += design.device->is_routing_gid(static_cast<unsigned int>(location)) ? 1 : 0;
    }
    // The engine's count of moves (one move may take a register across a
    // fan-in or fan-out and so change the count), then the host's count of
    // registers new or gone (a relocated one is both).
    std::string moves;
    if (const RDB_TABLE_OBJECT* stats = l_find_table(folders, "Internal Retiming Statistics"))
        for (size_t r = 1; r < stats->get_row_count() && stats->get_column_count() >= 2; ++r)
            if (stats->get_cell_text(r, 0) == "Number of cumulative register moves") moves = stats->get_cell_text(r, 1);
    text += "summary: registers: ";
    if ((moves.empty() || moves == "0") && removed == 0 && placed == 0)
        text += "none moved; " + std::to_string(registers_after.size()) + " registers";
    else
        text += (moves.empty() ? std::string() : moves + (moves == "1" ? " move; " : " moves; ")) +
                std::to_string(registers_before.size()) + " -> " + std::to_string(registers_after.size()) +
                " registers (" + std::to_string(placed) + " new, " + std::to_string(removed) + " removed)";
    text += ", " + std::to_string(in_elements) + " in routing elements; extra reset cycles: ";
    std::string cycles;
    if (const RDB_TABLE_OBJECT* reset = l_find_table(folders, RDB_FINAL_RESET_SEQUENCE))
        for (size_t r = 1; r < reset->get_row_count() && reset->get_column_count() >= 2; ++r)
            if (reset->get_cell_text(r, 1) != "0")
                cycles += (cycles.empty() ? "" : ", ") + reset->get_cell_text(r, 0) + " " + reset->get_cell_text(r, 1);
    text += (cycles.empty() ? std::string("none") : cycles) + "\n";

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    text += "summary: run time " + l_format("%.1f s", seconds) + ", peak memory " +
            l_format("%.0f MB", static_cast<double>(usage.ru_maxrss) / 1024.0) + "\n";

    std::string where;
    auto add = [&](const char* what, const std::string& path) {
        if (!path.empty()) where += (where.empty() ? "" : ", ") + std::string(what) + " " + path;
    };
    add("report", files.report);
    add("design", files.out);
    add("BLIF", files.out_blif);
    if (files.report.empty()) where += std::string(where.empty() ? "" : ", ") + "no report (--report FILE)";
    if (files.out.empty() && files.out_blif.empty())
        where += std::string(where.empty() ? "" : ", ") + "no design written (--out, --out-blif)";
    add("database", files.db);
    text += "summary: " + where + "\n";
    return text;
}

}  // namespace

int rtm_host_retime(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const L_OPTIONS o = l_parse(args, true);
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{"retime needs exactly one design"};
    const bool quiet = rtm_host_verbosity() == RTM_HOST_QUIET;
    const std::string& path = o.positional.front();
    rtm_host_check_outputs(
        path, {{"--out", o.out, ".design.json"}, {"--out-blif", o.out_blif, ".blif"}, {"--report", o.report, ""}});
    rtm_host_use_db_dir(o.db);
    // Held until the run ends: one run at a time reads and writes the models.
    const RTM_HOST_DB_LOCK db_lock(o.db_wait);

    // The interpreter exists before the engine loads (its package is declared
    // at load); a bad engine is found before any work is done.
    l_host_interpreter(false);
    const RTM_UTILITY_FACTORY_FN factory = l_load_engine(o.engine);
    std::unique_ptr<DESIGN_SESSION> session = l_open(path, o.clocks, o.sdc);
    const std::vector<const TDB_CORNER*> corners = l_all_corners(session->timing());
    std::string before;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_before;
    if (!rtm_host_clock_timing_lines(session->design(), session->timing(), corners, "before: ", before, nullptr,
                                     nullptr, &timing_before))
        return RTM_HOST_EXIT_FAILED;
    if (!quiet) std::fputs(before.c_str(), stdout);
    const std::map<int, int> registers_before = l_registers(session->design());

    msg_clear_records();
    bool result = false;
    {
        std::unique_ptr<RTM_UTILITY> engine(factory(&session->env()));
        if (engine != nullptr) result = engine->retime();
    }

    std::ostringstream messages;
    for (const MSG_POSTED& m : msg_posted_messages()) {
        messages << l_message_line(m) << '\n';
        if (!quiet || m.type == MSG_POST_TYPE_ERROR) std::printf("%s\n", l_message_line(m).c_str());
    }

    if (msg_posted_internal_error_count() > 0) {
        std::printf("retime: stopped by an internal error\n");
        return RTM_HOST_EXIT_INTERNAL;
    }
    if (!result) {
        std::printf("retime: the retimer reported failure\n");
        return RTM_HOST_EXIT_FAILED;
    }

    const std::string& revision = session->facade().get_revision_name();
    const std::vector<const RDB_FOLDER_OBJECT*> folders = l_revision_reports(revision);
    std::string reports;
    for (const RDB_FOLDER_OBJECT* folder : folders) reports += rdb_render_text(*folder);
    if (rtm_host_verbosity() == RTM_HOST_VERBOSE) std::fputs(reports.c_str(), stdout);

    // The timing after is the host's analysis of the edited design as it is
    // written (its routes brought in line with the moved registers by the
    // commit of the engine's routing editor): the engine keeps only the
    // corners it loaded up to date in the timing netlist it edited.
    DESIGN_TIMING edited = design_build_timing(session->design());
    std::string after;
    std::vector<RTM_HOST_CLOCK_TIMING> timing_after;
    if (!rtm_host_clock_timing_lines(session->design(), edited, l_all_corners(edited), "after: ", after, nullptr,
                                     nullptr, &timing_after))
        return RTM_HOST_EXIT_FAILED;
    if (!quiet) std::fputs(after.c_str(), stdout);

    // Every text is made before the first file is touched.
    std::vector<std::pair<std::string, std::string>> files;
    if (!o.out.empty()) files.emplace_back(o.out, design_write_text(session->design()));
    if (!o.out_blif.empty()) files.emplace_back(o.out_blif, blif_write_text(session->design(), o.out_blif));
    if (!o.report.empty())
        files.emplace_back(o.report, l_ends_with(o.report, ".html")
                                         ? l_report_html(revision, before, messages.str(), folders, after)
                                         : before + messages.str() + reports + after);
    // The project database is saved once every output is written and
    // before the first of them replaces its target. Its errors come after
    // the messages printed above, so the refusal carries them.
    rtm_host_write_all(files, [] {
        const size_t posted = msg_posted_messages().size();
        if (KHD_ROOT::get()->get_design("")->get_current_project_db()->save()) return;
        std::string why;
        const std::vector<MSG_POSTED> all = msg_posted_messages();
        for (size_t i = posted; i < all.size(); ++i)
            if (all[i].type == MSG_POST_TYPE_ERROR) why += (why.empty() ? ": " : "; ") + all[i].text;
        throw RTM_HOST_WRITE_ERROR{"retime: cannot save the project database in " + gen_get_db_dir_path_string() +
                                   why};
    });
    // An error posted along the way (a model file that could not be read
    // and was replaced, say) keeps the run from counting as a success.
    int errors = 0;
    for (const MSG_POSTED& m : msg_posted_messages()) errors += m.type == MSG_POST_TYPE_ERROR ? 1 : 0;
    if (errors > 0) {
        std::printf("retime: finished, but %d error%s posted\n", errors, errors == 1 ? " was" : "s were");
        return RTM_HOST_EXIT_BAD_INPUT;
    }
    std::printf("retime: succeeded\n");
    if (!quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fputs(l_summary(session->design(), timing_before, timing_after, folders, registers_before, seconds,
                             {o.report, o.out, o.out_blif, o.db})
                       .c_str(),
                   stdout);
    }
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
    std::unique_ptr<DESIGN_SESSION> session =
        o.positional.size() == 2 ? l_open(o.positional[1], o.clocks, o.sdc) : DESIGN_SESSION::open_empty();

    // The engine declared its package as a static package when it loaded.
    if (Tcl_Eval(interp, "load {} Rtm_internal") != TCL_OK)
        throw RTM_HOST_SETUP_ERROR{std::string("rtm-host: cannot load the engine's Tcl package: ") +
                                       Tcl_GetStringResult(interp),
                                   RTM_HOST_EXIT_INTERNAL};
    const int status = Tcl_EvalFile(interp, script.c_str());
    std::fflush(stdout);
    if (status != TCL_OK) {
        std::fprintf(stderr, "%s: %s\n", script.c_str(), Tcl_GetStringResult(interp));
        return RTM_HOST_EXIT_FAILED;
    }
    return RTM_HOST_EXIT_OK;
}
