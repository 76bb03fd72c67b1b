// The notice of changes in watched folders: what another process can do to a watched file is reported, and a quiet
// folder is quiet, so that a caller may skip asking each file for its time only when nothing can have changed.
#include "core/platform/FileChangeNotice.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace kel;
namespace fs = std::filesystem;

namespace {

void Append(const std::string& file, const char* text) {
    std::ofstream(file, std::ios::app) << text;
}

} // namespace

TEST(FileChangeNotice, ReportsEachWayAWatchedFileCanChangeAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(const test::TempFolder&)> change;
    };
    const Case cases[] = {
        {"written in place", [](const test::TempFolder& f) { Append(f / "data/in.asc", "more"); }},
        {"replaced by a rename",
         [](const test::TempFolder& f) {
             f.Write("data/new.asc", "other");
             fs::rename(f / "data/new.asc", f / "data/in.asc");
         }},
        {"removed", [](const test::TempFolder& f) { fs::remove(f / "data/in.asc"); }},
        {"made read only",
         [](const test::TempFolder& f) { fs::permissions(f / "data/in.asc", fs::perms::owner_read); }},
        {"written through the link's target", [](const test::TempFolder& f) { Append(f / "real/t.asc", "more"); }},
        {"a file added to a watched folder", [](const test::TempFolder& f) { f.Write("tiles/b.tif", "b"); }},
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
        // Reading a watched file changes nothing.
        std::ifstream(folder / "data/in.asc").get();
        EXPECT_FALSE(notice.MayHaveChanged());
        c.change(folder);
        EXPECT_TRUE(notice.MayHaveChanged());
        EXPECT_FALSE(notice.MayHaveChanged()) << "each change is told once";
    }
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
