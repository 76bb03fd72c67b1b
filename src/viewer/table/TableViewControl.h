// A table view: a header row of column captions over the scrolled table, and the view object that holds it.
#pragma once

#include "viewer/scene/DataView.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/TableControl.h"
#include "viewer/themes/Palette.h"

namespace kel {

/// The caption of one column; editing it renames the attribute.
class ColumnHeaderControl : public EditableTextControl {
public:
    ColumnHeaderControl(GraphicObject* owner, DataItemColumn* column);
    DataItemColumn* GetColumn() const { return m_Column; }
    void SetColumn(DataItemColumn* column);
    void ShowCaption();

    SharedStr GetOrgText(UInt32 record) const override;
    void SetOrgText(UInt32 record, const SharedStr& text) override;
    bool MouseEvent(EventInfo& event) override;
    void FillMenu(MenuData& menu) override;

private:
    DataItemColumn* m_Column;
};

/// One header per column, sized and marked like its column.
class TableHeaderControl : public GraphicContainer<MovableObject> {
public:
    static constexpr int c_Height = 24;
    TableHeaderControl(GraphicObject* owner, TableControl* table);
    ColumnHeaderControl* GetHeader(SizeT i) const { return static_cast<ColumnHeaderControl*>(GetEntry(i)); }
    bool MouseEvent(EventInfo& event) override;
    void DoUpdateView() override;
    /// A caption that changed while its column stayed, such as an edited label, shows at once.
    void FollowCaptions();
    UInt32 GetBkColor() const override { return MakeStoredColor(240, 240, 240); }

private:
    TableControl* m_Table;
};

class TableViewControl : public GraphicContainer<MovableObject> {
public:
    explicit TableViewControl(GraphicObject* owner, DataView* view = nullptr);
    ~TableViewControl() override;

    DataView* GetDataView() const override { return m_View ? m_View : GraphicObject::GetDataView(); }
    TableControl* GetTable() const { return m_Table; }
    void SetTableControl(std::unique_ptr<TableControl> table);
    TableHeaderControl* GetHeader() const { return m_Header; }
    ScrollPort& GetTablePort() const { return *m_TablePort; }
    ScrollPort& GetHeaderPort() const { return *m_HeaderPort; }
    /// The table changed its columns or their selection: the header follows at the next update.
    void OnTableChanged();
    /// The table's record count becomes the caption of the view, when this control is the view's own contents:
    /// a table inside another view (the palette editor's) leaves that view its caption.
    void UpdateStatusText() const;

    void SetClientRect(const QRect& rect) override;
    bool MouseEvent(EventInfo& event) override;
    /// Beside the table's rows, such as in a table that has none, the menu tells why the table failed.
    void FillMenu(MenuData& menu) override;
    void Arrange();
    bool OnKeyDown(UInt32 key) override;
    bool UsesKey(UInt32 key) const override;
    bool OnCommand(ToolButtonID id) override;
    CommandState GetCommandState(ToolButtonID id) const override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    void DoUpdateView() override;
    /// Header above table, both as wide as the wider.
    QSize GetExtent() const;

private:
    void SyncHeaderScroll();

    DataView* m_View;
    ScrollPort* m_HeaderPort;
    ScrollPort* m_TablePort;
    TableHeaderControl* m_Header = nullptr;
    TableControl* m_Table = nullptr;
    bool m_HeaderStale = true;
    /// The caption that the view's window was last given; a view made before its window had a caption to give
    /// sends it at its first update.
    mutable QString m_SentCaption;
};

/// The contents of a table view: a view control with a table of its own.
class DefaultTableViewControl : public TableViewControl {
public:
    explicit DefaultTableViewControl(DataView* view);
};

/// Rows that a wheel delta moves the cursor: up for positive deltas; a delta begun moves a whole row, so 121 moves
/// two.
int WheelRows(int delta);

/// The rows of a table's wheel events. A delta of a notch or more moves the rows that `WheelRows` gives for it
/// with what is pending; smaller deltas, as a touchpad sends them, are pending until they add up to a notch, and
/// a turn the other way drops what was pending.
class WheelRowSteps {
public:
    int Rows(int delta);

private:
    int m_Pending = 0;
};

/// The view of styles 1 and 7.
class TableDataView : public DataView {
public:
    TableDataView(TreeItem* context, bool store);
    TableViewControl& GetViewControl() const;
    TableControl& GetTable() const { return *GetViewControl().GetTable(); }
    bool CanContain(const AbstrDataItem* item) const override;
    bool AddItem(const AbstrDataItem* item) override;
    /// A container too: it shows the data items directly below it whose domain is the table's, or, in a table
    /// without columns, the first domain found among them.
    bool CanContainItem(const TreeItem* item) const;
    /// Adds the id column to a table without columns and a column for each data item that the item stands for;
    /// "Cannot be represented in this view" when there is none.
    bool AddTreeItem(const TreeItem* item);

protected:
    bool OnWheelDelta(QPoint point, int delta) override;

private:
    WheelRowSteps m_WheelSteps;
};
/// Whether views include hidden items.
bool TableAdminMode();
void SetTableAdminMode(bool on);

} // namespace kel
