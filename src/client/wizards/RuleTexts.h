// The rule texts that the dialogs compose, as plain functions: each is tested by loading its rule into a
// configuration and calculating it. Item names go in as full names; numbers in the C locale.
#pragma once

#include <QString>
#include <QStringList>

namespace kel {

/// The rule of a parameter: the typed value, an expression, in the values unit.
QString ParameterRule(const QString& dataValue, const QString& valuesUnitFullName);

// Table units.
/// The rows of the source unit where the Boolean filter holds.
QString SubsetRule(const QString& filterFullName);
/// The distinct values of the attribute.
QString UniqueRule(const QString& attributeFullName);
/// The number of rows of the attribute's source for each unique value: the "Count" item of a unique unit.
QString UniqueCountRule(const QString& attributeFullName);
/// Every combination of the units, in the order given.
QString CombineRule(const QStringList& unitFullNames);
/// The rows of the two data items one after the other.
QString UnionRule(const QString& firstFullName, const QString& secondFullName);

/// A point as the configuration writes it: row first, unless its points are written column first.
QString PointText(const QString& row, const QString& col, bool colFirst);

// Grid and quantity units.
struct GridsetSpec {
    QString referenceFullName;
    /// The value type name of the reference unit: SPoint, IPoint, FPoint or DPoint.
    QString referenceType;
    double scaleX = 1, scaleY = 1, originX = 0, originY = 0;
    int topLeftX = 0, topLeftY = 0, bottomRightX = 0, bottomRightY = 0;
};
/// The grid of a gridset unit over the reference unit, from its cell size and origin, limited to the corners.
QString GridsetRule(const GridsetSpec& spec, bool colFirst);
/// A base unit of the name; the type is a value type name (float32 or float64), written as a type.
QString QuantityBaseRule(const QString& name, const QString& typeName);

// The three data items of a focal point matrix of the distance over the unit.
/// The squared distance of each cell of the unit to its centre, in the values type (a type name in lower case).
QString DistMatrRule(const QString& unitFullName, const QString& valuesTypeName, bool colFirst);
/// 1/(d^2 + 2) within the distance, else 0; `castPrefix` is "Float32(" or "Float64(".
QString AbsWeightRule(int distance, const QString& castPrefix);
/// The absolute weights scaled to a total of one.
QString RelWeightRule(const QString& castPrefix);

} // namespace kel
