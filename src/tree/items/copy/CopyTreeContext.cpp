#include "tree/items/copy/CopyTreeContext.h"

#include "core/errors/KelException.h"
#include "tree/calculation/FuncDC.h"
#include "tree/items/NewNames.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

#include <vector>

namespace kel {

CopyTreeContext::CopyTreeContext(TreeItem* destParent, const TreeItem* sourceRoot, const char* name, DataCopyMode mode,
                                 std::span<const DcRefListElem> dcRefs)
    : m_DestParent(destParent), m_SourceRoot(sourceRoot), m_NewName(name ? name : ""), m_DcRefs(dcRefs), m_Mode(mode) {
    ++TreeItem::s_NotifyChangeLockCount;
}

CopyTreeContext::~CopyTreeContext() {
    --TreeItem::s_NotifyChangeLockCount;
}

namespace {

/// Raises the count of endogenous creation for the life of one copy: always with DCM_MakeEndogenous, else only
/// when a calculation already holds it, so that a copy made inside a calculation stays endogenous.
class EndogenousScope {
public:
    explicit EndogenousScope(bool makeEndogenous) {
        if (makeEndogenous || TreeItem::s_MakeEndoLockCount)
            ++TreeItem::s_MakeEndoLockCount;
    }
    ~EndogenousScope() {
        if (TreeItem::s_MakeEndoLockCount)
            --TreeItem::s_MakeEndoLockCount;
    }
    EndogenousScope(const EndogenousScope&) = delete;
    EndogenousScope& operator=(const EndogenousScope&) = delete;
};

/// The names from just below the source root down to the item, joined by '/'. It is built from the parents and not
/// from the full names: a calculated result is a root that carries the full name of the item that asked for it, and
/// its sub-items' full names start with that name.
SharedStr NameBelow(const TreeItem* root, const TreeItem* item) {
    std::vector<const char*> parts;
    for (const TreeItem* link = item; link && link != root; link = link->GetTreeParent())
        parts.push_back(link->GetName());
    SharedStr name;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!name.empty())
            name += '/';
        name += *part;
    }
    return name;
}

} // namespace

TreeItem* CopyTreeContext::Apply() {
    // A copy below its own source would copy itself without end.
    if (m_DestParent && m_SourceRoot->DoesContain(m_DestParent))
        m_SourceRoot->throwItemErrorF("cannot be copied into %s, which lies within it",
                                      m_DestParent->GetFullNameAsSpelt().c_str());
    EndogenousScope endogenous(HasMode(DCM_MakeEndogenous));
    NewNamesScope newNames;
    TreeItem* copy = m_SourceRoot->Copy(m_DestParent, ItemName(m_NewName.c_str()), *this);
    newNames.Complete();
    return copy;
}

DataController* CopyTreeContext::TakeDcRef() {
    KEL_PRECONDITION(!m_DcRefs.empty());
    DataController* controller = m_DcRefs.front().m_DC.get();
    m_DcRefs = m_DcRefs.subspan(1);
    return controller;
}

SharedStr CopyTreeContext::GetAbsOrRelName(const TreeItem* item) const {
    if (m_SourceRoot->DoesContain(item))
        return NameBelow(m_SourceRoot, item);
    TokenID full = item->GetFullName();
    return SharedStr(full.GetStr(), full.GetStrEnd());
}

TokenID CopyTreeContext::GetAbsOrRelUnitID(const AbstrUnit* unit) const {
    if (!unit->IsDefaultUnit()) {
        if (m_SourceRoot->DoesContain(unit))
            return TokenID(NameBelow(m_SourceRoot, unit).c_str());
        if (TokenID full = unit->GetFullName(); !full.empty())
            return full;
    }
    return unit->GetValueType()->GetID();
}

} // namespace kel
