/*
 * Running totals that the counting sort uses as end slots per value.
 */
#include "operators/lookup/IndexSort.h"

namespace kel {

void make_cumulative(UInt32* first, UInt32* last) {
    UInt32 total = 0;
    // Counts 2, 0, 3 become 2, 2, 5.
    for (; first != last; ++first)
        total = *first += total;
}

} // namespace kel
