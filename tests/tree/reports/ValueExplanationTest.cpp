/*
 * Checks the page that KEL_DataItem_ExplainAttrValueToXML writes for one value of a data item. The
 * fixture makes a root and a domain of three rows, Values fills items below them, and Explain
 * gives back the finished flag with the page as one string. The tests compare fragments of that
 * markup for an ordinary value, a null or too large index, a parameter and an item without data.
 * Explanations outlive a single call, so TearDown clears them before it lets the root go.
 */
#include "tree/reports/api/ExplainValue.h"

#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel;
using testing::HasSubstr;
using testing::Not;

namespace {

class ValueExplanationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUnitClasses();
        // The running test's name is part of the root's name, so the tests in this fixture get
        // differently named roots.
        m_Root = TreeItem::CreateConfigRoot(
            TokenID((std::string("veRoot") + ::testing::UnitTest::GetInstance()->current_test_info()->name()).c_str()));
        m_Domain = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root, TokenID("veRows")));
        // Valid row indices are 0, 1 and 2; tests rely on this when they ask for index 7.
        m_Domain->SetCount(3);
    }
    void TearDown() override {
        KEL_ExplainValue_Clear();
        m_Root->EnableAutoDelete();
    }

    // Makes a Float64 item below the root and writes the values from index 0 on. Pass as many
    // values as the domain has rows: three for m_Domain, one for a void domain.
    AbstrDataItem* Values(const char* name, const AbstrUnit* domain, std::initializer_list<Float64> values) {
        AbstrDataItem* item =
            CreateDataItem(m_Root, TokenID(name), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        lock->SetValuesAsFloat64Array(0, UInt32(values.size()), values.begin(), 0);
        lock.Commit();
        return item;
    }

    // Gives the finished flag and the page for one index. The inner block destroys the stream
    // before the buffer is read, so output written while it closes is included.
    static std::pair<bool, std::string> Explain(const AbstrDataItem* item, uint32_t index, bool showAll = false) {
        VectorOutStreamBuff buffer;
        bool done;
        {
            OutStream_HTM out(&buffer, "");
            done = KEL_DataItem_ExplainAttrValueToXML(item, &out, index, "", showAll);
        }
        std::string text(buffer.view());
        // Without line breaks, an expected fragment may span what the writer puts on separate
        // lines.
        std::erase(text, '\n');
        return {done, text};
    }

    TreeItem* m_Root;
    Unit<UInt32>* m_Domain;
};

TEST_F(ValueExplanationTest, ShowsTheSelectedValueOfAnAttribute) {
    AbstrDataItem* item = Values("veHeights", m_Domain, {1.5, 2.25, -9999});
    auto [done, page] = Explain(item, 1);
    EXPECT_TRUE(done);
    EXPECT_THAT(page, HasSubstr("<BODY bgcolor=\"#DDD2D0\"><H2><A href=\"kel:dp.general:"));
    EXPECT_THAT(page, HasSubstr("Selected value<BR/><TABLE>"));
    EXPECT_THAT(page, HasSubstr(">veRows</A></TD>"));
    EXPECT_THAT(page, HasSubstr("<TR><TD>1</TD><TD>2.25</TD></TR>")) << page;

    // Asked again without a change, the same page comes back; after clearing it is built anew, alike.
    EXPECT_EQ(Explain(item, 1).second, page);
    KEL_ExplainValue_Clear();
    EXPECT_EQ(Explain(item, 1).second, page);

    // Index 2 selects -9999, so finding 2.25 here would mean that the page of index 1 was reused
    // or that a neighbouring row was shown.
    EXPECT_THAT(Explain(item, 2).second, Not(HasSubstr("2.25")));
}

TEST_F(ValueExplanationTest, TheNullIndexAndIndicesBeyondTheDataGiveTheirTexts) {
    AbstrDataItem* item = Values("veShort", m_Domain, {1, 2, 3});
    // The largest UInt32 is the null index, which gets a text different from that of 7, an
    // ordinary number past the last row.
    EXPECT_THAT(Explain(item, 0xFFFFFFFFu).second, HasSubstr("&lt;null&gt;"));
    EXPECT_THAT(Explain(item, 7).second, HasSubstr("&lt;OutOfRange&gt;"));
}

TEST_F(ValueExplanationTest, AParameterHasNoIndexCells) {
    const AbstrUnit* none = Unit<Void>::GetStaticClass()->CreateDefault();
    // A void domain has a single element, so one value is written and index 0 selects it.
    AbstrDataItem* param = Values("veParam", none, {42});
    auto [done, page] = Explain(param, 0);
    EXPECT_TRUE(done);
    // The domain's header cell is a link without address or text (the writer leaves the empty address out).
    EXPECT_THAT(page, HasSubstr("<TABLE><TR><TD><A></A></TD>")) << page;
    EXPECT_THAT(page, HasSubstr("<TR><TD></TD><TD>42</TD></TR>")) << page;
}

// An item without rule, storage or values fails, and never gets data: its failure is the value, and the
// explanation is finished instead of being asked for again and again.
TEST_F(ValueExplanationTest, AnItemThatFailedShowsItsFailureAndIsFinished) {
    AbstrDataItem* empty =
        CreateDataItem(m_Root, TokenID("veNoData"), m_Domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    auto [done, page] = Explain(empty, 0);
    EXPECT_TRUE(done) << page;
    EXPECT_THAT(page, HasSubstr("No calculation rule or storage manager was specified"));
    EXPECT_THAT(page, Not(HasSubstr("Calculating...")));
    // Asked again, it stays finished.
    EXPECT_TRUE(Explain(empty, 0).first);
}

} // namespace
