/*
 * Checks who hears a state-change note, in which order, and what a registration or a failure does
 * to the notes that follow. The callbacks append to one shared vector, which a test compares with
 * the sequence it expects. Registrations and the lock count are process-wide, while the tree is
 * made anew for a test, so a registration has to be gone when its test ends, by a release or by an
 * NC_Deleted note for its item. The fixture reads the counts after it has let the tree go.
 */
#include "tree/items/notify/StateChange.h"

#include "tree/items/notify/ItemUpdate.h"

#include "core/objects/SharedPtr.h"
#include "tree/items/TreeItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;

namespace {

// The defaulted equality lets whole vectors be compared, so order and number are checked together.
// The item is compared as an address and is not read, which allows an entry for a pointer that is
// no TreeItem.
struct Heard {
    ClientHandle client;
    const TreeItem* item;
    NotificationCode code;
    bool operator==(const Heard&) const = default;
};

std::vector<Heard> s_Heard;

void Record(ClientHandle client, const TreeItem* item, NotificationCode code) {
    s_Heard.push_back({client, item, code});
}

// The 1000 shows which callback was called: client 1 is recorded as 1001 here and as 1 by Record.
void RecordToo(ClientHandle client, const TreeItem* item, NotificationCode code) {
    s_Heard.push_back({client + 1000, item, code});
}

/// Releases its own per-item registration when its item goes.
void ReleaseOnDeletion(ClientHandle client, const TreeItem* item, NotificationCode code) {
    s_Heard.push_back({client, item, code});
    // The release runs inside the walk that delivers NC_Deleted, so that walk has to bear the loss
    // of the entry it is at.
    if (code == NC_Deleted)
        ReleaseStateChangeNotification(&ReleaseOnDeletion, item, client);
}

/// Releases the registration that follows its own in the walk.
void ReleaseNext(ClientHandle client, const TreeItem* item, NotificationCode code) {
    s_Heard.push_back({client, item, code});
    ReleaseStateChangeNotification(&ReleaseNext, client + 1);
}

class StateChangeNotes : public testing::Test {
protected:
    void SetUp() override {
        // The vector outlives a test, so what an earlier one heard has to be dropped first.
        s_Heard.clear();
        m_Root = TreeItem::CreateConfigRoot(TokenID("NotesRoot"));
        m_A = m_Root->CreateItem(TokenID("NotesA"), nullptr);
        m_B = m_Root->CreateItem(TokenID("NotesB"), nullptr);
    }
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
        // A global registration or a lock left behind by a test fails here, as it would also
        // change what later tests hear.
        EXPECT_EQ(GetNrGlobalStateChangeRegistrations(), 0u);
        EXPECT_EQ(GetNrItemStateChangeRegistrations(), 0u);
        EXPECT_EQ(TreeItem::s_NotifyChangeLockCount, 0u);
    }

    SharedPtr<TreeItem> m_Root;
    // These are plain pointers into the tree that m_Root holds, and they may not be used after its
    // reset.
    TreeItem* m_A = nullptr;
    TreeItem* m_B = nullptr;
};

} // namespace

TEST_F(StateChangeNotes, GlobalCallbacksComeFirstAndEachGroupInItsOrder) {
    RegisterStateChangeNotification(&Record, m_A, 7);
    RegisterStateChangeNotification(&Record, 9);
    RegisterStateChangeNotification(&Record, 3);
    NotifyStateChange(m_A, NC_Changed);
    // The globals were registered as 9, then 3, and are heard as 3, then 9: the client handle
    // decides, not the time of registration. The item's own callback, registered before both,
    // comes last.
    std::vector<Heard> expected = {{3, m_A, NC_Changed}, {9, m_A, NC_Changed}, {7, m_A, NC_Changed}};
    EXPECT_EQ(s_Heard, expected);

    // Codes above NC_Changed are requests for the client: only the global callbacks hear them.
    s_Heard.clear();
    NotifyStateChange(m_A, NC_MakeCurrent);
    expected = {{3, m_A, NC_MakeCurrent}, {9, m_A, NC_MakeCurrent}};
    EXPECT_EQ(s_Heard, expected);

    ReleaseStateChangeNotification(&Record, 3);
    ReleaseStateChangeNotification(&Record, 9);
    ReleaseStateChangeNotification(&Record, m_A, 7);
}

TEST_F(StateChangeNotes, APairIsHeldOnceAndReleasingWhatIsNotThereDoesNothing) {
    ReleaseStateChangeNotification(&Record, 1);
    ReleaseStateChangeNotification(&Record, m_A, 1);
    RegisterStateChangeNotification(&Record, 1);
    RegisterStateChangeNotification(&Record, 1);
    // The second registration of the same pair leaves the count at 1, so one note gives one entry
    // and one release is enough.
    EXPECT_EQ(GetNrGlobalStateChangeRegistrations(), 1u);
    NotifyStateChange(m_A, NC_Invalidated);
    EXPECT_EQ(s_Heard.size(), 1u);
    ReleaseStateChangeNotification(&Record, 1);
    EXPECT_EQ(GetNrGlobalStateChangeRegistrations(), 0u);
    NotifyStateChange(m_A, NC_Invalidated);
    EXPECT_EQ(s_Heard.size(), 1u);
}

TEST_F(StateChangeNotes, PerItemCallbacksHearOnlyTheirItem) {
    RegisterStateChangeNotification(&Record, m_A, 1);
    RegisterStateChangeNotification(&RecordToo, m_B, 1);
    NotifyStateChange(m_A, NC_Changed);
    NotifyStateChange(m_B, NC_Invalidated);
    // A note on the parent reaches neither child's callback, so the list still has two entries.
    NotifyStateChange(m_Root.get(), NC_Changed);
    std::vector<Heard> expected = {{1, m_A, NC_Changed}, {1001, m_B, NC_Invalidated}};
    EXPECT_EQ(s_Heard, expected);
    ReleaseStateChangeNotification(&Record, m_A, 1);
    ReleaseStateChangeNotification(&RecordToo, m_B, 1);
}

TEST_F(StateChangeNotes, ABlockerSilencesEveryCode) {
    RegisterStateChangeNotification(&Record, 1);
    {
        StateChangeBlocker blocker;
        EXPECT_EQ(TreeItem::s_NotifyChangeLockCount, 1u);
        for (NotificationCode code : {NC_Invalidated, NC_Changed, NC_MakeCurrent, NC_RequestWindow})
            NotifyStateChange(m_A, code);
    }
    // The blocker is gone by now and still nothing has arrived: blocked notes are dropped, not
    // kept for later.
    EXPECT_TRUE(s_Heard.empty());
    ReleaseStateChangeNotification(&Record, 1);
}

TEST_F(StateChangeNotes, APassorReachesNobodyBelowTheRequestCodes) {
    RegisterStateChangeNotification(&Record, 1);
    RegisterStateChangeNotification(&Record, m_A, 2);
    m_A->SetPassor();
    NotifyStateChange(m_A, NC_Changed);
    NotifyStateChange(m_A, NC_Invalidated);
    EXPECT_TRUE(s_Heard.empty());
    NotifyStateChange(m_A, NC_MakeCurrent);
    // Client 2 is registered for the item itself and stays silent here too, because request codes
    // go to the global callbacks alone.
    std::vector<Heard> expected = {{1, m_A, NC_MakeCurrent}};
    EXPECT_EQ(s_Heard, expected);

    // A request record of the viewer is passed on and never read.
    int record = 0;
    // NC_RequestWindow has to be recognised before the item is looked at: asking this int for its
    // passor state would read outside it.
    const auto* notAnItem = reinterpret_cast<const TreeItem*>(&record);
    NotifyStateChange(notAnItem, NC_RequestWindow);
    EXPECT_EQ(s_Heard.back(), (Heard{1, notAnItem, NC_RequestWindow}));
    ReleaseStateChangeNotification(&Record, 1);
    ReleaseStateChangeNotification(&Record, m_A, 2);
}

TEST_F(StateChangeNotes, ACallbackMayReleaseALaterRegistrationDuringTheWalk) {
    for (ClientHandle client : {1, 2, 3})
        RegisterStateChangeNotification(&ReleaseNext, client);
    NotifyStateChange(m_A, NC_Changed);
    // Client 1 releases 2 before the walk gets there, so 3 is next. Client 3 then asks for the
    // release of 4, which is not there, and that does nothing. Clients 1 and 3 remain, hence the
    // count of 2.
    std::vector<Heard> expected = {{1, m_A, NC_Changed}, {3, m_A, NC_Changed}};
    EXPECT_EQ(s_Heard, expected);
    EXPECT_EQ(GetNrGlobalStateChangeRegistrations(), 2u);
    ReleaseStateChangeNotification(&ReleaseNext, 1);
    ReleaseStateChangeNotification(&ReleaseNext, 3);
}

TEST_F(StateChangeNotes, RegistrationsGoWithTheirItem) {
    RegisterStateChangeNotification(&ReleaseOnDeletion, m_A, 5);
    RegisterStateChangeNotification(&Record, m_B, 6);
    // The note alone is sent and the item itself stays alive, so the NC_Changed after it can show
    // that nobody is registered any more.
    NotifyStateChange(m_A, NC_Deleted);
    NotifyStateChange(m_A, NC_Changed);
    std::vector<Heard> expected = {{5, m_A, NC_Deleted}};
    EXPECT_EQ(s_Heard, expected);

    // One that is not released by its holder goes when its item is deleted.
    NotifyStateChange(m_B, NC_Deleted);
    EXPECT_EQ(GetNrItemStateChangeRegistrations(), 0u);
    NotifyStateChange(m_B, NC_Changed);
    // The two entries are the NC_Deleted notes of clients 5 and 6; neither NC_Changed was heard.
    EXPECT_EQ(s_Heard.size(), 2u);
}

TEST_F(StateChangeNotes, ATreeUpdateBringsEveryItemOfTheSubTreeToCommit) {
    // Made after m_B but placed under m_A: depth first gives root, m_A, sub, m_B, so m_B in the
    // holder tells that order from the order of creation.
    TreeItem* sub = m_A->CreateItem(TokenID("NotesSub"));
    InterestPtr<const TreeItem> holder;
    EXPECT_TRUE(TreeUpdateImpl(m_Root.get(), "test", holder));
    for (const TreeItem* item : {static_cast<const TreeItem*>(m_Root.get()), static_cast<const TreeItem*>(m_A),
                                 static_cast<const TreeItem*>(m_B), static_cast<const TreeItem*>(sub)})
        EXPECT_TRUE(item->Is(PS_Commit)) << item->GetName();
    // The holder keeps the last item worked on, depth first; an item that is done is passed over.
    EXPECT_EQ(holder.get(), m_B);
    EXPECT_TRUE(ItemUpdateImpl(sub, "test", holder));
    EXPECT_EQ(holder.get(), m_B);
}

TEST_F(StateChangeNotes, ProgressAndFailuresAreNotifiedOncePerStage) {
    RegisterStateChangeNotification(&Record, m_A, 1);
    m_A->SetProgress(PS_MetaInfo);
    m_A->SetProgress(PS_Validation);
    m_A->SetProgress(PS_Commit); // from Validation: nothing more
    m_A->Fail("failed at commit", PS_Commit);
    m_A->Fail("failed at commit again", PS_Commit);
    m_A->Fail("failed at primary data", PS_PrimaryData);
    m_A->ClearFail();
    m_A->Fail("failed at meta info", PS_MetaInfo);
    std::vector<NotificationCode> codes;
    codes.reserve(s_Heard.size());
    for (const Heard& h : s_Heard)
        codes.push_back(h.code);
    // Traced through the calls: progress to PS_MetaInfo gives no code, PS_Validation gives the
    // first, and the first failure at PS_Commit gives NC_ValidationFailed. Its repetition is
    // silent, but a failure at PS_PrimaryData is told although one already stands. ClearFail adds
    // no code, and the failure after it is told again.
    std::vector<NotificationCode> expected = {NC_Validation, NC_ValidationFailed, NC_DataFailed, NC_MetaInfoFailed};
    EXPECT_EQ(codes, expected);
    // A callback sees the failure recorded.
    EXPECT_TRUE(m_A->WasFailed());

    s_Heard.clear();
    m_B->SetProgress(PS_PrimaryData);
    m_B->SetProgress(PS_Commit);
    EXPECT_TRUE(s_Heard.empty()); // no per-item registration for m_B
    ReleaseStateChangeNotification(&Record, m_A, 1);
}

namespace {

bool s_SawFailure = false;

void CheckFailed(ClientHandle, const TreeItem* item, NotificationCode code) {
    // The newline in the prefix means that the given text has to be a complete first line of the
    // recorded reason.
    if (code == NC_DataFailed)
        s_SawFailure = item->WasFailed() && item->GetFailReason().view().starts_with("the reason\n");
}

} // namespace

TEST_F(StateChangeNotes, AFailureIsRecordedBeforeItIsNotified) {
    RegisterStateChangeNotification(&CheckFailed, m_A, 1);
    // The callback runs within this call, so the flag stays false if the note comes before the
    // failure is recorded, or does not come at all.
    m_A->Fail("the reason", PS_PrimaryData);
    EXPECT_TRUE(s_SawFailure);
    ReleaseStateChangeNotification(&CheckFailed, m_A, 1);
}
