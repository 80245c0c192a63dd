// Host atom edits as the atom manager makes them for each register it
// inserts: a synthesized instance name beside the base atom's, a flip-flop
// atom of that name with its output term, its clock and data inputs, the
// data input connected to the base atom's output and one sink of that output
// moved to the new register. The netlist holds a loaded design's worth of
// named atoms first (two names per atom in the name table, whose lookups
// then miss the caches as in a real design); the bases are visited in
// blocks of consecutive atoms, the blocks in a scattered order. The argument
// is the number of registers made, one per base atom.
//
// Counters: records, seconds_per_record (the room reserved up front, as the
// atom manager does, included) and thread_cpu_seconds (the calling thread's
// processor time over the edits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/hdb/hdb.h"

namespace {

double l_thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A design of `atoms` named LUTs under a few hundred hierarchy blocks, each
// LUT's output driving the next LUT's first input.
struct L_DESIGN
{
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = std::make_unique<CDB_ATOM_NETLIST>();
    std::vector<CDB_ATOM_NODE*> luts;
};

std::unique_ptr<L_DESIGN> l_make_design(size_t atoms)
{
    auto design = std::make_unique<L_DESIGN>();
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    const std::string* in = cdb_intern_port_name("datab");
    const std::string* out = cdb_intern_port_name("combout");
    CDB_ATOM_OTERM* previous = nullptr;
    for (size_t i = 0; i < atoms; ++i) {
        const std::string path =
            "top|core_" + std::to_string(i % 331) + "|stage_" + std::to_string(i / 331) + "|lut_comb";
        CDB_ATOM_NODE* lut = netlist.create_atom(CDB_ATOM_KIND_LUT, path);
        HDB_INSTANCE_NAME* name = netlist.get_name_table().get_or_create(path);
        lut->set_instance_name(name);
        // A second name per atom, as the design's nets give.
        netlist.get_name_table().get_or_create(path + "~net");
        CDB_ATOM_ITERM* sink = netlist.add_iterm(lut, DB_IPORT_DATAB, 0, in);
        CDB_ATOM_OTERM* oterm = netlist.add_oterm(lut, DB_OPORT_COMBOUT, 0, out);
        oterm->set_instance_name(name);
        if (previous != nullptr) netlist.connect(previous, sink);
        previous = oterm;
        design->luts.push_back(lut);
    }
    return design;
}

void BM_InsertRegisterAtoms(benchmark::State& state)
{
    const size_t records = static_cast<size_t>(state.range(0));
    const KSYM reg_out = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(DB_OPORT_REG_OUT);
    const std::string* clk = cdb_intern_port_name("clk");
    const std::string* d = cdb_intern_port_name("d");
    double seconds = 0;
    double thread_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<L_DESIGN> design = l_make_design(records + 1);
        constexpr size_t block = 256;
        std::vector<size_t> blocks((records + block - 1) / block);
        std::iota(blocks.begin(), blocks.end(), size_t{0});
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937_64(7));
        std::vector<size_t> order;
        order.reserve(records);
        for (const size_t b : blocks)
            for (size_t at = b * block; at < std::min(records, (b + 1) * block); ++at) order.push_back(at);
        AMM_ATOM_MOD_UTILITY amu;
        CDB_ATOM_NETLIST* netlist = design->netlist.get();
        std::vector<CDB_ATOM_ITERM*> moved;
        state.ResumeTiming();
        const double thread_start = l_thread_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        netlist->reserve(records, 2 * records, records, true);
        netlist->get_name_table().reserve(records, true);
        for (const size_t at : order) {
            CDB_ATOM_NODE* base = design->luts[at];
            HDB_INSTANCE_NAME* name = HDB_INSTANCE_NAME::create_synthesized_name(base->get_instance_name(),
                                                                                 "~DRIX_REG_dff", false, true, nullptr);
            CDB_ATOM_NODE* ff = amu.create_atom(31, reg_out, name, netlist);
            netlist->add_iterm(ff, DB_IPORT_CLK, 0, clk);
            CDB_ATOM_ITERM* ff_d = netlist->add_iterm(ff, DB_IPORT_D, 0, d);
            CDB_ATOM_OTERM* driver = base->oterms()[0].get();
            driver->insert_fanout(ff_d);
            moved.assign(1, design->luts[at + 1]->iterms()[0].get());
            amu.move_fanouts(moved, driver, ff->oterms()[0].get(), false);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        thread_seconds = l_thread_cpu_seconds() - thread_start;
        benchmark::DoNotOptimize(netlist->num_atoms());
        state.PauseTiming();
        design.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["seconds_per_record"] = seconds / static_cast<double>(records);
    state.counters["thread_cpu_seconds"] = thread_seconds;
}
BENCHMARK(BM_InsertRegisterAtoms)->Arg(100000)->Arg(1500000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
