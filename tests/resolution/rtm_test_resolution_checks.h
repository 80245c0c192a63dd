// Set-up shared by the tests of the resolution's compatibility and power-up
// checks: an open round on a post-fit run whose queues and lags the test
// sets by hand, and the bounds the constraint graph holds.
#pragma once

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/msg/msg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_resolution_round.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

// A bundled example's text with `from` replaced by `to` (each must occur).
inline std::string rtm_test_example_text(const std::string& name,
                                         const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::ifstream in(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif");
    std::stringstream text;
    text << in.rdbuf();
    std::string blif = text.str();
    for (const auto& edit : edits) {
        const size_t at = blif.find(edit.first);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no '" << edit.first << "' in " << name;
            continue;
        }
        blif.replace(at, edit.first.size(), edit.second);
    }
    return blif;
}

// The host timing node behind a slot's keeper.
inline const TDB_NODE* rtm_test_timing_node(RNL_NODE_P keeper)
{
    return keeper.is_rtm() ? keeper.get_rtm_node()->get_tdb_node() : keeper.get_tdb_node();
}

// Cuts the register's clock path off its source term: the clock node that
// carries the term loses it, so the path back from the register finds none.
inline void rtm_test_drop_clock_oterm(const TDB_NODE* reg)
{
    TDB_NETLIST* netlist = reg->get_netlist();
    TDB_NODE* node = (*reg->begin_clock_edges())->get_src_node(netlist);
    while (node->get_oterm() == nullptr && node->fanin_edges().size() == 1)
        node = (*node->fanin_edges().begin())->get_src_node(netlist);
    ASSERT_NE(node->get_oterm(), nullptr);
    netlist->set_node_oterm(node, nullptr);
}

// A round opened at construction on a resolution with the engine's own
// power-up evaluator, with the debug records cleared.
class RTM_TEST_OPEN_ROUND : public RTM_TEST_RESOLUTION_ROUND
{
public:
    explicit RTM_TEST_OPEN_ROUND(const std::string& name, const char* blif = nullptr,
                                 BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH)
        : RTM_TEST_RESOLUTION_ROUND(name, blif, 0, true, placement)
    {
        open();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    RTM_TEST_RESOLUTION_RUN& run() { return m_run; }
    RTM_RESOLUTION& res() { return *m_res; }
    RTM_CONSTRAINT_GRAPH& constraints() { return *m_run.state().constraint_graph(); }

    // The node's lags: cumulative, incremental, remaining.
    void lags(unsigned int node_id, int cumulative, int incremental, int remaining)
    {
        m_cumulative.set_r(node_id, cumulative);
        m_incremental.set_r(node_id, incremental);
        m_res->remaining().set_r(node_id, remaining);
    }

    // Makes the register at the front of the edge's queue one descending
    // from `origin` (pushing one onto an empty queue).
    void front(unsigned int edge_id, unsigned int origin, bool dont_care = true)
    {
        RES_EDGE_STATE& s = state(edge_id);
        if (s.m_q.empty()) s.push(QUEUE_POWERS_UP_INFO());
        s.m_q.front().m_origin_edge = origin;
        s.m_q.front().m_dont_care = dont_care;
    }

    // Adds a register descending from `origin` at the back of the queue.
    void push(unsigned int edge_id, unsigned int origin)
    {
        QUEUE_POWERS_UP_INFO reg;
        reg.m_origin_edge = origin;
        state(edge_id).push(reg);
    }

    // The bounds on nodes of this type in the constraint graph, as
    // "r(N) <= V" / "r(N) >= V".
    std::set<std::string> bounds(int type)
    {
        std::set<std::string> out;
        const RTM_CONSTRAINT_GRAPH& g = constraints();
        const uint32_t host = m_run.graph().get_host_node_id();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->get_int_type() != type) continue;
            if (e->get_src_node_id() == host)
                out.insert("r(" + std::to_string(e->get_dst_node_id()) + ") <= " + std::to_string(e->get_weight()));
            else if (e->get_dst_node_id() == host)
                out.insert("r(" + std::to_string(e->get_src_node_id()) + ") >= " + std::to_string(-e->get_weight()));
        }
        return out;
    }
    // The bounds added since `before`.
    std::set<std::string> added_bounds(int type, const std::set<std::string>& before)
    {
        std::set<std::string> out;
        for (const std::string& b : bounds(type))
            if (before.count(b) == 0) out.insert(b);
        return out;
    }

    // How many lines of the "rtm" channel contain the text.
    static int count_logged(const std::string& text)
    {
        int n = 0;
        for (const std::string& l : rtm_channel_lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
};
