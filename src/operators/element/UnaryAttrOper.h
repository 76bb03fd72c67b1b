// The unary attribute operators: a functor over one value made into an operator of one data item, over the same
// domain. Casts, negation, rounding and the other one-argument element operators are instances of it.
#pragma once

#include "operators/element/ElementFrame.h"
#include "operators/element/ElementKernels.h"

namespace kel {

/// The operator of the functor F over one data item, with the values unit of UC and the result composition VC.
template <typename F, typename UC, ValueComposition VC = VC_Single>
class UnaryAttrFuncOperator final : public UnaryOperator, public ElementCalc {
public:
    using S = typename F::argument_type;
    using R = typename F::result_type;

    explicit UnaryAttrFuncOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<R>::GetStaticClass(), DataArray<S>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    bool ComputesTileByTile() const override { return true; }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
    const AbstrUnit* FindArgValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return FindArgUnitOf<UC>(group, args);
    }
    ValueComposition GetResultComposition() const override { return VC; }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        // The views of text and sequence tiles are references to the tile's array: bind them, never copy.
        decltype(auto) out = static_cast<DataArray<R>&>(result).GetDataWrite(t);
        decltype(auto) in = static_cast<const DataArray<S>&>(*args[0]).GetDataRead(t);
        // A functor may bring a tile loop of its own, compiled once for several instruction sets; it goes over
        // the elements that both views hold (see element::HeldBy).
        if constexpr (requires { F::CalcValues(in, out); }) {
            const SizeT n = element::HeldBy(SizeT(out.size()), in);
            F::CalcValues(element::Slice(in, 0, n), element::Slice(out, 0, n));
        } else
            element::UnaryTile<F>(out, in);
    }
};

/// One UnaryAttrFuncOperator per functor of the list, registered from the last to the first.
template <typename UCFor, typename... Fs>
struct UnaryAttrFuncSet;
template <typename UCFor>
struct UnaryAttrFuncSet<UCFor> {
    explicit UnaryAttrFuncSet(AbstrOperGroup&) {}
};
template <typename UCFor, typename F, typename... Rest>
struct UnaryAttrFuncSet<UCFor, F, Rest...> : UnaryAttrFuncSet<UCFor, Rest...> {
    explicit UnaryAttrFuncSet(AbstrOperGroup& group) : UnaryAttrFuncSet<UCFor, Rest...>(group), m_Oper(group) {}
    UnaryAttrFuncOperator<F, typename UCFor::template creator<F>> m_Oper;
};

/// One UnaryAttrFuncOperator of F<T> for every T of the list, registered from the last type to the first, so
/// that the group lists them in the order of the list.
template <template <typename> class F, typename UCFor, typename List>
struct UnaryAttrFuncInstances;
template <template <typename> class F, typename UCFor, typename... Ts>
struct UnaryAttrFuncInstances<F, UCFor, type_list<Ts...>> : UnaryAttrFuncSet<UCFor, F<Ts>...> {
    explicit UnaryAttrFuncInstances(AbstrOperGroup& group) : UnaryAttrFuncSet<UCFor, F<Ts>...>(group) {}
};

/// A group of its own that holds the instances of F over the list.
template <template <typename> class F, typename UCFor, typename List>
class CogUnaryInstantiation : public CommonOperGroup {
public:
    explicit CogUnaryInstantiation(const char* name) : CommonOperGroup(name), m_Instances(*this) {}

private:
    UnaryAttrFuncInstances<F, UCFor, List> m_Instances;
};

/// The unit creator of a unary functor: that of a cast from its argument type to its result type.
struct cast_unit_creator_for {
    template <typename F>
    using creator = cast_unit_creator<typename F::result_type, typename F::argument_type>;
};

/// The unit creator of a unary functor whose result keeps the argument's values unit.
struct same_unit_creator_for {
    template <typename F>
    using creator = same_values_unit_creator;
};

/// The unit creator of a unary functor whose result has the default unit of its type.
struct default_unit_creator_for {
    template <typename F>
    using creator = default_unit_creator<typename F::result_type>;
};

} // namespace kel
