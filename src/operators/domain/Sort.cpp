// sort(a): the values of an attribute in ascending order over the same domain and values unit. Undefined values
// sort as the numbers that mark them; NaN, also as a coordinate, sorts last.
#include "operators/domain/ValueOrder.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kel {

namespace {

CommonOperGroup& SortGroup() {
    static CommonOperGroup group("sort");
    return group;
}

/// Packed values: counted per value, then written as runs, whole words at a time.
template <typename T, typename In, typename Out>
void SortPacked(const In& in, Out& out) {
    std::array<SizeT, (1u << T::nr_bits)> counts{};
    for (SizeT v = 0; v != counts.size(); ++v)
        counts[v] = CountBits(in.begin(), in.end(), T(UInt8(v)));
    auto at = out.begin();
    for (SizeT v = 0; v != counts.size(); ++v) {
        FillBits(at, at + counts[v], T(UInt8(v)));
        at += counts[v];
    }
}

/// Types of at most 16 bits: a count per key, then every key as often as it was met.
template <typename T>
void SortByCounting(std::span<const T> in, std::span<T> out) {
    using traits = order::key_traits<T>;
    using K = typename traits::key_type;
    std::vector<SizeT> counts(std::size_t(std::numeric_limits<K>::max()) + 1, 0);
    for (const T& v : in)
        ++counts[traits::Key(v)];
    auto at = out.begin();
    for (std::size_t k = 0; k != counts.size(); ++k)
        at = std::fill_n(at, counts[k], traits::Value(K(k)));
}

/// The fewest elements per part of a sort in parallel: below it the passes cost less than handing them out.
constexpr SizeT c_MinSortPart = 1 << 16;

/// Sorts by radix passes like order::RadixSort, each pass cut into parts of the input that threads count and
/// scatter at the same time: a part's elements go to the slots after those of the same byte in the parts before
/// it, so every pass is as stable as one serial pass and the order does not depend on the number of parts. The
/// first pass that moves elements reads the values themselves; the last writes them back into out.
template <typename T>
void SortByRadixInParts(std::span<const T> in, std::span<T> out, tile_id nrParts) {
    using traits = order::key_traits<T>;
    using K = typename traits::key_type;
    constexpr int nrPasses = sizeof(K);
    using Counts = std::array<std::array<SizeT, 256>, nrPasses>;
    const SizeT n = in.size();
    const auto bound = [&](tile_id p) { return SizeT(std::uint64_t(n) * p / nrParts); };
    const auto byte = [](K k, int pass) { return std::size_t((k >> (8 * pass)) & 0xFF); };

    // Counts of every byte per part, and their totals, which show the passes in which every key has the same byte.
    std::vector<Counts> counts(nrParts);
    parallel_tileloop(nrParts, [&](tile_id p) {
        Counts& c = counts[p];
        for (auto& pass : c)
            pass.fill(0);
        for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i) {
            const K k = traits::Key(in[i]);
            for (int pass = 0; pass != nrPasses; ++pass)
                ++c[pass][byte(k, pass)];
        }
    });
    std::array<bool, nrPasses> moves{};
    const K firstKey = traits::Key(in[0]);
    for (int pass = 0; pass != nrPasses; ++pass) {
        SizeT same = 0;
        for (const Counts& c : counts)
            same += c[pass][byte(firstKey, pass)];
        moves[pass] = same != n;
    }
    const int lastPass = int(std::find(moves.rbegin(), moves.rend(), true).base() - moves.begin()) - 1;
    if (lastPass < 0) {
        std::copy(in.begin(), in.end(), out.begin());
        return;
    }

    // The passes alternate between a spare buffer and the result, which holds keys in between, so that the last
    // one ends in the result. The spare is left uninitialised: every slot is written by a scatter before it is read,
    // each part first touching the memory of the slots it writes.
    static_assert(sizeof(K) == sizeof(T));
    const std::unique_ptr<K[]> spare(new K[n]);
    char* const outBytes = reinterpret_cast<char*>(out.data());
    const auto loadOut = [outBytes](SizeT i) {
        K k;
        std::memcpy(&k, outBytes + i * sizeof(K), sizeof(K));
        return k;
    };
    const int nrMoves = int(std::count(moves.begin(), moves.end(), true));
    enum class Place { values, spare, result };
    Place from = Place::values;
    std::vector<std::array<SizeT, 256>> slots(nrParts);
    for (int pass = 0, move = 0; pass <= lastPass; ++pass) {
        if (!moves[pass])
            continue;
        const auto keyAt = [&](SizeT i) {
            return from == Place::values ? traits::Key(in[i]) : from == Place::spare ? spare[i] : loadOut(i);
        };
        if (from != Place::values) // the counts of the first moving pass were made over the same order
            parallel_tileloop(nrParts, [&](tile_id p) {
                auto& c = counts[p][pass];
                c.fill(0);
                for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i)
                    ++c[byte(keyAt(i), pass)];
            });
        SizeT offset = 0;
        for (std::size_t b = 0; b != 256; ++b)
            for (tile_id p = 0; p != nrParts; ++p) {
                slots[p][b] = offset;
                offset += counts[p][pass][b];
            }
        const Place to = (nrMoves - 1 - move) % 2 == 0 ? Place::result : Place::spare;
        const bool last = pass == lastPass;
        parallel_tileloop(nrParts, [&](tile_id p) {
            auto& s = slots[p];
            for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i) {
                const K k = keyAt(i);
                const SizeT at = s[byte(k, pass)]++;
                if (last)
                    out[at] = traits::Value(k);
                else if (to == Place::spare)
                    spare[at] = k;
                else
                    std::memcpy(outBytes + at * sizeof(K), &k, sizeof(K));
            }
        });
        from = to;
        ++move;
    }
}

template <typename T>
void SortByRadix(std::span<const T> in, std::span<T> out) {
    using traits = order::key_traits<T>;
    using K = typename traits::key_type;
    std::vector<K> keys(in.size());
    std::transform(in.begin(), in.end(), keys.begin(), [](const T& v) { return traits::Key(v); });
    std::vector<K> spare(in.size());
    order::RadixSort<K>(keys, spare);
    std::transform(keys.begin(), keys.end(), out.begin(), [](K k) { return traits::Value(k); });
}

template <typename T>
class SortOperator final : public UnaryOperator {
public:
    SortOperator() : UnaryOperator(SortGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(arg->GetAbstrDomainUnit(), arg->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        DataReadLock read(arg, true);
        const auto in = static_cast<const DataArray<T>*>(arg->GetRefObj())->GetDataRead(c_AllTiles);
        DataWriteLock lock(static_cast<AbstrDataItem*>(result.GetOld()), DwlType::CalcResult);
        auto out = static_cast<DataArray<T>*>(lock.operator->())->GetDataWrite(c_AllTiles);
        if constexpr (array_traits<T>::is_packed)
            SortPacked<T>(in, out);
        else if constexpr (!order::has_key<T>) {
            std::copy(in.begin(), in.end(), out.begin());
            std::sort(out.begin(), out.end(), order::Less<T>());
        } else if constexpr (sizeof(typename order::key_traits<T>::key_type) <= 2)
            SortByCounting<T>(in, out);
        else if (const tile_id nrParts = tile_id(std::min<SizeT>(ParallelBodyCount(), in.size() / c_MinSortPart));
                 nrParts > 1)
            SortByRadixInParts<T>(in, out, nrParts);
        else
            SortByRadix<T>(in, out);
        lock.Commit();
        return true;
    }
};

using SortTypes = type_list<UInt64, UInt32, UInt16, UInt8, UInt4, UInt2, Int64, Int32, Int16, Int8, Float32, Float64,
                            Bool, SPoint, WPoint, IPoint, UPoint, FPoint, DPoint>;

const OperatorsOver<SortOperator, SortTypes> s_SortOperators;

} // namespace

} // namespace kel
