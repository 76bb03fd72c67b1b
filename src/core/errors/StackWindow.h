// Code that runs on a stack of its own making tells the stack check where that stack is.
#pragma once

#include "core/errors/KelException.h"

#include <cstddef>

namespace kel {

/// Makes the stack of `size` bytes from `low` the calling thread's stack for CheckStackSpace while it lives.
class StackWindowScope {
public:
    StackWindowScope(void* low, std::size_t size);
    ~StackWindowScope();
    StackWindowScope(const StackWindowScope&) = delete;
    StackWindowScope& operator=(const StackWindowScope&) = delete;

private:
    detail::StackWindow m_Previous;
};

} // namespace kel
