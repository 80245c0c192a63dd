// Batch mode of the constraint graph: the record order, the three replays
// and their independence of thread count and arrival order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using RECORD = RTM_CONSTRAINT_GRAPH::RBF_QUEUED_EDGE_INFO;

// Builds an edge with its ends, kind and weight. Kinds that are neither setup nor hold get their
// slack marked illegal, since only those two families carry one here.
RBF_EDGE l_edge(RBF_EDGE::EDGE_TYPE type, uint32_t src, uint32_t dst, int weight = 0)
{
    RBF_EDGE e;
    e.set_src_node_id(src);
    e.set_dst_node_id(dst);
    e.set_type(type);
    e.set_weight(weight);
    if (!RBF_EDGE::is_setup(type) && !RBF_EDGE::is_hold(type)) e.set_illegal_slack();
    return e;
}

// Always on the pair 1 to 2 with weight -1, so two setup edges can differ only in slack,
// relationship, edge1 and transfer.
RBF_EDGE l_setup(int slack, int rel, uint32_t edge1 = 0, int super_ct = 0)
{
    RBF_EDGE e = l_edge(RBF_EDGE::SETUP, 1, 2, -1);
    e.set_slack(RTM_SLACK(slack, rel));
    e.set_edge1(edge1);
    e.set_super_ct(super_ct);
    return e;
}

// Same pair as l_setup but weight 0; the slack goes into the hold slack, not the setup slack.
RBF_EDGE l_hold(int slack)
{
    RBF_EDGE e = l_edge(RBF_EDGE::STATIC_HOLD, 1, 2, 0);
    e.set_hold_slack(slack);
    return e;
}

// The record keeps pointers to the atoms, so the atoms must outlive it. The exception side stays
// at the record's default.
RECORD l_record(const RBF_EDGE& e, std::vector<const CDB_ATOM_NODE*> atoms = {})
{
    RECORD r;
    r.m_edge = e;
    r.m_atoms.insert(r.m_atoms.end(), atoms.begin(), atoms.end());
    return r;
}

// Every live edge's text in id order.
std::vector<std::string> l_edges(const RTM_CONSTRAINT_GRAPH& g, const RBF_EDGE_INFO_MGR* info = nullptr)
{
    std::vector<std::string> out;
    // An id without a live edge yields null and is skipped. The id is part of the text, so a gap
    // or a different numbering shows up in a comparison.
    for (uint32_t id = 0; id < g.get_num_edges(); ++id)
        if (const RBF_EDGE* e = g.get_edge_ptr(id)) out.push_back(std::to_string(id) + ": " + e->dump(info));
    return out;
}

}  // namespace

TEST(RtmConstraintGraphBatch, RecordOrderKeyByKey)
{
    CDB_ATOM_NODE a1(1), a2(2), a3(3);
    struct CASE
    {
        const char* key;
        RECORD first;
        RECORD second;
    };
    // Takes the edge by value, so each case changes its own copy and base stays as it is.
    auto with = [](RBF_EDGE e, auto change) {
        change(e);
        return e;
    };
    const RBF_EDGE base = l_edge(RBF_EDGE::BASIC, 1, 2, 0);
    std::vector<CASE> cases;
    // The destinations run the other way (9 against 0), so the case passes only if the source is
    // compared before the destination.
    cases.push_back({"src", l_record(l_edge(RBF_EDGE::BASIC, 1, 9)), l_record(l_edge(RBF_EDGE::BASIC, 2, 0))});
    cases.push_back({"dst", l_record(l_edge(RBF_EDGE::BASIC, 1, 2)), l_record(l_edge(RBF_EDGE::BASIC, 1, 3))});
    // edge1 is 9 against 0, opposite to the slacks, so slack has to outrank edge1.
    cases.push_back({"setup slack", l_record(l_setup(-30, 1000, 9)), l_record(l_setup(-20, 1000, 0))});
    // Setup slack is ranked relative to its relationship: -10 / 100 is -0.1 and -50 / 1000 is
    // -0.05, so the first is tighter although its plain slack is larger.
    cases.push_back({"setup ratio", l_record(l_setup(-10, 100, 9)), l_record(l_setup(-50, 1000, 0))});
    cases.push_back({"hold slack", l_record(l_hold(10)), l_record(l_hold(20))});
    cases.push_back({"edge1", l_record(with(base, [](RBF_EDGE& e) { e.set_edge1(3); })),
                     l_record(with(base, [](RBF_EDGE& e) { e.set_edge1(4); }))});
    cases.push_back({"edge2", l_record(with(base, [](RBF_EDGE& e) { e.set_edge2(3); })),
                     l_record(with(base, [](RBF_EDGE& e) { e.set_edge2(4); }))});
    // Signed: every transfer (0xFFFF) before transfer 0.
    cases.push_back({"super_ct", l_record(l_setup(-5, 100, 0, -1)), l_record(l_setup(-5, 100, 0, 0))});
    cases.push_back({"weight", l_record(with(base, [](RBF_EDGE& e) { e.set_weight(-1); })), l_record(base)});
    cases.push_back({"kind", l_record(base), l_record(l_edge(RBF_EDGE::ARCHITECTURAL, 1, 2, 0))});
    // The single atom has the highest id, so the shorter list wins before any id is looked at.
    cases.push_back({"atom count", l_record(base, {&a3}), l_record(base, {&a1, &a2})});
    // Ids are compared in stored order, where 1 against 2 decides. If the lists were sorted first
    // they would read {1, 3} and {1, 2}, and the second record would come first.
    cases.push_back({"atom ids", l_record(base, {&a1, &a3}), l_record(base, {&a2, &a1})});
    // Setup records precede the other kinds of a pair, whatever their slots.
    cases.push_back({"kind class", l_record(l_setup(-5, 100, 9)), l_record(base)});
    // 10 / 0 and 10 / 1 tie under the floored ratio, so the atoms decide.
    cases.push_back({"floored tie", l_record(l_setup(10, 0)), l_record(l_setup(10, 1), {&a1})});
    // Records equal up to their exception side: side 0 first.
    RECORD side0 = l_record(l_edge(RBF_EDGE::EXCEPTION, 3, 3));
    RECORD side1 = l_record(l_edge(RBF_EDGE::EXCEPTION, 3, 3));
    side0.m_exception_type = 0;
    side1.m_exception_type = 1;
    cases.push_back({"exception side", std::move(side0), std::move(side1)});
    // Besides the expected order, each pair is checked for asymmetry and irreflexivity, which a
    // sort needs from its comparison.
    for (const CASE& c : cases) {
        EXPECT_TRUE(c.first < c.second) << c.key;
        EXPECT_FALSE(c.second < c.first) << c.key;
        EXPECT_FALSE(c.first < c.first) << c.key;
    }
    // Fully equal records compare equal.
    const RECORD x = l_record(l_setup(10, 0), {&a1});
    // Differs from x only in the relationship, 1 instead of 0. Both give the same ratio and the
    // atoms match, so neither record may precede the other.
    const RECORD y = l_record(l_setup(10, 1), {&a1});
    EXPECT_FALSE(x < y);
    EXPECT_FALSE(y < x);
}

// All three edges share one pair and one transfer. Sorted, they are (-30, edge1 4), (-30, edge1
// 5), (-20, edge1 5); the first creates the edge and the other two neither add nor replace
// anything.
TEST(RtmConstraintGraphBatch, TimingReplayInsertsTheTightestFirst)
{
    // Both arrival orders must end in the same graph, because the replay sorts the queue before
    // inserting.
    for (bool reversed : {false, true}) {
        RTM_CONSTRAINT_GRAPH g;
        g.set_num_nodes(4);
        g.start_batch_constraint_update();
        std::vector<RBF_EDGE> edges = {l_setup(-20, 1000, 5, 1), l_setup(-30, 1000, 5, 1), l_setup(-30, 1000, 4, 1)};
        if (reversed) std::reverse(edges.begin(), edges.end());
        for (const RBF_EDGE& e : edges)
            g.queue_constraint(e, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), RBF_EDGE_INFO_EXCEPTION::NONE);
        // Indexed by super clock transfer, so it needs an entry for every transfer queued; the
        // edges use transfer 1, hence two entries.
        std::vector<unsigned int> counts(2, 0);
        g.end_batch_constraint_update_for_timing(counts);
        EXPECT_EQ(counts, std::vector<unsigned int>({0, 1})) << reversed;
        ASSERT_EQ(g.get_num_edges(), 1u);
        EXPECT_EQ(g.get_edge(0).get_slack().m_slack, -30);
        EXPECT_EQ(g.get_edge(0).get_edge1(), 4u) << "the smaller edge1 is inserted first";
        // Ending the batch also leaves batch mode and empties the queue.
        EXPECT_FALSE(g.is_batch_mode());
        EXPECT_EQ(g.num_queued_constraints(), 0u);
    }
}

// Covers the other two replays. For hold, slack 10 sorts before 20, so the tighter edge is
// inserted and the second record adds nothing.
TEST(RtmConstraintGraphBatch, HoldAndNonTimingReplays)
{
    RTM_CONSTRAINT_GRAPH g;
    g.set_num_nodes(4);
    g.start_batch_constraint_update();
    g.queue_constraint(l_hold(20), RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 2);
    g.queue_constraint(l_hold(10), RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 2);
    unsigned int num_added = 0;
    g.end_batch_constraint_update_for_hold(num_added);
    EXPECT_EQ(num_added, 1u);
    EXPECT_EQ(g.get_edge(0).get_hold_slack(), 10);

    // Non-timing records through the wrapper: queued (true, out unchanged),
    // replayed in order, exception sides stored, a reused edge taking the
    // latest side.
    RBF_EDGE_INFO_MGR info;
    // The graph holds a pointer to info, which is declared first and therefore destroyed after the
    // graph.
    RTM_CONSTRAINT_GRAPH h(&info);
    h.set_num_nodes(4);
    h.start_batch_constraint_update();
    // A recognisable non-null marker that is never dereferenced. With null, a wrapper that wrote
    // null into the pointer could not be told from one that left it alone.
    RBF_EDGE* out = reinterpret_cast<RBF_EDGE*>(&out);
    EXPECT_TRUE(h.add_non_timing_constraint_wrapper(2, 1, 0, RBF_EDGE::BASIC, 7, 0xFFFFFFFF, &out, {}));
    EXPECT_EQ(out, reinterpret_cast<RBF_EDGE*>(&out));
    EXPECT_EQ(h.get_num_edges(), 0u);
    RBF_EDGE ex = l_edge(RBF_EDGE::EXCEPTION, 1, 2, 0);
    ex.set_edge1(3);
    h.queue_constraint(ex, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 0);
    ex.set_edge1(4);
    h.queue_constraint(ex, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 1);
    // Starts at 5 to show that the replay adds to the caller's count instead of overwriting it:
    // one exception edge and one basic edge make 7.
    num_added = 5;
    h.end_batch_constraint_update_for_non_timing(num_added);
    EXPECT_EQ(num_added, 7u);
    // The exception edge gets id 0 although it was queued last, because source 1 sorts before
    // source 2. Its two records replay as edge1 3, then edge1 4; the second reuses the edge, so
    // edge1 stays 3 while the side becomes that of the later record.
    EXPECT_EQ(l_edges(h, &info),
              std::vector<std::string>({"0: 1 --> 2  edge1(3) edge2(4294967295)  w(0) type(exception exception arch)",
                                        "1: 2 --> 1  edge1(7) edge2(4294967295)  w(0) type(basic)"}));

    // An empty queue adds nothing.
    h.start_batch_constraint_update();
    h.end_batch_constraint_update_for_non_timing(num_added);
    EXPECT_EQ(num_added, 7u);
}

// Each replay accepts a single family of edges and raises an internal error for others. The same
// graph serves all cases, so a failed replay must also leave it fit for the next batch.
TEST(RtmConstraintGraphBatch, ReplaysRejectRecordsOfAnotherFamily)
{
    RTM_CONSTRAINT_GRAPH g;
    g.set_num_nodes(4);
    unsigned int n = 0;
    // One entry, so only transfer 0 is in range. The last case queues transfer -1, meaning every
    // transfer, which the timing replay refuses.
    std::vector<unsigned int> counts(1, 0);
    struct CASE
    {
        RBF_EDGE edge;
        int replay;  // 0 non-timing, 1 timing, 2 hold
        const char* error;
    };
    const CASE cases[] = {
        {l_setup(-5, 100), 0, "!edge.is_setup() && !edge.is_hold()"},
        {l_hold(5), 0, "!edge.is_setup() && !edge.is_hold()"},
        {l_edge(RBF_EDGE::BASIC, 1, 2), 1, "edge.is_setup()"},
        {l_setup(-5, 100), 2, "edge.is_hold()"},
        {l_setup(-5, 100, 0, -1), 1, "edge.get_super_ct() < num_new_edges.size()"},
    };
    for (const CASE& c : cases) {
        g.start_batch_constraint_update();
        g.queue_constraint(c.edge, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 2);
        const std::string error = internal_error_text([&] {
            if (c.replay == 0)
                g.end_batch_constraint_update_for_non_timing(n);
            else if (c.replay == 1)
                g.end_batch_constraint_update_for_timing(counts);
            else
                g.end_batch_constraint_update_for_hold(n);
        });
        // The expected text is the failing condition as written in the graph's source, so
        // rewording that condition breaks this test.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(g.num_queued_constraints(), 0u) << "the queue is released on failure";
    }
    // The wrapper checks its arguments even in batch mode, at the call itself and not at the
    // replay.
    g.start_batch_constraint_update();
    EXPECT_EQ(
        internal_error_text([&] { g.add_non_timing_constraint_wrapper(1, 2, 0, RBF_EDGE::SETUP, 0, 0, nullptr, {}); }),
        "! is_setup(type) && ! is_hold(type)");
    // SHRT_MAX is 32767, so a weight of 40000 is refused.
    EXPECT_EQ(internal_error_text(
                  [&] { g.add_non_timing_constraint_wrapper(1, 2, 40000, RBF_EDGE::BASIC, 0, 0, nullptr, {}); }),
              "weight <= SHRT_MAX");
}

namespace {

// Queues, from a parallel loop, constraints of which many are equal up to
// their slots, then replays them; returns the graph's edges.
std::vector<std::string> l_parallel_batch(int threads)
{
    // Caps the worker threads until the function returns, so each call runs under its own limit.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    RBF_EDGE_INFO_MGR info;
    RTM_CONSTRAINT_GRAPH g(&info);
    const uint32_t num_nodes = 64;
    g.set_num_nodes(num_nodes);
    g.start_batch_constraint_update();
    // Raised just around the parallel loop and lowered again before the replay.
    RTM_FLOW_STATE::set_multi_threaded(true);
    tbb::parallel_for(0u, 4000u, [&](unsigned int i) {
        // Source and destination repeat every 64 iterations: i = 1 and i = 65 both give 7 to 14.
        // The 4000 constraints thus fall on 64 pairs, about 62 each, and compete for the same
        // edges.
        const uint32_t src = (i * 7) % num_nodes;
        const uint32_t dst = (i * 13 + 1) % num_nodes;
        // As 3 does not divide 64, every pair receives both kinds.
        const RBF_EDGE::EDGE_TYPE type = i % 3 == 0 ? RBF_EDGE::EXCEPTION : RBF_EDGE::BASIC;
        if (type == RBF_EDGE::EXCEPTION) {
            RBF_EDGE e = l_edge(type, src, dst, 0);
            // The index makes the record unique within its pair, so the sorted order leaves no tie
            // to be settled by arrival.
            e.set_edge1(i);
            g.queue_constraint(e, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), static_cast<int32_t>(i % 2));
        } else {
            g.add_non_timing_constraint_wrapper(src, dst, static_cast<int>(i % 5), type, i, i / 2, nullptr, {});
        }
    });
    RTM_FLOW_STATE::set_multi_threaded(false);
    unsigned int added = 0;
    g.end_batch_constraint_update_for_non_timing(added);
    std::vector<std::string> out = l_edges(g, &info);
    // The count joins the edge texts, so a differing number of additions also fails the
    // comparison.
    out.push_back("added " + std::to_string(added));
    return out;
}

}  // namespace

TEST(RtmConstraintGraphBatch, ResultDoesNotDependOnThreadCount)
{
    const std::vector<std::string> serial = l_parallel_batch(1);
    // Guards against a comparison of nearly empty results, which would pass without proving
    // anything.
    EXPECT_GT(serial.size(), 100u);
    for (int threads : {2, 8}) EXPECT_EQ(l_parallel_batch(threads), serial) << threads;
}

// ---------------------------------------------------------------------------
// Exception constraints, batched (parallel) and direct (serial)
// ---------------------------------------------------------------------------

namespace {

// A retiming-netlist view over plain host nodes, its slot manager and a dual
// graph with six edges (slot i is edge i; edge 4 is a self-loop of node 3).
// The anchors of slots 0, 2, 3, 4 and 5 lie outside the default timing
// domain.
struct EXCEPTION_FIXTURE : RTM_TEST_HOST_NETLIST
{
    EXCEPTION_FIXTURE() : RTM_TEST_HOST_NETLIST(false)
    {
        for (int i = 0; i < 8; ++i) m_tdb.create_node("n" + std::to_string(i), 0);
        m_corner_mgr = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
        // A process-wide static, set from the corner manager before the netlist is created.
        MC_MICRO_DELAYS::s_num_corners = m_corner_mgr->get_num_corners();
        m_rtm = std::make_unique<RTM_NETLIST>(m_corner_mgr.get(), nullptr);
        m_rtm->initialize(&m_tdb);
        m_rtm_view = std::make_unique<RNL_NETLIST>(&m_tdb, m_rtm.get());
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(m_rtm_view.get(), false, m_rtm.get(), nullptr, nullptr, nullptr);
        m_dual = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        rtm_test_fill_dual_graph(*m_dual, 5, {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {3, 3}, {4, 2}});
        // Slot 1, the edge from 2 to 3, is left out, which is why no expected list contains a
        // constraint with edge1 1.
        for (int slot : {0, 2, 3, 4, 5}) m_rtm->find_node(slot)->add_flags(RTM_NODE::FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN);
    }

    // The exception edges of a fresh graph, in id order.
    std::vector<std::string> exception_edges()
    {
        // Edge information and graph are new on each call, so ids restart at 0 and a repeated run
        // is not affected by the one before.
        RBF_EDGE_INFO_MGR info;
        RTM_CONSTRAINT_GRAPH g(m_dual.get(), nullptr, &info, nullptr, *m_mgr, m_rtm.get());
        g.add_exception_constraints(nullptr);
        // Whichever way the constraints were added, the threading flag and batch mode must be off
        // again afterwards.
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
        EXPECT_FALSE(g.is_batch_mode());
        std::vector<std::string> out;
        for (uint32_t id = 0; id < g.get_num_edges(); ++id)
            if (g.get_edge(id).get_type() == RBF_EDGE::EXCEPTION) out.push_back(g.get_edge(id).dump(&info));
        return out;
    }

    // The declaration order matters: later members are built from earlier ones, and destruction in
    // reverse order removes the users first.
    std::unique_ptr<RTM_CORNER_MGR> m_corner_mgr;
    std::unique_ptr<RTM_NETLIST> m_rtm;
    std::unique_ptr<RNL_NETLIST> m_rtm_view;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_DUAL_GRAPH> m_dual;
};

// Must match the edge's dump text character for character; edge2 is all ones and the weight 0 for
// these constraints.
std::string l_exception(int src, int dst, int edge, const char* side)
{
    return std::to_string(src) + " --> " + std::to_string(dst) + "  edge1(" + std::to_string(edge) +
           ") edge2(4294967295)  w(0) type(exception exception " + side + ")";
}

// Environment variables between parent and child. A set mode is what tells the test body that it
// runs as the child.
const char* const l_child_mode = "RTM_CG_EXCEPTION_MODE";
const char* const l_child_out = "RTM_CG_EXCEPTION_OUT";

// Runs this test in a child process with the mode set and returns the lines
// the child wrote.
std::vector<std::string> l_run_child(const std::string& mode)
{
    // Process id and mode keep the files of simultaneous runs and of the two modes apart.
    const std::string out = ::testing::TempDir() + "rtm_cg_exception_" + std::to_string(getpid()) + "_" + mode;
    rtm_test_run_in_child(nullptr, nullptr, {{l_child_mode, mode}, {l_child_out, out}});
    std::vector<std::string> lines;
    std::ifstream in(out);
    // If the child wrote no file, the result is an empty list and the caller's comparison with the
    // expected lines fails.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(out.c_str());
    return lines;
}

}  // namespace

TEST(RtmConstraintGraphExceptions, SameConstraintsSerialAndParallel)
{
    if (const char* mode = std::getenv(l_child_mode)) {
        // The setting is read once per process, at the first call.
        cfg_set_value("rtm_parallel_exception_constraints", mode);
        EXCEPTION_FIXTURE fixture;
        std::ofstream out(std::getenv(l_child_out));
        // Writes one block per thread limit, each closed by a "--" line.
        for (int threads : {1, 8}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
            for (const std::string& line : fixture.exception_edges()) out << line << "\n";
            out << "--\n";
        }
        // The child stops here; going on would start children of its own.
        return;
    }

    // Each mode needs its own process, because the setting cannot change after its first read.
    const std::vector<std::string> serial = l_run_child("off");
    const std::vector<std::string> parallel = l_run_child("on");
    // Serial: dual-graph edge order; the self-loop edge 4 gives one edge
    // (its reverse is the same constraint), which keeps the later side.
    const std::vector<std::string> serial_once = {
        l_exception(1, 2, 0, "basic"), l_exception(2, 1, 0, "arch"),  l_exception(3, 1, 2, "basic"),
        l_exception(1, 3, 2, "arch"),  l_exception(1, 4, 3, "basic"), l_exception(4, 1, 3, "arch"),
        l_exception(3, 3, 4, "arch"),  l_exception(4, 2, 5, "basic"), l_exception(2, 4, 5, "arch"),
    };
    std::vector<std::string> expected_serial = serial_once;
    expected_serial.push_back("--");
    expected_serial.insert(expected_serial.end(), serial_once.begin(), serial_once.end());
    expected_serial.push_back("--");
    EXPECT_EQ(serial, expected_serial);

    // Parallel: the replay order (source, destination, edge1), the same for
    // every thread count, and the same set of constraints.
    ASSERT_EQ(parallel.size(), serial.size());
    // Ten lines are one block: nine constraints and the "--" line.
    const std::vector<std::string> first(parallel.begin(), parallel.begin() + 10);
    const std::vector<std::string> second(parallel.begin() + 10, parallel.end());
    EXPECT_EQ(first, second);
    // The self-loop's two records tie on everything but the side. Side 0 replays first and side 1
    // overwrites it, so the edge ends as "arch", just as in the serial run.
    const std::vector<std::string> parallel_once = {
        l_exception(1, 2, 0, "basic"), l_exception(1, 3, 2, "arch"), l_exception(1, 4, 3, "basic"),
        l_exception(2, 1, 0, "arch"),  l_exception(2, 4, 5, "arch"), l_exception(3, 1, 2, "basic"),
        l_exception(3, 3, 4, "arch"),  l_exception(4, 1, 3, "arch"), l_exception(4, 2, 5, "basic"),
    };
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.end() - 1), parallel_once);
    // Sorted copies drop the order, leaving only the question whether both modes produce the same
    // constraints.
    std::vector<std::string> a(serial_once), b(parallel_once);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}
