// The rule texts that the dialogs compose, as plain functions: each is tested by loading its rule into a
// configuration and calculating it.
#pragma once

#include <QString>

namespace kel {

/// The rule of a parameter: the typed value, an expression, in the values unit.
QString ParameterRule(const QString& dataValue, const QString& valuesUnitFullName);

} // namespace kel
