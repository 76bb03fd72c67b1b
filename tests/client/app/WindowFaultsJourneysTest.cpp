// Windows that told of success, or showed values, where the work behind them failed: each journey drives the window
// as a modeller does and checks what it says and what the model holds afterwards.
#include "MapJourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/wizards/UnitWizard.h"

#include <functional>

namespace kel::test {
namespace {

// clang-format off
const char* const FaultsModel = R"kel(container wfModel {
  container Units { unit<UInt32> Region: nrofrows = 3; }
  container Heights: StorageName = "%projDir%/data/heights.asc", StorageReadOnly = "True" {
    unit<SPoint> Cells;
    attribute<Float32> GridData (Cells);
  }
}
)kel";

const char* const FailedColumnsModel = R"kel(container wfColumns {
  unit<UInt32> Region: nrofrows = 4;
  container Data {
    attribute<Float64> Fine (Region): Expr = "Float64(id(Region))";
    attribute<Float64> Missing (Region): StorageName = "%projDir%/data/missing.dbf";
    attribute<Float64> Twice (Region): Expr = "Missing * 2.0";
    attribute<Float64> Pop (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0", IntegrityCheck = "Pop < 30.0";
  }
}
)kel";
// clang-format on

class WindowFaultsJourneysTest : public MapJourneyTest {
protected:
    // Some journeys expect the failures that the window tells: the log's errors are theirs to check.
    WindowFaultsJourneysTest() : MapJourneyTest(c_WordsOnly) {}

    void Start() {
        Write("data/heights.asc",
              "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n4 5 6\n");
        ASSERT_TRUE(OpenMapWorkbench("cfg/wfModel.kel", FaultsModel, 1)) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
};

// Insert > Entity/Unit in a container read from a file that is only read: the range that the page asks for cannot
// be given to a unit there. The wizard says why and stays open, and no unit without its range is left in the tree;
// Cancel then closes it.
TEST_F(WindowFaultsJourneysTest, AUnitWizardWhoseRangeIsRefusedSaysWhyAndStaysOpen) {
    Start();
    using T = UnitWizard::UnitType;
    const struct {
        const char* what;
        T type;
        std::function<void(UnitWizard*)> fill;
    } cases[] = {
        {"table base unit", T::Table,
         [](UnitWizard* w) {
             PickEntry(w, "tableType", "uint32");
             FillField(w, "tableCount", "5");
         }},
        {"grid base unit", T::Grid,
         [](UnitWizard* w) {
             FillField(w, "gridTopLeftX", "0");
             FillField(w, "gridTopLeftY", "0");
             FillField(w, "gridBottomRightX", "4");
             FillField(w, "gridBottomRightY", "3");
         }},
        {"point unit", T::Point,
         [](UnitWizard* w) {
             PickEntry(w, "pointType", "dpoint");
             FillField(w, "pointTopLeftX", "0");
             FillField(w, "pointTopLeftY", "0");
             FillField(w, "pointBottomRightX", "10");
             FillField(w, "pointBottomRightY", "10");
         }},
        {"code unit", T::Code,
         [](UnitWizard* w) {
             PickEntry(w, "codeType", "int16");
             FillField(w, "codeFrom", "1");
             FillField(w, "codeTo", "9");
         }},
        {"focal point matrix", T::FocalPointMatrix,
         [](UnitWizard* w) {
             FillField(w, "fpmDistance", "2");
             PickEntry(w, "fpmType", "float32");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool openAfterOk = false;
        int errorsAfterOk = -1;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* wizard = qobject_cast<UnitWizard*>(dialog);
            ASSERT_TRUE(wizard) << dialog->metaObject()->className();
            ClickOn(wizard->TypeButton(c.type));
            ClickOn(wizard->OkButton());
            ASSERT_EQ(wizard->CurrentPage(), c.type);
            Type(wizard->NameEdit(), "Made");
            c.fill(wizard);
            ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
            ClickOn(wizard->OkButton());
            openAfterOk = wizard->isVisible();
            errorsAfterOk = int(m_Errors.size());
            QTest::mouseClick(ButtonOf(wizard, "Cancel"), Qt::LeftButton);
        });
        ClickItem("Heights");
        ChooseMenu({"&Insert", "&Entity/Unit"});
        DrawAll();
        EXPECT_TRUE(openAfterOk) << "OK closed the wizard as if the unit were made";
        EXPECT_EQ(errorsAfterOk, 1) << Failures();
        EXPECT_TRUE(!m_Errors.isEmpty() && m_Errors.front().contains("Range")) << Failures();
        EXPECT_FALSE(Item("Heights/Made")) << "a unit without its range is left";
        m_Errors.clear();
        // The log holds the one refusal, as the library reported it.
        const std::string logged = m_Complaints.Take();
        EXPECT_NE(logged.find("Illegal attempt to change the Range"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Exception"), logged.rfind("Exception")) << logged;
    }
}

// A table of items that failed, one because its file is missing, one because its source is, one at its integrity
// check after its values were there: their cells are red and hold no text, the reason is in the column's menu, and
// F2 on such a cell starts no edit from values that are not there. The good column shows its values.
TEST_F(WindowFaultsJourneysTest, TheCellsOfFailedColumnsShowTheFailureAndNoValues) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/wfColumns.kel", FailedColumnsModel)) << Failures();
    KelControl* table = OpenTableOf("Data");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* fine = ColumnNamed(table, "Fine");
    ASSERT_TRUE(fine);
    EXPECT_EQ(CellTexts(*fine, 4), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(RedRows(table, *fine, 4), 0);
    const struct {
        const char* name;
        const char* reason;
    } failed[] = {{"Missing", "does not exist"}, {"Twice", "does not exist"}, {"Pop", "fail the test of Pop < 30.0"}};
    for (const auto& f : failed) {
        SCOPED_TRACE(f.name);
        DataItemColumn* column = ColumnNamed(table, f.name);
        ASSERT_TRUE(column);
        EXPECT_EQ(RedRows(table, *column, 4), 4);
        EXPECT_EQ(CellTexts(*column, 4), QStringList({"", "", "", ""}));
        const QStringList menu = MenuEntriesAt(table, column->CellRect(1).center());
        EXPECT_FALSE(menu.filter(f.reason).isEmpty()) << menu.join('|').toStdString();
        QTest::mouseClick(table, Qt::LeftButton, {}, column->CellRect(1).center());
        QTest::keyClick(table, Qt::Key_F2);
        DrawAll();
        EXPECT_EQ(EditedText(table), "");
        QTest::keyClick(table, Qt::Key_Escape);
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    const std::string logged = m_Complaints.Take();
    EXPECT_EQ(logged.find("Exception"), std::string::npos) << logged;
}

} // namespace
} // namespace kel::test
