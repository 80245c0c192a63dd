// A post-fit run state built as far as the engine goes, with its power-up
// map and a zero cumulative solution, and resolutions made on it: the set-up
// of the resolution tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/design/design_session.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_scoped_setting.h"
#include "tests/support/rtm_test_support.h"

class RTM_TEST_RESOLUTION_RUN
{
public:
    // Opens examples/iscas89/<name>.blif, or BLIF text written to a file of
    // the test's own when `blif` is given, builds the post-fit state, has
    // its power-up map (none when `power_up_map` is false) and gives it a zero
    // cumulative solution. The designs are routed without input mux sites
    // (the cases pick registers, edges and groups of such blocks) unless
    // `input_mux_sites` is true.
    explicit RTM_TEST_RESOLUTION_RUN(const std::string& name, const char* blif = nullptr, bool power_up_map = true,
                                     BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH,
                                     bool input_mux_sites = false)
    {
        if (blif != nullptr) {
            // One file per process: tests run side by side.
            m_blif_path = testing::TempDir() + "rtm_resolution_" + name + "_" + std::to_string(::getpid()) + ".blif";
            BLIF_IMPORT_OPTIONS options = rtm_test_no_input_mux_sites(placement);
            options.input_mux_sites = input_mux_sites;
            m_session = rtm_test_blif_session(m_blif_path, blif, options);
        } else {
            m_session = rtm_test_example_session(name, placement, input_mux_sites);
        }
        build(power_up_map);
    }
    // The same on a session opened elsewhere (a written design read back).
    explicit RTM_TEST_RESOLUTION_RUN(std::unique_ptr<DESIGN_SESSION> session, bool power_up_map = true)
        : m_session(std::move(session))
    {
        build(power_up_map);
    }
    ~RTM_TEST_RESOLUTION_RUN()
    {
        m_state.reset();
        m_session.reset();
        if (!m_blif_path.empty()) std::remove(m_blif_path.c_str());
    }
    RTM_TEST_RESOLUTION_RUN(const RTM_TEST_RESOLUTION_RUN&) = delete;
    RTM_TEST_RESOLUTION_RUN& operator=(const RTM_TEST_RESOLUTION_RUN&) = delete;

    RTM_FLOW_STATE& state() { return *m_state; }
    DESIGN_SESSION& session() { return *m_session; }
    RTM_DUAL_GRAPH& graph() { return *m_state->dual_graph(); }
    RTM_SCC& scc() { return *m_state->scc(); }
    const RNL_NETLIST* rnl() { return m_state->rnl_netlist(); }
    const RTM_DRIX_SLOT_MGR& slots() { return *m_state->drix_slot_mgr(); }

    // A resolution on the state: the engine's own evaluator unless one is
    // given.
    std::unique_ptr<RTM_RESOLUTION> make_resolution(int checkpoint_stop_count = 0,
                                                    std::unique_ptr<RTM_INIT_COND_ALG> alg = nullptr)
    {
        return std::make_unique<RTM_RESOLUTION>(m_state.get(), checkpoint_stop_count, std::move(alg));
    }

    // An all-zero solution over the dual graph.
    RTM_RETIMING_SOLUTION zero_solution() { return RTM_RETIMING_SOLUTION(m_state->dual_graph()); }

    // The printable name of the keeper of a dual-graph edge's slot ("" for
    // none).
    std::string keeper_name(unsigned int edge_id)
    {
        const RNL_NODE_P keeper = graph().get_edge(edge_id).get_keeper_node(slots());
        return keeper ? keeper.get_string_name(rnl()) : std::string();
    }

    // The dual-graph edge whose slot's keeper has this printable name; a test
    // failure and RDG_INVALID_EDGE_ID when there is none.
    unsigned int edge_of_keeper(const std::string& name)
    {
        for (unsigned int e = 0; e < graph().get_num_edges(); ++e)
            if (keeper_name(e) == name) return e;
        ADD_FAILURE() << "no slot edge kept by " << name;
        return RDG_INVALID_EDGE_ID;
    }

    // The incoming (`in`) or outgoing edge ids of a dual-graph node.
    std::vector<unsigned int> node_edges(unsigned int node_id, bool in)
    {
        const RDG_NODE& n = graph().get_node(node_id);
        std::vector<unsigned int> ids;
        for (unsigned int o = in ? n.in_begin() : n.out_begin(); o < (in ? n.in_end() : n.out_end()); ++o)
            ids.push_back(graph().get_combined_edge_from_offset(o));
        return ids;
    }

private:
    // The post-fit state on the session, as the constructors describe it.
    void build(bool power_up_map)
    {
        // The build's own power-up care bounds are left out: the resolution
        // tests add and count bounds of their own.
        {
            const RTM_TEST_SCOPED_SETTING no_care("RTM_ENABLE_POWER_UP_CARE_CONSTRAINTS", "off");
            m_state = rtm_test_build_post_fit_state(*m_session);
        }
        if (m_state->dual_graph() == nullptr || m_state->scc() == nullptr || m_state->constraint_graph() == nullptr) {
            ADD_FAILURE() << "the run state stopped before its graphs";
            return;
        }
        if (!power_up_map) m_state->drop_power_up_map();
        if (power_up_map && m_state->power_up_map() == nullptr) m_state->setup_powers_up_map();
        if (m_state->cumulative_solution() == nullptr) m_state->make_cumulative_solution();
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::string m_blif_path;
};
