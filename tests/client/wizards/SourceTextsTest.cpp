/*
 * Checks the helpers that turn wizard input into texts: string literals, connection strings,
 * paths, SQL, the sort order and calculation rules. Where a rule has to work and not just look
 * right, the test puts it into an opened model, updates the item and compares the calculated value
 * as text. The other tests compare returned texts or rows directly. Cases without the fixture use
 * a separate suite name, because GoogleTest does not allow TEST and TEST_F to share one.
 */
#include "../app/ClientTestSupport.h"

#include "client/app/ItemHelpers.h"
#include "client/wizards/SourceTexts.h"

namespace kel::test {
namespace {

using SourceTextsTest = ClientTest;

TEST_F(SourceTextsTest, AStringLiteralReadsBackAsItsText) {
    ASSERT_TRUE(Open(Write("slModel.kel", "container slModel { parameter<String> p; }\n")));
    const KEL_TreeItem* item = Item("p");
    ASSERT_TRUE(item);
    for (const QString text : {"plain", "it's", "C:\\data\\x.dbf", "a''b\\'c"}) {
        // The bytes stay in a named variable because constData() points into them during the call
        // below.
        const QByteArray rule = StringLiteral(text).toUtf8();
        KelSession::Call([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(item), rule.constData()); });
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        EXPECT_EQ(ValueAsText(AsDataItem(item), 0), text) << rule.constData();
    }
}

TEST(SourceTexts, ARuleOfOneLiteralShowsItsTextAndAnyOtherRuleStaysAsItIs) {
    // Quotes, backslashes and the empty text must survive the round trip without a model being
    // opened.
    for (const QString text : {"", "plain", "it's", "C:\\data\\x.dbf", "a''b\\'c"})
        EXPECT_EQ(StringLiteralText(StringLiteral(text)), text) << StringLiteral(text).toStdString();
    // 'a' + 'b' starts and ends with a quote yet is not one literal, so looking at the outer
    // characters is not enough. The literal with \t also comes back whole, quotes included.
    for (const QString rule : {"Source", "'a' + 'b'", "'unclosed", "'tab\\t'", "x + 'y'"})
        EXPECT_EQ(StringLiteralText(rule), rule) << rule.toStdString();
}

TEST_F(SourceTextsTest, ConnectionStringsLoseTheirCredentials) {
    struct Case {
        const char *text, *storage, *user, *password;
    } cases[] = {
        {"DSN=farms;UID=ann;PWD=s3cret", "!DSN=farms", "ann", "s3cret"},
        {"Driver={X};Server=db; User ID = bob ;Password=p=w;Database=m", "!Driver={X};Server=db;Database=m", "bob",
         "p=w"},
        {"!farms", "!farms", "", ""},
    };
    for (const Case& c : cases) {
        const ConnectionParts parts = SplitConnectionString(c.text);
        EXPECT_EQ(parts.storageName, c.storage) << c.text;
        EXPECT_EQ(parts.userName, c.user) << c.text;
        EXPECT_EQ(parts.password, c.password) << c.text;
    }
}

TEST(SourceTexts, AStringListFileInsideTheProgramFolderIsNamedRelativeToIt) {
    EXPECT_EQ(StringListPath("/opt/kel", "/opt/kel/Data/in.txt"), "Data/in.txt");
    EXPECT_EQ(StringListPath("/opt/kel/", "/opt/kel/Data/in.txt"), "Data/in.txt");
    // /opt/kelly begins with the same characters as /opt/kel but is another folder, so the match
    // must end at a separator.
    EXPECT_EQ(StringListPath("/opt/kel", "/opt/kelly/in.txt"), "/opt/kelly/in.txt");
    EXPECT_EQ(StringListPath("C:\\kel", "C:\\kel\\Data\\in.txt"), "Data/in.txt");
}

TEST_F(SourceTextsTest, ShapefilesTablesAndCompositions) {
    // Only the last extension is replaced, whatever its case; the .shp in the folder name stays.
    EXPECT_EQ(DbfPathOfShapefile("/data/x.shp/roads.SHP"), "/data/x.shp/roads.dbf");
    EXPECT_EQ(ShapeKindOfFormat("Polygon"), ShapeKind::Polygon);
    EXPECT_EQ(ShapeKindOfFormat("multipatch"), ShapeKind::Other);
    EXPECT_EQ(ShapeComposition(ShapeKind::Point), 0u);
    EXPECT_EQ(ShapeComposition(ShapeKind::Polygon), 1u);
    EXPECT_EQ(ShapeComposition(ShapeKind::Arc), 2u);
    EXPECT_EQ(SqlString("farms", {"b", "a"}), "SELECT * FROM farms ORDER BY b, a");
}

TEST_F(SourceTextsTest, TheSortClauseStaysWithoutGaps) {
    // The arguments are row numbers, not positions. Rows() lists them in sort order, and Text()
    // gives a row's position counted from 1, or "-" when it is not in the clause. After 2, 0, 3
    // and the removal of 0, row 3 moves up from position 3 to 2.
    SortClause clause(4);
    for (size_t row : {2u, 0u, 3u})
        clause.Add(row);
    EXPECT_EQ(clause.Rows(), (std::vector<size_t>{2, 0, 3}));
    EXPECT_FALSE(clause.CanMoveForward(2));
    EXPECT_FALSE(clause.CanMoveBackward(3));
    clause.Remove(0);
    EXPECT_EQ(clause.Text(3), "2");
    EXPECT_EQ(clause.Text(0), "-");
    clause.MoveBackward(2);
    EXPECT_EQ(clause.Rows(), (std::vector<size_t>{3, 2}));
    clause.MoveForward(2);
    EXPECT_EQ(clause.Rows(), (std::vector<size_t>{2, 3}));
}

TEST_F(SourceTextsTest, TheAttributeOfAnAsciiGridCalculates) {
    ASSERT_TRUE(Open(
        Write("gaModel.kel", "container gaModel {\n"
                             "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), "
                             "Int16(2)))\";\n"
                             "  attribute<Float64> GridData (Grid): Expr = \"Float64(PointCol(id(Grid))) + 7.0\";\n"
                             "  unit<UInt32> Town: nrofrows = 2;\n"
                             "  attribute<Grid> Loc (Town): Expr = \"point(Int16(0), Int16(id(Town)), Grid)\";\n"
                             "  attribute<Float64> Rent_attr (Town): Expr = \"" +
                                 GridAttributeRule("/Loc", "/GridData").toStdString() +
                                 "\";\n"
                                 "}\n")));
    const KEL_TreeItem* item = Item("Rent_attr");
    KelSession::Call([&] { KEL_TreeItem_Update(item); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); }));
    // Town 1 lies at row 0, column 1, where the grid holds 1 + 7 = 8.
    EXPECT_EQ(ValueAsText(AsDataItem(item), 1), "8");
}

TEST_F(SourceTextsTest, ACaseRuleCallsItsTemplateAndCalculates) {
    ASSERT_TRUE(Open(Write("csModel.kel", "container csModel {\n"
                                          "  unit<Float64> Year;\n"
                                          "  container Regions { unit<UInt32> Provinces: nrofrows = 12; }\n"
                                          "  container Scenario: IsTemplate = \"True\" {\n"
                                          "    unit<UInt32> Zones;\n"
                                          "    parameter<Year> Horizon;\n"
                                          "    parameter<String> Source;\n"
                                          "    parameter<UInt32> Count: Expr = \"#Zones\";\n"
                                          "  }\n"
                                          "}\n")));
    EXPECT_EQ(CaseParamKindOf("Numeric"), CaseParamKind::Numeric);
    EXPECT_EQ(CaseParamKindOf("whatever"), CaseParamKind::Plain);
    const QString rule = CaseRule("/Scenario", {CaseArgument(CaseParamKindOf("ItemList"), "/Regions/Provinces", {}),
                                                CaseArgument(CaseParamKind::Numeric, "2030", "/Year"),
                                                CaseArgument(CaseParamKind::StringList, "data/o'neil.txt", {})});
    // Each kind is written its own way: an item as its bare path, a number as value() with its
    // unit, a text as a quoted literal with the inner quote doubled. The order is that of the
    // template's Zones, Horizon and Source; Count has a rule of its own and gets no argument.
    EXPECT_EQ(rule, "/Scenario(/Regions/Provinces,value(2030,/Year),'data/o''neil.txt')");
    KEL_TreeItem* made = KelSession::Call(
        [&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Window->Root()), "Cases/First"); });
    ASSERT_TRUE(made);
    const QByteArray text = rule.toUtf8();
    KelSession::Call([&] { KEL_TreeItem_SetExpr(made, text.constData()); });
    // These items were never created by hand; they appear below the new item because its rule
    // calls the template.
    for (const char* path : {"Cases/First/Horizon", "Cases/First/Source", "Cases/First/Count"}) {
        const KEL_TreeItem* item = Item(path);
        ASSERT_TRUE(item) << path;
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); })) << path;
    }
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/First/Horizon")), 0), "2030");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/First/Source")), 0), "data/o'neil.txt");
    // Zones stands for Provinces, which has 12 rows, so #Zones gives 12.
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/First/Count")), 0), "12");
}

} // namespace
} // namespace kel::test
