// rtm-host: the command-line host. It sets up the stand-in host services,
// reads a design and drives the engine through its factory.
//
// Exit status: 0 success; 1 the request ran and returned failure; 2 bad input;
// 3 an internal error of the engine or the host.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "tools/rtm_host/rtm_host_common.h"
#include "tools/rtm_host/rtm_host_engine.h"
#include "tools/rtm_host/rtm_host_outputs.h"

#include "rtm_source_commit.h"

namespace {

void l_usage(FILE* out)
{
    std::fprintf(out, "usage: rtm-host [GLOBAL OPTIONS] COMMAND ...\n"
                      "       rtm-host COMMAND --help    (or: rtm-host help COMMAND)\n"
                      "       rtm-host --version\n"
                      "\n"
                      "commands:\n"
                      "  analyze DESIGN   timing analysis of a BLIF netlist or a *.design.json file\n"
                      "  import BLIF      place and route a BLIF netlist and write its design file\n"
                      "  retime DESIGN    post-fit retiming through the engine (librtm.so)\n"
                      "  tcl SCRIPT       run a Tcl script with the engine's package loaded\n"
                      "\n"
                      "global options (before or after COMMAND):\n"
                      "  --ini FILE   read settings (KEY=VALUE lines) before running COMMAND\n"
                      "  --threads N  at most N threads in parallel sections (default all cores)\n"
                      "  --debug CHANNEL[=LEVEL]\n"
                      "               enable debug messages of CHANNEL up to LEVEL (default 2);\n"
                      "               with channel rtm and the setting RTM_WRITE_LOG_FILE=on the\n"
                      "               engine writes rtm_debug.log in the current directory\n"
                      "  -q           print only the result: analyze its summary line, retime its\n"
                      "               error messages and result line, import nothing\n"
                      "  --verbose    retime also prints the full report on standard output\n"
                      "  -h, --help   this text; after COMMAND, that command's options\n"
                      "  --version    the version, source commit and build type\n");
}

// The options every command shares, in its help.
const char* const L_CLOCK_HELP = "  --clock NAME=PERIOD\n"
                                 "               the target of clock NAME: a period (5ns, 5000ps; plain numbers\n"
                                 "               are ns) or a frequency (200MHz); once per clock (default: the\n"
                                 "               design file's or the --sdc file's period, else 10 ns)\n"
                                 "  --sdc FILE   read timing constraints (create_clock, set_input_delay,\n"
                                 "               set_output_delay, set_false_path, set_multicycle_path; times in\n"
                                 "               ns) into the design; --clock periods win (default: none)\n";
const char* const L_PLACEMENT_HELP = "  --placement wirelength|file-order\n"
                                     "               how a BLIF netlist is placed (default wirelength)\n";
const char* const L_GLOBAL_HELP = "\nGlobal options (--ini, --threads, --debug, -q, --verbose): rtm-host --help.\n";

struct L_COMMAND_HELP
{
    const char* name;
    const char* usage;
    const char* text;
    const char* options;
    const char* example;
};

const L_COMMAND_HELP l_command_help[] = {
    {"analyze", "analyze DESIGN [OPTIONS]",
     "Setup and hold analysis of DESIGN, a BLIF netlist (placed and routed on the\n"
     "stand-in device first) or a *.design.json file. Prints per clock the fmax\n"
     "and the worst setup and hold slack over the corners, per corner the worst\n"
     "slacks over the clocks, then a summary line. A slack is measured against\n"
     "the clock's target period.\n",
     "  --corner NAME\n"
     "               analyse this corner only: slow, fast or slow_cold (default all)\n",
     "rtm-host analyze examples/iscas89/s5378.blif --clock clk=2ns"},
    {"import", "import BLIF -o|--out DESIGN.design.json [OPTIONS]",
     "Places and routes a BLIF netlist on the stand-in device and writes its\n"
     "design file, which analyze and retime read.\n",
     "  -o, --out FILE.design.json\n"
     "               the design file to write (required)\n",
     "rtm-host import examples/iscas89/s27.blif -o s27.design.json --clock clk=5ns"},
    {"retime", "retime DESIGN [OPTIONS]",
     "Post-fit retiming of DESIGN through the engine. Prints the timing before,\n"
     "the engine's messages, the timing after, the result line, then a summary:\n"
     "per clock the target, fmax before and after and the gain, the slacks after\n"
     "and what limits the critical chain; the registers moved; run time and peak\n"
     "memory; where the files went. The outputs are written only when the\n"
     "request succeeds, all of them or none. To choose a target, run analyze\n"
     "first and give a period below 1/fmax (a frequency above fmax).\n",
     "  --out FILE.design.json\n"
     "               write the retimed design file (default: not written)\n"
     "  --out-blif FILE.blif\n"
     "               write the retimed netlist as BLIF (default: not written)\n"
     "  --report FILE\n"
     "               write the full report, as HTML when FILE ends in .html\n"
     "               (default: not written; --verbose prints it)\n"
     "  --db DIR     the project database, where the engine keeps its models\n"
     "               between runs (default db, made when first used); one run\n"
     "               at a time holds DIR, and a second waits for the first\n"
     "  --db-wait SECONDS\n"
     "               give up after SECONDS of waiting for DIR (exit 2)\n"
     "               (default: wait as long as it takes)\n"
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n",
     "rtm-host --ini examples/power_up_dont_care.ini retime examples/iscas89/s5378.blif \\\n"
     "      --clock clk=2ns --out s5378.retimed.design.json --report s5378.retime.txt"},
    {"tcl", "tcl SCRIPT [DESIGN] [OPTIONS]",
     "Runs SCRIPT in the host's Tcl interpreter with DESIGN open (an empty design\n"
     "without one) and the engine's package loaded; a script error gives exit 1.\n",
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n",
     "rtm-host tcl script.tcl examples/iscas89/s27.blif"},
};

const L_COMMAND_HELP* l_find_command_help(const std::string& name)
{
    for (const L_COMMAND_HELP& h : l_command_help)
        if (name == h.name) return &h;
    return nullptr;
}

void l_command_usage(const L_COMMAND_HELP& h)
{
    const std::string name = h.name;
    const bool places = name == "analyze" || name == "import";
    std::printf("usage: rtm-host [GLOBAL OPTIONS] %s\n\n%s\noptions:\n%s%s%s", h.usage, h.text, h.options, L_CLOCK_HELP,
                places ? L_PLACEMENT_HELP : "");
    std::printf("\nexample:\n  %s\n%s", h.example, L_GLOBAL_HELP);
}

std::string l_lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// CHANNEL or CHANNEL=LEVEL, LEVEL a non-negative integer.
void l_enable_debug_channel(const std::string& value)
{
    const size_t eq = value.find('=');
    const std::string channel = value.substr(0, eq);
    int level = 2;
    if (eq != std::string::npos) {
        const std::string text = value.substr(eq + 1);
        char* end = nullptr;
        const long v = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
        if (v < 0 || v > 1000 || *end != '\0')
            throw RTM_HOST_USAGE_ERROR{"--debug: '" + text + "' is not a debug level"};
        level = static_cast<int>(v);
    }
    if (channel.empty()) throw RTM_HOST_USAGE_ERROR{"--debug needs a channel name"};
    const std::vector<std::string>& known = msg_known_debug_channels();
    if (std::find(known.begin(), known.end(), l_lower(channel)) == known.end()) {
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        std::fprintf(stderr, "rtm-host: warning: --debug: no debug channel '%s' (channels: %s)\n", channel.c_str(),
                     list.c_str());
    }
    msg_set_debug_channel(channel, level);
}

// Settings of the settings files that the command never read: misspelt, or
// meant for another command.
void l_warn_unread_settings()
{
    for (const CFG_UNREAD_SETTING& u : cfg_get_unread_file_settings())
        std::fprintf(stderr, "%s:%d: warning: setting '%s' was not read by this command; it has no effect\n",
                     u.file.c_str(), u.line, u.name.c_str());
}

struct L_OPTIONS
{
    std::vector<std::string> positional;
    std::map<std::string, int> clocks;
    std::string corner;
    std::string output;
    std::string sdc;
    BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH;
};

L_OPTIONS l_parse_options(const std::vector<std::string>& args, bool allow_corner, bool allow_output)
{
    L_OPTIONS o;
    std::set<std::string> given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
            if (a != "--clock") rtm_host_take_once(given, a == "--out" ? "-o" : a);
            return args[++i];
        };
        if (a == "--clock")
            rtm_host_parse_clock(value(), o.clocks);
        else if (a == "--corner" && allow_corner)
            o.corner = value();
        else if ((a == "-o" || a == "--out") && allow_output)
            o.output = value();
        else if (a == "--sdc")
            o.sdc = value();
        else if (a == "--placement")
            o.placement = rtm_host_parse_placement(value());
        else if (!a.empty() && a[0] == '-')
            throw RTM_HOST_USAGE_ERROR{"unknown option '" + a + "' for " + args[0]};
        else
            o.positional.push_back(a);
    }
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{args[0] + " needs exactly one design"};
    return o;
}

int l_analyze(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, true, false);
    const std::string& path = o.positional.front();
    std::unique_ptr<DESIGN> d = rtm_host_load_design(path, o.clocks, o.placement, o.sdc);
    // The analysis reads the timing netlist only: the device, the route
    // trees, the atoms' register nodes and then the atoms go during the build.
    const int num_atoms = d->atoms->num_atoms();
    DESIGN_TIMING t = rtm_host_build_timing_for_analysis(*d, path);
    std::vector<const TDB_CORNER*> corners;
    std::string corner_names;
    if (!o.corner.empty()) {
        const TDB_CORNER* c = t.netlist->find_corner(o.corner);
        if (c == nullptr) {
            for (int i = 0; i < t.netlist->get_num_corners(); ++i)
                corner_names += (i ? ", " : "") + t.netlist->get_corner(i)->get_name();
            throw DESIGN_INPUT_ERROR(path + ": no corner named '" + o.corner + "' (corners: " + corner_names + ")");
        }
        corners.push_back(c);
    } else {
        for (int i = 0; i < t.netlist->get_num_corners(); ++i) corners.push_back(t.netlist->get_corner(i));
    }
    for (const TDB_CORNER* c : corners) corner_names += (corner_names.empty() ? "" : ",") + c->get_name();
    // Only the per-clock results are read: the analysis keeps no records.
    t.engine->set_keep_records(false);
    std::string lines;
    int worst_setup = TDB_UNCONSTRAINED_SLACK, worst_hold = TDB_UNCONSTRAINED_SLACK;
    if (!rtm_host_clock_timing_lines(*d, t, corners, "", lines, &worst_setup, &worst_hold)) return RTM_HOST_EXIT_FAILED;
    rtm_host_corner_timing_lines(*d, t, corners, lines);
    if (rtm_host_verbosity() != RTM_HOST_QUIET) std::fputs(lines.c_str(), stdout);
    int edges = 0;
    for (int e = 0; e < t.netlist->get_edge_count(); ++e) edges += t.netlist->get_edge(e) != nullptr ? 1 : 0;
    std::printf(
        "summary: %s: %zu clock%s, corners %s, worst setup slack %s, worst hold slack %s, %d atoms, %d timing edges\n",
        path.c_str(), d->clocks.size(), d->clocks.size() == 1 ? "" : "s", corner_names.c_str(),
        rtm_host_slack_text(worst_setup).c_str(), rtm_host_slack_text(worst_hold).c_str(), num_atoms, edges);
    return RTM_HOST_EXIT_OK;
}

int l_import(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, false, true);
    if (o.output.empty()) throw RTM_HOST_USAGE_ERROR{"import needs -o DESIGN.design.json"};
    const std::string& path = o.positional.front();
    if (!rtm_host_ends_with(path, ".blif"))
        throw RTM_HOST_USAGE_ERROR{"import reads a BLIF netlist (*.blif), not '" + path + "'"};
    rtm_host_check_outputs(path, {{"-o", o.output, ".design.json"}});
    std::unique_ptr<DESIGN> d = rtm_host_load_design(path, o.clocks, o.placement, o.sdc);
    rtm_host_build_timing(*d, path);
    rtm_host_write_all({{o.output, design_write_text(*d)}});
    if (rtm_host_verbosity() == RTM_HOST_QUIET) return RTM_HOST_EXIT_OK;
    std::printf("wrote %s: %d atoms, %zu clock%s, %d routing elements\n", o.output.c_str(), d->atoms->num_atoms(),
                d->clocks.size(), d->clocks.size() == 1 ? "" : "s", d->device->get_num_routing_elements());
    return RTM_HOST_EXIT_OK;
}

int l_command(const std::vector<std::string>& rest)
{
    if (rest[0] == "analyze") return l_analyze(rest);
    if (rest[0] == "import") return l_import(rest);
    if (rest[0] == "retime") return rtm_host_retime(rest);
    if (rest[0] == "tcl") return rtm_host_tcl(rest);
    std::fprintf(stderr, "rtm-host: unknown command '%s'\n", rest[0].c_str());
    return RTM_HOST_EXIT_BAD_INPUT;
}

// --version: the program's and the engine's version (one source tree builds
// both), the source commit and the build type.
void l_version()
{
    std::printf("rtm-host %s\n"
                "engine: librtm.so %s\n"
                "commit: %s\n"
                "build type: %s\n",
                RTM_VERSION_TEXT, RTM_VERSION_TEXT, RTM_SOURCE_COMMIT, RTM_BUILD_TYPE_TEXT);
}

// --help or -h on the line: the help of the command named (the first word
// that is no global option or its value), else the global usage. Also
// "help [COMMAND]". -1: no help asked for.
int l_help(const std::vector<std::string>& args)
{
    std::string command;
    bool asked = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            asked = true;
        } else if (a == "--ini" || a == "--threads" || a == "--debug") {
            ++i;
        } else if (command.empty() && (a.empty() || a[0] != '-')) {
            command = a;
            if (command == "help") {
                asked = true;
                command = i + 1 < args.size() ? args[i + 1] : std::string();
                break;
            }
        }
    }
    if (!asked) return -1;
    if (command.empty()) {
        l_usage(stdout);
        return RTM_HOST_EXIT_OK;
    }
    const L_COMMAND_HELP* h = l_find_command_help(command);
    if (h == nullptr) {
        std::fprintf(stderr, "rtm-host: unknown command '%s' (commands: analyze, import, retime, tcl)\n",
                     command.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    }
    l_command_usage(*h);
    return RTM_HOST_EXIT_OK;
}

int l_run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (std::find(args.begin(), args.end(), "--version") != args.end()) {
            l_version();
            return RTM_HOST_EXIT_OK;
        }
        const int help = l_help(args);
        if (help >= 0) return help;
        std::vector<std::string> rest;
        std::set<std::string> given, channels;
        int threads = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "-q" || a == "--verbose") {
                rtm_host_take_once(given, a);
                if (given.count("-q") != 0 && given.count("--verbose") != 0)
                    throw RTM_HOST_USAGE_ERROR{"-q and --verbose exclude each other"};
                rtm_host_set_verbosity(a == "-q" ? RTM_HOST_QUIET : RTM_HOST_VERBOSE);
                continue;
            }
            if (a == "--ini" || a == "--threads" || a == "--debug") {
                if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
                if (a == "--ini") {
                    rtm_host_load_settings_file(args[++i]);
                } else if (a == "--threads") {
                    rtm_host_take_once(given, a);
                    threads = rtm_host_parse_threads(args[++i]);
                } else {
                    const std::string& d = args[++i];
                    if (!channels.insert(l_lower(d.substr(0, d.find('=')))).second)
                        throw RTM_HOST_USAGE_ERROR{"--debug: channel '" + d.substr(0, d.find('=')) +
                                                   "' is given twice"};
                    l_enable_debug_channel(d);
                }
                continue;
            }
            rest.push_back(a);
        }
        if (rest.empty()) {
            l_usage(stderr);
            return RTM_HOST_EXIT_BAD_INPUT;
        }
        // The thread limit holds for the whole command, the engine's own
        // claims inside it included.
        std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
        if (threads > 0) claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(threads, 0, false);
        const int status = l_command(rest);
        l_warn_unread_settings();
        return status;
    } catch (const RTM_HOST_USAGE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.text.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const DESIGN_INPUT_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_SETUP_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        return e.status;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // SIGINT and SIGTERM remove what the run made, then end it.
        const RTM_HOST_SIGNAL_WATCH watch;
        return l_run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("rtm-host: out of memory\n", stderr);
        return RTM_HOST_EXIT_INTERNAL;
    } catch (const CFG_FILE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return RTM_HOST_EXIT_INTERNAL;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtm-host: internal error: %s\n", e.what());
        return RTM_HOST_EXIT_INTERNAL;
    }
}
