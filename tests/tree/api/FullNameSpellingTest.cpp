// A full name that the system shows spells each item as the loaded model spells it, also when the process met the
// path before in other letters: in an earlier model, or in a path that a script wrote in other letters.
#include "core/api/Objects.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

using kel::test::ScriptModel;
using kel::test::TempFolder;

namespace {

std::string FullName(const KEL_TreeItem* item) {
    KEL_IString* name = KEL_TreeItem_GetFullNameAsIString(item);
    std::string text = name ? KEL_IString_AsCharPtr(name) : "(null)";
    KEL_IString_Release(name);
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// The program beside the libraries.
std::string Kelcalc() {
    Dl_info tree{};
    dladdr(reinterpret_cast<void*>(&KEL_TreeItem_GetItem), &tree);
    std::string library = tree.dli_fname ? tree.dli_fname : "";
    return library.substr(0, library.rfind('/')) + "/kelcalc";
}

/// What the program prints on its standard output, and its exit code.
std::string Output(const std::string& command, int* code = nullptr) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1 << 12];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        if (code)
            *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

} // namespace

TEST(FullNameSpelling, AModelLoadedAfterAnotherSpellsItsOwnItems) {
    TempFolder folder;
    {
        ScriptModel first(folder);
        first.Load("container FNSM { parameter<Float64> FNSHEIGHT: [1]; parameter<Float64> FNSBROKEN: Expr = "
                   "\"FNSHEIGHT + fnsNoSuchItem\"; }");
        EXPECT_EQ(FullName(first.Item("FNSM/FNSHEIGHT")), "/FNSM/FNSHEIGHT");
        EXPECT_NE(first.Failure("FNSM/FNSBROKEN"), "");
        first.Close();
    }
    ScriptModel second(folder);
    second.Load("container fnsM { parameter<Float64> fnsHeight: [1]; parameter<Float64> fnsBroken: Expr = "
                "\"fnsHeight + fnsNoSuchItem\"; }");
    const KEL_TreeItem* height = second.Item("fnsM/fnsHeight");
    EXPECT_EQ(FullName(height), "/fnsM/fnsHeight");
    EXPECT_STREQ(KEL_Object_GetFullName(reinterpret_cast<const KEL_Object*>(height)), "/fnsM/fnsHeight");
    // Found as before, in any letters.
    EXPECT_EQ(second.Item("FNSM/FNSHEIGHT"), height);
    for (int ask = 0; ask != 2; ++ask) {
        const std::string reason = second.Failure("fnsM/fnsBroken");
        EXPECT_TRUE(Contains(reason, "/fnsM/fnsBroken")) << reason;
        EXPECT_FALSE(Contains(reason, "FNSBROKEN")) << reason;
    }
}

TEST(FullNameSpelling, KelcalcSpellsTheItemsAsTheScriptDoes) {
    TempFolder folder;
    // A rule names the items by their paths in other letters, and is calculated before their lines are printed.
    folder.Write("cfg/main.kel",
                 "container Root {\n"
                 "  attribute<Float64> FirstValues (/FNSK/FNSDOMAIN): Expr = \"/FNSK/FNSVALUES * 2.0\";\n"
                 "  parameter<Float64> FirstBad: Expr = \"sum(/FNSK/FNSBAD)\";\n"
                 "  container fnsK {\n"
                 "    unit<UInt32> fnsDomain: nrofrows = 2;\n"
                 "    attribute<Float64> fnsValues (fnsDomain): [3, 4];\n"
                 "    attribute<Float64> fnsBad (fnsDomain): Expr = \"fnsNoSuchItem\";\n"
                 "  }\n"
                 "}\n");
    int code = 0;
    const std::string out = Output("HOME=" + folder.Path() + " XDG_DATA_HOME=" + folder.Path() + " " + Kelcalc() + " " +
                                       (folder / "cfg/main.kel") + " FirstValues FirstBad fnsK 2>/dev/null",
                                   &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(Contains(out, "FirstValues: done\n")) << out;
    EXPECT_TRUE(Contains(out, "\n/fnsK/fnsDomain: done\n")) << out;
    EXPECT_TRUE(Contains(out, "\n/fnsK/fnsValues: done\n")) << out;
    EXPECT_TRUE(Contains(out, "\n/fnsK/fnsBad: failed: ")) << out;
    EXPECT_TRUE(Contains(out, "while in MakeCalculator(/fnsK/fnsBad: DataItem[Float64])")) << out;
    EXPECT_FALSE(Contains(out, "/FNSK/")) << out;
}
