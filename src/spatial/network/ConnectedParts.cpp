// connected_parts(first, second): a new unit with one element per connected part of a link network, whatever the
// direction of the links, and its sub-item PartNr with the part of every node. Parts are numbered from 0 in the
// order of their lowest node; a node without valid links is a part of its own. Both arguments must share the very
// same domain and values unit objects.
#include "core/errors/KelException.h"
#include "operators/element/OperArgs.h"
#include "spatial/network/NetworkArgs.h"
#include "spatial/network/TraceBackForest.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/units/UnitClass.h"

#include <algorithm>

namespace kel {

namespace {

using namespace network;

CommonOperGroup& ConnectedPartsGroup() {
    static CommonOperGroup group("connected_parts");
    return group;
}

class ConnectedPartsOperator final : public BinaryOperator {
public:
    ConnectedPartsOperator()
        : BinaryOperator(ConnectedPartsGroup(), Unit<UInt32>::GetStaticClass(), DataArray<UInt32>::GetStaticClass(),
                         DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const Unit<UInt32>* links = checked_domain<UInt32>(ArgTreeItem(args, 0));
        const AbstrDataItem* first = ArgDataItem(args, 0);
        const AbstrDataItem* second = ArgDataItem(args, 1);
        if (links != checked_domain<UInt32>(second))
            throwCheckFailed(__FILE__, __LINE__, "e == checked_domain<EdgeType>(arg2A)");
        const AbstrUnit* nodes = first->GetAbstrValuesUnit();
        if (nodes != second->GetAbstrValuesUnit())
            throwCheckFailed(__FILE__, __LINE__, "v == arg2->GetValuesUnit()");
        AbstrUnit* parts = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        static const ItemName s_PartNr("PartNr");
        AbstrDataItem* partNr = CreateDataItem(parts, s_PartNr, nodes, parts, VC_Single);
        if (!partNr)
            throwCheckFailed(__FILE__, __LINE__, "resSub");
        AdoptWithSubItems(result, parts);
        if (!mustCalc)
            return true;
        DataReadLock l1(first, true), l2(second, true);
        const std::uint32_t lower = LowerBoundOf(nodes);
        std::vector<std::uint32_t> fromStore, toStore;
        const auto from = ValuePositions(WholeRead<UInt32>(first), lower, fromStore);
        const auto to = ValuePositions(WholeRead<UInt32>(second), lower, toStore);
        std::uint32_t nrParts = 0;
        const std::vector<std::uint32_t> part = ConnectedParts(from, to, CountOf(nodes), nrParts);
        DataWriteLock lock(partNr, DwlType::CalcResult);
        const std::span<UInt32> out = WholeWrite<UInt32>(partNr);
        std::copy(part.begin(), part.end(), out.begin());
        parts->SetCount(nrParts);
        lock.Commit();
        return true;
    }
};

const ConnectedPartsOperator s_ConnectedPartsOperator;

} // namespace

} // namespace kel
