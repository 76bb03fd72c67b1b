/*
 * Draws lines of text, optionally with a selection and a caret, and point symbols, and implements
 * the controls that show or edit one text. The free functions take colours and rectangles from
 * their caller; the controls' Draw methods call them with their own state. The text being edited
 * does not live in a control but in the edit state of the DataView, which the controls and
 * DrawEditableText query by control and record. Draw keeps the caret position that
 * DrawEditableText returns, and DrawOverlay later paints the caret there, so a change must refresh
 * both layers.
 */
#include "viewer/table/TextControl.h"

#include "tree/items/TreeItem.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/themes/Palette.h"

#include <QApplication>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace kel {
namespace {

// Callers test for c_NoColor first, since it stands for no colour at all. QColor::fromRgb ignores
// the alpha byte, so the result is opaque.
QColor ColorOf(UInt32 stored) {
    return QColor::fromRgb(ToArgb(stored));
}

/// Sets the font and text colour for its lifetime; a null font or no colour keeps the painter's.
class TextSettings {
public:
    TextSettings(QPainter& p, const QFont* font, UInt32 textColor) : m_Painter(p) {
        p.save();
        if (font)
            p.setFont(*font);
        if (textColor != c_NoColor)
            p.setPen(ColorOf(textColor));
    }
    ~TextSettings() { m_Painter.restore(); }
    // A copy would call restore a second time for a single save and unbalance the painter's state
    // stack.
    TextSettings(const TextSettings&) = delete;
    TextSettings& operator=(const TextSettings&) = delete;

private:
    QPainter& m_Painter;
};

/// A background makes a missing text colour black, as on a fresh device context.
UInt32 FillBackground(QPainter& p, UInt32 textColor, UInt32 bkColor, const QRect& rect) {
    if (bkColor == c_NoColor)
        return textColor;
    p.fillRect(rect, ColorOf(bkColor));
    return textColor == c_NoColor ? 0 : textColor;
}

int Advance(const QPainter& p, const QString& text) {
    return p.fontMetrics().horizontalAdvance(text);
}

/// The characters [from, to) of a text counted in code points.
QString Mid(const QList<uint>& ucs4, UInt32 from, UInt32 to) {
    // Clamping the end first also covers a start past the end of the text: for 4 code points, [6,
    // 9) becomes [6, 4) and gives an empty string.
    to = std::min<UInt32>(to, UInt32(ucs4.size()));
    if (from >= to)
        return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()) + from, qsizetype(to - from));
}

} // namespace

void LimitedTextOut(QPainter& p, int x, int y, const QString& text) {
    const QString shown = text.size() > qsizetype(c_MaxTextOut) ? text.left(c_MaxTextOut) : text;
    // The rectangle is 1048576 pixels wide, so its width does not cut the text in practice;
    // limiting the output to a cell or control is left to the painter's clip. TextSingleLine turns
    // line breaks into spaces, which keeps the text within the one font height given here.
    p.drawText(QRect(x, y, 1 << 20, p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               shown);
}

void TextOutInRect(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                   const QRect& rect) {
    textColor = FillBackground(p, textColor, bkColor, rect);
    TextSettings settings(p, font, textColor);
    LimitedTextOut(p, rect.left(), rect.top(), text);
}

// Draws the text in three runs, before, in and after the selection, and returns the x of the caret
// in the coordinates of rect. Positions count code points, not QChars, so a character outside the
// basic plane is one step. For "abcdef" with begin 2 and caret and end 4, it draws "ab", then "cd"
// highlighted, then "ef", and returns the left edge plus the widths of "ab" and "cd".
int DrawEditText(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                 const QRect& rect, UInt32 begin, UInt32 caret, UInt32 end) {
    textColor = FillBackground(p, textColor, bkColor, rect);
    TextSettings settings(p, font, textColor);
    const QList<uint> ucs4 = text.toUcs4();
    const UInt32 length = UInt32(ucs4.size());
    const QString head = Mid(ucs4, 0, begin);
    int x = rect.left();
    LimitedTextOut(p, x, rect.top(), head);
    x += Advance(p, head);
    int caretX = x;
    if (begin < end) {
        const QString selected = Mid(ucs4, begin, end);
        const int width = Advance(p, selected);
        const QPalette& palette = QApplication::palette();
        // The highlight must go over the background but under the selected run, which is drawn
        // next in its own colour.
        p.fillRect(QRect(x, rect.top(), width, rect.height()), palette.color(QPalette::Highlight));
        {
            const PainterState state(p);
            p.setPen(palette.color(QPalette::HighlightedText));
            LimitedTextOut(p, x, rect.top(), selected);
        }
        caretX = x + Advance(p, Mid(ucs4, begin, caret));
        x += width;
    } else {
        caretX = rect.left() + Advance(p, Mid(ucs4, 0, caret));
    }
    if (end < length)
        LimitedTextOut(p, x, rect.top(), Mid(ucs4, end, length));
    return caretX;
}

// Returns the caret's x, or -1 when there is no edit of this control and record to show a caret
// for. The text argument is drawn only in that second case; during an edit the text of the view's
// edit state replaces it.
int DrawEditableText(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                     const QRect& rect, const AbstrTextEditControl& control, UInt32 record, bool active) {
    if (!active) {
        TextOutInRect(p, text, font, textColor, bkColor, rect);
        return -1;
    }
    DataView* view = control.GetEditView();
    const TextEditState* state = view ? &view->GetTextEditState() : nullptr;
    if (!state || !state->IsEditing(&control, record)) {
        // Active but not being edited: the range 0 to n shows the whole text as selected. The
        // length is taken in code points because DrawEditText counts its range that way.
        const UInt32 n = UInt32(text.toUcs4().size());
        DrawEditText(p, text, font, textColor, bkColor, rect, 0, n, n);
        return -1;
    }
    const std::u32string& edited = state->GetText();
    const QString shown = QString::fromUcs4(edited.data(), qsizetype(edited.size()));
    const CaretRange& r = state->GetRange();
    return DrawEditText(p, shown, font, textColor, bkColor, rect, r.begin, r.caret, r.end);
}

void DrawSymbol(QPainter& p, const QFont* font, UInt32 symbolColor, UInt32 bkColor, UInt16 symbol, const QRect& rect) {
    // Without a symbol the symbol colour becomes the fill of the whole rectangle and takes
    // precedence over the background. If neither colour is set, nothing is painted.
    if (symbol == c_NoSymbol && symbolColor != c_NoColor)
        bkColor = symbolColor;
    if (bkColor != c_NoColor)
        p.fillRect(rect, ColorOf(bkColor));
    if (symbol == c_NoSymbol)
        return;
    const UInt32 color = symbolColor == c_NoColor ? 0 : symbolColor;
    // Without a font, or with the c_SymbolFace family, the code selects a shape from SymbolMarker;
    // in another font it is the character to print.
    if (!font || font->family() == QLatin1String(c_SymbolFace)) {
        DrawMarker(p, symbol, color, rect);
        return;
    }
    TextSettings settings(p, font, color);
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, QString(QChar(symbol)));
}

// Builds the outline centred on the origin, so the caller must translate it into place. The
// circle's code is tested before the remainder is taken; other codes share five shapes in turn, so
// code 7 gives 7 % 5 = 2, the diamond.
QPainterPath SymbolMarker(UInt16 code, double size) {
    constexpr UInt16 c_Circle = c_DefaultPointSymbol;
    constexpr UInt16 c_NrShapes = 5;
    const double r = size / 2;
    QPainterPath path;
    if (code == c_Circle) {
        path.addEllipse(QPointF(0, 0), r, r);
        return path;
    }
    switch (code % c_NrShapes) {
    case 0: path.addRect(QRectF(-r, -r, size, size)); break;
    case 1: path.addPolygon(QPolygonF({QPointF(0, -r), QPointF(r, r), QPointF(-r, r)})); break;
    case 2: path.addPolygon(QPolygonF({QPointF(0, -r), QPointF(r, 0), QPointF(0, r), QPointF(-r, 0)})); break;
    case 3:
        path.addRect(QRectF(-r, -r / 3, size, size / 3));
        path.addRect(QRectF(-r / 3, -r, size / 3, size));
        // The two bars of the cross overlap in the middle; the default odd-even rule would leave a
        // hole there.
        path.setFillRule(Qt::WindingFill);
        break;
    default: path.addPolygon(QPolygonF({QPointF(-r, -r), QPointF(r, -r), QPointF(0, r)})); break;
    }
    path.closeSubpath();
    return path;
}

void DrawMarker(QPainter& p, UInt16 symbol, UInt32 color, const QRect& rect) {
    // Leaves a margin of 2 pixels on each side of the shorter dimension: a 20 by 16 rectangle
    // gives a side of 12. The lower bound of 2 keeps the side positive in tiny rectangles.
    const int side = std::max(2, std::min(rect.width(), rect.height()) - 4);
    // QRect::center returns whole pixels; adding 0.5 moves to the middle of that pixel, the true
    // centre when the size is odd.
    const QPainterPath path = SymbolMarker(symbol, side).translated(rect.center().x() + 0.5, rect.center().y() + 0.5);
    const PainterState state(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, ColorOf(color));
}

void ShowPointer(const GraphicObject& object, Qt::CursorShape shape) {
    DataView* view = object.GetDataView();
    QWidget* window = view ? view->GetWindow() : nullptr;
    if (!window)
        return;
    // Unsetting the cursor, unlike setting an arrow, lets the window take its parent's cursor
    // again.
    if (shape == Qt::ArrowCursor)
        window->unsetCursor();
    else
        window->setCursor(shape);
}

// ---- TextControl

TextControl::TextControl(GraphicObject* owner, int width, int height, const char* text, UInt32 textColor,
                         UInt32 bkColor)
    : MovableObject(owner), m_Text(text), m_TextColor(textColor), m_BkColor(bkColor) {
    Set(GraphicFlag::ClipToArea);
    SetClientRect(QRect(QPoint(0, 0), QSize(width, height)));
}

void TextControl::SetText(const SharedStr& text) {
    // Undefined and empty are different texts here, so going from one to the other redraws.
    // Contents are compared only when both are defined.
    const bool same = m_Text.IsDefined() == text.IsDefined() &&
                      (!text.IsDefined() || std::string_view(m_Text.c_str()) == std::string_view(text.c_str()));
    if (same)
        return;
    m_Text = text;
    Redraw();
}

void TextControl::SetTextColor(UInt32 color) {
    if (color == m_TextColor)
        return;
    m_TextColor = color;
    Redraw();
}

void TextControl::SetBkColor(UInt32 color) {
    if (color == m_BkColor)
        return;
    m_BkColor = color;
    Redraw();
}

void TextControl::SetWidth(int width) {
    SetSize(width, GetSize().height());
}

void TextControl::SetSize(int width, int height) {
    SetClientRect(QRect(GetRelPos(), QSize(width, height)));
}

void TextControl::SetBorder(bool on) {
    if (on == m_Border)
        return;
    m_Border = on;
    Redraw();
}

// The area inside the border, which is also the area that EditableTextControl tests mouse
// positions against.
QRect TextControl::TextRect() const {
    const QRect r = GetAbsDeviceRect();
    return m_Border ? r.adjusted(c_TextBorder, c_TextBorder, -c_TextBorder, -c_TextBorder) : r;
}

void TextControl::DrawFrame(QPainter& p, bool editing) const {
    if (!m_Border)
        return;
    // Sunken while editing, raised otherwise.
    if (editing)
        DrawSunkenBorder(p, GetAbsDeviceRect());
    else
        DrawRaisedBorder(p, GetAbsDeviceRect());
}

bool TextControl::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    p.setClipRect(VisibleArea(*this), Qt::IntersectClip);
    DrawFrame(p, false);
    TextOutInRect(p, GetQText(), nullptr, m_TextColor, GetBkColor(), TextRect());
    return false;
}

// ---- EditableTextControl

EditableTextControl::EditableTextControl(GraphicObject* owner, int width, int height, const char* text,
                                         UInt32 textColor)
    : TextControl(owner, width, height, text, textColor, c_White) {}

// The edit state refers to controls by pointer, so it must drop this one before the object is
// gone.
EditableTextControl::~EditableTextControl() {
    if (DataView* view = GetDataView())
        view->GetTextEditState().Forget(this);
}

void EditableTextControl::SetEditable(bool on) {
    m_Editable = on;
    InvalidateText();
}

void EditableTextControl::SetHighlighted(bool on) {
    if (on == m_Highlighted)
        return;
    m_Highlighted = on;
    // An editable active control is drawn without the highlight, so the new flag needs no redraw
    // yet; SetActive invalidates the text when that state ends.
    if (!(m_Editable && IsActive()))
        InvalidateText();
}

// Deactivation commits the view's edit before the base class is told of the change.
void EditableTextControl::SetActive(bool on) {
    if (!on)
        if (DataView* view = GetDataView())
            view->GetTextEditState().Commit();
    InvalidateText();
    TextControl::SetActive(on);
}

void EditableTextControl::SetEditMode(bool on) {
    m_EditMode = on;
    InvalidateText();
}

// The caret is painted by DrawOverlay rather than Draw, so the overlay is updated along with the
// text.
void EditableTextControl::InvalidateText() {
    InvalidateDraw();
    if (DataView* view = GetDataView())
        view->UpdateOverlay(GetAbsDeviceRect(), GetAbsDeviceRect());
}

bool EditableTextControl::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    p.setClipRect(VisibleArea(*this), Qt::IntersectClip);
    DrawFrame(p, m_EditMode);
    const QRect rect = TextRect();
    // A control holds a single text, so its record is 0 here, in DrawOverlay and in EditKey alike.
    m_CaretX = DrawEditableText(p, GetQText(), nullptr, GetTextColor(), GetBkColor(), rect, *this, 0, IsActive());
    if (m_Highlighted && !(m_Editable && IsActive())) {
        const PainterState state(p);
        // Inverts what was just drawn, so this must come after the text: white pixels turn black
        // and black ones white.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(rect, Qt::black);
    }
    return false;
}

void EditableTextControl::DrawOverlay(QPainter& p) const {
    DataView* view = GetDataView();
    // A negative m_CaretX means that the last Draw found no edit. The edit state is asked again
    // because the edit may have ended since then.
    if (!view || !view->HasKeyboardFocus() || m_CaretX < 0 || !view->GetTextEditState().IsEditing(this, 0))
        return;
    const QRect rect = TextRect();
    p.fillRect(QRect(m_CaretX, rect.top(), 2, std::min(16, rect.height())), Qt::white);
}

bool EditableTextControl::MouseEvent(EventInfo& event) {
    if (HasEvent(event.flags, EventID::MouseMove) && m_Editable && TextRect().contains(event.point)) {
        ShowPointer(*this, Qt::IBeamCursor);
        return true;
    }
    const bool press = HasEvent(event.flags, EventID::LButtonDown);
    const bool dbl = HasEvent(event.flags, EventID::LButtonDblClk);
    if (!press && !dbl)
        return false;
    if (!TextRect().contains(event.point))
        return false;
    // The control becomes the view's active object, not merely marked active, so that the keys of the edit that a
    // double click starts come here and not to the object that was active before (a cell that was clicked).
    if (DataView* view = GetDataView(); view && view->CurrentActiveObject() != this)
        view->Activate(this);
    // A double click takes the same path as the F2 key. It follows the activation because a
    // control that is deactivated commits the view's edit, which could end one begun earlier.
    if (dbl)
        EditKey(UInt32(Qt::Key_F2));
    return true;
}

bool EditableTextControl::EditKey(UInt32 key) {
    DataView* view = GetDataView();
    return view && view->GetTextEditState().OnKeyDown(key, this, 0);
}

bool EditableTextControl::OnKeyDown(UInt32 key) {
    return EditKey(key);
}

// A null item, an endogenous item and an item with at least one sub item are all refused.
bool CanRenameItem(const TreeItem* item) {
    return item && !item->IsEndogenous() && !item->_GetFirstSubItem();
}

} // namespace kel
