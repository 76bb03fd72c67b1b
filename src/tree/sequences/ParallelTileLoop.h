// The loop over the tiles of a domain: one after another on the calling thread, or at the same time on worker
// threads when multi-threading is on (bit 0x100 of the StatusFlags setting).
//
// What a caller may rely on:
// - body runs exactly once for each tile 0 .. n - 1 and the call returns after the last body has ended; no body
//   gets the id of the whole array.
// - With 0 tiles nothing runs; 1 tile runs on the calling thread whatever the setting; so do all tiles, in order,
//   when multi-threading is off. The setting is asked at every loop.
// - A failure ends the loop: serially at that tile, in parallel after the bodies already running have ended; the
//   first failure reaches the caller.
// - After a parallel loop the messages that workers left in the debug stream have been dispatched from the
//   calling thread.
// - A body may run on any thread and in any order: it locks its own tile, writes only what belongs to its tile
//   (or to a shared result under a lock), and reports only through the debug stream. Results that are kept per
//   tile (CollectPerTile) and combined in tile order do not depend on the number of threads.
#pragma once

#include "core/values/Shapes.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace kel {

using tile_id = std::uint32_t;

/// A non-owning reference to a callable that takes a tile id; valid for the duration of one call.
class TileBody {
public:
    // The constraint leaves copies of a TileBody to the copy constructor.
    template <typename F>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
    requires(!std::is_same_v<std::remove_cvref_t<F>, TileBody>) TileBody(F&& f)
        : m_Object(const_cast<void*>(static_cast<const void*>(&f))),
          m_Call([](void* object, tile_id t) { (*static_cast<std::remove_reference_t<F>*>(object))(t); }) {}
    void operator()(tile_id t) const { m_Call(m_Object, t); }

private:
    void* m_Object;
    void (*m_Call)(void*, tile_id);
};

void parallel_tileloop(tile_id n, TileBody body);

/// Starts, once and while multi-threading is on, every thread that parallel_tileloop may use, so that none has to
/// start amid a calculation: where memory is short by then, a worker of the pool that cannot start the next ends
/// the process instead of failing the loop. Loading a model and the first loop on many threads call it; answers
/// whether the threads run. Under contention for the pool some may be left to start later.
bool StartWorkerThreads() noexcept;

/// How many bodies of a parallel_tileloop may run at once: 1 when multi-threading is off. For loops that split
/// their work into as many parts as can run, where each part costs the same whatever its size.
tile_id ParallelBodyCount();

/// Runs f(t) for every tile by parallel_tileloop and answers the results in tile order.
template <typename F>
auto CollectPerTile(tile_id n, F&& f) {
    using R = std::invoke_result_t<F&, tile_id>;
    std::vector<R> results(n);
    parallel_tileloop(n, [&](tile_id t) { results[t] = f(t); });
    return results;
}

} // namespace kel
