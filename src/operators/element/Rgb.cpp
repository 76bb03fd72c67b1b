// "rgb": three channels of one integer type packed into a UInt32 colour, red in the lowest byte. Each channel
// contributes its lowest byte; an undefined channel makes the colour undefined.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/TernaryAttrOper.h"

namespace kel {

namespace {

template <typename T>
struct rgb_assign {
    using first_argument_type = T;
    using second_argument_type = T;
    using third_argument_type = T;
    using result_type = UInt32;
    constexpr UInt32 operator()(T red, T green, T blue) const {
        return UInt32(UInt8(red)) | (UInt32(UInt8(green)) << 8) | (UInt32(UInt8(blue)) << 16);
    }
};

template <typename... Ts>
struct RgbSet;
template <>
struct RgbSet<> {
    explicit RgbSet(AbstrOperGroup&) {}
};
template <typename T, typename... Rest>
struct RgbSet<T, Rest...> : RgbSet<Rest...> {
    explicit RgbSet(AbstrOperGroup& group) : RgbSet<Rest...>(group), m_Oper(group) {}
    TernaryAttrFuncOper<rgb_assign<T>, default_unit_creator<UInt32>> m_Oper;
};

struct RgbGroup : CommonOperGroup {
    RgbGroup() : CommonOperGroup("rgb") {}
    RgbSet<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64> opers{*this};
};

const RgbGroup s_Rgb;

} // namespace

} // namespace kel
