// Small helpers shared by the Lisp sources: a spin lock for the intern tables and the pool that expression objects
// come from.
#pragma once

#include "core/platform/SpinLock.h"

#include <atomic>
#include <cstddef>

namespace kel::lisp_detail {

using kel::SpinLock;

/// The room of the largest expression object that the pool hands out.
inline constexpr std::size_t c_PooledObjectSize = 40;

/// Room for one expression object of at most c_PooledObjectSize bytes. Parses, substitutions and rewrites make and
/// drop hundreds of thousands of small objects, where a general allocator spends more on each than the intern
/// table does; the pool hands out blocks of one size from large chunks and keeps freed blocks for reuse. Any
/// thread may take and give back blocks. Chunks stay for the rest of the process: so the pool needs no
/// destructor, and objects that outlive every table at exit still have their room.
void* AllocatePooled();
void FreePooled(void* block) noexcept;

} // namespace kel::lisp_detail
