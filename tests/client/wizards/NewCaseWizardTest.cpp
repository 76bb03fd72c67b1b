/*
 * Drives the new-case wizard from start to finish on two small configurations: a case is named,
 * its parameters are filled in, and the items made below Cases are calculated and compared. Each
 * fixture writes the settings and the model and opens them before the test body runs. The wizard
 * works on the window's own configuration and state, so a case made by one wizard is there for the
 * next in the same test. The steps have a fixed order: Prepare, the page with the name, then the
 * page with the parameters.
 */
#include "DialogTest.h"

#include "DialogEvents.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/Questions.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace kel::test {
namespace {

// Three of the four items in Scenario have a ParamType, so the wizard asks for three parameters;
// Count is only calculated. Count gives the number of rows of the unit chosen for Zones, 12 for
// Provinces and 3 for Towns, so its value tells which one was taken.
const char* const CaseModel =
    "container ncModel {\n"
    "  unit<Float64> Year;\n"
    "  container Regions { unit<UInt32> Provinces: nrofrows = 12; unit<UInt32> Towns: "
    "nrofrows = 3; }\n"
    "  container Templates {\n"
    "    container Scenario: IsTemplate = \"True\", Descr = \"A future\", ViewAction = \"dp.general\" {\n"
    "      unit<UInt32> Zones: ParamType = \"ItemList\", ParamData = \"Regions\";\n"
    "      parameter<Year> Horizon: ParamType = \"Numeric\", ParamData = \"/Year\", Expr = "
    "\"2020\";\n"
    "      parameter<String> Source: ParamType = \"StringList\", Expr = \"'in.txt'\";\n"
    "      parameter<UInt32> Count: Expr = \"#Zones\";\n"
    "    }\n"
    "  }\n"
    "}\n";

class NewCaseWizardTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The configuration's settings live in the folder named after it.
        QDir(QString::fromStdString(m_Folder / "")).mkpath("ncModel");
        Write("ncModel/config.ini", "[Case management]\nTemplateContainers=Templates\n");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // an open configuration. The settings are written first, so that TemplateContainers is in
        // place when the model is opened.
        ASSERT_TRUE(Open(Write("ncModel.kel", CaseModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
};

TEST_F(NewCaseWizardTest, ACaseIsNamedFilledAndCalculates) {
    NewCaseWizard wizard(Item("Regions/Towns"), ClientSession(), *m_Window->CurrentConfiguration(), m_Window->State(),
                         *m_Settings);
    ASSERT_TRUE(wizard.Prepare()) << m_Questions.join('\n').toStdString();
    wizard.show();
    ASSERT_EQ(wizard.Templates()->topLevelItemCount(), 1);
    EXPECT_EQ(wizard.DescriptionEdit()->text(), "Scenario");
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    wizard.NameEdit()->setFocus();
    Type(wizard.NameEdit(), "Late");
    ASSERT_TRUE(wizard.NextButton()->isEnabled());
    ClickOn(wizard.NextButton());
    ASSERT_TRUE(wizard.OnParameterPage()) << m_Questions.join('\n').toStdString();
    EXPECT_EQ(wizard.windowTitle(), "Insert Scenario: Select parameter values");
    ASSERT_EQ(wizard.ParameterCount(), 3);
    // The context item is chosen where it is offered.
    EXPECT_EQ(qobject_cast<QComboBox*>(wizard.ParameterControl(0))->currentText(), "Towns");
    auto* year = qobject_cast<QLineEdit*>(wizard.ParameterControl(1));
    ASSERT_TRUE(year);
    year->setFocus();
    year->clear();
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    Type(year, "2030");
    // An apostrophe would end a single-quoted string in an Expr, so this text shows that the
    // wizard writes it in a form that reads back unchanged.
    qobject_cast<QLineEdit*>(wizard.ParameterControl(2))->setText("data/o'neil.txt");
    ASSERT_TRUE(wizard.NextButton()->isEnabled());
    QStringList actions;
    // The connection has no receiver object and would last as long as the session, while the
    // lambda refers to the local list. It is therefore cut right after the click, before the list
    // goes out of scope.
    auto listening = QObject::connect(
        &ClientSession(), &KelSession::viewActionRequested,
        [&](const KEL_TreeItem* item, const QString& action) { actions << KelSession::FullName(item) + " " + action; });
    ClickOn(wizard.NextButton());
    QObject::disconnect(listening);
    ASSERT_EQ(wizard.result(), QDialog::Accepted) << m_Questions.join('\n').toStdString();
    EXPECT_EQ(actions, QStringList{"/Cases/Scenario/Late dp.general"});
    const KEL_TreeItem* made = Item("Cases/Scenario/Late");
    ASSERT_EQ(wizard.Result(), made);
    EXPECT_EQ(m_Window->State().CurrentItem(), made);
    for (const char* path :
         {"Cases/Scenario/Late/Horizon", "Cases/Scenario/Late/Source", "Cases/Scenario/Late/Count"}) {
        const KEL_TreeItem* item = Item(path);
        ASSERT_TRUE(item) << path;
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); })) << path;
    }
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/Scenario/Late/Horizon")), 0), "2030");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/Scenario/Late/Source")), 0), "data/o'neil.txt");
    // Zones became Towns, the context item, and Towns has 3 rows; Provinces would have given 12.
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/Scenario/Late/Count")), 0), "3");

    // The same name again is refused on the first page.
    NewCaseWizard again(Item("Regions/Towns"), ClientSession(), *m_Window->CurrentConfiguration(), m_Window->State(),
                        *m_Settings);
    ASSERT_TRUE(again.Prepare());
    // The name differs from Late only in its capital: names are compared without regard to case,
    // and the message shows the spelling of the existing item.
    again.NameEdit()->setText("late");
    ClickOn(again.NextButton());
    EXPECT_FALSE(again.OnParameterPage());
    EXPECT_TRUE(m_Questions.back().endsWith("/Cases/Scenario/Late' already exists."))
        << m_Questions.back().toStdString();
}

// Input searches the whole of Data and so has several Float64 attributes to choose from, while
// Fixed searches Only, where Solitary is the single candidate. Sum has no ParamType and is not
// asked for.
const char* const SimilarModel =
    "container slModel {\n"
    "  unit<UInt32> Town: nrofrows = 3;\n"
    "  container Data {\n"
    "    attribute<Float64> PopA (Town): Expr = \"Float64(id(Town))\";\n"
    "    attribute<Float64> PopB (Town): Expr = \"Float64(id(Town)) * 10.0\";\n"
    "    attribute<UInt32> Code (Town): Expr = \"id(Town)\";\n"
    "    container Only { attribute<Float64> Solitary (Town): Expr = \"7.0 + Float64(id(Town))\"; }\n"
    "  }\n"
    "  container Templates {\n"
    "    container Spread: IsTemplate = \"True\" {\n"
    "      attribute<Float64> Input (Town): ParamType = \"SimilarList\", ParamData = \"Data\";\n"
    "      attribute<Float64> Fixed (Town): ParamType = \"SimilarList\", ParamData = \"Data/Only;$AllValues\";\n"
    "      attribute<Float64> Sum (Town): Expr = \"Input + Fixed\";\n"
    "    }\n"
    "  }\n"
    "}\n";

class SimilarListTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        QDir(QString::fromStdString(m_Folder / "")).mkpath("slModel");
        Write("slModel/config.ini", "[Case management]\nTemplateContainers=Templates\n");
        ASSERT_TRUE(Open(Write("slModel.kel", SimilarModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
};

TEST_F(SimilarListTest, ASimilarItemIsPickedFromTheListAndASingleOneIsChosenAtOnce) {
    NewCaseWizard wizard(Item("Data/PopA"), ClientSession(), *m_Window->CurrentConfiguration(), m_Window->State(),
                         *m_Settings);
    ASSERT_TRUE(wizard.Prepare()) << m_Questions.join('\n').toStdString();
    wizard.show();
    Type(wizard.NameEdit(), "Both");
    ClickOn(wizard.NextButton());
    ASSERT_TRUE(wizard.OnParameterPage()) << m_Questions.join('\n').toStdString();
    ASSERT_EQ(wizard.ParameterCount(), 2);
    auto* input = qobject_cast<SimilarListEdit*>(wizard.ParameterControl(0));
    auto* fixed = qobject_cast<SimilarListEdit*>(wizard.ParameterControl(1));
    ASSERT_TRUE(input && fixed);
    // The context item is one of the similar items, and chosen.
    EXPECT_EQ(input->text(), "/Data/PopA");
    EXPECT_TRUE(input->isEnabled());
    EXPECT_EQ(fixed->text(), "/Data/Only/Solitary");
    // A parameter with a single candidate is filled in and closed, as there is nothing to choose.
    EXPECT_FALSE(fixed->isEnabled());
    QPushButton* browse = nullptr;
    // The button is recognised by its tooltip. Hidden buttons are passed over, and the first match
    // is kept.
    for (auto* button : wizard.findChildren<QPushButton*>())
        if (button->toolTip().startsWith("Click here to select a value for: ") && button->isVisible() && !browse)
            browse = button;
    ASSERT_TRUE(browse);
    // The choice is arranged before the click, because the click opens the list and the answer has
    // to be waiting by then. The names that were offered are read from listed afterwards.
    auto listed = ChooseInPickList("/Data/PopB", 1);
    ClickOn(browse);
    EXPECT_TRUE(listed->contains("/Data/PopA") && listed->contains("/Data/PopB") &&
                listed->contains("/Data/Only/Solitary"))
        << listed->join(' ').toStdString();
    EXPECT_EQ(input->text(), "/Data/PopB");
    ASSERT_TRUE(wizard.NextButton()->isEnabled());
    ClickOn(wizard.NextButton());
    ASSERT_EQ(wizard.result(), QDialog::Accepted) << m_Questions.join('\n').toStdString();
    const KEL_TreeItem* sum = Item("Cases/Spread/Both/Sum");
    EXPECT_EQ(Calculate(sum), "");
    // For town 2, PopB gives 2 * 10 = 20 and Solitary gives 7 + 2 = 9, together 29. With PopA
    // still chosen it would be 2 + 9 = 11.
    EXPECT_EQ(ValueAsText(AsDataItem(sum), 2), "29");
}

} // namespace
} // namespace kel::test
