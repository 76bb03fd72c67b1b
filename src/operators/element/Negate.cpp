// "neg": the negated values, for the ten number types; unsigned values give the signed type of their width.
#include "operators/element/ElementFunctions.h"
#include "operators/element/UnaryAttrOper.h"

namespace kel {

namespace {

CommonOperGroup& NegGroup() {
    static CommonOperGroup group("neg");
    return group;
}

// Registered from the last to the first: Float64 first, UInt8 last, so that the group tries UInt8 first.
const UnaryAttrFuncSet<cast_unit_creator_for, neg_func<UInt8>, neg_func<UInt16>, neg_func<UInt32>, neg_func<UInt64>,
                       neg_func<Int8>, neg_func<Int16>, neg_func<Int32>, neg_func<Int64>, neg_func<Float32>,
                       neg_func<Float64>>
    s_Negations{NegGroup()};

} // namespace

} // namespace kel
