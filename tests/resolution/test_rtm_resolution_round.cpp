// Resolution rounds: construction, the queues every edge holds when a round
// opens, their power-up values, and what closing a round resets.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/msg/msg.h"
#include "host/put/put.h"
#include "ktl_hash_lite_table.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"
#include "tests/support/rtm_test_generated_blif.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The round-start register of an edge: its own origin and name, no move.
void expect_round_start_register(const QUEUE_POWERS_UP_INFO& reg, unsigned int edge, bool power_up, bool dont_care)
{
    EXPECT_EQ(reg.m_origin_edge, edge);
    EXPECT_EQ(reg.m_name_edge, edge);
    // No node, lag 0 and depth 0 together mean that the register has not been moved in this round.
    // Power-up level and don't-care flag are parameters because they depend on the slot and on how
    // the round was opened.
    EXPECT_EQ(reg.m_node, static_cast<unsigned int>(-1));
    EXPECT_EQ(reg.m_move_r_val, 0);
    EXPECT_EQ(reg.m_power_up, power_up);
    EXPECT_EQ(reg.m_dont_care, dont_care);
    EXPECT_EQ(reg.m_depth, 0);
}

// A flip-flop slot edge of the run, and a node all of whose incoming edges
// come from other nodes and hold a register, and one of whose outgoing edges
// is no flip-flop slot: a cumulative lag of 1 there puts a register into
// that slot.
struct SHAPE
{
    // The invalid ids double as "not found yet": the loops in l_find_shape run until they are
    // replaced.
    unsigned int m_ff_edge = RDG_INVALID_EDGE_ID;
    unsigned int m_node = RDG_INVALID_NODE_ID;
    unsigned int m_other_edge = RDG_INVALID_EDGE_ID;
};

// Two scans in ascending id order, each ending at its first match, so one design always yields the
// same shape. A failed search is reported by the expectations at the end but does not stop the
// caller.
SHAPE l_find_shape(RTM_TEST_RESOLUTION_RUN& run)
{
    SHAPE shape;
    const RTM_DUAL_GRAPH& g = run.graph();
    const RTM_DRIX_SLOT_MGR& slots = run.slots();
    const auto is_ff = [&](unsigned int e) {
        return slots.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).is_original_ff_register();
    };
    for (unsigned int e = 0; e < g.get_num_edges() && shape.m_ff_edge == RDG_INVALID_EDGE_ID; ++e)
        if (g.get_edge(e).get_reg_count() == 1 && is_ff(e)) shape.m_ff_edge = e;
    for (unsigned int n = 0; n < g.get_num_nodes() && shape.m_node == RDG_INVALID_NODE_ID; ++n) {
        if (n == g.get_host_node_id()) continue;
        const std::vector<unsigned int> ins = run.node_edges(n, true);
        // A node without incoming edges would pass the loop below unchallenged, so it is ruled out
        // here.
        bool fed = !ins.empty();
        // Each incoming edge must be able to give up one register without falling below its
        // minimum. Self-loops are excluded because a lag at the node adds and removes one there,
        // which leaves the count unchanged.
        for (const unsigned int e : ins)
            fed = fed && g.get_edge(e).get_src_node_id() != n &&
                  g.get_edge(e).get_reg_count() > g.get_edge(e).get_reg_min();
        if (!fed) continue;
        for (const unsigned int e : run.node_edges(n, false)) {
            // If every outgoing edge is skipped, m_node stays invalid and the outer loop goes on
            // to the next node.
            if (is_ff(e) || g.get_edge(e).get_dst_node_id() == n) continue;
            shape.m_node = n;
            shape.m_other_edge = e;
            break;
        }
    }
    EXPECT_NE(shape.m_ff_edge, RDG_INVALID_EDGE_ID);
    EXPECT_NE(shape.m_node, RDG_INVALID_NODE_ID);
    return shape;
}

TEST(RtmResolutionRound, ConstructionNeedsTheHostNodeAndAGraphWithoutEdgesOpensEmpty)
{
    RTM_TEST_RESOLUTION_RUN run("s27");
    RTM_FLOW_STATE& state = run.state();
    // The adopted graph has no nodes at all, so constructing a resolution must stop at the check
    // for the host node. Once that node is created, the same call succeeds.
    state.adopt_graphs(std::make_unique<RTM_DUAL_GRAPH>(*state.drix_slot_mgr()), nullptr);
    EXPECT_EQ(internal_error_text([&] { run.make_resolution(); }), "m_host_node_id != RDG_INVALID_NODE_ID");

    state.dual_graph()->create_host_node();
    std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution();
    // The host is the graph's only node, so everything kept per node has exactly one entry, and
    // its check flag starts out true.
    EXPECT_EQ(res->remaining().get_size(), 1u);
    EXPECT_EQ(res->check_node().size(), 1u);
    EXPECT_TRUE(res->check_node()[0]);
    EXPECT_EQ(res->checkpoint_count(), 0);
    const RTM_RETIMING_SOLUTION zero = run.zero_solution();
    res->initialize_for_new_round(&zero, &zero, false, false);
    EXPECT_TRUE(res->in_round());
    EXPECT_TRUE(res->edge_states().empty());
    EXPECT_EQ(res->visited().size(), 1u);
}

TEST(RtmResolutionRound, QueuesHoldTheRegistersOfTheCumulativeSolution)
{
    // The last argument leaves the run without a power-up map. The next test relies on the same
    // setup to reach the check for a missing map.
    RTM_TEST_RESOLUTION_RUN run("s298", nullptr, false);
    std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution();
    const RTM_DUAL_GRAPH& g = run.graph();
    const SHAPE shape = l_find_shape(run);
    RTM_RETIMING_SOLUTION zero = run.zero_solution();
    // Needed for the warning that the end of this test looks for.
    msg_set_debug_channel("rtm", 2);

    // At zero every edge holds its netlist count, Low and don't care; without
    // initial conditions the missing power-up map is never read.
    res->initialize_for_new_round(&zero, &zero, false, false);
    for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
        const RES_EDGE_STATE& s = res->edge_states()[e];
        ASSERT_EQ(s.m_q.size(), static_cast<size_t>(g.get_edge(e).get_reg_count())) << e;
        EXPECT_EQ(s.m_reg, g.get_edge(e).get_reg_count() != 0);
        EXPECT_FALSE(s.m_bypassed || s.m_touched);
        EXPECT_TRUE(s.m_forward_order);
        for (const QUEUE_POWERS_UP_INFO& reg : s.m_q) expect_round_start_register(reg, e, false, true);
    }

    // A lag of 1 at the node empties its incoming edges (netlist registers
    // and all) and puts a register into the slot it feeds, whose keeper is no
    // register.
    RTM_RETIMING_SOLUTION cumulative = run.zero_solution();
    cumulative.set_r(shape.m_node, 1);
    // Opened again without closing the previous round, so the queues have to be rebuilt and not
    // added to. Their lengths follow the second solution; the first stays zero throughout.
    res->initialize_for_new_round(&zero, &cumulative, false, false);
    for (const unsigned int e : run.node_edges(shape.m_node, true)) {
        const RES_EDGE_STATE& s = res->edge_states()[e];
        // Only this node has a lag, so an incoming edge with one register goes from 1 to 1 - 1 = 0
        // and m_reg turns false. The outgoing edge gains one: a count of 0 becomes 1.
        EXPECT_EQ(s.m_q.size(), static_cast<size_t>(g.get_edge(e).get_reg_count() - 1));
        EXPECT_EQ(s.m_reg, g.get_edge(e).get_reg_count() > 1);
    }
    const RES_EDGE_STATE& other = res->edge_states()[shape.m_other_edge];
    ASSERT_EQ(other.m_q.size(), static_cast<size_t>(g.get_edge(shape.m_other_edge).get_reg_count() + 1));
    expect_round_start_register(other.m_q.front(), shape.m_other_edge, false, true);
    const RNL_NODE_P keeper = g.get_edge(shape.m_other_edge).get_keeper_node(run.slots());
    // The warning is expected only for a slot that holds a register while its keeper is none. This
    // makes sure the chosen edge is such a slot.
    ASSERT_FALSE(keeper.is_reg_or_latch());
    EXPECT_TRUE(rtm_logged("WARNING: Edge " + std::to_string(shape.m_other_edge) + " (tdb " +
                           std::to_string(keeper.get_id()) + " / " + keeper.get_string_name(run.rnl()) +
                           "), should have reg but doesn't"));
}

TEST(RtmResolutionRound, PowerUpValuesOfRoundStartRegisters)
{
    RTM_TEST_RESOLUTION_RUN run("s298", nullptr, false);
    std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution();
    const SHAPE shape = l_find_shape(run);
    RTM_RETIMING_SOLUTION zero = run.zero_solution();
    EXPECT_EQ(internal_error_text([&] { res->initialize_for_new_round(&zero, &zero, true, false); }),
              "m_flow_state->power_up_map() != 0");

    RTM_FLOW_STATE& state = run.state();
    state.setup_powers_up_map();
    const int ff_slot = run.graph().get_edge(shape.m_ff_edge).get_drix_slot_id();
    // A reference to the map the resolution reads, so the edits below take effect at the next
    // opening.
    KTL_HASH_LITE<int, RTM_POWER_UP>& map = *state.power_up_map();
    ASSERT_TRUE(map.exists(ff_slot));
    // Reads back as power-up high with the don't-care flag false, the opposite of what slots of
    // other kinds get. A default in place of the record would therefore show.
    map[ff_slot] = RTM_POWER_UP{false, true};

    // The record's values; a care record makes a care edge only under the
    // don't-care rule. A slot of any other kind is Low, don't care.
    RTM_RETIMING_SOLUTION cumulative = run.zero_solution();
    cumulative.set_r(shape.m_node, 1);
    // The option is off in the first pass, so the care edge found in the second can only come from
    // the rule. The register's own values must be the same in both.
    for (const bool rule : {false, true}) {
        SCOPED_OPTION<decltype(RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE)> dont_care(
            RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE, rule);
        res->initialize_for_new_round(&zero, &cumulative, true, false);
        expect_round_start_register(res->edge_states()[shape.m_ff_edge].m_q.front(), shape.m_ff_edge, true, false);
        EXPECT_EQ(res->care_edges().exists(shape.m_ff_edge), rule);
        const RES_EDGE_STATE& other = res->edge_states()[shape.m_other_edge];
        ASSERT_FALSE(other.m_q.empty());
        expect_round_start_register(other.m_q.back(), shape.m_other_edge, false, true);
    }
    // Care edges are emptied when a round opens, not when it closes.
    res->finalize_for_new_round();
    EXPECT_TRUE(res->care_edges().exists(shape.m_ff_edge));
    // Opened without power-up values, so nothing new is recorded and a size of 0 proves that the
    // old entries were dropped.
    res->initialize_for_new_round(&zero, &cumulative, false, false);
    EXPECT_EQ(res->care_edges().size(), 0u);

    // A flip-flop slot without a record, or an empty map.
    map.erase(ff_slot);
    EXPECT_EQ(internal_error_text([&] { res->initialize_for_new_round(&zero, &zero, true, false); }),
              "Failed to find reg powers_up state for slot!");
    // A map that exists but is empty passes the null check tested at the top and fails at the slot
    // lookup, with the same text as a single missing record.
    map.clear();
    EXPECT_EQ(internal_error_text([&] { res->initialize_for_new_round(&zero, &zero, true, false); }),
              "Failed to find reg powers_up state for slot!");
}

TEST(RtmResolutionRound, BrokenCountsAndUnsetEdges)
{
    RTM_TEST_RESOLUTION_RUN run("s27");
    RTM_FLOW_STATE& state = run.state();
    auto graph = std::make_unique<RTM_DUAL_GRAPH>(*state.drix_slot_mgr());
    // The two edges form a loop between nodes 1 and 2. A lag at node 1 raises the count of one and
    // lowers that of the other by the same amount, so one node is enough to break either bound.
    rtm_test_fill_dual_graph(*graph, 3, {{1, 2}, {2, 1}});
    state.adopt_graphs(std::move(graph), nullptr);
    std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution();
    RTM_RETIMING_SOLUTION zero = run.zero_solution();
    RTM_RETIMING_SOLUTION cumulative = run.zero_solution();

    // Below zero, or beyond the queue limit, before anything is pushed.
    cumulative.set_r(1, -1);
    EXPECT_EQ(internal_error_text([&] { res->initialize_for_new_round(&zero, &cumulative, false, false); }), "n >= 0");
    cumulative.set_r(1, static_cast<int>(RES_EDGE_STATE::MAX_QUEUE) + 1);
    EXPECT_EQ(internal_error_text([&] { res->initialize_for_new_round(&zero, &cumulative, false, false); }),
              "n <= static_cast<long long>(RES_EDGE_STATE::MAX_QUEUE)");
    // The count is checked before the queue is filled, so the failed opening leaves no partly
    // filled queue on this edge.
    EXPECT_TRUE(res->edge_states()[0].m_q.empty());

    // An edge that no node claims is passed over whatever its count.
    auto unset = std::make_unique<RTM_DUAL_GRAPH>(*state.drix_slot_mgr());
    unset->create_host_node();
    unset->create_edge(rtm_test_slot_params(0, 1));
    state.adopt_graphs(std::move(unset), nullptr);
    // Resolution and solution are both made anew, since they are sized by the graph that was
    // current when they were created.
    res = run.make_resolution();
    zero = run.zero_solution();
    res->initialize_for_new_round(&zero, &zero, false, false);
    ASSERT_EQ(res->edge_states().size(), 1u);
    EXPECT_TRUE(res->edge_states()[0].m_q.empty());
    EXPECT_FALSE(res->edge_states()[0].m_reg);
}

TEST(RtmResolutionRound, QueueLimit)
{
    RES_EDGE_STATE state;
    QUEUE_POWERS_UP_INFO reg;
    for (size_t i = 0; i < RES_EDGE_STATE::MAX_QUEUE; ++i) state.push(reg);
    // The limit is checked before the register is added, so the refused push leaves the queue full
    // and unchanged.
    EXPECT_EQ(internal_error_text([&] { state.push(reg); }), "m_q.size() < MAX_QUEUE");
    EXPECT_EQ(state.m_q.size(), RES_EDGE_STATE::MAX_QUEUE);
}

TEST(RtmResolutionRound, ClosingResetsTheRoundAndKeepsTheRun)
{
    RTM_TEST_RESOLUTION_RUN run("s298");
    std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution(0);
    RTM_RETIMING_SOLUTION zero = run.zero_solution();
    res->initialize_for_new_round(&zero, &zero, false, true);
    EXPECT_TRUE(res->is_stopped_for_checkpoint());

    // Grow the keeper cache past its first size.
    const unsigned int initial_buckets = ktl_hash_lite_get_next_prime(60);
    unsigned int recorded = 0;
    for (unsigned int e = 0; e < run.graph().get_num_edges(); ++e) {
        if (run.graph().get_edge(e).get_keeper_node(run.slots()) == nullptr) continue;
        // Called for its side effect: the lookup records the keeper in the cache. Edges without a
        // keeper are skipped above so that recorded counts only real entries.
        res->get_keeper_node_from_rdg_edge_id(e);
        ++recorded;
    }
    // With no more records than buckets the table might never have grown, and the check that
    // closing shrinks it would prove nothing.
    ASSERT_GT(recorded, initial_buckets);
    EXPECT_GT(res->edge_keeper().bucket_count(), initial_buckets);

    res->finalize_for_new_round();
    EXPECT_FALSE(res->in_round());
    EXPECT_FALSE(res->is_stopped_for_checkpoint());
    EXPECT_TRUE(res->edge_states().empty());
    EXPECT_EQ(res->remaining().get_size(), 0u);
    EXPECT_EQ(res->edge_keeper().size(), 0u);
    // Closing has to bring the tables back to their first size, not just empty them. The check
    // flags, by contrast, belong to the run and keep one entry per node.
    EXPECT_EQ(res->edge_keeper().bucket_count(), initial_buckets);
    EXPECT_EQ(res->edge_unateness().bucket_count(), initial_buckets);
    EXPECT_EQ(res->keeper_clock_oterm().bucket_count(), initial_buckets);
    EXPECT_EQ(res->check_node().size(), run.graph().get_num_nodes());
}

// A round's slot facts and queues are made on the workers: a generated
// design of 600 registers, whose dual graph splits into parts, opens its
// round with the queues and keeper records of one worker, in the same order.
TEST(RtmResolutionRound, OpeningOnWorkersGivesTheRoundOfOneWorker)
{
    // The process id keeps test processes running at the same time from sharing the file.
    const std::string path = testing::TempDir() + "rtm_round_workers_" + std::to_string(::getpid()) + ".blif";
    rtm_test_write_generated_blif(path, 2400, 16, 40);
    {
        // Every other register powers up high.
        std::ifstream in(path);
        std::string text, line;
        int latches = 0;
        while (std::getline(in, line)) {
            // Counts only latches that end in 0, so the values alternate: the first stays 0, the
            // second becomes 1, the third stays 0.
            if (line.rfind(".latch", 0) == 0 && line.back() == '0') line.back() = "01"[latches++ % 2];
            text += line + "\n";
        }
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before a session reads the path.
        std::ofstream(path) << text;
    }
    std::vector<std::string> images[2];
    size_t registers = 0;
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        RTM_TEST_RESOLUTION_RUN run(rtm_test_session(path));
        // Guards the purpose of the test: a smaller graph might be handled in one piece, and the
        // two passes would then agree without showing anything.
        ASSERT_GT(run.graph().get_num_edges(), 2u * 4096);
        std::unique_ptr<RTM_RESOLUTION> res = run.make_resolution(0);
        RTM_RETIMING_SOLUTION zero = run.zero_solution();
        res->initialize_for_new_round(&zero, &zero, true, false);
        registers = 0;
        for (const RES_EDGE_STATE& state : res->edge_states()) {
            // One text line per edge, such as "r 12H" for a single register of origin 12 that
            // powers up high and matters, or "r 12Lx" for a low don't-care one. Comparing text
            // covers order, origin and values at once.
            std::string line = state.m_reg ? "r" : "-";
            for (const QUEUE_POWERS_UP_INFO& reg : state.m_q) {
                line += " " + std::to_string(reg.m_origin_edge) + (reg.m_power_up ? "H" : "L") +
                        (reg.m_dont_care ? "x" : "");
                ++registers;
            }
            images[k].push_back(line);
        }
        // Entries are listed in the table's own order and followed by its bucket count, so records
        // inserted in another order or a table grown differently can show up as well as wrong
        // contents.
        for (const auto& entry : res->edge_keeper())
            images[k].push_back(std::to_string(entry.first) + ":" + std::to_string(entry.second));
        images[k].push_back(std::to_string(res->edge_keeper().bucket_count()));
    }
    std::remove(path.c_str());
    EXPECT_GT(registers, 500u);
    for (const char* kind : {"L ", "H "}) {
        // The added blank lets the last register of a line match too. A don't-care register has an
        // x between letter and blank, so "H " and "L " find only registers whose power-up matters.
        // Both kinds must occur, or equal images would say little.
        const bool seen = std::any_of(images[0].begin(), images[0].end(),
                                      [&](const std::string& l) { return (l + " ").find(kind) != std::string::npos; });
        EXPECT_TRUE(seen) << kind;
    }
    EXPECT_EQ(images[1], images[0]);
}

TEST(RtmResolutionRound, Outcomes)
{
    const struct
    {
        int type;
        const char* text;
    } names[] = {{0, "success"}, {1, "retry"}, {2, "retry_from_scratch"}, {3, "unknown"}, {-1, "unknown"}};
    for (const auto& c : names)
        EXPECT_STREQ(RTM_RESOLUTION::result_type_string(static_cast<RTM_RESOLUTION_RESULT_TYPE>(c.type)), c.text);
    // The more severe outcome wins: success gives way to retry, and both give way to retry from
    // scratch. The last two checks have the severe value on different sides, so argument order
    // must not matter.
    EXPECT_EQ(RTM_RESOLUTION::merge_result_type(RTM_RESOLUTION_RETRY, RTM_RESOLUTION_SUCCESS), RTM_RESOLUTION_RETRY);
    EXPECT_EQ(RTM_RESOLUTION::merge_result_type(RTM_RESOLUTION_RETRY, RTM_RESOLUTION_RETRY_FROM_SCRATCH),
              RTM_RESOLUTION_RETRY_FROM_SCRATCH);
    EXPECT_EQ(RTM_RESOLUTION::merge_result_type(RTM_RESOLUTION_RETRY_FROM_SCRATCH, RTM_RESOLUTION_SUCCESS),
              RTM_RESOLUTION_RETRY_FROM_SCRATCH);
}

}  // namespace
