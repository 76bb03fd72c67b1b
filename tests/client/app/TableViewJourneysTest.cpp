// Tables and the links of a detail page that act in the window, driven as a user does.
#include "JourneySupport.h"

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
// clang-format on

class TableViewJourneysTest : public CleanJourneyTest {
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

} // namespace
} // namespace kel::test
