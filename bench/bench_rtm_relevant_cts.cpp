// The extension of relevant clock transfers across an extended cut node on a
// ladder of diamonds (s -> u, v -> next s) of 1e3 to 1e6 rungs, with one
// transfer on its last edge. Each node is walked once: the cost per node
// should stay flat as the ladder grows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/tdb/tdb_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_timing_graphs.h"
#include "tests/support/rtm_test_timing_stubs.h"

namespace {

using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;

class L_VIEW : public RTM_TEST_NULL_CT_VIEW
{
public:
    using RTM_TEST_NULL_CT_VIEW::get_ct_id_list;
    void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const override
    {
        ct_list.clear();
        if (edge == m_last) ct_list.push_back(1);
    }
    const TDB_EDGE* m_last = nullptr;
};

// Flip-flops a -> l -> b, b.q -> x; the ladder hangs off x.out. Dual graph
// 4 -> [a] 1 -> [b] 2 ... : a's slot edge 1 -> 2 and b's 2 -> 3; the walk
// starts at x.in, in region 3 with the ladder.
class L_FIXTURE : public RTM_TEST_TIMING_GRAPHS
{
public:
    explicit L_FIXTURE(int diamonds)
    {
        m_timed_edges = true;
        FF a = ff("a");
        LUT l = lut("l");
        FF b = ff("b");
        m_x = lut("x");
        edge(a.q, l.in);
        edge(l.out, b.d);
        edge(b.q, m_x.in);
        std::vector<TDB_NODE*> body;
        TDB_NODE* s = m_x.out;
        for (int i = 0; i < diamonds; ++i) {
            TDB_NODE* next = node("s" + std::to_string(i));
            TDB_NODE* u = node("u" + std::to_string(i));
            TDB_NODE* v = node("v" + std::to_string(i));
            body.insert(body.end(), {next, u, v});
            edge(s, u);
            edge(s, v);
            m_view.m_last = edge(u, next);
            edge(v, next);
            s = next;
        }
        m_num_nodes = static_cast<int>(body.size());
        make_timing_inputs();
        rtm_test_make_domain(m_domain, 2, {});
        m_view.m_rtm_domain_mgr = m_domain;
        make_graphs(4, {keeper_edge(a.reg, 1, 2), keeper_edge(b.reg, 2, 3)});
        for (const TDB_NODE* n : {b.q, m_x.in, m_x.out}) m_node_map.set_id(n->get_id(), 3);
        for (const TDB_NODE* n : body) m_node_map.set_id(n->get_id(), 3);
        m_ta = std::make_unique<RTM_TEST_NULL_ANALYSIS>(*m_state, m_vlat.get());
        m_ta->bind_components(components());
        m_ta->m_common_timing_analysis = &m_view;
        m_ta->m_node_to_rdg_node_id = &m_node_map;
        m_ta->m_first_timing_analysis = true;
        m_vlat->m_input_extended_cut_nodes.insert(m_x.in->get_id());
    }
    ~L_FIXTURE() { m_ta.reset(); }

    LUT m_x;
    L_VIEW m_view;
    std::unique_ptr<RTM_TEST_NULL_ANALYSIS> m_ta;
    int m_num_nodes = 0;
};

void BM_ExtensionWalkOnLadder(benchmark::State& state)
{
    L_FIXTURE f(static_cast<int>(state.range(0)));
    for (auto _ : state) f.m_ta->set_relevant_cts_for_extended_cut_nodes();
    state.SetItemsProcessed(state.iterations() * f.m_num_nodes);
    state.counters["time_per_node"] =
        benchmark::Counter(static_cast<double>(f.m_num_nodes),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExtensionWalkOnLadder)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
