// The variable-latency report over a post-fit run state of a two-clock
// design: its matrices, tables, problem transfers and debug listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report_vlat.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Two separate register chains, a to y on clk1 and b to z on clk2, each with an inverter between
// its two latches. No path joins the clocks, so any transfer between domains seen in these tests
// was planted by the test itself.
const char* const l_two_clocks_blif = R"(.model two_clocks
.inputs a b clk1 clk2
.outputs y z
.latch a p1 re clk1 0
.names p1 pn
0 1
.latch pn p2 re clk1 0
.names p2 y
1 1
.latch b q1 re clk2 0
.names q1 qn
0 1
.latch qn q2 re clk2 0
.names q2 z
1 1
.end
)";

using MATRIX = std::vector<std::pair<int, int>>;
// An empty range, with the minimum above the maximum. Merging a first count of 3 therefore gives
// {3, 3} whatever was there before, and an untouched cell stays recognisable because 100 exceeds
// -100.
const std::pair<int, int> l_no_cross{100, -100};

// Builds the post-fit state afresh for each test, so a test may flag nodes, plant records and set
// lags without affecting the next one.
class RtmReportVlat : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time from overwriting each
        // other's netlist file.
        m_path = testing::TempDir() + "rtm_report_vlat_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, l_two_clocks_blif);
        m_state = rtm_test_build_post_fit_state(*m_session);
        ASSERT_TRUE(m_state->vlat_info_available());
        ASSERT_NE(m_state->dual_graph(), nullptr);
        // vlat_node() writes lags into the cumulative solution, so one has to exist before any
        // test body runs.
        if (m_state->cumulative_solution() == nullptr) m_state->make_cumulative_solution();
        // The expected sizes rest on two clocks: input, output and two domains make four rows and
        // four columns, hence 16 cells per matrix.
        ASSERT_EQ(tdc_get_clock_util()->get_all_clock_ids().size(), 2u);
        msg_set_debug_channel("rtm", 2);
        // Drops what the setup itself logged, so that later log checks see the report's own lines.
        msg_clear_records();
    }
    void TearDown() override
    {
        // The state was built from the session, so it has to go first; the session is released
        // further down, before its netlist file is removed.
        m_state.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
        std::remove(m_path.c_str());
    }

    RTM_VLAT_INFO& vlat() { return *m_state->vlat_info(); }

    // A variable-latency record of the node id with these transfers.
    void record(unsigned int id, VLAT_TYPE type, std::vector<std::pair<int, int>> transfers)
    {
        // The record is added just once per id. A second call for the other type, as for a node
        // with both flags, fills that type's part of the same record, and a repeated call replaces
        // the transfers.
        if (!vlat().has_rtm_vlat_info_node(id)) vlat().add_rtm_vlat_info_node(id, {}, {}, type);
        vlat().get_rtm_vlat_info_node(id)->get_info(type).m_clock_transfers = std::move(transfers);
    }

    // Flags a dual-graph node, gives it a record and a lag.
    void vlat_node(unsigned int id, VLAT_TYPE type, int lag, std::vector<std::pair<int, int>> transfers)
    {
        // The id must belong to the dual graph. A positive lag counts as registers for IN_VLAT and
        // a negative one, sign dropped, for OUT_VLAT; the opposite sign counts as 0.
        m_state->dual_graph()->get_node(id).set_variable_latency_type(type);
        record(id, type, std::move(transfers));
        m_state->cumulative_solution()->set_r(id, lag);
    }

    // Index 0 is the input matrix and index 1 the output matrix, the same order as in the tables
    // array.
    static std::vector<MATRIX> empty_matrices() { return {MATRIX(16, l_no_cross), MATRIX(16, l_no_cross)}; }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

// Returns a whole row with its label in column 0, so an expected row starts with the domain's
// name.
std::vector<std::string> l_row(const RDB_TABLE_OBJECT& table, size_t row)
{
    std::vector<std::string> texts;
    for (size_t c = 0; c < table.get_number_of_columns(); ++c) texts.push_back(table.get_cell_text(row, c));
    return texts;
}

}  // namespace

TEST_F(RtmReportVlat, WithoutVariableLatencyNodesEveryCellIsNoCross)
{
    // A hand-made dual graph of three nodes, none of variable latency.
    auto dual = std::make_unique<RTM_DUAL_GRAPH>(*m_state->drix_slot_mgr());
    // Nodes created this way carry no variable-latency flag, so the report has nothing to merge.
    for (int i = 0; i < 3; ++i) dual->create_node({}, {});
    dual->create_host_node();
    m_state->adopt_graphs(std::move(dual), nullptr);
    // The solution has to be made again after the graphs are swapped, because the earlier one was
    // made for the previous dual graph.
    m_state->make_cumulative_solution();
    RDB_TCL_TABLE_OBJECT* tables[2] = {nullptr, nullptr};
    EXPECT_EQ(build_legacy_variable_latency_report(*m_state, tables, " (final)"), 0);
    // The report hands over tables that the caller must free, so they are wrapped before any
    // assertion can leave the test.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> in(tables[0]), out(tables[1]);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->get_name(), "Maximum Number of Registers Inserted at Input (final)");
    EXPECT_EQ(out->get_name(), "Maximum Number of Registers Inserted at Output (final)");
    for (const RDB_TCL_TABLE_OBJECT* table : {in.get(), out.get()}) {
        // One header row or column plus input, output and the two domains.
        ASSERT_EQ(table->get_number_of_rows(), 5u);
        ASSERT_EQ(table->get_number_of_columns(), 5u);
        EXPECT_EQ(l_row(*table, 0), (std::vector<std::string>{"", "input", "output", "domain 0", "domain 1"}));
        const char* labels[] = {"input", "output", "domain 0", "domain 1"};
        for (size_t r = 1; r < 5; ++r) {
            EXPECT_EQ(table->get_cell_text(r, 0), labels[r - 1]);
            for (size_t c = 1; c < 5; ++c) EXPECT_EQ(table->get_cell_text(r, c), " no-cross ");
        }
    }
    EXPECT_TRUE(rtm_logged("VLAT report"));
    EXPECT_TRUE(rtm_logged("          | input     output    domain 0  domain 1 "));
    // The rule is as wide as the header line: 10 for the label, 2 for the bar and its space, three
    // columns of 10 and a last one of 9 make 51.
    EXPECT_TRUE(rtm_logged(std::string(51, '-')));
    EXPECT_TRUE(rtm_logged("domain 1  | no-cross  no-cross  no-cross  no-cross "));
    EXPECT_TRUE(debug_logged_in_order(
        {"Input variable latency table:", "Row and column correspond to emitting and accepting domains respectively.",
         "Output variable latency table:",
         "Row and column correspond to accepting and emitting domains respectively."}));
    EXPECT_FALSE(rtm_logged_containing("WARNING"));

    // The tables array is mandatory, whereas the title suffix may be null, as a later test shows.
    EXPECT_EQ(rtm_internal_error([&] { build_legacy_variable_latency_report(*m_state, nullptr, nullptr); }),
              "rdb_table");
}

// Register counts per node, merged into the matrices: a table of nodes of
// ids the dual graph does not use, with their records.
TEST_F(RtmReportVlat, NodeCountsMergeIntoTheMatrices)
{
    struct NODE
    {
        // The loop below shifts by the enum value itself, so this encoding depends on IN_VLAT
        // being 0 and OUT_VLAT being 1.
        unsigned int flags;  // bit 0 IN_VLAT, bit 1 OUT_VLAT
        int lag;
        std::vector<std::pair<int, int>> transfers;
        // The register count the node adds to the returned total. It does not depend on the
        // transfers: the node whose four transfers are all rejected still returns 5.
        int count;
    };
    // Transfers use -2 for input, -1 for output and 0 upwards for clock domains. So (0, 1) lands
    // in cell 2 * 4 + 3 = 11 and (-2, -1) in cell 1. With both flags and lag -1, the input cell
    // gets 0, the output cell gets 1 and the total is 1.
    struct CASE
    {
        const char* name;
        std::vector<NODE> nodes;
        int in_cell;  // index of the input matrix's cell to check
        std::pair<int, int> in_pair;
        int out_cell;  // and of the output matrix's
        std::pair<int, int> out_pair;
    };
    // Cell index (a + 2) * 4 + b + 2.
    const CASE cases[] = {
        {"in lag 3, (0, 1)", {{1, 3, {{0, 1}}, 3}}, 2 * 4 + 3, {3, 3}, 2 * 4 + 3, l_no_cross},
        {"counts 0 and 2 on one pair", {{1, 0, {{0, 1}}, 0}, {1, 2, {{0, 1}}, 2}}, 2 * 4 + 3, {0, 2}, 0, l_no_cross},
        {"out lag -2 counts 2", {{2, -2, {{1, 0}}, 2}}, 3 * 4 + 2, l_no_cross, 3 * 4 + 2, {2, 2}},
        {"out lag 2 counts 0", {{2, 2, {{1, 0}}, 0}}, 3 * 4 + 2, l_no_cross, 3 * 4 + 2, {0, 0}},
        {"input to output", {{1, 1, {{-2, -1}}, 1}}, 0 * 4 + 1, {1, 1}, 0, l_no_cross},
        {"both flags", {{3, 4, {{0, 0}}, 4}}, 2 * 4 + 2, {4, 4}, 2 * 4 + 2, {0, 0}},
        {"both flags, negative lag", {{3, -1, {{0, 0}}, 1}}, 2 * 4 + 2, {0, 0}, 2 * 4 + 2, {1, 1}},
        // Domains the host does not have, or below "input": logged, skipped.
        {"domain beyond the clocks",
         {{1, 5, {{0, 2}, {2, 0}, {-3, 0}, {0, -3}}, 5}},
         2 * 4 + 2,
         l_no_cross,
         0,
         l_no_cross},
    };
    // Raised before each use, so the nodes run from 1000001. The eight cases hold nine nodes in
    // all, which is why the last one is 1000009 in the messages checked at the end.
    unsigned int id = 1000000;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case means that after the loop the log holds just the last case's lines.
        // The domain case must therefore stay last for the checks below.
        msg_clear_records();
        std::vector<MATRIX> matrices = empty_matrices();
        int total = 0;
        int expected = 0;
        for (const NODE& n : c.nodes) {
            RDG_NODE node(0, 0, 0, 0, ++id);
            for (VLAT_TYPE type : {IN_VLAT, OUT_VLAT})
                if ((n.flags >> type & 1u) != 0) {
                    // Flags add up: a node given both types is expected to reach both matrices in
                    // a single call.
                    node.set_variable_latency_type(type);
                    record(id, type, n.transfers);
                }
            // The node is not part of the dual graph, so its lag is passed in directly; the
            // transfers are found through the record stored under its id.
            total += dump_vlat_node_info(*m_state, node, n.lag, matrices.data());
            expected += n.count;
        }
        EXPECT_EQ(total, expected);
        EXPECT_EQ(matrices[0][static_cast<size_t>(c.in_cell)], c.in_pair);
        EXPECT_EQ(matrices[1][static_cast<size_t>(c.out_cell)], c.out_pair);
        // Counting every changed cell catches a write to a wrong cell, which the two lookups above
        // would miss.
        size_t touched = 0;
        for (const MATRIX& m : matrices)
            for (const std::pair<int, int>& cell : m) touched += cell != l_no_cross;
        size_t expected_touched = (c.in_pair != l_no_cross) + (c.out_pair != l_no_cross);
        EXPECT_EQ(touched, expected_touched);
    }
    for (const char* line :
         {"Problem clock transfer 0->2 for rdg_node 1000009", "Problem clock transfer 2->0 for rdg_node 1000009",
          "Problem clock transfer -3->0 for rdg_node 1000009", "Problem clock transfer 0->-3 for rdg_node 1000009"})
        EXPECT_TRUE(rtm_logged(line)) << line;
}

TEST_F(RtmReportVlat, TablesShowTheMaximaAndTheDebugLinesThePairs)
{
    ASSERT_GE(m_state->dual_graph()->get_num_nodes(), 3u);
    // The lags 3, 0 and -2 count as 3, 0 and 2 registers, which gives the total of 5 expected
    // below.
    vlat_node(0, IN_VLAT, 3, {{0, 1}});
    vlat_node(1, IN_VLAT, 0, {{1, 1}});
    vlat_node(2, OUT_VLAT, -2, {{-2, -1}});
    // A keeper without a clock domain behind a moved node.
    vlat().get_rtm_vlat_info_node(0)->get_info(IN_VLAT).m_domainless_keepers = {RTM_KEEPER_KEY(4), RTM_KEEPER_KEY(5)};
    // Keeper 4 is listed under both nodes but counted once, so the warning speaks of 2 nodes and 2
    // keepers rather than 3.
    vlat().get_rtm_vlat_info_node(2)->get_info(OUT_VLAT).m_domainless_keepers = {RTM_KEEPER_KEY(4)};

    RDB_TCL_TABLE_OBJECT* tables[2] = {nullptr, nullptr};
    // With a null suffix the titles end after the plain text.
    EXPECT_EQ(build_legacy_variable_latency_report(*m_state, tables, nullptr), 5);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> in(tables[0]), out(tables[1]);
    EXPECT_EQ(in->get_name(), "Maximum Number of Registers Inserted at Input");
    EXPECT_EQ(l_row(*in, 3), (std::vector<std::string>{"domain 0", " no-cross ", " no-cross ", " no-cross ", " 3"}));
    // A count of 0 is a real result and differs from no-cross: the transfer exists but needs no
    // register.
    EXPECT_EQ(l_row(*in, 4), (std::vector<std::string>{"domain 1", " no-cross ", " no-cross ", " no-cross ", "   0"}));
    EXPECT_EQ(l_row(*out, 1), (std::vector<std::string>{"input", " no-cross ", " 2", " no-cross ", " no-cross "}));
    // The debug lines print the minimum and maximum as a pair, while the table cell shows the
    // maximum alone. A range of just 0 is printed as a bare 0.
    EXPECT_TRUE(rtm_logged("domain 0  | no-cross  no-cross  no-cross  [3,3]    "));
    EXPECT_TRUE(rtm_logged("domain 1  | no-cross  no-cross  no-cross    0      "));
    EXPECT_TRUE(rtm_logged("input     | no-cross  [2,2]     no-cross  no-cross "));
    EXPECT_TRUE(rtm_logged("WARNING: no domain found for 2 rdg nodes and for 2 keepers"));
}

TEST_F(RtmReportVlat, SummaryListsRegisterSlotsOfMovedNodes)
{
    const RTM_DUAL_GRAPH& dual = *m_state->dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *m_state->drix_slot_mgr();
    // The register slots a node's edges list: FF, BURIED and pre-placed.
    auto listed = [&](const RDG_NODE& node, bool out_edges) {
        std::vector<std::string> names;
        // Edges are reached in two steps: the node gives a range of offsets, and each offset is
        // turned into an edge id before the slot can be looked up.
        for (unsigned int o = out_edges ? node.out_begin() : node.in_begin();
             o < (out_edges ? node.out_end() : node.in_end()); ++o) {
            const RTM_DRIX_SLOT slot =
                slots.get_slot_from_slot_id(dual.get_edge(dual.get_combined_edge_from_offset(o)).get_drix_slot_id());
            if (slot.get_type() == RTM_NODE_TYPE_FF || slot.get_type() == RTM_NODE_TYPE_BURIED ||
                slot.is_drix_pre_placed())
                names.push_back(slot.get_detailed_string(slots));
        }
        return names;
    };
    // A node with register slots on its outgoing edges and one on its
    // incoming edges.
    unsigned int in_node = dual.get_num_nodes(), out_node = dual.get_num_nodes();
    // The node count serves as "not found yet", since no id reaches it. The else branch keeps the
    // two picks distinct: a node taken as in_node is not also tried as out_node.
    for (unsigned int id = 0; id < dual.get_num_nodes(); ++id) {
        if (in_node == dual.get_num_nodes() && !listed(dual.get_node(id), true).empty())
            in_node = id;
        else if (out_node == dual.get_num_nodes() && !listed(dual.get_node(id), false).empty())
            out_node = id;
    }
    ASSERT_LT(in_node, dual.get_num_nodes());
    ASSERT_LT(out_node, dual.get_num_nodes());
    // An IN_VLAT node is checked against the slots on its outgoing edges and an OUT_VLAT node
    // against those on its incoming edges. Empty transfers suffice, as the summary goes by flag
    // and lag.
    vlat_node(in_node, IN_VLAT, 2, {});
    vlat_node(out_node, OUT_VLAT, 0, {});
    const std::vector<std::string> in_names = listed(dual.get_node(in_node), true);

    dump_legacy_variable_latency_report(*m_state);
    EXPECT_TRUE(rtm_logged("Summary of Variable Latency Nodes:"));
    EXPECT_TRUE(rtm_logged_containing("  RDG node " + std::to_string(in_node) +
                                      " is IN_VLAT, and had retiming solution 2 and relevant cts "));
    // The total matches this one node's list, so no other node may contribute an in_vlat slot of
    // latency 2.
    EXPECT_TRUE(rtm_logged("Number of in_vlat slots with latency 2 = " + std::to_string(in_names.size())));
    EXPECT_TRUE(rtm_logged("List of slots with in_vlat latency of 2: "));
    for (const std::string& name : in_names) EXPECT_TRUE(rtm_logged(name)) << name;
    EXPECT_TRUE(rtm_logged_containing("    variable latency IN latency=  2 edge_id="));
    // Lag 0 is left out unless extra-verbose.
    EXPECT_FALSE(rtm_logged_containing("is OUT_VLAT"));
    EXPECT_FALSE(rtm_logged_containing("out_vlat"));

    // Without this, lines from the first dump could satisfy the checks on the second.
    msg_clear_records();
    SCOPED_OPTION extra(RTM_CFG::RTM_VARIABLE_LATENCY_EXTRA_VERBOSE, true);
    dump_legacy_variable_latency_report(*m_state);
    EXPECT_TRUE(rtm_logged_containing("  RDG node " + std::to_string(out_node) +
                                      " is OUT_VLAT, and had retiming solution 0 and relevant ct "));
    EXPECT_TRUE(rtm_logged("Number of out_vlat slots with latency 0 = " +
                           std::to_string(listed(dual.get_node(out_node), false).size())));
    EXPECT_TRUE(rtm_logged("List of slots with out_vlat latency of 0: "));
}

TEST_F(RtmReportVlat, VerboseListingsNameTheKeepers)
{
    SCOPED_OPTION verbose(RTM_CFG::RTM_VARIABLE_LATENCY_REPORT_VERBOSE, true);
    // Two register keepers of the design.
    const RTM_DUAL_GRAPH& dual = *m_state->dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *m_state->drix_slot_mgr();
    std::vector<RTM_KEEPER_KEY> keepers;
    for (unsigned int e = 0; e < dual.get_num_edges() && keepers.size() < 2; ++e) {
        const int slot_id = dual.get_edge(e).get_drix_slot_id();
        // The slot id doubles as the keeper key. Requiring a known domain set gives the expected
        // domain strings below an entry to look up.
        if (slots.get_slot_from_slot_id(slot_id).get_type() == RTM_NODE_TYPE_FF &&
            vlat().exists_keeper_to_domains(RTM_KEEPER_KEY(slot_id)))
            keepers.emplace_back(slot_id);
    }
    // Fatal on purpose, because both elements are indexed below.
    ASSERT_EQ(keepers.size(), 2u);
    auto name = [&](const RTM_KEEPER_KEY& k) { return k.get_string(m_state->tdb_netlist_mgr(), slots); };

    vlat_node(0, IN_VLAT, 2, {{0, 0}});
    // Taken after vlat_node(), which creates the record this reference points into.
    RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info = vlat().get_rtm_vlat_info_node(0)->get_info(IN_VLAT);
    info.m_from_keepers = {keepers[0]};
    info.m_to_keepers = {keepers[1]};
    // This keeper does have domains, yet it must appear under the warning: the listing follows
    // this list and does not look the domains up again.
    info.m_domainless_keepers = {keepers[1]};

    RDB_TCL_TABLE_OBJECT* tables[2] = {nullptr, nullptr};
    build_legacy_variable_latency_report(*m_state, tables, nullptr);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> in(tables[0]), out(tables[1]);
    // The expected strings come from the same lookups on live objects, so they do not depend on
    // how names are spelled. The flag is true for the emitting keeper and false for the accepting
    // one, and the order of the lines is checked too.
    EXPECT_TRUE(
        debug_logged_in_order({"Need 2 registers", "    from",
                               "        domains: " + vlat().keeper_to_domain_set_string(keepers[0], true) +
                                   "  reg/pin name: " + name(keepers[0]),
                               "    to",
                               "        domains: " + vlat().keeper_to_domain_set_string(keepers[1], false) +
                                   "  reg/pin name: " + name(keepers[1]),
                               "WARNING: no domain found for the following keepers", "    " + name(keepers[1])}));
}
