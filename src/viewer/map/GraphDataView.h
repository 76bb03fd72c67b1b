// The map view: a legend beside a view port with layers.
#pragma once

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/LayerInfo.h"
#include "viewer/scene/DataView.h"

#include <optional>
#include <string>

namespace kel {

class GraphicLayer;
class GraphicRect;
class ScrollPort;
class LayerControlSet;
class OverviewPort;
class ViewPort;

/// The top object of a map view: the map on the left; beside it a column with the overview above the legend.
class MapControl : public LayoutContainer {
public:
    explicit MapControl(DataView* view);
    DataView* GetDataView() const override { return m_View; }
    ViewPort& GetViewPort() const { return *m_Port; }
    LayerControlSet& GetLegend() const { return *m_Legend; }
    ScrollPort& GetLegendPane() const { return *m_LegendPane; }
    OverviewPort& GetOverview() const { return *m_Overview; }
    /// The main map's area in the overview; null until the overview was first shown.
    GraphicRect* GetOverviewRect() const { return m_Rect; }
    /// Shows or hides the overview; shown, it gets its rectangle and follows the main map.
    void ShowOverview(bool on);
    /// A background layer of the overview for the item, beneath its rectangle.
    void AddOverviewLayer(const AbstrDataItem* item, const LayerInfo& info);
    bool OnCommand(ToolButtonID id) override;
    CommandState GetCommandState(ToolButtonID id) const override;
    bool OnKeyDown(UInt32 key) override;
    bool UsesKey(UInt32 key) const override;
    /// Beside the map and the overview, the pointer is the arrow.
    bool MouseEvent(EventInfo& event) override;
    /// The map takes three quarters of the width while the legend shows, else all of it; the overview, when
    /// shown, the top third of the column beside it, up to its maximum height; the legend the rest of the column.
    void Arrange() override;
    /// The legend follows the changes of the layers' classes.
    void DoUpdateView() override;
    /// The view port keeps its settings in the sub-item "ViewPort", the overview whether it shows in "Overview";
    /// the legend's visibility is not stored.
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    /// Whether the overview showed when the view was stored; nothing for a view stored without it.
    std::optional<bool> StoredOverview() const { return m_StoredOverview; }

private:
    DataView* m_View;
    ViewPort* m_Port = nullptr;
    LayerControlSet* m_Legend = nullptr;
    ScrollPort* m_LegendPane = nullptr;
    OverviewPort* m_Overview = nullptr;
    GraphicRect* m_Rect = nullptr;
    std::optional<bool> m_StoredOverview;
};

class GraphDataView : public DataView {
public:
    GraphDataView(TreeItem* context, bool store);

    bool CanContain(const AbstrDataItem* item) const override;
    bool AddItem(const AbstrDataItem* item) override;
    ExportTiles GetExportInfo() override;
    QPoint SelectionPatternOrigin() const override;
    MapControl& GetMapControl() const;
    ViewPort& GetViewPort() const;
    /// Tries the stored layers that came back failed again, once anything changed since their last try.
    void RetryStoredFailures();
    /// Makes each layer again whose geometry, keys to its entities or classification the model's properties name
    /// otherwise than when it was made, once a property changed since the last look.
    void FollowModelNames();

protected:
    bool OnWheel(QPoint point, int notches) override;
    void OnMouseLeave() override;

private:
    /// Adds the layers that a stored view names; unknown classes, empty or missing items are skipped.
    void RestoreLayers();
    /// Whether the layer's legend entry would list at least `c_MinClosedPaletteCount` classes.
    static bool HasLongPalette(const GraphicLayer& layer);
    /// A new layer shows its palette, and only its own, unless its palette is long.
    void OpenDetailsOfShortPalette(GraphicLayer& layer);
    /// A group of more background layers than this keeps its legend closed.
    static constexpr SizeT c_MaxOpenBackgroundLayers = 6;
    /// A palette of at least this many entries starts closed in the legend.
    static constexpr SizeT c_MinClosedPaletteCount = 33;
    /// Adds the layers and groups stored under the item to the set, in their stored order.
    void RestoreEntries(const TreeItem* stored, LayerSet& into);
    /// Adds the stored layer of the kind at the end of the set: failed when its item or its themes fail, left out
    /// and reported when the configuration no longer shows its item. A layer of the open view made again stays,
    /// failed, while its item exists but cannot be shown.
    void RestoreLayer(TreeItem* sub, LayerSet& into, LayerKind kind);
    void RetryStoredFailures(LayerSet& set);
    void FollowModelNames(LayerSet& set);
    /// Makes the layer at `i` of the set again from its stored settings, in its place; none when it is left out.
    GraphicLayer* RemakeFromStored(LayerSet& set, SizeT i, TreeItem* stored, LayerKind kind);
    /// Restores the stored layer into the set as a stored view brings it back (RestoreLayer), for a layer made again.
    void RestoreAgain(TreeItem* stored, LayerSet& into, LayerKind kind);
    /// After a layer made again took its place in the set as `shown`: the active layer of the map is what it was.
    static void KeepActive(LayerSet& top, LayerSet& set, ScalableObject* shown, bool wasActive,
                           ScalableObject* topActive);
    /// Why the item cannot be a layer of this map, in the words of the refusal to add it.
    std::string WhyNotShown(const AbstrDataItem* item) const;
    /// The stored layer of an item that fails comes back failed with the reason, as the entry that shows it.
    void RestoreFailedLayer(TreeItem* stored, LayerSet& into, LayerKind kind, const AbstrDataItem* item,
                            const QString& reason, ProgressState level);
    void RestoreActiveEntries(LayerSet& set);
    /// Gives a restored view the overview's background layers and shows the overview as it was stored.
    void RestoreOverview();
    bool m_Restoring = false;
    /// While a layer of the open view is made again (RestoreAgain), rather than a stored view brought back.
    bool m_RestoringOpenLayer = false;
    /// While a stored layer is added again: its sub-item, which the new layer takes.
    TreeItem* m_RestoredContext = nullptr;
    /// The latest change of a property that the layers were compared with.
    unsigned m_SeenPropertyChange = 0;
};

} // namespace kel
