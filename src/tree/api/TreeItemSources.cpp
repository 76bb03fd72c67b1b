// The C functions that tell where an item's data and definition come from, and the client's copy of an item.
#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/CheckedHandle.h"
#include "core/text/SharedStr.h"
#include "tree/api/Tree.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/ClientInterest.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/storage/AssociatedFile.h"

using namespace kel;

namespace {

/// The texts handed out as borrowed pointers live until the next call on the thread.
const char* Keep(SharedStr text) {
    thread_local SharedStr kept;
    kept = std::move(text);
    return kept.c_str();
}

const TreeItem* TemplSourceOf(const TreeItem* item) {
    if (item->HasCalculator())
        if (const AbstrCalculator* calculator = item->GetCalculator(); calculator && calculator->HasTemplSource())
            return calculator->GetTemplSource();
    if (const TreeItem* parent = item->GetTreeParent(); parent && parent->HasCalculator())
        if (const AbstrCalculator* calculator = parent->GetCalculator();
            calculator && calculator->IsForEachTemplHolder())
            return calculator->GetForEachTemplSource();
    return nullptr;
}

/// The template that the item's rule, or the rule of its parent that makes one item per name or step, copies or
/// takes as an argument.
const TreeItem* MadeFromTemplate(const TreeItem* item) {
    auto calculatorOf = [](const TreeItem* holder) -> const AbstrCalculator* {
        return holder->HasCalculator() ? holder->GetCalculator() : nullptr;
    };
    try {
        if (const AbstrCalculator* calculator = calculatorOf(item)) {
            if (calculator->HasTemplSource())
                return calculator->GetTemplSource();
            // A rule that takes a template as an argument, as a loop or a for-each does, makes its items from it.
            if (const TreeItem* templ = calculator->GetForEachTemplSource())
                return templ;
        }
        if (const TreeItem* parent = item->GetTreeParent())
            if (const AbstrCalculator* calculator = calculatorOf(parent);
                calculator && calculator->IsForEachTemplHolder())
                return calculator->GetForEachTemplSource();
    } catch (const KelException&) {
        // A rule that cannot be worked out copies no template; the copy itself reports what is wrong with it.
    }
    return nullptr;
}

/// A copy into a template of an item that is made from that template, lies in an item made from it, or holds items
/// made from it, changes the template while it is being copied: every item copied puts a new one into the
/// instances, which the copy then meets in turn, without end. It is refused before anything is made in the destination.
/// The sub-items are taken as the copy takes them: a rule that makes them, such as a for-each over names, makes them
/// first.
void RefuseCopyIntoOwnTemplate(const TreeItem* destParent, const TreeItem* source) {
    if (!destParent)
        return;
    auto check = [&](const TreeItem* item) {
        const TreeItem* templ = MadeFromTemplate(item);
        if (templ && (templ == destParent || templ->DoesContain(destParent)))
            source->throwItemErrorF("cannot be copied into %s: %s is made from the template %s, which holds that "
                                    "place, and the copy would change the template while it copies from it",
                                    destParent->GetFullNameAsSpelt().c_str(), item->GetFullNameAsSpelt().c_str(),
                                    templ->GetFullNameAsSpelt().c_str());
    };
    auto firstSubItem = [](const TreeItem* item) -> const TreeItem* {
        try {
            return item->GetFirstSubItem();
        } catch (const KelException&) {
            // A rule that cannot make the sub-items leaves those there are; the copy reports what is wrong with it.
            return item->_GetFirstSubItem();
        }
    };
    // An item inside an instance is made anew with its instance, as the instance's other items are.
    for (const TreeItem* item = source; item; item = item->GetTreeParent())
        check(item);
    for (const TreeItem* item = firstSubItem(source); item;) {
        check(item);
        if (const TreeItem* first = firstSubItem(item)) {
            item = first;
            continue;
        }
        while (item != source && !item->GetNextItem())
            item = item->GetTreeParent();
        item = item == source ? nullptr : item->GetNextItem();
    }
}

} // namespace

const char* KEL_TreeItem_GetAssociatedFilename(const KEL_TreeItem* item) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(item, "KEL_TreeItem_GetAssociatedFilename");
            KEL_HANDLE(item);
            return Keep(AssociatedFileName(item));
        },
        "");
}

const char* KEL_TreeItem_GetAssociatedFiletype(const KEL_TreeItem* item) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(item, "KEL_TreeItem_GetAssociatedFiletype");
            KEL_HANDLE(item);
            return Keep(AssociatedFileType(item));
        },
        "");
}

KEL_IString* KEL_TreeItem_GetStoredNameAsIString(const KEL_TreeItem* item) {
    return ExportFrame(
        [&]() -> KEL_IString* {
            ObjectContextHandle context(item, "KEL_TreeItem_GetStoredNameAsIString");
            KEL_HANDLE(item);
            const TreeItem* parent = item->GetStorageParent(false);
            return IString::Create(SharedStr(parent ? item->GetRelativeName(parent) : ""));
        },
        static_cast<KEL_IString*>(nullptr));
}

const KEL_TreeItem* KEL_TreeItem_GetSourceObject(const KEL_TreeItem* item) {
    return ExportFrame(
        [&]() -> const KEL_TreeItem* {
            ObjectContextHandle context(item, "KEL_TreeItem_GetSourceObject");
            KEL_HANDLE(item);
            return item->WasFailed() ? nullptr : item->GetSourceItem();
        },
        static_cast<const KEL_TreeItem*>(nullptr));
}

KEL_TreeItem* KEL_TreeItem_Copy(KEL_TreeItem* destParent, const KEL_TreeItem* source, const char* name) {
    return ExportFrame(
        [&]() -> KEL_TreeItem* {
            ObjectContextHandle context(source, "KEL_TreeItem_Copy");
            KEL_HANDLE(source);
            KEL_OPTIONAL_HANDLE(destParent);
            // Without a name the copy would go onto the parent itself, which would take over the source's
            // properties and sub-items.
            if (destParent && (!name || !*name))
                destParent->throwItemErrorF("KEL_TreeItem_Copy of %s needs a name for the copy",
                                            source->GetFullNameAsSpelt().c_str());
            RefuseCopyIntoOwnTemplate(destParent, source);
            // A copy that fails half-way is taken back, so that a refused call leaves the tree as it was; an item
            // that the name already gave stays.
            const TokenID newName(name ? name : "");
            const bool madeNew = destParent && !destParent->GetSubTreeItemByID(newName);
            TreeItem* copy = nullptr;
            CopyTreeContext copying(destParent, source, name ? name : "", DCM_ClientCopy);
            try {
                copy = copying.Apply();
            } catch (...) {
                if (madeNew)
                    if (TreeItem* partial = destParent->GetSubTreeItemByID(newName))
                        partial->EnableAutoDelete();
                // A new root that the copy had made goes as a tree given back does, with what it made below it.
                if (TreeItem* partialRoot = destParent ? nullptr : copying.GetCopyRoot()) {
                    partialRoot->DisableAutoDelete();
                    partialRoot->EnableAutoDelete();
                }
                throw;
            }
            // A copy without a parent is a new root that the caller owns, as a created tree is: held until the
            // caller gives it back with KEL_TreeItem_SetAutoDelete. Without the hold nothing would ever let go of
            // its sub-items, which hold the root in turn.
            if (copy && !destParent)
                copy->DisableAutoDelete();
            if (copy && destParent)
                NoteItemsChangedByClient();
            return copy;
        },
        static_cast<KEL_TreeItem*>(nullptr));
}

const KEL_TreeItem* KEL_TreeItem_GetTemplSource(const KEL_TreeItem* item) {
    return ExportFrame(
        [&]() -> const KEL_TreeItem* {
            ObjectContextHandle context(item, "KEL_TreeItem_GetTemplSource");
            KEL_HANDLE(item);
            return TemplSourceOf(item);
        },
        static_cast<const KEL_TreeItem*>(nullptr));
}

const KEL_TreeItem* KEL_TreeItem_GetTemplInstantiator(const KEL_TreeItem* item) {
    return ExportFrame(
        [&]() -> const KEL_TreeItem* {
            ObjectContextHandle context(item, "KEL_TreeItem_GetTemplInstantiator");
            KEL_HANDLE(item);
            for (const TreeItem* current = item; current; current = current->GetTreeParent()) {
                if (current->HasCalculator())
                    if (const AbstrCalculator* calculator = current->GetCalculator();
                        calculator && calculator->HasTemplSource())
                        return current;
                if (!current->IsEndogenous())
                    return nullptr;
                if (const TreeItem* parent = current->GetTreeParent(); parent && parent->HasCalculator())
                    if (const AbstrCalculator* calculator = parent->GetCalculator();
                        calculator && calculator->IsForEachTemplHolder())
                        return current;
            }
            return nullptr;
        },
        static_cast<const KEL_TreeItem*>(nullptr));
}

const KEL_TreeItem* KEL_TreeItem_GetTemplSourceItem(const KEL_TreeItem* instantiation, const KEL_TreeItem* item) {
    return ExportFrame(
        [&]() -> const KEL_TreeItem* {
            ObjectContextHandle instContext(instantiation, "KEL_TreeItem_GetTemplSourceItem");
            ObjectContextHandle itemContext(item, "KEL_TreeItem_GetTemplSourceItem");
            KEL_HANDLE(instantiation);
            KEL_HANDLE(item);
            const TreeItem* templ = TemplSourceOf(instantiation);
            if (!templ)
                return nullptr;
            return templ->GetItem(TokenID(item->GetRelativeName(instantiation)));
        },
        static_cast<const KEL_TreeItem*>(nullptr));
}
