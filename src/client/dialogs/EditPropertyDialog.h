// The small dialog that edits one text value: a property, a label, a filter.
#pragma once

#include "tree/api/Tree.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kel {

class EditPropertyDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Editable, ReadOnly };
    enum class Echo { Plain, Masked };

    /// Shows the value under the title; answers whether the user closed it with OK, the text then in `value`. A
    /// read-only dialog only shows the value, which comes back as it was. A masked value (a password) shows as dots.
    static bool Execute(const QString& title, QString& value, Mode mode, Echo echo = Echo::Plain,
                        QWidget* parent = nullptr);

    /// Edits the label of the item; answers whether it was set.
    static bool EditLabel(const KEL_TreeItem* item, QWidget* parent = nullptr);
    /// How a property's value shows: a password masked.
    static Echo EchoOf(const QString& property);

    EditPropertyDialog(const QString& title, const QString& value, Mode mode, Echo echo, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_Edit; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* CancelButton() const { return m_Cancel; }
    bool IsReadOnly() const { return m_Mode == Mode::ReadOnly; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_Edit = nullptr;
    QPushButton* m_Ok = nullptr;
    QPushButton* m_Cancel = nullptr;
    Mode m_Mode;
};

} // namespace kel
