// TreeItem::Copy: the copy of one item and, recursively, of its sub-tree.
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/FuncDC.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyCalculators.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/notify/ItemUpdate.h"
#include "tree/items/notify/StateChange.h"

namespace kel {

namespace {

bool HasDataBlock(const ForwardSharedPtr<AbstrCalculator>& calculator) {
    return calculator && calculator->IsDataBlockTask();
}

/// Whether the item's values are its own, written into it or given by the configuration, with no rule or data block
/// that would make them again.
bool HoldsWrittenValues(const TreeItem* item) {
    return item->IsDataItem() && item->GetTSF(TSF_HasConfigData) && !item->GetCurrCalculator() &&
           item->GetCalcRuleText().empty() && item->HasData();
}

/// The namespaces of a copy by expression: the source's parent first (for the copy root, so that it sees the names
/// around its source), then the source's own namespaces, named relative to the copied tree where they lie in it.
SharedStr CopiedNamespaceText(const TreeItem* source, bool isCopyRoot, const CopyTreeContext& context) {
    SharedStr text;
    const TreeItem* parent = source->GetTreeParent();
    if (isCopyRoot && parent) {
        TokenID name = parent->GetFullName();
        text = SharedStr(name.GetStr(), name.GetStrEnd());
    }
    unsigned n = source->GetNrNamespaceUsages();
    for (unsigned i = 0; i != n; ++i) {
        const TreeItem* ns = source->GetNamespaceUsage(i);
        if (!ns || ns == parent || ns->DoesContain(source))
            continue;
        if (!text.empty())
            text += SharedStr(";");
        text += context.GetAbsOrRelName(ns).AsRange();
    }
    return text;
}

/// Whether two selections of a result's sub-item select it from one controller of the result. Within a session
/// equal expressions share their controller; without one, each selection has a controller of its own, over the
/// controller of the root that it was made for.
bool SelectsAlike(const AbstrCalculator& a, const AbstrCalculator& b) {
    const DataController* first = a.GetCurrDataController();
    const DataController* second = b.GetCurrDataController();
    if (first == second)
        return true;
    if (!first || !second || first->GetLispRef() != second->GetLispRef())
        return false;
    const auto* call = dynamic_cast<const FuncDC*>(first);
    const auto* other = dynamic_cast<const FuncDC*>(second);
    return call && other && !call->GetArgs().empty() && call->GetArgs()[0].m_DC.get() == other->GetArgs()[0].m_DC.get();
}

/// The fill of an item from the item that it refers to: its copies are set by the item, and what it gives is
/// taken over, not the items' own configuration.
bool FillsFromReferred(const CopyTreeContext& context) {
    return context.HasMode(DCM_MarkCalcSetByParent) && !context.HasMode(DCM_CopyByExpr);
}

} // namespace

TreeItem* TreeItem::Copy(TreeItem* dest, ItemName name, CopyTreeContext& context) const {
    CheckStackSpace();
    bool isNew = !dest || (!name.GetID().empty() && !dest->GetSubTreeItemByID(name.GetID()));
    if (isNew && context.HasMode(DCM_ExistingOnly))
        return nullptr;

    TreeItem* copy = dest ? dest->CreateItem(name, GetDynamicClass()) : CreateNewItem(nullptr, name, GetDynamicClass());
    // Nothing has read the flag of an item just made: setting it is no change that a rule reading it must follow,
    // and takes no time stamp, so that making an instance leaves the configuration unchanged.
    auto hideNewCopy = [copy] {
        copy->m_Flags.Set(TSF_IsHidden);
        copy->PassInHidden(true);
    };
    if (isNew && context.HasMode(DCM_MakeHidden) && !copy->IsHidden())
        hideNewCopy();
    copy->m_State.Clear(ASF_DataReadableKnown);

    bool isCopyRoot = !context.GetCopyRoot();
    if (isCopyRoot)
        context.SetCopyRoot(copy);
    // An item made before stays, and takes the spelling of its source, which a rename in other letters may have
    // changed: a rule that reads its name as a text follows.
    const CharPtrRange spelling = name.Spelling();
    if (!isNew && !isCopyRoot && !spelling.empty() &&
        std::string_view(copy->GetName()) != std::string_view(spelling.begin(), spelling.size())) {
        copy->SetName(name);
        copy->GetStoredProps().MarkChange(copy, UpdateMarker::GetActiveTS());
        NotifyStateChange(copy, NC_Changed);
    }
    bool copyProps = !isCopyRoot || !context.HasMode(DCM_KeepRootProps);
    bool takesDcRef = context.HasDcRefs() && GetTreeParent() == context.GetSourceRoot();

    // The root of an instance gets its namespaces also when it keeps its own properties: it must see the names
    // around its template.
    if (context.HasMode(DCM_CopyByExpr) && !takesDcRef) {
        SharedStr usings = CopiedNamespaceText(this, isCopyRoot, context);
        if (!usings.empty())
            copy->AddUsingUrls(usings.begin(), usings.end());
    }

    if (copyProps) {
        // An item declared below one that refers to another takes its values from its namesake there, through a
        // calculator made from the namesake's rule. Where nothing gives the namesake values, or it has no rule to
        // make that calculator from (values only written into it), the item gets none and is not marked as having
        // one: it has no source of data of its own, and fails so at its update instead of being reported
        // calculated and failing first when it is read.
        const bool namesakeGivesNothing =
            FillsFromReferred(context) && !isCopyRoot && !IsCacheItem() &&
            (HasNoSourceOfData(this) || (IsDataItem() && m_CalcRule.empty() && !m_Calculator &&
                                         !GetTSF(TSF_CalcSetByParent) && !copy->m_Calculator));
        if (takesDcRef || (context.HasMode(DCM_MarkCalcSetByParent) && copy->m_CalcRule.empty() &&
                           !HasDataBlock(copy->m_Calculator) && !namesakeGivesNothing))
            copy->m_Flags.Set(TSF_CalcSetByParent);
        CopyProps(copy, context);
        // The mark of values of its own came with the namesake's properties; values written into the namesake are
        // not the item's, which holds none and is read from its storage, if any, or fails for want of data.
        if (namesakeGivesNothing && !copy->HasData())
            copy->m_Flags.Clear(TSF_HasConfigData);

        if (takesDcRef) {
            // An argument of the call: the copy stands for the argument's controller, replacing whatever an earlier
            // call gave it, and its own sub-items are not copied.
            SharedPtr<AbstrCalculator> calculator = MakeControllerCalculator(copy, context.TakeDcRef());
            copy->RefillForNewCall(calculator.get());
            if (!copy->IsHidden())
                isNew ? hideNewCopy() : copy->SetIsHidden(true);
            return copy;
        }

        UpdateMetaInfo();
        // The property copy writes the rule text directly. An existing item that the copy gives another rule
        // must let go of what its old rule, or the values it held, made, as a rule set on it otherwise does.
        const SharedStr ruleBefore = isNew ? SharedStr() : copy->m_CalcRule;
        cpy_mode minMode = !context.HasMode(DCM_CopyByExpr) ? cpy_mode::all
                           : isCopyRoot                     ? cpy_mode::expr
                                                            : cpy_mode::subexpr;
        const bool fills = FillsFromReferred(context);
        CopyPropsContext(copy, this, minMode, !context.HasMode(DCM_DontOverwrite),
                         fills ? PropCopyKind::takenOver : PropCopyKind::own)
            .Apply();
        // The copy of the properties passes over a rule that is empty: an instance made again of a template item
        // that has lost its rule would keep the rule of the former copy, and answer for a rule that a saved script
        // no longer has.
        if (context.HasMode(DCM_CopyByExpr) && !isNew && !isCopyRoot && !context.HasMode(DCM_DontOverwrite) &&
            m_CalcRule.empty() && !HasDataBlock(m_Calculator) && !ruleBefore.empty() &&
            copy->m_CalcRule.view() == ruleBefore.view())
            copy->SetExprText(SharedStr());

        if (!copy->GetLocation() && GetLocation())
            copy->SetLocation(GetLocation());

        if (context.HasMode(DCM_CopyByExpr)) {
            if (HasDataBlock(m_Calculator) && copy->IsDataItem()) {
                const bool sameBlock = HasDataBlock(copy->m_Calculator) &&
                                       copy->m_Calculator->GetExprText().view() == m_Calculator->GetExprText().view();
                SharedPtr<AbstrCalculator> block =
                    CopyDataBlockCalculator(static_cast<AbstrDataItem*>(copy), m_Calculator.get());
                if (isNew || sameBlock)
                    copy->SetCalculator(block.get());
                else {
                    // An existing item takes other values: what was calculated from its former ones is out of date.
                    UpdateMarker::TriggerFreshTS();
                    copy->RefillForNewCall(block.get());
                }
            } else if (HoldsWrittenValues(this) && copy->IsDataItem()) {
                // Values written into a data block took its place: the copy gets them as a block of its own, so
                // that it reads them as it would from the script saved with them.
                SharedPtr<AbstrCalculator> block = ValuesAsDataBlockCalculator(static_cast<AbstrDataItem*>(copy),
                                                                               static_cast<const AbstrDataItem*>(this));
                // The flag of values held in memory came with the properties; the copy holds none yet, and its
                // block makes them, as that of a loaded script does.
                if (!copy->HasData())
                    copy->m_Flags.Clear(TSF_HasConfigData);
                copy->RefillForNewCall(block.get());
            } else if (!isNew && copy->m_Calculator && !HasDataBlock(copy->m_Calculator)) {
                // A new call fills an existing instance again. A calculator made for the previous call may hold
                // that call's arguments, so it is made again from the rule when it is next asked for.
                if (copy->m_CalcRule.view() != ruleBefore.view())
                    UpdateMarker::TriggerFreshTS();
                copy->RefillForNewCall(nullptr);
            } else if (!isNew && copy->m_CalcRule.view() != ruleBefore.view()) {
                // The consumers of the item compare its time stamp with theirs: the new rule takes one of its own.
                UpdateMarker::TriggerFreshTS();
                copy->RefillForNewCall(nullptr);
            }
        } else if (IsCacheItem() && !isCopyRoot && copy->m_CalcRule.empty() && copy->GetTSF(TSF_CalcSetByParent) &&
                   !HasDataBlock(copy->m_Calculator)) {
            // A sub-item of a calculated result selects its namesake from what the copy root computes now; a
            // selection made for another rule or other arguments of the root is replaced.
            SharedPtr<AbstrCalculator> translated = TranslateCalculator(copy, this, context);
            if (!copy->m_Calculator)
                copy->SetCalculator(translated.get());
            else if (!SelectsAlike(*translated, *copy->m_Calculator.get()))
                copy->RefillForNewCall(translated.get());
        } else if (copy->m_CalcRule.empty() && !copy->m_Calculator && (!m_CalcRule.empty() || m_Calculator)) {
            SharedPtr<AbstrCalculator> translated = TranslateCalculator(copy, this, context);
            if (translated)
                copy->SetCalculator(translated.get());
        }
    }

    for (const TreeItem* sub = GetFirstSubItem(); sub; sub = sub->GetNextItem())
        sub->Copy(copy, sub->GetName(), context);

    if (const TreeItem* referred = GetReferredItem()) {
        ++s_NotifyChangeLockCount;
        struct Unlock {
            ~Unlock() { --s_NotifyChangeLockCount; }
        } unlock;
        CopyTreeContext referredCopy(copy, referred, "", context.GetMode() | DCM_AddForReferred);
        referredCopy.Apply();
    }
    return copy;
}

} // namespace kel
