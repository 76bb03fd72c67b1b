// The list from which the user picks a desktop or a template, and the desktop questions asked with real dialogs.
#pragma once

#include "client/desktops/DesktopManager.h"

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

namespace kel {

class OpenDesktop : public QDialog {
    Q_OBJECT
public:
    /// Lists the visible sub-items of the parent by their "Descr"; hidden ones only in administrator mode.
    OpenDesktop(const KEL_TreeItem* parent, const QString& title, bool adminMode, QWidget* owner = nullptr);

    /// The modal list; the chosen item, or null when cancelled.
    static KEL_TreeItem* Execute(const KEL_TreeItem* parent, const QString& title, bool adminMode,
                                 QWidget* owner = nullptr);

    KEL_TreeItem* Chosen() const;
    QTreeWidget* List() const { return m_List; }
    QPushButton* OkButton() const { return m_Ok; }

private:
    QTreeWidget* m_List;
    QPushButton* m_Ok;
};

/// The desktop questions put with OpenDesktop, a name box and an error box.
class DesktopDialogBoxes : public DesktopDialogs {
public:
    DesktopDialogBoxes(QWidget* owner, std::function<bool()> adminMode);
    KEL_TreeItem* ChooseItem(const KEL_TreeItem* parent, const std::string& title) override;
    bool AskName(const std::string& title, std::string& name) override;
    void ShowError(const std::string& text) override;

private:
    QWidget* m_Owner;
    std::function<bool()> m_AdminMode;
};

} // namespace kel
