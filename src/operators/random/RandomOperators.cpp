// rnd_uniform(seed, domain, values) and rnd_permutation(seed, domain): reproducible pseudo-random data from the
// 32-bit Mersenne twister, seeded with seed + 1 for every calculation. The values of a seed never change: integer
// draws are rejected and drawn again to stay uniform, floats map a draw onto the closed range, and the shuffle
// draws from k to N inclusive.
#include "operators/domain/ParameterValue.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace kel {

namespace {

CommonOperGroup& RndUniformGroup() {
    static CommonOperGroup group("rnd_uniform");
    return group;
}
CommonOperGroup& RndPermutationGroup() {
    static CommonOperGroup group("rnd_permutation");
    return group;
}

/// The seed of the generator: element 0 of the seed argument plus one, modulo 2^32.
UInt32 GeneratorSeed(const TreeItem* item) {
    return GetParameterValue<UInt32>(CheckedDataItem(item)) + 1u;
}

/// A value of [lo, hi) for integers: the draw divided by the bucket size, drawn again while it falls past r.
template <typename T>
class UniformInteger {
public:
    UniformInteger(T lo, T hi) : m_Lo(lo), m_Range(UInt32(hi) - 1u - UInt32(lo)) {
        m_Bucket = m_Range ? UInt32((UInt64(1) << 32) / (UInt64(m_Range) + 1)) : 0;
    }
    T operator()(std::mt19937& generator) const {
        if (!m_Range)
            return m_Lo;
        UInt32 q;
        do
            q = UInt32(generator()) / m_Bucket;
        while (q > m_Range);
        return T(UInt32(m_Lo) + q);
    }

private:
    T m_Lo;
    UInt32 m_Range;
    UInt32 m_Bucket;
};

/// A value of [lo, hi] for floats: lo + u / (2^32 - 1) * (hi - lo), the width in extended precision so that the
/// widest range does not overflow, rounded once to T.
template <typename T>
class UniformReal {
public:
    UniformReal(T lo, T hi) : m_Lo(lo), m_Width(static_cast<long double>(hi) - static_cast<long double>(lo)) {}
    T operator()(std::mt19937& generator) const {
        const long double u = static_cast<long double>(UInt32(generator()));
        return T(static_cast<long double>(m_Lo) + Float64(u / 4294967295.0L) * m_Width);
    }

private:
    T m_Lo;
    long double m_Width;
};

class AbstrRndUniformOperator : public TernaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* domain = ArgUnit(args, 1);
        const AbstrUnit* values = ArgUnit(args, 2);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, values, VC_Single));
        if (!mustCalc)
            return true;
        const UInt32 seed = GeneratorSeed(ArgTreeItem(args, 0));
        domain->GetCount(true, c_AllTiles); // a domain without a range has nothing to fill
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult, nullptr, false);
        Calculate(item->GetDataObj(), seed, domain->GetNrTiles(), values);
        lock.Commit();
        return true;
    }

protected:
    AbstrRndUniformOperator(const Class* resultClass, const Class* valuesClass)
        : TernaryOperator(RndUniformGroup(), resultClass, DataArray<UInt32>::GetStaticClass(),
                          AbstrUnit::GetStaticClass(), valuesClass) {}
    virtual void Calculate(AbstrDataObject* result, UInt32 seed, tile_id nrTiles, const AbstrUnit* values) const = 0;
};

template <typename T>
class RndUniformOperator final : public AbstrRndUniformOperator {
public:
    RndUniformOperator() : AbstrRndUniformOperator(DataArray<T>::GetStaticClass(), Unit<T>::GetStaticClass()) {}

protected:
    void Calculate(AbstrDataObject* result, UInt32 seed, tile_id nrTiles, const AbstrUnit* values) const override {
        const Range<T> range = static_cast<const Unit<T>*>(values)->GetRange(c_AllTiles);
        if (!(range.first < range.second))
            throwErrorD("rnd_uniform", "The values unit provided as 3rd argument has an invalid range, use the range "
                                       "function to define a values unit with a valid range");
        using Draw = std::conditional_t<std::is_floating_point_v<T>, UniformReal<T>, UniformInteger<T>>;
        const Draw draw(range.first, range.second);
        std::mt19937 generator(seed);
        auto* array = static_cast<DataArray<T>*>(result);
        for (tile_id t = 0; t != nrTiles; ++t) {
            const tile_id tile = nrTiles == 1 ? c_AllTiles : t;
            TileLock lock(array, tile);
            for (T& v : array->GetDataWrite(tile))
                v = draw(generator);
        }
    }
};

/// The shuffle's draw of an index from m to M inclusive: a power-of-two span cut to a multiple of n where it
/// can be, never drawn again.
UInt32 RandomIndex(std::mt19937& generator, UInt32 m, UInt32 M) {
    const UInt32 n = M - m + 1;
    UInt32 range = UInt32(1) << 31;
    UInt32 d = 2;
    if (range % n == 0)
        d = range / n;
    else
        while ((range / n) / 32 >= n) {
            range /= 2;
            d *= 2;
        }
    return m + (UInt32(generator()) / d) % n;
}

class AbstrRndPermutationOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* domain = ArgUnit(args, 1);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, domain, VC_Single));
        if (!mustCalc)
            return true;
        const UInt32 seed = GeneratorSeed(ArgTreeItem(args, 0));
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult, nullptr, false);
        Calculate(item->GetDataObj(), seed, domain);
        lock.Commit();
        return true;
    }

protected:
    AbstrRndPermutationOperator(const Class* resultClass, const Class* domainClass)
        : BinaryOperator(RndPermutationGroup(), resultClass, DataArray<UInt32>::GetStaticClass(), domainClass) {}
    virtual void Calculate(AbstrDataObject* result, UInt32 seed, const AbstrUnit* domain) const = 0;
};

template <typename T>
class RndPermutationOperator final : public AbstrRndPermutationOperator {
public:
    RndPermutationOperator() : AbstrRndPermutationOperator(DataArray<T>::GetStaticClass(), Unit<T>::GetStaticClass()) {}

protected:
    /// One shuffle of the domain's values in tile order over one buffer, then copied to the tiles: the values of
    /// the exchanges tile by tile, without their repeated draws.
    void Calculate(AbstrDataObject* result, UInt32 seed, const AbstrUnit* domain) const override {
        const auto* unit = static_cast<const Unit<T>*>(domain);
        unit->GetCount(true, c_AllTiles); // an undefined range cannot be permuted
        const tile_id nrTiles = unit->GetNrTiles();
        std::vector<T> values;
        for (tile_id t = 0; t != nrTiles; ++t) {
            // The tile's own range: one tile may cover only part of the unit's range, and the elements outside it
            // have no values.
            const Range<T> range = unit->GetRange(unit->IsTiled() ? t : c_AllTiles);
            for (UInt64 v = range.first; v < range.second; ++v)
                values.push_back(T(v));
        }
        const UInt32 n = UInt32(values.size());
        std::mt19937 generator(seed);
        for (UInt32 k = 0; k != n; ++k) {
            const UInt32 e = RandomIndex(generator, k, n);
            if (e < n)
                std::swap(values[k], values[e]);
        }
        auto* array = static_cast<DataArray<T>*>(result);
        SizeT next = 0;
        for (tile_id t = 0; t != nrTiles; ++t) {
            const tile_id tile = nrTiles == 1 ? c_AllTiles : t;
            TileLock lock(array, tile);
            // The data of a tile that covers only part of the range reach past its elements.
            auto out = array->GetDataWrite(tile);
            const SizeT count = std::min(SizeT(out.size()), n - next);
            std::copy_n(values.begin() + next, count, out.begin());
            next += count;
        }
    }
};

struct RandomOperators {
    std::tuple<RndUniformOperator<Float32>, RndUniformOperator<Float64>, RndUniformOperator<UInt32>,
               RndUniformOperator<UInt8>>
        m_Uniform;
    std::tuple<RndPermutationOperator<UInt32>, RndPermutationOperator<UInt16>, RndPermutationOperator<UInt8>>
        m_Permutation;
};

const RandomOperators s_RandomOperators;

} // namespace

} // namespace kel
