// The view windows and desktops of the main window in one piece: the services the frames use, the view host in
// the MDI area, and the desktop manager of the loaded configuration. The main window makes one, implements
// DesktopHost for its panels and tree, and calls Open after a configuration loaded and Close before it goes.
#pragma once

#include "client/desktops/DesktopManager.h"
#include "client/desktops/OpenDesktop.h"
#include "client/views/ViewHost.h"

#include <memory>
#include <string>

namespace kel {

class ViewWorkspace {
public:
    static constexpr std::uint32_t c_ViewRequestCode = 23;

    /// owner: the parent of the dialogs; adminMode may be empty (off).
    ViewWorkspace(QMdiArea* area, DesktopHost& host, QWidget* owner, std::function<bool()> adminMode = {});
    ~ViewWorkspace();
    ViewWorkspace(const ViewWorkspace&) = delete;
    ViewWorkspace& operator=(const ViewWorkspace&) = delete;

    ViewServices& Services() { return m_Services; }
    ViewHost& Views() { return *m_Views; }
    /// Null while no configuration is open.
    DesktopManager* Desktops() const { return m_Desktops.get(); }

    /// Takes the desktops of a loaded configuration and opens the start-up desktop; false with the reason in
    /// LastError when the desktop manager cannot start.
    bool Open(KEL_TreeItem* root, const std::string& startupDesktop);
    /// Frees every view window without touching the desktop and lets the desktops go; call before the
    /// configuration is freed.
    void Close();
    const std::string& LastError() const { return m_LastError; }

    /// A state-change notification: code 23 carries a view request of the viewer, which gets its window.
    void OnStateChange(const void* item, std::uint32_t code);

private:
    ViewServices m_Services;
    DesktopHost& m_Host;
    std::unique_ptr<ViewHost> m_Views;
    DesktopDialogBoxes m_Dialogs;
    std::unique_ptr<DesktopManager> m_Desktops;
    std::string m_LastError;
};

} // namespace kel
