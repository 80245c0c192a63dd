// A retiming run on a bundled example design, built as far as the run state
// goes, with a live timing analysis after its first (analysis-only) pass:
// the set-up of the constraint-generation tests.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/lchip/lchip.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

class RTM_TEST_CONSTRAINT_RUN
{
public:
    // One constraint edge as the tests compare graphs.
    struct EDGE_ROW
    {
        uint32_t m_src;
        uint32_t m_dst;
        int m_weight;
        int m_type;
        int m_super_ct;
        int m_slack;
        int m_relationship;

        bool operator==(const EDGE_ROW& o) const
        {
            return std::tie(m_src, m_dst, m_weight, m_type, m_super_ct, m_slack, m_relationship) ==
                   std::tie(o.m_src, o.m_dst, o.m_weight, o.m_type, o.m_super_ct, o.m_slack, o.m_relationship);
        }
    };

    // Loads examples/iscas89/<design>.blif (placed as `placement` says) as a
    // routed post-fit design,
    // builds the run state up to its clock legality check (the host's chip
    // model is made unavailable, so the build stops before the run's own
    // first analysis adds constraints) and runs the first analysis of the
    // live timing analysis, setup and, when `hold`, hold. Without
    // `input_mux_sites`, blocks have no register sites inside.
    RTM_TEST_CONSTRAINT_RUN(const char* design, bool hold, BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH,
                            bool input_mux_sites = true)
        : RTM_TEST_CONSTRAINT_RUN(rtm_test_example_session(design, placement, input_mux_sites), hold)
    {}
    // The same on a design already open.
    RTM_TEST_CONSTRAINT_RUN(std::unique_ptr<DESIGN_SESSION> session, bool hold) : m_session(std::move(session))
    {
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        LCHIP_DRIX_MANAGER::fail_next_construction();
        m_build_stop = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        if (m_state->constraint_graph() == nullptr) {
            ADD_FAILURE() << "the run state stopped before the constraint graph: " << m_build_stop;
            throw std::runtime_error("no constraint graph");
        }
        m_analysis = std::make_unique<RTM_TIMING_ANALYSIS_ITERATOR>(*m_state, nullptr);
        const NODE_TO_RDG_NODE_ID* map =
            m_state->node_to_rdg_node_id_available() ? m_state->node_to_rdg_node_id() : nullptr;
        const bool union_setup_hold = RTM_CFG::RTM_UNION_SETUP_HOLD.m_value;
        RTM_CFG::RTM_UNION_SETUP_HOLD.m_value = hold;
        const std::string error =
            internal_error_text([&] { m_analysis->perform_timing_analysis(map, true, true, hold, false); });
        RTM_CFG::RTM_UNION_SETUP_HOLD.m_value = union_setup_hold;
        if (!error.empty()) {
            ADD_FAILURE() << "the first analysis failed: " << error;
            throw std::runtime_error("no first analysis");
        }
    }
    ~RTM_TEST_CONSTRAINT_RUN()
    {
        m_analysis.reset();
        m_state.reset();
        m_session.reset();
    }
    RTM_TEST_CONSTRAINT_RUN(const RTM_TEST_CONSTRAINT_RUN&) = delete;
    RTM_TEST_CONSTRAINT_RUN& operator=(const RTM_TEST_CONSTRAINT_RUN&) = delete;

    DESIGN_SESSION& session() { return *m_session; }
    RTM_FLOW_STATE& state() { return *m_state; }
    RTM_TIMING_ANALYSIS_ITERATOR& analysis() { return *m_analysis; }
    RTM_CONSTRAINT_GRAPH& graph() { return *m_state->constraint_graph(); }
    const std::string& build_stop() const { return m_build_stop; }

    // Every edge of the graph in id order.
    std::vector<EDGE_ROW> edge_rows()
    {
        std::vector<EDGE_ROW> rows;
        const RTM_CONSTRAINT_GRAPH& g = graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr) continue;
            EDGE_ROW row{e->get_src_node_id(),
                         e->get_dst_node_id(),
                         e->get_weight(),
                         e->get_int_type(),
                         e->get_signed_super_ct(),
                         0,
                         0};
            if (RBF_EDGE::is_hold(e->get_int_type())) {
                row.m_slack = e->get_hold_slack();
            } else if (e->get_type() == RBF_EDGE::SETUP || e->get_type() == RBF_EDGE::HEURISTIC_SETUP) {
                row.m_slack = e->get_slack().m_slack;
                row.m_relationship = e->get_slack().m_relationship;
            }
            rows.push_back(row);
        }
        return rows;
    }

    unsigned int count_edges(RBF_EDGE::EDGE_TYPE type)
    {
        unsigned int n = 0;
        for (const EDGE_ROW& row : edge_rows()) n += row.m_type == type ? 1 : 0;
        return n;
    }

private:
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<RTM_TIMING_ANALYSIS_ITERATOR> m_analysis;
    std::string m_build_stop;
};
