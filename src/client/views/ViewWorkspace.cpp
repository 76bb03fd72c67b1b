/*
 * Keeps one view host for the life of the workspace and swaps the desktop manager in and out as
 * configurations open and close. m_Desktops also answers whether a configuration is loaded, so its
 * null state steers how the windows close. Requests of the viewer go straight to the view host.
 */
#include "client/views/ViewWorkspace.h"

namespace kel {

ViewWorkspace::ViewWorkspace(QMdiArea* area, DesktopHost& host, QWidget* owner, std::function<bool()> adminMode)
    : m_Host(host), m_Dialogs(owner, adminMode) {
    m_Services.adminMode = std::move(adminMode);
    m_Services.configurationLoaded = [this] { return m_Desktops != nullptr; };
    m_Views = std::make_unique<ViewHost>(area, m_Services);
}

ViewWorkspace::~ViewWorkspace() {
    Close();
}

bool ViewWorkspace::Open(KEL_TreeItem* root, const std::string& startupDesktop) {
    // A failed start leaves nothing open: the earlier desktops are gone by now and m_Desktops
    // stays null.
    Close();
    auto desktops = std::make_unique<DesktopManager>();
    if (!desktops->Initialize(root, &m_Host, m_Views.get(), &m_Dialogs)) {
        m_LastError = desktops->LastError();
        return false;
    }
    m_Desktops = std::move(desktops);
    m_Services.desktops = m_Desktops.get();
    m_Desktops->OpenStartupDesktop(startupDesktop);
    return true;
}

void ViewWorkspace::Close() {
    // Without a configuration the windows go without their desktop bookkeeping.
    std::unique_ptr<DesktopManager> closing = std::move(m_Desktops);
    // The manager itself lives on in `closing` until this function returns, so it outlasts the
    // windows closed below.
    m_Services.desktops = nullptr;
    if (m_Views)
        m_Views->CloseAllViews();
}

void ViewWorkspace::OnStateChange(const void* item, std::uint32_t code) {
    if (code != c_ViewRequestCode || !item)
        return;
    // The viewer passes its request record where other notifications pass an item.
    m_Views->OpenViewWindow(*static_cast<ViewRequest*>(const_cast<void*>(item)));
}

} // namespace kel
