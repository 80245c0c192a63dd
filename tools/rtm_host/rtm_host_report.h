// The --report file of rtm-host retime: the text and HTML forms of the run's
// timing lines, messages and report panels, the histogram of endpoint setup
// slacks before and after retiming, and the links into the handbook that is
// installed next to the program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/rdb/rdb_render.h"

class RDB_FOLDER_OBJECT;
class TDB_CORNER;

// The worst setup slack of each timing endpoint (a keeper with data fan-in)
// over the corners, in ps, ascending; endpoints without a constrained path
// are left out. Needs the records of a setup analysis of those corners.
std::vector<int> rtm_host_endpoint_setup_slacks(const DESIGN_TIMING& timing,
                                                const std::vector<const TDB_CORNER*>& corners);

// The bins of a histogram of two sets of slacks: `count` bins of `width` ps
// from `low`, the same for both sets, a width of 1, 2 or 5 times a power of
// ten chosen so that at most 20 bins hold every slack.
struct RTM_HOST_HISTOGRAM_BINS
{
    long long low = 0;
    long long width = 1;
    int count = 0;
};
RTM_HOST_HISTOGRAM_BINS rtm_host_histogram_bins(const std::vector<int>& before, const std::vector<int>& after);

// An inline SVG histogram (class "rdb-histogram") of the endpoint setup
// slacks before and after, with a line of counts under it.
std::string rtm_host_slack_histogram_html(const std::vector<int>& before, const std::vector<int>& after);

// The handbook pages that explain the report's limiting reasons and
// restrictions: term -> page name.
const std::map<std::string, std::string>& rtm_host_handbook_terms();

// Resolves the report's relative link addresses (a handbook page and
// anchor) to the page in `handbook_dir` when it is there: a path relative
// to the directory of `report_path` (for HTML), or an absolute one. Other
// addresses are left as written.
RDB_LINK_RESOLVER rtm_host_handbook_links(const std::string& handbook_dir, const std::string& report_path,
                                          bool relative);

// What a --report file holds.
struct RTM_HOST_REPORT
{
    std::string title;
    std::string before;    // the "before:" lines
    std::string messages;  // the engine's messages, a line each
    std::vector<const RDB_FOLDER_OBJECT*> folders;
    std::string after;  // the "after:" lines
    std::vector<int> slacks_before;
    std::vector<int> slacks_after;
};

// The HTML form: contents, the lines before and the messages, the slack
// histogram, the panels, the lines after.
std::string rtm_host_report_html(const RTM_HOST_REPORT& report, const std::string& handbook_dir,
                                 const std::string& report_path);
