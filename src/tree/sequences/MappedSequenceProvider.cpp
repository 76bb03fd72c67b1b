/*
 * Holds the non-template part of the mapped sequences: the errors they raise, the name of an index
 * file, and the one compiled copy of both providers for each listed element type. The templates
 * call these helpers through their declarations in the header, so the error formatting stays out
 * of every instantiation.
 */
#include "tree/sequences/MappedSequenceProvider.h"

namespace kel {

namespace detail {

// Raised before an insertion changes anything when the new count would pass 4294967295: with
// 4294967290 elements, 5 more are accepted and 6 raise.
void throwCannotGrowFileMapping() {
    throwErrorD("rw_file_view", "cannot grow a FileMapping");
}

// The message names found before needed, the reverse of the parameters: 10 bytes of 4-byte
// elements with 3 asked for reads "10 bytes, 2 elements, fewer than the 3".
void throwFileTooShort(WeakStr fileName, std::uint64_t nrBytes, SizeT needed, SizeT found) {
    throwErrorF("MappedFile", "'%s' holds %u bytes, %u elements, fewer than the %u expected", fileName, nrBytes, found,
                needed);
}

// File and line point here for every refusal, so only the method name tells which call was
// refused.
void throwConstSequenceRefusal(const char* method) {
    throwIllegalAbstract(__FILE__, __LINE__, mySSPrintF("mappable_const_sequence.%s", method).c_str());
}

// The ending is one that Drop accepts, so the index can be deleted whatever fileName ends in.
SharedStr IndexFileName(WeakStr fileName) {
    return SharedStr(fileName) + "seq.keldata";
}

} // namespace detail

// Keep this list equal to the extern list in the header: a type declared only there fails to link.
template class mappable_sequence<UInt8>;
template class mappable_const_sequence<UInt8>;
template class mappable_sequence<UInt16>;
template class mappable_const_sequence<UInt16>;
template class mappable_sequence<UInt32>;
template class mappable_const_sequence<UInt32>;
template class mappable_sequence<UInt64>;
template class mappable_const_sequence<UInt64>;
template class mappable_sequence<Int8>;
template class mappable_const_sequence<Int8>;
template class mappable_sequence<Int16>;
template class mappable_const_sequence<Int16>;
template class mappable_sequence<Int32>;
template class mappable_const_sequence<Int32>;
template class mappable_sequence<Int64>;
template class mappable_const_sequence<Int64>;
template class mappable_sequence<Float32>;
template class mappable_const_sequence<Float32>;
template class mappable_sequence<Float64>;
template class mappable_const_sequence<Float64>;
template class mappable_sequence<Bool>;
template class mappable_const_sequence<Bool>;
template class mappable_sequence<UInt2>;
template class mappable_const_sequence<UInt2>;
template class mappable_sequence<UInt4>;
template class mappable_const_sequence<UInt4>;
template class mappable_sequence<char>;
template class mappable_const_sequence<char>;
template class mappable_sequence<SPoint>;
template class mappable_const_sequence<SPoint>;
template class mappable_sequence<WPoint>;
template class mappable_const_sequence<WPoint>;
template class mappable_sequence<IPoint>;
template class mappable_const_sequence<IPoint>;
template class mappable_sequence<UPoint>;
template class mappable_const_sequence<UPoint>;
template class mappable_sequence<FPoint>;
template class mappable_const_sequence<FPoint>;
template class mappable_sequence<DPoint>;
template class mappable_const_sequence<DPoint>;
// CreateIndexProvider of every element type needs this pair.
template class mappable_sequence<IndexRange<UInt32>>;
template class mappable_const_sequence<IndexRange<UInt32>>;

} // namespace kel
