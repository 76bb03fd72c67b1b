/*
 * Holds the shared hook through which a checked handle enters its object's context, and raises the
 * object's error for a wrong class.
 */
#include "core/objects/CheckedHandle.h"

namespace kel::detail {

std::atomic<HandleContextFunc> g_HandleContextFunc = nullptr;

void throwWrongHandle(const PersistentObject& object, const Class* expected) {
    object.throwItemErrorF("cannot be casted to type %s", expected->GetName());
}

} // namespace kel::detail

namespace kel {

void SetHandleContextFunc(detail::HandleContextFunc enter) {
    detail::g_HandleContextFunc.store(enter);
}

} // namespace kel
