// The commands on the current item. Each exists once in one table (caption in the item popup, caption in the main
// menu, shortcut, enabling rule, handler) and serves the popup menu of the item tree, the main menu and the menu
// paths of view actions. The main menu's actions hold the shortcuts; the popup's only show them.
#pragma once

#include "client/app/ItemHelpers.h"
#include "client/app/ItemMetaType.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kel {

class ClientSettings;
class ClientState;

enum class Command {
    Test,
    ExportAsciiGrid,
    ExportBitmap,
    ExportAsciiAttribute,
    EditDefinition,
    EditClassification,
    EditConfigSource,
    UpdateTreeItem,
    UpdateSubTree,
    Invalidate,
    Copy,
    Paste,
    Delete,
    DefaultView,
    MapView,
    TableView,
    HistogramView,
    LinegraphView,
    ScatterplotView,
    SchemeSubItems,
    SchemeSuppliers,
    SchemeExpression,
    InsertContainer,
    InsertDataItem,
    InsertUnit,
    LinkAsciiGrid,
    LinkDbf,
    LinkOdbcDatabase,
    LinkOdbcTable,
    LinkShapefile,
    InsertTemplate,
    InsertClassification,
};

/// What the commands need from the windows around them.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    /// Opens a view window of the style on the item (with the disclaimer first when `showInfo`).
    virtual void OpenView(const KEL_TreeItem* item, ViewStyle style, bool showInfo) = 0;
    /// Whether the active view window takes the item; AddToActiveView puts it there.
    virtual bool ActiveViewCanContain(const KEL_TreeItem* item) = 0;
    virtual void AddToActiveView(const KEL_TreeItem* item) = 0;
    /// Whether the histogram frame accepts the item.
    virtual bool CanShowHistogram(const KEL_TreeItem* item) = 0;
    /// Opens the position ("file(line,column)") in the configured editor.
    virtual void OpenSourcePosition(const QString& position) = 0;
    /// Runs a command whose dialog lives elsewhere; false when no such dialog is connected (the entry is then
    /// disabled).
    virtual bool CanRunDialogCommand(Command command) = 0;
    virtual void RunDialogCommand(Command command, const KEL_TreeItem* item) = 0;
    /// Asks a yes/no question; tests answer it.
    virtual bool Confirm(const QString& text) = 0;
    /// Asks for the file of the attribute export; empty when cancelled.
    virtual QString AskExportFile(const QString& title, const QString& initialFile) = 0;
    /// The results folder of the loaded configuration.
    virtual QString ResultsFolder() = 0;
    /// Shows the data source reference (information window kind 1, not forced).
    virtual void ShowDataSourceReference() = 0;
    /// Opens the palette editor of the active desktop for the classification, or for the theme item (a data item
    /// or a unit) whose classification the editor finds or makes; answers the classification that it edits, null
    /// when none opened.
    virtual const KEL_TreeItem* OpenPaletteEditor(const KEL_TreeItem* classification,
                                                  const KEL_TreeItem* themeItem) = 0;
    /// Shows the item's node in the tree and selects it.
    virtual void RevealItem(const KEL_TreeItem* item) = 0;
};

class ItemCommands : public QObject {
    Q_OBJECT
public:
    ItemCommands(ClientState& state, ClientSettings& settings, CommandHost& host, QObject* parent = nullptr);
    ~ItemCommands() override;

    /// The popup menu of the item tree.
    QMenu* Popup() const { return m_Popup; }
    /// Adds the command to a main menu under its main-menu caption, with its shortcut.
    QAction* AddToMainMenu(QMenu* menu, Command command);
    /// The actions that hold the keys of the main-menu entries, for the window that holds the main menu to add:
    /// a key that several entries show runs the first of them that is enabled, and a key works also while its
    /// menu is hidden, as "&Edit" is outside the administrator mode (the tree's menu still offers Ctrl+E there).
    std::vector<QAction*> KeyActions() const;
    /// A submenu of the main menu that holds commands: it is enabled while one of its entries is.
    void FollowEntries(QMenu* submenu);
    QAction* PopupAction(Command command) const;
    QAction* MainAction(Command command) const;

    /// Computes visibility and enabling of every entry for the current item.
    void UpdateStates();
    bool IsEnabled(Command command) const;
    /// Runs the command when its entry is enabled (states are computed first); answers whether it ran.
    bool Run(Command command);
    /// Runs the popup entry of a caption path ("Pr&ocess Schemes.Sub&items" or "PROCESS SCHEMES.SUBITEMS":
    /// "&" and case do not count); false when no entry matches.
    bool RunCommandByPath(const QString& path);
    /// The command of a caption path, if one matches.
    bool FindCommandByPath(const QString& path, Command& command) const;

private:
    struct State {
        bool visible = true;
        bool enabled = false;
    };
    State Rule(Command command, const KEL_TreeItem* item) const;
    /// Whether a failure met while computing the states for the item is to be raised; see UpdateStates.
    bool MustTellStateFailure(const KEL_TreeItem* item);
    void Execute(Command command, const KEL_TreeItem* item);
    void BuildPopup();
    QAction* AddPopupEntry(QMenu* menu, Command command);
    /// Gives a main-menu action its key, or shares the key with the entry that has it already.
    void AddKey(QAction* action, Command command, QKeyCombination key);
    static void ShowKeyInCaption(QAction* action, QKeyCombination key);
    void Paste(const KEL_TreeItem* item);
    void Delete(const KEL_TreeItem* item);
    void ExportAsciiAttribute(const KEL_TreeItem* item);
    void ShowDefaultView(const KEL_TreeItem* item);
    void EditDefinition(const KEL_TreeItem* item);
    void EditPalette(const KEL_TreeItem* classification, const KEL_TreeItem* themeItem);

    ClientState& m_State;
    ClientSettings& m_Settings;
    CommandHost& m_Host;
    QMenu* m_Popup = nullptr;
    std::map<Command, QAction*> m_PopupActions;
    std::map<Command, QAction*> m_MainActions;
    struct SharedKey {
        QAction* action = nullptr;
        std::vector<Command> commands; ///< in the order of the main menu
    };
    std::map<int, SharedKey> m_SharedKeys;
    std::map<Command, State> m_States;
    /// The current item for which a failure of the states was told or passed over; null when none was since it
    /// became current.
    const KEL_TreeItem* m_StateFailureToldFor = nullptr;
    // Submenus of the popup whose visibility follows their entries.
    QMenu* m_ExportMenu = nullptr;
    QMenu* m_SchemesMenu = nullptr;
    QMenu* m_InsertMenu = nullptr;
    QMenu* m_LinkMenu = nullptr;
    std::vector<QPointer<QMenu>> m_MainSubmenus;
};

} // namespace kel
