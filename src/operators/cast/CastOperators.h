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
    bool ComputesTileByTile() const override { return true; }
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

/// convert(x, unit): the conversion of an S attribute to the T values of a unit given second.
template <typename T, typename S>
struct ConvertWithUnitSecond {
    ConvertAttrOperator<T, S, TypeConversionF<T, S>> m_Oper{ConvertGroup(), UnitPosition::second};
};

/// lookup(unit, x): the same conversion with the unit first, in the group of the lookups.
template <typename T, typename S>
struct ConvertWithUnitFirst {
    ConvertAttrOperator<T, S, TypeConversionF<T, S>> m_Oper{LookupGroup(), UnitPosition::first};
};

/// One Each<T> for every T of the list, made in the order of the list, as members are made in the order written
/// (a std::tuple promises no order). Each group lists what joined it last first.
template <template <typename> class Each, typename... Ts>
struct MadeInOrder;
template <template <typename> class Each>
struct MadeInOrder<Each> {};
template <template <typename> class Each, typename T, typename... Rest>
struct MadeInOrder<Each, T, Rest...> {
    Each<T> m_First;
    MadeInOrder<Each, Rest...> m_Rest;
};

template <template <typename> class Each, typename List>
struct MadeInOrderOver;
template <template <typename> class Each, typename... Ts>
struct MadeInOrderOver<Each, type_list<Ts...>> : MadeInOrder<Each, Ts...> {};

/// The conversions from S to every target of the list: first each convert(x, unit), then each lookup(unit, x),
/// then each cast T(x), every run in the order of the targets.
template <typename S, typename Targets>
struct ConversionsFrom {
    template <typename T>
    using Convert = ConvertWithUnitSecond<T, S>;
    template <typename T>
    using Lookup = ConvertWithUnitFirst<T, S>;
    template <typename T>
    using Cast = NamedCastAttrOper<T, S>;

    MadeInOrderOver<Convert, Targets> m_Converts;
    MadeInOrderOver<Lookup, Targets> m_Lookups;
    MadeInOrderOver<Cast, Targets> m_Casts;
};

/// A block of conversions: from every source of the first list, in its order, to every target of the second.
template <typename Sources, typename Targets>
struct ConversionBlock {
    template <typename S>
    using From = ConversionsFrom<S, Targets>;

    MadeInOrderOver<From, Sources> m_Sources;
};

/// The targets of the number block, and its sources after String, in the order of registration.
using NumberCastTypes =
    type_list<Float64, Float32, UInt4, UInt2, Bool, Int64, Int32, Int16, Int8, UInt64, UInt32, UInt16, UInt8>;
/// The first five number sources, and the other eight: the two halves of the number block after String.
using FloatAndBitCastSources = type_list<Float64, Float32, UInt4, UInt2, Bool>;
using IntegerCastSources = type_list<Int64, Int32, Int16, Int8, UInt64, UInt32, UInt16, UInt8>;
using PointCastTypes = type_list<FPoint, DPoint, UPoint, WPoint, IPoint, SPoint>;
using PolygonCastTypes = type_list<DPolygon, FPolygon>;

} // namespace kel
