// Shared helpers of the command-line host: exit codes, the command-line error,
// reading a design and building its timing analysis, and the per-clock
// timing lines that analyze and retime print.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"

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

// Options other than --clock (one per clock) and --debug (one per channel)
// may be given once: the second is a usage error.
void rtm_host_take_once(std::set<std::string>& given, const std::string& option);
// Reads the one settings file of the command (--ini before or after the
// verb); a second --ini is a usage error.
void rtm_host_load_settings_file(const std::string& path);

// "wirelength" or "file-order".
BLIF_PLACEMENT rtm_host_parse_placement(const std::string& arg);

// Reads a BLIF netlist (*.blif), placed as asked, or a design file, and
// then the constraints file `sdc` when one is named (design_read_sdc); the
// --clock periods win over the file's. Warnings go to stderr. Bad input
// throws DESIGN_INPUT_ERROR.
std::unique_ptr<DESIGN> rtm_host_load_design(const std::string& path, const std::map<std::string, int>& clocks,
                                             BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH,
                                             const std::string& sdc = std::string());

// The timing netlist and analysis of the design; cut loops are reported on
// stderr.
DESIGN_TIMING rtm_host_build_timing(const DESIGN& design, const std::string& path);
// The same for a design only the analysis reads from then on
// (design_build_timing_for_analysis): the design loses its device, route
// trees and atoms, the netlist its hops and most node names.
DESIGN_TIMING rtm_host_build_timing_for_analysis(DESIGN& design, const std::string& path);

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
void rtm_host_corner_timing_lines(const DESIGN& design, const DESIGN_TIMING& timing,
                                  const std::vector<const TDB_CORNER*>& corners, std::string& lines);

// "N/A" for an unconstrained slack, else "S ps".
std::string rtm_host_slack_text(int slack);
