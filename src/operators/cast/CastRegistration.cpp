// The one place that orders the registration of the casts and conversions. Their operators live in several source
// files, whose static objects are made in no fixed order across files; here they are made in one sequence, so that
// every cast group lists, from the head: T(), the casts from the last source to the first, then T(unit). "convert"
// and "lookup" list the point-sequence conversions first and those from String last, "lookup" above its lookups.
#include "operators/cast/CastRegistration.h"
#include "operators/element/TextConversions.h"

namespace kel {

namespace {

struct CastRegistration {
    CastRegistration() {
        RegisterUnitCasts();
        // The texts of values join the group String before the cast of String from String.
        RegisterTextConversions();
        RegisterConversionsFromText();
        RegisterConversionsFromFloatsAndBits();
        RegisterConversionsFromIntegers();
        RegisterTextToText();
        RegisterPointConversions();
        RegisterPointSequenceConversions();
        RegisterDefaultUnitOperators();
    }
};

const CastRegistration s_CastRegistration;

} // namespace

} // namespace kel
