#include "core/errors/ExportFrame.h"
#include "core/api/Errors.h"
#include "core/errors/MessageCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
