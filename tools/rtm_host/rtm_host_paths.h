// The timing path report of rtm-host analyze --paths, in the style of a
// report_checks path report: the start and end points, the path group, the
// launch clock and each element of the data path with its delay and
// arrival time, the capture clock and the required time, and the slack.
// Times are in ns.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/sta/sta_paths.h"

std::string rtm_host_path_report(const STA_PATH& path, const TDB_NETLIST& netlist, const STA_CONSTRAINTS& constraints);

// The path for --json: {"type", "corner", "group", "startpoint", "endpoint",
// "arrival_ps", "required_ps", "slack_ps", "points": [{"node", "incr_ps",
// "arrival_ps"}]}.
nlohmann::json rtm_host_path_json(const STA_PATH& path, const TDB_NETLIST& netlist, const STA_CONSTRAINTS& constraints);
