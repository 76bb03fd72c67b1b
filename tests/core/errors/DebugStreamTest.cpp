#include "core/errors/DebugStream.h"
#include "core/api/Errors.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/errors/MessageCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

using namespace kel;
using kel::test::MessageCapture;

namespace {

std::string ThreadPrefix(std::uint32_t thread) {
    return fmt::sprintf("%3d", thread);
}

/// Runs `work` on a fresh thread and answers that thread's number.
template <typename Work>
std::uint32_t OnWorker(Work work) {
    std::uint32_t number = 0;
    std::thread worker([&] {
        number = GetThreadID();
        work();
    });
    worker.join();
    return number;
}

} // namespace

TEST(DebugStream, MainThreadMessageReachesCallbacksBeforeReportReturns) {
    MessageCapture capture;
    reportD(SeverityTypeID::ST_Warning, "disk nearly full");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 2);
    EXPECT_EQ(capture.messages[0].text, MessageCapture::OwnLine("disk nearly full"));
}

TEST(DebugStream, WorkerMessagesWaitForFlushAndKeepTheirOrder) {
    MessageCapture capture;
    auto first = OnWorker([] { reportD(SeverityTypeID::ST_Warning, "first"); });
    auto second = OnWorker([] { reportD(SeverityTypeID::ST_Error, "second"); });
    EXPECT_TRUE(capture.messages.empty());
    g_DebugStream->Flush();
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 2);
    EXPECT_EQ(capture.messages[0].text, ThreadPrefix(first) + "first");
    EXPECT_EQ(capture.messages[1].severity, 3);
    EXPECT_EQ(capture.messages[1].text, ThreadPrefix(second) + "second");
}

TEST(DebugStream, WaitingWorkerMessagesGoOutWithTheNextMainThreadMessage) {
    MessageCapture capture;
    OnWorker([] { reportD(SeverityTypeID::ST_Error, "from worker"); });
    reportD(SeverityTypeID::ST_Trace, "from main");
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine("from main"));
}

TEST(DebugStream, SeverityOfAMessageBegunOnAWorkerIsKept) {
    MessageCapture capture;
    OnWorker([] {
        reportD(SeverityTypeID::ST_Trace, "one");
        reportD(SeverityTypeID::ST_Trace, "two");
        MsgLock lock(SeverityTypeID::ST_Error);
        lock.Stream() << "three";
    });
    g_DebugStream->Flush();
    ASSERT_EQ(capture.messages.size(), 3u);
    EXPECT_EQ(capture.messages[2].severity, 3);
    EXPECT_NE(capture.messages[2].text.find("three"), std::string::npos);
}

TEST(DebugStream, IndentsThreeSpacesPerCallDepth) {
    MessageCapture capture;
    {
        CDebugContextHandle outer("Outer", "Run", true);
        CDebugContextHandle inner("Inner", "Run", true);
        reportD(SeverityTypeID::ST_Trace, "deep");
    }
    ASSERT_EQ(capture.messages.size(), 5u);
    EXPECT_EQ(capture.messages[2].text, MessageCapture::OwnLine("      deep"));
}

TEST(DebugStream, TestTraceRightAlignsTheName) {
    MessageCapture capture;
    EXPECT_TRUE(DBG_Test("alpha", "broken", true));
    EXPECT_FALSE(DBG_Test("alpha", "broken", false));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 0);
    EXPECT_EQ(capture.messages[0].text, MessageCapture::OwnLine(std::string(27, ' ') + "alpha: OK"));
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine(std::string(27, ' ') + "alpha: broken"));
}

TEST(DebugStream, TraceFormatsItsArguments) {
    MessageCapture capture;
    DBG_Trace("%d tiles of %s", 12, "grid");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, MessageCapture::OwnLine("12 tiles of grid"));
}

TEST(DebugStream, NullCallbackAndNullFormatAreRefused) {
    MessageCapture capture;
    EXPECT_THROW(KEL_RegisterMsgCallback(nullptr, &capture), KelException);
    capture.messages.clear();
    DBG_Trace(nullptr); // raises nothing, writes no trace and says why
    reportD(SeverityTypeID::ST_Trace, "still listening");
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_NE(capture.messages[0].text.find("Precondition"), std::string::npos) << capture.messages[0].text;
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine("still listening"));
}

namespace {
struct Counter {
    int calls = 0;
};
/// Counts this test's own messages only: messages that earlier tests left waiting reach a new callback as well.
void Count(void* counter, int, const char* text) {
    if (text && std::string_view(text).find("pair probe") != std::string_view::npos)
        ++static_cast<Counter*>(counter)->calls;
}
} // namespace

TEST(DebugStream, PairsAreRegisteredAndReleasedByCallbackAndClientData) {
    SetMainThreadID();
    Counter a, b;
    RegisterMsgCallback(&Count, &a);
    RegisterMsgCallback(&Count, &b);
    RegisterMsgCallback(&Count, &a);
    reportD(SeverityTypeID::ST_Trace, "pair probe x");
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);

    ReleaseMsgCallback(&Count, &a); // removes both equal pairs
    reportD(SeverityTypeID::ST_Trace, "pair probe y");
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 2);

    ReleaseMsgCallback(&Count, &b); // the last pair: the list goes
    try {
        KEL_ReleaseMsgCallback(&Count, &b);
        FAIL() << "releasing without a list must fail";
    } catch (const KelException& error) {
        EXPECT_TRUE(GetErrorBody(error.GetAsText()).view().starts_with("Check Failed Error: g_MsgCallbacks\n"));
    }
}

namespace {

/// A callback that itself reports: under a lock that is held while callbacks run, this deadlocks.
struct Echo {
    std::vector<std::string> seen;
    static void Call(void* self, int, const char* text) {
        auto* echo = static_cast<Echo*>(self);
        echo->seen.push_back(text);
        if (echo->seen.size() == 1)
            reportD(SeverityTypeID::ST_Trace, "echo");
    }
};

void Throwing(void*, int, const char* text) {
    if (std::string_view(text).ends_with("bad"))
        throw std::runtime_error("callback failed");
}

} // namespace

TEST(DebugStream, CallbackMayReportAndItsMessageFollowsInOrder) {
    MessageCapture capture;
    Echo echo;
    RegisterMsgCallback(&Echo::Call, &echo);
    reportD(SeverityTypeID::ST_Trace, "first");
    ReleaseMsgCallback(&Echo::Call, &echo);

    ASSERT_EQ(echo.seen.size(), 2u); // its own message reaches it afterwards, not nested
    EXPECT_EQ(echo.seen[0], MessageCapture::OwnLine("first"));
    EXPECT_EQ(echo.seen[1], MessageCapture::OwnLine("echo"));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, MessageCapture::OwnLine("first"));
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine("echo"));
}

TEST(DebugStream, FailingCallbackReachesTheWriterAndLosesNoMessage) {
    MessageCapture capture;
    OnWorker([] {
        reportD(SeverityTypeID::ST_Trace, "bad");
        reportD(SeverityTypeID::ST_Trace, "after");
    });
    RegisterMsgCallback(&Throwing, nullptr);
    EXPECT_THROW(g_DebugStream->Flush(), std::runtime_error);
    ReleaseMsgCallback(&Throwing, nullptr);
    g_DebugStream->Flush();

    ASSERT_EQ(capture.messages.size(), 2u); // "bad" reached the capture before the failing callback
    EXPECT_TRUE(capture.messages[0].text.ends_with("bad"));
    EXPECT_TRUE(capture.messages[1].text.ends_with("after"));
}

namespace {
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
} // namespace

TEST(DebugStream, TraceLogWritesOneLinePerMessage) {
    SetMainThreadID();
    FlushDebugStream(); // messages of earlier tests, written before there was a main thread
    auto path = std::filesystem::temp_directory_path() / fmt::format("kel-trace-{}.log", ::getpid());
    std::string name = path.string();
    KEL_DebugLog* log = DBG_DebugLog_Open(name.c_str());
    ASSERT_NE(log, nullptr);
    DBG_Trace("one trace");
    DBG_DebugLog_Close(log);
    reportD(SeverityTypeID::ST_Trace, "not logged");

    std::string prefix = ThreadPrefix(GetThreadID());
    EXPECT_EQ(ReadFile(path), "\n" + prefix + "1Logging started for " + name + "\n" + prefix + "one trace\n" + prefix +
                                  "1Logging ended for " + name);
    std::filesystem::remove(path);
}

TEST(DebugStream, TraceLogThatCannotOpenSaysSoAndListensToNothing) {
    // Below a plain file no folder can be made and no file opened, whatever the rights of the process.
    auto plain = std::filesystem::temp_directory_path() / fmt::format("kel-trace-plain-{}", ::getpid());
    std::ofstream(plain) << "not a folder";
    std::string name = (plain / "trace.log").string();
    MessageCapture capture;
    KEL_DebugLog* log = DBG_DebugLog_Open(name.c_str());
    ASSERT_NE(log, nullptr);
    reportD(SeverityTypeID::ST_Trace, "x");
    DBG_DebugLog_Close(log);
    std::filesystem::remove(plain);
    // the system error that says why, the announcement, the trace and the end; nothing goes to a file
    ASSERT_EQ(capture.messages.size(), 4u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_NE(capture.messages[0].text.find(name), std::string::npos);
    EXPECT_NE(capture.messages[0].text.find(std::strerror(ENOTDIR)), std::string::npos);
    EXPECT_EQ(capture.messages[1].text, MessageCapture::OwnLine("2Unable to open debug output file " + name));
    EXPECT_EQ(capture.messages[3].text, MessageCapture::OwnLine("1Logging ended for " + name));
}

TEST(DebugStream, TraceLogOnAReadOnlyFileRaisesTheWritePermissionError) {
    auto path = std::filesystem::temp_directory_path() / fmt::format("kel-trace-ro-{}.log", ::getpid());
    std::ofstream(path) << "kept";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    std::string name = path.string();
    try {
        CDebugLog log{SharedStr(name.c_str())};
        ADD_FAILURE() << "a read-only log file must raise";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("Write permission for '" + name + "' denied"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(path), "kept");
    std::filesystem::remove(path);
}

TEST(DebugStream, TraceLogStopsAtTheFirstFailedWrite) {
    MessageCapture capture;
    {
        CDebugLog full{SharedStr("/dev/full")}; // opens, and every write fails for want of space
        reportD(SeverityTypeID::ST_Trace, "lost one");
        reportD(SeverityTypeID::ST_Trace, "lost two");
        EXPECT_FALSE(full.IsOpen());
    }
    std::size_t errors = 0;
    for (const auto& message : capture.messages)
        if (message.severity == 3) {
            ++errors;
            EXPECT_NE(message.text.find(std::strerror(ENOSPC)), std::string::npos);
        }
    EXPECT_EQ(errors, 1u); // reported once, not again for every message after it, nor for its own report
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, MessageCapture::OwnLine("1Logging ended for /dev/full"));
}

TEST(DebugStream, ErrorAndDisplayReportsCarryTheirSeverities) {
    MessageCapture capture;
    KEL_ReportError("e");
    KEL_DisplayError("d");
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_EQ(capture.messages[1].severity, 5);
}

TEST(DebugStream, StandardErrorHandleCopiesMessagesWhileItLives) {
    SetMainThreadID();
    FlushDebugStream(); // messages of earlier tests, written before there was a main thread
    testing::internal::CaptureStderr();
    {
        CDebugCOutHandle toStdErr;
        reportD(SeverityTypeID::ST_Warning, "to the console");
    }
    reportD(SeverityTypeID::ST_Warning, "not any more");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n" + MessageCapture::OwnLine("to the console"));
}

TEST(DebugStream, TracingHandleWhoseLineFailsLeavesTheDepthAlone) {
    MessageCapture capture;
    auto depth = GetCallCount();
    RegisterMsgCallback(&Throwing, nullptr);
    EXPECT_THROW(CDebugContextHandle("Grid", "bad", true), std::runtime_error);
    ReleaseMsgCallback(&Throwing, nullptr);
    EXPECT_EQ(GetCallCount(), depth);
}
