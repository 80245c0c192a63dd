/*
 * Records nested phases with their wall time, CPU time and peak memory, and can drive them from
 * the engine's profile bins. m_phases keeps the phases in the order begun, and m_open is a stack
 * of indices into it, so end and step act on the innermost one. GEN_ENGINE_PHASES listens to the
 * bins: those in its table begin and end phases, and each closed iteration bin becomes a step. It
 * holds the timer by reference, so the timer must outlive it.
 */
#include "host/gen/gen_phase_timer.h"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "host/gen/gen_profile_bins_listener.h"
#include "host/gen/gen_stopwatch.h"

unsigned long long gen_peak_resident_bytes()
{
    std::ifstream in("/proc/self/status");
    // The kernel gives VmHWM in kB, so 2048 becomes 2097152 bytes; strtoull skips the blanks after
    // the colon and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024ull;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<unsigned long long>(usage.ru_maxrss) * 1024ull;
}

GEN_PHASE_TIMER::GEN_PHASE_TIMER() : m_start(CLOCK::now()) {}

double GEN_PHASE_TIMER::elapsed() const { return std::chrono::duration<double>(CLOCK::now() - m_start).count(); }

void GEN_PHASE_TIMER::begin(const std::string& name)
{
    GEN_PHASE phase;
    phase.name = name;
    phase.depth = static_cast<int>(m_open.size());
    // Depth and parents are taken before this phase is pushed, so it does not count itself: with
    // two phases open, it gets depth 2 and two parents.
    for (const auto& open : m_open) phase.parents.push_back(m_phases[open.first].name);
    phase.begin = elapsed();
    // Stores the index the phase gets from the push_back below; a pointer would not survive the
    // vector's growth.
    m_open.emplace_back(m_phases.size(), gen_process_cpu_seconds());
    m_phases.push_back(std::move(phase));
}

// Sets the totals since the phase began. The CPU start is read from m_open.back(), so the phase
// must be the innermost one and still on the stack.
void GEN_PHASE_TIMER::l_fill(GEN_PHASE& phase, double now) const
{
    phase.seconds = now - phase.begin;
    phase.cpu_seconds = gen_process_cpu_seconds() - m_open.back().second;
    phase.peak_bytes = gen_peak_resident_bytes();
}

void GEN_PHASE_TIMER::end()
{
    if (m_open.empty()) return;
    GEN_PHASE& phase = m_phases[m_open.back().first];
    l_fill(phase, elapsed());
    phase.ended = true;
    // Popped after l_fill has used the entry but before the listener runs, so current() called
    // from there names the enclosing phase.
    m_open.pop_back();
    if (m_listener) m_listener(phase, GEN_PHASE_EVENT_END);
}

void GEN_PHASE_TIMER::end_all()
{
    while (!m_open.empty()) end();
}

void GEN_PHASE_TIMER::step(const std::string& what)
{
    if (m_open.empty()) return;
    GEN_PHASE& phase = m_phases[m_open.back().first];
    phase.step = what;
    ++phase.steps;
    l_fill(phase, elapsed());
    if (m_listener) m_listener(phase, GEN_PHASE_EVENT_STEP);
}

std::string GEN_PHASE_TIMER::current() const
{
    return m_open.empty() ? std::string() : m_phases[m_open.back().first].name;
}

namespace {

// The engine's profile bins that stand for its main phases. The
// resolution and conversion inside each iteration count in "solve"; after
// the iterations come the final resolution (in the flows that run one) and
// the conversion of the solution into the atom netlist.
const std::map<std::string, std::string>& l_engine_phase_bins()
{
    static const std::map<std::string, std::string> bins = {
        {"RTM_FLOW_STATE::initialize", "run-state build"}, {"run_retiming_algorithm", "solve"},
        {"apply_final_resolution", "resolution"},          {"apply_changes_to_atom_netlist", "conversion"},
        {"rtm_post_retiming_reporting", "report"},
    };
    return bins;
}

// The bin of one retiming iteration: "retiming iterations", or
// "retiming iteration N" when the engine names one per iteration.
bool l_is_iteration_bin(const char* name) { return std::strncmp(name, "retiming iteration", 18) == 0; }

}  // namespace

GEN_ENGINE_PHASES::GEN_ENGINE_PHASES(GEN_PHASE_TIMER& timer, std::function<int()> progress)
    : m_timer(timer),
      m_progress(std::move(progress))
{
    gen_profile_bins_set_listener([this](const char* name, bool opened) {
        // An iteration counts when its bin closes, and only inside an open engine phase. Its
        // opening falls through to the table, which has no such name, and is ignored.
        if (!opened && l_is_iteration_bin(name) && !m_bins.empty()) {
            std::string what = "iteration " + std::to_string(++m_iterations);
            // Without a progress function the percentage is -1 and left out; with one, a step
            // reads like "iteration 3, 40%".
            const int percent = m_progress ? m_progress() : -1;
            if (percent >= 0) what += ", " + std::to_string(percent) + "%";
            m_timer.step(what);
            return;
        }
        const auto it = l_engine_phase_bins().find(name);
        if (it == l_engine_phase_bins().end()) return;
        if (opened) {
            m_bins.push_back(it->first);
            m_timer.begin(it->second);
        } else if (!m_bins.empty() && m_bins.back() == it->first) {
            // Only a close that matches the innermost recorded bin ends a phase, so the close of a
            // bin opened before the listener was set does not pop another bin's entry.
            m_bins.pop_back();
            m_timer.end();
        }
    });
}

GEN_ENGINE_PHASES::~GEN_ENGINE_PHASES()
{
    // The listener captured this, so it is removed before the members go; then phases whose bins
    // have not closed are ended.
    gen_profile_bins_set_listener(nullptr);
    for (; !m_bins.empty(); m_bins.pop_back()) m_timer.end();
}
