// Every script in the README and the documents loads (those of the storage guide with their files, elsewhere), and the
// value that a document names after one is calculated.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace kel {

namespace {

struct Example {
    std::string document;
    std::string script;
    /// The item and first value that the sentence "Its `x` starts with v." after the block names; empty for a
    /// block that only has to load.
    std::string item;
    double first = 0;
};

/// The scripts of one document, each with the value that the sentence after it names, if any.
std::vector<Example> Examples(const std::string& document, const std::string& text) {
    static const std::regex block("```kel\\n([\\s\\S]*?)```");
    static const std::regex named("\\s*Its `([^`]+)` starts with ([-0-9.]+)\\.");
    std::vector<Example> examples;
    for (auto i = std::sregex_iterator(text.begin(), text.end(), block); i != std::sregex_iterator(); ++i) {
        Example example{document, (*i)[1], {}, 0};
        std::smatch sentence;
        const auto after = text.begin() + (i->position() + i->length());
        if (std::regex_search(after, text.end(), sentence, named, std::regex_constants::match_continuous)) {
            example.item = sentence[1];
            example.first = std::stod(sentence[2]);
        }
        examples.push_back(std::move(example));
    }
    return examples;
}

/// The storage guide's scripts are parts of one script, each to stand beside the files it names:
/// tests/storage/StorageDocTest.cpp loads them that way, with those files.
constexpr const char* c_TestedWithItsFiles = "storage.md";

/// The examples of the README and of every other document in docs/.
std::vector<Example> AllExamples() {
    const std::filesystem::path sources = test::SourceFolder();
    std::vector<std::filesystem::path> documents{sources / "README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(sources / "docs"))
        if (entry.path().extension() == ".md" && entry.path().filename() != c_TestedWithItsFiles)
            documents.push_back(entry.path());
    std::vector<Example> examples;
    for (const std::filesystem::path& document : documents) {
        std::ifstream in(document);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<Example> found = Examples(document.filename().string(), text);
        examples.insert(examples.end(), found.begin(), found.end());
    }
    return examples;
}

std::size_t NamedValuesOf(const std::vector<Example>& examples, const char* document) {
    return std::size_t(std::ranges::count_if(
        examples, [&](const Example& example) { return example.document == document && !example.item.empty(); }));
}

} // namespace

TEST(LanguageDoc, EveryExampleLoadsAndCalculatesTheNamedValue) {
    test::UseSourceRulesFile();
    const std::vector<Example> examples = AllExamples();
    ASSERT_GE(NamedValuesOf(examples, "language.md"), 5u);
    ASSERT_GE(NamedValuesOf(examples, "README.md"), 1u);
    for (const Example& example : examples) {
        SCOPED_TRACE(example.document + ":\n" + example.script);
        TreeItem* root = KEL_CreateTreeFromString(example.script.c_str());
        ASSERT_NE(root, nullptr);
        if (!example.item.empty()) {
            const TreeItem* found = root->FindItem(TokenID(example.item.c_str()));
            ASSERT_TRUE(found && found->IsDataItem()) << example.item;
            const auto* item = static_cast<const AbstrDataItem*>(found);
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
