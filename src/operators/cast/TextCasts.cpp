// The conversions of texts: into each number and packed-bit type, read by ReadCastValue, and into texts, copied.
#include "operators/cast/CastOperators.h"
#include "operators/element/ElementTypeLists.h"

namespace kel {

namespace {

template <typename List>
struct ConversionsFromText;
template <typename... Ts>
struct ConversionsFromText<type_list<Ts...>> {
    std::tuple<ConversionsOfPair<Ts, SharedStr>...> m_Conversions;
};

const ConversionsFromText<ScalarCastTypes> s_TextToScalars;
const ConversionsOfPair<SharedStr, SharedStr> s_TextToText;

} // namespace

} // namespace kel
