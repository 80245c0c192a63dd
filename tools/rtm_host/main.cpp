// rtm-host: the command-line host. It sets up the stand-in host services,
// reads a design and drives the engine through its factory.
//
// Exit status: 0 success; 1 the request ran and returned failure; 2 bad input;
// 3 an internal error of the engine or the host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/msg/msg.h"

#ifndef RTM_VERSION_TEXT
#define RTM_VERSION_TEXT "0.0.0"
#endif

namespace {

constexpr int l_exit_ok = 0;
constexpr int l_exit_failed = 1;
constexpr int l_exit_bad_input = 2;
constexpr int l_exit_internal = 3;

void l_usage(FILE* out)
{
    std::fprintf(out,
                 "usage: rtm-host [--ini FILE] COMMAND ...\n"
                 "       rtm-host --version\n"
                 "       rtm-host --help\n"
                 "\n"
                 "commands:\n"
                 "  analyze DESIGN [--clock NAME=PERIOD ...] [--corner NAME]\n"
                 "               timing analysis of a BLIF netlist or a *.design.json file\n"
                 "  import BLIF -o DESIGN.design.json [--clock NAME=PERIOD ...]\n"
                 "               place and route a BLIF netlist and write its design file\n"
                 "\n"
                 "options:\n"
                 "  --ini FILE   read settings (KEY=VALUE lines) before running COMMAND\n"
                 "  PERIOD       a time such as 5, 5ns or 5000ps (plain numbers are ns)\n");
}

// A bad command line: one message, exit status 2.
struct L_USAGE_ERROR
{
    std::string text;
};

bool l_ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "NAME=PERIOD" with PERIOD in ns (default), "ns" or "ps"; ps out.
void l_parse_clock(const std::string& arg, std::map<std::string, int>& periods)
{
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
        throw L_USAGE_ERROR{"--clock needs NAME=PERIOD, not '" + arg + "'"};
    std::string value = arg.substr(eq + 1);
    double scale = 1000.0;
    if (l_ends_with(value, "ps")) {
        scale = 1.0;
        value.resize(value.size() - 2);
    } else if (l_ends_with(value, "ns")) {
        value.resize(value.size() - 2);
    }
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    const double ps = std::round(v * scale);
    if (value.empty() || end == nullptr || *end != '\0' || !(ps >= 1.0) || ps > 1e9)
        throw L_USAGE_ERROR{"--clock " + arg + ": the period must be a positive time such as 5ns"};
    periods[arg.substr(0, eq)] = static_cast<int>(ps);
}

struct L_OPTIONS
{
    std::vector<std::string> positional;
    std::map<std::string, int> clocks;
    std::string corner;
    std::string output;
};

L_OPTIONS l_parse_options(const std::vector<std::string>& args, bool allow_corner, bool allow_output)
{
    L_OPTIONS o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw L_USAGE_ERROR{a + " needs a value"};
            return args[++i];
        };
        if (a == "--clock")
            l_parse_clock(value(), o.clocks);
        else if (a == "--corner" && allow_corner)
            o.corner = value();
        else if (a == "-o" && allow_output)
            o.output = value();
        else if (!a.empty() && a[0] == '-')
            throw L_USAGE_ERROR{"unknown option '" + a + "' for " + args[0]};
        else
            o.positional.push_back(a);
    }
    if (o.positional.size() != 1) throw L_USAGE_ERROR{args[0] + " needs exactly one design"};
    return o;
}

// Reads a BLIF netlist or a design file; warnings go to stderr.
std::unique_ptr<DESIGN> l_load(const std::string& path, const std::map<std::string, int>& clocks)
{
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d;
    if (l_ends_with(path, ".blif")) {
        BLIF_IMPORT_OPTIONS opt;
        opt.clock_periods = clocks;
        d = blif_import(path, opt, &warnings);
    } else {
        d = design_read_file(path);
        for (const auto& kv : clocks) {
            const int c = d->find_clock(kv.first);
            if (c < 0) throw DESIGN_INPUT_ERROR(path + ": --clock names '" + kv.first + "', which is not a clock of the design");
            d->clocks[static_cast<size_t>(c)].period = kv.second;
            d->clocks[static_cast<size_t>(c)].rise = 0;
            d->clocks[static_cast<size_t>(c)].fall = kv.second / 2;
        }
    }
    for (const std::string& w : warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    return d;
}

DESIGN_TIMING l_build(const DESIGN& d, const std::string& path)
{
    DESIGN_TIMING t = design_build_timing(d);
    for (int id : t.cut_edges) {
        const TDB_EDGE* e = t.netlist->get_edge(id);
        std::fprintf(stderr, "%s: warning: combinational loop cut for timing analysis at '%s' -> '%s'\n", path.c_str(),
                     e->get_src_node()->get_name().c_str(), e->get_dst_node()->get_name().c_str());
    }
    return t;
}

std::string l_slack_text(int slack)
{
    return slack == TDB_UNCONSTRAINED_SLACK ? std::string("N/A") : std::to_string(slack) + " ps";
}

int l_analyze(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, true, false);
    const std::string& path = o.positional.front();
    std::unique_ptr<DESIGN> d = l_load(path, o.clocks);
    DESIGN_TIMING t = l_build(*d, path);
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
        for (int i = 0; i < t.netlist->get_num_corners(); ++i)
            corners.push_back(t.netlist->get_corner(i));
    }
    for (const TDB_CORNER* c : corners)
        corner_names += (corner_names.empty() ? "" : ",") + c->get_name();
    if (!t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, corners)) {
        std::fprintf(stderr, "rtm-host: timing analysis failed: %s\n", t.engine->get_error_text().c_str());
        return l_exit_failed;
    }
    // Per clock, the worst over the corners analysed.
    int worst_setup = TDB_UNCONSTRAINED_SLACK, worst_hold = TDB_UNCONSTRAINED_SLACK;
    for (size_t c = 0; c < d->clocks.size(); ++c) {
        int setup = TDB_UNCONSTRAINED_SLACK, hold = TDB_UNCONSTRAINED_SLACK;
        double period = 0.0;
        bool self = false;
        for (const TDB_CORNER* corner : corners) {
            const STA_CLOCK_RESULT& s = t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_SETUP, corner))[c];
            const STA_CLOCK_RESULT& h = t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_HOLD, corner))[c];
            setup = std::min(setup, s.setup_wns);
            hold = std::min(hold, h.hold_wns);
            if (s.has_self_transfer && (!self || s.min_period > period)) period = s.min_period;
            self = self || s.has_self_transfer;
        }
        worst_setup = std::min(worst_setup, setup);
        worst_hold = std::min(worst_hold, hold);
        std::printf("clock %s: fmax %s, setup WNS %s, hold WNS %s\n", d->clocks[c].name.c_str(),
                    STA_TIMER_ENGINE::format_fmax(period, self).c_str(), l_slack_text(setup).c_str(),
                    l_slack_text(hold).c_str());
    }
    int edges = 0;
    for (int e = 0; e < t.netlist->get_edge_count(); ++e)
        edges += t.netlist->get_edge(e) != nullptr ? 1 : 0;
    std::printf("summary: %s: %zu clock%s, corners %s, worst setup slack %s, worst hold slack %s, %d atoms, %d timing edges\n",
                path.c_str(), d->clocks.size(), d->clocks.size() == 1 ? "" : "s", corner_names.c_str(),
                l_slack_text(worst_setup).c_str(), l_slack_text(worst_hold).c_str(), d->atoms->num_atoms(), edges);
    return l_exit_ok;
}

int l_import(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, false, true);
    if (o.output.empty()) throw L_USAGE_ERROR{"import needs -o DESIGN.design.json"};
    const std::string& path = o.positional.front();
    if (!l_ends_with(path, ".blif")) throw L_USAGE_ERROR{"import reads a BLIF netlist (*.blif), not '" + path + "'"};
    std::unique_ptr<DESIGN> d = l_load(path, o.clocks);
    l_build(*d, path);
    design_write_file(*d, o.output);
    std::printf("wrote %s: %d atoms, %zu clock%s, %d routing elements\n", o.output.c_str(), d->atoms->num_atoms(),
                d->clocks.size(), d->clocks.size() == 1 ? "" : "s", d->device->get_num_routing_elements());
    return l_exit_ok;
}

int l_run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version") {
            std::printf("rtm-host %s\n", RTM_VERSION_TEXT);
            return l_exit_ok;
        }
        if (a == "--help" || a == "-h") {
            l_usage(stdout);
            return l_exit_ok;
        }
        if (a == "--ini") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "rtm-host: --ini needs a file name\n");
                return l_exit_bad_input;
            }
            cfg_load_file(args[++i]);
            continue;
        }
        rest.push_back(a);
    }
    if (rest.empty()) {
        l_usage(stderr);
        return l_exit_bad_input;
    }
    try {
        if (rest[0] == "analyze") return l_analyze(rest);
        if (rest[0] == "import") return l_import(rest);
    } catch (const L_USAGE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.text.c_str());
        return l_exit_bad_input;
    } catch (const DESIGN_INPUT_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return l_exit_bad_input;
    }
    std::fprintf(stderr, "rtm-host: unknown command '%s'\n", rest[0].c_str());
    return l_exit_bad_input;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return l_run(argc, argv);
    } catch (const CFG_FILE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return l_exit_bad_input;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return l_exit_internal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtm-host: internal error: %s\n", e.what());
        return l_exit_internal;
    }
}
