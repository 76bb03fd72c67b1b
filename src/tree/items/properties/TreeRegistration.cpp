// What the tree library registers when it is loaded, so that callers find its classes and properties by name at
// once. Each registration is a function-local static of its own class; this only asks for them.
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"

namespace kel {

namespace {

bool RegisterTreeClasses() {
    TreeItemClass::GetStaticClass();
    TreeItem::GetStaticClass();
    return true;
}

[[maybe_unused]] const bool s_TreeClassesRegistered = RegisterTreeClasses();

} // namespace

} // namespace kel
