// A post-fit run state built as far as the engine goes, without its own
// static hold pass, and static hold analyses made on it: the set-up of the
// static hold tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include <unistd.h>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

class RTM_TEST_HOLD_RUN
{
public:
    // One static hold constraint as the tests compare graphs.
    struct ROW
    {
        unsigned int m_src;
        unsigned int m_dst;
        int m_type;
        int m_weight;
        int m_slack;
        // The dual-graph edges of the source and destination slots.
        unsigned int m_edge1;
        unsigned int m_edge2;
        bool operator<(const ROW& o) const
        {
            return std::tie(m_src, m_dst, m_type, m_weight, m_slack, m_edge1, m_edge2) <
                   std::tie(o.m_src, o.m_dst, o.m_type, o.m_weight, o.m_slack, o.m_edge1, o.m_edge2);
        }
        bool operator==(const ROW& o) const
        {
            return std::tie(m_src, m_dst, m_type, m_weight, m_slack, m_edge1, m_edge2) ==
                   std::tie(o.m_src, o.m_dst, o.m_type, o.m_weight, o.m_slack, o.m_edge1, o.m_edge2);
        }
    };

    // Opens examples/iscas89/<name>.blif, or BLIF text written to a file of
    // the test's own when `blif` is given, and builds the post-fit state (the
    // slot pre-restriction and the state's own static hold pass left out).
    // `before_build` may edit the design first.
    explicit RTM_TEST_HOLD_RUN(const std::string& name, const char* blif = nullptr,
                               const std::function<void(DESIGN_SESSION&)>& before_build = {})
    {
        if (blif != nullptr) {
            // One file per process: tests run side by side.
            m_blif_path = testing::TempDir() + "rtm_hold_" + name + "_" + std::to_string(::getpid()) + ".blif";
            m_session = rtm_test_blif_session(m_blif_path, blif);
        } else {
            m_session = rtm_test_example_session(name);
        }
        if (before_build) before_build(*m_session);
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        cfg_set_value("RTM_HOLD_DISABLE_STATIC_CONSTRAINTS", "on");
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        m_build_stop = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        EXPECT_EQ(m_build_stop, "");
        cfg_set_value("RTM_HOLD_DISABLE_STATIC_CONSTRAINTS", "off");
        // The build lets the skip rules go of its netlist; the hold passes
        // of the tests need them back.
        m_vlat =
            std::make_unique<RTM_VARIABLE_LATENCY>(*m_state->skip(), *m_state->drix_slot_mgr(), m_state->corner_mgr());
        m_state->skip()->initialize_with_netlist(m_vlat.get());
    }
    ~RTM_TEST_HOLD_RUN()
    {
        m_state.reset();
        m_vlat.reset();
        m_session.reset();
        if (!m_blif_path.empty()) std::remove(m_blif_path.c_str());
    }
    RTM_TEST_HOLD_RUN(const RTM_TEST_HOLD_RUN&) = delete;
    RTM_TEST_HOLD_RUN& operator=(const RTM_TEST_HOLD_RUN&) = delete;

    RTM_FLOW_STATE& state() { return *m_state; }
    DESIGN_SESSION& session() { return *m_session; }
    RTM_CONSTRAINT_GRAPH& graph() { return *m_state->constraint_graph(); }
    const RNL_NETLIST* rnl() { return m_state->rnl_netlist(); }
    const RTM_DRIX_SLOT_MGR& slots() { return *m_state->drix_slot_mgr(); }

    // A static hold analysis on the state, as step 61 builds it.
    std::unique_ptr<RTM_STATIC_HOLD> make_hold(bool with_clock_map = true)
    {
        RTM_FLOW_STATE& s = *m_state;
        return std::make_unique<RTM_STATIC_HOLD>(
            s.dual_graph(), s.constraint_graph(), s.skip(), with_clock_map ? s.clock_map() : nullptr,
            &s.timing_analysis()->m_common_timing_analysis->get_domain_mgr(),
            const_cast<RTM_DELAY_MODEL*>(s.delay_model()), *s.drix_slot_mgr(), s.corner_mgr());
    }

    // The live static hold constraints, sorted.
    std::vector<ROW> hold_rows()
    {
        std::vector<ROW> rows;
        const RTM_CONSTRAINT_GRAPH& g = graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->get_int_type() != RBF_EDGE::STATIC_HOLD) continue;
            rows.push_back(ROW{e->get_src_node_id(), e->get_dst_node_id(), e->get_int_type(), e->get_weight(),
                               e->get_hold_slack(), e->get_edge1(), e->get_edge2()});
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The view node with this printable name; a test failure and null when
    // there is none.
    RNL_NODE_P node_named(const std::string& name)
    {
        const int n = m_state->rnl_netlist()->is_rtm_based() ? m_state->rtm_netlist()->get_num_nodes()
                                                             : m_state->tdb_netlist()->get_node_count();
        for (int id = 0; id < n; ++id) {
            const RNL_NODE_P node = rnl()->find_node(id);
            if (node && node.get_string_name(rnl()) == name) return node;
        }
        ADD_FAILURE() << "no node " << name;
        return RNL_NODE_P();
    }

private:
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<RTM_VARIABLE_LATENCY> m_vlat;
    std::string m_build_stop;
    std::string m_blif_path;
};
