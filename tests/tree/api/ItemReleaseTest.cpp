// Interest and references given back through the exported functions: a release that has nothing to give back
// leaves the item, its count and its values as they were; a reference that the caller did not take is refused.
#include "core/actors/SuspendTrigger.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ScriptModel.h"
#include "tree/reports/api/ExplainValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The model of each case, and a check that it is whole: every item is found, read and held as before.
const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "attribute<Float64> Given (D): [1.5, 2.5, 3.5];\n"
                            "attribute<Float64> Twice (D): Expr = \"Given * 2.0\";\n"
                            "container C { parameter<Int32> Deep: [7]; }\n"
                            "unit<UInt32> T: Expr = \"TiledUnit(convert(2, D))\";\n"
                            "attribute<Float64> OnT (T): Expr = \"Float64(id(T)) * 1.5\";";

void ExpectWhole(ScriptModel& model) {
    EXPECT_THAT(model.Values("Given"), ElementsAre(1.5, 2.5, 3.5));
    EXPECT_THAT(model.Values("Twice"), ElementsAre(3.0, 5.0, 7.0));
    EXPECT_EQ(model.Count("D"), 3u);
    EXPECT_THAT(model.Children("C"), ElementsAre("Deep"));
    EXPECT_THAT(model.Values("OnT"), ElementsAre(0.0, 1.5, 3.0));
}

// A data item with values, a calculated one, a unit and a container: each is held by the tree alone.
constexpr const char* c_Paths[] = {"Given", "Twice", "D", "C"};

TEST(ItemRelease, AnInterestWithoutAMatchingOneChangesNothing) {
    for (const char* path : c_Paths) {
        SCOPED_TRACE(path);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(KEL_TreeItem_GetInterestCount(item), 0u);

        // As after an increment that a failed item refused: there is nothing to give back.
        model.TakeErrors();
        KEL_TreeItem_DecInterestCount(item);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(item), 0u);
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), path, nullptr), item);

        ExpectWhole(model);
        const std::uint32_t held = KEL_TreeItem_GetInterestCount(item);
        KEL_TreeItem_IncInterestCount(item);
        KEL_TreeItem_DecInterestCount(item);
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(item), held);
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

// The interest that a calculation holds in a supplier while it is to be made is not the caller's: giving back one
// that the caller never took leaves the count as it is, which the calculation then takes back to zero (and not
// below it, which left the next interest waiting or uncounted).
TEST(ItemRelease, AnInterestThatTheCalculationHoldsIsNotTheCallersToGiveBack) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const KEL_TreeItem* given = KEL_TreeItem_GetItem(model.Root(), "Given", nullptr);
    const KEL_TreeItem* twice = KEL_TreeItem_GetItem(model.Root(), "Twice", nullptr);
    ASSERT_NE(given, nullptr);
    ASSERT_NE(twice, nullptr);
    KEL_TreeItem_IncInterestCount(twice);
    const std::uint32_t held = KEL_TreeItem_GetInterestCount(given);
    ASSERT_GT(held, 0u) << "the calculation of Twice holds no interest in Given to test with";

    KEL_TreeItem_DecInterestCount(given);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), held);
    double values[3] = {};
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(twice), 0, 3, values);
    EXPECT_THAT(values, ElementsAre(3.0, 5.0, 7.0));
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 0u);

    KEL_TreeItem_IncInterestCount(given);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 1u);
    KEL_TreeItem_DecInterestCount(given);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(given), 0u);
    KEL_TreeItem_DecInterestCount(twice);
    ExpectWhole(model);
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

TEST(ItemRelease, AReferenceWithoutAMatchingOneIsRefusedAndChangesNothing) {
    // Items that the tree alone holds, and items that others hold too once the model was read: a container, the
    // tiled unit of a calculated attribute. None of those references is the caller's to give back.
    for (const char* path : {"Given", "Twice", "D", "C", "T", "OnT"}) {
        SCOPED_TRACE(path);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        ASSERT_NE(item, nullptr);
        ExpectWhole(model);

        // A matched pair gives back what it took.
        model.TakeErrors();
        KEL_TreeItem_AddRef(item);
        KEL_TreeItem_Release(item);
        EXPECT_EQ(model.TakeErrors(), "");

        KEL_TreeItem_Release(item);
        const std::string refused = model.TakeErrors();
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), path, nullptr), item);
        ExpectWhole(model);
        EXPECT_THAT(refused, HasSubstr("no reference is held in the item"));
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

} // namespace

// A unit given a rule that reads an attribute of its own domain, an explanation, and then an integrity check of a
// container that needs the same attribute: what the calculation takes and gives back over that circle once gave
// back an interest that was not there. The count went below zero, and the next interest taken ran over into the
// word beside it, which then seemed to belong to a thread that was never to leave: the walk of the tree that
// followed waited for good. Later it gave back, among others, the interest that a client held in the unit: the
// explanation's first interest in A failed after the circle had taken A again, A gave its units back then, and
// gave them back once more when the circle let go of it. Every interest that the items take is given back once,
// where it was taken: the client's stays its own, and once it and the explanation are given back, no item holds
// any.
TEST(ItemRelease, AnInterestGivenBackAroundACircleLeavesTheNextOneFreeToBeTaken) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 4;\n"
               "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
               "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
               "parameter<Float64> P: [2.0];\n"
               "container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = \"A + Q\"; }\n");
    const char* const paths[] = {"D", "A", "B", "P", "C", "C/Q", "C/R"};
    const auto readAll = [&] {
        // As a tree view does: the sub-items of every item are asked for first.
        const auto walk = [](const KEL_TreeItem* item, const auto& self) -> void {
            for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub; sub = KEL_TreeItem_GetNextItem(sub))
                self(sub, self);
        };
        walk(model.Root(), walk);
        for (const char* path : paths) {
            const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
            ASSERT_NE(item, nullptr) << path;
            KEL_TreeItem_GetExpr(item);
            if (const KEL_DataItem* data = KEL_TreeItem_AsAbstrDataItem(item)) {
                const std::uint32_t n = KEL_DataItem_GetNrFeatures(data);
                std::vector<double> values(n == 0xFFFFFFFF ? 1 : std::max<std::uint32_t>(n, 1));
                if (!KEL_TreeItem_IsFailed(item))
                    KEL_NumericAttr_GetValuesAsFloat64Array(data, 0, std::uint32_t(values.size()), values.data());
            }
            // Nothing holds more than a few interests in this model: a count below zero reads as billions.
            EXPECT_LT(KEL_TreeItem_GetInterestCount(item), 1000u) << path;
        }
    };
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "D", nullptr)), "B * C/Q");
    readAll();
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    KEL_XmlOutStream* writer = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
    KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(model.Root(), "A", nullptr)),
                                       writer, 0, "", true);
    XML_OutStream_Destroy(writer);
    KEL_OutStreamBuff_Destroy(buffer);
    const KEL_TreeItem* unit = KEL_TreeItem_GetItem(model.Root(), "D", nullptr);
    const std::uint32_t before = KEL_TreeItem_GetInterestCount(unit);
    KEL_TreeItem_IncInterestCount(unit);
    ASSERT_EQ(KEL_TreeItem_GetInterestCount(unit), before + 1);
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                    (KEL_Object*)KEL_TreeItem_GetItem(model.Root(), "C", nullptr), "B * 2.0");
    readAll();
    EXPECT_GE(KEL_TreeItem_GetInterestCount(unit), 1u);
    // The circle fails what it reaches, and every item is still found and read as it stands.
    EXPECT_TRUE(KEL_TreeItem_IsFailed(KEL_TreeItem_GetItem(model.Root(), "B", nullptr)));
    model.TakeErrors();
    KEL_TreeItem_DecInterestCount(unit);
    KEL_ExplainValue_Clear();
    model.TakeErrors();
    for (const char* path : paths)
        EXPECT_EQ(KEL_TreeItem_GetInterestCount(KEL_TreeItem_GetItem(model.Root(), path, nullptr)), 0u) << path;
    EXPECT_THAT(model.Values("P"), ElementsAre(2.0));
    EXPECT_THAT(model.Values("C/Q"), ElementsAre(7.0));
    // Without the circle, the values are what the rules give.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(unit), "");
    EXPECT_THAT(model.Values("A"), ElementsAre(1.5, 2.5, 3.5, 4.5));
    EXPECT_THAT(model.Values("B"), ElementsAre(3.0, 5.0, 7.0, 9.0));
    EXPECT_THAT(model.Values("P"), ElementsAre(2.0));
    model.TakeErrors();
    model.Close();
}

// An attribute whose domain's rule runs back through a rule over the attribute fails with that circle, and so do
// its users; once the rule of the domain is taken away, the attribute and its users read their values again, also
// while a client or an explanation holds them: the attribute's data block kept the failure of the circle as its own,
// and held, it failed the attribute for good, where a fresh load of the saved script reads the values.
TEST(ItemRelease, AHeldAttributeOverADomainWhoseCircleIsTakenAwayReadsItsValues) {
    for (const bool explained : {false, true}) {
        SCOPED_TRACE(explained ? "held by an explanation" : "held by a client");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 4;\n"
                   "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                   "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
                   "parameter<Float64> Q: [7.0];\n");
        KEL_TreeItem* domain = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "D", nullptr));
        const KEL_TreeItem* a = KEL_TreeItem_GetItem(model.Root(), "A", nullptr);
        const KEL_TreeItem* b = KEL_TreeItem_GetItem(model.Root(), "B", nullptr);
        KEL_TreeItem_SetExpr(domain, "B * Q");
        double none = 0;
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(a), 0, 0, &none);
        EXPECT_TRUE(KEL_TreeItem_IsFailed(a));
        if (explained) {
            KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
            KEL_XmlOutStream* writer = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
            KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(a), writer, 0, "", true);
            XML_OutStream_Destroy(writer);
            KEL_OutStreamBuff_Destroy(buffer);
        } else
            KEL_TreeItem_IncInterestCount(b);
        model.TakeErrors();
        KEL_TreeItem_SetExpr(domain, "");
        for (int read = 0; read != 2; ++read) {
            EXPECT_THAT(model.Values("A"), ElementsAre(1.5, 2.5, 3.5, 4.5)) << model.Failure("A");
            EXPECT_THAT(model.Values("B"), ElementsAre(3.0, 5.0, 7.0, 9.0)) << model.Failure("B");
        }
        EXPECT_EQ(model.TakeErrors(), "");
        if (!explained)
            KEL_TreeItem_DecInterestCount(b);
        KEL_ExplainValue_Clear();
        model.Close();
    }
}

namespace {

// A client holds an attribute while a rule that runs back through it is given to its domain, and then a check over
// it to a container: once the client gives its interest back, nothing holds any, with the circle standing and after
// it is taken away. The domain's new calculator, failed by the circle, took an interest in the attribute that it
// names, while the attribute held the domain: each held the other for good.
TEST(ItemRelease, AnInterestGivenBackWhileACircleStandsLeavesNothingHeld) {
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "with a check over the attribute" : "without a check");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 4;\n"
                   "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                   "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
                   "parameter<Float64> P: [2.0];\n"
                   "container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = \"A + Q\"; }\n");
        const char* const paths[] = {"D", "A", "B", "P", "C", "C/Q", "C/R"};
        // Items are found without the interest that the model's own lookups take.
        const auto item = [&](const char* path) {
            return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
        };
        const auto read = [&](const char* path) {
            std::vector<double> values(4);
            if (!KEL_TreeItem_IsFailed(item(path)))
                KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item(path)), 0, 4, values.data());
            return values;
        };
        const auto heldCounts = [&] {
            std::string counts;
            for (const char* path : paths)
                if (const std::uint32_t n = KEL_TreeItem_GetInterestCount(item(path)))
                    counts += std::string(path) + "=" + std::to_string(n) + " ";
            return counts;
        };
        const auto setCheck = [&](const char* check) {
            KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                            (KEL_Object*)item("C"), check);
        };
        const KEL_TreeItem* b = item("B");
        KEL_TreeItem_IncInterestCount(b);
        EXPECT_THAT(read("B"), ElementsAre(3.0, 5.0, 7.0, 9.0));
        KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
        read("B");
        if (checked)
            setCheck("B * 2.0");
        read("B");
        EXPECT_TRUE(KEL_TreeItem_IsFailed(b));
        KEL_TreeItem_DecInterestCount(b);
        model.TakeErrors();
        EXPECT_EQ(heldCounts(), "");

        if (checked)
            setCheck("");
        KEL_TreeItem_SetExpr(item("D"), "");
        EXPECT_EQ(heldCounts(), "");
        EXPECT_THAT(read("B"), ElementsAre(3.0, 5.0, 7.0, 9.0));
        EXPECT_EQ(heldCounts(), "");
        EXPECT_EQ(model.TakeErrors(), "");
        model.Close();
    }
}

} // namespace

namespace {

/// The model of the circles below: the domain D gets a rule over B, which is over D, and C/R over D reads the data
/// block A, also over D.
const char* const c_CircleModel =
    "unit<UInt32> D: nrofrows = 4;\n"
    "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
    "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
    "parameter<Float64> P: [2.0];\n"
    "container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = \"A + Q\"; }\n";
constexpr const char* c_CirclePaths[] = {"D", "A", "B", "P", "C", "C/Q", "C/R"};

/// The items of the circle model that hold an interest, with their counts; empty when none does.
std::string HeldCounts(ScriptModel& model) {
    std::string counts;
    for (const char* path : c_CirclePaths)
        if (const std::uint32_t n = KEL_TreeItem_GetInterestCount(KEL_TreeItem_GetItem(model.Root(), path, nullptr)))
            counts += std::string(path) + "=" + std::to_string(n) + " ";
    return counts;
}

/// The item of the circle model at the path, as the exported functions that change it take it.
KEL_TreeItem* ItemAt(ScriptModel& model, const char* path) {
    return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
}

/// Sets the integrity check of the circle model's container C, as a client does through its property.
void SetContainerCheck(ScriptModel& model, const char* check) {
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                    (KEL_Object*)ItemAt(model, "C"), check);
}

void ReadValues(const KEL_TreeItem* item) {
    std::vector<double> values(4);
    if (!KEL_TreeItem_IsFailed(item))
        KEL_NumericAttr_GetValuesAsFloat64Array(
            KEL_TreeItem_AsAbstrDataItem(item), 0,
            KEL_DataItem_GetNrFeatures(KEL_TreeItem_AsAbstrDataItem(item)) == 1 ? 1 : 4, values.data());
}

// A client holds an attribute that reads a data block over the domain while the domain gets a rule that runs back
// over its own attribute; the data block is then read. The data block, determined again over a domain that the
// circle keeps from being made, failed out of the invalidation of its item: the item did not give back the interest
// in its former result, and its calculator not that in its former controller, which held that result, and the
// result held the domain, for good.
TEST(ItemRelease, AnInterestGivenBackAfterADataBlockOverACircledDomainWasReadLeavesNothingHeld) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_CircleModel);
    const auto item = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_IncInterestCount(item("C/R"));
    KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
    ReadValues(item("A"));
    KEL_TreeItem_DecInterestCount(item("C/R"));
    model.TakeErrors();
    EXPECT_EQ(HeldCounts(model), "");
    KEL_TreeItem_SetExpr(item("D"), "");
    EXPECT_EQ(HeldCounts(model), "");
    std::vector<double> values(4);
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item("C/R")), 0, 4, values.data());
    EXPECT_THAT(values, ElementsAre(8.5, 9.5, 10.5, 11.5));
    EXPECT_EQ(HeldCounts(model), "");
    EXPECT_EQ(model.TakeErrors(), "");
    model.Close();
}

// Sequences drawn from fixed seeds of what a client does with the circle model: take and give back interests in any
// item, give the domain its circle or take it away, read, set and clear a check over the attribute in the circle.
// Once every interest taken is given back, no item holds any. Longer sequences of the kind once also ended in a fault
// of the processor, which left the walk of the next check over the attribute going round for good.
TEST(ItemRelease, InterestsGivenBackAroundACircleComingAndGoingLeaveNothingHeld) {
    int failed = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 draw(seed);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_CircleModel);
        const auto item = [&](const char* path) {
            return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
        };
        std::vector<const KEL_TreeItem*> held;
        std::string steps;
        for (int step = 0; step != 16; ++step) {
            const char* path = c_CirclePaths[draw() % std::size(c_CirclePaths)];
            switch (draw() % 5) {
            case 0: {
                const char* rule = draw() % 2 ? "B * C/Q" : "";
                KEL_TreeItem_SetExpr(item("D"), rule);
                steps += std::string("D: \"") + rule + "\"; ";
                break;
            }
            case 1: {
                // A failed item refuses the interest, which is then not the client's to give back.
                const std::uint32_t before = KEL_TreeItem_GetInterestCount(item(path));
                KEL_TreeItem_IncInterestCount(item(path));
                if (before != 0xFFFFFFFF && KEL_TreeItem_GetInterestCount(item(path)) > before)
                    held.push_back(item(path));
                steps += std::string("take ") + path + "; ";
                break;
            }
            case 2:
                if (!held.empty()) {
                    KEL_TreeItem_DecInterestCount(held.back());
                    held.pop_back();
                    steps += "give back; ";
                }
                break;
            case 3:
                if (KEL_TreeItem_AsAbstrDataItem(item(path)))
                    ReadValues(item(path));
                steps += std::string("read ") + path + "; ";
                break;
            default: {
                const char* check = draw() % 2 ? "B * 2.0" : "";
                KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                                (KEL_Object*)item("C"), check);
                steps += std::string("check \"") + check + "\"; ";
            }
            }
        }
        while (!held.empty()) {
            KEL_TreeItem_DecInterestCount(held.back());
            held.pop_back();
        }
        // A fault of the processor is caught, but leaves what the frames it jumps past held: it must not happen.
        if (const std::string errors = model.TakeErrors(); errors.find("Structured Exception") != std::string::npos)
            ADD_FAILURE() << "seed " << seed << ": a fault after " << steps << "\n" << errors;
        if (const std::string counts = HeldCounts(model); !counts.empty() && ++failed <= 3)
            ADD_FAILURE() << "seed " << seed << ": " << counts << "held after " << steps;
        model.TakeErrors();
        model.Close();
    }
    EXPECT_EQ(failed, 0);
}

// The domain, caught in its circle, is invalidated (Ctrl+I in the window) while a client holds an item over it: the
// invalidation clears the domain's failure and takes its supplier interests again, and the circle fails the domain
// while they are being taken. The domain kept them, and with them the attribute of its rule, which holds the domain:
// once the client gave its interest back, both stayed held, and counted as active, for as long as the circle stood.
TEST(ItemRelease, AnInterestGivenBackAfterACircledDomainWasInvalidatedLeavesNothingHeld) {
    for (const char* held : {"A", "B", "C/R"}) {
        SCOPED_TRACE(held);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_CircleModel);
        const auto item = [&](const char* path) {
            return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
        };
        const unsigned before = kel::GetRemainingTargetCount();
        KEL_TreeItem_IncInterestCount(item(held));
        KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
        KEL_TreeItem_Invalidate(item("D"));
        KEL_TreeItem_Update(item("D"));
        EXPECT_TRUE(KEL_TreeItem_IsFailed(item("D")));
        KEL_TreeItem_DecInterestCount(item(held));
        model.TakeErrors();
        EXPECT_EQ(HeldCounts(model), "");
        EXPECT_EQ(kel::GetRemainingTargetCount(), before);

        KEL_TreeItem_SetExpr(item("D"), "");
        std::vector<double> values(4);
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item("C/R")), 0, 4, values.data());
        EXPECT_THAT(values, ElementsAre(8.5, 9.5, 10.5, 11.5));
        EXPECT_EQ(HeldCounts(model), "");
        EXPECT_EQ(model.TakeErrors(), "");
        model.Close();
    }
}

} // namespace

namespace {

// The attribute in the circle is taken while the domain's rule still runs through it: the domain, taking its first
// interest on the way, works out its rule, which brings the attribute's meta information up to date and so
// invalidates it in the middle of its own first interest. The invalidation took over the calculator as if the
// attribute held it already, and the interest then took it once more; giving the attribute back left the
// calculator, its controller, the result and the domain held for good.
TEST(ItemRelease, AnAttributeInvalidatedWhileItsFirstInterestStartsLeavesNothingHeld) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_CircleModel);
    const auto item = [&](const char* path) { return ItemAt(model, path); };
    const auto setCheck = [&](const char* check) { SetContainerCheck(model, check); };
    KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
    KEL_TreeItem_IncInterestCount(item("D"));
    setCheck("");
    ReadValues(item("C/R"));
    setCheck("B * 2.0");
    KEL_TreeItem_DecInterestCount(item("D"));
    EXPECT_EQ(HeldCounts(model), "");
    KEL_TreeItem_IncInterestCount(item("B"));
    KEL_TreeItem_SetExpr(item("D"), "");
    std::vector<double> values(4);
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item("B")), 0, 4, values.data());
    EXPECT_THAT(values, ElementsAre(3.0, 5.0, 7.0, 9.0));
    EXPECT_FALSE(KEL_TreeItem_IsFailed(item("B")));
    KEL_TreeItem_DecInterestCount(item("B"));
    model.TakeErrors();
    EXPECT_EQ(HeldCounts(model), "");
    model.Close();
}

} // namespace

namespace {

// The container of a held attribute gets a check over the attribute in the circle while the client holds the
// container and the domain's rule runs back over the attribute. Taking the new checker's interest walks the circle,
// which determines the container again with a newer time stamp, and that invalidated the container a second time,
// inside its own invalidation: the inner one let go of the checker that the outer one was still taking up, and its
// failure then read the freed checker, a fault of the processor that left an item held. Where the freed memory lands
// depends on what the process allocated before, so each round loads and closes another model first.
TEST(ItemRelease, ACheckSetOnAHeldContainerOverACircleIsTakenUpOnce) {
    for (int round = 0; round != 4; ++round) {
        SCOPED_TRACE(round);
        TempFolder otherFolder;
        {
            ScriptModel other(otherFolder);
            other.Load(std::string(c_CircleModel) + std::string(std::size_t(round), '\n'));
        }
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_CircleModel);
        const auto item = [&](const char* path) { return ItemAt(model, path); };
        const auto setCheck = [&](const char* check) { SetContainerCheck(model, check); };
        const unsigned before = kel::GetRemainingTargetCount();
        KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
        for (const char* path : {"B", "C"})
            KEL_TreeItem_IncInterestCount(item(path));
        setCheck("");
        KEL_TreeItem_IncInterestCount(item("C/R"));
        setCheck("B > 0.0");
        EXPECT_THAT(model.TakeErrors(), Not(HasSubstr("Structured Exception")));
        for (const char* path : {"C/R", "C", "B"})
            KEL_TreeItem_DecInterestCount(item(path));
        model.TakeErrors();
        EXPECT_EQ(HeldCounts(model), "");
        EXPECT_EQ(kel::GetRemainingTargetCount(), before);
        // The circle stands: the check fails the container's items at every update.
        for (int update = 0; update != 2; ++update) {
            KEL_TreeItem_Update(item("C/Q"));
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item("C/Q")));
        }
        model.TakeErrors();
        model.Close();
    }
}

} // namespace

namespace {

// The domain's rule runs back over an attribute whose own rule names nothing, the attribute is held and the
// container's check is set. The update of C/R then determines the controllers of A's rule, and one of the items that
// walk met was invalidated on the way: its calculator let go of its controller, which the walk further up was still
// going through, and the next step of that walk read the freed controller, a fault of the processor. The controller
// is let go once the determination is over; C/R fails at every update, and nothing stays held.
TEST(ItemRelease, AControllerLetGoAmidADeterminationIsNotReadFreed) {
    for (const char* check : {"", "B > 0.0"}) {
        SCOPED_TRACE(check);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_CircleModel);
        const auto item = [&](const char* path) { return ItemAt(model, path); };
        const unsigned before = kel::GetRemainingTargetCount();
        KEL_TreeItem_SetExpr(item("B"), "A * Nope");
        KEL_TreeItem_Update(item("A"));
        KEL_TreeItem_SetExpr(item("D"), "B * C/Q");
        KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(item("D")));
        KEL_TreeItem_IncInterestCount(item("B"));
        SetContainerCheck(model, check);
        model.TakeErrors();
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            KEL_TreeItem_Update(item("C/R"));
            EXPECT_THAT(model.TakeErrors(), Not(HasSubstr("Structured Exception")));
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item("C/R")));
        }
        KEL_TreeItem_DecInterestCount(item("B"));
        model.TakeErrors();
        EXPECT_EQ(HeldCounts(model), "");
        EXPECT_EQ(kel::GetRemainingTargetCount(), before);
        model.Close();
    }
}

} // namespace
