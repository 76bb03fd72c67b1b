// The modeller's journeys through the menus and the real dialogs: a model built by dialogs only, saved under a
// new name and calculating after the reload; and the exports, read back by GDAL while the program still runs.
#include "DialogEvents.h"
#include "DialogTest.h"
#include "SourceFiles.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/OptionalInfo.h"
#include "client/exports/AsciiGridExport.h"
#include "client/exports/BitmapExport.h"
#include "client/pages/DetailPanel.h"
#include "client/pages/ItemPages.h"
#include "client/pages/PageTabs.h"
#include "client/tree/ItemTreeModel.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gdal.h>

namespace kel::test {
namespace {

using T = UnitWizard::UnitType;

const char* const StartModel =
    "container bmj {\n"
    "  container Units { unit<UInt32> Region: nrofrows = 3; unit<Int32> Code; }\n"
    "  container geography { unit<DPoint> World; }\n"
    "  container Data { attribute<Bool> Chosen (Units/Region): Expr = \"id(Units/Region) > 0\"; }\n"
    "  container Work;\n"
    "}\n";

class WizardJourneyTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_Settings->SetStatus(StatusFlag::AdminMode, true);
    }
    void Select(const char* path) {
        m_Window->State().SetCurrentItem(Item(path));
        ASSERT_EQ(m_Window->State().CurrentItem(), Item(path)) << path;
    }
    /// Runs the command as its menu entry does, the dialogs answered by the actions already waiting.
    void Run(Command command) {
        m_Window->Commands().UpdateStates();
        ASSERT_TRUE(m_Window->Commands().Run(command)) << int(command);
    }
    /// The unit wizard on the kind's page with the name.
    static void UnitPage(UnitWizard* wizard, T type, const QString& name) {
        ClickOn(wizard->TypeButton(type));
        ClickOn(wizard->OkButton());
        ASSERT_EQ(wizard->CurrentPage(), type);
        Type(wizard->NameEdit(), name);
    }
    /// The view of the one window that is open.
    KelControl* OnlyView() {
        const std::vector<PrimaryDataViewer*> windows = m_Window->Workspace().Views().Windows();
        EXPECT_EQ(windows.size(), 1u) << m_Errors.join('\n').toStdString();
        auto* view = windows.size() == 1 ? qobject_cast<KelControl*>(windows.front()->Frame()) : nullptr;
        return view && view->View() ? view : nullptr;
    }
    void InsertUnit(const std::function<void(UnitWizard*)>& fill) {
        Select("Units");
        WhenModal<UnitWizard>([fill](UnitWizard* wizard) {
            fill(wizard);
            EXPECT_TRUE(wizard->OkButton()->isEnabled());
            ClickOn(wizard->OkButton());
            if (wizard->isVisible())
                wizard->reject();
        });
        Run(Command::InsertUnit);
    }
};

TEST_F(WizardJourneyTest, AModelBuiltByDialogsIsSavedUnderANewNameAndCalculates) {
    const QString original = Write("bmj.kel", StartModel);
    WriteZones(m_Folder / "zones.shp");
    ASSERT_TRUE(Open(original)) << (m_Errors + m_Messages).join('\n').toStdString();
    KelSession::Call([&] { KEL_TreeItem_Update(Item("Data/Chosen")); });

    // Insert > Container.
    Select("Work");
    WhenModal<ContainerComposer>([](ContainerComposer* dialog) {
        Type(dialog->NameEdit(), "Parts");
        ClickOn(dialog->CreateButton());
        ClickOn(dialog->CloseButton());
    });
    Run(Command::InsertContainer);
    ASSERT_TRUE(Item("Work/Parts"));

    // Insert > Entity/Unit: a quantity base unit, a subset, a gridset and a focal point matrix.
    InsertUnit([](UnitWizard* w) {
        UnitPage(w, T::Quantity, "Meter");
        PickEntry(w, "quantityType", "float32");
    });
    InsertUnit([](UnitWizard* w) {
        UnitPage(w, T::Table, "Picked");
        ClickOn(FieldOf<QRadioButton>(w, "tableStyle1"));
        PickIn(w, "subsetSource", "/Units/Region");
        PickIn(w, "subsetFilter", "/Data/Chosen");
    });
    InsertUnit([](UnitWizard* w) {
        UnitPage(w, T::Grid, "Cells");
        ClickOn(FieldOf<QRadioButton>(w, "gridSet"));
        PickEntry(w, "gridReference", "World");
        for (auto [field, text] : {std::pair{"gridScaleX", "10"},
                                   {"gridScaleY", "-10"},
                                   {"gridOriginX", "0"},
                                   {"gridOriginY", "100"},
                                   {"gridSetTopLeftX", "0"},
                                   {"gridSetTopLeftY", "0"},
                                   {"gridSetBottomRightX", "4"},
                                   {"gridSetBottomRightY", "3"}})
            FillField(w, field, text);
    });
    InsertUnit([](UnitWizard* w) {
        UnitPage(w, T::FocalPointMatrix, "Fpm");
        FillField(w, "fpmDistance", "2");
        PickEntry(w, "fpmType", "float64");
    });
    for (const char* path : {"Units/Meter", "Units/Picked", "Units/Cells", "Units/Fpm/RelWeight"})
        ASSERT_TRUE(Item(path)) << path << m_Errors.join('\n').toStdString();

    // Insert > Data Item: a parameter.
    Select("Work/Parts");
    WhenModal<DataItemComposer>([](DataItemComposer* dialog) {
        ClickOn(dialog->ParameterButton());
        EXPECT_TRUE(ClickRow(dialog->ValuesList()->View(), "/Units/Meter"));
        Type(dialog->DataEdit(), "3");
        Type(dialog->NameEdit(), "Len");
        ClickOn(dialog->CreateButton());
        ClickOn(dialog->CloseButton());
    });
    Run(Command::InsertDataItem);
    ASSERT_TRUE(Item("Work/Parts/Len"));

    // Insert > External Data Link > Shapefile, with a new domain unit, then its table with a key.
    Select("Work");
    const QString shapes = QString::fromStdString(m_Folder / "zones.shp");
    WhenModal<SourceDataWizard>([shapes](SourceDataWizard* wizard) {
        Type(wizard->FileEdit(), shapes);
        WhenModal<PickListDialog>([](PickListDialog* list) {
            WhenModal<UnitWizard>([](UnitWizard* unit) {
                // The table page, with the number of shapes.
                EXPECT_EQ(unit->CurrentPage(), T::Table);
                EXPECT_EQ(FieldOf<QLineEdit>(unit, "tableCount")->text(), "3");
                Type(unit->NameEdit(), "Zone");
                ClickOn(unit->OkButton());
            });
            ClickOn(list->NewButton());
            ClickOn(list->OkButton());
        });
        ClickOn(wizard->DomainField()->Browse());
        EXPECT_EQ(wizard->DomainField()->Edit()->text(), "Zone");
        ChooseInPickList("World");
        ClickOn(wizard->ValuesField()->Browse());
        WhenModal<SourceDataWizard>(
            [](SourceDataWizard* table) {
                // (A name is spelled as the program first met it, also in a configuration opened before.)
                EXPECT_EQ(table->NameEdit()->text().toLower(), "zonesvat");
                ASSERT_TRUE(ClickRow(table->Available(), "Code"));
                ChooseInPickList("Code");
                ClickOn(table->AddButton());
                QMenu* menu = table->RowMenu(0);
                menu->actions().front()->trigger();
                delete menu;
                ClickOn(table->OkButton());
            },
            std::function<bool(SourceDataWizard*)>(
                [](SourceDataWizard* w) { return w->WizardKind() == SourceDataWizard::Kind::Dbf; }));
        ClickOn(wizard->OkButton());
    });
    Run(Command::LinkShapefile);
    ASSERT_TRUE(Item("Work/zones/PolyData")) << m_Errors.join('\n').toStdString();
    ASSERT_TRUE(Item("Work/zonesVAT/Code")) << m_Errors.join('\n').toStdString();
    const KEL_TreeItem* key = Item("Units/Zone/ExternalKeyData");
    ASSERT_TRUE(key);
    EXPECT_EQ(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(key); })).toLower(),
              "/work/zonesvat/code");

    // View > Map on a column of the table.
    Select("Work/zonesVAT/Code");
    Run(Command::MapView);
    RunIdle();
    EXPECT_EQ(m_Window->MdiArea()->subWindowList().size(), 1) << m_Errors.join('\n').toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();

    // File > Save Configuration As: the original is refused, a new name reloads.
    const QString copy = QString::fromStdString(m_Folder / "built.kel");
    QStringList answers{original, copy};
    MainWindow::Dialogs dialogs;
    dialogs.saveFile = [&](const QString&, const QString&) {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    dialogs.confirm = [](const QString&) { return true; };
    m_Window->SetDialogs(dialogs);
    emit m_Window->FileMenu()->aboutToShow();
    m_Window->MenuAction("SaveAs")->trigger();
    EXPECT_TRUE(m_Messages.contains("Cannot save to the protected original project configuration."))
        << m_Messages.join('\n').toStdString();
    ASSERT_TRUE(answers.isEmpty());
    ASSERT_TRUE(Item("Work/Parts/Len")) << "not reloaded";
    for (const char* path : {"Units/Meter", "Units/Picked", "Units/Cells", "Units/Fpm/DistMatrX", "Units/Fpm/AbsWeight",
                             "Units/Fpm/RelWeight", "Work/Parts/Len", "Work/zones/PolyData", "Work/zonesVAT/Code",
                             "Units/Zone/ExternalKeyData"})
        EXPECT_EQ(Calculate(Item(path)), "") << path;
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Units/Zone/ExternalKeyData")), 1), "20");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Work/Parts/Len")), 0), "3");
    EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(Item("Units/Cells"))); }), 12u);
}

const char* const ExportModel =
    "container exj {\n"
    "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))\";\n"
    "  unit<UInt8> Cls: nrofrows = 3 {\n"
    "    attribute<UInt32> Color (Cls): DialogType = \"BrushColor\", Expr = \"UInt32(id(Cls)) * 4210688 + 255\";\n"
    "  }\n"
    "  attribute<Cls> Land (Grid): Expr = \"value(UInt8(PointCol(id(Grid)) % Int16(3)), Cls)\";\n"
    "  container Out {\n"
    "    attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 10.0 * "
    "Float64(PointRow(id(Grid)))\";\n"
    "    container Deep { attribute<Int32> Depth (Grid): Expr = \"Int32(PointRow(id(Grid))) - Int32(5)\"; }\n"
    "  }\n"
    "}\n";

/// The cells of the first band of a raster file, row by row, read by GDAL; with the colour table as RGB texts.
std::vector<double> ReadRaster(const std::string& path, QStringList* colours = nullptr) {
    GDALAllRegister();
    GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!data)
        return {};
    const int cols = GDALGetRasterXSize(data), rows = GDALGetRasterYSize(data);
    std::vector<double> cells(size_t(cols) * size_t(rows));
    GDALRasterBandH band = GDALGetRasterBand(data, 1);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, cols, rows, cells.data(), cols, rows, GDT_Float64, 0, 0), CE_None);
    if (GDALColorTableH table = colours ? GDALGetRasterColorTable(band) : nullptr)
        for (int i = 0; i != 3; ++i) {
            const GDALColorEntry* entry = GDALGetColorEntry(table, i);
            *colours << QStringLiteral("%1,%2,%3").arg(entry->c1).arg(entry->c2).arg(entry->c3);
        }
    GDALClose(data);
    return cells;
}

std::vector<double> Values(const KEL_TreeItem* item, size_t count) {
    std::vector<double> values;
    for (size_t i = 0; i != count; ++i)
        values.push_back(ValueAsText(AsDataItem(item), quint32(i)).toDouble());
    return values;
}

TEST_F(WizardJourneyTest, ExportsAreReadBackByGdalAndNoLeavesAnOldFile) {
    ASSERT_TRUE(Open(Write("exj.kel", ExportModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    constexpr size_t Cells = 12;
    for (const char* path : {"Land", "Out/Height", "Out/Deep/Depth", "Cls/Color"})
        ASSERT_EQ(Calculate(Item(path)), "") << path;

    // File > Export Primary Data > Ascii Grid: a folder with a file per grid, a sub-folder per container.
    Select("Out");
    const QString folder = QString::fromStdString(m_Folder / "grids");
    WhenModal<AsciiGridExport>([folder](AsciiGridExport* dialog) {
        dialog->FileEdit()->clear();
        Type(dialog->FileEdit(), folder + "/");
        EXPECT_TRUE(dialog->WritesFolder());
        EXPECT_EQ(dialog->ShowExports()->text(), "Show 2 exports");
        ClickOn(dialog->OkButton());
    });
    Run(Command::ExportAsciiGrid);
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(ReadRaster((folder + "/Height.asc").toStdString()), Values(Item("Out/Height"), Cells));
    EXPECT_EQ(ReadRaster((folder + "/Deep/Depth.asc").toStdString()), Values(Item("Out/Deep/Depth"), Cells));

    // Ascii Attribute: the attribute as a text table, its name over its values, lines ending in CR LF. (GDAL reads
    // no table of one column, so the test reads the text.)
    m_FileToSave = QString::fromStdString(m_Folder / "height.txt");
    Select("Out/Height");
    Run(Command::ExportAsciiAttribute);
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    QFile table(m_FileToSave);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(table.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), int(Cells) + 2) << lines.join('|').toStdString();
    EXPECT_EQ(lines.takeFirst(), "Height");
    EXPECT_EQ(lines.takeLast(), "");
    std::vector<double> read;
    for (const QString& line : lines)
        read.push_back(line.toDouble());
    EXPECT_EQ(read, Values(Item("Out/Height"), Cells));

    // Bitmap (*.TIF or *.BMP): the class numbers and the palette's colours.
    for (const char* extension : {".tif", ".bmp"}) {
        Select("Land");
        const QString file = QString::fromStdString(m_Folder / "land") + QString::fromLatin1(extension);
        WhenModal<BitmapExport>([file](BitmapExport* dialog) {
            dialog->FileEdit()->clear();
            Type(dialog->FileEdit(), file);
            ClickOn(dialog->OkButton());
        });
        Run(Command::ExportBitmap);
        EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
        QStringList colours;
        EXPECT_EQ(ReadRaster(file.toStdString(), &colours), Values(Item("Land"), Cells)) << extension;
        // Colours are stored red in the low byte: 255 is red, each class adds 64 to every channel.
        EXPECT_EQ(colours, (QStringList{"255,0,0", "255,64,64", "255,128,128"})) << extension;
    }

    // "No" to "Delete existing file ?" leaves the old file, and the dialog stays.
    const QString old = Write("old.tif", "old picture");
    m_Reply = QMessageBox::No;
    Select("Land");
    bool stayed = false;
    WhenModal<BitmapExport>([old, &stayed](BitmapExport* dialog) {
        dialog->FileEdit()->clear();
        Type(dialog->FileEdit(), old);
        ClickOn(dialog->OkButton());
        stayed = dialog->isVisible();
        dialog->reject();
    });
    Run(Command::ExportBitmap);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(m_Questions.value(0), "Storage: " + old + " already exists!\r\nDelete existing file ?");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), "old picture");
}

// The classes carry their own colours, so the map shows each class in its colour.
const char* const ViewportModel =
    "container vpj {\n"
    "  unit<DPoint> World: Range = \"[{0, 0}, {20, 20})\";\n"
    "  unit<SPoint> Land: Range = \"[{0, 0}, {20, 20})\", DialogData = \"World\";\n"
    "  unit<UInt8> Cls: nrofrows = 3 {\n"
    "    attribute<UInt32> BrushColor (Cls): DialogType = \"BrushColor\", Expr = \"UInt32(id(Cls)) * 4210688 + 255\";\n"
    "  }\n"
    "  attribute<Cls> Kind (Land): Expr = \"value(UInt8((PointRow(id(Land)) + Int16(2) * PointCol(id(Land))) % "
    "Int16(3)), Cls)\";\n"
    "}\n";

/// The pixels of a 24-bit bitmap as GDAL reads its three bands, each 0xRRGGBB, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<quint32> pixels;
    quint32 At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture ReadPicture(const std::string& path) {
    GDALAllRegister();
    Picture picture;
    GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!data)
        return picture;
    picture.width = GDALGetRasterXSize(data);
    picture.height = GDALGetRasterYSize(data);
    const size_t count = size_t(picture.width) * size_t(picture.height);
    picture.pixels.assign(count, 0);
    if (GDALGetRasterCount(data) == 3)
        for (int band = 1; band <= 3; ++band) {
            std::vector<GByte> channel(count);
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(data, band), GF_Read, 0, 0, picture.width, picture.height,
                                   channel.data(), picture.width, picture.height, GDT_Byte, 0, 0),
                      CE_None);
            for (size_t i = 0; i != count; ++i)
                picture.pixels[i] |= quint32(channel[i]) << (8 * (3 - band));
        }
    GDALClose(data);
    return picture;
}

/// The tiles base_<row>_<col>.bmp side by side; an empty picture when one is missing or the sizes disagree.
Picture JoinTiles(const QString& base, int rows, int cols) {
    std::vector<Picture> tiles;
    for (int r = 0; r != rows; ++r)
        for (int c = 0; c != cols; ++c)
            tiles.push_back(ReadPicture(QStringLiteral("%1_%2_%3.bmp").arg(base).arg(r).arg(c).toStdString()));
    Picture joined;
    joined.width = tiles.front().width * cols;
    joined.height = tiles.front().height * rows;
    joined.pixels.assign(size_t(joined.width) * size_t(joined.height), 0);
    for (int r = 0; r != rows; ++r)
        for (int c = 0; c != cols; ++c) {
            const Picture& tile = tiles[size_t(r) * size_t(cols) + size_t(c)];
            if (tile.width * cols != joined.width || tile.height * rows != joined.height)
                return {};
            for (int y = 0; y != tile.height; ++y)
                for (int x = 0; x != tile.width; ++x)
                    joined.pixels[size_t(r * tile.height + y) * size_t(joined.width) + size_t(c * tile.width + x)] =
                        tile.At(x, y);
        }
    return joined;
}

TEST_F(WizardJourneyTest, ExportViewportsWritesTilesThatJoinIntoTheWholeMap) {
    ASSERT_TRUE(Open(Write("vpj.kel", ViewportModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    Select("Kind");
    Run(Command::MapView);
    RunIdle();
    KelControl* map = OnlyView();
    ASSERT_TRUE(map);
    ViewPort& port = static_cast<GraphDataView*>(map->View())->GetViewPort();
    port.SetROI({{0, 0}, {20, 20}});
    // 4 dots a cell: 80 by 80 dots, cut into tiles of at most the given size.
    TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
    WriteParam<DPoint>(settings, "DotWorldSize", DPoint(0.25, 0.25));
    const QString tiles = QString::fromStdString(m_Folder / "tiles");
    QDir().mkpath(tiles);

    // File > Export Viewports lists the map with its tiles; OK exports the chosen ones.
    auto exportAs = [&](const QString& base, int tileSize) {
        WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(tileSize, tileSize));
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
        emit m_Window->FileMenu()->aboutToShow();
        QAction* action = m_Window->MenuAction("ExportViewports");
        ASSERT_TRUE(action->isEnabled());
        QString listed;
        WhenModal<QDialog>(
            [&listed](QDialog* dialog) {
                auto* list = dialog->findChild<TreeItemPickList*>();
                ASSERT_TRUE(list);
                QAbstractItemModel* model = list->View()->model();
                ASSERT_EQ(model->rowCount(), 1);
                listed = model->data(model->index(0, 0)).toString();
                EXPECT_EQ(list->SelCount(), 1) << "every view is chosen at first";
                ClickOn(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
            },
            std::function<bool(QDialog*)>([](QDialog* d) { return d->windowTitle() == "Export Viewports"; }));
        action->trigger();
        const int n = 80 / tileSize;
        EXPECT_EQ(listed,
                  QStringLiteral("Export %1 x %1 tiles of %2 x %2 pixels to %3").arg(n).arg(tileSize).arg(base));
    };
    exportAs(tiles + "/part", 40);
    exportAs(tiles + "/whole", 80);
    ASSERT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();

    // GDAL reads the colour of each cell's class. The grid has no georeference: the map shows it as its picture
    // does, row 0 at the top.
    const Picture whole = ReadPicture((tiles + "/whole_0_0.bmp").toStdString());
    ASSERT_EQ(whole.width, 80);
    ASSERT_EQ(whole.height, 80);
    const quint32 colours[] = {0xFF0000, 0xFF4040, 0xFF8080};
    int wrong = 0;
    for (int row = 0; row != 20; ++row)
        for (int col = 0; col != 20; ++col)
            wrong += whole.At(col * 4 + 2, row * 4 + 2) != colours[(row + 2 * col) % 3];
    EXPECT_EQ(wrong, 0);
    // The four tiles join without a seam into the picture of the whole.
    const Picture joined = JoinTiles(tiles + "/part", 2, 2);
    ASSERT_EQ(joined.width, 80);
    ASSERT_EQ(joined.height, 80);
    int differing = 0;
    for (size_t i = 0; i != whole.pixels.size(); ++i)
        differing += joined.pixels[i] != whole.pixels[i];
    EXPECT_EQ(differing, 0);
}

const char* const RepairModel = "container frj {\n"
                                "  unit<UInt32> Region: nrofrows = 3;\n"
                                "  attribute<Float64> Base (Region): Expr = \"Float64(id(Region))\";\n"
                                "  attribute<Float64> Broken (Region): Expr = \"Base * NoSuchFactor\";\n"
                                "  container Uses { attribute<Float64> Follower (Region): Expr = \"Broken + 1.0\"; }\n"
                                "}\n";

TEST_F(WizardJourneyTest, ABrokenRuleIsRepairedInTheEditorAndItsTablesFollow) {
    // The editor command of the settings is a script that records its arguments.
    const QString recorder = Write("editor.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    m_Settings->SetString(SettingText::KelEditor, '"' + recorder + "\" %F %L");
    const QString model = Write("frj.kel", RepairModel);
    ASSERT_TRUE(Open(model)) << (m_Errors + m_Messages).join('\n').toStdString();

    // Once its General page has shown, the broken item is red in the tree.
    Select("Broken");
    RunIdle();
    EXPECT_EQ(m_Window->Details()->ActivePage(), PageKind::General);
    const QModelIndex node = m_Window->TreeModel()->IndexOf(Item("Broken"));
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(m_Window->TreeModel()->NodeState(node), ItemState::Failed);
    EXPECT_EQ(m_Window->TreeModel()->data(node, Qt::ForegroundRole).value<QColor>(), QColor(0xFF0000));

    // View > Table opens the error dialog, which names the file and line of the rule; a double click on that
    // line starts the editor there.
    UseErrorDialog();
    QString shown;
    WhenModal<ErrorDialog>([&shown](ErrorDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Error");
        shown = dialog->Message()->toPlainText();
        QTextCursor line = dialog->Message()->document()->find("frj.kel(4,");
        if (!line.isNull()) {
            const QPoint at = dialog->Message()->cursorRect(line).center();
            QMouseEvent click(QEvent::MouseButtonDblClick, at, dialog->Message()->viewport()->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dialog->Message()->viewport(), &click);
        }
        ClickOn(dialog->OkButton());
    });
    Run(Command::TableView);
    EXPECT_TRUE(shown.contains("frj.kel(4,")) << shown.toStdString();
    // The editor runs in the program's folder, that of the configuration, where the message's file name holds.
    QStringList recorded;
    EXPECT_TRUE(WaitFor([&] {
        QFile arguments(recorder + ".args");
        if (arguments.open(QIODevice::ReadOnly))
            recorded = QString::fromUtf8(arguments.readAll()).split('\n');
        return recorded.size() == 3;
    })) << "the editor did not start: "
        << recorded.join('|').toStdString();
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(QFileInfo(recorded[0]).canonicalFilePath(), QFileInfo(model).canonicalFilePath())
        << recorded[0].toStdString();
    EXPECT_EQ(recorded[1], "4");
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Broken")); }));
    UseErrorRecorder();
    m_Errors.clear();

    // Edit > Definition offers the help page of the operators, which the modeller asks not to show again; then
    // the rule is corrected, checked twice and applied.
    m_Settings->SetString(SettingText::HelpFileUrl, "https://example.org/operators.htm");
    QString help;
    WhenModal<OptionalInfo>([&help](OptionalInfo* info) {
        help = info->windowTitle() + ": " + info->Browser()->toPlainText();
        ClickOn(info->HideBox());
        ClickOn(info->OkButton());
    });
    Run(Command::EditDefinition);
    EXPECT_TRUE(help.startsWith("Information: ")) << help.toStdString();
    EXPECT_TRUE(help.contains("https://example.org/operators.htm")) << help.toStdString();
    EXPECT_EQ(m_Window->CurrentConfiguration()->ConfigIni().Integer("messages", "Hide3", 0), 1) << "not again";
    ExprEditor* editor = ExprEditor::Find(Item("Broken"));
    ASSERT_TRUE(editor);
    auto click = [&](QAction* action) {
        ClickOn(m_Window->findChild<QToolBar*>("MainToolbar")->widgetForAction(action));
    };
    editor->Memo()->selectAll();
    Key(editor->Memo(), Qt::Key_Delete);
    Type(editor->Memo(), "Base * 2.0");
    click(editor->SyntaxAction());
    click(editor->TestAction());
    click(editor->ApplyAction());
    EXPECT_EQ(m_Messages, (QStringList{"Syntax check ok.", "Update check ok.", "Changes applied successfully."}))
        << m_Errors.join('\n').toStdString();

    // View > Table now opens, and so does one of a dependent item.
    const auto windows = m_Window->MdiArea()->subWindowList().size();
    Select("Broken");
    Run(Command::TableView);
    Select("Uses/Follower");
    Run(Command::TableView);
    RunIdle();
    EXPECT_EQ(m_Window->MdiArea()->subWindowList().size(), windows + 2);
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Uses/Follower")), 2), "5");

    // Another rule: the item and its dependent follow.
    Select("Broken");
    Run(Command::EditDefinition);
    editor = ExprEditor::Find(Item("Broken"));
    ASSERT_TRUE(editor);
    editor->Memo()->selectAll();
    Key(editor->Memo(), Qt::Key_Delete);
    Type(editor->Memo(), "Base * 10.0");
    click(editor->ApplyAction());
    RunIdle();
    EXPECT_EQ(Calculate(Item("Uses/Follower")), "");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Broken")), 2), "20");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Uses/Follower")), 2), "21");
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

// The case's demand grows with a setting that has no rule; the settings' page shows and sets it.
const char* const CaseModel =
    "container rcj {\n"
    "  unit<Float64> Year;\n"
    "  container Regions { unit<UInt32> Provinces: nrofrows = 12; unit<UInt32> Towns: nrofrows = 3; }\n"
    "  container Settings: url = \"%1\" { parameter<Float64> Growth; }\n"
    "  container Templates {\n"
    "    container Scenario: IsTemplate = \"True\" {\n"
    "      unit<UInt32> Zones: ParamType = \"ItemList\", ParamData = \"Regions\";\n"
    "      parameter<Year> Horizon: ParamType = \"Numeric\", ParamData = \"/Year\", Expr = \"2020\";\n"
    "      parameter<UInt32> Count: Expr = \"#Zones\";\n"
    "      attribute<Float64> Demand (Zones): Expr = \"Float64(id(Zones)) * /Settings/Growth\";\n"
    "    }\n"
    "  }\n"
    "}\n";

// The settings' page shows the case and a form for the growth; the page that the form leads to shows its effect and
// the form again.
const char* const GrowthForm = "<FORM action=\"growth.akel\" method=\"post\">"
                               "<INPUT type=\"hidden\" name=\"KELPOST\" value=\"\">"
                               "<INPUT type=\"text\" name=\"Growth\" value=\"1.5\">"
                               "<INPUT type=\"submit\" value=\"Set\"></FORM></BODY></HTML>";
const char* const SettingsPage = "<HTML><BODY><P>Zones <%String(/Cases/Scenario/Far/Count)%> until "
                                 "<%String(/Cases/Scenario/Far/Horizon)%></P>";
const char* const GrowthPage = "<HTML><BODY><P>Growth <%String(/Settings/Growth)%>, demand "
                               "<%String(sum(/Cases/Scenario/Far/Demand))%></P>";

TEST_F(WizardJourneyTest, ACaseIsMadeFromTheMenuAndCalculates) {
    QDir(QString::fromStdString(m_Folder / "")).mkpath("rcj");
    Write("rcj/config.ini", "[Case management]\nTemplateContainers=Templates\n");
    const QString page = Write("settings.akel", std::string(SettingsPage) + GrowthForm);
    Write("growth.akel", std::string(GrowthPage) + GrowthForm);
    ASSERT_TRUE(Open(Write("rcj.kel", QString::fromLatin1(CaseModel).arg(page).toStdString())))
        << (m_Errors + m_Messages).join('\n').toStdString();
    Select("Regions/Provinces");
    WhenModal<NewCaseWizard>([](NewCaseWizard* wizard) {
        EXPECT_TRUE(ClickRow(wizard->Templates(), "Scenario"));
        Type(wizard->NameEdit(), "Far");
        ClickOn(wizard->NextButton());
        ASSERT_TRUE(wizard->OnParameterPage());
        // The current item is the chosen zones; the number is typed.
        EXPECT_EQ(qobject_cast<QComboBox*>(wizard->ParameterControl(0))->currentText(), "Provinces");
        auto* year = qobject_cast<QLineEdit*>(wizard->ParameterControl(1));
        year->clear();
        Type(year, "2050");
        ClickOn(wizard->NextButton());
    });
    Run(Command::InsertTemplate);
    const KEL_TreeItem* made = Item("Cases/Scenario/Far");
    ASSERT_TRUE(made) << m_Questions.join('\n').toStdString();
    EXPECT_EQ(m_Window->State().CurrentItem(), made);
    EXPECT_EQ(Calculate(Item("Cases/Scenario/Far/Count")), "");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/Scenario/Far/Count")), 0), "12");
    EXPECT_EQ(ValueAsText(AsDataItem(Item("Cases/Scenario/Far/Horizon")), 0), "2050");

    // The settings' Metadata tab shows their page with its values calculated.
    DetailPanel* details = m_Window->Details();
    auto showSettings = [&] {
        Select("Settings");
        RunIdle();
        ClickOn(details->Tabs()->Button(int(TabPages().indexOf(PageKind::MetaData))));
        RunIdle();
        EXPECT_EQ(details->ActivePage(), PageKind::MetaData);
    };
    showSettings();
    auto shown = [details] { return details->Browser()->toPlainText(); };
    EXPECT_TRUE(shown().contains("Zones 12 until 2050")) << shown().toStdString() << m_Errors.join('\n').toStdString();

    // Its form sets the growth, which has no rule; the page that follows shows what the case makes of it.
    auto submit = [details](const QString& growth) {
        auto* edit = details->FormPanel()->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->clear();
        Type(edit, growth);
        auto* set = details->FormPanel()->findChild<QPushButton*>();
        ASSERT_TRUE(set);
        ClickOn(set);
    };
    submit("1.5");
    RunIdle();
    EXPECT_TRUE(shown().contains("Growth 1.5, demand 99"))
        << shown().toStdString() << m_Errors.join('\n').toStdString();

    // A table of the case's demand, which the clipboard reads back.
    Select("Cases/Scenario/Far/Demand");
    Run(Command::TableView);
    RunIdle();
    KelControl* table = OnlyView();
    ASSERT_TRUE(table);
    auto tableText = [&] {
        RunIdle();
        QApplication::clipboard()->clear();
        ClickOn(table->ToolBar()->widgetForAction(table->Button("SpeedButton8")));
        return QApplication::clipboard()->text();
    };
    EXPECT_TRUE(tableText().contains("\n11;16.5")) << "11 * 1.5";

    // Set again from the page: the page and the table follow.
    showSettings();
    submit("2");
    RunIdle();
    EXPECT_TRUE(shown().contains("Growth 2, demand 132")) << shown().toStdString() << m_Errors.join('\n').toStdString();
    const QString after = tableText();
    EXPECT_TRUE(after.contains("\n11;22")) << after.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

} // namespace
} // namespace kel::test
