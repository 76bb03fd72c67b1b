// The explanation of a value shows the item's rule and the items that the rule refers to, one after another: the
// items a user can open, not the item itself nor the hidden holders of calculation results.
#include "support/ScriptModel.h"

#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/api/DataItems.h"
#include "tree/reports/api/ExplainValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// The explanation page of value 1 of the item, once it is finished.
std::string Explanation(const KEL_DataItem* item) {
    for (int attempt = 0; attempt != 100; ++attempt) {
        VectorOutStreamBuff buffer;
        bool done;
        {
            OutStream_HTM out(&buffer, "");
            done = KEL_DataItem_ExplainAttrValueToXML(item, &out, 1, "", false);
        }
        if (done)
            return std::string(buffer.view());
    }
    ADD_FAILURE() << "the explanation was not finished";
    return {};
}

/// The links that follow each "which refers to" of a page, in order.
std::vector<std::string> ReferredLinks(const std::string& page) {
    std::vector<std::string> links;
    const std::string marker = "which refers to", href = "href=\"kel:dp.general:";
    for (std::size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const std::size_t link = page.find(href, at);
        if (link == std::string::npos)
            break;
        const std::size_t begin = link + href.size();
        links.push_back(page.substr(begin, page.find('"', begin) - begin));
    }
    return links;
}

TEST(ExplainedRules, TheReferredItemsAreThoseTheRuleLeadsTo) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> D: nrofrows = 3;\nattribute<Float64> A (D): [1, 2, 3];\n"
                "attribute<Float64> B (D): Expr = \"A\";\nattribute<Float64> C (D): Expr = \"B + 1.0\";\n"
                "attribute<Float64> E (D): Expr = \"B\";\n");
    struct Case {
        const char* item;
        std::vector<std::string> referred;
    };
    const std::vector<Case> cases = {
        {"B", {"/A"}},       // past the hidden holder of the values that A is given
        {"E", {"/B", "/A"}}, // a chain of references, followed to its end
        {"C", {}},           // a calculation refers to no other item, and not to itself
    };
    for (const Case& c : cases) {
        ASSERT_EQ(script.Values(c.item).size(), 3u) << c.item;
        const std::string page = Explanation(KEL_TreeItem_AsAbstrDataItem(script.Item(c.item)));
        EXPECT_NE(page.find("Calculated as:"), std::string::npos) << c.item << ": " << page;
        EXPECT_EQ(ReferredLinks(page), c.referred) << c.item << ": " << page;
        KEL_ExplainValue_Clear();
    }
}

// A value that names an element of another domain brings the values of that element over the other domain into
// the page.
TEST(ExplainedRules, ARelationBringsTheValuesOfTheRelatedElement) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> Town: nrofrows = 3;\nattribute<Float64> Size (Town): [10, 20, 30];\n"
                "unit<UInt32> House: nrofrows = 4;\nattribute<Town> InTown (House): [2, 0, 1, 2];\n"
                "attribute<Float64> HouseSize (House): Expr = \"Size[InTown] * 2.0\";\n");
    ASSERT_EQ(script.Values("HouseSize").size(), 4u);
    std::string page = Explanation(KEL_TreeItem_AsAbstrDataItem(script.Item("HouseSize")));
    std::erase(page, '\n');
    // House 1 has the value 20 and lies in town 0, whose size is 10.
    EXPECT_NE(page.find("<TR><TD>1</TD><TD>20</TD></TR>"), std::string::npos) << page;
    EXPECT_NE(page.find("<A href=\"kel:dp.VI.ATTR!1:/InTown\">0</A>"), std::string::npos) << page;
    EXPECT_NE(page.find("<A href=\"kel:dp.VI.ATTR!0:/Size\">10</A>"), std::string::npos) << page;
    EXPECT_EQ(page.find("ATTR!2:/Size"), std::string::npos) << page;
    KEL_ExplainValue_Clear();
}

} // namespace
