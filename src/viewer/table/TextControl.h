// One line of text in a box of its own, shown or edited in place, and the text output helpers that other
// drawing code calls too.
#pragma once

#include "core/text/SharedStr.h"
#include "viewer/scene/MovableObject.h"
#include "viewer/table/TextEditState.h"

#include <QPainterPath>

namespace kel {

/// 0xFFFFFFFF as a text colour keeps the painter's pen; as a background it fills nothing.
inline constexpr UInt32 c_NoColor = 0xFFFFFFFF;
inline constexpr UInt32 c_White = 0x00FFFFFF;
inline constexpr UInt16 c_NoSymbol = 0xFFFF;
/// The symbol of a point without a symbol theme: a filled circle.
inline constexpr UInt16 c_DefaultPointSymbol = 35;
/// Longer texts are written only this far.
inline constexpr UInt32 c_MaxTextOut = 8000;
inline constexpr int c_TextBorder = 2;

/// Writes at most c_MaxTextOut characters with the painter's font and pen, top left at (x, y).
void LimitedTextOut(QPainter& p, int x, int y, const QString& text);
/// Fills the rectangle with the background and writes the text at its top left.
void TextOutInRect(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                   const QRect& rect);
/// The text with [begin, end) highlighted; answers the x of the caret.
int DrawEditText(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                 const QRect& rect, UInt32 begin, UInt32 caret, UInt32 end);
/// As the control's state says: plain when inactive, all selected when active, the edit when editing; answers
/// the caret's x while editing, else -1.
int DrawEditableText(QPainter& p, const QString& text, const QFont* font, UInt32 textColor, UInt32 bkColor,
                     const QRect& rect, const AbstrTextEditControl& control, UInt32 record, bool active);
/// The face of symbol cells; without its glyphs its codes are drawn as markers.
inline constexpr const char* c_SymbolFace = "KEL Font";
/// The marker that stands for a symbol code while the symbol face is not installed, centred on (0, 0) and `size`
/// pixels across: 35 is a filled circle, other codes a square, a triangle, a diamond, a cross or a downward
/// triangle by turns. Maps and tables draw the same marker for a code.
QPainterPath SymbolMarker(UInt16 code, double size);
/// One symbol centred in the rectangle, as a built-in marker.
void DrawMarker(QPainter& p, UInt16 symbol, UInt32 color, const QRect& rect);
/// The pointer's shape over the window of the object's view while the pointer moves over it; the arrow gives
/// the window its own shape back.
void ShowPointer(const GraphicObject& object, Qt::CursorShape shape);
/// Pixels on either side of a column's edge where a press sizes the column.
inline constexpr int c_EdgeTolerance = 2;

/// One symbol character centred at the top; without a symbol the rectangle shows the symbol colour.
void DrawSymbol(QPainter& p, const QFont* font, UInt32 symbolColor, UInt32 bkColor, UInt16 symbol, const QRect& rect);

class TextControl : public MovableObject {
public:
    static constexpr int c_DefaultWidth = 240, c_DefaultHeight = 20;

    TextControl(GraphicObject* owner, int width = c_DefaultWidth, int height = c_DefaultHeight, const char* text = "",
                UInt32 textColor = c_NoColor, UInt32 bkColor = c_NoColor);

    /// Another text, also one that differs only in letter case, is shown at once.
    void SetText(const SharedStr& text);
    void SetTextColor(UInt32 color);
    void SetBkColor(UInt32 color);
    const char* GetText() const { return m_Text.IsDefined() ? m_Text.c_str() : ""; }
    QString GetQText() const { return QString::fromUtf8(GetText()); }
    UInt32 GetTextColor() const { return m_TextColor; }
    UInt32 GetBkColor() const override { return m_BkColor; }
    void SetWidth(int width);
    void SetSize(int width, int height);
    /// A 2-pixel frame around the text area; the size includes it.
    void SetBorder(bool on);
    bool HasBorder() const { return m_Border; }
    /// The area of the text inside the frame.
    QRect TextRect() const;

    void DrawBackground(GraphDrawer&) override {}
    bool Draw(GraphDrawer& drawer) override;
    int PreferredExtent(Qt::Orientation axis) const override {
        return axis == Qt::Horizontal ? GetSize().width() : GetSize().height();
    }

protected:
    void DrawFrame(QPainter& p, bool editing) const;
    void Redraw() { InvalidateDraw(); }

private:
    SharedStr m_Text;
    UInt32 m_TextColor, m_BkColor;
    bool m_Border = false;
};

class TreeItem;

/// Whether editing a text that names the item may rename it: not an item that a calculation made, and not one
/// with sub-items, which the tree never renames.
bool CanRenameItem(const TreeItem* item);

class EditableTextControl : public TextControl, public AbstrTextEditControl {
public:
    EditableTextControl(GraphicObject* owner, int width = c_DefaultWidth, int height = c_DefaultHeight,
                        const char* text = "", UInt32 textColor = c_NoColor);
    ~EditableTextControl() override;

    void SetEditable(bool on);
    void SetHighlighted(bool on);
    bool IsHighlighted() const { return m_Highlighted; }

    void SetActive(bool on) override;
    bool Draw(GraphDrawer& drawer) override;
    void DrawOverlay(QPainter& p) const override;
    bool MouseEvent(EventInfo& event) override;
    bool OnKeyDown(UInt32 key) override;

    bool IsEditable() const override { return m_Editable; }
    void SetEditMode(bool on) override;
    void InvalidateText() override;
    DataView* GetEditView() const override { return GetDataView(); }

    /// Starts or goes on with an edit in the view's edit state.
    bool EditKey(UInt32 key);

private:
    bool m_Editable = true;
    bool m_Highlighted = false;
    bool m_EditMode = false;
    mutable int m_CaretX = -1;
};

} // namespace kel
