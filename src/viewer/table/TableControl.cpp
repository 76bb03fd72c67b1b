#include "viewer/table/TableControl.h"

#include "core/errors/ExportFrame.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/ViewAction.h"
#include "viewer/scene/ViewStyles.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>

namespace kel {
namespace {

TableViewActionFunc s_ViewAction = nullptr;

const TreeItem* SourceOf(const TreeItem* item) {
    return item->GetUltimateSourceItem() ? item->GetUltimateSourceItem() : item;
}

/// Copy as text; the command number of the tool bar.
constexpr auto c_CopyAsText = ToolButtonID(20);
constexpr auto c_SelectMarked = ToolButtonID::SelectMarkedRows;

bool Shifted(UInt32 key) {
    return key & UInt32(KeyBit::Shift);
}

/// The sub-item that keeps the settings of the table's column at the index.
TokenID ColumnItemName(SizeT i) {
    return TokenID(("DataItemColumn" + std::to_string(i)).c_str());
}

/// The stored columns below the context, in the order of their numbers; a number may be missing, where the column
/// there was left out and removed since.
std::vector<std::pair<UInt32, TreeItem*>> StoredColumns(TreeItem* context) {
    static constexpr std::string_view c_Prefix = "DataItemColumn";
    std::vector<std::pair<UInt32, TreeItem*>> found;
    for (TreeItem* sub = context->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        const std::string_view name = sub->GetName();
        // Names compare without regard to case.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (sub->IsHidden() || name.size() <= c_Prefix.size() ||
            !std::ranges::equal(name.substr(0, c_Prefix.size()), c_Prefix, {}, lower, lower))
            continue;
        const std::string_view digits = name.substr(c_Prefix.size());
        UInt32 number = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec == std::errc() && end == digits.data() + digits.size())
            found.push_back({number, sub});
    }
    std::ranges::sort(found, {}, &std::pair<UInt32, TreeItem*>::first);
    return found;
}

TreeItem* SubItem(TreeItem* context, const char* name, bool create) {
    TreeItem* sub = context->GetSubTreeItemByID(TokenID(name));
    if (!sub && create)
        sub = context->CreateItem(TokenID(name));
    return sub;
}

/// A field of the table copied as text: a text that holds the delimiter, a line break or a double quote goes between
/// double quotes, its own quotes doubled, so that it stays one field of one row wherever the text is read; any
/// other text, numbers among them, stands as it is.
QString DelimitedField(const QString& text) {
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::string RangeText(const CaretRange& r) {
    auto one = [](UInt32 v) { return v == c_NoPos ? std::string("null") : std::to_string(v); };
    return one(r.begin) + ";" + one(r.caret) + ";" + one(r.end);
}

/// Six numbers separated by ";"; "null" or anything else unreadable stands for none.
std::vector<UInt32> ReadNumbers(std::string_view text) {
    std::vector<UInt32> numbers;
    while (numbers.size() < 6) {
        const std::size_t stop = text.find(';');
        std::string_view part = text.substr(0, stop);
        UInt32 v = c_NoPos;
        if (std::from_chars(part.data(), part.data() + part.size(), v).ec != std::errc())
            v = c_NoPos;
        numbers.push_back(v);
        if (stop == std::string_view::npos)
            break;
        text.remove_prefix(stop + 1);
    }
    numbers.resize(6, c_NoPos);
    return numbers;
}

/// The element positions in the order of the index item's values.
/// The element of each row: the values of a sort index or of the selected rows' element numbers.
std::vector<UInt32> ReadRowMap(const AbstrDataItem* map) {
    InterestPtr<const AbstrDataItem> interest(map); // calculated for an interest, and only while it lasts
    PreparedDataReadLock lock(map, true);
    const AbstrDataObject* data = map->GetRefObj();
    std::vector<UInt32> rows(data->GetNrFeatures());
    for (SizeT i = 0; i < rows.size(); ++i)
        rows[i] = data->GetValueAsUInt32(i);
    return rows;
}

/// Shift and Ctrl as they are held now, in the event bits of the selection modes.
UInt32 HeldModifiers() {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    UInt32 flags = 0;
    if (held & Qt::ShiftModifier)
        flags |= EventID::ShiftKey;
    if (held & Qt::ControlModifier)
        flags |= EventID::CtrlKey;
    return flags;
}

} // namespace

void SetTableViewActionFunc(TableViewActionFunc func) {
    s_ViewAction = func;
}

TreeItem* GetContainedItemFor(DataView* view, const TreeItem* item) {
    TreeItem* context = view ? view->GetContext() : nullptr;
    TreeItem* container = context && context->GetParent() ? context->GetParent() : context;
    if (!container)
        return nullptr;
    static const ItemName s_ViewData("ViewData");
    TreeItem* viewData = container->GetSubTreeItemByID(s_ViewData.GetID());
    if (!viewData)
        viewData = container->CreateItem(s_ViewData);
    return kel::GetContainedItemFor(viewData, SourceOf(item));
}

bool IsDerivedCardinality(const AbstrUnit* unit) {
    return unit->IsLoadable() || unit->HasCalculator();
}

TableControl::TableControl(GraphicObject* owner) : GraphicContainer<MovableObject>(owner) {}

namespace {

/// Whether the stored state of a view goes: an item of it (its view item, when the user closed the window) was
/// handed back to the tree marked hidden. The configuration's own top items, among which the desktops' container is
/// hidden from the start, do not count.
bool StoredStateGoes(const TreeItem* context) {
    for (const TreeItem* item = context; item && item->GetParent() && item->GetParent()->GetParent();
         item = item->GetParent())
        if (item->IsHidden())
            return true;
    return false;
}

} // namespace

TableControl::~TableControl() {
    // A view that the user closed leaves the items that it calculated to the tree only as long as another view uses
    // them: kept, their rules would hold the attributes and units that they name, which could then never be
    // deleted. A view that goes with its desktop or its configuration leaves them to its stored state, which names
    // them.
    if (m_UsedViewData.empty())
        return;
    // A table that stores no state, as a legend's, leaves nothing that names them.
    if (const TreeItem* context = GetContext(); context && !StoredStateGoes(context))
        return;
    for (const SharedPtr<const AbstrDataItem>& item : m_UsedViewData)
        const_cast<AbstrDataItem*>(item.get())->EnableAutoDelete();
}

void TableControl::UseViewDataItem(const AbstrDataItem* item) const {
    if (item && std::ranges::find(m_UsedViewData, item, &SharedPtr<const AbstrDataItem>::get) == m_UsedViewData.end())
        m_UsedViewData.emplace_back(item);
}

void TableControl::DrawBackground(GraphDrawer& drawer) {
    const QRect area = drawer.Region().boundingRect() & VisibleArea(*this);
    if (area.isEmpty())
        return;
    QPainter& p = drawer.Painter();
    p.fillRect(area, QColor::fromRgb(ToArgb(GetBkColor())));
    // The strip right of each column separates it from the next one, in black as the lines between the rows.
    for (SizeT i = 0; i < NrEntries(); ++i) {
        const DataItemColumn* c = GetColumn(i);
        if (!c->IsVisible())
            continue;
        const QRect column = c->GetAbsDeviceRect();
        const QRect strip = QRect(column.right() + 1, column.top(), c_Spacing, column.height()) & area;
        if (strip.left() > area.right())
            break;
        if (!strip.isEmpty())
            p.fillRect(strip, Qt::black);
    }
}

// ---- domain and columns

void TableControl::SetDomain(const AbstrUnit* domain) {
    if (domain == m_Domain)
        return;
    m_Domain = domain;
    m_SortAttr = nullptr;
    m_SortOn.reset();
    UpdateRows();
}

namespace {

/// The rule of the index that orders the elements by the values of the item, named as it is named now.
std::string IndexRule(const TreeItem* source) {
    return "direct_index(" + std::string(source->GetFullName().GetStr()) + ")";
}

/// The data item of the name in the place, made with the rule when missing: calculated for a view, kept out of
/// storage.
AbstrDataItem* ViewDataItem(TreeItem* place, TokenID name, const AbstrUnit* domain, const AbstrUnit* values) {
    if (TreeItem* existing = place->GetSubTreeItemByID(name); existing && existing->IsDataItem())
        return static_cast<AbstrDataItem*>(existing);
    AbstrDataItem* item = CreateDataItem(place, name, domain, values);
    item->DisableStorage(true);
    return item;
}

} // namespace

const AbstrDataItem* TableControl::CreateIdAttr(const AbstrUnit* unit) const {
    if (!unit || unit->GetValueType()->GetValueClassID() == ValueClassID::VT_Void)
        return nullptr;
    TreeItem* place = GetContainedItemFor(GetDataView(), unit);
    if (!place)
        return nullptr;
    const auto* source = static_cast<const AbstrUnit*>(SourceOf(unit));
    static const TokenID s_Id("id");
    AbstrDataItem* id = ViewDataItem(place, s_Id, source, source);
    id->SetKeepDataState(false);
    const std::string rule = "id(" + std::string(source->GetScriptName(id).GetStr()) + ")";
    id->SetExpr(SharedStr(std::string_view(rule)));
    UseViewDataItem(id);
    return id;
}

void TableControl::AddIdColumn(const AbstrUnit* domain) {
    const AbstrDataItem* id = CreateIdAttr(domain);
    if (!id)
        return;
    if (!m_Domain)
        SetDomain(domain);
    InsertColumn(std::make_unique<DataItemColumn>(this, id, true));
}

const AbstrDataItem* TableControl::AddColumnsFor(const TreeItem* item, bool includeHidden) {
    if (!m_Domain)
        SetDomain(ContainerDomain(item, 1, includeHidden));
    const AbstrDataItem* failed = nullptr;
    const UInt32 n = ContainerItemCount(item, m_Domain, 1, includeHidden);
    for (UInt32 i = 0; i < n; ++i)
        if (const AbstrDataItem* attr = ContainerItem(item, m_Domain, i, 1, includeHidden)) {
            if (attr->IsFailed()) {
                if (!failed)
                    failed = attr;
                continue;
            }
            InsertColumn(std::make_unique<DataItemColumn>(this, attr));
        }
    return failed;
}

DataItemColumn* TableControl::InsertColumn(std::unique_ptr<DataItemColumn> column, SizeT position) {
    if (const AbstrDataItem* attr = column->GetActiveAttr()) {
        const AbstrUnit* domain = attr->GetAbstrDomainUnit();
        if (!m_Domain)
            SetDomain(domain);
        else if (!m_Domain->UnifyDomain(domain, UM_None)) {
            SharedStr reason;
            m_Domain->UnifyDomain(domain, UM_None, &reason);
            attr->throwItemErrorF("Cannot show this attribute in the table: %s", reason.c_str());
        }
    }
    if (column->IsActive())
        column->SetActive(false);
    auto* c = static_cast<DataItemColumn*>(InsertEntry(std::move(column), position));
    // A column that was inserted before the cursor column moves the cursor along.
    if (!m_Cols.IsNone() && c->GetColumnIndex() <= Int32(m_Cols.end) && NrEntries() > 1) {
        m_Cols.Set(m_Cols.begin + 1, m_Cols.caret + 1, m_Cols.end + 1);
    }
    return c;
}

void TableControl::TakeBack(const Extent& before) {
    while (NrEntries() > before.columns) {
        if (DataView* view = GetDataView())
            view->GetTextEditState().Forget(GetColumn(NrEntries() - 1));
        RemoveEntry(NrEntries() - 1);
    }
    if (m_UsedViewData.size() > before.viewData)
        m_UsedViewData.resize(before.viewData);
    SetDomain(before.domain);
}

void TableControl::RemoveColumn(DataItemColumn* column) {
    const SizeT i = FindEntry(column);
    if (i == c_NoPos)
        return;
    if (DataView* view = GetDataView())
        view->GetTextEditState().Forget(column);
    const CaretRange cols = m_Cols;
    RemoveEntry(i);
    // The stored columns follow at once, so that a desktop stored next does not bring the removed one back.
    if (TreeItem* context = GetContext())
        Sync(context, ContextSyncMode::Store);
    if (cols.IsNone() || i > cols.end)
        return;
    if (cols.begin < cols.end) {
        m_Cols.Set(cols.begin > i ? cols.begin - 1 : cols.begin, cols.caret > i ? cols.caret - 1 : cols.caret,
                   cols.end - 1);
        if (m_Cols.caret >= NrEntries())
            m_Cols.caret = m_Cols.end;
    } else {
        m_Cols.Reset();
        m_Rows.Reset();
    }
    InvalidateDraw();
}

bool TableControl::CanAddItem(const TreeItem* item, bool includeHidden) const {
    const AbstrUnit* domain = m_Domain ? m_Domain : ContainerDomain(item, 1, includeHidden);
    return domain && ContainerItemCount(item, domain, 1, includeHidden) != 0;
}

void TableControl::OnEntriesChanged() {
    for (SizeT i = 0; i < NrEntries(); ++i)
        GetColumn(i)->SetColumnIndex(Int32(i));
    Layout();
    InvalidateDraw();
    if (m_ViewControl)
        m_ViewControl->OnTableChanged();
}

void TableControl::SetCellSizes(int size) {
    for (SizeT i = NrEntries(); i-- > 0;) {
        DataItemColumn* c = GetColumn(i);
        const int inner = c->HasElemBorder() ? size - 2 * DataItemColumn::c_ElemBorder : size;
        c->SetCellSize(c->Themes()[AspectNr::LabelText] ? c->CellWidth() : inner, inner);
    }
}

QSize TableControl::FullSize() const {
    int width = 0, height = 0;
    for (SizeT i = 0; i < NrEntries(); ++i) {
        const DataItemColumn* c = GetColumn(i);
        width += c->GetSize().width() + c_Spacing;
        height = std::max(height, c->GetSize().height());
    }
    return {width, height};
}

void TableControl::Layout() {
    if (m_InLayout)
        return;
    m_InLayout = true;
    int x = 0;
    for (SizeT i = 0; i < NrEntries(); ++i) {
        DataItemColumn* c = GetColumn(i);
        const Int64 rows = Int64(c_Spacing) + Int64(m_NrRows) * (c->OuterHeight() + c_Spacing);
        const int height = m_NrRows ? int(std::min<Int64>(rows, std::numeric_limits<int>::max())) : 0;
        c->SetClientRect(QRect(x, 0, c->OuterWidth(), height));
        x += c->OuterWidth() + c_Spacing;
    }
    SetClientRect(QRect(GetRelPos(), FullSize()));
    m_InLayout = false;
    if (m_ViewControl)
        m_ViewControl->OnTableChanged();
}

// ---- rows

UInt32 TableControl::GetRecordIndex(UInt32 row) const {
    if (row == c_NoPos || row >= m_NrRows)
        return c_NoPos;
    if (m_Flip && !m_Unordered)
        row = m_NrRows - row - 1;
    return m_RowMap.empty() ? row : m_RowMap[row];
}

UInt32 TableControl::GetRowIndex(UInt32 element) const {
    if (element == c_NoPos)
        return c_NoPos;
    if (!m_Rows.IsNone() && GetRecordIndex(m_Rows.caret) == element)
        return m_Rows.caret;
    UInt32 pos = c_NoPos;
    if (m_RowMap.empty())
        pos = element < m_NrRows ? element : c_NoPos;
    else if (element < m_RowOf.size())
        pos = m_RowOf[element];
    if (pos == c_NoPos)
        return c_NoPos;
    return m_Flip && !m_Unordered ? m_NrRows - pos - 1 : pos;
}

void TableControl::UpdateRows() {
    BuildRows(true);
}

void TableControl::BuildRows(bool raise) {
    m_RowMap.clear();
    m_RowOf.clear();
    // A domain without a count, such as one whose rule or file failed, shows no rows and the table tells why; a
    // later count, once the domain is mended, changes the rows' stamp and brings them back.
    const SizeT count = m_Domain ? m_Domain->GetCount(false) : 0;
    const bool counted = count != c_UndefinedCount;
    Fail(counted ? QString() : DomainFailure());
    const UInt32 n = counted ? UInt32(count) : 0;
    m_NrRows = n;
    // Rows that cannot be ordered or filtered, such as those of a sort on failed data, stand in element order, not
    // flipped, and the table tells why; the index, once mended, changes the rows' stamp and brings the order back.
    std::exception_ptr failure;
    m_Unordered = false;
    if (counted) {
        try {
            OrderAndFilterRows(n);
        } catch (const KelException& e) {
            failure = std::current_exception();
            m_RowMap.clear();
            m_NrRows = n;
            m_Unordered = true;
            Fail(QString::fromUtf8(e.what()));
        }
    }
    if (!m_RowMap.empty()) {
        m_RowOf.assign(n, c_NoPos);
        for (UInt32 row = 0; row < m_RowMap.size(); ++row)
            if (m_RowMap[row] < n)
                m_RowOf[m_RowMap[row]] = row;
    }
    m_RowsStamp = RowsStamp();
    ClampRanges();
    Layout();
    InvalidateDraw();
    UpdateStatusText();
    if (failure && raise)
        std::rethrow_exception(failure);
}

void TableControl::OrderAndFilterRows(UInt32 n) {
    // Without a selection there is nothing to filter by: then all rows show.
    const AbstrDataItem* selected = Has(GraphicFlag::ShowSelectedOnly) ? GetSelectionAttr(false) : nullptr;
    const SelectionSubset subset = CreateSelectionSubset(GetContext(), selected, m_Domain, m_SortAttr, selected);
    if (subset.rowMap)
        m_RowMap = ReadRowMap(subset.rowMap);
    if (subset.rows != m_Domain)
        m_NrRows = UInt32(m_RowMap.size());
    else if (selected)
        KeepSelectedRows(selected, n); // the rows of a grid are points, which the subset items cannot number
}

QString TableControl::DomainFailure() const {
    if (m_Domain->WasFailed())
        return QString::fromUtf8(m_Domain->GetFailReason().c_str());
    return QStringLiteral("Cardinality is undefined");
}

void TableControl::KeepSelectedRows(const AbstrDataItem* selected, UInt32 n) {
    const std::vector<bool> flags = ReadSelection(selected, n);
    std::vector<UInt32> rows;
    if (m_RowMap.empty()) {
        for (UInt32 e = 0; e < n; ++e)
            if (flags[e])
                rows.push_back(e);
    } else {
        for (UInt32 e : m_RowMap)
            if (flags[e])
                rows.push_back(e);
    }
    m_RowMap = std::move(rows);
    m_NrRows = UInt32(m_RowMap.size());
}

namespace {

UInt64 StampOf(const AbstrDataItem* item) {
    // Zero for none, so that an attribute that comes or goes counts as a change.
    return item ? UInt64(item->GetLastChangeTS()) + 1 : 0;
}

} // namespace

std::vector<UInt64> TableControl::RowsStamp() const {
    if (!m_Domain)
        return {};
    const AbstrDataItem* selected = Has(GraphicFlag::ShowSelectedOnly) ? GetSelectionAttr(false) : nullptr;
    return {UInt64(m_Domain->GetCount(false)), StampOf(m_SortAttr), StampOf(selected)};
}

std::vector<UInt64> TableControl::CellsStamp() const {
    std::vector<UInt64> stamps{StampOf(GetSelectionAttr(false))};
    for (SizeT i = 0; i < NrEntries(); ++i)
        for (const AbstrDataItem* attr : GetColumn(i)->Themes().attr)
            if (attr)
                stamps.push_back(StampOf(attr));
    return stamps;
}

bool TableControl::FollowData() {
    FollowRenamedSort();
    std::vector<UInt64> stamp = RowsStamp();
    const bool rows = m_Domain && stamp != m_RowsStamp;
    if (rows) {
        // Taken first: rows that cannot be built, such as a sort on failed data, fail once and not at every
        // update.
        m_RowsStamp = std::move(stamp);
        UpdateRows();
    }
    // A total, a font or a failure of a column holds only for the values it came from.
    for (SizeT i = 0; i < NrEntries(); ++i)
        GetColumn(i)->FollowData();
    std::vector<UInt64> cells = CellsStamp();
    if (cells != m_CellsStamp) {
        m_CellsStamp = std::move(cells);
        InvalidateDraw();
    }
    return rows;
}

void TableControl::ClampRanges() {
    auto clamp = [](CaretRange& r, UInt32 count) {
        if (r.IsNone())
            return;
        if (count == 0) {
            r.Reset();
            return;
        }
        r.begin = std::min(r.begin, count - 1);
        r.end = std::min(r.end, count - 1);
        r.caret = std::min(r.caret, count - 1);
        if (r.begin > r.end)
            std::swap(r.begin, r.end);
        // A cursor inside its range stays where it is, as a whole row selected around it has it; only one
        // that the shrinking left outside goes to the range's end.
        if (r.caret < r.begin || r.caret > r.end)
            r.caret = r.end;
    };
    clamp(m_Rows, m_NrRows);
    clamp(m_Cols, UInt32(NrEntries()));
    if (m_Rows.IsNone() || m_Cols.IsNone()) {
        m_Rows.Reset();
        m_Cols.Reset();
    }
}

const AbstrDataItem* TableControl::CreateIndexAttr(const AbstrDataItem* attr) const {
    if (!attr)
        return nullptr;
    const TreeItem* source = SourceOf(attr);
    // The id attribute lists the elements in their own order.
    if (!m_Unsortable && m_Domain && source == CreateIdAttr(m_Domain))
        return nullptr;
    TreeItem* place = GetContainedItemFor(GetDataView(), attr);
    if (!place)
        return nullptr;
    static const TokenID s_Index("Index");
    AbstrDataItem* index =
        ViewDataItem(place, s_Index, attr->GetAbstrDomainUnit(), Unit<UInt32>::GetStaticClass()->CreateDefault());
    index->SetKeepDataState(true);
    index->SetExpr(SharedStr(std::string_view(IndexRule(source))));
    UseViewDataItem(index);
    return index;
}

void TableControl::FollowRenamedSort() {
    if (!m_SortOn || !m_SortAttr)
        return;
    const SharedStr rule = m_SortAttr->GetExpr();
    if (rule.IsDefined() && std::string_view(rule.c_str()) == IndexRule(SourceOf(m_SortOn.get())))
        return;
    // Renamed, the attribute is no longer found under the name in the index's rule, which would fail: an index
    // under the new name takes its place, and the view stores that one.
    m_SortAttr = CreateIndexAttr(m_SortOn.get());
    if (!m_SortAttr)
        m_SortOn.reset();
    if (TreeItem* context = GetContext())
        SyncSort(context, true);
}

void TableControl::SortOnAttr(const AbstrDataItem* attr, bool descending) {
    const bool oldFlip = m_Flip;
    const AbstrDataItem* oldSort = m_SortAttr;
    SharedPtr<const AbstrDataItem> oldOn = m_SortOn;
    m_Flip = descending;
    // Sorting on the element numbers is the natural order.
    m_SortAttr = m_Unsortable ? nullptr : CreateIndexAttr(attr);
    m_SortOn = m_SortAttr ? attr : nullptr;
    if (TreeItem* context = GetContext())
        SyncSort(context, true);
    try {
        UpdateRows();
    } catch (const KelException&) {
        // A sort that cannot be made is refused: the rows keep the order and the filter they had, and the view
        // keeps the order it stored.
        m_Flip = oldFlip;
        m_SortAttr = oldSort;
        m_SortOn = std::move(oldOn);
        if (TreeItem* context = GetContext())
            SyncSort(context, true);
        BuildRows(false);
        throw;
    }
}

bool TableControl::CanShowSelectedOnly() const {
    // Only a table whose domain has a selection can show its selected rows: before one is made the tool stays
    // disabled, rather than switching on a mode that would hide rows the moment the user first selects some.
    return !m_Unsortable && NrEntries() != 0 && m_Domain && GetSelectionAttr(false);
}

QString TableControl::GetStatusText() const {
    if (!m_Domain)
        return QStringLiteral("<UNDEFINED DOMAIN>");
    // A default unit, such as the one-value domain of a parameter, has no name of its own: scripts write it by
    // its value type's name, and so does the caption.
    const char* name = m_Domain->IsDefaultUnit() ? m_Domain->GetValueType()->GetName() : m_Domain->GetName();
    const SizeT n = m_Domain->GetCount(false);
    if (n == c_UndefinedCount)
        return QString::asprintf("%s: cardinality undefined", name);
    if (m_NrRows == n)
        return QString::asprintf("%s: %d recs", name, int(n));
    return QString::asprintf("%s: %d/%d recs", name, int(m_NrRows), int(n));
}

void TableControl::UpdateStatusText() const {
    if (m_ViewControl)
        m_ViewControl->UpdateStatusText();
}

// ---- selection

AbstrDataItem* TableControl::GetSelectionAttr(bool create) const {
    DataView* view = GetDataView();
    if (!view || !m_Domain || !view->GetContext())
        return nullptr;
    return kel::GetSelectionAttr(view->GetContext(), m_Domain, create);
}

bool TableControl::IsElementSelected(UInt32 element) const {
    const AbstrDataItem* selected = GetSelectionAttr(false);
    if (!selected || element == c_NoPos)
        return false;
    DataReadLock lock(selected, false);
    const auto* array = debug_valcast<Bool>(selected->GetRefObj());
    // Read by index, so that the selection of a tiled domain is read from the element's tile.
    return array && element < selected->GetAbstrDomainUnit()->GetCount() && UInt8(array->GetIndexedValue(element)) != 0;
}

DataItemColumn* TableControl::GetCursorColumn() const {
    return m_Cols.IsNone() || m_Cols.caret >= NrEntries() ? nullptr : GetColumn(m_Cols.caret);
}

UInt32 TableControl::FirstDataColumn(bool fromEnd) const {
    for (SizeT k = 0; k < NrEntries(); ++k) {
        const SizeT i = fromEnd ? NrEntries() - 1 - k : k;
        if (!GetColumn(i)->IsIdColumn())
            return UInt32(i);
    }
    return c_NoPos;
}

void TableControl::SetCursorRow(UInt32 row, bool notify) {
    ChangeSelection(notify, [&] {
        const UInt32 first = FirstDataColumn(false);
        if (row == c_NoPos || row >= m_NrRows || first == c_NoPos) {
            m_Rows.Reset();
            m_Cols.Reset();
            return;
        }
        m_Rows.Collapse(row);
        m_Cols.Set(0, first, UInt32(NrEntries() - 1));
    });
}

void TableControl::SetCursorCell(UInt32 row, UInt32 column, bool notify) {
    if (m_NrRows == 0 || NrEntries() == 0)
        return;
    row = std::min(row, m_NrRows - 1);
    column = std::min<UInt32>(column, UInt32(NrEntries() - 1));
    CaretRange cell;
    cell.Collapse(row);
    CaretRange col;
    col.Collapse(column);
    if (m_Rows == cell && m_Cols == col)
        return;
    ChangeSelection(notify, [&] {
        m_Rows = cell;
        m_Cols = col;
    });
}

void TableControl::GoToRecord(UInt32 element) {
    const UInt32 row = GetRowIndex(element);
    if (!m_Rows.IsNone() && row == m_Rows.caret)
        return;
    if (row == c_NoPos || m_Cols.IsNone())
        SetCursorRow(row, false);
    else
        SetCursorCell(row, m_Cols.caret, false);
}

void TableControl::MoveUp(UInt32 n, bool extend) {
    if (m_Rows.IsNone())
        return;
    ChangeSelection(true, [&] {
        m_Rows.MoveBack(n, extend);
        if (!extend)
            m_Cols.Collapse(m_Cols.caret);
    });
}

void TableControl::MoveDown(UInt32 n, bool extend) {
    if (m_Rows.IsNone() || m_NrRows == 0)
        return;
    ChangeSelection(true, [&] {
        m_Rows.MoveForward(n, extend, m_NrRows - 1);
        if (!extend)
            m_Cols.Collapse(m_Cols.caret);
    });
}

void TableControl::MoveLeft(bool extend) {
    if (m_Rows.IsNone() || NrEntries() == 0)
        return;
    UInt32 c = m_Cols.caret;
    while (c > 0 && GetColumn(--c)->IsIdColumn())
        ;
    const bool found = c < m_Cols.caret && !GetColumn(c)->IsIdColumn();
    ChangeSelection(true, [&] {
        if (found) {
            m_Cols.MoveBack(m_Cols.caret - c, extend);
            if (!extend)
                m_Rows.Collapse(m_Rows.caret);
        } else if (!extend && m_Rows.caret > 0) {
            m_Rows.Collapse(m_Rows.caret - 1);
            m_Cols.Collapse(FirstDataColumn(true));
        }
    });
}

void TableControl::MoveRight(bool extend) {
    if (m_Rows.IsNone() || NrEntries() == 0)
        return;
    UInt32 c = m_Cols.caret;
    while (c + 1 < NrEntries() && GetColumn(++c)->IsIdColumn())
        ;
    const bool found = c > m_Cols.caret && !GetColumn(c)->IsIdColumn();
    ChangeSelection(true, [&] {
        if (found) {
            m_Cols.MoveForward(c - m_Cols.caret, extend, UInt32(NrEntries() - 1));
            if (!extend)
                m_Rows.Collapse(m_Rows.caret);
        } else if (!extend && m_Rows.caret + 1 < m_NrRows) {
            m_Rows.Collapse(m_Rows.caret + 1);
            m_Cols.Collapse(FirstDataColumn(false));
        }
    });
}

void TableControl::GoHome(bool extend) {
    if (m_NrRows == 0 || NrEntries() == 0)
        return;
    ChangeSelection(true, [&] {
        for (CaretRange* r : {&m_Rows, &m_Cols}) {
            if (!extend || r->IsNone())
                r->Collapse(0);
            else
                r->Set(0, 0, r->Anchor());
        }
    });
}

void TableControl::GoEnd(bool extend) {
    if (m_NrRows == 0 || NrEntries() == 0)
        return;
    ChangeSelection(true, [&] {
        const UInt32 last[] = {m_NrRows - 1, UInt32(NrEntries() - 1)};
        CaretRange* ranges[] = {&m_Rows, &m_Cols};
        for (int i = 0; i < 2; ++i) {
            CaretRange& r = *ranges[i];
            if (!extend || r.IsNone())
                r.Collapse(last[i]);
            else
                r.Set(r.Anchor(), last[i], last[i]);
        }
    });
}

void TableControl::GoToFirstSelected() {
    if (Has(GraphicFlag::ShowSelectedOnly)) {
        GoHome(false);
        return;
    }
    const AbstrDataItem* selected = GetSelectionAttr(false);
    if (!selected || !m_Domain)
        return;
    const std::vector<bool> flags = ReadSelection(selected, m_Domain->GetCount());
    for (UInt32 row = 0; row < m_NrRows; ++row) {
        if (!flags[GetRecordIndex(row)])
            continue;
        const UInt32 column = m_Cols.IsNone() ? 0 : m_Cols.caret;
        ChangeSelection(true, [&] {
            m_Rows.Collapse(row);
            m_Cols.Set(0, column, UInt32(NrEntries() - 1));
        });
        return;
    }
}

void TableControl::SetAllSelected(bool on) {
    AbstrDataItem* selected = GetSelectionAttr(true);
    if (selected && SelectAllOrNone(selected, on)) {
        if (Has(GraphicFlag::ShowSelectedOnly))
            UpdateRows();
        InvalidateDraw();
        UpdateStatusText();
    }
}

void TableControl::SelectMarkedRows(UInt32 modifiers) {
    if (m_Rows.IsNone() || NrEntries() == 0)
        return;
    AbstrDataItem* selected = GetSelectionAttr(true);
    if (!selected)
        return;
    std::vector<SizeT> elements;
    for (UInt32 row = m_Rows.begin; row <= m_Rows.end; ++row)
        elements.push_back(GetRecordIndex(row));
    if (ApplySelection(selected, elements, SelectModeOf(modifiers))) {
        InvalidateDraw();
        UpdateStatusText();
    }
}

QRegion TableControl::SelectionRegion(const CaretRange& rows, const CaretRange& cols) const {
    if (rows.IsNone() || cols.IsNone() || cols.end >= NrEntries())
        return {};
    const DataItemColumn* first = GetColumn(cols.begin);
    const DataItemColumn* last = GetColumn(cols.end);
    const QRect top = first->CellRect(rows.begin), bottom = last->CellRect(rows.end);
    return QRegion(QRect(top.topLeft(), bottom.bottomRight()).adjusted(-2, -2, 2, 2) & GetAbsDeviceRect());
}

void TableControl::ApplySelectionChange(const CaretRange& oldRows, const CaretRange& oldCols, bool notify) {
    if (oldRows == m_Rows && oldCols == m_Cols)
        return;
    if (DataView* view = GetDataView()) {
        const QRegion changed = SelectionRegion(oldRows, oldCols) ^ SelectionRegion(m_Rows, m_Cols);
        for (const QRect& r : changed)
            view->InvalidateRect(r);
    }
    DataItemColumn* cursor = GetCursorColumn();
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (GetColumn(i) != cursor && GetColumn(i)->IsActive())
            GetColumn(i)->SetActive(false);
    // The cursor column takes the keys only while the table has them: a header being pressed or dragged keeps them.
    if (cursor && !m_Rows.IsNone()) {
        if (IsActive() && !cursor->IsActive())
            cursor->SetActive(true);
        cursor->SetCurrentRow(m_Rows.caret);
    }
    // While the table is active, the keys go to its cursor column, or to the table itself without a cursor.
    if (DataView* view = GetDataView(); view && IsActive())
        view->Activate(cursor && !m_Rows.IsNone() ? static_cast<MovableObject*>(cursor) : this);
    if (cursor && !m_Rows.IsNone()) {
        const UInt32 element = GetRecordIndex(m_Rows.caret);
        if (notify && s_ViewAction && cursor->GetActiveAttr()) {
            const std::string action = ElementInfoAction(element);
            NotifyClient([&] { s_ViewAction(cursor->GetActiveAttr(), action.c_str(), -1, -1, -1, 1, 0); });
        }
    }
    if (oldCols.begin != m_Cols.begin || oldCols.end != m_Cols.end || oldCols.caret != m_Cols.caret)
        if (m_ViewControl)
            m_ViewControl->OnTableChanged();
    if (notify)
        WriteFocus(GetRecordIndex(m_Rows.caret));
}

void TableControl::WriteFocus(UInt32 element) const {
    DataView* view = GetDataView();
    if (!view || !view->GetContext() || !m_Domain)
        return;
    if (element == c_NoPos && !kel::GetFocusItem(view->GetContext(), m_Domain, false))
        return;
    kel::WriteFocus(kel::GetFocusItem(view->GetContext(), m_Domain, true), element);
    OnFocusWritten(element);
}

void TableControl::DoUpdateView() {
    FollowData();
    DataView* view = GetDataView();
    if (view && view->GetContext() && m_Domain) {
        // A domain of the tree shares its focus with the other views of the desktop: the cursor follows that
        // focus, and no focus yet (its item not made yet) means no cursor and nothing selected. Only a default
        // unit, which has no shared focus, starts with its first row.
        if (!m_Domain->IsDefaultUnit()) {
            const AbstrDataItem* focus = kel::GetFocusItem(view->GetContext(), m_Domain, false);
            const UInt32 element = focus ? ReadFocus(focus) : c_NoFocus;
            if (element != GetRecordIndex(m_Rows.caret))
                GoToRecord(element);
        } else if (m_Rows.IsNone() && m_NrRows != 0 && FirstDataColumn(false) != c_NoPos) {
            SetCursorRow(0, true);
        }
    }
}

// ---- keys, mouse and commands

bool TableControl::OnKeyDown(UInt32 key) {
    if (DataItemColumn* cursor = GetCursorColumn())
        if (cursor->OnKeyDown(key))
            return true;
    if (key & UInt32(KeyBit::Character))
        return false;
    const bool shift = Shifted(key);
    if (key == (UInt32(Qt::Key_N) | UInt32(KeyBit::Ctrl)))
        return OnCommand(c_CopyAsText);
    if (key & (UInt32(KeyBit::Ctrl) | UInt32(KeyBit::Alt)))
        return false;
    switch (key & c_KeyMask) {
    case Qt::Key_Tab: shift ? MoveLeft(false) : MoveRight(false); return true;
    case Qt::Key_Backtab: MoveLeft(false); return true;
    case Qt::Key_Right: MoveRight(shift); return true;
    case Qt::Key_Left: MoveLeft(shift); return true;
    case Qt::Key_Up: MoveUp(1, shift); return true;
    case Qt::Key_Down: MoveDown(1, shift); return true;
    case Qt::Key_PageUp: MoveUp(c_PageRows, shift); return true;
    case Qt::Key_PageDown: MoveDown(c_PageRows, shift); return true;
    case Qt::Key_Home: GoHome(shift); return true;
    case Qt::Key_End: GoEnd(shift); return true;
    case Qt::Key_Escape: SetCursorRow(c_NoPos, true); return true;
    default: return false;
    }
}

bool TableControl::MouseEvent(EventInfo& event) {
    // A press in the gap right of a column sizes that column; the press stays free for the objects and the window
    // around the table.
    if (!HasEvent(event.flags, EventID::LButtonDown))
        return false;
    for (SizeT i = 0; i < NrEntries(); ++i) {
        const QRect r = GetColumn(i)->GetAbsDeviceRect();
        if (event.point.x() == r.right() + 1 && event.point.y() >= r.top() && event.point.y() <= r.bottom()) {
            GetColumn(i)->StartSizing(event);
            break;
        }
    }
    return false;
}

bool TableControl::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::ZoomSelected: GoToFirstSelected(); return true;
    case ToolButtonID::SelectAll: SetAllSelected(true); return true;
    case ToolButtonID::SelectNone: SetAllSelected(false); return true;
    case c_SelectMarked: SelectMarkedRows(HeldModifiers()); return true;
    case c_CopyAsText: QGuiApplication::clipboard()->setText(CopyAsText()); return true;
    case ToolButtonID::ShowSelectedOnlyOn:
    case ToolButtonID::ShowSelectedOnlyOff: {
        const bool on = id == ToolButtonID::ShowSelectedOnlyOn;
        if (on && !CanShowSelectedOnly())
            return false;
        if (on != Has(GraphicFlag::ShowSelectedOnly)) {
            SetShowSelectedOnly(on);
            UpdateRows();
        }
        return true;
    }
    default: return false;
    }
}

CommandState TableControl::GetCommandState(ToolButtonID id) const {
    switch (id) {
    case ToolButtonID::ZoomSelected:
    case ToolButtonID::SelectAll:
    case ToolButtonID::SelectNone:
    case c_SelectMarked:
    case c_CopyAsText: return m_Domain ? CommandState::Enabled : CommandState::Disabled;
    default: return GraphicContainer<MovableObject>::GetCommandState(id);
    }
}

QString TableControl::CopyAsText() const {
    QString text;
    for (SizeT i = 0; i < NrEntries(); ++i)
        text += DelimitedField(GetColumn(i)->GetCaption(true)) + (i + 1 < NrEntries() ? ";" : "\n");
    // Values are read by element, each from its own tile, as the cells show them: locking every tile at once is
    // refused for the values of a tiled domain.
    std::vector<std::unique_ptr<PreparedDataReadLock>> locks;
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (const AbstrDataItem* attr = GetColumn(i)->GetActiveAttr())
            locks.push_back(std::make_unique<PreparedDataReadLock>(attr, false));
    // The values of an item that failed after they were there, at its integrity check or at the write to its
    // storage, are refused as its column shows them: not copied as good data.
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (const AbstrDataItem* attr = GetColumn(i)->GetActiveAttr(); attr && attr->IsFailed())
            attr->ThrowFail();
    for (UInt32 row = 0; row < m_NrRows; ++row) {
        const UInt32 element = GetRecordIndex(row);
        for (SizeT i = 0; i < NrEntries(); ++i) {
            const DataItemColumn* c = GetColumn(i);
            const AbstrDataItem* attr = c->GetActiveAttr();
            text += attr ? DelimitedField(QString::fromUtf8(attr->GetRefObj()->GetValueAsSharedStr(element).c_str()))
                         : QString::number(element);
            text += i + 1 < NrEntries() ? ";" : "\n";
        }
    }
    return text;
}

// ---- split and merge

void TableControl::CheckDerivedCardinality() const {
    if (m_Domain && IsDerivedCardinality(m_Domain))
        m_Domain->throwItemError("Cannot change a derived cardinality");
}

void TableControl::CheckElementOrder(const char* operation) const {
    // A row is an element only in a table in element order.
    if (IsSorted())
        m_SortAttr->throwItemErrorF("Cannot %s classes of a sorted table", operation);
    if (m_Flip)
        m_Domain->throwItemErrorF("Cannot %s classes of a sorted table", operation);
}

namespace {

/// Whether the item's values move with the rows that a split or merge inserts or removes: values of its own, also
/// those that the script writes out, do; those of a rule follow the rule.
bool HasOwnValues(const TreeItem* item) {
    if (!item->HasCalculator() || item->GetTSF(TSF_HasConfigData))
        return true;
    const AbstrCalculator* calculator = item->GetCalculator();
    return calculator && calculator->IsDataBlockTask();
}

} // namespace

void TableControl::ChangeDomainCount(UInt32 position, Int32 shift) {
    const SizeT newCount = SizeT(Int64(m_Domain->GetCount()) + shift);
    // Every attribute of the domain follows at the same place; calculated ones follow their rules.
    std::vector<std::unique_ptr<DataWriteLock>> locks;
    const DomainChangeInfo info{newCount, position, shift};
    for (SizeT i = m_Domain->GetNrDataItemsOut(); i-- > 0;)
        if (const TreeItem* item = m_Domain->GetDataItemOut(i); item && item->IsDataItem() && HasOwnValues(item))
            locks.push_back(
                std::make_unique<DataWriteLock>(const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(item)),
                                                DwlType::UpdatePrimaryData, &info));
    auto* domain = const_cast<AbstrUnit*>(m_Domain);
    if (shift > 0)
        domain->Split(0, SizeT(shift));
    else
        domain->Merge(0, SizeT(-shift));
    for (auto& lock : locks)
        lock->Commit();
}

void TableControl::SetDomainCount(SizeT count) {
    const SizeT old = m_Domain ? m_Domain->GetCount() : count;
    if (count == old)
        return;
    // Fewer elements: those at the end go with their values, as in a merge. Values that the script wrote out would
    // otherwise be read again for the smaller count, which they do not fit.
    if (count < old) {
        ChangeDomainCount(UInt32(count), -Int32(old - count));
        return;
    }
    const_cast<AbstrUnit*>(m_Domain)->SetCount(count);
}

void TableControl::SplitSelectedRows() {
    if (!m_Domain || m_Rows.IsNone())
        return;
    CheckDerivedCardinality();
    CheckElementOrder("Split");
    const UInt32 first = m_Rows.begin, n = m_Rows.end - m_Rows.begin + 1;
    ChangeDomainCount(first, Int32(n));
    ChangeSelection(
        true, [&] { m_Rows.Set(first, m_Rows.caret == m_Rows.end ? first + 2 * n - 1 : first, first + 2 * n - 1); });
    UpdateRows();
}

void TableControl::MergeSelectedRows() {
    if (!m_Domain || m_Rows.IsNone())
        return;
    CheckDerivedCardinality();
    CheckElementOrder("Merge");
    const UInt32 first = m_Rows.begin, n = m_Rows.end - m_Rows.begin;
    if (n == 0)
        return;
    // The elements after the first merged one go; the first keeps its values.
    ChangeDomainCount(first + 1, -Int32(n));
    ChangeSelection(true, [&] { m_Rows.Collapse(first); });
    UpdateRows();
}

// ---- storage

std::string TableControl::WhyLeftOut(const DataItemColumn& column) const {
    if (const AbstrDataItem* attr = column.GetActiveAttr()) {
        SharedStr reason;
        if (!m_Domain || m_Domain->UnifyDomain(attr->GetAbstrDomainUnit(), UM_None, &reason))
            return {};
        return std::string(attr->GetFullName().GetStr()) +
               ": Cannot show this attribute in the table: " + reason.c_str();
    }
    // A column stored without any name is no column; one whose names find nothing is.
    if (column.UnfoundRefs().empty())
        return {};
    return column.UnfoundRefs().front().why;
}

void TableControl::SyncSort(TreeItem* context, bool store) {
    if (store) {
        TreeItem* index = SubItem(context, "Index", m_SortAttr != nullptr);
        // An order by an item that is gone stays stored while the rows have no other, so that it comes back once
        // the model has the item again.
        if (m_SortAttr || !NamesNoDataItem(index))
            SetDialogDataRef(index, m_SortAttr);
        if (m_Flip || context->GetSubTreeItemByID(TokenID("FlipOrder")))
            WriteParam<Bool>(context, "FlipOrder", Bool(m_Flip));
        return;
    }
    m_Flip = false;
    m_SortAttr = nullptr;
    m_SortOn.reset();
    // An order stored for a table that cannot be sorted, as older palette editors stored one, is not taken up:
    // nothing would let the user undo it.
    if (m_Unsortable)
        return;
    m_Flip = bool(ReadParam<Bool>(context, "FlipOrder", Bool(false)));
    const TreeItem* index = context->GetSubTreeItemByID(TokenID("Index"));
    if (const TreeItem* found = GetDialogDataRef(index); found && found->IsDataItem())
        m_SortAttr = static_cast<const AbstrDataItem*>(found);
    else if (NamesNoDataItem(index))
        ReportLeftOut("sort order", *index,
                      std::string("the configuration has no data item ") + GetDialogData(index).c_str());
}

void TableControl::SyncRanges(TreeItem* context, bool store) {
    if (store) {
        const std::string text = RangeText(m_Rows) + ";" + RangeText(m_Cols);
        SetViewDataText(context, text.c_str());
        return;
    }
    const SharedStr text = GetViewDataText(context);
    if (!*text.c_str())
        return;
    const std::vector<UInt32> v = ReadNumbers(text.c_str());
    // The data may have shrunk since: numbers beyond the rows and columns there are now are clamped.
    ChangeSelection(true, [&] {
        m_Rows.Set(v[0], v[1], v[2]);
        m_Cols.Set(v[3], v[4], v[5]);
        if (m_Rows.begin > m_Rows.end || m_Cols.begin > m_Cols.end || m_Rows.IsNone() || m_Cols.IsNone()) {
            m_Rows.Reset();
            m_Cols.Reset();
        }
        ClampRanges();
    });
}

void TableControl::Sync(TreeItem* context, ContextSyncMode mode) {
    if (!context)
        return;
    GraphicObject::Sync(context, mode);
    const bool store = mode == ContextSyncMode::Store;
    if (!store) {
        // The rows are built once, below, when the stored order and filter are in: a filter or order that fails
        // by then, such as a stored selection that the domain no longer fits, shows in the table and does not cost
        // the view.
        if (const TreeItem* d = GetDialogDataRef(context->GetSubTreeItemByID(TokenID("Domain"))); d && d->IsUnit())
            m_Domain = static_cast<const AbstrUnit*>(d);
        // The columns of a stored view come back in their order, each from its own sub-item.
        while (NrEntries())
            RemoveEntry(NrEntries() - 1);
        m_LeftOutColumns.clear();
        for (const auto& [number, sub] : StoredColumns(context)) {
            auto column = std::make_unique<DataItemColumn>(this, nullptr);
            column->Sync(sub, mode);
            // An id column stored without its attribute gets the one of the domain.
            if (column->IsIdColumn() && !column->GetActiveAttr())
                column->Themes()[AspectNr::LabelText] = CreateIdAttr(m_Domain);
            const std::string why = WhyLeftOut(*column);
            if (!why.empty()) {
                // Its stored lines stay where they are, so that the column comes back once the model shows its
                // item again; the user is told.
                ReportLeftOut("column", *sub, why);
                m_LeftOutColumns.push_back(number);
                continue;
            }
            for (const auto& unfound : column->UnfoundRefs())
                ReportLeftOut("theme", *sub->GetSubTreeItemByID(GetAspectNameID(unfound.aspect)), unfound.why);
            if (column->GetActiveAttr())
                InsertColumn(std::move(column));
        }
        SyncSort(context, false);
        // A stored sort on data that fail now does not cost the view: the failure shows in the table.
        BuildRows(false);
        SyncRanges(context, false);
        return;
    }
    if (m_Domain)
        SetDialogDataRef(SubItem(context, "Domain", true), m_Domain);
    // The columns take the numbers in their order, past those of the stored columns that were left out.
    std::vector<UInt32> written;
    UInt32 number = 0;
    for (SizeT i = 0; i < NrEntries(); ++i, ++number) {
        while (std::ranges::find(m_LeftOutColumns, number) != m_LeftOutColumns.end())
            ++number;
        TreeItem* sub = SubItem(context, ColumnItemName(number).GetStr(), true);
        if (sub->IsHidden()) {
            sub->SetIsHidden(false);
            sub->DisableAutoDelete();
        }
        GetColumn(i)->Sync(sub, mode);
        written.push_back(number);
    }
    // The columns that a table had beyond those it has now go, with everything stored for them; each may go at
    // once, so they are all found first.
    std::vector<TreeItem*> stale;
    for (const auto& [n, sub] : StoredColumns(context))
        if (std::ranges::find(written, n) == written.end() &&
            std::ranges::find(m_LeftOutColumns, n) == m_LeftOutColumns.end())
            stale.push_back(sub);
    for (TreeItem* sub : stale) {
        sub->SetIsHidden(true);
        sub->EnableAutoDelete();
    }
    SyncSort(context, true);
    SyncRanges(context, true);
}

} // namespace kel
