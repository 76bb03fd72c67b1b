// Maps, legends, tables and palette editors driven through the main window as a user does: what the scale bar
// labels, what a legend's commands edit, and what a view does with a text being edited.
#include "MapJourneySupport.h"

#include "client/dialogs/DualListBox.h"
#include "client/views/HistogramParameters.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/wizards/DialogEvents.h"
#include "client/wizards/UnitWizard.h"

#include "tree/units/AbstrUnit.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ScaleBar.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TextEditState.h"

#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container cpModel {
  unit<DPoint> World: Range = "[{0, 0}, {100000, 100000})";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> At: [{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<UInt32> V: [1];
  }
  unit<UInt32> Towns: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20000, 20000}, {50000, 50000}, {80000, 80000}];
    attribute<Float64> K: [5, 15, 25], cdf = "KB";
    attribute<Float64> KB (Kind): [0, 10, 20];
  }
  unit<UInt8> Kind: nrofrows = 3 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(10, 10, 10), rgb(20, 20, 20), rgb(30, 30, 30)];
    attribute<String> Label: DialogType = "LabelText", ['low', 'mid', 'high'];
  }
}
)kel";
// Units that data items use, none of which anything has calculated or shown yet.
const char* const UnitsModel = R"kel(container cpUnits {
  container Units {
    unit<UInt32> Region: nrofrows = 3;
    unit<UInt32> Kind: Expr = "Units/Region";
    unit<UInt32> Code;
  }
  container Data {
    attribute<Units/Code> C1 (Units/Region): [1, 2, 3];
    attribute<Units/Kind> K (Units/Region): [0, 1, 1];
  }
  container Heights {
    unit<UInt8> HClass: nrofrows = 3;
    attribute<Float64> H (Units/Region): [5, 15, 25], cdf = "HB";
    attribute<Float64> HB (HClass): DialogType = "Classification", [0, 10, 20];
  }
  container Other {
    attribute<Bool> Sel (Units/Region): [true, false, true];
    attribute<Units/Code> C2 (Units/Kind): [11, 12, 13];
  }
  container Made;
}
)kel";
// clang-format on

class ClientPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("cpModel.kel", PartsModel))) << Failures();
    }
    /// The one entry of the legend of a map of the towns' kinds; null, with a failure, when the legend has another
    /// number of entries.
    static LayerControl* TownsEntry(KelControl* map) {
        LayerControlSet& legend = LegendOf(map);
        EXPECT_EQ(legend.NrEntries(), 1u);
        return legend.NrEntries() == 1 ? static_cast<LayerControl*>(legend.GetEntry(0)) : nullptr;
    }
};

TEST_F(ClientPartsJourneysTest, EveryTickOfTheScaleBarIsCaptionedAtEveryZoom) {
    Start();
    // A world of 100 km without a metric: the ticks count world units, from tens of thousands down to ones.
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View());
    ViewPort& port = PortOf(map);
    for (int notch = 0; notch < 14; ++notch) {
        const ScaleBarTicks ticks = ComputeScaleBarTicks(std::abs(port.Scale()), nullptr);
        SCOPED_TRACE(fmt::sprintf("ticks of %g", ticks.tickValue));
        ASSERT_GT(ticks.tickWidth, 0);
        const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
        const int h = bar.height(), t1 = h / 3, labelTop = std::max(t1 - 14, 0);
        const double barLength = ScaleBar::c_TicksPerBar * ticks.tickWidth;
        const int bars = int(bar.width() / barLength);
        ASSERT_GT(bars, 0);
        double x = (bar.width() - bars * barLength) * 0.5;
        for (int tick = 0; tick < bars * ScaleBar::c_TicksPerBar; ++tick) {
            const int left = bar.left() + int(x), right = bar.left() + int(x + ticks.tickWidth);
            int ink = 0;
            for (int y = bar.top() + labelTop + 1; y < bar.top() + t1 - 1; ++y)
                for (int px = left + 1; px < right - 1; ++px)
                    ink += Pixel(map, QPoint(px, y)).lightness() < 128;
            EXPECT_GT(ink, 0) << "tick " << tick << " has no caption";
            x += ticks.tickWidth;
        }
        if (HasFailure()) {
            SavePicture(map, "scale-bar-uncaptioned");
            break;
        }
        TurnWheel(map, port.GetAbsDeviceRect().center(), 120);
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ClientPartsJourneysTest, TheScaleBarsBoxesKeepToTheirBands) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("cpModel.kel", PartsModel))) << Failures();
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View());
    DrawAll();
    ViewPort& port = PortOf(map);
    const ScaleBarTicks ticks = ComputeScaleBarTicks(std::abs(port.Scale()), nullptr);
    const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
    ASSERT_EQ(bar.height(), ScaleBar::c_Height);
    // In a bar 48 pixels high the labels take rows 2 to 15, the checker 16 to 31 and the totals 32 to 45.
    const int top = bar.top(), labelTop = 2, t1 = 16, t2 = 32, totalsBottom = 46;
    const double barLength = ScaleBar::c_TicksPerBar * ticks.tickWidth;
    const int bars = int(bar.width() / barLength);
    ASSERT_GT(bars, 0);
    const QColor frame(0, 0, 255);
    auto isChecker = [](QColor c) { return c == QColor(Qt::black) || c == QColor(Qt::red); };
    double x = (bar.width() - bars * barLength) * 0.5;
    const int barsLeft = bar.left() + int(x), barsRight = bar.left() + int(x + bars * barLength);
    for (int tick = 0; tick < bars * ScaleBar::c_TicksPerBar; ++tick) {
        const int left = bar.left() + int(x), right = bar.left() + int(x + ticks.tickWidth);
        const int mid = (left + right) / 2;
        SCOPED_TRACE(fmt::sprintf("tick %d from %d to %d", tick, left, right));
        EXPECT_EQ(Pixel(map, QPoint(mid, top + labelTop)), frame);
        EXPECT_EQ(Pixel(map, QPoint(mid, top + t1 - 1)), frame) << "the label frame's last row";
        EXPECT_TRUE(isChecker(Pixel(map, QPoint(mid, top + t1)))) << "the checker's first row";
        EXPECT_TRUE(isChecker(Pixel(map, QPoint(mid, top + t2 - 1)))) << "the checker's last row";
        EXPECT_EQ(Pixel(map, QPoint(left, top + labelTop + 3)), frame);
        EXPECT_EQ(Pixel(map, QPoint(right - 1, top + labelTop + 3)), frame);
        x += ticks.tickWidth;
    }
    EXPECT_NE(Pixel(map, QPoint(barsRight, top + labelTop + 3)), frame) << "no frame beyond the last label";
    EXPECT_NE(Pixel(map, QPoint(barsRight, top + t2 + 3)), frame) << "no frame beyond the last total";
    EXPECT_EQ(Pixel(map, QPoint(barsLeft + 3, top + t2)), frame);
    EXPECT_EQ(Pixel(map, QPoint(barsLeft + 3, top + totalsBottom - 1)), frame) << "the totals frame's last row";
    EXPECT_NE(Pixel(map, QPoint(barsLeft + 3, top + totalsBottom)), frame) << "below the totals";
    if (HasFailure())
        SavePicture(map, "scale-bar-bands");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ClientPartsJourneysTest, EditPaletteOfALegendEntryEditsTheColoursThatItsLayerDraws) {
    Start();
    // Towns drawn as symbols in the colours of their kind: the legend shows the symbol colours, not the brush
    // colours that the same classes also have.
    KelControl* map = OpenMap("Towns/K");
    ASSERT_TRUE(map && map->View());
    LayerControl* entry = TownsEntry(map);
    ASSERT_TRUE(entry && entry->GetPalette());
    const AbstrDataItem* drawn = entry->GetPalette()->GetPaletteAttr();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(std::string(drawn->GetName()), "SymbolColor") << drawn->GetFullName().GetStr();
    const std::size_t before = Windows().size();
    KelControl* editor = EditPaletteOf(map, *entry);
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    ASSERT_TRUE(editor && editor != map);
    auto* view = dynamic_cast<EditPaletteView*>(editor->View());
    ASSERT_TRUE(view);
    EXPECT_EQ(Windows().back()->windowTitle(), "PaletteEditor for K");
    const PaletteControl* edited = view->GetControl().GetPalette();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->GetPaletteAttr(), drawn) << "the editor edits the colours that the map draws";
    EXPECT_EQ(edited->GetClassUnit(), entry->GetPalette()->GetClassUnit());
    EXPECT_EQ(edited->GetLabelAttr(), entry->GetPalette()->GetLabelAttr());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The wheel over a map: two notches at once zoom in by four, half a notch keeps the region until the other half
// comes, and zooming in stops at ten world units across, keeping the centre.
TEST_F(ClientPartsJourneysTest, TheWheelZoomsByNotchesAndStopsAtTheLeastExtent) {
    Start();
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View());
    ViewPort& port = PortOf(map);
    const QPoint centre = port.GetAbsDeviceRect().center();
    auto width = [&] { return port.GetROI().second.second - port.GetROI().first.second; };
    auto middle = [&] {
        const WorldRect& r = port.GetROI();
        return DPoint((r.first.first + r.second.first) / 2, (r.first.second + r.second.second) / 2);
    };
    const double before = width();
    auto turn = [&](int delta) { TurnWheel(map, centre, delta); };
    turn(240);
    EXPECT_NEAR(width(), before / 4, before * 1e-9) << "two notches";
    turn(-120);
    EXPECT_NEAR(width(), before / 2, before * 1e-9) << "a notch back";
    // Deltas add up to whole notches: half a notch waits for the other half.
    turn(60);
    EXPECT_NEAR(width(), before / 2, before * 1e-9) << "half a notch";
    turn(60);
    EXPECT_NEAR(width(), before / 4, before * 1e-9) << "two halves";
    const DPoint kept = middle();
    for (int i = 0; i != 30; ++i)
        turn(120);
    const WorldRect& r = port.GetROI();
    EXPECT_NEAR(std::min(r.second.first - r.first.first, width()), 10, 1e-6) << "the least extent";
    EXPECT_NEAR(middle().first, kept.first, 1) << "the centre stays";
    EXPECT_NEAR(middle().second, kept.second, 1) << "the centre stays";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor of the towns' legend entry: "#Classes" takes only the characters of a number and shows the
// number read, and a count typed and not yet confirmed is taken when the context menu opens, so that the
// classification made from that menu has as many classes.
TEST_F(ClientPartsJourneysTest, ATypedClassCountIsTakenWhenTheContextMenuOpens) {
    Start();
    const auto [map, editor, editorFrame] = OpenMapAndPaletteEditor("Towns/K");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    NumericEditControl& classCount = *editor->GetControl().GetClassCountField();
    ASSERT_EQ(int(classCount.GetValue()), 3);

    // A double click on the field, then the text typed over what it held.
    auto typeCount = [&](const char* text) {
        QTest::mouseDClick(editorFrame, Qt::LeftButton, {}, classCount.GetAbsDeviceRect().center());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    // Only the characters of a number are taken: "x" and "," are refused.
    typeCount("2x,e1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(std::string(classCount.GetText()), "20");
    typeCount("5");
    DrawAll();
    ASSERT_TRUE(editor->GetTextEditState().IsEditing());
    ChooseInNextPopup({"Classify K", "Equal Interval"});
    RightClick(editorFrame, palette.GetColumn(0)->CellRect(0).center());
    DrawAll();
    EXPECT_FALSE(editor->GetTextEditState().IsEditing());
    EXPECT_EQ(std::string(classCount.GetText()), "5");
    EXPECT_EQ(int(palette.NrRows()), 5) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The menu of a class in the palette editor: the column's own entries, then the classification methods, then the
// commands on the classes.
TEST_F(ClientPartsJourneysTest, ThePaletteEditorsMenuOffersTheMethodsBeforeTheClassCommands) {
    Start();
    const auto [map, editor, editorFrame] = OpenMapAndPaletteEditor("Towns/K");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    DataItemColumn* labels = nullptr;
    for (SizeT j = 0; j != palette.NrEntries(); ++j)
        if (palette.GetColumn(j)->GetActiveAttr() == palette.GetLabelAttr())
            labels = palette.GetColumn(j);
    ASSERT_TRUE(labels);
    QStringList captions;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [&captions](QWidget* popup) {
                 for (QAction* a : static_cast<QMenu*>(popup)->actions())
                     if (!a->text().isEmpty())
                         captions << a->text();
                 popup->close();
             });
    RightClick(editorFrame, labels->CellRect(0).center());
    DrawAll();
    const qsizetype classify = captions.indexOf("Classify K"), classes = captions.indexOf("Classes"),
                    relabel = captions.indexOf("ReLabel"), copy = captions.indexOf("Copy Table Kind");
    ASSERT_GE(classify, 0) << captions.join('|').toStdString();
    EXPECT_LT(classify, classes) << captions.join('|').toStdString();
    EXPECT_LT(classes, relabel) << captions.join('|').toStdString();
    EXPECT_LT(relabel, copy) << captions.join('|').toStdString();
    EXPECT_EQ(captions.count("Classify K"), 1);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A value typed into a table cell and not yet confirmed is stored when the context menu opens.
TEST_F(ClientPartsJourneysTest, ATypedCellValueIsStoredWhenTheContextMenuOpens) {
    Start();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ClickItem("Towns");
    const std::size_t before = Windows().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    SizeT at = table.NrEntries();
    for (SizeT j = 0; j != table.NrEntries(); ++j)
        if (const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
            attr && std::string(attr->GetName()) == "K")
            at = j;
    ASSERT_LT(at, table.NrEntries());
    // An editable copy of the column, as its header's menu makes one.
    const QPoint header = static_cast<TableDataView*>(frame->View())
                              ->GetViewControl()
                              .GetHeader()
                              ->GetHeader(at)
                              ->GetAbsDeviceRect()
                              .center();
    const SizeT columns = table.NrEntries();
    ChooseInNextPopup({"&Copy K"});
    RightClick(frame, header);
    DrawAll();
    ASSERT_EQ(table.NrEntries(), columns + 1);
    DataItemColumn* column = table.GetColumn(at);
    const QPoint cell = column->CellRect(0).center();
    QTest::mouseClick(frame, Qt::LeftButton, {}, cell);
    QTest::keyClicks(frame, "7");
    DrawAll();
    ASSERT_TRUE(frame->View()->GetTextEditState().IsEditing());
    ChooseInNextPopup({});
    RightClick(frame, cell);
    DrawAll();
    EXPECT_FALSE(frame->View()->GetTextEditState().IsEditing());
    EXPECT_EQ(std::string(column->GetCellText(table.GetRecordIndex(0)).c_str()), "7");
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

class ClientUnitsJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("cpUnits.kel", UnitsModel))) << Failures();
    }
};

// Insert > Entity/Unit straight after the model opened: the derived table units offer the data items over their
// source unit and the values units of two data items, though nothing has used those items yet.
TEST_F(ClientUnitsJourneysTest, TheUnitWizardOffersDataItemsThatNothingUsedYet) {
    Start();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ClickItem("Made");
    QStringList filters, targets, union_;
    AnswerNextDialog([&](QWidget* widget) {
        auto* wizard = qobject_cast<UnitWizard*>(widget);
        ASSERT_TRUE(wizard);
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::Table));
        ClickOn(wizard->OkButton());
        Type(wizard->NameEdit(), "Chosen");
        ClickOn(FieldOf<QRadioButton>(wizard, "tableStyle1"));
        PickIn(wizard, "subsetSource", "/Units/Region");
        filters = PickIn(wizard, "subsetFilter", "/Other/Sel");
        ClickOn(FieldOf<QRadioButton>(wizard, "tableStyle4"));
        targets = PickIn(wizard, "unionTarget", "/Units/Code");
        auto* dual = FieldOf<DualListBox>(wizard, "unionList");
        for (int i = 0; i != dual->SourceList()->count(); ++i)
            union_ << dual->SourceList()->item(i)->text();
        wizard->reject();
    });
    ChooseMenu({"&Insert", "&Entity/Unit"});
    DrawAll();
    EXPECT_EQ(filters, QStringList{"/Other/Sel"});
    EXPECT_EQ(targets, QStringList{"/Units/Code"});
    EXPECT_EQ(union_, (QStringList{"C1 [Region]", "C2 [Kind]"}));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// View > Histogram of an attribute whose values are the elements of a unit that only unused items have as domain:
// it may be counted per value, one bar per element.
TEST_F(ClientUnitsJourneysTest, AHistogramCountsPerValueOfAUnitThatOnlyUnusedItemsHaveAsDomain) {
    Start();
    ClickItem("Data/K");
    const HistogramJourney seen = OpenHistogram(HistogramParameters::c_NoClassification);
    ASSERT_TRUE(seen.histogram) << Failures();
    const std::vector<HistogramBar>& bars = seen.histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].count, 1);
    EXPECT_EQ(bars[1].count, 2);
    EXPECT_EQ(bars[2].count, 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// View > Histogram of an attribute straight after the model opened: the classification that its "cdf" names is
// offered, though nothing has used it yet, and counts the values per class.
TEST_F(ClientUnitsJourneysTest, AHistogramOffersTheClassificationThatNothingUsedYet) {
    Start();
    ClickItem("Heights/H");
    const HistogramJourney seen = OpenHistogram("/Heights/HB");
    ASSERT_TRUE(seen.histogram) << Failures();
    const std::vector<HistogramBar>& bars = seen.histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), 3u) << seen.offered.toStdString();
    for (const HistogramBar& bar : bars)
        EXPECT_EQ(bar.count, 1);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram stays true to the values it counts: a value changed in a table afterwards moves an element into
// another class, and the bars show the new counts once the program is idle, as the table and the maps do.
TEST_F(ClientUnitsJourneysTest, AHistogramFollowsAValueChangedAfterItOpened) {
    Start();
    ClickItem("Heights/H");
    const HistogramJourney seen = OpenHistogram("/Heights/HB");
    ASSERT_TRUE(seen.histogram) << Failures();
    auto counts = [&seen] {
        std::vector<double> counts;
        for (const HistogramBar& bar : seen.histogram->Chart()->Bars())
            counts.push_back(bar.count);
        return counts;
    };
    EXPECT_EQ(counts(), (std::vector<double>{1, 1, 1}));

    KelControl* table = OpenTableOf("Heights/H");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT h = ColumnOf(table, "H");
    ASSERT_NE(h, SizeT(-1));
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, h).CellRect(0).center());
    QTest::keyClicks(table, "25");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ValuesOf("Heights/H", 3), QStringList({"25", "15", "25"}));
    EXPECT_EQ(counts(), (std::vector<double>{0, 1, 2})) << "the bars of the values before the change";
    EXPECT_LT(PassesUntilIdle(), 5) << "the bars are read once per change";

    // Closed, the histogram's counts go with its window: a change afterwards, before the window is freed, reads
    // nothing of them.
    m_Window->MdiArea()->setActiveSubWindow(seen.window->SubWindow());
    ChooseMenu({"&Window", "Close"});
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, h).CellRect(1).center());
    QTest::keyClicks(table, "5");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DrawAll();
    EXPECT_EQ(ValuesOf("Heights/H", 3), QStringList({"25", "5", "25"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram whose counts fail after a change of the counted item's rule shows no bars, and says why once; mended,
// it shows the counts of the new rule.
TEST_F(ClientUnitsJourneysTest, AHistogramWhoseCountsFailShowsNoBarsUntilMended) {
    Start();
    ClickItem("Heights/H");
    const HistogramJourney seen = OpenHistogram("/Heights/HB");
    ASSERT_TRUE(seen.histogram) << Failures();
    HistogramChart* chart = seen.histogram->Chart();
    ASSERT_EQ(chart->Bars().size(), 3u);
    auto setRule = [this](const char* rule) {
        KelSession::Call([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Item("Heights/H")), rule); });
        DrawAll();
    };
    setRule("NoSuchThing");
    EXPECT_TRUE(chart->Bars().empty()) << "bars of counts that no longer hold";
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("NoSuchThing")) << Failures();
    EXPECT_LT(PassesUntilIdle(), 5);
    EXPECT_EQ(m_Errors.size(), 1) << "told once, not at every idle pass";
    m_Errors.clear();
    m_Complaints.Take();

    setRule("Float64(id(Units/Region)) * 10.0 + 15.0");
    ASSERT_EQ(chart->Bars().size(), 3u) << Failures();
    EXPECT_EQ(chart->Bars()[0].count, 0);
    EXPECT_EQ(chart->Bars()[1].count, 1);
    EXPECT_EQ(chart->Bars()[2].count, 2);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
