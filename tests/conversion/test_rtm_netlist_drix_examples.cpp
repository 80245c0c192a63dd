// Routing-element expansion of the retiming netlist of every bundled example:
// every routed data connection reaches its term node through one registered
// RE node per routing element before the term's own hop, the hop edges'
// delays add up to the replaced edge at every corner, and the host netlist
// keeps its interconnect edges.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_netlist_drix_utils.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// Imports each example circuit, notes for every routed data terminal the routing elements between
// it and its driver, then expands the retiming netlist and checks each chain against these notes.
// The notes come from the host netlist's hop tree, so they are independent of the expansion they
// are compared with. Each chain is walked backwards from the terminal, while the ids are kept in
// order from the driver down. The current device and the current netlist are global settings, set
// for one example and cleared before its objects are destroyed.
struct L_CONNECTION
{
    int term_node;
    int driver_node;
    int edge;
    std::vector<unsigned int> gids;  // routing elements from the driver down, before the term's hop
};

TEST(RtmNetlistDrixExamples, EveryRoutedDataConnectionReachesItsTermThroughItsChain)
{
    for (const char* name : {"s27.blif", "s298.blif", "s1196.blif", "s5378.blif", "s9234.blif"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> design =
            blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name, BLIF_IMPORT_OPTIONS{}, nullptr);
        ASSERT_NE(design, nullptr);
        // The design owns the device and dies at the end of the iteration, so the setting has to
        // be cleared before then.
        DMGR_UTILITY::set_current_device(design->device.get());
        DESIGN_TIMING timing = design_build_timing(*design);
        TDB_NETLIST& netlist = *timing.netlist;
        // GTEST_SKIP returns from the test at once and would bypass the cleanup at the end of the
        // loop, so the device is cleared here first.
        if (netlist.has_drix_res()) {
            DMGR_UTILITY::set_current_device(nullptr);
            GTEST_SKIP() << "needs the one-edge routed shape";
        }
        sta_get_db_mgr()->set_current(&netlist, timing.engine.get());
        const RTM_CORNER_MGR corners(nullptr, false, nullptr);
        // The corner count is a static member, so it is set from the same manager that the
        // retiming netlist is built with.
        MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
        const RTM_DYGR dygr(false, nullptr, nullptr);
        const TDB_RE_HOP_MANAGER& hops = netlist.get_re_hop_manager();

        std::vector<L_CONNECTION> connections;
        for (int id = 0; id < netlist.get_node_count(); ++id) {
            const TDB_NODE* n = netlist.get_node(id);
            if (n == nullptr || n->get_iterm() == nullptr || !n->get_iterm()->is_connected()) continue;
            const CDB_ATOM_ITERM* t = n->get_iterm();
            if (t->get_global_kind() != 0) continue;
            const int leaf = hops.get_leaf_hop_for_iterm(t);
            // A terminal without a leaf hop has no route to compare.
            if (leaf == KGL::INVALID_ID) continue;
            // The single fan-in edge is recorded as the one that the chain replaces.
            ASSERT_EQ(n->fanin_edges_size(), 1) << n->get_name();
            const TDB_EDGE* e = *n->begin_fanin();
            L_CONNECTION c{id, e->get_src_id(), e->get_id(), {}};
            // The leaf is the terminal's own hop, so the climb starts at its parent, and it stops
            // before the root, which has no parent. A leaf below B below A below the root gives
            // {A, B}; a leaf directly below the root gives an empty list.
            for (int h = hops.get_parent(leaf); h != KGL::INVALID_ID && hops.get_parent(h) != KGL::INVALID_ID;
                 h = hops.get_parent(h))
                c.gids.insert(c.gids.begin(), hops.get_gid(h));
            connections.push_back(c);
        }
        // Without this, an example with no routed connections would pass the checks below without
        // testing anything.
        ASSERT_FALSE(connections.empty());

        RTM_NETLIST rtm(&corners, &dygr);
        rtm.initialize(&netlist);
        CMP_FACADE facade;
        RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(&rtm, &netlist, &facade, false, nullptr,
                                                        rtm_netlist_drix_utils_dedicated_iterms_empty_set);
        EXPECT_TRUE(rtm.is_res_expanded());
        EXPECT_FALSE(netlist.has_drix_res());

        for (const L_CONNECTION& c : connections) {
            const TDB_EDGE* host_edge = netlist.get_edge(c.edge);
            ASSERT_NE(host_edge, nullptr);
            // The host edge still exists but has no counterpart in the retiming netlist, where the
            // chain has taken its place.
            EXPECT_EQ(rtm.rtm_edge_from_tdb_edge(host_edge), nullptr);
            const RTM_NODE* x = rtm.rtm_node_from_tdb_node(netlist.get_node(c.term_node));
            std::vector<std::array<long, 4>> sum(corners.get_num_corners(), std::array<long, 4>{});
            std::vector<unsigned int> seen;
            // One more edge than routing elements: two elements mean three edges, the third ending
            // at the driver. With none, the loop runs once.
            for (size_t step = 0; step <= c.gids.size(); ++step) {
                ASSERT_EQ(x->fanin_edges_size(&rtm), 1);
                const RTM_EDGE* e = *x->fanin_edges().begin(&rtm);
                for (size_t k = 0; k < sum.size(); ++k) {
                    std::array<int, 4> d{};
                    e->get_4_delays(d[0], d[1], d[2], d[3], k, &rtm);
                    for (size_t v = 0; v < 4; ++v) sum[k][v] += d[v];
                }
                x = e->get_src_node(&rtm);
                ASSERT_NE(x, nullptr);
                // The last step lands on the driver, which is a host node, so the checks for
                // routing nodes stop one step earlier.
                if (step < c.gids.size()) {
                    EXPECT_FALSE(x->is_tdb_backed());
                    // The walk meets the elements from the terminal up, so each is put in front to
                    // match the recorded order.
                    seen.insert(seen.begin(), rtm.get_re_gid_for_node(x));
                    EXPECT_EQ(rtm.get_node_for_re_gid(seen.front()), x);
                }
            }
            EXPECT_EQ(seen, c.gids);
            EXPECT_EQ(x, rtm.rtm_node_from_tdb_node(netlist.get_node(c.driver_node)));
            for (size_t k = 0; k < sum.size(); ++k) {
                std::array<int, 4> d{};
                // The host edge is asked by corner object and the retiming edges by index, with k
                // naming the same corner in both. All four delay values have to match exactly.
                host_edge->get_4_delays(d[0], d[1], d[2], d[3], corners.get_corner(k));
                for (size_t v = 0; v < 4; ++v) EXPECT_EQ(sum[k][v], d[v]) << "corner " << k << " value " << v;
            }
        }
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }
}

}  // namespace
