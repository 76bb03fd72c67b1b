// Units without tiles and bit units of their own for the tests of the index and lookup operators.
#pragma once

#include "../OperatorTestSupport.h"

#include "tree/units/TileRangeList.h"

#include <memory>
#include <vector>

namespace kel::test {

class LookupTest : public OperatorTest {
protected:
    /// A unit of type T whose tile list is empty: it has no tiles.
    template <typename T>
    const Unit<T>* UnitWithoutTiles(const char* name, Range<T> range) {
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(range);
        unit->SetTiles(std::make_unique<TileRangeList<T>>(std::vector<Range<T>>{}));
        return unit;
    }
    template <typename T>
    const Unit<T>* BitUnit(const char* name) {
        return static_cast<const Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
    }
    /// The texts of a String attribute, "<null>" for the undefined string.
    static std::vector<std::string> Texts(const AbstrDataItem* item) {
        std::vector<std::string> texts;
        DataReadLock lock(item, true);
        const auto* array = debug_valcast<SharedStr>(item->GetRefObj());
        for (tile_id t = 0; t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t)
            for (const auto s : array->GetDataRead(t))
                texts.push_back(s.IsDefined() ? std::string(s.begin(), s.end()) : std::string("<null>"));
        return texts;
    }
    /// The one value of a whole-domain result.
    template <typename T>
    T Total(const char* group, const AbstrDataItem* values) {
        const std::vector<T> result = Values<T>(CallData(group, {values}));
        EXPECT_EQ(result.size(), 1u) << group;
        return result.empty() ? T() : result[0];
    }
};

} // namespace kel::test
