/*
 * Runs real programs through the EXEC operator and checks when they start, in which folder, and
 * how their end is reported. The fixture gives each test a new folder, where the files that
 * `touch` leaves show whether a program ran. One test instead starts kelcalc on a small script and
 * reads its output and exit status through a pipe. The last test has no program: it asks for the
 * storage name of an item without storage.
 */
#include "operators/OperatorTestSupport.h"

#include "core/errors/MessageCapture.h"
#include "core/platform/FileSystem.h"
#include "support/TempFolder.h"
#include "tree/api/Tree.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace kel;
using kel::test::TextOf;

namespace {

class ExecOperatorsTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        // mkdtemp writes the unique name over the six X's, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kelExecXXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(m_Folder);
        OperatorTest::TearDown();
    }
    std::string m_Folder;
};

} // namespace

TEST_F(ExecOperatorsTest, AProgramRunsInItsFolderOnlyWhenCalculated) {
    const std::string before = GetCurrentDir().c_str();
    TreeItemDualRef holder;
    // With false the call only sets up the result in the holder; the absent file shows that the
    // command has not run yet.
    CallInto(holder, "EXEC", {TextParam("exCmd1", "touch made"), TextParam("exDir1", m_Folder.c_str())}, false);
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/made"));
    CallInto(holder, "EXEC", {TextParam("exCmd2", "touch made"), TextParam("exDir2", m_Folder.c_str())}, true);
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/made"));
    EXPECT_TRUE(holder.GetOld()->IsDataInMem());
    // The program's folder applies to the program alone: the current folder of the test process
    // must stay as it was.
    EXPECT_EQ(before, GetCurrentDir().c_str());
    // The three-argument form: the program, then the command whose first word is the program's own name.
    Call("EXEC",
         {TextParam("exProg", "touch"), TextParam("exCmd3", "touch second"), TextParam("exDir3", m_Folder.c_str())});
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/second"));
    // A folder that cannot be entered starts nothing.
    const std::string missing = m_Folder + "/missing";
    EXPECT_TRUE(TextOf([&] {
                    Call("EXEC", {TextParam("exCmd4", "touch never"), TextParam("exDir4", missing.c_str())});
                }).find("cannot be entered") != std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing + "/never"));
    // An exit code other than 0 is reported, not a failure.
    EXPECT_TRUE(Call("EXEC", {TextParam("exFalse", "false")})->IsDataInMem());
}

TEST_F(ExecOperatorsTest, TheReportsNameAProgramGivenWithoutCommandLine) {
    kel::test::MessageCapture capture;
    Call("EXEC",
         {TextParam("exProgFalse", "/bin/false"), TextParam("exNoCmd", ""), TextParam("exDir5", m_Folder.c_str())});
    Call("EXEC", {TextParam("exCmdFalse", "/bin/false"), TextParam("exDir6", m_Folder.c_str())});
    // The flush comes before the loop, so that messages still waiting in the debug stream are
    // counted.
    FlushDebugStream();
    std::string warnings;
    for (const auto& message : capture.messages)
        if (message.severity == int(SeverityTypeID::ST_Warning))
            warnings += message.text + "\n";
    // With an empty command line the report has to take its name from the program argument, not
    // show empty quotes.
    EXPECT_NE(warnings.find("EXEC: '/bin/false' ended with exit code 1\n"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("EXEC: '' ended"), std::string::npos) << warnings;
    const std::string missing = m_Folder + "/missing";
    EXPECT_TRUE(TextOf([&] {
                    Call("EXEC", {TextParam("exProgTouch", "/usr/bin/touch"), TextParam("exNoCmd2", ""),
                                  TextParam("exDir7", missing.c_str())});
                }).find("'/usr/bin/touch' was not started") != std::string::npos);
}

namespace {

/// The command-line program beside the libraries.
std::string Kelcalc() {
    // dladdr gives the path of the library that holds this function: from /a/lib/x.so the result
    // is /a/lib/kelcalc. If the lookup fails, the path becomes /kelcalc.
    Dl_info tree{};
    dladdr(reinterpret_cast<void*>(&KEL_TreeItem_GetItem), &tree);
    std::string library = tree.dli_fname ? tree.dli_fname : "";
    return library.substr(0, library.rfind('/')) + "/kelcalc";
}

} // namespace

TEST(ExecScript, TheProgramNamesAProgramThatEndsWithAnExitCode) {
    kel::test::TempFolder folder;
    folder.Write("cfg/main/config.ini", "[directories]\nCalcCacheDir=%projDir%/CalcCache\n");
    folder.Write("cfg/main.kel", "container Root {\n"
                                 "  container Run: Expr = \"EXEC('/bin/false', '', '" +
                                     folder.Path() + "')\";\n}\n");
    std::string out;
    // Stays -1 if the pipe cannot be opened, which the last check does not accept as a normal
    // exit.
    int status = -1;
    // 2>&1 joins the error stream to the output, so both expected texts are sought in one string.
    if (FILE* pipe = ::popen((Kelcalc() + " " + (folder / "cfg/main.kel") + " Run 2>&1").c_str(), "r")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;)
            out.append(buffer, n);
        status = ::pclose(pipe);
    }
    EXPECT_NE(out.find("EXEC: '/bin/false' ended with exit code 1"), std::string::npos) << out;
    EXPECT_NE(out.find("/Run: done"), std::string::npos) << out;
    // The exit code 1 of /bin/false must not become that of kelcalc. pclose returns a wait status,
    // hence the macros.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
}

TEST_F(ExecOperatorsTest, AnItemWithoutStorageHasAnEmptyStorageName) {
    const std::vector<SharedStr> none = Values<SharedStr>(CallData("storage_name", {TextParam("exNoStorage", "x")}));
    EXPECT_STREQ(none.at(0).c_str(), "");
}
