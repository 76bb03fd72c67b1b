// A processor fault jumps past the frames between it and the exported call that catches it, and their destructors do
// not run: what they held stays allocated. The leak checker of the sanitizer build is told so while such a call runs.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kel::test {

/// While it lives, memory that this thread allocates is not reported as leaked.
class FramesThatAFaultJumpsPast {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler m_Disabler;
#else
public:
    FramesThatAFaultJumpsPast() {} // a scope of its own, which says nothing to a build without the leak checker
#endif
};

} // namespace kel::test
