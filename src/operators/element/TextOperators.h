// The frames of the element operators whose results are texts. A text tile keeps all its characters in one buffer,
// so these operators do not go through the fixed-size kernels: each writes its result elements in order, after
// reserving the tile's characters once where they can be told beforehand.
#pragma once

#include "operators/element/ElementFrame.h"
#include "operators/element/ElementKernels.h"

#include <cstdint>
#include <limits>

namespace kel {

using TextArray = DataArray<SharedStr>;

namespace element {

/// The largest number of characters that a text element or a text tile can hold.
inline constexpr std::uint64_t c_MaxTextBytes = std::numeric_limits<SizeT>::max() - 1;

/// Raises "Overflow in multiplication" when a text of `bytes` characters cannot be held.
inline void CheckTextBytes(std::uint64_t bytes) {
    if (bytes > c_MaxTextBytes)
        throwKelErrD("Overflow in multiplication");
}

/// Reserves the characters of a result tile in one step; an estimate beyond what a tile can hold reserves that
/// much, and the elements then raise when they do not fit.
inline void ReserveTextBytes(sequence_array<char>& result, std::uint64_t bytes) {
    result.data_reserve(SizeT(std::min(bytes, c_MaxTextBytes)));
}

} // namespace element

/// The part of an operator of two or three data items with a text result that does not depend on its functor: the
/// frame's result with the values unit of UC.
template <typename Base, typename UC>
class TextResultOper : public Base, public ElementCalc {
public:
    template <typename... ArgClasses>
    explicit TextResultOper(AbstrOperGroup& group, ArgClasses... argClasses)
        : Base(group, TextArray::GetStaticClass(), argClasses...) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
};

/// An operator of one data item whose result is a text per element. The functor F names its `argument_type`,
/// writes one defined argument's text into a result element with `operator()(SA_Reference<char>, x)` and may tell
/// the characters of a whole tile beforehand (`static std::uint64_t ReservedBytes(view)`), which are then reserved
/// once. An undefined argument gives the undefined text; values that have no undefined value are always written.
template <typename F, typename UC>
class TextUnaryOperator final : public UnaryOperator, public ElementCalc {
public:
    using S = typename F::argument_type;

    explicit TextUnaryOperator(AbstrOperGroup& group)
        : UnaryOperator(group, TextArray::GetStaticClass(), DataArray<S>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        decltype(auto) a = static_cast<const DataArray<S>&>(*args[0]).GetDataRead(t);
        sequence_array<char>& r = static_cast<TextArray&>(result).GetDataWrite(t);
        if constexpr (requires { F::ReservedBytes(a); })
            element::ReserveTextBytes(r, F::ReservedBytes(a));
        const F f;
        const SizeT n = r.size();
        for (SizeT i = 0; i < n; ++i) {
            const auto x = element::At(a, i);
            if (element::Defined(x))
                f(r[i], x);
            else
                r[i].assign(Undefined());
        }
    }
};

} // namespace kel
