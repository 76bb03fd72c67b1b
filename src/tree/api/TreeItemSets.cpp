#include "tree/api/Tree.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/sets/TreeItemSet.h"

#include <memory>

using namespace kel;

namespace {

template <typename Make>
KEL_TreeItemSet* MakeSet(const TreeItem* item, const char* operation, Make&& make) {
    return ExportFrame([&] {
        TreeItemContextHandle context(item, TreeItem::GetStaticClass(), operation);
        KEL_HANDLE(item);
        return std::make_unique<TreeItemSet>(make()).release();
    });
}

KEL_TreeItemSet* ConsumerSet(const TreeItem* item) {
    return ExportFrame([&]() -> TreeItemSet* {
        throwIllegalAbstract(__FILE__, __LINE__, KEL_HANDLE(item), "KEL_TreeItem_CreateConsumerSet");
    });
}

} // namespace

KEL_TreeItemSet* KEL_TreeItem_CreateCompleteSupplierSet(const KEL_TreeItem* item) {
    return MakeSet(item, "KEL_TreeItem_CreateCompleteSupplierSet", [&] { return CreateCompleteSupplierSet(item); });
}

KEL_TreeItemSet* KEL_TreeItem_CreateSupplyingSibblingSet(const KEL_TreeItem* item) {
    return MakeSet(item, "KEL_TreeItem_CreateSupplyingSibblingSet", [&] { return CreateSupplyingSiblingSet(item); });
}

KEL_TreeItemSet* KEL_TreeItem_CreateDirectConsumerSet(const KEL_TreeItem* item) {
    return ConsumerSet(item);
}

KEL_TreeItemSet* KEL_TreeItem_CreateCompleteConsumerSet(const KEL_TreeItem* item) {
    return ConsumerSet(item);
}

KEL_TreeItemSet* KEL_TreeItem_CreateSimilarItemSet(const KEL_TreeItem* pattern, const KEL_TreeItem* searchRoot,
                                                   bool compareNames, bool sameDomain, bool sameValues,
                                                   bool valuesAsDomain, bool unify) {
    unsigned flags = (compareNames ? unsigned(SF_CompareNames) : 0u) | (sameDomain ? unsigned(SF_SameDomain) : 0u) |
                     (sameValues ? unsigned(SF_SameValues) : 0u) | (valuesAsDomain ? unsigned(SF_ValuesAsDomain) : 0u) |
                     (unify ? unsigned(SF_Unify) : 0u);
    return MakeSet(pattern, "KEL_TreeItem_CreateSimilarItemSet",
                   [&] { return CreateSimilarItemSet(pattern, KEL_OPTIONAL_HANDLE(searchRoot), flags); });
}

uint32_t KEL_TreeItemSet_GetNrItems(const KEL_TreeItemSet* set) {
    return ExportFrame([&] {
        const TreeItemSet* self = set;
        KEL_HANDLE(self);
        return self->size();
    });
}

const KEL_TreeItem* KEL_TreeItemSet_GetItem(const KEL_TreeItemSet* set, uint32_t index) {
    return ExportFrame([&]() -> const TreeItem* {
        const TreeItemSet* self = set;
        KEL_HANDLE(self);
        return index < self->size() ? (*self)[index] : nullptr;
    });
}

void KEL_TreeItemSet_Release(KEL_TreeItemSet* set) {
    ExportFrame([&] {
        TreeItemSet* self = set;
        std::unique_ptr<TreeItemSet> owned(KEL_HANDLE(self));
    });
}
