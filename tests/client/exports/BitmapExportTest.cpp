#include "../wizards/DialogEvents.h"
#include "../wizards/DialogTest.h"

#include "client/exports/BitmapExport.h"
#include "client/wizards/Questions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gdal.h>

#include <vector>

namespace kel::test {
namespace {

const char* const BitmapModel =
    "container bmModel {\n"
    "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
    "  unit<UInt8> Cls: nrofrows = 3 {\n"
    "    attribute<UInt32> Color (Cls): DialogType = \"BrushColor\", Expr = \"UInt32(id(Cls)) * 60000\";\n"
    "  }\n"
    "  attribute<Cls> Land (Grid): Expr = \"value(UInt8(PointCol(id(Grid))), Cls)\";\n"
    "  attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid)))\";\n"
    "  attribute<Cls> Scanned (Grid): StorageName = \"%1\";\n"
    "  unit<UInt32> Region: nrofrows = 3;\n"
    "  attribute<Region> Zone (Grid): Expr = \"value(UInt32(PointCol(id(Grid))), Region)\";\n"
    "  unit<UInt8> Kinds: nrofrows = 3 {\n"
    "    attribute<Float64> Breaks (Kinds): DialogType = \"Classification\", Expr = \"Float64(id(Kinds)) * 10.0\";\n"
    "    attribute<UInt32> Count (Kinds): Expr = \"UInt32(id(Kinds)) + 17\";\n"
    "    attribute<UInt32> BrushColor (Kinds): DialogType = \"BrushColor\", Expr = \"UInt32(id(Kinds)) * 100\";\n"
    "  }\n"
    "  attribute<Float64> Amount (Region): cdf = \"/Kinds/Breaks\", Expr = \"Float64(id(Region)) * 10.0 + 5.0\";\n"
    "  container Views {\n"
    "    attribute<UInt32> Count (Shades): Expr = \"UInt32(id(Shades)) + 17\";\n"
    "    attribute<UInt32> Tally (Marks): Expr = \"UInt32(id(Marks)) + 17\";\n"
    "  }\n"
    "  unit<UInt8> Shades: nrofrows = 3 {\n"
    "    attribute<UInt32> Shade (Shades): Expr = \"UInt32(id(Shades)) * 200\";\n"
    "  }\n"
    "  attribute<Shades> Tint (Grid): Expr = \"value(UInt8(PointRow(id(Grid))), Shades)\";\n"
    "  unit<UInt8> Marks: nrofrows = 3;\n"
    "  attribute<Marks> Mark (Grid): Expr = \"value(UInt8(PointRow(id(Grid))), Marks)\";\n"
    "}\n";

class BitmapExportTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A scanned grid whose second row holds what is no number: it can only be read up to there.
        const QString scanned = Write("scanned.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                                     "0 1 2\n1 x 0\n");
        const QString model = QString::fromLatin1(BitmapModel).arg(scanned);
        ASSERT_TRUE(Open(Write("bmModel.kel", model.toStdString())))
            << (m_Errors + m_Messages).join('\n').toStdString();
    }
    std::unique_ptr<BitmapExport> Dialog(const char* path, const KEL_TreeItem* viewData = nullptr) {
        auto dialog =
            std::make_unique<BitmapExport>(Item(path), nullptr, *m_Window->CurrentConfiguration(), m_Window->State(),
                                           DefaultScratchMaker(m_Window->Root()), viewData, "Export Bitmap");
        dialog->show();
        return dialog;
    }
    QByteArray Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(BitmapExportTest, ClassNumbersAndAPaletteBecomeABitmapAndNoKeepsAnOldOne) {
    auto dialog = Dialog("Land");
    EXPECT_EQ(dialog->windowTitle(), "Export Bitmap");
    EXPECT_EQ(dialog->BaseGrid()->currentText(), "<DON'T USE BASEGRID>");
    EXPECT_EQ(dialog->Classification()->currentText(), "<DON'T USE CLASSIFICATION>");
    EXPECT_EQ(dialog->Palette()->currentText().toLower(), "[brushcolor]:/cls/color");
    ASSERT_TRUE(dialog->OkButton()->isEnabled());
    // A name without extension is written as a bmp file.
    const QString file = QString::fromStdString(m_Folder / "land");
    dialog->FileEdit()->setText(file);
    ClickOn(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    const QByteArray written = Read(file + ".bmp");
    EXPECT_TRUE(written.startsWith("BM")) << written.size();

    // "No" to the question leaves the old file, and the dialog stays.
    auto again = Dialog("Land");
    const QString old = Write("old.bmp", "old bitmap");
    again->FileEdit()->setText(old);
    m_Reply = QMessageBox::No;
    ClickOn(again->OkButton());
    EXPECT_EQ(m_Questions, QStringList{"Storage: " + old + " already exists!\r\nDelete existing file ?"});
    EXPECT_EQ(Read(old), "old bitmap");
    EXPECT_NE(again->result(), QDialog::Accepted);
    EXPECT_TRUE(again->isVisible());
}

// The libraries refuse the update when a source cannot be read: the dialog stays open with the reason, and the
// file and world file that were there before are back as they were.
TEST_F(BitmapExportTest, AnExportThatTheLibraryRefusesStaysOpenAndPutsTheOldFilesBack) {
    const QString old = Write("scan.tif", "old picture");
    const QString world = Write("scan.tfw", "old world");
    auto dialog = Dialog("Scanned");
    ASSERT_TRUE(dialog->OkButton()->isEnabled());
    dialog->FileEdit()->setText(old);
    m_Reply = QMessageBox::Yes;
    ClickOn(dialog->OkButton());
    EXPECT_EQ(m_Questions, QStringList{"Storage: " + old + " already exists!\r\nDelete existing file ?"});
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_FALSE(m_Errors.isEmpty());
    EXPECT_TRUE(m_Errors.join('\n').contains("row 1 is cut short or holds what is no number"))
        << m_Errors.join('\n').toStdString();
    EXPECT_EQ(Read(old), "old picture");
    EXPECT_EQ(Read(world), "old world");
    EXPECT_EQ(QDir(QString::fromStdString(m_Folder / "")).entryList({"scan.*"}, QDir::Files),
              (QStringList{"scan.tfw", "scan.tif"}))
        << "nothing is left aside";
}

// An export replaces the image and the world file that its kind writes beside it (".tfw" for TIFF, ".bmpw" for a
// bitmap, in whatever letter case it stands there), and no other file: the ".bpw" that other programs write beside
// a bitmap stays as it was. It went with the old image, and the export wrote none in its place.
TEST_F(BitmapExportTest, AnExportLeavesTheFilesBesideItThatItDoesNotWrite) {
    struct Case {
        const char* image;
        const char* theirs;
        const char* ours;
    };
    for (const Case& c : {Case{"land.bmp", "land.bpw", "land.bmpw"}, Case{"land.TIF", "", "land.TFW"}}) {
        m_Questions.clear();
        const QString old = Write(c.image, "old picture");
        Write(c.ours, "old world");
        const QString theirs = *c.theirs ? Write(c.theirs, "their world") : QString();
        auto dialog = Dialog("Land");
        dialog->FileEdit()->setText(old);
        m_Reply = QMessageBox::Yes;
        ClickOn(dialog->OkButton());
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << c.image << ": " << m_Errors.join('\n').toStdString();
        EXPECT_EQ(m_Questions.size(), 1) << c.image;
        EXPECT_NE(Read(old), "old picture") << c.image;
        if (!theirs.isEmpty()) {
            EXPECT_EQ(Read(theirs), "their world") << c.image;
        }
        // One world file of the image's name, in one letter case or the other, holds the new place.
        const QDir folder(QString::fromStdString(m_Folder.Path()));
        const QStringList worlds = folder.entryList({c.ours}, QDir::Files);
        ASSERT_EQ(worlds.size(), 1) << c.ours << ": " << folder.entryList(QDir::Files).join(' ').toStdString();
        EXPECT_GE(Read(folder.filePath(worlds.front())).split('\n').size(), 6) << worlds.front().toStdString();
        EXPECT_FALSE(folder.entryList(QDir::Files).join(' ').contains(".~kel")) << c.image;
    }
}

// A table's values, classified and put on the grid through a base grid: GDAL reads the class of each cell's row
// and the palette's colours.
TEST_F(BitmapExportTest, ATableIsClassifiedAndWrittenThroughItsBaseGrid) {
    auto dialog = Dialog("Amount");
    EXPECT_EQ(dialog->BaseGrid()->currentText(), "/Zone");
    EXPECT_EQ(dialog->BaseGrid()->findText("<DON'T USE BASEGRID>"), -1) << "the table has no points";
    EXPECT_EQ(dialog->Classification()->currentText(), "/Kinds/Breaks");
    EXPECT_EQ(dialog->Palette()->currentText(), "[BrushColor]:/Kinds/BrushColor");
    const QString file = QString::fromStdString(m_Folder / "amount.tif");
    dialog->FileEdit()->setText(file);
    ClickOn(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    GDALAllRegister();
    GDALDatasetH data = GDALOpen(file.toUtf8().constData(), GA_ReadOnly);
    ASSERT_TRUE(data);
    ASSERT_EQ(GDALGetRasterXSize(data), 3);
    ASSERT_EQ(GDALGetRasterYSize(data), 2);
    GDALRasterBandH band = GDALGetRasterBand(data, 1);
    std::vector<GByte> cells(6);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, 3, 2, cells.data(), 3, 2, GDT_Byte, 0, 0), CE_None);
    // Column c lies in region c, whose amount 10c + 5 falls in class c.
    EXPECT_EQ(cells, (std::vector<GByte>{0, 1, 2, 0, 1, 2}));
    GDALColorTableH colours = GDALGetRasterColorTable(band);
    ASSERT_TRUE(colours);
    const GDALColorEntry* second = GDALGetColorEntry(colours, 1);
    EXPECT_EQ(std::vector<short>({second->c1, second->c2, second->c3}), (std::vector<short>{100, 0, 0}));
    GDALClose(data);
}

// Numbers over the class unit that are no colours are offered, but not taken unless the user picks them: a palette
// by its DialogType comes first, and without one an item of the model before the views' own counts.
TEST_F(BitmapExportTest, ThePaletteTakenFirstIsOneOfColoursNotACount) {
    struct Case {
        const char* item;
        const char* viewData;
        const char* chosen;
    };
    for (const Case& c :
         {Case{"Amount", nullptr, "[BrushColor]:/Kinds/BrushColor"}, Case{"Tint", "Views", "/Shades/Shade"}}) {
        auto dialog = Dialog(c.item, c.viewData ? Item(c.viewData) : nullptr);
        EXPECT_GE(dialog->Palette()->count(), 2) << c.item;
        EXPECT_EQ(dialog->Palette()->currentText(), c.chosen) << c.item;
    }
    // With only the views' counts, none is taken: the export asks for a palette rather than writing counts.
    auto counts = Dialog("Mark", Item("Views"));
    EXPECT_EQ(counts->Palette()->count(), 1);
    EXPECT_EQ(counts->SelectedPalette(), nullptr) << counts->Palette()->currentText().toStdString();
}

TEST_F(BitmapExportTest, AnItemWithoutClassificationCannotBeExported) {
    auto dialog = Dialog("Height");
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(dialog->Classification()->currentText(),
              "No appropriate classification found. Create a classification first.");
}

} // namespace
} // namespace kel::test
