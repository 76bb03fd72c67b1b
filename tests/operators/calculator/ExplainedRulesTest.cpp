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

/// The finished explanation page of the grid cell (row, column), without line breaks.
std::string GridExplanation(const KEL_TreeItem* item, uint16_t row, uint16_t column) {
    KEL_ExplainValue_Clear();
    for (int attempt = 0; attempt != 100; ++attempt) {
        VectorOutStreamBuff buffer;
        bool done;
        {
            OutStream_HTM out(&buffer, "");
            done = KEL_DataItem_ExplainGridValueToXML(KEL_TreeItem_AsAbstrDataItem(item), &out, row, column, "", false);
        }
        if (done) {
            std::string page(buffer.view());
            std::erase(page, '\n');
            return page;
        }
    }
    ADD_FAILURE() << "the explanation was not finished";
    return {};
}

// A grid cell is explained on grids of every integral point type, tiled or not, and of a grid that does not start
// at the origin: the cell is the one at the row and column asked for, with its value and that of its supplier.
TEST(ExplainedRules, AGridCellIsTheOneAtItsRowAndColumn) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<SPoint> S: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(4), Int16(6)))\";\n"
                "unit<SPoint> Shifted: Expr = \"range(SPoint, point(Int16(10), Int16(20)), point(Int16(14), "
                "Int16(26)))\";\n"
                "unit<SPoint> Tiled: Expr = \"TiledUnit(point(Int16(3), Int16(4), S))\";\n"
                "unit<IPoint> I: Expr = \"range(IPoint, point(Int32(0), Int32(0)), point(Int32(4), Int32(6)))\";\n"
                "unit<WPoint> W: Expr = \"range(WPoint, point(UInt16(0), UInt16(0)), point(UInt16(4), UInt16(6)))\";\n"
                "attribute<Float64> InS (S): Expr = \"Float64(pointrow(id(S))) * 10.0 + Float64(pointcol(id(S)))\";\n"
                "attribute<Float64> OnS (S): Expr = \"InS + 1000.0\";\n"
                "attribute<Float64> InShifted (Shifted): Expr = \"Float64(pointrow(id(Shifted))) * 10.0 + "
                "Float64(pointcol(id(Shifted)))\";\n"
                "attribute<Float64> InTiled (Tiled): Expr = \"Float64(pointrow(id(Tiled))) * 10.0 + "
                "Float64(pointcol(id(Tiled)))\";\n"
                "attribute<Float64> InI (I): [0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 30, "
                "31, 32, 33, 34, 35];\n"
                "attribute<Float64> InW (W): Expr = \"Float64(pointrow(id(W))) * 10.0 + Float64(pointcol(id(W)))\";\n");
    struct Case {
        const char* item;
        uint16_t row, column;
        std::vector<std::string> cells; // the index and value cells the page must hold
    };
    const std::vector<Case> cases = {
        {"InS", 2, 3, {"<TR><TD>{2, 3}</TD><TD>23</TD></TR>"}},
        {"OnS", 2, 3, {"<TR><TD>{2, 3}</TD><TD>1023</TD></TR>", "ATTR!15:/InS\">23</A>"}},
        {"InShifted", 12, 23, {"<TR><TD>{12, 23}</TD><TD>143</TD></TR>"}},
        {"InTiled", 3, 5, {"<TR><TD>{3, 5}</TD><TD>35</TD></TR>"}},
        {"InI", 1, 4, {"<TR><TD>{1, 4}</TD><TD>14</TD></TR>"}},
        {"InW", 3, 0, {"<TR><TD>{3, 0}</TD><TD>30</TD></TR>"}},
        // Cells outside the grid, also beyond what a signed coordinate holds, name no element.
        {"InS", 4, 0, {"&lt;OutOfRange&gt;"}},
        {"InShifted", 2, 3, {"&lt;OutOfRange&gt;"}},
        {"InS", 40000, 1, {"&lt;OutOfRange&gt;"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(script.Values(c.item).size(), 24u) << c.item << ": " << script.Failure(c.item);
        const std::string page = GridExplanation(script.Item(c.item), c.row, c.column);
        EXPECT_EQ(page.find("no element of a unit"), std::string::npos) << c.item << ": " << page;
        for (const std::string& cell : c.cells)
            EXPECT_NE(page.find(cell), std::string::npos) << c.item << " " << c.row << "," << c.column << ": " << page;
    }
    KEL_ExplainValue_Clear();
}

} // namespace
