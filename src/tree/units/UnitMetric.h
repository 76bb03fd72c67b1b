// The measure in which the values of a unit are expressed: a factor times a product of powers of base units.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <vector>

namespace kel {

/// One base unit of a metric and the power to which it is raised.
struct BaseUnitPower {
    SharedStr m_Name;
    std::int32_t m_Power = 0;
};

/// A metric such as "1000m", "m per s^2" or "%". The base units are kept sorted by name (without regard to case),
/// each name once and none with power 0; products and quotients rely on that order. A missing metric (a null
/// pointer) stands for the dimensionless one, factor 1 and no base units, wherever metrics are compared.
class UnitMetric : public PersistentSharedObj {
public:
    UnitMetric() = default;
    UnitMetric(const UnitMetric& other) = default;
    UnitMetric& operator=(const UnitMetric& other) = default;

    double GetFactor() const { return m_Factor; }
    /// Callers set an extra coefficient here before they make a product or quotient.
    void SetFactor(double factor) { m_Factor = factor; }
    const std::vector<BaseUnitPower>& GetBaseUnits() const { return m_BaseUnits; }
    /// Gives the base unit that power, keeping the order; power 0 removes it.
    void SetBaseUnit(const SharedStr& name, std::int32_t power);

    /// This metric becomes this factor times the product a * b, or the quotient a / b; a null argument counts as
    /// the dimensionless metric. The base units of this metric are replaced by those of the result.
    void SetProduct(const UnitMetric* a, const UnitMetric* b);
    void SetQuotient(const UnitMetric* a, const UnitMetric* b);

    /// True when no base unit has a power other than 0, whatever the factor.
    bool IsNumeric() const;

    /// Equal factors within a relative tolerance of 1e-9, and the same base units with the same powers.
    bool operator==(const UnitMetric& other) const;

    /// The text shown to users: the factor with a prefix word for its size, then the base units, the ones with a
    /// negative power after " per "; a factor of exactly 0.01 without base units is "%".
    SharedStr AsString() const;

private:
    void SetCombination(const UnitMetric* a, const UnitMetric* b, int signOfB);

    double m_Factor = 1.0;
    std::vector<BaseUnitPower> m_BaseUnits;
};

/// Compares two metrics either of which may be missing. A missing metric equals only a present one with a factor
/// of exactly 1 and no base units.
bool MetricsEqual(const UnitMetric* left, const UnitMetric* right);

/// Whether two factors agree within the relative tolerance of metric comparison: both 0, or of the same sign with
/// magnitudes that differ by less than one part in 1e9.
bool FactorsEqual(double a, double b);

} // namespace kel
