#include "core/errors/ContextHandle.h"
#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/MessageCapture.h"
#include "core/objects/PersistentObject.h"
#include "core/platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kel;
using kel::test::MessageCapture;

TEST(ContextHandle, ChainRunsNewestFirstAndShrinksWithTheScopes) {
    EXPECT_EQ(AbstrContextHandle::GetLast(), nullptr);
    FixedContextHandle outer("outer");
    FixedContextHandle middle("middle");
    {
        FixedContextHandle inner("inner");
        ASSERT_EQ(AbstrContextHandle::GetLast(), &inner);
        EXPECT_EQ(inner.GetPrev(), &middle);
        EXPECT_EQ(middle.GetPrev(), &outer);
        EXPECT_EQ(outer.GetPrev(), nullptr);
    }
    EXPECT_EQ(AbstrContextHandle::GetLast(), &middle);
}

namespace {

struct NamedObject : PersistentObject {
    SharedStr GetSourceName() const override { return SharedStr("/model/roads: Unit"); }
};

} // namespace

TEST(ContextHandle, ObjectHandlesDescribeRoleNameAndObject) {
    NamedObject roads;
    TokenID id("length");
    struct Case {
        const char* role;
        const PersistentObject* object;
        bool named;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, false, "while in Object('null')"},
        {"Calc", &roads, false, "while in Calc for\n/model/roads: Unit"},
        {"Calc", &roads, true, "while in Calc('length') for\n/model/roads: Unit"},
        {nullptr, nullptr, true, "while in Object('length')('null')"},
    };
    for (const auto& c : cases) {
        if (c.named) {
            ObjectIdContextHandle handle(id, c.object, c.role);
            EXPECT_STREQ(handle.GetDescription(), c.expected);
        } else {
            ObjectContextHandle handle(c.object, c.role);
            EXPECT_STREQ(handle.GetDescription(), c.expected);
        }
    }
}

TEST(ContextHandle, InactiveDebugHandleDescribesItselfSilently) {
    MessageCapture capture;
    auto depth = GetCallCount();
    CDebugContextHandle handle("Storage", "Open", false);
    EXPECT_EQ(GetCallCount(), depth);
    EXPECT_STREQ(handle.GetDescription(), "while in Storage::Open");
    EXPECT_TRUE(capture.messages.empty());
}

TEST(ContextHandle, ActiveDebugHandlesTraceEntryAndExitAtTheirOwnIndentation) {
    MessageCapture capture;
    {
        CDebugContextHandle outer("Tree", "Update", true);
        EXPECT_EQ(GetCallCount(), 1u);
        CDebugContextHandle inner("Unit", "Tile", true);
        EXPECT_EQ(GetCallCount(), 2u);
    }
    EXPECT_EQ(GetCallCount(), 0u);
    ASSERT_EQ(capture.messages.size(), 4u);
    EXPECT_EQ(capture.messages[0].text, MessageCapture::OwnLine("{ Tree::Update"));
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine("   { Unit::Tile"));
    EXPECT_TRUE(capture.messages[2].text.starts_with(MessageCapture::OwnLine("   } Unit::Tile (")));
    EXPECT_TRUE(capture.messages[3].text.starts_with(MessageCapture::OwnLine("} Tree::Update (")));
    EXPECT_TRUE(capture.messages[3].text.ends_with(" secs)"));
    for (const auto& message : capture.messages)
        EXPECT_EQ(message.severity, 0);
}

namespace {

struct FailingDescription : ContextHandle {
    void GenerateDescription() override { throwKelErrD("no description"); }
};

void IgnoreTranslation(const char*) {}

} // namespace

TEST(ContextHandle, FailingGenerationIsReportedAndSaysSoWhereControlComesBack) {
    auto previous = SetCppTranslator(&IgnoreTranslation);
    {
        FailingDescription handle;
        EXPECT_STREQ(handle.GetDescription(), "<ContextHandle::GenerateDescription() threw an exception>");
    }
    SetCppTranslator(previous);
    EXPECT_EQ(GetLastErrorMsg().view(), "Tarkel Error: no description");
}

namespace {

struct Progress {
    bool subLevel = false;
    unsigned level = 0;
    std::string text;
    int calls = 0;
    static void Call(void* self, bool subLevel, unsigned level, const char* text) {
        auto* progress = static_cast<Progress*>(self);
        *progress = {subLevel, level, text, progress->calls + 1};
    }
};

struct NotifyingHandle : FixedContextHandle {
    explicit NotifyingHandle(const char* text) : FixedContextHandle(text) { PushNotification(); }
    ~NotifyingHandle() { PopNotification(); }
};

} // namespace

TEST(ContextHandle, ProgressGoesToTheHostWithTheNotificationLevel) {
    Progress progress;
    ProgressMsg(false, "nobody listens");
    KEL_SetContextNotification(&Progress::Call, &progress);
    {
        NotifyingHandle a("a");
        NotifyingHandle b("b");
        EXPECT_EQ(KEL_GetContextLevel(), 2u);
        ProgressMsg(true, "tile 3");
        EXPECT_TRUE(progress.subLevel);
        EXPECT_EQ(progress.level, 3u);
        EXPECT_EQ(progress.text, "tile 3");
        ProgressMsg(false, "done");
        EXPECT_EQ(progress.level, 2u);
    }
    EXPECT_EQ(KEL_GetContextLevel(), 0u);
    KEL_SetContextNotification(nullptr, nullptr);
    ProgressMsg(false, "off again");
    EXPECT_EQ(progress.calls, 2);
}

TEST(ContextHandle, TheLevelCountsTheHandlesOfEveryThread) {
    SetMainThreadID();
    const unsigned before = KEL_GetContextLevel();
    constexpr unsigned nrThreads = 4;
    constexpr int rounds = 20000;
    std::atomic<unsigned> holding = 0;
    std::atomic<bool> checked = false;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t != nrThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i != rounds; ++i)
                NotifyingHandle step("step");
            NotifyingHandle a("a");
            NotifyingHandle b("b");
            holding.fetch_add(1);
            while (!checked.load())
                std::this_thread::yield();
        });
    // The main thread steps its own count meanwhile; the other threads' steps must not be lost to it, nor its steps
    // to theirs.
    for (int i = 0; i != rounds; ++i)
        NotifyingHandle step("step");
    {
        NotifyingHandle main("main");
        while (holding.load() != nrThreads)
            std::this_thread::yield();
        EXPECT_EQ(KEL_GetContextLevel(), before + 1 + 2 * nrThreads);
        checked.store(true);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(KEL_GetContextLevel(), before);

    {
        // A handle that outlives the main thread's role pops from the other count.
        NotifyingHandle pushedAsMain("pushed as main");
        std::thread([] { SetMainThreadID(); }).join();
        EXPECT_EQ(KEL_GetContextLevel(), before + 1);
    }
    EXPECT_EQ(KEL_GetContextLevel(), before);
    SetMainThreadID();
}
