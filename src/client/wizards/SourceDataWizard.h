// "Insert External Datalink": links an external storage into the item tree. This one links an ESRI ASCII grid:
// it opens the file on a probe to learn its rows and columns, offers only grid units of that size, and creates
// a container bound to the file with its "GridData" item, and optionally an attribute looked up through it.
#pragma once

#include "client/app/KelSession.h"
#include "tree/api/Tree.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kel {

class ClientState;
class Configuration;

class AsciiGridLink : public QDialog {
    Q_OBJECT
public:
    AsciiGridLink(const KEL_TreeItem* parent, Configuration& config, ClientState& state, QWidget* owner = nullptr);

    /// The first failing condition of the page; empty when "&Ok" may be pressed.
    QString Reason() const;
    const KEL_TreeItem* Result() const { return m_Result; }

    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* FileEdit() const { return m_File; }
    QComboBox* Domain() const { return m_Domain; }
    QComboBox* Values() const { return m_Values; }
    QCheckBox* UseAttribute() const { return m_UseAttribute; }
    QComboBox* Attribute() const { return m_Attribute; }
    QPushButton* OkButton() const { return m_Ok; }

private:
    void OnFileChanged();
    void OnDomainChanged();
    void Validate();
    void Commit();

    ItemRef m_Parent;
    Configuration& m_Config;
    ClientState& m_State;
    const KEL_TreeItem* m_Result = nullptr;
    QLineEdit* m_Name;
    QLineEdit* m_Label;
    QLineEdit* m_Description;
    QLineEdit* m_File;
    QComboBox* m_Domain;
    QComboBox* m_Values;
    QCheckBox* m_UseAttribute;
    QComboBox* m_Attribute;
    QPushButton* m_Ok;
};

} // namespace kel
