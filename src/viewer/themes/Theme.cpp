#include "viewer/themes/Theme.h"
#include "viewer/themes/AllTilesReadLock.h"
#include "viewer/themes/DataFacts.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "syntax/DataBlockTask.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/ThemeItems.h"
#include "viewer/themes/ValueCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kel {
namespace {

/// From this many values on, a class per value gets no labels of numbers: nobody reads a thousand of them.
constexpr SizeT c_MaxNumberedValues = 1000;

bool HasUInt32Values(const AbstrDataItem* attr) {
    return attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32;
}

/// Reports a palette whose values in the script are fewer than its classes, as when a class unit got more classes
/// since the palette was written: the classes beyond have no colour and show as the background, which looks like a
/// map that is whole. Values that a client wrote beyond the script's are colours all the same.
void ReportShortPalette(const AbstrDataItem* palette) {
    if (!palette || !HasUInt32Values(palette))
        return;
    const auto* block = dynamic_cast<const DataBlockTask*>(palette->GetCurrCalculator());
    if (!block)
        return;
    const SizeT classes = palette->GetAbstrDomainUnit()->GetCount();
    const SizeT given = block->GetValueCount();
    if (classes == c_UndefinedCount || given >= classes)
        return;
    InterestPtr<const TreeItem> interest(palette);
    AllTilesReadLock lock(palette);
    if (IsDefined(palette->GetRefObj()->GetValueAsUInt32(given)))
        return;
    reportF(SeverityTypeID::ST_Warning,
            "The palette %s holds %d colours for the %d classes of %s: the classes from %d on have no colour and are "
            "drawn as the background",
            palette->GetFullNameAsSpelt().c_str(), given, classes,
            palette->GetAbstrDomainUnit()->GetFullNameAsSpelt().c_str(), given);
}

/// The data item below a values unit that the name gives, when it holds one value per element of that unit.
const AbstrDataItem* UnitAttribute(const AbstrUnit* values, const char* name) {
    const TreeItem* found = values->GetConstSubTreeItemByID(TokenID(name));
    if (!found || !found->IsDataItem())
        return nullptr;
    const auto* item = static_cast<const AbstrDataItem*>(found);
    return item->GetAbstrDomainUnit() == values ? item : nullptr;
}

/// A class per element of a palette's domain, with the palette's colour and the "Label" text of that unit when it
/// has one; the class of element i holds the value first + i of the unit's range.
void ClassesOfPalette(const AbstrDataItem* palette, Classification& c) {
    const AbstrUnit* values = palette->GetAbstrDomainUnit();
    const SizeT n = values->GetCount();
    Float64 first = 0, last = 0;
    values->GetRangeAsFloat64(&first, &last);
    for (SizeT i = 0; i < n; ++i)
        c.breaks.push_back(first + Float64(i));
    // Sizes, widths or texts per value have no colours: drawers read them through the theme's getter.
    if (HasUInt32Values(palette)) {
        InterestPtr<const TreeItem> interest(palette); // a calculated palette is made only for an interest
        AllTilesReadLock lock(palette);
        for (SizeT i = 0; i < n; ++i)
            c.colors.push_back(palette->GetRefObj()->GetValueAsUInt32(i));
        ReportShortPalette(palette);
    }
    c.labels = ClassLabels(c.breaks);
    if (const AbstrDataItem* labels = UnitAttribute(values, "Label")) {
        InterestPtr<const TreeItem> interest(labels);
        AllTilesReadLock lock(labels);
        c.labels.resize(n);
        for (SizeT i = 0; i < n; ++i)
            c.labels[i] = QString::fromUtf8(labels->GetRefObj()->GetValueAsSharedStr(i).c_str());
    }
}

/// Whether the breaks begin one class at each value of the unit's range, in order: the classes of a palette per
/// value.
bool IsOneClassPerValue(const std::vector<Float64>& breaks, const AbstrUnit* values) {
    if (breaks.empty() || breaks.size() != values->GetCount())
        return false;
    Float64 first = 0, last = 0;
    values->GetRangeAsFloat64(&first, &last);
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (breaks[i] != first + Float64(i))
            return false;
    return true;
}

/// Classes and a palette need numbers; truth values count as 0 and 1.
bool HasNumberValues(const AbstrDataItem* attr) {
    const ValueClass* type = attr->GetAbstrValuesUnit()->GetValueType();
    return type->IsNumeric() || type->GetValueClassID() == ValueClassID::VT_Bool;
}

/// A values unit that holds its own palette for the aspect (a sub-item named after it, a colour per element) gives
/// a class per element, with that colour and the unit's "Label" text when it has one; none when it holds none.
const AbstrDataItem* UnitClassification(AspectNr aspect, const AbstrDataItem* attr, Classification& c) {
    const AbstrDataItem* palette = UnitAttribute(attr->GetAbstrValuesUnit(), GetAspectDescr(aspect).name);
    if (!palette || !HasUInt32Values(palette) || !HasNumberValues(attr))
        return nullptr;
    ClassesOfPalette(palette, c);
    return palette;
}

} // namespace

std::vector<QString> ClassLabels(const std::vector<Float64>& breaks) {
    // The number of each class: the breaks themselves show in a column of their own.
    std::vector<QString> labels;
    labels.reserve(breaks.size());
    for (std::size_t i = 0; i < breaks.size(); ++i)
        labels.push_back(QString::number(i));
    return labels;
}

std::shared_ptr<Theme> Theme::CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr, UInt32 nrClasses,
                                                      ClassifyMethod method, bool mustSucceed) {
    if (GetAspectDescr(aspect).kind == AspectValueKind::Color && HasUInt32Values(attr)) {
        auto theme = std::make_shared<Theme>(aspect, attr);
        theme->m_DirectColor = true;
        return theme;
    }
    return CreateClassifiedTheme(aspect, attr, nrClasses, method, mustSucceed);
}

std::shared_ptr<Theme> Theme::CreateClassifiedTheme(AspectNr aspect, const AbstrDataItem* attr, UInt32 nrClasses,
                                                    ClassifyMethod method, bool mustSucceed) {
    auto theme = std::make_shared<Theme>(aspect, attr);
    const bool colorAspect = GetAspectDescr(aspect).kind == AspectValueKind::Color;
    if (!HasNumberValues(attr)) {
        // Classes and a default palette need numbers; truth values count as 0 and 1.
        if (!mustSucceed)
            return nullptr;
        attr->throwItemErrorF("Cannot create Theme with Aspect %s because\n%s", GetAspectDescr(aspect).name,
                              "its values are no numbers, which classes and a default palette need");
    }
    Classification c;
    if (const AbstrDataItem* palette = colorAspect ? UnitClassification(aspect, attr, c) : nullptr) {
        theme->m_Classes = std::move(c);
        theme->m_PaletteAttr = palette;
        theme->m_ClassPerValue = true;
        theme->HoldItems();
        return theme;
    }
    theme->m_Classes = DefaultClasses(attr, nrClasses, method);
    // Classes that no one chose are made again from the values when they change: breaks of the old values would
    // put the new ones in the first or the last class, under a legend that tells the old range.
    theme->m_Default = {nrClasses, method, ChangeStampOf(attr)};
    return theme;
}

Classification Theme::DefaultClasses(const AbstrDataItem* attr, UInt32 nrClasses, ClassifyMethod method) {
    Classification c;
    ValueCountList counts;
    UInt32 defined = GetValueCounts(attr, counts);
    switch (method) {
    case ClassifyMethod::UniqueValues: c.breaks = FillBreaksWithUniqueValues(counts); break;
    case ClassifyMethod::EqualIntervals:
        c.breaks = FillBreaksWithEqualIntervals(counts, std::min<SizeT>(nrClasses, SizeT(counts.size())));
        break;
    case ClassifyMethod::EqualCounts:
        // As many classes as defined values, up to the number asked for; values that repeat share their breaks.
        c.breaks = FillBreaksWithEqualCounts(counts, defined, std::min<SizeT>(nrClasses, SizeT(defined)));
        break;
    }
    c.colors = CreateDefaultPalette(SizeT(c.breaks.size()), true);
    c.labels = ClassLabels(c.breaks);
    return c;
}

UInt64 Theme::ItemsStamp() const {
    return ChangeStampOf(m_Items.breaks) + ChangeStampOf(m_Items.palette) + ChangeStampOf(m_Items.labels);
}

void Theme::FollowDefaultClasses() const {
    if (!m_Default.count || !m_Attr || ChangeStampOf(m_Attr) == m_Default.stamp)
        return;
    // Items that someone changed since they were made hold a choice: they stay as they are.
    if (m_Items.breaks && ItemsStamp() != m_Default.itemsStamp) {
        m_Default = {};
        return;
    }
    // The new values are counted once they are there; until then the old classes stay.
    if (m_Attr->WasFailed() || !m_Attr->PrepareDataUsage(DRL_Update))
        return;
    Classification c = DefaultClasses(m_Attr, m_Default.count, m_Default.method);
    m_Default.stamp = ChangeStampOf(m_Attr);
    if (m_Items.breaks) {
        WriteClassificationItems(m_Items, c);
        m_Default.itemsStamp = ItemsStamp();
        return; // read from the items as they are now
    }
    m_Classes = std::move(c);
    // A getter made before points into the old breaks.
    m_GetterStamp = 0;
    m_Serial = NextSerial();
}

std::shared_ptr<Theme> Theme::CreateWithPalette(AspectNr aspect, const AbstrDataItem* attr,
                                                const AbstrDataItem* palette) {
    auto theme = std::make_shared<Theme>(aspect, attr);
    Classification c;
    ClassesOfPalette(palette, c);
    theme->m_Classes = std::move(c);
    theme->m_PaletteAttr = palette;
    theme->m_ClassPerValue = true;
    theme->HoldItems();
    return theme;
}

std::shared_ptr<Theme> Theme::CreateWithClassification(AspectNr aspect, const AbstrDataItem* attr,
                                                       const ClassificationItems& items) {
    auto theme = std::make_shared<Theme>(aspect, attr);
    if (items.palette) {
        theme->SetClassificationItems(items);
        return theme;
    }
    // Classes without colours of their own take the default ramp; they are kept in memory.
    theme->SetClassificationItems(items);
    Classification c = theme->GetClassification();
    c.colors = CreateDefaultPalette(c.size(), true);
    if (c.labels.size() != c.breaks.size())
        c.labels = ClassLabels(c.breaks);
    theme->SetClassificationItems({});
    theme->m_Classes = std::move(c);
    return theme;
}

std::shared_ptr<Theme> Theme::CreateValuePalette(AspectNr aspect, const AbstrDataItem* attr) {
    auto theme = std::make_shared<Theme>(aspect, attr);
    Classification c;
    theme->m_ClassPerValue = true;
    if (const AbstrDataItem* palette = UnitClassification(aspect, attr, c)) {
        theme->m_Classes = std::move(c);
        theme->m_PaletteAttr = palette;
        theme->HoldItems();
        return theme;
    }
    // A colour per value in the order of the default colours, labelled with the numbers of the values while they
    // are few enough to read; a unit of its own labels labels every value.
    const AbstrUnit* values = attr->GetAbstrValuesUnit();
    const SizeT n = values->GetCount();
    Float64 first = 0, last = 0;
    values->GetRangeAsFloat64(&first, &last);
    for (SizeT i = 0; i < n; ++i)
        c.breaks.push_back(first + Float64(i));
    if (n < c_MaxNumberedValues)
        for (SizeT i = 0; i < n; ++i)
            c.labels.push_back(QString::number(i));
    c.colors = CreateDefaultPalette(UInt32(n), false);
    if (const AbstrDataItem* labels = UnitAttribute(values, "Label")) {
        InterestPtr<const TreeItem> interest(labels);
        AllTilesReadLock lock(labels);
        c.labels.resize(n);
        for (SizeT i = 0; i < n; ++i)
            c.labels[i] = QString::fromUtf8(labels->GetRefObj()->GetValueAsSharedStr(i).c_str());
    }
    theme->m_Classes = std::move(c);
    return theme;
}

namespace {

/// The values of a single-tiled item on classes; nothing when it has none or is absent.
template <typename Read>
void ReadClasses(const AbstrDataItem* item, SizeT n, Read read) {
    if (!item || item->GetAbstrDomainUnit()->GetCount() < n)
        return;
    AllTilesReadLock lock(item);
    const AbstrDataObject* data = item->GetRefObj();
    for (SizeT i = 0; i < n; ++i)
        read(*data, i);
}

} // namespace

std::shared_ptr<Theme> Theme::Clone() const {
    auto theme = std::make_shared<Theme>(m_Aspect, m_Attr);
    theme->m_Classes = m_Classes;
    theme->m_Items = m_Items;
    theme->m_PaletteAttr = m_PaletteAttr;
    theme->m_DirectColor = m_DirectColor;
    theme->m_Disabled = m_Disabled;
    theme->m_ClassPerValue = m_ClassPerValue;
    theme->m_CopiedPaletteStamp = m_CopiedPaletteStamp;
    theme->HoldItems();
    theme->m_Default = m_Default;
    return theme;
}

Theme::Theme(AspectNr aspect, const AbstrDataItem* attr) : m_Aspect(aspect), m_Attr(attr) {
    HoldItems();
}

Theme::~Theme() = default;

void Theme::HoldItems() {
    const std::array<const TreeItem*, 4> items{m_Attr, m_Items.breaks, m_Items.palette, m_PaletteAttr};
    for (std::size_t i = 0; i != items.size(); ++i) {
        if (m_Held[i].get() == items[i])
            continue;
        try {
            m_Held[i] = InterestPtr<const TreeItem>(items[i]);
        } catch (const KelException&) {
            // An item that fails to take an interest reports that when it is drawn; until then it is not held.
            m_Held[i].reset();
        }
    }
}

void Theme::ForgetDerived() {
    // A getter or a maximum made for the old items may point into them. Colours stay direct only while the
    // attribute holds them.
    m_DirectColor = m_DirectColor && m_Attr && HasUInt32Values(m_Attr);
    m_Getter.reset();
    m_ItemsStamp = 0;
    m_MaxValue = c_NoMaxValue;
    m_Serial = NextSerial();
    HoldItems();
}

void Theme::SetThemeAttr(const AbstrDataItem* attr) {
    m_Attr = attr;
    ForgetDerived();
}

void Theme::ReplaceRef(const AbstrDataItem* from, const AbstrDataItem* to) {
    for (const AbstrDataItem** ref : {&m_Attr, &m_Items.breaks, &m_Items.palette, &m_Items.labels, &m_PaletteAttr})
        if (*ref == from)
            *ref = to;
    ForgetDerived();
}

void Theme::CopyRefsTo(AbstrUnit* container, const AbstrUnit* domain) {
    for (const AbstrDataItem** ref : {&m_Attr, &m_Items.breaks, &m_Items.palette, &m_Items.labels, &m_PaletteAttr})
        if (*ref && (*ref)->GetAbstrDomainUnit()->UnifyDomain(domain, UM_None))
            *ref = GetOrCreateDataItemCopy(container, *ref, (*ref)->GetID());
    ForgetDerived();
}

Float64 Theme::GetMaxValue() const {
    const AbstrValueGetter& getter = GetValueGetter(); // made first: it may read the items anew
    const UInt64 stamp = GetterStamp();
    if (m_MaxValue != c_NoMaxValue && stamp == m_MaxValueStamp)
        return m_MaxValue;
    Float64 largest = 0;
    if (const AbstrDataItem* values = getter.GetValuesItem()) {
        InterestPtr<const TreeItem> interest(values);
        AllTilesReadLock lock(values);
        const AbstrDataObject* data = values->GetRefObj();
        const SizeT n = values->GetAbstrDomainUnit()->GetCount();
        for (SizeT i = 0; i < n; ++i)
            largest = std::max(largest, data->GetValueAsFloat64(i)); // an undefined (NaN) value never wins
    }
    m_MaxValue = largest;
    m_MaxValueStamp = stamp;
    return largest;
}

bool Theme::IsParameter() const {
    return kel::IsParameter(m_Attr);
}

namespace {

/// The names of the sub-items that keep a theme's references.
constexpr const char* c_ThemeAttrRef = "ThemeAttr";
constexpr const char* c_ClassBreaksRef = "ClassBreaks";
constexpr const char* c_PaletteAttrRef = "PaletteAttr";
/// The number of classes that the theme made itself from the values, and how; 0 for classes that were given.
constexpr const char* c_DefaultClassCount = "DefaultClassCount";
constexpr const char* c_DefaultClassMethod = "DefaultClassMethod";

/// What the user calls the item that a reference of a theme names.
const char* RefWhat(const char* name) {
    if (std::string_view(name) == c_ClassBreaksRef)
        return "classification";
    return std::string_view(name) == c_PaletteAttrRef ? "palette" : "theme";
}

/// Stores the item's full name, or `unfound` as it stands where that is not empty.
void StoreRef(TreeItem* stored, const char* name, const AbstrDataItem* item, const SharedStr& unfound) {
    TreeItem* sub = stored->GetSubTreeItemByID(TokenID(name));
    if (!item && !sub && !*unfound.c_str())
        return;
    if (!sub)
        sub = stored->CreateItem(TokenID(name));
    if (*unfound.c_str())
        SetDialogData(sub, unfound.c_str());
    else
        SetDialogDataRef(sub, item);
}

/// The item that a reference names: nullptr for an empty name, nothing where there is no reference to follow. A
/// name that finds no data item is reported and given in `unfound`, which is empty otherwise.
std::optional<const AbstrDataItem*> LoadRef(const TreeItem* stored, const char* name, SharedStr& unfound) {
    unfound = SharedStr("");
    const TreeItem* sub = stored->GetConstSubTreeItemByID(TokenID(name));
    if (!sub)
        return std::nullopt;
    const SharedStr text = GetDialogData(sub);
    if (!*text.c_str() || *text.c_str() == ';')
        return nullptr;
    const TreeItem* found = GetDialogDataRef(sub);
    if (!found || !found->IsDataItem()) {
        const std::string_view all(text.c_str());
        unfound = SharedStr(std::string(all.substr(0, all.find(';'))).c_str());
        ReportLeftOut(RefWhat(name), *sub, std::string("the configuration has no data item ") + unfound.c_str());
        return std::nullopt;
    }
    return static_cast<const AbstrDataItem*>(found);
}

} // namespace

std::string DoesNotClassify(const AbstrDataItem& breaks, const AbstrDataItem& attr) {
    return std::string(breaks.GetFullNameAsSpelt().c_str()) + " does not classify the values of " +
           attr.GetFullNameAsSpelt().c_str();
}

std::shared_ptr<Theme> Theme::CreateFromContext(const TreeItem* stored, AspectNr aspect) {
    auto theme = std::make_shared<Theme>(aspect, nullptr);
    theme->LoadRefs(stored);
    return theme;
}

void Theme::StoreRefs(TreeItem* stored) const {
    StoreRef(stored, c_ThemeAttrRef, m_Attr, m_UnfoundNames[0]);
    StoreRef(stored, c_ClassBreaksRef, m_Items.breaks, m_UnfoundNames[1]);
    // Classes that the theme made itself and no one changed since are made again from the values by the view that
    // takes them up: their stored breaks tell the values as they were, which may have changed meanwhile.
    const bool madeHere = m_Default.count && m_Items.breaks && ItemsStamp() == m_Default.itemsStamp;
    if (madeHere || stored->GetSubTreeItemByID(TokenID(c_DefaultClassCount))) {
        WriteParam<UInt32>(stored, c_DefaultClassCount, madeHere ? m_Default.count : 0);
        WriteParam<UInt32>(stored, c_DefaultClassMethod, UInt32(m_Default.method));
    }
    // The palette goes with the classes: while stored classes are left out, what was stored for it stays.
    if (*m_UnfoundNames[1].c_str())
        return;
    StoreRef(stored, c_PaletteAttrRef, GetPaletteAttr(), m_UnfoundNames[2]);
}

void Theme::KeepUnfoundBreaks(const SharedStr& name) {
    m_UnfoundNames[1] = name;
}

void Theme::LoadRefs(const TreeItem* stored) {
    m_Attr = LoadRef(stored, c_ThemeAttrRef, m_UnfoundNames[0]).value_or(m_Attr);
    const auto storedBreaks = LoadRef(stored, c_ClassBreaksRef, m_UnfoundNames[1]);
    const AbstrDataItem* breaks = storedBreaks.value_or(m_Items.breaks);
    // The theme's own palette belongs to its own classes: stored classes without a stored palette take theirs.
    const AbstrDataItem* ownPalette = storedBreaks && *storedBreaks ? nullptr : GetPaletteAttr();
    // The stored palette goes with the stored classes: while those are left out, it is not taken up either, and stays
    // stored as it is. It may be the view's own palette over the class unit of those classes, which the model may no
    // longer have, and its colours belong to other classes than the theme shows now.
    m_UnfoundNames[2] = SharedStr("");
    const AbstrDataItem* palette = *m_UnfoundNames[1].c_str()
                                       ? ownPalette
                                       : LoadRef(stored, c_PaletteAttrRef, m_UnfoundNames[2]).value_or(ownPalette);
    const bool matches =
        breaks && m_Attr && breaks->GetAbstrValuesUnit()->UnifyValues(m_Attr->GetAbstrValuesUnit(), UM_None);
    if (matches) {
        ClassificationItems items = ClassificationItemsOf(breaks, m_Aspect);
        if (palette)
            items.palette = palette;
        m_PaletteAttr = nullptr;
        SetClassificationItems(items);
        if (const UInt32 count = ReadParam<UInt32>(stored, c_DefaultClassCount, 0)) {
            // The values of then are not known: the classes are made again when they are first read.
            const UInt32 method = ReadParam<UInt32>(stored, c_DefaultClassMethod, UInt32(ClassifyMethod::EqualCounts));
            m_Default = {count,
                         method <= UInt32(ClassifyMethod::EqualCounts) ? ClassifyMethod(method)
                                                                       : ClassifyMethod::EqualCounts,
                         0, ItemsStamp()};
        }
        m_ClassPerValueFromBreaks = true;
        // Stored classes of one value each keep the colours of the values unit's own palette: they follow it from
        // now on, as those of a view made in this session do.
        const AbstrDataItem* own = UnitAttribute(m_Attr->GetAbstrValuesUnit(), GetAspectDescr(m_Aspect).name);
        if (own && items.palette && own != items.palette && HasUInt32Values(own) && HasUInt32Values(items.palette)) {
            m_PaletteAttr = own;
            m_CopiedPaletteStamp = ChangeStampOf(own);
        }
    } else {
        // Stored classes of other values would leave the theme's own in their place, which look like them.
        if (storedBreaks && *storedBreaks && m_Attr && m_Aspect != AspectNr::Feature) {
            m_UnfoundNames[1] = (*storedBreaks)->GetFullNameAsSpelt();
            ReportLeftOut("classification", *stored->GetConstSubTreeItemByID(TokenID(c_ClassBreaksRef)),
                          DoesNotClassify(**storedBreaks, *m_Attr));
        }
        // Classes kept in memory stay; the palette serves per value only without classes.
        m_PaletteAttr = m_Classes.breaks.empty() || m_PaletteAttr ? palette : nullptr;
        SetClassificationItems({});
    }
    m_DirectColor = GetAspectDescr(m_Aspect).kind == AspectValueKind::Color && m_Attr && !m_PaletteAttr &&
                    m_Classes.breaks.empty() && !m_Items.breaks && HasUInt32Values(m_Attr);
    ForgetDerived();
}

void Theme::SetClassificationItems(const ClassificationItems& items, bool keepsClassPerValue,
                                   bool keepsDefaultClasses) {
    m_Items = items;
    if (keepsDefaultClasses && m_Default.count)
        m_Default.itemsStamp = ItemsStamp();
    else
        m_Default = {};
    m_ClassPerValue = m_ClassPerValue && keepsClassPerValue;
    m_ClassPerValueFromBreaks = false;
    // Classes of one value each that keep the colours of the model's palette per value in items of their own
    // follow that palette: its data as they are now are those that the items hold.
    m_CopiedPaletteStamp = FollowsPalettePerValue() ? ChangeStampOf(m_PaletteAttr) : 0;
    ForgetDerived();
}

bool Theme::FollowsPalettePerValue() const {
    return m_ClassPerValue && m_PaletteAttr && m_Items.breaks && m_Items.palette && m_Items.palette != m_PaletteAttr &&
           HasUInt32Values(m_PaletteAttr) && HasUInt32Values(m_Items.palette);
}

void Theme::FollowPalettePerValue() const {
    if (!m_CopiedPaletteStamp || !FollowsPalettePerValue() || ChangeStampOf(m_PaletteAttr) == m_CopiedPaletteStamp)
        return;
    // The model's palette changed since its colours were kept: they are kept anew, so that the map and its legend
    // show what the model now gives. Colours that the palette editor gave the classes stay until then.
    InterestPtr<const TreeItem> interest(m_PaletteAttr);
    std::vector<StoredColor> colors;
    {
        AllTilesReadLock lock(m_PaletteAttr);
        const AbstrDataObject* data = m_PaletteAttr->GetRefObj();
        const SizeT n = std::min(m_PaletteAttr->GetAbstrDomainUnit()->GetCount(),
                                 m_Items.palette->GetAbstrDomainUnit()->GetCount());
        colors.reserve(n);
        for (SizeT i = 0; i < n; ++i)
            colors.push_back(data->GetValueAsUInt32(i));
    }
    DataWriteLock lock(const_cast<AbstrDataItem*>(m_Items.palette), DwlType::UpdatePrimaryData);
    for (SizeT i = 0; i < SizeT(colors.size()); ++i)
        lock->SetValueAsUInt32(i, colors[i]);
    lock.Commit();
    m_CopiedPaletteStamp = ChangeStampOf(m_PaletteAttr);
}

UInt64 Theme::GetChangeStamp() const {
    // Distinct for every change of any of the five items: each term grows with its item's stamp.
    return ChangeStampOf(m_Attr) +
           3 * (ChangeStampOf(m_Items.breaks) + ChangeStampOf(m_Items.palette) + ChangeStampOf(m_Items.labels)) +
           5 * ChangeStampOf(m_PaletteAttr) + (m_Items.breaks ? UInt64(ClassCount()) << 32 : 0);
}

SizeT Theme::ClassCount() const {
    // A class unit that a rule makes is only calculated while someone has an interest in it.
    const AbstrUnit* classes = m_Items.breaks->GetAbstrDomainUnit();
    InterestPtr<const TreeItem> interest(classes);
    return classes->GetCount();
}

const Classification& Theme::GetClassification() const {
    FollowDefaultClasses();
    if (!m_Items.breaks)
        return m_Classes;
    FollowPalettePerValue();
    // Kept while the class items are read: those over a unit that a rule makes need it.
    InterestPtr<const TreeItem> interest(m_Items.breaks->GetAbstrDomainUnit());
    const UInt64 stamp = GetChangeStamp();
    if (stamp == m_ItemsStamp)
        return m_Classes;
    const SizeT n = ClassCount();
    Classification c;
    c.breaks.resize(n);
    ReadClasses(m_Items.breaks, n, [&](const AbstrDataObject& d, SizeT i) { c.breaks[i] = d.GetValueAsFloat64(i); });
    // Only colours are kept with the classes; a palette of sizes or texts is read through the getter.
    ReadClasses(m_Items.palette && HasUInt32Values(m_Items.palette) ? m_Items.palette : nullptr, n,
                [&](const AbstrDataObject& d, SizeT i) { c.colors.push_back(d.GetValueAsUInt32(i)); });
    if (!c.colors.empty())
        ReportShortPalette(m_Items.palette);
    ReadClasses(m_Items.labels, n, [&](const AbstrDataObject& d, SizeT i) {
        c.labels.push_back(QString::fromUtf8(d.GetValueAsSharedStr(i).c_str()));
    });
    m_Classes = std::move(c);
    m_ItemsStamp = stamp;
    // Classes of one value each stay so while the palette editor leaves them one per value.
    if (m_ClassPerValue || m_ClassPerValueFromBreaks) {
        m_ClassPerValue = m_Attr && IsOneClassPerValue(m_Classes.breaks, m_Attr->GetAbstrValuesUnit());
        m_ClassPerValueFromBreaks = false;
    }
    return m_Classes;
}

UInt64 Theme::GetterStamp() const {
    return GetChangeStamp() + ChangeStampOf(m_PaletteAttr);
}

const AbstrValueGetter& Theme::GetValueGetter() const {
    const Classification& classes = GetClassification(); // rereads changed class items first
    const UInt64 stamp = GetterStamp();
    if (!m_Getter || stamp != m_GetterStamp) {
        // A palette per value serves as it is until its classes are kept in items, which the palette editor
        // changes.
        const bool perValue = m_DirectColor || (m_PaletteAttr && !m_Items.breaks);
        const std::span<const Float64> breaks =
            perValue ? std::span<const Float64>() : std::span<const Float64>(classes.breaks);
        // The indices of classes address the palette of the classes: sizes, widths and texts are read from it.
        m_Getter = CreateValueGetter(m_Attr, perValue ? nullptr : m_Items.breaks, GetPaletteAttr(), breaks);
        m_GetterStamp = stamp;
    }
    return *m_Getter;
}

std::vector<StoredColor> Theme::GetEntityColors() const {
    if (!m_Attr)
        return {}; // a theme that lost its attribute colours nothing
    InterestPtr<const TreeItem> interest(m_Attr);
    AllTilesReadLock lock(m_Attr);
    std::optional<AllTilesReadLock> paletteLock;
    if (m_PaletteAttr)
        paletteLock.emplace(m_PaletteAttr);
    const AbstrValueGetter& getter = GetValueGetter();
    const UInt32 n = UInt32(m_Attr->GetAbstrDomainUnit()->GetCount());
    std::vector<StoredColor> colors(n);
    // Colours that the attribute or the palette per value holds are read through the getter; classes take theirs
    // from the classification, which the palette editor may have changed.
    const Classification& classes = GetClassification();
    if (m_DirectColor || (m_PaletteAttr && !m_Items.breaks)) {
        for (UInt32 e = 0; e < n; ++e)
            colors[e] = GetClassifiedColor(getter, e);
        return colors;
    }
    if (classes.breaks.empty() && GetAspectDescr(m_Aspect).kind == AspectValueKind::Color && HasUInt32Values(m_Attr)) {
        // Colours that the model gives without classes.
        for (UInt32 e = 0; e < n; ++e)
            colors[e] = m_Attr->GetRefObj()->GetValueAsUInt32(e);
        return colors;
    }
    if (classes.breaks.empty() || getter.IsConstant()) {
        // No classes, or one value for all, which falls in its class as it is.
        const ClassBreakIndex<Float64> index{std::span<const Float64>(classes.breaks)};
        for (UInt32 e = 0; e < n; ++e)
            colors[e] = classes.ColorOf(index.FindClass(m_Attr->GetRefObj()->GetValueAsFloat64(e)));
        return colors;
    }
    for (UInt32 e = 0; e < n; ++e)
        colors[e] = classes.ColorOf(UInt32(getter.GetValueIndex(e)));
    if (HasClassPerValue()) {
        // Classes of one value each end at the last value: a value beyond it has no class.
        const Float64 lastValue = classes.breaks.back();
        for (UInt32 e = 0; e < n; ++e)
            if (m_Attr->GetRefObj()->GetValueAsFloat64(e) > lastValue)
                colors[e] = GetDefaultColor(c_NoClassColorIndex);
    }
    return colors;
}

} // namespace kel
