// Hardware instruction counter of one thread, through the Linux
// performance-event interface. The count is an advisory, machine-independent
// effort figure (callers print it in giga-instructions, count / 1e9). Where
// the kernel offers no counter, every operation is a no-op and every reading
// is 0; the first such counter of the process writes one debug-log warning.
//
// A counter counts the thread that constructed it (and, through inherit,
// threads that thread creates afterwards). Each object is used by one thread;
// counters may be constructed concurrently.
#pragma once

#include <linux/perf_event.h>

#include <atomic>
#include <cstdint>

class RTM_PERF
{
public:
    // Opens a user-space instruction counter for the calling thread; counting
    // starts at once.
    RTM_PERF();
    ~RTM_PERF();
    RTM_PERF(const RTM_PERF&) = delete;
    RTM_PERF& operator=(const RTM_PERF&) = delete;

    void enable();
    void disable();
    void reset();
    // The count plus the base count; 0 without a counter.
    uint64_t get_value();
    // Adds work counted elsewhere (for example by helper threads) to the
    // base count.
    void add_to_base(uint64_t count) { m_base += count; }

    // Opens another counter with the stored attributes, thread, processor,
    // group and flags; returns its descriptor (or the negative error result)
    // without changing this object.
    int init_perf_event();

    int get_fd() const { return m_fd; }
    const perf_event_attr& get_attributes() const { return m_attr; }

    // Whether the missing-support warning was written in this process.
    static std::atomic<bool> m_warned;

private:
    int m_fd = -1;
    int m_tid;
    int m_cpu = -1;
    int m_group_fd = -1;
    uint64_t m_flags = 0;
    perf_event_attr m_attr;
    uint64_t m_base = 0;
};
