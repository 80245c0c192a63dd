// The prediction's restriction passes on hand-built timing netlists: the
// don't-touch rules, skippable clouds, loops, the minimum-register search
// and the DSP compressor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_timing_graphs.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using TA = RTM_RACAD_TIMING_ANALYSIS;

constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr int UNCONSTRAINED = 0x7FFFFFFF;
// As an int this is -2147483647, and UNCONSTRAINED is the largest int. Both are markers rather
// than slacks, so code that takes a minimum or compares with a limit has to step over them: taken
// as a number, INVALID would win as the worst slack.
constexpr int INVALID = static_cast<int>(0x80000001u);

// Counts lines, not hits: a line that holds the text twice adds one. That suits the check on how
// many warnings a pass prints before it goes quiet.
int l_count_lines_containing(const std::string& text)
{
    int n = 0;
    for (const std::string& line : rtm_channel_lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Copying into an ordered std::set lets a store be compared with the expected ids whatever order
// the store iterates in.
template <class SET>
std::set<int> l_ids(const SET& set)
{
    return std::set<int>(set.begin(), set.end());
}

// Fixture for the restriction passes. A test builds its netlist first and calls predictor()
// afterwards, because the per-node and per-edge stores get their size from the netlist at that
// moment. After that it sets up marks, synchronizers or a dual graph by hand and runs a single
// pass. The predictor borrows the fixture's objects, so it has to be taken down through
// drop_predictor().
class RtmRacadPasses : public testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    RtmRacadPasses()
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        // These counters and the configuration values are static and would carry over from one
        // test to the next, so they start from a known state here.
        PREDICTION::m_num_racad_calls = 0;
        PREDICTION::m_num_calls_in_router = 0;
        m_timed_edges = true;
    }
    ~RtmRacadPasses() override
    {
        // The predictor goes first because it points at the skip rules. Leaving both to member
        // destruction would destroy m_p while the borrowed pointers are still set in it.
        drop_predictor();
        drop_racad_skip();
        PREDICTION::m_num_calls_in_router = 0;
    }
    void drop_racad_skip()
    {
        // The netlist is declared invalid while the skip rules still exist. The pointer is null
        // when a test has used nothing but predictor(false).
        if (m_racad_skip != nullptr) m_racad_skip->set_netlist_invalid();
        m_racad_skip.reset();
    }
    // The build objects are the fixture's; the predictor owns only its own.
    void drop_predictor()
    {
        if (m_p == nullptr) return;
        // The four borrowed pointers are cleared before the reset, so that destroying the
        // predictor cannot reach objects the fixture still holds. The dual graph and its SCC
        // object are not cleared here: tests create those with new and leave them to the
        // predictor.
        PREDICTION::OBJECT_PTRS& o = m_p->m_object_ptrs;
        o.m_skip = nullptr;
        o.m_drix_slot_mgr = nullptr;
        o.m_synch_mgr = nullptr;
        o.m_dont_touch_mgr = nullptr;
        m_p.reset();
    }

    // A unit-test predictor over the netlist as it is now, with the
    // fixture's build objects.
    PREDICTION& predictor(bool with_inputs = true)
    {
        // A second call starts again with fresh stores while the netlist keeps its nodes. A
        // reference returned by an earlier call dangles from here on.
        drop_predictor();
        m_p = std::make_unique<PREDICTION>(nullptr, false, true);
        m_p->m_tdb_netlist = &m_tdb;
        // The bits are indexed by node id, so a node added after this call has no bit and must not
        // be passed to set_dt().
        m_p->m_is_tdb_node_dont_touch.resize(static_cast<unsigned int>(m_tdb.get_node_count()), false);
        m_p->get_racad_timing_analysis().edges_single_ct().assign(static_cast<size_t>(m_tdb.get_edge_count()),
                                                                  TA::INVALID_CLOCK_CT);
        // With false, the object pointers are left as the constructor set them. That is enough for
        // tests that need the netlist and stores filled by hand, but not for those that go through
        // the slot manager or the dual graph.
        if (with_inputs) {
            // The previous skip rules were built on *m_mgr and m_vlat, so they are taken down
            // before make_timing_inputs() runs again.
            drop_racad_skip();
            make_timing_inputs();
            // The prediction's skip rules are in prediction mode.
            m_racad_skip = std::make_unique<RTM_SKIP>(&m_ksf, *m_mgr, true, false);
            m_racad_skip->initialize_with_netlist(m_vlat.get());
            m_p->m_object_ptrs.m_skip = m_racad_skip.get();
            m_p->m_object_ptrs.m_drix_slot_mgr = m_mgr.get();
            m_p->m_object_ptrs.m_synch_mgr = m_sync.get();
            m_p->m_object_ptrs.m_dont_touch_mgr = m_dt.get();
        }
        // Clearing comes last, so that rtm_logged() in a test sees what the passes report and
        // nothing from the set-up.
        msg_clear_records();
        return *m_p;
    }
    // Sets the plain don't-touch bit, which carries no reason of its own.
    // mark_tdb_node_as_extra_racad_dont_touch() is the other way in and stores a reason with the
    // mark.
    void set_dt(const TDB_NODE* n) { m_p->m_is_tdb_node_dont_touch.set(static_cast<unsigned int>(n->get_id())); }
    TDB_NODE* reg(const std::string& name) { return node(name, TDB_NODE_FLAG_REG); }

    std::unique_ptr<RTM_SKIP> m_racad_skip;
    std::unique_ptr<PREDICTION> m_p;
};

// ---------------------------------------------------------------------------
// Don't-touch rules
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPasses, PinsWithAFiniteSlackSideAndSynchronizersAreDontTouch)
{
    struct PIN
    {
        const char* name;
        std::vector<int> fanout;  // slacks of the pin's fanout edges
        std::vector<int> fanin;   // of its fanin edges
        int wc_fanout, wc_fanin;
        bool marked;
    };
    // The worst slack is the smallest finite one: {30, UNCONSTRAINED, 10} gives 10. A side with no
    // edges, or with markers alone, gives UNCONSTRAINED, so "markers_only" is not marked although
    // INVALID is numerically far below zero. One finite side is enough to mark a pin, as
    // "finite_in" shows with nothing but a fanin edge of -20.
    const std::vector<PIN> pins = {
        {"finite_out", {30, UNCONSTRAINED, 10}, {}, 10, UNCONSTRAINED, true},
        {"finite_in", {}, {-20}, UNCONSTRAINED, -20, true},
        {"markers_only", {UNCONSTRAINED, INVALID}, {INVALID}, UNCONSTRAINED, UNCONSTRAINED, false},
        {"no_edges", {}, {}, UNCONSTRAINED, UNCONSTRAINED, false},
        {"marked_before", {5}, {}, 5, UNCONSTRAINED, true},
    };
    std::vector<TDB_NODE*> nodes;
    for (const PIN& pin : pins) {
        TDB_NODE* n = node(pin.name, TDB_NODE_FLAG_PIN);
        for (int s : pin.fanout) edge(n, node(std::string(pin.name) + "_o"))->set_wc_slack(s);
        for (int s : pin.fanin) edge(node(std::string(pin.name) + "_i"), n)->set_wc_slack(s);
        nodes.push_back(n);
    }
    FF sync = ff("sync");
    FF plain = ff("plain");
    PREDICTION& p = predictor();
    m_sync->add_synchronizer_slot(slot(sync.reg));
    // This is "marked_before". It gets a different reason ahead of the pass, to show that the pass
    // neither overwrites the reason nor counts the pin as newly marked.
    p.mark_tdb_node_as_extra_racad_dont_touch(nodes.back()->get_id(), DETERMINED_BY_DUAL_GRAPH);

    p.identify_racad_general_extra_dont_touch_rules();
    for (size_t i = 0; i < pins.size(); ++i) {
        EXPECT_EQ(p.get_wc_slack_from_tdb_node(nodes[i], PREDICTION::FORWARD), pins[i].wc_fanout) << pins[i].name;
        EXPECT_EQ(p.get_wc_slack_from_tdb_node(nodes[i], PREDICTION::BACKWARD), pins[i].wc_fanin) << pins[i].name;
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        EXPECT_EQ(p.is_tdb_node_dont_touch(nodes[i]->get_id(), &reason), pins[i].marked) << pins[i].name;
    }
    RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
    p.is_tdb_node_dont_touch(nodes.back()->get_id(), &reason);
    EXPECT_EQ(reason, DETERMINED_BY_DUAL_GRAPH) << "the first reason stays";
    p.is_tdb_node_dont_touch(sync.reg->get_id(), &reason);
    EXPECT_EQ(reason, RACAD_DONT_TOUCH_ON_SYNCHRONIZER);
    EXPECT_FALSE(p.is_tdb_node_dont_touch(plain.reg->get_id(), nullptr));
    // Three pins have a finite side: finite_out, finite_in and marked_before. The last one already
    // carries a mark, which leaves 2 new marks out of 3 found.
    EXPECT_TRUE(rtm_logged("Number of marked DTs due to IO pins: 2 (found = 3)"));
    EXPECT_TRUE(rtm_logged("Number of marked DTs due to sync regs: 1 (found = 1)"));
}

TEST_F(RtmRacadPasses, EmptyNetlistGivesEmptyStores)
{
    PREDICTION& p = predictor(false);
    // Stale entries for nodes that do not exist, so that reset_restrictions() has something to
    // clear.
    p.m_downstream_min_reg_from_dont_touch.insert(3);
    p.m_skippable_tdb_nodes.insert(4);
    p.reset_restrictions();
    p.identify_depop_drix_tdb_nodes();
    p.count_movable_registers();
    EXPECT_EQ(p.m_is_tdb_node_dont_touch.size(), 0u);
    EXPECT_TRUE(p.m_downstream_min_reg_from_dont_touch.empty());
    EXPECT_TRUE(p.m_skippable_tdb_nodes.empty());
    // One entry remains even with no registers and no clock transfers, so code that reads this
    // vector can rely on index 0 here.
    EXPECT_EQ(p.m_num_movable_registers_per_sct, std::vector<int>{0});
    EXPECT_TRUE(rtm_logged("Number of depop drix registers: 0"));
    EXPECT_TRUE(rtm_logged("no super clock transfer = 0 (0 are IO pins) (out of 0)"));
    EXPECT_TRUE(rtm_logged("Total timing nodes = 0 (out of 0)"));
    EXPECT_TRUE(rtm_logged("Total Num of DT regs for RACAD: 0"));
}

TEST_F(RtmRacadPasses, DepopulatedRegistersAndTheirA2cLock)
{
    // The lock set below needs this instance. It is shared beyond the test, so the test destroys
    // it at the end.
    rtm_create_a2c_inst_if_needed();
    FF free_reg = ff("free");
    FF locked = ff("locked");
    FF plain = ff("plain");
    for (const FF* f : {&free_reg, &locked}) f->atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
    set_rtm_lock_a2c(locked.atom);
    // Both rounds find the same two registers. The option changes how the locked one is treated:
    // with true it becomes don't-touch and is no longer a simple depopulated register, with false
    // it counts as simple, like the free one.
    for (const bool mark_locked : {true, false}) {
        PREDICTION& p = predictor(false);
        CFG::RTM_RACAD_MARK_A2C_LOCKED_DRIX_REG_AS_DT.m_value = mark_locked;
        p.identify_depop_drix_tdb_nodes();
        EXPECT_EQ(p.m_depop_drix_tdb_nodes.size(), 2u);
        EXPECT_TRUE(p.is_tdb_node_simple_depop_drix_reg(free_reg.reg->get_id()));
        EXPECT_EQ(p.is_tdb_node_simple_depop_drix_reg(locked.reg->get_id()), !mark_locked);
        EXPECT_EQ(p.is_tdb_node_dont_touch(locked.reg->get_id(), nullptr), mark_locked);
        EXPECT_FALSE(p.m_depop_drix_tdb_nodes.exists(plain.reg->get_id()));
        EXPECT_TRUE(rtm_logged(std::string("Number of depop drix registers locked by a2c (DONT_TOUCH in RACAD): ") +
                               (mark_locked ? "1" : "0")));
        // The pass insists on an empty store, so it can run once per predictor. That is why each
        // round builds a new one.
        EXPECT_EQ(internal_error_text([&] { p.identify_depop_drix_tdb_nodes(); }), "m_depop_drix_tdb_nodes.empty()");
    }
    // Puts the option back to true, since the last round left it false for whatever test runs next
    // in this process.
    CFG::RTM_RACAD_MARK_A2C_LOCKED_DRIX_REG_AS_DT.m_value = true;
    A2C_INTERFACE::destroy_instance();
}

TEST_F(RtmRacadPasses, DspFirstLevelRegistersThatWereNotDontTouchAreRepaired)
{
    for (int i = 0; i < 25; ++i) node("n" + std::to_string(i));
    PREDICTION& p = predictor(false);
    // The compressor's results may not be used before it has been loaded. The next line sets the
    // flag by hand, as no search is run here.
    EXPECT_EQ(internal_error_text([&] { p.add_first_level_dsp_regs_as_dt(); }), "m_dsp_compressor.loaded()");
    p.m_dsp_compressor.m_loaded = true;
    for (int i = 0; i < 25; ++i) p.m_dsp_compressor.m_first_level_dsp_regs.push_back(i);
    // One of the 25 registers is don't-touch beforehand, which leaves 24 for the pass to complain
    // about.
    p.m_is_tdb_node_dont_touch.set(3);
    p.add_first_level_dsp_regs_as_dt();
    // The warnings stop after 20 lines, but the repair does not: all 24 are counted in the summary
    // and all 25 bits are set afterwards.
    EXPECT_EQ(l_count_lines_containing("was identified as first level DSP register but wasn't already don't touch"), 20);
    EXPECT_TRUE(rtm_logged("Warning: Found 24 inconsistencies between DSP compressor and existing don't touches!"));
    EXPECT_EQ(p.m_is_tdb_node_dont_touch.count(), 25u);
    msg_clear_records();
    // The first run set the missing bits, so the same list is now consistent.
    p.add_first_level_dsp_regs_as_dt();
    EXPECT_TRUE(rtm_logged("Passed consistency tests. Big success!"));
}

// ---------------------------------------------------------------------------
// Hold failures next to depopulated registers
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPasses, HoldFailuresThatOnlyReachDepopulatedRegistersAreSpared)
{
    TDB_NODE* depop = reg("depop");
    TDB_NODE* locked = reg("locked");
    TDB_NODE* plain = reg("plain");
    // A register whose fanout runs through `comb` single-fanout nodes into
    // `end`; `branch` gives the last node a second fanout.
    struct PATH
    {
        const char* what;
        int comb;
        TDB_NODE* end;
        bool branch;
        bool spared;
        TDB_NODE* start = nullptr;
    };
    // The limit counts edges, not nodes. With comb = 2 the path has 3 edges and is still followed
    // to its end; comb = 3 makes 4 edges and the register is no longer spared. Being too far away
    // is treated like reaching a register that is not depopulated.
    std::vector<PATH> paths = {
        {"straight in", 0, depop, false, true},
        {"3 steps", 2, depop, false, true},
        {"4 steps", 3, depop, false, false},
        {"a locked register", 1, locked, false, false},
        {"a plain register", 1, plain, false, false},
        {"a branch on the way", 1, depop, true, false},
    };
    for (PATH& path : paths) {
        path.start = reg(std::string("r_") + path.what);
        TDB_NODE* at = path.start;
        for (int i = 0; i < path.comb; ++i) {
            TDB_NODE* c = node(std::string("c_") + path.what + std::to_string(i));
            edge(at, c);
            at = c;
        }
        edge(at, path.end, SYN);
        // Here the last node on the way drives both the depopulated and the plain register, so the
        // path is no longer a single-fanout one.
        if (path.branch) edge(at, plain, SYN);
    }
    TDB_NODE* two_fanouts = reg("two_fanouts");
    edge(two_fanouts, depop, SYN);
    edge(two_fanouts, plain, SYN);

    // Fanin side: k is fed through a failing combinational node by the
    // depopulated register, and directly by `src` over an edge of slack
    // `slack`.
    TDB_NODE* k = reg("k");
    TDB_NODE* q = node("q");
    // This fanin of k fails by a wide margin, but it starts at a depopulated register and so must
    // not count. Any hit the search from k reports therefore has to come from the direct edge.
    edge(depop, q)->set_wc_slack(-50);
    edge(q, k, SYN)->set_wc_slack(-50);
    TDB_NODE* src = reg("src");
    TDB_EDGE* direct = edge(src, k, SYN);
    // A chain of 10 failing non-keepers into k2.
    TDB_NODE* k2 = reg("k2");
    TDB_NODE* at = k2;
    for (int i = 0; i < 10; ++i) {
        TDB_NODE* c = node("deep" + std::to_string(i));
        // The node nearest to k2 uses the synchronous type because it enters a register; the rest
        // of the chain is combinational. A slack of -1 keeps the whole chain below the guardband,
        // so the search does not stop early for lack of a failure.
        edge(c, at, at == k2 ? SYN : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)->set_wc_slack(-1);
        at = c;
    }

    PREDICTION& p = predictor(false);
    // The store is filled by hand because these nodes come from reg() and no register kind was set
    // for them. The locked register is in the store too, yet a path into it is not spared: the
    // kind matters, not the mere presence of an entry.
    p.m_depop_drix_tdb_nodes[depop->get_id()] = RACAD_SIMPLE_DEPOP_DRIX_REG;
    p.m_depop_drix_tdb_nodes[locked->get_id()] = RACAD_A2C_LOCKED_DRIX_REG;
    for (const PATH& path : paths)
        EXPECT_EQ(p.is_tdb_node_only_drive_to_depop_reg(path.start), path.spared) << path.what;
    EXPECT_FALSE(p.is_tdb_node_only_drive_to_depop_reg(two_fanouts));
    EXPECT_FALSE(p.is_tdb_node_only_drive_to_depop_reg(nullptr));
    EXPECT_FALSE(p.is_tdb_node_only_drive_to_depop_reg(q)) << "no register";

    // Below the guardband (100) is failing; the markers never are.
    struct FANIN
    {
        int slack;
        bool found;
    };
    // The comparison is strict: 99 is failing, 100 is not. INVALID would pass a plain "below 100"
    // test, so the search has to exclude it explicitly.
    const std::vector<FANIN> fanins = {
        {99, true},
        {100, false},
        {0x7FFFFFFF, false},
        {INVALID, false},
    };
    for (const FANIN& f : fanins) {
        // One edge is reused with a new slack each time, while the -50 path from the depopulated
        // register stays failing. The rows that expect false thus also show that this path is
        // ignored.
        direct->set_wc_slack(f.slack);
        EXPECT_EQ(p.recursive_search_for_non_depop_reg_fanin_hold_failure(k, 0), f.found) << f.slack;
    }
    // No register is met on this chain, and its far end has no fanin, which by itself gives false,
    // as the next check shows. The true comes from the depth: a search that goes this deep without
    // an answer assumes there is a failure.
    EXPECT_TRUE(p.recursive_search_for_non_depop_reg_fanin_hold_failure(k2, 0)) << "10 levels of non-keepers";
    EXPECT_FALSE(p.recursive_search_for_non_depop_reg_fanin_hold_failure(src, 0)) << "no fanin";
}

// ---------------------------------------------------------------------------
// Variable-latency registers
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPasses, VariableLatencyRegistersFromTheDualGraphAndTheirDump)
{
    FF both = ff("both");    // leaves node 1 (IN_VLAT), enters node 2 (OUT_VLAT)
    FF in_only = ff("in_only");
    FF dt = ff("dt");
    PREDICTION& p = predictor();
    p.m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(*m_mgr);
    RTM_DUAL_GRAPH& dg = *p.m_object_ptrs.m_dual_graph;
    // An edge entry starts with source node, destination node and register count; the fifth value
    // is the minimum and the last one the slot. The second argument is the number of nodes
    // including node 0, so 4 allows the ids 1 to 3 used here.
    rtm_test_fill_dual_graph(dg, 4,
                             {{1, 2, 1, 1, 0, slot(both.reg)}, {1, 3, 1, 1, 0, slot(in_only.reg)},
                              {1, 3, 1, 1, 0, slot(dt.reg)}});
    dg.get_node(1).set_variable_latency_type(IN_VLAT);
    dg.get_node(2).set_variable_latency_type(OUT_VLAT);
    set_dt(dt.reg);
    p.identify_vlat_registers();
    // Without add-pipelining assignments every limit is 0: don't-touch.
    EXPECT_EQ(p.m_in_vlat_registers.size(), 2u);
    EXPECT_EQ(p.m_in_vlat_registers.at(both.reg->get_id()), 0);
    EXPECT_EQ(p.m_in_vlat_registers.at(in_only.reg->get_id()), 0);
    // "both" also enters the OUT_VLAT node and would belong in this store as well. The IN_VLAT
    // entry wins and the duplicate is removed, so a register never ends up with two limits here.
    EXPECT_TRUE(p.m_out_vlat_registers.empty());
    EXPECT_FALSE(p.m_in_vlat_registers.exists(dt.reg->get_id()));
    EXPECT_TRUE(rtm_logged("Num of IN_VLAT rdg_nodes: 1"));
    EXPECT_TRUE(rtm_logged("Num of OUT_VLAT registers generated from dual_graph: 0 (removed 1 duplicate from 1)"));
    // A limit of 0 leaves the register no freedom to move, so it is treated as don't-touch
    // although its plain bit is not set.
    EXPECT_TRUE(p.is_tdb_node_vlat_dont_touch(both.reg->get_id()));
    EXPECT_EQ(internal_error_text([&] { p.identify_vlat_registers(); }),
              "m_in_vlat_registers.empty() && m_out_vlat_registers.empty()");

    // The dump lists a don't-touch vlat register once, by its don't-touch.
    p.m_in_vlat_registers[dt.reg->get_id()] = 0;
    p.m_implied_restrictions_tdb_nodes[both.reg->get_id()] = IMPLIED_FORWARD_ONLY;
    const std::filesystem::path old_dir = std::filesystem::current_path();
    // The dump is written to the current directory under a fixed name. The process id in the path
    // keeps test processes that run side by side from reading each other's file.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      ("racad_vlat_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    p.dump_racad_vlat_dont_touch_info();
    const std::string text = read_text_file("rtm_racad_dont_touch_tdb_nodes_call0.txt");
    // The text is already in memory. Going back before the removal avoids deleting the directory
    // the process is standing in.
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
    // Counts occurrences, moving on by one character after each hit. The names are searched with
    // their parentheses, so a name that is part of a longer one does not match.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    std::string dt_name, both_name;
    dt.reg->get_string_name(dt_name);
    both.reg->get_string_name(both_name);
    // The name alone and the name with its type both occur once, so there is no second line for
    // this register under its vlat entry.
    EXPECT_EQ(count("(" + dt_name + ")"), 1u);
    EXPECT_EQ(count("(" + dt_name + ") --- TYPE: DETERMINED_BY_DONT_TOUCH_MGR\n"), 1u);
    EXPECT_EQ(count("(" + both_name + ") --- TYPE: IN_VLAT - limit = 0 ==> DONT_TOUCH\n"), 1u) << text;
    EXPECT_EQ(count("IMPLIED_FORWARD_ONLY"), 0u) << "the vlat line comes first";
}

// ---------------------------------------------------------------------------
// Skippable clouds and loops
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPasses, CloudsBoundedOnlyByDontTouchKeepersAreSkippable)
{
    TDB_NODE* ra = reg("ra");  // ra -> c1 -> c2 -> rb, both don't-touch
    TDB_NODE* c1 = node("c1");
    TDB_NODE* c2 = node("c2");
    TDB_NODE* rb = reg("rb");
    edge(ra, c1);
    edge(c1, c2);
    edge(c2, rb, SYN);
    TDB_NODE* rc = reg("rc");  // rc -> c3 -> rd, rd movable
    TDB_NODE* c3 = node("c3");
    TDB_NODE* rd = reg("rd");
    edge(rc, c3);
    edge(c3, rd, SYN);
    TDB_NODE* re = reg("re");  // re -> rf directly; rf a zero-limit vlat register
    TDB_NODE* rf = reg("rf");
    edge(re, rf, SYN);
    TDB_NODE* rg = reg("rg");  // rg -> c5 -> rg: source and destination
    TDB_NODE* c5 = node("c5");
    edge(rg, c5);
    edge(c5, rg, SYN);
    PREDICTION& p = predictor();
    // rd is left out, so c3 has a movable register on one side and stays out of the result. rf is
    // left out as well, but its zero limit, set in the next line, makes it count as don't-touch.
    for (const TDB_NODE* n : {ra, rb, rc, re, rg}) set_dt(n);
    p.m_in_vlat_registers[rf->get_id()] = 0;

    p.identify_skippable_nodes();
    EXPECT_EQ(l_ids(p.m_skippable_tdb_nodes), (std::set<int>{c1->get_id(), c2->get_id(), c5->get_id()}));
    EXPECT_TRUE(rtm_logged("Number of bounded regs groups with at least one DT reg = 8 (1 skipped)"));
    // The two groups with combinational nodes are ra to rb, with c1 and c2, and rg back to itself,
    // with c5. Together they give the 3 skippable nodes. re to rf is bounded by don't-touch
    // registers too, but has no node in between to skip.
    EXPECT_TRUE(rtm_logged("Number of bounded regs groups that are all DT = 8 (with comb nodes = 2)"));
    EXPECT_TRUE(rtm_logged("Number of skippable comb nodes bounded by all DT regs = 3"));
}

TEST_F(RtmRacadPasses, ClockTreeIntoABoundedCloudIsNoOtherGroup)
{
    // A don't-touch clock pin drives the clock input of a register whose
    // data cloud an earlier group closed: the clock arc is no data edge, so
    // the walk from the pin never reaches the register's group.
    TDB_NODE* ra = reg("ra");
    TDB_NODE* c1 = node("c1");
    TDB_NODE* r = reg("r");
    edge(ra, c1);
    edge(c1, r, SYN);
    TDB_NODE* clk = node("clk_pin", TDB_NODE_FLAG_PIN);
    TDB_NODE* buf = node("clk_buf");
    edge(clk, buf);
    edge(buf, r, TDB_EDGE_FANIN_TYPE_CLOCK);
    edge(buf, ra, TDB_EDGE_FANIN_TYPE_CLOCK);
    PREDICTION& p = predictor();
    for (const TDB_NODE* n : {ra, r, clk}) set_dt(n);
    // An empty text means that no internal error was raised during the pass.
    EXPECT_EQ(internal_error_text([&] { p.identify_skippable_nodes(); }), "");
    // buf is skippable as well: it is driven by the don't-touch pin, and its two fanouts are clock
    // arcs into don't-touch registers.
    EXPECT_EQ(l_ids(p.m_skippable_tdb_nodes), (std::set<int>{c1->get_id(), buf->get_id()}));
}

TEST_F(RtmRacadPasses, NoLoopsInTheDualGraph)
{
    ff("a");
    PREDICTION& p = predictor();
    p.m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(*m_mgr);
    // A graph with just the host node has no edges and so no loop, but the SCC object can still be
    // built on it.
    p.m_object_ptrs.m_dual_graph->create_host_node();
    p.m_object_ptrs.m_dual_graph_scc = new RTM_SCC(p.m_object_ptrs.m_dual_graph, false);
    p.identify_registers_in_loops();
    EXPECT_TRUE(rtm_logged("Number of SCC loops = 0"));
    EXPECT_TRUE(rtm_logged("Number of loop registers that are marked as dont touch = 0 (found = 0)"));
    delete p.m_object_ptrs.m_dual_graph_scc;
    // The pointer is cleared right after the delete. The pass has to see null to report the error,
    // and the predictor must not be left with a pointer to a deleted object.
    p.m_object_ptrs.m_dual_graph_scc = nullptr;
    EXPECT_EQ(internal_error_text([&] { p.identify_registers_in_loops(); }),
              "m_object_ptrs.m_dual_graph_scc != nullptr");
}

TEST_F(RtmRacadPasses, RegistersOnLoopEdgesWithAMinimumAreDontTouch)
{
    FF k[3] = {ff("k0"), ff("k1"), ff("k2")};
    for (const bool include_all : {false, true}) {
        PREDICTION& p = predictor();
        // Without the option, a loop edge needs a minimum to count, so k0 alone is found. With it,
        // k1 is found too, although its minimum is 0. k2 has a minimum but is on no loop, so it is
        // not found in either round.
        CFG::RTM_RACAD_INCLUDE_ALL_REGISTERS_IN_LOOP.m_value = include_all;
        // Nodes 1 and 2 form a loop: k0 (1 -> 2, minimum 1), k1 (2 -> 1,
        // minimum 0); k2 leaves the loop.
        p.m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(*m_mgr);
        rtm_test_fill_dual_graph(*p.m_object_ptrs.m_dual_graph, 4,
                                 {{1, 2, 1, 1, 1, slot(k[0].reg)}, {2, 1, 1, 1, 0, slot(k[1].reg)},
                                  {2, 3, 1, 1, 1, slot(k[2].reg)}});
        p.m_object_ptrs.m_dual_graph_scc = new RTM_SCC(p.m_object_ptrs.m_dual_graph, false);
        set_dt(k[2].reg);
        // k1 gets its mark in advance. When the option brings it in, "found" rises to 2 while the
        // number of new marks stays at 1.
        p.mark_tdb_node_as_extra_racad_dont_touch(k[1].reg->get_id(), RACAD_DONT_TOUCH_ON_SYNCHRONIZER);
        p.identify_registers_in_loops();
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        p.is_tdb_node_extra_dont_touch(k[0].reg->get_id(), &reason);
        EXPECT_EQ(reason, RACAD_DONT_TOUCH_REG_IN_LOOP);
        p.is_tdb_node_extra_dont_touch(k[1].reg->get_id(), &reason);
        EXPECT_EQ(reason, RACAD_DONT_TOUCH_ON_SYNCHRONIZER) << "keeps its first reason";
        EXPECT_TRUE(rtm_logged("Number of SCC loops = 1"));
        EXPECT_TRUE(rtm_logged(std::string("Number of loop registers that are marked as dont touch = 1 (found = ") +
                               (include_all ? "2)" : "1)")));
        // The pass empties its list of loops once the registers are marked.
        EXPECT_TRUE(p.m_scc_loops.empty());
    }
    CFG::RTM_RACAD_INCLUDE_ALL_REGISTERS_IN_LOOP.m_value = false;
}

// ---------------------------------------------------------------------------
// Minimum registers next to don't-touch slots
// ---------------------------------------------------------------------------

class RtmRacadMinRegisters : public RtmRacadPasses
{
protected:
    // A chain of slots from node 1: a don't-touch slot, then the given
    // slots as {count, min}; the last one's register is the candidate.
    int run(const std::vector<std::pair<int, int>>& slots, bool fast)
    {
        std::vector<FF> regs;
        // One register more than there are slots: regs[0] sits on the don't-touch slot and regs[i
        // + 1] on slot i. The running number keeps names distinct, because the netlist keeps
        // growing from call to call within a test.
        for (size_t i = 0; i <= slots.size(); ++i) regs.push_back(ff("k" + std::to_string(m_next++)));
        PREDICTION& p = predictor();
        CFG::RTM_RACAD_MIN_REG_FINDER_FAST.m_value = fast;
        CFG::RTM_RACAD_IDENTIFY_EXTRA_REG_RESTRICTIONS.m_value = m_search;
        std::vector<RTM_TEST_EDGE> edges{{1, 2, 1, 1, 0, slot(regs[0].reg)}};
        // Slot i leads from node i + 2 to node i + 3. Three slots give the chain 1, 2, 3, 4, 5,
        // and with node 0 that makes 6 nodes, the slots.size() + 3 passed below.
        for (size_t i = 0; i < slots.size(); ++i)
            edges.push_back({static_cast<unsigned int>(i + 2), static_cast<unsigned int>(i + 3), slots[i].first, 1,
                             slots[i].second, slot(regs[i + 1].reg)});
        p.m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(*m_mgr);
        rtm_test_fill_dual_graph(*p.m_object_ptrs.m_dual_graph, static_cast<unsigned int>(slots.size()) + 3, edges);
        RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH, slot(regs[0].reg));
        m_dt->add_dont_touch(dt);
        p.identify_min_registers_next_to_dont_touch_registers();
        // Nothing enters node 1, where the don't-touch slot begins, so there is no register
        // upstream to find.
        EXPECT_TRUE(p.m_upstream_min_reg_from_dont_touch.empty());
        // Kept for the caller, which can still look into m_p: the predictor lives on until the
        // next run() or the end of the test.
        m_candidate = regs.back().reg->get_id();
        return static_cast<int>(p.m_downstream_min_reg_from_dont_touch.size());
    }
    int m_next = 0;
    int m_candidate = -1;
    bool m_search = true;
};

TEST_F(RtmRacadMinRegisters, BothAlgorithmsOverEmptySlots)
{
    struct CASE
    {
        const char* what;
        std::vector<std::pair<int, int>> slots;
        int fast, recursive;
    };
    // A slot with count 0 is passed through, while {1, 0} holds a register without a minimum and
    // ends the search. The last row separates the two algorithms: the finder crosses four empty
    // slots, the recursive search gives up before that, though it manages two.
    const std::vector<CASE> cases = {
        {"two empty slots", {{0, 0}, {0, 0}, {1, 1}}, 1, 1},
        {"a free register hides it", {{0, 0}, {1, 0}, {1, 1}}, 0, 0},
        {"four empty slots", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}}, 1, 0},
    };
    for (const CASE& c : cases) {
        for (const bool fast : {true, false}) {
            const int found = run(c.slots, fast);
            EXPECT_EQ(found, fast ? c.fast : c.recursive) << c.what << (fast ? " (finder)" : " (recursive)");
            if (found == 1) {
                EXPECT_TRUE(m_p->m_downstream_min_reg_from_dont_touch.exists(m_candidate)) << c.what;
            }
            // With the advanced option off, a register that was found is also marked don't-touch.
            // With it on, the test checks the store alone.
            if (found == 1 && !CFG::RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS.m_value) {
                RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
                m_p->is_tdb_node_dont_touch(m_candidate, &reason);
                EXPECT_EQ(reason, RACAD_EXTRA_DONT_TOUCH) << c.what;
            }
        }
    }
    // The inner loop ends with the recursive search selected, so the finder is switched back on
    // for later tests.
    CFG::RTM_RACAD_MIN_REG_FINDER_FAST.m_value = true;
}

TEST_F(RtmRacadMinRegisters, BothOptionsOffSearchNothing)
{
    m_search = false;
    EXPECT_EQ(run({{0, 0}, {1, 1}}, true), 0);
    EXPECT_FALSE(rtm_logged_containing("RDG nodes to start traversal"));
    // The same chain is searched again with the option on. Finding 1 now shows that the 0 above
    // came from the option and not from the chain.
    m_search = true;
    EXPECT_EQ(run({{0, 0}, {1, 1}}, true), 1);
    EXPECT_TRUE(rtm_logged("Found 1 RDG nodes to start traversal"));
    EXPECT_TRUE(rtm_logged("Found 1 min regs!"));
}

// ---------------------------------------------------------------------------
// DSP compressor
// ---------------------------------------------------------------------------

class RtmRacadDspCompressor : public RtmRacadPasses
{
protected:
    CDB_ATOM_NODE* dsp(const std::string& name) { return m_atoms.create_atom(CDB_ATOM_KIND_DSP, name); }
    TDB_NODE* in_dsp(CDB_ATOM_NODE* atom, const std::string& name, bool is_reg = false)
    {
        return cell_node(atom, name, is_reg ? TDB_NODE_FLAG_REG : 0);
    }
    // Runs the search on the netlist alone, without a predictor. The log is cleared first, so the
    // summary line a test looks for comes from this call.
    RTM_RACAD_MISC::DSP_COMPRESSOR run()
    {
        RTM_RACAD_MISC::DSP_COMPRESSOR c;
        c.m_tdb_netlist = &m_tdb;
        msg_clear_records();
        c.find_dsp_nodes_and_edges();
        return c;
    }
};

TEST_F(RtmRacadDspCompressor, PeripheryUpToTheFirstRegisterAndTheBoundaries)
{
    TDB_NODE* outside = node("outside");
    CDB_ATOM_NODE* d1 = dsp("d1");
    TDB_NODE* pin_in = in_dsp(d1, "in");
    TDB_NODE* c1 = in_dsp(d1, "c1");
    TDB_NODE* c2 = in_dsp(d1, "c2");
    TDB_NODE* r = in_dsp(d1, "r", true);
    TDB_NODE* behind = in_dsp(d1, "behind");
    edge(outside, pin_in);
    edge(pin_in, c1);
    edge(c1, c2);
    edge(c2, r, SYN);
    edge(r, behind);
    // A second block fed by the first one's last node.
    CDB_ATOM_NODE* d2 = dsp("d2");
    TDB_NODE* in2 = in_dsp(d2, "in");
    TDB_NODE* r2 = in_dsp(d2, "r", true);
    edge(behind, in2);
    edge(in2, r2, SYN);

    const RTM_RACAD_MISC::DSP_COMPRESSOR c = run();
    EXPECT_TRUE(c.loaded());
    // The walk from an input stops at the first register it meets: in, c1, c2, r in the first
    // block and in2, r2 in the second.
    EXPECT_EQ(c.m_first_level_dsp_regs, (std::vector<int>{r->get_id(), r2->get_id()}));
    // behind is the first block's output boundary: walked backward to r.
    for (const TDB_NODE* n : {pin_in, c1, c2, r, behind, in2, r2}) EXPECT_FALSE(c.is_internal_dsp_node(n->get_id()));
    EXPECT_FALSE(c.is_internal_dsp_node(outside->get_id()));
    // The inputs are pin_in, fed from outside, and in2, fed from the other block. behind is the
    // output because it drives in2. The walks cover all 7 nodes, so nothing is left to skip.
    EXPECT_TRUE(rtm_logged("DSP Compressor: Skippable DSP Nodes 0, Total DSP Nodes 7, First Level DSP Registers 2, "
                           "Input Boundary 2, Output Boundary 1"));
}

TEST_F(RtmRacadDspCompressor, NodesBehindTheFirstRegisterStayInternal)
{
    TDB_NODE* outside = node("outside");
    CDB_ATOM_NODE* d1 = dsp("d1");
    TDB_NODE* pin_in = in_dsp(d1, "in");
    TDB_NODE* c1 = in_dsp(d1, "c1");
    TDB_NODE* c2 = in_dsp(d1, "c2");
    TDB_NODE* r = in_dsp(d1, "r", true);
    TDB_NODE* behind = in_dsp(d1, "behind");
    TDB_NODE* inner = in_dsp(d1, "inner");
    edge(outside, pin_in);
    edge(pin_in, c1);
    edge(c1, c2);
    edge(c2, r, SYN);
    edge(r, behind);
    edge(behind, inner);
    // Inside one cell: no boundary.
    const RTM_RACAD_MISC::DSP_COMPRESSOR c = run();
    EXPECT_EQ(c.m_first_level_dsp_regs, std::vector<int>{r->get_id()});
    // No edge leaves the block, so no backward walk starts. The forward walk covers pin_in, c1, c2
    // and r, and the other 2 of the 6 nodes remain internal.
    for (const TDB_NODE* n : {behind, inner}) EXPECT_TRUE(c.is_internal_dsp_node(n->get_id()));
    EXPECT_TRUE(rtm_logged("DSP Compressor: Skippable DSP Nodes 2, Total DSP Nodes 6, First Level DSP Registers 1, "
                           "Input Boundary 1, Output Boundary 0"));
}

TEST_F(RtmRacadDspCompressor, ResultDoesNotDependOnWhichWalkClaimsAStart)
{
    // r is a register and an input boundary itself, and the walk from the
    // other input reaches it: its own walk must still cover "after".
    TDB_NODE* outside = node("outside");
    CDB_ATOM_NODE* d1 = dsp("d1");
    TDB_NODE* in = in_dsp(d1, "in");
    TDB_NODE* r = in_dsp(d1, "r", true);
    TDB_NODE* after = in_dsp(d1, "after");
    TDB_NODE* deep = in_dsp(d1, "deep");
    edge(outside, in);
    // This edge makes r a starting point of its own, besides being the register where the walk
    // from in ends. If reaching r from in used up its start, after and deep would wrongly stay
    // internal.
    edge(outside, r, SYN);
    edge(in, r, SYN);
    edge(r, after);
    edge(after, deep);
    std::vector<uint8_t> first;
    // The search is repeated because a result that depends on which walk gets to r first may look
    // right in a single run.
    for (int i = 0; i < 20; ++i) {
        const RTM_RACAD_MISC::DSP_COMPRESSOR c = run();
        EXPECT_FALSE(c.is_internal_dsp_node(after->get_id()));
        EXPECT_FALSE(c.is_internal_dsp_node(deep->get_id())) << "the walk from r goes on past after";
        // r is reached by two walks but listed once.
        EXPECT_EQ(c.m_first_level_dsp_regs, std::vector<int>{r->get_id()});
        if (i == 0) first = c.m_internal_dsp_nodes;
        EXPECT_EQ(c.m_internal_dsp_nodes, first);
    }
}

TEST_F(RtmRacadDspCompressor, NoDspBlocks)
{
    FF a = ff("a");
    LUT l = lut("l");
    edge(a.q, l.in);
    const RTM_RACAD_MISC::DSP_COMPRESSOR c = run();
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.m_first_level_dsp_regs.empty());
    EXPECT_EQ(std::count(c.m_internal_dsp_nodes.begin(), c.m_internal_dsp_nodes.end(), 1), 0);
    // There is one entry per netlist node even without DSP blocks, so is_internal_dsp_node() can
    // be asked about any node id.
    EXPECT_EQ(c.m_internal_dsp_nodes.size(), static_cast<size_t>(m_tdb.get_node_count()));
    EXPECT_TRUE(rtm_logged("DSP Compressor: Skippable DSP Nodes 0, Total DSP Nodes 0, First Level DSP Registers 0, "
                           "Input Boundary 0, Output Boundary 0"));
}

}  // namespace
