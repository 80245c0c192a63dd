#include "host/put/put.h"

#include <oneapi/tbb/global_control.h>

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
