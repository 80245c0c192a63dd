// Designs for the prediction benches: generated unbalanced register rings
// of about 1e4, 1e5 and 1e6 timing edges at a clock they fail, and a BLIF
// of the caller's (RTM_BENCH_DESIGN, with RTM_BENCH_CLOCK=NAME=PS for its
// clock).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"

// A ring of `stages` registers on one clock whose stages alternate between
// six and two two-input LUTs (the second input from the previous stage's
// register), so that retiming has slack to move: about 21 timing edges per
// stage. Returns its path; the caller removes the file.
inline std::string bench_racad_write_unbalanced_blif(int stages)
{
    const std::string path =
        "/tmp/bench_rtm_racad_" + std::to_string(getpid()) + "_" + std::to_string(stages) + ".blif";
    std::ofstream out(path);
    out << ".model gen\n.inputs clk x\n.outputs y\n";
    std::vector<int> luts(static_cast<size_t>(stages));
    for (int i = 0; i < stages; ++i) luts[static_cast<size_t>(i)] = i % 2 == 0 ? 6 : 2;
    for (int i = 0; i < stages; ++i) {
        const int prev = (i + stages - 1) % stages;
        out << ".latch c" << prev << "_" << luts[static_cast<size_t>(prev)] - 1 << " r" << i << " re clk 0\n";
    }
    for (int i = 0; i < stages; ++i) {
        const std::string other = i == 0 ? std::string("x") : "r" + std::to_string(i - 1);
        out << ".names r" << i << " " << other << " c" << i << "_0\n11 1\n";
        for (int k = 1; k < luts[static_cast<size_t>(i)]; ++k)
            out << ".names c" << i << "_" << k - 1 << " " << other << " c" << i << "_" << k << "\n10 1\n";
    }
    out << ".names c" << stages - 1 << "_" << luts.back() - 1 << " y\n1 1\n.end\n";
    return path;
}

inline std::unique_ptr<DESIGN_SESSION> bench_racad_open(const std::string& path, const BLIF_IMPORT_OPTIONS& options)
{
    std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
    design->atoms->assign_instance_names();
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// The one open design: the host holds one session at a time, so opening
// another closes the one before (`key` names the design).
inline DESIGN_SESSION* bench_racad_session(const std::string& key,
                                           const std::function<std::unique_ptr<DESIGN_SESSION>()>& open)
{
    static auto* s_key = new std::string();
    static auto* s_session = new std::unique_ptr<DESIGN_SESSION>();
    if (*s_session && *s_key == key) return s_session->get();
    s_session->reset();
    *s_session = open();
    *s_key = key;
    return s_session->get();
}

// The generated ring of about `edges_k` thousand timing edges.
inline DESIGN_SESSION& bench_racad_ring_session(int edges_k)
{
    return *bench_racad_session("ring " + std::to_string(edges_k), [edges_k] {
        const int stages = std::max(2, edges_k * 1000 / 21 / 2 * 2);
        const std::string path = bench_racad_write_unbalanced_blif(stages);
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods = {{"clk", 300}};
        std::unique_ptr<DESIGN_SESSION> s = bench_racad_open(path, options);
        std::remove(path.c_str());
        return s;
    });
}

// The caller's design, null when RTM_BENCH_DESIGN is not set.
inline DESIGN_SESSION* bench_racad_given_session()
{
    const char* path = std::getenv("RTM_BENCH_DESIGN");
    if (path == nullptr || *path == '\0') return nullptr;
    return bench_racad_session(path, [path] {
        BLIF_IMPORT_OPTIONS options;
        if (const char* clock = std::getenv("RTM_BENCH_CLOCK"); clock != nullptr) {
            const std::string text = clock;
            const size_t eq = text.find('=');
            if (eq != std::string::npos) options.clock_periods[text.substr(0, eq)] = std::atoi(text.c_str() + eq + 1);
        }
        return bench_racad_open(path, options);
    });
}
