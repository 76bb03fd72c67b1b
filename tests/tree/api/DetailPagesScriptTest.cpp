// The detail pages of items of a loaded script, asked through the exported functions as the desktop asks for them.
// The explanation of one value shows values as everywhere else (labels, metrics, missing-value labels), and its
// first block and the general page say what gives the item its values.
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "support/ScriptModel.h"
#include "tree/reports/api/ExplainValue.h"
#include "tree/reports/api/ItemPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

const char* const c_Script =
    "unit<UInt8> Soil: nrofrows = 3 { attribute<String> LabelText: ['sand', 'clay', 'peat']; }\n"
    "unit<UInt32> D: nrofrows = 3 { attribute<String> Label: ['x', 'y', 'z']; }\n"
    "unit<Float64> Meter: Expr = \"BaseUnit('m', Float64)\";\n"
    "unit<UInt8> Class: nrofrows = 10 { parameter<String> MissingValueLabel: ['none']; }\n"
    "attribute<Soil> S (D): [0, 1, 7];\n"
    "attribute<Meter> L (D): [1.5, null, 3];\n"
    "attribute<Class> C (D): [1, null, 3];\n"
    "attribute<String> T (D): ['a', 'b', null];\n"
    "attribute<Meter> Twice (D): Expr = \"L * 2.0\";\n"
    "attribute<Float64> Plain (D): [4, 5, 6];\n";

/// What `write` writes into an HTML writer over a memory buffer, without the writer's line breaks and indents.
template <typename Write>
std::string Written(Write write) {
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    auto* out = reinterpret_cast<KEL_OutStreamBuff*>(buffer);
    KEL_XmlOutStream* writer = XML_OutStream_Create(out, KEL_XmlKind_HTML, "html");
    write(writer);
    XML_OutStream_Destroy(writer);
    std::string text(KEL_VectOutStreamBuff_GetData(buffer), KEL_OutStreamBuff_CurrPos(out));
    KEL_OutStreamBuff_Destroy(out);
    return std::regex_replace(text, std::regex("\\s*\\n\\s*"), "");
}

/// The explanation of the element, asked for until it is complete, as the desktop asks while idle; only the last
/// call's page is kept, as the desktop shows only that.
std::string Page(const KEL_TreeItem* item, uint32_t index) {
    bool complete = false;
    std::string page;
    for (int call = 0; call != 100 && !complete; ++call)
        page = Written([&](KEL_XmlOutStream* writer) {
            complete = KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(item), writer, index, "", false);
        });
    EXPECT_TRUE(complete);
    return page;
}

/// The general page, written once.
std::string GeneralPage(const KEL_TreeItem* item) {
    return Written([&](KEL_XmlOutStream* writer) { KEL_TreeItem_XML_DumpGeneral(item, writer, false); });
}

class ExplainValueScript : public ::testing::Test {
protected:
    void SetUp() override { m_Model.Load(c_Script); }
    void TearDown() override { KEL_ExplainValue_Clear(); }

    TempFolder m_Folder;
    ScriptModel m_Model{m_Folder};
};

TEST_F(ExplainValueScript, TheSelectedValueShowsAsValuesShowElsewhere) {
    struct Case {
        const char* path;
        uint32_t index;
        const char* header; ///< the values unit's link and caption
        const char* row;    ///< the index's text and the value's text
    };
    const Case cases[] = {
        // Both the element of the domain and the value carry their labels in brackets.
        {"S", 1, "<A href=\"kel:dp.general:/Soil\">Soil</A>", "<TR><TD>1 (y)</TD><TD>1 (clay)</TD></TR>"},
        {"S", 2, "<A href=\"kel:dp.general:/Soil\">Soil</A>",
         "<TR><TD>2 (z)</TD><TD>7 (&lt;range-error&gt;)</TD></TR>"},
        // The metric follows the value after one blank; a unit made by a rule is captioned by its own name.
        {"L", 0, "<A href=\"kel:dp.general:/Meter\">Meter</A>", "<TR><TD>0 (x)</TD><TD>1.5 [m]</TD></TR>"},
        // Undefined values show the unit's missing-value label, or nothing without one.
        {"L", 1, "<A href=\"kel:dp.general:/Meter\">Meter</A>", "<TR><TD>1 (y)</TD><TD></TD></TR>"},
        {"C", 1, "<A href=\"kel:dp.general:/Class\">Class</A>", "<TR><TD>1 (y)</TD><TD>none</TD></TR>"},
        {"T", 2, "<A href=\"kel:dp.general:\"></A>", "<TR><TD>2 (z)</TD><TD></TD></TR>"},
        {"T", 0, "<A href=\"kel:dp.general:\"></A>", "<TR><TD>0 (x)</TD><TD>a</TD></TR>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.index));
        const std::string page = Page(m_Model.Item(c.path), c.index);
        EXPECT_THAT(page, HasSubstr(std::string("<TD><A href=\"kel:dp.general:/D\">D</A></TD><TD>") + c.header +
                                    "</TD></TR>" + c.row))
            << page;
    }
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(ExplainValueScript, TheFirstBlockSaysWhatGivesTheValues) {
    // A data block gives the values of its item: the block is what the item is calculated as.
    EXPECT_THAT(Page(m_Model.Item("L"), 0), HasSubstr("</TABLE>Calculated as:<BR/>[1.5, null, 3]<BR/>"));
    // A rule is shown as written, followed by the items it refers to; the supplier's value is linked below.
    const std::string twice = Page(m_Model.Item("Twice"), 2);
    EXPECT_THAT(twice, HasSubstr("<TR><TD>2 (z)</TD><TD>6 [m]</TD></TR></TABLE>Calculated as:<BR/>L * 2.0<BR/>"));
    EXPECT_THAT(twice, HasSubstr("<TR bgcolor=\"#FFFFE0\"><TD><A href=\"kel:dp.VI.ATTR!2:/L\">2 (z)</A></TD>"
                                 "<TD><A href=\"kel:dp.VI.ATTR!2:/L\">3 [m]</A></TD></TR>"));
    // Without a metric nothing is appended to the value.
    EXPECT_THAT(Page(m_Model.Item("Plain"), 1), HasSubstr("<TD>1 (y)</TD><TD>5</TD>"));
    EXPECT_EQ(m_Model.TakeErrors(), "");
}

TEST_F(ExplainValueScript, TheGeneralPageShowsADataBlockAsTheItemsOwnRule) {
    const char* const rule = "<TD><A href=\"kel:Edit Definition\">CalculationRule</A></TD><TD>";
    EXPECT_THAT(GeneralPage(m_Model.Item("S")), HasSubstr(std::string(rule) + "[0, 1, 7]</TD>"));
    EXPECT_THAT(GeneralPage(m_Model.Item("S")), Not(HasSubstr("defined by parent")));
    EXPECT_THAT(GeneralPage(m_Model.Item("Twice")), HasSubstr(std::string(rule) + "L * 2.0</TD>"));
    // A unit sized in the script reads from nowhere.
    EXPECT_THAT(GeneralPage(m_Model.Item("D")), HasSubstr(std::string(rule) + "Read from &lt;none&gt;</TD>"));
}

// The explanation kept from one session is no explanation of the next: the values come from what this session
// calculated or found in the calculation cache, also where a supplier changed in between.
TEST(ExplainValueSessions, AnotherSessionExplainsItsOwnValues) {
    TempFolder folder;
    ScriptModel model(folder);
    // Large enough for the calculation cache to keep the result in a file of its own.
    const std::string rows = "unit<UInt32> Big: nrofrows = 20000;\n";
    const std::string rule = "attribute<Float64> V (Big): Expr = \"Float64(id(Big)) * Factor\";\n";
    const auto valueRow = [](const char* value) { return std::string("<TR><TD>5</TD><TD>") + value + "</TD></TR>"; };
    struct Session {
        const char* factor;
        const char* value;
    };
    for (const Session& session : {Session{"2", "10"}, Session{"2", "10"}, Session{"3", "15"}}) {
        SCOPED_TRACE(std::string("factor ") + session.factor);
        model.Load(rows + "parameter<Float64> Factor: [" + session.factor + "];\n" + rule);
        EXPECT_THAT(Page(model.Item("V"), 5), HasSubstr(valueRow(session.value)));
        EXPECT_EQ(model.TakeErrors(), "");
        model.Close();
    }
    KEL_ExplainValue_Clear();
}

// An item of a template has no values of its own: its explanation says so, and showing it leaves the item, its
// supplier inside the template and its instance as they were.
TEST(ExplainValueTemplates, AnItemOfATemplateIsExplainedWithoutBeingFailed) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 2;\n"
               "attribute<Float64> Measured (Plot): [4, 8];\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Input (Plot);\n"
               "  attribute<Float64> Result (Plot): Expr = \"Input * 10.0\";\n"
               "}\n"
               "container Tenfold: Expr = \"Scale(Measured)\";\n");
    for (const char* path : {"Scale/Result", "Scale/Input"}) {
        SCOPED_TRACE(path);
        const std::string page = Page(model.Item(path), 1);
        EXPECT_THAT(page, HasSubstr("part of a template definition")) << page;
        EXPECT_THAT(page, Not(HasSubstr("No calculation rule"))) << page;
        EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item("Scale/Result"))) << KEL_TreeItem_GetFailReason(model.Item(path));
        EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item("Scale/Input")));
    }
    EXPECT_EQ(model.Values("Tenfold/Result"), (std::vector<double>{40, 80})) << model.Failure("Tenfold/Result");
    KEL_ExplainValue_Clear();
}

} // namespace
