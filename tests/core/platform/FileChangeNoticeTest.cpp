// The notice of changes in watched folders: what another process can do to a watched file is reported, and a quiet
// folder is quiet, so that a caller may skip asking each file for its time only when nothing can have changed.
#include "core/platform/FileChangeNotice.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace kel;
namespace fs = std::filesystem;

namespace {

void Append(const std::string& file, const char* text) {
    std::ofstream(file, std::ios::app) << text;
}

} // namespace

// Each change names the watched paths that it concerns, so that a caller asks only those for their times: the file
// changed, the link that leads to it, or every path where a folder watched with what is in it or a folder on the way
// changed. Files that come and go beside the watched ones concern none of them.
TEST(FileChangeNotice, ReportsEachWayAWatchedFileCanChangeAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(const test::TempFolder&)> change;
        std::vector<std::string> told; ///< the paths concerned; every path where empty
    };
    const Case cases[] = {
        {"written in place", [](const test::TempFolder& f) { Append(f / "data/in.asc", "more"); }, {"data/in.asc"}},
        {"replaced by a rename",
         [](const test::TempFolder& f) {
             f.Write("data/new.asc", "other");
             fs::rename(f / "data/new.asc", f / "data/in.asc");
         },
         {"data/in.asc"}},
        {"removed", [](const test::TempFolder& f) { fs::remove(f / "data/in.asc"); }, {"data/in.asc"}},
        {"made read only",
         [](const test::TempFolder& f) { fs::permissions(f / "data/in.asc", fs::perms::owner_read); },
         {"data/in.asc"}},
        {"written through the link's target",
         [](const test::TempFolder& f) { Append(f / "real/t.asc", "more"); },
         {"data/link.asc"}},
        {"a file added to a watched folder", [](const test::TempFolder& f) { f.Write("tiles/b.tif", "b"); }, {}},
        {"its folder renamed away and another put in its place",
         [](const test::TempFolder& f) {
             f.Write("next/in.asc", "1 2 3");
             fs::rename(f / "data", f / "before");
             fs::rename(f / "next", f / "data");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        folder.Write("data/in.asc", "1 2 3");
        folder.Write("real/t.asc", "4 5 6");
        folder.Write("tiles/a.tif", "a");
        fs::create_symlink(folder / "real/t.asc", folder / "data/link.asc");
        FileChangeNotice notice;
        notice.Watch(folder / "data/in.asc");
        notice.Watch(folder / "data/link.asc");
        notice.Watch(folder / "tiles");
        EXPECT_TRUE(notice.MayHaveChanged()) << "a watch that just began";
        EXPECT_FALSE(notice.MayHaveChanged()) << "nothing happened";
        // Reading a watched file changes nothing, and neither does a file of a folder further up.
        std::ifstream(folder / "data/in.asc").get();
        folder.Write("beside.txt", "x");
        EXPECT_FALSE(notice.MayHaveChanged());
        // A file written beside a watched one and renamed, as a write of another file does, concerns neither.
        folder.Write("data/out.dbf.new", "x");
        fs::rename(folder / "data/out.dbf.new", folder / "data/out.dbf");
        FileChangeNotice::Changes beside = notice.TakeChanges();
        EXPECT_FALSE(beside.all);
        EXPECT_TRUE(beside.paths.empty());
        c.change(folder);
        FileChangeNotice::Changes changes = notice.TakeChanges();
        EXPECT_TRUE(changes.any);
        EXPECT_EQ(changes.all, c.told.empty());
        if (!c.told.empty()) {
            std::set<std::string> told;
            for (const std::string& name : c.told)
                told.insert(folder / name);
            EXPECT_EQ(changes.paths, told);
        }
        EXPECT_FALSE(notice.MayHaveChanged()) << "each change is told once";
    }
}

// A folder put in place of the one that held a watched file is watched from then on, and so is the folder that a link
// on the way leads to after it was made to lead elsewhere.
TEST(FileChangeNotice, TheFoldersThatANameLeadsToAfterAChangeOnTheWayAreWatched) {
    test::TempFolder folder;
    folder.Write("a/b/in.asc", "1");
    folder.Write("n/b/in.asc", "2");
    folder.Write("v1/in.asc", "3");
    folder.Write("v2/in.asc", "4");
    fs::create_directory_symlink(folder / "v1", folder / "cur");
    FileChangeNotice notice;
    notice.Watch(folder / "a/b/in.asc");
    notice.Watch(folder / "cur/in.asc");
    EXPECT_TRUE(notice.MayHaveChanged());
    EXPECT_FALSE(notice.MayHaveChanged());
    fs::rename(folder / "a", folder / "old");
    fs::rename(folder / "n", folder / "a");
    EXPECT_TRUE(notice.MayHaveChanged()) << "a folder two levels up renamed into place";
    EXPECT_FALSE(notice.MayHaveChanged());
    Append(folder / "old/b/in.asc", "more");
    EXPECT_FALSE(notice.MayHaveChanged()) << "the folder renamed away";
    Append(folder / "a/b/in.asc", "more");
    EXPECT_TRUE(notice.MayHaveChanged()) << "the file in the folder put in place";
    fs::create_directory_symlink(folder / "v2", folder / "cur.new");
    fs::rename(folder / "cur.new", folder / "cur");
    EXPECT_TRUE(notice.MayHaveChanged()) << "the link made to lead elsewhere";
    Append(folder / "v1/in.asc", "more");
    EXPECT_FALSE(notice.MayHaveChanged()) << "where the link led before";
    Append(folder / "v2/in.asc", "more");
    EXPECT_TRUE(notice.MayHaveChanged()) << "where the link leads now";
}

// A file named through a folder that is a link is watched where the folder leads to.
TEST(FileChangeNotice, AFileInALinkedFolderIsWatchedWhereTheLinkLeads) {
    test::TempFolder folder;
    folder.Write("real/in.asc", "1 2 3");
    fs::create_directory_symlink(folder / "real", folder / "linked");
    FileChangeNotice notice;
    notice.Watch(folder / "linked/in.asc");
    EXPECT_TRUE(notice.MayHaveChanged()) << "a watch that just began";
    EXPECT_FALSE(notice.MayHaveChanged());
    Append(folder / "real/in.asc", "more");
    EXPECT_TRUE(notice.MayHaveChanged());
}

TEST(FileChangeNotice, AFolderThatCannotBeWatchedLeavesTheNoticeSayingThatAnythingMayHaveChanged) {
    test::TempFolder folder;
    folder.Write("data/in.asc", "1");
    FileChangeNotice notice;
    notice.Watch(folder / "data/in.asc");
    notice.Watch(folder / "missing/in.asc");
    EXPECT_TRUE(notice.MayHaveChanged());
    EXPECT_TRUE(notice.MayHaveChanged());

    // A watched folder that goes takes its watch along: its files may come back unseen.
    FileChangeNotice gone;
    gone.Watch(folder / "data/in.asc");
    EXPECT_TRUE(gone.MayHaveChanged());
    EXPECT_FALSE(gone.MayHaveChanged());
    fs::remove_all(folder / "data");
    EXPECT_TRUE(gone.MayHaveChanged());
    fs::create_directories(folder / "data");
    folder.Write("data/in.asc", "2");
    EXPECT_TRUE(gone.MayHaveChanged());
    EXPECT_TRUE(gone.MayHaveChanged());
}
