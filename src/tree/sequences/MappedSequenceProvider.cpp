#include "tree/sequences/MappedSequenceProvider.h"

namespace kel {

namespace detail {

void throwCannotGrowFileMapping() {
    throwErrorD("rw_file_view", "cannot grow a FileMapping");
}

void throwFileTooShort(WeakStr fileName, std::uint64_t nrBytes, SizeT needed, SizeT found) {
    throwErrorF("MappedFile", "'%s' holds %u bytes, %u elements, fewer than the %u expected", fileName, nrBytes, found,
                needed);
}

void throwConstSequenceRefusal(const char* method) {
    throwIllegalAbstract(__FILE__, __LINE__, mySSPrintF("mappable_const_sequence.%s", method).c_str());
}

SharedStr IndexFileName(WeakStr fileName) {
    return SharedStr(fileName) + "seq.keldata";
}

} // namespace detail

#define KEL_DEFINE_MAPPED(T)                                                                                           \
    template class mappable_sequence<T>;                                                                               \
    template class mappable_const_sequence<T>;
KEL_MAPPED_ELEMENT_TYPES(KEL_DEFINE_MAPPED)
#undef KEL_DEFINE_MAPPED

} // namespace kel
