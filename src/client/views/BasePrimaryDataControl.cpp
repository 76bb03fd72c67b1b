#include "client/views/BasePrimaryDataControl.h"

namespace kel {

BasePrimaryDataControl::BasePrimaryDataControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem)
    : QWidget(parent), m_Services(services), m_ViewItem(viewItem) {
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setMinimumHeight(16);
}

BasePrimaryDataControl::~BasePrimaryDataControl() {
    // The main window may have taken the tool bar into its own layout; it still goes with its frame.
    delete m_ToolBar.data();
}

void BasePrimaryDataControl::SetViewCaption(const QString& caption) {
    if (caption == m_Caption)
        return;
    m_Caption = caption;
    if (m_OnCaptionChanged)
        m_OnCaptionChanged(caption);
}

QToolBar* BasePrimaryDataControl::ToolBar() {
    return OwnToolBar();
}

QToolBar* BasePrimaryDataControl::OwnToolBar() {
    if (!m_ToolBar) {
        m_ToolBar = new QToolBar(this);
        m_ToolBar->setObjectName("pnlToolbar");
        m_ToolBar->setIconSize(QSize(20, 20));
        m_ToolBar->setMovable(false);
        m_ToolBar->hide();
    }
    return m_ToolBar;
}

} // namespace kel
