// The conversions of texts: into each number and packed-bit type, read by ReadCastValue, and into texts, copied.
#include "operators/cast/CastOperators.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperatorsOver.h"

namespace kel {

namespace {

template <typename T>
using ConversionsFromText = ConversionsOfPair<T, SharedStr>;

const OperatorsOver<ConversionsFromText, ScalarCastTypes> s_TextToScalars;
const ConversionsOfPair<SharedStr, SharedStr> s_TextToText;

} // namespace

} // namespace kel
