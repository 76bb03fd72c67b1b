/*
 * Keeps the checked sum of element counts and the raising helpers of the sequence templates out of
 * line, and instantiates the heap provider for six element types.
 */
#include "core/values/SequenceProvider.h"

namespace kel {

SizeT CheckedCount(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    // The all-ones count is reserved for undefined, so 0xFFFFFFFE is the largest sum accepted;
    // 0xFFFFFFFE + 1 raises. Two 32-bit counts cannot wrap in the 64-bit sum.
    if (sum > c_UndefinedCount - 1)
        throwErrorF("Tarkel", "%u elements exceed the 32-bit element count", sum);
    return SizeT(sum);
}

namespace detail {

void throwSequenceAbstract(const char* method) {
    // File and line are those of this helper, so only method tells which operation was called.
    throwIllegalAbstract(__FILE__, __LINE__, method);
}

void throwMakeUndefined() {
    throwIllegalAbstract(__FILE__, __LINE__, "MakeUndefined");
}

void throwHeapInsertFailure(SizeT k, SizeT present) {
    if (present == 0)
        throwErrorF(" heap_sequence", "cannot insert %u elements to an empty heap_sequence", k);
    throwErrorF(" heap_sequence", "cannot insert %u elements to a heap_sequence that already contained %u elements", k,
                present);
}

} // namespace detail

// Explicit instantiation compiles every ordinary member for these types, even ones nobody calls.
template class heap_sequence_provider<char>;
template class heap_sequence_provider<int>;
template class heap_sequence_provider<Point<double>>;
template class heap_sequence_provider<Point<float>>;
template class heap_sequence_provider<TokenID>;
template class heap_sequence_provider<IndexRange<UInt32>>;

} // namespace kel
