// The box search of the quad tree, its shrinking query and items added after the build.
#include "spatial/geometry/BoxQuadTree.h"
#include "core/values/SequenceArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kel;

namespace {

bool Meets(const ring::Box<double>& a, const ring::Box<double>& b) {
    return !(a.lower.first > b.upper.first || a.lower.second > b.upper.second || b.lower.first > a.upper.first ||
             b.lower.second > a.upper.second);
}

std::vector<std::uint32_t> Found(typename BoxQuadTree<double>::BoxSearch search) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = search.Next(); i != BoxQuadTree<double>::c_None; i = search.Next())
        found.push_back(i);
    return found;
}

/// `count` boxes whose lower corners lie in 0..100 and whose sides are up to `maxSize` long.
sequence_array<DPoint> RandomBoxes(std::mt19937& generator, SizeT count, double maxSize) {
    std::uniform_real_distribution<double> at(0, 100), size(0, maxSize);
    sequence_array<DPoint> boxes(count);
    for (SizeT i = 0; i < count; ++i) {
        const DPoint p(at(generator), at(generator));
        const DPoint corners[2] = {p, DPoint(p.first + size(generator), p.second + size(generator))};
        boxes[i].assign(corners, corners + 2);
    }
    return boxes;
}

} // namespace

TEST(BoxQuadTree, BoxSearchYieldsEveryMeetingItemOnce) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> at(0, 100), size(0, 8);
    BoxQuadTree<double> tree(RandomBoxes(generator, 300, 8));
    // Items added later, one of them outside the root's box.
    ring::Box<double> outside;
    outside.lower = DPoint(150, 150);
    outside.upper = DPoint(160, 160);
    const std::uint32_t late = tree.Add(outside);
    const std::uint32_t inner = tree.Add(BoxAround(DPoint(50, 50), 1.0, 1.0));
    for (int q = 0; q < 200; ++q) {
        const ring::Box<double> query =
            BoxAround(DPoint(at(generator) * 1.7, at(generator) * 1.7), size(generator) * 2, size(generator) * 2);
        std::vector<std::uint32_t> found = Found(typename BoxQuadTree<double>::BoxSearch(tree, query));
        std::sort(found.begin(), found.end());
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < tree.NrItems(); ++i)
            if (Meets(tree.ItemBox(i), query))
                expected.push_back(i);
        ASSERT_EQ(found, expected) << q;
    }
    EXPECT_EQ(Found(typename BoxQuadTree<double>::BoxSearch(tree, BoxAround(DPoint(155, 155), 1.0, 1.0))),
              (std::vector<std::uint32_t>{late}));
    const auto near = Found(typename BoxQuadTree<double>::BoxSearch(tree, BoxAround(DPoint(50, 50), 0.1, 0.1)));
    EXPECT_NE(std::find(near.begin(), near.end(), inner), near.end());
}

TEST(BoxQuadTree, AFrozenTreeYieldsItsItemsInTheOrderOfItsLists) {
    // Searches read the frozen copy of the lists when there is one, and must offer the items in the same order as
    // the lists, which decides the winner among equally near items.
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> at(0, 100), size(0, 3);
    BoxQuadTree<double> tree(RandomBoxes(generator, 400, 3));
    tree.Add(BoxAround(DPoint(30, 30), 2.0, 2.0)); // no longer frozen: the searches follow the links
    std::vector<ring::Box<double>> queries;
    std::vector<std::vector<std::uint32_t>> linked;
    for (int q = 0; q < 100; ++q) {
        queries.push_back(BoxAround(DPoint(at(generator), at(generator)), size(generator) * 5, size(generator) * 5));
        linked.push_back(Found(typename BoxQuadTree<double>::BoxSearch(tree, queries.back())));
    }
    tree.Freeze();
    for (std::size_t q = 0; q < queries.size(); ++q)
        ASSERT_EQ(Found(typename BoxQuadTree<double>::BoxSearch(tree, queries[q])), linked[q]) << q;
}

TEST(BoxQuadTree, AShrunkQueryYieldsOnlyWhatMeetsTheSmallerBox) {
    sequence_array<DPoint> boxes(8);
    for (SizeT i = 0; i < 8; ++i) {
        const DPoint corners[2] = {DPoint(i * 10.0, 0), DPoint(i * 10.0 + 1, 1)};
        boxes[i].assign(corners, corners + 2);
    }
    const BoxQuadTree<double> tree(boxes);
    ring::Box<double> all;
    all.lower = DPoint(-1, -1);
    all.upper = DPoint(100, 2);
    typename BoxQuadTree<double>::BoxSearch search(tree, all);
    std::vector<std::uint32_t> found{search.Next()};
    search.Shrink(BoxAround(DPoint(0.5, 0.5), 0.5, 0.5));
    for (std::uint32_t i = search.Next(); i != BoxQuadTree<double>::c_None; i = search.Next())
        found.push_back(i);
    // Whatever came first, nothing but box 0 meets the shrunk query afterwards.
    for (std::size_t k = 1; k < found.size(); ++k)
        EXPECT_EQ(found[k], 0u);
    EXPECT_LE(found.size(), 2u);
    // An empty tree ends at once.
    const sequence_array<DPoint> none(SizeT(0));
    const BoxQuadTree<double> empty(none);
    EXPECT_TRUE(Found(typename BoxQuadTree<double>::BoxSearch(empty, all)).empty());
}
