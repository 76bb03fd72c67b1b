// A list from which the user picks objects, mostly tree items: one table of columns (title, width, cell text)
// behind a sort and filter proxy. Sorting compares numbers as numbers; a filter keeps the rows whose cell in one
// column holds a text.
#pragma once

#include "tree/api/Tree.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QStatusBar;
class QTreeView;

namespace kel {

/// A column: its title, its width in pixels and the text of its cell for a row's object.
struct PickColumn {
    QString title;
    int width = 100;
    std::function<QString(const QVariant& object)> cell;
};

/// Orders two cell texts: equal texts are equal; two numbers compare as numbers; a number sorts after any text;
/// other texts compare by their character codes. Answers -1, 0 or 1.
int CompareTexts(const QString& a, const QString& b);

/// The columns of tree items (the object holds a `const KEL_TreeItem*`).
PickColumn FullNameColumn();
PickColumn NameColumn();
PickColumn DomainUnitColumn();
PickColumn ValuesUnitColumn();
PickColumn NrElementsColumn();
PickColumn RangeColumn();
PickColumn ValueTypeColumn();
PickColumn MetricColumn();
PickColumn ProjectionColumn();
PickColumn FormatColumn();
/// The object of a row for a tree item.
QVariant ItemObject(const KEL_TreeItem* item);
const KEL_TreeItem* ObjectItem(const QVariant& object);

/// The rows and their cell texts, taken once when a row is added.
class PickListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void AddColumn(PickColumn column);
    const PickColumn& Column(int column) const { return m_Columns[column]; }
    /// Appends a row; answers its row number.
    int AddObject(const QVariant& object);
    const QVariant& Object(int row) const { return m_Rows[row].object; }
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QVariant object;
        QStringList texts;
    };
    QList<PickColumn> m_Columns;
    QList<Row> m_Rows;
};

/// Sorts with CompareTexts and keeps the rows whose cell in the filter column holds the filter text, in any case.
class PickListProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFilter(int column, const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_FilterColumn = -1;
    QString m_FilterText;
};

/// The list with its header commands: a click on a header sorts (again: the other way), a right click offers
/// "Set filter"; a double click confirms the selection.
class TreeItemPickList : public QWidget {
    Q_OBJECT
public:
    explicit TreeItemPickList(QWidget* parent = nullptr);

    void AddColumn(PickColumn column);
    void AddItem(const QVariant& object, bool select);
    /// Adds every object, selecting the one equal to `selected`.
    void AddItems(const QList<QVariant>& objects, const QVariant& selected = {});
    void SetMultiSelect(bool multi);
    /// Takes every row away, and any filter's remembered selection.
    void Clear();

    int SelCount() const;
    /// The object of the first selected row; invalid without a selection.
    QVariant FirstSelected() const;
    /// The object of the i-th selected row, in list order; raises std::out_of_range "Index out of range.".
    QVariant Selected(int i) const;
    /// The number of rows shown (those the filter lets through).
    int RowCount() const;
    /// Deselects the row shown at `row` when it is selected and answers its object; an invalid value when the row
    /// was not selected.
    QVariant TakeSelectedRow(int row);

    /// Asked for each selected object, in order, when a choice is confirmed; the first refusal ends the asking.
    using CheckItem = std::function<bool(const QVariant& object)>;
    void SetCheckItem(CheckItem check) { m_CheckItem = std::move(check); }
    bool ConfirmSelection() const;

    /// Filters on the column's text; an empty text shows every row with the selection it had before the first
    /// filter was set.
    void ApplyFilter(int column, const QString& text);
    /// Sorts on the column as a header click does.
    void SortOn(int column);

    QTreeView* View() const { return m_View; }
    QString StatusText() const;
    int ColumnsWidth() const;

signals:
    void confirmed();
    void selectionChanged();

private:
    void AskFilter(int column);
    std::set<int> SelectedSourceRows() const;
    void SelectSourceRows(const std::set<int>& rows);

    PickListModel* m_Model = nullptr;
    PickListProxy* m_Proxy = nullptr;
    QTreeView* m_View = nullptr;
    QStatusBar* m_Status = nullptr;
    QLabel* m_StatusText = nullptr;
    CheckItem m_CheckItem;
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
    /// The selection when the first filter was set; restored when the filter is cleared.
    std::optional<std::set<int>> m_FilterSelection;
};

/// Widens the dialog that holds the list by what the list's columns and a scroll bar need beyond the list's client
/// width; call it before the dialog shows, with its layout in place.
void FitWidthToColumns(QWidget* dialog, TreeItemPickList* list);

/// The modal "Select" dialog around a pick list, with an optional "New" button.
class PickListDialog : public QDialog {
    Q_OBJECT
public:
    explicit PickListDialog(QWidget* parent = nullptr);
    ~PickListDialog() override;

    void AddColumn(PickColumn column) { m_List->AddColumn(std::move(column)); }
    void AddItems(const QList<QVariant>& objects, const QVariant& selected = {}) {
        m_List->AddItems(objects, selected);
    }
    void SetMultiSelect(bool multi) { m_List->SetMultiSelect(multi); }
    /// Makes a new object; answers it, or an invalid value when none was made. "New" shows only with a handler.
    using NewItemHandler = std::function<QVariant()>;
    void SetNewItemHandler(NewItemHandler handler);
    void SetCheckItem(TreeItemPickList::CheckItem check) { m_List->SetCheckItem(std::move(check)); }

    /// Widens the dialog to show every column, then shows it; answers whether the user chose.
    bool Execute();
    QVariant SelectedItem() const { return m_List->FirstSelected(); }

    TreeItemPickList* List() const { return m_List; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* NewButton() const { return m_New; }
    QPushButton* CancelButton() const { return m_Cancel; }
    void FitWidth();

private:
    void Confirm();

    TreeItemPickList* m_List = nullptr;
    QPushButton *m_New = nullptr, *m_Ok = nullptr, *m_Cancel = nullptr;
    NewItemHandler m_NewItem;
};

} // namespace kel
