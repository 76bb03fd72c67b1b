// One column of a table: a value of a data item per row, with colours, symbols and fonts from further
// attributes, drawn only for the rows in sight and edited in place one cell at a time.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/objects/SharedPtr.h"
#include "tree/data/AbstrDataItem.h"
#include "viewer/scene/MovableObject.h"
#include "viewer/table/KeyIndexCache.h"
#include "viewer/table/TextControl.h"
#include "viewer/themes/AspectTable.h"

#include <QFont>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kel {

class AbstrDataItem;
class AbstrValue;
class AbstrUnit;
class TableControl;

/// An attribute that a column shows, held with a reference for as long as the column has it, and with an interest
/// from the first time the column is drawn in sight on. Data are made and kept only for a holder of interest, and an
/// interest makes its item, and what the item is made from, wait to be calculated: a column that was never in sight
/// (scrolled off to the right, or beyond the edge of a legend's pane) would keep them waiting for good, as nothing
/// draws it, and the program would never be idle.
class AttrHolder {
public:
    AttrHolder& operator=(const AbstrDataItem* attr) {
        // The new item's interest is taken before the old one goes, so an item held on both sides keeps it. Out of
        // sight it is taken all the same and given back: an item that cannot be held is refused here, as it is where
        // the column is in sight.
        InterestPtr<const AbstrDataItem> interest(attr);
        if (!m_InSight)
            interest.reset();
        m_Interest = std::move(interest);
        m_Attr = SharedPtr<const AbstrDataItem>(attr);
        return *this;
    }
    operator const AbstrDataItem*() const { return m_Attr.get(); }
    const AbstrDataItem* get() const { return m_Attr.get(); }
    /// The column is drawn in sight: its item is held with an interest from now on, also an item that it gets later.
    void HoldInSight() {
        m_InSight = true;
        if (m_Attr && !m_Interest)
            m_Interest = InterestPtr<const AbstrDataItem>(m_Attr.get());
    }
    bool HoldsInterest() const { return bool(m_Interest); }

private:
    SharedPtr<const AbstrDataItem> m_Attr;
    InterestPtr<const AbstrDataItem> m_Interest;
    bool m_InSight = false;
};

/// The attribute of each aspect that the column shows; all of them lie on the table's domain.
struct ColumnThemes {
    std::array<AttrHolder, c_NrAspects> attr{};
    AttrHolder& operator[](AspectNr a) { return attr[UInt32(a)]; }
    const AbstrDataItem* operator[](AspectNr a) const { return attr[UInt32(a)]; }
    void HoldInSight() {
        for (AttrHolder& a : attr)
            a.HoldInSight();
    }
};

struct FontKey {
    SharedStr face;
    Int32 height = 0;
    friend bool operator==(const FontKey& a, const FontKey& b) {
        return a.height == b.height && std::string_view(a.face.c_str()) == std::string_view(b.face.c_str());
    }
};
struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const {
        return std::hash<std::string_view>()(k.face.c_str()) * 31 + std::size_t(k.height);
    }
};

/// The item of a full name ("/a/b") in the tree of `context`; null when there is none.
const TreeItem* FindItemByFullName(const TreeItem* context, const char* path);

/// A copy of the item's values under `place` with the name, over `domain` (of the same count): the same values
/// unit, composition and DialogType, storage disabled.
AbstrDataItem* CopyDataItem(TreeItem* place, ItemName name, const AbstrDataItem* source, const AbstrUnit* domain);
/// The same copy that also takes over the properties that every copy of an item takes (label, cdf, description,
/// metadata): a copy that stands for its source.
AbstrDataItem* CopyDataItemWithProps(TreeItem* place, ItemName name, const AbstrDataItem* source,
                                     const AbstrUnit* domain);

/// Whether the item's values (a unit's count) come from storage or from a calculation rather than from the
/// configuration: such values are not changed by hand. A calculated item whose values the configuration gives
/// is no derived item.
bool IsDerivedData(const TreeItem* item);
/// Whether the item's values are a block of values written in the configuration.
bool HasDataBlock(const TreeItem* item);

/// The colour dialog, one at a time: false when cancelled or while another is open.
bool TableColorDialog(UInt32& color);

class DataItemColumn : public MovableObject, public AbstrTextEditControl {
public:
    static constexpr int c_NumericWidth = 60, c_TextWidth = 120, c_DefaultHeight = 20, c_ElemBorder = 2;
    static constexpr int c_MinWidth = 6;
    /// The room left of a text in its cell, and right of it in a column that grows to its texts.
    static constexpr int c_TextMargin = 2;
    static constexpr Int32 c_MaxStoredSize = 32767, c_UndefinedSize = -9999;

    /// A column of the attribute's values (its LabelText), or of the element numbers for an id column.
    DataItemColumn(TableControl* table, const AbstrDataItem* attr, bool isIdColumn = false);
    /// A copy with the same themes and sizes, for another place or domain.
    DataItemColumn(TableControl* table, const DataItemColumn& source);
    ~DataItemColumn() override;

    TableControl& GetTable() const { return *m_Table; }
    ColumnThemes& Themes() { return m_Themes; }
    const ColumnThemes& Themes() const { return m_Themes; }
    const AbstrDataItem* GetActiveAttr() const;
    bool IsIdColumn() const { return m_IsIdColumn; }
    /// The caption: the attribute's name, with the metric of its values unit when asked.
    QString GetCaption(bool withMetric) const;

    int CellWidth() const { return m_CellWidth; }
    int CellHeight() const { return m_CellHeight; }
    /// Width and height of a cell with its frame.
    int OuterWidth() const { return m_CellWidth + (m_ElemBorder ? 2 * c_ElemBorder : 0); }
    int OuterHeight() const { return m_CellHeight + (m_ElemBorder ? 2 * c_ElemBorder : 0); }
    void SetCellSize(int width, int height);
    void SetWidth(int width);
    /// A width that the user chose, by dragging the column's edge: the column no longer grows to its texts.
    void SetWidthByUser(int width);
    /// Whether the column grows to hold the widest text it draws, until the user chooses a width.
    void SetFitsTexts(bool on) { m_FitsTexts = on; }
    bool HasElemBorder() const { return m_ElemBorder; }
    void SetElemBorder(bool on);
    /// The symbol of cells without a symbol code of their own; none by default.
    void SetDefaultSymbol(UInt16 symbol) { m_DefaultSymbol = symbol; }
    /// Whether the cells show symbols rather than colour boxes or text.
    bool ShowsSymbols() const { return m_Themes[AspectNr::SymbolIndex] || m_DefaultSymbol != c_NoSymbol; }
    bool IsRelativeDisplay() const { return m_Relative; }
    void ToggleRelativeDisplay();

    Int32 GetColumnIndex() const { return m_ColumnIndex; }
    void SetColumnIndex(Int32 i) { m_ColumnIndex = i; }
    UInt32 GetCurrentRow() const { return m_CurrentRow; }
    void SetCurrentRow(UInt32 row);
    /// The cell of the row in view pixels.
    QRect CellRect(UInt32 row) const;
    /// The row under a view point, none in a separator or outside the rows.
    std::optional<UInt32> RowAt(QPoint point) const;
    void MakeCurrentCellVisible();

    // Cell contents of an element.
    /// The value text of the element; empty without a text theme and, as the cells are drawn, for a failed column.
    SharedStr GetCellText(UInt32 element) const;
    UInt32 GetTextColor(UInt32 element) const;
    UInt32 GetCellBkColor(UInt32 element, bool selected) const;
    Float64 GetTotal() const;
    void SetElemColor(UInt32 element, UInt32 color);
    /// Forgets a failure and cached values, to draw anew.
    void DoInvalidate();
    /// Does `DoInvalidate` when a value of one of the column's attributes changed since the last call; first grows
    /// to the texts that the last pass could not hold.
    void FollowData();
    /// A column that grew to its texts takes the width it had before, to fit itself to the texts it draws next.
    void RestartFit();

    // Menu commands.
    void SortAscending();
    void SortDescending();
    void CopyColumn();
    void RemoveFromTable();
    void Ramp();
    void ChooseElemColor();
    void SetTransparent();

    void SetActive(bool on) override;
    void DrawBackground(GraphDrawer& drawer) override;
    bool Draw(GraphDrawer& drawer) override;
    void DrawOverlay(QPainter& p) const override;
    UInt32 GetBkColor() const override;
    bool MouseEvent(EventInfo& event) override;
    bool OnKeyDown(UInt32 key) override;
    void FillMenu(MenuData& menu) override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    /// A stored attribute of an aspect that the last load did not take up: the name stored, and why (no data item
    /// has that name, or the one that has cannot be shown, such as one over a domain that is gone).
    struct UnfoundRef {
        AspectNr aspect;
        SharedStr name;
        std::string why;
    };
    const std::vector<UnfoundRef>& UnfoundRefs() const { return m_UnfoundRefs; }

    bool IsEditable() const override;
    void SetOrgText(UInt32 element, const SharedStr& text) override;
    void SetEditMode(bool) override {}
    void InvalidateText() override;
    DataView* GetEditView() const override { return GetDataView(); }
    SharedStr GetOrgText(UInt32 element) const override;

    /// Picks a colour for the colour commands; tests set one in place of the dialog. Answers false on cancel.
    using ColorChooser = bool (*)(UInt32& color);
    static ColorChooser SetColorChooser(ColorChooser chooser);

    /// Selects the whole column: every row, and the column alone as cursor column; the cursor row stays.
    void SelectColumn();
    /// Starts dragging the right edge of the column at a press; the column is selected.
    void StartSizing(const EventInfo& press);

private:
    /// Takes the failure of an item of the column that failed after its values were there, once: its values are
    /// not shown as good data. True when the column failed so now.
    bool FailWithFailedItem();
    /// Shows the data item that a stored name found as the theme of the aspect, or tells in the unfound references
    /// why it does not.
    void TakeStoredTheme(AspectNr a, const TreeItem* found, const SharedStr& name);
    void DrawRows(GraphDrawer& drawer);
    void DrawCell(QPainter& p, UInt32 row, UInt32 element, bool selected, bool inRange) const;
    const QFont* GetCellFont(UInt32 element) const;
    const QFont* GetSymbolFont() const;
    bool IsNumeric() const;
    /// The width of a new column: narrow for numbers and truth values, wide for the others.
    int StartWidth() const;
    bool OnLeftPress(EventInfo& event, bool dbl);
    static void WriteElement(AbstrDataItem* attr, UInt32 element, const AbstrValue& value);
    void StoreOrTakeBack(AbstrDataItem* attr, UInt32 element, const AbstrValue& before);

    TableControl* m_Table;
    ColumnThemes m_Themes;
    std::vector<UnfoundRef> m_UnfoundRefs;
    bool m_IsIdColumn = false;
    bool m_ElemBorder = false;
    bool m_Relative = false;
    UInt16 m_DefaultSymbol = c_NoSymbol;
    int m_CellWidth = c_TextWidth, m_CellHeight = c_DefaultHeight;
    Int32 m_ColumnIndex = -1;
    UInt32 m_CurrentRow = 0;
    mutable std::optional<Float64> m_Total;
    std::vector<UInt64> m_DataStamp;
    mutable KeyIndexCache<FontKey, FontKeyHash> m_FontTable;
    mutable std::vector<QFont> m_Fonts;
    mutable std::optional<QFont> m_SymbolFont;
    mutable int m_CaretX = -1;
    mutable bool m_Failed = false;
    bool m_FitsTexts = false;
    bool m_SizedByUser = false;
    /// The cell width that the widest text drawn in the last pass takes, margins included.
    mutable int m_WidestText = 0;
    /// The width that the column takes at the next pass to hold its texts; 0 for none.
    int m_PendingWidth = 0;
    /// The width that the column had before it grew to its texts; 0 while it has not grown.
    int m_WidthBeforeFit = 0;
};

} // namespace kel
