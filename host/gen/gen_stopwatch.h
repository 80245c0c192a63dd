// Host stopwatch: wall-clock time on a steady clock.
//
// Constructed running or stopped; `lap()` gives the wall seconds since the
// last start or lap and restarts the lap, `elapsed()` the seconds since the
// last start without restarting anything. The second constructor argument
// is the host's kind flags, kept for `get_flags()`.
#pragma once

#include <chrono>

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

private:
    using CLOCK = std::chrono::steady_clock;
    CLOCK::time_point m_start;
    CLOCK::time_point m_lap;
    CLOCK::time_point m_stop;
    int m_flags;
    bool m_running = false;
};
