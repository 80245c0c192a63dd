// Mirroring host timing netlists into the retiming netlist: id layout, fan-in
// order, the id offset, the restriction flags of set_extra_flags (serial and
// parallel), the worst-case-slack markers, and a full mirror of the bundled
// designs checked edge by edge.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_expansion.h"

namespace {

// Routing-element id used here for nodes that stand for no routing element.
constexpr unsigned int NO_GID = DEV_ILLEGAL_GLOBAL_ID;
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

std::vector<TDB_EDGE_FANIN_TYPE> l_fanin_types(const RTM_NETLIST& nl, const RTM_NODE* n)
{
    // The iterator follows the stored fan-in order, so the returned vector can be compared
    // position by position. A default-constructed RTM_EDGE_ITER serves as the end marker, which is
    // why no end iterator is fetched from the list.
    std::vector<TDB_EDGE_FANIN_TYPE> types;
    for (RTM_EDGE_ITER it = n->fanin_edges().begin(&nl); it != RTM_EDGE_ITER(); ++it)
        types.push_back((*it)->get_fanin_type());
    return types;
}

// A small host netlist: clock pin, input pin, a register fed from both (and
// an asynchronous clear), a combinational node behind it and an output pin.
struct SMALL_HOST
{
    SMALL_HOST()
    {
        nl.add_corner("slow");
        clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        in = nl.create_node("in", TDB_NODE_FLAG_PIN);
        reg = nl.create_node("reg", TDB_NODE_FLAG_REG);
        comb = nl.create_node("comb", 0);
        out = nl.create_node("out", TDB_NODE_FLAG_PIN);
        // Host edges get ids in creation order, so for the register 0 is the asynchronous input, 1
        // the clock and 2 the synchronous input. The mirror is expected to list clock,
        // synchronous, asynchronous, so a plain copy of the host order would fail the first test.
        nl.create_edge_internal(in, reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        nl.create_edge_internal(clk, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
        nl.create_edge_internal(in, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        nl.create_edge_internal(reg, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        nl.create_edge_internal(in, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        nl.create_edge_internal(comb, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    }
    TDB_NETLIST nl;
    TDB_NODE *clk, *in, *reg, *comb, *out;
};

// Undoes the process-wide state that test bodies change. Locals of a test body are already
// destroyed when TearDown runs, so the database manager may still point at a netlist that is gone
// until it is cleared here.
class RtmNetlistBuild : public ::testing::Test
{
protected:
    void TearDown() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        cfg_clear_all();
        // Must follow cfg_clear_all(): refreshing earlier would read the offset set by a test
        // again and carry it into the next one.
        RTM_CFG::RTM_NETLIST_ID_OFFSET.refresh();
    }
};

// With no id offset the mirror of a host node has the same id as the node. Edges are different:
// their ids follow the mirror's own creation order, so the test checks ids and fan-in order
// separately.
TEST_F(RtmNetlistBuild, MirrorFollowsHostIdsAndOrdersRegisterFanins)
{
    SMALL_HOST h;
    RTM_NETLIST nl(nullptr, nullptr);
    nl.initialize(&h.nl);
    ASSERT_EQ(nl.get_num_nodes(), h.nl.get_node_count());
    ASSERT_EQ(nl.get_num_edges(), h.nl.get_edge_count());
    for (int id = 0; id < h.nl.get_node_count(); ++id) {
        const RTM_NODE* n = nl.rtm_node_from_tdb_node(h.nl.get_node(id));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->get_id(), id);
        // The mirror keeps the host flag word and adds a single marker telling that a host node
        // stands behind it.
        EXPECT_EQ(n->get_flags(), h.nl.get_node(id)->get_flags() | RTM_NODE::FLAG_TDB_BACKED);
    }
    const RTM_NODE* reg = nl.rtm_node_from_tdb_node(h.reg);
    EXPECT_EQ(l_fanin_types(nl, reg),
              (std::vector<TDB_EDGE_FANIN_TYPE>{TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_SYNCH,
                                                TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}));
    // The register's inputs are created synchronous, clock, asynchronous.
    std::vector<int> ids;
    for (RTM_EDGE_ITER it = reg->fanin_edges().begin(&nl); it != RTM_EDGE_ITER(); ++it) ids.push_back(it.m_edge_id);
    // Read in the list order clock, synchronous, asynchronous, the ids are 1, 0, 2. Creation order
    // and list order therefore differ, and neither may be derived from the other.
    EXPECT_EQ(ids, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(
        l_fanin_types(nl, nl.rtm_node_from_tdb_node(h.comb)),
        (std::vector<TDB_EDGE_FANIN_TYPE>{TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}));
    // synch_edges returns a begin and end pair. The range must be known to be non-empty before its
    // first element is dereferenced.
    auto range = reg->synch_edges(&nl);
    ASSERT_NE(range.first, range.second);
    EXPECT_EQ((*range.first)->get_tdb_edge(&h.nl)->get_src_node(), h.in);

    // A second build starts from scratch.
    nl.initialize(&h.nl);
    // Building again from the same host must give 5 nodes, not 10.
    EXPECT_EQ(nl.get_num_nodes(), h.nl.get_node_count());
    // An empty host brings both counts down to 0, so nothing of the previous build may survive
    // initialize().
    TDB_NETLIST empty;
    nl.initialize(&empty);
    EXPECT_EQ(nl.get_num_nodes(), 0);
    EXPECT_EQ(nl.get_num_edges(), 0);
}

// The host has 5 nodes and 6 edges. With an offset of 3 the mirrored nodes take ids 3 to 7 and the
// edges 3 to 8, while ids 0 to 2 stay empty until something new is created.
TEST_F(RtmNetlistBuild, IdOffsetLeavesTheLowIdsFreeForReuse)
{
    cfg_set_value("RTM_NETLIST_ID_OFFSET", "3");
    // The option object holds its own value, so it has to be refreshed after the setting changes
    // and before initialize() uses it.
    RTM_CFG::RTM_NETLIST_ID_OFFSET.refresh();
    SMALL_HOST h;
    RTM_NETLIST nl(nullptr, nullptr);
    nl.initialize(&h.nl);
    EXPECT_EQ(nl.rtm_node_from_tdb_node(h.clk)->get_id(), 3);
    // Host edge 0 is the register's asynchronous input. It is mirrored third among the register's
    // inputs, after the synchronous one and the clock, which gives 2 without the offset and 5 with
    // it.
    EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h.nl.get_edge(0))->get_id(), 3 + 2);  // the register's synch input
    // The node count covers the empty ids as well: 5 + 3 = 8. Loops up to this count must
    // therefore expect find_node() to return null.
    EXPECT_EQ(nl.get_num_nodes(), h.nl.get_node_count() + 3);
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(nl.find_node(id), nullptr);
        EXPECT_EQ(nl.find_edge(id), nullptr);
    }
    // New objects fill the gaps from the lowest id upwards, for nodes and edges independently.
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(nl.create_node(nullptr, nullptr, NO_GID)->get_id(), id);
        EXPECT_EQ(nl.create_edge(nullptr, nullptr, KGL::INVALID_ID)->get_id(), id);
    }
    // Once ids 0 to 2 are used up, the next node is appended at 5 + 3 = 8.
    EXPECT_EQ(nl.create_node(nullptr, nullptr, NO_GID)->get_id(), h.nl.get_node_count() + 3);
}

// Every live host node and edge has exactly one mirror with the same ends,
// fan-in type, unateness and own flags.
void l_check_mirror(const TDB_NETLIST& tdb, const RTM_NETLIST& nl)
{
    // Counts the live host nodes for the comparison at the end. That comparison relies on an id
    // offset of 0, because offset slots would be included in the mirror's count. A failing ASSERT
    // here leaves only this helper, not the calling test.
    int nodes = 0;
    for (int id = 0; id < tdb.get_node_count(); ++id) {
        const TDB_NODE* t = tdb.get_node(id);
        // Host ids may have holes, which have no mirror and are not counted.
        if (t == nullptr) continue;
        ++nodes;
        const RTM_NODE* n = nl.rtm_node_from_tdb_node(t);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(nl.tdb_node_from_rtm_node(n), t);
        ASSERT_EQ(n->fanin_edges_size(&nl), t->fanin_edges_size());
        ASSERT_EQ(n->fanout_edges_size(&nl), t->fanout_edges_size());
        ASSERT_EQ(n->deprecated_synch_edges_size(&nl), t->deprecated_synch_edges_size());
    }
    // One counter per mirrored edge id. It exposes two host edges sharing one mirror (count 2) and
    // a mirrored edge that no host edge leads to (count 0), which the lookups from the host side
    // alone would miss.
    std::vector<int> seen(static_cast<size_t>(nl.get_num_edges()), 0);
    for (int id = 0; id < tdb.get_edge_count(); ++id) {
        const TDB_EDGE* t = tdb.get_edge(id);
        if (t == nullptr) continue;
        const RTM_EDGE* e = nl.rtm_edge_from_tdb_edge(t);
        ASSERT_NE(e, nullptr);
        ++seen[static_cast<size_t>(e->get_id())];
        ASSERT_EQ(e->get_tdb_edge(&tdb), t);
        // The ends are compared through the host nodes behind them, so the check does not depend
        // on how mirrored ids are assigned.
        ASSERT_EQ(nl.find_node(e->get_src_id())->get_tdb_node(), t->get_src_node());
        ASSERT_EQ(nl.find_node(e->get_dst_id())->get_tdb_node(), t->get_dst_node());
        ASSERT_EQ(e->get_fanin_type(), t->get_fanin_type());
        ASSERT_EQ(e->get_unateness(), static_cast<int>(t->get_unateness()));
        // Bits inside the ignore mask may differ between the two flag words, all others have to
        // match. The printed form of the complete words must agree too.
        const unsigned int own = ~RTM_EDGE::ignore_edge_flags();
        ASSERT_EQ(e->get_flags() & own, t->get_flags() & own);
        ASSERT_EQ(RTM_EDGE::get_edge_flag_string(e->get_flags()), RTM_EDGE::get_edge_flag_string(t->get_flags()));
        // The mirror is asked only whether the slack is unconstrained, not for its value, so the
        // host slack is reduced to the same yes or no.
        ASSERT_EQ(nl.edge_wc_slack_is_max(e->get_id()), t->get_wc_slack() == TDB_UNCONSTRAINED_SLACK);
        ASSERT_EQ(nl.get_any_edge_for_test<TDB_EDGE>(e), t);
    }
    // Live edges must have been reached exactly once, and empty ids not at all.
    for (int id = 0; id < nl.get_num_edges(); ++id)
        ASSERT_EQ(seen[static_cast<size_t>(id)], nl.find_edge(id) == nullptr ? 0 : 1);
    ASSERT_EQ(nl.get_num_nodes(), nodes);
}

TEST_F(RtmNetlistBuild, BundledDesignsAreMirroredEdgeForEdge)
{
    for (const char* name : {"s27", "s298", "s1196"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        DESIGN_TIMING t = design_build_timing(*d);
        // The analysis runs before the mirror is built, so the marker comparison in l_check_mirror
        // works on analysed slacks.
        ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP));
        RTM_NETLIST nl(nullptr, nullptr);
        nl.initialize(t.netlist.get());
        l_check_mirror(*t.netlist, nl);
    }
}

TEST_F(RtmNetlistBuild, BundledDesignsRoutingElementNodesMirrorThroughTheirGids)
{
    for (const char* name : {"s27", "s298", "s1196"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        DESIGN_TIMING t = design_build_timing(*d);
        // Route expansion runs with the design's device as the current one. The pointer is cleared
        // straight afterwards because the device belongs to d, which is destroyed at the end of
        // each pass.
        DMGR_UTILITY::set_current_device(d->device.get());
        d->atoms->assign_instance_names();
        rtm_test_expand_routes(t.netlist.get(), d->atoms.get());
        DMGR_UTILITY::set_current_device(nullptr);
        RTM_NETLIST nl(nullptr, nullptr);
        nl.initialize(t.netlist.get());
        int checked = 0;
        // Stops after 50 routing-element nodes per design, which bounds the run time on the larger
        // ones.
        for (int id = 0; id < t.netlist->get_node_count() && checked < 50; ++id) {
            const TDB_NODE* n = t.netlist->get_node(id);
            if (n == nullptr || t.netlist->get_re_gid_for_node(n) == NO_GID) continue;
            // The lookup is checked in both directions: host to mirror must agree with the direct
            // mapping, and mirror to host must lead back to the node started from.
            EXPECT_EQ(nl.get_any_node_for_test<RTM_NODE>(n), nl.rtm_node_from_tdb_node(n));
            EXPECT_EQ(nl.get_any_node_for_test<TDB_NODE>(nl.rtm_node_from_tdb_node(n)), n);
            ++checked;
        }
        // Without this the test would pass on a design whose expansion produced no routing-element
        // nodes.
        EXPECT_GT(checked, 0);
    }
}

// ---------------------------------------------------------------------------
// Restriction flags
// ---------------------------------------------------------------------------

// src register -> r1 -> r2 -> dst register, r1 and r2 retiming-only
// routing-element nodes, as the expansion of routed connections leaves them.
struct CHAIN
{
    CHAIN()
    {
        h.add_corner("slow");
        clk = h.create_node("clk", TDB_NODE_FLAG_PIN);
        src = h.create_node("src", TDB_NODE_FLAG_REG);
        dst = h.create_node("dst", TDB_NODE_FLAG_REG);
        h.create_edge_internal(clk, src, TDB_EDGE_FANIN_TYPE_CLOCK);
        h.create_edge_internal(clk, dst, TDB_EDGE_FANIN_TYPE_CLOCK);
        // This is host edge 2. Its mirror later becomes the last link of the chain, r2 -> dst, and
        // keeps its host edge and its synchronous type.
        h.create_edge_internal(src, dst, TDB_EDGE_FANIN_TYPE_SYNCH);
        sta_get_db_mgr()->set_current(&h, nullptr);
        nl.initialize(&h);
        RTM_NODE* s = nl.rtm_node_from_tdb_node(src);
        r1 = nl.create_node(nullptr, nullptr, 0x80000001u);
        r2 = nl.create_node(nullptr, nullptr, 0x80000002u);
        // Must come before the edge s -> r1 is created. At this point the only fan-out of s is the
        // mirrored data edge, which now starts at r2; done later, it would also move s -> r1 and
        // turn it into r2 -> r1.
        nl.move_fanouts(s, r2);
        nl.create_edge(s, r1, KGL::INVALID_ID);
        nl.create_edge(r1, r2, KGL::INVALID_ID);
    }
    unsigned int flags(const TDB_NODE* t) const { return nl.rtm_node_from_tdb_node(t)->get_flags(); }
    // Declared before nl, so it is constructed first and destroyed last, and the mirror never
    // outlives its host.
    TDB_NETLIST h;
    TDB_NODE *clk, *src, *dst;
    RTM_NETLIST nl{nullptr, nullptr};
    RTM_NODE *r1, *r2;
};

// Marking dst as not updatable must spread backwards over dst, r2 and r1 and stop at src, which is
// a host register and not a routing element.
TEST_F(RtmNetlistBuild, NotOkToModifyReachesTheRoutingElementsFeedingARegister)
{
    CHAIN c;
    sta_get_db_mgr()->set_node_updatable_incrementally(c.dst->get_id(), false);
    c.nl.set_extra_flags(nullptr, false);
    const unsigned int own =
        RTM_NODE::FLAG_NOT_OK_TO_MODIFY | RTM_NODE::FLAG_HAS_CONSTRAINTS | RTM_NODE::FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN;
    // Host-backed nodes carry other flags too, so only the three restriction bits are compared. r1
    // and r2 have no host flags, and their whole words can be compared.
    EXPECT_EQ(c.flags(c.dst) & own, RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_EQ(c.r1->get_flags(), RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_EQ(c.r2->get_flags(), RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_EQ(c.flags(c.src) & own, 0u);
    EXPECT_EQ(c.flags(c.clk) & own, 0u);

    // A second call keeps the flags.
    c.nl.set_extra_flags(nullptr, false);
    EXPECT_EQ(c.r1->get_flags(), RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_EQ(c.flags(c.dst) & own, RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    // A node flagged before may not turn clean.
    sta_get_db_mgr()->set_node_updatable_incrementally(c.dst->get_id(), true);
    // dst is updatable again in the host, but its mirror still has the flag from the earlier
    // calls. The new result contradicts the stored one, and that ends in an internal error instead
    // of a silently dropped restriction.
    EXPECT_EQ(internal_error_text([&] { c.nl.set_extra_flags(nullptr, false); }),
              "!not_ok_to_modify_flags.test(node_id) && !has_constraints_flags.test(node_id) && "
              "!not_only_in_default_domain_flags.test(node_id)");
}

TEST_F(RtmNetlistBuild, CutEdgesStopThePropagationAndNonReModeRejectsRoutingElements)
{
    CHAIN c;
    RTM_EDGE* r1_r2 = c.r2->synch_edges_find_edge_with_source(&c.nl, c.r1);
    ASSERT_NE(r1_r2, nullptr);
    // The cut is set on the mirrored graph only. The walk back from dst still reaches r2 over the
    // uncut last edge but may not cross to r1.
    r1_r2->add_flags(TDB_EDGE_FLAG_CUT);
    sta_get_db_mgr()->set_node_updatable_incrementally(c.dst->get_id(), false);
    c.nl.set_extra_flags(nullptr, false);
    EXPECT_EQ(c.r2->get_flags(), RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_EQ(c.r1->get_flags(), 0u);
    // With the second argument true the netlist may hold no routing-element nodes, and this chain
    // has two.
    EXPECT_EQ(internal_error_text([&] { c.nl.set_extra_flags(nullptr, true); }), "!non_re_mode");
}

// The flag words of a design with routing-element chains before every
// register data input, some registers not modifiable.
std::vector<unsigned int> l_flags_of_design(const DESIGN& d, int threads)
{
    // Each call builds its own timing data and mirror, so two runs share no flags and differ only
    // in the thread count.
    DESIGN_TIMING t = design_build_timing(d);
    // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a vector.
    EXPECT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP));
    sta_get_db_mgr()->set_current(t.netlist.get(), t.engine.get());
    RTM_NETLIST nl(nullptr, nullptr);
    nl.initialize(t.netlist.get());
    // Taken before the loop, because the loop creates nodes itself and must not visit those.
    const int host_nodes = nl.get_num_nodes();
    unsigned int gid = 0x80100000u;
    int reg_count = 0;
    for (int id = 0; id < host_nodes; ++id) {
        RTM_NODE* n = nl.find_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        // Makes registers 0, 3, 6 and so on not modifiable, counted before the test for data
        // inputs. The mirror's id is handed to the host manager directly, which works because the
        // id offset is 0.
        if (reg_count++ % 3 == 0) sta_get_db_mgr()->set_node_updatable_incrementally(id, false);
        if (n->deprecated_synch_edges_size(&nl) == 0) continue;
        // The data inputs now end at a, then a -> b -> n; c only carries the
        // last edge over with the register's input type.
        RTM_NODE* a = nl.create_node(nullptr, nullptr, gid++);
        RTM_NODE* b = nl.create_node(nullptr, nullptr, gid++);
        RTM_NODE* c = nl.create_node(nullptr, nullptr, NO_GID);
        // The register's inputs have to leave n first. Moved after b has been attached to n, they
        // would take that new edge along to a.
        nl.move_synch_edges(n, a);
        nl.create_edge(a, b, KGL::INVALID_ID);
        nl.create_edge(b, c, KGL::INVALID_ID);
        nl.move_synch_edges(c, n);
        nl.remove_node_from_netlist(c);
    }
    // The arena bounds how many threads may take part in parallel work started inside execute(),
    // so 1 gives the serial reference run.
    oneapi::tbb::task_arena arena(threads);
    arena.execute([&] { nl.set_extra_flags(nullptr, false); });
    std::vector<unsigned int> flags;
    // Ids without a node get an all-ones word, which keeps the vector index equal to the node id.
    for (int id = 0; id < nl.get_num_nodes(); ++id)
        flags.push_back(nl.find_node(id) == nullptr ? 0xFFFFFFFFu : nl.find_node(id)->get_flags());
    // Clears the manager before the local netlist and engine are destroyed on return.
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    return flags;
}

TEST_F(RtmNetlistBuild, FlagsAreTheSameWithOneThreadAndMany)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s5378.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const std::vector<unsigned int> serial = l_flags_of_design(*d, 1);
    const std::vector<unsigned int> parallel = l_flags_of_design(*d, 8);
    ASSERT_EQ(serial, parallel);
    int flagged = 0;
    // The all-ones filler has every flag bit set, so it has to be excluded before the flag is
    // tested.
    for (unsigned int f : serial)
        if (f != 0xFFFFFFFFu && (f & RTM_NODE::FLAG_NOT_OK_TO_MODIFY) != 0) ++flagged;
    // Guards against two equal results that contain hardly any flags.
    EXPECT_GT(flagged, 10);
}

// ---------------------------------------------------------------------------
// Worst-case-slack markers
// ---------------------------------------------------------------------------

TEST_F(RtmNetlistBuild, MarkersFollowTheHostSlacksAndRealSlacksClearRoutingElementCones)
{
    CHAIN c;
    // Host edge 2 is src -> dst. Its mirror now runs from r2 to dst, while s_r1 and r1_r2 have no
    // host edge behind them.
    TDB_EDGE* data = c.h.get_edge(2);
    RTM_EDGE* mirrored = c.nl.rtm_edge_from_tdb_edge(data);
    RTM_EDGE* s_r1 = c.r1->synch_edges_find_edge_with_source(&c.nl, c.nl.rtm_node_from_tdb_node(c.src));
    RTM_EDGE* r1_r2 = c.r2->synch_edges_find_edge_with_source(&c.nl, c.r1);
    ASSERT_NE(s_r1, nullptr);
    ASSERT_NE(r1_r2, nullptr);
    // Created without a host edge: unconstrained.
    EXPECT_TRUE(c.nl.edge_wc_slack_is_max(s_r1->get_id()));
    EXPECT_TRUE(c.nl.edge_wc_slack_is_max(mirrored->get_id()));

    RTM_NODE* d = c.nl.rtm_node_from_tdb_node(c.dst);
    // Neither of these two slack values counts as a real slack, so the walk back from dst leaves
    // the markers as they are.
    c.nl.propagate_edge_wc_slack(TDB_UNCONSTRAINED_SLACK, d);
    c.nl.propagate_edge_wc_slack(static_cast<int>(0x80000001u), d);
    EXPECT_TRUE(c.nl.edge_wc_slack_is_max(r1_r2->get_id()));

    data->set_wc_slack(-40);
    // Only the mirror of the host edge changes here. Edges between routing elements need
    // propagate_edge_wc_slack.
    c.nl.update_rtm_edge_wc_slacks_from_tdb();
    EXPECT_FALSE(c.nl.edge_wc_slack_is_max(mirrored->get_id()));
    // The mirrored edge stands for itself; a cleared marker ends a walk, so
    // the cone behind it keeps its markers.
    c.nl.propagate_edge_wc_slack(-40, d);
    EXPECT_TRUE(c.nl.edge_wc_slack_is_max(r1_r2->get_id()));
    // From the routing element the walk clears the chain up to the register.
    c.nl.propagate_edge_wc_slack(-40, c.r2);
    EXPECT_FALSE(c.nl.edge_wc_slack_is_max(r1_r2->get_id()));
    EXPECT_FALSE(c.nl.edge_wc_slack_is_max(s_r1->get_id()));

    // copy_wc_slack transfers a single host edge and works in both directions: going back to
    // unconstrained sets the marker again.
    data->set_wc_slack(TDB_UNCONSTRAINED_SLACK);
    c.nl.copy_wc_slack(data);
    EXPECT_TRUE(c.nl.edge_wc_slack_is_max(mirrored->get_id()));
    // An edge id past the end throws instead of reading as unconstrained.
    EXPECT_THROW(c.nl.edge_wc_slack_is_max(c.nl.get_num_edges() + 100), std::out_of_range);
}

TEST_F(RtmNetlistBuild, UnmirroredHostEdgesReachTheirRoutingElementStandIn)
{
    // Host: a -> b; the retiming netlist has expanded it into a -> re, and the
    // host edge was then deleted from the mirror.
    TDB_NETLIST h;
    h.add_corner("slow");
    TDB_NODE* a = h.create_node("a", 0);
    TDB_NODE* b = h.create_node("b", 0);
    TDB_EDGE* ab = h.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    RTM_NETLIST nl(nullptr, nullptr);
    nl.initialize(&h);
    nl.delete_edge(nl.rtm_edge_from_tdb_edge(ab));
    RTM_NODE* re = nl.create_node(nullptr, nullptr, 0x80000042u);
    // The host edge a => b no longer has a mirror, so its slack has to be recorded on this edge,
    // which leaves the same source for the routing element.
    RTM_EDGE* stand_in = nl.create_edge(nl.rtm_node_from_tdb_node(a), re, KGL::INVALID_ID);
    nl.create_edge(re, nl.rtm_node_from_tdb_node(b), KGL::INVALID_ID);
    ab->set_wc_slack(7);
    nl.update_rtm_edge_wc_slacks_from_tdb();
    EXPECT_FALSE(nl.edge_wc_slack_is_max(stand_in->get_id()));

    // Without expansion the host edge has no counterpart; inside a cell
    // that is a developer assertion.
    cfg_set_value("RTM_NETLIST_EXPAND_TDB_RES", "off");
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.refresh();
    ab->set_wc_slack(TDB_UNCONSTRAINED_SLACK);
    nl.update_rtm_edge_wc_slacks_from_tdb();
    // The marker keeps its earlier state although the host slack is unconstrained again: with
    // expansion off the host edge is skipped without an error.
    EXPECT_FALSE(nl.edge_wc_slack_is_max(stand_in->get_id()));
    ab->add_flags(TDB_EDGE_FLAG_IN_CELL);
    EXPECT_EQ(internal_error_text([&] { nl.update_rtm_edge_wc_slacks_from_tdb(); }),
              "No rtm mapping for tdb edge a => b");
    // The fixture refreshes only the id offset option, so this one is put back here.
    cfg_unset_value("RTM_NETLIST_EXPAND_TDB_RES");
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.refresh();
}

}  // namespace
