// A quad tree of boxes, one item per sequence of points. A node holds the items that straddle its centre or that
// arrived while it was a leaf of fewer than five; an item goes to the front of its node's list, so the lists run
// from the latest arrival back. A point search visits the leaf that holds the point and then its ancestors up to
// the root, each list from its front: that order decides which of several overlapping polygons is found first.
// A box search descends by the query's lower corner, then walks the later siblings that meet the query before
// going up, so it yields every meeting item once, children before their parents; its query may shrink as it goes.
// Items may be added after the build; one that lies outside the root's box stays in the root's list.
#pragma once

#include "spatial/geometry/RingFunctions.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kel {

/// The box from p - (halfWidth, halfHeight) to p + (halfWidth, halfHeight), ordered so that negative half sizes
/// still give a proper box.
template <typename T>
ring::Box<T> BoxAround(Point<T> p, T halfWidth, T halfHeight) {
    const Point<T> a(T(p.first - halfWidth), T(p.second - halfHeight));
    const Point<T> b(T(p.first + halfWidth), T(p.second + halfHeight));
    ring::Box<T> box;
    box.lower = Point<T>(std::min(a.first, b.first), std::min(a.second, b.second));
    box.upper = Point<T>(std::max(a.first, b.first), std::max(a.second, b.second));
    return box;
}

template <typename T>
class BoxQuadTree {
public:
    using Box = ring::Box<T>;
    static constexpr std::uint32_t c_None = 0xFFFFFFFF;
    /// Below this depth a node splits; deeper leaves take any number of items, so items that no split separates
    /// (empty boxes, equal points) cannot split the tree without end.
    static constexpr std::uint32_t c_MaxDepth = 32;

    /// One item per sequence, in order, with the sequence's bounding box.
    template <typename Sequences>
    explicit BoxQuadTree(const Sequences& sequences) {
        m_Items.reserve(sequences.size());
        Box total;
        for (const auto seq : sequences) {
            const Box box = ring::RingBox(std::span<const Point<T>>(seq.begin(), seq.size()));
            m_Items.push_back({box, c_None});
            if (!box.IsEmpty()) {
                total.lower.first = std::min(total.lower.first, box.lower.first);
                total.lower.second = std::min(total.lower.second, box.lower.second);
                total.upper.first = std::max(total.upper.first, box.upper.first);
                total.upper.second = std::max(total.upper.second, box.upper.second);
            }
        }
        m_Nodes.push_back(Node{total});
        for (std::uint32_t i = 0; i < std::uint32_t(m_Items.size()); ++i)
            Insert(i);
        Freeze();
    }

    /// Copies every node's list, in list order, into one array, which searches read instead of following the
    /// links. The build does this; after adding items, call it again to make searches fast again.
    void Freeze() {
        m_NodeStart.assign(m_Nodes.size() + 1, 0);
        m_Entries.clear();
        m_Entries.reserve(m_Items.size());
        for (std::size_t n = 0; n < m_Nodes.size(); ++n) {
            m_NodeStart[n] = std::uint32_t(m_Entries.size());
            for (std::uint32_t i = m_Nodes[n].head; i != c_None; i = m_Items[i].next)
                m_Entries.push_back({m_Items[i].box, i});
        }
        m_NodeStart[m_Nodes.size()] = std::uint32_t(m_Entries.size());
        m_Frozen = true;
    }

    /// Adds an item with the box after the build and answers its number, one past the last.
    std::uint32_t Add(const Box& box) {
        const std::uint32_t item = std::uint32_t(m_Items.size());
        m_Items.push_back({box, c_None});
        m_Frozen = false;
        const Box& root = m_Nodes[0].box;
        const bool within = !box.IsEmpty() && root.lower.first <= box.lower.first &&
                            root.lower.second <= box.lower.second && box.upper.first <= root.upper.first &&
                            box.upper.second <= root.upper.second;
        if (within)
            Insert(item);
        else
            Push(0, item);
        return item;
    }
    std::uint32_t NrItems() const { return std::uint32_t(m_Items.size()); }

    /// The squared distance from p to the farthest corner of the deepest node on p's way down that holds items
    /// (itself or below): every item of that node lies within it, so a nearest search may start from this bound.
    double SearchBound(const Point<T>& p) const {
        const Box& b = m_Nodes[BoundNode(p)].box;
        const double dF = std::max(T(b.upper.first - p.first), T(p.first - b.lower.first));
        const double dS = std::max(T(b.upper.second - p.second), T(p.second - b.lower.second));
        return dS * dS + dF * dF;
    }

    /// Calls f(item) for the items in the list of the node that gives SearchBound(p), in list order: items near p,
    /// whose distances may lower that bound before a search.
    template <typename F>
    void ForEachItemAtBound(const Point<T>& p, F&& f) const {
        const std::uint32_t n = BoundNode(p);
        if (m_Frozen)
            for (std::uint32_t k = m_NodeStart[n], end = m_NodeStart[n + 1]; k < end; ++k)
                f(m_Entries[k].item);
        else
            for (std::uint32_t i = m_Nodes[n].head; i != c_None; i = m_Items[i].next)
                f(i);
    }

    /// The items whose boxes meet a query box, bounds included, one at a time. The query may shrink between
    /// items; a search must not outlive its tree, nor run while items are added.
    class BoxSearch {
    public:
        BoxSearch(const BoxQuadTree& tree, const Box& query) : m_Tree(tree), m_Query(query) { Enter(Descend(0)); }

        /// The next item that meets the query, or c_None when there is none.
        std::uint32_t Next() {
            for (;;) {
                if (m_Tree.m_Frozen) {
                    // The frozen copy of the lists, in the same order, spares following a link per item.
                    while (m_Entry != m_EntryEnd) {
                        const Entry& entry = m_Tree.m_Entries[m_Entry++];
                        if (Meets(entry.box))
                            return entry.item;
                    }
                } else {
                    while (m_Item != c_None) {
                        const std::uint32_t item = m_Item;
                        m_Item = m_Tree.m_Items[item].next;
                        if (Meets(m_Tree.m_Items[item].box))
                            return item;
                    }
                }
                if (!NextNode())
                    return c_None;
            }
        }
        /// Further items must meet this box, which should lie within the current query.
        void Shrink(const Box& query) { m_Query = query; }

    private:
        bool Meets(const Box& b) const {
            return !(m_Query.lower.first > b.upper.first || m_Query.lower.second > b.upper.second ||
                     b.lower.first > m_Query.upper.first || b.lower.second > m_Query.upper.second);
        }
        std::uint32_t Descend(std::uint32_t n) const {
            const T x = m_Query.lower.first, y = m_Query.lower.second;
            while (m_Tree.m_Nodes[n].firstChild != c_None) {
                const Node& node = m_Tree.m_Nodes[n];
                n = node.firstChild + (x >= node.cx ? 2 : 0) + (y >= node.cy ? 1 : 0);
            }
            return n;
        }
        /// Moves to the next node in post-order among those that can hold a meeting item; false at the end.
        bool NextNode() {
            if (m_Node == c_None || m_Node == 0) {
                m_Node = c_None;
                return false;
            }
            const std::uint32_t parent = m_Tree.m_Nodes[m_Node].parent;
            const std::uint32_t first = m_Tree.m_Nodes[parent].firstChild;
            for (std::uint32_t sibling = m_Node + 1; sibling < first + 4; ++sibling)
                if (Meets(m_Tree.m_Nodes[sibling].box)) {
                    Enter(Descend(sibling));
                    return true;
                }
            Enter(parent);
            return true;
        }

        /// Makes n the current node, at the front of its list.
        void Enter(std::uint32_t n) {
            m_Node = n;
            if (m_Tree.m_Frozen) {
                m_Entry = m_Tree.m_NodeStart[n];
                m_EntryEnd = m_Tree.m_NodeStart[n + 1];
            } else
                m_Item = m_Tree.m_Nodes[n].head;
        }

        const BoxQuadTree& m_Tree;
        Box m_Query;
        std::uint32_t m_Node = 0;
        std::uint32_t m_Item = c_None;
        std::uint32_t m_Entry = 0;
        std::uint32_t m_EntryEnd = 0;
    };

    /// The union of all boxes.
    const Box& RootBox() const { return m_Nodes[0].box; }
    const Box& ItemBox(std::uint32_t item) const { return m_Items[item].box; }

    /// Calls f(item) for every item whose box holds (x, y), bounds included, in the search order, until f returns
    /// true; returns that item or c_None.
    template <typename F>
    std::uint32_t FindAt(T x, T y, F&& f) const {
        std::uint32_t n = 0;
        while (m_Nodes[n].firstChild != c_None) {
            const Node& node = m_Nodes[n];
            n = node.firstChild + (x >= node.cx ? 2 : 0) + (y >= node.cy ? 1 : 0);
        }
        auto holds = [x, y](const Box& b) {
            return b.lower.first <= x && x <= b.upper.first && b.lower.second <= y && y <= b.upper.second;
        };
        for (;; n = m_Nodes[n].parent) {
            if (m_Frozen) {
                for (std::uint32_t k = m_NodeStart[n], end = m_NodeStart[n + 1]; k < end; ++k)
                    if (holds(m_Entries[k].box) && f(m_Entries[k].item))
                        return m_Entries[k].item;
            } else {
                for (std::uint32_t i = m_Nodes[n].head; i != c_None; i = m_Items[i].next)
                    if (holds(m_Items[i].box) && f(i))
                        return i;
            }
            if (n == 0)
                return c_None;
        }
    }

private:
    struct Item {
        Box box;
        std::uint32_t next;
    };
    struct Node {
        Box box;
        T cx = T((box.lower.first + box.upper.first) / 2);
        T cy = T((box.lower.second + box.upper.second) / 2);
        std::uint32_t parent = c_None;
        std::uint32_t firstChild = c_None;
        std::uint32_t head = c_None;
        std::uint32_t count = 0;
        std::uint32_t depth = 0;
    };

    /// The deepest node on p's way down that holds items, itself or below.
    std::uint32_t BoundNode(const Point<T>& p) const {
        std::uint32_t n = 0;
        while (m_Nodes[n].firstChild != c_None) {
            const Node& node = m_Nodes[n];
            const std::uint32_t c = node.firstChild + (p.first >= node.cx ? 2 : 0) + (p.second >= node.cy ? 1 : 0);
            if (m_Nodes[c].firstChild == c_None && m_Nodes[c].head == c_None)
                break;
            n = c;
        }
        return n;
    }

    /// The child of a split node that holds the box whole, or c_None when the box straddles the centre.
    std::uint32_t ChildOf(const Node& node, const Box& b) const {
        std::uint32_t c;
        if (b.lower.first >= node.cx)
            c = 2;
        else if (b.upper.first >= node.cx)
            return c_None;
        else
            c = 0;
        if (b.lower.second >= node.cy)
            return node.firstChild + c + 1;
        if (b.upper.second >= node.cy)
            return c_None;
        return node.firstChild + c;
    }

    void Push(std::uint32_t n, std::uint32_t item) {
        m_Items[item].next = m_Nodes[n].head;
        m_Nodes[n].head = item;
        ++m_Nodes[n].count;
    }

    void Split(std::uint32_t n) {
        const Node node = m_Nodes[n];
        const std::uint32_t first = std::uint32_t(m_Nodes.size());
        const T x0 = node.box.lower.first, y0 = node.box.lower.second;
        const T x1 = node.box.upper.first, y1 = node.box.upper.second;
        const Point<T> corners[4][2] = {{{x0, y0}, {node.cx, node.cy}},
                                        {{x0, node.cy}, {node.cx, y1}},
                                        {{node.cx, y0}, {x1, node.cy}},
                                        {{node.cx, node.cy}, {x1, y1}}};
        for (const auto& c : corners) {
            Box b;
            b.lower = Point<T>(std::min(c[0].first, c[1].first), std::min(c[0].second, c[1].second));
            b.upper = Point<T>(std::max(c[0].first, c[1].first), std::max(c[0].second, c[1].second));
            Node child{b};
            child.parent = n;
            child.depth = node.depth + 1;
            m_Nodes.push_back(child);
        }
        m_Nodes[n].firstChild = first;
        std::uint32_t list = m_Nodes[n].head;
        m_Nodes[n].head = c_None;
        m_Nodes[n].count = 0;
        while (list != c_None) {
            const std::uint32_t item = list;
            list = m_Items[item].next;
            const std::uint32_t child = ChildOf(m_Nodes[n], m_Items[item].box);
            Push(child == c_None ? n : child, item);
        }
    }

    void Insert(std::uint32_t item) {
        const Box& b = m_Items[item].box;
        std::uint32_t n = 0;
        for (;;) {
            if (m_Nodes[n].firstChild == c_None) {
                if (m_Nodes[n].count < 4 || m_Nodes[n].depth >= c_MaxDepth)
                    break;
                Split(n);
            }
            const std::uint32_t child = ChildOf(m_Nodes[n], b);
            if (child == c_None)
                break;
            n = child;
        }
        Push(n, item);
    }

    struct Entry {
        Box box;
        std::uint32_t item;
    };

    std::vector<Item> m_Items;
    std::vector<Node> m_Nodes;
    // The frozen lists: node n's items are m_Entries[m_NodeStart[n] .. m_NodeStart[n + 1]).
    std::vector<std::uint32_t> m_NodeStart;
    std::vector<Entry> m_Entries;
    bool m_Frozen = false;
};

} // namespace kel
