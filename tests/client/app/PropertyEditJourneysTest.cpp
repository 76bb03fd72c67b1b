// A property edited in the desktop: an open table of a result whose rule reads that property's text shows the
// result of the new text, as a session opened on the edited script would, and the header of the labelled column
// shows the new label.
#include "MapJourneySupport.h"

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

} // namespace
} // namespace kel::test
