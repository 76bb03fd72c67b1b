/*
 * Reads and writes view settings held as text in the DialogData property of tree items, and lets a
 * refused call restore them. Each setter first hands the old text to the innermost SettingsUndo
 * scope of the thread, if one is open, and then writes. The scopes form a stack linked through
 * m_Outer; TakeBack runs the kept closures in reverse, while a flag stops their own writes from
 * being kept again.
 */
#include "viewer/scene/ContextParams.h"

#include "core/errors/DebugStream.h"
#include "core/objects/PropDef.h"

#include <string_view>

namespace kel {
namespace {

const TokenID& DialogDataID() {
    static const TokenID id("DialogData");
    return id;
}

const TokenID& ViewDataID() {
    static const TokenID id("ViewData");
    return id;
}

// The innermost open scope of this thread; scopes must end in the reverse order of their making,
// since each destructor reinstates the outer one it found.
thread_local SettingsUndo* t_Keeping = nullptr;
thread_local bool t_PuttingBack = false;

/// Keeps the DialogData of the holder as it is now, for a scope that may put it back.
void KeepDialogData(TreeItem* holder) {
    if (!holder || !SettingsUndo::IsKeeping())
        return;
    // The closure holds the item through a SharedPtr until the text is put back. A property that
    // was undefined comes back as the empty text.
    SettingsUndo::Keep([item = SharedPtr<TreeItem>(holder), was = GetDialogData(holder)] {
        TreeItem::GetStaticClass()->FindPropDef(DialogDataID())->SetValueAsCharArray(item.get(), was.c_str());
    });
}

} // namespace

SettingsUndo::SettingsUndo() : m_Outer(t_Keeping) {
    t_Keeping = this;
}

SettingsUndo::~SettingsUndo() {
    t_Keeping = m_Outer;
    // The inner entries go behind those the outer scope has so far, so a later TakeBack there
    // undoes them first; after a TakeBack here the list is empty and nothing passes on.
    if (m_Outer)
        m_Outer->m_PutBack.insert(m_Outer->m_PutBack.end(), std::make_move_iterator(m_PutBack.begin()),
                                  std::make_move_iterator(m_PutBack.end()));
}

void SettingsUndo::TakeBack() noexcept {
    std::vector<std::function<void()>> putBack;
    putBack.swap(m_PutBack);
    t_PuttingBack = true;
    for (auto it = putBack.rbegin(); it != putBack.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // the refusal that brought us here is what the caller hears of
        }
    }
    t_PuttingBack = false;
}

bool SettingsUndo::IsKeeping() {
    return t_Keeping && !t_PuttingBack;
}

void SettingsUndo::Keep(std::function<void()> putBack) {
    if (IsKeeping())
        t_Keeping->m_PutBack.push_back(std::move(putBack));
}

SharedStr GetDialogData(const TreeItem* item) {
    if (!item)
        return SharedStr("");
    const SharedStr text = item->ReadPropertyText(DialogDataID());
    return text.IsDefined() ? text : SharedStr("");
}

const TreeItem* GetDialogDataRef(const TreeItem* item) {
    const SharedStr text = GetDialogData(item);
    std::string_view name(text.c_str());
    // Without a ";" find gives npos and the whole text stays; "/a/b;note" becomes "/a/b", and
    // ";note" names nothing.
    name = name.substr(0, name.find(';'));
    if (name.empty())
        return nullptr;
    if (name.front() != '/')
        return item->FindItem(TokenID(std::string(name).c_str()));
    // A full name starts at the root of the configuration.
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    // A name of slashes only, such as "/", gives the root itself.
    const auto* root = static_cast<const TreeItem*>(item->GetRoot());
    return name.empty() ? root : root->FindItem(TokenID(std::string(name).c_str()));
}

void SetDialogDataRef(TreeItem* holder, const TreeItem* referred) {
    if (!holder)
        return;
    const SharedStr fullName = referred ? referred->GetFullNameAsSpelt() : SharedStr("");
    KeepDialogData(holder);
    TreeItem::GetStaticClass()->FindPropDef(DialogDataID())->SetValueAsCharArray(holder, fullName.c_str());
}

void SetDialogData(TreeItem* holder, const char* text) {
    if (!holder)
        return;
    KeepDialogData(holder);
    TreeItem::GetStaticClass()->FindPropDef(DialogDataID())->SetValueAsCharArray(holder, text);
}

bool NamesNoDataItem(const TreeItem* holder) {
    const SharedStr text = GetDialogData(holder);
    if (!*text.c_str() || *text.c_str() == ';')
        return false;
    const TreeItem* found = GetDialogDataRef(holder);
    return !found || !found->IsDataItem();
}

void ReportLeftOut(const char* what, const TreeItem& stored, const std::string& why) {
    reportF(SeverityTypeID::ST_DispError, "The stored %s %s is left out: %s", what, stored.GetFullNameAsSpelt().c_str(),
            why.c_str());
}

SharedStr GetViewDataText(const TreeItem* item) {
    return GetDialogData(item ? item->GetSubTreeItemByID(ViewDataID()) : nullptr);
}

void SetViewDataText(TreeItem* item, const char* text) {
    TreeItem* viewData = item->GetSubTreeItemByID(ViewDataID());
    if (!viewData)
        viewData = item->CreateItem(ItemName(ViewDataID()));
    // For a sub-item just made the kept text is empty: taking back clears the text but leaves the
    // item.
    KeepDialogData(viewData);
    TreeItem::GetStaticClass()->FindPropDef(DialogDataID())->SetValueAsCharArray(viewData, text);
}

} // namespace kel
