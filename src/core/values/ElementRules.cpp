/*
 * Maps a runtime value type to the compile-time StorageSize, and keeps the throw that Cardinality
 * needs out of the header.
 */
#include "core/values/ElementRules.h"

#include "core/errors/KelException.h"

namespace kel {

namespace detail {
void throwMultiplicationOverflow() {
    throwKelErrD("Overflow in multiplication");
}
} // namespace detail

UInt32 StorageSize(ValueClassID id) {
    // This preset is the result whenever the visit does not call the lambda.
    UInt32 size = 32;
    VisitValueType(DataTypes{}, id, [&size](auto tag) { size = StorageSize<typename decltype(tag)::type>(); });
    return size;
}

} // namespace kel
