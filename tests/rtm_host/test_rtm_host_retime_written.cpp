// What rtm-host retime prints after retiming is the timing of the design it
// writes; retiming never lowers fmax; the outputs do not depend on the
// thread count.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design_sdc.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_tdb_atom_mismatch.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_retiming_legality.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_many_clocks_design.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The fmax in MHz of a "clock NAME: fmax F MHz, ..." line.
double l_fmax(const std::string& line)
{
    const size_t at = line.find(": fmax ");
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + 7));
}

// The fmax before and after of a one-clock run's "before:" and "after:"
// lines (0 and 0 when they are not one each).
std::pair<double, double> l_before_after(const std::string& out)
{
    const std::vector<std::string> before = rtm_test_lines_after(out, "before: ");
    const std::vector<std::string> after = rtm_test_lines_after(out, "after: ");
    EXPECT_EQ(before.size(), 1u) << out;
    EXPECT_EQ(after.size(), 1u) << out;
    if (before.size() != 1 || after.size() != 1) return {0.0, 0.0};
    return {l_fmax(before[0]), l_fmax(after[0])};
}

class RtmHostRetimeWritten : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostRetimeWritten() : RTM_TEST_COMMAND_TEST("retime_written") {}
    void SetUp() override
    {
        RTM_TEST_COMMAND_TEST::SetUp();
        std::ofstream(path("dc.ini")) << "RTM_INITIAL_CONDITION_DONT_CARE=on\n";
        std::ofstream(path("default.ini")) << "\n";
    }

    // A fresh analysis of `design` (with `extra` options) prints the clock
    // lines that the run printed after "after: ".
    void expect_analyzes_as_after(const std::string& design, const std::string& run_out,
                                  const std::string& extra = std::string()) const
    {
        const RTM_TEST_COMMAND_RUN analyzed = run("analyze " + path(design) + extra);
        ASSERT_EQ(analyzed.status, 0) << analyzed.err;
        EXPECT_EQ(rtm_test_lines_after(analyzed.out, "clock "), rtm_test_lines_after(run_out, "after: clock ")) << analyzed.out;
    }
};

// A ring of five LUTs holds two registers, one LUT apart; the one ahead of
// the four-LUT stretch also feeds a combinational loop that reaches a
// register only through the edge the analysis cuts. The retimer balances
// the ring, and the register moved forward stays on the loop's input too:
// the written design is a retiming of the input (the simulator refuses
// loops).
TEST_F(RtmHostRetimeWritten, ARegisterFeedingACombinationalLoopMovesAsARetiming)
{
    std::ofstream(path("loop.blif")) << ".model combloop\n.inputs clk\n.outputs y z\n.latch m4 r1 re clk 0\n"
                                        ".names r1 n1\n0 1\n.latch n1 r2 re clk 0\n.names r2 m1\n0 1\n"
                                        ".names m1 m2\n0 1\n.names m2 m3\n0 1\n.names m3 m4\n0 1\n"
                                        ".names r2 lb la\n10 1\n01 1\n.names la r1 lb\n11 1\n"
                                        ".latch lb t re clk 0\n.names t z\n1 1\n.names r1 y\n1 1\n.end\n";
    ASSERT_EQ(run("-q import loop.blif -o x.design.json").status, 0);
    const RTM_TEST_COMMAND_RUN r =
        run("--ini " + path("dc.ini") + " retime x.design.json --clock clk=500ps --out " + path("o.design.json"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto [before, after] = l_before_after(r.out);
    EXPECT_GT(after, before) << r.out;
    expect_analyzes_as_after("o.design.json", r.out);
    const std::unique_ptr<DESIGN> input = design_read_file(path("x.design.json"));
    EXPECT_TRUE(rtm_test_is_retiming_of(*input->atoms, *design_read_file(path("o.design.json"))->atoms));
    // The check sees a register taken off the loop's register alone.
    const std::unique_ptr<DESIGN> lost = design_read_file(path("x.design.json"));
    for (CDB_ATOM_NODE* a : lost->atoms->nodes())
        if (a->get_string_hpath() == "t") CUT_DRIX_UTIL::disable_ff(a);
    EXPECT_FALSE(rtm_test_is_retiming_of(*input->atoms, *lost->atoms));
}

// On s5378 with power-up values that do not matter and a tight clock the
// retimer moves registers, some into routing elements, and gains fmax; the
// written design, loaded afresh, times exactly as "after:" says.
TEST_F(RtmHostRetimeWritten, AnalysisOfTheWrittenDesignPrintsTheAfterLines)
{
    const RTM_TEST_COMMAND_RUN r = run("--ini " + path("dc.ini") + " retime " + l_examples +
                                       "s5378.blif --clock clk=2 --out " + path("o.design.json"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto [before, after] = l_before_after(r.out);
    EXPECT_GT(after, before) << r.out;
    expect_analyzes_as_after("o.design.json", r.out);

    // Registers sit in routing elements: the route of each one's output
    // starts at its element and reaches every sink it drives.
    const std::unique_ptr<DESIGN> written = design_load(path("o.design.json"), {}, nullptr);
    int in_routing = 0;
    for (const CDB_ATOM_NODE* a : written->atoms->nodes()) {
        const unsigned gid = static_cast<unsigned>(a->get_location_index());
        if (!a->is_ff() || !written->device->is_routing_gid(gid)) continue;
        ++in_routing;
        SCOPED_TRACE(a->get_string_hpath());
        for (const auto& q : a->oterms()) {
            const CDB_RE_ROUTE_TREE* tree = written->atoms->get_routing().find_tree(q.get());
            ASSERT_NE(tree, nullptr);
            ASSERT_FALSE(tree->nodes.empty());
            EXPECT_EQ(tree->nodes.front().gid, gid);
            for (const CDB_ATOM_ITERM* s : q->fanout()) EXPECT_EQ(tree->sink_leaf.count(s), 1u);
        }
    }
    EXPECT_GT(in_routing, 1);
}

// The written design, routing registers and all, is retimed again: the run
// starts from the timing the first run printed after, is never worse, and
// its own written design analyses as its "after:" lines say.
TEST_F(RtmHostRetimeWritten, RetimingTheWrittenDesignAgainIsNeverWorse)
{
    const RTM_TEST_COMMAND_RUN first = run("--ini " + path("dc.ini") + " retime " + l_examples +
                                           "s5378.blif --clock clk=2 --out " + path("o.design.json"));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const RTM_TEST_COMMAND_RUN again = run("--ini " + path("dc.ini") + " retime " + path("o.design.json") +
                                           " --clock clk=2 --out " + path("again.design.json"));
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(rtm_test_lines_after(again.out, "before: "), rtm_test_lines_after(first.out, "after: ")) << again.out;
    const auto [before, after] = l_before_after(again.out);
    EXPECT_GE(after, before) << again.out;
    expect_analyzes_as_after("again.design.json", again.out);
}

// Never worse: every bundled example, tight clock, in both power-up modes.
TEST_F(RtmHostRetimeWritten, FmaxAfterIsNeverBelowFmaxBefore)
{
    for (const char* ini : {"default.ini", "dc.ini"}) {
        for (const char* design : {"s27", "s298", "s1196", "s5378", "s9234"}) {
            SCOPED_TRACE(std::string(ini) + " " + design);
            const RTM_TEST_COMMAND_RUN r = run("--ini " + path(ini) + " retime " + l_examples + design +
                                               ".blif --clock clk=2 --out " + path("o.design.json"));
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            const std::vector<std::string> before = rtm_test_lines_after(r.out, "before: ");
            const std::vector<std::string> after = rtm_test_lines_after(r.out, "after: ");
            ASSERT_EQ(before.size(), after.size()) << r.out;
            ASSERT_FALSE(before.empty()) << r.out;
            for (size_t c = 0; c < before.size(); ++c) EXPECT_GE(l_fmax(after[c]), l_fmax(before[c])) << r.out;
            expect_analyzes_as_after("o.design.json", r.out);
        }
    }
}

// Of 270 one-register clocks the placer spreads clk251's loop over several
// blocks of a tall device, where the clock's spread exceeds a flip-flop
// bypass. Moving the register into a routing element of the loop looked
// better to the engine's analysis (the flip-flop left behind, and the
// nearest clock leaf it borrowed, gave it clock credit) than the written
// design then timed. Never worse, and the written design times as printed.
TEST_F(RtmHostRetimeWritten, ALoopSpreadOverBlocksOfATallDeviceIsNeverWorse)
{
    std::ofstream(path("clocks.blif")) << rtm_test_many_clocks_blif(270, 6);
    const std::string clock = " --clock clk251=2098ps";
    const RTM_TEST_COMMAND_RUN r =
        run("--ini " + path("dc.ini") + " retime clocks.blif" + clock + " --out " + path("o.design.json"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> before = rtm_test_lines_after(r.out, "before: ");
    const std::vector<std::string> after = rtm_test_lines_after(r.out, "after: ");
    ASSERT_EQ(before.size(), 270u) << r.out;
    ASSERT_EQ(after.size(), before.size()) << r.out;
    for (size_t c = 0; c < before.size(); ++c) EXPECT_GE(l_fmax(after[c]), l_fmax(before[c])) << before[c];
    expect_analyzes_as_after("o.design.json", r.out, clock);
}

// The "corner NAME (MODEL): ..., hold WNS H ps" lines of an analysis, by
// corner name.
std::map<std::string, int> l_corner_holds(const std::string& analysis)
{
    std::map<std::string, int> out;
    for (const std::string& line : rtm_test_lines_after(analysis, "corner ")) {
        const size_t at = line.find(", hold WNS ");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) out[line.substr(0, line.find(' '))] = std::stoi(line.substr(at + 11));
    }
    return out;
}

// Registers move (s5378 and s9234 at a tight clock, power-ups that do not
// matter) with hold at the fast model and at the cold slow one: at no corner
// is the written design's hold worse than the input's.
TEST_F(RtmHostRetimeWritten, HoldOfTheWrittenDesignIsNoWorseAtAnyCorner)
{
    std::ofstream(path("cold.ini")) << "RTM_INITIAL_CONDITION_DONT_CARE=on\nRTM_SLOW_COLD_FOR_HOLD=on\n";
    for (const char* ini : {"dc.ini", "cold.ini"}) {
        for (const char* design : {"s5378", "s9234"}) {
            SCOPED_TRACE(std::string(ini) + " " + design);
            const std::string input = l_examples + design + ".blif";
            const RTM_TEST_COMMAND_RUN r =
                run("--ini " + path(ini) + " retime " + input + " --clock clk=2 --out " + path("o.design.json"));
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            const auto [before, after] = l_before_after(r.out);
            EXPECT_GT(after, before) << r.out;
            const std::map<std::string, int> held = l_corner_holds(run("analyze " + input + " --clock clk=2").out);
            const std::map<std::string, int> holds = l_corner_holds(run("analyze " + path("o.design.json")).out);
            ASSERT_EQ(held.size(), 3u);
            ASSERT_EQ(holds.size(), 3u);
            for (const auto& [corner, hold] : held) EXPECT_GE(holds.at(corner), hold) << corner;
        }
    }
}

// The report with its measured run-time figures masked.
std::string l_mask_run_times(const std::string& report)
{
    static const std::regex figure(R"((; [^;\n]*time( \(seconds\))? +;) +[0-9.]+ ;)");
    return std::regex_replace(report, figure, "$1 # ;");
}

TEST_F(RtmHostRetimeWritten, OneThreadAndAllCoresWriteTheSameOutputs)
{
    for (const char* design : {"s5378", "s9234"}) {
        SCOPED_TRACE(design);
        std::string json[2], blif[2], report[2];
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i);
            const RTM_TEST_COMMAND_RUN r =
                run("--ini " + path("dc.ini") + (i == 0 ? " --threads 1" : "") + " retime " + l_examples + design +
                    ".blif --clock clk=2 --db " + path("db" + n) + " --out " + path(n + ".design.json") +
                    " --out-blif " + path(n + ".blif") + " --report " + path(n + ".txt"));
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            json[i] = rtm_test_read_file(path(n + ".design.json"));
            blif[i] = rtm_test_read_file(path(n + ".blif"));
            report[i] = rtm_test_read_file(path(n + ".txt"));
            std::filesystem::remove_all(path("db" + n));
        }
        EXPECT_TRUE(json[0] == json[1]);
        EXPECT_EQ(blif[0], blif[1]);
        EXPECT_NE(l_mask_run_times(report[0]).find("; Total retimer wall-clock time"), std::string::npos);
        EXPECT_EQ(l_mask_run_times(report[0]), l_mask_run_times(report[1]));
    }
}

// A fresh run state on the written design finds the atom netlist and the
// timing netlist in agreement: the consistency check adds no constraint.
TEST_F(RtmHostRetimeWritten, RunStateOnTheWrittenDesignFindsNoMismatch)
{
    const RTM_TEST_COMMAND_RUN r = run("--ini " + path("dc.ini") + " retime " + l_examples +
                                       "s5378.blif --clock clk=2 --out " + path("o.design.json"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_session(path("o.design.json"));
    cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS", "off");
    RTM_CFG::refresh_all_cfgs();
    auto state = std::make_unique<RTM_FLOW_STATE>(session->design().atoms.get(), &session->facade(), nullptr, nullptr);
    const std::string error = internal_error_text([&] { state->initialize(&session->env(), false); });
    EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
    ASSERT_NE(state->constraint_graph(), nullptr);
    // The prepared retiming netlist shows each register in a routing element
    // as its register output's node driving the one node of its element.
    const TDB_NETLIST* tdb = state->tdb_netlist();
    const RTM_NETLIST* rtm = state->rtm_netlist();
    ASSERT_NE(tdb, nullptr);
    ASSERT_NE(rtm, nullptr);
    int in_routing = 0;
    for (const CDB_ATOM_NODE* a : session->design().atoms->nodes()) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(a, true)) continue;
        SCOPED_TRACE(a->get_string_hpath());
        ++in_routing;
        const RTM_NODE* q =
            rtm->rtm_node_from_tdb_node(tdb->get_tdb_node_from_oterm(a->get_output_term_by_type(DB_OPORT_REG_OUT)));
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->fanout_edges_size(rtm), 1);
        const RTM_EDGE* out = *q->fanout_edges().begin(rtm);
        ASSERT_NE(out, nullptr);
        const RTM_NODE* re = rtm->find_node(out->get_dst_id());
        ASSERT_NE(re, nullptr);
        EXPECT_EQ(rtm->get_re_gid_for_node(re), static_cast<unsigned int>(a->get_location_index()));
    }
    EXPECT_GT(in_routing, 1);
    auto count = [&] {
        size_t n = 0;
        const RTM_CONSTRAINT_GRAPH* g = state->constraint_graph();
        for (uint32_t id = 0; id < g->get_num_edges(); ++id) n += g->get_edge_ptr(id) != nullptr;
        return n;
    };
    const size_t before = count();
    RTM_TDB_ATOM_MISMATCH(*state, *state->node_to_rdg_node_id()).find_and_fix_mismatches();
    EXPECT_EQ(count(), before);
    state.reset();
    cfg_clear_all();
    RTM_CFG::refresh_all_cfgs();
}

}  // namespace

// With the bundled constraints the pins' paths are timed, so the regions
// they reach are no longer frozen as unconstrained: on s9234 at half its
// period the retimer reaches a shorter period under the constraints than
// the design retimed without them has when timed with them, never worse
// than before, and the written design, which keeps the constraints,
// analyses as "after:" says, with the file read again or not.
TEST_F(RtmHostRetimeWritten, ConstraintsFileTimesThePinPathsAndTheRetimerGoesFurther)
{
    const std::string common = "--ini " + path("dc.ini") + " retime " + l_examples + "s9234.blif --clock clk=14";
    const std::string sdc = " --sdc " + l_examples + "s9234.sdc";
    const RTM_TEST_COMMAND_RUN plain = run(common + " --out " + path("plain.design.json"));
    const RTM_TEST_COMMAND_RUN with = run(common + sdc + " --out " + path("sdc.design.json"));
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    ASSERT_EQ(with.status, 0) << with.out << with.err;
    const auto [before, after] = l_before_after(with.out);
    EXPECT_GE(after, before) << with.out;
    // The plain retime's result, timed under the same constraints.
    const RTM_TEST_COMMAND_RUN plain_timed = run("analyze " + path("plain.design.json") + sdc + " --clock clk=14");
    ASSERT_EQ(plain_timed.status, 0) << plain_timed.err;
    const std::vector<std::string> plain_constrained = rtm_test_lines_after(plain_timed.out, "clock ");
    ASSERT_EQ(plain_constrained.size(), 1u) << plain_timed.out;
    EXPECT_GT(after, l_fmax("clock " + plain_constrained[0])) << with.out << plain_timed.out;
    for (const std::string& again : {sdc, std::string()}) {
        SCOPED_TRACE(again);
        expect_analyzes_as_after("sdc.design.json", with.out, again);
    }
}

// What the engine reads of the pins' edges: unconstrained (its mark of the
// largest slack) without constraints, timed with the bundled file, on
// every edge that leaves an input pin or enters an output pin of s9234.
TEST_F(RtmHostRetimeWritten, EngineSeesThePinEdgesTimedUnderTheConstraints)
{
    for (const bool with_sdc : {false, true}) {
        SCOPED_TRACE(with_sdc ? "with the constraints" : "without");
        std::unique_ptr<DESIGN_SESSION> session = rtm_test_session(l_examples + "s9234.blif", [&](DESIGN& d) {
            if (with_sdc) design_read_sdc(d, l_examples + "s9234.sdc");
        });
        cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
        RTM_CFG::refresh_all_cfgs();
        auto state =
            std::make_unique<RTM_FLOW_STATE>(session->design().atoms.get(), &session->facade(), nullptr, nullptr);
        const std::string error = internal_error_text([&] { state->initialize(&session->env(), false); });
        EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
        const TDB_NETLIST* tdb = state->tdb_netlist();
        const RTM_NETLIST* rtm = state->rtm_netlist();
        ASSERT_NE(tdb, nullptr);
        ASSERT_NE(rtm, nullptr);
        const int clock_pin = session->timing().engine->get_constraints().clocks.at(0).source_node;
        int edges = 0, unconstrained = 0;
        for (int id = 0; id < tdb->get_node_count(); ++id) {
            const TDB_NODE* pin = tdb->get_node(id);
            if (pin == nullptr || !pin->is_pin() || id == clock_pin) continue;
            const RTM_NODE* node = rtm->rtm_node_from_tdb_node(pin);
            ASSERT_NE(node, nullptr);
            for (RTM_EDGE_ITER it = node->fanout_edges().empty() ? node->fanin_edges().begin(rtm)
                                                                 : node->fanout_edges().begin(rtm);
                 *it != nullptr; ++it) {
                ++edges;
                unconstrained += rtm->get_edge_wc_slack_is_max()[static_cast<unsigned int>((*it)->get_id())] ? 1 : 0;
            }
        }
        // 36 inputs and 39 outputs.
        EXPECT_GE(edges, 75);
        EXPECT_EQ(unconstrained, with_sdc ? 0 : edges);
    }
}
