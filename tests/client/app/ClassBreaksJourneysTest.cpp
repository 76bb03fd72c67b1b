// The class breaks that the palette editor's classification methods make for class units of every width, driven
// through the main window as a user does: what the menu offers, what the table and the map then show.
#include "MapJourneySupport.h"
#include "support/DataLimit.h"

#include "client/views/KelControl.h"

#include "tree/data/AbstrDataItem.h"

#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"

#include <QMenu>
#include <QRegularExpression>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Depth holds the twenty values 0 to 19, classified by the sixteen four-bit classes of Grades; Shallow holds the
/// four values 0 to 3, classified by the four two-bit classes of Steps. Units of packed types have every value of
/// their type as an element. Free holds the values 0 to 19 without classes of its own.
const char* const ClassBreaksModel = R"kel(container cbModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 20})", DialogData = "World";
  attribute<Float32> Depth (Field): Expr = "Float32(pointcol(id(Field)))", cdf = "Grades/Breaks";
  attribute<Float32> Shallow (Field): Expr = "Float32(pointcol(id(Field)) % Int16(4))", cdf = "Steps/Breaks";
  attribute<Float32> Free (Field): Expr = "Float32(pointcol(id(Field)))";
  unit<UInt4> Grades {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(0, 255, 0), rgb(16, 239, 0), rgb(32, 223, 0), rgb(48, 207, 0), rgb(64, 191, 0), rgb(80, 175, 0), rgb(96, 159, 0), rgb(112, 143, 0), rgb(128, 127, 0), rgb(144, 111, 0), rgb(160, 95, 0), rgb(176, 79, 0), rgb(192, 63, 0), rgb(208, 47, 0), rgb(224, 31, 0), rgb(240, 15, 0)];
  }
  unit<UInt2> Steps {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 2, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
}
)kel";
/// Three nodes joined by two links.
const char* const NetworkModel = R"kel(container nwModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Nodes: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {200, 800}, {800, 800}];
  }
  unit<UInt32> Links: nrofrows = 2 {
    attribute<Nodes> F1: [0, 1];
    attribute<Nodes> F2: [1, 2];
  }
}
)kel";
/// Four nodes whose heights fall in three classes of red, green and blue, and three links between them.
const char* const ClassifiedNetworkModel = R"kel(container cnModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Nodes: nrofrows = 4, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {200, 800}, {800, 200}, {800, 800}];
    attribute<Float32> Height: [0, 10, 20, 30], cdf = "Grades/Breaks";
  }
  unit<UInt32> Links: nrofrows = 3 {
    attribute<Nodes> F1: [0, 1, 3];
    attribute<Nodes> F2: [1, 3, 2];
  }
  unit<UInt8> Grades: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 15, 25];
    attribute<UInt32> Color: DialogType = "SymbolColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
}
)kel";
/// Three cells of heights 5, 15 and 12 whose second class starts at no number.
const char* const NotANumberBreakModel = R"kel(container nbModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 3})", DialogData = "World";
  attribute<Float64> Height (Field): [5, 15, 12], cdf = "Kinds/Breaks";
  attribute<Kinds> Kind (Field): Expr = "classify(Height, Kinds/Breaks)";
  unit<UInt8> Kinds: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, nan, 10];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
}
)kel";
/// A grid of one row of eight cells in two tiles, whose column numbers in each classifiable value type four classes
/// of red, green, blue and yellow classify; the eighth cell is undefined where the type has an undefined value.
const char* const TiledClassesModel = R"kel(container tcModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Whole: Range = "[{0, 0}, {1, 8})";
  unit<SPoint> Cells: Expr = "TiledUnit(point(Int16(1), Int16(4), Whole))", DialogData = "World" {
    attribute<UInt64> UInt64V: Expr = "iif(pointcol(id(Cells)) == Int16(7), UInt64(0) - UInt64(1), UInt64(pointcol(id(Cells))))", cdf = "/BUInt64/Breaks";
    attribute<UInt32> UInt32V: Expr = "iif(pointcol(id(Cells)) == Int16(7), UInt32(4294967295), UInt32(pointcol(id(Cells))))", cdf = "/BUInt32/Breaks";
    attribute<UInt16> UInt16V: Expr = "iif(pointcol(id(Cells)) == Int16(7), UInt16(65535), UInt16(pointcol(id(Cells))))", cdf = "/BUInt16/Breaks";
    attribute<UInt8> UInt8V: Expr = "iif(pointcol(id(Cells)) == Int16(7), UInt8(255), UInt8(pointcol(id(Cells))))", cdf = "/BUInt8/Breaks";
    attribute<Int64> Int64V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Int64(-9999), Int64(pointcol(id(Cells))))", cdf = "/BInt64/Breaks";
    attribute<Int32> Int32V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Int32(-9999), Int32(pointcol(id(Cells))))", cdf = "/BInt32/Breaks";
    attribute<Int16> Int16V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Int16(-9999), Int16(pointcol(id(Cells))))", cdf = "/BInt16/Breaks";
    attribute<Int8> Int8V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Int8(-128), Int8(pointcol(id(Cells))))", cdf = "/BInt8/Breaks";
    attribute<Float32> Float32V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Float32(-9999), Float32(pointcol(id(Cells))))", cdf = "/BFloat32/Breaks";
    attribute<Float64> Float64V: Expr = "iif(pointcol(id(Cells)) == Int16(7), Float64(-9999), Float64(pointcol(id(Cells))))", cdf = "/BFloat64/Breaks";
    attribute<UInt4> UInt4V: Expr = "UInt4(pointcol(id(Cells)))", cdf = "/BUInt4/Breaks";
    attribute<UInt2> UInt2V: Expr = "UInt2(pointcol(id(Cells)) % Int16(4))", cdf = "/BUInt2/Breaks";
  }
  unit<UInt8> Kinds: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
  }
  container BUInt64 { attribute<UInt64> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BUInt32 { attribute<UInt32> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BUInt16 { attribute<UInt16> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BUInt8 { attribute<UInt8> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BInt64 { attribute<Int64> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BInt32 { attribute<Int32> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BInt16 { attribute<Int16> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BInt8 { attribute<Int8> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BFloat32 { attribute<Float32> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BFloat64 { attribute<Float64> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BUInt4 { attribute<UInt4> Breaks (Kinds): DialogType = "Classification", [1, 3, 3, 6]; }
  container BUInt2 { attribute<UInt2> Breaks (Kinds): DialogType = "Classification", [1, 2, 2, 3]; }
}
)kel";
// clang-format on

class ClassBreaksJourneysTest : public MapJourneyTest {
protected:
    /// The model open; with `moreFlags` 1 in administrator mode, where rules can be edited.
    void Start(std::uint32_t moreFlags = 0) {
        JourneyTestBase::Start(TracedSettings(moreFlags));
        ASSERT_TRUE(Open(Write("cbModel.kel", ClassBreaksModel))) << Failures();
    }
    /// The texts of the palette table's column of the item, row by row as the user reads them.
    static QString Texts(PaletteControl& palette, const AbstrDataItem* item) {
        QStringList texts;
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); column->GetActiveAttr() == item)
                for (UInt32 row = 0; row != palette.NrRows(); ++row)
                    texts << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        return texts.join(' ');
    }
    /// The entries of the "Classify ..." submenu of the editor's table that a right click opens, each ending in
    /// " (grey)" while it cannot be chosen; the menu is closed unchosen.
    QStringList ClassifyEntries(KelControl* frame, PaletteControl& palette, const QString& title) {
        QStringList entries;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&entries, title](QWidget* popup) {
                     for (QAction* a : static_cast<QMenu*>(popup)->actions())
                         if (a->text() == title && a->menu())
                             for (QAction* method : a->menu()->actions())
                                 entries << method->text() + (method->isEnabled() ? "" : " (grey)");
                     popup->close();
                 });
        RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
        DrawAll();
        return entries;
    }
    void Classify(KelControl* frame, PaletteControl& palette, const QString& title, const QString& method) {
        ChooseInNextPopup({title, method});
        RightClick(frame, palette.GetColumn(0)->CellRect(0).center());
        DrawAll();
    }
};

// A class unit of a packed type has every value of its type as an element, and takes no more classes than that:
// "Unique Values" is grey for more distinct values, and a method that asks for more classes says so and leaves the
// classes as they were. As many classes as the unit holds are made and drawn.
TEST_F(ClassBreaksJourneysTest, ClassUnitsOfFewBitsTakeNoMoreClassesThanTheirTypeHasValues) {
    Start();
    const struct {
        const char* path;
        const char* unit;
        const char* grey; ///< the entry that is grey, if any
        int tooMany;
        QString says;
        int fits;
        QString breaks, counts;
    } cases[] = {
        {"Depth", "Grades", "Unique Values", 17,
         "17 classes are too many for the palette domain of type UInt4 which allows a maximum of 16 classes", 16,
         // Equal steps of 19 / 15 from 0, shown rounded; 19 lies in the last class.
         "0 1.26667 2.53333 3.8 5.06667 6.33333 7.6 8.86667 10.1333 11.4 12.6667 13.9333 15.2 16.4667 17.7333 19",
         "2 1 1 2 1 1 1 2 1 1 1 2 1 1 1 1"},
        {"Shallow", "Steps", nullptr, 5,
         "5 classes are too many for the palette domain of type UInt2 which allows a maximum of 4 classes", 4,
         "0 1 2 3", "5 5 5 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto [map, editor, frame] = OpenMapAndPaletteEditor(c.path);
        ASSERT_TRUE(map && map->View());
        ASSERT_TRUE(editor);
        PaletteControl& palette = *editor->GetControl().GetPalette();
        ASSERT_EQ(QString(palette.GetClassUnit()->GetName()), c.unit);
        const QString title = QStringLiteral("Classify ") + c.path;
        QStringList methods = {"Unique Values", "Equal Counts", "Equal Interval", "Logarithminc Intervals"};
        if (c.grey)
            methods.replaceInStrings(QRegularExpression(QStringLiteral("^(") + c.grey + ")$"), "\\1 (grey)");
        EXPECT_EQ(ClassifyEntries(frame, palette, title).join('|'), methods.join('|'));
        const QString before = Texts(palette, palette.GetClassification());

        ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, c.tooMany));
        m_Errors.clear();
        Classify(frame, palette, title, "Equal Interval");
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.join('\n').contains(c.says)) << Failures();
        EXPECT_EQ(Texts(palette, palette.GetClassification()), before) << "the classes stay as they were";
        m_Errors.clear();
        // The refusal is logged as the exception that it is; nothing failed inside.
        const std::string complaints = m_Complaints.Take();
        EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;

        ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, c.fits));
        Classify(frame, palette, title, "Equal Interval");
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        EXPECT_EQ(Texts(palette, palette.GetClassification()), c.breaks);
        EXPECT_EQ(Texts(palette, palette.GetCountItem()), c.counts);
        auto* entry = static_cast<LayerControl*>(LegendOf(map).GetEntry(0));
        ASSERT_EQ(entry->GetPalette()->NrRows(), SizeT(c.fits)) << "the legend shows the classes";
        EXPECT_EQ(Pixel(map, At(map, DPoint(0.5, 19.5))), Pixel(map, entry->ClassBox(SizeT(c.fits - 1)).center()))
            << "the highest value is drawn in the last class";
        ChooseMenu({"&Window", "C&lose All"});
        DrawAll();
    }
}

// A class count typed far beyond what a class unit of 255 classes holds, 1e9, and "Equal Interval": the editor says
// at once that so many classes are too many, as it does for 256. It used to make the billion breaks first, which
// took gigabytes: where memory was short, the out-of-memory form opened instead. "Logarithminc Intervals" down to a
// smallest value of 0 is refused as well, without filling its breaks with zeros.
TEST_F(ClassBreaksJourneysTest, AClassCountFarBeyondTheClassUnitIsRefusedAtOnce) {
    Start();
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Free");
    ASSERT_TRUE(map && map->View() && editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_EQ(std::string(palette.GetClassUnit()->GetValueType()->GetName()), "UInt8");
    const QString before = Texts(palette, palette.GetClassification());
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 1000000000));
    const struct {
        const char* method;
        const char* says;
    } cases[] = {
        {"Equal Interval", "1000000000 classes are too many for the palette domain of type UInt8 which allows a "
                           "maximum of 255 classes"},
        {"Logarithminc Intervals", "classes are too many for the palette domain of type UInt8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        m_Errors.clear();
        QStringList forms;
        WhenOpen([] { return QApplication::activeModalWidget(); },
                 [&forms](QWidget* form) {
                     forms << form->metaObject()->className();
                     if (auto* dialog = qobject_cast<QDialog*>(form))
                         dialog->reject();
                 });
        {
            // Room for what a menu command needs, not for a billion breaks.
            DataLimit limit(std::uint64_t(1) << 30);
            ASSERT_TRUE(limit.IsSet());
            Classify(frame, palette, "Classify Free", c.method);
        }
        EXPECT_TRUE(forms.isEmpty()) << forms.join(' ').toStdString();
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();
        EXPECT_EQ(Texts(palette, palette.GetClassification()), before) << "the classes stay as they were";
        for (QPointer<QTimer>& watcher : m_Pending)
            if (watcher)
                watcher->stop();
    }
    m_Errors.clear();
    m_Complaints.Take();
}

// The ends of the links dropped on a map of their nodes make its point layer a network that draws the links, and
// a desktop taken up again brings the network back with them.
TEST_F(ClassBreaksJourneysTest, ANetworkKeepsItsLinksWhenItsDesktopIsTakenUpAgain) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("nwModel.kel", NetworkModel))) << Failures();
    NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    KelControl* map = OpenMap("Nodes/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Links/F1");
    DropItem(map, "Links/F2");
    DrawAll();
    auto inkAround = [](KelControl* frame, DPoint world) {
        return PixelsAround(frame, world, 6, 6, [](const QColor& p) { return p != Qt::white; });
    };
    const DPoint firstLink{200, 500}, secondLink{500, 800}, noLink{500, 500};
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as made" : "taken up again");
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        map = FrameOf(Windows()[0]);
        ASSERT_TRUE(map && map->View());
        auto& layer = static_cast<FeatureLayer&>(LayerOf(map));
        EXPECT_EQ(std::string(layer.GetClassName()), "GraphicNetworkLayer") << Failures();
        EXPECT_EQ(layer.GetLinkEnd(0), static_cast<const AbstrDataItem*>(Item("Links/F1")));
        EXPECT_EQ(layer.GetLinkEnd(1), static_cast<const AbstrDataItem*>(Item("Links/F2")));
        EXPECT_GT(inkAround(map, firstLink), 0) << "the link from node 0 to node 1";
        EXPECT_GT(inkAround(map, secondLink), 0) << "the link from node 1 to node 2";
        EXPECT_EQ(inkAround(map, noLink), 0);
        OpenDesktop("<Default Desktop>");
        EXPECT_TRUE(Windows().empty());
        OpenDesktop("Work");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The ends of links dropped on a map of classified points make it a network whose nodes keep the colours of their
// classes, also when its desktop is taken up again. The nodes took the colour of the network's links' aspect, which
// has no theme, and all showed the default green.
TEST_F(ClassBreaksJourneysTest, TheNodesOfANetworkKeepTheColoursOfTheirClasses) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("cnModel.kel", ClassifiedNetworkModel))) << Failures();
    NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    KelControl* map = OpenMap("Nodes/Height");
    ASSERT_TRUE(map && map->View()) << Failures();
    const DPoint nodes[] = {{200, 200}, {200, 800}, {800, 200}, {800, 800}};
    // Red, red, green and blue, as their classes give them.
    const QStringList byClass{"#ff0000", "#ff0000", "#00ff00", "#0000ff"};
    auto nodeColours = [&] {
        QStringList shown;
        for (const DPoint& node : nodes)
            shown << Pixel(map, At(map, node)).name();
        return shown;
    };
    ASSERT_EQ(nodeColours().join(' ').toStdString(), byClass.join(' ').toStdString())
        << "the points before they are a network";
    DropItem(map, "Links/F1");
    DropItem(map, "Links/F2");
    DrawAll();
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as made" : "taken up again");
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        map = FrameOf(Windows()[0]);
        ASSERT_TRUE(map && map->View());
        ASSERT_EQ(std::string(LayerOf(map).GetClassName()), "GraphicNetworkLayer");
        EXPECT_EQ(nodeColours().join(' ').toStdString(), byClass.join(' ').toStdString());
        EXPECT_EQ(Pixel(map, At(map, DPoint(200, 500))).name(), "#800000") << "the link from node 0 to node 1";
        OpenDesktop("<Default Desktop>");
        OpenDesktop("Work");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A histogram opened over the classes of a map leaves them as they are. The classes that the map made itself keep
// following the values, and those that the user then made in the palette editor stay, in the legend and the map;
// the histogram counts in them. Opening the histogram used to make default classes at the same place, written
// over the map's: the user's three classes became eight again, without their colours and labels.
TEST_F(ClassBreaksJourneysTest, AHistogramLeavesTheClassesOfAMapAsTheyAre) {
    Start(1);
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Free");
    ASSERT_TRUE(map && map->View() && editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    const AbstrDataItem* breaks = palette.GetClassification();
    auto legend = [&] {
        BringForward(map);
        DrawAll();
        return static_cast<LayerControl*>(LegendOf(map).GetEntry(0))->GetPalette();
    };
    auto bars = [](HistogramControl* histogram) {
        QStringList counts;
        for (const HistogramBar& bar : histogram->Chart()->Bars())
            counts << QString::number(bar.count);
        return counts.join(' ');
    };
    const QString ownBreaks = Texts(*legend(), breaks);
    ASSERT_EQ(ownBreaks, "0 2 4 6 8 11 14 17") << "eight classes of the values made by the map";
    ClickItem("Free");
    HistogramJourney histogram = OpenHistogram(QString(breaks->GetFullName().GetStr()));
    ASSERT_TRUE(histogram.histogram) << Failures();
    EXPECT_EQ(bars(histogram.histogram), "2 2 2 2 3 3 3 3");

    // The values ten times as large: the map's own classes follow them, and so do the counts.
    ApplyRule("Free", "Float32(pointcol(id(Field))) * Float32(10)");
    DrawAll();
    EXPECT_EQ(Texts(*legend(), breaks), "0 20 40 60 80 110 140 170");
    EXPECT_EQ(Texts(*legend(), legend()->GetCountItem()), "2 2 2 2 3 3 3 3");
    DrawAll();
    EXPECT_EQ(bars(histogram.histogram), "2 2 2 2 3 3 3 3");

    // Three classes of equal intervals chosen in the palette editor, and another histogram opened.
    BringForward(frame);
    ASSERT_NO_FATAL_FAILURE(TypeClassCount(frame, editor, 3));
    Classify(frame, palette, "Classify Free", "Equal Interval");
    const QString chosen = Texts(*legend(), breaks);
    ASSERT_EQ(chosen, "0 95 190");
    const QColor lastClass = Pixel(map, At(map, DPoint(0.5, 19.5)));
    ClickItem("Free");
    ASSERT_TRUE(OpenHistogram(QString(breaks->GetFullName().GetStr())).histogram) << Failures();
    PaletteControl* shown = legend();
    EXPECT_EQ(shown->NrRows(), 3u);
    EXPECT_EQ(Texts(*shown, breaks), chosen);
    EXPECT_EQ(Texts(*shown, shown->GetCountItem()), "10 9 1");
    EXPECT_EQ(Pixel(map, At(map, DPoint(0.5, 19.5))), lastClass) << "the highest value keeps the colour of its class";
    EXPECT_EQ(Pixel(map, At(map, DPoint(0.5, 19.5))),
              Pixel(map, static_cast<LayerControl*>(LegendOf(map).GetEntry(0))->ClassBox(2).center()));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A class whose break is not a number holds no values: the map draws each cell in the colour of the class that
// classify gives it, the class that the legend counts it in.
TEST_F(ClassBreaksJourneysTest, AClassThatStartsAtNoNumberHoldsNoValuesOnTheMapNorInTheLegend) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("nbModel.kel", NotANumberBreakModel))) << Failures();
    EXPECT_EQ(ValuesOf("Kind", 3), (QStringList{"0", "2", "2"}));
    KelControl* map = OpenMap("Height");
    ASSERT_TRUE(map && map->View()) << Failures();
    BringForward(map);
    PaletteControl* legend = static_cast<LayerControl*>(LegendOf(map).GetEntry(0))->GetPalette();
    ASSERT_TRUE(legend && legend->GetCountItem());
    // The counts are calculated once their column is scrolled into view; read here as they are then.
    const auto* count = reinterpret_cast<const KEL_TreeItem*>(legend->GetCountItem());
    KelSession::Call([&] { KEL_TreeItem_Update(count); });
    EXPECT_EQ(Texts(*legend, legend->GetCountItem()), "1 0 2");
    const QColor red(255, 0, 0), blue(0, 0, 255);
    EXPECT_EQ(CellColour(map, 0, 0), red);
    EXPECT_EQ(CellColour(map, 0, 1), blue);
    EXPECT_EQ(CellColour(map, 0, 2), blue);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid kept in tiles, of each classifiable value type, drawn in the classes of breaks 1, 3, 3 and 6: a value
// below every break and an undefined value have no class, a value on the two equal breaks takes the later class,
// and a value above the greatest break the last one; class 1 is never drawn. Packed values have no undefined value:
// two-bit values are classified by breaks 1, 2, 2 and 3.
TEST_F(ClassBreaksJourneysTest, ATiledGridOfEveryValueTypeIsDrawnInTheClassesOfItsValues) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("tcModel.kel", TiledClassesModel))) << Failures();
    const QColor red(255, 0, 0), blue(0, 0, 255), yellow(255, 255, 0);
    const char* const types[] = {"UInt64", "UInt32", "UInt16",  "UInt8",   "Int64", "Int32",
                                 "Int16",  "Int8",   "Float32", "Float64", "UInt4"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        KelControl* map = OpenMap((std::string("Cells/") + type + "V").c_str());
        ASSERT_TRUE(map && map->View()) << Failures();
        BringForward(map);
        const QColor none = CellColour(map, 0, 0);
        EXPECT_TRUE(none != red && none != blue && none != yellow) << "a value below every break has no class";
        const std::vector<QColor> expected{none, red,  red,    blue,
                                           blue, blue, yellow, std::string(type) == "UInt4" ? yellow : none};
        for (int col = 0; col != 8; ++col)
            EXPECT_EQ(CellColour(map, 0, col).name().toStdString(), expected[col].name().toStdString())
                << "column " << col;
        ChooseMenu({"&Window", "Close"});
        DrawAll();
    }
    KelControl* map = OpenMap("Cells/UInt2V");
    ASSERT_TRUE(map && map->View()) << Failures();
    BringForward(map);
    const QColor none = CellColour(map, 0, 0);
    const std::vector<QColor> expected{none, red, blue, yellow, none, red, blue, yellow};
    for (int col = 0; col != 8; ++col)
        EXPECT_EQ(CellColour(map, 0, col).name().toStdString(), expected[col].name().toStdString()) << "column " << col;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
