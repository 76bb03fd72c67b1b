// The search under the shortest-path, zone and grid-distance operators: a binary min-heap of (node, impedance)
// entries with lazy deletion, over a distance array that the caller owns, and a compact adjacency array.
//
// What a caller may rely on:
// - A node that no insertion reaches keeps the value the caller filled in (the largest finite value of T).
// - An insertion is taken only when it is below the cut-off and strictly below the node's current value, so of
//   equal paths the one inserted first stays. The heap has no secondary key; its steps decide among equal
//   entries and are kept as they are.
// - Link impedances must not be negative (the operators refuse them); start impedances may be.
// - Int32 sums are formed in 64 bits: a sum at or above the cut-off is not reached instead of wrapping.
#pragma once

#include "core/values/ValueTraits.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace kel::network {

constexpr std::uint32_t c_NoLink = 0xFFFFFFFF;

template <typename T>
constexpr T Unreached() {
    return std::numeric_limits<T>::max();
}

/// Sums of impedances: wide enough that adding two values of T cannot wrap.
template <typename T>
using sum_t = std::conditional_t<std::is_integral_v<T>, std::int64_t, T>;

/// One step out of a node: the node it leads to, the link and its impedance.
template <typename T>
struct Step {
    std::uint32_t target;
    std::uint32_t link;
    T impedance;
};

/// For each node the steps that leave it: forward over the links that start there, in descending link order,
/// then, when both ways are allowed, backward over the links that end there, again descending.
template <typename T>
struct Adjacency {
    std::vector<std::uint32_t> first; ///< node count + 1 offsets into steps
    std::vector<Step<T>> steps;

    std::span<const Step<T>> From(std::uint32_t node) const {
        return {steps.data() + first[node], steps.data() + first[node + 1]};
    }
};

/// Builds the adjacency of links between positions below nodeCount; a link with an end at or beyond it leads
/// nowhere from there (and its other end is never reached through it).
template <typename T>
Adjacency<T> BuildAdjacency(std::span<const std::uint32_t> from, std::span<const std::uint32_t> to,
                            std::span<const T> impedance, std::uint32_t nodeCount, bool bothWays) {
    Adjacency<T> adj;
    adj.first.assign(std::size_t(nodeCount) + 1, 0);
    const std::uint32_t links = std::uint32_t(from.size());
    for (std::uint32_t l = 0; l != links; ++l) {
        if (from[l] < nodeCount)
            ++adj.first[from[l] + 1];
        if (bothWays && to[l] < nodeCount)
            ++adj.first[to[l] + 1];
    }
    for (std::uint32_t n = 0; n != nodeCount; ++n)
        adj.first[n + 1] += adj.first[n];
    adj.steps.resize(adj.first[nodeCount]);
    std::vector<std::uint32_t> next(adj.first.begin(), adj.first.end() - 1);
    for (std::uint32_t l = links; l-- != 0;)
        if (from[l] < nodeCount)
            adj.steps[next[from[l]]++] = {to[l], l, impedance[l]};
    if (bothWays)
        for (std::uint32_t l = links; l-- != 0;)
            if (to[l] < nodeCount)
                adj.steps[next[to[l]]++] = {from[l], l, impedance[l]};
    return adj;
}

/// The search state over a distance array of T: insertion and settling.
template <typename T>
class DijkstraHeap {
public:
    using Sum = sum_t<T>;

    DijkstraHeap(std::span<T> distance, T cutoff) : m_Distance(distance), m_Cutoff(cutoff) {}

    void SetCutoff(T cutoff) { m_Cutoff = cutoff; }
    T Cutoff() const { return m_Cutoff; }

    /// Offers node n at impedance x; true when taken, after which distance[n] is x.
    bool Insert(std::uint32_t n, Sum x) {
        if (!(x < Sum(m_Cutoff)) || n >= m_Distance.size() || !(x < Sum(m_Distance[n])))
            return false;
        const T v = T(x);
        std::size_t hole = m_Heap.size();
        m_Heap.push_back({n, v});
        SiftUp(hole, Entry{n, v});
        m_Distance[n] = v;
        return true;
    }

    /// Settles the nodes in the order of their impedance; expand(n, d) is called once for each node whose
    /// impedance d is final, and may insert.
    template <typename Expand>
    void Settle(Expand&& expand) {
        while (!m_Heap.empty()) {
            const Entry top = PopRoot();
            if (top.d != m_Distance[top.node])
                continue; // improved since this entry was made
            expand(top.node, top.d);
        }
    }

    void Clear() { m_Heap.clear(); }

private:
    struct Entry {
        std::uint32_t node;
        T d;
    };

    void SiftUp(std::size_t hole, Entry e) {
        while (hole != 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(e.d < m_Heap[parent].d))
                break;
            m_Heap[hole] = m_Heap[parent];
            hole = parent;
        }
        m_Heap[hole] = e;
    }

    /// Removes the root: the hole walks down to a leaf along the smaller child (the right one of two equal), the
    /// last entry fills it and sifts up.
    Entry PopRoot() {
        const Entry root = m_Heap.front();
        const std::size_t size = m_Heap.size() - 1;
        if (size != 0) {
            const Entry last = m_Heap[size];
            std::size_t hole = 0;
            for (;;) {
                std::size_t child = 2 * hole + 2;
                if (child < size) {
                    if (m_Heap[child - 1].d < m_Heap[child].d)
                        --child;
                } else if (child == size)
                    --child;
                else
                    break;
                m_Heap[hole] = m_Heap[child];
                hole = child;
            }
            SiftUp(hole, last);
        }
        m_Heap.pop_back();
        return root;
    }

    std::span<T> m_Distance;
    T m_Cutoff;
    std::vector<Entry> m_Heap;
};

/// Least impedances from start nodes over an adjacency into distance (filled with Unreached by the caller);
/// onEnter(node, link) is told the link of every taken insertion through a link.
template <typename T, typename OnEnter>
void SearchFrom(DijkstraHeap<T>& heap, const Adjacency<T>& adj, OnEnter&& onEnter) {
    using Sum = sum_t<T>;
    heap.Settle([&](std::uint32_t n, T d) {
        const T cutoff = heap.Cutoff();
        for (const Step<T>& s : adj.From(n))
            if (s.impedance < cutoff && heap.Insert(s.target, Sum(d) + Sum(s.impedance)))
                onEnter(s.target, s.link);
    });
}

/// Groups points by zone (positions below nrZones), keeping their order within a zone: the points of zone z are
/// order[begin[z]] .. order[begin[z + 1] - 1].
inline void GroupByZone(std::span<const std::uint32_t> zone, std::uint32_t nrZones, std::vector<std::uint32_t>& begin,
                        std::vector<std::uint32_t>& order) {
    begin.assign(std::size_t(nrZones) + 1, 0);
    order.resize(zone.size());
    for (const std::uint32_t z : zone)
        ++begin[z + 1];
    for (std::uint32_t z = 0; z != nrZones; ++z)
        begin[z + 1] += begin[z];
    std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
    for (std::uint32_t p = 0; p != std::uint32_t(zone.size()); ++p)
        order[next[zone[p]]++] = p;
}

/// Origin and destination points of the zone searches, as positions; the origin points of zone z are
/// order[zoneBegin[z]] .. order[zoneBegin[z + 1] - 1].
template <typename T>
struct ZonePoints {
    std::span<const std::uint32_t> zoneBegin, order, originNode;
    std::span<const T> originImpedance;
    std::span<const std::uint32_t> destNode, destZone;
    std::span<const T> destImpedance;
};

/// The least impedance from one origin zone to each destination zone: one search from all of the zone's origin
/// points at once, over a distance buffer that only the nodes it touched are reset in afterwards. One object per
/// thread; it shares nothing but the read-only arrays.
template <typename T>
class ZoneSearch {
public:
    ZoneSearch(const Adjacency<T>& adj, const ZonePoints<T>& points)
        : m_Adj(adj), m_Points(points), m_Distance(adj.first.size() - 1, Unreached<T>()), m_Heap(m_Distance, T()) {}

    /// Fills row (one element per destination zone) with the least impedance below the cut-off from zone z, and
    /// with the cut-off where there is none. A destination on a node that the search did not reach is skipped.
    void Search(std::uint32_t z, T cutoff, std::span<T> row) {
        m_Heap.SetCutoff(cutoff);
        for (std::uint32_t i = m_Points.zoneBegin[z]; i != m_Points.zoneBegin[z + 1]; ++i) {
            const std::uint32_t p = m_Points.order[i];
            Insert(m_Points.originNode[p], sum_t<T>(m_Points.originImpedance[p]));
        }
        m_Heap.Settle([&](std::uint32_t n, T d) {
            for (const Step<T>& s : m_Adj.From(n))
                if (s.impedance < cutoff)
                    Insert(s.target, sum_t<T>(d) + sum_t<T>(s.impedance));
        });
        std::fill(row.begin(), row.end(), cutoff);
        for (std::size_t q = 0; q != m_Points.destNode.size(); ++q) {
            const T d = m_Distance[m_Points.destNode[q]];
            if (d == Unreached<T>())
                continue;
            const sum_t<T> f = sum_t<T>(d) + sum_t<T>(m_Points.destImpedance[q]);
            T& best = row[m_Points.destZone[q]];
            if (f < sum_t<T>(cutoff) && f < sum_t<T>(best))
                best = T(f);
        }
        for (const std::uint32_t n : m_Touched)
            m_Distance[n] = Unreached<T>();
        m_Touched.clear();
    }

private:
    void Insert(std::uint32_t n, sum_t<T> x) {
        const bool fresh = n < m_Distance.size() && m_Distance[n] == Unreached<T>();
        if (m_Heap.Insert(n, x) && fresh)
            m_Touched.push_back(n);
    }

    const Adjacency<T>& m_Adj;
    const ZonePoints<T>& m_Points;
    std::vector<T> m_Distance;
    std::vector<std::uint32_t> m_Touched;
    DijkstraHeap<T> m_Heap;
};

} // namespace kel::network
