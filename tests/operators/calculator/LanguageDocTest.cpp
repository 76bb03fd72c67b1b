// Every example of the script language's guide loads, and the value that the guide names after it is calculated.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace kel {

namespace {

struct Example {
    std::string script;
    std::string item;
    double first;
};

/// The guide's scripts, each with the item and first value that the sentence "Its `x` starts with v." names.
std::vector<Example> Examples(const std::string& text) {
    static const std::regex block("```kel\\n([\\s\\S]*?)```\\s*Its `([^`]+)` starts with ([-0-9.]+)\\.");
    std::vector<Example> examples;
    for (auto i = std::sregex_iterator(text.begin(), text.end(), block); i != std::sregex_iterator(); ++i)
        examples.push_back({(*i)[1], (*i)[2], std::stod((*i)[3])});
    return examples;
}

/// The examples of one document of the source tree.
std::vector<Example> ExamplesOf(const char* document) {
    std::ifstream in(test::SourceFolder() / document);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Examples(text);
}

} // namespace

// The guide and the README.
TEST(LanguageDoc, EveryExampleLoadsAndCalculatesTheNamedValue) {
    test::UseSourceRulesFile();
    std::vector<Example> examples = ExamplesOf("docs/language.md");
    ASSERT_GE(examples.size(), 5u);
    const std::vector<Example> readme = ExamplesOf("README.md");
    ASSERT_GE(readme.size(), 1u);
    examples.insert(examples.end(), readme.begin(), readme.end());
    for (const Example& example : examples) {
        SCOPED_TRACE(example.script);
        TreeItem* root = KEL_CreateTreeFromString(example.script.c_str());
        ASSERT_NE(root, nullptr);
        const TreeItem* found = root->FindItem(TokenID(example.item.c_str()));
        ASSERT_TRUE(found && found->IsDataItem()) << example.item;
        const auto* item = static_cast<const AbstrDataItem*>(found);
        {
            InterestPtr<const TreeItem> interest(item);
            ASSERT_TRUE(item->PrepareDataUsage(DRL_CertainUpdate)) << item->GetFailReason().c_str();
            DataReadLock lock(item, true);
            EXPECT_DOUBLE_EQ(item->GetRefObj()->GetValueAsFloat64(0), example.first);
        }
        root->EnableAutoDelete();
        SessionData::Release();
    }
}

} // namespace kel
