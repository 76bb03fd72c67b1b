// A quad tree of boxes, one item per sequence of points. A node holds the items that straddle its centre or that
// arrived while it was a leaf of fewer than five; an item goes to the front of its node's list, so the lists run
// from the latest arrival back. A point search visits the leaf that holds the point and then its ancestors up to
// the root, each list from its front: that order decides which of several overlapping polygons is found first.
// A box search visits the items whose boxes meet a query box, a node's children (in order) before its own list,
// and lets the visitor shrink the query box as it goes, as nearest searches do.
#pragma once

#include "spatial/geometry/RingFunctions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kel {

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
            Widen(total, box);
        }
        m_Nodes.push_back(Node{total});
        for (std::uint32_t i = 0; i < std::uint32_t(m_Items.size()); ++i)
            Insert(i);
    }

    /// One item per box, in order.
    static BoxQuadTree FromBoxes(std::span<const Box> boxes) {
        BoxQuadTree tree;
        tree.m_Items.reserve(boxes.size());
        Box total;
        for (const Box& box : boxes) {
            tree.m_Items.push_back({box, c_None});
            Widen(total, box);
        }
        tree.m_Nodes.push_back(Node{total});
        for (std::uint32_t i = 0; i < std::uint32_t(tree.m_Items.size()); ++i)
            tree.Insert(i);
        return tree;
    }

    /// Files one more item and answers its number; its box should lie within the root box, as the pieces of an
    /// indexed arc do, else it stays high in the tree.
    std::uint32_t Add(const Box& box) {
        const std::uint32_t item = std::uint32_t(m_Items.size());
        m_Items.push_back({box, c_None});
        Insert(item);
        return item;
    }

    std::uint32_t NrItems() const { return std::uint32_t(m_Items.size()); }

    /// Calls visit(item) for every item whose box meets the query box (touching counts): the children of a node,
    /// in order, before the node's own list, each list from its front. visit may shrink the query box; later steps
    /// use the shrunk box.
    template <typename F>
    void ForEachMeeting(const Box& query, F&& visit) const {
        // An explicit stack of (node, next child to look at); the depth is bounded, so is the stack.
        std::array<std::pair<std::uint32_t, std::uint32_t>, c_MaxDepth + 2> stack;
        std::size_t top = 0;
        if (Meets(m_Nodes[0].box, query))
            stack[top++] = {0, 0};
        while (top != 0) {
            auto& [n, child] = stack[top - 1];
            const Node& node = m_Nodes[n];
            if (node.firstChild != c_None && child < 4) {
                const std::uint32_t c = node.firstChild + child++;
                if (Meets(m_Nodes[c].box, query))
                    stack[top++] = {c, 0};
                continue;
            }
            for (std::uint32_t i = node.head; i != c_None; i = m_Items[i].next)
                if (Meets(m_Items[i].box, query))
                    visit(i);
            --top;
        }
    }

    /// The squared distance from p to the farthest corner of the deepest node on p's way down that holds items
    /// (itself or below): every item of that node lies within it.
    double SearchBound(const Point<T>& p) const {
        std::uint32_t n = 0;
        while (m_Nodes[n].firstChild != c_None) {
            const Node& node = m_Nodes[n];
            const std::uint32_t c = node.firstChild + (p.first >= node.cx ? 2 : 0) + (p.second >= node.cy ? 1 : 0);
            if (m_Nodes[c].firstChild == c_None && m_Nodes[c].head == c_None)
                break;
            n = c;
        }
        const Box& b = m_Nodes[n].box;
        const double dF = std::max(T(b.upper.first - p.first), T(p.first - b.lower.first));
        const double dS = std::max(T(b.upper.second - p.second), T(p.second - b.lower.second));
        return dS * dS + dF * dF;
    }

    static bool Meets(const Box& b, const Box& q) {
        return !(q.lower.first > b.upper.first || q.lower.second > b.upper.second || b.lower.first > q.upper.first ||
                 b.lower.second > q.upper.second);
    }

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
        for (;; n = m_Nodes[n].parent) {
            for (std::uint32_t i = m_Nodes[n].head; i != c_None; i = m_Items[i].next) {
                const Box& b = m_Items[i].box;
                if (b.lower.first <= x && x <= b.upper.first && b.lower.second <= y && y <= b.upper.second && f(i))
                    return i;
            }
            if (n == 0)
                return c_None;
        }
    }

private:
    BoxQuadTree() = default;

    static void Widen(Box& total, const Box& box) {
        if (box.IsEmpty())
            return;
        total.lower.first = std::min(total.lower.first, box.lower.first);
        total.lower.second = std::min(total.lower.second, box.lower.second);
        total.upper.first = std::max(total.upper.first, box.upper.first);
        total.upper.second = std::max(total.upper.second, box.upper.second);
    }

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

    std::vector<Item> m_Items;
    std::vector<Node> m_Nodes;
};

} // namespace kel
