// Each function is the exported-call frame, a context that names the item and the operation, and a call.
#include "tree/api/Tree.h"
#include "core/objects/CheckedHandle.h"

#include "core/actors/InterestPtr.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/ClientInterest.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/notify/ItemUpdate.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <cstring>

using namespace kel;

namespace {

/// The frame of most functions: a tree-item context on the item, and a refusal of a null item.
template <typename Result, typename Body>
Result ItemCall(const TreeItem* item, const char* operation, Result failure, Body&& body) {
    return ExportFrame(
        [&]() -> Result {
            TreeItemContextHandle context(item, TreeItem::GetStaticClass(), operation);
            KEL_HANDLE(item);
            return body();
        },
        failure);
}

template <typename Body>
void ItemCall(const TreeItem* item, const char* operation, Body&& body) {
    ItemCall(item, operation, false, [&] {
        body();
        return true;
    });
}

/// The frame of the plain readers, without a context.
template <typename Result, typename Body>
Result PlainCall(const TreeItem* item, Result failure, Body&& body) {
    return ExportFrame(
        [&]() -> Result {
            KEL_HANDLE(item);
            return body();
        },
        failure);
}

} // namespace

void KEL_Nod_Load(void) {}

// ---- creation

KEL_TreeItem* KEL_CreateTree(const char* name) {
    return ExportFrame([&] {
        KEL_HANDLE(name);
        return TreeItem::CreateConfigRoot(name);
    });
}

KEL_TreeItem* KEL_CreateTreeItem(KEL_TreeItem* parent, const char* path) {
    return ExportFrame([&] {
        KEL_HANDLE(path);
        const bool adds = KEL_OPTIONAL_HANDLE(parent) && !parent->GetItem(TokenID(path));
        TreeItem* item = TreeItem::CreateItemFromPath(parent, path, nullptr);
        if (adds)
            NoteItemsChangedByClient();
        return item;
    });
}

KEL_TreeItem* KEL_TreeItem_CreateItem(KEL_TreeItem* parent, const char* path, const KEL_Class* cls) {
    return ItemCall(parent, "KEL_TreeItem_CreateItem", static_cast<TreeItem*>(nullptr), [&] {
        KEL_HANDLE(path);
        KEL_OPTIONAL_HANDLE(cls);
        // A data item needs the domain and values units that only KEL_CreateDataItem and KEL_CreateParam give it:
        // made here without them it could never be read, and the tree that holds it could no longer be saved or
        // closed. One that is there already below the parent is found as before; an item of the name above the
        // parent is none of its own.
        if (cls && cls->IsDerivedFrom(AbstrDataItem::GetStaticClass()) && !parent->GetItem(TokenID(path)))
            parent->throwItemErrorF("CreateItem('%s') of '%s' needs a domain and a values unit: make data items with "
                                    "KEL_CreateDataItem or KEL_CreateParam",
                                    cls->GetName(), path);
        const bool adds = !parent->GetItem(TokenID(path));
        TreeItem* item = parent->CreateItemFromPath(path, cls);
        if (adds)
            NoteItemsChangedByClient();
        return item;
    });
}

// ---- classes

const KEL_Class* KEL_TreeItem_GetStaticClass(void) {
    return ExportFrame([] { return static_cast<const Class*>(TreeItem::GetStaticClass()); });
}

const KEL_Class* KEL_TreeItem_GetDynamicClass(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetDynamicClass", static_cast<const Class*>(nullptr),
                    [&] { return item->GetDynamicClass(); });
}

const KEL_Object* KEL_TreeItem_QueryInterface(const KEL_Object* object, const KEL_Class* cls) {
    return ExportFrame([&]() -> const KEL_Object* {
        ObjectContextHandle context(object, "KEL_TreeItem_QueryInterface");
        KEL_HANDLE(object);
        return object->IsKindOf(KEL_HANDLE(cls)) ? object : nullptr;
    });
}

KEL_Object* KEL_TreeItemRW_QueryInterface(KEL_Object* object, const KEL_Class* cls) {
    return ExportFrame([&]() -> KEL_Object* {
        ObjectContextHandle context(object, "KEL_TreeItemRW_QueryInterface");
        KEL_HANDLE(object);
        return object->IsKindOf(KEL_HANDLE(cls)) ? object : nullptr;
    });
}

// ---- finding and walking

const KEL_TreeItem* KEL_TreeItem_GetItem(const KEL_TreeItem* context, const char* path, const KEL_Class* cls) {
    return ItemCall(context, "KEL_TreeItem_GetItem", static_cast<const TreeItem*>(nullptr), [&]() -> const TreeItem* {
        KEL_HANDLE(path);
        KEL_OPTIONAL_HANDLE(cls);
        SuspendTrigger::Resume();
        const TreeItem* found = context->FindItem(TokenID(path));
        if (found && cls && !found->GetDynamicObjClass()->IsDerivedFrom(cls))
            return nullptr;
        return found;
    });
}

const KEL_TreeItem* KEL_TreeItem_GetRoot(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetRoot", static_cast<const TreeItem*>(nullptr), [&] {
        const TreeItem* root = item;
        while (root->GetTreeParent())
            root = root->GetTreeParent();
        return root;
    });
}

const KEL_TreeItem* KEL_TreeItem_GetParent(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetParent", static_cast<const TreeItem*>(nullptr),
                    [&]() -> const TreeItem* { return item->GetTreeParent(); });
}

bool KEL_TreeItem_HasSubItems(const KEL_TreeItem* item) {
    return PlainCall(item, false, [&] { return item->HasSubItems(); });
}

const KEL_TreeItem* KEL_TreeItem_GetFirstSubItem(const KEL_TreeItem* item) {
    return PlainCall(item, static_cast<const TreeItem*>(nullptr),
                     [&]() -> const TreeItem* { return item->GetFirstSubItem(); });
}

const KEL_TreeItem* KEL_TreeItem_GetLastSubItem(const KEL_TreeItem* item) {
    return PlainCall(item, static_cast<const TreeItem*>(nullptr), [&]() -> const TreeItem* {
        item->GetFirstSubItem();
        return item->_GetLastSubItem();
    });
}

const KEL_TreeItem* KEL_TreeItem_GetNextItem(const KEL_TreeItem* item) {
    return PlainCall(item, static_cast<const TreeItem*>(nullptr),
                     [&]() -> const TreeItem* { return item->GetNextItem(); });
}

const KEL_TreeItem* KEL_TreeItem_GetFirstVisibleSubItem(const KEL_TreeItem* item) {
    return PlainCall(item, static_cast<const TreeItem*>(nullptr),
                     [&]() -> const TreeItem* { return item->GetFirstVisibleSubItem(); });
}

const KEL_TreeItem* KEL_TreeItem_GetNextVisibleItem(const KEL_TreeItem* item) {
    return PlainCall(item, static_cast<const TreeItem*>(nullptr),
                     [&]() -> const TreeItem* { return item->GetNextVisibleItem(); });
}

// ---- names

const char* KEL_TreeItem_GetName(const KEL_TreeItem* item) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(item, "KEL_TreeItem_GetName");
            KEL_HANDLE(item);
            return item->GetName();
        },
        "");
}

KEL_IString* KEL_TreeItem_GetFullNameAsIString(const KEL_TreeItem* item) {
    return ExportFrame([&] {
        ObjectContextHandle context(item, "KEL_TreeItem_GetFullNameAsIString");
        KEL_HANDLE(item);
        return IString::Create(item->GetFullNameAsSpelt());
    });
}

KEL_IString* KEL_TreeItem_GetSourceNameAsIString(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetSourceNameAsIString", static_cast<IString*>(nullptr),
                    [&] { return IString::Create(item->GetSourceName()); });
}

// ---- flags

bool KEL_TreeItem_IsCacheItem(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_IsCacheItem", true, [&] { return item->IsCacheItem(); });
}

bool KEL_TreeItem_IsHidden(const KEL_TreeItem* item) {
    return PlainCall(item, true, [&] { return item->IsHidden(); });
}

void KEL_TreeItem_SetIsHidden(const KEL_TreeItem* item, bool hidden) {
    PlainCall(item, false, [&] {
        item->SetIsHidden(hidden);
        return true;
    });
}

bool KEL_TreeItem_InHidden(const KEL_TreeItem* item) {
    return PlainCall(item, true, [&] { return item->InHidden(); });
}

bool KEL_TreeItem_IsTemplate(const KEL_TreeItem* item) {
    return PlainCall(item, true, [&] { return item->IsTemplate(); });
}

bool KEL_TreeItem_InTemplate(const KEL_TreeItem* item) {
    return PlainCall(item, true, [&] { return item->InTemplate(); });
}

bool KEL_TreeItem_IsEndogenous(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_IsEndogenous", false, [&] { return item->IsEndogenous(); });
}

bool KEL_TreeItem_GetAutoDeleteState(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetAutoDeleteState", true, [&] { return !item->IsAutoDeleteDisabled(); });
}

void KEL_TreeItem_SetAutoDelete(KEL_TreeItem* item) {
    ExportFrame([&] {
        FixedContextHandle context("KEL_TreeItem_SetAutoDelete");
        if (!KEL_OPTIONAL_HANDLE(item))
            return;
        // An item of a model that the tree held goes from it: the configuration changes. A root given back closes.
        const bool removes = item->GetTreeParent() && item->GetTSF(TSF_AutoDeleteDisabled) && !item->IsCacheItem();
        item->EnableAutoDelete();
        if (removes)
            NoteItemsChangedByClient();
    });
}

void KEL_TreeItem_ReSetAutoDelete(KEL_TreeItem* item) {
    ItemCall(item, "KEL_TreeItem_ReSetAutoDelete", [&] { item->DisableAutoDelete(); });
}

// ---- calculation rules and descriptions

bool KEL_TreeItem_HasCalculator(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_HasCalculator", false, [&] { return item->HasCalculator(); });
}

const char* KEL_TreeItem_GetExpr(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetExpr", "", [&] {
        SuspendTrigger::Resume();
        item->GetExpr();
        return item->GetCalcRuleText().c_str();
    });
}

void KEL_TreeItem_SetExpr(KEL_TreeItem* item, const char* rule) {
    ItemCall(item, "KEL_TreeItem_SetExpr", [&] { item->SetExpr(SharedStr(rule ? rule : "")); });
}

void KEL_TreeItem_SetDescr(KEL_TreeItem* item, const char* description) {
    ItemCall(item, "KEL_TreeItem_SetDescr",
             [&] { descrPropDefPtr->SetValue(item, SharedStr(description ? description : "")); });
}

void KEL_TreeItem_DoViewAction(KEL_TreeItem* item) {
    CDebugContextHandle trace("KEL_TreeItem_DoViewAction", "", true);
    ItemCall(item, "KEL_TreeItem_DoViewAction", [&] {
        SuspendTrigger::Blocker noSuspension;
        const SharedStr action = viewActionPropDefPtr->GetValue(item);
        if (action.empty())
            return;
        SharedPtr<AbstrCalculator> calculator = AbstrCalculator::ConstructFromStr(item, action, CalcRole::Other);
        if (!calculator)
            return;
        const InterestPtr<const AbstrCalculator> held(calculator.get());
        // An action that cannot be done says why, as an error of this call: a rule that does not parse or names
        // nothing gives no result, and a calculation that fails leaves its result failed.
        const TreeItem* result = held->CreateResultingTreeItem(true, true);
        if (held->WasFailed() || !result)
            held->ThrowFail();
        if (result->WasFailed())
            result->ThrowFail();
    });
}

// ---- namespaces

void KEL_TreeItem_AddNamespaceUsage(KEL_TreeItem* item, const char* text) {
    ItemCall(item, "KEL_TreeItem_AddNamespaceUsage", [&] {
        const char* url = text;
        KEL_HANDLE(url);
        item->ChangeNamespaceUsage(url, url + std::strlen(url), false);
    });
}

uint32_t KEL_TreeItem_GetNrNamespaceUsages(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetNrNamespaceUsages", 0u,
                    [&] { return uint32_t(item->GetNrNamespaceUsages()); });
}

const KEL_TreeItem* KEL_TreeItem_GetNamespaceUsage(const KEL_TreeItem* item, uint32_t index) {
    return ItemCall(item, "KEL_TreeItem_GetNamespaceUsage", static_cast<const TreeItem*>(nullptr),
                    [&] { return item->GetNamespaceUsage(index); });
}

// ---- state, update and suppliers

void KEL_TreeItem_Invalidate(const KEL_TreeItem* item) {
    ItemCall(item, "KEL_TreeItem_Invalidate", [&] { item->Invalidate(); });
}

void KEL_TreeItem_Update(const KEL_TreeItem* item) {
    PlainCall(item, false, [&] {
        SuspendTrigger::ConditionalBlocker blocker(true);
        // The change times of files are kept until something changes. An update looks whether a file that was read
        // changed since, so that another program's change is read again, with what follows from it, rather than
        // the old values being reported current.
        if (AbstrStorageManager::AnyWatchedFileChanged())
            UpdateMarker::TriggerFreshTS();
        InterestPtr<const TreeItem> holder;
        // A storage holder that is a container or a unit is written by its sub-items: updating it writes them, and a
        // sub-item that could not be written makes the call fail.
        if (ItemUpdateImpl(item, "KEL_TreeItem_Update", holder))
            StoredPartsUpdateImpl(item, holder);
        return true;
    });
}

uint32_t KEL_TreeItem_GetProgressState(const KEL_TreeItem* item) {
    return PlainCall(item, 0u, [&]() -> uint32_t {
        SuspendTrigger::ConditionalBlocker blocker(true);
        if (item->InTemplate() || item->IsPassor())
            return PS_DataReady;
        item->DetermineState();
        // A unit whose range stands in the configuration, with nothing to calculate or read, has its data from the
        // start; nothing else would ever raise its state.
        if (item->IsUnit() && item->GetProgress() < PS_DataReady && !item->WasFailed() && !item->HasCalculator() &&
            static_cast<const AbstrUnit*>(item)->HasConfiguredRange() && item->IsDataInMem())
            item->PrepareDataUsage(DRL_Update);
        return uint32_t(item->GetProgress()) & AF_ProgressMask;
    });
}

bool KEL_TreeItem_IsFailed(const KEL_TreeItem* item) {
    return ExportFrame(
        [&] {
            TreeItemContextHandle context(item, TreeItem::GetStaticClass(), "KEL_TreeItem_IsFailed");
            SuspendTrigger::Resume();
            return !KEL_OPTIONAL_HANDLE(item) || item->IsFailed();
        },
        true);
}

const char* KEL_TreeItem_GetFailReason(const KEL_TreeItem* item) {
    // An item that has not failed has no reason: the empty text, as a parse result answers, and no refused request.
    // The text stays in the item's failure reason; the copy only shares it.
    return ItemCall(item, "KEL_TreeItem_GetFailReason", static_cast<const char*>(nullptr), [&]() -> const char* {
        if (!item->WasFailed())
            return "";
        return item->GetFailReason().c_str();
    });
}

uint32_t KEL_TreeItem_GetLastChangeTS(const KEL_TreeItem* item) {
    return PlainCall(item, 0u, [&] { return uint32_t(item->GetLastChangeTS()); });
}

namespace {

/// Hands the tree items among the suppliers to the client and looks through calculators at theirs.
class ClientSupplierVisitor final : public ActorVisitor {
public:
    ClientSupplierVisitor(KEL_ClientHandle clientData, KEL_SupplierCallbackFunc callback)
        : m_ClientData(clientData), m_Callback(callback) {}

    ActorVisitState DoVisit(const Actor* supplier) override {
        if (supplier->IsKindOf(TreeItem::GetStaticClass()))
            return CallClient([&] { return m_Callback(m_ClientData, static_cast<const TreeItem*>(supplier)); })
                       ? AVS_Ready
                       : AVS_SuspendedOrFailed;
        if (IsCalculator(supplier))
            return supplier->VisitSuppliers(*this);
        return AVS_Ready;
    }

private:
    /// Calculators are found by their class's name: the calculation layer registers it when it is loaded.
    static bool IsCalculator(const Actor* actor) {
        static const TokenID calculatorName("AbstrCalculator");
        const Class* calculatorClass = Class::Find(calculatorName);
        return calculatorClass && actor->IsKindOf(calculatorClass);
    }

    KEL_ClientHandle m_ClientData;
    KEL_SupplierCallbackFunc m_Callback;
};

} // namespace

bool KEL_TreeItem_VisitSuppliers(const KEL_TreeItem* item, KEL_ClientHandle clientData,
                                 KEL_SupplierCallbackFunc callback) {
    return ItemCall(item, "KEL_TreeItem_VisitSuppliers", false, [&] {
        KEL_HANDLE(callback);
        // The calculator of a rule is among the suppliers, and the meta information makes it: without that step an
        // item that was never calculated would show its parent alone.
        item->UpdateMetaInfo();
        ClientSupplierVisitor visitor(clientData, callback);
        return item->VisitSuppliers(visitor) == AVS_Ready;
    });
}

const KEL_TreeItem* KEL_TreeItem_GetCreator(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetCreator", static_cast<const TreeItem*>(nullptr), [&]() -> const TreeItem* {
        if (!item->IsEndogenous())
            return nullptr;
        for (const TreeItem* a = item->GetTreeParent(); a; a = a->GetTreeParent())
            if (a->HasCalculator())
                return a;
        return nullptr;
    });
}

// ---- references and interest

void KEL_TreeItem_AddRef(const KEL_TreeItem* item) {
    ItemCall(item, "KEL_TreeItem_AddRef", [&] { TakeClientReference(item); });
}

void KEL_TreeItem_Release(const KEL_TreeItem* item) {
    ItemCall(item, "KEL_TreeItem_Release", [&] {
        // Only a reference that the caller took is the caller's to give back: the others belong to the tree, to the
        // items and calculations that use the item, and dropping one of them would destroy the item while they still
        // use it.
        if (!GiveBackClientReference(item))
            item->throwItemError("KEL_TreeItem_Release: no reference is held in the item");
    });
}

void KEL_TreeItem_IncInterestCount(const KEL_TreeItem* item) {
    ExportFrame([&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_IncInterestCount");
        KEL_HANDLE(item);
        SuspendTrigger::Resume();
        TakeClientInterest(item);
    });
}

void KEL_TreeItem_DecInterestCount(const KEL_TreeItem* item) {
    ItemCall(item, "KEL_TreeItem_DecInterestCount", [&] {
        SuspendTrigger::Resume();
        // Without an interest of the caller's own there is nothing to give back, as after an increment that a failed
        // item refused. The interests that the calculation holds are not the caller's: taking one away would leave
        // the count below zero when the calculation gives it back, and drop a reference that the tree holds.
        GiveBackClientInterest(item);
    });
}

uint32_t KEL_TreeItem_GetInterestCount(const KEL_TreeItem* item) {
    return ItemCall(item, "KEL_TreeItem_GetInteresetCount", 0xFFFFFFFFu,
                    [&] { return uint32_t(item->GetInterestCount()); });
}
