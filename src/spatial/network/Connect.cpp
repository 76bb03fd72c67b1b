// The connect family, over a BoxQuadTree and the nearest searches of NearestSearch.h:
// - connect(arcs, points): every defined point is joined to the nearest location on the network as cut so far;
//   the arc is cut there when the location lies inside it. A new unit holds the arcs (shortened by cuts; undefined
//   ones stay undefined), one connection arc per defined point (undefined where no arc has a point to join it to)
//   and the tails made by cuts, in UnionData, and in nr_OrgEntity the input arc each comes from (undefined for
//   connection arcs). No arcs give an empty network.
// - connect(destinations, sources): per source the nearest destination; duplicate destinations are an error.
// - connect_info(arcs, points): per point what connect would do against the unchanged arcs.
// Points, arcs, sources and destinations in units of different projections meet where the projections put them.
// Numbers of arcs and destinations are values of their domain unit (lower bound plus position). A point that is
// undefined, or that finds no arc because no arc has a point, gets undefined values.
#include "core/objects/ValueClass.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "operators/lookup/IndexSort.h"
#include "spatial/geometry/UnitCoordinates.h"
#include "spatial/network/NearestSearch.h"
#include "spatial/network/NetworkArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace kel {

namespace {

using namespace network;

CommonOperGroup& ConnectGroup() {
    static CommonOperGroup group("connect");
    return group;
}
CommonOperGroup& ConnectInfoGroup() {
    static CommonOperGroup group("connect_info");
    return group;
}

template <typename P>
using Box = typename BoxQuadTree<typename P::field_type>::Box;

template <typename P>
std::span<const P> PointsOf(const SA_ConstReference<P>& seq) {
    return {seq.begin(), seq.size()};
}

/// The points of one piece of the joined network: a range of the point buffer.
struct Piece {
    std::uint32_t begin = 0, end = 0;
};

/// The network as it is cut: arcs, connection arcs and tails as ranges of one point buffer.
template <typename P>
class CutNetwork {
public:
    using T = typename P::field_type;

    /// Copies the arcs, tile by tile, into the buffer.
    CutNetwork(const AbstrDataItem* arcs, std::uint32_t nrArcs, std::uint32_t nrPoints) {
        m_Pieces.reserve(nrArcs);
        const auto* array = static_cast<const DataArray<seq_vector<P>>*>(arcs->GetRefObj());
        const tile_id nrTiles = arcs->GetAbstrDomainUnit()->GetNrTiles();
        for (tile_id t = 0; t != nrTiles; ++t) {
            const auto tile = array->GetLockedDataRead(nrTiles == 1 ? c_AllTiles : t);
            const auto& seqs = tile.m_View;
            for (SizeT i = 0; i != seqs.size(); ++i) {
                const std::span<const P> pts = PointsOf<P>(seqs[i]);
                const std::uint32_t b = std::uint32_t(m_Points.size());
                m_Points.insert(m_Points.end(), pts.begin(), pts.end());
                m_Pieces.push_back({b, std::uint32_t(m_Points.size())});
                m_UndefinedArc.push_back(!seqs[i].IsDefined());
            }
        }
        std::vector<std::span<const P>> pieces(m_Pieces.size());
        for (std::size_t i = 0; i != m_Pieces.size(); ++i)
            pieces[i] = Points(std::uint32_t(i));
        m_Tree.emplace(pieces);
        m_ItemPiece.resize(m_Pieces.size());
        for (std::uint32_t i = 0; i != m_ItemPiece.size(); ++i)
            m_ItemPiece[i] = i;
        m_Connections.reserve(nrPoints);
    }

    std::span<const P> Points(std::uint32_t piece) const {
        const Piece& r = m_Pieces[piece];
        return {m_Points.data() + r.begin, m_Points.data() + r.end};
    }

    /// Joins a point to the nearest location of the network as cut so far.
    void Join(const P& p) {
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access): the constructor makes the tree
        const auto found = FindNearestArc<T>(p, *m_Tree, [&](std::uint32_t item) { return Points(m_ItemPiece[item]); });
        if (!found.found) {
            // No arc has a point: the point keeps its place among the connections, without one.
            m_Connections.insert(m_Connections.end(), 2, UNDEFINED_VALUE<P>());
            return;
        }
        m_Connections.push_back(p);
        m_Connections.push_back(found.cut);
        if (found.cutInside)
            Cut(m_ItemPiece[found.arc], std::uint32_t(found.segment), found.cut, found.insertVertex);
    }

    std::uint32_t NrArcs() const { return std::uint32_t(m_Pieces.size() - m_TailOrigin.size()); }
    std::uint32_t NrConnections() const { return std::uint32_t(m_Connections.size() / 2); }
    std::uint32_t NrTails() const { return std::uint32_t(m_TailOrigin.size()); }
    const std::vector<std::uint32_t>& TailOrigins() const { return m_TailOrigin; }

    /// Writes the arcs, the connections and the tails, in that order. An undefined arc stays undefined, and so is
    /// the connection of a point that found no arc.
    void Write(sequence_array<P>& out) const {
        const std::uint32_t arcs = NrArcs();
        SizeT next = 0;
        for (std::uint32_t i = 0; i != arcs; ++i, ++next) {
            if (m_UndefinedArc[i])
                out[next].assign(Undefined());
            else
                out[next].assign(m_Points.data() + m_Pieces[i].begin, m_Points.data() + m_Pieces[i].end);
        }
        for (std::uint32_t c = 0; c != NrConnections(); ++c, ++next) {
            if (!IsDefined(m_Connections[2 * c]))
                out[next].assign(Undefined());
            else
                out[next].assign(m_Connections.data() + 2 * c, m_Connections.data() + 2 * c + 2);
        }
        for (std::uint32_t i = arcs; i != m_Pieces.size(); ++i, ++next)
            out[next].assign(m_Points.data() + m_Pieces[i].begin, m_Points.data() + m_Pieces[i].end);
    }

private:
    /// The piece keeps its points up to s and ends at c; the tail starts at c and takes the rest. The tail gets
    /// points of its own, also when c is a vertex of the piece: a later cut sets the last point of the part it
    /// cuts, which must not move the first point of another.
    void Cut(std::uint32_t piece, std::uint32_t s, const P& c, bool insertVertex) {
        const Piece whole = m_Pieces[piece];
        const std::uint32_t next = whole.begin + s + 1;
        const std::size_t needed = m_Points.size() + (insertVertex ? 1 : 0) + (whole.end - next);
        if (needed > m_Points.capacity())
            m_Points.reserve(std::max(needed, 2 * m_Points.capacity()));
        Piece tail;
        tail.begin = std::uint32_t(m_Points.size());
        if (insertVertex)
            m_Points.push_back(c);
        for (std::uint32_t i = next; i != whole.end; ++i)
            m_Points.push_back(m_Points[i]); // within the reserved room: nothing moves
        tail.end = std::uint32_t(m_Points.size());
        m_Points[next] = c; // the vertex itself when c is one
        m_Pieces[piece].end = next + 1;
        const std::uint32_t arcs = NrArcs();
        m_TailOrigin.push_back(piece < arcs ? piece : m_TailOrigin[piece - arcs]);
        m_Pieces.push_back(tail);
        m_ItemPiece.push_back(std::uint32_t(m_Pieces.size() - 1));
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access): the constructor makes the tree
        m_Tree->Add(ring::RingBox(Points(std::uint32_t(m_Pieces.size() - 1))));
    }

    std::vector<P> m_Points;
    std::vector<Piece> m_Pieces; ///< the arcs, then the tails in order of creation
    std::vector<P> m_Connections;
    std::vector<std::uint32_t> m_TailOrigin;
    std::vector<std::uint32_t> m_ItemPiece;
    std::vector<bool> m_UndefinedArc; ///< per input arc: undefined, so without points
    std::optional<BoxQuadTree<T>> m_Tree;
};

/// Writes nr_OrgEntity in the value type of the arcs' domain: the input arcs, undefined for the connections, the
/// tails' origins.
struct OrgEntityWriter : UnitProcessor {
    AbstrDataObject* out = nullptr;
    std::uint32_t arcs = 0, connections = 0;
    const std::vector<std::uint32_t>* origins = nullptr;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        // The arcs and the tails' origins count the arcs in the order of their data, tile after tile.
        const DataOrderElements<D> positions(*domain);
        auto view = static_cast<DataArray<D>*>(out)->GetDataWrite(c_AllTiles);
        const D undefined = IsInList<D>(Bits{}) ? D() : UNDEFINED_VALUE<D>();
        SizeT next = 0;
        for (std::uint32_t k = 0; k != arcs; ++k)
            view[next++] = positions.Element(k);
        for (std::uint32_t k = 0; k != connections; ++k)
            view[next++] = undefined;
        for (const std::uint32_t k : *origins)
            view[next++] = positions.Element(k);
    }
};

template <typename P>
class FastConnectOperator final : public BinaryOperator {
public:
    FastConnectOperator()
        : BinaryOperator(ConnectGroup(), Unit<UInt32>::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass(),
                         DataArray<P>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arcs = ArgDataItem(args, 0);
        const AbstrDataItem* points = ArgDataItem(args, 1);
        static const ItemName s_UnionData("UnionData"), s_OrgEntity("nr_OrgEntity");
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        AbstrDataItem* unionData = CreateDataItem(unit, s_UnionData, unit, arcs->GetAbstrValuesUnit(), VC_Sequence);
        KEL_PRECONDITION(unionData);
        AbstrDataItem* org = CreateDataItem(unit, s_OrgEntity, unit, arcs->GetAbstrDomainUnit(), VC_Single);
        KEL_PRECONDITION(org);
        AdoptWithSubItems(result, unit);
        if (!mustCalc)
            return true;
        DataReadLock arcLock(arcs, false), pointLock(points, false);
        const std::uint32_t nrArcs = CountOf(arcs->GetAbstrDomainUnit());
        const std::uint32_t nrPoints = CountOf(points->GetAbstrDomainUnit());
        std::optional<CutNetwork<P>> net;
        if (nrArcs != 0) {
            net.emplace(arcs, nrArcs, nrPoints);
            // Points of a unit that lies differently join the network where they lie in the arcs' coordinates.
            const std::optional<Transformation<double>> toArcs =
                unit_coordinates::Between(points, "points", arcs, "arcs");
            const auto* array = static_cast<const DataArray<P>*>(points->GetRefObj());
            const tile_id nrTiles = points->GetAbstrDomainUnit()->GetNrTiles();
            for (tile_id t = 0; t != nrTiles; ++t) {
                const auto tile = array->GetLockedDataRead(nrTiles == 1 ? c_AllTiles : t);
                for (const P& p : tile.m_View)
                    if (IsDefined(p))
                        net->Join(toArcs ? unit_coordinates::Mapped<P>(std::span<const P>(&p, 1), *toArcs)[0] : p);
            }
        }
        unit->SetCount(net ? CheckedCount(std::uint64_t(net->NrArcs()) + net->NrConnections() + net->NrTails()) : 0);
        DataWriteLock unionLock(unionData, DwlType::CalcResult);
        if (net)
            net->Write(WholeWrite<seq_vector<P>>(unionData));
        unionLock.Commit();
        DataWriteLock orgLock(org, DwlType::CalcResult);
        if (net) {
            VisitorChain<OrgEntityWriter, IndexTypes> writer;
            writer.out = org->GetDataObj();
            writer.arcs = net->NrArcs();
            writer.connections = net->NrConnections();
            writer.origins = &net->TailOrigins();
            arcs->GetAbstrDomainUnit()->AcceptUnitProcessor(writer);
        }
        orgLock.Commit();
        return true;
    }
};

/// The lower bound of a UInt32 domain whose positions a result holds; other domains are refused.
std::uint32_t PositionDomainLower(const AbstrDataItem* item) {
    return LowerBoundOf(checked_domain<UInt32>(item));
}

template <typename P>
class ConnectPointOperator final : public BinaryOperator {
public:
    using T = typename P::field_type;

    ConnectPointOperator()
        : BinaryOperator(ConnectGroup(), DataArray<UInt32>::GetStaticClass(), DataArray<P>::GetStaticClass(),
                         DataArray<P>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* dst = ArgDataItem(args, 0);
        const AbstrDataItem* src = ArgDataItem(args, 1);
        const std::uint32_t lower = PositionDomainLower(dst);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(src->GetAbstrDomainUnit(), dst->GetAbstrDomainUnit(), VC_Single));
        if (!mustCalc)
            return true;
        auto* res = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock dstLock(dst, true), srcLock(src, true);
        std::span<const P> destinations = WholeRead<P>(dst);
        std::span<const P> sources = WholeRead<P>(src);
        // Points of units that lie differently are compared in the coordinates at the end of their projections.
        std::vector<P> worldDestinations, worldSources;
        if (unit_coordinates::Between(src, "sources", dst, "destinations")) {
            worldDestinations =
                unit_coordinates::Mapped<P>(destinations, unit_coordinates::ToWorld(dst->GetAbstrValuesUnit()));
            worldSources = unit_coordinates::Mapped<P>(sources, unit_coordinates::ToWorld(src->GetAbstrValuesUnit()));
            destinations = worldDestinations;
            sources = worldSources;
        }
        DataWriteLock lock(res, DwlType::CalcResult);
        const std::span<UInt32> out = WholeWrite<UInt32>(res);
        std::fill(out.begin(), out.end(), UNDEFINED_VALUE<UInt32>());
        if (destinations.empty() || sources.empty()) {
            lock.Commit();
            return true;
        }
        RefuseDuplicates(destinations);
        // Each destination is an item of one point.
        std::vector<std::span<const P>> items(destinations.size());
        for (std::size_t i = 0; i != items.size(); ++i)
            items[i] = destinations.subspan(i, 1);
        const BoxQuadTree<T> tree(items);
        // Sources are independent: they are searched in the order of a curve through the tree's box, so that
        // neighbouring searches meet the same cells, and blocks of them run in parallel over the read-only tree.
        const std::vector<std::uint32_t> order = CurveOrder(sources, tree.RootBox());
        constexpr std::size_t block = 16384;
        const tile_id nrBlocks = tile_id((order.size() + block - 1) / block);
        parallel_tileloop(nrBlocks, [&](tile_id b) {
            const std::size_t end = std::min(order.size(), (std::size_t(b) + 1) * block);
            for (std::size_t k = std::size_t(b) * block; k != end; ++k) {
                const std::uint32_t i = order[k];
                const std::uint32_t nearest =
                    FindNearestPoint<T>(sources[i], tree, [&](std::uint32_t item) { return destinations[item]; });
                if (nearest != BoxQuadTree<T>::c_None)
                    out[i] = lower + nearest;
            }
        });
        lock.Commit();
        return true;
    }

private:
    /// The defined sources in the order of their cell on a Z curve of 2^16 x 2^16 cells over the box.
    static std::vector<std::uint32_t> CurveOrder(std::span<const P> sources, const Box<P>& box) {
        const double f0 = box.lower.first, s0 = box.lower.second;
        const double fScale = 65535.0 / std::max(double(box.upper.first) - f0, 1e-300);
        const double sScale = 65535.0 / std::max(double(box.upper.second) - s0, 1e-300);
        auto cell = [](double v) { return std::uint64_t(v > 0 ? (v < 65535.0 ? v : 65535.0) : 0.0); };
        auto spread = [](std::uint64_t v) {
            v = (v | (v << 8)) & 0x00FF00FFull;
            v = (v | (v << 4)) & 0x0F0F0F0Full;
            v = (v | (v << 2)) & 0x33333333ull;
            return (v | (v << 1)) & 0x55555555ull;
        };
        std::vector<std::uint32_t> order;
        order.reserve(sources.size());
        for (std::uint32_t i = 0; i != std::uint32_t(sources.size()); ++i)
            if (IsDefined(sources[i]))
                order.push_back(i);
        // A stable sort of positions in their own order: sources of the same cell stay in that order.
        sorting::RadixSorter<std::uint32_t>().Sort(order, [&](std::uint32_t i) {
            const P& p = sources[i];
            return std::uint32_t((spread(cell((double(p.first) - f0) * fScale)) << 1) |
                                 spread(cell((double(p.second) - s0) * sScale)));
        });
        return order;
    }

    static void RefuseDuplicates(std::span<const P> destinations) {
        std::vector<P> sorted(destinations.begin(), destinations.end());
        std::sort(sorted.begin(), sorted.end(), [](const P& a, const P& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        const auto same = [](const P& a, const P& b) { return a.first == b.first && a.second == b.second; };
        if (std::adjacent_find(sorted.begin(), sorted.end(), same) != sorted.end())
            ConnectGroup().throwOperError("Multiple destinations with the same location found");
    }
};

template <typename P>
class ConnectInfoOperator final : public BinaryOperator {
public:
    using T = typename P::field_type;

    ConnectInfoOperator()
        : BinaryOperator(ConnectInfoGroup(), TreeItem::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass(),
                         DataArray<P>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arcs = ArgDataItem(args, 0);
        const AbstrDataItem* points = ArgDataItem(args, 1);
        const std::uint32_t arcLower = PositionDomainLower(arcs);
        TreeItem* root = result.GetOld() ? result.GetOld() : TreeItem::CreateCacheRoot();
        const AbstrUnit* domain = points->GetAbstrDomainUnit();
        static const ItemName s_Names[6] = {"dist", "ArcID", "CutPoint", "InArc", "InSegm", "SegmID"};
        const AbstrUnit* valuesUnits[6] = {Unit<Float64>::GetStaticClass()->CreateDefault(),
                                           arcs->GetAbstrDomainUnit(),
                                           points->GetAbstrValuesUnit(),
                                           Unit<Bool>::GetStaticClass()->CreateDefault(),
                                           Unit<Bool>::GetStaticClass()->CreateDefault(),
                                           Unit<UInt32>::GetStaticClass()->CreateDefault()};
        AbstrDataItem* items[6];
        for (int i = 0; i != 6; ++i) {
            items[i] = CreateDataItem(root, s_Names[i], domain, valuesUnits[i], VC_Single);
            KEL_PRECONDITION(items[i]);
        }
        AdoptWithSubItems(result, root);
        if (!mustCalc)
            return true;
        DataReadLock arcLock(arcs, true), pointLock(points, true);
        const auto& arcData = WholeRead<seq_vector<P>>(arcs);
        std::span<const P> pts = WholeRead<P>(points);
        // Points of a unit that lies differently are searched where they lie in the arcs' coordinates, and their
        // cut points are given back in their own.
        const std::optional<Transformation<double>> toArcs = unit_coordinates::Between(points, "points", arcs, "arcs");
        std::vector<P> mapped;
        if (toArcs) {
            mapped = unit_coordinates::Mapped<P>(pts, *toArcs);
            pts = mapped;
        }
        std::vector<DataWriteLock> locks;
        for (AbstrDataItem* item : items)
            locks.emplace_back(item, DwlType::CalcResult);
        const std::span<Float64> dist = WholeWrite<Float64>(items[0]);
        const std::span<UInt32> arcId = WholeWrite<UInt32>(items[1]);
        const std::span<P> cut = WholeWrite<P>(items[2]);
        auto inArc = WholeWrite<Bool>(items[3]);
        auto inSegm = WholeWrite<Bool>(items[4]);
        const std::span<UInt32> segment = WholeWrite<UInt32>(items[5]);
        const bool noArcs = arcData.size() == 0;
        // Without arcs every point is at the largest distance; otherwise a point without a location is undefined.
        std::fill(dist.begin(), dist.end(), noArcs ? std::numeric_limits<Float64>::max() : UNDEFINED_VALUE<Float64>());
        std::fill(arcId.begin(), arcId.end(), UNDEFINED_VALUE<UInt32>());
        std::fill(cut.begin(), cut.end(), UNDEFINED_VALUE<P>());
        std::fill(segment.begin(), segment.end(), UNDEFINED_VALUE<UInt32>());
        for (SizeT i = 0; i != SizeT(pts.size()); ++i) {
            inArc[i] = Bool(false);
            inSegm[i] = Bool(false);
        }
        if (!noArcs) {
            const BoxQuadTree<T> tree(arcData);
            for (SizeT i = 0; i != SizeT(pts.size()); ++i) {
                if (!IsDefined(pts[i]))
                    continue;
                const auto r =
                    FindNearestArc<T>(pts[i], tree, [&](std::uint32_t a) { return PointsOf<P>(arcData[a]); });
                if (!r.found)
                    continue;
                dist[i] = r.radius;
                arcId[i] = arcLower + r.arc;
                cut[i] = toArcs ? unit_coordinates::Mapped<P>(std::span<const P>(&r.cut, 1),
                                                              unit_coordinates::Inverse(*toArcs))[0]
                                : r.cut;
                inArc[i] = Bool(r.cutInside);
                inSegm[i] = Bool(r.insertVertex);
                segment[i] = UInt32(r.segment);
            }
        }
        for (DataWriteLock& lock : locks)
            lock.Commit();
        root->SetDataInMem();
        return true;
    }
};

struct ConnectOperators {
    FastConnectOperator<DPoint> arcsDouble;
    ConnectPointOperator<DPoint> pointsDouble;
    FastConnectOperator<FPoint> arcsFloat;
    ConnectPointOperator<FPoint> pointsFloat;
    ConnectInfoOperator<DPoint> infoDouble;
    ConnectInfoOperator<FPoint> infoFloat;
};

const ConnectOperators s_ConnectOperators;

} // namespace

} // namespace kel
