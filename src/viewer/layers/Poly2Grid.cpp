// poly2grid(polygons, grid, subPixelFactor): for every cell of the grid the polygon that covers the cell's centre
// sub-pixel (the one with the highest index where polygons overlap), or the miss value of the polygons' index type
// (the undefined value; all ones for Bool, UInt2 and UInt4). The polygons reach the cells through the projections
// of their coordinate unit and of the grid, axis by axis, so a grid whose rows run south comes out unmirrored.
// The operators are made when the library loads; they need no application object or display.
#include "operators/element/ElementKernels.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"
#include "viewer/layers/PolygonRaster.h"
#include "viewer/layers/WorldCoords.h"

namespace kel {

namespace {

/// The index types that a polygon domain may have here; other types have no cell writer.
using Poly2GridIndexTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4>;

/// Polygon indices are told apart from "no polygon" by colour in a drawn view; the limit stays.
constexpr SizeT c_MaxPolygonCount = 0xFFFFFF;
constexpr UInt32 c_MaxSubPixelFactor = 25;

CommonOperGroup& Poly2GridGroup() {
    static CommonOperGroup group("poly2grid", oper_policy::dynamic_result_class);
    return group;
}

UInt32 ReadSubPixelFactor(const AbstrDataItem* item) {
    PreparedDataReadLock lock(item, true);
    const UInt32 factor = item->GetRefObj()->GetValueAsUInt32(0);
    if (factor % 2 == 0)
        throwCheckFailed(__FILE__, __LINE__, "Odd(subPixelFactor)");
    if (factor > c_MaxSubPixelFactor)
        throwCheckFailed(__FILE__, __LINE__, "subPixelFactor <= 25");
    return factor;
}

/// Whether points of the two units lie in the same world coordinates: the same unit, or units that a rule makes
/// the same, such as a world unit given by an expression and its calculated result, which calculated polygons
/// have as their values unit.
bool SameWorld(const AbstrUnit* polygonBase, const AbstrUnit* gridBase) {
    return polygonBase == gridBase || polygonBase->GetUltimateItem() == gridBase->GetUltimateItem();
}

/// From polygon coordinates to grid cell coordinates (cell (r, c) covers [r, r + 1) x [c, c + 1)); the two units
/// must end their projections in the same world coordinates, or both be unprojected.
Transformation<double> PolygonToCells(const AbstrDataItem* polygons, const AbstrUnit* grid) {
    const AbstrUnit* coords = polygons->GetAbstrValuesUnit();
    const AbstrUnit* polygonBase = WorldUnitOf(coords);
    const AbstrUnit* gridBase = WorldUnitOf(grid);
    if ((coords->GetProjection() || grid->GetProjection()) && !SameWorld(polygonBase, gridBase))
        polygons->throwItemErrorF("ProjectionBase %s incompatible with ProjectionBase %s of GridDomain",
                                  gridBase->GetName(), polygonBase->GetName());
    const Transformation<double> toGrid = ToWorldTransformation(grid);
    const Transformation<double> inverse(
        {-toGrid.m_Offset.first / toGrid.m_Factor.first, -toGrid.m_Offset.second / toGrid.m_Factor.second},
        {1 / toGrid.m_Factor.first, 1 / toGrid.m_Factor.second});
    return ToWorldTransformation(coords).FollowedBy(inverse);
}

/// Writes tile t of the result in the value type of the polygon domain.
template <typename T>
struct Poly2GridWriter : UnitProcessor {
    const sequence_array<Point<T>>* polygons = nullptr;
    std::span<const ring::Box<T>> boxes;
    CellRaster raster;
    AbstrDataObject* result = nullptr;
    tile_id tile = 0;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        auto out = static_cast<DataArray<D>&>(*result).GetDataWrite(tile);
        D miss;
        if constexpr (array_traits<D>::is_packed)
            miss = D(D::mask);
        else
            miss = UNDEFINED_VALUE<D>();
        element::WriteTile<D>(out, [miss](SizeT) { return miss; });
        const IndexPositions<D> elements = DataPositionsOf(*domain);
        const SizeT width = raster.cols;
        FillPolygonCells<T>(*polygons, boxes, raster, [&](UInt32 row, UInt32 col0, UInt32 col1, UInt32 polygon) {
            const D value = elements.Element(polygon);
            for (SizeT i = row * width + col0, end = row * width + col1; i != end; ++i)
                out[i] = value;
        });
    }
};

template <typename T, typename P>
class Poly2GridOperator final : public TernaryOperator {
public:
    Poly2GridOperator()
        : TernaryOperator(Poly2GridGroup(), AbstrDataItem::GetStaticClass(),
                          DataArray<seq_vector<Point<T>>>::GetStaticClass(), Unit<P>::GetStaticClass(),
                          DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* polygonsItem = ArgDataItem(args, 0);
        const auto* grid = static_cast<const Unit<P>*>(ArgUnit(args, 1));
        const AbstrUnit* polygonDomain = polygonsItem->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(grid, polygonDomain, VC_Single));
        if (!mustCalc)
            return true;
        const UInt32 subPixelFactor = ReadSubPixelFactor(ArgDataItem(args, 2));
        if (!(polygonDomain->GetCount() < c_MaxPolygonCount))
            throwCheckFailed(__FILE__, __LINE__, "polyAttr->GetAbstrDomainUnit()->GetCount() < MAX_COLOR");
        const Transformation<double> toCells = PolygonToCells(polygonsItem, grid);

        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock polygonsLock(polygonsItem, true);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        const auto& polygons =
            static_cast<const DataArray<seq_vector<Point<T>>>*>(polygonsItem->GetRefObj())->GetDataRead(c_AllTiles);
        std::vector<ring::Box<T>> boxes;
        boxes.reserve(polygons.size());
        for (SizeT i = 0, n = polygons.size(); i != n; ++i)
            boxes.push_back(ring::RingBox(std::span<const Point<T>>(polygons[i].begin(), polygons[i].size())));

        VisitorChain<Poly2GridWriter<T>, Poly2GridIndexTypes> writer;
        writer.polygons = &polygons;
        writer.boxes = boxes;
        writer.result = resultItem->GetDataObj();
        const double f = subPixelFactor;
        for (tile_id t = 0, n = grid->GetNrTiles(); t < n; ++t) {
            const IndexPositions<P> cells = TilePositionsOf(*grid, t);
            resultLock.LockTile(t);
            // Sub-pixels of the grid, cell coordinate * f per axis; the tile's first cell lies at its cell * f.
            writer.raster.toSubPixels = toCells.FollowedBy(Transformation<double>({0, 0}, {f, f}));
            writer.raster.tileOrigin = Point<std::int64_t>(std::int64_t(cells.row0) * std::int64_t(subPixelFactor),
                                                           std::int64_t(cells.col0) * std::int64_t(subPixelFactor));
            writer.raster.rows = cells.height;
            writer.raster.cols = cells.width;
            writer.raster.subPixelFactor = subPixelFactor;
            writer.tile = t;
            polygonDomain->AcceptUnitProcessor(writer);
        }
        resultLock.Commit();
        return true;
    }
};

const Poly2GridOperator<Float32, SPoint> s_FloatToShortGrid;
const Poly2GridOperator<Float32, WPoint> s_FloatToWordGrid;
const Poly2GridOperator<Float64, SPoint> s_DoubleToShortGrid;
const Poly2GridOperator<Float64, WPoint> s_DoubleToWordGrid;

} // namespace

} // namespace kel
