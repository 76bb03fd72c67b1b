// The binary attribute operators: a functor over two values made into an operator of two data items, and the
// instance sets that register one such operator per value type of a list.
#pragma once

#include "operators/element/ElementFrame.h"
#include "operators/element/ElementKernels.h"

namespace kel {

/// The operator of the functor F over two data items, with the values unit of the unit creator UC.
template <typename F, typename UC>
class BinaryAttrFuncOper final : public BinaryOperator, public ElementCalc {
public:
    using A = typename F::first_argument_type;
    using B = typename F::second_argument_type;
    using R = typename F::result_type;

    explicit BinaryAttrFuncOper(AbstrOperGroup& group)
        : BinaryOperator(group, DataArray<R>::GetStaticClass(), DataArray<A>::GetStaticClass(),
                         DataArray<B>::GetStaticClass()) {}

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
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const auto& a = static_cast<const DataArray<A>&>(*args[0]);
        const auto& b = static_cast<const DataArray<B>&>(*args[1]);
        element::BinaryTile<F>(static_cast<DataArray<R>&>(result).GetDataWrite(t), a.GetDataRead(ArgTile(flags, 0, t)),
                               b.GetDataRead(ArgTile(flags, 1, t)), flags & OneValueFlag(0), flags & OneValueFlag(1));
    }
    SizeT GetBlockSize() const override {
        constexpr bool sliceable =
            element::is_sliceable_v<A> && element::is_sliceable_v<B> && element::is_sliceable_v<R>;
        return sliceable ? element::c_ElementBlockSize : 0;
    }
    void CalcBlock(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                   tile_id t, SizeT first, SizeT count) const override {
        if constexpr (element::is_sliceable_v<A> && element::is_sliceable_v<B> && element::is_sliceable_v<R>) {
            const bool firstIsOne = flags & OneValueFlag(0);
            const bool secondIsOne = flags & OneValueFlag(1);
            auto a = static_cast<const DataArray<A>&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
            auto b = static_cast<const DataArray<B>&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
            element::BinaryTile<F>(element::Slice(static_cast<DataArray<R>&>(result).GetDataWrite(t), first, count),
                                   firstIsOne ? a : element::Slice(a, first, count),
                                   secondIsOne ? b : element::Slice(b, first, count), firstIsOne, secondIsOne);
        } else {
            ElementCalc::CalcBlock(result, args, flags, t, first, count);
        }
    }
};

/// The unit creator of the operator of functor F in a set made with UC: UC itself, or, when UC chooses per functor
/// (a member template `of`), the creator that it names for F.
template <typename UC, typename F>
struct unit_creator_for {
    using type = UC;
};
template <typename UC, typename F>
requires requires {
    typename UC::template of<F>;
}
struct unit_creator_for<UC, F> {
    using type = typename UC::template of<F>;
};

/// One BinaryAttrFuncOper<F<T>, UC> for every T of the list, registered in the group from the last type to the
/// first, so that the group lists them in the order of the list.
template <template <typename> class F, typename UC, typename... Ts>
struct BinaryAttrFuncSet;
template <template <typename> class F, typename UC>
struct BinaryAttrFuncSet<F, UC> {
    explicit BinaryAttrFuncSet(AbstrOperGroup&) {}
};
template <template <typename> class F, typename UC, typename T, typename... Rest>
struct BinaryAttrFuncSet<F, UC, T, Rest...> : BinaryAttrFuncSet<F, UC, Rest...> {
    explicit BinaryAttrFuncSet(AbstrOperGroup& group) : BinaryAttrFuncSet<F, UC, Rest...>(group), m_Oper(group) {}
    BinaryAttrFuncOper<F<T>, typename unit_creator_for<UC, F<T>>::type> m_Oper;
};

template <template <typename> class F, typename UC, typename List>
struct BinaryAttrFuncInstances;
template <template <typename> class F, typename UC, typename... Ts>
struct BinaryAttrFuncInstances<F, UC, type_list<Ts...>> : BinaryAttrFuncSet<F, UC, Ts...> {
    explicit BinaryAttrFuncInstances(AbstrOperGroup& group) : BinaryAttrFuncSet<F, UC, Ts...>(group) {}
};

/// A group of its own that holds the instances of F over the list.
template <template <typename> class F, typename UC, typename List>
class CogBinaryInstantiation : public CommonOperGroup {
public:
    explicit CogBinaryInstantiation(const char* name) : CommonOperGroup(name), m_Instances(*this) {}

private:
    BinaryAttrFuncInstances<F, UC, List> m_Instances;
};

} // namespace kel
