// The sub-items of an operator's data-item result, asked for before the result itself.
#include "spatial/api/SpatialLoad.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

class ResultSubItemsTest : public test::LoadedConfigTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        LoadedConfigTest::SetUp();
    }
};

// 0 -1- 1 -2- 2: from node 0, the trace back of each node names the link it was reached by.
TEST_F(ResultSubItemsTest, ATraceBackReadFirstMakesTheDistancesItBelongsTo) {
    Load("container R {\n"
         "  unit<UInt32> Nodes: nrofrows = 3;\n"
         "  unit<UInt32> Links: nrofrows = 2;\n"
         "  attribute<Float64> Imp (Links): [1, 2];\n"
         "  attribute<Nodes> F (Links): [0, 1];\n"
         "  attribute<Nodes> T (Links): [1, 2];\n"
         "  unit<UInt32> Starts: nrofrows = 1;\n"
         "  attribute<Nodes> Start (Starts): [0];\n"
         "  attribute<Float64> Cost (Nodes): Expr = \"dijkstra(Imp, F, T, Start)\";\n"
         "  attribute<Links> Back (Nodes): Expr = \"Cost/TraceBack\";\n"
         "}\n");
    EXPECT_EQ(CalculatedValues("Back"), (std::vector<double>{-9999, 0, 1}));
    EXPECT_EQ(CalculatedValues("Cost"), (std::vector<double>{0, 1, 3}));
    // Let go and asked again, the sub-item is made anew by the controller of its result.
    EXPECT_EQ(CalculatedValues("Back"), (std::vector<double>{-9999, 0, 1}));
}

} // namespace
} // namespace kel
