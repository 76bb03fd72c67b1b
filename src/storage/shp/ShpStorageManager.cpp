#include "storage/shp/ShpStorageManager.h"

#include "core/objects/ValueClass.h"
#include "core/values/Convert.h"
#include "formats/shp/ShpImp.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/storage/StorageClass.h"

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

/// The domain of the shapes: the holder as a unit, else the domain of its point or shape data.
const AbstrUnit* ShapeDomain(const TreeItem* holder) {
    if (holder->IsUnit())
        return static_cast<const AbstrUnit*>(holder);
    for (TokenID name : {PointDataToken(), PolyDataToken()})
        if (const TreeItem* sub = holder->GetSubTreeItemByID(name); sub && sub->IsDataItem())
            return static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit();
    if (holder->IsDataItem())
        return static_cast<const AbstrDataItem*>(holder)->GetAbstrDomainUnit();
    return nullptr;
}

} // namespace

const StorageClass* ShpStorageManager::GetStaticClass() {
    static StorageClass s_Class(&Create, TokenID("shp"));
    return &s_Class;
}
const Class* ShpStorageManager::GetDynamicClass() const {
    return GetStaticClass();
}
PersistentObject* ShpStorageManager::Create() {
    return new ShpStorageManager;
}

bool ShpStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    if (unit != ShapeDomain(storageHolder))
        return false;
    ShpImp shapes;
    OpenShapes(this, shapes);
    const_cast<AbstrUnit*>(unit)->SetCount(shapes.NrRecords());
    return true;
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
    if (domain->GetNrTiles() != 1)
        item->throwItemErrorF("%s: shapes of a tiled domain cannot be written", GetName());
    const sequence_array<DPoint>& shapes = debug_valcast<DPolygon>(item->GetRefObj())->GetDataRead(0);
    ShpImp::WriteSequences(GetNameStr(), StorageWriters(), shapes,
                           item->GetValueComposition() == VC_Polygon ? ST_Polygon : ST_Polyline);
    return true;
}

} // namespace kel
