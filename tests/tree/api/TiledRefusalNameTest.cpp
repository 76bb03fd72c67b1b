// The refusal of tiled data by a calculated attribute names that attribute, not the nameless item of the cache
// that holds its values: through the exported read functions, in an operator that takes it, and when it is
// written to a storage.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 100;\n"
                            "unit<UInt32> T: Expr = \"TiledUnit(convert(10, D))\";\n"
                            "attribute<Float64> X (T): Expr = \"Float64(id(T))\";\n"
                            "parameter<Float64> Nth: Expr = \"nth_element(X, 3)\";\n"
                            "container H {\n"
                            "  attribute<Int32> V (T): Expr = \"Int32(id(T))\", StorageName = \"%projDir%/v.bin\", "
                            "StorageType = \"str\";\n"
                            "}\n";

const char* const c_Refusal = "Operation does not support tiled data";

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

TEST(TiledRefusal, NamesTheCalculatedItem) {
    TempFolder folder;
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators(); // nth_element
    model.Load(c_Model);
    const auto* x = KEL_TreeItem_AsAbstrDataItem(model.Item("X"));
    ASSERT_EQ(model.Failure("X"), "");

    // The exported functions that need the values as one piece.
    model.TakeErrors();
    EXPECT_EQ(KEL_AnyDataItem_GetValueAsCharArraySize(x, 0), 0xFFFFFFFFu);
    std::string size = model.TakeErrors();
    EXPECT_TRUE(StartsWith(size, "main.kel(4,1): /X: DataItem[Float64]\n" + std::string(c_Refusal))) << size;
    EXPECT_EQ(KEL_DataReadLock_Create(x, true), nullptr);
    std::string lock = model.TakeErrors();
    EXPECT_TRUE(StartsWith(lock, "main.kel(4,1): /X: DataItem[Float64]\n" + std::string(c_Refusal))) << lock;

    // An operator over it names the item being calculated, as the failure of that item does.
    const std::string head = "main.kel(5,1): /Nth: DataItem[Float64]\n" + std::string(c_Refusal);
    std::string reported = model.Failure("Nth");
    EXPECT_TRUE(StartsWith(reported, head)) << reported;
    const KEL_TreeItem* nthItem = model.Item("Nth");
    ASSERT_TRUE(KEL_TreeItem_IsFailed(nthItem));
    std::string nth = KEL_TreeItem_GetFailReason(nthItem);
    EXPECT_TRUE(StartsWith(nth, head)) << nth;

    // A storage that takes no tiles (raw bytes in one file) names the item that it was to write.
    std::string written = model.Update("H/V");
    EXPECT_NE(written.find("/H/V: DataItem[Int32]\n" + std::string(c_Refusal)), std::string::npos) << written;

    for (const std::string* text : {&size, &lock, &reported, &nth, &written})
        EXPECT_EQ(text->find("\n: DataItem"), std::string::npos) << *text;
}

TEST(TiledRefusal, AnUndefinedCountNamesTheCalculatedItem) {
    // Tiles that leave a gap in the range give the unit no count: a rule over it names its own item, not the
    // nameless values of its parts.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Base: nrofrows = 2;\n"
               "attribute<UInt32> First (Base): [0, 6];\n"
               "attribute<UInt32> Last (Base): [3, 10];\n"
               "unit<UInt32> Gaps: Expr = \"TiledUnit(First, Last)\";\n"
               "attribute<Float64> Ids (Gaps): Expr = \"Float64(id(Gaps))\";\n"
               "attribute<Float64> Twice (Gaps): Expr = \"const(1.0, Gaps) * 2.0\";\n");
    const std::string refusal = "Cannot derive cardinality for domain";
    for (const char* name : {"Ids", "Twice"})
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            const std::string reason = model.Update(name);
            const std::string head = ": /" + std::string(name) + ": DataItem[Float64]\n" + refusal;
            EXPECT_NE(reason.find(head), std::string::npos) << reason;
            EXPECT_FALSE(StartsWith(reason, ": DataItem")) << reason;
            EXPECT_EQ(reason.find("\n: DataItem"), std::string::npos) << reason;
        }
}

} // namespace
