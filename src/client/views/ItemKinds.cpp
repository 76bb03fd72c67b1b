/*
 * Decides what units and data items can serve as, and gathers the entries from which dialogs let
 * the user choose. Classifications come from several places, but all pass AddCandidate, which
 * compares units by the last item of their source chain. The choices for indexes and base grids
 * instead walk the source chain of a unit and read the lists of data items that each unit keeps;
 * MeetUnits goes over the whole tree before that. In the lists of choices an entry with a null
 * item stands for using none.
 */
#include "client/views/ItemKinds.h"

#include "client/app/KelSession.h"
#include "client/desktops/ItemText.h"

#include "tree/units/api/Units.h"
#include "viewer/api/ViewerApi.h"

#include <algorithm>

namespace kel::item {
namespace {

constexpr std::uint32_t c_UndefinedCount = 0xFFFFFFFFu;
/// Chains of source objects are followed no further than this, so that a cycle cannot hold the client.
constexpr int c_MaxSourceSteps = 64;

/// Whether the data item can classify: its class unit is integral.
bool HasIntegralDomain(const KEL_DataItem* data) {
    const KEL_Unit* domain = data ? KEL_DataItem_GetDomainUnit(data) : nullptr;
    return domain && KEL_ValueType_IsIntegral(KEL_Unit_GetValueType(domain));
}

/// A candidate that "cdf" names is the classification that the model gives, and that the views draw with, whether
/// or not its DialogType says so; others count only when their DialogType makes them classifications.
void AddCandidate(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* candidate, const KEL_TreeItem* values,
                  bool namedByCdf = false) {
    if (namedByCdf ? !HasIntegralDomain(AsDataItem(candidate)) : !IsClassification(candidate))
        return;
    const KEL_DataItem* c = AsDataItem(candidate);
    // Units match when their source chains end at the same item. If the item's values unit A and
    // the candidate's values unit C both have B as source, both end at B and the candidate fits.
    if (UltimateSourceObject(AsItem(KEL_DataItem_GetValuesUnit(c))) != values)
        return;
    // A classification found in several places keeps its first position, so the order of the
    // searches is the order of the list.
    if (std::find(list.begin(), list.end(), c) == list.end())
        list.push_back(c);
}

/// The items that "cdf" names along the chain of source objects from the item.
void AddCdfChain(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* item, const KEL_TreeItem* values) {
    for (int depth = 0; item && depth < c_MaxSourceSteps; ++depth) {
        std::string cdf = Property(item, "cdf");
        // The name is looked up from the item that carries the property, which further along the
        // chain is no longer the item asked about.
        if (!cdf.empty())
            AddCandidate(list, KEL_TreeItem_GetItem(item, cdf.c_str(), nullptr), values, true);
        const KEL_TreeItem* next = KEL_TreeItem_GetSourceObject(item);
        if (next == item)
            break;
        item = next;
    }
}

// Tests the items below the root, each before its own sub items; the root itself is not a
// candidate.
void AddSubTree(std::vector<const KEL_DataItem*>& list, const KEL_TreeItem* root, const KEL_TreeItem* values) {
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(root); sub; sub = KEL_TreeItem_GetNextItem(sub)) {
        AddCandidate(list, sub, values);
        AddSubTree(list, sub, values);
    }
}

constexpr unsigned c_FirstPointType = 13;
constexpr unsigned c_LastPointType = 18;
constexpr int c_MapDialogType = 3;

// Both ends count: 13 and 18 are point types, 12 and 19 are not.
bool HasPointValues(const KEL_Unit* unit) {
    const unsigned id = unsigned(UnitValueTypeId(unit));
    return id >= c_FirstPointType && id <= c_LastPointType;
}

/// The unit and its source units, each once, the unit first.
std::vector<const KEL_Unit*> SourceChain(const KEL_Unit* unit) {
    std::vector<const KEL_Unit*> chain;
    const KEL_TreeItem* item = AsItem(unit);
    for (int depth = 0; item && depth < c_MaxSourceSteps; ++depth) {
        const KEL_Unit* u = AsUnit(item);
        // A source that is no unit ends the chain, and so does one already in it: A with source B,
        // whose source is A again, gives A and B.
        if (!u || std::find(chain.begin(), chain.end(), u) != chain.end())
            break;
        chain.push_back(u);
        item = KEL_TreeItem_GetSourceObject(item);
    }
    return chain;
}

// Null is skipped here, so the entry for none has to be pushed directly.
void AddChoice(std::vector<ItemChoice>& list, const KEL_TreeItem* item) {
    if (item &&
        std::find_if(list.begin(), list.end(), [&](const ItemChoice& c) { return c.item == item; }) == list.end())
        list.push_back({item::FullName(item), item});
}

/// The data items that have the unit as domain (outgoing) or as values unit; the unit's lists keep a hole for an
/// item that went, which comes as null and is skipped.
template <typename Get>
std::vector<const KEL_DataItem*> DataItemsOf(const KEL_Unit* unit, std::uint32_t count, Get get) {
    std::vector<const KEL_DataItem*> items;
    for (std::uint32_t i = 0; i != count; ++i)
        if (const KEL_DataItem* d = AsDataItem(get(unit, i)))
            items.push_back(d);
    return items;
}

std::vector<const KEL_DataItem*> DataItemsOut(const KEL_Unit* unit) {
    return DataItemsOf(unit, KEL_Unit_GetNrDataItemsOut(unit), KEL_Unit_GetDataItemOut);
}

std::vector<const KEL_DataItem*> DataItemsIn(const KEL_Unit* unit) {
    return DataItemsOf(unit, KEL_Unit_GetNrDataItemsIn(unit), KEL_Unit_GetDataItemIn);
}

} // namespace

// The domain unit is asked for and dropped: the call is made for its effect alone. IndexChoices
// and BaseGridChoices do this from the root before they read the units' lists. A template below
// the item is skipped with all it contains.
void MeetUnits(const KEL_TreeItem* item) {
    if (const KEL_DataItem* d = AsDataItem(item))
        KEL_DataItem_GetDomainUnit(d);
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub; sub = KEL_TreeItem_GetNextItem(sub))
        if (!KEL_TreeItem_InTemplate(sub))
            MeetUnits(sub);
}

// False also for an item that is no data item, so callers that need one test for that themselves.
bool IsParameter(const KEL_TreeItem* item) {
    const KEL_DataItem* d = AsDataItem(item);
    return d && UnitValueTypeId(KEL_DataItem_GetDomainUnit(d)) == ValueTypeId::Void;
}

bool CanBeDomain(const KEL_Unit* unit) {
    if (!unit || !KEL_ValueType_IsIntegral(KEL_Unit_GetValueType(unit)))
        return false;
    // A unit that already is the domain of some data item is accepted without looking at its state
    // or count.
    if (KEL_Unit_GetNrDataItemsOut(unit) > 0)
        return true;
    // A failed unit has no count: asking for one would report its failure, which is not what this question is for.
    return KEL_TreeItem_GetProgressState(AsItem(unit)) >= PrimaryDataState && !KEL_TreeItem_IsFailed(AsItem(unit)) &&
           KEL_Unit_GetCount(unit) != c_UndefinedCount;
}

// Narrower than CanBeDomain: signed and floating point types are refused whatever the state of the
// unit.
bool CanCountPerElement(const KEL_Unit* unit) {
    switch (UnitValueTypeId(unit)) {
    case ValueTypeId::UInt32:
    case ValueTypeId::UInt16:
    case ValueTypeId::UInt8:
    case ValueTypeId::Bool:
    case ValueTypeId::UInt2:
    case ValueTypeId::UInt4: return CanBeDomain(unit);
    default: return false;
    }
}

bool HasClassification(const KEL_TreeItem* item, KEL_TreeItem* paletteEditorPlace, const KEL_DataItem** derived) {
    const KEL_DataItem* d = AsDataItem(item);
    if (!d)
        return false;
    // The classification that the model names counts as it is; the palette editor derives one only without it.
    if (VWR_DataItem_FindClassification(d) || !CollectClassifications(d, {}).empty())
        return true;
    if (!paletteEditorPlace)
        return false;
    // With a place given this is more than a question: the palette editor is called to make a
    // classification there. Callers that only want to know pass no place.
    const KEL_DataItem* made =
        KelSession::Call([&] { return VWR_EditPaletteView_Create(paletteEditorPlace, nullptr, item); });
    std::vector<const KEL_DataItem*> found;
    const KEL_TreeItem* values = UltimateSourceObject(AsItem(KEL_DataItem_GetValuesUnit(d)));
    // What the editor made has to pass the same test as a classification found in a container: its
    // DialogType and its values unit must fit.
    AddCandidate(found, AsItem(made), values);
    // Written only on success; otherwise the caller's pointer keeps its value.
    if (derived && !found.empty())
        *derived = found.front();
    return !found.empty();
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

// Gives the item itself when it has no source, and null for null. With A from B and B from C the
// result is C; in a cycle it is the item reached after 64 steps.
const KEL_TreeItem* UltimateSourceObject(const KEL_TreeItem* item) {
    for (int depth = 0; item && depth < c_MaxSourceSteps; ++depth) {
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
    // What the item names comes before what its values unit names, then the viewer's find, then
    // the containers in the order given. Dialogs that select the first entry depend on this order.
    AddCdfChain(list, AsItem(item), values);
    AddCdfChain(list, AsItem(valuesUnit), values);
    AddCandidate(list, AsItem(VWR_DataItem_FindClassification(item)), values, true);
    for (const KEL_TreeItem* c : containers)
        if (c)
            AddSubTree(list, c, values);
    return list;
}

std::vector<ItemChoice> ClassificationChoices(const KEL_DataItem* item, std::optional<ValueTypeId> classType,
                                              const std::vector<const KEL_TreeItem*>& containers,
                                              const std::string& noneText) {
    std::vector<ItemChoice> list;
    if (!item)
        return list;
    auto fits = [&](const KEL_Unit* unit) {
        // A given class type must match exactly, and the unit's state is then not asked: with
        // UInt8, classes of type UInt16 are left out.
        return classType ? UnitValueTypeId(unit) == *classType : CanBeDomain(unit);
    };
    if (fits(KEL_DataItem_GetValuesUnit(item)))
        list.push_back({noneText, nullptr});
    for (const KEL_DataItem* c : CollectClassifications(item, containers))
        if (fits(KEL_DataItem_GetDomainUnit(c)))
            AddChoice(list, AsItem(c));
    return list;
}

std::vector<ItemChoice> IndexChoices(const KEL_Unit* unit, const std::string& noneText) {
    std::vector<ItemChoice> list;
    if (!unit)
        return list;
    // Using no index is offered only when the unit's own values are UInt32, the type that is also
    // asked of an index.
    if (UnitValueTypeId(unit) == ValueTypeId::UInt32)
        list.push_back({noneText, nullptr});
    MeetUnits(KEL_TreeItem_GetRoot(AsItem(unit)));
    for (const KEL_Unit* source : SourceChain(unit))
        for (const KEL_DataItem* d : DataItemsOut(source)) {
            if (UnitValueTypeId(KEL_DataItem_GetValuesUnit(d)) != ValueTypeId::UInt32)
                continue;
            const std::string dialogType = Property(AsItem(d), "DialogType");
            list.push_back({(dialogType.empty() ? std::string() : "[" + dialogType + "]:") + item::FullName(AsItem(d)),
                            AsItem(d)});
        }
    return list;
}

std::vector<ItemChoice> BaseGridChoices(const KEL_Unit* unit) {
    std::vector<ItemChoice> list;
    if (!unit)
        return list;
    if (HasPointValues(unit))
        list.push_back({c_NoBaseGrid, nullptr});
    MeetUnits(KEL_TreeItem_GetRoot(AsItem(unit)));
    const KEL_TreeItem* last = UltimateSourceObject(AsItem(unit));
    auto isGrid = [](const KEL_DataItem* d) { return d && HasPointValues(KEL_DataItem_GetDomainUnit(d)); };
    for (const KEL_Unit* source : SourceChain(unit)) {
        if (DialogTypeOf(AsItem(source)) == c_MapDialogType) {
            const std::string named = Property(AsItem(source), "DialogData");
            const KEL_DataItem* grid =
                named.empty() ? nullptr : AsDataItem(KEL_TreeItem_GetItem(AsItem(source), named.c_str(), nullptr));
            // A grid named by DialogData may have another values unit, as long as its source chain
            // ends where that of the asked unit does.
            if (isGrid(grid) && UltimateSourceObject(AsItem(KEL_DataItem_GetValuesUnit(grid))) == last)
                AddChoice(list, AsItem(grid));
        }
        // These have the source unit as values unit already, so only their domain is tested;
        // AddChoice drops the grid that DialogData named before.
        for (const KEL_DataItem* d : DataItemsIn(source))
            if (isGrid(d))
                AddChoice(list, AsItem(d));
    }
    return list;
}

} // namespace kel::item
