#include "viewer/table/TableViewControl.h"
#include "viewer/scene/ItemsBefore.h"

#include "core/actors/InterestPtr.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/ViewStyles.h"

#include <string_view>
#include <vector>

namespace kel {
namespace {

bool s_AdminMode = false;
constexpr int c_WheelDelta = 120;

constexpr UInt32 c_HeaderDragStopMask = EventID::RButtonDown | EventID::CaptureChanged;

/// Drags a header onto another to move its column there: before it leftwards, after it rightwards.
class ColumnHeaderDragger : public AbstrController {
public:
    ColumnHeaderDragger(DataView* view, ColumnHeaderControl* header, TableHeaderControl* headers, QPoint press)
        : AbstrController(view, UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove), UInt32(EventID::LButtonUp),
                          c_HeaderDragStopMask),
          m_Header(header), m_Headers(headers), m_Press(press), m_Mouse(press) {
        // Where the header and its column were at the press: moving the column at the release remakes them.
        m_Frames << header->GetAbsDeviceRect();
        if (const DataItemColumn* column = header->GetColumn())
            m_Frames << column->GetAbsDeviceRect();
    }

    /// The frames of the header and its column follow the mouse; a band marks where the column will go.
    void DrawOverlay(QPainter& p) const override {
        InvertRegion(p, Frames());
        if (!m_Marker.isEmpty())
            InvertRegion(p, QRegion(m_Marker));
    }
    QRect OverlayRect() const override { return Frames().boundingRect() | m_Marker; }

protected:
    void Move(const EventInfo& e) override {
        m_Mouse = e.point;
        ColumnHeaderControl* target = TargetAt(e.point);
        m_Marker = QRect();
        if (!target || target == m_Header)
            return;
        const QRect r = target->GetAbsDeviceRect();
        const bool leftwards = target->GetColumn()->GetColumnIndex() < m_Header->GetColumn()->GetColumnIndex();
        m_Marker = leftwards
                       ? QRect(r.left(), r.top(), std::min(12, r.width()), r.height())
                       : QRect(r.right() - std::min(12, r.width()) + 1, r.top(), std::min(12, r.width()), r.height());
    }
    void Exec(const EventInfo& e) override {
        ColumnHeaderControl* target = TargetAt(e.point);
        if (!target || target == m_Header || !target->GetColumn() || !m_Header->GetColumn())
            return;
        DataItemColumn* moved = m_Header->GetColumn();
        TableControl& table = moved->GetTable();
        // The column takes the target's place: in front of it leftwards, behind it rightwards.
        const SizeT from = SizeT(moved->GetColumnIndex());
        const SizeT to = SizeT(target->GetColumn()->GetColumnIndex());
        table.MoveEntry(from, to > from ? to + 1 : to);
        // The press selected the dragged column; the selection goes along with it, not to the column that now
        // stands where it was.
        moved->SelectColumn();
    }

private:
    ColumnHeaderControl* TargetAt(QPoint p) const {
        for (SizeT i = 0; i < m_Headers->NrEntries(); ++i)
            if (m_Headers->GetHeader(i)->GetAbsDeviceRect().contains(p))
                return m_Headers->GetHeader(i);
        return nullptr;
    }
    QRegion Frames() const {
        QRegion frames;
        for (const QRect& r : m_Frames)
            frames |= FrameCaretRegion(r, m_Press, m_Mouse);
        return frames;
    }
    ColumnHeaderControl* m_Header;
    TableHeaderControl* m_Headers;
    QList<QRect> m_Frames;
    QPoint m_Press, m_Mouse;
    QRect m_Marker;
};

} // namespace

int WheelRows(int delta) {
    if (delta > 0)
        return (delta - 1) / c_WheelDelta + 1;
    if (delta < 0)
        return -(1 - (delta + 1) / c_WheelDelta);
    return 0;
}

int WheelRowSteps::Rows(int delta) {
    if ((delta > 0 && m_Pending < 0) || (delta < 0 && m_Pending > 0))
        m_Pending = 0;
    m_Pending += delta;
    if (m_Pending > -c_WheelDelta && m_Pending < c_WheelDelta)
        return 0;
    const int rows = WheelRows(m_Pending);
    m_Pending = 0;
    return rows;
}

bool TableAdminMode() {
    return s_AdminMode;
}
void SetTableAdminMode(bool on) {
    s_AdminMode = on;
}

// ---- headers

ColumnHeaderControl::ColumnHeaderControl(GraphicObject* owner, DataItemColumn* column)
    : EditableTextControl(owner, 120, 20, "Uninitialized"), m_Column(column) {
    SetBorder(true);
}

void ColumnHeaderControl::SetColumn(DataItemColumn* column) {
    m_Column = column;
    ShowCaption();
}

void ColumnHeaderControl::ShowCaption() {
    const QString caption = m_Column ? m_Column->GetCaption(true) : QString();
    SetText(SharedStr(std::string_view(caption.toStdString())));
    const AbstrDataItem* attr = m_Column ? m_Column->GetActiveAttr() : nullptr;
    SetEditable(CanRenameItem(attr) && !m_Column->IsIdColumn());
}

SharedStr ColumnHeaderControl::GetOrgText(UInt32) const {
    const AbstrDataItem* attr = m_Column ? m_Column->GetActiveAttr() : nullptr;
    return attr ? SharedStr(attr->GetName()) : SharedStr("");
}

void ColumnHeaderControl::SetOrgText(UInt32, const SharedStr& text) {
    const AbstrDataItem* attr = m_Column ? m_Column->GetActiveAttr() : nullptr;
    if (!attr)
        return;
    // The item takes the name as typed, also where the process met the word first in another spelling.
    const_cast<AbstrDataItem*>(attr)->ChangeName(ItemName(text.c_str()));
    ShowCaption(); // the new name shows at once, also a change of case only
}

bool ColumnHeaderControl::MouseEvent(EventInfo& event) {
    const QRect r = GetAbsDeviceRect();
    if (HasEvent(event.flags, EventID::MouseMove) && (std::abs(event.point.x() - r.right()) <= c_EdgeTolerance ||
                                                      std::abs(event.point.x() - r.left()) <= c_EdgeTolerance)) {
        ShowPointer(*this, Qt::SizeHorCursor);
        return true;
    }
    if (HasEvent(event.flags, EventID::LButtonDown) && m_Column) {
        TableControl& table = m_Column->GetTable();
        const UInt32 index = UInt32(m_Column->GetColumnIndex());
        // Near its right edge the header sizes its own column, near its left edge the column before it.
        if (std::abs(event.point.x() - r.right()) <= c_EdgeTolerance) {
            m_Column->StartSizing(event);
            return true;
        }
        if (std::abs(event.point.x() - r.left()) <= c_EdgeTolerance && index > 0) {
            table.GetColumn(index - 1)->StartSizing(event);
            return true;
        }
        m_Column->SelectColumn();
        if (DataView* view = GetDataView()) {
            // The drag stays in the row of the headers, across the whole width.
            auto* headers = static_cast<TableHeaderControl*>(GetOwner());
            const QRect row(headers->GetAbsDeviceRect().left(), r.top(), headers->GetAbsDeviceRect().width(),
                            r.height());
            view->InsertController(std::make_unique<TieCursorController>(view, row, c_HeaderDragStopMask));
            view->InsertController(std::make_unique<ColumnHeaderDragger>(view, this, headers, event.point));
        }
    }
    return EditableTextControl::MouseEvent(event);
}

void ColumnHeaderControl::FillMenu(MenuData& menu) {
    // The menu acts on the column that the header names, so the column is selected as a left press does.
    if (m_Column)
        m_Column->SelectColumn();
    GraphicObject::FillMenu(menu);
    if (m_Column)
        m_Column->FillMenu(menu);
}

TableHeaderControl::TableHeaderControl(GraphicObject* owner, TableControl* table)
    : GraphicContainer<MovableObject>(owner), m_Table(table) {
    SetClientRect(QRect(0, 0, 1, c_Height));
}

bool TableHeaderControl::MouseEvent(EventInfo& event) {
    // A press in the gap right of a header sizes that header's column; the press stays free for the objects and
    // the window around the header row.
    if (!HasEvent(event.flags, EventID::LButtonDown))
        return false;
    for (SizeT i = 0; i < NrEntries(); ++i) {
        const QRect r = GetHeader(i)->GetAbsDeviceRect();
        if (GetHeader(i)->GetColumn() && event.point.x() > r.right() &&
            event.point.x() <= r.right() + TableControl::c_Spacing) {
            GetHeader(i)->GetColumn()->StartSizing(event);
            break;
        }
    }
    return false;
}

void TableHeaderControl::DoUpdateView() {
    const SizeT n = m_Table->NrEntries();
    // Headers are reused by position, so after columns moved an active header would head another column, and the
    // next key typed would rename an attribute the user never chose. The active state stays with the column: the
    // header gives it up while it still heads its own (a pending edit is committed to that attribute), and the
    // header that heads that column afterwards takes it.
    DataView* view = GetDataView();
    DataItemColumn* activeColumn = nullptr;
    for (SizeT j = 0; view && j < NrEntries(); ++j) {
        ColumnHeaderControl* header = GetHeader(j);
        if (header->IsActive() && header->GetColumn() && (j >= n || m_Table->GetColumn(j) != header->GetColumn())) {
            activeColumn = header->GetColumn();
            view->Activate(this);
            break;
        }
    }
    for (SizeT j = 0; j < n; ++j) {
        DataItemColumn* column = m_Table->GetColumn(j);
        if (j >= NrEntries())
            InsertEntry(std::make_unique<ColumnHeaderControl>(this, nullptr));
        ColumnHeaderControl* header = GetHeader(j);
        if (header->GetColumn() != column)
            header->SetColumn(column);
        else
            header->ShowCaption();
        const QRect c = column->GetAbsDeviceRect();
        header->SetClientRect(QRect(c.left() - m_Table->GetAbsDeviceRect().left(), 2, c.width(), 20));
        const CaretRange& cols = m_Table->ColRange();
        header->SetHighlighted(!cols.IsNone() && j >= cols.begin && j <= cols.end);
    }
    while (NrEntries() > n)
        RemoveEntry(NrEntries() - 1);
    for (SizeT j = 0; activeColumn && j < n; ++j)
        if (GetHeader(j)->GetColumn() == activeColumn)
            view->Activate(GetHeader(j));
    // As far to the right as the table scrolls, past the room of its vertical bar.
    const int width = m_Table->FullSize().width() + ScrollPort::c_BarExtent;
    SetClientRect(QRect(GetRelPos(), QSize(width, c_Height)));
}

void TableHeaderControl::FollowCaptions() {
    for (SizeT j = 0; j < NrEntries(); ++j) {
        ColumnHeaderControl* header = GetHeader(j);
        if (const DataItemColumn* column = header->GetColumn();
            column && header->GetQText() != column->GetCaption(true))
            header->ShowCaption();
    }
}

// ---- TableViewControl

TableViewControl::TableViewControl(GraphicObject* owner, DataView* view)
    : GraphicContainer<MovableObject>(owner), m_View(view) {
    m_HeaderPort = static_cast<ScrollPort*>(InsertEntry(std::make_unique<ScrollPort>(this)));
    m_HeaderPort->SetVerticalLock(true);
    m_HeaderPort->SetShowsBars(false);
    m_TablePort = static_cast<ScrollPort*>(InsertEntry(std::make_unique<ScrollPort>(this)));
    m_TablePort->SetOnScroll([this] { SyncHeaderScroll(); });
}

TableViewControl::~TableViewControl() {
    if (m_Table)
        m_Table->SetViewControl(nullptr);
}

void TableViewControl::SetTableControl(std::unique_ptr<TableControl> table) {
    if (m_Table)
        m_Table->SetViewControl(nullptr);
    m_Table = table.get();
    m_Header = nullptr;
    m_TablePort->SetContent(std::move(table));
    if (!m_Table) {
        m_HeaderPort->SetContent(nullptr);
        return;
    }
    m_Table->SetViewControl(this);
    auto header = std::make_unique<TableHeaderControl>(m_HeaderPort, m_Table);
    m_Header = header.get();
    m_HeaderPort->SetContent(std::move(header));
    OnTableChanged();
}

void TableViewControl::OnTableChanged() {
    m_HeaderStale = true;
    if (m_Header)
        m_HeaderPort->InvalidateDraw();
}

void TableViewControl::UpdateStatusText() const {
    if (!m_View || !m_Table || !m_View->HasStatusTextFunc())
        return;
    m_SentCaption = m_Table->GetStatusText();
    m_View->SetStatusText(m_SentCaption, DataView::c_Caption);
}

void TableViewControl::FillMenu(MenuData& menu) {
    if (m_Table && !m_Table->GetAbsDeviceRect().contains(menu.point))
        m_Table->GraphicObject::FillMenu(menu);
    GraphicContainer<MovableObject>::FillMenu(menu);
}

bool TableViewControl::MouseEvent(EventInfo& event) {
    // Where nothing of the table shows another pointer, the window's own shows.
    if (HasEvent(event.flags, EventID::MouseMove))
        ShowPointer(*this, Qt::ArrowCursor);
    return false;
}

void TableViewControl::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    Arrange();
}

void TableViewControl::Arrange() {
    const QSize size = GetSize();
    const int header =
        std::min(std::max(m_HeaderPort->GetSize().height(), TableHeaderControl::c_Height), size.height());
    m_HeaderPort->SetClientRect(QRect(0, 0, size.width(), header));
    m_TablePort->SetClientRect(QRect(0, header, size.width(), size.height() - header));
    SyncHeaderScroll();
    if (m_Table)
        if (DataItemColumn* cursor = m_Table->GetCursorColumn())
            cursor->MakeCurrentCellVisible();
}

QSize TableViewControl::GetExtent() const {
    const QSize table = m_Table ? m_Table->FullSize() : QSize();
    return {table.width(), table.height() + TableHeaderControl::c_Height};
}

void TableViewControl::SyncHeaderScroll() {
    // The header row is as wide as the cells that the table port shows: it stops where the vertical bar begins.
    const QRect header(m_HeaderPort->GetRelPos(), m_HeaderPort->GetSize());
    const int width = m_TablePort->GetEntriesArea().width();
    if (header.width() != width)
        m_HeaderPort->SetClientRect(QRect(header.topLeft(), QSize(width, header.height())));
    m_HeaderPort->ScrollTo(QPoint(m_TablePort->GetOffset().x(), 0));
}

bool TableViewControl::OnKeyDown(UInt32 key) {
    DataView* view = GetDataView();
    // A header being edited takes the keys first.
    if (view && view->GetTextEditState().IsEditing())
        if (auto* header = dynamic_cast<ColumnHeaderControl*>(view->GetTextEditState().GetControl())) {
            if (header->OnKeyDown(key))
                return true;
            if (view->GetTextEditState().IsEditing())
                return false; // a key that the edit does not use: its character follows
        }
    if (m_Table && m_Table->OnKeyDown(key))
        return true;
    // What the table leaves of Ctrl+C copies the picture of the whole view, as in every view; inside another
    // view's control that control copies itself.
    return IsCopyViewKey(key) && !GetOwner() && OnCommand(ToolButtonID::CopyView);
}

bool TableViewControl::UsesKey(UInt32 key) const {
    return (IsCopyViewKey(key) && !GetOwner()) || GraphicContainer<MovableObject>::UsesKey(key);
}

bool TableViewControl::OnCommand(ToolButtonID id) {
    if (id == ToolButtonID::CopyView) {
        CopyToClipboard();
        return true;
    }
    return m_Table && m_Table->OnCommand(id);
}

CommandState TableViewControl::GetCommandState(ToolButtonID id) const {
    if (id == ToolButtonID::CopyView)
        return CommandState::Enabled;
    return m_Table ? m_Table->GetCommandState(id) : CommandState::Hidden;
}

namespace {

/// What a table kept at the view's own item before it kept its settings in a sub-item of it.
bool IsEarlierTableItem(const TreeItem* item) {
    static const TokenID s_Names[] = {TokenID("Domain"), TokenID("Index"), TokenID("FlipOrder"), TokenID("ViewData"),
                                      TokenID("ShowSelectedOnly")};
    for (const TokenID& name : s_Names)
        if (item->GetID() == name)
            return true;
    const std::string_view name = item->GetName();
    return name.starts_with("DataItemColumn");
}

bool HoldsEarlierTableSettings(const TreeItem* context) {
    return context->GetConstSubTreeItemByID(TokenID("Domain")) ||
           context->GetConstSubTreeItemByID(TokenID("DataItemColumn0"));
}

} // namespace

void TableViewControl::Sync(TreeItem* context, ContextSyncMode mode) {
    if (!m_Table || !context)
        return;
    static const ItemName s_Contents("Contents");
    TreeItem* contents = context->GetSubTreeItemByID(s_Contents.GetID());
    if (!contents && HoldsEarlierTableSettings(context)) {
        // A desktop stored before the table had its own sub-item: read as it stands; the next store moves the
        // settings, unless stored columns were left out, whose lines stay where they are, and the table's with them.
        if (mode == ContextSyncMode::Load || m_Table->HasLeftOutColumns()) {
            m_Table->Sync(context, mode);
            return;
        }
        // Let go of the earlier items, so that the desktop keeps the settings once; each may go at once, so they
        // are all found first.
        std::vector<TreeItem*> earlier;
        for (TreeItem* sub = context->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (IsEarlierTableItem(sub))
                earlier.push_back(sub);
        for (TreeItem* sub : earlier) {
            sub->SetIsHidden(true);
            sub->EnableAutoDelete();
        }
    }
    // The table port keeps its own flags at the view's item and the table's settings under "Contents".
    m_TablePort->GraphicObject::Sync(context, mode);
    if (!contents)
        contents = context->CreateItem(s_Contents);
    m_Table->Sync(contents, mode);
}

void TableViewControl::DoUpdateView() {
    if (!m_Table)
        return;
    m_Table->DoUpdateView();
    // The caption follows the count also where the rows stayed as they were, such as in a view stored with
    // another count than its domain has now.
    if (m_View && m_View->HasStatusTextFunc() && m_Table->GetStatusText() != m_SentCaption)
        UpdateStatusText();
    // The sizes may have changed with the rows or columns; the header row never shows bars.
    m_TablePort->UpdateScrollBars();
    if (m_Header && m_HeaderStale) {
        m_HeaderStale = false;
        m_Header->DoUpdateView();
    } else if (m_Header) {
        // The label or the metric of a shown attribute changes without a change of the columns.
        m_Header->FollowCaptions();
    }
    SyncHeaderScroll();
}

DefaultTableViewControl::DefaultTableViewControl(DataView* view) : TableViewControl(nullptr, view) {
    SetTableControl(std::make_unique<TableControl>(nullptr));
}

// ---- TableDataView

TableDataView::TableDataView(TreeItem* context, bool store) : DataView(context) {
    SetContents(std::make_unique<DefaultTableViewControl>(this), store);
    if (!GetTable().IsActive())
        Activate(&GetTable());
    GetViewControl().UpdateStatusText();
}

TableViewControl& TableDataView::GetViewControl() const {
    return *static_cast<TableViewControl*>(GetContents());
}

bool TableDataView::CanContain(const AbstrDataItem* item) const {
    return CanContainItem(item);
}

bool TableDataView::AddItem(const AbstrDataItem* item) {
    return AddTreeItem(item);
}

bool TableDataView::CanContainItem(const TreeItem* item) const {
    return GetTable().CanAddItem(item, s_AdminMode);
}

bool TableDataView::AddTreeItem(const TreeItem* item) {
    if (!CanContainItem(item))
        item->throwItemError("Cannot be represented in this view");
    TableControl& table = GetTable();
    // The attributes that a container brings are of interest while the table takes them, as a single attribute is
    // while its host adds it, so that their domain is worked out before the id column needs it.
    std::vector<InterestPtr<const TreeItem>> taken;
    if (!item->IsDataItem()) {
        const AbstrUnit* domain = table.GetDomain() ? table.GetDomain() : ContainerDomain(item, 1, s_AdminMode);
        const UInt32 n = ContainerItemCount(item, domain, 1, s_AdminMode);
        for (UInt32 i = 0; i < n; ++i)
            if (const AbstrDataItem* attr = ContainerItem(item, domain, i, 1, s_AdminMode))
                taken.emplace_back(attr);
    }
    // An add that shows nothing of the item is refused, as its failure or the reason a column gave, with the
    // table as it was before: no id column of its own, no domain, and no settings stored for either.
    const TableControl::Extent before = table.GetExtent();
    const ItemsBefore made{GetContext(), item};
    const AbstrDataItem* failed = nullptr;
    try {
        if (before.columns == 0)
            table.AddIdColumn(ContainerDomain(item, 1, s_AdminMode));
        const SizeT withId = table.NrEntries();
        failed = table.AddColumnsFor(item, s_AdminMode);
        if (failed && table.NrEntries() == withId)
            failed->ThrowFail();
    } catch (...) {
        table.TakeBack(before);
        made.TakeBackNew();
        throw;
    }
    if (GetContext())
        GetContents()->Sync(GetContext(), ContextSyncMode::Store);
    InvalidateAll();
    // The other attributes of a container stay shown; the failure of one is told as it would be of it alone.
    if (failed)
        failed->ThrowFail();
    return true;
}

bool TableDataView::OnWheelDelta(QPoint point, int delta) {
    // Beside or below the columns, in the table's port, the wheel scrolls the port: what a table shows there is
    // no row for the cursor to move to.
    ScrollPort& port = GetViewControl().GetTablePort();
    if (!GetTable().GetAbsDeviceRect().contains(point) && port.GetAbsDeviceRect().contains(point)) {
        port.ScrollBy(0, -(delta * ScrollPort::c_WheelStep / c_WheelDelta));
        return true;
    }
    const int rows = m_WheelSteps.Rows(delta);
    // With Shift the wheel extends the selection, as the arrow keys do.
    const bool extend = HasEvent(WheelModifiers(), EventID::ShiftKey);
    if (rows > 0)
        GetTable().MoveUp(UInt32(rows), extend);
    else if (rows < 0)
        GetTable().MoveDown(UInt32(-rows), extend);
    return true;
}

} // namespace kel
