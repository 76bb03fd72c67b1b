#include "client/app/ItemCommands.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/UserMessage.h"

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "tree/api/StorageManager.h"
#include "viewer/api/ViewerApi.h"

#include <QDir>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kel {

namespace {

/// One entry of the command table.
struct CommandDef {
    Command id;
    const char* popupCaption;
    const char* mainCaption; // null: not in the main menu under its own caption
    QKeyCombination shortcut;
};

constexpr QKeyCombination NoKey = QKeyCombination(Qt::Key_unknown);
constexpr auto Ctrl = Qt::CTRL;
constexpr auto CtrlAlt = Qt::CTRL | Qt::ALT;
/// The dialog type of palettes and brush colours.
constexpr int c_PaletteDialogType = 2;

// Ctrl+I belongs to "Invalidate" and to "Data item". Qt fires neither of two actions with one shortcut, so a key
// of several main-menu entries is held by one action of its own (see SharedKeyActions). Enter runs the default
// view from the tree itself, so that it stays Enter in dialogs and editors.
const CommandDef Commands[] = {
    {Command::Test, "Test", nullptr, CtrlAlt | Qt::Key_T},
    {Command::ExportAsciiGrid, "Ascii &Grid", "Ascii &Grid", NoKey},
    {Command::ExportBitmap, "&Bitmap (*.TIF or *.BMP)", "&Bitmap (*.TIF or *.BMP)", NoKey},
    {Command::ExportAsciiAttribute, "&Ascii Attribute", "&Ascii Attribute", NoKey},
    {Command::EditDefinition, "Edit Definitio&n", "&Definition", CtrlAlt | Qt::Key_E},
    {Command::EditClassification, "Edit Classificatio&n and Palette", "C&lassification and Palette",
     CtrlAlt | Qt::Key_C},
    {Command::EditConfigSource, "Edit Config &Source", "Config Source", Ctrl | Qt::Key_E},
    {Command::UpdateTreeItem, "&Update Treeitem", "&Update Treeitem", Ctrl | Qt::Key_U},
    {Command::UpdateSubTree, "Update Sub&tree", "Update Sub&tree", Ctrl | Qt::Key_T},
    {Command::Invalidate, "&Invalidate", "Invalidate TreeItem", Ctrl | Qt::Key_I},
    {Command::Copy, "&Copy", "&Copy TreeItem", Ctrl | Qt::Key_C},
    {Command::Paste, "&Paste", "&Paste TreeItem", Ctrl | Qt::Key_V},
    {Command::Delete, "Delete", "Delete TreeItem", Ctrl | Qt::Key_Delete},
    {Command::DefaultView, "Default View", "Default", NoKey},
    {Command::MapView, "&Map View", "&Map", Ctrl | Qt::Key_M},
    {Command::TableView, "Table View", "Table", Ctrl | Qt::Key_D},
    {Command::HistogramView, "&Histogram View", "&Histogram", Ctrl | Qt::Key_H},
    {Command::LinegraphView, "&Linegraph View", "&Linegraph", NoKey},
    {Command::ScatterplotView, "&Scatterplot View", "&Scatterplot", NoKey},
    {Command::SchemeSubItems, "Sub&items", "Sub&items", NoKey},
    {Command::SchemeSuppliers, "&Suppliers", "&Suppliers", NoKey},
    {Command::SchemeExpression, "&Expression", "&Expression", NoKey},
    {Command::InsertContainer, "Containe&r", "C&ontainer", Ctrl | Qt::Key_R},
    {Command::InsertDataItem, "Data &item", "&Data Item", Ctrl | Qt::Key_I},
    {Command::InsertUnit, "&Entity/Unit", "&Entity/Unit", NoKey},
    {Command::LinkAsciiGrid, "&Ascii Grid", "&Ascii Grid", NoKey},
    {Command::LinkDbf, "&dBase file", "&dBase file", NoKey},
    {Command::LinkOdbcDatabase, "&ODBC database", "&ODBC database", NoKey},
    {Command::LinkOdbcTable, "OD&BC table", "OD&BC table", NoKey},
    {Command::LinkShapefile, "&Shapefile", "&Shapefile", NoKey},
    {Command::InsertTemplate, "Templ&ate Instantiation", "Templ&ate Instantiation", Ctrl | Qt::Key_A},
    {Command::InsertClassification, "Classi&fication and Palette", "C&lassification and Palette", Ctrl | Qt::Key_F},
};

const CommandDef& Def(Command id) {
    return Commands[size_t(id)];
}

bool HasKey(const CommandDef& def) {
    return def.shortcut.key() != Qt::Key_unknown;
}

/// Enter is no shortcut of the menus (the tree takes it, see above), but both menus show it beside "Default View".
QString DefaultViewKeyText() {
    return QStringLiteral("\tEnter");
}

QString Plain(const QString& caption) {
    return QString(caption).remove(QLatin1Char('&')).toUpper();
}

bool InTemplate(const KEL_TreeItem* item) {
    return KelSession::Call([&] { return KEL_TreeItem_InTemplate(item); });
}

bool HasCalculator(const KEL_TreeItem* item) {
    return KelSession::Call([&] { return KEL_TreeItem_HasCalculator(item); });
}

bool HasSubItems(const KEL_TreeItem* item) {
    return KelSession::Call([&] { return KEL_TreeItem_HasSubItems(item); });
}

bool CanUseStyle(const KEL_TreeItem* item, ViewStyle style) {
    return KelSession::Call([&] { return VWR_CanUseViewStyle(item, unsigned(style)); });
}

bool IsAncestorOrSelf(const KEL_TreeItem* ancestor, const KEL_TreeItem* item) {
    for (; item; item = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); }))
        if (item == ancestor)
            return true;
    return false;
}

bool IsNumericOrSmallInt(ValueTypeId id) {
    return unsigned(id) <= 5 || id == ValueTypeId::Float64 || id == ValueTypeId::Float32;
}

/// Point, polygon and arc values cannot be written as table text.
bool CanExportAttribute(const KEL_TreeItem* item) {
    static const unsigned geometric[] = {13, 15, 17, 18, 25, 27, 29, 30, 31, 33, 35, 36};
    unsigned id = unsigned(ValuesTypeId(item));
    return !InTemplate(item) && std::find(std::begin(geometric), std::end(geometric), id) == std::end(geometric);
}

/// The item itself when it is a classification, else its first visible sub-item that is one; null without one.
const KEL_TreeItem* ClassificationAtOrBelow(const KEL_TreeItem* item) {
    if (IsClassification(item))
        return item;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstVisibleSubItem(item); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextVisibleItem(sub); }))
        if (IsClassification(sub))
            return sub;
    return nullptr;
}

bool CanInsertClassification(const KEL_TreeItem* item) {
    if (InTemplate(item) || DialogTypeOf(item) == c_PaletteDialogType)
        return false;
    if (IsDataItem(item))
        return !IsClassification(item) && IsNumericOrSmallInt(ValuesTypeId(item));
    return IsUnit(item) && IsNumericOrSmallInt(UnitValueTypeId(AsUnit(item)));
}

/// A linked database: the item is its own storage parent, with an "odbc" storage. A failed item is not asked for
/// its storage: a manager that could not be made is tried again, and fails again, at every question.
bool IsOdbcStorageParent(const KEL_TreeItem* item) {
    return KelSession::Call([&] {
        if (KEL_TreeItem_GetStorageParent(item) != item || KEL_TreeItem_IsFailed(item))
            return false;
        const KEL_StorageManager* manager = KEL_TreeItem_GetStorageManager(item);
        return manager && std::strcmp(KEL_StorageManager_GetType(manager), "odbc") == 0;
    });
}

/// A classification, or an item of dialog type "Palette" or "BrushColor".
bool IsPaletteItem(const KEL_TreeItem* item) {
    return IsClassification(item) || DialogTypeOf(item) == c_PaletteDialogType;
}

bool CanEditDefinition(const KEL_TreeItem* item) {
    return !QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(item); })).isEmpty() ||
           IsDataItem(item) || IsUnit(item);
}

} // namespace

ItemCommands::ItemCommands(ClientState& state, ClientSettings& settings, CommandHost& host, QObject* parent)
    : QObject(parent), m_State(state), m_Settings(settings), m_Host(host) {
    BuildPopup();
    connect(&m_State, &ClientState::currentItemChanged, this, [this] {
        m_StateFailureToldFor = nullptr;
        guarded([&] { UpdateStates(); });
    });
}

ItemCommands::~ItemCommands() {
    delete m_Popup;
}

QAction* ItemCommands::AddPopupEntry(QMenu* menu, Command command) {
    const CommandDef& def = Def(command);
    QString caption = QString::fromUtf8(def.popupCaption);
    if (HasKey(def))
        caption += QLatin1Char('\t') + QKeySequence(def.shortcut).toString(QKeySequence::NativeText);
    else if (command == Command::DefaultView)
        caption += DefaultViewKeyText();
    QAction* action = menu->addAction(caption);
    action->setData(QString::fromUtf8(def.popupCaption));
    connect(action, &QAction::triggered, this, [this, command] { guarded([&] { Run(command); }); });
    m_PopupActions[command] = action;
    return action;
}

void ItemCommands::BuildPopup() {
    m_Popup = new QMenu;
    AddPopupEntry(m_Popup, Command::Test)->setVisible(false);
    m_ExportMenu = m_Popup->addMenu(QStringLiteral("E&xport Primary Data"));
    for (Command c : {Command::ExportAsciiGrid, Command::ExportBitmap, Command::ExportAsciiAttribute})
        AddPopupEntry(m_ExportMenu, c);
    m_Popup->addSeparator();
    for (Command c : {Command::EditDefinition, Command::EditClassification, Command::EditConfigSource,
                      Command::UpdateTreeItem, Command::UpdateSubTree, Command::Invalidate})
        AddPopupEntry(m_Popup, c);
    m_Popup->addSeparator();
    for (Command c : {Command::Copy, Command::Paste, Command::Delete})
        AddPopupEntry(m_Popup, c);
    m_Popup->addSeparator();
    for (Command c : {Command::DefaultView, Command::MapView, Command::TableView, Command::HistogramView,
                      Command::LinegraphView, Command::ScatterplotView})
        AddPopupEntry(m_Popup, c);
    m_SchemesMenu = m_Popup->addMenu(QStringLiteral("Pr&ocess Schemes"));
    for (Command c : {Command::SchemeSubItems, Command::SchemeSuppliers, Command::SchemeExpression})
        AddPopupEntry(m_SchemesMenu, c);
    m_Popup->addSeparator();
    m_InsertMenu = m_Popup->addMenu(QStringLiteral("Insert"));
    for (Command c : {Command::InsertContainer, Command::InsertDataItem, Command::InsertUnit})
        AddPopupEntry(m_InsertMenu, c);
    m_LinkMenu = m_InsertMenu->addMenu(QStringLiteral("External Datalin&k"));
    for (Command c : {Command::LinkAsciiGrid, Command::LinkDbf, Command::LinkOdbcDatabase, Command::LinkOdbcTable,
                      Command::LinkShapefile})
        AddPopupEntry(m_LinkMenu, c);
    m_InsertMenu->addSeparator();
    for (Command c : {Command::InsertTemplate, Command::InsertClassification})
        AddPopupEntry(m_InsertMenu, c);
    // The popup computes its states when it opens.
    connect(m_Popup, &QMenu::aboutToShow, this, [this] { guarded([&] { UpdateStates(); }); });
}

QAction* ItemCommands::AddToMainMenu(QMenu* menu, Command command) {
    const CommandDef& def = Def(command);
    QAction* action = menu->addAction(QString::fromUtf8(def.mainCaption ? def.mainCaption : def.popupCaption));
    if (HasKey(def))
        AddKey(action, command, def.shortcut);
    else if (command == Command::DefaultView)
        action->setText(action->text() + DefaultViewKeyText());
    connect(action, &QAction::triggered, this, [this, command] { guarded([&] { Run(command); }); });
    m_MainActions[command] = action;
    return action;
}

void ItemCommands::AddKey(QAction* action, Command command, QKeyCombination key) {
    auto holder = std::find_if(m_MainActions.begin(), m_MainActions.end(), [&](const auto& entry) {
        return HasKey(Def(entry.first)) && Def(entry.first).shortcut == key;
    });
    if (holder == m_MainActions.end()) {
        action->setShortcut(QKeySequence(key));
        return;
    }
    // The second entry of a key: both show it, and one action of the key runs the first of them that is enabled.
    SharedKey& shared = m_SharedKeys[key.toCombined()];
    if (!shared.action) {
        shared.action = new QAction(this);
        shared.action->setObjectName(QStringLiteral("SharedKey"));
        shared.commands.push_back(holder->first);
        ShowKeyInCaption(holder->second, key);
        connect(shared.action, &QAction::triggered, this, [this, &shared] {
            guarded([&] {
                for (Command c : shared.commands)
                    if (Run(c))
                        return;
            });
        });
        shared.action->setShortcut(QKeySequence(key));
    }
    shared.commands.push_back(command);
    ShowKeyInCaption(action, key);
}

void ItemCommands::ShowKeyInCaption(QAction* action, QKeyCombination key) {
    action->setShortcut(QKeySequence());
    action->setText(action->text() + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText));
}

std::vector<QAction*> ItemCommands::KeyActions() const {
    std::vector<QAction*> actions;
    for (const auto& [key, shared] : m_SharedKeys)
        actions.push_back(shared.action);
    for (const auto& [command, action] : m_MainActions)
        if (!action->shortcut().isEmpty())
            actions.push_back(action);
    return actions;
}

QAction* ItemCommands::PopupAction(Command command) const {
    auto at = m_PopupActions.find(command);
    return at == m_PopupActions.end() ? nullptr : at->second;
}

QAction* ItemCommands::MainAction(Command command) const {
    auto at = m_MainActions.find(command);
    return at == m_MainActions.end() ? nullptr : at->second;
}

ItemCommands::State ItemCommands::Rule(Command command, const KEL_TreeItem* item) const {
    const bool admin = m_Settings.IsAdminMode();
    const bool data = item && IsDataItem(item);
    auto enabledIf = [&](bool on) { return State{true, item && on}; };
    auto adminOnly = [&](bool on) { return State{admin, admin && item && on}; };
    auto dialog = [&](bool on) { return on && m_Host.CanRunDialogCommand(command); };
    if (!item) {
        // Without an item nothing is enabled; what is visible does not depend on the item.
        switch (command) {
        case Command::Test:
        case Command::LinegraphView:
        case Command::ScatterplotView: return {false, false};
        case Command::EditDefinition:
        case Command::EditClassification:
        case Command::UpdateTreeItem:
        case Command::UpdateSubTree:
        case Command::Invalidate:
        case Command::Copy:
        case Command::Paste:
        case Command::Delete:
        case Command::SchemeSubItems:
        case Command::SchemeSuppliers:
        case Command::SchemeExpression: return {admin, false};
        default: return {command < Command::InsertContainer || admin, false};
        }
    }
    switch (command) {
    case Command::Test: return {false, true};
    case Command::ExportAsciiGrid: return enabledIf(dialog(!InTemplate(item)));
    case Command::ExportBitmap: return enabledIf(dialog(data && !InTemplate(item)));
    case Command::ExportAsciiAttribute: return enabledIf(data && CanExportAttribute(item));
    case Command::EditDefinition:
        // Classifications and palettes are edited in the palette editor, everything else in the rule editor.
        return adminOnly(CanEditDefinition(item) && (IsPaletteItem(item) || m_Host.CanRunDialogCommand(command)));
    case Command::EditClassification: return adminOnly(ClassificationAtOrBelow(item) != nullptr);
    case Command::EditConfigSource: return {true, item != nullptr};
    case Command::UpdateTreeItem: return adminOnly(!InTemplate(item) && HasCalculator(item));
    case Command::UpdateSubTree: return adminOnly(HasSubItems(item));
    case Command::Invalidate: return adminOnly((!InTemplate(item) && HasCalculator(item)) || HasSubItems(item));
    case Command::Copy: return adminOnly(true);
    case Command::Paste: {
        const KEL_TreeItem* copied = m_State.CopiedItem();
        return adminOnly(copied && copied != item && !IsAncestorOrSelf(copied, item));
    }
    case Command::Delete: return adminOnly(KelSession::Call([&] { return KEL_TreeItem_GetParent(item); }) != nullptr);
    case Command::MapView: return enabledIf(CanUseStyle(item, ViewStyle::Map));
    case Command::TableView:
        return enabledIf(CanUseStyle(item, ViewStyle::Table) || CanUseStyle(item, ViewStyle::ContainerTable));
    case Command::HistogramView: return enabledIf(!InTemplate(item) && m_Host.CanShowHistogram(item));
    case Command::DefaultView:
        return enabledIf(!InTemplate(item) &&
                         (CanUseStyle(item, ViewStyle::Map) || CanUseStyle(item, ViewStyle::Table) ||
                          CanUseStyle(item, ViewStyle::ContainerTable) || m_Host.CanShowHistogram(item)));
    case Command::LinegraphView:
    case Command::ScatterplotView: return {false, false};
    case Command::SchemeSubItems: return adminOnly(!InTemplate(item) && HasSubItems(item));
    case Command::SchemeSuppliers:
    case Command::SchemeExpression: return adminOnly(!InTemplate(item) && HasCalculator(item));
    case Command::InsertClassification: return adminOnly(CanInsertClassification(item));
    case Command::LinkOdbcTable: return adminOnly(dialog(IsOdbcStorageParent(item)));
    case Command::InsertContainer:
    case Command::InsertDataItem:
    case Command::InsertUnit:
    case Command::LinkAsciiGrid:
    case Command::LinkDbf:
    case Command::LinkOdbcDatabase:
    case Command::LinkShapefile:
    case Command::InsertTemplate: return adminOnly(dialog(true));
    }
    return {};
}

void ItemCommands::UpdateStates() {
    const KEL_TreeItem* item = m_State.CurrentItem();
    // A command whose rule cannot be told for the item, because the libraries fail on a question about it, is
    // not offered; the other commands still get the states of this item, not keep those of the last one, and the
    // first such failure is raised once all states are set, when the user is to be told it.
    std::optional<LibraryError> failure;
    for (const CommandDef& def : Commands) {
        State state;
        try {
            state = Rule(def.id, item);
        } catch (const LibraryError& error) {
            state = Rule(def.id, nullptr);
            if (!failure)
                failure = error;
        }
        m_States[def.id] = state;
        for (QAction* action : {PopupAction(def.id), MainAction(def.id)})
            if (action) {
                action->setVisible(state.visible);
                action->setEnabled(state.enabled);
            }
    }
    auto anyEnabled = [&](std::initializer_list<Command> commands) {
        return std::any_of(commands.begin(), commands.end(), [&](Command c) { return m_States[c].enabled; });
    };
    const bool admin = m_Settings.IsAdminMode();
    m_ExportMenu->setEnabled(
        anyEnabled({Command::ExportAsciiGrid, Command::ExportBitmap, Command::ExportAsciiAttribute}));
    m_SchemesMenu->menuAction()->setVisible(admin);
    m_SchemesMenu->setEnabled(
        anyEnabled({Command::SchemeSubItems, Command::SchemeSuppliers, Command::SchemeExpression}));
    m_InsertMenu->menuAction()->setVisible(admin);
    bool links = anyEnabled({Command::LinkAsciiGrid, Command::LinkDbf, Command::LinkOdbcDatabase,
                             Command::LinkOdbcTable, Command::LinkShapefile});
    m_LinkMenu->setEnabled(links);
    m_InsertMenu->setEnabled(links || anyEnabled({Command::InsertContainer, Command::InsertDataItem,
                                                  Command::InsertUnit, Command::InsertTemplate}));
    for (QMenu* submenu : m_MainSubmenus)
        if (submenu) {
            const QList<QAction*> entries = submenu->actions();
            submenu->setEnabled(std::any_of(entries.begin(), entries.end(), [](QAction* a) {
                return !a->isSeparator() && a->isVisible() && a->isEnabled();
            }));
        }
    if (failure && MustTellStateFailure(item))
        throw *failure;
}

bool ItemCommands::MustTellStateFailure(const KEL_TreeItem* item) {
    // The states are computed again whenever a menu opens or a command runs: a question about the item that fails
    // once fails each time, and the user is told only the first time for each current item. An item that has
    // failed already was told by whatever made it fail (taking its interest count when it became current, the
    // command that met the failure); its tree node and General page keep telling why.
    if (m_StateFailureToldFor == item)
        return false;
    m_StateFailureToldFor = item;
    bool failed = true;
    try {
        failed = KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); });
    } catch (const LibraryError&) {
    }
    return !failed;
}

void ItemCommands::FollowEntries(QMenu* submenu) {
    m_MainSubmenus.emplace_back(submenu);
}

bool ItemCommands::IsEnabled(Command command) const {
    auto at = m_States.find(command);
    return at != m_States.end() && at->second.enabled;
}

bool ItemCommands::Run(Command command) {
    UpdateStates();
    if (!IsEnabled(command))
        return false;
    Execute(command, m_State.CurrentItem());
    return true;
}

bool ItemCommands::FindCommandByPath(const QString& path, Command& command) const {
    const QStringList parts = path.split(QLatin1Char('.'));
    const QMenu* menu = m_Popup;
    for (qsizetype i = 0; i < parts.size() && menu; ++i) {
        const QString wanted = parts[i].toUpper();
        const QMenu* next = nullptr;
        bool found = false;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            QString caption = action->menu() ? action->text() : action->data().toString();
            if (Plain(caption) != Plain(wanted))
                continue;
            found = true;
            if (action->menu())
                next = action->menu();
            else if (i + 1 == parts.size()) {
                for (const auto& [id, a] : m_PopupActions)
                    if (a == action) {
                        command = id;
                        return true;
                    }
            }
            break;
        }
        if (!found)
            return false;
        menu = next;
    }
    return false;
}

bool ItemCommands::RunCommandByPath(const QString& path) {
    Command command;
    if (!FindCommandByPath(path, command))
        return false;
    Run(command);
    return true;
}

namespace {
/// The commands that open a view window of a fixed style on the current item, and whether the disclaimer comes
/// first.
struct ViewCommand {
    Command command;
    ViewStyle style;
    bool showInfo;
};
const ViewCommand ViewCommands[] = {
    {Command::UpdateTreeItem, ViewStyle::UpdateItem, false},
    {Command::UpdateSubTree, ViewStyle::UpdateTree, false},
    {Command::MapView, ViewStyle::Map, true},
    {Command::HistogramView, ViewStyle::Histogram, true},
    {Command::SchemeSubItems, ViewStyle::SubItemSchema, false},
    {Command::SchemeSuppliers, ViewStyle::SupplierSchema, false},
};

} // namespace

void ItemCommands::Execute(Command command, const KEL_TreeItem* item) {
    for (const ViewCommand& view : ViewCommands)
        if (view.command == command) {
            if (m_State.CheckItem(item))
                m_Host.OpenView(item, view.style, view.showInfo);
            return;
        }
    switch (command) {
    case Command::Test: KelSession::Call([] { DBG_DebugReport(); }); return;
    case Command::ExportAsciiAttribute: ExportAsciiAttribute(item); return;
    case Command::ExportAsciiGrid:
    case Command::ExportBitmap:
        // Every export first names the sources of the data, unless the user has hidden that page.
        m_Host.ShowDataSourceReference();
        m_Host.RunDialogCommand(command, item);
        return;
    case Command::EditConfigSource: m_Host.OpenSourcePosition(SourceName(item)); return;
    case Command::Invalidate: KelSession::Call([&] { KEL_TreeItem_Invalidate(item); }); return;
    case Command::Copy: m_State.SetCopiedItem(item); return;
    case Command::Paste: Paste(item); return;
    case Command::Delete: Delete(item); return;
    case Command::DefaultView:
        if (m_State.CheckItem(item))
            ShowDefaultView(item);
        return;
    case Command::TableView:
        // A container shows the table of its attributes where the viewer allows it.
        if (m_State.CheckItem(item))
            m_Host.OpenView(item,
                            CanUseStyle(item, ViewStyle::ContainerTable) ? ViewStyle::ContainerTable : ViewStyle::Table,
                            true);
        return;
    case Command::LinegraphView:
    case Command::ScatterplotView: m_State.CheckItem(item); return;
    case Command::SchemeExpression: return; // has no view of its own
    case Command::EditDefinition: EditDefinition(item); return;
    case Command::EditClassification: EditPalette(ClassificationAtOrBelow(item), nullptr); return;
    case Command::InsertClassification: EditPalette(nullptr, item); return;
    default: m_Host.RunDialogCommand(command, item); return;
    }
}

void ItemCommands::EditDefinition(const KEL_TreeItem* item) {
    if (!IsPaletteItem(item)) {
        m_Host.RunDialogCommand(Command::EditDefinition, item);
        return;
    }
    const KEL_TreeItem* edited = m_Host.OpenPaletteEditor(item, nullptr);
    if (edited && IsClassification(item))
        m_Host.RevealItem(edited);
}

void ItemCommands::EditPalette(const KEL_TreeItem* classification, const KEL_TreeItem* themeItem) {
    if (const KEL_TreeItem* edited = m_Host.OpenPaletteEditor(classification, themeItem))
        m_Host.RevealItem(edited);
}

void ItemCommands::ShowDefaultView(const KEL_TreeItem* item) {
    if (m_Host.ActiveViewCanContain(item)) {
        m_Host.AddToActiveView(item);
        return;
    }
    auto style = ViewStyle(KelSession::Call([&] { return VWR_GetDefaultViewStyle(item); }) & KEL_VWR_STYLE_MASK);
    switch (style) {
    case ViewStyle::Map:
    case ViewStyle::Table:
    case ViewStyle::ContainerTable:
    case ViewStyle::Histogram:
    case ViewStyle::Classification:
    case ViewStyle::Palette: m_Host.OpenView(item, style, true); return;
    default:
        // Styles without a view window (a calculated item, a plain container) open nothing.
        return;
    }
}

void ItemCommands::Paste(const KEL_TreeItem* item) {
    const KEL_TreeItem* copied = m_State.CopiedItem();
    if (!copied || !item)
        return;
    // The copy of an item onto one of the same name would take that item over: its rule, units and properties
    // would become the copied item's without a word. The paste is refused and the item stays as it is.
    const QString copiedName = KelSession::Name(copied);
    if (FindSubItem(item, copiedName)) {
        ShowUserMessage(QStringLiteral("Treeitem \"") + copiedName + QStringLiteral("\" already exists in \"") +
                        KelSession::FullName(item) +
                        QStringLiteral("\".\r\nPaste it into another item, or delete that one first."));
        return;
    }
    QByteArray name = copiedName.toUtf8();
    const KEL_TreeItem* copy =
        KelSession::Call([&] { return KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(item), copied, name.constData()); });
    if (copy)
        m_State.SetCurrentItem(copy);
}

void ItemCommands::Delete(const KEL_TreeItem* item) {
    const QString name = KelSession::Name(item);
    if (!m_Host.Confirm(QStringLiteral("Deleting a treeitem (with it's subitems) may result in an instable "
                                       "configuration.\r\nAre you sure you want to delete \"") +
                        name + QStringLiteral("\" ?")))
        return;
    const KEL_TreeItem* parent = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); });
    if (!parent) {
        ShowUserMessage(QStringLiteral("The treeitem you are trying to delete is the root of the configuration.\r\n"
                                       "You cannot delete this treeitem.\r\nTry closing the configuration."));
        return;
    }
    m_State.SetCurrentItem(parent);
    KelSession::Call([&] { KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(item)); });
    // Only a direct sub-item of that name tells that the item stayed; an ancestor's item of that name does not.
    // The item is kept before the user is told: a page or view that still holds it may let go of it while the
    // message is on the screen, which would delete it under the pointer.
    if (const KEL_TreeItem* left = FindSubItem(parent, name)) {
        KelSession::Call([&] { KEL_TreeItem_ReSetAutoDelete(const_cast<KEL_TreeItem*>(left)); });
        ShowUserMessage(QStringLiteral("Treeitem \"") + name +
                        QStringLiteral("\" (or one of its subitems) has other items referring to it.\r\nYou must "
                                       "delete those items before you can delete \"") +
                        name + QStringLiteral("\"."));
    }
}

void ItemCommands::ExportAsciiAttribute(const KEL_TreeItem* item) {
    m_Host.ShowDataSourceReference();
    const QString folder = m_Host.ResultsFolder();
    const QString name = KelSession::Name(item);
    const QString initial = folder + QLatin1Char('/') + name + QStringLiteral(".txt");
    KelSession::Call([&] { KEL_MakeDirsForFile(initial.toUtf8().constData()); });
    const QString current = QDir::currentPath();
    QString file = m_Host.AskExportFile(QStringLiteral("Export Ascii Attribute: ") + name, initial);
    QDir::setCurrent(current);
    if (file.isEmpty())
        return;
    QString problem = WriteAttributeTable(item, file, m_Settings.IsAdminMode());
    if (!problem.isEmpty())
        ShowUserMessage(problem);
}

} // namespace kel
