#include "client/desktops/OpenDesktop.h"

#include "client/app/ClientState.h"
#include "client/desktops/ItemText.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "tree/reports/api/ConfigDump.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kel {
namespace {

constexpr int c_NameWidth = 754;
constexpr int c_ItemRole = Qt::UserRole;

} // namespace

OpenDesktop::OpenDesktop(const KEL_TreeItem* parent, const QString& title, bool adminMode, QWidget* owner)
    : QDialog(owner), m_List(new QTreeWidget(this)), m_Ok(new QPushButton("&OK", this)) {
    setWindowTitle(title.isEmpty() ? QString("Open desktop") : title);
    m_List->setObjectName("lvDesktops");
    m_List->setColumnCount(1);
    m_List->setHeaderLabels({"Name"});
    m_List->setRootIsDecorated(false);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_List->header()->resizeSection(0, c_NameWidth);
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstVisibleSubItem(parent); sub;
         sub = KEL_TreeItem_GetNextVisibleItem(sub)) {
        if (KEL_TreeItem_IsHidden(sub) && !adminMode)
            continue;
        // What stands in for a desktop file that did not load is no desktop, also not to an administrator: it
        // holds nothing of the file, and opening it would only lose the windows of the open desktop.
        if (KEL_TreeItem_IsUnloadedConfigFile(sub))
            continue;
        auto* row = new QTreeWidgetItem(m_List, {QString::fromStdString(item::Property(sub, "Descr"))});
        row->setData(0, c_ItemRole, QVariant::fromValue(static_cast<const void*>(sub)));
    }
    m_List->sortItems(0, Qt::AscendingOrder);
    m_List->setSortingEnabled(true);

    m_Ok->setObjectName("btnOK");
    m_Ok->setDefault(true);
    m_Ok->setEnabled(false);
    auto* cancel = new QPushButton("&Cancel", this);
    auto* help = new QPushButton("&Help", this);
    help->setEnabled(false);
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_List, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_Ok->setEnabled(!m_List->selectedItems().isEmpty()); });
    connect(m_List, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_List->selectedItems().size() == 1)
            accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_Ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);
    resize(c_NameWidth + 40, 320);
}

KEL_TreeItem* OpenDesktop::Chosen() const {
    QList<QTreeWidgetItem*> selected = m_List->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return const_cast<KEL_TreeItem*>(
        static_cast<const KEL_TreeItem*>(selected.front()->data(0, c_ItemRole).value<const void*>()));
}

KEL_TreeItem* OpenDesktop::Execute(const KEL_TreeItem* parent, const QString& title, bool adminMode, QWidget* owner) {
    OpenDesktop dialog(parent, title, adminMode, owner);
    // The list shows desktops of the configuration that is open: a reopen cancels it before they go.
    ModalFormScope registered(ClientState::Instance(), &dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : nullptr;
}

DesktopDialogBoxes::DesktopDialogBoxes(QWidget* owner, std::function<bool()> adminMode)
    : m_Owner(owner), m_AdminMode(std::move(adminMode)) {}

KEL_TreeItem* DesktopDialogBoxes::ChooseItem(const KEL_TreeItem* parent, const std::string& title) {
    return OpenDesktop::Execute(parent, QString::fromStdString(title), m_AdminMode && m_AdminMode(), m_Owner);
}

bool DesktopDialogBoxes::AskName(const std::string& title, std::string& name) {
    // The program's own one-value dialog: an edit box with "&Ok" and "&Cancel" under the title, nothing more. It
    // closes itself before a reopen, as the name is asked for a desktop of the configuration that is open.
    QString value = QString::fromStdString(name);
    if (!EditPropertyDialog::Execute(QString::fromStdString(title), value, EditPropertyDialog::Mode::Editable,
                                     EditPropertyDialog::Echo::Plain, m_Owner))
        return false;
    name = value.toStdString();
    return true;
}

void DesktopDialogBoxes::ShowError(const std::string& text) {
    QMessageBox::critical(m_Owner, QString(), QString::fromStdString(text));
}

} // namespace kel
