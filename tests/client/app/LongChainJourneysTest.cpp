// The desktop runs on a stack as large as the one on which kelcalc calculates: a chain of rules that kelcalc
// calculates, the desktop calculates too.
#include "JourneySupport.h"

#include "client/app/CalculationStack.h"

#include <string>

namespace kel::test {
namespace {

/// A unit of one row, a chain of `links` attributes in the container Links, each one more than the one before,
/// and Last, which shows the end of the chain.
std::string ChainModel(int links) {
    std::string model = "container Chain {\n  unit<UInt32> R: nrofrows = 1;\n  container Links {\n"
                        "    attribute<UInt32> A0 (R): [1];\n";
    for (int i = 1; i != links; ++i)
        model +=
            "    attribute<UInt32> A" + std::to_string(i) + " (R): Expr = \"A" + std::to_string(i - 1) + " + 1\";\n";
    model += "  }\n  attribute<UInt32> Last (R): Expr = \"Links/A" + std::to_string(links - 1) + "\";\n}\n";
    return model;
}

class LongChainJourneysTest : public CleanJourneyTest {};

// The table of the end of a chain of 6,000 rules shows its value; on a thread's own stack the request stopped with
// "Stack Overflow". The journey runs on the program's stack, as the program does.
TEST_F(LongChainJourneysTest, TheEndOfAChainOfSixThousandRulesIsShownInItsTable) {
    RunOnCalculationStack([&] {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/chain.kel", ChainModel(6000)))) << Failures();
        KelControl* frame = OpenDefaultView("Last");
        ASSERT_TRUE(frame && frame->View()) << Failures();
        DrawAll();
        DataItemColumn* column = ColumnNamed(frame, "Last");
        ASSERT_TRUE(column) << Failures();
        EXPECT_EQ(std::string(column->GetCellText(TableOf(frame).GetRecordIndex(0)).c_str()), "6000") << Failures();
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    });
}

} // namespace
} // namespace kel::test
