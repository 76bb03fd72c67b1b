// The legend of a map: per layer its caption and, for a classified theme, a box and label per class.
#pragma once

#include "tree/api/ValueDisplay.h"
#include "viewer/map/FontCache.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/MovableObject.h"
#include "viewer/table/PaletteControl.h"

#include <optional>

namespace kel {

class GraphicLayer;
class LayerSet;

/// The caption line and the info line of a layer's legend entry, in the entry's font size.
class LayerCaptionLines : public MovableObject {
public:
    LayerCaptionLines(GraphicObject* owner, GraphicLayer* layer) : MovableObject(owner), m_Layer(layer) {}
    int PreferredExtent(Qt::Orientation axis) const override;
    bool Draw(GraphDrawer& drawer) override;
    /// That of the entry, which shows a failed layer.
    UInt32 GetBkColor() const override { return GetOwner() ? GetOwner()->GetBkColor() : 0x00FFFFFF; }

private:
    GraphicLayer* m_Layer;
};

/// The palette of a layer's classification in its legend entry: as tall as its rows.
class LegendPaletteControl : public PaletteControl {
public:
    using PaletteControl::PaletteControl;
    int PreferredExtent(Qt::Orientation axis) const override { return axis == Qt::Vertical ? FullSize().height() : 0; }
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    UInt32 GetTextSize() const override;
};

/// The legend entry of one layer: its caption and info line and, while details show, its palette.
class LayerControl : public LayoutContainer {
public:
    LayerControl(GraphicObject* owner, GraphicLayer* layer);

    GraphicLayer* GetLayer() const { return m_Layer; }
    int PreferredExtent(Qt::Orientation axis) const override;
    /// The face colour of buttons; red for a layer that failed, the selection colour for one that shows only its
    /// selected features.
    UInt32 GetBkColor() const override;
    /// Passes a change on to the layer: the active entry's layer is the active layer of its set.
    void SetActive(bool active) override;
    bool MouseEvent(EventInfo& event) override;
    void FillMenu(MenuData& menu) override;

    /// The line under the caption: the value of the layer's focus element, else the name of the values unit, or
    /// the value type of a default unit.
    QString InfoText() const;
    /// Whether there is a line under the caption: not for a theme without attribute, such as the points alone.
    bool HasInfoLine() const;
    /// The number of lines above the palette: the caption and the info line.
    int NrHeaderLines() const { return m_InfoLine ? 2 : 1; }
    /// 0 "Small", 1 "Medium", 2 "Large": the heights of the caption and the info line, and their fonts.
    UInt32 GetFontSize() const { return m_FontSize; }
    void SetFontSize(UInt32 size);
    /// The height of the caption line and of the info line.
    int HeaderHeight() const { return c_LineHeights[m_FontSize]; }
    /// The palette of the active theme's classification items; null without them.
    LegendPaletteControl* GetPalette() const { return m_Palette; }
    /// Shows the palette as the layer's details flag says.
    void SyncDetails();
    /// The colour box of class i in view pixels; empty without a shown palette.
    QRect ClassBox(SizeT i) const;
    /// Follows what the palette editor or another view changed: the palette gets a row per class of the class
    /// unit as it is now, the legend around it makes room, and the layer draws its classes anew.
    void DoUpdateView() override;
    void Arrange() override;

    static constexpr int c_Margin = 4;
    /// Red, as a stored colour.
    static constexpr UInt32 c_FailedColor = 0x000000FF;
    static constexpr const int (&c_LineHeights)[c_NrTextSizes] = c_TextSizeRowHeights;
    static constexpr int c_FontHeights[c_NrTextSizes] = {c_FontSmall, c_FontMedium, c_FontLarge};

private:
    GraphicLayer* m_Layer;
    LegendPaletteControl* m_Palette = nullptr;
    UInt32 m_FontSize = 0;
    /// Whether the entry was laid out with an info line.
    bool m_InfoLine = false;
    /// The change stamp of the active theme when the layer last drew it; none before the first update.
    std::optional<UInt64> m_ThemeStamp;
    /// Keep the attribute and its labels while the info line shows a value.
    mutable DisplayHolders m_InfoHolders;
};

/// Moves a layer or a group by dragging its legend entry: dropped on another entry it goes just above that one in
/// the legend when the entry lies above the press (the layer set lists it after the target), else just below;
/// dropped beside every entry it goes to the end of the outermost layer set, drawn on top.
class LegendDragController : public AbstrController {
public:
    LegendDragController(DataView* view, LayoutContainer* entry, QPoint start);

    /// The frame of the dragged entry follows the mouse; a band marks where it goes.
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override;
    /// The height of the band that marks where the entry goes.
    static constexpr int c_BandHeight = 6;

protected:
    void Move(const EventInfo& e) override;
    void Exec(const EventInfo& e) override;

private:
    /// The innermost legend entry at the point that does not lie inside the dragged one; the dragged one itself
    /// counts as such.
    LayoutContainer* TargetAt(QPoint point) const;

    LayoutContainer* m_Entry;
    QRect m_EntryRect; ///< where the entry was at the press: the legend may make new entries at the release
    QPoint m_Start, m_Mouse;
    LayoutContainer* m_Target = nullptr;
    bool m_TargetChanged = false;
    QRect m_Caret;
};

/// The legend: one entry per layer, the top layer first.
class LayerControlSet : public LayoutContainer {
public:
    LayerControlSet(GraphicObject* owner, LayerSet& layers);

    /// Rebuilds the entries after layers were added, removed or reordered.
    void SyncWithLayers();
    /// Shows or hides the palettes of the entries, also of nested groups, as their layers' details flags say.
    void SyncDetails();
    /// Across its fixed width; down the sum of its entries.
    int PreferredExtent(Qt::Orientation axis) const override {
        return axis == Qt::Horizontal ? c_Width : LayoutContainer::PreferredExtent(axis);
    }
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    void FillMenu(MenuData& menu) override;
    /// The pane around the legend follows its height: its scroll bar comes and goes.
    void Arrange() override;
    /// Every entry, also of nested groups, follows the changes of its layer's classes.
    void DoUpdateView() override;

    static constexpr int c_Width = 240;

private:
    LayerSet& m_Layers;
};

/// The caption line of a group's legend entry.
class LayerGroupHeader : public MovableObject {
public:
    LayerGroupHeader(GraphicObject* owner, LayerSet& group) : MovableObject(owner), m_Group(group) {}
    /// As high as a line in the group's font size.
    int PreferredExtent(Qt::Orientation axis) const override;
    bool Draw(GraphDrawer& drawer) override;
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }

private:
    LayerSet& m_Group;
};

/// The legend entry of a group of layers: its caption above a legend of its own layers, which "Show
/// &LayerControls" shows or hides.
class LayerControlGroup : public LayoutContainer {
public:
    LayerControlGroup(GraphicObject* owner, LayerSet& group);

    LayerSet& GetGroup() const { return m_Group; }
    LayerControlSet& GetLegend() const { return *m_Legend; }
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    /// Passes a change on to the group's layer set.
    void SetActive(bool active) override;
    bool MouseEvent(EventInfo& event) override;
    void FillMenu(MenuData& menu) override;
    /// Shows the nested legend as the group's details flag says.
    void SyncDetails();
    /// The font size of the caption and of every entry of the nested legend.
    UInt32 GetFontSize() const { return m_FontSize; }
    void SetFontSize(UInt32 size);

private:
    LayerSet& m_Group;
    LayerControlSet* m_Legend;
    UInt32 m_FontSize = 0;
};

} // namespace kel
