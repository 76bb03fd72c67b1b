// "exp", "log", "sin", "cos", "tan", "atan" of Float32 and Float64, and "sqrt" of the ten number types, whose
// values unit is the square root of the argument's, made by the unit operators of the same group.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/UnaryAttrOper.h"
#include "operators/element/UnaryFunctions.h"

namespace kel {

CommonOperGroup& cog_sqrt() {
    static CommonOperGroup group("sqrt");
    return group;
}

namespace {

template <typename T>
void LogLoop(std::span<const T> values, std::span<T> result) {
    const log_func_checked<T> f;
    const SizeT n = SizeT(result.size());
    for (SizeT i = 0; i < n; ++i)
        result[i] = f(values[i]);
}

} // namespace

__attribute__((target_clones("avx2", "default"))) void LogValues(std::span<const Float32> values,
                                                                 std::span<Float32> result) {
    LogLoop(values, result);
}

__attribute__((target_clones("avx2", "default"))) void LogValues(std::span<const Float64> values,
                                                                 std::span<Float64> result) {
    LogLoop(values, result);
}

namespace {

/// The values unit that the group makes of the argument's values unit: for "sqrt" the square-root unit.
struct operated_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup& group, const ArgSeqType& args) const {
        const TreeItem* units[1] = {ArgDataItem(args, 0)->GetAbstrValuesUnit()};
        SharedPtr<TreeItem> made = group.CreateResultItem(args.GetStack(), units);
        return UnitRefPtr(static_cast<const AbstrUnit*>(made.get()));
    }
};

struct operated_unit_creator_for {
    template <typename F>
    using creator = operated_unit_creator;
};

struct MathOperators {
    CogUnaryInstantiation<exp_func_checked, default_unit_creator_for, FloatTypes> exp{"exp"};
    CogUnaryInstantiation<log_func_checked, default_unit_creator_for, FloatTypes> log{"log"};
    CogUnaryInstantiation<sin_func, default_unit_creator_for, FloatTypes> sin{"sin"};
    CogUnaryInstantiation<cos_func, default_unit_creator_for, FloatTypes> cos{"cos"};
    CogUnaryInstantiation<tan_func, default_unit_creator_for, FloatTypes> tan{"tan"};
    CogUnaryInstantiation<atan_func, default_unit_creator_for, FloatTypes> atan{"atan"};
    UnaryAttrFuncInstances<sqrt_func_checked, operated_unit_creator_for, NumericTypes> sqrt{cog_sqrt()};
};

const MathOperators s_MathOperators;

} // namespace

} // namespace kel
