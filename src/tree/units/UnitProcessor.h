// The double dispatch from a unit known only as AbstrUnit to code that knows its Unit<T>.
#pragma once

#include "core/errors/KelException.h"
#include "tree/units/UnitValueTypes.h"

namespace kel {

template <typename T>
class Unit;

/// Receives units of one value type. Visiting a type that the processor does not handle raises the
/// illegal-abstract error for "Visit".
template <typename U>
class Visitor;

template <typename T>
class Visitor<Unit<T>> {
public:
    virtual ~Visitor() = default;
    virtual void Visit(const Unit<T>* unit) const;
};

namespace detail {
template <typename List>
struct visitor_bases;
template <typename... Ts>
struct visitor_bases<type_list<Ts...>> : Visitor<Unit<Ts>>... {};
} // namespace detail

/// A visitor for every unit value type at once; a processor overrides Visit for the types it handles, and
/// AbstrUnit::AcceptUnitProcessor hands it the unit as its own Unit<T>.
class UnitProcessor : public detail::visitor_bases<UnitValueTypes> {
public:
    template <typename T>
    void Dispatch(const Unit<T>* unit) const {
        static_cast<const Visitor<Unit<T>>&>(*this).Visit(unit);
    }
};

template <typename T>
void Visitor<Unit<T>>::Visit(const Unit<T>*) const {
    throwIllegalAbstract(__FILE__, __LINE__, "Visit");
}

} // namespace kel
