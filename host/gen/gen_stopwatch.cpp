#include "host/gen/gen_stopwatch.h"

#include <time.h>

double gen_process_cpu_seconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

GEN_STOPWATCH::GEN_STOPWATCH(bool start_now, int flags) : m_flags(flags)
{
    m_start = m_lap = m_stop = CLOCK::now();
    m_cpu_start = m_cpu_stop = gen_process_cpu_seconds();
    if (start_now) start();
}

void GEN_STOPWATCH::start()
{
    m_start = m_lap = CLOCK::now();
    m_cpu_start = gen_process_cpu_seconds();
    m_running = true;
}

void GEN_STOPWATCH::stop()
{
    if (!m_running) return;
    m_stop = CLOCK::now();
    m_cpu_stop = gen_process_cpu_seconds();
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

double GEN_STOPWATCH::cpu_elapsed() const { return (m_running ? gen_process_cpu_seconds() : m_cpu_stop) - m_cpu_start; }
