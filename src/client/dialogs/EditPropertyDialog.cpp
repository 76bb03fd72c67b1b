#include "client/dialogs/EditPropertyDialog.h"

#include "client/app/ClientState.h"
#include "client/app/ItemHelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

EditPropertyDialog::EditPropertyDialog(const QString& title, const QString& value, Mode mode, Echo echo,
                                       QWidget* parent)
    : QDialog(parent), m_Mode(mode) {
    setWindowTitle(title);
    m_Edit = new QLineEdit(value);
    m_Edit->setMinimumWidth(380);
    m_Edit->setReadOnly(mode == Mode::ReadOnly);
    m_Edit->installEventFilter(this);
    if (echo == Echo::Masked)
        m_Edit->setEchoMode(QLineEdit::Password);
    m_Ok = new QPushButton(tr("&Ok"));
    m_Cancel = new QPushButton(mode == Mode::ReadOnly ? tr("Close") : tr("&Cancel"));
    m_Ok->setVisible(mode == Mode::Editable);
    m_Ok->setDefault(mode == Mode::Editable);
    m_Ok->setAutoDefault(mode == Mode::Editable);
    m_Cancel->setAutoDefault(false);
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Edit);
    layout->addLayout(buttons);
    setFixedHeight(sizeHint().height());
}

void EditPropertyDialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape act when released, so that the key that opened the dialog does not close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool EditPropertyDialog::eventFilter(QObject* watched, QEvent* event) {
    // The edit box takes the release of its keys; the dialog answers it.
    if (watched == m_Edit && event->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return event->isAccepted();
    }
    return QDialog::eventFilter(watched, event);
}

void EditPropertyDialog::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter confirms also a value that can only be read: its text cannot have changed, so the caller has
        // nothing to write.
        accept();
        return;
    case Qt::Key_Escape: reject(); return;
    default: event->ignore();
    }
}

EditPropertyDialog::Echo EditPropertyDialog::EchoOf(const QString& property) {
    return property.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ? Echo::Masked : Echo::Plain;
}

bool EditPropertyDialog::Execute(const QString& title, QString& value, Mode mode, Echo echo, QWidget* parent) {
    EditPropertyDialog dialog(title, value, mode, echo, parent);
    // The value belongs to an item of the configuration: a reopen closes the dialog first, so that what it was
    // given is never written to an item of the configuration that went.
    ModalFormScope registered(ClientState::Instance(), &dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.Edit()->text();
    return true;
}

bool EditPropertyDialog::EditLabel(const KEL_TreeItem* item, QWidget* parent) {
    QString label = LabelOf(item);
    if (!Execute(QStringLiteral("Label"), label, Mode::Editable, Echo::Plain, parent))
        return false;
    SetLabel(item, label);
    return true;
}

} // namespace kel
