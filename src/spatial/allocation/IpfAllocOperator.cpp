// ipf_alloc(typeNames, landUnits, suitabilities, typePartitioning, partitioningNames, atomicRegions, minClaims,
// maxClaims, threshold, unused): the interface of an allocation by iterative proportional fitting. It checks its
// arguments, makes landuse, status, shadow_prices and total_allocated, and logs its stages; it fits nothing, so
// every cell of landuse holds 255 (no type) and status the undefined text.
#include "spatial/allocation/AllocationArgs.h"

#include "core/errors/DebugStream.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

constexpr oper_arg_policy p1 = oper_arg_policy::calc_as_result;
constexpr oper_arg_policy p3 = oper_arg_policy::calc_always;
constexpr oper_arg_policy p13 =
    oper_arg_policy::calc_as_result | oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree;
// Entry i governs argument i, counted from 0, so this array, the count 10 in the group and the
// class list in the constructor have to change together. For example, p13 at position 5 goes with
// the unit whose subitem UnionData is looked up in CreateResult.
constexpr oper_arg_policy s_IpfAllocArgPolicies[10] = {p3, p1, p13, p3, p3, p13, p13, p13, p1, p13};

// A function-local static is built on first use, so the group exists when the operator object at
// namespace scope hands it to its base.
SpecialOperGroup& IpfAllocGroup() {
    static SpecialOperGroup group("ipf_alloc", 10, s_IpfAllocArgPolicies, oper_policy::none);
    return group;
}

// T sets only the class of argument 8, the threshold; landuse is written as UInt8 whatever T is.
template <typename T>
class IterativeProportionalFittingOperator final : public FixedArityOperator<10> {
public:
    IterativeProportionalFittingOperator()
        : FixedArityOperator<10>(IpfAllocGroup(), TreeItem::GetStaticClass(),
                                 {DataArray<SharedStr>::GetStaticClass(), AbstrUnit::GetStaticClass(),
                                  TreeItem::GetStaticClass(), DataArray<UInt8>::GetStaticClass(),
                                  DataArray<SharedStr>::GetStaticClass(), Unit<UInt16>::GetStaticClass(),
                                  TreeItem::GetStaticClass(), TreeItem::GetStaticClass(),
                                  DataArray<T>::GetStaticClass(), TreeItem::GetStaticClass()}) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* typeUnit = LandUseTypeUnit(ArgTreeItem(args, 0));
        // The returned item is dropped, as the call is made for its check. It comes before SetNew,
        // so a throw here leaves result without a new root.
        CheckedDataItem(ArgTreeItem(args, 5)->GetConstSubTreeItemByID(TokenID("UnionData")));
        // A root from an earlier call is kept, so one call with mustCalc false can build the tree
        // and a later one can fill it.
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        TreeItem* root = result.GetOld();
        AbstrDataItem* landUse = CreateDataItem(root, TokenID("landuse"), ArgUnit(args, 1), typeUnit);
        AbstrDataItem* status =
            CreateDataItem(root, TokenID("status"), DefaultUnitOf<Void>(), DefaultUnitOf<SharedStr>());
        root->CreateItem(TokenID("shadow_prices"));
        root->CreateItem(TokenID("total_allocated"));
        if (!mustCalc)
            return true;
        const SharedStr statusText = UNDEFINED_VALUE<SharedStr>();
        reportD(SeverityTypeID::ST_MajorTrace, "IpfAlloc: Prepare started");
        reportD(SeverityTypeID::ST_MajorTrace, "IpfAlloc: Prepare completed with status ", "");
        reportD(SeverityTypeID::ST_MajorTrace, "IpfAlloc: Solve started");
        // The data object is reached through this lock, which therefore has to outlive the tile
        // loop. The UInt8 cast below relies on typeUnit having UInt8 values.
        DataWriteLock lock(landUse, DwlType::CalcResult);
        WriteStatusText(status, statusText);
        // Nothing is fitted: every land unit has no type, rather than type 0.
        auto* values = debug_valcast<UInt8>(lock.operator->());
        // Tiles are counted on argument 1 because that unit is the domain of landuse; Commit waits
        // until the last tile is written.
        for (tile_id t = 0; t != ArgUnit(args, 1)->GetNrTiles(); ++t)
            for (UInt8& k : values->GetDataWrite(t))
                k = 255;
        lock.Commit();
        return true;
    }
};

const IterativeProportionalFittingOperator<Int32> s_IpfAlloc;

} // namespace

} // namespace kel
