// Post-fit run states of the engine benchmarks: a design opened through the
// host's design session and a flow state built on it as far as the engine
// goes. One run state is kept at a time (the large ones need much memory),
// built on first use of its key and reused by every benchmark of that key;
// register the benchmarks of one design next to each other.
#pragma once

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"

struct BENCH_RUN_STATE
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
    // What the build stopped at: the internal error's expression or the
    // text of another exception; empty when initialize returned.
    std::string build_stop;
    double build_seconds = 0;         // design load, timing netlist(s) and initialize
    double timing_build_seconds = 0;  // the timing netlist alone
    // The same timing build under a claim of one thread (when asked for).
    double one_thread_timing_build_seconds = 0;
};

// How a run state is built.
struct BENCH_RUN_STATE_SETUP
{
    // The design file; called once per build.
    std::function<std::string()> make_path;
    // The file is the benchmark's own: removed once loaded.
    bool remove_file = false;
    // Options set (after clearing all others) for the build.
    std::vector<std::pair<std::string, std::string>> options;
    // Leave the options set after the build; otherwise they are cleared
    // again and the engine's options refreshed.
    bool keep_options = false;
    // Also time the timing build on one thread, before the one kept (and
    // within build_seconds).
    bool time_one_thread_build = false;
};

// The build ran to its end.
inline bool bench_run_state_complete(const BENCH_RUN_STATE& r) { return r.build_stop.empty(); }

// The run state of `key`, built with `setup` when another key (or none) is
// held. Kept to the end of the process: run states must not outlive the
// host's own statics, which static destruction order would not promise.
inline BENCH_RUN_STATE& bench_run_state(const std::string& key, const BENCH_RUN_STATE_SETUP& setup)
{
    static auto* s_key = new std::string;
    static auto* s_state = new BENCH_RUN_STATE;
    BENCH_RUN_STATE& r = *s_state;
    if (*s_key == key) return r;
    r.state.reset();
    r.session.reset();
    r.build_stop.clear();
    r.timing_build_seconds = 0;
    r.one_thread_timing_build_seconds = 0;
    *s_key = key;
    cfg_clear_all();
    for (const auto& option : setup.options) cfg_set_value(option.first.c_str(), option.second.c_str());
    RTM_CFG::refresh_all_cfgs();
    const auto start = std::chrono::steady_clock::now();
    const std::string path = setup.make_path();
    try {
        std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
        if (setup.remove_file) std::remove(path.c_str());
        if (setup.time_one_thread_build) {
            PUT_SCOPED_PARALLEL_CLAIM one_thread(1, 0, false);
            const auto one_start = std::chrono::steady_clock::now();
            design_build_timing(*design);
            r.one_thread_timing_build_seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - one_start).count();
            // Its memory goes back, so that the build kept starts on fresh
            // pages as it does without this one.
            mem_release_free_heap();
        }
        const auto timing_start = std::chrono::steady_clock::now();
        DESIGN_TIMING timing = design_build_timing(*design);
        r.timing_build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - timing_start).count();
        r.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        r.state =
            std::make_unique<RTM_FLOW_STATE>(r.session->design().atoms.get(), &r.session->facade(), nullptr, nullptr);
        r.state->initialize(&r.session->env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        r.build_stop = e.expression();
    } catch (const std::exception& e) {
        // A design the stand-in cannot read.
        if (setup.remove_file) std::remove(path.c_str());
        r.build_stop = e.what();
    }
    r.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!setup.keep_options) {
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }
    return r;
}
