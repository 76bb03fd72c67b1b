// The file of facts that a configuration describes in ExportSettings/MetaInfo, written beside an item just stored.
#include "tree/storage/AbstrStorageManager.h"

#include "core/actors/InterestPtr.h"
#include "core/text/TokenID.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/PropWriters.h"
#include "tree/storage/StorageSession.h"

#include <memory>

namespace kel {

namespace {

/// The text of a data item's first value; another kind of item is refused.
SharedStr ValueText(StorageSession& session, const TreeItem* item) {
    if (!item->IsDataItem())
        item->throwItemErrorF("cannot be casted to type %s", "AbstrDataItem");
    return session.GetFirstValueText(item);
}

} // namespace

// The settings are looked up from the stored item. Without MetaInfo, its Contents or a file name,
// nothing is written and no error is raised.
void AbstrStorageManager::ExportMetaInfo(const TreeItem*, const TreeItem* curr) {
    const TreeItem* settings = curr->FindItem("ExportSettings");
    const TreeItem* metaInfo = settings ? settings->FindItem("MetaInfo") : nullptr;
    if (!metaInfo)
        return;
    // The flag on MetaInfo doubles as the mark that its direct sub-items were handled, so later
    // exports skip the loop.
    if (!metaInfo->GetKeepDataState()) {
        metaInfo->SetKeepDataState(true);
        for (const TreeItem* sub = metaInfo->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            const_cast<TreeItem*>(sub)->SetKeepDataState(true);
    }
    const TreeItem* contents = metaInfo->GetConstSubTreeItemByID(TokenID("Contents"));
    const TreeItem* fileNameItem = metaInfo->GetConstSubTreeItemByID(TokenID("FileName"));
    if (!contents || !fileNameItem)
        return;
    StorageSession& session = CurrStorageSession();
    bool asXml = false;
    // Without a FileType, or with any text other than exactly "xml", the ini writer is used.
    if (const TreeItem* fileType = metaInfo->GetConstSubTreeItemByID(TokenID("FileType")))
        asXml = ValueText(session, fileType) == "xml";
    SharedStr fileName = ValueText(session, fileNameItem);
    if (fileName.empty())
        return;
    // Placeholders are resolved for the stored item, not for the settings, so items that share one
    // MetaInfo can get files of their own.
    fileName = Expand(curr, fileName);

    std::unique_ptr<AbstrPropWriter> writer;
    if (asXml)
        writer = std::make_unique<XmlPropWriter>(fileName);
    else
        writer = std::make_unique<IniPropWriter>(fileName);
    for (const TreeItem* section = contents->GetFirstVisibleSubItem(); section;
         section = section->GetNextVisibleItem()) {
        // Interest is held on the section, and below on each key, while its values are worked out
        // and written.
        InterestPtr<const TreeItem> sectionHold(section);
        writer->OpenSection(section->GetName());
        for (const TreeItem* key = section->GetFirstVisibleSubItem(); key; key = key->GetNextVisibleItem()) {
            InterestPtr<const TreeItem> keyHold(key);
            // A key that is no data item is skipped, whereas such a FileName or FileType raises an
            // error in ValueText.
            if (!key->IsDataItem())
                continue;
            // The key's text may itself be an expression; it is evaluated in the context of the
            // stored item.
            SharedStr value = session.EvaluatePossibleStringExpr(curr, session.GetFirstValueText(key));
            writer->WriteKey(key->GetName(), value.c_str());
        }
        writer->CloseSection();
    }
    // Reached only when every section was written; an error on the way leaves the function before
    // Finish.
    writer->Finish();
}

} // namespace kel
