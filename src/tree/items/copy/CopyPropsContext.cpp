#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyTreeContext.h"

#include <vector>

namespace kel {

namespace {

/// The stored values of an item whose definition has at least the given copy mode; with `ownOnly`, not those that
/// the item took over.
std::vector<const AbstrPropDef*> StoredDefsFrom(const TreeItem* item, cpy_mode minMode, bool ownOnly = false) {
    std::vector<const AbstrPropDef*> defs;
    if (!item->GetTSF(TSF_HasStoredProps))
        return defs;
    auto add = [&](const AbstrPropDef* def, const StoredPropValue&) {
        if (def->GetCpyMode() >= minMode)
            defs.push_back(def);
    };
    if (ownOnly)
        item->GetStoredProps().ForEachOwn(add);
    else
        item->GetStoredProps().ForEach(add);
    return defs;
}

/// The classes from the root of the hierarchy down to `cls`.
std::vector<const Class*> ClassChainFromBase(const Class* cls) {
    std::vector<const Class*> chain;
    for (; cls; cls = cls->GetBaseClass())
        chain.push_back(cls);
    return {chain.rbegin(), chain.rend()};
}

/// The namespaces of a copy are written by the copy itself, with names relative to the copied tree; the text of
/// the source's "Using" would replace them with names seen from the source.
bool IsWrittenByCopy(const AbstrPropDef* def) {
    static const TokenID usingName("Using");
    return def->GetID() == usingName;
}

} // namespace

CopyPropsContext::CopyPropsContext(TreeItem* dest, const TreeItem* source, cpy_mode minMode, bool overwrite,
                                   PropCopyKind kind)
    : m_Source(source), m_Dest(dest), m_MinMode(minMode), m_Overwrite(overwrite), m_Kind(kind) {
    m_Source->UpdateMetaInfo();
}

void CopyPropsContext::Apply() {
    if (m_Overwrite)
        for (const AbstrPropDef* def : StoredDefsFrom(m_Dest, m_MinMode))
            def->RemoveValue(m_Dest);

    const bool takeOver = m_Kind == PropCopyKind::takenOver;
    // What was taken over before may be gone from the source, or have changed.
    if (takeOver) {
        m_Dest->GetStoredProps().EraseCopies();
        m_Dest->SetTakesOverStoredProps(true);
    }
    // A source without stored values, as nearly every result of a rule, has none to copy; without overwriting,
    // nothing else is copied either.
    if (!m_Overwrite && !m_Source->GetTSF(TSF_HasStoredProps))
        return;
    // The values are collected first: copying one may change the source's store (a definition that goes).
    for (const AbstrPropDef* def : StoredDefsFrom(m_Source, m_MinMode, !takeOver)) {
        if (takeOver)
            m_Dest->GetStoredProps().SetCopy(m_Dest, def, m_Source->GetStoredProps());
        else if (m_Overwrite || !m_Dest->GetStoredProps().Find(def) || m_Dest->GetStoredProps().IsCopy(def))
            def->CopyValue(m_Source, m_Dest);
    }

    if (!m_Overwrite)
        return;
    for (const Class* cls : ClassChainFromBase(m_Source->GetDynamicClass()))
        for (const AbstrPropDef* def = cls->GetLastCopyablePropDef(); def; def = def->GetPrevCopyablePropDef())
            if (def->GetCpyMode() >= m_MinMode && !IsWrittenByCopy(def) && def->HasNonDefaultValue(m_Source))
                def->CopyValue(m_Source, m_Dest);
}

} // namespace kel
