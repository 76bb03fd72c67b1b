// The vocabulary of items that the client's windows use, over the exported functions: kinds of items, their
// named properties, names and labels, the check of new names, and the export of an attribute table.
#pragma once

#include "client/app/KelSession.h"

#include "tree/api/DataItems.h"
#include "viewer/api/ViewerApi.h"

#include <QString>

#include <vector>

namespace kel {

/// The view styles of the viewer.
enum class ViewStyle : unsigned {
    Map = KEL_VWR_STYLE_MAP,
    Table = KEL_VWR_STYLE_TABLE,
    Calculated = KEL_VWR_STYLE_CALCULATED,
    Classification = KEL_VWR_STYLE_CLASSIFICATION,
    Palette = KEL_VWR_STYLE_PALETTE,
    Container = KEL_VWR_STYLE_CONTAINER,
    ContainerTable = KEL_VWR_STYLE_CONTAINER_TABLE,
    Histogram = KEL_VWR_STYLE_HISTOGRAM,
    UpdateItem = KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED,
    UpdateTree = KEL_VWR_STYLE_SCHEMA_TREE_UPDATED,
    SubItemSchema = KEL_VWR_STYLE_SCHEMA_TREE,
    SupplierSchema = KEL_VWR_STYLE_SCHEMA_SUPPLIERS,
    ExprSchema = KEL_VWR_STYLE_SCHEMA_EXPRESSION,
};

/// The schema styles of items, from the supplier schema that updates its items to that of the expression.
inline bool IsSchemaStyle(int style) {
    return style >= int(ViewStyle::UpdateItem) && style <= int(ViewStyle::ExprSchema);
}

/// Value type identifiers of the libraries.
enum class ValueTypeId : unsigned {
    UInt32 = 0,
    Int32 = 1,
    UInt16 = 2,
    Int16 = 3,
    UInt8 = 4,
    Int8 = 5,
    Float64 = 8,
    Float32 = 9,
    Bool = 10,
    UInt2 = 11,
    UInt4 = 12,
    Void = 39,
    None = 51
};

/// The tree item of a unit or a data item (both are tree items).
const KEL_TreeItem* AsItem(const KEL_Unit* unit);
const KEL_TreeItem* AsItem(const KEL_DataItem* item);
const KEL_DataItem* AsDataItem(const KEL_TreeItem* item);
const KEL_Unit* AsUnit(const KEL_TreeItem* item);

/// The text of a property of the item ("" when the item has no such property); texts beginning with "=" are
/// evaluated.
QString PropertyText(const KEL_TreeItem* item, const char* property);
/// The text as the user may see it: the password of a connection text masked.
QString MaskedText(const QString& text);
/// Sets a property from its text; false when the item's class has no such property.
bool SetPropertyText(const KEL_TreeItem* item, const char* property, const QString& text);
/// The label, or the name when the label is empty.
QString LabelOf(const KEL_TreeItem* item);
void SetLabel(const KEL_TreeItem* item, const QString& label);
/// "@" for no item.
QString FullName(const KEL_TreeItem* item);
/// The file and position where the item is defined.
QString SourceName(const KEL_TreeItem* item);
/// The dialog type: "CLASSIFICATION" 1, "PALETTE" and "BRUSHCOLOR" 2, "MAP" 3, "EXTERNAL" 4, "CASEGENERATOR" 5,
/// "LABELS" 6, anything else 0.
int DialogTypeOf(const KEL_TreeItem* item);

bool IsDataItem(const KEL_TreeItem* item);
bool IsUnit(const KEL_TreeItem* item);
ValueTypeId UnitValueTypeId(const KEL_Unit* unit);
/// The value type of a data item's values; None for other items.
ValueTypeId ValuesTypeId(const KEL_TreeItem* item);
/// A data item of dialog type 1 whose domain has an integral value type.
bool IsClassification(const KEL_TreeItem* item);

/// The direct sub-item of that name (names compare without regard to case); null when there is none. Names of
/// the parent's ancestors do not count.
const KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const QString& name);
/// Why the name cannot be given to a new sub-item of the parent; empty when it can. A name is taken when the
/// parent finds an item of that name, among its own sub-items or those of the containers around it.
QString CheckItemName(const KEL_TreeItem* parent, const QString& name);

/// The text of one value; "<data-error>" when its size cannot be known.
QString ValueAsText(const KEL_DataItem* item, quint32 index);

/// Holds one interest count per item.
class InterestCountHolder {
public:
    void Add(const KEL_TreeItem* item);
    bool Contains(const KEL_TreeItem* item) const;

private:
    std::vector<ItemInterest> m_Interests;
};

/// Writes the attributes of the item (a data item, or the attributes of a container's domain) as text: the
/// names, then one line per element, separated by tabs, lines ending with CR LF. The file is replaced only when
/// every attribute could be calculated and everything was written; otherwise it stays as it was and the answer
/// is the reason.
QString WriteAttributeTable(const KEL_TreeItem* item, const QString& fileName, bool adminMode);

} // namespace kel
