// Maps whose themes the user makes, keeps and takes up again through the main window: what each class of values
// draws, and what a desktop keeps of it.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Palette.h"

#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace kel::test {
namespace {

// clang-format off
const char* const ThemeModel = R"kel(container tpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Kind> K: [3, 10, 9];
  }
  unit<UInt8> Kind: nrofrows = 10 {
    attribute<UInt32> BrushColor: [rgb(10, 0, 0), rgb(20, 0, 0), rgb(30, 0, 0), rgb(200, 100, 0), rgb(50, 0, 0), rgb(60, 0, 0), rgb(70, 0, 0), rgb(80, 0, 0), rgb(90, 0, 0), rgb(0, 0, 200)];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Kind> LandKind (Land): [3, 10, 255, 9];
}
)kel";
// clang-format on

class ThemePartsJourneysTest : public MapJourneyTest {
protected:
    /// The model opened with the trace log written, so that its exceptions reach the journey's end.
    void Start() {
        JourneyTestBase::Start(DataSettings() +
                               "StatusFlags=" + QString::number(ClientSettings::DefaultStatusFlags | 8) + "\n");
        ASSERT_TRUE(Open(Write("tpModel.kel", ThemeModel))) << Failures();
    }
    /// File > New Desktop..., "<EMPTY DESKTOP>", named as given.
    void NewDesktop(const char* name) {
        AnswerNextDialog([this, name](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>();
            ASSERT_TRUE(list);
            const QList<QTreeWidgetItem*> rows = list->findItems("<EMPTY DESKTOP>", Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            AnswerNextDialog([name](QWidget* named) {
                auto* input = qobject_cast<QInputDialog*>(named);
                ASSERT_TRUE(input);
                input->setTextValue(name);
                input->accept();
            });
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        ChooseMenu({"&File", "Ne&w Desktop..."});
        EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), QString("Desktop: ") + name);
        // The user is back in the main window once the dialogs closed.
        QApplication::setActiveWindow(m_Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    }
    static QString NoClassColor() { return QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))).name(); }
    static QString ColorAt(KelControl* map, DPoint world) { return Pixel(map, At(map, world)).name(); }
};

TEST_F(ThemePartsJourneysTest, ADesktopTakenUpAgainKeepsOneClassPerValueOfAPalette) {
    Start();
    NewDesktop("Work");
    // A map of the plots and one of the land, both in the colours that their values unit gives per value: a value
    // beyond the unit's range has no class, now and after the desktop was left and taken up again.
    const struct {
        const char* map;
        DPoint three, ten, nine;
    } cases[] = {
        {"Plots/K", {200, 200}, {200, 500}, {200, 800}},
        {"LandKind", {0.5, 0.5}, {0.5, 1.5}, {0.5, 3.5}},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(OpenMap(c.map)) << c.map;
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as made" : "taken up again");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        for (std::size_t i = 0; i != 2; ++i) {
            SCOPED_TRACE(cases[i].map);
            KelControl* map = FrameOf(Windows()[i]);
            ASSERT_TRUE(map && map->View());
            DrawAll();
            EXPECT_EQ(ColorAt(map, cases[i].three), QColor(200, 100, 0).name()) << "value 3 takes entry 3";
            EXPECT_EQ(ColorAt(map, cases[i].ten), NoClassColor()) << "value 10 lies beyond the unit";
            EXPECT_EQ(ColorAt(map, cases[i].nine), QColor(0, 0, 200).name()) << "value 9 takes the last entry";
        }
        OpenDesktop("<Default Desktop>");
        EXPECT_TRUE(Windows().empty());
        OpenDesktop("Work");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
