// The two small dialogs that insert items under the current item: containers, and data items (attributes over
// a domain unit, or parameters with a value). Both stay open for several items in a row and make each new item
// the current one.
#pragma once

#include "tree/api/Tree.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kel {

class ClientState;
class Configuration;
class TreeItemPickList;

/// The units outside templates under the containers, in the order of the containers and of the tree; those
/// that fail `accept` are left out.
std::vector<const KEL_TreeItem*> CollectUnits(const std::vector<const KEL_TreeItem*>& containers,
                                              const std::function<bool(const KEL_TreeItem*)>& accept);

class ContainerComposer : public QDialog {
    Q_OBJECT
public:
    ContainerComposer(const KEL_TreeItem* parent, ClientState& state, QWidget* owner = nullptr);
    const KEL_TreeItem* LastCreated() const { return m_LastCreated; }
    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* LabelEdit() const { return m_Label; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    QPushButton* CreateButton() const { return m_Create; }
    QPushButton* CloseButton() const { return m_Close; }
    /// The help address that "&Help" opens; empty leaves the button disabled.
    void SetHelpUrl(const QString& url);

private:
    void CheckName();
    void CreateContainer();

    const KEL_TreeItem* m_Parent;
    ClientState& m_State;
    const KEL_TreeItem* m_LastCreated = nullptr;
    QString m_HelpUrl;
    QLineEdit* m_Name;
    QLineEdit* m_Label;
    QLineEdit* m_Description;
    QPushButton* m_Create;
    QPushButton* m_Close;
    QPushButton* m_Help;
};

class DataItemComposer : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Attribute, Parameter };
    /// Opens the unit wizard to make a new unit: domain units or values units; answers the new unit or null.
    using NewUnit = std::function<const KEL_TreeItem*(bool domain)>;

    DataItemComposer(const KEL_TreeItem* parent, const Configuration& config, ClientState& state,
                     QWidget* owner = nullptr);
    void SetNewUnit(NewUnit newUnit) { m_NewUnit = std::move(newUnit); }

    const KEL_TreeItem* LastCreated() const { return m_LastCreated; }
    void SetKind(Kind kind);
    Kind CurrentKind() const { return m_Kind; }
    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* LabelEdit() const { return m_Label; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    QLineEdit* DataEdit() const { return m_Data; }
    QRadioButton* AttributeButton() const { return m_Attribute; }
    QRadioButton* ParameterButton() const { return m_Parameter; }
    TreeItemPickList* DomainList() const { return m_Domains; }
    TreeItemPickList* ValuesList() const { return m_Values; }
    QPushButton* CreateButton() const { return m_Create; }
    QPushButton* CloseButton() const { return m_Close; }

private:
    void FillDomains(const KEL_TreeItem* selected);
    void FillValues(const KEL_TreeItem* selected);
    static const KEL_TreeItem* Selected(const TreeItemPickList* list);
    void Validate();
    void CreateItem();
    void MakeNewUnit(bool domain);

    const KEL_TreeItem* m_Parent;
    const Configuration& m_Config;
    ClientState& m_State;
    Kind m_Kind = Kind::Attribute;
    const KEL_TreeItem* m_LastCreated = nullptr;
    NewUnit m_NewUnit;
    QLineEdit* m_Name;
    QLineEdit* m_Label;
    QLineEdit* m_Description;
    QLineEdit* m_Data;
    QRadioButton* m_Attribute;
    QRadioButton* m_Parameter;
    TreeItemPickList* m_Domains;
    TreeItemPickList* m_Values;
    QToolButton* m_NewDomain;
    QToolButton* m_NewValues;
    QPushButton* m_Create;
    QPushButton* m_Close;
};

} // namespace kel
