/*
 * Gives C callers flat functions over objects, classes, property definitions, boxed values and
 * value types. Nearly every function opens an ExportFrame, checks its handles inside it and then
 * makes one call on the object; where the frame gets a second argument, that is the answer after a
 * failure. A boxed value is made from a definition, filled or read by the get and set calls, and
 * must at last be released by the caller. The value-type queries share one template that adds an
 * error context and the null check.
 */
#include "core/api/Objects.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueWrap.h"

#include <memory>

using namespace kel;

namespace {

/// The frame of the value-type queries: a context that names the function and the value type, and a null check.
template <typename Body, typename Result>
Result ValueTypeQuery(const char* function, const KEL_ValueClass* vc, Body&& body, Result failure) {
    // Result is deduced from failure alone, so the fallback's type fixes the return type and the
    // body's answer is converted to it: KEL_ValueClassID(51) makes the whole query answer a
    // uint32_t.
    return ExportFrame(
        [&]() -> Result {
            // Opened before the null check, so that the function name is already on record when
            // the check fails. The context may therefore be handed a null vc.
            ObjectContextHandle context(vc, function);
            KEL_HANDLE(vc);
            return body(*vc);
        },
        failure);
}

template <typename T>
const KEL_ValueClass* ValueTypeOf() {
    return ExportFrame([] { return ValueWrap<T>::GetStaticClass(); }, static_cast<const ValueClass*>(nullptr));
}

/// Both the definition and the boxed value must be there and agree on the value class.
void CheckValueArgs(const AbstrPropDef* self, const AbstrValue* value) {
    KEL_HANDLE(self);
    KEL_HANDLE(value);
    // Compares addresses, not names, so it relies on one ValueClass object per type. A value
    // created from a Float64 definition does not pass for an Int32 definition. The null checks
    // must come first, as both pointers are used here.
    KEL_CHECK(self->GetValueClass() == value->GetValueClass());
}

} // namespace

// ---- Objects and classes

const KEL_Class* KEL_GetRootClass() {
    return PersistentObject::GetStaticClass();
}

const KEL_Class* KEL_Class_GetStaticClass() {
    return ExportFrame([] { return Class::GetStaticClass(); });
}

KEL_Object* KEL_Object_GetParent(const KEL_Object* object) {
    return ExportFrame([&] {
        KEL_HANDLE(object);
        return object->GetParent();
    });
}

const char* KEL_Object_GetName(const KEL_Object* object) {
    return ExportFrame([&] {
        KEL_HANDLE(object);
        return object->GetName();
    });
}

const char* KEL_Object_GetFullName(const KEL_Object* object) {
    return ExportFrame([&] {
        KEL_HANDLE(object);
        // Kept until this thread asks again: the names as the objects spell them are built, not interned.
        thread_local SharedStr s_FullName;
        // Replaces the text of the previous call on this thread, also when that was for another
        // object. A caller that needs two full names must copy the first before asking for the
        // second.
        s_FullName = object->GetFullNameAsSpelt();
        return s_FullName.c_str();
    });
}

const KEL_Class* KEL_Object_GetDynamicClass(const KEL_Object* object) {
    return ExportFrame([&] {
        KEL_HANDLE(object);
        return object->GetDynamicObjClass();
    });
}

KEL_Object* KEL_Object_QueryInterface(KEL_Object* object, const KEL_Class* cls) {
    return ExportFrame([&]() -> KEL_Object* {
        KEL_HANDLE(object);
        // The answer is the very pointer passed in, so there is nothing extra to release.
        return object->IsKindOf(KEL_HANDLE(cls)) ? object : nullptr;
    });
}

const KEL_Class* KEL_Class_GetBaseClass(const KEL_Class* cls) {
    return ExportFrame([&] {
        KEL_HANDLE(cls);
        return cls->GetBaseClass();
    });
}

const KEL_Class* KEL_Class_GetLastSubClass(const KEL_Class* cls) {
    return ExportFrame([&] {
        KEL_HANDLE(cls);
        return cls->GetLastSubClass();
    });
}

const KEL_Class* KEL_Class_GetPrevSubClass(const KEL_Class* cls) {
    return ExportFrame([&] {
        // Here cls is the subclass visited last, not the base class whose subclasses are being
        // listed.
        KEL_HANDLE(cls);
        return cls->GetPrevSubClass();
    });
}

const char* KEL_Class_GetName(const KEL_Class* cls) {
    return ExportFrame(
        [&] {
            KEL_HANDLE(cls);
            return cls->GetName();
        },
        "unknown class");
}

// ---- Property definitions

KEL_PropDef* KEL_Class_FindPropDef(const KEL_Class* cls, const char* name) {
    return ExportFrame([&] {
        KEL_HANDLE(cls);
        KEL_HANDLE(name);
        // An empty name is looked up as a default-made TokenID, so TokenID(name) is built only
        // from a text of at least one character. Reading *name needs the null check above.
        return cls->FindPropDef(*name ? TokenID(name) : TokenID());
    });
}

KEL_PropDef* KEL_Class_GetLastPropDef(const KEL_Class* cls) {
    return ExportFrame([&] {
        KEL_HANDLE(cls);
        return cls->GetLastPropDef();
    });
}

KEL_PropDef* KEL_PropDef_GetPrevPropDef(const KEL_PropDef* def) {
    return ExportFrame([&] {
        KEL_HANDLE(def);
        return def->GetPrevPropDef();
    });
}

const char* KEL_PropDef_GetName(const KEL_PropDef* def) {
    return ExportFrame([&] {
        KEL_HANDLE(def);
        return def->GetName();
    });
}

const KEL_ValueClass* KEL_PropDef_GetValueClass(const KEL_PropDef* def) {
    return ExportFrame([&] {
        ObjectContextHandle context(def, "KEL_PropDef_GetValueClass");
        KEL_HANDLE(def);
        return def->GetValueClass();
    });
}

const KEL_Class* KEL_PropDef_GetStaticClass() {
    return ExportFrame([] { return AbstrPropDef::GetStaticClass(); });
}

KEL_Value* KEL_PropDef_CreateValue(const KEL_PropDef* def) {
    return ExportFrame([&] {
        KEL_HANDLE(def);
        // release() takes the value out of its smart pointer; from here on nothing frees it until
        // the caller passes it to KEL_Value_Release.
        return def->CreateValue().release();
    });
}

void KEL_Value_Release(KEL_Value* value) {
    // The unique_ptr deletes the value at the end of the lambda, so a destructor that throws or
    // reports does so within the call. A value may be passed here only once.
    ExportFrame([&] { std::unique_ptr<AbstrValue> released(value); });
}

void KEL_PropDef_GetValue(const KEL_PropDef* self, const KEL_Object* object, KEL_Value* value) {
    ExportFrame([&] {
        CheckValueArgs(self, value);
        // A null object is let through and handed on to the definition; only self and value are
        // required.
        KEL_OPTIONAL_HANDLE(object);
        self->GetAbstrValue(object, value);
    });
}

KEL_IString* KEL_PropDef_GetValueAsIString(const KEL_PropDef* def, const KEL_Object* object) {
    return ExportFrame([&] {
        KEL_HANDLE(def);
        KEL_OPTIONAL_HANDLE(object);
        // Stands after the null check, because it calls def->GetName(). The ObjectContextHandle of
        // the other functions takes the pointer itself and can come first.
        CDebugContextHandle context("KEL_PropDef_GetValueAsCharArrayAsIString", def->GetName(), false);
        return IString::Create(def->GetValueAsSharedStr(object));
    });
}

void KEL_PropDef_SetValue(const KEL_PropDef* self, KEL_Object* object, const KEL_Value* value) {
    ExportFrame([&] {
        // Two contexts, one for the definition and one for the object, stay open until the value
        // is set, so a failure on the way falls within both.
        ObjectContextHandle defContext(self, "KEL_PropDef_SetValue");
        ObjectContextHandle objectContext(object, "KEL_PropDef_SetValue");
        CheckValueArgs(self, value);
        KEL_OPTIONAL_HANDLE(object);
        self->SetAbstrValue(object, value);
    });
}

void KEL_PropDef_SetValueAsCharArray(const KEL_PropDef* def, KEL_Object* object, const char* text) {
    ExportFrame([&] {
        ObjectContextHandle defContext(def, "KEL_PropDef_SetValueAsCharArray");
        ObjectContextHandle objectContext(object, "KEL_PropDef_SetValueAsCharArray");
        KEL_HANDLE(def);
        KEL_OPTIONAL_HANDLE(object);
        // No value classes are compared as in KEL_PropDef_SetValue, since plain text carries none;
        // the definition has to interpret it.
        def->SetValueAsCharArray(object, text);
    });
}

// ---- Value types

const KEL_ValueClass* KEL_GetValueType(KEL_ValueClassID id) {
    // The number is cast without a range check, so an identifier from the gap, such as 30, reaches
    // FindByValueClassID as it is.
    return ExportFrame([&] { return ValueClass::FindByValueClassID(ValueClassID(id)); });
}

// clang-format off
const KEL_ValueClass* KEL_UInt64_GetValueType() { return ValueTypeOf<UInt64>(); }
const KEL_ValueClass* KEL_UInt32_GetValueType() { return ValueTypeOf<UInt32>(); }
const KEL_ValueClass* KEL_UInt16_GetValueType() { return ValueTypeOf<UInt16>(); }
const KEL_ValueClass* KEL_UInt8_GetValueType() { return ValueTypeOf<UInt8>(); }
const KEL_ValueClass* KEL_UInt4_GetValueType() { return ValueTypeOf<UInt4>(); }
const KEL_ValueClass* KEL_UInt2_GetValueType() { return ValueTypeOf<UInt2>(); }
const KEL_ValueClass* KEL_Int64_GetValueType() { return ValueTypeOf<Int64>(); }
const KEL_ValueClass* KEL_Int32_GetValueType() { return ValueTypeOf<Int32>(); }
const KEL_ValueClass* KEL_Int16_GetValueType() { return ValueTypeOf<Int16>(); }
const KEL_ValueClass* KEL_Int8_GetValueType() { return ValueTypeOf<Int8>(); }
const KEL_ValueClass* KEL_Float32_GetValueType() { return ValueTypeOf<Float32>(); }
const KEL_ValueClass* KEL_Float64_GetValueType() { return ValueTypeOf<Float64>(); }
const KEL_ValueClass* KEL_Bool_GetValueType() { return ValueTypeOf<Bool>(); }
// The only line of this table where the exported name and the C++ type differ.
const KEL_ValueClass* KEL_String_GetValueType() { return ValueTypeOf<SharedStr>(); }
const KEL_ValueClass* KEL_SPoint_GetValueType() { return ValueTypeOf<SPoint>(); }
const KEL_ValueClass* KEL_WPoint_GetValueType() { return ValueTypeOf<WPoint>(); }
const KEL_ValueClass* KEL_IPoint_GetValueType() { return ValueTypeOf<IPoint>(); }
const KEL_ValueClass* KEL_UPoint_GetValueType() { return ValueTypeOf<UPoint>(); }
const KEL_ValueClass* KEL_FPoint_GetValueType() { return ValueTypeOf<FPoint>(); }
const KEL_ValueClass* KEL_DPoint_GetValueType() { return ValueTypeOf<DPoint>(); }
const KEL_ValueClass* KEL_FPolygon_GetValueType() { return ValueTypeOf<FPolygon>(); }
const KEL_ValueClass* KEL_DPolygon_GetValueType() { return ValueTypeOf<DPolygon>(); }
const KEL_ValueClass* KEL_Void_GetValueType() { return ValueTypeOf<Void>(); }
const KEL_ValueClass* KEL_SRect_GetValueType() { return ValueTypeOf<SRect>(); }
const KEL_ValueClass* KEL_WRect_GetValueType() { return ValueTypeOf<WRect>(); }
const KEL_ValueClass* KEL_IRect_GetValueType() { return ValueTypeOf<IRect>(); }
const KEL_ValueClass* KEL_URect_GetValueType() { return ValueTypeOf<URect>(); }
const KEL_ValueClass* KEL_FRect_GetValueType() { return ValueTypeOf<FRect>(); }
const KEL_ValueClass* KEL_DRect_GetValueType() { return ValueTypeOf<DRect>(); }
const KEL_ValueClass* KEL_TokenID_GetValueType() { return ValueTypeOf<TokenID>(); }
// clang-format on

const char* KEL_ValueType_GetName(const KEL_ValueClass* vc) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(vc, "KEL_ValueType_GetName");
            // Three answers are possible: the type's name, the text "null" for a null type, and a
            // null pointer after a failure.
            return KEL_OPTIONAL_HANDLE(vc) ? vc->GetName() : "null";
        },
        static_cast<const char*>(nullptr));
}

KEL_ValueClassID KEL_ValueType_GetID(const KEL_ValueClass* vc) {
    // 51 lies outside the identifiers in use, 0 to 24 and 35 to 49, so it cannot be taken for a
    // real type.
    return ValueTypeQuery(
        "KEL_ValueType_GetID", vc, [](const ValueClass& c) { return KEL_ValueClassID(c.GetValueClassID()); },
        KEL_ValueClassID(51));
}

double KEL_ValueType_GetUndefinedValueAsFloat64(const KEL_ValueClass* vc) {
    // Falls back on the same constant that KEL_ValueType_GetSize answers as -9999.
    return ValueTypeQuery(
        "KEL_ValueType_GetUndefinedValueAsFloat64", vc,
        [](const ValueClass& c) { return c.GetUndefinedValueAsFloat64(); }, double(c_UndefinedNumber));
}

int32_t KEL_ValueType_GetSize(const KEL_ValueClass* vc) {
    // The signed result keeps -1, for no fixed size, apart from the fallback after a failure.
    return ValueTypeQuery(
        "KEL_ValueType_GetSize", vc, [](const ValueClass& c) { return static_cast<int32_t>(c.GetSize()); },
        int32_t(c_UndefinedNumber));
}

uint8_t KEL_ValueType_NrDims(const KEL_ValueClass* vc) {
    return ValueTypeQuery(
        "KEL_ValueType_NrDims", vc, [](const ValueClass& c) { return c.GetNrDims(); }, uint8_t(255));
}

bool KEL_ValueType_IsNumeric(const KEL_ValueClass* vc) {
    // False also after a failure, so a null type looks like a non-numeric one; the same holds for
    // the three yes-or-no queries that follow.
    return ValueTypeQuery(
        "KEL_ValueType_IsNumeric", vc, [](const ValueClass& c) { return c.IsNumeric(); }, false);
}

bool KEL_ValueType_IsIntegral(const KEL_ValueClass* vc) {
    return ValueTypeQuery(
        "KEL_ValueType_IsIntegral", vc, [](const ValueClass& c) { return c.IsIntegral(); }, false);
}

bool KEL_ValueType_IsSigned(const KEL_ValueClass* vc) {
    return ValueTypeQuery(
        "KEL_ValueType_IsSigned", vc, [](const ValueClass& c) { return c.IsSigned(); }, false);
}

bool KEL_ValueType_IsSequence(const KEL_ValueClass* vc) {
    return ValueTypeQuery(
        "KEL_ValueType_IsSequence", vc, [](const ValueClass& c) { return c.IsSequence(); }, false);
}

const KEL_ValueClass* KEL_ValueType_GetFieldClass(const KEL_ValueClass* vc) {
    // The cast is needed: from a bare nullptr the template would deduce nullptr_t as its result
    // type.
    return ValueTypeQuery(
        "KEL_ValueType_GetFieldClass", vc, [](const ValueClass& c) { return c.GetFieldClass(); },
        static_cast<const ValueClass*>(nullptr));
}

const KEL_ValueClass* KEL_ValueType_GetCrdClass(const KEL_ValueClass* vc) {
    return ValueTypeQuery(
        "KEL_ValueType_GetCrdClass", vc, [](const ValueClass& c) { return c.GetCrdClass(); },
        static_cast<const ValueClass*>(nullptr));
}
