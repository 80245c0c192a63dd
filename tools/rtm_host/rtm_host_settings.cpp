#include "tools/rtm_host/rtm_host_settings.h"

#include <sched.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/cfg/cfg.h"
#include "tools/rtm_host/rtm_host_common.h"

namespace {

enum L_TYPE
{
    L_BOOL,
    L_INT,
    L_FLOAT
};

struct L_OPTION
{
    const char* name;
    L_TYPE type;
};

// Names and types of the engine's options, from its option table.
const L_OPTION l_options[] = {
#define RTM_CFG_OPT_BOOL(NAME, DFLT) {#NAME, L_BOOL},
#define RTM_CFG_OPT_BOOL_KEY(NAME, KEY, DFLT) {KEY, L_BOOL},
#define RTM_CFG_OPT_INT(NAME, DFLT) {#NAME, L_INT},
#define RTM_CFG_OPT_FLOAT(NAME, DFLT) {#NAME, L_FLOAT},
#define RTM_CFG_OPT_DFLT(NAME, SOURCE) {#NAME, L_BOOL},
#define RTM_CFG_OPT_SELECT(NAME, SELECTOR, TRUE_OPTION, FALSE_OPTION)
#include "rtm/config/rtm_cfg_table.inc"
};

// Integer options whose meaning bounds them; the rest take any 32-bit value.
struct L_RANGE
{
    const char* name;
    long long low, high;
    const char* meaning;
};

const L_RANGE l_ranges[] = {
    // Divides the span of the histogram.
    {"RTM_HEURISTIC_ERROR_HIST_SIZE", 1, INT_MAX, "the width of a histogram bucket"},
    // The most iterations a run may take; the first is number 1.
    {"RTM_MAX_NON_SHC_ITERATIONS", 1, INT_MAX, "a number of iterations, at least one"},
    // Registers a slot holds, kept in 8 bits per dual-graph edge; the flow
    // retimers relax a routing element's capacity by the base count - 1.
    {"RTM_BASE_NUM_REG_PER_NODE", 1, 127, "the registers a routing element holds"},
    {"RTM_NON_DRIX_BASE_NUM_REG_PER_NODE", 0, 127, "the registers a node other than a routing element holds"},
    // The min-cost-flow solvers.
    {"RTM_FLOW_RETIMER_SOLVER", 0, 1, "the solver: 0 cost scaling, 1 network simplex"},
    // So many placeholder nodes and edges are made before the first real
    // one: a million take about 270 MB and 2 s, and lie far above the host
    // ids of any design the shift is meant to tell apart.
    {"RTM_NETLIST_ID_OFFSET", 0, 1000000, "the number of retiming ids held back"},
};

std::string l_lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const L_OPTION* l_find_option(const std::string& lower_name)
{
    for (const L_OPTION& o : l_options)
        if (l_lower(o.name) == lower_name) return &o;
    return nullptr;
}

const L_RANGE* l_find_range(const char* name)
{
    for (const L_RANGE& r : l_ranges)
        if (std::string(r.name) == name) return &r;
    return nullptr;
}

}  // namespace

void rtm_host_check_engine_settings()
{
    for (const CFG_SETTING& s : cfg_get_settings()) {
        const L_OPTION* option = l_find_option(l_lower(s.name));
        if (option == nullptr || s.text.empty()) continue;
        const std::string where = s.file.empty() ? std::string() : s.file + ":" + std::to_string(s.line) + ": ";
        const std::string named = where + "setting " + option->name + "=" + s.text;
        const char* text = s.text.c_str();
        char* end = nullptr;
        errno = 0;
        if (option->type == L_BOOL) {
            const std::string v = l_lower(s.text);
            if (v != "on" && v != "off" && v != "true" && v != "false" && v != "yes" && v != "no" && v != "1" &&
                v != "0")
                throw RTM_HOST_USAGE_ERROR{named + " is not a boolean (on, off, true, false, yes, no, 1 or 0)"};
        } else if (option->type == L_FLOAT) {
            const double v = std::strtod(text, &end);
            if (errno != 0 || *end != '\0' || !std::isfinite(v))
                throw RTM_HOST_USAGE_ERROR{named + " is not a number"};
        } else {
            const long long v = std::strtoll(text, &end, 0);
            const L_RANGE* range = l_find_range(option->name);
            const long long low = range != nullptr ? range->low : INT_MIN;
            const long long high = range != nullptr ? range->high : INT_MAX;
            if (end == text || *end != '\0') throw RTM_HOST_USAGE_ERROR{named + " is not an integer"};
            if (errno != 0 || v < low || v > high)
                throw RTM_HOST_USAGE_ERROR{named + " is out of range: it takes an integer of " + std::to_string(low) +
                                           " to " + std::to_string(high) +
                                           (range != nullptr ? std::string(", ") + range->meaning : std::string())};
        }
    }
}

int rtm_host_core_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n < 1) n = static_cast<int>(std::thread::hardware_concurrency());
    return n < 1 ? 1 : n;
}

int rtm_host_cap_threads(int requested)
{
    const int cores = rtm_host_core_count();
    if (requested <= cores) return requested;
    std::fprintf(stderr, "rtm-host: note: --threads %d is more than the %d core%s this process may use; using %d\n",
                 requested, cores, cores == 1 ? "" : "s", cores);
    return cores;
}
