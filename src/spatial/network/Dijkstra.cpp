// The shortest-path operators over link networks: from start nodes to every node (with the link that enters each
// node, the sub-item TraceBack), and between origin and destination zones (a full matrix, or the list of pairs
// reached below a maximum). Both bind the search of ShortestPaths.h to items; the search itself knows nothing of
// them.
//
// Kept as users rely on it: a node that no path reaches holds the largest finite value of the impedance type, not
// the undefined value; the limit and mass of the limitmass forms are accepted but not applied. The maximum of the
// node forms of dijkstra_maxdist is one value and cuts the search off as the zone forms' maximum does: a node is
// reached only below it. Link impedances must not be negative; start and end impedances may be.
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/Settings.h"
#include "operators/element/OperArgs.h"
#include "spatial/network/NetworkArgs.h"
#include "spatial/network/ShortestPaths.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <tuple>

namespace kel {

namespace {

using namespace network;

/// The variant bits of an operator instance.
enum DijkstraFlags : unsigned {
    DF_Directed = 0x00,
    DF_BothWays = 0x01,  ///< links lead both ways
    DF_MaxDist = 0x02,   ///< one more argument: a maximum impedance
    DF_LimitMass = 0x04, ///< two more arguments: a limit per origin zone and a mass per destination zone
    DF_StartImp = 0x08,  ///< node forms: an impedance per start point
};

struct DijkstraGroups {
    CommonOperGroup dijkstra{"dijkstra"};
    CommonOperGroup directed{"dijkstra_directed"};
    CommonOperGroup maxdist{"dijkstra_maxdist"};
    CommonOperGroup maxdistDirected{"dijkstra_maxdist_directed"};
    CommonOperGroup od{"dijkstra_od"};
    CommonOperGroup odDirected{"dijkstra_od_directed"};
    CommonOperGroup odMaxdist{"dijkstra_od_maxdist"};
    CommonOperGroup odMaxdistDirected{"dijkstra_od_maxdist_directed"};
    CommonOperGroup odLimitmass{"dijkstra_od_limitmass"};
    CommonOperGroup odLimitmassDirected{"dijkstra_od_limitmass_directed"};
};

DijkstraGroups& Groups() {
    static DijkstraGroups groups;
    return groups;
}

/// The link network of arguments 1 to 3: impedance, first and second node, their units, and the positions.
template <typename T>
struct LinkNetwork {
    const Unit<UInt32>* links;
    const AbstrDataItem* impedance;
    const AbstrDataItem* first;
    const AbstrDataItem* second;
    const AbstrUnit* nodes;

    explicit LinkNetwork(const ArgSeqType& args)
        : links(checked_domain<UInt32>(ArgTreeItem(args, 0))), impedance(ArgDataItem(args, 0)),
          first(ArgDataItem(args, 1)), second(ArgDataItem(args, 2)), nodes(first->GetAbstrValuesUnit()) {
        links->UnifyDomain(first->GetAbstrDomainUnit(), UM_Throw);
        links->UnifyDomain(second->GetAbstrDomainUnit(), UM_Throw);
        nodes->UnifyDomain(second->GetAbstrValuesUnit(), UM_Throw);
    }

    /// Reads and checks the arrays and builds the adjacency; the caller holds read locks on the three items.
    Adjacency<T> Build(bool bothWays) const {
        const std::span<const T> imp = WholeRead<T>(impedance);
        RefuseUndefined(impedance, 1, imp);
        RefuseNegative(impedance, 1, imp);
        const std::uint32_t nodeCount = CountOf(nodes);
        const std::uint32_t lower = LowerBoundOf(nodes);
        std::vector<std::uint32_t> fromStore, toStore;
        const auto from = ValuePositions(WholeRead<UInt32>(first), lower, fromStore);
        RefuseOutOfRange(first, 2, from, nodeCount);
        const auto to = ValuePositions(WholeRead<UInt32>(second), lower, toStore);
        RefuseOutOfRange(second, 3, to, nodeCount);
        return BuildAdjacency<T>(from, to, imp, nodeCount, bothWays);
    }
};

/// Positions of node numbers of a point set, the argument at `position`, checked against the node count.
std::span<const std::uint32_t> NodePositions(const AbstrDataItem* item, unsigned position, const AbstrUnit* nodes,
                                             std::vector<std::uint32_t>& store) {
    const auto positions = ValuePositions(WholeRead<UInt32>(item), LowerBoundOf(nodes), store);
    RefuseOutOfRange(item, position, positions, CountOf(nodes));
    return positions;
}

template <typename T>
std::span<const T> DefinedValues(const AbstrDataItem* item, unsigned position) {
    const std::span<const T> values = WholeRead<T>(item);
    RefuseUndefined(item, position, values);
    return values;
}

/// The cut-off of a node search from the maximum-impedance argument: its one defined value. A maximum per
/// element of some unit would leave open which element limits the one search from all start points.
template <typename T>
T SingleMaximum(const AbstrDataItem* item, unsigned position) {
    const std::span<const T> values = DefinedValues<T>(item, position);
    if (values.size() != 1)
        RefuseArgument(item, position,
                       mySSPrintF("the maximum impedance must be one value, not %d", int(values.size())).c_str());
    return values.front();
}

/// The arguments of the node forms after the three of the link network: the start nodes, then the optional ones.
enum NodeArg : arg_index {
    NA_Start = 3,
    NA_Optional, ///< the impedance per start point (DF_StartImp), then the maximum (DF_MaxDist)
};

/// From start nodes to every node: the least impedance and the link that enters each node.
template <typename T>
class DijkstraOperator final : public VarOperator {
public:
    DijkstraOperator(AbstrOperGroup& group, unsigned flags)
        : VarOperator(group, DataArray<T>::GetStaticClass(),
                      NA_Optional + ((flags & DF_StartImp) ? 1 : 0) + ((flags & DF_MaxDist) ? 1 : 0)),
          m_Flags(flags) {
        SetArgClass(0, DataArray<T>::GetStaticClass());
        for (arg_index i = 1; i != NA_Optional; ++i)
            SetArgClass(i, DataArray<UInt32>::GetStaticClass());
        for (arg_index i = NA_Optional; i != GetNrArguments(); ++i)
            SetArgClass(i, DataArray<T>::GetStaticClass());
    }

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const LinkNetwork<T> net(args);
        const AbstrDataItem* start = ArgDataItem(args, NA_Start);
        net.nodes->UnifyDomain(start->GetAbstrValuesUnit(), UM_Throw);
        const AbstrDataItem* startImp = (m_Flags & DF_StartImp) ? ArgDataItem(args, NA_Optional) : nullptr;
        const AbstrDataItem* maxImp =
            (m_Flags & DF_MaxDist) ? ArgDataItem(args, NA_Optional + (startImp ? 1 : 0)) : nullptr;
        const AbstrUnit* impValues = net.impedance->GetAbstrValuesUnit();
        if (startImp) {
            start->GetAbstrDomainUnit()->UnifyDomain(startImp->GetAbstrDomainUnit(), UM_Throw);
            impValues->UnifyValues(startImp->GetAbstrValuesUnit(), UM_Throw);
        }
        auto* res = result.GetOld() ? static_cast<AbstrDataItem*>(result.GetOld())
                                    : CreateCacheDataItem(net.nodes, impValues, VC_Single);
        AbstrDataItem* trBck = CreateDataItem(res, TraceBackName(), net.nodes, net.links, VC_Single);
        KEL_PRECONDITION(trBck);
        AdoptWithSubItems(result, res);
        if (!mustCalc)
            return true;

        DataReadLock l1(net.impedance, true), l2(net.first, true), l3(net.second, true), l4(start, true);
        std::optional<DataReadLock> l5;
        if (startImp)
            l5.emplace(startImp, true);
        std::optional<DataReadLock> l6;
        if (maxImp)
            l6.emplace(maxImp, true);
        const Adjacency<T> adj = net.Build(m_Flags & DF_BothWays);
        std::vector<std::uint32_t> startStore;
        const auto starts = NodePositions(start, NA_Start + 1, net.nodes, startStore);
        const std::span<const T> startValues =
            startImp ? DefinedValues<T>(startImp, NA_Optional + 1) : std::span<const T>();
        const T cutoff = maxImp ? SingleMaximum<T>(maxImp, NA_Optional + (startImp ? 2 : 1)) : Unreached<T>();

        DataWriteLock resLock(res, DwlType::CalcResult);
        DataWriteLock trLock(trBck, DwlType::CalcResult);
        const std::span<T> dist = WholeWrite<T>(res);
        const std::span<UInt32> back = WholeWrite<UInt32>(trBck);
        std::fill(dist.begin(), dist.end(), Unreached<T>());
        std::fill(back.begin(), back.end(), c_NoLink);
        const std::uint32_t linkLower = LowerBoundOf(net.links);

        DijkstraHeap<T> heap(dist, cutoff);
        for (std::size_t p = 0; p != starts.size(); ++p)
            if (heap.Insert(starts[p], startImp ? sum_t<T>(startValues[p]) : sum_t<T>(0)))
                back[starts[p]] = c_NoLink;
        SearchFrom(heap, adj, [&](std::uint32_t n, std::uint32_t link) { back[n] = linkLower + link; });
        resLock.Commit();
        trLock.Commit();
        return true;
    }

private:
    unsigned m_Flags;
};

/// The node and zone positions of the origin or the destination points.
struct PointPositions {
    std::vector<std::uint32_t> nodeStore, zoneStore;
    std::span<const std::uint32_t> node, zone;
};

/// The arguments of the zone forms after the three of the link network: node, impedance and zone per origin
/// point, the same per destination point, then the optional ones.
enum MatrArg : arg_index {
    MA_OrgNode = 3,
    MA_OrgImp,
    MA_OrgZone,
    MA_DstNode,
    MA_DstImp,
    MA_DstZone,
    MA_Optional, ///< the maximum impedance (DF_MaxDist), then the limit and the mass (DF_LimitMass)
};
constexpr arg_index c_MaxMatrArgs = MA_Optional + 3;

/// Blocks of origin zones searched in parallel: enough to keep every thread busy when zones differ in cost.
constexpr std::uint32_t c_MaxSearchBlocks = 64;
/// The least time between two progress messages.
constexpr std::chrono::seconds c_ProgressInterval{5};

/// Impedances between origin and destination zones: every zone pair as a matrix, or the pairs reached below the
/// cut-off as a list with their zones.
template <typename T>
class DijkstraMatrOperator final : public VarOperator {
public:
    DijkstraMatrOperator(AbstrOperGroup& group, unsigned flags)
        : VarOperator(group, Unit<UInt32>::GetStaticClass(),
                      MA_Optional + ((flags & DF_MaxDist) ? 1 : 0) + ((flags & DF_LimitMass) ? 2 : 0)),
          m_Flags(flags) {
        for (arg_index i = 0; i != GetNrArguments(); ++i)
            SetArgClass(i, DataArray<UInt32>::GetStaticClass());
        for (arg_index i : {arg_index(0), arg_index(MA_OrgImp), arg_index(MA_DstImp)})
            SetArgClass(i, DataArray<T>::GetStaticClass());
        for (arg_index i = MA_Optional; i != GetNrArguments(); ++i)
            SetArgClass(i, DataArray<T>::GetStaticClass());
    }

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const LinkNetwork<T> net(args);
        Args a{};
        for (arg_index i = MA_OrgNode; i != GetNrArguments(); ++i)
            a[i] = ArgDataItem(args, i);
        UnifyArguments(net, a);

        const bool pairs = ListsPairs();
        static const ItemName s_Impedance("Impedance"), s_SrcZones("SrcZones"), s_DstZones("DstZones");
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        AbstrDataItem* impItem =
            CreateDataItem(unit, s_Impedance, unit, net.impedance->GetAbstrValuesUnit(), VC_Single);
        KEL_PRECONDITION(impItem);
        AbstrDataItem* srcItem =
            pairs ? CreateDataItem(unit, s_SrcZones, unit, a[MA_OrgZone]->GetAbstrValuesUnit(), VC_Single) : nullptr;
        AbstrDataItem* dstItem =
            pairs ? CreateDataItem(unit, s_DstZones, unit, a[MA_DstZone]->GetAbstrValuesUnit(), VC_Single) : nullptr;
        AdoptWithSubItems(result, unit);
        if (!mustCalc)
            return true;
        Calculate(net, a, unit, impItem, srcItem, dstItem);
        return true;
    }

private:
    /// The argument items by position; those of the link network and the absent optional ones stay null.
    using Args = std::array<const AbstrDataItem*, c_MaxMatrArgs>;

    /// Whether the result lists the zone pairs reached below a cut-off, rather than the full matrix.
    bool ListsPairs() const { return (m_Flags & (DF_MaxDist | DF_LimitMass)) != 0; }
    const AbstrDataItem* MaxImpedance(const Args& a) const { return (m_Flags & DF_MaxDist) ? a[MA_Optional] : nullptr; }

    /// Checks the units of the point and zone arguments against the network and against each other.
    void UnifyArguments(const LinkNetwork<T>& net, const Args& a) const {
        const AbstrUnit* impValues = net.impedance->GetAbstrValuesUnit();
        for (arg_index i : {arg_index(MA_OrgNode), arg_index(MA_DstNode)})
            net.nodes->UnifyDomain(a[i]->GetAbstrValuesUnit(), UM_Throw);
        for (arg_index i : {arg_index(MA_OrgNode), arg_index(MA_DstNode)}) {
            a[i]->GetAbstrDomainUnit()->UnifyDomain(a[i + 1]->GetAbstrDomainUnit(), UM_Throw);
            a[i]->GetAbstrDomainUnit()->UnifyDomain(a[i + 2]->GetAbstrDomainUnit(), UM_Throw);
            impValues->UnifyValues(a[i + 1]->GetAbstrValuesUnit(), UM_Throw);
        }
        const AbstrUnit* srcZones = a[MA_OrgZone]->GetAbstrValuesUnit();
        const AbstrUnit* dstZones = a[MA_DstZone]->GetAbstrValuesUnit();
        const AbstrDataItem* maxImp = MaxImpedance(a);
        if (maxImp) {
            srcZones->UnifyDomain(maxImp->GetAbstrDomainUnit(), UM_Throw);
            impValues->UnifyValues(maxImp->GetAbstrValuesUnit(), UM_Throw);
        }
        if (m_Flags & DF_LimitMass) {
            const arg_index limit = maxImp ? MA_Optional + 1 : MA_Optional;
            a[limit]->GetAbstrValuesUnit()->UnifyValues(a[limit + 1]->GetAbstrValuesUnit(), UM_None);
            srcZones->UnifyDomain(a[limit]->GetAbstrDomainUnit(), UM_Throw);
            dstZones->UnifyDomain(a[limit + 1]->GetAbstrDomainUnit(), UM_Throw);
        }
    }

    /// Runs one search per origin zone and writes the matrix, or the pairs, into the result items.
    void Calculate(const LinkNetwork<T>& net, const Args& a, AbstrUnit* unit, AbstrDataItem* impItem,
                   AbstrDataItem* srcItem, AbstrDataItem* dstItem) const {
        const AbstrUnit* srcZones = a[MA_OrgZone]->GetAbstrValuesUnit();
        const AbstrUnit* dstZones = a[MA_DstZone]->GetAbstrValuesUnit();
        const bool pairs = ListsPairs();
        const AbstrDataItem* maxImp = MaxImpedance(a);
        std::vector<DataReadLock> locks;
        locks.emplace_back(net.impedance, true);
        locks.emplace_back(net.first, true);
        locks.emplace_back(net.second, true);
        for (arg_index i = MA_OrgNode; i != MA_Optional; ++i)
            locks.emplace_back(a[i], true);
        if (maxImp)
            locks.emplace_back(maxImp, true);

        const Adjacency<T> adj = net.Build(m_Flags & DF_BothWays);
        PointPositions org, dst;
        org.node = NodePositions(a[MA_OrgNode], MA_OrgNode + 1, net.nodes, org.nodeStore);
        const std::span<const T> orgImp = DefinedValues<T>(a[MA_OrgImp], MA_OrgImp + 1);
        org.zone = NodePositions(a[MA_OrgZone], MA_OrgZone + 1, srcZones, org.zoneStore);
        dst.node = NodePositions(a[MA_DstNode], MA_DstNode + 1, net.nodes, dst.nodeStore);
        const std::span<const T> dstImp = DefinedValues<T>(a[MA_DstImp], MA_DstImp + 1);
        dst.zone = NodePositions(a[MA_DstZone], MA_DstZone + 1, dstZones, dst.zoneStore);
        const std::uint32_t nrSrc = CountOf(srcZones);
        const std::uint32_t nrDst = CountOf(dstZones);
        const std::span<const T> maxValues = maxImp ? WholeRead<T>(maxImp) : std::span<const T>();

        std::vector<std::uint32_t> zoneBegin, order;
        GroupByZone(org.zone, nrSrc, zoneBegin, order);
        std::vector<std::vector<Found>> found(pairs ? nrSrc : 0);
        std::optional<DataWriteLock> impLock;
        std::span<T> matrix;
        if (!pairs) {
            unit->SetCount(CheckedCount(std::uint64_t(nrSrc) * nrDst));
            impLock.emplace(impItem, DwlType::CalcResult);
            matrix = WholeWrite<T>(impItem);
            std::fill(matrix.begin(), matrix.end(), Unreached<T>());
        }

        // One search per origin zone that has points; blocks of zones run in parallel.
        const ZonePoints<T> zonePoints{zoneBegin, order, org.node, orgImp, dst.node, dst.zone, dstImp};
        const auto started = std::chrono::steady_clock::now();
        std::atomic<std::int64_t> lastReport{0};
        auto searchZones = [&](std::uint32_t zBegin, std::uint32_t zEnd) {
            ZoneSearch<T> search(adj, zonePoints);
            std::vector<T> target(pairs ? nrDst : 0);
            for (std::uint32_t z = zBegin; z != zEnd; ++z) {
                if (zoneBegin[z] == zoneBegin[z + 1])
                    continue;
                const T cutoff = maxImp ? maxValues[z] : Unreached<T>();
                const std::span<T> row = pairs ? std::span<T>(target) : matrix.subspan(std::size_t(z) * nrDst, nrDst);
                search.Search(z, cutoff, row);
                if (pairs)
                    for (std::uint32_t k = 0; k != nrDst; ++k)
                        if (row[k] < cutoff)
                            found[z].push_back({k, row[k]});
                ReportProgress(started, lastReport, z, nrSrc);
            }
        };
        const std::uint32_t chunks = IsMultiThreaded() ? std::min(nrSrc, c_MaxSearchBlocks) : std::min(nrSrc, 1u);
        parallel_tileloop(chunks, [&](tile_id c) {
            searchZones(std::uint32_t(std::uint64_t(nrSrc) * c / chunks),
                        std::uint32_t(std::uint64_t(nrSrc) * (c + 1) / chunks));
        });

        if (!pairs) {
            // NOLINTNEXTLINE(bugprone-unchecked-optional-access): the matrix form made the lock above
            impLock->Commit();
            return;
        }
        WritePairs(unit, found, impItem, srcItem, dstItem);
    }

    /// A zone pair reached below the cut-off: the destination zone and the impedance.
    struct Found {
        std::uint32_t zone;
        T value;
    };

    /// The pairs in ascending origin and destination zone, as values of the zone units.
    static void WritePairs(AbstrUnit* unit, const std::vector<std::vector<Found>>& found, AbstrDataItem* impItem,
                           AbstrDataItem* srcItem, AbstrDataItem* dstItem) {
        std::uint64_t total = 0;
        for (const auto& f : found)
            total += f.size();
        unit->SetCount(CheckedCount(total));
        DataWriteLock impW(impItem, DwlType::CalcResult), srcW(srcItem, DwlType::CalcResult),
            dstW(dstItem, DwlType::CalcResult);
        const std::span<T> imp = WholeWrite<T>(impItem);
        const std::span<UInt32> src = WholeWrite<UInt32>(srcItem);
        const std::span<UInt32> dst = WholeWrite<UInt32>(dstItem);
        const std::uint32_t srcLower = LowerBoundOf(srcItem->GetAbstrValuesUnit());
        const std::uint32_t dstLower = LowerBoundOf(dstItem->GetAbstrValuesUnit());
        std::size_t i = 0;
        for (std::uint32_t z = 0; z != std::uint32_t(found.size()); ++z)
            for (const Found& f : found[z]) {
                imp[i] = f.value;
                src[i] = srcLower + z;
                dst[i] = dstLower + f.zone;
                ++i;
            }
        impW.Commit();
        srcW.Commit();
        dstW.Commit();
    }

    /// At most one progress message per interval.
    static void ReportProgress(std::chrono::steady_clock::time_point started, std::atomic<std::int64_t>& last,
                               std::uint32_t zone, std::uint32_t zones) {
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        std::int64_t seen = last.load();
        if (now >= seen + c_ProgressInterval.count() && last.compare_exchange_strong(seen, now))
            reportF(SeverityTypeID::ST_MajorTrace, "DijkstraMatr %s %d of %d sources", "Filling", zone, zones);
    }

    unsigned m_Flags;
};

/// The sixteen instances of one impedance type, in the order in which they are tried last to first.
template <typename T>
struct DijkstraOperators {
    DijkstraOperator<T> node{Groups().dijkstra, DF_BothWays};
    DijkstraOperator<T> nodeDirected{Groups().directed, DF_Directed};
    DijkstraOperator<T> nodeMax{Groups().maxdist, DF_BothWays | DF_MaxDist};
    DijkstraOperator<T> nodeMaxDirected{Groups().maxdistDirected, DF_MaxDist};
    DijkstraOperator<T> nodeStart{Groups().dijkstra, DF_BothWays | DF_StartImp};
    DijkstraOperator<T> nodeStartDirected{Groups().directed, DF_StartImp};
    DijkstraOperator<T> nodeStartMax{Groups().maxdist, DF_BothWays | DF_StartImp | DF_MaxDist};
    DijkstraOperator<T> nodeStartMaxDirected{Groups().maxdistDirected, DF_StartImp | DF_MaxDist};
    DijkstraMatrOperator<T> matr{Groups().dijkstra, DF_BothWays};
    DijkstraMatrOperator<T> matrDirected{Groups().directed, DF_Directed};
    DijkstraMatrOperator<T> od{Groups().od, DF_BothWays};
    DijkstraMatrOperator<T> odDirected{Groups().odDirected, DF_Directed};
    DijkstraMatrOperator<T> odMax{Groups().odMaxdist, DF_BothWays | DF_MaxDist};
    DijkstraMatrOperator<T> odMaxDirected{Groups().odMaxdistDirected, DF_MaxDist};
    DijkstraMatrOperator<T> odLimit{Groups().odLimitmass, DF_BothWays | DF_LimitMass};
    DijkstraMatrOperator<T> odLimitDirected{Groups().odLimitmassDirected, DF_LimitMass};
};

const DijkstraOperators<Float64> s_Float64Operators;
const DijkstraOperators<Float32> s_Float32Operators;
const DijkstraOperators<Int32> s_Int32Operators;

} // namespace

} // namespace kel
