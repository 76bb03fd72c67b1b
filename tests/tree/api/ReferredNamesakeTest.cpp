// The items that a container declares below a rule that refers to another container take their values from
// their namesakes there. A namesake that nothing gives values leaves its declared item nothing either: the update
// of the declared item fails with the reason that a read would give, and says so again when asked twice, instead
// of reporting the item calculated and failing first at its read. Namesakes that have values are read as before.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 2;\n"
                            "container Src {\n"
                            "    parameter<Float64> Arg;\n"
                            "    parameter<Float64> W;\n"
                            "    parameter<Float64> Good: [ 2.5 ];\n"
                            "    attribute<Float64> Empty (D);\n"
                            "    attribute<Float64> Twice (D): Expr = \"Float64(id(D)) * 2.0\";\n"
                            "}\n"
                            "container Templ: IsTemplate = \"True\" { parameter<Float64> Arg; }\n"
                            "container NoArg: Expr = \"Templ()\";\n"
                            "container H: Expr = \"Src\" {\n"
                            "    parameter<Float64> Arg;\n"
                            "    parameter<Float64> W;\n"
                            "    parameter<Float64> Good;\n"
                            "    attribute<Float64> Empty (D);\n"
                            "    attribute<Float64> Twice (D);\n"
                            "}\n"
                            "container HI: Expr = \"NoArg\" { parameter<Float64> Arg; }\n"
                            "container HS: Expr = \"Src\", StorageName = \"%localDataProjDir%/hs.fss\" {\n"
                            "    parameter<Float64> Arg;\n"
                            "    parameter<Float64> W;\n"
                            "}\n";

TEST(ReferredNamesake, ADeclaredItemWhoseNamesakeHasNoValuesFailsAtItsUpdate) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    struct Case {
        const char* path;
        bool fails;
    };
    for (const Case& c : {Case{"H/Arg", true}, Case{"H/Empty", true}, Case{"HI/Arg", true}, Case{"H/Good", false},
                          Case{"H/Twice", false}}) {
        SCOPED_TRACE(c.path);
        const KEL_TreeItem* item = model.Item(c.path);
        for (int round = 0; round != 2; ++round) {
            model.TakeErrors();
            KEL_TreeItem_Update(item);
            EXPECT_EQ(KEL_TreeItem_IsFailed(item), c.fails) << "after update " << round + 1;
        }
        const std::string reason = KEL_TreeItem_GetFailReason(item);
        if (c.fails)
            EXPECT_NE(reason.find("no specific primary data was provided"), std::string::npos) << reason;
        else
            EXPECT_EQ(reason, "");
    }
    EXPECT_EQ(model.Values("H/Good"), std::vector<double>{2.5});
    EXPECT_EQ(model.Values("H/Twice"), (std::vector<double>{0, 2}));
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

// The client writes a value into a namesake, and into another one gives it a rule and takes the rule back: each
// namesake reads what was written. Whatever the declared item then gives, its update says the same as its read: failed
// with a reason, or calculated with the namesake's value.
TEST(ReferredNamesake, ADeclaredItemOverValuesWrittenIntoItsNamesakeIsCalculatedAsItReads) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    KEL_TreeItem* source = const_cast<KEL_TreeItem*>(model.Item("Src/Arg"));
    KEL_NumericParam_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(source)), 3.0);
    KEL_TreeItem_SetExpr(source, "2.0");
    KEL_TreeItem_Update(source);
    KEL_TreeItem_SetExpr(source, "");
    KEL_NumericParam_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Src/W"))),
                                       3.0);
    ASSERT_EQ(model.Values("Src/Arg"), std::vector<double>{3});
    ASSERT_EQ(model.Values("Src/W"), std::vector<double>{3});
    model.TakeErrors();

    // Below a plain container, and below a holder whose storage has no file yet.
    for (const char* path : {"H/Arg", "HS/Arg", "H/W", "HS/W"}) {
        SCOPED_TRACE(path);
        const KEL_TreeItem* item = model.Item(path);
        KEL_TreeItem_Update(item);
        const bool failed = KEL_TreeItem_IsFailed(item);
        KEL_TreeItem_Update(item);
        EXPECT_EQ(KEL_TreeItem_IsFailed(item), failed);
        const std::vector<double> values = model.Values(path);
        const std::string readErrors = model.TakeErrors();
        if (failed) {
            EXPECT_STRNE(KEL_TreeItem_GetFailReason(item), "");
            EXPECT_EQ(readErrors.find("has no calculator"), std::string::npos) << readErrors;
            EXPECT_EQ(readErrors.find("Cannot obtain a DataReadLock"), std::string::npos) << readErrors;
        } else {
            EXPECT_EQ(readErrors, "");
            EXPECT_EQ(values, std::vector<double>{3});
        }
    }
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

} // namespace
} // namespace kel::test
