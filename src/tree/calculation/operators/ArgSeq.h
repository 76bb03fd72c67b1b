// The arguments of an operator call: a window on one shared vector that nested calls use as a stack.
#pragma once

#include "core/errors/KelException.h"

#include <cstddef>
#include <span>
#include <vector>

namespace kel {

class TreeItem;

template <typename T>
class SegmentedStackSequenceInVector;

/// The shared vector under a stack of windows. A call pushes a window, appends its arguments and pops the window
/// when it ends, so nested calls share one allocation, which stops growing once it has the deepest nesting's size.
template <typename T>
class SegmentedStack {
public:
    SegmentedStack() = default;
    SegmentedStack(const SegmentedStack&) = delete;
    SegmentedStack& operator=(const SegmentedStack&) = delete;

    /// The number of elements in all windows.
    std::size_t size() const { return m_Elems.size(); }
    const SegmentedStackSequenceInVector<T>* GetTop() const { return m_Top; }

private:
    friend class SegmentedStackSequenceInVector<T>;
    std::vector<T> m_Elems;
    const SegmentedStackSequenceInVector<T>* m_Top = nullptr;
};

/// One window of a SegmentedStack: the elements from its start to the start of the window above it, or to the end
/// of the vector while it is the top. Windows live on the stack of the calling thread and end in reverse order of
/// their making; the vector is truncated back to the window's start when it ends, on every path.
template <typename T>
class SegmentedStackSequenceInVector {
public:
    /// Pushes an empty window on top of the stack.
    explicit SegmentedStackSequenceInVector(SegmentedStack<T>& stack)
        : m_Stack(&stack), m_Start(stack.m_Elems.size()), m_Below(stack.m_Top) {
        stack.m_Top = this;
    }
    /// Pushes a window holding the elements.
    SegmentedStackSequenceInVector(SegmentedStack<T>& stack, std::span<const T> elems)
        : SegmentedStackSequenceInVector(stack) {
        stack.m_Elems.insert(stack.m_Elems.end(), elems.begin(), elems.end());
    }
    ~SegmentedStackSequenceInVector() {
        m_Stack->m_Top = m_Below;
        m_Stack->m_Elems.erase(m_Stack->m_Elems.begin() + m_Start, m_Stack->m_Elems.end());
    }
    SegmentedStackSequenceInVector(const SegmentedStackSequenceInVector&) = delete;
    SegmentedStackSequenceInVector& operator=(const SegmentedStackSequenceInVector&) = delete;

    /// Appends to the window; only the top window grows, so that no other window's elements move into it.
    void push_back(const T& elem) {
        KEL_PRECONDITION(IsTop());
        m_Stack->m_Elems.push_back(elem);
    }

    bool IsTop() const { return m_Stack->m_Top == this; }
    std::size_t size() const { return End() - m_Start; }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return m_Stack->m_Elems[m_Start + i]; }
    /// Valid until an element is appended to the stack.
    const T* begin() const { return m_Stack->m_Elems.data() + m_Start; }
    const T* end() const { return begin() + size(); }
    std::span<const T> AsSpan() const { return {begin(), size()}; }
    /// The shared vector, on which a nested call pushes its own window.
    SegmentedStack<T>& GetStack() const { return *m_Stack; }

private:
    std::size_t End() const {
        if (IsTop())
            return m_Stack->m_Elems.size();
        const SegmentedStackSequenceInVector* above = m_Stack->m_Top;
        while (above->m_Below != this)
            above = above->m_Below;
        return above->m_Start;
    }

    SegmentedStack<T>* m_Stack;
    std::size_t m_Start;
    const SegmentedStackSequenceInVector* m_Below;
};

/// The argument items of one operator call.
using ArgSeqType = SegmentedStackSequenceInVector<const TreeItem*>;
using ArgStack = SegmentedStack<const TreeItem*>;

} // namespace kel
