#include "operators/cast/CastOperators.h"

namespace kel {

CommonOperGroup& ConvertGroup() {
    static CommonOperGroup group("convert");
    return group;
}

AbstrOperGroup& LookupGroup() {
    static AbstrOperGroup& group = *AbstrOperGroup::FindOrCreate(TokenID("lookup"));
    return group;
}

} // namespace kel
