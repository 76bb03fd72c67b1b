/*
 * Renders items as HTML pages in memory and looks for pieces of markup in the result. The wrappers
 * General, AllProps and Explore run their page function through Page, which owns the buffer and
 * the writer and returns the text without line breaks. The tests on passwords also write
 * configuration text to a file, because there the value is kept and not masked. The last test goes
 * the whole way round: a data item is written as XML and read back by XmlTreeParser under another
 * parent.
 */
#include "tree/reports/api/ItemPages.h"

#include "core/markup/OutStreamXml.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/XmlTreeParser.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace kel;
using testing::HasSubstr;
using testing::Not;

namespace {

// The search goes on one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1))
        ++n;
    return n;
}

/// A configuration root of the test's own and the pages written into memory.
class ItemPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the root's name, so each test works under a root of a
        // different name, such as ipRootLongLinkTextsAreCut.
        m_Root = TreeItem::CreateConfigRoot(
            TokenID((std::string("ipRoot") + ::testing::UnitTest::GetInstance()->current_test_info()->name()).c_str()));
    }
    // m_Root is a plain pointer here, so nothing may use the root after this call.
    void TearDown() override { m_Root->EnableAutoDelete(); }

    template <typename Write>
    static std::string Page(Write&& write) {
        // The writer sits in an inner block, so the page is finished before the buffer is read.
        VectorOutStreamBuff buffer;
        {
            OutStream_HTM out(&buffer, "");
            write(&out);
        }
        // The writer puts every element on a line of its own.
        std::string text(buffer.view());
        // Without the line breaks an expected piece can span several elements, as in
        // "</A></TD><TD></TD>". Breaks inside a value disappear too, so tests cannot check those.
        std::erase(text, '\n');
        return text;
    }
    static std::string General(const TreeItem* item, bool showAll) {
        // The answer of the page function is checked here, so each test that asks for this page
        // also tests that it succeeds.
        return Page([&](OutStreamBase* out) { EXPECT_TRUE(KEL_TreeItem_XML_DumpGeneral(item, out, showAll)); });
    }
    static std::string AllProps(const TreeItem* item, bool showAll) {
        return Page([&](OutStreamBase* out) { EXPECT_TRUE(KEL_TreeItem_XML_DumpAllProps(item, out, showAll)); });
    }
    static std::string Explore(const TreeItem* item, bool showAll) {
        return Page([&](OutStreamBase* out) { KEL_TreeItem_XML_DumpExplore(item, out, showAll); });
    }
    TreeItem* Make(TreeItem* parent, const char* name) { return parent->CreateItem(TokenID(name)); }

    TreeItem* m_Root;
};

TEST_F(ItemPagesTest, APasswordIsShownMaskedOnThePropertyPageAndInConfigurationTextOutsideFiles) {
    TreeItem* item = Make(m_Root, "ipSecret");
    std::string page = AllProps(item, false);
    // A property that is not set has no row, unless all rows are asked for; then its cell is
    // empty.
    EXPECT_THAT(page, Not(HasSubstr("kel:edit!Password")));
    page = AllProps(item, true);
    // An unset password leaves the cell empty and shows no stars, so the page still tells whether
    // there is one.
    EXPECT_THAT(page, HasSubstr("<A href=\"kel:edit!Password\">Password</A></TD><TD></TD>"));

    passwordPropDefPtr->SetValue(item, SharedStr("ipVerySecret"));
    page = AllProps(item, false);
    // Eight stars stand for a password of twelve characters: the mask does not give the length
    // away.
    EXPECT_THAT(page, HasSubstr("kel:edit!Password\">Password</A></TD><TD>********</TD>"));
    EXPECT_THAT(page, Not(HasSubstr("ipVerySecret")));
    EXPECT_THAT(page, HasSubstr("<TD>CLASS</TD>"));

    // Configuration text for the client's pages masks it; a file written as configuration keeps it.
    std::string shown = Page([&](OutStreamBase* out) { KEL_TreeItem_XML_Dump(item, out); });
    EXPECT_THAT(shown, HasSubstr("********"));
    EXPECT_THAT(shown, Not(HasSubstr("ipVerySecret")));
    std::string path = "/tmp/reports_ip_" + std::to_string(getpid()) + ".xml";
    {
        // The block closes the file before it is read back below. What counts for the masking is
        // that the writer now stands on a file buffer and not on memory.
        FileOutStreamBuff file(SharedStr(path.c_str()), nullptr, true);
        OutStream_XML out(&file, "KEL");
        KEL_TreeItem_XML_Dump(item, &out);
    }
    std::stringstream written;
    // The unnamed stream lives until the end of this statement, which is long enough for its
    // buffer to be copied.
    written << std::ifstream(path).rdbuf();
    // Removed ahead of the check, so the file is gone whatever the check finds.
    std::remove(path.c_str());
    EXPECT_THAT(written.str(), HasSubstr("ipVerySecret"));
}

// A password within the connection text of a storage name is masked on the pages, in the failure that they show and
// in configuration text outside files, as in the messages; a file written as configuration keeps it.
TEST_F(ItemPagesTest, APasswordInAStorageNameIsShownMasked) {
    TreeItem* item = Make(m_Root, "ipDatabase");
    storageNamePropDefPtr->SetValue(item, SharedStr("!Driver=SQLite3;Database=ip.db;PWD=ipHidden"));
    storageTypePropDefPtr->SetValue(item, TokenID("odbc"));
    // The three pages are made before the loop starts and must all meet the same two conditions.
    for (const std::string& page : {AllProps(item, false), General(item, true),
                                    Page([&](OutStreamBase* out) { KEL_TreeItem_XML_Dump(item, out); })}) {
        EXPECT_THAT(page, Not(HasSubstr("ipHidden")));
        // Only the value behind "PWD=" is replaced. The rest of the connection text stays
        // readable, so "Database=ip.db;PWD=ipHidden" is shown as "Database=ip.db;PWD=***".
        EXPECT_THAT(page, HasSubstr("Database=ip.db;PWD=***"));
    }
    std::string path = "/tmp/reports_ipdb_" + std::to_string(getpid()) + ".xml";
    {
        FileOutStreamBuff file(SharedStr(path.c_str()), nullptr, true);
        OutStream_XML out(&file, "KEL");
        KEL_TreeItem_XML_Dump(item, &out);
    }
    std::stringstream written;
    written << std::ifstream(path).rdbuf();
    std::remove(path.c_str());
    // The configuration file needs the real value, since the connection text could not be used
    // again with stars in it.
    EXPECT_THAT(written.str(), HasSubstr("PWD=ipHidden"));
}

TEST_F(ItemPagesTest, TheGeneralPageOfAContainerShowsEmptyRowsOnlyWhenAskedFor) {
    TreeItem* item = Make(m_Root, "ipPlain");
    std::string page = General(item, false);
    EXPECT_THAT(page, HasSubstr("<BODY bgcolor=\"#DDD2D0\"><H2><A href=\"kel:dp.general:"));
    EXPECT_THAT(page, HasSubstr("kel:edit!FullName"));
    EXPECT_THAT(page, HasSubstr("<TD>Status</TD>"));
    EXPECT_THAT(page, HasSubstr("<A href=\"kel:Edit Definition\">CalculationRule</A>"));
    // The angle brackets have to arrive escaped, or a browser would take the word for a tag.
    EXPECT_THAT(page, HasSubstr("Read from &lt;none&gt;"));
    EXPECT_THAT(page, HasSubstr("COLSPAN=\"2\"><HR/>"));
    // Neither label nor description is set, so their rows appear only on the second page, with
    // empty cells.
    EXPECT_THAT(page, Not(HasSubstr("kel:edit!Label")));
    EXPECT_THAT(page, Not(HasSubstr("kel:edit!Descr")));
    EXPECT_THAT(page, HasSubstr("</TABLE></BODY>"));

    page = General(item, true);
    EXPECT_THAT(page, HasSubstr("kel:edit!Label\">Label</A></TD><TD></TD>"));
    EXPECT_THAT(page, HasSubstr("kel:edit!Descr\">Descr</A></TD><TD></TD>"));

    labelPropDefPtr->SetValue(item, SharedStr("ip label"));
    // Once it has a value, the row appears without asking for all rows.
    EXPECT_THAT(General(item, false), HasSubstr("kel:edit!Label\">Label</A></TD><TD>ip label</TD>"));
}

TEST_F(ItemPagesTest, UnitsShowTypeRangeAndCount) {
    RegisterUnitClasses();
    auto* counted =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root, TokenID("ipCounted")));
    counted->SetCount(3);
    std::string page = General(counted, false);
    EXPECT_THAT(page, HasSubstr("<TD>ElementType</TD><TD>UInt32</TD>"));
    // The page does not calculate anything itself: although the count was set above, range and
    // count stay "Not Calculated" until KEL_TreeItem_Update has run.
    EXPECT_THAT(page, HasSubstr("kel:edit!Range:/ipCounted\">Range</A></TD><TD>Not Calculated</TD>"));
    EXPECT_THAT(page, HasSubstr("<TD>NrElements</TD><TD>Not Calculated</TD>"));
    KEL_TreeItem_Update(counted);
    page = General(counted, false);
    EXPECT_THAT(page, HasSubstr("<TD>NrElements</TD><TD>3</TD>")) << page;
    // The upper bound lies outside the range: a count of 3 gives "From 0 to 3", for the elements
    // 0, 1 and 2.
    EXPECT_THAT(page, HasSubstr("<TD>From 0 to 3</TD>")) << page;

    Unit<Float64>::GetStaticClass()->CreateUnit(m_Root, TokenID("ipReal"));
    page = General(m_Root->GetItem(TokenID("ipReal")), false);
    EXPECT_THAT(page, HasSubstr("<TD>ElementType</TD><TD>Float64</TD>"));
    // A unit of Float64 has no elements to count, so the row is left out altogether and not shown
    // empty.
    EXPECT_THAT(page, Not(HasSubstr("NrElements")));

    // A data item over the default unit of its values shows the value type in place of a link.
    AbstrDataItem* data =
        CreateDataItem(m_Root, TokenID("ipData"), counted, Unit<Float64>::GetStaticClass()->CreateDefault());
    page = General(data, false);
    EXPECT_THAT(page, HasSubstr("<TD>ValuesType</TD><TD>Float64</TD>"));
    // The domain is a unit with a place in the tree and can be linked to; the default values unit
    // appears as the bare type name.
    EXPECT_THAT(page, HasSubstr("kel:edit!DomainUnit\">DomainUnit</A></TD><TD><A href=\"kel:dp.general:"));
    EXPECT_THAT(page, HasSubstr("kel:edit!ValuesUnit\">ValuesUnit</A></TD><TD>Float64</TD>"));
}

TEST_F(ItemPagesTest, LongLinkTextsAreCut) {
    // Units and data items show their class diagram.
    RegisterUnitClasses();
    TreeItem* item = Unit<Float64>::GetStaticClass()->CreateUnit(m_Root, TokenID("ipLongCdf"));
    std::string target(8000, 'x');
    cdfPropDefPtr->SetValue(item, TokenID(target.c_str()));
    std::string page = General(item, false);
    EXPECT_THAT(page, HasSubstr(">ClassDiagram</A>"));
    // The 8000 characters come out as the first 7997 and three dots, again 8000 in all. The
    // leading ">" ties the match to the start of the link text, so a longer run of x would not
    // pass.
    EXPECT_THAT(page, HasSubstr(">" + std::string(7997, 'x') + "...</A>"));
}

TEST_F(ItemPagesTest, TheExplorePageVisitsEveryItemOnce) {
    TreeItem* a = Make(m_Root, "ipA");
    TreeItem* b = Make(m_Root, "ipB");
    Make(b, "ipInB");
    TreeItem* hidden = Make(a, "ipHiddenSub");
    hidden->SetIsHidden(true);
    Make(a, "ipShownSub");
    // b is used by a, and reachable again through a's parent, the root.
    a->AddUsing(b);
    std::string page = Explore(a, false);
    EXPECT_THAT(page, HasSubstr("kel:dp.explore:"));
    EXPECT_THAT(page, HasSubstr(">ipShownSub</A>"));
    EXPECT_THAT(page, Not(HasSubstr("ipHiddenSub")));
    EXPECT_THAT(page, HasSubstr("<TD>is used by</TD>"));
    EXPECT_THAT(page, HasSubstr("<TD>is parent of</TD>"));
    // The walk comes to b twice, by use and through the root. The second time this note stands in
    // place of its sub items.
    EXPECT_THAT(page, HasSubstr("(repetition of sub items omitted)"));
    // The closing tag in the piece makes sure that links with this exact text are counted and not
    // other mentions of the name.
    EXPECT_EQ(Count(page, ">ipInB</A>"), 1) << page;
    EXPECT_THAT(Explore(a, true), HasSubstr("ipHiddenSub"));

    std::string rootPage = Explore(m_Root, false);
    // The root has no parent and uses nothing, so both headings must be missing.
    EXPECT_THAT(rootPage, Not(HasSubstr("is parent of")));
    EXPECT_THAT(rootPage, Not(HasSubstr("is used by")));
}

TEST_F(ItemPagesTest, ASavedDataItemReadsBackWithItsUnits) {
    RegisterUnitClasses();
    Unit<Float64>::GetStaticClass()->CreateUnit(m_Root, TokenID("ipMeters"));
    // The units are given by name, "void" for the domain and the unit made just above for the
    // values; the same two names are looked for in the XML and after reading.
    AbstrDataItem* param =
        CreateAbstrDataItem(m_Root, TokenID("ipParam"), TokenID("void"), TokenID("ipMeters"), VC_Single);
    VectorOutStreamBuff buffer;
    {
        OutStream_XML out(&buffer, "KEL");
        param->XML_Dump(&out);
    }
    std::string xml(buffer.view());
    // The domain is compared in lower case, which leaves the spelling of its attribute and of
    // "void" open. The cast to unsigned char is needed because tolower is not defined for negative
    // values other than EOF.
    std::string lower = xml;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_THAT(lower, HasSubstr("domainunit=\"void\""));
    EXPECT_THAT(xml, HasSubstr("ValuesUnit=\"ipMeters\""));

    // Reading happens under a separate parent, because the root already has an item named ipParam.
    TreeItem* target = Make(m_Root, "ipTarget");
    // The buffer is given the range of xml's own characters, so xml must stay alive and unchanged
    // until the parser is done.
    MemoInpStreamBuff in(xml.data(), xml.data() + xml.size());
    XmlTreeParser parser(&in);
    TreeItem* read = parser.ReadTree(target);
    // An ASSERT, because the cast and the calls below need a data item and the test must stop
    // without one.
    ASSERT_TRUE(read && read->IsDataItem()) << xml;
    EXPECT_EQ(read->GetTreeParent(), target);
    auto* data = static_cast<AbstrDataItem*>(read);
    EXPECT_TRUE(data->HasVoidDomainGuarantee());
    EXPECT_EQ(data->GetValuesUnitName(), TokenID("ipMeters"));
}

} // namespace
