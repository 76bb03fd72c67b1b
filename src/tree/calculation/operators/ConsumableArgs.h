// The argument results of the call being made that only this call reads: anonymous results whose controllers no one
// but the call's argument list holds. An operator that reads such a result tile by tile may give up each tile once
// it has read it, and the result's values after that; whoever asks for them later has them calculated again.
//
// Such a result may also come with its tiles still to be computed (PendingTiles): an operator that computes each
// result tile from the same tile of its arguments may, when its caller asks for it, make and commit its result
// without values and compute a tile only when the one reader of the result asks for it. A tile then goes from the
// producer to the reader while it is still in the processor's caches, and no more than a few tiles of it exist at
// once.
//
// What a caller may rely on:
// - The scopes live on the thread of the call; a nested call's scope hides the outer one while it lives.
// - Take hands the results, with their pending tiles, to the first operator that asks, and to no other in the
//   same scope.
// - Pending tiles that no one computed are never read: dropping them unfinished gives up the result's values, so
//   that a later reader has them calculated again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace kel {

class DataController;
class TreeItem;

/// The tiles of a committed result that are still to be computed. Whoever holds it computes every tile that is read
/// before reading it, all at once, by tile, or by runs of elements of a tile and then the tile's end, and then calls
/// Finish.
class PendingTiles {
public:
    virtual ~PendingTiles() = default;
    /// Computes tile t, and no other; runs on any thread, for different tiles at once.
    virtual void CalcTile(std::uint32_t t) = 0;
    /// Whether CalcBlock may be used.
    virtual bool CanCalcBlocks() const = 0;
    /// Computes the elements [first, first + count) of tile t (first a multiple of 32); runs on any thread, for
    /// different runs at once. Each run is computed once; EndTile(t) follows the last run of tile t.
    virtual void CalcBlock(std::uint32_t t, std::uint32_t first, std::uint32_t count) = 0;
    /// Tile t has been computed by runs: what it read and only it needed may go.
    virtual void EndTile(std::uint32_t t) = 0;
    /// Computes every tile, as the producer would have done at once.
    virtual void CalcAll() = 0;
    /// Lets go of what the computation held (the arguments' locks), once the tiles that are read were computed.
    virtual void Finish() = 0;
    /// Computes every tile and finishes: for a reader that reads the values as they stand.
    void CalcWhole() {
        CalcAll();
        Finish();
    }
};

/// Asks the controller being calculated on this thread, while the request lives, to leave the tiles of its result
/// pending; a nested request hides this one while it lives.
class PendingTilesRequest {
public:
    explicit PendingTilesRequest(const DataController* producer);
    ~PendingTilesRequest();
    PendingTilesRequest(const PendingTilesRequest&) = delete;
    PendingTilesRequest& operator=(const PendingTilesRequest&) = delete;

    /// The producer's pending tiles, when it left them so; null when it computed its values.
    std::unique_ptr<PendingTiles> Take() { return std::move(m_Pending); }

private:
    friend class ConsumableArgs;
    const DataController* m_Producer;
    std::unique_ptr<PendingTiles> m_Pending;
    PendingTilesRequest* m_Outer;
};

class ConsumableArgs;

namespace consumable_detail {
/// The innermost scope and request of a thread.
struct Innermost {
    ConsumableArgs* scope = nullptr;
    PendingTilesRequest* request = nullptr;
};
/// The slots of each thread. Every operator call asks for them, so they are in static TLS, which is found at a
/// fixed offset from the thread pointer.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit Innermost t_Innermost;
/// The calling thread's slots.
inline Innermost& ThreadInnermost() {
    return t_Innermost;
}
} // namespace consumable_detail

class ConsumableArgs {
public:
    static constexpr std::uint32_t max_args = 4;

    /// Declares `items` (at most max_args, the rest ignored) as read by the call alone; `pending[i]`, when given,
    /// holds the pending tiles of items[i] until an operator takes them, and outlives the scope. When `producer` is
    /// given, the call may answer the innermost request that it leave its own tiles pending, if that request is
    /// for `producer` and still unanswered.
    /// Inline, as every operator call makes one.
    ConsumableArgs(std::span<const TreeItem* const> items, std::span<std::unique_ptr<PendingTiles>> pending = {},
                   const DataController* producer = nullptr)
        : m_Pending(pending), m_Slots(&consumable_detail::ThreadInnermost()) {
        m_Outer = m_Slots->scope;
        m_Count = std::uint32_t(std::min<std::size_t>(items.size(), max_args));
        std::copy_n(items.begin(), m_Count, m_Items);
        if (PendingTilesRequest* request = m_Slots->request;
            producer && request && request->m_Producer == producer && !request->m_Pending)
            m_Request = request;
        m_Slots->scope = this;
    }
    ~ConsumableArgs() { m_Slots->scope = m_Outer; }
    ConsumableArgs(const ConsumableArgs&) = delete;
    ConsumableArgs& operator=(const ConsumableArgs&) = delete;

    /// Marks in `consumable` which of `args` the innermost scope declared, and whether any; the first call on a
    /// scope ends its declaration for any later one. The pending tiles of a declared argument move to
    /// `pending[i]` (when that is given), and the caller must compute them before it reads the argument.
    static bool Take(std::span<const TreeItem* const> args, std::span<bool> consumable,
                     std::span<std::unique_ptr<PendingTiles>> pending = {});
    /// Whether the innermost scope declares any result that Take has not yet handed out: a quick look before Take.
    static bool AnyDeclared();
    /// Whether the call of the innermost scope was asked to leave its tiles pending.
    static bool MayLeaveTilesPending();
    /// Hands the call's pending tiles to the caller that asked for them; only when MayLeaveTilesPending.
    static void LeaveTilesPending(std::unique_ptr<PendingTiles> pending);

private:
    /// The first m_Count are set.
    const TreeItem* m_Items[max_args];
    std::span<std::unique_ptr<PendingTiles>> m_Pending;
    std::uint32_t m_Count = 0;
    bool m_Taken = false;
    PendingTilesRequest* m_Request = nullptr;
    ConsumableArgs* m_Outer;
    /// The thread's slots, found once: each lookup of them is a call into the loader.
    consumable_detail::Innermost* m_Slots;
};

} // namespace kel
