// A table holder given another storage by the client reads it as a new session of the same script would: the
// columns that the former storage added for itself go with it, and the new one adds its own, with their types.
#include "core/api/Objects.h"
#include "formats/FormatTestSupport.h"
#include "formats/shp/ShpImp.h"
#include "storage/ForeignDbase.h"
#include "support/ScriptModel.h"

#include "tree/api/StorageManager.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace kel::test;

namespace {

/// The same three rows as a dBase table (an integer, a text and a real column) and as a text table, whose columns
/// GDAL reads as texts.
void WriteTables(const TempFolder& folder) {
    folder.Write("t.dbf", ForeignDbaseTable(
                              {{"ID", 'N', 5, 0}, {"NAME", 'C', 10, 0}, {"VAL", 'N', 10, 2}},
                              {"    1a               1.50", "    2b               2.50", "    3c               3.50"}));
    folder.Write("t.csv", "ID,NAME,VAL\n1,a,1.5\n2,b,2.5\n3,c,3.5\n");
}

struct Storage {
    const char* file;
    const char* type;
};

std::string Script(const TempFolder& data, const Storage& storage) {
    std::string script = "unit<UInt32> T: StorageName = \"" + (data / storage.file) + "\"";
    if (*storage.type)
        script += std::string(", StorageType = \"") + storage.type + "\"";
    return script + " {\n attribute<String> NAME;\n}\n";
}

/// Each item below the holder with its values, or that it failed, one a line; read as a client reads them, with an
/// interest that is given back afterwards.
std::vector<std::string> Contents(const KEL_TreeItem* holder) {
    std::vector<std::string> lines;
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(holder); sub; sub = KEL_TreeItem_GetNextItem(sub)) {
        const std::uint32_t before = KEL_TreeItem_GetInterestCount(sub);
        KEL_TreeItem_IncInterestCount(sub);
        const bool interested = KEL_TreeItem_GetInterestCount(sub) > before;
        KEL_TreeItem_Update(sub);
        std::string line = KEL_TreeItem_GetName(sub);
        if (KEL_TreeItem_IsFailed(sub))
            line += " failed";
        else if (const KEL_DataItem* data = KEL_TreeItem_AsAbstrDataItem(sub)) {
            const std::uint32_t n = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(data));
            for (std::uint32_t i = 0; i < n && n != 0xFFFFFFFF; ++i) {
                char text[64] = "";
                KEL_AnyDataItem_GetValueAsCharArray(data, i, text, sizeof text);
                line += std::string(" ") + text;
            }
        }
        if (interested)
            KEL_TreeItem_DecInterestCount(sub);
        lines.push_back(line);
    }
    return lines;
}

// A holder that a window shows makes its manager as soon as it is given another storage: of the new name and the
// new kind together, also where the kind is not the one that the name's extension gives.
TEST(SwitchedStorage, AHolderOfInterestTakesTheNameAndKindInOneCall) {
    TempFolder data, project;
    WriteTables(data);
    ScriptModel script(project);
    script.Load(Script(data, {"t.dbf", ""}));
    auto* holder = const_cast<KEL_TreeItem*>(script.Item("T"));
    KEL_TreeItem_SetStorageManager(holder, (data / "t.csv").c_str(), "gdal.vect", false);
    EXPECT_EQ(script.TakeErrors(), "");
    EXPECT_EQ(script.Property("T", "StorageType"), "gdal.vect");
    EXPECT_EQ(script.Failure("T"), "");
    EXPECT_EQ(script.Texts("T/NAME"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SwitchedStorage, AHolderGivenAnotherStorageReadsItAsANewSessionWould) {
    TempFolder data;
    WriteTables(data);
    const Storage dbf{"t.dbf", ""}, csv{"t.csv", "gdal.vect"};
    for (const auto& [from, to] : {std::pair{dbf, csv}, std::pair{csv, dbf}}) {
        SCOPED_TRACE(std::string(from.file) + " to " + to.file);
        TempFolder freshFolder, switchedFolder;
        std::vector<std::string> expected;
        {
            ScriptModel fresh(freshFolder);
            fresh.Load(Script(data, to));
            expected = Contents(KEL_TreeItem_GetItem(fresh.Root(), "T", nullptr));
            EXPECT_EQ(fresh.CloseAndTakeErrors(), "");
        }
        ASSERT_GE(expected.size(), 3u);

        ScriptModel switched(switchedFolder);
        switched.Load(Script(data, from));
        const KEL_TreeItem* holder = switched.Item("T"); // a holder of interest, as a window showing it makes it
        const std::vector<std::string> original = Contents(holder);
        EXPECT_NE(original, expected) << "the two storages give the columns other types";
        KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(holder), (data / to.file).c_str(), to.type, false);
        EXPECT_EQ(switched.TakeErrors(), "");
        EXPECT_EQ(Contents(holder), expected);
        // Given its first storage back, it reads that again.
        KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(holder), (data / from.file).c_str(), from.type, false);
        EXPECT_EQ(switched.TakeErrors(), "");
        EXPECT_EQ(Contents(holder), original);
    }
}

// A text table whose types file gives other types than the dBase table had: a declared text column over numbers is
// refused, as a new session refuses it, and a column that the dBase table added, which a client still holds and so
// keeps, is refused for the type that it keeps, where both read the numbers: the one as texts, the other cut to
// whole numbers.
TEST(SwitchedStorage, AColumnOfAnotherTypeThanTheNewStorageGivesIsRefused) {
    TempFolder data;
    WriteTables(data);
    data.Write("t.csv", "ID,NAME,VAL\n1.5,7,1.5\n2.5,8,2.5\n3.5,9,3.5\n");
    data.Write("t.csvt", "Real,Integer,Real\n");
    {
        TempFolder freshFolder;
        ScriptModel fresh(freshFolder);
        fresh.Load(Script(data, {"t.csv", "gdal.vect"}));
        EXPECT_NE(fresh.Update("T/NAME").find("inconsistent value types"), std::string::npos);
    }
    TempFolder project;
    ScriptModel script(project);
    script.Load(Script(data, {"t.dbf", ""}));
    const KEL_TreeItem* holder = script.Item("T");
    ASSERT_EQ(Contents(holder), (std::vector<std::string>{"NAME a b c", "ID 1 2 3", "VAL 1.5 2.5 3.5"}));
    const KEL_TreeItem* id = script.Item("T/ID");
    KEL_TreeItem_IncInterestCount(id); // as a view that shows the column
    KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(holder), (data / "t.csv").c_str(), "gdal.vect", false);
    EXPECT_EQ(script.TakeErrors(), "");
    for (int i = 0; i != 2; ++i) {
        EXPECT_NE(script.Update("T/NAME").find("inconsistent value types"), std::string::npos);
        EXPECT_NE(script.Update("T/ID").find("column ID now holds Float64 values"), std::string::npos);
        EXPECT_TRUE(script.Texts("T/NAME").empty());
        EXPECT_TRUE(script.Values("T/ID").empty());
    }
    EXPECT_EQ(script.Texts("T/VAL"), (std::vector<std::string>{"1.5", "2.5", "3.5"}));
    KEL_TreeItem_DecInterestCount(id);
}

// A storage name taken away, as a property editor does by emptying it, leaves the item without a storage: it is
// calculated from its rule, as in a script without the name. It failed, for a storage of the empty name, which is
// the configuration's folder and of no kind.
TEST(SwitchedStorage, AnItemWhoseStorageNameIsTakenAwayHasNoStorage) {
    TempFolder data, project;
    ScriptModel script(project);
    script.Load("unit<UInt32> D: nrofrows = 3;\n"
                "attribute<Float64> A (D): Expr = \"Float64(id(D)) * 1.5\", StorageName = \"" +
                (data / "a.dbf") + "\";\n");
    EXPECT_EQ(script.Update("A"), "");
    const KEL_PropDef* name = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    KEL_PropDef_SetValueAsCharArray(name, reinterpret_cast<KEL_Object*>(const_cast<KEL_TreeItem*>(script.Item("A"))),
                                    "");
    EXPECT_EQ(script.TakeErrors(), "");
    EXPECT_EQ(script.Property("A", "StorageName"), "");
    for (int i = 0; i != 2; ++i) {
        EXPECT_EQ(script.Update("A"), "");
        EXPECT_EQ(script.Values("A"), (std::vector<double>{0, 1.5, 3}));
    }
    EXPECT_EQ(script.TakeErrors(), "");
}

} // namespace

// A table whose rows were counted and that is given another table of more or fewer rows counts the rows of the new
// one, whether a window shows the holder or not, and the values over it and what is made of them follow: the count
// of the former table stood, and each column then refused the new table for it.
TEST(SwitchedStorage, AHolderGivenATableOfOtherRowsCountsItsRows) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        TempFolder data, project;
        data.Write("three.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"      1.50", "      2.50", "      3.50"}));
        data.Write("two.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"     10.00", "     20.00"}));
        for (const char* first : {"three.dbf", "two.dbf"}) {
            SCOPED_TRACE(first);
            const std::string other = std::string(first) == "three.dbf" ? "two.dbf" : "three.dbf";
            ScriptModel script(project);
            script.Load("unit<UInt32> T: StorageName = \"" + (data / first) +
                        "\", StorageReadOnly = \"True\" {\n attribute<Float64> VAL;\n}\n"
                        "parameter<Float64> Total: Expr = \"sum(T/VAL)\";");
            EXPECT_EQ(script.Values("Total"), (std::vector<double>{other == "two.dbf" ? 7.5 : 30}));
            const KEL_TreeItem* holder = KEL_TreeItem_GetItem(script.Root(), "T", nullptr);
            if (held)
                holder = script.Item("T");
            KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(holder), (data / other).c_str(), "", true);
            EXPECT_EQ(script.TakeErrors(), "");
            EXPECT_EQ(script.Count("T"), other == "two.dbf" ? 2u : 3u);
            EXPECT_EQ(script.Values("T/VAL"),
                      other == "two.dbf" ? (std::vector<double>{10, 20}) : (std::vector<double>{1.5, 2.5, 3.5}))
                << script.Failure("T/VAL");
            EXPECT_EQ(script.Values("Total"), (std::vector<double>{other == "two.dbf" ? 30 : 7.5}));
        }
    }
}

// A table whose storage name is taken away, by the property as a property editor does or by the binding call, has
// none of the former table's values left: its column reads as in a script without the name, and what is made of it
// fails; named again, it counts the rows of the table it names. It kept the values of the former table as its own,
// and a table named by the property after a count was asked without a name was refused with "ValidateCount(3)
// failed because current count is 2".
TEST(SwitchedStorage, AHolderWhoseStorageNameIsTakenAwayKeepsNothingOfTheFormerTable) {
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    for (bool byProperty : {true, false})
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(byProperty ? "by the property" : "by the call") + (held ? ", held" : ""));
            TempFolder data, project;
            data.Write("three.dbf",
                       ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"      1.50", "      2.50", "      3.50"}));
            data.Write("two.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"     10.00", "     20.00"}));
            ScriptModel script(project);
            script.Load("unit<UInt32> T: StorageName = \"" + (data / "two.dbf") +
                        "\", StorageReadOnly = \"True\" {\n attribute<Float64> VAL;\n}\n"
                        "parameter<Float64> Total: Expr = \"sum(T/VAL)\";");
            EXPECT_EQ(script.Values("Total"), std::vector<double>{30});
            auto* holder =
                const_cast<KEL_TreeItem*>(held ? script.Item("T") : KEL_TreeItem_GetItem(script.Root(), "T", nullptr));
            const auto bind = [&](const std::string& name) {
                if (byProperty)
                    KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), name.c_str());
                else
                    KEL_TreeItem_SetStorageManager(holder, name.c_str(), "", true);
            };
            bind("");
            EXPECT_EQ(script.TakeErrors(), "");
            EXPECT_EQ(script.Values("T/VAL"), std::vector<double>{});
            EXPECT_NE(script.Failure("T/VAL"), "");
            EXPECT_EQ(script.Values("Total"), std::vector<double>{});
            script.TakeErrors();

            bind(data / "three.dbf");
            EXPECT_EQ(script.TakeErrors(), "");
            EXPECT_EQ(script.Count("T"), 3u);
            EXPECT_EQ(script.Values("T/VAL"), (std::vector<double>{1.5, 2.5, 3.5})) << script.Failure("T/VAL");
            EXPECT_EQ(script.Values("Total"), std::vector<double>{7.5});
        }
}

// A unit whose rows were counted from its table counts what a fresh load of the script as it stands then counts,
// once its storage name is taken away, given or changed by the property: the count of the former binding stood,
// so that a unit whose name was taken away kept the rows of the table and what was made over it read them.
TEST(SwitchedStorage, AUnitCountsWhatItsStorageGivesAfterItsNameChanges) {
    TempFolder data, project;
    data.Write("three.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"      1.50", "      2.50", "      3.50"}));
    data.Write("two.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"     10.00", "     20.00"}));
    const auto text = [&](const std::string& name) {
        const std::string binding =
            name.empty() ? "" : ": StorageName = \"" + (data / name) + "\", StorageReadOnly = \"True\"";
        return "unit<UInt32> T" + binding +
               " {\n attribute<Float64> VAL;\n}\n"
               "attribute<Float64> Ids (T): Expr = \"Float64(id(T))\";";
    };
    struct Reading {
        std::uint32_t count;
        bool countFails, idsFail;
        std::vector<double> ids;
        bool operator==(const Reading&) const = default;
    };
    const auto read = [](ScriptModel& script) {
        Reading r{script.Count("T"), !script.Failure("T").empty(), false, {}};
        r.idsFail = !script.Failure("Ids").empty();
        r.ids = script.Values("Ids");
        script.TakeErrors();
        return r;
    };
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    const std::pair<const char*, const char*> switches[] = {
        {"two.dbf", ""}, {"", "two.dbf"}, {"two.dbf", "three.dbf"}, {"three.dbf", "two.dbf"}};
    for (const auto& [first, then] : switches)
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(first) + " -> " + then + (held ? ", held" : ""));
            Reading fresh;
            {
                ScriptModel script(project);
                script.Load(text(then));
                fresh = read(script);
            }
            ScriptModel script(project);
            script.Load(text(first));
            script.Values("T/VAL");
            script.Values("Ids");
            script.TakeErrors();
            auto* holder =
                const_cast<KEL_TreeItem*>(held ? script.Item("T") : KEL_TreeItem_GetItem(script.Root(), "T", nullptr));
            KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder),
                                            *then ? (data / then).c_str() : "");
            EXPECT_EQ(script.TakeErrors(), "");
            for (int i = 0; i != 2; ++i) {
                const Reading now = read(script);
                EXPECT_EQ(now.count, fresh.count);
                EXPECT_EQ(now.countFails, fresh.countFails);
                EXPECT_EQ(now.idsFail, fresh.idsFail);
                EXPECT_EQ(now.ids, fresh.ids);
            }
        }
}

// The columns that a table added for what it holds, undeclared in the script, go with its storage name, whether the
// name is taken away by the property, as a property editor does, or by the binding call: a fresh load of the script
// without the name has no such column. A column left behind answered its update as done and had no values to read.
TEST(SwitchedStorage, TheColumnsATableAddedGoWithItsName) {
    TempFolder data, project;
    data.Write("two.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"     10.00", "     20.00"}));
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    for (const bool byProperty : {true, false}) {
        SCOPED_TRACE(byProperty ? "by the property" : "by the call");
        ScriptModel script(project);
        script.Load("unit<UInt32> T: StorageName = \"" + (data / "two.dbf") + "\", StorageReadOnly = \"True\";\n");
        // The holder's update has the table add its column; the column is read by nobody who holds it.
        auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(script.Root(), "T", nullptr));
        KEL_TreeItem_Update(holder);
        EXPECT_NE(KEL_TreeItem_GetItem(script.Root(), "T/VAL", nullptr), nullptr);
        if (byProperty)
            KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), "");
        else
            KEL_TreeItem_SetStorageManager(holder, "", "", true);
        EXPECT_EQ(script.TakeErrors(), "");
        EXPECT_EQ(KEL_TreeItem_GetItem(script.Root(), "T/VAL", nullptr), nullptr);
        // Named again, the table adds its column again.
        if (byProperty)
            KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder),
                                            (data / "two.dbf").c_str());
        else
            KEL_TreeItem_SetStorageManager(holder, (data / "two.dbf").c_str(), "", true);
        EXPECT_EQ(script.Values("T/VAL"), (std::vector<double>{10, 20})) << script.Failure("T/VAL");
        EXPECT_EQ(script.TakeErrors(), "");
    }
}

// A column that a table added for itself and that a client holds, as a window or an interest does, stays while it is
// held once the table's name is taken away; it fails for the table that is gone, on every update, and reads nothing.
// It answered its update as done and had no values to read.
TEST(SwitchedStorage, AHeldColumnOfATableThatIsGoneFails) {
    TempFolder data, project;
    data.Write("two.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}}, {"     10.00", "     20.00"}));
    data.Write("two.csv", "VAL,NAME\n10,a\n20,b\n");
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    for (const Storage& storage : {Storage{"two.dbf", ""}, Storage{"two.csv", "gdal.vect"}})
        for (const bool byProperty : {true, false}) {
            SCOPED_TRACE(std::string(storage.file) + (byProperty ? " by the property" : " by the call"));
            const std::string table = data / storage.file;
            ScriptModel script(project);
            script.Load("unit<UInt32> T: StorageName = \"" + table + "\", StorageType = \"" + storage.type +
                        "\", StorageReadOnly = \"True\";\n");
            auto* holder = const_cast<KEL_TreeItem*>(script.Item("T"));
            KEL_TreeItem_Update(holder);
            EXPECT_EQ(script.Texts("T/VAL"), (std::vector<std::string>{"10", "20"}));
            const KEL_TreeItem* column = script.Item("T/VAL");
            if (byProperty)
                KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), "");
            else
                KEL_TreeItem_SetStorageManager(holder, "", "", true);
            EXPECT_EQ(script.TakeErrors(), "");
            for (int i = 0; i != 2; ++i) {
                KEL_TreeItem_Update(column);
                EXPECT_TRUE(KEL_TreeItem_IsFailed(column));
            }
            EXPECT_EQ(script.Texts("T/VAL"), std::vector<std::string>{});
            EXPECT_NE(script.Failure("T/VAL").find("no longer named"), std::string::npos) << script.Failure("T/VAL");
            script.TakeErrors();
            // Named again, the table gives the held column its values again.
            if (byProperty)
                KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), table.c_str());
            else
                KEL_TreeItem_SetStorageManager(holder, table.c_str(), storage.type, true);
            EXPECT_EQ(script.Texts("T/VAL"), (std::vector<std::string>{"10", "20"})) << script.Failure("T/VAL");
            KEL_TreeItem_Update(column);
            EXPECT_FALSE(KEL_TreeItem_IsFailed(column));
            EXPECT_EQ(script.TakeErrors(), "");
        }
}

// A column that the table named before added, and that the table named now has as well, is the new table's column
// when a rule that reads it held it across the change: the rule reads the new table's values, as a fresh load of
// the script with the new name does, whether a window shows the rule or not, also when something else, such as the
// count of rows, has the new table add its columns first. The column stayed behind for the rule
// without the tree's hold and went once the rule let go of it, so that the rule failed with "Unknown identifier".
TEST(SwitchedStorage, AColumnThatTheNewTableHasToo) {
    TempFolder data;
    data.Write("a.dbf",
               ForeignDbaseTable({{"VAL", 'N', 10, 2}, {"K", 'N', 5, 0}}, {"      1.50    1", "      2.50    2"}));
    data.Write("b.dbf", ForeignDbaseTable({{"VAL", 'N', 10, 2}, {"Q", 'N', 5, 0}},
                                          {"     10.00    1", "     20.00    2", "     30.00    3"}));
    data.Write("a.csv", "VAL,K\n1.5,1\n2.5,2\n");
    data.Write("a.csvt", "Real,Integer\n");
    data.Write("b.csv", "VAL,Q\n10,1\n20,2\n30,3\n");
    data.Write("b.csvt", "Real,Integer\n");
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    for (const Storage& kind : {Storage{"dbf", ""}, Storage{"csv", "gdal.vect"}})
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(kind.file) + (shown ? ", the rule shown" : ", the rule not shown"));
            const std::string a = data / (std::string("a.") + kind.file), b = data / (std::string("b.") + kind.file);
            auto script = [&](const std::string& table) {
                return "unit<UInt32> T: StorageName = \"" + table + "\", StorageType = \"" + kind.type +
                       "\", StorageReadOnly = \"True\";\n"
                       "parameter<Float64> S: Expr = \"sum(T/VAL)\";\n"
                       "parameter<UInt32> N: Expr = \"#T\";\n";
            };
            TempFolder freshFolder, project;
            std::vector<std::string> freshColumns;
            {
                ScriptModel fresh(freshFolder);
                fresh.Load(script(b));
                EXPECT_EQ(fresh.Values("S"), std::vector<double>{60});
                freshColumns = fresh.Children("T");
                std::sort(freshColumns.begin(), freshColumns.end());
            }
            ScriptModel model(project);
            model.Load(script(a));
            EXPECT_EQ(model.Values("S"), std::vector<double>{4});
            const KEL_TreeItem* rule = KEL_TreeItem_GetItem(model.Root(), "S", nullptr);
            if (!shown)
                KEL_TreeItem_DecInterestCount(rule);
            auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "T", nullptr));
            KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), b.c_str());
            // The count is asked first: the new table adds its columns while the rule still holds the former one.
            EXPECT_EQ(model.Values("N"), std::vector<double>{3});
            for (int i = 0; i != 2; ++i) {
                EXPECT_EQ(model.Values("S"), std::vector<double>{60}) << model.Failure("S");
                EXPECT_EQ(model.Failure("S"), "");
            }
            // The column kept may come before those made anew.
            std::vector<std::string> columns = model.Children("T");
            std::sort(columns.begin(), columns.end());
            EXPECT_EQ(columns, freshColumns);
            // Named again, the first table gives its values again.
            KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder), a.c_str());
            EXPECT_EQ(model.Values("S"), std::vector<double>{4}) << model.Failure("S");
            EXPECT_EQ(model.TakeErrors(), "");
        }
}

// The same for the kinds of storage that find the columns of a table their own way: a text table that a header file
// describes, a database table and the shapes of a shape file. Each new table has the column that the rule reads, with
// other values; the rule held it across the change and failed with "Unknown identifier" once it let go.
TEST(SwitchedStorage, AColumnThatTheNewTableOfAnotherKindHasToo) {
    struct Kind {
        const char* name;
        std::function<void(const TempFolder&)> write;
        /// The storage name of table "a" or "b".
        std::function<std::string(const TempFolder&, const char*)> storage;
        /// The script over the named storage, with S the sum of a column of table T and N its count of rows.
        std::function<std::string(const std::string&)> script;
        const char* holder;
    };
    const std::vector<Kind> kinds = {
        {"xdb",
         [](const TempFolder& f) {
             f.Write("a.xdb", "-1 0\nVAL 8 8\nK 8 8\n");
             f.Write("a.txt", "     1.5       1\r\n     2.5       2\r\n");
             f.Write("b.xdb", "-1 0\nVAL 8 8\nQ 8 8\n");
             f.Write("b.txt", "    10.0       1\r\n    20.0       2\r\n    30.0       3\r\n");
         },
         [](const TempFolder& f, const char* n) { return f / (std::string(n) + ".xdb"); },
         [](const std::string& storage) {
             return "unit<UInt32> T: StorageName = \"" + storage +
                    "\", StorageReadOnly = \"True\";\n"
                    "parameter<Float64> S: Expr = \"sum(T/VAL)\";\n"
                    "parameter<UInt32> N: Expr = \"#T\";\n";
         },
         "T"},
        {"odbc",
         [](const TempFolder& f) {
             ExecuteSql(f / "a.db",
                        {"CREATE TABLE T (VAL REAL, K INTEGER)", "INSERT INTO T VALUES (1.5, 1), (2.5, 2)"});
             ExecuteSql(f / "b.db",
                        {"CREATE TABLE T (VAL REAL, Q INTEGER)", "INSERT INTO T VALUES (10, 1), (20, 2), (30, 3)"});
         },
         [](const TempFolder& f, const char* n) {
             return "!Driver=SQLite3;Database=" + (f / (std::string(n) + ".db"));
         },
         [](const std::string& storage) {
             return "container Db: StorageName = \"" + storage +
                    "\", StorageType = \"odbc\" { unit<UInt32> T; }\n"
                    "parameter<Float64> S: Expr = \"sum(Db/T/VAL)\";\n"
                    "parameter<UInt32> N: Expr = \"#Db/T\";\n";
         },
         "Db"},
        {"shp",
         [](const TempFolder& f) {
             const std::vector<kel::DPoint> a = {{1, 2}, {3, 4}}, b = {{1, 10}, {2, 20}, {3, 30}};
             kel::ShpImp::WritePoints(f.Str("a.shp"), nullptr, a.data(), std::uint32_t(a.size()));
             kel::ShpImp::WritePoints(f.Str("b.shp"), nullptr, b.data(), std::uint32_t(b.size()));
         },
         [](const TempFolder& f, const char* n) { return f / (std::string(n) + ".shp"); },
         [](const std::string& storage) {
             return "unit<UInt32> T: StorageName = \"" + storage +
                    "\", StorageReadOnly = \"True\";\n"
                    "parameter<Float64> S: Expr = \"sum(PointCol(T/PointData))\";\n"
                    "parameter<UInt32> N: Expr = \"#T\";\n";
         },
         "T"},
    };
    // The shapes' rule reads their coordinates.
    ScriptModel::LoadSpatialOperators();
    const KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempFolder data;
        kind.write(data);
        double expected = 0;
        {
            TempFolder freshFolder;
            ScriptModel fresh(freshFolder);
            fresh.Load(kind.script(kind.storage(data, "b")));
            const std::vector<double> sum = fresh.Values("S");
            ASSERT_EQ(sum.size(), 1u) << fresh.Failure("S");
            expected = sum[0];
        }
        TempFolder project;
        ScriptModel model(project);
        model.Load(kind.script(kind.storage(data, "a")));
        const std::vector<double> before = model.Values("S");
        ASSERT_EQ(before.size(), 1u) << model.Failure("S");
        ASSERT_NE(before[0], expected);
        KEL_TreeItem_DecInterestCount(KEL_TreeItem_GetItem(model.Root(), "S", nullptr));
        auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), kind.holder, nullptr));
        KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder),
                                        kind.storage(data, "b").c_str());
        EXPECT_EQ(model.Values("N"), std::vector<double>{3});
        for (int i = 0; i != 2; ++i)
            EXPECT_EQ(model.Values("S"), std::vector<double>{expected}) << model.Failure("S");
        EXPECT_EQ(model.Failure("S"), "");
        KEL_PropDef_SetValueAsCharArray(storageName, reinterpret_cast<KEL_Object*>(holder),
                                        kind.storage(data, "a").c_str());
        EXPECT_EQ(model.Values("S"), before) << model.Failure("S");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}
