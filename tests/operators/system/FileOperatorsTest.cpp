// The file and folder operators, called through the registry with string parameters of absolute names.
#include "core/platform/FileSystem.h"
#include "core/platform/Library.h"
#include "operators/OperatorTestSupport.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/storage/AbstrStorageManager.h"

#include <filesystem>
#include <string>

namespace kel::test {
namespace {

// Works on real files in a temporary folder that belongs to the fixture, so each test starts with
// a folder of its own. The operators receive absolute names, built by joining m_Folder and a
// relative path.
class FileOperatorsTest : public OperatorTest {
protected:
    /// Calls the copy group with the folder's two files as source and destination, and answers the result's text.
    std::string Copy(const char* group, const std::string& source, const std::string& destination) {
        // The order of the arguments matters: the operators take the source first and the
        // destination second.
        const TreeItem* src = TextParam(Unique("fopSrc"), (m_Folder / source).c_str());
        const TreeItem* dst = TextParam(Unique("fopDst"), (m_Folder / destination).c_str());
        return ResultText(Call(group, {src, dst}));
    }
    // Appends the number of names made so far, so successive calls give "fopSrc0", "fopDst1" and
    // so on. The pointer returned stays valid for as long as the fixture lives.
    const char* Unique(const char* base) {
        return m_Names.emplace_back(std::string(base) + std::to_string(m_Names.size())).c_str();
    }
    /// A string attribute written tile by tile; undefined texts stay undefined.
    AbstrDataItem* Texts(const char* name, const AbstrUnit* domain, const std::vector<SharedStr>& values) {
        // Values are taken in the order of the tiles, with next running on from one tile to the
        // following one. The list must hold at least as many values as the domain has elements,
        // since at() throws when it runs out; surplus values are ignored.
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<SharedStr>());
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<SharedStr>(lock.operator->());
        SizeT next = 0;
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            auto& tile = array->GetDataWrite(t);
            for (SizeT i = 0; i < tile.size(); ++i)
                tile[i] = values.at(next++);
        }
        // Commit comes after the last tile, when all the values are in place.
        lock.Commit();
        return item;
    }
    // EXPECT_EQ is used because the ASSERT macros return without a value and so do not fit a
    // function that returns a string. The test therefore goes on after a wrong size, and the check
    // for empty keeps values[0] from being read when there is none.
    static std::string ResultText(const TreeItem* result) {
        const auto values = Values<SharedStr>(static_cast<const AbstrDataItem*>(result));
        EXPECT_EQ(values.size(), 1u);
        return values.empty() ? std::string() : std::string(values[0].view());
    }

    TempFolder m_Folder;
    // A deque leaves its elements where they are when it grows at the end, so the pointers from
    // Unique remain good. In a vector, a reallocation would move short strings and leave those
    // pointers dangling.
    std::deque<std::string> m_Names;
};

TEST_F(FileOperatorsTest, TheCopyGroupsCopyOnlyWhenTheirFlagsAllow) {
    struct Case {
        const char* group;
        bool sourceExists, destinationExists;
        const char* result;      // "src" or "dst"
        const char* destination; // what the destination holds afterwards; "" when it does not exist
    };
    // CopyFile overwrites, so "old" becomes "new". CreateFile and InitFile keep a destination that
    // exists, and InitFile also accepts that neither file is there. ExistingFile copies nothing:
    // it answers the destination if that exists and otherwise the source, even when the source is
    // missing too.
    const Case cases[] = {
        {"CopyFile", true, true, "dst", "new"},   {"CopyFile", true, false, "dst", "new"},
        {"CreateFile", true, true, "dst", "old"}, {"CreateFile", true, false, "dst", "new"},
        {"InitFile", false, false, "dst", ""},    {"InitFile", true, false, "dst", "new"},
        {"InitFile", true, true, "dst", "old"},   {"ExistingFile", false, false, "src", ""},
        {"ExistingFile", true, false, "src", ""}, {"ExistingFile", true, true, "dst", "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " case " + std::to_string(n));
        // Every case has a folder of its own, c0, c1 and so on, so no file of an earlier case can
        // decide the outcome of a later one.
        const std::string caseFolder = std::string("c").append(std::to_string(n));
        const std::string source = caseFolder + "/source.txt";
        // The folder sub is not made for the cases without a destination, so a copy there has to
        // make it as well.
        const std::string destination = caseFolder + "/sub/dest.txt";
        ++n;
        if (c.sourceExists)
            m_Folder.Write(source, "new");
        if (c.destinationExists)
            m_Folder.Write(destination, "old");
        EXPECT_EQ(Copy(c.group, source, destination),
                  m_Folder / (std::string(c.result) == "src" ? source : destination));
        // No case writes an empty file, so "" in the table can only mean that the destination is
        // absent.
        EXPECT_EQ(m_Folder.Exists(destination) ? m_Folder.Read(destination) : "", c.destination);
    }
}

TEST_F(FileOperatorsTest, MakingTheResultWithoutCalculatingTouchesNoFile) {
    m_Folder.Write("a.txt", "new");
    const TreeItem* src = TextParam("fopLazySrc", (m_Folder / "a.txt").c_str());
    const TreeItem* dst = TextParam("fopLazyDst", (m_Folder / "b.txt").c_str());
    // The last argument, false, asks for the result item without its calculation. The item must
    // exist with its type known, while the copy itself waits until the value is calculated.
    const TreeItem* result = Call("CopyFile", {src, dst}, false);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsDataItem());
    EXPECT_FALSE(m_Folder.Exists("b.txt"));
    const TreeItem* dir = TextParam("fopLazyDir", (m_Folder / "made").c_str());
    // makeDir is held to the same rule: the folder must not appear before the calculation.
    Call("makeDir", {dir}, false);
    EXPECT_FALSE(m_Folder.Exists("made"));
}

TEST_F(FileOperatorsTest, CopyFileFailsOnUndefinedNamesAndAMissingSource) {
    const TreeItem* undefined = Texts("fopUndef", DefaultUnit<Void>(), {SharedStr::Undefined()});
    const TreeItem* name = TextParam("fopName", (m_Folder / "x.txt").c_str());
    // Both names are undefined here, and the source is the one reported.
    EXPECT_TRUE(TextOf([&] {
                    Call("CopyFile", {undefined, undefined});
                }).starts_with("CopyFile Error: Source file name is undefined"));
    // x.txt does not exist either, but InitFile must complain of the undefined destination. The
    // message starts with the name of the group that was called, not with a common one.
    EXPECT_TRUE(TextOf([&] {
                    Call("InitFile", {name, undefined});
                }).starts_with("InitFile Error: Destination file name is undefined"));
    // The wording of this error is left open; what counts is that there is one and that no y.txt
    // remains after it.
    EXPECT_NE(TextOf([&] { Call("CopyFile", {name, TextParam("fopTo", (m_Folder / "y.txt").c_str())}); }), "");
    EXPECT_FALSE(m_Folder.Exists("y.txt"));
}

TEST_F(FileOperatorsTest, CopyFileOntoItselfCopiesNothing) {
    m_Folder.Write("same.txt", "kept");
    // Writing this file makes the folder sub, which must exist for "sub/../same.txt" to resolve on
    // systems that look up each part of a path.
    m_Folder.Write("sub/other.txt");
    // The two names differ as texts but mean one file, so comparing the strings would not notice
    // it. A copy that opened the destination for writing first would empty the source.
    EXPECT_EQ(Copy("CopyFile", "sub/../same.txt", "same.txt"), m_Folder / "same.txt");
    EXPECT_EQ(m_Folder.Read("same.txt"), "kept");
}

TEST_F(FileOperatorsTest, CopyFileCopiesAFolderWithItsContents) {
    m_Folder.Write("tree/a.txt", "a");
    m_Folder.Write("tree/deeper/b.txt", "b");
    // The destination's parent, copy, does not exist beforehand, and the file checked below lies
    // one level down, so both missing parents and nested folders are covered.
    EXPECT_EQ(Copy("CopyFile", "tree", "copy/tree"), m_Folder / "copy/tree");
    EXPECT_EQ(m_Folder.Read("copy/tree/deeper/b.txt"), "b");
}

TEST_F(FileOperatorsTest, MakeDirMakesMissingParentsAndAcceptsAnExistingFolder) {
    const TreeItem* dir = TextParam("fopDir", (m_Folder / "one/two/three").c_str());
    EXPECT_EQ(ResultText(Call("makeDir", {dir})), m_Folder / "one/two/three");
    EXPECT_TRUE(std::filesystem::is_directory(m_Folder / "one/two/three"));
    // By now the folder exists, and the same call must answer its name again instead of failing.
    EXPECT_EQ(ResultText(Call("makeDir", {dir})), m_Folder / "one/two/three");
}

TEST_F(FileOperatorsTest, CurrentDirAndVersionReadTheEnvironment) {
    const std::string current = ResultText(Call("currentDir", {}));
    EXPECT_EQ(current, std::string(GetCurrentDir().view()));
    // Names inside the program use forward slashes on every platform, so a backslash here would
    // mean that a system path was passed on unconverted.
    EXPECT_EQ(current.find('\\'), std::string::npos);
    const auto* version = static_cast<const AbstrDataItem*>(Call("TarkelVersion", {}));
    EXPECT_EQ(Values<Float64>(version), std::vector<Float64>{GetVersionNumber()});
    // The version is a single value, so its domain has to be Void.
    EXPECT_TRUE(IsVoidUnit(version->GetAbstrDomainUnit()));
}

TEST_F(FileOperatorsTest, FullPathNameKeepsTheDomainAndUndefinedElements) {
    const AbstrUnit* domain = Domain("fopNames", 3);
    // The three elements cover a name with ".." in it, an undefined name and an absolute name that
    // needs no change.
    const AbstrDataItem* names = Texts("fopNameAttr", domain,
                                       {SharedStr(std::string_view(m_Folder / "a/../b.txt")), SharedStr::Undefined(),
                                        SharedStr(std::string_view(m_Folder.Path()))});
    // Checks the input first: if element 1 were defined here, the check for an undefined result
    // further down would say nothing about the operator.
    ASSERT_FALSE(debug_valcast<SharedStr>(names->GetRefObj())->GetIndexedValue(1).IsDefined());
    const AbstrDataItem* result = CallData("fullPathName", {domain, names});
    // The first argument may also be a data item in place of a unit.
    EXPECT_EQ(Values<SharedStr>(CallData("fullPathName", {names, names}))[2].view(), m_Folder.Path());
    // Compares pointers: the result must stand on the very unit that was passed in, not on an
    // equal one.
    EXPECT_EQ(result->GetAbstrDomainUnit(), domain);
    const auto values = Values<SharedStr>(result);
    ASSERT_EQ(values.size(), 3u);
    // The expected name comes from the function that storages use, so the operator and the
    // storages have to expand a name alike. The check of the prefix below does not depend on that
    // function.
    EXPECT_EQ(
        std::string(values[0].view()),
        std::string(AbstrStorageManager::GetFullStorageName(names, SharedStr(std::string_view(m_Folder / "a/../b.txt")))
                        .view()));
    EXPECT_TRUE(values[0].view().starts_with(m_Folder.Path()));
    EXPECT_FALSE(debug_valcast<SharedStr>(result->GetRefObj())->GetIndexedValue(1).IsDefined());
    EXPECT_EQ(std::string(values[2].view()), m_Folder.Path());
}

TEST_F(FileOperatorsTest, FullPathNameRefusesTiledNames) {
    const AbstrUnit* domain = Domain("fopTiledNames", 4, 2);
    const AbstrDataItem* names =
        Texts("fopTiledNameAttr", domain, {SharedStr("a"), SharedStr("b"), SharedStr("c"), SharedStr("d")});
    // The names are spread over more than one tile, and the error has to say so.
    EXPECT_NE(TextOf([&] { Call("fullPathName", {domain, names}); }).find("tiled"), std::string::npos);
}

// A relative name resolves against the configuration's folder wherever it comes from: a data block, a rule or an
// item that calculates it; never against the folder the program was started in.
TEST(FullPathNameInAScript, RelativeNamesResolveAgainstTheConfiguration) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<UInt32> D: nrofrows = 2;\n"
                "attribute<String> Block (D): ['a.txt', 'sub/b.txt'];\n"
                "attribute<String> Calculated (D): Expr = \"Block\";\n"
                "attribute<String> FromBlock (D): Expr = \"fullPathName(D, Block)\";\n"
                "attribute<String> FromItem (D): Expr = \"fullPathName(D, Calculated)\";\n"
                "parameter<String> FromRule: Expr = \"fullPathName(Void, 'c.txt')\";\n");
    // Relative names start at cfg/main below the temporary folder. All three routes, the block,
    // the calculated item and the literal in a rule, must end there.
    const std::vector<std::string> expected = {folder / "cfg/main/a.txt", folder / "cfg/main/sub/b.txt"};
    EXPECT_EQ(script.Texts("FromBlock"), expected);
    EXPECT_EQ(script.Texts("FromItem"), expected);
    EXPECT_EQ(script.Texts("FromRule"), std::vector<std::string>{folder / "cfg/main/c.txt"});
}

// A folder name that a rule leaves undefined is refused: it would otherwise expand to the configuration's folder,
// and every item that writes below the made folder would write there.
TEST(MakeDirInAScript, AnUndefinedFolderNameFailsTheItem) {
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("parameter<String> Name: Expr = \"unquote('out')\";\n"
                "parameter<String> Made: Expr = \"makeDir(Name)\";\n"
                "parameter<String> Below: Expr = \"Made + '/result.txt'\";\n"
                "parameter<String> Empty: Expr = \"makeDir('sub')\";\n");
    // Update answers the text of the failure, or an empty text when all went well. In this script
    // unquote('out') is what leaves Name undefined.
    const std::string failure = script.Update("Made");
    EXPECT_NE(failure.find("makeDir Error: Folder name is undefined"), std::string::npos) << failure;
    // Below builds its text from Made and has to fail along with it; otherwise it would go on with
    // a path that has no folder.
    EXPECT_NE(script.Update("Below"), "");
    // A defined relative name still works and is made below the configuration's folder.
    EXPECT_EQ(script.Texts("Empty"), std::vector<std::string>{folder / "cfg/main/sub"});
}

// ExistingFile within one session: a file that comes or goes after the first answer is chosen at the next update,
// as the values of a storage whose file another program changed are read again, and an item that uses the name
// follows.
TEST(ExistingFileInAScript, AnUpdateChoosesAgainAfterTheFileCameOrWent) {
    TempFolder folder;
    folder.Write("fallback.txt", "fallback");
    ScriptModel script(folder);
    // ExistingFile prefers its second argument when that file exists, so late.txt wins as soon as
    // it is there and fallback.txt is the answer until then.
    script.Load("parameter<String> Chosen: Expr = \"ExistingFile('" + (folder / "fallback.txt") + "', '" +
                (folder / "late.txt") +
                "')\";\n"
                "parameter<UInt32> Length: Expr = \"strlen(Chosen)\";\n");
    EXPECT_EQ(script.Texts("Chosen"), std::vector<std::string>{folder / "fallback.txt"});
    folder.Write("late.txt", "late");
    // Without an update the answer stays, as storages stay.
    EXPECT_EQ(script.Texts("Chosen"), std::vector<std::string>{folder / "fallback.txt"});
    // Only Length is updated, yet Chosen must choose again, because Length is calculated from it.
    ASSERT_EQ(script.Update("Length"), "");
    EXPECT_EQ(script.Texts("Chosen"), std::vector<std::string>{folder / "late.txt"});
    // The length is that of the new name, which shows that the new choice reached the dependent
    // item.
    EXPECT_EQ(script.Values("Length"), std::vector<double>{double((folder / "late.txt").size())});
    std::filesystem::remove(folder / "late.txt");
    // This time Chosen is updated directly, and with late.txt gone it returns to its first answer.
    ASSERT_EQ(script.Update("Chosen"), "");
    EXPECT_EQ(script.Texts("Chosen"), std::vector<std::string>{folder / "fallback.txt"});
}

} // namespace
} // namespace kel::test
