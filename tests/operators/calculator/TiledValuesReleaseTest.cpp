// The values of a calculated item of a tiled domain go from memory once no one has an interest in them any more, as
// those of an untiled item do, and come back when they are asked for again.
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

TEST(TiledValuesRelease, TemporariesOfATiledDomainLeaveMemoryWithoutAWarning) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(R"kel(
        unit<UInt32> D: nrofrows = 10;
        unit<UInt32> T: Expr = "TiledUnit(convert(4, D))";
        attribute<Float32> Whole (D): [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
        attribute<Float32> Twice (T): Expr = "lookup(convert(id(T), D), Whole) * Float32(2)";
    )kel");
    LoggedComplaints warnings({"Releasing the interest"});
    const std::vector<double> expected{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    EXPECT_EQ(model.Values("Twice"), expected);
    // Changed primary data give the rule's temporaries up and make them anew.
    model.Fill("Whole", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_EQ(model.Values("Twice"), (std::vector<double>{20, 18, 16, 14, 12, 10, 8, 6, 4, 2}));
    EXPECT_EQ(warnings.Text(), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace

} // namespace kel::test
