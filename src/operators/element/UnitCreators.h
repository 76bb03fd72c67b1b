// The unit creators: small functions that decide the values unit of an operator's result from its group and its
// arguments. Each is called once, when the result item is made, never per tile.
#pragma once

#include "core/objects/SharedPtr.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

class UnitClass;

using UnitRefPtr = SharedPtr<const AbstrUnit>;

/// The common values unit of the arguments from position `first` on: they must agree in value type, and in metric
/// and projection where both have one. The unit that brings a metric or projection that the others lack is chosen.
/// `first` becomes the position of the argument that the kept metric came from.
UnitRefPtr SelectCompatibleValuesUnit(arg_index& first, const AbstrOperGroup& group, const ArgSeqType& args);
/// The unit that SelectCompatibleValuesUnit chooses, without a reference of its own: an argument's, which the argument
/// holds for as long as the call runs.
const AbstrUnit* ChooseCompatibleValuesUnit(arg_index& first, const AbstrOperGroup& group, const ArgSeqType& args);
/// Raises the group's error "Arguments must have compatible units, ..." for the aspect.
[[noreturn]] void ThrowIncompatibleUnits(const char* aspect, arg_index first, const AbstrOperGroup& group,
                                         WeakStr firstText, arg_index other, WeakStr otherText);
/// The values unit of a cast of argument 0 to the unit class: its default unit when the argument's values unit has
/// no metric or projection of its own, else a new unit of that class that takes them over.
UnitRefPtr CreateCastValuesUnit(const UnitClass* target, const ArgSeqType& args);
/// The unit that the group makes for the values units of the first two arguments (the product or quotient unit).
UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args);
/// The unit that CreateValuesUnit answers without the group where the first two arguments share a value type's plain
/// unit: that argument unit itself; null where the group's unit operator decides.
const AbstrUnit* FindPlainOperandsUnit(const ArgSeqType& args);

/// The groups whose unit operators decide the units of products and quotients of data.
CommonOperGroup& cog_mul();
CommonOperGroup& cog_div();
/// The group "sqrt": square roots of data and of units; the unit operators decide the values units of the data.
CommonOperGroup& cog_sqrt();

/// The default unit of the type that counts the elements of argument 0's domain: UInt32 for points, UInt8 for
/// packed values, the unsigned type of the width for integers; "Cannot find related UnitClass" for the others.
struct count_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup& group, const ArgSeqType& args) const;
};

// A creator that may answer an argument's values unit has FindArgUnit as well: that unit, without a reference of its
// own, or null where operator() decides (see ElementCalc::FindArgValuesUnit).

struct compatible_values_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup& group, const ArgSeqType& args) const {
        arg_index first = 0;
        return SelectCompatibleValuesUnit(first, group, args);
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup& group, const ArgSeqType& args) const {
        arg_index first = 0;
        return ChooseCompatibleValuesUnit(first, group, args);
    }
};

struct same_values_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
        return UnitRefPtr(ArgDataItem(args, 0)->GetAbstrValuesUnit());
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup&, const ArgSeqType& args) const {
        return ArgDataItem(args, 0)->GetAbstrValuesUnit();
    }
};

template <typename T>
struct default_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType&) const {
        return UnitRefPtr(Unit<T>::GetStaticClass()->CreateDefault());
    }
};

struct mul2_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
        return CreateValuesUnit(cog_mul(), args);
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup&, const ArgSeqType& args) const {
        return FindPlainOperandsUnit(args);
    }
};

struct div_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup&, const ArgSeqType& args) const {
        return CreateValuesUnit(cog_div(), args);
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup&, const ArgSeqType& args) const {
        return FindPlainOperandsUnit(args);
    }
};

/// Chooses per functor: the default unit of the functor's result type.
struct result_default_unit_creator {
    template <typename F>
    using of = default_unit_creator<typename F::result_type>;
};

/// Chooses per functor: argument 1's values unit where the result has the operands' type (such as Bool "and"),
/// else the default unit of the result type.
struct logical_unit_creator {
    template <typename F>
    using of = std::conditional_t<std::is_same_v<typename F::first_argument_type, typename F::result_type>,
                                  same_values_unit_creator, default_unit_creator<typename F::result_type>>;
};

/// The values unit of a result of type R made from an argument of type S: the argument's own for R = S.
template <typename R, typename S>
struct cast_unit_creator {
    UnitRefPtr operator()(const AbstrOperGroup& group, const ArgSeqType& args) const {
        if constexpr (std::is_same_v<R, S>)
            return same_values_unit_creator()(group, args);
        else
            return CreateCastValuesUnit(Unit<R>::GetStaticClass(), args);
    }
    const AbstrUnit* FindArgUnit(const AbstrOperGroup& group, const ArgSeqType& args) const {
        if constexpr (std::is_same_v<R, S>)
            return same_values_unit_creator().FindArgUnit(group, args);
        else
            return nullptr;
    }
};

/// The argument's values unit that the creator answers without a reference of its own (FindArgUnit); null for a
/// creator without FindArgUnit.
template <typename UC>
const AbstrUnit* FindArgUnitOf(const AbstrOperGroup& group, const ArgSeqType& args) {
    if constexpr (requires(const UC& creator) { creator.FindArgUnit(group, args); })
        return UC().FindArgUnit(group, args);
    else
        return nullptr;
}

} // namespace kel
