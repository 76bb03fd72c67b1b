// The value-type casts: T(x) for an attribute x of type S gives the attribute of its values converted to T, over
// the same domain. The one checked conversion decides every value: undefined stays undefined, what T cannot hold
// becomes undefined (0 for the packed types), floats are truncated only after the range test.
#pragma once

#include "core/values/Convert.h"
#include "operators/cast/ValueTypeGroups.h"
#include "operators/element/UnaryAttrOper.h"

namespace kel {

template <typename T, typename S>
struct cast_func {
    using argument_type = S;
    using result_type = T;
    /// convert<T> maps undefined values itself.
    static constexpr bool handles_undefined = true;
    constexpr T operator()(const S& value) const {
        if constexpr (std::is_same_v<T, S>) {
            return value;
        } else if constexpr (IsInList<T>(Points{})) {
            // Each coordinate on its own: a point with one undefined coordinate keeps the other.
            using C = typename T::field_type;
            return T(convert<C>(value.first), convert<C>(value.second));
        } else {
            return convert<T>(value);
        }
    }
};

/// The cast from S to T, registered in the group of T.
template <typename T, typename S>
class NamedCastAttrOper {
public:
    NamedCastAttrOper() : m_Oper(ValueTypeOperGroup<T>()) {}

private:
    UnaryAttrFuncOperator<cast_func<T, S>, cast_unit_creator<T, S>> m_Oper;
};

/// The casts to T from every type of the list, registered from the last source type to the first.
template <typename T, typename... Ss>
struct CastsTo;
template <typename T>
struct CastsTo<T> {};
template <typename T, typename S, typename... Rest>
struct CastsTo<T, S, Rest...> : CastsTo<T, Rest...> {
    NamedCastAttrOper<T, S> m_Cast;
};

template <typename T, typename List>
struct CastsFromList;
template <typename T, typename... Ss>
struct CastsFromList<T, type_list<Ss...>> : CastsTo<T, Ss...> {};

} // namespace kel
