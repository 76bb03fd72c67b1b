// dBase tables as other programs write them, read through a script: every field that the file holds is read as
// what it holds, and a field, column or record that cannot be read as it stands fails the attribute with the file
// and the reason named.
#include "storage/ForeignDbase.h"
#include "support/ScriptModel.h"

#include "core/errors/MessageCapture.h"
#include "core/text/CodePage.h"
#include "formats/FormatTestSupport.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

using Field = DbaseField;

/// The bytes of a table of the columns with one record per row: a deletion flag, then the fields as given, numbers
/// right-aligned and others left-aligned, each padded to its width.
std::string Table(const std::vector<Field>& columns, const std::vector<std::vector<std::string>>& rows,
                  const std::vector<char>& flags = {}) {
    std::vector<std::string> records;
    for (const std::vector<std::string>& row : rows) {
        std::string record;
        for (std::size_t c = 0; c != columns.size(); ++c) {
            const std::string& text = row[c];
            const std::string pad(std::size_t(columns[c].width) - text.size(), ' ');
            record += columns[c].type == 'N' || columns[c].type == 'F' ? pad + text : text + pad;
        }
        records.push_back(record);
    }
    return ForeignDbaseTable(columns, records, flags);
}

std::string Unit(const std::string& name, const std::string& path, const std::string& items = "") {
    return "unit<UInt32> " + name + ": StorageName = \"" + path + "\"" + (items.empty() ? ";\n" : " {" + items + "}\n");
}

// The fields of the kinds that other programs write are read as the file holds them: blanks, stars and NULL are
// undefined, numbers keep their exponents and blanks around them, a float column is a number column, a date stays
// its text, and a table that ends without its end-of-file byte reads the same.
TEST(ForeignTableFields, EveryFieldIsReadAsTheFileHoldsIt) {
    TempFolder folder;
    const std::vector<Field> columns = {
        {"COUNT", 'N', 10, 0}, {"share", 'F', 12, 4}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NAME", 'C', 12, 0}};
    const std::vector<std::vector<std::string>> rows = {
        {"42", "0.2500", "20240131", "T", " left blank"},
        {"  -7   ", "1.5e3", "19991231", "y", "x"},
        {"", "**********", "", "F", ""},
        {"NULL", "  -0.0001 ", "20000229", "N", "n/a  "},
    };
    std::string table = Table(columns, rows);
    folder.Write("t.dbf", table);
    table.pop_back();
    folder.Write("noend.dbf", table);
    ScriptModel script(folder);
    script.Load(Unit("T", folder / "t.dbf") + Unit("NoEnd", folder / "noend.dbf"));
    for (const char* unit : {"T", "NoEnd"}) {
        const std::string u(unit);
        EXPECT_EQ(script.Count(unit), 4u) << unit;
        EXPECT_EQ(script.Values((u + "/COUNT").c_str()), (std::vector<double>{42, -7, -9999, -9999})) << unit;
        EXPECT_EQ(script.Values((u + "/share").c_str()), (std::vector<double>{0.25, 1500, -9999, -0.0001})) << unit;
        EXPECT_EQ(script.Texts((u + "/DAY").c_str()),
                  (std::vector<std::string>{"20240131", "19991231", "", "20000229"}))
            << unit;
        EXPECT_EQ(script.Values((u + "/OK").c_str()), (std::vector<double>{1, 1, 0, 0})) << unit;
        EXPECT_EQ(script.Texts((u + "/NAME").c_str()), (std::vector<std::string>{" left blank", "x", "", "n/a"}))
            << unit;
    }
    EXPECT_EQ(script.TakeErrors(), "");
}

// What a number column cannot hold as it stands, a memo, a column whose name another one shares without regard to
// case and a record marked deleted fail the attribute with the file and the reason named, instead of giving
// undefined values, block numbers, the values of another column or a row that the table no longer holds.
TEST(ForeignTableFields, WhatCannotBeReadAsItStandsFailsTheAttribute) {
    TempFolder folder;
    struct Case {
        const char* file;
        std::string bytes;
        const char* items;
        const char* attribute;
        const char* error;
    };
    const Field id = {"ID", 'N', 4, 0};
    const Case cases[] = {
        {"comma.dbf", Table({{"V", 'N', 8, 2}}, {{"4.25"}, {"3,5"}}), "", "V",
         "record 1 of column V holds '     3,5', which is no number"},
        {"thousands.dbf", Table({{"V", 'N', 10, 0}}, {{"1,234,567"}}), "", "V",
         "record 0 of column V holds ' 1,234,567', which is no number"},
        {"memo.dbf", Table({id, {"NOTE", 'M', 10, 0}}, {{"1", "1"}, {"2", "5"}}), "attribute<String> NOTE;", "NOTE",
         "column NOTE is a memo, whose texts are not read"},
        {"binary.dbf", Table({id, {"WHEN", 'T', 8, 0}}, {{"1", "abcdefgh"}}), "attribute<String> WHEN;", "WHEN",
         "column WHEN has the field type 'T', which is not read"},
        {"twice.dbf", Table({{"A", 'N', 4, 0}, {"a", 'N', 4, 0}}, {{"1", "10"}}), "", "A",
         "the columns A and a have one name without regard to case"},
        {"deleted.dbf", Table({id}, {{"1"}, {"2"}, {"3"}}, {' ', '*', ' '}), "", "ID",
         "record 1 is marked deleted; the table is read once it holds no deleted records"},
    };
    std::string model;
    for (const Case& c : cases) {
        folder.Write(c.file, c.bytes);
        model += Unit(std::string("U_") + std::string(c.file, std::strchr(c.file, '.')), folder / c.file, c.items);
    }
    ScriptModel script(folder);
    script.Load(model);
    for (const Case& c : cases) {
        const std::string item = "U_" + std::string(c.file, std::strchr(c.file, '.')) + "/" + c.attribute;
        const std::string error = script.Update(item.c_str());
        EXPECT_NE(error.find((folder / c.file) + ": " + c.error), std::string::npos) << c.file << ": " << error;
    }
    // The other columns of those tables are read as ever.
    EXPECT_EQ(script.Values("U_memo/ID"), (std::vector<double>{1, 2}));
    script.TakeErrors();
}

// Another program may pad a column name with blanks instead of zero bytes: the blanks are no part of the name, so
// the column is read into, and found by, the item of its name. A column whose name no item may take, or whose kind
// of field is not read (a memo, a binary time), is left out on its own with a warning that names it, and the other
// columns are read as ever.
TEST(ForeignTableFields, PaddedAndUnusableColumnNames) {
    TempFolder folder;
    const std::vector<Field> columns = {{"NAME      ", 'C', 6, 0}, {"POP  ", 'N', 6, 0},       {"MY-COL", 'N', 4, 0},
                                        {"2020", 'N', 4, 0},       {"AREA", 'N', 4, 0},        {"NOTE", 'M', 10, 0},
                                        {"WHEN", 'T', 8, 0},       {"CAF\xC3\x89", 'N', 4, 0}, {"ODD", '\xE9', 2, 0}};
    folder.Write("padded.dbf", Table(columns, {{"north", "120", "1", "2", "7", "1", "abcdefgh", "1", "ab"},
                                               {"south", "35", "3", "4", "8", "5", "ijklmnop", "2", "cd"}}));
    ScriptModel script(folder);
    MessageCapture capture;
    script.Load(Unit("Found", folder / "padded.dbf") +
                Unit("Declared", folder / "padded.dbf", "attribute<Int32> Pop; attribute<String> name;"));
    EXPECT_EQ(script.TakeErrors(), "");
    for (const std::string unit : {"Found", "Declared"}) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(script.Count(unit.c_str()), 2u);
        EXPECT_EQ(script.Values((unit + "/POP").c_str()), (std::vector<double>{120, 35}));
        EXPECT_EQ(script.Texts((unit + "/NAME").c_str()), (std::vector<std::string>{"north", "south"}));
        EXPECT_EQ(script.Values((unit + "/AREA").c_str()), (std::vector<double>{7, 8}));
    }
    EXPECT_EQ(script.TakeErrors(), "");
    const KEL_TreeItem* found = script.Item("Found");
    std::vector<std::string> names;
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(found); sub; sub = KEL_TreeItem_GetNextItem(sub))
        names.push_back(KEL_TreeItem_GetName(sub));
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "POP", "AREA"}));
    FlushDebugStream();
    std::string warnings;
    for (const CapturedMessage& message : capture.messages)
        if (message.severity == int(SeverityTypeID::ST_Warning))
            warnings += message.text + "\n";
    EXPECT_THAT(warnings, HasSubstr("padded.dbf: column 'MY-COL' is not read: "));
    EXPECT_THAT(warnings, HasSubstr("Illegal character '-' in name 'MY-COL'"));
    EXPECT_THAT(warnings, HasSubstr("column '2020' is not read: "));
    EXPECT_THAT(warnings, HasSubstr("column 'NOTE' is not read: it is a memo, whose texts are not read"));
    EXPECT_THAT(warnings, HasSubstr("column 'WHEN' is not read: its field type 'T' is not read"));
    // A letter beyond ASCII is quoted whole and a field type beyond ASCII by its code: the warnings stay UTF-8.
    EXPECT_THAT(warnings, HasSubstr("Illegal character '\xC3\x89' in name 'CAF\xC3\x89'"));
    EXPECT_THAT(warnings, HasSubstr("column 'ODD' is not read: its field type '\\xE9' is not read"));
    EXPECT_TRUE(IsValidUtf8(warnings.data(), warnings.data() + warnings.size())) << warnings;
    script.TakeErrors();
}

// A column whose name is padded with blanks is written in its place, as it is read: a second column of the name
// made the table unreadable. A number column written over one record fewer is refused as for any other table, as
// it would cut the padded column too.
TEST(ForeignTableFields, APaddedColumnIsWrittenInItsPlace) {
    TempFolder folder;
    const std::vector<Field> columns = {{"NAME      ", 'C', 6, 0}, {"POP  ", 'N', 6, 0}};
    folder.Write("padded.dbf", Table(columns, {{"north", "120"}, {"south", "35"}}));
    folder.Write("short.dbf", Table(columns, {{"north", "120"}, {"south", "35"}}));
    {
        ScriptModel script(folder);
        script.Load(Unit("Towns", folder / "padded.dbf", "attribute<Int32> Pop;") +
                    "unit<UInt32> One: nrofrows = 1;\n"
                    "container Out: StorageName = \"" +
                    (folder / "padded.dbf") +
                    "\" { attribute<Int32> POP (Towns): Expr = \"Towns/Pop + Towns/Pop\"; }\n"
                    "container Cut: StorageName = \"" +
                    (folder / "short.dbf") + "\" { attribute<String> Name (One): Expr = \"const('x', One)\"; }\n");
        EXPECT_EQ(script.Update("Out/POP"), "");
        EXPECT_THAT(script.Update("Cut/Name"), HasSubstr("would cut the table of 2 records, and with it column POP"));
        script.TakeErrors();
    }
    ScriptModel script(folder);
    script.Load(Unit("Again", folder / "padded.dbf") + Unit("Short", folder / "short.dbf"));
    EXPECT_EQ(script.Values("Again/POP"), (std::vector<double>{240, 70})) << script.Failure("Again/POP");
    EXPECT_EQ(script.Texts("Again/NAME"), (std::vector<std::string>{"north", "south"}));
    EXPECT_EQ(script.Values("Short/POP"), (std::vector<double>{120, 35})) << script.Failure("Short/POP");
    EXPECT_EQ(script.TakeErrors(), "");
}

// A column that the script does not declare gets the type of its field when the table is first read. Where another
// program gives the field another type in the session, the column is refused until the configuration is loaded
// again, as a fresh load makes it of the new type: the session read the new reals cut to whole numbers.
TEST(ForeignTableFields, AnUndeclaredColumnWhoseTypeChangedInTheSessionIsRefused) {
    TempFolder folder;
    const auto write = [&](const Field& b, const std::vector<std::vector<std::string>>& rows) {
        folder.Write("p.dbf", Table({{"A", 'N', 5, 0}, b}, rows));
    };
    write({"B", 'N', 5, 0}, {{"1", "2"}, {"2", "3"}});
    const std::string script =
        Unit("P", folder / "p.dbf") + "parameter<Float64> Total: Expr = \"Float64(sum(P/B))\";\n";
    ScriptModel model(folder);
    model.Load(script);
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{5.0});
    write({"B", 'N', 10, 2}, {{"1", "4.50"}, {"2", "5.75"}});
    EXPECT_THAT(model.Update("Total"),
                HasSubstr("column B now holds Float64 values; its attribute was made for the Int32 values"));
    EXPECT_EQ(model.Update("P/A"), "") << "a column of the same type reads on";
    TempFolder freshFolder;
    ScriptModel fresh(freshFolder);
    fresh.Load(script);
    EXPECT_EQ(fresh.Update("Total"), "");
    EXPECT_EQ(fresh.Values("Total"), std::vector<double>{10.25});
    // Given its type back, the column reads again.
    write({"B", 'N', 5, 0}, {{"1", "7"}, {"2", "8"}});
    EXPECT_EQ(model.Update("Total"), "");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{15.0});
    model.TakeErrors();
}

} // namespace
