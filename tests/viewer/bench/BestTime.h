// The best of several timings of the same work.
#pragma once

#include <algorithm>
#include <chrono>

namespace kel::test {

template <typename F>
double BestMilliseconds(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace kel::test
