// rtm-host depop, run as a user runs it: depopulation and repopulation of a
// routed design through the engine loaded from librtm.so.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/design/design_sdc.h"
#include "host/dev/dev_device.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_equivalence.h"

namespace {

using RUN = RTM_TEST_COMMAND_RUN;

class RtmHostDepop : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostDepop() : RTM_TEST_COMMAND_TEST("depop") {}
    void SetUp() override
    {
        RTM_TEST_COMMAND_TEST::SetUp();
        // s27 with power-up don't-care registers: the stand-in family keeps
        // power-up values, which rules the others out.
        std::ifstream in(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif");
        std::stringstream s;
        s << in.rdbuf();
        m_plain = s.str();
        std::ofstream(path("s27.blif")) << m_plain;
        std::ofstream(path("s27dc.blif")) << std::regex_replace(m_plain, std::regex(R"((\.latch.*) 0\n)"), "$1 2\n");
    }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    // The line of the output that starts with `head`, "" for none.
    static std::string line_of(const std::string& out, const std::string& head)
    {
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0) return line;
        return "";
    }

    std::string m_plain;
};

}  // namespace

TEST_F(RtmHostDepop, ForcedRegistersEndInRoutingElementsOfAnEquivalentDesign)
{
    const RUN r = run("depop s27dc.blif --force G5 --force G6 --force G7 --out o.design.json --out-blif o.blif "
                      "--report o.rpt");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("depop: 3 registers marked, 0 duplicates for single fanout\n"
                         "repop: 3 registers placed in routing elements, 0 duplicates\n"
                         "hold fix: 0 connections lengthened by 0 routing elements in 1 analyses; setup forbade 0\n"
                         "after: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("; Total user registers"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ndepop: succeeded\n"), std::string::npos) << r.out;
    const std::string after = line_of(r.out, "after: ");
    ASSERT_FALSE(after.empty());
    // The report holds the table and both timings.
    std::ifstream report(path("o.rpt"));
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("before: "), std::string::npos);
    EXPECT_NE(text.str().find("Tesso-Register"), std::string::npos);
    EXPECT_NE(text.str().find(after), std::string::npos);

    // The written design reads back with the registers in routing elements
    // and is cycle-equivalent to the input.
    const std::unique_ptr<DESIGN> written = design_read_file(path("o.design.json"));
    int in_fabric = 0;
    for (const CDB_ATOM_NODE* a : written->atoms->nodes())
        if (a->is_ff() && CUT_ATOM_UTIL::is_drix_marked_reg(a) &&
            written->device->is_routing_gid(static_cast<unsigned int>(a->get_location_index())))
            ++in_fabric;
    EXPECT_EQ(in_fabric, 3);
    const std::unique_ptr<DESIGN> input = blif_import(path("s27dc.blif"), BLIF_IMPORT_OPTIONS(), nullptr);
    EXPECT_TRUE(rtm_test_same_cycles(*input->atoms, *written->atoms, 32, 11));

    // analyze prints the "after:" figures again; retime still succeeds.
    const RUN analyzed = run("analyze o.design.json");
    ASSERT_EQ(analyzed.status, 0) << analyzed.err;
    EXPECT_NE(analyzed.out.find(after.substr(7)), std::string::npos) << analyzed.out << after;
    const RUN retimed = run("retime o.design.json");
    EXPECT_EQ(retimed.status, 0) << retimed.out << retimed.err;
}

TEST_F(RtmHostDepop, ConstrainedEngineTakesTheRoutesTheVerbLays)
{
    // The engine is made before the route stage: the constrained engine
    // walks the routing of the request.
    std::ofstream(path("constrained.ini")) << "RTM_USE_CONSTRAINED_REPOP=on\n";
    const RUN r = run("depop s27dc.blif --ini constrained.ini --force G5 --force G6 --out o.design.json");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("repop: 2 registers placed in routing elements, 0 duplicates"), std::string::npos) << r.out;
    const std::unique_ptr<DESIGN> written = design_read_file(path("o.design.json"));
    const std::unique_ptr<DESIGN> input = blif_import(path("s27dc.blif"), BLIF_IMPORT_OPTIONS(), nullptr);
    EXPECT_TRUE(rtm_test_same_cycles(*input->atoms, *written->atoms, 32, 5));
}

TEST_F(RtmHostDepop, RegionClockLimitRefusesASecondClockInOneRegion)
{
    // p1 and q1, on two clocks, share one logic block and so one clock region.
    std::ofstream(path("two.blif")) << ".model two\n.inputs a b clk clk2\n.outputs y z\n"
                                       ".latch a p0 re clk 2\n.latch p0 p1 re clk 2\n.latch p1 p2 re clk 2\n"
                                       ".latch b q0 re clk2 2\n.latch q0 q1 re clk2 2\n.latch q1 q2 re clk2 2\n"
                                       ".names p2 y\n1 1\n.names q2 z\n1 1\n.end\n";
    std::ofstream(path("log.ini")) << "RTM_WRITE_LOG_FILE=on\n";
    std::ofstream(path("constrained.ini")) << "RTM_WRITE_LOG_FILE=on\nRTM_USE_CONSTRAINED_REPOP=on\n";
    const std::string forced = " --force p1 --force q1";
    const struct
    {
        std::string ini;
        int limit;  // 0: none given
        int status;
    } cases[] = {
        {"log.ini", 0, 0},
        {"log.ini", 2, 0},
        {"log.ini", 1, 1},
        {"constrained.ini", 1, 1},
    };
    for (const auto& c : cases) {
        const std::string out = "l" + std::to_string(c.limit) + ".design.json";
        std::filesystem::remove(path("depop_debug.log"));
        const std::string limit = c.limit == 0 ? "" : " --region-clock-limit " + std::to_string(c.limit);
        SCOPED_TRACE(c.ini + limit);
        const RUN r = run("--debug rtm --ini " + c.ini + " depop two.blif" + forced + limit + " --out " + out);
        ASSERT_EQ(r.status, c.status) << r.out << r.err;
        std::ifstream log(path("depop_debug.log"));
        std::stringstream text;
        text << log.rdbuf();
        // Each engine's refusal line names q1.
        const std::regex refusal(" is illegal for [dD]rix atom [0-9]+-q1 due to more clocks than the row-clock");
        const bool refused = std::regex_search(text.str(), refusal);
        if (c.status == 0) {
            EXPECT_FALSE(refused);
            const std::unique_ptr<DESIGN> written = design_read_file(path(out));
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(written->device->has_drix_region_clock_limit(), c.limit != 0);
            if (c.limit != 0) {
                EXPECT_EQ(written->device->get_drix_region_clock_limit(), c.limit);
            }
            continue;
        }
        // The second clock's register is refused at every site of the region.
        EXPECT_TRUE(refused) << text.str();
        EXPECT_NE(r.out.find("depop: repopulate_atom_netlist answered false; nothing written"), std::string::npos)
            << r.out;
        EXPECT_FALSE(exists(path(out)));
    }
}

TEST_F(RtmHostDepop, RefusedRegisterOrUndoneMarksWriteAsTheySay)
{
    // Power-up values rule the forced register out: 18752, exit 1, nothing
    // written.
    const RUN refused = run("depop s27.blif --force G5 --out o.design.json --report o.rpt");
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Error (18752): "), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("depop: depopulate_atom_netlist answered false; nothing written"), std::string::npos);
    EXPECT_FALSE(exists(path("o.design.json")));
    EXPECT_FALSE(exists(path("o.rpt")));

    // --undo gives the input's marks and locations back.
    const RUN undone = run("depop s27dc.blif --force G5 --undo --out u.design.json");
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_NE(undone.out.find("depop: 1 register marked\ndepop: undo: the register marks and locations are those of "
                              "the input's"),
              std::string::npos)
        << undone.out;
    ASSERT_TRUE(exists(path("u.design.json")));
    const std::unique_ptr<DESIGN> written = design_read_file(path("u.design.json"));
    for (const CDB_ATOM_NODE* a : written->atoms->nodes()) {
        if (a->is_ff()) {
            EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(a)) << a->get_string_hpath();
        }
    }

    // --restrictions-only writes the report only.
    const RUN table = run("depop s27dc.blif --restrictions-only --report t.rpt");
    EXPECT_EQ(table.status, 0) << table.out << table.err;
    EXPECT_TRUE(exists(path("t.rpt")));
    EXPECT_EQ(table.out.find("repop:"), std::string::npos);
}

TEST_F(RtmHostDepop, CoreToPeripheryRegisterTakesTheSiteNearestItsOutputPort)
{
    // s1196's register G45 drives the output pad G45 alone; the design file
    // asks for its core-to-periphery depopulation (849 = 2) or not.
    std::ifstream in(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s1196.blif");
    std::stringstream blif;
    blif << in.rdbuf();
    std::ofstream(path("s1196dc.blif")) << std::regex_replace(blif.str(), std::regex(R"((\.latch.*) 0\n)"), "$1 2\n");
    // Constrained pins, so that G45's path to its pad is timed.
    ASSERT_EQ(run("import s1196dc.blif --sdc " + std::string(RTM_SOURCE_DIR) +
                  "/examples/iscas89/s1196.sdc -o plain.design.json")
                  .status,
              0);
    nlohmann::json j;
    {
        std::ifstream f(path("plain.design.json"));
        j = nlohmann::json::parse(f);
    }
    j["instances"].push_back({{"path", "G45"}, {"assignments", {{"849", 2}}}});
    std::ofstream(path("c2p.design.json")) << j.dump();

    const RUN plain = run("depop plain.design.json --force G45");
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out.find("depop: C2P register"), std::string::npos) << plain.out;

    const RUN r = run("depop c2p.design.json --force G45 --out o.design.json");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("depop: 1 periphery register (0 P2C, 1 C2P)\n"), std::string::npos) << r.out;
    const std::string line = line_of(r.out, "depop: C2P register G45 at ");
    ASSERT_FALSE(line.empty()) << r.out;

    // Written: G45 in a routing element, with no other register site between
    // it and the output pad's device port (the leaf of its route).
    const std::unique_ptr<DESIGN> written = design_read_file(path("o.design.json"));
    ASSERT_NE(written, nullptr);
    const CDB_ATOM_NODE* g45 = nullptr;
    for (const CDB_ATOM_NODE* a : written->atoms->nodes())
        if (a->is_ff() && a->get_string_hpath() == "G45") g45 = a;
    ASSERT_NE(g45, nullptr);
    const unsigned int at = static_cast<unsigned int>(g45->get_location_index());
    ASSERT_TRUE(written->device->is_routing_gid(at));
    EXPECT_NE(line.find(written->device->get_location_string(at)), std::string::npos) << line;
    const CDB_ATOM_OTERM* q = g45->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->fanout().size(), 1u);
    EXPECT_TRUE(q->fanout()[0]->get_my_node()->is_io_obuf());
    const CDB_RE_ROUTE_TREE* tree = written->atoms->get_routing().find_tree(q);
    ASSERT_NE(tree, nullptr);
    const auto leaf = tree->sink_leaf.find(q->fanout()[0]);
    ASSERT_NE(leaf, tree->sink_leaf.end());
    int sites = 0;
    for (int n = tree->nodes[static_cast<size_t>(leaf->second)].parent; n >= 0;
         n = tree->nodes[static_cast<size_t>(n)].parent) {
        const unsigned int gid = tree->nodes[static_cast<size_t>(n)].gid;
        DEV_ROUTE_INFO ri;
        if (gid != at && written->device->get_route_info(gid, ri) && ri.has_register_site) ++sites;
    }
    EXPECT_EQ(sites, 0);
    const std::unique_ptr<DESIGN> input = blif_import(path("s1196dc.blif"), BLIF_IMPORT_OPTIONS(), nullptr);
    EXPECT_TRUE(rtm_test_same_cycles(*input->atoms, *written->atoms, 32, 13));
}

TEST_F(RtmHostDepop, CandidateModeTableAddsUpAndEveryMarkIsPlaced)
{
    std::ifstream in(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif");
    std::stringstream blif;
    blif << in.rdbuf();
    std::ofstream(path("s5378dc.blif")) << std::regex_replace(blif.str(), std::regex(R"((\.latch.*) [01]\n)"), "$1 2\n");
    const RUN r = run("depop s5378dc.blif --mode candidates");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The table's rows: "; TEXT ; VALUE ;", the restrictions indented.
    std::vector<std::pair<std::string, int>> rows;
    std::istringstream lines(r.out);
    const std::regex row(R"(^; +(.*\S) +; ([0-9]+) +;$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row)) rows.emplace_back(m[1].str(), std::stoi(m[2].str()));
    }
    ASSERT_GE(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0].first, "Total user registers");
    EXPECT_EQ(rows[0].second, 164);
    EXPECT_EQ(rows[1].second + rows[2].second, rows[0].second);
    int restricted = 0;
    for (size_t i = 3; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first.rfind("Due to ", 0), 0u) << rows[i].first;
        restricted += rows[i].second;
    }
    EXPECT_EQ(restricted, rows[2].second);
    // Every register marked is placed.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(depop: ([0-9]+) registers? marked, ([0-9]+) dup)")));
    const int marked = std::stoi(m[1].str()) + std::stoi(m[2].str());
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(repop: ([0-9]+) registers? placed)")));
    EXPECT_EQ(std::stoi(m[1].str()), marked);
}

// A register that leaves its block for a wire next to its load keeps the
// clock of the wire's site: where the two clocks part early, the short new
// connection fails hold. The router closes it as it does after routing.
TEST_F(RtmHostDepop, RepopulatedRegistersMeetHoldAfterTheRoutersFix)
{
    // A shift register whose stages alternate between the two halves of the
    // file order, placed in file order: each stage's load sits far away, in
    // another part of the clock network.
    const int n = 3000;
    std::string previous = "a";
    std::string blif = ".model sx\n.inputs clk a\n.outputs y\n";
    std::vector<std::string> data(static_cast<size_t>(n));
    for (int i = 0; i < n / 2; ++i)
        for (const int k : {i, i + n / 2}) {
            data[static_cast<size_t>(k)] = previous;
            previous = "q" + std::to_string(k);
        }
    for (int i = 0; i < n; ++i) blif += ".latch " + data[static_cast<size_t>(i)] + " q" + std::to_string(i) + " re clk 2\n";
    blif += ".names " + previous + " y\n1 1\n.end\n";
    std::ofstream(path("sx.blif")) << blif;
    ASSERT_EQ(run("-q import sx.blif --placement file-order -o sx.design.json").status, 0);

    const RUN r = run("depop sx.design.json --mode candidates --out o.design.json");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(hold fix: ([0-9]+) connections lengthened)"))) << r.out;
    EXPECT_GT(std::stoi(m[1].str()), 0);
    const std::string after = line_of(r.out, "after: ");
    ASSERT_TRUE(std::regex_search(after, m, std::regex(R"(setup WNS (-?[0-9]+) ps, hold WNS (-?[0-9]+) ps)"))) << after;
    EXPECT_GE(std::stoi(m[2].str()), 0) << after;
    const int setup_after = std::stoi(m[1].str());
    // The detours stay within the setup slack the design had.
    const std::string before = line_of(r.out, "before: ");
    ASSERT_TRUE(std::regex_search(before, m, std::regex(R"(setup WNS (-?[0-9]+) ps)"))) << before;
    EXPECT_GE(setup_after, std::stoi(m[1].str()));
    const RUN analyzed = run("analyze o.design.json");
    ASSERT_EQ(analyzed.status, 0) << analyzed.err;
    EXPECT_NE(analyzed.out.find(after.substr(7)), std::string::npos) << analyzed.out << after;
}

TEST_F(RtmHostDepop, BadInputGetsOneLineAndExitTwoBeforeTheEngineLoads)
{
    ASSERT_EQ(run("import s27dc.blif --stage placed -o placed.design.json").status, 0);
    struct CASE
    {
        std::string args;
        std::string line;
    };
    // A missing engine would be named if it were loaded first.
    const std::string no_engine = " --engine " + path("none.so");
    const std::vector<CASE> cases = {
        {"depop s27dc.blif --force NOPE" + no_engine, "--force NOPE names no flip-flop"},
        {"depop s27dc.blif --mode some" + no_engine, "--mode must be forced or candidates"},
        {"depop s27dc.blif --region-clock-limit 0" + no_engine, "--region-clock-limit must be an integer from 1 to 64"},
        {"depop s27dc.blif --restrictions-only --out x.design.json" + no_engine, "--restrictions-only writes only"},
        {"depop placed.design.json" + no_engine, "depop needs a routed design"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args);
        const RUN r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("none.so"), std::string::npos) << r.err;
    }
}

// With the constraints written first, the run asks the host for them
// through Tcl: the file is there and reads back to the design's constraints.
TEST_F(RtmHostDepop, WrittenConstraintsOfTheRunReadBack)
{
    const std::string sdc = "create_clock -name fast -period 6 -waveform {1 4} [get_ports clk]\n"
                            "set_input_delay -clock fast -max 0.5 [get_ports G0]\n"
                            "set_output_delay -clock fast 0.25 [get_ports G17]\n"
                            "set_false_path -from [get_ports G1] -to [get_cells G6]\n";
    std::ofstream(path("c.sdc")) << sdc;
    std::ofstream(path("write.ini")) << "RTM_DEPOPULATE_WRITE_SDC=on\n";
    const RUN imported = run("import s27dc.blif --sdc c.sdc --out in.design.json");
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    const RUN r = run("depop in.design.json --ini write.ini --force G5 --out o.design.json");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(exists(path("rtm_depop.sdc.out")));
    const std::unique_ptr<DESIGN> expected = blif_import(path("s27dc.blif"), BLIF_IMPORT_OPTIONS(), nullptr);
    design_apply_sdc(*expected, sdc, "c.sdc");
    const std::unique_ptr<DESIGN> back = blif_import(path("s27dc.blif"), BLIF_IMPORT_OPTIONS(), nullptr);
    design_read_sdc(*back, path("rtm_depop.sdc.out"));
    EXPECT_EQ(design_sdc_text(*back), design_sdc_text(*expected));
    EXPECT_FALSE(design_sdc_text(*back).empty());
}
