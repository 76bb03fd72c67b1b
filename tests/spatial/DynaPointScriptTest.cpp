// dyna_point asked for more points than a domain counts, from a script: the failure names the number of points the
// spacing asks for, not the undefined count.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kel::test {
namespace {

TEST(DynaPointScript, TooManyPointsAreRefusedWithTheirNumber) {
    struct Case {
        const char* end;
        const char* spacing;
        const char* reason;
    };
    const Case cases[] = {
        {"{5000000000, 0}", "1.0", "the spacing asks for 5000000001 points, more than a domain can count"},
        {"{1e30, 0}", "1.0", "the spacing asks for about 1e+30 points, more than a domain can count"},
        {"{1e308, 1e308}", "1.0", "the spacing asks for more points than a domain can count"},
    };
    ScriptModel::LoadSpatialOperators();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("unit<DPoint> W;\nunit<UInt32> S: nrofrows = 1;\nattribute<W> A (S): [{0, 0}];\n"
                               "attribute<W> B (S): [") +
                   c.end + "];\nunit<UInt32> R: Expr = \"dyna_point(A, B, " + c.spacing + ")\";\n");
        const std::string failure = model.Failure("R");
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_EQ(failure.find("4294967295"), std::string::npos) << failure;
    }
}

} // namespace
} // namespace kel::test
