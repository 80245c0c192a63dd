// The compile stages from the command line: a placed design (import --stage
// placed) carries the placer's estimates and no routes, route turns it into
// the design a routed import writes, each retiming request refuses a design
// at the wrong stage, and an early retime, routed and retimed post-fit,
// keeps the design's behaviour; so does retiming for the router.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_equivalence.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";
const std::string l_dc_ini = std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini";

// The fmax in MHz of the first "clock NAME: fmax F MHz, ..." line after
// `prefix`; 0 when there is none.
double l_fmax(const std::string& text, const std::string& prefix)
{
    const std::vector<std::string> lines = rtm_test_lines_after(text, prefix);
    if (lines.empty()) return 0.0;
    const size_t at = lines.front().find(": fmax ");
    return at == std::string::npos ? 0.0 : std::stod(lines.front().substr(at + 7));
}

class RtmHostStages : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostStages() : RTM_TEST_COMMAND_TEST("stages") {}
    // An early retime of p.design.json into e.design.json, in don't-care
    // mode at half its analysed period: it succeeds, never loses fmax, and
    // the written design analyses as its after: lines say.
    void early_retime_at_half_period() const
    {
        const RTM_TEST_COMMAND_RUN a = run("analyze p.design.json");
        ASSERT_EQ(a.status, 0) << a.err;
        const std::string clock =
            " --clock clk=" + std::to_string(static_cast<int>(1e6 / l_fmax(a.out, "") / 2)) + "ps";
        const RTM_TEST_COMMAND_RUN e = run("--ini " + l_dc_ini + " retime p.design.json --early" + clock + " --db " +
                                           path("db") + " --out e.design.json");
        ASSERT_EQ(e.status, 0) << e.out << e.err;
        EXPECT_GE(l_fmax(e.out, "after: "), l_fmax(e.out, "before: ")) << e.out;
        const RTM_TEST_COMMAND_RUN w = run("analyze e.design.json" + clock);
        EXPECT_EQ(rtm_test_lines_after(w.out, "clock "), rtm_test_lines_after(e.out, "after: clock "))
            << w.out << e.out;
    }
    // Imports an example at a stage into NAME.design.json.
    void import(const std::string& example, const std::string& stage, const std::string& name) const
    {
        const RTM_TEST_COMMAND_RUN r =
            run("-q import " + l_examples + example + " --stage " + stage + " -o " + path(name + ".design.json"));
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(RtmHostStages, ARequestRefusesADesignAtAnotherStage)
{
    import("s27.blif", "placed", "placed");
    import("s27.blif", "routed", "routed");
    std::ofstream(path("later.design.json")) << std::regex_replace(
        rtm_test_read_file(path("placed.design.json")), std::regex("\"stage\":\"placed\""), "\"stage\":\"later\"");
    struct CASE
    {
        std::string args;
        std::string message;
    };
    const std::vector<CASE> cases{
        {"retime routed.design.json --early --db db",
         "routed.design.json: retime --early needs a placed design; this one is routed"},
        {"retime placed.design.json --db db",
         "placed.design.json: retime (post-fit) needs a routed design; this one is placed"},
        {"retime placed.design.json --router --db db",
         "placed.design.json: retime --router needs a routed design; this one is placed"},
        {"retime routed.design.json --early --router --db db", "--early and --router exclude each other"},
        {"predict placed.design.json --retime --db db",
         "placed.design.json: predict --retime needs a routed design; this one is placed"},
        {"route routed.design.json -o again.design.json",
         "routed.design.json: route needs a placed design; this one is routed"},
        {"import " + l_examples + "s27.blif --stage early -o x.design.json", "--stage needs placed or routed"},
        {"analyze later.design.json", "stage \"later\" is neither \"placed\" nor \"routed\""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args);
        const RTM_TEST_COMMAND_RUN r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("analysed:"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(path("again.design.json")));
    }
}

// A placed design has no route and uses none of its fabric; every data
// connection carries the estimate between its blocks, which is what the
// router's route costs: the placed and the routed analyses agree.
TEST_F(RtmHostStages, APlacedDesignCarriesTheEstimatesOfItsPlacement)
{
    import("s5378.blif", "placed", "placed");
    import("s5378.blif", "routed", "routed");
    EXPECT_EQ(rtm_test_read_file(path("routed.design.json")).find("\"stage\""), std::string::npos);
    const std::unique_ptr<DESIGN> d = design_read_file(path("placed.design.json"));
    ASSERT_EQ(d->stage, DESIGN_STAGE_PLACED);
    EXPECT_EQ(d->atoms->get_routing().num_trees(), 0u);
    EXPECT_GT(d->device->get_num_routing_elements(), 0);

    const DESIGN_TIMING t = design_build_timing(*d);
    int data_edges = 0;
    for (int id = 0; id < t.netlist->get_edge_count(); ++id) {
        const TDB_EDGE* e = t.netlist->get_edge(id);
        if (e == nullptr || e->get_dst_node(t.netlist.get())->get_iterm() == nullptr ||
            e->get_src_node(t.netlist.get())->get_oterm() == nullptr)
            continue;
        const CDB_ATOM_ITERM* s = e->get_dst_node(t.netlist.get())->get_iterm();
        if (s->get_port_type() == DB_IPORT_CLK) continue;
        DEV_PLACE_INFO from, to;
        ASSERT_TRUE(d->device->get_place_info(
            e->get_src_node(t.netlist.get())->get_oterm()->get_my_node()->get_location_index(), from));
        ASSERT_TRUE(d->device->get_place_info(s->get_my_node()->get_location_index(), to));
        const int hops = (std::abs(to.x - from.x) + 3) / 4 + (std::abs(to.y - from.y) + 3) / 4;
        for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
            const DESIGN_CORNER_TIMING& k = d->corners[static_cast<size_t>(c)];
            EXPECT_EQ(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, t.netlist->get_corner(c)),
                      2 * k.local[0] + hops * k.wire[0]);
            EXPECT_EQ(e->get_delay(TDB_MIN, TDB_DELAY_EDGE_FALL, t.netlist->get_corner(c)),
                      2 * k.local[3] + hops * k.wire[3]);
        }
        ++data_edges;
    }
    EXPECT_GT(data_edges, 1000);

    const RTM_TEST_COMMAND_RUN placed = run("analyze placed.design.json");
    const RTM_TEST_COMMAND_RUN routed = run("analyze routed.design.json");
    ASSERT_EQ(placed.status, 0) << placed.err;
    ASSERT_EQ(routed.status, 0) << routed.err;
    EXPECT_EQ(rtm_test_lines_after(placed.out, "clock "), rtm_test_lines_after(routed.out, "clock "));
}

// Placement decides the routes: importing placed and routing gives the same
// file as importing routed, whichever placement the importer made.
TEST_F(RtmHostStages, RoutingAPlacedDesignGivesTheRoutedImport)
{
    for (const std::string placement : {"wirelength", "file-order"})
        for (const std::string example : {"s27.blif", "s298.blif", "s5378.blif"}) {
            SCOPED_TRACE(example + " " + placement);
            ASSERT_EQ(run("-q import " + l_examples + example + " --placement " + placement +
                          " --stage placed -o p.design.json")
                          .status,
                      0);
            ASSERT_EQ(
                run("-q import " + l_examples + example + " --placement " + placement + " -o r.design.json").status, 0);
            const RTM_TEST_COMMAND_RUN r = run("route p.design.json -o pr.design.json");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(rtm_test_read_file(path("pr.design.json")), rtm_test_read_file(path("r.design.json")));
        }
}

// An early retime at half the analysed period in don't-care mode: it never
// loses fmax at the placed stage, the file it writes analyses as its after:
// line says and behaves like the input; one thread writes the same file.
// Routed and retimed post-fit, it is never worse again, and still behaves
// like the input.
TEST_F(RtmHostStages, AnEarlyRetimeThenRoutingThenAPostFitRetime)
{
    struct CASE
    {
        const char* example;
        bool gains;
    };
    for (const CASE& c : {CASE{"s27.blif", false}, CASE{"s298.blif", false}, CASE{"s5378.blif", true}}) {
        SCOPED_TRACE(c.example);
        import(c.example, "placed", "p");
        import(c.example, "routed", "r");
        const RTM_TEST_COMMAND_RUN a = run("analyze p.design.json");
        ASSERT_EQ(a.status, 0) << a.err;
        const double fmax = l_fmax(a.out, "");
        ASSERT_GT(fmax, 0.0) << a.out;
        const std::string clock = " --clock clk=" + std::to_string(static_cast<int>(1e6 / fmax / 2)) + "ps";
        const std::string common = "--ini " + l_dc_ini + " retime" + clock + " --db " + path("db");

        const RTM_TEST_COMMAND_RUN e = run(common + " p.design.json --early --out e.design.json");
        ASSERT_EQ(e.status, 0) << e.out << e.err;
        EXPECT_EQ(rtm_test_lines_after(e.out, "early retime: ").size(), 2u) << e.out;
        const double before = l_fmax(e.out, "before: "), after = l_fmax(e.out, "after: ");
        ASSERT_GT(before, 0.0) << e.out;
        EXPECT_GE(after, before) << e.out;
        if (c.gains) {
            EXPECT_GT(after, before) << e.out;
        }
        const RTM_TEST_COMMAND_RUN w = run("analyze e.design.json" + clock);
        ASSERT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(rtm_test_lines_after(w.out, "clock "), rtm_test_lines_after(e.out, "after: clock ")) << w.out << e.out;

        const RTM_TEST_COMMAND_RUN one = run("--threads 1 " + common + " p.design.json --early --out e1.design.json");
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(rtm_test_read_file(path("e1.design.json")), rtm_test_read_file(path("e.design.json")));

        // Don't-care power-ups: the written design's registers start unknown.
        const std::unique_ptr<DESIGN> input = design_read_file(path("p.design.json"));
        const RTM_TEST_REFERENCE_CYCLES expected(*input->atoms, 300, 77);
        const RTM_TEST_COMPARISON same =
            expected.compare(*design_read_file(path("e.design.json"))->atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
        EXPECT_EQ(same.kind, RTM_TEST_COMPARISON::SAME) << same.message;
        EXPECT_GT(same.compared, 0u);

        ASSERT_EQ(run("-q route e.design.json -o er.design.json").status, 0);
        const RTM_TEST_COMMAND_RUN f = run(common + " er.design.json --out f.design.json");
        const RTM_TEST_COMMAND_RUN g = run(common + " r.design.json");
        ASSERT_EQ(f.status, 0) << f.out << f.err;
        ASSERT_EQ(g.status, 0) << g.out << g.err;
        // Never worse at its own stage. (Whether it ends above a post-fit
        // retime alone depends on where the early retime left the registers:
        // on s5378 the post-fit retime alone, through the logic blocks' input
        // mux sites, ends higher.)
        EXPECT_GE(l_fmax(f.out, "after: "), l_fmax(f.out, "before: ")) << f.out;
        EXPECT_GE(l_fmax(g.out, "after: "), l_fmax(g.out, "before: ")) << g.out;
        const RTM_TEST_COMPARISON final_same =
            expected.compare(*design_read_file(path("f.design.json"))->atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
        EXPECT_EQ(final_same.kind, RTM_TEST_COMPARISON::SAME) << final_same.message;
    }
}

// A RAM's inputs are registers of its own behind its input terms: an early
// retime may put a register on the wires into them, which an analysed path
// crosses. The run completes, never loses fmax, writes a design that
// analyses as its after: line says and behaves like the input, and leaves
// the engine's text copy of its report in the database's output folder.
TEST_F(RtmHostStages, AnEarlyRetimeOfADesignWithARam)
{
    std::ofstream(path("ramtest.blif")) << ".model ramtest\n.inputs clk a b c d\n.outputs o\n"
                                           ".latch a q0 re clk 0\n.latch b q1 re clk 0\n"
                                           ".latch c q2 re clk 0\n.latch d q3 re clk 0\n"
                                           ".names q0 q1 n0\n11 1\n.names q2 q3 n1\n10 1\n"
                                           ".names n0 n1 n2\n01 1\n10 1\n"
                                           ".subckt single_port_ram clk=clk we=n0 addr[0]=n2 addr[1]=n1 "
                                           "data[0]=q3 data[1]=n0 out[0]=r0 out[1]=r1\n"
                                           ".names r0 r1 n3\n11 1\n.latch n3 q4 re clk 0\n"
                                           ".names q4 o\n1 1\n.end\n";
    ASSERT_EQ(run("-q import ramtest.blif --stage placed -o p.design.json").status, 0);
    ASSERT_NO_FATAL_FAILURE(early_retime_at_half_period());
    const std::unique_ptr<DESIGN> input = design_read_file(path("p.design.json"));
    const RTM_TEST_REFERENCE_CYCLES expected(*input->atoms, 300, 77);
    const RTM_TEST_COMPARISON same =
        expected.compare(*design_read_file(path("e.design.json"))->atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
    EXPECT_EQ(same.kind, RTM_TEST_COMPARISON::SAME) << same.message;

    const std::string copy = rtm_test_read_file(path("db/output_files/ramtest.early_rtm.rpt"));
    EXPECT_EQ(copy.rfind("Early Retime Report for ramtest\n", 0), 0u) << copy.substr(0, 200);
    EXPECT_NE(copy.find("Internal Retiming Statistics"), std::string::npos);
}

// A combinational loop cut inside one of its cells leaves the connection
// into the other one timed; placed far apart, that connection gets the
// placement fabric's register sites, which lie on the loop and so outside
// the dual graph. The early retime completes and its design analyses as it says.
TEST_F(RtmHostStages, AnEarlyRetimeOfALoopWhoseConnectionCrossesTheFabric)
{
    std::string blif = ".model lw\n.inputs clk a b\n.outputs y z\n.latch a r re clk 2\n.latch b r0 re clk 2\n"
                       ".names A c B\n1- 1\n-1 1\n";
    std::string previous = "r0";
    for (int i = 0; i < 10; ++i) {
        blif += ".names " + previous + " g" + std::to_string(i) + "\n0 1\n";
        previous = "g" + std::to_string(i);
    }
    blif += ".names " + previous + " c\n1 1\n.names r B A\n11 1\n.latch B s re clk 2\n.latch A t re clk 2\n"
            ".names s t y\n11 1\n.names r z\n1 1\n.end\n";
    std::ofstream(path("lw.blif")) << blif;
    const RTM_TEST_COMMAND_RUN i = run("import lw.blif --stage placed --placement file-order -o p.design.json");
    ASSERT_EQ(i.status, 0) << i.err;
    ASSERT_NE(i.err.find("combinational loop cut for timing analysis at 'A|in[1]' -> 'A'"), std::string::npos)
        << i.err;
    // (The cycle simulator takes no combinational loop.)
    ASSERT_NO_FATAL_FAILURE(early_retime_at_half_period());
}

// Retiming for the router of a routed design: one status per super clock
// transfer, never worse, the written design analyses as the after: line
// says and behaves like the input.
TEST_F(RtmHostStages, ARouterRetimeReportsEachTransferAndKeepsTheBehaviour)
{
    for (const char* example : {"s27.blif", "s5378.blif"}) {
        SCOPED_TRACE(example);
        import(example, "routed", "r");
        const RTM_TEST_COMMAND_RUN a = run("analyze r.design.json");
        ASSERT_EQ(a.status, 0) << a.err;
        const std::string clock =
            " --clock clk=" + std::to_string(static_cast<int>(1e6 / l_fmax(a.out, "") / 2)) + "ps";
        const RTM_TEST_COMMAND_RUN r = run("--ini " + l_dc_ini + " retime r.design.json --router" + clock + " --db " +
                                           path("db") + " --out o.design.json");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> records = rtm_test_lines_after(r.out, "router: super clock transfer ");
        ASSERT_EQ(records.size(), 1u) << r.out;
        EXPECT_EQ(records.front().rfind("0: ", 0), 0u) << records.front();
        EXPECT_GE(l_fmax(r.out, "after: "), l_fmax(r.out, "before: ")) << r.out;
        const RTM_TEST_COMMAND_RUN w = run("analyze o.design.json" + clock);
        EXPECT_EQ(rtm_test_lines_after(w.out, "clock "), rtm_test_lines_after(r.out, "after: clock ")) << w.out << r.out;
        const std::unique_ptr<DESIGN> input = design_read_file(path("r.design.json"));
        const RTM_TEST_REFERENCE_CYCLES expected(*input->atoms, 300, 77);
        const RTM_TEST_COMPARISON same =
            expected.compare(*design_read_file(path("o.design.json"))->atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
        EXPECT_EQ(same.kind, RTM_TEST_COMPARISON::SAME) << same.message;
    }
}

}  // namespace
