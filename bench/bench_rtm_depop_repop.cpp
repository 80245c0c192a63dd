// Register depopulation: the context's construction, and the candidate
// rules with the chain limit, per register (the counter "ns_per_register"),
// from 1e3 to 1e5 registers: on the generated register pipelines (every
// register behind a LUT of its own: all rejected) and on shift registers
// (all candidates but the two at the pins: the heap and chain walks).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cdb/cdb_atom.h"
#include "host/cga/cga.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/depop/rtm_depopulation.h"

namespace {

// A shift register of `registers` registers from input x to output y.
std::string l_write_shift_register_blif(int registers)
{
    const std::string path = "/tmp/bench_rtm_depop_" + std::to_string(getpid()) + "_" + std::to_string(registers) +
                             ".blif";
    std::ofstream out(path);
    out << ".model sr\n.inputs clk x\n.outputs y\n.latch x r0 re clk 0\n";
    for (int i = 1; i < registers; ++i) out << ".latch r" << i - 1 << " r" << i << " re clk 0\n";
    out << ".names r" << registers - 1 << " y\n1 1\n.end\n";
    return path;
}

// One open session at a time: the one of the last design asked for, with
// its flip-flops off their sites and don't-care at power-up, as the
// placement stage asks for depopulation. A negative size is a shift
// register.
DESIGN_SESSION& l_session(int stages)
{
    static std::unique_ptr<DESIGN_SESSION> s_session;
    static int s_stages = 0;
    if (s_stages != stages) {
        s_session.reset();
        const std::string path = stages < 0 ? l_write_shift_register_blif(-stages) : bench_write_generated_blif(stages);
        std::unique_ptr<DESIGN> design = blif_import(path, BLIF_IMPORT_OPTIONS(), nullptr);
        std::remove(path.c_str());
        for (CDB_ATOM_NODE* atom : design->atoms->nodes()) {
            if (!atom->is_ff()) continue;
            atom->set_location_index(-1);
            cga_current_interface()->set_bool(atom, CGA_SETTING_POWER_UP_DONT_CARE, true);
        }
        DESIGN_TIMING timing = design_build_timing(*design);
        s_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        s_stages = stages;
    }
    return *s_session;
}

int l_num_registers(DESIGN_SESSION& session)
{
    int n = 0;
    for (const CDB_ATOM_NODE* atom : session.design().atoms->nodes()) n += atom->is_ff() ? 1 : 0;
    return n;
}

std::unique_ptr<RTM_DEPOPULATION> l_context(DESIGN_SESSION& session)
{
    return std::make_unique<RTM_DEPOPULATION>(&session.facade(), session.design().atoms.get(),
                                              session.env().get_amm_atom_mod_utility(),
                                              tdc_get_atom_netlist_taint_manager());
}

// Argument: registers.
void BM_DepopulationContext(benchmark::State& state)
{
    DESIGN_SESSION& session = l_session(static_cast<int>(state.range(0)));
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<RTM_DEPOPULATION> depop = l_context(session);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        depop.reset();
    }
    const int registers = l_num_registers(session);
    state.counters["registers"] = registers;
    state.counters["ns_per_register"] = runs == 0 ? 0.0 : seconds / runs * 1e9 / registers;
}

// The don't-touch pass, the candidate test of every register, the heap and
// the chain limit (nothing stays marked). Argument: registers (negative: a
// shift register).
void BM_DepopulationRules(benchmark::State& state)
{
    DESIGN_SESSION& session = l_session(static_cast<int>(state.range(0)));
    double seconds = 0;
    long runs = 0;
    size_t accepted = 0;
    for (auto _ : state) {
        std::unique_ptr<RTM_DEPOPULATION> depop = l_context(session);
        std::vector<CDB_ATOM_NODE*> chosen;
        const auto start = std::chrono::steady_clock::now();
        depop->collect_dont_touch_rules_on_atoms();
        depop->collect_drix_candidates(false, false);
        depop->create_priority_queue_from_candidates();
        depop->apply_chain_length_limit_from_prio_queue(&chosen);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        accepted = chosen.size();
    }
    const int registers = l_num_registers(session);
    state.counters["registers"] = registers;
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["ns_per_register"] = runs == 0 ? 0.0 : seconds / runs * 1e9 / registers;
}

}  // namespace

BENCHMARK(BM_DepopulationContext)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepopulationRules)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(-1000)
    ->Arg(-10000)
    ->Arg(-100000)
    ->Unit(benchmark::kMillisecond);
