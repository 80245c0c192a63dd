// Set-up shared by the tests of the timing-constraint generators over a
// hand-built host netlist: the capacity policy a compile picks for it, the
// dual-graph build inputs (over the host netlist or a retiming netlist
// mirroring it), a hand-made dual graph of slot edges on keeper sites, its
// constraint graph, a run state and the analysis components of all these.
#pragma once

#include <memory>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"

class RTM_TEST_TIMING_GRAPHS : public RTM_TEST_HOST_NETLIST, public RTM_TEST_BUILD_INPUTS
{
public:
    RTM_TEST_TIMING_GRAPHS()
    {
        msg_clear_records();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        m_state = std::make_unique<RTM_FLOW_STATE>();
    }
    ~RTM_TEST_TIMING_GRAPHS() { release_timing_graphs(); }

    // Drops the graphs, the run state, the build inputs and the retiming
    // netlist, users first. A fixture whose own objects the inputs use calls
    // it before dropping them.
    void release_timing_graphs()
    {
        m_graph.reset();
        m_state.reset();
        release_build_inputs();
        m_rtm_view.reset();
        m_rtm.reset();
    }

    // A retiming netlist mirroring the host netlist as it is now, and its
    // view; the inputs made afterwards read that view.
    void make_rtm_netlist(const RTM_CORNER_MGR* corners = nullptr)
    {
        m_rtm = std::make_unique<RTM_NETLIST>(corners, nullptr);
        m_rtm->initialize(&m_tdb);
        m_rtm_view = std::make_unique<RNL_NETLIST>(&m_tdb, m_rtm.get());
    }
    // The view the inputs read: the retiming netlist's when there is one.
    RNL_NETLIST* rnl() { return m_rtm_view != nullptr ? m_rtm_view.get() : &m_view; }
    // The handle of a host node in that view.
    RNL_NODE_P vn(const TDB_NODE* n) const
    {
        if (m_rtm == nullptr) return RNL_NODE_P(n);
        return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rtm->rtm_node_from_tdb_node(n)));
    }
    int slot(const TDB_NODE* keeper) const { return m_mgr->get_id_from_keeper_site(vn(keeper)); }

    // Every build input over rnl().
    void make_timing_inputs() { make_build_inputs(rnl(), &m_tdb, &m_atoms, nullptr, false, m_rtm.get()); }
    // Only a slot manager over rnl(), a don't-touch store without skip rules
    // or settings, and an empty dual graph.
    void make_slot_inputs()
    {
        release_build_inputs();
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(rnl(), false, m_rtm.get(), nullptr, nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *m_mgr, nullptr, false, false, false);
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
    }

    // The slot edge of a keeper site from node src to node dst.
    RTM_TEST_EDGE keeper_edge(const TDB_NODE* keeper, unsigned int src, unsigned int dst, int capacity = 1,
                              int min = 0) const
    {
        return RTM_TEST_EDGE{src, dst, 0, capacity, min, slot(keeper)};
    }
    // A fresh dual graph (rtm_test_fill_dual_graph) the skip rules are told
    // about, and its constraint graph.
    void make_graphs(unsigned int num_nodes, const std::vector<RTM_TEST_EDGE>& edges)
    {
        m_graph.reset();
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        rtm_test_fill_dual_graph(*m_rdg, num_nodes, edges);
        if (m_skip != nullptr) {
            m_skip->set_rtm_dual_graph(m_rdg.get());
            m_skip->netlist_was_updated();
        }
        make_constraint_graph();
    }
    // A fresh constraint graph over the dual graph.
    void make_constraint_graph()
    {
        m_graph =
            std::make_unique<RTM_CONSTRAINT_GRAPH>(m_rdg.get(), m_dt.get(), &m_info, nullptr, *m_mgr, m_rtm.get());
    }
    // The objects above, for RTM_TIMING_ANALYSIS::bind_components.
    RTM_TIMING_ANALYSIS::COMPONENTS components()
    {
        RTM_TIMING_ANALYSIS::COMPONENTS c;
        c.m_tdb_netlist = &m_tdb;
        c.m_rtm_netlist = m_rtm.get();
        c.m_rnl_netlist = rnl();
        c.m_drix_slot_mgr = m_mgr.get();
        c.m_dual_graph = m_rdg.get();
        c.m_constraint_graph = m_graph.get();
        c.m_skip = m_skip.get();
        c.m_dont_touch_mgr = m_dt.get();
        return c;
    }

    std::unique_ptr<RTM_NETLIST> m_rtm;
    std::unique_ptr<RNL_NETLIST> m_rtm_view;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    RTM_DOMAIN_MGR m_domain;
    RBF_EDGE_INFO_MGR m_info;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_graph;
};
