#include "core/platform/FileSystem.h"
#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

/// Runs a test in a folder and returns to the previous one afterwards.
class InFolder {
public:
    explicit InFolder(const std::string& path) : m_Previous(fs::current_path()) { fs::current_path(path); }
    ~InFolder() { fs::current_path(m_Previous); }

private:
    fs::path m_Previous;
};

} // namespace

TEST(FileSystem, CurrentFolder) {
    test::TempFolder folder;
    folder.Write("Sub/here.txt");
    std::string previous = GetCurrentDir().c_str();
    ASSERT_TRUE(SetCurrentDir(folder.Path().c_str()));
    EXPECT_EQ(GetCurrentDir().view(), fs::canonical(folder.Path()).string());
    EXPECT_TRUE(SetCurrentDir("sub")); // relative, and in the letter case of the disk
    EXPECT_TRUE(IsFileOrDirAccessible(SharedStr("here.txt")));
    EXPECT_FALSE(SetCurrentDir("nowhere"));
    EXPECT_EQ(GetCurrentDir().view(), fs::canonical(folder / "Sub").string());
    EXPECT_TRUE(SetCurrentDir(previous.c_str()));
}

TEST(FileSystem, MakeDirs) {
    test::TempFolder folder;
    MakeDir(folder.Str("one"));
    MakeDir(folder.Str("one")); // an existing folder is accepted
    EXPECT_TRUE(IsKelDir(folder.Str("one")));
    EXPECT_TRUE(Contains(ErrorOf([&] { MakeDir(folder.Str("missing/below")); }), "MakeDir('"));
    folder.Write("plain");
    EXPECT_THROW(MakeDir(folder.Str("plain")), KelException);
    MakeDirsForFile(folder.Str("a/b/c/file.txt"));
    EXPECT_TRUE(IsKelDir(folder.Str("a/b/c")));
    EXPECT_FALSE(folder.Exists("a/b/c/file.txt"));
    // A doubled slash names one folder: the folders before it are made as well.
    MakeDirsForFile(folder.Str("d//e///f/file.txt"));
    EXPECT_TRUE(IsKelDir(folder.Str("d/e/f")));
    EXPECT_THROW(IsKelDir(folder.Str("nowhere")), KelException);

    InFolder here(folder.Path());
    MakeDirsForFile(SharedStr("file.txt")); // no folder part: nothing to do
    MakeDirsForFile(SharedStr("C:/file.txt"));
    // a drive does not exist here: its folders cannot be made, and no folder "C:" appears
    EXPECT_THROW(MakeDirsForFile(SharedStr("C:/a/b/file.txt")), KelException);
    EXPECT_THROW(MakeDirsForFile(SharedStr("file://server/share/dir/f")), KelException);
    EXPECT_FALSE(folder.Exists("C:"));
    EXPECT_FALSE(folder.Exists("file:"));
    // names collapse by text, so a folder that is only passed through need not exist
    MakeDirsForFile(SharedStr("main/../data/x.txt"));
    EXPECT_TRUE(folder.Exists("data"));
    EXPECT_FALSE(folder.Exists("main"));
}

TEST(FileSystem, AccessAndSize) {
    test::TempFolder folder;
    folder.Write("rw.txt", "12345");
    folder.Write("ro.txt");
    ::chmod((folder / "ro.txt").c_str(), 0444);
    EXPECT_TRUE(IsFileOrDirAccessible(folder.Str("RW.TXT"))); // letter case follows the disk
    EXPECT_FALSE(IsFileOrDirAccessible(folder.Str("none")));
    EXPECT_TRUE(IsFileOrDirWritable(folder.Str("rw.txt")));
    EXPECT_FALSE(IsFileOrDirWritable(folder.Str("ro.txt")));
    EXPECT_TRUE(IsFileOrDirWritable(SharedStr(std::string_view(folder.Path()))));
    EXPECT_EQ(GetFileSize(folder.Str("rw.txt")), 5u);
    // a size beyond 32 bits keeps its high half (a sparse file takes no room)
    folder.Write("huge.bin", "");
    fs::resize_file(folder / "huge.bin", (std::uintmax_t(1) << 32) + 5);
    EXPECT_EQ(GetFileSize(folder.Str("huge.bin")), (std::uint64_t(1) << 32) + 5);
    EXPECT_TRUE(Contains(ErrorOf([&] { GetWritePermission(folder.Str("ro.txt")); }), "Write permission for '"));
    GetWritePermission(folder.Str("new/dirs/f.txt"));
    EXPECT_TRUE(folder.Exists("new/dirs"));
    SyncFile(folder.Str("rw.txt"));
    EXPECT_THROW(SyncFile(folder.Str("none")), KelException);
}

TEST(FileSystem, CopyFilesAndFolders) {
    test::TempFolder folder;
    folder.Write("src/a.txt", "A");
    folder.Write("src/sub/b.txt", "B");
    folder.Write("src/.hidden", "H");
    folder.Write("ro.txt", "R");
    ::chmod((folder / "ro.txt").c_str(), 0444);
    CopyFileOrDir((folder / "src").c_str(), (folder / "dst/copy").c_str());
    EXPECT_EQ(folder.Read("dst/copy/a.txt"), "A");
    EXPECT_EQ(folder.Read("dst/copy/sub/b.txt"), "B");
    EXPECT_FALSE(folder.Exists("dst/copy/.hidden"));
    CopyFileOrDir((folder / "ro.txt").c_str(), (folder / "ro-copy.txt").c_str());
    EXPECT_TRUE(IsFileOrDirWritable(folder.Str("ro-copy.txt")));
    EXPECT_EQ(folder.Read("ro-copy.txt"), "R");
    folder.Write("other.txt", "new");
    CopyFileOrDir((folder / "other.txt").c_str(), (folder / "ro-copy.txt").c_str()); // over an existing file
    EXPECT_EQ(folder.Read("ro-copy.txt"), "new");
    FileDateTime sourceTime = 0, copyTime = 0;
    GetFileOrDirDateTime(folder.Str("src/a.txt"), sourceTime);
    GetFileOrDirDateTime(folder.Str("dst/copy/a.txt"), copyTime);
    EXPECT_EQ(copyTime, sourceTime);
}

TEST(FileSystem, ChangeTimeFollowsAWriteWhoseTimeIsSetBackAndAnotherFileUnderTheName) {
    test::TempFolder folder;
    folder.Write("f", "one");
    folder.Write("g", "two");
    const timespec past[2] = {{1577836800, 0}, {1577836800, 0}}; // 2020-01-01, for both files
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "f").c_str(), past, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "g").c_str(), past, 0), 0);
    FileDateTime written = 0, before = 0;
    ASSERT_TRUE(GetFileOrDirDateTime(folder.Str("f"), written));
    ASSERT_TRUE(GetFileOrDirChangeTime(folder.Str("f"), before));
    EXPECT_GT(before, written); // the status changed when the time was set
    FindFileBlock listed(folder.Str("f"));
    FileDateTime fromListing = 0;
    ASSERT_TRUE(listed.GetFileOrDirChangeTime(fromListing));
    EXPECT_EQ(fromListing, before);

    // A clock tick later, the same number of bytes written in place and the time set back: only the change time
    // tells.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    folder.Write("f", "ONE");
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "f").c_str(), past, 0), 0);
    FileDateTime rewritten = 0, after = 0;
    GetFileOrDirDateTime(folder.Str("f"), rewritten);
    GetFileOrDirChangeTime(folder.Str("f"), after);
    EXPECT_EQ(rewritten, written);
    EXPECT_GT(after, before);

    // A link under the name to another file of the same write time.
    std::filesystem::remove(folder.Path() + "/f");
    std::filesystem::create_symlink(folder.Path() + "/g", folder.Path() + "/f");
    FileDateTime linked = 0, target = 0;
    GetFileOrDirChangeTime(folder.Str("f"), linked);
    GetFileOrDirChangeTime(folder.Str("g"), target);
    EXPECT_EQ(linked, target);
    EXPECT_NE(linked, after);
    FileDateTime none = 1;
    EXPECT_FALSE(GetFileOrDirChangeTime(folder.Str("none"), none));
    EXPECT_EQ(none, 0u);
}

// A file whose last-write time lies ahead of the clock, written in place with as many bytes and given that time back:
// its stamp differs, though the later of its two times is the same.
TEST(FileSystem, ChangeStampFollowsAWriteGivenBackALastWriteTimeAhead) {
    test::TempFolder folder;
    folder.Write("f", "one");
    const timespec ahead[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "f").c_str(), ahead, 0), 0);
    FileDateTime before = 0, changeBefore = 0;
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("f"), before));
    GetFileOrDirChangeTime(folder.Str("f"), changeBefore);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    folder.Write("f", "ONE");
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "f").c_str(), ahead, 0), 0);
    FileDateTime after = 0, changeAfter = 0;
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("f"), after));
    GetFileOrDirChangeTime(folder.Str("f"), changeAfter);
    EXPECT_EQ(changeAfter, changeBefore);
    EXPECT_NE(after, before);
    FileDateTime again = 0;
    GetFileOrDirChangeStamp(folder.Str("f"), again);
    EXPECT_EQ(again, after);
}

TEST(FileSystem, ChangeStampTellsAnotherFileRenamedIntoPlaceByItsFolder) {
    test::TempFolder folder;
    folder.Write("in/f", "one");
    folder.Write("next/f", "two");
    // One call gives both files their times, so that the clock of the file system gives them the same change time
    // where it counts in ticks.
    const timespec past[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "in/f").c_str(), past, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "next/f").c_str(), past, 0), 0);
    FileDateTime first = 0, again = 0;
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("in/f"), first));
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("in/f"), again));
    EXPECT_NE(first, 0u);
    EXPECT_EQ(again, first);
    // A second name of the same file is the same file.
    fs::create_hard_link(folder / "in/f", folder / "same");
    FileDateTime linked = 0;
    GetFileOrDirChangeStamp(folder.Str("same"), linked);
    FileDateTime linkedTime = 0, ownTime = 0;
    GetFileOrDirChangeTime(folder.Str("same"), linkedTime);
    GetFileOrDirChangeTime(folder.Str("in/f"), ownTime);
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("in/f"), first)); // the link changed its status
    EXPECT_EQ(linkedTime, ownTime);
    EXPECT_EQ(linked, first);

    fs::rename(folder / "in", folder / "before");
    fs::rename(folder / "next", folder / "in");
    FileDateTime renamed = 0;
    ASSERT_TRUE(GetFileOrDirChangeStamp(folder.Str("in/f"), renamed));
    EXPECT_NE(renamed, first);
    FileDateTime none = 1;
    EXPECT_FALSE(GetFileOrDirChangeStamp(folder.Str("none"), none));
    EXPECT_EQ(none, 0u);
    // Folded with the stamp of a folder, a later time below it shows, and a missing folder stays missing.
    EXPECT_NE(CombineChangeStamps(renamed, 1), CombineChangeStamps(renamed, 2));
    EXPECT_EQ(CombineChangeStamps(0, 2), 0u);
}

TEST(FileSystem, CopyAndMoveCompareResolvedPaths) {
    test::TempFolder folder;
    folder.Write("src/a.txt", "A");
    InFolder here(folder.Path());
    std::string error = ErrorOf([] { CopyFileOrDir("src", "src/inner"); });
    EXPECT_TRUE(Contains(error, "Cannot copy to a subdir from source")) << error;
    // another spelling of the source, or of a folder in it, is the same folder
    error = ErrorOf([] { CopyFileOrDir("x/../SRC", "src/inner"); });
    EXPECT_TRUE(Contains(error, "infinite recursion")) << error;
    error = ErrorOf([&] { MoveFileOrDir((folder / "src").c_str(), "./src/deeper/x"); });
    EXPECT_TRUE(Contains(error, "Cannot move to a subdir")) << error;
    EXPECT_FALSE(folder.Exists("src/inner"));
    CopyFileOrDir("src/a.txt", "SRC/A.TXT"); // onto itself: nothing happens
    CopyFileOrDir("src/a.txt", "./src/../src/a.txt");
    EXPECT_EQ(folder.Read("src/a.txt"), "A");
    // two files whose names differ only in case are two files here
    folder.Write("src/A.TXT", "B");
    CopyFileOrDir("src/a.txt", "src/A.TXT");
    EXPECT_EQ(folder.Read("src/A.TXT"), "A");
    fs::create_symlink(folder / "src", folder / "link");
    error = ErrorOf([] { CopyFileOrDir("link", "src/inner"); });
    EXPECT_TRUE(Contains(error, "infinite recursion")) << error;
}

TEST(FileSystem, MoveRefusesAnExistingTarget) {
    test::TempFolder folder;
    folder.Write("a.txt", "A");
    folder.Write("b.txt", "B");
    std::string error = ErrorOf([&] { MoveFileOrDir((folder / "a.txt").c_str(), (folder / "b.txt").c_str()); });
    EXPECT_TRUE(Contains(error, "MoveFileOrDir(")) << error;
    EXPECT_EQ(folder.Read("a.txt"), "A");
    EXPECT_EQ(folder.Read("b.txt"), "B");
    MoveFileOrDir((folder / "a.txt").c_str(), (folder / "moved/c.txt").c_str());
    EXPECT_FALSE(folder.Exists("a.txt"));
    EXPECT_EQ(folder.Read("moved/c.txt"), "A");
    // the target's folder exists in another letter case: the move goes into it
    MoveFileOrDir((folder / "b.txt").c_str(), (folder / "MOVED/b.txt").c_str());
    EXPECT_EQ(folder.Read("moved/b.txt"), "B");
    EXPECT_FALSE(folder.Exists("MOVED"));
}

TEST(FileSystem, SecondNamesAndReplacingRenames) {
    test::TempFolder folder;
    folder.Write("data/prev.dat", "previous");
    folder.Write("data/next.tmp", "next");
    // the second name is the same file: the first name can then be replaced without a moment of absence
    EXPECT_TRUE(LinkFile(folder.Str("data/prev.dat"), folder.Str("data/PREV.keep")));
    EXPECT_FALSE(LinkFile(folder.Str("data/prev.dat"), folder.Str("data/next.tmp"))); // the name is taken
    EXPECT_FALSE(LinkFile(folder.Str("data/missing.dat"), folder.Str("data/other.dat")));
    EXPECT_EQ(folder.Read("data/next.tmp"), "next");
    MoveFileReplacing(folder.Str("data/next.tmp"), folder.Str("DATA/Prev.dat")); // letter case follows the disk
    EXPECT_EQ(folder.Read("data/prev.dat"), "next");
    EXPECT_EQ(folder.Read("data/PREV.keep"), "previous");
    EXPECT_FALSE(folder.Exists("data/next.tmp"));
    EXPECT_FALSE(folder.Exists("DATA"));
    std::string error = ErrorOf([&] { MoveFileReplacing(folder.Str("data/next.tmp"), folder.Str("data/x")); });
    EXPECT_TRUE(Contains(error, "MoveFileReplacing(")) << error;
    EXPECT_TRUE(Contains(error, std::strerror(ENOENT))) << error;

    // the folder of a file is flushed, not the file; a folder that is not there is an error
    SyncFolderOf(folder.Str("data/prev.dat"));
    SyncFolderOf(folder.Str("DATA/PREV.DAT"));
    InFolder here(folder.Path());
    SyncFolderOf(SharedStr("data"));
    error = ErrorOf([&] { SyncFolderOf(folder.Str("gone/file.dat")); });
    EXPECT_TRUE(Contains(error, "SyncFolderOf(")) << error;
    EXPECT_TRUE(Contains(ErrorOf([&] { SyncFolderOf(folder.Str("data/prev.dat/below")); }), "SyncFolderOf("));
}

TEST(FileSystem, GuardedDelete) {
    test::TempFolder folder;
    EXPECT_TRUE(KillFileOrDir(folder.Str("missing"), true));
    folder.Write("own/x.keldata");
    folder.Write("own/y.TMP");
    folder.Write("own/sub/z.old");
    EXPECT_TRUE(KillFileOrDir(folder.Str("own"), true));
    EXPECT_FALSE(folder.Exists("own"));

    folder.Write("mixed/a.txt");
    folder.Write("mixed/b.tmp");
    std::string error = ErrorOf([&] { KillFileOrDir(folder.Str("mixed"), true); });
    EXPECT_TRUE(Contains(error, "Suspected call to KillFileOrDir('")) << error;
    EXPECT_TRUE(folder.Exists("mixed/a.txt"));
    EXPECT_TRUE(KillFileOrDir(folder.Str("mixed/a.txt"), false));
    EXPECT_FALSE(folder.Exists("mixed/a.txt"));
    EXPECT_FALSE(KillFileOrDir(folder.Str("mixed"), false)); // a folder is no file

    // a name that begins with '.' is not ours to delete: it stays, and so does its folder
    folder.Write("dotted/x.keldata");
    folder.Write("dotted/.keep");
    EXPECT_FALSE(KillFileOrDir(folder.Str("dotted"), true));
    EXPECT_TRUE(folder.Exists("dotted/.keep"));
    EXPECT_FALSE(folder.Exists("dotted/x.keldata"));

    // a link is removed, never followed
    folder.Write("outside/keep.txt");
    folder.Write("tree/data.keldata");
    fs::create_directory_symlink(folder / "outside", folder / "tree/link.tmp");
    EXPECT_TRUE(KillFileOrDir(folder.Str("tree"), true));
    EXPECT_TRUE(folder.Exists("outside/keep.txt"));
}

TEST(FileSystem, FindFileBlockListsSortedWithoutCase) {
    test::TempFolder folder;
    for (const char* name : {"b.DAT", "a.dat", "C.dat", "noext", ".dot", "d.txt"})
        folder.Write(name);
    fs::create_directory(folder / "Sub.dat");
    auto list = [&](const char* pattern) {
        std::vector<std::string> names;
        for (FindFileBlock block(folder.Str(pattern)); block.IsValid(); block.Next())
            names.push_back(block.GetCurrFileName());
        return names;
    };
    EXPECT_EQ(list("*.dat"), (std::vector<std::string>{"a.dat", "b.DAT", "C.dat", "Sub.dat"}));
    EXPECT_EQ(list("?.DAT"), (std::vector<std::string>{"a.dat", "b.DAT", "C.dat"}));
    EXPECT_EQ(list("*.*").size(), 7u); // also the names without a dot
    EXPECT_EQ(list("NOEXT"), (std::vector<std::string>{"noext"}));
    EXPECT_TRUE(list("none").empty());
    FindFileBlock block(folder.Str("s*"));
    ASSERT_TRUE(block.IsValid());
    EXPECT_TRUE(block.IsDirectory());
    FindFileBlock moved(std::move(block));
    EXPECT_FALSE(block.IsValid()); // NOLINT(bugprone-use-after-move): the moved-from block is what is tested
    EXPECT_TRUE(moved.IsValid());
    EXPECT_EQ(FindFileBlock(folder.Str("absent/*")).GetError(), ENOENT);
    EXPECT_TRUE(MatchesFilePattern("a*b*c", "aXXbYYc"));
    EXPECT_FALSE(MatchesFilePattern("a*b*c", "aXXbYY"));
}

TEST(FileSystem, FileTimes) {
    test::TempFolder folder;
    FileDateTime time = 1;
    EXPECT_FALSE(GetFileOrDirDateTime(folder.Str("none"), time));
    EXPECT_EQ(time, 0u);
    folder.Write("f");
    EXPECT_TRUE(GetFileOrDirDateTime(folder.Str("f"), time));
    std::uint64_t secsSince1601 = time / 10000000ull;
    EXPECT_NEAR(double(secsSince1601 - 11644473600ull), double(GetSecsSince1970()), 5.0);
    EXPECT_EQ(AsFileDateTime(1, 2), (1ull << 32) + 2);
    std::string text(AsDateTimeString(time).view());
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\([0-9a-f]{8}:[0-9a-f]{8}\)= \d{4}/\d\d/\d\d  \d\d:\d\d:\d\d)")))
        << text;
}

TEST(FileSystem, MoveByCopyTakesTheWholeTreeAndLeavesNoSource) {
    // The way a move crosses file systems; called directly, so that it runs wherever the temporary folder is.
    test::TempFolder folder;
    folder.Write("tree/a.txt", "A");
    folder.Write("tree/sub/b.txt", "B");
    MoveByCopy((folder / "tree").c_str(), (folder / "moved").c_str());
    EXPECT_FALSE(folder.Exists("tree"));
    EXPECT_EQ(folder.Read("moved/a.txt"), "A");
    EXPECT_EQ(folder.Read("moved/sub/b.txt"), "B");
}

TEST(FileSystem, NamesThatCannotExistHereFail) {
    test::TempFolder folder;
    folder.Write("a.txt");
    InFolder here(folder.Path());
    // a copy between two drive names must not pass for one of a file onto itself
    EXPECT_THROW(CopyFileOrDir("C:/a.txt", "C:/b.txt"), KelException);
    EXPECT_THROW(CopyFileOrDir("a.txt", "D:/a.txt"), KelException);
    EXPECT_THROW(MoveFileOrDir("file://server/share/a", "b"), KelException);
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr("C:/a.txt")));
    EXPECT_TRUE(folder.Exists("a.txt"));
}
