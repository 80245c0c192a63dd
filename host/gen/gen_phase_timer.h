// Host phase timer: the phases of one run, each with its wall and CPU
// seconds and the process's peak resident memory at its end. A phase begun
// while another is open is nested under it. One list serves the
// command-line host's progress lines and the benchmarks' phase tables.
//
// Calling thread only: the thread that made the timer begins, steps and
// ends its phases.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The process's peak resident memory so far, bytes (VmHWM of
// /proc/self/status, else the rusage maximum).
unsigned long long gen_peak_resident_bytes();

struct GEN_PHASE
{
    std::string name;
    // 0 at the top; a nested phase is one deeper than the phase it is in.
    int depth = 0;
    // The names of the phases it is in, outermost first.
    std::vector<std::string> parents;
    // Wall seconds from the timer's start to the phase's begin.
    double begin = 0.0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    unsigned long long peak_bytes = 0;
    // The last step the phase was told (step()), empty for none.
    std::string step;
    int steps = 0;
    bool ended = false;
};

enum GEN_PHASE_EVENT
{
    GEN_PHASE_EVENT_STEP,
    GEN_PHASE_EVENT_END,
};

class GEN_PHASE_TIMER
{
public:
    // Told of each step and each end, with the phase as it stands then
    // (a step: seconds and memory so far).
    using LISTENER = std::function<void(const GEN_PHASE& phase, GEN_PHASE_EVENT event)>;

    GEN_PHASE_TIMER();
    GEN_PHASE_TIMER(const GEN_PHASE_TIMER&) = delete;
    GEN_PHASE_TIMER& operator=(const GEN_PHASE_TIMER&) = delete;

    void set_listener(LISTENER listener) { m_listener = std::move(listener); }

    void begin(const std::string& name);
    // Ends the innermost open phase; nothing when none is open.
    void end();
    // Ends every open phase, innermost first.
    void end_all();
    // A step of the innermost open phase ("iteration 3"); nothing when none
    // is open.
    void step(const std::string& what);
    // The name of the innermost open phase, empty for none.
    std::string current() const;

    // Every phase begun so far, in the order they began (open ones not
    // ended yet).
    const std::vector<GEN_PHASE>& phases() const { return m_phases; }
    // Wall seconds since the timer was made.
    double elapsed() const;

    // Begins a phase and ends it on every way out of the scope.
    class SCOPE
    {
    public:
        SCOPE(GEN_PHASE_TIMER& timer, const std::string& name) : m_timer(timer) { m_timer.begin(name); }
        ~SCOPE() { m_timer.end(); }
        SCOPE(const SCOPE&) = delete;
        SCOPE& operator=(const SCOPE&) = delete;

    private:
        GEN_PHASE_TIMER& m_timer;
    };

private:
    void l_fill(GEN_PHASE& phase, double now) const;

    using CLOCK = std::chrono::steady_clock;
    CLOCK::time_point m_start;
    std::vector<GEN_PHASE> m_phases;
    // Per open phase, innermost last: its index and CPU seconds at begin.
    std::vector<std::pair<size_t, double>> m_open;
    LISTENER m_listener;
};

// While it lives, the engine's profile bins of its main phases, opened on
// the calling thread, become phases of the timer: "run-state build",
// "solve" (the iterations with their resolutions; each iteration a step,
// "iteration N", with the compile's progress in percent when `progress`
// gives one, -1 for none), "resolution" (the final one, in the flows that
// run it), "conversion" (the solution into the atom netlist) and "report",
// nested as the bins are.
class GEN_ENGINE_PHASES
{
public:
    GEN_ENGINE_PHASES(GEN_PHASE_TIMER& timer, std::function<int()> progress = nullptr);
    ~GEN_ENGINE_PHASES();
    GEN_ENGINE_PHASES(const GEN_ENGINE_PHASES&) = delete;
    GEN_ENGINE_PHASES& operator=(const GEN_ENGINE_PHASES&) = delete;

private:
    GEN_PHASE_TIMER& m_timer;
    std::function<int()> m_progress;
    // Per open phase the bin that began it, innermost last.
    std::vector<std::string> m_bins;
    int m_iterations = 0;
};
