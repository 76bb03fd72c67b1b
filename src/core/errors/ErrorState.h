// The calling thread's counts of errors being made, which a jump past the frames that made them must set back.
#pragma once

namespace kel {

struct ErrorCounts {
    unsigned construction;
    unsigned contextDump;
};

ErrorCounts GetErrorCounts();
/// Touches plain thread-local words only, so that a signal handler may call it.
void SetErrorCounts(const ErrorCounts& counts) noexcept;

} // namespace kel
