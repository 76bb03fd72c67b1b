// Columns written into a dBase table of another program: a column that suits the values keeps its layout and only
// its fields change; one that does not is replaced by a column in the values' own layout, and texts longer than
// the field of a text column are refused.
#include "core/api/Objects.h"
#include "formats/dbf/DbfImpl.h"
#include "storage/ForeignDbase.h"
#include "support/FileSizeLimit.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

using Field = DbaseField;

/// A table as another program writes it: its own date and an end-of-file mark after the records.
std::string ForeignTable(const std::vector<Field>& fields, const std::vector<std::string>& records) {
    return ForeignDbaseTable(fields, records);
}

const std::vector<Field> c_Fields = {{"NAME", 'C', 4, 0}, {"V", 'N', 11, 0}};
const std::vector<std::string> c_Records = {"ab            1", "cd           22", "ef          333"};

std::string Model(const std::string& table, const std::string& attribute) {
    return "unit<UInt32> R: nrofrows = 3;\ncontainer Out: StorageName = \"" + table + "\" {\n " + attribute + "\n}\n";
}

std::string Written(const std::string& attribute, const char* path, std::string& failure) {
    TempFolder folder;
    folder.Write("t.dbf", ForeignTable(c_Fields, c_Records));
    {
        ScriptModel script(folder);
        script.Load(Model(folder / "t.dbf", attribute));
        failure = script.Update(path);
    }
    return folder.Read("t.dbf");
}

// The header of a table gives its size in 16 bits: a column beyond the 2046 that it has room for is refused with the
// file named, and the table stays as it was (it said done and left a table that no reader opens).
TEST(DbaseColumnWriting, AColumnBeyondTheRoomOfTheHeaderIsRefused) {
    TempFolder folder;
    std::vector<std::string> names;
    std::vector<Field> fields;
    for (int i = 0; i != 2046; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "C%d", i);
        names.emplace_back(name);
    }
    for (const std::string& name : names)
        fields.push_back({name.c_str(), 'L', 1, 0});
    const std::string table =
        ForeignTable(fields, {std::string(2046, 'T'), std::string(2046, 'F'), std::string(2046, '?')});
    folder.Write("t.dbf", table);
    {
        ScriptModel script(folder);
        script.Load(Model(folder / "t.dbf", "attribute<Int32> more (R): Expr = \"Int32(id(R))\";"));
        const std::string failure = script.Update("Out/more");
        EXPECT_NE(failure.find(folder / "t.dbf" + ": the header of 2047 columns would exceed 65535 bytes"),
                  std::string::npos)
            << failure;
    }
    EXPECT_EQ(folder.Read("t.dbf"), table);
}

TEST(DbaseColumnWriting, AColumnThatSuitsTheValuesKeepsItsLayout) {
    std::string failure;
    // Int16 values need 6 characters; the column of 11 takes them in its own width, right-aligned.
    const std::string written =
        Written("attribute<Int16> v (R): Expr = \"Int16(id(R)) * Int16(-7)\";", "Out/v", failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(written, ForeignTable(c_Fields, {"ab            0", "cd           -7", "ef          -14"}));
}

TEST(DbaseColumnWriting, AColumnWithoutRoomIsReplacedAndLongerTextsAreRefused) {
    TempFolder folder;
    folder.Write("narrow.dbf", ForeignTable({{"X", 'N', 6, 0}}, {"     1", "     2", "     3"}));
    folder.Write("whole.dbf", ForeignTable({{"X", 'N', 11, 0}}, {"          1", "          2", "          3"}));
    folder.Write("text.dbf", ForeignTable({{"X", 'C', 4, 0}}, {"ab  ", "cd  ", "ef  "}));
    const std::string text = ForeignTable({{"X", 'C', 4, 0}}, {"ab  ", "cd  ", "ef  "});
    {
        ScriptModel script(folder);
        script.Load("unit<UInt32> R: nrofrows = 3;\n"
                    "container Narrow: StorageName = \"" +
                    (folder / "narrow.dbf") +
                    "\" { attribute<Int32> x (R): Expr = \"Int32(id(R)) * Int32(1000000)\"; }\n"
                    "container Whole: StorageName = \"" +
                    (folder / "whole.dbf") +
                    "\" { attribute<Float64> x (R): Expr = \"Float64(id(R)) + Float64(0.25)\"; }\n"
                    "container Text: StorageName = \"" +
                    (folder / "text.dbf") +
                    "\" { attribute<String> x (R): Expr = \"'t' + String(id(R) * UInt32(10000))\"; }\n");
        ASSERT_EQ(script.Update("Narrow/x"), "");
        ASSERT_EQ(script.Update("Whole/x"), "");
        const std::string refused = script.Update("Text/x");
        EXPECT_NE(refused.find("Writing column X of record 1 failed because 't10000' exceeds the field length 4"),
                  std::string::npos)
            << refused;
    }
    DbfImpl table;
    // Int32 values do not fit 6 characters: the column is made 11 wide.
    ASSERT_TRUE(table.Open(folder.Str("narrow.dbf"), nullptr));
    EXPECT_EQ(table.ColumnWidth(0), 11);
    std::vector<Int32> narrow(3);
    ASSERT_TRUE(table.ReadData(narrow.data(), 3, "x"));
    EXPECT_EQ(narrow, (std::vector<Int32>{0, 1000000, 2000000}));
    // Reals in a column without decimals would lose their fractions: the column gets the decimals they need.
    ASSERT_TRUE(table.Open(folder.Str("whole.dbf"), nullptr));
    EXPECT_GT(table.ColumnDecimalCount(0), 0);
    std::vector<Float64> whole(3);
    ASSERT_TRUE(table.ReadData(whole.data(), 3, "x"));
    EXPECT_EQ(whole, (std::vector<Float64>{0.25, 1.25, 2.25}));
    table.Close();
    // The refused texts leave the table as it was.
    EXPECT_EQ(folder.Read("text.dbf"), text);
}

// An attribute that is a table of its own is the column of its name, also once the table exists: a second run
// wrote nothing, as the table's column got an item of its own beside the attribute, whose name (longer than a
// column name) was then ambiguous with it.
TEST(DbaseColumnWriting, AnAttributeInATableOfItsOwnIsItsColumnOnEveryRun) {
    TempFolder folder;
    // Without a factor the attribute and the parameter are read from their tables.
    auto model = [&](const char* type, const std::string& factor) {
        auto rule = [&](const std::string& expr) { return factor.empty() ? ": " : ": Expr = \"" + expr + "\", "; };
        return std::string("unit<UInt32> R: nrofrows = 3;\nattribute<") + type + "> population_total (R)" +
               rule("Int32(id(R)) * Int32(" + factor + ")") + "StorageName = \"" + (folder / "p.dbf") +
               "\";\nparameter<Float64> share" + rule(factor + ".5") + "StorageName = \"" + (folder / "s.dbf") +
               "\";\n";
    };
    for (const char* factor : {"3", "5"}) {
        ScriptModel script(folder);
        script.Load(model("Int32", factor));
        EXPECT_EQ(script.Update("population_total"), "") << "factor " << factor;
        EXPECT_EQ(script.Update("share"), "") << "factor " << factor;
        EXPECT_EQ(script.Children("population_total"), std::vector<std::string>{});
        EXPECT_EQ(script.Children("share"), std::vector<std::string>{});
    }
    DbfImpl table;
    ASSERT_TRUE(table.Open(folder.Str("p.dbf"), nullptr));
    std::vector<Int32> written(3);
    ASSERT_TRUE(table.ReadData(written.data(), 3, "POPULATION"));
    EXPECT_EQ(written, (std::vector<Int32>{0, 5, 10}));
    table.Close();
    {
        ScriptModel script(folder);
        script.Load(model("Int32", ""));
        EXPECT_EQ(script.Values("population_total"), (std::vector<double>{0, 5, 10}));
        EXPECT_EQ(script.Values("share"), std::vector<double>{5.5});
        EXPECT_EQ(script.Children("population_total"), std::vector<std::string>{});
    }
    // A text attribute does not suit the numeric column of its name.
    ScriptModel script(folder);
    script.Load(model("String", ""));
    const std::string refused = script.Failure("population_total");
    EXPECT_NE(refused.find("Type of ValuesUnit is incompatible with the Dbf column compatible type"), std::string::npos)
        << refused;
}

// A new table that cannot be stored names the file that refused: the table itself when its own bytes do not fit
// on the disk (it was blamed on its code page file, which had been written), the table and its code page file when
// that file cannot be made, or when it cannot be put in place at the commit of the two: there the table was not
// named at all. Neither leaves a table behind, and a code page file that was there keeps what it held.
TEST(DbaseColumnWriting, ANewTableThatCannotBeStoredNamesTheFileThatRefused) {
    enum class CodePage { None, Folder, BlockedCommit };
    struct Case {
        const char* name;
        CodePage codePage;
        const char* words;
        bool blamesCodePage;
    };
    const Case cases[] = {
        {"the disk is full", CodePage::None, "Cannot write ", false},
        {"the code page file is a folder", CodePage::Folder, "is not stored, as its code page file is not", true},
        // A folder of another's where the previous version of the code page file goes stops its commit.
        {"the code page file cannot be put in place", CodePage::BlockedCommit,
         "is not stored, as its code page file is not", true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.codePage == CodePage::Folder)
            std::filesystem::create_directory(folder / "t.cpg");
        if (c.codePage == CodePage::BlockedCommit) {
            folder.Write("t.cpg", "ISO-8859-1");
            std::filesystem::create_directory(folder / "t.cpg.old");
            folder.Write("t.cpg.old/foreign.txt", "not ours");
        }
        std::string failure;
        {
            // 600 numbers stay in memory, and their column of 11 characters a record is over 6 KB.
            ScriptModel script(folder);
            script.Load("unit<UInt32> R: nrofrows = 600;\ncontainer Out: StorageName = \"" + (folder / "t.dbf") +
                        "\" {\n attribute<Int32> V (R): Expr = \"Int32(id(R))\";\n}\n");
            const FileSizeLimit limit(c.codePage != CodePage::None ? RLIM_INFINITY : 2048);
            failure = script.Update("Out/V");
        }
        EXPECT_NE(failure.find(c.words), std::string::npos) << c.name << ": " << failure;
        EXPECT_NE(failure.find(folder / "t.dbf"), std::string::npos) << c.name << ": " << failure;
        EXPECT_EQ(failure.find("code page") != std::string::npos, c.blamesCodePage) << c.name << ": " << failure;
        EXPECT_FALSE(folder.Exists("t.dbf")) << c.name;
        if (c.codePage == CodePage::BlockedCommit) {
            EXPECT_EQ(folder.Read("t.cpg"), "ISO-8859-1") << c.name;
        }
    }
}

// The columns of an attribute over a tiled domain are written tile by tile, truth values as well as numbers,
// and read back in a later session.
TEST(DbaseColumnWriting, TheColumnsOfATiledAttributeHoldEveryTile) {
    TempFolder folder;
    auto model = [&](bool calculated) {
        auto rule = [calculated](const char* text) {
            return calculated ? std::string(": Expr = \"") + text + "\"" : std::string();
        };
        return "unit<UInt32> D: nrofrows = 5;\nunit<UInt32> T: Expr = \"TiledUnit(convert(2, D))\";\n"
               "container Table: StorageName = \"" +
               (folder / "t.dbf") + "\" {\n    attribute<Bool> Even (T)" + rule("id(T) % 2 == 0") +
               ";\n    attribute<Int32> Triple (T)" + rule("Int32(id(T) * 3)") + ";\n}\n";
    };
    {
        ScriptModel script(folder);
        script.Load(model(true));
        EXPECT_EQ(script.Update("Table/Even"), "");
        EXPECT_EQ(script.Update("Table/Triple"), "");
    }
    ScriptModel script(folder);
    script.Load(model(false));
    EXPECT_EQ(script.Values("Table/Even"), (std::vector<double>{1, 0, 1, 0, 1}));
    EXPECT_EQ(script.Values("Table/Triple"), (std::vector<double>{0, 3, 6, 9, 12}));
}

} // namespace

namespace {

/// A table of one text column, in the given language driver.
std::string TableOfTexts(const std::vector<std::string>& texts, char languageDriver) {
    std::vector<std::string> records;
    for (const std::string& t : texts)
        records.push_back(t + std::string(6 - t.size(), ' '));
    std::string table = ForeignTable({{"NAME", 'C', 6, 0}}, records);
    table[29] = languageDriver;
    return table;
}

// A holder made read-only through its property and writable again, as the property editor does it: the column that
// was calculated meanwhile reaches the table at the next update, and what reads the table after it sees the values.
// The update reported done while the table kept the values from before the holder was read-only. That holds also
// for a holder that was read-only when its storage was first asked for, in the script or through the property, and
// had never written the table: it wrote nothing once writable, and what read the table failed for want of it.
TEST(DbaseColumnWriting, AColumnMadeWhileItsTableWasReadOnlyIsWrittenOnceTheTableIsWritableAgain) {
    enum class Start { Written, MadeReadOnly, ReadOnlyInScript };
    for (Start start : {Start::Written, Start::MadeReadOnly, Start::ReadOnlyInScript}) {
        SCOPED_TRACE(int(start));
        TempFolder folder;
        const std::string table = folder / "out.dbf";
        ScriptModel model(folder);
        model.Load("unit<UInt32> R: nrofrows = 3;\n"
                   "attribute<Float64> Source (R): Expr = \"Float64(id(R)) + 1.0\";\n"
                   "container Out: StorageName = \"" +
                   table + "\"" + (start == Start::ReadOnlyInScript ? ", StorageReadOnly = \"True\"" : "") +
                   " { attribute<Float64> W (R): Expr = \"Source\"; }\n"
                   "unit<UInt32> Back: StorageName = \"" +
                   table +
                   "\", StorageReadOnly = \"True\", ExplicitSuppliers = \"Out/W\" { attribute<Float64> W (Back); }\n"
                   "parameter<Float64> Sum: Expr = \"sum(Back/W)\";\n");
        const auto setReadOnly = [&](const char* value) {
            const KEL_TreeItem* out = model.Item("Out");
            KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(out), "StorageReadOnly"),
                                            const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(out)), value);
        };
        if (start == Start::Written) {
            EXPECT_EQ(model.Update("Out/W"), "");
            EXPECT_EQ(model.Values("Sum"), std::vector<double>{6});
        }
        if (start != Start::ReadOnlyInScript)
            setReadOnly("True");
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Source")), "Float64(id(R)) + 10.0");
        EXPECT_EQ(model.Update("Out/W"), "");
        if (start == Start::Written) {
            EXPECT_EQ(model.Values("Sum"), std::vector<double>{6}) << "a read-only table keeps what it had";
        } else
            EXPECT_NE(model.Failure("Sum"), "") << "a read-only holder makes no table";
        setReadOnly("False");
        for (int update = 0; update != 2; ++update) {
            EXPECT_EQ(model.Update("Out/W"), "") << update;
            EXPECT_EQ(model.Values("Sum"), std::vector<double>{33}) << update;
        }
        model.TakeErrors();
    }
}

// Texts of a table in a single-byte code page, named by its code page file or else by its language driver, read
// as the characters that other programs show; an unmarked table, or one in UTF-8, is taken as it stands. Texts
// written into a table in such a code page go in that code page, the table keeps its language driver, and a text
// that the code page cannot hold is refused. A table that the model makes anew is in UTF-8 and has a code page file
// that says so.
TEST(DbaseCodePages, TextsReadAndWriteInTheCodePageOfTheirTable) {
    struct Case {
        const char* name;
        std::string table;
        const char* cpg; // none when null
        std::vector<std::string> read;
    };
    const std::vector<std::string> latin1{"Caf\xE9", "\xC6r\xF8"}, utf8{"Café", "Ærø"};
    const Case cases[] = {
        {"latin1 driver", TableOfTexts(latin1, 0x57), nullptr, utf8},
        {"latin1 code page file", TableOfTexts(latin1, 0), "ISO-8859-1\n", utf8},
        {"windows code page file", TableOfTexts({"5\x80", "\x93q\x94"}, 0), "1252", {"5€", "“q”"}},
        {"utf-8 code page file over a driver", TableOfTexts(utf8, 0x57), "UTF-8", utf8},
        {"unmarked", TableOfTexts(utf8, 0), nullptr, utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("t.dbf", c.table);
        if (c.cpg)
            folder.Write("t.cpg", c.cpg);
        ScriptModel script(folder);
        script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                    "\", StorageReadOnly = \"True\" { attribute<String> NAME; }\n");
        EXPECT_EQ(script.Texts("T/NAME"), c.read) << script.TakeErrors();
    }
    // Written into a table of the latin1 driver: a new column and a column in place, in its code page.
    TempFolder folder;
    folder.Write("t.dbf", TableOfTexts(latin1, 0x57));
    {
        ScriptModel script(folder);
        script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                    "\", nrofrows = 2 {\n attribute<String> NAME: Expr = \"id(T) == 0 ? 'Äb' : 'ñ'\";\n"
                    " attribute<String> OTHER: Expr = \"id(T) == 0 ? 'ü' : 'x'\";\n"
                    " attribute<String> EURO: Expr = \"id(T) == 0 ? 'x' : '5€'\";\n}\n");
        EXPECT_EQ(script.Update("T/NAME"), "");
        EXPECT_EQ(script.Update("T/OTHER"), "");
        const std::string refused = script.Update("T/EURO");
        EXPECT_NE(refused.find("holds a character that the code page of"), std::string::npos) << refused;
    }
    const std::string written = folder.Read("t.dbf");
    ASSERT_GT(written.size(), 29u);
    EXPECT_EQ(written[29], '\x57');
    EXPECT_NE(written.find("\xC4"
                           "b"),
              std::string::npos);
    EXPECT_NE(written.find("\xF1"), std::string::npos);
    EXPECT_NE(written.find("\xFC"), std::string::npos);
    EXPECT_EQ(written.find("EURO"), std::string::npos);
    ScriptModel read(folder);
    read.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
              "\", StorageReadOnly = \"True\" { attribute<String> NAME; attribute<String> OTHER; }\n");
    EXPECT_EQ(read.Texts("T/NAME"), (std::vector<std::string>{"Äb", "ñ"})) << read.TakeErrors();
    EXPECT_EQ(read.Texts("T/OTHER"), (std::vector<std::string>{"ü", "x"})) << read.TakeErrors();
    // The table of another program gets no code page file; a new table of ours holds UTF-8 and says so.
    EXPECT_FALSE(std::filesystem::exists(folder / "t.cpg"));
    TempFolder own;
    {
        ScriptModel script(own);
        script.Load("unit<UInt32> N: StorageName = \"" + (own / "n.dbf") +
                    "\", nrofrows = 1 { attribute<String> NAME: Expr = \"id(N) == 0 ? 'Ærø' : 'x'\"; }\n");
        EXPECT_EQ(script.Update("N/NAME"), "");
    }
    EXPECT_EQ(own.Read("n.cpg"), "UTF-8");
    EXPECT_NE(own.Read("n.dbf").find("Ærø"), std::string::npos);
}

// A text that a table in a single-byte code page has no room for is refused with the text as the model has it, not
// as the bytes of that code page, which the message would show as no text at all.
TEST(DbaseCodePages, ATextWithoutRoomIsNamedAsTheModelHasIt) {
    const std::string tooLong = "ÄÄÄÄÄÄÄ";
    struct Case {
        const char* name;
        const char* attribute;
        std::string shown;
        int width;
    };
    const Case cases[] = {
        {"in place", "NAME", tooLong, 6},
        {"a new column", "OTHER", "é" + std::string(255, 'x'), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("t.dbf", TableOfTexts({"Caf\xE9", "x"}, 0x57));
        ScriptModel script(folder);
        script.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                    "\", nrofrows = 2 {\n attribute<String> " + c.attribute + ": Expr = \"id(T) == 0 ? 'x' : '" +
                    c.shown + "'\";\n}\n");
        const std::string refused = script.Update((std::string("T/") + c.attribute).c_str());
        EXPECT_NE(refused.find("record 1 failed because '" + c.shown + "' exceeds the field length " +
                               std::to_string(c.width)),
                  std::string::npos)
            << refused;
    }
}

// A code page file that comes or goes beside an unchanged table changes its texts, and so what is calculated from
// them: a later session calculates them again rather than taking the results of the former texts from the
// calculation cache.
TEST(DbaseCodePages, ACodePageFileThatComesOrGoesChangesTheResultsOfTheTexts) {
    constexpr std::size_t records = 2000; // enough for a result in a file of the cache
    TempFolder folder;
    folder.Write("t.dbf", TableOfTexts(std::vector<std::string>(records, "Caf\xE9"), 0));
    const std::string model = "unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
                              "\", StorageReadOnly = \"True\" { attribute<String> NAME; }\n"
                              "attribute<UInt32> Length (T): Expr = \"strlen(T/NAME)\";\n";
    ScriptModel script(folder);
    // Unmarked, the one byte of the e stays as it is; in Latin-1 it reads as the two bytes of its UTF-8 form.
    const std::vector<double> asStored(records, 4.0), asLatin1(records, 5.0);
    script.Load(model);
    EXPECT_EQ(script.Values("Length"), asStored) << script.TakeErrors();
    script.Close();
    folder.Write("t.cpg", "ISO-8859-1");
    script.Load(model);
    EXPECT_EQ(script.Values("Length"), asLatin1) << script.TakeErrors();
    script.Close();
    std::filesystem::remove(folder / "t.cpg");
    script.Load(model);
    EXPECT_EQ(script.Values("Length"), asStored) << script.TakeErrors();
}

} // namespace

namespace {

// A number is written with the decimals of its field: a Float32 column of values below 10 has 8, which keep
// nothing of 1e-12. Such a value is written as 0 as the format has it, and the write says so, naming the table, the
// column and the first record. A column of the table that keeps its place with more decimals holds the value, and
// nothing is said.
TEST(DbaseColumnWriting, ValuesThatTheDecimalsOfTheirFieldWriteAsZeroAreNamed) {
    TempFolder folder;
    LoggedComplaints complaints({"decimals of its field"});
    const std::string table = folder / "small.dbf";
    {
        ScriptModel script(folder);
        script.Load("unit<UInt32> R: nrofrows = 4;\ncontainer Out: StorageName = \"" + table +
                    "\" {\n attribute<Float32> F (R): Expr = \"Float32(iif(id(R) == 0, 0.0, iif(id(R) == 1, 1e-12, "
                    "iif(id(R) == 2, 0.5, -2e-9))))\";\n}\n");
        EXPECT_EQ(script.Update("Out/F"), "");
    }
    const std::string said = complaints.Take();
    EXPECT_NE(said.find(table + ": column F holds 2 value(s) as 0"), std::string::npos) << said;
    EXPECT_NE(said.find("the 8 decimals of its field"), std::string::npos) << said;
    EXPECT_NE(said.find("record 1 holds 0 for 1e-12"), std::string::npos) << said;
    {
        ScriptModel reader(folder);
        reader.Load("unit<UInt32> T: StorageName = \"" + table + "\" { attribute<Float32> F; }\n");
        EXPECT_EQ(reader.Values("T/F"), (std::vector<double>{0, 0, 0.5, 0}));
    }

    const std::string zero = "   0.000000000000000";
    folder.Write("wide.dbf", ForeignTable({{"V", 'N', 20, 15}}, {zero, zero, zero, zero}));
    {
        ScriptModel script(folder);
        script.Load("unit<UInt32> R: nrofrows = 4;\ncontainer Out: StorageName = \"" + (folder / "wide.dbf") +
                    "\" {\n attribute<Float32> V (R): Expr = \"Float32(iif(id(R) == 1, 1e-12, 0.0))\";\n}\n");
        EXPECT_EQ(script.Update("Out/V"), "");
    }
    EXPECT_EQ(complaints.Take(), "");
    EXPECT_NE(folder.Read("wide.dbf").find("0.000000000001000"), std::string::npos);
}

} // namespace
