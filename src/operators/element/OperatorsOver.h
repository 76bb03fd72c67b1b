// One operator set per value type of a list.
#pragma once

#include "core/values/ValueTraits.h"

#include <tuple>

namespace kel {

/// Holds one Set<T> for each T of the type list; they register themselves as they are made, and a group tries
/// them in the order in which they were registered.
template <template <typename> class Set, typename List>
struct OperatorsOver;
template <template <typename> class Set, typename... Ts>
struct OperatorsOver<Set, type_list<Ts...>> {
    std::tuple<Set<Ts>...> m_Sets;
};

} // namespace kel
