// The explanation of a value holds the explained item and its suppliers with interests, for the next step of its
// work. A configuration that closes takes them back, also when the client never cleared the explanation, so that
// nothing of it is held after the close, and the explanation of another configuration stays.
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ScriptModel.h"
#include "tree/reports/api/ExplainValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 2;\n"
                            "attribute<Float64> A (D): [1, 2];\n"
                            "attribute<Float64> B (D): Expr = \"A * 2.0\";\n";

/// Explains the second value of the item until the explanation is done.
void Explain(const KEL_TreeItem* item) {
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    KEL_XmlOutStream* writer = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
    bool done = false;
    for (int attempt = 0; attempt < 100 && !done; ++attempt)
        done = KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(item), writer, 1, "", true);
    EXPECT_TRUE(done);
    XML_OutStream_Destroy(writer);
    KEL_OutStreamBuff_Destroy(buffer);
}

TEST(ExplanationLifetime, AClosedConfigurationHoldsNothingForItsExplanation) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    // The client's own reference keeps the item there after the close, so that its interests can be counted.
    KEL_TreeItem* b = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "B", nullptr));
    KEL_TreeItem_AddRef(b);
    Explain(b);
    EXPECT_GT(KEL_TreeItem_GetInterestCount(b), 0u) << "the explanation holds what it explains";
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(b), 0u);
    KEL_TreeItem_Release(b);
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(ExplanationLifetime, TheExplanationOfAnotherConfigurationStays) {
    TempFolder explainedFolder, closedFolder;
    ScriptModel explained(explainedFolder), closed(closedFolder);
    explained.Load(c_Model);
    closed.Load(c_Model);
    const KEL_TreeItem* b = KEL_TreeItem_GetItem(explained.Root(), "B", nullptr);
    Explain(b);
    const std::uint32_t held = KEL_TreeItem_GetInterestCount(b);
    EXPECT_GT(held, 0u);
    EXPECT_EQ(closed.CloseAndTakeErrors(), "");
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(b), held);
    KEL_ExplainValue_Clear();
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(b), 0u);
    EXPECT_EQ(explained.TakeErrors(), "");
}

// A host that ends without closing its configuration or clearing the explanation gets no message while the process
// exits: its callbacks may be gone by then (a host in another language tears them down first). The results that
// the explanation held are large enough to live in cache files, whose closing is reported when they are released.
TEST(ExplanationLifetime, AProcessEndingWithTheExplanationHeldReportsNothingAtExit) {
    testing::GTEST_FLAG(death_test_style) = "fast";
    // The child ends without running destructors: the folder belongs to the parent, which removes it.
    TempFolder folder;
    EXPECT_EXIT(
        {
            ScriptModel model(folder);
            model.Load("unit<UInt32> D: nrofrows = 200000;\n"
                       "attribute<Float64> A (D): Expr = \"Float64(id(D))\";\n"
                       "attribute<Float64> B (D): Expr = \"A * 2.0\";\n");
            Explain(KEL_TreeItem_GetItem(model.Root(), "B", nullptr));
            static bool s_Exiting = false;
            KEL_RegisterMsgCallback(
                [](void*, int, const char*) {
                    if (s_Exiting)
                        std::_Exit(3);
                },
                nullptr);
            // Registered after everything the explanation made, so it runs before their teardown.
            std::atexit([] { s_Exiting = true; });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
