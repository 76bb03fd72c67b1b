#include "core/objects/CheckedHandle.h"

namespace kel::detail {

void throwWrongHandle(const PersistentObject& object, const Class* expected) {
    object.throwItemErrorF("cannot be casted to type %s", expected->GetName());
}

} // namespace kel::detail
