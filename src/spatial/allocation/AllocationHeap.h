// The binary heaps of the allocation: its searches and queues keep their entries in plain vectors, and which of
// equal entries comes out first is part of the outcome, so the sifting is spelled out here.
#pragma once

#include <cstddef>
#include <vector>

namespace kel::allocation {

/// Puts the entry into the hole and moves it up while the parent ranks strictly below it.
template <typename T, typename Below>
void SiftUp(std::vector<T>& heap, std::size_t hole, const T& entry, Below below) {
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 2;
        if (!below(heap[parent], entry))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = entry;
}

template <typename T, typename Below>
void HeapPush(std::vector<T>& heap, const T& entry, Below below) {
    heap.push_back(entry);
    SiftUp(heap, heap.size() - 1, entry, below);
}

/// Removes the top: the hole at the root travels down along the higher-ranking child (the right one on a tie),
/// then the last entry fills it and moves up.
template <typename T, typename Below>
void HeapPop(std::vector<T>& heap, Below below) {
    const std::size_t len = heap.size() - 1;
    if (len == 0) {
        heap.pop_back();
        return;
    }
    const T last = heap[len];
    std::size_t hole = 0;
    std::size_t child = 0;
    while (child < (len - 1) / 2) {
        child = 2 * (child + 1);
        if (below(heap[child], heap[child - 1]))
            --child;
        heap[hole] = heap[child];
        hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
        child = 2 * (child + 1);
        heap[hole] = heap[child - 1];
        hole = child - 1;
    }
    SiftUp(heap, hole, last, below);
    heap.pop_back();
}

} // namespace kel::allocation
