// The engine's one-byte spin lock, for short sections over records shared by
// parallel workers (the slot pass, the run-time statistics, the don't-touch
// store, the dual-graph builder's commit pool).
//
// A waiter reads the byte before each exchange, so waiters spin on a shared
// cache line; after a failed attempt it backs off with 1, 2, 4, 8 and 16
// pause instructions, then yields the processor before every further
// attempt. Taking the lock is an acquire, releasing it a release, so the
// race detector sees the sections ordered. Meets BasicLockable
// (std::lock_guard).
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

class RTM_SPIN_LOCK
{
public:
    RTM_SPIN_LOCK() = default;
    RTM_SPIN_LOCK(const RTM_SPIN_LOCK&) = delete;
    RTM_SPIN_LOCK& operator=(const RTM_SPIN_LOCK&) = delete;

    void lock()
    {
        unsigned int backoff = 1;
        for (;;) {
            uint8_t expected = 0;
            if (m_flag.load(std::memory_order_relaxed) == 0 &&
                m_flag.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (backoff > 16) {
                sched_yield();
            } else {
                for (unsigned int i = 0; i < backoff; ++i) pause();
                backoff *= 2;
            }
        }
    }

    void unlock() { m_flag.store(0, std::memory_order_release); }

    // True while some thread holds the lock (a relaxed read, for checks once
    // the workers are done).
    bool is_held() const { return m_flag.load(std::memory_order_relaxed) != 0; }

private:
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<uint8_t> m_flag{0};
};
