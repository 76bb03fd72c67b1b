// What the tree library registers when it is loaded, so that callers find its classes and properties by name at
// once. Each registration is a function-local static of its own class; this only asks for them.
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

bool RegisterTreeClasses() {
    StorageClass::GetStaticClass();
    AbstrDataItem::GetStaticClass();
    DataItemClass::GetStaticClass();
    DC_Ptr::GetStaticClass();
    TreeItemClass::GetStaticClass();
    TreeItem::GetStaticClass();
    // The unit classes of every value type, their base class and their meta class.
    RegisterUnitClasses();
    return true;
}

[[maybe_unused]] const bool s_TreeClassesRegistered = RegisterTreeClasses();

} // namespace

} // namespace kel
