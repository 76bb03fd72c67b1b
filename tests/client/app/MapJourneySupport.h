// The journeys through maps: a map opened from the tree, items dropped on it, and the pixels and label ink that
// the user sees at a place of the world.
#pragma once

#include "JourneySupport.h"

#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "tree/data/DataLocks.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/Legend.h"
#include "viewer/table/EditPaletteControl.h"

#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMimeData>

#include <cmath>
#include <memory>
#include <vector>

namespace kel::test {

// clang-format off
/// Towns, sites and wells in a world of 1000 by 1000, the sites and wells as maps of their own: the body of a
/// model whose world gives every map of it a "Background" group of the two (DialogData = "Sites/Size;Wells/Depth").
inline constexpr const char* SitesAndWells = R"kel(  unit<UInt32> Towns: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{0, 0}, {1000, 1000}, {0, 1000}];
    attribute<UInt8> Size: [1, 2, 3];
  }
  unit<UInt32> Wells: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 900}, {900, 100}];
    attribute<Float32> Depth: [1.5, 7];
  }
)kel";
// clang-format on

// clang-format off
/// Four soils in red, green, blue and yellow, and the grid of them in data/soil.asc (one of the soil grids below):
/// a part of a model's body.
inline constexpr const char* SoilGridUnits = R"kel(  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc" {
    attribute<Soil> GridData;
  }
)kel";
// clang-format on

/// A soil grid of four by four cells of 100 m from the origin: clay (0) and sand (1) above, peat (2) and loam (3)
/// below.
inline constexpr const char* QuadrantSoilGrid =
    "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n"
    "0 0 1 1\n0 0 1 1\n2 2 3 3\n2 2 3 3\n";

/// A soil grid of four by four cells of 100 m from the origin, each row the one above it shifted by a cell.
inline constexpr const char* ShiftedSoilGrid =
    "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value 255\n"
    "0 1 2 3\n1 2 3 0\n2 3 0 1\n3 0 1 2\n";

class MapJourneyTest : public CleanJourneyTest {
protected:
    /// The red that a table draws the cells of a failed column on.
    static QColor FailedRed() { return QColor(255, 0, 0); }
    /// How many of the column's first rows show on the failed red.
    static int RedRows(KelControl* table, const DataItemColumn& column, UInt32 rows) {
        int n = 0;
        for (UInt32 row = 0; row != rows; ++row)
            n += Pixel(table, column.CellRect(row).center() + QPoint(column.CellRect(row).width() / 2 - 2, 0)) ==
                 FailedRed();
        return n;
    }
    /// The texts of the column's first rows.
    static QStringList CellTexts(const DataItemColumn& column, UInt32 rows) {
        QStringList texts;
        for (UInt32 row = 0; row != rows; ++row)
            texts << QString::fromUtf8(column.GetCellText(row).c_str());
        return texts;
    }
    /// The map's one legend entry.
    static const LayerControl* EntryOf(KelControl* map) {
        LayerControlSet& legend = LegendOf(map);
        return legend.NrEntries() == 1 ? dynamic_cast<const LayerControl*>(legend.GetEntry(0)) : nullptr;
    }
    explicit MapJourneyTest(int complaintsFrom = c_ErrorSeverity) : CleanJourneyTest(complaintsFrom) {}
    /// Starts the program with the trace log on (and `moreFlags`), opens the model written to `file` and lays the
    /// main window out as the map journeys see it: 1400 by 900, without the detail pages. False when the model did
    /// not open.
    bool OpenMapWorkbench(const char* file, const std::string& model, std::uint32_t moreFlags = 0) {
        JourneyTestBase::Start(TracedSettings(moreFlags));
        const bool opened = Open(Write(file, model));
        m_Window->resize(1400, 900);
        m_Window->SetDetailPagesVisible(false);
        return opened;
    }
    /// A legend entry taken by its caption and let go at a point of the map, the mouse moving a little over the
    /// entry before it leaves, as a hand does.
    void DragLegendEntry(KelControl* map, const LayerControl& entry, QPoint to) {
        const QPoint from = entry.CaptionRect().center();
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        DragTo(map, from + QPoint(3, 0));
        DragTo(map, to);
        QTest::mouseRelease(map, Qt::LeftButton, {}, to);
        DrawAll();
    }
    /// The wells' legend entry in the "Background" group of a map of SitesAndWells taken by its caption and let go over
    /// the map.
    void DragTheWellsOutOfTheirGroup(KelControl* map) {
        LayerControlSet& legend = LegendOf(map);
        auto* group = dynamic_cast<LayerControlGroup*>(legend.GetEntry(1));
        ASSERT_TRUE(group);
        auto* wells = dynamic_cast<LayerControl*>(group->GetLegend().GetEntry(0));
        ASSERT_TRUE(wells && wells->GetLayer()->GetCaption() == "Depth");
        DragLegendEntry(map, *wells, PortOf(map).GetAbsDeviceRect().center());
    }
    /// The captions of the layers and groups of a layer set in their drawing order, groups with their layers.
    static QStringList Order(const LayerSet& set) {
        QStringList names;
        for (SizeT i = 0; i != set.NrEntries(); ++i)
            if (const LayerSet* group = set.GetGroup(i))
                names << group->GetCaption() + "(" + Order(*group).join(',') + ")";
            else if (const GraphicLayer* layer = set.GetLayer(i))
                names << layer->GetCaption();
        return names;
    }
    /// "&Edit Palette" from the context menu of a legend entry of the map, as the user opens it; the window that
    /// is active then.
    KelControl* EditPaletteOf(KelControl* map, const GraphicObject& entry) {
        ChooseInNextPopup({"&Edit Palette"});
        RightClick(map, entry.GetAbsDeviceRect().topLeft() + QPoint(10, 5));
        DrawAll();
        return ActiveFrame();
    }
    /// Types the number into "#Classes" and takes it with Enter.
    void TypeClassCount(KelControl* frame, EditPaletteView* editor, int classes) {
        // A closed dialog gives the activation back to the main window, as the desktop's window manager does.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        NumericEditControl& field = *editor->GetControl().GetClassCountField();
        frame->setFocus();
        QTest::mouseDClick(frame, Qt::LeftButton, {}, field.GetAbsDeviceRect().center());
        QWidget* typed = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(typed, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(typed, QString::number(classes));
        QTest::keyClick(typed, Qt::Key_Return);
        DrawAll();
        ASSERT_EQ(int(field.GetValue()), classes);
    }
    /// The palette editor that the legend's "Edit Palette" opens for the map's only layer.
    EditPaletteView* EditPalette(KelControl* map) {
        LayerControlSet& legend = static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegend();
        EXPECT_EQ(legend.NrEntries(), 1u);
        const std::size_t before = Windows().size();
        KelControl* frame = EditPaletteOf(map, *legend.GetEntry(0));
        EXPECT_EQ(Windows().size(), before + 1) << Failures();
        return frame != map ? PaletteEditorOf(frame) : nullptr;
    }
    /// A map of an item and the palette editor of its only layer, opened as a user does; null where one did not
    /// open.
    struct MapAndPaletteEditor {
        KelControl* map = nullptr;
        EditPaletteView* editor = nullptr;
        KelControl* frame = nullptr; ///< the palette editor's window
    };
    MapAndPaletteEditor OpenMapAndPaletteEditor(const char* path) {
        MapAndPaletteEditor opened{OpenMap(path)};
        if (opened.map && opened.map->View() && (opened.editor = EditPalette(opened.map)))
            opened.frame = ActiveFrame();
        return opened;
    }
    /// Clicks the item's row in the tree and opens its map with Ctrl+M; the map's frame.
    KelControl* OpenMap(const char* path) {
        ClickItem(path);
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        const std::size_t before = Windows().size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_M,
                        Qt::ControlModifier);
        DrawAll();
        // On a slow build the window may come a few event loop turns later.
        for (QDeadlineTimer deadline(5000); Windows().size() == before && !deadline.hasExpired();) {
            QTest::qWait(10);
            DrawAll();
        }
        EXPECT_EQ(Windows().size(), before + 1) << path << ": " << Failures();
        return Windows().size() > before ? qobject_cast<KelControl*>(Windows().back()->Frame()) : nullptr;
    }
    /// A property of the item set to the text through the property editor.
    void EditProperty(const char* path, const char* property, const QString& text) {
        MainWindow::Dialogs dialogs;
        dialogs.editProperty = [text](const QString&, bool, QString& value) {
            value = text;
            return true;
        };
        m_Window->SetDialogs(dialogs);
        m_Window->EditPropValue(Item(path), property);
        DrawAll();
    }
    /// Drops the item's row of the tree on the frame, as a drag from the tree does.
    void DropItem(KelControl* frame, const char* path) {
        m_Window->RevealItem(Item(path));
        const QModelIndex index = m_Window->TreeView()->currentIndex();
        std::unique_ptr<QMimeData> data(m_Window->TreeModel()->mimeData({index}));
        ASSERT_TRUE(data);
        const QPoint at = frame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(frame, &enter);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(frame, &drop);
        DrawAll();
    }
    static FeatureLayer& LayerOf(KelControl* frame) {
        return static_cast<FeatureLayer&>(*PortOf(frame).GetLayerSet().GetLayer(0));
    }
    /// The frame's point of a world point.
    static QPoint At(KelControl* frame, DPoint world) {
        const DPoint d = PortOf(frame).WorldToDevice().Apply(world);
        return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
    }
    static QColor Pixel(KelControl* frame, QPoint p) {
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        return image.pixelColor(p * image.devicePixelRatio());
    }
    /// The grid layer that a map of a grid shows first.
    static GridLayer& GridOf(KelControl* frame) {
        return static_cast<GridLayer&>(*PortOf(frame).GetLayerSet().GetLayer(0));
    }
    /// The frame's point of a place in the grid of GridOf(frame), in rows and columns from its first cell.
    static QPoint AtGridPlace(KelControl* frame, double row, double col) {
        const AbstrUnit* cells = GridOf(frame).GetSourceAttr()->GetAbstrDomainUnit();
        return At(frame, ToWorldTransformation(cells).Apply(DPoint(row, col)));
    }
    /// The frame's point in the middle of a cell of that grid, by its row and column from the first cell.
    static QPoint AtCell(KelControl* frame, int row, int col) { return AtGridPlace(frame, row + 0.5, col + 0.5); }
    static QColor CellColour(KelControl* frame, int row, int col) { return Pixel(frame, AtCell(frame, row, col)); }
    /// The soil of every cell of SoilGridUnits' grid, row by row.
    std::vector<int> Soils() {
        const AbstrDataItem* attr = AsDataItem(Item("Land/GridData"));
        PreparedDataReadLock lock(attr, true);
        const auto data = debug_valcast<UInt8>(attr->GetRefObj())->GetDataRead();
        return std::vector<int>(data.begin(), data.end());
    }
    /// The pixels of the frame within the given distances of a world point for which `counts` holds; those beyond
    /// the frame's image count for nothing.
    template <typename F>
    static int PixelsAround(KelControl* frame, DPoint world, int across, int down, F counts) {
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        const QPoint c = At(frame, world);
        int n = 0;
        for (int y = c.y() - down; y <= c.y() + down; ++y)
            for (int x = c.x() - across; x <= c.x() + across; ++x)
                if (image.valid(QPoint(x, y) * image.devicePixelRatio()))
                    n += counts(Pixel(frame, QPoint(x, y)));
        return n;
    }
    /// The pixels of label text around a world point: dark grey, or nearly black where the text's smoothed edges
    /// blend with a fill below it.
    static int InkAround(KelControl* frame, DPoint world) {
        return PixelsAround(frame, world, 20, 6, [](const QColor& p) {
            return p.lightness() < 160 && (p.hslSaturation() < 50 || p.value() < 80);
        });
    }
    void SavePicture(KelControl* frame, const char* name) {
        static_cast<DataView*>(frame->View())->GetImage().save(QString::fromStdString(m_Folder / name) + ".png");
        if (const QByteArray keep = qgetenv("KEL_JOURNEY_PICTURES"); !keep.isEmpty())
            static_cast<DataView*>(frame->View())->GetImage().save(QString(keep) + "/" + name + ".png");
    }
};

} // namespace kel::test
