// Layers of features: points, arcs and polygons of an attribute of points or point sequences.
#pragma once

#include "viewer/layers/BoundingBoxCache.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/table/PenIndexCache.h"

#include <QPolygonF>

#include <functional>
#include <optional>
#include <vector>

namespace kel {

class FeatureLayer : public GraphicLayer {
public:
    /// `featureAttr` holds the geometry; `themeAttr` (may be the same or none) the values to colour by.
    FeatureLayer(GraphicObject* owner, LayerKind kind, const AbstrDataItem* featureAttr);

    LayerKind GetKind() const override { return m_Kind; }
    /// The boxes of all features, grown by the feature border.
    WorldRect GetWorldExtent() const override;
    /// Labels need room for their longest text at their largest size; points for their symbol, arcs and polygon
    /// outlines for their pen. A hidden group needs none.
    WorldRect GetFeatureWorldBorder() const override;
    QMargins GetBorderPixelExtents(double magnification) const override;
    /// The feature's box grown by its borders, in the view port that shows the layer.
    void InvalidateFeature(SizeT feature) override;
    /// The number of characters of the longest label; 0 without labels.
    SizeT GetMaxLabelStrLen() const;
    const AbstrUnit* GetWorldCrdUnit() const override;
    bool Draw(GraphDrawer& drawer) override;
    const AbstrDataItem* GetFeatureAttr() const override { return m_FeatureAttr; }
    UInt64 GetDataChangeStamp() const override;
    /// The keys to the entities, while a theme shows them, and the geometry.
    FeatureThemeItems GetFeatureThemeItems() const override;
    const AbstrDataItem* GetSourceAttr() const override;
    /// The item that the user added to the map, which a stored view adds again to make the layer.
    void SetAddedAttr(const AbstrDataItem* item) { m_AddedAttr = item; }

    /// The index of the feature at a world point: the topmost polygon containing it, or the nearest point or arc
    /// whatever its distance (ties to the higher index; of points, to the first tile and within it to the higher
    /// index); nothing when none. Selection, focus and information
    /// take no tolerance on feature layers.
    std::optional<SizeT> FindFeature(DPoint world) const;
    /// The points inside the figure: inside `bounds` (lower bounds inclusive, upper ones exclusive) and where
    /// `inside` holds. Other kinds raise an error.
    std::vector<SizeT> FeaturesIn(const WorldRect& bounds, const std::function<bool(DPoint)>& inside,
                                  const char* figure) const;

    bool SelectPoint(DPoint world, double tolerance, UInt32 eventFlags) override;
    bool SelectRect(const WorldRect& rect, UInt32 eventFlags) override;
    bool SelectCircle(DPoint centre, double radius, UInt32 eventFlags) override;
    bool SelectPolygon(const std::vector<DPoint>& ring, UInt32 eventFlags) override;
    bool SelectAll(bool all) override;
    bool SetFocusAt(DPoint world, double tolerance) override;
    bool ClearFocus() override;
    QString InfoAt(DPoint world, double tolerance) override;
    /// Only a selection can be shown alone.
    bool CanShowSelectedOnly() const override { return GetSelectionAttr(false) != nullptr; }
    /// The boxes of the selected features and, while the layer is active, of its focus feature, grown by the
    /// feature border.
    WorldRect GetSelectionExtent() const override;
    std::optional<UInt32> GetFocusElement() const override;
    const AbstrDataItem* GetSharedSelection() const override { return GetSelectionAttr(false); }
    bool OnCommand(ToolButtonID id) override;
    /// The entries of every layer, then "Select SubLayer(s)".
    void FillLayerMenu(MenuData& menu) override;

    /// Makes a point layer a network: the two attributes over the links give the node at each end.
    void SetLinkEnds(const AbstrDataItem* f1, const AbstrDataItem* f2);
    /// The settings of every layer; a network also keeps the full names of its link ends, as "NetworkF1" and
    /// "NetworkF2", so that a stored view draws its links again.
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    const AbstrDataItem* GetLinkEnd(int i) const { return i == 0 ? m_F1 : m_F2; }

    /// Features that stand for the entities of another domain: the keys that relate them (the feature theme's
    /// classification and thematic attribute). The layer draws features, but selects, labels and colours the
    /// entity of each, which the keys give; a feature without an entity is not drawn.
    void SetEntityKeys(const AbstrDataItem* featureKeys, const AbstrDataItem* entityKeys);
    bool HasEntityKeys() const { return m_FeatureKeys || m_EntityKeys; }
    bool HasSameEntityKeys(const AbstrDataItem* featureKeys, const AbstrDataItem* entityKeys) const {
        return m_FeatureKeys == featureKeys && m_EntityKeys == entityKeys;
    }
    /// The unit of the entities that the layer selects, labels and reports: the features' own domain without keys.
    const AbstrUnit* GetEntityDomain() const;
    /// The entity of a feature; c_NoEntity for none.
    UInt32 EntityOf(SizeT feature) const;
    static constexpr UInt32 c_NoEntity = 0xFFFFFFFF;

    /// The selection attribute and the focus item of the layer's entities; none before the first selection.
    AbstrDataItem* GetSelectionAttr(bool create) const;
    AbstrDataItem* GetFocusItem(bool create) const;

    /// Features checked between two questions whether the drawing must give way.
    static constexpr UInt32 c_SuspendCheckMask = 63;
    /// Links checked between two such questions.
    static constexpr UInt32 c_LinkSuspendCheckMask = 127;
    /// Points without a "SymbolColor" theme are dark green.
    static constexpr StoredColor c_DefaultSymbolColor = 0x008000;
    /// Arcs and links without a "PenColor" theme are dark red, polygon outlines blue.
    static constexpr StoredColor c_DefaultLineColor = 0x000080;
    static constexpr StoredColor c_DefaultOutlineColor = 0xFF0000;
    /// Polygons without a "BrushColor" theme are filled green while their brush group shows.
    static constexpr StoredColor c_DefaultFillColor = 0x00FF00;

    /// The pens of the lines of `count` features from the enabled "PenWidth", "PenWorldWidth", "PenColor" and
    /// "PenStyle" themes, brought to a scale of `pixelsPerWorldUnit` device pixels and widths in screen pixels
    /// taken by the magnification, device pixels per screen pixel. A theme over a parameter sets the default; a
    /// count of 0 gives the one pen of the defaults.
    PenIndexCache MakePenCache(SizeT count, double pixelsPerWorldUnit, double magnification = 1) const;
    /// The pen cache of `count` features as MakePenCache makes it, kept while the pen themes and their data stay
    /// as they are and brought to the scale of each drawing pass, so that the pens of every feature are worked
    /// out again only when the scale changes. The defaults (a count of 0) and the features keep one each.
    const PenIndexCache& PenCache(SizeT count, double pixelsPerWorldUnit, double magnification = 1) const;
    /// The label fonts of `count` features from the enabled "LabelSize", "LabelWorldSize", "LabelFont" and
    /// "LabelAngle" themes, at `pixelsPerWorldUnit` screen pixels per world unit and the device's magnification.
    /// Without a theme labels are of size 10 and world size 4 in the application font, upright.
    FontSizeCache MakeLabelFontCache(SizeT count, double pixelsPerWorldUnit, double magnification) const;
    /// The symbol fonts of `count` points from the enabled "SymbolSize", "SymbolWorldSize", "SymbolFont" and
    /// "SymbolAngle" themes, the same way; without a theme symbols are of size 12 and world size 2 in the symbol
    /// face, upright.
    FontSizeCache MakeSymbolFontCache(SizeT count, double pixelsPerWorldUnit, double magnification) const;
    /// The face of point symbols. Where it is not installed, its character codes stand for drawn markers.
    static constexpr const char* c_SymbolFace = "KEL Font";
    static constexpr double c_DefaultSymbolSize = 12, c_DefaultSymbolWorldSize = 2;
    /// Font sizes are points, taken at 96 dots per inch.
    static constexpr double c_PointsPerPixel = 72.0 / 96.0;

private:
    template <typename P>
    friend struct FeatureDrawing;
    bool ChangeSelection(const std::vector<SizeT>& elements, UInt32 eventFlags);

    /// The entity of every feature, remade when the keys or the features changed; empty without keys.
    const std::vector<UInt32>& Entities() const;
    UInt64 EntitiesStamp() const;
    /// World boxes of the features, remade when the data changed.
    const std::vector<WorldRect>& Boxes() const;
    /// The boxes of arcs and polygons of float or double points in the coordinates of their data, shared with the
    /// other layers of the same data; null for other layers. The layer lets go of a cache of older data.
    const AbstrBoundingBoxCache* GetBoundingBoxCache() const;
    const std::vector<StoredColor>& Colors(AspectNr aspect) const;

    LayerKind m_Kind;
    const AbstrDataItem* m_FeatureAttr;
    /// Compared only, never read: a theme that shows it keeps it alive.
    const AbstrDataItem* m_AddedAttr = nullptr;
    const AbstrDataItem* m_FeatureKeys = nullptr;
    const AbstrDataItem* m_EntityKeys = nullptr;
    mutable std::vector<UInt32> m_Entities;
    mutable UInt64 m_EntitiesStamp = 0;
    const AbstrDataItem* m_F1 = nullptr;
    const AbstrDataItem* m_F2 = nullptr;
    /// The label border's sizes without a "LabelWorldSize" or "LabelSize" theme.
    static constexpr double c_DefaultLabelWorldSize = 4, c_DefaultLabelSize = 10;

    mutable std::vector<WorldRect> m_Boxes;
    mutable SharedPtr<const AbstrBoundingBoxCache> m_BoundingBoxCache;
    /// The longest label, remade when the label theme or its data changed.
    mutable SizeT m_MaxLabelLen = 0;
    mutable const Theme* m_MaxLabelTheme = nullptr;
    mutable UInt64 m_MaxLabelStamp = 0;
    mutable UInt64 m_BoxesStamp = 0;
    /// The extent of the defined points, remade when the data changed.
    mutable WorldRect m_DefinedExtent;
    mutable UInt64 m_DefinedExtentStamp = 0;
    /// The colours of an aspect's theme per entity, remade when the theme or its data changed.
    struct ColorCache {
        std::vector<StoredColor> colors;
        const Theme* theme = nullptr;
        UInt64 stamp = 0;
    };
    mutable std::array<ColorCache, c_NrAspects> m_Colors;
    /// What a kept pen cache was made from: per pen theme (width, world width, colour, style) its address, serial,
    /// change stamp and the stamp of its palette, then the entities' stamp and the count of features.
    static constexpr std::size_t c_PenThemes = 4, c_StampsPerPenTheme = 4;
    using PenCacheSources = std::array<UInt64, c_PenThemes * c_StampsPerPenTheme + 2>;
    struct PenCacheSlot {
        std::optional<PenIndexCache> cache;
        PenCacheSources madeFrom{};
    };
    mutable std::array<PenCacheSlot, 2> m_PenCaches;
};

/// Cuts a ring or line to a rectangle (Sutherland-Hodgman), so that far away vertices do not overflow
/// device coordinates; an even-odd fill of the result equals that of the original inside the rectangle.
QPolygonF ClipToRect(const QPolygonF& points, const QRectF& rect, bool closed);

} // namespace kel
