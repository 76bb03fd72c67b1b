#include "client/views/ItemKinds.h"

#include "client/desktops/ItemText.h"

#include "tree/units/api/Units.h"
#include "viewer/api/ViewerApi.h"

#include <algorithm>

namespace kel::item {
namespace {

constexpr std::uint32_t c_UndefinedCount = 0xFFFFFFFFu;
constexpr std::uint32_t c_PrimaryDataState = 5;

void AddCandidate(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* candidate, const KEL_TreeItem* values) {
    if (!IsClassification(candidate))
        return;
    const KEL_DataItem* c = AsDataItem(candidate);
    if (UltimateSourceObject(AsItem(KEL_DataItem_GetValuesUnit(c))) != values)
        return;
    if (std::find(list.begin(), list.end(), c) == list.end())
        list.push_back(c);
}

/// The items that "cdf" names along the chain of source objects from the item.
void AddCdfChain(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* item, const KEL_TreeItem* values) {
    for (int depth = 0; item && depth < 64; ++depth) {
        std::string cdf = Property(item, "cdf");
        if (!cdf.empty())
            AddCandidate(list, KEL_TreeItem_GetItem(item, cdf.c_str(), nullptr), values);
        const KEL_TreeItem* next = KEL_TreeItem_GetSourceObject(item);
        if (next == item)
            break;
        item = next;
    }
}

void AddSubTree(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* root, const KEL_TreeItem* values) {
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(root); sub; sub = KEL_TreeItem_GetNextItem(sub)) {
        AddCandidate(list, sub, values);
        AddSubTree(list, sub, values);
    }
}

} // namespace

bool IsParameter(const KEL_TreeItem* item) {
    const KEL_DataItem* d = AsDataItem(item);
    return d && UnitValueTypeId(KEL_DataItem_GetDomainUnit(d)) == ValueTypeId::Void;
}

bool CanBeDomain(const KEL_Unit* unit) {
    if (!unit || !KEL_ValueType_IsIntegral(KEL_Unit_GetValueType(unit)))
        return false;
    if (KEL_Unit_GetNrDataItemsOut(unit) > 0)
        return true;
    return KEL_TreeItem_GetProgressState(AsItem(unit)) >= c_PrimaryDataState &&
           KEL_Unit_GetCount(unit) != c_UndefinedCount;
}

bool HasClassification(const KEL_TreeItem* item) {
    const KEL_DataItem* d = AsDataItem(item);
    return d && VWR_DataItem_FindClassification(d);
}

bool IsNumericOrBool(ValueTypeId type) {
    switch (type) {
    case ValueTypeId::UInt32:
    case ValueTypeId::Int32:
    case ValueTypeId::UInt16:
    case ValueTypeId::Int16:
    case ValueTypeId::UInt8:
    case ValueTypeId::Int8:
    case ValueTypeId::Float64:
    case ValueTypeId::Float32:
    case ValueTypeId::Bool:
    case ValueTypeId::UInt2:
    case ValueTypeId::UInt4: return true;
    default: return false;
    }
}

const KEL_TreeItem* UltimateSourceObject(const KEL_TreeItem* item) {
    for (int depth = 0; item && depth < 64; ++depth) {
        const KEL_TreeItem* next = KEL_TreeItem_GetSourceObject(item);
        if (!next || next == item)
            return item;
        item = next;
    }
    return item;
}

std::vector<const KEL_DataItem*> CollectClassifications(const KEL_DataItem* item,
                                                        const std::vector<const KEL_TreeItem*>& containers) {
    std::vector<const KEL_DataItem*> list;
    if (!item)
        return list;
    const KEL_Unit* valuesUnit = KEL_DataItem_GetValuesUnit(item);
    const KEL_TreeItem* values = UltimateSourceObject(AsItem(valuesUnit));
    AddCdfChain(list, AsItem(item), values);
    AddCdfChain(list, AsItem(valuesUnit), values);
    AddCandidate(list, AsItem(VWR_DataItem_FindClassification(item)), values);
    for (const KEL_TreeItem* c : containers)
        if (c)
            AddSubTree(list, c, values);
    return list;
}

} // namespace kel::item
