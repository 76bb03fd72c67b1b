// Every rule text that a dialog composes, loaded into a configuration and calculated.
#include "DialogTest.h"

#include "client/app/ItemHelpers.h"
#include "client/exports/ExportSteps.h"
#include "client/wizards/RuleTexts.h"
#include "tree/units/api/Units.h"

namespace kel::test {
namespace {

// Count and Value only read a result, so the tests run Calculate on an item before they ask for
// its rows or values.
class RuleTextsTest : public DialogTest {
protected:
    uint32_t Count(const char* path) {
        return KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(Item(path))); });
    }
    QString Value(const char* path, quint32 index) { return ValueAsText(AsDataItem(Item(path)), index); }
    // Each load writes the same file, so a second load in one test replaces the first model. The
    // return type is void because the ASSERT macros need that.
    void Load(const QString& text) {
        ASSERT_TRUE(Open(Write("rtModel.kel", text.toStdString()))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
};

// Turns a rule into the value of an Expr property. Double quotes inside the rule are not escaped,
// so it suits only rules without them; a text within a rule takes single quotes, as in
// BaseUnit('m', Float32).
QString Quoted(const QString& rule) {
    return QLatin1Char('"') + rule + QLatin1Char('"');
}

TEST_F(RuleTextsTest, TableUnitRulesCalculate) {
    // The call of arg with several strings fills %1 to %4 in one pass, so nothing inside an
    // inserted rule is taken for a placeholder.
    Load(QStringLiteral("container rt {\n"
                        "  unit<UInt32> Region: nrofrows = 5;\n"
                        "  attribute<Bool> Sel (Region): Expr = \"id(Region) > 1\";\n"
                        "  attribute<UInt32> Cls (Region): Expr = \"id(Region) / 2\";\n"
                        "  unit<UInt32> Sub: Expr = %1;\n"
                        "  unit<UInt32> Uni: Expr = %2 { attribute<UInt32> Count (Uni): Expr = %3; }\n"
                        "  unit<UInt32> A: nrofrows = 2;\n"
                        "  unit<UInt32> B: nrofrows = 3;\n"
                        "  unit<UInt32> Comb: Expr = %4;\n"
                        "}\n")
             .arg(Quoted(SubsetRule("/Sel")), Quoted(UniqueRule("/Cls")), Quoted(UniqueCountRule("/Cls")),
                  Quoted(CombineRule({"/A", "/B"}))));
    for (const char* path : {"Sub", "Uni", "Uni/Count", "Comb"})
        EXPECT_EQ(Calculate(Item(path)), "") << path;
    // Sel holds for the regions 2, 3 and 4.
    EXPECT_EQ(Count("Sub"), 3u);
    // Cls is 0, 0, 1, 1, 2 over the five regions: three distinct values, which occur 2, 2 and 1
    // times.
    EXPECT_EQ(Count("Uni"), 3u);
    EXPECT_EQ(Value("Uni/Count", 0), "2");
    EXPECT_EQ(Value("Uni/Count", 2), "1");
    // Each of the 2 rows of A is paired with each of the 3 rows of B.
    EXPECT_EQ(Count("Comb"), 6u);
}

TEST_F(RuleTextsTest, ExportRulesThroughABaseGridAndAClassificationCalculate) {
    // Grid has 2 rows and 3 columns, and the region of a cell is its column. Rules with /Zone
    // bring a value of Region to the grid through that relation; rules with an empty last argument
    // use the attribute on the domain it already has.
    Load(QStringLiteral("container rt {\n"
                        "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), "
                        "Int16(3)))\";\n"
                        "  unit<UInt32> Region: nrofrows = 3;\n"
                        "  attribute<Region> Zone (Grid): Expr = \"value(UInt32(PointCol(id(Grid))), Region)\";\n"
                        "  attribute<Float64> Value (Region): Expr = \"Float64(id(Region)) * 10.0 + 5.0\";\n"
                        "  unit<UInt8> Cls: nrofrows = 3 { attribute<Float64> Breaks (Cls): Expr = "
                        "\"Float64(id(Cls)) * 10.0\"; }\n"
                        "  attribute<Region> Plain (Grid): Expr = %1;\n"
                        "  attribute<Float64> OnGrid (Grid): Expr = %2;\n"
                        "  attribute<Cls> Classes (Grid): Expr = %3;\n"
                        "  attribute<Cls> Direct (Region): Expr = %4;\n"
                        "}\n")
             .arg(Quoted(GridExportRule("/Zone", {})), Quoted(GridExportRule("/Value", "/Zone")),
                  Quoted(BitmapExportRule("/Value", "/Cls/Breaks", "/Zone")),
                  Quoted(BitmapExportRule("/Value", "/Cls/Breaks", {}))));
    // This is an ASSERT because the values below are worth reading only when all four items
    // calculate.
    for (const char* path : {"Plain", "OnGrid", "Classes", "Direct"})
        ASSERT_EQ(Calculate(Item(path)), "") << path;
    // The cells of column c lie in region c, whose value is 10c + 5, in class c.
    for (quint32 cell : {0u, 4u, 5u}) {
        // Cell 4 is row 1, column 1. Region 1 has 1 * 10 + 5 = 15, which lies between the breaks
        // 10 and 20, so the class is 1.
        EXPECT_EQ(Value("OnGrid", cell), QString::number(10 * (cell % 3) + 5)) << cell;
        EXPECT_EQ(Value("Classes", cell), QString::number(cell % 3)) << cell;
    }
    EXPECT_EQ(Value("Direct", 2), "2");
}

TEST_F(RuleTextsTest, UnionOfTwoDataItemsCalculates) {
    Load(QStringLiteral("container rt {\n"
                        "  unit<UInt32> Code;\n"
                        "  unit<UInt32> R1: nrofrows = 2;\n"
                        "  unit<UInt32> R2: nrofrows = 3;\n"
                        "  attribute<Code> C1 (R1): Expr = \"id(R1) + 10\";\n"
                        "  attribute<Code> C2 (R2): Expr = \"id(R2) + 20\";\n"
                        "  unit<UInt32> Both: Expr = %1;\n"
                        "}\n")
             .arg(Quoted(UnionRule("/C1", "/C2"))));
    EXPECT_EQ(Calculate(Item("Both")), "");
    // C1 gives 10 and 11, and C2 gives 20, 21 and 22. No code occurs twice, so the union has 2 + 3
    // = 5 rows.
    EXPECT_EQ(Count("Both"), 5u);
}

TEST_F(RuleTextsTest, QuantityBaseUnitAndParameterCalculate) {
    Load(QStringLiteral("container rt {\n"
                        "  unit<Float32> Meter: Expr = %1;\n"
                        "  parameter<Meter> Width: Expr = %2;\n"
                        "}\n")
             .arg(Quoted(QuantityBaseRule("m", "float32")), Quoted(ParameterRule("3 * 2", "/Meter"))));
    EXPECT_EQ(Calculate(Item("Meter")), "");
    EXPECT_EQ(Calculate(Item("Width")), "");
    EXPECT_EQ(Value("Width", 0), "6");
    // The value type is passed in lower case and has to come out as the type name Float32.
    EXPECT_EQ(QuantityBaseRule("m", "float32"), "BaseUnit('m', Float32)");
    EXPECT_EQ(ParameterRule("3", "/Units/Meter"), "value(3, /Units/Meter)");
}

TEST_F(RuleTextsTest, GridsetRuleCalculatesWithEitherPointOrder) {
    for (bool colFirst : {false, true}) {
        GridsetSpec spec{"/World", "DPoint", 100.0, -100.0, 1000.0, 5000.0, 0, 0, 40, 30};
        const QString rule = GridsetRule(spec, colFirst);
        Load(QStringLiteral("container rt {\n"
                            "  unit<DPoint> World;\n"
                            "  unit<SPoint> Grid: Expr = %1;\n"
                            "}\n")
                 .arg(Quoted(rule)));
        EXPECT_EQ(Calculate(Item("Grid")), "") << rule.toStdString();
        // The product is 1200 whichever coordinate comes first, so the count alone does not show
        // the order; the text comparisons below do.
        EXPECT_EQ(Count("Grid"), 40u * 30u) << rule.toStdString();
        // The next pass writes and opens the same file name, so this configuration is closed
        // first.
        m_Window->CloseConfiguration();
    }
    // The last two numbers are columns and rows. 40000 exceeds 32767, the largest Int16, so the
    // rule has to use IPoint and Int32. With the row first, the far corner becomes point(2,
    // 40000).
    GridsetSpec wide{"/World", "FPoint", 1, 1, 0, 0, 0, 0, 40000, 2};
    EXPECT_TRUE(GridsetRule(wide, false).contains(",IPoint),point(Int32(0),Int32(0)),point(Int32(2),Int32(40000)))"))
        << GridsetRule(wide, false).toStdString();
    EXPECT_TRUE(GridsetRule(wide, false).startsWith("range(gridset(/World,point(Float32(1),Float32(1),/World),"));
    // The closing bracket is left to the caller, who can first add a values unit, as in
    // point(Float32(1),Float32(1),/World).
    EXPECT_EQ(PointText("r", "c", false), "point(r,c");
    EXPECT_EQ(PointText("r", "c", true), "point(c,r");
}

TEST_F(RuleTextsTest, FocalPointMatrixRulesCalculate) {
    // The AbsWeight rule refers to DistMatrX by its bare name, so that attribute must keep this
    // name and stay where AbsWeight can find it.
    Load(QStringLiteral("container rt {\n"
                        "  unit<SPoint> Fpm: Expr = \"range(SPoint, point(Int16(-2), Int16(-2)), point(Int16(3), "
                        "Int16(3)))\" {\n"
                        "    attribute<UInt32> DistMatrX (Fpm): Expr = %1;\n"
                        "    attribute<Float64> AbsWeight (Fpm): Expr = %2;\n"
                        "    attribute<Float64> RelWeight (Fpm): Expr = %3;\n"
                        "  }\n"
                        "}\n")
             .arg(Quoted(DistMatrRule("/Fpm", "uint32", false)), Quoted(AbsWeightRule(2, "Float64(")),
                  Quoted(RelWeightRule("Float64("))));
    for (const char* path : {"Fpm/DistMatrX", "Fpm/AbsWeight", "Fpm/RelWeight"})
        EXPECT_EQ(Calculate(Item(path)), "") << path;
    // The text is compared exactly, including the two spaces after the less-than sign. A DistMatrX
    // of 1 gives 1 / 3, and 4 or more gives 0. The cast is passed with its bracket open, and the
    // rule closes it.
    EXPECT_EQ(AbsWeightRule(2, "Float64("), "iif(DistMatrX <  4,Float64(1.0) / Float64(DistMatrX+2),Float64(0.0))");
}

} // namespace
} // namespace kel::test
