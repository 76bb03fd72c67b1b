#include "storage/gdal/GdalVectSM.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/values/Convert.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "storage/frame/TableStorage.h"
#include "storage/gdal/GdalUse.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitTiles.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

namespace {

GdalUse s_Use(true);
[[maybe_unused]] const StorageClass* s_Registered = GdalVectSM::GetStaticClass();
StorageClass s_Alias(&GdalVectSM::Create, TokenID("fgdb"));

TokenID GeometryToken() {
    static const TokenID token("Geometry");
    return token;
}

using VectNumbers = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, UInt64, Int64, Float64, Float32>;

/// What a table's layer is looked up for: completing the tree, counting the table's range, or reading an item.
enum class LayerUse { Tree, Range, Read };

/// One open source and the layer of one table: a named layer, or the result set of a query.
class LayerAccess {
public:
    LayerAccess(const AbstrStorageManager* manager) : m_Manager(manager) {
        SharedStr name = ConvertKelFileName(GetWorkingFileName(StorageWriters(), manager->GetNameStr(), FCM_ReadOnly));
        ClearGdalFailure();
        m_Source = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr,
                              nullptr);
        if (!m_Source)
            throwGdalOpenError("gdal.vect", manager->GetNameStr());
    }
    ~LayerAccess() {
        if (m_Result)
            GDALDatasetReleaseResultSet(m_Source, m_Result);
        GDALClose(m_Source);
    }
    LayerAccess(const LayerAccess&) = delete;
    LayerAccess& operator=(const LayerAccess&) = delete;

    int NrLayers() const { return GDALDatasetGetLayerCount(m_Source); }
    OGRLayerH Layer(int i) const { return GDALDatasetGetLayer(m_Source, i); }

    /// The layer of a table unit: its query, else the only layer of a source of one when the table is the holder
    /// or when an item of it is read, else the layer of the table's name. For the tree, a table without a layer
    /// gives null (what GDAL said of a failed query has reached the user as a message); a query that gives no
    /// result set fails the range and the read of a table, naming the query, and a missing layer fails both.
    OGRLayerH Find(const TreeItem* holder, const TreeItem* table, LayerUse use) {
        if (m_Result) {
            GDALDatasetReleaseResultSet(m_Source, m_Result);
            m_Result = nullptr;
        }
        const bool reading = use == LayerUse::Read;
        SharedStr sql = TreeItemPropertyValue(table, sqlStringPropDefPtr);
        if (!sql.empty()) {
            ClearGdalFailure();
            m_Result = GDALDatasetExecuteSQL(m_Source, sql.c_str(), nullptr, nullptr);
            if (!m_Result && use != LayerUse::Tree)
                throwGdalError(m_Manager->GetNameStr(), mySSPrintF("the query gives no result set: %s", sql).c_str());
            if (m_Result)
                FindNamesGivenTwice(sql);
            m_Sql = sql;
            return m_Result;
        }
        if (NrLayers() == 1 && (table == holder || reading))
            return Layer(0);
        // A source of several layers gives a table the layer of its name only, the holder too.
        if (OGRLayerH layer = GDALDatasetGetLayerByName(m_Source, table->GetName()))
            return layer;
        if (use == LayerUse::Tree)
            return nullptr;
        if (reading)
            table->throwItemErrorF("gdal.vect: cannot open layer %s", table->GetName());
        // The range is read before any item: its failure is what the user sees, so it says what the source has.
        table->throwItemErrorF("gdal.vect: cannot open layer %s; %s has %s", table->GetName(), m_Manager->GetNameStr(),
                               LayerNames());
    }

    /// Whether the last query gives more than one column of this name (in any letter case): its field then holds
    /// the values of one of them, not necessarily of the type of that one.
    bool IsGivenTwice(const char* field) const {
        return std::any_of(m_GivenTwice.begin(), m_GivenTwice.end(),
                           [field](const std::string& name) { return strcasecmp(name.c_str(), field) == 0; });
    }

    /// Whether a field of the last query that OGR reads as whole numbers holds a real in some row. With the SQLite
    /// dialect OGR takes a column's type from the field of the column's table that has the column's name in the
    /// query, so that "SELECT r AS n FROM t" gives the reals of r cut to whole numbers where t has an integer n.
    bool CutsReals(OGRLayerH result, int field) const {
        if (!IsSqliteSource() || field < 0)
            return false;
        OGRFieldDefnH definition = OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(result), field);
        const OGRFieldType kind = OGR_Fld_GetType(definition);
        if (kind != OFTInteger && kind != OFTInteger64)
            return false;
        std::string column = "\"";
        for (const char* c = OGR_Fld_GetNameRef(definition); *c; ++c)
            column.append(*c == '"' ? 2 : 1, *c);
        column += '"';
        const std::string probe =
            "SELECT 1 FROM " + AsSubQuery(m_Sql) + " WHERE typeof(" + column + ") = 'real' LIMIT 1";
        CPLPushErrorHandler(CPLQuietErrorHandler);
        OGRLayerH found = GDALDatasetExecuteSQL(m_Source, probe.c_str(), nullptr, nullptr);
        CPLPopErrorHandler();
        ClearGdalFailure();
        if (!found)
            return false;
        OGR_L_ResetReading(found);
        OGRFeatureH row = OGR_L_GetNextFeature(found);
        const bool cuts = row != nullptr;
        if (row)
            OGR_F_Destroy(row);
        GDALDatasetReleaseResultSet(m_Source, found);
        return cuts;
    }

private:
    /// The query within parentheses, as it stands within another: SQLite ends a statement at its semicolon, and a
    /// comment that closes the last line would take the closing parenthesis with it, so that such a query, as many
    /// users write them, could not be looked at and its columns were read unchecked.
    static std::string AsSubQuery(const SharedStr& sql) {
        // Line comments go, so that a semicolon before one still closes the query; quoted text keeps its dashes.
        std::string text;
        char quote = 0;
        for (const char* c = sql.c_str(); *c; ++c) {
            if (quote) {
                if (*c == quote)
                    quote = 0;
            } else if (*c == '\'' || *c == '"' || *c == '`' || *c == '[')
                quote = *c == '[' ? ']' : *c;
            else if (c[0] == '-' && c[1] == '-') {
                while (c[1] && c[1] != '\n')
                    ++c;
                continue;
            }
            text += *c;
        }
        while (!text.empty() && (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back()))))
            text.pop_back();
        return "(\n" + text + "\n)";
    }

    bool IsSqliteSource() const {
        GDALDriverH driver = GDALGetDatasetDriver(m_Source);
        const std::string_view kind = driver ? GDALGetDriverShortName(driver) : "";
        return kind == "GPKG" || kind == "SQLite";
    }

    /// OGR keeps one field of the names that a query gives twice: the SQLite dialect drops the later columns, and
    /// reads the values of one column as of the type of another. SQLite names the later columns of a sub-query
    /// "a:1", so that the names given twice show when the query is asked for no rows from within one; a query
    /// that cannot stand as a sub-query is not looked at this way. Other dialects keep the fields, of one name.
    void FindNamesGivenTwice(const SharedStr& sql) {
        m_GivenTwice.clear();
        auto note = [this](OGRLayerH result) {
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(result);
            const int n = OGR_FD_GetFieldCount(definition);
            std::vector<std::string> names;
            for (int f = 0; f != n; ++f)
                names.emplace_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));
            for (int f = 0; f != n; ++f) {
                std::string name = names[f];
                const std::size_t colon = name.rfind(':');
                if (colon != std::string::npos && colon + 1 < name.size() &&
                    name.find_first_not_of("0123456789", colon + 1) == std::string::npos)
                    name.resize(colon);
                for (int g = 0; g != n; ++g)
                    if (g != f && strcasecmp(names[g].c_str(), name.c_str()) == 0)
                        m_GivenTwice.push_back(name);
            }
        };
        note(m_Result);
        if (!IsSqliteSource())
            return;
        const std::string wrapped = "SELECT * FROM " + AsSubQuery(sql) + " LIMIT 0";
        CPLPushErrorHandler(CPLQuietErrorHandler);
        OGRLayerH probe = GDALDatasetExecuteSQL(m_Source, wrapped.c_str(), nullptr, nullptr);
        CPLPopErrorHandler();
        ClearGdalFailure();
        if (!probe)
            return;
        note(probe);
        GDALDatasetReleaseResultSet(m_Source, probe);
    }

    /// "the layer a", "the layers a, b" or "no layers".
    SharedStr LayerNames() const {
        const int n = NrLayers();
        if (n <= 0)
            return SharedStr("no layers");
        std::string names = n == 1 ? "the layer " : "the layers ";
        for (int i = 0; i != n; ++i)
            names.append(i ? ", " : "").append(OGR_L_GetName(Layer(i)));
        return SharedStr(names.c_str());
    }

    const AbstrStorageManager* m_Manager;
    GDALDatasetH m_Source = nullptr;
    OGRLayerH m_Result = nullptr;
    std::vector<std::string> m_GivenTwice;
    SharedStr m_Sql;
};

/// 32-bit whole numbers and reals as numbers; every other field (64-bit numbers, texts, lists, dates, binary) as
/// the text OGR gives.
const ValueClass* FieldType(OGRFieldType type) {
    switch (type) {
    case OFTInteger: return ValueClass::FindByValueClassID(ValueClassID::VT_Int32);
    case OFTReal: return ValueClass::FindByValueClassID(ValueClassID::VT_Float64);
    default: return ValueClass::FindByValueClassID(ValueClassID::VT_String);
    }
}

/// The unit that stands for the table of an item: its parent when that is a unit, else the holder.
const TreeItem* TableOf(const TreeItem* holder, const TreeItem* item) {
    const TreeItem* parent = item->GetTreeParent();
    if (item != holder && parent && parent->IsUnit())
        return parent;
    return holder;
}

/// How the features of a layer's geometry type are held: points as points, lines and polygons as sequences that
/// a map draws as polygons, multi-points as arcs, and every other type (curves, collections, types with heights
/// or measures, no single type) as well-known text.
struct GeometryKind {
    ValueComposition composition;
    ValueClassID valueType;
};

GeometryKind GeometryKindOf(OGRwkbGeometryType type) {
    switch (type) {
    case wkbPoint: return {VC_Single, ValueClassID::VT_DPoint};
    case wkbLineString:
    case wkbPolygon:
    case wkbMultiLineString:
    case wkbMultiPolygon: return {VC_Polygon, ValueClassID::VT_DPoint};
    case wkbMultiPoint: return {VC_Sequence, ValueClassID::VT_DPoint};
    default: return {VC_Single, ValueClassID::VT_String};
    }
}

/// The table's "Geometry", found or made with the kind of the layer's geometry; null when the table has an item
/// of that name that holds no data.
AbstrDataItem* ProvideGeometryItem(TreeItem* table, OGRLayerH layer) {
    if (TreeItem* found = table->GetSubTreeItemByID(GeometryToken()))
        return found->IsDataItem() ? static_cast<AbstrDataItem*>(found) : nullptr;
    const GeometryKind kind = GeometryKindOf(OGR_L_GetGeomType(layer));
    const AbstrUnit* values = UnitClass::Find(ValueClass::FindByValueClassID(kind.valueType))->CreateDefault();
    return CreateDataItem(table, GeometryToken(), static_cast<const AbstrUnit*>(table), values, kind.composition);
}

/// The geometry's description becomes the layer's coordinate system as well-known text, and the table, unless
/// the script says otherwise, is shown as a map of that geometry. Geometries held as text cannot be drawn: their
/// table keeps the views of a plain table. A layer that has no coordinate system (any more, as when the projection
/// file beside it went) gives the geometry back the description it had before one was given, unless it was
/// changed since: a fresh tree would not have the system either.
void DescribeGeometry(TreeItem* table, AbstrDataItem* geometry, OGRLayerH layer, GdalVectSM::GivenSystems& given) {
    SharedStr system;
    if (OGRSpatialReferenceH reference = OGR_L_GetSpatialRef(layer)) {
        char* wkt = nullptr;
        if (OSRExportToWkt(reference, &wkt) == OGRERR_NONE && wkt && *wkt)
            system = SharedStr(wkt);
        VSIFree(wkt);
    }
    const SharedStr current = TreeItemPropertyValue(geometry, descrPropDefPtr);
    const auto found = given.find(geometry);
    const bool stillGiven = found != given.end() && found->second.given.view() == current.view();
    if (!system.empty()) {
        given[geometry] = GdalVectSM::GivenSystem{stillGiven ? found->second.before : current, system};
        descrPropDefPtr->SetValue(geometry, system);
    } else if (found != given.end()) {
        if (stillGiven)
            descrPropDefPtr->SetValue(geometry, found->second.before);
        given.erase(found);
    }
    if (geometry->GetAbstrValuesUnit()->GetValueType()->GetNrDims() != 2)
        return;
    if (!dialogTypePropDefPtr->HasNonDefaultValue(table))
        dialogTypePropDefPtr->SetValue(table, TokenID("Map"));
    if (!dialogDataPropDefPtr->HasNonDefaultValue(table))
        dialogDataPropDefPtr->SetValue(table, SharedStr(geometry->GetName()));
}

/// Gives a table its "Geometry" and one attribute per field of its layer; the attributes that it makes are noted.
void CompleteTable(TreeItem* table, OGRLayerH layer, GdalVectSM::Completion& completion) {
    if (AbstrDataItem* geometry = ProvideGeometryItem(table, layer))
        DescribeGeometry(table, geometry, layer, completion.systems);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const AbstrUnit* domain = static_cast<const AbstrUnit*>(table);
    for (int f = 0, n = OGR_FD_GetFieldCount(definition); f != n; ++f) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, f);
        const char* name = OGR_Fld_GetNameRef(field);
        const bool named = ItemNameRefusal(name).empty();
        const TreeItem* existing = named ? table->GetSubTreeItemByID(TokenID(name)) : nullptr;
        const bool existed = existing;
        ProvideColumnItem(FieldType(OGR_Fld_GetType(field)), table, name, domain);
        if (existing)
            existing->KeepAsStorageColumn();
        if (const TreeItem* made = named && !existed ? table->GetSubTreeItemByID(TokenID(name)) : nullptr) {
            std::lock_guard<std::mutex> guard(completion.mutex);
            completion.madeColumns.insert(made);
        }
    }
}

bool IsTableUnit(const TreeItem* item) {
    return item->IsUnit() &&
           static_cast<const AbstrUnit*>(item)->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32;
}

/// Completes the tables declared or made below a container holder, and those in its plain sub-containers; a
/// sub-tree with a storage of its own is that storage's business.
void CompleteTablesBelow(LayerAccess& source, const TreeItem* holder, TreeItem* container,
                         GdalVectSM::Completion& given) {
    for (TreeItem* sub = container->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (sub->HasStorageManager() || sub->IsDataItem())
            continue;
        if (IsTableUnit(sub)) {
            if (OGRLayerH layer = source.Find(holder, sub, LayerUse::Tree))
                CompleteTable(sub, layer, given);
        } else if (!sub->IsUnit())
            CompleteTablesBelow(source, holder, sub, given);
    }
}

/// The points of a geometry as one sequence of shapes, row first. A polygon gives its exterior ring, its holes and
/// then the bridge points back over the starts of the holes before the last to the start of the exterior ring; a
/// multi-polygon gives its polygons and bridges back over the starts of the polygons before the last; the lines of
/// a multi-line string become skinny polygons (along the line and back), joined in the same way. Points and plain
/// collections give nothing here.
class SequenceBuilder {
public:
    explicit SequenceBuilder(std::vector<DPoint>& points) : m_Points(points) {}

    /// Answers whether the geometry was a multi-line string.
    bool Append(OGRGeometryH geometry) {
        switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
        case wkbLineString:
        case wkbLinearRing: Line(geometry); return false;
        case wkbPolygon: Polygon(geometry); return false;
        case wkbMultiPolygon: Joined(geometry, [this](OGRGeometryH part) { return Polygon(part); }); return false;
        case wkbMultiPoint:
            for (int p = 0, n = OGR_G_GetGeometryCount(geometry); p != n; ++p)
                Line(OGR_G_GetGeometryRef(geometry, p));
            return false;
        case wkbMultiLineString: Joined(geometry, [this](OGRGeometryH part) { return Skinny(part); }); return true;
        default: return false;
        }
    }

private:
    /// Appends the points of a line, a ring or a point; answers where they start, or no position when it has none.
    std::optional<std::size_t> Line(OGRGeometryH line) {
        const int n = OGR_G_GetPointCount(line);
        if (n == 0)
            return std::nullopt;
        const std::size_t start = m_Points.size();
        for (int i = 0; i != n; ++i)
            m_Points.emplace_back(OGR_G_GetY(line, i), OGR_G_GetX(line, i));
        return start;
    }
    std::optional<std::size_t> Polygon(OGRGeometryH polygon) {
        const int rings = OGR_G_GetGeometryCount(polygon);
        if (rings == 0)
            return std::nullopt;
        std::optional<std::size_t> exterior = Line(OGR_G_GetGeometryRef(polygon, 0));
        std::vector<std::size_t> holes;
        for (int r = 1; r < rings; ++r)
            if (std::optional<std::size_t> hole = Line(OGR_G_GetGeometryRef(polygon, r)))
                holes.push_back(*hole);
        if (holes.empty())
            return exterior;
        for (std::size_t k = holes.size() - 1; k-- > 0;)
            m_Points.push_back(m_Points[holes[k]]);
        if (exterior)
            m_Points.push_back(m_Points[*exterior]);
        return exterior;
    }
    std::optional<std::size_t> Skinny(OGRGeometryH line) {
        std::optional<std::size_t> start = Line(line);
        if (start)
            for (std::size_t i = m_Points.size() - 1; i-- > *start;)
                m_Points.push_back(m_Points[i]);
        return start;
    }
    /// The parts one after another, then back over the starts of the parts before the last.
    template <typename Part>
    void Joined(OGRGeometryH collection, Part part) {
        std::vector<std::size_t> starts;
        for (int p = 0, n = OGR_G_GetGeometryCount(collection); p != n; ++p)
            if (std::optional<std::size_t> start = part(OGR_G_GetGeometryRef(collection, p)))
                starts.push_back(*start);
        for (std::size_t k = starts.size(); k-- > 1;)
            m_Points.push_back(m_Points[starts[k - 1]]);
    }

    std::vector<DPoint>& m_Points;
};

/// A point of the system's type from OGR's doubles: the float types round, the integer types truncate toward zero.
/// A coordinate that an integer type cannot hold (beyond its limits, or not a number) becomes its undefined
/// coordinate: keeping the low bits of the width would put the feature elsewhere on the map without a word.
template <typename P>
P ConvertPoint(double y, double x) {
    using C = typename P::field_type;
    if constexpr (std::is_floating_point_v<C>)
        return P(C(y), C(x));
    else
        return convert<P>(DPoint(std::trunc(y), std::trunc(x)));
}

/// Reads a layer feature by feature, with every field but the one needed ignored.
class FeatureReader {
public:
    FeatureReader(OGRLayerH layer, const char* field, bool geometry) : m_Layer(layer) {
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        std::vector<const char*> ignored;
        for (int f = 0, n = OGR_FD_GetFieldCount(definition); f != n; ++f) {
            const char* name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
            if (!field || strcasecmp(name, field) != 0)
                ignored.push_back(name);
        }
        if (!geometry)
            ignored.push_back("OGR_GEOMETRY");
        ignored.push_back("OGR_STYLE");
        ignored.push_back(nullptr);
        OGR_L_SetIgnoredFields(layer, ignored.data());
        OGR_L_ResetReading(layer);
        m_Field = field ? OGR_FD_GetFieldIndex(definition, field) : -1;
    }
    ~FeatureReader() {
        if (m_Feature)
            OGR_F_Destroy(m_Feature);
    }
    FeatureReader(const FeatureReader&) = delete;
    FeatureReader& operator=(const FeatureReader&) = delete;

    int Field() const { return m_Field; }
    OGRFeatureH Next() {
        if (m_Feature)
            OGR_F_Destroy(m_Feature);
        m_Feature = OGR_L_GetNextFeature(m_Layer);
        return m_Feature;
    }

private:
    OGRLayerH m_Layer;
    OGRFeatureH m_Feature = nullptr;
    int m_Field = -1;
};

/// Tells which feature of the layer a reading loop is at, formatted only when an error asks for it.
class FeatureContext final : public ContextHandle {
public:
    FeatureContext(const char* format, SizeT first, const SizeT& i) : m_Format(format), m_First(first), m_I(i) {}

protected:
    void GenerateDescription() override { SetText(mySSPrintF(m_Format, int(m_First + m_I))); }

private:
    const char* m_Format;
    SizeT m_First;
    const SizeT& m_I;
};

[[noreturn]] void throwMissingFeature(const AbstrStorageManager* manager, SizeT i) {
    throwGdalError(manager->GetNameStr(), mySSPrintF("feature %d is missing", int(i)).c_str());
}

/// Fills one tile of a geometry item from the features that next(i) gives: points, sequences of points, or the
/// geometries' well-known text.
template <typename Next>
bool ReadGeometryTile(AbstrDataItem* item, std::uint32_t tile, SizeT count, SizeT first, Next next) {
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    const ValueClassID id = type->GetValueClassID();
    const bool sequences = item->GetValueComposition() != VC_Single;
    auto refuse = [&] {
        item->throwItemErrorF("GdalVectSM::ReadDataItem not implemented for DataItems with ValuesUnitType: %s",
                              type->GetName());
    };
    if (id == ValueClassID::VT_String && !sequences) {
        sequence_array<char>& out = debug_valcast<SharedStr>(item->GetDataObj())->GetDataWrite(tile);
        SizeT i = 0;
        FeatureContext context("Reading String Element %d", first, i);
        for (; i != count; ++i) {
            OGRGeometryH g = OGR_F_GetGeometryRef(next(i));
            SA_Reference<char> text = out[i];
            if (!g) {
                text.assign(Undefined());
                continue;
            }
            char* wkt = nullptr;
            if (OGR_G_ExportToWkt(g, &wkt) == OGRERR_NONE && wkt)
                text.assign(wkt, wkt + std::strlen(wkt));
            else
                text.assign("", "");
            CPLFree(wkt);
        }
        return true;
    }
    if (sequences) {
        if (id != ValueClassID::VT_DPoint && id != ValueClassID::VT_FPoint)
            refuse();
        std::vector<DPoint> points;
        auto fill = [&]<typename P>(type_tag<P>) {
            sequence_array<P>& out = debug_valcast<seq_vector<P>>(item->GetDataObj())->GetDataWrite(tile);
            std::vector<P> converted;
            SizeT i = 0;
            FeatureContext context("reading Points of Feature %d", first, i);
            for (; i != count; ++i) {
                OGRGeometryH g = OGR_F_GetGeometryRef(next(i));
                points.clear();
                if (g && SequenceBuilder(points).Append(g) && first + i == 0)
                    reportD(SeverityTypeID::ST_MajorTrace,
                            "gdal.vect: wicked conversion of MultiLineStrings to skinny MultiPolygons");
                converted.clear();
                for (const DPoint& p : points)
                    converted.push_back(ConvertPoint<P>(p.first, p.second));
                SA_Reference<P> shape = out[i];
                shape.assign(converted.data(), converted.data() + converted.size());
            }
        };
        if (id == ValueClassID::VT_DPoint)
            fill(type_tag<DPoint>{});
        else
            fill(type_tag<FPoint>{});
        return true;
    }
    bool done = false;
    VisitValueType(type_list<SPoint, WPoint, IPoint, UPoint, FPoint, DPoint>{}, id, [&]<typename P>(type_tag<P>) {
        P* out = TileData<P>(item, tile);
        SizeT i = 0;
        FeatureContext context("Reading Point Feature %d", first, i);
        for (; i != count; ++i) {
            OGRGeometryH g = OGR_F_GetGeometryRef(next(i));
            if (!g || wkbFlatten(OGR_G_GetGeometryType(g)) != wkbPoint)
                throwCheckFailed(__FILE__, __LINE__, "point");
            out[i] = ConvertPoint<P>(OGR_G_GetY(g, 0), OGR_G_GetX(g, 0));
        }
        done = true;
    });
    if (!done)
        refuse();
    return true;
}

} // namespace

/// An open source, the layer of one item and its reader, standing before feature `m_Next`.
struct GdalVectSM::Cursor {
    explicit Cursor(const AbstrStorageManager* manager) : m_Source(manager) {}
    LayerAccess m_Source;
    OGRLayerH m_Layer = nullptr;
    std::unique_ptr<FeatureReader> m_Reader;
    SizeT m_Next = 0;
};

GdalVectSM::GdalVectSM() = default;
GdalVectSM::~GdalVectSM() = default;

void GdalVectSM::DoCloseStorage(bool) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cursors.clear();
}

void GdalVectSM::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const {
    // Asking whether the holder is storable may bind it to another manager and let this one go: this one lives
    // until the update ends.
    const SharedPtr<const GdalVectSM> self(this);
    if (mode == SM_None || curr != storageHolder || (storageHolder->HasCalculator() && storageHolder->IsStorable()))
        return;
    // A source that is not there fails its holder now, as a read of it would.
    if (!DoesExist(storageHolder))
        throwItemError(WhyNotThere("Failed to Open storage for Reading"));
    LayerAccess source(this);
    auto* holder = const_cast<TreeItem*>(storageHolder);
    if (holder->IsUnit()) {
        if (OGRLayerH layer = source.Find(holder, holder, LayerUse::Tree))
            CompleteTable(holder, layer, m_Completion);
        return;
    }
    if (mode == SM_AllTables) {
        const UnitClass* tableClass = UnitClass::Find(ValueClass::FindByValueClassID(ValueClassID::VT_UInt32));
        for (int l = 0, n = source.NrLayers(); l != n; ++l) {
            const char* name = OGR_L_GetName(source.Layer(l));
            // A layer that no item can be named after leaves the others readable; a query can read it as a unit
            // of another name.
            if (const std::string refusal = ItemNameRefusal(name); !refusal.empty())
                reportF(SeverityTypeID::ST_Warning, "%s: layer '%s' is not read: %s", holder->GetFullNameAsSpelt(),
                        name, refusal);
            else if (!holder->GetSubTreeItemByID(TokenID(name)))
                tableClass->CreateUnit(holder, name);
        }
    }
    CompleteTablesBelow(source, holder, holder, m_Completion);
}

FileDateTime GdalVectSM::GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const {
    const FileDateTime own = AbstrStorageManager::GetLastChangeDateTime(storageHolder, relativeName);
    if (own == 0)
        return own;
    const SharedStr name = ConvertKelFileName(GetWorkingFileName(StorageWriters(), GetNameStr(), FCM_ReadOnly));
    return WithFilesBeside(own, GdalFilesBeside(name, GDAL_OF_VECTOR));
}

bool GdalVectSM::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    LayerAccess source(this);
    OGRLayerH layer = source.Find(storageHolder, unit, LayerUse::Range);
    if (!layer)
        return false;
    ClearGdalFailure();
    GIntBig count = OGR_L_GetFeatureCount(layer, TRUE);
    if (count < 0 || TakeGdalFailure())
        throwGdalError(GetNameStr(), "the features cannot be counted");
    if (count > GIntBig(0xFFFFFFFE))
        throwGdalError(GetNameStr(), "a layer of more than 4 billion features cannot be read");
    const_cast<AbstrUnit*>(unit)->MakeTiledUnitFromSize(SizeT(count), c_TileSize);
    return true;
}

bool GdalVectSM::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const SizeT first = FirstIndexOfTile(domain, tile), count = domain->GetTileCount(tile);
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    const bool isGeometry = item->GetID() == GeometryToken() || type->GetNrDims() == 2;
    // Go on where the previous tile of this item ended; a new query or a seek per tile costs a pass each.
    std::unique_ptr<Cursor>& cursor = m_Cursors[item];
    if (!cursor || cursor->m_Next > first) {
        cursor.reset();
        auto fresh = std::make_unique<Cursor>(this);
        fresh->m_Layer = fresh->m_Source.Find(storageHolder, TableOf(storageHolder, item), LayerUse::Read);
        fresh->m_Reader =
            std::make_unique<FeatureReader>(fresh->m_Layer, isGeometry ? nullptr : item->GetName(), isGeometry);
        if (!isGeometry && !TreeItemPropertyValue(TableOf(storageHolder, item), sqlStringPropDefPtr).empty() &&
            !fresh->m_Source.IsGivenTwice(item->GetName()) &&
            fresh->m_Source.CutsReals(fresh->m_Layer, fresh->m_Reader->Field()))
            item->throwItemErrorF("%s: the query's column %s holds reals, which OGR reads as whole numbers, as the "
                                  "table's field of that name is one; give the column another name with AS",
                                  GetName(), item->GetName());
        cursor = std::move(fresh);
    }
    OGRLayerH layer = cursor->m_Layer;
    FeatureReader& reader = *cursor->m_Reader;
    if (!isGeometry && reader.Field() < 0)
        item->throwItemErrorF("%s has no field %s", GetName(), item->GetName());
    if (!isGeometry && cursor->m_Source.IsGivenTwice(item->GetName()))
        item->throwItemErrorF("%s: the query gives more than one column named %s; give them distinct names with AS",
                              GetName(), item->GetName());
    ClearGdalFailure();
    for (; cursor->m_Next < first; ++cursor->m_Next)
        if (!reader.Next())
            throwMissingFeature(this, cursor->m_Next);
    cursor->m_Next = first + count;
    auto next = [&](SizeT i) {
        OGRFeatureH feature = reader.Next();
        if (!feature || TakeGdalFailure())
            throwMissingFeature(this, first + i);
        return feature;
    };
    if (isGeometry)
        return ReadGeometryTile(item, tile, count, first, next);
    const int field = reader.Field();
    // The field's type is that of the source as it is now: a types file beside a text table that came, went or
    // changed since the tree was completed can make a column of numbers one of texts, which a number attribute
    // does not take, and a text attribute does not take a column of numbers, as the completion of a fresh tree would
    // say. An attribute that a storage made for the column, this one or the one that the holder had before and
    // that a client still holds, has the type its field had then: a fresh tree would make it of the new one.
    const ValueClass* columnType = FieldType(OGR_Fld_GetType(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(layer), field)));
    if (columnType != type && (MadeColumn(item) || item->IsStorageMade()))
        item->throwItemErrorF(
            "%s: column %s now holds %s values; its attribute was made for the %s values that it held "
            "when its table was first read, and keeps that type until the configuration is loaded "
            "again",
            GetName(), item->GetName(), columnType->GetName(), type->GetName());
    if (!AreCompatibleValueTypes(columnType, type))
        item->throwItemError(InconsistentValueTypes(TableOf(storageHolder, item), item->GetName(), type, columnType));
    if (type->GetValueClassID() == ValueClassID::VT_String) {
        sequence_array<char>& out = debug_valcast<SharedStr>(item->GetDataObj())->GetDataWrite(tile);
        SizeT i = 0;
        FeatureContext context("Reading String Element %d", first, i);
        for (; i != count; ++i) {
            OGRFeatureH feature = next(i);
            SA_Reference<char> text = out[i];
            if (!OGR_F_IsFieldSetAndNotNull(feature, field)) {
                text.assign(Undefined());
                continue;
            }
            const char* value = OGR_F_GetFieldAsString(feature, field);
            text.assign(value, value + std::strlen(value));
        }
        return true;
    }
    DispatchValueType<VectNumbers>(item, "a field", [&]<typename T>(type_tag<T>) {
        T* out = TileData<T>(item, tile);
        const bool integral = OGR_Fld_GetType(OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(layer), field)) != OFTReal;
        for (SizeT i = 0; i != count; ++i) {
            OGRFeatureH feature = next(i);
            if (!OGR_F_IsFieldSetAndNotNull(feature, field))
                out[i] = UNDEFINED_VALUE<T>();
            else if (integral)
                out[i] = convert<T>(Int64(OGR_F_GetFieldAsInteger64(feature, field)));
            else
                out[i] = convert<T>(OGR_F_GetFieldAsDouble(feature, field));
        }
    });
    return true;
}

bool GdalVectSM::MadeColumn(const TreeItem* item) const {
    std::lock_guard<std::mutex> guard(m_Completion.mutex);
    return m_Completion.madeColumns.count(item) != 0;
}

// Nothing is written to a source: an item that is to be stored in it, the holder or one below it, is refused
// rather than reported as stored.
bool GdalVectSM::WriteDataItem(const TreeItem*, const AbstrDataItem* item) {
    item->throwItemErrorF("%s: gdal.vect storages are read only", GetName());
}

} // namespace kel
