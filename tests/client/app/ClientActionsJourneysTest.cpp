// Journeys through the client's own actions as a user meets them: exporting the open maps from the File menu.
#include "MapJourneySupport.h"

#include "client/dialogs/PickList.h"
#include "viewer/scene/ContextParams.h"

#include <QDialogButtonBox>
#include <QDir>

#include <utility>

namespace kel::test {
namespace {

// clang-format off
const char* const ActionsModel = R"kel(container acModel {
  unit<DPoint> World: Range = "[{0, 0}, {8, 8})";
  unit<SPoint> Land: Range = "[{0, 0}, {8, 8})", DialogData = "World" {
    attribute<Float64> Row: Expr = "Float64(PointRow(id(Land)))";
    attribute<Float64> Col: Expr = "Float64(PointCol(id(Land)))";
  }
}
)kel";
// clang-format on

class ClientActionsJourneysTest : public MapJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded.
    void StartWithModel() {
        JourneyTestBase::Start(DataSettings() +
                               "StatusFlags=" + QString::number(ClientSettings::DefaultStatusFlags | 8) + "\n");
        // What the program writes for the project stays in the test's folder.
        Write("cfg/acModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/acModel.kel", ActionsModel))) << Failures();
    }
    /// Lets the map export its whole region as tiles of `tile` pixels, one pixel a world unit, under `base`.
    static void ExportTo(KelControl* map, const QString& base, int tile) {
        ViewPort& port = PortOf(map);
        port.SetROI({{0, 0}, {8, 8}});
        TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
        WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
        WriteParam<DPoint>(settings, "DotWorldSize", DPoint(1, 1));
        WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(tile, tile));
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
    }
    /// The maps whose tiles are in the folder so far, by their file name base.
    QStringList Exported() const {
        QStringList bases;
        for (const QString& tile :
             QDir(QString::fromStdString(m_Folder / "tiles")).entryList({"*.bmp"}, QDir::Files, QDir::Name))
            if (!bases.contains(tile.section('_', 0, 0)))
                bases << tile.section('_', 0, 0);
        return bases;
    }
};

// File > Export Viewports with two maps: the list shows both chosen; after OK each entry is deselected as its map
// starts to export, so that the list always shows what is still to come.
TEST_F(ClientActionsJourneysTest, ExportViewportsDeselectsEachEntryAsItsMapExports) {
    StartWithModel();
    KelControl* rows = OpenMap("Land/Row");
    KelControl* cols = OpenMap("Land/Col");
    ASSERT_TRUE(rows && cols);
    const QString tiles = QString::fromStdString(m_Folder / "tiles");
    QDir().mkpath(tiles);
    ExportTo(rows, tiles + "/rows", 4);
    ExportTo(cols, tiles + "/cols", 8);

    // What the list still holds chosen at each change, with the maps whose tiles were on disk then.
    std::vector<std::pair<int, QStringList>> steps;
    AnswerNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Viewports");
        auto* list = dialog->findChild<TreeItemPickList*>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->RowCount(), 2);
        EXPECT_EQ(list->SelCount(), 2) << "every map is chosen at first";
        QObject::connect(list, &TreeItemPickList::selectionChanged, list, [&steps, list, this] {
            EXPECT_EQ(list->window()->windowTitle(), "Exporting ...");
            steps.emplace_back(list->SelCount(), Exported());
        });
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    emit m_Window->FileMenu()->aboutToShow();
    ChooseMenu({"&File", "Export &Viewports"});
    DrawAll();

    ASSERT_EQ(steps.size(), 2u) << "one deselection a map";
    EXPECT_EQ(steps[0].first, 1);
    EXPECT_EQ(steps[0].second, QStringList()) << "the first entry is deselected before its map exports";
    EXPECT_EQ(steps[1].first, 0);
    EXPECT_EQ(steps[1].second, QStringList({"rows"})) << "the second entry is deselected after the first map";
    EXPECT_EQ(Exported(), QStringList({"cols", "rows"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
