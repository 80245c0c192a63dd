// The HTML report of a retime loaded in a real browser: Debian's Chromium,
// headless, with no network and a profile of its own. A script put at the
// top of a copy of the page records every error and console message, and at
// load checks that each internal link finds its element and that the slack
// histogram is drawn; the page as the browser ends it carries the findings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_loop_design.h"

namespace fs = std::filesystem;

namespace {

// The first "chromium" on PATH, else empty.
std::string l_find_chromium()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string l_unescape(std::string text)
{
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

const char* const l_probe = R"(<script>
window.__rtm_errors = [];
window.addEventListener('error', function (e) {
  var source = e.target && (e.target.src || e.target.href);
  window.__rtm_errors.push(e.message || ('cannot load ' + (source || e.target)));
}, true);
window.addEventListener('unhandledrejection', function (e) { window.__rtm_errors.push('rejection: ' + e.reason); });
['error', 'warn', 'log', 'info'].forEach(function (level) {
  var original = console[level];
  console[level] = function () {
    window.__rtm_errors.push('console.' + level + ': ' + Array.prototype.join.call(arguments, ' '));
    original.apply(console, arguments);
  };
});
window.addEventListener('load', function () {
  var links = document.querySelectorAll('a[href^="#"]');
  var dead = [];
  links.forEach(function (a) {
    var id = decodeURIComponent(a.getAttribute('href').slice(1));
    if (!document.getElementById(id)) dead.push(id);
  });
  var svg = document.querySelector('svg.rdb-histogram');
  var box = svg ? svg.getBoundingClientRect() : null;
  var head = document.querySelector('thead th');
  var out = document.createElement('pre');
  out.id = 'rtm-browser-check';
  out.textContent = JSON.stringify({
    errors: window.__rtm_errors, links: links.length, dead: dead, histogram: !!svg,
    bars: svg ? svg.querySelectorAll('rect[class^="rdb-bar-"]').length : 0,
    width: box ? box.width : 0, height: box ? box.height : 0,
    header: head ? getComputedStyle(head).position : ''
  });
  document.body.appendChild(out);
});
</script>
)";

}  // namespace

TEST(RtmHostReportBrowser, HtmlReportLoadsWithoutErrorsAndItsLinksResolve)
{
    const std::string chromium = l_find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";

    char dir_template[] = "/tmp/rtm_host_browser_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    auto run = [&](const std::string& command) {
        return rtm_test_run_command("cd " + dir + " && " + command, dir + "/out.txt", dir + "/err.txt");
    };
    std::ofstream(dir + "/loop.blif") << rtm_test_spread_loop_blif("r<1>", "r&2");
    std::ofstream(dir + "/dont_care.ini") << "RTM_INITIAL_CONDITION_DONT_CARE=on\n";
    const std::string host = RTM_HOST_BIN;
    const RTM_TEST_COMMAND_RUN import =
        run(host + " import loop.blif -o loop.design.json --clock clk=1.5ns --placement file-order");
    ASSERT_EQ(import.status, 0) << import.err;
    const RTM_TEST_COMMAND_RUN retime = run(host + " --ini dont_care.ini retime loop.design.json --report r.html");
    ASSERT_EQ(retime.status, 0) << retime.out << retime.err;

    // The probe goes first in the head, before anything of the page runs.
    std::string page = l_read(dir + "/r.html");
    const size_t head = page.find("<head>\n");
    ASSERT_NE(head, std::string::npos);
    page.insert(head + 7, l_probe);
    std::ofstream(dir + "/r.check.html") << page;

    // A profile, home and cache of its own; no name resolves, so nothing
    // leaves the machine; a hung browser is killed.
    const std::string command =
        "HOME=" + dir + " XDG_CONFIG_HOME=" + dir + "/config XDG_CACHE_HOME=" + dir + "/cache timeout -k 5 90 " +
        chromium + " --headless --disable-gpu --no-sandbox --user-data-dir=" + dir +
        "/profile --no-first-run --no-default-browser-check --disable-extensions --disable-sync"
        " --disable-background-networking --disable-component-update --host-resolver-rules='MAP * ~NOTFOUND'"
        " --enable-logging=stderr --v=0 --virtual-time-budget=10000 --dump-dom file://" +
        dir + "/r.check.html";
    const RTM_TEST_COMMAND_RUN browser = run(command);
    ASSERT_EQ(browser.status, 0) << "chromium failed or timed out (status " << browser.status << "):\n" << browser.err;

    // Console messages of the page, as the browser logs them.
    std::istringstream log(browser.err);
    for (std::string line; std::getline(log, line);) EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;

    const std::string open = "<pre id=\"rtm-browser-check\">";
    const size_t at = browser.out.find(open);
    ASSERT_NE(at, std::string::npos) << "the probe did not run:\n" << browser.out.substr(0, 2000);
    const size_t end = browser.out.find("</pre>", at);
    ASSERT_NE(end, std::string::npos);
    const nlohmann::json check =
        nlohmann::json::parse(l_unescape(browser.out.substr(at + open.size(), end - at - open.size())));
    EXPECT_EQ(check["errors"], nlohmann::json::array()) << check.dump();
    EXPECT_EQ(check["dead"], nlohmann::json::array()) << check.dump();
    EXPECT_GT(check["links"].get<int>(), 10) << check.dump();
    EXPECT_TRUE(check["histogram"].get<bool>()) << check.dump();
    EXPECT_EQ(check["bars"].get<int>(), 4) << check.dump();  // two endpoints, before and after
    EXPECT_GT(check["width"].get<double>(), 100.0) << check.dump();
    EXPECT_GT(check["height"].get<double>(), 100.0) << check.dump();
    EXPECT_EQ(check["header"], "sticky") << check.dump();
    // The page's escaped register names are text in the browser, not markup.
    EXPECT_NE(browser.out.find("r&lt;1&gt;|q"), std::string::npos);

    std::error_code ec;
    fs::remove_all(dir, ec);
}
