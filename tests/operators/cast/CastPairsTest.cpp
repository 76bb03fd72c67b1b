// Every pair of the number and packed-bit types, and of the point types, against a reference written from the rules
// of the casts, over the bounds of every type: the cast T(x), convert(x, unit) and lookup(unit, x) give the same
// values, in tiles and with threads.
#include "operators/OperatorTestSupport.h"
#include "operators/element/ElementTypeLists.h"

#include <cmath>
#include <limits>
#include <string>

using namespace kel;

namespace {

using Exact = long double; // holds every value of every number type exactly
static_assert(std::numeric_limits<Exact>::digits >= 64);

template <typename T>
constexpr bool is_bits = IsInList<T>(Bits{});

template <typename T>
Exact ExactOf(T v) {
    if constexpr (is_bits<T>)
        return Exact(UInt8(v));
    else
        return Exact(v);
}

template <typename T>
Exact LowestOf() {
    return ExactOf(value_traits<T>::min_value());
}
template <typename T>
Exact HighestOf() {
    return ExactOf(value_traits<T>::max_value());
}

/// What the cast of v to T gives, by the rules: undefined stays undefined (0 for the packed types); Bool is whether
/// v is not 0, a NaN included; what the target cannot hold is undefined, never clamped; a float is range tested
/// before it is truncated; a number becomes a float by one rounding; a NaN stays a NaN only when it is widened.
template <typename T, typename S>
T Reference(S v) {
    if (!value_traits<S>::IsDefined(v))
        return UNDEFINED_VALUE<T>();
    if constexpr (std::is_same_v<T, S>)
        return v;
    else if constexpr (std::is_same_v<T, Bool>)
        return Bool(UInt8(ExactOf(v) != 0 || std::isnan(ExactOf(v))));
    else if constexpr (std::is_same_v<T, Float64>)
        return Float64(ExactOf(v));
    else if constexpr (std::is_same_v<T, Float32>) {
        const Exact x = ExactOf(v);
        if constexpr (std::is_same_v<S, Float64>)
            if (std::isnan(x) || std::fabs(x) > Exact(std::numeric_limits<Float32>::max()))
                return UNDEFINED_VALUE<T>();
        return Float32(v); // one rounding from the exact value
    } else {
        const Exact x = ExactOf(v);
        if (std::isnan(x) || x < LowestOf<T>() || x > HighestOf<T>())
            return UNDEFINED_VALUE<T>();
        if constexpr (is_bits<T>)
            return T(UInt8(std::trunc(x)));
        else
            return T(std::trunc(x));
    }
}

/// The bounds of every type, their neighbours, fractions and the special floats.
const std::vector<Exact>& Probes() {
    static const std::vector<Exact> probes = [] {
        std::vector<Exact> p = {0,     1,     -1,    2,      3,    4,     15,    16,     127,     128,
                                -128,  -129,  254,   255,    256,  32767, 32768, -32768, -32769,  65534,
                                65535, 65536, -9999, 0.25,   -0.5, 0.5,   2.9,   -2.9,   255.5,   -128.5,
                                127.9, 3.5,   1e300, -1e300, 0.1,  1e38,  1e39,  -0.0,   16777217};
        for (int bits : {24, 31, 32, 53, 60, 63, 64}) {
            const Exact power = std::ldexp(Exact(1), bits);
            for (Exact d : {Exact(-1), Exact(0), Exact(1), Exact(-0.5)}) {
                p.push_back(power + d);
                p.push_back(-power - d);
            }
        }
        p.push_back(std::ldexp(Exact(1), 60) + std::ldexp(Exact(1), 36) + 1);
        p.push_back(Exact(std::numeric_limits<Float32>::max()));
        p.push_back(std::nextafter(Exact(std::numeric_limits<Float32>::max()), Exact(INFINITY)));
        p.push_back(std::numeric_limits<Exact>::infinity());
        p.push_back(-std::numeric_limits<Exact>::infinity());
        p.push_back(std::numeric_limits<Exact>::quiet_NaN());
        return p;
    }();
    return probes;
}

/// The probes that S holds exactly, and S's own undefined value.
template <typename S>
std::vector<S> SourceValues() {
    std::vector<S> values;
    for (Exact x : Probes()) {
        if constexpr (std::is_floating_point_v<S>) {
            const S v = S(x);
            if (std::isnan(x) || Exact(v) == x)
                values.push_back(v);
        } else if (std::isfinite(x) && x == std::trunc(x) && x >= LowestOf<S>() && x <= HighestOf<S>()) {
            if constexpr (is_bits<S>)
                values.push_back(S(UInt8(x)));
            else
                values.push_back(S(x));
        }
    }
    values.push_back(UNDEFINED_VALUE<S>());
    return values;
}

/// Equal values, NaN equal to NaN and -0.0 to 0.0.
template <typename T>
bool Same(T a, T b) {
    const Exact x = ExactOf(a), y = ExactOf(b);
    return x == y || (std::isnan(x) && std::isnan(y));
}

class CastPairsTest : public test::OperatorTest {
protected:
    /// Every source value cast to T by the three forms, each value against expectedOf.
    template <typename T, typename S, typename Expected, typename Equal>
    void CheckForms(const std::vector<S>& sources, Expected expectedOf, Equal equal) {
        const std::string name = std::string("cp") + value_traits<T>::name + "From" + value_traits<S>::name;
        // Tiles of 7 put tile bounds inside the words of the packed types.
        const AbstrUnit* domain = Domain((name + "Domain").c_str(), SizeT(sources.size()), 7);
        AbstrDataItem* x = Attr<S>(name.c_str(), domain, sources);
        const AbstrUnit* unit = DefaultUnit<T>();
        const std::vector<std::vector<T>> results = {Values<T>(CallData(value_traits<T>::name, {x})),
                                                     Values<T>(CallData("convert", {x, unit})),
                                                     Values<T>(CallData("lookup", {unit, x}))};
        for (const std::vector<T>& result : results) {
            ASSERT_EQ(result.size(), sources.size()) << name;
            for (std::size_t i = 0; i < sources.size(); ++i)
                EXPECT_TRUE(equal(result[i], expectedOf(sources[i]))) << name << ", element " << i;
        }
    }

    template <typename T, typename S>
    void CheckPair() {
        if constexpr (IsInList<T>(Points{})) {
            using C = typename T::field_type;
            using D = typename S::field_type;
            // Every coordinate value against every other, the two in both positions.
            const std::vector<D> coordinates = SourceValues<D>();
            std::vector<S> points;
            for (std::size_t i = 0; i < coordinates.size(); ++i) {
                points.emplace_back(coordinates[i], coordinates[(i * 7 + 3) % coordinates.size()]);
                points.emplace_back(coordinates[(i * 7 + 3) % coordinates.size()], coordinates[i]);
            }
            CheckForms<T>(
                points, [](S p) { return T(Reference<C>(p.first), Reference<C>(p.second)); },
                [](T a, T b) { return Same(a.first, b.first) && Same(a.second, b.second); });
        } else {
            CheckForms<T>(SourceValues<S>(), Reference<T, S>, Same<T>);
        }
    }

    template <typename List>
    void CheckAll(List types) {
        ForEachType(types, [&]<typename T>(type_tag<T>) {
            ForEachType(types, [&]<typename S>(type_tag<S>) { CheckPair<T, S>(); });
        });
    }
};

TEST_F(CastPairsTest, EveryPairFollowsTheRulesSerially) {
    test::MultiThreading threads(false);
    CheckAll(ScalarCastTypes{});
    CheckAll(PointTypes{});
}

TEST_F(CastPairsTest, EveryPairFollowsTheRulesWithThreads) {
    test::MultiThreading threads(true);
    CheckAll(ScalarCastTypes{});
    CheckAll(PointTypes{});
}

} // namespace
