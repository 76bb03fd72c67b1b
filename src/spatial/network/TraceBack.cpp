// trace_back(first, second, traceBack, value): per link the total of the node values whose path to the root of the
// trace-back forest runs over it. service_area(first, second, traceBack): per node the root of its tree. Both
// walk the forest of TraceBackForest.h; undefined or out-of-range numbers attach nothing, and an undefined node
// value adds nothing.
#include "operators/element/OperArgs.h"
#include "spatial/network/NetworkArgs.h"
#include "spatial/network/TraceBackForest.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace kel {

namespace {

using namespace network;

// The group lives in a function-local static, so it is built on first use: the operators
// constructed during static initialisation at the end of the file get a finished group whatever
// the initialisation order.
CommonOperGroup& TraceBackGroup() {
    static CommonOperGroup group("trace_back");
    return group;
}
CommonOperGroup& ServiceAreaGroup() {
    static CommonOperGroup group("service_area");
    return group;
}

/// The three network arguments, checked against each other, and their arrays as positions.
struct ForestArgs {
    // Links is the domain of the first argument and nodes its values unit; the other arguments are
    // checked against these two.
    const Unit<UInt32>* links;
    const AbstrUnit* nodes;
    const AbstrDataItem* first;
    const AbstrDataItem* second;
    const AbstrDataItem* back;

    // Members are initialised in declaration order, so links and nodes are taken from args and not
    // from first, which is still unset at that point.
    explicit ForestArgs(const ArgSeqType& args)
        : links(checked_domain<UInt32>(ArgTreeItem(args, 0))), nodes(ArgDataItem(args, 0)->GetAbstrValuesUnit()),
          first(ArgDataItem(args, 0)), second(ArgDataItem(args, 1)), back(ArgDataItem(args, 2)) {
        // Second must run over the same links as first, back must hold links, second must hold
        // nodes, and back must run over the nodes. A mismatch throws here, before a result item is
        // made, also when nothing is calculated.
        links->UnifyDomain(checked_domain<UInt32>(second), UM_Throw);
        links->UnifyDomain(back->GetAbstrValuesUnit(), UM_Throw);
        nodes->UnifyDomain(second->GetAbstrValuesUnit(), UM_Throw);
        nodes->UnifyDomain(checked_domain<UInt32>(back), UM_Throw);
    }

    // The forest copies its structure into vectors of its own, but back is a view that owns
    // nothing: keep this object and the read locks alive while it is used. The forest is optional
    // because it has no default constructor and is only made in Build.
    struct Forest {
        std::vector<std::uint32_t> firstStore, secondStore, backStore;
        std::span<const std::uint32_t> back;
        std::optional<TraceBackForest> forest;
    };

    /// Builds the forest; the caller holds read locks on the three items.
    void Build(Forest& f) const {
        const std::uint32_t nodeLower = LowerBoundOf(nodes);
        const auto from = ValuePositions(WholeRead<UInt32>(first), nodeLower, f.firstStore);
        const auto to = ValuePositions(WholeRead<UInt32>(second), nodeLower, f.secondStore);
        f.back = ValuePositions(WholeRead<UInt32>(back), LowerBoundOf(links), f.backStore);
        f.forest.emplace(from, to, f.back);
    }
};

template <typename T>
class TraceBackOperator final : public Operator {
public:
    TraceBackOperator()
        : Operator(TraceBackGroup(), DataArray<T>::GetStaticClass(), m_ArgClasses, 4),
          m_ArgClasses{DataArray<UInt32>::GetStaticClass(), DataArray<UInt32>::GetStaticClass(),
                       DataArray<UInt32>::GetStaticClass(), DataArray<T>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const ForestArgs net(args);
        const AbstrDataItem* value = ArgDataItem(args, 3);
        net.nodes->UnifyDomain(checked_domain<UInt32>(value), UM_Throw);
        // An item that is already there is kept; a call without mustCalc stops once the item
        // exists.
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(net.links, value->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        auto* res = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock l1(net.first, true), l2(net.second, true), l3(net.back, true), l4(value, true);
        ForestArgs::Forest f;
        net.Build(f);
        const std::span<const T> values = WholeRead<T>(value);
        // The walk adds each child's total to its parent's, so it needs a copy of the values. With
        // node 2 below 1 below root 0 and values 5, 3, 2 for nodes 0, 1, 2, link back[2] gets 2
        // and back[1] gets 3 + 2 = 5; the root's own 5 reaches no link.
        std::vector<T> total(values.size());
        std::transform(values.begin(), values.end(), total.begin(), [](T v) { return IsDefined(v) ? v : T(0); });
        DataWriteLock lock(res, DwlType::CalcResult);
        const std::span<T> out = WholeWrite<T>(res);
        // The walk writes only links that attach a node reachable from a root, so the others, such
        // as those in a ring, keep this 0.
        std::fill(out.begin(), out.end(), T(0));
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access): Build makes the forest
        AccumulateAlongForest<T>(*f.forest, f.back, std::move(total), out);
        lock.Commit();
        return true;
    }

private:
    const Class* m_ArgClasses[4];
};

class ServiceAreaOperator final : public TernaryOperator {
public:
    ServiceAreaOperator()
        : TernaryOperator(ServiceAreaGroup(), DataArray<UInt32>::GetStaticClass(), DataArray<UInt32>::GetStaticClass(),
                          DataArray<UInt32>::GetStaticClass(), DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const ForestArgs net(args);
        // The nodes are both domain and values unit, as each node gets the number of another node
        // or of itself.
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(net.nodes, net.nodes, VC_Single));
        if (!mustCalc)
            return true;
        auto* res = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock l1(net.first, true), l2(net.second, true), l3(net.back, true);
        ForestArgs::Forest f;
        net.Build(f);
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access): Build makes the forest
        const std::vector<std::uint32_t> roots = ServiceAreas(*f.forest);
        const std::uint32_t nodeLower = LowerBoundOf(net.nodes);
        DataWriteLock lock(res, DwlType::CalcResult);
        const std::span<UInt32> out = WholeWrite<UInt32>(res);
        // Roots are 0-based positions and become node numbers again: with a lower bound of 10,
        // root 3 gives 13. c_None passes unchanged, since adding 10 would wrap it to 9, which
        // looks like a number. A node without a parent is its own root.
        std::transform(roots.begin(), roots.end(), out.begin(),
                       [&](std::uint32_t r) { return r == TraceBackForest::c_None ? r : nodeLower + r; });
        lock.Commit();
        return true;
    }
};

// Constructing the members passes each operator its group; trace_back has one operator per value
// type, and its result has that same type.
struct ForestOperators {
    std::tuple<TraceBackOperator<UInt64>, TraceBackOperator<UInt32>, TraceBackOperator<UInt16>,
               TraceBackOperator<UInt8>, TraceBackOperator<Int64>, TraceBackOperator<Int32>, TraceBackOperator<Int16>,
               TraceBackOperator<Int8>, TraceBackOperator<Float32>, TraceBackOperator<Float64>>
        traceBack;
    ServiceAreaOperator serviceArea;
};

const ForestOperators s_ForestOperators;

} // namespace

} // namespace kel
