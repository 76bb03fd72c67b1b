// The forest that trace-back links make over the nodes of a network, its walks, and the connected parts of a
// network. All positions are 0-based; a position at or beyond the count joins nothing. The walks follow the
// parent links and need no stack, since paths can be millions of nodes long.
#pragma once

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace kel::network {

/// One record per node: parent, first child (the child attached last) and next sibling, c_None when absent.
class TraceBackForest {
public:
    static constexpr std::uint32_t c_None = 0xFFFFFFFF;

    /// Node i hangs below the other end of its trace-back link back[i] when that link ends in i and its other end
    /// is a node; a link that touches both ends (a loop) attaches i below itself.
    TraceBackForest(std::span<const std::uint32_t> first, std::span<const std::uint32_t> second,
                    std::span<const std::uint32_t> back)
        : m_Parent(back.size(), c_None), m_FirstChild(back.size(), c_None), m_NextSibling(back.size(), c_None) {
        const std::uint32_t nodes = std::uint32_t(back.size());
        const std::uint32_t links = std::uint32_t(first.size());
        for (std::uint32_t i = 0; i != nodes; ++i) {
            const std::uint32_t e = back[i];
            if (e >= links)
                continue;
            if (first[e] == i && second[e] < nodes)
                Attach(i, second[e]);
            if (second[e] == i && first[e] < nodes)
                Attach(i, first[e]);
        }
    }

    std::uint32_t Size() const { return std::uint32_t(m_Parent.size()); }
    std::uint32_t Parent(std::uint32_t n) const { return m_Parent[n]; }

    /// Calls f(node) for every node reachable from a root, each child before its parent.
    template <typename F>
    void PostOrder(F&& f) const {
        for (std::uint32_t root = 0; root != Size(); ++root) {
            if (m_Parent[root] != c_None)
                continue;
            std::uint32_t n = Leftmost(root);
            for (;;) {
                f(n);
                if (n == root)
                    break;
                n = m_NextSibling[n] != c_None ? Leftmost(m_NextSibling[n]) : m_Parent[n];
            }
        }
    }

    /// Calls f(node, root) for every node reachable from a root, each parent before its children.
    template <typename F>
    void PreOrder(F&& f) const {
        for (std::uint32_t root = 0; root != Size(); ++root) {
            if (m_Parent[root] != c_None)
                continue;
            std::uint32_t n = root;
            for (;;) {
                f(n, root);
                if (m_FirstChild[n] != c_None) {
                    n = m_FirstChild[n];
                    continue;
                }
                while (n != root && m_NextSibling[n] == c_None)
                    n = m_Parent[n];
                if (n == root)
                    break;
                n = m_NextSibling[n];
            }
        }
    }

private:
    void Attach(std::uint32_t child, std::uint32_t parent) {
        m_NextSibling[child] = m_FirstChild[parent];
        m_FirstChild[parent] = child;
        m_Parent[child] = parent;
    }
    std::uint32_t Leftmost(std::uint32_t n) const {
        while (m_FirstChild[n] != c_None)
            n = m_FirstChild[n];
        return n;
    }

    std::vector<std::uint32_t> m_Parent, m_FirstChild, m_NextSibling;
};

/// For every trace-back link, the total of the node values below it: link back[n] gets n's value plus the totals
/// of n's children. Sums are formed in T with its own arithmetic; result is filled with 0 by the caller. The
/// totals start from `total`, one value per node, which the walk consumes.
template <typename T>
void AccumulateAlongForest(const TraceBackForest& forest, std::span<const std::uint32_t> back, std::vector<T> total,
                           std::span<T> result) {
    forest.PostOrder([&](std::uint32_t n) {
        const std::uint32_t p = forest.Parent(n);
        if (p == TraceBackForest::c_None)
            return;
        const T v = total[n];
        result[back[n]] = v;
        if (v != T(0))
            total[p] = T(total[p] + v);
    });
}

/// For every node the root of its tree, c_None for nodes that no root reaches (rings and what hangs below).
inline std::vector<std::uint32_t> ServiceAreas(const TraceBackForest& forest) {
    std::vector<std::uint32_t> root(forest.Size(), TraceBackForest::c_None);
    forest.PreOrder([&](std::uint32_t n, std::uint32_t r) { root[n] = r; });
    return root;
}

/// The connected part of every node, parts numbered from 0 in the order of their lowest node; the number of parts
/// is the largest number plus one. Links with an end at or beyond the node count join nothing.
inline std::vector<std::uint32_t> ConnectedParts(std::span<const std::uint32_t> first,
                                                 std::span<const std::uint32_t> second, std::uint32_t nodes,
                                                 std::uint32_t& nrParts) {
    // Union-find whose representative is the lowest node of its set, so numbering in node order follows.
    std::vector<std::uint32_t> up(nodes);
    std::iota(up.begin(), up.end(), 0u);
    auto find = [&](std::uint32_t n) {
        while (up[n] != n) {
            up[n] = up[up[n]];
            n = up[n];
        }
        return n;
    };
    for (std::size_t e = 0; e != first.size(); ++e) {
        if (first[e] >= nodes || second[e] >= nodes)
            continue;
        const std::uint32_t a = find(first[e]);
        const std::uint32_t b = find(second[e]);
        if (a < b)
            up[b] = a;
        else if (b < a)
            up[a] = b;
    }
    std::vector<std::uint32_t> part(nodes);
    nrParts = 0;
    for (std::uint32_t n = 0; n != nodes; ++n)
        part[n] = up[n] == n ? nrParts++ : part[find(n)];
    return part;
}

} // namespace kel::network
