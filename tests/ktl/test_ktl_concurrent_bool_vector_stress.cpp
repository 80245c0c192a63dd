// Many threads setting and clearing bits of the same words of one
// KTL_CONCURRENT_BOOL_VECTOR: no update may be lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ktl_bool_vector_sys.h"

namespace {

// Threads own interleaved bits (bit i belongs to thread i % threads), so every
// word is shared by all threads and every update races with the others'.
constexpr unsigned int s_threads = 8;
constexpr unsigned int s_bits = 8 * 32;  // 32 bits per thread, 8 words
#if defined(__SANITIZE_THREAD__)
constexpr unsigned int s_rounds = 500;
#else
constexpr unsigned int s_rounds = 20000;
#endif

// Starts all threads together and joins them.
template <class F>
void l_run_threads(unsigned int count, F body)
{
    std::atomic<unsigned int> ready{0};
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < count) std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread& th : threads) th.join();
}

}  // namespace

TEST(KtlConcurrentBoolVectorStress, ConcurrentSetsAndClearsOnSharedWordsLoseNoBit)
{
    KTL_CONCURRENT_BOOL_VECTOR v;
    v.resize(s_bits, false);
    std::atomic<unsigned int> wrong_reads{0};

    // Each round a thread sets all its bits, then clears every other one. Only
    // the owner writes a bit, so reading it back must give the owner's value
    // whatever the other threads do to the same word.
    l_run_threads(s_threads, [&](unsigned int t) {
        for (unsigned int round = 0; round < s_rounds; ++round) {
            for (unsigned int i = t; i < s_bits; i += s_threads) v._set(i, true);
            for (unsigned int i = t; i < s_bits; i += s_threads) {
                if (!v[i]) wrong_reads.fetch_add(1);
            }
            for (unsigned int i = t; i < s_bits; i += 2 * s_threads) v._set(i, false);
            for (unsigned int i = t; i < s_bits; i += s_threads) {
                const bool expected = ((i - t) / s_threads) % 2 == 1;
                if (v[i] != expected) wrong_reads.fetch_add(1);
            }
        }
    });

    EXPECT_EQ(wrong_reads.load(), 0u);
    for (unsigned int i = 0; i < s_bits; ++i) {
        const bool expected = (i / s_threads) % 2 == 1;
        EXPECT_EQ(v[i], expected) << "bit " << i;
    }
}

TEST(KtlConcurrentBoolVectorStress, ThreadsFillingOneWordBitByBitSetEveryBit)
{
    // 32 threads, one bit each, all in word 0; repeated on fresh vectors.
    constexpr unsigned int threads = 32;
    constexpr unsigned int repeats = 50;
    unsigned int incomplete = 0;
    for (unsigned int r = 0; r < repeats; ++r) {
        KTL_CONCURRENT_BOOL_VECTOR v;
        v.resize(threads, false);
        l_run_threads(threads, [&](unsigned int t) { v._set(t, true); });
        for (unsigned int i = 0; i < threads; ++i) {
            if (!v[i]) ++incomplete;
        }
    }
    EXPECT_EQ(incomplete, 0u);
}

TEST(KtlConcurrentBoolVectorStress, TwoThreadsSettingNeighbouringBitsBothSucceed)
{
    for (unsigned int r = 0; r < 200; ++r) {
        KTL_CONCURRENT_BOOL_VECTOR v;
        v.resize(2, false);
        l_run_threads(2, [&](unsigned int t) { v._set(t, true); });
        ASSERT_TRUE(v[0] && v[1]) << "repeat " << r;
    }
}
