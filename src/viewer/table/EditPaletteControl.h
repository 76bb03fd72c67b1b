// The palette editor: the class unit and the number of classes on a header row over the palette table, and
// the classification commands of its menu.
#pragma once

#include "viewer/table/ClassifyMethods.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/table/TableViewControl.h"

#include <functional>
#include <memory>
#include <optional>

namespace kel {

/// A number, shown normalised; while edited only the characters of a number are taken.
class NumericEditControl : public EditableTextControl {
public:
    explicit NumericEditControl(GraphicObject* owner);
    void SetValue(Float64 x);
    Float64 GetValue() const { return m_Value; }
    SharedStr GetOrgText(UInt32 record) const override;
    void SetOrgText(UInt32 record, const SharedStr& text) override;
    bool OnKeyDown(UInt32 key) override;

private:
    Float64 m_Value = 0;
};

/// The display name of an item; editing it renames the item.
class EditPaletteButton : public EditableTextControl {
public:
    explicit EditPaletteButton(GraphicObject* owner, const TreeItem* item = nullptr);
    void SetItem(const TreeItem* item);
    const TreeItem* GetItem() const { return m_Item; }
    SharedStr GetOrgText(UInt32 record) const override;
    void SetOrgText(UInt32 record, const SharedStr& text) override;

private:
    const TreeItem* m_Item = nullptr;
};

class EditPaletteControl : public GraphicContainer<MovableObject> {
public:
    static constexpr int c_RowHeight = 20;

    explicit EditPaletteControl(DataView* view);
    EditPaletteControl(DataView* view, const AbstrDataItem* classification, const AbstrDataItem* themeAttr,
                       const AbstrUnit* themeUnit);

    DataView* GetDataView() const override { return m_View; }
    void SetItems(const AbstrDataItem* classification, const AbstrDataItem* themeAttr, const AbstrUnit* themeUnit);
    /// Edits what a map layer's legend shows: its classification, its palette, labels and symbols.
    void SetLayerItems(LegendSource layer);
    PaletteControl* GetPalette() const { return m_Palette; }
    TableViewControl* GetTableView() const { return m_TableView; }
    NumericEditControl* GetClassCountField() const { return m_Count; }
    EditPaletteButton* GetButton() const { return m_Button; }
    QSize GetCurrFullSize() const;

    /// Called after "Copy Table" with the classification that was shown and its copy, which the editor shows
    /// from then on. An editor opened from a map's legend lets the layers of that classification take the copy.
    using CopiedFunc = std::function<void(const AbstrDataItem* copied, const AbstrDataItem* copy)>;
    void SetCopiedFunc(CopiedFunc func) { m_CopiedFunc = std::move(func); }

    // Commands of the menu.
    void Classify(ClassMethod method);
    void SplitClasses();
    void MergeClasses();
    void ReLabel();
    void CopyTable();

    void SetClientRect(const QRect& rect) override;
    bool MouseEvent(EventInfo& event) override;
    bool OnKeyDown(UInt32 key) override;
    bool UsesKey(UInt32 key) const override;
    bool OnCommand(ToolButtonID id) override;
    CommandState GetCommandState(ToolButtonID id) const override;
    void FillMenu(MenuData& menu) override;
    void Sync(TreeItem* context, ContextSyncMode mode) override;
    void DoUpdateView() override;

private:
    void SetTable(const AbstrDataItem* themeAttr, std::unique_ptr<PaletteControl> palette);
    void BuildHeader();
    void ProcessSize(int width, int height);
    void FillColumnMenu(MenuData& menu, DataItemColumn& column);
    QString ClassifyCaption() const;
    /// The submenu of the classification methods, once per menu.
    void AddClassifyMenu(MenuData& menu);
    const AbstrUnit* ClassUnit() const { return m_Palette ? m_Palette->GetClassUnit() : nullptr; }
    void CollectValues();
    void SetClassCount(SizeT k);
    void ShowClassCount();
    void SetBreaks(const std::vector<Float64>& breaks);
    void LabelWithBreaks();
    /// Gives every colour attribute of the class unit the default colours of the class numbers.
    void FillDefaultColors();
    /// Gives the classes from `first` on the default colours of their numbers in the colour attributes that may be
    /// written.
    void ColorNewClasses(SizeT first);
    UInt32 AskedClasses() const;

    DataView* m_View;
    const AbstrDataItem* m_ThemeAttr = nullptr;
    TableViewControl* m_TableView = nullptr;
    PaletteControl* m_Palette = nullptr;
    TextControl* m_DomainCaption = nullptr;
    EditPaletteButton* m_Button = nullptr;
    TextControl* m_CountCaption = nullptr;
    NumericEditControl* m_Count = nullptr;
    /// The class count that the field showed last: an update shows the count again only when it changed, so
    /// that a number that the user typed stays until a classification uses it.
    SizeT m_ShownCount = c_NoPos;
    TextControl* m_UpperLine = nullptr;
    TextControl* m_LowerLine = nullptr;
    ValueCountList m_Histogram;
    UInt32 m_Defined = 0;
    CopiedFunc m_CopiedFunc;
    /// The change stamp of the theme attribute whose values the histogram counts; none before they are counted,
    /// so that new values of the attribute are counted anew.
    std::optional<UInt64> m_CollectedStamp;
};

/// The view of styles 3 and 4, and of the exported editor.
class EditPaletteView : public DataView {
public:
    EditPaletteView(TreeItem* context, bool store);
    EditPaletteView(TreeItem* context, const AbstrDataItem* classification, const AbstrDataItem* themeAttr,
                    const AbstrUnit* themeUnit);
    EditPaletteView(TreeItem* context, const LegendSource& layer);
    EditPaletteControl& GetControl() const { return *static_cast<EditPaletteControl*>(GetContents()); }
    bool CanContain(const AbstrDataItem* item) const override;
    bool AddItem(const AbstrDataItem* item) override;

protected:
    bool OnWheelDelta(QPoint point, int delta) override;

public:
    /// Opens an editor under the container: the classification of the item, or of the theme item (a data item
    /// or a values unit); asks the host for a window. The classification, or null without a window. An editor
    /// that cannot be made, or gets no window, leaves no items of its own behind.
    static const AbstrDataItem* Create(TreeItem* container, const PersistentObject* classItem,
                                       const TreeItem* themeItem, EditPaletteView** made = nullptr);
    /// Opens an editor under the container for the items of a map layer's legend; null without a window.
    static EditPaletteView* OpenForLayer(TreeItem* container, const LegendSource& layer);

private:
    static const AbstrDataItem* CreateView(TreeItem* container, const PersistentObject* classItem,
                                           const TreeItem* themeItem, EditPaletteView** made);
    /// Asks the host for the view's window, captioned after the item; null, and the view gone, without one.
    static EditPaletteView* Open(std::unique_ptr<EditPaletteView> view, const TreeItem* captionItem);

    WheelRowSteps m_WheelSteps;
};

} // namespace kel
