// The Skyhop recommendation kinds on the run state of a bundled example:
// construction checks, texts, hashes, relevance and the broken-long-path
// report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design_session.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_skyhop_recommendation_kinds.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;

class RtmSkyhopRecommendationKinds : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_session = rtm_test_example_session("s27").release();
        s_state = rtm_test_build_post_fit_state(*s_session).release();
    }
    static void TearDownTestSuite()
    {
        delete s_state;
        delete s_session;
        s_state = nullptr;
        s_session = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(fs().timing_analysis(), nullptr);
        ASSERT_NE(fs().constraint_graph(), nullptr);
    }

    static RTM_FLOW_STATE& fs() { return *s_state; }
    static const CDB_ATOM_NODE* atom(const char* kind_wanted)
    {
        for (const CDB_ATOM_NODE* a : s_session->design().atoms->nodes()) {
            if (std::string(kind_wanted) == "ff" && a->is_ff()) return a;
            if (std::string(kind_wanted) == "lut" && a->is_lcell_comb()) return a;
        }
        ADD_FAILURE() << "no " << kind_wanted;
        return nullptr;
    }
    // A failing setup constraint between two register slots, as the timing
    // analysis adds them (this small design meets timing and has none).
    static RBF_EDGE* setup_edge()
    {
        const RTM_DUAL_GRAPH& dg = *fs().dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
        std::vector<unsigned int> registers;
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            if (e.get_src_node_id() == RDG_INVALID_NODE_ID || e.get_dst_node_id() == RDG_INVALID_NODE_ID) continue;
            if (slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_keeper_site(slots).is_present())
                registers.push_back(id);
        }
        if (registers.size() < 2) {
            ADD_FAILURE() << "fewer than two register slots";
            return nullptr;
        }
        const RDG_EDGE& from = dg.get_edge(registers[0]);
        const RDG_EDGE& to = dg.get_edge(registers[1]);
        RBF_EDGE* out = nullptr;
        fs().constraint_graph()->add_setup_constraint_edge(from.get_dst_node_id(), to.get_src_node_id(), -1,
                                                           RBF_EDGE::SETUP, from.get_id(), to.get_id(), &out,
                                                           RTM_SLACK(-100, 1000), 0, {});
        if (out == nullptr) ADD_FAILURE() << "no setup edge";
        return out;
    }
    static std::vector<std::string> lines(REC& rec)
    {
        std::vector<std::string> out;
        rec.get_strings(out, fs(), REC::RECOMMENDATION_MESSAGE);
        return out;
    }

    static DESIGN_SESSION* s_session;
    static RTM_FLOW_STATE* s_state;
};

DESIGN_SESSION* RtmSkyhopRecommendationKinds::s_session = nullptr;
RTM_FLOW_STATE* RtmSkyhopRecommendationKinds::s_state = nullptr;

// The unregistered kind with a type it never gets from its constructor.
class RETYPED_ATOM_RECOMMENDATION : public RTM_UNREGISTERED_ATOM_RECOMMENDATION
{
public:
    explicit RETYPED_ATOM_RECOMMENDATION(const CDB_ATOM_NODE* atom)
        : RTM_UNREGISTERED_ATOM_RECOMMENDATION(UNREGISTERED_DSP, atom)
    {
        m_type = RESTRUCTURE;
    }
};

TEST_F(RtmSkyhopRecommendationKinds, HashesNameTheirIdsWithSeparators)
{
    SCOPED_OPTION<RTM_CFG_BOOL> rams(RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, true);
    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    CDB_ATOM_NODE dsp(3071, CDB_ATOM_KIND_DSP, "d");
    EXPECT_EQ(RTM_RAM_RW_LATENCY_RECOMMENDATION(REC::RAM_READ_FORWARD_ONLY, {12, 40}).hash(fs()), "41|12|40");
    EXPECT_EQ(RTM_UNREGISTERED_ATOM_RECOMMENDATION(REC::UNREGISTERED_DSP, &dsp).hash(fs()), "44|3071");
    EXPECT_EQ(RTM_BROKEN_LONG_PATH_RECOMMENDATION(0).hash(fs()), "48|0");

    // Two outputs of one atom and usage differ only in the index part.
    CDB_ATOM_NODE ram(12, CDB_ATOM_KIND_RAM, "r");
    CDB_ATOM_OTERM out3(&ram, 2, 3, "out[3]");
    CDB_ATOM_OTERM out34(&ram, 2, 34, "out[34]");
    out3.set_usage(23);
    out34.set_usage(23);
    EXPECT_EQ(RTM_BROADCAST_RECOMMENDATION(&out3).hash(fs()), "43|12|23|3");
    EXPECT_EQ(RTM_BROADCAST_RECOMMENDATION(&out34).hash(fs()), "43|12|23|34");
    // Atom 1, usage 23, index 4 against atom 12, usage 3, index 4.
    CDB_ATOM_NODE one(1, CDB_ATOM_KIND_LUT, "o");
    CDB_ATOM_OTERM a(&one, 23, 4, "a");
    CDB_ATOM_OTERM b(&ram, 3, 4, "b");
    EXPECT_NE(RTM_BROADCAST_RECOMMENDATION(&a).hash(fs()), RTM_BROADCAST_RECOMMENDATION(&b).hash(fs()));
}

TEST_F(RtmSkyhopRecommendationKinds, ConstructionChecksTheirOptionsAndTypes)
{
    CDB_ATOM_NODE dsp(5, CDB_ATOM_KIND_DSP, "d");
    CDB_ATOM_OTERM out(&dsp, 9, 0, "o");
    EXPECT_EQ(rtm_internal_error([&] { RTM_RAM_RW_LATENCY_RECOMMENDATION rec(REC::RAM_READ_FORWARD_ONLY, {1, 2}); }),
              "RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    EXPECT_EQ(rtm_internal_error([&] { RTM_BROADCAST_RECOMMENDATION rec(&out); }),
              "RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS");
    EXPECT_EQ(rtm_internal_error([&] { RTM_UNREGISTERED_ATOM_RECOMMENDATION rec(REC::RESTRUCTURE, &dsp); }),
              "get_type() == UNREGISTERED_DSP || get_type() == UNREGISTERED_RAM");
    RETYPED_ATOM_RECOMMENDATION retyped(&dsp);
    EXPECT_EQ(rtm_internal_error([&] { retyped.get_type_string(); }),
              "Unrecognized type for RTM_UNREGISTERED_ATOM_RECOMMENDATION");
    // A copy keeps kind and fields.
    RTM_BROKEN_LONG_PATH_RECOMMENDATION path(7);
    path.set_superct(2);
    std::unique_ptr<REC> copy(path.clone());
    ASSERT_NE(dynamic_cast<RTM_BROKEN_LONG_PATH_RECOMMENDATION*>(copy.get()), nullptr);
    EXPECT_EQ(copy->hash(fs()), "48|7");
    EXPECT_EQ(copy->get_superct(), 2);
}

TEST_F(RtmSkyhopRecommendationKinds, TextsAreRecommendationsOnly)
{
    SCOPED_OPTION<RTM_CFG_BOOL> rams(RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, true);
    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    CDB_ATOM_NODE dsp(5, CDB_ATOM_KIND_DSP, "d");
    CDB_ATOM_OTERM out(&dsp, 9, 0, "o");
    RTM_RAM_RW_LATENCY_RECOMMENDATION ram(REC::RAM_READ_FORWARD_ONLY, {1, 2});
    RTM_UNREGISTERED_ATOM_RECOMMENDATION unregistered(REC::UNREGISTERED_RAM, &dsp);
    RTM_BROADCAST_RECOMMENDATION signal(&out);
    RTM_BROKEN_LONG_PATH_RECOMMENDATION path(0);
    // The RAM kind takes no latency; the others ignore it.
    EXPECT_EQ(rtm_internal_error([&] { ram.get_string(fs(), REC::RECOMMENDATION_MESSAGE, 1, false); }), "latency == 0");
    EXPECT_EQ(rtm_internal_error([&] { ram.get_string(fs(), REC::RECOMMENDATION_MESSAGE, 0, true); }),
              "!might_need_more_latency");
    EXPECT_EQ(ram.get_string(fs(), REC::RECOMMENDATION_MESSAGE, 0, false),
              "Allowed retiming forward across RAM read port only in %s");
    for (REC* rec : std::vector<REC*>{&unregistered, &signal, &path})
        EXPECT_EQ(rec->get_string(fs(), REC::RECOMMENDATION_MESSAGE, 3, true), REC::RECOMMEND_STR[rec->get_type()]);
    for (REC* rec : std::vector<REC*>{&ram, &unregistered, &signal, &path}) {
        EXPECT_EQ(rtm_internal_error([&] { rec->get_string(fs(), REC::REASON_MESSAGE, 0, false); }),
                  "mc == RECOMMENDATION_MESSAGE")
            << rec->get_type();
        EXPECT_FALSE(rec->is_direction_relevant());
        EXPECT_EQ(rec->get_latency(fs()), 0);
        EXPECT_FALSE(rec->is_ingress() || rec->is_egress());
        // One endpoint for both indexes.
        EXPECT_EQ(rec->get_endpoint(REC::ENDPOINT_MY_DOMAIN), rec->get_endpoint(REC::ENDPOINT_OTHER_DOMAIN));
    }
    EXPECT_STREQ(ram.get_type_string(), "<TYPE STRING>");
    EXPECT_STREQ(signal.get_type_string(), "High-Fanout Signal");
    EXPECT_STREQ(path.get_type_string(), "Critical Timing Path");
    // This run has no RAM pairs.
    EXPECT_EQ(rtm_internal_error([&] { ram.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN); }), "ram_rw_latency_info");
}

TEST_F(RtmSkyhopRecommendationKinds, UnregisteredBlockLinesAndTheInputDomainOfAnUnclockedBlock)
{
    const CDB_ATOM_NODE* lut = atom("lut");
    ASSERT_NE(lut, nullptr);
    RTM_UNREGISTERED_ATOM_RECOMMENDATION dsp(REC::UNREGISTERED_DSP, lut);
    RTM_UNREGISTERED_ATOM_RECOMMENDATION ram(REC::UNREGISTERED_RAM, lut);
    EXPECT_EQ(lines(dsp), std::vector<std::string>{"Fully registered DSP block " + lut->get_string_hpath()});
    EXPECT_EQ(lines(ram), std::vector<std::string>{"Fully registered RAM block " + lut->get_string_hpath()});
    // No node of a LUT is clocked.
    EXPECT_EQ(dsp.get_relevant_domains(fs(), REC::ENDPOINT_MY_DOMAIN), std::vector<int>{-2});
    EXPECT_EQ(dsp.get_inames(fs(), REC::ENDPOINT_MY_DOMAIN),
              std::vector<const HDB_INSTANCE_NAME*>{lut->get_instance_name()});
    RTM_UNREGISTERED_ATOM_RECOMMENDATION none(REC::UNREGISTERED_DSP, nullptr);
    std::vector<std::string> out;
    EXPECT_EQ(rtm_internal_error([&] { none.get_strings(out, fs(), REC::RECOMMENDATION_MESSAGE); }), "m_atom");
}

TEST_F(RtmSkyhopRecommendationKinds, BroadcastLineNamesTheSignalNode)
{
    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    const CDB_ATOM_NODE* ff = atom("ff");
    ASSERT_NE(ff, nullptr);
    CDB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_OPORT_REG_OUT);
    ASSERT_NE(q, nullptr);
    RTM_BROADCAST_RECOMMENDATION rec(q);
    const std::vector<RNL_NODE_P> nodes = rec.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_TRUE(nodes[0].is_present());
    EXPECT_EQ(lines(rec),
              std::vector<std::string>{"Restructured High-Fanout Signal " + nodes[0].get_string_name(fs().rnl_netlist())});
    // The signal belongs to the transfers through its node, filtered by the
    // endpoint's clock.
    const auto count = [](const KTL_BOOL_VECTOR& v) {
        int set = 0;
        for (unsigned int i = 0; i < v.size(); ++i) set += v[i] ? 1 : 0;
        return set;
    };
    EXPECT_GE(count(rec.get_relevant_supercts(fs())), 1);
    rec.get_endpoint(REC::ENDPOINT_MY_DOMAIN)->set_domain(1000);
    EXPECT_EQ(count(rec.get_relevant_supercts(fs())), 0);
    EXPECT_TRUE(rec.get_relevant_domains(fs(), REC::ENDPOINT_MY_DOMAIN).empty());

    CDB_ATOM_NODE loose(77, CDB_ATOM_KIND_LUT, "loose");
    CDB_ATOM_OTERM unplaced(&loose, 9, 0, "o");
    RTM_BROADCAST_RECOMMENDATION missing(&unplaced);
    EXPECT_EQ(rtm_internal_error([&] { missing.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN); }), "oterm_rnl");
    RTM_BROADCAST_RECOMMENDATION null_signal(nullptr);
    std::vector<std::string> out;
    EXPECT_EQ(rtm_internal_error([&] { null_signal.get_strings(out, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "m_broadcast_oterm");
}

TEST_F(RtmSkyhopRecommendationKinds, BrokenLongPathLinesRelevanceAndChecks)
{
    RTM_CONSTRAINT_GRAPH& cg = *fs().constraint_graph();
    RBF_EDGE* edge = setup_edge();
    ASSERT_NE(edge, nullptr);
    const unsigned int slot_edge = edge->get_edge2();
    const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
    const RNL_NODE_P keeper =
        slots.get_slot_from_slot_id(fs().dual_graph()->get_edge(slot_edge).get_drix_slot_id()).get_keeper_site(slots);
    ASSERT_TRUE(keeper.is_present());
    const RNL_NETLIST* rnl = fs().rnl_netlist();
    std::vector<RTM_NC_PATH_ENTRY> path{RTM_NC_PATH_ENTRY(keeper), RTM_NC_PATH_ENTRY(keeper)};
    RTM_BROKEN_LONG_PATH_INFO& info = cg.get_broken_long_path_info();
    info.add_path(RTM_BROKEN_LONG_PATH(edge, path, RTM_CHAIN::SHORT_LONG_TYPE, {edge->get_id()},
                                       {"first row", "", "second row"}, {slot_edge}));
    info.add_path(RTM_BROKEN_LONG_PATH(edge, path, RTM_CHAIN::RTL_LOOP_TYPE, {}, {}, {slot_edge, slot_edge}));

    RTM_BROKEN_LONG_PATH_RECOMMENDATION rec(0);
    const std::vector<std::string> text = lines(rec);
    const std::string name = keeper.get_string_name(rnl);
    ASSERT_GE(text.size(), 7u);
    EXPECT_EQ(text[0], "Added a Pipeline Register in the Slot " + name);
    EXPECT_EQ(text[1], "   From:");
    const auto to = std::find(text.begin(), text.end(), "   To:");
    ASSERT_NE(to, text.end());
    const auto head =
        std::find(text.begin(), text.end(),
                  " Register Was Added to Pipeline the Following Critical Timing Path (rbf edge id " +
                      std::to_string(edge->get_id()) + "):");
    ASSERT_NE(head, text.end());
    // Each end point once on each side.
    for (const auto& side : {std::vector<std::string>(text.begin() + 2, to), std::vector<std::string>(to + 1, head)}) {
        EXPECT_EQ(std::set<std::string>(side.begin(), side.end()).size(), side.size());
        for (const std::string& line : side) EXPECT_EQ(line.rfind("       ", 0), 0u) << line;
    }
    EXPECT_EQ(std::vector<std::string>(head + 1, text.end()),
              (std::vector<std::string>{"  " + name, "  " + name,
                                        " Timing Path Was Pipelined Because it Appeared in the Following Critical "
                                        "Chain (Short Path/Long Path):",
                                        "  first row", "  second row"}));

    // The record's transfer only; clocks of every transfer at both ends.
    const KTL_BOOL_VECTOR scts = rec.get_relevant_supercts(fs());
    for (unsigned int i = 0; i < scts.size(); ++i) EXPECT_EQ(static_cast<bool>(scts[i]), i == edge->get_super_ct()) << i;
    const std::vector<int> domains = rec.get_relevant_domains(fs(), REC::ENDPOINT_MY_DOMAIN);
    EXPECT_FALSE(domains.empty());
    EXPECT_EQ(std::set<int>(domains.begin(), domains.end()).size(), domains.size());
    rec.get_endpoint(REC::ENDPOINT_MY_DOMAIN)->set_domain(domains.front() + 1000);
    EXPECT_EQ(rec.get_relevant_domains(fs(), REC::ENDPOINT_MY_DOMAIN), domains);
    const std::vector<RNL_NODE_P> ends = rec.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1], keeper);

    RTM_BROKEN_LONG_PATH_RECOMMENDATION twice(1);
    std::vector<std::string> out;
    EXPECT_EQ(rtm_internal_error([&] { twice.get_strings(out, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "path.get_added_registers().size() == 1");
    RTM_BROKEN_LONG_PATH_RECOMMENDATION beyond(2);
    EXPECT_EQ(rtm_internal_error([&] { beyond.get_strings(out, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "index >= 0 && index < m_paths.size()");
    const unsigned int edge2 = edge->get_edge2();
    edge->set_edge2(RDG_INVALID_EDGE_ID);
    EXPECT_EQ(rtm_internal_error([&] { rec.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN); }),
              "edge_id2 != RDG_INVALID_EDGE_ID");
    edge->set_edge2(edge2);
}

TEST(RtmRamRwLatencyInfo, RecordOfAKey)
{
    RTM_RAM_RW_LATENCY_INFO info;
    const RTM_RAM_RW_LATENCY_EDGE_KEY key(3, 8);
    info.m_latency_info[key] = RTM_RAM_RW_LATENCY_EDGE_INFO(0, -1, 42);
    EXPECT_EQ(info.get_info_for_edge({3, 8}).m_bridge_node_id, 42);
    EXPECT_EQ(rtm_internal_error([&] { info.get_info_for_edge({8, 3}); }), "m_latency_info.exists(key)");
}

}  // namespace
