#include "tools/rtm_host/rtm_host_engine.h"

#include <dlfcn.h>
#include <tcl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <sstream>

#include "host/cfg/cfg.h"
#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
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

}  // namespace

int rtm_host_retime(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse(args, true);
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{"retime needs exactly one design"};
    const std::string& path = o.positional.front();
    rtm_host_check_outputs(
        path, {{"--out", o.out, ".design.json"}, {"--out-blif", o.out_blif, ".blif"}, {"--report", o.report, ""}});
    rtm_host_use_db_dir(o.db);

    // The interpreter exists before the engine loads (its package is declared
    // at load); a bad engine is found before any work is done.
    l_host_interpreter(false);
    const RTM_UTILITY_FACTORY_FN factory = l_load_engine(o.engine);
    std::unique_ptr<DESIGN_SESSION> session = l_open(path, o.clocks, o.sdc);
    const std::vector<const TDB_CORNER*> corners = l_all_corners(session->timing());
    std::string before;
    if (!rtm_host_clock_timing_lines(session->design(), session->timing(), corners, "before: ", before, nullptr,
                                     nullptr))
        return RTM_HOST_EXIT_FAILED;
    std::fputs(before.c_str(), stdout);

    msg_clear_records();
    bool result = false;
    {
        std::unique_ptr<RTM_UTILITY> engine(factory(&session->env()));
        if (engine != nullptr) result = engine->retime();
    }

    std::ostringstream messages;
    for (const MSG_POSTED& m : msg_posted_messages()) messages << l_message_line(m) << '\n';
    std::fputs(messages.str().c_str(), stdout);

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
    std::fputs(reports.c_str(), stdout);

    // The timing after is the host's analysis of the edited design as it is
    // written (its routes brought in line with the moved registers by the
    // commit of the engine's routing editor): the engine keeps only the
    // corners it loaded up to date in the timing netlist it edited.
    DESIGN_TIMING edited = design_build_timing(session->design());
    std::string after;
    if (!rtm_host_clock_timing_lines(session->design(), edited, l_all_corners(edited), "after: ", after, nullptr,
                                     nullptr))
        return RTM_HOST_EXIT_FAILED;
    std::fputs(after.c_str(), stdout);

    // Every text is made before the first file is touched.
    std::vector<std::pair<std::string, std::string>> files;
    if (!o.out.empty()) files.emplace_back(o.out, design_write_text(session->design()));
    if (!o.out_blif.empty()) files.emplace_back(o.out_blif, blif_write_text(session->design(), o.out_blif));
    if (!o.report.empty())
        files.emplace_back(o.report, l_ends_with(o.report, ".html")
                                         ? l_report_html(revision, before, messages.str(), folders, after)
                                         : before + messages.str() + reports + after);
    // The project database is saved once every output is written and
    // before the first of them replaces its target.
    rtm_host_write_all(files, [] {
        if (!KHD_ROOT::get()->get_design("")->get_current_project_db()->save())
            throw RTM_HOST_WRITE_ERROR{"retime: cannot save the project database in " + gen_get_db_dir_path_string()};
    });
    std::printf("retime: succeeded\n");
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
