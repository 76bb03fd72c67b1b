#include "core/platform/Memory.h"
#include "core/api/Environment.h"
#include "core/api/Services.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/errors/MessageCapture.h"
#include "core/platform/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kel;
using namespace kel::fixed_alloc_impl;
using kel::test::MessageCapture;

TEST(Memory, PoolChunksGrowGeometrically) {
    PoolUser user(3); // 16-byte blocks
    fixed_allocator* pool = user.Get();
    ASSERT_EQ(pool->m_ElemSize, 16u);
    std::vector<void*> blocks;
    for (int i = 0; i != 252; ++i)
        blocks.push_back(Allocate(pool));
    ASSERT_EQ(pool->m_Chunks.size(), 1u);
    EXPECT_EQ(pool->m_Chunks[0].second, 252u);
    blocks.push_back(Allocate(pool));
    ASSERT_EQ(pool->m_Chunks.size(), 2u);
    EXPECT_EQ(pool->m_Chunks[1].second, 508u);
    EXPECT_EQ(pool->m_InUse, 253u);
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (void* block : blocks)
        Deallocate(pool, block);
    EXPECT_EQ(pool->m_InUse, 0u);
}

TEST(Memory, ReturnedBlockIsHandedOutFirst) {
    PoolUser user(0); // 4-byte elements: a free block must still hold its link
    fixed_allocator* pool = user.Get();
    void* a = Allocate(pool);
    void* b = Allocate(pool);
    Deallocate(pool, a);
    EXPECT_EQ(Allocate(pool), a);
    Deallocate(pool, a);
    Deallocate(pool, b);
    EXPECT_EQ(Allocate(pool), b);
    EXPECT_EQ(Allocate(pool), a);
    Deallocate(pool, a);
    Deallocate(pool, b);
}

TEST(Memory, LastUserLeavesBlocksInUseValid) {
    auto* block = static_cast<char*>([] {
        PoolUser user(7);
        return Allocate(user.Get());
    }());
    EXPECT_EQ(GetRefCount(7), 0u);
    std::memset(block, 'x', 32);
    EXPECT_EQ(block[31], 'x');
    PoolUser again(7);
    Deallocate(again.Get(), block);
    EXPECT_EQ(Allocate(again.Get()), block);
    Deallocate(again.Get(), block);
}

TEST(Memory, PoolsServeThreadsAtOnce) {
    PoolUser user(5);
    fixed_allocator* pool = user.Get();
    std::vector<std::thread> threads;
    std::atomic<int> overlaps = 0;
    for (int t = 0; t != 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<char*> mine;
            for (int i = 0; i != 5000; ++i) {
                auto* block = static_cast<char*>(Allocate(pool));
                std::memset(block, t, 24);
                mine.push_back(block);
            }
            for (char* block : mine)
                if (std::any_of(block, block + 24, [t](char c) { return c != t; }))
                    ++overlaps;
            for (char* block : mine)
                Deallocate(pool, block);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(pool->m_InUse, 0u);
}

TEST(Memory, ModelObjectsOfEverySizeKeepTheirBytesOnAnyThread) {
    // Objects of every class and beyond the largest, aligned as operator new aligns, each holding its own bytes
    // through frees in a scattered order and allocations that take the freed room again, on threads at once.
    std::vector<std::thread> threads;
    std::atomic<int> faults = 0;
    for (int t = 0; t != 4; ++t)
        threads.emplace_back([&, t] {
            struct Object {
                unsigned char* bytes;
                std::size_t size;
            };
            std::vector<Object> mine;
            auto allocate = [&](std::size_t size) {
                auto* bytes = static_cast<unsigned char*>(AllocateModelObject(size));
                faults += reinterpret_cast<std::uintptr_t>(bytes) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ != 0;
                std::memset(bytes, int(size + t) & 0xFF, size);
                mine.push_back({bytes, size});
            };
            auto holds = [t](const Object& object) {
                return std::all_of(object.bytes, object.bytes + object.size,
                                   [&](unsigned char c) { return c == ((object.size + t) & 0xFF); });
            };
            for (int round = 0; round != 3; ++round) {
                for (std::size_t i = 0; i != 6000; ++i)
                    allocate(1 + (i * 37) % (c_MaxModelObjectSize + 200));
                for (std::size_t k = 0; k != mine.size(); ++k) {
                    Object& object = mine[(k * 7919) % mine.size()];
                    if (object.bytes && object.size % 3 == 0) {
                        faults += !holds(object);
                        FreeModelObject(object.bytes);
                        object.bytes = nullptr;
                    }
                }
                std::erase_if(mine, [](const Object& object) { return !object.bytes; });
            }
            for (const Object& object : mine) {
                faults += !holds(object);
                FreeModelObject(object.bytes);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    FreeModelObject(nullptr);
}

TEST(Memory, ModelObjectsLieAtTheirSizeRoundedToSixteenBytes) {
    // No header sits between objects of one class: in order of address, they follow one another at their own size
    // but where a run ends. An empty object gets room too. Under the sanitizer every object is its own allocation,
    // so that it sees misuse: there each object must take its whole size.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool fromArena = false;
#else
    constexpr bool fromArena = true;
#endif
    for (std::size_t size : {std::size_t(16), std::size_t(400), std::size_t(392), c_MaxModelObjectSize}) {
        const std::size_t stride = (size + 15) / 16 * 16;
        std::vector<char*> objects;
        for (int i = 0; i != 300; ++i) {
            objects.push_back(static_cast<char*>(AllocateModelObject(size)));
            std::memset(objects.back(), 0x5A, size);
        }
        std::vector<char*> sorted = objects;
        std::sort(sorted.begin(), sorted.end());
        int adjacent = 0;
        for (std::size_t i = 1; i != sorted.size(); ++i)
            adjacent += sorted[i] - sorted[i - 1] == std::ptrdiff_t(stride);
        if (fromArena) {
            EXPECT_GE(adjacent, 100) << size;
        }
        for (char* object : objects)
            FreeModelObject(object);
    }
    void* empty = AllocateModelObject(0);
    EXPECT_NE(empty, nullptr);
    FreeModelObject(empty);
}

TEST(Memory, ElementAllocatorPoolsSingleElements) {
    std::list<std::uint64_t, elem_allocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i != 100; ++i)
        values.push_back(i);
    EXPECT_EQ(values.back(), 99u);
    // A list node holds two links and the value: 24 bytes, class 5.
    EXPECT_GE(GetElemAllocator(5)->m_InUse, 100u);
    std::vector<int, elem_allocator<int>> many(1000, 7);
    EXPECT_EQ(many[999], 7);
}

namespace {

struct Cleanup {
    static inline bool answer = true;
    static inline std::vector<std::string> texts;
    static inline std::size_t nestedSize = 0;
    static bool Call(unsigned, const char* text) {
        texts.push_back(text);
        if (nestedSize != 0 && texts.size() == 1)
            MustCoalesceHeap(nestedSize); // a failure while cleaning up
        return answer;
    }
};

/// Installs the host's cleanup for one test. Large buffers that earlier work left kept would be given back first
/// and spare the host its call, so none are kept while the scope lasts.
struct CleanupScope {
    CleanupScope(bool answer, std::size_t nested = 0) : keptLimit(GetMaxKeptLargeBufferBytes()) {
        SetMaxKeptLargeBufferBytes(0);
        GiveBackKeptSmallBuffers();
        Cleanup::answer = answer;
        Cleanup::texts.clear();
        Cleanup::nestedSize = nested;
        KEL_SetCoalesceHeapFunc(&Cleanup::Call);
    }
    ~CleanupScope() {
        KEL_SetCoalesceHeapFunc(nullptr);
        SetMaxKeptLargeBufferBytes(keptLimit);
    }
    std::size_t keptLimit;
};

} // namespace

TEST(Memory, AllocationFailureAsksTheHostWithTheContextAndRetries) {
    MessageCapture capture;
    CleanupScope cleanup(true);
    FixedContextHandle outer("reading roads");
    FixedContextHandle inner("tile 4");
    MustCoalesceHeap(100);
    EXPECT_FALSE(IsMemoryReserveHeld());
    ASSERT_EQ(Cleanup::texts.size(), 1u);
    EXPECT_EQ(Cleanup::texts[0], "\ntile 4\nreading roads");
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 2);
    EXPECT_EQ(capture.messages[0].text, capture.OwnLine("Memory Allocation failed for 100 bytes"));
    EXPECT_EQ(capture.messages[1].severity, 1);
    EXPECT_EQ(capture.messages[1].text, capture.OwnLine("Try again after heap cleanup"));
}

TEST(Memory, FailedCleanupRaisesAndTakesTheReserveAgain) {
    // The new-handler is not told the size; its messages then claim none.
    struct Case {
        std::size_t size;
        const char* warning;
        const char* error;
    };
    const Case cases[] = {
        {64, "Memory Allocation failed for 64 bytes",
         "Memory Error: allocation failed for 64 bytes and no heap cleanup possible."},
        {c_UnknownAllocationSize, "Memory Allocation failed",
         "Memory Error: allocation failed and no heap cleanup possible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        MessageCapture capture;
        CleanupScope cleanup(false);
        try {
            MustCoalesceHeap(c.size);
            FAIL();
        } catch (const KelException& error) {
            EXPECT_EQ(error.GetAsText().view(), c.error);
        }
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(capture.messages[0].text, capture.OwnLine(c.warning));
        EXPECT_TRUE(IsMemoryReserveHeld());
    }
}

TEST(Memory, NestedFailureReachesTheHostOnceMoreThenGivesUp) {
    SetMainThreadID();
    CleanupScope cleanup(true, 32);
    MustCoalesceHeap(64);
    ASSERT_EQ(Cleanup::texts.size(), 2u);
    EXPECT_EQ(Cleanup::texts[1], "during handling of previous memory error");

    // A third nested failure asks nobody.
    GetThreadRecord().memoryFailureNesting = 2;
    EXPECT_THROW(MustCoalesceHeap(8), MemoryAllocFailure);
    GetThreadRecord().memoryFailureNesting = 0;
    EXPECT_EQ(Cleanup::texts.size(), 2u);
}

TEST(Memory, WorkerFailureThrowsAtOnceAndSilently) {
    MessageCapture capture;
    CleanupScope cleanup(true);
    bool thrown = false;
    std::thread([&] {
        try {
            MustCoalesceHeap(100);
        } catch (const MemoryAllocFailure&) {
            thrown = true;
        }
    }).join();
    FlushDebugStream();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(Cleanup::texts.empty());
    EXPECT_TRUE(capture.messages.empty());
}

TEST(Memory, InternalHookComesFirstAtTheFirstLevel) {
    CleanupScope cleanup(false);
    g_InternalCoalesceHeapFunc = [](unsigned) { return true; };
    EXPECT_TRUE(KEL_CoalesceHeap(10));
    EXPECT_FALSE(CoalesceHeap(1, 10));
    g_InternalCoalesceHeapFunc = nullptr;
    EXPECT_FALSE(KEL_CoalesceHeap(10));
    KEL_SetCoalesceHeapFunc(nullptr);
    EXPECT_FALSE(KEL_CoalesceHeap(10));
}

// Memory held only to spare work goes before anyone is told of the failure, on any thread: the kept large buffers,
// then what the internal hook frees; the caller then tries again. Only when neither frees anything does the failure
// take its course.
TEST(Memory, HeldMemoryGoesFirstAndQuietlyOnAnyThread) {
    MessageCapture capture;
    CleanupScope cleanup(false);
    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(c_LargeBufferSize);
    FreeLargeBuffer(AllocateLargeBuffer(c_LargeBufferSize), c_LargeBufferSize);
    ASSERT_EQ(GetKeptLargeBufferBytes(), c_LargeBufferSize);
    static std::atomic<unsigned> s_Asked = 0;
    s_Asked = 0;
    g_InternalCoalesceHeapFunc = [](unsigned) { return s_Asked++ == 0; };
    std::vector<bool> thrown;
    std::thread([&] {
        for (int i = 0; i != 3; ++i) {
            try {
                MustCoalesceHeap(100);
                thrown.push_back(false);
            } catch (const MemoryAllocFailure&) {
                thrown.push_back(true);
            }
        }
    }).join();
    g_InternalCoalesceHeapFunc = nullptr;
    SetMaxKeptLargeBufferBytes(limit);
    FlushDebugStream();
    EXPECT_EQ(thrown, (std::vector<bool>{false, false, true})); // the kept buffer, the hook, nothing
    EXPECT_EQ(GetKeptLargeBufferBytes(), 0u);
    EXPECT_EQ(s_Asked.load(), 2u);
    EXPECT_TRUE(capture.messages.empty());
}

/// How many of `blocks` the next `count` model objects of `size` bytes take again; those objects are freed after.
std::size_t CountTakenAgain(const std::vector<void*>& blocks, std::size_t size, std::size_t count) {
    std::set<void*> wanted(blocks.begin(), blocks.end());
    std::vector<void*> taken;
    std::size_t again = 0;
    for (std::size_t i = 0; i != count; ++i) {
        taken.push_back(AllocateModelObject(size));
        again += wanted.erase(taken.back());
    }
    for (void* object : taken)
        FreeModelObject(object);
    return again;
}

// The tile of a single value takes its room in the arena of model objects, which takes it back for later ones of
// its size and counts it in no bound of kept bytes.
TEST(Memory, SmallBuffersOfAFewValuesComeFromTheArena) {
    void* tiny = AllocateSmallBuffer(8);
    std::memset(tiny, 0x5A, 8);
    const std::size_t kept = GetKeptSmallBufferBytes();
    std::thread([tiny] { FreeSmallBuffer(tiny, 8); }).join();
    EXPECT_EQ(GetKeptSmallBufferBytes(), kept);
#if defined(__SANITIZE_ADDRESS__)
    return; // under the sanitizer every buffer is its own allocation, so that it sees misuse: none is kept
#endif
    EXPECT_EQ(CountTakenAgain({tiny}, 16, 1000), 1u);
}

// A thread allocates and frees model objects from blocks of its own, without a lock, but what it frees beyond a
// batch goes back to the arena while it runs, and all that it holds when it ends: other threads take it again.
TEST(Memory, ModelObjectsFreedOnAThreadServeOtherThreads) {
#if defined(__SANITIZE_ADDRESS__)
    return; // under the sanitizer every object is its own allocation
#endif
    constexpr std::size_t c_Size = c_MaxModelObjectSize;
    constexpr std::size_t c_Count = 200;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i != c_Count; ++i)
        blocks.push_back(AllocateModelObject(c_Size));
    std::atomic<int> stage = 0;
    std::thread freer([&] {
        FreeModelObject(AllocateModelObject(16)); // from now on this thread has blocks of its own
        for (void* object : blocks)
            FreeModelObject(object);
        stage = 1;
        stage.notify_all();
        stage.wait(1);
    });
    stage.wait(0);
    // The freer keeps at most two batches of its own; the rest is back while it still runs.
    EXPECT_GE(CountTakenAgain(blocks, c_Size, c_Count), c_Count / 2);
    stage = 2;
    stage.notify_all();
    freer.join();
    EXPECT_EQ(CountTakenAgain(blocks, c_Size, 3 * c_Count), c_Count);
}

// A small buffer given back serves the next one of its class, whatever thread gives it back; what is kept stays
// within its bound, and an allocation failure gives it back to the heap before anything else.
TEST(Memory, SmallBuffersGivenBackServeTheNextOfTheirClass) {
    GiveBackKeptSmallBuffers();
    ASSERT_EQ(GetKeptSmallBufferBytes(), 0u);
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizer every buffer is its own allocation, so that it sees misuse: none is kept.
    FreeSmallBuffer(AllocateSmallBuffer(3200), 3200);
    EXPECT_EQ(GetKeptSmallBufferBytes(), 0u);
    return;
#endif
    void* first = AllocateSmallBuffer(3200);
    std::memset(first, 0xAB, 3200);
    std::thread([first] { FreeSmallBuffer(first, 3200); }).join();
    EXPECT_GE(GetKeptSmallBufferBytes(), 3200u);
    void* again = AllocateSmallBuffer(3184); // the same class
    EXPECT_EQ(again, first);
    EXPECT_EQ(GetKeptSmallBufferBytes(), 0u);
    void* other = AllocateSmallBuffer(8); // another class: a fresh buffer
    EXPECT_NE(other, first);
    FreeSmallBuffer(other, 8);
    FreeSmallBuffer(again, 3184);

    void* large = AllocateSmallBuffer(c_MaxKeptSmallBufferSize + 1); // too large to keep
    FreeSmallBuffer(large, c_MaxKeptSmallBufferSize + 1);
    std::vector<void*> many;
    for (std::size_t bytes = 0; bytes <= 2 * c_MaxKeptSmallBufferBytes; bytes += c_MaxKeptSmallBufferSize)
        many.push_back(AllocateSmallBuffer(c_MaxKeptSmallBufferSize));
    for (void* buffer : many)
        FreeSmallBuffer(buffer, c_MaxKeptSmallBufferSize);
    EXPECT_LE(GetKeptSmallBufferBytes(), c_MaxKeptSmallBufferBytes);
    EXPECT_GT(GetKeptSmallBufferBytes(), c_MaxKeptSmallBufferBytes - c_MaxKeptSmallBufferSize);

    MessageCapture capture;
    Cleanup::answer = false;
    KEL_SetCoalesceHeapFunc(&Cleanup::Call);
    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0);
    FreeSmallBuffer(AllocateSmallBuffer(3200), 3200);
    EXPECT_NO_THROW(MustCoalesceHeap(100)); // the kept buffers went: try again
    EXPECT_EQ(GetKeptSmallBufferBytes(), 0u);
    SetMaxKeptLargeBufferBytes(limit);
    KEL_SetCoalesceHeapFunc(nullptr);
    FlushDebugStream();
    EXPECT_TRUE(capture.messages.empty());
}

TEST(Memory, NewHandlerIsInstalled) {
    EXPECT_NE(std::get_new_handler(), nullptr);
}

namespace {

/// Memory loads in turn; the last one repeats.
struct ScriptedLoad final : MemoryLoadProbe {
    std::vector<unsigned> loads;
    std::size_t next = 0;
    std::vector<unsigned> pauses;
    explicit ScriptedLoad(std::vector<unsigned> l) : loads(std::move(l)) {}
    unsigned GetLoad() override { return loads[std::min(next++, loads.size() - 1)]; }
    void Sleep(unsigned milliseconds) override { pauses.push_back(milliseconds); }
};

} // namespace

TEST(Memory, AtTheThresholdNothingWaits) {
    MessageCapture capture;
    ScriptedLoad probe({90});
    WaitForAvailableMemory(1 << 20, probe, 90);
    EXPECT_TRUE(probe.pauses.empty());
    EXPECT_TRUE(capture.messages.empty());
}

TEST(Memory, WaitsWithGrowingPausesUntilTheLoadDrops) {
    MessageCapture capture;
    ScriptedLoad probe({95, 94, 93, 80});
    WaitForAvailableMemory(std::uint64_t(2048) * 1024, probe, 90);
    EXPECT_EQ(probe.pauses, (std::vector<unsigned>{100, 200, 400}));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 1);
    EXPECT_EQ(capture.messages[0].text,
              capture.OwnLine("Waited 0.700[s] to allow modified data to be flushed before requesting a new page view "
                              "of 2048[kiB]. PhysicalMemoryLoad went from 95% to 80%"));
}

TEST(Memory, GivesUpWaitingAfterFiveLongPauses) {
    MessageCapture capture;
    ScriptedLoad probe({99});
    WaitForAvailableMemory(4096, probe, 90);
    std::vector<unsigned> expected{100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200};
    expected.insert(expected.end(), 5, 60000);
    EXPECT_EQ(probe.pauses, expected);
    // Reports from the 3.2 s pause on, five long waits, resuming anyway, and the total.
    ASSERT_EQ(capture.messages.size(), 5u + 5u + 1u + 1u);
    EXPECT_EQ(capture.messages[0].text,
              capture.OwnLine("Waiting 3.200[s] to allow system to flush modified data before requesting a new page "
                              "view of 4[kiB]. PhysicalMemoryLoad was 99%; target 90%"));
    EXPECT_EQ(capture.messages[5].text, capture.OwnLine("Waiting 60[s] to allow system to flush modified data."));
    EXPECT_TRUE(capture.messages[10].text.ends_with("Resuming anyway, hoping the System page file might save the "
                                                    "system to provide sufficient resources."));
    EXPECT_TRUE(capture.messages[11].text.ends_with("Waited 402.300[s] to allow modified data to be flushed before "
                                                    "requesting a new page view of 4[kiB]. PhysicalMemoryLoad went "
                                                    "from 99% to 99%"));
}

// A wait that ran its whole course without the load coming down showed that waiting does not help: the next new
// views go on at once, until the load has once been at or below the threshold again. Otherwise each view of a
// calculation would wait its seven minutes, and a calculation of many views would never end.
TEST(Memory, AfterGivingUpTheNextViewsDoNotWaitUntilTheLoadCameDown) {
    MemoryWaitHistory history;
    std::vector<unsigned> course{100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200};
    course.insert(course.end(), 5, 60000);
    {
        ScriptedLoad probe({99});
        WaitForAvailableMemory(4096, probe, 90, history);
        EXPECT_EQ(probe.pauses, course);
    }
    for (unsigned i = 0; i != 3; ++i) {
        MessageCapture capture;
        ScriptedLoad probe({99});
        WaitForAvailableMemory(4096, probe, 90, history);
        EXPECT_TRUE(probe.pauses.empty());
        EXPECT_TRUE(capture.messages.empty());
    }
    {
        ScriptedLoad probe({90}); // came down: later waits wait again
        WaitForAvailableMemory(4096, probe, 90, history);
        EXPECT_TRUE(probe.pauses.empty());
    }
    {
        ScriptedLoad probe({95, 94, 80});
        WaitForAvailableMemory(4096, probe, 90, history);
        EXPECT_EQ(probe.pauses, (std::vector<unsigned>{100, 200}));
    }
    {
        ScriptedLoad probe({99}); // a wait that ended with the load down did not give up
        WaitForAvailableMemory(4096, probe, 90, history);
        EXPECT_EQ(probe.pauses, course);
    }
}

TEST(Memory, PhysicalLoadIsAPercentage) {
    unsigned load = GetPhysicalMemoryLoad();
    EXPECT_LE(load, 100u);
}

TEST(Memory, TheThresholdIsTheMemoryFlushThresholdSetting) {
    const std::uint32_t kept = COR_GetRegDWord(0); // 90 unless a settings file or a host says otherwise
    EXPECT_EQ(GetMemoryFlushThreshold(), kept);
    COR_SetRegDWord(0, 37);
    EXPECT_EQ(GetMemoryFlushThreshold(), 37u);
    // 100 says never to wait: no load is above it
    COR_SetRegDWord(0, 100);
    EXPECT_EQ(GetMemoryFlushThreshold(), 100u);
    {
        MessageCapture capture;
        auto start = std::chrono::steady_clock::now();
        WaitForAvailableMemory(std::uint64_t(1) << 40);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        EXPECT_TRUE(capture.messages.empty());
    }
    COR_SetRegDWord(0, kept);
}

TEST(Memory, LargeBuffersGivenBackServeOnlyWritersOfTheWholeBufferOfTheirSize) {
    constexpr std::size_t size = std::size_t(4) << 20;
    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0); // nothing kept from before
    SetMaxKeptLargeBufferBytes(2 * size);
    auto* first = static_cast<unsigned char*>(AllocateLargeBuffer(size));
    std::memset(first, 0xAB, size);
    FreeLargeBuffer(first, size);
    EXPECT_EQ(GetKeptLargeBufferBytes(), size);

    // A buffer that must be zero is always fresh; one of another size is not the kept one.
    auto* zeroed = static_cast<unsigned char*>(AllocateLargeBuffer(size));
    EXPECT_EQ(std::count(zeroed, zeroed + size, 0), std::ptrdiff_t(size));
    auto* larger = AllocateLargeBufferForOverwrite(2 * size);
    EXPECT_NE(larger, first);
    // A writer of every byte gets the kept one as it was.
    auto* again = static_cast<unsigned char*>(AllocateLargeBufferForOverwrite(size));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[size - 1], 0xAB);
    EXPECT_EQ(GetKeptLargeBufferBytes(), 0u);

    // Beyond the limit a buffer goes back to the system; a lower limit gives back what no longer fits.
    FreeLargeBuffer(again, size);
    FreeLargeBuffer(larger, 2 * size); // does not fit beside the first
    EXPECT_EQ(GetKeptLargeBufferBytes(), size);
    FreeLargeBuffer(zeroed, size);
    EXPECT_EQ(GetKeptLargeBufferBytes(), 2 * size);
    SetMaxKeptLargeBufferBytes(size);
    EXPECT_EQ(GetKeptLargeBufferBytes(), size);
    SetMaxKeptLargeBufferBytes(limit);
}

TEST(Memory, LargeBuffersStartAtAHugePageAndGoBackWhole) {
    constexpr std::size_t huge = std::size_t(2) << 20;
    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0); // every buffer given back goes to the system
    // A tile a little short of whole huge pages, which gets its last one whole; exactly whole ones; and sizes far
    // from them, which get no more than they asked for.
    struct Case {
        std::size_t size;
        std::size_t mapped;
    };
    for (const Case& c : {Case{4001792, 2 * huge}, Case{2 * huge, 2 * huge}, Case{huge + 4096, huge + 4096},
                          Case{3 * huge + huge / 2, 3 * huge + huge / 2}}) {
        SCOPED_TRACE(c.size);
        auto* buffer = static_cast<unsigned char*>(AllocateLargeBuffer(c.size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % huge, 0u);
        EXPECT_EQ(std::count(buffer, buffer + c.size, 0), std::ptrdiff_t(c.size));
        std::memset(buffer, 0x5A, c.size);
        unsigned char resident = 0;
        EXPECT_EQ(::mincore(buffer + (c.mapped - 1) / 4096 * 4096, 1, &resident), 0);
        FreeLargeBuffer(buffer, c.size);
        // Nothing of what was mapped stays.
        for (const std::size_t at : {std::size_t(0), c.size - 1, c.mapped - 1}) {
            errno = 0;
            EXPECT_EQ(::mincore(buffer + at / 4096 * 4096, 1, &resident), -1) << at;
            EXPECT_EQ(errno, ENOMEM) << at;
        }
    }
    SetMaxKeptLargeBufferBytes(limit);
}

namespace {

/// How many of the small pages of [data, data + size) are in memory.
std::size_t ResidentPages(void* data, std::size_t size) {
    std::vector<unsigned char> resident((size + 4095) / 4096);
    if (::mincore(data, size, resident.data()) != 0)
        return 0;
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

} // namespace

// A large buffer is made to be filled: every page is in place before the first write, and it is zero. Room that a
// growing sequence fills later takes memory only for its first huge page. (With threads off every thread drives
// its own calculation; with them on, only the threads of tile loops leave the faults to the writer.)
TEST(Memory, LargeBuffersHaveTheirPagesInPlaceButRoomToGrowInOnlyItsFirst) {
    const std::uint32_t flags = GetRegStatusFlags();
    KEL_Appl_SetRegStatusFlags(flags & ~0x100u & ~c_StatusFlagsLoaded);
    constexpr std::size_t size = std::size_t(8) << 20;
    constexpr std::size_t huge = std::size_t(2) << 20;
    auto* filled = static_cast<unsigned char*>(AllocateLargeBuffer(size));
    EXPECT_EQ(ResidentPages(filled, size), size / 4096);
    EXPECT_EQ(std::count(filled, filled + size, 0), std::ptrdiff_t(size));
    auto* room = static_cast<unsigned char*>(AllocateLargeBufferToGrow(size));
    const std::size_t roomPages = ResidentPages(room, size);
    EXPECT_GE(roomPages, 1u);
    EXPECT_LE(roomPages, huge / 4096);
    EXPECT_EQ(std::count(room, room + size, 0), std::ptrdiff_t(size));
    ReleaseLargeBuffer(filled, size);
    ReleaseLargeBuffer(room, size);
    KEL_Appl_SetRegStatusFlags(flags & ~c_StatusFlagsLoaded);
}

namespace {

/// Takes pool buffers and checks that each is zero and its own: written whole with a mark of its own, every one of
/// them still holds its mark afterwards. Answers whether all held.
bool PoolBuffersAreFreshAndApart(unsigned count) {
    std::vector<unsigned char*> buffers;
    bool fresh = true;
    for (unsigned i = 0; i != count; ++i) {
        auto* buffer = static_cast<unsigned char*>(TryAllocatePoolBuffer());
        if (!buffer)
            return false;
        fresh = fresh && std::count(buffer, buffer + c_LargeBufferSize, 0) == std::ptrdiff_t(c_LargeBufferSize);
        std::memset(buffer, int(i + 1), c_LargeBufferSize);
        buffers.push_back(buffer);
    }
    for (unsigned i = 0; i != count; ++i) {
        fresh =
            fresh && std::count(buffers[i], buffers[i] + c_LargeBufferSize, i + 1) == std::ptrdiff_t(c_LargeBufferSize);
        ReleaseLargeBuffer(buffers[i], c_LargeBufferSize);
    }
    return fresh;
}

} // namespace

// With threads on, pool buffers are made ahead on a thread of their own; whether taken as they come or after that
// thread had time, each is fresh and handed out once, also in a process forked meanwhile, which makes its own.
TEST(Memory, PoolBuffersMadeAheadAreFreshAndHandedOutOnce) {
    const std::uint32_t flags = GetRegStatusFlags();
    KEL_Appl_SetRegStatusFlags((flags | 0x100) & ~c_StatusFlagsLoaded);
    EXPECT_TRUE(PoolBuffersAreFreshAndApart(8));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the slots fill
    EXPECT_TRUE(PoolBuffersAreFreshAndApart(3));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const bool fresh = PoolBuffersAreFreshAndApart(8);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::_exit(fresh && PoolBuffersAreFreshAndApart(3) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(PoolBuffersAreFreshAndApart(3));
    KEL_Appl_SetRegStatusFlags(flags & ~c_StatusFlagsLoaded);
}

// A zeroed array of one pool buffer may take one made ahead: none while threads are off, and with threads on, once
// the thread had time, a buffer that is zero and that goes back as a large buffer does.
TEST(Memory, ReadyPoolBuffersAreZeroAndOnlyWhileThreadsAreOn) {
    const std::uint32_t flags = GetRegStatusFlags();
    KEL_Appl_SetRegStatusFlags(flags & ~0x100u & ~c_StatusFlagsLoaded);
    EXPECT_EQ(TryTakeReadyPoolBuffer(), nullptr);
    KEL_Appl_SetRegStatusFlags((flags | 0x100) & ~c_StatusFlagsLoaded);
    ReleaseLargeBuffer(TryAllocatePoolBuffer(), c_LargeBufferSize); // wakes the thread that makes them
    for (int round = 0; round != 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the slots fill
        auto* ready = static_cast<unsigned char*>(TryTakeReadyPoolBuffer());
        ASSERT_NE(ready, nullptr);
        EXPECT_EQ(std::count(ready, ready + c_LargeBufferSize, 0), std::ptrdiff_t(c_LargeBufferSize));
        std::memset(ready, 0xA5, c_LargeBufferSize);
        ReleaseLargeBuffer(ready, c_LargeBufferSize);
    }
    KEL_Appl_SetRegStatusFlags(flags & ~c_StatusFlagsLoaded);
}
