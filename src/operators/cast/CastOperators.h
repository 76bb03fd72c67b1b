// The value-type casts and conversions. T(x) for an attribute x of type S gives the attribute of its values converted
// to T over the same domain, with a values unit of T that keeps x's metric and projection; convert(x, unit) and
// lookup(unit, x) give the same values with the given unit as values unit, which is never scaled. All three run the
// one kernel of the pair, ConvertTile<T, S>.
#pragma once

#include "operators/cast/ConvertFrame.h"
#include "operators/cast/ConvertKernels.h"
#include "operators/cast/ValueTypeGroups.h"
#include "operators/element/UnaryAttrOper.h"
#include "operators/lookup/LookupGroup.h"

#include <tuple>

namespace kel {

/// The type of the values unit of T: the point type of a point sequence, else T itself.
template <typename T>
struct unit_value {
    using type = T;
};
template <typename P>
struct unit_value<seq_vector<P>> {
    using type = P;
};
template <typename T>
using unit_value_t = typename unit_value<T>::type;

template <typename T>
constexpr ValueComposition CompositionOf() {
    return point_sequence_type<T> ? VC_Sequence : VC_Single;
}

/// The plain conversion of a pair: the kernel that casts use.
template <typename T, typename S>
struct TypeConversionF {
    static void Tile(element::write_view_t<T> result, element::read_view_t<S> source) {
        ConvertTile<T, S>(result, source);
    }
};

/// The cast from S to T in the given group.
template <typename T, typename S>
class CastAttrOperator : public UnaryOperator, public ElementCalc {
public:
    explicit CastAttrOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<T>::GetStaticClass(), DataArray<S>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return cast_unit_creator<unit_value_t<T>, unit_value_t<S>>()(group, args);
    }
    ValueComposition GetResultComposition() const override { return CompositionOf<T>(); }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        ConvertTile<T, S>(static_cast<DataArray<T>&>(result).GetDataWrite(t),
                          static_cast<const DataArray<S>&>(*args[0]).GetDataRead(t));
    }
};

/// The cast from S to T, registered in the group named after T.
template <typename T, typename S>
class NamedCastAttrOper final : public CastAttrOperator<T, S> {
public:
    NamedCastAttrOper() : CastAttrOperator<T, S>(ValueTypeOperGroup<T>()) {}
};

/// Whether the unit comes first, as in lookup(unit, x), or second, as in convert(x, unit).
enum class UnitPosition : bool { second, first };

/// The conversion of an S attribute to the T values of a unit by the kernel K (K::Tile), with the unit as the
/// result's values unit: convert(x, unit) and lookup(unit, x) with TypeConversionF, and the coordinate conversions.
template <typename T, typename S, typename K>
class ConvertAttrOperator final : public BinaryOperator, public ElementCalc {
public:
    ConvertAttrOperator(AbstrOperGroup& group, UnitPosition unitPosition)
        : BinaryOperator(group, DataArray<T>::GetStaticClass(), FirstClass(unitPosition), SecondClass(unitPosition)),
          m_UnitPosition(unitPosition) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const bool unitFirst = m_UnitPosition == UnitPosition::first;
        const AbstrDataItem* data[1] = {ArgDataItem(args, unitFirst ? 1 : 0)};
        return CreateElementResultWithUnit(*this, result, data, ArgUnit(args, unitFirst ? 0 : 1), CompositionOf<T>(),
                                           mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup&, const ArgSeqType&) const override { return {}; }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        K::Tile(static_cast<DataArray<T>&>(result).GetDataWrite(t),
                static_cast<const DataArray<S>&>(*args[0]).GetDataRead(t));
    }

private:
    static const Class* DataClass() { return DataArray<S>::GetStaticClass(); }
    static const Class* UnitClassOf() { return Unit<unit_value_t<T>>::GetStaticClass(); }
    static const Class* FirstClass(UnitPosition p) { return p == UnitPosition::first ? UnitClassOf() : DataClass(); }
    static const Class* SecondClass(UnitPosition p) { return p == UnitPosition::first ? DataClass() : UnitClassOf(); }

    UnitPosition m_UnitPosition;
};

/// The group "convert".
CommonOperGroup& ConvertGroup();

/// For one pair: convert(x, unit), lookup(unit, x) and the cast T(x).
template <typename T, typename S>
struct ConversionsOfPair {
    ConvertAttrOperator<T, S, TypeConversionF<T, S>> m_Convert{ConvertGroup(), UnitPosition::second};
    ConvertAttrOperator<T, S, TypeConversionF<T, S>> m_Lookup{LookupGroup(), UnitPosition::first};
    NamedCastAttrOper<T, S> m_Cast;
};

/// The conversions to T from every type of the list, registered from the last source type to the first.
template <typename T, typename... Ss>
struct ConversionsTo;
template <typename T>
struct ConversionsTo<T> {};
template <typename T, typename S, typename... Rest>
struct ConversionsTo<T, S, Rest...> : ConversionsTo<T, Rest...> {
    ConversionsOfPair<T, S> m_Pair;
};

template <typename T, typename List>
struct ConversionsFromList;
template <typename T, typename... Ss>
struct ConversionsFromList<T, type_list<Ss...>> : ConversionsTo<T, Ss...> {};

/// The casts alone to T from every type of the list, registered from the last source type to the first.
template <typename T, typename... Ss>
struct CastsTo;
template <typename T>
struct CastsTo<T> {};
template <typename T, typename S, typename... Rest>
struct CastsTo<T, S, Rest...> : CastsTo<T, Rest...> {
    NamedCastAttrOper<T, S> m_Cast;
};

template <typename T, typename List>
struct CastsFromList;
template <typename T, typename... Ss>
struct CastsFromList<T, type_list<Ss...>> : CastsTo<T, Ss...> {};

/// The conversions between every pair of the two lists: to each target of the first from each source of the second.
template <typename Targets, typename Sources>
struct ConversionsBetween;
template <typename... Ts, typename Sources>
struct ConversionsBetween<type_list<Ts...>, Sources> {
    std::tuple<ConversionsFromList<Ts, Sources>...> m_Conversions;
};

} // namespace kel
