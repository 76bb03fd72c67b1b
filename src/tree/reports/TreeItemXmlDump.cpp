// TreeItem::XML_Dump: an item written back as configuration, in script or XML syntax.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/platform/PathNames.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/ConfigSave.h"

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
    bool loadable = !storageNamePropDefPtr->GetValue(item).empty();
    bool reproducible = !item->GetCalcRuleText().empty() && !item->GetTSF(TSF_HasConfigData);
    return !loadable && !reproducible;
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
    out->DumpPropList(this);
    out->DumpSubTags(this);

    if (m_Calculator && m_Calculator->IsDataBlockTask()) {
        out->DumpSubTagDelim();
        XML_DataBracket data(*out);
        out->WriteValue(m_Calculator->GetExprText().c_str());
    } else if (HasConfigOnlyData(this)) {
        InterestPtr<const TreeItem> interest(this);
        out->DumpSubTagDelim();
        XML_DataBracket data(*out);
        XML_DumpData(out);
    }

    bool hasDeclaredSubItems = false;
    for (const TreeItem* sub = GetFirstSubItem(); sub && !hasDeclaredSubItems; sub = sub->GetNextItem())
        hasDeclaredSubItems = !sub->IsEndogenous();
    if (hasDeclaredSubItems) {
        element.SetHasSubItems();
        out->BeginSubItems();
        for (const TreeItem* sub = GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (!sub->IsEndogenous())
                sub->XML_Dump(out);
        out->EndSubItems();
    }
    // An open storage of the item is closed here once storage managers are part of the tree.
    element.Close();
}

} // namespace kel
