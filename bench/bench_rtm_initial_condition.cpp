// The power-up computation: forward evaluations of cones at the limits (30
// six-input LUT cells, 28 levels), one per distinct cone, and backward
// searches over 8, 40 and 80 variables, from 1e3 to 1e4 computations in one
// process. Reports the time per computation and, for the backward search,
// the kernel's node count after the batch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/bdd/bdd_kbdd.h"
#include "host/cdb/cdb_atom.h"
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

}  // namespace
