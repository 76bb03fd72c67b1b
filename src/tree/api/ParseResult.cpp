// The parse-result functions of the C interface: thin frames around calculators.
#include "tree/api/ParseResult.h"
#include "core/objects/CheckedHandle.h"

#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/properties/TreeItemProps.h"

#include <unordered_map>

using namespace kel;

namespace {

/// Every parse-result function checks its parse result first, and works in the session of the item that the
/// expression was parsed for.
void CheckSelf(const KEL_ParseResult* self) {
    // Runs before any use of the pointer: the next step already reads the holder from it. The
    // throw leaves through the surrounding ExportFrame, which then answers with that function's
    // own failure value.
    if (!self)
        throwPreconditionFailed("AbstrCalculator", 0, "self");
    SessionData::EnterSessionOf(self->GetHolder());
}

/// The counts that KEL_TreeItem_CreateParseResult handed to callers, per parse result. Only these are the caller's
/// to give back: an item's own calculator from KEL_TreeItem_GetParseResult is lent, and releasing it would destroy
/// the rule while the item still uses it.
std::unordered_map<const AbstrCalculator*, UInt32>& CallerCounts() {
    // An entry exists only while its count is at least 1. The key is the bare address, so an entry
    // left behind after its calculator was destroyed could match a later calculator at the same
    // address.
    static std::unordered_map<const AbstrCalculator*, UInt32> counts;
    return counts;
}

/// The text of the last GetAsSLispExpr.
SharedStr& LastExprText() {
    static SharedStr text;
    return text;
}

} // namespace

KEL_IString* KEL_TreeItem_PropertyValue(const KEL_TreeItem* item, const KEL_PropDef* def) {
    return ExportFrame([&]() -> KEL_IString* {
        // Set up ahead of the handle checks, so that the context is already in place when a null
        // item or definition is refused.
        TreeItemContextHandle handle(item, "KEL_TreeItem_PropertyValue");
        KEL_HANDLE(item);
        KEL_HANDLE(def);
        return IString::Create(TreeItemPropertyValue(item, def));
    });
}

KEL_ParseResult* KEL_TreeItem_CreateParseResult(const KEL_TreeItem* context, const char* expr, bool contextIsTarget) {
    return ExportFrame([&]() -> KEL_ParseResult* {
        TreeItemContextHandle handle(context, "KEL_TreeItem_CreateParseResult");
        KEL_HANDLE(context);
        KEL_HANDLE(expr);
        // An empty text is refused here, before anything is parsed. The null check must come
        // first, since this reads the first character.
        KEL_PRECONDITION(*expr);
        SharedPtr<AbstrCalculator> calc = AbstrCalculator::ConstructFromStr(
            context, SharedStr(expr), contextIsTarget ? CalcRole::Calculator : CalcRole::Other);
        // Without a calculator nothing is counted, and the caller gets null with nothing to
        // release.
        if (calc) {
            calc->IncRef(); // the caller's count, given up by KEL_ParseResult_Release
            // A new entry starts at 0, so the first creation makes it 1. Were the same calculator
            // handed out twice, the count would be 2 and two releases would be accepted.
            ++CallerCounts()[calc.get()];
        }
        return calc.get();
    });
}

KEL_ParseResult* KEL_TreeItem_GetParseResult(const KEL_TreeItem* item) {
    return ExportFrame([&]() -> KEL_ParseResult* {
        TreeItemContextHandle handle(item, "KEL_TreeItem_GetParseResult");
        KEL_HANDLE(item);
        return item->HasCalculator() ? item->GetCalculator() : nullptr;
    });
}

void KEL_ParseResult_Release(KEL_ParseResult* self) {
    ExportFrame([&] {
        if (!self)
            throwPreconditionFailed("AbstrCalculator", 0, "self");
        // Looks up the address alone, without reading the object: a parse result that was released
        // before may be gone already, and is refused here untouched.
        auto held = CallerCounts().find(self);
        if (held == CallerCounts().end())
            throwErrorD("KEL_ParseResult_Release", "the parse result is not the caller's: it was released already, or "
                                                   "it is an item's own rule, which the item keeps");
        // With a count of 2, the first release leaves 1 and the entry stays; the second reaches 0
        // and removes it, so a third is refused above.
        if (--held->second == 0)
            CallerCounts().erase(held);
        // Must precede the release, which may destroy the calculator and with it the way to its
        // holder.
        SessionData::EnterSessionOf(self->GetHolder());
        self->Release();
    });
}

bool KEL_ParseResult_CheckSyntax(const KEL_ParseResult* self) {
    return ExportFrame(
        [&] {
            CheckSelf(self);
            return self->CheckSyntax();
        },
        false);
}

bool KEL_ParseResult_HasFailed(const KEL_ParseResult* self) {
    return ExportFrame(
        [&] {
            CheckSelf(self);
            return self->WasFailed();
        },
        true);
}

const char* KEL_ParseResult_GetFailReason(const KEL_ParseResult* self) {
    // Null stands only for a failed call here; a parse result without a failure gives the empty
    // text, which is passed on as it is.
    const char* reason = ExportFrame(
        [&]() -> const char* {
            CheckSelf(self);
            if (!self->WasFailed())
                return "";
            // The calculator keeps its reason, so the characters outlive this copy.
            return self->GetFailReason().c_str();
        },
        static_cast<const char*>(nullptr));
    return reason ? reason : KEL_GetLastErrorMsg();
}

const char* KEL_ParseResult_GetAsSLispExpr(const KEL_ParseResult* self, bool rewritten) {
    return ExportFrame(
        [&] {
            CheckSelf(self);
            // One text serves all parse results: asking for the rewritten form and then the
            // original replaces the first, so a caller who needs both copies the first in between.
            LastExprText() = rewritten ? self->GetAsSLispExpr() : self->GetAsSLispExprOrg();
            return LastExprText().c_str();
        },
        "");
}

const KEL_LispObj* KEL_ParseResult_GetAsLispObj(const KEL_ParseResult* self, bool rewritten) {
    return ExportFrame([&]() -> const KEL_LispObj* {
        CheckSelf(self);
        // This reference ends with the call, so the returned pointer stays good only as long as
        // something else holds the expression.
        LispRef expr = rewritten ? self->GetLispExpr() : self->GetOrgLispExpr();
        return expr.get();
    });
}

const KEL_TreeItem* KEL_ParseResult_CreateResultingTreeItem(const KEL_ParseResult* self) {
    return ExportFrame([&]() -> const KEL_TreeItem* {
        CheckSelf(self);
        return self->CreateResultingTreeItem(false, false);
    });
}

bool KEL_ParseResult_CheckResultingTreeItem(const KEL_ParseResult* self, const KEL_TreeItem* target) {
    return ExportFrame(
        [&] {
            CheckSelf(self);
            KEL_OPTIONAL_HANDLE(target);
            const TreeItem* result = self->CreateResultingTreeItem(false, false);
            // Without a target a null class is passed, and the unification below is skipped. The
            // function answers false only when one of these steps throws.
            self->CheckResultingTreeItem(target ? target->GetDynamicObjClass() : nullptr);
            if (target && result)
                target->Unify(result, "the target", "the result of the expression");
            return true;
        },
        false);
}

const KEL_TreeItem* KEL_ParseResult_CalculateResultingData(const KEL_ParseResult* self) {
    return ExportFrame([&]() -> const KEL_TreeItem* {
        CheckSelf(self);
        // Differs from KEL_ParseResult_CreateResultingTreeItem only in the first flag, which asks
        // for the data as well.
        return self->CreateResultingTreeItem(true, false);
    });
}
