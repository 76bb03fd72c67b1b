// The argument results of the call being made that only this call reads: anonymous results whose controllers no one
// but the call's argument list holds. An operator that reads such a result tile by tile may give up each tile once
// it has read it, and the result's values after that; whoever asks for them later has them calculated again.
//
// What a caller may rely on:
// - The scope lives on the thread of the call; a nested call's scope hides the outer one while it lives.
// - Take hands the results to the first operator that asks, and to no other in the same scope.
#pragma once

#include <cstdint>
#include <span>

namespace kel {

class TreeItem;

class ConsumableArgs {
public:
    static constexpr std::uint32_t max_args = 4;

    /// Declares `items` (at most max_args, the rest ignored) as read by the call alone.
    explicit ConsumableArgs(std::span<const TreeItem* const> items);
    ~ConsumableArgs();
    ConsumableArgs(const ConsumableArgs&) = delete;
    ConsumableArgs& operator=(const ConsumableArgs&) = delete;

    /// Marks in `consumable` which of `args` the innermost scope declared, and whether any; the first call on a
    /// scope ends its declaration for any later one.
    static bool Take(std::span<const TreeItem* const> args, std::span<bool> consumable);

private:
    const TreeItem* m_Items[max_args] = {};
    std::uint32_t m_Count = 0;
    bool m_Taken = false;
    ConsumableArgs* m_Outer;
};

} // namespace kel
