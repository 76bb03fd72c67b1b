// Journeys of numbers that a model classifies through "cdf": the bitmap export of them after their map and its
// palette editor opened, and what the histogram and the default classes make of them.
#include "MapJourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/exports/BitmapExport.h"

#include <QComboBox>
#include <QMdiSubWindow>

#include <gdal.h>

namespace kel::test {
namespace {

// clang-format off
const char* const CdfModel = R"kel(container cdModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<SPoint> Cells: Range = "[{0, 0}, {3, 4})", DialogData = "World";
  container Units {
    unit<UInt8> Cls: nrofrows = 3 {
      attribute<String> Label: [ 'low', 'mid', 'high' ];
      attribute<Float64> ClassBreaks: [ 0.0, 2.0, 5.0 ];
      attribute<UInt32> BrushColor: DialogType = "Palette", [ rgb(200,0,0), rgb(0,200,0), rgb(0,0,200) ];
    }
  }
  attribute<Float64> Val (Cells): Expr = "Float64(PointCol(id(Cells)) * Int16(2))", cdf = "Units/Cls/ClassBreaks";
  attribute<Float64> Plain (Cells): Expr = "Float64(PointCol(id(Cells)) * Int16(2))";
}
)kel";
// clang-format on

/// The class numbers of a one-band bitmap and the colours of its first three classes, as GDAL reads them.
struct Bitmap {
    std::vector<GByte> cells;
    QStringList colours;
};

Bitmap ReadBitmap(const QString& file) {
    Bitmap read;
    GDALAllRegister();
    GDALDatasetH data = GDALOpen(file.toUtf8().constData(), GA_ReadOnly);
    if (!data)
        return read;
    const int cols = GDALGetRasterXSize(data), rows = GDALGetRasterYSize(data);
    read.cells.resize(std::size_t(cols) * std::size_t(rows));
    GDALRasterBandH band = GDALGetRasterBand(data, 1);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, cols, rows, read.cells.data(), cols, rows, GDT_Byte, 0, 0), CE_None);
    if (GDALColorTableH table = GDALGetRasterColorTable(band))
        for (int i = 0; i != 3 && i < GDALGetColorEntryCount(table); ++i) {
            const GDALColorEntry* entry = GDALGetColorEntry(table, i);
            read.colours << QStringLiteral("%1,%2,%3").arg(entry->c1).arg(entry->c2).arg(entry->c3);
        }
    GDALClose(data);
    return read;
}

class ClassesAndExportJourneysTest : public MapJourneyTest {
protected:
    void StartWithModel() { ASSERT_TRUE(OpenMapWorkbench("cfg/cdModel.kel", CdfModel)) << Failures(); }
    /// What the bitmap export dialog of the item offered as palettes, and chose.
    struct Offer {
        QStringList palettes;
        QString chosen;
        QString classification;
    };
    /// "&Bitmap (*.TIF or *.BMP)" for the item, the file typed in and OK with the choices the dialog made.
    Offer ExportBitmap(const char* path, const QString& file) {
        Offer offer;
        ClickItem(path);
        WhenModal<BitmapExport>([&](BitmapExport* dialog) {
            for (int i = 0; i != dialog->Palette()->count(); ++i)
                offer.palettes << dialog->Palette()->itemText(i);
            offer.chosen = dialog->Palette()->currentText();
            offer.classification = dialog->Classification()->currentText();
            dialog->FileEdit()->setText(file);
            ClickOn(dialog->OkButton());
            if (dialog->isVisible())
                dialog->reject();
        });
        m_Window->Commands().UpdateStates();
        EXPECT_TRUE(m_Window->Commands().Run(Command::ExportBitmap));
        DrawAll();
        return offer;
    }
};

// Ctrl+H on numbers that the model classifies through "cdf", without DialogType on the breaks: the histogram
// offers the model's classes, which the map draws with, first, and no palette editor opens to derive others.
TEST_F(ClassesAndExportJourneysTest, TheHistogramOfNumbersClassifiedThroughCdfOffersThoseClasses) {
    StartWithModel();
    QStringList offered;
    ClickItem("Val");
    AnswerNextDialog([&offered](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>("cbxClassification");
        ASSERT_TRUE(combo);
        for (int i = 0; i != combo->count(); ++i)
            offered << combo->itemText(i);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    QTest::keyClick(m_Window->TreeView(), Qt::Key_H, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(offered.value(0), "/Units/Cls/ClassBreaks") << offered.join('|').toStdString();
    QStringList captions;
    for (PrimaryDataViewer* viewer : Windows())
        captions << (viewer->SubWindow() ? viewer->SubWindow()->windowTitle() : viewer->windowTitle());
    EXPECT_EQ(captions, QStringList{"HistogramView"}) << Failures();
}

// The map of numbers classified through "cdf" and its palette editor put counts over the class unit beside the
// model's colours; the bitmap export of the numbers takes the classification and the colours that the map shows.
TEST_F(ClassesAndExportJourneysTest, ABitmapExportAfterTheMapTakesTheMapsClassesAndColours) {
    StartWithModel();
    ASSERT_TRUE(OpenMapAndPaletteEditor("Val").editor) << Failures();
    const QString file = QString::fromStdString(m_Folder / "val.tif");
    const Offer offer = ExportBitmap("Val", file);
    EXPECT_EQ(offer.classification, "/Units/Cls/ClassBreaks");
    EXPECT_EQ(offer.chosen, "[Palette]:/Units/Cls/BrushColor") << offer.palettes.join('|').toStdString();
    const Bitmap written = ReadBitmap(file);
    // Columns hold 0, 2, 4 and 6: classes low, mid, mid and high.
    EXPECT_EQ(written.cells, (std::vector<GByte>{0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2})) << Failures();
    EXPECT_EQ(written.colours, (QStringList{"200,0,0", "0,200,0", "0,0,200"}));
}

// Numbers without classes of their own: their palette editor derives classes and colours, and counts them. The
// export takes the derived colours, not the counts, and writes what the map shows.
TEST_F(ClassesAndExportJourneysTest, ABitmapExportOfDerivedClassesTakesTheirColoursNotTheirCounts) {
    StartWithModel();
    MapAndPaletteEditor opened = OpenMapAndPaletteEditor("Plain");
    ASSERT_TRUE(opened.editor) << Failures();
    const QString file = QString::fromStdString(m_Folder / "plain.tif");
    const Offer offer = ExportBitmap("Plain", file);
    EXPECT_GT(offer.palettes.size(), 1) << offer.palettes.join('|').toStdString();
    EXPECT_FALSE(offer.chosen.contains("Count")) << offer.palettes.join('|').toStdString();
    const Bitmap written = ReadBitmap(file);
    ASSERT_EQ(written.cells.size(), 12u) << Failures();
    // The colours of the map's layer, as it draws them.
    const AbstrDataItem* colours = GridOf(opened.map).GetActiveTheme()->GetPaletteAttr();
    ASSERT_TRUE(colours);
    QStringList shown;
    {
        PreparedDataReadLock lock(colours, true);
        for (SizeT i = 0; i != 3; ++i) {
            const UInt32 c = colours->GetRefObj()->GetValueAsUInt32(i);
            shown << QStringLiteral("%1,%2,%3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
        }
    }
    EXPECT_EQ(written.colours, shown) << offer.chosen.toStdString();
}

} // namespace
} // namespace kel::test
