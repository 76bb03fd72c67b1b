#include "viewer/themes/IndexCollector.h"

#include "viewer/themes/ValuePositions.h"

#include "core/actors/InterestPtr.h"
#include "core/objects/ValueClass.h"
#include "core/values/ElementRules.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

namespace kel {
namespace {

/// The values of an item as texts, the keys by which features and entities meet.
std::vector<std::string> KeysOf(const AbstrDataItem* item) {
    InterestPtr<const TreeItem> interest(item);
    PreparedDataReadLock lock(item, true);
    const AbstrDataObject* data = item->GetRefObj();
    const SizeT n = item->GetAbstrDomainUnit()->GetCount();
    std::vector<std::string> keys;
    keys.reserve(n);
    for (SizeT i = 0; i < n; ++i)
        keys.emplace_back(data->GetValueAsSharedStr(i).c_str());
    return keys;
}

struct Key {
    const AbstrDataItem* classification;
    const AbstrDataItem* themeAttr;
    UInt64 classificationStamp;
    UInt64 themeStamp;
    auto operator<=>(const Key&) const = default;
};

UInt64 StampOf(const AbstrDataItem* item) {
    return item ? UInt64(item->GetLastChangeTS()) + 1 : 0;
}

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
    m_Positions.assign(m_FeatureDomain->GetCount(), c_NoValuePosition);
    if (classification && themeAttr) {
        // The first entity of each key.
        const std::vector<std::string> entityKeys = KeysOf(themeAttr);
        std::unordered_map<std::string, UInt32> entityOf;
        for (UInt32 e = 0; e < UInt32(entityKeys.size()); ++e)
            entityOf.emplace(entityKeys[e], e);
        const std::vector<std::string> featureKeys = KeysOf(classification);
        for (SizeT f = 0; f < SizeT(featureKeys.size()) && f < SizeT(m_Positions.size()); ++f)
            if (auto at = entityOf.find(featureKeys[f]); at != entityOf.end())
                m_Positions[f] = at->second;
    } else if (themeAttr) {
        // The first entity that names a feature.
        ForEachPosition(themeAttr, m_FeatureDomain, [&](SizeT e, UInt32 feature) {
            if (feature < m_Positions.size() && m_Positions[feature] == c_NoValuePosition)
                m_Positions[feature] = UInt32(e);
        });
    } else {
        ForEachPosition(classification, m_EntityDomain, [&](SizeT f, UInt32 entity) {
            if (f < m_Positions.size())
                m_Positions[f] = entity;
        });
    }
    m_TileStarts.push_back(0);
    for (UInt32 t = 0; t < m_FeatureDomain->GetNrTiles(); ++t)
        m_TileStarts.push_back(m_TileStarts.back() + m_FeatureDomain->GetTileCount(t));
}

UInt32 IndexCollector::GetTileID(SizeT& featureIndex) const {
    const auto next = std::upper_bound(m_TileStarts.begin() + 1, m_TileStarts.end(), featureIndex);
    const UInt32 tile = UInt32(next - m_TileStarts.begin() - 1);
    featureIndex -= m_TileStarts[tile];
    return tile;
}

std::span<const UInt32> IndexCollector::GetTileIndexData(UInt32 tile) const {
    if (tile >= GetNrTiles())
        return {};
    const SizeT first = std::min(m_TileStarts[tile], SizeT(m_Positions.size()));
    const SizeT end = std::min(m_TileStarts[tile + 1], SizeT(m_Positions.size()));
    return std::span<const UInt32>(m_Positions).subspan(first, end - first);
}

UInt32 IndexCollector::GetEntityIndex(SizeT featureIndex) const {
    return featureIndex < m_Positions.size() ? m_Positions[featureIndex] : c_NoValuePosition;
}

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
    const Key key{classification, themeAttr, StampOf(classification), StampOf(themeAttr)};
    if (auto found = registry.find(key); found != registry.end())
        if (std::shared_ptr<const IndexCollector> shared = found->second.lock())
            return shared;
    // Entries of collectors that are gone, or of data that changed since, are dropped as new ones are made.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    auto made = std::make_shared<const IndexCollector>(classification, themeAttr);
    registry[key] = made;
    return made;
}

IndexCollectorTileLock::IndexCollectorTileLock(std::shared_ptr<const IndexCollector> collector, UInt32 tile)
    : m_Collector(std::move(collector)) {
    if (m_Collector)
        m_Data = m_Collector->GetTileIndexData(tile);
}

} // namespace kel
