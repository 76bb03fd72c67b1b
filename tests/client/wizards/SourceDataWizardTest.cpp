// The source-data wizard on real files: an ASCII grid, a shapefile with its dBase table, and an SQLite database
// through ODBC. Fields are filled with key presses and items chosen in the pick lists with clicks.
#include "client/wizards/SourceDataWizard.h"
#include "DialogEvents.h"
#include "DialogTest.h"
#include "SourceFiles.h"
#include "client/app/ItemHelpers.h"
#include "client/exports/AsciiGridExport.h"
#include "client/wizards/UnitWizard.h"
#include "tree/api/StorageManager.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

namespace kel::test {
namespace {

// The units differ in size or type so that a pick list can be checked for what it leaves out.
// Small has the 2 rows and 3 columns of the test grids, Other has 3 by 3; Zone has the three rows
// of the shapefile and of the table; World has floating-point coordinates, Cells has integers.
// Broken has a rule that cannot be calculated and must not turn up among the units offered. Loc
// places town t in row 1, column t of Small.
const char* const LinkModel =
    "container sdModel {\n"
    "  container Units {\n"
    "    unit<Float64> Height; unit<UInt32> Town: nrofrows = 2; unit<UInt32> Zone: nrofrows = 3;\n"
    "    unit<UInt32> Four: nrofrows = 4; unit<Int32> Code; unit<String> Text;\n"
    "    unit<UInt32> Broken: Expr = \"subset(nosuch)\";\n"
    "  }\n"
    "  container geography {\n"
    "    unit<SPoint> Small: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
    "    unit<SPoint> Other: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(3)))\";\n"
    "    unit<DPoint> World; unit<IPoint> Cells;\n"
    "  }\n"
    "  attribute<geography/Small> Loc (Units/Town): Expr = \"point(Int16(1), Int16(id(Units/Town)), "
    "geography/Small)\";\n"
    "  container Data { unit<UInt32> taken_attr: nrofrows = 1; }\n"
    "}\n";

class SourceDataWizardTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(Open(Write("sdModel.kel", LinkModel))) << (m_Errors + m_Messages).join('\n').toStdString();
        // The grids and the relation are brought up to date here, before a wizard compares their
        // sizes with that of a file.
        for (const char* path : {"geography/Small", "geography/Other", "Loc"})
            KelSession::Call([&] { KEL_TreeItem_Update(Item(path)); });
    }
    // The caller owns the wizard. Start runs before show, and the presets of a test come after
    // both. The parent is the item under which the link is made, so it must exist in the model.
    std::unique_ptr<SourceDataWizard> Wizard(SourceDataWizard::Kind kind, const char* parent = "Data") {
        auto wizard = std::make_unique<SourceDataWizard>(kind, Item(parent), *m_Window->CurrentConfiguration(),
                                                         m_Window->State(), DefaultScratchMaker(m_Window->Root()));
        wizard->Start();
        wizard->show();
        return wizard;
    }
    /// Chooses the item in the field's pick list; answers what the list offered.
    static QStringList Choose(PickField* field, const QString& name, int column = 0) {
        // The choice must be arranged before the click that opens the list. What the list offered
        // is collected while it is open, so it is read only after the click has returned.
        auto listed = ChooseInPickList(name, column);
        ClickOn(field->Browse());
        return *listed;
    }
    /// Configures the available column with the values unit through ">".
    static void Configure(SourceDataWizard& wizard, const QString& column, const QString& unit) {
        // The button works on the selected row, so the column is clicked first. A column that is
        // not in the list, for instance because it was configured before, ends the helper here.
        ASSERT_TRUE(ClickRow(wizard.Available(), column));
        // Adding a column opens the list of values units, so the answer is prepared before the
        // button is clicked.
        auto listed = ChooseInPickList(unit);
        ClickOn(wizard.AddButton());
    }
    /// Runs the entry of the configured row's menu.
    static void RunRowMenu(SourceDataWizard& wizard, int row, const QString& entry) {
        QMenu* menu = wizard.RowMenu(row);
        ASSERT_TRUE(menu);
        bool found = false;
        // An entry counts as found only when it is enabled, so a disabled entry fails the test
        // just as a missing one does.
        for (QAction* action : menu->actions())
            if (action->text() == entry && action->isEnabled()) {
                action->trigger();
                found = true;
            }
        // The menu is handed over to the caller. It is deleted after the loop, since its actions
        // are still being visited there.
        delete menu;
        EXPECT_TRUE(found) << entry.toStdString();
    }
    // Gives an empty text for an item without a storage manager.
    QString Storage(const KEL_TreeItem* item) {
        const KEL_StorageManager* manager = KelSession::Call([&] { return KEL_TreeItem_GetStorageManager(item); });
        return manager ? QString::fromUtf8(KelSession::Call([&] { return KEL_StorageManager_GetName(manager); }))
                       : QString();
    }
};

TEST_F(SourceDataWizardTest, AnAsciiGridIsLinkedOverAUnitOfItsSizeWithAnAttribute) {
    const QString file = Write("heights.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                              "NODATA_value -9999\n1 2 3\n4 5 6\n");
    auto wizard = Wizard(SourceDataWizard::Kind::AsciiGrid);
    EXPECT_EQ(wizard->windowTitle(), "Insert External Datalink");
    // Reason names one obstacle at a time. As the test fills the fields, it moves from the name to
    // the domain unit, the values unit and the attribute, and the OK button opens when none is
    // left.
    EXPECT_EQ(wizard->Reason(), "no name");
    // The size of the grid is not known before a file is given, so there is nothing yet to match
    // domain units against.
    EXPECT_FALSE(wizard->DomainField()->isEnabled());
    Type(wizard->FileEdit(), file);
    EXPECT_EQ(wizard->NameEdit()->text(), "heights");
    EXPECT_EQ(wizard->Reason(), "Invalid Domain Unit");
    // Only the grid of the file's size is offered.
    EXPECT_EQ(Choose(wizard->DomainField(), "/geography/Small"), QStringList{"/geography/Small"});
    // The field shows the short name and keeps the full path in its tooltip, which tells units of
    // the same name apart.
    EXPECT_EQ(wizard->DomainField()->Edit()->text(), "Small");
    EXPECT_EQ(wizard->DomainField()->Edit()->toolTip(), "/geography/Small");
    EXPECT_EQ(wizard->Reason(), "Invalid Values Unit");
    EXPECT_EQ(wizard->OkButton()->toolTip(), "Invalid Values Unit");
    Choose(wizard->ValuesField(), "Height");
    ClickOn(wizard->UseAttribute());
    EXPECT_EQ(wizard->Reason(), "Invalid attribute");
    Choose(wizard->AttributeField(), "Loc");
    ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->Reason().toStdString();
    ClickOn(wizard->OkButton());
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    ASSERT_EQ(wizard->Result(), Item("Data/heights"));

    const KEL_TreeItem* grid = Item("Data/heights/GridData");
    EXPECT_EQ(Calculate(grid), "");
    // Cells are numbered row by row with three to a row, so cell 4 is row 1, column 1 of the file,
    // which holds 5.
    EXPECT_EQ(ValueAsText(AsDataItem(grid), 4), "5");
    const KEL_TreeItem* attr = Item("Data/heights_attr");
    EXPECT_EQ(Calculate(attr), "");
    // Town 1 lies at row 1, column 1 of Small by Loc, the same cell 4, so the attribute also gives
    // 5.
    EXPECT_EQ(ValueAsText(AsDataItem(attr), 1), "5");
}

TEST_F(SourceDataWizardTest, AnAttributeNameThatIsTakenIsTheReasonAndTheLinkIsMadeWithoutTheAttribute) {
    // The grid's attribute goes beside it under "<name>_attr"; a unit holds that name here. The library would take
    // such an item over, so the wizard refuses the name before anything is made.
    const QString file = Write("taken.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                            "NODATA_value -9999\n1 2 3\n4 5 6\n");
    auto wizard = Wizard(SourceDataWizard::Kind::AsciiGrid);
    Type(wizard->FileEdit(), file);
    EXPECT_EQ(wizard->NameEdit()->text(), "taken");
    Choose(wizard->DomainField(), "/geography/Small");
    Choose(wizard->ValuesField(), "Height");
    ClickOn(wizard->UseAttribute());
    Choose(wizard->AttributeField(), "Loc");
    EXPECT_EQ(wizard->Reason(), "\"taken_attr\" already exists");
    EXPECT_FALSE(wizard->OkButton()->isEnabled());
    // A click on the disabled button must have no effect: the dialog stays open, no grid item is
    // made, and the unit that holds the name is still a unit.
    ClickOn(wizard->OkButton());
    EXPECT_NE(wizard->result(), QDialog::Accepted);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(FindSubItem(Item("Data"), QStringLiteral("taken")), nullptr);
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_AsAbstrUnit(Item("Data/taken_attr")) != nullptr; }));

    // Without the attribute the same link is made.
    ClickOn(wizard->UseAttribute());
    // The attribute was switched off by a second click on its box, so the taken name no longer
    // matters and the button is open again.
    ClickOn(wizard->OkButton());
    EXPECT_EQ(wizard->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(wizard->Result(), Item("Data/taken"));
}

TEST_F(SourceDataWizardTest, AMissingFileIsTheReason) {
    auto wizard = Wizard(SourceDataWizard::Kind::AsciiGrid);
    // The name is filled in first, because a missing name would be given as the reason before the
    // missing file.
    wizard->NameEdit()->setText("grid");
    wizard->FileEdit()->setText("/no/such.asc");
    EXPECT_EQ(wizard->Reason(), "\"/no/such.asc\" does not exist");
    EXPECT_FALSE(wizard->OkButton()->isEnabled());
}

TEST_F(SourceDataWizardTest, AShapefileOffersUnitsOfItsSizeAndPolygonsOverFloatingPoints) {
    WriteZones(m_Folder / "zones.shp");
    auto wizard = Wizard(SourceDataWizard::Kind::Shapefile);
    EXPECT_FALSE(wizard->DomainField()->isEnabled());
    Type(wizard->FileEdit(), QString::fromStdString(m_Folder / "zones.shp"));
    // The number of shapes could be read from the file, so no message came up and the domain field
    // opened.
    EXPECT_TRUE(m_Questions.isEmpty()) << m_Questions.join('\n').toStdString();
    ASSERT_TRUE(wizard->DomainField()->isEnabled());
    EXPECT_EQ(wizard->NameEdit()->text(), "zones");
    // Three shapes: only the unit of three rows fits; polygons need floating-point coordinates.
    EXPECT_EQ(Choose(wizard->DomainField(), "Zone"), QStringList{"Zone"});
    EXPECT_EQ(Choose(wizard->ValuesField(), "World"), QStringList{"World"});
    ClickOn(wizard->OkButton());
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    const KEL_TreeItem* shapes = Item("Data/zones/PolyData");
    ASSERT_TRUE(shapes);
    // Polygons, which the shapefile reader can fill, and the domain shows them on a map.
    EXPECT_EQ(KelSession::Call([&] { return KEL_DataItem_GetValueComposition(AsDataItem(shapes)); }), 1u);
    // Names are tokens, spelt as they were first met in the process.
    EXPECT_EQ(PropertyText(Item("Units/Zone"), "DialogData").toLower(), "/data/zones/polydata");
    EXPECT_EQ(Calculate(shapes), "");
    // Only the start of the text is compared: the second shape has five points, the first of them
    // {0, 1}.
    EXPECT_EQ(ValueAsText(AsDataItem(shapes), 1).left(12), "{5: {0, 1} {");

    // The unit now shows those shapes: choosing it again is questioned, and "No" keeps the list open.
    auto again = Wizard(SourceDataWizard::Kind::Shapefile);
    Type(again->FileEdit(), QString::fromStdString(m_Folder / "zones.shp"));
    // The reply is set before the choice, because the question comes up while the list is being
    // used.
    m_Reply = QMessageBox::No;
    Choose(again->DomainField(), "Zone");
    // Taking value(0) gives an empty text when no question was asked, so the comparison fails
    // without reading past the end of the list.
    EXPECT_EQ(m_Questions.value(0).left(69), "You have selected a unit that already has it's DialogData property or");
    EXPECT_EQ(again->DomainField()->Item(), nullptr);
}

TEST_F(SourceDataWizardTest, AShapefileWithoutShapesLeavesTheUnitsClosed) {
    Write("broken.shp", "not a shapefile");
    auto wizard = Wizard(SourceDataWizard::Kind::Shapefile);
    Type(wizard->FileEdit(), QString::fromStdString(m_Folder / "broken.shp"));
    EXPECT_TRUE(m_Questions.contains("Unable to determine the number of elements in the shapefile."))
        << m_Questions.join('\n').toStdString();
    // Without a number of elements no unit can be matched, so both fields stay closed.
    EXPECT_FALSE(wizard->DomainField()->isEnabled());
    EXPECT_FALSE(wizard->ValuesField()->isEnabled());
}

TEST_F(SourceDataWizardTest, ATableOfAShapefileNeedsAKeyAndConfiguresItsColumns) {
    WriteZones(m_Folder / "zones.shp");
    auto wizard = Wizard(SourceDataWizard::Kind::Dbf);
    // Name, file and domain are given by the caller here, and the buttons for choosing another
    // file or domain are hidden.
    wizard->PresetName("zonesVAT");
    wizard->PresetDbfFile(QString::fromStdString(m_Folder / "zones.dbf"));
    wizard->PresetDomainUnit(Item("Units/Zone"));
    EXPECT_FALSE(wizard->FileButton()->isVisible());
    EXPECT_FALSE(wizard->DomainField()->Browse()->isVisible());
    ASSERT_EQ(wizard->Available()->topLevelItemCount(), 2);
    EXPECT_EQ(wizard->Available()->topLevelItem(0)->text(0).toLower(), "code");
    EXPECT_EQ(wizard->Reason(), "No columns configured as items");
    Configure(*wizard, "Code", "Code");
    Configure(*wizard, "Name", "Text");
    // A configured column moves from one list to the other, so the available list is empty once
    // both are set up. In the configured list, column 2 shows the values unit and column 3 whether
    // the row is the key.
    EXPECT_EQ(wizard->Available()->topLevelItemCount(), 0);
    ASSERT_EQ(wizard->Configured()->topLevelItemCount(), 2);
    EXPECT_EQ(wizard->Configured()->topLevelItem(1)->text(2), "Text");
    EXPECT_EQ(wizard->Configured()->topLevelItem(1)->text(3), "No");
    // Without a key nothing is made.
    ClickOn(wizard->OkButton());
    // The missing key is reported only when OK is clicked. The wizard stays usable afterwards, and
    // the same one is completed below.
    EXPECT_TRUE(m_Questions.contains("No key was set for the configured attributes."));
    EXPECT_FALSE(Item("Data/zonesVAT"));
    // "<" puts a column back with its own type.
    ASSERT_TRUE(ClickRow(wizard->Configured(), "Name"));
    ClickOn(wizard->RemoveButton());
    ASSERT_EQ(wizard->Available()->topLevelItemCount(), 1);
    EXPECT_EQ(wizard->Available()->topLevelItem(0)->text(1), "string");
    // With Name put back, Code is the only configured column and stands in row 0.
    RunRowMenu(*wizard, 0, "Set as key");
    EXPECT_EQ(wizard->Configured()->topLevelItem(0)->text(3), "Yes");
    ClickOn(wizard->OkButton());
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(wizard->KeyItem(), Item("Data/zonesVAT/Code"));
    EXPECT_EQ(Calculate(Item("Data/zonesVAT/Code")), "");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Data/zonesVAT/Code")), 2), "30");
}

TEST_F(SourceDataWizardTest, ADatabaseKeepsItsPasswordOutOfTheStorageNameAndLinksATableWithASortClause) {
    const std::string file = m_Folder / "towns.db";
    // The rows are inserted out of order, and b and c share the Pop of 20.5, so only a second sort
    // column settles their order. The view gives the database a second type of table.
    ExecuteSql("Driver=SQLite3;Database=" + file,
               {"CREATE TABLE Towns (Name VARCHAR(10), Pop DOUBLE, Rank INTEGER)",
                "INSERT INTO Towns VALUES ('b', 20.5, 2), ('a', 10.5, 3), ('c', 20.5, 1)",
                "CREATE VIEW Big AS SELECT Name FROM Towns WHERE Pop > 15"});
    auto wizard = Wizard(SourceDataWizard::Kind::OdbcDatabase);
    EXPECT_EQ(wizard->Reason(), "no name");
    Type(wizard->NameEdit(), "db");
    EXPECT_EQ(wizard->Reason(), "No tables configured");
    const QString text = QString::fromStdString("Driver=SQLite3;Database=" + file + ";UID=me;PWD=se'cr");
    Type(wizard->FileEdit(), text);
    EXPECT_EQ(wizard->Reason(), "No tables configured");
    // Return ends the entry: the database is probed, and Return then also presses "&Ok".
    Key(wizard->FileEdit(), Qt::Key_Return);
    // Return may already have accepted and closed the wizard, so OK is clicked only while it is
    // still shown.
    if (wizard->isVisible())
        ClickOn(wizard->OkButton());
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    const KEL_TreeItem* db = Item("Data/db");
    ASSERT_TRUE(db);
    // User name and password are taken out of the connection text and kept as properties of their
    // own. The apostrophe in the password has to come through unchanged.
    EXPECT_EQ(PropertyText(db, "UserName"), "me");
    EXPECT_EQ(PropertyText(db, "Password"), "se'cr");
    EXPECT_EQ(Storage(db).indexOf("se'cr"), -1) << Storage(db).toStdString();
    EXPECT_EQ(Storage(db).indexOf("UID"), -1) << Storage(db).toStdString();

    // A table of the database: its tables by type, its columns, and the order of the rows.
    auto table = Wizard(SourceDataWizard::Kind::OdbcTable, "Data/db");
    ASSERT_EQ(table->TableTypes()->count(), 2) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(table->TableTypes()->tabText(0).toUpper(), "TABLE");
    EXPECT_EQ(table->TableTypes()->tabText(1).toUpper(), "VIEW");
    // The list shows the tables of the current tab only: Towns is there, and the view Big belongs
    // to the other tab.
    ASSERT_EQ(table->Tables()->count(), 1);
    EXPECT_EQ(table->NameEdit()->text().toLower(), "towns");
    EXPECT_EQ(table->Available()->topLevelItemCount(), 3);
    EXPECT_EQ(Choose(table->DomainField(), "Zone"), QStringList{"Zone"});
    Configure(*table, "Name", "Text");
    Configure(*table, "Pop", "Height");
    Configure(*table, "Rank", "Code");
    ClickOn(table->OkButton());
    EXPECT_TRUE(m_Questions.contains("No sort order was set for the configured attributes."));
    // The menu rows are Name 0, Pop 1 and Rank 2. Adding Rank, Pop and Name gives them the
    // positions 1, 2 and 3; moving Pop backward makes Name 2 and Pop 3.
    RunRowMenu(*table, 2, "Add to sort clause");
    RunRowMenu(*table, 1, "Add to sort clause");
    RunRowMenu(*table, 0, "Add to sort clause");
    RunRowMenu(*table, 1, "Move backward in sort clause");
    EXPECT_EQ(table->Configured()->topLevelItem(0)->text(3), "2");
    RunRowMenu(*table, 0, "Remove from sort clause");
    EXPECT_EQ(table->Configured()->topLevelItem(0)->text(3), "-");
    // Taking out a column closes the gap behind it: Pop goes from 3 to 2, while Rank stays 1.
    EXPECT_EQ(table->Configured()->topLevelItem(1)->text(3), "2");
    EXPECT_EQ(table->Configured()->topLevelItem(2)->text(3), "1");
    // Moving Pop forward exchanges it with Rank, so the clause becomes Pop, Rank.
    RunRowMenu(*table, 1, "Move forward in sort clause");
    ClickOn(table->OkButton());
    ASSERT_EQ(table->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(PropertyText(Item("Data/db/Towns"), "SqlString").toLower(),
              "select * from \"towns\" order by \"pop\", \"rank\"");
    const KEL_TreeItem* names = Item("Data/db/Towns/Name");
    EXPECT_EQ(Calculate(names), "");
    // The rows follow the sort clause: a has the lowest Pop, 10.5; c and b both have 20.5, and c
    // comes first with Rank 1 against 2.
    EXPECT_EQ((QStringList{ValueAsText(AsDataItem(names), 0), ValueAsText(AsDataItem(names), 1),
                           ValueAsText(AsDataItem(names), 2)}),
              (QStringList{"a", "c", "b"}));
}

} // namespace
} // namespace kel::test
