// The columns of a dBase table are the holder's own attributes, on the run that writes the table and on every run
// that finds it.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

// An attribute in a unit or container inside the holder was written into the table on the first run; every later
// run found a table whose holder has no attribute of its own, so it had no domain and failed with all its items,
// or, below a unit holder, gave the column a second item.
TEST(DbaseHolderRuns, AnAttributeBelowAnItemOfTheHolderIsNoColumnOnAnyRun) {
    TempFolder folder;
    const std::string body =
        "unit<UInt32> F: nrofrows = 3;\n"
        "container D: StorageName = \"" +
        (folder / "d.dbf") +
        "\" {\n"
        "    unit<UInt32> T: nrofrows = 2 { attribute<Int32> A: Expr = \"Int32(id(T)) + Int32(1)\"; }\n"
        "}\n"
        "unit<UInt32> U: StorageName = \"" +
        (folder / "u.dbf") +
        "\", nrofrows = 3 {\n"
        "    attribute<Int32> Code: Expr = \"Int32(id(U)) * Int32(3)\";\n"
        "    container Sub { attribute<Int32> B (U): Expr = \"Int32(id(U))\"; }\n"
        "}\n";
    for (int run = 0; run != 2; ++run) {
        ScriptModel script(folder);
        script.Load(body);
        const std::string nested = script.Update("D/T/A");
        EXPECT_NE(nested.find((folder / "d.dbf") +
                              " holds the columns of /D and of the attributes right below it only; /D/T/A is not "
                              "stored in it"),
                  std::string::npos)
            << "run " << run << ": " << nested;
        EXPECT_FALSE(folder.Exists("d.dbf")) << "run " << run;
        const std::string sub = script.Update("U/Sub/B");
        EXPECT_NE(sub.find("/U/Sub/B is not stored in it"), std::string::npos) << "run " << run << ": " << sub;
        // The holder's own column is written and read back on every run, and is the one item of the table.
        EXPECT_EQ(script.Update("U/Code"), "") << "run " << run;
        EXPECT_EQ(script.Values("U/Code"), (std::vector<double>{0, 3, 6})) << "run " << run;
        EXPECT_EQ(script.Children("U"), (std::vector<std::string>{"Code", "Sub"})) << "run " << run;
    }
}

// A parameter beside the columns was written as a column of one record: the table was cut to that record, so the
// columns lost their other values while the update said done, and every later run failed on the short table.
TEST(DbaseHolderRuns, AParameterBesideTheColumnsLeavesTheirRecords) {
    TempFolder folder;
    auto model = [&](bool rules) {
        auto rule = [&](const char* expr) { return rules ? std::string(": Expr = \"") + expr + "\";" : ";"; };
        return "unit<UInt32> F: nrofrows = 3;\ncontainer C: StorageName = \"" + (folder / "c.dbf") +
               "\" {\n    attribute<Int32> K (F)" + rule("Int32(id(F)) * Int32(2)") + "\n    parameter<Int32> P" +
               rule("Int32(5)") + "\n}\n";
    };
    // Two runs write the table, the third reads it.
    for (bool rules : {true, true, false}) {
        ScriptModel script(folder);
        script.Load(model(rules));
        if (rules) {
            EXPECT_EQ(script.Update("C/K"), "");
            const std::string refused = script.Update("C/P");
            EXPECT_NE(refused.find("DataItem P has a domain that is incompatible with the table domain /F"),
                      std::string::npos)
                << refused;
        }
        EXPECT_EQ(script.Values("C/K"), (std::vector<double>{0, 2, 4})) << "rules " << rules;
        EXPECT_EQ(script.Children("C"), (std::vector<std::string>{"K", "P"})) << "rules " << rules;
    }
}

// A column with fewer values than the table has records cut every other column of the table to its count, while
// the update said done. It is refused, naming the column, the table and both counts, and the table stays as it
// was; the columns that the same run calculates anew over the shorter domain are written, and the table with them.
TEST(DbaseHolderRuns, AColumnWithFewerValuesThanTheTableHasRecordsLeavesTheOtherColumns) {
    TempFolder folder;
    const std::string table = folder / "t.dbf";
    auto model = [&](int rows, bool calculateB) {
        return "unit<UInt32> F: nrofrows = " + std::to_string(rows) + ";\ncontainer C: StorageName = \"" + table +
               "\" {\n    attribute<Int32> A (F): Expr = \"Int32(id(F)) + Int32(1)\";\n    attribute<Int32> B (F)" +
               (calculateB ? ": Expr = \"Int32(id(F)) * Int32(10)\";" : ";") + "\n}\n";
    };
    {
        ScriptModel first(folder);
        first.Load(model(4, true));
        ASSERT_EQ(first.Update("C"), "");
    }
    const std::string written = folder.Read("t.dbf");
    {
        // The domain shrank, and B is read from the table: its last record would be lost.
        ScriptModel shrunk(folder);
        shrunk.Load(model(3, false));
        const std::string refused = shrunk.Update("C/A");
        EXPECT_NE(refused.find("column A"), std::string::npos) << refused;
        EXPECT_NE(refused.find(table), std::string::npos) << refused;
        EXPECT_NE(refused.find("4 records"), std::string::npos) << refused;
        EXPECT_NE(refused.find("3 values"), std::string::npos) << refused;
    }
    EXPECT_EQ(folder.Read("t.dbf"), written);
    {
        // An attribute over another, smaller domain, in a holder that declares none of the table's columns.
        ScriptModel other(folder);
        other.Load("unit<UInt32> G: nrofrows = 2;\ncontainer C: StorageName = \"" + table +
                   "\" { attribute<Int32> S (G): Expr = \"Int32(id(G))\"; }\n");
        const std::string refused = other.Update("C/S");
        EXPECT_NE(refused.find("column S"), std::string::npos) << refused;
        EXPECT_NE(refused.find("2 values"), std::string::npos) << refused;
    }
    EXPECT_EQ(folder.Read("t.dbf"), written);
    {
        // Both columns calculated anew over the shorter domain make the shorter table.
        ScriptModel again(folder);
        again.Load(model(3, true));
        EXPECT_EQ(again.Update("C"), "");
    }
    ScriptModel reader(folder);
    reader.Load("unit<UInt32> F: StorageName = \"" + table + "\" { attribute<Int32> A; attribute<Int32> B; }\n");
    EXPECT_EQ(reader.Values("F/A"), (std::vector<double>{1, 2, 3})) << reader.TakeErrors();
    EXPECT_EQ(reader.Values("F/B"), (std::vector<double>{0, 10, 20}));
}

// A column whose own write was refused keeps its old values, which a shorter column written after it cut to the new
// count while it was counted as written anew. The shorter column is refused, naming the failed one, and the table
// stays as it was.
TEST(DbaseHolderRuns, AColumnWhoseWriteFailedIsNotCutByAShorterColumn) {
    TempFolder folder;
    const std::string table = folder / "t.dbf";
    auto model = [&](int rows, const std::string& tail) {
        return "unit<UInt32> F: nrofrows = " + std::to_string(rows) + ";\ncontainer C: StorageName = \"" + table +
               "\" {\n    attribute<String> T (F): Expr = \"'old' + String(id(F))" + tail +
               "\";\n    attribute<Int32> A (F): Expr = \"Int32(id(F)) * Int32(10)\";\n}\n";
    };
    {
        ScriptModel first(folder);
        first.Load(model(5, ""));
        ASSERT_EQ(first.Update("C"), "");
    }
    const std::string written = folder.Read("t.dbf");
    {
        // Texts longer than any dBase field refuse T's write.
        ScriptModel shrunk(folder);
        shrunk.Load(model(3, " + '" + std::string(300, 'x') + "'"));
        EXPECT_NE(shrunk.Update("C/T"), "");
        const std::string refused = shrunk.Update("C/A");
        EXPECT_NE(refused.find("would cut the table of 5 records, and with it column T, which keeps its old values as "
                               "/C/T failed"),
                  std::string::npos)
            << refused;
        shrunk.TakeErrors();
    }
    EXPECT_EQ(folder.Read("t.dbf"), written);
    ScriptModel reader(folder);
    reader.Load("unit<UInt32> F: StorageName = \"" + table + "\" { attribute<String> T; attribute<Int32> A; }\n");
    EXPECT_EQ(reader.Texts("F/T"), (std::vector<std::string>{"old0", "old1", "old2", "old3", "old4"}))
        << reader.TakeErrors();
    EXPECT_EQ(reader.Values("F/A"), (std::vector<double>{0, 10, 20, 30, 40}));
}

} // namespace
