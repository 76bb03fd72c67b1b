// The body of a table: columns side by side over one domain, the rows shown and their order, the selection of
// cells with its cursor, the keyboard and the table-wide commands.
#pragma once

#include "core/objects/SharedPtr.h"
#include "viewer/table/CaretRange.h"
#include "viewer/table/DataItemColumn.h"

#include <string>
#include <vector>

namespace kel {

class AbstrUnit;
class TableViewControl;

/// Called with (item, action, record, x, y, add to history, is address) when the cursor shows another element.
using TableViewActionFunc = void (*)(const TreeItem* item, const char* action, Int32 record, Int32 x, Int32 y,
                                     Int32 history, Int32 isAddress);
void SetTableViewActionFunc(TableViewActionFunc func);

/// Whether the unit's count comes from storage or a calculation, so that it may not be split, merged or set.
/// Unlike values, a calculated count is derived even where the configuration gave a range: the unit's rule
/// would give it back.
bool IsDerivedCardinality(const AbstrUnit* unit);

/// The place below "ViewData" of the view's container that stands for the item's ultimate source, made when
/// missing: the home of the items that views calculate for it.
TreeItem* GetContainedItemFor(DataView* view, const TreeItem* item);

class TableControl : public GraphicContainer<MovableObject> {
public:
    static constexpr int c_Spacing = 1;
    /// Rows that Page Up and Page Down move.
    static constexpr UInt32 c_PageRows = 10;

    explicit TableControl(GraphicObject* owner);
    ~TableControl() override;

    const AbstrUnit* GetDomain() const { return m_Domain; }
    void SetDomain(const AbstrUnit* domain);
    void SetViewControl(TableViewControl* control) { m_ViewControl = control; }
    TableViewControl* GetViewControl() const { return m_ViewControl; }
    DataItemColumn* GetColumn(SizeT i) const { return static_cast<DataItemColumn*>(GetEntry(i)); }

    // Columns.
    /// The calculated "id" item of the unit's source, whose values name the elements: none for a Void unit.
    const AbstrDataItem* CreateIdAttr(const AbstrUnit* unit) const;
    void AddIdColumn(const AbstrUnit* domain);
    /// A column for a data item, or for each data item of a container whose domain fits the table's; one that
    /// failed gets none. Answers the first that failed, or none.
    const AbstrDataItem* AddColumnsFor(const TreeItem* item, bool includeHidden);
    /// Connects a new column to the table's domain and puts it at the position (at the end for none).
    DataItemColumn* InsertColumn(std::unique_ptr<DataItemColumn> column, SizeT position = c_NoPos);
    void RemoveColumn(DataItemColumn* column);
    /// What an add of columns changes: their number, the domain, and the view data items held for them.
    struct Extent {
        SizeT columns;
        const AbstrUnit* domain;
        std::size_t viewData;
    };
    Extent GetExtent() const { return {NrEntries(), m_Domain, m_UsedViewData.size()}; }
    /// Gives the table back the extent it had, for an add that was refused: the columns added since go, and so do
    /// the view data items held for them; the stored columns are left as they are.
    void TakeBack(const Extent& before);
    bool CanAddItem(const TreeItem* item, bool includeHidden) const;
    void OnEntriesChanged() override;
    void SetCellSizes(int size);
    /// Adds what the table's host offers for a column to the column's menu.
    virtual void FillColumnMenu(MenuData&, DataItemColumn&) {}

    // Rows.
    UInt32 NrRows() const { return m_NrRows; }
    /// The element shown in a view row; none for none or a row beyond the rows.
    UInt32 GetRecordIndex(UInt32 row) const;
    /// The row that shows an element; none when it is not shown.
    UInt32 GetRowIndex(UInt32 element) const;
    void UpdateRows();
    /// Follows changes made elsewhere: another count of the domain (a split, a merge, a new classification), new
    /// values of the sort or selection attribute rebuild the rows; new values of what the cells show draw them
    /// anew. Answers whether the rows were rebuilt.
    bool FollowData();
    bool IsFlipped() const { return m_Flip; }
    bool IsSorted() const { return m_SortAttr != nullptr; }
    /// The calculated "Index" item that orders the rows; null while they stand in element order.
    const AbstrDataItem* GetSortAttr() const { return m_SortAttr; }
    /// The "Index" item that lists the elements in the order of the attribute's values, calculated by
    /// "direct_index" of the attribute's source; none without an attribute.
    const AbstrDataItem* CreateIndexAttr(const AbstrDataItem* attr) const;
    /// Orders the rows by the attribute's values, in reverse when descending; none is element order.
    void SortOnAttr(const AbstrDataItem* attr, bool descending);
    void SetUnsortable(bool on) { m_Unsortable = on; }
    bool IsUnsortable() const { return m_Unsortable; }
    bool CanShowSelectedOnly() const override;
    QString GetStatusText() const;
    void UpdateStatusText() const;

    // Selection and cursor.
    const CaretRange& RowRange() const { return m_Rows; }
    const CaretRange& ColRange() const { return m_Cols; }
    /// Whether the last load left stored columns out, whose lines the table keeps in their place.
    bool HasLeftOutColumns() const { return !m_LeftOutColumns.empty(); }
    DataItemColumn* GetCursorColumn() const;
    void SetCursorRow(UInt32 row, bool notify);
    void SetCursorCell(UInt32 row, UInt32 column, bool notify = true);
    void GoToRecord(UInt32 element);
    void MoveUp(UInt32 n, bool extend);
    void MoveDown(UInt32 n, bool extend);
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void GoHome(bool extend);
    void GoEnd(bool extend);
    void GoToFirstSelected();
    void SetAllSelected(bool on);
    void SelectMarkedRows(UInt32 modifiers);
    bool IsElementSelected(UInt32 element) const;
    /// The selection attribute of the domain, shared with the other views under the same parent.
    AbstrDataItem* GetSelectionAttr(bool create) const;

    // Commands.
    /// The captions and the rows as semicolon-delimited text; a field that holds a semicolon, a line break or a
    /// double quote stands between double quotes.
    QString CopyAsText() const;
    void SplitSelectedRows();
    void MergeSelectedRows();
    /// Gives the domain `count` elements. With fewer, the values of its attributes stay with the elements that
    /// stay, as when the last ones are merged away; attributes of a rule follow their rules.
    void SetDomainCount(SizeT count);
    /// Refuses a domain whose count comes from storage or a calculation: "Cannot change a derived cardinality".
    void CheckDerivedCardinality() const;

    QRect GetAbsDeviceRect() const override { return MovableObject::GetAbsDeviceRect(); }
    bool MouseEvent(EventInfo& event) override;
    bool OnKeyDown(UInt32 key) override;
    bool OnCommand(ToolButtonID id) override;
    CommandState GetCommandState(ToolButtonID id) const override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    void DoUpdateView() override;
    UInt32 GetBkColor() const override { return 0x00808080; }
    /// The gaps between columns, where the table shows.
    void DrawBackground(GraphDrawer& drawer) override;
    /// The size of all columns and rows.
    QSize FullSize() const;

    /// Runs a change of the ranges; on a failure the old ranges come back.
    template <typename F>
    void ChangeSelection(bool notify, F&& change) {
        const CaretRange rows = m_Rows, cols = m_Cols;
        try {
            change();
        } catch (...) {
            m_Rows = rows;
            m_Cols = cols;
            throw;
        }
        ApplySelectionChange(rows, cols, notify);
    }

protected:
    /// The cursor's element became the focus of the table's domain (none: c_NoPos); a derived table may pass it on.
    virtual void OnFocusWritten(UInt32) const {}
    /// An item that the table calculates in the view's data (its id column, a legend's counts): it goes with the last
    /// table that uses it, once the user closed the view, and with it its hold on the items that its rule names.
    void UseViewDataItem(const AbstrDataItem* item) const;

private:
    mutable std::vector<SharedPtr<const AbstrDataItem>> m_UsedViewData;

    /// Why the domain has no count: its failure, or that it was never given one.
    QString DomainFailure() const;
    /// The rows of the domain, ordered and filtered; a failure to order or filter them leaves them in element
    /// order, fails the table and, with `raise`, goes on to the caller once the rows are laid out.
    void BuildRows(bool raise);
    /// The rows in the order of the sort index and, with show selected only, those of the selected elements.
    void OrderAndFilterRows(UInt32 n);
    /// Keeps of the rows those of selected elements, in the order of the rows.
    void KeepSelectedRows(const AbstrDataItem* selected, UInt32 n);
    void ApplySelectionChange(const CaretRange& oldRows, const CaretRange& oldCols, bool notify);
    QRegion SelectionRegion(const CaretRange& rows, const CaretRange& cols) const;
    UInt32 FirstDataColumn(bool fromEnd) const;
    void Layout();
    void WriteFocus(UInt32 element) const;
    void SyncRanges(TreeItem* context, bool store);
    void SyncSort(TreeItem* context, bool store);
    /// Why a stored column cannot come back into the table; empty when it can, or when it names nothing at all.
    std::string WhyLeftOut(const DataItemColumn& column) const;
    void ClampRanges();
    /// What the rows were built from: the domain's count and the change stamps of the attributes that order and
    /// filter them.
    std::vector<UInt64> RowsStamp() const;
    /// The change stamps of the attributes that the cells show.
    std::vector<UInt64> CellsStamp() const;
    void CheckElementOrder(const char* operation) const;
    /// The sort follows its attribute under the name it has now.
    void FollowRenamedSort();
    /// Splits (shift > 0) or merges (shift < 0) elements of the domain at the position, with its attributes.
    void ChangeDomainCount(UInt32 position, Int32 shift);

    const AbstrUnit* m_Domain = nullptr;
    const AbstrDataItem* m_SortAttr = nullptr;
    /// The attribute that a sort made here orders by; its index, whose rule names it, is made again when the
    /// attribute or a container above it gets another name.
    SharedPtr<const AbstrDataItem> m_SortOn;
    bool m_Flip = false;
    /// The rows could not be put in order: they stand in element order, not flipped.
    bool m_Unordered = false;
    bool m_Unsortable = false;
    UInt32 m_NrRows = 0;
    /// Row position to element position; empty while rows are elements in order.
    std::vector<UInt32> m_RowMap;
    /// Element position to row position, none for an element not shown; empty with the row map.
    std::vector<UInt32> m_RowOf;
    std::vector<UInt64> m_RowsStamp, m_CellsStamp;
    TableViewControl* m_ViewControl = nullptr;
    CaretRange m_Rows, m_Cols;
    bool m_InLayout = false;
    /// The numbers of the stored columns that the last load left out: their stored lines are kept, and the
    /// other columns are stored past them.
    std::vector<UInt32> m_LeftOutColumns;
};

} // namespace kel
