/*
 * Checks the reference count, the flag set, the interlocked functions and the word mutex, first
 * with plain values and then with several threads on the same objects. The threaded tests join
 * their threads before they compare totals, so a lost update shows up as a wrong sum or bit.
 */
#include "core/platform/Atomic.h"
#include "core/platform/WordMutex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace kel;

namespace {
struct Counted : SharedObjBase {};
} // namespace

TEST(Atomic, DecRefAnswersWhetherReferencesRemain) {
    Counted object;
    EXPECT_EQ(object.GetRefCount(), 0u);
    object.IncRef();
    object.IncRef();
    // The count goes from 2 to 1 here and answers true; the next call reaches 0 and answers false.
    EXPECT_TRUE(object.DecRef());
    EXPECT_FALSE(object.DecRef());
    EXPECT_EQ(object.GetRefCount(), 0u);
}

TEST(Atomic, FlagSetBitOperations) {
    flag_set flags(0x3A);
    // The first argument is the mask, the second the new bits: 0x3A without 0x7 is 0x38, and with
    // 0x5 it is 0x3D.
    flags.SetBits(0x7, 0x5);
    EXPECT_EQ(flags.GetBits(0xFFFFFFFF), 0x3Du);
    flags.Toggle(0x3);
    EXPECT_EQ(flags.GetBits(0xFF), 0x3Eu);
    flags.Toggle(0x3);
    EXPECT_EQ(flags.GetBits(0xFF), 0x3Du);
    flags.Clear(0x30);
    EXPECT_EQ(flags.GetBits(0xFF), 0x0Du);
    flags.Set(0x100);
    EXPECT_TRUE(flags.Get(0x100));
}

TEST(Atomic, ConcurrentWritersLoseNoBitAndNoCount) {
    flag_set flags;
    Counted object;
    std::atomic<unsigned> counter = 0;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t != 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i != 10000; ++i) {
                // Each thread has its own two bits, t and t + 8, but all share one word, so an
                // update that is not atomic could undo another thread's bit.
                flags.Toggle(1u << (t + 8)); // an even number of toggles leaves the bit clear
                object.IncRef();
                InterlockedInc(counter);
            }
            flags.Set(1u << t);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(flags.GetBits(0xFFFFFFFF), 0xFFu);
    EXPECT_EQ(object.GetRefCount(), 80000u);
    EXPECT_EQ(counter.load(), 80000u);
    // The swap answers the old value, the decrement below the new one: 5 becomes 4.
    EXPECT_EQ(InterlockedSwap(counter, 5), 80000u);
    EXPECT_EQ(InterlockedDec(counter), 4u);
}

TEST(Atomic, WordMutexExcludesThreadsThatWaitForIt) {
    // Long holds make the others spin and then sleep on the word; every increment must survive.
    WordMutex mutex;
    std::uint64_t counter = 0;
    constexpr int nrThreads = 6;
    constexpr int nrRounds = 20000;
    std::vector<std::thread> threads;
    threads.reserve(nrThreads);
    for (int k = 0; k < nrThreads; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < nrRounds; ++i) {
                std::lock_guard lock(mutex);
                // Reading and writing are separate steps, so two threads inside the lock at once
                // would lose an increment.
                const std::uint64_t seen = counter;
                // Yields while holding the lock; adding k staggers the rounds in which the threads
                // do so.
                if ((i + k) % 64 == 0)
                    std::this_thread::yield();
                counter = seen + 1;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, std::uint64_t(nrThreads) * nrRounds);
    EXPECT_TRUE(mutex.try_lock());
    // The mutex is not recursive: a second attempt fails even on the thread that holds it.
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
}
