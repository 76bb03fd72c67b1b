// "iif": element by element the value of the second argument where the Bool condition holds, else the value of
// the third, for 22 value types. Values are copied untested: undefined values and NaNs arrive as they are.
#include "core/errors/KelException.h"
#include "operators/element/TernaryAttrOper.h"

#include <limits>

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

template <typename T>
using IifOperator = TernaryAttrFuncOper<iif_assign<T>, iif_values_unit_creator>;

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
