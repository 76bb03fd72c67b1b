// TreeItem::XML_Dump: an item written back as configuration, in script or XML syntax.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/PropDef.h"
#include "core/platform/PathNames.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/ConfigSave.h"
#include "tree/reports/XML_Table.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/AssociatedFile.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

namespace {

/// The file that an included item is written to: its ConfigStore name, with the writer's extension when it has
/// none.
SharedStr IncludedFileName(TokenID configStore, const OutStreamBase& out) {
    SharedStr name(configStore.GetStr(), configStore.GetStrEnd());
    if (*getFileNameExtension(name.c_str()))
        return name;
    return name + SharedStr(out.GetSyntaxType() == SyntaxType::KEL ? ".kel" : ".xml");
}

/// Whether the item's data come only from the configuration: nothing else could make them again.
bool HasConfigOnlyData(const TreeItem* item) {
    if (!item->IsDataItem() || !item->HasData() || item->IsEndogenous())
        return false;
    // Also the columns of a table or the shapes of a file that a container above the item reads: the file holds
    // them, and a copy in the script would be read instead of the file. A storage name of an item whose storage is
    // disabled, as that of a data block, gives nothing: the item is never read from it nor written to it, and its
    // values stand in the script alone.
    bool loadable =
        (!storageNamePropDefPtr->GetValue(item).empty() && !item->GetTSF(TSF_StorageDisabled)) || item->IsLoadable();
    bool reproducible = !item->GetCalcRuleText().empty() && !item->GetTSF(TSF_HasConfigData);
    return !loadable && !reproducible;
}

/// The properties written as sub-tags, base classes first, as the writer's own walk orders them; a password, also
/// one within a connection text of the storage name, is written only into a file, and shown masked everywhere else.
void DumpItemSubTags(OutStreamBase& out, const TreeItem* item, const Class* cls) {
    if (const Class* base = cls->GetBaseClass())
        DumpItemSubTags(out, item, base);
    bool toFile = !out.Buffer().FileName().empty();
    for (const AbstrPropDef* def = cls->GetLastPropDef(); def; def = def->GetPrevPropDef()) {
        if (def->GetSetMode() <= set_mode::none || def->GetXmlMode() != xml_mode::element ||
            !def->HasNonDefaultValue(item))
            continue;
        if (def == passwordPropDefPtr && !toFile)
            out.DumpSubTag(def->GetName(), c_PasswordMask);
        else if (def == storageNamePropDefPtr && !toFile)
            out.DumpSubTag(def->GetName(),
                           AbstrStorageManager::MaskPassword(def->GetRawValueAsSharedStr(item)).c_str());
        else
            out.DumpSubTag(def->GetName(), def->GetRawValueAsSharedStr(item).c_str());
    }
}

/// A parameter's domain, which its "DomainUnit" leaves out, for the XML reader that makes the item again from the
/// names of its units.
void WriteVoidDomain(OutStreamBase& out, const AbstrDataItem* item) {
    if (item->HasVoidDomainGuarantee())
        out.WriteAttr("DomainUnit", "void");
}

/// A data block's text as the configuration gave it. A script's block holds its own brackets, which a script
/// writer writes as they stand; other writers put the text in a data element of their own.
void WriteDataBlockText(OutStreamBase& out, WeakStr text) {
    const char* first = text.c_str();
    while (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r')
        ++first;
    if (out.GetSyntaxType() == SyntaxType::KEL && *first == '[') {
        out.WriteValue(text.c_str());
        return;
    }
    XML_DataBracket data(out);
    out.WriteValue(text.c_str());
}

/// Writes the item's values to its storage now; whether they are stored, now or by an update since they were
/// written. A storage whose existence cannot be asked may leave them marked as the configuration's own.
bool StoredNow(const TreeItem* item) {
    try {
        item->CommitDataChanges();
    } catch (const KelException&) {
        // The item failed with the reason.
        return false;
    }
    return !item->WasFailed() && item->GetProgress() >= PS_Commit;
}

/// A save into a file stores the values that a client wrote into an item that a storage is to hold, as the item's
/// next update would: the saved script leaves them out, since the item reads them from there. Values that cannot be
/// stored refuse the save with the reason, which would otherwise keep them nowhere.
void StoreWrittenValues(const TreeItem* item) {
    if (!item->IsDataItem() || !item->GetTSF(TSF_HasConfigData) || !item->HasData() || item->IsEndogenous() ||
        !item->GetCalcRuleText().empty() || !item->IsLoadable())
        return;
    if (!item->WasFailed() && item->IsStorable() && StoredNow(item))
        return;
    const SharedStr reason = item->WasFailed() ? item->GetFailReason() : SharedStr("its storage may not be written");
    item->throwItemErrorF("the values written into it are not stored in %s, and the saved configuration would not "
                          "hold them: %s",
                          AssociatedFileName(item), reason);
}

/// Fits the configuration's own values of an item to its domain as the first read of them does. Values that cannot
/// follow the domain fail the item at that read; the save writes them as they stand.
void FitToDomainAsARead(const AbstrDataItem* item) {
    try {
        item->FitConfigDataToDomain();
    } catch (const KelException&) {
    }
}

/// A save refuses an item whose storage is turned off where the storage around it would refuse it when the saved
/// configuration is loaded: a column of the item's name that the holder's table holds, written before the storage
/// was turned off, say. The saved configuration would not load.
void RefuseUnloadableDisabledStorage(const TreeItem* item) {
    if (!item->GetTSF(TSF_StorageDisabled) || item->IsEndogenous())
        return;
    const TreeItem* parent = item->GetTreeParent();
    const TreeItem* holder = parent ? parent->GetStorageParent(false) : nullptr;
    if (!holder)
        return;
    const AbstrStorageManager* manager = nullptr;
    try {
        manager = holder->GetStorageManager();
    } catch (const KelException&) {
        // A storage that cannot be made fails its holder in this session as in the next.
        return;
    }
    if (!manager)
        return;
    const SharedStr refusal = manager->DisabledItemRefusal(holder, item);
    if (!refusal.empty())
        item->throwItemErrorF("the saved configuration would not load: %s", refusal);
}

/// Whether the sub-item is written with its parent: an item that the configuration declares, or one that a
/// calculation made (as a for-each rule makes its items) below which a client made items of its own, which have their
/// place in the saved script only through it. The items below are taken as they are: making them ready would work
/// out the rule that made them, which may take them away while they are being looked at.
bool IsWrittenSubItem(const TreeItem* sub) {
    if (!sub->IsEndogenous())
        return true;
    for (const TreeItem* below = sub->WalkSubTree(sub); below; below = sub->WalkSubTree(below))
        if (!below->IsEndogenous())
            return true;
    return false;
}

/// A save into a file refuses values that a client wrote into an item that a rule made, as a for-each call makes
/// its items: the saved script does not hold such an item, so loaded again it would give what the rule makes and
/// not the values that the session shows. The items are walked as they are, as the save walks them.
void RefuseValuesWrittenIntoMadeItems(const TreeItem* made) {
    const TreeItem* maker = made->GetTreeParent();
    while (maker && maker->IsEndogenous())
        maker = maker->GetTreeParent();
    if (!maker || maker->GetCalcRuleText().empty())
        return;
    for (const TreeItem* item = made; item; item = made->WalkSubTree(item))
        if (item->IsEndogenous() && item->IsDataItem() && item->GetTSF(TSF_HasConfigData) && item->HasData())
            item->throwItemErrorF("the values written into it are not saved: %s makes it by its rule, and the saved "
                                  "configuration would give it what the rule makes",
                                  maker->GetFullNameAsSpelt());
}

} // namespace

void TreeItem::XML_Dump(OutStreamBase* out) const {
    KEL_PRECONDITION(out);
    if (out->GetLevel() > 0) {
        TokenID configStore = configStorePropDefPtr->GetValue(this);
        if (!configStore.empty()) {
            SharedStr fileName = IncludedFileName(configStore, *out);
            out->WriteInclude(fileName.c_str());
            if (!out->Buffer().FileName().empty())
                IncludedSave(this, fileName);
            return;
        }
    }

    SharedStr tag = out->GetSyntaxType() == SyntaxType::KEL ? GetSignature() : SharedStr(GetXmlClassID().GetStr());
    XML_OutElement element(*out, tag.c_str(), GetName());
    // A data item's "DomainUnit", "ValuesUnit" and "ValueComposition" are attributes of its own class: a script
    // gives the first and the last in brackets after the name, (Domain, poly), and the values unit in the tag.
    out->DumpPropList(this);
    if (IsDataItem() && out->GetSyntaxType() != SyntaxType::KEL)
        WriteVoidDomain(*out, static_cast<const AbstrDataItem*>(this));
    DumpItemSubTags(*out, this, GetDynamicClass());

    if (!out->Buffer().FileName().empty()) {
        StoreWrittenValues(this);
        RefuseUnloadableDisabledStorage(this);
    }
    if (m_Calculator && m_Calculator->IsDataBlockTask()) {
        out->DumpSubTagDelim();
        WriteDataBlockText(*out, m_Calculator->GetExprText());
    } else if (HasConfigOnlyData(this)) {
        const auto* data = static_cast<const AbstrDataItem*>(this);
        if (GetTSF(TSF_HasConfigData) && IsDataInMem()) {
            // The configuration's own values in memory are written as they stand. A read lock would take an interest
            // in the item, which starts its units and its rule: a save must not fail on one of those that cannot be
            // worked out now, as a rule that refers back to the item. Values whose domain changed since are written
            // as many as a read of them gives, which fits them to the domain first: written as they stood, the
            // script would hold values that the session no longer shows.
            FitToDomainAsARead(data);
            TileLock tiles(data->GetDataObj(), c_AllTiles);
            out->DumpSubTagDelim();
            XML_DataBracket block(*out);
            XML_DumpData(out);
        } else {
            InterestPtr<const TreeItem> interest(this);
            // Values that the calculation cache keeps are only there under a read lock; without one the block would
            // be written empty, which no script can read.
            DataReadLock lock(data, true);
            out->DumpSubTagDelim();
            XML_DataBracket block(*out);
            XML_DumpData(out);
        }
    }

    // The declared sub-items are there as the configuration gave them. Making the sub-items ready would also work
    // out the item's meta information, which parses and checks its rule: a save needs none of that, and would fail
    // on a rule that does not parse or an item that cannot be calculated, which it writes as it stands.
    if (GetTSF(TSF_SubItemsUnsorted))
        SortSubItems();
    bool hasDeclaredSubItems = false;
    for (const TreeItem* sub = _GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (IsWrittenSubItem(sub))
            hasDeclaredSubItems = true;
        else if (!out->Buffer().FileName().empty())
            RefuseValuesWrittenIntoMadeItems(sub);
    }
    if (hasDeclaredSubItems) {
        element.SetHasSubItems();
        out->BeginSubItems();
        for (const TreeItem* sub = _GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (IsWrittenSubItem(sub))
                sub->XML_Dump(out);
        out->EndSubItems();
    }
    // An open storage of the item is closed here once storage managers are part of the tree.
    element.Close();
}

} // namespace kel
