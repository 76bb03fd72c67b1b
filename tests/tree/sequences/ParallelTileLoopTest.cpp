/*
 * Checks that a tile loop gives the same results with and without worker threads. A MultiThreading
 * object sets the mode for its scope, and the loop returns or throws only once the bodies it
 * started have ended, so they can safely use locals of the caller. Errors and messages raised in a
 * body come out on the calling thread.
 */
#include "tree/sequences/ParallelTileLoop.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "support/ErrorText.h"
#include "support/MultiThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

using namespace kel;
using kel::test::ForSerialAndThreaded;
using kel::test::MultiThreading;
using kel::test::TextOf;

TEST(ParallelTileLoop, SerialLoopsRunInOrderOnTheCallingThread) {
    ForSerialAndThreaded([](bool) {
        std::vector<tile_id> seen;
        parallel_tileloop(0, [&](tile_id t) { seen.push_back(t); });
        EXPECT_TRUE(seen.empty());
        std::thread::id caller = std::this_thread::get_id();
        // A single tile runs on the caller in either mode, so seen needs no lock here.
        parallel_tileloop(1, [&](tile_id t) {
            seen.push_back(t);
            EXPECT_EQ(std::this_thread::get_id(), caller);
        });
        EXPECT_EQ(seen, std::vector<tile_id>{0});
    });
    MultiThreading off(false);
    std::vector<tile_id> seen;
    std::thread::id caller = std::this_thread::get_id();
    parallel_tileloop(3, [&](tile_id t) {
        seen.push_back(t);
        EXPECT_EQ(std::this_thread::get_id(), caller);
    });
    EXPECT_EQ(seen, (std::vector<tile_id>{0, 1, 2}));
}

TEST(ParallelTileLoop, ParallelLoopsVisitEveryTileOnceWithTheSerialResult) {
    constexpr tile_id n = 5000;
    auto body = [](tile_id t) { return double(t) * 0.1 + 1.0 / (t + 1); };
    std::vector<double> serial, parallel;
    {
        MultiThreading off(false);
        serial = CollectPerTile(n, body);
    }
    MultiThreading on(true);
    std::vector<std::atomic<int>> visits(n);
    parallel_tileloop(n, [&](tile_id t) { ++visits[t]; });
    for (tile_id t = 0; t < n; ++t)
        ASSERT_EQ(visits[t].load(), 1) << t;
    parallel = CollectPerTile(n, body);
    // Floating-point sums depend on their order. They can be compared exactly because the results
    // are stored by tile and added up in that order, whichever thread made them.
    EXPECT_EQ(std::accumulate(parallel.begin(), parallel.end(), 0.0),
              std::accumulate(serial.begin(), serial.end(), 0.0));
}

TEST(ParallelTileLoop, AFailureEndsTheLoopAndReachesTheCaller) {
    {
        MultiThreading off(false);
        std::vector<tile_id> seen;
        std::string text = TextOf([&] {
            parallel_tileloop(3, [&](tile_id t) {
                seen.push_back(t);
                if (t == 1)
                    throwErrorD("Test", "tile one failed");
            });
        });
        EXPECT_NE(text.find("tile one failed"), std::string::npos) << text;
        // A serial loop stops at the failing tile, so tile 2 is never started.
        EXPECT_EQ(seen, (std::vector<tile_id>{0, 1}));
    }
    MultiThreading on(true);
    std::atomic<int> running = 0;
    std::string text = TextOf([&] {
        parallel_tileloop(1000, [&](tile_id t) {
            ++running;
            if (t == 500)
                throwErrorD("Test", "tile 500 failed");
            --running;
        });
    });
    EXPECT_NE(text.find("tile 500 failed"), std::string::npos) << text;
    // Tile 500 throws between the increment and the decrement and so accounts for the 1. A higher
    // number would mean that the loop had returned while bodies were still running.
    EXPECT_EQ(running.load(), 1); // every other body that started has ended
}

namespace {

// The lock guards messages, as callbacks could come from several threads at once. The stored
// thread id is that of the thread that made the call.
struct Received {
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> messages;
};

void Receive(void* clientData, int, const char* text) {
    auto* received = static_cast<Received*>(clientData);
    std::lock_guard lock(received->lock);
    received->messages.emplace_back(text, std::this_thread::get_id());
}

} // namespace

TEST(ParallelTileLoop, MessagesOfWorkersReachTheCallbacksFromTheCallingThread) {
    MultiThreading on(true);
    Received received;
    RegisterMsgCallback(Receive, &received);
    parallel_tileloop(64, [](tile_id t) { reportF(SeverityTypeID::ST_MajorTrace, "ParallelTileLoopTest tile %d", t); });
    // Ends the use of received before it goes out of scope. The messages can then be read without
    // the lock.
    ReleaseMsgCallback(Receive, &received);
    int ours = 0;
    // Other parts of the program may report as well, so only texts from this loop are counted: one
    // for each of the 64 tiles.
    for (auto& [text, thread] : received.messages) {
        if (text.find("ParallelTileLoopTest tile") == std::string::npos)
            continue;
        ++ours;
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(ours, 64);
}
