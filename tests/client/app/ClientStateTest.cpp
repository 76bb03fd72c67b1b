#include "ClientTestSupport.h"

#include "client/app/ClientState.h"

namespace kel::test {
namespace {

class ClientStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSession();
        m_Owned = std::make_unique<ClientState>();
    }
    ClientState& State() { return *m_Owned; }
    // Made in SetUp: its timer needs the application.
    std::unique_ptr<ClientState> m_Owned;
    QObject m_A, m_B, m_C;
};

TEST_F(ClientStateTest, IdleStepsRunClientFirstThenViewsLastAddedFirst) {
    QStringList order;
    State().AddIdleCallback(&m_A, [&] { return order << "a", true; });
    State().AddIdleCallback(&m_B, [&] {
        order << "b";
        State().RemoveIdleCallback(&m_A); // removed while the pass runs: not called any more
        return true;
    });
    State().AddIdleCallback(
        &m_C, [&] { return order << "tree", true; }, ClientState::IdleOrder::Client);
    EXPECT_TRUE(State().RunIdlePass());
    EXPECT_EQ(order, QStringList({"tree", "b"}));
}

TEST_F(ClientStateTest, AStepWithWorkLeftEndsThePassAndAnOpenErrorBlocksIt) {
    int calls = 0;
    bool done = false;
    State().AddIdleCallback(&m_A, [&] { return ++calls, done; });
    State().SetErrorsSuppressed(true);
    EXPECT_FALSE(State().RunIdlePass());
    EXPECT_TRUE(State().ErrorsSuppressed()); // only a complete pass clears it
    State().IncActiveErrorCount();
    EXPECT_TRUE(State().IsIdleBlocked());
    EXPECT_TRUE(State().RunIdlePass());
    EXPECT_EQ(calls, 1);
    State().DecActiveErrorCount();
    done = true;
    int idles = 0;
    QObject::connect(&State(), &ClientState::idle, [&] { ++idles; });
    EXPECT_TRUE(State().RunIdlePass());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(idles, 1);
    EXPECT_FALSE(State().ErrorsSuppressed());
}

TEST_F(ClientStateTest, ErrorDialogChoices) {
    ClientState::ErrorChoice choice = ClientState::ErrorChoice::Ignore;
    int shown = 0;
    State().SetErrorDialog([&](const QString&) {
        ++shown;
        EXPECT_TRUE(State().HasActiveError());
        return choice;
    });
    State().DispError("one");
    EXPECT_FALSE(State().HasActiveError());
    EXPECT_TRUE(State().ErrorsSuppressed());
    State().DispError("two"); // suppressed
    EXPECT_EQ(shown, 1);
    // A failed check shows the dialog; the command goes on only when the user ignores it.
    EXPECT_FALSE(State().CheckItem(nullptr) && choice != ClientState::ErrorChoice::Ignore);
    EXPECT_EQ(shown, 2);
    choice = ClientState::ErrorChoice::Ok;
    EXPECT_FALSE(State().CheckItem(nullptr));
    choice = ClientState::ErrorChoice::Reopen;
    State().DispError("three");
    EXPECT_TRUE(State().IsReopenRequested());
    EXPECT_TRUE(State().IsStopping());
    int reopens = 0;
    QObject::connect(&State(), &ClientState::reopenRequested, [&] { ++reopens; });
    EXPECT_FALSE(State().RunIdlePass());
    EXPECT_EQ(reopens, 1);
    State().SetReopenRequest(false);
    EXPECT_FALSE(State().IsStopping());
    EXPECT_FALSE(State().ErrorsSuppressed());
}

// A failure of a slot goes to the error dialog: the libraries' text as it is, the client's own marked as such.
TEST_F(ClientStateTest, AGuardedFailureShowsItsText) {
    QStringList shown;
    ClientSession().SetErrorSink([&](const QString& text) { shown << text; });
    guarded([] { throw LibraryError("csModel.kel(3,2): unknown item"); });
    guarded([] { throw std::out_of_range("Index out of range."); });
    ClientSession().SetErrorSink({});
    EXPECT_EQ(shown, QStringList({"csModel.kel(3,2): unknown item", "Zephra error:\nIndex out of range."}));
}

// An item whose interest count the library refuses is current all the same, holds no count, and its failure goes
// to the error dialog instead of out of the call; the count of the item before is given back.
TEST_F(ClientStateTest, AnItemThatRefusesItsCountIsCurrentAndReported) {
    TempFolder folder;
    folder.Write("csModel.kel", "container csModel {\n"
                                "  unit<UInt32> csRegion: nrofrows = 3;\n"
                                "  attribute<Float64> csGood (csRegion): Expr = \"Float64(id(csRegion))\";\n"
                                "  attribute<Float64> csLost (csNoSuchDomain);\n"
                                "}\n");
    const KEL_TreeItem* root = KelSession::LoadConfiguration(QString::fromStdString(folder / "csModel.kel"));
    ASSERT_TRUE(root);
    auto item = [&](const char* path) {
        return KelSession::Call([&] { return KEL_TreeItem_GetItem(root, path, nullptr); });
    };
    QStringList shown;
    State().SetErrorDialog([&](const QString& text) {
        shown << text;
        return ClientState::ErrorChoice::Ok;
    });
    QList<const KEL_TreeItem*> heard;
    QObject::connect(&State(), &ClientState::currentItemChanged, [&](const KEL_TreeItem* i, QObject*) { heard << i; });
    State().SetCurrentItem(item("csGood"));
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(item("csGood")), 1u);
    EXPECT_NO_THROW(State().SetCurrentItem(item("csLost")));
    EXPECT_EQ(State().CurrentItem(), item("csLost"));
    EXPECT_EQ(heard, (QList<const KEL_TreeItem*>{item("csGood"), item("csLost")}));
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(item("csGood")), 0u);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(item("csLost")), 0u);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("csNoSuchDomain")) << shown[0].toStdString();
    State().SetCurrentItem(nullptr);
    KelSession::FreeConfiguration(root);
}

} // namespace
} // namespace kel::test
