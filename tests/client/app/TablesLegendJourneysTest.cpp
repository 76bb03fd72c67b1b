// Tables, their headers and the legend as the user works with them: what a key typed after moving a column by its
// header renames, and what the legend's entries keep when the layers of the map change.
#include "MapJourneySupport.h"

#include "viewer/map/Legend.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TablesModel = R"kel(container tlModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
    attribute<Float64> W: [1, 2, 3];
    attribute<Float64> Sum: Expr = "Float64(id(Plots))";
  }
}
)kel";
// The world's DialogData gives every map of it a "Background" group of two layers beneath what the user shows.
const std::string LegendModel = std::string(R"kel(container tlLegend {
  unit<DPoint> World: Range = "[{0, 0}, {1000, 1000})", DialogData = "Sites/Size;Wells/Depth";
)kel") + SitesAndWells + "}\n";
// clang-format on

class TablesLegendJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("tlModel.kel", TablesModel))) << Failures();
    }
    /// The names of the table's columns from the left, the id column first.
    static std::string ColumnNames(KelControl* frame) {
        const TableControl& table = TableOf(frame);
        std::string names;
        for (SizeT j = 0; j != table.NrEntries(); ++j) {
            const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
            if (j)
                names += ',';
            names += attr ? std::string_view(attr->GetName()) : std::string_view("?");
        }
        return names;
    }
    /// The header j pressed, dragged onto header k and released there.
    void DragHeader(KelControl* frame, SizeT j, SizeT k) {
        QTest::mousePress(frame, Qt::LeftButton, {}, HeaderRect(frame, j).center());
        DragTo(frame, (HeaderRect(frame, j).center() + HeaderRect(frame, k).center()) / 2);
        DragTo(frame, HeaderRect(frame, k).center());
        QTest::mouseRelease(frame, Qt::LeftButton, {}, HeaderRect(frame, k).center());
        DrawAll();
    }
};

// Headers stand by position, so the header pressed to drag a column comes to head the column that takes its place.
// What the user types next renames the column that was dragged, not the one that now stands where it was.
TEST_F(TablesLegendJourneysTest, AKeyTypedAfterMovingAColumnRenamesTheColumnThatWasMoved) {
    Start();
    KelControl* frame = OpenTableOf("Plots");
    ASSERT_TRUE(frame && frame->View());
    ASSERT_EQ(ColumnNames(frame), "id,H,W,Sum");
    struct Case {
        SizeT from, onto;
        const char* typed;
        const char* names; ///< the columns afterwards
    };
    const Case cases[] = {
        {3, 1, "Total", "id,Total,H,W"},       // leftwards: in front of H
        {2, 3, "Height", "id,Total,W,Height"}, // rightwards: H behind W
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DragHeader(frame, c.from, c.onto);
        QTest::keyClicks(frame, c.typed);
        QTest::keyClick(frame, Qt::Key_Return);
        DrawAll();
        EXPECT_EQ(ColumnNames(frame), c.names);
        // The header shows the new name above the column that carries it.
        for (SizeT j = 0; j != TableOf(frame).NrEntries(); ++j)
            EXPECT_EQ(HeadersOf(frame).GetHeader(j)->GetColumn(), TableOf(frame).GetColumn(j));
    }
    EXPECT_TRUE(Item("Plots/Total") && Item("Plots/Height") && Item("Plots/W")) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The legend's entries stand for the layers of the map, also those in a group: an entry of the "Background" group
// keeps the font size and the hidden state the user gave it when another layer comes onto the map or leaves it, and
// the legend stays scrolled where the user left it.
TEST_F(TablesLegendJourneysTest, TheEntriesOfAGroupKeepTheirFontAndHiddenStateWhenTheLayersChange) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("tlLegend.kel", LegendModel))) << Failures();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = LegendOf(map);
    auto group = [&]() -> LayerControlGroup* {
        for (SizeT i = 0; i != legend.NrEntries(); ++i)
            if (auto* g = dynamic_cast<LayerControlGroup*>(legend.GetEntry(i)))
                return g;
        return nullptr;
    };
    ASSERT_TRUE(group());
    ASSERT_EQ(group()->GetLegend().NrEntries(), 2u);
    auto nested = [&](SizeT i) { return static_cast<LayerControl*>(group()->GetLegend().GetEntry(i)); };
    const QString first = nested(0)->GetLayer()->GetCaption(true), second = nested(1)->GetLayer()->GetCaption(true);
    // The first entry of the group "Large", the second hidden, each through its own menu.
    ChooseInNextPopup({"LayerControl Font", "Large"});
    RightClick(map, nested(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    ChooseInNextPopup({"Hide LayerControl for " + second});
    RightClick(map, nested(1)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    ASSERT_EQ(nested(0)->GetFontSize(), 2u);
    ASSERT_FALSE(nested(1)->IsVisible());
    const int largeLine = nested(0)->HeaderHeight();
    // A short window, its legend scrolled to its end from a click on an entry and Ctrl+End.
    ScrollPort& pane = static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegendPane();
    map->parentWidget()->resize(map->parentWidget()->width(), 150);
    DrawAll();
    ASSERT_GT(legend.PreferredExtent(Qt::Vertical), pane.GetSize().height()) << "the legend scrolls";
    QTest::mouseClick(map, Qt::LeftButton, {}, nested(0)->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
    QTest::keyClick(map, Qt::Key_End, Qt::ControlModifier);
    DrawAll();
    const int scrolled = pane.GetOffset().y();
    ASSERT_GT(scrolled, 0);

    // Another layer on top of the map, then gone again.
    for (const char* step : {"added", "removed"}) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "added") {
            DropItem(map, "Wells/Depth");
            ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 3u) << Failures();
        } else {
            const GraphicObject& top = *legend.GetEntry(0);
            ChooseInNextPopup({"&Remove " + static_cast<const LayerControl&>(top).GetLayer()->GetCaption()});
            // The legend is scrolled: the entry's lowest line is the part of it in sight.
            RightClick(map, top.GetAbsDeviceRect().bottomLeft() + QPoint(10, -5));
            DrawAll();
            ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u) << Failures();
        }
        ASSERT_TRUE(group());
        ASSERT_EQ(group()->GetLegend().NrEntries(), 2u);
        EXPECT_EQ(nested(0)->GetLayer()->GetCaption(true), first);
        EXPECT_EQ(nested(0)->GetFontSize(), 2u);
        EXPECT_EQ(nested(0)->HeaderHeight(), largeLine);
        EXPECT_TRUE(nested(0)->IsVisible());
        EXPECT_EQ(nested(1)->GetLayer()->GetCaption(true), second);
        EXPECT_FALSE(nested(1)->IsVisible());
        EXPECT_EQ(pane.GetOffset().y(), scrolled) << "the legend stays where the user scrolled it";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A layer whose data fails after it was drawn: its file spoiled and its unit invalidated as the administrator does,
// with Ctrl+I on its row in the tree. The layer draws nothing more and its legend entry turns red; once the file is
// mended and invalidated again, the layer shows its cells and the entry its usual colours.
TEST_F(TablesLegendJourneysTest, ALayerWhoseFileIsSpoiledAfterItWasDrawnShowsRedInTheLegend) {
    JourneyTestBase::Start(TracedSettings(1)); // "Invalidate" is the administrator's
    const std::string grid = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n";
    const std::string cells = "1 2 3\n3 2 1\n";
    const QString file = Write("land.asc", grid + cells);
    const std::string model = "container tlFail {\n  unit<DPoint> World: Range = \"[{0, 0}, {200, 300})\";\n"
                              "  unit<SPoint> Land: StorageName = \"" +
                              file.toStdString() +
                              "\", DialogData = \"World\" {\n    attribute<UInt8> GridData;\n  }\n}\n";
    ASSERT_TRUE(Open(Write("tlFail.kel", model))) << Failures();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    auto entry = [&] { return static_cast<LayerControl*>(legend.GetEntry(0)); };
    auto entryShows = [&] { return Pixel(map, entry()->GetAbsDeviceRect().bottomRight() - QPoint(4, 4)); };
    const QColor entryColour = entryShows();
    std::vector<QColor> drawn;
    for (const DPoint cell : {DPoint(50, 50), DPoint(50, 150), DPoint(50, 250)})
        drawn.push_back(Pixel(map, At(map, cell)));
    ASSERT_NE(drawn[0], drawn[1]) << "cells of other values in other colours";
    auto invalidateLand = [&] {
        ClickItem("Land");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_I,
                        Qt::ControlModifier);
        DrawAll();
        DrawAll();
    };

    Write("land.asc", grid + "1 2\n");
    invalidateLand();
    ASSERT_EQ(legend.NrEntries(), 1u);
    EXPECT_EQ(entry()->GetBkColor(), LayerControl::c_FailedColor);
    EXPECT_EQ(entryShows(), QColor(Qt::red));
    for (const DPoint cell : {DPoint(50, 50), DPoint(50, 150), DPoint(50, 250)})
        EXPECT_EQ(Pixel(map, At(map, cell)), QColor(Qt::white)) << "a failed layer leaves the map's background";
    // The event log tells the failure of the item, and once that the map could not draw it.
    const std::string logged = m_Complaints.Take();
    EXPECT_NE(logged.find("the file is too short for the grid that its header declares"), std::string::npos);
    const auto drawing = logged.find("Exception while drawing");
    EXPECT_NE(drawing, std::string::npos) << logged;
    EXPECT_EQ(logged.find("Exception while drawing", drawing + 1), std::string::npos) << logged;
    SavePicture(map, "failed");

    Write("land.asc", grid + cells);
    invalidateLand();
    EXPECT_NE(entry()->GetBkColor(), LayerControl::c_FailedColor);
    EXPECT_EQ(entryShows(), entryColour);
    for (int i = 0; i != 3; ++i)
        EXPECT_EQ(Pixel(map, At(map, {50, 50 + 100.0 * i})), drawn[i]) << i;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
