#include "tree/calculation/FuncDC.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Settings.h"
#include "tree/cache/CacheFingerprint.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/calculation/SymbDC.h"
#include "tree/calculation/operators/ConsumableArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageNames.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// The file whose existence a controller's result follows, and whether it existed when the result was made.
struct FollowedFile {
    SharedStr name;
    bool existed;
};

std::mutex& FollowedFilesMutex() {
    static std::mutex mutex;
    return mutex;
}

/// By controller; only controllers of results that depend on outside state have an entry.
std::unordered_map<const TreeItemDualRef*, FollowedFile>& FollowedFiles() {
    static std::unordered_map<const TreeItemDualRef*, FollowedFile> files;
    return files;
}

/// Whether the file that the controller's result follows came or went since the result was made.
bool FollowedFileChanged(const TreeItemDualRef* controller) {
    std::lock_guard lock(FollowedFilesMutex());
    const auto found = FollowedFiles().find(controller);
    return found != FollowedFiles().end() && IsFileOrDirAccessible(found->second.name) != found->second.existed;
}

void ForgetFollowedFile(const TreeItemDualRef* controller) {
    std::lock_guard lock(FollowedFilesMutex());
    FollowedFiles().erase(controller);
}

} // namespace

namespace {

// Both stacks are constant-initialised, so that a call reaches them without a guard of their construction.

/// The argument results of the calls being made; each call works in its own window.
constinit ArgStack s_ArgumentStack;

ArgStack& ArgumentStack() {
    return s_ArgumentStack;
}

/// The controllers that the calls being made hold with an interest while they last.
constinit std::vector<InterestPtr<const DataController>> s_InterestStack;

std::vector<InterestPtr<const DataController>>& InterestStack() {
    return s_InterestStack;
}

/// Shrinks the interest stack back to its size at the first interest that a call holds, on every path. Most calls
/// hold none, and leave the stack as they found it: the frames of the calls that they make shrink it back too.
class InterestFrame {
public:
    InterestFrame() = default;
    ~InterestFrame() {
        if (m_Holds)
            InterestStack().resize(m_Start);
    }
    InterestFrame(const InterestFrame&) = delete;
    InterestFrame& operator=(const InterestFrame&) = delete;

    void Hold(const DataController* controller) {
        std::vector<InterestPtr<const DataController>>& stack = InterestStack();
        if (!m_Holds) {
            m_Start = stack.size();
            m_Holds = true;
        }
        stack.emplace_back(controller);
    }

private:
    std::size_t m_Start = 0;
    bool m_Holds = false;
};

/// Whether the call calculates the argument, by the operator's calculation policy for its position.
bool MustCalcArg(oper_arg_policy policy, const DataController* arg, bool mustCalc) {
    switch (CalcPolicyOf(policy)) {
    case oper_arg_policy::calc_never: return false;
    case oper_arg_policy::calc_as_result: return mustCalc;
    case oper_arg_policy::calc_if_cached: {
        if (!mustCalc)
            return false;
        const TreeItem* result = arg->CalcResult(false);
        return result && result->IsCacheItem();
    }
    default: return true;
    }
}

/// Whether the argument's result is read by `call` alone: an anonymous result of a call whose controller no one holds
/// but the call, once in its argument list and in the interests it holds in its suppliers (no item's rule, no other
/// call, no cache entry).
[[gnu::always_inline]] inline bool IsReadByCallAlone(const DataController* call, const DataController* arg,
                                                     const TreeItem* result) {
    return arg->GetRefCount() == 1 + call->CountSupplInterestIn(arg) &&
           arg->GetDynamicClass() == FuncDC::GetStaticClass() && !arg->IsOld() && !arg->IsTmp() &&
           result == arg->GetOld() && result->IsCacheItem() && !result->GetTreeParent();
}

/// Whether the argument holds a result that no walk visits: a passor (the unnamed result of a calculation or a
/// constant), which every visitor passes over. Walks over suppliers then need not ask the argument for its result
/// again; one that follows an item's result may make another, and is asked.
bool HoldsPassorResult(const DataController* arg) {
    const TreeItem* held = arg->GetOld();
    return held && held->IsPassor() && !arg->GetDCF(DCF_FollowsResult);
}

/// Whether the item is a data item of a domain of several tiles.
bool IsTiledData(const TreeItem* item) {
    return item && item->IsDataItem() &&
           static_cast<const AbstrDataItem*>(item)->GetAbstrDomainUnit()->GetNrTiles() > 1;
}

} // namespace

CallArgs::CallArgs(std::uint32_t count) : m_Count(count) {
    if (InPlace())
        std::construct_at(&m_InPlace);
    else
        std::construct_at(&m_Block, std::make_unique<DcRefListElem[]>(count));
}

CallArgs::~CallArgs() {
    if (InPlace())
        std::destroy_at(&m_InPlace);
    else
        std::destroy_at(&m_Block);
}

namespace {

std::uint32_t CountArgs(LispPtr call) {
    std::uint32_t count = 0;
    for (LispPtr rest = call.Right(); rest.IsRealList(); rest = rest.Right())
        ++count;
    return count;
}

} // namespace

FuncDC::FuncDC(LispPtr key, const AbstrOperGroup* group) : MappableDC(key), m_Args(CountArgs(key)), m_Group(group) {
    if (group->HasPolicy(oper_policy::dont_cache))
        SetDCF(DCF_DontCache, true);
    if (group->HasPolicy(oper_policy::outside_state) || ReadsTextOutsideTheKey(key))
        SetDCF(DCF_OutsideState, true);
    DcRefListElem* elem = m_Args.Elems().data();
    for (LispPtr rest = key.Right(); rest.IsRealList(); rest = rest.Right(), ++elem) {
        elem->m_DC = GetDataController(rest.Left());
        if (elem->m_DC->GetDCF(DCF_OutsideState))
            SetDCF(DCF_OutsideState, true);
    }
}

namespace {

/// The argument controllers that destroyed controllers let go while an outer destruction runs. A rule that
/// names a rule that names a rule, and so on, gives controllers nested as deep as that chain; they are let go one
/// after the other, not each inside the destructor of its user.
thread_local std::vector<SharedPtr<DataController>>* t_ControllersToRelease = nullptr;

void ReleaseControllerInTurn(SharedPtr<DataController>&& controller) noexcept {
    if (!controller)
        return;
    if (t_ControllersToRelease) {
        t_ControllersToRelease->push_back(std::move(controller));
        return;
    }
    std::vector<SharedPtr<DataController>> controllers;
    controllers.push_back(std::move(controller));
    t_ControllersToRelease = &controllers;
    while (!controllers.empty()) {
        SharedPtr<DataController> next = std::move(controllers.back());
        controllers.pop_back();
        next.reset();
    }
    t_ControllersToRelease = nullptr;
}

} // namespace

FuncDC::~FuncDC() {
    if (GetDCF(DCF_OutsideState))
        ForgetFollowedFile(this);
    // From the last argument to the first.
    const std::span<DcRefListElem> args = m_Args.Elems();
    for (std::size_t i = args.size(); i-- != 0;)
        ReleaseControllerInTurn(std::move(args[i].m_DC));
}

const Class* FuncDC::GetStaticClass() {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("FuncDC"));
    return &cls;
}

const Class* FuncDC::GetDynamicClass() const {
    return GetStaticClass();
}

TokenID FuncDC::GetID() const {
    return GetLispRef().Left().GetSymbId();
}

const Operator* FuncDC::ChooseOperator() const {
    // Most calls have a few arguments, whose classes fit on the stack; the others use the thread's scratch frame.
    std::array<const Class*, 4> few;
    const std::span<const DcRefListElem> args = GetArgs();
    if (args.size() <= few.size()) {
        const Class** next = few.data();
        for (const DcRefListElem& arg : args)
            *next++ = arg.m_DC->GetResultClass();
        m_Operator = &m_Group->GetOperByArgs(std::span<const Class* const>(few.data(), args.size()));
        return m_Operator;
    }
    ArgClassFrame classes;
    for (const DcRefListElem& arg : args)
        classes.push_back(arg.m_DC->GetResultClass());
    m_Operator = &m_Group->GetOperByArgs(classes.AsSpan());
    return m_Operator;
}

bool FuncDC::IsIndirect() const {
    return m_Group->HasPolicy(oper_policy::existing_result);
}

bool FuncDC::HasExternalEffects() const {
    return m_Group->HasPolicy(oper_policy::external_effects);
}

const Class* FuncDC::GetResultClass() const {
    if (m_Group->HasPolicy(oper_policy::dynamic_result_class))
        return DataController::GetResultClass();
    return GetOperator()->GetResultClass();
}

TreeItem* FuncDC::CalcResult(bool mustCalc) const {
    DetermineState();
    ProgressState failState = mustCalc ? PS_PrimaryData : PS_MetaInfo;
    if (WasFailedAt(failState))
        return nullptr;
    // The held result answers most requests; only a temporary one asks whether this is a compound call.
    if (GetOld() && (!mustCalc || !MustApply()) && !(IsTmp() && IsCompound()))
        return GetOld();
    try {
        if (mustCalc && TakeFromCache())
            return GetOld();
        if (WasFailedAt(failState))
            return nullptr;
        if (!MakeResult(mustCalc))
            return nullptr;
    } catch (const KelException& error) {
        Fail(error.GetAsText(), failState);
        return nullptr;
    }
    if (mustCalc && !WasFailed())
        SetProgress(PS_Commit);
    return GetOld();
}

bool FuncDC::TakeKnownFromCache() const {
    DataStoreManager* cache = DataStoreManager::Curr();
    if (!cache || IsExcludedFromCache())
        return false;
    if (!GetOld()) {
        bool withoutData = false;
        if (!MakeResult(withoutData) || !GetOld())
            return false;
    }
    TreeItem* result = GetOld();
    if (GetDCF(DCF_RangeInCache) && !IsExcludedFromCache() && result->IsUnit()) {
        cache->LoadRange(static_cast<AbstrUnit*>(result), this);
        cache->MapUnitDC(static_cast<AbstrUnit*>(result), this);
    } else {
        result->Flags().Set(TSF_IsDcResult);
        if (result->IsDataItem() && !result->GetTSF(TSF_DataInMem | TSF_DsAllocated | TSF_MappedToDC))
            cache->AssociateMappedFile(this, static_cast<const AbstrDataItem*>(result));
        if (!result->GetCurrUltimateItem()->GetTSF(TSF_HasData))
            return false;
    }
    if (!WasFailed())
        SetProgress(PS_Commit);
    return true;
}

void FuncDC::MapResultToCache() const {
    if (const TreeItem* result = GetOld(); result && result->GetTSF(TSF_IsDcResult))
        MapDcResultToCache(result);
}

void FuncDC::MapDcResultToCache(const TreeItem* result) const {
    DataStoreManager* cache = DataStoreManager::Curr();
    if (!cache || !result->IsDataItem() || result->GetTSF(TSF_DataInMem | TSF_DsAllocated | TSF_MappedToDC))
        return;
    const auto* item = static_cast<const AbstrDataItem*>(result);
    if (MustUseSwapFile(item))
        cache->MapDataDC(item, this);
}

bool FuncDC::MakeResult(bool& mustCalc) const {
    ProgressState failState = mustCalc ? PS_PrimaryData : PS_MetaInfo;
    MakeEndoLock endo;
    ArgSeqType args(ArgumentStack());
    InterestFrame interests;

    const Operator* oper = GetOperator();
    bool allReady = !m_Group->HasPolicy(oper_policy::existing_result);
    if (IsMultiThreaded2())
        throwItemError("IsMultiThreaded2() NYI");

    // Only the first nrConsumable are set.
    std::array<const TreeItem*, ConsumableArgs::max_args> consumable;
    std::uint32_t nrConsumable = 0;
    // An operator that computes a result of several tiles tile by tile asks the tiled results that it alone reads
    // to leave their tiles pending; only such a call has pending tiles to hand on.
    const bool tileByTile = mustCalc && oper->ComputesTileByTile() && IsTiledData(GetOld());
    std::optional<std::array<std::unique_ptr<PendingTiles>, ConsumableArgs::max_args>> pending;
    if (tileByTile)
        pending.emplace();
    const std::span<const DcRefListElem> elems = GetArgs();
    for (arg_index position = 0; position != elems.size(); ++position) {
        const DataController* arg = elems[position].m_DC.get();
        oper_arg_policy policy = oper->GetArgCalcPolicy(position);
        bool calcArg = MustCalcArg(policy, arg, mustCalc);
        if (CalcPolicyOf(policy) != oper_arg_policy::calc_never && !calcArg)
            allReady = false;
        TreeItem* argResult;
        std::unique_ptr<PendingTiles> argPending;
        if (!mustCalc && calcArg) {
            interests.Hold(arg);
            SuspendTrigger::ConditionalBlocker blocker(true);
            argResult = arg->CalcResult(true);
        } else if (tileByTile && calcArg && nrConsumable != consumable.size() && IsTiledData(arg->GetOld()) &&
                   IsReadByCallAlone(this, arg, arg->GetOld())) {
            PendingTilesRequest request(arg);
            argResult = arg->CalcResult(true);
            argPending = request.Take();
        } else
            argResult = arg->CalcResult(calcArg);
        if (arg->WasFailed())
            Fail(arg, failState);
        if (!argResult)
            return false;
        if (arg->GetDCF(DCF_FollowsResult))
            SetDCF(DCF_FollowsResult, true);
        if (mustCalc && MustSuspend())
            return false;
        args.push_back(argResult);
        if (arg->IsFailed())
            Fail(arg);
        if (mustCalc && calcArg && nrConsumable != consumable.size() && IsReadByCallAlone(this, arg, argResult)) {
            if (pending)
                (*pending)[nrConsumable] = std::move(argPending);
            consumable[nrConsumable++] = argResult;
        }
        // Read by others after all: the values are computed whole at once.
        if (argPending)
            argPending->CalcWhole();
    }

    UpdateMarker::ChangeSourceLock changeSource(this, "MakeResult");
    std::optional<SuspendTrigger::ConditionalBlocker> blocker;
    if (!mustCalc && allReady) {
        mustCalc = true;
        interests.Hold(this);
        blocker.emplace(true);
    }
    // A calculated data item that the cache should keep in a file of its own is mapped to this controller, so that
    // its values get a file that the next session finds again.
    if (mustCalc)
        MapResultToCache();

    UpdateLock lock(this, failState);
    DataControllerContextHandle context(this);
    ConsumableArgs readAlone(std::span<const TreeItem* const>(consumable.data(), mustCalc ? nrConsumable : 0),
                             pending ? std::span<std::unique_ptr<PendingTiles>>(pending->data(), nrConsumable)
                                     : std::span<std::unique_ptr<PendingTiles>>(),
                             mustCalc ? this : nullptr);
    // The result reference is the controller's own mutable state, as everywhere in the actor engine.
    if (!m_Group->CreateResultByOper(*oper, const_cast<FuncDC&>(*this), args, mustCalc))
        return false;
    const TreeItem* result = GetOld();
    bool uncacheable = !result || IsOld() || IsTmp() || result->_HasSubItems();
    if (!uncacheable && !result->IsDataItem()) {
        result->UpdateMetaInfo();
        uncacheable = result->_HasSubItems();
    }
    if (uncacheable)
        SetDCF(DCF_DontCache, true);
    // The sub-items of a calculated data item or container ask this controller for their values again when those
    // went (a unit's sub-items find the controller of its range); so does a data item outside the tree that a
    // client holds by itself.
    if (result && result->IsCacheItem() && !result->IsUnit())
        if (DataStoreManager* cache = DataStoreManager::Curr()) {
            if (result->_HasSubItems())
                cache->MapResultDC(result, this);
            else if (!result->GetTreeParent())
                cache->MapRootResultDC(result, this);
        }
    return true;
}

ActorVisitState FuncDC::VisitSuppliers(ActorVisitor& visitor) const {
    bool subtreeArgs = m_Group->HasPolicy(oper_policy::has_subtree_arg);
    for (const DcRefListElem& elem : GetArgs()) {
        const DataController* arg = elem.m_DC.get();
        if (visitor.Visit(arg) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        const bool expand =
            subtreeArgs && HasAny(m_Group->GetArgPolicy(PositionOf(elem)), oper_arg_policy::expand_subtree);
        if (!expand && HoldsPassorResult(arg))
            continue;
        if (arg->IsCompound())
            continue;
        const TreeItem* result = arg->CalcResult(false);
        // The item whose own check this is supplies its values to it, not its changes to itself.
        if (!result || IntegrityCheckScope::IsChecking(result))
            continue;
        if (visitor.Visit(result) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        if (expand && !result->VisitConstVisibleSubTree(visitor))
            return AVS_SuspendedOrFailed;
    }
    return AVS_Ready;
}

bool FuncDC::FoundItemLeftTree() const {
    // Only the names among its own arguments: a walk through the arguments of arguments would cost a long chain of
    // rules, whose controllers are looked up one by one, a walk of the whole chain at each step.
    for (const DcRefListElem& elem : GetArgs())
        if (elem.m_DC && elem.m_DC->IsSymbolRef() && elem.m_DC->FoundItemLeftTree())
            return true;
    return false;
}

unsigned FuncDC::LastPropertyTextChangeRead() const {
    static const TokenID propValue("PropValue");
    static const TokenID expand("expand");
    const TokenID group = m_Group->GetName();
    if ((group != propValue && group != expand) || GetArgs().empty())
        return 0;
    // The item read about is the result of the first argument, known once the call was made.
    const TreeItem* item = GetArgs().front().m_DC->GetOld();
    if (!item)
        return 0;
    if (group == propValue)
        return LastPropertyTextChange(item);
    // A text expanded for the item may name the data folders that the model sets, whose settings may also come or
    // go.
    unsigned latest = FolderSettingsListChangeTS(item);
    for (const TreeItem* setting : FolderSettingItems(item))
        latest = std::max(latest, setting->GetLastChangeTS());
    return latest;
}

void FollowFileExistence(const TreeItemDualRef& result, WeakStr file) {
    // Only a controller forgets its entry when it goes.
    if (!dynamic_cast<const FuncDC*>(&result))
        return;
    const SharedStr name(file);
    FileDateTime stamp = 0;
    const bool existed = GetFileOrDirChangeStamp(name, stamp) && IsFileOrDirAccessible(name);
    {
        std::lock_guard lock(FollowedFilesMutex());
        FollowedFiles().insert_or_assign(&result, FollowedFile{name, existed});
    }
    result.SetDCF(DCF_OutsideState, true);
    AbstrStorageManager::WatchOutsideFile(name, existed ? stamp : 0);
}

unsigned FuncDC::DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const {
    unsigned last = MappableDC::DetermineLastSupplierChange(failReason, failState);
    if (failState != PS_None)
        return last;
    // A file that came or went since the result was made is a change now, as a changed storage is.
    if (GetDCF(DCF_OutsideState) && FollowedFileChanged(this))
        last = std::max(last, UpdateMarker::GetActiveTS());
    return std::max(last, LastPropertyTextChangeRead());
}

void FuncDC::DoInvalidate() const {
    m_Operator = nullptr;
    // A result made over an argument that the change may have replaced is made again, over the argument as it is.
    if (GetDCF(DCF_FollowsResult) && GetOld() && !IsOld() && !IsTmp()) {
        Clear();
        SetDCF(DCF_FollowsResult, false);
    }
    DataController::DoInvalidate();
}

} // namespace kel
