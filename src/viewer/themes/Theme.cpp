#include "viewer/themes/Theme.h"

#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/ValueCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {
namespace {

bool HasUInt32Values(const AbstrDataItem* attr) {
    return attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32;
}

QString NumberText(Float64 v, int decimals) {
    return QString::number(v, 'f', decimals);
}

} // namespace

std::vector<QString> ClassLabels(const std::vector<Float64>& breaks) {
    // Integer breaks print as integers; others with one decimal more than the smallest step needs.
    bool integral = true;
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        integral = integral && breaks[i] == std::round(breaks[i]);
        if (i && breaks[i] > breaks[i - 1])
            step = std::min(step, breaks[i] - breaks[i - 1]);
    }
    int decimals = 0;
    if (!integral)
        decimals = std::isfinite(step) ? std::clamp(int(std::ceil(-std::log10(step))) + 1, 1, 6) : 2;
    std::vector<QString> labels;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        if (i + 1 < breaks.size())
            labels.push_back(NumberText(breaks[i], decimals) + QStringLiteral(" - ") +
                             NumberText(breaks[i + 1], decimals));
        else
            labels.push_back(QStringLiteral(">= ") + NumberText(breaks[i], decimals));
    }
    return labels;
}

std::shared_ptr<Theme> Theme::CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr, UInt32 nrClasses,
                                                      ClassifyMethod method) {
    auto theme = std::make_shared<Theme>(aspect, attr);
    const bool colorAspect = GetAspectDescr(aspect).kind == AspectValueKind::Color;
    if (colorAspect && HasUInt32Values(attr)) {
        theme->m_DirectColor = true;
        return theme;
    }
    ValueCountList counts;
    UInt32 defined = GetValueCounts(attr, counts);
    Classification c;
    switch (method) {
    case ClassifyMethod::UniqueValues: c.breaks = UniqueValueBreaks(counts); break;
    case ClassifyMethod::EqualIntervals:
        c.breaks = EqualIntervalBreaks(counts, std::min<SizeT>(nrClasses, SizeT(counts.size())));
        break;
    case ClassifyMethod::EqualCounts:
        c.breaks = EqualCountBreaks(counts, defined, std::min<SizeT>(nrClasses, SizeT(counts.size())));
        break;
    }
    c.colors = CreateDefaultPalette(SizeT(c.breaks.size()), true);
    c.labels = ClassLabels(c.breaks);
    theme->m_Classes = std::move(c);
    return theme;
}

namespace {

UInt64 StampOf(const AbstrDataItem* item) {
    return item ? UInt64(item->GetLastChangeTS()) + 1 : 0;
}

/// The values of a single-tiled item on classes; nothing when it has none or is absent.
template <typename Read>
void ReadClasses(const AbstrDataItem* item, SizeT n, Read read) {
    if (!item || item->GetAbstrDomainUnit()->GetCount() < n)
        return;
    PreparedDataReadLock lock(item, true);
    const AbstrDataObject* data = item->GetRefObj();
    for (SizeT i = 0; i < n; ++i)
        read(*data, i);
}

} // namespace

void Theme::SetClassificationItems(const ClassificationItems& items) {
    m_Items = items;
    m_ItemsStamp = 0;
}

UInt64 Theme::GetChangeStamp() const {
    // Distinct for every change of any of the four items: each term grows with its item's stamp.
    return StampOf(m_Attr) + 3 * (StampOf(m_Items.breaks) + StampOf(m_Items.palette) + StampOf(m_Items.labels)) +
           (m_Items.breaks ? UInt64(m_Items.breaks->GetAbstrDomainUnit()->GetCount()) << 32 : 0);
}

const Classification& Theme::GetClassification() const {
    if (!m_Items.breaks)
        return m_Classes;
    const UInt64 stamp = GetChangeStamp();
    if (stamp == m_ItemsStamp)
        return m_Classes;
    const SizeT n = m_Items.breaks->GetAbstrDomainUnit()->GetCount();
    Classification c;
    c.breaks.resize(n);
    ReadClasses(m_Items.breaks, n, [&](const AbstrDataObject& d, SizeT i) { c.breaks[i] = d.GetValueAsFloat64(i); });
    ReadClasses(m_Items.palette, n,
                [&](const AbstrDataObject& d, SizeT i) { c.colors.push_back(d.GetValueAsUInt32(i)); });
    ReadClasses(m_Items.labels, n, [&](const AbstrDataObject& d, SizeT i) {
        c.labels.push_back(QString::fromUtf8(d.GetValueAsSharedStr(i).c_str()));
    });
    m_Classes = std::move(c);
    m_ItemsStamp = stamp;
    return m_Classes;
}

std::vector<StoredColor> Theme::GetEntityColors() const {
    PreparedDataReadLock lock(m_Attr, true);
    const AbstrDataObject* data = m_Attr->GetRefObj();
    const SizeT n = m_Attr->GetAbstrDomainUnit()->GetCount();
    std::vector<StoredColor> colors(n, GetDefaultColor(c_NoClassColorIndex));
    std::vector<Float64> values(n);
    SizeT read = 0;
    const AbstrUnit* domain = m_Attr->GetAbstrDomainUnit();
    for (UInt32 t = 0; t < domain->GetNrTiles(); ++t) {
        SizeT count = domain->GetTileCount(t);
        data->GetValuesAsFloat64Array(0, count, values.data() + read, t);
        read += count;
    }
    if (m_DirectColor) {
        for (SizeT i = 0; i < n; ++i)
            if (values[i] != -9999.0)
                colors[i] = StoredColor(values[i]);
        return colors;
    }
    const Classification& classes = GetClassification();
    ClassBreakIndex<Float64> index{std::span<const Float64>(classes.breaks)};
    for (SizeT i = 0; i < n; ++i)
        colors[i] = classes.ColorOf(index.FindClass(values[i]));
    return colors;
}

} // namespace kel
