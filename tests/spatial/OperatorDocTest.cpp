// The operator reference names every operator group that a rule can call. The spatial test program loads the
// operator, storage and spatial libraries, so it sees all groups.
#include "tree/api/OperatorSet.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kel {

namespace {

std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

/// The names that the document sets in backticks, letter case folded as in rules. "f(x, y)" names f, and a name
/// that ends in "..." stands for every name that begins with what comes before.
struct DocumentedNames {
    std::set<std::string> names;
    std::vector<std::string> prefixes;

    explicit DocumentedNames(const std::string& text) {
        static const std::regex quoted("`([^`\\n]+)`");
        for (auto i = std::sregex_iterator(text.begin(), text.end(), quoted); i != std::sregex_iterator(); ++i) {
            std::string name = Lower((*i)[1]);
            name = name.substr(0, name.find('('));
            constexpr std::string_view ellipsis = "...";
            if (name.size() > ellipsis.size() && name.ends_with(ellipsis))
                prefixes.push_back(name.substr(0, name.size() - ellipsis.size()));
            else
                names.insert(name);
        }
    }

    bool Has(const std::string& group) const {
        const std::string name = Lower(group);
        return names.contains(name) ||
               std::ranges::any_of(prefixes, [&](const std::string& prefix) { return name.starts_with(prefix); });
    }
};

std::string ReadDocument(const char* document) {
    std::ifstream in(test::SourceFolder() / document);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(OperatorDoc, NamesEveryRegisteredGroup) {
    const std::string text = ReadDocument("docs/operators.md");
    ASSERT_FALSE(text.empty());
    const DocumentedNames documented(text);
    std::vector<std::string> missing;
    std::uint32_t callable = 0;
    const std::uint32_t n = KEL_OperatorSet_GetNrOperatorGroups();
    for (std::uint32_t i = 0; i != n; ++i) {
        const KEL_OperatorGroup* group = KEL_OperatorSet_GetOperatorGroup(i);
        // The group of template calls has no name and no operators: it is reached by calling a template.
        if (!KEL_OperatorGroup_GetFirstMember(group))
            continue;
        ++callable;
        const std::string name = KEL_OperatorGroup_GetName(group);
        if (!documented.Has(name))
            missing.push_back(name);
    }
    // The element, cast, aggregation, spatial and generated groups are all there.
    EXPECT_GT(callable, 3000u);
    std::string list;
    for (const std::string& name : missing)
        list += " " + name;
    EXPECT_TRUE(missing.empty()) << "docs/operators.md has no line for:" << list;
}

} // namespace kel
