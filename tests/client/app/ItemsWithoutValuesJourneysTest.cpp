// Edit > Update Subtree over an attribute that nothing gives values, as a user does: the update fails it with the
// reason that a view of it would give, shown in the box and in the tree, and the program is idle afterwards.
#include "JourneySupport.h"

#include <string>

namespace kel::test {
namespace {

// The failure is an error on the message path, which a clean journey would take for a fault of the program.
class ItemsWithoutValuesJourneysTest : public CleanJourneyTest {
protected:
    ItemsWithoutValuesJourneysTest() : CleanJourneyTest(c_WordsOnly) {}
};

TEST_F(ItemsWithoutValuesJourneysTest, UpdatingAnAttributeWithoutValuesShowsItFailedWithTheReason) {
    Start(TracedSettings(1)); // administrator mode, which the update commands ask for
    ASSERT_TRUE(Open(Write("proj/cfg/wvModel.kel", "container wvModel {\n  container Work {\n"
                                                   "    unit<UInt32> None: nrofrows = 0;\n"
                                                   "    attribute<Float32> Empty (None);\n  }\n}\n")))
        << Failures();
    ClickItem("Work");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    const std::string box = m_Errors[0].toStdString();
    EXPECT_NE(box.find("/Work/Empty: DataItem[Float32] Failed because:"), std::string::npos) << box;
    EXPECT_NE(box.find("No calculation rule or storage manager was specified and no specific primary data was "
                       "provided"),
              std::string::npos)
        << box;
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Work/Empty")); }));
    ClickItem("Work/Empty");
    DrawAll();
    EXPECT_EQ(m_Window->TreeModel()->NodeState(m_Window->TreeView()->currentIndex()), ItemState::Failed);
    EXPECT_EQ(PassesUntilIdle(), 0);
    EXPECT_EQ(m_Errors.size(), 1) << Failures();
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

} // namespace
} // namespace kel::test
