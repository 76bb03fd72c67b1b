#include "viewer/table/EditPaletteControl.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/text/NumberText.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/notify/StateChange.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/api/ViewerApi.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/scene/ItemsBefore.h"
#include "viewer/scene/SubItemNames.h"
#include "viewer/scene/ViewStyles.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ThemeItems.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kel {
namespace {

constexpr Float64 c_Undefined = -9999.0;
constexpr int c_CaptionWidth = 60;
constexpr int c_Gap = 2;
constexpr int c_MaxWindowWidth = 600, c_MaxWindowHeight = 400;

bool IsNumberCharacter(char32_t c) {
    return c < 32 || c >= 128 || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'E' || c == 'e';
}

const AbstrDataItem* AsData(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

bool IsColorDialogType(const TreeItem* item) {
    static const TokenID s_DialogType("DialogType");
    const SharedStr type = item->ReadPropertyText(s_DialogType);
    return type.IsDefined() && IsColorAspectName(type.c_str());
}

SharedStr TextOf(const AbstrDataObject* data, SizeT i) {
    return data->GetValueAsSharedStr(i);
}

[[noreturn]] void RefuseClassCount(const AbstrUnit* unit, SizeT count, UInt32 maxClasses) {
    unit->throwItemErrorF("%d classes are too many for the palette domain of type %s which allows a maximum of %d "
                          "classes",
                          count, unit->GetValueType()->GetName(), maxClasses);
}

} // namespace

// ---- NumericEditControl

NumericEditControl::NumericEditControl(GraphicObject* owner) : EditableTextControl(owner, 60, 20, "Uninitialized") {}

void NumericEditControl::SetValue(Float64 x) {
    if (x == m_Value && std::string_view(GetText()) != "Uninitialized")
        return;
    m_Value = x;
    SetText(GetOrgText(0));
}

SharedStr NumericEditControl::GetOrgText(UInt32) const {
    if (m_Value == c_Undefined || std::isnan(m_Value))
        return SharedStr("null");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9G", m_Value);
    return SharedStr(buffer);
}

void NumericEditControl::SetOrgText(UInt32, const SharedStr& text) {
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);
    begin = SkipBlanks(begin, end);
    const char* stop = begin;
    Float64 v = c_Undefined;
    try {
        v = ReadNumberText<Float64>(begin, end, &stop);
    } catch (const KelException&) {
        v = c_Undefined;
    }
    // A text that reads as no number is the undefined value.
    m_Value = stop == begin ? c_Undefined : v;
    SetText(GetOrgText(0));
}

bool NumericEditControl::OnKeyDown(UInt32 key) {
    if ((key & UInt32(KeyBit::Character)) && !IsNumberCharacter(char32_t(key & c_KeyMask))) {
        Beep();
        return true;
    }
    return EditKey(key);
}

// ---- EditPaletteButton

EditPaletteButton::EditPaletteButton(GraphicObject* owner, const TreeItem* item)
    : EditableTextControl(owner, TextControl::c_DefaultWidth, TextControl::c_DefaultHeight, "") {
    if (item)
        SetItem(item);
}

void EditPaletteButton::SetItem(const TreeItem* item) {
    m_Item = item;
    SetText(item ? item->GetDisplayName() : SharedStr(""));
    SetEditable(CanRenameItem(item));
}

SharedStr EditPaletteButton::GetOrgText(UInt32) const {
    return m_Item ? SharedStr(m_Item->GetName()) : SharedStr("");
}

void EditPaletteButton::SetOrgText(UInt32, const SharedStr& text) {
    if (!m_Item)
        return;
    // The item takes the name as typed, also where the process met the word first in another spelling.
    const_cast<TreeItem*>(m_Item)->ChangeName(ItemName(text.c_str()));
    SetText(m_Item->GetDisplayName()); // the new name shows at once
}

// ---- EditPaletteControl

EditPaletteControl::EditPaletteControl(DataView* view) : GraphicContainer<MovableObject>(nullptr), m_View(view) {}

EditPaletteControl::EditPaletteControl(DataView* view, const AbstrDataItem* classification,
                                       const AbstrDataItem* themeAttr, const AbstrUnit* themeUnit)
    : EditPaletteControl(view) {
    SetItems(classification, themeAttr, themeUnit);
}

void EditPaletteControl::SetItems(const AbstrDataItem* classification, const AbstrDataItem* themeAttr,
                                  const AbstrUnit* themeUnit) {
    SetTable(themeAttr, std::make_unique<PaletteControl>(nullptr, classification, themeUnit, m_View, themeAttr));
}

void EditPaletteControl::SetLayerItems(LegendSource source) {
    source.view = m_View;
    SetTable(source.themeAttr, std::make_unique<PaletteControl>(nullptr, source));
}

void EditPaletteControl::SetTable(const AbstrDataItem* themeAttr, std::unique_ptr<PaletteControl> palette) {
    m_ThemeAttr = themeAttr;
    m_Histogram.clear();
    m_CollectedStamp.reset();
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    auto tableView = std::make_unique<TableViewControl>(this);
    m_Palette = palette.get();
    m_Palette->SetColumnMenuHook([this](MenuData& menu, DataItemColumn& column) { FillColumnMenu(menu, column); });
    tableView->SetTableControl(std::move(palette));
    m_TableView = tableView.get();
    BuildHeader();
    // The table view stands between the two lines, as the sixth entry.
    InsertEntry(std::move(tableView), 5);
    ProcessSize(GetSize().width(), GetSize().height());
}

void EditPaletteControl::BuildHeader() {
    m_DomainCaption = static_cast<TextControl*>(
        InsertEntry(std::make_unique<TextControl>(this, c_CaptionWidth, c_RowHeight, "Domain:")));
    m_Button = static_cast<EditPaletteButton*>(InsertEntry(std::make_unique<EditPaletteButton>(this, ClassUnit())));
    m_CountCaption = static_cast<TextControl*>(
        InsertEntry(std::make_unique<TextControl>(this, c_CaptionWidth, c_RowHeight, "#Classes")));
    m_Count = static_cast<NumericEditControl*>(InsertEntry(std::make_unique<NumericEditControl>(this)));
    m_UpperLine = static_cast<TextControl*>(InsertEntry(std::make_unique<TextControl>(this, 0, 0)));
    m_LowerLine = static_cast<TextControl*>(InsertEntry(std::make_unique<TextControl>(this, 0, 0)));
    for (TextControl* c :
         {static_cast<TextControl*>(m_Button), static_cast<TextControl*>(m_Count), m_UpperLine, m_LowerLine})
        c->SetBorder(true);
    ShowClassCount();
}

void EditPaletteControl::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    ProcessSize(rect.width(), rect.height());
}

void EditPaletteControl::ProcessSize(int width, int height) {
    if (!m_Button)
        return;
    m_DomainCaption->SetClientRect(QRect(0, c_Gap, c_CaptionWidth, c_RowHeight));
    m_Button->SetClientRect(QRect(c_CaptionWidth + c_Gap, c_Gap, TextControl::c_DefaultWidth, c_RowHeight));
    const int countCaptionX = m_Button->GetRelPos().x() + TextControl::c_DefaultWidth + c_Gap;
    m_CountCaption->SetClientRect(QRect(countCaptionX, c_Gap, c_CaptionWidth, c_RowHeight));
    m_Count->SetClientRect(QRect(countCaptionX + c_CaptionWidth + c_Gap, c_Gap, 60, c_RowHeight));
    int y2 = std::min(height - 26, height);
    const int y1 = std::min(c_RowHeight + 6, y2);
    const int x1 = width > 0 ? 1 : 0, x2 = width > 1 ? width - 1 : width;
    m_UpperLine->SetClientRect(QRect(x1, y1, x2 - x1, 2));
    m_LowerLine->SetClientRect(QRect(x1, y2, x2 - x1, 2));
    const int top = std::min(y1 + 2, y2 - 2), bottom = std::min(y2 - 2, height);
    if (m_TableView)
        m_TableView->SetClientRect(QRect(0, top + 2, width, std::max(0, bottom - top - 2)));
}

QSize EditPaletteControl::GetCurrFullSize() const {
    const int header = 2 * c_CaptionWidth + TextControl::c_DefaultWidth + 60 + 3 * c_Gap;
    const QSize table = m_TableView ? m_TableView->GetExtent() : QSize();
    return {std::max(header, table.width()), table.height() + 2 * c_RowHeight + 8 + 26};
}

bool EditPaletteControl::MouseEvent(EventInfo& event) {
    if (HasEvent(event.flags, EventID::MouseMove))
        ShowPointer(*this, Qt::ArrowCursor);
    return false;
}

bool EditPaletteControl::OnKeyDown(UInt32 key) {
    // The field or button that is being edited, or was clicked last, takes the keys first.
    TextEditState& edit = m_View->GetTextEditState();
    for (EditableTextControl* c :
         {static_cast<EditableTextControl*>(m_Count), static_cast<EditableTextControl*>(m_Button)}) {
        if (!c || !(c->IsActive() || (edit.IsEditing() && edit.GetControl() == c)))
            continue;
        if (c->OnKeyDown(key))
            return true;
        if (edit.IsEditing())
            return false;
    }
    if (m_TableView && m_TableView->OnKeyDown(key))
        return true;
    return IsCopyViewKey(key) && OnCommand(ToolButtonID::CopyView);
}

bool EditPaletteControl::UsesKey(UInt32 key) const {
    return IsCopyViewKey(key) || GraphicContainer<MovableObject>::UsesKey(key);
}

bool EditPaletteControl::OnCommand(ToolButtonID id) {
    if (id == ToolButtonID::CopyView) {
        CopyToClipboard();
        return true;
    }
    return m_TableView && m_TableView->OnCommand(id);
}

CommandState EditPaletteControl::GetCommandState(ToolButtonID id) const {
    return m_TableView ? m_TableView->GetCommandState(id) : CommandState::Hidden;
}

void EditPaletteControl::DoUpdateView() {
    if (ClassUnit() && ClassUnit()->GetCount() != m_ShownCount)
        ShowClassCount();
    if (m_TableView)
        m_TableView->DoUpdateView();
}

void EditPaletteControl::Sync(TreeItem* context, ContextSyncMode mode) {
    if (mode == ContextSyncMode::Load) {
        SetItems(nullptr, nullptr, nullptr);
        m_Palette->Sync(context, mode);
        m_ThemeAttr = m_Palette->GetThemeAttr();
        m_Button->SetItem(ClassUnit());
        ShowClassCount();
        return;
    }
    if (m_Palette)
        m_Palette->Sync(context, mode);
}

// ---- the classification commands

void EditPaletteControl::CollectValues() {
    auto stampOf = [this] { return m_ThemeAttr ? UInt64(m_ThemeAttr->GetLastChangeTS()) + 1 : 0; };
    if (m_CollectedStamp == stampOf())
        return;
    m_Defined = m_ThemeAttr ? GetValueCounts(m_ThemeAttr, m_Histogram) : 0;
    if (!m_ThemeAttr)
        m_Histogram.clear();
    // Taken after counting, which calculates the values of a calculated attribute.
    m_CollectedStamp = stampOf();
}

UInt32 EditPaletteControl::AskedClasses() const {
    const Float64 v = m_Count ? m_Count->GetValue() : 0;
    if (!std::isfinite(v) || v == c_Undefined || v < 0)
        return 0;
    return UInt32(std::min<Float64>(std::trunc(v), 0xFFFFFFFF));
}

void EditPaletteControl::SetClassCount(SizeT k) {
    if (ClassUnit()->GetCount() == k)
        return;
    m_Palette->CheckDerivedCardinality();
    const SizeT old = ClassUnit()->GetCount();
    // The colours and other values of the classes that remain stay theirs.
    m_Palette->SetDomainCount(k);
    // Classes that come in would be black (or have no colour) and look like data, or like none, on the map.
    if (k > old)
        ColorNewClasses(old);
    m_Palette->UpdateRows();
}

void EditPaletteControl::ShowClassCount() {
    if (!m_Count || !ClassUnit())
        return;
    m_ShownCount = ClassUnit()->GetCount();
    m_Count->SetValue(Float64(m_ShownCount));
}

void EditPaletteControl::SetBreaks(const std::vector<Float64>& breaks) {
    SetClassCount(breaks.size());
    WriteBreaks(const_cast<AbstrDataItem*>(m_Palette->GetClassification()), breaks);
}

void EditPaletteControl::LabelWithBreaks() {
    auto* labels = const_cast<AbstrDataItem*>(m_Palette->GetLabelAttr());
    if (!labels)
        return;
    const AbstrDataItem* classification = m_Palette->GetClassification();
    PreparedDataReadLock read(classification, true);
    DataWriteLock lock(labels, DwlType::NewPrimaryData);
    const SizeT n = ClassUnit()->GetCount();
    for (SizeT i = 0; i < n; ++i)
        lock->SetAbstrValue(i, ValueWrap<SharedStr>(TextOf(classification->GetRefObj(), i)));
    lock.Commit();
}

void EditPaletteControl::ReLabel() {
    auto* labels = const_cast<AbstrDataItem*>(m_Palette->GetLabelAttr());
    const SizeT n = ClassUnit() ? ClassUnit()->GetCount() : 0;
    if (!labels || n == 0)
        return;
    const AbstrDataItem* classification = m_Palette->GetClassification();
    // The classes in ascending order of their breaks, as the table's index of them lists them; without one (no
    // view to keep it in) in element order.
    std::vector<UInt32> order(n);
    std::iota(order.begin(), order.end(), UInt32(0));
    if (const AbstrDataItem* index = m_Palette->CreateIndexAttr(classification)) {
        PreparedDataReadLock readIndex(index, true);
        const auto positions = debug_valcast<UInt32>(index->GetRefObj())->GetDataRead();
        if (SizeT(positions.size()) == n)
            std::copy(positions.begin(), positions.end(), order.begin());
    }
    PreparedDataReadLock read(classification, true);
    const AbstrDataObject* breaks = classification->GetRefObj();
    DataWriteLock lock(labels, DwlType::NewPrimaryData);
    for (SizeT i = 1; i < n; ++i) {
        const std::string text =
            std::string(TextOf(breaks, order[i - 1]).c_str()) + " ... " + TextOf(breaks, order[i]).c_str();
        lock->SetAbstrValue(order[i - 1], ValueWrap<SharedStr>(SharedStr(std::string_view(text))));
    }
    const std::string last = std::string(">= ") + TextOf(breaks, order[n - 1]).c_str();
    lock->SetAbstrValue(order[n - 1], ValueWrap<SharedStr>(SharedStr(std::string_view(last))));
    lock.Commit();
    m_Palette->InvalidateDraw();
}

void EditPaletteControl::FillDefaultColors() {
    const AbstrUnit* unit = ClassUnit();
    const SizeT n = unit->GetCount();
    for (SizeT i = unit->GetNrDataItemsOut(); i-- > 0;) {
        // A removed item leaves an empty place in the list.
        const TreeItem* item = unit->GetDataItemOut(i);
        if (!item || !item->IsDataItem() || !IsColorDialogType(item))
            continue;
        DataWriteLock lock(const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(item)),
                           DwlType::UpdatePrimaryData);
        for (SizeT j = 0; j < n; ++j)
            lock->SetValueAsUInt32(j, GetDefaultColor(UInt32(j & 0xFF)));
        lock.Commit();
    }
}

void EditPaletteControl::ColorNewClasses(SizeT first) {
    const AbstrUnit* unit = ClassUnit();
    const SizeT n = unit->GetCount();
    for (SizeT i = unit->GetNrDataItemsOut(); i-- > 0;) {
        const TreeItem* item = unit->GetDataItemOut(i);
        // Colours of a rule follow the rule, and those of a storage that only reads cannot be written.
        if (!item || !item->IsDataItem() || !IsColorDialogType(item) || !item->IsEditable())
            continue;
        DataWriteLock lock(const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(item)),
                           DwlType::UpdatePrimaryData);
        for (SizeT j = first; j < n; ++j)
            lock->SetValueAsUInt32(j, GetDefaultColor(UInt32(j & 0xFF)));
        lock.Commit();
    }
}

void EditPaletteControl::Classify(ClassMethod method) {
    if (!m_Palette || !m_Palette->GetClassification() || !ClassUnit())
        return;
    const AbstrUnit* unit = ClassUnit();
    const UInt32 maxClasses = MaxClassCount(unit);
    if (method == ClassMethod::UniqueValues)
        m_Palette->CheckDerivedCardinality();
    CollectValues();
    const UInt32 k = AskedClasses();
    if (method == ClassMethod::UniqueValues) {
        if (m_Histogram.size() > maxClasses)
            unit->throwItemErrorF("#Unique values = %d, which is too many for the palette domain of type %s which "
                                  "allows a maximum of %d classes",
                                  m_Histogram.size(), unit->GetValueType()->GetName(), maxClasses);
    } else if (k < 1) {
        // Checked here, before anything changes: a count below one is no classification.
        unit->throwItemErrorF("#Classes = %d: at least 1 class is needed", Int32(m_Count->GetValue()));
    }
    // Equal intervals make a break for every class asked: a count typed far beyond what the class unit holds, such
    // as 1e9, is refused before its breaks would take gigabytes.
    if (method == ClassMethod::EqualInterval && k > maxClasses)
        RefuseClassCount(unit, k, maxClasses);
    const std::vector<Float64> breaks = ClassBreaks(method, m_Histogram, m_Defined, k);
    if (breaks.size() > maxClasses)
        RefuseClassCount(unit, breaks.size(), maxClasses);
    SetBreaks(breaks);
    if (method == ClassMethod::UniqueValues)
        LabelWithBreaks();
    else
        ReLabel();
    ShowClassCount();
    if (method == ClassMethod::UniqueValues)
        FillDefaultColors();
    m_Palette->UpdateRows();
    m_Palette->InvalidateDraw();
}

void EditPaletteControl::SplitClasses() {
    m_Palette->SplitSelectedRows();
    ShowClassCount();
}

void EditPaletteControl::MergeClasses() {
    m_Palette->MergeSelectedRows();
    ShowClassCount();
}

void EditPaletteControl::CopyTable() {
    const AbstrDataItem* copied = m_Palette->GetClassification();
    const AbstrUnit* unit = m_Palette->CopyDomain();
    if (m_CopiedFunc && copied && m_Palette->GetClassification() != copied)
        m_CopiedFunc(copied, m_Palette->GetClassification());
    m_TableView->OnTableChanged();
    m_Button->SetItem(unit);
    if (TreeItem* context = m_View->GetContext())
        Sync(context, ContextSyncMode::Store);
    ShowClassCount();
    m_View->InvalidateAll();
}

QString EditPaletteControl::ClassifyCaption() const {
    return QStringLiteral("Classify ") + QString::fromUtf8(m_ThemeAttr->GetDisplayName().c_str());
}

void EditPaletteControl::AddClassifyMenu(MenuData& menu) {
    CollectValues();
    if (m_Histogram.empty() || !m_Palette || !m_Palette->GetClassification())
        return;
    // Over a column the column's own menu has taken it already, in front of the class commands.
    const QString title = ClassifyCaption();
    if (std::any_of(menu.items.begin(), menu.items.end(), [&](const MenuItem& item) { return item.caption == title; }))
        return;
    const UInt32 k = AskedClasses();
    const UInt32 maxClasses = ClassUnit() ? MaxClassCount(ClassUnit()) : 0;
    menu.Add(title, nullptr);
    ++menu.level;
    const std::pair<const char*, ClassMethod> methods[] = {{"Unique Values", ClassMethod::UniqueValues},
                                                           {"Equal Counts", ClassMethod::EqualCounts},
                                                           {"Equal Interval", ClassMethod::EqualInterval},
                                                           {"Logarithminc Intervals", ClassMethod::LogIntervals}};
    for (auto [caption, method] : methods)
        menu.Add(
            QString::fromUtf8(caption), [this, m = method] { Classify(m); },
            CanClassify(method, m_Histogram, k, maxClasses) ? 0 : c_MenuGrayed);
    --menu.level;
}

void EditPaletteControl::FillMenu(MenuData& menu) {
    AddClassifyMenu(menu);
    GraphicObject::FillMenu(menu);
}

void EditPaletteControl::FillColumnMenu(MenuData& menu, DataItemColumn& column) {
    const AbstrUnit* unit = ClassUnit();
    if (!unit)
        return;
    // The classification methods come first, then what works on the classes of the column.
    AddClassifyMenu(menu);
    if (!IsDerivedCardinality(unit)) {
        const UInt32 grey = m_Palette->RowRange().IsNone() ? c_MenuGrayed : 0;
        menu.Add(QStringLiteral("Classes"), nullptr);
        ++menu.level;
        menu.Add(
            QStringLiteral("Split"), [this] { SplitClasses(); }, grey);
        menu.Add(
            QStringLiteral("Merge"), [this] { MergeClasses(); }, grey);
        --menu.level;
    }
    if (column.GetActiveAttr() && column.GetActiveAttr() == m_Palette->GetLabelAttr())
        menu.Add(QStringLiteral("ReLabel"), [this] { ReLabel(); });
    menu.Add(QStringLiteral("Copy Table ") + QString::fromUtf8(unit->GetDisplayName().c_str()),
             [this] { CopyTable(); });
}

// ---- EditPaletteView

EditPaletteView::EditPaletteView(TreeItem* context, bool store) : DataView(context) {
    SetContents(std::make_unique<EditPaletteControl>(this), store);
}

EditPaletteView::EditPaletteView(TreeItem* context, const AbstrDataItem* classification, const AbstrDataItem* themeAttr,
                                 const AbstrUnit* themeUnit)
    : DataView(context) {
    SetContents(std::make_unique<EditPaletteControl>(this, classification, themeAttr, themeUnit), true);
}

EditPaletteView::EditPaletteView(TreeItem* context, const LegendSource& layer) : DataView(context) {
    auto control = std::make_unique<EditPaletteControl>(this);
    control->SetLayerItems(layer);
    SetContents(std::move(control), true);
}

bool EditPaletteView::CanContain(const AbstrDataItem* item) const {
    if (const PaletteControl* palette = GetControl().GetPalette(); palette && palette->GetDomain())
        return palette->CanAddItem(item, TableAdminMode());
    return item->IsEditable();
}

namespace {

/// Values that the script writes out, as in "[0, 5, 10]", are the configuration's own, though a calculator
/// reads them in when they are first used.
bool HasWrittenValues(const AbstrDataItem* item) {
    const AbstrCalculator* calculator = item->HasCalculator() ? item->GetCalculator() : nullptr;
    return calculator && calculator->IsDataBlockTask();
}

} // namespace

bool EditPaletteView::AddItem(const AbstrDataItem* item) {
    // What cannot be edited is ignored without a message.
    if ((IsDerivedData(item) && !HasWrittenValues(item)) || item->IsEndogenous())
        return false;
    GetControl().SetItems(item, nullptr, nullptr);
    InvalidateAll();
    return true;
}

bool EditPaletteView::OnWheelDelta(QPoint, int delta) {
    PaletteControl* palette = GetControl().GetPalette();
    const int rows = m_WheelSteps.Rows(delta);
    const bool extend = HasEvent(WheelModifiers(), EventID::ShiftKey);
    if (palette && rows > 0)
        palette->MoveUp(UInt32(rows), extend);
    else if (palette && rows < 0)
        palette->MoveDown(UInt32(-rows), extend);
    return true;
}

namespace {

/// The context item of an editor that has yet to open: it goes again unless the editor opens, so that a refused
/// window or a failing theme leaves the container as it was. It is held meanwhile: below a container whose sub-items
/// the tree does not hold, such as one of a configuration that was closed, the editor that failed to open was the
/// only other holder, and the item went with it.
class NewEditorContext {
public:
    explicit NewEditorContext(TreeItem* container)
        : m_Item(container->CreateItem(UniqueSubItemName(container, "EditPaletteView"))) {}
    ~NewEditorContext() {
        if (m_Item) {
            m_Item->SetIsHidden(true);
            m_Item->EnableAutoDelete();
        }
    }
    NewEditorContext(const NewEditorContext&) = delete;
    NewEditorContext& operator=(const NewEditorContext&) = delete;
    TreeItem* Get() const { return m_Item.get(); }
    template <typename View>
    View* KeepIfOpen(View* view) {
        if (view)
            m_Item = nullptr;
        return view;
    }

private:
    SharedPtr<TreeItem> m_Item;
};

} // namespace

const AbstrDataItem* EditPaletteView::Create(TreeItem* container, const PersistentObject* classItem,
                                             const TreeItem* themeItem, EditPaletteView** made) {
    const ItemsBefore before{container, dynamic_cast<const TreeItem*>(classItem), themeItem};
    EditPaletteView* view = nullptr;
    try {
        const AbstrDataItem* edited = CreateView(container, classItem, themeItem, &view);
        // Without a window no editor opened: what was made for it goes as well.
        if (!view)
            before.TakeBackNew();
        if (made)
            *made = view;
        return edited;
    } catch (...) {
        before.TakeBackNew();
        throw;
    }
}

namespace {

const TreeItem* RootOf(const TreeItem* item) {
    while (item && item->GetTreeParent())
        item = item->GetTreeParent();
    return item;
}

/// Whether the item belongs to another configuration than the container; items that a calculation made apart
/// from any configuration belong to none.
bool OfAnotherConfiguration(const TreeItem* container, const TreeItem* item) {
    const TreeItem* root = RootOf(item);
    return item && root != RootOf(container) && !root->IsCacheItem();
}

/// An editor keeps its settings below the container, naming the items it edits from the root of the container's
/// configuration, where an item of another configuration is found under its name as nothing, or as another item;
/// and it writes what it makes for a classification beside it. A classification of another configuration is
/// refused, and so is a theme item of one while the container's configuration is open (an editor asked for below
/// an item of a configuration that was closed stores nothing more and makes its classes in that closed tree).
void RefuseItemsOfAnotherConfiguration(const TreeItem* container, const TreeItem* classItem,
                                       const TreeItem* themeItem) {
    if (OfAnotherConfiguration(container, classItem))
        classItem->throwItemError("Cannot be edited in a view of another configuration");
    const TreeItem* root = RootOf(container);
    const bool containerOpen = root && root->IsAutoDeleteDisabled();
    if (containerOpen && OfAnotherConfiguration(container, themeItem))
        themeItem->throwItemError("Cannot be edited in a view of another configuration");
}

} // namespace

const AbstrDataItem* EditPaletteView::CreateView(TreeItem* container, const PersistentObject* classItem,
                                                 const TreeItem* themeItem, EditPaletteView** made) {
    const auto* classTree = dynamic_cast<const TreeItem*>(classItem);
    RefuseSettingsInTemplate(container);
    RefuseTemplateItem(classTree);
    RefuseTemplateItem(themeItem);
    RefuseItemsOfAnotherConfiguration(container, classTree, themeItem);
    const AbstrDataItem* classification = AsData(classTree);
    const AbstrDataItem* themeAttr = AsData(themeItem);
    const AbstrUnit* themeUnit = themeItem && themeItem->IsUnit() ? static_cast<const AbstrUnit*>(themeItem) : nullptr;
    if (!themeUnit)
        themeUnit = themeAttr        ? themeAttr->GetAbstrValuesUnit()
                    : classification ? classification->GetAbstrValuesUnit()
                                     : nullptr;
    const TreeItem* captionItem = themeItem ? themeItem : themeUnit;
    if (!classification && themeUnit) {
        static const TokenID s_Cdf("cdf");
        const SharedStr cdf = themeUnit->ReadPropertyText(s_Cdf);
        if (cdf.IsDefined() && *cdf.c_str())
            classification = AsData(themeUnit->FindItem(TokenID(cdf.c_str())));
    }
    if (classItem && !classification)
        classTree ? classTree->throwItemError("ClassItem is not a DataItem")
                  : throwErrorD("EditPaletteView", "ClassItem is not a DataItem");
    if (!themeAttr && !themeUnit) {
        if (themeItem)
            themeItem->throwItemError("ThemeItem is not a DataItem");
        throwErrorD("EditPaletteView", "ThemeItem is not a DataItem");
    }
    NewEditorContext context(container);
    EditPaletteView* v = context.KeepIfOpen(
        Open(std::make_unique<EditPaletteView>(context.Get(), classification, themeAttr, themeUnit), captionItem));
    if (!v)
        return nullptr;
    if (made)
        *made = v;
    return v->GetControl().GetPalette() ? v->GetControl().GetPalette()->GetClassification() : nullptr;
}

EditPaletteView* EditPaletteView::OpenForLayer(TreeItem* container, const LegendSource& layer) {
    NewEditorContext context(container);
    return context.KeepIfOpen(Open(std::make_unique<EditPaletteView>(context.Get(), layer), layer.themeAttr));
}

EditPaletteView* EditPaletteView::Open(std::unique_ptr<EditPaletteView> view, const TreeItem* captionItem) {
    const QSize full = view->GetControl().GetCurrFullSize();
    const std::string caption =
        std::string("PaletteEditor for ") + (captionItem ? captionItem->GetDisplayName().c_str() : "");
    KEL_ViewRequest request{KEL_VWR_STYLE_PALETTE,
                            view.get(),
                            view->GetContext(),
                            caption.c_str(),
                            1,
                            std::min(full.width(), c_MaxWindowWidth),
                            std::min(full.height(), c_MaxWindowHeight),
                            nullptr};
    {
        // The host makes the window in a loop of its own; the views go on drawing meanwhile.
        const ModalOperation modal;
        NotifyStateChange(reinterpret_cast<const TreeItem*>(&request), NC_RequestWindow);
    }
    // Without a window the view goes here, and its context item with the caller's guard.
    if (!request.window)
        return nullptr;
    EditPaletteView* v = view.release(); // the host destroys it with its window
    v->SetWindow(static_cast<QWidget*>(request.window));
    return v;
}

} // namespace kel
