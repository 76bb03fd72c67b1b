// Journeys that compare the values the program shows, and copies, with the values of the model.
#include "MapJourneySupport.h"

#include "client/app/MainWindow.h"
#include "client/pages/DetailPanel.h"
#include "viewer/table/PaletteControl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

namespace kel::test {
namespace {

// clang-format off
/// Four soils with a yield each, peat's unknown, drawn on the soil grid of a file whose last cell holds no soil.
const char* const YieldModel = R"kel(container svModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt8> Soil: nrofrows = 4, DialogType = "map", DialogData = "Land/GridData" {
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
    attribute<Float32> Yield: [1.5, 2.5, null, 4.5];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
}
)kel";
// clang-format on

/// Clay and sand above, peat and loam below, in cells of 100 m from the origin; the last cell has no soil.
const char* const SoilWithAHole = "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n"
                                  "0 0 1 1\n0 0 1 1\n2 2 3 3\n2 2 3 255\n";

class ShownValuesJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        Write("data/soil.asc", SoilWithAHole);
        ASSERT_TRUE(OpenMapWorkbench("cfg/svModel.kel", YieldModel)) << Failures();
        m_Window->SetDetailPagesVisible(true);
    }
    QString Page() const { return m_Window->Details()->Browser()->toPlainText(); }
};

// The information tool clicked on the cells of the yields' map, one after another: each page shows the soil and the
// yield at the click. The cell without a soil shows that no value is selected, not the yield of the soil clicked
// before, which stayed on the page as if it were the value there.
TEST_F(ShownValuesJourneysTest, ThePageOfAClickedCellShowsTheValueThereAlsoWhereNoElementIs) {
    Start();
    KelControl* map = OpenMap("Soil/Yield");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    struct Click {
        DPoint world; // (y, x)
        const char* shows;
        const char* value;
    };
    const Click clicks[] = {
        {{350, 250}, "sand", "2.5"},
        {{50, 350}, "<null>", nullptr},
        {{150, 350}, "loam", "4.5"},
        // Peat's yield is undefined and its unit has no missing-value label: the value shows as nothing.
        {{50, 50}, "peat", ""},
        {{50, 350}, "<null>", nullptr},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.shows);
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, c.world));
        DrawAll();
        const QString page = Page();
        EXPECT_TRUE(page.contains(c.shows)) << page.toStdString();
        if (c.value) {
            // The table's row: the soil with its label, then the yield on the line below.
            const QStringList lines = page.split(QLatin1Char('\n'));
            const qsizetype row = lines.indexOf(QRegularExpression(QStringLiteral("\\d+ \\(%1\\)\\s*").arg(c.shows)));
            ASSERT_TRUE(row >= 0 && row + 1 < lines.size()) << page.toStdString();
            EXPECT_EQ(lines[row + 1].trimmed().toStdString(), c.value) << page.toStdString();
        }
        for (const char* other : {"clay", "sand", "peat", "loam"}) {
            if (std::string(other) != c.shows) {
                EXPECT_FALSE(page.contains(other)) << page.toStdString();
            }
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A click of the information tool beside the grid, where no cell is, after a click on a cell: the page shows that
// no value is selected, on a map of the yields by soil and on the map of the soil grid itself, not the value of the
// cell clicked before.
TEST_F(ShownValuesJourneysTest, AClickBesideTheGridShowsNoValueOnThePage) {
    Start();
    for (const char* path : {"Soil/Yield", "Land/GridData"}) {
        SCOPED_TRACE(path);
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        ClickTool(map, "sbInfo");
        QTest::mouseClick(map, Qt::LeftButton, {}, At(map, {350, 250}));
        DrawAll();
        ASSERT_TRUE(Page().contains(QStringLiteral("Selected value"))) << Page().toStdString();
        ASSERT_FALSE(Page().contains(QStringLiteral("<null>"))) << Page().toStdString();
        // Half a cell above the grid's top edge, in the map's frame.
        const QPoint beside = At(map, {450, 250});
        ASSERT_TRUE(map->rect().contains(beside)) << beside.x() << "," << beside.y();
        QTest::mouseClick(map, Qt::LeftButton, {}, beside);
        DrawAll();
        EXPECT_TRUE(Page().contains(QStringLiteral("<null>"))) << Page().toStdString();
        EXPECT_FALSE(Page().contains(QStringLiteral("sand"))) << Page().toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// Names that hold the delimiter of a copied table, a line break and quotes.
const char* const NamesModel = R"kel(container nmModel {
  unit<UInt32> Shops: nrofrows = 5 {
    attribute<String> Name: ['plain', 'Smith; Sons', 'first line
second line', 'the "best"', 'tab	x'];
    attribute<Float64> Area: [1.5, 2, 0.30000000000000004, null, -0.0];
  }
}
)kel";
// clang-format on

// The shops' table copied with Ctrl+N: every shop is one row of two fields, also where its name holds a semicolon, a
// line break or quotes; such a name stands between quotes. The name with a semicolon used to make a row of three
// fields, its area in the column of another, and the one with a line break two rows.
TEST_F(ShownValuesJourneysTest, ATableCopiedAsTextKeepsEveryValueInItsField) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("cfg/nmModel.kel", NamesModel))) << Failures();
    KelControl* table = OpenTableOf("Shops");
    ASSERT_TRUE(table && table->View()) << Failures();
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, ColumnOf(table, "Name")).CellRect(0).center());
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "id;Name;Area\n"
                                                                  "0;plain;1.5\n"
                                                                  "1;\"Smith; Sons\";2\n"
                                                                  "2;\"first line\nsecond line\";0.3\n"
                                                                  "3;\"the \"\"best\"\"\";null\n"
                                                                  "4;tab\tx;-0\n");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// Four soils and a grid whose columns hold the values 0 to 6: the last three are no soil of the four.
const char* const ColumnSoilsModel = R"kel(container csModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Field: Range = "[{0, 0}, {3, 7})", DialogData = "World";
  attribute<Soil> Cover (Field): Expr = "value(UInt8(pointcol(id(Field))), Soil)";
  attribute<UInt32> CellsPerSoil (Soil): Expr = "pcount(Cover)";
}
)kel";
// clang-format on

// The legend of a grid of soils counts the cells of each soil as the map draws them, three each, as the model's own
// count has them, also in the map that a stored desktop brings back. The cells of the values beyond the soils, drawn
// in the colour of no class, were counted with the last soil, whose count read 12. Once the loam's class starts at
// 5, written as the palette editor writes it, the classes are no longer one per value: peat holds 2 to 4 and loam 5 and
// 6, on the map and in the counts of the legend and the editor.
TEST_F(ShownValuesJourneysTest, TheLegendCountsTheCellsOfEachClassAsTheMapDrawsThem) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/csModel.kel", ColumnSoilsModel)) << Failures();
    const QStringList modelCounts = ValuesOf("CellsPerSoil", 4);
    ASSERT_EQ(modelCounts, QStringList({"3", "3", "3", "3"}));
    const QColor peat(0, 0, 200), loam(200, 200, 0);
    // The counts that a palette draws, read as its cells read them.
    auto countsOf = [](const PaletteControl& palette) {
        QStringList texts;
        if (!palette.GetCountItem())
            return texts;
        PreparedDataReadLock lock(palette.GetCountItem(), true);
        const DataItemColumn& counts = *palette.GetColumn(palette.NrEntries() - 1);
        for (UInt32 soil = 0; soil != 4; ++soil)
            texts << QString::fromUtf8(counts.GetCellText(soil).c_str());
        return texts;
    };
    auto expectCounts = [&](KelControl* map, const QStringList& expected) {
        auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
        ASSERT_TRUE(entry && entry->GetPalette()) << Failures();
        EXPECT_EQ(countsOf(*entry->GetPalette()), expected);
    };
    NewDesktop("Soils");
    DrawAll();
    KelControl* map = OpenMap("Cover");
    ASSERT_TRUE(map && map->View()) << Failures();
    expectCounts(map, modelCounts);
    // The loam is drawn where the model has loam only; the cells beyond have the colour of no class.
    EXPECT_EQ(CellColour(map, 1, 3), loam);
    EXPECT_NE(CellColour(map, 1, 5), loam);
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    expectCounts(map, modelCounts);

    // The palette editor of the layer open, the loam's class break moved to 5 as the editor writes it.
    auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry && entry->GetPalette());
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor) << Failures();
    const PaletteControl* edited = editor->GetControl().GetPalette();
    ASSERT_TRUE(edited);
    EXPECT_EQ(countsOf(*edited), modelCounts) << "the editor's counts";
    {
        DataWriteLock breaks(const_cast<AbstrDataItem*>(entry->GetPalette()->GetClassification()),
                             DwlType::UpdatePrimaryData);
        breaks->SetValueAsFloat64(3, 5);
        breaks.Commit();
    }
    DrawAll();
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 4), peat);
    EXPECT_EQ(CellColour(map, 1, 6), loam);
    expectCounts(map, {"3", "3", "9", "6"});
    EXPECT_EQ(countsOf(*edited), QStringList({"3", "3", "9", "6"})) << "the editor's counts";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
