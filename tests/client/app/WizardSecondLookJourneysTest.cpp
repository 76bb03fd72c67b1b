// The unit wizard, the property dialog and the database links as a modeller meets them in the main window: the
// menus and links open them, their fields are filled with the keyboard and the mouse, and what they made is read
// back from the model and from the script saved afterwards.
#include "JourneySupport.h"

#include "../wizards/DialogEvents.h"
#include "../wizards/SourceFiles.h"

#include "client/app/ItemHelpers.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "client/pages/DetailPanel.h"
#include "client/pages/ItemPages.h"
#include "client/pages/PageTabs.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

namespace kel::test {
namespace {

// clang-format off
const char* const LookModel = R"kel(container wlModel {
  container Units { unit<UInt32> Town: nrofrows = 3; unit<Float64> Meter: Expr = "BaseUnit('m', Float64)";
    unit<Int32> Code; unit<String> Text; }
  container Data { parameter<Float64> Note: [1], Label = "A note"; }
}
)kel";
// clang-format on

class WizardSecondLookJourneysTest : public CleanJourneyTest {
protected:
    /// The main window with the trace log on (and, with the flag, in administrator mode), the model just opened.
    void StartWithModel(bool administrator) {
        JourneyTestBase::Start(TracedSettings(administrator ? 1 : 0));
        ASSERT_TRUE(Open(Write("cfg/wlModel.kel", LookModel))) << Failures();
        ASSERT_EQ(m_Settings->IsAdminMode(), administrator);
    }
    /// Whether the OK button is enabled once the edit of the name holds the text.
    static bool AcceptsText(UnitWizard* wizard, const char* edit, const QString& text) {
        FillField(wizard, edit, text);
        return wizard->OkButton()->isEnabled();
    }
};

// Insert > Entity/Unit: the value-type boxes of a quantity and a focal point matrix start with no type chosen, so OK
// waits for one; the check of a derived quantity shows the metric of the unit it found as it stands. A table's count
// is read as a number of its type's whole range: a uint32 table may hold more than 2^31 entities.
TEST_F(WizardSecondLookJourneysTest, TheUnitWizardWaitsForAChosenTypeAndShowsTheMetricItFound) {
    StartWithModel(true);
    int quantityType = 0, matrixType = 0;
    bool quantityOkWithoutType = true, matrixOkWithoutType = true;
    QString metric;
    std::vector<std::pair<QString, bool>> uint8Counts, uint32Counts;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<UnitWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::Quantity));
        ClickOn(wizard->OkButton());
        ASSERT_EQ(wizard->CurrentPage(), UnitWizard::UnitType::Quantity);
        // The name moves with the pages and keeps its text.
        Type(wizard->NameEdit(), "Speed");
        quantityType = FieldOf<QComboBox>(wizard, "quantityType")->currentIndex();
        quantityOkWithoutType = wizard->OkButton()->isEnabled();
        ClickOn(FieldOf<QRadioButton>(wizard, "quantityDerived"));
        auto* memo = FieldOf<QPlainTextEdit>(wizard, "quantityExpression");
        memo->setFocus();
        QTest::keyClicks(memo, "/Units/Meter");
        ClickOn(FieldOf<QPushButton>(wizard, "quantityCheck"));
        metric = FieldOf<QLabel>(wizard, "quantityMetric")->text();

        ClickOn(wizard->BackButton());
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::FocalPointMatrix));
        ClickOn(wizard->OkButton());
        ASSERT_EQ(wizard->CurrentPage(), UnitWizard::UnitType::FocalPointMatrix);
        FillField(wizard, "fpmDistance", "2");
        matrixType = FieldOf<QComboBox>(wizard, "fpmType")->currentIndex();
        matrixOkWithoutType = wizard->OkButton()->isEnabled();

        ClickOn(wizard->BackButton());
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::Table));
        ClickOn(wizard->OkButton());
        ASSERT_EQ(wizard->CurrentPage(), UnitWizard::UnitType::Table);
        PickEntry(wizard, "tableType", "uint8");
        for (const char* count : {"0", "1", "255", "256"})
            uint8Counts.emplace_back(count, AcceptsText(wizard, "tableCount", count));
        PickEntry(wizard, "tableType", "uint32");
        for (const char* count : {"0", "2147483648", "4294967294", "4294967295", "4294967296", "-1", "12x"})
            uint32Counts.emplace_back(count, AcceptsText(wizard, "tableCount", count));
        FillField(wizard, "tableCount", "3000000000");
        ASSERT_TRUE(wizard->OkButton()->isEnabled());
        ClickOn(wizard->OkButton());
    });
    ClickItem("Units");
    ChooseMenu({"&Insert", "&Entity/Unit"});
    DrawAll();
    EXPECT_EQ(quantityType, -1);
    EXPECT_FALSE(quantityOkWithoutType);
    EXPECT_EQ(matrixType, -1);
    EXPECT_FALSE(matrixOkWithoutType);
    EXPECT_EQ(metric, "m");
    EXPECT_EQ(uint8Counts,
              (std::vector<std::pair<QString, bool>>{{"0", false}, {"1", true}, {"255", true}, {"256", false}}));
    EXPECT_EQ(uint32Counts, (std::vector<std::pair<QString, bool>>{{"0", false},
                                                                   {"2147483648", true},
                                                                   {"4294967294", true},
                                                                   {"4294967295", false},
                                                                   {"4294967296", false},
                                                                   {"-1", false},
                                                                   {"12x", false}}));
    const KEL_TreeItem* made = Item("Units/Speed");
    ASSERT_TRUE(made) << Failures();
    const KEL_Unit* unit = AsUnit(made);
    ASSERT_TRUE(unit);
    double lower = -1, upper = -1;
    KelSession::Call([&] { KEL_NumericUnit_GetRangeAsFloat64(unit, &lower, &upper); });
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 3000000000.0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The Label link on the General page of a parameter, outside administrator mode: the dialog shows the label to read
// only, with Close and no OK; Enter closes it as OK, and nothing is written and no box appears.
TEST_F(WizardSecondLookJourneysTest, AReadOnlyPropertyClosesOnEnterAsOkAndWritesNothing) {
    StartWithModel(false);
    m_Window->SetDetailPagesVisible(true);
    ClickItem("Data/Note");
    RunIdle();
    QTest::mouseClick(m_Window->Details()->Tabs()->Button(int(TabPages().indexOf(PageKind::General))), Qt::LeftButton);
    RunIdle();
    int result = -1;
    bool readOnly = false, okShown = true;
    QString close, shown;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* property = qobject_cast<EditPropertyDialog*>(dialog);
        ASSERT_TRUE(property);
        QObject::connect(property, &QDialog::finished, [&](int code) { result = code; });
        readOnly = property->Edit()->isReadOnly();
        okShown = property->OkButton()->isVisible();
        close = property->CancelButton()->text();
        shown = property->Edit()->text();
        Type(property->Edit(), "x");
        QTest::keyClick(property->Edit(), Qt::Key_Return);
    });
    ASSERT_TRUE(ClickLink("edit!Label")) << m_Window->Details()->Browser()->toHtml().toStdString();
    RunIdle();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(okShown);
    EXPECT_EQ(close, "Close");
    EXPECT_EQ(shown, "A note");
    EXPECT_EQ(LabelOf(Item("Data/Note")), "A note");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
}

// Insert > External Data Link > ODBC database on an SQLite database, then the table page that follows it: the
// database's table types as tabs, its table and columns, the domain and values units chosen in the pick lists, the
// sort clause through the rows' menu. OK links the table in that order; the saved script links it again.
TEST_F(WizardSecondLookJourneysTest, AnOdbcDatabaseAndItsTableAreLinkedPageByPageAndComeBackFromTheScript) {
    StartWithModel(true);
    const std::string file = m_Folder / "towns.db";
    ExecuteSql("Driver=SQLite3;Database=" + file,
               {"CREATE TABLE Towns (Name VARCHAR(10), Pop DOUBLE, Rank INTEGER)",
                "INSERT INTO Towns VALUES ('b', 20.5, 2), ('a', 10.5, 3), ('c', 20.5, 1)",
                "CREATE VIEW Big AS SELECT Name FROM Towns WHERE Pop > 15"});
    QString databaseReason, tableReason, chosenName;
    QStringList tabs, tables, domains, textUnits, questions;
    auto tableAnswer = [&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ASSERT_EQ(wizard->WizardKind(), SourceDataWizard::Kind::OdbcTable);
        for (int i = 0; i != wizard->TableTypes()->count(); ++i)
            tabs << wizard->TableTypes()->tabText(i).toUpper();
        for (int i = 0; i != wizard->Tables()->count(); ++i)
            tables << wizard->Tables()->item(i)->text();
        chosenName = wizard->NameEdit()->text();
        auto offered = ChooseInPickList("Town");
        ClickOn(wizard->DomainField()->Browse());
        domains = *offered;
        for (auto [column, unit] : {std::pair{"Name", "Text"}, {"Pop", "Meter"}, {"Rank", "Code"}}) {
            ASSERT_TRUE(ClickRow(wizard->Available(), column));
            auto listed = ChooseInPickList(unit);
            ClickOn(wizard->AddButton());
            if (QString(column) == "Name")
                textUnits = *listed;
        }
        AnswerNextDialog([&](QWidget* box) {
            auto* notice = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(notice);
            questions << notice->text();
            ClickOn(notice->buttons().front());
        });
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->isVisible()) << "closed without a sort clause";
        RunRowMenu(wizard->Configured(), "Rank", "Add to sort clause");
        RunRowMenu(wizard->Configured(), "Pop", "Add to sort clause");
        tableReason = wizard->Reason();
        ClickOn(wizard->OkButton());
    };
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(wizard->windowTitle(), "Insert External Datalink");
        ClickOn(wizard->NameEdit());
        Type(wizard->NameEdit(), "db");
        ClickOn(wizard->FileEdit());
        Type(wizard->FileEdit(), QString::fromStdString("Driver=SQLite3;Database=" + file));
        databaseReason = wizard->Reason();
        AnswerNextDialog(tableAnswer);
        // Return ends the entry, which probes the database, and presses the default button.
        QTest::keyClick(wizard->FileEdit(), Qt::Key_Return);
        if (wizard->isVisible())
            ClickOn(wizard->OkButton());
    });
    ClickItem("Data");
    ChooseMenu({"&Insert", "External Data Link", "&ODBC database"});
    DrawAll();
    EXPECT_EQ(databaseReason, "No tables configured");
    EXPECT_EQ(tabs, (QStringList{"TABLE", "VIEW"}));
    EXPECT_EQ(tables, QStringList{"Towns"});
    EXPECT_EQ(chosenName, "Towns");
    EXPECT_EQ(domains, QStringList{"Town"});
    EXPECT_EQ(textUnits, QStringList{"Text"});
    EXPECT_EQ(questions, QStringList{"No sort order was set for the configured attributes."});
    EXPECT_EQ(tableReason, "");
    ASSERT_TRUE(Item("Data/db/Towns")) << Failures();
    EXPECT_EQ(PropertyText(Item("Data/db/Towns"), "SqlString"), "SELECT * FROM \"Towns\" ORDER BY \"Rank\", \"Pop\"");
    EXPECT_EQ(PropertyText(Item("Data/db"), "SyncMode"), "None");
    EXPECT_EQ(ValuesOf("Data/db/Towns/Name", 3), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ValuesOf("Data/db/Towns/Pop", 3), (QStringList{"20.5", "20.5", "10.5"}));

    // The script written by "Save Configuration As" and opened again links the same rows.
    m_FileToSave = Write("cfg/wlSaved.kel", "");
    ChooseMenu({"&File", "Save Configuration As"});
    DrawAll();
    m_FileToOpen = m_FileToSave;
    ChooseMenu({"&File", "Open Configuration File"});
    DrawAll();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(PropertyText(Item("Data/db/Towns"), "SqlString"), "SELECT * FROM \"Towns\" ORDER BY \"Rank\", \"Pop\"");
    EXPECT_EQ(ValuesOf("Data/db/Towns/Name", 3), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ValuesOf("Data/db/Towns/Rank", 3), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table and a column named like words of the query language: the sort clause names them as the database's
// driver quotes them, so that the linked rows come in that order and nothing fails.
TEST_F(WizardSecondLookJourneysTest, ATableAndAColumnNamedLikeWordsOfTheQueryLanguageAreLinkedInTheirOrder) {
    StartWithModel(true);
    const std::string file = m_Folder / "words.db";
    ExecuteSql("Driver=SQLite3;Database=" + file, {"CREATE TABLE \"Group\" (Name VARCHAR(10), \"Order\" INTEGER)",
                                                   "INSERT INTO \"Group\" VALUES ('b', 2), ('a', 3), ('c', 1)"});
    auto tableAnswer = [&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ChooseInPickList("Town");
        ClickOn(wizard->DomainField()->Browse());
        for (auto [column, unit] : {std::pair{"Name", "Text"}, {"Order", "Code"}}) {
            ASSERT_TRUE(ClickRow(wizard->Available(), column));
            ChooseInPickList(unit);
            ClickOn(wizard->AddButton());
        }
        RunRowMenu(wizard->Configured(), "Order", "Add to sort clause");
        ClickOn(wizard->OkButton());
    };
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ClickOn(wizard->NameEdit());
        Type(wizard->NameEdit(), "db");
        ClickOn(wizard->FileEdit());
        Type(wizard->FileEdit(), QString::fromStdString("Driver=SQLite3;Database=" + file));
        AnswerNextDialog(tableAnswer);
        QTest::keyClick(wizard->FileEdit(), Qt::Key_Return);
        if (wizard->isVisible())
            ClickOn(wizard->OkButton());
    });
    ClickItem("Data");
    ChooseMenu({"&Insert", "External Data Link", "&ODBC database"});
    DrawAll();
    ASSERT_TRUE(Item("Data/db/Group")) << Failures();
    EXPECT_EQ(PropertyText(Item("Data/db/Group"), "SqlString"), "SELECT * FROM \"Group\" ORDER BY \"Order\"");
    EXPECT_EQ(ValuesOf("Data/db/Group/Name", 3), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ValuesOf("Data/db/Group/Order", 3), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
