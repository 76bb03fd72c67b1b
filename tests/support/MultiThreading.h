// The process setting that lets tile loops run on several threads, switched for a test, and a check run once
// on one thread and once with threads.
#pragma once

#include "core/platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace kel::test {

/// Multi-threaded tile loops while it lives; the settings word as it was afterwards.
class MultiThreading {
public:
    explicit MultiThreading(bool on) : m_Old(ProcessSettings().GetStatusFlags()) {
        ProcessSettings().SetStatusFlags(on ? (m_Old | 0x100) : (m_Old & ~0x100u));
    }
    ~MultiThreading() { ProcessSettings().SetStatusFlags(m_Old); }
    MultiThreading(const MultiThreading&) = delete;
    MultiThreading& operator=(const MultiThreading&) = delete;

private:
    std::uint32_t m_Old;
};

/// Runs `check(threads)` serially first, then with threads, each traced as `label` followed by "serial" or
/// "threaded". A fatal failure of the serial run ends it there, as it would end a loop in the test itself.
template <typename Check>
void ForSerialAndThreaded(const std::string& label, Check&& check) {
    for (bool threads : {false, true}) {
        SCOPED_TRACE(label + (label.empty() ? "" : " ") + (threads ? "threaded" : "serial"));
        const MultiThreading mode(threads);
        check(threads);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

template <typename Check>
void ForSerialAndThreaded(Check&& check) {
    ForSerialAndThreaded(std::string(), std::forward<Check>(check));
}

} // namespace kel::test
