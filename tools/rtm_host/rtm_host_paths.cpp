/*
 * Turns one analysed timing path into a text report or a JSON object. Arrival, required time and
 * slack are printed as the path holds them, while the text form keeps a running `time` for the
 * rows between them. Times stay whole picoseconds until a text row prints them in ns; the JSON
 * keeps ps. Names are looked up by node and clock index, so the netlist and constraints must be
 * the ones the path was computed from.
 */
#include "tools/rtm_host/rtm_host_paths.h"

#include <cstdio>

namespace {

// Three decimals keep every picosecond: -1250 gives "-1.250".
std::string l_ns(int ps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ps / 1000.0);
    return text;
}

// The result refers into `constraints`, or to the static "?" when the index is negative or past
// the end, so it must not outlive the constraints.
const std::string& l_clock_name(const STA_CONSTRAINTS& constraints, int clock)
{
    static const std::string none = "?";
    return clock >= 0 && static_cast<size_t>(clock) < constraints.clocks.size()
               ? constraints.clocks[static_cast<size_t>(clock)].name
               : none;
}

// "NAME (rising edge-triggered register clocked by CLK)" and the like.
std::string l_point(const TDB_NETLIST& netlist, int node, bool pin, bool input, const std::string& clock, bool inverted)
{
    // The node must exist, since it is used without a null check. For a port `inverted` has no
    // effect on the text.
    const TDB_NODE* n = netlist.get_node(node);
    std::string what;
    if (pin)
        what = input ? "input port" : "output port";
    else if (n->is_latch())
        what = inverted ? "negative level-sensitive latch" : "positive level-sensitive latch";
    else
        what = inverted ? "falling edge-triggered register" : "rising edge-triggered register";
    return n->get_name() + " (" + what + " clocked by " + clock + ")";
}

// "   DELAY    TIME   DESCRIPTION", DELAY blank when empty.
std::string l_row(const std::string& delay, int time, const std::string& what)
{
    // The widths 9 and 9 match the "Delay Time Description" heading. The name is appended outside
    // the buffer, so a long one is not cut.
    char text[64];
    std::snprintf(text, sizeof text, "%9s %9s   ", delay.c_str(), l_ns(time).c_str());
    return text + what + "\n";
}

const char* const l_rule = "-----------------------------------------------------------------\n";

}  // namespace

std::string rtm_host_path_report(const STA_PATH& path, const TDB_NETLIST& netlist, const STA_CONSTRAINTS& constraints)
{
    const STA_SUB_DOMAIN& sd = path.sub_domain;
    const bool hold = path.type == STA_ANALYSIS_HOLD;
    const std::string& src = l_clock_name(constraints, sd.src_clock);
    const std::string& dst = l_clock_name(constraints, sd.dst_clock);
    std::string text = "Startpoint: " + l_point(netlist, path.start, path.start_is_pin, true, src, sd.src_inverted) +
                       "\nEndpoint: " + l_point(netlist, path.end, path.end_is_pin, false, dst, sd.dst_inverted) +
                       "\nPath Group: " + dst + "\nPath Type: " + (hold ? "min" : "max") +
                       (sd.multicycle ? " (multicycle)" : "") + "\nCorner: " + path.corner->get_name() + "\n\n";
    text += "    Delay      Time   Description\n";
    text += l_rule;
    int time = sd.launch;
    text += l_row(l_ns(sd.launch), time, "clock " + src + (sd.src_inverted ? " (fall edge)" : " (rise edge)"));
    time += path.launch_clock_delay;
    text += l_row(l_ns(path.launch_clock_delay), time, "clock network delay");
    // A port shows its external delay even when it is 0; a register's row is left out then.
    if (path.start_is_pin || path.launch_delay != 0) {
        time += path.launch_delay;
        text += l_row(l_ns(path.launch_delay), time, path.start_is_pin ? "input external delay" : "clock to output");
    }
    for (const STA_PATH_POINT& p : path.points) {
        // From here the path's own arrival replaces the running sum.
        time = p.arrival;
        text += l_row(l_ns(p.incr), time, netlist.get_node(p.node)->get_name());
    }
    text += l_row("", path.arrival, "data arrival time") + "\n";
    // The sum starts again at the latch edge for the required side.
    time = sd.latch;
    text += l_row(l_ns(sd.latch), time, "clock " + dst + (sd.dst_inverted ? " (fall edge)" : " (rise edge)"));
    time += path.capture_clock_delay;
    text += l_row(l_ns(path.capture_clock_delay), time, "clock network delay");
    // Pessimism relaxes the check and uncertainty tightens it, so their signs are opposite and
    // both flip for hold. Setup with latch 2000, clock delay 300, pessimism 50 and uncertainty 100
    // runs 2000, 2300, 2350, 2250; hold with latch 0 runs 0, 300, 250, 350.
    time += hold ? -path.clock_pessimism : path.clock_pessimism;
    text += l_row(l_ns(hold ? -path.clock_pessimism : path.clock_pessimism), time, "clock pessimism");
    if (sd.uncertainty != 0) {
        time += hold ? sd.uncertainty : -sd.uncertainty;
        text += l_row(l_ns(hold ? sd.uncertainty : -sd.uncertainty), time, "clock uncertainty");
    }
    if (path.end_is_pin || path.capture_delay != 0) {
        // Added as it is for setup and hold alike, so its sign must already be in the value.
        time += path.capture_delay;
        text += l_row(l_ns(path.capture_delay), time,
                      path.end_is_pin ? "output external delay"
                      : hold          ? "library hold time"
                                      : "library setup time");
    }
    text += l_row("", path.required, "data required time");
    text += l_rule;
    // The subtracted time is printed negated and second, so the two rows add up: setup is required
    // minus arrival, hold is arrival minus required.
    if (hold) {
        text += l_row("", path.arrival, "data arrival time");
        text += l_row("", -path.required, "data required time");
    } else {
        text += l_row("", path.required, "data required time");
        text += l_row("", -path.arrival, "data arrival time");
    }
    text += l_rule;
    // A slack of exactly 0 counts as met.
    text += l_row("", path.slack, path.slack < 0 ? "slack (VIOLATED)" : "slack (MET)");
    return text;
}

nlohmann::json rtm_host_path_json(const STA_PATH& path, const TDB_NETLIST& netlist, const STA_CONSTRAINTS& constraints)
{
    // Made as an array explicitly, so a path without points gives [] and not null.
    nlohmann::json points = nlohmann::json::array();
    for (const STA_PATH_POINT& p : path.points)
        points.push_back(
            {{"node", netlist.get_node(p.node)->get_name()}, {"incr_ps", p.incr}, {"arrival_ps", p.arrival}});
    return {{"type", path.type == STA_ANALYSIS_HOLD ? "hold" : "setup"},
            {"corner", path.corner->get_name()},
            {"group", l_clock_name(constraints, path.sub_domain.dst_clock)},
            {"startpoint", netlist.get_node(path.start)->get_name()},
            {"endpoint", netlist.get_node(path.end)->get_name()},
            {"arrival_ps", path.arrival},
            {"required_ps", path.required},
            {"clock_pessimism_ps", path.clock_pessimism},
            {"slack_ps", path.slack},
            {"points", points}};
}
