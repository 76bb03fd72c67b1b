/*
 * Fills a table with the texts of picked-from objects and keeps its selection steady through
 * sorting and filtering. Column factories wrap a cell function; the model runs it once per row and
 * stores the text, and the proxy sorts and filters on those stored texts alone. The list widget
 * translates between two row numberings: source rows, fixed by the order of adding, and proxy
 * rows, as shown. The dialog adds the buttons and lets a choice through only after the list's
 * check has agreed.
 */
#include "client/dialogs/PickList.h"

#include "client/app/ClientState.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "tree/api/DataItems.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <stdexcept>

namespace kel {

namespace {

constexpr const char* NotADataItem = "<not a dataitem>";
constexpr const char* NotAUnit = "<not a unit>";
constexpr const char* Undefined = "<undefined>";

// The whole text must be a number, written with a decimal point whatever the user's locale: "1.5"
// passes, while "3 - 7" and an empty text do not.
bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

/// Whether the call succeeds. The count or range of a unit that fails is an error: the list shows such a unit as
/// one whose count or range is not known rather than stop filling.
bool Succeeds(const std::function<void()>& call) {
    try {
        // Only a LibraryError counts as failure; an exception of another type passes on to the
        // caller.
        KelSession::Call(call);
        return true;
    } catch (const LibraryError&) {
        return false;
    }
}

const KEL_Unit* UnitOfItem(const KEL_TreeItem* item) {
    return item ? AsUnit(item) : nullptr;
}

const KEL_DataItem* DataOfItem(const KEL_TreeItem* item) {
    return item ? AsDataItem(item) : nullptr;
}

QString UnitName(const KEL_Unit* unit) {
    return unit ? KelSession::Name(AsItem(unit)) : QString();
}

/// The unit itself, or the domain (`domain`) or values unit of a data item; null for anything else.
const KEL_Unit* UnitOf(const KEL_TreeItem* item, bool domain) {
    // The data item test comes first; for a unit `domain` plays no part, as the unit answers for
    // itself.
    if (const KEL_DataItem* data = DataOfItem(item))
        return KelSession::Call(
            [&] { return domain ? KEL_DataItem_GetDomainUnit(data) : KEL_DataItem_GetValuesUnit(data); });
    return UnitOfItem(item);
}

// Wraps a function on items into one on row objects, so that the factories below never handle a
// variant.
PickColumn ItemColumn(const char* title, int width, std::function<QString(const KEL_TreeItem*)> cell) {
    return {QString::fromLatin1(title), width,
            [cell = std::move(cell)](const QVariant& object) { return cell(ObjectItem(object)); }};
}

// The cell function keeps the `property` pointer, not a copy of its text, so pass a literal or
// something that lives as long as the column.
PickColumn UnitPropertyColumn(const char* title, int width, const char* property) {
    return ItemColumn(title, width, [property](const KEL_TreeItem* item) {
        return UnitOfItem(item) ? PropertyText(item, property) : QString::fromLatin1(NotAUnit);
    });
}

// Both ends belong to the range: 13 and 36 are geometric, 12 and 37 are not.
bool IsGeometric(uint32_t id) {
    constexpr uint32_t FirstPoint = 13, LastPolygon = 36;
    return id >= FirstPoint && id <= LastPolygon;
}

bool IsNumericForRange(uint32_t id) {
    // The integers up to 32 bits, Float64, Float32, UInt2 and UInt4.
    constexpr uint32_t Int8 = 5, Float64 = 8, Float32 = 9, UInt2 = 11, UInt4 = 12;
    // Ids 6, 7 and 10 are left out, and so is the maximum that RangeColumn uses for a unit without
    // a value type.
    return id <= Int8 || id == Float64 || id == Float32 || id == UInt2 || id == UInt4;
}

} // namespace

// "9" comes before "10" as numbers, though by character codes it would come after. Different texts
// of one value, such as "1" and "1.0", compare as 0. Placeholders such as "<undefined>" are no
// numbers and so gather before all numbers in ascending order.
int CompareTexts(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    double x = 0, y = 0;
    bool numberA = ParseNumber(a, x), numberB = ParseNumber(b, y);
    if (numberA && numberB)
        return x < y ? -1 : x > y ? 1 : 0;
    if (numberA != numberB)
        return numberA ? 1 : -1;
    return a < b ? -1 : 1;
}

// An item travels as its address: a variant of the pointer type would need the complete class.
QVariant ItemObject(const KEL_TreeItem* item) {
    return QVariant::fromValue(static_cast<const void*>(item));
}

// Must read the very type that ItemObject stores; an invalid variant gives null. The variant holds
// a bare address and does not keep the item alive.
const KEL_TreeItem* ObjectItem(const QVariant& object) {
    return static_cast<const KEL_TreeItem*>(object.value<const void*>());
}

PickColumn FullNameColumn() {
    return ItemColumn("FullName", 400, [](const KEL_TreeItem* item) { return KelSession::FullName(item); });
}

PickColumn NameColumn() {
    return ItemColumn("Name", 100, [](const KEL_TreeItem* item) { return KelSession::Name(item); });
}

PickColumn DomainUnitColumn() {
    return ItemColumn("DomainUnit", 75, [](const KEL_TreeItem* item) {
        // The test is needed because UnitOf also answers for a plain unit, whose own name would
        // otherwise stand here as its domain.
        return DataOfItem(item) ? UnitName(UnitOf(item, true)) : QString::fromLatin1(NotADataItem);
    });
}

PickColumn ValuesUnitColumn() {
    return ItemColumn("ValuesUnit", 75, [](const KEL_TreeItem* item) {
        return DataOfItem(item) ? UnitName(UnitOf(item, false)) : QString::fromLatin1(NotADataItem);
    });
}

PickColumn NrElementsColumn() {
    return ItemColumn("Nr. elements", 50, [](const KEL_TreeItem* item) {
        // For a data item this is its domain unit, whose count is the number of its elements; a
        // unit is counted itself.
        const KEL_Unit* unit = UnitOf(item, true);
        if (!unit)
            return QString::fromLatin1(NotADataItem);
        // The count is asked only once the unit's progress has reached PrimaryDataState; before
        // that the cell shows a placeholder.
        if (KelSession::Call([&] { return KEL_TreeItem_GetProgressState(AsItem(unit)); }) < PrimaryDataState)
            return QStringLiteral("<not calcualed>");
        // The maximum stands for "no count": it is preset here, and a count that comes back as the
        // maximum is shown as undefined too.
        uint32_t count = std::numeric_limits<uint32_t>::max();
        if (!Succeeds([&] { count = KEL_Unit_GetCount(unit); }) || count == std::numeric_limits<uint32_t>::max())
            return QString::fromLatin1(Undefined);
        return QString::number(count);
    });
}

PickColumn RangeColumn() {
    return ItemColumn("Range", 100, [](const KEL_TreeItem* item) {
        const KEL_Unit* unit = UnitOfItem(item);
        if (!unit)
            return QString::fromLatin1(NotAUnit);
        const KEL_ValueClass* type = KelSession::Call([&] { return KEL_Unit_GetValueType(unit); });
        // Without a value type the id becomes the maximum, which neither test below accepts, so
        // the cell ends as undefined.
        uint32_t id = type ? KEL_ValueType_GetID(type) : std::numeric_limits<uint32_t>::max();
        if (IsGeometric(id)) {
            double a = 0, b = 0, c = 0, d = 0;
            if (!Succeeds([&] { KEL_GeometricUnit_GetRangeAsDPoint(unit, &a, &b, &c, &d); }))
                return QString::fromLatin1(Undefined);
            // Within each point the second coordinate is printed first: a=1, b=2, c=3, d=4 gives
            // "(2 ,1) - (4 ,3)".
            return QString::asprintf("(%.5g ,%.5g) - (%.5g ,%.5g)", b, a, d, c);
        }
        if (IsNumericForRange(id)) {
            double lower = 0, upper = 0;
            // An empty or reversed range is not printed: 0 to 5 gives "0 - 5", 0 to 0 falls
            // through to undefined. Five significant digits are kept, so 123456 reads
            // "1.2346e+05".
            if (Succeeds([&] { KEL_NumericUnit_GetRangeAsFloat64(unit, &lower, &upper); }) && lower < upper)
                return QString::asprintf("%.5g - %.5g", lower, upper);
        }
        return QString::fromLatin1(Undefined);
    });
}

PickColumn ValueTypeColumn() {
    return ItemColumn("ValueType", 75, [](const KEL_TreeItem* item) {
        // A data item shows the type of its values unit, a unit its own.
        const KEL_Unit* unit = UnitOf(item, false);
        if (!unit)
            return QString::fromLatin1(NotAUnit);
        const KEL_ValueClass* type = KelSession::Call([&] { return KEL_Unit_GetValueType(unit); });
        return type ? QString::fromUtf8(KEL_ValueType_GetName(type)) : QString::fromLatin1(Undefined);
    });
}

PickColumn MetricColumn() {
    return UnitPropertyColumn("Metric", 100, "Metric");
}

PickColumn ProjectionColumn() {
    return UnitPropertyColumn("Projection", 100, "Projection");
}

PickColumn FormatColumn() {
    return UnitPropertyColumn("Format", 50, "Format");
}

// ---- model and proxy

void PickListModel::AddColumn(PickColumn column) {
    beginResetModel();
    // Existing rows get their text before the column is moved into the list below; after the move
    // its cell function could no longer be called. This keeps one text per column in each row.
    for (Row& row : m_Rows)
        row.texts.append(column.cell(row.object));
    m_Columns.append(std::move(column));
    endResetModel();
}

int PickListModel::AddObject(const QVariant& object) {
    int row = int(m_Rows.size());
    // The texts are made before beginInsertRows, so a cell function that throws leaves the model
    // and its views untouched. They are not made again later: a change in the item does not reach
    // the row.
    Row added{object, {}};
    for (const PickColumn& column : m_Columns)
        added.texts.append(column.cell(object));
    beginInsertRows({}, row, row);
    m_Rows.append(std::move(added));
    endInsertRows();
    return row;
}

// Takes only the rows; the columns stay for the next filling.
void PickListModel::Clear() {
    beginResetModel();
    m_Rows.clear();
    endResetModel();
}

int PickListModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell; a tree view asks for them, and anything but 0 would show
    // as children.
    return parent.isValid() ? 0 : int(m_Rows.size());
}

int PickListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_Columns.size());
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // The tooltip repeats the cell, so a text cut by a narrow column can still be read.
    return m_Rows[index.row()].texts.value(index.column());
}

QVariant PickListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= int(m_Columns.size()))
        return {};
    return m_Columns[section].title;
}

// The column is one of the source model. The text is lowered once here, and each cell when it is
// tested; both fields must be set before invalidateFilter runs the test over the rows.
void PickListProxy::SetFilter(int column, const QString& text) {
    m_FilterColumn = column;
    m_FilterText = text.toLower();
    invalidateFilter();
}

bool PickListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return CompareTexts(left.data().toString(), right.data().toString()) < 0;
}

bool PickListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Either an empty text or column -1 turns the filter off.
    if (m_FilterText.isEmpty() || m_FilterColumn < 0)
        return true;
    QString cell = sourceModel()->index(sourceRow, m_FilterColumn, sourceParent).data().toString();
    return cell.toLower().contains(m_FilterText);
}

// ---- the list

TreeItemPickList::TreeItemPickList(QWidget* parent) : QWidget(parent) {
    setMinimumSize(275, 250);
    m_Model = new PickListModel(this);
    m_Proxy = new PickListProxy(this);
    m_Proxy->setSourceModel(m_Model);
    // The proxy does not sort again by itself; SortOn and ApplyFilter call sort when the order
    // must be renewed.
    m_Proxy->setDynamicSortFilter(false);
    m_View = new QTreeView;
    m_View->setModel(m_Proxy);
    m_View->setRootIsDecorated(false);
    m_View->setUniformRowHeights(true);
    m_View->setAllColumnsShowFocus(true);
    m_View->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_View->setSelectionMode(QAbstractItemView::SingleSelection);
    m_View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = m_View->header();
    // Needed for sectionClicked to be raised at all. The view's own sorting stays off, and SortOn
    // keeps column and direction.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, &TreeItemPickList::SortOn);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& point) {
        // Answers -1 to the right of the last column, where there is nothing to filter on.
        int column = header->logicalIndexAt(point);
        if (column < 0)
            return;
        QMenu menu(this);
        QAction* filter = menu.addAction(tr("Set filter"));
        // A dismissed menu answers null, which is not the filter action, so nothing happens.
        if (menu.exec(header->mapToGlobal(point)) == filter)
            AskFilter(column);
    });
    connect(m_View, &QTreeView::doubleClicked, this, [this] {
        // ConfirmSelection accepts an empty selection, so the count is tested first.
        if (SelCount() > 0 && ConfirmSelection())
            emit confirmed();
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(m_View->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });

    m_Status = new QStatusBar;
    m_Status->setSizeGripEnabled(false);
    m_StatusText = new QLabel(QStringLiteral("Filter: <NO FILTER>"));
    m_Status->addWidget(m_StatusText, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_View, 1);
    layout->addWidget(m_Status);
}

void TreeItemPickList::AddColumn(PickColumn column) {
    // Read before the column is moved away; the header can be resized only once the model has the
    // new column.
    int width = column.width;
    m_Model->AddColumn(std::move(column));
    m_View->header()->resizeSection(m_Model->columnCount() - 1, width);
}

void TreeItemPickList::AddItem(const QVariant& object, bool select) {
    int row = m_Model->AddObject(object);
    if (!select)
        return;
    // The model's row is a source row and must be mapped; a row that the filter hides has no valid
    // index and stays unselected.
    QModelIndex index = m_Proxy->mapFromSource(m_Model->index(row, 0));
    // Adds to the selection, and the selection model does not heed the view's single selection
    // mode, so a caller that wants only this row selected clears the selection first.
    if (index.isValid())
        m_View->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TreeItemPickList::AddItems(const QList<QVariant>& objects, const QVariant& selected) {
    m_View->setUpdatesEnabled(false);
    // The columns keep the widths they were given: the dialog fits itself to them (a longer text is cut and
    // shows whole in a wider column).
    for (const QVariant& object : objects)
        AddItem(object, selected.isValid() && object == selected);
    m_View->setUpdatesEnabled(true);
}

void TreeItemPickList::Clear() {
    m_Model->Clear();
    m_FilterSelection.reset();
    // The model reset empties the selection without a signal, so it is raised here; the dialog's
    // OK button depends on it. Filter text and sort column remain in force.
    emit selectionChanged();
}

void TreeItemPickList::SetMultiSelect(bool multi) {
    m_View->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int TreeItemPickList::SelCount() const {
    return int(m_View->selectionModel()->selectedRows().size());
}

QVariant TreeItemPickList::FirstSelected() const {
    // The count is tested because Selected(0) throws on an empty selection.
    return SelCount() ? Selected(0) : QVariant();
}

QVariant TreeItemPickList::Selected(int i) const {
    QModelIndexList rows = m_View->selectionModel()->selectedRows();
    if (i < 0 || i >= int(rows.size()))
        throw std::out_of_range("Index out of range.");
    // The selection model lists rows in no promised order. With shown row 5 picked before row 2,
    // Selected(0) must still answer row 2.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return m_Model->Object(m_Proxy->mapToSource(rows[i]).row());
}

int TreeItemPickList::RowCount() const {
    return m_Proxy->rowCount();
}

QVariant TreeItemPickList::TakeSelectedRow(int row) {
    const QModelIndex index = m_Proxy->index(row, 0);
    if (!index.isValid() || !m_View->selectionModel()->isRowSelected(row, QModelIndex()))
        return QVariant();
    // Only the selection changes, and selectionChanged is raised before the object is answered;
    // the row stays in the list, so the index still holds below.
    m_View->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return m_Model->Object(m_Proxy->mapToSource(index).row());
}

// Without a check every selection passes, and so does an empty one; callers make sure that
// something is selected.
bool TreeItemPickList::ConfirmSelection() const {
    if (!m_CheckItem)
        return true;
    for (int i = 0; i < SelCount(); ++i)
        if (!m_CheckItem(Selected(i)))
            return false;
    return true;
}

// Kept as source rows because shown row numbers change with each sort or filter, while source rows
// hold until Clear.
std::set<int> TreeItemPickList::SelectedSourceRows() const {
    std::set<int> rows;
    for (const QModelIndex& index : m_View->selectionModel()->selectedRows())
        rows.insert(m_Proxy->mapToSource(index).row());
    return rows;
}

void TreeItemPickList::SelectSourceRows(const std::set<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
        QModelIndex index = m_Proxy->mapFromSource(m_Model->index(row, 0));
        // Rows hidden by the filter are skipped. An empty set still clears the selection, through
        // ClearAndSelect below.
        if (index.isValid())
            selection.select(index, index);
    }
    m_View->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Each change of filter starts from the remembered selection. With source rows 1 and 4 selected, a
// filter that hides 4 leaves 1 selected; a second one that hides 1 and shows 4 selects 4; clearing
// selects both again. Picks made while a filter is on are not added to it.
void TreeItemPickList::ApplyFilter(int column, const QString& text) {
    if (!text.isEmpty()) {
        // Taken only at the first filter and before the proxy changes, since hidden rows drop out
        // of the view's selection.
        if (!m_FilterSelection)
            m_FilterSelection = SelectedSourceRows();
        m_Proxy->SetFilter(column, text);
        // Both parts go in with one call, so a "%2" typed into the filter text is not replaced by
        // the title.
        m_StatusText->setText(QStringLiteral("Filter: \"%1\" on %2").arg(text, m_Model->Column(column).title));
    } else {
        m_Proxy->SetFilter(-1, QString());
        m_StatusText->setText(QStringLiteral("Filter: <NO FILTER>"));
    }
    // Empty when no filter was on; clearing then leaves the present selection alone.
    if (m_FilterSelection)
        SelectSourceRows(*m_FilterSelection);
    if (text.isEmpty())
        m_FilterSelection.reset();
    // Rows that come back are put in order here, as the proxy does not sort on its own.
    if (m_SortColumn >= 0)
        m_Proxy->sort(m_SortColumn, m_SortOrder);
}

void TreeItemPickList::SortOn(int column) {
    // A first click on column 2 sorts upward, a second downward; a click on column 0 then starts
    // upward again.
    if (column == m_SortColumn)
        m_SortOrder = m_SortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        m_SortColumn = column;
        m_SortOrder = Qt::AscendingOrder;
    }
    m_Proxy->sort(m_SortColumn, m_SortOrder);
}

void TreeItemPickList::AskFilter(int column) {
    QString text;
    // A true answer with the text left empty removes the filter; a false one keeps the present
    // filter.
    if (EditPropertyDialog::Execute(QStringLiteral("Set filter on: ") + m_Model->Column(column).title, text,
                                    EditPropertyDialog::Mode::Editable, EditPropertyDialog::Echo::Plain, this))
        ApplyFilter(column, text);
}

QString TreeItemPickList::StatusText() const {
    return m_StatusText->text();
}

int TreeItemPickList::ColumnsWidth() const {
    int width = 0;
    for (int i = 0; i < m_Model->columnCount(); ++i)
        width += m_View->header()->sectionSize(i);
    return width;
}

// ---- the dialog

PickListDialog::PickListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select"));
    setMinimumSize(275, 387);
    resize(858, 585);
    m_List = new TreeItemPickList;
    m_New = new QPushButton(tr("New"));
    m_New->setVisible(false);
    m_Ok = new QPushButton(tr("OK"));
    m_Ok->setDefault(true);
    // Off until something is selected; a row preselected through AddItems turns it on by way of
    // selectionChanged.
    m_Ok->setEnabled(false);
    m_Cancel = new QPushButton(tr("Cancel"));
    connect(m_List, &TreeItemPickList::selectionChanged, this, [this] { m_Ok->setEnabled(m_List->SelCount() > 0); });
    // The list has already asked its check before it raises confirmed, so this goes straight to
    // accept; OK passes through Confirm to have the check asked.
    connect(m_List, &TreeItemPickList::confirmed, this, &QDialog::accept);
    connect(m_Ok, &QPushButton::clicked, this, &PickListDialog::Confirm);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_New, &QPushButton::clicked, this, [this] {
        guarded([&] {
            QVariant made = m_NewItem ? m_NewItem() : QVariant();
            if (made.isValid()) {
                // AddItem adds to the selection, so the old one goes first and the new object
                // becomes the only choice.
                m_List->View()->clearSelection();
                m_List->AddItem(made, true);
            }
        });
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_New);
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);
    // A stop of the program closes the dialog.
    if (ClientState* state = ClientState::Instance())
        state->PushModalForm(this);
}

// The pop names no dialog, so it must pair with the push in the constructor, and nested dialogs
// must end in reverse order.
PickListDialog::~PickListDialog() {
    if (ClientState* state = ClientState::Instance())
        state->PopModalForm();
}

void PickListDialog::SetNewItemHandler(NewItemHandler handler) {
    m_NewItem = std::move(handler);
    // An empty handler hides the button again.
    m_New->setVisible(bool(m_NewItem));
}

void PickListDialog::Confirm() {
    if (m_List->ConfirmSelection())
        accept();
}

void FitWidthToColumns(QWidget* dialog, TreeItemPickList* list) {
    // Measured before the dialog shows: the list is laid out by then, its view's viewport only once shown, so
    // the client width is the view's width inside its frame.
    if (QLayout* outer = dialog->layout())
        outer->activate();
    if (QLayout* inner = list->layout())
        inner->activate();
    const QTreeView* view = list->View();
    // Columns of 400, 100 and 75 with a scroll bar of 16 need 591; a view 500 wide with a frame of
    // 1 offers 498, so the dialog grows by 93. It is never made narrower.
    const int needed = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + list->ColumnsWidth();
    const int available = view->width() - 2 * view->frameWidth();
    if (needed > available)
        dialog->resize(dialog->width() + needed - available, dialog->height());
}

void PickListDialog::FitWidth() {
    FitWidthToColumns(this, m_List);
}

bool PickListDialog::Execute() {
    // Style and layout must be settled before FitWidth measures, and the width must be set before
    // exec shows the dialog.
    ensurePolished();
    layout()->activate();
    FitWidth();
    return exec() == QDialog::Accepted;
}

} // namespace kel
