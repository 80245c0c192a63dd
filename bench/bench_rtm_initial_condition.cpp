// The power-up computation: forward evaluations of cones at the limits (30
// six-input LUT cells, 28 levels), one per distinct cone, and backward
// searches over 8, 40 and 80 variables, from 1e3 to 1e4 computations in one
// process; a register move across a trivial node against an evaluated one;
// and the run state's power-up map over register rings of 1e4 and 1e5
// stages. Reports the time per computation (per edge for the map) and, for
// the backward search, the kernel's node count after the batch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/bdd/bdd_kbdd.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/restrictions/rtm_initial_condition.h"

namespace {

// Six-input parity: half the patterns set.
std::vector<std::string> l_parity6()
{
    std::vector<std::string> rows;
    for (int p = 0; p < 64; ++p) {
        if (__builtin_popcount(static_cast<unsigned>(p)) % 2 == 0) continue;
        std::string row;
        for (int i = 0; i < 6; ++i) row.push_back((p >> i & 1) ? '1' : '0');
        rows.push_back(row + " 1");
    }
    return rows;
}

struct NET
{
    CDB_ATOM_NETLIST nl;
    std::vector<std::string> parity = l_parity6();

    CDB_ATOM_OTERM* ff(const std::string& name, CDB_ATOM_OTERM* d)
    {
        CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, name);
        CDB_ATOM_ITERM* in = nl.add_iterm(a, DB_IPORT_D, 0, "d");
        if (d != nullptr) nl.connect(d, in);
        return nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
    }
    CDB_ATOM_OTERM* lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& inputs)
    {
        CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, name);
        for (size_t k = 0; k < inputs.size(); ++k)
            nl.connect(inputs[k], nl.add_iterm(a, DB_IPORT_DATAIN + static_cast<int>(k), 0, "in"));
        a->set_cover(parity);
        return nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    }
};

// One forward cone: a flip-flop fed by a chain of 26 LUT cells, each reading
// the previous one and five known registers; four more cells feed the
// chain's first one. 30 cells, 28 levels from the flip-flop.
struct CONE
{
    CDB_ATOM_OTERM* start;
    RTM_POWER_UP_OTERM_MAP known;
};

CONE l_cone(NET& n, int id)
{
    CONE c;
    const std::string p = "c" + std::to_string(id) + "_";
    int r = 0;
    auto reg = [&] {
        CDB_ATOM_OTERM* q = n.ff(p + "r" + std::to_string(r), nullptr);
        c.known[q] = (r++ % 3) == 0;
        return q;
    };
    std::vector<CDB_ATOM_OTERM*> side;
    for (int s = 0; s < 4; ++s)
        side.push_back(n.lut(p + "s" + std::to_string(s), {reg(), reg(), reg(), reg(), reg(), reg()}));
    CDB_ATOM_OTERM* at = n.lut(p + "l0", {side[0], side[1], side[2], side[3], reg(), reg()});
    for (int i = 1; i < 26; ++i) at = n.lut(p + "l" + std::to_string(i), {at, reg(), reg(), reg(), reg(), reg()});
    c.start = n.ff(p + "q", at);
    return c;
}

void BM_Forward(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    NET net;
    std::vector<CONE> cones;
    for (int i = 0; i < count; ++i) cones.push_back(l_cone(net, i));
    for (auto _ : state) {
        for (const CONE& c : cones) {
            RTM_INIT_COND_VISITOR<bool> v;
            RTM_POWER_UP_OTERM_MAP result;
            if (!v.dfs_visit_output_oterms({{c.start, true}}, c.known, result)) state.SkipWithError("failed");
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Forward)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A backward search: a flip-flop fed by a tree of parity cells over `vars`
// input registers, required High.
struct SEARCH
{
    std::vector<CDB_ATOM_OTERM*> inputs;
    CDB_ATOM_OTERM* out;
};

SEARCH l_search(NET& n, int id, int vars)
{
    SEARCH s;
    const std::string p = "b" + std::to_string(id) + "_";
    for (int i = 0; i < vars; ++i) s.inputs.push_back(n.ff(p + "i" + std::to_string(i), nullptr));
    std::vector<CDB_ATOM_OTERM*> level = s.inputs;
    int cell = 0;
    while (level.size() > 1) {
        std::vector<CDB_ATOM_OTERM*> next;
        for (size_t k = 0; k < level.size(); k += 6) {
            std::vector<CDB_ATOM_OTERM*> in(level.begin() + static_cast<long>(k),
                                            level.begin() + static_cast<long>(std::min(k + 6, level.size())));
            next.push_back(n.lut(p + "t" + std::to_string(cell++), in));
        }
        level = next;
    }
    s.out = n.ff(p + "q", level[0]);
    return s;
}

void BM_Backward(benchmark::State& state)
{
    const int vars = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    NET net;
    std::vector<SEARCH> searches;
    for (int i = 0; i < count; ++i) searches.push_back(l_search(net, i, vars));
    for (auto _ : state) {
        for (const SEARCH& s : searches) {
            RTM_INIT_COND_BDD_VISITOR<BDD_KBDD> v;
            RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::VALUE_MAP support, outputs;
            RTM_POWER_UP_OTERM_MAP result;
            bool ok = v.build_oterm_support_map(s.inputs, support);
            ok = ok && v.dfs_visit_output_oterms({{s.out, true}}, support, outputs);
            if (ok) {
                BDD_KBDD product = v.get_true();
                v.build_product_bdd_from_map(product, outputs, {{s.out, true}});
                ok = v.extract_sat_assignment(product, support, result);
            }
            if (!ok) state.SkipWithError("failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["kernel_nodes"] = BDD_KBDD_MGR::kernel_node_count();
}
BENCHMARK(BM_Backward)
    ->Args({8, 1000})
    ->Args({8, 10000})
    ->Args({40, 1000})
    ->Args({40, 10000})
    ->Args({80, 1000})
    ->Args({80, 10000})
    ->Unit(benchmark::kMillisecond);

// A register ring of `stages` registers, each followed by a buffer, with
// its run state built up to its first unbuilt step; one at a time, the last
// kept to the end of the process.
struct RUN_BENCH
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
};

RUN_BENCH& l_run(int stages)
{
    static auto* s_stages = new int(0);
    static auto* s_bench = new RUN_BENCH;
    RUN_BENCH& b = *s_bench;
    if (*s_stages == stages) return b;
    b.state.reset();
    b.session.reset();
    *s_stages = stages;
    const std::string path = "/tmp/bench_rtm_initial_condition_" + std::to_string(stages) + ".blif";
    {
        std::ofstream out(path);
        out << ".model ring\n.inputs x\n.outputs y\n";
        for (int i = 0; i < stages; ++i) out << ".latch n" << (i + stages - 1) % stages << " r" << i << " 0\n";
        for (int i = 0; i < stages; ++i) out << ".names r" << i << " n" << i << "\n1 1\n";
        out << ".names n0 y\n1 1\n.end\n";
    }
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    std::remove(path.c_str());
    DESIGN_TIMING timing = design_build_timing(*design);
    b.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    b.state = std::make_unique<RTM_FLOW_STATE>(b.session->design().atoms.get(), &b.session->facade(), nullptr, nullptr);
    try {
        b.state->initialize(&b.session->env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // The build stops at its first unbuilt step, after the dual graph.
    }
    return b;
}

void BM_SetupPowersUpMap(benchmark::State& state)
{
    RUN_BENCH& b = l_run(static_cast<int>(state.range(0)));
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    for (auto _ : state) b.state->setup_powers_up_map();
    const double edges = b.state->dual_graph()->get_num_edges();
    state.counters["edges"] = edges;
    state.counters["ns_per_edge"] = benchmark::Counter(edges * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetupPowersUpMap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The edge of the flip-flop slot of every register, in ring order.
std::vector<unsigned int> l_ff_edges(const RTM_FLOW_STATE& s)
{
    const RTM_DUAL_GRAPH& g = *s.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *s.drix_slot_mgr();
    std::vector<unsigned int> out;
    for (unsigned int e = 0; e < g.get_num_edges(); ++e)
        if (slots.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_type() == RTM_NODE_TYPE_FF)
            out.push_back(e);
    return out;
}

// A Low register moved forward across a buffer onto the next flip-flop:
// evaluated (the node, which the move makes trivial, is taken out of the set
// each time) or across the trivial node.
void l_move(benchmark::State& state, bool trivial)
{
    RUN_BENCH& b = l_run(1000);
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    cfg_set_value("RTM_DRIX_POWER_UP_HIGH", "off");
    RTM_CFG::refresh_all_cfgs();
    b.state->reset_trivial_power_up_rdg_nodes();
    RTM_INIT_COND_ALG alg(b.state.get());
    const std::vector<unsigned int> ffs = l_ff_edges(*b.state);
    std::vector<RES_EDGE_STATE> queues(b.state->dual_graph()->get_num_edges());
    for (unsigned int e : ffs) queues[e].m_q.push_back(QUEUE_POWERS_UP_INFO());
    const unsigned int from = ffs[0], to = ffs[1];
    const unsigned int node = b.state->dual_graph()->get_edge(to).get_src_node_id();
    RTM_POWER_UP_OTERM_MAP input;
    alg.oterm_to_bool_map_insert(from, false, input);
    if (trivial) b.state->trivial_power_up_rdg_nodes()->insert(node);
    for (auto _ : state) {
        if (!trivial) b.state->trivial_power_up_rdg_nodes()->erase(node);
        benchmark::DoNotOptimize(alg.set_forward_initial_condition(input, {}, {to}, queues, node, ""));
    }
    state.SetItemsProcessed(state.iterations());
    cfg_unset_value("RTM_DRIX_POWER_UP_HIGH");
    RTM_CFG::refresh_all_cfgs();
}
void BM_MoveEvaluated(benchmark::State& state) { l_move(state, false); }
void BM_MoveTrivial(benchmark::State& state) { l_move(state, true); }
BENCHMARK(BM_MoveEvaluated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveTrivial)->Unit(benchmark::kMicrosecond);

}  // namespace
