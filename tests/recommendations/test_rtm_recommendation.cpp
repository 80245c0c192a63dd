// The recommendation model and its kinds without a run: the type tables and
// the don't-touch mapping, texts, hashes and type strings, the endpoint
// texts, and the transfer search over a hand-built host netlist.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;

// Several reasons share one type, such as 8 to 11 for PARTITION_BOUNDARY. A reason mapped to
// MAX_RECOMMENDATIONS is a known one without a type of its own, unlike an unmapped reason, which
// raises an internal error.
TEST(RtmRecommendation, DontTouchReasonsMapToTypes)
{
    struct CASE
    {
        int reason;
        REC::TYPE type;
    };
    // A sample of 21 reasons; the table itself holds 56, which the size check after the loop pins.
    const CASE cases[] = {
        {8, REC::PARTITION_BOUNDARY},   {9, REC::PARTITION_BOUNDARY},     {10, REC::PARTITION_BOUNDARY},
        {11, REC::PARTITION_BOUNDARY},  {0, REC::COMBINATIONAL_LOOP},     {45, REC::COMBINATIONAL_LOOP},
        {17, REC::RETIMING_OFF},        {25, REC::MULTIPLE_REQUIREMENTS}, {26, REC::MULTIPLE_REQUIREMENTS},
        {20, REC::MOVE_LATENCY},        {54, REC::MOVE_LATENCY},          {58, REC::SKYHOP_ON_HIERARCHY_OFF},
        {27, REC::MAX_RECOMMENDATIONS}, {28, REC::MAX_RECOMMENDATIONS},   {30, REC::MAX_RECOMMENDATIONS},
        {32, REC::MAX_RECOMMENDATIONS}, {33, REC::MAX_RECOMMENDATIONS},   {42, REC::MAX_RECOMMENDATIONS},
        {43, REC::MAX_RECOMMENDATIONS}, {44, REC::MAX_RECOMMENDATIONS},   {55, REC::MAX_RECOMMENDATIONS},
    };
    for (const CASE& c : cases) EXPECT_EQ(REC::rec_type_from_dt(c.reason), c.type) << c.reason;
    EXPECT_EQ(REC::s_dt_reason_type_to_recommendation_type.size(), 56u);
    // The user reasons are the generator's own; the lookup never inserts.
    for (int reason : {1, 2, 41}) {
        // The message must carry the reason number itself, so the expected text is built from the
        // loop value.
        const std::string text = rtm_internal_error([&] { REC::rec_type_from_dt(reason); });
        EXPECT_EQ(text, "unknown dt type for recommendation: " + std::to_string(reason));
    }
    // The size is compared again after the three failed lookups. A lookup that inserted missing
    // keys would have left 59 entries here.
    EXPECT_EQ(REC::s_dt_reason_type_to_recommendation_type.size(), 56u);
}

// The expected lists hold raw enum values, so inserting a type in the middle of the enum shifts
// them, and the per-type tables must shift with it.
TEST(RtmRecommendation, TypeSetsAndTexts)
{
    std::vector<int> pipelining, optimization;
    for (unsigned int t = 0; t < REC::MAX_RECOMMENDATIONS; ++t) {
        if (REC::s_tesso_pipelining_recommendations[t]) pipelining.push_back(static_cast<int>(t));
        if (REC::s_tesso_optimization_recommendations[t]) optimization.push_back(static_cast<int>(t));
    }
    EXPECT_EQ(pipelining, (std::vector<int>{6, 46, 52}));
    EXPECT_EQ(optimization, (std::vector<int>{7, 8, 9, 10, 41, 42, 43, 44, 45, 47, 48}));
    std::vector<int> never;
    for (int t = 0; t < REC::MAX_RECOMMENDATIONS; ++t) {
        ASSERT_NE(REC::RECOMMEND_STR[t], nullptr);
        // These are ASSERTs because the next line builds a std::string from the pointer, which is
        // not allowed for null.
        ASSERT_NE(REC::REASON_STR[t], nullptr);
        if (std::string(REC::REASON_STR[t]) == "This should never happen") never.push_back(t);
    }
    // 46 comes from the pipelining list and the others from the optimization list. 47 is absent
    // although it is an optimization type, so it must have a real reason text.
    EXPECT_EQ(never, (std::vector<int>{41, 42, 43, 44, 45, 46, 48}));
    EXPECT_STREQ(REC::RECOMMEND_STR[REC::CLUSTER_MULTIPLE_CLOCK_TRANSFERS],
                 "Logic cluster %s belongs to multiple clock tranfers, and cannot be retimed");
    EXPECT_STREQ(REC::RECOMMEND_STR[REC::POWER_UP_DONT_CARE], "Changed power-up state for %s to \"DON'T CARE\"");
}

// A run state without a run (the kinds here read none of it).
class RtmRecommendationKinds : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmRecommendationKinds() : RTM_TEST_HOST_NETLIST(false) {}

    // googletest builds a new fixture object for each test, so no state carries over between the
    // tests through this member.
    RTM_FLOW_STATE fs;
};

// A hash is the type number, then the ids of the kind, joined with a bar. It is the identity of a
// recommendation, so two different ones must not produce the same text.
TEST_F(RtmRecommendationKinds, HashesTellKindsAndIdsApart)
{
    CDB_ATOM_NODE atom12(12), atom1(1);
    RTM_EDGE_RECOMMENDATION user(REC::USER_DONT_TOUCH, 7);
    // The qualified call bypasses the override and shows the base part alone: type 0 and a bar,
    // without the id 7.
    EXPECT_EQ(user.RTM_RECOMMENDATION::hash(fs), "0|");
    RTM_EDGE_RECOMMENDATION sdc(REC::SDC_EXCEPTION, 12);
    RTM_EDGE_RECOMMENDATION sdc_again(REC::SDC_EXCEPTION, 12);
    EXPECT_EQ(sdc.hash(fs), "4|12");
    EXPECT_EQ(sdc.hash(fs), sdc_again.hash(fs));
    EXPECT_EQ(RTM_POWER_UP_RECOMMENDATION(12).hash(fs), "46|12");
    // Atom 12 with node 3 and atom 1 with node 23 stay apart.
    RTM_NON_REG_DT_RECOMMENDATION a(REC::LATCH, &atom12, 3);
    // Without the bars both hashes would read 15123, since 15, 12, 3 and 15, 1, 23 join to the
    // same digits.
    RTM_NON_REG_DT_RECOMMENDATION b(REC::LATCH, &atom1, 23);
    EXPECT_EQ(a.hash(fs), "15|12|3");
    EXPECT_EQ(b.hash(fs), "15|1|23");
    // The latency, 2 here, is not part of the hash: moves at the same atom and node with different
    // latencies count as the same recommendation.
    EXPECT_EQ(RTM_MOVE_LATENCY_RECOMMENDATION(&atom12, 3, 2).hash(fs), "47|12|3");
    // A clone is the same recommendation.
    std::unique_ptr<REC> copy(a.clone());
    // The call goes through the base type, so it also shows that the clone keeps its derived kind.
    // A copy cut down to the base would lose the atom and node ids.
    EXPECT_EQ(copy->hash(fs), a.hash(fs));
    EXPECT_STREQ(copy->get_type_string(), "Cell");
}

TEST_F(RtmRecommendationKinds, RestrictionTextsAndTypeStrings)
{
    struct MOVE
    {
        int latency;
        REC::MESSAGE_CLASS mc;
        std::string text;
    };
    // The sign of the latency gives the direction and its absolute value the count, so -3 reads as
    // 3 registers backward. Zero has no direction and falls back to the reason text, and a reason
    // message ignores the latency. The %s stays in the text unfilled.
    const MOVE moves[] = {
        {-3, REC::RECOMMENDATION_MESSAGE, "Retimed 3 registers backward across %s"},
        {1, REC::RECOMMENDATION_MESSAGE, "Retimed 1 register forward across %s"},
        {-1, REC::RECOMMENDATION_MESSAGE, "Retimed 1 register backward across %s"},
        {0, REC::RECOMMENDATION_MESSAGE, REC::REASON_STR[REC::MOVE_LATENCY]},
        {4, REC::REASON_MESSAGE, REC::REASON_STR[REC::MOVE_LATENCY]},
    };
    // The atom is null throughout, so building the text must not depend on it.
    for (const MOVE& m : moves)
        EXPECT_EQ(RTM_MOVE_LATENCY_RECOMMENDATION(nullptr, 0, m.latency).get_string(fs, m.mc, 0, false), m.text)
            << m.latency;

    CDB_ATOM_NODE ram(1, CDB_ATOM_KIND_RAM, "ram"), lutram(2, CDB_ATOM_KIND_RAM, "lutram"),
        dsp(3, CDB_ATOM_KIND_DSP, "dsp"), fp(4, CDB_ATOM_KIND_DSP, "fp"), lut(5, CDB_ATOM_KIND_LUT, "lut");
    lutram.set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    fp.set_trait(CDB_ATOM_TRAIT_FP_MAC, true);
    // The LUTRAM trait changes the text of a RAM atom, while the FP_MAC trait leaves a DSP atom as
    // it is. Other kinds and a null atom share the plain fallback.
    const std::pair<const CDB_ATOM_NODE*, const char*> blocks[] = {
        {&ram, "RAM Block"}, {&lutram, "LUTRAM Block"}, {&dsp, "DSP Block"},
        {&fp, "DSP Block"},  {&lut, "block"},           {nullptr, "block"},
    };
    for (const auto& b : blocks)
        EXPECT_STREQ(RTM_MOVE_LATENCY_RECOMMENDATION(b.first, 0, 1).get_type_string(), b.second);
    // Set only after the loop above, which expects this atom without the trait.
    lut.set_trait(CDB_ATOM_TRAIT_PRIMITIVE, true);
    EXPECT_STREQ(RTM_NON_REG_DT_RECOMMENDATION(REC::LATCH, &lut, 0).get_type_string(), "Primitive Cell");
    EXPECT_STREQ(RTM_NON_REG_DT_RECOMMENDATION(REC::LATCH, &ram, 0).get_type_string(), "Cell");
    EXPECT_STREQ(RTM_EDGE_RECOMMENDATION(REC::LATCH, 0).get_type_string(), "Register");
    EXPECT_STREQ(RTM_NODE_RECOMMENDATION(REC::ADD_PIPELINE_STAGES, 0).get_type_string(), "Path");

    RTM_EDGE_RECOMMENDATION latch(REC::LATCH, 0);
    EXPECT_EQ(latch.get_string(fs, REC::RECOMMENDATION_MESSAGE, 0, false), REC::RECOMMEND_STR[REC::LATCH]);
    EXPECT_EQ(latch.get_string(fs, REC::REASON_MESSAGE, 0, false), REC::REASON_STR[REC::LATCH]);
    // The value 2 matches neither message class, and it must end in an error instead of a default
    // text.
    EXPECT_EQ(rtm_internal_error([&] { latch.get_string(fs, static_cast<REC::MESSAGE_CLASS>(2), 0, false); }),
              "I don't recognize that message class");
    // MAX_RECOMMENDATIONS is one past the last index of the text tables. The constructor accepts
    // it; the range check fires when a text is asked for.
    RTM_EDGE_RECOMMENDATION bad(static_cast<REC::TYPE>(REC::MAX_RECOMMENDATIONS), 0);
    EXPECT_EQ(rtm_internal_error([&] { bad.get_string(fs, REC::REASON_MESSAGE, 0, false); }),
              "get_type() < MAX_RECOMMENDATIONS && get_type() >= 0");
}

TEST_F(RtmRecommendationKinds, NodeTextsWithAGivenLatency)
{
    RTM_NODE_RECOMMENDATION add(REC::ADD_PIPELINE_STAGES, 4);
    // The third argument supplies the latency for the text, and the noun follows it: 1 gives
    // "stage", 3 gives "stages".
    EXPECT_EQ(add.get_string(fs, REC::RECOMMENDATION_MESSAGE, 1, false), "Added up to 1 pipeline stage in %s");
    EXPECT_EQ(add.get_string(fs, REC::RECOMMENDATION_MESSAGE, 3, false), "Added up to 3 pipeline stages in %s");
    RTM_NODE_RECOMMENDATION forward(REC::RAM_READ_MOVE_FORWARD, 4);
    EXPECT_EQ(forward.get_string(fs, REC::RECOMMENDATION_MESSAGE, 2, false),
              "Moved up to 2 pipeline stages forward across RAM read port in %s");
    EXPECT_EQ(add.get_string(fs, REC::REASON_MESSAGE, 0, false), "Add additional pipeline stages");
    // Hash-matched node recommendations stand for one stage.
    add.set_hash_matched(true);
    EXPECT_EQ(add.get_latency(fs), 1);
    EXPECT_EQ(add.hash(fs), "6|4|1");
    EXPECT_TRUE(add.is_direction_relevant());
}

TEST(RtmRecommendation, EndpointTexts)
{
    HDB_NAME_TABLE names;
    HDB_INSTANCE_NAME* in = names.get_or_create("top|a");
    HDB_INSTANCE_NAME* out = names.get_or_create("top|z");
    HDB_INSTANCE_NAME* io = names.get_or_create("top|b");
    HDB_INSTANCE_NAME* sub = names.get_or_create("top|u1");
    HDB_INSTANCE_NAME* reg = names.get_or_create("top|u1|auto_generated|r");
    in->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_INPUT);
    out->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT);
    io->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_BIDIR);
    const std::pair<HDB_INSTANCE_NAME*, const char*> ports[] = {
        {in, "Top-level Input ports"}, {out, "Top-level Output ports"}, {io, "Top-level Bidir ports"}};
    // The parent "top" has no source component yet, so the port texts must be chosen before the
    // component lookup that fails further down.
    for (const auto& p : ports) {
        RTM_ENDPOINT e;
        e.set_entity(p.first);
        e.set_instance(p.first);
        EXPECT_EQ(e.get_entity_string(), p.second);
        EXPECT_EQ(e.get_instance_string(), p.second);
    }
    // The "auto_generated" level is cleaned off: the parent is top|u1's
    // parent, the top.
    RTM_ENDPOINT e;
    e.set_entity(reg);
    e.set_instance(reg);
    // This has to run before the component is set on "top" below; the same call then succeeds.
    EXPECT_EQ(rtm_internal_error([&] { e.get_entity_string(); }), "src_comp");
    names.get_or_create("top")->set_source_component("top_model");
    EXPECT_EQ(e.get_entity_string(), "top_model");
    // The instance text leaves out the top level. Here the cleaned parent is the top itself, so
    // nothing remains, while top|u1|r2 below has parent top|u1 and gives "u1".
    EXPECT_EQ(e.get_instance_string(), "");
    RTM_ENDPOINT plain;
    plain.set_instance(names.get_or_create("top|u1|r2"));
    EXPECT_EQ(plain.get_instance_string(), "u1");
    (void)sub;

    // Entity and instance are set separately, and each getter checks its own.
    RTM_ENDPOINT unset;
    EXPECT_EQ(rtm_internal_error([&] { unset.get_entity_string(); }), "is_entity_set()");
    EXPECT_EQ(rtm_internal_error([&] { unset.get_instance_string(); }), "is_instance_set()");
    // A top-level entity belongs to the hierarchy root's component.
    RTM_ENDPOINT top;
    top.set_entity(names.get_or_create("top"));
    EXPECT_EQ(rtm_internal_error([&] { top.get_entity_string(); }), "src_comp");
    names.get_hierarchy_root()->set_source_component("design");
    EXPECT_EQ(top.get_entity_string(), "design");
    // A name without any parent has no entity.
    const HDB_INSTANCE_NAME loose("loose");
    // The name is constructed outside the table and so has no parent; that check comes before the
    // one on the source component.
    RTM_ENDPOINT alone;
    alone.set_entity(&loose);
    EXPECT_EQ(rtm_internal_error([&] { alone.get_entity_string(); }), "m_entity_iname && m_entity_iname->get_parent()");
}

TEST(RtmRecommendation, BusNameFollowsTheBusLinks)
{
    HDB_NAME_TABLE names;
    HDB_INSTANCE_NAME* plain = names.get_or_create("top|r");
    EXPECT_EQ(get_bus_name_from_hpath(plain), "top|r");
    HDB_INSTANCE_NAME* m = names.get_or_create("top|m");
    HDB_INSTANCE_NAME* m2 = names.get_or_create("top|m[2]");
    HDB_INSTANCE_NAME* m21 = names.get_or_create("top|m[2][1]");
    // The two links form a chain from m[2][1] over m[2] to m. The search follows it to the end, so
    // both starting points give the same bus, and a name without a link is its own bus.
    m21->set_bus_iname(m2);
    m2->set_bus_iname(m);
    EXPECT_EQ(get_bus_name_from_hpath(m21), "top|m");
    EXPECT_EQ(get_bus_name_from_hpath(m2), "top|m");
}

// pin p -> n0 -> ... -> n(N-1) -> pin o; n0 also feeds o directly, so o is
// reached along two edges.
class RtmTransferSearch : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmTransferSearch() : RTM_TEST_HOST_NETLIST(false) {}
    // Runs before the base class destructors, so the build inputs are released while the netlist
    // members they were made from still exist.
    ~RtmTransferSearch() override { release_build_inputs(); }

    // Needs a length of at least 1, because m_first is set in the loop and used after it. The
    // graph gets length + 2 edges: for 3 these are p-n0, n0-n1, n1-n2, n2-o and n0-o.
    void build(int length)
    {
        m_pin = pin("p", true);
        m_out = pin("o", false);
        TDB_NODE* prev = m_pin;
        for (int i = 0; i < length; ++i) {
            TDB_NODE* n = node("n" + std::to_string(i));
            edge(prev, n);
            if (i == 0) m_first = n;
            prev = n;
        }
        edge(prev, m_out);
        edge(m_first, m_out);
        m_cap = std::make_unique<RTM_NODE_CAPACITY_NO_RES>(false);
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }

    TDB_NODE* m_pin = nullptr;
    TDB_NODE* m_first = nullptr;
    TDB_NODE* m_out = nullptr;
};

TEST_F(RtmTransferSearch, EndPointsOncePerEdgeOverADeepChain)
{
    // A chain of a million nodes makes a search that recurses once per node likely to run out of
    // stack.
    build(1000000);
    const std::vector<RNL_NODE_P> fwd = rtm_get_transfers(RNL_NODE_P(m_pin), true, *m_mgr, nullptr);
    // An end point is recorded for each edge that reaches it, here from the last chain node and
    // from n0. The size is asserted because both elements are indexed next.
    ASSERT_EQ(fwd.size(), 2u);
    EXPECT_EQ(fwd[0], RNL_NODE_P(m_out));
    EXPECT_EQ(fwd[1], RNL_NODE_P(m_out));
    // Backward, n0 is entered once: p once.
    const std::vector<RNL_NODE_P> back = rtm_get_transfers(RNL_NODE_P(m_out), false, *m_mgr, nullptr);
    // Walking backward, n0 is reached both from n1 and directly from o. Expanding it twice would
    // list p twice.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], RNL_NODE_P(m_pin));
    // A skipped edge is not walked.
    const std::vector<RNL_NODE_P> none =
        rtm_get_transfers(RNL_NODE_P(m_pin), true, *m_mgr, [](RNL_EDGE_P) { return true; });
    EXPECT_TRUE(none.empty());
    // From the output pin there is nothing to reach.
    EXPECT_TRUE(rtm_get_transfers(RNL_NODE_P(m_out), true, *m_mgr, nullptr).empty());
}

TEST_F(RtmTransferSearch, OriginalTransfersEndAtKeeperSites)
{
    build(3);
    const std::vector<RNL_NODE_P> fwd = rtm_get_original_transfers(RNL_NODE_P(m_pin), true, *m_mgr, nullptr);
    // Without this an empty result would pass, since the loop below would check nothing.
    ASSERT_FALSE(fwd.empty());
    for (RNL_NODE_P n : fwd) EXPECT_TRUE(m_mgr->is_node_keeper_site(n));
}

}  // namespace
