// sequence2points(sequences) and arc2segm(arcs) make a new domain with one element per point, or per segment (a
// point and the next one), of every sequence, numbered over all sequences of all tiles in order. Their sub-items
// are "Point", "NextPoint" (arc2segm), "SequenceNr" (the sequence's element of the argument's domain, absent for a
// parameter) and "Ordinal" (sequence2points). A tiled argument whose result exceeds a million elements gives a
// tiled domain, so that no sub-item needs to be held whole.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"

#include <functional>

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

/// Writes the argument's element of each result element: the domain's value at the sequence's position.
template <typename P>
struct SequenceNrWriter : UnitProcessor {
    const DataArray<seq_vector<P>>* arg = nullptr;
    AbstrDataItem* item = nullptr;
    std::uint32_t flags = 0;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        const IndexPositions<D> elements = DataPositionsOf(*domain);
        TileStreamWriter<D> out(item);
        ForEachSequence<P>(*arg, *domain, [&](SizeT position, std::span<const P> points) {
            const D value = elements.Element(UInt32(position));
            for (SizeT k = 0, m = ElementCount(SizeT(points.size()), flags); k < m; ++k)
                out.Write(value);
        });
        out.Commit();
    }
};

template <typename P>
class SequenceElementsOperator final : public UnaryOperator {
public:
    SequenceElementsOperator(AbstrOperGroup& group, std::uint32_t flags)
        : UnaryOperator(group, Unit<UInt32>::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass()),
          m_Flags(flags) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        static const TokenID s_Point("Point"), s_NextPoint("NextPoint"), s_SequenceNr("SequenceNr"),
            s_Ordinal("Ordinal");
        const AbstrDataItem* argItem = ArgDataItem(args, 0);
        const AbstrUnit* domain = argItem->GetAbstrDomainUnit();
        const AbstrUnit* values = argItem->GetAbstrValuesUnit();
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        AbstrDataItem* point = CreateDataItem(unit, s_Point, unit, values, VC_Single);
        KEL_PRECONDITION(point);
        AbstrDataItem* next = nullptr;
        if (m_Flags & SE_NextPoint) {
            next = CreateDataItem(unit, s_NextPoint, unit, values, VC_Single);
            KEL_PRECONDITION(next);
        }
        AbstrDataItem* seqNr = nullptr;
        if ((m_Flags & SE_SequenceNr) && domain->GetUnitClass() != Unit<Void>::GetStaticClass()) {
            seqNr = CreateDataItem(unit, s_SequenceNr, unit, domain, VC_Single);
            KEL_PRECONDITION(seqNr);
        }
        AbstrDataItem* ordinal = nullptr;
        if (m_Flags & SE_Ordinal) {
            ordinal = CreateDataItem(unit, s_Ordinal, unit, Unit<UInt32>::GetStaticClass()->CreateDefault(), VC_Single);
            KEL_PRECONDITION(ordinal);
        }
        if (!mustCalc)
            return true;

        DataReadLock argLock(argItem, false);
        const auto& arg = static_cast<const DataArray<seq_vector<P>>&>(*argItem->GetRefObj());
        const std::uint32_t flags = m_Flags;
        UInt64 total = 0;
        ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
            total += ElementCount(SizeT(points.size()), flags);
        });
        if (total >= c_UndefinedCount)
            GetGroup().throwOperErrorF("the sequences have %u elements together, more than a domain can count",
                                       (unsigned long long)total);
        if (domain->GetNrTiles() <= 1 || total <= c_MaxElementTile)
            unit->SetCount(SizeT(total));
        else
            unit->MakeTiledUnitFromSize(SizeT(total), c_MaxElementTile);

        {
            TileStreamWriter<P> out(point);
            ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
                for (SizeT k = 0, m = ElementCount(SizeT(points.size()), flags); k < m; ++k)
                    out.Write(points[k]);
            });
            out.Commit();
        }
        if (next) {
            TileStreamWriter<P> out(next);
            ForEachSequence<P>(arg, *domain, [&](SizeT, std::span<const P> points) {
                for (std::size_t k = 1; k < points.size(); ++k)
                    out.Write(points[k]);
            });
            out.Commit();
        }
        if (seqNr) {
            VisitorChain<SequenceNrWriter<P>, IndexTypes> writer;
            writer.arg = &arg;
            writer.item = seqNr;
            writer.flags = flags;
            domain->AcceptUnitProcessor(writer);
        }
        if (ordinal) {
            TileStreamWriter<UInt32> out(ordinal);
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

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(TokenID(name));
}

template <typename P>
struct SequenceElementOperators {
    SequenceElementsOperator<P> arc2segm{GroupNamed("arc2segm"), SE_NextPoint | SE_SequenceNr};
    SequenceElementsOperator<P> sequence2points{GroupNamed("sequence2points"),
                                                SE_PerPoint | SE_SequenceNr | SE_Ordinal};
};

const SequenceElementOperators<DPoint> s_DoubleSequenceElements;
const SequenceElementOperators<FPoint> s_FloatSequenceElements;

} // namespace

} // namespace kel
