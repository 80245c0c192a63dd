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

#ifndef RTM_VERSION_TEXT
#define RTM_VERSION_TEXT "0.0.0"
#endif

namespace {

void l_usage(FILE* out)
{
    std::fprintf(out, "usage: rtm-host [--ini FILE] [--threads N] [--debug CHANNEL[=LEVEL]] COMMAND ...\n"
                      "       rtm-host --version\n"
                      "       rtm-host --help\n"
                      "\n"
                      "commands:\n"
                      "  analyze DESIGN [--clock NAME=PERIOD ...] [--corner NAME] [--placement P]\n"
                      "               [--sdc FILE]\n"
                      "               timing analysis of a BLIF netlist or a *.design.json file\n"
                      "  import BLIF -o|--out DESIGN.design.json [--clock NAME=PERIOD ...] [--placement P]\n"
                      "               [--sdc FILE]\n"
                      "               place and route a BLIF netlist and write its design file\n"
                      "  retime DESIGN [--out FILE.design.json] [--out-blif FILE.blif] [--report FILE]\n"
                      "               [--db DIR] [--ini FILE] [--engine FILE] [--clock NAME=PERIOD ...]\n"
                      "               [--sdc FILE]\n"
                      "               post-fit retiming through the engine (librtm.so next to the\n"
                      "               program unless --engine names one); the outputs are written\n"
                      "               only when the request succeeds, all of them or none; DIR\n"
                      "               holds the project database (default db, made when first used)\n"
                      "  tcl SCRIPT [DESIGN] [--engine FILE] [--clock NAME=PERIOD ...] [--sdc FILE]\n"
                      "               run a Tcl script in the host interpreter with the engine's\n"
                      "               package loaded\n"
                      "\n"
                      "options:\n"
                      "  --ini FILE   read settings (KEY=VALUE lines) before running COMMAND\n"
                      "  --threads N  at most N threads in parallel sections (default all cores)\n"
                      "  --debug CHANNEL[=LEVEL]\n"
                      "               enable debug messages of CHANNEL up to LEVEL (default 2);\n"
                      "               with channel rtm and the setting RTM_WRITE_LOG_FILE=on the\n"
                      "               engine writes rtm_debug.log in the current directory\n"
                      "  PERIOD       a time such as 5, 5ns or 5000ps (plain numbers are ns)\n"
                      "  --sdc FILE   read timing constraints (create_clock, set_input_delay,\n"
                      "               set_output_delay, set_false_path, set_multicycle_path;\n"
                      "               times in ns) into the design; --clock periods win\n"
                      "  --placement wirelength|file-order\n"
                      "               how a BLIF netlist is placed (default wirelength)\n");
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
    std::fputs(lines.c_str(), stdout);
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

int l_run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        std::vector<std::string> rest;
        std::set<std::string> given, channels;
        int threads = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--version") {
                std::printf("rtm-host %s\n", RTM_VERSION_TEXT);
                return RTM_HOST_EXIT_OK;
            }
            if (a == "--help" || a == "-h") {
                l_usage(stdout);
                return RTM_HOST_EXIT_OK;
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
                        throw RTM_HOST_USAGE_ERROR{"--debug: channel '" + d.substr(0, d.find('=')) + "' is given twice"};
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
        return l_run(argc, argv);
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
