/*
 * Checks the numbering of threads, the naming of the main thread and the separation of per-thread
 * records, by comparing what the test's thread and a joined second thread see.
 */
#include "core/platform/Threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace kel;

// These run in a fresh process: thread numbers and the main thread are process-wide and set once.
TEST(ThreadsDeathTest, NumbersFollowFirstUseAndNoThreadIsMainUntilNamed) {
    // The "threadsafe" style runs the test binary anew for the child, so numbering there starts at
    // 1 whatever ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = GetThreadID() == 1 && GetThreadID() == 1 && !IsMainThread();
            std::uint32_t other = 0;
            bool otherMain = true;
            std::thread([&] {
                other = GetThreadID();
                otherMain = IsMainThread();
            }).join();
            ok = ok && other == 2 && !otherMain;
            SetMainThreadID();
            ok = ok && IsMainThread();
            std::thread([&] { otherMain = IsMainThread(); }).join();
            std::exit(ok && !otherMain ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Threads, RecordIsPerThread) {
    // A nonzero value here shows the difference: a new thread must start from 0. It is reset below
    // because the record outlives this test.
    GetThreadRecord().memoryFailureNesting = 3;
    std::uint32_t seen = 1;
    std::thread([&] { seen = GetThreadRecord().memoryFailureNesting; }).join();
    EXPECT_EQ(seen, 0u);
    GetThreadRecord().memoryFailureNesting = 0;
}
