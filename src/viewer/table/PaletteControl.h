// The table of the classes of one classification: a row per class with its colour, label, class break and the
// number of values in it. The same control is a legend of a map layer and the table of the palette editor.
#pragma once

#include "core/objects/SharedPtr.h"
#include "viewer/table/TableControl.h"

#include <functional>
#include <string>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class DataView;

/// Whether an item of this DialogType serves the aspect as a palette: the type names the aspect or the aspect's
/// kind of palette. As no layer says which colour or font is meant, "Palette" serves LabelColor and "FontPalette"
/// LabelFont. A palette names its kind: an item without DialogType is none.
bool ServesAspectWithoutLayerClass(const char* type, AspectNr aspect);

/// The text sizes of palettes and legends: 0 "Small", 1 "Medium", 2 "Large", and the height of a row in each.
inline constexpr UInt32 c_NrTextSizes = 3;
inline constexpr int c_TextSizeRowHeights[c_NrTextSizes] = {16, 20, 24};

/// What a map layer's legend shows of its active theme.
struct LegendSource {
    const AbstrDataItem* classification = nullptr;
    const AbstrDataItem* palette = nullptr;
    const AbstrDataItem* labels = nullptr;
    /// The classified attribute, whose values the count column counts per class.
    const AbstrDataItem* themeAttr = nullptr;
    /// The symbol codes per class.
    const AbstrDataItem* symbols = nullptr;
    /// The symbol of the classes without symbol codes: points show one in their class colour.
    UInt16 defaultSymbol = c_NoSymbol;
    /// Whether a count column may show: not for background layers nor for grids that are being edited.
    bool countable = false;
    /// Whether the layer draws one class per value of the theme's values unit, a value beyond the last one in none.
    bool classPerValue = false;
    /// The view whose view data hold the count items.
    DataView* view = nullptr;
};

class PaletteControl : public TableControl {
public:
    /// The editor form: what is missing is derived from the theme attribute or unit.
    PaletteControl(GraphicObject* owner, const AbstrDataItem* classification, const AbstrUnit* themeUnit,
                   DataView* view, const AbstrDataItem* themeAttr);
    /// The legend form over a layer's classification and palette: not sortable, in class order.
    PaletteControl(GraphicObject* owner, const LegendSource& source);

    const AbstrDataItem* GetClassification() const { return m_Classification; }
    const AbstrDataItem* GetThemeAttr() const { return m_ThemeAttr; }
    const AbstrDataItem* GetLabelAttr() const { return m_LabelAttr; }
    const AbstrDataItem* GetCountItem() const { return m_Count; }
    const AbstrDataItem* GetPaletteAttr() const { return m_Palette; }
    const AbstrUnit* GetClassUnit() const { return GetDomain(); }
    void BuildColumns();
    /// Makes the table edit a copy of its class unit and of the items over it; answers the new unit.
    const AbstrUnit* CopyDomain();

    /// Column menus of this table end with the entries of whoever hosts it (the palette editor).
    using ColumnMenuHook = std::function<void(MenuData&, DataItemColumn&)>;
    void SetColumnMenuHook(ColumnMenuHook hook) { m_MenuHook = std::move(hook); }
    /// The legend counts as the layer draws: with one class per value, a value counts in the class that it equals
    /// only. The count's rule follows when the layer's classes stop or start being so.
    void FollowClassPerValue(bool classPerValue);
    void FillColumnMenu(MenuData& menu, DataItemColumn& column) override;

    void Sync(TreeItem* context, ContextSyncMode mode) override;
    /// Rows as high as the text size says.
    void DoUpdateView() override;
    /// The text size of the rows: that of the legend entry that holds the palette, else "Small".
    virtual UInt32 GetTextSize() const { return 0; }

protected:
    /// A class of a legend whose classes are the values of the theme's values unit, one each, is that value: it
    /// becomes the focus of that unit too, which a grid of those values paints with.
    void OnFocusWritten(UInt32 element) const override;

private:
    /// Whether the classes are the values of the theme's values unit, one class per value in the unit's order.
    bool HasClassPerValue() const;
    void MakeDefaultClassification(const AbstrDataItem* themeAttr, const AbstrUnit* themeUnit);
    /// The colours or symbols of the classes, when there are any.
    void AddPaletteColumn();
    /// The labels of the classes: those of the class unit, or numbers that the editor makes.
    void AddLabelColumn();
    /// The numbers of the classes as their labels, kept under the class unit or, for a unit that a rule makes, in
    /// the view's data; made once. Held for the caller: a place that the tree no longer holds keeps no hold on what
    /// is made below it.
    SharedPtr<const AbstrDataItem> GetOrCreateNumberLabels(const AbstrUnit* classUnit) const;
    /// The count column; its rule classifies the theme values with the breaks, or counts them as class numbers.
    /// With `classPerValue` the breaks are the values of the theme's unit, one class each, and a value counts in
    /// the class of the break it equals only.
    void AddCountColumn(bool throughBreaks, bool classPerValue);
    /// The rule of the count column.
    std::string CountRule(bool throughBreaks, bool classPerValue) const;
    /// Lets every column of texts grow to the widest it draws.
    void FitColumnsToTexts();

    DataView* m_View;
    const AbstrDataItem* m_ThemeAttr = nullptr;
    const AbstrDataItem* m_Classification = nullptr;
    const AbstrDataItem* m_Palette = nullptr;
    const AbstrDataItem* m_LabelAttr = nullptr;
    /// The number labels that the editor made, which live as long as it does.
    SharedPtr<const AbstrDataItem> m_MadeLabels;
    /// The classification that the editor made, which lives as long as it does: a place that the tree no longer
    /// holds keeps no hold on what is made below it.
    SharedPtr<const AbstrDataItem> m_MadeClassification;
    const AbstrDataItem* m_Count = nullptr;
    bool m_Legend = false;
    bool m_Countable = true;
    bool m_ClassPerValue = false;
    bool m_CountsThroughBreaks = false;
    const AbstrDataItem* m_Symbols = nullptr;
    UInt16 m_DefaultSymbol = c_NoSymbol;
    ColumnMenuHook m_MenuHook;
};

/// Whether the unit's values can number the classes of a count: the unsigned numbers up to 32 bits, the bits and the
/// grid points of 16-bit coordinates.
bool IsIndexable(const AbstrUnit* unit);
/// The largest class count of a unit's value type: 2 for Bool, 4 for UInt2, 16 for UInt4, 255 for UInt8, 65535 for
/// UInt16.
UInt32 MaxClassCount(const AbstrUnit* unit);

} // namespace kel
