// Raw values, little-endian as in memory, over a byte buffer.
#pragma once

#include "core/streams/StreamBuff.h"

#include <type_traits>

namespace kel {

class BinaryOutStream {
public:
    explicit BinaryOutStream(OutStreamBuff* out);
    void WriteBytes(const char* src, streamsize_t n) { m_Buff->WriteBytes(src, n); }
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void Write(const T& value) { WriteBytes(reinterpret_cast<const char*>(&value), sizeof(T)); }
    OutStreamBuff& Buffer() const { return *m_Buff; }

private:
    OutStreamBuff* m_Buff;
};

class BinaryInpStream {
public:
    explicit BinaryInpStream(InpStreamBuff* inp);
    /// Reads exactly n bytes; a read past the end of the source raises a "Serialization" error.
    void ReadBytes(char* dst, streamsize_t n);
    template <typename T>
    requires std::is_trivially_copyable_v<T> T Read() {
        T value;
        ReadBytes(reinterpret_cast<char*>(&value), sizeof(T));
        return value;
    }
    /// Raises a "Serialization" error when a count read from the data cannot be right: more than `limit`.
    void CheckCount(std::uint64_t count, std::uint64_t limit, const char* what) const;
    InpStreamBuff& Buffer() const { return *m_Buff; }

private:
    InpStreamBuff* m_Buff;
};

template <typename T>
requires std::is_arithmetic_v<T> BinaryOutStream& operator<<(BinaryOutStream& out, T value) {
    out.Write(value);
    return out;
}
template <typename T>
requires std::is_arithmetic_v<T> BinaryInpStream& operator>>(BinaryInpStream& inp, T& value) {
    value = inp.Read<T>();
    return inp;
}

/// A string as its 32-bit length and characters; empty and undefined strings both as length 0.
BinaryOutStream& operator<<(BinaryOutStream& out, WeakStr s);
BinaryInpStream& operator>>(BinaryInpStream& inp, SharedStr& s);

} // namespace kel
