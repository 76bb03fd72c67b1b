#include "storage/shp/ShpStorageManager.h"

#include "core/errors/KelException.h"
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
#include "tree/units/UnitTiles.h"

#include <algorithm>
#include <type_traits>
#include <vector>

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

/// Whether the data item holds points or shapes: its values are points of two coordinates.
bool HoldsShapes(const TreeItem* item) {
    return item && item->IsDataItem() &&
           static_cast<const AbstrDataItem*>(item)->GetAbstrValuesUnit()->GetNrDims() == 2;
}

/// The attribute whose shapes the file holds: the holder itself, its PointData or PolyData, or else the first
/// attribute of points or shapes declared below it; null when it has none.
const AbstrDataItem* ShapesItem(const TreeItem* holder) {
    if (holder->IsDataItem())
        return static_cast<const AbstrDataItem*>(holder);
    for (TokenID name : {PointDataToken(), PolyDataToken()})
        if (const TreeItem* sub = holder->GetSubTreeItemByID(name); sub && sub->IsDataItem())
            return static_cast<const AbstrDataItem*>(sub);
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (HoldsShapes(sub))
            return static_cast<const AbstrDataItem*>(sub);
    return nullptr;
}

/// The point types of the shapes that a data item holds as sequences.
using ShapePoints = type_list<FPoint, DPoint>;

/// Copies each shape of from (its first count, all of them by default) to element first + i of to, converting the
/// points; undefined shapes stay undefined.
template <typename From, typename To>
void ConvertShapes(const sequence_array<From>& from, sequence_array<To>& to, SizeT first = 0, SizeT count = SizeT(-1)) {
    std::vector<To> points;
    for (SizeT i = 0, n = std::min<SizeT>(from.size(), count); i != n; ++i) {
        SA_ConstReference<From> shape = from[i];
        if (!shape.IsDefined()) {
            to[first + i].assign(Undefined());
            continue;
        }
        points.resize(shape.size());
        std::transform(shape.begin(), shape.end(), points.begin(), [](From p) { return convert<To>(p); });
        to[first + i].assign(points.data(), points.data() + points.size());
    }
}

/// What a file of the shape type holds, for messages.
const char* ShapesOf(ShapeType type) {
    switch (type) {
    case ST_Point: return "points";
    case ST_Polyline: return "arcs";
    case ST_Polygon: return "polygons";
    case ST_MultiPoint: return "multi-points";
    default: return "null shapes";
    }
}

} // namespace

FileDateTime ShpStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    return WithFilesBeside(AbstrStorageManager::GetLastChangeDateTime(storageHolder, relativeName),
                           {ShpImp::IndexFileName(GetNameStr())});
}

bool ShpStorageManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    const bool isDomain = unit == ShapeDomain(storageHolder);
    const bool isRange = unit->GetID() == ShapeRangeToken() && unit->GetNrDims() == 2;
    if (!isDomain && !isRange)
        return false;
    ShpImp shapes;
    OpenShapes(this, shapes);
    if (isDomain)
        const_cast<AbstrUnit*>(unit)->SetCount(shapes.NrRecords());
    else if (shapes.BoxMin().first <= shapes.BoxMax().first && shapes.BoxMin().second <= shapes.BoxMax().second)
        // the header's box, row first as every point; an empty set's box is inverted and sets nothing
        const_cast<AbstrUnit*>(unit)->SetRangeAsDPoint(shapes.BoxMin().first, shapes.BoxMin().second,
                                                       shapes.BoxMax().first, shapes.BoxMax().second);
    return true;
}

void ShpStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    if (mode == SM_None || curr != storageHolder || (storageHolder->IsStorable() && storageHolder->HasCalculator()))
        return;
    if (storageHolder->IsDataItem())
        return;
    const TreeItem* pointData = storageHolder->GetSubTreeItemByID(PointDataToken());
    const TreeItem* polyData = storageHolder->GetSubTreeItemByID(PolyDataToken());
    ShpImp shapes;
    if (pointData || polyData) {
        // Shapes that a file named before left behind for someone who held them are this file's shapes now, where
        // they are of its kind. Shapes that the script declares, or that the tree holds, need no look at the file.
        const auto leftBehind = [](const TreeItem* item) {
            return item && item->IsStorageMade() && !item->GetTSF(TSF_AutoDeleteDisabled);
        };
        if ((leftBehind(pointData) || leftBehind(polyData)) && shapes.Open(GetNameStr(), StorageWriters()))
            if (const TreeItem* kept = shapes.GetShapeType() == ST_Point ? pointData : polyData) {
                kept->KeepAsStorageColumn();
                for (const TokenID unit : {ShapeIDToken(), ShapeRangeToken()})
                    if (const TreeItem* made = storageHolder->GetSubTreeItemByID(unit))
                        made->KeepAsStorageColumn();
            }
        return;
    }
    if (!shapes.Open(GetNameStr(), StorageWriters()))
        return;
    const bool points = shapes.GetShapeType() == ST_Point;
    // An attribute of points or shapes declared below the holder is the file's own: one without a rule reads it,
    // and one with a rule that gives the file's kind of shapes writes it, on every run. Another attribute beside
    // it would read the file that the declared one writes. A calculated attribute of the other kind (the
    // centres of the file's polygons, say) is no shape of the file: the file's attribute is made for it to use.
    for (const TreeItem* sub = storageHolder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (HoldsShapes(sub) &&
            (!sub->HasCalculatorOnceParentKnown() ||
             (static_cast<const AbstrDataItem*>(sub)->GetValueComposition() == VC_Single) == points))
            return;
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
    const std::uint32_t first = std::uint32_t(FirstIndexOfTile(domain, tile));
    const std::uint32_t n = std::uint32_t(domain->GetTileCount(tile));
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    bool known = false;
    // A point attribute takes a file of points, a sequence attribute a file of any other shapes.
    const bool pointFile = shapes.GetShapeType() == ST_Point;
    if (item->GetValueComposition() == VC_Single)
        known = VisitValueType(Points{}, type->GetValueClassID(), [&]<typename P>(type_tag<P>) {
            if (!pointFile)
                item->throwItemErrorF("%s holds %s, which a point attribute cannot hold: read them into a sequence "
                                      "attribute, such as PolyData",
                                      GetName(), ShapesOf(shapes.GetShapeType()));
            std::vector<DPoint> points(n);
            shapes.ReadPoints(points.data(), first, n);
            std::transform(points.begin(), points.end(), TileData<P>(item, tile),
                           [](DPoint p) { return convert<P>(p); });
        });
    else
        known = VisitValueType(ShapePoints{}, type->GetValueClassID(), [&]<typename P>(type_tag<P>) {
            if (pointFile)
                item->throwItemErrorF("%s holds points, which a sequence attribute cannot hold: read them into a "
                                      "point attribute, such as PointData",
                                      GetName());
            using S = seq_vector<P>;
            sequence_array<P>& out = debug_valcast<S>(item->GetDataObj())->GetDataWrite(tile);
            if constexpr (std::is_same_v<P, DPoint>)
                shapes.ReadSequences(out, first, n);
            else {
                sequence_array<DPoint> read(n);
                shapes.ReadSequences(read, first, n);
                ConvertShapes(read, out);
            }
        });
    if (!known)
        item->throwItemErrorF("ShpStorageManager::ReadDataItem not implemented for DataItems with ValuesUnitType: %s",
                              type->GetName());
    return true;
}

std::optional<SharedStr> ShpStorageManager::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    if (!item->IsDataItem() || item != ShapesItem(storageHolder))
        return std::nullopt; // refused by the write itself
    return SharedStr();
}

namespace {

/// Runs a write of the files; a failure of the files themselves (no folder, no room, no rights) fails the write
/// with the file named first, and with the system's reason after it.
template <typename Write>
void WriteShapeFiles(const AbstrStorageManager& manager, Write&& write) {
    try {
        write();
    } catch (const KelException& error) {
        KelException::throwMsgF("ShpStorage error: Cannot write to %s\n%s", manager.GetNameStr(), error.GetAsText());
    }
}

} // namespace

bool ShpStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    // The file holds the shapes of one attribute: another attribute of points or shapes below the holder, such as
    // the centres of the shapes that the file gives, would replace them; it is refused rather than written over
    // them.
    // One further down, in a container inside the holder, is not found there by a later run.
    if (item != storageHolder && item->GetTreeParent() != storageHolder)
        throwItemErrorF("%s holds the shapes of %s or of an attribute right below it only; %s is not stored in it",
                        GetName(), storageHolder->GetFullNameAsSpelt(), item->GetFullNameAsSpelt());
    if (const AbstrDataItem* shapes = ShapesItem(storageHolder); HoldsShapes(item) && shapes && item != shapes)
        throwItemErrorF("%s holds the shapes of %s only; %s is not stored in it", GetName(),
                        shapes->GetFullNameAsSpelt(), item->GetFullNameAsSpelt());
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const AbstrDataObject* data = item->GetRefObj();
    bool known = false;
    if (item->GetValueComposition() == VC_Single)
        known = VisitValueType(Points{}, type->GetValueClassID(), [&]<typename P>(type_tag<P>) {
            // An element that lies in no tile of the domain (a range that reaches past the tiles it took over) has
            // no point: it is written as the undefined point, not as (0, 0), which reads back as data.
            std::vector<DPoint> points(domain->GetCount(), UNDEFINED_VALUE<DPoint>());
            for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t) {
                const P* values = static_cast<const P*>(data->data_begin(t));
                std::transform(values, values + domain->GetTileCount(t), points.data() + FirstIndexOfTile(domain, t),
                               [](P p) { return convert<DPoint>(p); });
            }
            WriteShapeFiles(*this, [&] {
                ShpImp::WritePoints(GetNameStr(), StorageWriters(), points.data(), std::uint32_t(points.size()));
            });
        });
    else
        known = VisitValueType(ShapePoints{}, type->GetValueClassID(), [&]<typename P>(type_tag<P>) {
            using S = seq_vector<P>;
            const ShapeType shapeType = item->GetValueComposition() == VC_Polygon ? ST_Polygon : ST_Polyline;
            const auto* array = debug_valcast<S>(data);
            // One tile that covers the whole domain is written as it is; a tile that covers only part of the
            // range has its shapes at their own elements, as the tiles of a tiled domain.
            if constexpr (std::is_same_v<S, DPolygon>)
                if (domain->GetNrTiles() == 1 && FirstIndexOfTile(domain, 0) == 0 &&
                    domain->GetTileCount(0) == domain->GetCount()) {
                    const auto& shapes = array->GetDataRead(0);
                    ShpImp::CheckSequences(GetNameStr(), shapes, shapeType);
                    WriteShapeFiles(*this,
                                    [&] { ShpImp::WriteSequences(GetNameStr(), StorageWriters(), shapes, shapeType); });
                    return;
                }
            // The shapes of all tiles, in order, as one sequence array of DPoint.
            sequence_array<DPoint> all(SizeT(domain->GetCount()));
            for (tile_id t = 0, nt = domain->GetNrTiles(); t != nt; ++t)
                ConvertShapes(array->GetDataRead(t), all, FirstIndexOfTile(domain, t), domain->GetTileCount(t));
            ShpImp::CheckSequences(GetNameStr(), all, shapeType);
            WriteShapeFiles(*this, [&] { ShpImp::WriteSequences(GetNameStr(), StorageWriters(), all, shapeType); });
        });
    if (!known)
        throwErrorF("ShpStorageManager", "WriteDataItem not implemented for data with ValuesUnitType: %s",
                    type->GetName());
    return true;
}

} // namespace kel
