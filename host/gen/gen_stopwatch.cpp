#include "host/gen/gen_stopwatch.h"

GEN_STOPWATCH::GEN_STOPWATCH(bool start_now, int flags) : m_flags(flags)
{
    m_start = m_lap = m_stop = CLOCK::now();
    if (start_now) start();
}

void GEN_STOPWATCH::start()
{
    m_start = m_lap = CLOCK::now();
    m_running = true;
}

void GEN_STOPWATCH::stop()
{
    if (!m_running) return;
    m_stop = CLOCK::now();
    m_running = false;
}

double GEN_STOPWATCH::lap()
{
    if (!m_running) return 0.0;
    const CLOCK::time_point now = CLOCK::now();
    const double secs = std::chrono::duration<double>(now - m_lap).count();
    m_lap = now;
    return secs;
}

double GEN_STOPWATCH::elapsed() const
{
    const CLOCK::time_point end = m_running ? CLOCK::now() : m_stop;
    return std::chrono::duration<double>(end - m_start).count();
}
