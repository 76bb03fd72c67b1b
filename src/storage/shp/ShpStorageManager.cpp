#include "storage/shp/ShpStorageManager.h"

#include "core/objects/ValueClass.h"
#include "core/values/Convert.h"
#include "formats/shp/ShpImp.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = ShpStorageManager::GetStaticClass();

TokenID PointDataToken() {
    static const TokenID token("PointData");
    return token;
}
TokenID PolyDataToken() {
    static const TokenID token("PolyData");
    return token;
}

void OpenShapes(const AbstrStorageManager* manager, ShpImp& shapes) {
    if (!shapes.Open(manager->GetNameStr(), StorageWriters()))
        manager->throwItemError("cannot open file for reading");
}

TokenID ShapeIDToken() {
    static const TokenID token("ShapeID");
    return token;
}
TokenID ShapeRangeToken() {
    static const TokenID token("ShapeRange");
    return token;
}

/// The domain of the shapes: the holder as a unit, else the domain of its point or shape data.
const AbstrUnit* ShapeDomain(const TreeItem* holder) {
    if (holder->IsUnit())
        return static_cast<const AbstrUnit*>(holder);
    if (const TreeItem* id = holder->GetSubTreeItemByID(ShapeIDToken()); id && id->IsUnit())
        return static_cast<const AbstrUnit*>(id);
    for (TokenID name : {PointDataToken(), PolyDataToken()})
        if (const TreeItem* sub = holder->GetSubTreeItemByID(name); sub && sub->IsDataItem())
            return static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit();
    if (holder->IsDataItem())
        return static_cast<const AbstrDataItem*>(holder)->GetAbstrDomainUnit();
    return nullptr;
}

} // namespace

bool ShpStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    const bool isDomain = unit == ShapeDomain(storageHolder);
    const bool isRange = unit->GetID() == ShapeRangeToken() && unit->GetNrDims() == 2;
    if (!isDomain && !isRange)
        return false;
    ShpImp shapes;
    OpenShapes(this, shapes);
    if (isDomain)
        const_cast<AbstrUnit*>(unit)->SetCount(shapes.NrRecords());
    else // the header's box, row first as every point
        const_cast<AbstrUnit*>(unit)->SetRangeAsDPoint(shapes.BoxMin().first, shapes.BoxMin().second,
                                                       shapes.BoxMax().first, shapes.BoxMax().second);
    return true;
}

void ShpStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    if (mode == SM_None || curr != storageHolder || (storageHolder->IsStorable() && storageHolder->HasCalculator()))
        return;
    if (storageHolder->IsDataItem() || storageHolder->GetSubTreeItemByID(PointDataToken()) ||
        storageHolder->GetSubTreeItemByID(PolyDataToken()))
        return;
    ShpImp shapes;
    if (!shapes.Open(GetNameStr(), StorageWriters()))
        return;
    const bool points = shapes.GetShapeType() == ST_Point;
    auto* holder = const_cast<TreeItem*>(storageHolder);
    const AbstrUnit* domain = holder->IsUnit() ? static_cast<const AbstrUnit*>(holder) : nullptr;
    if (!domain)
        domain = Unit<UInt32>::GetStaticClass()->CreateUnit(holder, ShapeIDToken());
    AbstrUnit* range = Unit<DPoint>::GetStaticClass()->CreateUnit(holder, ShapeRangeToken());
    range->SetFormat(TokenID(points ? "point" : shapes.GetShapeType() == ST_Polygon ? "polygon" : "arc"));
    CreateDataItem(holder, points ? PointDataToken() : PolyDataToken(), domain, range,
                   points ? VC_Single : VC_Sequence);
}

bool ShpStorageManager::ReadDataItem(const TreeItem*, AbstrDataItem* item, std::uint32_t tile) {
    ShpImp shapes;
    OpenShapes(this, shapes);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    domain->ValidateCount(shapes.NrRecords());
    const std::uint32_t first = std::uint32_t(domain->GetTileFirstIndex(tile));
    const std::uint32_t n = std::uint32_t(domain->GetTileCount(tile));
    ValueClassID type = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (type != ValueClassID::VT_DPoint && type != ValueClassID::VT_FPoint)
        item->throwItemErrorF("%s: shapes are read as DPoint or FPoint values, not as %s", GetName(),
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    if (item->GetValueComposition() == VC_Single) {
        if (type == ValueClassID::VT_DPoint)
            shapes.ReadPoints(TileData<DPoint>(item, tile), first, n);
        else {
            std::vector<DPoint> points(n);
            shapes.ReadPoints(points.data(), first, n);
            FPoint* out = TileData<FPoint>(item, tile);
            for (std::uint32_t i = 0; i != n; ++i)
                out[i] = FPoint(convert<Float32>(points[i].first), convert<Float32>(points[i].second));
        }
        return true;
    }
    if (type != ValueClassID::VT_DPoint)
        item->throwItemErrorF("%s: shapes are read as sequences of DPoint", GetName());
    sequence_array<DPoint>& out = debug_valcast<DPolygon>(item->GetDataObj())->GetDataWrite(tile);
    shapes.ReadSequences(out, first, n);
    return true;
}

bool ShpStorageManager::WriteDataItem(const TreeItem*, const AbstrDataItem* item) {
    ValueClassID type = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (type != ValueClassID::VT_DPoint)
        item->throwItemErrorF("%s: only DPoint values are written as shapes, not %s", GetName(),
                              item->GetAbstrValuesUnit()->GetValueType()->GetName());
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (item->GetValueComposition() == VC_Single) {
        std::vector<DPoint> points(domain->GetCount());
        const AbstrDataObject* data = item->GetRefObj();
        for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t)
            std::copy_n(static_cast<const DPoint*>(data->data_begin(t)), domain->GetTileCount(t),
                        points.data() + domain->GetTileFirstIndex(t));
        ShpImp::WritePoints(GetNameStr(), StorageWriters(), points.data(), std::uint32_t(points.size()));
        return true;
    }
    const ShapeType shapeType = item->GetValueComposition() == VC_Polygon ? ST_Polygon : ST_Polyline;
    const auto* array = debug_valcast<DPolygon>(item->GetRefObj());
    if (domain->GetNrTiles() == 1) {
        ShpImp::WriteSequences(GetNameStr(), StorageWriters(), array->GetDataRead(0), shapeType);
        return true;
    }
    // The shapes of all tiles, in order, as one sequence array.
    sequence_array<DPoint> all(SizeT(domain->GetCount()));
    for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t) {
        const sequence_array<DPoint>& shapes = array->GetDataRead(t);
        const SizeT first = domain->GetTileFirstIndex(t);
        for (SizeT i = 0, n = shapes.size(); i != n; ++i) {
            SA_ConstReference<DPoint> shape = shapes[i];
            if (shape.IsDefined())
                all[first + i].assign(shape.begin(), shape.end());
            else
                all[first + i].assign(Undefined());
        }
    }
    ShpImp::WriteSequences(GetNameStr(), StorageWriters(), all, shapeType);
    return true;
}

} // namespace kel
