// Items that views make in the tree: free names for new sub-items, and the subset of selected rows.
#include "ViewerTestSupport.h"

#include "viewer/scene/SubItemNames.h"

#include <string>
#include <vector>

namespace kel::test {
namespace {

class ViewDataTest : public ViewerTest {};

TEST_F(ViewDataTest, CopyNamesAndUniqueNamesTakeTheFirstFreeNumber) {
    TreeItem* container = m_Context->CreateItem(TokenID("vdNames"));
    for (const char* taken : {"Theme12", "ThemeCopy0", "LayerCopy0", "Copy", "Pop", "Pop0", "Pop1"})
        container->CreateItem(TokenID(taken));
    struct Case {
        const char* name;
        const char* copy;
    };
    for (const Case& c : std::vector<Case>{{"Free", "Free"},
                                           {"Theme12", "ThemeCopy1"},
                                           {"LayerCopy0", "LayerCopy1"},
                                           {"Copy", "CopyCopy0"},
                                           {"Pop", "PopCopy0"}})
        EXPECT_STREQ(CopyName(container, c.name).c_str(), c.copy) << c.name;
    // A name that the token table met first in other letters: the copy is spelled as the item is.
    (void)TokenID("SPELT");
    container->CreateItem(ItemName("Spelt"));
    EXPECT_STREQ(CopyName(container, "Spelt").c_str(), "SpeltCopy0");
    EXPECT_STREQ(UniqueSubItemName(container, "Pop").GetStr(), "Pop2");
    EXPECT_STRCASEEQ(UniqueSubItemName(container, "pop").GetStr(), "pop2") << "names compare without regard to case";
    EXPECT_STREQ(UniqueSubItemName(container, "Layer").GetStr(), "Layer0");
    EXPECT_STREQ(UniqueSubItemNameFor(container, container->GetSubTreeItemByID(TokenID("Pop"))).GetStr(), "Pop2");
}

} // namespace
} // namespace kel::test
