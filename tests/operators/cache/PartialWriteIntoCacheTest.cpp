// Runs of values written through the C interface into an attribute that has no values yet and whose data the
// calculation cache keeps in a file: the first run starts the data, later runs keep what earlier ones wrote.
#include "operators/api/OperatorsLoad.h"
#include "support/SourceFolder.h"
#include "support/TempFolder.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataValues.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

namespace {

constexpr std::uint32_t c_Rows = 20000; // 80,000 bytes of Int32: the cache keeps them in a file of their own
constexpr std::uint32_t c_Run = 1024;

class PartialWriteIntoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseSourceRulesFile();
        KEL_Opr_Load();
        m_Folder.Write("pwMain/config.ini", "[directories]\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
        m_Folder.Write("pwMain.kel", "container pwRoot {\n  unit<UInt32> pwRows: nrofrows = " + std::to_string(c_Rows) +
                                         ";\n  attribute<Int32> pwValues (pwRows);\n}\n");
        m_Root = KEL_CreateTreeFromConfiguration((m_Folder / "pwMain.kel").c_str());
        ASSERT_NE(m_Root, nullptr);
        m_Item = static_cast<KEL_DataItem*>(m_Root->GetItem(TokenID("pwValues")));
        ASSERT_NE(m_Item, nullptr);
    }
    void TearDown() override {
        if (m_Root)
            m_Root->EnableAutoDelete();
        if (SessionData::Curr())
            SessionData::Release();
    }

    void WriteRun(std::uint32_t first, double value) {
        const std::vector<double> values(c_Run, value);
        KEL_NumericAttr_SetValuesAsFloat64Array(m_Item, first, c_Run, values.data());
    }
    double ValueAt(std::uint32_t i) {
        double value = 0;
        KEL_NumericAttr_GetValuesAsFloat64Array(m_Item, i, 1, &value);
        return value;
    }

    test::TempFolder m_Folder;
    TreeItem* m_Root = nullptr;
    KEL_DataItem* m_Item = nullptr;
};

} // namespace

TEST_F(PartialWriteIntoCacheTest, RunsIntoAnAttributeWithoutValuesKeepEachOther) {
    WriteRun(c_Run, 7);
    EXPECT_FALSE(m_Item->WasFailed()) << m_Item->GetFailReason().c_str();
    WriteRun(3 * c_Run, 9);
    EXPECT_FALSE(m_Item->WasFailed()) << m_Item->GetFailReason().c_str();
    EXPECT_EQ(ValueAt(c_Run), 7);
    EXPECT_EQ(ValueAt(2 * c_Run - 1), 7);
    EXPECT_EQ(ValueAt(3 * c_Run), 9);
    EXPECT_EQ(ValueAt(4 * c_Run - 1), 9);
}

} // namespace kel
