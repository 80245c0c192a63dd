#pragma once

// Fork and join marks for ThreadSanitizer. oneTBB's scheduler is not
// instrumented, so the checker cannot see the order a parallel loop gives
// between the calling thread and the workers that run its bodies. A pass whose
// workers read what the caller wrote before the loop, or whose caller reads
// what they wrote, marks that order: fork() before the loop and join() after
// it on the calling thread, enter() and leave() around each body. Outside a
// ThreadSanitizer build the marks compile to nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

class RTM_RACE_CHECK_ORDER
{
public:
#if defined(__SANITIZE_THREAD__)
    void fork() { __tsan_release(this); }
    void enter() { __tsan_acquire(this); }
    void leave() { __tsan_release(this); }
    void join() { __tsan_acquire(this); }
#else
    void fork() {}
    void enter() {}
    void leave() {}
    void join() {}
#endif
};
