// Recommendation searches: the timing end points behind a node
// (rtm_get_transfers) on generated host netlists of n combinational nodes,
// forward from an input pin and backward from an output pin:
//   - "chain": pin -> n0 -> ... -> n(n-1) -> pin, the deepest search;
//   - "mesh": 64 rows of n/64 columns, every node feeding the nodes of its
//     own and the next row in the next column, one input pin before the
//     first column and one output pin per row after the last, so that most
//     nodes are reached along two edges.
// The counter ns_per_node is the time per node (of n); the goal is linear
// time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "tests/support/rtm_test_graphs.h"

namespace {

class L_SEARCH_FIXTURE : protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
public:
    L_SEARCH_FIXTURE(int n, bool mesh) : RTM_TEST_HOST_NETLIST(false)
    {
        m_in = pin("p", true);
        if (!mesh) {
            TDB_NODE* prev = m_in;
            for (int i = 0; i < n; ++i) {
                TDB_NODE* next = node("n" + std::to_string(i));
                edge(prev, next);
                prev = next;
            }
            m_out = pin("o", false);
            edge(prev, m_out);
        } else {
            const int rows = 64;
            const int columns = n / rows > 0 ? n / rows : 1;
            std::vector<TDB_NODE*> column(rows, nullptr);
            for (int c = 0; c < columns; ++c) {
                std::vector<TDB_NODE*> next(rows, nullptr);
                for (int r = 0; r < rows; ++r) {
                    next[r] = node("n" + std::to_string(c) + "_" + std::to_string(r));
                    if (c == 0) {
                        edge(m_in, next[r]);
                        continue;
                    }
                    edge(column[r], next[r]);
                    edge(column[(r + rows - 1) % rows], next[r]);
                }
                column.swap(next);
            }
            for (int r = 0; r < rows; ++r) {
                TDB_NODE* out = pin("o" + std::to_string(r), false);
                edge(column[r], out);
                if (r == 0) m_out = out;
            }
        }
        m_cap = std::make_unique<RTM_NODE_CAPACITY_NO_RES>(false);
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }
    ~L_SEARCH_FIXTURE() { release_build_inputs(); }

    size_t search(bool forward) const
    {
        return rtm_get_transfers(RNL_NODE_P(forward ? m_in : m_out), forward, *m_mgr, nullptr).size();
    }

private:
    TDB_NODE* m_in = nullptr;
    TDB_NODE* m_out = nullptr;
};

void l_search(benchmark::State& state, bool mesh, bool forward)
{
    const int n = static_cast<int>(state.range(0));
    L_SEARCH_FIXTURE fixture(n, mesh);
    size_t found = 0;
    for (auto _ : state) {
        found = fixture.search(forward);
        benchmark::DoNotOptimize(found);
    }
    state.counters["end_points"] = static_cast<double>(found);
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_TransfersChainForward(benchmark::State& state) { l_search(state, false, true); }
void BM_TransfersChainBackward(benchmark::State& state) { l_search(state, false, false); }
void BM_TransfersMeshForward(benchmark::State& state) { l_search(state, true, true); }
void BM_TransfersMeshBackward(benchmark::State& state) { l_search(state, true, false); }

BENCHMARK(BM_TransfersChainForward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersChainBackward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersMeshForward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersMeshBackward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
