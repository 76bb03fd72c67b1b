#include "viewer/table/PaletteControl.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "viewer/map/LayerInfo.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/SubItemNames.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/ThemeItems.h"
#include "viewer/themes/ValueCounts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <strings.h>

namespace kel {
namespace {

constexpr UInt32 c_DefaultClasses = 8;
constexpr SizeT c_MaxCountClasses = 256;
constexpr SizeT c_MaxDefaultLabels = 1000;

const AbstrDataItem* AsData(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

/// The aspects whose attributes the editor shows in its palette column.
constexpr AspectNr c_PaletteAspects[] = {AspectNr::BrushColor, AspectNr::LabelColor, AspectNr::SymbolColor,
                                         AspectNr::PenColor};

/// The item that the reference sub-item of that name refers to through its DialogData. Views stored before
/// references were kept that way hold the full name as the value of a string parameter; those still load.
const AbstrDataItem* FindRef(TreeItem* place, const char* name) {
    const TreeItem* sub = place->GetConstSubTreeItemByID(TokenID(name));
    if (!sub)
        return nullptr;
    if (*GetDialogData(sub).c_str())
        return AsData(GetDialogDataRef(sub));
    if (auto path = ReadParam<SharedStr>(place, name))
        return AsData(FindItemByFullName(place, path->c_str()));
    return nullptr;
}

/// The name that the stored reference of that name holds when it finds no data item; empty otherwise.
std::string UnfoundRef(TreeItem* place, const char* name) {
    const TreeItem* sub = place->GetConstSubTreeItemByID(TokenID(name));
    if (!sub || FindRef(place, name))
        return {};
    const std::string text = *GetDialogData(sub).c_str() ? GetDialogData(sub).c_str()
                                                         : ReadParam<SharedStr>(place, name, SharedStr("")).c_str();
    return text.substr(0, text.find(';'));
}

void StoreRef(TreeItem* place, const char* name, const AbstrDataItem* item) {
    TreeItem* sub = place->GetSubTreeItemByID(TokenID(name));
    if (!item && !sub)
        return;
    // A stored item that was left out stays stored while the editor has none of its own there; the counts are
    // made again.
    if (!item && std::string_view(name) != "Count" && !UnfoundRef(place, name).empty())
        return;
    if (!sub)
        sub = place->CreateItem(TokenID(name));
    SetDialogDataRef(sub, item);
}

} // namespace

bool IsIndexable(const AbstrUnit* unit) {
    // The counts are those of "pcount", whose partitions are the indexable units of these types: the grid points
    // count cell by cell, as the unsigned numbers and bits count element by element.
    switch (unit->GetValueType()->GetValueClassID()) {
    case ValueClassID::VT_UInt8:
    case ValueClassID::VT_UInt16:
    case ValueClassID::VT_UInt32:
    case ValueClassID::VT_Bool:
    case ValueClassID::VT_UInt2:
    case ValueClassID::VT_UInt4:
    case ValueClassID::VT_SPoint:
    case ValueClassID::VT_WPoint: return unit->IsIndexable();
    default: return false;
    }
}

UInt32 MaxClassCount(const AbstrUnit* unit) {
    // A unit of a packed type has every value of its type as an element, and its class arrays keep more bits than
    // the type has, so that each of those values is a class of its own.
    switch (unit->GetValueType()->GetValueClassID()) {
    case ValueClassID::VT_Bool: return 2;
    case ValueClassID::VT_UInt2: return 4;
    case ValueClassID::VT_UInt4: return 16;
    case ValueClassID::VT_UInt8: return 255;
    case ValueClassID::VT_UInt16: return 65535;
    case ValueClassID::VT_Int8: return 127;
    case ValueClassID::VT_Int16: return 32767;
    case ValueClassID::VT_Int32: return 0x7FFFFFFF;
    default: return 0xFFFFFFFE;
    }
}

/// Class breaks marked as a classification that stand on a class unit directly below `place`, for values of
/// `values`: those that a map or a palette table made there.
const AbstrDataItem* MadeClassification(const TreeItem* place, const AbstrUnit* values) {
    static const ItemName s_ClassBreaks("ClassBreaks");
    for (const TreeItem* sub = place->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (!sub->IsUnit())
            continue;
        const AbstrDataItem* breaks = AsData(sub->GetConstSubTreeItemByID(s_ClassBreaks.GetID()));
        if (!breaks || breaks->GetAbstrDomainUnit() != sub)
            continue;
        const SharedStr type = breaks->ReadPropertyText(TokenID("DialogType"));
        if (type.IsDefined() && strcasecmp(type.c_str(), "CLASSIFICATION") == 0 &&
            values->UnifyValues(breaks->GetAbstrValuesUnit(), UM_None))
            return breaks;
    }
    return nullptr;
}

bool ServesAspectWithoutLayerClass(const char* type, AspectNr aspect) {
    return *type && DialogTypeServesAspect(type, aspect, std::nullopt);
}

PaletteControl::PaletteControl(GraphicObject* owner, const AbstrDataItem* classification, const AbstrUnit* themeUnit,
                               DataView* view, const AbstrDataItem* themeAttr)
    : TableControl(owner), m_View(view), m_ThemeAttr(themeAttr), m_Classification(classification) {
    // A row of a palette table is a class, in the editor as in a legend: its rows keep the order of the classes.
    SetUnsortable(true);
    if (!m_Classification)
        MakeDefaultClassification(themeAttr, themeUnit);
    if (!m_Classification)
        return;
    SetDomain(m_Classification->GetAbstrDomainUnit());
    BuildColumns();
}

PaletteControl::PaletteControl(GraphicObject* owner, const LegendSource& source)
    : TableControl(owner), m_View(source.view), m_ThemeAttr(source.themeAttr), m_Classification(source.classification),
      m_Palette(source.palette), m_LabelAttr(source.labels), m_Legend(true), m_Countable(source.countable),
      m_ClassPerValue(source.classPerValue), m_Symbols(source.symbols), m_DefaultSymbol(source.defaultSymbol) {
    SetUnsortable(true);
    const AbstrDataItem* any = m_Palette ? m_Palette : m_Classification ? m_Classification : m_LabelAttr;
    if (!any)
        return;
    SetDomain(any->GetAbstrDomainUnit());
    BuildColumns();
}

bool PaletteControl::HasClassPerValue() const {
    const AbstrUnit* values = m_ThemeAttr ? m_ThemeAttr->GetAbstrValuesUnit() : nullptr;
    if (!m_Legend || !values || values->IsDefaultUnit() || !m_Classification || !GetDomain())
        return false;
    const SizeT n = GetDomain()->GetCount();
    if (n == 0 || n != values->GetCount() || values->GetValueType()->GetNrDims() != 1)
        return false;
    Float64 first = 0, last = 0;
    values->GetRangeAsFloat64(&first, &last);
    PreparedDataReadLock lock(m_Classification, true);
    const AbstrDataObject* breaks = m_Classification->GetRefObj();
    for (SizeT i = 0; i < n; ++i)
        if (breaks->GetValueAsFloat64(i) != first + Float64(i))
            return false;
    return true;
}

void PaletteControl::OnFocusWritten(UInt32 element) const {
    DataView* view = GetDataView();
    if (!view || !view->GetContext() || !HasClassPerValue())
        return;
    const AbstrUnit* values = m_ThemeAttr->GetAbstrValuesUnit();
    if (element == c_NoPos && !kel::GetFocusItem(view->GetContext(), values, false))
        return;
    kel::WriteFocus(kel::GetFocusItem(view->GetContext(), values, true), element);
}

void PaletteControl::MakeDefaultClassification(const AbstrDataItem* themeAttr, const AbstrUnit* themeUnit) {
    const AbstrUnit* values = themeAttr ? themeAttr->GetAbstrValuesUnit() : themeUnit;
    const TreeItem* source = themeAttr ? static_cast<const TreeItem*>(themeAttr) : themeUnit;
    if (!source)
        return;
    TreeItem* place = GetContainedItemFor(m_View, source);
    if (!place)
        return;
    // Classes of these values that were made here before, by a map or by an earlier palette table, may hold what
    // the user chose, and a map may draw with them: they are taken as they are, not written over with new ones.
    if (const AbstrDataItem* made = MadeClassification(place, values)) {
        m_Classification = made;
        return;
    }
    std::vector<Float64> breaks;
    if (themeAttr) {
        ValueCountList histogram;
        const UInt32 defined = GetValueCounts(themeAttr, histogram);
        // As many classes as there are defined values, up to eight, as a map's own classification of the same
        // values has; with fewer distinct values the last break repeats.
        const SizeT n = std::min<SizeT>(c_DefaultClasses, defined);
        breaks = FillBreaksWithEqualCounts(histogram, defined, n);
    } else {
        Float64 lo = 0, hi = 0;
        themeUnit->GetRangeAsFloat64(&lo, &hi);
        if (lo > hi)
            std::swap(lo, hi);
        // The upper end of a unit without a range of its own lies one past the largest value of its type, which
        // would make the last class start at null: the breaks stay within the values that the type defines.
        if (const ValueClass* type = themeUnit->GetValueType(); type->IsIntegral()) {
            Float64 least = type->GetMinValueAsFloat64(), most = type->GetMaxValueAsFloat64();
            const Float64 undefined = type->GetUndefinedValueAsFloat64();
            if (undefined == least)
                ++least;
            if (undefined == most)
                --most;
            lo = std::clamp(lo, least, most);
            hi = std::clamp(hi, least, most);
        }
        const ValueCountList ends{{lo, 1}, {hi, 1}};
        breaks = FillBreaksWithEqualIntervals(ends, c_DefaultClasses);
        // Steps added up may miss the upper end by a rounding, which an integer unit would then cut to the value
        // below it.
        if (breaks.size() > 1 && lo != hi)
            breaks.back() = hi;
    }
    // A class unit of that name for other values keeps its classes.
    // Held from the moment each is made: the write of the breaks would otherwise let go of the last hold.
    const SharedPtr<AbstrUnit> domain =
        Unit<UInt8>::GetStaticClass()->CreateUnit(place, FreeSubItemName(place, "PaletteDomain"));
    static_cast<Unit<UInt8>*>(domain.get())->SetCount(breaks.size());
    const SharedPtr<AbstrDataItem> classification = CreateDataItem(domain.get(), "ClassBreaks", domain.get(), values);
    classification->DisableStorage(true);
    SetDialogType(classification.get(), "CLASSIFICATION");
    WriteBreaks(classification.get(), breaks);
    m_MadeClassification = SharedPtr<const AbstrDataItem>(classification.get());
    m_Classification = classification.get();
}

void PaletteControl::BuildColumns() {
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    const AbstrUnit* classUnit = GetDomain();
    if (!classUnit)
        return;
    AddPaletteColumn();
    AddLabelColumn();
    // The class breaks, when they classify values of the theme attribute's kind.
    const bool breaksFit = m_Classification && (!m_ThemeAttr || m_ThemeAttr->GetAbstrValuesUnit()->UnifyValues(
                                                                    m_Classification->GetAbstrValuesUnit(), UM_None));
    if (breaksFit)
        InsertColumn(std::make_unique<DataItemColumn>(this, m_Classification));
    // The count column: how many theme values each class holds, through the breaks when they classify the
    // theme's values, else counting theme values that are class numbers themselves.
    m_Count = nullptr;
    const AbstrUnit* counted = breaksFit ? classUnit : m_ThemeAttr ? m_ThemeAttr->GetAbstrValuesUnit() : nullptr;
    // The count's rule names the items from the root of the session: items of another tree cannot be counted.
    if (m_ThemeAttr && m_Countable && m_ThemeAttr->GetRoot() == GetSessionRoot() &&
        counted->UnifyDomain(classUnit, UM_None) && IsIndexable(counted) && counted->GetCount() <= c_MaxCountClasses)
        AddCountColumn(breaksFit, breaksFit && m_ClassPerValue);
    FitColumnsToTexts();
}

void PaletteControl::FitColumnsToTexts() {
    // The widths of the columns hold texts of a usual length; a longer label, break or count widens its column.
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (GetColumn(i)->Themes()[AspectNr::LabelText])
            GetColumn(i)->SetFitsTexts(true);
}

void PaletteControl::AddPaletteColumn() {
    const AbstrUnit* classUnit = GetDomain();
    const AbstrDataItem* colors = m_Palette;
    for (AspectNr aspect : c_PaletteAspects) {
        if (colors)
            break;
        colors = FindAspectAttr(aspect, m_Classification, classUnit, std::nullopt);
        if (!colors)
            colors = FindAspectAttr(aspect, classUnit, classUnit, std::nullopt);
    }
    const auto onClasses = [](const AbstrDataItem* a) {
        return a && a->GetAbstrDomainUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_Void;
    };
    // The legend shows the symbols that the layer draws; the editor those of the classification's items.
    const AbstrDataItem* symbols =
        m_Legend ? m_Symbols : FindAspectAttr(AspectNr::SymbolIndex, m_Classification, classUnit, std::nullopt);
    if (!symbols && !m_Legend)
        symbols = FindAspectAttr(AspectNr::SymbolIndex, classUnit, classUnit, std::nullopt);
    if (!onClasses(colors) && !onClasses(symbols))
        return;
    m_Palette = colors;
    auto column = std::make_unique<DataItemColumn>(this, nullptr);
    column->Themes()[AspectNr::LabelColor] = onClasses(colors) ? colors : nullptr;
    column->Themes()[AspectNr::SymbolIndex] = onClasses(symbols) ? symbols : nullptr;
    column->SetDefaultSymbol(m_DefaultSymbol);
    // Symbols show on a plain cell, colours in a framed one.
    column->SetElemBorder(!column->ShowsSymbols());
    const int inner = c_TextSizeRowHeights[0] - (column->HasElemBorder() ? 2 * DataItemColumn::c_ElemBorder : 0);
    column->SetCellSize(inner, inner);
    InsertColumn(std::move(column));
}

void PaletteControl::AddLabelColumn() {
    const AbstrUnit* classUnit = GetDomain();
    if (!m_LabelAttr)
        m_LabelAttr = AsData(classUnit->GetLabelAttr());
    // The classes of a small class unit without labels are numbered, in the legend as in the editor.
    if (!m_LabelAttr && classUnit->GetNrTiles() <= 1 && classUnit->GetCount() < c_MaxDefaultLabels) {
        m_MadeLabels = GetOrCreateNumberLabels(classUnit);
        m_LabelAttr = m_MadeLabels.get();
    }
    if (m_LabelAttr)
        InsertColumn(std::make_unique<DataItemColumn>(this, m_LabelAttr));
}

SharedPtr<const AbstrDataItem> PaletteControl::GetOrCreateNumberLabels(const AbstrUnit* classUnit) const {
    // A unit that a rule makes is no place for items of a view: its labels go into the view's data.
    TreeItem* place =
        classUnit->IsEndogenous() ? GetContainedItemFor(m_View, classUnit) : const_cast<AbstrUnit*>(classUnit);
    if (!place)
        return nullptr;
    static const ItemName s_LabelText("LabelText");
    if (const AbstrDataItem* there = AsData(place->GetSubTreeItemByID(s_LabelText.GetID()));
        there && there->GetAbstrDomainUnit() == classUnit)
        return there;
    AbstrDataItem* labels =
        CreateDataItem(place, s_LabelText, classUnit, Unit<SharedStr>::GetStaticClass()->CreateDefault());
    SharedPtr<const AbstrDataItem> held = labels;
    labels->DisableStorage(true);
    SetDialogType(labels, "LabelText");
    DataWriteLock lock(labels, DwlType::NewPrimaryData);
    for (SizeT i = 0; i < classUnit->GetCount(); ++i)
        lock->SetAbstrValue(i, ValueWrap<SharedStr>(SharedStr(std::string_view(std::to_string(i)))));
    lock.Commit();
    return held;
}

namespace {

/// Whether the count item counts over the class unit. A count that a desktop kept over a unit that the model no longer
/// has counts over none: its domain is not found.
bool CountsOver(const AbstrDataItem* count, const AbstrUnit* classUnit) {
    try {
        return count->GetAbstrDomainUnit() == classUnit;
    } catch (const KelException&) {
        return false;
    }
}

} // namespace

void PaletteControl::AddCountColumn(bool throughBreaks, bool classPerValue) {
    TreeItem* place = GetContainedItemFor(m_View, m_ThemeAttr);
    if (!place)
        return;
    // Inside the place of the theme attribute, in one for the breaks when they classify.
    TreeItem* inner = place;
    if (throughBreaks) {
        const TreeItem* breaksSource =
            m_Classification->GetUltimateSourceItem() ? m_Classification->GetUltimateSourceItem() : m_Classification;
        inner = place->GetSubTreeItemByID(breaksSource->GetID());
        if (!inner)
            inner = place->CreateItem(breaksSource->GetID());
    }
    static const ItemName s_Count("Count");
    TreeItem* existing = inner->GetSubTreeItemByID(s_Count.GetID());
    if (existing && existing->IsDataItem() && !CountsOver(static_cast<AbstrDataItem*>(existing), GetDomain())) {
        // The count of another class unit of the same name, such as the one that a copy replaced, or of one that
        // the model no longer has.
        TreeItem* own = inner->GetSubTreeItemByID(GetDomain()->GetID());
        inner = own ? own : inner->CreateItem(GetDomain()->GetID());
        existing = inner->GetSubTreeItemByID(s_Count.GetID());
    }
    AbstrDataItem* count = nullptr;
    if (existing && existing->IsDataItem())
        count = static_cast<AbstrDataItem*>(existing);
    else {
        // The counts are of the kind that counting the theme attribute's entities gives: "pcount" of the
        // entities of a byte domain counts in bytes, and a count item of another kind would refuse its result.
        const ValueClass* counts = m_ThemeAttr->GetAbstrDomainUnit()->GetValueType()->GetCrdClass();
        const UnitClass* countUnits = counts ? UnitClass::Find(counts) : nullptr;
        count = CreateDataItem(inner, s_Count, GetDomain(),
                               (countUnits ? countUnits : Unit<UInt32>::GetStaticClass())->CreateDefault());
        count->SetKeepDataState(true);
        count->DisableStorage(true);
    }
    // The rule names the present items, also when a copy of the palette replaced them, by their full names: a
    // shorter name would be looked up from the count upward, and the view data that grow beside the count later,
    // such as the places of a sort index, hold containers of the same names.
    count->SetExpr(SharedStr(std::string_view(CountRule(throughBreaks, classPerValue))));
    UseViewDataItem(count);
    m_Count = count;
    m_CountsThroughBreaks = throughBreaks;
    InsertColumn(std::make_unique<DataItemColumn>(this, count));
}

std::string PaletteControl::CountRule(bool throughBreaks, bool classPerValue) const {
    // Classes of one value each hold the values equal to their break, as the layer draws them: a value beyond the
    // last one is in no class, where classify would put it in the last.
    const std::string theme = m_ThemeAttr->GetFullNameAsSpelt().c_str();
    if (!throughBreaks)
        return "pcount(" + theme + ")";
    const std::string breaks = m_Classification->GetFullNameAsSpelt().c_str();
    return classPerValue ? "pcount(rlookup(" + theme + ", " + breaks + "))"
                         : "pcount(classify(" + theme + ", " + breaks + "))";
}

void PaletteControl::FollowClassPerValue(bool classPerValue) {
    if (!m_Legend || classPerValue == m_ClassPerValue)
        return;
    m_ClassPerValue = classPerValue;
    if (auto* count = const_cast<AbstrDataItem*>(m_Count); count && m_CountsThroughBreaks && m_ThemeAttr) {
        count->SetExpr(SharedStr(std::string_view(CountRule(true, classPerValue))));
        InvalidateDraw();
    }
}

const AbstrUnit* PaletteControl::CopyDomain() {
    const AbstrUnit* old = GetDomain();
    if (!old)
        return nullptr;
    TreeItem* parent = old->GetParent();
    AbstrUnit* unit = old->GetUnitClass()->CreateUnit(parent, CopyName(parent, old->GetName()).c_str());
    unit->SetCount(old->GetCount());
    // The items over the old class unit get copies of the same name over the new one.
    auto copyOf = [&](const AbstrDataItem* item) -> const AbstrDataItem* {
        if (!item || !item->GetAbstrDomainUnit()->UnifyDomain(old, UM_None))
            return item;
        return CopyDataItem(unit, item->GetName(), item, unit);
    };
    m_ThemeAttr = copyOf(m_ThemeAttr);
    m_Classification = copyOf(m_Classification);
    m_Palette = copyOf(m_Palette);
    m_LabelAttr = copyOf(m_LabelAttr);
    m_Count = nullptr;
    SortOnAttr(nullptr, false);
    SetDomain(unit);
    BuildColumns();
    if (TreeItem* context = GetContext())
        Sync(context, ContextSyncMode::Store);
    return unit;
}

void PaletteControl::FillColumnMenu(MenuData& menu, DataItemColumn& column) {
    if (m_MenuHook)
        m_MenuHook(menu, column);
}

void PaletteControl::DoUpdateView() {
    SetCellSizes(c_TextSizeRowHeights[std::min(GetTextSize(), c_NrTextSizes - 1)]);
    TableControl::DoUpdateView();
}

void PaletteControl::Sync(TreeItem* context, ContextSyncMode mode) {
    TableControl::Sync(context, mode);
    if (!context)
        return;
    const bool store = mode == ContextSyncMode::Store;
    TreeItem* place = context->GetSubTreeItemByID(TokenID("PaletteControl"));
    if (!place && store)
        place = context->CreateItem("PaletteControl");
    if (!place)
        return;
    const std::pair<const char*, const AbstrDataItem**> refs[] = {{"ThemeAttr", &m_ThemeAttr},
                                                                  {"ClassBreaks", &m_Classification},
                                                                  {"PaletteAttr", &m_Palette},
                                                                  {"Count", &m_Count}};
    for (auto [name, item] : refs) {
        if (store) {
            StoreRef(place, name, *item);
            continue;
        }
        *item = FindRef(place, name);
        // The counts are made again; what the palette shows is told when it is gone.
        if (const std::string unfound = UnfoundRef(place, name); std::string_view(name) != "Count" && !unfound.empty())
            ReportLeftOut(std::string_view(name) == "ClassBreaks"   ? "classification"
                          : std::string_view(name) == "PaletteAttr" ? "palette"
                                                                    : "theme",
                          *place->GetSubTreeItemByID(TokenID(name)), "the configuration has no data item " + unfound);
    }
    if (!store)
        FitColumnsToTexts();
    if (!store)
        for (SizeT i = 0; i < NrEntries(); ++i)
            if (GetColumn(i)->GetActiveAttr() &&
                GetColumn(i)->GetActiveAttr()->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() ==
                    ValueClassID::VT_String)
                m_LabelAttr = GetColumn(i)->GetActiveAttr();
}

} // namespace kel
