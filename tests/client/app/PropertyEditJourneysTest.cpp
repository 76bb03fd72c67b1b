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
// clang-format on

class PropertyEditJourneysTest : public MapJourneyTest {};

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

    MainWindow::Dialogs dialogs;
    dialogs.editProperty = [](const QString&, bool, QString& value) {
        value = "abcde";
        return true;
    };
    m_Window->SetDialogs(dialogs);
    m_Window->EditPropValue(Item("Src/A"), "Label");
    DrawAll();
    EXPECT_EQ(firstCell(), "5") << "the table of the former label";
    EXPECT_EQ(headerOfA(), "abcde");
    EXPECT_EQ(ValuesOf("Src/Sized", 3), QStringList({"5", "6", "7"}));
    EXPECT_EQ(ValuesOf("Src/A", 3), QStringList({"0", "1", "2"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
