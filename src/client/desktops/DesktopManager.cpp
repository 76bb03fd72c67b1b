/*
 * Keeps window layouts as items in a configuration tree and switches between them. Initialize must
 * succeed first, since the other methods work on the root, templates and desktops items it makes.
 * ActivateDesktop is the centre: it stores the layout of the active desktop, closes its views, and
 * then applies the panels, tree state and views of the next one. Layout data is written to item
 * properties by StoreDesktop and the view methods, and SaveDesktops dumps the tree.
 */
#include "client/desktops/DesktopManager.h"

#include "client/desktops/ItemText.h"

#include "tree/reports/api/ConfigDump.h"

namespace kel {
namespace {

constexpr const char* c_DesktopsFile = "DesktopRoot.kel";

struct PanelItem {
    DesktopPanel panel;
    const char* name;
};
// Both RestorePanels and StoreDesktop walk this table, so a panel is read back from the item it
// was written to. Renaming an entry loses the layouts stored under the old name.
constexpr PanelItem c_PanelItems[] = {
    {DesktopPanel::Tree, "showtreedata"},
    {DesktopPanel::DetailPages, "showdetailpagesdata"},
    {DesktopPanel::EventLog, "showlogdata"},
};

KEL_TreeItem* MakeItem(KEL_TreeItem* parent, const char* path) {
    return KEL_CreateTreeItem(parent, path);
}

} // namespace

// Looks the container up instead of calling TempContainer, which would make one just to delete it.
DesktopManager::~DesktopManager() {
    // The scratch items die with the configuration.
    if (KEL_TreeItem* temp = item::FindSubItem(m_DesktopRoot, "Temp"))
        KEL_TreeItem_SetAutoDelete(temp);
}

// The host and views are required, but the dialogs may be null: the commands that need a choice
// from the user then do nothing. The arguments are checked before any member is set, so a refused
// call changes only m_LastError.
bool DesktopManager::Initialize(KEL_TreeItem* root, DesktopHost* host, DesktopViews* views, DesktopDialogs* dialogs) {
    if (!host || !views) {
        m_LastError = "No valid MDI form specified.";
        return false;
    }
    if (!root) {
        m_LastError = "No valid root node specified.";
        return false;
    }
    m_Root = root;
    m_Host = host;
    m_Views = views;
    m_Dialogs = dialogs;
    m_DesktopRoot = MakeItem(root, "DesktopRoot");
    item::SetProperty(m_DesktopRoot, "IsHidden", "true");
    item::SetProperty(m_DesktopRoot, "ConfigStore", c_DesktopsFile);
    m_Templates = MakeItem(m_DesktopRoot, "DesktopTemplates");
    item::SetProperty(m_Templates, "ConfigStore", "DesktopTemplates.kel");
    item::SetProperty(MakeItem(m_Templates, "EmptyTemplate"), "Descr", "<EMPTY DESKTOP>");
    m_Desktops = MakeItem(m_DesktopRoot, "Desktops");
    item::SetProperty(m_Desktops, "ConfigStore", "Desktops.kel");
    KEL_TreeItem* byDefault = MakeItem(m_Desktops, "DefaultDesktop");
    item::SetProperty(byDefault, "Descr", "<Default Desktop>");
    item::SetProperty(byDefault, "ConfigStore", "DefaultDesktop.kel");
    return m_DesktopRoot && m_Templates && m_Desktops;
}

// Tries the given name, then the one SetStartupDesktop stored, then the default desktop. When none
// of them is usable, null is activated, which leaves the client with default panels and no active
// desktop.
KEL_TreeItem* DesktopManager::OpenStartupDesktop(const std::string& name) {
    // A hidden desktop is none: it stands for a desktop file that did not load, kept for the next save.
    auto desktopNamed = [this](const std::string& n) {
        KEL_TreeItem* d = item::FindSubItem(m_Desktops, n);
        return d && !KEL_TreeItem_IsHidden(d) ? d : nullptr;
    };
    KEL_TreeItem* desktop = desktopNamed(name);
    if (!desktop)
        desktop = desktopNamed(item::Property(m_Desktops, "DialogData"));
    if (!desktop)
        desktop = desktopNamed("DefaultDesktop");
    ActivateDesktop(desktop);
    return m_Active;
}

void DesktopManager::ActivateDesktop(KEL_TreeItem* desktop) {
    // Must come first: it writes to m_Active, which still is the old desktop, and reads views that
    // the next line closes.
    StoreDesktop();
    m_Views->CloseAllViews();
    SetActive(desktop);
    RestorePanels(desktop);
    if (!desktop)
        return;
    KEL_TreeItem* tree = item::FindSubItem(desktop, "treeviewdata");
    if (tree)
        m_Host->RestoreTreeState(item::Property(item::FindSubItem(tree, "expanded"), "DialogData"),
                                 item::Property(item::FindSubItem(tree, "focused"), "DialogData"));
    RestoreViews(desktop);
}

// A panel without usable data, or any panel when there is no desktop, is shown with no size given,
// so that nothing of the previous desktop's panel layout carries over.
void DesktopManager::RestorePanels(KEL_TreeItem* desktop) {
    for (const PanelItem& p : c_PanelItems) {
        std::optional<PanelData> data;
        if (desktop)
            data = ParsePanelData(item::Property(item::FindSubItem(desktop, p.name), "DialogData"));
        if (data)
            m_Host->ApplyPanel(p.panel, data->shown, data->size);
        else
            m_Host->ApplyPanel(p.panel, true, std::nullopt);
    }
}

void DesktopManager::RestoreViews(KEL_TreeItem* desktop) {
    bool first = true;
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstVisibleSubItem(desktop); sub;
         sub = KEL_TreeItem_GetNextVisibleItem(sub)) {
        // RemoveViewItem hides an item before its deletion, so a closed view is not opened again
        // here.
        if (KEL_TreeItem_IsHidden(sub) || KEL_TreeItem_InTemplate(sub))
            continue;
        if (item::Property(sub, "DialogType") != c_ViewWindowClass)
            continue;
        ViewKind kind = ParseViewKind(item::Property(sub, "DialogData"));
        // Only items with the frame class and a real style, as written by CreateViewItem, can be
        // reopened; others are passed over without an error.
        if (kind.frameClass != c_ViewFrameClass || kind.style == ViewKind::c_NoViewStyle)
            continue;
        // Offered at most once per call, and not at all for a desktop without views to open.
        if (first)
            m_Host->OfferDisclaimer();
        first = false;
        m_Views->OpenStoredView(const_cast<KEL_TreeItem*>(sub), kind);
    }
}

// Without an active desktop there is nowhere to store, so the call does nothing. This lets
// ActivateDesktop call it for the very first desktop too.
void DesktopManager::StoreDesktop() {
    if (!m_Active)
        return;
    for (const PanelItem& p : c_PanelItems)
        item::SetProperty(MakeItem(m_Active, p.name), "DialogData", FormatPanelData(m_Host->Panel(p.panel)));
    item::SetProperty(MakeItem(m_Active, "treeviewdata/expanded"), "DialogData", m_Host->TreeExpandedState());
    item::SetProperty(MakeItem(m_Active, "treeviewdata/focused"), "DialogData", m_Host->TreeFocusPath());
    m_Views->StoreAllViews();
}

// The callback runs when m_Active is already the new desktop but its panels and views are not
// restored yet. It also runs when the desktop becomes null.
void DesktopManager::SetActive(KEL_TreeItem* desktop) {
    m_Active = desktop;
    if (m_OnChanged)
        m_OnChanged();
}

void DesktopManager::NewDesktop() {
    if (!m_Dialogs)
        return;
    KEL_TreeItem* templ = m_Dialogs->ChooseItem(m_Templates, "New Desktop: Select Template");
    if (!templ)
        return;
    std::string name;
    if (!AskNewDesktopName(name))
        return;
    // The item gets a generated unique name, while the text typed by the user only becomes its
    // Descr. The store file below follows the item name, so it does not depend on what was typed.
    KEL_TreeItem* desktop = CopyTemplate(templ, UniqueName(m_Desktops, "Desktop_"));
    if (!desktop) {
        // Leave the current desktop and its windows alone rather than close everything without a word.
        m_LastError = "Unable to create desktop.";
        m_Dialogs->ShowError(m_LastError);
        return;
    }
    item::SetProperty(desktop, "ConfigStore", item::Name(desktop) + ".kel");
    item::SetProperty(desktop, "Descr", name);
    ActivateDesktop(desktop);
}

KEL_TreeItem* DesktopManager::CopyTemplate(const KEL_TreeItem* templ, const std::string& name) {
    return KEL_TreeItem_Copy(m_Desktops, templ, name.c_str());
}

// Asks until the name is usable or the user cancels, which answers false. A blank entry asks again
// without a reason; a name in use asks with "New Desktop: name (already exists)". The caller
// receives the trimmed name.
bool DesktopManager::AskNewDesktopName(std::string& name) {
    std::string reason;
    for (;;) {
        if (!m_Dialogs->AskName("New Desktop: name " + reason, name))
            return false;
        std::string trimmed = Trimmed(name);
        if (trimmed.empty()) {
            reason.clear();
            continue;
        }
        if (DesktopDescrExists(trimmed)) {
            reason = "(already exists)";
            continue;
        }
        name = trimmed;
        return true;
    }
}

// Expects a trimmed name, and trims each Descr as well, so that surrounding blanks do not make two
// names differ.
bool DesktopManager::DesktopDescrExists(const std::string& name) const {
    for (const KEL_TreeItem* d = KEL_TreeItem_GetFirstVisibleSubItem(m_Desktops); d;
         d = KEL_TreeItem_GetNextVisibleItem(d))
        if (item::SameText(Trimmed(item::Property(d, "Descr")), name))
            return true;
    return false;
}

void DesktopManager::OpenDesktopDialog() {
    if (!m_Dialogs)
        return;
    if (KEL_TreeItem* desktop = m_Dialogs->ChooseItem(m_Desktops, "Open Desktop"))
        ActivateDesktop(desktop);
}

void DesktopManager::SetStartupDesktop() {
    if (!m_Dialogs)
        return;
    // Stores the item name and not the Descr shown to users, because OpenStartupDesktop finds the
    // desktop by item name.
    if (KEL_TreeItem* desktop = m_Dialogs->ChooseItem(m_Desktops, "Set Startup Desktop"))
        item::SetProperty(m_Desktops, "DialogData", item::Name(desktop));
}

bool DesktopManager::SaveDesktops() {
    // Brings the items up to date first; otherwise the dump would hold the layout of the last
    // switch.
    StoreDesktop();
    return m_DesktopRoot && KEL_TreeItem_Dump(m_DesktopRoot, c_DesktopsFile);
}

std::string DesktopManager::ActiveDesktopName() const {
    return item::Name(m_Active);
}

std::string DesktopManager::ActiveDesktopCaption() const {
    return m_Active ? item::Property(m_Active, "Descr") : std::string(c_NoDesktopCaption);
}

// Marks an item as a view in the form that RestoreViews recognises. A given item is reused and its
// type and data are overwritten; for null a new one is made in the active desktop, and without
// such a desktop the answer is null.
KEL_TreeItem* DesktopManager::CreateViewItem(KEL_TreeItem* viewItem, const char* windowClass, int style,
                                             const char* frameClass) {
    if (!viewItem) {
        if (!m_Active)
            return nullptr;
        viewItem = MakeItem(m_Active, UniqueName(m_Active, "View_").c_str());
    }
    item::SetProperty(viewItem, "DialogType", windowClass);
    item::SetProperty(viewItem, "DialogData", FormatViewKind({frameClass, style}));
    return viewItem;
}

void DesktopManager::RemoveViewItem(KEL_TreeItem* viewItem) {
    if (!viewItem)
        return;
    // Hidden first, so that the item no longer counts as a view however long the deletion takes.
    item::SetProperty(viewItem, "IsHidden", "True");
    KEL_TreeItem_SetAutoDelete(viewItem);
}

void DesktopManager::StoreWindowPos(KEL_TreeItem* viewItem, const WindowPlacement& placement) {
    if (viewItem)
        item::SetProperty(MakeItem(viewItem, "WindowPos"), "DialogData", FormatWindowPlacement(placement));
}

// Gives nothing when no usable position was stored, so the caller has to be ready to place the
// window itself.
std::optional<WindowPlacement> DesktopManager::StoredWindowPos(const KEL_TreeItem* viewItem) const {
    return ParseWindowPlacement(item::Property(item::FindSubItem(viewItem, "WindowPos"), "DialogData"));
}

// Stands beside the desktops and not inside one, so scratch items are not tied to the active
// desktop. Null before Initialize.
KEL_TreeItem* DesktopManager::TempContainer() {
    return m_DesktopRoot ? MakeItem(m_DesktopRoot, "Temp") : nullptr;
}

KEL_TreeItem* DesktopManager::NewTempItem() {
    KEL_TreeItem* temp = TempContainer();
    return temp ? MakeItem(temp, UniqueName(temp, "Temp_").c_str()) : nullptr;
}

// Belongs to the active desktop, so after a switch the same call answers another container. Ask
// again instead of keeping the pointer.
KEL_TreeItem* DesktopManager::ViewDataContainer() {
    return m_Active ? MakeItem(m_Active, "ViewData") : nullptr;
}

} // namespace kel
