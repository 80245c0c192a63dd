// The dual-graph node pass (read-only, fan-in/fan-out and node rules,
// freezing in the constraint graph), the unremovable query, the
// prediction-mode node pass and the atom-modification rules.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/design/design_session.h"
#include "host/hdb/hdb.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "tests/support/rtm_test_expansion.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

constexpr int AMM_KIND = 41;
using FLAGS = GEN_BITSET<unsigned long long>;

// Each flag number is a bit position, so {2, 16} gives 4 + 65536 = 65540. An empty list gives 0
// and a repeated flag changes nothing, because the bits are joined with OR. Numbers must lie in 0
// to 63, since a shift outside that range is undefined.
unsigned long long l_flags(std::initializer_list<int> flags)
{
    unsigned long long bits = 0;
    for (const int f : flags) bits |= 1ull << f;
    return bits;
}

// ---------------------------------------------------------------------------
// The pass over a bundled example: a built dual graph and its constraint
// graph.
// ---------------------------------------------------------------------------

class RtmDontTouchNodePass : public ::testing::Test
{
protected:
    // The modification manager is reached through static calls, so an instance left by an earlier
    // test is destroyed before a new one is created over this session's atoms. The session must be
    // ready first, because both the manager and build() read from it.
    RtmDontTouchNodePass() : m_session(rtm_test_example_session("s298"))
    {
        AMM_ATOM_MOD_MANAGER::destroy();
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, m_session->design().atoms.get());
        build();
    }
    ~RtmDontTouchNodePass() override
    {
        // The constraint graph was given raw pointers to the dual graph, the don't-touch store and
        // the synchronizer data inside m_in, so it goes first. The manager goes while m_session,
        // which holds its atoms, is still alive, because members are destroyed after this body.
        m_cg.reset();
        m_in.reset();
        AMM_ATOM_MOD_MANAGER::destroy();
    }

    // Expands the routed connections as a run does and builds the graphs
    // again over the expanded netlist.
    void expand()
    {
        // Both graphs describe the netlist as it was before expansion, so they are dropped before
        // it changes. Edge pointers and node ids taken earlier from luts() or inner_ff() are stale
        // afterwards, which is why tests call expand() before either of them.
        m_cg.reset();
        m_in.reset();
        rtm_test_expand_routes(m_session->timing().netlist.get(), m_session->design().atoms.get(),
                               &m_session->facade());
        build();
    }
    void build()
    {
        // Replacing m_in destroys the old dual graph, so a constraint graph from an earlier build
        // must already be gone, as expand() ensures. The dual graph and m_node_map are then filled
        // through pointers into the new inputs, and the constraint graph comes last because it is
        // made from that finished graph.
        m_in = std::make_unique<RTM_TEST_DESIGN_INPUTS>(*m_session);
        RTM_DUAL_GRAPH_BUILDER builder(m_in->m_rdg.get(), *m_in->m_skip, *m_in->m_dt, m_in->m_ksf, *m_in->m_cap,
                                       *m_in->m_mgr, false, false, nullptr, *m_in->m_vlat, *m_in->m_sync,
                                       &m_in->m_node_map, nullptr, false);
        KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_nodes;
        builder.build_dual_graph(false, &dt_nodes, false);
        m_cg = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_in->m_rdg.get(), m_in->m_dt.get(), &m_info, m_in->m_sync.get(),
                                                      *m_in->m_mgr, nullptr);
        // Drops the messages recorded while building, so that they don't mix with those of the
        // code under test.
        msg_clear_records();
    }

    AMM_ATOM_MOD_MANAGER* amm() const { return AMM_ATOM_MOD_MANAGER::get(false); }
    // Results go into m_dt and m_cg, and nothing is reset here between calls. Tests that run the
    // pass twice therefore check the case that leaves no mark first and the case that marks
    // second.
    void run() { m_in->m_dt->determine_rdg_node_dont_touches(m_in->m_rdg.get(), m_cg.get(), m_in->m_node_map, amm()); }

    // The dual-graph node of a host node (RDG_INVALID_NODE_ID for none).
    unsigned int rdg_of(const TDB_NODE* n) const { return m_in->m_node_map.get_id(RNL_NODE_P(n)); }
    const TDB_NODE* out_node(const CDB_ATOM_NODE* atom, int port) const
    {
        return m_in->m_tdb->get_tdb_node_from_oterm(atom->get_output_term_by_type(port));
    }
    // LUTs whose output node lies in a dual-graph node other than the host
    // node, with that node.
    std::vector<std::pair<CDB_ATOM_NODE*, unsigned int>> luts() const
    {
        // Duplicates are kept: two LUTs of the same region give two entries with the same id. A
        // caller that changes one LUT and then looks at its id may be looking at a node shared
        // with other LUTs.
        std::vector<std::pair<CDB_ATOM_NODE*, unsigned int>> out;
        for (CDB_ATOM_NODE* a : m_in->m_atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
            if (a->get_kind() != CDB_ATOM_KIND_LUT) continue;
            const TDB_NODE* n = out_node(a, DB_OPORT_COMBOUT);
            if (n == nullptr || m_in->m_mgr->is_node_keeper_site(RNL_NODE_P(n))) continue;
            const unsigned int id = rdg_of(n);
            if (id != RDG_INVALID_NODE_ID && id != m_in->m_rdg->get_host_node_id()) out.emplace_back(a, id);
        }
        return out;
    }
    // A flip-flop whose slot edge joins two nodes other than the host node.
    std::pair<CDB_ATOM_NODE*, const RDG_EDGE*> inner_ff() const
    {
        // Returns the first match in edge order, or two null pointers if there is none, so callers
        // assert on the atom before using the edge. Self-loops are left out because callers treat
        // the two ends as different nodes. The edge points into m_rdg and lives only as long as
        // that graph.
        const RTM_DUAL_GRAPH& g = *m_in->m_rdg;
        for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
            const RDG_EDGE& edge = g.get_edge(e);
            const RNL_NODE_P keeper = edge.get_keeper_node(*m_in->m_mgr);
            const CDB_ATOM_NODE* atom = keeper.is_present() ? m_in->m_view.get_atom_from_node(keeper) : nullptr;
            if (atom == nullptr || !atom->is_ff() || edge.is_self_loop()) continue;
            if (edge.get_src_node_id() == g.get_host_node_id() || edge.get_dst_node_id() == g.get_host_node_id())
                continue;
            // The view hands out const atoms, but the tests go on to call set_modifiable() on the
            // result.
            return {const_cast<CDB_ATOM_NODE*>(atom), &edge};
        }
        return {nullptr, nullptr};
    }
    // Whether the constraint graph holds the freezing pair of the node.
    bool frozen(unsigned int id) const
    {
        const unsigned int host = m_in->m_rdg->get_host_node_id();
        // One zero-weight edge holds the node against the host in one direction only, so both
        // directions are needed. The two edges may turn up in any order, hence the two running
        // flags. Passing the host id itself would let a single host self-loop satisfy both, so
        // callers keep the host out.
        bool to = false, from = false;
        for (uint32_t e = 0; e < m_cg->get_num_edges(); ++e) {
            const RBF_EDGE& edge = m_cg->get_edge(e);
            if (edge.get_type() != RBF_EDGE::DONT_TOUCH || edge.get_weight() != 0) continue;
            to = to || (edge.get_src_node_id() == id && edge.get_dst_node_id() == host);
            from = from || (edge.get_src_node_id() == host && edge.get_dst_node_id() == id);
        }
        return to && from;
    }
    // Each node costs a full walk over the constraint edges, so the work grows with nodes times
    // edges. That is acceptable for a small example design.
    unsigned int num_frozen() const
    {
        unsigned int n = 0;
        for (unsigned int id = 0; id < m_in->m_rdg->get_num_nodes(); ++id)
            if (id != m_in->m_rdg->get_host_node_id() && frozen(id)) ++n;
        return n;
    }
    bool has(unsigned int id, int type) const { return m_in->has_dt(id, type); }

    // Declaration order matters: m_in is built from the session, and m_cg holds the address of
    // m_info. Members are destroyed in reverse order, so each one goes before what it refers to.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_TEST_DESIGN_INPUTS> m_in;
    RBF_EDGE_INFO_MGR m_info;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_cg;
};

TEST_F(RtmDontTouchNodePass, CleanDesignGetsNoNodeRecordAndTheManagerModeIsRestored)
{
    // Building the graphs may already have left node records and freezing edges, so the test
    // compares the state before and after the pass instead of expecting empty sets.
    std::vector<unsigned int> before;
    m_in->m_dt->get_dont_touch_rdg_node_ids(before);
    const unsigned int frozen_before = num_frozen();
    // Puts the manager in a known mode, so that the check after the run can tell whether the pass
    // restored it.
    amm()->set_mode(0);
    run();
    EXPECT_EQ(amm()->get_mode(), 0);
    std::vector<unsigned int> after;
    m_in->m_dt->get_dont_touch_rdg_node_ids(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(num_frozen(), frozen_before);
}

TEST_F(RtmDontTouchNodePass, ReadOnlyRegisterFreezesBothNodesOfItsSlot)
{
    expand();
    // With the fan-in/fan-out rule on, nodes with several edges would be frozen anyway, and the
    // checks below would no longer show that the read-only register is the cause.
    ASSERT_FALSE(RTM_CFG::RTM_NO_RETIME_ACROSS_FANIN_FANOUT.m_value);
    const auto [ff, edge] = inner_ff();
    ASSERT_NE(ff, nullptr);
    ff->set_modifiable(false);
    run();
    for (const unsigned int id : {edge->get_src_node_id(), edge->get_dst_node_id()}) {
        EXPECT_TRUE(has(id, 47)) << id;
        EXPECT_TRUE(frozen(id)) << id;
        const std::vector<const CDB_ATOM_NODE*>* atoms = m_in->m_dt->get_atoms_for_rdg_node_id(id);
        ASSERT_NE(atoms, nullptr);
        // The register must be listed once on the record of each end node. A second entry for the
        // same atom fails the test just as a missing one does.
        EXPECT_EQ(std::count(atoms->begin(), atoms->end(), ff), 1);
    }
}

TEST_F(RtmDontTouchNodePass, AtomModificationFlagsOfCombinationalNodes)
{
    const auto all = luts();
    ASSERT_GE(all.size(), 2u);
    const auto [lut, id] = all.front();
    // Flag 2 maps to reason 1, so the expected record mask is 1 << 1 = 2. The same flags are used
    // for both runs, so the option alone explains why the first run leaves no record.
    amm()->set_atom_modification_flags(lut, AMM_KIND, "DRIX", l_flags({2, 16}));
    {
        SCOPED_OPTION<RTM_CFG_BOOL, bool> ignore(RTM_CFG::RTM_IGNORE_AMM_DT_FOR_RDG_NODES, true);
        run();
        EXPECT_FALSE(m_in->m_dt->dont_touch_exists(id));
        EXPECT_FALSE(frozen(id));
    }
    run();
    const RTM_DONT_TOUCH* dt = m_in->m_dt->get_dont_touch(id);
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(dt->m_types.to_ullong(), 1ull << 1);  // flag 16 never becomes a reason
    EXPECT_TRUE(frozen(id));
}

TEST_F(RtmDontTouchNodePass, OnlyEffectiveReasonsFreeze)
{
    const auto [lut, id] = luts().front();
    // A stored record whose masks will cover the new reason.
    m_in->m_dt->add_constant(id);
    RTM_DONT_TOUCH* stored = m_in->m_dt->get_dont_touch(id);
    // Bit 34 covers the reason stored by add_constant() and bit 1 covers the one that flag 2
    // brings. With both ignored no effective reason is left: the raw reason still shows in
    // m_types, but the node is neither don't-touch nor frozen.
    stored->m_user_ignored_types = (1ull << 1) | (1ull << 34);
    amm()->set_atom_modification_flags(lut, AMM_KIND, "DRIX", l_flags({2}));
    run();
    EXPECT_TRUE(m_in->m_dt->get_dont_touch(id)->m_types.test(1));
    EXPECT_FALSE(m_in->m_dt->is_dont_touch(id));
    EXPECT_FALSE(frozen(id));
}

TEST_F(RtmDontTouchNodePass, LogicModulesOnlyWithRetimingOfLogicModulesOff)
{
    const auto [lut, id] = luts().front();
    lut->set_trait(CDB_ATOM_TRAIT_LOGIC_MODULE, true);
    run();
    EXPECT_FALSE(has(id, 53));
    // The option object lives to the end of the test, so it also covers the checks after the
    // second run. The trait stays set throughout, which leaves the option as the only difference
    // between the two runs.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> lms(RTM_CFG::RTM_RETIME_LMS, false);
    run();
    EXPECT_TRUE(has(id, 53));
    EXPECT_TRUE(frozen(id));
}

TEST_F(RtmDontTouchNodePass, GlobalNetDriversAndSinks)
{
    // A LUT feeding another LUT's data input on a global signal.
    CDB_ATOM_NODE* driver = nullptr;
    CDB_ATOM_ITERM* sink_term = nullptr;
    for (const auto& [lut, id] : luts()) {
        for (const CDB_ATOM_ITERM* load : lut->get_output_term_by_type(DB_OPORT_COMBOUT)->fanout()) {
            if (load->get_my_node()->get_kind() != CDB_ATOM_KIND_LUT) continue;
            driver = lut;
            sink_term = const_cast<CDB_ATOM_ITERM*>(load);
            break;
        }
        // The inner break leaves only the loop over the loads, so the outer loop needs its own
        // exit. Without it a later LUT would replace the driver and sink already chosen.
        if (driver != nullptr) break;
    }
    ASSERT_NE(driver, nullptr);
    sink_term->set_global_kind(2);
    // The helper keeps the global-net drivers in a cache, so it has to be filled again after the
    // load's global kind has changed. Otherwise the pass would work from the state before the
    // change.
    m_in->m_dt->get_global_net_helper().cache_global_net_drivers(m_in->m_atoms);
    const unsigned int driver_id = rdg_of(out_node(driver, DB_OPORT_COMBOUT));
    const unsigned int sink_id = rdg_of(m_in->m_tdb->get_tdb_node_from_iterm(sink_term));
    {
        SCOPED_OPTION<RTM_CFG_BOOL, bool> ignore(RTM_CFG::RTM_IGNORE_DT_FOR_GLOBAL_NETS, true);
        run();
        EXPECT_FALSE(has(driver_id, 49));
    }
    run();
    EXPECT_TRUE(has(driver_id, 49));
    // The two ends of the net get different reasons: 49 for the region that drives it and 50 for
    // the region that reads it.
    EXPECT_TRUE(has(sink_id, 50));
    EXPECT_TRUE(frozen(driver_id));
}

TEST_F(RtmDontTouchNodePass, FanInFanOutRuleMarksMultiInputNodesConstant)
{
    SCOPED_OPTION<RTM_CFG_BOOL, bool> on(RTM_CFG::RTM_NO_RETIME_ACROSS_FANIN_FANOUT, true);
    run();
    const RTM_DUAL_GRAPH& rdg = *m_in->m_rdg;
    unsigned int multi = 0;
    for (unsigned int id = 0; id < rdg.get_num_nodes(); ++id) {
        if (id == rdg.get_host_node_id()) continue;
        const RDG_NODE& n = rdg.get_node(id);
        // One count above 1 is enough: a node with one incoming and three outgoing edges is
        // checked, while one with a single edge each way is skipped.
        if (n.num_in_edges() <= 1 && n.num_out_edges() <= 1) continue;
        // Some netlist node of the region is not a keeper site, so the
        // node-side test sees the region.
        bool reached = false;
        // The node map is asked from netlist node to dual-graph node, so finding a member of a
        // region means scanning the netlist nodes until one maps to this id. A node slot can be
        // null and is passed over.
        for (int t = 0; t < m_in->m_tdb->get_node_count() && !reached; ++t) {
            const TDB_NODE* node = m_in->m_tdb->get_node(t);
            reached = node != nullptr && !m_in->m_mgr->is_node_keeper_site(RNL_NODE_P(node)) && rdg_of(node) == id;
        }
        if (!reached) continue;
        ++multi;
        EXPECT_TRUE(has(id, 34)) << id;
        EXPECT_TRUE(frozen(id)) << id;
    }
    // Guards against an empty pass: if each node were skipped above, none of the expectations in
    // the loop would have run.
    EXPECT_GT(multi, 0u);
}

TEST_F(RtmDontTouchNodePass, VariableLatencySingleInputCountsAsMultiInput)
{
    // A region with exactly one incoming and at most one outgoing edge.
    const auto all = luts();
    for (const auto& [lut, id] : all) {
        RDG_NODE& n = m_in->m_rdg->get_node(id);
        if (n.num_in_edges() != 1 || n.num_out_edges() > 1) continue;
        SCOPED_OPTION<RTM_CFG_BOOL, bool> on(RTM_CFG::RTM_NO_RETIME_ACROSS_FANIN_FANOUT, true);
        run();
        EXPECT_FALSE(has(id, 34));
        // The reference n points into the graph that the pass reads, so the new type is seen by
        // the next run. The edge counts are unchanged, so reason 34 can come only from the latency
        // type.
        n.set_variable_latency_type(IN_VLAT);
        run();
        EXPECT_TRUE(has(id, 34));
        return;
    }
    GTEST_SKIP() << "no single-input region in the design";
}

TEST_F(RtmDontTouchNodePass, UnremovableQueryOwnRecordAnyReasonSlotsOnlyUnremovable)
{
    expand();
    const auto [ff, edge] = inner_ff();
    ASSERT_NE(ff, nullptr);
    RTM_DONT_TOUCH_MGR& dt = *m_in->m_dt;
    const RTM_DUAL_GRAPH* rdg = m_in->m_rdg.get();
    const unsigned int node = edge->get_src_node_id();
    // The node must start without an unremovable reason, or the positive results below could not
    // be credited to the slot records added here.
    ASSERT_FALSE(dt.is_dont_touch_unremoveable_extended(rdg, node));

    // On a slot only an unremovable reason counts: 20 does not, 41 does
    // (but not in a Skyhop compile, whose mask leaves 41 out).
    RTM_DONT_TOUCH removable(20, edge->get_drix_slot_id());
    dt.add_dont_touch(removable);
    EXPECT_FALSE(dt.is_dont_touch_unremoveable_extended(rdg, node));
    RTM_DONT_TOUCH aclear(41, edge->get_drix_slot_id());
    dt.add_dont_touch(aclear);
    EXPECT_TRUE(dt.is_dont_touch_unremoveable_extended(rdg, node));
    // One slot record answers for both ends of its edge, so the destination node reports the same
    // as the source.
    EXPECT_TRUE(dt.is_dont_touch_unremoveable_extended(rdg, edge->get_dst_node_id()));
    // This option is set directly, so it has to be put back by hand below. The check in between is
    // an EXPECT, which carries on after a failure; an ASSERT would return early and leave the
    // option on for later tests.
    RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE = true;
    EXPECT_FALSE(dt.is_dont_touch_unremoveable_extended(rdg, node));
    RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE = false;

    // The node's own record counts with any effective reason.
    for (const auto& [lut, id] : luts()) {
        // Skips both ends of the edge used above and nodes that are already unremovable, so that
        // the record added next is what turns the answer to true.
        if (id == node || id == edge->get_dst_node_id() || dt.is_dont_touch_unremoveable_extended(rdg, id)) continue;
        dt.add_non_slot_skyhopable(id, lut);
        EXPECT_TRUE(dt.is_dont_touch_unremoveable_extended(rdg, id));
        // Relaxing all the reasons leaves the record in place but with no effective reason, and
        // the query goes back to false. The existence of a record is therefore not enough.
        dt.get_dont_touch(id)->m_relaxed_types = ~0ull;
        EXPECT_FALSE(dt.is_dont_touch_unremoveable_extended(rdg, id));
        break;
    }
    // Valid ids run from 0 to the node count minus 1, so the count itself is the smallest id past
    // the end.
    EXPECT_EQ(internal_error_text([&] { dt.is_dont_touch_unremoveable_extended(rdg, rdg->get_num_nodes()); }),
              "node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
}

TEST_F(RtmDontTouchNodePass, PassPreconditions)
{
    RTM_DONT_TOUCH_MGR& dt = *m_in->m_dt;
    // The three calls pin which store may run which pass: the normal pass needs a constraint graph
    // and refuses a prediction-mode store, and the prediction pass refuses a normal one. The
    // expected texts are the failed conditions themselves, so rewording a condition in the manager
    // breaks this test.
    EXPECT_EQ(internal_error_text(
                  [&] { dt.determine_rdg_node_dont_touches(m_in->m_rdg.get(), nullptr, m_in->m_node_map, amm()); }),
              "constraint_graph != nullptr || m_racad_mode");
    RTM_DONT_TOUCH_MGR racad(m_in->m_skip.get(), &m_in->m_ksf, nullptr, *m_in->m_mgr, m_in->m_atoms, true, false,
                             false);
    EXPECT_EQ(internal_error_text([&] {
                  racad.determine_rdg_node_dont_touches(m_in->m_rdg.get(), m_cg.get(), m_in->m_node_map, amm());
              }),
              "!m_racad_mode");
    EXPECT_EQ(internal_error_text([&] { dt.determine_rdg_node_dont_touches_racad_prl(m_in->m_tdb, amm()); }),
              "m_racad_mode");
}

// ---------------------------------------------------------------------------
// Prediction-mode pass
// ---------------------------------------------------------------------------

TEST_F(RtmDontTouchNodePass, PredictionPassKeysRecordsByTimingNodeAndSkipsKeepers)
{
    expand();
    RTM_DONT_TOUCH_MGR racad(m_in->m_skip.get(), &m_in->m_ksf, nullptr, *m_in->m_mgr, m_in->m_atoms, true, false,
                             false);
    const auto [lut, id] = luts().front();
    (void)id;
    amm()->set_atom_modification_flags(lut, AMM_KIND, "DRIX", l_flags({3}));
    const auto [ff, edge] = inner_ff();
    ASSERT_NE(ff, nullptr);
    (void)edge;
    ff->set_modifiable(false);  // read-only: 47 on its non-keeper nodes only
    // Rule mode is switched on by hand for this pass, whereas run() starts the dual-graph pass
    // without doing so.
    amm()->set_rule_mode(true);
    racad.determine_rdg_node_dont_touches_racad_prl(m_in->m_tdb, amm());

    const TDB_NODE* lut_out = out_node(lut, DB_OPORT_COMBOUT);
    const RTM_DONT_TOUCH* dt = racad.get_dont_touch_tdb_comb_node(lut_out->get_id());
    ASSERT_NE(dt, nullptr);
    // Flag 3 becomes reason 2. The record is found by timing-node id and carries no dual-graph
    // node id, and the node and slot stores stay empty.
    EXPECT_TRUE(dt->m_types.test(2));
    EXPECT_EQ(dt->m_rdg_node_id, RDG_INVALID_NODE_ID);
    EXPECT_TRUE(racad.rdg_node_dont_touches().empty());
    EXPECT_TRUE(racad.slot_dont_touches().empty());
    bool ff_non_keeper_marked = false;
    for (const auto& entry : racad.tdb_node_dont_touches()) {
        const TDB_NODE* n = m_in->m_tdb->get_node(entry.first);
        ASSERT_NE(n, nullptr);
        EXPECT_FALSE(m_in->m_mgr->is_node_keeper_site(RNL_NODE_P(n))) << entry.first;
        if (tdb_get_atom_from_node(m_in->m_tdb, n) == ff) ff_non_keeper_marked = entry.second.m_types.test(47);
    }
    EXPECT_TRUE(ff_non_keeper_marked);
}

TEST(RtmDontTouchPredictionPass, EmptyTimingNetlistRunsNoLoop)
{
    RTM_TEST_HOST_NETLIST host(false);
    RTM_DRIX_SLOT_MGR slots(&host.m_view, false, nullptr, nullptr, nullptr, nullptr);
    // The skip data, the settings and the atoms are null here, and so is the manager passed to the
    // pass. The test relies on there being no timing node for which they would be needed.
    RTM_DONT_TOUCH_MGR racad(nullptr, nullptr, nullptr, slots, nullptr, true, false, false);
    racad.determine_rdg_node_dont_touches_racad_prl(&host.m_tdb, nullptr);
    EXPECT_TRUE(racad.tdb_node_dont_touches().empty());
}

// ---------------------------------------------------------------------------
// Atom-modification rules
// ---------------------------------------------------------------------------

// A register chain a -> l -> b with a don't-touch store per mode.
class RtmDontTouchAmm : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmDontTouchAmm() : RTM_TEST_HOST_NETLIST(false)
    {
        // The chain is created before the manager and the build inputs are set up over m_atoms and
        // the timing netlist. Rule mode comes last, because it is set on the manager created just
        // above.
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        m_chain = chain();
        AMM_ATOM_MOD_MANAGER::destroy();
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, &m_atoms);
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        amm()->set_rule_mode(true);
    }
    ~RtmDontTouchAmm() override
    {
        // Both the build inputs and the manager refer to the netlist held by the base class. Base
        // classes are destroyed after this body, so everything is released while that netlist
        // still exists.
        release_build_inputs();
        AMM_ATOM_MOD_MANAGER::destroy();
    }
    AMM_ATOM_MOD_MANAGER* amm() const { return AMM_ATOM_MOD_MANAGER::get(false); }
    // The remaining and the ignored flags of register a with these flags.
    std::pair<unsigned long long, unsigned long long> ask(unsigned long long flags, bool early = false,
                                                          bool racad = false, bool depop = false)
    {
        amm()->set_atom_modification_flags(m_chain.a.atom, AMM_KIND, "DRIX", flags);
        // A new store is made for each call, so one test can go through the mode combinations
        // without records carrying over. The last three arguments are prediction, depopulation and
        // early retiming, which is not the order of this helper's own parameters.
        RTM_DONT_TOUCH_MGR mgr(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, racad, depop, early);
        FLAGS reasons, ignored;
        const bool any = mgr.is_dont_touch_amm(m_chain.a.reg, m_chain.a.atom, amm(), &reasons, &ignored);
        EXPECT_EQ(any, reasons.any());
        // Both values still use flag numbers, not reason numbers: flag 5 comes back as bit 5
        // although it maps to reason 4. The conversion is a separate step, amm_to_rtm_dt().
        return {reasons.to_ullong(), ignored.to_ullong()};
    }

    CHAIN m_chain;
};

TEST_F(RtmDontTouchAmm, IgnoredFlagsByOptionAndMode)
{
    struct CASE
    {
        const char* what;
        unsigned long long flags;
        bool early;
        unsigned long long remaining;
    };
    const CASE cases[] = {
        {"allowed", 0, false, 0},
        {"flag 16 always dropped", l_flags({16, 5}), false, l_flags({5})},
        {"synchronization register dropped by default", l_flags({35, 38}), false, l_flags({38})},
        {"flags 6, 10 and 37 dropped outside early retiming", l_flags({6, 10, 37, 2}), false, l_flags({2})},
        {"flag 1 drops the user don't-touch flag and itself", l_flags({1, 2, 3}), false, l_flags({3})},
        {"flag 31 stays outside a Skyhop compile", l_flags({31}), false, l_flags({31})},
        {"honour-all keeps 6, 10, 37, 31", l_flags({6, 10, 37, 31, 16}), true, l_flags({6, 10, 37, 31})},
        {"honour-all still drops 35", l_flags({35, 4}), true, l_flags({4})},
    };
    for (const CASE& c : cases) {
        const auto [remaining, ignored] = ask(c.flags, c.early);
        EXPECT_EQ(remaining, c.remaining) << c.what;
        // The two results split the input, so a flag is either remaining or ignored. For flags 1,
        // 2 and 3 the remaining value is 8 (flag 3) and the ignored value is 6 (flags 1 and 2).
        EXPECT_EQ(ignored, c.flags & ~c.remaining) << c.what;
    }
    SCOPED_OPTION<RTM_CFG_BOOL, bool> drives_clock(RTM_CFG::RTM_AMM_IGNORE_DRIVES_CLOCK, true);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> user(RTM_CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH, true);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> dont_retime(RTM_CFG::RTM_AMM_IGNORE_DONT_RETIME, true);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> sync(RTM_CFG::RTM_AMM_IGNORE_IS_SYNCHRONIZATION_REGISTER, false);
    // The three options switched on remove flags 2, 3, 8 and 38. Flag 35 survives because its own
    // option, on by default, is switched off here, and flag 25 is covered by none of the four.
    EXPECT_EQ(ask(l_flags({2, 3, 8, 38, 35, 25})).first, l_flags({35, 25}));
}

TEST_F(RtmDontTouchAmm, RuleAddsReasonsAndArgumentChecks)
{
    amm()->set_atom_modification_flags(m_chain.a.atom, AMM_KIND, "DRIX", l_flags({2, 39, 16, 28}));
    RTM_DONT_TOUCH dt(0, slot_of(m_chain.a.reg));
    m_dt->determine_dont_touch_amm(m_chain.a.reg, m_chain.a.atom, amm(), dt);
    // The rule adds to the reason the record started with. Reason 0 stays, flags 2, 39 and 28 add
    // reasons 1, 3 and 11, and flag 16 is dropped, giving 1 + 2 + 8 + 2048 = 2059.
    EXPECT_EQ(dt.m_types.to_ullong(), (1ull << 0) | (1ull << 1) | (1ull << 3) | (1ull << 11));
    EXPECT_EQ(dt.m_user_ignored_types | dt.m_user_preserved_types, 0u);

    // A null atom: nothing, and the ignored set is cleared.
    FLAGS reasons, ignored(~0ull);
    EXPECT_FALSE(m_dt->is_dont_touch_amm(m_chain.a.reg, nullptr, amm(), &reasons, &ignored));
    EXPECT_TRUE(ignored.none());
    EXPECT_EQ(
        internal_error_text([&] { m_dt->is_dont_touch_amm(m_chain.a.reg, m_chain.a.atom, amm(), nullptr, nullptr); }),
        "amm_reasons != nullptr");
}

TEST_F(RtmDontTouchAmm, FlagTable)
{
    EXPECT_EQ(RTM_DONT_TOUCH::amm_to_rtm_dt(FLAGS(l_flags({2, 39}))).to_ullong(), (1ull << 1) | (1ull << 3));
    // Flags 4 and 39 share reason 3, so a reason can't be turned back into a single flag. Flags 1
    // and 16 have no entry; the filtering in is_dont_touch_amm() removes them before any
    // conversion.
    const std::pair<int, int> table[] = {{2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {8, 6},
                                         {10, 7},  {25, 8},  {26, 9},  {27, 10}, {28, 11}, {30, 12},
                                         {31, 13}, {32, 14}, {35, 15}, {37, 16}, {38, 17}, {39, 3}};
    for (const auto& [flag, type] : table) EXPECT_EQ(RTM_DONT_TOUCH::amm_flag_to_rtm_dt_type(flag), type) << flag;
    try {
        RTM_DONT_TOUCH::amm_to_rtm_dt(FLAGS(l_flags({0})));
        // Makes the test fail if the conversion returns normally; without it a missing error would
        // go unnoticed.
        ADD_FAILURE() << "flag 0 has no reason";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "Unsupported AMM type: 0");
    }
}

TEST_F(RtmDontTouchAmm, AddPipeliningAssignmentDropsUserDontTouchAndPreserve)
{
    const HDB_INSTANCE_NAME top("top");
    HDB_INSTANCE_NAME inst("a_reg", &top);
    m_chain.a.atom->set_instance_name(&inst);
    const unsigned long long both = l_flags({2, 3});
    inst.get_option_interface()->set_int(ACF_ADD_PIPELINING, 1);
    // The assignment is already in place here, which shows that it has no effect until the support
    // option is on.
    EXPECT_EQ(ask(both).first, both);  // the option is off by default
    SCOPED_OPTION<RTM_CFG_BOOL, bool> support(RTM_CFG::RTM_SUPPORT_ADD_PIPELINING, true);
    EXPECT_EQ(ask(both).first, 0u);
    EXPECT_EQ(ask(both, true).first, 0u) << "also in honour-all mode";
    EXPECT_EQ(ask(l_flags({2})).first, l_flags({2})) << "needs both flags";
    EXPECT_EQ(ask(both, false, false, true).first, both) << "not in depopulation";
    EXPECT_EQ(ask(both, false, true).first, 0u) << "prediction ignores preserve by default";
    {
        SCOPED_OPTION<RTM_CFG_BOOL, bool> keep(RTM_CFG::RTM_RACAD_ADD_PIPELINING_IGNORE_PRESERVE, false);
        EXPECT_EQ(ask(both, false, true).first, both);
        EXPECT_EQ(ask(both).first, 0u);
    }
    inst.get_option_interface()->set_int(ACF_ADD_PIPELINING, 0);
    EXPECT_EQ(ask(both).first, both) << "an assignment below 1";
    m_chain.a.atom->set_modifiable(false);
    // The value 2 would be high enough on its own, so the read-only state is what keeps both
    // flags.
    inst.get_option_interface()->set_int(ACF_ADD_PIPELINING, 2);
    EXPECT_EQ(ask(both).first, both) << "a read-only atom";
    // The atom was given the address of a local variable. The fixture is torn down after this body
    // ends, so the name is taken off while the variable still exists.
    m_chain.a.atom->set_instance_name(nullptr);
}

TEST_F(RtmDontTouchAmm, ExplorationUserPreserveSetsTheMasks)
{
    amm()->set_atom_modification_flags(m_chain.a.atom, AMM_KIND, "DRIX", l_flags({2, 5}));
    // Each call starts from an empty record, so masks from one setting can't leak into the next.
    // The store itself is kept from the constructor, so the changes to m_ksf below must be picked
    // up at the time of the call.
    auto rule = [&] {
        RTM_DONT_TOUCH dt;
        m_dt->determine_dont_touch_amm(m_chain.a.reg, m_chain.a.atom, amm(), dt);
        EXPECT_EQ(dt.m_types.to_ullong(), (1ull << 1) | (1ull << 4));
        return dt;
    };
    const uint64_t user = (1ull << 1) | (1ull << 2);
    RTM_DONT_TOUCH none = rule();  // no exploration setting
    EXPECT_EQ(none.m_user_preserved_types | none.m_user_ignored_types, 0u);
    m_ksf.m_is_skyhop_flow = true;
    m_ksf.m_user_preserve_set = true;
    m_ksf.m_user_preserve = ACF_ENUM_VALUE_ENUM(430);
    RTM_DONT_TOUCH kept = rule();
    EXPECT_EQ(kept.m_user_preserved_types, user);
    EXPECT_EQ(kept.m_user_ignored_types, 0u);
    m_ksf.m_user_preserve = ACF_ENUM_VALUE_ENUM(431);
    RTM_DONT_TOUCH ignored = rule();
    EXPECT_EQ(ignored.m_user_ignored_types, user);
    // The raw reasons are 1 and 4 and the ignored mask covers 1 and 2, so only reason 4 is left,
    // with the value 16. Reason 2 is in the mask although this atom doesn't have it.
    EXPECT_EQ(ignored.get_effective_types(), 1ull << 4);
}

TEST_F(RtmDontTouchAmm, SkyhopCompileDropsFlag31WithoutRealAsynchronousClear)
{
    m_ksf.m_is_skyhop_flow = true;
    const unsigned long long f31 = l_flags({31});
    EXPECT_EQ(ask(f31).first, 0u);  // nothing reached
    const FF c = ff("c");
    TDB_NODE* clr = node("c|clr");
    edge(m_chain.l.out, clr);
    // The path is now a.q -> l -> c|clr -> c.reg. The edge type on the last step marks the arrival
    // as an asynchronous clear; the chain's own path into b is synchronous and doesn't count.
    edge(clr, c.reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_EQ(ask(f31).first, f31);  // no exploration setting: a real clear
    m_ksf.m_asynch_clear_set = true;
    m_ksf.m_asynch_clear = ACF_ENUM_VALUE_ENUM(431);
    EXPECT_EQ(ask(f31).first, 0u);  // the only clear reached is ignored
    m_ksf.m_asynch_clear = ACF_ENUM_VALUE_ENUM(430);
    EXPECT_EQ(ask(f31).first, f31);
}

TEST_F(RtmDontTouchAmm, AsynchronousClearReachThroughCombinationalLogic)
{
    // a.q -> l -> b.d is synchronous; nothing reaches an asynchronous clear.
    EXPECT_FALSE(m_dt->drives_at_least_one_real_aclear(m_chain.a.q));
    // l drives c's clear through a second LUT.
    const LUT l2 = lut("l2");
    const FF c = ff("c");
    TDB_NODE* clr = node("c|clr");
    edge(m_chain.l.out, l2.in);
    edge(l2.out, clr);
    // The clear is reached over two LUTs, a.q -> l -> l2 -> c|clr -> c.reg, so the search has to
    // go on through combinational nodes and not stop at the first one.
    edge(clr, c.reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_TRUE(m_dt->drives_at_least_one_real_aclear(m_chain.a.q));
    // A node without fan-out reaches nothing.
    EXPECT_FALSE(m_dt->drives_at_least_one_real_aclear(c.q));
}

}  // namespace
