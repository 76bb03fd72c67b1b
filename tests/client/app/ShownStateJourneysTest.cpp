// What the windows show while the model is calculated and after a calculation failed: the program says it is busy
// for as long as it calculates, and a view whose values cannot be had says so instead of drawing nothing.
#include "MapJourneySupport.h"

#include "core/actors/SuspendTrigger.h"

#include <QCursor>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>

namespace kel::test {
namespace {

// clang-format off
/// A grid and a chain of rules over it that nothing has calculated yet.
const char* const ChainOverAGrid = R"kel(container sChain {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<SPoint> G: Range = "[{0, 0}, {300, 300})", DialogData = "World";
  attribute<Float64> A (G): Expr = "Float64(pointrow(id(G))) + Float64(pointcol(id(G)))";
  attribute<Float64> B (G): Expr = "sqrt(A * A + 1.0)";
  attribute<Float64> C (G): Expr = "sqrt(B * B + A)";
}
)kel";
/// Heights of three regions, classified by three class breaks.
const char* const ClassifiedHeights = R"kel(container sHeights {
  unit<UInt32> Region: nrofrows = 3;
  unit<UInt8> HClass: nrofrows = 3;
  attribute<Float64> HB (HClass): DialogType = "Classification", [0, 10, 20];
  attribute<Float64> H (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0", cdf = "HB";
}
)kel";
/// Four cells of levels 0 to 3, classified by three steps.
const char* const LevelCells = R"kel(container sLevels {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Float64> Level (Field): Expr = "Float64(pointcol(id(Field)))", cdf = "Steps/Breaks";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 1000];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
}
)kel";
// clang-format on

class ShownStateJourneysTest : public MapJourneyTest {
protected:
    // The journeys that make an item fail expect its failure on the message path; exceptions and failed checks in
    // the trace log still count.
    ShownStateJourneysTest() : MapJourneyTest(c_WordsOnly) {}

    /// The pixels of the widget, as drawn now, in the colour of failed values.
    static int FailedPixels(QWidget* widget) {
        const QImage image = widget->grab().toImage();
        int red = 0;
        for (int y = 0; y != image.height(); ++y)
            for (int x = 0; x != image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(255, 0, 0);
        return red;
    }

    /// Nothing is left to calculate, and the status bar says no item is active.
    void ExpectNothingActive() {
        EXPECT_EQ(KelSession::Call([] { return GetRemainingTargetCount(); }), 0u);
        const QList<QLabel*> panels = m_Window->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(panels.size(), 3);
        const QRegularExpression working(QStringLiteral("^[1-9][0-9]* active DataItem"));
        EXPECT_FALSE(working.match(panels[1]->text()).hasMatch()) << panels[1]->text().toStdString();
        m_Errors.clear();
        m_Complaints.Take();
    }
};

// A map of the end of a chain opened from the tree: every report of the calculation's progress finds the program
// busy, with the wait cursor; the libraries report from inside the call that opens the map, and those reports
// started no busy period, so the modeller saw the arrow over a window that did not answer. Once the program is
// idle, the cursor is back.
TEST_F(ShownStateJourneysTest, TheProgramIsBusyForAsLongAsItCalculates) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/chain.kel", ChainOverAGrid));
    DrawAll();
    ASSERT_FALSE(m_Window->IsBusy());
    struct Report {
        QString text;
        bool busy;
        bool waitCursor;
    };
    std::vector<Report> reports;
    const QRegularExpression working(QStringLiteral("^[1-9][0-9]* active DataItem"));
    // Connected after the main window, so that each report reaches it first.
    const QMetaObject::Connection seen =
        QObject::connect(&ClientSession(), &KelSession::progress, [&](bool, unsigned, const QString& text) {
            if (!working.match(text).hasMatch())
                return;
            const QCursor* cursor = QApplication::overrideCursor();
            reports.push_back({text, m_Window->IsBusy(), cursor && cursor->shape() == Qt::WaitCursor});
        });
    KelControl* map = OpenMap("C");
    QObject::disconnect(seen);
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_FALSE(reports.empty()) << "the calculation reported no progress";
    for (const Report& report : reports) {
        EXPECT_TRUE(report.busy) << report.text.toStdString();
        EXPECT_TRUE(report.waitCursor) << report.text.toStdString();
    }
    DrawAll();
    EXPECT_FALSE(m_Window->IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ValuesOf("C", 1), QStringList({"1"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram whose counted item fails after it opened: the error box tells why once, and the chart says it too,
// in red where its bars were, for as long as the item fails; it drew an empty scale from 0 to 1 instead, which
// reads as counts of nothing. The rule mended, the chart shows the new counts and no failure.
TEST_F(ShownStateJourneysTest, AHistogramWhoseCountsFailSaysWhyWhereItsBarsWere) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/heights.kel", ClassifiedHeights))) << Failures();
    ClickItem("H");
    const HistogramJourney seen = OpenHistogram("/HB");
    ASSERT_TRUE(seen.histogram) << Failures();
    HistogramChart* chart = seen.histogram->Chart();
    ASSERT_EQ(chart->Bars().size(), 3u);
    EXPECT_EQ(FailedPixels(chart), 0);

    ApplyRule("H", "Float64(id(Region)) * NoSuchFactor");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("NoSuchFactor")) << Failures();
    EXPECT_TRUE(chart->Bars().empty());
    EXPECT_TRUE(chart->Failure().contains("NoSuchFactor")) << chart->Failure().toStdString();
    EXPECT_GT(FailedPixels(chart), 20) << "the chart does not say that its counts failed";
    EXPECT_LT(PassesUntilIdle(), 5);
    EXPECT_EQ(m_Errors.size(), 1) << "told once in a box: " << Failures();
    m_Errors.clear();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("NoSuchFactor"), std::string::npos) << complaints;

    m_Messages.clear();
    ApplyRule("H", "Float64(id(Region)) * 10.0 + 5.0");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(chart->Failure().isEmpty()) << chart->Failure().toStdString();
    ASSERT_EQ(chart->Bars().size(), 3u);
    for (const HistogramBar& bar : chart->Bars())
        EXPECT_EQ(bar.count, 1);
    EXPECT_EQ(FailedPixels(chart), 0);
}

// The information tool clicked on a cell: the main tool bar reads the cell and its value. The rule changed in its
// editor and the editor closed, the line reads the new value, as the legend and the colours do; it kept the value
// from before the change until the mouse moved over the map again. A failure of the values empties it, and a move
// of the mouse shows the coordinates as before.
TEST_F(ShownStateJourneysTest, TheIdentifiedValueOnTheToolBarFollowsAChangedRule) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/levels.kel", LevelCells, 1));
    KelControl* map = OpenMap("Level");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 0, 3));
    DrawAll();
    ASSERT_EQ(map->CoordText(), "Field[3]: 3");

    ApplyRule("Level", "Float64(pointcol(id(Field))) * 111.0");
    ChooseMenu({"&Window", "Close"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DrawAll();
    ASSERT_EQ(ActiveFrame(), map);
    EXPECT_EQ(CellColour(map, 0, 2), QColor(0, 255, 0)) << "the map shows the new values";
    EXPECT_EQ(map->CoordText(), "Field[3]: 333");

    ApplyRule("Level", "Float64(pointcol(id(Field))) * NoSuchFactor");
    ChooseMenu({"&Window", "Close"});
    DrawAll();
    EXPECT_EQ(map->CoordText(), "") << "no value of the rule before";
    m_Errors.clear();
    m_Complaints.Take();

    HoverTo(map, AtCell(map, 0, 1));
    DrawAll();
    EXPECT_TRUE(map->CoordText().startsWith("[ X=")) << map->CoordText().toStdString();
}

// clang-format off
/// A grid and points whose domains are named as operators are, in other letter cases.
const char* const NamedAsOperators = R"kel(container sNames {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Sum: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Float64> Level (Sum): Expr = "Float64(pointcol(id(Sum)))";
  unit<UInt32> Count: nrofrows = 2 {
    attribute<World> At: [{100, 100}, {300, 300}];
  }
}
)kel";
// clang-format on

// The information tool names the cell's grid and the point's domain as the script spells them, also where the
// process met the name first in another spelling, as that of an operator.
TEST_F(ShownStateJourneysTest, TheIdentifiedCellOrPointIsNamedAsTheScriptSpellsItsDomain) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/names.kel", NamedAsOperators));
    KelControl* grid = OpenMap("Level");
    ASSERT_TRUE(grid && grid->View()) << Failures();
    ClickTool(grid, "sbInfo");
    QTest::mouseClick(grid, Qt::LeftButton, {}, AtCell(grid, 0, 2));
    DrawAll();
    EXPECT_EQ(grid->CoordText().toStdString(), "Sum[2]: 2");

    KelControl* points = OpenMap("Count/At");
    ASSERT_TRUE(points && points->View()) << Failures();
    ClickTool(points, "sbInfo");
    QTest::mouseClick(points, Qt::LeftButton, {}, At(points, {300, 300}));
    DrawAll();
    EXPECT_EQ(points->CoordText().toStdString(), "Count[1]");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
/// A potential over a grid of over two million cells: one operation that reports no progress while it runs.
const char* const PotentialOverAGrid = R"kel(container sPotential {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<SPoint> G: Range = "[{0, 0}, {1500, 1500})", DialogData = "World";
  unit<SPoint> Reach: Range = "[{-20, -20}, {21, 21})";
  attribute<Float32> V (G): Expr = "Float32(pointrow(id(G)) + pointcol(id(G)))";
  attribute<Float32> K (Reach): Expr = "Float32(Float64(pointrow(id(Reach))) * 0.0 + 1.0)";
  attribute<Float32> R (G): Expr = "potential(V, K)";
}
)kel";
// clang-format on

// The map of an item whose detail page made it and its suppliers active already: opening the map calculates the
// item inside the call that adds it to the map, and the libraries report no progress meanwhile, since the number
// of active items does not change. The program was idle all that time, with the arrow over a window that did not
// answer; now it is busy, with the wait cursor, while the map's item is calculated, and idle once the map is drawn.
TEST_F(ShownStateJourneysTest, OpeningAMapOfAnItemShownInTheDetailPagesIsBusyWhileItCalculates) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/potential.kel", PotentialOverAGrid));
    m_Window->SetDetailPagesVisible(true);
    ClickItem("R");
    DrawAll();
    ASSERT_FALSE(m_Window->IsBusy());
    const KEL_TreeItem* result = Item("R");
    struct Seen {
        unsigned code;
        bool busy;
        bool waitCursor;
    };
    std::vector<Seen> seen;
    bool opening = true;
    const QMetaObject::Connection changes =
        QObject::connect(&ClientSession(), &KelSession::itemStateChanged, [&](const KEL_TreeItem* item, unsigned code) {
            if (item != result || !opening)
                return;
            const QCursor* cursor = QApplication::overrideCursor();
            seen.push_back({code, m_Window->IsBusy(), cursor && cursor->shape() == Qt::WaitCursor});
        });
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_M,
                    Qt::ControlModifier);
    opening = false;
    QObject::disconnect(changes);
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    ASSERT_FALSE(seen.empty()) << "the map did not calculate its item while it opened";
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.busy) << "state " << s.code;
        EXPECT_TRUE(s.waitCursor) << "state " << s.code;
    }
    DrawAll();
    EXPECT_FALSE(m_Window->IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Nothing cancels a calculation; Ctrl+W typed while the map calculated is handled once it is done. The map closes
// then, with the busy period it began: the program is idle, with the arrow, and no window shows a part of the map.
TEST_F(ShownStateJourneysTest, AMapClosedRightAfterItCalculatedLeavesTheProgramIdle) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/potential.kel", PotentialOverAGrid));
    m_Window->SetDetailPagesVisible(true);
    ClickItem("R");
    DrawAll();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_M,
                    Qt::ControlModifier);
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = qobject_cast<KelControl*>(Windows().back()->Frame());
    ASSERT_TRUE(map);
    EXPECT_TRUE(m_Window->IsBusy());
    map->setFocus();
    QTest::keyClick(map, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
    DrawAll();
    EXPECT_FALSE(m_Window->IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram of a grid whose file is missing fails, as the grid does; the file put back, the grid stays failed
// until the user updates it, and so does the chart: then both show the values of the file.
TEST_F(ShownStateJourneysTest, AHistogramOfAMissingFileShowsItsCountsOnceTheFileIsBackAndUpdated) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/gone.kel", std::string("container sGone {\n") + SoilGridUnits + "}\n"))) << Failures();
    ClickItem("Land/GridData");
    const HistogramJourney seen = OpenHistogram();
    ASSERT_TRUE(seen.histogram) << Failures();
    HistogramChart* chart = seen.histogram->Chart();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("soil.asc is not there")) << Failures();
    EXPECT_TRUE(chart->Bars().empty());
    EXPECT_TRUE(chart->Failure().contains("soil.asc is not there")) << chart->Failure().toStdString();
    m_Errors.clear();
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("soil.asc is not there"), std::string::npos) << complaints;

    Write("data/soil.asc", ShiftedSoilGrid);
    DrawAll();
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Land/GridData")); }));
    EXPECT_FALSE(chart->Failure().isEmpty());

    ClickItem("Land");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Land/GridData")); }));
    EXPECT_TRUE(chart->Failure().isEmpty()) << chart->Failure().toStdString();
    ASSERT_EQ(chart->Bars().size(), 4u);
    for (const HistogramBar& bar : chart->Bars())
        EXPECT_EQ(bar.count, 4);
}

/// A sequence whose rule fails (number 2 lies outside S), and two rules that read it.
const char* const FailedSequence = R"kel(container sFailed {
  unit<UInt32> S: nrofrows = 2;
  unit<UInt32> P: nrofrows = 3;
  attribute<DPoint> Pt (P): [{0, 0}, {0, 10}, {5, 5}];
  attribute<S> Sn (P): [0, 1, 2];
  attribute<UInt32> Ord (P): [0, 0, 0];
  attribute<DPoint> Seq (arc, S): Expr = "points2sequence(Pt, Sn, Ord)";
  attribute<UInt32> N (S): Expr = "UInt32(IsNull(Seq))";
  attribute<UInt32> M (S): Expr = "N + 1";
}
)kel";

// A table of an item whose rule reads one that fails: once the program is idle, the status bar says that nothing
// is active, for as long as the table is open; it kept "5 active DataItems".
TEST_F(ShownStateJourneysTest, AnOpenTableOfAFailedItemLeavesNothingActive) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/failed.kel", FailedSequence))) << Failures();
    KelControl* table = OpenTableOf("M");
    ASSERT_TRUE(table) << Failures();
    PassesUntilIdle();
    DrawAll();
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("M")); }));
    ExpectNothingActive();
}

/// A domain and the items over it, before the domain is given a rule that runs back through one of them.
const char* const CircledDomain = R"kel(container circled {
  unit<UInt32> D: nrofrows = 4;
  attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];
  attribute<Float64> B (D): Expr = "A * 2.0";
  container C { parameter<Float64> Q: [7.0]; attribute<Float64> R (D): Expr = "A + Q"; }
}
)kel";

// A table of an item over a domain that is given a rule over its own attribute, the domain invalidated with Ctrl+I,
// and the table closed: once the program is idle, the status bar says that nothing is active. It kept "1 active
// DataItem" for as long as the circle stood.
TEST_F(ShownStateJourneysTest, AClosedTableOverAnInvalidatedCircledDomainLeavesNothingActive) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/circled.kel", CircledDomain))) << Failures();
    ASSERT_TRUE(OpenTableOf("C/R")) << Failures();
    PassesUntilIdle();
    DrawAll();
    KelSession::Call([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Item("D")), "B * C/Q"); });
    PassesUntilIdle();
    DrawAll();
    ClickItem("D");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_I,
                    Qt::ControlModifier);
    PassesUntilIdle();
    DrawAll();
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("D")); }));
    for (PrimaryDataViewer* viewer : Windows())
        viewer->SubWindow()->close();
    PassesUntilIdle();
    DrawAll();
    ASSERT_TRUE(Windows().empty());
    ExpectNothingActive();
}

/// A grid of four by four cells and two results over it, before an attribute is given a rule that reads itself through
/// them.
const char* const CircledGrid = R"kel(container cgModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {400, 400})";
  unit<SPoint> Land: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<Float64> A (Land): Expr = "Float64(pointcol(id(Land)))";
  attribute<Float64> B (Land): Expr = "A * 2.0";
  attribute<Float64> C (Land): Expr = "B + 1.0";
}
)kel";

// A map of the end of a chain, the chain's first attribute given in the property editor a rule that reads itself
// through the map's item, and mended again with a rule over the rows instead of the columns: while the circle stands,
// the three items fail with a reason that names it, also when the map's item is asked again; after the mend the map
// draws the rows, as a map of the mended script does, and once the map is closed nothing is left active.
TEST_F(ShownStateJourneysTest, AMapThroughACircleOfRulesMendedInThePropertyEditorShowsTheMendedValues) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/cgModel.kel", CircledGrid, 1)) << Failures();
    KelControl* map = OpenMap("C");
    ASSERT_TRUE(map) << Failures();
    EXPECT_EQ(CellColour(map, 0, 0), CellColour(map, 3, 0)) << "a column has one value";
    EXPECT_NE(CellColour(map, 0, 0), CellColour(map, 0, 3));

    EditProperty("A", "Expr", "C - 1.0");
    PassesUntilIdle();
    DrawAll();
    ASSERT_TRUE(EntryOf(map));
    EXPECT_NE(EntryOf(map)->GetLayer()->FailReason(), QString()) << "the legend marks the layer failed";
    for (int asked = 0; asked != 2; ++asked)
        for (const char* path : {"A", "B", "C"}) {
            SCOPED_TRACE(std::string(path) + " asked " + std::to_string(asked + 1) + " times");
            const KEL_TreeItem* item = Item(path);
            KelSession::Call([&] { KEL_TreeItem_Update(item); });
            EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); }));
            const QString reason =
                QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(item); }));
            EXPECT_TRUE(reason.contains("recursi", Qt::CaseInsensitive)) << reason.toStdString();
        }
    m_Errors.clear();
    m_Complaints.Take();

    EditProperty("A", "Expr", "Float64(pointrow(id(Land)))");
    PassesUntilIdle();
    DrawAll();
    EXPECT_EQ(ValuesOf("C", 5), QStringList({"1", "1", "1", "1", "3"})) << Failures();
    for (int row = 0; row != 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(CellColour(map, row, 0), CellColour(map, row, 3)) << "a row has one value";
        if (row) {
            EXPECT_NE(CellColour(map, row, 0), CellColour(map, row - 1, 0));
        }
    }
    const LayerControl* entry = EntryOf(map);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetLayer()->FailReason(), QString()) << "the legend no longer marks the layer failed";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    for (PrimaryDataViewer* viewer : Windows())
        viewer->SubWindow()->close();
    PassesUntilIdle();
    DrawAll();
    ExpectNothingActive();
}

} // namespace
} // namespace kel::test
