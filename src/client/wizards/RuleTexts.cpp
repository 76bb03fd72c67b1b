#include "client/wizards/RuleTexts.h"

namespace kel {

QString ParameterRule(const QString& dataValue, const QString& valuesUnitFullName) {
    // The value goes in as typed: it is an expression, not a literal.
    return QStringLiteral("value(%1, %2)").arg(dataValue, valuesUnitFullName);
}

} // namespace kel
