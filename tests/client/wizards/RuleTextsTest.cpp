// Every rule text that a dialog composes, loaded into a configuration and calculated.
#include "../app/ClientTestSupport.h"

#include "client/app/ItemHelpers.h"
#include "client/wizards/RuleTexts.h"
#include "tree/units/api/Units.h"

namespace kel::test {
namespace {

class RuleTextsTest : public ClientTest {
protected:
    /// Loads the model and calculates the item; answers its failure text, empty when it calculated.
    QString Calculate(const char* path) {
        const KEL_TreeItem* item = Item(path);
        if (!item)
            return QStringLiteral("no item ") + QString::fromUtf8(path);
        try {
            KelSession::Call([&] { KEL_TreeItem_Update(item); });
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        if (KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); }))
            return QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(item); }));
        return {};
    }
    uint32_t Count(const char* path) {
        return KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(Item(path))); });
    }
    QString Value(const char* path, quint32 index) { return ValueAsText(AsDataItem(Item(path)), index); }
    void Load(const QString& text) {
        ASSERT_TRUE(Open(Write("rtModel.kel", text.toStdString()))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
};

QString Quoted(const QString& rule) {
    return QLatin1Char('"') + rule + QLatin1Char('"');
}

TEST_F(RuleTextsTest, TableUnitRulesCalculate) {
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
        EXPECT_EQ(Calculate(path), "") << path;
    EXPECT_EQ(Count("Sub"), 3u);
    EXPECT_EQ(Count("Uni"), 3u);
    EXPECT_EQ(Value("Uni/Count", 0), "2");
    EXPECT_EQ(Value("Uni/Count", 2), "1");
    EXPECT_EQ(Count("Comb"), 6u);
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
    EXPECT_EQ(Calculate("Both"), "");
    EXPECT_EQ(Count("Both"), 5u);
}

TEST_F(RuleTextsTest, QuantityBaseUnitAndParameterCalculate) {
    Load(QStringLiteral("container rt {\n"
                        "  unit<Float32> Meter: Expr = %1;\n"
                        "  parameter<Meter> Width: Expr = %2;\n"
                        "}\n")
             .arg(Quoted(QuantityBaseRule("m", "float32")), Quoted(ParameterRule("3 * 2", "/Meter"))));
    EXPECT_EQ(Calculate("Meter"), "");
    EXPECT_EQ(Calculate("Width"), "");
    EXPECT_EQ(Value("Width", 0), "6");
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
        EXPECT_EQ(Calculate("Grid"), "") << rule.toStdString();
        EXPECT_EQ(Count("Grid"), 40u * 30u) << rule.toStdString();
        m_Window->CloseConfiguration();
    }
    GridsetSpec wide{"/World", "FPoint", 1, 1, 0, 0, 0, 0, 40000, 2};
    EXPECT_TRUE(GridsetRule(wide, false).contains(",IPoint),point(Int32(0),Int32(0)),point(Int32(2),Int32(40000)))"))
        << GridsetRule(wide, false).toStdString();
    EXPECT_TRUE(GridsetRule(wide, false).startsWith("range(gridset(/World,point(Float32(1),Float32(1),/World),"));
    EXPECT_EQ(PointText("r", "c", false), "point(r,c");
    EXPECT_EQ(PointText("r", "c", true), "point(c,r");
}

TEST_F(RuleTextsTest, FocalPointMatrixRulesCalculate) {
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
        EXPECT_EQ(Calculate(path), "") << path;
    EXPECT_EQ(AbsWeightRule(2, "Float64("), "iif(DistMatrX <  4,Float64(1.0) / Float64(DistMatrX+2),Float64(0.0))");
}

} // namespace
} // namespace kel::test
