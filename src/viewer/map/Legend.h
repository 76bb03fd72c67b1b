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
class LayerControl;

/// A line of a layer's legend entry, as tall as the entry's caption, in the entry's font size and background.
class LayerLineControl : public MovableObject {
public:
    using MovableObject::MovableObject;
    int PreferredExtent(Qt::Orientation axis) const override;
    /// That of the entry, which shows a failed layer.
    UInt32 GetBkColor() const override { return GetOwner() ? GetOwner()->GetBkColor() : 0x00FFFFFF; }

protected:
    const LayerControl* Entry() const;
    /// Writes the text in the line, left aligned within the entry's margins, on the fill colour if one is given.
    void DrawText(GraphDrawer& drawer, FontFace face, const QColor& pen, const QString& text,
                  const QColor* fill = nullptr) const;
};

/// The caption of a layer's legend entry, in the selection colours while the layer is active.
class LayerHeaderControl : public LayerLineControl {
public:
    LayerHeaderControl(GraphicObject* owner, GraphicLayer* layer) : LayerLineControl(owner), m_Layer(layer) {}
    bool Draw(GraphDrawer& drawer) override;
    /// A caption that changed, such as an edited label of the layer's item, is drawn anew.
    void FollowCaption();

private:
    GraphicLayer* m_Layer;
    /// The caption when the line last followed the layer.
    QString m_FollowedCaption;
};

/// The line under the caption of a layer's legend entry: the value of the layer's focus element.
class LayerInfoControl : public LayerLineControl {
public:
    using LayerLineControl::LayerLineControl;
    bool Draw(GraphDrawer& drawer) override;
};

/// The palette of a layer's classification in its legend entry: as tall as its rows.
class LegendPaletteControl : public PaletteControl {
public:
    using PaletteControl::PaletteControl;
    int PreferredExtent(Qt::Orientation axis) const override { return axis == Qt::Vertical ? FullSize().height() : 0; }
    /// All of its columns: the legend is as wide as its widest palette, and its pane scrolls across to it.
    int MinimumWidth() const override { return FullSize().width(); }
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    UInt32 GetTextSize() const override;
};

/// The legend entry of one layer: its caption and info line and, while details show, its palette.
class LayerControl : public LayoutContainer {
public:
    LayerControl(GraphicObject* owner, GraphicLayer* layer);

    GraphicLayer* GetLayer() const { return m_Layer; }
    /// The serial number of the layer, which the entry keeps also after the layer is gone.
    UInt64 RepresentedSerial() const { return m_LayerSerial; }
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
    /// Whether there is a line under the caption: for a theme with an attribute, and for features shown by their
    /// geometry alone, whose line names their coordinates' unit or the feature in focus.
    bool HasInfoLine() const;
    /// The number of lines above the palette: the caption and the info line.
    int NrHeaderLines() const { return m_Info && m_Info->IsVisible() ? 2 : 1; }
    /// 0 "Small", 1 "Medium", 2 "Large": the heights of the caption and the info line, and their fonts. A new entry
    /// has the index 0 and lines of the first height that a text control gets, until a size is chosen.
    UInt32 GetFontSize() const { return m_FontSize; }
    void SetFontSize(UInt32 size);
    /// The height of the caption line and of the info line.
    int HeaderHeight() const { return m_LineHeight; }
    /// The caption line and the info line in view pixels; the info line is empty while it is not shown.
    QRect CaptionRect() const { return m_Header->GetAbsDeviceRect(); }
    QRect InfoRect() const { return NrHeaderLines() > 1 ? m_Info->GetAbsDeviceRect() : QRect(); }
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

    /// The text's distance from the left and right edges of its line.
    static constexpr int c_Margin = 4;
    /// The height of a text control as it is made, before a font size is chosen.
    static constexpr int c_NewLineHeight = 20;
    /// The black strips between the rows of a legend, and between its entries.
    static constexpr int c_Separator = 2;
    /// Red, as a stored colour.
    static constexpr UInt32 c_FailedColor = 0x000000FF;
    static constexpr const int (&c_LineHeights)[c_NrTextSizes] = c_TextSizeRowHeights;
    static constexpr int c_FontHeights[c_NrTextSizes] = {c_FontSmall, c_FontMedium, c_FontLarge};

private:
    /// Gives the palette the classes of the active theme as they are now, and makes room for it; throws when an
    /// item that it reads fails.
    void FollowClasses();

    GraphicLayer* m_Layer;
    UInt64 m_LayerSerial;
    LayerHeaderControl* m_Header = nullptr;
    LayerInfoControl* m_Info = nullptr;
    LegendPaletteControl* m_Palette = nullptr;
    UInt32 m_FontSize = 0;
    int m_LineHeight = c_NewLineHeight;
    /// The change stamp of the active theme when the layer last drew it; none before the first update.
    std::optional<UInt64> m_ThemeStamp;
    bool m_ShowsFailure = false;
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

    /// Follows the layers after they were added, removed or reordered: the entries of the layers that stay keep
    /// their font size and whether they are hidden.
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

    /// What the user chose for an entry, kept for the entry of the same layer or group when the legend is made anew.
    struct KeptChoice {
        UInt64 serial;
        UInt32 fontSize;
        bool visible;
    };

private:
    LayerSet& m_Layers;
    /// The choices of the entries that a new legend could not be made for, as when the palette of a layer failed:
    /// the next one takes them up.
    std::vector<KeptChoice> m_KeptFromFailure;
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
    UInt64 RepresentedSerial() const { return m_GroupSerial; }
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
    /// The height of the caption line: that of a new text control until a size is chosen.
    int HeaderHeight() const { return m_LineHeight; }

private:
    LayerSet& m_Group;
    UInt64 m_GroupSerial;
    LayerControlSet* m_Legend;
    UInt32 m_FontSize = 0;
    int m_LineHeight = LayerControl::c_NewLineHeight;
};

} // namespace kel
