/*
 * Turns command-line text into checked values, loads a design from them, and reports timing, phase
 * progress and hold fixes as text or JSON. Malformed options throw RTM_HOST_USAGE_ERROR, while a
 * wrong stage or an unknown corner throws DESIGN_INPUT_ERROR. The usual path is to parse the
 * options, load the design, build its timing, select corners, run the clock report and then the
 * corner report. That order matters because only the clock report runs the analysis, and the
 * corner report reads the results it leaves in the engine. Verbosity, the phase timer and the flag
 * for a settings file already being loaded are process-wide state.
 */
#include "tools/rtm_host/rtm_host_common.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/cfg/cfg.h"
#include "host/design/design_limits.h"
#include "host/design/design_sdc.h"
#include "host/tdb/tdb_corner_manager.h"
#include "tools/rtm_host/rtm_host_settings.h"

bool rtm_host_ends_with(const std::string& s, const std::string& tail)
{
    // The size test must come first: the subtraction is unsigned and would wrap if the tail were
    // longer than the string.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Adds one NAME=PERIOD argument to the map, in whole picoseconds. A bare number counts as
// nanoseconds, so 2.5 gives 2500, 800ps gives 800, and 150MHz gives 1e6 / 150 = 6666.67, rounded
// to 6667. The map is left unchanged when anything is rejected.
void rtm_host_parse_clock(const std::string& arg, std::map<std::string, int>& periods)
{
    const size_t eq = arg.find('=');
    // Rejects a missing '=', an empty name and an empty period. The split is at the first '=', so
    // a clock name cannot contain one.
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
        throw RTM_HOST_USAGE_ERROR{"--clock needs NAME=PERIOD, not '" + arg + "'"};
    std::string value = arg.substr(eq + 1);
    double scale = 1000.0;
    bool frequency = false;
    if (rtm_host_ends_with(value, "ps")) {
        scale = 1.0;
        value.resize(value.size() - 2);
    } else if (rtm_host_ends_with(value, "ns")) {
        value.resize(value.size() - 2);
    } else if (rtm_host_ends_with(value, "MHz")) {
        frequency = true;
        value.resize(value.size() - 3);
    }
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // A frequency in MHz is a period of 10^6 / F ps.
    const double ps = std::round(frequency ? (v > 0.0 ? 1e6 / v : 0.0) : v * scale);
    // Catches a lone unit, whose value is now empty, and text left after the number, such as the
    // space in '200 MHz'. The test is written as !(ps >= 1.0) so that NaN fails it too. Rounding
    // has already happened, so 0.4ps becomes 0 and is refused.
    if (value.empty() || end == nullptr || *end != '\0' || !(ps >= 1.0))
        throw RTM_HOST_USAGE_ERROR{"--clock " + arg +
                                   ": the period must be a positive time such as 5ns or a frequency such as 200MHz"};
    // Compared while still a double, before the cast to int below; an infinite period is also
    // stopped here.
    if (ps > static_cast<double>(DESIGN_MAX_TIME_PS))
        throw RTM_HOST_USAGE_ERROR{"--clock " + arg + ": the period is out of range: at most " +
                                   std::to_string(DESIGN_MAX_TIME_PS / 1000) + " ns"};
    // emplace keeps an existing entry and returns false in second, which is how a repeated clock
    // name is noticed.
    if (!periods.emplace(arg.substr(0, eq), static_cast<int>(ps)).second)
        throw RTM_HOST_USAGE_ERROR{"--clock: clock '" + arg.substr(0, eq) + "' is given twice"};
}

namespace {

RTM_HOST_VERBOSITY l_verbosity = RTM_HOST_NORMAL;

}  // namespace

void rtm_host_set_verbosity(RTM_HOST_VERBOSITY verbosity) { l_verbosity = verbosity; }

RTM_HOST_VERBOSITY rtm_host_verbosity() { return l_verbosity; }

// The timer is created on first use and never deleted, so the raw pointer its listener captures
// stays valid and the timer can still be used while other statics are being destroyed.
GEN_PHASE_TIMER& rtm_host_phases()
{
    static GEN_PHASE_TIMER* timer = [] {
        auto* t = new GEN_PHASE_TIMER();
        t->set_listener([t, last_step = -1.0](const GEN_PHASE& phase, GEN_PHASE_EVENT event) mutable {
            // Read at each event rather than when the listener is installed, so a later change of
            // verbosity takes effect on the existing timer.
            if (l_verbosity == RTM_HOST_QUIET) return;
            const double now = t->elapsed();
            // Limits step lines to about one a second: after a line at 3.0 s, a step at 3.6 s is
            // dropped and one at 4.1 s is printed. The negative start value lets the first step
            // through. The limit is shared by all phases, and other events are not held back by
            // it.
            if (event == GEN_PHASE_EVENT_STEP && last_step >= 0.0 && now - last_step < 1.0) return;
            std::string name;
            for (const std::string& p : phase.parents) name += p + ": ";
            name += phase.name;
            const double mb = static_cast<double>(phase.peak_bytes) / (1024.0 * 1024.0);
            if (event == GEN_PHASE_EVENT_STEP) {
                last_step = now;
                std::fprintf(stderr, "rtm-host: %s: %s (%.2f s so far, at %.2f s), peak memory %.0f MB\n", name.c_str(),
                             phase.step.c_str(), phase.seconds, now, mb);
            } else {
                std::fprintf(stderr, "rtm-host: %s: %.2f s (at %.2f s), peak memory %.0f MB\n", name.c_str(),
                             phase.seconds, now, mb);
            }
            std::fflush(stderr);
        });
        return t;
    }();
    return *timer;
}

void rtm_host_take_once(std::set<std::string>& given, const std::string& option)
{
    if (!given.insert(option).second) throw RTM_HOST_USAGE_ERROR{"option " + option + " is given twice"};
}

void rtm_host_load_settings_file(const std::string& path)
{
    static bool loaded = false;
    if (loaded) throw RTM_HOST_USAGE_ERROR{"option --ini is given twice: one settings file per command"};
    // Set before the file is read, so a load that throws still uses up the one permitted call.
    loaded = true;
    cfg_load_file(path);
    rtm_host_check_engine_settings();
}

// Accepts plain digits only, so signs, spaces and suffixes are refused. Any bad text leaves n at 0
// and falls into the same range error as a real 0.
int rtm_host_parse_count(const std::string& option, const std::string& value)
{
    // Seven characters are enough for 1000000 and keep strtol far from overflow. Leading zeros
    // count towards the limit, so 00000005 is refused.
    bool digits = !value.empty() && value.size() <= 7;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    const long n = digits ? std::strtol(value.c_str(), nullptr, 10) : 0;
    if (n < 1 || n > 1000000)
        throw RTM_HOST_USAGE_ERROR{option + " needs a whole number from 1 to 1000000, not '" + value + "'"};
    return static_cast<int>(n);
}

DESIGN_STAGE rtm_host_parse_stage(const std::string& arg)
{
    if (arg == "placed") return DESIGN_STAGE_PLACED;
    if (arg == "routed") return DESIGN_STAGE_ROUTED;
    throw RTM_HOST_USAGE_ERROR{"--stage needs placed or routed, not '" + arg + "'"};
}

void rtm_host_require_stage(const DESIGN& design, const std::string& path, DESIGN_STAGE stage,
                            const std::string& request)
{
    if (design.stage == stage) return;
    throw DESIGN_INPUT_ERROR(path + ": " + request + " needs a " + design_stage_name(stage) + " design; this one is " +
                             design_stage_name(design.stage));
}

BLIF_PLACEMENT rtm_host_parse_placement(const std::string& arg)
{
    if (arg == "wirelength") return BLIF_PLACEMENT_WIRELENGTH;
    if (arg == "file-order") return BLIF_PLACEMENT_FILE_ORDER;
    throw RTM_HOST_USAGE_ERROR{"--placement needs wirelength or file-order, not '" + arg + "'"};
}

// Chooses the reader by the file's ending. Placement, stage and hold_fix go only to the BLIF
// import and have no effect on a design file; a caller that needs a given stage there can check it
// with rtm_host_require_stage.
std::unique_ptr<DESIGN> rtm_host_load_design(const std::string& path, const std::map<std::string, int>& clocks,
                                             BLIF_PLACEMENT placement, const std::string& sdc, DESIGN_STAGE stage,
                                             bool quiet, DESIGN_HOLD_FIX* hold_fix)
{
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d;
    if (rtm_host_ends_with(path, ".blif")) {
        BLIF_IMPORT_OPTIONS opt;
        opt.clock_periods = clocks;
        opt.placement = placement;
        opt.stage = stage;
        opt.hold_fix = hold_fix;
        // One heap for all threads: the import's workers allocate little, and
        // an arena per worker would keep freed room of its own beside the
        // main heap. The design-file read makes its records on the workers,
        // which one heap would serialise.
        mallopt(M_ARENA_MAX, 1);
        d = blif_import(path, opt, &warnings);
    } else {
        d = design_load(path, clocks, &warnings);
    }
    // Printed before the SDC file is read, so these warnings still appear if that read throws.
    if (!quiet)
        for (const std::string& w : design_capped_warnings(warnings)) std::fprintf(stderr, "%s\n", w.c_str());
    if (!sdc.empty()) {
        design_read_sdc(*d, sdc);
        // The SDC read may have set the clocks, so the command-line periods are applied again on
        // top and win. Names the design does not have are skipped. The waveform is reset as well,
        // to rise at 0 and fall at half the period rounded down: 5001 ps falls at 2500.
        for (const auto& kv : clocks) {
            const int c = d->find_clock(kv.first);
            if (c < 0) continue;
            DESIGN_CLOCK& k = d->clocks[static_cast<size_t>(c)];
            k.period = kv.second;
            k.rise = 0;
            k.fall = kv.second / 2;
        }
    }
    return d;
}

namespace {

// Names each edge that was cut to break a combinational loop, since paths through it are not timed
// as a whole. The timing is taken by value and handed back, so both builders can wrap their result
// in one call.
DESIGN_TIMING l_report_cut_loops(DESIGN_TIMING t, const std::string& path)
{
    for (int id : t.cut_edges) {
        const TDB_EDGE* e = t.netlist->get_edge(id);
        std::fprintf(stderr, "%s: warning: combinational loop cut for timing analysis at '%s' -> '%s'\n", path.c_str(),
                     e->get_src_node()->get_name().c_str(), e->get_dst_node()->get_name().c_str());
    }
    return t;
}

}  // namespace

DESIGN_TIMING rtm_host_build_timing(const DESIGN& design, const std::string& path)
{
    return l_report_cut_loops(design_build_timing(design), path);
}

DESIGN_TIMING rtm_host_build_timing_for_analysis(DESIGN& design, const std::string& path)
{
    return l_report_cut_loops(design_build_timing_for_analysis(design), path);
}

std::string rtm_host_slack_text(int slack)
{
    // TDB_UNCONSTRAINED_SLACK is a marker, not a time, and must not be printed as a number; the
    // JSON form below gives null for it.
    return slack == TDB_UNCONSTRAINED_SLACK ? std::string("N/A") : std::to_string(slack) + " ps";
}

nlohmann::json rtm_host_json_slack(int slack)
{
    return slack == TDB_UNCONSTRAINED_SLACK ? nlohmann::json(nullptr) : nlohmann::json(slack);
}

nlohmann::json rtm_host_json_fmax(const std::string& fmax_text)
{
    char* end = nullptr;
    const double v = std::strtod(fmax_text.c_str(), &end);
    // Gives a number only if strtod consumed something and exactly ' MHz' follows, so '212.50 MHz'
    // becomes 212.5 and 'N/A' becomes null.
    return end != fmax_text.c_str() && std::string(end) == " MHz" ? nlohmann::json(v) : nlohmann::json(nullptr);
}

nlohmann::json rtm_host_phases_json()
{
    nlohmann::json list = nlohmann::json::array();
    for (const GEN_PHASE& p : rtm_host_phases().phases()) {
        // A phase still running has no final time yet, so it is left out of the list.
        if (!p.ended) continue;
        list.push_back({{"name", p.name},
                        {"parents", p.parents},
                        {"seconds", std::round(p.seconds * 1000.0) / 1000.0},
                        {"peak_memory_mb", std::round(static_cast<double>(p.peak_bytes) / (1024.0 * 1024.0))}});
    }
    return list;
}

// Runs setup and hold analysis on the given corners, then appends one line per clock to lines. On
// failure it returns false before touching any output. The three pointers may be null, and
// per_clock is appended to, not cleared.
bool rtm_host_clock_timing_lines(const DESIGN& design, DESIGN_TIMING& timing,
                                 const std::vector<const TDB_CORNER*>& corners, const char* prefix, std::string& lines,
                                 int* worst_setup, int* worst_hold, std::vector<RTM_HOST_CLOCK_TIMING>* per_clock)
{
    if (!timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, corners)) {
        std::fprintf(stderr, "rtm-host: timing analysis failed: %s\n", timing.engine->get_error_text().c_str());
        return false;
    }
    // Per clock, the worst over the corners analysed.
    int all_setup = TDB_UNCONSTRAINED_SLACK, all_hold = TDB_UNCONSTRAINED_SLACK;
    // The index c is used for both design.clocks and the engine's results, so the two must list
    // clocks in the same order.
    for (size_t c = 0; c < design.clocks.size(); ++c) {
        int setup = TDB_UNCONSTRAINED_SLACK, hold = TDB_UNCONSTRAINED_SLACK;
        double period = 0.0;
        bool self = false;
        for (const TDB_CORNER* corner : corners) {
            const STA_CLOCK_RESULT& s =
                timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_SETUP, corner))[c];
            const STA_CLOCK_RESULT& h =
                timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_HOLD, corner))[c];
            setup = std::min(setup, s.setup_wns);
            hold = std::min(hold, h.hold_wns);
            // The slowest corner limits the clock, so the largest min_period is kept: 4000 and
            // 5200 ps give 5200. Corners without a self transfer are ignored, and if none has one,
            // self stays false and format_fmax is told so.
            if (s.has_self_transfer && (!self || s.min_period > period)) period = s.min_period;
            self = self || s.has_self_transfer;
        }
        all_setup = std::min(all_setup, setup);
        all_hold = std::min(all_hold, hold);
        if (per_clock != nullptr) per_clock->push_back({period, self, setup, hold});
        lines += std::string(prefix) + "clock " + design.clocks[c].name + ": fmax " +
                 STA_TIMER_ENGINE::format_fmax(period, self) + ", setup WNS " + rtm_host_slack_text(setup) +
                 ", hold WNS " + rtm_host_slack_text(hold) + "\n";
    }
    if (worst_setup != nullptr) *worst_setup = all_setup;
    if (worst_hold != nullptr) *worst_hold = all_hold;
    return true;
}

// An empty name selects every corner of the netlist; otherwise the result holds exactly one. The
// pointers belong to the netlist, so they must not outlive the timing.
std::vector<const TDB_CORNER*> rtm_host_select_corners(const DESIGN_TIMING& timing, const std::string& name,
                                                       const std::string& path)
{
    std::vector<const TDB_CORNER*> corners;
    if (name.empty()) {
        for (int i = 0; i < timing.netlist->get_num_corners(); ++i) corners.push_back(timing.netlist->get_corner(i));
        return corners;
    }
    if (const TDB_CORNER* c = timing.netlist->find_corner(name)) return {c};
    std::string names;
    for (int i = 0; i < timing.netlist->get_num_corners(); ++i)
        names += (i ? ", " : "") + timing.netlist->get_corner(i)->get_name();
    throw DESIGN_INPUT_ERROR(path + ": no corner named '" + name + "' (corners: " + names + ")");
}

// Runs no analysis itself: setup and hold must already have been analysed for these same corners,
// as rtm_host_clock_timing_lines does. Here the worst is taken over the clocks within a corner,
// not over the corners for a clock.
void rtm_host_corner_timing_lines(const DESIGN& design, const DESIGN_TIMING& timing,
                                  const std::vector<const TDB_CORNER*>& corners, std::string& lines,
                                  std::vector<RTM_HOST_CORNER_TIMING>* per_corner)
{
    for (const TDB_CORNER* corner : corners) {
        const std::vector<STA_CLOCK_RESULT>& s =
            timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_SETUP, corner));
        const std::vector<STA_CLOCK_RESULT>& h =
            timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_HOLD, corner));
        // The marker is the starting value for the minimum, so a corner where no clock has a
        // constrained path, or a design without clocks, reports N/A.
        int setup = TDB_UNCONSTRAINED_SLACK, hold = TDB_UNCONSTRAINED_SLACK;
        for (size_t c = 0; c < design.clocks.size(); ++c) {
            setup = std::min(setup, s[c].setup_wns);
            hold = std::min(hold, h[c].hold_wns);
        }
        const std::string model = timing.netlist->get_corner_manager()->get_model_for_corner(corner).get_debug_string();
        if (per_corner != nullptr) per_corner->push_back({corner->get_name(), model, setup, hold});
        lines += "corner " + corner->get_name() + " (" + model + "): setup WNS " + rtm_host_slack_text(setup) +
                 ", hold WNS " + rtm_host_slack_text(hold) + "\n";
    }
}

// Sums the elements over all detours: two detours of 2 and 3 elements read as 2 connections
// lengthened by 5 routing elements. The setup-limited names follow their count after a colon,
// which is omitted when there are none.
std::string rtm_host_hold_fix_text(const DESIGN_HOLD_FIX& fix)
{
    size_t elements = 0;
    for (const DESIGN_HOLD_DETOUR& d : fix.detours) elements += d.elements.size();
    std::string text = "hold fix: " + std::to_string(fix.detours.size()) + " connections lengthened by " +
                       std::to_string(elements) + " routing elements in " + std::to_string(fix.rounds) +
                       " analyses; setup forbade " + std::to_string(fix.setup_limited.size());
    for (size_t i = 0; i < fix.setup_limited.size(); ++i) text += (i == 0 ? ": " : ", ") + fix.setup_limited[i];
    return text;
}
