/*
 * Moves raw bytes between values and a stream buffer that the caller owns, and turns input that
 * ends early into a "Serialization" error. The buffers report no short read themselves, so the
 * reader compares positions before and after.
 */
#include "core/streams/BinaryStream.h"

#include "core/errors/KelException.h"

namespace kel {

BinaryOutStream::BinaryOutStream(OutStreamBuff* out) : m_Buff(out) {
    KEL_PRECONDITION(out);
}

BinaryInpStream::BinaryInpStream(InpStreamBuff* inp) : m_Buff(inp) {
    KEL_PRECONDITION(inp);
}

void BinaryInpStream::ReadBytes(char* dst, streamsize_t n) {
    // Reading nothing succeeds even at the end of the data.
    if (n == 0)
        return;
    streamsize_t start = m_Buff->CurrPos();
    if (m_Buff->AtEnd())
        throwErrorF("Serialization", "unexpected end of data in %s at position %d", m_Buff->FileName(), start);
    m_Buff->ReadBytes(dst, n);
    // The position advances only by bytes really delivered: 8 asked for with 3 left moves it by 3
    // and raises the error.
    if (m_Buff->CurrPos() - start != n)
        throwErrorF("Serialization", "unexpected end of data in %s at position %d", m_Buff->FileName(), start);
}

void BinaryInpStream::CheckCount(std::uint64_t count, std::uint64_t limit, const char* what) const {
    if (count > limit)
        throwErrorF("Serialization", "%s %d read from %s exceeds %d", what, count, m_Buff->FileName(), limit);
}

BinaryOutStream& operator<<(BinaryOutStream& out, WeakStr s) {
    out.Write<std::uint32_t>(s.ssize());
    out.WriteBytes(s.begin(), s.ssize());
    return out;
}

BinaryInpStream& operator>>(BinaryInpStream& inp, SharedStr& s) {
    auto n = inp.Read<std::uint32_t>();
    if (n == 0) {
        s = SharedStr();
        return inp;
    }
    // Reading in chunks keeps a damaged length from allocating more than the data holds.
    SharedStr result;
    constexpr std::uint32_t c_Chunk = 1 << 20;
    std::uint32_t done = 0;
    while (done < n) {
        std::uint32_t step = std::min(n - done, c_Chunk);
        result.resize(done + step);
        inp.ReadBytes(result.data() + done, step);
        done += step;
    }
    // The target is assigned only once all chunks are in, so a failed read leaves its old value.
    s = std::move(result);
    return inp;
}

} // namespace kel
