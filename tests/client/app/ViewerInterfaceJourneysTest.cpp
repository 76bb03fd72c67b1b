// What the views keep of themselves in the item tree and take up again, driven through the main window as a user
// does: references to items that a desktop file holds.
#include "MapJourneySupport.h"

#include "client/app/Startup.h"
#include "tree/items/TreeItem.h"
#include "viewer/table/DataItemColumn.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace kel::test {
namespace {

// clang-format off
// A desktop of the sample written by hand: a table of the regions sorted by an index of their area, largest first,
// whose references to the domain and to the index carry a note of the writer after the name.
const char* const AnnotatedTableDesktop = R"kel(container Desktop_0: Descr = "Regions by area", Using = "DesktopTemplates"
{
	container View_0: DialogData = "TfraKelControl.7", DialogType = "TfrmPrimaryDataViewer", Label = "Regions"
	{
		container Contents
		{
			container Domain: DialogData = "/Source/Regions;the regions of the land use map";
			container DataItemColumn0 { parameter<String> LabelText: ['/Results/PerRegion/RegionName']; }
			container DataItemColumn1 { parameter<String> LabelText: ['/Results/PerRegion/AreaHa']; }
			container Index: DialogData = "/DesktopRoot/Desktops/Desktop_0/ViewData/Results/PerRegion/AreaHa/Index;largest first";
			parameter<Bool> FlipOrder: [True];
		}
		container WindowPos: DialogData = "0,0,0,550,740";
	}
	container ViewData
	{
		container Results { container PerRegion { container AreaHa {
			attribute<UInt32> Index (Source/Regions): Expr = "direct_index(/Results/PerRegion/AreaHa)";
		} } }
	}
}
)kel";
// clang-format on

class ViewerInterfaceJourneysTest : public MapJourneyTest {
protected:
    /// The sample, with its start-up desktop replaced by the text.
    void StartSampleWithDesktop(const char* desktop) {
        const QString sample = CopySample(true);
        {
            std::ofstream out(std::filesystem::path(sample.toStdString()).parent_path() /
                              "sample/DesktopRoot/Desktops/Desktop_0.kel");
            out << desktop;
        }
        Start(TracedSettings());
        ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
        DrawAll();
    }
    /// The text of the one file below the test's folder with that name.
    std::string FileText(const char* fileName) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
            if (entry.path().filename() == fileName) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        return {};
    }
};

// A reference in a desktop file is the item's name, which the writer may follow with ";" and a note: the table
// comes back on its domain, sorted by the index named before the note, and storing the desktop writes the names
// anew.
TEST_F(ViewerInterfaceJourneysTest, AReferenceInADesktopFileIsTheNameBeforeItsSemicolon) {
    StartSampleWithDesktop(AnnotatedTableDesktop);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    TableControl& control = TableOf(table);
    ASSERT_TRUE(control.GetDomain());
    EXPECT_STREQ(control.GetDomain()->GetName(), "Regions");
    ASSERT_TRUE(control.IsSorted()) << "the index was not found";
    EXPECT_EQ(control.GetSortAttr(),
              AsDataItem(Item("DesktopRoot/Desktops/Desktop_0/ViewData/Results/PerRegion/AreaHa/Index")));
    EXPECT_TRUE(control.IsFlipped());

    // The rows come largest area first.
    const QStringList areas = ValuesOf("Results/PerRegion/AreaHa", 4);
    std::vector<UInt32> expected(4);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](UInt32 a, UInt32 b) { return areas[int(a)].toDouble() > areas[int(b)].toDouble(); });
    ASSERT_NE(areas[int(expected.front())], areas[int(expected.back())]) << "the regions differ in area";
    std::vector<UInt32> shown;
    for (UInt32 row = 0; row != 4; ++row)
        shown.push_back(control.GetRecordIndex(row));
    EXPECT_EQ(shown, expected);

    ChooseMenu({"&File", "Save Desktop to &File"});
    const std::string stored = FileText("Desktop_0.kel");
    EXPECT_NE(stored.find("/ViewData/Results/PerRegion/AreaHa/Index\";"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"/Source/Regions\""), std::string::npos) << stored;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
