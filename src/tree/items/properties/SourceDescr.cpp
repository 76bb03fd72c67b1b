#include "tree/items/properties/SourceDescr.h"

#include "core/actors/Actor.h"
#include "core/errors/KelException.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"

#include <algorithm>
#include <iterator>

namespace kel {

bool SourceDescrCollector::Source::operator<(const Source& other) const {
    if (token.GetNr() != other.token.GetNr())
        return token.GetNr() < other.token.GetNr();
    return storageName.view() < other.storageName.view();
}

SharedStr SourceDescrCollector::Source::Text() const {
    return storageName.empty() ? SharedStr(token.AsRange()) : storageName;
}

SourceDescrCollector::SourceDescrCollector(bool countHidden) : m_CountHidden(countHidden), m_Elements(1) {}

std::uint32_t SourceDescrCollector::Append(std::vector<Source> sources) {
    if (sources.empty())
        return 0;
    m_Elements.push_back(std::move(sources));
    return std::uint32_t(m_Elements.size() - 1);
}

std::uint32_t SourceDescrCollector::GetIndex(const Actor* actor) {
    auto [pos, isNew] = m_Index.try_emplace(actor, 0);
    if (!isNew)
        return pos->second;
    CheckStackSpace();
    std::uint32_t index = WorkOutIndex(actor);
    m_Index[actor] = index; // the recursion may have rehashed the map
    return index;
}

std::uint32_t SourceDescrCollector::WorkOutIndex(const Actor* actor) {
    if (!actor->IsKindOf(TreeItem::GetStaticClass()))
        return MergeSuppliers(actor);
    const auto* item = static_cast<const TreeItem*>(actor);
    if (item->GetTSF(TSF_InTemplate) || (!m_CountHidden && item->GetTSF(TSF_InHidden)))
        return 0;
    SharedStr source = TreeItemPropertyValue(item, sourceDescrPropDefPtr);
    if (!source.empty())
        return Append({Source{TokenID(source.c_str()), SharedStr()}});
    if (!item->GetCalcRuleText().empty()) {
        // The sources of a rule are those of what it names. A rule whose meta information fails, because it names
        // what is not there or combines what does not fit, names nothing that could be listed: only its domain and
        // values units would be visited, and their storage shown as if the data came from there. Its failure is the
        // answer, also when the visit of the rule's names is what finds it. A cycle of suppliers, which fails an
        // item while its state is determined, ends the lookup as it is.
        auto ruleFailed = [item] { return item->WasFailed() && item->GetProgress() == PS_MetaInfo; };
        if (ruleFailed())
            item->ThrowFail();
        const std::uint32_t index = MergeSuppliers(actor);
        if (ruleFailed())
            item->ThrowFail();
        return index;
    }
    // The list is shown on the detail page: a connection text names its storage without its password. A file name
    // is kept as it is spelt, since names that differ only in letter case are different files.
    if (item->HasStorageManager())
        if (const AbstrStorageManager* manager = item->GetStorageManager()) {
            SharedStr name = manager->GetDisplayName();
            return Append({Source{TokenID(name.c_str()), name}});
        }
    if (const TreeItem* parent = item->GetTreeParent())
        return GetIndex(parent);
    return 0;
}

std::uint32_t SourceDescrCollector::MergeSuppliers(const Actor* actor) {
    // First every supplier's own list, so that the merge below only reads finished lists.
    std::vector<std::uint32_t> supplierIndices;
    auto first = MakeDerivedProcVisitor([&](const Actor* supplier) { supplierIndices.push_back(GetIndex(supplier)); });
    actor->VisitSuppliers(first);

    std::size_t total = 0;
    for (std::uint32_t i : supplierIndices)
        total += m_Elements[i].size();
    std::vector<Source> merged, input;
    merged.reserve(total);
    input.reserve(total);
    for (std::uint32_t i : supplierIndices) {
        const std::vector<Source>& sources = m_Elements[i];
        if (sources.empty())
            continue;
        std::swap(merged, input);
        merged.clear();
        std::set_union(input.begin(), input.end(), sources.begin(), sources.end(), std::back_inserter(merged));
    }
    return Append(std::move(merged));
}

SharedStr SourceDescrCollector::GetDescr(const TreeItem* item) {
    const std::vector<Source>& sources = m_Elements[GetIndex(item)];
    SharedStr text;
    for (std::size_t i = 0; i != sources.size(); ++i) {
        if (i)
            text += SharedStr("\n");
        text += SharedStr("- ");
        text += sources[i].Text();
    }
    return text;
}

SharedStr GetSourceDescr(const TreeItem* item, unsigned mode) {
    KEL_PRECONDITION(item);
    SourceDescrCollector collector((mode & 0xFF) != 0);
    return collector.GetDescr(item);
}

} // namespace kel
