/*
 * Lets the user make a case: a new tree item whose rule applies a template to chosen parameter
 * values. Prepare fills the template list from Config.ini and has to succeed before there is
 * anything to choose. Next checks the name and storage on the first page, builds a control for
 * each parameter of the template and turns to the second page; Finish turns those controls' texts
 * into arguments, creates the item and makes it current. Edits on both pages run through
 * UpdateNext, which decides whether the one button shared by Next and Finish is enabled.
 * SimilarListEdit is the field for parameters that take an item similar to the parameter itself.
 */
#include "client/wizards/NewCaseWizard.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/Questions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

constexpr int ItemRole = Qt::UserRole + 1;
// The section of Config.ini that both TemplateContainers and CaseContainer are read from.
const char* const Section = "Case management";

// A null expression gives an empty text, because fromUtf8 turns a null pointer into a null string.
QString RuleText(const KEL_TreeItem* item) {
    return QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(item); }));
}

// Covers the two control types that BuildParameters makes; a SimilarListEdit is served by the line
// edit branch. Any other widget yields an empty text, which keeps Finish disabled in UpdateNext,
// so a new type of control needs a branch here too. Text past 1024 characters is cut off.
QString ControlText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().left(1024);
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText().left(1024);
    return {};
}

/// A file name the configuration may store a case in: no characters that paths or shells give a meaning to.
bool ValidFileName(const QString& name) {
    // The empty test has to come first, as front() and back() need at least one character. Spaces
    // and dots are refused at the ends only: "run 1.kel" passes, ".kel" and "run." do not.
    if (name.isEmpty() || name.front() == u' ' || name.back() == u' ' || name.front() == u'.' || name.back() == u'.')
        return false;
    // Control characters, those below 32, are refused together with the listed ones. Both slashes
    // are in the list, so a name that holds a folder, such as "sub/run.kel", fails.
    for (QChar c : name)
        if (c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c))
            return false;
    return true;
}

/// The control, stretched, with a button or label at its right.
QWidget* BesideEachOther(QWidget* control, QWidget* side) {
    // The row has no parent yet; the form layout adopts it in addRow. The control and its side
    // widget become children of the row through the layout, so they go when the parameter box is
    // deleted.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control, 1);
    layout->addWidget(side);
    return row;
}

} // namespace

// Builds and connects both pages but leaves the template list empty for Prepare and the parameter
// area empty for BuildParameters. The button for the next step starts disabled, since there is
// neither a name nor a selected template.
NewCaseWizard::NewCaseWizard(const KEL_TreeItem* context, KelSession& session, Configuration& config,
                             ClientState& state, const ClientSettings& settings, QWidget* owner)
    : QDialog(owner), m_Context(context), m_Session(session), m_Config(config), m_State(state), m_Settings(settings) {
    setWindowTitle(QStringLiteral("Insert Template Instantiation"));
    m_Pages = new QStackedWidget;
    auto* first = new QWidget;
    auto* form = new QFormLayout(first);
    m_Name = new QLineEdit;
    m_Description = new QLineEdit;
    m_Storage = new QLineEdit;
    m_Templates = new QTreeWidget;
    m_Templates->setRootIsDecorated(false);
    m_Templates->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Full name"), QStringLiteral("Description")});
    m_Templates->setColumnWidth(0, 140);
    m_Templates->setColumnWidth(1, 200);
    form->addRow(QStringLiteral("N&ame:"), m_Name);
    form->addRow(QStringLiteral("&Description:"), m_Description);
    form->addRow(QStringLiteral("&Storage:"), m_Storage);
    form->addRow(QStringLiteral("&Template:"), m_Templates);
    auto* second = new QWidget;
    auto* secondLayout = new QVBoxLayout(second);
    m_FullNameHeading = new QLabel;
    m_DescrHeading = new QLabel;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    m_ParamLayout = new QVBoxLayout(holder);
    // The stretch stays last: BuildParameters inserts its box at index 0, above it, so that a
    // short list of parameters keeps to the top of the scroll area.
    m_ParamLayout->addStretch();
    scroll->setWidget(holder);
    secondLayout->addWidget(m_FullNameHeading);
    secondLayout->addWidget(m_DescrHeading);
    secondLayout->addWidget(scroll, 1);
    m_Pages->addWidget(first);
    m_Pages->addWidget(second);

    m_Back = new QPushButton(QStringLiteral("< &Back"));
    m_Back->setEnabled(false);
    m_Next = new QPushButton(QStringLiteral("&Next >"));
    m_Next->setDefault(true);
    m_Next->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_Back, m_Next, cancel, help})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Pages, 1);
    layout->addLayout(buttons);
    resize(600, 420);

    connect(m_Name, &QLineEdit::textChanged, this, [this] { UpdateNext(); });
    // textEdited fires for typing but not for setText, so filling in the template's name below
    // does not count as typed text.
    connect(m_Description, &QLineEdit::textEdited, this, [this] { m_DescriptionTyped = true; });
    // The description follows the selected template until the user types one. Selecting A and then
    // B shows "B"; after typing "dry year", selecting C leaves that text alone. Once the user
    // clears the field, the next selection fills it again and the flag is reset.
    connect(m_Templates, &QTreeWidget::itemSelectionChanged, this, [this] {
        guarded([&] {
            if (const KEL_TreeItem* templ = SelectedTemplate();
                templ && (!m_DescriptionTyped || m_Description->text().isEmpty())) {
                m_Description->setText(KelSession::Name(templ));
                m_DescriptionTyped = false;
            }
            UpdateNext();
        });
    });
    connect(m_Templates, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([&] { Next(); }); });
    // One button serves both pages, so the page that is showing at the moment of the click decides
    // what it does.
    connect(m_Next, &QPushButton::clicked, this, [this] { guarded([&] { OnParameterPage() ? Finish() : Next(); }); });
    connect(m_Back, &QPushButton::clicked, this, [this] { Back(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the template list and answers whether the wizard can be used. It answers false, after a
// notice, when the setting is missing, when a listed container cannot be found or when no template
// is left to show.
bool NewCaseWizard::Prepare() {
    const QString containers =
        m_Config.ConfigIni().Value(QString::fromLatin1(Section), QStringLiteral("TemplateContainers"));
    if (containers.isEmpty()) {
        ShowNotice(this, QStringLiteral("[Case management].TemplateContainers not specified in Config.ini."));
        return false;
    }
    bool stopped = false;
    // The setting is a list separated by semicolons, with blanks around a path allowed:
    // "/Templates; /More;" gives two containers, as the empty last part is skipped.
    for (const QString& path : containers.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = path.trimmed().toUtf8();
        const KEL_TreeItem* container =
            KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Config.Root(), bytes.constData(), nullptr); });
        if (!container) {
            ShowNotice(this, QStringLiteral("[Case management].TemplateContainers  in Config.ini refers to ") + path +
                                 QStringLiteral(", which cannot be found."));
            // One path that cannot be found fails the whole preparation, even if earlier
            // containers already gave templates.
            stopped = true;
            break;
        }
        for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstVisibleSubItem(container); });
             sub; sub = KelSession::Call([&] { return KEL_TreeItem_GetNextVisibleItem(sub); })) {
            if (!KelSession::Call([&] { return KEL_TreeItem_IsTemplate(sub); }))
                continue;
            // Templates in hidden parts of the tree are offered in admin mode only.
            if (!m_Settings.IsAdminMode() && KelSession::Call([&] { return KEL_TreeItem_InHidden(sub); }))
                continue;
            auto* row = new QTreeWidgetItem(
                QStringList{KelSession::Name(sub), KelSession::FullName(sub), PropertyText(sub, "Descr")});
            // The row carries the item as a const void pointer. SelectedTemplate reads it back as
            // that same type, so the two places have to change together.
            row->setData(0, ItemRole, QVariant::fromValue(static_cast<const void*>(sub)));
            m_Templates->addTopLevelItem(row);
        }
    }
    if (stopped || m_Templates->topLevelItemCount() == 0) {
        ShowNotice(this, QStringLiteral("No templates found."));
        return false;
    }
    // Selecting the first row fires itemSelectionChanged, which also fills in the description, so
    // the connections made in the constructor must already exist.
    if (m_Templates->selectedItems().isEmpty())
        m_Templates->topLevelItem(0)->setSelected(true);
    m_Name->setFocus();
    return true;
}

const KEL_TreeItem* NewCaseWizard::SelectedTemplate() const {
    const QList<QTreeWidgetItem*> rows = m_Templates->selectedItems();
    return rows.isEmpty() ? nullptr
                          : static_cast<const KEL_TreeItem*>(rows.front()->data(0, ItemRole).value<const void*>());
}

bool NewCaseWizard::OnParameterPage() const {
    return m_Pages->currentIndex() == 1;
}

// Answers null for a number outside 0 to ParameterCount() - 1. The order is that of the parameters
// in the template.
QWidget* NewCaseWizard::ParameterControl(int n) const {
    return n >= 0 && n < ParameterCount() ? m_Params[size_t(n)].control : nullptr;
}

// The first page needs a name and a selected template; the second needs a text in every parameter
// control. A template without parameters leaves nothing to check, so Finish is enabled at once.
void NewCaseWizard::UpdateNext() {
    if (OnParameterPage()) {
        bool all = true;
        for (const Param& param : m_Params)
            all = all && !ControlText(param.control).isEmpty();
        m_Next->setEnabled(all);
    } else {
        m_Next->setEnabled(!m_Name->text().isEmpty() && SelectedTemplate());
    }
}

// Creates or reaches the container for the cases of a template, two levels below the root. The
// upper name comes from Config.ini, "Cases" by default; the lower one is the template's ParamData
// or, if that is empty, its name. A template "Flood" without ParamData thus gets Cases/Flood. Next
// and Finish both call this, so the code relies on KEL_CreateTreeItem to answer the existing
// container the second time. The result is null if the upper container cannot be made.
const KEL_TreeItem* NewCaseWizard::CaseContainer(const KEL_TreeItem* templ) const {
    const QByteArray cases =
        m_Config.ConfigIni()
            .Value(QString::fromLatin1(Section), QStringLiteral("CaseContainer"), QStringLiteral("Cases"))
            .toUtf8();
    KEL_TreeItem* top = KelSession::Call(
        [&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Config.Root()), cases.constData()); });
    const QString data = PropertyText(templ, "ParamData");
    const QByteArray sub = (data.isEmpty() ? KelSession::Name(templ) : data).toUtf8();
    return top ? KelSession::Call([&] { return KEL_CreateTreeItem(top, sub.constData()); }) : nullptr;
}

// Checks the first page in steps; each failed check puts the focus on the field to correct and
// leaves the page as it is. The container of the cases is already created here, before the case
// itself, because the search for an existing name needs it.
void NewCaseWizard::Next() {
    const KEL_TreeItem* templ = SelectedTemplate();
    if (!templ) {
        m_Templates->setFocus();
        return;
    }
    const KEL_TreeItem* cases = CaseContainer(templ);
    // A name that is taken is caught here, before the page turns; Finish creates the item without
    // looking again. The name field is on the first page, so the name cannot be edited between the
    // two.
    if (const KEL_TreeItem* existing = cases ? FindSubItem(cases, m_Name->text()) : nullptr) {
        ShowNotice(this,
                   QStringLiteral("Case '") + KelSession::FullName(existing) + QStringLiteral("' already exists."));
        m_Name->setFocus();
        return;
    }
    // Storage is optional, and an empty field skips these checks. "run1" becomes "run1.kel", and
    // "run1.XML" is accepted as typed because the extension is compared in lower case. "run1.txt"
    // is refused for its extension; "a/b" has none but fails as a file name, so it also ends in
    // the notice.
    QString storage = m_Storage->text();
    if (!storage.isEmpty()) {
        const QString ext = QFileInfo(storage).suffix().toLower();
        if (ext.isEmpty() && ValidFileName(storage))
            m_Storage->setText(storage += QStringLiteral(".kel"));
        else if (!ValidFileName(storage) || (ext != QLatin1String("kel") && ext != QLatin1String("xml"))) {
            ShowNotice(this, QStringLiteral("Invalid storagename supplied.\r\nStorage must be a valid filename with "
                                            "extension \".kel\" or \".xml\"."));
            m_Storage->setFocus();
            return;
        }
    }
    if (!BuildParameters(templ))
        return;
    m_FullNameHeading->setText(QStringLiteral("FullName: ") + KelSession::FullName(cases) + QLatin1Char('/') +
                               m_Name->text());
    m_DescrHeading->setText(QStringLiteral("Descr: ") + PropertyText(templ, "Descr"));
    setWindowTitle(QStringLiteral("Insert ") + KelSession::Name(templ) + QStringLiteral(": Select parameter values"));
    // The page has to change before UpdateNext is called at the end, since that method looks at
    // the current page to choose its test.
    m_Pages->setCurrentIndex(1);
    m_Next->setText(QStringLiteral("&Finish"));
    m_Back->setEnabled(true);
    UpdateNext();
}

// The parameter controls and their values are kept, so going forward again with the same template
// shows what was entered before.
void NewCaseWizard::Back() {
    setWindowTitle(QStringLiteral("Insert Template Instantiation"));
    m_Pages->setCurrentIndex(0);
    m_Name->setFocus();
    m_Next->setText(QStringLiteral("&Next >"));
    m_Back->setEnabled(false);
    UpdateNext();
}

// Builds the controls for the parameters of a template, one form row each, and records them in
// m_Params in the order of the sub items. That order becomes the order of the arguments in the
// case's rule.
bool NewCaseWizard::BuildParameters(const KEL_TreeItem* templ) {
    // The same template as last time keeps its controls, and with them the values already entered.
    // Only another template causes a rebuild.
    if (templ == m_ShownTemplate)
        return true;
    // Deleting the box deletes the controls inside it, and m_Params points to those, so both have
    // to be emptied together.
    delete m_ParamBox;
    m_Params.clear();
    m_ShownTemplate = templ;
    m_ParamBox = new QWidget;
    auto* form = new QFormLayout(m_ParamBox);
    m_ParamLayout->insertWidget(0, m_ParamBox);
    auto changed = [this] { UpdateNext(); };
    int n = 0;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(templ); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); }), ++n) {
        const QString type = PropertyText(sub, "ParamType");
        // Parameters are the leading sub items of the template: the first one without a ParamType
        // ends the list. With sub items a and b typed, c untyped and d typed, only a and b get a
        // control.
        if (type.isEmpty())
            break;
        Param param{sub, CaseParamKindOf(type), PropertyText(sub, "ParamData"), nullptr};
        const QString hint = PropertyText(sub, "Descr");
        QWidget* field = nullptr;
        switch (param.kind) {
        case CaseParamKind::ExprList: {
            // ParamData lists the choices, separated by semicolons. Without any choice the user
            // types a whole number instead; the validator lets through digits only, so no sign or
            // decimal point.
            const QStringList entries = param.data.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (entries.isEmpty()) {
                auto* edit = new QLineEdit;
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
                connect(edit, &QLineEdit::textChanged, this, changed);
                param.control = edit;
            } else {
                auto* combo = new QComboBox;
                combo->addItems(entries);
                connect(combo, &QComboBox::currentIndexChanged, this, changed);
                param.control = combo;
            }
            break;
        }
        case CaseParamKind::ItemList: {
            auto* combo = new QComboBox;
            std::vector<const KEL_TreeItem*> items;
            // Offers the direct sub items of each container named in ParamData, in that order.
            // Paths that cannot be found are skipped without a notice, unlike in Prepare.
            for (const QString& path : param.data.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QByteArray bytes = path.trimmed().toUtf8();
                const KEL_TreeItem* root =
                    KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Config.Root(), bytes.constData(), nullptr); });
                if (!root)
                    continue;
                for (const KEL_TreeItem* item = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(root); });
                     item; item = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(item); }))
                    items.push_back(item);
            }
            FillItemCombo(combo, items, true);
            // Starts on the item the wizard was opened for, if it is in the list. This uses the
            // position in the vector as the row number, so the combo's rows must match the vector
            // one to one. For items A, B and C with context B the index is 1; a context outside
            // the list gives 0, and an empty list gives -1, no selection.
            const auto at = std::find(items.begin(), items.end(), m_Context);
            combo->setCurrentIndex(items.empty() ? -1 : at != items.end() ? int(at - items.begin()) : 0);
            connect(combo, &QComboBox::currentIndexChanged, this, changed);
            param.control = combo;
            break;
        }
        case CaseParamKind::StringList: {
            // The template proposes its own literal: the edit shows the text, which goes into the case's rule as a
            // literal again.
            auto* edit = new QLineEdit(StringLiteralText(RuleText(sub)));
            // The user cannot type here, so the text comes either from the template or from the
            // file dialog.
            edit->setReadOnly(true);
            QPushButton* browse = BrowseButton();
            browse->setToolTip(QStringLiteral("Click here to select a value for: ") + hint);
            connect(browse, &QPushButton::clicked, this, [this, edit] {
                // The program's data folder first; a file inside the program's folder is named relative to it.
                const QString program = QCoreApplication::applicationDirPath();
                QFileDialog dialog(this, windowTitle(), program + QStringLiteral("/Data"),
                                   QStringLiteral("Textfile (*.txt)"));
                dialog.setDefaultSuffix(QStringLiteral("txt"));
                dialog.setFileMode(QFileDialog::ExistingFile);
                if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                    edit->setText(StringListPath(program, dialog.selectedFiles().front()));
            });
            connect(edit, &QLineEdit::textChanged, this, changed);
            param.control = edit;
            field = BesideEachOther(edit, browse);
            break;
        }
        case CaseParamKind::Numeric: {
            auto* edit = new QLineEdit(RuleText(sub));
            auto* unit = new QLabel(param.data);
            // The unit label is named after the parameter's number, next to the control's own
            // name: parameter 3 has control "P3" and unit label "P2_3".
            unit->setObjectName(QStringLiteral("P2_%1").arg(n));
            QPalette green = unit->palette();
            green.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
            unit->setPalette(green);
            connect(edit, &QLineEdit::textChanged, this, changed);
            param.control = edit;
            field = BesideEachOther(edit, unit);
            break;
        }
        case CaseParamKind::SimilarList: {
            auto* edit = new SimilarListEdit(sub, param.data, m_Config.Root(), m_Context, m_Settings.IsAdminMode());
            QPushButton* browse = BrowseButton();
            browse->setToolTip(QStringLiteral("Click here to select a value for: ") + hint);
            // The edit is the receiver, so the connection ends with the edit that the lambda
            // points to.
            connect(browse, &QPushButton::clicked, edit, [edit] { guarded([&] { edit->Pick(); }); });
            connect(edit, &QLineEdit::textChanged, this, changed);
            param.control = edit;
            field = BesideEachOther(edit, browse);
            break;
        }
        case CaseParamKind::Plain: {
            auto* edit = new QLineEdit(RuleText(sub));
            connect(edit, &QLineEdit::textChanged, this, changed);
            param.control = edit;
            break;
        }
        }
        // The name and tool tip are set for all kinds at once, so each case above must have
        // assigned param.control.
        param.control->setObjectName(QStringLiteral("P%1").arg(n));
        param.control->setToolTip(hint);
        auto* label = new QLabel(KelSession::Name(sub));
        label->setToolTip(hint);
        // Where a kind has a button or unit, the row shows the combined widget, while
        // param.control still points to the control that holds the value.
        form->addRow(label, field ? field : param.control);
        m_Params.push_back(param);
    }
    return true;
}

// Gives the text that goes into the argument. For the two kinds that stand for tree items this is
// the full name of the chosen item, whatever the control displays; if no item is chosen, the
// control's own text is used. The static_cast relies on BuildParameters pairing the SimilarList
// kind with a SimilarListEdit.
QString NewCaseWizard::ParameterText(const Param& param) const {
    if (param.kind == CaseParamKind::SimilarList)
        if (const KEL_TreeItem* item = static_cast<const SimilarListEdit*>(param.control)->Chosen())
            return KelSession::FullName(item);
    if (param.kind == CaseParamKind::ItemList)
        if (const KEL_TreeItem* item = ComboItem(qobject_cast<const QComboBox*>(param.control)))
            return KelSession::FullName(item);
    return ControlText(param.control);
}

void NewCaseWizard::Finish() {
    // Uses the template the controls were built for, so the arguments and the rule belong to the
    // same template.
    const KEL_TreeItem* templ = m_ShownTemplate;
    if (!templ)
        return;
    QStringList arguments;
    for (const Param& param : m_Params)
        arguments << CaseArgument(param.kind, ParameterText(param), param.data);
    const QString rule = CaseRule(KelSession::FullName(templ), arguments);
    const KEL_TreeItem* cases = CaseContainer(templ);
    const QByteArray name = m_Name->text().toUtf8();
    ErrorWatch watch;
    KEL_TreeItem* made =
        cases ? watch.Try([&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(cases), name.constData()); })
              : nullptr;
    // On failure the dialog stays open with all its values, so the user can go back and try
    // another name.
    if (!made) {
        ShowNotice(this, QStringLiteral("KEL was unable to create the new case."));
        return;
    }
    if (!m_Storage->text().isEmpty())
        SetPropertyText(made, "ConfigStore", m_Storage->text());
    const QByteArray description = m_Description->text().toUtf8();
    const QByteArray text = rule.toUtf8();
    // Both calls are made even if the first one fails, and what they report is shown once, after
    // the second.
    watch.Try([&] { KEL_TreeItem_SetDescr(made, description.constData()); });
    watch.Try([&] { KEL_TreeItem_SetExpr(made, text.constData()); });
    if (watch.HasNew())
        m_State.DispError(watch.Text());
    m_Result = made;
    m_State.SetCurrentItem(made, this);
    // The template may ask for a view of each new case: it goes where the libraries' view actions go.
    const QString viewAction = PropertyText(templ, "ViewAction");
    if (!viewAction.isEmpty())
        emit m_Session.viewActionRequested(made, viewAction, -1, 0, 0, true, false);
    // This is also reached when setting the description or rule reported an error: the case exists
    // by then and is already the result and the current item.
    accept();
}

// Collects the candidates once, at construction; Pick only chooses among them. ParamData mixes
// options, which start with "$", and paths to search under. "$MatchName;/Units;$AllValues" sets
// m_MatchNames and m_AllValues and searches below /Units only.
SimilarListEdit::SimilarListEdit(const KEL_TreeItem* parameter, const QString& paramData, const KEL_TreeItem* root,
                                 const KEL_TreeItem* context, bool adminMode)
    : m_MatchNames(paramData.contains(QLatin1String("$MatchName"))),
      m_AllDomains(paramData.contains(QLatin1String("$AllDomains"))),
      m_AllValues(paramData.contains(QLatin1String("$AllValues"))) {
    setReadOnly(true);
    const bool exactValues = paramData.contains(QLatin1String("$ExactValues"));
    const bool expandCases = paramData.contains(QLatin1String("$ExpandCases"));
    std::vector<const KEL_TreeItem*> roots;
    for (const QString& part : paramData.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QByteArray path = part.trimmed().toUtf8();
        if (path.startsWith('$'))
            continue;
        if (const KEL_TreeItem* found =
                KelSession::Call([&] { return KEL_TreeItem_GetItem(root, path.constData(), nullptr); }))
            roots.push_back(found);
    }
    // Without a usable path, either because none is given or because none is found, the search
    // covers the whole tree below the root.
    if (roots.empty())
        roots.push_back(root);
    for (const KEL_TreeItem* searchRoot : roots) {
        KEL_TreeItemSet* set = KelSession::Call([&] {
            return KEL_TreeItem_CreateSimilarItemSet(parameter, searchRoot, m_MatchNames, !m_AllDomains, !m_AllValues,
                                                     exactValues, expandCases);
        });
        const uint32_t n = set ? KelSession::Call([&] { return KEL_TreeItemSet_GetNrItems(set); }) : 0;
        for (uint32_t i = 0; i != n; ++i) {
            const KEL_TreeItem* item = KelSession::Call([&] { return KEL_TreeItemSet_GetItem(set, i); });
            // Search roots may overlap, such as /Units and /Units/Length, so an item already
            // collected is skipped. Hidden items are left out unless in admin mode.
            if (!item || (!adminMode && KelSession::Call([&] { return KEL_TreeItem_InHidden(item); })) ||
                std::find(m_Candidates.begin(), m_Candidates.end(), item) != m_Candidates.end())
                continue;
            m_Candidates.push_back(item);
        }
        // A set that was created has to be released after its items are read; a null set counted
        // as zero items above and has nothing to release.
        if (set)
            KelSession::Call([&] { KEL_TreeItemSet_Release(set); });
    }
    // Prefers the item the wizard was opened for. If it is no candidate and there are several
    // others, the field stays empty and Finish stays disabled until the user picks one.
    if (std::find(m_Candidates.begin(), m_Candidates.end(), context) != m_Candidates.end())
        Choose(context);
    // With a single candidate there is nothing to choose, so it is filled in and the field is
    // disabled.
    if (m_Candidates.size() == 1) {
        Choose(m_Candidates.front());
        setEnabled(false);
    }
}

// The item is stored before the text is set, because setText fires textChanged and whoever listens
// should find the new choice in place. A null item clears the field.
void SimilarListEdit::Choose(const KEL_TreeItem* item) {
    m_Chosen = item;
    setText(item ? KelSession::FullName(item) : QString());
}

// The columns follow the search options: the name column is dropped when names have to match, and
// the unit columns appear when all domains or all values were asked for.
void SimilarListEdit::Pick() {
    PickOffer offer;
    if (!m_MatchNames)
        offer.columns.push_back(NameColumn());
    offer.columns.push_back(FullNameColumn());
    if (m_AllDomains)
        offer.columns.push_back(DomainUnitColumn());
    if (m_AllValues)
        offer.columns.push_back(ValuesUnitColumn());
    offer.candidates = m_Candidates;
    // A null answer leaves the earlier choice and its text as they were.
    if (const KEL_TreeItem* chosen = PickItem(window(), std::move(offer), m_Chosen))
        Choose(chosen);
}

} // namespace kel
