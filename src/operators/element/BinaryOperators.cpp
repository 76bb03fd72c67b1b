// The arithmetic element operators ("mul", "div", "add", "sub") and the unit arithmetic, registered in a fixed
// order: within a group the operator registered last is tried first, so the order below fixes how the groups list
// their operators. The other binary families have groups of their own, each in the file named after it.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/StrConcat.h"
#include "operators/element/UnitArithmetic.h"

namespace kel {

// Registers the arithmetic operators as a side effect of building one constant object at start-up.
// Each member of that object adds operators to one or more named groups while it is constructed,
// so declaration order is registration order. Variadic helper structs repeat a registration over a
// list of types by inheriting from themselves with a shorter list. The groups are function-local
// statics, created by the first member that asks for them, and so they exist before anything
// registers and are destroyed after the object that holds the operators.
CommonOperGroup& cog_mul() {
    static CommonOperGroup group("mul");
    return group;
}

// Every unit pair below receives this group together with the "mul" group, so both get their unit
// pairs in the same sequence.
CommonOperGroup& cog_div() {
    static CommonOperGroup group("div");
    return group;
}

namespace {

// Shared by the numeric addition and the text concatenation, which are two separate members of the
// object below.
CommonOperGroup& AddGroup() {
    static CommonOperGroup group("add");
    return group;
}

CommonOperGroup& PowGroup() {
    static CommonOperGroup group("pow");
    return group;
}

/// The unit pairs of each type with itself; built from the last type of the list to the first, as the bases of
/// the recursion are built before their members.
template <typename... Ts>
struct SameTypeUnitPairs;
// Ends the recursion. It takes the same groups and ignores them, so that the general case can pass
// them on without testing for an empty list.
template <>
struct SameTypeUnitPairs<> {
    SameTypeUnitPairs(AbstrOperGroup&, AbstrOperGroup&) {}
};
// For the list UInt8, UInt16 the base registers UInt16 first and m_Pair then registers UInt8, so
// UInt8 is tried before UInt16.
template <typename T, typename... Rest>
struct SameTypeUnitPairs<T, Rest...> : SameTypeUnitPairs<Rest...> {
    SameTypeUnitPairs(AbstrOperGroup& mul, AbstrOperGroup& div)
        : SameTypeUnitPairs<Rest...>(mul, div), m_Pair(mul, div) {}
    BinUnitOperPair<T, T, T> m_Pair;
};

template <typename... Ts>
struct ParamUnitSets;
template <>
struct ParamUnitSets<> {
    ParamUnitSets(AbstrOperGroup&, AbstrOperGroup&, AbstrOperGroup&) {}
};
// Recurses as SameTypeUnitPairs does, with the "pow" group passed along as a third target.
template <typename T, typename... Rest>
struct ParamUnitSets<T, Rest...> : ParamUnitSets<Rest...> {
    ParamUnitSets(AbstrOperGroup& mul, AbstrOperGroup& div, AbstrOperGroup& pow)
        : ParamUnitSets<Rest...>(mul, div, pow), m_Opers(mul, div, pow) {}
    ParamUnitOpers<T> m_Opers;
};

/// Every registration of this library's binary element operators, in order.
struct BinaryElementOperators {
    // Being first, the attribute operators are the last that "mul" tries, after all the unit
    // operators registered below; the same holds for "div".
    BinaryAttrFuncInstances<mul_func, mul2_unit_creator, ArithmeticTypes> mulAttr{cog_mul()};
    BinaryAttrFuncInstances<div_func, div_unit_creator, ArithmeticTypes> divAttr{cog_div()};
    BinaryAttrFuncInstances<plus_func, compatible_values_unit_creator, ArithmeticTypes> addAttr{AddGroup()};
    // Takes a name instead of a group, as no other member here adds to "sub".
    CogBinaryInstantiation<minus_func, compatible_values_unit_creator, ArithmeticTypes> sub{"sub"};
    SameTypeUnitPairs<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64> sameTypeUnits{
        cog_mul(), cog_div()};
    ParamUnitSets<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64> paramUnits{
        cog_mul(), cog_div(), PowGroup()};
    // The member name gives the second and third template arguments in order; the first repeats
    // the Int32 or floating-point one, Float64 winning over Float32. The 64-bit integers appear in
    // no mixed pair.
    BinUnitOperPair<Int32, Int32, UInt16> i32u16{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, Int32, Int16> i32i16{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, Int32, UInt8> i32u8{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, Int32, Int8> i32i8{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, UInt32> f32u32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, Int32> f32i32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, UInt16> f32u16{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, Int16> f32i16{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, UInt8> f32u8{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Float32, Int8> f32i8{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, Float32> f64f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, UInt32> f64u32{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, Int32> f64i32{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, UInt16> f64u16{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, Int16> f64i16{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, UInt8> f64u8{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float64, Int8> f64i8{cog_mul(), cog_div()};
    // From here to i8f64 the seventeen mixed pairs above return with their last two types swapped.
    // A new mixed pair needs both forms to cover both operand orders.
    BinUnitOperPair<Int32, UInt16, Int32> u16i32{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, Int16, Int32> i16i32{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, UInt8, Int32> u8i32{cog_mul(), cog_div()};
    BinUnitOperPair<Int32, Int8, Int32> i8i32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, UInt32, Float32> u32f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Int32, Float32> i32f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, UInt16, Float32> u16f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Int16, Float32> i16f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, UInt8, Float32> u8f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float32, Int8, Float32> i8f32{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Float32, Float64> f32f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, UInt32, Float64> u32f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Int32, Float64> i32f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, UInt16, Float64> u16f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Int16, Float64> i16f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, UInt8, Float64> u8f64{cog_mul(), cog_div()};
    BinUnitOperPair<Float64, Int8, Float64> i8f64{cog_mul(), cog_div()};
    // Points pair only with their own type and are absent from paramUnits. Written out singly,
    // they register in the order shown, so DPoint, the last, is tried first of all in "mul" and
    // "div".
    BinUnitOperPair<WPoint, WPoint, WPoint> wPoints{cog_mul(), cog_div()};
    BinUnitOperPair<SPoint, SPoint, SPoint> sPoints{cog_mul(), cog_div()};
    BinUnitOperPair<UPoint, UPoint, UPoint> uPoints{cog_mul(), cog_div()};
    BinUnitOperPair<IPoint, IPoint, IPoint> iPoints{cog_mul(), cog_div()};
    BinUnitOperPair<FPoint, FPoint, FPoint> fPoints{cog_mul(), cog_div()};
    BinUnitOperPair<DPoint, DPoint, DPoint> dPoints{cog_mul(), cog_div()};
    // Registered after addAttr, so "add" tries concatenation before the numeric additions.
    StrConcatOperator strConcat{AddGroup()};
};

// Nothing refers to this object by name: constructing it is what makes the operators available,
// and it keeps them alive until the program ends.
const BinaryElementOperators s_BinaryElementOperators;

} // namespace

} // namespace kel
