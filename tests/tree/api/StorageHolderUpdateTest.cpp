// Updating a storage holder through the exported functions, as a host does: a container or a unit whose sub-items
// are written to its file. The update of the holder writes the file; where a sub-item cannot be written, the call
// reports it with the storage and the sub-item's reason, and the sub-item is failed. Mending the sub-item and
// updating again writes the file and leaves nothing failed.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace kel::test;

namespace {

struct HolderCase {
    const char* kind;
    const char* holder; ///< the holder's declaration; %F stands for the storage name
    const char* stored; ///< the path of the sub-item that goes to the file
    const char* file;   ///< the file that the sub-item's data make, relative to the storage name
    const char* mended; ///< a rule of the stored sub-item that calculates
};

const HolderCase c_Holders[] = {
    {"tif container", "container H: StorageName = \"%F.tif\" { attribute<UInt8> GridData (G): Expr = \"Bad\"; }",
     "H/GridData", ".tif", "UInt8(pointrow(id(G)))"},
    {"asc container", "container H: StorageName = \"%F.asc\" { attribute<Float64> GridData (G): Expr = \"Bad\"; }",
     "H/GridData", ".asc", "Float64(pointrow(id(G)))"},
    {"dbf unit", "unit<UInt32> H: nrofrows = 3, StorageName = \"%F.dbf\" { attribute<Float64> V: Expr = \"Bad\"; }",
     "H/V", ".dbf", "Float64(id(H))"},
    {"shp container",
     "container H: StorageName = \"%F.shp\" { attribute<DPoint> PointData (D): Expr = \"point(Bad, Bad, DPoint)\"; }",
     "H/PointData", ".shp", "point(Float64(id(D)), Float64(id(D)), DPoint)"},
    {"fss folder", "container H: StorageName = \"%F.fss\" { attribute<Float64> V (D): Expr = \"Bad\"; }", "H/V",
     ".fss/V.keldata", "Float64(id(D))"},
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string ModelFor(const HolderCase& c, const std::string& storage) {
    return "unit<UInt32> D: nrofrows = 4;\n"
           "unit<SPoint> G: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(4), Int16(4)))\";\n"
           "attribute<Float64> Bad (D): Expr = \"NoSuchThing + 1.0\";\n" +
           Replaced(c.holder, "%F", storage) + "\n";
}

TEST(StorageHolderUpdate, UpdatingTheHolderWritesItsFileAndReportsASubItemThatFails) {
    ScriptModel::LoadSpatialOperators();
    for (const HolderCase& c : c_Holders) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        const std::string storage = folder / "out";
        ScriptModel model(folder);
        model.Load(ModelFor(c, storage));
        const KEL_TreeItem* holder = model.Item("H");
        const KEL_TreeItem* stored = model.Item(c.stored);

        // The sub-item's rule refers to an attribute that fails: nothing can be written, and the call says so.
        model.TakeErrors();
        KEL_TreeItem_Update(holder);
        const std::string reported = model.TakeErrors();
        EXPECT_NE(reported.find("Unable to commit data to storage"), std::string::npos) << reported;
        EXPECT_NE(reported.find(std::string("/") + c.stored + " failed"), std::string::npos) << reported;
        EXPECT_NE(reported.find("NoSuchThing"), std::string::npos) << reported;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(stored));
        EXPECT_FALSE(std::filesystem::exists(storage + c.file));

        // Mended, the update of the holder alone writes the file, and nothing stays failed or reported.
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(stored), c.mended);
        KEL_TreeItem_Update(holder);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_FALSE(KEL_TreeItem_IsFailed(holder));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(stored));
        EXPECT_STREQ(KEL_TreeItem_GetFailReason(stored), "");
        EXPECT_TRUE(std::filesystem::exists(storage + c.file));
    }
}

TEST(StorageHolderUpdate, AHolderWhoseFileCannotBeMadeIsReportedNotDone) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    folder.Write("plain", "a file, so no folder can be made below it\n");
    const std::string storage = folder / "plain/sub/out";
    ScriptModel model(folder);
    model.Load(ModelFor(c_Holders[0], storage));
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("H/GridData")), c_Holders[0].mended);
    model.TakeErrors();
    KEL_TreeItem_Update(model.Item("H"));
    const std::string reported = model.TakeErrors();
    EXPECT_NE(reported.find("Unable to commit data to storage " + storage + ".tif"), std::string::npos) << reported;
    EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("H/GridData")));
}

// Table holders whose rules make a declared sub-item, with a sub-item calculated from it; %F stands for the storage
// name without its extension.
const char* const c_SubsetHolder =
    "unit<UInt32> H: Expr = \"subset(Cnd)\", StorageName = \"%F.dbf\" { attribute<D> nr_OrgEntity; "
    "attribute<Int32> Val (H): Expr = \"V[nr_OrgEntity]\"; }";
const char* const c_UniqueHolder =
    "unit<UInt32> H: Expr = \"unique(V)\", StorageName = \"%F.dbf\" { attribute<Int32> Values; "
    "attribute<Int32> Twice (H): Expr = \"Values + Values\"; }";

// A unit whose rule makes sub-items of its own (the elements a subset stands for, the values of a unique) lists
// them in its table beside the attributes that it calculates from them, and a container that refers to another
// lists the attributes it takes from it: each is a column of the file, read back with the values written, and
// none of them is reported done without its column.
TEST(StorageHolderUpdate, SubItemsThatTheHoldersRuleMakesAreWrittenAsColumns) {
    struct Case {
        const char* kind;
        const char* holder; ///< %F stands for the storage name
        const char* made;   ///< the sub-item that the rule makes
        const char* reader; ///< a unit that reads the file back; %F as above
        std::vector<double> values;
    };
    const Case cases[] = {
        {"subset dbf",
         c_SubsetHolder,
         "nr_OrgEntity",
         "unit<UInt32> R: StorageName = \"%F.dbf\" { attribute<UInt32> nr_OrgEntity; }",
         {11, 12, 15}},
        {"unique dbf",
         c_UniqueHolder,
         "Values",
         "unit<UInt32> R: StorageName = \"%F.dbf\" { attribute<Int32> Values; }",
         {-3, 2, 5, 7, 9}},
        {"container reference dbf",
         "container In { attribute<Int32> a (D): Expr = \"V + V\"; }\n"
         "container H: Expr = \"In\", StorageName = \"%F.dbf\" { attribute<Int32> a (D); }",
         "a",
         "unit<UInt32> R: StorageName = \"%F.dbf\" { attribute<Int32> a; }",
         {10, -6, 14, 14, 4, 18}},
        {"subset fss",
         "unit<UInt32> H: Expr = \"subset(Cnd)\", StorageName = \"%F.fss\" { attribute<D> nr_OrgEntity; "
         "attribute<Int32> Val (H): Expr = \"V[nr_OrgEntity]\"; }",
         "nr_OrgEntity",
         "unit<UInt32> R: nrofrows = 3, StorageName = \"%F.fss\" { attribute<UInt32> nr_OrgEntity (R); }",
         {11, 12, 15}},
    };
    const std::string inputs = "unit<UInt32> D: Range = \"[10, 16)\";\n"
                               "attribute<Bool> Cnd (D): [false, true, true, false, false, true];\n"
                               "attribute<Int32> V (D): [5, -3, 7, 7, 2, 9];\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        const std::string storage = folder / "out";
        {
            ScriptModel model(folder);
            model.Load(inputs + Replaced(c.holder, "%F", storage) + "\n");
            EXPECT_EQ(model.Update("H"), "");
            for (const std::string& path : {std::string("H/") + c.made, std::string("H")}) {
                EXPECT_EQ(model.Update(path.c_str()), "") << path;
                EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path.c_str()))) << path;
            }
            EXPECT_EQ(model.CloseAndTakeErrors(), "");
        }
        ScriptModel reader(folder);
        reader.Load(Replaced(c.reader, "%F", storage) + "\n");
        EXPECT_EQ(reader.Values((std::string("R/") + c.made).c_str()), c.values);
        EXPECT_EQ(reader.Failure((std::string("R/") + c.made).c_str()), "");
    }
}

// A holder whose rule is taken away after its table was written reads its sub-items from that table, as a new load of
// the script without the rule does. The sub-item that the rule made kept the calculator that the rule's result gave it
// and failed with "Domain is incompatible with the result of the calculation ''", at every update, and so did what is
// calculated from it.
TEST(StorageHolderUpdate, SubItemsOfAHolderWhoseRuleIsTakenAwayAreReadFromItsTable) {
    struct Case {
        const char* kind;
        const char* holder; ///< %F stands for the storage name
        const char* made;   ///< the sub-item that the rule makes
        std::vector<double> madeValues;
        const char* calculated; ///< a sub-item calculated from it
        std::vector<double> calculatedValues;
    };
    const Case cases[] = {
        {"subset dbf", c_SubsetHolder, "H/nr_OrgEntity", {11, 12, 15}, "H/Val", {-3, 7, 9}},
        {"unique dbf", c_UniqueHolder, "H/Values", {-3, 2, 5, 7, 9}, "H/Twice", {-6, 4, 10, 14, 18}},
    };
    const std::string inputs = "unit<UInt32> D: Range = \"[10, 16)\";\n"
                               "attribute<Bool> Cnd (D): [false, true, true, false, false, true];\n"
                               "attribute<Int32> V (D): [5, -3, 7, 7, 2, 9];\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(inputs + Replaced(c.holder, "%F", folder / "out") + "\n");
        EXPECT_EQ(model.Update("H"), "");
        EXPECT_EQ(model.Values(c.made), c.madeValues);
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("H")), "");
        EXPECT_EQ(model.TakeErrors(), "");
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(round);
            for (const char* path : {c.made, c.calculated}) {
                EXPECT_EQ(model.Update(path), "") << path;
                EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
            }
            EXPECT_EQ(model.Values(c.made), c.madeValues);
            EXPECT_EQ(model.Values(c.calculated), c.calculatedValues);
        }
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

// A shapefile holds shapes only: the elements that a subset stands for are refused there, on every update, as any
// attribute of numbers below the holder is, rather than reported done without being written.
TEST(StorageHolderUpdate, ASubItemThatTheHoldersFileCannotTakeIsRefused) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\nunit<DPoint> W;\n"
               "attribute<Bool> Cnd (D): [true, false, true];\n"
               "attribute<W> Src (polygon, D): [{4: {0, 0} {0, 1} {1, 1} {0, 0}}, {0:}, {4: {2, 2} {2, 3} {3, 3} {2, "
               "2}}];\n"
               "unit<UInt32> H: Expr = \"subset(Cnd)\", StorageName = \"" +
               (folder / "out.shp") +
               "\" { attribute<D> nr_OrgEntity; attribute<W> PolyData (polygon, H): Expr = \"Src[nr_OrgEntity]\"; "
               "}\n");
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round);
        const std::string failure = model.Update("H/nr_OrgEntity");
        EXPECT_NE(failure.find("WriteDataItem not implemented for data with ValuesUnitType: UInt32"), std::string::npos)
            << failure;
        EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("H/nr_OrgEntity")));
    }
}

// Only the sub-items that the script declares are columns of the holder's table: the points that sequence2points makes
// beside them, which a dbf cannot hold, are calculated where they are asked for and leave the table to be written.
TEST(StorageHolderUpdate, ASubItemThatTheRuleMakesWithoutTheScriptNamingItIsNoColumn) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    const std::string storage = folder / "dots.dbf";
    {
        ScriptModel model(folder);
        model.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {1, 2})\";\n"
                   "attribute<FPoint> Arcs (Grid, arc): [{1: {0, 0}}, {2: {0, 1} {0, 1}}];\n"
                   "unit<UInt32> Dots: Expr = \"sequence2points(Arcs)\", StorageName = \"" +
                   storage + "\" { attribute<Float32> PC: Expr = \"pointcol(Point)\"; }\n");
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(model.Update("Dots"), "");
            EXPECT_EQ(model.Update("Dots/PC"), "");
            EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item("Dots/PC")));
        }
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
    ScriptModel reader(folder);
    reader.Load("unit<UInt32> R: StorageName = \"" + storage + "\" { attribute<Float32> PC; }\n");
    EXPECT_EQ(reader.Values("R/PC"), (std::vector<double>{0, 1, 1}));
}

// A holder that refers to another item and declares none of that item's attributes has nothing of its own to store:
// the attributes stay those of the item referred to, or of the one that this refers to in turn, and its storage gets
// no column of them. Its update is refused with that reason, at every update, rather than reported done with no file
// written. An attribute that a client then declares below the holder is its own, and is written.
TEST(StorageHolderUpdate, AHolderThatTakesOverItemsWithoutDeclaringThemIsRefused) {
    struct Case {
        const char* kind;
        const char* holder; ///< %F stands for the storage name
        const char* file;   ///< what a write would make, relative to the storage name
    };
    const Case cases[] = {
        {"container dbf", "container H: Expr = \"In\", StorageName = \"%F.dbf\";", ".dbf"},
        {"container fss", "container H: Expr = \"In\", StorageName = \"%F.fss\";", ".fss/a.keldata"},
        {"unit dbf", "unit<UInt32> H: Expr = \"D\", StorageName = \"%F.dbf\";", ".dbf"},
        // The item referred to refers on: the attributes it shows are those of the item at the end of the chain.
        {"container dbf through a reference",
         "container Via: Expr = \"In\";\ncontainer H: Expr = \"Via\", StorageName = \"%F.dbf\";", ".dbf"},
        {"container fss through a reference",
         "container Via: Expr = \"In\";\ncontainer H: Expr = \"Via\", StorageName = \"%F.fss\";", ".fss/a.keldata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        const std::string storage = folder / "out";
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 3 { attribute<Int32> a: Expr = \"Int32(id(D)) * Int32(10)\"; }\n"
                   "container In { attribute<Int32> a (D): Expr = \"D/a + Int32(1)\"; "
                   "attribute<Float64> b (D): Expr = \"Float64(id(D))\"; }\n" +
                   Replaced(c.holder, "%F", storage) + "\n");
        const bool unit = std::string(c.kind).starts_with("unit");
        const std::string taken = unit ? "a" : "a, b";
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(round);
            const std::string failure = model.Update("H");
            EXPECT_NE(failure.find("the items " + taken + " that /H takes over from"), std::string::npos) << failure;
            EXPECT_NE(failure.find("are not stored in " + storage), std::string::npos) << failure;
            EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("H")));
        }
        EXPECT_FALSE(std::filesystem::exists(storage + c.file));

        // An attribute that a client declares below the holder is its own: the next update writes it.
        const KEL_DataItem* source = KEL_TreeItem_AsAbstrDataItem(model.Item("H/a"));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(KEL_CreateDataItem(const_cast<KEL_TreeItem*>(model.Item("H")), "a",
                                     KEL_DataItem_GetDomainUnit(source), KEL_DataItem_GetValuesUnit(source),
                                     KEL_DataItem_GetValueComposition(source)),
                  nullptr);
        EXPECT_EQ(model.Update("H"), "");
        EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item("H")));
        const std::vector<double> expected = unit ? std::vector<double>{0, 10, 20} : std::vector<double>{1, 11, 21};
        EXPECT_EQ(model.Values("H/a"), expected);
        EXPECT_TRUE(std::filesystem::exists(storage + c.file));
    }
}

} // namespace
