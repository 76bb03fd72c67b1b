// The columns of a table as the user works with them: the colours of selected and editable cells, the wheel over
// the rows, the sizes that a desktop keeps, and the palette editor's class unit and class count.
#include "MapJourneySupport.h"

#include "storage/api/BmpColors.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/Palette.h"

#include <QTest>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const TableColumnModel = R"kel(container tcModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 7, 9];
    attribute<String> Name: ['north', 'middle', 'south', 'east', 'west'];
    attribute<Float64> Twice: Expr = "H + H";
  }
  unit<UInt8> Kinds: nrofrows = 3, Label = "Kinds of land" {
    attribute<UInt32> Colors: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<UInt8> Breaks: DialogType = "Classification", [0, 5, 10];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {2, 2})";
  attribute<UInt8> Height (Land): [0, 4, 8, 12];
}
)kel";
// clang-format on

class TableColumnJourneysTest : public MapJourneyTest {
protected:
    void Start(const QString& settings = {}) {
        // The program sets its colour table from the settings: what a journey changes goes back afterwards.
        m_Colors.emplace_back(c_BackgroundIndex, STO_Bmp_GetDefaultColor(c_BackgroundIndex));
        JourneyTestBase::Start(DataSettings() + settings);
        ASSERT_TRUE(Open(Write("tcModel.kel", TableColumnModel))) << Failures();
    }
    void TearDown() override {
        for (const auto& [index, color] : m_Colors)
            STO_Bmp_SetDefaultColor(index, color);
        MapJourneyTest::TearDown();
    }
    static constexpr UInt32 c_BackgroundIndex = 256;
    /// Sets an entry of the colour table that the settings leave, for this journey only.
    void SetTableColor(UInt32 index, UInt32 color) {
        m_Colors.emplace_back(index, STO_Bmp_GetDefaultColor(index));
        STO_Bmp_SetDefaultColor(index, color);
    }
    /// A point of the cell right of its text, where the cell shows its background.
    static QPoint Blank(KelControl* table, SizeT column, UInt32 row) {
        const QRect cell = Column(table, column).CellRect(row);
        return QPoint(cell.right() - 3, cell.center().y());
    }
    static std::string Text(const SharedStr& text) { return text.IsDefined() ? text.c_str() : "(undefined)"; }
    /// The position of the column that shows the attribute of the name; a failure of the journey when none does.
    static SizeT ColumnNamed(KelControl* table, const char* name) {
        for (SizeT c = 0; c != TableOf(table).NrEntries(); ++c)
            if (const AbstrDataItem* attr = Column(table, c).GetActiveAttr();
                attr && std::string(attr->GetName()) == name)
                return c;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    /// Clicks the cell and types over its whole text.
    void TypeIntoCell(KelControl* table, SizeT column, UInt32 row, const char* typed) {
        QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, column).CellRect(row).center());
        TypeOverTheFocusedCell(table, typed);
    }
    /// Types over the whole text of the focused cell, as a user starts an edit with F2, and ends it with Return.
    void TypeOverTheFocusedCell(KelControl* table, const char* typed) {
        QTest::keyClick(table, Qt::Key_F2);
        QTest::keyClick(table, Qt::Key_End);
        QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(table, typed);
        QTest::keyClick(table, Qt::Key_Return);
        DrawAll();
    }

    std::vector<std::pair<UInt32, UInt32>> m_Colors;
};

// Rows marked and selected with the tool bar's button show the colour of selected features, entry 1 of the
// program's colour table, as a map shows them; the cells of an editable column show the background colour that the
// user set in the settings (entry 256 of that table), the id column, which takes no values, the view's white.
TEST_F(TableColumnJourneysTest, SelectedAndEditableCellsTakeTheirColoursFromTheColourTable) {
    const QColor selection(40, 120, 200), background(250, 240, 200);
    SetTableColor(1, FromArgb(selection.rgb()));
    Start("[Colors]\nBackground=" + QString::number(FromArgb(background.rgb())) + "\n");
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_EQ(TableOf(table).NrEntries(), 4u) << "id, H, Name and Twice";
    EXPECT_EQ(Pixel(table, Blank(table, 1, 0)), background);
    EXPECT_EQ(Pixel(table, Blank(table, 2, 3)), background);
    EXPECT_EQ(Pixel(table, Blank(table, 0, 3)), QColor(Qt::white));

    // Rows 1 and 2 marked and selected; then the cursor goes to row 4, so that they are no longer inverted.
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(1).center());
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(table, "sbSelectRows");
    DrawAll();
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 2).CellRect(4).center());
    DrawAll();
    for (SizeT j : {1, 2}) {
        EXPECT_EQ(Pixel(table, Blank(table, j, 0)), background) << j;
        EXPECT_EQ(Pixel(table, Blank(table, j, 1)), selection) << j;
        EXPECT_EQ(Pixel(table, Blank(table, j, 2)), selection) << j;
        EXPECT_EQ(Pixel(table, Blank(table, j, 3)), background) << j;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Values written in the script as a block are the user's to change in the table: a double click on a cell starts
// editing under the text pointer, and the number typed and confirmed is stored and shown; a rule's values are
// not: the same keys there change nothing.
TEST_F(TableColumnJourneysTest, ACellOfValuesWrittenInTheScriptTakesATypedValue) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_TRUE(Column(table, 1).IsEditable()) << "H has the values of its data block";
    QTest::mouseMove(table, Column(table, 1).CellRect(1).center());
    EXPECT_EQ(table->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseDClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(1).center());
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "8.5");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(Text(Column(table, 1).GetCellText(1)), "8.5");
    EXPECT_EQ(Text(Column(table, 1).GetOrgText(1)), "8.5");
    // The next row is edited with the old value as its start: F2 and a digit add to its text.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, "0");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(Text(Column(table, 1).GetCellText(2)), "150");
    EXPECT_EQ(Text(Column(table, 1).GetCellText(0)), "25");

    KelControl* ids = OpenTableOf("Plots/Twice");
    ASSERT_TRUE(ids && ids->View());
    ASSERT_FALSE(Column(ids, 1).IsEditable()) << "a rule's values";
    QTest::mouseDClick(ids, Qt::LeftButton, {}, Column(ids, 1).CellRect(1).center());
    QTest::keyClicks(ids, "7");
    QTest::keyClick(ids, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(Text(Column(ids, 1).GetCellText(1)), "17");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

/// The fields of the records of a dBase file, by field name, as text without the padding.
std::vector<std::map<std::string, std::string>> DbfRecords(const std::string& bytes) {
    auto word = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at])) | std::uint8_t(bytes[at + 1]) << 8; };
    const std::size_t count = std::size_t(std::uint8_t(bytes[4])) | std::uint8_t(bytes[5]) << 8;
    const std::size_t headerSize = word(8), recordSize = word(10);
    std::vector<std::pair<std::string, std::size_t>> fields;
    for (std::size_t at = 32; at + 32 <= headerSize && bytes[at] != '\r'; at += 32)
        fields.emplace_back(bytes.substr(at, bytes.find('\0', at) - at), std::uint8_t(bytes[at + 16]));
    std::vector<std::map<std::string, std::string>> records(count);
    for (std::size_t r = 0; r != count; ++r) {
        std::size_t at = headerSize + r * recordSize + 1;
        for (const auto& [name, width] : fields) {
            std::string text = bytes.substr(at, width);
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
            records[r][name] = text;
            at += width;
        }
    }
    return records;
}

// Values read from a table file that takes them back are the user's to change: a number typed into a cell of the
// sample's town populations is written into the dBase file, beside the names that stay as they were, and the
// inhabitants per region that are summed from it follow.
TEST_F(TableColumnJourneysTest, ACellOfValuesReadFromATableFileIsWrittenBackToTheFile) {
    const QString sample = CopySample();
    JourneyTestBase::Start(DataSettings());
    ASSERT_TRUE(Open(sample)) << Failures();
    const std::string file = m_Folder / "sample/data/towns.dbf";
    ASSERT_EQ(DbfRecords(m_Folder.Read("sample/data/towns.dbf"))[1]["POP"], "12500");
    ASSERT_EQ(ValuesOf("Results/PerRegion/Inhabitants", 4), QStringList({"42000", "12500", "13900", "42900"}));
    KelControl* table = OpenTableOf("Source/Towns");
    ASSERT_TRUE(table && table->View());
    const SizeT pop = ColumnNamed(table, "POP");
    ASSERT_TRUE(Column(table, pop).IsEditable()) << "the file can be written";
    TypeIntoCell(table, pop, 1, "777");
    EXPECT_EQ(Text(Column(table, pop).GetCellText(1)), "777");
    const auto records = DbfRecords(m_Folder.Read("sample/data/towns.dbf"));
    ASSERT_EQ(records.size(), 6u) << file;
    EXPECT_EQ(records[1].at("POP"), "777");
    EXPECT_EQ(records[1].at("NAME"), "Brenmoor");
    EXPECT_EQ(records[0].at("POP"), "42000");
    EXPECT_EQ(ValuesOf("Results/PerRegion/Inhabitants", 4), QStringList({"42000", "777", "13900", "42900"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

/// A dBase file as another program writes it: the fields (name, type, width, decimals) and the records' texts.
std::string DbfBytes(const std::vector<std::tuple<std::string, char, int, int>>& fields,
                     const std::vector<std::vector<std::string>>& records) {
    auto word = [](std::string& to, std::size_t at, std::size_t value) {
        to[at] = char(value & 0xFF);
        to[at + 1] = char(value >> 8 & 0xFF);
    };
    std::size_t recordSize = 1;
    for (const auto& field : fields)
        recordSize += std::size_t(std::get<2>(field));
    std::string bytes(32, '\0');
    bytes[0] = 3;
    bytes[1] = 126;
    bytes[2] = bytes[3] = 1;
    word(bytes, 4, records.size());
    word(bytes, 8, 32 + 32 * fields.size() + 1);
    word(bytes, 10, recordSize);
    for (const auto& [name, type, width, decimals] : fields) {
        std::string d(32, '\0');
        d.replace(0, name.size(), name);
        d[11] = type;
        d[16] = char(width);
        d[17] = char(decimals);
        bytes += d;
    }
    bytes += '\r';
    for (const auto& record : records) {
        bytes += ' ';
        for (std::size_t f = 0; f != fields.size(); ++f) {
            const std::size_t width = std::size_t(std::get<2>(fields[f])), pad = width - record[f].size();
            bytes +=
                std::get<1>(fields[f]) == 'N' ? std::string(pad, ' ') + record[f] : record[f] + std::string(pad, ' ');
        }
    }
    return bytes + '\x1a';
}

// A table file that another program wrote, with a date and a text column that the model does not name: a value
// typed into a cell of a number, text or Bool column is written into the file beside the others, which keep their
// values, and a rule on the column follows. A text that is no number, or longer than the file's field, is refused
// with the reason: the cell keeps the value that the file holds, the column takes later edits and writes them.
TEST_F(TableColumnJourneysTest, ACellOfATableFileShowsWhatTheFileHolds) {
    const std::string file = m_Folder / "plots.dbf";
    m_Folder.Write("plots.dbf", DbfBytes({{"ID", 'N', 5, 0},
                                          {"AREA", 'N', 8, 2},
                                          {"NAME", 'C', 6, 0},
                                          {"OK", 'L', 1, 0},
                                          {"WHEN", 'D', 8, 0},
                                          {"EXTRA", 'C', 4, 0}},
                                         {{"1", "12.50", "north", "T", "20200101", "ab"},
                                          {"2", "3.25", "south", "F", "20210202", "cd"},
                                          {"3", "7.00", "east", "T", "20220303", "ef"}}));
    const QString model =
        Write("tcFile.kel", "container tcFile {\n  unit<UInt32> Rows: StorageName = \"" + file +
                                "\" {\n    attribute<Int32> ID;\n    attribute<Float64> AREA;\n"
                                "    attribute<String> NAME;\n    attribute<Bool> OK;\n  }\n"
                                "  attribute<Float64> Twice (Rows): Expr = \"Rows/AREA * 2.0\";\n}\n");
    JourneyTestBase::Start(DataSettings());
    ASSERT_TRUE(Open(model)) << Failures();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View());
    auto column = [&](const char* name) { return ColumnNamed(table, name); };
    struct Edit {
        const char* column;
        UInt32 row;
        const char* typed;
        const char* shown; ///< also what the file holds, as the table shows it
        bool refused;
    };
    const Edit edits[] = {
        {"ID", 0, "42", "42", false},
        {"AREA", 1, "99.75", "99.75", false},
        {"NAME", 2, "west", "west", false},
        {"OK", 1, "True", "True", false},
        {"ID", 0, "4x", "42", true},
        {"ID", 1, "abc", "2", true},
        {"NAME", 0, "longer than six", "north", true},
        {"NAME", 1, "mid", "mid", false},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(std::string(edit.column) + " " + edit.typed);
        const SizeT c = column(edit.column);
        ASSERT_TRUE(Column(table, c).IsEditable());
        m_Errors.clear();
        // The cell is reached with the keys from the first column, as the table is wider than its window.
        QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(edit.row).center());
        for (SizeT right = 1; right != c; ++right)
            QTest::keyClick(table, Qt::Key_Right);
        TypeOverTheFocusedCell(table, edit.typed);
        EXPECT_EQ(Text(Column(table, c).GetCellText(edit.row)), edit.shown);
        EXPECT_EQ(m_Errors.size(), edit.refused ? 1 : 0) << Failures();
        // A refusal is told with what was typed; what was taken is told nothing.
        if (edit.refused && !m_Errors.isEmpty()) {
            EXPECT_TRUE(m_Errors[0].contains(edit.typed)) << Failures();
            m_Complaints.Take();
        }
        EXPECT_EQ(m_Complaints.Take(), "");
        EXPECT_FALSE(KelSession::Call(
            [&] { return KEL_TreeItem_IsFailed(Item((std::string("Rows/") + edit.column).c_str())); }));
    }
    const auto records = DbfRecords(m_Folder.Read("plots.dbf"));
    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {{"42", "12.5", "north", "T", "20200101", "ab"},
                                                            {"2", "99.75", "mid", "T", "20210202", "cd"},
                                                            {"3", "7", "west", "T", "20220303", "ef"}};
    for (std::size_t r = 0; r != 3; ++r) {
        EXPECT_EQ(std::stoi(records[r].at("ID")), std::stoi(expected[r][0])) << r;
        EXPECT_EQ(std::stod(records[r].at("AREA")), std::stod(expected[r][1])) << r;
        EXPECT_EQ(records[r].at("NAME"), expected[r][2]) << r;
        EXPECT_EQ(records[r].at("OK"), expected[r][3]) << r;
        EXPECT_EQ(records[r].at("WHEN"), expected[r][4]) << r;
        EXPECT_EQ(records[r].at("EXTRA"), expected[r][5]) << r;
    }
    EXPECT_EQ(ValuesOf("Twice", 3), QStringList({"25", "199.5", "14"}));

    // A new session reads what the table showed.
    JourneyTestBase::Start(DataSettings());
    ASSERT_TRUE(Open(model)) << Failures();
    EXPECT_EQ(ValuesOf("Rows/ID", 3), QStringList({"42", "2", "3"}));
    EXPECT_EQ(ValuesOf("Rows/NAME", 3), QStringList({"north", "mid", "west"}));
    EXPECT_EQ(ValuesOf("Rows/OK", 3), QStringList({"True", "True", "True"}));
}

// Values of a source that takes nothing back take no edit: neither a csv table read through the vector driver,
// which only reads, nor a column marked StorageReadOnly; the cell keeps the file's value and the column does not
// fail.
TEST_F(TableColumnJourneysTest, ACellOfASourceThatTakesNothingBackKeepsTheFilesValue) {
    Write("data/bands.csv", "Low,Name\n0,low\n5,mid\n");
    Write("data/bands.csvt", "Real,String\n");
    m_Folder.Write("data/kept.dbf", DbfBytes({{"ID", 'N', 5, 0}}, {{"1"}, {"2"}}));
    JourneyTestBase::Start(DataSettings());
    ASSERT_TRUE(Open(Write("cfg/tcSource.kel",
                           "container tcSource {\n  unit<UInt32> Bands: StorageName = \"%projDir%/data/bands.csv\", "
                           "StorageType = \"gdal.vect\" {\n    attribute<Float64> Low;\n  }\n"
                           "  unit<UInt32> Kept: StorageName = \"%projDir%/data/kept.dbf\" {\n"
                           "    attribute<Int32> ID: StorageReadOnly = \"True\";\n  }\n}\n")))
        << Failures();
    auto type = [&](KelControl* table, const char* typed) { TypeIntoCell(table, 1, 1, typed); };
    KelControl* bands = OpenTableOf("Bands");
    ASSERT_TRUE(bands && bands->View());
    ASSERT_EQ(std::string(Column(bands, 1).GetActiveAttr()->GetName()), "Low");
    EXPECT_FALSE(Column(bands, 1).IsEditable());
    type(bands, "7");
    EXPECT_EQ(Text(Column(bands, 1).GetCellText(1)), "5");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Bands/Low")); }));
    EXPECT_EQ(m_Folder.Read("data/bands.csv"), "Low,Name\n0,low\n5,mid\n");
    EXPECT_EQ(Text(Column(bands, 1).GetCellText(1)), "5");

    KelControl* kept = OpenTableOf("Kept");
    ASSERT_TRUE(kept && kept->View());
    EXPECT_FALSE(Column(kept, 1).IsEditable());
    type(kept, "77");
    EXPECT_EQ(Text(Column(kept, 1).GetCellText(1)), "2");
    EXPECT_EQ(DbfRecords(m_Folder.Read("data/kept.dbf"))[1].at("ID"), "2");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// Plots whose heights are read through GDAL from a CSV file, which that kind of storage only reads.
const char* const PlotsFromACsvFile = R"kel(container pfModel {
  unit<UInt32> Plots: StorageName = "%projDir%/data/plots.csv", StorageType = "gdal.vect" {
    attribute<Float64> H;
  }
}
)kel";
// clang-format on

// Values that a kind of storage only reads are not the user's to change in a table: the typed number changes
// neither the cell nor the file, and the column does not fail for a write that could never be made.
TEST_F(TableColumnJourneysTest, ACellOfValuesFromAStorageThatOnlyReadsTakesNoEdit) {
    JourneyTestBase::Start(DataSettings());
    const std::string csv = "H,Name\n25,north\n5,middle\n15,south\n";
    Write("data/plots.csv", csv);
    Write("data/plots.csvt", "Real,String\n");
    ASSERT_TRUE(Open(Write("cfg/pfModel.kel", PlotsFromACsvFile))) << Failures();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    const SizeT h = ColumnNamed(table, "H");
    EXPECT_FALSE(Column(table, h).IsEditable()) << "gdal.vect writes nothing back";
    TypeIntoCell(table, h, 1, "777");
    EXPECT_EQ(Text(Column(table, h).GetCellText(1)), "5");
    EXPECT_EQ(m_Folder.Read("data/plots.csv"), csv);
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Plots/H")); }));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The wheel moves the table's cursor by a row a notch, down when turned towards the user; with Shift it extends
// the marked rows as Shift with the arrow keys does.
TEST_F(TableColumnJourneysTest, TheWheelMovesTheCursorAndWithShiftExtendsTheMarkedRows) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, 1).CellRect(0).center());
    DrawAll();
    TurnWheel(table, Column(table, 1).CellRect(1).center(), -3 * 120);
    DrawAll();
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(3, 3, 3));
    TurnWheel(table, Column(table, 1).CellRect(1).center(), 2 * 120, Qt::ShiftModifier);
    DrawAll();
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(1, 1, 3));
    // Drawn so: the marked rows other than the cursor's inverted, white to black.
    EXPECT_EQ(Pixel(table, Blank(table, 1, 2)), QColor(Qt::black));
    EXPECT_EQ(Pixel(table, Blank(table, 1, 3)), QColor(Qt::black));
    EXPECT_NE(Pixel(table, Blank(table, 1, 4)), QColor(Qt::black));
    TurnWheel(table, Column(table, 1).CellRect(1).center(), 120);
    DrawAll();
    EXPECT_EQ(TableOf(table).RowRange(), CaretRange(1, 1, 1)) << "without Shift the marked rows collapse first";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A column sized wider than a desktop can keep is stored without a size: the desktop taken up again shows it at
// its first width, not at the largest width the desktop holds; a size within reach comes back as it was.
TEST_F(TableColumnJourneysTest, AColumnWiderThanADesktopKeepsComesBackAtItsFirstWidth) {
    Start();
    NewDesktop("Wide");
    DrawAll();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_EQ(Column(table, 1).CellWidth(), DataItemColumn::c_NumericWidth);
    ASSERT_EQ(Column(table, 2).CellWidth(), DataItemColumn::c_TextWidth);
    // The right edges of H and Name dragged, by a little and far beyond the window.
    const int y = Column(table, 1).CellRect(0).center().y();
    const int nameRight = Column(table, 2).GetAbsDeviceRect().right() + 1;
    Drag(table, QPoint(nameRight, y), QPoint(nameRight + 40, y));
    DrawAll();
    ASSERT_EQ(Column(table, 2).CellWidth(), DataItemColumn::c_TextWidth + 40);
    const int hRight = Column(table, 1).GetAbsDeviceRect().right();
    Drag(table, QPoint(hRight, y), QPoint(hRight + 40000, y));
    DrawAll();
    ASSERT_GT(Column(table, 1).CellWidth(), DataItemColumn::c_MaxStoredSize);

    OpenDesktop("<Default Desktop>");
    OpenDesktop("Wide");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 4u);
    EXPECT_EQ(Column(table, 1).CellWidth(), DataItemColumn::c_NumericWidth);
    EXPECT_EQ(Column(table, 2).CellWidth(), DataItemColumn::c_TextWidth + 40);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The colour cells of a palette editor stand out as raised buttons: a frame of two pixels, light at the top and
// left and dark at the bottom and right, the outer ring a step further from the face than the inner one, around
// the class's colour.
TEST_F(TableColumnJourneysTest, TheColourCellsOfAPaletteEditorAreFramedAsRaisedButtons) {
    Start();
    KelControl* frame = OpenDefaultView("Kinds/Breaks");
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor) << Failures();
    DataItemColumn& colors = *editor->GetControl().GetPalette()->GetColumn(0);
    ASSERT_TRUE(colors.HasElemBorder());
    const QPalette& pal = QApplication::palette();
    auto shade = [&](QPalette::ColorRole role) { return QColor::fromRgb(pal.color(role).rgb()); };
    const QColor classColors[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (UInt32 row = 0; row != 3; ++row) {
        SCOPED_TRACE(row);
        const QRect cell = colors.CellRect(row);
        EXPECT_EQ(Pixel(frame, cell.topLeft() + QPoint(cell.width() / 2, 0)), shade(QPalette::Midlight));
        EXPECT_EQ(Pixel(frame, cell.topLeft() + QPoint(0, cell.height() / 2)), shade(QPalette::Midlight));
        EXPECT_EQ(Pixel(frame, cell.bottomLeft() + QPoint(cell.width() / 2, 0)), shade(QPalette::Shadow));
        EXPECT_EQ(Pixel(frame, cell.topRight() + QPoint(0, cell.height() / 2)), shade(QPalette::Shadow));
        EXPECT_EQ(Pixel(frame, cell.topLeft() + QPoint(cell.width() / 2, 1)), shade(QPalette::Light));
        EXPECT_EQ(Pixel(frame, cell.bottomLeft() + QPoint(cell.width() / 2, -1)), shade(QPalette::Dark));
        EXPECT_EQ(Pixel(frame, cell.topRight() + QPoint(-1, cell.height() / 2)), shade(QPalette::Dark));
        EXPECT_EQ(Pixel(frame, cell.center()), classColors[row]);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
