#include "core/errors/ExportFrame.h"
#include "core/api/Errors.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/MessageCapture.h"
#include "core/platform/MappedFile.h"
#include "core/platform/ProcessorFaults.h"
#include "support/FaultedFrames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace kel;
using kel::test::MessageCapture;

TEST(ExportFrame, RaisesWithoutTranslatorAndKeepsLastError) {
    auto failing = [] { return ExportFrame([]() -> int { throwKelErrD("broken"); }); };
    EXPECT_THROW(failing(), KelException);
    EXPECT_EQ(GetLastErrorMsg().view(), "Tarkel Error: broken");
    EXPECT_STREQ(KEL_GetLastErrorMsg(), "Tarkel Error: broken");
}

TEST(ExportFrame, ReportsMadeCaughtAndRaisedAgainInThatOrder) {
    MessageCapture capture;
    std::string raised;
    try {
        ExportFrame([] { throwKelErrD("broken"); });
    } catch (const KelException& error) {
        raised = error.GetAsText().view();
    }
    EXPECT_EQ(raised, "Tarkel Error: broken");
    ASSERT_EQ(capture.messages.size(), 3u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_EQ(capture.messages[0].text, capture.OwnLine(raised));
    EXPECT_EQ(capture.messages[1].severity, 1);
    EXPECT_EQ(capture.messages[1].text, capture.OwnLine("\n*****     Exception:\n" + raised));
    EXPECT_EQ(capture.messages[2].severity, 3);
    EXPECT_EQ(capture.messages[2].text, capture.OwnLine(raised));
}

namespace {
std::vector<std::string> s_Translated;
void Translate(const char* message) {
    s_Translated.push_back(message);
}

struct TranslatorScope {
    CppExceptionTranslator previous = SetCppTranslator(&Translate);
    TranslatorScope() { s_Translated.clear(); }
    ~TranslatorScope() { SetCppTranslator(previous); }
};
} // namespace

TEST(ExportFrame, OutermostFrameAloneCallsTranslatorAndAnswersFailureValue) {
    TranslatorScope translator;
    int result = ExportFrame(
        [] {
            // An exported function called from inside another one finds no translator: it raises.
            ExportFrame([] { throwErrorD("Storage", "gone"); });
            return 7;
        },
        -1);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(s_Translated.size(), 1u);
    EXPECT_EQ(s_Translated[0], "Storage Error: gone");
    EXPECT_EQ(ExportFrame([] { return 7; }, -1), 7);
    EXPECT_EQ(ExportFrame([]() -> const char* { throwKelErrD("x"); }), nullptr);
}

TEST(ExportFrame, ClassifiesWhatEscapes) {
    MessageCapture capture;
    TranslatorScope translator;
    ExportFrame([] { throw std::runtime_error("out of range"); });
    ExportFrame([] { throw 42; });
    ExportFrame([] { StackOverflowException::throwStatic(); });
    ExportFrame([] { MemoryAllocFailure::throwStatic(); });
    ASSERT_EQ(s_Translated.size(), 4u);
    EXPECT_EQ(s_Translated[0], "out of range");
    EXPECT_EQ(s_Translated[1], "Unknown Error");
    EXPECT_EQ(s_Translated[2], "Stack Overflow");
    EXPECT_EQ(s_Translated[3], "memory allocation failed, no recovery possible, errors during context reporting");
    std::vector<int> severities;
    severities.reserve(capture.messages.size());
    for (const auto& message : capture.messages)
        severities.push_back(message.severity);
    EXPECT_EQ(severities, (std::vector<int>{4, 4, 4, 1}));
    EXPECT_EQ(GetLastErrorMsg().view(), s_Translated[3]);
}

namespace {

// Faults are made at run time, through values the compiler cannot see.
volatile std::uintptr_t s_BadAddress = 16;
volatile int s_Zero = 0;
volatile int s_Never = -1;

int ReadBadAddress() {
    return *reinterpret_cast<volatile int*>(s_BadAddress);
}
int WriteBadAddress() {
    *reinterpret_cast<volatile int*>(s_BadAddress + 8) = 1;
    return 0;
}
// The division by zero is the point: the sanitizer of undefined behaviour is not to stop it before the processor.
[[gnu::no_sanitize("undefined")]] int DivideByZero() {
    return 7 / s_Zero;
}

/// Recurses without end and without asking for stack room: only the end of the stack stops it.
[[gnu::noinline]] int Descend(int depth) {
    if (depth == s_Never)
        return 0;
    volatile char frame[256];
    frame[depth % 256] = char(depth);
    return Descend(depth + 1) + frame[0];
}

} // namespace

// A processor fault inside an exported function reaches the caller as that function's error, with the text of its
// kind, and the program goes on: the frames that the fault jumped past leave no context handle or call depth behind.
TEST(ExportFrame, ProcessorFaultsBecomeErrorsOfTheExportedCall) {
    struct Case {
        int (*fault)();
        const char* text;
    };
    const Case cases[] = {
        {&ReadBadAddress, "OS Structured Exception: 0xC0000005 raised\nThe thread tried to read from virtual address "
                          "0x10 for which it does not have the appropriate access."},
        {&WriteBadAddress, "OS Structured Exception: 0xC0000005 raised\nThe thread tried to write to virtual address "
                           "0x18 for which it does not have the appropriate access."},
        {&DivideByZero, "OS Structured Exception: 0xC0000094 raised\nThe thread tried to divide an integer value by "
                        "an integer divisor of zero."},
    };
    TranslatorScope translator;
    for (const Case& c : cases) {
        s_Translated.clear();
        // The fault happens in a nested exported call, below a context handle: the outermost call reports it.
        const int answer = ExportFrame(
            [&] {
                FixedContextHandle context("while faulting");
                return ExportFrame([&] { return c.fault(); }, -2);
            },
            -1);
        EXPECT_EQ(answer, -1);
        ASSERT_EQ(s_Translated.size(), 1u) << c.text;
        EXPECT_EQ(s_Translated[0], c.text);
        EXPECT_EQ(AbstrContextHandle::GetLast(), nullptr);
        EXPECT_TRUE(SeTranslatorFrame::IsOutermost());
    }
    // And the next failure goes the usual way.
    s_Translated.clear();
    ExportFrame([] { throwKelErrD("after"); });
    EXPECT_EQ(s_Translated, std::vector<std::string>{"Tarkel Error: after"});
}

// A fault while an error's message is formatted leaves no count of errors in the making behind: the next error
// gets its context section again.
TEST(ExportFrame, AFaultWhileFormattingAnErrorLeavesTheNextErrorWhole) {
    TranslatorScope translator;
    {
        test::FramesThatAFaultJumpsPast frames; // the exception in the making
        ExportFrame([] {
            const char* bad = reinterpret_cast<const char*>(s_BadAddress);
            KelException::throwMsg("broken: %s", bad);
        });
    }
    ASSERT_EQ(s_Translated.size(), 1u);
    EXPECT_EQ(s_Translated[0].substr(0, 43), "OS Structured Exception: 0xC0000005 raised\n");
    ExportFrame([] {
        FixedContextHandle context("while checking");
        throwKelErrD("after");
    });
    ASSERT_EQ(s_Translated.size(), 2u);
    EXPECT_EQ(s_Translated[1], "Tarkel Error: after\n\n# Context description:\n\nwhile checking\n");
}

TEST(ExportFrame, ARecursionToTheEndOfTheStackIsAStackOverflow) {
    TranslatorScope translator;
    for (int round = 0; round != 2; ++round) {
        s_Translated.clear();
        EXPECT_EQ(ExportFrame([] { return Descend(0); }, -1), -1);
        EXPECT_EQ(s_Translated, std::vector<std::string>{"Stack Overflow"});
    }
}

// A file in view that another program cuts short: a read beyond its new end is an error of the call that names the
// file. A view mapped without a name keeps the general text, and a view given up names nothing any more.
TEST(ExportFrame, AReadFromAFileCutShortWhileInViewNamesTheFile) {
    test::TempFolder folder;
    const std::string path = folder / "cut.dat";
    constexpr std::size_t size = 3 * 4096;
    TranslatorScope translator;
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        std::uintptr_t address = 0;
        {
            platform::NativeFile file;
            ASSERT_EQ(file.Open(path.c_str(), platform::FileAccess::Read, platform::OpenDisposition::OpenExisting), 0);
            platform::MappedView view;
            ASSERT_EQ(view.Map(file, size, false, named ? path.c_str() : nullptr), 0);
            ASSERT_EQ(::truncate(path.c_str(), 100), 0);
            const volatile char* beyond = view.Data() + 2 * 4096;
            address = reinterpret_cast<std::uintptr_t>(beyond);
            s_Translated.clear();
            EXPECT_EQ(ExportFrame([&] { return int(*beyond); }, -1), -1);
            ASSERT_EQ(s_Translated.size(), 1u);
            EXPECT_EQ(s_Translated[0].substr(0, 43), "OS Structured Exception: 0xC0000006 raised\n");
            EXPECT_EQ(s_Translated[0].find(path) != std::string::npos, named) << s_Translated[0];
            EXPECT_EQ(platform::MappedFileAt(address), named ? path : std::string());
        }
        EXPECT_EQ(platform::MappedFileAt(address), "");
    }
}

// Without a host translator the caller of the exported function gets the fault as an exception.
TEST(ExportFrame, AFaultWithoutTranslatorIsRaisedToTheCaller) {
    try {
        ExportFrame([] { return DivideByZero(); });
        ADD_FAILURE() << "no error";
    } catch (const KelException& error) {
        EXPECT_EQ(GetErrorBody(error.GetAsText()).view().substr(0, 43), "OS Structured Exception: 0xC0000094 raised\n");
    }
}

// An exported call that client code makes inside a callback answers its failure value and lets that code go on: no
// exception passes through the client's frames. CallClient raises the failure once the client's code is done, so
// that the call that ran the callback fails with the reason; NotifyClient leaves it at the report.
TEST(ExportFrame, CallsFromClientCallbacksReturnTheirFailureValues) {
    bool returned = false;
    int answer = 0;
    auto clientCode = [&] {
        answer = ExportFrame([]() -> int { throwKelErrD("inside"); }, -2);
        returned = true;
    };
    auto callFrom = [&](auto&& calling) {
        returned = false;
        answer = 0;
        return ExportFrame(
            [&] {
                calling(clientCode);
                return 1;
            },
            -1);
    };
    auto raise = [](auto&& code) { CallClient(code); };
    auto notify = [](auto&& code) { NotifyClient(code); };
    const std::string inside = "Tarkel Error: inside";

    // Without a translator the outer call raises the kept failure to its caller.
    try {
        callFrom(raise);
        ADD_FAILURE() << "the failure inside the callback was lost";
    } catch (const KelException& error) {
        EXPECT_EQ(error.GetAsText().view(), inside);
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(answer, -2);
    EXPECT_EQ(callFrom(notify), 1);
    EXPECT_TRUE(returned);
    EXPECT_EQ(answer, -2);
    EXPECT_TRUE(SeTranslatorFrame::IsOutermost());

    // With one, each failed call reports to it once, as any call of the host does.
    TranslatorScope translator;
    EXPECT_EQ(callFrom(raise), -1);
    EXPECT_TRUE(returned);
    EXPECT_EQ(s_Translated, (std::vector<std::string>{inside, inside}));
    s_Translated.clear();
    EXPECT_EQ(callFrom(notify), 1);
    EXPECT_EQ(s_Translated, std::vector<std::string>{inside});

    // Once the callback is over, a nested call raises its failure to the outer one again.
    s_Translated.clear();
    EXPECT_EQ(ExportFrame([] { return ExportFrame([]() -> int { throwKelErrD("after"); }, -2); }, -1), -1);
    EXPECT_EQ(s_Translated, std::vector<std::string>{"Tarkel Error: after"});
}

namespace {
std::vector<std::uint64_t> s_Resumed;
}

// A call that makes another context current makes the one before current again when it returns, also when it
// fails and when it is made from inside another call; the first switch of a call counts, and a switch outside any
// call stays.
TEST(ExportFrame, ACallGoesBackToTheContextThatWasCurrentBeforeItSwitched) {
    s_Resumed.clear();
    CallContext::SetResumeFunc([](std::uint64_t context) { s_Resumed.push_back(context); });
    CallContext::NoteSwitch(7);
    ExportFrame([] {});
    EXPECT_TRUE(s_Resumed.empty());

    ExportFrame([] {
        CallContext::NoteSwitch(1);
        CallContext::NoteSwitch(2);
        ExportFrame([] { CallContext::NoteSwitch(3); });
        EXPECT_EQ(s_Resumed, std::vector<std::uint64_t>{3});
        ClientCallFrame callback;
        ExportFrame([] { CallContext::NoteSwitch(4); });
    });
    EXPECT_EQ(s_Resumed, (std::vector<std::uint64_t>{3, 4, 1}));

    s_Resumed.clear();
    EXPECT_THROW(ExportFrame([] {
                     CallContext::NoteSwitch(5);
                     throwKelErrD("broken");
                 }),
                 KelException);
    EXPECT_EQ(s_Resumed, std::vector<std::uint64_t>{5});
    CallContext::SetResumeFunc(nullptr);
}
