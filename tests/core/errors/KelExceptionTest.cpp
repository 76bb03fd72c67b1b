/*
 * Raises errors through the throwing helpers and compares the text that TextOf hands back with the
 * expected one. The tests cover how a message is composed, which open context handles it lists,
 * and what raising leaves behind: the reported message, the thread's last error and the count of
 * errors being made. Context handles act by scope, so a text has to be made while its handles
 * still live.
 */
#include "core/errors/KelException.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/MessageCapture.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <thread>

using namespace kel;
using kel::test::TextOf;

namespace {} // namespace

// The prefix is left out only if the message already starts with exactly the category and " Error:
// ". "Storage Errors: x" has an s where the colon should be, so it still gets one. An empty or
// null category adds nothing, and percent signs come through as plain text.
TEST(KelException, CategoryIsAddedOnceAndMessagesAreNeverFormats) {
    struct Case {
        const char* category;
        const char* message;
        const char* expected;
    } cases[] = {
        {"Storage", "Storage Error: gone away", "Storage Error: gone away"},
        {"Storage", "gone away", "Storage Error: gone away"},
        {"Storage", "Storage Errors: x", "Storage Error: Storage Errors: x"},
        {"", "100% full", "100% full"},
        {nullptr, "50%s", "50%s"},
        {"Memory", "20%d done", "Memory Error: 20%d done"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf([&] { throwErrorD(c.category, c.message); }), c.expected) << c.message;
}

TEST(KelException, HelperTexts) {
    EXPECT_EQ(TextOf([] { throwPreconditionFailed("a.cpp", 12, "p != 0"); }),
              "Precondition Exception Error: p != 0\na.cpp(12):\n");
    // Without a file name the whole location line is dropped, the line number included.
    EXPECT_EQ(TextOf([] { throwCheckFailed(nullptr, 12, "ok"); }), "Check Failed Error: ok\n");
    // a source is named from the top of the source tree, not from the build folder
    EXPECT_EQ(TextOf([] { throwCheckFailed("../../src/core/X.cpp", 7, "ok"); }),
              "Check Failed Error: ok\nsrc/core/X.cpp(7):\n");
    // Only the leading "./" goes; the dot that belongs to the folder name has to stay.
    EXPECT_EQ(TextOf([] { throwCheckFailed("./.hidden/y.h", 1, "ok"); }), "Check Failed Error: ok\n.hidden/y.h(1):\n");
    EXPECT_EQ(TextOf([] { throwIllegalAbstract("b.cpp", 3, "Unit::Open"); }),
              "Illegal Abstract Error: Unit::Open called.\nb.cpp(3):\n");
    EXPECT_EQ(TextOf([] { throwKelErrF("%d tiles", 4); }), "Tarkel Error: 4 tiles");
    EXPECT_EQ(TextOf([] { throw_func().applyBase(typeid(std::deque<int>)); }),
              "Failed to convert to std::deque<int, std::allocator<int> >");
    EXPECT_EQ(TextOf([] { throwSystemError(ENOENT, "open %s", "x.dat"); }),
              "WindowsSystem Error: open x.dat:\nErrorCode 2: No such file or directory");
    const char* missing = nullptr;
    // The text goes on with the location of this very line, so only its start is compared.
    EXPECT_TRUE(
        TextOf([&] { KEL_NOT_NULL(missing); }).starts_with("Precondition Exception Error: missing != nullptr\n"));
}

TEST(KelException, ContextSectionListsOpenHandlesNewestFirst) {
    std::string text;
    {
        FixedContextHandle outer("reading roads.shp");
        FixedContextHandle empty("");
        FixedContextHandle inner("calculating length");
        text = TextOf([] { throwKelErrD("bad shape"); });
    }
    EXPECT_EQ(text, "Tarkel Error: bad shape\n\n# Context description:\n\ncalculating length\n\nreading roads.shp\n");
    SharedStr error(text.c_str());
    // The blank line between the parts is split: the body keeps the first line end and the context
    // starts with the second.
    EXPECT_EQ(GetErrorBody(error).view(), "Tarkel Error: bad shape\n");
    EXPECT_TRUE(GetErrorContext(error).view().starts_with("\n# Context description:"));
    EXPECT_TRUE(HasContext(error));

    // Raised again, the text keeps its one section.
    FixedContextHandle again("passing it on");
    EXPECT_EQ(TextOf([&] { KelException::throwMsg(error); }), text);
}

TEST(KelException, WithoutHandlesThereIsNoContextSection) {
    std::string text = TextOf([] { throwKelErrD("plain"); });
    EXPECT_EQ(text, "Tarkel Error: plain");
    SharedStr error(text.c_str());
    EXPECT_FALSE(HasContext(error));
    EXPECT_EQ(GetErrorBody(error).view(), text);
    EXPECT_TRUE(GetErrorContext(error).empty());
}

TEST(KelException, AtMostTenContextEntries) {
    // A deque does not move its elements when it grows at the end, so earlier handles keep their
    // addresses.
    std::deque<FixedContextHandle> handles;
    std::vector<std::string> names;
    for (int i = 0; i != 12; ++i)
        names.push_back("step " + std::to_string(i));
    for (const auto& name : names)
        handles.emplace_back(name.c_str());
    std::string text = TextOf([] { throwKelErrD("deep"); });
    // Of steps 0 to 11 the ten newest, 11 down to 2, remain. The line ends around the name keep
    // "step 1" from matching "step 10" or "step 11".
    EXPECT_EQ(text.find("\nstep 1\n"), std::string::npos);
    EXPECT_EQ(text.find("\nstep 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nstep 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nstep 11\n"), std::string::npos);
    // Handles are closed newest first, as nested scopes would do; the deque's own destructor
    // promises no such order.
    while (!handles.empty())
        handles.pop_back();
}

TEST(KelException, MakingAnErrorReportsItAndMakesItTheLastError) {
    kel::test::MessageCapture capture;
    std::string text = TextOf([] { throwKelErrD("reported"); });
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 3);
    EXPECT_EQ(capture.messages[0].text, capture.OwnLine(text));
    EXPECT_EQ(GetLastErrorMsg().view(), text);
}

namespace {
/// A format argument whose text cannot be made without raising another error, endlessly.
struct Unprintable {
    const char* GetStr() const { KelException::throwMsg("%s", Unprintable{}); }
};
} // namespace

TEST(KelException, ErrorsWhileFormattingAnErrorStop) {
    EXPECT_EQ(TextOf([] { KelException::throwMsg("%s", Unprintable{}); }),
              "Exception raised during the formatting of an error message");
    // The nested failures must also bring the count back to zero.
    EXPECT_EQ(KelException::GetConstrCount(), 0u);
}

TEST(KelException, LastErrorIsKeptPerThread) {
    TextOf([] { throwKelErrD("main thread"); });
    std::thread([] { TextOf([] { throwKelErrD("worker"); }); }).join();
    EXPECT_EQ(GetLastErrorMsg().view(), "Tarkel Error: main thread");
}

namespace {
/// Recurses until the stack check stops it (1000000 frames of 1 KiB are far more than any thread stack).
unsigned Recurse(unsigned depth) {
    CheckStackSpace();
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == 1000000)
        return 0;
    // Using the frame after the call keeps the recursion from becoming a loop that needs no stack.
    return Recurse(depth + 1) + frame[0];
}
} // namespace

TEST(KelException, StackOverflowIsRaisedBeforeTheStackEnds) {
    std::string text;
    std::thread([&] { text = TextOf([] { Recurse(0); }); }).join();
    EXPECT_EQ(text, "Stack Overflow");
}
