// Delay-model lookups: the maximum tco of every routing-register slot and
// the multi-corner tsu/th of its gid, over the slots of generated designs,
// on one thread and from 8 TBB workers; and the model's construction.
// Reports the time per lookup and, in the parallel runs, the
// parallel/serial time ratio of the same design; the serial runs count
// the heap allocations of a pass.
#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cmp/cmp.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

// Heap allocations through operator new, counted over the lookups.
static std::atomic<long> s_allocations{0};

void* operator new(std::size_t size)
{
    ++s_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replacement pair (GCC flags free() on what operator new returned).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A generated design open in a session with its delay model and the
// routing-register slots of its timing netlist.
struct DELAY_BENCH
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RNL_NETLIST> view;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> slot_mgr;
    std::unique_ptr<RTM_CORNER_MGR> corner_mgr;
    std::unique_ptr<RTM_DYGR> dygr;
    std::unique_ptr<RTM_DELAY_MODEL> model;
    std::vector<RTM_DRIX_SLOT> re_slots;
    std::vector<unsigned int> re_gids;
    double construction_seconds = 0;
};

CDB_CHIP_DB_ENTRY* l_chip_db(DESIGN_SESSION& s)
{
    return s.facade().get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
}

DELAY_BENCH& l_bench(int stages)
{
    // Kept to the end of the process: the host's own statics go first.
    static auto* s_built = new std::map<int, DELAY_BENCH>;
    auto it = s_built->find(stages);
    if (it != s_built->end()) return it->second;
    DELAY_BENCH& b = (*s_built)[stages];
    const std::string path = bench_write_generated_blif(stages);
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    std::remove(path.c_str());
    DESIGN_TIMING timing = design_build_timing(*design);
    b.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    DESIGN& d = b.session->design();
    DMGR_UTILITY::set_current_device(d.device.get());
    TDB_NETLIST* tdb = b.session->timing().netlist.get();
    sta_get_db_mgr()->set_current(tdb, b.session->timing().engine.get());
    b.view = std::make_unique<RNL_NETLIST>(tdb, nullptr);
    b.slot_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(b.view.get(), false, nullptr, nullptr, nullptr, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    b.slot_mgr->initialize_rtm_drix_slot_info(tdb, cap, d.atoms.get());
    for (int i = 0; i < tdb->get_node_count(); ++i) {
        const RNL_NODE_P node(tdb->get_node(i));
        if (!b.slot_mgr->is_node_anchor_site(node)) continue;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_ANCHOR, node, *b.slot_mgr);
        if (slot.get_type() != RTM_NODE_TYPE_RE) continue;
        b.re_slots.push_back(slot);
        b.re_gids.push_back(slot.get_re_gid());
    }
    b.corner_mgr = std::make_unique<RTM_CORNER_MGR>(&b.session->facade(), false, nullptr);
    MC_MICRO_DELAYS::s_num_corners = b.corner_mgr->get_num_corners();
    b.dygr = std::make_unique<RTM_DYGR>(false, d.atoms.get(), l_chip_db(*b.session));
    const auto start = std::chrono::steady_clock::now();
    b.model = std::make_unique<RTM_DELAY_MODEL>(false, true, b.corner_mgr.get(), b.dygr.get(), l_chip_db(*b.session));
    b.construction_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
    return b;
}

// One pass over every slot: the slot's maximum tco at the default corner
// plus the gid's multi-corner tsu/th at the last corner.
long l_pass(const RTM_DELAY_MODEL& m, const DELAY_BENCH& b, size_t begin, size_t end)
{
    const unsigned long last = MC_MICRO_DELAYS::s_num_corners - 1;
    long sum = 0;
    for (size_t i = begin; i < end; ++i) {
        sum += m.get_drix_max_tco(b.re_slots[i], -1);
        sum += m.get_mc_drix_tsu_th_gid(b.re_gids[i])[last].max_rise;
    }
    return sum;
}

void l_lookups(benchmark::State& state, bool parallel)
{
    const int stages = static_cast<int>(state.range(0));
    DELAY_BENCH& b = l_bench(stages);
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    const RTM_DELAY_MODEL& m = *b.model;
    const size_t n = b.re_slots.size();
    tbb::task_arena arena(8);
    double seconds = 0;
    long runs = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long allocations_before = s_allocations;
        const auto start = std::chrono::steady_clock::now();
        long sum = 0;
        if (parallel) {
            std::atomic<long> total{0};
            arena.execute([&] {
                tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
                    total += l_pass(m, b, r.begin(), r.end());
                });
            });
            sum = total;
        } else {
            sum = l_pass(m, b, 0, n);
        }
        benchmark::DoNotOptimize(sum);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!parallel) allocations += s_allocations - allocations_before;
        ++runs;
    }
    const double per_pass = runs == 0 ? 0.0 : seconds / runs;
    state.counters["re_slots"] = static_cast<double>(n);
    state.counters["ns_per_lookup"] = n == 0 ? 0.0 : per_pass * 1e9 / (2.0 * n);
    if (!parallel) state.counters["allocations_per_pass"] = runs == 0 ? 0.0 : static_cast<double>(allocations) / runs;
    state.counters["construction_ms"] = b.construction_seconds * 1e3;
    bench_parallel_ratio(state, stages, parallel, per_pass);
    DMGR_UTILITY::set_current_device(nullptr);
}

// About 2.66 routing-register slots per stage: 1e3 to 1e6 slots.
void BM_DelayModelLookupsSerial(benchmark::State& state) { l_lookups(state, false); }
void BM_DelayModelLookupsParallel(benchmark::State& state) { l_lookups(state, true); }
BENCHMARK(BM_DelayModelLookupsSerial)->Arg(375)->Arg(3750)->Arg(37500)->Arg(375000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayModelLookupsParallel)->Arg(375)->Arg(3750)->Arg(37500)->Arg(375000)->Unit(benchmark::kMicrosecond);

}  // namespace
