// index, direct_index and subindex of every value type against a stable sort by the order of the values written out
// here: numbers by value (-0.0 equal to 0.0, NaN after every number), points by their first coordinate and then
// their second, texts without regard to case with the undefined text first. The arrays are long enough for the
// sort by digits, and full of equal values, so that a sort that is not stable shows; the long ones are sorted in
// parts when threads are on.
#include "LookupTestSupport.h"

#include "operators/element/ElementTypeLists.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace kel;

namespace {

template <typename C>
bool CoordinateLess(C a, C b) {
    if constexpr (std::is_floating_point_v<C>) {
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
    }
    return a < b;
}

/// a before b in the order of an index.
template <typename T>
bool Before(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, SharedStr>) {
        if (!a.IsDefined() || !b.IsDefined())
            return !a.IsDefined() && b.IsDefined();
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int x = std::tolower(static_cast<unsigned char>(a.begin()[i]));
            const int y = std::tolower(static_cast<unsigned char>(b.begin()[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    } else if constexpr (IsInList<T>(Points{})) {
        if (CoordinateLess(a.first, b.first) || CoordinateLess(b.first, a.first))
            return CoordinateLess(a.first, b.first);
        return CoordinateLess(a.second, b.second);
    } else if constexpr (IsInList<T>(Bits{})) {
        return UInt8(a) < UInt8(b);
    } else {
        return CoordinateLess(a, b);
    }
}

/// A few distinct values of T, its extremes and undefined value among them, so that equal values abound.
template <typename C>
std::vector<C> NumberPool() {
    using L = std::numeric_limits<C>;
    std::vector<C> pool = {C(0), C(1), C(2), C(7), L::max(), L::lowest(), UNDEFINED_VALUE<C>()};
    if constexpr (std::is_signed_v<C>)
        pool.insert(pool.end(), {C(-1), C(-2), C(-100)});
    if constexpr (std::is_floating_point_v<C>)
        pool.insert(pool.end(), {C(-0.0), C(0.5), L::quiet_NaN(), L::infinity(), -L::infinity()});
    if constexpr (sizeof(C) >= 4)
        pool.push_back(C(1u << 20) + C(3));
    if constexpr (sizeof(C) == 8)
        pool.push_back(C(std::int64_t(1) << 40));
    return pool;
}

template <typename T>
std::vector<T> Pool() {
    if constexpr (std::is_same_v<T, SharedStr>) {
        std::vector<T> pool;
        for (const char* t : {"", "a", "A", "ab", "aB", "b", "Zeta", "zet", "~", "\xe9t\xe9"})
            pool.push_back(SharedStr(t));
        pool.push_back(SharedStr::Undefined());
        return pool;
    } else if constexpr (IsInList<T>(Points{})) {
        using C = typename T::field_type;
        const std::vector<C> coordinates = NumberPool<C>();
        std::vector<T> pool;
        for (std::size_t i = 0; i < coordinates.size(); ++i)
            for (std::size_t j = 0; j < coordinates.size(); j += 3)
                pool.push_back(T(coordinates[i], coordinates[(i + j) % coordinates.size()]));
        return pool;
    } else if constexpr (IsInList<T>(Bits{})) {
        std::vector<T> pool;
        for (UInt32 v = 0; v <= T::mask; ++v)
            pool.push_back(T(UInt8(v)));
        return pool;
    } else {
        return NumberPool<T>();
    }
}

/// Any value of a number or point type, drawn from all its bits: NaNs and infinities among the floats.
template <typename T>
T WideValue(std::mt19937_64& random) {
    if constexpr (IsInList<T>(Points{})) {
        using C = typename T::field_type;
        return T(WideValue<C>(random), WideValue<C>(random));
    } else if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<T>(Bits(random()));
    } else
        return T(random());
}

/// Where two orders first differ, or nothing when they are the same; a long order is not printed whole.
std::string Difference(const std::vector<UInt32>& actual, const std::vector<UInt32>& expected) {
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (at.first == actual.end())
        return {};
    return "at " + std::to_string(at.first - actual.begin()) + ": " + std::to_string(*at.first) + " instead of " +
           std::to_string(*at.second);
}

class SortOrderTest : public test::LookupTest {
protected:
    /// n values over a domain from 10, drawn from the pool and, when wide, half of them from all values of the
    /// type; subindex sorts runs of keys of about meanRun elements. Checked on one thread and with threads.
    template <typename T>
    void CheckType(UInt32 n, UInt32 meanRun, bool wide) {
        constexpr UInt32 first = 10;
        const std::string name = std::string("so") + value_traits<T>::name + std::to_string(n);
        std::mt19937 random(std::mt19937::result_type(name.size()) * 7919u);
        std::mt19937_64 wideRandom(random());
        constexpr bool hasWideValues = IsInList<T>(Points{}) || IsInList<T>(Numbers{});
        const std::vector<T> pool = Pool<T>();
        std::vector<T> values(n);
        for (T& v : values) {
            if constexpr (hasWideValues)
                if (wide && random() % 2 == 0) {
                    v = WideValue<T>(wideRandom);
                    continue;
                }
            v = pool[random() % pool.size()];
        }
        const Unit<UInt32>* domain = RangeUnit<UInt32>((name + "D").c_str(), {first, first + n});
        const AbstrDataItem* a = Attr<T>((name + "A").c_str(), domain, values);

        std::vector<UInt32> order(n);
        for (UInt32 i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](UInt32 x, UInt32 y) { return Before(values[x], values[y]); });
        std::vector<UInt32> elements(n);
        for (UInt32 i = 0; i < n; ++i)
            elements[i] = order[i] + first;

        // subindex: runs of equal keys over a shuffled index, and one element that names nothing.
        std::vector<UInt32> index(n);
        for (UInt32 i = 0; i < n; ++i)
            index[i] = first + (i * 37) % n;
        index[5] = first + n;
        std::vector<UInt32> keys(n);
        for (UInt32 i = 0, key = 0; i < n; ++i) {
            if (random() % meanRun == 0)
                ++key;
            keys[i] = key;
        }
        std::vector<UInt32> expected = index;
        for (UInt32 begin = 0; begin < n;) {
            UInt32 end = begin + 1;
            while (end < n && keys[end] == keys[begin])
                ++end;
            const auto named = std::stable_partition(expected.begin() + begin, expected.begin() + end,
                                                     [&](UInt32 e) { return e < first + n; });
            std::stable_sort(expected.begin() + begin, named,
                             [&](UInt32 x, UInt32 y) { return Before(values[x - first], values[y - first]); });
            std::fill(named, expected.begin() + end, 0xFFFFFFFF);
            begin = end;
        }
        const AbstrDataItem* indexAttr = Attr<UInt32>((name + "I").c_str(), domain, index, domain);
        const AbstrDataItem* keysAttr = Attr<UInt32>((name + "K").c_str(), domain, keys);
        test::ForSerialAndThreaded(name, [&](bool) {
            EXPECT_EQ(Difference(Values<UInt32>(CallData("direct_index", {a})), order), "");
            EXPECT_EQ(Difference(Values<UInt32>(CallData("index", {a})), elements), "");
            EXPECT_EQ(Difference(Values<UInt32>(CallData("subindex", {indexAttr, keysAttr, a})), expected), "");
        });
    }
};

TEST_F(SortOrderTest, EveryValueTypeSortsStablyInItsOrder) {
    ForEachType(EqualityTypes{}, [&]<typename T>(type_tag<T>) { CheckType<T>(300, 40, false); });
}

// Long enough to be sorted in parts on several threads, with runs of subindex as long; the order must be the one
// of a single thread.
TEST_F(SortOrderTest, LongArraysSortInTheSameOrderOnEveryNumberOfThreads) {
    ForEachType(EqualityTypes{}, [&]<typename T>(type_tag<T>) { CheckType<T>(3 * 65536 + 5, 65536, true); });
}

} // namespace
