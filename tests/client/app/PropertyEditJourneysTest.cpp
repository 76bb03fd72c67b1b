// A property edited in the desktop: an open table of a result whose rule reads that property's text shows the
// result of the new text, as a session opened on the edited script would, and the header of the labelled column
// shows the new label.
#include "MapJourneySupport.h"

#include "client/dialogs/EditPropertyDialog.h"
#include "formats/odbc/OdbcImp.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/PaletteControl.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextBrowser>

#include <sstream>
#include <string>

namespace kel::test {
namespace {

// clang-format off
const char* const LabelModel = R"kel(container peModel {
  unit<UInt32> U: nrofrows = 3;
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U))", Label = "ab";
    attribute<UInt32> Sized (U): Expr = "strlen(PropValue(A, 'Label')) + id(U)";
  }
}
)kel";
const char* const LabelledGridModel = R"kel(container peGrid {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Land: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<Float32> H (Land): Expr = "Float32(pointrow(id(Land)))", Label = "ab";
}
)kel";
/// Results in a container whose namespace gives them the Shift of one of two containers.
const char* const NamespaceModel = R"kel(container peSpaces {
  unit<UInt32> Towns: nrofrows = 3;
  container Low { parameter<Float64> Shift: Expr = "1.0"; }
  container High { parameter<Float64> Shift: Expr = "7.0"; }
  container Results: Using = "Low" {
    attribute<Float64> Moved (Towns): Expr = "Float64(id(Towns)) * 10.0 + Shift";
  }
}
)kel";
/// Two fields whose geometry the DialogData of their unit names, one of two shapes, and yields whose classes the
/// "cdf" names, one of two classifications with colours of their own.
const char* const FieldsModel = R"kel(container peFields {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<World> Moved: [{100, 500}, {100, 900}, {400, 900}, {400, 500}, {500, 100}, {500, 400}, {900, 400}, {900, 100}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
    attribute<World> Moved (polygon): Expr = "points2sequence(Corners/Moved, Corners/Field, Corners/Rank)";
    attribute<Float32> Yield: [3, 8], cdf = "/Two/Breaks";
  }
  unit<UInt8> Two: nrofrows = 2 {
    attribute<Float32> Breaks: [0, 5];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 200, 0), rgb(0, 120, 0)];
  }
  unit<UInt8> Three: nrofrows = 3 {
    attribute<Float32> Breaks: [0, 4, 6];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200), rgb(0, 200, 200)];
  }
}
)kel";
/// Four nodes whose heights are classified by the classification that "cdf" names, one of two with symbol colours
/// of their own, and three links between the nodes.
const char* const NetworkModel = R"kel(container peNetwork {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Nodes: nrofrows = 4, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {200, 800}, {800, 200}, {800, 800}];
    attribute<Float32> Height: [0, 10, 20, 30], cdf = "/Two/Breaks";
  }
  unit<UInt32> Links: nrofrows = 3 {
    attribute<Nodes> F1: [0, 1, 3];
    attribute<Nodes> F2: [1, 3, 2];
  }
  unit<UInt8> Two: nrofrows = 2 {
    attribute<Float32> Breaks: [0, 15];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(255, 0, 0), rgb(0, 255, 0)];
  }
  unit<UInt8> Three: nrofrows = 3 {
    attribute<Float32> Breaks: [0, 5, 25];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 255, 255)];
  }
}
)kel";
// clang-format on

class PropertyEditJourneysTest : public MapJourneyTest {
protected:
    /// The Label of the item set to the text through the property editor, as the user types it.
    void EditLabel(const char* path, const QString& text) {
        MainWindow::Dialogs dialogs;
        dialogs.editProperty = [text](const QString&, bool, QString& value) {
            value = text;
            return true;
        };
        m_Window->SetDialogs(dialogs);
        m_Window->EditPropValue(Item(path), "Label");
        DrawAll();
    }
    /// What the map's one layer draws: the geometry, the feature found at the middle of each place that either
    /// shape gives a field (-1 for none), the class breaks of its values and the colour of each field.
    struct Drawn {
        std::string geometry;
        std::vector<int> found;
        std::vector<Float64> breaks;
        std::vector<StoredColor> colours;
        bool operator==(const Drawn&) const = default;
    };
    static Drawn DrawnBy(KelControl* map) {
        Drawn drawn;
        if (!map || !map->View() || PortOf(map).GetLayerSet().NrEntries() != 1)
            return drawn;
        const FeatureLayer& layer = LayerOf(map);
        drawn.geometry = layer.GetFeatureAttr()->GetFullName().GetStr();
        for (DPoint at : {DPoint(250, 250), DPoint(700, 700), DPoint(250, 700), DPoint(700, 250)}) {
            const std::optional<SizeT> feature = layer.FindFeature(at);
            drawn.found.push_back(feature ? int(*feature) : -1);
        }
        if (const Theme* theme = layer.GetActiveTheme()) {
            drawn.breaks = theme->GetClassification().breaks;
            drawn.colours = theme->GetEntityColors();
        }
        return drawn;
    }
    static std::string Show(const Drawn& d) {
        std::ostringstream text;
        text << d.geometry << " found";
        for (int f : d.found)
            text << ' ' << f;
        text << " breaks";
        for (Float64 b : d.breaks)
            text << ' ' << b;
        text << " colours";
        for (StoredColor c : d.colours)
            text << ' ' << c;
        return text.str();
    }
};

TEST_F(PropertyEditJourneysTest, AnOpenTableShowsTheResultOfAnEditedLabel) {
    JourneyTestBase::Start(TracedSettings(1)); // administrator mode: properties may be edited
    ASSERT_TRUE(Open(Write("cfg/peModel.kel", LabelModel))) << Failures();
    DrawAll();
    KelControl* table = OpenTableOf("Src");
    ASSERT_TRUE(table && table->View()) << Failures();
    DrawAll();
    auto firstCell = [&]() -> std::string {
        const DataItemColumn* column = ColumnNamed(table, "Sized");
        return column ? std::string(column->GetCellText(TableOf(table).GetRecordIndex(0)).c_str()) : "<no column>";
    };
    ASSERT_EQ(firstCell(), "2");
    auto headerOfA = [&]() -> std::string {
        const SizeT a = ColumnOf(table, "A");
        return a < TableOf(table).NrEntries() ? HeadersOf(table).GetHeader(a)->GetText() : "<no column>";
    };
    ASSERT_EQ(headerOfA(), "ab");

    EditLabel("Src/A", "abcde");
    EXPECT_EQ(firstCell(), "5") << "the table of the former label";
    EXPECT_EQ(headerOfA(), "abcde");
    EXPECT_EQ(ValuesOf("Src/Sized", 3), QStringList({"5", "6", "7"}));
    EXPECT_EQ(ValuesOf("Src/A", 3), QStringList({"0", "1", "2"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The legend entry of a map names its layer by the label of the item: an edited label showed in the entry only once
// something else made the legend draw again.
TEST_F(PropertyEditJourneysTest, AMapsLegendShowsAnEditedLabel) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/peGrid.kel", LabelledGridModel))) << Failures();
    KelControl* map = OpenDefaultView("H");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    const auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->GetLayer()->GetCaption(true), "ab");
    auto caption = [&] {
        const QImage& image = static_cast<DataView*>(map->View())->GetImage();
        const QRect line = entry->CaptionRect();
        return image.copy(QRect(line.topLeft() * image.devicePixelRatio(), line.size() * image.devicePixelRatio()));
    };
    const QImage before = caption();
    EditLabel("H", "a longer label");
    BringForward(map);
    DrawAll();
    EXPECT_EQ(entry->GetLayer()->GetCaption(true), "a longer label");
    EXPECT_NE(caption(), before) << "the entry shows the former label";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The title of a histogram names the item and gives its description: an edited description kept the former text.
TEST_F(PropertyEditJourneysTest, AHistogramsTitleShowsAnEditedDescription) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/peModel.kel", LabelModel))) << Failures();
    ClickItem("Src/A");
    const HistogramJourney shown = OpenHistogram();
    ASSERT_TRUE(shown.histogram) << Failures();
    const HistogramChart* chart = shown.histogram->Chart();
    ASSERT_EQ(chart->Titles().title, "/Src/A");
    MainWindow::Dialogs dialogs;
    dialogs.editProperty = [](const QString&, bool, QString& value) {
        value = "heights in the plots";
        return true;
    };
    m_Window->SetDialogs(dialogs);
    m_Window->EditPropValue(Item("Src/A"), "Descr");
    DrawAll();
    EXPECT_EQ(chart->Titles().title, "/Src/A\nheights in the plots");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The namespace of a container edited on its Properties page, while a table of a result in it is open: the page shows
// the new Using, and the table and the statistics of the result show the values that the names give in the new
// namespace, as a session on the saved script would. The page kept the former Using, and the table the former values
// until the result was invalidated by hand.
TEST_F(PropertyEditJourneysTest, AnEditedUsingShowsOnItsPageAndInTheValuesOfTheRulesBelowIt) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/peSpaces.kel", NamespaceModel))) << Failures();
    m_Window->SetDetailPagesVisible(true);
    KelControl* table = OpenTableOf("Results/Moved");
    ASSERT_TRUE(table && table->View()) << Failures();
    auto shown = [&] {
        const DataItemColumn* column = ColumnNamed(table, "Moved");
        return column ? CellTexts(*column, 3) : QStringList({"<no column>"});
    };
    ASSERT_EQ(shown(), QStringList({"1", "11", "21"}));
    struct Case {
        const char* space;
        QStringList values;
    };
    for (const Case& c : {Case{"High", {"7", "17", "27"}}, Case{"Low", {"1", "11", "21"}}}) {
        SCOPED_TRACE(c.space);
        AnswerNextDialog([&c](QWidget* widget) {
            auto* dialog = qobject_cast<EditPropertyDialog*>(widget);
            ASSERT_TRUE(dialog) << widget->metaObject()->className();
            RetypeField(dialog->Edit(), c.space);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        ClickItem("Results");
        ClickDetailTab(PageKind::Properties);
        ASSERT_TRUE(ClickLink("edit!Using"));
        DrawAll();
        const QString page = m_Window->Details()->Browser()->toPlainText();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\bUsing\\s+%1\\s").arg(c.space)).match(page).hasMatch())
            << page.toStdString();
        EXPECT_EQ(ValuesOf("Results/Moved", 3), c.values);
        BringForward(table);
        EXPECT_EQ(shown(), c.values) << "the table";
        ClickItem("Results/Moved");
        ClickDetailTab(PageKind::ValueInfo);
        const QString statistics = m_Window->Details()->Browser()->toPlainText();
        EXPECT_TRUE(statistics.contains(QStringLiteral("Maximum  : ") + c.values.back() + "\n"))
            << statistics.toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
}

// An open map kept drawing the geometry and the classes that the properties named when it was made: after the
// DialogData of the features' unit, or the "cdf" of the values, named other items, the map drew the former shapes
// or classes as if they were current, while a map opened then drew the new ones. The open map now draws what a
// map opened after the change draws.
TEST_F(PropertyEditJourneysTest, AnOpenMapDrawsTheGeometryAndClassesThatEditedPropertiesNameNow) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/peFields.kel", FieldsModel, 1)) << Failures();
    KelControl* map = OpenMap("Fields/Yield");
    ASSERT_TRUE(map && map->View()) << Failures();
    const Drawn first = DrawnBy(map);
    ASSERT_EQ(first.geometry, "/Fields/Shape") << Show(first);
    ASSERT_EQ(first.breaks, std::vector<Float64>({0, 5})) << Show(first);
    // What the user set on the layer stays: here the outlines switched off.
    ASSERT_FALSE(LayerOf(map).IsGroupHidden(AspectGroup::Pen));
    LayerOf(map).ToggleGroupHidden(AspectGroup::Pen, false);
    struct Case {
        const char* path;
        const char* property;
        const char* text;
    };
    for (const Case& c : {Case{"Fields", "DialogData", "Moved"}, Case{"Fields/Yield", "cdf", "/Three/Breaks"},
                          Case{"Fields", "DialogData", "Shape"}}) {
        SCOPED_TRACE(std::string(c.property) + " " + c.text);
        const Drawn before = DrawnBy(map);
        EditProperty(c.path, c.property, c.text);
        BringForward(map);
        DrawAll();
        const Drawn now = DrawnBy(map);
        KelControl* fresh = OpenMap("Fields/Yield");
        ASSERT_TRUE(fresh && fresh->View()) << Failures();
        const Drawn expected = DrawnBy(fresh);
        EXPECT_NE(expected, before) << "the edit changes nothing that a map draws: " << Show(before);
        EXPECT_EQ(now, expected) << "open map: " << Show(now) << "\nnew map: " << Show(expected);
        EXPECT_TRUE(LayerOf(map).IsGroupHidden(AspectGroup::Pen));
        m_Window->MdiArea()->closeActiveSubWindow(); // the new map
        DrawAll();
    }
    EXPECT_EQ(DrawnBy(map).breaks, std::vector<Float64>({0, 4, 6}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    // A DialogData that names nothing leaves no geometry to draw: the layer stays in its place, failed with the reason
    // that a map opened then is refused with, and draws nothing. It went before, and did not come back when the
    // property named a geometry again: now it does, with what the user set on it.
    EditProperty("Fields", "DialogData", "Nothing");
    BringForward(map);
    DrawAll();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    const std::string reason = PortOf(map).GetLayerSet().GetEntry(0)->FailReason().toStdString();
    EXPECT_NE(reason.find("Cannot Display this as Layer because"), std::string::npos) << reason;
    EXPECT_NE(reason.find("DialogData property does not refer to an existing DataItem"), std::string::npos) << reason;
    EXPECT_EQ(m_Complaints.Take().find("is left out"), std::string::npos);

    EditProperty("Fields", "DialogData", "Shape");
    BringForward(map);
    DrawAll();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    EXPECT_EQ(PortOf(map).GetLayerSet().GetEntry(0)->FailReason().toStdString(), "");
    const Drawn back = DrawnBy(map);
    KelControl* fresh = OpenMap("Fields/Yield");
    ASSERT_TRUE(fresh && fresh->View()) << Failures();
    EXPECT_EQ(back, DrawnBy(fresh)) << "open map: " << Show(back) << "\nnew map: " << Show(DrawnBy(fresh));
    EXPECT_EQ(back.geometry, "/Fields/Shape");
    EXPECT_TRUE(LayerOf(map).IsGroupHidden(AspectGroup::Pen));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A user who may not edit sees the properties of a database read-only: the password in its connection text shows
// masked in the property dialog, as on the pages and in the event log, while the item keeps the real text, with
// which the tables are read.
TEST_F(PropertyEditJourneysTest, TheReadOnlyPropertyDialogMasksTheDatabasePassword) {
    const std::string db = m_Folder / "pe.db";
    {
        TDatabase database("");
        database.SetDatasourceName(("Driver=SQLite3;Database=" + db).c_str());
        for (const char* sql : {"CREATE TABLE T (N INTEGER)", "INSERT INTO T VALUES (4), (5)"}) {
            TRecordSet statement(&database);
            statement.CreateExecSQL(sql);
            statement.OpenLocked();
        }
    }
    const std::string connection = "!Driver=SQLite3;Database=" + db + ";PWD=peS3cr3t";
    JourneyTestBase::Start(TracedSettings()); // not the administrator mode: properties are only shown
    m_Window->SetEventLogVisible(true);
    ASSERT_TRUE(Open(Write("cfg/peDb.kel", "container peDb {\n  container Db: StorageName = \"" + connection +
                                               "\", StorageType = \"odbc\", SyncMode = \"AllTables\", "
                                               "Password = \"peOther\";\n}\n")))
        << Failures();
    ClickItem("Db");
    DrawAll();
    ASSERT_EQ(ValuesOf("Db/T/N", 2), QStringList({"4", "5"})) << "the tables are read with the real text";

    auto shownByDialog = [&](const char* property) {
        QString shown = "<no dialog>";
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        AnswerNextDialog([&](QWidget* widget) {
            auto* dialog = qobject_cast<EditPropertyDialog*>(widget);
            ASSERT_TRUE(dialog) << widget->metaObject()->className();
            EXPECT_TRUE(dialog->IsReadOnly());
            shown = dialog->Edit()->text();
            echo = dialog->Edit()->echoMode();
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        });
        ClickDetailTab(PageKind::Properties);
        EXPECT_TRUE(ClickLink(QStringLiteral("edit!") + property)) << property;
        DrawAll();
        return std::pair(shown, echo);
    };
    const auto [storage, storageEcho] = shownByDialog("StorageName");
    EXPECT_EQ(storage.toStdString(), "!Driver=SQLite3;Database=" + db + ";PWD=***");
    EXPECT_EQ(storageEcho, QLineEdit::Normal);
    EXPECT_EQ(shownByDialog("Password").second, QLineEdit::Password);
    EXPECT_EQ(PropertyText(Item("Db"), "StorageName").toStdString(), connection) << "the item keeps the real text";

    QStringList seen;
    for (PageKind page : {PageKind::General, PageKind::Properties, PageKind::Explore}) {
        ClickDetailTab(page);
        seen << m_Window->Details()->Browser()->toPlainText();
    }
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        seen << m_Window->EventLog()->item(i)->text();
    seen << m_Errors << m_Messages;
    const QString all = seen.join('\n');
    EXPECT_FALSE(all.contains("peS3cr3t")) << all.toStdString();
    EXPECT_FALSE(all.contains("peOther")) << all.toStdString();
    EXPECT_TRUE(all.contains("PWD=***")) << all.toStdString();
}

// The "cdf" of the values that a network's nodes show, edited while its map is open: the map kept the former
// classes and their colours as if they were current, as it looked for them under the links' pen colour. The nodes,
// and the legend, which shows the nodes' circles, take the classes that the property names now, as the nodes of a
// map opened then do.
TEST_F(PropertyEditJourneysTest, AnOpenNetworkDrawsItsNodesInTheClassesThatAnEditedCdfNamesNow) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/peNetwork.kel", NetworkModel, 1)) << Failures();
    KelControl* map = OpenMap("Nodes/Height");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Links/F1");
    DropItem(map, "Links/F2");
    DrawAll();
    ASSERT_EQ(std::string(LayerOf(map).GetClassName()), "GraphicNetworkLayer");
    // The nodes away from the scale bar, which covers the one at {200, 800}.
    auto nodeColours = [&] {
        QStringList shown;
        for (DPoint node : {DPoint(200, 200), DPoint(800, 200), DPoint(800, 800)})
            shown << Pixel(map, At(map, node)).name();
        return shown.join(' ').toStdString();
    };
    // Whether the legend's column of class colours shows them on the nodes' symbol.
    auto legendShowsSymbols = [&] {
        const PaletteControl* palette = EntryOf(map) ? EntryOf(map)->GetPalette() : nullptr;
        for (SizeT c = 0; palette && c != palette->NrEntries(); ++c)
            if (palette->GetColumn(c)->Themes()[AspectNr::LabelColor])
                return palette->GetColumn(c)->ShowsSymbols();
        return false;
    };
    ASSERT_EQ(DrawnBy(map).breaks, std::vector<Float64>({0, 15}));
    ASSERT_EQ(nodeColours(), "#ff0000 #00ff00 #00ff00");
    EXPECT_TRUE(legendShowsSymbols());

    EditProperty("Nodes/Height", "cdf", "/Three/Breaks");
    BringForward(map);
    DrawAll();
    EXPECT_EQ(DrawnBy(map).breaks, std::vector<Float64>({0, 5, 25})) << Show(DrawnBy(map));
    EXPECT_EQ(nodeColours(), "#0000ff #ffff00 #00ffff");
    EXPECT_TRUE(legendShowsSymbols()) << "the legend of the nodes shows their circles";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// A template and an instance of it.
const char* const TemplateModel = R"kel(container peTemplate {
  unit<UInt32> Plots: nrofrows = 2;
  attribute<Float64> Area (Plots): [10, 20];
  container Scale: IsTemplate = "True" {
    parameter<Float64> F;
    attribute<Float64> Scaled (Plots): Expr = "Area * F";
  }
  container Times3: Expr = "Scale(3.0)";
}
)kel";
// clang-format on

// The rule of an item in a template edited on its properties page: the page shows the new rule at once, as it does
// for any other item, and the instance calculates with it.
TEST_F(PropertyEditJourneysTest, ThePropertiesPageOfATemplatesItemShowsItsEditedRule) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/peTemplate.kel", TemplateModel))) << Failures();
    m_Window->SetDetailPagesVisible(true);
    KelControl* table = OpenTableOf("Times3/Scaled");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(ValuesOf("Times3/Scaled", 2), QStringList({"30", "60"}));
    AnswerNextDialog([](QWidget* widget) {
        auto* dialog = qobject_cast<EditPropertyDialog*>(widget);
        ASSERT_TRUE(dialog) << widget->metaObject()->className();
        RetypeField(dialog->Edit(), "Area * F * 2.0");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    ClickItem("Scale/Scaled");
    ClickDetailTab(PageKind::Properties);
    ASSERT_TRUE(ClickLink("edit!Expr"));
    DrawAll();
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral("Area * F * 2.0"))) << page.toStdString();
    EXPECT_EQ(ValuesOf("Times3/Scaled", 2), QStringList({"60", "120"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
