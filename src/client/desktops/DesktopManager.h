// The desktops of a loaded configuration: stored arrangements of the view windows, the panels and the item tree,
// kept as items under the hidden container "DesktopRoot" and written as configuration script beside the model.
// The manager holds no window: the main window and the view host reach it through the interfaces below, so that
// all of it runs in tests without one.
#pragma once

#include "client/desktops/DesktopTexts.h"

#include "tree/api/Tree.h"

#include <functional>
#include <optional>
#include <string>

namespace kel {

enum class DesktopPanel { Tree, DetailPages, EventLog };

/// What the manager needs of the main window: its three panels and its item tree.
class DesktopHost {
public:
    virtual ~DesktopHost() = default;
    /// Shown: the check mark of the panel's menu entry; size: the tree's or detail panel's width, the log's height.
    virtual PanelData Panel(DesktopPanel panel) const = 0;
    /// Shows or hides the panel (menu check mark included) and, when given, sets its size.
    virtual void ApplyPanel(DesktopPanel panel, bool shown, std::optional<int> size) = 0;
    virtual std::string TreeExpandedState() const = 0;
    virtual std::string TreeFocusPath() const = 0;
    virtual void RestoreTreeState(const std::string& expanded, const std::string& focusPath) = 0;
    /// Offers the project's disclaimer before the first view window of a desktop opens.
    virtual void OfferDisclaimer() {}
};

/// The view windows, as a desktop closes, stores and reopens them.
class DesktopViews {
public:
    virtual ~DesktopViews() = default;
    /// Frees every view window, from the last to the first.
    virtual void CloseAllViews() = 0;
    /// Lets every view window store its placement and its view's settings, from the last to the first.
    virtual void StoreAllViews() = 0;
    /// Opens the window of a stored view item, restores its placement and shows it; false when none opened.
    virtual bool OpenStoredView(KEL_TreeItem* viewItem, const ViewKind& kind) = 0;
};

/// The questions that the desktop commands put to the user.
class DesktopDialogs {
public:
    virtual ~DesktopDialogs() = default;
    /// One of the listed sub-items of the parent, captioned by their "Descr"; null when cancelled.
    virtual KEL_TreeItem* ChooseItem(const KEL_TreeItem* parent, const std::string& title) = 0;
    /// The name, edited in place; false when cancelled.
    virtual bool AskName(const std::string& title, std::string& name) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

class DesktopManager {
public:
    static constexpr const char* c_ViewWindowClass = "TfrmPrimaryDataViewer";
    static constexpr const char* c_ViewFrameClass = "TfraKelControl";
    static constexpr const char* c_NoDesktopCaption = "<NO ACTIVE DESKTOP>";

    DesktopManager() = default;
    virtual ~DesktopManager();
    DesktopManager(const DesktopManager&) = delete;
    DesktopManager& operator=(const DesktopManager&) = delete;

    /// Makes the desktop containers and the default desktop under the root (or finds those loaded with it).
    /// False, with the reason in LastError, without a host or a root.
    bool Initialize(KEL_TreeItem* root, DesktopHost* host, DesktopViews* views, DesktopDialogs* dialogs);
    const std::string& LastError() const { return m_LastError; }

    /// The desktop of that name, else the one that "Desktops" names as start-up desktop, else the default one.
    KEL_TreeItem* OpenStartupDesktop(const std::string& name);
    /// Stores the open desktop, closes every view window and opens the given desktop (none: an empty workspace).
    void ActivateDesktop(KEL_TreeItem* desktop);
    /// Writes the open workspace into the active desktop.
    void StoreDesktop();

    // The commands of the File menu.
    void NewDesktop();
    void OpenDesktopDialog();
    void SetStartupDesktop();
    /// Stores the desktop and writes the desktop files; false when they could not be written.
    bool SaveDesktops();

    KEL_TreeItem* ActiveDesktop() const { return m_Active; }
    std::string ActiveDesktopName() const;
    std::string ActiveDesktopCaption() const;
    /// Called whenever another desktop became active, so that the status bar follows.
    void SetActiveDesktopChanged(std::function<void()> onChanged) { m_OnChanged = std::move(onChanged); }

    /// A new View_<n> under the active desktop (or the given item), marked with the window and frame class and
    /// style; null without an active desktop.
    KEL_TreeItem* CreateViewItem(KEL_TreeItem* item, const char* windowClass, int style, const char* frameClass);
    /// Hides the view item of a closed window and leaves it to the library to delete.
    void RemoveViewItem(KEL_TreeItem* viewItem);
    void StoreWindowPos(KEL_TreeItem* viewItem, const WindowPlacement& placement);
    std::optional<WindowPlacement> StoredWindowPos(const KEL_TreeItem* viewItem) const;

    KEL_TreeItem* Root() const { return m_Root; }
    KEL_TreeItem* DesktopRoot() const { return m_DesktopRoot; }
    KEL_TreeItem* Templates() const { return m_Templates; }
    KEL_TreeItem* Desktops() const { return m_Desktops; }
    /// Scratch containers for dialogs and the histogram: "DesktopRoot/Temp" and a new Temp_<n> under it.
    KEL_TreeItem* TempContainer();
    KEL_TreeItem* NewTempItem();
    /// "ViewData" of the active desktop, made on request; null without an active desktop.
    KEL_TreeItem* ViewDataContainer();

protected:
    /// The copy of a template as a new desktop of that name under "Desktops"; null when it failed.
    virtual KEL_TreeItem* CopyTemplate(const KEL_TreeItem* templ, const std::string& name);

private:
    void RestorePanels(KEL_TreeItem* desktop);
    void RestoreViews(KEL_TreeItem* desktop);
    /// Asks for the name of a new desktop until it is accepted; false when cancelled.
    bool AskNewDesktopName(std::string& name);
    bool DesktopDescrExists(const std::string& name) const;
    void SetActive(KEL_TreeItem* desktop);

    KEL_TreeItem* m_Root = nullptr;
    KEL_TreeItem* m_DesktopRoot = nullptr;
    KEL_TreeItem* m_Templates = nullptr;
    KEL_TreeItem* m_Desktops = nullptr;
    KEL_TreeItem* m_Active = nullptr;
    DesktopHost* m_Host = nullptr;
    DesktopViews* m_Views = nullptr;
    DesktopDialogs* m_Dialogs = nullptr;
    std::string m_LastError;
    std::function<void()> m_OnChanged;
};

} // namespace kel
