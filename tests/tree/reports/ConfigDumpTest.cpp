/*
 * Builds small item trees under a fresh configuration root and checks the text they turn into,
 * both dumped into memory and saved to files. The fixture gives each test its own root and folder,
 * and Make and Dump carry a tree from items to a string that is searched for pieces. Failing saves
 * are tested in two ways: ErrorOf catches the error text of ConfigSave, while KEL_TreeItem_Dump
 * answers false and reports through the installed translator. A test that needs a configuration
 * file behind its root calls OpenSession, and TearDown gives the session back.
 */
#include "tree/reports/ConfigSave.h"

#include "../storage/StorageTestSession.h"
#include "core/errors/ExportFrame.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/platform/FileSystem.h"
#include "core/streams/MemoryBuffers.h"
#include "core/streams/SafeFileWriter.h"
#include "support/ErrorText.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;

namespace {

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// A file that cannot be opened reads as an empty text, so an absent file shows up as a failed
// comparison and not as an exception.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folders above the path are made first, because an ofstream creates a file but no folder. The
// unnamed stream closes at the end of its statement, so the text can be read back right after the
// call.
void WriteFile(const std::string& path, const std::string& text) {
    MakeDirsForFile(SharedStr(path.c_str()));
    std::ofstream(path) << text;
}

/// A translator that only counts, so that the exported functions come back with their failure values.
struct QuietTranslation {
    // Translate is installed as a plain static function without an object, so its count has to be
    // static as well. The constructor sets it back to zero, so each scope counts from the start.
    static inline int count = 0;
    static void Translate(const char*) { ++count; }
    // The setter hands back the translator it replaces, and the destructor installs that one
    // again, also when a test leaves the scope early.
    QuietTranslation() : m_Previous(SetCppTranslator(&Translate)) { count = 0; }
    ~QuietTranslation() { SetCppTranslator(m_Previous); }
    CppExceptionTranslator m_Previous;
};

/// A configuration root with a container, and a folder of files of the test's own.
class ConfigDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("cdRoot"));
        // Process number and test name keep parallel runs and the tests of one run apart:
        // ANewFileComesInWhole in process 42 works in /tmp/copying_cd_42_ANewFileComesInWhole.
        m_Folder = "/tmp/copying_cd_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process numbers come round again, so a folder left by an earlier run is cleared. It is
        // not created here: WriteFile or the save under test makes it when needed.
        KillFileOrDirTree(m_Folder);
    }
    void TearDown() override {
        // The order matters: the access was set up with the root and lets go first, the root goes
        // before the session that was opened on it, and the files go last.
        m_Access.reset();
        m_Root->EnableAutoDelete();
        m_Root.reset();
        // Tests that never called OpenSession have a null session here and release nothing.
        if (m_Session)
            SessionData::Release();
        KillFileOrDirTree(m_Folder);
    }

    /// Opens a session on the configuration file in the test's folder, named by the root's ConfigStore as a
    /// loaded configuration is. The storage names read that property through an access of the test's own, so
    /// that they do not depend on what earlier tests left installed.
    void OpenSession(const char* configName) {
        m_Session = SessionData::Create(SharedStr(m_Folder.c_str()), SharedStr(configName));
        m_Session->Open(m_Root.get());
        // The property and the test's access get the same name, so that both ways of asking for
        // ConfigStore agree.
        configStorePropDefPtr->SetValue(m_Root.get(), TokenID(configName));
        m_Access = std::make_unique<kel::test::TestPropertyAccess>();
        m_Access->Set(m_Root.get(), "ConfigStore", configName);
    }
    // With -f a path that does not exist is no failure, which SetUp relies on. The quotes keep a
    // path with spaces in one piece.
    static void KillFileOrDirTree(const std::string& path) {
        std::string command = "rm -rf '" + path + "'";
        [[maybe_unused]] int rc = std::system(command.c_str());
    }

    TreeItem* Make(TreeItem* parent, const char* name) { return parent->CreateItem(TokenID(name)); }

    /// The item written with a writer of the syntax into memory.
    static std::string Dump(const TreeItem* item, SyntaxType syntax) {
        // The buffer is declared outside the block and the writer inside it, so the writer is
        // destroyed, with anything it still puts out on closing, before the text is taken, and
        // never outlives its buffer.
        VectorOutStreamBuff buffer;
        {
            std::unique_ptr<OutStreamBase> out;
            if (syntax == SyntaxType::KEL)
                out = std::make_unique<OutStream_KEL>(&buffer);
            else
                out = std::make_unique<OutStream_XML>(&buffer, "KEL");
            item->XML_Dump(out.get());
        }
        return std::string(buffer.view());
    }

    SharedPtr<TreeItem> m_Root;
    SessionData* m_Session = nullptr;
    std::unique_ptr<kel::test::TestPropertyAccess> m_Access;
    // Has no slash at the end, so tests append names as in m_Folder + "/y.kel".
    std::string m_Folder;
};

} // namespace

TEST_F(ConfigDumpTest, AContainerIsOneElementAndItsDeclaredSubItemsFollowInABlock) {
    TreeItem* empty = Make(m_Root.get(), "cdEmpty");
    std::string single = Dump(empty, SyntaxType::KEL);
    // rfind with position 0 can match only at the very start, so this is a check that the text
    // begins with the piece. The other tests use the same form for headers.
    EXPECT_EQ(single.rfind("container cdEmpty;", 0), 0u) << single;
    EXPECT_FALSE(Contains(single, "{")) << single;

    TreeItem* outer = Make(m_Root.get(), "cdOuter");
    Make(outer, "cdFirst");
    Make(outer, "cdSecond");
    std::string script = Dump(outer, SyntaxType::KEL);
    // The positions check the order: the name before the opening brace, the sub items in the order
    // in which they were made, and no closing brace before the last of them.
    EXPECT_LT(script.find("container cdOuter"), script.find('{'));
    EXPECT_LT(script.find("container cdFirst"), script.find("container cdSecond"));
    EXPECT_LT(script.find("container cdSecond"), script.find('}'));

    std::string xml = Dump(outer, SyntaxType::XML);
    EXPECT_TRUE(Contains(xml, "cdFirst")) << xml;
    EXPECT_TRUE(Contains(xml, "<TreeItem")) << xml;
}

TEST_F(ConfigDumpTest, EndogenousItemsAreNeverWritten) {
    TreeItem* outer = Make(m_Root.get(), "cdWithEndo");
    // Items created while this count is above zero are taken as made by calculation. The count is
    // static, so it must come down again right after the creation, or items that later tests
    // declare would be missing from their dumps.
    ++TreeItem::s_MakeEndoLockCount;
    Make(outer, "cdMadeByCalculation");
    --TreeItem::s_MakeEndoLockCount;
    std::string script = Dump(outer, SyntaxType::KEL);
    EXPECT_FALSE(Contains(script, "cdMadeByCalculation")) << script;
    // With its only sub item left out, the outer item is written like an empty container, without
    // a block.
    EXPECT_FALSE(Contains(script, "{")) << script;

    // A declared sub item opens the block again, but must not bring its endogenous neighbour
    // along.
    Make(outer, "cdDeclared");
    script = Dump(outer, SyntaxType::KEL);
    EXPECT_TRUE(Contains(script, "cdDeclared")) << script;
    EXPECT_FALSE(Contains(script, "cdMadeByCalculation")) << script;
}

TEST_F(ConfigDumpTest, PropertiesAreWrittenWithTheElement) {
    TreeItem* item = Make(m_Root.get(), "cdWithProps");
    labelPropDefPtr->SetValue(item, SharedStr("cd label"));
    exprPropDefPtr->SetValue(item, SharedStr("cdOther"));
    std::string script = Dump(item, SyntaxType::KEL);
    // The label is pinned down with its name and quotes, the calculation rule only by its text, so
    // the form in which the rule is written stays open here.
    EXPECT_TRUE(Contains(script, "Label = \"cd label\"")) << script;
    EXPECT_TRUE(Contains(script, "cdOther")) << script;
}

TEST_F(ConfigDumpTest, OnlyDataThatNothingElseCanMakeAreWritten) {
    // A test can be run alone, so this one registers the unit classes itself and does not lean on
    // an earlier test.
    RegisterUnitClasses();
    auto* domain =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("cdDomain")));
    domain->SetCount(3);
    AbstrDataItem* values =
        CreateDataItem(m_Root.get(), TokenID("cdValues"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    {
        // Commit hands in the values, and the block ends the lock before the dumps below read the
        // item.
        DataWriteLock lock(values, DwlType::NewPrimaryData);
        // The count of 3 matches the domain. The last number comes back as null, so 1.5, 2 and
        // -9999 are expected as [1.5,2,null].
        const Float64 data[3] = {1.5, 2, -9999};
        lock->SetValuesAsFloat64Array(0, 3, data, 0);
        lock.Commit();
    }
    std::string script = Dump(values, SyntaxType::KEL);
    EXPECT_TRUE(Contains(script, "[1.5,2,null]")) << script;
    // The domain stands in brackets after the name, so that the script loads again.
    EXPECT_TRUE(Contains(script, "attribute<Float64> cdValues(cdDomain)")) << script;
    // XML carries the same list inside a DATA element, without the brackets of the script.
    EXPECT_TRUE(Contains(Dump(values, SyntaxType::XML), "<DATA>1.5,2,null")) << Dump(values, SyntaxType::XML);

    // Data that a storage gives are not written, also a column that the storage of its table gives.
    TreeItem* table = Make(m_Root.get(), "cdTable");
    AbstrDataItem* column =
        CreateDataItem(table, TokenID("cdColumn"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(column, DwlType::NewPrimaryData);
        const Float64 data[3] = {7.5, 8, 9};
        lock->SetValuesAsFloat64Array(0, 3, data, 0);
        lock.Commit();
    }
    // Looked at before a storage name is set, so that the absence further on can only come from
    // that name.
    EXPECT_TRUE(Contains(Dump(table, SyntaxType::KEL), "[7.5,8,9]")) << Dump(table, SyntaxType::KEL);
    // The name is set on the table and not on the column, yet the column's data must go. No such
    // file is made here: the name alone decides.
    storageNamePropDefPtr->SetValue(table, SharedStr("cdTable.dbf"));
    EXPECT_FALSE(Contains(Dump(table, SyntaxType::KEL), "[7.5")) << Dump(table, SyntaxType::KEL);
    storageNamePropDefPtr->SetValue(values, SharedStr("cdValues.dat"));
    EXPECT_FALSE(Contains(Dump(values, SyntaxType::KEL), "[1.5")) << Dump(values, SyntaxType::KEL);
}

TEST_F(ConfigDumpTest, AnItemWithAFileOfItsOwnBecomesAnIncludeBelowTheTop) {
    TreeItem* outer = Make(m_Root.get(), "cdIncluding");
    TreeItem* parts = Make(outer, "cdParts");
    Make(parts, "cdPartsSub");
    // A store name without an extension gets that of the syntax being written: cdPartsFile turns
    // into cdPartsFile.kel in a script and cdPartsFile.xml in XML. cdNamedFile.xml brings its own
    // and keeps it, even within a KEL script.
    configStorePropDefPtr->SetValue(parts, TokenID("cdPartsFile"));
    TreeItem* named = Make(outer, "cdNamed");
    configStorePropDefPtr->SetValue(named, TokenID("cdNamedFile.xml"));

    std::string script = Dump(outer, SyntaxType::KEL);
    EXPECT_TRUE(Contains(script, "#include <cdPartsFile.kel>")) << script;
    EXPECT_TRUE(Contains(script, "#include <cdNamedFile.xml>")) << script;
    // What lies below an included item belongs to the other file, so it must not show up in this
    // one as well.
    EXPECT_FALSE(Contains(script, "cdPartsSub")) << script;
    EXPECT_TRUE(Contains(Dump(outer, SyntaxType::XML), "cdPartsFile.xml")) << Dump(outer, SyntaxType::XML);

    // At the top it is written in place.
    std::string top = Dump(parts, SyntaxType::KEL);
    // The item's own store name does not count for the item that is dumped; a file holding just an
    // include of itself would lose the content.
    EXPECT_TRUE(Contains(top, "cdPartsSub")) << top;
    EXPECT_FALSE(Contains(top, "#include")) << top;
}

// ---- saving to files

TEST_F(ConfigDumpTest, ASaveWritesIncludedItemsToAFolderNamedAfterTheIncludingFile) {
    TreeItem* main = Make(m_Root.get(), "cdMain");
    TreeItem* sub = Make(main, "cdSub");
    Make(sub, "cdSubContent");
    configStorePropDefPtr->SetValue(sub, TokenID("sub"));

    // Neither the test's folder nor "a" exists yet, so the save has to make both.
    std::string file = m_Folder + "/a/main.kel";
    ConfigSave(main, SharedStr(file.c_str()));
    std::string script = ReadFile(file);
    EXPECT_EQ(script.rfind("// KEL ConfigDataDump version ", 0), 0u) << script;
    EXPECT_TRUE(Contains(script, "#include <sub.kel>")) << script;
    // The folder for includes is the path of the including file without its extension: a/main.kel
    // puts sub.kel into a/main. The script itself names only sub.kel, without that folder.
    std::string included = ReadFile(m_Folder + "/a/main/sub.kel");
    EXPECT_TRUE(Contains(included, "container cdSub")) << included;
    EXPECT_TRUE(Contains(included, "cdSubContent")) << included;
    // No working files are left behind.
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((file + std::string(ProcessFileMark().view()) + ".tmp").c_str())));
}

TEST_F(ConfigDumpTest, ASavedRootStartsWithTheCommentBlockOfItsScriptAndTakesItsFolderAlong) {
    std::string original = m_Folder + "/x.kel";
    // The blank line after the comments belongs to the block that is kept, while "container x;"
    // does not: the copy is expected to hold cdRoot, the item really saved.
    WriteFile(original, "// model of the test\n/* two\n   lines */\n\ncontainer x;\n");
    WriteFile(m_Folder + "/x/config.ini", "[cd]\n");
    // Names x.kel as the file of the root. From here the save knows where to take the comment
    // block and which folder, x, goes along.
    OpenSession("x.kel");

    std::string copy = m_Folder + "/y.kel";
    EXPECT_TRUE(KEL_TreeItem_Dump(m_Root.get(), copy.c_str()));
    std::string script = ReadFile(copy);
    // The block stands at position 0, in the place where a save without it starts with the version
    // line.
    EXPECT_EQ(script.rfind("// model of the test\n/* two\n   lines */\n\n", 0), 0u) << script;
    EXPECT_TRUE(Contains(script, "container cdRoot")) << script;
    // The folder takes the name of the new file: x beside x.kel is copied to y beside y.kel.
    EXPECT_EQ(ReadFile(m_Folder + "/y/config.ini"), "[cd]\n");

    // Saved over itself, the script keeps its header and its folder stays as it is.
    EXPECT_TRUE(KEL_TreeItem_Dump(m_Root.get(), original.c_str()));
    // Source and target are one file here, so the header must have been read before the script was
    // replaced, and the folder must survive being both origin and destination.
    std::string again = ReadFile(original);
    EXPECT_EQ(again.rfind("// model of the test\n/* two\n   lines */\n\n", 0), 0u) << again;
    EXPECT_TRUE(Contains(again, "container cdRoot")) << again;
    EXPECT_EQ(ReadFile(m_Folder + "/x/config.ini"), "[cd]\n");
}

TEST_F(ConfigDumpTest, ARootWithoutAConfigurationFileOfItsOwnGetsTheVersionLineAndTakesNoFolder) {
    // The current folder is no configuration folder: nothing of it travels with the save.
    std::string file = m_Folder + "/fresh.kel";
    // OpenSession is not called, so there is no script whose comment block could head the file and
    // no folder to bring.
    EXPECT_TRUE(KEL_TreeItem_Dump(m_Root.get(), file.c_str()));
    EXPECT_EQ(ReadFile(file).rfind("// KEL ConfigDataDump version ", 0), 0u) << ReadFile(file);
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((m_Folder + "/fresh").c_str())));
}

// A new file is written under a working name and takes its name only once it is whole.
std::vector<std::string> g_PresentWhenWritten;
TEST_F(ConfigDumpTest, ANewFileComesInWhole) {
    const std::string file = m_Folder + "/new.kel";
    // The vector is global because the hook below captures nothing. It is emptied first, since a
    // repeated run in the same process would find the earlier names.
    g_PresentWhenWritten.clear();
    const auto previous = SafeFileWriter::SetCommitStepHook([](SafeFileWriter::CommitStep step, WeakStr name) {
        // At this step the content is complete under its working name. A file already present
        // under the final name would have been visible too early, so its name is noted.
        if (step == SafeFileWriter::CommitStep::WorkingFileSynced && IsFileOrDirAccessible(name))
            g_PresentWhenWritten.emplace_back(name.c_str());
    });
    // The answer is kept in a variable so that the previous hook is back in place before the
    // checks start.
    const bool saved = KEL_TreeItem_Dump(m_Root.get(), file.c_str());
    SafeFileWriter::SetCommitStepHook(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(g_PresentWhenWritten, std::vector<std::string>{});
    // Shows that the save did take place; the empty list alone would also fit a save that wrote
    // nothing.
    EXPECT_TRUE(Contains(ReadFile(file), "container cdRoot")) << ReadFile(file);
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((file + std::string(ProcessFileMark().view()) + ".tmp").c_str())));
}

TEST_F(ConfigDumpTest, ARelativeNameIsPlacedInTheFolderOfTheParentsConfiguration) {
    OpenSession("model.kel");
    TreeItem* item = Make(m_Root.get(), "cdPlaced");
    // The parent is the root, whose file is model.kel, so the relative name lands in the folder
    // "model" beside it. The extension is recognised in mixed case, and the file name keeps its
    // spelling.
    EXPECT_TRUE(KEL_TreeItem_Dump(item, "placed.KeL"));
    std::string placed = ReadFile(m_Folder + "/model/placed.KeL");
    EXPECT_TRUE(Contains(placed, "container cdPlaced")) << placed;
}

TEST_F(ConfigDumpTest, AFailedSaveReplacesNothingAndAnswersFalse) {
    TreeItem* item = Make(m_Root.get(), "cdFailing");
    std::string file = m_Folder + "/kept.kel";
    WriteFile(file, "// the previous save\n");

    // The extension decides the format, so "wrong.txt" is refused as 'txt' and leaves no file.
    std::string error = ErrorOf([&] { ConfigSave(item, SharedStr((m_Folder + "/wrong.txt").c_str())); });
    EXPECT_TRUE(Contains(error, "cannot write configuration data to the unknown format 'txt'")) << error;
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((m_Folder + "/wrong.txt").c_str())));

    // An included file that cannot be written fails the whole save: the including file stays as it was.
    TreeItem* bad = Make(item, "cdBadInclude");
    // The including file ends in .kel and is fine by itself; only the include, which keeps its own
    // extension, makes the save fail.
    configStorePropDefPtr->SetValue(bad, TokenID("bad.txt"));
    error = ErrorOf([&] { ConfigSave(item, SharedStr(file.c_str())); });
    EXPECT_TRUE(Contains(error, "unknown format 'txt'")) << error;
    // This piece shows that the failure came out of the nested save and not from the name of the
    // outer file.
    EXPECT_TRUE(Contains(error, "IncludedSave")) << error;
    EXPECT_EQ(ReadFile(file), "// the previous save\n");
    // The working name is the final name followed by the process mark and ".tmp"; a failed save
    // must take that file away too.
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((file + std::string(ProcessFileMark().view()) + ".tmp").c_str())));
    {
        QuietTranslation quiet;
        EXPECT_FALSE(KEL_TreeItem_Dump(item, file.c_str()));
        // One call to the translator for the whole save, although the failure passed through a
        // nested one.
        EXPECT_EQ(quiet.count, 1);
    }
    EXPECT_EQ(ReadFile(file), "// the previous save\n");
}

TEST_F(ConfigDumpTest, AFailedSaveTakesAwayTheFoldersAboveTheFileThatItMade) {
    TreeItem* item = Make(m_Root.get(), "cdFailingDeep");
    TreeItem* bad = Make(item, "cdBadInclude");
    configStorePropDefPtr->SetValue(bad, TokenID("bad.txt"));
    // Writing this file also makes "there", so that folder exists before the save and is not the
    // save's to remove.
    WriteFile(m_Folder + "/there/before.txt", "kept\n");

    // The save makes "there/new/deeper" for the file, then fails on the include: the folders it made go, the
    // folder that was there before stays with what it holds.
    const std::string file = m_Folder + "/there/new/deeper/model.kel";
    {
        QuietTranslation quiet;
        EXPECT_FALSE(KEL_TreeItem_Dump(item, file.c_str()));
        EXPECT_EQ(quiet.count, 1);
    }
    // Looking at "new" is enough: "deeper" and a folder for includes would both lie below it.
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((m_Folder + "/there/new").c_str())));
    EXPECT_EQ(ReadFile(m_Folder + "/there/before.txt"), "kept\n");

    // A file whose folder exists leaves that folder in place.
    const std::string flat = m_Folder + "/there/model.kel";
    EXPECT_FALSE(ErrorOf([&] { ConfigSave(item, SharedStr(flat.c_str())); }).empty());
    EXPECT_TRUE(IsFileOrDirAccessible(SharedStr((m_Folder + "/there").c_str())));
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr(flat.c_str())));
    // This would be the folder for the includes of model.kel; it must not stay behind when the
    // save fails.
    EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((m_Folder + "/there/model").c_str())));
}

TEST_F(ConfigDumpTest, TheHeaderIsTheLeadingCommentBlock) {
    struct Case {
        const char* script;
        const char* header;
    } cases[] = {
        {"// one\ncontainer a;", "// one\n"},
        {"  /* block */ \t// line\n\nunit<UInt32> u;", "  /* block */ \t// line\n\n"},
        {"/* a ** b */container", "/* a ** b */"},
        {"*/ not a comment", ""},
        {"/x", ""},
        {"// a\n* b", "// a\n"},
        {"// unterminated", "// unterminated"},
        {"/* star\x16 stops", "/* star"},
    };
    for (const Case& c : cases) {
        // The text is passed as a begin and an end pointer, the end standing on the terminating
        // zero, which is not part of it.
        SharedStr header = LeadingCommentBlock(c.script, c.script + std::strlen(c.script));
        EXPECT_EQ(std::string(header.view()), c.header) << c.script;
    }
}
