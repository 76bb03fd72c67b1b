// The fixture of the polygon operator tests: the spatial library loaded, and polygon attributes from vectors.
#pragma once

#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <algorithm>
#include <vector>

namespace kel::test {

class PolygonTest : public OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    /// A polygon attribute over the domain; a domain that cannot count (a Float32 one) gets no polygons.
    template <typename P = DPoint>
    AbstrDataItem* Polygons(const char* name, const AbstrUnit* domain, const std::vector<std::vector<P>>& values) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<P>(), VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        auto& view = debug_valcast<seq_vector<P>>(lock.operator->())->GetDataWrite(c_AllTiles);
        for (SizeT i = 0; i < std::min(SizeT(values.size()), SizeT(view.size())); ++i)
            view[i].assign(values[i].data(), values[i].data() + values[i].size());
        lock.Commit();
        return item;
    }
};

} // namespace kel::test
