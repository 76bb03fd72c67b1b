// The error of a system call that was refused.
#pragma once

#include "core/errors/KelException.h"

namespace kel {

/// What throwSystemError throws: a system call was refused, with the number that the system gave. It tells of the
/// state of the machine (no file handle or address space left, a file held or out of reach) rather than of what
/// a file holds, and the same call may succeed later.
class SystemError : public KelException {
public:
    SystemError(WeakStr message, int code) : KelException(message), m_Code(code) {}
    int GetCode() const { return m_Code; }

private:
    int m_Code;
};

} // namespace kel
