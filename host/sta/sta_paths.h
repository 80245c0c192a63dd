// Timing paths of the host's analysis: the worst paths to the endpoints,
// each traced back from its endpoint along the fan-ins that give each node
// its worst arrival (latest for setup, earliest for hold), to the keeper
// that launched it.
//
// A path is found again from the netlist, the constraints and the register
// clocks of the last run, and its slack is the one the run recorded at its
// endpoint: the run's records only choose where to look.
#pragma once

#include <vector>

#include "host/sta/sta.h"

struct STA_PATH_POINT
{
    int node = -1;
    // The edge into the node; -1 at the start point.
    int edge = -1;
    // ps: the edge's delay (0 at the start point), and the arrival at the
    // node with the launch edge's time included.
    int incr = 0;
    int arrival = 0;
};

struct STA_PATH
{
    int type = STA_ANALYSIS_SETUP;
    const TDB_CORNER* corner = nullptr;
    STA_SUB_DOMAIN sub_domain;
    // The launching and capturing keepers, and whether each is an I/O pin
    // (timed by an external delay) rather than a register.
    int start = -1;
    int end = -1;
    bool start_is_pin = false;
    bool end_is_pin = false;
    // Launch: the edge at sub_domain.launch, the clock's arrival at the
    // register (0 at a pin), then the register's own launch delay (a latch's
    // or RAM port's clock-to-output; a flip-flop's is its fan-out edge's
    // delay, so 0) or a pin's input delay. The start point's arrival is
    // their sum.
    int launch_clock_delay = 0;
    int launch_delay = 0;
    // Start point first; the last point's arrival is the data arrival time.
    std::vector<STA_PATH_POINT> points;
    // Capture: the edge at sub_domain.latch, the clock's arrival at the
    // register (0 at a pin), the clock pessimism, the uncertainty (taken off
    // for setup, added for hold), then the register's own setup (taken off) or hold time (added)
    // where it is not in its fan-in delays, or a pin's output delay (taken
    // off for setup, its negation for hold). The required time is their sum.
    int capture_clock_delay = 0;
    // The clock pessimism of the path's launch and capture, credited after
    // the clock network delay (added for setup, taken off for hold).
    int clock_pessimism = 0;
    int capture_delay = 0;
    int arrival = 0;
    int required = 0;
    // Setup: required - arrival; hold: arrival - required.
    int slack = 0;
};

// The `count` worst paths of the analysis type (STA_ANALYSIS_SETUP or
// STA_ANALYSIS_HOLD) over the corners of the engine's last run (all it
// covered when empty), at most one per endpoint, worst slack first (ties:
// endpoint id, then the run's order of corners and sub-domains). False paths
// take no part. The run must have kept its records and covered the type in
// those corners; the netlist must keep its atoms (which cells hold a
// flip-flop).
std::vector<STA_PATH> sta_worst_paths(const STA_TIMER_ENGINE& engine, int type, int count,
                                      const std::vector<const TDB_CORNER*>& corners = {});
