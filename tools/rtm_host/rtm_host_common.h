// Shared helpers of the command-line host: exit codes, the command-line error,
// reading a design and building its timing analysis, and the per-clock
// timing lines that analyze and retime print.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_phase_timer.h"

constexpr int RTM_HOST_EXIT_OK = 0;
constexpr int RTM_HOST_EXIT_FAILED = 1;
constexpr int RTM_HOST_EXIT_BAD_INPUT = 2;
constexpr int RTM_HOST_EXIT_INTERNAL = 3;

// A bad command line: one message, exit status 2.
struct RTM_HOST_USAGE_ERROR
{
    std::string text;
};

// A failure of the host's own set-up (engine library, interpreter): one
// message and its exit status.
struct RTM_HOST_SETUP_ERROR
{
    std::string text;
    int status;
};

bool rtm_host_ends_with(const std::string& s, const std::string& tail);

// "NAME=PERIOD" with PERIOD in ns (default), "ns" or "ps", or a frequency in
// "MHz"; the period in ps out (rounded).
void rtm_host_parse_clock(const std::string& arg, std::map<std::string, int>& periods);

// How much a command prints on standard output (-q, --verbose).
enum RTM_HOST_VERBOSITY
{
    RTM_HOST_QUIET,
    RTM_HOST_NORMAL,
    RTM_HOST_VERBOSE
};
void rtm_host_set_verbosity(RTM_HOST_VERBOSITY verbosity);
RTM_HOST_VERBOSITY rtm_host_verbosity();

// The command's phase timer. Unless -q, each phase's end is one line on
// stderr, "rtm-host: PHASE: S s (at T s), peak memory M MB" (a nested
// phase led by the phases it is in, "request: solve: ..."), and a step of
// a phase, at most one a second, "rtm-host: PHASE: STEP (...)".
GEN_PHASE_TIMER& rtm_host_phases();

// Options other than --clock (one per clock) and --debug (one per channel)
// may be given once: the second is a usage error.
void rtm_host_take_once(std::set<std::string>& given, const std::string& option);
// Reads the one settings file of the command (--ini before or after the
// verb); a second --ini is a usage error.
void rtm_host_load_settings_file(const std::string& path);

// "N" with N a whole number from 1 to 1000000 (the value of `option`).
int rtm_host_parse_count(const std::string& option, const std::string& value);
// "placed" or "routed".
DESIGN_STAGE rtm_host_parse_stage(const std::string& arg);
// A design at another stage than the request needs is bad input: "PATH:
// REQUEST needs a STAGE design; this one is OTHER" (DESIGN_INPUT_ERROR).
void rtm_host_require_stage(const DESIGN& design, const std::string& path, DESIGN_STAGE stage,
                            const std::string& request);

// "wirelength" or "file-order".
BLIF_PLACEMENT rtm_host_parse_placement(const std::string& arg);

// Reads a BLIF netlist (*.blif), placed as asked and imported at `stage`,
// or a design file (at the stage it records), and
// then the constraints file `sdc` when one is named (design_read_sdc); the
// --clock periods win over the file's. Warnings go to stderr. Bad input
// throws DESIGN_INPUT_ERROR.
// With `quiet` the warnings are dropped (a design read again). `hold_fix`,
// when given, takes what the router's hold fix did on a BLIF import.
std::unique_ptr<DESIGN> rtm_host_load_design(const std::string& path, const std::map<std::string, int>& clocks,
                                             BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH,
                                             const std::string& sdc = std::string(),
                                             DESIGN_STAGE stage = DESIGN_STAGE_ROUTED, bool quiet = false,
                                             DESIGN_HOLD_FIX* hold_fix = nullptr);
// "hold fix: ..." for the output of import and route.
std::string rtm_host_hold_fix_text(const DESIGN_HOLD_FIX& fix);

// The timing netlist and analysis of the design; cut loops are reported on
// stderr.
DESIGN_TIMING rtm_host_build_timing(const DESIGN& design, const std::string& path);
// The same for a design only the analysis reads from then on
// (design_build_timing_for_analysis): the design loses its device, route
// trees and atoms, the netlist its hops and most node names.
DESIGN_TIMING rtm_host_build_timing_for_analysis(DESIGN& design, const std::string& path);

// The corner named `name` (DESIGN_INPUT_ERROR naming `path` and the corners
// when there is none), or every corner when `name` is empty.
std::vector<const TDB_CORNER*> rtm_host_select_corners(const DESIGN_TIMING& timing, const std::string& name,
                                                       const std::string& path);

// One clock's timing, the worst over the corners analysed: the shortest
// period of its own transfers (self: it has some) and its worst slacks.
struct RTM_HOST_CLOCK_TIMING
{
    double min_period = 0.0;
    bool self = false;
    int setup = TDB_UNCONSTRAINED_SLACK;
    int hold = TDB_UNCONSTRAINED_SLACK;
};

// Runs setup and hold analysis over the corners and appends, per clock,
// "clock NAME: fmax F MHz, setup WNS S ps, hold WNS H ps" (each line after
// `prefix`), the worst over the corners, to `lines`. False, with a line on
// stderr, when the analysis fails. The worst slacks, and the figures per
// clock, come back through the pointers when given.
bool rtm_host_clock_timing_lines(const DESIGN& design, DESIGN_TIMING& timing,
                                 const std::vector<const TDB_CORNER*>& corners, const char* prefix, std::string& lines,
                                 int* worst_setup, int* worst_hold,
                                 std::vector<RTM_HOST_CLOCK_TIMING>* per_clock = nullptr);
// After rtm_host_clock_timing_lines over the same corners: appends, per
// corner, "corner NAME (MODEL): setup WNS S ps, hold WNS H ps", the worst
// over the clocks, to `lines`.
// The figures per corner come back through the pointer when given.
struct RTM_HOST_CORNER_TIMING
{
    std::string name, model;
    int setup = TDB_UNCONSTRAINED_SLACK;
    int hold = TDB_UNCONSTRAINED_SLACK;
};
void rtm_host_corner_timing_lines(const DESIGN& design, const DESIGN_TIMING& timing,
                                  const std::vector<const TDB_CORNER*>& corners, std::string& lines,
                                  std::vector<RTM_HOST_CORNER_TIMING>* per_corner = nullptr);

// "N/A" for an unconstrained slack, else "S ps".
std::string rtm_host_slack_text(int slack);

// --json values: a slack in ps, null when unconstrained; the figure of an
// fmax text ("123.45 MHz"), null for "INF" and "N/A"; the phases so far,
// each {"name", "parents", "seconds", "peak_memory_mb"}.
nlohmann::json rtm_host_json_slack(int slack);
nlohmann::json rtm_host_json_fmax(const std::string& fmax_text);
nlohmann::json rtm_host_phases_json();
