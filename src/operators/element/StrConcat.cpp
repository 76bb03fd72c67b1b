/*
 * Joins two texts element by element, one tile at a time. CreateResult hands the work to the
 * element frame, and CalcTile fills each result tile in two steps: it bounds and reserves the
 * bytes, then writes the elements. A one value argument is read at index 0 for every element.
 */
#include "operators/element/StrConcat.h"

#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

using StrArray = DataArray<SharedStr>;

/// The bytes that the argument contributes to a tile of n elements: its live bytes, n times for a one value.
std::uint64_t ContributedBytes(const sequence_array<char>& arg, bool isOne, SizeT n) {
    // An undefined one value makes every result element undefined, so no bytes are needed.
    if (isOne && !arg[0].IsDefined())
        return 0;
    // Multiplied in 64 bits: a one value of 3 bytes over 1000 elements gives 3000.
    const std::uint64_t bytes = std::uint64_t(arg.actual_data_size()) * (isOne ? n : 1);
    if (bytes >= std::numeric_limits<SizeT>::max())
        throwKelErrD("Overflow in multiplication");
    return bytes;
}

} // namespace

StrConcatOperator::StrConcatOperator(AbstrOperGroup& group)
    : BinaryOperator(group, StrArray::GetStaticClass(), StrArray::GetStaticClass(), StrArray::GetStaticClass()) {}

bool StrConcatOperator::CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const {
    // Passed twice: as the operator and as its tile calculation.
    return CreateElementResult(*this, *this, result, args, mustCalc);
}

UnitRefPtr StrConcatOperator::CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const {
    return compatible_values_unit_creator()(group, args);
}

void StrConcatOperator::CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args,
                                 ElementArgFlags flags, tile_id t) const {
    const bool firstIsOne = flags & OneValueFlag(0);
    const bool secondIsOne = flags & OneValueFlag(1);
    const sequence_array<char>& a = static_cast<const StrArray&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
    const sequence_array<char>& b = static_cast<const StrArray&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
    sequence_array<char>& r = static_cast<StrArray&>(result).GetDataWrite(t);
    const SizeT n = r.size();
    // An upper bound: "ab" joined to an undefined text counts 2 bytes but writes none.
    const std::uint64_t total = ContributedBytes(a, firstIsOne, n) + ContributedBytes(b, secondIsOne, n);
    // Both terms are below the SizeT maximum, so their 64-bit sum cannot wrap.
    if (total >= std::numeric_limits<SizeT>::max())
        throwKelErrD("Overflow in addition");
    r.data_reserve(SizeT(total));
    for (SizeT i = 0; i < n; ++i) {
        const SA_ConstReference<char> x = a[firstIsOne ? 0 : i];
        const SA_ConstReference<char> y = b[secondIsOne ? 0 : i];
        SA_Reference<char> element = r[i];
        if (!x.IsDefined() || !y.IsDefined()) {
            element = Undefined();
            continue;
        }
        // "ab" and "cde" give size 5, with the second text copied at offset 2.
        element.resize(x.size() + y.size());
        std::copy(x.begin(), x.end(), element.begin());
        std::copy(y.begin(), y.end(), element.begin() + x.size());
    }
}

} // namespace kel
