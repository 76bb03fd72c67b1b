/*
 * Turns what the modeller types or picks in the wizards into storage names, paths, queries and
 * rule texts, by string work alone and without touching the item tree. StringLiteral and
 * StringLiteralText are each other's inverse, so a literal can be shown and edited as plain text.
 * CaseArgument makes each argument that CaseRule then joins into one call. SortClause keeps one
 * order number for each row in a vector that runs parallel to the rows of the list it serves, so
 * rows must be added and removed in both together.
 */
#include "client/wizards/SourceTexts.h"

#include <QFileInfo>

#include <algorithm>

namespace kel {

QString StringLiteral(const QString& text) {
    QString body = text;
    body.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

// Walks the literal and undoes its escapes: 'it''s' gives it's. As soon as the rule proves to be
// anything but one complete literal, the whole rule comes back untouched, and no half-decoded text
// is returned.
QString StringLiteralText(const QString& rule) {
    const QString literal = rule.trimmed();
    if (literal.size() < 2 || literal.front() != QLatin1Char('\''))
        return rule;
    QString text;
    for (qsizetype i = 1; i < literal.size(); ++i) {
        const QChar c = literal[i];
        // Past the end this is a null character, which equals neither quote nor backslash, so the
        // last character needs no test of its own.
        const QChar next = i + 1 < literal.size() ? literal[i + 1] : QChar();
        // A quote after a backslash is read as well, although StringLiteral writes a quote by
        // doubling it.
        if (c == QLatin1Char('\\') && (next == QLatin1Char('\\') || next == QLatin1Char('\''))) {
            text += next;
            ++i;
        } else if (c == QLatin1Char('\\')) {
            // An escape other than the two that a literal of ours holds: the rule is shown as it stands.
            return rule;
        } else if (c == QLatin1Char('\'') && next == QLatin1Char('\'')) {
            text += c;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // The closing quote ends the rule, or the rule is more than one literal.
            return i + 1 == literal.size() ? text : rule;
        } else {
            text += c;
        }
    }
    // Reached when no closing quote was found, as in 'abc or 'abc''.
    return rule;
}

// For "DSN=stock;UID=ann" the storage name becomes "!DSN=stock" and the user name "ann". Keys
// match in any case, and when a key comes twice the last value wins.
ConnectionParts SplitConnectionString(const QString& text) {
    ConnectionParts parts;
    QStringList kept;
    QString body = text.trimmed();
    // A "!" that is already there goes first, so that a storage name split a second time does not
    // get two.
    if (body.startsWith(QLatin1Char('!')))
        body.remove(0, 1);
    for (const QString& piece : body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first "=" splits, so a value may hold more of them. A piece without one, such
        // as a bare DSN, is a key with no value and is kept as it stands.
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? piece : piece.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : piece.mid(eq + 1).trimmed();
        if (key.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("User ID"), Qt::CaseInsensitive) == 0)
            parts.userName = value;
        else if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
                 key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            parts.password = value;
        else
            kept << piece.trimmed();
    }
    parts.storageName = QLatin1Char('!') + kept.join(QLatin1Char(';'));
    return parts;
}

QString DbfPathOfShapefile(const QString& shapefile) {
    // "maps/roads.SHP" gives "maps/roads.dbf". A path without that extension is not cut: "roads"
    // gives "roads.dbf".
    if (shapefile.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive))
        return shapefile.left(shapefile.size() - 4) + QStringLiteral(".dbf");
    return shapefile + QStringLiteral(".dbf");
}

ShapeKind ShapeKindOfFormat(const QString& format) {
    const QString f = format.trimmed().toLower();
    if (f.isEmpty())
        return ShapeKind::Unknown;
    if (f == QLatin1String("point"))
        return ShapeKind::Point;
    if (f == QLatin1String("arc"))
        return ShapeKind::Arc;
    if (f == QLatin1String("polygon"))
        return ShapeKind::Polygon;
    return ShapeKind::Other;
}

uint32_t ShapeComposition(ShapeKind kind) {
    // The numbers of the library's value compositions: single, polygon, sequence.
    constexpr uint32_t Single = 0, Polygon = 1, Sequence = 2;
    switch (kind) {
    case ShapeKind::Arc: return Sequence;
    case ShapeKind::Polygon: return Polygon;
    default: return Single;
    }
}

QString GridAttributeRule(const QString& attributeFullName, const QString& gridDataFullName) {
    // The attribute names a grid cell for each of its rows; the row takes that cell's value.
    return QStringLiteral("lookup(%1,%2)").arg(attributeFullName, gridDataFullName);
}

QString SqlString(const QString& table, const QStringList& sortColumns) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") +
           sortColumns.join(QStringLiteral(", "));
}

CaseParamKind CaseParamKindOf(const QString& paramType) {
    static const std::pair<const char*, CaseParamKind> kinds[] = {
        {"ExprList", CaseParamKind::ExprList}, {"StringList", CaseParamKind::StringList},
        {"ItemList", CaseParamKind::ItemList}, {"SimilarList", CaseParamKind::SimilarList},
        {"Numeric", CaseParamKind::Numeric},
    };
    for (const auto& [name, kind] : kinds)
        if (paramType == QLatin1String(name))
            return kind;
    return CaseParamKind::Plain;
}

QString CaseArgument(CaseParamKind kind, const QString& text, const QString& paramData) {
    switch (kind) {
    // A path between quotes as it stands would let an apostrophe end the literal: it is escaped.
    case CaseParamKind::StringList: return StringLiteral(text);
    case CaseParamKind::Numeric: return QStringLiteral("value(%1,%2)").arg(text, paramData);
    default: return text;
    }
}

QString StringListPath(const QString& programFolder, const QString& chosen) {
    QString path = chosen;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString folder = programFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without the closing slash, the folder "C:/app" would also match "C:/apples/a.txt" and cut
    // that path in the middle of a name.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return path.startsWith(folder) ? path.mid(folder.size()) : path;
}

QString CaseRule(const QString& templateFullName, const QStringList& arguments) {
    return templateFullName + QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')');
}

// As the orders have no gaps, this is also the number of rows in the clause, and 0 for an empty
// one.
int SortClause::Highest() const {
    return m_Orders.empty() ? 0 : *std::max_element(m_Orders.begin(), m_Orders.end());
}

void SortClause::Add(size_t row) {
    if (CanAdd(row))
        m_Orders[row] = Highest() + 1;
}

void SortClause::Remove(size_t row) {
    if (!CanRemove(row))
        return;
    // The row is set to 0 before the loop, and the higher orders then close the gap: removing the
    // first row of 2, 0, 1, 3 leaves 0, 0, 1, 2.
    const int removed = std::exchange(m_Orders[row], 0);
    for (int& order : m_Orders)
        if (order > removed)
            --order;
}

void SortClause::RemoveRow(size_t row) {
    // The order must be given up before the row is erased, or a gap would stay in the orders of
    // the other rows.
    Remove(row);
    m_Orders.erase(m_Orders.begin() + std::ptrdiff_t(row));
}

void SortClause::Swap(int order, int other) {
    // Both numbers came in by value, so changing the orders during the loop cannot disturb the
    // comparison. Each row changes at most once.
    for (int& o : m_Orders)
        o = o == order ? other : o == other ? order : o;
}

void SortClause::MoveForward(size_t row) {
    if (CanMoveForward(row))
        Swap(m_Orders[row], m_Orders[row] - 1);
}

void SortClause::MoveBackward(size_t row) {
    if (CanMoveBackward(row))
        Swap(m_Orders[row], m_Orders[row] + 1);
}

std::vector<size_t> SortClause::Rows() const {
    std::vector<size_t> rows;
    // Looks up each order in turn; orders 2, 0, 1 give the rows 2 and 0.
    for (int order = 1; order <= Highest(); ++order)
        for (size_t row = 0; row != m_Orders.size(); ++row)
            if (m_Orders[row] == order)
                rows.push_back(row);
    return rows;
}

QString SortClause::Text(size_t row) const {
    return m_Orders[row] == 0 ? QStringLiteral("-") : QString::number(m_Orders[row]);
}

} // namespace kel
