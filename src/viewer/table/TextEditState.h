// In-place editing of one text of a view: the edit interface of whatever is edited, and the one edit state of
// a view with its key handler. Texts are edited by code point; they come and go as UTF-8.
#pragma once

#include "core/text/SharedStr.h"
#include "viewer/table/CaretRange.h"

#include <string>

namespace kel {

class DataView;

/// What the shared edit logic needs of an edited control: a single text control (record 0) or a table column
/// that edits one cell per record.
class AbstrTextEditControl {
public:
    virtual ~AbstrTextEditControl() = default;
    virtual bool IsEditable() const = 0;
    /// Accepts an edited text for the record; may throw, which ends the edit all the same.
    virtual void SetOrgText(UInt32 record, const SharedStr& text) = 0;
    virtual void SetEditMode(bool on) = 0;
    virtual void InvalidateText() = 0;
    /// The view whose edit state serves this control.
    virtual DataView* GetEditView() const = 0;
    /// The text with which an edit of the record starts.
    virtual SharedStr GetOrgText(UInt32 record) const = 0;
};

/// The edit in progress, or the last one: its control and record, the text and the selection in code points.
class TextEditState {
public:
    /// Refers to the pair, committing an edit of another pair first.
    void SetTarget(AbstrTextEditControl* control, UInt32 record);
    /// A key code of the view (see EventInfo.h); true when the edit used it.
    bool OnKeyDown(UInt32 key, AbstrTextEditControl* control, UInt32 record);
    void Commit();
    void Cancel();
    void EndEdit();
    /// Forgets a control that goes away, without committing to it.
    void Forget(const AbstrTextEditControl* control);

    bool IsEditing() const { return m_Editing; }
    bool IsEditing(const AbstrTextEditControl* control, UInt32 record) const {
        return m_Editing && m_Control == control && m_Record == record;
    }
    AbstrTextEditControl* GetControl() const { return m_Control; }
    UInt32 GetRecord() const { return m_Record; }
    const std::u32string& GetText() const { return m_Text; }
    SharedStr GetTextUtf8() const;
    UInt32 GetLength() const { return UInt32(m_Text.size()); }
    const CaretRange& GetRange() const { return m_Range; }

private:
    bool OnCharacter(char32_t c);
    bool OnEditKey(UInt32 key);
    bool Start(std::u32string text);
    void Erase();
    void Redraw() const;

    AbstrTextEditControl* m_Control = nullptr;
    UInt32 m_Record = 0;
    CaretRange m_Range;
    std::u32string m_Text;
    bool m_Editing = false;
};

/// UTF-8 to code points and back; invalid bytes become U+FFFD.
std::u32string ToCodePoints(const char* utf8);
std::string ToUtf8(const std::u32string& text);

/// The simple beep of a refused key; tests count them.
void Beep();
UInt32 BeepCount();

} // namespace kel
