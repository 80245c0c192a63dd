// The report's fill of the register-property database over a hand-built
// netlist (flip-flops a and b joined by LUT l, and a routing-element site
// k on a's output) and hand-made dual graphs over its slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/nvd/nvd_rtm_database.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_nvd.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using DT = RTM_DONT_TOUCH;

// A test calls graph() to lay out edges, then reasons() and set_r() to choose restrictions and
// lags, and hands run() to the function under test. Members used here without a declaration, such
// as m_tdb, m_view, m_mgr, m_dt and m_rdg, come from the two protected bases.
class RtmReportNvd : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    // Without routing elements: no site k, and the atom inputs hold
    // registers.
    explicit RtmReportNvd(bool routing = true) : RTM_TEST_HOST_NETLIST(false)
    {
        // The same flag picks the capacity model and decides below whether site k exists, so the
        // two always agree. The model is in place before make_build_inputs() is called.
        if (routing)
            m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        else
            m_cap = std::make_unique<RTM_NODE_CAPACITY_NO_RES>(false);
        m_chain = chain();
        if (routing) {
            // With routing off m_k stays null, so gid_k() and slot_of(m_k) belong in tests of the
            // routing variant.
            m_k = re_site("k");
            edge(m_chain.a.q, m_k);
            edge(m_k, m_chain.l.in);
        }
        // Atom entries of the database are looked up through name_of(), which reads the instance
        // name, so the names are assigned before a test can ask for one.
        m_atoms.assign_instance_names();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }
    ~RtmReportNvd() override
    {
        // The solution was constructed over the raw pointer of m_rdg. As a member of this class it
        // would otherwise be destroyed after this body, and so after release_build_inputs(); the
        // explicit reset puts it first.
        m_solution.reset();
        release_build_inputs();
    }

    // A fresh dual graph of nodes 1 and 2 (end 0 stays unassigned) and a
    // cumulative solution of lag 0 everywhere.
    void graph(const std::vector<RTM_TEST_EDGE>& edges)
    {
        // The assignment on the next line destroys the previous graph, so the solution built over
        // it goes first. This order lets a test call graph() again, as the loop over cases does.
        m_solution.reset();
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        // As rtm_test_fill_dual_graph, but the edges stay unfinalized: an
        // edge end 0 is left unassigned.
        m_rdg->create_host_node();
        // Slot 0 of both lists collects the edges whose plan names node 0. The loop that creates
        // nodes starts at 1, so those lists are dropped: a plan of 0 -> 1 lands in out[0] and
        // in[1], and in[1] alone reaches create_node(). Node numbers above 2 would run past the
        // vectors.
        std::vector<std::vector<unsigned int>> in(3), out(3);
        for (unsigned int e = 0; e < edges.size(); ++e) {
            const RTM_TEST_EDGE& plan = edges[e];
            // The position in the plan serves as the edge id in the lists below. That holds
            // because the graph is new and its edges are created in the same order.
            m_rdg->create_edge(rtm_test_slot_params(plan.slot, plan.count, plan.capacity, plan.min));
            out[plan.src].push_back(e);
            in[plan.dst].push_back(e);
        }
        // The host node was created before these two, which makes them nodes 1 and 2, the numbers
        // tests pass to reasons() and set_r().
        for (unsigned int n = 1; n < 3; ++n) m_rdg->create_node(in[n], out[n]);
        m_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_rdg.get());
    }
    // Files one record keyed by node and leaves its slot at the default. Each entry of types is a
    // bit position in m_types, so one node can carry several reasons.
    void reasons(unsigned int rdg_node_id, const std::vector<int>& types)
    {
        DT dt;
        dt.m_rdg_node_id = rdg_node_id;
        for (int t : types) dt.m_types.set(t);
        m_dt->add_dont_touch(dt);
    }
    // Built anew on each call, because graph() replaces both the dual graph and the solution and a
    // kept copy would point at destroyed objects. The run holds plain pointers; the fixture stays
    // the owner. The flow state is not set here, which the tests with both lags at 0 depend on.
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
    // Key of k in the routing-element map; atoms are found in the other map through name_of().
    unsigned int gid_k() const { return m_tdb.get_re_gid_for_node(m_k); }
    static HDB_NAME_GUID name_of(const CDB_ATOM_NODE* atom) { return HDB_NAME_GUID(atom->get_instance_name()); }

    CHAIN m_chain;
    TDB_NODE* m_k = nullptr;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_solution;
    NVD_RTM_DATABASE m_db;
    // Holds the address of m_db, which is declared just before it, so the database is constructed
    // first and destroyed last.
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
    // An end whose node has lag 0 supplies the text; an end with another lag supplies none. The
    // text says forward if that node is the edge's destination and backward if it is the source.
    // With lags 5,0 node 2 counts: it is the destination at k, so forward there, and the source at
    // b, so backward. With 0,-3 node 1 counts, and its multiple-requirements reason is taken
    // before its cross-clock one.
    const CASE cases[] = {
        {5, 0, RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE,
         RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_BACKWARD_OF_REGISTER_MESSAGE},
        {0, -3, RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_BACKWARD_OF_REGISTER_MESSAGE,
         RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_FORWARD_OF_REGISTER_MESSAGE},
        {5, -3, nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        // The fifth value of a plan is the minimum register count. It is 0 on both edges, which is
        // why no register is expected to be required.
        graph({{1, 2, 0, 1, 0, slot_of(m_k)}, {2, 1, 0, 1, 0, slot_of(m_chain.b.reg)}});
        reasons(1, {DT::DT_MULTI_REQS_COMB_1, DT::DT_CROSS_CLK_TRANSFER_COMB});
        reasons(2, {DT::DT_MULTI_CLK_TRANSFERS_COMB});
        m_solution->set_r(1, c.lag1);
        m_solution->set_r(2, c.lag2);
        // Each case gets its own database, so an entry written under the previous lags can neither
        // satisfy nor upset the size checks.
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
            // Node checks file their text with the caller's flag set; the recommendation pass
            // files its text with the flag clear.
            EXPECT_TRUE(info.m_caller_flag);
            EXPECT_FALSE(info.m_empty_slot);
        }
        if (c.at_b) {
            auto it = db.m_atom_dont_touch.find(name_of(m_chain.b.atom));
            // The iterator is dereferenced right below, so a failed lookup has to end the test
            // here.
            ASSERT_NE(it, db.m_atom_dont_touch.end()) << label;
            EXPECT_EQ(it->second.m_text, c.at_b) << label;
            EXPECT_TRUE(it->second.m_caller_flag);
        }
    }
}

// A new solution has lag 0 at nodes 1 and 2, which sends the edge into the recommendation pass.
// run() supplies no flow state, so the pass stops with an internal error naming that field.
TEST_F(RtmReportNvd, BothLagsZeroNeedTheRunForTheRecommendationPass)
{
    graph({{1, 2, 0, 1, 0, slot_of(m_k)}});
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_build_reg_property_info(run(), m_builder); }), "flow_state");
}

// Unassigned ends: both skip the edge, one reads as lag 0 without its node
// check. A minimum register count above 0 makes the keeper's register
// required.
TEST_F(RtmReportNvd, UnassignedEndsAndRequiredRegisters)
{
    // Edge 0 has no assigned end and is skipped, so b is not required although its minimum is 1.
    // Edge 1 has node 1 as its destination and makes a required. Edge 2 has minimum 0 and leads
    // from node 1 to an unassigned end, which has no node whose reasons could be read.
    graph({{0, 0, 0, 1, 1, slot_of(m_chain.b.reg)},
           {0, 1, 0, 1, 1, slot_of(m_chain.a.reg)},
           {1, 0, 0, 1, 0, slot_of(m_k)}});
    reasons(1, {DT::DT_CROSS_CLK_TRANSFER_COMB});
    // A lag of 2 silences the reason of node 1 and also keeps edges 1 and 2 out of the case where
    // both lags are 0, which this run could not serve.
    m_solution->set_r(1, 2);
    rtm_nvd_build_reg_property_info(run(), m_builder);
    // The exact count matters: together with the lookup of a it shows that b was left out.
    EXPECT_EQ(m_db.m_required_regs.size(), 1u);
    EXPECT_TRUE(m_db.m_required_regs.exists(name_of(m_chain.a.atom)));
    EXPECT_TRUE(m_db.m_re_dont_touch.empty());
    EXPECT_TRUE(m_db.m_atom_dont_touch.empty());

    // With node 1 at lag 0, edge 1 has both lags 0: the recommendation pass
    // needs the run.
    m_solution->set_r(1, 0);
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_build_reg_property_info(run(), m_builder); }), "flow_state");
}

// Calls the filing function directly to pin its choice of key. Edge 0 lies at a routing element
// and is filed under that element's id, so a null atom is accepted. Edge 1 has no routing element
// and is filed under the atom's name.
TEST_F(RtmReportNvd, DontTouchInfoKeysAndTheEndPointFixUp)
{
    graph({{1, 2, 0, 1, 0, slot_of(m_k)}, {2, 1, 0, 1, 0, slot_of(m_chain.b.reg)}});
    const std::string end_point = "Node is a path end-point with two or more different timing requirements";
    const std::string stored = "Node has two or more different timing requirements";
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0, nullptr, end_point, false);
    rtm_nvd_add_dont_touch_info(run(), m_builder, 1, m_chain.b.atom, end_point, true);
    // This id names no edge, so there is no slot to consult and the entry goes under the atom that
    // was passed in.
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
    // Without an edge there is no slot that could be called empty, so the flag stays clear and the
    // text gets no port prefix.
    EXPECT_FALSE(a->second.m_empty_slot);

    // Any other text is stored as given.
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0xFFFFFFFFu, m_chain.l.atom, "x" + end_point, false);
    // The leading x shows that the rewording applies to the exact sentence: a text that merely
    // contains it is stored whole.
    EXPECT_EQ(m_db.m_atom_dont_touch.find(name_of(m_chain.l.atom))->second.m_text, "x" + end_point);

    // With neither an edge nor an atom there is nothing to build a key from, and the call ends in
    // an internal error.
    EXPECT_EQ(
        internal_error_text([&] { rtm_nvd_add_dont_touch_info(run(), m_builder, 0xFFFFFFFFu, nullptr, "t", false); }),
        "atom");
}

class RtmReportNvdInputSlot : public RtmReportNvd
{
protected:
    // Passing false leaves out site k and selects the capacity model in which an atom input can
    // hold a register, so slot_of() of an input pin gives a real slot.
    RtmReportNvdInputSlot() : RtmReportNvd(false) {}
};

TEST_F(RtmReportNvdInputSlot, WithoutRoutingElementTheTextNamesThePort)
{
    const int slot = slot_of(m_chain.l.in);
    // The two assertions are preconditions: the slot must exist and be an input-pin slot, or the
    // call below would take another branch and the text check would say nothing about the port.
    ASSERT_GE(slot, 0);
    ASSERT_EQ(m_mgr->get_slot_from_slot_id(slot).get_type(), RTM_NODE_TYPE_ITERM);
    graph({{1, 2, 0, 1, 0, slot}});
    rtm_nvd_add_dont_touch_info(run(), m_builder, 0, m_chain.l.atom, "reason", true);
    auto it = m_db.m_atom_dont_touch.find(name_of(m_chain.l.atom));
    ASSERT_NE(it, m_db.m_atom_dont_touch.end());
    // The stored text is a fixed lead, the port name and the caller's reason: port in with reason
    // gives "On empty slot on port in: reason".
    EXPECT_EQ(it->second.m_text, "On empty slot on port in: reason");
    EXPECT_TRUE(it->second.m_empty_slot);
    EXPECT_TRUE(it->second.m_caller_flag);
    // The input-slot branch needs the atom.
    EXPECT_EQ(internal_error_text([&] { rtm_nvd_add_dont_touch_info(run(), m_builder, 0, nullptr, "reason", true); }),
              "atom");
}

// The recommendation pass on the run state of a bundled example, every
// lag 0: the restrictions of a slot's record reach the database with the
// caller's flag clear, beside the node checks of its ends.
class RtmReportNvdRecommendations : public ::testing::Test
{
protected:
    // The run is built once for the whole suite and shared by its tests, so whatever a test adds
    // to the state must be undone in TearDown().
    static void SetUpTestSuite() { s_run = new RTM_TEST_CONSTRAINT_RUN("s27", false); }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override
    {
        // The solution outlives a single test. It is created when absent and set back to lag 0
        // each time, so edges with two assigned ends qualify for the recommendation pass.
        if (fs().cumulative_solution() == nullptr) fs().make_cumulative_solution();
        fs().cumulative_solution()->set_zero();
    }
    // Slot records go; node records cannot, so they lose their reasons.
    void TearDown() override
    {
        for (const RTM_DONT_TOUCH& added : m_added) {
            // A default record shows which node id means none. A record with any other id was
            // added by node_record(); the rest came from slot_record().
            if (added.m_rdg_node_id != RTM_DONT_TOUCH().m_rdg_node_id) {
                if (RTM_DONT_TOUCH* stored = fs().dont_touch_mgr()->get_dont_touch(added.m_rdg_node_id))
                    stored->m_types.reset();
                continue;
            }
            // The record is read into a local, emptied there and passed back, so that the removal
            // call is given a record without reasons.
            RTM_DONT_TOUCH stored;
            fs().dont_touch_mgr()->find_dont_touch(added.get_drix_slot_id(), stored);
            stored.m_types.reset();
            fs().dont_touch_mgr()->remove_dont_touch_if_empty(stored);
        }
    }
    static RTM_FLOW_STATE& fs() { return s_run->state(); }

    // An edge with both ends assigned, a clocked keeper and no records on
    // its slot or its ends.
    static const RDG_EDGE& free_edge()
    {
        const RTM_DUAL_GRAPH& dg = *fs().dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            if (e.get_src_node_id() == RDG_INVALID_NODE_ID || e.get_dst_node_id() == RDG_INVALID_NODE_ID) continue;
            // Declared inside the loop, so reasons read for one edge cannot leak into the test of
            // the next.
            RTM_DONT_TOUCH src, dst;
            fs().dont_touch_mgr()->find_dont_touch(e.get_src_node_id(), src);
            fs().dont_touch_mgr()->find_dont_touch(e.get_dst_node_id(), dst);
            if (fs().dont_touch_mgr()->dont_touch_exists(e.get_drix_slot_id()) || src.m_types.any() ||
                dst.m_types.any())
                continue;
            if (RTM_KEEPER_KEY(e.get_drix_slot_id()).get_clocks(fs().tdb_netlist_mgr(), slots).empty()) continue;
            return e;
        }
        // Throwing makes a test fail visibly when the design offers no such edge, instead of
        // passing without having checked anything.
        throw std::runtime_error("no free edge");
    }
    void slot_record(const RDG_EDGE& edge, int type)
    {
        RTM_DONT_TOUCH dt(static_cast<RTM_DONT_TOUCH::TYPE>(type), edge.get_drix_slot_id());
        fs().dont_touch_mgr()->add_dont_touch(dt);
        // Remembered so that TearDown() can take the record back; free_edge() of a later test
        // would otherwise pass over this edge.
        m_added.push_back(dt);
    }
    void node_record(unsigned int node, int type)
    {
        RTM_DONT_TOUCH dt;
        dt.m_rdg_node_id = node;
        dt.m_types.set(type);
        fs().dont_touch_mgr()->add_dont_touch(dt);
        m_added.push_back(dt);
    }
    // The record the database holds under the edge's key: where a don't-touch
    // text of that edge goes.
    static const NVD_RTM_DONT_TOUCH_INFO* at_edge(const NVD_RTM_DATABASE& db, const RDG_EDGE& edge)
    {
        // The key rule is not repeated here. A probe text is filed for the same edge into an empty
        // database, and the key it lands under is then looked up in db. The result points into db
        // and is null when db has no such key.
        NVD_RTM_DATABASE probe;
        RTM_NVD_DATABASE_BUILDER builder(&probe);
        const CDB_ATOM_NODE* atom =
            fs().drix_slot_mgr()->get_slot_from_slot_id(edge.get_drix_slot_id()).get_atom_node(*fs().drix_slot_mgr());
        rtm_nvd_add_dont_touch_info(rtm_nvd_fill_run(fs()), builder, edge.get_id(), atom, "probe", false);
        if (probe.m_re_dont_touch.size() == 1) {
            auto it = db.m_re_dont_touch.find(probe.m_re_dont_touch.begin()->first);
            return it == db.m_re_dont_touch.end() ? nullptr : &it->second;
        }
        // The loop returns in its first pass; it serves to fetch the single entry, if there is
        // one.
        for (auto it = probe.m_atom_dont_touch.begin(); it != probe.m_atom_dont_touch.end(); ++it) {
            auto found = db.m_atom_dont_touch.find(it->first);
            return found == db.m_atom_dont_touch.end() ? nullptr : &found->second;
        }
        return nullptr;
    }

    static RTM_TEST_CONSTRAINT_RUN* s_run;
    std::vector<RTM_DONT_TOUCH> m_added;
};

RTM_TEST_CONSTRAINT_RUN* RtmReportNvdRecommendations::s_run = nullptr;

TEST_F(RtmReportNvdRecommendations, BothLagsZeroFileTheSlotRestrictionsBesideTheNodeChecks)
{
    using REC = RTM_RECOMMENDATION;
    const RDG_EDGE& edge = free_edge();
    // Reason 17 (ALLOW_REGISTER_RETIMING off) is a restriction with a reason
    // text of its own.
    slot_record(edge, 17);
    // The expected text is taken from the recommendation itself, not written out, so the test
    // stays valid if the wording changes. The pass stores the first line.
    std::vector<std::string> lines;
    RTM_EDGE_RECOMMENDATION(REC::RETIMING_OFF, edge.get_id()).get_strings(lines, fs(), REC::REASON_MESSAGE);
    ASSERT_FALSE(lines.empty());
    {
        // The inner scope has a database of its own, so the second half below starts empty and
        // cannot find the entry written here.
        NVD_RTM_DATABASE db;
        RTM_NVD_DATABASE_BUILDER builder(&db);
        rtm_nvd_build_reg_property_info(rtm_nvd_fill_run(fs()), builder);
        const NVD_RTM_DONT_TOUCH_INFO* info = at_edge(db, edge);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_text, lines.front());
        EXPECT_FALSE(info->m_caller_flag);
    }
    // The node checks of both ends write under the same key with the
    // caller's flag set, so they win over the recommendation; of the two
    // texts the greater stays.
    node_record(edge.get_src_node_id(), RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB);
    node_record(edge.get_dst_node_id(), RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB);
    NVD_RTM_DATABASE db;
    RTM_NVD_DATABASE_BUILDER builder(&db);
    rtm_nvd_build_reg_property_info(rtm_nvd_fill_run(fs()), builder);
    const NVD_RTM_DONT_TOUCH_INFO* info = at_edge(db, edge);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->m_caller_flag);
    const NVD_RTM_DONT_TOUCH_INFO backward(RTM_REPORT_STRINGS::CROSS_CLOCK_TRANSFER_BACKWARD_OF_REGISTER_MESSAGE, true,
                                           false);
    const NVD_RTM_DONT_TOUCH_INFO forward(RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE, true,
                                          false);
    // The winner is worked out with the record's own comparison, so the check does not depend on
    // which message happens to sort higher.
    EXPECT_EQ(info->m_text, (forward > backward ? forward : backward).m_text);
}

// An edge recommendation with fixed reason texts and atom.
class FIXED_TEXT_RECOMMENDATION : public RTM_EDGE_RECOMMENDATION
{
public:
    // The kind is RETIMING_OFF, which the visitor treats as a don't-touch recommendation. The
    // texts and the atom are whatever the test supplies, so a silent recommendation or one without
    // an atom can be made at will.
    FIXED_TEXT_RECOMMENDATION(unsigned int edge_id, std::vector<std::string> texts, const CDB_ATOM_NODE* atom)
        : RTM_EDGE_RECOMMENDATION(RETIMING_OFF, edge_id),
          m_texts(std::move(texts)),
          m_atom(atom)
    {}
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE&, MESSAGE_CLASS) override
    {
        out.insert(out.end(), m_texts.begin(), m_texts.end());
    }
    const CDB_ATOM_NODE* get_atom(RTM_FLOW_STATE&) override { return m_atom; }

    std::vector<std::string> m_texts;
    const CDB_ATOM_NODE* m_atom;
};

TEST_F(RtmReportNvdRecommendations, VisitorWritesTheFirstReasonTextOnly)
{
    const RDG_EDGE& edge = free_edge();
    const CDB_ATOM_NODE* atom =
        fs().drix_slot_mgr()->get_slot_from_slot_id(edge.get_drix_slot_id()).get_atom_node(*fs().drix_slot_mgr());
    ASSERT_NE(atom, nullptr);
    NVD_RTM_DATABASE db;
    RTM_NVD_DATABASE_BUILDER builder(&db);
    RTM_DONT_TOUCH_REASON_NVD_VISITOR visitor(&builder, &fs());
    // A recommendation that yields no text leaves both maps untouched, even with a valid edge and
    // atom.
    FIXED_TEXT_RECOMMENDATION silent(edge.get_id(), {}, atom);
    visitor.visit_recommendation(&silent);
    EXPECT_TRUE(db.m_re_dont_touch.empty());
    EXPECT_TRUE(db.m_atom_dont_touch.empty());

    // Two texts go in and one entry comes out: "first" is stored, and the second text is neither
    // appended nor filed separately.
    FIXED_TEXT_RECOMMENDATION two(edge.get_id(), {"first", " second"}, atom);
    visitor.visit_recommendation(&two);
    const NVD_RTM_DONT_TOUCH_INFO* info = at_edge(db, edge);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_text, "first");
    EXPECT_FALSE(info->m_caller_flag);
    EXPECT_EQ(db.m_re_dont_touch.size() + db.m_atom_dont_touch.size(), 1u);

    // Kinds other than don't-touch are passed over.
    RTM_NODE_RECOMMENDATION node(RTM_RECOMMENDATION::MOVE_LATENCY, edge.get_src_node_id());
    // The total is still 1 afterwards, so a node recommendation of another kind neither adds an
    // entry nor raises an error.
    visitor.visit_recommendation(&node);
    EXPECT_EQ(db.m_re_dont_touch.size() + db.m_atom_dont_touch.size(), 1u);

    // From here on the preconditions are checked: the recommendation must give an atom and carry a
    // valid edge id, and each breach ends in its own internal error.
    FIXED_TEXT_RECOMMENDATION no_atom(edge.get_id(), {"t"}, nullptr);
    EXPECT_EQ(internal_error_text([&] { visitor.visit_recommendation(&no_atom); }), "atom != nullptr");
    FIXED_TEXT_RECOMMENDATION no_edge(RDG_INVALID_EDGE_ID, {"t"}, atom);
    EXPECT_EQ(internal_error_text([&] { visitor.visit_recommendation(&no_edge); }), "edge_id != RDG_INVALID_EDGE_ID");
}

}  // namespace
