// Mandelbrot from a script: the count of its values unit is the iteration limit, so a values unit without a
// count of elements is refused rather than taken for the largest limit.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// Cell {0, 0} stands for 0, which never escapes; cell {0, 1} for 3, which escapes at once.
const char* const c_Model =
    "unit<SPoint> G: Range = \"[{0, 0}, {1, 2})\";\n"
    "parameter<DPoint> Origin: Expr = \"point(0.0, 0.0, DPoint)\";\n"
    "parameter<DPoint> Step: Expr = \"point(1.0, 3.0, DPoint)\";\n"
    "unit<UInt32> Limit: nrofrows = 20;\n"
    "unit<UInt32> Unbounded: Expr = \"BaseUnit('u', UInt32)\";\n"
    "unit<UInt32> Unset;\n"
    "attribute<Limit> Counted (G): Expr = \"Mandelbrot(G, Limit, Origin, Step)\";\n"
    "attribute<Unbounded> FromUnbounded (G): Expr = \"Mandelbrot(G, Unbounded, Origin, Step)\";\n"
    "attribute<Unset> FromUnset (G): Expr = \"Mandelbrot(G, Unset, Origin, Step)\";\n";

TEST(MandelbrotScript, AValuesUnitWithoutACountIsRefusedOnEveryUpdate) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_EQ(model.Update("Counted"), "");
    EXPECT_EQ(model.Values("Counted"), (std::vector<double>{20, 0}));
    // A unit whose range bounds are undefined counts no elements: the limit it gave was 4294967295, spent in
    // full on every cell that does not escape, which then read as the undefined value.
    for (const char* path : {"FromUnbounded", "FromUnset"})
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(std::string(path) + " update " + std::to_string(update + 1));
            const std::string failure = model.Update(path);
            EXPECT_NE(failure.find("Cardinality is undefined"), std::string::npos) << failure;
        }
}

} // namespace
} // namespace kel::test
