// "Insert Template Instantiation": the modeller picks a case template, names the case, fills in a value for
// each of the template's parameters with a control that suits its type, and the wizard creates the case: an
// item whose rule calls the template with those values.
#pragma once

#include "client/wizards/SourceTexts.h"
#include "tree/api/Tree.h"

#include <QDialog>
#include <QLineEdit>

#include <vector>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;
class QLabel;

namespace kel {

class ClientSettings;
class ClientState;
class Configuration;
class KelSession;

/// The edit of a "SimilarList" parameter: the items similar to the parameter item below the search roots, of
/// which one is chosen in a pick list; its full name is the text.
class SimilarListEdit : public QLineEdit {
    Q_OBJECT
public:
    /// The candidates below the roots that ParamData names (the root without any), hidden ones only in
    /// administrator mode; the context item is chosen when it is one of them, and a single one at once.
    SimilarListEdit(const KEL_TreeItem* parameter, const QString& paramData, const KEL_TreeItem* root,
                    const KEL_TreeItem* context, bool adminMode);
    const KEL_TreeItem* Chosen() const { return m_Chosen; }
    void Choose(const KEL_TreeItem* item);
    /// Offers the candidates in a pick list with the chosen one selected.
    void Pick();

private:
    std::vector<const KEL_TreeItem*> m_Candidates;
    const KEL_TreeItem* m_Chosen = nullptr;
    bool m_MatchNames;
    bool m_AllDomains;
    bool m_AllValues;
};

class NewCaseWizard : public QDialog {
    Q_OBJECT
public:
    NewCaseWizard(const KEL_TreeItem* context, KelSession& session, Configuration& config, ClientState& state,
                  const ClientSettings& settings, QWidget* owner = nullptr);

    /// Lists the templates of the configured containers; false (with the reason shown) when there are none.
    bool Prepare();
    const KEL_TreeItem* Result() const { return m_Result; }

    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    QLineEdit* StorageEdit() const { return m_Storage; }
    QTreeWidget* Templates() const { return m_Templates; }
    QPushButton* NextButton() const { return m_Next; }
    QPushButton* BackButton() const { return m_Back; }
    /// The control of the n-th parameter ("P" + n): a line edit or a combo box.
    QWidget* ParameterControl(int n) const;
    int ParameterCount() const { return int(m_Params.size()); }
    bool OnParameterPage() const;

private:
    struct Param {
        const KEL_TreeItem* item;
        CaseParamKind kind;
        QString data;
        QWidget* control;
    };
    const KEL_TreeItem* SelectedTemplate() const;
    const KEL_TreeItem* CaseContainer(const KEL_TreeItem* templ) const;
    void UpdateNext();
    void Next();
    void Back();
    bool BuildParameters(const KEL_TreeItem* templ);
    QString ParameterText(const Param& param) const;
    void Finish();

    const KEL_TreeItem* m_Context;
    KelSession& m_Session;
    Configuration& m_Config;
    ClientState& m_State;
    const ClientSettings& m_Settings;
    const KEL_TreeItem* m_Result = nullptr;
    const KEL_TreeItem* m_ShownTemplate = nullptr;
    bool m_DescriptionTyped = false;
    std::vector<Param> m_Params;

    QStackedWidget* m_Pages;
    QLineEdit* m_Name;
    QLineEdit* m_Description;
    QLineEdit* m_Storage;
    QTreeWidget* m_Templates;
    QLabel* m_FullNameHeading;
    QLabel* m_DescrHeading;
    QWidget* m_ParamBox = nullptr;
    QVBoxLayout* m_ParamLayout;
    QPushButton* m_Back;
    QPushButton* m_Next;
};

} // namespace kel
