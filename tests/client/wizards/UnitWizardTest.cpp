/*
 * Works the unit wizard through its own buttons and fields, and checks the units it creates in the
 * container Made. SetUp opens a small model and updates its data items, after which a test builds
 * a wizard, chooses a kind, fills the fields by name and presses OK. OK must stay disabled while
 * the input is incomplete or out of range, and Result() then gives the created unit, whose value
 * type, count or range is compared. Calls into the engine go through KelSession::Call. Since units
 * stay in the model for the rest of a test, a later step can refer to an earlier one.
 */
#include "DialogTest.h"

#include "DialogEvents.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/dialogs/DualListBox.h"
#include "client/wizards/Questions.h"
#include "client/wizards/UnitWizard.h"
#include "tree/units/api/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kel::test {
namespace {

// The expected counts below follow from these rules. Region has ids 0 to 4, so Sel is true for 2,
// 3 and 4, Gone for 4 only, and Cls is 0, 0, 1, 1, 2. C1, C2 and C3 all have values in Code, which
// makes them candidates for one union. Changing a row count or a rule here changes the numbers in
// the tests.
const char* const WizardModel = "container uwModel {\n"
                                "  container Units {\n"
                                "    unit<UInt32> Region: nrofrows = 5;\n"
                                "    unit<UInt32> Kind: nrofrows = 2;\n"
                                "    unit<UInt32> Code;\n"
                                "  }\n"
                                "  container Data {\n"
                                "    attribute<Bool> Sel (Units/Region): Expr = \"id(Units/Region) > 1\";\n"
                                "    attribute<Bool> Gone (Units/Region): Expr = \"id(Units/Region) > 3\";\n"
                                "    attribute<UInt32> Cls (Units/Region): Expr = \"id(Units/Region) / 2\";\n"
                                "    attribute<Units/Code> C1 (Units/Region): Expr = \"id(Units/Region)\";\n"
                                "    attribute<Units/Code> C2 (Units/Kind): Expr = \"id(Units/Kind) + 10\";\n"
                                "    attribute<Units/Code> C3 (Units/Kind): Expr = \"id(Units/Kind) + 20\";\n"
                                "  }\n"
                                "  container geography { unit<DPoint> World; }\n"
                                "  container Made;\n"
                                "}\n";

using T = UnitWizard::UnitType;

class UnitWizardTest : public DialogTest {
protected:
    // The base fixture comes first because Open and the message lists belong to it. A fatal
    // failure in here makes GoogleTest skip the test body.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(Open(Write("uwModel.kel", WizardModel))) << (m_Errors + m_Messages).join('\n').toStdString();
        // The model has been calculated: its units know the data items over them.
        for (const char* path : {"Data/Sel", "Data/Gone", "Data/Cls", "Data/C1", "Data/C2", "Data/C3"})
            KelSession::Call([&] { KEL_TreeItem_Update(Item(path)); });
    }
    // Builds a wizard that creates its unit in Made. The mask has one bit for each kind, at the
    // position of its enum value; 0 leaves every kind open. Container and mask are set before
    // Start(), which can run only once per wizard. show() returns at once, so the test itself does
    // the clicking, and the caller owns the wizard.
    std::unique_ptr<UnitWizard> Wizard(uint16_t allowed = 0) {
        auto wizard = std::make_unique<UnitWizard>(*m_Window->CurrentConfiguration(), m_Window->State());
        wizard->SetTargetContainer(Item("Made"));
        wizard->SetAllowedTypes(allowed);
        wizard->Start();
        wizard->show();
        return wizard;
    }
    /// Picks the kind on the selection page and goes on to its page with the name.
    void Choose(UnitWizard& wizard, T type, const QString& name) {
        ClickOn(wizard.TypeButton(type));
        // The assertions leave only this helper, so after a failure the calling test still goes on
        // with its next line.
        ASSERT_TRUE(wizard.OkButton()->isEnabled());
        ClickOn(wizard.OkButton());
        ASSERT_EQ(wizard.CurrentPage(), type);
        EXPECT_EQ(wizard.OkButton()->text(), "OK");
        Type(wizard.NameEdit(), name);
    }
    template <typename W>
    static W* Field(UnitWizard& wizard, const char* name) {
        return FieldOf<W>(&wizard, name);
    }
    static void Fill(UnitWizard& wizard, const char* name, const QString& text) { FillField(&wizard, name, text); }
    static void Pick(UnitWizard& wizard, const char* combo, const QString& text) { PickEntry(&wizard, combo, text); }
    /// Moves the entries of the texts to the selected side with ">", and the others back with "<".
    static void SelectRows(UnitWizard& wizard, const char* list, const QStringList& texts) {
        auto* dual = Field<DualListBox>(wizard, list);
        // Emptying the selected side first makes the result exactly the given texts, even when an
        // earlier call chose others, and puts every entry back where the search below looks for
        // it.
        ClickOn(dual->ExcludeAllButton());
        for (const QString& text : texts) {
            // This matches the whole text without regard to case; the assertion catches an entry
            // that is missing or listed twice.
            const QList<QListWidgetItem*> found = dual->SourceList()->findItems(text, Qt::MatchFixedString);
            ASSERT_EQ(found.size(), 1) << text.toStdString();
            // An entry still selected from before would move along with the wanted one.
            dual->SourceList()->clearSelection();
            found.front()->setSelected(true);
            ClickOn(dual->IncludeButton());
        }
    }
    // The name is put in lower case, so expected values must be written that way too.
    QString ValueType(const KEL_TreeItem* item) {
        return QString::fromUtf8(
                   KelSession::Call([&] { return KEL_ValueType_GetName(KEL_Unit_GetValueType(AsUnit(item))); }))
            .toLower();
    }
};

TEST_F(UnitWizardTest, TheSelectionPageDescribesTheKindAndHonoursTheAllowedTypes) {
    auto wizard = Wizard();
    EXPECT_EQ(wizard->CurrentPage(), T::None);
    EXPECT_EQ(wizard->OkButton()->text(), "&Next >");
    EXPECT_TRUE(wizard->TypeButton(T::Quantity)->isChecked());
    EXPECT_TRUE(wizard->Description().startsWith("A unit describing a numeric data item"));
    ClickOn(wizard->TypeButton(T::Boolean));
    EXPECT_TRUE(wizard->Description().contains("Yes/No"));
    // The wizard was already started in Wizard(), so this is the second start.
    EXPECT_THROW(wizard->Start(), SecondExecute);

    // Only the bit of Table is set; with the default kind ruled out, Table has to be checked
    // instead.
    auto tableOnly = Wizard(uint16_t(1u << unsigned(T::Table)));
    EXPECT_TRUE(tableOnly->TypeButton(T::Table)->isEnabled());
    EXPECT_TRUE(tableOnly->TypeButton(T::Table)->isChecked());
    for (T other : {T::Grid, T::Quantity, T::Point, T::Shape, T::Code, T::String, T::Boolean, T::FocalPointMatrix})
        EXPECT_FALSE(tableOnly->TypeButton(other)->isEnabled());
}

TEST_F(UnitWizardTest, ATableBaseUnitTakesACountWithinItsType) {
    auto wizard = Wizard();
    Choose(*wizard, T::Table, "Farms");
    Pick(*wizard, "tableType", "uint8");
    // For uint8 a count of 255 is the largest accepted: 0 and 256 fall just outside the limits,
    // and x is no number.
    for (const char* refused : {"0", "256", "x"}) {
        Fill(*wizard, "tableCount", refused);
        EXPECT_FALSE(wizard->OkButton()->isEnabled()) << refused;
    }
    Fill(*wizard, "tableCount", "255");
    ASSERT_TRUE(wizard->OkButton()->isEnabled());
    // Back and forth keeps the fields.
    ClickOn(wizard->BackButton());
    // The kind is still chosen on the selection page, so Next leads straight back to the same
    // page.
    ClickOn(wizard->OkButton());
    EXPECT_EQ(wizard->NameEdit()->text(), "Farms");
    ClickOn(wizard->OkButton());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // Comparing with the tree's own item shows that the unit was made in the target container
    // under the typed name.
    ASSERT_EQ(wizard->Result(), Item("Made/Farms"));
    EXPECT_EQ(ValueType(wizard->Result()), "uint8");
    EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wizard->Result())); }), 255u);

    // The largest uint32 count is one below the undefined count, which made a unit that had no count at all.
    auto wide = Wizard();
    Choose(*wide, T::Table, "Parcels");
    Pick(*wide, "tableType", "uint32");
    Fill(*wide, "tableCount", "4294967295");
    EXPECT_FALSE(wide->OkButton()->isEnabled());
    Fill(*wide, "tableCount", "4294967294");
    ASSERT_TRUE(wide->OkButton()->isEnabled());
    ClickOn(wide->OkButton());
    ASSERT_EQ(wide->Result(), Item("Made/Parcels"));
    EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wide->Result())); }), 4294967294u);
}

TEST_F(UnitWizardTest, DerivedTableUnitsCalculate) {
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Table, "Chosen");
        ClickOn(Field<QRadioButton>(*wizard, "tableStyle1"));
        PickIn(wizard.get(), "subsetSource", "/Units/Region");
        PickIn(wizard.get(), "subsetFilter", "/Data/Sel");
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
        EXPECT_EQ(Calculate(wizard->Result()), "");
        // Sel holds for the ids 2, 3 and 4 of the five regions.
        EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wizard->Result())); }), 3u);
    }
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Table, "Classes");
        ClickOn(Field<QRadioButton>(*wizard, "tableStyle2"));
        PickIn(wizard.get(), "uniqueSource", "/Units/Region");
        PickIn(wizard.get(), "uniqueAttribute", "/Data/Cls");
        // This option adds the item Count below the new unit, which is looked up by path
        // afterwards.
        ClickOn(Field<QCheckBox>(*wizard, "uniqueCount"));
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
        EXPECT_EQ(Calculate(wizard->Result()), "");
        EXPECT_EQ(Calculate(Item("Made/Classes/Count")), "");
        // Cls has the values 0, 0, 1, 1, 2, so its first distinct value occurs twice.
        EXPECT_EQ(ValueAsText(AsDataItem(Item("Made/Classes/Count")), 0), "2");
    }
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Table, "Pairs");
        ClickOn(Field<QRadioButton>(*wizard, "tableStyle3"));
        SelectRows(*wizard, "combineList", {"Region"});
        // One unit is no combination; OK needs at least two.
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        SelectRows(*wizard, "combineList", {"Region", "Kind"});
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
        EXPECT_EQ(Calculate(wizard->Result()), "");
        // Every region with every kind gives 5 * 2 = 10 rows.
        EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wizard->Result())); }), 10u);
    }
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Table, "Joined");
        ClickOn(Field<QRadioButton>(*wizard, "tableStyle4"));
        PickIn(wizard.get(), "unionTarget", "/Units/Code");
        // Entries show the attribute with its domain in brackets, and the text must match that
        // form.
        SelectRows(*wizard, "unionList", {"C1 [Region]", "C2 [Kind]", "C3 [Kind]"});
        ClickOn(wizard->OkButton());
        // Three items are turned down only when OK is pressed. The wizard makes nothing and stays
        // usable, so the same one succeeds with two items below.
        EXPECT_EQ(m_Questions, QStringList{"At this time it is not possible to do a union of more than 2 dataitems."});
        EXPECT_FALSE(wizard->Result());
        SelectRows(*wizard, "unionList", {"C1 [Region]", "C2 [Kind]"});
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
        EXPECT_EQ(Calculate(wizard->Result()), "");
        // The union puts the 5 rows of C1 and the 2 rows of C2 one after the other.
        EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wizard->Result())); }), 7u);
    }
}

TEST_F(UnitWizardTest, AnItemRemovedFromTheTreeIsNoLongerACandidate) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    m_Window->State().SetCurrentItem(Item("Data/Gone"));
    // The states are refreshed after the status and the current item have changed, so that Delete
    // is judged on both.
    m_Window->Commands().UpdateStates();
    ASSERT_TRUE(m_Window->Commands().Run(Command::Delete));
    ASSERT_FALSE(Item("Data/Gone"));
    auto wizard = Wizard();
    Choose(*wizard, T::Table, "Kept");
    ClickOn(Field<QRadioButton>(*wizard, "tableStyle1"));
    PickIn(wizard.get(), "subsetSource", "/Units/Region");
    // PickIn returns the candidates that were offered. Gone is also a Bool over Region and was
    // updated in SetUp, so it would be listed here if the deletion had not taken it out.
    EXPECT_EQ(PickIn(wizard.get(), "subsetFilter", "/Data/Sel"), QStringList{"/Data/Sel"});
}

TEST_F(UnitWizardTest, GridUnitsTakeTheirPointTypeFromTheCorners) {
    // Coordinates up to 32767 fit a point of 16-bit integers: 300 gives spoint, while 40000 needs
    // the wider ipoint.
    for (auto [corner, type] : {std::pair{"300", "spoint"}, std::pair{"40000", "ipoint"}}) {
        auto wizard = Wizard();
        Choose(*wizard, T::Grid, QStringLiteral("Grid%1").arg(corner));
        Fill(*wizard, "gridTopLeftX", "0");
        Fill(*wizard, "gridTopLeftY", "0");
        Fill(*wizard, "gridBottomRightX", corner);
        // Three of the four corner fields are filled, which is not enough.
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        Fill(*wizard, "gridBottomRightY", "20");
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result());
        EXPECT_EQ(ValueType(wizard->Result()), type);
    }
    auto wizard = Wizard();
    Choose(*wizard, T::Grid, "Cells");
    ClickOn(Field<QRadioButton>(*wizard, "gridSet"));
    Pick(*wizard, "gridReference", "World");
    for (auto [field, text] : {std::pair{"gridScaleX", "100"},
                               {"gridScaleY", "-100"},
                               {"gridOriginX", "1000"},
                               {"gridOriginY", "5000"},
                               {"gridSetTopLeftX", "0"},
                               {"gridSetTopLeftY", "0"},
                               {"gridSetBottomRightX", "30"},
                               {"gridSetBottomRightY", "40"}})
        Fill(*wizard, field, text);
    ASSERT_TRUE(wizard->OkButton()->isEnabled());
    ClickOn(wizard->OkButton());
    ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(Calculate(wizard->Result()), "");
    // Only the corners decide the count: 30 * 40 = 1200, with the end corner itself left out.
    // Scale and origin place the grid in World but add no cells.
    EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(wizard->Result())); }), 1200u);
}

TEST_F(UnitWizardTest, QuantityUnitsBaseAndDerivedCalculate) {
    auto wizard = Wizard();
    Choose(*wizard, T::Quantity, "Meter");
    Pick(*wizard, "quantityType", "float32");
    ClickOn(wizard->OkButton());
    ASSERT_TRUE(wizard->Result());
    EXPECT_EQ(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(wizard->Result()); })),
              "BaseUnit('Meter', Float32)");
    EXPECT_EQ(Calculate(wizard->Result()), "");

    auto derived = Wizard();
    Choose(*derived, T::Quantity, "Area");
    ClickOn(Field<QRadioButton>(*derived, "quantityDerived"));
    auto* memo = Field<QPlainTextEdit>(*derived, "quantityExpression");
    memo->setFocus();
    // The expression refers to the unit made by the first wizard, so that part has to run before
    // this one.
    Type(memo, "/Made/Meter * /Made/Meter");
    // A typed expression does not enable OK by itself; it must first pass the check button.
    EXPECT_FALSE(derived->OkButton()->isEnabled());
    ClickOn(Field<QPushButton>(*derived, "quantityCheck"));
    ASSERT_TRUE(derived->OkButton()->isEnabled()) << m_Errors.join('\n').toStdString();
    ClickOn(derived->OkButton());
    ASSERT_TRUE(derived->Result());
    EXPECT_EQ(Calculate(derived->Result()), "");
}

TEST_F(UnitWizardTest, PointShapeCodeStringAndBooleanUnits) {
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Point, "Loc");
        Pick(*wizard, "pointType", "fpoint");
        // The range of a point unit is optional, but it is all or nothing: with every field empty
        // OK is enabled, with one filled it is not until the other three follow.
        ASSERT_TRUE(wizard->OkButton()->isEnabled());
        Fill(*wizard, "pointTopLeftX", "0");
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        // The second corner may lie below the first, and fractions are accepted for fpoint.
        for (auto [field, text] :
             {std::pair{"pointTopLeftY", "0"}, {"pointBottomRightX", "-5.5"}, {"pointBottomRightY", "-7"}})
            Fill(*wizard, field, text);
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result());
        EXPECT_EQ(ValueType(wizard->Result()), "fpoint");
    }
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Shape, "Roads");
        Pick(*wizard, "shapeFormat", "arc");
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result());
        EXPECT_EQ(ValueType(wizard->Result()), "fpoint");
        EXPECT_EQ(PropertyText(wizard->Result(), "Format").toLower(), "arc");
    }
    {
        auto wizard = Wizard();
        Choose(*wizard, T::Code, "City");
        Pick(*wizard, "codeType", "uint8");
        Fill(*wizard, "codeFrom", "0");
        // 300 does not fit in uint8, whose largest value is 255; 200 does.
        Fill(*wizard, "codeTo", "300");
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        Fill(*wizard, "codeTo", "200");
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result());
        EXPECT_EQ(ValueType(wizard->Result()), "uint8");
    }
    // These two kinds need nothing but a name.
    for (auto [type, name] : {std::pair{T::String, "Label"}, std::pair{T::Boolean, "Flag"}}) {
        auto wizard = Wizard();
        Choose(*wizard, type, name);
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->Result()) << name;
    }
    EXPECT_EQ(ValueType(Item("Made/Label")), "string");
    EXPECT_EQ(ValueType(Item("Made/Flag")), "bool");
}

TEST_F(UnitWizardTest, AFocalPointMatrixGetsItsRangeAndCalculatingWeights) {
    auto wizard = Wizard();
    Choose(*wizard, T::FocalPointMatrix, "Fpm");
    // A distance of 2 gives a range that ends at 3, so 32767 would need 32768, one more than the
    // 16-bit coordinates of spoint can hold.
    Fill(*wizard, "fpmDistance", "32767");
    EXPECT_FALSE(wizard->OkButton()->isEnabled());
    Fill(*wizard, "fpmDistance", "2");
    Pick(*wizard, "fpmType", "float64");
    ClickOn(wizard->OkButton());
    ASSERT_TRUE(wizard->Result()) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(ValueType(wizard->Result()), "spoint");
    double r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    KelSession::Call([&] { KEL_GeometricUnit_GetRangeAsDPoint(AsUnit(wizard->Result()), &r0, &c0, &r1, &c1); });
    // The range runs from minus the distance to the distance plus one. As the end is left out, the
    // offsets are -2 to 2, five in each direction.
    EXPECT_EQ((std::vector<double>{r0, c0, r1, c1}), (std::vector<double>{-2, -2, 3, 3}));
    // The comparison is with the exact start of the rule, including the two blanks before the 4.
    EXPECT_TRUE(QString::fromUtf8(KelSession::Call([&] {
                    return KEL_TreeItem_GetExpr(Item("Made/Fpm/AbsWeight"));
                })).startsWith("iif(DistMatrX <  4,"));
    for (const char* path : {"Made/Fpm/DistMatrX", "Made/Fpm/AbsWeight", "Made/Fpm/RelWeight"})
        EXPECT_EQ(Calculate(Item(path)), "") << path;
}

} // namespace
} // namespace kel::test
