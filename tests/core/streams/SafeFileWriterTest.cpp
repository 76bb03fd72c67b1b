#include "core/streams/SafeFileWriter.h"
#include "core/errors/KelException.h"
#include "core/streams/FileBuffers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace kel;
using test::FileExists;
using test::GetFile;
using test::PutFile;

namespace {

/// The suffix of the working files of this process.
std::string Tmp() {
    return std::string(ProcessFileMark().view()) + ".tmp";
}

/// The names in a folder.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// The number of a process that has ended.
unsigned DeadProcessNumber() {
    pid_t child = fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return unsigned(child);
}

/// Writes through the set as a format writer would: to the working name.
void WriteThrough(SafeFileWriterArray& writers, const std::string& name, FileCreationMode mode,
                  const std::string& content) {
    SharedStr working = writers.GetWorkingFileName(SharedStr(name.c_str()), mode);
    FileOutStreamBuff out(working, nullptr, false); // the working name is resolved already
    out.WriteBytes(content.data(), content.size());
    out.Close();
}

} // namespace

TEST(SafeFileWriter, RewritesAnExistingFileUnderTmpAndKeepsTheOldOne) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "first");
    SafeFileWriterArray writers;
    EXPECT_EQ(writers.GetWorkingFileName(SharedStr(x.c_str()), FCM_CreateAlways).view(), x + Tmp());
    WriteThrough(writers, x, FCM_CreateAlways, "second");
    EXPECT_EQ(GetFile(x), "first");
    writers.Commit();
    EXPECT_EQ(GetFile(x), "second");
    EXPECT_EQ(GetFile(x + ".old"), "first");
    EXPECT_FALSE(FileExists(x + Tmp()));

    // A second commit of the same set has nothing to do and must not lose the result.
    writers.Commit();
    EXPECT_EQ(GetFile(x), "second");
    EXPECT_EQ(GetFile(x + ".old"), "first");

    // The next session's cycle replaces the stale old version; an update starts from the committed content.
    SafeFileWriterArray next;
    SharedStr working = next.GetWorkingFileName(SharedStr(x.c_str()), FCM_OpenAlways);
    EXPECT_EQ(GetFile(working.c_str()), "second");
    PutFile(working.c_str(), "third");
    next.Commit();
    EXPECT_EQ(GetFile(x), "third");
    EXPECT_EQ(GetFile(x + ".old"), "second");
}

TEST(SafeFileWriter, AnotherProcessRewritingTheSameFileIsRefusedUntilTheCommit) {
    // Both would write under the one working name and mix their bytes.
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "first");
    auto otherProcessMayWrite = [&x] {
        pid_t child = fork();
        if (child == 0) {
            int code = 2;
            try {
                SafeFileWriterArray other;
                WriteThrough(other, x, FCM_CreateAlways, "from the other");
                other.Commit();
                code = 0;
            } catch (const KelException& error) {
                code = std::string(error.GetAsText().c_str()).find("is being written by another process") !=
                               std::string::npos
                           ? 1
                           : 3;
            }
            _exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    SafeFileWriterArray writers;
    WriteThrough(writers, x, FCM_CreateAlways, "second");
    EXPECT_EQ(otherProcessMayWrite(), 1);
    EXPECT_EQ(GetFile(x + Tmp()), "second");
    writers.Commit();
    EXPECT_EQ(GetFile(x), "second");
    EXPECT_EQ(otherProcessMayWrite(), 0);
    EXPECT_EQ(GetFile(x), "from the other");
}

TEST(SafeFileWriter, OpenWithoutWritingLeavesTheTargetInPlace) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "kept");
    SafeFileWriterArray writers;
    writers.OpenOrCreate(x.c_str(), FCM_CreateAlways);
    writers.Commit();
    EXPECT_EQ(GetFile(x), "kept");
    EXPECT_FALSE(FileExists(x + ".old"));
}

TEST(SafeFileWriter, NewFilesAreWrittenInPlaceAndClearRemovesThem) {
    test::TempFolder folder;
    std::string y = folder / "sub/y.dat";
    SafeFileWriterArray writers;
    WriteThrough(writers, y, FCM_CreateAlways, "new");
    EXPECT_EQ(GetFile(y), "new");
    writers.Clear();
    EXPECT_FALSE(FileExists(y));

    WriteThrough(writers, y, FCM_CreateNew, "again");
    writers.Commit();
    writers.Clear(); // committed: stays
    EXPECT_EQ(GetFile(y), "again");
}

TEST(SafeFileWriter, OpenErrors) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "exists");
    SafeFileWriterArray writers;
    try {
        writers.OpenOrCreate(x.c_str(), FCM_CreateNew);
        FAIL();
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("].Open(FCM_CreateNew): Cannot overwrite existing file"),
                  std::string::npos);
    }
    try {
        writers.OpenOrCreate((folder / "missing.dat").c_str(), FCM_ReadOnly);
        FAIL();
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("].Open(FCM_ReadOny): File Does Not exist"), std::string::npos);
    }
    ASSERT_NE(writers.FindExisting(x.c_str()), nullptr);
    EXPECT_FALSE(writers.FindExisting(x.c_str())->IsOpen());
}

TEST(SafeFileWriter, ReadersSeeTheUncommittedWorkingFile) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "committed");
    SafeFileWriterArray writers;
    SharedStr name(x.c_str());
    EXPECT_EQ(writers.GetWorkingFileName(name, FCM_ReadOnly).view(), x);
    EXPECT_EQ(writers.size(), 0u); // reading creates no writer
    WriteThrough(writers, x, FCM_CreateAlways, "pending");
    // Another spelling of the same path finds the same writer.
    std::string other = folder / "sub/../x.dat";
    EXPECT_EQ(writers.GetWorkingFileName(SharedStr(other.c_str()), FCM_ReadOnly).view(), x + Tmp());
    writers.Commit();
    EXPECT_EQ(writers.GetWorkingFileName(name, FCM_ReadOnly).view(), x);
    EXPECT_EQ(GetWorkingFileName(nullptr, name, FCM_CreateAlways).view(), x);
}

TEST(SafeFileWriter, OneWriterPerFileWhateverItsSpelling) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "alias");
    std::string x = folder / "real/x.dat";
    PutFile(x, "committed");
    SafeFileWriterArray writers;
    WriteThrough(writers, x, FCM_CreateAlways, "pending");
    // through a link to its folder, and in another letter case, the name is that of the same file
    for (const std::string& other : {folder / "alias/x.dat", folder / "REAL/X.DAT"}) {
        EXPECT_EQ(writers.GetWorkingFileName(SharedStr(other.c_str()), FCM_ReadOnly).view(), x + Tmp()) << other;
        EXPECT_EQ(writers.FindExisting(other.c_str()), writers.FindExisting(x.c_str())) << other;
    }
    EXPECT_EQ(writers.size(), 1u);

    writers.Commit();
    EXPECT_EQ(GetFile(x), "pending");

    // two files whose names differ only in letter case are two files here, with a writer each
    std::string upper = folder / "real/X.dat";
    PutFile(upper, "other file");
    SafeFileWriter* lower = writers.OpenOrCreate(x.c_str(), FCM_CreateAlways);
    SafeFileWriter* other = writers.OpenOrCreate(upper.c_str(), FCM_CreateAlways);
    EXPECT_NE(lower, other);
    EXPECT_EQ(other->GetFileName().view(), upper);
    EXPECT_EQ(writers.size(), 2u);
}

TEST(SafeFileWriter, AWriterNamedInAnotherLetterCaseReplacesTheFileOnDisk) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "before");
    SafeFileWriterArray writers;
    WriteThrough(writers, folder / "X.DAT", FCM_CreateAlways, "after");
    writers.Commit();
    EXPECT_EQ(GetFile(x), "after");
    EXPECT_FALSE(FileExists(folder / "X.DAT"));
}

TEST(SafeFileWriter, DeleteLeavesOnlyTheOldVersion) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "doomed");
    SafeFileWriterArray writers;
    writers.OpenOrCreate(x.c_str(), FCM_Delete);
    EXPECT_TRUE(FileExists(x));
    writers.Commit();
    EXPECT_FALSE(FileExists(x));
    EXPECT_EQ(GetFile(x + ".old"), "doomed");
}

TEST(SafeFileWriter, DiscardingOneWriterRemovesItsWorkingFileOnly) {
    test::TempFolder folder;
    std::string a = folder / "a.dat", b = folder / "b.dat";
    PutFile(a, "a0");
    PutFile(b, "b0");
    SafeFileWriterArray writers;
    WriteThrough(writers, a, FCM_CreateAlways, "a1");
    WriteThrough(writers, b, FCM_CreateAlways, "b1");
    EXPECT_TRUE(writers.Discard(a.c_str()));
    EXPECT_FALSE(writers.Discard(a.c_str()));
    EXPECT_FALSE(FileExists(a + Tmp()));
    writers.Commit();
    EXPECT_EQ(GetFile(a), "a0");
    EXPECT_EQ(GetFile(b), "b1");
}

namespace {

std::string g_Contested;

} // namespace

TEST(SafeFileWriter, APreviousVersionThatAnotherCommitPutAsideMeanwhileIsReplaced) {
    // Another process that commits the same file at the same moment may put its previous version under ".old" after
    // this commit cleared the name. When the second name of ours cannot be made either (another process took the
    // target away for a moment), the target itself goes aside: over that ".old", not failing on it.
    using Step = SafeFileWriter::CommitStep;
    test::TempFolder folder;
    g_Contested = folder / "x.dat";
    PutFile(g_Contested, "previous");
    SafeFileWriterArray writers;
    WriteThrough(writers, g_Contested, FCM_CreateAlways, "next");
    auto earlier = SafeFileWriter::SetCommitStepHook([](Step at, WeakStr) {
        if (at != Step::StaleOldRemoved && at != Step::WorkingFileSynced)
            return;
        PutFile(g_Contested + ".old", "another process's previous version");
        // a folder under the name of our second link: the link cannot be made
        std::filesystem::create_directories(g_Contested + std::string(ProcessFileMark().view()) + ".old");
    });
    try {
        writers.Commit();
    } catch (const KelException& error) {
        ADD_FAILURE() << error.GetAsText().c_str();
    }
    SafeFileWriter::SetCommitStepHook(earlier);
    EXPECT_EQ(GetFile(g_Contested), "next");
    EXPECT_EQ(GetFile(g_Contested + ".old"), "previous");
}

TEST(SafeFileWriter, AFailingCommitRollsBackEveryWriterBeforeIt) {
    test::TempFolder folder;
    std::string a = folder / "a.dat", b = folder / "b.dat", c = folder / "c.dat";
    SafeFileWriterArray writers;
    for (const std::string& name : {a, b, c}) {
        PutFile(name, name + " old");
        WriteThrough(writers, name, FCM_CreateAlways, name + " new");
    }
    // A folder in the place of c's old version that holds a file of another kind: the guarded delete refuses it.
    std::filesystem::create_directories(c + ".old");
    PutFile(c + ".old/blocker.txt", "foreign");
    try {
        writers.Commit();
        FAIL() << "the commit of c must fail";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("during SafeFileWriter::Commit of file '" + c + "'"), std::string::npos);
    }
    for (const std::string& name : {a, b, c}) {
        EXPECT_EQ(GetFile(name), name + " old");
        EXPECT_EQ(GetFile(name + Tmp()), name + " new");
    }
    EXPECT_FALSE(FileExists(a + ".old"));
    EXPECT_FALSE(FileExists(b + ".old"));
    EXPECT_EQ(GetFile(c + ".old/blocker.txt"), "foreign");
    // Still open after the rollback: clearing removes the working files.
    writers.Clear();
    EXPECT_FALSE(FileExists(a + Tmp()));
    EXPECT_FALSE(FileExists(c + Tmp()));
}

namespace {

std::string g_Companion;

} // namespace

TEST(SafeFileWriter, ARollbackLeavesTheVersionThatAnotherProcessPutInAfterOurs) {
    // Two processes commit a table and the file beside it at once. Ours has moved its companion in when the other
    // puts its own in over it; then the commit of our table fails. The rollback takes nothing of the other's away:
    // neither its companion, nor does it put the version from before ours back in its place.
    using Step = SafeFileWriter::CommitStep;
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "the companion existed" : "the companion is new");
        test::TempFolder folder;
        g_Companion = folder / "t.cpg";
        const std::string table = folder / "t.dbf";
        if (existed)
            PutFile(g_Companion, "previous");
        PutFile(table, "table old");
        SafeFileWriterArray writers;
        PutFile(writers.OpenOrCreate(g_Companion.c_str(), FCM_CreateAlways, true)->GetWorkingFileName().c_str(),
                "ours");
        WriteThrough(writers, table, FCM_CreateAlways, "table new");
        // The guarded delete of the table's old version refuses a folder that holds a file of another kind.
        std::filesystem::create_directories(table + ".old");
        PutFile(table + ".old/blocker.txt", "foreign");
        auto earlier = SafeFileWriter::SetCommitStepHook([](Step at, WeakStr file) {
            if (at != Step::NewMovedIn || file.view() != g_Companion)
                return;
            PutFile(g_Companion + ".other", "another process's");
            std::filesystem::rename(g_Companion + ".other", g_Companion);
        });
        std::string failure;
        try {
            writers.Commit();
        } catch (const KelException& error) {
            failure = error.what();
        }
        SafeFileWriter::SetCommitStepHook(earlier);
        EXPECT_NE(failure.find("during SafeFileWriter::Commit of file '" + table + "'"), std::string::npos) << failure;
        EXPECT_EQ(GetFile(g_Companion), "another process's");
        EXPECT_EQ(GetFile(table), "table old");
        writers.Clear();
        std::set<std::string> expected{"t.cpg", "t.dbf", "t.dbf.old"};
        if (existed)
            expected.insert("t.cpg.old"); // the version that our commit put aside stays the previous one
        EXPECT_EQ(NamesIn(folder.Path()), expected);
        if (existed) {
            EXPECT_EQ(GetFile(g_Companion + ".old"), "previous");
        }
    }
}

namespace {

SafeFileWriter::CommitStep g_KillAt;

/// Whether a file holds one of the versions that the crash tests write, whole.
bool IsWholeVersion(const std::string& content, const std::string& a, const std::string& b) {
    return content == a || content == b;
}

} // namespace

TEST(SafeFileWriter, AProcessKilledAtAnyStepOfTheCommitLeavesAWholeVersion) {
    using Step = SafeFileWriter::CommitStep;
    const std::string previous(5000, 'p'), next(9000, 'n');
    for (Step step : {Step::WorkingFileSynced, Step::StaleOldRemoved, Step::PreviousKept, Step::NewMovedIn}) {
        test::TempFolder folder;
        std::string x = folder / "x.dat";
        PutFile(x, previous);
        PutFile(x + ".old", "older");
        g_KillAt = step;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeFileWriter::SetCommitStepHook([](Step at, WeakStr) {
                if (at == g_KillAt)
                    ::raise(SIGKILL);
            });
            SafeFileWriterArray writers;
            WriteThrough(writers, x, FCM_CreateAlways, next);
            writers.Commit();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << int(step);
        if (FileExists(x))
            EXPECT_TRUE(IsWholeVersion(GetFile(x), previous, next)) << int(step);
        else
            EXPECT_EQ(GetFile(x + ".old"), previous) << int(step);
        // The new version is never lost once it has been moved in.
        if (step == Step::NewMovedIn)
            EXPECT_EQ(GetFile(x), next);
        else
            EXPECT_EQ(GetFile(x), previous) << int(step);
    }
}

TEST(SafeFileWriter, KillsAtRandomMomentsNeverLeaveAPartialFile) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    auto version = [](int i) { return std::string(20000 + i * 37, char('a' + i % 26)); };
    PutFile(x, version(0));
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeFileWriterArray writers;
            for (int i = 1;; ++i) {
                WriteThrough(writers, x, FCM_CreateAlways, version(i));
                writers.Commit();
            }
        }
        ::usleep(200 + round * 300);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string content = FileExists(x) ? GetFile(x) : GetFile(x + ".old");
        ASSERT_FALSE(content.empty()) << round;
        EXPECT_EQ(content, std::string(content.size(), content[0])) << round;
        EXPECT_EQ((content.size() - 20000) % 37, 0u) << round;
        if (!FileExists(x))
            std::filesystem::rename(x + ".old", x);
    }
    // What the killed writers left beside the file goes with the next write of it.
    SafeFileWriterArray writers;
    WriteThrough(writers, x, FCM_CreateAlways, version(99));
    writers.Commit();
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"x.dat", "x.dat.old"}));
}

// A killed writer leaves its working, scratch and aside files, marked with its process number. The next commit of
// the same target removes those of processes that no longer run; a user's own files of similar names, the files of
// a process that runs and those of other targets stay.
TEST(SafeFileWriter, ACommitRemovesWhatKilledWritersOfItsTargetLeft) {
    test::TempFolder folder;
    const std::string x = folder / "data.asc";
    PutFile(x, "previous");
    const std::string dead = ProcessFileMark(DeadProcessNumber()).c_str();
    const std::string running = ProcessFileMark(1).c_str(); // the first process runs as long as the system does
    for (const char* kind : {".tmp", ".new", ".old"})
        PutFile(x + dead + kind, "left");
    // A working folder, as a folder of files has one.
    const std::string deadFolder = ProcessFileMark(DeadProcessNumber()).c_str();
    std::filesystem::create_directories(x + deadFolder + ".tmp");
    PutFile(x + deadFolder + ".tmp/part.keldata", "left");
    std::filesystem::create_directories(x + dead + ".tmp.d");
    const std::set<std::string> kept = {
        "data.asc.2019.old",           "data.asc.123.tmp",          "data.asc.~kel.tmp",         "data.asc.~kel12x.tmp",
        "data.asc" + running + ".tmp", "other.asc" + dead + ".tmp", "data.asc" + dead + ".tmp.d"};
    for (const std::string& name : kept)
        if (!FileExists(folder / name))
            PutFile(folder / name, "kept");
    SafeFileWriterArray writers;
    WriteThrough(writers, x, FCM_CreateAlways, "written");
    writers.Commit();
    std::set<std::string> expected = kept;
    expected.insert({"data.asc", "data.asc.old"});
    EXPECT_EQ(NamesIn(folder.Path()), expected);
    EXPECT_EQ(GetFile(x), "written");
}

TEST(SafeFileWriter, MarkedNamesTellTheirTargetAndProcess) {
    struct Case {
        const char* name;
        const char* target; // null: not a marked name
        unsigned process;
    };
    const Case cases[] = {{"data.asc.~kel12.tmp", "data.asc", 12},
                          {"x.dat.~kel4194303.old", "x.dat", 4194303},
                          {"a.tif.~kel7.new", "a.tif", 7},
                          {"data.asc.2019.old", nullptr, 0},
                          {"data.asc.123.tmp", nullptr, 0},
                          {"data.asc.~kel.tmp", nullptr, 0},
                          {"data.asc.~kel+1.tmp", nullptr, 0},
                          {"data.asc.~kel12.bak", nullptr, 0},
                          {".~kel12.tmp", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MarkedFileName> marked = ParseMarkedFileName(c.name);
        ASSERT_EQ(marked.has_value(), c.target != nullptr);
        if (marked) {
            EXPECT_EQ(marked->target, c.target);
            EXPECT_EQ(marked->process, c.process);
        }
    }
    EXPECT_EQ(ParseMarkedFileName(std::string("t") + ProcessFileMark().c_str() + ".tmp")->process, ::getpid());
}

TEST(SafeFileWriter, AWorkingFileThatHasGoneFailsTheCommitAndKeepsTheTarget) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "previous");
    SafeFileWriterArray writers;
    WriteThrough(writers, x, FCM_CreateAlways, "lost");
    ASSERT_EQ(::unlink((x + Tmp()).c_str()), 0);
    try {
        writers.Commit();
        FAIL() << "a commit without the written file must fail";
    } catch (const KelException& e) {
        const std::string text = e.GetAsText().c_str();
        EXPECT_NE(text.find("The working file " + x + Tmp() + " of " + x + " has gone"), std::string::npos) << text;
    }
    EXPECT_EQ(GetFile(x), "previous");
    EXPECT_FALSE(FileExists(x + ".old"));
}

TEST(SafeFileWriter, AnExistingFileWithoutWriteAccessIsNotReplaced) {
    // The rename of the working file would replace it regardless of its protection. The write bits are what is
    // asked, so that this holds for a process of the super user too.
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    PutFile(x, "protected");
    std::filesystem::permissions(x, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    SafeFileWriterArray writers;
    try {
        WriteThrough(writers, x, FCM_CreateAlways, "replacement");
        FAIL() << "the write must be refused";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.GetAsText().c_str()).find("Write permission for '" + x + "' denied"),
                  std::string::npos);
    }
    writers.Commit();
    EXPECT_EQ(GetFile(x), "protected");
    EXPECT_FALSE(FileExists(x + Tmp()));
}

TEST(SafeFileWriter, CommitOpenedSinceTakesTheLaterWritesOutsideTheKeptFolder) {
    test::TempFolder folder;
    std::string before = folder / "before.dat", after = folder / "after.dat", cached = folder / "cache/c.dat";
    std::filesystem::create_directories(folder / "cache");
    for (const std::string& name : {before, after, cached})
        PutFile(name, "old");
    SafeFileWriterArray writers;
    WriteThrough(writers, before, FCM_CreateAlways, "new");
    const std::uint64_t mark = writers.GetOpenCount();
    WriteThrough(writers, after, FCM_CreateAlways, "new");
    WriteThrough(writers, cached, FCM_CreateAlways, "new");
    WriteThrough(writers, folder / "fresh.dat", FCM_CreateAlways, "new");
    writers.CommitOpenedSince(mark, SharedStr((folder / "cache").c_str()));
    EXPECT_EQ(GetFile(after), "new");
    EXPECT_EQ(GetFile(folder / "fresh.dat"), "new");
    EXPECT_EQ(GetFile(before), "old");
    EXPECT_EQ(GetFile(cached), "old");
    writers.Clear(); // the writes left for later go
    EXPECT_EQ(GetFile(folder / "fresh.dat"), "new");
    EXPECT_FALSE(FileExists(before + Tmp()));

    // A failing commit undoes what it did and leaves neither working files nor new files.
    PutFile(folder / "zz.dat", "old");
    std::filesystem::create_directories(folder / "zz.dat.old");
    PutFile(folder / "zz.dat.old/foreign.txt", "not ours");
    const std::uint64_t second = writers.GetOpenCount();
    WriteThrough(writers, after, FCM_CreateAlways, "newer");
    WriteThrough(writers, folder / "zz.dat", FCM_CreateAlways, "newer");
    EXPECT_THROW(writers.CommitOpenedSince(second, SharedStr()), KelException);
    EXPECT_EQ(GetFile(after), "new");
    EXPECT_EQ(GetFile(folder / "zz.dat"), "old");
    EXPECT_FALSE(FileExists(after + Tmp()));
    EXPECT_FALSE(FileExists(folder / ("zz.dat" + Tmp())));
}

TEST(SafeFileWriter, RewritesWithinOneSetKeepTheVersionFromBeforeAsOld) {
    // A table written column by column is committed after each column: the version that the set wrote itself is
    // no previous version, so ".old" keeps the file as it was before the set, or none for a new file.
    test::TempFolder folder;
    std::string x = folder / "x.dat", y = folder / "y.dat";
    PutFile(x, "before");
    SafeFileWriterArray writers;
    for (const char* content : {"one", "two", "three"}) {
        WriteThrough(writers, x, FCM_CreateAlways, content);
        WriteThrough(writers, y, FCM_CreateAlways, content);
        writers.Commit();
        EXPECT_EQ(GetFile(x), content);
        EXPECT_EQ(GetFile(y), content);
    }
    EXPECT_EQ(GetFile(x + ".old"), "before");
    EXPECT_FALSE(FileExists(y + ".old"));
    EXPECT_FALSE(FileExists(x + std::string(ProcessFileMark().view()) + ".old"));
}

TEST(SafeFileWriter, ARedirectedNewFileComesInAtTheCommitAndADiscardLeavesAFileOfAnotherAlone) {
    test::TempFolder folder;
    std::string x = folder / "x.dat";
    SafeFileWriterArray writers;
    SafeFileWriter* writer = writers.OpenOrCreate(x.c_str(), FCM_CreateAlways, true);
    EXPECT_EQ(writer->GetWorkingFileName().view(), x + Tmp());
    PutFile(x + Tmp(), "ours");
    PutFile(x, "made by another process meanwhile");
    writers.Discard(x.c_str());
    EXPECT_EQ(GetFile(x), "made by another process meanwhile");
    EXPECT_FALSE(FileExists(x + Tmp()));

    writer = writers.OpenOrCreate((folder / "y.dat").c_str(), FCM_CreateAlways, true);
    PutFile(writer->GetWorkingFileName().c_str(), "new");
    EXPECT_FALSE(FileExists(folder / "y.dat"));
    writers.Commit();
    EXPECT_EQ(GetFile(folder / "y.dat"), "new");
    EXPECT_FALSE(FileExists(folder / "y.dat.old"));
}

TEST(SafeFileWriter, ALinkIsWrittenThroughAndStaysALink) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directories(folder / "links");
    const std::string target = folder / "real/data.asc";
    const std::string link = folder / "links/data.asc";
    PutFile(target, "previous");
    std::filesystem::create_symlink("../real/data.asc", link);
    const std::string dead = ProcessFileMark(DeadProcessNumber()).c_str();
    PutFile(target + dead + ".tmp", "left");

    SafeFileWriterArray writers;
    const std::string working(writers.GetWorkingFileName(SharedStr(link.c_str()), FCM_CreateAlways).view());
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(working).parent_path()),
              std::filesystem::canonical(folder / "real"));
    WriteThrough(writers, link, FCM_CreateAlways, "written");
    writers.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(GetFile(target), "written");
    EXPECT_EQ(GetFile(target + ".old"), "previous");
    EXPECT_EQ(NamesIn(folder / "links"), std::set<std::string>{"data.asc"});
    EXPECT_EQ(NamesIn(folder / "real"), (std::set<std::string>{"data.asc", "data.asc.old"}));

    // A link that leads nowhere is refused, and nothing is made in its place or where it leads.
    std::filesystem::remove(target);
    std::filesystem::remove(target + ".old");
    SafeFileWriterArray next;
    try {
        WriteThrough(next, link, FCM_CreateAlways, "lost");
        ADD_FAILURE() << "a write through a link that leads nowhere was accepted";
    } catch (const KelException& error) {
        EXPECT_NE(
            std::string(error.GetAsText().view()).find(link + " is a link to ../real/data.asc, which is not there"),
            std::string::npos)
            << error.GetAsText().view();
    }
    next.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(NamesIn(folder / "real").empty());
}
