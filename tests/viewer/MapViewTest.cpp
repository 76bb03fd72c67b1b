// Map views driven through the exported functions with real Qt events, checked by their pixels.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"
#include "support/SourceFolder.h"

#include "core/api/Errors.h"
#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "core/platform/Environment.h"
#include "tree/items/notify/StateChange.h"
#include "tree/units/UnitMetric.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/ExportInfo.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/GraphicGrid.h"
#include "viewer/map/Legend.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ScaleBar.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/scene/SubItemNames.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/ThemeItems.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include <sys/stat.h>

namespace kel::test {
namespace {

// The cast is unchecked, so the view must have the map style, whose views are `GraphDataView`
// objects; with a view of another style the result is undefined. Most helpers and cases below
// reach the layers and the transformation through this call.
ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

/// Region numbers of the cells of a 4 x 4 grid: 0, 1 and 2 in three quarters, none in the fourth.
constexpr UInt32 c_NoRegion = 0xFFFFFFFF;
// The numbers come row by row, so cell (r, c) stands at index r * 4 + c. Cell (1, 2) is index 6
// and holds 1, cell (2, 1) is index 9 and holds 2, and cell (3, 3) is index 15 and holds
// `c_NoRegion`. `RegionGrid` writes them, and the cases use the same list to work out what a pixel
// must show.
std::vector<UInt32> RegionNumbers() {
    std::vector<UInt32> numbers;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            numbers.push_back(r < 2 ? (c < 2 ? 0 : 1) : (c < 2 ? 2 : c_NoRegion));
    // The last quarter adds the marker for no region, so the list has 16 numbers although only 12
    // of them name an element of the regions' domain.
    return numbers;
}

// Holds the last status text alone, and keeps it from one case to the next. It tells something
// about a click only when it is read after that click, with `RecordStatus` registered on the view.
std::string s_Status;
// The text is copied, so that it can be read after the callback returned. It must not be null,
// since a string cannot be assigned from a null pointer.
void RecordStatus(KEL_ClientHandle, int32_t, const char* text) {
    s_Status = text;
}

/// A host that asks for an update of the view from inside the view's status text, as a host may that repaints
/// its status line: the answers and whether the image changed meanwhile.
KEL_DataView* s_UpdatedFromInside = nullptr;
// One answer for each status text that came in, so its size also tells how often the view called
// back.
std::vector<bool> s_InsideAnswers;
// Once set it stays set, so a single change among several callbacks is enough to fail the check
// that is made afterwards.
bool s_ImageChangedInside = false;
// `s_UpdatedFromInside` must point to the view before this function is registered, as it is used
// without a test. The call happens while the view handles a message, which is the very situation
// the case wants to create.
void UpdateFromInside(KEL_ClientHandle, int32_t, const char*) {
    // Qt shares the pixels between copies of an image until one of them is written. Drawing into
    // the view's image would therefore give that image pixels of its own and leave this copy as it
    // was, which makes the comparison below valid.
    const QImage before = s_UpdatedFromInside->GetImage();
    s_InsideAnswers.push_back(VWR_DataView_Update(s_UpdatedFromInside));
    s_ImageChangedInside = s_ImageChangedInside || s_UpdatedFromInside->GetImage() != before;
}

/// The view actions that the host was asked for, as "<item>|<action>|<numbers>".
std::vector<std::string> s_Actions;
// The five numbers are written in the order record, x, y, history, isAddress. A click with the
// information tool on element 1 gives "vwrInfoValues|dp.vi.attr!1|-1 -1 -1 1 0": no record and no
// place, with history 1 and isAddress 0.
void RecordAction(const KEL_TreeItem* item, const char* action, int32_t record, int32_t x, int32_t y, int32_t history,
                  int32_t isAddress) {
    s_Actions.push_back(
        fmt::sprintf("%s|%s|%d %d %d %d %d", item->GetName(), action, record, x, y, history, isAddress));
}

/// Passes the view actions to `RecordAction` while it lives.
class RecordedActions {
public:
    // The list is emptied before the function is registered, so that actions of an earlier case
    // cannot count in this one.
    RecordedActions() {
        s_Actions.clear();
        VWR_SetCreateViewActionFunc(&RecordAction);
    }
    // Takes the function away again. Without this, clicks of later cases would go on filling the
    // list.
    ~RecordedActions() { VWR_SetCreateViewActionFunc(nullptr); }
    // A copy would take the function away when it ends, while the first object still counts on it;
    // hence neither copying nor assignment.
    RecordedActions(const RecordedActions&) = delete;
    RecordedActions& operator=(const RecordedActions&) = delete;
};

// Layers count from the bottom, so index 0 is the one drawn first and the last one added lies on
// top. The result is dereferenced without a test: the index must be below the number of entries,
// and the entry must be a layer and not a group.
GraphicLayer& LayerOf(KEL_DataView* view, SizeT i = 0) {
    return *PortOf(view).GetLayerSet().GetLayer(i);
}

// World points are (row, column), so the second coordinate gives x and the first gives y. The
// answer depends on the region in view: after `SetROI`, a zoom or a resize it has to be worked out
// again.
QPoint DeviceOf(KEL_DataView* view, DPoint world) {
    DPoint d = PortOf(view).WorldToDevice().Apply(world);
    // `floor` puts a coordinate into the pixel that covers it on both sides of zero: -0.5 belongs
    // to pixel -1, where a plain cast to int would give 0.
    return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
}

/// The colour that the layer's active theme gives a value.
QColor ClassColor(const GraphicLayer& layer, Float64 value) {
    // Looks the value up in the breaks of the theme and takes the colour of the class found. With
    // breaks {0, 5}, value 1 gives class 0 and value 7 gives class 1. The cases compare pixels
    // with this, so they do not depend on which colours a palette holds. The layer must have an
    // active theme.
    const Classification& c = layer.GetActiveTheme()->GetClassification();
    // The span borrows the breaks of the classification. The index is built anew at each call, so
    // it also follows classes that were changed in between.
    ClassBreakIndex<Float64> index{std::span<const Float64>(c.breaks)};
    return QColor::fromRgb(ToArgb(c.ColorOf(index.FindClass(value))));
}

// Calls the host's event function directly, so the event has been handled when this returns and no
// event loop is needed. `button` is the one that caused the event, `buttons` those down after it:
// a move has no `button`, and a release of the only button leaves `buttons` empty.
void Send(HostWidget* host, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(p), QPointF(host->mapToGlobal(p)), button, buttons, mods);
    host->event(&e);
}

// A whole drag with the left button. From (10, 10) to (50, 30) the mouse moves to (30, 20) and
// then to (50, 30), and the release comes at that same last point. The stop halfway gives tools
// that act on moves more than one step to handle.
void Drag(HostWidget* host, QPoint from, QPoint to) {
    Send(host, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Send(host, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(host, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Sends a tool button as the host's menus do, with the button's number as the first argument of
// the message. The return value says whether the view took the command; the result number is of no
// use for a command and is dropped.
bool Command(KEL_DataView* view, ToolButtonID id) {
    intptr_t result = 0;
    return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, uintptr_t(id), 0, &result);
}

/// Lets failures of exported functions come back as their failure values while it lives.
struct ReportedErrors {
    // Static, because the translator is a plain function without a context of its own. For that
    // reason one object should live at a time: a second one sets the count back to zero, and its
    // end takes the translator away from the first.
    static inline int count = 0;
    static inline std::string last;
    // Stands in for the client's error dialog: it counts the failure and keeps its text. A null
    // text becomes an empty string, since a string cannot be assigned from null.
    static void Translate(const char* text) {
        ++count;
        last = text ? text : "";
    }
    // The count starts at zero for each object, but `last` keeps the text of an earlier failure
    // until the next one. Read it only when the count is above zero.
    ReportedErrors() {
        count = 0;
        KEL_SetGlobalCppExceptionTranslator(&Translate);
    }
    // Sets no translator at all, whatever was set before the object was made.
    ~ReportedErrors() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
};

class MapViewTest : public ViewerTest {
protected:
    /// Point symbols of the layer take their size in pixels alone, without the part that grows with the zoom.
    void NoSymbolWorldSize(GraphicLayer& layer) {
        // A unit of the `Void` type has a single element, so the one value 0 holds for every point
        // of the layer.
        const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
        // The items lie side by side in one tree, where a name is used once. The counter is raised
        // first, so the names run vwrNoWorldSize1, vwrNoWorldSize2 and so on, also when one case
        // calls this for several layers.
        const std::string name = "vwrNoWorldSize" + std::to_string(++m_NoWorldSizes);
        layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolWorldSize, Attr<Float64>(name.c_str(), single, {0})));
    }
    // Number of zero world sizes made so far in the case; `NoSymbolWorldSize` builds its item
    // names from it.
    int m_NoWorldSizes = 0;

    /// A 10 x 10 grid of UInt8 values row + col over world rows 90 to 100 and columns 0 to 10.
    AbstrDataItem* Grid(const char* unitName, const char* name, const AbstrUnit* values = nullptr) {
        // Row 0 is the top row, so cell (r, c) has its centre at world (100 - r - 0.5, c + 0.5)
        // and stands at index r * 10 + c. Cell (2, 3) lies around (97.5, 3.5), is element 23 and
        // holds 5. The sums run from 0 to 18, so neighbours differ by one and each diagonal
        // repeats one value.
        AbstrUnit* grid = GridUnit(unitName, 10, 10);
        std::vector<UInt8> cells(100);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                cells[std::size_t(r) * 10 + std::size_t(c)] = UInt8(r + c);
        return Attr<UInt8>(name, grid, cells, values);
    }
    /// A grid as above with the same numbers as Float64 values, which a map classifies.
    AbstrDataItem* NumberGrid(const char* unitName, const char* name) {
        // Uses the same places and values as `Grid`. Only the number type differs, and with it the
        // classification: about equal counts in up to eight classes instead of a colour per value.
        AbstrUnit* grid = GridUnit(unitName, 10, 10);
        std::vector<Float64> cells(100);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                cells[std::size_t(r) * 10 + std::size_t(c)] = Float64(r + c);
        return Attr<Float64>(name, grid, cells);
    }
    /// A grid as above whose values are of a unit of their own, which has a focus element to paint with.
    AbstrDataItem* EditableGrid(const char* unitName, const char* name) {
        // The values unit is called after the item, "vwrGridEd" giving "vwrGridEdValues". As the
        // paint value belongs to the values unit, a unit per grid keeps one grid's paint value
        // away from another grid and from the default unit.
        const std::string values = std::string(name) + "Values";
        return Grid(unitName, name, Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(values.c_str())));
    }
    /// Makes the domain a map: its DialogData names the grid of region numbers (`RegionNumbers`) below it.
    AbstrDataItem* RegionGrid(AbstrUnit* regions, const char* cellsName) {
        // The index grid has the cells as its domain and the regions as its values unit: each cell
        // holds the number of the region it shows. It lies below `regions`, which lets the
        // property further down name it by its bare name.
        AbstrUnit* cells = GridUnit(cellsName, 4, 4);
        const std::vector<UInt32> numbers = RegionNumbers();
        AbstrDataItem* indexGrid = CreateDataItem(regions, TokenID("RegionGrid"), cells, regions);
        {
            // The block ends the lock before the properties below tell a view to use the grid.
            // Committing comes after the last write.
            DataWriteLock lock(indexGrid, DwlType::NewPrimaryData);
            auto data = debug_valcast<UInt32>(lock.operator->())->GetDataWrite();
            std::copy(numbers.begin(), numbers.end(), data.begin());
            lock.Commit();
        }
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(regions, "map");
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogData"))->SetValueAsCharArray(regions, "RegionGrid");
        return indexGrid;
    }
    /// 300 small squares in a 20 x 15 pattern with values 0 .. 299, a theme attribute on their domain.
    AbstrDataItem* ManySquares(const char* domainName, const char* name) {
        // Square i has its lower corner at (90 + 0.6 * (i / 20), 0.5 * (i % 20)) and sides of 0.4,
        // so gaps of 0.2 and 0.1 separate the squares. The last one, 299, lies in row 14 and
        // column 19 of the pattern and ends at (98.8, 9.9), inside the usual ten by ten world.
        AbstrUnit* domain = Domain(domainName, 300);
        std::vector<DPolygon> polys;
        std::vector<Float64> values;
        for (int i = 0; i < 300; ++i) {
            const int row = i / 20;
            polys.push_back(Square(90 + row * 0.6, (i % 20) * 0.5, 0.4));
            values.push_back(i);
        }
        // The values have no shape of their own. A map draws them through the polygons on the same
        // domain, which therefore have to exist before the values are added to a view.
        Mapped(Polygons((std::string(name) + "Geometry").c_str(), domain, polys));
        return Attr<Float64>(name, domain, values);
    }
};

// Compares pixels at cell centres with the colour that the theme's own classification gives the
// cell's value. Values run with row + column, so a picture that was mirrored or shifted by a cell
// would show at the sampled places.
TEST_F(MapViewTest, GridCellsShowTheirClassColours) {
    AbstrDataItem* grid = Grid("vwrGridUnitA", "vwrGridA");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_CanContain(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    SavePicture(view, "grid");
    const GraphicLayer& layer = LayerOf(view);
    ASSERT_EQ(layer.GetKind(), LayerKind::Grid);
    ASSERT_TRUE(layer.GetActiveTheme()->IsClassified());
    // Corners, edges and inner cells are sampled. Cell (3, 5), for example, holds 8 and has its
    // centre at world (96.5, 5.5).
    for (int r : {0, 3, 9})
        for (int c : {0, 5, 9}) {
            QPoint p = DeviceOf(view, DPoint(100 - r - 0.5, c + 0.5));
            EXPECT_EQ(Pixel(view, p.x(), p.y()), ClassColor(layer, r + c)) << r << "," << c;
        }
    // Guards the loop above: if the lowest and the highest value had one colour, equal pixels
    // would prove nothing.
    EXPECT_NE(ClassColor(layer, 0), ClassColor(layer, 18));
    // Row 101 is one unit above the grid's upper edge at 100, still inside the margin around it.
    QPoint outside = DeviceOf(view, DPoint(101, 5));
    EXPECT_EQ(Pixel(view, outside.x(), outside.y()), QColor(Qt::white));
}

// Bytes of the default unit index the default colours, one per value; other numbers get up to eight classes of
// about equal counts, as many as there are defined values.
TEST_F(MapViewTest, DefaultBytesGetAColourPerValueAndOtherNumbersClassesOfEqualCounts) {
    // Takes a layer on the default byte unit first, then in a view of its own a layer of numbers
    // that are all equal, and reads the classes that each layer made.
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Grid("vwrGridUnitBytes", "vwrGridBytes")));
    DrawAll(view);
    const Classification& bytes = LayerOf(view).GetActiveTheme()->GetClassification();
    ASSERT_EQ(bytes.size(), 255u) << "255 stands for no value";
    const std::vector<StoredColor> defaults = CreateDefaultPalette(255, false);
    // The class of a byte is its value: class 5 begins at 5, has colour 5 of the default palette
    // and the label "5".
    for (UInt32 v : {0u, 5u, 18u}) {
        EXPECT_EQ(bytes.breaks[v], Float64(v));
        EXPECT_EQ(bytes.ColorOf(v), defaults[v]) << v;
        EXPECT_EQ(bytes.labels[v], QString::number(v));
    }
    const QPoint cell = DeviceOf(view, DPoint(100 - 2 - 0.5, 3 + 0.5)); // value 5
    EXPECT_EQ(Pixel(view, cell.x(), cell.y()), QColor::fromRgb(ToArgb(defaults[5])));

    // Three defined values, all equal, make three classes that begin at that value; an undefined one counts not.
    AbstrUnit* domain = Domain("vwrEqualDomain", 4);
    Mapped(
        Polygons("vwrEqualGeometry", domain, {Square(91, 1, 1), Square(93, 3, 1), Square(95, 5, 1), Square(97, 7, 1)}));
    // A second view, so that the new layer is layer 0 there and the first view keeps its own.
    KEL_DataView* second = MapView();
    ASSERT_TRUE(
        VWR_DataView_AddItem(second, Attr<Float64>("vwrEqualValues", domain, {4, 4, UNDEFINED_VALUE<Float64>(), 4})));
    // The values are read when the map is drawn. Of the four elements three count, fewer than the
    // eight classes at most, so there are three breaks, and all three are 4.
    DrawAll(second);
    EXPECT_EQ(LayerOf(second).GetActiveTheme()->GetClassification().breaks, (std::vector<Float64>{4, 4, 4}));
}

// A values unit that holds its own palette (a sub-item BrushColor, a colour per element) and labels colours the
// cells by value, not by a ramp.
TEST_F(MapViewTest, AValuesUnitWithItsOwnPaletteColoursTheCellsByValue) {
    // Builds a values unit of three classes with a colour each, lets a grid hold class numbers of
    // it, and expects the pixels to show the unit's colours with no ramp in between.
    auto* classes =
        static_cast<Unit<UInt8>*>(Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrOwnClasses")));
    // The upper bound is not included, so the unit has the elements 0, 1 and 2, one for each of
    // the three colours.
    classes->SetRange(Range<UInt8>(0, 3));
    // The item lies below the classes and has them as its domain, which gives one colour to each
    // class. Its name is what marks it as the palette.
    AbstrDataItem* brush = CreateDataItem(classes, TokenID("BrushColor"), classes,
                                          Unit<UInt32>::GetStaticClass()->CreateDefault(), VC_Single);
    const std::vector<UInt32> colours = {0x000000FF, 0x0000FF00, 0x00FF0000}; // red, green, blue
    {
        // The lock ends with the block, before the grid is made and added, so the view finds the
        // colours written.
        DataWriteLock lock(brush, DwlType::NewPrimaryData);
        for (SizeT i = 0; i < 3; ++i)
            debug_valcast<UInt32>(lock.operator->())->SetIndexedValue(i, colours[i]);
        lock.Commit();
    }
    AbstrUnit* cells = GridUnit("vwrOwnGrid", 2, 2);
    // Row by row: 0 and 1 in the upper row, 2 and 1 in the lower one. That gives the expected
    // colours red, green, blue and green.
    AbstrDataItem* grid = Attr<UInt8>("vwrOwnValues", cells, {0, 1, 2, 1}, classes);
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    const QColor expected[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            QPoint p = DeviceOf(view, DPoint(100 - r - 0.5, c + 0.5));
            EXPECT_EQ(Pixel(view, p.x(), p.y()), expected[r * 2 + c]) << r << "," << c;
        }
}

// Draws one grid as a whole and one cut into tiles, and compares the two pictures. It then checks
// that a selection over the tiled one is refused without leaving anything behind.
TEST_F(MapViewTest, TiledGridsDrawEveryTileLikeOneGrid) {
    AbstrDataItem* whole = Grid("vwrGridUnitWhole", "vwrGridWhole");
    // The same cells in four tiles of 5 x 5 cells, written tile by tile.
    auto* unit = static_cast<Unit<SPoint>*>(GridUnit("vwrGridUnitTiled", 10, 10));
    // The upper corners are not included: the tiles are (0, 0) to (5, 5), (0, 5) to (5, 10), (5,
    // 0) to (10, 5) and (5, 5) to (10, 10), in this order. The tile numbers in the loop below rely
    // on it.
    std::vector<Range<SPoint>> tiles;
    for (Int16 r = 0; r < 10; r += 5)
        for (Int16 c = 0; c < 10; c += 5)
            tiles.emplace_back(SPoint(r, c), SPoint(Int16(r + 5), Int16(c + 5)));
    // The tiling is set before the data item is made, whose cells are then written tile by tile.
    // The unit takes over the list of tiles; `tiles` stays as a copy for the loops below.
    unit->SetTiles(std::make_unique<TileRangeList<SPoint>>(tiles));
    AbstrDataItem* tiled =
        CreateDataItem(m_Root.get(), TokenID("vwrGridTiled"), unit, Unit<UInt8>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(tiled, DwlType::NewPrimaryData, nullptr, false);
        for (tile_id t = 0; t < 4; ++t) {
            // The tile is locked by its number before its cells are asked for, and the commit
            // follows once all four are filled.
            lock.LockTile(t);
            auto cells = debug_valcast<UInt8>(lock.operator->())->GetDataWrite(t);
            // Counts inside the tile and starts at 0 again for each. In tile 1, rows 0 to 4 and
            // columns 5 to 9, place 7 is cell (1, 7) and gets 8.
            SizeT i = 0;
            for (int r = tiles[t].first.first; r < tiles[t].second.first; ++r)
                for (int c = tiles[t].first.second; c < tiles[t].second.second; ++c)
                    cells[i++] = UInt8(r + c);
        }
        lock.Commit();
    }
    KEL_DataView* one = MapView();
    KEL_DataView* four = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(one, whole));
    ASSERT_TRUE(VWR_DataView_AddItem(four, tiled));
    DrawAll(one);
    DrawAll(four);
    SavePicture(four, "grid-tiled");
    const GraphicLayer& layer = LayerOf(four);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            QPoint p = DeviceOf(four, DPoint(100 - r - 0.5, c + 0.5));
            EXPECT_EQ(Pixel(four, p.x(), p.y()), ClassColor(layer, r + c)) << r << "," << c;
        }
    // Equal areas first: only then do equal positions in the two images below stand for the same
    // cell.
    EXPECT_EQ(PortOf(one).GetAbsDeviceRect(), PortOf(four).GetAbsDeviceRect());
    const QRect area = PortOf(one).GetAbsDeviceRect();
    // Compares the map areas alone, because the legends beside them show the names of two
    // different items.
    EXPECT_EQ(one->GetImage().copy(area), four->GetImage().copy(area));
    // Selecting numbers cells over the whole grid: refused on tiles before anything is written.
    auto& tiledLayer = static_cast<GridLayer&>(LayerOf(four));
    const std::string refused = ErrorOf([&] { tiledLayer.SelectPoint(DPoint(95.5, 5.5), 0, 0); });
    EXPECT_NE(refused.find("does not support tiled data"), std::string::npos) << refused;
    // No selection item exists after the refusal, which shows that it came before anything was
    // made or written.
    EXPECT_EQ(tiledLayer.GetSelectionAttr(false), nullptr);
}

TEST_F(MapViewTest, IndirectGridsShowTheValuesOfTheEntitiesInTheirCells) {
    // The values are given per region, and the map finds the cells to colour through the index
    // grid below the regions. The case follows a pixel from its cell to the region number and on
    // to the region's value.
    AbstrUnit* regions = Domain("vwrRegions", 3);
    AbstrDataItem* value = Attr<Float64>("vwrRegionValue", regions, {10, 20, 30});
    // Made before the values are added: without the index grid the regions would have no shape on
    // a map.
    AbstrDataItem* indexGrid = RegionGrid(regions, "vwrRegionCells");
    const std::vector<UInt32> numbers = RegionNumbers();
    const UInt32 none = c_NoRegion;

    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_CanContain(view, value));
    ASSERT_TRUE(VWR_DataView_AddItem(view, value));
    DrawAll(view);
    SavePicture(view, "grid-indirect");
    auto& layer = static_cast<GridLayer&>(LayerOf(view));
    ASSERT_EQ(layer.GetKind(), LayerKind::Grid);
    EXPECT_EQ(layer.GetIndexGrid(), indexGrid);
    const double values[] = {10, 20, 30};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The same place in the list that `RegionGrid` wrote: row times four plus column.
            const UInt32 region = numbers[std::size_t(r) * 4 + std::size_t(c)];
            const QPoint p = DeviceOf(view, DPoint(100 - r - 0.5, c + 0.5));
            // A cell without a region shows the colour of no data, as a cell without a value in a grid of values.
            const QColor noData = QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex)));
            // The test for no region comes first, so that the marker 0xFFFFFFFF is not used as an
            // index into the three values.
            EXPECT_EQ(Pixel(view, p.x(), p.y()), region == none ? noData : ClassColor(layer, values[region]))
                << r << "," << c;
        }
    EXPECT_NE(ClassColor(layer, 10), ClassColor(layer, 30));

    // A click selects the region of the cell, and the overlay marks all of its cells.
    ASSERT_TRUE(layer.SelectPoint(DPoint(99.5, 2.5), 0, 0));
    // World (99.5, 2.5) is cell (0, 2), in the second quarter, which holds region 1.
    AbstrDataItem* selected = layer.GetSelectionAttr(false);
    ASSERT_TRUE(selected);
    // The selection is on the regions and not on the cells: three flags, of which the middle one
    // stands for all four cells of the region.
    EXPECT_EQ(selected->GetAbstrDomainUnit(), regions);
    EXPECT_EQ(ReadSelection(selected, 3), (std::vector<bool>{false, true, false}));
    // A district is a matter of equal neighbouring cells. On a grid that shows regions it is
    // refused, with a text that points to selecting a region instead.
    const std::string refused = ErrorOf([&] { layer.SelectDistrict(DPoint(99.5, 0.5), 0); });
    EXPECT_NE(refused.find("SelectRegion"), std::string::npos) << refused;
}

// Puts polygons, an arc and points in one view and checks a pixel of each, chosen where no other
// layer covers it. Texts added later must become labels of the polygons and not a layer of their
// own.
TEST_F(MapViewTest, FeatureLayersDrawPointsArcsAndPolygons) {
    AbstrUnit* polyDomain = Domain("vwrPolyDomain", 3);
    // The squares cover (90, 0) to (94, 4), (90, 5) to (94, 9) and (95, 0) to (99, 4), which
    // leaves a cross of white between them.
    Mapped(Polygons("vwrPolyGeometry", polyDomain, {Square(90, 0, 4), Square(90, 5, 4), Square(95, 0, 4)}));
    AbstrDataItem* polyValues = Attr<Float64>("vwrPolyValues", polyDomain, {1, 2, 3});
    AbstrUnit* pointDomain = Domain("vwrPointDomain", 2);
    // The first point lies off the squares. The second lies in the middle of the first square,
    // which is why the fill is looked up beside the centre further down.
    AbstrDataItem* points = Mapped(Points("vwrPoints", pointDomain, {{97, 7}, {92, 2}}));
    AbstrUnit* arcDomain = Domain("vwrArcDomain", 1);
    // The sequence composition makes the two corners a line, not a ring. It runs along row 99.5,
    // above the squares, which end at 99.
    AbstrDataItem* arcs = Mapped(Attr<DPolygon>("vwrArcs", arcDomain, {{{99.5, 0}, {99.5, 9}}}, m_World, VC_Sequence));

    KEL_DataView* view = MapView();
    // The order of adding decides the layer numbers used below: 0 for the polygons, 1 for the arc
    // and 2 for the points on top.
    ASSERT_TRUE(VWR_DataView_AddItem(view, polyValues));
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    // A symbol that also grew with the zoom could cover the pixels that are read eight pixels
    // beside it.
    NoSymbolWorldSize(LayerOf(view, 2));
    EXPECT_EQ(LayerOf(view, 2).GetCaption(), QStringLiteral("vwrPoints")) << "one value for all names no layer";
    DrawAll(view);
    SavePicture(view, "features");
    const GraphicLayer& polygons = LayerOf(view, 0);
    EXPECT_EQ(polygons.GetKind(), LayerKind::Polygon);
    EXPECT_EQ(LayerOf(view, 1).GetKind(), LayerKind::Arc);
    EXPECT_EQ(LayerOf(view, 2).GetKind(), LayerKind::Point);

    for (auto [centre, value] : {std::pair{DPoint(92, 2), 1.0}, {DPoint(92, 7), 2.0}, {DPoint(97, 2), 3.0}}) {
        QPoint p = DeviceOf(view, centre) + QPoint(8, 8); // beside the point symbol
        EXPECT_EQ(Pixel(view, p.x(), p.y()), ClassColor(polygons, value)) << value;
    }
    QPoint point = DeviceOf(view, DPoint(97, 7));
    EXPECT_EQ(Pixel(view, point.x(), point.y()), QColor(0, 128, 0)) << "the point symbol, dark green by default";
    QPoint onArc = DeviceOf(view, DPoint(99.5, 4.5));
    EXPECT_EQ(Pixel(view, onArc.x(), onArc.y()), QColor(128, 0, 0)) << "the arc, dark red by default";
    // Row 94.5 and column 4.5 lie in the gap between the three squares, where nothing is drawn.
    QPoint between = DeviceOf(view, DPoint(94.5, 4.5));
    EXPECT_EQ(Pixel(view, between.x(), between.y()), QColor(Qt::white));

    // Texts on the polygons' domain label the polygon layer at each ring's label point.
    auto blackAround = [&](DPoint world) {
        const QPoint c = DeviceOf(view, world);
        // Counts the fully black pixels in a box of 41 by 13 around the label point, large enough
        // for a short text.
        int n = 0;
        for (int y = c.y() - 6; y <= c.y() + 6; ++y)
            for (int x = c.x() - 20; x <= c.x() + 20; ++x)
                n += Pixel(view, x, y) == QColor(Qt::black);
        return n;
    };
    // With no black there before, what is counted after adding the names can only be the text.
    EXPECT_EQ(blackAround(DPoint(92, 7)), 0);
    AbstrDataItem* names =
        Attr<SharedStr>("vwrPolyNames", polyDomain, {SharedStr("A"), SharedStr("BB"), SharedStr("C")});
    // A text item on the polygons' domain joins the existing layer as its label theme. The second
    // polygon, centred at (92, 7), gets "BB".
    ASSERT_TRUE(VWR_DataView_AddItem(view, names));
    EXPECT_EQ(PortOf(view).GetLayerSet().NrEntries(), 3u) << "no new layer for labels";
    DrawAll(view);
    SavePicture(view, "features-labelled");
    EXPECT_GT(blackAround(DPoint(92, 7)), 5);
}

// A ring whose corners lie far beyond device coordinates and that does not come back to its first corner: its
// outline follows its two sides, along row 46 and from the right along row 54 to column 50, but not the closing
// side from there back to the first corner on the left.
TEST_F(MapViewTest, AFarRingThatDoesNotComeBackToItsFirstPointIsOutlinedOpen) {
    // Looks for outline pixels at three places of a region ten units wide while the ring's outer
    // corners lie a trillion units away. Two of the places are on a side that was given, the third
    // is where a closing side would run.
    AbstrUnit* domain = Domain("vwrFarOpenDomain", 1);
    AbstrDataItem* ring = Polygons("vwrFarOpenGeometry", domain, {{{46, -1e12}, {46, 1e12}, {54, 50}}});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, ring));
    // Ten rows and ten columns around (50, 50). The second side falls by 8 rows over a trillion
    // columns, so within the region it stays at row 54.
    PortOf(view).SetROI({{45, 45}, {55, 55}});
    DrawAll(view);
    const QColor blue = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    auto outlineAround = [&](DPoint world) {
        const QPoint c = DeviceOf(view, world);
        int n = 0;
        // Five pixels, one column wide, so that a line counts even if rounding puts it a pixel or
        // two higher or lower.
        for (int y = c.y() - 2; y <= c.y() + 2; ++y)
            n += Pixel(view, c.x(), y) == blue;
        return n;
    };
    EXPECT_GT(outlineAround({46, 47}), 0) << "the first side";
    EXPECT_GT(outlineAround({54, 53}), 0) << "the second side";
    EXPECT_EQ(outlineAround({54, 47}), 0) << "no closing side";
}

// Checks that shapes with corners far outside the window still fill and cross it from edge to
// edge, and that a wide window is drawn to its last pixels.
TEST_F(MapViewTest, FarVerticesAndWideViewsDrawWhole) {
    // Vertices a trillion units away lie far beyond 32-bit device coordinates when ten units fill the map.
    AbstrUnit* domain = Domain("vwrFarDomain", 1);
    // The square reaches from minus to plus one trillion in both directions. At 30 pixels a unit
    // its corners are at about 3e13 pixels, where a signed 32-bit number ends near 2.1e9.
    Mapped(Polygons("vwrFarGeometry", domain, {Square(-1e12, -1e12, 2e12)}));
    AbstrDataItem* values = Attr<Float64>("vwrFarValues", domain, {1});
    AbstrDataItem* arcs = Mapped(
        Attr<DPolygon>("vwrFarArcs", Domain("vwrFarArcDomain", 1), {{{50, -1e12}, {50, 1e12}}}, m_World, VC_Sequence));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    PortOf(view).SetROI({{45, 45}, {55, 55}});
    DrawAll(view);
    const QColor fill = ClassColor(LayerOf(view, 0), 1);
    const QRect map = PortOf(view).GetAbsDeviceRect();
    EXPECT_EQ(Pixel(view, map.left() + 5, map.top() + 5), fill);
    // The place is 40 pixels above the lower edge, clear of the scale bar that lies in the map's
    // lower right corner.
    EXPECT_EQ(Pixel(view, map.right() - 5, map.bottom() - 40), fill);
    const int row = DeviceOf(view, DPoint(50, 50)).y();
    // Counts the pixels of one row that do not have the fill colour, which are those of the line
    // along world row 50.
    int onArc = 0;
    for (int x = map.left(); x <= map.right(); ++x)
        onArc += Pixel(view, x, row) != fill;
    // Nine tenths instead of all leaves room for the scale bar or other marks. A line that was cut
    // off at some limit would cover far less.
    EXPECT_GT(onArc, map.width() * 9 / 10) << "the line crosses the whole map";

    // A map wider than 4096 pixels is drawn to its right edge.
    ASSERT_TRUE(Command(view, ToolButtonID::LayoutMapOnly));
    QResizeEvent wide(QSize(4200, 300), QSize(400, 360));
    // The resize event goes straight to the host's handler, so the view takes the new size without
    // a window being shown.
    Host(view)->event(&wide);
    DrawAll(view);
    ASSERT_EQ(PortOf(view).GetAbsDeviceRect().width(), 4200);
    // Pixel 4190 lies beyond 4096 and ten short of the right edge. The polygon must fill it as it
    // does the rest.
    EXPECT_EQ(Pixel(view, 4190, 10), fill);
}

// Gives the points in a unit of their own with a projection to the world. Drawing, clicking,
// selecting by rectangle and the extent must all use world coordinates, not the stored ones.
TEST_F(MapViewTest, ProjectedPointsAreFoundWhereTheyAreDrawn) {
    // Local coordinates times two plus (90, 0) give the world: (1, 1) lies at world (92, 2).
    AbstrUnit* local = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrLocal"));
    // The point is the offset, the second pair the factor: world = 2 * local + (90, 0). Local (1,
    // 1) becomes (92, 2) and local (4, 4) becomes (98, 8).
    SharedPtr<UnitProjection> proj = new UnitProjection(m_World, DPoint(90, 0), DPoint(2, 2));
    local->SetProjection(proj.get());
    AbstrUnit* domain = Domain("vwrLocalDomain", 2);
    AbstrDataItem* points = Attr<DPoint>("vwrLocalPoints", domain, {{1, 1}, {4, 4}}, local);
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    DrawAll(view);
    const QPoint drawn = DeviceOf(view, DPoint(92, 2));
    EXPECT_EQ(Pixel(view, drawn.x(), drawn.y()), QColor(0, 128, 0));
    ASSERT_TRUE(layer.SelectPoint(DPoint(92, 2), 0.5, 0));
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 2), (std::vector<bool>{true, false}));
    // In world coordinates the rectangle holds (98, 8). The stored (4, 4) is far outside it, so a
    // test on the stored numbers would find nothing.
    ASSERT_TRUE(layer.SelectRect({{97, 7}, {99, 9}}, 0));
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 2), (std::vector<bool>{false, true}));

    // One projected point still has an extent to zoom to.
    AbstrUnit* single = Domain("vwrLocalSingle", 1);
    KEL_DataView* one = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(one, Attr<DPoint>("vwrLocalPoint", single, {{1, 1}}, local)));
    // One point has no width of its own. The extent must still enclose its world place (92, 2),
    // which the four comparisons below check a side at a time.
    const WorldRect extent = LayerOf(one).GetWorldExtent();
    EXPECT_LE(extent.first.first, 92);
    EXPECT_GE(extent.second.first, 92);
    EXPECT_LE(extent.first.second, 2);
    EXPECT_GE(extent.second.second, 2);
}

// Writes new values and then new geometry into items that are shown already, and expects the next
// drawing to use them. Nothing in the view is replaced; it is only told to draw again.
TEST_F(MapViewTest, ChangedDataIsDrawnAnew) {
    AbstrUnit* domain = Domain("vwrChangeDomain", 2);
    AbstrDataItem* geometry = Mapped(Polygons("vwrChangeGeometry", domain, {Square(91, 1, 3), Square(95, 5, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrChangeValues", domain, {1, 2});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    LayerOf(view).SetGroupHidden(AspectGroup::Pen, true); // fills only
    // A fixed region keeps the pixel places worked out below valid through both changes, even
    // though the second one moves a shape.
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    DrawAll(view);
    const GraphicLayer& layer = LayerOf(view);
    const QPoint first = DeviceOf(view, DPoint(92.5, 2.5)), second = DeviceOf(view, DPoint(96.5, 6.5));
    const QColor low = ClassColor(layer, 1), high = ClassColor(layer, 2);
    // If the two values shared a colour, swapping them could not be seen.
    ASSERT_NE(low, high);
    EXPECT_EQ(Pixel(view, first.x(), first.y()), low);
    // New values swap the colours; new geometry moves the first square.
    {
        DataWriteLock lock(values, DwlType::NewPrimaryData);
        lock->SetValueAsFloat64(0, 2);
        lock->SetValueAsFloat64(1, 1);
        lock.Commit();
    }
    // A region has to be invalid for `DrawAll` to have something to draw, so the whole map is
    // invalidated after the write.
    PortOf(view).InvalidateDraw();
    DrawAll(view);
    EXPECT_EQ(Pixel(view, first.x(), first.y()), high);
    EXPECT_EQ(Pixel(view, second.x(), second.y()), low);
    {
        DataWriteLock lock(geometry, DwlType::NewPrimaryData);
        auto* array = debug_valcast<DPolygon>(lock.operator->());
        // The first square now covers (91, 6) to (92, 7). The middle of its old place is left
        // empty, and its value stays 2 from the swap above.
        array->SetIndexedValue(0, Square(91, 6, 1));
        array->SetIndexedValue(1, Square(95, 5, 3));
        lock.Commit();
    }
    PortOf(view).InvalidateDraw();
    DrawAll(view);
    EXPECT_EQ(Pixel(view, first.x(), first.y()), QColor(Qt::white)) << "the first square moved away";
    const QPoint moved = DeviceOf(view, DPoint(91.5, 6.5));
    EXPECT_EQ(Pixel(view, moved.x(), moved.y()), high);
}

// Reads the pixels well inside three squares with three hatch styles. Rows of one colour with two
// colours in all mean horizontal lines; a row with two colours means vertical ones.
TEST_F(MapViewTest, HatchStylesRuleThePolygonsAcrossOrDown) {
    AbstrUnit* domain = Domain("vwrHatchDomain", 3);
    Mapped(Polygons("vwrHatchGeometry", domain, {Square(90, 0, 3), Square(90, 3.5, 3), Square(90, 7, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrHatchValues", domain, {1, 2, 3});
    // Solid, horizontal lines, vertical lines; the middle square is selected later and then filled solid.
    AbstrDataItem* hatch = Attr<Int32>("vwrHatchStyles", domain, {-1, 0, 1});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    layer.SetTheme(std::make_shared<Theme>(AspectNr::HatchStyle, hatch));
    // Outlines would bring in a colour of their own and spoil the count.
    layer.SetGroupHidden(AspectGroup::Pen, true); // no outlines
    DrawAll(view);
    SavePicture(view, "hatches");
    // Whether every pixel row inside a square has one colour, and how many colours there are.
    auto ruled = [&](double col) {
        // The sampled part keeps 0.4 units away from the sides of the square. World rows grow
        // upwards, so 92.6 gives the top pixel row and 90.4 the bottom one.
        const QPoint a = DeviceOf(view, DPoint(92.6, col + 0.4)), b = DeviceOf(view, DPoint(90.4, col + 2.6));
        std::set<QRgb> all;
        bool uniform = true;
        for (int u = a.y(); u <= b.y(); ++u) {
            // The colours of one pixel row. With horizontal lines a row lies either on a line or
            // between two, so it holds one colour.
            std::set<QRgb> line;
            for (int v = a.x(); v <= b.x(); ++v)
                line.insert(view->GetImage().pixel(v, u));
            uniform = uniform && line.size() == 1;
            all.insert(line.begin(), line.end());
        }
        // One colour in all means a solid fill. Two colours mean lines on a ground, and the first
        // part then tells their direction.
        return std::pair{uniform, all.size()};
    };
    EXPECT_EQ(ruled(0), (std::pair<bool, std::size_t>{true, 1})) << "solid";
    EXPECT_EQ(ruled(3.5), (std::pair<bool, std::size_t>{true, 2})) << "horizontal lines";
    const auto across = ruled(7);
    EXPECT_FALSE(across.first) << "vertical lines vary along a row";
    EXPECT_EQ(across.second, 2u);
    // World (91.5, 5) lies in the middle square, the one with the horizontal lines, so the fill
    // that appears next replaces those lines.
    ASSERT_TRUE(layer.SelectPoint(DPoint(91.5, 5), 0, 0));
    DrawAll(view);
    EXPECT_EQ(ruled(3.5).second, 1u) << "selected polygons are filled solid";
}

// Tells the three markers apart by a few pixels around each point: places that one shape fills and
// another leaves white.
TEST_F(MapViewTest, SymbolIndicesChooseTheMarkerOfEachPoint) {
    AbstrUnit* domain = Domain("vwrSymbolDomain", 3);
    AbstrDataItem* points = Points("vwrSymbolPoints", domain, {{95, 2}, {95, 5}, {95, 8}});
    // The default circle, a square and a triangle pointing up.
    AbstrDataItem* codes = Attr<Int32>("vwrSymbolCodes", domain, {35, 5, 6});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    LayerOf(view).SetTheme(std::make_shared<Theme>(AspectNr::SymbolIndex, codes));
    // With the world size at zero a symbol stays 9 pixels across at the default size, so the fixed
    // offsets below hold at whatever scale the window gives.
    NoSymbolWorldSize(LayerOf(view));
    DrawAll(view);
    SavePicture(view, "symbols");
    // Answers whether the pixel at an offset from the point is drawn at all, in whatever colour.
    auto at = [&](double col, QPoint offset) {
        const QPointF d = QPointF(DeviceOf(view, DPoint(95, col)));
        return Pixel(view, int(d.x()) + offset.x(), int(d.y()) + offset.y()) != QColor(Qt::white);
    };
    for (double col : {2.0, 5.0, 8.0})
        EXPECT_TRUE(at(col, QPoint(0, 2))) << col;
    // The corner at (-4, -4) is 5.7 pixels from the centre, outside a circle of 9 pixels across
    // but inside a square of that size.
    EXPECT_FALSE(at(2, QPoint(-4, -4))) << "a circle leaves its corners";
    EXPECT_TRUE(at(5, QPoint(-4, -4))) << "a square fills them";
    EXPECT_FALSE(at(8, QPoint(-4, -4))) << "a triangle leaves its upper corners";
    EXPECT_TRUE(at(8, QPoint(-3, 3))) << "and fills its base";
}

// One theme per property is set on the layer, with one value per point, so the four points differ
// in exactly the properties that are compared.
TEST_F(MapViewTest, SymbolSizesAnglesAndFontsShapeEachPoint) {
    // Four squares: at font size 12 (9 pixels), at 40 (30 pixels), at 40 turned by 45 degrees, and the same
    // code, 95, as an underscore of a font at 40.
    AbstrUnit* domain = Domain("vwrShapeDomain", 4);
    // The columns are 2.5 units apart, far enough for symbols of 30 pixels not to run into the
    // samples of their neighbours.
    AbstrDataItem* points = Points("vwrShapePoints", domain, {{95, 1.5}, {95, 4}, {95, 6.5}, {95, 9}});
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    GraphicLayer& layer = LayerOf(view);
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolIndex, Attr<Int32>("vwrShapeCodes", domain, {95, 95, 95, 95})));
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolSize, Attr<Float64>("vwrShapeSizes", domain, {12, 40, 40, 40})));
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolAngle, Attr<Float64>("vwrShapeAngles", domain, {0, 0, 450, -9999})));
    layer.SetTheme(std::make_shared<Theme>(
        AspectNr::SymbolFont,
        Attr<SharedStr>("vwrShapeFonts", domain,
                        {SharedStr(""), SharedStr(""), SharedStr(""), SharedStr("DejaVu Sans")})));
    NoSymbolWorldSize(layer);
    DrawAll(view);
    SavePicture(view, "symbol-shapes");
    // Compares with the full symbol colour, so softened pixels at an edge do not count as filled.
    auto filled = [&](double col, int dx, int dy) {
        const QPoint d = DeviceOf(view, DPoint(95, col));
        return Pixel(view, d.x() + dx, d.y() + dy) == QColor(0, 128, 0);
    };
    // A size of 12 gives 12 * 72 / 96 = 9 pixels, so 3 is within the half of 4.5 and the 8 of the
    // next line is beyond it.
    EXPECT_TRUE(filled(1.5, 3, 3));
    EXPECT_FALSE(filled(1.5, 8, 0)) << "9 pixels across";
    // A size of 40 gives 30 pixels: 13 lies within the half of 15.
    EXPECT_TRUE(filled(4, 13, 13)) << "30 pixels across";
    // The angle 450 is in tenths of a degree. Half the diagonal of a square of 30 is 21.2 pixels,
    // so 18 below the centre is still inside the turned square, while it would be outside the
    // upright one.
    EXPECT_TRUE(filled(6.5, 0, 18)) << "turned, its corner points down";
    // In a square turned by 45 degrees the two offsets together may reach 21.2. Here they are 26,
    // so the place is cut off although the upright square filled it.
    EXPECT_FALSE(filled(6.5, 13, 13)) << "and its sides are cut";
    EXPECT_TRUE(filled(9, 0, 0)) << "the underscore is drawn on the point";
    EXPECT_FALSE(filled(9, 0, -8)) << "as a thin bar, not a square";
}

// Measures the symbol's width in pixels at two zoom levels and compares it with the formula, once
// where the size in pixels counts most and once where the size in world units does.
TEST_F(MapViewTest, DefaultSymbolsAreSize12AndWorldSize2) {
    // Font sizes at 96 dots per inch: (12 + 2 x pixels per world unit) x 72 / 96 pixels across, so that the
    // symbols grow when zooming in.
    AbstrUnit* domain = Domain("vwrDefaultSymbolDomain", 1);
    AbstrDataItem* points = Points("vwrDefaultSymbolPoints", domain, {{95, 5}});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    // Draws first, because the region was just changed, and finds the point again at the new
    // scale. The count of coloured pixels in the row through the centre is the width.
    auto width = [&] {
        DrawAll(view);
        const QPoint c = DeviceOf(view, DPoint(95, 5));
        int n = 0;
        for (int x = c.x() - 100; x <= c.x() + 100; ++x)
            n += Pixel(view, x, c.y()) == QColor(0, 128, 0);
        return n;
    };
    PortOf(view).SetROI({{45, -45}, {145, 55}}); // 100 world units across: a few pixels per unit
    // Rows grow upwards and pixels downwards, so the factor for rows is negative; its size is the
    // number of pixels per world unit.
    const double scale = std::abs(PortOf(view).WorldToDevice().m_Factor.first);
    // At 3 pixels a unit this would be (12 + 6) * 0.75 = 13.5 pixels. The tolerance of 1.5 covers
    // rounding at both edges.
    EXPECT_NEAR(width(), (12 + 2 * scale) * 0.75, 1.5);
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    const double closer = std::abs(PortOf(view).WorldToDevice().m_Factor.first);
    // The second region is ten times as narrow, so a width that ignored the zoom would miss the
    // second expectation by far.
    ASSERT_GT(closer, 5 * scale);
    EXPECT_NEAR(width(), (12 + 2 * closer) * 0.75, 1.5) << "zoomed in, the symbol grows";
}

// Uses the menu as a user does: it reads the entries, runs their commands and looks at the picture
// after each. The last part checks that the choice is kept with a stored view.
TEST_F(MapViewTest, SubLayerMenusSwitchGroupsAndThemesOff) {
    AbstrUnit* domain = Domain("vwrSubDomain", 1);
    AbstrDataItem* points = Points("vwrSubPoints", domain, {{95, 5}});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    GraphicLayer& layer = LayerOf(view);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolIndex, Attr<Int32>("vwrSubCodes", domain, {5})));
    NoSymbolWorldSize(layer);
    // The menu is filled anew at each call, since the flags of an entry tell the state at the time
    // of filling.
    auto menuOf = [&] {
        MenuData menu;
        layer.FillMenu(menu);
        return menu.items;
    };
    // The entry of the caption below the group's entry.
    auto find = [](const std::vector<MenuItem>& items, const QString& group, const QString& caption) {
        auto at = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.caption == group; });
        const auto end = items.end();
        // When the group does not exist, the end is returned at once; searching from the entry
        // after it would step beyond the end of the list.
        return at == end ? end : std::find_if(at + 1, end, [&](const MenuItem& m) { return m.caption == caption; });
    };
    // Kept in a variable of its own, because the iterators that `find` returns point into this
    // list.
    std::vector<MenuItem> items = menuOf();
    ASSERT_NE(std::find_if(items.begin(), items.end(),
                           [](const MenuItem& m) { return m.caption == QStringLiteral("Select SubLayer(s)"); }),
              items.end());
    EXPECT_EQ(find(items, "Brush", "Visible"), items.end()) << "a point layer offers no brush";
    auto visible = find(items, "Symbol", "Visible");
    ASSERT_NE(visible, items.end());
    EXPECT_EQ(visible->flags, c_MenuChecked);
    // A theme that the layer lacks is listed but cannot be switched.
    EXPECT_EQ(find(items, "Symbol", "SymbolColor")->flags, c_MenuGrayed | c_MenuDisabled) << "no theme";
    EXPECT_EQ(find(items, "Symbol", "SymbolIndex")->flags, c_MenuChecked);

    // The pixel at (-4, -4) is filled by the square of symbol 5 and left white by the default
    // circle, so it tells whether the theme is in use.
    auto corner = [&] {
        DrawAll(view);
        const QPoint d = DeviceOf(view, DPoint(95, 5));
        return Pixel(view, d.x() - 4, d.y() - 4) != QColor(Qt::white);
    };
    ASSERT_TRUE(corner()) << "the square of symbol 5";
    // The command switches the theme off and leaves it with the layer, so that it can be switched
    // on again below.
    find(items, "Symbol", "SymbolIndex")->command();
    EXPECT_FALSE(corner()) << "without its theme the point is the default circle";
    // A fresh list: the flags in the old one still say that the theme is on. From here on
    // iterators into the old list, such as `visible`, are not valid any more.
    items = menuOf();
    EXPECT_EQ(find(items, "Symbol", "SymbolIndex")->flags, 0u);
    find(items, "Symbol", "SymbolIndex")->command();
    ASSERT_TRUE(corner());
    // With the whole group off the point shows no symbol at all.
    find(items, "Symbol", "Visible")->command();
    DrawAll(view);
    const QPoint c = DeviceOf(view, DPoint(95, 5));
    // Counts what is drawn in a row of 201 pixels through the point. The row must be empty, which
    // also excludes the default symbol.
    int across = 0;
    for (int x = c.x() - 100; x <= c.x() + 100; ++x)
        across += Pixel(view, x, c.y()) != QColor(Qt::white);
    EXPECT_EQ(across, 0);

    // The hidden group is stored with the view.
    VWR_DataView_StoreDesktopData(view);
    // Opened on the same context without a new start, so that the view builds its layers from the
    // settings stored in the line above.
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 1u);
    EXPECT_TRUE(LayerOf(restored).IsGroupHidden(AspectGroup::Symbol));
    EXPECT_TRUE(LayerOf(restored).IsGroupHidden(AspectGroup::Label)) << "a layer of points starts without labels";
    EXPECT_FALSE(LayerOf(restored).IsGroupHidden(AspectGroup::Pen));
}

// The model marks two items by their dialog type, one below the geometry and one below the domain.
// Adding the values alone must bring both into the layer, as the limit of its scale and as its
// labels.
TEST_F(MapViewTest, TheModelGivesLayersTheirScaleLimitsAndLabels) {
    AbstrUnit* domain = Domain("vwrModelDomain", 1);
    AbstrDataItem* shapes = Mapped(Polygons("vwrModelShapes", domain, {Square(92, 2, 6)}));
    AbstrDataItem* values = Attr<Float64>("vwrModelValues", domain, {1});
    // The dialog type is the mark by which the view recognises an item; the names "ZoomLimit" and
    // "Names" say nothing to it.
    auto setType = [](TreeItem* item, const char* type) {
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(item, type);
    };
    // A parameter beside the geometry limits the scale; texts below the domain are the labels.
    AbstrDataItem* minPix = CreateDataItem(shapes, TokenID("ZoomLimit"), Unit<Void>::GetStaticClass()->CreateDefault(),
                                           Unit<Float64>::GetStaticClass()->CreateDefault());
    {
        // The limit is a single number on the one-element domain, written before the view asks for
        // it.
        DataWriteLock lock(minPix, DwlType::NewPrimaryData);
        debug_valcast<Float64>(lock.operator->())->SetIndexedValue(0, 0.05);
        lock.Commit();
    }
    setType(minPix, "MinPixSize");
    AbstrDataItem* names =
        CreateDataItem(domain, TokenID("Names"), domain, Unit<SharedStr>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(names, DwlType::NewPrimaryData);
        // Six wide letters, to make a clear difference in the number of dark pixels later on.
        debug_valcast<SharedStr>(lock.operator->())->SetIndexedValue(0, SharedStr("WWWWWW"));
        lock.Commit();
    }
    setType(names, "Labels");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    GraphicLayer& layer = LayerOf(view);
    // Each theme must hold the very item of the model, not a copy, so the items are compared by
    // their addresses.
    ASSERT_NE(layer.GetTheme(AspectNr::MinPixSize), nullptr);
    EXPECT_EQ(layer.GetTheme(AspectNr::MinPixSize)->GetThemeAttr(), minPix);
    ASSERT_NE(layer.GetTheme(AspectNr::LabelText), nullptr);
    EXPECT_EQ(layer.GetTheme(AspectNr::LabelText)->GetThemeAttr(), names);
    EXPECT_EQ(layer.GetActiveAspect(), AspectNr::BrushColor) << "the values stay what the legend explains";
    EXPECT_TRUE(layer.IsGroupHidden(AspectGroup::Label)) << "labels wait until they are switched on";
    EXPECT_FALSE(layer.IsGroupHidden(AspectGroup::Brush));

    // 0.05 x pixels per world unit may not exceed 1: the layer shows up to 20 pixels per unit.
    const QPoint centre = DeviceOf(view, DPoint(95, 5));
    // The region changes with each call, so the place of the centre has to be found again after
    // it. Any colour but white means that the polygon was drawn.
    auto filled = [&](const WorldRect& roi) {
        PortOf(view).SetROI(roi);
        DrawAll(view);
        const QPoint c = DeviceOf(view, DPoint(95, 5));
        return Pixel(view, c.x(), c.y()) != QColor(Qt::white);
    };
    ASSERT_GT(centre.x(), 0);
    // 20 units show at about 18 pixels each, and 0.05 * 18 = 0.9 stays within the limit of 1.
    EXPECT_TRUE(filled({{85, -5}, {105, 15}})) << "about 18 pixels per unit";
    // The region asked for is 2 units wide and is widened to the least extent of 10. That is twice
    // as close as before, about 36 pixels a unit, and 0.05 * 36 = 1.8 is over the limit.
    EXPECT_FALSE(filled({{94, 4}, {96, 6}})) << "zoomed in beyond the limit";
    // The labels show once their group is switched on.
    PortOf(view).SetROI({{85, -5}, {105, 15}});
    auto darkPixels = [&] {
        DrawAll(view);
        const QPoint c = DeviceOf(view, DPoint(95, 5));
        int n = 0;
        for (int y = c.y() - 10; y <= c.y() + 10; ++y)
            for (int x = c.x() - 40; x <= c.x() + 40; ++x)
                n += Pixel(view, x, y).lightness() < 60;
        // The number includes dark pixels of the polygon or its outline, which is why it is
        // compared with a count from before the labels.
        return n;
    };
    // Counted with the labels still hidden, as the base that the text must exceed.
    const int without = darkPixels();
    layer.ToggleGroupHidden(AspectGroup::Label, true);
    EXPECT_GT(darkPixels(), without + 20) << "the text of the label";
    SavePicture(view, "model-labels");
}

/// Records the requests of one code that a layer's menu sends to the client.
struct ClientRequests {
    // Static for the same reason as in `ReportedErrors`: the notification function gets no object
    // of this type. Only one recorder can be in use at a time.
    static inline std::vector<const TreeItem*> items;
    static inline NotificationCode wanted = 0;
    // Notifications with other codes arrive here too and are passed over, so the list holds
    // requests of the wanted kind in the order they came.
    static void Notify(ClientHandle, const TreeItem* item, NotificationCode code) {
        if (code == wanted)
            items.push_back(item);
    }
    // The list and the code are set before registering, so the first notification already meets
    // them in order.
    explicit ClientRequests(NotificationCode code) {
        items.clear();
        wanted = code;
        RegisterStateChangeNotification(&Notify, 0);
    }
    // Released with the same function and handle as it was registered with.
    ~ClientRequests() { ReleaseStateChangeNotification(&Notify, 0); }
};

// Works through a layer's menu one entry at a time and checks the effect of each command on the
// layer set, the legend and the requests to the client. At the end the layer is removed by its own
// menu.
TEST_F(MapViewTest, TheLayerMenuOrdersRemovesAndAsksForStatistics) {
    AbstrDataItem* grid = Grid("vwrGridUnitO", "vwrGridO");
    AbstrUnit* domain = Domain("vwrOrderDomain", 1);
    // A values unit of its own ties the values to the classification made below: both use this
    // unit, which is how the menu can find classes that fit the layer.
    AbstrUnit* money = Unit<Float64>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrMoney"));
    AbstrDataItem* values = Attr<Float64>("vwrOrderValues", domain, {1}, money);
    // A classification of the model for the values unit, with a palette of its own: the layer's menu offers it.
    AbstrUnit* modelClasses = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrMoneyClasses"));
    // Two classes, as many as there are breaks and colours.
    static_cast<Unit<UInt8>*>(modelClasses)->SetCount(2);
    // Class 0 begins at 0 and class 1 at 5, so value 1 falls in the first and value 7 in the
    // second.
    AbstrDataItem* modelBreaks = Attr<Float64>("vwrMoneyBreaks", modelClasses, {0, 5}, money);
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(modelBreaks, "Classification");
    AbstrDataItem* modelColors = CreateDataItem(modelClasses, TokenID("BrushColor"), modelClasses,
                                                Unit<UInt32>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(modelColors, DwlType::NewPrimaryData);
        // The stored order has red in the lowest byte: class 0 becomes red and class 1 green.
        lock->SetValueAsUInt32(0, 0x0000FF);
        lock->SetValueAsUInt32(1, 0x00FF00);
        lock.Commit();
    }
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(modelColors, "BrushColor");
    Mapped(Polygons("vwrOrderValuesGeometry", domain, {Square(91, 1, 3)}));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    LayerSet& layers = PortOf(view).GetLayerSet();
    GraphicLayer& polygons = LayerOf(view, 1);
    // Fills a new menu and returns a copy of the entry, because the menu ends with the call. If no
    // entry has the caption, the case is marked as failed and an empty entry comes back, so the
    // checks that follow report as well.
    auto entry = [&](GraphicLayer& layer, const QString& caption) {
        MenuData menu;
        layer.FillMenu(menu);
        for (const MenuItem& m : menu.items)
            if (m.caption == caption)
                return m;
        ADD_FAILURE() << caption.toStdString();
        return MenuItem{};
    };
    EXPECT_EQ(entry(polygons, "Bring vwrOrderValues to Fron&t").flags, c_MenuGrayed | c_MenuDisabled)
        << "it is on top already";
    const MenuItem back = entry(polygons, "Send vwrOrderValues to Bac&k");
    ASSERT_EQ(back.flags, 0u);
    // The command moves the layer to the bottom at once. The reference `polygons` stays valid,
    // since the layer itself is moved and not made again.
    back.command();
    EXPECT_EQ(layers.GetLayer(0), &polygons);
    EXPECT_EQ(static_cast<LayerControl*>(static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(1))
                  ->GetLayer(),
              &polygons)
        << "the legend follows: the top layer first";
    {
        // The block ends the recording before the next one starts with another code.
        ClientRequests requests(NC_ShowStatistics);
        entry(polygons, "Show Statistics on vwrOrderValues").command();
        EXPECT_EQ(requests.items, (std::vector<const TreeItem*>{values}));
    }
    {
        // "Activate BrushColor": the values, the classes and the palette in sub-menus, each with its ancestors.
        MenuData menu;
        polygons.FillMenu(menu);
        const auto activate = std::find_if(menu.items.begin(), menu.items.end(), [](const MenuItem& m) {
            return m.caption == QStringLiteral("Activate BrushColor");
        });
        ASSERT_NE(activate, menu.items.end());
        std::vector<QString> below;
        // Stops at the first entry that is not deeper than the heading. Of the entries below it
        // only those one level down are kept, which leaves out the items inside the three
        // sub-menus.
        for (auto m = activate + 1; m != menu.items.end() && m->level > activate->level; ++m)
            if (m->level == activate->level + 1)
                below.push_back(m->caption);
        // The last of the three is there because the theme holds a palette besides its values and
        // class breaks.
        EXPECT_EQ(below, (std::vector<QString>{"ThematicData", "ClassBreaks", "AspectValues"}));
        const auto valuesEntry = std::find_if(activate, menu.items.end(), [](const MenuItem& m) {
            return m.caption == QStringLiteral("/vwrOrderValues");
        });
        ASSERT_NE(valuesEntry, menu.items.end());
        ClientRequests requests(NC_MakeCurrent);
        // Choosing the item asks the client to make it the current one. The view itself does not
        // change.
        valuesEntry->command();
        EXPECT_EQ(requests.items, (std::vector<const TreeItem*>{values}));
    }
    // A classification that went away leaves a gap among the unit's items, which the menu passes over.
    const SizeT listed = money->GetNrDataItemsIn();
    AbstrDataItem* gone = Attr<Float64>("vwrGoneBreaks", modelClasses, {0, 3}, money);
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(gone, "Classification");
    ASSERT_EQ(money->GetNrDataItemsIn(), listed + 1);
    // Nothing else holds the item, so it goes away here and `gone` must not be used afterwards.
    // The place that it had in the unit's list stays, now with a null pointer.
    gone->EnableAutoDelete();
    ASSERT_EQ(money->GetDataItemIn(listed), nullptr);
    // Taking the model's classification colours the polygon by it: value 1 lies in class 0, red.
    const MenuItem model = entry(polygons, "/vwrMoneyBreaks");
    ASSERT_TRUE(model.command);
    EXPECT_EQ(model.flags, 0u);
    // Replaces the classes that the layer made for itself by those of the model. The theme then
    // holds the model's own item, and the menu shows that entry as checked.
    model.command();
    EXPECT_EQ(polygons.GetActiveTheme()->GetClassificationItems().breaks, modelBreaks);
    EXPECT_EQ(entry(polygons, "/vwrMoneyBreaks").flags, c_MenuChecked);
    EXPECT_EQ(ClassColor(polygons, 1), QColor(255, 0, 0));
    EXPECT_EQ(ClassColor(polygons, 7), QColor(0, 255, 0));

    // Made active first, so that removing it also has to find a new active layer.
    layers.SetActiveLayer(&polygons);
    // The command takes the layer out of the set, so nothing below uses `polygons` any more.
    entry(polygons, "&Remove vwrOrderValues").command();
    ASSERT_EQ(layers.NrEntries(), 1u);
    EXPECT_EQ(layers.GetActiveLayer(), layers.GetLayer(0)) << "the layer left takes over";
    EXPECT_EQ(static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().NrEntries(), 1u);
    DrawAll(view);
    // World (92.5, 2.5) was inside the removed square. In the grid it is cell (7, 2), which holds
    // 9.
    const QPoint cell = DeviceOf(view, DPoint(92.5, 2.5));
    EXPECT_EQ(Pixel(view, cell.x(), cell.y()), ClassColor(LayerOf(view), 7 + 2)) << "the grid shows where it lay";
}

TEST(FontCacheTest, AnglesAreTenthsOfADegreeWrappedIntoOneTurn) {
    // The remainder after whole turns is brought into 0 to 360: 4500 is 450 degrees and leaves 90,
    // and -4500 is -450 degrees and gives 270. The value -9999, no number and infinity all count
    // as no turn.
    const std::pair<double, double> cases[] = {{0, 0},     {900, 90},    {3600, 0},  {4500, 90},        {-900, 270},
                                               {-3600, 0}, {-4500, 270}, {-9999, 0}, {std::nan(""), 0}, {INFINITY, 0}};
    for (const auto& [tenths, degrees] : cases)
        EXPECT_DOUBLE_EQ(AngleInDegrees(tenths), degrees) << tenths;
}

// Draws one long word in red and measures the box around its red pixels, flat at first and then
// after a quarter turn.
TEST_F(MapViewTest, LabelsTurnByTheirAngleAndTakeTheirColour) {
    AbstrUnit* domain = Domain("vwrAngleDomain", 1);
    AbstrDataItem* points = Mapped(Points("vwrAnglePoints", domain, {{95, 5}}));
    AbstrDataItem* texts = Attr<SharedStr>("vwrAngleTexts", domain, {SharedStr("MMMMMMMM")});
    // One element for all points: the size, the colour and the angle below are each given as a
    // single value.
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ASSERT_TRUE(VWR_DataView_AddItem(view, texts));
    // Red labels: 0x0000FF in the stored colour order, of a size that does not grow with the zoom.
    LayerOf(view).SetTheme(
        std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrAngleNoWorldSize", single, {0})));
    LayerOf(view).SetTheme(
        std::make_shared<Theme>(AspectNr::LabelColor, Attr<UInt32>("vwrAngleColour", single, {0x0000FF})));
    auto extent = [&] {
        DrawAll(view);
        const QPoint c = DeviceOf(view, DPoint(95, 5));
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        // Widens the box with each fully red pixel within 60 pixels of the point. Softened edges
        // of the letters are not fully red and do not count.
        for (int y = c.y() - 60; y <= c.y() + 60; ++y)
            for (int x = c.x() - 60; x <= c.x() + 60; ++x)
                if (Pixel(view, x, y) == QColor(255, 0, 0))
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        return QSize(x1 - x0 + 1, y1 - y0 + 1);
    };
    const QSize flat = extent();
    EXPECT_GT(flat.width(), 2 * flat.height());
    // The angle is in tenths: -2700 stands for -270 degrees, the same position as 90 degrees.
    LayerOf(view).SetTheme(std::make_shared<Theme>(AspectNr::LabelAngle, Attr<Int32>("vwrAngle", single, {-2700})));
    PortOf(view).InvalidateDraw();
    const QSize upright = extent();
    EXPECT_GT(upright.height(), 2 * upright.width()) << "-270 degrees is a quarter turn";
}

// Runs the same steps for five point types: draw, select by a click, by a rectangle and by a
// polygon. The numbers are whole and positive, so that each type can hold them and the answers
// must agree.
TEST_F(MapViewTest, PointsOfEveryTypeAreDrawnPickedAndSelected) {
    const QColor green(0, 128, 0);
    const QColor selectionColor = QColor::fromRgb(ToArgb(GetSelectionColor()));
    // A generic lambda whose type cannot be worked out from its arguments, hence the explicit call
    // operator with the type below.
    auto check = [&]<typename P>(const char* name) {
        SCOPED_TRACE(name);
        // One recorder for each type, so the count begins at zero and a failure is reported under
        // the name traced above.
        ReportedErrors errors;
        AbstrUnit* domain = Domain((std::string(name) + "Domain").c_str(), 3);
        AbstrDataItem* points = Attr<P>(name, domain, {P(95, 5), P(92, 8), P(97, 2)});
        KEL_DataView* view = MapView();
        ASSERT_TRUE(VWR_DataView_AddItem(view, points));
        PortOf(view).SetROI({{90, 0}, {100, 10}});
        DrawAll(view);
        // A point type that the drawing code does not handle would be reported here and not throw,
        // so the count is checked before the pixels.
        EXPECT_EQ(errors.count, 0) << errors.last;
        const QPoint at = DeviceOf(view, DPoint(95, 5));
        EXPECT_EQ(Pixel(view, at.x(), at.y()), green);
        // A click between points selects the nearest, however far it is.
        ASSERT_TRUE(Command(view, ToolButtonID::SelectObject));
        // From (93.2, 7.1) the point (92, 8) is 1.5 away and (95, 5) is 2.8, so the second point
        // is selected.
        const QPoint between = DeviceOf(view, DPoint(93.2, 7.1));
        Send(Host(view), QEvent::MouseButtonPress, between, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        Send(Host(view), QEvent::MouseButtonRelease, between, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 3), (std::vector<bool>{false, true, false}));
        DrawAll(view);
        const QPoint second = DeviceOf(view, DPoint(92, 8));
        EXPECT_EQ(Pixel(view, second.x(), second.y()), selectionColor);
        // Rows 94 to 98 and columns 1 to 6 hold (95, 5) and (97, 2) but not (92, 8). The earlier
        // selection is replaced and not added to.
        EXPECT_TRUE(layer.SelectRect({{94, 1}, {98, 6}}, 0));
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 3), (std::vector<bool>{true, false, true}));
        // Whole-number points are not selected by a polygon, and one drawn on them with the tool leaves their
        // selection as it was, also where it would replace it.
        constexpr bool floatPoints = std::is_floating_point_v<typename P::field_type>;
        ASSERT_TRUE(Command(view, ToolButtonID::SelectPolygon));
        const QPoint corners[] = {DeviceOf(view, DPoint(91, 7)), DeviceOf(view, DPoint(91, 9)),
                                  DeviceOf(view, DPoint(93, 9)), DeviceOf(view, DPoint(93, 7))};
        // The four clicks set corners around the point (92, 8).
        for (const QPoint& corner : corners) {
            Send(Host(view), QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            Send(Host(view), QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        }
        // The double click closes the figure and carries out the selection.
        Send(Host(view), QEvent::MouseButtonDblClick, corners[3], Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 3),
                  floatPoints ? (std::vector<bool>{false, true, false}) : (std::vector<bool>{true, false, true}));
        // The return value says whether a selection was made. For whole-number points it is false,
        // and the count below shows that this is no reported failure either.
        EXPECT_EQ(layer.SelectPolygon({{90, 0}, {90, 10}, {100, 10}, {100, 0}}, UInt32(EventID::ShiftKey)),
                  floatPoints);
        EXPECT_EQ(errors.count, 0) << errors.last;
    };
    check.operator()<SPoint>("vwrSPoints");
    check.operator()<WPoint>("vwrWPoints");
    check.operator()<IPoint>("vwrIPoints");
    check.operator()<UPoint>("vwrUPoints");
    check.operator()<FPoint>("vwrFPoints");

    // The undefined value of the unsigned types lies where the others keep theirs, and is found there.
    AbstrUnit* domain = Domain("vwrUndefinedWPointDomain", 2);
    // The largest number of the type in both coordinates is its undefined value. Taken literally
    // it would lie near (65535, 65535), far away from where it is looked for.
    AbstrDataItem* points = Attr<WPoint>("vwrUndefinedWPoints", domain, {WPoint(5, 5), WPoint(0xFFFF, 0xFFFF)});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    // The undefined point is treated as if at (-9999, -9999), which from here is 1413 units away.
    // The other, at (5, 5), is more than 12000 away.
    EXPECT_EQ(layer.FindFeature(DPoint(-9000, -9000)), std::optional<SizeT>(1));
    // The point lies exactly on the lower corner of the rectangle, and lower bounds are included.
    EXPECT_TRUE(layer.SelectRect({{-9999, -9999}, {-9998, -9998}}, 0));
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 2), (std::vector<bool>{false, true}));
}

// Asks the layers directly, without a view being drawn, with places chosen on ties and on borders.
// It shows which of two equal candidates wins and which edges belong to a figure.
TEST_F(MapViewTest, PickingFindsTheNearestFeatureAndFiguresHoldTheirLowerBoundsOnly) {
    // Points: the nearest at any distance, the higher index of two at one distance.
    AbstrUnit* towns = Domain("vwrPickTowns", 4);
    AbstrDataItem* points = Points("vwrPickTownPoints", towns, {{92, 2}, {92, 8}, {98, 2}, {98, 8}});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    // The places 0 and 1 are equally far in rows; the column 3 is nearer to 2 than to 8, so the
    // first point wins.
    EXPECT_EQ(layer.FindFeature(DPoint(-500, 3)), std::optional<SizeT>(0));
    // The centre is equally far from all four points, and the one with the highest index is taken.
    // In the next line the first two are both 3 units away, and the second wins.
    EXPECT_EQ(layer.FindFeature(DPoint(95, 5)), std::optional<SizeT>(3));
    EXPECT_EQ(layer.FindFeature(DPoint(92, 5)), std::optional<SizeT>(1));
    // Rectangles and circles hold their lower bounds and not their upper ones.
    struct Figure {
        // Functions and not plain values, because the selection tools take different arguments.
        // They refer to `layer`, which outlives the list.
        std::function<bool()> select;
        std::vector<bool> selected;
    };
    // A rectangle from (92, 2) to (98, 8) has a point at each corner, but only the first has both
    // coordinates on a lower bound. The circle around (95, 2) touches (92, 2) below and (98, 2)
    // above, the one around (92, 5) touches (92, 2) and (92, 8): each time the lower one is in. In
    // the triangle (98, 2) is inside, while (92, 2) lies past its slanting side. Two corners have
    // no area and select nothing.
    const Figure figures[] = {
        {[&] {
             return layer.SelectRect({{92, 2}, {98, 8}}, 0);
         },
         {true, false, false, false}},
        {[&] {
             return layer.SelectRect({{91, 1}, {98.5, 2.5}}, 0);
         },
         {true, false, true, false}},
        // Centre (95, 5), radius 3: (92, *) is on the lower side of the square, (98, *) on the upper side.
        {[&] { return layer.SelectCircle(DPoint(95, 2), 3, 0); }, {true, false, false, false}},
        {[&] { return layer.SelectCircle(DPoint(92, 5), 3, 0); }, {true, false, false, false}},
        {[&] {
             return layer.SelectPolygon({{91, 1}, {99, 1}}, 0);
         },
         {false, false, false, false}},
        {[&] {
             return layer.SelectPolygon({{91, 0}, {99, 0}, {99, 8}}, 0);
         },
         {false, false, true, false}},
    };
    for (const Figure& f : figures) {
        // Each figure is used without a modifier key and so replaces the selection of the one
        // before. The order of the list does not matter.
        f.select();
        EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 4), f.selected);
    }

    // Arcs: by the distance to their segments, not to their boxes.
    AbstrUnit* roads = Domain("vwrPickRoads", 2);
    AbstrDataItem* arcs = Attr<DPolygon>(
        "vwrPickRoadArcs", roads, {DPolygon{{91, 1}, {99, 9}}, DPolygon{{96, 2}, {96, 3}}}, m_World, VC_Sequence);
    KEL_DataView* arcView = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(arcView, arcs));
    auto& arcLayer = static_cast<FeatureLayer&>(LayerOf(arcView));
    // (96, 4) lies in the box of the diagonal, 1.4 from its line, and 1 beyond the end of the short arc.
    EXPECT_EQ(arcLayer.FindFeature(DPoint(96, 4)), std::optional<SizeT>(1));
    // The diagonal is the line where row - column is 90. Here the difference is 88, so the
    // distance is 2 / 1.414 = 1.4, while the end of the short arc at (96, 3) is 3.6 away.
    EXPECT_EQ(arcLayer.FindFeature(DPoint(94, 6)), std::optional<SizeT>(0));
    EXPECT_EQ(arcLayer.FindFeature(DPoint(500, 500)), std::optional<SizeT>(0)) << "nearest end at any distance";
    // The near end of the short arc is 4 units away. The diagonal comes no closer than 5.7, at
    // (92, 2).
    EXPECT_EQ(arcLayer.FindFeature(DPoint(96, -2)), std::optional<SizeT>(1));

    // Polygons: the box of a polygon holds its lower and left edges, not its upper and right ones.
    AbstrUnit* fields = Domain("vwrPickFields", 1);
    // The square covers (91, 1) to (94, 4), so the places tested below are one inside, one on the
    // upper edge, one on the right edge and one outside.
    AbstrDataItem* squares = Polygons("vwrPickFieldShapes", fields, {Square(91, 1, 3)});
    KEL_DataView* polygonView = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(polygonView, squares));
    auto& polygonLayer = static_cast<FeatureLayer&>(LayerOf(polygonView));
    EXPECT_EQ(polygonLayer.FindFeature(DPoint(92, 2)), std::optional<SizeT>(0));
    EXPECT_EQ(polygonLayer.FindFeature(DPoint(94, 2)), std::nullopt);
    EXPECT_EQ(polygonLayer.FindFeature(DPoint(92, 4)), std::nullopt);
    // Polygons differ from points and arcs here: a place that is in none of them finds nothing,
    // however near the next polygon is.
    EXPECT_EQ(polygonLayer.FindFeature(DPoint(95, 5)), std::nullopt);
}

// Moves the focus and the active layer between a polygon layer and a point layer and reads the
// colours at the same places each time.
TEST_F(MapViewTest, TheFocusIsFilledInTheHighlightColourOnTheActiveLayerOnly) {
    AbstrUnit* domain = Domain("vwrFocusFillDomain", 2);
    AbstrDataItem* fields = Polygons("vwrFocusFillShapes", domain, {Square(91, 1, 3), Square(91, 6, 3)});
    AbstrUnit* towns = Domain("vwrFocusFillTowns", 1);
    AbstrDataItem* points = Points("vwrFocusFillTownPoints", towns, {{97, 5}});
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, fields));
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    GraphicLayer& polygons = LayerOf(view, 0);
    GraphicLayer& symbols = LayerOf(view, 1);
    // Draws before it reads, so a change of the focus or the active layer made just before is in
    // the picture.
    auto at = [&](DPoint world) {
        DrawAll(view);
        const QPoint d = DeviceOf(view, world);
        return Pixel(view, d.x(), d.y());
    };
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor blue = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    // The points were added last, so the polygons are made active by hand before the first check.
    PortOf(view).GetLayerSet().SetActiveLayer(&polygons);
    ASSERT_TRUE(polygons.SetFocusAt(DPoint(92.5, 2.5), 0));
    EXPECT_EQ(at({92.5, 2.5}), highlight) << "filled solid, though plain polygons are not filled";
    EXPECT_EQ(at({92.5, 7.5}), QColor(Qt::white));
    // Row 91 is the lower edge of the focused square. The highlight fills the inside and leaves
    // the line on the edge as it was.
    EXPECT_EQ(at({91, 2.5}), blue) << "and keeps its outline";
    SavePicture(view, "focus-polygon");
    // On a layer that is not active the focus plays no part.
    PortOf(view).GetLayerSet().SetActiveLayer(&symbols);
    // Has the whole map drawn again, so that the pixels tell what the layers show under the new
    // active layer and not what was there before.
    PortOf(view).InvalidateDraw();
    EXPECT_EQ(at({92.5, 2.5}), QColor(Qt::white));
    // The polygons keep their own focus while the points get one: each layer has a focus of its
    // own, and the active layer decides which of them shows.
    ASSERT_TRUE(symbols.SetFocusAt(DPoint(97, 5), 0));
    EXPECT_EQ(at({97, 5}), highlight);
    PortOf(view).GetLayerSet().SetActiveLayer(&polygons);
    PortOf(view).InvalidateDraw();
    EXPECT_EQ(at({97, 5}), QColor(0, 128, 0)) << "a symbol in its own colour off the active layer";
}

// Gives one fill colour with a bit above the lowest 24 and one without. The failure is looked for
// in the log, because drawing goes on after it.
TEST_F(MapViewTest, FeatureColoursAboveTwentyFourBitsFailTheirCheck) {
    AbstrUnit* domain = Domain("vwrWideColourDomain", 2);
    Mapped(Polygons("vwrWideColoursGeometry", domain, {Square(91, 1, 3), Square(91, 6, 3)}));
    // The first number uses the 25th bit and is refused, the second is plain red.
    AbstrDataItem* fills = Attr<UInt32>("vwrWideColours", domain, {0x01000000, 0xFF});
    SetDialogType(fills, "BrushColor"); // the model marks its values as fill colours
    KEL_DataView* view = MapView({500, 400});
    // A failure while drawing goes to the log, once, and the rest of the view is drawn.
    std::string log;
    // Without a capture the lambda is an ordinary function, as the callback must be. The string to
    // write into comes back through its first argument.
    auto collect = [](void* to, int, const char* text) { *static_cast<std::string*>(to) += text ? text : ""; };
    KEL_RegisterMsgCallback(collect, &log);
    ASSERT_TRUE(VWR_DataView_AddItem(view, fills));
    DrawAll(view);
    // Released with the same function and string, before the string ends with the case.
    KEL_ReleaseMsgCallback(collect, &log);
    EXPECT_NE(log.find("clr <= MAX_COLOR"), std::string::npos) << log;
}

// The line has legs of different lengths, so that the middle of its length, its middle corner and
// the middle of its box are three different places. The text must be found at the first of these.
TEST_F(MapViewTest, AnArcsLabelSitsHalfwayAlongItsLength) {
    AbstrUnit* roads = Domain("vwrHalfRoads", 1);
    // Two units to the east, then eight south: halfway lies three units down the second leg.
    AbstrDataItem* arcs =
        Attr<DPolygon>("vwrHalfRoadArcs", roads, {DPolygon{{99, 1}, {99, 3}, {91, 3}}}, m_World, VC_Sequence);
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    GraphicLayer& layer = LayerOf(view);
    // The label is a theme on the arc layer itself, with one text for its one line.
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelText, Attr<SharedStr>("vwrHalfLabel", roads, {SharedStr("WW")})));
    // Labels of a size in pixels alone.
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    layer.SetTheme(std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrHalfLabelWorld", single, {0})));
    // The label group of a layer starts hidden, so it is switched on before drawing.
    layer.ToggleGroupHidden(AspectGroup::Label, true);
    DrawAll(view);
    SavePicture(view, "arc-label");
    auto inkAround = [&](DPoint world) {
        const QPoint c = DeviceOf(view, world);
        int n = 0;
        // A pixel counts as ink when its strongest colour is below 64. The arc itself is drawn in
        // dark red, with red at 128, and so does not count although it runs through the box.
        for (int y = c.y() - 8; y <= c.y() + 8; ++y)
            for (int x = c.x() - 12; x <= c.x() + 12; ++x)
                n += std::max({Pixel(view, x, y).red(), Pixel(view, x, y).green(), Pixel(view, x, y).blue()}) < 64;
        return n;
    };
    EXPECT_GT(inkAround({96, 3}), 10);
    EXPECT_EQ(inkAround({99, 3}), 0) << "not at the middle vertex";
    EXPECT_EQ(inkAround({91, 3}), 0);
}

// Works out where the frames of the scale bar have to be from the tick width, and then reads the
// pixels along them. It repeats this while zooming in, so labels of many lengths meet boxes of
// many widths.
TEST_F(MapViewTest, ScaleBarLabelsFitTheirBoxesAndTheBarIsDrawnWhole) {
    AbstrUnit* metres = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrBarMetres"));
    // The scale bar needs the metric to know that a world unit is a metre; without one the ticks
    // would have no unit name.
    SharedPtr<UnitMetric> metric = new UnitMetric(); // shared with the unit
    metric->SetBaseUnit(SharedStr("m"), 1);
    metres->SetMetric(metric.get());
    AbstrUnit* domain = Domain("vwrBarFieldDomain", 1);
    // A field of 10 kilometres, large enough to zoom in many times before the least extent is
    // reached.
    Mapped(Attr<DPolygon>("vwrBarFieldsGeometry", domain, {Square(0, 0, 10000)}, metres, VC_Polygon));
    AbstrDataItem* values = Attr<Float64>("vwrBarFields", domain, {1});
    KEL_DataView* view = MapView({600, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    ViewPort& port = PortOf(view);
    DrawAll(view);
    // Taken once: the bar keeps its place in the window while the map behind it is zoomed.
    const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
    const QColor frame(0, 0, 255);
    // Every label stays inside its frame with room to spare: no text reaches the frame lines between the boxes
    // of a band, and some labels show in each band.
    auto checkBar = [&](const ScaleBarTicks& ticks) {
        // The middle third is the bar itself. Labels stand in a band of at most 14 pixels above it
        // and totals in one of at most 14 below. With a height of 36 this gives 12 for `t1`, 0 for
        // `labelTop`, 24 for `t2` and 36 for `totalsBottom`.
        const int h = bar.height(), t1 = h / 3, labelTop = std::max(t1 - 14, 0), t2 = h - t1;
        const int totalsBottom = std::min(t2 + 14, h);
        const double barLength = ScaleBar::c_TicksPerBar * ticks.tickWidth;
        // As many whole bars as fit into the width; what is left over is split between the two
        // sides by the start of `x`.
        const int bars = int(bar.width() / barLength);
        ASSERT_GT(bars, 0);
        double x = (bar.width() - bars * barLength) * 0.5;
        int labelInk = 0, totalInk = 0;
        for (int i = 0; i < bars * ScaleBar::c_TicksPerBar; ++i) {
            // The position is kept as a fraction and cut off at each tick, so that rounding does
            // not add up over a long bar.
            const int left = bar.left() + int(x), right = bar.left() + int(x + ticks.tickWidth);
            for (int y = bar.top() + labelTop + 1; y < bar.top() + t1 - 1; ++y) {
                // The outer pixel columns of the box must be pure frame colour over its height.
                // The two inner neighbours must be light, which means that no letter touches the
                // frame.
                EXPECT_EQ(Pixel(view, left, y), frame) << "tick " << i << " row " << y;
                EXPECT_EQ(Pixel(view, right - 1, y), frame) << "tick " << i << " row " << y;
                EXPECT_GE(Pixel(view, left + 1, y).lightness(), 128) << "tick " << i << " row " << y;
                EXPECT_GE(Pixel(view, right - 2, y).lightness(), 128) << "tick " << i << " row " << y;
                // Dark pixels inside the boxes are text. They are added up over all boxes, since a
                // single box may have no label.
                for (int px = left + 1; px < right - 1; ++px)
                    labelInk += Pixel(view, px, y).lightness() < 128;
            }
            x += ticks.tickWidth;
        }
        for (int y = bar.top() + t2 + 1; y < bar.top() + totalsBottom - 1; ++y)
            for (int px = bar.left(); px <= bar.right(); ++px)
                totalInk += Pixel(view, px, y).lightness() < 128;
        // Without these two an empty bar, with frames but no texts, would pass the checks above.
        EXPECT_GT(labelInk, 0);
        EXPECT_GT(totalInk, 0);
    };
    // Zoom in step by step until the ticks are 50 metres apart.
    ScaleBarTicks ticks;
    // Each step shows 0.8 of the extent before it. The limit of 40 steps ends the loop if the
    // wanted ticks never come.
    for (int step = 0; step < 40; ++step) {
        // Worked out from the scale with the same function that the bar uses, so the frames are
        // looked for where the bar must have drawn them.
        ticks = ComputeScaleBarTicks(std::abs(port.Scale()), metric.get());
        SCOPED_TRACE(fmt::sprintf("%g %s", ticks.tickValue, ticks.unitName.toStdString()));
        checkBar(ticks);
        if (ticks.tickValue == 50 && ticks.unitName == "m")
            break;
        port.ZoomFactor(0.8);
        DrawAll(view);
    }
    // Reached by the break or by running out of steps; this tells which.
    ASSERT_EQ(ticks.tickValue, 50);
    ASSERT_EQ(ticks.unitName, QStringLiteral("m"));
    SavePicture(view, "scale-bar-50m");
    // After a zoom rectangle the bar is drawn whole over the new map.
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomIn2));
    const QPoint c = port.GetAbsDeviceRect().center();
    // A zoom rectangle of 200 by 160 pixels around the centre.
    Drag(Host(view), c - QPoint(100, 80), c + QPoint(100, 80));
    DrawAll(view);
    SavePicture(view, "scale-bar-zoomed");
    // The scale has changed, so the ticks are worked out again before the bar is checked.
    checkBar(ComputeScaleBarTicks(std::abs(port.Scale()), metric.get()));
}

// Builds a network from points and two columns of node numbers. One link is complete and two have
// an end that does not exist.
TEST_F(MapViewTest, NetworkLinksJoinTheirNodes) {
    AbstrUnit* nodeDomain = Domain("vwrNodeDomain", 3);
    AbstrDataItem* nodes = Points("vwrNodes", nodeDomain, {{91, 1}, {91, 9}, {99, 5}});
    AbstrUnit* linkDomain = Domain("vwrLinkDomain", 3);
    AbstrDataItem* f1 = Attr<UInt32>("vwrLinkF1", linkDomain, {0, 1, 2}, nodeDomain);
    // Link 0 joins nodes 0 and 1. Link 1 ends at node 7 of three, and link 2 at the undefined
    // number, so neither can be drawn.
    AbstrDataItem* f2 = Attr<UInt32>("vwrLinkF2", linkDomain, {1, 7, 0xFFFFFFFF}, nodeDomain);
    KEL_DataView* view = MapView();
    // The nodes come first. The two columns that follow make the layer a network instead of adding
    // layers of their own.
    ASSERT_TRUE(VWR_DataView_AddItem(view, nodes));
    ASSERT_TRUE(VWR_DataView_AddItem(view, f1));
    ASSERT_TRUE(VWR_DataView_AddItem(view, f2));
    EXPECT_EQ(LayerOf(view).GetKind(), LayerKind::Network);
    DrawAll(view);
    SavePicture(view, "network");
    QPoint onLink = DeviceOf(view, DPoint(91, 5));
    int black = 0;
    // Looks at three pixels on top of each other, as rounding may put a horizontal line one row up
    // or down.
    for (int dy = -1; dy <= 1; ++dy)
        black += Pixel(view, onLink.x(), onLink.y() + dy) == QColor(128, 0, 0); // the default pen
    EXPECT_GE(black, 1) << "the link from node 0 to node 1";
    // World (95, 7) is halfway between nodes 1 and 2, where a line would run if one of the
    // incomplete links had been joined to the remaining node.
    QPoint offLink = DeviceOf(view, DPoint(95, 7));
    EXPECT_EQ(Pixel(view, offLink.x(), offLink.y()), QColor(Qt::white)) << "links to missing nodes are left out";
}

// Reads the legend of one grid through its whole range: the class boxes, the size of the lines,
// hiding and showing of the entry, and the red of a failed layer.
TEST_F(MapViewTest, LegendShowsTheClassesOfTheActiveTheme) {
    AbstrDataItem* grid = NumberGrid("vwrGridUnitL", "vwrGridL");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    const Classification& c = LayerOf(view).GetActiveTheme()->GetClassification();
    // Of the 100 cells the values below 5 take 15, then pairs of values take 13, 17, 19, 15, 11, 7
    // and 3. That is as even as whole values allow around the ideal of 12.5.
    ASSERT_EQ(c.size(), 8u);
    auto& entry =
        static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
    // Checks each class's box against the colour of that class. The places are asked anew at each
    // call, since the entry moves its boxes when its lines change.
    auto boxesShown = [&] {
        for (SizeT i = 0; i < c.size(); ++i) {
            const QPoint box = entry.ClassBox(i).center();
            EXPECT_EQ(Pixel(view, box.x(), box.y()), QColor::fromRgb(ToArgb(c.ColorOf(i)))) << i;
        }
    };
    boxesShown();
    // Classes of about equal numbers of cells, labelled with their numbers.
    EXPECT_EQ(c.breaks, (std::vector<Float64>{0, 5, 7, 9, 11, 13, 15, 17}));
    // Without names for the classes the labels are their numbers, from 0 to 7.
    EXPECT_EQ(c.labels.front(), QStringLiteral("0"));
    EXPECT_EQ(c.labels.back(), QStringLiteral("7"));
    // Without a focus element the info line names the values unit; a default unit by its value type.
    EXPECT_EQ(entry.InfoText(), QStringLiteral("Float64"));
    // Large lines push the classes down; the menu offers the three sizes with the current one checked.
    const int small = entry.ClassBox(0).top();
    // Taken before the size changes, as the base for the shift that is expected below.
    const int firstLines = entry.CaptionRect().height();
    entry.SetFontSize(2);
    DrawAll(view);
    // Two lines stand above the classes, the caption and the information line. Both grow from the
    // first height to the large one, so the boxes move down by twice the difference.
    EXPECT_EQ(entry.ClassBox(0).top(), small + 2 * (LayerControl::c_LineHeights[2] - firstLines));
    boxesShown();
    MenuData menu;
    entry.FillMenu(menu);
    auto large =
        std::find_if(menu.items.begin(), menu.items.end(), [](const MenuItem& m) { return m.caption == "Large"; });
    ASSERT_NE(large, menu.items.end());
    EXPECT_EQ(large->flags, c_MenuChecked);
    EXPECT_EQ(large->level, 1);
    // A hidden entry comes back through the legend's menu, which offers that only while one is hidden.
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    // Returns the place of an exact caption or the end of the list. The menu that is passed must
    // live as long as the result is used.
    auto has = [](const MenuData& m, const char* caption) {
        return std::find_if(m.items.begin(), m.items.end(), [&](const MenuItem& i) { return i.caption == caption; });
    };
    MenuData legendMenu;
    legend.FillMenu(legendMenu);
    EXPECT_EQ(has(legendMenu, "&Show Hidden LayerControls"), legendMenu.items.end());
    auto hide = std::find_if(menu.items.begin(), menu.items.end(),
                             [](const MenuItem& m) { return m.caption.startsWith("Hide LayerControl for "); });
    ASSERT_NE(hide, menu.items.end());
    // The menu was filled before, but its command still acts on the entry it was made for.
    hide->command();
    EXPECT_FALSE(entry.IsVisible());
    // `FillMenu` adds to what is there, so the list is started again to keep the first answer out
    // of the second.
    legendMenu = MenuData();
    legend.FillMenu(legendMenu);
    auto show = has(legendMenu, "&Show Hidden LayerControls");
    ASSERT_NE(show, legendMenu.items.end());
    show->command();
    EXPECT_TRUE(entry.IsVisible());
    DrawAll(view);
    boxesShown();
    // The caption lines of a failed layer are red.
    LayerOf(view).Fail(QStringLiteral("broken"));
    // The failure alone does not make the legend entry draw again here, so the entry is
    // invalidated by hand.
    entry.InvalidateDraw();
    DrawAll(view);
    // Limited to what is in sight, because the entry can be wider than its pane. The lower right
    // corner is read, away from where the text begins.
    const QRect lines = entry.InfoRect() & VisibleArea(entry);
    EXPECT_EQ(Pixel(view, lines.right() - 2, lines.bottom() - 2), QColor(Qt::red));
}

/// Gives every window request a host widget, as the client does.
struct PaletteWindows {
    // The fixture's own list of hosts: what is made here lives on after this object, together with
    // the other hosts of the case.
    static inline std::vector<std::unique_ptr<HostWidget>>* hosts = nullptr;
    // The view of the last request, for the case to look at after the command. It is null as long
    // as no window was asked for.
    static inline KEL_DataView* made = nullptr;
    // For a window request the item argument is in truth a `KEL_ViewRequest`. The code has to be
    // tested before the cast, as with other codes it is a real item or null.
    static void Notify(ClientHandle, const TreeItem* item, NotificationCode code) {
        if (code != NC_RequestWindow)
            return;
        auto* request = reinterpret_cast<KEL_ViewRequest*>(const_cast<TreeItem*>(item));
        made = request->view;
        hosts->push_back(std::make_unique<HostWidget>(request->view, QSize(500, 360)));
        // The answer goes back inside the request, so the caller finds its window there when the
        // notification returns.
        request->window = hosts->back().get();
    }
    /// The editor's count column names the items by their full names, from the root.
    PaletteWindows(std::vector<std::unique_ptr<HostWidget>>& h, const TreeItem* root) {
        hosts = &h;
        made = nullptr;
        SetSessionRoot(root);
        RegisterStateChangeNotification(&Notify, 0);
    }
    // Undoes the registration and the session root, so that later cases meet neither.
    ~PaletteWindows() {
        ReleaseStateChangeNotification(&Notify, 0);
        SetSessionRoot(nullptr);
    }
};

// Follows one set of class items: made by the theme, changed by a direct write, opened in the
// palette editor and found again by a stored view. At each stage the items must be the same ones,
// not copies.
TEST_F(MapViewTest, AThemesClassesLiveInViewDataItemsThatTheEditorAndAStoredViewShare) {
    AbstrDataItem* grid = NumberGrid("vwrGridUnitP", "vwrGridP");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    // Copied, so that the addresses can be compared after the view was stored and another opened.
    const ClassificationItems items = LayerOf(view).GetActiveTheme()->GetClassificationItems();
    ASSERT_TRUE(items.breaks && items.palette && items.labels);
    // The items lie in the view data of the desktop, on one class unit of eight classes.
    const TreeItem* viewData = m_Context->GetParent()->GetSubTreeItemByID(TokenID("ViewData"));
    ASSERT_TRUE(viewData);
    // Climbs from the breaks to the root. It ends at the view data or, if the item lies elsewhere,
    // at null, which the comparison below reports.
    const TreeItem* up = items.breaks;
    while (up && up != viewData)
        up = up->GetParent();
    EXPECT_EQ(up, viewData);
    EXPECT_EQ(items.breaks->GetAbstrDomainUnit(), items.palette->GetAbstrDomainUnit());
    EXPECT_EQ(items.breaks->GetAbstrDomainUnit()->GetCount(), 8u);
    // The breaks are values of the same unit as the grid, so that the two can be compared.
    EXPECT_EQ(items.breaks->GetAbstrValuesUnit(), grid->GetAbstrValuesUnit());
    EXPECT_EQ(LayerOf(view).GetActiveTheme()->GetClassification().labels.front(), QStringLiteral("0"));

    // What is written into the palette shows at the next drawing: cell (0, 0) holds 0, in class 0.
    constexpr StoredColor magenta = MakeStoredColor(255, 0, 255);
    {
        // The theme hands out the palette as read-only, hence the cast. The update mode keeps the
        // colours that are not written: class 0 alone changes.
        DataWriteLock lock(const_cast<AbstrDataItem*>(items.palette), DwlType::UpdatePrimaryData);
        lock->SetValueAsUInt32(0, magenta);
        lock.Commit();
    }
    // The layer is told to draw again. It takes its colours from the item, so nothing has to be
    // set in the theme.
    LayerOf(view).InvalidateDraw();
    DrawAll(view);
    // World (99.5, 0.5) is cell (0, 0).
    const QPoint cell = DeviceOf(view, DPoint(99.5, 0.5));
    EXPECT_EQ(Pixel(view, cell.x(), cell.y()), QColor::fromRgb(ToArgb(magenta)));

    // "&Edit Palette" of the legend entry opens the editor on the same class breaks.
    auto& entry =
        static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
    MenuData menu;
    entry.FillMenu(menu);
    auto edit = std::find_if(menu.items.begin(), menu.items.end(),
                             [](const MenuItem& m) { return m.caption == "&Edit Palette"; });
    ASSERT_NE(edit, menu.items.end());
    EXPECT_EQ(edit->flags, 0u);
    // A copy of the command is not needed: `menu` stays alive until the end of the case.
    ASSERT_TRUE(edit->command);
    {
        UseSourceRulesFile();
        // Windows are provided while the editor is opened and examined. Without an answer to its
        // request the editor would have no host.
        PaletteWindows windows(m_Hosts, m_Root.get());
        edit->command();
        ASSERT_TRUE(PaletteWindows::made);
        // Put with the views of the case, which the fixture handles together.
        m_Views.push_back(PaletteWindows::made);
        auto* editor = static_cast<EditPaletteView*>(PaletteWindows::made);
        ASSERT_TRUE(editor->GetControl().GetPalette());
        // The editor must work on the theme's own breaks and palette. With copies, a change made
        // in it would not reach the map.
        EXPECT_EQ(editor->GetControl().GetPalette()->GetClassification(), items.breaks);
        EXPECT_EQ(editor->GetControl().GetPalette()->GetPaletteAttr(), items.palette);
    }

    // A stored view takes back the same items, with the colour written into them.
    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 300}, false);
    ASSERT_NE(restored, nullptr);
    DrawAll(restored);
    // The restored theme refers to the stored items by address, which also explains why the
    // magenta written above is in the new view's picture.
    EXPECT_EQ(LayerOf(restored).GetActiveTheme()->GetClassificationItems().breaks, items.breaks);
    EXPECT_EQ(LayerOf(restored).GetActiveTheme()->GetClassificationItems().palette, items.palette);
    EXPECT_FALSE(items.breaks->GetAbstrDomainUnit()->GetParent()->GetSubTreeItemByID(TokenID("PaletteDomain1")))
        << "restoring makes no second set of class items";
    const QPoint again = DeviceOf(restored, DPoint(99.5, 0.5));
    EXPECT_EQ(Pixel(restored, again.x(), again.y()), QColor::fromRgb(ToArgb(magenta)));
}

// Clicks a polygon twice with the information tool and checks three places that tell of the focus:
// the layer, the legend's line and the request to the host.
TEST_F(MapViewTest, TheInfoLineShowsTheValueOfTheFocusElement) {
    AbstrUnit* domain = Domain("vwrInfoDomain", 2);
    Mapped(Polygons("vwrInfoGeometry", domain, {Square(90, 0, 4), Square(90, 5, 4)}));
    AbstrDataItem* values = Attr<Float64>("vwrInfoValues", domain, {12.5, 40});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    auto& entry =
        static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    RecordedActions actions;
    // World (92, 7) is the middle of the second square, element 1 with value 40.
    const QPoint second = DeviceOf(view, DPoint(92, 7));
    for (int click = 0; click < 2; ++click) {
        Send(Host(view), QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton);
        Send(Host(view), QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton);
    }
    // Elements count from 0, and a layer without focus would answer nothing instead of a number.
    EXPECT_EQ(LayerOf(view).GetFocusElement(), std::optional<UInt32>(1));
    EXPECT_EQ(entry.InfoText(), QStringLiteral("40"));
    // The host is asked for the value information once: the second click leaves the focus where it was.
    EXPECT_EQ(s_Actions, std::vector<std::string>{"vwrInfoValues|dp.vi.attr!1|-1 -1 -1 1 0"});
}

// Lists clicks with the focus, legend text, status text and host request that each must give, for
// a grid with values of its own and for one that shows regions. The clicks of one grid run on the
// same view, so each starts from the state the last one left.
TEST_F(MapViewTest, TheIdentifyToolFocusesTheEntityOfAGridCell) {
    AbstrDataItem* direct = Grid("vwrFocusGridUnit", "vwrFocusGrid");
    AbstrUnit* regions = Domain("vwrFocusRegions", 3);
    AbstrDataItem* indirect = Attr<Float64>("vwrFocusRegionValue", regions, {10, 20, 30});
    RegionGrid(regions, "vwrFocusRegionCells");
    struct Click {
        DPoint world;
        // Nothing stands for a click that hits no element and takes the focus away.
        std::optional<UInt32> focus;
        const char* legend; ///< null: the name of the values unit
        const char* status;
        const char* action;
    };
    // One item to show and the clicks made on it. Each item gets a view of its own.
    struct Case {
        AbstrDataItem* item;
        std::vector<Click> clicks;
    } cases[] = {
        // Cell (2, 3) of the 10 x 10 grid holds 2 + 3.
        {direct,
         {{{97.5, 3.5}, 23, "5", "vwrFocusGridUnit[23]: 5", "vwrFocusGrid|dp.vi.attr!23|-1 -1 -1 1 0"},
          {{99.5, 9.5}, 9, "9", "vwrFocusGridUnit[9]: 9", "vwrFocusGrid|dp.vi.attr!9|-1 -1 -1 1 0"},
          // Beside the grid: the host is asked for the page of no element, which leaves no value of another there.
          {{95, 10.5}, std::nullopt, nullptr, "", "vwrFocusGrid|dp.vi.attr!-1|-1 -1 -1 1 0"}}},
        // Through the index: cell (1, 2) shows region 1; cell (3, 3) shows none, which clears the focus and asks for
        // the page of no element.
        {indirect,
         {{{98.5, 2.5},
           1,
           "20",
           "vwrFocusRegionCells[6] vwrFocusRegions[1]: 20",
           "vwrFocusRegionValue|dp.vi.attr!1|-1 -1 -1 1 0"},
          {{99.5, 0.5},
           0,
           "10",
           "vwrFocusRegionCells[0] vwrFocusRegions[0]: 10",
           "vwrFocusRegionValue|dp.vi.attr!0|-1 -1 -1 1 0"},
          {{96.5, 3.5},
           std::nullopt,
           nullptr,
           "vwrFocusRegionCells[15]",
           "vwrFocusRegionValue|dp.vi.attr!-1|-1 -1 -1 1 0"},
          {{97.5, 1.5},
           2,
           "30",
           "vwrFocusRegionCells[9] vwrFocusRegions[2]: 30",
           "vwrFocusRegionValue|dp.vi.attr!2|-1 -1 -1 1 0"},
          {{99.5, -1}, std::nullopt, nullptr, "", "vwrFocusRegionValue|dp.vi.attr!-1|-1 -1 -1 1 0"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.item->GetName());
        KEL_DataView* view = MapView();
        ASSERT_TRUE(VWR_DataView_AddItem(view, test.item));
        // The status texts go to `s_Status`, where each click overwrites the last.
        VWR_DataView_SetStatusTextFunc(view, 0, &RecordStatus);
        PortOf(view).SetROI({{85, -5}, {105, 15}}); // room around the grid for a click beside it
        DrawAll(view);
        auto& layer = static_cast<GridLayer&>(LayerOf(view));
        auto& entry =
            static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
        // The legend shows this name while nothing has the focus, so it is the expected text of
        // the clicks that have no text of their own.
        const QString unitName = QString::fromUtf8(test.item->GetAbstrValuesUnit()->GetDisplayName().c_str());
        ASSERT_FALSE(unitName.isEmpty());
        ASSERT_EQ(entry.InfoText(), unitName);
        ASSERT_TRUE(Command(view, ToolButtonID::Info));
        RecordedActions actions;
        for (const Click& click : test.clicks) {
            SCOPED_TRACE(testing::Message() << click.world.first << "," << click.world.second);
            // The line's place and its pixels are taken before the click, to see afterwards
            // whether it was drawn again.
            const QRect infoLine = entry.InfoRect();
            const QImage before = view->GetImage().copy(infoLine);
            const QString shownBefore = entry.InfoText();
            const QPoint p = DeviceOf(view, click.world);
            // A click outside the map would go to another part of the window, so places beside the
            // grid must still be within the region set above.
            ASSERT_TRUE(PortOf(view).GetAbsDeviceRect().contains(p)) << "a click in the map";
            // Emptied for each click, so that the comparison covers exactly the requests of this
            // one.
            s_Actions.clear();
            Send(Host(view), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            Send(Host(view), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            EXPECT_EQ(layer.GetFocusElement(), click.focus);
            EXPECT_EQ(s_Actions, click.action ? std::vector<std::string>{click.action} : std::vector<std::string>{});
            const QString shown = click.legend ? QString::fromUtf8(click.legend) : unitName;
            EXPECT_EQ(entry.InfoText(), shown);
            EXPECT_EQ(s_Status, click.status);
            // The texts change at the click but the pixels only with a drawing, which the
            // comparison below depends on.
            DrawAll(view);
            // The legend is drawn again with the new text.
            EXPECT_EQ(view->GetImage().copy(infoLine) != before, shown != shownBefore);
        }
    }
}

// Compares the map before and after the focus pixel by pixel. The changes must lie around the
// focused cell, and they must go when the focus does.
TEST_F(MapViewTest, TheFocusCellOfAGridIsHighlighted) {
    AbstrDataItem* grid = Grid("vwrHighlightUnit", "vwrHighlight");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    PortOf(view).SetROI({{85, -5}, {105, 15}}); // room around the grid for a click beside it
    DrawAll(view);
    ASSERT_TRUE(LayerOf(view).IsActive());
    // The picture without a focus, used twice: to find the changes below and to check at the end
    // that nothing of the mark is left.
    const QImage plain = view->GetImage();
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    // World (95.5, 4.5) is cell (4, 4), element 44, with value 8.
    const QPoint cell = DeviceOf(view, DPoint(95.5, 4.5));
    Send(Host(view), QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
    Send(Host(view), QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(LayerOf(view).GetFocusElement(), std::optional<UInt32>(44));
    DrawAll(view);
    SavePicture(view, "grid-focus");
    const QImage focused = view->GetImage();
    // The changed pixels of the map lie in the margin around the cell and on its border, not inside it; the
    // legend shows the cell's value.
    EXPECT_EQ(static_cast<LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0))
                  .InfoText(),
              QStringLiteral("8"));
    const QRect mapArea = PortOf(view).GetAbsDeviceRect();
    // The corners of the cell in pixels: (96, 4) is the upper left and (95, 5) the lower right.
    // Normalising puts them in order whichever way the axes run.
    const QRect cellRect = QRect(DeviceOf(view, DPoint(96, 4)), DeviceOf(view, DPoint(95, 5))).normalized();
    // The margin is added on all sides, with one pixel more to the right and below, so that the
    // last row and column of the mark are within it.
    const QRect around = cellRect.adjusted(-GridLayer::c_FocusMargin, -GridLayer::c_FocusMargin,
                                           GridLayer::c_FocusMargin + 1, GridLayer::c_FocusMargin + 1);
    int changedInMargin = 0, changedElsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (mapArea.contains(x, y) && plain.pixel(x, y) != focused.pixel(x, y)) {
                // The two outer pixels of the cell count with the margin, since the mark covers
                // its border. What changes further inside counts as a fault.
                if (around.contains(x, y) && !cellRect.adjusted(2, 2, -2, -2).contains(x, y))
                    ++changedInMargin;
                else
                    ++changedElsewhere;
            }
    // A mark drawn right around the cell changes far more pixels than this; one along a single
    // side would not be enough.
    EXPECT_GT(changedInMargin, 4 * GridLayer::c_FocusMargin);
    EXPECT_EQ(changedElsewhere, 0);
    // A click beside the grid clears the focus, also with the select tool, and the map is drawn as it was.
    ASSERT_TRUE(Command(view, ToolButtonID::SelectObject));
    // Column 10.5 is just right of the grid, which ends at 10.
    const QPoint beside = DeviceOf(view, DPoint(95.5, 10.5));
    Send(Host(view), QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton);
    Send(Host(view), QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(LayerOf(view).GetFocusElement(), std::nullopt);
    EXPECT_FALSE(static_cast<GridLayer&>(LayerOf(view)).GetSelectionAttr(false)) << "nothing was selected";
    DrawAll(view);
    // The map area only: the legend's line changed as well, and is tested elsewhere.
    EXPECT_EQ(view->GetImage().copy(mapArea), plain.copy(mapArea));
}

// Checks that the idle tick draws what is waiting, and that the copy of the legend is complete
// although most of it lies below the window's edge.
TEST_F(MapViewTest, CopiesOfViewAndLegendAndTheIdleTick) {
    AbstrDataItem* grid = NumberGrid("vwrGridUnitC", "vwrGridC");
    KEL_DataView* view = MapView({400, 120}); // too low for the whole legend
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    // Puts the whole window in the list of regions to draw, so that the tick has work to do.
    view->InvalidateAll();
    IdleTimer::Tick();
    EXPECT_TRUE(view->GetRegionStack().empty()) << "the idle tick drew the view";

    ASSERT_TRUE(Command(view, ToolButtonID::CopyView));
    // The clipboard may hand the picture back in another pixel format, so it is converted before
    // the comparison.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), view->GetImage());
    ASSERT_TRUE(Command(view, ToolButtonID::CopyLegend));
    const QImage legend = QApplication::clipboard()->image();
    EXPECT_EQ(legend.width(), static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetSize().width());
    // Higher than the window, so the part that is not in sight was drawn for the copy.
    EXPECT_GT(legend.height(), 120);
    const Classification& c = LayerOf(view).GetActiveTheme()->GetClassification();
    const auto& entry =
        static_cast<const LayerControl&>(*static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetEntry(0));
    // The box is known in window coordinates. Taking off the legend's corner gives its place in
    // the copied picture, which begins at that corner.
    const QPoint lastBox = entry.ClassBox(7).center() -
                           static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetAbsDeviceRect().topLeft();
    EXPECT_EQ(legend.pixelColor(lastBox), QColor::fromRgb(ToArgb(c.ColorOf(7))))
        << "the class below the window's edge is in the copy";
}

// Scrolls the legend by wheel, scroll bar and keys, and compares the offset each time with the
// part of the legend that does not fit.
TEST_F(MapViewTest, ALegendTallerThanTheWindowScrollsInItsPane) {
    AbstrDataItem* grid = NumberGrid("vwrGridUnitScroll", "vwrGridScroll");
    KEL_DataView* view = MapView({400, 120});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    auto& control = static_cast<GraphDataView*>(view)->GetMapControl();
    ScrollPort& pane = control.GetLegendPane();
    // Guards the rest: in a window of 120 pixels the legend of eight classes does not fit, and
    // without a bar there would be nothing to scroll.
    ASSERT_TRUE(pane.ShowsScrollBar());
    // The legend takes the right quarter of the window, less its scroll bar; its palette is wider, so that it also
    // scrolls across, with a bar along the bottom that takes room from the height in sight.
    EXPECT_EQ(pane.GetAbsDeviceRect(), QRect(300, 0, 100, 120));
    const auto& palette = *static_cast<const LayerControl&>(*control.GetLegend().GetEntry(0)).GetPalette();
    ASSERT_GT(palette.FullSize().width(), 100 - ScrollPort::c_BarExtent);
    EXPECT_TRUE(pane.ShowsScrollBar(Qt::Horizontal));
    EXPECT_GE(control.GetLegend().GetAbsDeviceRect().width(), palette.FullSize().width());
    // The two bars take their width from the right and from the bottom. What is left is the area
    // in which entries show.
    EXPECT_EQ(pane.GetEntriesArea(), QRect(300, 0, 100 - ScrollPort::c_BarExtent, 120 - ScrollPort::c_BarExtent));
    const int top = control.GetLegend().GetAbsDeviceRect().top();
    // The pixels of the legend that are out of sight, and with that the largest offset.
    const int room = control.GetLegend().GetAbsDeviceRect().height() - pane.GetEntriesArea().height();
    // The legend must overflow by more than one wheel step, or the first notch would already stop
    // at the end and the next check would measure that instead.
    ASSERT_GT(room, ScrollPort::c_WheelStep);
    // One notch of a wheel is 120, backwards with a minus sign. The mouse is over the legend's
    // pane and not over the map, where the same event would zoom.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(pane.GetAbsDeviceRect().center()), QPointF(), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        Host(view)->event(&e);
    };
    // A notch backwards shows what lies below; the map does not zoom.
    const WorldRect roi = PortOf(view).GetROI();
    wheel(-120);
    // A scrolled legend moves up, so its top is one step less than before.
    EXPECT_EQ(control.GetLegend().GetAbsDeviceRect().top(), top - ScrollPort::c_WheelStep);
    EXPECT_EQ(PortOf(view).GetROI(), roi);
    // The last class comes into view and the offset stops at the end.
    for (int i = 0; i < 10; ++i)
        wheel(-120);
    // Ten notches ask for more than there is; the offset stops where the last line is in sight.
    EXPECT_EQ(pane.GetOffset().y(), room);
    DrawAll(view);
    SavePicture(view, "legend-scrolled");
    const auto& entry = static_cast<const LayerControl&>(*control.GetLegend().GetEntry(0));
    // Found again after scrolling, because the box moved with the legend.
    const QPoint lastBox = entry.ClassBox(7).center();
    ASSERT_LT(lastBox.y(), 120 - ScrollPort::c_BarExtent);
    EXPECT_EQ(Pixel(view, lastBox.x(), lastBox.y()),
              QColor::fromRgb(ToArgb(LayerOf(view).GetActiveTheme()->GetClassification().ColorOf(7))));
    // The bar is a scroll bar of the window along the pane's right edge, on the offset; a page back on it goes
    // back a pane's height. Forward notches return to the top.
    QScrollBar* bar = pane.GetScrollBar(Qt::Vertical);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisibleTo(Host(view)));
    EXPECT_EQ(bar->geometry().right(), pane.GetAbsDeviceRect().right());
    // The bar shows the same offset as the wheel left behind, though it was not moved itself.
    EXPECT_EQ(bar->value(), room);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // One page is the height in sight. If less than that is left above, the offset stops at 0.
    EXPECT_EQ(pane.GetOffset().y(), std::max(0, room - pane.GetEntriesArea().height()));
    for (int i = 0; i < 10; ++i)
        wheel(120);
    EXPECT_EQ(pane.GetOffset().y(), 0);
    EXPECT_EQ(control.GetLegend().GetAbsDeviceRect().top(), top);
    // Keys scroll with Ctrl only: Ctrl+End to the end, Ctrl+Home back; End and Home alone are not the pane's.
    const UInt32 ctrl = UInt32(KeyBit::Ctrl);
    // Without Ctrl the key is not taken, which leaves it for the map; the offset must be unchanged
    // as well.
    EXPECT_FALSE(pane.OnKeyDown(UInt32(Qt::Key_End)));
    EXPECT_EQ(pane.GetOffset().y(), 0);
    EXPECT_TRUE(pane.OnKeyDown(UInt32(Qt::Key_End) | ctrl));
    EXPECT_EQ(pane.GetOffset().y(), room);
    EXPECT_FALSE(pane.OnKeyDown(UInt32(Qt::Key_Home)));
    EXPECT_EQ(pane.GetOffset().y(), room);
    EXPECT_TRUE(pane.OnKeyDown(UInt32(Qt::Key_Up) | ctrl));
    // From the end one key step up, or to the top if the legend overflows by less than a step.
    EXPECT_EQ(pane.GetOffset().y(), std::max(0, room - ScrollPort::c_KeyStep));
    EXPECT_TRUE(pane.OnKeyDown(UInt32(Qt::Key_Home) | ctrl));
    EXPECT_EQ(pane.GetOffset().y(), 0);
}

// Drags the lower legend entry onto the upper one. The legend lists the top layer first, the
// opposite of the layer numbers, so the drag upwards must raise the layer.
TEST_F(MapViewTest, DraggingALegendEntryReordersTheLayers) {
    AbstrDataItem* grid = Grid("vwrGridUnitD", "vwrGridD");
    AbstrUnit* domain = Domain("vwrDragDomain", 1);
    AbstrDataItem* points = Points("vwrDragPoints", domain, {{95, 5}});
    KEL_DataView* view = MapView({400, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    ASSERT_EQ(legend.NrEntries(), 2u);
    // An entry is dragged by its caption lines; its palette rows are a table of their own.
    const QPoint top = legend.GetEntry(0)->GetEntry(0)->GetAbsDeviceRect().center();    // the points, drawn last
    const QPoint bottom = legend.GetEntry(1)->GetEntry(0)->GetAbsDeviceRect().center(); // the grid
    // From the centre of the grid's caption to that of the points.
    Drag(Host(view), bottom, top);
    EXPECT_EQ(LayerOf(view, 1).GetKind(), LayerKind::Grid) << "the grid now lies on top";
    // Both lists must change together: the grid is now layer 1 of the set and entry 0 of the
    // legend.
    EXPECT_EQ(static_cast<LayerControl*>(legend.GetEntry(0))->GetLayer()->GetKind(), LayerKind::Grid);
    // The drag is over, so no tool may hold on to the mouse.
    EXPECT_EQ(view->GetController(), nullptr);
    // A stored view comes back in the new order.
    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 400}, false);
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 2u);
    EXPECT_EQ(LayerOf(restored, 0).GetKind(), LayerKind::Point);
    EXPECT_EQ(LayerOf(restored, 1).GetKind(), LayerKind::Grid);
}

// Draws the same map twice, at one go and broken off again and again, and expects the same picture
// to the last pixel.
TEST_F(MapViewTest, InterruptedDrawingEqualsUninterrupted) {
    AbstrDataItem* squares = ManySquares("vwrSquaresDomain", "vwrSquares");
    AbstrDataItem* grid = Grid("vwrGridUnitI", "vwrGridI");
    // The reference. With no input waiting it is finished in a single pass.
    KEL_DataView* calm = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(calm, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(calm, squares));
    EXPECT_EQ(DrawAll(calm), 1);

    KEL_DataView* busy = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(busy, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(busy, squares));
    int passes = 0;
    {
        // While this object lives, the drawing is told that input waits and gives way after each
        // piece of work.
        WaitingInput waiting;
        // At most 1000 passes, so that a drawing that never finishes ends the case instead of
        // hanging it.
        passes = DrawAll(busy, 1000);
        // A region that becomes invalid halfway is drawn up to the interruption, then the rest.
        busy->InvalidateRect(QRect(200, 50, 120, 100));
        passes += DrawAll(busy, 1000);
    }
    // Several passes show that the interruption really took place; otherwise the equal pictures
    // would mean nothing.
    EXPECT_GT(passes, 5) << "the drawing gave way";
    EXPECT_TRUE(busy->GetRegionStack().empty());
    SavePicture(busy, "interrupted");
    EXPECT_EQ(busy->GetImage(), calm->GetImage());
}

// Pans by 30 pixels and looks at what is still to be drawn before anything is. Then the finished
// picture is compared with one drawn from the start.
TEST_F(MapViewTest, PanRedrawsOnlyTheUncoveredStrip) {
    AbstrDataItem* squares = ManySquares("vwrPanDomain", "vwrPanSquares");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, squares));
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::Pan));
    HostWidget* host = Host(view);
    // The map's area in the window. The pan moves the pixels inside it and leaves the legend
    // alone.
    const QRect port = PortOf(view).GetAbsDeviceRect();
    Send(host, QEvent::MouseButtonPress, port.center(), Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseMove, port.center() + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    // Read right after the move, before a drawing could empty the list.
    const QRegion pending = view->GetRegionStack().AllRegions();
    // Moving the map to the right uncovers 30 columns at its left edge, over the full height.
    EXPECT_TRUE(pending.contains(QRect(port.left(), port.top(), 30, port.height())));
    EXPECT_FALSE(pending.contains(port.center())) << "the shifted pixels are kept";
    EXPECT_NE(view->GetController(), nullptr) << "pan survives its own scrolling";
    // The release comes where the last move was, so it adds nothing to the pan.
    Send(host, QEvent::MouseButtonRelease, port.center() + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    DrawAll(view);

    // The same map drawn from scratch at the panned position.
    KEL_DataView* fresh = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(fresh, squares));
    PortOf(fresh).SetROI(PortOf(view).GetROI());
    DrawAll(fresh);
    // Legends are left out of the comparison: what matters is that kept pixels and new strip
    // together look like one drawing.
    EXPECT_EQ(view->GetImage().copy(port), fresh->GetImage().copy(port));
}

// One key press given straight to the host, without the event that precedes it when a user types.
void Key(HostWidget* host, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    host->event(&e);
}

/// The region that fits the world rectangle of grid cells into the port: the rectangle fills the port less the
/// grid's margin of 12 pixels on every side, and is widened by that margin at the scale that gives.
WorldRect WithGridMargin(const WorldRect& cells, const ViewPort& port) {
    // For ten by ten units in a port of 224 by 324 pixels the room is 200 by 300. The scale is the
    // smaller of 20 and 30, thus 20, and 12 pixels are 0.6 units, so the region grows by 0.6 on
    // each side.
    const double m = GridLayer::c_FocusMargin;
    const QSize size = port.GetAbsDeviceRect().size();
    const double scale = std::min((size.width() - 2 * m) / (cells.second.second - cells.first.second),
                                  (size.height() - 2 * m) / (cells.second.first - cells.first.first));
    const double w = m / scale;
    // The same width is added in both directions. The proportions of the port are not forced on
    // the region here.
    return {{cells.first.first - w, cells.first.second - w}, {cells.second.first + w, cells.second.second + w}};
}

// Compares with a small tolerance, since the expected numbers are computed along another way than
// the port's and may differ in the last digits.
void ExpectRegion(const WorldRect& roi, const WorldRect& expected) {
    EXPECT_NEAR(roi.first.first, expected.first.first, 1e-9);
    EXPECT_NEAR(roi.first.second, expected.first.second, 1e-9);
    EXPECT_NEAR(roi.second.first, expected.second.first, 1e-9);
    EXPECT_NEAR(roi.second.second, expected.second.second, 1e-9);
}

// Goes through the commands that fit something into the window and compares the region with one
// worked out by hand. The grid is far larger than the squares, so fitting the wrong layer would
// show.
TEST_F(MapViewTest, ZoomToTheActiveLayerOrItsSelectionAndTheNoTool) {
    // A large grid below, 16 squares of 5 world units above it, spread over 100 x 100.
    AbstrUnit* unit = GridUnit("vwrGridUnitFit", 10, 10, 100, 0, 10);
    // Cells of ten units make the grid 100 by 100 units. Their values are all alike, as only the
    // places matter.
    AbstrDataItem* grid = Attr<UInt8>("vwrGridFit", unit, std::vector<UInt8>(100, 3));
    AbstrUnit* domain = Domain("vwrFitDomain", 16);
    std::vector<DPolygon> squares;
    squares.reserve(16);
    for (int i = 0; i < 16; ++i) {
        // Square i has its lower corner at (40 + 10 * (i / 4), 30 + 10 * (i % 4)), so the squares
        // together cover rows 40 to 75 and columns 30 to 65.
        const int row = i / 4;
        squares.push_back(Square(40 + row * 10, 30 + (i % 4) * 10, 5));
    }
    AbstrDataItem* polygons = Polygons("vwrFitPolygons", domain, squares);
    KEL_DataView* view = MapView({400, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, polygons));
    DrawAll(view);
    ViewPort& port = PortOf(view);
    const WorldRect all = WithGridMargin(WorldRect{{0, 0}, {100, 100}}, port);
    ExpectRegion(port.GetROI(), all);

    // Ctrl+Y: the extent of the active layer, the squares, with room for their outlines: a world unit of pen
    // width, and two pixels (of 8 per world unit here) beyond.
    Key(Host(view), Qt::Key_Y, Qt::ControlModifier);
    // The room is 1 + 2 / 8 = 1.25 units on each side: 40 - 1.25 = 38.75 and 75 + 1.25 = 76.25 for
    // the rows, and likewise 28.75 and 66.25 for the columns.
    EXPECT_EQ(port.GetROI(), (WorldRect{{38.75, 28.75}, {76.25, 66.25}}));
    // Nothing selected: Ctrl+F leaves the map; then the selected square alone (widened to the least size).
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomAllLayers));
    // The whole map is in view again from the line above, so a region that did not change shows
    // that the shortcut found nothing to zoom to.
    Key(Host(view), Qt::Key_F, Qt::ControlModifier);
    ExpectRegion(port.GetROI(), all);
    // World (52, 42) lies in the square from (50, 40) to (55, 45).
    ASSERT_TRUE(LayerOf(view, 1).SelectPoint(DPoint(52, 42), 0, 0));
    Key(Host(view), Qt::Key_F, Qt::ControlModifier);
    // Ten units around the centre (52.5, 42.5) of the selected square.
    EXPECT_EQ(port.GetROI(), (WorldRect{{47.5, 37.5}, {57.5, 47.5}}));
    // The same for selected cells of a grid layer.
    PortOf(view).GetLayerSet().SetActiveLayer(&LayerOf(view, 0));
    // The rectangle cuts through cells of rows 10 to 30 and columns 20 to 50; the cells it touches
    // are selected whole, which gives the region expected below.
    ASSERT_TRUE(LayerOf(view, 0).SelectRect(WorldRect{{11, 21}, {29, 49}}, 0));
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomSelected));
    ExpectRegion(port.GetROI(), WithGridMargin(WorldRect{{10, 20}, {30, 50}}, port));

    // Without a tool a press only reports its place.
    ASSERT_TRUE(Command(view, ToolButtonID::NoTool));
    // Asks for the state of a button as the host's toolbar does. The answer comes back through
    // this number.
    intptr_t state = 0;
    ASSERT_TRUE(VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND_STATE, uintptr_t(ToolButtonID::NoTool),
                                             0, &state));
    EXPECT_EQ(CommandState(state), CommandState::Down);
    const WorldRect before = port.GetROI();
    // A drag that would pan or zoom with a tool, so an unchanged region shows that none was at
    // work.
    Drag(Host(view), port.GetAbsDeviceRect().center(), port.GetAbsDeviceRect().center() + QPoint(40, 40));
    EXPECT_EQ(port.GetROI(), before);
    EXPECT_EQ(view->GetController(), nullptr);
}

// Sends the commands for the panes and the details and checks both the layout and the pixels, each
// time there and back again.
TEST_F(MapViewTest, LayoutDetailsNeedleAndScaleBarCommands) {
    AbstrDataItem* grid = NumberGrid("vwrGridUnitPanes", "vwrGridPanes");
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    ViewPort& port = PortOf(view);
    auto& control = static_cast<GraphDataView*>(view)->GetMapControl();
    // The width beside the legend, to be compared when the legend has returned.
    const int portWidth = port.GetAbsDeviceRect().width();

    // The map alone, then map and legend again.
    ASSERT_TRUE(Command(view, ToolButtonID::LayoutMapOnly));
    EXPECT_FALSE(control.GetLegend().IsVisible());
    EXPECT_EQ(port.GetAbsDeviceRect().width(), 400);
    ASSERT_TRUE(Command(view, ToolButtonID::LayoutMapAndLegend));
    EXPECT_TRUE(control.GetLegend().IsVisible());
    EXPECT_EQ(port.GetAbsDeviceRect().width(), portWidth);
    DrawAll(view);

    // Legend details: the class rows of the entry come and go.
    auto* entry = control.GetLegend().GetEntry(0);
    // The height of the entry with its class rows, the measure for both commands that follow.
    const int withClasses = entry->PreferredExtent(Qt::Vertical);
    // The place is taken while the box is there. Later the same pixel is read to see whether it
    // has gone.
    const QPoint firstBox = static_cast<LayerControl*>(entry)->ClassBox(0).center();
    const QColor firstClass = QColor::fromRgb(ToArgb(LayerOf(view).GetActiveTheme()->GetClassification().ColorOf(0)));
    EXPECT_EQ(Pixel(view, firstBox.x(), firstBox.y()), firstClass);
    ASSERT_TRUE(Command(view, ToolButtonID::DetailsNone));
    DrawAll(view);
    EXPECT_LT(entry->PreferredExtent(Qt::Vertical), withClasses);
    EXPECT_EQ(Pixel(view, firstBox.x(), firstBox.y()), QColor(Qt::white));
    ASSERT_TRUE(Command(view, ToolButtonID::DetailsActive));
    DrawAll(view);
    EXPECT_EQ(entry->PreferredExtent(Qt::Vertical), withClasses);
    EXPECT_EQ(Pixel(view, firstBox.x(), firstBox.y()), firstClass);

    // The scale bar hides and shows again.
    const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
    // Black pixels in the scale bar's area stand for its texts and dark parts. The grid's colours
    // behind the area give no black, as the check with the bar switched off confirms.
    auto blackIn = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += Pixel(view, x, y) == QColor(Qt::black);
        return n;
    };
    ASSERT_GT(blackIn(bar), 20);
    const QRect area = port.GetAbsDeviceRect();
    EXPECT_EQ(bar, QRect(area.right() + 1 - ScaleBar::c_Width, area.bottom() + 1 - ScaleBar::c_Height,
                         ScaleBar::c_Width, ScaleBar::c_Height))
        << "the lower right corner";
    // A row at five twelfths of the height runs through the bar itself, between the labels above
    // and the totals below.
    int red = 0;
    for (int x = bar.left(); x <= bar.right(); ++x)
        red += Pixel(view, x, bar.top() + ScaleBar::c_Height * 5 / 12) == QColor(Qt::red);
    EXPECT_GT(red, 20) << "black and red alternate along the bar";
    ASSERT_TRUE(Command(view, ToolButtonID::ScaleBarOff));
    DrawAll(view);
    EXPECT_EQ(blackIn(bar), 0);
    ASSERT_TRUE(Command(view, ToolButtonID::ScaleBarOn));
    DrawAll(view);
    EXPECT_GT(blackIn(bar), 20);

    // The needle follows the mouse over the drawing, as an overlay.
    ASSERT_TRUE(Command(view, ToolButtonID::NeedleOn));
    const QPoint at = port.GetAbsDeviceRect().center();
    // The mouse moves without a button, as when a user only points.
    Send(Host(view), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    // A deep copy, so that painting the overlay into it leaves the view's own image untouched for
    // the comparison.
    QImage shown = view->GetImage().copy();
    {
        QPainter p(&shown);
        // Overlays are painted in the paint event over the finished picture, which is why they are
        // not in the view's image.
        view->PaintOverlays(p);
    }
    // One place on the horizontal line, near the left edge, and one on the vertical line, near the
    // top, both far from the mouse.
    for (QPoint q :
         {QPoint(port.GetAbsDeviceRect().left() + 3, at.y()), QPoint(at.x(), port.GetAbsDeviceRect().top() + 3)})
        EXPECT_NE(shown.pixelColor(q), view->GetImage().pixelColor(q)) << q.x() << "," << q.y();
    // A place off both lines, to show that the overlay changes the two lines and not the whole
    // area.
    EXPECT_EQ(shown.pixelColor(at + QPoint(7, 9)), view->GetImage().pixelColor(at + QPoint(7, 9)));
    ASSERT_TRUE(Command(view, ToolButtonID::NeedleOff));
    QImage plain = view->GetImage().copy();
    {
        QPainter p(&plain);
        view->PaintOverlays(p);
    }
    // With the needle off the overlay paints nothing, so the copy stays equal to the image.
    EXPECT_EQ(plain, view->GetImage());
}

// Zooms by a rubber band, a click, the limit, the other tool and the wheel. Each part starts from
// the region that the one before it left, unless a command resets it.
TEST_F(MapViewTest, ZoomByToolAndWheel) {
    // Cells of ten units: the world is 100 by 100, so halving the region several times stays above
    // the least extent.
    AbstrUnit* unit = GridUnit("vwrGridUnitZ", 10, 10, 100, 0, 10);
    AbstrDataItem* grid = Attr<UInt8>("vwrGridZ", unit, std::vector<UInt8>(100, 3));
    KEL_DataView* view = MapView();
    // Chosen while the view is still empty; the tool must be kept when the first layer comes.
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomIn2));
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    ViewPort& port = PortOf(view);
    HostWidget* host = Host(view);
    // A rubber band dragged up and to the left shows while dragging and zooms to its rectangle all the same. Such
    // a band has no area of its own, so the caret inverts all that will come into view, the band included.
    QPoint a = DeviceOf(view, DPoint(60, 20)), b = DeviceOf(view, DPoint(20, 60));
    // Pressed at the lower right, (20, 60), and moved to the upper left, (60, 20), so the two
    // corners are in the opposite order of a usual drag.
    Send(host, QEvent::MouseButtonPress, b, Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseMove, a, Qt::NoButton, Qt::LeftButton);
    QImage banded = view->GetImage().copy();
    {
        QPainter p(&banded);
        view->PaintOverlays(p);
    }
    const QRegion caret = RoiCaretRegion(b, a, port.GetAbsDeviceRect());
    ASSERT_FALSE(caret.isEmpty());
    // The middle of one of the rectangles that make up the caret's region, and so a place that it
    // surely covers.
    const QPoint onCaret = caret.begin()->center();
    EXPECT_NE(banded.pixelColor(onCaret), Pixel(view, onCaret.x(), onCaret.y())) << "the caret shows";
    const QPoint inBand = QRect(a, b).normalized().center();
    EXPECT_NE(banded.pixelColor(inBand), Pixel(view, inBand.x(), inBand.y())) << "the band itself is inverted too";
    Send(host, QEvent::MouseButtonRelease, a, Qt::LeftButton, Qt::NoButton);
    const WorldRect roi = port.GetROI();
    // Half a unit of tolerance covers the rounding of the four sides to whole pixels.
    EXPECT_NEAR(roi.first.first, 20, 0.5);
    EXPECT_NEAR(roi.second.first, 60, 0.5);
    EXPECT_NEAR(roi.first.second, 20, 0.5);
    EXPECT_NEAR(roi.second.second, 60, 0.5);
    EXPECT_EQ(view->GetController(), nullptr) << "the tool ended with its release";

    // A click zooms in to half the region, centred on the clicked point.
    const QPoint clicked = DeviceOf(view, DPoint(30, 50));
    const DPoint clickedWorld = port.DeviceToWorld(clicked);
    // The release lies 4 pixels from the press in both directions, too little for a drag. The new
    // centre must be this place and not the pressed one.
    const DPoint released = port.DeviceToWorld(clicked + QPoint(4, -4));
    Send(host, QEvent::MouseButtonPress, clicked, Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseButtonRelease, clicked + QPoint(4, -4), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(port.GetROI().second.second - port.GetROI().first.second, 0.5 * (roi.second.second - roi.first.second),
                1e-9);
    EXPECT_NEAR(0.5 * (port.GetROI().first.second + port.GetROI().second.second), released.second, 1e-9)
        << "a move under 5 pixels is still a click";
    // The two places must differ, or the check above could not tell which of them was taken.
    EXPECT_NE(released, clickedWorld);

    // No closer than 10 world units across.
    port.SetROI({{50, 50}, {51, 51}});
    EXPECT_DOUBLE_EQ(port.GetROI().second.first - port.GetROI().first.first, 10);

    ASSERT_TRUE(Command(view, ToolButtonID::ZoomOut2));
    // The scale before the click. A region twice as large means half the pixels per unit.
    const double zoomedIn = port.Scale();
    Send(host, QEvent::MouseButtonPress, port.GetAbsDeviceRect().center(), Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseButtonRelease, port.GetAbsDeviceRect().center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(port.Scale(), zoomedIn / 2) << "a click of the zoom-out tool halves the scale";
    const WorldRect zoomedOut = port.GetROI();
    // Five pixels down and none across, too little for a rectangle but too much for a click.
    Drag(host, port.GetAbsDeviceRect().center(), port.GetAbsDeviceRect().center() + QPoint(0, 5));
    EXPECT_EQ(port.GetROI(), zoomedOut) << "a drag of 5 pixels zooms nothing";

    ASSERT_TRUE(Command(view, ToolButtonID::ZoomAllLayers));
    const double before = port.Scale();
    // Sends a turn of the wheel at the centre of the map, where zooming keeps the centre in place
    // anyway.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(port.GetAbsDeviceRect().center()), QPointF(), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        host->event(&e);
    };
    wheel(60);
    EXPECT_DOUBLE_EQ(port.Scale(), before) << "half a notch does nothing yet";
    // The second half completes the notch: the turns are added up until they reach 120.
    wheel(60);
    EXPECT_DOUBLE_EQ(port.Scale(), before * 2);
    wheel(-120);
    EXPECT_DOUBLE_EQ(port.Scale(), before);
    // Two notches at once zoom in by four around the centre, wherever the mouse is.
    const WorldRect whole = port.GetROI();
    QWheelEvent twoNotches(QPointF(port.GetAbsDeviceRect().topLeft() + QPoint(5, 5)), QPointF(), QPoint(),
                           QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    host->event(&twoNotches);
    EXPECT_DOUBLE_EQ(port.Scale(), before * 4);
    // The sum of the two borders is twice the centre, so equal sums mean that the centre did not
    // move although the mouse was in a corner.
    EXPECT_DOUBLE_EQ(port.GetROI().first.first + port.GetROI().second.first, whole.first.first + whole.second.first);
    EXPECT_DOUBLE_EQ(port.GetROI().first.second + port.GetROI().second.second,
                     whole.first.second + whole.second.second);
    DrawAll(view);
}

// A zoom-in drag zooms to the rectangle between the press and the release point, not a pixel more: the same one
// whichever way it was dragged, also for a drag just long enough not to be a click.
TEST_F(MapViewTest, AZoomInDragZoomsToTheRectangleBetweenPressAndRelease) {
    // A world 10000 units wide. Even a drag of 5 pixels then covers more than the least extent of
    // 10 units, which would otherwise widen the region.
    AbstrUnit* unit = GridUnit("vwrGridUnitZd", 10, 10, 10000, 0, 1000);
    AbstrDataItem* grid = Attr<UInt8>("vwrGridZd", unit, std::vector<UInt8>(100, 3));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomIn2));
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    ViewPort& port = PortOf(view);
    HostWidget* host = Host(view);
    // Well inside the map, with room for the longest drag to the right and downwards.
    const QPoint origin = port.GetAbsDeviceRect().topLeft() + QPoint(60, 50);
    struct Case {
        QPoint from, to;
    };
    // The first two drags cover one rectangle in opposite directions. The third is just longer
    // than a click, and the last runs up and to the right.
    for (const Case& c : {Case{origin, origin + QPoint(40, 24)}, Case{origin + QPoint(40, 24), origin},
                          Case{origin, origin + QPoint(5, 7)}, Case{origin + QPoint(0, 30), origin + QPoint(30, 0)}}) {
        ASSERT_TRUE(Command(view, ToolButtonID::ZoomAllLayers));
        DrawAll(view);
        // Taken before the drag, because the zoom changes the transformation they are computed
        // with.
        const DPoint a = port.DeviceToWorld(QPointF(c.from)), b = port.DeviceToWorld(QPointF(c.to));
        // The size of a pixel in world units, so that the tolerance below is a thousandth of a
        // pixel at this scale.
        const double pixel = 1 / std::abs(port.Scale());
        Drag(host, c.from, c.to);
        const WorldRect roi = port.GetROI();
        EXPECT_NEAR(roi.first.first, std::min(a.first, b.first), 1e-3 * pixel) << c.from.x() << "," << c.to.x();
        EXPECT_NEAR(roi.second.first, std::max(a.first, b.first), 1e-3 * pixel) << c.from.x() << "," << c.to.x();
        EXPECT_NEAR(roi.first.second, std::min(a.second, b.second), 1e-3 * pixel) << c.from.x() << "," << c.to.x();
        EXPECT_NEAR(roi.second.second, std::max(a.second, b.second), 1e-3 * pixel) << c.from.x() << "," << c.to.x();
    }
    DrawAll(view);
}

/// Chooses the menu entry whose caption is s_Wanted, recording all captions.
QString s_Wanted;
// All captions of the last menu, in order. `HasCaption` and the cases read it after the menu has
// closed.
std::vector<QString> s_Captions;
// Takes the place of the menu window: it notes what is offered and answers the index of the wanted
// entry, or -1 to choose nothing, as when a user closes the menu.
int ChooseWanted(const MenuData& menu) {
    s_Captions.clear();
    int chosen = -1;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        s_Captions.push_back(menu.items[i].caption);
        if (menu.items[i].caption == s_Wanted)
            chosen = int(i);
    }
    return chosen;
}

// Opens the context menu by the right mouse button with a chooser in place of the window, then
// tests the keys that the view handles and those it leaves to the host's menus.
TEST_F(MapViewTest, ContextMenusAndKeys) {
    AbstrDataItem* grid = Grid("vwrGridUnitM", "vwrGridM");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ViewPort& port = PortOf(view);
    HostWidget* host = Host(view);
    // The chooser is shared by all views, so the former one is kept and put back once the menus
    // are done.
    auto previous = DataView::SetMenuChooser(&ChooseWanted);
    s_Wanted = QStringLiteral("Zoom &1 Grid to 1 Pixel");
    s_Captions.clear();
    auto centreOf = [](const WorldRect& r) {
        return DPoint((r.first.first + r.second.first) / 2, (r.first.second + r.second.second) / 2);
    };
    // The centre from before the zoom, which the command must keep.
    const DPoint centre = centreOf(port.GetROI());
    Send(host, QEvent::MouseButtonPress, port.GetAbsDeviceRect().center(), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(s_Captions.empty()) << "the press alone opens no menu";
    Send(host, QEvent::MouseButtonRelease, port.GetAbsDeviceRect().center(), Qt::RightButton, Qt::NoButton);
    EXPECT_NE(std::find(s_Captions.begin(), s_Captions.end(), QStringLiteral("vwrGridM")), s_Captions.end())
        << "the layer's entries are below its caption";
    EXPECT_DOUBLE_EQ(port.Scale(), 1.0) << "one cell of one world unit per pixel";
    // The region keeps its centre; used again, the command changes nothing.
    for (int use = 1; use <= 2; ++use) {
        // The second round chooses the same entry on a map that is at the wanted scale already.
        EXPECT_NEAR(centreOf(port.GetROI()).first, centre.first, 1e-9) << use;
        EXPECT_NEAR(centreOf(port.GetROI()).second, centre.second, 1e-9) << use;
        Send(host, QEvent::MouseButtonPress, port.GetAbsDeviceRect().center(), Qt::RightButton, Qt::RightButton);
        Send(host, QEvent::MouseButtonRelease, port.GetAbsDeviceRect().center(), Qt::RightButton, Qt::NoButton);
    }
    DataView::SetMenuChooser(previous);

    const WorldRect roi = port.GetROI();
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    host->event(&left);
    // Pixels are turned into world units by the scale: at one pixel a unit, 20 pixels are 20
    // units.
    EXPECT_NEAR(port.GetROI().first.second, roi.first.second - 20 / port.Scale(), 1e-9)
        << "the arrow moves the map 20 pixels";
    QKeyEvent farLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    host->event(&farLeft);
    // Both steps are counted from the first region: 20 pixels for the plain key and 100 more with
    // Shift.
    EXPECT_NEAR(port.GetROI().first.second, roi.first.second - 120 / port.Scale(), 1e-9) << "and 100 with Shift";
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Plus, Qt::KeypadModifier);
    // Qt makes events as accepted. Without this line the check below would pass even if nobody
    // handled the event.
    shortcut.ignore();
    host->event(&shortcut);
    EXPECT_TRUE(shortcut.isAccepted()) << "keys of the view beat the menus' shortcuts";
    // The first three are keys of the view. Ctrl+Q is none of them, so it must stay unaccepted and
    // go on to the host's shortcuts.
    for (auto [key, mods, used] : {std::tuple{Qt::Key_L, Qt::KeyboardModifiers(Qt::ControlModifier), true},
                                   std::tuple{Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, true},
                                   std::tuple{Qt::Key_G, Qt::KeyboardModifiers(Qt::ControlModifier), true},
                                   std::tuple{Qt::Key_Q, Qt::KeyboardModifiers(Qt::ControlModifier), false}}) {
        QKeyEvent e(QEvent::ShortcutOverride, key, mods);
        e.ignore();
        host->event(&e);
        EXPECT_EQ(e.isAccepted(), used) << key;
    }
    // Ctrl+L zooms to all layers.
    port.SetROI({{92, 2}, {94, 4}});
    // The region was narrowed just before, so that going back to the whole grid is visible.
    QKeyEvent all(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
    host->event(&all);
    ExpectRegion(port.GetROI(), WithGridMargin(WorldRect{{90, 0}, {100, 10}}, port));
}

/// A container that notes each key it is offered and takes one key.
class KeyTaker : public LayoutContainer {
public:
    // `asked` is one list for all objects of a case, kept by reference, so it shows the order in
    // which they were offered a key. It must live longer than they do.
    KeyTaker(GraphicObject* owner, std::string name, std::vector<std::string>& asked, int takes)
        : LayoutContainer(owner, Qt::Horizontal), m_Name(std::move(name)), m_Asked(asked), m_Takes(takes) {}
    // Notes the question before it answers. A key that is not taken is therefore recorded as well,
    // and goes on to the owner.
    bool OnKeyDown(UInt32 key) override {
        m_Asked.push_back(m_Name);
        return int(key) == m_Takes;
    }

private:
    std::string m_Name;
    std::vector<std::string>& m_Asked;
    int m_Takes;
};

// Builds a small tree of containers that tell when they are asked and presses keys with different
// active objects. The order of names in the list shows the way a key takes.
TEST_F(MapViewTest, KeysGoToTheActiveObjectFirstAndThenUpItsOwners) {
    // Declared before the view and the containers, so that it ends after them.
    std::vector<std::string> asked;
    DataView view(m_Context);
    view.Resize(QSize(400, 100));
    // outer { sibling, middle { inner, other } }, side by side.
    auto outer = std::make_unique<KeyTaker>(nullptr, "outer", asked, Qt::Key_A);
    // The container takes the new entry over and hands back a plain pointer, which stays valid as
    // long as the entry is in its container.
    auto* sibling = static_cast<KeyTaker*>(
        outer->InsertEntry(std::make_unique<KeyTaker>(outer.get(), "sibling", asked, Qt::Key_A)));
    auto* middle =
        static_cast<KeyTaker*>(outer->InsertEntry(std::make_unique<KeyTaker>(outer.get(), "middle", asked, Qt::Key_B)));
    auto* inner =
        static_cast<KeyTaker*>(middle->InsertEntry(std::make_unique<KeyTaker>(middle, "inner", asked, Qt::Key_A)));
    auto* other =
        static_cast<KeyTaker*>(middle->InsertEntry(std::make_unique<KeyTaker>(middle, "other", asked, Qt::Key_A)));
    // Kept before the ownership moves to the view in the next line, after which `outer` is empty.
    KeyTaker* top = outer.get();
    view.SetContents(std::move(outer), true);
    auto press = [&](int key) {
        // Each press starts with an empty list, so the names that are found belong to this key
        // alone.
        asked.clear();
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return view.DispatchEvent(&e);
    };
    auto click = [&](GraphicObject* at) {
        // The middle of the object in the window. It therefore has to be laid out and visible when
        // it is clicked.
        const QPointF p = at->GetAbsDeviceRect().center();
        QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        view.DispatchEvent(&down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        view.DispatchEvent(&up);
    };
    auto activeFlags = [&] {
        // One digit for each object, in the order outer, sibling, middle, inner, other.
        std::string flags;
        for (const GraphicObject* o : {(GraphicObject*)top, (GraphicObject*)sibling, (GraphicObject*)middle,
                                       (GraphicObject*)inner, (GraphicObject*)other})
            flags += o->IsActive() ? '1' : '0';
        return flags;
    };

    EXPECT_TRUE(press(Qt::Key_A));
    EXPECT_EQ(asked, (std::vector<std::string>{"outer"})) << "without an active object the contents have the key";

    view.Activate(inner);
    // The digits say that outer, middle and inner are active: the object itself and the owners up
    // to the top.
    EXPECT_EQ(activeFlags(), "10110") << "the whole chain of the first active object gains the state";
    EXPECT_TRUE(press(Qt::Key_A));
    EXPECT_EQ(asked, (std::vector<std::string>{"inner"})) << "the active object takes it before its owners";
    // The inner object does not take B; its owner does, so the key stops there and outer is not
    // asked.
    EXPECT_TRUE(press(Qt::Key_B));
    EXPECT_EQ(asked, (std::vector<std::string>{"inner", "middle"}));
    EXPECT_FALSE(press(Qt::Key_C));
    EXPECT_EQ(asked, (std::vector<std::string>{"inner", "middle", "outer"})) << "objects off the chain are not asked";

    view.Activate(other);
    // Outer and middle own both the old and the new object and stay active. Only inner changes
    // places with other.
    EXPECT_EQ(activeFlags(), "10101") << "the common owner keeps its state";
    view.Activate(sibling);
    EXPECT_EQ(activeFlags(), "11000");
    press(Qt::Key_C);
    EXPECT_EQ(asked, (std::vector<std::string>{"sibling", "outer"}));

    // A hidden active object hands its state to its owner.
    sibling->SetIsVisible(false);
    // The key is where the hidden object is noticed: its owner is asked at once, and the state has
    // moved there as the checks below show.
    press(Qt::Key_C);
    EXPECT_EQ(asked, (std::vector<std::string>{"outer"}));
    EXPECT_EQ(view.CurrentActiveObject(), top);
    EXPECT_EQ(activeFlags(), "10000");
    sibling->SetIsVisible(true);
    // The layout is renewed, because the clicks below aim at the middle of the objects' areas.
    top->Arrange();

    // A left click activates the innermost object that it lands on; a click on the active object, or on one that
    // clicks do not activate, changes nothing.
    click(other);
    EXPECT_EQ(view.CurrentActiveObject(), other);
    EXPECT_EQ(activeFlags(), "10101");
    // A second click on the active object must leave the state alone instead of switching it off.
    click(other);
    EXPECT_EQ(view.CurrentActiveObject(), other);
    // From here on inner is passed over by clicks, and the click on it must not fall to middle,
    // its owner, either.
    inner->Set(GraphicFlag::NotActivatedByClick);
    click(inner);
    EXPECT_EQ(view.CurrentActiveObject(), other);
    click(sibling);
    EXPECT_EQ(view.CurrentActiveObject(), sibling);
    EXPECT_EQ(activeFlags(), "11000");

    // When the active object goes, the owner that is left takes the keys.
    view.Activate(other);
    // Takes out inner and other, the active object among them. The pointers to the two are not
    // used after this.
    middle->RemoveAllEntries();
    press(Qt::Key_C);
    EXPECT_EQ(asked, (std::vector<std::string>{"middle", "outer"}));
    EXPECT_EQ(view.CurrentActiveObject(), middle);
    view.Activate(sibling);
    // Checks two objects by name. `activeFlags` reads all five and cannot be used after two of
    // them were removed.
    EXPECT_EQ(std::string(1, middle->IsActive() ? '1' : '0') + (sibling->IsActive() ? '1' : '0'), "01");
}

// Stores a view, looks at the items that this left in the tree, spoils the stored settings in two
// ways and opens them again.
TEST_F(MapViewTest, StoredViewComesBack) {
    AbstrDataItem* grid = Grid("vwrGridUnitS", "vwrGridS");
    AbstrUnit* domain = Domain("vwrStoredDomain", 2);
    Mapped(Polygons("vwrStoredGeometry", domain, {Square(91, 1, 3), Square(95, 5, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrStoredValues", domain, {1, 2});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    // One layer is hidden, so that a state other than the usual one has to come back.
    LayerOf(view, 0).SetIsVisible(false);
    PortOf(view).SetROI({{90, 1}, {100, 13}});
    VWR_DataView_StoreDesktopData(view);
    TreeItem* portContext = m_Context->GetSubTreeItemByID(TokenID("ViewPort"));
    ASSERT_TRUE(portContext);
    // The name speaks of the top, but the item holds the lower row together with the left column.
    EXPECT_EQ(ReadParam<DPoint>(portContext, "RoiTopLeft"), DPoint(90, 1)) << "the lower corner as (row, col)";
    EXPECT_EQ(ReadParam<DPoint>(portContext, "RoiBottomRight"), DPoint(100, 13));
    TreeItem* layers = portContext->GetSubTreeItemByID(TokenID("Contents"));
    ASSERT_TRUE(layers);
    // The items are named after the class of the layer with a number, which counts for each class
    // by itself: both layers here have 0.
    EXPECT_TRUE(layers->GetSubTreeItemByID(TokenID("GridLayer0")));
    EXPECT_TRUE(layers->GetSubTreeItemByID(TokenID("GraphicPolygonLayer0")));
    // A class without layer and a layer whose item was lost are skipped on loading.
    TreeItem* odd = layers->CreateItem(TokenID("vwrOddLayer"));
    // The entry names a class that does not exist, while the item it refers to is a good one.
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(odd, "NoSuchLayer");
    WriteParam<SharedStr>(odd, "ThemeAttr", SharedStr("/vwrGridS"));
    TreeItem* lost = layers->CreateItem(TokenID("GridLayer1"));
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(lost, "GridLayer");
    // The other way round: a known class, but no item to show. Loading must pass over both.
    WriteParam<SharedStr>(lost, "ThemeAttr", SharedStr(""));

    // The last argument 0 asks for the stored settings to be read, where 1 makes a new view.
    KEL_DataView* restored = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr);
    m_Views.push_back(restored);
    // Four entries are stored, of which the two real layers come back, in their old order.
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 2u);
    EXPECT_EQ(LayerOf(restored, 0).GetKind(), LayerKind::Grid);
    EXPECT_FALSE(LayerOf(restored, 0).IsVisible());
    EXPECT_EQ(LayerOf(restored, 1).GetKind(), LayerKind::Polygon);
    EXPECT_TRUE(LayerOf(restored, 1).GetActiveTheme()->IsClassified());
    EXPECT_EQ(PortOf(restored).GetROI(), PortOf(view).GetROI());
}

// The classes that a map made itself from the values of a layer come back with a stored view as made from the
// values as they are then: the stored breaks of the old values would put every cell of values ten times as large in
// the last class, under a legend that tells the old range. Classes that someone changed come back as they were.
TEST_F(MapViewTest, AStoredViewMakesTheClassesThatTheMapMadeAgainFromTheValuesAsTheyAreNow) {
    // Shows a grid, closes the view, changes the values and opens the view again, twice: with
    // classes that nobody touched and with a break that was set by hand.
    AbstrDataItem* grid = NumberGrid("vwrGridUnitRemade", "vwrGridRemade");
    auto scaleValues = [&](Float64 factor) {
        // All cells are written anew, each with its row plus column times the factor. The order
        // from small to large stays the same, so each cell can keep its class.
        DataWriteLock lock(grid, DwlType::NewPrimaryData);
        auto* cells = debug_valcast<Float64>(lock.operator->());
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                cells->SetIndexedValue(SizeT(r) * 10 + SizeT(c), Float64(r + c) * factor);
        lock.Commit();
    };
    auto cellColours = [&](KEL_DataView* view) {
        // The colours of all hundred cells in reading order, so that two views can be compared as
        // a whole.
        std::vector<QRgb> colours;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                const QPoint p = DeviceOf(view, DPoint(100 - r - 0.5, c + 0.5));
                colours.push_back(Pixel(view, p.x(), p.y()).rgb());
            }
        return colours;
    };
    // Returns a copy of the breaks, which stays valid when the view they came from is destroyed.
    auto breaksOf = [](KEL_DataView* view) { return LayerOf(view).GetActiveTheme()->GetClassification().breaks; };
    // The view is stored and closed, as when the desktop is left: no view follows the values meanwhile.
    auto storeAndRestore = [&](KEL_DataView* view, Float64 factor) {
        // The order matters: the settings are stored while the view exists, its host goes before
        // the view does, and it leaves the fixture's list so that it is not destroyed a second
        // time at the end.
        VWR_DataView_StoreDesktopData(view);
        std::erase_if(m_Hosts, [&](const std::unique_ptr<HostWidget>& h) { return h->m_View == view; });
        std::erase(m_Views, view);
        VWR_DataView_Destroy(view);
        // Between closing and opening. No view is there that could take over the new values by
        // itself.
        scaleValues(factor);
        KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
        DrawAll(restored);
        return restored;
    };
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    const std::vector<Float64> made = breaksOf(view);
    ASSERT_EQ(made.size(), 8u);
    const std::vector<QRgb> shown = cellColours(view);
    // Different colours at the two ends, so that equal lists later mean more than a map of one
    // colour.
    ASSERT_NE(shown.front(), shown.back());
    ASSERT_TRUE(LayerOf(view).GetActiveTheme()->GetClassificationItems().breaks) << "the classes live in items";

    KEL_DataView* restored = storeAndRestore(view, 10);
    const std::vector<Float64> remade = breaksOf(restored);
    ASSERT_EQ(remade.size(), made.size());
    // Breaks such as 5 and 7 become 50 and 70, as made from the new values. Breaks taken from the
    // store would still be 5 and 7.
    for (SizeT i = 0; i != made.size(); ++i)
        EXPECT_DOUBLE_EQ(remade[i], made[i] * 10) << i;
    EXPECT_EQ(cellColours(restored), shown) << "each cell keeps its class";

    // A break set as the palette editor sets it is a choice: it comes back as it was, with the values of then.
    const AbstrDataItem* items = LayerOf(restored).GetActiveTheme()->GetClassificationItems().breaks;
    ASSERT_TRUE(items);
    {
        DataWriteLock lock(const_cast<AbstrDataItem*>(items), DwlType::UpdatePrimaryData);
        // The last break goes from 170 to 150. Writing it into the item is what marks the set as
        // chosen by someone.
        lock->SetValueAsFloat64(7, 150);
        lock.Commit();
    }
    DrawAll(restored);
    // The view has taken the new break over before it is stored.
    ASSERT_DOUBLE_EQ(breaksOf(restored)[7], 150);
    KEL_DataView* chosen = storeAndRestore(restored, 1);
    const std::vector<Float64> kept = breaksOf(chosen);
    ASSERT_EQ(kept.size(), remade.size());
    // The values are back at 0 to 18, yet the breaks stay at the larger range: the changed one at
    // 150 and the second at 50, where classes made anew would have 5.
    EXPECT_DOUBLE_EQ(kept[7], 150);
    EXPECT_DOUBLE_EQ(kept[1], remade[1]);
}

// Adds layers with 32 and 33 entries in their legends, just on and just over the limit, and
// follows which palettes are open after each step.
TEST_F(MapViewTest, ShortPalettesOpenAloneWhileLongOnesAndLongGroupsStayClosed) {
    // Colour values show as they are: the length of the legend entry is the number of features.
    auto colours = [&](const std::string& name, int n) {
        AbstrUnit* domain = Domain((name + "Domain").c_str(), n);
        std::vector<DPolygon> polys;
        polys.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            // Eight squares to a column, from row 90 upwards; square 32 is the first of the fifth
            // column.
            const int col = i / 8;
            polys.push_back(Square(90 + i % 8, col, 0.5));
        }
        Mapped(Polygons((name + "Geometry").c_str(), domain, polys));
        AbstrDataItem* fills =
            Attr<UInt32>(name.c_str(), domain, std::vector<UInt32>(std::size_t(n), MakeStoredColor(0, 0, 255)));
        // The mark makes the numbers colours to fill with, not values to classify. Each feature
        // then has a line of its own in the legend.
        SetDialogType(fills, "BrushColor");
        return fills;
    };
    KEL_DataView* view = MapView({800, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, colours("vwrShortPalette", 32)));
    EXPECT_TRUE(LayerOf(view, 0).DetailsVisible()) << "32 entries open";
    // Besides being open, a layer has a second property: whether its details stay closed when it
    // is shown again.
    EXPECT_FALSE(LayerOf(view, 0).DetailsStayHidden());
    ASSERT_TRUE(VWR_DataView_AddItem(view, colours("vwrLongPalette", 33)));
    EXPECT_FALSE(LayerOf(view, 1).DetailsVisible()) << "33 entries stay closed";
    EXPECT_TRUE(LayerOf(view, 1).DetailsStayHidden());
    EXPECT_TRUE(LayerOf(view, 0).DetailsVisible()) << "a closed newcomer leaves the others as they were";
    // A short palette opens alone: the others close.
    ASSERT_TRUE(VWR_DataView_AddItem(view, NumberGrid("vwrGridUnitShort", "vwrGridShort")));
    EXPECT_TRUE(LayerOf(view, 2).DetailsVisible());
    EXPECT_FALSE(LayerOf(view, 0).DetailsVisible());
    // Opened by command, the long one closes again when it is hidden and shown.
    ASSERT_TRUE(Command(view, ToolButtonID::DetailsAll));
    EXPECT_TRUE(LayerOf(view, 1).DetailsVisible());
    // Hiding closes the details of a layer. Showing it opens them again, except for a layer whose
    // details stay hidden.
    LayerOf(view, 1).SetIsVisible(false);
    LayerOf(view, 1).SetIsVisible(true);
    EXPECT_FALSE(LayerOf(view, 1).DetailsVisible());
    EXPECT_TRUE(LayerOf(view, 0).DetailsVisible());

    // A stored view brings back what shows, and the long palette still closes when it is shown again.
    ASSERT_TRUE(Command(view, ToolButtonID::DetailsAll));
    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {800, 300}, false);
    // Storing took place with all three open, so the first check below tells what was stored and
    // the later ones what the layer's own rule does.
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 3u);
    EXPECT_TRUE(LayerOf(restored, 1).DetailsVisible());
    EXPECT_TRUE(LayerOf(restored, 1).DetailsStayHidden());
    EXPECT_FALSE(LayerOf(restored, 0).DetailsStayHidden());
    LayerOf(restored, 1).SetIsVisible(false);
    LayerOf(restored, 1).SetIsVisible(true);
    EXPECT_FALSE(LayerOf(restored, 1).DetailsVisible());
}

// Makes the lower layer the active one, which is not what adding leaves behind, and expects the
// same layer to be active after storing and opening.
TEST_F(MapViewTest, TheActiveLayerIsKeptWithTheView) {
    AbstrDataItem* grid = Grid("vwrGridUnitActive", "vwrGridActive");
    AbstrUnit* domain = Domain("vwrActiveDomain", 1);
    AbstrDataItem* points = Points("vwrActivePoints", domain, {{95, 5}});
    KEL_DataView* view = MapView({400, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    // The points were added last and would be active without this.
    PortOf(view).GetLayerSet().SetActiveLayer(&LayerOf(view, 0));
    VWR_DataView_StoreDesktopData(view);
    // The active one says so; an inactive one keeps the default and stores nothing.
    EXPECT_EQ(ReadParam<Bool>(LayerOf(view, 0).GetContext(), "Active"), std::optional<Bool>(true));
    // Nothing is stored for the state that a layer has anyway, which the missing item shows.
    EXPECT_EQ(LayerOf(view, 1).GetContext()->GetSubTreeItemByID(TokenID("Active")), nullptr);
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 400}, false);
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 2u);
    // The restored set must point to its own layer 0, not to the one of the first view.
    EXPECT_EQ(PortOf(restored).GetLayerSet().GetActiveLayer(), &LayerOf(restored, 0));
    EXPECT_FALSE(LayerOf(restored, 1).IsActive());
}

// Reads the stored setting straight from the tree after each change, without storing the view in
// between. At the end new views are opened from the settings as they stand.
TEST_F(MapViewTest, DetailsShownOrHiddenAreKeptAtOnce) {
    AbstrUnit* domain = Domain("vwrDetailsDomain", 2);
    Mapped(Polygons("vwrDetailsGeometry", domain, {Square(91, 1, 3), Square(95, 5, 3)}));
    AbstrDataItem* values = Attr<Float64>("vwrDetailsValues", domain, {1, 2});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    // Stored once at the start: this gives the layer the context into which later changes are
    // written.
    VWR_DataView_StoreDesktopData(view);
    GraphicLayer& layer = LayerOf(view);
    ASSERT_NE(layer.GetContext(), nullptr);
    // Reads the tree at each call and not the layer, so that it tells what a view opened now would
    // find.
    auto stored = [&] { return ReadParam<Bool>(layer.GetContext(), "DetailsVisible"); };
    ASSERT_TRUE(layer.DetailsVisible());
    // Closing the palette is kept without storing the desktop again; so is hiding the layer, which closes it,
    // and showing it, which opens it again.
    layer.ToggleDetails();
    EXPECT_EQ(stored(), std::optional<Bool>(false));
    layer.ToggleDetails();
    EXPECT_EQ(stored(), std::optional<Bool>(true));
    // One call changes two settings, since hiding a layer closes its details as well.
    layer.SetIsVisible(false);
    EXPECT_FALSE(layer.DetailsVisible());
    EXPECT_EQ(stored(), std::optional<Bool>(false));
    EXPECT_EQ(ReadParam<Bool>(layer.GetContext(), "Visible"), std::optional<Bool>(false));
    layer.SetIsVisible(true);
    EXPECT_TRUE(layer.DetailsVisible());
    EXPECT_EQ(stored(), std::optional<Bool>(true));
    // The legend follows: its palette hides with the details.
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    // The legend's height with the palette open, to be compared after it closes.
    const int open = legend.PreferredExtent(Qt::Vertical);
    // This leaves the details closed, which is what the restored view must show.
    layer.ToggleDetails();
    EXPECT_LT(legend.PreferredExtent(Qt::Vertical), open);
    // A view opened from the stored settings shows what was last chosen, with the aspect that the legend
    // explains; with a stored aspect without theme the geometry represents the layer.
    EXPECT_EQ(ReadParam<UInt32>(layer.GetContext(), "ActiveTheme"),
              std::optional<UInt32>(UInt32(AspectNr::BrushColor)));
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false);
    ASSERT_EQ(PortOf(restored).GetLayerSet().NrEntries(), 1u);
    EXPECT_FALSE(LayerOf(restored).DetailsVisible());
    EXPECT_EQ(LayerOf(restored).GetActiveAspect(), AspectNr::BrushColor);
    ASSERT_NE(layer.GetTheme(AspectNr::LabelText), nullptr) << "numbers label their polygons";
    // Written into the stored settings directly. The open views are not touched; the next view
    // that is opened reads it.
    WriteParam<UInt32>(layer.GetContext(), "ActiveTheme", UInt32(AspectNr::LabelText));
    EXPECT_EQ(LayerOf(OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false)).GetActiveAspect(),
              AspectNr::LabelText);
    // The layer has no font theme, so no theme becomes the active one.
    WriteParam<UInt32>(layer.GetContext(), "ActiveTheme", UInt32(AspectNr::SymbolFont));
    EXPECT_EQ(LayerOf(OpenView(m_Context, KEL_VWR_STYLE_MAP, {400, 360}, false)).GetActiveTheme(), nullptr);
}

// Runs the same steps with six and with seven background layers, on both sides of the limit for an
// open group.
TEST_F(MapViewTest, SevenBackgroundLayersMakeAClosedGroup) {
    for (SizeT count : {6u, 7u}) {
        std::string names;
        for (SizeT i = 0; i < count; ++i) {
            const std::string name = "vwrBack" + std::to_string(count) + "_" + std::to_string(i);
            // The names carry the count, as both rounds make their items in the same tree. Each
            // layer is one point on a domain of its own.
            Points(name.c_str(), Domain((name + "Domain").c_str(), 1), {{95, double(i)}});
            names += name + ";";
        }
        // The property lists the items by name, separated by semicolons. It is set on the world
        // unit before a view is opened, and replaces the list of the round before.
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogData"))->SetValueAsCharArray(m_World, names.c_str());
        const std::string main = "vwrBackMain" + std::to_string(count);
        KEL_DataView* view = MapView();
        AbstrDataItem* polygons = Polygons(main.c_str(), Domain((main + "Domain").c_str(), 1), {Square(91, 1, 3)});
        ASSERT_TRUE(VWR_DataView_AddItem(view, polygons));
        // The background lies at the bottom, so the group is entry 0 and the polygons come above
        // it.
        const LayerSet* group = PortOf(view).GetLayerSet().GetGroup(0);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->NrEntries(), count);
        EXPECT_EQ(group->DetailsVisible(), count <= 6) << count;
        EXPECT_EQ(group->DetailsStayHidden(), count > 6) << count;
        // So does the group of a stored view.
        TreeItem* context = m_Root->CreateItem(TokenID(("vwrBackContext" + std::to_string(count)).c_str()));
        // A context of its own for each round, so that what is stored here does not mix with the
        // other view or the other round.
        KEL_DataView* stored = OpenView(context, KEL_VWR_STYLE_MAP, {400, 300});
        ASSERT_TRUE(VWR_DataView_AddItem(stored, polygons));
        VWR_DataView_StoreDesktopData(stored);
        KEL_DataView* restored = OpenView(context, KEL_VWR_STYLE_MAP, {400, 300}, false);
        const LayerSet* restoredGroup = PortOf(restored).GetLayerSet().GetGroup(0);
        ASSERT_NE(restoredGroup, nullptr);
        EXPECT_EQ(restoredGroup->DetailsStayHidden(), count > 6) << count;
    }
}

/// Counts Qt's warnings of the painter while it lives.
class PainterWarnings {
public:
    // Installing a handler returns the one before it, which is kept to be put back. The count
    // starts at zero with each object.
    PainterWarnings() : m_Previous(qInstallMessageHandler(&Handle)) { s_Count = 0; }
    // Puts the former handler back, so that Qt's messages go their usual way again.
    ~PainterWarnings() { qInstallMessageHandler(m_Previous); }
    static int Count() { return s_Count; }

private:
    // Counts the texts that name the painter. While this handler is in place other messages are
    // taken in as well and go nowhere.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("QPainter"))
            ++s_Count;
    }
    // Static, as Qt calls the handler without an object.
    static inline int s_Count = 0;
    QtMessageHandler m_Previous;
};

// Opens a view with no host and no size, adds an item and draws, then gives it a size. The first
// half must be quiet and finish, the second must draw it all.
TEST_F(MapViewTest, AViewWithoutSizePaintsNothingUntilItGetsOne) {
    AbstrUnit* domain = Domain("vwrSizelessDomain", 1);
    AbstrDataItem* polygons = Polygons("vwrSizelessPolygons", domain, {Square(91, 1, 3)});
    KEL_DataView* view = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(view, nullptr);
    m_Views.push_back(view);
    {
        // The block limits the counting to the time in which the view has no size.
        const PainterWarnings warnings;
        ASSERT_TRUE(VWR_DataView_AddItem(view, polygons));
        // The number of passes stays below the limit given, so the drawing came to an end and did
        // not go round without progress.
        EXPECT_LT(DrawAll(view, 1000), 1000) << "a view without pixels is done at once";
        EXPECT_EQ(PainterWarnings::Count(), 0);
    }
    EXPECT_TRUE(view->GetImage().isNull());
    // Given a size, the view draws the whole of it.
    m_Hosts.push_back(std::make_unique<HostWidget>(view, QSize(400, 360)));
    // The old size in the event is empty, since the view had none.
    QResizeEvent resize(QSize(400, 360), QSize());
    Host(view)->event(&resize);
    DrawAll(view);
    // Row 91 is the lower edge of the square and column 2.5 its middle.
    const QPoint edge = DeviceOf(view, DPoint(91, 2.5));
    EXPECT_EQ(Pixel(view, edge.x(), edge.y()), QColor(0, 0, 255)) << "the polygon's outline";
}

// A view made narrower and taller while a region waits keeps only what lies inside its new size, and once drawn
// shows what a view opened at that size shows.
TEST_F(MapViewTest, AResizedViewDropsPendingAreasOutsideItAndDrawsAsAFreshOne) {
    // Leaves a region waiting, shrinks the window in one direction and stretches it in the other,
    // and checks the waiting area before and the picture after drawing.
    AbstrDataItem* squares = ManySquares("vwrResizeDomain", "vwrResizeSquares");
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, squares));
    DrawAll(view);
    // Columns 150 to 349. The new width of 200 cuts off most of it.
    view->InvalidateRect(QRect(150, 100, 200, 100));
    QResizeEvent resize(QSize(200, 500), QSize(400, 300));
    Host(view)->event(&resize);
    // All waiting regions joined, read before anything is drawn.
    const QRegion pending = view->GetRegionStack().AllRegions();
    EXPECT_FALSE(pending.isEmpty());
    EXPECT_TRUE(QRegion(0, 0, 200, 500).contains(pending.boundingRect())) << "nothing right of the new width";
    EXPECT_TRUE(pending.contains(QRect(150, 300, 50, 200))) << "the strip below the old height";
    DrawAll(view);
    EXPECT_TRUE(view->GetRegionStack().empty());
    ASSERT_EQ(view->GetImage().size(), QSize(200, 500));

    KEL_DataView* fresh = MapView({200, 500});
    ASSERT_TRUE(VWR_DataView_AddItem(fresh, squares));
    // The same world region in both, so that the comparison is about the resizing and not about
    // the zoom.
    PortOf(fresh).SetROI(PortOf(view).GetROI());
    DrawAll(fresh);
    // The whole window, legend included, as both views show the same item.
    EXPECT_EQ(view->GetImage(), fresh->GetImage());
}

// Lists background items on the world unit and adds one ordinary item. The case then follows the
// group that results through the picture, the legend, the overview and a stored view.
TEST_F(MapViewTest, TheWorldUnitsDialogDataBringsBackgroundLayersOnce) {
    // The items are only made and not added. The view finds them through their names in the
    // property below.
    Grid("vwrGridUnitBack", "vwrBackGrid");
    AbstrUnit* pointDomain = Domain("vwrBackPointDomain", 1);
    Points("vwrBackPoints", pointDomain, {{99, 9}});
    AbstrUnit* domain = Domain("vwrBackDomain", 1);
    AbstrDataItem* polygons = Polygons("vwrBackPolygons", domain, {Square(91, 1, 3)});
    // Names that find nothing, the added item itself and a unit are skipped.
    TreeItem::GetStaticClass()
        ->FindPropDef(TokenID("DialogData"))
        ->SetValueAsCharArray(m_World, "vwrBackGrid; vwrNothingHere;vwrBackPolygons;vwrBackDomain;vwrBackPoints");
    KEL_DataView* view = MapView({800, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, polygons));
    DrawAll(view);
    SavePicture(view, "background");
    // The two background layers form the group "Background" beneath the polygons.
    LayerSet& layers = PortOf(view).GetLayerSet();
    // One group and one layer: the group counts as a single entry, whatever it holds.
    ASSERT_EQ(layers.NrEntries(), 2u);
    LayerSet* group = layers.GetGroup(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCaption(), QStringLiteral("Background"));
    ASSERT_EQ(group->NrEntries(), 2u);
    EXPECT_EQ(group->GetLayer(0)->GetKind(), LayerKind::Grid);
    EXPECT_EQ(group->GetLayer(1)->GetKind(), LayerKind::Point);
    EXPECT_EQ(LayerOf(view, 1).GetKind(), LayerKind::Polygon);
    EXPECT_EQ(layers.GetActiveLayer(), &LayerOf(view, 1));
    // The grid shows beside the polygon, which lies on top of it, and the map's extent includes the group.
    const QPoint cell = DeviceOf(view, DPoint(97.5, 6.5));
    // Cell (2, 6) holds 8 and lies outside the polygon, which covers (91, 1) to (94, 4).
    EXPECT_EQ(Pixel(view, cell.x(), cell.y()), ClassColor(*group->GetLayer(0), 2 + 6));
    // The point's symbol reaches 2 x 1.5 + 1 world units above it and 2 x 0.6 + 1 beside it, beyond the grid.
    const WorldRect extent = layers.GetWorldExtent();
    // The grid decides the lower borders. For the upper ones the point at (99, 9) counts: 99 + 3 +
    // 1 = 103 and 9 + 1.2 + 1 = 11.2.
    EXPECT_EQ(extent.first, DPoint(90, 0));
    EXPECT_DOUBLE_EQ(extent.second.first, 103);
    EXPECT_DOUBLE_EQ(extent.second.second, 11.2);
    // The legend lists the polygons, then the group with a legend of its own, which its menu hides.
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    ASSERT_EQ(legend.NrEntries(), 2u);
    // An entry can stand for one layer or for a group, so the cast is a checked one, with the test
    // for null in the next line.
    auto* groupEntry = dynamic_cast<LayerControlGroup*>(legend.GetEntry(1));
    ASSERT_NE(groupEntry, nullptr);
    EXPECT_EQ(groupEntry->GetLegend().NrEntries(), 2u);
    EXPECT_TRUE(groupEntry->GetLegend().IsVisible());
    // Background layers are topographic and start with their palettes closed; opened, they make the group tall.
    for (SizeT i = 0; i < group->NrEntries(); ++i) {
        EXPECT_TRUE(group->GetLayer(i)->IsTopographic()) << i;
        EXPECT_FALSE(group->GetLayer(i)->DetailsVisible()) << i;
        // The layers are asked as they started, closed, before each is opened for the checks on
        // the height.
        group->GetLayer(i)->ToggleDetails();
    }
    // The height with the group's palettes open, to compare with after its legend is hidden.
    const int opened = groupEntry->PreferredExtent(Qt::Vertical);
    ScrollPort& legendPane = static_cast<GraphDataView*>(view)->GetMapControl().GetLegendPane();
    EXPECT_TRUE(legendPane.ShowsScrollBar()) << "the open group is taller than the pane";
    MenuData menu;
    groupEntry->FillMenu(menu);
    const auto show = std::find_if(menu.items.begin(), menu.items.end(),
                                   [](const MenuItem& item) { return item.caption == "Show &LayerControls"; });
    ASSERT_NE(show, menu.items.end());
    // The entry shows or hides the group's own legend. It was shown, so the command hides it.
    show->command();
    EXPECT_FALSE(groupEntry->GetLegend().IsVisible());
    EXPECT_LT(groupEntry->PreferredExtent(Qt::Vertical), opened);
    EXPECT_FALSE(legendPane.ShowsScrollBar()) << "closed, the legend fits and its bar goes";
    // Without a vertical bar the legend has the full width of its pane again.
    EXPECT_EQ(static_cast<GraphDataView*>(view)->GetMapControl().GetLegend().GetSize().width(),
              legendPane.GetSize().width());
    // The overview shows the background layers and the main map's area, which follows the main map.
    auto& control = static_cast<GraphDataView*>(view)->GetMapControl();
    OverviewPort& overview = control.GetOverview();
    ASSERT_TRUE(overview.IsVisible());
    ASSERT_NE(control.GetOverviewRect(), nullptr);
    EXPECT_EQ(overview.GetLayerSet().NrEntries(), 3u) << "grid, points and the rectangle";
    // The column is the right quarter of 800 pixels. A third of the height of 300 goes to the
    // overview, and the remaining 200 pixels go to the legend, as the next line checks.
    EXPECT_EQ(overview.GetAbsDeviceRect(), QRect(600, 0, 200, 100)) << "the top third of the legend's column";
    EXPECT_EQ(control.GetLegendPane().GetAbsDeviceRect(), QRect(600, 100, 200, 200));
    ViewPort& port = PortOf(view);
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomIn1));
    DrawAll(view);
    SavePicture(view, "overview");
    // What the main map really shows, which can be more than its region, because the port has
    // other proportions.
    const WorldRect shown = VisibleWorldRect(port);
    const WorldRect around = overview.GetROI();
    EXPECT_LE(around.first.first, shown.first.first);
    EXPECT_GE(around.second.second, shown.second.second);
    const QRectF rect = control.GetOverviewRect()->DeviceRect();
    // The rectangle must be wide enough for its middle to be clear of its outline, as the drag
    // below starts there.
    ASSERT_GT(rect.width(), 4);
    const QPoint inside = rect.center().toPoint();
    EXPECT_EQ(Pixel(view, int(rect.left()), inside.y()), QColor::fromRgba(GraphicRect::c_Outline));
    // Dragging the rectangle pans the main map once, at the release, by the whole drag.
    const WorldRect before = port.GetROI();
    // A press inside the rectangle takes hold of it; two moves follow before the release.
    Send(Host(view), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    Send(Host(view), QEvent::MouseMove, inside + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    Send(Host(view), QEvent::MouseMove, inside + QPoint(6, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(port.GetROI(), before) << "the main map waits for the release";
    // Six pixels of the overview in world units, by the overview's own scale and not the main
    // map's.
    const double step = 6 / overview.WorldToDevice().m_Factor.second;
    Send(Host(view), QEvent::MouseButtonRelease, inside + QPoint(6, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(port.GetROI().first.second, before.first.second + step, 1e-9);
    // The drag was horizontal, so the rows stay as they were.
    EXPECT_NEAR(port.GetROI().first.first, before.first.first, 1e-9);
    EXPECT_EQ(view->GetController(), nullptr);
    // Layout 27 hides the overview, 28 shows it again.
    ASSERT_TRUE(Command(view, ToolButtonID::LayoutMapAndLegend));
    EXPECT_FALSE(overview.IsVisible());
    ASSERT_TRUE(Command(view, ToolButtonID::LayoutMapOverviewAndLegend));
    EXPECT_TRUE(overview.IsVisible());

    // A second item adds no more background layers; a stored view comes back with the same three.
    AbstrDataItem* more = Polygons("vwrBackMore", Domain("vwrBackMoreDomain", 1), {Square(95, 5, 1)});
    ASSERT_TRUE(VWR_DataView_AddItem(view, more));
    // The group, the first polygons and the new ones: the background was not added a second time.
    EXPECT_EQ(layers.NrEntries(), 3u);
    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr);
    m_Views.push_back(restored);
    // The group comes back as a group, with its caption, its closed legend and its layers in their order.
    const LayerSet& again = PortOf(restored).GetLayerSet();
    ASSERT_EQ(again.NrEntries(), 3u);
    const LayerSet* restoredGroup = again.GetGroup(0);
    ASSERT_NE(restoredGroup, nullptr);
    EXPECT_EQ(restoredGroup->GetCaption(), QStringLiteral("Background"));
    EXPECT_FALSE(restoredGroup->DetailsVisible());
    ASSERT_EQ(restoredGroup->NrEntries(), 2u);
    EXPECT_EQ(restoredGroup->GetLayer(0)->GetKind(), LayerKind::Grid);
    EXPECT_EQ(restoredGroup->GetLayer(1)->GetKind(), LayerKind::Point);
    // The layers refer to the same items as before the view was stored.
    EXPECT_EQ(again.GetLayer(1)->GetSourceAttr(), layers.GetLayer(1)->GetSourceAttr());
    EXPECT_EQ(again.GetLayer(2)->GetSourceAttr(), more);
    // Only the layer that was active is so again: none of the group's, which were never active.
    EXPECT_EQ(again.GetActiveLayer(), again.GetLayer(2));
    for (SizeT i = 0; i < restoredGroup->NrEntries(); ++i)
        EXPECT_FALSE(restoredGroup->GetLayer(i)->IsActive()) << i;
    DrawAll(restored);
    auto& restoredLegend = static_cast<GraphDataView*>(restored)->GetMapControl().GetLegend();
    ASSERT_EQ(restoredLegend.NrEntries(), 3u);
    EXPECT_TRUE(restoredLegend.GetEntry(0)->IsActive()) << "the legend marks the active layer";
    // The legend begins at the top layer, so the group at the bottom is the last of its three
    // entries.
    auto* restoredEntry = dynamic_cast<LayerControlGroup*>(restoredLegend.GetEntry(2));
    ASSERT_NE(restoredEntry, nullptr);
    EXPECT_EQ(restoredEntry->GetLegend().NrEntries(), 2u);
    for (SizeT i = 0; i < restoredEntry->GetLegend().NrEntries(); ++i)
        EXPECT_FALSE(restoredEntry->GetLegend().GetEntry(i)->IsActive()) << i;
    // The legend of the group had been closed by its menu before the view was stored.
    EXPECT_FALSE(restoredEntry->GetLegend().IsVisible());
}

// Writes the settings of a graphic grid into a stored view by hand, as a model would, and opens
// the view to see it drawn.
TEST_F(MapViewTest, AStoredGraphicGridRulesItsRectangleAtEveryWorldUnit) {
    AbstrDataItem* grid = Grid("vwrGridUnitRuled", "vwrGridRuled");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    PortOf(view).SetROI({{88, 0}, {102, 20}});
    // Storing an ordinary view first makes the items into which the grid's settings are then put.
    VWR_DataView_StoreDesktopData(view);
    TreeItem* layers = m_Context->GetSubTreeItemByID(TokenID("ViewPort"))->GetSubTreeItemByID(TokenID("Contents"));
    ASSERT_TRUE(layers);
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    // The corners are items of their own in the world unit, and the settings refer to them by
    // path. Upper left (95, 12) and lower right (90, 16) give the rectangle from (90, 12) to (95,
    // 16).
    Attr<DPoint>("vwrRuledTL", single, {DPoint(95, 12)}, m_World);
    Attr<DPoint>("vwrRuledBR", single, {DPoint(90, 16)}, m_World);
    TreeItem* ruled = layers->CreateItem(TokenID("GraphicGrid0"));
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(ruled, "GraphicGrid");
    WriteParam<SharedStr>(ruled, "TL", SharedStr("/vwrRuledTL"));
    WriteParam<SharedStr>(ruled, "BR", SharedStr("/vwrRuledBR"));

    KEL_DataView* restored = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr);
    m_Views.push_back(restored);
    // The view was made without a host, so it gets one here, together with a size, before it can
    // draw.
    m_Hosts.push_back(std::make_unique<HostWidget>(restored, QSize(400, 300)));
    QResizeEvent resize(QSize(400, 300), QSize());
    Host(restored)->event(&resize);
    LayerSet& set = PortOf(restored).GetLayerSet();
    ASSERT_EQ(set.NrEntries(), 2u);
    // Asked for as an entry and not as a layer, because the grid is a plain graphic object that
    // holds no theme.
    auto* ruler = dynamic_cast<GraphicGrid*>(set.GetEntry(1));
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetWorldRect(), (WorldRect{{90, 12}, {95, 16}}));
    DrawAll(restored);
    SavePicture(restored, "graphic-grid");
    const Transformation<double>& t = PortOf(restored).WorldToDevice();
    // The lines are a world unit apart. They must be more than 5 pixels apart for a place halfway
    // between two of them to be clear of both.
    ASSERT_GT(t.m_Factor.second, 5);
    // Row 92.5 is between two horizontal lines. Column 13.5 is between two vertical ones and
    // column 13 is on one.
    const int y = int(std::floor(t.Apply(DPoint(92.5, 13.5)).first));
    const int between = int(std::floor(t.Apply(DPoint(92.5, 13.5)).second));
    const int onLine = int(std::floor(t.Apply(DPoint(92.5, 13)).second));
    EXPECT_EQ(Pixel(restored, between, y), QColor::fromRgba(GraphicGrid::c_Fill));
    EXPECT_EQ(Pixel(restored, onLine, y), QColor::fromRgba(GraphicGrid::c_Line));
    // World (97, 14) is above the rectangle and right of the cells, so nothing covers the white
    // there.
    const QPoint outside = DeviceOf(restored, DPoint(97, 14));
    EXPECT_EQ(Pixel(restored, outside.x(), outside.y()), QColor(Qt::white));
    // Stored again, it keeps its corners.
    VWR_DataView_StoreDesktopData(restored);
    // The path is stored again, not the corner that it leads to.
    EXPECT_EQ(ReadParam<SharedStr>(ruled, "TL", SharedStr("")), SharedStr("/vwrRuledTL"));
}

// Works out export sizes from different settings. After that come settings and files that must
// fail, and the count of reported errors goes up by one with each.
TEST_F(MapViewTest, ExportSizesFollowTheSettingsAndWhatGivesNoTilesIsRefused) {
    AbstrDataItem* grid = Grid("vwrGridUnitX", "vwrGridX");
    // The legend takes a quarter of the width, which leaves 1000 of the 1333 pixels.
    KEL_DataView* view = MapView({1333, 800}); // a map of 1000 by 800 pixels beside the legend
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ViewPort& port = PortOf(view);
    ASSERT_EQ(port.GetSize(), QSize(1000, 800));
    // Twice as wide as high, unlike the map's 1000 by 800, so the region has to grow in rows.
    port.SetROI({{0, 0}, {500, 1000}});
    TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
    const QString base = OutputPath("export-sizes/map");
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
    // Without settings: the paper of the view at 0.2 mm a pixel, 600 dots an inch, tiles of at most 1024 dots.
    ExportInfo info = ExportInfo::Compute(port);
    // 1000 pixels of 0.2 mm are 0.2 m, or 4725 dots at 600 an inch, and 800 pixels are 3780. Tiles
    // of 945 divide both without rest: 5 across and 4 down, given as (rows, columns).
    EXPECT_EQ(info.nrDotsPerTile, IPoint(945, 945));
    // Rows come first in the point: 4 down and 5 across.
    EXPECT_EQ(info.nrTiles, IPoint(4, 5));
    EXPECT_FLOAT_EQ(info.subDotsPerPixel, 9.448818f);
    // The columns keep their 1000 units, and 1000 * 800 / 1000 gives 800 rows.
    EXPECT_NEAR(info.roi.second.first - info.roi.first.first, 800, 1e-6) << "grown to the paper's proportions";
    EXPECT_NEAR(info.roi.second.second - info.roi.first.second, 1000, 1e-6);

    // A world of less than one unit keeps its size.
    WriteParam<DPoint>(settings, "PaperSize", DPoint(0.01, 0.01));
    WriteParam<DPoint>(settings, "DotWorldSize", DPoint(0.001, 0.001));
    info = ExportInfo::Compute(port);
    // The paper of 0.01 m has 236.2 dots at 600 an inch, which is rounded up to 237. At 0.001
    // units a dot this makes 0.237.
    EXPECT_NEAR(info.roi.second.first - info.roi.first.first, 0.237, 1e-9);

    // No paper, or tiles smaller than one dot, give no tiles: the settings get the error.
    ReportedErrors reported;
    // Receives the number of tiles across. The other places may be null when a caller does not
    // want them.
    uint32_t across = 0;
    // A paper without height, which leaves no dots to cut into tiles.
    WriteParam<DPoint>(settings, "PaperSize", DPoint(0, 0.01));
    EXPECT_FALSE(VWR_DataView_GetExportInfo(view, &across, nullptr, nullptr, nullptr, nullptr));
    WriteParam<DPoint>(settings, "PaperSize", DPoint(0.01, 0.01));
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 4);
    // At 4 sub-dots a dot, a tile of at most 3 sub-dots cannot hold one whole dot.
    WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(3, 3));
    EXPECT_FALSE(VWR_DataView_GetExportInfo(view, &across, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(reported.count, 2);

    // A tile that cannot be written is reported, not passed over: here a folder has the tile's name.
    WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(2048, 2048));
    QDir(QFileInfo(base).path()).removeRecursively();
    // The path of the first tile is taken by a folder, so the file cannot be made.
    ASSERT_TRUE(QDir().mkpath(base + "_0_0.bmp"));
    EXPECT_FALSE(Command(view, ToolButtonID::Export));
    EXPECT_EQ(reported.count, 3);
    // Nor is a pipe of the tile's name written into, which would wait for a reader for good, or replaced.
    QDir(QFileInfo(base).path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(base).path()));
    // A named pipe in the place of the tile. Opening one for writing would block until somebody
    // reads from it, so the export must see what it is beforehand.
    ASSERT_EQ(::mkfifo((base + "_0_0.bmp").toUtf8().constData(), 0644), 0);
    EXPECT_FALSE(Command(view, ToolButtonID::Export));
    EXPECT_EQ(reported.count, 4);
    // The pipe is still what it was: an export that replaced it would have left an ordinary file.
    EXPECT_FALSE(QFileInfo(base + "_0_0.bmp").isFile());
    // The folders of a new tile are made.
    QDir(QFileInfo(base).path()).removeRecursively();
    EXPECT_TRUE(Command(view, ToolButtonID::Export));
    EXPECT_TRUE(QFileInfo(base + "_0_0.bmp").isFile());
    // The successful export added nothing to the four failures before it.
    EXPECT_EQ(reported.count, 4);
}

// Gives the same settings in two sets of number types and then none, and compares the answers.
// Equal answers of the first two show that the types do not matter, and a different third shows
// that the settings were read.
TEST_F(MapViewTest, ExportSettingsCountInTheNumberTypeTheModelGaveThem) {
    AbstrDataItem* grid = Grid("vwrGridUnitTyped", "vwrGridTyped");
    // The same settings in the types that the viewer writes, in other number types, and not at all.
    const std::function<void(TreeItem*)> given[] = {[](TreeItem* e) {
                                                        WriteParam<Float64>(e, "DPI", 300);
                                                        WriteParam<UInt32>(e, "NrSubDotsPerDot", 1);
                                                        WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
                                                        WriteParam<IPoint>(e, "MaxNrSubDotsPerTile", IPoint(500, 700));
                                                    },
                                                    [](TreeItem* e) {
                                                        WriteParam<UInt32>(e, "DPI", 300);
                                                        WriteParam<UInt8>(e, "NrSubDotsPerDot", 1);
                                                        WriteParam<FPoint>(e, "PaperSize", FPoint(0.1f, 0.2f));
                                                        WriteParam<SPoint>(e, "MaxNrSubDotsPerTile", SPoint(500, 700));
                                                    },
                                                    [](TreeItem*) {}};
    std::vector<std::array<uint32_t, 4>> answers;
    for (const auto& settings : given) {
        // A new context with a name not yet in use for each round, so that no round finds the
        // settings of another.
        TreeItem* context = m_Root->CreateItem(UniqueSubItemName(m_Root.get(), "vwrTypedExport"));
        KEL_DataView* view = OpenView(context, KEL_VWR_STYLE_MAP, {1333, 800});
        ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
        PortOf(view).SetROI({{0, 0}, {500, 1000}});
        settings(PortOf(view).GetContext()->CreateItem(TokenID("ExportSettings")));
        // In the order tiles across, tiles down, dots across a tile and dots down a tile.
        std::array<uint32_t, 4> n{};
        EXPECT_TRUE(VWR_DataView_GetExportInfo(view, &n[0], &n[1], &n[2], &n[3], nullptr));
        answers.push_back(n);
    }
    // 0.2 by 0.1 m at 300 dots an inch: 2363 by 1182 dots, in tiles of at most 700 by 500.
    EXPECT_EQ(answers[0], (std::array<uint32_t, 4>{4, 3, 591, 394}));
    // 2363 dots in tiles of at most 700 give four of 591, with one dot over. 1182 in tiles of at
    // most 500 give three of 394, with none over.
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_NE(answers[2], answers[0]);
}

// Exports a small grid into four files and reads single dots from them. The second part changes a
// scale limit, the last one asks for an impossible scale.
TEST_F(MapViewTest, ExportWritesTilesWithTheirExactShare) {
    AbstrDataItem* grid = Grid("vwrGridUnitE", "vwrGridE");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    TreeItem* portContext = PortOf(view).GetContext();
    ASSERT_TRUE(portContext);
    TreeItem* settings = portContext->CreateItem(TokenID("ExportSettings"));
    const QString base = OutputPath("export/grid");
    QDir(QFileInfo(base).path()).removeRecursively();
    QDir().mkpath(QFileInfo(base).path());
    // One sub-dot a dot, so that the sizes in the settings are the sizes of the files.
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
    // A dot covers 0.1 units, so the region of ten units gives 100 dots in both directions and a
    // cell is ten dots wide.
    WriteParam<DPoint>(settings, "DotWorldSize", DPoint(0.1, 0.1));
    // 100 dots do not fit into tiles of 60, and two of 50 leave nothing over.
    WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(60, 60));
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));

    uint32_t across = 0, down = 0, width = 0, height = 0;
    // Filled in by the function. The caller owns the string and releases it once it has been
    // copied into the comparison.
    KEL_IString* name = nullptr;
    ASSERT_TRUE(VWR_DataView_GetExportInfo(view, &across, &down, &width, &height, &name));
    EXPECT_EQ(across, 2u);
    EXPECT_EQ(down, 2u);
    EXPECT_EQ(width, 50u) << "100 dots cut into two equal tiles";
    EXPECT_EQ(height, 50u);
    EXPECT_EQ(QString::fromUtf8(KEL_IString_AsCharPtr(name)), base);
    KEL_IString_Release(name);

    ASSERT_TRUE(Command(view, ToolButtonID::Export));
    const GraphicLayer& layer = LayerOf(view);
    QImage topLeft(base + "_0_0.bmp");
    QImage bottomRight(base + "_1_1.bmp");
    ASSERT_EQ(topLeft.size(), QSize(50, 50));
    ASSERT_EQ(bottomRight.size(), QSize(50, 50));
    // Dot (5, 5) is in the middle of cell (0, 0). In the next line dot 45 is cell 4, with 4 + 4 =
    // 8, and in the last tile dot 45 is dot 95 of the whole, thus cell (9, 9) with 18.
    EXPECT_EQ(topLeft.pixelColor(5, 5), ClassColor(layer, 0));
    EXPECT_EQ(topLeft.pixelColor(45, 45), ClassColor(layer, 8));
    EXPECT_EQ(bottomRight.pixelColor(45, 45), ClassColor(layer, 18));

    // Scale limits are in screen pixels: 10 dots per world unit, of 0.0254 / 600 metres each, are 2.1 screen
    // pixels of 0.0002 metres. A "MinPixSize" of 0.25 is below the limit, one of 0.6 above it.
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    // The limit times the screen pixels of a unit may not exceed 1: 0.25 * 2.1 is 0.53 and shows
    // the layer, 0.6 * 2.1 is 1.27 and hides it.
    for (auto [minPixSize, shown] : {std::pair{0.25, true}, std::pair{0.6, false}}) {
        SCOPED_TRACE(minPixSize);
        // The name carries the limit in hundredths, which gives the two rounds different item
        // names.
        const std::string name = "vwrExportMinPix" + std::to_string(int(minPixSize * 100));
        LayerOf(view).SetTheme(
            std::make_shared<Theme>(AspectNr::MinPixSize, Attr<Float64>(name.c_str(), single, {minPixSize})));
        ASSERT_TRUE(Command(view, ToolButtonID::Export));
        // The file is read again after each export. White means that the layer was left out,
        // though the file was still written.
        EXPECT_EQ(QImage(base + "_0_0.bmp").pixelColor(5, 5), shown ? ClassColor(layer, 0) : QColor(Qt::white));
    }

    // A scale of zero cannot give tiles.
    WriteParam<Float64>(settings, "Scale", 0);
    ReportedErrors reported;
    // The count is raised by the failure that the function reports before it answers false.
    EXPECT_FALSE(VWR_DataView_GetExportInfo(view, &across, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(reported.count, 1);
}

// Reads the flags of layer 0, which must be a layer of features. There are as many flags as the
// features' domain has elements, so the list also shows what is not selected.
std::vector<bool> SelectedOf(KEL_DataView* view) {
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    return ReadSelection(layer.GetSelectionAttr(false), layer.GetFeatureAttr()->GetAbstrDomainUnit()->GetCount());
}

// Puts other spellings of the names into the tree first. Then it has the view make its own items
// by a selection and by storing, and collects the names as they are spelled in the tree.
TEST_F(MapViewTest, TheItemsAViewMakesKeepTheirOwnSpellingInTheDesktop) {
    // Names are found without regard to case, and a name's token keeps the spelling that the process met first:
    // a model's items of these names, in other spellings, must not rename what the view makes.
    for (const char* other : {"viewdata", "SELECTED", "selvalues", "VIEWPORT", "contents"})
        m_Root->CreateItemFromPath((std::string("vwrSpellings/") + other).c_str());
    AbstrUnit* domain = Domain("vwrSpelledDomain", 2);
    AbstrDataItem* points = Points("vwrSpelledPoints", domain, {{92, 2}, {98, 8}});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    DrawAll(view);
    // Selecting a point is what makes the items that hold a selection; without it two of the names
    // would not be there.
    ASSERT_TRUE(Command(view, ToolButtonID::SelectObject));
    const QPoint at = DeviceOf(view, DPoint(92, 2));
    Send(Host(view), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(Host(view), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    VWR_DataView_StoreDesktopData(view);
    std::vector<std::string> names;
    // A `std::function`, because a lambda cannot call itself by its own name. It goes through the
    // whole tree, and the other spellings are therefore in the list too.
    const std::function<void(const TreeItem*)> collect = [&](const TreeItem* item) {
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            names.emplace_back(sub->GetName());
            collect(sub);
        }
    };
    // From the root, as some of the items lie in the view's context and others in the view data
    // beside it.
    collect(m_Root.get());
    // The comparison is exact in upper and lower case, so "viewdata" does not stand in for
    // "ViewData".
    for (const char* name : {"ViewData", "Selected", "SelValues", "ViewPort", "Contents"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// Uses each selection tool on the same four points, with and without keys, and reads the whole
// selection after each step. Later steps build on the selection that earlier ones left.
TEST_F(MapViewTest, SelectionToolsChangeTheSharedSelection) {
    AbstrUnit* domain = Domain("vwrSelDomain", 4);
    AbstrDataItem* points = Points("vwrSelPoints", domain, {{92, 2}, {92, 8}, {98, 2}, {98, 8}});
    Attr<Float64>("vwrSelValues", domain, {10, 20, 30, 40});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    DrawAll(view);
    HostWidget* host = Host(view);
    // Computes the place at each call, so it stays right if the region should change.
    auto at = [&](int i) { return DeviceOf(view, std::vector<DPoint>{{92, 2}, {92, 8}, {98, 2}, {98, 8}}[i]); };
    // The modifier keys go with both events, as they do when a user holds them down during a
    // click.
    auto click = [&](QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(host, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        Send(host, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    };

    ASSERT_TRUE(Command(view, ToolButtonID::SelectObject));
    click(at(0));
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{true, false, false, false}));
    click(at(1), Qt::ShiftModifier);
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{true, true, false, false})) << "Shift adds";
    // Both the gathered coordinates and the clipboard are emptied, so that text found later can
    // only come from this click.
    CoordinateClipboardText().clear();
    QApplication::clipboard()->setText(QString());
    click(at(0), Qt::ControlModifier);
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{false, true, false, false})) << "Ctrl removes";
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "and copies no coordinates with a tool";
    // The selection is an ordinary item of the tree, below a container with the name of the
    // points' domain. Views on the same domain can therefore share it.
    EXPECT_TRUE(m_Root->FindItem(TokenID("ViewData/vwrSelDomain/Selected"))) << "kept under the desktop's ViewData";
    DrawAll(view);
    const QColor selectionColor = QColor::fromRgb(ToArgb(GetSelectionColor()));
    EXPECT_EQ(Pixel(view, at(1).x(), at(1).y()), selectionColor);
    EXPECT_EQ(Pixel(view, at(0).x(), at(0).y()), QColor(0, 128, 0));
    // A click between points takes the nearest.
    click(DeviceOf(view, DPoint(96.5, 3.5)), Qt::ShiftModifier);
    // From (96.5, 3.5) the point at (98, 2) is 2.1 away, nearer than the others, and the key keeps
    // what was selected.
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{false, true, true, false})) << "Shift adds the nearest";
    EXPECT_FALSE(static_cast<FeatureLayer&>(LayerOf(view)).GetSelectionAttr(false)->WasFailed())
        << "and leaves the selection sound";
    click(DeviceOf(view, DPoint(96.5, 6.5)));
    // The point at (98, 8) is nearest here. Without a key the two points selected before are let
    // go.
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{false, false, false, true})) << "a plain click replaces";
    EXPECT_FALSE(static_cast<FeatureLayer&>(LayerOf(view)).GetSelectionAttr(false)->WasFailed());

    ASSERT_TRUE(Command(view, ToolButtonID::SelectRect));
    // Drags from the right point to the left one, ten pixels beyond each, so the two corners of
    // the rectangle have to be put in order first.
    Drag(host, at(3) + QPoint(10, -10), at(2) + QPoint(-10, 10)); // upwards and to the left
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{false, false, true, true}));

    ASSERT_TRUE(Command(view, ToolButtonID::SelectCircle));
    // The press sets the centre on the first point and the drag sets a radius of 20 pixels, too
    // short to reach another point.
    Drag(host, at(0), at(0) + QPoint(20, 0));
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{true, false, false, false}));

    ASSERT_TRUE(Command(view, ToolButtonID::SelectPolygon));
    // A triangle with one corner near the first point, one near the second and one near the last.
    // The point at (98, 2) lies beyond its long side.
    const QPoint p0 = at(0) + QPoint(-30, 10), p1 = at(1) + QPoint(10, 10), p2 = at(3) + QPoint(10, -10);
    // Shift at the first corner counts for the whole figure; the corners after it are set without
    // a key.
    click(p0, Qt::ShiftModifier);
    click(p1);
    click(p2);
    // Ends the figure at the corner that was clicked last. The first point was selected already
    // and the other two are added.
    Send(host, QEvent::MouseButtonDblClick, p2, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(SelectedOf(view), (std::vector<bool>{true, true, false, true})) << "the triangle added two points";

    // Point 2 is the only one not selected, so it is the one that must vanish.
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    DrawAll(view);
    EXPECT_EQ(Pixel(view, at(2).x(), at(2).y()), QColor(Qt::white)) << "unselected points are hidden";
    ASSERT_TRUE(Command(view, ToolButtonID::SelectNone));
    EXPECT_EQ(SelectedOf(view), std::vector<bool>(4, false));
    ASSERT_TRUE(Command(view, ToolButtonID::SelectAll));
    EXPECT_EQ(SelectedOf(view), std::vector<bool>(4, true));

    VWR_DataView_SetStatusTextFunc(view, 0, &RecordStatus);
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    click(at(2));
    auto& layer = static_cast<FeatureLayer&>(LayerOf(view));
    // The focus is kept in an item of its own, apart from the selection, and holds the number of
    // the element.
    EXPECT_EQ(ReadFocus(layer.GetFocusItem(false)), 2u);
    // Plain points have no value to show, so the text ends after the element.
    EXPECT_EQ(s_Status, "vwrSelDomain[2]");
}

// Copies the cells while the read lock is held, so the result can be compared after the grid was
// written again. The grid must hold bytes.
std::vector<UInt8> CellsOf(const AbstrDataItem* grid) {
    DataReadLock lock(grid, true);
    auto cells = debug_valcast<UInt8>(grid->GetRefObj())->GetDataRead();
    return std::vector<UInt8>(cells.begin(), cells.end());
}

// Takes a grid through a whole round of editing: select, copy, fill, paste in place, paste
// elsewhere, paint and select by district. The expected numbers rest on cell (r, c) being element
// 10 * r + c.
TEST_F(MapViewTest, GridCellsAreSelectedCopiedPastedAndPainted) {
    AbstrDataItem* grid = EditableGrid("vwrGridUnitEd", "vwrGridEd");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    auto& layer = static_cast<GridLayer&>(LayerOf(view));
    HostWidget* host = Host(view);
    // The pixel of a cell's middle, found anew at each call.
    auto cellCentre = [&](int r, int c) { return DeviceOf(view, DPoint(100 - r - 0.5, c + 0.5)); };

    // Select rows 1-2, columns 1-3 by a rubber band.
    ASSERT_TRUE(Command(view, ToolButtonID::SelectRect));
    // From the middle of cell (1, 1) to that of (2, 3). Cells that the band only partly covers are
    // selected whole.
    Drag(host, cellCentre(1, 1), cellCentre(2, 3));
    const std::vector<bool> selected = ReadSelection(layer.GetSelectionAttr(false), 100);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(selected[std::size_t(r) * 10 + std::size_t(c)], r >= 1 && r <= 2 && c >= 1 && c <= 3)
                << r << "," << c;

    // The selection shows inverted over the map in the paint event, not in the image, once the update pass worked
    // out which pixels show selected cells.
    DrawAll(view);
    // The selection is painted into a copy, so that the view's image can still serve as the
    // picture without it.
    QImage painted = view->GetImage().copy();
    {
        QPainter p(&painted);
        view->PaintOverlays(p);
    }
    // One cell inside the selection and one outside.
    const QPoint in = cellCentre(1, 2), out = cellCentre(5, 5);
    const QColor under = Pixel(view, in.x(), in.y());
    // Each colour is turned into 255 minus itself, so the mark is visible on every colour except a
    // middle grey.
    EXPECT_EQ(painted.pixelColor(in), QColor(255 - under.red(), 255 - under.green(), 255 - under.blue()));
    EXPECT_EQ(painted.pixelColor(out), Pixel(view, out.x(), out.y()));

    // Copy, overwrite, paste back in place.
    const std::vector<UInt8> original = CellsOf(grid);
    // The copy is taken before the cells are changed, to be pasted over them afterwards.
    ASSERT_TRUE(Command(view, ToolButtonID::CopySelected));
    const QByteArray block = QApplication::clipboard()->mimeData()->data(GridLayer::c_CellsMimeType);
    // The block has 20 bytes in front, followed by two rows of three cells of one byte each.
    ASSERT_EQ(block.size(), 20 + 2 * 3);
    layer.SetPaintValue(UInt8(77));
    // With a paint value the command fills the selected cells with it instead of leaving them
    // without a value.
    ASSERT_TRUE(Command(view, ToolButtonID::DeleteSelected));
    EXPECT_EQ(CellsOf(grid)[12], 77) << "the selected cells took the paint value";
    // The block remembers where it came from, so all cells are back at their old values without a
    // place being given.
    ASSERT_TRUE(Command(view, ToolButtonID::PasteInPlace));
    EXPECT_EQ(CellsOf(grid), original);

    // Paste and place: the block's first cell lands on the clicked cell.
    ASSERT_TRUE(Command(view, ToolButtonID::Paste));
    // The block has cell (1, 1) first and (2, 3) last. Placed at (5, 5), they land on elements 55
    // and 67.
    Send(host, QEvent::MouseButtonPress, cellCentre(5, 5), Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseButtonRelease, cellCentre(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(CellsOf(grid)[55], original[11]);
    EXPECT_EQ(CellsOf(grid)[67], original[23]);
    // Placing ends with the release; the pasted block does not stay on the mouse.
    EXPECT_EQ(view->GetController(), nullptr);

    // With a paint value the tools paint instead of selecting; they act at the release.
    auto clickAt = [&](QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(host, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        Send(host, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    };
    ASSERT_TRUE(Command(view, ToolButtonID::SelectObject));
    clickAt(cellCentre(7, 7));
    // Element 77 is cell (7, 7), and the paint value happens to be 77 as well.
    EXPECT_EQ(CellsOf(grid)[77], 77);

    // A district: the cells reachable through edge neighbours of the same value. Painting (6,7) and (7,6) too
    // makes the three 77s one district; the diagonal (6,6) of value 12 stays out.
    clickAt(cellCentre(6, 7));
    clickAt(cellCentre(7, 6));
    // Without a paint value the tools select again, which the district tool below needs.
    layer.SetPaintValue(std::nullopt);
    ASSERT_TRUE(Command(view, ToolButtonID::SelectDistrict));
    clickAt(cellCentre(7, 7));
    std::vector<bool> district = ReadSelection(layer.GetSelectionAttr(false), 100);
    // Cells (6, 7), (7, 6) and (7, 7) hold 77 and touch along their edges.
    EXPECT_EQ(std::count(district.begin(), district.end(), true), 3);
    EXPECT_TRUE(district[67] && district[76] && district[77]);
    // The corner cell holds 0 and both its neighbours hold 1, so it is a district of one.
    clickAt(cellCentre(0, 0), Qt::ControlModifier);
    district = ReadSelection(layer.GetSelectionAttr(false), 100);
    EXPECT_EQ(std::count(district.begin(), district.end(), true), 4) << "Ctrl adds a district";

    // A block whose length does not match its rectangle is refused and writes nothing.
    QByteArray bad = block;
    bad[12] = char(9); // end row far beyond the bytes given
    auto* mime = new QMimeData;
    mime->setData(GridLayer::c_CellsMimeType, bad);
    // The clipboard takes the new object over, which is why it is made with `new` and not released
    // here.
    QApplication::clipboard()->setMimeData(mime);
    const std::vector<UInt8> before = CellsOf(grid);
    ReportedErrors reported;
    // The answer is not looked at. What counts is that one error is reported and that the cells
    // are as they were.
    Command(view, ToolButtonID::PasteInPlace);
    EXPECT_EQ(reported.count, 1);
    EXPECT_EQ(CellsOf(grid), before);
}

// Drags a selection rectangle over an arc with the tool and expects the refusal to be reported
// with its text, instead of a selection that quietly stays empty.
TEST_F(MapViewTest, FigureSelectionOnArcsIsNotImplemented) {
    AbstrUnit* domain = Domain("vwrArcSelDomain", 1);
    AbstrDataItem* arcs = Attr<DPolygon>("vwrArcSel", domain, {{{91, 1}, {99, 9}}}, m_World, VC_Sequence);
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, arcs));
    ASSERT_TRUE(Command(view, ToolButtonID::SelectRect));
    ReportedErrors reported;
    HostWidget* host = Host(view);
    const QRect port = PortOf(view).GetAbsDeviceRect();
    // A drag inside the map, long enough for the tool to act on its release.
    Drag(host, port.topLeft() + QPoint(5, 5), port.center());
    EXPECT_EQ(reported.count, 1);
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("SelectRect on ArcLayer Not Yet Implemented (NYI)"),
              std::string::npos);
}

TEST(ExportInfoTest, TileSizesWasteLeast) {
    // The first number is the largest size allowed and the second the length to cover. 1000 fits
    // into one tile. For 97 a size of 10 leaves 3 over, 9 leaves 2, 8 leaves 7 and 7 leaves 1, so
    // 7 is taken.
    EXPECT_EQ(ChooseTileSize(2048, 1000), 1000u);
    EXPECT_EQ(ChooseTileSize(60, 100), 50u);
    EXPECT_EQ(ChooseTileSize(10, 97), 7u) << "97 = 14 x 7 - 1 leaves one dot unused";
    EXPECT_EQ(ChooseTileSize(10, 101), 6u) << "101 = 17 x 6 - 1";
    EXPECT_EQ(ChooseTileSize(10, 100), 10u);
}

// Calls the exported functions with what they cannot handle: unknown styles, no view, a template,
// an item without geometry. Each has a value for failure, and some also report an error.
TEST_F(MapViewTest, ExportedFunctionsAnswerTheirFailureValues) {
    EXPECT_EQ(VWR_DataView_Create(m_Context, 2, 1), nullptr);
    EXPECT_EQ(VWR_DataView_Create(m_Context, 14, 1), nullptr);
    // Null is accepted here and does nothing.
    VWR_DataView_Destroy(nullptr);
    {
        // No view: the message is left to the host, and nothing is reported.
        ReportedErrors none;
        // A number that no answer would give by chance, to see below that the function did not
        // write to it.
        intptr_t result = 7;
        EXPECT_FALSE(VWR_DataView_DispatchMessage(nullptr, nullptr, KEL_VWR_MSG_COMMAND_STATE, 0, 0, &result));
        EXPECT_FALSE(VWR_DataView_DispatchMessage(nullptr, nullptr, KEL_VWR_MSG_EVENT, 0, 0, nullptr));
        EXPECT_EQ(none.count, 0) << ReportedErrors::last;
        EXPECT_EQ(result, 7);
    }

    TreeItem* templ = m_Root->CreateItem(TokenID("vwrTemplateContext"));
    // A template is a pattern and cannot hold a view's settings, so creating a view on it fails
    // and counts as the first report.
    templ->SetIsTemplate();
    ReportedErrors reported;
    EXPECT_EQ(VWR_DataView_Create(templ, KEL_VWR_STYLE_MAP, 1), nullptr);
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("Cannot process ViewDefinition that is a template"),
              std::string::npos);

    KEL_DataView* view = MapView();
    AbstrUnit* domain = Domain("vwrPlainDomain", 3);
    AbstrDataItem* plain = Attr<Float64>("vwrPlainValues", domain, {1, 2, 3});
    EXPECT_FALSE(VWR_DataView_CanContain(view, plain)) << "no geometry to show it on";
    EXPECT_FALSE(VWR_DataView_AddItem(view, plain));
    // The template gave one report and adding the item another. Asking whether the view can
    // contain it answers no without reporting.
    EXPECT_EQ(reported.count, 2);

    uint32_t tiles = 7;
    // A map without layers still answers, and the places that are null are left out.
    EXPECT_TRUE(VWR_DataView_GetExportInfo(view, &tiles, nullptr, nullptr, nullptr, nullptr));
}

// Asks for the styles that fit a grid, values with geometry and plain folders, and reads
// containers by the domain of their items. No view is opened for this.
TEST_F(MapViewTest, StyleFlagsOfGridsFeaturesAndContainers) {
    AbstrDataItem* grid = Grid("vwrGridUnitF", "vwrGridF");
    EXPECT_EQ(VWR_GetViewStyleFlags(grid), 0x3E03u | 0x100u);
    EXPECT_EQ(VWR_GetDefaultViewStyle(grid), 0u);
    AbstrUnit* domain = Domain("vwrFlagDomain", 2);
    AbstrDataItem* values = Attr<Float64>("vwrFlagValues", domain, {1, 2});
    EXPECT_EQ(VWR_GetViewStyleFlags(values), 0x3E02u);
    EXPECT_EQ(VWR_GetDefaultViewStyle(values), 1u);
    TreeItem* folder = m_Root->CreateItem(TokenID("vwrFolder"));
    TreeItem* deeper = folder->CreateItem(TokenID("vwrDeeper"));
    // The values lie two levels below the folder, in a container inside it.
    CreateDataItem(deeper, TokenID("vwrDeepValues"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    EXPECT_EQ(VWR_GetViewStyleFlags(folder), 0x3E40u) << "a data item two levels down makes no table";
    // The item is added after the folder was asked once, so the second answer must be worked out
    // anew and not remembered.
    CreateDataItem(folder, TokenID("vwrNearValues"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    EXPECT_NE(VWR_GetViewStyleFlags(folder), 0x3E40u) << "one directly below does, as soon as it is there";
    EXPECT_EQ(VWR_DataContainer_GetDomain(deeper, 1, false), domain);
    // Counts the items directly below the root on this domain. The two made inside the folder are
    // on the same domain and are not counted.
    EXPECT_EQ(VWR_DataContainer_GetItemCount(m_Root.get(), domain, 1, false), 1u);
    EXPECT_EQ(VWR_DataContainer_GetItem(m_Root.get(), domain, 0, 1, false), values);
    // An index past the last item gives null and no error.
    EXPECT_EQ(VWR_DataContainer_GetItem(m_Root.get(), domain, 1, 1, false), nullptr);
    EXPECT_TRUE(VWR_CanUseViewStyle(grid, 0));
    EXPECT_FALSE(VWR_CanUseViewStyle(values, 0));
}

// Raises the count of running dispatches by hand, sends a resize, and looks at the view before and
// after the count is back. A size must not change while another message is being handled.
TEST_F(MapViewTest, SizeMessagesDuringAnotherDispatchWaitForTheNextOne) {
    KEL_DataView* view = MapView({400, 300});
    ++g_DispatchLockCount; // as inside another view's handling
    QResizeEvent resize(QSize(200, 100), QSize(400, 300));
    // The message is accepted though it is not carried out yet.
    EXPECT_TRUE(VWR_DataView_DispatchMessage(view, Host(view), KEL_VWR_MSG_EVENT, uintptr_t(&resize), 0, nullptr));
    EXPECT_EQ(view->ClientSize(), QSize(400, 300));
    // A waiting message raises the suspend level, which tells running work to give way.
    EXPECT_EQ(SuspendTrigger::s_SuspendLevel.load(), 1u);
    // Back to the outermost level. Nothing is replayed by this alone; the next dispatch does that.
    --g_DispatchLockCount;
    intptr_t result = 0;
    VWR_DataView_DispatchMessage(view, Host(view), KEL_VWR_MSG_COMMAND_STATE, uintptr_t(ToolButtonID::Pan), 0, &result);
    EXPECT_EQ(view->ClientSize(), QSize(200, 100)) << "replayed at the next outermost dispatch";
    EXPECT_EQ(SuspendTrigger::s_SuspendLevel.load(), 0u);
    // The message that set off the replay is answered as well, after the waiting one was carried
    // out.
    EXPECT_EQ(CommandState(result), CommandState::Up);
}

// Registers a status function that asks the same view for an update while it is handling a click.
// The inner call must answer false and draw nothing, and the outer one must work afterwards.
TEST_F(MapViewTest, AnUpdateFromInsideAMessageDrawsNothingAndAnswersNotDone) {
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Grid("vwrNestedGridUnit", "vwrNestedGrid")));
    // Set before the function is registered, because the function uses the pointer without testing
    // it.
    s_UpdatedFromInside = view;
    s_InsideAnswers.clear();
    s_ImageChangedInside = false;
    VWR_DataView_SetStatusTextFunc(view, 0, &UpdateFromInside);
    // The image before the first drawing. At the end it must differ from the drawn one.
    const QImage undrawn = view->GetImage();
    // The information tool reports the clicked cell in the status line, before the map was ever drawn.
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    const QPoint centre(200, 180);
    Send(Host(view), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    Send(Host(view), QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    // At least one status text must have come, or the checks on the answers would be about an
    // empty list.
    ASSERT_FALSE(s_InsideAnswers.empty()) << "no status text";
    EXPECT_EQ(s_InsideAnswers, std::vector<bool>(s_InsideAnswers.size(), false));
    EXPECT_FALSE(s_ImageChangedInside);
    // Taken away before the real drawing, so that no status text runs the function again.
    VWR_DataView_SetStatusTextFunc(view, 0, nullptr);
    // At the outermost level the same call draws, and answers true once all is drawn.
    DrawAll(view);
    EXPECT_TRUE(VWR_DataView_Update(view));
    EXPECT_NE(view->GetImage(), undrawn);
}

// Queues a message for one view, destroys that view and then dispatches to another. What was
// queued must be gone, since it would be sent to a view that no longer exists.
TEST_F(MapViewTest, QueuedMessagesOfADestroyedViewAreDropped) {
    KEL_DataView* gone = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 1);
    KEL_DataView* view = MapView();
    ++g_DispatchLockCount;
    QResizeEvent resize(QSize(200, 100), QSize(400, 300));
    // Accepted and kept for later, as the count says that another dispatch is running.
    EXPECT_TRUE(VWR_DataView_DispatchMessage(gone, nullptr, KEL_VWR_MSG_EVENT, uintptr_t(&resize), 0, nullptr));
    --g_DispatchLockCount;
    VWR_DataView_Destroy(gone);
    // The level went up with the queued message and must come down when the message is dropped, or
    // drawing would stay suspended.
    EXPECT_EQ(SuspendTrigger::s_SuspendLevel.load(), 0u);
    intptr_t result = 0;
    // The first outermost dispatch after this, the one that would replay what was left in the
    // queue.
    EXPECT_TRUE(VWR_DataView_DispatchMessage(view, Host(view), KEL_VWR_MSG_COMMAND_STATE, uintptr_t(ToolButtonID::Pan),
                                             0, &result));
}

// Sends a width of 0x8000, which is 32768 pixels, and then one of 4200. The first is refused and
// leaves the view at its size, the second is taken.
TEST_F(MapViewTest, ViewsOfPixelSizesBeyondTheLimitAreRefused) {
    KEL_DataView* view = MapView({400, 300});
    ReportedErrors reported;
    QResizeEvent huge(QSize(0x8000, 100), QSize(400, 300));
    EXPECT_FALSE(VWR_DataView_DispatchMessage(view, Host(view), KEL_VWR_MSG_EVENT, uintptr_t(&huge), 0, nullptr));
    EXPECT_EQ(reported.count, 1);
    // The old size is kept whole: the height, which was within the limit, is not taken over
    // either.
    EXPECT_EQ(view->ClientSize(), QSize(400, 300));
    QResizeEvent big(QSize(4200, 300), QSize(400, 300));
    EXPECT_TRUE(VWR_DataView_DispatchMessage(view, Host(view), KEL_VWR_MSG_EVENT, uintptr_t(&big), 0, nullptr));
    EXPECT_EQ(view->ClientSize(), QSize(4200, 300)) << "no limit at 4096 pixels";
}

// Lists scales in pixels per world unit with the tick that each must give. A tick is a round
// length whose width on the screen is near a fixed size.
TEST(ScaleBarTest, TicksAreRoundLengthsInTheirMetricUnit) {
    // Makes a metric with a factor and at most one base unit. A null name leaves it without one.
    auto metric = [](double factor, const char* base) {
        auto m = std::make_unique<UnitMetric>();
        m->SetFactor(factor);
        if (base)
            m->SetBaseUnit(SharedStr(base), 1);
        return m;
    };
    const auto metres = metric(1, "m"), kilometres = metric(1, "km"), thousandMetres = metric(1000, "m");
    const auto feet = metric(1, "ft");
    // What goes in is the scale and the metric; the width in pixels, the length, its unit and the
    // number of decimals must come out.
    struct Case {
        double scale;
        const UnitMetric* metric;
        double width, value;
        const char* unit;
        int decimals;
    } cases[] = {
        {0.01, metres.get(), 20, 2, "km", 0},       // 100 km over 1000 pixels
        {1, metres.get(), 20, 20, "m", 0},          // one pixel a metre
        {2, kilometres.get(), 20, 10, "km", 0},     // 2 pixels a kilometre are 0.002 pixels a metre ...
        {2, thousandMetres.get(), 20, 10, "km", 0}, // ... as are 2 pixels a unit of 1000 metres
        {1000, metres.get(), 20, 2, "cm", 0},       // 1000 pixels a metre
        {2, nullptr, 20, 10, "", 0},                // world units without metric
        {400, nullptr, 20, 0.05, "", 2},            // ticks below 1 keep their decimals
        {3, feet.get(), 30, 10, "ft", 0},           // another unit keeps its name and its prefixes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.unit);
        // 20 pixels at 0.01 pixels a metre are 2000 metres, shown as 2 km. At 3 pixels a foot 20
        // pixels would be 6.7 feet, so the tick is widened to 30 for a round 10.
        const ScaleBarTicks ticks = ComputeScaleBarTicks(c.scale, c.metric);
        EXPECT_DOUBLE_EQ(ticks.tickWidth, c.width);
        // The length is the product of several steps, and a tiny tolerance allows for rounding in
        // them.
        EXPECT_NEAR(ticks.tickValue, c.value, 1e-12);
        EXPECT_EQ(ticks.unitName, QString::fromUtf8(c.unit));
        EXPECT_EQ(ticks.decimals, c.decimals);
    }
    // A scale that is zero, negative or not a finite number has no ticks, which a width of 0
    // stands for.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(ComputeScaleBarTicks(bad, metres.get()).tickWidth, 0) << bad;
}

// Looks for the exact caption in the last menu that `ChooseWanted` was given. It must therefore be
// asked before another menu opens.
bool HasCaption(const QString& caption) {
    return std::find(s_Captions.begin(), s_Captions.end(), caption) != s_Captions.end();
}

// Tries the five editing tools of grids on a layer of polygons, then asks to show the selection
// alone while there is none.
TEST_F(MapViewTest, FeatureLayersRefuseGridToolsAndShowOnlyASelection) {
    AbstrUnit* domain = Domain("vwrToolDomain", 1);
    Mapped(Polygons("vwrToolShapes", domain, {Square(92, 2, 6)}));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Attr<Float64>("vwrToolValues", domain, {1})));
    GraphicLayer& layer = LayerOf(view);
    for (ToolButtonID tool : {ToolButtonID::CutSelected, ToolButtonID::CopySelected, ToolButtonID::PasteInPlace,
                              ToolButtonID::Paste, ToolButtonID::DeleteSelected}) {
        // Calls the layer directly to read the text of the refusal. The same tool then goes
        // through the view, where the refusal has to arrive as a reported error.
        EXPECT_NE(TextOf([&] { layer.OnCommand(tool); }).find("This tool is only available for GridLayers"),
                  std::string::npos)
            << int(tool);
        // A new recorder in each round, so the count is that of one tool.
        ReportedErrors reported;
        EXPECT_FALSE(Command(view, tool));
        EXPECT_EQ(reported.count, 1);
    }
    // Without a selection there is nothing to show alone; the command is taken all the same.
    EXPECT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    // The flag stays off. With it on and nothing selected, the map would be empty.
    EXPECT_FALSE(layer.Has(GraphicFlag::ShowSelectedOnly));
    DrawAll(view);
    const QPoint centre = DeviceOf(view, DPoint(95, 5));
    EXPECT_NE(Pixel(view, centre.x(), centre.y()), QColor(Qt::white)) << "the polygon still shows";
}

// Opens the menu over one cell in different states of the layer and checks which editing entries
// are there. Running the entries changes the state for the next part.
TEST_F(MapViewTest, TheGridMenuSelectsDistrictsAndEditsCells) {
    // Cells that an earlier case copied would make the menu offer their paste.
    QApplication::clipboard()->clear();
    AbstrDataItem* grid = EditableGrid("vwrGridUnitMenu", "vwrGridMenu");
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    DrawAll(view);
    auto& layer = static_cast<GridLayer&>(LayerOf(view));
    HostWidget* host = Host(view);
    // Right-clicks on the map at cell (3, 3) choosing the entry; answers whether the menu offered it.
    auto choose = [&](const QString& caption) {
        // The chooser compares captions with this text, so it is set before the menu opens.
        s_Wanted = caption;
        auto previous = DataView::SetMenuChooser(&ChooseWanted);
        // World (96.5, 3.5) is cell (3, 3), element 33.
        const QPoint at = DeviceOf(view, DPoint(100 - 3.5, 3.5));
        Send(host, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Send(host, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        DataView::SetMenuChooser(previous);
        // Tells whether the entry was offered; if so, its command has run already by the time this
        // returns.
        return HasCaption(caption);
    };
    // Without a selection or a paint value: the district alone. Values are row + column, so the district of
    // (3, 3) is that cell.
    ASSERT_TRUE(choose(QStringLiteral("Select District")));
    // Reads the menu that was just used, as it was filled before its command made a selection.
    EXPECT_FALSE(HasCaption(QStringLiteral("Copy Selected Cells to Clipboard")));
    EXPECT_FALSE(HasCaption(QStringLiteral("Paste Selected Cells from Clipboard")));
    std::vector<bool> selected = ReadSelection(layer.GetSelectionAttr(false), 100);
    // The neighbours of the cell hold 5 or 7 and the cell itself 6, so the district has one cell.
    EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 1);
    EXPECT_TRUE(selected[33]);
    // With a selection: copy, and a fill that leaves the cells undefined while there is no paint value.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(choose(QStringLiteral("Copy Selected Cells to Clipboard")));
    EXPECT_TRUE(HasCaption(QStringLiteral("Fill Selected Cells with ") + layer.PaintValueText()));
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GridLayer::c_CellsMimeType));
    // With a paint value the district and the selection are filled, and the copied cells can be pasted.
    layer.SetPaintValue(UInt8(9));
    ASSERT_TRUE(choose(QStringLiteral("Fill Selected Cells with 9")));
    // These three look at the menu of the line above, from which only the fill was run.
    EXPECT_TRUE(HasCaption(QStringLiteral("Fill District with 9")));
    EXPECT_TRUE(HasCaption(QStringLiteral("Paste Selected Cells from Clipboard")));
    EXPECT_FALSE(HasCaption(QStringLiteral("Select District")));
    // The selection was still cell (3, 3), so that is the cell which took the value.
    EXPECT_EQ(CellsOf(grid)[33], 9);
    // "Zoom &1 Grid to 1 Pixel" is grey while the layer is hidden; an inactive layer has no editing entries.
    layer.SetIsVisible(false);
    MenuData menu;
    // Filled directly from the layer and not by a click, because a hidden layer is not found under
    // the mouse.
    layer.SetActive(false);
    layer.FillMenu(menu);
    auto zoom = std::find_if(menu.items.begin(), menu.items.end(),
                             [](const MenuItem& m) { return m.caption == QStringLiteral("Zoom &1 Grid to 1 Pixel"); });
    ASSERT_NE(zoom, menu.items.end());
    // The entry is there but cannot be chosen, while the fill entries below are left out of the
    // menu altogether.
    EXPECT_EQ(zoom->flags, c_MenuGrayed | c_MenuDisabled);
    EXPECT_TRUE(std::none_of(menu.items.begin(), menu.items.end(),
                             [](const MenuItem& m) { return m.caption.startsWith(QStringLiteral("Fill")); }));
}

// Puts a polygon over the entire grid and makes the grid the active layer. A right-click must
// reach the grid's entries although another layer lies between.
TEST_F(MapViewTest, AGridUnderAnotherLayerStillOffersItsMenu) {
    QApplication::clipboard()->clear();
    AbstrDataItem* grid = EditableGrid("vwrGridUnitUnder", "vwrGridUnder");
    AbstrUnit* domain = Domain("vwrOverDomain", 1);
    // The square covers (90, 0) to (100, 10), exactly the area of the cells.
    AbstrDataItem* over = Mapped(Polygons("vwrOverGeometry", domain, {Square(90, 0, 10)}));
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, over));
    DrawAll(view);
    auto& layer = static_cast<GridLayer&>(LayerOf(view, 0));
    ASSERT_EQ(layer.GetKind(), LayerKind::Grid);
    ASSERT_EQ(LayerOf(view, 1).GetKind(), LayerKind::Polygon) << "the polygons lie over the whole grid";
    // The grid has to be active to offer its editing entries, and adding the polygons had made
    // those the active layer.
    PortOf(view).GetLayerSet().SetActiveLayer(&layer);
    ASSERT_TRUE(layer.IsActive());
    auto previous = DataView::SetMenuChooser(&ChooseWanted);
    s_Wanted = QStringLiteral("Select District");
    s_Captions.clear();
    const QPoint at = DeviceOf(view, DPoint(100 - 3.5, 3.5));
    Send(Host(view), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Send(Host(view), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    DataView::SetMenuChooser(previous);
    // Both layers add their entries, the lower one first.
    const auto gridEntry = std::find(s_Captions.begin(), s_Captions.end(), layer.GetCaption());
    const auto polygons = std::find(s_Captions.begin(), s_Captions.end(), LayerOf(view, 1).GetCaption());
    ASSERT_NE(gridEntry, s_Captions.end());
    ASSERT_NE(polygons, s_Captions.end());
    // The two places are in the same list, so the order of the captions can be compared through
    // them.
    EXPECT_LT(gridEntry, polygons);
    ASSERT_TRUE(HasCaption(QStringLiteral("Select District")));
    std::vector<bool> selected = ReadSelection(layer.GetSelectionAttr(false), 100);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 1);
    // The command worked on the cell below the mouse: (3, 3), element 33.
    EXPECT_TRUE(selected[33]) << "the district of the clicked cell, which holds that cell alone";
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {
/// The entries of a menu as "<level> <caption> <flags>", a command marked by "*".
std::vector<std::string> MenuLines(const MenuData& menu) {
    // Turns a menu into texts that can be compared as a whole. An entry without a star is a
    // heading or a separator. In the expected lists the flags 3 stand for grey and disabled
    // together and 8 for checked.
    std::vector<std::string> lines;
    lines.reserve(menu.items.size());
    for (const MenuItem& m : menu.items)
        lines.push_back(fmt::sprintf("%d %s%s %d", m.level, m.caption.toStdString(), m.command ? "*" : "", m.flags));
    return lines;
}
} // namespace

// Writes out whole menus and compares them line by line, so that an entry too many, out of order
// or at the wrong level shows at once.
TEST_F(MapViewTest, TheLayerMenuHoldsItsEntriesBelowItsCaption) {
    AbstrDataItem* grid = Grid("vwrMenuGridUnit", "vwrMenuGrid");
    AbstrUnit* domain = Domain("vwrMenuDomain", 2);
    Mapped(Polygons("vwrMenuValuesGeometry", domain, {Square(91, 1, 3), Square(95, 5, 2)}));
    AbstrDataItem* values = Attr<Float64>("vwrMenuValues", domain, {1, 7});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    // Filled by the layer alone, so it holds no entries of the view or of other layers.
    MenuData gridMenu;
    LayerOf(view, 0).FillMenu(gridMenu);
    // Ordering, statistics and classification, a separator, the items of the themes, then the grid's own entry.
    const std::vector<std::string> gridLines{"0 vwrMenuGrid 0",
                                             "1 vwrMenuGrid Position 0",
                                             "2 Bring vwrMenuGrid to Fron&t* 0",
                                             "2 Send vwrMenuGrid to Bac&k* 3",
                                             "2 Bring vwrMenuGrid &Forward* 3",
                                             "2 Send vwrMenuGrid &Backward* 3",
                                             "1 &Remove vwrMenuGrid* 0",
                                             "1 Show Statistics on vwrMenuGrid* 0",
                                             "1 Classification 0",
                                             "2 /ViewData/vwrMenuGrid/PaletteDomain/ClassBreaks* 8",
                                             "1  0",
                                             "1 Activate BrushColor 0",
                                             "2 ThematicData 0",
                                             "3 /vwrMenuGrid* 0",
                                             "2 ClassBreaks 0",
                                             "3 /ViewData/vwrMenuGrid/PaletteDomain/ClassBreaks* 0",
                                             "3 /ViewData/vwrMenuGrid/PaletteDomain* 0",
                                             "3 /ViewData/vwrMenuGrid* 0",
                                             "3 /ViewData* 0",
                                             "2 AspectValues 0",
                                             "3 /ViewData/vwrMenuGrid/PaletteDomain/BrushColor* 0",
                                             "3 /ViewData/vwrMenuGrid/PaletteDomain* 0",
                                             "3 /ViewData/vwrMenuGrid* 0",
                                             "3 /ViewData* 0",
                                             "1 Zoom &1 Grid to 1 Pixel* 0"};
    EXPECT_EQ(MenuLines(gridMenu), gridLines);
    // A feature layer ends with its sub-layers; the top layer cannot come further forward.
    MenuData polygonMenu;
    LayerOf(view, 1).FillMenu(polygonMenu);
    std::vector<std::string> upper;
    // The first character of a line is its level. This keeps the caption and the entries right
    // below it and drops the sub-menus.
    for (const std::string& line : MenuLines(polygonMenu))
        if (line[0] < '2')
            upper.push_back(line);
    EXPECT_EQ(upper,
              (std::vector<std::string>{"0 vwrMenuValues 0", "1 vwrMenuValues Position 0", "1 &Remove vwrMenuValues* 0",
                                        "1 Show Statistics on vwrMenuValues* 0", "1 Classification 0", "1  0",
                                        "1 Activate BrushColor 0", "1 Activate Feature 0", "1 Activate LabelText 0",
                                        "1 Select SubLayer(s) 0"}));
    // The third line of the full list, the first entry of the sub-menu for the position: the layer
    // is on top and cannot go further.
    EXPECT_EQ(MenuLines(polygonMenu)[2], "2 Bring vwrMenuValues to Fron&t* 3");
    // Hidden, the grid cannot be zoomed to.
    LayerOf(view, 0).SetIsVisible(false);
    MenuData hiddenMenu;
    LayerOf(view, 0).FillMenu(hiddenMenu);
    // The entry for the zoom comes last in a grid's menu.
    EXPECT_EQ(MenuLines(hiddenMenu).back(), "1 Zoom &1 Grid to 1 Pixel* 3");
}

} // namespace kel::test

namespace kel::test {

// Clicks with different keys while no tool is chosen and counts the lines on the clipboard after
// each.
TEST_F(MapViewTest, CtrlClicksWithoutToolGatherTheirCoordinates) {
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Grid("vwrCoordsUnit", "vwrCoords")));
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::NoTool));
    // The keys are given with the press and with the release, so either of the two may be the one
    // that decides.
    auto click = [&](DPoint world, Qt::KeyboardModifiers mods) {
        const QPoint p = DeviceOf(view, world);
        Send(Host(view), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        Send(Host(view), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    };
    // Reads the clipboard anew at each call. Empty parts are skipped, so a line break at the end
    // does not count as a line.
    auto lines = [] { return QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts); };
    // The first click uses both keys, so coordinates left over from an earlier case are dropped.
    click({92.5, 2.5}, Qt::ControlModifier | Qt::ShiftModifier);
    click({97.5, 7.5}, Qt::ControlModifier);
    ASSERT_EQ(lines().size(), 2) << "Ctrl with Shift starts anew, Ctrl adds";
    // The column is shown as X: the click was at column 2.5, of which the pixel gives a place
    // close by.
    EXPECT_TRUE(lines()[0].startsWith("[ X=2.")) << lines()[0].toStdString();
    EXPECT_TRUE(lines()[1].startsWith("[ X=7.")) << lines()[1].toStdString();
    click({95, 5}, Qt::NoModifier);
    EXPECT_EQ(lines().size(), 2) << "a plain click copies nothing";
    click({95, 5}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines().size(), 1);
}

// The readout names the point of the cell that the pixel shows: a grid is drawn by the pixels' centres, and the top
// corner of a pixel just below a cell's upper edge lies in the cell above, whose coordinates the readout then told.
TEST_F(MapViewTest, TheCoordinatesOfAPixelAreThoseOfTheCellItShows) {
    // Searches for a pixel that lies across the edge between two rows of cells and clicks it. The
    // copied coordinates must be those of the pixel's centre, which decides what the grid shows
    // there.
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Grid("vwrCellCoordsUnit", "vwrCellCoords")));
    DrawAll(view);
    ASSERT_TRUE(Command(view, ToolButtonID::NoTool));
    const ViewPort& port = PortOf(view);
    // A pixel whose top corner is on or above a row edge of the cells and whose centre is below it.
    std::optional<std::pair<QPoint, double>> straddling;
    // Any column inside the grid does, since only the rows are looked at.
    const int x = DeviceOf(view, {95, 5}).x();
    // Goes down the map one pixel row at a time and stops at the first that fits.
    for (int y = port.GetAbsDeviceRect().top(); !straddling && y <= port.GetAbsDeviceRect().bottom(); ++y) {
        // The first number is the place of the pixel's upper corner, the second that of its
        // centre, half a pixel lower.
        const double top = port.DeviceToWorld(QPointF(x, y)).first, centre = port.PixelToWorld(QPoint(x, y)).first;
        // With the corner at 95.01 and the centre at 94.99 the whole parts are 95 and 94: the
        // pixel lies across row 95, and 95 is kept as the edge. The other two conditions keep the
        // search inside the grid.
        if (std::floor(top) != std::floor(centre) && top > 90 && centre < 100)
            straddling.emplace(QPoint(x, y), std::floor(top));
    }
    ASSERT_TRUE(straddling) << "no pixel lies across a row edge";
    const auto [pixel, edge] = *straddling;
    // Both keys start the gathered coordinates anew, so one line is on the clipboard afterwards.
    Send(Host(view), QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton,
         Qt::ControlModifier | Qt::ShiftModifier);
    Send(Host(view), QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton,
         Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text().trimmed();
    const qsizetype at = copied.indexOf("Y=");
    ASSERT_GE(at, 0) << copied.toStdString();
    // Takes the text after "Y=" without its last character, which closes the line. A text that is
    // no number gives 0, and that would fail the second comparison below.
    const double y = copied.mid(at + 2).chopped(1).toDouble();
    // The place must lie in the cell that the pixel shows: below the edge and less than one row
    // away from it.
    EXPECT_LT(y, edge) << copied.toStdString() << ": the pixel shows the cell below row " << edge;
    EXPECT_GT(y, edge - 1) << copied.toStdString();
}

// Zooms far more often than needed in both directions and checks where it stops, first with the
// default limits and then with those that the world unit gives.
TEST_F(MapViewTest, ZoomStopsAtTheLimitsOfTheWorldUnitAndEditingNeedsALayer) {
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, Grid("vwrLimitsUnit", "vwrLimits")));
    ViewPort& port = PortOf(view);
    // The width in columns of the region in view, worked out at each call.
    auto extent = [&] { return port.GetROI().second.second - port.GetROI().first.second; };
    const DPoint centre(95, 5);
    auto zoom = [&](ToolButtonID id) {
        // 60 commands are enough to go from one limit to the other; those after the limit are
        // taken and change nothing.
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(Command(view, id));
    };
    zoom(ToolButtonID::ZoomIn1);
    EXPECT_DOUBLE_EQ(extent(), 10) << "the least extent by default";
    zoom(ToolButtonID::ZoomOut1);
    EXPECT_DOUBLE_EQ(extent(), 4e13) << "the largest by default";
    // The world unit's own limits.
    AbstrUnit* world = const_cast<AbstrUnit*>(port.GetWorldCrdUnit());
    ASSERT_NE(world, nullptr);
    // Written while the view is open. The port must read them at the next zoom and not keep the
    // limits it had.
    WriteParam<Float64>(world, "ViewPortMinSize", 2);
    WriteParam<Float64>(world, "ViewPortMaxSize", 1000);
    zoom(ToolButtonID::ZoomIn1);
    EXPECT_DOUBLE_EQ(extent(), 2);
    zoom(ToolButtonID::ZoomOut1);
    EXPECT_DOUBLE_EQ(extent(), 1000);
    // After 240 steps in and out the centre may be off by rounding only.
    EXPECT_NEAR(0.5 * (port.GetROI().first.second + port.GetROI().second.second), centre.second, 1e-6)
        << "the centre stays";

    // Editing and show-selected-only commands need an active layer.
    port.GetLayerSet().SetActiveLayer(nullptr);
    ReportedErrors reported;
    // Without an active layer there is nothing to copy from, so the command fails with a report.
    EXPECT_FALSE(Command(view, ToolButtonID::CopySelected));
    EXPECT_EQ(reported.count, 1);
}

} // namespace kel::test

namespace kel::test {

// Checks first how a configured number is brought into the range 1 to 3, then which group some of
// the commands belong to.
TEST(ToolGroupsTest, TheConfiguredGroupsAreOneToThreeAndGateTheirCommands) {
    // Numbers below 1 become 1 and numbers above 3 become 3, so a wrong setting still leaves the
    // first group.
    for (auto [configured, groups] : {std::pair{0, 1u}, std::pair{-4, 1u}, std::pair{2, 2u}, std::pair{7, 3u}})
        EXPECT_EQ(ClampToolGroups(configured), groups) << configured;
    EXPECT_EQ(GetNrToolGroups(), 3u) << "without the key all three";
    // The groups follow what a command does: looking around is in 1, selecting in 2 and editing
    // cells in 3. Two switches of one kind can differ, such as the one for the scale bar in 1 and
    // the one for showing the selection alone in 2.
    for (auto [id, group] :
         {std::pair{ToolButtonID::ZoomAllLayers, 1u}, std::pair{ToolButtonID::Info, 1u},
          std::pair{ToolButtonID::ZoomSelected, 2u}, std::pair{ToolButtonID::SelectObject, 2u},
          std::pair{ToolButtonID::SelectMarkedRows, 2u}, std::pair{ToolButtonID::CopyView, 1u},
          std::pair{ToolButtonID::CutSelected, 3u}, std::pair{ToolButtonID::DeleteSelected, 3u},
          std::pair{ToolButtonID::ScaleBarOff, 1u}, std::pair{ToolButtonID::ShowSelectedOnlyOff, 2u}})
        EXPECT_EQ(ToolGroupOf(id), group) << UInt32(id);
}

} // namespace kel::test

namespace kel::test {

// Clicks with the information tool where a polygon lies over a grid and follows the focus in both
// layers. Then each other tool is taken up in turn to see the focus go.
TEST_F(MapViewTest, TheIdentifyToolFocusesTheActiveLayerAndTheGridsAndLeavingItClearsThem) {
    AbstrDataItem* grid = Grid("vwrIdentGridUnit", "vwrIdentGrid");
    AbstrUnit* domain = Domain("vwrIdentDomain", 2);
    Mapped(Polygons("vwrIdentValuesGeometry", domain, {Square(90, 0, 4), Square(90, 5, 4)}));
    AbstrDataItem* values = Attr<Float64>("vwrIdentValues", domain, {1, 2});
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    GraphicLayer& cells = LayerOf(view, 0);
    GraphicLayer& polygons = LayerOf(view, 1);
    // The polygons were added last and are the active layer. The grid below gets its focus without
    // being active.
    ASSERT_TRUE(polygons.IsActive());
    RecordedActions actions;
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    // Cell (7, 6) of the grid lies in the second square.
    const QPoint p = DeviceOf(view, DPoint(92.5, 6.5));
    Send(Host(view), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    // The press alone only starts the tool, so a user can still move to another place.
    EXPECT_EQ(polygons.GetFocusElement(), std::nullopt) << "nothing before the release";
    Send(Host(view), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(polygons.GetFocusElement(), std::optional<UInt32>(1));
    // Row 7 and column 6 give element 76.
    EXPECT_EQ(cells.GetFocusElement(), std::optional<UInt32>(76)) << "the grid below follows";
    EXPECT_EQ(s_Actions, std::vector<std::string>{"vwrIdentValues|dp.vi.attr!1|-1 -1 -1 1 0"})
        << "only the active layer asks for its value information";
    // Taking up any other tool ends identification: what it focused goes, in the active layer and the grids.
    for (ToolButtonID other : {ToolButtonID::ZoomIn2, ToolButtonID::ZoomOut2, ToolButtonID::Pan,
                               ToolButtonID::SelectObject, ToolButtonID::SelectRect, ToolButtonID::SelectCircle,
                               ToolButtonID::SelectPolygon, ToolButtonID::SelectDistrict}) {
        // The command is enough to clear the focus; no click with the new tool is needed.
        ASSERT_TRUE(Command(view, other));
        EXPECT_EQ(polygons.GetFocusElement(), std::nullopt) << int(other);
        EXPECT_EQ(cells.GetFocusElement(), std::nullopt) << int(other);
        // The focus is set again at the end of each round, so that the next tool has something to
        // clear.
        ASSERT_TRUE(Command(view, ToolButtonID::Info));
        Send(Host(view), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        Send(Host(view), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(polygons.GetFocusElement(), std::optional<UInt32>(1)) << "focused again after " << int(other);
    }
    ASSERT_TRUE(Command(view, ToolButtonID::NoTool));
    EXPECT_EQ(polygons.GetFocusElement(), std::nullopt) << "leaving the tool clears the focus";
    EXPECT_EQ(cells.GetFocusElement(), std::nullopt);

    // A layer set that hides its details is not searched for grids; a drag focuses at every step.
    PortOf(view).GetLayerSet().SetDetailsVisible(false);
    // The tool is taken up anew after the focus was cleared above, so that what follows starts
    // with none.
    ASSERT_TRUE(Command(view, ToolButtonID::Info));
    const QPoint first = DeviceOf(view, DPoint(92.5, 1.5));
    Send(Host(view), QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
    // A move of one pixel, still within the first square, is enough to set the focus while the
    // button is down.
    Send(Host(view), QEvent::MouseMove, first + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(polygons.GetFocusElement(), std::optional<UInt32>(0));
    Send(Host(view), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(polygons.GetFocusElement(), std::optional<UInt32>(1));
    Send(Host(view), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    // The grid stayed out of it during the whole drag, as the search does not go into a set with
    // closed details.
    EXPECT_EQ(cells.GetFocusElement(), std::nullopt);
}

} // namespace kel::test

namespace kel::test {

// Adds values that have neither points, lines nor polygons on their domain. The view must say no
// and give the reason, which names the domain unit.
TEST_F(MapViewTest, AnItemThatMakesNoLayerIsRefusedWithTheReason) {
    AbstrUnit* domain = Domain("vwrNoMapDomain", 2);
    AbstrDataItem* values = Attr<Float64>("vwrNoMapValues", domain, {1, 2});
    KEL_DataView* view = MapView();
    ReportedErrors reported;
    EXPECT_FALSE(VWR_DataView_AddItem(view, values));
    // One report for the one refusal, although several kinds of layer may have been tried.
    EXPECT_EQ(reported.count, 1);
    EXPECT_NE(ReportedErrors::last.find("Cannot Display this as Layer because the DomainUnit"), std::string::npos)
        << ReportedErrors::last;
}

// Offers items of a template to three styles of view that would calculate them and to a schema,
// which only shows the structure. The first three must refuse, before and without calculating
// anything.
TEST_F(MapViewTest, ItemsOfATemplateAreRefusedBeforeAnythingIsCalculated) {
    // A template is a pattern that only its instances calculate: shown, its items would fail for good.
    AbstrUnit* grid = GridUnit("vwrTemplateGrid", 4, 4);
    TreeItem* templ = m_Root->CreateItem(TokenID("vwrTemplate"));
    templ->SetIsTemplate();
    AbstrDataItem* pattern =
        CreateDataItem(templ, TokenID("vwrPattern"), grid, Unit<UInt8>::GetStaticClass()->CreateDefault());
    // The item has a rule and no data, so showing it would mean calculating it.
    pattern->SetExpr(SharedStr("UInt8(1)"));
    TreeItem* tableContext = m_Root->CreateItem(TokenID("vwrTemplateTable"));
    // The context in which the view is opened, its style, and the item it must refuse. The
    // container table is offered the template itself, the other two an item inside it.
    const struct {
        TreeItem* context;
        UInt32 style;
        const TreeItem* item;
    } cases[] = {{m_Context, KEL_VWR_STYLE_MAP, pattern},
                 {tableContext, KEL_VWR_STYLE_TABLE, pattern},
                 {tableContext, KEL_VWR_STYLE_CONTAINER_TABLE, templ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        KEL_DataView* view = OpenView(c.context, c.style, {400, 360});
        ReportedErrors reported;
        EXPECT_FALSE(VWR_DataView_CanContain(view, c.item));
        EXPECT_FALSE(VWR_DataView_AddItem(view, c.item));
        // One report comes from adding the item. Asking beforehand whether it fits answers no in
        // silence.
        EXPECT_EQ(reported.count, 1);
        EXPECT_NE(ReportedErrors::last.find("template"), std::string::npos) << ReportedErrors::last;
        DrawAll(view);
        // A failed state would stay with the item. Its absence after a drawing shows that nothing
        // tried to calculate it.
        EXPECT_FALSE(pattern->IsFailed()) << pattern->GetFailReason().c_str();
        EXPECT_EQ(reported.count, 1) << ReportedErrors::last;
    }
    // A schema shows how a template is made up.
    KEL_DataView* schema =
        OpenView(m_Root->CreateItem(TokenID("vwrTemplateSchema")), KEL_VWR_STYLE_SCHEMA_TREE, {400, 360});
    // The same template that the table refused is accepted here, as its parts are listed and not
    // calculated.
    EXPECT_TRUE(VWR_DataView_CanContain(schema, templ));
    EXPECT_TRUE(VWR_DataView_AddItem(schema, templ));
}

} // namespace kel::test
