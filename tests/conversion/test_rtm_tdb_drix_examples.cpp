// Routing-element expansion of the host timing netlist of every bundled
// example: every routed data connection becomes a chain of RE nodes, one per
// routing element before the term's own hop, whose delays add up to the
// replaced edge at every corner, the host analysis sees the same slacks, and
// the slot model gets one routing-element slot per RE node with a register
// site.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "h/ktl_hash_set_lite_sys.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_expansion.h"

namespace {

// What is kept of a connection before the expansion: node ids and copied delays rather than edge
// pointers, because the expansion replaces the edge while the ids can still be looked up
// afterwards.
struct L_CONNECTION
{
    const CDB_ATOM_ITERM* term;
    int term_node;
    int driver_node;
    // Per corner: max rise, min rise, max fall, min fall of the replaced edge.
    std::vector<std::array<int, 4>> delays;
    std::vector<unsigned> gids;  // routing elements from the driver down, before the term's hop
};

// The four values stay in the order get_4_delays fills them, so two results can be compared or
// added index by index.
std::array<int, 4> l_four(const TDB_EDGE* e, const TDB_CORNER* c)
{
    std::array<int, 4> d{};
    e->get_4_delays(d[0], d[1], d[2], d[3], c);
    return d;
}

// Flattens the worst slacks into one list: corner by corner, first the setup result of each clock,
// then the hold result. Two lists are equal only if the clocks, their order and each slack agree,
// so one comparison covers the whole analysis.
std::vector<std::pair<int, int>> l_wns(STA_TIMER_ENGINE& engine, const TDB_NETLIST& netlist)
{
    // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    std::vector<std::pair<int, int>> out;
    for (int c = 0; c < netlist.get_num_corners(); ++c) {
        const TDB_CORNER* corner = netlist.get_corner(c);
        for (const STA_CLOCK_RESULT& r : engine.get_clock_results(engine.find_analysis(1, corner)))
            out.emplace_back(r.clock, r.setup_wns);
        for (const STA_CLOCK_RESULT& r : engine.get_clock_results(engine.find_analysis(2, corner)))
            out.emplace_back(r.clock, r.hold_wns);
    }
    return out;
}

// Works in three steps per example: record each routed connection and the slacks, expand the
// netlist in place, then walk up from the same term nodes and compare with the record.
TEST(RtmTdbDrixExamples, EveryRoutedDataConnectionBecomesItsChain)
{
    for (const char* name : {"s27.blif", "s298.blif", "s1196.blif", "s5378.blif", "s9234.blif"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> design =
            blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name, BLIF_IMPORT_OPTIONS{}, nullptr);
        ASSERT_NE(design, nullptr);
        design->atoms->assign_instance_names();
        // The device is handed over as a raw pointer into the design, so it is reset to null
        // before the design is destroyed at the end of the pass.
        DMGR_UTILITY::set_current_device(design->device.get());
        DESIGN_TIMING timing = design_build_timing(*design);
        TDB_NETLIST& netlist = *timing.netlist;
        // With routing elements already in the netlist, the fan-in edge of a term would not carry
        // the delay of the whole connection. The skip leaves the test function, so the examples
        // after this one are not run either, and the device has to be reset first.
        if (netlist.has_drix_res()) {
            DMGR_UTILITY::set_current_device(nullptr);
            GTEST_SKIP() << "needs the one-edge routed shape";
        }
        const TDB_RE_HOP_MANAGER& hops = netlist.get_re_hop_manager();

        // Every routed data connection with its replaced edge and route.
        std::vector<L_CONNECTION> connections;
        for (int id = 0; id < netlist.get_node_count(); ++id) {
            const TDB_NODE* n = netlist.get_node(id);
            if (n == nullptr || n->get_iterm() == nullptr || !n->get_iterm()->is_connected()) continue;
            const CDB_ATOM_ITERM* t = n->get_iterm();
            const int kind = t->get_global_kind();
            if (!(kind == 0 || kind == 1 || kind == 3 || kind == 4)) continue;
            const int leaf = hops.get_leaf_hop_for_iterm(t);
            // A term without a leaf hop has no route to expand.
            if (leaf == KGL::INVALID_ID) continue;
            ASSERT_EQ(n->fanin_edges_size(), 1) << n->get_name();
            const TDB_EDGE* e = *n->begin_fanin();
            L_CONNECTION c{t, id, e->get_src_id(), {}, {}};
            for (int k = 0; k < netlist.get_num_corners(); ++k) c.delays.push_back(l_four(e, netlist.get_corner(k)));
            // Starts at the parent of the leaf, which leaves out the term's own hop, and stops
            // before the hop that has no parent. For root, A, B, leaf it visits B and then A, and
            // inserting at the front gives {A, B}. A leaf directly below the root gives an empty
            // list.
            for (int h = hops.get_parent(leaf); h != KGL::INVALID_ID && hops.get_parent(h) != KGL::INVALID_ID;
                 h = hops.get_parent(h))
                c.gids.insert(c.gids.begin(), hops.get_gid(h));
            connections.push_back(std::move(c));
        }
        ASSERT_FALSE(connections.empty());
        // Has to be taken before the expansion, as the same netlist and engine are used again for
        // the second reading.
        const std::vector<std::pair<int, int>> before = l_wns(*timing.engine, netlist);

        CMP_FACADE facade;
        const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> none;
        RTM_TDB_DRIX_UTILS::update_netlist_with_res(&netlist, &facade, false, nullptr, none);

        for (const L_CONNECTION& c : connections) {
            // Up from the term: one RE node per routing element, then the driver.
            const TDB_NODE* n = netlist.get_node(c.term_node);
            std::vector<std::array<long, 4>> sum(c.delays.size(), std::array<long, 4>{});
            std::vector<unsigned> seen;
            // One step more than there are elements, because n elements split a connection into n
            // + 1 edges. With {A, B} the steps cross B to term, A to B and driver to A; the first
            // two end on RE nodes, the last on the driver. An empty list leaves the single edge
            // from the driver.
            for (size_t step = 0; step <= c.gids.size(); ++step) {
                ASSERT_EQ(n->fanin_edges_size(), 1) << n->get_name();
                const TDB_EDGE* e = *n->begin_fanin();
                for (size_t k = 0; k < c.delays.size(); ++k) {
                    const std::array<int, 4> d = l_four(e, netlist.get_corner(static_cast<int>(k)));
                    // Each of the four delays is summed on its own and compared without tolerance:
                    // a maximum rise of 100 split over three edges may be 60, 30 and 10, but not
                    // 60, 30 and 9.
                    for (int v = 0; v < 4; ++v) sum[k][static_cast<size_t>(v)] += d[static_cast<size_t>(v)];
                }
                n = e->get_src_node(&netlist);
                ASSERT_NE(n, nullptr);
                if (step < c.gids.size()) {
                    seen.insert(seen.begin(), netlist.get_re_gid_for_node(n));
                    // The lookup must lead back to this very node, so connections that pass
                    // through the same routing element have to share one RE node instead of
                    // getting a copy each.
                    EXPECT_EQ(netlist.get_node_for_re_gid(seen.front()), n);
                }
            }
            EXPECT_EQ(seen, c.gids) << c.term->get_port_name();
            EXPECT_EQ(n->get_id(), c.driver_node);
            for (size_t k = 0; k < c.delays.size(); ++k)
                for (int v = 0; v < 4; ++v)
                    EXPECT_EQ(sum[k][static_cast<size_t>(v)], c.delays[k][static_cast<size_t>(v)]);
        }
        // The same engine analyses the changed netlist, so this also checks that it picks up the
        // new nodes and edges.
        EXPECT_EQ(l_wns(*timing.engine, netlist), before);
        DMGR_UTILITY::set_current_device(nullptr);
    }
}

// Counts the RE nodes with a register site straight from the device data, then lets the slot
// manager build its slots from the same netlist and compares the two numbers.
TEST(RtmTdbDrixExamples, EveryRoutingElementWithARegisterSiteIsOneSlot)
{
    for (const char* name : {"s27.blif", "s298.blif", "s1196.blif"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> design =
            blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name, BLIF_IMPORT_OPTIONS{}, nullptr);
        ASSERT_NE(design, nullptr);
        DMGR_UTILITY::set_current_device(design->device.get());
        DESIGN_TIMING timing = design_build_timing(*design);
        TDB_NETLIST* netlist = timing.netlist.get();
        design->atoms->assign_instance_names();
        rtm_test_expand_routes(netlist, design->atoms.get());

        // RE nodes by whether their element has a register site.
        const DEV_DEVICE& device = *design->device;
        int with_site = 0, without_site = 0;
        for (int id = 0; id < netlist->get_node_count(); ++id) {
            const TDB_NODE* n = netlist->get_node(id);
            if (n == nullptr) continue;
            const unsigned int gid = netlist->get_re_gid_for_node(n);
            // Passes over the nodes that do not stand for a routing element, such as the terms.
            if (!device.is_routing_gid(gid)) continue;
            const DEV_ROUTE_INFO* info = device.find_route_info(gid);
            ASSERT_NE(info, nullptr) << n->get_name();
            ++(info->has_register_site ? with_site : without_site);
        }
        EXPECT_GT(with_site, 0);
        // Both counts must be above zero, or the comparison below could hold for a manager that
        // makes no slot, or one for every RE node.
        EXPECT_GT(without_site, 0);  // the drivers' elements

        // Registers the netlist and engine as raw pointers before the view and the slot manager
        // are built; they are cleared again below, before the timing data that owns them goes out
        // of scope.
        sta_get_db_mgr()->set_current(netlist, timing.engine.get());
        RNL_NETLIST view(netlist, nullptr);
        // The manager is given the address of the view, so the view is declared first and
        // destroyed after it.
        RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
        const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
        mgr.initialize_rtm_drix_slot_info(netlist, cap, design->atoms.get());
        int re_slots = 0;
        // The comparison adds 1 for a routing-element slot and 0 for other types, so flip-flop
        // slots do not disturb the count.
        for (RTM_NODE_TYPE t : mgr.node_types()) re_slots += t == RTM_NODE_TYPE_RE;
        EXPECT_EQ(re_slots, with_site);
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }
}

}  // namespace
