// A layer of grid cells, classified into colours or holding colours themselves.
#pragma once

#include "viewer/layers/GraphicLayer.h"

namespace kel {

class GridLayer : public GraphicLayer {
public:
    /// The attribute's domain is a grid: a unit of points with a range.
    GridLayer(GraphicObject* owner, const AbstrDataItem* gridAttr);

    LayerKind GetKind() const override { return LayerKind::Grid; }
    std::optional<WorldRect> GetWorldExtent() const override;
    const AbstrUnit* GetWorldCrdUnit() const override;
    bool Draw(GraphDrawer& drawer) override;
    void FillMenu(MenuData& menu) override;

    /// The cell at a world point, or nothing outside the grid.
    std::optional<IPoint> CellAt(DPoint world) const;
    /// The world size of one cell (rows, cols), positive.
    DPoint CellSize() const;

    /// Rows of image pixels drawn between two checks for giving way.
    static constexpr int c_StripHeight = 32;

private:
    const AbstrUnit* GridUnit() const;
};

} // namespace kel
