/*
 * Checks windows that share one stack: each sees only the elements pushed through it, and its end
 * cuts the stack back to the size it had before. Windows nest by scope, and only the newest may
 * grow.
 */
#include "tree/calculation/operators/ArgSeq.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;

namespace {
std::vector<int> Elems(const SegmentedStackSequenceInVector<int>& window) {
    return {window.begin(), window.end()};
}
} // namespace

TEST(ArgSeq, NestedWindowsEachSeeTheirOwnSegment) {
    SegmentedStack<int> stack;
    {
        SegmentedStackSequenceInVector<int> outer(stack);
        outer.push_back(1);
        outer.push_back(2);
        {
            // The same stack as before: the window starts behind 1 and 2 and is empty though the
            // stack is not.
            SegmentedStackSequenceInVector<int> inner(outer.GetStack());
            EXPECT_TRUE(inner.empty());
            inner.push_back(3);
            {
                const int more[] = {4, 5, 6};
                // Filled at construction; the stack now holds 2 + 1 + 3 = 6 elements.
                SegmentedStackSequenceInVector<int> innermost(stack, more);
                EXPECT_EQ(Elems(innermost), (std::vector<int>{4, 5, 6}));
                EXPECT_EQ(Elems(inner), std::vector<int>{3});
                EXPECT_EQ(Elems(outer), (std::vector<int>{1, 2}));
                EXPECT_EQ(stack.size(), 6u);
                // Only the top window grows: a lower one would take the upper one's elements.
                EXPECT_NE(test::ErrorOf([&] { outer.push_back(9); }), "");
                EXPECT_EQ(stack.GetTop(), &innermost);
            }
            EXPECT_EQ(stack.GetTop(), &inner);
            // On top again, inner may grow, and 7 lands directly behind 3.
            inner.push_back(7);
            EXPECT_EQ(Elems(inner), (std::vector<int>{3, 7}));
        }
        EXPECT_EQ(stack.size(), 2u);
        outer.push_back(8);
        EXPECT_EQ(outer[2], 8);
        EXPECT_EQ(outer.AsSpan().size(), 3u);
    }
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(stack.GetTop(), nullptr);
}

TEST(ArgSeq, AWindowEndedByAnErrorTruncatesTheStack) {
    SegmentedStack<int> stack;
    SegmentedStackSequenceInVector<int> outer(stack);
    outer.push_back(1);
    try {
        SegmentedStackSequenceInVector<int> inner(stack);
        inner.push_back(2);
        // Unwinding destroys inner before the handler is entered, which takes its 2 off the stack.
        throwKelErrD("argument failed");
    } catch (const KelException&) {
    }
    EXPECT_EQ(Elems(outer), std::vector<int>{1});
    EXPECT_TRUE(outer.IsTop());
}
