// Views taken up again from a stored desktop and views that stay open while the model changes under them: what
// they show must follow the model as it is now.
#include "MapJourneySupport.h"

#include "client/app/ClientState.h"
#include "client/wizards/ExprEditor.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/scene/ContextParams.h"

#include <QTextCursor>
#include <QToolBar>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const ReopenModel = R"kel(container rvModel {
  unit<UInt32> U: Expr = "range(UInt32, 0, 3)";
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U)) * 2.0";
    attribute<Float64> B (U): Expr = "A + 1.0";
  }
}
)kel";
// clang-format on

// clang-format off
/// Items made by a for_each call, one per row of a dbf table of names and rules, and a result that reads one of them.
const char* const NamesTableModel = R"kel(container rnModel {
  unit<UInt32> G: nrofrows = 4 {
    attribute<Float64> X: [1, 2, 3, 4];
  }
  unit<UInt32> Names: StorageName = "%projDir%/data/names.dbf" {
    attribute<String> NAME;
    attribute<String> RULE;
  }
  container Made: Expr = "for_each_nedv(Names/NAME, Names/RULE, G, Float64)";
  attribute<Float64> UsesAlpha (G): Expr = "Made/alpha + 1.0";
}
)kel";
// clang-format on

/// A dbf table with the text fields NAME and RULE, a record per pair, as another program writes it.
std::string NamesTable(const std::vector<std::pair<std::string, std::string>>& rows) {
    const int nameSize = 10, ruleSize = 20;
    std::string header(32, '\0');
    header[0] = 3;
    header[4] = char(rows.size());
    header[8] = char(32 + 2 * 32 + 1);          // header bytes
    header[10] = char(1 + nameSize + ruleSize); // record bytes
    auto field = [](const char* name, int size) {
        std::string f(32, '\0');
        f.replace(0, std::strlen(name), name);
        f[11] = 'C';
        f[16] = char(size);
        return f;
    };
    std::string text = header + field("NAME", nameSize) + field("RULE", ruleSize) + "\r";
    for (const auto& [name, rule] : rows)
        text += " " + name + std::string(nameSize - name.size(), ' ') + rule + std::string(ruleSize - rule.size(), ' ');
    return text + "\x1a";
}

/// Three sites whose locations are calculated, in a world of 1000 by 1000 metres.
const char* const SitesModel = R"kel(container rsModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: Expr = "point(Float64(id(Sites)) * 300.0 + 200.0, 500.0, World)";
    attribute<UInt8> Size: [1, 2, 3];
  }
}
)kel";

/// Heights of a grid in classes whose breaks are calculated.
const char* const ClassifiedModel = R"kel(container rcModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", Expr = "Float64(id(Steps)) * 10.0";
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {8, 8})", DialogData = "World" {
    attribute<Float64> Height: Expr = "const(12.0, Land)", cdf = "Steps/Breaks";
  }
}
)kel";

/// The same heights, with the step of the class breaks a parameter of its own.
const char* const SteppedModel = R"kel(container rcModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  parameter<Float64> Step: Expr = "10.0";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", Expr = "Float64(id(Steps)) * Step";
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {8, 8})", DialogData = "World" {
    attribute<Float64> Height: Expr = "const(12.0, Land)", cdf = "Steps/Breaks";
    attribute<Float64> Mark: Expr = "iif(pointrow(id(Land)) < Int16(2), 1.0, -9999.0)";
  }
}
)kel";

/// A grid of soils read from a file over a world of 400 by 400 metres, and a zone in that world.
const char* const ZonedSoilsModel = R"kel(container rvModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {400, 400})";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
  attribute<Float64> Level (Land): Expr = "Float64(Land/GridData) * 10.0";
  unit<UInt32> Zones: nrofrows = 1, DialogType = "map", DialogData = "Geometry" {
    attribute<World> Geometry (polygon): [{5: {20, 220} {20, 380} {180, 380} {180, 220} {20, 220}}];
    attribute<Float64> Value: [5];
  }
}
)kel";

/// Two fields in a world of 1000 by 1000 metres, and a result over a grid that the file it is read from places in
/// that world.
const char* const PlacedGridModel = R"kel(container rgModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt8> Soil: nrofrows = 4;
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc", DialogData = "World" {
    attribute<Soil> GridData;
  }
  container Derived {
    attribute<Float64> Scaled (Land): Expr = "Float64(Land/GridData) * 2.0";
  }
}
)kel";

constexpr const char* c_GoodCount = "range(UInt32, 0, 3)";
constexpr const char* c_FailedCount = "range(UInt32, 0, NoSuchCount)";

class ReopenedViewsJourneysTest : public MapJourneyTest {
protected:
    // The failures that the journeys bring about are logged as errors; exceptions and failed checks still count.
    ReopenedViewsJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    void StartWithTheModel(const char* model = ReopenModel) {
        m_Model = model;
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/rvModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/rvModel.kel", m_Model))) << Failures();
        m_Window->resize(1400, 900);
    }
    /// The model file as the user edits it outside the program, with a rule replaced.
    void WriteRule(const char* rule, const char* instead) {
        std::string text = m_Model;
        text.replace(text.find(rule), std::strlen(rule), instead);
        Write("cfg/rvModel.kel", text);
    }
    const char* m_Model = ReopenModel;
    /// The texts that the table's column shows in its first rows.
    static QStringList ShownValues(KelControl* table, const char* name, UInt32 rows) {
        QStringList texts;
        const DataItemColumn* column = ColumnNamed(table, name);
        if (!column)
            return {QStringLiteral("<no column>")};
        for (UInt32 r = 0; r != rows; ++r)
            texts << QString::fromUtf8(column->GetCellText(TableOf(table).GetRecordIndex(r)).c_str());
        return texts;
    }
    static QString TitleOf(KelControl* frame) {
        auto* viewer = qobject_cast<PrimaryDataViewer*>(frame->parentWidget());
        return viewer && viewer->SubWindow() ? viewer->SubWindow()->windowTitle() : QString();
    }
};

// A table stored with its desktop, and the configuration reopened after the rule of the table's domain was broken
// in the file: the window comes back with its stored columns, shows no rows, says in its caption that the domain
// has no count and gives the reason in its menu. Once the rule is mended in the editor the same window shows the
// rows and their values. The view used to be refused while it was made ("Cardinality is undefined" in the log)
// and its window stayed empty until the desktop was opened anew.
TEST_F(ReopenedViewsJourneysTest, ATableReopenedOverAFailedDomainShowsTheValuesOnceTheDomainIsMended) {
    StartWithTheModel();
    NewDesktop("Tables");
    DrawAll();
    ASSERT_TRUE(OpenTableOf("Src/B")) << Failures();
    ChooseMenu({"&File", "Save Desktop to &File"});
    WriteRule(c_GoodCount, c_FailedCount);
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* table = FrameOf(Windows().front());
    ASSERT_TRUE(table && table->View()) << "the stored table is shown";
    EXPECT_EQ(TableOf(table).NrEntries(), 2u) << "its stored columns";
    EXPECT_EQ(TableOf(table).NrRows(), 0u);
    EXPECT_EQ(TitleOf(table), "U: cardinality undefined");
    const QStringList menu = MenuEntriesAt(table, QPoint(table->width() / 2, table->height() - 20));
    EXPECT_FALSE(menu.filter("NoSuchCount").isEmpty()) << menu.join('|').toStdString();

    ApplyRule("U", c_GoodCount);
    BringForward(table);
    EXPECT_EQ(TableOf(table).NrRows(), 3u);
    EXPECT_EQ(ShownValues(table, "B", 3), QStringList({"1", "3", "5"}));
    EXPECT_EQ(TitleOf(table), "U: 3 recs");
    EXPECT_TRUE(
        MenuEntriesAt(table, QPoint(table->width() / 2, table->height() - 20)).filter("See FailReason").isEmpty());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An open table whose domain's rule is broken in the editor and then mended: the table empties while the domain
// fails, without an error in the log at every update, and shows its rows again after the mend. It used to keep the
// rows of the old count and raised "Cardinality is undefined" from its update.
TEST_F(ReopenedViewsJourneysTest, AnOpenTableFollowsItsDomainThroughAFailureAndItsMend) {
    StartWithTheModel();
    KelControl* table = OpenTableOf("Src/B");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(ShownValues(table, "B", 3), QStringList({"1", "3", "5"}));

    ApplyRule("U", c_FailedCount);
    m_Errors.clear();
    BringForward(table);
    EXPECT_EQ(TableOf(table).NrRows(), 0u);
    EXPECT_EQ(TitleOf(table), "U: cardinality undefined");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    const std::string told = m_Complaints.Take();
    EXPECT_EQ(told.find("Cardinality is undefined"), std::string::npos) << told;

    ApplyRule("U", "range(UInt32, 0, 4)");
    BringForward(table);
    EXPECT_EQ(TableOf(table).NrRows(), 4u);
    EXPECT_EQ(ShownValues(table, "B", 4), QStringList({"1", "3", "5", "7"}));
    EXPECT_EQ(TitleOf(table), "U: 4 recs");
}

// A table sorted on a column, stored, and reopened after the rule of that column was broken in the file: the table
// comes back with its rows, which stand in element order (reversed, for the descending sort), its menu tells why
// they are not sorted, and once the rule is mended
// the rows take the stored order again. The view used to be refused while it was made, with the error in the log,
// and its window stayed empty.
TEST_F(ReopenedViewsJourneysTest, ATableSortedOnAFailedColumnComesBackAndSortsOnceTheColumnIsMended) {
    StartWithTheModel();
    NewDesktop("Tables");
    DrawAll();
    KelControl* table = OpenTableOf("Src/B");
    ASSERT_TRUE(table) << Failures();
    ChooseInNextPopup({"Sort on B", "Descending"});
    RightClick(table, HeaderRect(table, ColumnOf(table, "B")).center());
    DrawAll();
    ASSERT_EQ(ShownValues(table, "B", 3), QStringList({"5", "3", "1"}));
    ChooseMenu({"&File", "Save Desktop to &File"});
    WriteRule("A + 1.0", "A + NoSuchThing");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    table = FrameOf(Windows().front());
    ASSERT_TRUE(table && table->View()) << "the stored table is shown";
    ASSERT_EQ(TableOf(table).NrRows(), 3u);
    const QStringList menu = MenuEntriesAt(table, Column(table, 0).CellRect(1).center());
    EXPECT_FALSE(menu.filter("NoSuchThing").isEmpty()) << menu.join('|').toStdString();
    m_Errors.clear();

    ApplyRule("Src/B", "A + 1.0");
    BringForward(table);
    EXPECT_TRUE(TableOf(table).IsSorted());
    EXPECT_EQ(ShownValues(table, "B", 3), QStringList({"5", "3", "1"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table that shows only its selected row, stored, and reopened after the domain lost the selected element: the
// window comes back with its columns and the rows there are now, its caption counts them, and its menu tells why
// they are not filtered. The view used to be refused while it was made, and its window stayed empty under the
// caption of the stored view, which counted the elements that the domain had before.
TEST_F(ReopenedViewsJourneysTest, ATableShowingOnlyARowThatIsGoneComesBackWithTheRowsThereAreNow) {
    StartWithTheModel();
    NewDesktop("Tables");
    DrawAll();
    KelControl* table = OpenTableOf("Src/B");
    ASSERT_TRUE(table) << Failures();
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, ColumnOf(table, "B")).CellRect(2).center());
    DrawAll();
    ClickTool(table, "sbSelectRows");
    DrawAll();
    ClickTool(table, "sbToggleShowSelOnly2");
    DrawAll();
    ASSERT_EQ(ShownValues(table, "B", 1), QStringList({"5"}));
    ASSERT_EQ(TitleOf(table), "U: 1/3 recs");
    ChooseMenu({"&File", "Save Desktop to &File"});
    WriteRule(c_GoodCount, "range(UInt32, 0, 2)");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    m_Errors.clear();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    table = FrameOf(Windows().front());
    ASSERT_TRUE(table && table->View()) << "the stored table is shown";
    EXPECT_EQ(TableOf(table).NrEntries(), 2u) << "its stored columns";
    EXPECT_EQ(TableOf(table).NrRows(), 2u);
    EXPECT_EQ(TitleOf(table), "U: 2 recs");
    const QStringList menu = MenuEntriesAt(table, Column(table, 0).CellRect(1).center());
    EXPECT_FALSE(menu.filter("out of range").isEmpty()) << menu.join('|').toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of points stored with its desktop, and the configuration reopened after the rule of their locations was
// broken in the file: the layer shows the failure, and once the rule is mended in the editor it draws the points
// where they were. The layer stayed failed until the desktop was opened anew: a failed layer was tried again when
// its themes changed, never when its geometry did.
TEST_F(ReopenedViewsJourneysTest, AMapReopenedOverFailedLocationsDrawsThePointsOnceTheyAreMended) {
    StartWithTheModel(SitesModel);
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Sites/Size");
    ASSERT_TRUE(map && map->View()) << Failures();
    const auto ink = [](const QColor& p) { return p != QColor(Qt::white); };
    const DPoint second(500, 500);
    const QColor drawn = Pixel(map, At(map, second));
    ASSERT_NE(drawn, QColor(Qt::white));
    ChooseMenu({"&File", "Save Desktop to &File"});
    const char* rule = "point(Float64(id(Sites)) * 300.0 + 200.0, 500.0, World)";
    WriteRule("* 300.0 + 200.0", "* 300.0 + NoSuchOffset");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    GraphicLayer* layer = PortOf(map).GetLayerSet().GetLayer(0);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->FailReason().contains("NoSuchOffset")) << layer->FailReason().toStdString();
    EXPECT_EQ(PixelsAround(map, second, 6, 6, ink), 0);
    m_Errors.clear();
    // The failure is logged, and once that the layer could not be drawn.
    const std::string logged = m_Complaints.Take();
    EXPECT_NE(logged.find("NoSuchOffset"), std::string::npos) << logged;
    const auto drawing = logged.find("Exception while drawing");
    EXPECT_EQ(logged.find("Exception while drawing", drawing + 1), std::string::npos) << logged;

    ApplyRule("Sites/At", rule);
    BringForward(map);
    EXPECT_EQ(layer->FailReason(), QString());
    EXPECT_EQ(Pixel(map, At(map, second)), drawn);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map stored with its desktop, and the configuration reopened after the rule of the layer's class breaks was broken
// in the file: the window comes back with its map, whose layer shows the failure and draws none of the classes from
// before. Reopened once the file is mended, it draws the classes again. The view used to be refused while it was
// made, and its window stayed empty without saying why.
TEST_F(ReopenedViewsJourneysTest, AMapReopenedOverFailedClassBreaksShowsTheFailureAndTheClassesOnceMended) {
    StartWithTheModel(ClassifiedModel);
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Land/Height");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(CellColour(map, 4, 4), QColor(0, 255, 0));
    ChooseMenu({"&File", "Save Desktop to &File"});
    WriteRule("Float64(id(Steps)) * 10.0", "Float64(id(Steps)) * NoSuchStep");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View()) << "the stored map is shown";
    const GraphicLayer* layer = PortOf(map).GetLayerSet().GetLayer(0);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->FailReason().contains("NoSuchStep")) << layer->FailReason().toStdString();
    EXPECT_EQ(CellColour(map, 4, 4), QColor(Qt::white)) << "a class from before";
    m_Errors.clear();
    m_Complaints.Take();

    Write("cfg/rvModel.kel", m_Model);
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    layer = PortOf(map).GetLayerSet().GetLayer(0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->FailReason(), QString());
    EXPECT_EQ(CellColour(map, 4, 4), QColor(0, 255, 0));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map stored with its desktop and taken up again while a rule that its layer needs is broken in the file: the
// layer comes back failed. Once the user mends the rule in the editor, the same window draws the layer's classes, as
// a layer does that failed while the map was open, without the configuration being opened anew. The layer used to
// stay failed, with the reason from before, until the configuration was reopened.
TEST_F(ReopenedViewsJourneysTest, AStoredLayerThatCameBackFailedDrawsOnceWhatItNeedsIsMended) {
    StartWithTheModel(SteppedModel);
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Land/Height");
    ASSERT_TRUE(map && map->View()) << Failures();
    // A mark on top and active, which hides the heights beneath it; a double click on the legend entry of the
    // heights shows them again, and hides the mark.
    DropItem(map, "Land/Mark");
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()), QStringList({"Height", "Mark"}));
    for (SizeT e = 0; e != LegendOf(map).NrEntries(); ++e)
        if (auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(e));
            entry && entry->GetLayer()->GetCaption() == "Height" && !entry->GetLayer()->IsVisible())
            QTest::mouseDClick(map, Qt::LeftButton, {}, entry->CaptionRect().topLeft() + QPoint(20, 6));
    DrawAll();
    ASSERT_TRUE(PortOf(map).GetLayerSet().GetLayer(0)->IsVisible());
    ASSERT_FALSE(PortOf(map).GetLayerSet().GetLayer(1)->IsVisible());
    ASSERT_EQ(CellColour(map, 4, 4), QColor(0, 255, 0));
    ChooseMenu({"&File", "Save Desktop to &File"});
    struct Case {
        const char* path;
        const char* rule;
        const char* broken;
    } const cases[] = {
        {"Step", "10.0", "NoSuchStep"},                                    // what its classification needs
        {"Land/Height", "const(12.0, Land)", "const(NoSuchHeight, Land)"}, // the layer's own item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteRule(c.rule, c.broken);
        ChooseMenu({"&File", "&Reopen current configuration"});
        DrawAll();
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        map = FrameOf(Windows().front());
        ASSERT_TRUE(map && map->View());
        const GraphicLayer* layer = PortOf(map).GetLayerSet().GetLayer(0);
        ASSERT_TRUE(layer);
        ASSERT_FALSE(layer->FailReason().isEmpty());
        ASSERT_EQ(CellColour(map, 4, 4), QColor(Qt::white));
        m_Errors.clear();
        m_Complaints.Take();
        // A change elsewhere in the model tries the layer again: it stays failed, says nothing more, and the
        // program goes idle.
        ApplyRule("Land/Mark", "const(2.0, Land)");
        BringForward(map);
        ASSERT_FALSE(PortOf(map).GetLayerSet().GetLayer(0)->FailReason().isEmpty());
        EXPECT_EQ(PassesUntilIdle(), 0);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

        ApplyRule(c.path, c.rule);
        BringForward(map);
        // In its place beneath the mark, which stays the active layer.
        const LayerSet& layers = PortOf(map).GetLayerSet();
        ASSERT_EQ(Order(layers), QStringList({"Height", "Mark"}));
        EXPECT_EQ(layers.GetActiveLayer(), layers.GetLayer(1));
        layer = layers.GetLayer(0);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->FailReason(), QString());
        EXPECT_EQ(CellColour(map, 4, 4), QColor(0, 255, 0));
        bool palette = false;
        for (SizeT e = 0; e != LegendOf(map).NrEntries(); ++e)
            if (const auto* entry = dynamic_cast<const LayerControl*>(LegendOf(map).GetEntry(e));
                entry && entry->GetLayer() == layer)
                palette = entry->GetPalette() != nullptr;
        EXPECT_TRUE(palette) << "the legend shows the classes";
        EXPECT_EQ(PassesUntilIdle(), 0) << "the program is idle";
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

// A stored layer that comes back failed and fails again for the same reason at each try keeps its legend entry as
// the user set it: the entry's large font stays through a change elsewhere in the model and through the passes
// after it, and the map goes idle. The legend was made anew at every try, and each try counted as a change of the
// model, so that the next update of the map tried again.
TEST_F(ReopenedViewsJourneysTest, AStoredLayerThatFailsAgainForTheSameReasonKeepsItsLegendEntry) {
    StartWithTheModel(SteppedModel);
    NewDesktop("Maps");
    DrawAll();
    ASSERT_TRUE(OpenMap("Land/Height")) << Failures();
    ChooseMenu({"&File", "Save Desktop to &File"});
    WriteRule("10.0", "NoSuchStep");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    auto entry = [&]() -> LayerControl* {
        return LegendOf(map).NrEntries() == 1 ? dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0)) : nullptr;
    };
    ASSERT_TRUE(entry() && entry()->GetLayer()->FailReason().contains("NoSuchStep")) << Failures();
    ChooseInNextPopup({"LayerControl Font", "Large"});
    RightClick(map, entry()->CaptionRect().topLeft() + QPoint(20, 5));
    DrawAll();
    ASSERT_EQ(entry()->GetFontSize(), 2u);
    m_Errors.clear();
    m_Complaints.Take();
    ApplyRule("Land/Mark", "const(2.0, Land)");
    BringForward(map);
    QTest::mouseClick(map, Qt::LeftButton, {}, PortOf(map).GetAbsDeviceRect().center());
    DrawAll();
    ASSERT_TRUE(entry());
    EXPECT_TRUE(entry()->GetLayer()->FailReason().contains("NoSuchStep"));
    EXPECT_EQ(entry()->GetFontSize(), 2u) << "the entry was made anew";
    EXPECT_EQ(PassesUntilIdle(), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    // Mended, the layer comes back in the same window.
    ApplyRule("Step", "10.0");
    BringForward(map);
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->GetLayer()->FailReason(), QString());
    EXPECT_EQ(CellColour(map, 4, 4), QColor(0, 255, 0));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The region of a map lives in its view's settings as well: a map taken up from a stored desktop keeps the zoom that
// the user gives it afterwards, and follows its "RoiTopLeft" and "RoiBottomRight" once they are set from outside.
TEST_F(ReopenedViewsJourneysTest, AMapFollowsItsStoredRegionOnlyWhenTheRegionIsSetAnew) {
    StartWithTheModel(SitesModel);
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Sites/Size");
    ASSERT_TRUE(map && map->View()) << Failures();
    QTest::keyClick(map, Qt::Key_Plus, Qt::KeypadModifier);
    DrawAll();
    const WorldRect zoomed = PortOf(map).GetROI();
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    ViewPort& port = PortOf(map);
    EXPECT_EQ(port.GetROI(), zoomed) << "taken up as stored";

    // The user's own zoom stays, pass after pass: the stored region has not changed.
    QTest::keyClick(map, Qt::Key_Plus, Qt::KeypadModifier);
    DrawAll();
    const WorldRect again = port.GetROI();
    ASSERT_NE(again, zoomed);
    for (int pass = 0; pass != 3; ++pass) {
        map->update();
        DrawAll();
    }
    EXPECT_EQ(port.GetROI(), again);

    // Set from outside, in either order of the corners, the region moves the map at its next update; one
    // narrower than the least extent is widened around its centre.
    TreeItem* settings = port.GetContext();
    ASSERT_TRUE(settings);
    struct Case {
        DPoint topLeft, bottomRight;
        WorldRect shown;
    };
    const Case cases[] = {
        {{100, 150}, {300, 450}, {{100, 150}, {300, 450}}},
        {{700, 800}, {600, 500}, {{600, 500}, {700, 800}}},
        {{400, 400}, {404, 402}, {{397, 396}, {407, 406}}},
    };
    for (const Case& c : cases) {
        WriteParam<DPoint>(settings, "RoiTopLeft", c.topLeft);
        WriteParam<DPoint>(settings, "RoiBottomRight", c.bottomRight);
        DrawAll();
        EXPECT_EQ(port.GetROI(), c.shown) << c.topLeft.first << ", " << c.topLeft.second;
        // And the picture with it: the middle of the region lies in the middle of the map.
        const DPoint middle(0.5 * (c.shown.first.first + c.shown.second.first),
                            0.5 * (c.shown.first.second + c.shown.second.second));
        const QPoint off = At(map, middle) - port.GetAbsDeviceRect().center();
        EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of a grid read from a file, with the zones of the same world dropped on it, saved with its desktop and the
// configuration reopened: both layers come back, in their order. The grid came back before the file had told its
// place in the world, so the map stood in the grid's own cells and left the zones out as being of another world.
TEST_F(ReopenedViewsJourneysTest, AMapOfAGridWithDroppedZonesComesBackWithBothLayers) {
    Write("data/soil.asc", QuadrantSoilGrid);
    StartWithTheModel(ZonedSoilsModel);
    KelControl* map = OpenMap("Level");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Zones/Value");
    ASSERT_EQ(Order(PortOf(map).GetLayerSet()), QStringList({"Level", "Value"})) << Failures();
    SaveDesktopAndReopen();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    EXPECT_EQ(Order(PortOf(map).GetLayerSet()), QStringList({"Level", "Value"})) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of fields with a grid dropped on it, stored with its desktop while another item is the current one: the
// configuration reopened, the map comes back with both layers, the grid's showing its values, and no error box.
// The grid is placed in the world by the file it is read from, which nothing had read yet when the map came back:
// the grid counted as a world of its own and its layer was left out ("The item's coordinates are of another world
// unit than those of the map"), though the same grid had been dropped on the same map.
TEST_F(ReopenedViewsJourneysTest, AGridPlacedByItsFileComesBackOnAStoredMapOfAnotherLayerFirst) {
    JourneyTestBase::Start(TracedSettings(1));
    Write("cfg/rgModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
    Write("data/soil.asc", ShiftedSoilGrid);
    ASSERT_TRUE(Open(Write("cfg/rgModel.kel", PlacedGridModel))) << Failures();
    m_Window->resize(1400, 900);
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Derived/Scaled");
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u) << Failures();
    ClickItem("Fields/Shape");

    SaveDesktopAndReopen();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    const LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u);
    auto* grid = dynamic_cast<GridLayer*>(layers.GetLayer(1));
    ASSERT_TRUE(grid) << "the grid's layer on top of the fields";
    EXPECT_TRUE(grid->FailReason().isEmpty()) << grid->FailReason().toStdString();
    // The cell of the third row and second column, 3 in the file, lies at 150, 150 in the world.
    EXPECT_EQ(grid->InfoAt(DPoint(150, 150), 1), QStringLiteral("Land[9]: 6"));
    EXPECT_EQ(ValuesOf("Derived/Scaled", 10).back(), QStringLiteral("6"));
}

// The items that a for_each call makes from the rows of a dbf table, shown in a table stored with the desktop, and
// the configuration reopened after another program renamed, changed, dropped and added rows of that table: the
// table comes back with the columns of the items that are still made, showing their new values, and says which
// stored columns it left out; the new items have the values of their new rules, and the result that reads an item
// that is made again has its values, as a fresh start on the changed table gives them.
TEST_F(ReopenedViewsJourneysTest, ItemsMadeFromARenamedTableOfNamesComeBackWithTheirNewValues) {
    Write("data/names.dbf", NamesTable({{"gamma", "G/X * 3.0"}, {"beta", "G/X + 200.0"}, {"delta", "G/X - 1.0"}}));
    StartWithTheModel(NamesTableModel);
    NewDesktop("Made");
    DrawAll();
    KelControl* made = OpenTableOf("Made");
    ASSERT_TRUE(made) << Failures();
    EXPECT_EQ(ShownValues(made, "gamma", 4), QStringList({"3", "6", "9", "12"}));
    EXPECT_EQ(ShownValues(made, "beta", 4), QStringList({"201", "202", "203", "204"}));
    ChooseMenu({"&File", "Save Desktop to &File"});
    m_Errors.clear();

    Write("data/names.dbf", NamesTable({{"alpha", "G/X * 5.0"}, {"beta", "G/X + 300.0"}, {"epsilon", "G/X * G/X"}}));
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* table = FrameOf(Windows().front());
    ASSERT_TRUE(table && table->View()) << "the stored table is shown";
    EXPECT_EQ(ShownValues(table, "beta", 4), QStringList({"301", "302", "303", "304"}));
    EXPECT_FALSE(ColumnNamed(table, "gamma"));
    EXPECT_FALSE(ColumnNamed(table, "delta"));
    EXPECT_EQ(m_Errors.filter("/Made/gamma").size(), 1) << Failures();
    EXPECT_EQ(m_Errors.filter("/Made/delta").size(), 1) << Failures();
    EXPECT_EQ(ValuesOf("Made/alpha", 4), QStringList({"5", "10", "15", "20"}));
    EXPECT_EQ(ValuesOf("Made/epsilon", 4), QStringList({"1", "4", "9", "16"}));
    EXPECT_EQ(ValuesOf("UsesAlpha", 4), QStringList({"6", "11", "16", "21"})) << Failures();
}

} // namespace
} // namespace kel::test
