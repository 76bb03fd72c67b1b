// Where the data of items come from, as the detail page asks for it, for items of a script that read a table: a
// rule that cannot be resolved names no sources, so the answer is its failure, not the storage of its domain.
#include "support/ScriptModel.h"
#include "tree/api/Tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

TEST(SourceDescrScript, ARuleThatCannotBeResolvedAnswersItsFailure) {
    TempFolder folder;
    // A dBase table of one record with one numeric column POP of 11 characters.
    std::string table(32, '\0');
    table[0] = 3;
    table[4] = 1;
    table[8] = 32 + 32 + 1;
    table[10] = 1 + 11;
    std::string field(32, '\0');
    field.replace(0, 3, "POP");
    field[11] = 'N';
    field[16] = 11;
    folder.Write("towns.dbf", table + field + "\r" + "         100" + "\x1a");
    ScriptModel model(folder);
    model.Load("container T: StorageName = \"" + (folder / "towns.dbf") +
               "\" { unit<UInt32> D; attribute<Int32> POP (D); }\n"
               "attribute<Int32> Twice (T/D): Expr = \"T/POP * Int32(2)\";\n"
               "attribute<Int32> Unknown (T/D): Expr = \"NoSuchThing * Int32(2)\";\n"
               "attribute<Int32> FromUnknown (T/D): Expr = \"Unknown + Int32(1)\";\n"
               "attribute<Int32> Mismatch (T/D): Expr = \"T/POP + 'a'\";\n");
    struct Case {
        const char* item;
        const char* error; ///< what the last error says; none when the sources are listed
    };
    const Case cases[] = {{"Twice", nullptr},
                          {"Unknown", "Unknown identifier 'NoSuchThing'"},
                          {"FromUnknown", "Unknown identifier 'NoSuchThing'"},
                          {"Mismatch", "Cannot find operator for these arguments"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        model.TakeErrors();
        const std::string text = KEL_TreeItem_GetSourceDescr(model.Item(c.item), 1);
        if (!c.error) {
            EXPECT_EQ(text, "- " + (folder / "towns.dbf"));
            EXPECT_EQ(model.TakeErrors(), "");
            EXPECT_EQ(model.Values(c.item), std::vector<double>{200});
            continue;
        }
        EXPECT_EQ(text, "Error occured during GetSourceDescr");
        EXPECT_THAT(model.TakeErrors(), HasSubstr(c.error));
        EXPECT_THAT(model.Failure(c.item), HasSubstr(c.error));
    }
}

} // namespace

namespace {

// The list is shown on the detail page: a password in a connection text is not.
TEST(SourceDescrScript, AConnectionTextIsListedWithoutItsPassword) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Db: StorageName = \"!Driver=SQLite3;Database=" + (folder / "d.db") +
               ";PWD=s3cr3t\", StorageType = \"odbc\" { unit<UInt32> Zones { attribute<Int32> Code; } }\n");
    for (const char* item : {"Db", "Db/Zones", "Db/Zones/Code"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(std::string(KEL_TreeItem_GetSourceDescr(model.Item(item), 1)),
                  "- Driver=SQLite3;Database=" + (folder / "d.db") + ";PWD=***");
    }
}

} // namespace

namespace {

// File names that differ only in letter case name two files here, so each item lists the file it reads; "Source"
// texts that differ only in case are one source, listed in the spelling first met. Names of one spelling but for
// case are listed in the order of their characters.
TEST(SourceDescrScript, FilesWhoseNamesDifferInCaseAreTwoSources) {
    TempFolder folder;
    const std::string header = "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    folder.Write("grid.asc", header + "1 2\n");
    folder.Write("GRID.asc", header + "5 6\n");
    ScriptModel model(folder);
    model.Load("unit<SPoint> Lower: StorageName = \"" + (folder / "grid.asc") + "\" { attribute<Int32> GridData; }\n" +
               "unit<SPoint> Upper: StorageName = \"" + (folder / "GRID.asc") + "\" { attribute<Int32> GridData; }\n" +
               "parameter<Int32> Both: Expr = \"sum(Lower/GridData) + sum(Upper/GridData)\";\n"
               "parameter<Int32> FirstCount: Expr = \"Both\", Source = \"Census 2020\";\n"
               "parameter<Int32> SecondCount: Expr = \"Both\", Source = \"CENSUS 2020\";\n"
               "parameter<Int32> Surveys: Expr = \"FirstCount + SecondCount\";\n");
    const std::string lower = "- " + (folder / "grid.asc");
    const std::string upper = "- " + (folder / "GRID.asc");
    const std::pair<const char*, std::string> files[] = {
        {"Lower/GridData", lower}, {"Upper/GridData", upper}, {"Upper", upper}, {"Both", upper + "\n" + lower}};
    for (int round = 0; round != 2; ++round) {
        for (const auto& [item, sources] : files)
            EXPECT_EQ(std::string(KEL_TreeItem_GetSourceDescr(model.Item(item), 1)), sources) << item;
        EXPECT_THAT(std::string(KEL_TreeItem_GetSourceDescr(model.Item("Surveys"), 1)),
                    testing::StrCaseEq("- Census 2020"));
    }
    EXPECT_EQ(model.Values("Both"), std::vector<double>{14});
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
