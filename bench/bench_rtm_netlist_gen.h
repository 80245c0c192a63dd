// Designs of the build benchmarks: the largest bundled example and
// generated register pipelines, each loaded once per program with its host
// timing netlist; and the parallel/serial time ratio of one design.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/design/design.h"
#include "tests/support/rtm_test_many_clocks_design.h"

struct BENCH_DESIGN
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;
};

// Writes a BLIF design of `stages` registers on one clock, each feeding a
// chain of four two-input LUTs (the second input from the previous stage's
// chain) into the next register: about 38 timing edges per stage. The
// second inputs form one register-free side chain through every stage, so
// each register reaches every later one and the paths grow with the square
// of the stage count. With `window` above 0 the side chain restarts at input
// x every `window` stages: paths stay within a window and grow linearly.
// With `broadcasts` (up to 4) registers b0, b1, ... loaded from x, LUT k of
// every stage also reads bk: each is a signal of fan-out `stages`.
// Returns its path; the caller removes the file.
inline std::string bench_write_generated_blif(int stages, int window = 0, int broadcasts = 0)
{
    const std::string path = "/tmp/bench_rtm_gen_" + std::to_string(getpid()) + "_" + std::to_string(stages) + "_" +
                             std::to_string(window) + "_" + std::to_string(broadcasts) + ".blif";
    std::ofstream out(path);
    out << ".model gen\n.inputs clk x\n.outputs y\n";
    for (int i = 0; i < stages; ++i) out << ".latch c" << (i + stages - 1) % stages << "_3 r" << i << " re clk 0\n";
    for (int k = 0; k < broadcasts && k < 4; ++k) out << ".latch x b" << k << " re clk 0\n";
    for (int i = 0; i < stages; ++i) {
        const bool restart = i == 0 || (window > 0 && i % window == 0);
        const std::string other = restart ? std::string("x") : "c" + std::to_string(i - 1) + "_1";
        for (int k = 0; k < 4; ++k) {
            const std::string in =
                k == 0 ? "r" + std::to_string(i) : "c" + std::to_string(i) + "_" + std::to_string(k - 1);
            const bool broadcast = k < broadcasts;
            out << ".names " << in << " " << other;
            if (broadcast) out << " b" << k;
            out << " c" << i << "_" << k << "\n" << (k == 0 ? "11" : "10") << (broadcast ? "1" : "") << " 1\n";
        }
    }
    out << ".names c" << stages - 1 << "_3 y\n1 1\n.end\n";
    return path;
}

// Writes a BLIF design of `stages` register stages on one clock, cut into
// open chains of `chain_length` stages from input x to an output of their
// own. A stage's register r feeds a LUT a (with the previous stage's
// register), a fans out to a chain of `luts` - 2 one-input LUTs and to the
// last LUT c, which joins the chain's end and feeds the next register. Every
// fourth register holds itself through a LUT of its own (a feedback loop of
// one register), and with `comb_loops` every eighth stage adds a pair of
// LUTs that drive each other between its a and c. Returns its path; the
// caller removes the file.
inline std::string bench_write_resolution_blif(int stages, int chain_length, int luts, bool comb_loops)
{
    const std::string path = "/tmp/bench_rtm_res_" + std::to_string(getpid()) + "_" + std::to_string(stages) + "_" +
                             std::to_string(luts) + ".blif";
    const int chains = (stages + chain_length - 1) / chain_length;
    std::ofstream out(path);
    out << ".model res\n.inputs clk x\n.outputs";
    for (int k = 0; k < chains; ++k) out << " y" << k;
    out << "\n";
    for (int i = 0; i < stages; ++i) {
        const std::string n = std::to_string(i);
        const bool first = i % chain_length == 0;
        const std::string in = first ? std::string("x") : "c" + std::to_string(i - 1);
        if (i % 4 == 3) {
            out << ".latch f" << n << " r" << n << " re clk 0\n";
            out << ".names " << in << " r" << n << " f" << n << "\n10 1\n01 1\n";
        } else {
            out << ".latch " << in << " r" << n << " re clk 0\n";
        }
        const std::string prev = first ? std::string("x") : "r" + std::to_string(i - 1);
        out << ".names r" << n << " " << prev << " a" << n << "\n11 1\n";
        std::string tail = "a" + n;
        for (int k = 0; k + 2 < luts; ++k) {
            const std::string next = "b" + n + "_" + std::to_string(k);
            out << ".names " << tail << " " << next << "\n0 1\n";
            tail = next;
        }
        if (comb_loops && i % 8 == 5) {
            // l0 = a & !l1, l1 = l0 | tail: l0 and l1 drive each other.
            out << ".names a" << n << " l1_" << n << " l0_" << n << "\n10 1\n";
            out << ".names l0_" << n << " " << tail << " l1_" << n << "\n1- 1\n-1 1\n";
            tail = "l1_" + n;
        }
        out << ".names a" << n << " " << tail << " c" << n << "\n11 1\n00 1\n";
        if (i % chain_length == chain_length - 1 || i == stages - 1)
            out << ".names c" << n << " y" << i / chain_length << "\n1 1\n";
    }
    out << ".end\n";
    return path;
}

// The largest bundled example (stages 0) or the generated design of that
// many stages, loaded on first use.
inline const BENCH_DESIGN& bench_design(int stages)
{
    static std::mutex s_lock;
    static std::map<int, BENCH_DESIGN> s_built;
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = s_built.find(stages);
    if (it != s_built.end()) return it->second;
    BENCH_DESIGN b;
    const std::string path =
        stages == 0 ? std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif" : bench_write_generated_blif(stages);
    b.design = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    if (stages != 0) std::remove(path.c_str());
    // As an open design has them.
    b.design->atoms->assign_instance_names();
    b.timing = design_build_timing(*b.design);
    return s_built.emplace(stages, std::move(b)).first->second;
}

// Records the serial seconds per build of a design, or, for a parallel run,
// reports the counter "parallel_over_serial" against the serial run of the
// same design.
inline void bench_parallel_ratio(benchmark::State& state, int stages, bool parallel, double seconds_per_build)
{
    static std::map<int, double> s_serial_seconds;
    if (!parallel) {
        s_serial_seconds[stages] = seconds_per_build;
        return;
    }
    auto it = s_serial_seconds.find(stages);
    if (it != s_serial_seconds.end() && it->second > 0)
        state.counters["parallel_over_serial"] = seconds_per_build / it->second;
}

// Writes the design of rtm_test_many_clocks_blif (`clocks` one-register
// clock domains, loops of `luts` LUTs) and returns its path; the caller
// removes the file.
inline std::string bench_write_many_clocks_blif(int clocks, int luts)
{
    const std::string path =
        "/tmp/bench_rtm_clocks_" + std::to_string(getpid()) + "_" + std::to_string(clocks) + ".blif";
    std::ofstream(path) << rtm_test_many_clocks_blif(clocks, luts);
    return path;
}
