// sequence2points(sequences) and arc2segm(arcs) make a new domain with one element per point, or per segment (a
// point and the next one), of every sequence, numbered over all sequences of all tiles in order. Their sub-items
// are "Point", "NextPoint" (arc2segm), "SequenceNr" (the sequence's element of the argument's domain, absent for a
// parameter) and "Ordinal" (sequence2points). A tiled argument whose result exceeds a million elements gives a
// tiled domain, so that no sub-item needs to be held whole. dyna_point(start, end, spacing) makes the same kind of
// domain of points placed along segments.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"

#include <cmath>
#include <vector>

namespace kel {

namespace {

constexpr SizeT c_MaxElementTile = 1000000;

enum SequenceElementFlags : std::uint32_t {
    SE_PerPoint = 1,
    SE_NextPoint = 2,
    SE_SequenceNr = 4,
    SE_Ordinal = 8,
};

/// Writes a stream of values into the tiles of a new result item, one tile after another.
template <typename T>
class TileStreamWriter {
public:
    explicit TileStreamWriter(AbstrDataItem* item)
        : m_Lock(item, DwlType::CalcResult, nullptr, false), m_Array(static_cast<DataArray<T>*>(item->GetDataObj())),
          m_NrTiles(item->GetAbstrDomainUnit()->GetNrTiles()) {}

    void Write(const T& v) {
        while (m_Pos == m_View.size()) {
            KEL_PRECONDITION(m_Tile != m_NrTiles);
            m_Lock.LockTile(m_Tile);
            m_View = m_Array->GetDataWrite(m_Tile++);
            m_Pos = 0;
        }
        m_View[m_Pos++] = v;
    }
    void Commit() { m_Lock.Commit(); }

private:
    DataWriteLock m_Lock;
    DataArray<T>* m_Array;
    tile_id m_NrTiles;
    tile_id m_Tile = 0;
    typename DataArray<T>::write_view m_View{};
    SizeT m_Pos = 0;
};

/// The number of result elements of a sequence of n points.
SizeT ElementCount(SizeT n, std::uint32_t flags) {
    if (n == 0)
        return 0;
    return (flags & SE_PerPoint) ? n : n - 1;
}

/// Calls f(position, points) for every sequence of the argument, tile by tile, holding one tile at a time.
template <typename P, typename F>
void ForEachSequence(const DataArray<seq_vector<P>>& arg, const AbstrUnit& domain, F&& f) {
    SizeT position = 0;
    for (tile_id t = 0, n = domain.GetNrTiles(); t < n; ++t) {
        TileLock lock(&arg, t);
        const auto& view = arg.GetDataRead(t);
        for (SizeT i = 0, m = SizeT(view.size()); i != m; ++i, ++position) {
            const auto seq = view[i];
            f(position, std::span<const P>(seq.begin(), seq.size()));
        }
    }
}

/// Every value type of a domain: those that lookups index, and UInt64 and the 32-bit points.
using DomainTypes = type_list<UInt8, UInt16, UInt32, UInt64, Bool, UInt2, UInt4, SPoint, WPoint, IPoint, UPoint>;

/// Writes the argument's element of each result element: the domain's element that holds the sequence or segment
/// that made it, counts[position] times. Positions run in data order, tile after tile, and each tile numbers its own
/// elements: in a grid of several tiles the element at a position is a cell of that tile, not the cell that the
/// position would name row by row over the whole grid.
struct SequenceNrWriter : UnitProcessor {
    std::span<const UInt32> counts;
    AbstrDataItem* item = nullptr;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        TileStreamWriter<D> out(item);
        const DataOrderElements<D> elements(*domain);
        for (std::size_t position = 0; position < counts.size(); ++position) {
            const D value = elements.Element(UInt32(position));
            for (UInt32 k = 0; k < counts[position]; ++k)
                out.Write(value);
        }
        out.Commit();
    }
};

void WriteSequenceNrs(AbstrDataItem* item, const AbstrUnit& domain, std::span<const UInt32> counts) {
    VisitorChain<SequenceNrWriter, DomainTypes> writer;
    writer.counts = counts;
    writer.item = item;
    domain.AcceptUnitProcessor(writer);
}

/// The new domain and its sub-items, made on every call, also when nothing is calculated.
struct ElementDomain {
    AbstrUnit* unit = nullptr;
    AbstrDataItem* point = nullptr;
    AbstrDataItem* next = nullptr;
    AbstrDataItem* seqNr = nullptr;
    AbstrDataItem* ordinal = nullptr;
};

ElementDomain MakeElementDomain(TreeItemDualRef& result, std::uint32_t flags, const AbstrUnit* domain,
                                const AbstrUnit* values) {
    static const ItemName s_Point("Point"), s_NextPoint("NextPoint"), s_SequenceNr("SequenceNr"), s_Ordinal("Ordinal");
    ElementDomain r;
    r.unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
    result.SetNew(r.unit);
    r.point = CreateDataItem(r.unit, s_Point, r.unit, values, VC_Single);
    KEL_PRECONDITION(r.point);
    if (flags & SE_NextPoint) {
        r.next = CreateDataItem(r.unit, s_NextPoint, r.unit, values, VC_Single);
        KEL_PRECONDITION(r.next);
    }
    if ((flags & SE_SequenceNr) && domain->GetUnitClass() != Unit<Void>::GetStaticClass()) {
        r.seqNr = CreateDataItem(r.unit, s_SequenceNr, r.unit, domain, VC_Single);
        KEL_PRECONDITION(r.seqNr);
    }
    if (flags & SE_Ordinal) {
        r.ordinal =
            CreateDataItem(r.unit, s_Ordinal, r.unit, Unit<UInt32>::GetStaticClass()->CreateDefault(), VC_Single);
        KEL_PRECONDITION(r.ordinal);
    }
    return r;
}

void CheckElementCount(const AbstrOperGroup& group, UInt64 total) {
    if (total >= c_UndefinedCount)
        group.throwOperErrorF("the result has %u elements, more than a domain can count", (unsigned long long)total);
}

template <typename P>
class SequenceElementsOperator final : public UnaryOperator {
public:
    SequenceElementsOperator(AbstrOperGroup& group, std::uint32_t flags)
        : UnaryOperator(group, Unit<UInt32>::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass()),
          m_Flags(flags) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* argItem = ArgDataItem(args, 0);
        const AbstrUnit* domain = argItem->GetAbstrDomainUnit();
        const ElementDomain d = MakeElementDomain(result, m_Flags, domain, argItem->GetAbstrValuesUnit());
        AbstrUnit* unit = d.unit;
        if (!mustCalc)
            return true;

        DataReadLock argLock(argItem, false);
        const auto& arg = static_cast<const DataArray<seq_vector<P>>&>(*argItem->GetRefObj());
        const std::uint32_t flags = m_Flags;
        UInt64 total = 0;
        std::vector<UInt32> counts;
        ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
            const SizeT m = ElementCount(SizeT(points.size()), flags);
            total += m;
            if (d.seqNr)
                counts.push_back(UInt32(m));
        });
        CheckElementCount(GetGroup(), total);
        if (domain->GetNrTiles() <= 1 || total <= c_MaxElementTile)
            unit->SetCount(SizeT(total));
        else
            unit->MakeTiledUnitFromSize(SizeT(total), c_MaxElementTile);

        {
            TileStreamWriter<P> out(d.point);
            ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
                for (SizeT k = 0, m = ElementCount(SizeT(points.size()), flags); k < m; ++k)
                    out.Write(points[k]);
            });
            out.Commit();
        }
        if (d.next) {
            TileStreamWriter<P> out(d.next);
            ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
                for (std::size_t k = 1; k < points.size(); ++k)
                    out.Write(points[k]);
            });
            out.Commit();
        }
        if (d.seqNr)
            WriteSequenceNrs(d.seqNr, *domain, counts);
        if (d.ordinal) {
            TileStreamWriter<UInt32> out(d.ordinal);
            ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
                for (SizeT k = 0, m = ElementCount(SizeT(points.size()), flags); k < m; ++k)
                    out.Write(UInt32(k));
            });
            out.Commit();
        }
        return true;
    }

private:
    std::uint32_t m_Flags;
};

/// dyna_point(start, end, spacing): points every `spacing` along the chain of segments from start to end, the
/// distance left at the end of a segment counting towards the first point of the next one. The first segment gets a
/// point at its start.
template <typename P>
class DynaPointOperator final : public TernaryOperator {
    using T = typename P::field_type;

    /// The length of the segment and the number of points on it, given the distance r since the last point; the
    /// count as a number too, which may pass what a domain counts.
    struct Placement {
        double length;
        UInt64 count;
        double points;
    };
    static Placement Place(const P& s, const P& e, double r, double step) {
        const T dx = T(e.first - s.first), dy = T(e.second - s.second);
        const double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
        const double points = std::floor((length + r) / step);
        return {length, points < double(c_UndefinedCount) ? UInt64(points) : UInt64(c_UndefinedCount), points};
    }
    /// Refuses a total that a domain cannot count, naming the number of points the spacing asks for; a count that
    /// was capped would name the undefined count instead.
    void CheckTotal(double total) const {
        if (total < double(c_UndefinedCount))
            return;
        if (!std::isfinite(total))
            GetGroup().throwOperErrorF("the spacing asks for more points than a domain can count");
        if (total < 0x1p53)
            GetGroup().throwOperErrorF("the spacing asks for %u points, more than a domain can count",
                                       (unsigned long long)total);
        GetGroup().throwOperErrorF("the spacing asks for about %g points, more than a domain can count", total);
    }

public:
    explicit DynaPointOperator(AbstrOperGroup& group)
        : TernaryOperator(group, Unit<UInt32>::GetStaticClass(), DataArray<P>::GetStaticClass(),
                          DataArray<P>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* startItem = ArgDataItem(args, 0);
        const AbstrDataItem* endItem = ArgDataItem(args, 1);
        const AbstrDataItem* spacingItem = ArgDataItem(args, 2);
        const AbstrUnit* domain = startItem->GetAbstrDomainUnit();
        domain->UnifyDomain(endItem->GetAbstrDomainUnit(), UM_Throw);
        Unit<Void>::GetStaticClass()->CreateDefault()->UnifyDomain(spacingItem->GetAbstrDomainUnit(), UM_Throw);
        const ElementDomain d = MakeElementDomain(result, SE_PerPoint | SE_SequenceNr | SE_Ordinal, domain,
                                                  startItem->GetAbstrValuesUnit());
        if (!mustCalc)
            return true;

        DataReadLock startLock(startItem, true);
        DataReadLock endLock(endItem, true);
        DataReadLock spacingLock(spacingItem, true);
        const auto starts = static_cast<const DataArray<P>*>(startItem->GetRefObj())->GetDataRead(c_AllTiles);
        const auto ends = static_cast<const DataArray<P>*>(endItem->GetRefObj())->GetDataRead(c_AllTiles);
        const auto spacing = static_cast<const DataArray<T>*>(spacingItem->GetRefObj())->GetDataRead(c_AllTiles);
        const T spacingValue = spacing[0];
        const double step = double(spacingValue);
        if (!IsDefined(spacingValue) || !std::isfinite(step) || !(step > 0))
            GetGroup().throwOperErrorF("the spacing must be a positive and finite number");

        const std::size_t n = starts.size();
        std::vector<UInt32> counts(n);
        UInt64 total = 0;
        double totalPoints = 0;
        double r = step;
        for (std::size_t i = 0; i < n; ++i) {
            const Placement place = Place(starts[i], ends[i], r, step);
            totalPoints += place.points;
            CheckTotal(totalPoints);
            total += place.count;
            counts[i] = UInt32(place.count);
            r = place.length + r - double(place.count) * step;
        }
        d.unit->SetCount(SizeT(total));

        TileStreamWriter<P> points(d.point);
        TileStreamWriter<UInt32> ordinals(d.ordinal);
        const T stepT = T(step);
        r = step;
        for (std::size_t i = 0; i < n; ++i) {
            const P s = starts[i];
            const Placement place = Place(s, ends[i], r, step);
            if (place.count) {
                const T dx = T(ends[i].first - s.first), dy = T(ends[i].second - s.second);
                const T length = T(place.length);
                // A segment of length 0 gets a point only as the first one, at its start.
                const T ux = length > 0 ? T(dx / length) : T(0), uy = length > 0 ? T(dy / length) : T(0);
                const T t0 = T(step - r);
                P q(T(s.first + T(ux * t0)), T(s.second + T(uy * t0)));
                const T sx = T(ux * stepT), sy = T(uy * stepT);
                for (UInt64 k = 0; k < place.count; ++k) {
                    if (k) {
                        q.first = T(q.first + sx);
                        q.second = T(q.second + sy);
                    }
                    points.Write(q);
                    ordinals.Write(UInt32(k));
                }
            }
            r = place.length + r - double(place.count) * step;
        }
        points.Commit();
        if (d.seqNr)
            WriteSequenceNrs(d.seqNr, *domain, counts);
        ordinals.Commit();
        return true;
    }
};

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(name);
}

template <typename P>
struct SequenceElementOperators {
    SequenceElementsOperator<P> arc2segm{GroupNamed("arc2segm"), SE_NextPoint | SE_SequenceNr};
    SequenceElementsOperator<P> sequence2points{GroupNamed("sequence2points"),
                                                SE_PerPoint | SE_SequenceNr | SE_Ordinal};
    DynaPointOperator<P> dynaPoint{GroupNamed("dyna_point")};
};

const SequenceElementOperators<DPoint> s_DoubleSequenceElements;
const SequenceElementOperators<FPoint> s_FloatSequenceElements;

} // namespace

} // namespace kel
