/*
 * Checks how path names are cut, joined and turned into names the file system can use. The
 * PathNames tests and the text rules of NativePath run over tables of strings and need no files.
 * The later NativePath tests build a small tree in a TempFolder and look names up in it, because
 * ToNativePath and GetResolvedPath take letter case, and for the latter also links, from the disk.
 * The last test writes, renames and removes files between lookups, so its steps depend on their
 * order.
 */
#include "core/platform/PathNames.h"
#include "core/errors/KelException.h"
#include "core/platform/NativePath.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace kel;

TEST(PathNames, SplittingAndJoining) {
    struct Case {
        const char *path, *fileName, *folder, *extension, *base;
    } cases[] = {
        {"a/b/c.txt", "c.txt", "a/b", "txt", "a/b/c"},
        {"abc/", "", "abc", "", "abc/"},
        {"/abc", "abc", "/", "", "/abc"}, // the root is a separator like any other '/'
        {"/", "", "/", "", "/"},
        {"abc", "abc", "", "", "abc"},
        {"", "", "", "", ""},
        {"a/b.c/d", "d", "a/b.c", "", "a/b.c/d"},
        {"x.tar.gz", "x.tar.gz", "", "gz", "x.tar"},
        {".profile", ".profile", "", "profile", ""},
        {"C:/file.txt", "file.txt", "C:", "txt", "C:/file"},
        {"file://srv/share/f", "f", "file://srv/share", "", "file://srv/share/f"},
    };
    // The last '/' separates folder from file name, and the extension is looked for behind it:
    // "a/b.c/d" has no extension, because its dot belongs to the folder. The base keeps the folder
    // and loses just the last extension, so "x.tar.gz" gives "x.tar".
    for (const auto& c : cases) {
        EXPECT_STREQ(getFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(splitFullPath(c.path).view(), c.folder) << c.path;
        EXPECT_STREQ(getFileNameExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(getFileNameBase(c.path).view(), c.base) << c.path;
    }
    // An extension is replaced when present and appended when absent, so "a/b.dbf" and "a/b" both
    // end as "a/b.shp". The new extension is passed without its dot.
    EXPECT_EQ(replaceFileExtension("a/b.dbf", "shp").view(), "a/b.shp");
    EXPECT_EQ(replaceFileExtension("a/b", "shp").view(), "a/b.shp");
    const char* rest = nullptr;
    const char* path = "top/mid/low";
    EXPECT_EQ(splitPathBase(path, &rest).view(), "top");
    EXPECT_STREQ(rest, "mid/low");
    // Without a separator the whole text is the first part, and rest must point to an empty string
    // instead of staying null or keeping "mid/low" from the call before.
    EXPECT_EQ(splitPathBase("single", &rest).view(), "single");
    EXPECT_STREQ(rest, "");
    std::string range = "dir/name";
    // This form takes an end pointer as well, so the name is bounded by the range.
    EXPECT_STREQ(getFileName(range.data(), range.data() + range.size()), "name");
}

TEST(PathNames, AbsoluteAndConcat) {
    // A leading '/' or a colon before the first '/' makes a path absolute. That is why "a:b/c"
    // counts as absolute, while "a/b:c" below, with its colon behind a slash, is relative.
    for (const char* absolute : {"file://srv", "a:b/c", "/data", "C:/data", "C:"})
        EXPECT_TRUE(IsAbsolutePath(absolute)) << absolute;
    for (const char* relative : {"a/b:c", "data/x", "", "x"})
        EXPECT_FALSE(IsAbsolutePath(relative)) << relative;
    struct Case {
        const char *folder, *path, *result;
    } cases[] = {
        {"C:/data/", "x", "C:/data/x"},
        {"C:/data", "D:/y", "D:/y"},
        {"", "x", "x"},
        {"C:/data", "", "C:/data"},
        {"/", "x", "/x"},
        {"/", "", "/"},
        {"/home//", "a/b", "/home/a/b"},
    };
    // An absolute second part replaces the folder, as "D:/y" does. Otherwise the parts meet at
    // exactly one '/', whatever the folder ends in: "/home//" and "a/b" give "/home/a/b". An empty
    // part on either side adds no separator.
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedConcat(c.folder, c.path).view(), c.result) << c.folder << " + " << c.path;
    // Leading slashes are dropped, which makes the name relative; the data file name then gets its
    // suffix behind that.
    EXPECT_EQ(MakeFileName("//a/b").view(), "a/b");
    EXPECT_EQ(MakeDataFileName("/a/b").view(), "a/b.keldata");
    EXPECT_TRUE(IsAbsolutePath(MakeAbsolutePath("rel").c_str()));
}

TEST(PathNames, DosNames) {
    EXPECT_EQ(ConvertDosFileName(SharedStr("C:\\a\\b")).view(), "C:/a/b");
    EXPECT_EQ(ConvertDosFileName(SharedStr("\\\\srv\\share\\f")).view(), "file://srv/share/f");
    SharedStr plain("a/b");
    // Compares pointers, not text: a name with nothing to convert must come back sharing the
    // character array of its argument.
    EXPECT_EQ(ConvertDosFileName(plain).GetArray(), plain.GetArray());
    // Two leading slashes count as a DOS form even without a backslash.
    EXPECT_TRUE(HasDosDelimiters("//srv"));
    EXPECT_TRUE(HasDosDelimiters("a\\b"));
    EXPECT_FALSE(HasDosDelimiters("a/b"));
}

TEST(NativePath, TextRules) {
    struct Case {
        const char *path, *native;
    } cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"file:///a/b", "/a/b"},
        {"file://server/share/x", ""}, // no servers here
        {"C:/data/x", ""},             // no drives here
        {"c:\\data", ""},
        {"main/../data", "data"},
        {"../x/./y", "../x/y"},
        {"/../x", "/x"},
        {"a/./b//c/", "a/b/c"},
        {"a/..", "."},
        {"/", "/"},
        {"", ""},
        {"PG:dbname=x host=y", "PG:dbname=x host=y"}, // connection strings pass untouched
        {"ODBC:DSN=x;DBQ=C:\\d\\f.mdb", "ODBC:DSN=x;DBQ=C:\\d\\f.mdb"},
        {"dir/a:b", "dir/a:b"},
    };
    // An empty result means that the name has no native form here, as with servers and drives.
    // "a/.." therefore yields "." and not an empty text. A ".." that climbs above the root is
    // dropped, but one at the start of a relative path is kept, since nothing before it can cancel
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(ToNativePathText(SharedStr(c.path)).view(), c.native) << c.path;
    EXPECT_TRUE(ToNativePathText(SharedStr::Undefined()).empty());
}

TEST(NativePath, LetterCaseFollowsTheDisk) {
    test::TempFolder folder;
    folder.Write("Data/Sub/File.TXT");
    folder.Write("Twin/x.txt");
    // Differs from the file above in letter case alone, so this test needs a file system that
    // tells the two names apart.
    folder.Write("Twin/X.txt");
    const std::string& base = folder.Path();
    // Copies the text into a std::string, because the view would otherwise outlive the temporary
    // result it points into.
    auto native = [](const std::string& path) { return std::string(ToNativePath(path.c_str()).view()); };
    EXPECT_EQ(native(base + "/data/SUB/file.txt"), base + "/Data/Sub/File.TXT");
    EXPECT_EQ(native(base + "/data/new/name.txt"), base + "/Data/new/name.txt"); // written as given below
    // The ".." is worked out on the text first, so the folder "missing" need not exist.
    EXPECT_EQ(native(base + "/missing/../DATA/sub"), base + "/Data/Sub");
    EXPECT_EQ(native(base + "/Twin/X.txt"), base + "/Twin/X.txt"); // the exact name wins
    // "x.TXT" matches both files in other letter case and neither exactly; choosing one would be
    // arbitrary, so the lookup raises.
    EXPECT_THROW(native(base + "/Twin/x.TXT"), KelException);
    // Both sides are resolved instead of comparing with base, since the temporary folder may
    // itself be reached through a link.
    EXPECT_EQ(GetResolvedPath(SharedStr(std::string_view(base + "/data/../DATA/Sub/./file.txt"))).view(),
              GetResolvedPath(SharedStr(std::string_view(base + "/Data/Sub/File.TXT"))).view());
    EXPECT_EQ(GetResolvedPath(SharedStr(std::string_view(base + "/Data/none/deeper"))).view(),
              (GetResolvedPath(SharedStr(std::string_view(base + "/Data"))) + "/none/deeper").view());
    // A file still to be made: its folder in other letter case, or through a link, resolves as the folder does.
    EXPECT_EQ(native(base + "/data/SUB/new.txt"), base + "/Data/Sub/new.txt");
    std::filesystem::create_directory_symlink(base + "/Data", base + "/Link");
    EXPECT_EQ(GetResolvedPath(SharedStr(std::string_view(base + "/Link/Sub/new.txt"))).view(),
              GetResolvedPath(SharedStr(std::string_view(base + "/data/sub/new.txt"))).view());
    EXPECT_EQ(GetResolvedPath(SharedStr(std::string_view(base + "/Link/Sub/new.txt"))).view(),
              (GetResolvedPath(SharedStr(std::string_view(base + "/Data/Sub"))) + "/new.txt").view());

    // File calls get the native name of a stored name; the extended form keeps it as written.
    SharedStr stored(std::string_view("file://" + base + "/data\\SUB"));
    EXPECT_EQ(ConvertKelFileName(stored).view(), base + "/Data/Sub");
    EXPECT_EQ(ConvertKelFileNameEx(stored).view(), stored.view());
    EXPECT_TRUE(ConvertKelFileName(SharedStr("C:/data/x")).empty());
}

// A name missing as written is looked for in other letter case; the folder is read for that once and then followed,
// so that the files made one after another in one folder do not each read all those made before.
TEST(NativePath, NewNamesInOneFolderReadItOnce) {
    test::TempFolder folder;
    folder.Write("Many/First.txt");
    auto native = [](const std::string& path) { return std::string(ToNativePath(path.c_str()).view()); };
    const std::string many = folder / "Many";
    // The counter may already hold reads made by earlier tests, so the check below uses the
    // difference.
    const std::uint64_t before = FolderReadsForLetterCase();
    for (int i = 0; i != 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/t%x.dat", i);
        // The name does not exist yet, which is the case that needs a look at the other names in
        // the folder. After the write the same name is found as written. The loop makes 4000
        // lookups, and at most two may read the folder.
        ASSERT_EQ(native(many + name), many + name);
        folder.Write(std::string("Many") + name);
        ASSERT_EQ(native(many + name), many + name);
    }
    EXPECT_LE(FolderReadsForLetterCase() - before, 2u);

    // What others make, remove and rename in a followed folder is found as before.
    EXPECT_EQ(native(many + "/FIRST.TXT"), many + "/First.txt");
    folder.Write("Many/Late.TXT");
    EXPECT_EQ(native(many + "/late.txt"), many + "/Late.TXT");
    folder.Write("Many/LATE.txt");
    // "Late.TXT" and "LATE.txt" now both fit, and neither is the exact name. Once the first is
    // removed, below, the same lookup has one match and succeeds.
    EXPECT_THROW(native(many + "/late.Txt"), KelException);
    std::filesystem::remove(folder / "Many/Late.TXT");
    EXPECT_EQ(native(many + "/late.Txt"), many + "/LATE.txt");
    std::filesystem::rename(folder / "Many/LATE.txt", folder / "Many/Moved.txt");
    EXPECT_EQ(native(many + "/moved.TXT"), many + "/Moved.txt");
    // The rename must also drop the old name: with no match left, the text comes back as it was
    // given.
    EXPECT_EQ(native(many + "/late.txt"), many + "/late.txt");

    // A folder made again under the same name is read again.
    std::filesystem::remove_all(many);
    folder.Write("Many/Again.txt");
    EXPECT_EQ(native(many + "/again.TXT"), many + "/Again.txt");
    // First.txt went with the removed folder, so a remembered entry for it must not change the
    // letter case here.
    EXPECT_EQ(native(many + "/first.txt"), many + "/first.txt");
}
