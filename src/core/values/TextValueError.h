// The error of a text that does not read as a value, with the place where it goes wrong.
#pragma once

#include "core/errors/KelException.h"

#include <cstddef>

namespace kel {

/// A text that does not read as a value: the reader's error, and how many characters of the text were read before
/// the place where it goes wrong, so that a script can show that place.
class TextValueError : public KelException {
public:
    TextValueError(const KelException& cause, std::size_t offset) : KelException(cause), m_Offset(offset) {}
    std::size_t Offset() const { return m_Offset; }

private:
    std::size_t m_Offset;
};

} // namespace kel
