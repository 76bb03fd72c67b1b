// The order statistics per partition over ranks that a calculation put in a swap file of the calculation cache:
// they keep the ranks locked while they read them, so that the file is mapped.
#include "support/ResultsInFiles.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

using QuantitiesInFilesTest = ResultsInFiles;

TEST_F(QuantitiesInFilesTest, RanksPerPartitionAreReadWhileTheirFileIsMapped) {
    // 100000 values in 1000 partitions of 100 (value i in partition i / 100), rank k % 100 in partition k.
    Load("qif", "  unit<UInt32> qifD: nrofrows = 100000;\n"
                "  unit<UInt32> qifP: nrofrows = 1000;\n"
                "  attribute<Float64> qifV (qifD): Expr = \"Float64(id(qifD))\";\n"
                "  attribute<qifP> qifIn (qifD): Expr = \"convert(id(qifD) / 100, qifP)\";\n"
                "  attribute<UInt32> qifRank (qifP): Expr = \"id(qifP) % 100\";\n"
                "  attribute<Float64> qifNth (qifP): Expr = \"nth_element(qifV, qifRank, qifIn)\";\n");
    const auto* ranks = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID("qifRank")));
    ASSERT_NE(ranks, nullptr);
    m_Held.emplace_back(ranks);
    ASSERT_TRUE(ranks->PrepareDataUsage(DRL_CertainUpdate)) << ranks->GetFailReason().c_str();
    ASSERT_FALSE(ranks->GetRefObj()->GetFileName().empty()) << "the ranks lie in no file";

    const auto* nth = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID("qifNth")));
    ASSERT_NE(nth, nullptr);
    m_Held.emplace_back(nth);
    ASSERT_TRUE(nth->PrepareDataUsage(DRL_CertainUpdate) && !nth->WasFailed()) << nth->GetFailReason().c_str();
    PreparedDataReadLock lock(nth, true);
    std::vector<Float64> values(1000);
    nth->GetRefObj()->GetValuesAsFloat64Array(0, 1000, values.data(), 0);
    for (UInt32 k = 0; k < 1000; ++k)
        ASSERT_EQ(values[k], Float64(k * 100 + k % 100)) << "partition " << k;
}

} // namespace

} // namespace kel::test
