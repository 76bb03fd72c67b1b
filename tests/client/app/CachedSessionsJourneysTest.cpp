// A model opened again in a later session, its results kept in the calculation cache between the two: the windows
// that the stored desktop brings back show the values that the model has now.
#include "MapJourneySupport.h"

#include <cstring>
#include <string>

namespace kel::test {
namespace {

// clang-format off
/// A soil grid read from a file and a result of it large enough to be kept in a file of the cache, classified by
/// three colours.
const char* const CachedModel = R"kel(container csModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/land.asc", DialogData = "World" {
    attribute<Float64> GridData;
  }
  container Results {
    attribute<Float64> Doubled (Land): Expr = "Land/GridData * 2.0", cdf = "Steps/Breaks";
  }
}
)kel";
// clang-format on

/// A grid of 60 by 60 cells of 10 m, every cell the value.
std::string UniformGrid(int value) {
    std::string text = "ncols 60\nnrows 60\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
    for (int r = 0; r != 60; ++r) {
        for (int c = 0; c != 60; ++c)
            text += std::to_string(value) + (c == 59 ? "\n" : " ");
    }
    return text;
}

class CachedSessionsJourneysTest : public MapJourneyTest {
protected:
    /// A session on the model with the rule of Doubled replaced by `rule` (none: as it stands), the map and table
    /// of Doubled stored in the desktop "Land" in a first session.
    void StartSession(const char* rule = nullptr) {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/csModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") +
                                            "\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
        std::string model = CachedModel;
        if (rule)
            model.replace(model.find(c_Rule), std::strlen(c_Rule), rule);
        ASSERT_TRUE(Open(Write("cfg/csModel.kel", model))) << Failures();
        m_Window->resize(1400, 900);
        DrawAll();
    }
    /// A first session that stores a map and a table of Doubled, every cell 2 and red, and closes.
    void FirstSession() {
        Write("data/land.asc", UniformGrid(1));
        StartSession();
        NewDesktop("Land");
        DrawAll();
        KelControl* map = OpenMap("Results/Doubled");
        ASSERT_TRUE(map && map->View()) << Failures();
        ASSERT_EQ(CellColour(map, 30, 30), QColor(255, 0, 0));
        KelControl* table = OpenTableOf("Results");
        ASSERT_TRUE(table && table->View()) << Failures();
        ChooseMenu({"&File", "Save Desktop to &File"});
        DrawAll();
        m_Window.reset();
        ASSERT_FALSE(FileText("CacheInfo.keldata").empty()) << "the first session kept its results";
    }
    /// In the session that is open: the stored map and table show every cell as `value`, the map in green, and
    /// the value information of Doubled counts that value.
    void ShowsEverywhere(const char* value) {
        OpenDesktop("Land");
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        for (PrimaryDataViewer* viewer : Windows()) {
            KelControl* frame = FrameOf(viewer);
            ASSERT_TRUE(frame && frame->View());
            BringForward(frame);
            if (frame->Style() == int(ViewStyle::Map))
                EXPECT_EQ(CellColour(frame, 30, 30), QColor(0, 255, 0)) << "the reopened map";
            else if (const DataItemColumn* column = ColumnNamed(frame, "Doubled"))
                EXPECT_EQ(column->GetCellText(TableOf(frame).GetRecordIndex(0)), value) << "the reopened table";
            else
                ADD_FAILURE() << "the table has no column of Doubled";
        }
        ClickItem("Results/Doubled");
        ClickDetailTab(PageKind::ValueInfo);
        DrawAll();
        const QString page = m_Window->Details()->Browser()->toPlainText();
        EXPECT_TRUE(page.contains(QStringLiteral("Maximum  : %1\n").arg(value))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Minimum  : %1\n").arg(value))) << page.toStdString();
        EXPECT_EQ(ValuesOf("Results/Doubled", 2), QStringList({value, value})) << "as calculated now";
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
    static constexpr const char* c_Rule = "Land/GridData * 2.0";
};

// The grid file rewritten between the sessions: the windows of the stored desktop and the value information show
// the values calculated from the file as it is now.
TEST_F(CachedSessionsJourneysTest, WindowsOfALaterSessionShowTheValuesOfTheRewrittenSource) {
    FirstSession();
    Write("data/land.asc", UniformGrid(6));
    StartSession();
    ShowsEverywhere("12");
}

// The rule edited in the script between the sessions: the same, for the values of the new rule.
TEST_F(CachedSessionsJourneysTest, WindowsOfALaterSessionShowTheValuesOfTheEditedRule) {
    FirstSession();
    StartSession("Land/GridData * 15.0");
    ShowsEverywhere("15");
}

// A value of the grid file spoiled between the sessions: the windows of the stored desktop show the failure, not the
// values that the cache keeps of the first session. With the file mended and the configuration reopened they show the
// values calculated from the file as it is now.
TEST_F(CachedSessionsJourneysTest, WindowsOfALaterSessionShowTheFailureOfTheDamagedSourceUntilItIsMended) {
    FirstSession();
    std::string damaged = UniformGrid(6);
    damaged.replace(damaged.rfind('6'), 1, "x");
    Write("data/land.asc", damaged);
    StartSession();
    OpenDesktop("Land");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    for (PrimaryDataViewer* viewer : Windows()) {
        KelControl* frame = FrameOf(viewer);
        ASSERT_TRUE(frame && frame->View());
        BringForward(frame);
        if (frame->Style() == int(ViewStyle::Map)) {
            const GraphicLayer* layer = PortOf(frame).GetLayerSet().GetLayer(0);
            ASSERT_TRUE(layer);
            EXPECT_TRUE(layer->FailReason().contains("land.asc")) << layer->FailReason().toStdString();
            EXPECT_EQ(CellColour(frame, 30, 30), QColor(Qt::white)) << "the first session's values";
        } else if (const DataItemColumn* column = ColumnNamed(frame, "Doubled")) {
            EXPECT_TRUE(column->FailReason().contains("land.asc")) << column->FailReason().toStdString();
            EXPECT_EQ(Pixel(frame, column->CellRect(0).center()), QColor(255, 0, 0)) << "the first session's values";
        } else
            ADD_FAILURE() << "the table has no column of Doubled";
    }
    EXPECT_TRUE(KelSession::Call([&] {
        KEL_TreeItem_Update(Item("Results/Doubled"));
        return KEL_TreeItem_IsFailed(Item("Results/Doubled"));
    }));
    m_Errors.clear();
    // The failure is logged with the file; after the mend the trace log stays free of exceptions.
    const std::string logged = m_Complaints.Take();
    EXPECT_NE(logged.find("land.asc: row 59 is cut short or holds what is no number"), std::string::npos) << logged;

    Write("data/land.asc", UniformGrid(6));
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ShowsEverywhere("12");
}

// The map stored in a first session in which the grid file was spoiled, and the file mended before the second: the
// map shows the values of the mended file, not the failure that the first session met.
TEST_F(CachedSessionsJourneysTest, WindowsOfALaterSessionShowTheValuesOfTheSourceMendedSinceItFailed) {
    std::string damaged = UniformGrid(1);
    damaged.replace(damaged.rfind('1'), 1, "x");
    Write("data/land.asc", damaged);
    StartSession();
    NewDesktop("Land");
    DrawAll();
    KelControl* map = OpenMap("Results/Doubled");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_FALSE(PortOf(map).GetLayerSet().GetLayer(0)->FailReason().isEmpty());
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    m_Window.reset();
    m_Errors.clear();
    m_Complaints.Take();

    Write("data/land.asc", UniformGrid(6));
    StartSession();
    OpenDesktop("Land");
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    BringForward(map);
    EXPECT_TRUE(PortOf(map).GetLayerSet().GetLayer(0)->FailReason().isEmpty());
    EXPECT_EQ(CellColour(map, 30, 30), QColor(0, 255, 0));
    EXPECT_EQ(ValuesOf("Results/Doubled", 2), QStringList({"12", "12"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The config.ini edited to name another project folder, and the configuration reopened: the grid that the model
// reads from %projDir% is that of the new folder, and so are the values calculated from it.
TEST_F(CachedSessionsJourneysTest, AReopenAfterTheConfigIniNamedAnotherProjectFolderReadsTheDataThere) {
    Write("first/data/land.asc", UniformGrid(1));
    Write("second/data/land.asc", UniformGrid(6));
    JourneyTestBase::Start(TracedSettings(1));
    auto settings = [&](const char* project) {
        Write("cfg/csModel/config.ini", "[directories]\nprojDir=" + (m_Folder / project) + "\nLocalDataProjDir=" +
                                            (m_Folder / "project") + "\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
    };
    settings("first");
    ASSERT_TRUE(Open(Write("cfg/csModel.kel", CachedModel))) << Failures();
    DrawAll();
    EXPECT_EQ(ValuesOf("Results/Doubled", 2), QStringList({"2", "2"}));
    settings("second");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    EXPECT_EQ(ValuesOf("Results/Doubled", 2), QStringList({"12", "12"})) << "the grid of the second folder";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
