// The check of a handle that a host hands to an exported function, before the function uses it.
#pragma once

#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/PersistentObject.h"
#include "core/objects/ValueWrap.h"

#include <atomic>
#include <type_traits>

namespace kel {

namespace detail {
/// "cannot be casted to type %s" as an error of the object, with the name of the expected class.
[[noreturn]] void throwWrongHandle(const PersistentObject& object, const Class* expected);

/// See SetHandleContextFunc; read on every checked handle, so the check of it is inline.
using HandleContextFunc = void (*)(const PersistentObject& object);
extern std::atomic<HandleContextFunc> g_HandleContextFunc;

/// Lets the library that owns the object's context make that context current for the call (see CallContext).
inline void EnterContextOf(const PersistentObject& object) {
    if (HandleContextFunc enter = g_HandleContextFunc.load(std::memory_order_relaxed))
        enter(object);
}

/// Objects whose dynamic class derives from the static class of their type. A boxed value names its value type as
/// its class instead, so it is checked for null only.
template <typename T>
concept ClassifiedObject = std::is_base_of_v<PersistentObject, T> && !std::is_same_v<T, PersistentObject> &&
                           !std::is_base_of_v<AbstrValue, T> && requires {
    T::GetStaticClass();
};
} // namespace detail

/// Answers the handle when it can be used as a T, and makes the object's context current for the call. A null handle
/// fails as a precondition that names the parameter; an object of our object model whose class is not T's (a container
/// where a data item is expected, a data item where a unit is) fails as an error of that object. A host's C types say
/// nothing of the object behind a pointer, so the class is read from the object itself: the handle must be null or an
/// object that is alive, as every handle must; a freed or made-up address cannot be told from a live one here.
template <typename T>
T* CheckedHandle(T* handle, const char* name, const char* file, int line) {
    if (!handle)
        throwPreconditionFailed(file, line, name);
    using Object = std::remove_cv_t<T>;
    if constexpr (detail::ClassifiedObject<Object>) {
        // Every class of the object model has its object part first, at the address of the object.
        const auto* object = reinterpret_cast<const PersistentObject*>(handle);
        const Class* expected = Object::GetStaticClass();
        if (!object->IsKindOf(expected))
            detail::throwWrongHandle(*object, expected);
        detail::EnterContextOf(*object);
    } else if constexpr (std::is_same_v<Object, PersistentObject>)
        detail::EnterContextOf(*handle);
    return handle;
}

/// The function that makes the context of an object that a host hands over current, for every object that passes
/// CheckedHandle; null (the start) leaves the context as it is.
void SetHandleContextFunc(detail::HandleContextFunc enter);

/// The same for a handle where null has a meaning of its own (a default, any class, a new root): null passes.
template <typename T>
T* CheckedOptionalHandle(T* handle, const char* name, const char* file, int line) {
    return handle ? CheckedHandle(handle, name, file, line) : handle;
}

} // namespace kel

/// The handle argument of an exported function, checked: see CheckedHandle.
#define KEL_HANDLE(handle) (::kel::CheckedHandle((handle), #handle, __FILE__, __LINE__))
/// A handle argument that may be null, checked when it is not.
#define KEL_OPTIONAL_HANDLE(handle) (::kel::CheckedOptionalHandle((handle), #handle, __FILE__, __LINE__))
