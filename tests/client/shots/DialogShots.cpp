// Pictures of every dialog and wizard page, for a person to look at, in the folder that KEL_SHOTS names (main.cpp
// sets it from the command line). A picture that comes out empty or cannot be written fails the program.
#include "client/wizards/DialogEvents.h"
#include "client/wizards/DialogTest.h"
#include "client/wizards/SourceFiles.h"

#include "client/dialogs/OptionalInfo.h"
#include "client/exports/AsciiGridExport.h"
#include "client/exports/BitmapExport.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace kel::test {
namespace {

// LinkShots and the test look these items up by path, such as Units/Region, geography/World and
// Data/Height, so a renamed item has to be renamed there too.
const char* const ShotModel =
    "container shModel {\n"
    "  container Units { unit<UInt32> Region: nrofrows = 3; unit<Float64> Meter; unit<Int32> Code; unit<String> "
    "Text; }\n"
    "  container geography { unit<DPoint> World; }\n"
    "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
    "  unit<UInt8> Cls: nrofrows = 3 { attribute<UInt32> Color (Cls): DialogType = \"BrushColor\", Expr = "
    "\"UInt32(id(Cls))\"; }\n"
    "  attribute<Cls> Land (Grid): Expr = \"value(UInt8(PointCol(id(Grid))), Cls)\";\n"
    "  container Data { attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 0.5\"; }\n"
    "}\n";

// Adds picture taking to the dialog fixture. GoogleTest makes a new fixture object for each test,
// so the count is that of one test.
class DialogShots : public DialogTest {
protected:
    // GoogleTest calls this also after a failed ASSERT, so the printed count then shows how far
    // the test came.
    void TearDown() override {
        std::printf("%d pictures in %s\n", m_Count, qPrintable(m_Dir));
        DialogTest::TearDown();
    }
    // Shows the widget, renders it into an image and saves that as name.png. The checks are
    // EXPECTs, so one bad picture fails the test without keeping the later ones from being taken.
    // The widget stays open and remains the caller's.
    void Shot(QWidget* w, const QString& name) {
        w->show();
        // Lets pending layout and paint events run first; otherwise the picture could show the
        // widget before it has its final arrangement.
        QCoreApplication::processEvents();
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        const QString path = m_Dir + "/" + name + ".png";
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        ++m_Count;
    }
    void LinkShots();
    // Read when the fixture is constructed, which is inside RUN_ALL_TESTS and so after main has
    // stored the absolute path.
    const QString m_Dir = qEnvironmentVariable("KEL_SHOTS");
    int m_Count = 0;
};

// Takes link-0 to link-4, one for each kind of source, and then a pick list. The wizards live
// until the function returns, and the order matters: the last one works under an item that the one
// before it makes.
void DialogShots::LinkShots() {
    using Kind = SourceDataWizard::Kind;
    auto wizard = [&](Kind kind, const char* parent = "Data") {
        auto link = std::make_unique<SourceDataWizard>(kind, Item(parent), *m_Window->CurrentConfiguration(),
                                                       m_Window->State(), DefaultScratchMaker(m_Window->Root()));
        link->Start();
        link->show();
        return link;
    };
    // Selects a column, names the unit to choose for it and then presses Add; the choice has to be
    // arranged before the click that asks for it.
    auto configure = [](SourceDataWizard& link, const QString& column, const QString& unit) {
        ClickRow(link.Available(), column);
        ChooseInPickList(unit);
        ClickOn(link.AddButton());
    };
    // Comes before the wizards because link-1 opens zones.shp and link-2 the zones.dbf in the same
    // folder.
    WriteZones(m_Folder / "zones.shp");
    auto grid = wizard(Kind::AsciiGrid);
    grid->FileEdit()->setText(
        Write("heights.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n"));
    grid->ValuesField()->SetItem(Item("Units/Meter"));
    Shot(grid.get(), "link-0");
    auto shapes = wizard(Kind::Shapefile);
    shapes->FileEdit()->setText(QString::fromStdString(m_Folder / "zones.shp"));
    shapes->DomainField()->SetItem(Item("Units/Region"));
    shapes->ValuesField()->SetItem(Item("geography/World"));
    Shot(shapes.get(), "link-1");
    auto table = wizard(Kind::Dbf);
    table->PresetName("zonesVAT");
    table->PresetDbfFile(QString::fromStdString(m_Folder / "zones.dbf"));
    table->PresetDomainUnit(Item("Units/Region"));
    configure(*table, "Code", "Code");
    QMenu* key = table->RowMenu(0);
    // Triggers the first entry directly, without popping the menu up. The menu belongs to the
    // caller, hence the delete after it.
    key->actions().front()->trigger();
    delete key;
    Shot(table.get(), "link-2");
    const std::string db = m_Folder / "towns.db";
    // The database needs its table and view before a wizard connects to it.
    ExecuteSql("Driver=SQLite3;Database=" + db,
               {"CREATE TABLE Towns (Name VARCHAR(10), Pop DOUBLE)", "CREATE VIEW Big AS SELECT Name FROM Towns"});
    auto database = wizard(Kind::OdbcDatabase);
    database->NameEdit()->setText("db");
    database->FileEdit()->setText(QString::fromStdString("Driver=SQLite3;Database=" + db));
    // Setting the text of a line edit from code doesn't emit editingFinished, so it is emitted by
    // hand to make the wizard take up the connection string.
    emit database->FileEdit()->editingFinished();
    Shot(database.get(), "link-3");
    // Pressed only after the picture is taken: OK makes Data/db, the parent that the table wizard
    // below looks up.
    ClickOn(database->OkButton());
    auto towns = wizard(Kind::OdbcTable, "Data/db");
    towns->DomainField()->SetItem(Item("Units/Region"));
    configure(*towns, "Name", "Text");
    configure(*towns, "Pop", "Meter");
    Shot(towns.get(), "link-4");
    PickListDialog list;
    list.AddColumn(NameColumn());
    list.AddColumn(NrElementsColumn());
    list.AddColumn(ValueTypeColumn());
    list.AddItems({ItemObject(Item("Units/Region")), ItemObject(Item("Units/Code"))});
    list.SetNewItemHandler([] { return QVariant(); });
    Shot(&list, "pick-list");
}

// One test takes all the pictures, since the dialogs share a single open configuration.
TEST_F(DialogShots, EveryDialogAndPage) {
    ASSERT_TRUE(Open(Write("shModel.kel", ShotModel)));
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    // Has to precede EditDefinition, which is run without an item of its own and works on the
    // current one.
    m_Window->State().SetCurrentItem(Item("Data/Height"));
    m_Settings->SetString(SettingText::HelpFileUrl, "https://example.org/operators.htm");
    // Registered before the command runs, because a modal dialog holds up its caller until it is
    // closed. The handler takes the picture and presses OK, after which Run can return.
    WhenModal<OptionalInfo>([this](OptionalInfo* info) {
        Shot(info, "rule-editor-help");
        ClickOn(info->OkButton());
    });
    m_Window->Commands().Run(Command::EditDefinition);
    Shot(m_Window.get(), "rule-editor");
    ContainerComposer container(Item("Data"), m_Window->State());
    Shot(&container, "insert-container");
    DataItemComposer data(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    Shot(&data, "insert-data-item");
    // The bound is inclusive: the value TypeCount itself gets a picture as well, so there are
    // TypeCount + 1 of them, starting at unit-wizard-0.
    for (int t = 0; t <= UnitWizard::TypeCount; ++t) {
        UnitWizard wizard(*m_Window->CurrentConfiguration(), m_Window->State());
        wizard.SetTargetContainer(Item("Units"));
        wizard.SetStartType(static_cast<UnitWizard::UnitType>(t));
        wizard.Start();
        Shot(&wizard, QStringLiteral("unit-wizard-%1").arg(t));
    }
    AsciiGridExport asc(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State(), *m_Settings,
                        DefaultScratchMaker(m_Window->Root()));
    Shot(&asc, "export-ascii-grid");
    WhenModal<PickListDialog>([this](PickListDialog* list) {
        Shot(list, "export-list");
        // Closes the list again, without which the click on ShowExports wouldn't return.
        list->reject();
    });
    ClickOn(asc.ShowExports());
    // Makes Data/db along the way, so the pictures above come from a model without it and those
    // below from one that has it.
    LinkShots();
    NewCaseWizard cases(Item("Data"), ClientSession(), *m_Window->CurrentConfiguration(), m_Window->State(),
                        *m_Settings);
    Shot(&cases, "new-case-1");
    // Land has values of Cls, the unit whose Color attribute is a BrushColor palette.
    BitmapExport bmp(Item("Land"), nullptr, *m_Window->CurrentConfiguration(), m_Window->State(),
                     DefaultScratchMaker(m_Window->Root()), nullptr, "Export Bitmap");
    Shot(&bmp, "export-bitmap");
}

} // namespace
} // namespace kel::test
