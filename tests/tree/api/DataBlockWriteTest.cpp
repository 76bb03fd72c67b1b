// Writes into items whose values a data block in the script gives, made as a client makes them: the script is
// loaded through the exported functions, written to through them, read back, saved as script and loaded again.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;

namespace {

KEL_DataItem* Writable(ScriptModel& model, const char* path) {
    return const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
}

/// The posted-form function of the loader, which the operator library brought in.
bool Post(const KEL_TreeItem* context, const char* data) {
    using PostFunction = bool (*)(KEL_TreeItem*, const char*, size_t);
    auto post = reinterpret_cast<PostFunction>(dlsym(RTLD_DEFAULT, "KEL_ProcessPostData"));
    EXPECT_NE(post, nullptr);
    return post && post(const_cast<KEL_TreeItem*>(context), data, std::strlen(data));
}

struct ParamWrite {
    const char* how;
    void (*write)(ScriptModel& model);
};

const ParamWrite c_ParamWrites[] = {
    {"as a number", [](ScriptModel& m) { KEL_NumericParam_SetValueAsFloat64(Writable(m, "Year"), 2030); }},
    {"as text", [](ScriptModel& m) { KEL_AnyDataItem_SetValueAsCharArray(Writable(m, "Year"), 0, "2030"); }},
    {"under an update lock",
     [](ScriptModel& m) {
         KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(Writable(m, "Year"), true);
         KEL_Float64Param_SetValue(Writable(m, "Year"), 2030);
         KEL_DataWriteLock_Release(lock);
     }},
    {"under a lock for new values",
     [](ScriptModel& m) {
         KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(Writable(m, "Year"), false);
         KEL_NumericParam_SetValueAsFloat64(Writable(m, "Year"), 2030);
         KEL_DataWriteLock_Release(lock);
     }},
    {"as a posted form",
     [](ScriptModel& m) { EXPECT_TRUE(Post(KEL_TreeItem_GetParent(m.Item("Year")), "kelpost=&Year=2030")); }},
};

// The written value stands, before the block was ever calculated and after; whoever uses it calculates again; the
// value is configuration data from then on, so the saved script gives it back.
TEST(DataBlockWrite, AWrittenParameterKeepsItsValue) {
    for (const ParamWrite& w : c_ParamWrites)
        for (bool calculatedFirst : {false, true}) {
            SCOPED_TRACE(std::string(w.how) + (calculatedFirst ? ", after a read" : ", never read before"));
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("parameter<Float64> Year: [2020];\nparameter<Float64> Next: Expr = \"Year + 1.0\";");
            if (calculatedFirst) {
                EXPECT_THAT(model.Values("Next"), ElementsAre(2021));
                EXPECT_THAT(model.Values("Year"), ElementsAre(2020));
            }
            model.TakeErrors();
            w.write(model);
            EXPECT_EQ(model.TakeErrors(), "");
            EXPECT_THAT(model.Values("Year"), ElementsAre(2030));
            EXPECT_EQ(model.Failure("Year"), "");
            EXPECT_THAT(model.Values("Next"), ElementsAre(2031));

            model.SaveAndReload();
            EXPECT_THAT(model.Values("Year"), ElementsAre(2030));
            EXPECT_THAT(model.Values("Next"), ElementsAre(2031));
        }
}

// Attributes of other value types, in a nested container; an update of a part keeps the block's other values, a
// write of the whole replaces them.
TEST(DataBlockWrite, AWrittenAttributeKeepsTheBlocksOtherValues) {
    for (bool calculatedFirst : {false, true}) {
        SCOPED_TRACE(calculatedFirst ? "after a read" : "never read before");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 3;\n"
                   "attribute<Float64> A (D): [1, 2, 3];\n"
                   "attribute<Float64> Twice (D): Expr = \"A * 2.0\";\n"
                   "container Inner {\n"
                   "  attribute<Int32> Whole (D): [4, 5, 6];\n"
                   "  attribute<String> Name (D): ['a', 'b', 'c'];\n"
                   "  parameter<UInt8> Small: [7];\n"
                   "}");
        if (calculatedFirst) {
            EXPECT_THAT(model.Values("Twice"), ElementsAre(2, 4, 6));
            EXPECT_THAT(model.Values("Inner/Whole"), ElementsAre(4, 5, 6));
            EXPECT_THAT(model.Texts("Inner/Name"), ElementsAre("a", "b", "c"));
            EXPECT_THAT(model.Values("Inner/Small"), ElementsAre(7));
        }
        model.TakeErrors();
        const double twenty = 20;
        KEL_NumericAttr_SetValuesAsFloat64Array(Writable(model, "A"), 1, 1, &twenty);
        const int32_t whole[] = {-1, -2, -3};
        KEL_Int32Attr_SetValueArray(Writable(model, "Inner/Whole"), 0, 3, whole);
        KEL_AnyDataItem_SetValueAsCharArray(Writable(model, "Inner/Name"), 2, "z");
        KEL_UInt8Param_SetValue(Writable(model, "Inner/Small"), 9);
        EXPECT_EQ(model.TakeErrors(), "");

        EXPECT_THAT(model.Values("A"), ElementsAre(1, 20, 3));
        EXPECT_THAT(model.Values("Twice"), ElementsAre(2, 40, 6));
        EXPECT_THAT(model.Values("Inner/Whole"), ElementsAre(-1, -2, -3));
        EXPECT_THAT(model.Texts("Inner/Name"), ElementsAre("a", "b", "z"));
        EXPECT_THAT(model.Values("Inner/Small"), ElementsAre(9));

        model.SaveAndReload();
        EXPECT_THAT(model.Values("Twice"), ElementsAre(2, 40, 6));
        EXPECT_THAT(model.Values("Inner/Whole"), ElementsAre(-1, -2, -3));
        EXPECT_THAT(model.Texts("Inner/Name"), ElementsAre("a", "b", "z"));
        EXPECT_THAT(model.Values("Inner/Small"), ElementsAre(9));
    }
}

// A block of fewer values than its domain has elements gives the rest no value: undefined numbers and points,
// false and the empty text where the type has no undefined value; also after an update of one element, a save
// and a load. A block of more values is refused.
TEST(DataBlockWrite, AShortBlockLeavesTheRestUndefinedAndALongOneIsRefused) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> U: nrofrows = 3;\n"
               "attribute<Int32> Whole (U): [1, 2];\n"
               "attribute<Float32> Real (U): [1.5];\n"
               "attribute<UInt8> Small (U): [7];\n"
               "attribute<DPoint> At (U): [{1, 2}];\n"
               "attribute<Bool> Flag (U): [true];\n"
               "attribute<String> Name (U): ['x'];\n"
               "attribute<Bool> Known (U): Expr = \"IsDefined(Whole)\";\n"
               "parameter<Int32> Total: Expr = \"sum(Whole)\";\n"
               "attribute<Int32> Long (U): [1, 2, 3, 4];");
    const double none = -9999;
    EXPECT_THAT(model.Values("Whole"), ElementsAre(1, 2, none));
    EXPECT_THAT(model.Values("Real"), ElementsAre(1.5, none, none));
    EXPECT_THAT(model.Values("Small"), ElementsAre(7, none, none));
    EXPECT_THAT(model.Texts("At"), ElementsAre("{1, 2}", "{null, null}", "{null, null}"));
    EXPECT_THAT(model.Values("Flag"), ElementsAre(1, 0, 0));
    EXPECT_THAT(model.Texts("Name"), ElementsAre("x", "", ""));
    EXPECT_THAT(model.Values("Known"), ElementsAre(1, 1, 0));
    EXPECT_THAT(model.Values("Total"), ElementsAre(3));
    EXPECT_THAT(model.Failure("Long"), testing::HasSubstr("DoArrayAssignment: Index 3 out of range of domain U"));

    model.TakeErrors();
    KEL_AnyDataItem_SetValueAsCharArray(Writable(model, "Whole"), 1, "5");
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_THAT(model.Values("Whole"), ElementsAre(1, 5, none));
    model.SaveAndReload();
    EXPECT_THAT(model.Values("Whole"), ElementsAre(1, 5, none));
    EXPECT_THAT(model.Values("Real"), ElementsAre(1.5, none, none));
    EXPECT_THAT(model.Values("Total"), ElementsAre(6));
}

// A client's copy of an item takes its values as they stand: those of its data block, those written into the
// block, and those written into an item that had none; each copy reads them in the session, and the saved script
// gives them back.
TEST(DataBlockWrite, ACopyOfAnItemTakesItsWrittenValues) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> N: nrofrows = 3;\n"
               "attribute<Float64> Block (N): [1, 2, 3];\n"
               "attribute<Float64> Written (N): [1, 2, 3];\n"
               "attribute<Float64> Filled (N);\n");
    const double nine = 9;
    KEL_NumericAttr_SetValuesAsFloat64Array(Writable(model, "Written"), 0, 1, &nine);
    const double filled[] = {7, 8, 9};
    KEL_NumericAttr_SetValuesAsFloat64Array(Writable(model, "Filled"), 0, 3, filled);
    for (const char* name : {"Block", "Written", "Filled"})
        EXPECT_NE(KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(model.Root()), model.Item(name),
                                    (std::string(name) + "Copy").c_str()),
                  nullptr)
            << name;
    EXPECT_EQ(model.TakeErrors(), "");
    for (int reloaded = 0; reloaded != 2; ++reloaded) {
        SCOPED_TRACE(reloaded ? "saved and loaded" : "in the session");
        EXPECT_THAT(model.Values("BlockCopy"), ElementsAre(1, 2, 3));
        EXPECT_THAT(model.Values("WrittenCopy"), ElementsAre(9, 2, 3));
        EXPECT_THAT(model.Values("FilledCopy"), ElementsAre(7, 8, 9));
        EXPECT_EQ(model.Failure("WrittenCopy"), "");
        EXPECT_EQ(model.Failure("FilledCopy"), "");
        if (!reloaded)
            model.SaveAndReload();
    }
}

// An item of a template that a rule calculates in every instance is no place for values, as an item with a rule
// outside a template is not: a write there is refused and changes nothing, where it was taken before, left the
// instances with their rule's values in the session, and gave them the written one once the saved script was
// loaded. A template's item without a rule takes the write, and its instances follow.
TEST(DataBlockWrite, AnItemThatARuleCalculatesInATemplateRefusesAWrite) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Town: nrofrows = 3 { attribute<Float64> Pop: [1, 2, 3]; }\n"
               "container Tm: IsTemplate = \"True\" {\n"
               "    attribute<Float64> Input (Town);\n"
               "    parameter<Float64> Sum: Expr = \"sum(Input)\";\n"
               "    parameter<Float64> Given: [5];\n"
               "}\n"
               "container Inst: Expr = \"Tm(Town/Pop)\";\n");
    EXPECT_THAT(model.Values("Inst/Sum"), ElementsAre(6));
    KEL_NumericParam_SetValueAsFloat64(Writable(model, "Tm/Sum"), 256);
    EXPECT_NE(model.TakeErrors().find("Illegal attempt to change the Primary Data of a calculatable item"),
              std::string::npos);
    KEL_NumericParam_SetValueAsFloat64(Writable(model, "Tm/Given"), 7);
    EXPECT_EQ(model.TakeErrors(), "");
    for (int reloaded = 0; reloaded != 2; ++reloaded) {
        SCOPED_TRACE(reloaded ? "saved and loaded" : "in the session");
        EXPECT_THAT(model.Values("Inst/Sum"), ElementsAre(6));
        EXPECT_THAT(model.Values("Inst/Given"), ElementsAre(7));
        if (!reloaded)
            model.SaveAndReload();
    }
}

// D's one tile holds the elements 2 to 5 of its range [0, 10). A block numbers the elements of the range, so the
// values that a save, a copy or asDataString writes stand at their own elements with null for the others. They
// were written from element 0 on, and the saved script no longer loaded: its first element lies in no tile.
TEST(DataBlockWrite, ValuesOverADomainPartlyOutsideItsTileGoBackToTheirOwnElements) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> U0: nrofrows = 10;\n"
               "unit<UInt32> U: Expr = \"range(U0, 2, 6)\";\n"
               "unit<UInt32> D: Expr = \"range(U, 0, 10)\";\n"
               "attribute<Float64> V (D): [null, null, 4, 1, 3, 0, null, null, null, null];\n"
               "parameter<String> Text: Expr = \"asDataString(V)\";\n");
    const double u = -9999;
    EXPECT_EQ(model.Texts("Text"), (std::vector<std::string>{"[null,null,4,1,3,0,null,null,null,null]"}));
    KEL_AnyDataItem_SetValueAsCharArray(Writable(model, "V"), 3, "7");
    EXPECT_NE(KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(model.Root()), model.Item("V"), "VCopy"), nullptr);
    EXPECT_EQ(model.TakeErrors(), "");
    for (int reloaded = 0; reloaded != 2; ++reloaded) {
        SCOPED_TRACE(reloaded ? "saved and loaded" : "in the session");
        EXPECT_THAT(model.Values("V"), ElementsAre(u, u, 4, 7, 3, 0, u, u, u, u)) << model.TakeErrors();
        EXPECT_THAT(model.Values("VCopy"), ElementsAre(u, u, 4, 7, 3, 0, u, u, u, u)) << model.TakeErrors();
        if (!reloaded)
            model.SaveAndReload();
    }
}

// Over the same domain, the typed runs of the C functions number the elements of the range as well: a read gives
// the tile's values at their own elements and undefined (false for truths) for the others, and a write puts each
// value at its element and refuses a run that leaves the tile. Reads gave the tile's values from element 0 on, and
// writes put them there, past the tile, where they were lost.
TEST(DataBlockWrite, TypedRunsOverADomainPartlyOutsideItsTileNumberTheElementsOfTheRange) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> U0: nrofrows = 10;\n"
               "unit<UInt32> U: Expr = \"range(U0, 2, 6)\";\n"
               "unit<UInt32> D: Expr = \"range(U, 0, 10)\";\n"
               "attribute<Float64> V (D): Expr = \"Float64((id(D) * 7) % 5)\";\n"
               "attribute<Bool> Big (D): Expr = \"V > 1.0\";\n"
               "attribute<Int32> E (D);\n");
    const double u = -9999;
    double values[10] = {};
    KEL_Float64Attr_GetValueArray(KEL_TreeItem_AsAbstrDataItem(model.Item("V")), 0, 10, values);
    EXPECT_THAT(values, ElementsAre(u, u, 4, 1, 3, 0, u, u, u, u));
    double part[3] = {};
    KEL_Float64Attr_GetValueArray(KEL_TreeItem_AsAbstrDataItem(model.Item("V")), 1, 3, part);
    EXPECT_THAT(part, ElementsAre(u, 4, 1));
    bool truths[10] = {};
    KEL_BoolAttr_GetValueArray(KEL_TreeItem_AsAbstrDataItem(model.Item("Big")), 0, 10, truths);
    EXPECT_THAT(truths, ElementsAre(false, false, true, false, true, false, false, false, false, false));
    EXPECT_EQ(model.TakeErrors(), "");

    const int32_t in[4] = {7, 8, 9, 10};
    KEL_Int32Attr_SetValueArray(Writable(model, "E"), 2, 4, in);
    EXPECT_EQ(model.TakeErrors(), "");
    KEL_Int32Attr_SetValueArray(Writable(model, "E"), 4, 3, in);
    EXPECT_NE(model.TakeErrors().find("leave the tile"), std::string::npos);
    int32_t back[10] = {};
    KEL_Int32Attr_GetValueArray(KEL_TreeItem_AsAbstrDataItem(model.Item("E")), 0, 10, back);
    EXPECT_THAT(back, ElementsAre(-9999, -9999, 7, 8, 9, 10, -9999, -9999, -9999, -9999));
    EXPECT_THAT(model.Values("E"), ElementsAre(u, u, 7, 8, 9, 10, u, u, u, u));
}

} // namespace

namespace {

// A write that an attribute over a tiled domain refuses leaves the values of its data block as they were, and so
// does it for what is calculated from them, a save and a domain that gains rows after it: the refusal came at the
// lock, after the block had been set aside, and the attribute then failed for want of a rule or values.
TEST(DataBlockWrite, AWriteRefusedForTilesLeavesTheBlock) {
    struct Write {
        const char* how;
        void (*write)(KEL_DataItem* item);
    };
    const Write writes[] = {
        {"a run of numbers",
         [](KEL_DataItem* item) {
             const double values[] = {5};
             KEL_NumericAttr_SetValuesAsFloat64Array(item, 1, 1, values);
         }},
        {"one number", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsFloat64(item, 1, 5); }},
        {"a text", [](KEL_DataItem* item) { KEL_AnyDataItem_SetValueAsCharArray(item, 1, "5"); }},
    };
    TempFolder folder;
    for (const Write& w : writes) {
        SCOPED_TRACE(w.how);
        ScriptModel model(folder);
        model.Load("unit<UInt32> Base: nrofrows = 3;\n"
                   "unit<UInt32> D: Expr = \"TiledUnit(convert(2, Base))\";\n"
                   "attribute<Float64> Block (D): [1, 2, 3];\n"
                   "attribute<Float64> Doubled (D): Expr = \"Block * 2.0\";\n");
        w.write(Writable(model, "Block"));
        EXPECT_THAT(model.TakeErrors(), testing::HasSubstr("Operation does not support tiled data"));
        for (int read = 0; read != 2; ++read) {
            EXPECT_THAT(model.Values("Block"), ElementsAre(1, 2, 3)) << model.Failure("Block");
            EXPECT_THAT(model.Values("Doubled"), ElementsAre(2, 4, 6)) << model.Failure("Doubled");
        }
        KEL_NumericUnit_SetRangeAsFloat64(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("Base"))), 0, 4);
        EXPECT_THAT(model.Values("Block"), ElementsAre(1, 2, 3, -9999)) << model.Failure("Block");
        EXPECT_EQ(model.TakeErrors(), "");
        model.SaveAndReload();
        EXPECT_THAT(model.Values("Block"), ElementsAre(1, 2, 3, -9999)) << model.Failure("Block");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A rule given to an item of a data block calculates it while the rule stands, and goes to the storage around it as
// any rule's values do; taken away again, the rule leaves the block's values, as a unit's declared range comes back.
// The session lost the block, and the storage that the block had turned off stayed off: the rule's values never
// reached the table, and the saved script said "DisableStorage" for an item whose modeller never did.
TEST(DataBlockWrite, ARuleGivenToABlockIsStoredAndTakenAwayLeavesTheBlock) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "container Out: StorageName = \"%localDataProjDir%/out.dbf\" {\n"
               "  attribute<Float64> A (T): [1, 2, 3];\n"
               "  attribute<Float64> C (T): Expr = \"Float64(id(T)) + 10.0\";\n"
               "}\n"
               "attribute<Float64> B (T): Expr = \"Out/A * 2.0\";\n");
    KEL_TreeItem* a = const_cast<KEL_TreeItem*>(model.Item("Out/A"));
    const KEL_TreeItem* b = model.Item("B");
    KEL_TreeItem_IncInterestCount(b);
    EXPECT_THAT(model.Values("B"), ElementsAre(2, 4, 6));

    KEL_TreeItem_SetExpr(a, "Float64(id(T)) * 5.0");
    EXPECT_EQ(model.Update("Out"), "");
    EXPECT_THAT(model.Values("Out/A"), ElementsAre(0, 5, 10));
    EXPECT_THAT(model.Values("B"), ElementsAre(0, 10, 20));
    ASSERT_TRUE(model.Save(folder / "cfg/ruled.kel")) << model.TakeErrors();
    EXPECT_EQ(folder.Read("cfg/ruled.kel").find("DisableStorage"), std::string::npos) << folder.Read("cfg/ruled.kel");

    KEL_TreeItem_SetExpr(a, "");
    EXPECT_THAT(model.Values("Out/A"), ElementsAre(1, 2, 3));
    EXPECT_THAT(model.Values("B"), ElementsAre(2, 4, 6));
    EXPECT_EQ(model.TakeErrors(), "");
    KEL_TreeItem_DecInterestCount(b);

    // The table holds the rule's values.
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "container In: StorageName = \"%localDataProjDir%/out.dbf\", StorageReadOnly = \"True\" {\n"
               "  attribute<Float64> A (T);\n"
               "}\n");
    EXPECT_THAT(model.Values("In/A"), ElementsAre(0, 5, 10)) << model.Failure("In/A");
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
