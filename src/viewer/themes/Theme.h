// A theme binds one aspect of a layer to data: an attribute, perhaps classified, and a palette.
#pragma once

#include "viewer/themes/AspectTable.h"
#include "viewer/themes/Palette.h"

#include <QString>

#include <memory>
#include <vector>

namespace kel {

class AbstrDataItem;

/// Lower bounds of classes with a colour per class, made from the values of an attribute.
struct Classification {
    std::vector<Float64> breaks;
    std::vector<StoredColor> colors; ///< one per break; missing ones draw as the no-class colour
    std::vector<QString> labels;

    SizeT size() const { return SizeT(breaks.size()); }
    StoredColor ColorOf(UInt32 cls) const {
        return cls < colors.size() ? colors[cls] : GetDefaultColor(c_NoClassColorIndex);
    }
};

enum class ClassifyMethod { UniqueValues, EqualIntervals, EqualCounts };

class Theme {
public:
    Theme(AspectNr aspect, const AbstrDataItem* attr) : m_Aspect(aspect), m_Attr(attr) {}

    /// A theme of the attribute for the aspect: a colour aspect over UInt32 values shows them as colours;
    /// other numbers are classified with a ramp of default colours.
    static std::shared_ptr<Theme> CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr,
                                                          UInt32 nrClasses = 8,
                                                          ClassifyMethod method = ClassifyMethod::EqualIntervals);

    AspectNr GetAspect() const { return m_Aspect; }
    const AbstrDataItem* GetThemeAttr() const { return m_Attr; }
    bool IsClassified() const { return !m_Classes.breaks.empty(); }
    const Classification& GetClassification() const { return m_Classes; }
    void SetClassification(Classification c) { m_Classes = std::move(c); }
    /// The values are colours themselves.
    bool IsDirectColor() const { return m_DirectColor; }

    /// The stored colour of every entity of the attribute's domain; the no-class colour where no class fits.
    std::vector<StoredColor> GetEntityColors() const;

private:
    AspectNr m_Aspect;
    const AbstrDataItem* m_Attr;
    Classification m_Classes;
    bool m_DirectColor = false;
};

/// Labels "from - to" of the classes, with as many decimals as the breaks need.
std::vector<QString> ClassLabels(const std::vector<Float64>& breaks);

} // namespace kel
