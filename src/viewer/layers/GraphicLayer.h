// The base of map layers: themes by aspect, the world extent and the layer's menu.
#pragma once

#include "viewer/scene/ScalableObject.h"
#include "viewer/themes/Theme.h"

#include <QMargins>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class LayerClass;
class ViewPort;

/// World rectangle: first is the lower (row, col) corner, second the upper; made empty (lower above upper).
using WorldRect = Range<DPoint>;
inline bool IsEmptyRect(const WorldRect& r) {
    return !(r.first.first <= r.second.first && r.first.second <= r.second.second);
}
/// The smallest rectangle around both; an empty one adds nothing.
inline WorldRect Union(const WorldRect& a, const WorldRect& b) {
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return {{std::min(a.first.first, b.first.first), std::min(a.first.second, b.first.second)},
            {std::max(a.second.first, b.second.first), std::max(a.second.second, b.second.second)}};
}

/// A rectangle moved by a border around the origin, corner by corner.
inline WorldRect Grow(const WorldRect& r, const WorldRect& border) {
    return {{r.first.first + border.first.first, r.first.second + border.first.second},
            {r.second.first + border.second.first, r.second.second + border.second.second}};
}

enum class LayerKind { Grid, Point, Network, Arc, Polygon };

class GraphicLayer : public ScalableObject {
public:
    GraphicLayer(GraphicObject* owner, const AbstrDataItem* themeAttr);

    virtual LayerKind GetKind() const = 0;
    /// The class object of the layer's kind, which gives its name, its base and the aspects that it can show.
    const LayerClass* GetLayerClass() const;
    /// The stored class name, which names the layer's context item and is its DialogType.
    const char* GetClassName() const override;
    /// A layer whose data fails while it is drawn says so once and fails with that error: it draws nothing more,
    /// and its legend entry and its menu show the failure, until its data changes again.
    void OnDrawFailed(const char* error) override {
        ScalableObject::OnDrawFailed(error);
        Fail(QString::fromUtf8(error));
    }
    /// Fails the layer with the reason of an item that it draws from, as the geometry or an enabled theme, and
    /// that failed after its values were there: at its integrity check or at the write to its storage. Such an
    /// item keeps its values for others to use; they are not drawn as good data. The integrity check of an item
    /// runs here before its values are drawn. An item that failed earlier fails the drawing that reads it. An item
    /// of an enabled theme's classes (breaks, palette, labels, the palette per value, the unit of the classes)
    /// fails the layer whenever it failed: the legend reads them too. True when the layer failed so.
    bool FailOnFailedData();
    /// The item that the user added, which a stored view adds again.
    virtual const AbstrDataItem* GetSourceAttr() const { return m_ThemeAttr; }
    /// The geometry that a feature layer draws, which stands for its feature theme; none for a grid.
    virtual const AbstrDataItem* GetFeatureAttr() const { return nullptr; }
    /// The items of the feature theme that the geometry of a feature layer stands for: its thematic attribute and
    /// classification (the keys that relate the features to the entities that a theme shows) and its palette,
    /// the geometry itself; all none for a grid.
    struct FeatureThemeItems {
        const TreeItem* attr = nullptr;
        const TreeItem* classification = nullptr;
        const TreeItem* palette = nullptr;
    };
    virtual FeatureThemeItems GetFeatureThemeItems() const { return {}; }
    /// The extent of the layer's data in world coordinates; empty when it has none.
    virtual WorldRect GetWorldExtent() const = 0;
    /// The unit of the world coordinates that the layer draws in.
    virtual const AbstrUnit* GetWorldCrdUnit() const = 0;
    /// The room that what a layer draws around an element (its symbol, label or pen) takes beyond the element's
    /// position or box: in world units, a rectangle around the origin that is added corner by corner...
    virtual WorldRect GetFeatureWorldBorder() const { return c_NoBorder; }
    /// ... and in device pixels at a magnification (device pixels per screen pixel), beyond that.
    virtual QMargins GetBorderPixelExtents(double /*magnification*/) const { return {}; }
    /// Queues the area of one element, with its border, for drawing; by default the whole layer.
    virtual void InvalidateFeature(SizeT /*element*/) { InvalidateDraw(); }
    /// The view port that shows the layer, through the groups that hold it; none outside a map.
    ViewPort* FindViewPort() const;
    static constexpr WorldRect c_NoBorder{{0, 0}, {0, 0}};

    const Theme* GetTheme(AspectNr aspect) const { return m_Themes[UInt32(aspect)].get(); }
    /// The theme that draws: none while it is switched off or its group is hidden.
    const Theme* GetEnabledTheme(AspectNr aspect) const;
    /// Gives the active theme the items of classes that it made after it was set without any, as of values that
    /// were all undefined then; true when it has such items now.
    bool KeepNewClassesOfActiveTheme();
    /// The aspects that the layer's kind can show, one bit per aspect number.
    UInt32 GetAspectMask() const;
    bool IsGroupHidden(AspectGroup group) const { return m_HiddenGroups & (1u << UInt32(group)); }
    /// Switches a group of themes on or off when it is still as the menu found it, and stores that as the Bool
    /// parameter named after the group.
    void ToggleGroupHidden(AspectGroup group, bool wasHidden);
    /// Switches one theme on or off; nothing without a theme of the aspect.
    void SetThemeDisabled(AspectNr aspect, bool off);
    /// Sets the theme of its aspect. The first theme of values per element becomes the active one, unless
    /// `mayActivate` is false.
    void SetTheme(std::shared_ptr<Theme> theme, bool mayActivate = true);
    /// Hides or shows a group of themes, as a new layer starts; the setting is stored with the layer.
    void SetGroupHidden(AspectGroup group, bool hidden) {
        m_HiddenGroups = hidden ? m_HiddenGroups | (1u << UInt32(group)) : m_HiddenGroups & ~(1u << UInt32(group));
    }
    /// Sets a theme and, when it is classified and the layer is in a view, keeps its classes in items in the
    /// view data of the view's desktop, where the legend and the palette editor find them.
    void SetClassifiedTheme(std::shared_ptr<Theme> theme);
    /// The theme that represents the layer, which the legend shows: the one of the active aspect, else another
    /// that carries entities; may be none.
    const Theme* GetActiveTheme() const;
    /// Changes whenever an item of any of the layer's themes changes: pens, symbols and labels draw from themes
    /// that the legend does not show.
    UInt64 GetThemesChangeStamp() const;
    /// Changes whenever anything that the layer draws from changes: its themes and, for features, the geometry and
    /// the keys to the entities. A layer that failed is tried again when it changes.
    virtual UInt64 GetDataChangeStamp() const { return GetThemesChangeStamp(); }
    AspectNr GetActiveAspect() const { return m_ActiveAspect; }
    void SetActiveAspect(AspectNr aspect) { m_ActiveAspect = aspect; }
    /// The display name of the item that the active theme shows (its label, where it has one); with the metric
    /// of its values unit for the legend's caption.
    QString GetCaption(bool withMetric = false) const;

    /// The focus element shows on the active layer only: when the layer becomes active or stops being so, its
    /// focus element is drawn again.
    void SetActive(bool active) override;

    /// The failure entries, then the layer's caption with the entries of `FillLayerMenu` one level deeper.
    void FillMenu(MenuData& menu) override;
    /// The ordering entries, statistics, classifications and, after a separator, the themes' items; the legend
    /// shows these in its entry's menu.
    virtual void FillLayerMenu(MenuData& menu);
    /// The grid tools (cut, copy, paste in place, paste and place, fill) are refused: only grid layers edit.
    bool OnCommand(ToolButtonID id) override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;

    // Selection and focus by the mouse tools, in world coordinates; event flags choose how the selection
    // changes. Each answers whether anything changed.
    virtual bool SelectPoint(DPoint world, double tolerance, UInt32 eventFlags);
    virtual bool SelectRect(const WorldRect& rect, UInt32 eventFlags);
    virtual bool SelectCircle(DPoint centre, double radius, UInt32 eventFlags);
    virtual bool SelectPolygon(const std::vector<DPoint>& ring, UInt32 eventFlags);
    virtual bool SelectAll(bool all);
    /// Selects (or paints) the cells connected to the one at the point that hold its value; only grids have
    /// districts.
    virtual bool SelectDistrict(DPoint world, UInt32 eventFlags);
    /// Makes the element at the point the focus element; nothing found clears it.
    virtual bool SetFocusAt(DPoint world, double tolerance);
    /// No element has the focus any more; answers whether one had it.
    virtual bool ClearFocus() { return false; }
    /// A text about the element at the point, for the status line.
    virtual QString InfoAt(DPoint world, double tolerance);

    /// The element that has the focus; none by default.
    virtual std::optional<UInt32> GetFocusElement() const { return std::nullopt; }
    /// The world extent of the selected elements; empty when nothing is selected.
    virtual WorldRect GetSelectionExtent() const { return {}; }
    /// The selection that the layer shows, which the views of the same entities share; none before one is made.
    virtual const AbstrDataItem* GetSharedSelection() const { return nullptr; }
    /// Catches up with the selection and the focus element that the views of the same entities share: another
    /// view, or a table, may have changed them since the layer last looked. Runs before each drawing pass.
    void FollowSharedState();

    /// Whether the layer shows at the drawer's scale s, in screen pixels per world unit: a "MinPixSize" theme's
    /// value v hides it where v x s exceeds 1, a "MaxPixSize" theme's value where v x s is below 1.
    bool IsVisibleAtScale(const GraphDrawer& drawer) const;

    /// The items that the model's properties named for the layer when the map made it: the geometry and the keys
    /// to the entities (the DialogData of the units), and the classification and palette of the values (their
    /// "cdf"). The map compares them with what the properties name now, to make the layer again when they differ.
    struct ModelNames {
        std::array<const TreeItem*, 5> items{};
        bool shown = false; ///< whether the item could be shown as a layer at all
        bool operator==(const ModelNames&) const = default;
    };
    const std::optional<ModelNames>& GetModelNames() const { return m_ModelNames; }
    void SetModelNames(const ModelNames& names) { m_ModelNames = names; }

private:
    /// "Show Statistics on <caption>" for the active theme's attribute, or the feature theme's palette.
    void FillStatisticsEntry(MenuData& menu);
    /// "Classification": per classified theme the methods that classify its values anew, and the items of
    /// DialogType "CLASSIFICATION" of its values unit and that unit's sources, which the theme can take.
    void FillClassificationMenu(MenuData& menu);
    void FillClassificationEntries(MenuData& menu, const Theme& theme);
    /// Source chains are followed no further than this.
    static constexpr SizeT c_MaxSourceSteps = 64;
    /// "Activate <aspect>": the theme's attribute, classification and palette with their ancestors, each asking
    /// the client to make it current; in captioned sub-menus when the theme has more than one of them.
    void FillThemeActivationMenu(MenuData& menu, const Theme& theme);
    void FillThemeActivationMenu(MenuData& menu, AspectNr aspect, const FeatureThemeItems& items);
    // Loading and storing the settings of `Sync`, in this order.
    void SyncActiveAspect(TreeItem* context, bool store);
    /// Each gives the aspects of the themes that it found stored, one bit per aspect.
    UInt32 StoreThemes(TreeItem* context) const;
    UInt32 LoadThemes(TreeItem* context);
    void SyncHiddenGroups(TreeItem* context, bool store);
    /// Gives the active theme its stored classes, or keeps its classes in new items.
    void KeepActiveClasses(TreeItem* context, UInt32 loaded);
    /// The aspects between the feature and the selection, which the search for the active theme walks.
    static constexpr UInt32 c_FirstOtherAspect = UInt32(AspectNr::Feature) + 1;
    static constexpr UInt32 c_EndOfOtherAspects = UInt32(AspectNr::Selected);
    /// Gives a classified theme without class items its items in the view data.
    void KeepClassesInItems(Theme& theme) const;

protected:
    /// The "Select SubLayer(s)" menu: per group that the kind offers, "Visible" and its aspects.
    void FillSubLayerMenu(MenuData& menu);
    /// Draws the element that had the focus and the one that has it now (c_NoFocus for none) again, and the
    /// legend, whose info line shows the value of the focus element.
    void FocusChanged(UInt32 before, UInt32 after);
    /// The shared selection changed elsewhere: the layer shows it anew.
    virtual void ShowSharedSelectionChange() { InvalidateDraw(); }
    /// The selection as it is now is what the layer shows: it changed it itself and showed the change.
    void KeepSelectionStamp();
    void OnShowSelectedOnlyChanged() override;
    /// The legend shows or hides the layer's palette.
    void OnDetailsChanged() override;

    const AbstrDataItem* m_ThemeAttr;
    std::array<std::shared_ptr<Theme>, c_NrAspects> m_Themes;
    AspectNr m_ActiveAspect = AspectNr::Feature;
    UInt32 m_HiddenGroups = 0; ///< a bit per aspect group

private:
    /// The selection item and its change stamp, and the focus element, as the layer last showed them; none
    /// before it first looked.
    std::optional<std::pair<const AbstrDataItem*, UInt64>> m_SelectionStamp;
    std::optional<UInt32> m_ShownFocus;
    std::optional<ModelNames> m_ModelNames;
};

/// The layers of a view port, the last on top. A layer set may hold another one: a group of layers with a
/// caption, such as the background layers of a map.
class LayerSet : public GraphicContainer<ScalableObject> {
public:
    explicit LayerSet(GraphicObject* owner, QString caption = {})
        : GraphicContainer<ScalableObject>(owner), m_Caption(std::move(caption)) {
        Set(GraphicFlag::ShowsEntries);
        Set(GraphicFlag::NotActivatedByClick);
    }
    /// The stored class name of a group, which names its context item and is its DialogType.
    static constexpr const char* c_ClassName = "LayerSet";
    const char* GetClassName() const override { return c_ClassName; }
    const QString& GetCaption() const { return m_Caption; }
    LayerSet* GetGroup(SizeT i) const { return dynamic_cast<LayerSet*>(GetEntry(i)); }
    GraphicLayer* GetLayer(SizeT i) const { return dynamic_cast<GraphicLayer*>(GetEntry(i)); }
    GraphicLayer* GetActiveLayer() const;
    void SetActiveLayer(GraphicLayer* layer) { SetActiveEntry(layer); }
    /// The union of the extents of the visible layers; (0, 0) to (100, 100) for a set without entries.
    WorldRect GetWorldExtent() const;
    static constexpr WorldRect c_EmptySetExtent{{0, 0}, {100, 100}};
    /// Shows the legend classes of every layer when `all` is set, else of the given layer only (none for no
    /// layer), and hides those of the others. Groups whose own legend is open are treated the same way, layer by
    /// layer; the layers of a closed group keep their state.
    void ShowDetails(bool all, const GraphicLayer* layer);
    /// Hides the other visible exclusive layers of the set, so that only one such grid shows at a time.
    void MakeExclusive(GraphicLayer* layer);
    /// How the ordering menu moves an entry: to the end (drawn on top), to the start, one step either way, or out.
    enum class Shuffle { ToFront, ToBack, Forward, Backward, Remove };
    /// Moves or removes the entry; a removed one is destroyed, and the legend follows. The last entry is
    /// made active when the active one goes.
    void ShuffleEntry(ScalableObject* entry, Shuffle how);
    /// "%s Position" with the four moves while the set holds more than one entry, and "&Remove %s".
    void FillOrderMenu(MenuData& menu, ScalableObject* entry, const QString& caption);
    void OnEntriesChanged() override;
    /// Stores the layers, those of groups among them, as sub-items named by class and number.
    void Sync(TreeItem* context, ContextSyncMode mode) override;

protected:
    /// The legend shows or hides the group's layers.
    void OnDetailsChanged() override;

private:
    void StoreEntries(TreeItem* context);
    QString m_Caption;
};

} // namespace kel
