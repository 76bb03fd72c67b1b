/*
 * Composes rule texts by putting names and numbers into fixed patterns; nothing is parsed or
 * checked here. The grid and distance rules build on PointText, which leaves its call open so that
 * the caller can add a unit before closing it. Cast prefixes likewise bring their own opening
 * bracket. The weight rules name DistMatrX and AbsWeight literally, so items of those names must
 * be found where the rules are used.
 */
#include "client/wizards/RuleTexts.h"

namespace kel {

namespace {

// Seventeen significant digits bring a double back exactly when it is read again, at the price of
// texts such as 0.10000000000000001 for 0.1.
QString Number(double value) {
    return QString::number(value, 'g', 17);
}

} // namespace

// Both texts go in with one arg call, which replaces in a single pass: a "%2" inside the typed
// value stays as typed.
QString ParameterRule(const QString& dataValue, const QString& valuesUnitFullName) {
    // The value goes in as typed: it is an expression, not a literal.
    return QStringLiteral("value(%1, %2)").arg(dataValue, valuesUnitFullName);
}

QString SubsetRule(const QString& filterFullName) {
    return QStringLiteral("Subset(%1)").arg(filterFullName);
}

QString UniqueRule(const QString& attributeFullName) {
    return QStringLiteral("unique(%1)").arg(attributeFullName);
}

QString UniqueCountRule(const QString& attributeFullName) {
    return QStringLiteral("count(%1, rlookup(%1, Values))").arg(attributeFullName);
}

QString CombineRule(const QStringList& unitFullNames) {
    return QStringLiteral("Combine(%1)").arg(unitFullNames.join(QLatin1Char(',')));
}

QString UnionRule(const QString& firstFullName, const QString& secondFullName) {
    return QStringLiteral("union(%1,%2)").arg(firstFullName, secondFullName);
}

// The closing bracket is left to the caller: row 1 and column 2 give "point(1,2", or "point(2,1"
// when columns come first.
QString PointText(const QString& row, const QString& col, bool colFirst) {
    return colFirst ? QStringLiteral("point(%1,%2").arg(col, row) : QStringLiteral("point(%1,%2").arg(row, col);
}

QString GridsetRule(const GridsetSpec& spec, bool colFirst) {
    const QString& r = spec.referenceFullName;
    const QString c = spec.referenceType.compare(QLatin1String("SPoint"), Qt::CaseInsensitive) == 0   ? "Int16("
                      : spec.referenceType.compare(QLatin1String("IPoint"), Qt::CaseInsensitive) == 0 ? "Int32("
                      : spec.referenceType.compare(QLatin1String("FPoint"), Qt::CaseInsensitive) == 0 ? "Float32("
                                                                                                      : "Float64(";
    // All four corner numbers must fit in 16 bits for the short form; a single 40000 turns the
    // grid's point type and both corner casts into the 32-bit ones.
    auto small = [](int v) { return v >= -32768 && v <= 32767; };
    const bool shortCorners =
        small(spec.topLeftX) && small(spec.topLeftY) && small(spec.bottomRightX) && small(spec.bottomRightY);
    // The grid's point type goes in as a type, not as a text: a quoted name matches no form of gridset.
    const QString p = shortCorners ? QStringLiteral("SPoint") : QStringLiteral("IPoint");
    const QString i = shortCorners ? QStringLiteral("Int16(") : QStringLiteral("Int32(");
    auto cast = [](const QString& prefix, const QString& value) { return prefix + value + QLatin1Char(')'); };
    auto refPoint = [&](double y, double x) {
        return PointText(cast(c, Number(y)), cast(c, Number(x)), colFirst) + QLatin1Char(',') + r + QLatin1Char(')');
    };
    auto gridPoint = [&](int y, int x) {
        return PointText(cast(i, QString::number(y)), cast(i, QString::number(x)), colFirst) + QLatin1Char(')');
    };
    return QStringLiteral("range(gridset(") + r + QLatin1Char(',') + refPoint(spec.scaleY, spec.scaleX) +
           QLatin1Char(',') + refPoint(spec.originY, spec.originX) + QLatin1Char(',') + p + QStringLiteral("),") +
           gridPoint(spec.topLeftY, spec.topLeftX) + QLatin1Char(',') +
           gridPoint(spec.bottomRightY, spec.bottomRightX) + QLatin1Char(')');
}

// The name is brought to one initial capital, so "FLOAT32" and "float32" both become Float32.
QString QuantityBaseRule(const QString& name, const QString& typeName) {
    // The type is written as a type: its name between quotes is the obsolete form, which fails.
    QString type = typeName.toLower();
    if (!type.isEmpty())
        type[0] = type[0].toUpper();
    return QStringLiteral("BaseUnit('%1', %2)").arg(name, type);
}

QString DistMatrRule(const QString& unitFullName, const QString& valuesTypeName, bool colFirst) {
    return QStringLiteral("dist2(") + PointText(QStringLiteral("Int16(0)"), QStringLiteral("Int16(0)"), colFirst) +
           QLatin1Char(',') + unitFullName + QStringLiteral("),") + valuesTypeName + QLatin1Char(')');
}

QString AbsWeightRule(int distance, const QString& castPrefix) {
    const QString& f = castPrefix;
    // The comparison is between squares: distance 5 gives "DistMatrX <  25", so a cell at exactly
    // 5 gets 0. The product is taken in 64 bits, since 50000 squared no longer fits in an int.
    return QStringLiteral("iif(DistMatrX <  ") + QString::number(qint64(distance) * distance) + QLatin1Char(',') + f +
           QStringLiteral("1.0) / ") + f + QStringLiteral("DistMatrX+2),") + f + QStringLiteral("0.0))");
}

QString RelWeightRule(const QString& castPrefix) {
    return QStringLiteral("scalesum(AbsWeight,") + castPrefix + QStringLiteral("1.0))");
}

} // namespace kel
