// "Insert External Datalink": links an external storage into the item tree: an ESRI ASCII grid, a shapefile, a
// dBase table, an ODBC database, or one table of a database already linked. Before it creates anything it opens
// the storage on probe items to learn what is in it, so that it offers only units whose size fits.
#pragma once

#include "client/app/KelSession.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/SourceTexts.h"
#include "tree/api/Tree.h"

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <map>

class QCheckBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QMenu;
class QTabBar;
class QTreeWidget;

namespace kel {

class ClientState;
class ErrorWatch;
class Configuration;

class SourceDataWizard : public QDialog {
    Q_OBJECT
public:
    enum class Kind { AsciiGrid = 0, Shapefile, Dbf, OdbcDatabase, OdbcTable };
    /// Makes the fresh temporary container under which a probe lives.
    using ScratchMaker = std::function<KEL_TreeItem*()>;

    SourceDataWizard(Kind kind, const KEL_TreeItem* parent, Configuration& config, ClientState& state,
                     ScratchMaker scratch, QWidget* owner = nullptr);
    ~SourceDataWizard() override;

    void PresetName(const QString& name);
    /// The dBase table of a linked shapefile: its select button goes, and a key column must be chosen.
    void PresetDbfFile(const QString& path);
    /// The domain of the table: its browse button goes while it is set.
    void PresetDomainUnit(const KEL_TreeItem* unit);
    /// Lists the database's tables (for a table of a database) and shows the wizard; true when it closed with OK.
    bool Execute();
    /// Prepares the wizard as Execute does, without showing it modally.
    void Start();

    /// The first failing condition of the page; empty when "&Ok" may be pressed.
    QString Reason() const;
    const KEL_TreeItem* Result() const { return m_Result; }
    /// The data item of the key column of a preset dBase table.
    const KEL_TreeItem* KeyItem() const { return m_Key; }
    Kind WizardKind() const { return m_Kind; }

    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* LabelEdit() const { return m_Label; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    /// The file, or for a database the DSN or connection string.
    QLineEdit* FileEdit() const { return m_File; }
    QPushButton* FileButton() const { return m_FileButton; }
    PickField* DomainField() const { return m_Domain; }
    PickField* ValuesField() const { return m_Values; }
    QCheckBox* UseAttribute() const { return m_UseAttribute; }
    PickField* AttributeField() const { return m_Attribute; }
    QTreeWidget* Available() const { return m_Available; }
    QTreeWidget* Configured() const { return m_Configured; }
    QPushButton* AddButton() const { return m_Add; }
    QPushButton* RemoveButton() const { return m_Remove; }
    QTabBar* TableTypes() const { return m_TableTypes; }
    QListWidget* Tables() const { return m_Tables; }
    QPushButton* OkButton() const { return m_Ok; }
    /// The menu of a configured row: "Set as key", or the sort clause commands of a database table.
    QMenu* RowMenu(int row);

private:
    void BuildNameFields();
    /// The storage field of a page with its "..." button, which opens the file dialog of the title and filter.
    void AddStorageRow(QFormLayout* form, const QString& caption, const QString& title, const QString& filter);
    WizardPage BuildAsciiGridPage();
    WizardPage BuildShapefilePage();
    WizardPage BuildDbfPage();
    WizardPage BuildOdbcDatabasePage();
    WizardPage BuildOdbcTablePage();
    QWidget* BuildColumnLists(QFormLayout* form, const QStringList& configuredTitles);

    void OnStorageChanged();
    void ProbeAsciiGrid();
    void ProbeShapefile();
    void ProbeDbf();
    void ProbeDatabase();
    void ListTables();
    void ShowTablesOfType(int tab);
    void OnTableSelected();

    PickField::Offer UnitOffer(const std::vector<const KEL_ValueClass*>& types, bool geography,
                               std::vector<PickColumn> columns, int64_t count = -1) const;
    /// Opens the unit wizard on the first unit container (or the target) and answers the unit that it made.
    const KEL_TreeItem* NewUnit(uint16_t allowedTypes, int startType, const KEL_TreeItem* target = nullptr,
                                int64_t count = -1, bool mapDialog = false);
    /// The domain offer of a table page: units of about `offered` elements, or a new one of `made` elements.
    PickField::Offer TableDomainOffer(int64_t offered, int64_t made);
    PickField::Offer TableDomainOffer(int64_t count) { return TableDomainOffer(count, count); }
    /// Why a table page cannot finish yet: no domain unit, or no columns chosen; empty when it can.
    QString TableColumnsReason() const;
    void AddColumn();
    void RemoveColumn();
    void ResetColumns();
    void RefreshSortTexts();
    QString StorageName() const;
    /// The file that the typed storage name stands for, as the created item will resolve it.
    QString ResolvedFile() const;
    void SetCredentials(const KEL_TreeItem* item) const;

    /// The container named by the name fields under the parent; null (with the error shown) when refused.
    KEL_TreeItem* MakeContainer(const KEL_TreeItem* parent);
    /// Whether the commit stands: when the library refused part of it, the reason shows, the items it made go again
    /// and the wizard stays open, so that the modeller can correct them and try again.
    bool Settle(const ErrorWatch& watch, bool whole, std::initializer_list<KEL_TreeItem*> made);
    bool CommitAsciiGrid();
    bool CommitShapefile();
    bool CommitDbf();
    bool CommitOdbcDatabase();
    bool CommitOdbcTable();
    /// One data item per configured column, with the domain and the column's values unit, in list order.
    bool MakeColumnItems(KEL_TreeItem* table);
    void Validate();
    void Commit();

    Kind m_Kind;
    ItemRef m_Parent;
    Configuration& m_Config;
    ClientState& m_State;
    ScratchMaker m_Scratch;
    const KEL_TreeItem* m_Result = nullptr;
    const KEL_TreeItem* m_Key = nullptr;
    /// The element count that the storage holds; -1 while unknown.
    int64_t m_Count = -1;
    ShapeKind m_ShapeKind = ShapeKind::Unknown;
    bool m_HasTables = false;
    bool m_DbfPreset = false;
    /// The container of the table list of a database, deleted with the wizard or when the list is rebuilt.
    KEL_TreeItem* m_TableScratch = nullptr;
    std::vector<const KEL_TreeItem*> m_ListedTables;
    /// The lower-case value type of each column, to put a column back into the available list.
    std::map<QString, QString> m_ColumnTypes;
    SortClause m_Sort;
    WizardPage m_Page;

    QLineEdit* m_Name = nullptr;
    QLineEdit* m_Label = nullptr;
    QLineEdit* m_Description = nullptr;
    QLineEdit* m_File = nullptr;
    QPushButton* m_FileButton = nullptr;
    PickField* m_Domain = nullptr;
    PickField* m_Values = nullptr;
    QCheckBox* m_UseAttribute = nullptr;
    PickField* m_Attribute = nullptr;
    QTreeWidget* m_Available = nullptr;
    QTreeWidget* m_Configured = nullptr;
    QPushButton* m_Add = nullptr;
    QPushButton* m_Remove = nullptr;
    QTabBar* m_TableTypes = nullptr;
    QListWidget* m_Tables = nullptr;
    QLabel* m_TablesNote = nullptr;
    QPushButton* m_Ok = nullptr;
};

} // namespace kel
