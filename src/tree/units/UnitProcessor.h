// The double dispatch from a unit known only as AbstrUnit to code that knows its Unit<T>.
//
// A processor derives from UnitProcessor, carries what one operation needs in plain fields and overrides Visit for
// the value types it handles; the unit's AcceptUnitProcessor calls back the Visit of its own type. A type that the
// processor does not handle reaches the default Visit, which raises "Illegal Abstract" naming the unit and "Visit".
// Processors live on the caller's stack for one dispatch; nobody deletes one through a base pointer.
#pragma once

#include "core/errors/KelException.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitValueTypes.h"

namespace kel {

/// Receives units of one value type.
template <typename U>
class Visitor;

template <typename T>
class Visitor<Unit<T>> {
public:
    virtual void Visit(const Unit<T>* unit) const;

protected:
    ~Visitor() = default;
};

namespace detail {
template <typename List>
struct visitor_bases;
template <typename... Ts>
struct visitor_bases<type_list<Ts...>> : Visitor<Unit<Ts>>... {};
} // namespace detail

/// A visitor for every unit value type at once.
class UnitProcessor : public detail::visitor_bases<UnitValueTypes> {
public:
    template <typename T>
    void Dispatch(const Unit<T>* unit) const {
        static_cast<const Visitor<Unit<T>>&>(*this).Visit(unit);
    }

protected:
    ~UnitProcessor() = default;
};

template <typename T>
void Visitor<Unit<T>>::Visit(const Unit<T>* unit) const {
    throwIllegalAbstract(__FILE__, __LINE__, static_cast<const PersistentObject*>(unit), "Visit");
}

/// One link of a chained processor: overrides the Visit of T with a call of Base's typed operation
/// `template <typename T> void Apply(const Unit<T>*) const`. Types outside the chain keep the default Visit.
template <typename U, typename Base>
class VisitorImpl;

template <typename T, typename Base>
class VisitorImpl<Unit<T>, Base> : public Base {
public:
    using Base::Base;
    void Visit(const Unit<T>* unit) const override { this->template Apply<T>(unit); }
};

namespace detail {
template <typename Base, typename List>
struct visitor_chain;
template <typename Base>
struct visitor_chain<Base, type_list<>> {
    using type = Base;
};
template <typename Base, typename T, typename... Ts>
struct visitor_chain<Base, type_list<T, Ts...>> {
    using type = VisitorImpl<Unit<T>, typename visitor_chain<Base, type_list<Ts...>>::type>;
};
} // namespace detail

/// The chain of VisitorImpl links over Base for every type of the list: Base::Apply<T> handles the listed types.
template <typename Base, typename List>
using VisitorChain = typename detail::visitor_chain<Base, List>::type;

} // namespace kel
