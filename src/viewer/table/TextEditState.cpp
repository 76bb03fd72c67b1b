/*
 * Turns key codes into changes of one text that is edited in place and hands the result to its
 * control. OnKeyDown first sets the target pair, which commits an edit of another pair, and then
 * starts an edit or passes the key to OnCharacter or OnEditKey. Text and selection stay here until
 * Commit gives the text to SetOrgText as UTF-8; Cancel ends the edit without that call. Both
 * finish through EndEdit, whereas Forget drops the control without calling it.
 */
#include "viewer/table/TextEditState.h"

#include "viewer/scene/EventInfo.h"

#include <QApplication>

#include <atomic>

namespace kel {
namespace {

constexpr char32_t c_Backspace = 8;
constexpr char32_t c_Escape = 27;
constexpr char32_t c_FirstPrintable = 32;

bool IsCharacter(UInt32 key) {
    return key & UInt32(KeyBit::Character);
}
bool HasShift(UInt32 key) {
    return key & UInt32(KeyBit::Shift);
}
constexpr UInt32 c_CommandBits = UInt32(KeyBit::Ctrl) | UInt32(KeyBit::Alt) | UInt32(KeyBit::System);

std::atomic<UInt32> s_Beeps{0};

} // namespace

void Beep() {
    ++s_Beeps;
    if (qApp)
        QApplication::beep();
}

UInt32 BeepCount() {
    return s_Beeps;
}

// toUcs4 joins surrogate pairs, so one element is one code point: U+1F600 takes two units in the
// QString but one here, and a single Backspace removes it whole. Null gives an empty text.
std::u32string ToCodePoints(const char* utf8) {
    if (!utf8)
        return {};
    const QString text = QString::fromUtf8(utf8);
    std::u32string result;
    for (char32_t c : text.toUcs4())
        result.push_back(c);
    return result;
}

std::string ToUtf8(const std::u32string& text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

SharedStr TextEditState::GetTextUtf8() const {
    return SharedStr(std::string_view(ToUtf8(m_Text)));
}

void TextEditState::SetTarget(AbstrTextEditControl* control, UInt32 record) {
    if (control == m_Control && record == m_Record)
        return;
    // Commit needs the old control and record, so it comes before they are replaced. If SetOrgText
    // throws, the old pair stays the target.
    Commit();
    m_Control = control;
    m_Record = record;
}

void TextEditState::Forget(const AbstrTextEditControl* control) {
    if (m_Control != control)
        return;
    m_Editing = false;
    m_Control = nullptr;
}

void TextEditState::Redraw() const {
    if (m_Control)
        m_Control->InvalidateText();
}

bool TextEditState::Start(std::u32string text) {
    m_Text = std::move(text);
    // A refused edit still answers true: the key counts as used, though no edit begins.
    if (!m_Control->IsEditable()) {
        Beep();
        return true;
    }
    m_Editing = true;
    m_Control->SetEditMode(true);
    m_Range.Collapse(GetLength());
    Redraw();
    return true;
}

bool TextEditState::OnKeyDown(UInt32 key, AbstrTextEditControl* control, UInt32 record) {
    SetTarget(control, record);
    if (!m_Control)
        return false;
    if (IsCharacter(key)) {
        const char32_t c = char32_t(key & c_KeyMask);
        // Control characters other than Backspace are no text: Tab and Enter arrive as keys as well.
        if (c < c_FirstPrintable && c != c_Backspace)
            return false;
        if (m_Editing)
            return OnCharacter(c);
        if (c == c_Escape)
            return false;
        // Backspace opens the edit with an empty text and a printable character with just itself,
        // whereas F2 below keeps the present text.
        return Start(c == c_Backspace ? std::u32string() : std::u32string(1, c));
    }
    if (m_Editing)
        return OnEditKey(key);
    if (key == UInt32(Qt::Key_F2))
        return Start(ToCodePoints(m_Control->GetOrgText(m_Record).c_str()));
    return false;
}

void TextEditState::Erase() {
    m_Text.erase(m_Range.begin, m_Range.end - m_Range.begin);
    m_Range.Collapse(m_Range.begin);
}

bool TextEditState::OnCharacter(char32_t c) {
    if (c == c_Backspace) {
        // Without a selection, Backspace selects the code point before the caret: in "abc" with
        // the caret at 2 the range becomes [1, 2) and "ac" remains. At 0 the range stays empty and
        // Erase removes nothing.
        if (m_Range.begin > 0 && m_Range.begin == m_Range.end)
            --m_Range.begin;
        Erase();
    } else {
        if (m_Range.begin != m_Range.end)
            Erase();
        // Erase has moved the caret to the start of the selection: typing x over [1, 3) of "abcd"
        // leaves "ad", then gives "axd" with the caret at 2.
        m_Text.insert(m_Text.begin() + m_Range.caret, c);
        m_Range.Collapse(m_Range.caret + 1);
    }
    Redraw();
    return true;
}

bool TextEditState::OnEditKey(UInt32 key) {
    if (key & c_CommandBits)
        return false;
    const bool shift = HasShift(key);
    const UInt32 length = GetLength();
    switch (key & c_KeyMask) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down: Commit(); return false; // the owner moves on
    case Qt::Key_Return:
    case Qt::Key_Enter: Commit(); return true;
    case Qt::Key_Escape: Cancel(); return true;
    case Qt::Key_End:
        if (shift)
            m_Range.ExtendTo(length);
        else
            m_Range.Collapse(length);
        break;
    case Qt::Key_Home:
        if (shift)
            m_Range.ExtendToStart();
        else
            m_Range.Collapse(0);
        break;
    case Qt::Key_Left: m_Range.MoveBack(1, shift); break;
    case Qt::Key_Right: m_Range.MoveForward(1, shift, length); break;
    case Qt::Key_Delete:
        if (m_Range.begin == m_Range.end && m_Range.end < length)
            ++m_Range.end;
        if (m_Range.begin == m_Range.end)
            return true; // nothing to delete, nothing to redraw
        Erase();
        break;
    default: return false;
    }
    Redraw();
    return true;
}

void TextEditState::Commit() {
    if (!m_Editing)
        return;
    // The destructor also runs when SetOrgText throws. It tests m_Editing again because that call
    // may already have ended the edit, for instance through Forget.
    struct EndAnyway {
        TextEditState& state;
        ~EndAnyway() {
            if (state.m_Editing)
                state.EndEdit();
        }
    } guard{*this};
    m_Control->SetOrgText(m_Record, GetTextUtf8());
}

void TextEditState::Cancel() {
    if (m_Editing)
        EndEdit();
}

void TextEditState::EndEdit() {
    // Cleared before the control is called, so that a Commit or Cancel made from within those
    // calls returns at once.
    m_Editing = false;
    if (!m_Control)
        return;
    m_Control->SetEditMode(false);
    m_Control->InvalidateText();
}

} // namespace kel
