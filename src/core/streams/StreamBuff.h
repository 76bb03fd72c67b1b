// The two byte interfaces that every text, markup and object stream reads from or writes to.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>

namespace kel {

using streamsize_t = std::uint64_t; ///< byte sizes and stream positions are 64-bit

class InpStreamBuff {
public:
    virtual ~InpStreamBuff() = default;
    /// Delivers exactly n bytes into dst; positions past the end of the source deliver the byte 0xFF, which text
    /// readers take as the end and on which binary streams raise a read error.
    virtual void ReadBytes(char* dst, streamsize_t n) const = 0;
    /// Bytes consumed since the buffer was made.
    virtual streamsize_t CurrPos() const = 0;
    virtual bool AtEnd() const = 0;
    /// The name of the file behind the buffer; empty for memory.
    virtual WeakStr FileName() const { return WeakStr(); }
};

class OutStreamBuff {
public:
    virtual ~OutStreamBuff() = default;
    virtual void WriteBytes(const char* src, streamsize_t n) = 0;
    /// Bytes accepted since the buffer was made.
    virtual streamsize_t CurrPos() const = 0;
    virtual WeakStr FileName() const { return WeakStr(); }
};

} // namespace kel
