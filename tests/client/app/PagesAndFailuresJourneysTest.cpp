// What the detail pages, tables and error boxes tell a user about the state of an item: a page follows the item
// as it is calculated, and a failure shows where the user looks.
#include "MapJourneySupport.h"

#include "client/pages/DetailPanel.h"

#include <QTest>
#include <QTextBrowser>

namespace kel::test {
namespace {

// clang-format off
const char* const PagesModel = R"kel(container pfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Region: nrofrows = 5;
  attribute<Float64> Pop (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0";
  unit<UInt32> Towns: nrofrows = 2 {
    attribute<World> At: [{200, 200}, {800, 800}];
  }
}
)kel";
// clang-format on

class PagesAndFailuresJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model = PagesModel) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("pfModel.kel", model))) << Failures();
        m_Window->resize(1400, 900);
        m_Window->SetDetailPagesVisible(true);
    }
    QString Page() const { return m_Window->Details()->Browser()->toPlainText(); }
    /// The text after "Status" on the page, up to " at".
    QString Status() const {
        const QString page = Page();
        const qsizetype at = page.indexOf(QStringLiteral("Status"));
        if (at < 0)
            return {};
        const QString rest = page.mid(at + 6).trimmed();
        return rest.left(rest.indexOf(QStringLiteral(" at")));
    }
};

// The General page of an attribute that nothing has calculated yet says so; once its table has shown its values,
// the page says so too, without the user choosing another item and this one again.
TEST_F(PagesAndFailuresJourneysTest, TheGeneralPageIsWrittenAgainWhenTheItemIsCalculated) {
    Start();
    ClickItem("Pop");
    ClickDetailTab(PageKind::General);
    ASSERT_EQ(Status(), "Invalidated") << Page().toStdString();
    KelControl* table = OpenTableOf("Pop");
    ASSERT_TRUE(table && table->View()) << Failures();
    DrawAll();
    ASSERT_EQ(std::string(Column(table, ColumnOf(table, "Pop")).GetOrgText(1).c_str()), "15");
    EXPECT_NE(Status(), "Invalidated") << Page().toStdString();
    EXPECT_TRUE(Status() == "Calculated" || Status() == "Validated") << Page().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An attribute dropped on a map that cannot show it: the box says that the item is incompatible and why, and the
// map keeps the layers it had.
TEST_F(PagesAndFailuresJourneysTest, ADropThatAMapRefusesTellsWhy) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    m_Messages.clear();
    DropItem(map, "Pop");
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages[0].startsWith("Item is incompatible with this view.\n")) << Failures();
    EXPECT_TRUE(m_Messages[0].contains("/Region is not mappable")) << Failures();
    EXPECT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(Item("Pop"))) << "a refused drop fails nothing";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take(); // the refusal is logged as well
}

} // namespace
} // namespace kel::test
