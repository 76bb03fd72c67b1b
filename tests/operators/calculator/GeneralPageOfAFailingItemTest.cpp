// The general page of an item that fails only while the page is written: its status row, written first, still
// calls it invalidated, so the page must not count as complete; asked again, it shows the failure.
#include "../LoadedConfigTest.h"

#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "tree/reports/api/ItemPages.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <utility>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

/// Writes the general page through the exported functions, as the detail pages of the desktop do.
std::pair<bool, std::string> GeneralPage(const TreeItem* item) {
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    auto* asOut = reinterpret_cast<KEL_OutStreamBuff*>(buffer);
    KEL_XmlOutStream* writer = XML_OutStream_Create(asOut, KEL_XmlKind_HTML, "html");
    const bool complete = KEL_TreeItem_XML_DumpGeneral(item, writer, false);
    XML_OutStream_Destroy(writer);
    std::string text(KEL_VectOutStreamBuff_GetData(buffer), std::size_t(KEL_OutStreamBuff_CurrPos(asOut)));
    KEL_OutStreamBuff_Destroy(asOut);
    std::erase(text, '\n');
    return {complete, text};
}

class GeneralPageOfAFailingItemTest : public LoadedConfigTest {};

TEST_F(GeneralPageOfAFailingItemTest, APageWrittenWhileTheItemFailedIsNotComplete) {
    Load("container gpRoot { unit<UInt32> U: nrofrows = 3;"
         " attribute<Float32> Bad (U): Expr = \"gpNowhere + 1\";"
         " attribute<Float32> Good (U): Expr = \"Float32(id(U))\"; }");
    const TreeItem* bad = m_Root->FindItem(TokenID("Bad"));
    ASSERT_TRUE(bad);
    ASSERT_FALSE(bad->IsFailed());
    auto [complete, page] = GeneralPage(bad);
    ASSERT_TRUE(bad->IsFailed()) << "the page no longer makes the item fail: the fixture shows nothing";
    EXPECT_FALSE(complete) << page;
    EXPECT_THAT(page, HasSubstr("Invalidated at"));

    std::tie(complete, page) = GeneralPage(bad);
    EXPECT_TRUE(complete);
    EXPECT_THAT(page, HasSubstr("<TD>Failed at"));
    EXPECT_THAT(page, HasSubstr("FailReason"));
    EXPECT_THAT(page, HasSubstr("gpNowhere"));

    // An item that does not fail gives its page complete at the first time.
    const TreeItem* good = m_Root->FindItem(TokenID("Good"));
    std::tie(complete, page) = GeneralPage(good);
    EXPECT_TRUE(complete);
    EXPECT_FALSE(good->IsFailed());
    EXPECT_THAT(page, Not(HasSubstr("FailReason")));
}

} // namespace
