// The texts and choices of the source-data and new-case wizards, free of widgets: string literals, storage
// names of databases, the file of a shapefile's table, shape compositions and sort clauses.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kel {

/// The text as a string literal of a rule: between single quotes, a quote doubled and a backslash escaped, so
/// that the literal reads back as the text.
QString StringLiteral(const QString& text);
/// The text that a rule made of one such string literal stands for; any other rule as it stands.
QString StringLiteralText(const QString& rule);

/// A database text split for storage: the storage name without the user and password, which go into the
/// item's UserName and Password properties, never into a name that pages and messages show.
struct ConnectionParts {
    QString storageName;
    QString userName;
    QString password;
};
/// A "!" goes before the text, so that no folder is put in front of a connection string or DSN.
ConnectionParts SplitConnectionString(const QString& text);

/// The dBase table of a shapefile: the same path with the extension ".shp" (any case) made ".dbf".
QString DbfPathOfShapefile(const QString& shapefile);

/// The kinds of shapes that a shapefile holds.
enum class ShapeKind { Unknown = 0, Point, Arc, Polygon, Other };
ShapeKind ShapeKindOfFormat(const QString& format);
/// The composition of the "PolyData" item: single values for points, sequences for arcs, polygons.
uint32_t ShapeComposition(ShapeKind kind);

/// The rule of an ASCII grid's attribute: for each row of the attribute, which names a cell of the grid, the
/// grid's value there.
QString GridAttributeRule(const QString& attributeFullName, const QString& gridDataFullName);

/// The query of an ODBC table ordered by the columns, in clause order. The names go in as given: the caller
/// quotes them as the database's driver does, since a name of identifier characters may still be a word of the
/// language (Order, Group).
QString SqlString(const QString& table, const QStringList& sortColumns);

/// The kinds of case parameters, by their ParamType: ExprList, StringList, ItemList, SimilarList, Numeric, plain.
enum class CaseParamKind { ExprList = 1, StringList, ItemList, SimilarList, Numeric, Plain };
CaseParamKind CaseParamKindOf(const QString& paramType);
/// What a parameter adds to a case's rule: the text as typed for expressions and plain parameters, a string
/// literal for a StringList, the item's full name for the item lists, and the number in its unit for Numeric.
QString CaseArgument(CaseParamKind kind, const QString& text, const QString& paramData);
/// A text file chosen for a StringList parameter: relative to the program's folder when it lies inside it, with
/// "/" between folders.
QString StringListPath(const QString& programFolder, const QString& chosen);
/// The rule of a case: the template called with the arguments in order.
QString CaseRule(const QString& templateFullName, const QStringList& arguments);

/// The sort clause of the configured columns: an order from 1 without gaps, or 0 for "-".
class SortClause {
public:
    explicit SortClause(size_t rows = 0) : m_Orders(rows, 0) {}
    void AddRow() { m_Orders.push_back(0); }
    /// Takes the row out of the clause and out of the rows.
    void RemoveRow(size_t row);
    int Highest() const;
    bool CanAdd(size_t row) const { return m_Orders[row] == 0; }
    bool CanRemove(size_t row) const { return m_Orders[row] != 0; }
    bool CanMoveForward(size_t row) const { return m_Orders[row] > 1; }
    bool CanMoveBackward(size_t row) const { return m_Orders[row] != 0 && m_Orders[row] < Highest(); }
    void Add(size_t row);
    void Remove(size_t row);
    void MoveForward(size_t row);
    void MoveBackward(size_t row);
    /// The rows in clause order.
    std::vector<size_t> Rows() const;
    /// "-" or the order.
    QString Text(size_t row) const;

private:
    void Swap(int order, int other);
    std::vector<int> m_Orders;
};

} // namespace kel
