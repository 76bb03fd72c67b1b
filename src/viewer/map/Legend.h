// The legend of a map: per layer its caption and, for a classified theme, a box and label per class.
#pragma once

#include "viewer/map/FontCache.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/MovableObject.h"

namespace kel {

class GraphicLayer;
class LayerSet;

/// The legend entry of one layer.
class LayerControl : public MovableObject {
public:
    LayerControl(GraphicObject* owner, GraphicLayer* layer);

    GraphicLayer* GetLayer() const { return m_Layer; }
    int PreferredExtent(Qt::Orientation axis) const override;
    bool Draw(GraphDrawer& drawer) override;
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    bool MouseEvent(EventInfo& event) override;
    void FillMenu(MenuData& menu) override;

    /// The line under the caption: the value of the layer's focus element, or the name of the values unit.
    QString InfoText() const;
    /// 0 "Small", 1 "Medium", 2 "Large": the heights of the caption and the info line, and their fonts.
    UInt32 GetFontSize() const { return m_FontSize; }
    void SetFontSize(UInt32 size);
    /// The top of class row i, counted from the top of the entry.
    int ClassRowTop(SizeT i) const { return HeaderHeight() + HeaderHeight() + int(i) * RowHeight(); }

    static constexpr int c_Margin = 4;
    static constexpr int c_BoxSize = 12;
    static constexpr int c_LineHeights[3] = {16, 20, 24};
    static constexpr int c_FontHeights[3] = {c_FontSmall, c_FontMedium, c_FontLarge};

private:
    int HeaderHeight() const { return c_LineHeights[m_FontSize]; }
    int RowHeight() const { return c_FontSmall + 4; }
    GraphicLayer* m_Layer;
    UInt32 m_FontSize = 0;
};

/// Moves a layer by dragging its legend entry onto that of another layer.
class LegendDragController : public AbstrController {
public:
    LegendDragController(DataView* view, LayerControl* control);

protected:
    void Exec(const EventInfo& e) override;

private:
    LayerControl* m_Control;
};

/// The legend: one entry per layer, the top layer first.
class LayerControlSet : public LayoutContainer {
public:
    LayerControlSet(GraphicObject* owner, LayerSet& layers);

    /// Rebuilds the entries after layers were added, removed or reordered.
    void SyncWithLayers();
    /// Across its fixed width; down the sum of its entries.
    int PreferredExtent(Qt::Orientation axis) const override {
        return axis == Qt::Horizontal ? c_Width : LayoutContainer::PreferredExtent(axis);
    }
    UInt32 GetBkColor() const override { return 0x00FFFFFF; }
    void FillMenu(MenuData& menu) override;

    static constexpr int c_Width = 170;

private:
    LayerSet& m_Layers;
};

/// The caption line of a group's legend entry.
class LayerGroupHeader : public MovableObject {
public:
    LayerGroupHeader(GraphicObject* owner, LayerSet& group) : MovableObject(owner), m_Group(group) {}
    int PreferredExtent(Qt::Orientation axis) const override {
        return axis == Qt::Vertical ? LayerControl::c_LineHeights[0] : 0;
    }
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
    bool MouseEvent(EventInfo& event) override;
    void FillMenu(MenuData& menu) override;
    /// Shows the nested legend as the group's details flag says.
    void SyncDetails();

private:
    LayerSet& m_Group;
    LayerControlSet* m_Legend;
};

} // namespace kel
