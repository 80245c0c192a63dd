// The report's fill of the register-property database over a hand-built
// netlist (flip-flops a and b joined by LUT l, and a routing-element site
// k on a's output) and hand-made dual graphs over its slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/nvd/nvd_rtm_database.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_nvd.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using DT = RTM_DONT_TOUCH;

class RtmReportNvd : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    // Without routing elements: no site k, and the atom inputs hold
    // registers.
    explicit RtmReportNvd(bool routing = true) : RTM_TEST_HOST_NETLIST(false)
    {
        if (routing)
            m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        else
            m_cap = std::make_unique<RTM_NODE_CAPACITY_NO_RES>(false);
        m_chain = chain();
        if (routing) {
            m_k = re_site("k");
            edge(m_chain.a.q, m_k);
            edge(m_k, m_chain.l.in);
        }
        m_atoms.assign_instance_names();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }
    ~RtmReportNvd() override
    {
        m_solution.reset();
        release_build_inputs();
    }

    // A fresh dual graph of nodes 1 and 2 (end 0 stays unassigned) and a
    // cumulative solution of lag 0 everywhere.
    void graph(const std::vector<RTM_TEST_EDGE>& edges)
    {
        m_solution.reset();
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        // As rtm_test_fill_dual_graph, but the edges stay unfinalized: an
        // edge end 0 is left unassigned.
        m_rdg->create_host_node();
        std::vector<std::vector<unsigned int>> in(3), out(3);
        for (unsigned int e = 0; e < edges.size(); ++e) {
            const RTM_TEST_EDGE& plan = edges[e];
            m_rdg->create_edge(rtm_test_slot_params(plan.slot, plan.count, plan.capacity, plan.min));
            out[plan.src].push_back(e);
            in[plan.dst].push_back(e);
        }
        for (unsigned int n = 1; n < 3; ++n) m_rdg->create_node(in[n], out[n]);
        m_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_rdg.get());
    }
    void reasons(unsigned int rdg_node_id, const std::vector<int>& types)
    {
        DT dt;
        dt.m_rdg_node_id = rdg_node_id;
        for (int t : types) dt.m_types.set(t);
        m_dt->add_dont_touch(dt);
    }
    RTM_NVD_FILL_RUN run() const
    {
        RTM_NVD_FILL_RUN r;
        r.dual_graph = m_rdg.get();
        r.cumulative_solution = m_solution.get();
        r.slot_mgr = m_mgr.get();
        r.dont_touch_mgr = m_dt.get();
        r.rnl_netlist = &m_view;
        return r;
    }
    unsigned int gid_k() const { return m_tdb.get_re_gid_for_node(m_k); }
    static HDB_NAME_GUID name_of(const CDB_ATOM_NODE* atom) { return HDB_NAME_GUID(atom->get_instance_name()); }

    CHAIN m_chain;
    TDB_NODE* m_k = nullptr;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_solution;
    NVD_RTM_DATABASE m_db;
    RTM_NVD_DATABASE_BUILDER m_builder{&m_db};
};

// Edge 0: 1 -> 2 at k (a routing element); edge 1: 2 -> 1 at b's register
// (no routing element). Node 1 has reasons {27, 30}, node 2 reason 32.
TEST_F(RtmReportNvd, NodeChecksFollowTheLagsAndTheFirstApplicableReason)
{
    struct CASE
    {
        int lag1, lag2;
        const char* at_k;  // routing-element entry of k, null for none
        const char* at_b;  // atom entry of b
    };
    const CASE cases[] = {
        {5, 0, RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE,
         RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_BACKWARD_OF_REGISTER_MESSAGE},
        {0, -3, RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_BACKWARD_OF_REGISTER_MESSAGE,
         RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_FORWARD_OF_REGISTER_MESSAGE},
        {5, -3, nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        graph({{1, 2, 0, 1, 0, slot_of(m_k)}, {2, 1, 0, 1, 0, slot_of(m_chain.b.reg)}});
        reasons(1, {DT::DT_MULTI_REQS_COMB_1, DT::DT_CROSS_CLK_TRANSFER_COMB});
        reasons(2, {DT::DT_MULTI_CLK_TRANSFERS_COMB});
        m_solution->set_r(1, c.lag1);
        m_solution->set_r(2, c.lag2);
        NVD_RTM_DATABASE db;
        RTM_NVD_DATABASE_BUILDER builder(&db);
        rtm_nvd_build_reg_property_info(run(), builder);

        const std::string label = std::to_string(c.lag1) + "," + std::to_string(c.lag2);
        EXPECT_EQ(db.m_re_dont_touch.size(), c.at_k ? 1u : 0u) << label;
        EXPECT_EQ(db.m_atom_dont_touch.size(), c.at_b ? 1u : 0u) << label;
        EXPECT_EQ(db.m_required_regs.size(), 0u) << label;
        if (c.at_k) {
            const NVD_RTM_DONT_TOUCH_INFO& info = db.m_re_dont_touch.at(gid_k());
            EXPECT_EQ(info.m_text, c.at_k) << label;
            EXPECT_TRUE(info.m_caller_flag);
            EXPECT_FALSE(info.m_empty_slot);
        }
        if (c.at_b) {
            auto it = db.m_atom_dont_touch.find(name_of(m_chain.b.atom));
            ASSERT_NE(it, db.m_atom_dont_touch.end()) << label;
            EXPECT_EQ(it->second.m_text, c.at_b) << label;
            EXPECT_TRUE(it->second.m_caller_flag);
        }
    }
}

TEST_F(RtmReportNvd, BothLagsZeroNeedsTheRecommendationPass)
{
    graph({{1, 2, 0, 1, 0, slot_of(m_k)}});
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_build_reg_property_info(run(), m_builder); }),
              "not built yet: RTM_RECOMMENDATION_GENERATOR");
}

// Unassigned ends: both skip the edge, one reads as lag 0 without its node
// check. A minimum register count above 0 makes the keeper's register
// required.
TEST_F(RtmReportNvd, UnassignedEndsAndRequiredRegisters)
{
    graph({{0, 0, 0, 1, 1, slot_of(m_chain.b.reg)},
           {0, 1, 0, 1, 1, slot_of(m_chain.a.reg)},
           {1, 0, 0, 1, 0, slot_of(m_k)}});
    reasons(1, {DT::DT_CROSS_CLK_TRANSFER_COMB});
    m_solution->set_r(1, 2);
    rtm_nvd_build_reg_property_info(run(), m_builder);
    EXPECT_EQ(m_db.m_required_regs.size(), 1u);
    EXPECT_TRUE(m_db.m_required_regs.exists(name_of(m_chain.a.atom)));
    EXPECT_TRUE(m_db.m_re_dont_touch.empty());
    EXPECT_TRUE(m_db.m_atom_dont_touch.empty());

    // With node 1 at lag 0, edge 1 has both lags 0.
    m_solution->set_r(1, 0);
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_build_reg_property_info(run(), m_builder); }),
              "not built yet: RTM_RECOMMENDATION_GENERATOR");
}

TEST_F(RtmReportNvd, DontTouchInfoKeysAndTheEndPointFixUp)
{
    graph({{1, 2, 0, 1, 0, slot_of(m_k)}, {2, 1, 0, 1, 0, slot_of(m_chain.b.reg)}});
    const std::string end_point = "Node is a path end-point with two or more different timing requirements";
    const std::string stored = "Node has two or more different timing requirements";
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0, nullptr, end_point, false);
    rtm_nvd_add_dont_touch_info(run(), m_builder, 1, m_chain.b.atom, end_point, true);
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0xFFFFFFFFu, m_chain.a.atom, end_point, false);
    EXPECT_EQ(m_db.m_re_dont_touch.at(gid_k()).m_text, stored);
    EXPECT_FALSE(m_db.m_re_dont_touch.at(gid_k()).m_caller_flag);
    auto b = m_db.m_atom_dont_touch.find(name_of(m_chain.b.atom));
    ASSERT_NE(b, m_db.m_atom_dont_touch.end());
    EXPECT_EQ(b->second.m_text, stored);
    EXPECT_TRUE(b->second.m_caller_flag);
    auto a = m_db.m_atom_dont_touch.find(name_of(m_chain.a.atom));
    ASSERT_NE(a, m_db.m_atom_dont_touch.end());
    EXPECT_EQ(a->second.m_text, stored);
    EXPECT_FALSE(a->second.m_empty_slot);

    // Any other text is stored as given.
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0xFFFFFFFFu, m_chain.l.atom, "x" + end_point, false);
    EXPECT_EQ(m_db.m_atom_dont_touch.find(name_of(m_chain.l.atom))->second.m_text, "x" + end_point);

    EXPECT_EQ(
        internal_error_text([&] { rtm_nvd_add_dont_touch_info(run(), m_builder, 0xFFFFFFFFu, nullptr, "t", false); }),
        "atom");
}

class RtmReportNvdInputSlot : public RtmReportNvd
{
protected:
    RtmReportNvdInputSlot() : RtmReportNvd(false) {}
};

TEST_F(RtmReportNvdInputSlot, WithoutRoutingElementTheTextNamesThePort)
{
    const int slot = slot_of(m_chain.l.in);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(m_mgr->get_slot_from_slot_id(slot).get_type(), RTM_NODE_TYPE_ITERM);
    graph({{1, 2, 0, 1, 0, slot}});
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0, m_chain.l.atom, "reason", true);
    auto it = m_db.m_atom_dont_touch.find(name_of(m_chain.l.atom));
    ASSERT_NE(it, m_db.m_atom_dont_touch.end());
    EXPECT_EQ(it->second.m_text, "On empty slot on port in: reason");
    EXPECT_TRUE(it->second.m_empty_slot);
    EXPECT_TRUE(it->second.m_caller_flag);
    // The input-slot branch needs the atom.
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_add_dont_touch_info(run(), m_builder, 0, nullptr, "reason", true); }),
              "atom");
}

}  // namespace
