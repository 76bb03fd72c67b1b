// Texts of features dropped on a map, as a user drops a calculated String attribute on a map of its domain: they
// are drawn by their distinct values without a failed internal check in the log.
#include "ViewerTestSupport.h"

#include "support/LoggedComplaints.h"

#include <string>

using namespace kel;
using namespace kel::test;

namespace {

using TextLayerTest = ViewerTest;

TEST_F(TextLayerTest, CalculatedTextsOfFeaturesAreDrawnWithoutFailedChecks) {
    AbstrUnit* regions = Domain("vwrTextRegions", 3);
    Mapped(Polygons("vwrTextGeometry", regions, {Square(90, 0, 4), Square(90, 5, 4), Square(95, 0, 4)}));
    Attr<UInt32>("vwrTextCodes", regions, {7, 8, 7});
    AbstrDataItem* names = CreateDataItem(m_Root.get(), TokenID("vwrTextNames"), regions,
                                          Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single);
    names->SetExpr(SharedStr("String(vwrTextCodes)"));
    LoggedComplaints checks({"check failure"});
    KEL_DataView* view = MapView();
    EXPECT_TRUE(VWR_DataView_AddItem(view, names));
    DrawAll(view);
    EXPECT_EQ(checks.Text(), "");
}

} // namespace
