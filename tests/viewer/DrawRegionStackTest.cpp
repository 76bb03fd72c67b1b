// Pending regions and the loop positions of interrupted drawing passes.
#include "viewer/scene/DrawRegionStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kel {
namespace {

/// A pass of two nested loops, 5 objects of 4 elements, that stops after `budget` elements; records what it drew.
struct Pass {
    DrawRegionStack& stack;
    std::vector<std::pair<UInt32, UInt32>> drawn;
    int budget;
    /// True when the pass ended because it ran out of budget.
    bool Run() {
        // The counters find their saved positions by nesting, so a resumed pass must create them
        // in the same order, outer before inner. Each then starts at the value where the
        // interrupted pass left it.
        ResumableCounter outer(&stack);
        for (; outer.Value() < 5; ++outer) {
            // This does not end the pass at an object that the pass below had partly drawn: the
            // inner loop still has to draw the elements before the stop, and ReachedStopFlat ends
            // it there.
            if (outer.ReachedStop())
                return true;
            ResumableCounter inner(&stack);
            for (; inner.Value() < 4; ++inner) {
                if (inner.ReachedStopFlat())
                    return true;
                // Tested before the element is recorded, so a budget of 9 draws exactly 9 and the
                // counters stay on the first element not drawn, here element 1 of object 2.
                if (budget-- == 0)
                    return true;
                drawn.push_back({outer.Value(), inner.Value()});
            }
            // Close is reached only when the loop has run to its end. The early returns skip it,
            // which leaves the position on the stack for the next pass.
            inner.Close();
        }
        outer.Close();
        return false;
    }
};

TEST(DrawRegionStackTest, EmptyAndRepeatedRegionsDoNotGrowTheStack) {
    DrawRegionStack stack;
    stack.AddRegion(QRegion());
    EXPECT_TRUE(stack.empty());
    stack.AddRegion(QRegion(0, 0, 10, 10));
    stack.AddRegion(QRegion(20, 0, 10, 10));
    EXPECT_EQ(stack.size(), 1u) << "the top made no progress: the second region joins it";
    EXPECT_TRUE(stack.TopRegion().contains(QPoint(25, 5)));
    stack.ClipToSize(5, 5);
    EXPECT_EQ(stack.TopRegion().boundingRect(), QRect(0, 0, 5, 5));
    stack.ClipToSize(0, 0);
    EXPECT_TRUE(stack.empty());
}

TEST(DrawRegionStackTest, ResumedPassContinuesWhereItStopped) {
    DrawRegionStack stack;
    stack.AddRegion(QRegion(0, 0, 10, 10));
    Pass first{stack, {}, 9};
    EXPECT_TRUE(first.Run());
    Pass second{stack, {}, 1000};
    EXPECT_FALSE(second.Run());
    std::vector<std::pair<UInt32, UInt32>> all = first.drawn;
    all.insert(all.end(), second.drawn.begin(), second.drawn.end());
    ASSERT_EQ(all.size(), 20u) << "every element once";
    for (UInt32 i = 0; i < 20; ++i)
        EXPECT_EQ(all[i], std::make_pair(i / 4, i % 4));
}

TEST(DrawRegionStackTest, NewRegionDuringPassDrawsUpToTheInterruption) {
    DrawRegionStack stack;
    stack.AddRegion(QRegion(0, 0, 10, 10));
    Pass first{stack, {}, 13}; // stops inside object 3, before its element 1
    EXPECT_TRUE(first.Run());
    // The top region now has progress, so the new one cannot join it without missing the 13
    // elements already drawn. It gets an entry of its own.
    stack.AddRegion(QRegion(50, 0, 10, 10));
    ASSERT_EQ(stack.size(), 2u);

    Pass upper{stack, {}, 1000};
    // The budget of 1000 is not used up: true comes from reaching the position where the pass
    // below stopped.
    EXPECT_TRUE(upper.Run());
    EXPECT_TRUE(stack.DidBreak()) << "the new region is complete up to where the pass below stopped";
    ASSERT_EQ(upper.drawn.size(), 13u);
    EXPECT_EQ(upper.drawn.back(), std::make_pair(3u, 0u));
    stack.PopRegion();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(stack.TopRegion().contains(QPoint(55, 5))) << "the region below took the new area too";

    // The 7 elements left of 20 are drawn for both areas at once, starting at the element where
    // the first pass stopped.
    Pass lower{stack, {}, 1000};
    EXPECT_FALSE(lower.Run());
    ASSERT_EQ(lower.drawn.size(), 7u);
    EXPECT_EQ(lower.drawn.front(), std::make_pair(3u, 1u));
}

TEST(DrawRegionStackTest, ScrollMovesPendingRegionsAndCounterWithoutOwnerNeverStops) {
    DrawRegionStack stack;
    stack.AddRegion(QRegion(10, 10, 10, 10));
    stack.Scroll(QRect(0, 0, 100, 100), QRegion(0, 0, 100, 100), 5, 0);
    EXPECT_EQ(stack.TopRegion().boundingRect(), QRect(15, 10, 10, 10));
    // The region starts at x 15 after the first scroll, so this one moves it to -185, wholly
    // outside the view.
    stack.Scroll(QRect(0, 0, 100, 100), QRegion(0, 0, 100, 100), -200, 0);
    EXPECT_TRUE(stack.empty()) << "a region scrolled out of view is gone";

    // Without a stack there is nowhere to keep a position, so the counter only counts and needs no
    // Close.
    ResumableCounter plain(nullptr);
    for (int i = 0; i < 1000; ++i, ++plain)
        ASSERT_FALSE(plain.MustBreak());
    EXPECT_EQ(plain.Value(), 1000u);
}

} // namespace
} // namespace kel
