#include "host/put/put.h"
#include "host/put/put_ranges.h"

#include <memory>
#include <mutex>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

PUT_SCOPED_PARALLEL_CLAIM::PUT_SCOPED_PARALLEL_CLAIM(int num_threads, int, bool defer_start)
    : m_num_threads(num_threads < 1 ? 1 : num_threads)
{
    if (!defer_start) start();
}

PUT_SCOPED_PARALLEL_CLAIM::~PUT_SCOPED_PARALLEL_CLAIM() { release(); }

void PUT_SCOPED_PARALLEL_CLAIM::start()
{
    if (m_control == nullptr)
        m_control = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                          static_cast<size_t>(m_num_threads));
}

void PUT_SCOPED_PARALLEL_CLAIM::release() { m_control.reset(); }

int PUT_PROCESSOR_MANAGER::get_max_threads(int limit)
{
    const size_t active = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    size_t n = active < 1 ? 1 : active;
    if (limit >= 1 && n > static_cast<size_t>(limit)) n = static_cast<size_t>(limit);
    return static_cast<int>(n);
}

tbb::task_arena& put_arena(int concurrency)
{
    // Never freed: an arena outlives the host calls and tbb's own teardown.
    static std::mutex guard;
    static auto* arenas = new std::vector<std::unique_ptr<tbb::task_arena>>();
    std::lock_guard<std::mutex> lock(guard);
    const size_t k = static_cast<size_t>(concurrency < 1 ? 1 : concurrency);
    if (arenas->size() <= k) arenas->resize(k + 1);
    if ((*arenas)[k] == nullptr) {
        (*arenas)[k] = std::make_unique<tbb::task_arena>(static_cast<int>(k));
        (*arenas)[k]->initialize();
    }
    return *(*arenas)[k];
}
