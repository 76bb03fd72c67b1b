// Tables and the links of a detail page that act in the window, driven as a user does.
#include "MapJourneySupport.h"

#include "client/desktops/DesktopManager.h"

#include <QDir>
#include <QMenu>

namespace kel::test {
namespace {

// clang-format off
const char* const LinksModel = R"kel(container tvModel {
  container Pages: url = "%projDir%/pages/links.htm";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<Float64> Height: [1.5, 2, 3];
  }
  container Menu {
    unit<UInt32> Entries: nrofrows = 3;
    attribute<Int32> code (Entries): [-1, 5, -1];
    attribute<String> label (Entries): ["Towns page", "Never shown", "Heights as XML"];
    attribute<String> action (Entries): ["dp.general:/Towns", "dp.general:/Towns/Height", "dp.xml:/Towns/Height"];
  }
}
)kel";
// Classes of rain with a label and their palette; the classes of a template's instance, which a calculation
// makes; and towns whose attribute Noted carries a sub-item.
const char* const ClassesModel = R"kel(container tvModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 4})", DialogData = "World";
  attribute<Float32> Rain (Field): [0, 1, 2, 3], cdf = "RainClass/Breaks";
  unit<UInt8> RainClass: nrofrows = 2, Label = "Classes of rain" {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 2];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
  }
  container Steps: IsTemplate = "True" {
    parameter<Float32> Step;
    unit<UInt8> Grades: nrofrows = 2 {
      attribute<Float32> Breaks: DialogType = "Classification", Expr = "Float32(id(Grades)) * Step";
      attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
    }
  }
  container ByTwo: Expr = "Steps(Float32(2))";
  attribute<Float32> Depth (Field): [1, 2, 3, 4], cdf = "ByTwo/Grades/Breaks";
  unit<UInt32> Towns: nrofrows = 2 {
    attribute<Float64> Height: [1, 2];
    attribute<Float64> Noted: [3, 4] { parameter<String> Note: ['measured']; }
  }
}
)kel";
// clang-format on

class TableViewJourneysTest : public MapJourneyTest {
protected:
    void StartWith(const char* model) {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/tvModel.kel", model))) << Failures();
        m_Window->resize(1400, 900);
    }
    QString Page() const { return m_Window->Details()->Browser()->toPlainText(); }
};

// A page of the model links to a table of menu entries and to an action to run. The table's link opens a menu of
// the entries whose code is the link's (-1); choosing one shows its page of its item. The action's link runs it
// from the desktop's scratch container. Reading the table leaves no failed check behind.
TEST_F(TableViewJourneysTest, APagesLinksPopUpATableOfActionsAndRunAnAction) {
    const std::string made = m_Folder / "made by a link";
    Write("pages/links.htm", "<HTML><BODY><H2>Links</H2><A HREF=\"kel:popuptable:/Menu\">menu</A><BR>"
                             "<A HREF=\"kel:execute:makeDir('" +
                                 made + "')\">run</A></BODY></HTML>");
    StartWith(LinksModel);
    ClickItem("Pages");
    ClickDetailTab(PageKind::MetaData);
    ASSERT_TRUE(Page().contains("Links")) << Page().toStdString();

    QStringList offered;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [this, &offered](QWidget* popup) {
                 offered = MenuEntryPaths(static_cast<QMenu*>(popup));
                 ClickThrough(static_cast<QMenu*>(popup), {"Heights as XML"});
             });
    ASSERT_TRUE(ClickLink("popuptable"));
    DrawAll();
    EXPECT_EQ(offered, (QStringList{"Towns page", "Heights as XML"}));
    EXPECT_EQ(m_Window->Details()->CurrentItem(), Item("Towns/Height"));
    EXPECT_EQ(m_Window->Details()->ActivePage(), PageKind::Xml);
    EXPECT_TRUE(Page().contains("name=\"Height\"")) << Page().toStdString();

    ClickItem("Pages");
    ClickDetailTab(PageKind::MetaData);
    ASSERT_TRUE(ClickLink("execute"));
    DrawAll();
    EXPECT_TRUE(QDir(QString::fromStdString(made)).exists());
    const KEL_TreeItem* context = FindSubItem(m_Window->Desktops()->TempContainer(), "ExecuteContext");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(PropertyText(context, "ViewAction"), "makeDir('" + QString::fromStdString(made) + "')");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Texts that name an item rename it only where the tree can: a class unit or an attribute with sub-items, and
// the classes of a template's instance, which a calculation made, show their names and cannot be edited, so that
// no edit ends in a failed internal check. The header of a plain attribute renames it.
TEST_F(TableViewJourneysTest, NamesOfItemsThatCannotBeRenamedAreNotEditable) {
    StartWith(ClassesModel);
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Rain");
    ASSERT_TRUE(map && editor && frame) << Failures();
    EditPaletteButton& button = *editor->GetControl().GetButton();
    ASSERT_EQ(button.GetItem(), Item("RainClass"));
    EXPECT_EQ(std::string(button.GetText()), "Classes of rain") << "the display name";
    EXPECT_FALSE(button.IsEditable());
    QTest::mouseDClick(frame, Qt::LeftButton, {}, button.GetAbsDeviceRect().center());
    DrawAll();
    EXPECT_FALSE(editor->GetTextEditState().IsEditing());

    const auto [depthMap, grades, gradesFrame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(depthMap && grades && gradesFrame) << Failures();
    EditPaletteButton& made = *grades->GetControl().GetButton();
    EXPECT_EQ(std::string(made.GetText()), "Grades");
    EXPECT_FALSE(made.IsEditable());

    KelControl* table = OpenTableOf("Towns");
    ASSERT_TRUE(table && table->View()) << Failures();
    DrawAll();
    // A header takes what is typed after a click on it.
    auto typeOnHeader = [&](SizeT j, const char* name) {
        QTest::mouseClick(table, Qt::LeftButton, {}, HeaderRect(table, j).center());
        DrawAll();
        QTest::keyClicks(table, name);
        QTest::keyClick(table, Qt::Key_Return);
        DrawAll();
    };
    ASSERT_EQ(std::string(HeadersOf(table).GetHeader(2)->GetText()), "Noted");
    EXPECT_FALSE(HeadersOf(table).GetHeader(2)->IsEditable());
    typeOnHeader(2, "Other");
    EXPECT_EQ(Item("Towns/Other"), nullptr) << "Noted has a sub-item";
    typeOnHeader(1, "Elevation");
    EXPECT_NE(Item("Towns/Elevation"), nullptr);
    EXPECT_EQ(std::string(HeadersOf(table).GetHeader(1)->GetText()), "Elevation");
    EXPECT_NE(Item("RainClass"), nullptr);
    EXPECT_NE(Item("Towns/Noted"), nullptr);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
