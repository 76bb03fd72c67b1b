// Damaged scripts: seeded mutations of the sample project's script and of small scripts that use the rest of the
// language, loaded one by one. Each either loads or fails with an error that names its file, in little time; a
// crash, a hang or a huge allocation fails the test (the sanitizer build also sees reads out of bounds).
#include "syntax/ConfigLoader.h"
#include "syntax/ExprGrammar.h"

#include "ConfigLoadTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

constexpr int c_MutationsPerScript = 700;
constexpr int c_ExprMutations = 2000;
/// A generous bound per case, also for the sanitizer build; a sound load of these scripts takes milliseconds.
constexpr auto c_TimeLimit = std::chrono::seconds(3);
constexpr std::size_t c_LongName = 200'000;
constexpr int c_DeepNesting = 50'000;

/// The sample project's script, found upwards from the test program, which lies in the build tree.
std::string SampleScript() {
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        std::filesystem::path file = folder / "examples/sample/cfg/sample.kel";
        if (std::filesystem::exists(file)) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return {};
}

/// Scripts with the parts of the language that the sample leaves out: data blocks of several kinds, geometry,
/// using, inclusion, comments and escapes.
const char* const c_SmallScripts[] = {
    "container mtBlocks\n{\n"
    "  unit<UInt32> Zones: nrofrows = 3 {\n"
    "    attribute<String> Name: ['n''orth', 's\\tuth', /* c */ 'west'];\n"
    "    attribute<Float64> Share: [0.5, -1.25e3, null];\n"
    "    attribute<DPoint> Where: [{1, 2}, {3.5, -4}, {0, 0}];\n"
    "  }\n"
    "  parameter<Int32> Count: [ -7 ];\n"
    "  unit<SPoint> Grid: Range = \"[{0, 0}, {4, 4})\";\n"
    "  attribute<UInt8> Cells (Grid): [ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 ];\n"
    "}\n",
    "// Using, storages, geometry and inclusion.\n"
    "container mtMore: using = Classes\n{\n"
    "  container Classes { unit<UInt8> Kind: nrofrows = 2; entity Zones; }\n"
    "  attribute<DPoint> Shape (Zones, polygon);\n"
    "  attribute<DPoint> Lines (Zones, arc): Descr = 'first\\nsecond', Label = \"lines\";\n"
    "  parameter<Float32> Factor (void): Expr = \"Float32(2) * -(1.5 + 3)\";\n"
    "  attribute<Float32> Out (Kind): Expr = \"Float32(id(Kind)) * Factor\";\n"
    "  container Stored: storage = mtKind('data/out.dbf') {\n"
    "    attribute<Int16> Values (Kind): Expr = \"Int16(id(Kind))\";\n"
    "  }\n"
    "  #include <part.kel>\n"
    "}\n",
};

/// One seeded change of the text: byte flips, cuts, duplications, inserted brackets and quotes, very long names
/// and deep nesting.
std::string Mutate(std::string text, std::mt19937& random) {
    auto at = [&](std::size_t size) { return size ? std::uniform_int_distribution<std::size_t>(0, size)(random) : 0; };
    static const std::string marks = "{}[]()<>'\"/*;,:=#\\%\n";
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0: // flip bytes
        for (int n = std::uniform_int_distribution<int>(1, 8)(random); n && !text.empty(); --n)
            text[at(text.size() - 1)] = char(std::uniform_int_distribution<int>(0, 255)(random));
        break;
    case 1: // cut the rest off
        text.resize(at(text.size()));
        break;
    case 2: { // cut a piece out
        std::size_t from = at(text.size());
        text.erase(from, at(text.size() - from));
        break;
    }
    case 3: { // duplicate a piece
        std::size_t from = at(text.size());
        std::string piece = text.substr(from, at(text.size() - from));
        text.insert(at(text.size()), piece);
        break;
    }
    case 4: // insert brackets and quotes
        for (int n = std::uniform_int_distribution<int>(1, 6)(random); n; --n)
            text.insert(at(text.size()), 1, marks[at(marks.size() - 1)]);
        break;
    case 5: // a very long name
        text.insert(at(text.size()), std::string(c_LongName, 'n'));
        break;
    case 6: { // deep nesting of items
        std::string nesting;
        for (int n = 0; n != c_DeepNesting; ++n)
            nesting += "container c {";
        text.insert(at(text.size()), nesting);
        break;
    }
    default: // deep nesting of brackets, as in a rule or a data block
        text.insert(at(text.size()), std::string(c_DeepNesting, "([{"[at(2)]));
        break;
    }
    return text;
}

class ScriptMutationTest : public ::testing::Test {
protected:
    LoadServices services;
    TablePropertyAccess storageProps;
    PageRules rules;
    ScriptFolder folder;

    /// Loads the text as a script file.
    void Load(const std::string& text, int mutation) {
        std::string file = folder.Write("mutated.kel", text);
        ExpectLoadOrError(file, "mutated.kel", mutation);
    }

    /// Loads the script; a failure must be a system error that names the damaged file.
    void ExpectLoadOrError(const std::string& script, const char* damagedFile, int mutation) {
        auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(script.c_str())}; });
        } catch (const std::exception& other) {
            ADD_FAILURE() << "mutation " << mutation << " raised " << other.what() << " instead of an error";
        }
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, c_TimeLimit) << "mutation " << mutation;
        if (!error.empty()) {
            EXPECT_THAT(error, HasSubstr(damagedFile)) << "mutation " << mutation;
        }
        EXPECT_EQ(SessionData::Curr(), nullptr) << "mutation " << mutation;
    }
};

TEST_F(ScriptMutationTest, DamagedScriptsLoadOrFailWithAnErrorThatNamesTheFile) {
    std::vector<std::string> scripts{SampleScript()};
    ASSERT_FALSE(scripts.front().empty()) << "the sample project's script is not found above the test program";
    scripts.insert(scripts.end(), std::begin(c_SmallScripts), std::end(c_SmallScripts));
    folder.Write("mutated/part.kel", "container part { attribute<UInt32> a (void): [ 1 ]; }");

    std::mt19937 random(16);
    int mutation = 0;
    for (const std::string& script : scripts) {
        // Mutations start from scripts that load.
        std::string file = folder.Write("mutated.kel", script);
        EXPECT_EQ(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(file.c_str())}; }), "");
        for (int n = 0; n != c_MutationsPerScript; ++n, ++mutation) {
            Load(Mutate(script, random), mutation);
            if (HasFailure())
                return; // the first failing mutation says enough
        }
    }
}

TEST_F(ScriptMutationTest, DamagedXmlConfigurationsLoadOrFailWithAnErrorThatNamesTheFile) {
    const std::string xml = "<?xml version=\"1.0\"?>\n"
                            "<TreeItem name=\"xmKept\">\n"
                            "  <Descr>kept &amp; read &#65;</Descr>\n"
                            "  <TreeItem name=\"xmSub\"><TreeItem name=\"xmLeaf\"/></TreeItem>\n"
                            "  <DATAITEM name=\"xmParam\" DomainUnit=\"void\" ValuesUnit=\"Float64\"/>\n"
                            "</TreeItem>\n";
    std::string script = folder.Write("xmRoot.kel", "container xmRoot { #include <part.xml> }");
    folder.Write("xmRoot/part.xml", xml);
    ASSERT_EQ(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(script.c_str())}; }), "");

    std::mt19937 random(18);
    for (int mutation = 0; mutation != c_MutationsPerScript; ++mutation) {
        folder.Write("xmRoot/part.xml", Mutate(xml, random));
        ExpectLoadOrError(script, "part.xml", mutation);
        if (HasFailure())
            return;
    }
}

TEST_F(ScriptMutationTest, DamagedRulesParseOrFailWithAParseError) {
    std::string sample = SampleScript();
    ASSERT_FALSE(sample.empty());
    std::vector<std::string> rules;
    static const std::regex s_Expr("Expr = \"([^\"]*)\"");
    for (auto match = std::sregex_iterator(sample.begin(), sample.end(), s_Expr); match != std::sregex_iterator();
         ++match)
        rules.push_back((*match)[1].str());
    ASSERT_GT(rules.size(), 20u);

    std::mt19937 random(17);
    for (int mutation = 0; mutation != c_ExprMutations; ++mutation) {
        std::string rule = Mutate(rules[mutation % rules.size()], random);
        auto start = std::chrono::steady_clock::now();
        try {
            ParseRuleText(rule.data(), rule.data() + rule.size());
        } catch (const KelException&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << "mutation " << mutation << " raised " << other.what() << " instead of a parse error";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, c_TimeLimit) << "mutation " << mutation;
        if (HasFailure())
            return;
    }
}

} // namespace
