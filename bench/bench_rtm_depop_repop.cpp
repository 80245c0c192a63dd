// Register depopulation: the context's construction, and the candidate
// rules with the chain limit, per register (the counter "ns_per_register"),
// from 1e3 to 1e6 registers: on the generated register pipelines (every
// register behind a LUT of its own: all rejected) and on shift registers
// (all candidates but the two at the pins: the heap and chain walks).
// Repopulation on shift registers with every other register marked, with
// the marks in chains of 100 (the *Chains benches) and, for the router,
// with one register in 1000 marked (BM_RouteAroundFewMarks): the stand-in
// router around the marks per routed sink and per route tree node
// ("ns_per_sink", "ns_per_node"), the repopulation step (solve and
// application) per marked register and tree node ("ns_per_item"), and the
// single-fanout pass on marked registers of k fanouts, alone or in chains
// of 100, per duplicate made ("ns_per_duplicate", with the resident memory
// it adds per duplicate, "rss_bytes_per_duplicate").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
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
#include "host/cut/cut_atom_util.h"
#include "rtm/depop/rtm_depop_atom_mod.h"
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

// The process's resident bytes now.
double l_resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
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

// A shift register with its registers marked and off their sites in runs
// of `chain`, `gap` unmarked registers after each run (chain and gap 1:
// every other register), or, with `fanouts` > 1, registers marked in
// chains of `chain` from r0, each feeding `fanouts` registers of its own
// besides the next of its chain.
std::unique_ptr<DESIGN_SESSION> l_marked_session(int registers, int fanouts, int chain = 1, int gap = 1)
{
    const std::string path = "/tmp/bench_rtm_repop_" + std::to_string(getpid()) + ".blif";
    {
        std::ofstream out(path);
        out << ".model m\n.inputs clk x\n.outputs y\n.latch x r0 re clk 2\n";
        if (fanouts <= 1) {
            for (int i = 1; i < registers; ++i) out << ".latch r" << i - 1 << " r" << i << " re clk 2\n";
            out << ".names r" << registers - 1 << " y\n1 1\n";
        } else {
            out << ".names r0 y\n1 1\n";
            for (int i = 1; i * chain * (fanouts + 1) < registers; ++i)
                for (int j = 0; j < chain; ++j) {
                    const std::string m = "m" + std::to_string(i) + "_" + std::to_string(j);
                    out << ".latch " << (j == 0 ? std::string("r0") : "m" + std::to_string(i) + "_" + std::to_string(j - 1))
                        << " " << m << " re clk 2\n";
                    for (int k = 0; k < fanouts; ++k) out << ".latch " << m << " s" << m << "_" << k << " re clk 2\n";
                }
        }
        out << ".end\n";
    }
    std::unique_ptr<DESIGN> design = blif_import(path, BLIF_IMPORT_OPTIONS(), nullptr);
    std::remove(path.c_str());
    int i = 0;
    for (CDB_ATOM_NODE* atom : design->atoms->nodes()) {
        if (!atom->is_ff()) continue;
        const std::string name = atom->get_string_hpath();
        const bool mark = fanouts <= 1 ? (i++ % (chain + gap) >= gap) : name[0] == 'm';
        if (!mark) continue;
        atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
        atom->set_location(0, -1);
    }
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

void l_route_around_marked_registers(benchmark::State& state, int chain, int gap = 1)
{
    double seconds = 0;
    long runs = 0;
    size_t sinks = 0, nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DESIGN_SESSION> session = l_marked_session(static_cast<int>(state.range(0)), 1, chain, gap);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        design_route_around_marked_registers(session->design());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        sinks = nodes = 0;
        for (const auto& net : session->design().atoms->get_routing().trees()) {
            sinks += net.second.sink_leaf.size();
            nodes += net.second.nodes.size();
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["sinks"] = static_cast<double>(sinks);
    state.counters["ns_per_sink"] = runs == 0 || sinks == 0 ? 0.0 : seconds / runs * 1e9 / static_cast<double>(sinks);
    // Per node of the design's route trees (a chain's routes are long).
    state.counters["ns_per_node"] = runs == 0 || nodes == 0 ? 0.0 : seconds / runs * 1e9 / static_cast<double>(nodes);
}

// Argument: registers.
void BM_RouteAroundMarkedRegisters(benchmark::State& state) { l_route_around_marked_registers(state, 1); }
// The same with the marks in chains of 100. Argument: registers.
void BM_RouteAroundMarkedChains(benchmark::State& state) { l_route_around_marked_registers(state, 100); }
// The same with one register in 1000 marked: few nets change. Argument:
// registers.
void BM_RouteAroundFewMarks(benchmark::State& state) { l_route_around_marked_registers(state, 1, 999); }

void l_repopulate(benchmark::State& state, int chain)
{
    double seconds = 0;
    long runs = 0;
    size_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DESIGN_SESSION> session = l_marked_session(static_cast<int>(state.range(0)), 1, chain);
        design_route_around_marked_registers(session->design());
        const CDB_ATOM_NETLIST& atoms = *session->design().atoms;
        items = static_cast<size_t>(atoms.get_routing().num_nodes());
        for (const CDB_ATOM_NODE* a : atoms.nodes()) items += CUT_ATOM_UTIL::is_drix_marked_reg(a) ? 1 : 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            RTM_DEPOP_ATOM_MOD mod(&session->facade(), session->design().atoms.get(), nullptr);
            std::vector<CDB_ATOM_NODE*> created;
            if (!mod.repopulate(created)) state.SkipWithError("repopulation failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["ns_per_item"] = runs == 0 || items == 0 ? 0.0 : seconds / runs * 1e9 / static_cast<double>(items);
}

// Argument: registers.
void BM_Repopulate(benchmark::State& state) { l_repopulate(state, 1); }
// The same with the marks in chains of 100. Argument: registers.
void BM_RepopulateChains(benchmark::State& state) { l_repopulate(state, 100); }

// Arguments: registers, fanouts per marked register, marked registers per
// chain (1 when not given).
void BM_SingleFanoutPass(benchmark::State& state)
{
    double seconds = 0;
    long runs = 0;
    size_t duplicates = 0;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DESIGN_SESSION> session =
            l_marked_session(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                             state.range(2) > 0 ? static_cast<int>(state.range(2)) : 1);
        const double resident = l_resident_bytes();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            RTM_DEPOP_ATOM_MOD mod(&session->facade(), session->design().atoms.get(), nullptr);
            duplicates = mod.enforce_single_fanout_drix_topology().size();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        grown += l_resident_bytes() - resident;
        session.reset();
        state.ResumeTiming();
    }
    state.counters["duplicates"] = static_cast<double>(duplicates);
    state.counters["ns_per_duplicate"] =
        runs == 0 || duplicates == 0 ? 0.0 : seconds / runs * 1e9 / static_cast<double>(duplicates);
    // Resident memory the pass added, per duplicate.
    state.counters["rss_bytes_per_duplicate"] =
        runs == 0 || duplicates == 0 ? 0.0 : grown / runs / static_cast<double>(duplicates);
}

}  // namespace

BENCHMARK(BM_RouteAroundMarkedRegisters)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteAroundMarkedChains)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
// A fixed count of runs: the step is short next to the design's set-up.
BENCHMARK(BM_RouteAroundFewMarks)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repopulate)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepopulateChains)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleFanoutPass)
    ->Args({1000, 2, 0})
    ->Args({10000, 2, 0})
    ->Args({10000, 8, 0})
    ->Args({100000, 8, 0})
    ->Args({1000000, 8, 0})
    ->Args({10000, 2, 100})
    ->Args({100000, 2, 100})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepopulationContext)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepopulationRules)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(-1000)
    ->Arg(-10000)
    ->Arg(-100000)
    ->Arg(-1000000)
    ->Unit(benchmark::kMillisecond);
