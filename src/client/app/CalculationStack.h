// The desktop calculates on its one GUI thread, from the idle loop and inside the slots of the windows. A thread's
// own stack holds chains of some five thousand rules; the program runs on a stack of its own, as large as the one
// on which kelcalc calculates, so that a model that calculates there calculates here too.
#pragma once

#include <cstddef>
#include <functional>

namespace kel {

/// The bytes of the stack on which the program runs.
inline constexpr std::size_t c_CalculationStackBytes = std::size_t{256} << 20;

/// Runs `work` on the calling thread, on a stack of `bytes` of its own (reserved, and used only as far as it is
/// needed), and raises again what `work` raised. Where the stack cannot be made, `work` runs on the thread's stack.
void RunOnCalculationStack(const std::function<void()>& work, std::size_t bytes = c_CalculationStackBytes);

} // namespace kel
