// The show and hide command of graphic objects over a small tree: a top container holding a group that shows its
// entries, as a group of layers does, with two entries.
#include "ViewerTestSupport.h"

#include "viewer/scene/MovableObject.h"

namespace kel::test {
namespace {

struct Tree {
    LayoutContainer top{nullptr, Qt::Vertical};
    LayoutContainer* group = nullptr;
    MovableObject* a = nullptr;
    MovableObject* b = nullptr;

    Tree() {
        group = static_cast<LayoutContainer*>(top.InsertEntry(std::make_unique<LayoutContainer>(&top, Qt::Vertical)));
        group->Set(GraphicFlag::ShowsEntries);
        a = group->InsertEntry(std::make_unique<MovableObject>(group));
        b = group->InsertEntry(std::make_unique<MovableObject>(group));
    }
    /// Own visible flags of the group, a and b, then whether a and b can be seen.
    std::string State() const {
        auto bit = [](bool on) { return on ? '1' : '0'; };
        return {bit(group->IsVisible()), bit(a->IsVisible()), bit(b->IsVisible()), ' ',
                bit(a->AllVisible()),    bit(b->AllVisible())};
    }
};

TEST(VisibilityToggleTest, ShowingAGroupShowsItsHiddenEntriesAndAnEntryOfAHiddenGroupComesAlone) {
    {
        SCOPED_TRACE("a hidden group whose entries are all hidden");
        Tree t;
        t.a->SetIsVisible(false);
        t.b->SetIsVisible(false);
        t.group->SetIsVisible(false);
        t.group->ToggleVisibility();
        EXPECT_EQ(t.State(), "111 11");
    }
    {
        SCOPED_TRACE("a shown group is hidden itself; its entries keep their own flags");
        Tree t;
        t.b->SetIsVisible(false);
        t.group->ToggleVisibility();
        EXPECT_EQ(t.State(), "010 00");
        t.group->ToggleVisibility();
        EXPECT_EQ(t.State(), "111 11");
    }
    {
        SCOPED_TRACE("a shown entry of a hidden group");
        Tree t;
        t.group->SetIsVisible(false);
        ASSERT_EQ(t.State(), "011 00");
        t.a->ToggleVisibility();
        EXPECT_EQ(t.State(), "110 10");
    }
    {
        SCOPED_TRACE("a shown entry of a shown group");
        Tree t;
        t.a->ToggleVisibility();
        EXPECT_EQ(t.State(), "101 01");
    }
}

} // namespace
} // namespace kel::test
