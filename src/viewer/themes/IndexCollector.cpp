/*
 * Finds for each feature the position of the entity that it shows, by way of a calculated item
 * that collectors share. GetIndexCollector returns a living collector for the same items and
 * change stamps or makes one, whose constructor builds the expression and its calculator. The
 * positions are calculated or fetched when GetTileIndexData is called, usually through an
 * IndexCollectorTileLock that keeps collector and data lock together. For a feature number over
 * all tiles, GetTileID first gives the tile and the index within it.
 */
#include "viewer/themes/IndexCollector.h"
#include "viewer/themes/DataFacts.h"

#include "viewer/themes/ValuePositions.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/values/ElementRules.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"

#include <cmath>
#include <map>
#include <string>

namespace kel {
namespace {

// Builds the list (op a): each pair holds an element and the rest, and the empty LispRef ends the
// list.
LispRef Call(const char* op, LispPtr a) {
    return LispRef(LispRef(op), LispRef(a, LispRef()));
}
LispRef Call(const char* op, LispPtr a, LispPtr b) {
    return LispRef(LispRef(op), LispRef(a, LispRef(b, LispRef())));
}
LispRef Rewrite(LispPtr expression) {
    AcConstructor* factory = AbstrCalculator::GetConstructor();
    return factory ? factory->RewriteLisp(expression) : LispRef(expression);
}

[[noreturn]] void ThrowCannotCreate(const AbstrCalculator& calculator) {
    throwErrorF("IndexCollector", "Cannot create data for %s", calculator.GetAsSLispExprOrg().c_str());
}

/// Whether the positions of the unit's elements are its values themselves.
bool IsZeroBasedUInt32(const AbstrUnit* unit) {
    if (unit->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt32)
        return false;
    Float64 lower = 0, upper = 0;
    unit->GetRangeAsFloat64(&lower, &upper);
    // With a range that starts at 5, the value 5 has position 0, so such values still need
    // "ordinal".
    return lower == 0;
}

/// The expression of the entity position of every feature.
LispRef PositionsExpr(const AbstrDataItem* classification, const AbstrDataItem* themeAttr,
                      const AbstrUnit* entityDomain) {
    // With both items, a feature's class value is looked up among the theme values: class 20 with
    // theme values 10, 20 gives entity 1. With the theme alone, its values are the features and
    // the relation is inverted. With the classification alone, its values already refer to the
    // entities. At least one item must be given.
    LispRef expr;
    if (classification && themeAttr)
        expr = Rewrite(Call("rlookup", classification->GetAsLispRef(0), themeAttr->GetAsLispRef(0)));
    else if (themeAttr)
        expr = Rewrite(Call("invert", themeAttr->GetAsLispRef(0)));
    else
        expr = classification->GetAsLispRef(0);
    if (!IsZeroBasedUInt32(entityDomain))
        expr = Rewrite(Call("ordinal", expr));
    return expr;
}

struct Key {
    const AbstrDataItem* classification;
    const AbstrDataItem* themeAttr;
    UInt64 classificationStamp;
    UInt64 themeStamp;
    auto operator<=>(const Key&) const = default;
};

/// Collectors by their items and the change stamps of those, so that changed data never meet an old collector.
/// The registry holds no collector alive.
std::map<Key, std::weak_ptr<const IndexCollector>>& Registry() {
    static std::map<Key, std::weak_ptr<const IndexCollector>> registry;
    return registry;
}

} // namespace

IndexCollector::IndexCollector(const AbstrDataItem* classification, const AbstrDataItem* themeAttr)
    : m_Classification(classification), m_ThemeAttr(themeAttr) {
    m_FeatureDomain = classification ? classification->GetAbstrDomainUnit() : themeAttr->GetAbstrValuesUnit();
    m_EntityDomain = themeAttr ? themeAttr->GetAbstrDomainUnit() : classification->GetAbstrValuesUnit();
    const LispRef expr = PositionsExpr(classification, themeAttr, m_EntityDomain);
    const SharedPtr<DataController> controller = DataController::GetDataController(expr);
    m_Calculator = AbstrCalculator::CreateCalculatorForDataController(nullptr, CalcRole::Other, controller.get());
    m_Interest = InterestPtr<const AbstrCalculator>(m_Calculator.get());
    // Running totals with one entry more than there are tiles: tiles of 3 and 2 features give 0,
    // 3, 5.
    m_TileStarts.push_back(0);
    for (UInt32 t = 0; t < m_FeatureDomain->GetNrTiles(); ++t)
        m_TileStarts.push_back(m_TileStarts.back() + m_FeatureDomain->GetTileCount(t));
}

IndexCollector::~IndexCollector() = default;

std::span<const UInt32> IndexCollector::GetTileIndexData(UInt32 tile, DataReadLock& lock) const {
    const TreeItem* result = m_Calculator->CreateResultingTreeItem(true, true);
    const auto* data = result && result->IsDataItem() ? static_cast<const AbstrDataItem*>(result) : nullptr;
    if (!data)
        ThrowCannotCreate(*m_Calculator);
    const bool all = tile == c_AllTiles;
    const PreparedDataReadLock prepared(data, all);
    const auto* array = debug_valcast<UInt32>(data->GetRefObj());
    if (!array)
        ThrowCannotCreate(*m_Calculator);
    // The caller's lock takes over from the local one, since the returned span points into the
    // item's data and may be read only while that lock is held.
    lock = prepared.GetLock();
    // A tile number beyond the last gives an empty span, not an error.
    if (!all && tile >= GetNrTiles())
        return {};
    if (!all)
        lock.LockTile(tile);
    const auto values = all ? array->GetDataRead() : array->GetDataRead(tile);
    return std::span<const UInt32>(values.begin(), values.size());
}

UInt32 IndexCollector::GetTileID(SizeT& featureIndex) const {
    // The first start above the index ends its tile. With starts 0, 3, 5, index 4 finds the 5 and
    // becomes index 1 of tile 1. Empty tiles are passed over, as their start equals the next one.
    // Index 5, past the last feature, gives tile 2, which does not exist.
    const auto next = std::upper_bound(m_TileStarts.begin() + 1, m_TileStarts.end(), featureIndex);
    const UInt32 tile = UInt32(next - m_TileStarts.begin() - 1);
    featureIndex -= m_TileStarts[tile];
    return tile;
}

// Needs a collector made with a theme attribute. Each call prepares and locks the whole attribute
// anew.
Int32 IndexCollector::GetThemeAttrValueAsInt32(SizeT i) const {
    InterestPtr<const TreeItem> interest(m_ThemeAttr);
    PreparedDataReadLock lock(m_ThemeAttr, true);
    return m_ThemeAttr->GetRefObj()->GetValueAsInt32(i);
}

std::shared_ptr<const IndexCollector> GetIndexCollector(const AbstrDataItem* classification,
                                                        const AbstrDataItem* themeAttr) {
    if (!classification && !themeAttr)
        return nullptr;
    auto& registry = Registry();
    const Key key{classification, themeAttr, ChangeStampOf(classification), ChangeStampOf(themeAttr)};
    // A found entry may belong to a collector that is gone; then lock() gives null and a new one
    // is made.
    if (auto found = registry.find(key); found != registry.end())
        if (std::shared_ptr<const IndexCollector> shared = found->second.lock())
            return shared;
    // Entries of collectors that are gone, or of data that changed since, are dropped as new ones are made.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    auto made = std::make_shared<const IndexCollector>(classification, themeAttr);
    // Stored only after construction, so a constructor that throws leaves no entry behind.
    registry[key] = made;
    return made;
}

IndexCollectorTileLock::IndexCollectorTileLock(std::shared_ptr<const IndexCollector> collector, UInt32 tile)
    : m_Collector(std::move(collector)) {
    // Without a collector the span stays empty, and GetEntityIndex then answers c_NoValuePosition
    // for every index.
    if (m_Collector)
        m_Data = m_Collector->GetTileIndexData(tile, m_Lock);
}

// The index counts within the locked tile, as GetTileID leaves it, or over all features when the
// lock was made for c_AllTiles.
UInt32 IndexCollectorTileLock::GetEntityIndex(SizeT i) const {
    return i < m_Data.size() ? m_Data[i] : c_NoValuePosition;
}

} // namespace kel
