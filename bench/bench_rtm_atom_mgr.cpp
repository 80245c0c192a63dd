// The atom manager's application of a resolution to the host atom netlist:
// the test mode that makes every routing-element location a register and
// bypasses every other register gives the records, on the largest bundled
// example and on generated register pipelines (open chains of 16 stages with
// short logic between the registers) whose sizes give about 1e4, 1e5 and 1e6
// records: each connection of a BLIF import is routed as a chain of routing
// elements with register sites.
//
// Counters: records (of the application), records_per_second and
// seconds_per_record; visited_per_tree_node is the routing-tree nodes the
// walks from the sinks met over the nodes of the trees of the nets walked
// (goal: at most 2); build_seconds is the run state's build (design load,
// timing netlist and initialize); timing_build_seconds is the design's timing
// build alone, and application_over_timing_build the application against it
// (goal: at most 1); one_thread_timing_build_seconds is that build under a
// claim of one thread, and application_over_one_thread_timing_build the
// application, which runs on the calling thread, against it;
// application_cpu_seconds is the process's processor time
// over the application (all threads) and application_thread_cpu_seconds the
// calling thread's alone, both steadier than the wall time on a busy machine.
// Each application edits the design, so every benchmark runs once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

// The calling thread's processor time.
double l_thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Pipeline stages of the generated designs giving about 1e4, 1e5 and 1e6
// records. Routes lengthen with the placement grid: about 4 records per
// stage at 2500 stages, 6 at 13500 and 7.5 at 27000 (measured; the largest
// is extrapolated and needs some GB of memory).
constexpr int RTM_BENCH_ATOM_MGR_STAGES_1E4 = 2500;
constexpr int RTM_BENCH_ATOM_MGR_STAGES_1E5 = 16500;
constexpr int RTM_BENCH_ATOM_MGR_STAGES_1E6 = 95000;

BENCH_RUN_STATE& l_example_state()
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [] { return std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif"; };
    setup.time_one_thread_build = true;
    return bench_run_state("s9234", setup);
}

BENCH_RUN_STATE& l_generated_state(int stages)
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages] { return bench_write_resolution_blif(stages, 16, 3, false); };
    setup.remove_file = true;
    setup.time_one_thread_build = true;
    return bench_run_state("gen_" + std::to_string(stages), setup);
}

// The nodes of the routing trees of the nets the application walks (the
// outputs of modifiable atoms that are no routing-fabric registers).
size_t l_walked_tree_nodes(const CDB_ATOM_NETLIST& netlist)
{
    const CDB_RE_ROUTING& routing = netlist.get_routing();
    size_t count = 0;
    std::vector<int> stack;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(1)) {
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom) || !atom->is_modifiable()) continue;
        for (const auto& oterm : atom->oterms()) {
            const int root = routing.get_source_node(oterm.get());
            if (root == -1) continue;
            stack.assign(1, root);
            while (!stack.empty()) {
                const int node = stack.back();
                stack.pop_back();
                ++count;
                for (int child = routing.get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP()); child != -1;
                     child = routing.get_next_sibling(child, CDB_RE_ROUTING_DRIX_SKIP()))
                    stack.push_back(child);
            }
        }
    }
    return count;
}

void l_apply_all_routing_registers(benchmark::State& state, BENCH_RUN_STATE& r)
{
    if (!bench_run_state_complete(r)) {
        state.SkipWithError(("run state: " + r.build_stop).c_str());
        return;
    }
    const size_t tree_nodes = l_walked_tree_nodes(*r.state->chip_db()->get_atom_netlist());
    const bool old = RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value;
    RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = true;
    size_t records = 0;
    size_t visited = 0;
    std::string stop;
    double application_seconds = 0;
    double application_cpu_seconds = 0;
    double application_thread_cpu_seconds = 0;
    for (auto _ : state) {
        RTM_ATOM_MGR mgr(r.state.get());
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu_start = std::clock();
        const double thread_cpu_start = l_thread_cpu_seconds();
        try {
            mgr.apply_changes_to_atom_netlist(nullptr);
            application_thread_cpu_seconds = l_thread_cpu_seconds() - thread_cpu_start;
            application_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            application_cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            stop = e.expression();
            break;
        }
        records = 0;
        for (const auto& entry : mgr.slot_to_convert_info_vec_hash()) records += entry.second.size();
        visited = mgr.num_routing_nodes_visited();
        benchmark::DoNotOptimize(records);
    }
    RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = old;
    if (!stop.empty()) {
        state.SkipWithError(("application: " + stop).c_str());
        return;
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["seconds_per_record"] = benchmark::Counter(
        static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["visited_per_tree_node"] =
        tree_nodes == 0 ? 0.0 : static_cast<double>(visited) / static_cast<double>(tree_nodes);
    state.counters["build_seconds"] = r.build_seconds;
    state.counters["timing_build_seconds"] = r.timing_build_seconds;
    state.counters["application_cpu_seconds"] = application_cpu_seconds;
    state.counters["application_thread_cpu_seconds"] = application_thread_cpu_seconds;
    state.counters["application_over_timing_build"] =
        r.timing_build_seconds > 0 ? application_seconds / r.timing_build_seconds : 0;
    state.counters["one_thread_timing_build_seconds"] = r.one_thread_timing_build_seconds;
    state.counters["application_over_one_thread_timing_build"] =
        r.one_thread_timing_build_seconds > 0 ? application_seconds / r.one_thread_timing_build_seconds : 0;
}

void BM_ApplyChangesAllRoutingRegisters(benchmark::State& state)
{
    l_apply_all_routing_registers(state, l_example_state());
}
BENCHMARK(BM_ApplyChangesAllRoutingRegisters)->Unit(benchmark::kMillisecond)->Iterations(1);

// Argument: the pipeline's stage count.
void BM_ApplyChangesAllRoutingRegistersGenerated(benchmark::State& state)
{
    l_apply_all_routing_registers(state, l_generated_state(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ApplyChangesAllRoutingRegistersGenerated)
    ->Arg(RTM_BENCH_ATOM_MGR_STAGES_1E4)
    ->Arg(RTM_BENCH_ATOM_MGR_STAGES_1E5)
    ->Arg(RTM_BENCH_ATOM_MGR_STAGES_1E6)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
