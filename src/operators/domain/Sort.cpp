// sort(a): the values of an attribute in ascending order over the same domain and values unit. Undefined values
// sort as the numbers that mark them; NaN, also as a coordinate, sorts last.
#include "operators/domain/ValueOrder.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "operators/lookup/DomainPositions.h"
#include "operators/lookup/SortBuffer.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

CommonOperGroup& SortGroup() {
    static CommonOperGroup group("sort");
    return group;
}

/// Packed values: counted per value, then written as runs, whole words at a time.
template <typename T, typename In, typename Out>
void SortPacked(In first, In last, Out at) {
    std::array<SizeT, (1u << T::nr_bits)> counts{};
    for (SizeT v = 0; v != counts.size(); ++v)
        counts[v] = CountBits(first, last, T(UInt8(v)));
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

/// Sorts by radix passes, least significant byte first, leaving out those in which every key has the same byte.
/// With more than one part, each pass is cut into parts of the input that threads count and scatter at the same
/// time: a part's elements go to the slots after those of the same byte in the parts before it, so every pass is
/// as stable as one serial pass and the order does not depend on the number of parts. The first pass that moves
/// elements reads the values themselves; the last writes them back into out.
template <typename T>
void SortByRadix(std::span<const T> in, std::span<T> out, tile_id nrParts) {
    if (in.empty())
        return;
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
    // one ends in the result. The spare is left uninitialised: every slot is written by a scatter before it is read.
    static_assert(sizeof(K) == sizeof(T));
    SortBuffer<K> spare;
    spare.Reset(n);
    char* const outBytes = reinterpret_cast<char*>(out.data());
    const T* const values = in.data();
    K* const spareKeys = spare.Data();
    T* const result = out.data();
    // Where a pass reads its keys and writes them: the values, the spare, the result holding keys, or the result
    // holding values again. Each is a loop of its own, so that the scatter tests nothing per element.
    const auto fromValues = [values](SizeT i) { return traits::Key(values[i]); };
    const auto fromSpare = [spareKeys](SizeT i) { return spareKeys[i]; };
    const auto fromResult = [outBytes](SizeT i) {
        K k;
        std::memcpy(&k, outBytes + i * sizeof(K), sizeof(K));
        return k;
    };
    const auto toSpare = [spareKeys](SizeT at, K k) { spareKeys[at] = k; };
    const auto toResult = [outBytes](SizeT at, K k) { std::memcpy(outBytes + at * sizeof(K), &k, sizeof(K)); };
    const auto toValues = [result](SizeT at, K k) { result[at] = traits::Value(k); };

    std::vector<std::array<SizeT, 256>> slots(nrParts);
    const auto countPart = [&](auto load, tile_id p, int pass) {
        std::array<SizeT, 256> c{};
        for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i)
            ++c[byte(load(i), pass)];
        counts[p][pass] = c;
    };
    const auto scatterPart = [&](auto load, auto store, tile_id p, int pass) {
        std::array<SizeT, 256> s = slots[p];
        for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i) {
            const K k = load(i);
            store(s[byte(k, pass)]++, k);
        }
    };
    const int nrMoves = int(std::count(moves.begin(), moves.end(), true));
    enum class Place { values, spare, result };
    Place from = Place::values;
    for (int pass = 0, move = 0; pass <= lastPass; ++pass) {
        if (!moves[pass])
            continue;
        // The counts of the first moving pass were made over the same order, and one part's are the totals.
        if (from != Place::values && nrParts > 1)
            parallel_tileloop(nrParts, [&](tile_id p) {
                if (from == Place::spare)
                    countPart(fromSpare, p, pass);
                else
                    countPart(fromResult, p, pass);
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
            const auto into = [&](auto load) {
                if (last)
                    scatterPart(load, toValues, p, pass);
                else if (to == Place::spare)
                    scatterPart(load, toSpare, p, pass);
                else
                    scatterPart(load, toResult, p, pass);
            };
            if (from == Place::values)
                into(fromValues);
            else if (from == Place::spare)
                into(fromSpare);
            else
                into(fromResult);
        });
        from = to;
        ++move;
    }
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
        const auto whole = static_cast<const DataArray<T>*>(arg->GetRefObj())->GetDataRead(c_AllTiles);
        DataWriteLock lock(static_cast<AbstrDataItem*>(result.GetOld()), DwlType::CalcResult);
        auto out = static_cast<DataArray<T>*>(lock.operator->())->GetDataWrite(c_AllTiles);
        // Only the elements of the domain's tile have values; what the data hold past them takes no part.
        const SizeT held = std::min<SizeT>(SizeT(whole.size()), HeldCount(arg->GetAbstrDomainUnit()));
        if constexpr (array_traits<T>::is_packed)
            SortPacked<T>(whole.begin(), whole.begin() + held, out.begin());
        else {
            const std::span<const T> in(whole.begin(), held);
            if constexpr (!order::has_key<T>) {
                std::copy(in.begin(), in.end(), out.begin());
                std::sort(out.begin(), out.begin() + held, order::Less<T>());
            } else if constexpr (sizeof(typename order::key_traits<T>::key_type) <= 2)
                SortByCounting<T>(in, std::span<T>(out.begin(), held));
            else
                SortByRadix<T>(in, std::span<T>(out.begin(), held),
                               tile_id(std::clamp<SizeT>(in.size() / c_MinSortPart, 1, ParallelBodyCount())));
        }
        lock.Commit();
        return true;
    }
};

using SortTypes = type_list<UInt64, UInt32, UInt16, UInt8, UInt4, UInt2, Int64, Int32, Int16, Int8, Float32, Float64,
                            Bool, SPoint, WPoint, IPoint, UPoint, FPoint, DPoint>;

const OperatorsOver<SortOperator, SortTypes> s_SortOperators;

} // namespace

} // namespace kel
