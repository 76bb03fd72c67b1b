// union(a, b, ...), union_data(domain, a, b, ...) and union_unit(u, v, ...): the values of several data items of
// one value type joined first argument first, over a new UInt32 unit ("UnionData" below it) or over a given
// domain; and the unit with as many elements as some units together.
#include "operators/element/OperArgs.h"
#include "operators/lookup/DomainPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitTiles.h"

#include <algorithm>
#include <tuple>

namespace kel {

namespace {

CommonOperGroup& UnionGroup() {
    static CommonOperGroup group("union", oper_policy::allow_extra_args);
    return group;
}
CommonOperGroup& UnionUnitGroup() {
    static CommonOperGroup group("union_unit", oper_policy::allow_extra_args);
    return group;
}
CommonOperGroup& UnionDataGroup() {
    static CommonOperGroup group("union_data", oper_policy::allow_extra_args);
    return group;
}

/// The argument at position i as a data item; another kind of item is refused on it, or by its place where it is a
/// nameless result of a rule.
const AbstrDataItem* DataArg(const ArgSeqType& args, std::size_t i) {
    const TreeItem* item = ArgTreeItem(args, i);
    if (item && !item->IsDataItem())
        RefuseArgument(item, unsigned(i + 1), "cannot be casted to type const AbstrDataItem*");
    return CheckedDataItem(item);
}

/// The values unit that the joined data items share: the first that is no default unit, else the default one.
/// The items must agree in value type and, where neither unit is a default unit, in metric and projection.
const AbstrUnit* CollectValuesUnit(const ArgSeqType& args, std::size_t first) {
    const AbstrUnit* collected = DataArg(args, first)->GetAbstrValuesUnit();
    for (std::size_t i = first + 1; i < args.size(); ++i) {
        const AbstrUnit* values = DataArg(args, i)->GetAbstrValuesUnit();
        values->UnifyValues(collected, UM_AllowDefaultThis | UM_AllowDefaultOther | UM_Throw);
        if (collected->IsDefaultUnit())
            collected = values;
    }
    return collected;
}

/// The element count of a unit whose elements are joined, that of the argument at the position or its domain. A
/// range whose bounds are both undefined counts no elements that could be added: it is refused on its unit, or on
/// the argument where the unit has no name of its own, rather than added as the largest count.
UInt64 JoinedCount(const AbstrUnit* unit, std::size_t position) {
    const SizeT count = unit->GetCount(false, c_AllTiles);
    if (count == c_UndefinedCount)
        RefuseArgument(unit, unsigned(position + 1), "Cardinality is undefined");
    return count;
}

/// A total past 32 bits is an error.
UInt32 CheckedTotal(const AbstrOperGroup& group, UInt64 total) {
    if (total >= c_UndefinedCount)
        group.throwOperErrorF("the arguments have %u elements together, more than a domain can count",
                              (unsigned long long)total);
    return UInt32(total);
}

/// The number of elements of the domains of the data items together.
UInt32 TotalCount(const AbstrOperGroup& group, const ArgSeqType& args, std::size_t first) {
    UInt64 total = 0;
    for (std::size_t i = first; i < args.size(); ++i)
        total += JoinedCount(DataArg(args, i)->GetAbstrDomainUnit(), i);
    return CheckedTotal(group, total);
}

/// The domain of union_data must hold `total` elements. A domain without a count, or of another count, is refused
/// on the domain, or as the first argument where the domain is a nameless result of a rule.
void CheckDomainCount(const AbstrUnit* domain, UInt32 total) {
    const UInt64 count = JoinedCount(domain, 0);
    if (count != total)
        RefuseArgument(domain, 1,
                       mySSPrintF("ValidateCount(%u) failed because current count is %u", total, count).c_str());
}

/// Copies the values of an argument to the result from the position on; answers the position after them.
/// Packed values are moved a word at a time, sequences element by element. The one tile of the argument's domain
/// may cover only part of its range: the data then hold that tile's elements only, which go to their own elements,
/// and the elements outside the tile, which have no value, get the undefined value (0 for packed values).
template <typename T>
SizeT CopyValuesAt(typename DataArray<T>::write_view out, typename DataArray<T>::read_view in, SizeT position,
                   const AbstrUnit* domain) {
    const SizeT count = domain->GetCount(true, c_AllTiles);
    const bool partial = HeldCount(domain) != count;
    const SizeT held = partial ? std::min<SizeT>(SizeT(in.size()), HeldCount(domain)) : SizeT(in.size());
    const SizeT at = partial ? position + FirstIndexOfTile(domain, 0) : position;
    if constexpr (array_traits<T>::is_packed) {
        if (partial)
            FillBits(out.begin() + position, out.begin() + (position + count), T(0));
        CopyBits(in.begin(), in.begin() + held, out.begin() + at);
    } else if constexpr (array_traits<T>::is_sequence) {
        if (partial)
            for (SizeT j = 0; j != count; ++j)
                out[position + j] = Undefined();
        for (SizeT j = 0; j != held; ++j)
            out[at + j] = in[j];
    } else {
        if (partial)
            std::fill(out.begin() + position, out.begin() + (position + count), UNDEFINED_VALUE<T>());
        std::copy(in.begin(), in.begin() + held, out.begin() + at);
    }
    return position + (partial ? count : held);
}

/// Writes the values of the data items from position `first` on into the result, one argument read-locked at a
/// time.
template <typename T>
void JoinValues(AbstrDataItem* result, const ArgSeqType& args, std::size_t first) {
    DataWriteLock lock(result, DwlType::CalcResult);
    decltype(auto) out = static_cast<DataArray<T>*>(lock.operator->())->GetDataWrite(c_AllTiles);
    SizeT position = 0;
    for (std::size_t i = first; i < args.size(); ++i) {
        const AbstrDataItem* item = DataArg(args, i);
        DataReadLock read(item, true);
        position = CopyValuesAt<T>(out, static_cast<const DataArray<T>*>(item->GetRefObj())->GetDataRead(c_AllTiles),
                                   position, item->GetAbstrDomainUnit());
    }
    lock.Commit();
}

template <typename T>
constexpr ValueComposition CompositionOf() {
    return IsInList<T>(Polygons{}) ? VC_Sequence : VC_Single;
}

ItemName UnionDataName() {
    static const ItemName name("UnionData");
    return name;
}

template <typename T>
class UnionOperator final : public UnaryOperator {
public:
    UnionOperator() : UnaryOperator(UnionGroup(), Unit<UInt32>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* values = CollectValuesUnit(args, 0);
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        AbstrDataItem* joined = CreateDataItem(unit, UnionDataName(), unit, values, CompositionOf<T>());
        KEL_PRECONDITION(joined);
        if (!mustCalc)
            return true;
        unit->SetCount(TotalCount(GetGroup(), args, 0));
        JoinValues<T>(joined, args, 0);
        return true;
    }
};

template <typename T>
class UnionDataOperator final : public BinaryOperator {
public:
    UnionDataOperator()
        : BinaryOperator(UnionDataGroup(), DataArray<T>::GetStaticClass(), AbstrUnit::GetStaticClass(),
                         DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* domain = ArgUnit(args, 0);
        const AbstrUnit* values = CollectValuesUnit(args, 1);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, values, CompositionOf<T>()));
        if (!mustCalc)
            return true;
        CheckDomainCount(domain, TotalCount(GetGroup(), args, 1));
        JoinValues<T>(static_cast<AbstrDataItem*>(result.GetOld()), args, 1);
        return true;
    }
};

/// union_unit(u, v, ...): a UInt32 unit of as many elements as the units together, which must agree in value
/// type, metric and projection; default units get no exception.
class UnionUnitOperator final : public UnaryOperator {
public:
    UnionUnitOperator()
        : UnaryOperator(UnionUnitGroup(), Unit<UInt32>::GetStaticClass(), AbstrUnit::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* first = ArgUnit(args, 0);
        for (std::size_t i = 1; i < args.size(); ++i) {
            CheckedUnit(ArgTreeItem(args, i))->UnifyValues(first, UM_Throw);
        }
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        if (!mustCalc)
            return true;
        UInt64 total = 0;
        for (std::size_t i = 0; i < args.size(); ++i)
            total += JoinedCount(ArgUnit(args, i), i);
        unit->SetCount(CheckedTotal(GetGroup(), total));
        return true;
    }
};

using UnionTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                             Float64, SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint, FPolygon, DPolygon>;

template <typename List>
struct UnionOperators;
template <typename... Ts>
struct UnionOperators<type_list<Ts...>> {
    std::tuple<std::tuple<UnionOperator<Ts>, UnionDataOperator<Ts>>...> m_Operators;
    UnionUnitOperator m_Unit;
};

const UnionOperators<UnionTypes> s_UnionOperators;

} // namespace

} // namespace kel
