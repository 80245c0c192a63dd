// Host processor manager: claims on the worker threads of parallel sections.
//
// A claim of n threads limits every parallel loop that starts while it is
// active to n threads (process-wide). A claim may be created with a deferred
// start: it limits nothing until start() runs. Claims are made and released
// on the host's calling thread, outside parallel sections.
#pragma once

#include <memory>

#include <oneapi/tbb/global_control.h>

// The host's thread budget for parallel sections.
class PUT_PROCESSOR_MANAGER
{
public:
    // The threads a parallel section may use now (the active claim's count,
    // else the machine's), at most `limit` and at least 1.
    static int get_max_threads(int limit);
};

class PUT_SCOPED_PARALLEL_CLAIM
{
public:
    // `policy` selects the host's claim policy; the stand-in has one (0).
    PUT_SCOPED_PARALLEL_CLAIM(int num_threads, int policy, bool defer_start);
    ~PUT_SCOPED_PARALLEL_CLAIM();
    PUT_SCOPED_PARALLEL_CLAIM(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;
    PUT_SCOPED_PARALLEL_CLAIM& operator=(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;

    // Activates a deferred claim; nothing for an active one.
    void start();
    // Ends the claim early; the destructor then does nothing.
    void release();
    bool is_started() const { return m_control != nullptr; }

private:
    int m_num_threads;
    std::unique_ptr<tbb::global_control> m_control;
};
