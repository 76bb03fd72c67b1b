// The map area of a map view: world coordinates, zoom and pan, the layers and the mouse tools.
#pragma once

#include "tree/units/UnitProjection.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/scene/MovableObject.h"

#include <QCursor>
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kel {

class GridLayer;
class GridSelectionCache;
class IndexCollector;
class ScaleBar;

/// The coordinates gathered by Ctrl-clicks since the program started, one line each.
QString& CoordinateClipboardText();

/// Its entries are the layer set and, on top, the scale bar.
class ViewPort : public MovableObject {
public:
    explicit ViewPort(GraphicObject* owner);

    LayerSet& GetLayerSet() const { return *m_Layers; }
    ScaleBar& GetScaleBar() const { return *m_ScaleBar; }
    SizeT NrEntries() const override { return 2; }
    GraphicObject* GetEntry(SizeT i) const override;
    ~ViewPort() override;
    const AbstrUnit* GetWorldCrdUnit() const { return m_WorldUnit; }
    void SetWorldCrdUnit(const AbstrUnit* unit) { m_WorldUnit = unit; }

    /// The region of interest: the world rectangle that the port shows at least, centred.
    const WorldRect& GetROI() const { return m_ROI; }
    bool HasROI() const { return m_HasROI; }
    /// Sets the region of interest, each extent kept within the limits of the world unit.
    /// An empty rectangle, one of zero size included, is ignored.
    void SetROI(WorldRect roi);
    void ZoomAll();
    /// A world rectangle of a layer widened so that, fitted into the port, the symbols and labels of the
    /// layer's elements at its edges stay inside. An empty one stays empty.
    WorldRect CalcLayerExtent(const GraphicLayer& layer, const WorldRect& world) const;
    /// The union of the layers' extents; the port's device rectangle taken as world rectangle when that is empty.
    WorldRect CalcFullWorldRect() const;
    /// Queues the device area of a world rectangle, widened by a margin of pixels, for drawing.
    void InvalidateWorldRect(const WorldRect& world, const QMargins& margin);
    /// Multiplies the extents of the region of interest by the factor (below 1 in, above 1 out) around its centre.
    void ZoomFactor(double factor);
    /// The region of interest with its extents multiplied by the factor, centred on a world point.
    void ZoomAround(DPoint centre, double factor);
    /// Moves the contents by a device offset, as the mouse drags them.
    void Pan(QPoint offset);
    /// The sum of the pans since the port was made, where the patterns drawn over the map start.
    QPoint GetScrollOffset() const { return m_ScrollOffset; }
    void ZoomOneCellToOnePixel(const GridLayer& layer);
    /// Fits the extent of the active layer, or of its selected elements; nothing without one, or when it is empty.
    void ZoomActiveLayer();
    void ZoomSelectedObjects();
    /// Shows the legend classes of every layer, of the active layer only, or of none.
    void SetDetailsVisible(ToolButtonID which);

    /// Shows the identification that the information tool showed last anew, in the status line, once the active
    /// layer's data changed; nothing when the mouse has moved since, or another layer is active.
    void FollowIdentification();

    /// The needle: two lines through the mouse position across the port, while it is shown.
    bool ShowsNeedle() const { return m_ShowNeedle; }
    void UpdateNeedle(QPoint device);
    void DrawOverlay(QPainter& painter) const override;
    /// Draws the layers of a world rectangle into the whole image, as the tile export does, with the device pixels
    /// per screen pixel of the image.
    void DrawWorldRect(QImage& image, const WorldRect& world, double subPixelFactor);

    /// The area of the selected cells of a grid in this port, shared by the layers that show the selection; made
    /// on the first request.
    std::shared_ptr<GridSelectionCache> GetGridSelectionCache(const AbstrDataItem* selection,
                                                              std::shared_ptr<const IndexCollector> collector,
                                                              const AbstrUnit* grid);
    /// A cache goes away.
    void ForgetGridSelectionCache(const AbstrDataItem* selection, const IndexCollector* collector);

    /// Called whenever the transformation changes: the overview follows the main map through it.
    void SetViewChangedFunc(std::function<void()> func) { m_ViewChanged = std::move(func); }

    /// From world (row, col) to device (y, x) in the view's client pixels.
    const Transformation<double>& WorldToDevice() const { return m_WorldToDevice; }
    DPoint DeviceToWorld(QPointF device) const;
    /// The world point at the centre of a device pixel: what a click there points at, since a grid shows in each
    /// pixel the cell that holds the pixel's centre.
    DPoint PixelToWorld(QPoint pixel) const { return DeviceToWorld(QPointF(pixel) + QPointF(0.5, 0.5)); }
    /// Whether the world's rows run down the port: where it shows a grid whose cells no projection places, which
    /// is drawn as its file and every picture of it shows it, row 0 at the top. Other maps show north up.
    bool RowsRunDown() const;
    /// Device pixels per world unit.
    double Scale() const { return m_WorldToDevice.m_Factor.second; }

    ToolButtonID GetTool() const { return m_Tool; }
    void SetTool(ToolButtonID tool) { m_Tool = tool; }

    void SetClientRect(const QRect& rect) override;
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    void PrepareDrawer(GraphDrawer& drawer) override;
    bool MouseEvent(EventInfo& event) override;
    /// Shows the pointer of the chosen tool over the port, or the one that a running tool set instead.
    void ShowToolPointer(DataView& view);
    /// A pointer that stands for the tool's while a tool such as the paste tool runs; none gives the tool's own
    /// back. Shown at once.
    void SetOverridePointer(std::optional<QCursor> pointer, DataView& view);
    bool OnKeyDown(UInt32 key) override;
    bool UsesKey(UInt32 key) const override;
    bool OnCommand(ToolButtonID id) override;
    CommandState GetCommandState(ToolButtonID id) const override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    void OnEntriesChanged() override {}
    /// Moves the region to the one that "RoiTopLeft" and "RoiBottomRight" hold once either changed since the port
    /// last read or wrote them, as when the stored view is edited or its parameters are calculated anew: the
    /// view follows its settings at the next update.
    void FollowStoredROI();

    /// Zoom stops at this many world units across, unless the world unit's "ViewPortMinSize" says otherwise, and
    /// at the most, unless its "ViewPortMaxSize" does.
    static constexpr double c_DefaultMinSize = 10, c_DefaultMaxSize = 4e13;
    /// The sub-item of the port's context item that holds the layers' settings.
    static constexpr const char* c_ContentsName = "Contents";
    /// How near in pixels a click must come to a point or line to hit it.
    static constexpr double c_PickPixels = 4;

private:
    /// Answers whether the transformation changed.
    bool UpdateTransformation();
    /// The pixels no longer show the cells that the caches worked out.
    void ClearGridSelectionCaches();
    /// The command of a key, and the pan of an arrow key: 20 pixels, or 100 with Shift.
    static std::optional<ToolButtonID> KeyCommand(UInt32 key);
    static std::optional<QPoint> KeyPan(UInt32 key);
    /// Stores the region in the parameters "RoiTopLeft" (its lower corner) and "RoiBottomRight" (its upper one). A
    /// desktop file may give them as values of its own, which cannot be written, so this waits for storing.
    void WriteROI();
    /// The change stamps of the two region parameters, 0 for a missing one.
    std::pair<UInt64, UInt64> StoredROIStamps() const;
    /// The controller of the current tool for a left button press; false when the tool takes none.
    bool StartTool(DataView& view, const EventInfo& event);

    /// Before the layers, which end their caches when they go.
    std::map<std::pair<const AbstrDataItem*, const IndexCollector*>, std::weak_ptr<GridSelectionCache>>
        m_GridSelectionCaches;
    std::unique_ptr<LayerSet> m_Layers;
    std::unique_ptr<ScaleBar> m_ScaleBar;
    const AbstrUnit* m_WorldUnit = nullptr;
    WorldRect m_ROI{{0, 0}, {0, 0}};
    bool m_HasROI = false;
    /// The stamps of the region parameters when the port last read or wrote them.
    std::pair<UInt64, UInt64> m_StoredROIStamps{0, 0};
    Transformation<double> m_WorldToDevice;
    /// The sum of the pans since the port was made: hatch patterns start there, so that they move with the pixels
    /// that a pan scrolls and meet the strips drawn anew without a seam.
    QPoint m_ScrollOffset;
    /// A new map has no tool: a drag or click does nothing until the user picks one.
    ToolButtonID m_Tool = ToolButtonID::NoTool;
    /// The pointer over the port, made for the tool it shows.
    std::optional<std::pair<ToolButtonID, QCursor>> m_ToolPointer;
    std::optional<QCursor> m_OverridePointer;
    std::function<void()> m_ViewChanged;
    bool m_ShowNeedle = false;
    std::optional<QPoint> m_NeedlePoint;
    /// Where the information tool identified last, while the status line still shows what it found there.
    struct Identification {
        DPoint at;
        double tolerance;
        UInt64 layer;     ///< the serial of the layer that was active
        UInt64 dataStamp; ///< its data change stamp when the text was made
        bool failed;      ///< whether the layer had failed then
    };
    std::optional<Identification> m_Identified;
};

} // namespace kel
