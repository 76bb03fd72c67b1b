// Texts sorted by index from a script follow the order in which the comparisons, min and max and unique order
// them: A-Z count as a-z, so the bytes between the two alphabets ("[", "_") come before every letter.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 6;\n"
                            "attribute<String> V (D): ['Z', '[x', 'a', '_y', 'A', null];\n"
                            "attribute<D> Idx (D): Expr = \"index(V)\";\n"
                            "attribute<UInt32> Direct (D): Expr = \"direct_index(V)\";\n"
                            "parameter<String> Lowest: Expr = \"min(V)\";\n"
                            "parameter<String> Highest: Expr = \"max(V)\";\n"
                            "unit<UInt32> U: Expr = \"unique(V)\";\n"
                            "attribute<String> Values (U): Expr = \"U/Values\";\n";

TEST(TextOrderScript, AnIndexSortsTextsAsTheirComparisonsOrderThem) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    // The undefined text first; '[' and '_' lie below 'a' once A-Z count as a-z; 'a' and 'A' are equal and keep
    // their places.
    const std::vector<double> order{5, 1, 3, 2, 4, 0};
    EXPECT_EQ(model.Values("Idx"), order);
    EXPECT_EQ(model.Values("Direct"), order);
    EXPECT_EQ(model.Texts("Lowest"), std::vector<std::string>{"[x"});
    EXPECT_EQ(model.Texts("Highest"), std::vector<std::string>{"Z"});
    EXPECT_EQ(model.Texts("Values"), (std::vector<std::string>{"[x", "_y", "a", "Z"}));
}

// Texts that hold a zero byte: no byte after the first position where both texts hold one counts, in the comparisons
// and equally in an index, a lookup and unique, so that they all take the same texts for equal. An index and unique
// compared past the zero byte, and rlookup found another element than eq.
TEST(TextOrderScript, TextsWithAZeroByteAreEqualAlikeInEveryOperator) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 5;\n"
               "attribute<String> T (D): ['a\\0y', 'a\\0x', 'a', 'A\\0x', 'a\\0'];\n"
               "attribute<String> K (D): ['a\\0x', 'b', 'a\\0y', 'c', 'a'];\n"
               "attribute<Bool> Same (D): Expr = \"T == K\";\n"
               "attribute<D> Idx (D): Expr = \"index(T)\";\n"
               "attribute<D> Found (D): Expr = \"rlookup(T, K)\";\n"
               "unit<UInt32> U: Expr = \"unique(T)\";\n"
               "parameter<String> Distinct: Expr = \"asDataString(U/Values)\";\n");
    EXPECT_EQ(model.Values("Same"), (std::vector<double>{1, 0, 0, 0, 0}));
    // 'a' before 'a\0' before the three texts of three bytes, which are equal and keep their places.
    EXPECT_EQ(model.Values("Idx"), (std::vector<double>{2, 4, 0, 1, 3}));
    EXPECT_EQ(model.Values("Found"), (std::vector<double>{0, 0, 4, 0, -9999}));
    EXPECT_EQ(model.Texts("Distinct"), std::vector<std::string>{"['a','a\\0','a\\0y']"});
}

} // namespace
} // namespace kel::test
