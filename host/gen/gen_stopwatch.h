// Host stopwatch: wall-clock time on a steady clock and the process's CPU
// time (every thread).
//
// Constructed running or stopped; `lap()` gives the wall seconds since the
// last start or lap and restarts the lap, `elapsed()` the seconds since the
// last start without restarting anything, `cpu_elapsed()` the CPU seconds
// over the same span. The second constructor argument is the host's kind
// flags, kept for `get_flags()`.
#pragma once

#include <chrono>

// CPU seconds the process has used so far, every thread.
double gen_process_cpu_seconds();

class GEN_STOPWATCH
{
public:
    GEN_STOPWATCH(bool start, int flags);

    void start();
    void stop();
    bool is_running() const { return m_running; }
    int get_flags() const { return m_flags; }

    // Wall seconds since the last start or lap (0 when stopped); restarts
    // the lap.
    double lap();
    // Wall seconds since the last start, up to the stop when stopped.
    double elapsed() const;
    // Process CPU seconds since the last start, up to the stop when stopped.
    double cpu_elapsed() const;

private:
    using CLOCK = std::chrono::steady_clock;
    CLOCK::time_point m_start;
    CLOCK::time_point m_lap;
    CLOCK::time_point m_stop;
    double m_cpu_start = 0.0;
    double m_cpu_stop = 0.0;
    int m_flags;
    bool m_running = false;
};
