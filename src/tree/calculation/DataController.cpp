#include "tree/calculation/DataController.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispPrint.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/CompoundDC.h"
#include "tree/calculation/ConstDC.h"
#include "tree/calculation/FuncDC.h"
#include "tree/calculation/SymbDC.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

#include <string>

namespace kel {

// ---- result references

TreeItemDualRef::TreeItemDualRef() = default;

TreeItemDualRef::~TreeItemDualRef() {
    Clear();
}

// Inline in both ways of taking a new result, so that each keeps the knowledge that it holds no result yet.
inline void TreeItemDualRef::TakeNew(TreeItem* item, bool unshared) const {
    if (!item || m_Result)
        return;
    m_Result = item;
    if (unshared)
        item->SetIsCacheItemUnshared();
    else
        item->SetIsCacheItem();
    if (HoldsStartedInterest())
        item->IncInterestCount();
    // The cache keeps the range of a unit that a controller made, unless it is a value type's default unit.
    if (!item->IsUnit() || item->GetDefaultUnitValueClassName())
        return;
    auto controller = dynamic_cast<const DataController*>(this);
    auto unit = static_cast<const AbstrUnit*>(item);
    if (controller && unit->IsRanged())
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->MapUnitDC(unit, controller);
}

void TreeItemDualRef::SetNew(TreeItem* item) const {
    TakeNew(item, false);
}

void TreeItemDualRef::SetNewUnshared(TreeItem* item) const {
    TakeNew(item, true);
}

void TreeItemDualRef::SetOld(TreeItem* item) const {
    if (!item || m_Result)
        return;
    m_Result = item;
    m_State.Set(DRF_Old);
    if (HoldsStartedInterest())
        item->IncInterestCount();
}

void TreeItemDualRef::SetTmp(TreeItem* item) const {
    if (m_Result)
        return;
    m_Result = item;
    m_State.Set(DRF_Tmp);
}

void TreeItemDualRef::Clear() const {
    if (m_Result) {
        if (!IsTmp()) {
            if (HoldsStartedInterest())
                m_Result->DecInterestCount();
            if (!IsOld())
                m_Result->EnableAutoDelete();
        }
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->DropDC(this);
        SharedPtr<const TreeItem> held = m_Result.get();
        m_Result.reset();
        ReleaseInTurn(std::move(held));
    }
    m_State.Clear(DRF_Old | DRF_Tmp);
}

void TreeItemDualRef::StartInterest() const {
    Actor::StartInterest();
    try {
        StartResultInterest();
    } catch (...) {
        Actor::StopInterest();
        throw;
    }
}

void TreeItemDualRef::StartResultInterest() const {
    if (m_Result && !IsTmp())
        m_Result->IncInterestCount();
}

void TreeItemDualRef::StopInterest() const {
    if (m_Result && !IsTmp())
        m_Result->DecInterestCount();
    Actor::StopInterest();
}

// ---- controllers

namespace {

SharedStr AsSLispSharedStr(LispPtr expr) {
    VectorOutStreamBuff buffer;
    {
        FormattedOutStream out(&buffer);
        expr.Print(out);
    }
    std::string printed(buffer.view());
    return SharedStr(printed.c_str());
}

/// A new controller of the kind that the form of the expression asks for.
SharedPtr<DataController> MakeController(LispPtr key) {
    if (key.IsRealList()) {
        LispPtr head = key.Left();
        if (!head.IsSymb())
            throwErrorF("DataController", "The head of %s is not the name of an operator or template",
                        AsFLispSharedStr(key));
        static const TokenID sourceDescr("SourceDescr");
        if (head.GetSymbId() == sourceDescr)
            return new SymbDC(key, key.Right().Left());
        const AbstrOperGroup* group = AbstrOperGroup::FindName(head.GetSymbId());
        if (group->HasPolicy(oper_policy::compound_result)) {
            if (group->HasPolicy(oper_policy::template_call))
                return new TemplDC(key, group);
            return new CompoundDC(key, group);
        }
        return new FuncDC(key, group);
    }
    if (key.IsSymb())
        return new SymbDC(key, key);
    if (key.IsStrn())
        return new StringDC(key);
    return new NumbDC(key);
}

thread_local SharedControllerScope* t_SharedControllers = nullptr;

} // namespace

SharedControllerScope::SharedControllerScope(DataController* controller)
    : m_Controller(controller), m_Outer(t_SharedControllers) {
    t_SharedControllers = this;
}

SharedControllerScope::~SharedControllerScope() {
    t_SharedControllers = m_Outer;
}

DataController* SharedControllerScope::Find(LispPtr key) {
    for (const SharedControllerScope* scope = t_SharedControllers; scope; scope = scope->m_Outer)
        if (scope->m_Controller && scope->m_Controller->GetLispRef() == key)
            return scope->m_Controller;
    return nullptr;
}

SharedPtr<DataController> DataController::GetDataController(LispPtr key) {
    SessionData* session = SessionData::Curr();
    if (session) {
        if (DataController* found = session->FindDC(key)) {
            // A reference kept by those who hold an item that a fill no longer makes, such as a result that the cache
            // keeps of a former rule, stays theirs: a rule that names the item now gets a reference of its own, which
            // finds the item that the fill made anew under that name, as a fresh load of the model does.
            if (!found->FoundItemLeftTree()) {
                if (found->GetDCF(DCF_DataInCache | DCF_RangeInCache))
                    if (DataStoreManager* cache = DataStoreManager::Curr())
                        cache->CheckFoundAgain(found);
                return found;
            }
            found->LeaveSession();
        }
    } else if (DataController* shared = SharedControllerScope::Find(key))
        return shared;
    CheckStackSpace(); // the argument controllers are made recursively
    SharedPtr<DataController> made = MakeController(key);
    // The making of the argument controllers may have entered one for this key (a rule that reaches itself); the
    // first one stays in the table.
    if (session)
        session->InsertDC(key, made.get());
    return made;
}

DataController::~DataController() {
    // The expression lets go of the controller itself, so that no session need outlive it; otherwise only the
    // table that the controller entered, and a session that went before it let it know.
    if (m_AttachedSession && m_Key->GetAttachment() == this)
        m_Key->SetAttachment(nullptr);
    if (m_Session)
        m_Session->RemoveDC(m_Key, this);
    Clear();
}

void DataController::LeaveSession() {
    if (m_AttachedSession && m_Key->GetAttachment() == this)
        m_Key->SetAttachment(nullptr);
    m_AttachedSession = 0;
    if (m_Session)
        m_Session->RemoveDC(m_Key, this);
    m_Session = nullptr;
}

const Class* DataController::GetResultClass() const {
    SuspendTrigger::ConditionalBlocker blocker(true);
    const TreeItem* result = CalcResult(false);
    if (WasFailed() || !result)
        ThrowFail();
    return result->GetDynamicObjClass();
}

bool DataController::IsExcludedFromCache() const {
    return IsTmp() || GetDCF(DCF_DontCache | DCF_OutsideState);
}

SharedStr DataController::GetSourceName() const {
    return mySSPrintF("%s: %s", AsFLispSharedStr(m_Key), GetDynamicClass()->GetName());
}

bool DataController::MustApply() const {
    if (WasFailedAt(PS_PrimaryData))
        return false;
    bool must = MustApplyImpl();
    // A reference derives nothing of its own: it holds its suppliers only while it brings its item up to date.
    if (must && GetInterestCount() && !DoesHaveSupplInterest() && !IsSymbolRef())
        StartSupplInterest();
    return must;
}

bool DataController::MustApplyImpl() const {
    const TreeItem* result = GetOld();
    if (!result)
        return !GetDCF(DCF_DataInCache | DCF_RangeInCache);
    if (IsTmp())
        return !result->GetTSF(TSF_HasData);
    // Most results refer to no other item, which the result answers inline; a chain is walked with its check for a
    // cycle.
    const TreeItem* referred = result->GetReferredItem();
    if (!(referred ? referred->GetUltimateItem() : result)->GetTSF(TSF_HasData))
        return true;
    if (!result->IsCacheItem())
        return false;
    // A data item without sub-items has nothing below it to look at: only a container may gain sub-items as its
    // meta information is worked out.
    if (!result->_HasSubItems() && result->IsDataItem())
        return false;
    // The walk starts below the result, whose data was asked for just now.
    for (const TreeItem* sub = result->WalkConstSubTree(result); sub; sub = result->WalkConstSubTree(sub))
        if (!sub->GetUltimateItem()->GetTSF(TSF_HasData))
            return true;
    return false;
}

void DataController::DoInvalidate() const {
    if (const TreeItem* result = GetOld(); result && !IsOld() && !IsTmp())
        result->Invalidate(); // the result takes the time stamp of this invalidation
    if (DataStoreManager* cache = DataStoreManager::Curr())
        cache->InvalidateDC(this);
    TreeItemDualRef::DoInvalidate();
}

// ---- error context

void DataControllerContextHandle::GenerateDescription() {
    SetText(
        mySSPrintF("Called from the DataController for (in sLisp): %s", AsSLispSharedStr(m_Controller->GetLispRef())));
}

} // namespace kel
