// "iif": element by element the value of the second argument where the Bool condition holds, else the value of
// the third, for 22 value types. Values are copied untested: undefined values and NaNs arrive as they are.
#include "core/errors/KelException.h"
#include "operators/element/TernaryAttrOper.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>

namespace kel {

namespace {

template <typename T>
struct iif_assign {
    using first_argument_type = Bool;
    using second_argument_type = T;
    using third_argument_type = T;
    using result_type = T;
    static constexpr bool handles_undefined = true;
    template <typename E>
    constexpr E operator()(Bool condition, const E& ifTrue, const E& ifFalse) const {
        return UInt8(condition) ? ifTrue : ifFalse;
    }
};

/// The common values unit of the second and third arguments.
struct iif_values_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup& group, const ArgSeqType& args) const {
        arg_index first = 1;
        return SelectCompatibleValuesUnit(first, group, args);
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup& group, const ArgSeqType& args) const {
        arg_index first = 1;
        return ChooseCompatibleValuesUnit(first, group, args);
    }
};

/// "iif" of texts and point sequences: the bytes of the selected elements are counted and reserved once per
/// tile, then every element is copied into the result's own buffer. Point sequences are arcs.
template <typename T>
class IifSequenceOperator final : public TernaryOperator, public ElementCalc {
public:
    using Array = DataArray<T>;

    explicit IifSequenceOperator(AbstrOperGroup& group)
        : TernaryOperator(group, Array::GetStaticClass(), DataArray<Bool>::GetStaticClass(), Array::GetStaticClass(),
                          Array::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return iif_values_unit_creator()(group, args);
    }
    ValueComposition GetResultComposition() const override {
        return std::is_same_v<T, SharedStr> ? VC_Single : VC_Sequence;
    }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const auto condition = static_cast<const DataArray<Bool>&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
        const auto& ifTrue = static_cast<const Array&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
        const auto& ifFalse = static_cast<const Array&>(*args[2]).GetDataRead(ArgTile(flags, 2, t));
        auto& out = static_cast<Array&>(result).GetDataWrite(t);
        const bool conditionIsOne = flags & OneValueFlag(0);
        const bool trueIsOne = flags & OneValueFlag(1);
        const bool falseIsOne = flags & OneValueFlag(2);
        auto selected = [&](SizeT i) {
            return UInt8(Bool(condition[conditionIsOne ? 0 : i])) ? ifTrue[trueIsOne ? 0 : i]
                                                                  : ifFalse[falseIsOne ? 0 : i];
        };
        const SizeT n = out.size();
        std::uint64_t total = 0;
        for (SizeT i = 0; i < n; ++i)
            total += selected(i).size();
        if (total >= std::numeric_limits<SizeT>::max())
            throwKelErrD("Overflow in addition");
        out.data_reserve(SizeT(total));
        for (SizeT i = 0; i < n; ++i)
            out[i] = selected(i);
    }
};

template <std::size_t Size>
using unsigned_of_size_t =
    std::conditional_t<Size == 1, UInt8,
                       std::conditional_t<Size == 2, UInt16, std::conditional_t<Size == 4, UInt32, UInt64>>>;

/// x where the bit is 1, y where it is 0, by bit operations: the condition is random data, which a branch would
/// mispredict half the time.
template <typename T>
T Blend(UInt32 bit, T x, T y) {
    if constexpr (IsInList<T>(Points{})) {
        return T(Blend(bit, x.first, y.first), Blend(bit, x.second, y.second));
    } else {
        using U = unsigned_of_size_t<sizeof(T)>;
        const U mask = U(U(0) - U(bit));
        return std::bit_cast<T>(U((std::bit_cast<U>(x) & mask) | (std::bit_cast<U>(y) & U(~mask))));
    }
}

/// The selection of values of fixed size, 32 elements per word of the condition, so that the inner loop has a fixed
/// trip count and vectorises: a mask per element, then a select.
template <typename T, typename IfTrue, typename IfFalse>
void SelectByBits(std::span<T> out, const UInt32* words, IfTrue ifTrue, IfFalse ifFalse) {
    const SizeT n = SizeT(out.size());
    const SizeT nrFull = n / 32;
    for (SizeT w = 0; w < nrFull; ++w) {
        const UInt32 word = words[w];
        T* block = out.data() + w * 32;
        const SizeT base = w * 32;
        for (UInt32 j = 0; j < 32; ++j) {
            const T x = ifTrue(base + j);
            const T y = ifFalse(base + j);
            block[j] = Blend(UInt32((word & (UInt32(1) << j)) != 0), x, y);
        }
    }
    for (SizeT i = nrFull * 32; i < n; ++i) {
        const T x = ifTrue(i);
        const T y = ifFalse(i);
        out[i] = Blend((words[nrFull] >> (i % 32)) & 1, x, y);
    }
}

/// "iif" of numbers and points: a condition that is one value copies one side whole.
template <typename T>
class IifValuesOperator final : public TernaryOperator, public ElementCalc {
public:
    explicit IifValuesOperator(AbstrOperGroup& group)
        : TernaryOperator(group, DataArray<T>::GetStaticClass(), DataArray<Bool>::GetStaticClass(),
                          DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    bool ComputesTileByTile() const override { return true; }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return iif_values_unit_creator()(group, args);
    }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const auto condition = static_cast<const DataArray<Bool>&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
        const std::span<const T> ifTrue = static_cast<const DataArray<T>&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
        const std::span<const T> ifFalse = static_cast<const DataArray<T>&>(*args[2]).GetDataRead(ArgTile(flags, 2, t));
        const std::span<T> out = static_cast<DataArray<T>&>(result).GetDataWrite(t);
        if (out.empty())
            return;
        if (flags & OneValueFlag(0)) {
            const std::span<const T> chosen = UInt8(Bool(condition[0])) ? ifTrue : ifFalse;
            const bool chosenIsOne = flags & OneValueFlag(UInt8(Bool(condition[0])) ? 1 : 2);
            if (chosenIsOne)
                std::fill(out.begin(), out.end(), chosen[0]);
            else
                std::copy(chosen.begin(), chosen.begin() + out.size(), out.begin());
            return;
        }
        element::WithAccessor(ifTrue, flags & OneValueFlag(1), [&](auto getTrue) {
            element::WithAccessor(ifFalse, flags & OneValueFlag(2),
                                  [&](auto getFalse) { SelectByBits(out, condition.data_begin(), getTrue, getFalse); });
        });
    }
};

template <typename T>
using IifOperator =
    std::conditional_t<array_traits<T>::is_packed, TernaryAttrFuncOper<iif_assign<T>, iif_values_unit_creator>,
                       IifValuesOperator<T>>;

/// The group and its operators; the group tries them in the order written here.
struct IifGroup : CommonOperGroup {
    IifGroup() : CommonOperGroup("iif") {}
    IifSequenceOperator<DPolygon> dPolygon{*this};
    IifSequenceOperator<FPolygon> fPolygon{*this};
    IifOperator<FPoint> fPoint{*this};
    IifOperator<DPoint> dPoint{*this};
    IifOperator<UPoint> uPoint{*this};
    IifOperator<WPoint> wPoint{*this};
    IifOperator<IPoint> iPoint{*this};
    IifOperator<SPoint> sPoint{*this};
    IifSequenceOperator<SharedStr> text{*this};
    IifOperator<Float64> float64{*this};
    IifOperator<Float32> float32{*this};
    IifOperator<UInt4> uint4{*this};
    IifOperator<UInt2> uint2{*this};
    IifOperator<Bool> boolean{*this};
    IifOperator<Int64> int64{*this};
    IifOperator<Int32> int32{*this};
    IifOperator<Int16> int16{*this};
    IifOperator<Int8> int8{*this};
    IifOperator<UInt64> uint64{*this};
    IifOperator<UInt32> uint32{*this};
    IifOperator<UInt16> uint16{*this};
    IifOperator<UInt8> uint8{*this};
};

const IifGroup s_Iif;

} // namespace

} // namespace kel
