#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/PolygonLabelPoint.h"
#include "viewer/themes/AllTilesReadLock.h"
#include "viewer/themes/DataFacts.h"

#include "core/actors/SuspendTrigger.h"
#include "core/objects/ValueClass.h"
#include "spatial/geometry/RingFunctions.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitTiles.h"
#include "viewer/layers/LayerClass.h"
#include "viewer/layers/PolygonRings.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TextControl.h"
#include "viewer/themes/IndexCollector.h"
#include "viewer/themes/Selection.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kel {
namespace {

/// The features of every tile of an array, read by their index over the whole domain, as the tiles hold them:
/// feature i of tile t is the tile's first index plus its place in the tile. The tiles stay locked while they are
/// read: one read lock holds one tile, so the caller's lock only prepares the data.
template <typename T>
class AllTilesRead {
public:
    using view_type = typename DataArray<T>::read_view;

    explicit AllTilesRead(const DataArray<T>* array) {
        const tile_id n = std::max<tile_id>(array->GetNrTiles(), 1);
        m_Tiles.reserve(n);
        m_Ends.reserve(n);
        m_Locks.reserve(n);
        for (tile_id t = 0; t < n; ++t) {
            m_Locks.emplace_back(array, n == 1 ? c_AllTiles : t);
            m_Tiles.push_back(stored_type(array->GetDataRead(n == 1 ? c_AllTiles : t)));
            m_Ends.push_back(SizeT(m_Ends.empty() ? 0 : m_Ends.back()) + SizeT(View(t).size()));
        }
        // The one tile of a domain may cover only part of its range: its data then hold the tile's features first,
        // and the elements outside it, which have no feature, take the places after them.
        const AbstrUnit* domain = array->GetAbstrDomainUnit();
        if (n == 1 && domain && domain->IsTiled() && domain->GetNrTiles() == 1) {
            const SizeT count = domain->GetCount(), held = domain->GetTileCount(0);
            if (held < count && SizeT(View(0).size()) >= count) {
                m_First = FirstIndexOfTile(domain, 0);
                m_Held = held;
                m_Partial = true;
                m_Ends[0] = count;
            }
        }
    }
    SizeT size() const { return m_Ends.back(); }
    decltype(auto) operator[](SizeT i) const {
        if (m_Tiles.size() == 1)
            return View(0)[m_Partial ? PlaceOf(i) : i];
        const std::size_t t = std::size_t(std::upper_bound(m_Ends.begin(), m_Ends.end(), i) - m_Ends.begin());
        return View(t)[i - (t ? m_Ends[t - 1] : 0)];
    }

private:
    // Views of sequences are references into the array; others are small values.
    using stored_type = std::conditional_t<std::is_reference_v<view_type>,
                                           std::reference_wrapper<std::remove_reference_t<view_type>>, view_type>;
    const std::remove_reference_t<view_type>& View(std::size_t t) const {
        if constexpr (std::is_reference_v<view_type>)
            return m_Tiles[t].get();
        else
            return m_Tiles[t];
    }

    std::vector<TileLock> m_Locks;
    std::vector<stored_type> m_Tiles;
    std::vector<SizeT> m_Ends; // the index after the last feature of each tile
    bool m_Partial = false;
    SizeT m_First = 0, m_Held = 0; // the first element of the one tile and its number of elements

    /// The place in the data of the one tile of element i.
    SizeT PlaceOf(SizeT i) const {
        if (i < m_First)
            return m_Held + i;
        return i < m_First + m_Held ? i - m_First : i;
    }
};

template <typename T>
AllTilesRead<T> ReadAllTiles(const AbstrDataObject* data) {
    return AllTilesRead<T>(debug_valcast<T>(data));
}

/// Device coordinates beyond this are cut to the view before drawing.
constexpr double c_SafeDeviceRange = 1 << 22;
/// Fewer points draw no line, or no polygon.
constexpr SizeT c_MinLinePoints = 2;
constexpr SizeT c_MinRingPoints = 3;
/// Pixels beyond the view, and beyond half the widest pen, to which far lines and rings are cut.
constexpr double c_ClipMargin = 2;
/// The largest colour: 8 bits of red, green and blue.
constexpr StoredColor c_MaxColor = 0xFFFFFF;
/// Longer labels are cut to this many characters.
constexpr int c_MaxLabelLength = 8000;

/// The aspect whose colours the features themselves take. The nodes of a network are the points of a point layer
/// and keep their symbol colours; the network's own default aspect, the pen colour, is that of its links.
AspectNr ColorAspectOf(LayerKind kind) {
    return GetLayerClass(kind == LayerKind::Network ? LayerKind::Point : kind)->GetDefaultAspect();
}

QColor DefaultColorOf(LayerKind kind) {
    switch (kind) {
    case LayerKind::Polygon: return QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultFillColor));
    case LayerKind::Point:
    case LayerKind::Network: return QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    default: return QColor(0, 0, 0);
    }
}

ValueClassID FeatureType(const AbstrDataItem* attr) {
    return attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
}

/// Calls f with the point type of the features: any of the six. Other values units draw, find and select
/// nothing, so f is not called and the result is its default.
template <typename F>
decltype(auto) ByPointType(const AbstrDataItem* attr, F&& f) {
    using Result = decltype(f.template operator()<DPoint>());
    switch (FeatureType(attr)) {
    case ValueClassID::VT_SPoint: return f.template operator()<SPoint>();
    case ValueClassID::VT_WPoint: return f.template operator()<WPoint>();
    case ValueClassID::VT_IPoint: return f.template operator()<IPoint>();
    case ValueClassID::VT_UPoint: return f.template operator()<UPoint>();
    case ValueClassID::VT_FPoint: return f.template operator()<FPoint>();
    case ValueClassID::VT_DPoint: return f.template operator()<DPoint>();
    default:
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
}

/// A coordinate as a number: the unsigned types keep their value, except that all bits set, their undefined
/// value, reads as -9999 like the undefined value of the other types.
template <typename T>
double CoordOf(T v) {
    if constexpr (std::is_same_v<T, UInt16> || std::is_same_v<T, UInt32>)
        if (v == std::numeric_limits<T>::max())
            return c_UndefinedNumber;
    return double(v);
}

template <typename T>
DPoint AsDPoint(const Point<T>& p) {
    return DPoint(CoordOf(p.first), CoordOf(p.second));
}

/// Layer kinds whose features are point sequences; these exist with float coordinates only.
bool HasSequences(LayerKind kind) {
    return kind == LayerKind::Arc || kind == LayerKind::Polygon;
}

/// Colours of features are 24-bit; anything above, other than no colour, is a broken theme.
void CheckColor(StoredColor color) {
    if (color != c_TransparentColor && color > c_MaxColor)
        throwCheckFailed(__FILE__, __LINE__, "clr <= MAX_COLOR");
}

/// Lower bounds inclusive, upper bounds exclusive, so that figures side by side share no point.
bool IsInHalfOpen(const WorldRect& r, DPoint p) {
    return r.first.first <= p.first && p.first < r.second.first && r.first.second <= p.second &&
           p.second < r.second.second;
}

/// Every value of an item as a number, tile by tile; undefined values read as -9999.
std::vector<Float64> ReadNumbers(const AbstrDataItem* item) {
    AllTilesReadLock lock(item);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const AbstrDataObject* data = item->GetRefObj();
    std::vector<Float64> values(domain->GetCount());
    // The one tile of a domain may cover only part of its range: its values go to their own elements, and the
    // others have none.
    if (domain->IsTiled() && domain->GetNrTiles() == 1 && domain->GetTileCount(0) < domain->GetCount()) {
        std::fill(values.begin(), values.end(), Float64(c_UndefinedNumber));
        data->GetValuesAsFloat64Array(0, domain->GetTileCount(0), values.data() + FirstIndexOfTile(domain, 0), 0);
        return values;
    }
    SizeT read = 0;
    for (UInt32 t = 0; t < domain->GetNrTiles(); ++t) {
        const SizeT n = domain->GetTileCount(t);
        data->GetValuesAsFloat64Array(0, n, values.data() + read, t);
        read += n;
    }
    return values;
}

} // namespace

QPolygonF ClipToRect(const QPolygonF& points, const QRectF& rect, bool closed) {
    QPolygonF current = points;
    auto clipEdge = [&](auto inside, auto intersect) {
        QPolygonF out;
        const int n = int(current.size());
        if (n == 0)
            return;
        for (int i = 0; i < n; ++i) {
            const QPointF& a = current[(i + n - 1) % n];
            const QPointF& b = current[i];
            if (!closed && i == 0) {
                if (inside(b))
                    out << b;
                continue;
            }
            if (inside(b)) {
                if (!inside(a))
                    out << intersect(a, b);
                out << b;
            } else if (inside(a))
                out << intersect(a, b);
        }
        current = out;
    };
    auto atX = [](double x) {
        return [x](const QPointF& a, const QPointF& b) {
            return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
        };
    };
    auto atY = [](double y) {
        return [y](const QPointF& a, const QPointF& b) {
            return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
        };
    };
    clipEdge([&](const QPointF& p) { return p.x() >= rect.left(); }, atX(rect.left()));
    clipEdge([&](const QPointF& p) { return p.x() <= rect.right(); }, atX(rect.right()));
    clipEdge([&](const QPointF& p) { return p.y() >= rect.top(); }, atY(rect.top()));
    clipEdge([&](const QPointF& p) { return p.y() <= rect.bottom(); }, atY(rect.bottom()));
    return current;
}

/// The values that a theme gives its entities, as numbers: those of its attribute, or, where the attribute's values
/// or classes index a palette, the palette's value of each entity; a theme over a parameter gives every entity its
/// one value. Undefined values, and entities of no class, read as -9999; without a theme there is no value. With
/// the entity of each feature, the numbers are asked for by feature and each feature reads its entity's value; a
/// feature of no entity has none.
class ThemeNumbers {
public:
    explicit ThemeNumbers(const Theme* theme, const std::vector<UInt32>* entities = nullptr) {
        const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
        if (!attr)
            return;
        if (entities && !entities->empty())
            m_Entities = *entities;
        m_HasTheme = true;
        InterestPtr<const TreeItem> interest(attr);
        if (kel::IsParameter(attr)) {
            AllTilesReadLock lock(attr);
            m_IsParameter = true;
            m_Constant = attr->GetRefObj()->GetValueAsFloat64(0);
            return;
        }
        m_Values = ReadNumbers(attr);
        const AbstrValueGetter& getter = theme->GetValueGetter();
        const AbstrDataItem* palette = getter.GetValuesItem();
        if (getter.IsDirect() || !palette || palette == attr)
            return; // the attribute holds the values; classes without a palette of their own keep them too
        InterestPtr<const TreeItem> paletteInterest(palette);
        const std::vector<Float64> visual = ReadNumbers(palette);
        for (SizeT e = 0; e < SizeT(m_Values.size()); ++e) {
            const Int32 k = getter.GetValueIndex(UInt32(e));
            m_Values[e] = k >= 0 && SizeT(k) < SizeT(visual.size()) ? visual[k] : c_UndefinedNumber;
        }
    }
    std::optional<Float64> At(SizeT i) const {
        if (!m_Entities.empty() && !m_IsParameter) {
            if (i >= m_Entities.size() || m_Entities[i] == FeatureLayer::c_NoEntity)
                return std::nullopt;
            i = m_Entities[i];
        }
        if (i < m_Values.size())
            return m_Values[i];
        return m_Constant;
    }
    bool HasTheme() const { return m_HasTheme; }
    /// The theme is one value for all elements.
    bool IsParameter() const { return m_IsParameter; }

private:
    std::vector<Float64> m_Values;
    std::vector<UInt32> m_Entities;
    std::optional<Float64> m_Constant;
    bool m_HasTheme = false;
    bool m_IsParameter = false;
};

/// The largest value of the layer's enabled theme of an aspect, at least 0; `fallback` without a theme.
double MaxOfTheme(const FeatureLayer& layer, AspectNr aspect, double fallback) {
    const Theme* theme = layer.GetEnabledTheme(aspect);
    return theme && theme->GetThemeAttr() ? theme->GetMaxValue() : fallback;
}

/// A pen theme over a parameter replaces the default unless its value is undefined; one per feature gives the
/// getter, with -9999 for an undefined value.
template <typename T, typename Default>
void TakePenNumbers(const std::shared_ptr<const ThemeNumbers>& values, std::function<T(SizeT)>& getter,
                    Default& fallback) {
    if (values->IsParameter()) {
        if (const Float64 v = values->At(0).value_or(c_UndefinedNumber); v != c_UndefinedNumber)
            fallback = Default(v);
    } else if (values->HasTheme()) {
        getter = [values](SizeT i) { return T(values->At(i).value_or(c_UndefinedNumber)); };
    }
}

/// The hatch of each polygon from a "HatchStyle" theme: the hatch numbers 0 to 5 (horizontal, vertical, forward
/// and backward diagonal, cross, diagonal cross); -1, any other number and an undefined value fill solid.
class HatchStyles {
public:
    HatchStyles(const Theme* theme, const std::vector<UInt32>& entities) : m_Numbers(theme, &entities) {}
    Qt::BrushStyle PatternOf(SizeT i) const {
        static constexpr Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                    Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        const Float64 v = m_Numbers.At(i).value_or(-1);
        return v >= 0 && v <= 5 && v == std::floor(v) ? styles[int(v)] : Qt::SolidPattern;
    }

private:
    ThemeNumbers m_Numbers;
};

/// The symbol of each point from a "SymbolIndex" theme: the low 16 bits of the value, 35 without a theme. The
/// symbol font is not shipped, so the codes stand for drawn markers: 35 a filled circle, the others a square, a
/// triangle, a diamond, a cross or a downward triangle by turns.
class PointSymbols {
public:
    PointSymbols(const Theme* theme, const std::vector<UInt32>& entities) : m_Numbers(theme, &entities) {}
    static constexpr UInt16 c_DefaultCode = c_DefaultPointSymbol;
    UInt16 CodeOf(SizeT i) const {
        const std::optional<Float64> v = m_Numbers.At(i);
        return v && std::isfinite(*v) ? UInt16(UInt32(Int32(*v)) & 0xFFFF) : c_DefaultCode;
    }
    /// The marker of a code, centred on (0, 0), `size` pixels across: the one that tables and legends show too.
    static QPainterPath Marker(UInt16 code, double size) { return SymbolMarker(code, size); }

private:
    ThemeNumbers m_Numbers;
};

/// The symbol fonts of a pass and the font of each point; the painter changes font only where it differs. A face
/// that is not installed, or none, draws the codes as markers as large as the font; symbols are at most 1000
/// screen pixels across.
class SymbolGlyphs {
public:
    SymbolGlyphs(FontSizeCache cache, double magnification)
        : m_Cache(std::move(cache)), m_Fonts(CreateFonts(m_Cache.Specs())), m_Magnification(magnification) {
        for (SizeT k = 0; k < SizeT(m_Fonts.size()); ++k) {
            const QString face = QString::fromUtf8(m_Cache.Specs()[k].face.c_str());
            m_Markers.push_back(face.isEmpty() || !QFontDatabase::hasFamily(face));
            m_Metrics.emplace_back(m_Fonts[k].value_or(QFont()));
        }
    }
    /// 0 for a point without a symbol.
    double DiameterOf(SizeT i) const {
        return std::min<double>(m_Cache.Specs()[m_Cache.FontIndex(i)].height, c_MaxSymbolPixels * m_Magnification);
    }
    double AngleOf(SizeT i) const { return m_Cache.Specs()[m_Cache.FontIndex(i)].angle / 10.0; }
    bool IsMarker(SizeT i) const { return m_Markers[m_Cache.FontIndex(i)]; }
    /// Sets the font of point i and gives its metrics; for a point with a character symbol.
    const QFontMetricsF& Select(QPainter& p, SizeT i) const {
        const UInt32 index = m_Cache.FontIndex(i);
        if (const std::optional<QFont>& font = m_Fonts[index]; font.has_value() && index != m_Selected) {
            p.setFont(*font);
            m_Selected = index;
        }
        return m_Metrics[index];
    }
    static constexpr int c_MaxSymbolPixels = 1000;

private:
    FontSizeCache m_Cache;
    std::vector<std::optional<QFont>> m_Fonts;
    std::vector<bool> m_Markers;
    std::vector<QFontMetricsF> m_Metrics;
    double m_Magnification;
    static constexpr UInt32 c_NoneSelected = 0xFFFFFFFF;
    mutable UInt32 m_Selected = c_NoneSelected;
};

/// The distinct pens of a pass and the pen of each feature; the painter changes pen only where it differs.
class LinePens {
public:
    /// The pens are made for this pass, each when a feature first needs it, so that a small region makes only the
    /// pens of the features in it; the cache that says which feature takes which stays with the layer.
    explicit LinePens(const PenIndexCache& cache) : m_Cache(cache), m_Pens(m_Cache.Keys().size()) {}
    /// Sets the pen of feature i; false for the null pen, which draws nothing.
    bool Select(QPainter& p, SizeT i) const {
        const UInt32 index = m_Cache.PenIndex(i);
        if (index != m_Selected) {
            std::optional<QPen>& pen = m_Pens[index];
            if (!pen)
                pen = CreatePen(m_Cache.Keys()[index]);
            p.setPen(*pen);
            m_Selected = index;
        }
        return !(m_Cache.Keys()[index] == c_NullPen);
    }
    int MaxWidth() const {
        int widest = 0;
        for (const PenKey& key : m_Cache.Keys())
            widest = std::max(widest, key.width);
        return widest;
    }
    /// The painter's pen was changed by other means.
    void Forget() const { m_Selected = c_NoneSelected; }

private:
    const PenIndexCache& m_Cache;
    mutable std::vector<std::optional<QPen>> m_Pens;
    static constexpr UInt32 c_NoneSelected = 0xFFFFFFFF;
    mutable UInt32 m_Selected = c_NoneSelected;
};

/// The label fonts of a pass and the font of each feature; the painter changes font only where it differs.
class LabelFonts {
public:
    explicit LabelFonts(FontSizeCache cache) : m_Cache(std::move(cache)), m_Fonts(CreateFonts(m_Cache.Specs())) {
        m_Metrics.reserve(m_Fonts.size());
        for (const std::optional<QFont>& font : m_Fonts)
            m_Metrics.emplace_back(font.value_or(QFont()));
    }
    /// Sets the font of feature i; none for a feature without a font, which has no label.
    const QFontMetricsF* Select(QPainter& p, SizeT i) const {
        const UInt32 index = m_Cache.FontIndex(i);
        const std::optional<QFont>& font = m_Fonts[index];
        if (!font.has_value())
            return nullptr;
        if (index != m_Selected) {
            p.setFont(*font);
            m_Selected = index;
        }
        return &m_Metrics[index];
    }
    /// The angle of feature i's font in degrees counter-clockwise.
    double AngleOf(SizeT i) const { return m_Cache.Specs()[m_Cache.FontIndex(i)].angle / 10.0; }

private:
    FontSizeCache m_Cache;
    std::vector<std::optional<QFont>> m_Fonts;
    std::vector<QFontMetricsF> m_Metrics;
    static constexpr UInt32 c_NoneSelected = 0xFFFFFFFF;
    mutable UInt32 m_Selected = c_NoneSelected;
};

/// Visits the features of each tile of the domain in ascending tile order, each tile from its last feature to its
/// first, until the visitor returns true.
template <typename Visit>
void ForEachFeatureByTile(const AbstrUnit* domain, SizeT count, Visit&& visit) {
    const UInt32 nrTiles = std::max<UInt32>(domain->GetNrTiles(), 1);
    SizeT end = 0;
    for (UInt32 t = 0; t < nrTiles; ++t) {
        const SizeT first = end;
        end = nrTiles == 1 ? count : std::min(first + domain->GetTileCount(t), count);
        for (SizeT i = end; i-- > first;)
            if (visit(i))
                return;
    }
}

/// The point halfway along a line, measured along its segments: its first point when it has no length, its
/// last when rounding leaves the walked length short of half the whole.
template <typename T>
DPoint HalfLengthPoint(std::span<const Point<T>> points) {
    auto length = [&](SizeT i) {
        return std::hypot(double(T(points[i + 1].first - points[i].first)),
                          double(T(points[i + 1].second - points[i].second)));
    };
    double total = 0;
    for (SizeT i = 0; i + 1 < points.size(); ++i)
        total += length(i);
    const double half = 0.5 * total;
    if (half == 0)
        return AsDPoint(points.front());
    double walked = 0;
    for (SizeT i = 0; i + 1 < points.size(); ++i) {
        const double segment = length(i);
        walked += segment;
        if (half <= walked) {
            // Back from the segment's end by the part of it that lies beyond the half.
            const double r = (walked - half) / segment;
            const Point<T>& a = points[i];
            const Point<T>& b = points[i + 1];
            return DPoint(double(b.first) + r * (double(a.first) - double(b.first)),
                          double(b.second) + r * (double(a.second) - double(b.second)));
        }
    }
    return AsDPoint(points.back());
}

/// The squared distance from q to a line: to its first point and to each segment that q lies beyond the start
/// of, either perpendicular or to the segment's end.
inline double SquaredDistanceToLine(DPoint q, std::span<const DPoint> points) {
    auto squared = [](double a, double b) { return a * a + b * b; };
    double best = squared(q.first - points[0].first, q.second - points[0].second);
    for (SizeT i = 0; i + 1 < points.size(); ++i) {
        const DPoint& a = points[i];
        const DPoint& b = points[i + 1];
        const double abr = b.first - a.first, abc = b.second - a.second;
        const double aqr = q.first - a.first, aqc = q.second - a.second;
        const double along = aqr * abr + aqc * abc;
        if (along <= 0)
            continue;
        const double len2 = squared(abr, abc);
        double d;
        if (along > len2) {
            d = squared(q.first - b.first, q.second - b.second);
        } else {
            const double cross = abr * aqc - abc * aqr;
            d = cross * cross / len2;
        }
        best = std::min(best, d);
    }
    return best;
}

template <typename P>
struct FeatureDrawing {
    using Field = typename P::field_type;
    /// Arcs and polygons have float coordinates; the integer point types are single points only.
    static constexpr bool c_HasSequences = std::is_floating_point_v<Field>;

    /// The label point of each feature: the point itself, a ring's centroid or mid point, the point halfway
    /// along a line; nothing where there is none.
    static std::optional<DPoint> LabelPoint(const FeatureLayer& layer, SizeT i) {
        const AbstrDataObject* data = layer.m_FeatureAttr->GetRefObj();
        if (!HasSequences(layer.m_Kind))
            return AsDPoint(ReadAllTiles<P>(data)[i]);
        if constexpr (c_HasSequences) {
            const auto seq = ReadAllTiles<seq_vector<P>>(data)[i];
            const std::span<const P> points(seq.begin(), seq.size());
            if (points.empty())
                return std::nullopt;
            if (layer.m_Kind == LayerKind::Polygon) {
                const P at = GetPolygonLabelPoint(points);
                if (at.first == Field(c_NoLabelCoord) && at.second == Field(c_NoLabelCoord))
                    return std::nullopt;
                return AsDPoint(at);
            }
            return HalfLengthPoint(points);
        }
        return std::nullopt;
    }

    /// A polygon gets a label only when it is one: three points at least, and a pixel or more both across and
    /// down. Other features always do.
    static bool LabelFits(const FeatureLayer& layer, const GraphDrawer& drawer, SizeT i) {
        if (layer.m_Kind != LayerKind::Polygon)
            return true;
        if constexpr (c_HasSequences) {
            const auto seq = ReadAllTiles<seq_vector<P>>(layer.m_FeatureAttr->GetRefObj())[i];
            if (SizeT(seq.size()) < c_MinRingPoints)
                return false;
            const WorldRect& box = layer.Boxes()[i];
            const DPoint a = drawer.WorldToDevice().Apply(box.first), b = drawer.WorldToDevice().Apply(box.second);
            return std::abs(b.second - a.second) >= 1 && std::abs(b.first - a.first) >= 1;
        }
        return true;
    }

    static bool DrawLabels(const FeatureLayer& layer, GraphDrawer& drawer) {
        const Theme* theme = layer.GetEnabledTheme(AspectNr::LabelText);
        if (!theme)
            return false;
        // The pass gives way between labels while it holds its data.
        constexpr auto mayGiveWay = AllTilesReadLock::WhileHeld::MayGiveWay;
        const DataReadLock lock = PreparedReadLockMayGiveWay(layer.m_FeatureAttr, false);
        AllTilesReadLock labelLock(theme->GetThemeAttr(), mayGiveWay);
        // A parameter labels every feature with its one text; classes or values may index texts of their own.
        const AbstrValueGetter& labels = theme->GetValueGetter();
        const AbstrDataItem* texts = labels.GetValuesItem();
        if (!texts)
            return false; // classes without texts have nothing to write
        const InterestPtr<const TreeItem> textsInterest(texts);
        std::optional<AllTilesReadLock> textsLock;
        if (texts != theme->GetThemeAttr())
            textsLock.emplace(texts, mayGiveWay);
        const Transformation<double> toDevice =
            ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit()).FollowedBy(drawer.WorldToDevice());
        const double magnification = drawer.SubPixelFactor();
        const double scale = std::abs(drawer.WorldToDevice().m_Factor.second);
        // A label whose anchor lies beyond the region by less than the room that labels take may reach into it.
        const WorldRect border = layer.GetFeatureWorldBorder();
        const QRectF clip = QRectF(drawer.Region().boundingRect())
                                .marginsAdded(QMarginsF(layer.GetBorderPixelExtents(magnification)))
                                .marginsAdded(QMarginsF(border.second.second * scale, border.second.first * scale,
                                                        border.second.second * scale, border.second.first * scale));
        QPainter& p = drawer.Painter();
        const PainterState state(p);
        p.setPen(Qt::black);
        // Label colours per entity, as the theme classifies them; without a theme the painter's black.
        const std::vector<StoredColor>& colors = layer.Colors(AspectNr::LabelColor);
        const SizeT n = layer.m_FeatureAttr->GetAbstrDomainUnit()->GetCount();
        const LabelFonts fonts(layer.MakeLabelFontCache(n, scale / magnification, magnification));
        // Showing the selection alone, only selected points and polygons keep their labels; arcs keep all theirs.
        const bool selectedOnly = layer.Has(GraphicFlag::ShowSelectedOnly) && layer.m_Kind != LayerKind::Arc;
        const std::vector<bool> selected =
            selectedOnly ? ReadSelection(layer.GetSelectionAttr(false), layer.GetEntityDomain()->GetCount())
                         : std::vector<bool>();
        // The label of a point or a node is centred on it with its baseline through it, so that the text stands on
        // the point; the label of a line or an area is centred on its label point both ways.
        const bool onBaseline = layer.m_Kind == LayerKind::Point || layer.m_Kind == LayerKind::Network;
        ResumableCounter counter(drawer.Stack());
        for (; counter.Value() < n; ++counter) {
            if (drawer.Stack() &&
                (counter.ReachedStopFlat() || ((counter.Value() & FeatureLayer::c_SuspendCheckMask) == 0 &&
                                               counter.Value() && SuspendTrigger::MustSuspend())))
                return true;
            const SizeT i = counter.Value();
            // Features without a font have no label.
            const QFontMetricsF* metrics = fonts.Select(p, i);
            if (!metrics)
                continue;
            if (!LabelFits(layer, drawer, i))
                continue;
            auto at = LabelPoint(layer, i);
            if (!at)
                continue;
            const DPoint d = toDevice.Apply(*at);
            if (!clip.contains(QPointF(d.second, d.first)))
                continue;
            const UInt32 entity = layer.EntityOf(i);
            if (entity == FeatureLayer::c_NoEntity)
                continue;
            if (selectedOnly && !(entity < selected.size() && selected[entity]))
                continue;
            const SharedStr value = GetClassifiedValueText(labels, entity);
            if (!value.IsDefined())
                continue;
            const QString text = QString::fromUtf8(value.c_str()).left(c_MaxLabelLength);
            const double width = metrics->horizontalAdvance(text);
            const double baselineBelow = onBaseline ? 0.0 : metrics->ascent() / 2.0;
            if (i < colors.size())
                p.setPen(QColor::fromRgb(ToArgb(colors[i])));
            // Angles turn the text counter-clockwise about its anchor.
            const double angle = fonts.AngleOf(i);
            if (angle == 0) {
                p.drawText(QPointF(d.second - width / 2.0, d.first + baselineBelow), text);
            } else {
                const PainterState turned(p);
                p.translate(d.second, d.first);
                p.rotate(-angle);
                p.drawText(QPointF(-width / 2.0, baselineBelow), text);
            }
            SuspendTrigger::MarkProgress();
        }
        counter.Close();
        return false;
    }

    /// The links of a network between their end nodes; a link without two valid nodes is left out.
    static bool DrawLinks(const FeatureLayer& layer, GraphDrawer& drawer) {
        if (layer.m_Kind != LayerKind::Network || !layer.m_F1 || !layer.m_F2 || layer.IsGroupHidden(AspectGroup::Pen))
            return false;
        // The pass gives way between links while it holds its data.
        constexpr auto mayGiveWay = AllTilesReadLock::WhileHeld::MayGiveWay;
        const DataReadLock lock = PreparedReadLockMayGiveWay(layer.m_FeatureAttr, false);
        AllTilesReadLock l1(layer.m_F1, mayGiveWay), l2(layer.m_F2, mayGiveWay);
        const auto nodes = ReadAllTiles<P>(layer.m_FeatureAttr->GetRefObj());
        const AbstrDataObject* f1 = layer.m_F1->GetRefObj();
        const AbstrDataObject* f2 = layer.m_F2->GetRefObj();
        const Transformation<double> toDevice =
            ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit()).FollowedBy(drawer.WorldToDevice());
        // The pen themes are on the links and are read by link number.
        const double pixelsPerWorldUnit = std::abs(drawer.WorldToDevice().m_Factor.second);
        const SizeT nrLinks =
            std::min(layer.m_F1->GetAbstrDomainUnit()->GetCount(), layer.m_F2->GetAbstrDomainUnit()->GetCount());
        const LinePens pens(layer.PenCache(nrLinks, pixelsPerWorldUnit, drawer.SubPixelFactor()));
        // A link just beyond the region whose pen reaches into it is drawn too; the cull is strict, so that a
        // link whose box only touches that rectangle is left out.
        const double halfPen = pens.MaxWidth() / 2.0;
        const QRectF reach = QRectF(drawer.Region().boundingRect()).adjusted(-halfPen, -halfPen, halfPen, halfPen);
        QPainter& p = drawer.Painter();
        const PainterState state(p);
        ResumableCounter counter(drawer.Stack());
        for (; counter.Value() < nrLinks; ++counter) {
            // A large network gives way to waiting input like the other kernels, and resumes at this link.
            if (drawer.Stack() &&
                (counter.ReachedStopFlat() || ((counter.Value() & FeatureLayer::c_LinkSuspendCheckMask) == 0 &&
                                               counter.Value() && SuspendTrigger::MustSuspend())))
                return true;
            const SizeT i = counter.Value();
            const double a = f1->GetValueAsFloat64(i), b = f2->GetValueAsFloat64(i);
            if (!(a >= 0 && a < double(nodes.size()) && b >= 0 && b < double(nodes.size())))
                continue;
            const DPoint da = toDevice.Apply(AsDPoint(nodes[SizeT(a)]));
            const DPoint db = toDevice.Apply(AsDPoint(nodes[SizeT(b)]));
            if (!(std::max(da.second, db.second) > reach.left() && std::min(da.second, db.second) < reach.right() + 1 &&
                  std::max(da.first, db.first) > reach.top() && std::min(da.first, db.first) < reach.bottom() + 1))
                continue;
            if (pens.Select(p, i))
                p.drawLine(QPointF(da.second, da.first), QPointF(db.second, db.first));
            SuspendTrigger::MarkProgress();
        }
        counter.Close();
        return false;
    }

    /// Links, the geometry, then the labels on top of all of it; each phase resumes where it stopped.
    static bool Draw(const FeatureLayer& layer, GraphDrawer& drawer) {
        if (!c_HasSequences && HasSequences(layer.m_Kind))
            return false;
        ResumableCounter phase(drawer.Stack());
        for (; phase.Value() < 3; ++phase) {
            if (drawer.Stack() && phase.ReachedStop())
                return true;
            const bool suspended = phase.Value() == 0   ? DrawLinks(layer, drawer)
                                   : phase.Value() == 1 ? DrawGeometry(layer, drawer)
                                                        : DrawLabels(layer, drawer);
            if (suspended)
                return true;
        }
        phase.Close();
        return false;
    }

    static bool DrawGeometry(const FeatureLayer& layer, GraphDrawer& drawer) {
        // The pass gives way between features while it holds their data.
        const DataReadLock lock = PreparedReadLockMayGiveWay(layer.m_FeatureAttr, false);
        const Transformation<double> toDevice =
            ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit()).FollowedBy(drawer.WorldToDevice());
        const QRectF clip = QRectF(drawer.Region().boundingRect());
        const std::vector<StoredColor>& colors = layer.Colors(ColorAspectOf(layer.m_Kind));
        const QColor fallback = DefaultColorOf(layer.m_Kind);
        QPainter& p = drawer.Painter();
        const PainterState state(p);
        const SizeT count = layer.GetEntityDomain()->GetCount();
        const AbstrDataItem* selection = layer.GetSelectionAttr(false);
        const std::vector<bool> selected = ReadSelection(selection, count);
        const bool selectedOnly = layer.Has(GraphicFlag::ShowSelectedOnly);
        // The focus shows on the active layer only.
        const UInt32 focus = layer.IsActive() ? ReadFocus(layer.GetFocusItem(false)) : c_NoFocus;
        // Selection and focus are the entities'; a feature has the marks of its entity.
        const std::vector<UInt32>& entities = layer.Entities();
        const bool keyed = layer.HasEntityKeys();
        auto entityOf = [&](SizeT i) -> SizeT {
            return !keyed ? i : i < entities.size() ? entities[i] : SizeT(FeatureLayer::c_NoEntity);
        };
        const QColor focusColor = QApplication::palette().color(QPalette::Highlight);
        const QColor selectionColor = QColor::fromRgb(ToArgb(SelectionColorOf(selection)));
        auto isSelected = [&](SizeT i) {
            const SizeT e = entityOf(i);
            return e < selected.size() && selected[e];
        };
        auto isFocus = [&](SizeT i) { return focus != c_NoFocus && entityOf(i) == focus; };
        // Showing the selection alone, selected features keep the colour of their theme.
        auto marked = [&](SizeT i) { return isFocus(i) || (!selectedOnly && isSelected(i)); };
        // The colour of a feature: the focus, a selected feature, its theme's colour, the layer's; none for a
        // theme colour of none, which leaves a symbol or fill out.
        auto colorOf = [&](SizeT i) -> std::optional<QColor> {
            if (keyed && entityOf(i) == FeatureLayer::c_NoEntity)
                return std::nullopt; // a feature of no entity
            if (isFocus(i))
                return focusColor;
            if (!selectedOnly && isSelected(i))
                return selectionColor;
            if (i >= colors.size())
                return fallback;
            CheckColor(colors[i]);
            if (colors[i] == c_TransparentColor)
                return std::nullopt;
            return QColor::fromRgb(ToArgb(colors[i]));
        };
        auto hidden = [&](SizeT i) { return selectedOnly && !isSelected(i); };
        auto toDev = [&](const P& pt) { return toDevice.Apply(AsDPoint(pt)); };
        auto mustBreak = [&](const ResumableCounter& c) {
            return c.ReachedStopFlat() || ((c.Value() & FeatureLayer::c_SuspendCheckMask) == 0 && c.Value() &&
                                           drawer.Stack() && SuspendTrigger::MustSuspend());
        };

        if (layer.m_Kind == LayerKind::Point || layer.m_Kind == LayerKind::Network) {
            // A layer of labels, or one whose symbols are switched off, draws no symbols.
            if (layer.IsGroupHidden(AspectGroup::Symbol))
                return false;
            const auto* array = debug_valcast<P>(layer.m_FeatureAttr->GetRefObj());
            const auto pts = AllTilesRead<P>(array);
            const PointSymbols symbols(layer.GetEnabledTheme(AspectNr::SymbolIndex), layer.Entities());
            const double magnification = drawer.SubPixelFactor();
            const SymbolGlyphs glyphs(
                layer.MakeSymbolFontCache(
                    SizeT(pts.size()), std::abs(drawer.WorldToDevice().m_Factor.first) / magnification, magnification),
                magnification);
            p.setPen(Qt::NoPen);
            ResumableCounter counter(drawer.Stack());
            for (; counter.Value() < SizeT(pts.size()); ++counter) {
                if (drawer.Stack() && mustBreak(counter))
                    return true;
                const SizeT i = counter.Value();
                if (hidden(i))
                    continue;
                const DPoint d = toDev(pts[i]);
                const double r = glyphs.DiameterOf(i) / 2.0;
                if (r == 0)
                    continue;
                // Points use a half-open cull on their symbol box.
                if (d.second + r < clip.left() || d.second - r >= clip.right() + 1 || d.first + r < clip.top() ||
                    d.first - r >= clip.bottom() + 1)
                    continue;
                const std::optional<QColor> color = colorOf(i);
                if (!color)
                    continue;
                const UInt16 code = symbols.CodeOf(i);
                const QPointF at(std::trunc(d.second) + 0.5, std::trunc(d.first) + 0.5);
                const double angle = glyphs.AngleOf(i);
                // Only the transformation is set per point: the font stays as long as the points share it.
                const QTransform upright = p.transform();
                p.translate(at);
                if (angle != 0)
                    p.rotate(-angle);
                if (!glyphs.IsMarker(i)) {
                    // The code as a character of the symbol font, centred on the point.
                    const QFontMetricsF& metrics = glyphs.Select(p, i);
                    p.setPen(*color);
                    const QString text{QChar(char16_t(code))};
                    const QRectF box = metrics.tightBoundingRect(text);
                    p.drawText(QPointF(-box.center().x(), -box.center().y()), text);
                } else {
                    p.setBrush(*color);
                    if (code == PointSymbols::c_DefaultCode)
                        p.drawEllipse(QPointF(0, 0), r, r);
                    else
                        p.drawPath(PointSymbols::Marker(code, 2 * r));
                }
                p.setTransform(upright);
                SuspendTrigger::MarkProgress();
            }
            counter.Close();
            return false;
        }
        if constexpr (c_HasSequences) {
            // The fills of all polygons first, then all outlines on top of them; each pass resumes where it
            // stopped.
            ResumableCounter pass(drawer.Stack());
            for (; pass.Value() < 2; ++pass) {
                if (drawer.Stack() && pass.ReachedStop())
                    return true;
                if (DrawSequences(layer, drawer, clip, colorOf, marked, hidden, pass.Value() == 0))
                    return true;
            }
            pass.Close();
        }
        return false;
    }

    /// Which blocks of features lie outside a device region, tested on the boxes of the shared cache in the
    /// coordinates of the data. The region is taken a pixel wider, so that rounding never drops a block that
    /// holds a feature the feature test would draw.
    class BlockCull {
    public:
        BlockCull(const FeatureLayer& layer, const Transformation<double>& toDevice, const QRectF& region) {
            if constexpr (c_HasSequences) {
                if (toDevice.m_Factor.first == 0 || toDevice.m_Factor.second == 0)
                    return;
                m_Cache = static_cast<const BoundingBoxCache<Field>*>(layer.GetBoundingBoxCache());
                auto toData = [&](double row, double col) {
                    return DPoint((row - toDevice.m_Offset.first) / toDevice.m_Factor.first,
                                  (col - toDevice.m_Offset.second) / toDevice.m_Factor.second);
                };
                const DPoint a = toData(region.top() - 1, region.left() - 1);
                const DPoint b = toData(region.bottom() + 2, region.right() + 2);
                m_Region = {{std::min(a.first, b.first), std::min(a.second, b.second)},
                            {std::max(a.first, b.first), std::max(a.second, b.second)}};
            }
        }
        /// The feature itself when it starts no block or its block overlaps the region, else the index after
        /// the block.
        SizeT SkipFrom(SizeT i) const {
            if constexpr (c_HasSequences) {
                if (!m_Cache)
                    return i;
                SizeT end = 0;
                const auto* block = m_Cache->BlockStartingAt(i, end);
                return block && !BoxOverlaps(*block, m_Region) ? end : i;
            }
            return i;
        }

    private:
        const BoundingBoxCache<Field>* m_Cache = nullptr;
        DRect m_Region;
    };

    /// The arcs or polygons: pens and fills as for the points, the focus and selected polygons filled solid. The
    /// fill pass fills the polygons; the other draws the outlines and the arcs.
    template <typename ColorOf, typename Marked, typename Hidden>
    static bool DrawSequences(const FeatureLayer& layer, GraphDrawer& drawer, const QRectF& clip,
                              const ColorOf& colorOf, const Marked& marked, const Hidden& hidden, bool fillPass) {
        const Transformation<double> toDevice =
            ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit()).FollowedBy(drawer.WorldToDevice());
        auto toDev = [&](const P& pt) { return toDevice.Apply(AsDPoint(pt)); };
        auto mustBreak = [&](const ResumableCounter& c) {
            return c.ReachedStopFlat() || ((c.Value() & FeatureLayer::c_SuspendCheckMask) == 0 && c.Value() &&
                                           drawer.Stack() && SuspendTrigger::MustSuspend());
        };
        const HatchStyles hatches(layer.GetEnabledTheme(AspectNr::HatchStyle), layer.Entities());
        QPainter& p = drawer.Painter();
        const auto* array = debug_valcast<seq_vector<P>>(layer.m_FeatureAttr->GetRefObj());
        const auto seqs = AllTilesRead<seq_vector<P>>(array);
        const std::vector<WorldRect>& boxes = layer.Boxes();
        const Transformation<double>& w2d = drawer.WorldToDevice();
        const bool fill = layer.m_Kind == LayerKind::Polygon;
        // Without the pen group arcs draw nothing and polygons have no outline.
        const bool pensOn = !layer.IsGroupHidden(AspectGroup::Pen);
        // Without the brush group only the selected polygons and the focus one are filled. A new layer without a
        // fill theme starts with that group hidden, so plain polygons show their outlines.
        const bool brushOn = !layer.IsGroupHidden(AspectGroup::Brush);
        if (!fill && (!pensOn || fillPass))
            return false;
        const LinePens pens(
            layer.PenCache(pensOn ? SizeT(seqs.size()) : 0, std::abs(w2d.m_Factor.second), drawer.SubPixelFactor()));
        p.setBrush(Qt::NoBrush);
        // Hatches start where the view port says, so that they go on across the pixels that a pan scrolled.
        p.setBrushOrigin(drawer.BrushOrigin());
        // Edges that the cut adds run outside the view, beyond the reach of the widest pen.
        const double margin = c_ClipMargin + pens.MaxWidth() / 2.0;
        const QRectF safe = clip.adjusted(-margin, -margin, margin, margin);
        // A feature just beyond the region whose outline reaches into it is drawn too.
        const double halfPen = pens.MaxWidth() / 2.0;
        const QRectF reach = clip.adjusted(-halfPen, -halfPen, halfPen, halfPen);
        QPolygon ring;
        QPolygonF ringF;
        std::vector<RingRange> rings;
        const BlockCull blocks(layer, toDevice, reach);
        ResumableCounter counter(drawer.Stack());
        for (; counter.Value() < SizeT(seqs.size()); ++counter) {
            if (drawer.Stack() && mustBreak(counter))
                return true;
            const SizeT i = counter.Value();
            // A block of features whose box misses the region is passed over without a look at its features.
            if (const SizeT next = blocks.SkipFrom(i); next != i) {
                counter.SetValue(UInt32(next - 1));
                continue;
            }
            if (fill && hidden(i))
                continue;
            // The box cull is strict: a box that only touches the clip is skipped.
            const DPoint a = w2d.Apply(boxes[i].first), b = w2d.Apply(boxes[i].second);
            const QRectF box = QRectF(QPointF(a.second, a.first), QPointF(b.second, b.first)).normalized();
            if (!(box.right() > reach.left() && box.left() < reach.right() + 1 && box.bottom() > reach.top() &&
                  box.top() < reach.bottom() + 1))
                continue;
            const auto seq = seqs[i];
            const SizeT n = SizeT(seq.size());
            if (n < (fill ? c_MinRingPoints : c_MinLinePoints))
                continue;
            // A polygon under a pixel in both directions is not drawn; under a pixel in one it is only outlined.
            if (fill && box.width() < 1 && box.height() < 1)
                continue;
            const bool solid = marked(i);
            const std::optional<QColor> color = fill ? colorOf(i) : std::nullopt;
            const bool filled = fill && (brushOn || solid) && color && box.width() >= 1 && box.height() >= 1;
            const bool far = box.left() < -c_SafeDeviceRange || box.right() > c_SafeDeviceRange ||
                             box.top() < -c_SafeDeviceRange || box.bottom() > c_SafeDeviceRange;
            // Arcs take their pen and nothing else; a null pen leaves one undrawn. The focus and selected
            // polygons are filled solid, the others take their hatch, if any; all keep their outline.
            const bool hasPen = pens.Select(p, i);
            if (!fill && !hasPen)
                continue;
            const bool outlined = hasPen && pensOn;
            if (fill && (fillPass ? !filled : !outlined))
                continue;
            if (far) {
                ringF.clear();
                for (const P& pt : seq) {
                    const DPoint d = toDev(pt);
                    ringF << QPointF(d.second, d.first);
                }
            } else {
                ring.resize(int(n));
                QPoint* out = ring.data();
                for (const P& pt : seq) {
                    const DPoint d = toDev(pt);
                    // Polygons round to pixels, lines truncate.
                    *out++ = fill ? QPoint(int(std::lround(d.second)), int(std::lround(d.first)))
                                  : QPoint(int(d.second), int(d.first));
                }
            }
            if (!fill) {
                if (far)
                    p.drawPolyline(ClipToRect(ringF, safe, false));
                else
                    p.drawPolyline(ring);
                SuspendTrigger::MarkProgress();
                continue;
            }
            if (fillPass) {
                // The fill takes the whole sequence, whose bridges enclose nothing; the outline follows apart.
                p.setPen(Qt::NoPen);
                pens.Forget();
                p.setBrush(QBrush(*color, solid ? Qt::SolidPattern : hatches.PatternOf(i)));
                if (far)
                    p.drawPolygon(ClipToRect(ringF, safe, true), Qt::OddEvenFill);
                else
                    p.drawPolygon(ring, Qt::OddEvenFill);
                p.setBrush(Qt::NoBrush);
            } else {
                // Ring by ring: the bridge edges between the outer ring and its holes are not drawn.
                pens.Select(p, i);
                SplitRings(std::span<const P>(seq.begin(), seq.size()), rings);
                // Each ring is drawn as the line through its points: one that does not come back to its first
                // point stays open, while its fill is closed.
                for (const RingRange& r : rings) {
                    const int first = int(r.first), count = int(r.second - r.first);
                    if (count < int(c_MinLinePoints))
                        continue;
                    if (!far)
                        p.drawPolyline(ring.constData() + first, count);
                    else if (seq[r.first] == seq[r.second - 1])
                        p.drawPolygon(ClipToRect(ringF.mid(first, count), safe, true));
                    else
                        p.drawPolyline(ClipToRect(ringF.mid(first, count), safe, false));
                }
            }
            SuspendTrigger::MarkProgress();
        }
        counter.Close();
        return false;
    }

    static void MakeBoxes(const FeatureLayer& layer, std::vector<WorldRect>& boxes) {
        PreparedDataReadLock lock(layer.m_FeatureAttr, false);
        const Transformation<double> toWorld = ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit());
        boxes.clear();
        auto add = [&](DPoint lower, DPoint upper) {
            // A feature without points keeps the empty box: ordering its corners would make it the whole plane.
            if (lower.first > upper.first || lower.second > upper.second) {
                boxes.emplace_back();
                return;
            }
            const DPoint a = toWorld.Apply(lower), b = toWorld.Apply(upper);
            boxes.push_back({{std::min(a.first, b.first), std::min(a.second, b.second)},
                             {std::max(a.first, b.first), std::max(a.second, b.second)}});
        };
        if (!HasSequences(layer.m_Kind)) {
            const auto pts = ReadAllTiles<P>(layer.m_FeatureAttr->GetRefObj());
            for (SizeT i = 0; i < pts.size(); ++i)
                add(AsDPoint(pts[i]), AsDPoint(pts[i]));
            return;
        }
        if constexpr (c_HasSequences) {
            // The shared cache read the points once for every layer of the data.
            const AbstrBoundingBoxCache* cache = layer.GetBoundingBoxCache();
            boxes.reserve(cache->GetNrFeatures());
            for (SizeT i = 0; i != cache->GetNrFeatures(); ++i) {
                const DRect box = cache->GetBounds(i);
                add(box.first, box.second);
            }
        }
    }

    /// The world extent of the defined points, also the corners and vertices of polygons and arcs: the range of
    /// the data leaves out points without a value, which keep their features' boxes at the undefined coordinates.
    static WorldRect DefinedPointsExtent(const FeatureLayer& layer) {
        PreparedDataReadLock lock(layer.m_FeatureAttr, false);
        const Transformation<double> toWorld = ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit());
        WorldRect extent;
        auto add = [&](const P& p) {
            if (value_traits<P>::IsDefined(p)) {
                const DPoint w = toWorld.Apply(AsDPoint(p));
                extent = Union(extent, WorldRect{w, w});
            }
        };
        if (HasSequences(layer.m_Kind)) {
            if constexpr (c_HasSequences) {
                // One tile at a time: the points of all tiles may not fit in memory together.
                const auto* array = debug_valcast<seq_vector<P>>(layer.m_FeatureAttr->GetRefObj());
                const tile_id n = std::max<tile_id>(array->GetNrTiles(), 1);
                for (tile_id t = 0; t < n; ++t) {
                    const tile_id tile = n == 1 ? c_AllTiles : t;
                    const TileLock tileLock(array, tile);
                    const auto seqs = array->GetDataRead(tile);
                    for (SizeT i = 0; i < SizeT(seqs.size()); ++i)
                        for (const P& p : seqs[i])
                            add(p);
                }
            }
            return extent;
        }
        const auto pts = ReadAllTiles<P>(layer.m_FeatureAttr->GetRefObj());
        for (SizeT i = 0; i < pts.size(); ++i)
            add(pts[i]);
        return extent;
    }

    /// The topmost polygon that holds the world point, or the nearest point or arc whatever its distance; ties
    /// go to the higher index.
    static std::optional<SizeT> Find(const FeatureLayer& layer, DPoint world) {
        PreparedDataReadLock lock(layer.m_FeatureAttr, false);
        const auto& boxes = layer.Boxes();
        if (!HasSequences(layer.m_Kind))
            return NearestPoint(layer.m_FeatureAttr->GetAbstrDomainUnit(), boxes, world);
        if constexpr (c_HasSequences) {
            if (layer.m_Kind == LayerKind::Polygon)
                return ContainingPolygon(layer, boxes, world);
            return NearestArc(layer, world);
        }
        return std::nullopt;
    }

    /// The tiles in ascending order, each from its last point to its first: of equally near points the one in the
    /// first tile wins, and within a tile the one with the highest index.
    static std::optional<SizeT> NearestPoint(const AbstrUnit* domain, const std::vector<WorldRect>& boxes,
                                             DPoint world) {
        std::optional<SizeT> best;
        double bestDist = std::numeric_limits<double>::max();
        ForEachFeatureByTile(domain, SizeT(boxes.size()), [&](SizeT i) {
            const DPoint& pt = boxes[i].first;
            const double dr = pt.first - world.first, dc = pt.second - world.second;
            if (const double d = dr * dr + dc * dc; d < bestDist) {
                bestDist = d;
                best = i;
            }
            return false;
        });
        return best;
    }

    static std::optional<SizeT> ContainingPolygon(const FeatureLayer& layer, const std::vector<WorldRect>& boxes,
                                                  DPoint world) {
        const Transformation<double> toWorld = ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit());
        // The inverse tie, per axis, brings the world point into feature coordinates.
        const DPoint q{(world.first - toWorld.m_Offset.first) / toWorld.m_Factor.first,
                       (world.second - toWorld.m_Offset.second) / toWorld.m_Factor.second};
        const auto seqs = ReadAllTiles<seq_vector<P>>(layer.m_FeatureAttr->GetRefObj());
        const auto* cache = static_cast<const BoundingBoxCache<Field>*>(layer.GetBoundingBoxCache());
        // Of overlapping polygons the one in the first tile wins, and within a tile the one with the highest index.
        std::optional<SizeT> found;
        ForEachFeatureByTile(layer.m_FeatureAttr->GetAbstrDomainUnit(), SizeT(seqs.size()), [&](SizeT i) {
            // A polygon of a block whose box misses the point is passed over without a look at its own box. The
            // block's edges count, since the feature test below works in world coordinates, whose axes may run
            // the other way.
            if (const auto* block = cache ? cache->BlockHolding(i) : nullptr; block && !BoxTouches(*block, q))
                return false;
            // Boxes hold their lower edges and not their upper ones, so that neighbours do not share a click.
            const WorldRect& b = boxes[i];
            if (!(world.first >= b.first.first && world.first < b.second.first && world.second >= b.first.second &&
                  world.second < b.second.second))
                return false;
            const auto seq = seqs[i];
            if (!ring::IsInsideRing<Field>(Field(q.first), Field(q.second),
                                           std::span<const P>(seq.begin(), seq.size())))
                return false;
            found = i;
            return true;
        });
        return found;
    }

    static std::optional<SizeT> NearestArc(const FeatureLayer& layer, DPoint world) {
        const Transformation<double> toWorld = ToWorldTransformation(layer.m_FeatureAttr->GetAbstrValuesUnit());
        const auto seqs = ReadAllTiles<seq_vector<P>>(layer.m_FeatureAttr->GetRefObj());
        std::optional<SizeT> best;
        double bestDist = std::numeric_limits<double>::max();
        std::vector<DPoint> points;
        // Of equally near arcs the one in the first tile wins, and within a tile the one with the highest index.
        ForEachFeatureByTile(layer.m_FeatureAttr->GetAbstrDomainUnit(), SizeT(seqs.size()), [&](SizeT i) {
            const auto seq = seqs[i];
            if (seq.size() == 0)
                return false;
            points.clear();
            for (const P& pt : seq)
                points.push_back(toWorld.Apply(AsDPoint(pt)));
            if (const double d = SquaredDistanceToLine(world, points); d < bestDist) {
                bestDist = d;
                best = i;
            }
            return false;
        });
        return best;
    }
};

FeatureLayer::FeatureLayer(GraphicObject* owner, LayerKind kind, const AbstrDataItem* featureAttr)
    : GraphicLayer(owner, featureAttr), m_Kind(kind), m_FeatureAttr(featureAttr) {}

const AbstrUnit* FeatureLayer::GetWorldCrdUnit() const {
    return WorldUnitOf(m_FeatureAttr->GetAbstrValuesUnit());
}

const AbstrBoundingBoxCache* FeatureLayer::GetBoundingBoxCache() const {
    if (!HasSequences(m_Kind))
        return nullptr;
    if (m_BoundingBoxCache && m_BoundingBoxCache->GetStamp() != ChangeStampOf(m_FeatureAttr))
        m_BoundingBoxCache.reset();
    switch (FeatureType(m_FeatureAttr)) {
    case ValueClassID::VT_FPoint: return kel::GetBoundingBoxCache<Float32>(m_BoundingBoxCache, m_FeatureAttr);
    case ValueClassID::VT_DPoint: return kel::GetBoundingBoxCache<Float64>(m_BoundingBoxCache, m_FeatureAttr);
    default: return nullptr;
    }
}

const std::vector<WorldRect>& FeatureLayer::Boxes() const {
    // Keyed by the data's change stamp, so that changed data never meets old boxes.
    const UInt64 stamp = ChangeStampOf(m_FeatureAttr);
    if (stamp != m_BoxesStamp) {
        ByPointType(m_FeatureAttr, [&]<typename P>() { FeatureDrawing<P>::MakeBoxes(*this, m_Boxes); });
        m_BoxesStamp = stamp;
    }
    return m_Boxes;
}

const std::vector<StoredColor>& FeatureLayer::Colors(AspectNr aspect) const {
    const Theme* theme = GetEnabledTheme(aspect);
    const UInt64 stamp = theme ? theme->GetChangeStamp() + EntitiesStamp() : 0;
    ColorCache& cache = m_Colors[UInt32(aspect)];
    if (theme != cache.theme || stamp != cache.stamp) {
        cache.colors = theme ? theme->GetEntityColors() : std::vector<StoredColor>();
        // A parameter colours every feature.
        if (cache.colors.size() == 1 && theme->IsParameter())
            cache.colors.assign(m_FeatureAttr->GetAbstrDomainUnit()->GetCount(), cache.colors[0]);
        else if (theme && HasEntityKeys()) {
            // The colour of each feature is its entity's; a feature of no entity has none.
            std::vector<StoredColor> perFeature;
            perFeature.reserve(Entities().size());
            for (UInt32 e : Entities())
                perFeature.push_back(e < cache.colors.size() ? cache.colors[e] : c_TransparentColor);
            cache.colors = std::move(perFeature);
        }
        cache.theme = theme;
        cache.stamp = stamp;
    }
    return cache.colors;
}

namespace {

/// Whether the indices of a theme's getter are the classes that the theme draws. A class per value leaves values
/// beyond the last one without a class, which only a palette per value tells its getter.
bool GetterGivesClasses(const Theme& theme) {
    const bool palettePerValue = !theme.GetClassificationItems().breaks && theme.GetPaletteAttr();
    return palettePerValue || !theme.HasClassPerValue();
}

/// The number of classes that a classifying getter of the theme addresses: the elements of its palette, else the
/// classes kept in memory.
SizeT ClassCountOf(const Theme& theme) {
    if (const AbstrDataItem* palette = theme.GetValueGetter().GetValuesItem())
        return palette->GetAbstrDomainUnit()->GetCount();
    return theme.GetClassification().size();
}

/// The theme through whose classes every pen theme that varies per feature goes, when they share one
/// classification and each of them has its values per class: a width or style in a palette of the classes, a
/// colour in a palette or in the classification. None otherwise, and then the pens are worked out per feature.
/// However many classes there are, a feature of no class then takes the null pen, as it does through the classes.
const Theme* SharedPenClasses(const std::array<const Theme*, 4>& themes, const Theme* colorTheme) {
    const Theme* first = nullptr;
    for (const Theme* theme : themes) {
        if (!theme || theme->IsParameter())
            continue;
        const AbstrValueGetter& getter = theme->GetValueGetter();
        const bool valuesPerClass = getter.GetValuesItem() || (theme == colorTheme && theme->IsClassified());
        if (getter.IsDirect() || getter.IsConstant() || !valuesPerClass || !GetterGivesClasses(*theme))
            return nullptr;
        if (!first)
            first = theme;
        else if (!first->GetValueGetter().HasSameIndexing(getter) || ClassCountOf(*first) != ClassCountOf(*theme))
            return nullptr;
    }
    return first;
}

/// The colours of the classes of a pen colour theme: its palette's, else those of its classification.
std::vector<std::optional<UInt32>> ClassColors(const Theme& theme, SizeT nrClasses) {
    std::vector<std::optional<UInt32>> colors(nrClasses);
    const AbstrDataItem* palette = theme.GetValueGetter().GetValuesItem();
    if (palette && palette->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32) {
        const InterestPtr<const TreeItem> interest(palette);
        const AllTilesReadLock lock(palette);
        for (SizeT c = 0; c < nrClasses; ++c)
            colors[c] = palette->GetRefObj()->GetValueAsUInt32(c);
        return colors;
    }
    const Classification& classes = theme.GetClassification();
    for (SizeT c = 0; c < nrClasses; ++c)
        colors[c] = classes.ColorOf(UInt32(c));
    return colors;
}

/// The numbers of a pen theme's palette per class; -9999 beyond it.
std::function<Float64(SizeT)> ClassNumbers(const Theme& theme) {
    const AbstrDataItem* palette = theme.GetValueGetter().GetValuesItem();
    const InterestPtr<const TreeItem> interest(palette);
    auto values = std::make_shared<const std::vector<Float64>>(ReadNumbers(palette));
    return [values](SizeT c) { return c < values->size() ? (*values)[c] : c_UndefinedNumber; };
}

} // namespace

PenIndexCache FeatureLayer::MakePenCache(SizeT count, double pixelsPerWorldUnit, double magnification) const {
    PenThemes themes;
    themes.defaultColor = m_Kind == LayerKind::Polygon ? c_DefaultOutlineColor : c_DefaultLineColor;
    themes.count = count;
    // The pens of features are their entities'; the links of a network are read by their own numbers.
    const std::vector<UInt32>* entities = m_Kind == LayerKind::Network ? nullptr : &Entities();
    auto themeOf = [this](AspectNr aspect) -> const Theme* {
        const Theme* theme = GetEnabledTheme(aspect);
        return theme && theme->GetThemeAttr() ? theme : nullptr;
    };
    const Theme* widthTheme = themeOf(AspectNr::PenWidth);
    const Theme* worldWidthTheme = themeOf(AspectNr::PenWorldWidth);
    const Theme* colorTheme = themeOf(AspectNr::PenColor);
    const Theme* styleTheme = themeOf(AspectNr::PenStyle);
    const Theme* classes = SharedPenClasses({widthTheme, worldWidthTheme, colorTheme, styleTheme}, colorTheme);
    if (classes) {
        // One pen per class; a feature takes its entity's class, a feature of no entity or class draws nothing.
        const AbstrValueGetter& getter = classes->GetValueGetter();
        auto classOf = std::make_shared<std::vector<Int32>>(count);
        for (SizeT i = 0; i < count; ++i) {
            const UInt32 e = !entities || entities->empty() ? UInt32(i)
                             : i < entities->size()         ? (*entities)[i]
                                                            : c_NoEntity;
            (*classOf)[i] = e == c_NoEntity ? -1 : getter.GetValueIndex(e);
        }
        themes.classOf = [classOf](SizeT i) { return i < classOf->size() ? (*classOf)[i] : -1; };
        themes.nrClasses = ClassCountOf(*classes);
    }
    // A theme over a parameter sets the default; one that varies gives its values per class or per feature.
    auto numbers = [&]<typename T, typename Default>(const Theme* theme, std::function<T(SizeT)>& getter,
                                                     Default& fallback) {
        if (!theme)
            return;
        if (classes && !theme->IsParameter()) {
            getter = [values = ClassNumbers(*theme)](SizeT c) { return T(values(c)); };
            return;
        }
        TakePenNumbers(std::make_shared<const ThemeNumbers>(theme, entities), getter, fallback);
    };
    numbers(widthTheme, themes.width, themes.defaultWidth);
    numbers(worldWidthTheme, themes.worldWidth, themes.defaultWorldWidth);
    numbers(styleTheme, themes.style, themes.defaultStyle);
    if (colorTheme && classes && !colorTheme->IsParameter()) {
        themes.color = [colors = ClassColors(*colorTheme, themes.nrClasses)](SizeT c) {
            return c < colors.size() ? colors[c] : std::nullopt;
        };
    } else if (colorTheme) {
        const std::vector<StoredColor>& colors = Colors(AspectNr::PenColor);
        if (colorTheme->IsParameter()) {
            // One colour for every line; an undefined one leaves the layer's own colour.
            if (!colors.empty() && colors[0] != c_TransparentColor)
                themes.defaultColor = colors[0];
        } else
            themes.color = [colors](SizeT i) {
                return i < colors.size() ? std::optional<UInt32>(colors[i]) : std::nullopt;
            };
    }
    PenIndexCache cache(std::move(themes));
    cache.Update(pixelsPerWorldUnit, magnification);
    return cache;
}

const PenIndexCache& FeatureLayer::PenCache(SizeT count, double pixelsPerWorldUnit, double magnification) const {
    PenCacheSources madeFrom{};
    std::size_t k = 0;
    constexpr std::array<AspectNr, c_PenThemes> penAspects{AspectNr::PenWidth, AspectNr::PenWorldWidth,
                                                           AspectNr::PenColor, AspectNr::PenStyle};
    for (AspectNr aspect : penAspects) {
        const Theme* theme = GetEnabledTheme(aspect);
        madeFrom[k++] = UInt64(reinterpret_cast<std::uintptr_t>(theme));
        madeFrom[k++] = theme ? theme->GetSerial() : 0;
        madeFrom[k++] = theme ? theme->GetChangeStamp() : 0;
        // A palette per value is no item of the classification, so its stamp is not in the theme's.
        madeFrom[k++] = theme ? ChangeStampOf(theme->GetPaletteAttr()) : 0;
    }
    madeFrom[k++] = EntitiesStamp();
    madeFrom[k++] = count;
    PenCacheSlot& slot = m_PenCaches[count == 0 ? 0 : 1];
    if (!slot.cache || slot.madeFrom != madeFrom) {
        slot.cache.reset(); // a failure to make the new one leaves none
        slot.cache.emplace(MakePenCache(count, pixelsPerWorldUnit, magnification));
        slot.madeFrom = madeFrom;
    }
    slot.cache->Update(pixelsPerWorldUnit, magnification);
    return *slot.cache;
}

namespace {

std::vector<SharedStr> ReadTexts(const AbstrDataItem* item) {
    AllTilesReadLock lock(item);
    const AbstrDataObject* data = item->GetRefObj();
    std::vector<SharedStr> values(item->GetAbstrDomainUnit()->GetCount());
    for (SizeT i = 0; i < SizeT(values.size()); ++i)
        values[i] = data->GetValueAsSharedStr(i);
    return values;
}

/// The four themes of a kind of text, with their defaults.
struct FontAspects {
    AspectNr size, worldSize, face, angle;
    Float64 defaultSize, defaultWorldSize;
    const char* defaultFace;
};

/// One varying font theme: its getter and the values item that the getter's indices address.
struct FontThemeSource {
    const AbstrValueGetter* getter = nullptr;
    const AbstrDataItem* values = nullptr;
};

/// The theme of an aspect that varies per element, read through its getter: the getter's values item, or for
/// classes the palette of the classes. None without such a theme; a parameter gives none either, and `parameter`
/// is then set to its item.
FontThemeSource SourceOf(const Theme* theme, const AbstrDataItem*& parameter) {
    const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
    if (!attr)
        return {};
    if (theme->IsParameter()) {
        parameter = attr;
        return {};
    }
    const AbstrValueGetter& getter = theme->GetValueGetter();
    const AbstrDataItem* values = getter.GetValuesItem() ? getter.GetValuesItem() : theme->GetPaletteAttr();
    return values ? FontThemeSource{&getter, values} : FontThemeSource{};
}

/// The font themes of `count` elements. Themes that go through one classification of fewer classes than elements
/// give their values per class; other themes per element, through their getters. With the entity of each feature,
/// the elements are features that take their entity's font; a feature of no entity has none.
FontThemes MakeFontThemes(const FeatureLayer& layer, const FontAspects& aspects, SizeT count,
                          const std::vector<UInt32>& entities) {
    FontThemes themes;
    themes.defaultSize = aspects.defaultSize;
    themes.defaultWorldSize = aspects.defaultWorldSize;
    themes.defaultFace = SharedStr(aspects.defaultFace);
    themes.count = count;
    const AspectNr order[] = {aspects.size, aspects.worldSize, aspects.face, aspects.angle};
    std::array<FontThemeSource, 4> sources;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const AbstrDataItem* parameter = nullptr;
        sources[k] = SourceOf(layer.GetEnabledTheme(order[k]), parameter);
        if (!parameter)
            continue;
        // A parameter sets the default, unless it is undefined.
        if (order[k] == aspects.face) {
            themes.defaultFace = ReadTexts(parameter).at(0);
            continue;
        }
        const Float64 v = ReadNumbers(parameter).at(0);
        if (v == c_UndefinedNumber)
            continue;
        Float64& fallback = k == 0 ? themes.defaultSize : k == 1 ? themes.defaultWorldSize : themes.defaultAngle;
        fallback = v;
    }
    // The common classification: the first getter that varies, shared by every other one that varies.
    const FontThemeSource* first = nullptr;
    bool shared = true;
    for (const FontThemeSource& s : sources)
        if (s.getter && !s.getter->IsConstant()) {
            if (!first)
                first = &s;
            else
                shared = shared && first->getter->HasSameIndexing(*s.getter) &&
                         s.values->GetAbstrDomainUnit() == first->values->GetAbstrDomainUnit();
        }
    const AbstrValueGetter* common = first ? first->getter : nullptr;
    const SizeT nrClasses = first ? first->values->GetAbstrDomainUnit()->GetCount() : 0;
    const bool perClass = common && shared && nrClasses < count;
    // The element that a getter reads for element i: its entity, when the elements are features of entities.
    auto entityOf = [&](SizeT i) -> UInt32 {
        if (entities.empty())
            return UInt32(i);
        return i < entities.size() ? entities[i] : FeatureLayer::c_NoEntity;
    };
    auto indexOf = [&](const AbstrValueGetter& getter, SizeT i) {
        const UInt32 e = entityOf(i);
        return e == FeatureLayer::c_NoEntity ? -1 : getter.GetValueIndex(e);
    };
    if (perClass) {
        auto classes = std::make_shared<std::vector<Int32>>(count);
        for (SizeT e = 0; e < count; ++e)
            (*classes)[e] = indexOf(*common, e);
        themes.classOf = [classes](SizeT e) { return e < classes->size() ? (*classes)[e] : -1; };
        themes.nrClasses = nrClasses;
    }
    // The value item's element of element or class i: the class itself per class, a constant getter's one index,
    // else what the getter gives.
    auto indices = [&](const FontThemeSource& s) {
        const SizeT n = perClass ? nrClasses : count;
        auto at = std::make_shared<std::vector<Int32>>(n);
        for (SizeT i = 0; i < n; ++i)
            (*at)[i] = s.getter->IsConstant() ? s.getter->GetValueIndex(0)
                       : perClass             ? Int32(i)
                                              : indexOf(*s.getter, i);
        return at;
    };
    auto numbers = [&](const FontThemeSource& s) {
        auto values = std::make_shared<const std::vector<Float64>>(ReadNumbers(s.values));
        return [values, at = indices(s)](SizeT i) {
            const Int32 k = i < at->size() ? (*at)[i] : -1;
            return k >= 0 && SizeT(k) < values->size() ? (*values)[k] : c_UndefinedNumber;
        };
    };
    if (sources[0].getter)
        themes.size = numbers(sources[0]);
    if (sources[1].getter)
        themes.worldSize = numbers(sources[1]);
    if (sources[3].getter)
        themes.angle = numbers(sources[3]);
    if (const FontThemeSource& s = sources[2]; s.getter) {
        auto faces = std::make_shared<const std::vector<SharedStr>>(ReadTexts(s.values));
        themes.face = [faces, at = indices(s)](SizeT i) {
            const Int32 k = i < at->size() ? (*at)[i] : -1;
            return k >= 0 && SizeT(k) < faces->size() ? (*faces)[k] : SharedStr();
        };
    }
    return themes;
}

} // namespace

FontSizeCache FeatureLayer::MakeLabelFontCache(SizeT count, double pixelsPerWorldUnit, double magnification) const {
    static constexpr FontAspects c_Labels{AspectNr::LabelSize,
                                          AspectNr::LabelWorldSize,
                                          AspectNr::LabelFont,
                                          AspectNr::LabelAngle,
                                          c_DefaultLabelSize,
                                          c_DefaultLabelWorldSize,
                                          ""};
    FontSizeCache cache(MakeFontThemes(*this, c_Labels, count, Entities()));
    cache.Update(c_PointsPerPixel, pixelsPerWorldUnit, magnification);
    return cache;
}

FontSizeCache FeatureLayer::MakeSymbolFontCache(SizeT count, double pixelsPerWorldUnit, double magnification) const {
    static constexpr FontAspects c_Symbols{AspectNr::SymbolSize,  AspectNr::SymbolWorldSize, AspectNr::SymbolFont,
                                           AspectNr::SymbolAngle, c_DefaultSymbolSize,       c_DefaultSymbolWorldSize,
                                           c_SymbolFace};
    FontSizeCache cache(MakeFontThemes(*this, c_Symbols, count, Entities()));
    cache.Update(c_PointsPerPixel, pixelsPerWorldUnit, magnification);
    return cache;
}

WorldRect FeatureLayer::GetWorldExtent() const {
    // Keyed by the data's change stamp, as the boxes are: the points are read once for every change.
    if (const UInt64 stamp = ChangeStampOf(m_FeatureAttr); stamp != m_DefinedExtentStamp) {
        m_DefinedExtent =
            ByPointType(m_FeatureAttr, [&]<typename P>() { return FeatureDrawing<P>::DefinedPointsExtent(*this); });
        m_DefinedExtentStamp = stamp;
    }
    const WorldRect& all = m_DefinedExtent;
    return IsEmptyRect(all) ? all : Grow(all, GetFeatureWorldBorder());
}

SizeT FeatureLayer::GetMaxLabelStrLen() const {
    const Theme* theme = GetEnabledTheme(AspectNr::LabelText);
    const UInt64 stamp = theme ? theme->GetChangeStamp() : 0;
    if (theme == m_MaxLabelTheme && stamp == m_MaxLabelStamp)
        return m_MaxLabelLen;
    m_MaxLabelLen = 0;
    m_MaxLabelTheme = theme;
    m_MaxLabelStamp = stamp;
    // The texts are those of the theme's palette when it has one, else of its attribute.
    const AbstrDataItem* texts = !theme                    ? nullptr
                                 : theme->GetPaletteAttr() ? theme->GetPaletteAttr()
                                                           : theme->GetThemeAttr();
    if (!texts)
        return 0;
    AllTilesReadLock lock(texts);
    const AbstrDataObject* data = texts->GetRefObj();
    const SizeT n = texts->GetAbstrDomainUnit()->GetCount();
    for (SizeT i = 0; i < n; ++i)
        m_MaxLabelLen = std::max<SizeT>(m_MaxLabelLen, data->GetValueAsSharedStr(i).ssize());
    return m_MaxLabelLen;
}

WorldRect FeatureLayer::GetFeatureWorldBorder() const {
    // Half the room across (columns) and up and down (rows).
    double rows = 0, cols = 0;
    if (GetEnabledTheme(AspectNr::LabelText)) {
        const double s = MaxOfTheme(*this, AspectNr::LabelWorldSize, c_DefaultLabelWorldSize);
        const float w = float(s * double(GetMaxLabelStrLen()));
        if (s != 0 && w != 0) {
            cols = w * 6 / 10 + 1;
            rows = s + 1;
        }
    }
    const bool points = m_Kind == LayerKind::Point || m_Kind == LayerKind::Network;
    if (points && !IsGroupHidden(AspectGroup::Symbol)) {
        if (const double s = MaxOfTheme(*this, AspectNr::SymbolWorldSize, c_DefaultSymbolWorldSize); s != 0) {
            cols = std::max(cols, s * 6 / 10 + 1);
            rows = std::max(rows, s * 15 / 10 + 1);
        }
    }
    if (!points && !IsGroupHidden(AspectGroup::Pen)) {
        if (const double w = MaxOfTheme(*this, AspectNr::PenWorldWidth, 1); w > 0) {
            cols = std::max(cols, w);
            rows = std::max(rows, w);
        }
    }
    return {{-rows, -cols}, {rows, cols}};
}

QMargins FeatureLayer::GetBorderPixelExtents(double magnification) const {
    QMargins m;
    auto atLeast = [&](Int64 across, Int64 up, Int64 down) {
        auto pixels = [](Int64 v) { return int(std::min<Int64>(v, std::numeric_limits<int>::max() / 4)); };
        m = QMargins(std::max(m.left(), pixels(across)), std::max(m.top(), pixels(up)),
                     std::max(m.right(), pixels(across)), std::max(m.bottom(), pixels(down)));
    };
    // Pixel sizes in whole pixels, as the integer part of size x magnification.
    auto size = [&](AspectNr aspect, double fallback) {
        return Int64(std::clamp(MaxOfTheme(*this, aspect, fallback) * magnification, 0.0, double(1 << 24)));
    };
    if (GetEnabledTheme(AspectNr::LabelText)) {
        const Int64 v = size(AspectNr::LabelSize, c_DefaultLabelSize);
        const Int64 b = v * Int64(GetMaxLabelStrLen());
        atLeast(6 * b / 10 + 1, v + 1, v + 1);
    }
    const bool points = m_Kind == LayerKind::Point || m_Kind == LayerKind::Network;
    if (points && !IsGroupHidden(AspectGroup::Symbol)) {
        // A symbol reaches one and a half times its size above the point and its size below it.
        const Int64 v = size(AspectNr::SymbolSize, c_DefaultSymbolSize);
        atLeast(6 * v / 10 + 1, 15 * v / 10 + 1, v + 1);
    }
    if (!points && !IsGroupHidden(AspectGroup::Pen)) {
        const Int64 v = size(AspectNr::PenWidth, 1);
        atLeast(v + 1, v + 1, v + 1);
    }
    return m;
}

void FeatureLayer::InvalidateFeature(SizeT element) {
    // The element is an entity: with keys, its features are found by drawing them all again.
    if (HasEntityKeys()) {
        InvalidateDraw();
        return;
    }
    const SizeT feature = element;
    ViewPort* port = FindViewPort();
    const std::vector<WorldRect>& boxes = Boxes();
    if (!port || feature >= boxes.size())
        return;
    port->InvalidateWorldRect(Grow(boxes[feature], GetFeatureWorldBorder()), GetBorderPixelExtents(1));
}

bool FeatureLayer::Draw(GraphDrawer& drawer) {
    if (FailOnFailedData())
        return false;
    if (!IsVisibleAtScale(drawer))
        return false;
    return ByPointType(m_FeatureAttr, [&]<typename P>() { return FeatureDrawing<P>::Draw(*this, drawer); });
}

const AbstrDataItem* FeatureLayer::GetSourceAttr() const {
    // The added item while the geometry or a theme shows it: the names of a map of labels, not the fill colours that
    // its domain has too, which would make it a map of fills with its labels switched off.
    if (m_AddedAttr && m_AddedAttr == m_FeatureAttr)
        return m_FeatureAttr;
    if (m_AddedAttr)
        for (const auto& theme : m_Themes)
            if (theme && theme->GetThemeAttr() == m_AddedAttr)
                return m_AddedAttr;
    for (AspectNr a : {AspectNr::BrushColor, AspectNr::SymbolColor, AspectNr::PenColor})
        if (const Theme* theme = GetTheme(a))
            return theme->GetThemeAttr();
    return m_FeatureAttr;
}

void FeatureLayer::SetLinkEnds(const AbstrDataItem* f1, const AbstrDataItem* f2) {
    m_F1 = f1;
    m_F2 = f2;
    m_Kind = LayerKind::Network;
    InvalidateDraw();
}

void FeatureLayer::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicLayer::Sync(context, mode);
    if (!context)
        return;
    const char* names[] = {"NetworkF1", "NetworkF2"};
    // The item that a stored link end names, when it still gives nodes of this layer.
    auto endNamed = [&](const char* name) -> const AbstrDataItem* {
        const auto path = ReadParam<SharedStr>(context, name);
        const TreeItem* found = path && *path->c_str() ? FindItemByFullName(context, path->c_str()) : nullptr;
        if (!found || !found->IsDataItem() ||
            static_cast<const AbstrDataItem*>(found)->GetAbstrValuesUnit() != m_FeatureAttr->GetAbstrDomainUnit())
            return nullptr;
        return static_cast<const AbstrDataItem*>(found);
    };
    if (mode == ContextSyncMode::Store) {
        // A stored end that was left out stays while the layer has no end of its own there, so that the links
        // come back once the model gives them again.
        if (m_Kind == LayerKind::Network)
            for (int i = 0; i != 2; ++i)
                if (GetLinkEnd(i) || endNamed(names[i]) ||
                    !*ReadParam<SharedStr>(context, names[i], SharedStr("")).c_str())
                    WriteParam<SharedStr>(context, names[i],
                                          GetLinkEnd(i) ? GetLinkEnd(i)->GetFullNameAsSpelt() : SharedStr(""));
        return;
    }
    // Link ends that are gone, or that no longer give nodes of this layer, leave the points without links; the user
    // is told.
    const AbstrDataItem* ends[2] = {};
    for (int i = 0; i != 2; ++i) {
        ends[i] = endNamed(names[i]);
        const SharedStr path = ReadParam<SharedStr>(context, names[i], SharedStr(""));
        if (ends[i] || !*path.c_str())
            continue;
        const TreeItem* found = FindItemByFullName(context, path.c_str());
        ReportLeftOut("link end", *context->GetSubTreeItemByID(TokenID(names[i])),
                      found && found->IsDataItem() && m_FeatureAttr
                          ? std::string(path.c_str()) + ": its values are not the points of " +
                                m_FeatureAttr->GetFullNameAsSpelt().c_str()
                          : std::string("the configuration has no data item ") + path.c_str());
    }
    if (ends[0])
        SetLinkEnds(ends[0], ends[1]);
}

std::optional<UInt32> FeatureLayer::GetFocusElement() const {
    const UInt32 focus = ReadFocus(GetFocusItem(false));
    return focus == c_NoFocus ? std::nullopt : std::optional<UInt32>(focus);
}

WorldRect FeatureLayer::GetSelectionExtent() const {
    const std::vector<WorldRect>& boxes = Boxes();
    WorldRect extent;
    if (AbstrDataItem* selected = GetSelectionAttr(false)) {
        const std::vector<bool> flags = ReadSelection(selected, GetEntityDomain()->GetCount());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (const UInt32 e = EntityOf(i); e < flags.size() && flags[e])
                extent = Union(extent, boxes[i]);
    }
    // The focus element of the active layer counts with the selection.
    if (const std::optional<UInt32> focus = GetFocusElement(); IsActive() && focus)
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (EntityOf(i) == *focus)
                extent = Union(extent, boxes[i]);
    return IsEmptyRect(extent) ? extent : Grow(extent, GetFeatureWorldBorder());
}

AbstrDataItem* FeatureLayer::GetSelectionAttr(bool create) const {
    DataView* view = GetDataView();
    return view ? kel::GetSelectionAttr(view->GetContext(), GetEntityDomain(), create) : nullptr;
}

AbstrDataItem* FeatureLayer::GetFocusItem(bool create) const {
    DataView* view = GetDataView();
    return view ? kel::GetFocusItem(view->GetContext(), GetEntityDomain(), create) : nullptr;
}

void FeatureLayer::SetEntityKeys(const AbstrDataItem* featureKeys, const AbstrDataItem* entityKeys) {
    m_FeatureKeys = featureKeys;
    m_EntityKeys = entityKeys;
    m_EntitiesStamp = 0;
    m_Entities.clear();
    InvalidateDraw();
}

const AbstrUnit* FeatureLayer::GetEntityDomain() const {
    if (m_EntityKeys)
        return m_EntityKeys->GetAbstrDomainUnit();
    if (m_FeatureKeys)
        return m_FeatureKeys->GetAbstrValuesUnit();
    return m_FeatureAttr->GetAbstrDomainUnit();
}

UInt64 FeatureLayer::GetDataChangeStamp() const {
    // Each term grows with its item's stamp, so that a change of any of them changes the sum.
    return GetThemesChangeStamp() + 5 * ChangeStampOf(m_FeatureAttr) + 11 * EntitiesStamp();
}

UInt64 FeatureLayer::EntitiesStamp() const {
    if (!HasEntityKeys())
        return 0;
    // Distinct for every change of the features or of either of the keys.
    return ChangeStampOf(m_FeatureAttr) + 3 * ChangeStampOf(m_FeatureKeys) + 7 * ChangeStampOf(m_EntityKeys) + 1;
}

const std::vector<UInt32>& FeatureLayer::Entities() const {
    const UInt64 stamp = EntitiesStamp();
    if (stamp != m_EntitiesStamp) {
        m_Entities.clear();
        if (HasEntityKeys()) {
            const IndexCollectorTileLock lock(GetIndexCollector(m_FeatureKeys, m_EntityKeys),
                                              IndexCollector::c_AllTiles);
            m_Entities.assign(lock.Data().begin(), lock.Data().end());
        }
        m_EntitiesStamp = stamp;
    }
    return m_Entities;
}

UInt32 FeatureLayer::EntityOf(SizeT feature) const {
    if (!HasEntityKeys())
        return UInt32(feature);
    const std::vector<UInt32>& entities = Entities();
    return feature < entities.size() ? entities[feature] : c_NoEntity;
}

bool FeatureLayer::ChangeSelection(const std::vector<SizeT>& features, UInt32 eventFlags) {
    // The entities of the features; features of no entity select nothing.
    std::vector<SizeT> elements;
    elements.reserve(features.size());
    for (SizeT f : features)
        if (const UInt32 e = EntityOf(f); e != c_NoEntity)
            elements.push_back(e);
    const SelectMode mode = SelectModeOf(eventFlags);
    AbstrDataItem* selected = GetSelectionAttr(mode != SelectMode::Remove || !elements.empty());
    if (!selected || !ApplySelection(selected, elements, mode))
        return false;
    InvalidateDraw();
    KeepSelectionStamp();
    return true;
}

GraphicLayer::FeatureThemeItems FeatureLayer::GetFeatureThemeItems() const {
    // The keys belong to the feature theme only while another theme shows values of the entities.
    if (!GetActiveTheme())
        return {nullptr, nullptr, m_FeatureAttr};
    return {m_EntityKeys, m_FeatureKeys, m_FeatureAttr};
}

bool FeatureLayer::SelectPoint(DPoint world, double /*tolerance*/, UInt32 eventFlags) {
    // A click where no feature is, or on a feature of no entity, selects nothing and so changes nothing, also
    // without Shift or Ctrl: the selection stays as it was.
    const std::optional<SizeT> found = FindFeature(world);
    if (!found || EntityOf(*found) == c_NoEntity)
        return false;
    return ChangeSelection({*found}, eventFlags);
}

std::vector<SizeT> FeatureLayer::FeaturesIn(const WorldRect& bounds, const std::function<bool(DPoint)>& inside,
                                            const char* figure) const {
    if (m_Kind == LayerKind::Arc)
        throwErrorF(figure, "%s on ArcLayer Not Yet Implemented (NYI)", figure);
    if (m_Kind == LayerKind::Polygon)
        throwErrorF(figure, "%s on PolygonLayer Not Yet Implemented (NYI)", figure);
    std::vector<SizeT> found;
    const auto& boxes = Boxes();
    for (SizeT i = 0; i < SizeT(boxes.size()); ++i)
        if (const DPoint& p = boxes[i].first; IsInHalfOpen(bounds, p) && inside(p))
            found.push_back(i);
    return found;
}

bool FeatureLayer::SelectRect(const WorldRect& rect, UInt32 eventFlags) {
    return ChangeSelection(FeaturesIn(
                               rect, [](DPoint) { return true; }, "SelectRect"),
                           eventFlags);
}

bool FeatureLayer::SelectCircle(DPoint centre, double radius, UInt32 eventFlags) {
    const WorldRect square{{centre.first - radius, centre.second - radius},
                           {centre.first + radius, centre.second + radius}};
    auto inCircle = [&](DPoint p) {
        const double dr = p.first - centre.first, dc = p.second - centre.second;
        return dr * dr + dc * dc <= radius * radius;
    };
    return ChangeSelection(FeaturesIn(square, inCircle, "SelectCircle"), eventFlags);
}

bool FeatureLayer::SelectPolygon(const std::vector<DPoint>& ringPoints, UInt32 eventFlags) {
    // Points of whole numbers are not selected by a polygon: one drawn on them changes nothing, not even a
    // selection that it would replace. A figure of fewer than three vertices holds nothing.
    const bool pointLayer = m_Kind == LayerKind::Point || m_Kind == LayerKind::Network;
    if (pointLayer &&
        !ByPointType(m_FeatureAttr, [&]<typename P>() { return std::is_floating_point_v<typename P::field_type>; }))
        return false;
    std::vector<SizeT> found;
    if (ringPoints.size() >= c_MinRingPoints) {
        const ring::Box<double> box = ring::RingBox<double>(std::span<const DPoint>(ringPoints));
        found = FeaturesIn(
            {box.lower, box.upper},
            [&](DPoint p) { return ring::IsInsideRing(p.first, p.second, std::span<const DPoint>(ringPoints)); },
            "SelectPolygon");
    } else {
        found = FeaturesIn(
            {}, [](DPoint) { return false; }, "SelectPolygon");
    }
    return ChangeSelection(found, eventFlags);
}

bool FeatureLayer::SelectAll(bool all) {
    AbstrDataItem* selected = GetSelectionAttr(all);
    if (!selected || !kel::SelectAllOrNone(selected, all))
        return false;
    InvalidateDraw();
    KeepSelectionStamp();
    return true;
}

void FeatureLayer::FillLayerMenu(MenuData& menu) {
    GraphicLayer::FillLayerMenu(menu);
    FillSubLayerMenu(menu);
}

bool FeatureLayer::ClearFocus() {
    const UInt32 before = ReadFocus(GetFocusItem(false));
    if (!WriteFocus(GetFocusItem(false), c_NoFocus))
        return false;
    FocusChanged(before, c_NoFocus);
    return true;
}

bool FeatureLayer::SetFocusAt(DPoint world, double /*tolerance*/) {
    auto found = FindFeature(world);
    const UInt32 before = ReadFocus(GetFocusItem(false));
    const UInt32 after = found ? EntityOf(*found) : c_NoFocus;
    if (!WriteFocus(GetFocusItem(true), after))
        return false;
    FocusChanged(before, after);
    return true;
}

QString FeatureLayer::InfoAt(DPoint world, double /*tolerance*/) {
    auto feature = FindFeature(world);
    const std::optional<UInt32> found =
        feature && EntityOf(*feature) != c_NoEntity ? std::optional<UInt32>(EntityOf(*feature)) : std::nullopt;
    if (!found)
        return {};
    QString text = QStringLiteral("%1[%2]").arg(QString::fromUtf8(GetEntityDomain()->GetName())).arg(*found);
    // The value of the feature's entity, which a theme of one value for all does not have.
    if (const Theme* theme = GetActiveTheme(); theme && theme->CarriesEntities() && theme->GetThemeAttr()) {
        AllTilesReadLock lock(theme->GetThemeAttr());
        text += QStringLiteral(": ") +
                QString::fromUtf8(theme->GetThemeAttr()->GetRefObj()->GetValueAsSharedStr(*found).c_str());
    }
    return text;
}

bool FeatureLayer::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::SelectAll: SelectAll(true); return true;
    case ToolButtonID::SelectNone: SelectAll(false); return true;
    case ToolButtonID::ShowSelectedOnlyOn:
        // The command counts as done either way.
        if (CanShowSelectedOnly())
            SetShowSelectedOnly(true);
        return true;
    case ToolButtonID::ShowSelectedOnlyOff: SetShowSelectedOnly(false); return true;
    default: return GraphicLayer::OnCommand(id);
    }
}

std::optional<SizeT> FeatureLayer::FindFeature(DPoint world) const {
    return ByPointType(m_FeatureAttr, [&]<typename P>() { return FeatureDrawing<P>::Find(*this, world); });
}

} // namespace kel
