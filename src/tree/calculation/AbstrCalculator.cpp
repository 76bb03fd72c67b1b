#include "tree/calculation/AbstrCalculator.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "symbols/LispPrint.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace kel {

namespace {

constexpr std::uint32_t c_RoleMask = 0x6000;
constexpr unsigned c_RoleShift = 13;

std::atomic<AcConstructor*> s_Constructor = nullptr;

/// The class of string data arrays, which the expressions of '=' texts must yield.
const Class* StringDataClass() {
    return DataItemClass::FindCertain(Unit<SharedStr>::GetStaticClass()->GetValueType(), nullptr);
}

AcConstructor& Constructor() {
    AcConstructor* constructor = s_Constructor.load();
    if (!constructor)
        throwErrorD("AbstrCalculator", "No calculation rules can be made: the operator library is not loaded");
    return *constructor;
}

/// The calculator of one level of an '=' text, held with an interest while it is used.
InterestPtr<const AbstrCalculator> MakeStringLevel(const TreeItem* context, WeakStr text, bool anyValue = false) {
    SharedPtr<AbstrCalculator> calc = AbstrCalculator::ConstructFromStr(context, text, CalcRole::Other);
    if (!calc)
        throwErrorD("AbstrCalculator", "Failure to create a calculator for an expression");
    InterestPtr<const AbstrCalculator> held(calc.get());
    held->CheckResultingTreeItem(anyValue ? nullptr : StringDataClass());
    return held;
}

/// The string value of an evaluated level; the text is the level's expression, which a refusal names, as a page may
/// hold many.
SharedStr EvaluateLevel(const AbstrCalculator& calc, WeakStr text) {
    SuspendTrigger::ConditionalBlocker blocker(true);
    const TreeItem* result = calc.CreateResultingTreeItem(true, true);
    if (calc.WasFailed() || !result)
        calc.ThrowFail();
    auto item = dynamic_cast<const AbstrDataItem*>(result);
    if (!item)
        calc.throwItemErrorF("The expression %s does not yield a data item but a %s", text.c_str(),
                             result->GetDynamicClass()->GetName());
    DataReadLock lock(item, true);
    // The string array itself, so that an undefined text stays undefined rather than reading as the empty one.
    if (const auto* strings = debug_valcast<SharedStr>(item->GetRefObj()))
        return strings->GetIndexedValue(0);
    return item->GetRefObj()->GetValueAsSharedStr(0);
}

/// Whether the text is evaluated to the text it stands for: it begins with '='.
bool IsStringExpr(WeakStr text) {
    return !text.empty() && text.c_str()[0] == '=';
}

/// Counts and strips the leading '=' signs.
unsigned StripEquals(CharPtrRange& text) {
    unsigned n = 0;
    while (!text.empty() && *text.begin() == '=') {
        text = CharPtrRange(text.begin() + 1, text.end());
        ++n;
    }
    return n;
}

} // namespace

// ---- the factory

void AbstrCalculator::SetConstructor(AcConstructor* constructor) {
    s_Constructor = constructor;
    // Property texts that begin with '=' can be evaluated while there is a factory.
    SetStringExprEvaluator(constructor ? &EvaluatePossibleStringExpr : nullptr);
}

AcConstructor* AbstrCalculator::GetConstructor() {
    return s_Constructor;
}

SharedPtr<AbstrCalculator> AbstrCalculator::ConstructFromStr(const TreeItem* holder, WeakStr text, CalcRole role) {
    // Most rules are plain text, which the factory reads as it stands.
    if (!IsStringExpr(text))
        return Constructor().CreateFromText(holder, text, role);
    SharedStr evaluated = EvaluatePossibleStringExpr(holder, text);
    return Constructor().CreateFromText(holder, evaluated, role);
}

SharedPtr<AbstrCalculator> AbstrCalculator::ConstructCalcFromStr(const TreeItem* holder, WeakStr text) {
    return ConstructFromStr(holder, text, CalcRole::Calculator);
}

SharedPtr<AbstrCalculator> AbstrCalculator::ConstructFromLispRef(const TreeItem* holder, LispPtr expression) {
    return Constructor().CreateFromLispRef(holder, expression);
}

SharedPtr<AbstrCalculator> AbstrCalculator::CreateCalculatorForDataController(const TreeItem* holder, CalcRole role,
                                                                              DataController* controller) {
    return new DC_Ptr(holder, role, controller);
}

SharedPtr<AbstrCalculator> AbstrCalculator::CreateCalculatorForTreeItem(const TreeItem* holder, CalcRole role,
                                                                        const TreeItem* source,
                                                                        const CopyTreeContext& context) {
    TreeItem* copyRoot = context.GetCopyRoot();
    const TreeItem* sourceRoot = context.GetSourceRoot();
    if (source->IsCacheItem() && copyRoot && copyRoot != holder && source != sourceRoot) {
        // A sub-item of a calculated result: the copy selects the same sub-item of what its copied root computes.
        SharedPtr<AbstrCalculator> rootCalc = copyRoot->HasCalculator() ? copyRoot->GetCalculator() : nullptr;
        if (!rootCalc) {
            rootCalc = CreateCalculatorForTreeItem(copyRoot, role, sourceRoot, context);
            copyRoot->SetCalculator(rootCalc.get());
        }
        SharedStr relName = context.GetAbsOrRelName(source);
        LispRef expr(LispRef("SubItem"),
                     LispRef(rootCalc->GetLispExpr(), LispRef(LispRef(relName.begin(), relName.end()), LispRef())));
        // The selection is made from the root's own controller also where no session shares it: another one
        // would compute another result, whose sub-items lie over other units than the root's.
        rootCalc->MakeDataController();
        SharedControllerScope root(rootCalc->GetCurrDataController());
        SharedPtr<DataController> controller = DataController::GetDataController(expr);
        return CreateCalculatorForDataController(holder, role, controller.get());
    }
    // The copy computes whatever its source holds.
    SharedPtr<DataController> controller = DataController::GetDataController(LispRef(source->GetFullName(), 0));
    return CreateCalculatorForDataController(holder, role, controller.get());
}

bool AbstrCalculator::CanSubstituteByCalcSpec(const TreeItem* item) {
    if (!item->HasCalculator())
        return false;
    const AbstrCalculator* calc = item->GetCalculator();
    return calc && CanSubstituteByCalcSpec(*calc);
}

bool AbstrCalculator::CanSubstituteByCalcSpec(const AbstrCalculator& calc) {
    // A controller made of the expression was chosen by the same test of its head, without a lookup of the group.
    if (const DataController* controller = calc.GetCurrDataController())
        return controller->GetLispRef() && !controller->IsCompound();
    LispRef expr = calc.GetLispExpr();
    if (!expr)
        return false;
    if (!expr.IsRealList() || !expr.Left().IsSymb())
        return true;
    TokenID head = expr.Left().GetSymbId();
    static const TokenID sourceDescr("SourceDescr");
    if (head == sourceDescr)
        return true; // a reference to an item, as its controller takes it
    return !AbstrOperGroup::FindName(head)->HasPolicy(oper_policy::compound_result);
}

// ---- texts that begin with '='

SharedStr AbstrCalculator::EvaluatePossibleStringExpr(const TreeItem* context, WeakStr text) {
    if (!IsStringExpr(text))
        return text;
    CharPtrRange rest(text.begin(), text.end());
    unsigned n = StripEquals(rest);
    CDebugContextHandle debug("AbstrCalculator", text.c_str(), false);
    TreeItemContextHandle item(context, "Context");
    return EvaluateExpr(context, rest, n);
}

SharedStr AbstrCalculator::EvaluateExpr(const TreeItem* context, CharPtrRange text, unsigned levels, FirstLevel first) {
    SharedStr current(text.begin(), text.end());
    bool anyValue = first == FirstLevel::AnyValue;
    while (levels) {
        --levels;
        if (current.empty())
            break;
        InterestPtr<const AbstrCalculator> calc = MakeStringLevel(context, current, anyValue);
        anyValue = false;
        current = EvaluateLevel(*calc, current);
        CharPtrRange value(current.begin(), current.end());
        unsigned more = StripEquals(value);
        if (more) {
            levels += more;
            current = SharedStr(value.begin(), value.end());
        }
    }
    return current;
}

ActorVisitState AbstrCalculator::VisitImplSuppl(ActorVisitor& visitor, const TreeItem* context, WeakStr text) {
    if (!IsStringExpr(text))
        return AVS_Ready;
    CharPtrRange rest(text.begin(), text.end());
    unsigned levels = StripEquals(rest);
    SharedStr current(rest.begin(), rest.end());
    while (levels && !current.empty()) {
        --levels;
        InterestPtr<const AbstrCalculator> calc = MakeStringLevel(context, current);
        if (calc->VisitSuppliers(visitor) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        if (!levels)
            break;
        current = EvaluateLevel(*calc, current);
        CharPtrRange value(current.begin(), current.end());
        levels += StripEquals(value);
        current = SharedStr(value.begin(), value.end());
    }
    return AVS_Ready;
}

// ---- calculators

AbstrCalculator::AbstrCalculator(const TreeItem* holder, CalcRole role) : m_Holder(holder) {
    m_State.SetBits(c_RoleMask, (std::uint32_t(role) << c_RoleShift) & c_RoleMask);
}

AbstrCalculator::~AbstrCalculator() = default;

const Class* AbstrCalculator::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("AbstrCalculator"));
    return &cls;
}

CalcRole AbstrCalculator::GetRole() const {
    return CalcRole(m_State.GetBits(c_RoleMask) >> c_RoleShift);
}

SharedStr AbstrCalculator::GetExprText() const {
    return GetAsSLispExprOrg();
}

void AbstrCalculator::MakeDataController() const {
    if (WasFailedAt(PS_MetaInfo) || m_Controller)
        return;
    MakeDataControllerAnew();
}

void AbstrCalculator::MakeDataControllerAnew() const {
    try {
        LispRef expr = GetLispExpr();
        // A name whose item could not give its expression stays a bare symbol, which a controller would seek from
        // the root and so report as missing, or find as another item of that name: the substitution's failure is
        // the reason.
        if (WasFailedAt(PS_PrimaryData))
            return;
        SetRef(DataController::GetDataController(expr));
        m_Controller->GetLastChangeTS();
        if (m_Controller->WasFailed())
            Fail(m_Controller.get());
    } catch (const KelException& error) {
        HandleError(error, PS_MetaInfo);
    }
}

DataController* AbstrCalculator::GetDataController() const {
    MakeDataController();
    if (!m_Controller)
        ThrowFail();
    return m_Controller.get();
}

TreeItem* AbstrCalculator::CreateResultingTreeItem(bool mustCalc, bool blockSuspension) const {
    if (WasFailedAt(mustCalc ? PS_PrimaryData : PS_MetaInfo))
        return nullptr;
    if (!m_Controller)
        MakeDataController();
    if (!m_Controller)
        return nullptr;
    m_Controller->DetermineState();
    // Inside a blocker an unasked one would add nothing: suspension is blocked while any blocker lives.
    std::optional<SuspendTrigger::Blocker> blocker;
    if (blockSuspension)
        blocker.emplace();
    TreeItem* result = nullptr;
    if (m_Controller->IsCompound()) {
        // A compound call raises what makes it fail here, out of context or from its arguments: the failure is
        // this calculator's, and the shared controller stays usable for the items that it fills.
        try {
            if (GetRole() == CalcRole::Calculator)
                result = m_Controller->CalcResultInContext(mustCalc, const_cast<TreeItem*>(m_Holder));
            else
                result = m_Controller->CalcResult(mustCalc);
        } catch (const KelException& error) {
            HandleError(error, PS_MetaInfo);
            return nullptr;
        }
    } else
        result = m_Controller->CalcResult(mustCalc);
    if (m_Controller->WasFailed() && !WasFailed())
        Fail(m_Controller.get());
    if (mustCalc && !SuspendTrigger::DidSuspend() && GetProgress() < PS_PrimaryData && !WasFailed())
        SetProgress(PS_PrimaryData);
    return result;
}

const TreeItem* AbstrCalculator::GetReferredItem() const {
    const TreeItem* result = CreateResultingTreeItem(false, true);
    if (!result)
        ThrowFail();
    return result;
}

void AbstrCalculator::CheckResultingTreeItem(const Class* cls) const {
    const TreeItem* result = CreateResultingTreeItem(false, true);
    if (!result)
        ThrowFail();
    if (WasFailedAt(PS_MetaInfo) || !cls)
        return;
    const Class* resultClass = result->GetDynamicObjClass();
    if (!resultClass->IsDerivedFrom(cls))
        throwErrorF("AbstrCalculator",
                    "CreateResultingTreeItem(%s) resulted in a %s, which is not castable to the type %s of the result "
                    "item",
                    GetAsSLispExprOrg(), resultClass->GetName(), cls->GetName());
}

bool AbstrCalculator::HasTemplSource() const {
    return GetDataController()->HasTemplSource();
}

const TreeItem* AbstrCalculator::GetTemplSource() const {
    return GetDataController()->GetTemplSource();
}

bool AbstrCalculator::IsForEachTemplHolder() const {
    return GetDataController()->IsForEachTemplHolder();
}

const TreeItem* AbstrCalculator::GetForEachTemplSource() const {
    return GetDataController()->GetForEachTemplSource();
}

bool AbstrCalculator::HasExternalEffects() const {
    return GetDataController()->HasExternalEffects();
}

SharedStr AbstrCalculator::GetAsSLispExpr() const {
    return AsFLispSharedStr(GetLispExpr());
}

SharedStr AbstrCalculator::GetAsSLispExprOrg() const {
    return AsFLispSharedStr(GetOrgLispExpr());
}

void AbstrCalculator::SetRef(SharedPtr<DataController> controller) const {
    KEL_PRECONDITION(!m_Controller);
    if (controller && HoldsStartedInterest())
        controller->IncInterestCount();
    m_Controller = std::move(controller);
}

void AbstrCalculator::HandleError(const KelException& error, ProgressState state) const {
    Fail(error.GetAsText(), state);
}

SharedStr AbstrCalculator::GetSourceName() const {
    if (m_Holder)
        return m_Holder->GetSourceName();
    return PersistentObject::GetSourceName();
}

void AbstrCalculator::StartInterest() const {
    if (m_Controller)
        m_Controller->IncInterestCount();
    try {
        Actor::StartInterest();
    } catch (...) {
        if (m_Controller)
            m_Controller->DecInterestCount();
        throw;
    }
}

void AbstrCalculator::StopInterest() const {
    Actor::StopInterest();
    if (m_Controller)
        m_Controller->DecInterestCount();
}

ActorVisitState AbstrCalculator::VisitSuppliers(ActorVisitor& visitor) const {
    MakeDataController();
    if (m_Controller && !m_Controller->IsCompound()) {
        const TreeItem* result = CreateResultingTreeItem(false, true);
        if (!result)
            ThrowFail();
        if (!result->IsCacheItem() && visitor.Visit(result) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    }
    return Actor::VisitSuppliers(visitor);
}

void AbstrCalculator::InvalidateWithHolder() const {
    if (m_Holder)
        InvalidateAt(m_Holder->GetStoredChangeTS());
}

void AbstrCalculator::LeaveSharedController() const {
    if (HasFixedController() || !m_Controller)
        return;
    SharedPtr<DataController> shared = std::move(m_Controller);
    shared->LeaveSession();
    if (HoldsStartedInterest())
        shared->DecInterestCount();
}

void AbstrCalculator::LetGoOfSuppliersForHoldersValues() const {
    if (DoesHaveSupplInterest() && GetProgress() < PS_PrimaryData)
        StopSupplInterest();
}

ActorVisitState AbstrCalculator::SuspendibleUpdate(ProgressState state) const {
    DetermineState();
    // A rule that let go of its suppliers for the values its holder had takes them again as it works out its result.
    if (state >= PS_PrimaryData && GetProgress() < PS_PrimaryData && !WasFailed() && HoldsStartedInterest() &&
        !DoesHaveSupplInterest())
        StartSupplInterest();
    return Actor::SuspendibleUpdate(state);
}

namespace {

/// Controllers that calculators let go of while a determination ran on this thread. A walk further up the stack may
/// be going through the arguments of one of them, so they are freed only once the determination is over.
thread_local std::vector<SharedPtr<DataController>> t_ControllersLetGoAmidDetermination;

/// Holds the controller that a calculator let go of until the end of its invalidation, and then frees it, or leaves
/// it for the end of the determination under way.
struct LetGoOfController {
    SharedPtr<DataController>& controller;
    ~LetGoOfController() {
        if (controller && UpdateMarker::IsInDetermineState())
            t_ControllersLetGoAmidDetermination.push_back(std::move(controller));
    }
};

} // namespace

void AbstrCalculator::FreeControllersLetGoAmidDetermination() {
    // Freeing one may let go of others; they are freed in turn.
    while (!t_ControllersLetGoAmidDetermination.empty()) {
        std::vector<SharedPtr<DataController>> controllers = std::move(t_ControllersLetGoAmidDetermination);
        t_ControllersLetGoAmidDetermination.clear();
        controllers.clear();
    }
}

void AbstrCalculator::DoInvalidate() const {
    if (HasFixedController() || !m_Controller) {
        Actor::DoInvalidate();
        return;
    }
    SharedPtr<DataController> old = std::move(m_Controller);
    const LetGoOfController letGo{old};
    if (!HoldsStartedInterest()) {
        Actor::DoInvalidate();
        return;
    }
    // The interest that the calculator held in the old controller is its own no more: it goes now, while an extra one
    // keeps the controller held until the new one is taken, which is often the same. Taking the new one may fail, as
    // in a circle of rules; the old interest is given back all the same, or it would hold the controller, its result
    // and that result's units for good.
    InterestPtr<const DataController> extra(old.get());
    old->DecInterestCount();
    Actor::DoInvalidate();
}

// ---- calculators that stand for a given controller

DC_Ptr::DC_Ptr(const TreeItem* holder, CalcRole role, DataController* controller) : AbstrCalculator(holder, role) {
    SetRef(controller);
}

LispRef DC_Ptr::GetLispExpr() const {
    return GetDataController()->GetLispRef();
}

const Class* DC_Ptr::GetStaticClass() {
    static Class cls(nullptr, AbstrCalculator::GetStaticClass(), TokenID("DC_Ptr"));
    return &cls;
}

const Class* DC_Ptr::GetDynamicClass() const {
    return GetStaticClass();
}

} // namespace kel
