/*
 * Checks how libraries and their procedures are found, cached and called by name, and how resource
 * holders and the termination flag behave. A lookup goes from a library name through a list of
 * candidate file names to a handle, and from the handle to a procedure address; the checked and
 * running calls build on these and turn a failure into an error text. Handles, the recorded
 * program folder, the list of holders and the flag are state of the process, so tests that change
 * the folder, the holders or the flag put them back.
 */
#include "core/platform/Library.h"
#include "core/api/Environment.h"
#include "core/api/Services.h"
#include "core/errors/KelException.h"
#include "core/errors/MessageCapture.h"
#include "core/platform/Environment.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kel;
using kel::test::MessageCapture;
using kel::test::TextOf;

namespace {

// The test process itself runs on this library, so its procedures can be called with known results
// and no library has to be built for the tests.
constexpr const char* c_LibC = "libc.so.6";

} // namespace

TEST(Library, Version) {
    EXPECT_EQ(KEL_GetVersionNumber(), 6.054);
    EXPECT_STREQ(KEL_GetVersion(), "Tarkel 6.054 [Apr 16 2012, Basalt Edition]");
}

TEST(Library, FileNamesTriedForALibraryName) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(LibraryFileCandidates("Tabloader.dll", "/opt/kel/"),
              (Names{"/opt/kel/Tabloader.dll", "Tabloader.dll", "/opt/kel/Tabloader.so", "Tabloader.so",
                     "/opt/kel/libTabloader.so", "libTabloader.so"}));
    // A name that has a folder is not tried in the program folder, which leaves three candidates
    // instead of six. The ending is recognised in either letter case.
    EXPECT_EQ(LibraryFileCandidates("/data/x.DLL", "/opt/kel/"), (Names{"/data/x.DLL", "/data/x.so", "/data/libx.so"}));
    EXPECT_EQ(LibraryFileCandidates("libz.so.1", ""), (Names{"libz.so.1"}));
    // Nothing stands before the ending, so no name with .so is formed from it.
    EXPECT_EQ(LibraryFileCandidates(".dll", ""), (Names{".dll"}));
}

TEST(Library, LoadsOnceAndCachesProcedures) {
    KEL_DllHandle* libc = COR_GetDll(c_LibC);
    ASSERT_TRUE(COR_IsLoaded(libc));
    EXPECT_EQ(COR_GetDll(c_LibC), libc);
    void* strlenProc = COR_GetProc(libc, "strlen");
    EXPECT_NE(strlenProc, nullptr);
    EXPECT_EQ(COR_GetProc(libc, "strlen"), strlenProc);
    EXPECT_EQ(COR_GetProc(libc, "no_such_procedure_here"), nullptr);
    // names are compared exactly: another letter case names another file, which does not exist
    KEL_DllHandle* upper = COR_GetDll("LIBC.SO.6");
    // A failed load still yields a handle of its own; COR_IsLoaded tells the two outcomes apart,
    // not a null test.
    EXPECT_NE(upper, libc);
    EXPECT_FALSE(COR_IsLoaded(upper));
    // "fmt.dll" is found as libfmt.so.
    EXPECT_TRUE(COR_IsLoaded(COR_GetDll("fmt.dll")));
}

namespace {

/// Records a program folder on a thread of its own, which becomes the main thread, so that the test thread stays
/// what it was.
void RecordProgramFolder(const std::string& folder) {
    // The lambda holds the folder by reference, so the join must come before the return; it also
    // ensures that the folder is recorded before the caller's next lookup.
    std::thread([&] { KEL_Appl_SetExeDir(folder.c_str()); }).join();
}

std::string LoadedFileOf(const char* library) {
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so the path is that
    // of the copy in use. It still adds a reference, which dlclose gives back.
    void* module = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0)
        return {};
    // The name belongs to the loader's own record, so it is copied before the handle is closed.
    std::string file = map->l_name;
    ::dlclose(module);
    return file;
}

} // namespace

TEST(Library, LibrariesAreLookedForInTheRecordedProgramFolderFirst) {
    test::TempFolder folder;
    std::string libc = LoadedFileOf(c_LibC);
    ASSERT_FALSE(libc.empty());
    // Two links are needed because the outcome is kept per name: once kelprogbefore.dll has
    // failed, asking for it again would return the same unloaded handle even with the folder
    // recorded.
    std::filesystem::create_symlink(libc, folder / "kelprogbefore.so");
    std::filesystem::create_symlink(libc, folder / "kelprogafter.so");
    std::string previous(GetExeDir().view());

    EXPECT_FALSE(COR_IsLoaded(COR_GetDll("kelprogbefore.dll"))); // the folder is not the program's yet
    // recorded as a DOS name, in another letter case: the folder is found as the system names it
    std::string dosName = folder.Path();
    // For example, /tmp/ab becomes \TMP\AB.
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    std::transform(dosName.begin(), dosName.end(), dosName.begin(),
                   [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    RecordProgramFolder(dosName);
    KEL_DllHandle* found = COR_GetDll("kelprogafter.dll");
    // Put back before the assertion, which would leave the test on failure and keep a deleted
    // folder recorded for later tests.
    RecordProgramFolder(previous);
    ASSERT_TRUE(COR_IsLoaded(found));
    EXPECT_NE(COR_GetProc(found, "strlen"), nullptr);
}

TEST(Library, RunsProceduresWithTextArguments) {
    EXPECT_EQ(RunDllProc0(c_LibC, "getpid"), static_cast<unsigned>(::getpid()));
    EXPECT_EQ(RunDllProc1(c_LibC, "strlen", "hello"), 5u);
    EXPECT_EQ(RunDllProc2(c_LibC, "strcmp", "abc", "abc"), 0u);
    // The third text stands for a length far beyond both texts: strncmp stops at their ends.
    EXPECT_EQ(RunDllProc3(c_LibC, "strncmp", "abc", "abc", "x"), 0u);
}

TEST(Library, UnloadableLibraryFailsEveryTimeWithItsContext) {
    std::string text = TextOf([] { RunDllProc1("nosuch.dll", "Load", "table.mdb"); });
    SharedStr error(text.c_str());
    EXPECT_EQ(GetErrorBody(error).view(), "DllLoad Error: Cannot load dll [nosuch.dll]\n");
    // The contexts are listed from the inside out: the argument first, then the library and
    // procedure being called.
    EXPECT_EQ(GetErrorContext(error).view(),
              "\n# Context description:\n\nwhile in arg1::table.mdb\n\nwhile in nosuch.dll::Load\n");

    KEL_DllHandle* dll = COR_GetDll("nosuch.dll");
    EXPECT_FALSE(COR_IsLoaded(dll));
    EXPECT_EQ(COR_GetDll("nosuch.dll"), dll);
    EXPECT_EQ(COR_GetProc(dll, "Load"), nullptr);
    EXPECT_EQ(TextOf([] { GetDllChecked("nosuch.dll"); }), "DllLoad Error: Cannot load dll [nosuch.dll]");
}

TEST(Library, MissingProcedureNamesProcedureThenLibrary) {
    EXPECT_EQ(TextOf([] { GetProcChecked(c_LibC, "NoSuchProc"); }),
              "DllLoad Error: Cannot find proc [NoSuchProc] in dll [libc.so.6]");
}

namespace {
// Registration takes a plain function and an untyped pointer, so the static Call gets its object
// back through the cast. The list keeps that pointer, hence a holder must be released before it
// goes out of scope.
struct Holder {
    bool answer;
    int asked = 0;
    static bool Call(void* self) {
        auto* holder = static_cast<Holder*>(self);
        ++holder->asked;
        return holder->answer;
    }
};
} // namespace

TEST(Library, ResourceHoldersAreAllAskedAndARefusalIsReported) {
    MessageCapture capture;
    EXPECT_TRUE(KEL_ReduceResources());
    Holder refusing{false};
    Holder giving{true};
    KEL_RegisterReduceResourcesFunc(&Holder::Call, &refusing);
    KEL_RegisterReduceResourcesFunc(&Holder::Call, &giving);
    EXPECT_FALSE(KEL_ReduceResources());
    // A refusal does not end the round: both counts reach 1, and the single refusal makes the
    // overall result false.
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_EQ(giving.asked, 1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 1);
    EXPECT_EQ(capture.messages[0].text,
              capture.OwnLine("Not all resource holders were able to return the requested resources.\nThis may cause "
                              "problems during the execution of the external module."));

    // Both entries share one function, so the pointer decides which of them is released.
    KEL_ReleaseReduceResourcesFunc(&Holder::Call, &refusing);
    KEL_FreeResources();
    // Freeing asks the holders as well: the count goes from 1 to 2, and stays there once the
    // holder is released.
    EXPECT_EQ(giving.asked, 2);
    KEL_ReleaseReduceResourcesFunc(&Holder::Call, &giving);
    EXPECT_TRUE(KEL_ReduceResources());
    EXPECT_EQ(giving.asked, 2);
    // Releasing a pair that was not registered is an error, not a silent no-op.
    EXPECT_TRUE(GetErrorBody(SharedStr(TextOf([] { KEL_ReleaseReduceResourcesFunc(&Holder::Call, nullptr); }).c_str()))
                    .view()
                    .starts_with("Check Failed Error: g_ReduceResources\n"));

    // A holder without a function is refused before it is listed, so that asking the holders stays safe.
    EXPECT_THROW(KEL_RegisterReduceResourcesFunc(nullptr, &giving), KelException);
    EXPECT_TRUE(KEL_ReduceResources());
}

TEST(Library, TerminateSetsTheFlag) {
    EXPECT_FALSE(g_IsTerminating);
    KEL_Terminate();
    EXPECT_TRUE(g_IsTerminating);
    // The flag outlives the test, and a repeated run in the same process expects it to be false at
    // the start.
    g_IsTerminating = false;
}
