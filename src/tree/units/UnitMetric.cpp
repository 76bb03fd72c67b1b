#include "tree/units/UnitMetric.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kel {

namespace {

/// The power of a base unit in a product or quotient; a power that a metric cannot hold is refused by name.
std::int32_t CombinedPower(const SharedStr& name, std::int64_t power) {
    if (power < std::numeric_limits<std::int32_t>::min() || power > std::numeric_limits<std::int32_t>::max())
        throwErrorF("UnitMetric", "the power %d of base unit %s is out of range", power, name.c_str());
    return std::int32_t(power);
}

const std::vector<BaseUnitPower>& BaseUnitsOf(const UnitMetric* metric) {
    static const std::vector<BaseUnitPower> none;
    return metric ? metric->GetBaseUnits() : none;
}

/// A prefix word for the size of a factor, and the number that is written before it.
struct ScaledFactor {
    double m_Value;
    const char* m_Prefix;
};

ScaledFactor ScaleFactor(double f) {
    if (f >= 1e15)
        return {f / 1e15, " peta "};
    if (f >= 1e12)
        return {f / 1e12, " tera "};
    if (f >= 1e9)
        return {f / 1e9, " giga "};
    if (f >= 1e6)
        return {f / 1e6, " mega "};
    if (f > 0.01)
        return {f, ""};
    if (f >= 0.001)
        return {f * 1e3, " milli "};
    if (f >= 1e-6)
        return {f * 1e6, " micro "};
    if (f >= 1e-9)
        return {f * 1e9, " nano "};
    if (f >= 1e-12)
        return {f * 1e12, " pico "};
    // Smaller factors, 0 and negative ones, and NaN.
    return {f * 1e15, " femto "};
}

void WriteBaseUnit(FormattedOutStream& out, const BaseUnitPower& entry, std::int32_t shownPower) {
    out << entry.m_Name;
    if (shownPower != 1)
        out << "^" << shownPower;
}

} // namespace

void UnitMetric::SetBaseUnit(const SharedStr& name, std::int32_t power) {
    auto pos = std::lower_bound(m_BaseUnits.begin(), m_BaseUnits.end(), name,
                                [](const BaseUnitPower& entry, const SharedStr& key) { return entry.m_Name < key; });
    bool present = pos != m_BaseUnits.end() && !(name < pos->m_Name);
    if (power == 0) {
        if (present)
            m_BaseUnits.erase(pos);
        return;
    }
    if (present)
        pos->m_Power = power;
    else
        m_BaseUnits.insert(pos, BaseUnitPower{name, power});
}

void UnitMetric::SetProduct(const UnitMetric* a, const UnitMetric* b) {
    SetCombination(a, b, 1);
}

void UnitMetric::SetQuotient(const UnitMetric* a, const UnitMetric* b) {
    SetCombination(a, b, -1);
}

// Merges the two sorted lists as the merge step of a merge sort does, so the result is sorted as well. a or b may
// be this metric itself: both are read completely before anything is stored.
void UnitMetric::SetCombination(const UnitMetric* a, const UnitMetric* b, int signOfB) {
    double factor = m_Factor;
    if (a)
        factor *= a->m_Factor;
    if (b)
        factor = signOfB > 0 ? factor * b->m_Factor : factor / b->m_Factor;

    const std::vector<BaseUnitPower>& left = BaseUnitsOf(a);
    const std::vector<BaseUnitPower>& right = BaseUnitsOf(b);
    std::vector<BaseUnitPower> result;
    result.reserve(left.size() + right.size());
    auto l = left.begin();
    auto r = right.begin();
    while (l != left.end() || r != right.end()) {
        if (r == right.end() || (l != left.end() && l->m_Name < r->m_Name)) {
            result.push_back(*l++);
        } else if (l == left.end() || r->m_Name < l->m_Name) {
            result.push_back({r->m_Name, CombinedPower(r->m_Name, std::int64_t(signOfB) * r->m_Power)});
            ++r;
        } else {
            const std::int32_t power =
                CombinedPower(l->m_Name, std::int64_t(l->m_Power) + std::int64_t(signOfB) * r->m_Power);
            if (power != 0)
                result.push_back({l->m_Name, power});
            ++l;
            ++r;
        }
    }
    m_Factor = factor;
    m_BaseUnits = std::move(result);
}

bool UnitMetric::IsNumeric() const {
    return std::all_of(m_BaseUnits.begin(), m_BaseUnits.end(), [](const BaseUnitPower& e) { return e.m_Power == 0; });
}

bool FactorsEqual(double a, double b) {
    if (a == 0 && b == 0)
        return true;
    // Factors of opposite signs never agree; for equal signs the tolerance applies to the magnitudes, so that it
    // holds for negative factors as it does for positive ones.
    if (std::signbit(a) != std::signbit(b))
        return false;
    a = std::fabs(a);
    b = std::fabs(b);
    constexpr double tolerance = 0.999999999;
    return a * tolerance < b && b * tolerance < a;
}

bool UnitMetric::operator==(const UnitMetric& other) const {
    if (this == &other)
        return true;
    if (!FactorsEqual(m_Factor, other.m_Factor) || m_BaseUnits.size() != other.m_BaseUnits.size())
        return false;
    return std::equal(
        m_BaseUnits.begin(), m_BaseUnits.end(), other.m_BaseUnits.begin(),
        [](const BaseUnitPower& x, const BaseUnitPower& y) { return x.m_Power == y.m_Power && x.m_Name == y.m_Name; });
}

bool MetricsEqual(const UnitMetric* left, const UnitMetric* right) {
    if (left == right)
        return true;
    const UnitMetric* present = left ? left : right;
    if (!left || !right)
        return present->GetFactor() == 1.0 && present->GetBaseUnits().empty();
    return *left == *right;
}

SharedStr UnitMetric::AsString() const {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    if (m_Factor == 0.01 && m_BaseUnits.empty()) {
        out << "%";
    } else {
        ScaledFactor scaled = ScaleFactor(m_Factor);
        if (scaled.m_Value != 1.0)
            out << scaled.m_Value;
        out << scaled.m_Prefix;
        bool first = true;
        for (const BaseUnitPower& entry : m_BaseUnits) {
            if (entry.m_Power <= 0)
                continue;
            if (!first)
                out << "*";
            first = false;
            WriteBaseUnit(out, entry, entry.m_Power);
        }
        first = true;
        for (const BaseUnitPower& entry : m_BaseUnits) {
            if (entry.m_Power >= 0)
                continue;
            out << (first ? " per " : "*");
            first = false;
            WriteBaseUnit(out, entry, -entry.m_Power);
        }
    }
    return SharedStr(buffer.view());
}

} // namespace kel
