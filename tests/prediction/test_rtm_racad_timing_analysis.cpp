// The prediction's timing view: the worst-slack rule, the host analysis
// step, the "tdb_info" section and the slack histogram.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_racad_timing_analysis.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_two_clock_design.h"

namespace {

using CFG = RTM_CFG;
using TA = RTM_RACAD_TIMING_ANALYSIS;

// Transfers 0 (0->0), 1 (1->1) and 2 (0->1); SCTs 0, 1 and 1.
const char* const l_domains = R"({"num_sct": 2, "ct_sct_list": [
    {"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0},
    {"src_clk_id": 1, "dst_clk_id": 1, "ct": 1, "sct": 1},
    {"src_clk_id": 0, "dst_clk_id": 1, "ct": 2, "sct": 1}]})";

// A record launched at 0 and latched at `window`, so its requirement equals the window. This is
// the raw value; the worst-slack callback clamps it before it is stored.
STA_SUB_DOMAIN l_sub_domain(int src, int dst, int window)
{
    STA_SUB_DOMAIN sd;
    sd.src_clock = src;
    sd.dst_clock = dst;
    sd.launch = 0;
    sd.latch = window;
    sd.requirement = window;
    return sd;
}

// The timing view without a host: the transfers come from l_domains, and slack records are fed by
// hand. Derived fixtures reuse this for the JSON section.
class RtmRacadTimingAnalysis : public testing::Test
{
protected:
    void SetUp() override
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        m_ta.initialize_utest_mode();
        // The callbacks look up the transfer number of each record in this table, and a clock pair
        // that is missing from it is an internal error.
        m_ta.get_domain_mgr().load_data_from_json(json::Object::parse(l_domains));
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }

    // The worst slack and transfer of the records, each (src, dst, window,
    // slack), fed in order.
    TA::WC_SLACK_DATA worst(const std::vector<std::vector<int>>& records) const
    {
        // Starts as the result for an edge without records. The callback lowers the two halves of
        // `out` in place, so `out` has to outlive it.
        TA::WC_SLACK_DATA out(TA::INVALID_CLOCK_CT, RTM_SLACK::MAX_SLACK);
        TA::EDGE_WC_SLACK_CT_CALLBACK cb(m_ta, out.first, out.second);
        for (const std::vector<int>& r : records) {
            // The record refers to sd by address, and sd lives for one turn of the loop only, so
            // the callback must take what it needs before it returns.
            const STA_SUB_DOMAIN sd = l_sub_domain(r[0], r[1], r[2]);
            cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd, 1, r[3], 0, 0, nullptr));
        }
        return out;
    }

    TA m_ta;
};

// ---------------------------------------------------------------------------
// Worst slack of an edge's records
// ---------------------------------------------------------------------------

TEST_F(RtmRacadTimingAnalysis, WorstSlackRule)
{
    struct CASE
    {
        const char* what;
        // Source clock, destination clock, window and slack, in the order in which they are fed.
        // The order matters for ties.
        std::vector<std::vector<int>> records;
        short ct;
        // The relationship is expected after clamping: a window of 20 is stored as 50 and one of
        // 40000 as 30000.
        RTM_SLACK slack;
    };
    // Slacks are compared relative to their requirement: -100 of 1000 is -0.1 and beats -300 of
    // 4000, which is -0.075, although the latter misses by more. For -100 of 1000 against -200 of
    // 2000 the ratios are equal, and the smaller slack wins. If the slacks are equal too, the
    // smaller transfer number is kept whichever record came first.
    const std::vector<CASE> cases = {
        {"worse by ratio", {{0, 0, 1000, -100}, {1, 1, 4000, -300}}, 0, RTM_SLACK(-100, 1000)},
        {"equal ratio: the smaller slack", {{0, 0, 1000, -100}, {1, 1, 2000, -200}}, 1, RTM_SLACK(-200, 2000)},
        {"equal slack too: stored stays, smaller transfer",
         {{1, 1, 1000, -100}, {0, 0, 1000, -100}},
         0,
         RTM_SLACK(-100, 1000)},
        {"equal slack, larger transfer later", {{0, 0, 1000, -100}, {0, 1, 1000, -100}}, 0, RTM_SLACK(-100, 1000)},
        {"requirement raised to 50", {{0, 0, 20, -10}}, 0, RTM_SLACK(-10, 50)},
        {"requirement lowered to 30000", {{0, 0, 20, 10}, {1, 1, 40000, -100}}, 1, RTM_SLACK(-100, 30000)},
        {"the invalid record is passed over", {{0, 0, 1000, 300}, {1, 1, 1000, static_cast<int>(0x80000001u)}}, 0,
         RTM_SLACK(300, 1000)},
        {"no record", {}, TA::INVALID_CLOCK_CT, RTM_SLACK::MAX_SLACK},
    };
    // Read as an int, the invalid marker 0x80000001 is -2147483647. It would beat any real slack
    // in these cases, so it has to be dropped before the comparison and not by it.
    for (const CASE& c : cases) {
        const TA::WC_SLACK_DATA got = worst(c.records);
        EXPECT_EQ(got.first, c.ct) << c.what;
        EXPECT_EQ(got.second.m_slack, c.slack.m_slack) << c.what;
        EXPECT_EQ(got.second.m_relationship, c.slack.m_relationship) << c.what;
    }
}

TEST_F(RtmRacadTimingAnalysis, RelationshipBelowOneIsFlooredOnlyInTheWorseTest)
{
    // The usual lower limit of 50 would never let a requirement of 0 reach the comparison, so it
    // is moved out of the way for this test.
    const int saved = CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value;
    CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value = -1000;
    // -1/0 is not worse than -200/100 with the floor (-200 > -100 fails);
    // unfloored it would be (0 > -100).
    TA::WC_SLACK_DATA got = worst({{1, 1, 100, -200}, {0, 0, 0, -1}});
    EXPECT_EQ(got.first, 1);
    EXPECT_EQ(got.second.m_slack, -200);
    // -3/0 against -5/0: equal in raw products (0 == 0), so only the
    // transfer is lowered; floored they would differ.
    got = worst({{1, 1, 0, -5}, {0, 0, 0, -3}});
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.second.m_slack, -5);
    // The option object is shared by all tests and was written directly, so it is put back by
    // hand. EXPECT checks do not leave the function, so this line runs even after one fails; an
    // ASSERT above it could leave the limit at -1000 for later tests.
    CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value = saved;
}

TEST_F(RtmRacadTimingAnalysis, RecordOfAnUnknownClockPairIsAnInternalError)
{
    // The table holds 0 to 0, 1 to 1 and 0 to 1. The reverse pair, 1 to 0, is not the same
    // transfer and is not found.
    EXPECT_EQ(internal_error_text([&] { worst({{1, 0, 1000, -5}}); }), "found");
}

TEST_F(RtmRacadTimingAnalysis, EdgeQueriesWithoutAnEntry)
{
    // Edge 0 has no transfer, edge 1 only transfer 2, and edges 2 and 3 have several. For those
    // the transfer must come from the worst-slack table.
    m_ta.edges_single_ct() = {TA::INVALID_CLOCK_CT, 2, TA::NON_SINGLE_CLOCK_CT, TA::NON_SINGLE_CLOCK_CT};
    m_ta.edges_has_multi_reqs_or_cts().resize(4, false);
    // Edge 2 gets an entry and edge 3 does not, so edge 3 is the inconsistent state that the query
    // must report.
    m_ta.edge_id_to_wc_slack_data_hash()[2] = TA::WC_SLACK_DATA(1, RTM_SLACK(-10, 1000));
    EXPECT_EQ(m_ta.get_edge_ct(0), TA::INVALID_CLOCK_CT);
    EXPECT_EQ(m_ta.get_edge_ct(1), 2);
    EXPECT_EQ(m_ta.get_edge_ct(2), 1) << "the transfer of its worst slack";
    EXPECT_EQ(internal_error_text([&] { m_ta.get_edge_ct(3); }),
              "TDB_EDGE 3 should always found ct from m_edges_single_ct or m_edge_id_to_wc_slack_data_hash");
    // An id past the table fails in the checked index access, before the error meant for edge 3
    // can arise.
    EXPECT_THROW(m_ta.get_edge_ct(4), std::out_of_range);
    // For worst slacks a missing entry is normal: it reads as unconstrained with an invalid
    // transfer, and no error is raised.
    EXPECT_TRUE(m_ta.get_edge_wc_slack(0) == RTM_SLACK::MAX_SLACK);
    EXPECT_EQ(m_ta.get_edge_wc_ct(0), TA::INVALID_CLOCK_CT);
    EXPECT_EQ(internal_error_text([&] { m_ta.does_edge_has_multi_reqs_or_cts(4); }),
              "edge_id >= 0 && edge_id < static_cast<TDB_EDGE_ID>(m_edges_has_multi_reqs_or_cts.size())");
}

TEST_F(RtmRacadTimingAnalysis, NodeSingleSct)
{
    // The bare index creates an empty list for node 1, while node 0 has no entry at all. Both
    // answer 2, the number of SCTs: valid indices are 0 and 1, so the count itself means that
    // there is no single SCT.
    m_ta.node_id_to_sct_list_hash()[1];
    m_ta.node_id_to_sct_list_hash()[2].push_back(1);
    m_ta.node_id_to_sct_list_hash()[3].push_back(0);
    m_ta.node_id_to_sct_list_hash()[3].push_back(1);
    EXPECT_EQ(m_ta.get_node_single_sct(0), 2) << "no entry";
    EXPECT_EQ(m_ta.get_node_single_sct(1), 2) << "empty list";
    EXPECT_EQ(m_ta.get_node_single_sct(2), 1);
    EXPECT_EQ(m_ta.get_node_single_sct(3), 2) << "two SCTs";
    TA::SCT_LIST list;
    TA::add_ct_to_list(list, 4);
    TA::add_ct_to_list(list, 1);
    // A repeated number is dropped and the order of arrival is kept, so 4, 1, 4 gives 4, 1 and not
    // a sorted list.
    TA::add_ct_to_list(list, 4);
    EXPECT_EQ(std::vector<short>(list.begin(), list.end()), (std::vector<short>{4, 1}));
}

// ---------------------------------------------------------------------------
// The "tdb_info" section
// ---------------------------------------------------------------------------

class RtmRacadTdbInfo : public RtmRacadTimingAnalysis
{
protected:
    // Four nodes, three edges, as a loaded section.
    json::Object section() const
    {
        // Each node shows another form: a keeper with a list, a keeper without one, a single SCT
        // given as a fraction, and a list on a node that is no keeper. Edge 1 is left out on
        // purpose, to show what an edge without data reads as.
        return json::Object::parse(R"({"num_tdb_edges": 3, "num_tdb_nodes": 4,
            "tdb_nodes_data": [{"node_id": 0, "sct_list": [0, 1], "is_keeper": true},
                               {"node_id": 1, "is_keeper": true},
                               {"node_id": 2, "single_sct": 1.9},
                               {"node_id": 3, "sct_list": [0, 1]}],
            "tdb_edges_data": [{"edge_id": 0, "wc_slack__abs": -40, "wc_slack__req": 1000, "wc_slack__ct": 2},
                               {"edge_id": 2, "has_multi_reqs_or_cts": true}]})");
    }
};

TEST_F(RtmRacadTdbInfo, RoundTripKeepsEveryListKeeperSlackAndMark)
{
    m_ta.load_data_from_json(section());
    EXPECT_TRUE(m_ta.is_json_tdb_node_keeper(0));
    EXPECT_TRUE(m_ta.is_json_tdb_node_keeper(1));
    EXPECT_FALSE(m_ta.is_json_tdb_node_keeper(2));
    EXPECT_EQ(m_ta.get_node_sct_list(1), nullptr) << "an empty-list keeper has no list";
    EXPECT_EQ(m_ta.get_node_single_sct(2), 1) << "1.9 reads as 1";
    EXPECT_EQ(m_ta.get_edge_wc_slack(0).m_slack, -40);
    EXPECT_EQ(m_ta.get_edge_wc_ct(0), 2);
    EXPECT_TRUE(m_ta.get_edge_wc_slack(1) == RTM_SLACK::MAX_SLACK);
    EXPECT_EQ(m_ta.get_edge_wc_ct(1), TA::INVALID_CLOCK_CT);
    EXPECT_TRUE(m_ta.does_edge_has_multi_reqs_or_cts(2));

    // Written back in the same form, members in written order; the
    // non-keeper with two SCTs is written too, as its list is needed.
    json::Object expected = section();
    // The one difference from the input: the fraction is written back as the whole number it was
    // read as.
    expected["tdb_nodes_data"][2]["single_sct"] = 1;
    EXPECT_EQ(m_ta.to_json().dump(), expected.dump());

    // A second object reads what the first one wrote. Its domains have to be loaded first, because
    // the SCT and transfer numbers in the section are checked against them.
    TA again;
    again.initialize_utest_mode();
    again.get_domain_mgr().load_data_from_json(json::Object::parse(l_domains));
    again.load_data_from_json(m_ta.to_json());
    EXPECT_EQ(again.to_json().dump(), expected.dump());
}

TEST_F(RtmRacadTdbInfo, OptionalMarksOfAnotherTypeCountAsAbsent)
{
    json::Object s = section();
    s["tdb_nodes_data"][1]["is_keeper"] = false;
    // The number 1 is not a JSON true, so the mark is not set. No error is raised either, unlike a
    // required member of the wrong type.
    s["tdb_edges_data"][1]["has_multi_reqs_or_cts"] = 1;
    m_ta.load_data_from_json(s);
    EXPECT_FALSE(m_ta.is_json_tdb_node_keeper(1));
    EXPECT_FALSE(m_ta.does_edge_has_multi_reqs_or_cts(2));
}

TEST_F(RtmRacadTdbInfo, BadSectionIsRejectedBeforeAnythingChanges)
{
    // A good section is loaded first, so that a rejected load has some state it could damage. Its
    // dump is the reference for every case.
    m_ta.load_data_from_json(section());
    const std::string before = m_ta.to_json().dump();
    struct CASE
    {
        const char* what;
        // Spoils one member of a new copy of the good section, so each case has a single fault.
        std::function<void(json::Object&)> edit;
        const char* error;  // the start of the text
    };
    // A missing member or a wrong type gives the JSON library's own error; a value of the right
    // type but out of range gives "Bad tdb_info" with the member's name. The bad values lie just
    // outside their ranges: node ids run from 0 to 3, edge ids from 0 to 2, SCTs from 0 to 1 and
    // transfers from 0 to 2. The slack of 3e9 exceeds the 32-bit limit of 2147483647.
    const std::vector<CASE> cases = {
        {"no node count", [](json::Object& s) { s.erase("num_tdb_nodes"); }, "Object member not found: num_tdb_nodes"},
        {"no edge list", [](json::Object& s) { s.erase("tdb_edges_data"); }, "Object member not found: tdb_edges_data"},
        {"count as text", [](json::Object& s) { s["num_tdb_edges"] = "3"; }, "Bad cast"},
        {"node that is no object", [](json::Object& s) { s["tdb_nodes_data"][0] = 5; }, "Bad cast"},
        {"no node id", [](json::Object& s) { s["tdb_nodes_data"][1].erase("node_id"); },
         "Object member not found: node_id"},
        {"node id beyond the count", [](json::Object& s) { s["tdb_nodes_data"][3]["node_id"] = 4; },
         "Bad tdb_info: \"node_id\""},
        {"negative count", [](json::Object& s) { s["num_tdb_nodes"] = -1; }, "Bad tdb_info: \"num_tdb_nodes\""},
        {"SCT beyond the domains", [](json::Object& s) { s["tdb_nodes_data"][2]["single_sct"] = 2; },
         "Bad tdb_info: \"sct\""},
        {"SCT list with a negative SCT", [](json::Object& s) { s["tdb_nodes_data"][3]["sct_list"][1] = -1; },
         "Bad tdb_info: \"sct\""},
        {"edge id beyond the count", [](json::Object& s) { s["tdb_edges_data"][1]["edge_id"] = 3; },
         "Bad tdb_info: \"edge_id\""},
        {"slack without transfer", [](json::Object& s) { s["tdb_edges_data"][0].erase("wc_slack__ct"); },
         "Object member not found: wc_slack__ct"},
        {"transfer beyond the domains", [](json::Object& s) { s["tdb_edges_data"][0]["wc_slack__ct"] = 3; },
         "Bad tdb_info: \"wc_slack__ct\""},
        {"slack beyond 32 bits", [](json::Object& s) { s["tdb_edges_data"][0]["wc_slack__abs"] = 3e9; },
         "Bad tdb_info: \"wc_slack__abs\""},
    };
    for (const CASE& c : cases) {
        json::Object s = section();
        c.edit(s);
        try {
            m_ta.load_data_from_json(s);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const json::Exception& e) {
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.what << ": " << e.what();
        }
        // Some faults sit in the edge list, behind node data that is fine. The loader must
        // therefore check the whole section before it stores anything, or the nodes would already
        // have changed here.
        EXPECT_EQ(m_ta.to_json().dump(), before) << c.what;
    }
}

TEST_F(RtmRacadTdbInfo, WritingNeedsANetlistOrALoadedSection)
{
    // The fixture has domains but neither a netlist nor a section. Writing accepts either of the
    // two, while the keeper query needs the loaded section.
    EXPECT_EQ(internal_error_text([&] { m_ta.to_json(); }), "m_tdb_netlist != nullptr || m_json_tdb_info != nullptr");
    EXPECT_EQ(internal_error_text([&] { m_ta.is_json_tdb_node_keeper(0); }), "m_json_tdb_info != nullptr");
}

// ---------------------------------------------------------------------------
// On a design: the host analysis step, the host edge update and the slack
// histogram
// ---------------------------------------------------------------------------

class RtmRacadTimingOnDesign : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        open_example("s27");
        // Drops what opening the example may have logged, so that the tests see only their own
        // lines.
        msg_clear_records();
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        close_example();
    }
    // Asked from the host at each call. The netlist belongs to the design opened in SetUp, so the
    // pointer must not be kept past close_example.
    TDB_NETLIST* netlist() const { return sta_get_db_mgr()->get_tdb_netlist(); }
};

TEST_F(RtmRacadTimingOnDesign, FailedHostAnalysisIsReturnedAndNothingIsDerived)
{
    TA ta;
    // Only the host step is exercised here, so the other four managers can be null.
    ta.initialize(m_facade, nullptr, nullptr, nullptr, nullptr);
    tdc_get_accessories()->clear_recorded_calls();
    EXPECT_TRUE(ta.perform_racad_timing_analysis(false, true));
    EXPECT_TRUE(ta.is_setup_slack_calc_ready());
    EXPECT_GT(ta.get_domain_mgr().get_num_ct(), 0u) << "the transfers were numbered";
    // The script hook has run once, after the successful analysis.
    EXPECT_EQ(tdc_get_accessories()->get_post_compute_slack_scripts(),
              std::vector<std::string>{"rtm_racad_post_compute_slack_script.tcl"});

    // No listed edge: only the counts are logged.
    ta.compute_wc_slack_per_edge();
    // The clock-domain step that lists the edges has not run, so there is nothing to compute.
    EXPECT_TRUE(rtm_logged_containing("Compute wc_slack for 0 edges"));
    EXPECT_FALSE(rtm_logged_containing("Collected valid wc_slack"));
    // A second call passes because the table is still empty; once it holds entries, the same call
    // is an internal error, as the two-clock test shows.
    EXPECT_EQ(internal_error_text([&] { ta.compute_wc_slack_per_edge(); }) , "");

    // Initializing again takes back the ready flag, so the flag seen after the failure cannot be
    // left over from the good run.
    ta.initialize(m_facade, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(ta.is_setup_slack_calc_ready());
    sta_get_db_mgr()->get_timer_engine()->set_fail_next("stand-in failure");
    EXPECT_FALSE(ta.perform_racad_timing_analysis(true, true));
    EXPECT_TRUE(rtm_logged("RACAD::perform_timing_analysis() was not successful!!!"));
    EXPECT_FALSE(ta.is_setup_slack_calc_ready());
    EXPECT_EQ(tdc_get_accessories()->get_post_compute_slack_scripts().size(), 1u) << "no hook after a failure";
    // After a failed analysis there are no slacks to read, and the ready flag is what keeps this
    // step from trying.
    EXPECT_EQ(internal_error_text([&] { ta.compute_wc_slack_per_edge(); }), "m_setup_slack_calc_is_ready");
}

TEST_F(RtmRacadTimingOnDesign, HostEdgeWorstSlackIsOnlyLowered)
{
    TA ta;
    ta.initialize(m_facade, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ta.perform_racad_timing_analysis(false, true));
    // The host analysis wrote every edge's worst setup slack; raise them all
    // and let the update bring them back down.
    TDB_NETLIST* nl = netlist();
    // Indexed by edge id. Ids without an edge keep the 0 and are skipped in both loops.
    std::vector<int> host(static_cast<size_t>(nl->get_edge_count()));
    for (int id = 0; id < nl->get_edge_count(); ++id) {
        TDB_EDGE* e = nl->get_edge(id);
        if (e == nullptr) continue;
        host[static_cast<size_t>(id)] = e->get_wc_slack();
        e->set_wc_slack(TDB_UNCONSTRAINED_SLACK);
    }
    ta.update_tdb_edges_wc_slack(true);
    int constrained = 0;
    for (int id = 0; id < nl->get_edge_count(); ++id) {
        const TDB_EDGE* e = nl->get_edge(id);
        if (e == nullptr) continue;
        EXPECT_EQ(e->get_wc_slack(), host[static_cast<size_t>(id)]) << id;
        // Counts the way the log line below does: edges that ended up with a real slack, out of
        // all edge ids, including those without an edge.
        if (e->get_wc_slack() != TDB_UNCONSTRAINED_SLACK) ++constrained;
    }
    EXPECT_GT(constrained, 0);
    EXPECT_TRUE(rtm_logged("Updated SETUP valid wc_slack for " + std::to_string(constrained) + " out of " +
                           std::to_string(nl->get_edge_count()) + " edges"));

    // A lower field stays; the invalid marker never enters.
    TDB_EDGE* e = nl->get_edge(0);
    ASSERT_NE(e, nullptr);
    // Lower than the next two records may make it: 5 is larger, and the invalid marker, though far
    // smaller as a number, is skipped. The last record, -1000000, is lower by one and does replace
    // it.
    e->set_wc_slack(-999999);
    TA::UPDATE_TDB_EDGE_WC_SLACK_CALLBACK cb(e);
    const STA_SUB_DOMAIN sd = l_sub_domain(0, 0, 1000);
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd, 1, 5, 0, 0, nullptr));
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd, 1, static_cast<int>(0x80000001u), 0, 0, nullptr));
    EXPECT_EQ(e->get_wc_slack(), -999999);
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd, 1, -1000000, 0, 0, nullptr));
    EXPECT_EQ(e->get_wc_slack(), -1000000);
}

// The slack histogram over hand-placed worst slacks on the design's
// connection edges.
class RtmRacadSlackStats : public RtmRacadTimingOnDesign
{
protected:
    // The predictor has no facade, so the netlist is given to it by hand. The domains come from
    // l_domains and not from the design's own clocks, so the transfer numbers used in place()
    // refer to that table.
    void SetUp() override
    {
        RtmRacadTimingOnDesign::SetUp();
        m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
        m_p->m_tdb_netlist = netlist();
        m_p->get_racad_timing_analysis().get_domain_mgr().load_data_from_json(json::Object::parse(l_domains));
        for (int id = 0; id < netlist()->get_edge_count(); ++id) {
            const TDB_EDGE* e = netlist()->get_edge(id);
            // An edge counts as a connection when it has neither a source input terminal nor a
            // destination output terminal. Of the remaining edges the first is kept, to show that
            // cell edges are left out.
            if (e != nullptr && e->get_src_iterm() == nullptr && e->get_dst_oterm() == nullptr)
                m_connections.push_back(id);
            else if (e != nullptr && m_cell_edge < 0)
                m_cell_edge = id;
        }
        // place() does not check its index. A failed ASSERT in SetUp keeps the test body from
        // running, so no test reaches past the list.
        ASSERT_GE(m_connections.size(), 6u);
        ASSERT_GE(m_cell_edge, 0);
    }
    // `ct` is a transfer and not an SCT: in l_domains transfers 1 and 2 both belong to SCT 1.
    void place(size_t i, int slack, int req, short ct)
    {
        m_p->get_racad_timing_analysis().edge_id_to_wc_slack_data_hash()[m_connections[i]] =
            TA::WC_SLACK_DATA(ct, RTM_SLACK(slack, req));
    }
    // Clears the records first, so the returned lines are exactly the output of one print.
    std::vector<std::string> histogram(const char* title)
    {
        msg_clear_records();
        m_p->print_slack_stats(title);
        return rtm_channel_lines();
    }

    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> m_p;
    std::vector<int> m_connections;
    int m_cell_edge = -1;
};

TEST_F(RtmRacadSlackStats, SilentWithTheOptionOff)
{
    // With the option off the print must return before it touches the netlist, so a null pointer
    // does no harm.
    m_p->m_tdb_netlist = nullptr;  // not even read
    EXPECT_TRUE(histogram("Pre-RACAD").empty());
}

TEST_F(RtmRacadSlackStats, BinsFromTheLowestSlackAndOneBlockPerSctAndRequirement)
{
    CFG::RTM_RACAD_DUMP_SLACK_HISTORGRAM.m_value = true;
    // Bins are 200 wide, and the first one starts at -600 to take in the lowest slack, -450. The
    // upper bound belongs to the bin: -200 falls in bin 1 and 0 in bin 2. The slack of 900 is in
    // bin 7, since -600 + 7 * 200 = 800. Bins 4 to 6 are empty and not printed.
    place(0, -450, 1000, 0);
    place(1, -200, 1000, 0);
    place(2, 0, 1000, 0);
    place(3, 150, 2000, 0);
    place(4, 900, 2000, 0);
    // A cell edge, however bad, is no connection.
    m_p->get_racad_timing_analysis().edge_id_to_wc_slack_data_hash()[m_cell_edge] =
        TA::WC_SLACK_DATA(0, RTM_SLACK(-5000, 1000));
    const std::vector<std::string> lines = histogram("Pre-RACAD");
    // The sum is 400, so the average over five edges is 80. The squared deviations add up to
    // 1043000, and dividing by 4, not 5, gives the root 510.636857. The cell edge at -5000 would
    // have changed each of these numbers.
    const std::vector<std::string> overall = {
        "=== Pre-RACAD - Slack Historgram ===",
        "--- Overall Slacks ---",
        "Avg Slack = 80, Std dev = 510.636857, Min = -450, Max = 900, Num = 5",
        "0: -600 - -400 : 20.0000%",
        "1: -400 - -200 : 20.0000%",
        "2: -200 - 0 : 20.0000%",
        "3: 0 - 200 : 20.0000%",
        "7: 800 - 1000 : 20.0000%",
        "\n",
    };
    // An ASSERT, because with fewer lines the iterator range below would run past the end.
    ASSERT_GE(lines.size(), overall.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + overall.size()), overall);
    EXPECT_EQ(lines.back(), "=== END Slack Historgram ===");
    // SCT 0 with requirements 1000 and 2000: two blocks.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- SCT=0 Requirement=1000"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- SCT=0 Requirement=2000"), 1);
    // The block for requirement 2000 holds 150 and 900. Both are 375 from their mean of 525, so
    // the spread is the root of 281250 with a divisor of 1.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Avg Slack = 525, Std dev = 530.330086, Min = 150, Max = 900, Num = 2"),
              1);
}

TEST_F(RtmRacadSlackStats, PositiveSlacksRemainderAndSingleCounts)
{
    CFG::RTM_RACAD_DUMP_SLACK_HISTORGRAM.m_value = true;
    place(0, 150, 1000, 1);
    // Lies above 9999999 and so lands in the open-ended remainder instead of a 200-wide bin. Its
    // transfer belongs to SCT 1 like the one above, but its requirement differs, so each slack
    // gets a block of its own.
    place(1, 10000200, 30000, 2);
    // An unconstrained edge is not counted: the expected output has Num = 2 and a maximum of
    // 10000200.
    place(2, RTM_SLACK::MAX_SLACK.m_slack, 1, 0);
    const std::vector<std::string> lines = histogram("Pre-Balance");
    const std::vector<std::string> overall = {
        "=== Pre-Balance - Slack Historgram ===",
        "--- Overall Slacks ---",
        "Avg Slack = 5000175, Std dev = 7071103.167205, Min = 150, Max = 10000200, Num = 2",
        // L = -1: the empty (-200, 0] bin is not printed.
        "1: 0 - 200 : 50.0000%",
        "9999999+ : 50.0000%",
        "\n",
    };
    ASSERT_GE(lines.size(), overall.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + overall.size()), overall);
    // One slack: no spread and no division by zero.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Avg Slack = 150, Std dev = 0.000000, Min = 150, Max = 150, Num = 1"),
              1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock-domain data on the generated two-clock design, checked against the
// uncached per-edge callbacks
// ---------------------------------------------------------------------------

class RtmRacadClockDomainData : public testing::Test
{
protected:
    // Builds the real managers from the bottom up, since each takes earlier ones by pointer or
    // reference, and then runs the analysis and the clock-domain step. compute_wc_slack_per_edge
    // is left to the tests, because it insists on an empty table.
    void SetUp() override
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        // The process id keeps test processes that run at the same time from writing the same
        // file.
        m_file = testing::TempDir() + "racad_two_clocks_" + std::to_string(::getpid()) + ".blif";
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods = {{"clka", 1000}, {"clkb", 1200}};
        options.placement = BLIF_PLACEMENT_FILE_ORDER;
        m_session = rtm_test_blif_session(m_file, design_blif().c_str(), options);
        m_tdb = sta_get_db_mgr()->get_tdb_netlist();
        CDB_ATOM_NETLIST* atoms = m_session->design().atoms.get();
        m_view = std::make_unique<RNL_NETLIST>(m_tdb, nullptr);
        m_slots = std::make_unique<RTM_DRIX_SLOT_MGR>(m_view.get(), false, nullptr, nullptr, nullptr, nullptr);
        m_slots->initialize_rtm_drix_slot_info(m_tdb, m_capacity, atoms);
        m_ksf = std::make_unique<RTM_KSF>(&m_session->facade(), false);
        m_skip = std::make_unique<RTM_SKIP>(m_ksf.get(), *m_slots, true, false);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), m_ksf.get(), nullptr, *m_slots, atoms, true, false,
                                                    false);
        m_ta.initialize(&m_session->facade(), m_ksf.get(), m_skip.get(), m_dt.get(), m_slots.get());
        ASSERT_TRUE(m_ta.perform_racad_timing_analysis(true, true));
        // Depends on the analysis just done. It fills the transfer of each edge, the SCT lists of
        // the timing nodes and the list of edges that need a worst slack, which the tests compare
        // with the callbacks.
        m_ta.clock_domain_data_post_processing();
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        std::remove(m_file.c_str());
    }

    // Virtual so that a derived fixture can supply a larger design. It is called from SetUp and
    // not from a constructor, so the override is the one that runs.
    virtual std::string design_blif() const { return rtm_test_two_clock_blif(); }

    // The SCTs of an edge's records, ascending, through the callback path.
    std::vector<short> edge_scts(const TDB_EDGE* edge) const
    {
        // Transfers are collected first and then mapped to SCTs. Two transfers may share an SCT,
        // which then appears twice, so the callers gather the result in a set.
        TA::CT_LIST cts;
        m_ta.collect_edge_ct_info(edge, cts);
        std::vector<short> scts;
        for (unsigned int ct : cts) scts.push_back(static_cast<short>(m_ta.get_domain_mgr().find_super_ct_index(ct)));
        return scts;
    }
    // Accepts null, so the ends of an edge can be passed in without a check.
    bool timing(const TDB_NODE* n) const { return n != nullptr && rtm_is_timing_node(n); }

    std::string m_file;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // timing analysis goes before the managers it was given, and those go before the session that
    // holds the design.
    std::unique_ptr<DESIGN_SESSION> m_session;
    TDB_NETLIST* m_tdb = nullptr;
    std::unique_ptr<RNL_NETLIST> m_view;
    RTM_NODE_CAPACITY_NO_RES m_capacity{true};
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_slots;
    std::unique_ptr<RTM_KSF> m_ksf;
    std::unique_ptr<RTM_SKIP> m_skip;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dt;
    TA m_ta;
};

TEST_F(RtmRacadClockDomainData, PerEdgeTransfersListsAndWorstSlacksAgreeWithTheCallbacks)
{
    // With two clocks there are at most two same-clock transfers, so a third has to cross between
    // them.
    ASSERT_GE(m_ta.get_domain_mgr().get_num_ct(), 3u);
    // Counts how often each kind of edge occurs. Without the checks on these after the loop, a
    // design lacking one kind would pass without testing it.
    int none = 0, single = 0, several = 0;
    std::map<int, std::set<short>> node_scts;
    for (int id = 0; id < m_tdb->get_edge_count(); ++id) {
        const TDB_EDGE* e = m_tdb->get_edge(id);
        if (e == nullptr) continue;
        TA::CT_LIST cts;
        // The reference result straight from the callbacks. The flag is not the same as having
        // more than one transfer: by its name in the analysis it also covers several requirements
        // on one transfer, so it is compared separately.
        const bool multi = m_ta.collect_edge_ct_info(e, cts);
        const short ct = m_ta.edges_single_ct()[static_cast<size_t>(id)];
        if (cts.empty()) {
            ++none;
            EXPECT_EQ(ct, TA::INVALID_CLOCK_CT) << id;
        } else if (cts.size() == 1) {
            ++single;
            EXPECT_EQ(ct, static_cast<short>(cts[0])) << id;
        } else {
            ++several;
            EXPECT_EQ(ct, TA::NON_SINGLE_CLOCK_CT) << id;
        }
        EXPECT_EQ(m_ta.does_edge_has_multi_reqs_or_cts(id), multi) << id;
        const TDB_NODE* src = e->get_src_node(m_tdb);
        const TDB_NODE* dst = e->get_dst_node(m_tdb);
        // Listed exactly when an end is a timing node or the edge is multi.
        const bool listed = std::count(m_ta.wc_slack_edge_ids().begin(), m_ta.wc_slack_edge_ids().end(), id) != 0;
        EXPECT_EQ(listed, timing(src) || timing(dst) || multi) << id;
        // A timing node's expected list is the union over its edges. Visiting both ends of each
        // edge covers fan-in and fan-out.
        for (const TDB_NODE* n : {src, dst})
            if (timing(n))
                for (short s : edge_scts(e)) node_scts[n->get_id()].insert(s);
    }
    EXPECT_GT(none, 0);
    EXPECT_GT(single, 0);
    EXPECT_GT(several, 0) << "the cross-clock LUT's edge into its register";

    for (int id = 0; id < m_tdb->get_node_count(); ++id) {
        const TDB_NODE* n = m_tdb->get_node(id);
        if (!timing(n)) continue;
        const TA::SCT_LIST* list = m_ta.get_node_sct_list(id);
        ASSERT_NE(list, nullptr) << "every timing node has an entry";
        // For a timing node whose edges carry no transfer the index creates an empty set. Such a
        // node must have an empty list, not a missing one, as the ASSERT above demands.
        const std::set<short>& want = node_scts[id];
        EXPECT_EQ(std::vector<short>(list->begin(), list->end()), std::vector<short>(want.begin(), want.end())) << id;
        // One SCT is returned as it is; none or several give the number of SCTs, which is no valid
        // index.
        EXPECT_EQ(m_ta.get_node_single_sct(id),
                  want.size() == 1 ? *want.begin() : static_cast<short>(m_ta.get_domain_mgr().get_num_superct()));
    }

    m_ta.compute_wc_slack_per_edge();
    for (int id = 0; id < m_tdb->get_edge_count(); ++id) {
        const TDB_EDGE* e = m_tdb->get_edge(id);
        if (e == nullptr) continue;
        const bool listed = std::count(m_ta.wc_slack_edge_ids().begin(), m_ta.wc_slack_edge_ids().end(), id) != 0;
        TA::WC_SLACK_DATA reference;
        m_ta.collect_edge_wc_slack_data(e, reference);
        // An unlisted edge is never computed, so it must read as having no data even where the
        // callback would find a slack.
        if (!listed) reference = TA::WC_SLACK_DATA(TA::INVALID_CLOCK_CT, RTM_SLACK::MAX_SLACK);
        EXPECT_EQ(m_ta.get_edge_wc_ct(id), reference.first) << id;
        EXPECT_EQ(m_ta.get_edge_wc_slack(id).m_slack, reference.second.m_slack) << id;
        EXPECT_EQ(m_ta.get_edge_wc_slack(id).m_relationship, reference.second.m_relationship) << id;
        if (m_ta.edges_single_ct()[static_cast<size_t>(id)] == TA::NON_SINGLE_CLOCK_CT) {
            EXPECT_EQ(m_ta.get_edge_ct(id), reference.first) << "the transfer of the worst slack";
        }
    }
    // The table is full now, and a second run is refused rather than mixed with the first.
    EXPECT_EQ(internal_error_text([&] { m_ta.compute_wc_slack_per_edge(); }), "m_edge_id_to_wc_slack_data_hash.empty()");
}

TEST_F(RtmRacadClockDomainData, AdditionalNodeMarkedTwiceIsComputedOnce)
{
    // A combinational node with edges of both clocks: the cross-clock LUT's
    // output.
    const TDB_NODE* lut = nullptr;
    // Stops at the first match. The node must not be a timing node, since those already have a
    // list and would not show what the marking adds.
    for (int id = 0; id < m_tdb->get_node_count() && lut == nullptr; ++id) {
        const TDB_NODE* n = m_tdb->get_node(id);
        if (n != nullptr && !timing(n) && n->get_name().find("c_d") != std::string::npos && n->get_oterm() != nullptr)
            lut = n;
    }
    ASSERT_NE(lut, nullptr);
    std::set<short> want;
    size_t edges = 0;
    // Counts fan-out and fan-in edges together, as marking lists both. end_edges() is the shared
    // end of either walk.
    for (TDB_EDGE_ITER it = lut->begin_fanout(); it != TDB_NODE::end_edges(); ++it, ++edges)
        for (short s : edge_scts(*it)) want.insert(s);
    for (TDB_EDGE_ITER it = lut->begin_fanin(); it != TDB_NODE::end_edges(); ++it, ++edges)
        for (short s : edge_scts(*it)) want.insert(s);
    ASSERT_GE(want.size(), 1u);

    const size_t before = m_ta.wc_slack_edge_ids().size();
    m_ta.mark_additional_node_for_clock_timing_data(lut);
    m_ta.mark_additional_node_for_clock_timing_data(lut);
    // Marking does not look for duplicates: two calls append the node's edges twice. Sorting and
    // removing them is left to compute_wc_slack_per_edge.
    EXPECT_EQ(m_ta.wc_slack_edge_ids().size(), before + 2 * edges);
    const TA::SCT_LIST* list = m_ta.get_node_sct_list(lut->get_id());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<short>(list->begin(), list->end()), std::vector<short>(want.begin(), want.end()));

    m_ta.compute_wc_slack_per_edge();
    // A copy, because std::unique rearranges its input. The order is checked first, since
    // std::unique only finds duplicates that are neighbours.
    std::vector<int> ids = m_ta.wc_slack_edge_ids();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(m_ta.edge_id_to_wc_slack_data_hash().size(), ids.size());
    // The logged number counts the calls, not distinct nodes.
    EXPECT_TRUE(rtm_logged("Number of additional nodes for timing data: 2"));
}

// A pipeline of registers alternating between clka and clkb with one LUT
// between neighbours: every edge ends at a register, so every edge gets a
// worst-slack entry, and there are enough of them for several workers.
class RtmRacadClockDomainDataLarge : public RtmRacadClockDomainData
{
protected:
    static constexpr int s_stages = 5000;
    std::string design_blif() const override
    {
        // Register r0 runs on clka, odd stages on clkb and even ones on clka, so each
        // register-to-register path crosses between the clocks. The row "10 1" makes a LUT's
        // output 1 when the previous register is 1 and x is 0.
        std::string text = ".model pipe\n.inputs clka clkb x\n.outputs y\n.latch x r0 re clka 0\n";
        for (int i = 1; i < s_stages; ++i) {
            const std::string prev = "r" + std::to_string(i - 1), lut = "c" + std::to_string(i);
            text += ".names " + prev + " x " + lut + "\n10 1\n";
            text += ".latch " + lut + " r" + std::to_string(i) + (i % 2 == 0 ? " re clka 0\n" : " re clkb 0\n");
        }
        return text + ".names r" + std::to_string(s_stages - 1) + " y\n1 1\n.end\n";
    }
};

TEST_F(RtmRacadClockDomainDataLarge, WorkersFillTheTableOfOneWorker)
{
    // The table in iteration order (key, transfer, slack, relationship) and
    // the count line, computed afresh under a cap of `threads`.
    using ROW = std::vector<int>;
    const auto table = [&](int threads, std::string& valid_line) {
        // The cap holds until the lambda returns, so it covers the whole computation and ends
        // before the next run.
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        // With fewer than two threads available, the comparison would be one worker against
        // itself.
        if (threads > 1) {
            EXPECT_GE(PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX), 2);
        }
        auto& hash = m_ta.edge_id_to_wc_slack_data_hash();
        // The compute step demands an empty table. The rows are compared in iteration order, which
        // depends on the table's size, so both runs also start from the same small size and have
        // to grow in the same way.
        hash.clear(false, false);
        hash.resize_hash(ktl_hash_lite_get_next_prime(60));
        msg_clear_records();
        m_ta.compute_wc_slack_per_edge();
        for (const std::string& line : rtm_channel_lines())
            if (line.find("Collected valid wc_slack") != std::string::npos) valid_line = line;
        std::vector<ROW> rows;
        for (const auto& entry : m_ta.edge_id_to_wc_slack_data_hash())
            rows.push_back(
                {entry.first, entry.second.first, entry.second.second.m_slack, entry.second.second.m_relationship});
        return rows;
    };
    const size_t n = m_ta.wc_slack_edge_ids().size();
    ASSERT_GE(n, size_t{3 * 4096}) << "enough entries for several workers";
    std::string one_line, four_line;
    // The four-worker run comes second on purpose: its table stays in m_ta and is the one checked
    // edge by edge below.
    const std::vector<ROW> one = table(1, one_line);
    const std::vector<ROW> four = table(4, four_line);
    ASSERT_EQ(one.size(), n);
    EXPECT_EQ(four, one);
    EXPECT_FALSE(one_line.empty());
    EXPECT_EQ(four_line, one_line);
    // Each entry holds its edge's own result, whichever part took it.
    int constrained = 0;
    // Equal tables could still both be wrong, so each entry is compared with the uncached result.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    for (int id : m_ta.wc_slack_edge_ids()) {
        TA::WC_SLACK_DATA reference;
        m_ta.collect_edge_wc_slack_data(m_tdb->get_edge(id), reference);
        ASSERT_EQ(m_ta.get_edge_wc_ct(id), reference.first) << id;
        ASSERT_EQ(m_ta.get_edge_wc_slack(id).m_slack, reference.second.m_slack) << id;
        ASSERT_EQ(m_ta.get_edge_wc_slack(id).m_relationship, reference.second.m_relationship) << id;
        if (reference.second.m_slack != RTM_SLACK::MAX_SLACK.m_slack) ++constrained;
    }
    // Makes sure that the agreement rests on more than 8192 real slacks and not on unconstrained
    // entries that look alike.
    EXPECT_GT(constrained, 2 * 4096);
}
