// The host timing engine's callback mode: the calls an installed
// timing-engine callback receives during sta_kx2_compute_slack_for_tdc, the
// failure path, the test hooks, the interface's slot order, and the
// accessories' records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/tdc_accessories.h"

namespace {

// Writes each call as one line.
class RECORDER : public TDC_ACCESSORIES_CALLBACK_INTERFACE
{
public:
    // Kept in call order and compared whole with an expected list, so a stray "clear", "domain",
    // "dump" or "stats" line fails a test just as a missing line does.
    std::vector<std::string> calls;
    // Not owned and not dereferenced here; a test only compares it with the address of its own
    // netlist.
    const TDB_NETLIST* netlist = nullptr;

    void clear_tdb_netlist_cached_data() override { calls.push_back("clear"); }
    void before_tdc_timing_analysis(TDB_NETLIST* nl) override
    {
        netlist = nl;
        calls.push_back("before");
    }
    void after_tdc_timing_analysis(bool ok) override { calls.push_back(ok ? "after ok" : "after failed"); }
    void after_tdc_domain_analysis() override { calls.push_back("domain"); }
    void dump_tdb_netlist_to_file(TDB_NETLIST*, const char*, bool) override { calls.push_back("dump"); }
    // The edge is turned into text during the call, so no edge pointer is kept. A slack of 700 on
    // edge 5 reads "edge 5 700"; the other two integers are dropped.
    void after_tdc_edge_processing_during_sub_domain_analysis(int slack, TDB_EDGE* edge, int, int) override
    {
        calls.push_back("edge " + std::to_string(edge->get_id()) + " " + std::to_string(slack));
    }
    void record_domain_statistics(const std::string&) override { calls.push_back("stats"); }
    void after_tdc_sub_domain_analysis(int requirement, int, e_tdc_accessories_domain_type type, bool, bool, int, int,
                                       int, int src, int dst, int analysis_type, int) override
    {
        // Large enough for any values: five ints of at most 11 characters, 10 fixed characters and
        // the terminator need 66 bytes.
        char buf[96];
        std::snprintf(buf, sizeof buf, "sd %d t%d %d->%d a%d", requirement, static_cast<int>(type), src, dst,
                      analysis_type);
        calls.push_back(buf);
    }
    // Leaves no line in calls, so the expected lists say nothing about when or how often it is
    // asked.
    int get_tdc_open_subdomain_data_idx(int) override { return 0; }
};

// clkA (1000 ps) clocks R1 and R2, clkB (2000 ps) clocks R3; no register
// timing, zero clock delays. Edges, by id:
//   0 pinA => R1, 1 pinA => R2, 2 pinB => R3       (clock fan-ins)
//   3 R1 -100/80-> a, 4 a -> R2                    (A to A)
//   5 R1 -300/250-> b, 6 b -> R3                   (A to B)
//   7 R3 -50/40-> c, 8 c -> R1                     (B to A, false path)
class TDC_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the first edge, because the edge helper stores its delays under this
        // corner.
        slow = nl.add_corner("slow");
        TDB_NODE* pinA = nl.create_node("pinA", TDB_NODE_FLAG_PIN);
        TDB_NODE* pinB = nl.create_node("pinB", TDB_NODE_FLAG_PIN);
        TDB_NODE* r1 = nl.create_node("R1", TDB_NODE_FLAG_REG);
        TDB_NODE* r2 = nl.create_node("R2", TDB_NODE_FLAG_REG);
        TDB_NODE* r3 = nl.create_node("R3", TDB_NODE_FLAG_REG);
        TDB_NODE* a = nl.create_node("a", 0);
        TDB_NODE* b = nl.create_node("b", 0);
        TDB_NODE* c = nl.create_node("c", 0);
        const auto CK = TDB_EDGE_FANIN_TYPE_CLOCK, S = TDB_EDGE_FANIN_TYPE_SYNCH,
                   C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
        // Edge ids follow creation order from 0, and the expected lists and get_edge(5) rely on
        // them. Inserting or reordering a line here renumbers the edges after it.
        edge(pinA, r1, CK, 0, 0);
        edge(pinA, r2, CK, 0, 0);
        edge(pinB, r3, CK, 0, 0);
        edge(r1, a, C, 100, 80);
        edge(a, r2, S, 0, 0);
        edge(r1, b, C, 300, 250);
        edge(b, r3, S, 0, 0);
        edge(r3, c, C, 50, 40);
        edge(c, r1, S, 0, 0);
        STA_CONSTRAINTS k;
        // The position in this list is the clock's index: clkA is 0 and clkB is 1, both in the
        // exception below and in the "0->1" of the recorded sub-domain lines.
        k.clocks = {STA_CLOCK{"clkA", pinA->get_id(), 1000, 0, 500, 0},
                    STA_CLOCK{"clkB", pinB->get_id(), 2000, 0, 1000, 0}};
        STA_EXCEPTION fp;
        // Cuts only clkB to clkA, the path over edges 7 and 8. Without it, a 1->0 sub-domain would
        // have paths to report.
        fp.from_clocks = {1};
        fp.to_clocks = {0};
        k.exceptions = {fp};
        engine = std::make_unique<STA_TIMER_ENGINE>(&nl, k);
        sta_get_db_mgr()->set_current(&nl, engine.get());
        sta_set_tdc_callback_pointer(&rec);
    }
    void TearDown() override
    {
        // The callback and the current netlist and engine are pointers into this fixture held
        // outside it, so they are dropped before the members are destroyed.
        sta_set_tdc_callback_pointer(nullptr);
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        // The test hooks outlive the fixture too; left set, they would change the lines that the
        // next test records.
        sta_tdc_report_edge_twice(-1);
        sta_tdc_set_domain_type(TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL);
    }
    void edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, int dmax, int dmin)
    {
        // The one max/min pair is passed twice: edge 5 gets 300, 250, 300, 250.
        nl.create_edge_internal(s, d, t)->set_4_delays(dmax, dmin, dmax, dmin, slow);
    }

    TDB_NETLIST nl;
    TDB_CORNER* slow = nullptr;
    // Holds a pointer to nl, so it is declared after it: members are destroyed in reverse order
    // and the engine goes first.
    std::unique_ptr<STA_TIMER_ENGINE> engine;
    RECORDER rec;
};

}  // namespace

TEST_F(TDC_FIXTURE, CallbackSeesEverySubDomainWithItsEdgesBetweenBeforeAndAfter)
{
    // Setup sub-domains (a1) come first, then hold (a2), each as its edges followed by one "sd"
    // line. Both edges of a path carry the slack of the whole path, so edge 6 shows 700 although
    // its own delay is 0.
    ASSERT_TRUE(sta_kx2_compute_slack_for_tdc(true, true, nullptr, 1, 0, 1, 0));
    // Setup: A->A needs 1000 - 100, A->B (launch 1000, latch 2000) 1000 - 300;
    // hold (requirement 0): the min delays. The false path and the B->B pair
    // without paths are not reported.
    const std::vector<std::string> expected = {
        "before",          "edge 3 900",      "edge 4 900",         "sd 1000 t0 0->0 a1",
        "edge 5 700",      "edge 6 700",      "sd 1000 t0 0->1 a1", "edge 3 80",
        "edge 4 80",       "sd 0 t0 0->0 a2", "edge 5 250",         "edge 6 250",
        "sd 0 t0 0->1 a2", "after ok"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(rec.netlist, &nl);
    // The analysis itself ran: worst setup slacks are on the edges.
    EXPECT_EQ(nl.get_edge(5)->get_wc_slack(), 700);
    // Edge 7 lies only on the false path, so no slack is ever set on it.
    EXPECT_EQ(nl.get_edge(7)->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
    EXPECT_EQ(sta_tdc_last_run().runs, 1);
    // The flags match the 1, 0, 1 passed after the null argument.
    EXPECT_TRUE(sta_tdc_last_run().flags[0] && !sta_tdc_last_run().flags[1] && sta_tdc_last_run().flags[2]);

    // Setup only, and without a callback the analysis still runs.
    rec.calls.clear();
    ASSERT_TRUE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, 1, 0, 1, 0));
    // "before", two sub-domains of two edges and one "sd" line each, and "after ok": 1 + 3 + 3 + 1
    // = 8.
    EXPECT_EQ(rec.calls.size(), 8u);
    sta_set_tdc_callback_pointer(nullptr);
    // Overwrites the earlier result, so the 700 checked below can only come from the run without a
    // callback.
    nl.get_edge(5)->set_wc_slack(0);
    ASSERT_TRUE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, 1, 0, 1, 0));
    EXPECT_EQ(nl.get_edge(5)->get_wc_slack(), 700);
    // The list was not cleared, so an unchanged 8 means the removed recorder got no further call.
    EXPECT_EQ(rec.calls.size(), 8u);
}

TEST_F(TDC_FIXTURE, FailureAndMissingEngine)
{
    // A failing analysis still closes the "before" with an "after", but reports no edges or
    // sub-domains in between.
    engine->set_fail_next("requested");
    EXPECT_FALSE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, 1, 0, 1, 0));
    EXPECT_EQ(rec.calls, std::vector<std::string>({"before", "after failed"}));

    rec.calls.clear();
    // With no engine the call fails before it reaches the callback, so not even "before" is
    // recorded.
    sta_get_db_mgr()->set_current(&nl, nullptr);
    EXPECT_FALSE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, 1, 0, 1, 0));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(TDC_FIXTURE, TestHooksRepeatAnEdgeAndSetTheSubDomainType)
{
    // Edge 5 lies only in the A to B sub-domain, so its line doubles there and the A to A lines
    // stay as they were.
    sta_tdc_report_edge_twice(5);
    sta_tdc_set_domain_type(TDC_ACCESSORIES_DOMAIN_TYPE_6);
    ASSERT_TRUE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, 1, 0, 1, 0));
    const std::vector<std::string> expected = {"before",     "edge 3 900", "edge 4 900", "sd 1000 t6 0->0 a1",
                                               "edge 5 700", "edge 5 700", "edge 6 700", "sd 1000 t6 0->1 a1",
                                               "after ok"};
    EXPECT_EQ(rec.calls, expected);
}

#if defined(__GNUC__) && !defined(_MSC_VER)
TEST(HostTdc, CallbackInterfaceSlotOrder)
{
    // Itanium C++ ABI: a pointer to a virtual member function holds 1 + the
    // byte offset of its slot; the destructor pair takes slots 0 and 1.
    auto slot = [](auto member) {
        struct
        {
            std::uintptr_t ptr;
            std::ptrdiff_t adj;
        } rep;
        static_assert(sizeof(member) == sizeof(rep), "member pointer layout");
        // Copying the bytes reads the member pointer's representation without an invalid cast.
        std::memcpy(&rep, &member, sizeof rep);
        // With 8-byte pointers, slot 2 lies at byte 16 and is stored as 17, and (17 - 1) / 8 gives
        // 2 back.
        return static_cast<int>((rep.ptr - 1) / sizeof(void*));
    };
    using I = TDC_ACCESSORIES_CALLBACK_INTERFACE;
    // Callers compiled against the interface call by slot number, so a virtual function inserted
    // or moved ahead of others would send their calls to the wrong one.
    EXPECT_EQ(slot(&I::clear_tdb_netlist_cached_data), 2);
    EXPECT_EQ(slot(&I::before_tdc_timing_analysis), 3);
    EXPECT_EQ(slot(&I::after_tdc_timing_analysis), 4);
    EXPECT_EQ(slot(&I::after_tdc_domain_analysis), 5);
    EXPECT_EQ(slot(&I::dump_tdb_netlist_to_file), 6);
    EXPECT_EQ(slot(&I::after_tdc_edge_processing_during_sub_domain_analysis), 7);
    EXPECT_EQ(slot(&I::record_domain_statistics), 8);
    EXPECT_EQ(slot(&I::after_tdc_sub_domain_analysis), 9);
    EXPECT_EQ(slot(&I::get_tdc_open_subdomain_data_idx), 10);
}
#endif

TEST(HostTdc, AccessoriesRecordTheScriptNameAndTheSetUpCalls)
{
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    // The accessories object is shared and keeps its records between uses, so old scripts are
    // cleared first.
    tdc->clear_evaluated_scripts();
    tdc->run_post_compute_slack_script("rtm_post_compute_slack_script.tcl");
    EXPECT_EQ(tdc->get_post_compute_slack_scripts(), std::vector<std::string>({"rtm_post_compute_slack_script.tcl"}));
    EXPECT_TRUE(tdc->get_evaluated_scripts().empty());  // recorded, not run

    TDC_ACCESSORIES_SETTINGS s;
    EXPECT_TRUE(tdc->prepare_atom_modification(nullptr, nullptr, s, nullptr, true));
    tdc->set_prepare_atom_modification_result(false);
    EXPECT_FALSE(tdc->prepare_atom_modification(nullptr, nullptr, s, nullptr, true));
    // The refused call is recorded as well as the accepted one.
    ASSERT_EQ(tdc->get_prepare_atom_modification_calls().size(), 2u);
    // A default-constructed settings object carries 1000 here; this is checked before s is changed
    // below.
    EXPECT_EQ(tdc->get_prepare_atom_modification_calls()[0].settings.m_values[2], 1000);
    // The value does not fit a positive int; the cast wraps it to -2147483647, which must come
    // back unchanged from the record.
    s.m_values[0] = s.m_values[1] = s.m_values[2] = static_cast<int>(0x80000001u);
    tdc->reset_timing_structures();
    tdc->reinitialize_timing_structures(nullptr, nullptr, s, 0, true);
    EXPECT_EQ(tdc->get_num_resets(), 1);
    ASSERT_EQ(tdc->get_reinitialize_calls().size(), 1u);
    EXPECT_EQ(tdc->get_reinitialize_calls()[0].settings.m_values[1], static_cast<int>(0x80000001u));
    tdc->clear_recorded_calls();
    // Puts back the accepting result, which would otherwise stay false for later users of the
    // shared object.
    tdc->set_prepare_atom_modification_result(true);
    EXPECT_TRUE(tdc->get_post_compute_slack_scripts().empty());
}
