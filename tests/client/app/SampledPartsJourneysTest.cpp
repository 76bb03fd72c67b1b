// Parts of the program that a user meets in the window, driven as a user does: a layer's sub-layer menu.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/scene/ContextParams.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {
// clang-format off
const char* const PointsModel = R"kel(container spModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<UInt8> Size: [1, 2, 3];
  }
}
)kel";
// clang-format on

class SampledPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/spModel.kel", PointsModel))) << Failures();
        m_Window->resize(1400, 900);
        m_Window->SetDetailPagesVisible(false);
    }
    QStringList MenuAt(KelControl* map, QPoint at) {
        QStringList entries;
        bool opened = false;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&entries, &opened](QWidget* popup) {
                     opened = true;
                     entries = MenuEntryPaths(static_cast<QMenu*>(popup), true);
                     popup->close();
                 });
        RightClick(map, at);
        DrawAll();
        if (!opened && !m_Pending.empty() && m_Pending.back())
            delete m_Pending.back().data();
        return entries;
    }
};

// Export View with export settings whose dots cannot be square: a zero count of sub-dots or a zero dot size in
// either direction gives the message of non-square sub-dots, and nothing is written; unequal positive settings
// say the same, and a negative count is refused as such.
TEST_F(SampledPartsJourneysTest, ExportViewRefusesSettingsOfNonSquareSubDots) {
    Start();
    KelControl* map = OpenMap("Sites/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QString nonSquare = "NrSubDotsPerDot and DotSize imply non-square SubDots which isn't supported";
    struct Case {
        const char* what;
        IPoint subDots;
        DPoint dotSize;
        QString says;
    };
    const Case cases[] = {
        {"no sub-dots down", {0, 2}, {0.001, 0.001}, nonSquare},
        {"no sub-dots at all", {0, 0}, {0.001, 0.001}, nonSquare},
        {"dots of no width", {2, 2}, {0.001, 0}, nonSquare},
        {"dots of no size", {2, 2}, {0, 0}, nonSquare},
        {"unequal counts", {2, 3}, {0.001, 0.001}, nonSquare},
        {"negative counts", {-2, -2}, {0.001, 0.001}, "NrSubDotsPerDot and DotSize must be positive"},
    };
    const QString base = QString::fromStdString(m_Folder / "tiles/site");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeItem* context = PortOf(map).GetContext();
        TreeItem* settings = context->GetSubTreeItemByID(TokenID("ExportSettings"));
        if (!settings)
            settings = context->CreateItem(TokenID("ExportSettings"));
        WriteParam<IPoint>(settings, "NrSubDotsPerDot", c.subDots);
        WriteParam<DPoint>(settings, "DotSize", c.dotSize);
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
        m_Errors.clear();
        // A box that offers tiles would be a fault: it is cancelled and its text kept.
        QString offered;
        bool boxed = false;
        AnswerNextDialog([&](QWidget* box) {
            boxed = true;
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                offered = label->text();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text() == "Cancel")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        ClickTool(map, "sbExport");
        DrawAll();
        if (!boxed && !m_Pending.empty() && m_Pending.back())
            delete m_Pending.back().data();
        EXPECT_EQ(offered, "") << "no tiles are offered";
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.says)) << Failures();
        EXPECT_FALSE(QDir(QString::fromStdString(m_Folder / "tiles")).exists()) << "nothing is written";
        m_Complaints.Take();
    }
}

} // namespace
} // namespace kel::test
