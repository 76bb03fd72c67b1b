// A write that the tiling of a loaded model refuses, made through the exported functions: an attribute that had no
// values has none after it, also when its values would have gone to the calculation cache, and what is calculated
// from it fails as before instead of using values that nobody wrote. The refusal leaves the attribute writable: the
// writes that go tile by tile are taken after it as before it.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/api/Units.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 10;\n"
                            "unit<UInt32> T: Expr = \"TiledUnit(convert(4, D))\";\n"
                            "attribute<Float64> A (T);\n"
                            "attribute<Float64> Twice (T): Expr = \"A * 2.0\";\n";

/// Loads the model and has a write of doubles into its tiled attribute A, which locks every tile, refused; answers A.
KEL_DataItem* WriteRefusedOverAllTiles(ScriptModel& model) {
    model.Load(c_Model);
    auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
    const std::vector<double> refused{7, 8};
    KEL_NumericAttr_SetValuesAsFloat64Array(a, 0, 2, refused.data());
    EXPECT_NE(model.TakeErrors().find("Operation does not support tiled data"), std::string::npos);
    return a;
}

TEST(RefusedWrite, AnAttributeWithoutValuesKeepsNoneAndItsUsersFail) {
    TempFolder folder;
    ScriptModel model(folder);
    WriteRefusedOverAllTiles(model);
    for (const char* path : {"A", "Twice"}) {
        EXPECT_NE(model.Failure(path).find("no specific primary data was provided"), std::string::npos)
            << path << ": " << model.Failure(path);
        EXPECT_EQ(model.Values(path), std::vector<double>{}) << path;
    }
}

TEST(RefusedWrite, WritesTileByTileAreTakenAfterARefusedOne) {
    TempFolder folder;
    ScriptModel model(folder);
    KEL_DataItem* a = WriteRefusedOverAllTiles(model);
    // The tiles of T hold 4, 4 and 2 elements.
    const std::vector<int32_t> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (uint32_t first : {0u, 4u, 8u})
        KEL_NumericAttr_SetValuesAsInt32Array(a, first, first == 8 ? 2 : 4, values.data() + first);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(model.Values("A"), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(model.Values("Twice"), (std::vector<double>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(RefusedWrite, ARefusedWriteOverCacheFilesOfAnEarlierSessionLeavesTheCloseWithoutError) {
    TempFolder folder;
    {
        // The first session writes A tile by tile: its tiles get files in the calculation cache.
        ScriptModel model(folder);
        model.Load(c_Model);
        auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
        const std::vector<int32_t> values{1, 2, 3, 4};
        KEL_NumericAttr_SetValuesAsInt32Array(a, 4, 4, values.data());
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
    for (int session = 2; session <= 3; ++session) {
        // The refused write made working files beside those files and dropped them: the end of the session has
        // nothing of it to commit, rather than reporting new data that were never stored.
        ScriptModel model(folder);
        WriteRefusedOverAllTiles(model);
        EXPECT_NE(model.Failure("Twice").find("no specific primary data was provided"), std::string::npos)
            << session << ": " << model.Failure("Twice");
        model.TakeErrors();
        EXPECT_EQ(model.CloseAndTakeErrors(), "") << "session " << session;
    }
}

TEST(RefusedWrite, NumbersThatPointsOfAHugeRangeCannotTakeLeaveTheValuesAsTheyWere) {
    // A range of 10^10 points numbers no point in 32 bits: every write of numbers into it is refused, a run over
    // the whole attribute, a run over part of it and a single value alike, and the attribute keeps its values.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "unit<IPoint> Big: Range = \"[{0, 0}, {100000, 100000})\";\n"
               "unit<UPoint> BigU: Range = \"[{0, 0}, {100000, 100000})\";\n"
               "attribute<Big> P (D): [{1, 1}, {2, 2}];\n"
               "attribute<BigU> U (D): [{3, 3}, {4, 4}];\n"
               "attribute<Big> Copy (D): Expr = \"P\";\n");
    for (const char* path : {"P", "U"}) {
        const std::vector<std::string> before = model.Texts(path);
        ASSERT_EQ(before.size(), 2u) << path;
        auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
        const std::vector<uint32_t> numbers{5, 6};
        const std::vector<double> reals{5, 6};
        KEL_NumericAttr_SetValuesAsUInt32Array(item, 0, 2, numbers.data());
        KEL_NumericAttr_SetValuesAsFloat64Array(item, 1, 1, reals.data());
        KEL_NumericAttr_SetValueAsInt32(item, 0, 5);
        const std::string errors = model.TakeErrors();
        EXPECT_NE(errors.find("Overflow in multiplication"), std::string::npos) << path << ": " << errors;
        EXPECT_EQ(model.Failure(path), "") << path;
        EXPECT_EQ(model.Texts(path), before) << path;
    }
    EXPECT_EQ(model.Texts("Copy"), (std::vector<std::string>{"{1, 1}", "{2, 2}"}));
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(RefusedWrite, NumbersForPointsOfAFailedValuesUnitAreRefusedWithItsReason) {
    // The values unit's range fails while numbers are written into its points: the write is refused with the unit's
    // reason, rather than taken as undefined points that stay once the unit is put right.
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(
        "unit<UInt32> D: nrofrows = 2;\n"
        "parameter<Int16> Side: Expr = \"Int16(1) / Int16(0)\";\n"
        "unit<SPoint> V: Expr = \"range(SPoint, point(Int16(0), Int16(0), SPoint), point(Side, Side, SPoint))\";\n"
        "attribute<V> P (D);\n");
    auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("P")));
    const std::vector<uint32_t> numbers{11, 22};
    KEL_NumericAttr_SetValuesAsUInt32Array(item, 0, 2, numbers.data());
    KEL_NumericAttr_SetValueAsFloat64(item, 1, 22);
    const std::string errors = model.TakeErrors();
    EXPECT_NE(errors.find("upperBound (arg3) is UNDEFINED"), std::string::npos) << errors;
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Side")), "Int16(10)");
    EXPECT_EQ(model.Failure("V"), "");
    EXPECT_NE(model.Failure("P").find("no specific primary data was provided"), std::string::npos)
        << model.Failure("P");
    model.TakeErrors();
    KEL_NumericAttr_SetValuesAsUInt32Array(item, 0, 2, numbers.data());
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(model.Texts("P"), (std::vector<std::string>{"{1, 1}", "{2, 2}"}));
}

TEST(RefusedWrite, ValuesOverADomainThatFailedAreRefusedWithItsReasonAlsoWhileTheItemIsHeld) {
    // A held attribute keeps its values when its domain's rule fails; a write over that domain numbers nothing that
    // can be made now, and a read of it is refused: the write is refused as well, and the saved script keeps none
    // of it.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> A (D);\n"
               "attribute<UInt32> Count (D);\n");
    auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
    const std::vector<double> before{1.5, 2.5, 3.5};
    KEL_NumericAttr_SetValuesAsFloat64Array(a, 0, 3, before.data());
    ASSERT_EQ(model.TakeErrors(), "");
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("D")), "Nonexistent");
    EXPECT_NE(model.Failure("D").find("Unknown identifier 'Nonexistent'"), std::string::npos);
    model.TakeErrors();
    const std::vector<double> after{7.25, 8.25, 9.25};
    KEL_NumericAttr_SetValuesAsFloat64Array(a, 0, 3, after.data());
    KEL_NumericAttr_SetValueAsFloat64(a, 1, 8.75);
    const std::string errors = model.TakeErrors();
    EXPECT_NE(errors.find("Unknown identifier 'Nonexistent'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("/A"), std::string::npos) << errors;
    EXPECT_EQ(model.Values("A"), std::vector<double>{});
    const std::string file = folder / "cfg/saved.kel";
    ASSERT_TRUE(model.Save(file)) << model.TakeErrors();
    const std::string saved = folder.Read("cfg/saved.kel");
    EXPECT_EQ(saved.find("7.25"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("8.75"), std::string::npos) << saved;
}

} // namespace

namespace {

/// A form posted to the item's parent that sets the item; the posted-form function is the loader's, which the
/// operator library brought in.
void PostToParent(KEL_DataItem* item) {
    using PostFunction = bool (*)(KEL_TreeItem*, const char*, size_t);
    auto post = reinterpret_cast<PostFunction>(dlsym(RTLD_DEFAULT, "KEL_ProcessPostData"));
    ASSERT_NE(post, nullptr);
    const std::string data = std::string("KELPOST=&") + KEL_TreeItem_GetName(item) + "=2.5";
    post(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetParent(item)), data.c_str(), data.size());
}

struct Write {
    const char* how;
    void (*write)(KEL_DataItem* item);
};
const Write c_Writes[] = {
    {"a number", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsFloat64(item, 0, 2.5); }},
    {"a typed value", [](KEL_DataItem* item) { KEL_Float64Param_SetValue(item, 2.5); }},
    {"a text", [](KEL_DataItem* item) { KEL_AnyDataItem_SetValueAsCharArray(item, 0, "2.5"); }},
    {"a run",
     [](KEL_DataItem* item) {
         const double v = 2.5;
         KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 1, &v);
     }},
    {"a posted form", PostToParent},
};

} // namespace

// A write into an item below a container whose rule fails answered as done, yet every read of the item failed with
// the container's reason, before the write and after it. Each write is refused with that reason, and when the rule
// is mended the item takes writes again.
TEST(RefusedWrite, AWriteBelowAContainerWhoseRuleFailsIsRefusedWithItsReason) {
    for (const Write& w : c_Writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("container Sub: Expr = \"Nonexistent\" { parameter<Float64> P: [1.0]; }\n");
        auto* p = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Sub/P")));
        w.write(p);
        EXPECT_NE(model.TakeErrors().find("Unknown identifier 'Nonexistent'"), std::string::npos);
        EXPECT_TRUE(model.Values("Sub/P").empty());
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Sub")), "");
        model.TakeErrors();
        w.write(p);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(model.Values("Sub/P"), std::vector<double>{2.5});
    }
}

// A parameter below a parameter that has no values took a write once a read had failed the parameter above it, while
// every read of it failed after the write with that parameter's reason. The write is refused with that reason, and
// once the parameter above has a value the one below takes writes again.
TEST(RefusedWrite, AWriteBelowAnItemWhoseDataFailIsRefusedWithItsReason) {
    for (const Write& w : c_Writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("parameter<Float64> P { parameter<Float64> Q; }\n");
        EXPECT_TRUE(model.Values("P").empty());
        model.TakeErrors();
        auto* q = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("P/Q")));
        w.write(q);
        EXPECT_NE(model.TakeErrors().find("no specific primary data was provided"), std::string::npos);
        EXPECT_TRUE(model.Values("P/Q").empty());
        model.TakeErrors();
        KEL_Float64Param_SetValue(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("P"))), 1.5);
        EXPECT_EQ(model.TakeErrors(), "");
        w.write(q);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(model.Values("P/Q"), std::vector<double>{2.5});
    }
}

// A parameter whose values unit fails has no value that a read gives: each write into it is refused with the unit's
// reason, also a posted form, which answered as done; once the unit's rule is mended the writes are taken again.
TEST(RefusedWrite, AWriteIntoAParameterOfAFailedValuesUnitIsRefusedWithItsReason) {
    for (const Write& w : c_Writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<Float64> U: Expr = \"Nonexistent\";\nparameter<U> P: [1.0];\n");
        EXPECT_TRUE(model.Values("P").empty());
        model.TakeErrors();
        w.write(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("P"))));
        EXPECT_NE(model.TakeErrors().find("Unknown identifier 'Nonexistent'"), std::string::npos);
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("U")), "");
        EXPECT_EQ(model.Values("P"), std::vector<double>{1.0}) << "the refused write left its value";
        model.TakeErrors();
        w.write(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("P"))));
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(model.Values("P"), std::vector<double>{2.5});
    }
}

// A client's write lock, or a copy of another item's values, is a write like the others: over a domain whose rule
// fails or below a container whose rule fails, it is refused with that reason, and once the rule is mended the item
// holds none of what the refused write would have given it. The lock was handed out and its release answered as
// done, and the item then read the zeros of the lock as its values.
TEST(RefusedWrite, ALockOrACopyIntoAFailedPlaceIsRefusedWithItsReason) {
    struct Write {
        const char* how;
        void (*write)(ScriptModel& model, KEL_DataItem* item);
    };
    const Write writes[] = {
        {"a write lock",
         [](ScriptModel&, KEL_DataItem* item) {
             if (KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(item, false))
                 KEL_DataWriteLock_Release(lock);
         }},
        {"a copy",
         [](ScriptModel& model, KEL_DataItem* item) {
             KEL_DataItem_CopyData(item, KEL_TreeItem_AsAbstrDataItem(model.Item("Source")));
         }},
    };
    struct Place {
        const char* what;
        const char* failing;
        const char* target;
    };
    const Place places[] = {{"over a failed domain", "D", "A"}, {"below a failed container", "K", "K/B"}};
    for (const Place& place : places)
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(w.how) + " " + place.what);
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("unit<UInt32> D: nrofrows = 3;\n"
                       "attribute<Float64> Source (D): [4.5, 5.5, 6.5];\n"
                       "attribute<Float64> A (D);\n"
                       "container K { attribute<Float64> B (D); }\n");
            EXPECT_EQ(model.Values("Source"), (std::vector<double>{4.5, 5.5, 6.5}));
            auto* target = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(place.target)));
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item(place.failing)), "Nonexistent");
            EXPECT_NE(model.Failure(place.failing), "");
            model.TakeErrors();
            w.write(model, target);
            EXPECT_NE(model.TakeErrors().find("Unknown identifier 'Nonexistent'"), std::string::npos);
            EXPECT_TRUE(model.Values(place.target).empty());

            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item(place.failing)), "");
            if (std::string(place.failing) == "D")
                KEL_NumericUnit_SetRangeAsFloat64(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("D"))), 0,
                                                  3);
            model.TakeErrors();
            EXPECT_NE(model.Failure(place.target).find("no specific primary data was provided"), std::string::npos)
                << "the refused write left values: " << model.Failure(place.target);
        }
}
