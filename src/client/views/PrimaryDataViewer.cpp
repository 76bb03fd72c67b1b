/*
 * Keeps the window of one view in step with its entry in the desktop. Attach brings in the frame
 * and its caption, StoreDesktop writes the placement before the frame's own settings, and
 * closeEvent hands the view item back. Once that has happened m_ViewItem is null, and StoreDesktop
 * does nothing.
 */
#include "client/views/PrimaryDataViewer.h"

#include "client/desktops/DesktopManager.h"
#include "client/desktops/ItemText.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace kel {
namespace {

// Placement passes these numbers on as the state in WindowPlacement.
enum class WindowState { Normal = 0, Minimised = 1, Maximised = 2 };

} // namespace

PrimaryDataViewer::PrimaryDataViewer(ViewServices& services, KEL_TreeItem* viewItem)
    : m_Services(services), m_ViewItem(viewItem) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

void PrimaryDataViewer::Attach(BasePrimaryDataControl* frame) {
    m_Frame = frame;
    frame->setParent(this);
    layout()->addWidget(frame);
    frame->SetCaptionChanged([this](const QString& caption) { SetCaption(caption); });
    // The frame may have set its caption before the callback was there to report it, so the
    // current one is fetched once.
    SetCaption(frame->ViewCaption());
}

void PrimaryDataViewer::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (QMdiSubWindow* sub = SubWindow())
        sub->setWindowTitle(caption);
    item::SetLabel(m_ViewItem, caption.toStdString());
}

void PrimaryDataViewer::Activate() {
    if (m_Frame)
        m_Frame->FocusView();
}

void PrimaryDataViewer::StoreDesktop() {
    if (!m_ViewItem || !m_Services.ConfigurationLoaded() || !m_Services.desktops)
        return;
    m_Services.desktops->StoreWindowPos(m_ViewItem, Placement());
    if (m_Frame)
        m_Frame->StoreDesktopData();
}

WindowPlacement PrimaryDataViewer::Placement() const {
    const QWidget* w = SubWindow() ? static_cast<const QWidget*>(SubWindow()) : this;
    // Qt can flag a window as minimised and maximised at once; minimised wins here.
    WindowState state = w->isMinimized()   ? WindowState::Minimised
                        : w->isMaximized() ? WindowState::Maximised
                                           : WindowState::Normal;
    const QRect g = w->geometry();
    return {int(state), g.left(), g.top(), g.width(), g.height()};
}

void PrimaryDataViewer::RestorePlacement(const WindowPlacement& placement) {
    QWidget* w = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
    // Leaving the maximised or minimised state comes first, so that the size and position below
    // apply to the normal window.
    w->showNormal();
    w->resize(placement.width, placement.height);
    w->move(placement.left, placement.top);
}

void PrimaryDataViewer::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (!m_Services.ConfigurationLoaded() || !m_Services.desktops)
        return;
    // The frame has to let go of its view item before RemoveViewItem gives that item up.
    if (m_Frame)
        m_Frame->BeforeClose();
    m_Services.desktops->RemoveViewItem(m_ViewItem);
    m_ViewItem = nullptr;
}

} // namespace kel
