// Design set-up for the thread-safety stress tests.
#pragma once

#include <utility>

#include "host/put/put.h"

// The result of `make()`, run with TBB limited to one worker. Stress tests
// build their designs so: the host's import and timing build run parallel
// sections on TBB, whose synchronisation ThreadSanitizer cannot follow.
template <class MAKE>
auto rtm_test_on_one_worker(MAKE&& make)
{
    const PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
    return std::forward<MAKE>(make)();
}
