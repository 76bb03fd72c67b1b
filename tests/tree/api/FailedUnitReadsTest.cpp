// Units whose range cannot be had, read through the exported functions as a host reads them: the count of such a
// unit, the element count of an attribute over it and the attribute's values each come back with their failure value
// and the unit's reason through the translator, never as a count or a value that looks real; whether or not the
// host holds the item first.
#include "support/ScriptModel.h"
#include "tree/api/DataValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> Good: nrofrows = 3;\n"
                            "unit<UInt32> Unknown: Expr = \"subset(nosuch)\";\n"
                            "unit<UInt32> Src: StorageName = \"missing.dbf\" { attribute<Int32> V; }\n"
                            "unit<UInt32> Distinct: Expr = \"unique(Src/V)\";\n"
                            "unit<UInt32> FromFile: StorageName = \"absent.dbf\";\n"
                            "unit<UInt32> Nodes: nrofrows = 4;\n"
                            "unit<UInt32> Base: nrofrows = 3;\n"
                            "unit<UInt32> Links: Expr = \"TiledUnit(convert(2, Base))\";\n"
                            "attribute<Nodes> From (Links): Expr = \"convert(id(Links), Nodes)\";\n"
                            "attribute<Nodes> To (Links): Expr = \"convert(id(Links) + 1, Nodes)\";\n"
                            "unit<UInt32> Parts: Expr = \"connected_parts(From, To)\";\n"
                            "unit<UInt32> Referring: Expr = \"Unknown\";\n"
                            "attribute<UInt32> OverGood (Good): Expr = \"const(UInt32(1), Good)\";\n"
                            "attribute<UInt32> OverUnknown (Unknown): Expr = \"const(UInt32(1), Unknown)\";\n"
                            "attribute<UInt32> OverDistinct (Distinct): Expr = \"const(UInt32(1), Distinct)\";\n"
                            "attribute<UInt32> OverFromFile (FromFile): Expr = \"const(UInt32(1), FromFile)\";\n"
                            "attribute<UInt32> OverParts (Parts): Expr = \"const(UInt32(1), Parts)\";\n"
                            "attribute<UInt32> OverReferring (Referring): Expr = \"const(UInt32(1), Referring)\";\n"
                            "attribute<UInt32> Target (Distinct);\n"
                            "unit<Float64> Meter: Expr = \"BaseUnit('m', Float64)\";\n"
                            "unit<Float64> Length: Expr = \"Meter * nosuch\";\n";

struct Case {
    const char* unit;
    const char* attribute; ///< over the unit
    const char* reason;    ///< words of the unit's failure
};

const Case c_FailingUnits[] = {
    {"Unknown", "OverUnknown", "Unknown identifier 'nosuch'"},
    {"Distinct", "OverDistinct", "missing.dbf"},
    {"FromFile", "OverFromFile", "absent.dbf"},
    {"Parts", "OverParts", "Operation does not support tiled data"},
    {"Referring", "OverReferring", "Unknown identifier 'nosuch'"},
};

/// Whether the errors reported since the last call name the item and hold the words.
testing::AssertionResult Reported(ScriptModel& model, const std::string& item, const char* words) {
    const std::string errors = model.TakeErrors();
    if (errors.find("/" + item) != std::string::npos && errors.find(words) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "reported: [" << errors << "]";
}

TEST(FailedUnitReads, ACountOrElementCountThatCannotBeHadIsReportedWithTheUnitsReason) {
    ScriptModel::LoadSpatialOperators();
    for (const bool held : {false, true}) {
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        // Held: as ScriptModel::Item takes an interest; not held: asked straight away, as a host may.
        auto item = [&](const char* path) {
            return held ? model.Item(path) : KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        };
        EXPECT_EQ(KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(item("Good"))), 3u);
        EXPECT_EQ(KEL_DataItem_GetNrFeatures(KEL_TreeItem_AsAbstrDataItem(item("OverGood"))), 3u);
        EXPECT_EQ(model.TakeErrors(), "");
        for (const Case& c : c_FailingUnits) {
            SCOPED_TRACE(std::string(c.unit) + (held ? " held" : " not held"));
            const KEL_TreeItem* unit = item(c.unit);
            model.TakeErrors();
            EXPECT_EQ(KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(unit)), 0u);
            EXPECT_TRUE(Reported(model, c.unit, c.reason));
            EXPECT_TRUE(KEL_TreeItem_IsFailed(unit));

            const KEL_DataItem* over = KEL_TreeItem_AsAbstrDataItem(item(c.attribute));
            model.TakeErrors();
            EXPECT_EQ(KEL_DataReadLock_Create(over, true), nullptr);
            EXPECT_TRUE(Reported(model, c.attribute, c.reason));
            EXPECT_EQ(KEL_DataItem_GetNrFeatures(over), 0xFFFFFFFFu);
            EXPECT_TRUE(Reported(model, c.unit, c.reason));
            EXPECT_EQ(KEL_AbstrDataItem_GetNrFeatures(over), 0u);
            EXPECT_TRUE(Reported(model, c.unit, c.reason));
            char text[16] = {};
            EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(over, 0, text, sizeof text));
            EXPECT_STREQ(text, "<err>");
            EXPECT_TRUE(Reported(model, c.attribute, c.reason));
            EXPECT_EQ(KEL_AnyDataItem_GetValueAsCharArraySize(over, 0), 0xFFFFFFFFu);
            EXPECT_TRUE(Reported(model, c.attribute, c.reason));
            EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(over, 0), -9999.0);
            EXPECT_TRUE(Reported(model, c.attribute, c.reason));
            EXPECT_EQ(KEL_UInt32Attr_GetValue(over, 0), 0xFFFFFFFFu);
            EXPECT_TRUE(Reported(model, c.attribute, c.reason));
        }
    }
}

TEST(FailedUnitReads, ACopyFromAFailedItemGivesItsReason) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const KEL_DataItem* source = KEL_TreeItem_AsAbstrDataItem(model.Item("OverDistinct"));
    auto* target = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Target")));
    // Its values asked for once: they fail, and the copy says why rather than that they are not there.
    KEL_NumericAttr_GetValueAsFloat64(source, 0);
    ASSERT_TRUE(KEL_TreeItem_IsFailed(model.Item("OverDistinct")));
    model.TakeErrors();
    KEL_DataItem_CopyData(target, source);
    EXPECT_TRUE(Reported(model, "OverDistinct", "missing.dbf"));
}

TEST(FailedUnitReads, AMetricThatCannotBeWorkedOutIsReported) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_STREQ(KEL_Unit_GetMetric(KEL_TreeItem_AsAbstrUnit(model.Item("Meter"))), "m");
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(KEL_Unit_GetMetric(KEL_TreeItem_AsAbstrUnit(model.Item("Length"))), nullptr);
    EXPECT_TRUE(Reported(model, "Length", "Unknown identifier 'nosuch'"));
    // A unit whose values fail after its meta information was known has its metric: none.
    const KEL_Unit* distinct = KEL_TreeItem_AsAbstrUnit(model.Item("Distinct"));
    KEL_Unit_GetCount(distinct);
    model.TakeErrors();
    EXPECT_STREQ(KEL_Unit_GetMetric(distinct), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(FailedUnitReads, AnAttributeWhoseRuleDoesNotNameItsFailedDomainFailsWithIt) {
    // Its rule reaches the domain only through the values unit of an argument: the domain refused the interest
    // that the update takes, and the attribute came back not failed and without elements.
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Good: nrofrows = 5;\n"
               "attribute<Float64> Values (Good): [1, 2, 3, 4, 5];\n"
               "unit<UInt32> Bad: Expr = \"TiledUnit(Good, 4)\";\n"
               "attribute<Bad> Part (Good): Expr = \"value(id(Good) % 2, Bad)\";\n"
               "attribute<Float64> Summed (Bad): Expr = \"sum(Values, Part)\";\n"
               "attribute<UInt32> Counted (Bad): Expr = \"pcount(Part)\";\n"
               "unit<UInt32> Typed: nrofrows = 2;\n"
               "attribute<Bad> Mapped (Typed): Expr = \"Part[convert(id(Typed), Good)]\";\n");
    for (const char* path : {"Summed", "Counted", "Mapped"}) {
        SCOPED_TRACE(path);
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_NE(item, nullptr);
        for (int update = 0; update < 2; ++update) {
            KEL_TreeItem_Update(item);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
            const char* reason = KEL_TreeItem_GetFailReason(item);
            EXPECT_NE(std::string(reason ? reason : "").find("TiledUnit Error"), std::string::npos);
        }
        EXPECT_NE(model.Failure(path).find("TiledUnit Error"), std::string::npos);
    }
}

} // namespace
