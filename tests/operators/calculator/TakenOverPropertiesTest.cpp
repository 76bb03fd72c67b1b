// An item whose rule refers to an item without sub-items takes over that item's properties; they follow a change
// made there afterwards, also of a property whose change leaves the data valid.
#include "tree/items/properties/TreeItemProps.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

class TakenOverPropertiesTest : public test::LoadedConfigTest {
protected:
    void SetUp() override {
        LoadedConfigTest::SetUp();
        Load("container tpRoot {\n"
             "  parameter<Float64> tpSource: Expr = \"1.0\", Label = \"first\";\n"
             "  parameter<Float64> tpNear: Expr = \"tpSource\";\n"
             "  parameter<Float64> tpFar: Expr = \"tpNear\";\n"
             "  parameter<Float64> tpOwn: Expr = \"tpSource\", Label = \"own\";\n"
             "}\n");
        for (const char* name : {"tpNear", "tpFar", "tpOwn"})
            Item(name)->UpdateMetaInfo();
    }
    TreeItem* Item(const char* name) { return const_cast<TreeItem*>(m_Root->FindItem(TokenID(name))); }
    std::string Value(const AbstrPropDef* def, const char* name) {
        return std::string(def->GetValueAsSharedStr(Item(name)).c_str());
    }
    void SetLabel(const char* text) { labelPropDefPtr->SetValueAsCharArray(Item("tpSource"), text); }
};

} // namespace

TEST_F(TakenOverPropertiesTest, TakenOverValuesFollowTheReferredItem) {
    ASSERT_EQ(Value(labelPropDefPtr, "tpNear"), "first");
    SetLabel("second");
    EXPECT_EQ(Value(labelPropDefPtr, "tpNear"), "second");
    EXPECT_EQ(Value(labelPropDefPtr, "tpFar"), "second");
    EXPECT_EQ(Value(labelPropDefPtr, "tpOwn"), "own");
    SetLabel("");
    EXPECT_EQ(Value(labelPropDefPtr, "tpNear"), "");
    EXPECT_EQ(Value(labelPropDefPtr, "tpFar"), "");
    // a value given there only after the copies were taken
    viewActionPropDefPtr->SetValueAsCharArray(Item("tpSource"), "dp.vi.attrtable");
    EXPECT_EQ(Value(viewActionPropDefPtr, "tpFar"), "dp.vi.attrtable");
    // what is taken over is still no value of the item's own
    EXPECT_FALSE(labelPropDefPtr->HasNonDefaultValue(Item("tpNear")));
    EXPECT_FALSE(viewActionPropDefPtr->HasNonDefaultValue(Item("tpNear")));
}

TEST_F(TakenOverPropertiesTest, AnOwnValueGivenLaterWinsAndARuleWithoutReferenceTakesNothing) {
    labelPropDefPtr->SetValueAsCharArray(Item("tpNear"), "near");
    EXPECT_EQ(Value(labelPropDefPtr, "tpNear"), "near");
    EXPECT_EQ(Value(labelPropDefPtr, "tpFar"), "near");
    labelPropDefPtr->SetValueAsCharArray(Item("tpNear"), "");
    Item("tpNear")->SetExpr(SharedStr("2.0"));
    Item("tpNear")->UpdateMetaInfo();
    EXPECT_EQ(Value(labelPropDefPtr, "tpNear"), "");
}

} // namespace kel
