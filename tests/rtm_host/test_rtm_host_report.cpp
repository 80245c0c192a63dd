// The --report rendering of rtm-host: the slack histogram, the handbook
// links, and the handbook pages behind every link the engine's texts carry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/report/rtm_report.h"
#include "tools/rtm_host/rtm_host_report.h"

namespace fs = std::filesystem;

namespace {

const fs::path l_handbook = fs::path(RTM_SOURCE_DIR) / "docs" / "handbook";

std::string l_read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> l_matches(const std::string& text, const std::regex& re, int group = 1)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) found.push_back((*it)[group]);
    return found;
}

// Why the address (a page and an optional anchor) does not resolve in
// `dir`; empty when it does.
std::string l_dead(const fs::path& dir, const std::string& address)
{
    const size_t hash = address.find('#');
    const std::string page = address.substr(0, hash);
    if (!fs::is_regular_file(dir / page)) return address + ": no page " + (dir / page).string();
    if (hash == std::string::npos) return "";
    const std::string anchor = address.substr(hash + 1);
    const std::vector<std::string> ids = l_matches(l_read(dir / page), std::regex("id=\"([^\"]*)\""));
    return std::count(ids.begin(), ids.end(), anchor) == 1 ? "" : address + ": no single id '" + anchor + "'";
}

// The link addresses the engine's sources write: each literal `href=\"...\"`,
// and for a macro whose literal ends at a '#' (the page of a link made from
// an anchor argument), that page with the first argument of each use.
std::set<std::string> l_engine_link_addresses()
{
    std::set<std::string> addresses;
    const std::regex href("href=\\\\\"([^\"\\\\]*)");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(RTM_SOURCE_DIR) / "rtm")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = l_read(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it) {
            const std::string address = (*it)[1];
            if (address.empty() || address.back() != '#') {
                addresses.insert(address);
                continue;
            }
            const size_t define = text.rfind("#define ", static_cast<size_t>(it->position()));
            EXPECT_NE(define, std::string::npos) << entry.path() << ": " << address;
            if (define == std::string::npos) continue;
            const std::string name = text.substr(define + 8, text.find('(', define) - define - 8);
            const std::vector<std::string> anchors = l_matches(text, std::regex("\\b" + name + "\\(\"([^\"]+)\""));
            EXPECT_FALSE(anchors.empty()) << name;
            for (const std::string& anchor : anchors) addresses.insert(address + anchor);
        }
    }
    return addresses;
}

int l_count(const std::vector<int>& slacks, long long from, long long to)
{
    return static_cast<int>(std::count_if(slacks.begin(), slacks.end(), [&](int s) { return s >= from && s < to; }));
}

}  // namespace

TEST(RtmHostReport, HistogramBinsCoverEverySlackInAtMostTwentyBins)
{
    struct CASE
    {
        std::vector<int> before, after;
        RTM_HOST_HISTOGRAM_BINS bins;
    };
    const CASE cases[] = {
        {{}, {}, {0, 1, 0}},
        {{0}, {}, {0, 1, 1}},
        {{-1}, {-1}, {-1, 1, 1}},
        {{}, {0, 19}, {0, 1, 20}},
        {{0, 20}, {}, {0, 2, 11}},
        {{-732}, {-568}, {-740, 10, 18}},
        {{-1001, 99999}, {5}, {-10000, 10000, 11}},
        {{7, 7, 7}, {7}, {7, 1, 1}},
    };
    for (const CASE& c : cases) {
        const RTM_HOST_HISTOGRAM_BINS bins = rtm_host_histogram_bins(c.before, c.after);
        EXPECT_EQ(bins.low, c.bins.low) << ::testing::PrintToString(c.before);
        EXPECT_EQ(bins.width, c.bins.width) << ::testing::PrintToString(c.before);
        EXPECT_EQ(bins.count, c.bins.count) << ::testing::PrintToString(c.before);
    }
}

// Each bar's title gives its set, count and range; the counts are those of
// the slacks in the range, and the bars of a set add up to its size.
TEST(RtmHostReport, HistogramBarsCountTheSlacksOfTheirBins)
{
    const std::vector<int> before = {-912, -640, -640, -13, 0, 4, 250, 1999};
    const std::vector<int> after = {-420, -13, -12, 0, 0, 260, 700};
    const std::string html = rtm_host_slack_histogram_html(before, after);
    EXPECT_EQ(html, rtm_host_slack_histogram_html(before, after));
    EXPECT_EQ(html.rfind("<svg class=\"rdb-histogram\"", 0), 0u) << html;
    const std::regex bar("<title>(before|after): (\\d+) endpoints? with slack in \\[(-?\\d+), (-?\\d+)\\) ps</title>");
    std::map<std::string, int> totals;
    for (std::sregex_iterator it(html.begin(), html.end(), bar), end; it != end; ++it) {
        const std::vector<int>& set = (*it)[1] == "before" ? before : after;
        const int n = std::stoi((*it)[2]);
        EXPECT_EQ(n, l_count(set, std::stoll((*it)[3]), std::stoll((*it)[4]))) << (*it)[0];
        totals[(*it)[1]] += n;
    }
    EXPECT_EQ(totals["before"], static_cast<int>(before.size()));
    EXPECT_EQ(totals["after"], static_cast<int>(after.size()));
    EXPECT_NE(html.find("with negative slack: 4 before, 3 after; worst slack -912 ps before, -420 ps after."),
              std::string::npos)
        << html;
    EXPECT_NE(rtm_host_slack_histogram_html({}, {}).find("No endpoint has a constrained setup path."),
              std::string::npos);
}

TEST(RtmHostReport, HandbookLinksLeadToTheInstalledPages)
{
    char dir_template[] = "/tmp/rtm_host_report_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const fs::path dir = dir_template;
    fs::create_directories(dir / "bin" / "handbook");
    fs::create_directories(dir / "runs" / "a");
    std::ofstream(dir / "bin" / "handbook" / "book.html") << "<p id=\"x\"></p>\n";
    const std::string handbook = (dir / "bin" / "handbook").string();

    const RDB_LINK_RESOLVER html = rtm_host_handbook_links(handbook, (dir / "runs" / "a" / "r.html").string(), true);
    const RDB_LINK_RESOLVER text = rtm_host_handbook_links(handbook, "r.txt", false);
    struct CASE
    {
        const char* address;
        std::string relative;
        std::string absolute;
    };
    const CASE cases[] = {
        {"book.html#x", "../../bin/handbook/book.html#x", handbook + "/book.html#x"},
        {"book.html", "../../bin/handbook/book.html", handbook + "/book.html"},
        // Pages that are not there, and addresses that are not relative.
        {"missing.html#x", "", ""},
        {"https://example.org/book.html", "", ""},
        {"/book.html", "", ""},
        {"#x", "", ""},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(html(c.address), c.relative) << c.address;
        EXPECT_EQ(text(c.address), c.absolute) << c.address;
    }
    // Without a handbook, every address stays as written.
    EXPECT_EQ(rtm_host_handbook_links("", "r.html", true)("book.html#x"), "");
    fs::remove_all(dir);
}

// Every link target in the engine's texts has its page and anchor in the
// handbook, and the handbook's own links are live.
TEST(RtmHostReport, EveryLinkTheEngineWritesHasAHandbookPage)
{
    const std::set<std::string> addresses = l_engine_link_addresses();
    // The scan finds the links of the report strings and the Global Signal
    // help link, at least.
    const std::regex href("href=[\"']([^\"']*)[\"']");
    for (const char* text :
         {RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_LINK, RTM_REPORT_STRINGS::LOOPS_LINK,
          RTM_REPORT_STRINGS::SHORT_PATH_LONG_PATH_LINK, RTM_REPORT_STRINGS::INSUFFICIENT_REGISTERS_LINK,
          RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK, RTM_REPORT_STRINGS::INITIAL_POWERUP_CONDITIONS_LINK,
          RTM_REPORT_STRINGS::SYNTHESIS_ATTRIBUTES_LINK, RTM_REPORT_STRINGS::RESET_STRATEGIES_LINK}) {
        const std::vector<std::string> found = l_matches(text, href);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(addresses.count(found[0]), 1u) << found[0];
    }
    EXPECT_GE(addresses.size(), 9u);
    for (const std::string& address : addresses) EXPECT_EQ(l_dead(l_handbook, address), "");

    size_t pages = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(l_handbook)) {
        if (entry.path().extension() != ".html") continue;
        ++pages;
        const std::string text = l_read(entry.path());
        for (const std::string& link : l_matches(text, std::regex("(?:href)=\"([^\"]*)\""))) {
            if (link.rfind("data:", 0) == 0) continue;
            const std::string address = link[0] == '#' ? entry.path().filename().string() + link : link;
            EXPECT_EQ(l_dead(l_handbook, address), "") << entry.path();
        }
    }
    EXPECT_GT(pages, 0u);
}

// The terms the HTML report links are texts the engine writes, each with
// its page; every limiting reason of a chain is one of them.
TEST(RtmHostReport, EveryLimitingReasonHasAHandbookPage)
{
    std::string sources;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(RTM_SOURCE_DIR) / "rtm"))
        if (entry.is_regular_file() && entry.path().extension() == ".cpp") sources += l_read(entry.path());
    const std::map<std::string, std::string>& terms = rtm_host_handbook_terms();
    for (const auto& [term, page] : terms) {
        EXPECT_NE(sources.find("\"" + term + "\""), std::string::npos) << term;
        EXPECT_EQ(l_dead(l_handbook, page), "") << term;
    }
    for (RTM_CHAIN::TYPE type :
         {RTM_CHAIN::LACK_REG_TYPE, RTM_CHAIN::SHORT_LONG_TYPE, RTM_CHAIN::RETIMING_DEPENDENCY_TYPE,
          RTM_CHAIN::RTL_LOOP_TYPE, RTM_CHAIN::PATH_LIMIT_TYPE})
        EXPECT_EQ(terms.count(RTM_CHAIN::get_type_string(type)), 1u) << RTM_CHAIN::get_type_string(type);
}
