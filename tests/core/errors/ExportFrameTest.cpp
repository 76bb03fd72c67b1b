#include "core/errors/ExportFrame.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(ExportFrame, RaisesWithoutTranslatorAndKeepsLastError) {
    auto failing = [] { return ExportFrame([]() -> int { throwKelErrD("broken"); }); };
    EXPECT_THROW(failing(), KelException);
    EXPECT_EQ(GetLastErrorMsg().view(), "Tarkel Error: broken");
}

namespace {
const char* s_Translated = nullptr;
void Translate(const char* message) {
    s_Translated = message;
}
} // namespace

TEST(ExportFrame, OutermostFrameCallsTranslatorAndAnswersFailureValue) {
    auto previous = SetCppTranslator(&Translate);
    int result = ExportFrame([]() -> int { throwErrorD("Storage", "gone"); }, -1);
    SetCppTranslator(previous);
    EXPECT_EQ(result, -1);
    ASSERT_NE(s_Translated, nullptr);
}
