#include "../app/ClientTestSupport.h"

#include "DialogEvents.h"
#include "client/app/ItemHelpers.h"
#include "client/wizards/SourceDataWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace kel::test {
namespace {

const char* const LinkModel =
    "container sdModel {\n"
    "  container Units { unit<Float64> Height; unit<UInt32> Town: nrofrows = 2; }\n"
    "  container geography {\n"
    "    unit<SPoint> Small: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
    "    unit<SPoint> Other: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(3)))\";\n"
    "  }\n"
    "  attribute<geography/Small> Loc (Units/Town): Expr = \"point(Int16(1), Int16(id(Units/Town)), "
    "geography/Small)\";\n"
    "  container Data;\n"
    "}\n";

class SourceDataWizardTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(Open(Write("sdModel.kel", LinkModel))) << (m_Errors + m_Messages).join('\n').toStdString();
        for (const char* path : {"geography/Small", "geography/Other", "Loc"})
            KelSession::Call([&] { KEL_TreeItem_Update(Item(path)); });
    }
    static void Pick(QComboBox* box, const QString& text) {
        const int at = box->findText(text, Qt::MatchFixedString);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
    }
};

TEST_F(SourceDataWizardTest, AnAsciiGridIsLinkedOverAUnitOfItsSizeWithAnAttribute) {
    const QString file = Write("heights.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                              "NODATA_value -9999\n1 2 3\n4 5 6\n");
    AsciiGridLink wizard(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Insert External Datalink");
    EXPECT_EQ(wizard.Reason(), "no name");
    EXPECT_FALSE(wizard.Domain()->isEnabled());
    wizard.FileEdit()->setFocus();
    TypeText(wizard.FileEdit(), file);
    EXPECT_EQ(wizard.NameEdit()->text(), "heights");
    // Only the grid of the file's size is offered.
    ASSERT_EQ(wizard.Domain()->count(), 1);
    EXPECT_EQ(wizard.Domain()->itemText(0).toLower(), "small");
    EXPECT_EQ(wizard.Reason(), "Invalid Domain Unit");
    Pick(wizard.Domain(), "Small");
    EXPECT_EQ(wizard.Reason(), "Invalid Values Unit");
    EXPECT_EQ(wizard.OkButton()->toolTip(), "Invalid Values Unit");
    Pick(wizard.Values(), "Height");
    ClickOn(wizard.UseAttribute());
    EXPECT_EQ(wizard.Reason(), "Invalid attribute");
    Pick(wizard.Attribute(), "Loc");
    ASSERT_TRUE(wizard.OkButton()->isEnabled());
    ClickOn(wizard.OkButton());
    ASSERT_EQ(wizard.result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    ASSERT_EQ(wizard.Result(), Item("Data/heights"));

    const KEL_TreeItem* grid = Item("Data/heights/GridData");
    KelSession::Call([&] { KEL_TreeItem_Update(grid); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(grid); }));
    EXPECT_EQ(ValueAsText(AsDataItem(grid), 4), "5");
    const KEL_TreeItem* attr = Item("Data/heights_attr");
    ASSERT_TRUE(attr);
    KelSession::Call([&] { KEL_TreeItem_Update(attr); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(attr); }));
    EXPECT_EQ(ValueAsText(AsDataItem(attr), 1), "5");
}

TEST_F(SourceDataWizardTest, AMissingFileIsTheReason) {
    AsciiGridLink wizard(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    wizard.NameEdit()->setText("grid");
    wizard.FileEdit()->setText("/no/such.asc");
    EXPECT_EQ(wizard.Reason(), "\"/no/such.asc\" does not exist");
    EXPECT_FALSE(wizard.OkButton()->isEnabled());
}

} // namespace
} // namespace kel::test
