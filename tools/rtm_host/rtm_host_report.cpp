/*
 * Collects endpoint setup slacks from a timing analysis, draws two sets of them as an SVG
 * histogram, and puts together the HTML report around it. The slack lists are expected in
 * ascending order: the collector sorts them, and the counts under the histogram rely on it. One
 * set of bins is computed from both lists together, so the before and after bars share their axes
 * and each slack has a bin. Links to handbook pages go through a resolver that the HTML writer is
 * given at the start.
 */
#include "tools/rtm_host/rtm_host_report.h"

#include <algorithm>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "host/sta/sta.h"

namespace fs = std::filesystem;

std::vector<int> rtm_host_endpoint_setup_slacks(const DESIGN_TIMING& timing,
                                                const std::vector<const TDB_CORNER*>& corners)
{
    std::vector<int> slacks;
    STA_SLACK_CALCULATOR calculator(timing.engine.get());
    // When the calculator refuses the setup analysis the result is an empty list, which looks the
    // same as a design without constrained endpoints.
    if (!calculator.set_analysis_types(STA_ANALYSIS_SETUP, corners)) return slacks;
    const TDB_NETLIST& netlist = *timing.netlist;
    for (int id = 0; id < netlist.get_node_count(); ++id) {
        const TDB_NODE* node = netlist.get_node(id);
        // An id may have no node, so null is skipped before the keeper test.
        if (node == nullptr || !node->is_keeper()) continue;
        // Every path through a data edge into a keeper ends there.
        int worst = TDB_UNCONSTRAINED_SLACK;
        for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
            if (const TDB_EDGE* edge = *it) worst = std::min(worst, calculator.get_slack_for_edge(edge));
        // `worst` still holds its starting value when the keeper has no data edge or none of them
        // is constrained; such an endpoint is left out and not counted as passing.
        if (worst != TDB_UNCONSTRAINED_SLACK) slacks.push_back(worst);
    }
    // The histogram text takes the first element as the worst slack and finds the failing ones by
    // binary search, so this order is required.
    std::sort(slacks.begin(), slacks.end());
    return slacks;
}

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -7 by 5 gives -((7 + 4)
// / 5) = -2, not -1. `b` must be positive. Without this, negative slacks would get a first bin
// that starts above them.
long long l_floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// `format` must take exactly one double, as the "%.0f" and "%.1f" used below do.
std::string l_format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

RTM_HOST_HISTOGRAM_BINS rtm_host_histogram_bins(const std::vector<int>& before, const std::vector<int>& after)
{
    RTM_HOST_HISTOGRAM_BINS bins;
    // A count of 0 tells the caller there is nothing to draw. Going on would leave `low` and
    // `high` at their extreme starting values, and their difference would overflow.
    if (before.empty() && after.empty()) return bins;
    // Held as long long because the span between two int slacks may not fit in an int.
    long long low = std::numeric_limits<long long>::max(), high = std::numeric_limits<long long>::min();
    for (const std::vector<int>* set : {&before, &after})
        for (int s : *set) {
            low = std::min<long long>(low, s);
            high = std::max<long long>(high, s);
        }
    // The smallest 1-2-5 width that covers [low, high] in at most 20 bins
    // starting at a multiple of the width.
    constexpr int max_bins = 20;
    // Needs no end condition: the width keeps growing until the count fits. For slacks from -130
    // to 420, width 20 starts at -140 and needs 29 bins; width 50 starts at -150 and needs 570 /
    // 50 + 1 = 12, so the bins cover [-150, 450).
    for (long long scale = 1;; scale *= 10) {
        for (long long step : {1LL, 2LL, 5LL}) {
            const long long width = step * scale;
            // Starting at a multiple of the width puts 0 on a bin edge whenever it is in range, so
            // no bin mixes negative slacks with others.
            const long long first = l_floor_div(low, width) * width;
            const long long count = l_floor_div(high - first, width) + 1;
            if (count <= max_bins) {
                bins.low = first;
                bins.width = width;
                bins.count = static_cast<int>(count);
                return bins;
            }
        }
    }
}

std::string rtm_host_slack_histogram_html(const std::vector<int>& before, const std::vector<int>& after)
{
    const RTM_HOST_HISTOGRAM_BINS bins = rtm_host_histogram_bins(before, after);
    std::vector<int> counts[2];
    int highest = 0;
    const std::vector<int>* sets[2] = {&before, &after};
    for (int s = 0; s < 2; ++s) {
        counts[s].assign(static_cast<size_t>(bins.count), 0);
        for (int slack : *sets[s]) {
            // The bins were made from these same lists, so the index lies in 0 to count - 1.
            // Passing bins made from other data would index out of range.
            const long long bin = l_floor_div(slack - bins.low, bins.width);
            // One maximum over both sets gives their bars the same vertical scale.
            highest = std::max(highest, ++counts[s][static_cast<size_t>(bin)]);
        }
    }

    // Plot area and scales.
    const double left = 60, top = 34, plot_w = 640, plot_h = 220, width = left + plot_w + 20,
                 height = top + plot_h + 60;
    // The test for 0 bins avoids a division by zero, as this runs before the early return for
    // empty input.
    const double bin_w = bins.count > 0 ? plot_w / bins.count : plot_w;
    // SVG y grows downwards, so the height is taken off the bottom edge at 254. With a highest
    // count of 8, a count of 2 is 220 * 2 / 8 = 55 high and starts at y 199.
    auto y_of = [&](int n) { return top + plot_h - (highest > 0 ? plot_h * n / highest : 0.0); };
    // Maps a slack to its place along the axis. With 12 bins of 50 from -150, slack 0 lies at 60 +
    // 640 * 150 / 600 = 220.
    auto x_of = [&](long long slack) {
        return left +
               (bins.count > 0 ? plot_w * static_cast<double>(slack - bins.low) / (bins.width * bins.count) : 0.0);
    };
    // The title's id is fixed and aria-labelledby refers to it, so a page should hold only one of
    // these histograms.
    std::string svg = "<svg class=\"rdb-histogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      l_format("%.0f", width) + "\" height=\"" + l_format("%.0f", height) + "\" viewBox=\"0 0 " +
                      l_format("%.0f", width) + " " + l_format("%.0f", height) +
                      "\" role=\"img\" aria-labelledby=\"rdb-histogram-title\">\n"
                      "<title id=\"rdb-histogram-title\">Endpoint setup slacks before and after retiming</title>\n";
    // Returns a complete, closed SVG with the message, repeated as a paragraph in place of the
    // counts.
    if (bins.count == 0) {
        svg += "<text x=\"" + l_format("%.0f", width / 2) + "\" y=\"" + l_format("%.0f", top + plot_h / 2) +
               "\" text-anchor=\"middle\">No endpoint has a constrained setup path.</text>\n</svg>\n";
        return svg + "<p>No endpoint has a constrained setup path.</p>\n";
    }
    // Failing slacks on a tinted ground.
    if (bins.low < 0) {
        // Limited to the right edge because 0 may lie beyond the last bin: slacks from -100 to -60
        // get bins over [-100, -55).
        const double zero = std::min(x_of(0), left + plot_w);
        svg += "<rect x=\"" + l_format("%.1f", left) + "\" y=\"" + l_format("%.1f", top) + "\" width=\"" +
               l_format("%.1f", zero - left) + "\" height=\"" + l_format("%.1f", plot_h) +
               "\" fill=\"#fbe9e9\"><title>negative slack</title></rect>\n";
    }
    // Bars: before and after side by side in each bin.
    const char* colours[2] = {"#9aa5b1", "#2f6fb5"};
    const char* names[2] = {"before", "after"};
    for (int b = 0; b < bins.count; ++b) {
        const long long from = bins.low + b * bins.width;
        for (int s = 0; s < 2; ++s) {
            const int n = counts[s][static_cast<size_t>(b)];
            if (n == 0) continue;
            // Each bin is split into a 10% gap, two bars of 40% and another 10% gap, so the second
            // bar starts at the middle of the bin.
            const double x = left + b * bin_w + bin_w * (0.1 + 0.4 * s);
            svg += "<rect class=\"rdb-bar-" + std::string(names[s]) + "\" x=\"" + l_format("%.1f", x) + "\" y=\"" +
                   l_format("%.1f", y_of(n)) + "\" width=\"" + l_format("%.1f", bin_w * 0.4) + "\" height=\"" +
                   l_format("%.1f", top + plot_h - y_of(n)) + "\" fill=\"" + colours[s] + "\"><title>" + names[s] +
                   ": " + std::to_string(n) + " endpoint" + (n == 1 ? "" : "s") + " with slack in [" +
                   std::to_string(from) + ", " + std::to_string(from + bins.width) + ") ps</title></rect>\n";
        }
    }
    // Axes, ticks and labels: every bin edge, labelled at most ten times.
    svg += "<g stroke=\"#404040\" fill=\"none\"><path d=\"M" + l_format("%.1f", left) + " " + l_format("%.1f", top) +
           "V" + l_format("%.1f", top + plot_h) + "H" + l_format("%.1f", left + plot_w) + "\"/></g>\n";
    svg += "<g font-size=\"11\" font-family=\"sans-serif\" fill=\"#202020\">\n";
    // Rounds count / 10 up: 12 bins give 2, so every second edge gets a number.
    const int label_every = (bins.count + 9) / 10;
    // Runs to `count` inclusive because n bins have n + 1 edges.
    for (int b = 0; b <= bins.count; ++b) {
        const double x = left + b * bin_w;
        svg += "<line x1=\"" + l_format("%.1f", x) + "\" y1=\"" + l_format("%.1f", top + plot_h) + "\" x2=\"" +
               l_format("%.1f", x) + "\" y2=\"" + l_format("%.1f", top + plot_h + 4) + "\" stroke=\"#404040\"/>\n";
        if (b % label_every == 0)
            svg += "<text x=\"" + l_format("%.1f", x) + "\" y=\"" + l_format("%.1f", top + plot_h + 17) +
                   "\" text-anchor=\"middle\">" + std::to_string(bins.low + b * bins.width) + "</text>\n";
    }
    std::vector<int> ticks{0, highest / 2, highest};
    // Small counts repeat a tick: a highest of 1 gives 0, 0, 1, which becomes 0, 1. Equal values
    // are neighbours because the list is ascending.
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    for (int n : ticks) {
        svg += "<text x=\"" + l_format("%.1f", left - 6) + "\" y=\"" + l_format("%.1f", y_of(n) + 4) +
               "\" text-anchor=\"end\">" + std::to_string(n) + "</text>\n";
    }
    svg += "<text x=\"" + l_format("%.1f", left + plot_w / 2) + "\" y=\"" + l_format("%.1f", top + plot_h + 38) +
           "\" text-anchor=\"middle\">endpoint setup slack (ps), bins of " + std::to_string(bins.width) +
           " ps</text>\n";
    svg += "<text x=\"14\" y=\"" + l_format("%.1f", top + plot_h / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " + l_format("%.1f", top + plot_h / 2) +
           ")\">endpoints</text>\n";
    for (int s = 0; s < 2; ++s) {
        // The legend entries start at x 530 and 620, above the plot area.
        const double x = left + plot_w - 170 + 90 * s;
        svg += "<rect x=\"" + l_format("%.1f", x) + "\" y=\"10\" width=\"12\" height=\"12\" fill=\"" + colours[s] +
               "\"/><text x=\"" + l_format("%.1f", x + 16) + "\" y=\"20\">" + names[s] + "</text>\n";
    }
    svg += "</g>\n</svg>\n";

    // The position of the first slack that is not below 0 equals the number of failing ones: -30,
    // -5, 0, 12 gives 2. A slack of 0 does not count as failing.
    auto failing = [](const std::vector<int>& slacks) {
        return std::lower_bound(slacks.begin(), slacks.end(), 0) - slacks.begin();
    };
    auto worst = [](const std::vector<int>& slacks) {
        return slacks.empty() ? std::string("none") : std::to_string(slacks.front()) + " ps";
    };
    svg +=
        "<p class=\"rdb-histogram-counts\">Endpoints with a constrained setup path: " + std::to_string(before.size()) +
        " before, " + std::to_string(after.size()) + " after; with negative slack: " + std::to_string(failing(before)) +
        " before, " + std::to_string(failing(after)) + " after; worst slack " + worst(before) + " before, " +
        worst(after) + " after.</p>\n";
    return svg;
}

const std::map<std::string, std::string>& rtm_host_handbook_terms()
{
    // Built on the first call and kept, so the returned reference stays valid. Several terms may
    // share a page.
    static const std::map<std::string, std::string> terms = {
        // Limiting reasons of a critical chain.
        {"Insufficient Registers", "insufficient-registers.html"},
        {"Short Path/Long Path", "short-path-long-path.html"},
        {"Retiming Dependency Loop", "retiming-dependency-loop.html"},
        {"RTL Loop", "rtl-loop.html"},
        {"Path Limit", "path-limit.html"},
        // What a critical chain's rows name at a step of the chain.
        {"Retiming Restriction", "retiming-restriction.html"},
        {"Domain Boundary Entry", "domain-boundary.html"},
        {"Domain Boundary Exit", "domain-boundary.html"},
        {"SDC Exception", "sdc-exception.html"},
        {"Latency Constraint", "latency-constraint.html"},
        {"Power-up Restriction", "power-up-restriction.html"},
        {"Short Path", "short-path-long-path.html"},
        {"Long Path", "short-path-long-path.html"},
        {"Long Path (Critical)", "short-path-long-path.html"},
        {"Retiming Dependency", "retiming-dependency-loop.html"},
    };
    return terms;
}

RDB_LINK_RESOLVER rtm_host_handbook_links(const std::string& handbook_dir, const std::string& report_path,
                                          bool relative)
{
    // The error code form keeps a file system failure from throwing. With no handbook directory
    // the path stays empty and the resolver then declines each address.
    std::error_code ec;
    const fs::path handbook = handbook_dir.empty() ? fs::path() : fs::weakly_canonical(handbook_dir, ec);
    fs::path report_dir = fs::path(report_path).parent_path();
    // A bare file name has an empty parent, which stands for the current directory.
    if (report_dir.empty()) report_dir = ".";
    report_dir = fs::weakly_canonical(report_dir, ec);
    // Everything is captured by value because the resolver is used after this function has
    // returned. An empty result means the address is not resolved.
    return [handbook, report_dir, relative](const std::string& address) -> std::string {
        if (handbook.empty() || address.empty() || address[0] == '/' || address[0] == '#') return std::string();
        const size_t colon = address.find(':');
        // A colon before the first slash marks a scheme. "x:y" has no slash, and find then returns
        // npos, which is larger than the colon's position; in "a/b:c" the slash comes first, so it
        // is still taken as a page.
        if (colon != std::string::npos && address.find('/') > colon) return std::string();  // has a scheme
        const size_t hash = address.find('#');
        const std::string page = address.substr(0, hash);
        // The anchor keeps its '#', so it can be appended to the path unchanged.
        const std::string anchor = hash == std::string::npos ? std::string() : address.substr(hash);
        std::error_code exists_ec;
        // The disk is checked at each call, so a page that is not installed gives no dead link.
        if (page.empty() || !fs::is_regular_file(handbook / page, exists_ec)) return std::string();
        const fs::path target = handbook / page;
        if (!relative) return target.string() + anchor;
        // lexically_relative compares names only, which is why both directories were resolved
        // beforehand. Page /a/book/p.html seen from /a/run gives "../book/p.html"; generic_string
        // gives the forward slashes a link needs.
        return target.lexically_relative(report_dir).generic_string() + anchor;
    };
}

std::string rtm_host_report_html(const RTM_HOST_REPORT& report, const std::string& handbook_dir,
                                 const std::string& report_path)
{
    RDB_HTML_WRITER writer(rtm_host_handbook_links(handbook_dir, report_path, true));
    writer.set_term_links(rtm_host_handbook_terms());
    // Plain text is escaped before it goes into the pre element. The two parts are joined without
    // a separator, so `before` must end with a newline for the first message to start its own
    // line.
    writer.add_section("Timing before retiming and messages",
                       "<pre>" + rdb_html_escape_plain(report.before + report.messages) + "</pre>\n");
    // Passed unescaped because it is markup already, built from numbers and fixed text.
    writer.add_section("Endpoint setup slacks",
                       rtm_host_slack_histogram_html(report.slacks_before, report.slacks_after));
    // The folders are not owned here; each pointer must be non-null and stay valid during the
    // call.
    for (const RDB_FOLDER_OBJECT* folder : report.folders) writer.add_tree(*folder);
    writer.add_section("Timing after retiming", "<pre>" + rdb_html_escape_plain(report.after) + "</pre>\n");
    return writer.document(report.title);
}
