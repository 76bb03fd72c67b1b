// Saving a model writes the script text of the tree as it stands, through the exported functions: a rule that does
// not parse is written as its text, and nothing has to be calculated for the save, also after calls that made the
// tree work out what the rules refer to.
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/reports/api/ExplainValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

const char* const c_Model =
    "unit<UInt32> D: nrofrows = 4;\n"
    "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
    "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
    "parameter<Float64> P: [2.0];\n"
    "container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = \"A + Q\"; }\n";

void Explain(const KEL_TreeItem* item) {
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    KEL_XmlOutStream* writer = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
    KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(item), writer, 0, "", true);
    XML_OutStream_Destroy(writer);
    KEL_OutStreamBuff_Destroy(buffer);
}

std::string Text(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sub-item whose rule does not parse, looked into, and then a rule for its container: the save used to work out
// the container's sub-items anew, parsing every rule on the way, and failed on the broken one.
TEST(SaveAsItStands, ABrokenRuleBelowAContainerWithARuleIsWrittenAsItsText) {
    for (const char* broken : {"A[", "A * 2.0 // n\xc3\xa4me"}) {
        SCOPED_TRACE(broken);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_TreeItem* q = KEL_TreeItem_GetItem(model.Root(), "C/Q", nullptr);
        const KEL_TreeItem* c = KEL_TreeItem_GetItem(model.Root(), "C", nullptr);
        ASSERT_TRUE(q && c);
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(q), broken);
        Explain(q); // the explanation is kept until it is cleared
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(c), "P * 3.0");
        model.TakeErrors();

        const std::string file = folder.Path() + "/saved.kel";
        EXPECT_TRUE(KEL_TreeItem_Dump(model.Root(), file.c_str())) << model.TakeErrors();
        KEL_ExplainValue_Clear();
        const std::string saved = Text(file);
        EXPECT_THAT(saved, HasSubstr(std::string("Expr = \"") + broken + "\"")) << saved;
        EXPECT_THAT(saved, HasSubstr("Expr = \"P * 3.0\"")) << saved;
        EXPECT_THAT(saved, HasSubstr("[1.5, 2.5, 3.5, 4.5]")) << saved;
        // The text comes back as it was written.
        model.Close();
        ScriptModel again(folder);
        again.LoadFile(folder / "saved.kel");
        ASSERT_TRUE(again.Root()) << again.TakeErrors();
        EXPECT_STREQ(KEL_TreeItem_GetExpr(KEL_TreeItem_GetItem(again.Root(), "C/Q", nullptr)), broken);
    }
}

// Values given to an item through the functions are the configuration's own and are written as they stand: the save
// used to take an interest in the item first, which also starts the rule of its container, and failed when that
// rule could not be worked out, here since the item it names goes round in a circle. Once the container has failed
// so, the item takes no other values, since none could be read.
TEST(SaveAsItStands, ValuesGivenToAnItemAreWrittenAlsoWhenTheRuleOfItsContainerFails) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    auto* c = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(root, "C", nullptr));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(root, "A", nullptr)), "B + P");
    KEL_DataItem* v = KEL_CreateDataItem(
        c, "V", KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(root, "D", nullptr)),
        KEL_Param_GetValueUnit(KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(root, "P", nullptr))), KEL_VC_SINGLE);
    ASSERT_TRUE(v) << model.TakeErrors();
    const std::vector<double> given{0.5, 9.25, -1.5, 3.0};
    KEL_NumericAttr_SetValuesAsFloat64Array(v, 0, 4, given.data());
    EXPECT_EQ(model.TakeErrors(), "");
    KEL_TreeItem_SetExpr(c, "B * 2.0");
    KEL_TreeItem_Update(c);
    ASSERT_TRUE(KEL_TreeItem_IsFailed(c));
    // Values that no read could give back now are refused, with the reason that the read gives.
    KEL_NumericAttr_SetValuesAsFloat64Array(v, 0, 4, given.data());
    EXPECT_NE(model.TakeErrors().find("Invalid recursion"), std::string::npos);

    const std::string file = folder.Path() + "/saved.kel";
    EXPECT_TRUE(KEL_TreeItem_Dump(root, file.c_str())) << model.TakeErrors();
    const std::string saved = Text(file);
    EXPECT_THAT(saved, HasSubstr("[0.5,9.25,-1.5,3]")) << saved;
    EXPECT_THAT(saved, HasSubstr("Expr = \"B * 2.0\"")) << saved;
    EXPECT_THAT(saved, HasSubstr("Expr = \"B + P\"")) << saved;
}

} // namespace

// A container whose ConfigStore names its own file is saved into that file, and the saved script includes it. A name
// that an include cannot give as it stands (with a ';', '=', '[', '-' or a quote) is given quoted, so that the
// saved script loads again with the container and its values.
TEST(SaveAsItStands, AContainerOfItsOwnFileIsIncludedUnderAnyName) {
    for (const char* name : {"part", "sub/part", "a;b", "=Town", "[0, 1)", "my-part", "it's", "\xc3\xa4"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_PropDef* store = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "ConfigStore");
        ASSERT_NE(store, nullptr);
        KEL_PropDef_SetValueAsCharArray(
            store, reinterpret_cast<KEL_Object*>(const_cast<KEL_TreeItem*>(model.Item("C"))), name);
        ASSERT_EQ(model.TakeErrors(), "");
        model.SaveAndReload();
        EXPECT_EQ(model.TakeErrors(), "");
        ASSERT_NE(model.Root(), nullptr);
        EXPECT_EQ(model.Values("C/R"), (std::vector<double>{8.5, 9.5, 10.5, 11.5}));
        EXPECT_EQ(model.Values("C/Q"), (std::vector<double>{7}));
    }
}
