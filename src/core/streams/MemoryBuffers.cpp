/*
 * Copies bytes between a memory range and its callers, where a read past the end yields 0xFF bytes
 * and a write past the end raises.
 */
#include "core/streams/MemoryBuffers.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <cstring>

namespace kel {

MemoInpStreamBuff::MemoInpStreamBuff(const char* begin, const char* end, WeakStr fileName)
    : m_Begin(begin), m_End(end ? end : (begin ? begin + std::strlen(begin) : begin)), m_Cursor(begin),
      m_FileName(fileName) {}

void MemoInpStreamBuff::ReadBytes(char* dst, streamsize_t n) const {
    streamsize_t available = std::min<streamsize_t>(n, m_End - m_Cursor);
    if (available)
        std::memcpy(dst, m_Cursor, available);
    m_Cursor += available;
    // With 3 bytes left and n = 8, 3 are copied and 5 become 0xFF; the cursor then rests at the
    // end.
    std::memset(dst + available, 0xFF, n - available);
}

void MemoOutStreamBuff::WriteBytes(const char* src, streamsize_t n) {
    if (n > streamsize_t(m_End - m_Cursor))
        KelException::throwMsgF("Stream %s has exception '%s'", "MemoOutStreamBuff", "unexpected end of stream");
    if (n)
        std::memcpy(m_Cursor, src, n);
    m_Cursor += n;
}

} // namespace kel
