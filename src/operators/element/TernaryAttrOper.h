// The ternary attribute operators: a functor over three values made into an operator of three data items, for
// `iif`, `substr`, `replace` and the colour of three channels. Each argument may be one value; the tile loop is
// instantiated per combination of one values and lists, so that every element loop reads plain spans.
#pragma once

#include "operators/element/ElementFrame.h"
#include "operators/element/ElementKernels.h"

namespace kel {

namespace element {

/// Calls f with an accessor of the view: one that answers the first value for every position when `isOne`, else
/// one that answers the element at the position.
template <typename View, typename F>
void WithAccessor(const View& view, bool isOne, F&& f) {
    if (isOne) {
        const auto v = At(view, 0);
        f([v](SizeT) { return v; });
    } else {
        f([&view](SizeT i) { return At(view, i); });
    }
}

/// One tile of a ternary functor: result[i] = f(a[i], b[i], c[i]). A functor with `handles_undefined` sees every
/// value as it stands (`iif` copies its operands untested); for the others an undefined operand gives the undefined
/// result (false for Bool).
template <typename F>
void TernaryTile(write_view_t<typename F::result_type> result, read_view_t<typename F::first_argument_type> a,
                 read_view_t<typename F::second_argument_type> b, read_view_t<typename F::third_argument_type> c,
                 ElementArgFlags flags) {
    using R = typename F::result_type;
    if constexpr (is_sliceable_v<R>) {
        const bool oneA = flags & OneValueFlag(0);
        const bool oneB = flags & OneValueFlag(1);
        const bool oneC = flags & OneValueFlag(2);
        const SizeT n = HeldBy(HeldBy(HeldBy(SizeT(result.size()), a, oneA), b, oneB), c, oneC);
        if (n < SizeT(result.size()))
            return TernaryTile<F>(Slice(result, 0, n), CutTo<typename F::first_argument_type>(a, n, oneA),
                                  CutTo<typename F::second_argument_type>(b, n, oneB),
                                  CutTo<typename F::third_argument_type>(c, n, oneC), flags);
    }
    constexpr bool copiesUntested = requires {
        F::handles_undefined;
    };
    const F f;
    WithAccessor(a, flags & OneValueFlag(0), [&](auto getA) {
        WithAccessor(b, flags & OneValueFlag(1), [&](auto getB) {
            WithAccessor(c, flags & OneValueFlag(2), [&](auto getC) {
                WriteTile<R>(result, [&](SizeT i) -> R {
                    const auto x = getA(i);
                    const auto y = getB(i);
                    const auto z = getC(i);
                    const R v = f(x, y, z);
                    if constexpr (copiesUntested)
                        return v;
                    else
                        return Defined(x) && Defined(y) && Defined(z) ? v : UndefinedResult<R>();
                });
            });
        });
    });
}

} // namespace element

/// The operator of the functor F over three data items, with the values unit of the unit creator UC and the result
/// composition VC. Results of variable size (texts, sequences) need operators of their own, which count and
/// reserve a tile's bytes before they write it.
template <typename F, typename UC, ValueComposition VC = VC_Single>
class TernaryAttrFuncOper final : public TernaryOperator, public ElementCalc {
public:
    using A = typename F::first_argument_type;
    using B = typename F::second_argument_type;
    using C = typename F::third_argument_type;
    using R = typename F::result_type;

    explicit TernaryAttrFuncOper(AbstrOperGroup& group)
        : TernaryOperator(group, DataArray<R>::GetStaticClass(), DataArray<A>::GetStaticClass(),
                          DataArray<B>::GetStaticClass(), DataArray<C>::GetStaticClass()) {}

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
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const auto& a = static_cast<const DataArray<A>&>(*args[0]);
        const auto& b = static_cast<const DataArray<B>&>(*args[1]);
        const auto& c = static_cast<const DataArray<C>&>(*args[2]);
        element::TernaryTile<F>(static_cast<DataArray<R>&>(result).GetDataWrite(t), a.GetDataRead(ArgTile(flags, 0, t)),
                                b.GetDataRead(ArgTile(flags, 1, t)), c.GetDataRead(ArgTile(flags, 2, t)), flags);
    }
};

} // namespace kel
