#pragma once

#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"

// The shared state a parallel pass changes, restored on every way out: the
// flow state's multi-threaded flag is cleared, a constraint-graph batch still
// open is dropped without inserting anything, and an instruction counter the
// pass stopped runs again. A pass that ends normally closes its batch itself
// (one of the graph's end_batch_* calls) before the guard goes.
class RTM_PARALLEL_PASS_GUARD
{
public:
    // `graph` and `perf` may be null.
    explicit RTM_PARALLEL_PASS_GUARD(RTM_CONSTRAINT_GRAPH* graph = nullptr, RTM_PERF* perf = nullptr)
        : m_graph(graph),
          m_perf(perf)
    {}
    ~RTM_PARALLEL_PASS_GUARD()
    {
        end_multi_threaded();
        if (m_batch && m_graph != nullptr && m_graph->is_batch_mode()) m_graph->discard_batch_constraint_update();
        restart_counter();
    }
    RTM_PARALLEL_PASS_GUARD(const RTM_PARALLEL_PASS_GUARD&) = delete;
    RTM_PARALLEL_PASS_GUARD& operator=(const RTM_PARALLEL_PASS_GUARD&) = delete;

    // Switches the graph into batch mode.
    void start_batch()
    {
        m_graph->start_batch_constraint_update();
        m_batch = true;
    }
    void start_multi_threaded()
    {
        RTM_FLOW_STATE::set_multi_threaded(true);
        m_multi_threaded = true;
    }
    void end_multi_threaded()
    {
        if (m_multi_threaded) RTM_FLOW_STATE::set_multi_threaded(false);
        m_multi_threaded = false;
    }
    // Pauses the instruction counter (work on other threads is added to its
    // base by the caller).
    void stop_counter()
    {
        if (m_perf == nullptr || m_counter_stopped) return;
        m_perf->disable();
        m_counter_stopped = true;
    }
    void restart_counter()
    {
        if (m_counter_stopped) m_perf->enable();
        m_counter_stopped = false;
    }

private:
    RTM_CONSTRAINT_GRAPH* m_graph;
    RTM_PERF* m_perf;
    bool m_batch = false;
    bool m_multi_threaded = false;
    bool m_counter_stopped = false;
};
