// A ruled rectangle between two stored world points: a filled area with a line at every world unit.
#pragma once

#include "core/actors/InterestPtr.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/scene/ScalableObject.h"

namespace kel {

class GraphicGrid : public ScalableObject {
public:
    explicit GraphicGrid(GraphicObject* owner);

    /// The items whose first values are two opposite corners, world points; either may be none. The grid holds a
    /// reference and an interest of each while it has them, so that they stay, with their values, while it shows.
    void SetCorners(const AbstrDataItem* topLeft, const AbstrDataItem* bottomRight);
    /// The rectangle that the two corners span; empty without both.
    WorldRect GetWorldRect() const;

    /// Fills the area, then rules it across and down, each a stage of its own that a resumed pass skips.
    bool Draw(GraphDrawer& drawer) override;
    /// "DetailsVisible" (default on), "Topographic" (default off) and the corner items "TL" and "BR" by name.
    void Sync(TreeItem* context, ContextSyncMode mode) override;

    static constexpr const char* c_ClassName = "GraphicGrid";
    const char* GetClassName() const override { return c_ClassName; }
    static constexpr QRgb c_Fill = 0xFFFFFF80; ///< light yellow
    static constexpr QRgb c_Line = 0xFF0000FF; ///< blue

private:
    InterestPtr<const AbstrDataItem> m_TopLeft;
    InterestPtr<const AbstrDataItem> m_BottomRight;
};

} // namespace kel
