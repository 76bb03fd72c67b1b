// "Export Ascii Grid": the grid data items of a container as ESRI ASCII grid files, one file per item (a folder
// tree for several), optionally through a base grid that maps a table's values onto a grid.
#pragma once

#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kel {

class ClientSettings;
class PickListDialog;
struct PickColumn;
class ClientState;
class Configuration;

/// Makes a fresh scratch container for one export; null when none can be made.
using ScratchMaker = std::function<KEL_TreeItem*()>;
/// The scratch containers that the desktop program keeps for dialogs, made here when no other maker is given.
ScratchMaker DefaultScratchMaker(const KEL_TreeItem* root);

class AsciiGridExport : public QDialog {
    Q_OBJECT
public:
    AsciiGridExport(const KEL_TreeItem* container, Configuration& config, ClientState& state,
                    const ClientSettings& settings, ScratchMaker scratch, QWidget* owner = nullptr);
    ~AsciiGridExport() override;

    /// The items that the export writes, in walk order.
    std::vector<const KEL_TreeItem*> ExportedItems() const;
    /// The file of an item: the container's name for the container, else its parent's file, "/" and its name.
    QString FileNameOf(const KEL_TreeItem* item) const;
    bool WritesFolder() const { return m_Folder; }

    QCheckBox* UseBaseGrid() const { return m_UseBaseGrid; }
    QListWidget* Domains() const { return m_Domains; }
    QLabel* ExportBothLabel() const { return m_ExportBothLabel; }
    QComboBox* BaseGrid() const { return m_BaseGrid; }
    QLineEdit* FileEdit() const { return m_File; }
    QPushButton* ShowExports() const { return m_ShowExports; }
    QPushButton* OkButton() const { return m_Ok; }

private:
    void Walk(const std::function<bool(const KEL_TreeItem*)>& visit) const;
    bool IsExportable(const KEL_TreeItem* item) const;
    bool IsSelected(const KEL_TreeItem* item) const;
    bool IsExported(const KEL_TreeItem* item) const;
    void OnUseBaseGrid();
    void OnDomain();
    void OnExportBoth();
    void FixFileName();
    /// The column of an item's export file.
    PickColumn FileNameColumn() const;
    /// The "Export list" of the items with their files; it informs only, so its one button reads "OK".
    std::unique_ptr<PickListDialog> MakeExportList(const std::vector<const KEL_TreeItem*>& items);
    void ShowExportList();
    void Export();

    static constexpr int ExportListWidth = 900;

    const KEL_TreeItem* m_Container;
    Configuration& m_Config;
    ClientState& m_State;
    const ClientSettings& m_Settings;
    ScratchMaker m_Scratch;
    std::vector<const KEL_TreeItem*> m_GridDomains, m_VatDomains;
    bool m_Updating = false;
    bool m_Folder = true;

    QLabel* m_SubTitle;
    QCheckBox* m_UseBaseGrid;
    QLabel* m_DomainLabel;
    QListWidget* m_Domains;
    QCheckBox* m_ExportBoth;
    QLabel* m_ExportBothLabel;
    QLabel* m_BaseGridLabel;
    QComboBox* m_BaseGrid;
    QLineEdit* m_File;
    QPushButton* m_ShowExports;
    QPushButton* m_Ok;
};

} // namespace kel
