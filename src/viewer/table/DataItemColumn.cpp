#include "viewer/table/DataItemColumn.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "tree/api/ValueDisplay.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/map/FontCache.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EditedData.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/TableControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace kel {
namespace {

constexpr Float64 c_Undefined = -9999.0;
/// The sub-item of a stored theme that names its attribute.
constexpr const char* c_ThemeAttrRef = "ThemeAttr";

DataItemColumn::ColorChooser s_ColorChooser = nullptr;

} // namespace

const TreeItem* FindItemByFullName(const TreeItem* context, const char* path) {
    if (!context || !path || !*path)
        return nullptr;
    const auto* root = static_cast<const TreeItem*>(context->GetRoot());
    while (*path == '/')
        ++path;
    return *path ? root->FindItem(TokenID(path)) : root;
}

bool TableColorDialog(UInt32& color) {
    static bool open = false;
    if (open)
        return false; // one colour dialog at a time
    // The dialog's own colours start as the first default colours of the palettes.
    static const bool customised = [] {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor::fromRgb(ToArgb(GetDefaultColor(UInt32(i)))));
        return true;
    }();
    (void)customised;
    open = true;
    // The views go on drawing while the dialog runs its own loop.
    const ModalOperation modal;
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(ToArgb(color)), QApplication::activeWindow());
    open = false;
    if (!chosen.isValid())
        return false;
    color = FromArgb(chosen.rgb());
    return true;
}

namespace {

const AbstrDataObject* DataOf(const AbstrDataItem* attr) {
    return attr ? attr->GetRefObj() : nullptr;
}

/// Read locks on the attributes of a drawing pass or command, taken once. Values are read by element, each from its
/// own tile, so that the values of a tiled domain show as well: locking every tile at once is refused for them.
class ThemeLocks {
public:
    explicit ThemeLocks(const ColumnThemes& themes) {
        for (const AbstrDataItem* a : themes.attr)
            if (a) {
                m_Locks.push_back(std::make_unique<PreparedDataReadLock>(a, false));
                // Values that an integrity check may still refuse are not shown as good data: the check runs
                // before they are drawn, and a refusal fails the column.
                if (a->HasIntegrityChecker())
                    a->CertainUpdate(PS_Validation);
            }
    }

private:
    std::vector<std::unique_ptr<PreparedDataReadLock>> m_Locks;
};

/// An item of the column that failed; none when none did. An item may fail after its values were there, at its
/// integrity check or at the write to its storage, and keep them for others to use: they are still not shown as
/// good data.
const AbstrDataItem* FailedAttrOf(const ColumnThemes& themes) {
    for (const AbstrDataItem* a : themes.attr)
        if (a && a->IsFailed())
            return a;
    return nullptr;
}

constexpr UInt32 c_SizingStopMask = EventID::RButtonDown | EventID::CaptureChanged;

/// The label of the column's sizing drag: ends at the release with the new width.
class ColumnSizer : public AbstrController {
public:
    ColumnSizer(DataView* view, DataItemColumn* column)
        : AbstrController(view, UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove), UInt32(EventID::LButtonUp),
                          c_SizingStopMask),
          m_Column(column), m_X(column->GetAbsDeviceRect().right()) {}

    /// Two lines of two pixels on either side of the edge, over the column's height.
    void DrawOverlay(QPainter& p) const override {
        const QRect outer = OverlayRect();
        InvertRegion(p, QRegion(outer) ^ QRegion(outer.adjusted(c_EdgeBand / 2, 0, -c_EdgeBand / 2, 0)));
    }
    QRect OverlayRect() const override {
        const QRect r = m_Column->GetAbsDeviceRect();
        return QRect(m_X - c_EdgeBand, r.top(), 2 * c_EdgeBand + 1, std::min(r.height(), 4000));
    }

protected:
    void Move(const EventInfo& e) override { m_X = e.point.x(); }
    void Exec(const EventInfo& e) override {
        const int left = m_Column->GetAbsDeviceRect().left();
        const int border = m_Column->HasElemBorder() ? 2 * DataItemColumn::c_ElemBorder : 0;
        m_Column->SetWidthByUser(std::max(e.point.x() - left - border, DataItemColumn::c_MinWidth));
    }

private:
    static constexpr int c_EdgeBand = 4;
    DataItemColumn* m_Column;
    int m_X;
};

} // namespace

DataItemColumn::ColorChooser DataItemColumn::SetColorChooser(ColorChooser chooser) {
    return std::exchange(s_ColorChooser, chooser);
}

DataItemColumn::DataItemColumn(TableControl* table, const AbstrDataItem* attr, bool isIdColumn)
    : MovableObject(table), m_Table(table), m_IsIdColumn(isIdColumn) {
    Set(GraphicFlag::PaintsWholeArea);
    m_Themes[AspectNr::LabelText] = attr;
    m_CellWidth = StartWidth();
}

DataItemColumn::DataItemColumn(TableControl* table, const DataItemColumn& source)
    : MovableObject(table), m_Table(table), m_Themes(source.m_Themes), m_IsIdColumn(source.m_IsIdColumn),
      m_ElemBorder(source.m_ElemBorder), m_DefaultSymbol(source.m_DefaultSymbol), m_CellWidth(source.m_CellWidth),
      m_CellHeight(source.m_CellHeight), m_CurrentRow(source.m_CurrentRow) {
    Set(GraphicFlag::PaintsWholeArea);
}

DataItemColumn::~DataItemColumn() = default;

const AbstrDataItem* DataItemColumn::GetActiveAttr() const {
    if (const AbstrDataItem* a = m_Themes[AspectNr::LabelText])
        return a;
    for (const AbstrDataItem* a : m_Themes.attr)
        if (a)
            return a;
    return nullptr;
}

QString DataItemColumn::GetCaption(bool withMetric) const {
    const AbstrDataItem* attr = GetActiveAttr();
    if (!attr)
        return {};
    // The text that the tree shows for the attribute: its label where it has one.
    QString caption = QString::fromUtf8(attr->GetDisplayName().c_str());
    if (withMetric)
        caption += QString::fromUtf8(attr->GetAbstrValuesUnit()->GetFormattedMetricStr().c_str());
    return caption;
}

bool DataItemColumn::IsNumeric() const {
    const AbstrDataItem* attr = m_Themes[AspectNr::LabelText];
    return attr && attr->GetAbstrValuesUnit()->GetValueType()->IsNumeric();
}

int DataItemColumn::StartWidth() const {
    // Numbers and truth values are short: their columns start narrow, those of texts and points wide.
    const AbstrDataItem* attr = m_Themes[AspectNr::LabelText];
    const bool truth = attr && attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_Bool;
    return IsNumeric() || truth ? c_NumericWidth : c_TextWidth;
}

void DataItemColumn::SetCellSize(int width, int height) {
    // Texts of another height take another width: a column that grew to them starts again from its own width.
    if (height != m_CellHeight && width == m_CellWidth && m_WidthBeforeFit && !m_SizedByUser)
        width = std::exchange(m_WidthBeforeFit, 0);
    if (width == m_CellWidth && height == m_CellHeight)
        return;
    m_CellWidth = width;
    m_CellHeight = height;
    m_Fonts.clear();
    m_SymbolFont.reset();
    m_Table->OnEntriesChanged();
}

void DataItemColumn::SetWidth(int width) {
    SetCellSize(width, m_CellHeight);
}

void DataItemColumn::SetWidthByUser(int width) {
    m_SizedByUser = true;
    m_WidthBeforeFit = 0;
    m_PendingWidth = 0;
    SetWidth(width);
}

void DataItemColumn::SetElemBorder(bool on) {
    if (on == m_ElemBorder)
        return;
    m_ElemBorder = on;
    m_Table->OnEntriesChanged();
}

void DataItemColumn::ToggleRelativeDisplay() {
    m_Relative = !m_Relative;
    InvalidateDraw();
}

QRect DataItemColumn::CellRect(UInt32 row) const {
    const QRect r = GetAbsDeviceRect();
    const int s = TableControl::c_Spacing, h = OuterHeight();
    // Pixels are ints: rows beyond their reach stay at the last reachable place instead of wrapping round.
    const Int64 top = Int64(r.top()) + s + Int64(row) * (h + s);
    const Int64 limit = std::numeric_limits<int>::max() - 2 * Int64(h + s);
    return QRect(r.left(), int(std::clamp<Int64>(top, -limit, limit)), OuterWidth(), h);
}

std::optional<UInt32> DataItemColumn::RowAt(QPoint point) const {
    const QRect r = GetAbsDeviceRect();
    const int s = TableControl::c_Spacing, h = OuterHeight();
    const int y = point.y() - r.top();
    if (y < 0)
        return std::nullopt;
    const UInt32 row = UInt32(y / (h + s));
    if (row >= m_Table->NrRows())
        return std::nullopt;
    QRect cell = CellRect(row);
    if (m_ElemBorder)
        cell.adjust(c_ElemBorder, c_ElemBorder, -c_ElemBorder, -c_ElemBorder);
    if (!cell.contains(point))
        return std::nullopt;
    return row;
}

void DataItemColumn::SetCurrentRow(UInt32 row) {
    if (row == m_CurrentRow)
        return;
    if (IsActive()) {
        if (DataView* view = GetDataView())
            view->GetTextEditState().Commit();
        InvalidateText();
    }
    m_CurrentRow = row;
    if (IsActive()) {
        InvalidateText();
        MakeCurrentCellVisible();
    }
}

void DataItemColumn::MakeCurrentCellVisible() {
    for (GraphicObject* o = m_Table->GetOwner(); o; o = o->GetOwner())
        if (auto* port = dynamic_cast<ScrollPort*>(o)) {
            port->ScrollIntoView(CellRect(m_CurrentRow));
            return;
        }
}

void DataItemColumn::SetActive(bool on) {
    if (on == IsActive())
        return;
    if (!on)
        if (DataView* view = GetDataView())
            view->GetTextEditState().Commit();
    MovableObject::SetActive(on);
    InvalidateText();
    if (on)
        MakeCurrentCellVisible();
}

void DataItemColumn::InvalidateText() {
    if (DataView* view = GetDataView()) {
        view->InvalidateRect(CellRect(m_CurrentRow).adjusted(-2, -2, 2, 2));
        view->UpdateOverlay(CellRect(m_CurrentRow), CellRect(m_CurrentRow));
    }
}

// ---- values of an element

Float64 DataItemColumn::GetTotal() const {
    if (!m_Total) {
        const AbstrDataItem* attr = m_Themes[AspectNr::LabelText];
        PreparedDataReadLock lock(attr, false);
        const AbstrDataObject* data = attr->GetRefObj();
        const AbstrUnit* domain = attr->GetAbstrDomainUnit();
        if (domain->GetNrTiles() <= 1)
            m_Total = data->GetSumAsFloat64();
        else {
            // The sum of the whole array is refused for tiles: add up each tile's values, the undefined left out.
            Float64 total = 0.0;
            std::vector<Float64> values;
            for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
                lock.LockTile(t);
                values.resize(domain->GetTileCount(t));
                const SizeT n = data->GetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), t);
                for (SizeT i = 0; i < n; ++i)
                    if (values[i] != c_Undefined)
                        total += values[i];
            }
            m_Total = total;
        }
    }
    return *m_Total;
}

SharedStr DataItemColumn::GetCellText(UInt32 element) const {
    // A failed column shows no values, as its cells are drawn: an item that failed before its values were there
    // has none to read, and one that failed after them has them refused.
    const AbstrDataItem* shown = m_Themes[AspectNr::LabelText];
    if (m_Failed || (shown && shown->IsFailed()))
        return SharedStr("");
    // Values read before the column was ever drawn in sight, for a copy or an export, are wanted as well: from now
    // on the column keeps them, and they are made once here.
    if (shown && !m_Themes.attr[UInt32(AspectNr::LabelText)].HoldsInterest()) {
        const_cast<ColumnThemes&>(m_Themes).HoldInSight();
        const PreparedDataReadLock made(shown, false);
    }
    const AbstrDataObject* data = DataOf(shown);
    if (!data)
        return SharedStr("");
    if (m_Relative && IsNumeric()) {
        const Float64 total = GetTotal();
        const Float64 v = data->GetValueAsFloat64(element);
        // An undefined value shows as such, not as a share computed from the undefined marker.
        if (total != 0 && v != c_Undefined && std::isfinite(v)) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%lg %%", v / total * 100);
            return SharedStr(buffer);
        }
    }
    // The value as its unit shows it: with the label of the element where the unit has labels.
    std::unique_ptr<AbstrValue> value(data->CreateAbstrValue());
    data->GetAbstrValue(element, *value);
    // An undefined value shows as the undefined text of its type.
    if (value->IsNull())
        return value->AsString();
    DisplayHolder labels;
    return DisplayValue(data->GetAbstrValuesUnit(), *value, false, labels);
}

namespace {

/// The colour that a palette holds for an element. A palette's undefined colour is no colour, which the maps leave
/// undrawn: the cell shows it so too, not as the colour of cells without a class, which is drawn.
UInt32 PaletteColorOf(const AbstrDataObject* data, UInt32 element) {
    if (!data || data->GetValueAsFloat64(element) == c_Undefined)
        return c_NoColor;
    return data->GetValueAsUInt32(element);
}

} // namespace

UInt32 DataItemColumn::GetTextColor(UInt32 element) const {
    return PaletteColorOf(DataOf(m_Themes[AspectNr::LabelColor]), element);
}

UInt32 DataItemColumn::GetCellBkColor(UInt32 element, bool selected) const {
    // Selected elements have the colour of selected features on a map: the selection palette's.
    if (selected && !m_Table->Has(GraphicFlag::ShowSelectedOnly))
        return SelectionColorOf(m_Table->GetSelectionAttr(false));
    const AbstrDataObject* data = DataOf(m_Themes[AspectNr::BrushColor]);
    if (!data)
        return m_Failed ? 0x000000FF : c_NoColor;
    return PaletteColorOf(data, element);
}

const QFont* DataItemColumn::GetCellFont(UInt32 element) const {
    const AbstrDataItem* faces = m_Themes[AspectNr::LabelFont];
    if (!faces)
        return &GetFont(FontFace::Default, c_FontSmall);
    // One font per distinct face of the elements, made once for the cell height.
    if (m_Fonts.empty() || m_FontTable.NrElements() != faces->GetAbstrDomainUnit()->GetCount()) {
        const AbstrDataObject* data = DataOf(faces);
        const Int32 height = m_CellHeight - 4;
        m_FontTable.Assign(faces->GetAbstrDomainUnit()->GetCount(), [&](SizeT i) {
            return FontKey{data->GetValueAsSharedStr(i), height};
        });
        m_Fonts.clear();
        for (const FontKey& key : m_FontTable.Keys()) {
            QFont font = GetFont(FontFace::Default, c_FontSmall);
            if (key.face.IsDefined() && *key.face.c_str())
                font.setFamily(QString::fromUtf8(key.face.c_str()));
            font.setPixelSize(std::max(key.height, 6));
            m_Fonts.push_back(font);
        }
    }
    return element < m_FontTable.NrElements() ? &m_Fonts[m_FontTable.IndexOf(element)] : &m_Fonts.back();
}

// ---- drawing

UInt32 DataItemColumn::GetBkColor() const {
    // Cells that take a value or show a symbol have the user's background colour of the colour table.
    return ShowsSymbols() || IsEditable() ? GetBackgroundColor() : c_NoColor;
}

void DataItemColumn::DrawBackground(GraphDrawer& drawer) {
    const QRect visible = drawer.Region().boundingRect() & VisibleArea(*this);
    if (visible.isEmpty())
        return;
    // A failed column is drawn no more: its background shows the failure.
    const UInt32 bk = m_Failed ? 0x000000FF : GetBkColor();
    drawer.Painter().fillRect(visible, bk == c_NoColor ? QColor(Qt::white) : QColor::fromRgb(ToArgb(bk)));
}

bool DataItemColumn::Draw(GraphDrawer& drawer) {
    // A failure shows in the cells and the menu; it goes no further than the drawing of this column.
    try {
        DrawRows(drawer);
    } catch (const KelException& e) {
        m_Failed = true;
        Fail(QString::fromUtf8(e.what()));
        DrawRows(drawer);
    }
    return false;
}

bool DataItemColumn::FailWithFailedItem() {
    const AbstrDataItem* failed = m_Failed ? nullptr : FailedAttrOf(m_Themes);
    if (!failed)
        return false;
    m_Failed = true;
    Fail(QString::fromUtf8(failed->GetFailReason().c_str()), failed->GetFailState());
    return true;
}

void DataItemColumn::DrawRows(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    const QRect all = GetAbsDeviceRect();
    const QRect visible = drawer.Region().boundingRect() & VisibleArea(*this);
    const PainterState state(p);
    p.setClipRect(visible, Qt::IntersectClip);
    if (visible.isEmpty())
        return;
    // In sight, the column wants its values: from now on it keeps them.
    m_Themes.HoldInSight();
    const UInt32 n = m_Table->NrRows();
    if (n == 0)
        return;
    const int s = TableControl::c_Spacing, h = OuterHeight();
    const UInt32 first = UInt32(std::max(0, visible.top() - all.top()) / (h + s));
    const UInt32 last = std::min<UInt32>(n - 1, UInt32((visible.bottom() - all.top()) / (h + s)));
    // The separators above every row in sight.
    {
        const PainterState separators(p);
        p.setPen(Qt::black);
        for (UInt32 row = first; row <= last + 1; ++row) {
            const int y = CellRect(row).top() - s;
            p.drawLine(all.left(), y, all.right(), y);
        }
    }
    std::optional<ThemeLocks> locks;
    if (!m_Failed) {
        locks.emplace(m_Themes);
        FailWithFailedItem();
    }
    m_WidestText = 0;
    const CaretRange& rows = m_Table->RowRange();
    const CaretRange& cols = m_Table->ColRange();
    const bool inColRange = !cols.IsNone() && UInt32(m_ColumnIndex) >= cols.begin && UInt32(m_ColumnIndex) <= cols.end;
    for (UInt32 row = first; row <= last; ++row) {
        const UInt32 element = m_Table->GetRecordIndex(row);
        // Each row's flag is read from its element's tile, so that the rows of a tiled domain show it as well.
        const bool isSelected = !m_Failed && m_Table->IsElementSelected(element);
        const bool inRange = inColRange && !rows.IsNone() && row >= rows.begin && row <= rows.end;
        DrawCell(p, row, element, isSelected, inRange);
    }
    // A text that the cell cut: the column grows to it in the next pass, which lays the table out and draws it
    // anew. What is drawn now no longer changes the layout.
    if (m_FitsTexts && !m_SizedByUser && m_WidestText > m_CellWidth)
        if (DataView* view = GetDataView()) {
            m_PendingWidth = std::max(m_PendingWidth, m_WidestText);
            view->AskAnotherPass();
        }
}

namespace {

/// Inverts the pixels of the rectangle.
void InvertRect(QPainter& p, const QRect& rect) {
    const PainterState state(p);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(rect, Qt::black);
}

/// A dotted frame on the rectangle's outermost pixels that inverts every other pixel, so that drawing it twice
/// leaves nothing.
void DrawFocusFrame(QPainter& p, const QRect& rect) {
    const PainterState state(p);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setBrush(Qt::NoBrush);
    QPen dots(Qt::white, 1);
    dots.setDashPattern({1, 1});
    dots.setCapStyle(Qt::FlatCap);
    p.setPen(dots);
    p.drawRect(rect.adjusted(0, 0, -1, -1));
}

} // namespace

void DataItemColumn::DrawCell(QPainter& p, UInt32 row, UInt32 element, bool selected, bool inRange) const {
    QRect cell = CellRect(row);
    if (m_ElemBorder) {
        DrawRaisedBorder(p, cell);
        cell.adjust(c_ElemBorder, c_ElemBorder, -c_ElemBorder, -c_ElemBorder);
    }
    const bool focus = IsActive() && row == m_CurrentRow;
    UInt32 bk = c_NoColor;
    UInt32 textColor = c_NoColor;
    SharedStr text;
    if (!m_Failed) {
        bk = GetCellBkColor(element, selected);
        textColor = GetTextColor(element);
    } else {
        bk = 0x000000FF;
    }
    if (m_Themes[AspectNr::LabelText]) {
        if (!m_Failed)
            text = GetCellText(element);
        if (bk != c_NoColor)
            p.fillRect(cell, QColor::fromRgb(ToArgb(bk)));
        const QString shown = QString::fromUtf8(text.IsDefined() ? text.c_str() : "");
        const QFont* font = GetCellFont(element);
        const int x = DrawEditableText(p, shown, font, textColor, c_NoColor, cell.adjusted(c_TextMargin, 0, 0, 0),
                                       *this, element, focus);
        if (m_FitsTexts) {
            const QFontMetrics metrics(font ? *font : p.font(), p.device());
            m_WidestText = std::max(m_WidestText, c_TextMargin + metrics.horizontalAdvance(shown) + c_TextMargin);
        }
        if (focus)
            m_CaretX = x;
        if (focus && m_ElemBorder) {
            DrawFocusFrame(p, cell.adjusted(-1, -1, 1, 1));
            DrawFocusFrame(p, cell.adjusted(-2, -2, 2, 2));
        } else if (inRange && !focus) {
            // With a border the frame shows inverted and the inside as it is.
            InvertRect(p, cell);
            if (m_ElemBorder)
                InvertRect(p, cell.adjusted(-2, -2, 2, 2));
        }
        return;
    }
    // A colour or symbol cell: without a symbol the colour fills the cell.
    UInt16 symbol = m_Failed ? c_NoSymbol : m_DefaultSymbol;
    if (const AbstrDataObject* symbols = m_Failed ? nullptr : DataOf(m_Themes[AspectNr::SymbolIndex])) {
        const Float64 v = symbols->GetValueAsFloat64(element);
        symbol = v == c_Undefined ? c_NoSymbol : UInt16(symbols->GetValueAsInt32(element));
    }
    // A symbol of no colour is not drawn on the map, nor here.
    if (m_Themes[AspectNr::LabelColor] && textColor == c_NoColor)
        symbol = c_NoSymbol;
    if (ShowsSymbols() && bk == c_NoColor)
        bk = GetBackgroundColor();
    if (focus)
        bk = FromArgb(QApplication::palette().color(QPalette::Highlight).rgb());
    const QRect area = focus && symbol == c_NoSymbol ? cell.adjusted(3, 3, -3, -3) : cell;
    DrawSymbol(p, symbol == c_NoSymbol ? nullptr : GetSymbolFont(), textColor, bk, symbol, area);
    if (inRange && !focus)
        InvertRect(p, cell);
}

const QFont* DataItemColumn::GetSymbolFont() const {
    // The symbol face when it is installed; else none, and the symbols show as markers.
    static const bool installed =
        QFontInfo(QFont(QString::fromLatin1(c_SymbolFace))).family() == QString::fromLatin1(c_SymbolFace);
    if (!installed)
        return nullptr;
    if (!m_SymbolFont) {
        m_SymbolFont.emplace(QString::fromLatin1(c_SymbolFace));
        m_SymbolFont->setPixelSize(std::max(6, m_CellHeight - 4));
    }
    return &*m_SymbolFont;
}

void DataItemColumn::DrawOverlay(QPainter& p) const {
    DataView* view = GetDataView();
    if (!view || !view->HasKeyboardFocus() || !IsActive() || m_CaretX < 0)
        return;
    const UInt32 element = m_Table->GetRecordIndex(m_CurrentRow);
    if (!view->GetTextEditState().IsEditing(this, element))
        return;
    const QRect cell = CellRect(m_CurrentRow);
    p.fillRect(QRect(m_CaretX, cell.top() + 1, 2, std::min(16, cell.height() - 2)), Qt::white);
}

// ---- editing

bool DataItemColumn::IsEditable() const {
    if (m_IsIdColumn)
        return false;
    // Values that a rule calculates are not the user's to change, but those of a data block in the script are, and
    // so are values read from a storage that takes them back: an edit is written there.
    auto editable = [](const AbstrDataItem* a) { return a->IsEditable(); };
    if (const AbstrDataItem* a = m_Themes[AspectNr::LabelText])
        return editable(a);
    if (const AbstrDataItem* a = m_Themes[AspectNr::LabelColor])
        return editable(a);
    return false;
}

bool HasDataBlock(const TreeItem* item) {
    if (item->IsLoadable() || !item->HasCalculator())
        return false;
    const AbstrCalculator* calculator = item->GetCalculator();
    return calculator && calculator->IsDataBlockTask();
}

bool IsDerivedData(const TreeItem* item) {
    // Values written out in the script are read in by a calculator of their own; they stay the user's values.
    return item->IsLoadable() || (item->HasCalculator() && !item->GetTSF(TSF_HasConfigData) && !HasDataBlock(item));
}

SharedStr DataItemColumn::GetOrgText(UInt32 element) const {
    const AbstrDataItem* attr = m_Themes[AspectNr::LabelText];
    // A failed item has no value to start an edit from.
    if (!attr || element == c_NoPos || attr->IsFailed())
        return SharedStr("");
    PreparedDataReadLock lock(attr, false);
    return attr->GetRefObj()->GetValueAsSharedStr(element);
}

void DataItemColumn::SetOrgText(UInt32 element, const SharedStr& text) {
    auto* attr = const_cast<AbstrDataItem*>(m_Themes[AspectNr::LabelText].get());
    if (!attr || element == c_NoPos)
        return;
    // The text is converted before the item is locked: a text that does not convert changes nothing and is
    // refused, rather than taken as the undefined value.
    std::unique_ptr<AbstrValue> value, before;
    {
        PreparedDataReadLock lock(attr, true);
        value.reset(attr->GetRefObj()->CreateAbstrValue());
        before.reset(attr->GetRefObj()->CreateAbstrValue());
        attr->GetRefObj()->GetAbstrValue(element, *before);
    }
    if (!AssignTypedText(*value, text.c_str()))
        attr->throwItemErrorF("'%s' cannot be read as a value of type %s", text, value->GetValueClass()->GetName());
    WriteElement(attr, element, *value);
    m_Total.reset();
    InvalidateDraw();
    StoreOrTakeBack(attr, element, *before);
}

void DataItemColumn::StoreOrTakeBack(AbstrDataItem* attr, UInt32 element, const AbstrValue& before) {
    // Values read from a storage go back there now, not only when something happens to need them later. A value
    // that the storage does not take, a text longer than its field say, is taken back: the cell would otherwise
    // show what the file does not hold, and the item, failed by the write, would take later edits without
    // writing them. The refusal is raised with the storage's reason.
    try {
        StoreEditedData(attr);
    } catch (...) {
        attr->ClearFail();
        WriteElement(attr, element, before);
        m_Total.reset();
        InvalidateDraw();
        throw;
    }
}

void DataItemColumn::WriteElement(AbstrDataItem* attr, UInt32 element, const AbstrValue& value) {
    DataWriteLock lock(attr, DwlType::UpdatePrimaryData);
    lock->SetAbstrValue(element, value);
    lock.Commit();
}

void DataItemColumn::DoInvalidate() {
    m_Failed = false;
    Fail(QString());
    m_Total.reset();
    m_Fonts.clear();
    InvalidateDraw();
}

void DataItemColumn::RestartFit() {
    m_PendingWidth = 0;
    if (const int width = std::exchange(m_WidthBeforeFit, 0); width && !m_SizedByUser)
        SetWidth(width);
}

void DataItemColumn::FollowData() {
    if (const int width = std::exchange(m_PendingWidth, 0); width > m_CellWidth && !m_SizedByUser) {
        if (!m_WidthBeforeFit)
            m_WidthBeforeFit = m_CellWidth;
        SetWidth(width);
    }
    std::vector<UInt64> stamp;
    stamp.reserve(c_NrAspects);
    // Zero for an aspect without attribute, so that an attribute that comes or goes counts as a change.
    for (const AbstrDataItem* attr : m_Themes.attr)
        stamp.push_back(attr ? UInt64(attr->GetLastChangeTS()) + 1 : 0);
    // The texts also carry the labels of the shown values' unit, which change without the values.
    const AbstrDataItem* shown = m_Themes[AspectNr::LabelText];
    const TreeItem* labels = shown ? shown->GetAbstrValuesUnit()->GetLabelAttr() : nullptr;
    stamp.push_back(labels ? UInt64(labels->GetLastChangeTS()) + 1 : 0);
    if (stamp == m_DataStamp) {
        // An item may fail without new values, when it is brought up to date elsewhere: cells drawn of its values
        // are drawn again, as failed.
        if (FailWithFailedItem())
            InvalidateDraw();
        return;
    }
    const bool first = m_DataStamp.empty();
    m_DataStamp = std::move(stamp);
    if (first)
        return;
    // Other values may hold shorter texts: the column fits itself to those that it draws next.
    RestartFit();
    DoInvalidate();
}

void DataItemColumn::SetElemColor(UInt32 element, UInt32 color) {
    auto* attr = const_cast<AbstrDataItem*>(m_Themes[AspectNr::LabelColor].get());
    if (!attr || element == c_NoPos)
        return;
    UInt32 before = 0;
    {
        PreparedDataReadLock lock(attr, true);
        before = attr->GetRefObj()->GetValueAsUInt32(element);
    }
    DataWriteLock lock(attr, DwlType::UpdatePrimaryData);
    lock->SetValueAsUInt32(element, color);
    lock.Commit();
    InvalidateDraw();
    try {
        StoreEditedData(attr);
    } catch (...) {
        attr->ClearFail();
        DataWriteLock undo(attr, DwlType::UpdatePrimaryData);
        undo->SetValueAsUInt32(element, before);
        undo.Commit();
        InvalidateDraw();
        throw;
    }
}

bool DataItemColumn::OnKeyDown(UInt32 key) {
    DataView* view = GetDataView();
    if (!view || m_IsIdColumn)
        return false;
    return view->GetTextEditState().OnKeyDown(key, this, m_Table->GetRecordIndex(m_CurrentRow));
}

// ---- mouse

void DataItemColumn::SelectColumn() {
    TableControl& table = *m_Table;
    if (!table.NrRows() || m_ColumnIndex < 0)
        return;
    table.ChangeSelection(true, [&] {
        const UInt32 caret = table.RowRange().IsNone() ? 0 : table.RowRange().caret;
        const_cast<CaretRange&>(table.RowRange()).Set(0, caret, table.NrRows() - 1);
        const_cast<CaretRange&>(table.ColRange()).Collapse(UInt32(m_ColumnIndex));
    });
}

void DataItemColumn::StartSizing(const EventInfo& press) {
    DataView* view = GetDataView();
    if (!view)
        return;
    SelectColumn();
    // The drag stays at the height of the press and keeps the column at least its minimum width.
    const QRect tie(QPoint(GetAbsDeviceRect().left() + c_MinWidth, press.point.y()),
                    QPoint(std::numeric_limits<int>::max() / 2, press.point.y()));
    view->InsertController(std::make_unique<TieCursorController>(view, tie, c_SizingStopMask));
    view->InsertController(std::make_unique<ColumnSizer>(view, this));
}

bool DataItemColumn::OnLeftPress(EventInfo& event, bool dbl) {
    const QRect r = GetAbsDeviceRect();
    if (!dbl && std::abs(event.point.x() - r.right()) <= c_EdgeTolerance) {
        StartSizing(event);
        return true;
    }
    if (!dbl && std::abs(event.point.x() - r.left()) <= c_EdgeTolerance && m_ColumnIndex > 0) {
        m_Table->GetColumn(SizeT(m_ColumnIndex - 1))->StartSizing(event);
        return true;
    }
    if (m_IsIdColumn)
        return false;
    const std::optional<UInt32> row = RowAt(event.point);
    if (!row)
        return false;
    m_Table->SetCursorCell(*row, UInt32(m_ColumnIndex), true);
    if (!dbl)
        return true;
    // A double click may reach the column without a press that made it active: it becomes the view's active object
    // before its edit starts, so that the keys typed next go to the cell and not, say, to a header edited before.
    if (DataView* view = GetDataView(); view && view->CurrentActiveObject() != this)
        view->Activate(this);
    if (m_Themes[AspectNr::LabelText])
        OnKeyDown(UInt32(Qt::Key_F2));
    else if (m_Themes[AspectNr::LabelColor]) {
        if (IsEditable())
            ChooseElemColor();
        else
            Beep();
    }
    return true;
}

bool DataItemColumn::MouseEvent(EventInfo& event) {
    // The pointer shows what a press would do; a legend's table leaves the map its pointer.
    if (HasEvent(event.flags, EventID::MouseMove) && m_Table->GetViewControl()) {
        const QRect r = GetAbsDeviceRect();
        const bool nearEdge = std::abs(event.point.x() - r.right()) <= c_EdgeTolerance ||
                              (std::abs(event.point.x() - r.left()) <= c_EdgeTolerance && m_ColumnIndex > 0);
        if (nearEdge)
            ShowPointer(*this, Qt::SizeHorCursor);
        else if (IsEditable())
            ShowPointer(*this, m_Themes[AspectNr::LabelText] ? Qt::IBeamCursor : Qt::ArrowCursor);
        else
            return false;
        return true;
    }
    if (HasEvent(event.flags, EventID::LButtonDown))
        return OnLeftPress(event, false);
    if (HasEvent(event.flags, EventID::LButtonDblClk))
        return OnLeftPress(event, true);
    return false;
}

// ---- storage

namespace {

/// The name that a stored text parameter of a column holds when it finds no data item; none otherwise.
std::optional<SharedStr> UnfoundPath(const TreeItem* context, const char* name) {
    auto path = ReadParam<SharedStr>(context, name);
    if (!path || !*path->c_str())
        return std::nullopt;
    const TreeItem* found = FindItemByFullName(context, path->c_str());
    if (found && found->IsDataItem())
        return std::nullopt;
    return path;
}

/// The name that a reference holds, without the note that may follow it.
SharedStr ReferredName(const TreeItem* ref) {
    const std::string text = GetDialogData(ref).c_str();
    return SharedStr(text.substr(0, text.find(';')).c_str());
}

} // namespace

void DataItemColumn::TakeStoredTheme(AspectNr a, const TreeItem* found, const SharedStr& name) {
    m_Themes[a] = nullptr;
    if (!*name.c_str())
        return;
    if (!found || !found->IsDataItem()) {
        m_UnfoundRefs.push_back({a, name, std::string("the configuration has no data item ") + name.c_str()});
        return;
    }
    const auto* attr = static_cast<const AbstrDataItem*>(found);
    try {
        m_Themes[a] = attr;
    } catch (const KelException& e) {
        // An item that is there but cannot be held, such as one that the desktop keeps over a class unit that the
        // model no longer has, is left out as a name that finds nothing is, with what failed; the context of the
        // failure would only tell that a view was opening.
        std::string why = GetErrorBody(attr->WasFailed() ? attr->GetFailReason() : SharedStr(e.what())).c_str();
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        m_UnfoundRefs.push_back({a, name, std::move(why)});
    }
}

void DataItemColumn::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicObject::Sync(context, mode);
    const bool store = mode == ContextSyncMode::Store;
    // Every theme of the column is stored under its aspect's name, as the themes of a layer are: a sub-item
    // "ThemeAttr" whose DialogData names the attribute; one that went since is stored empty. Desktops of earlier
    // versions hold the name as a text parameter of the aspect's name instead; they are read, and kept so.
    // A stored name that finds no data item is kept as it stands while the column has no theme of that aspect,
    // so that the theme comes back once the model has the item again.
    if (!store)
        m_UnfoundRefs.clear();
    for (UInt32 i = 0; i < c_NrAspects; ++i) {
        const auto a = AspectNr(i);
        const char* name = GetAspectName(a);
        TreeItem* held = context->GetSubTreeItemByID(GetAspectNameID(a));
        const bool textForm = held && held->IsDataItem();
        if (store) {
            const AbstrDataItem* attr = m_Themes[a];
            // A name that the load left out because its item could not be held stays as well.
            const bool leftOut = std::ranges::any_of(m_UnfoundRefs, [a](const UnfoundRef& u) { return u.aspect == a; });
            if (textForm) {
                if (attr || !(leftOut || UnfoundPath(context, name)))
                    WriteParam<SharedStr>(context, name, SharedStr(attr ? attr->GetFullNameAsSpelt().c_str() : ""));
            } else if (attr || held) {
                if (!held)
                    held = context->CreateItem(GetAspectNameID(a));
                TreeItem* ref = held->GetSubTreeItemByID(TokenID(c_ThemeAttrRef));
                if (!ref)
                    ref = held->CreateItem(TokenID(c_ThemeAttrRef));
                if (attr || !(leftOut || NamesNoDataItem(ref)))
                    SetDialogDataRef(ref, attr);
            }
            continue;
        }
        if (const TreeItem* ref = held && !textForm ? held->GetConstSubTreeItemByID(TokenID(c_ThemeAttrRef)) : nullptr)
            TakeStoredTheme(a, GetDialogDataRef(ref), ReferredName(ref));
        else if (auto path = ReadParam<SharedStr>(context, name))
            TakeStoredTheme(a, *path->c_str() ? FindItemByFullName(context, path->c_str()) : nullptr, *path);
    }
    if (store) {
        if (m_IsIdColumn || context->GetSubTreeItemByID(TokenID("IsIdColumn")))
            WriteParam<Bool>(context, "IsIdColumn", Bool(m_IsIdColumn));
        if (m_ElemBorder || context->GetSubTreeItemByID(TokenID("ElemBorder")))
            WriteParam<Bool>(context, "ElemBorder", Bool(m_ElemBorder));
        // A size beyond what the stored pair holds is stored as undefined: loaded, the column keeps its size.
        auto stored = [](int v) { return v < 0 || v > c_MaxStoredSize ? Int16(c_UndefinedSize) : Int16(v); };
        // A width grown to the texts is not the column's own: it follows the texts again when the view is opened.
        const int width = m_WidthBeforeFit ? m_WidthBeforeFit : m_CellWidth;
        WriteParam<SPoint>(context, "ElemSize", SPoint(stored(m_CellHeight), stored(width)));
        return;
    }
    m_IsIdColumn = bool(ReadParam<Bool>(context, "IsIdColumn", Bool(false)));
    m_ElemBorder = bool(ReadParam<Bool>(context, "ElemBorder", Bool(false)));
    m_CellWidth = StartWidth();
    m_WidthBeforeFit = 0;
    m_PendingWidth = 0;
    if (auto size = ReadParam<SPoint>(context, "ElemSize")) {
        // A size that is not positive (such as an undefined one) is no size: the current one stays.
        if (size->first > 0)
            m_CellHeight = size->first;
        if (size->second > 0)
            m_CellWidth = size->second;
    }
}

} // namespace kel
