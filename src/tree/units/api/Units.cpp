#include "tree/units/api/Units.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/platform/Memory.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <initializer_list>

using namespace kel;

namespace {

/// The frame of the unit functions: an error context that names the unit, the class of units and the function.
template <typename Body>
auto UnitCall(const char* function, const AbstrUnit* unit, Body&& body) {
    return ExportFrame([&] {
        TreeItemContextHandle context(unit, AbstrUnit::GetStaticClass(), function);
        KEL_HANDLE(unit);
        return body(*unit);
    });
}
template <typename Body>
auto MutableUnitCall(const char* function, AbstrUnit* unit, Body&& body) {
    return ExportFrame([&] {
        TreeItemContextHandle context(unit, AbstrUnit::GetStaticClass(), function);
        KEL_HANDLE(unit);
        return body(*unit);
    });
}

/// A range that a rule calculates is not the caller's to set: the rule would give it again, so that the set would
/// not stand. Nor is that of a unit read from a file that may not be written. Both are refused, with the rights
/// error of the unit, before anything changes.
void CheckRangeSet(const AbstrUnit& unit) {
    unit.AssertDataChangeRights("Range");
}

/// Refuses bounds that the unit's values cannot hold, before anything changes: such a bound would become the
/// undefined value, and the unit would count other elements than asked for, or none, without a word. A number type
/// is checked as itself, a point type by its coordinates. Units of bytes and 16-bit numbers count every value of
/// their type, so that their upper bound may lie one past their largest value (256 rows of UInt8); grids do not.
/// -9999 stays the request for the undefined bound. Float64 takes any double as it stands.
void CheckRangeBounds(const AbstrUnit& unit, std::initializer_list<Float64> lowers,
                      std::initializer_list<Float64> uppers) {
    const ValueClass* type = unit.GetValueType();
    const bool point = VisitValueType(Points{}, type->GetValueClassID(), [&](auto tag) {
        type = ValueWrap<typename decltype(tag)::type::field_type>::GetStaticClass();
    });
    if (!type->IsNumeric() || type->GetValueClassID() == ValueClassID::VT_Float64)
        return; // the unit's own operation says what it takes
    const bool countsEveryValue = !point && type->IsIntegral() && !type->IsSigned() && type->GetBitSize() < 32;
    const Float64 least = type->GetMinValueAsFloat64();
    const Float64 most = type->GetMaxValueAsFloat64();
    auto check = [&](Float64 bound, Float64 top) {
        if (bound == c_UndefinedNumber || (bound >= least && bound <= top)) // not so a NaN
            return;
        unit.throwItemErrorF("Range bound %.9G lies outside the values of %s", bound, type->GetName());
    };
    auto lower = lowers.begin();
    for (Float64 upper : uppers) {
        const bool ordered = !(upper < *lower);
        check(ordered ? *lower : upper, most);
        check(ordered ? upper : *lower, most + (countsEveryValue ? 1 : 0));
        ++lower;
    }
}

/// A range or count that could not be worked out, such as that of a calculated unit whose rule fails or of one whose
/// file cannot be read, is an error with the unit's reason, not the empty range or undefined count that the failed
/// unit holds.
void CheckRangeRead(const AbstrUnit& unit) {
    if (unit.WasFailed())
        unit.ThrowFail();
}

} // namespace

const KEL_Class* KEL_AbstrUnit_GetStaticClass(void) {
    return AbstrUnit::GetStaticClass();
}

void KEL_Unit_SetFormat(KEL_Unit* unit, const char* format) {
    MutableUnitCall("KEL_Unit_SetFormat", unit,
                    [&](AbstrUnit& u) { u.SetFormat(format && *format ? TokenID(format) : TokenID::GetEmptyID()); });
}

const char* KEL_Unit_GetMetric(const KEL_Unit* unit) {
    // One text for the process, replaced by each call.
    static Immortal<SharedStr> s_Metric;
    return UnitCall("KEL_Unit_GetMetric", unit, [&](const AbstrUnit& u) -> const char* {
        // The metric of a calculated unit comes with its meta information: a unit whose rule fails before that has
        // no metric to tell, which is not the same as having none.
        u.UpdateMetaInfo();
        if (u.WasFailedAt(PS_MetaInfo))
            u.ThrowFail();
        s_Metric.get() = u.GetMetricStr();
        return s_Metric.get().c_str();
    });
}

uint32_t KEL_Unit_GetCount(const KEL_Unit* unit) {
    return UnitCall("KEL_Unit_GetCount", unit, [](const AbstrUnit& u) {
        // As for the ranges: a unit that failed on the way to its range has no count to give.
        const SizeT count = u.GetCount(false, c_AllTiles);
        CheckRangeRead(u);
        return UInt32(count);
    });
}

const KEL_TreeItem* KEL_Unit_GetLabelAttr(const KEL_Unit* unit) {
    return UnitCall("KEL_Unit_GetLabelAttr", unit, [](const AbstrUnit& u) { return u.GetLabelAttr(); });
}

const KEL_ValueClass* KEL_Unit_GetValueType(const KEL_Unit* unit) {
    return UnitCall("KEL_Unit_GetValueType", unit, [](const AbstrUnit& u) { return u.GetValueType(); });
}

uint32_t KEL_Unit_GetNrDataItemsIn(const KEL_Unit* unit) {
    return UnitCall("KEL_Unit_GetNrDataItemsIn", unit, [](const AbstrUnit& u) { return u.GetNrDataItemsIn(); });
}

const KEL_TreeItem* KEL_Unit_GetDataItemIn(const KEL_Unit* unit, uint32_t index) {
    return UnitCall("KEL_Unit_GetDataItemIn", unit,
                    [&](const AbstrUnit& u) -> const TreeItem* { return u.GetDataItemIn(index); });
}

uint32_t KEL_Unit_GetNrDataItemsOut(const KEL_Unit* unit) {
    return UnitCall("KEL_Unit_GetNrDataItemsOut", unit, [](const AbstrUnit& u) { return u.GetNrDataItemsOut(); });
}

const KEL_TreeItem* KEL_Unit_GetDataItemOut(const KEL_Unit* unit, uint32_t index) {
    return UnitCall("KEL_Unit_GetDataItemOut", unit,
                    [&](const AbstrUnit& u) -> const TreeItem* { return u.GetDataItemOut(index); });
}

#define KEL_UNIT_CLASS_EXPORT(Name, T)                                                                                 \
    const KEL_UnitClass* KEL_##Name##Unit_GetStaticClass(void) {                                                       \
        return Unit<T>::GetStaticClass();                                                                              \
    }
KEL_UNIT_CLASS_EXPORT(UInt64, UInt64)
KEL_UNIT_CLASS_EXPORT(UInt32, UInt32)
KEL_UNIT_CLASS_EXPORT(UInt16, UInt16)
KEL_UNIT_CLASS_EXPORT(UInt8, UInt8)
KEL_UNIT_CLASS_EXPORT(Int64, Int64)
KEL_UNIT_CLASS_EXPORT(Int32, Int32)
KEL_UNIT_CLASS_EXPORT(Int16, Int16)
KEL_UNIT_CLASS_EXPORT(Int8, Int8)
KEL_UNIT_CLASS_EXPORT(Float32, Float32)
KEL_UNIT_CLASS_EXPORT(Float64, Float64)
KEL_UNIT_CLASS_EXPORT(SPoint, SPoint)
KEL_UNIT_CLASS_EXPORT(WPoint, WPoint)
KEL_UNIT_CLASS_EXPORT(IPoint, IPoint)
KEL_UNIT_CLASS_EXPORT(UPoint, UPoint)
KEL_UNIT_CLASS_EXPORT(FPoint, FPoint)
KEL_UNIT_CLASS_EXPORT(DPoint, DPoint)
KEL_UNIT_CLASS_EXPORT(UInt4, UInt4)
KEL_UNIT_CLASS_EXPORT(UInt2, UInt2)
KEL_UNIT_CLASS_EXPORT(Bool, Bool)
KEL_UNIT_CLASS_EXPORT(String, SharedStr)
KEL_UNIT_CLASS_EXPORT(Void, Void)
#undef KEL_UNIT_CLASS_EXPORT

const KEL_UnitClass* KEL_UnitClass_Find(const KEL_ValueClass* valueType) {
    return ExportFrame([&] {
        ObjectContextHandle context(valueType, "KEL_UnitClass_Find");
        // A null value type has no unit class: report that, not a bad handle.
        return UnitClass::Find(KEL_OPTIONAL_HANDLE(valueType));
    });
}

const KEL_Unit* KEL_GetDefaultUnit(const KEL_UnitClass* unitClass) {
    return ExportFrame([&] {
        ObjectContextHandle context(unitClass, "KEL_GetDefaultUnit");
        KEL_HANDLE(unitClass);
        return unitClass->CreateDefault();
    });
}

KEL_Unit* KEL_CreateUnit(KEL_TreeItem* context, const char* name, const KEL_UnitClass* unitClass) {
    return ExportFrame([&] {
        TreeItemContextHandle where(context, "KEL_CreateUnit");
        KEL_OPTIONAL_HANDLE(context);
        KEL_HANDLE(name);
        KEL_HANDLE(unitClass);
        return unitClass->CreateUnit(context, name);
    });
}

void KEL_NumericUnit_SetRangeAsFloat64(KEL_Unit* unit, double lower, double upper) {
    MutableUnitCall("KEL_NumericUnit_SetRangeAsFloat64", unit, [&](AbstrUnit& u) {
        CheckRangeSet(u);
        CheckRangeBounds(u, {lower}, {upper});
        u.SetRangeAsFloat64(lower, upper);
        u.MarkConfiguredRange();
    });
}

void KEL_NumericUnit_GetRangeAsFloat64(const KEL_Unit* unit, double* lower, double* upper) {
    UnitCall("KEL_NumericUnit_GetRangeAsFloat64", unit, [&](const AbstrUnit& u) {
        double first = 0;
        double last = 0;
        u.GetRangeAsFloat64(&first, &last);
        CheckRangeRead(u);
        if (lower)
            *lower = first;
        if (upper)
            *upper = last;
    });
}

void KEL_GeometricUnit_SetRangeAsDPoint(KEL_Unit* unit, double lowerRow, double lowerCol, double upperRow,
                                        double upperCol) {
    MutableUnitCall("KEL_GeometricUnit_SetRangeAsDPoint", unit, [&](AbstrUnit& u) {
        CheckRangeSet(u);
        CheckRangeBounds(u, {lowerRow, lowerCol}, {upperRow, upperCol});
        u.SetRangeAsDPoint(lowerRow, lowerCol, upperRow, upperCol);
        u.MarkConfiguredRange();
    });
}

void KEL_GeometricUnit_GetRangeAsDPoint(const KEL_Unit* unit, double* lowerRow, double* lowerCol, double* upperRow,
                                        double* upperCol) {
    UnitCall("KEL_GeometricUnit_GetRangeAsDPoint", unit, [&](const AbstrUnit& u) {
        // Read in full first, so that a failure leaves the caller's values alone.
        const DRect r = u.GetRangeAsDRect();
        CheckRangeRead(u);
        if (lowerRow)
            *lowerRow = r.first.first;
        if (lowerCol)
            *lowerCol = r.first.second;
        if (upperRow)
            *upperRow = r.second.first;
        if (upperCol)
            *upperCol = r.second.second;
    });
}

void KEL_GeometricUnit_SetRangeAsIPoint(KEL_Unit* unit, int32_t lowerRow, int32_t lowerCol, int32_t upperRow,
                                        int32_t upperCol) {
    MutableUnitCall("KEL_GeometricUnit_SetRangeAsIPoint", unit, [&](AbstrUnit& u) {
        CheckRangeSet(u);
        CheckRangeBounds(u, {Float64(lowerRow), Float64(lowerCol)}, {Float64(upperRow), Float64(upperCol)});
        u.SetRangeAsIPoint(lowerRow, lowerCol, upperRow, upperCol);
        u.MarkConfiguredRange();
    });
}

void KEL_GeometricUnit_GetRangeAsIPoint(const KEL_Unit* unit, int32_t* lowerRow, int32_t* lowerCol, int32_t* upperRow,
                                        int32_t* upperCol) {
    UnitCall("KEL_GeometricUnit_GetRangeAsIPoint", unit, [&](const AbstrUnit& u) {
        // The interest keeps a calculated range alive from before it is worked out until it is read.
        InterestPtr<const AbstrUnit> interest(&u);
        const IRect r = u.GetRangeAsIRect(c_AllTiles);
        CheckRangeRead(u);
        if (lowerRow)
            *lowerRow = r.first.first;
        if (lowerCol)
            *lowerCol = r.first.second;
        if (upperRow)
            *upperRow = r.second.first;
        if (upperCol)
            *upperCol = r.second.second;
    });
}
