// The words with which the calculation cache tells kinds of items apart are its own, not names: an item or a rule
// that uses such a word as a name keeps its own spelling after the cache has described items.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kel::test;
using testing::HasSubstr;

namespace {

TEST(CacheWordsSpelling, NamesMetAfterTheCacheDescribedItemsKeepTheirSpelling) {
    TempFolder folder;
    ScriptModel model(folder);
    // Items with explicit suppliers are described by their kind (attribute, parameter, container) when they are
    // arguments of a rule; the names below are met only after that.
    model.Load("unit<UInt32> Zone: nrofrows = 3;\n"
               "attribute<Float64> A (Zone): Expr = \"Float64(id(Zone))\";\n"
               "parameter<Float64> P: Expr = \"1.0\", ExplicitSuppliers = \"A\";\n"
               "attribute<Float64> B (Zone): Expr = \"A * 2.0 + P\", ExplicitSuppliers = \"A\";\n"
               "container Box: Expr = \"Zone\", ExplicitSuppliers = \"A\";\n"
               "attribute<Float64> C (Zone): Expr = \"B * 2.0 + P\";\n"
               "container Copy: Expr = \"Box\";\n"
               "attribute<Float64> NamedAttr (Zone): Expr = \"C + Attr\";\n"
               "attribute<Float64> NamedParam (Zone): Expr = \"C + Param\";\n"
               "attribute<Float64> NamedItem (Zone): Expr = \"C + Item\";");
    EXPECT_THAT(model.Values("C"), testing::ElementsAre(3, 7, 11));
    EXPECT_THAT(model.Update("Copy"), testing::IsEmpty());
    for (const char* word : {"Attr", "Param", "Item"}) {
        SCOPED_TRACE(word);
        EXPECT_THAT(model.Update((std::string("Named") + word).c_str()),
                    HasSubstr(std::string("Unknown identifier '") + word + "'"));
    }
}

} // namespace
