/*
 * Byte streams over files, in two styles: block-buffered reading and writing through file calls,
 * and reading and writing through a mapped view. The readers fill what they cannot deliver with
 * 0xFF and move their position only by the real bytes, which is how a caller detects a short read.
 * The writers raise errors instead; the buffered one holds bytes back until its block is flushed
 * or closed, while the mapped one has a fixed length from the start.
 */
#include "core/streams/FileBuffers.h"

#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

constexpr std::size_t c_BlockSize = 1 << 16;
constexpr char c_TextEnd = 0x1A;

} // namespace

FileInpStreamBuff::FileInpStreamBuff(WeakStr fileName, SafeFileWriterArray*, bool asText)
    : m_FileName(fileName), m_AsText(asText) {
    SharedStr path = ConvertKelFileName(fileName);
    if (m_File.Open(path.c_str(), platform::FileAccess::Read, platform::OpenDisposition::OpenExisting) != 0)
        return; // a closed buffer: the caller asks IsOpen
    m_Block.reserve(c_BlockSize);
}

// Refills the block; false at the end of the source. Text mode turns CR LF into LF and stops at 0x1A.
bool FileInpStreamBuff::Fill() const {
    m_Block.clear();
    m_BlockPos = 0;
    // Loops because a text block may yield nothing yet: a lone CR is held back until the next byte
    // is known.
    while (m_Block.empty() && !m_SourceDone) {
        m_Raw.resize(c_BlockSize);
        std::size_t done = 0;
        if (int code = m_File.Read(m_Raw.data(), m_Raw.size(), done))
            throwSystemError(code, "FileInpStreamBuff(%s).Read", m_FileName);
        if (done == 0)
            m_SourceDone = true;
        if (!m_AsText) {
            m_Block.assign(m_Raw.begin(), m_Raw.begin() + std::ptrdiff_t(done));
            continue;
        }
        for (std::size_t i = 0; i != done; ++i) {
            char c = m_Raw[i];
            // The held CR outlives the raw block, so a CR LF split over two reads still becomes
            // one LF. CR CR LF gives CR LF: the second CR releases the first and is then held
            // itself.
            if (m_PendingCR) {
                m_PendingCR = false;
                if (c != '\n')
                    m_Block.push_back('\r');
            }
            if (c == c_TextEnd) {
                // Set here so that no later call reads on past the mark.
                m_SourceDone = true;
                break;
            }
            if (c == '\r')
                m_PendingCR = true;
            else
                m_Block.push_back(c);
        }
        // Reached when the source ends right after a CR: no byte follows that could release it, so
        // it is delivered as it is.
        if (m_SourceDone && m_PendingCR) {
            m_PendingCR = false;
            m_Block.push_back('\r');
        }
    }
    return !m_Block.empty();
}

void FileInpStreamBuff::ReadBytes(char* dst, streamsize_t n) const {
    while (n > 0 && m_File.IsOpen()) {
        if (m_BlockPos == m_Block.size() && !Fill())
            break;
        std::size_t step = std::min<streamsize_t>(n, m_Block.size() - m_BlockPos);
        std::memcpy(dst, m_Block.data() + m_BlockPos, step);
        m_BlockPos += step;
        // Counts delivered bytes, so in text mode it falls behind the file offset by one for each
        // CR LF.
        m_Pos += step;
        dst += step;
        n -= step;
    }
    if (n > 0) {
        m_RanShort = true;
        std::memset(dst, 0xFF, n);
    }
}

FileOutStreamBuff::FileOutStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, bool) : m_FileName(fileName) {
    // With writers the bytes go to the working file, which replaces the target only when the writers commit.
    SharedStr working = GetWorkingFileName(writers, fileName, FCM_CreateAlways);
    GetWritePermission(working);
    SharedStr path = ConvertKelFileName(working);
    // The error names the target that the caller knows, not the working file.
    if (int code = m_File.Open(path.c_str(), platform::FileAccess::Write, platform::OpenDisposition::CreateAlways))
        throwSystemError(code, "Cannot open '%s' for writing", fileName);
    m_Block.reserve(c_BlockSize);
}

FileOutStreamBuff::~FileOutStreamBuff() {
    try {
        Close();
    } catch (...) {
        // Reported when made; callers that must know close explicitly.
    }
}

void FileOutStreamBuff::Flush() {
    if (m_Block.empty())
        return;
    int code = m_File.Write(m_Block.data(), m_Block.size());
    // Cleared before the code is checked, so that bytes whose write failed are not written a
    // second time by a later flush or by Close.
    m_Block.clear();
    if (code)
        throwSystemError(code, "Cannot write to '%s'", m_FileName);
}

void FileOutStreamBuff::WriteBytes(const char* src, streamsize_t n) {
    if (!m_File.IsOpen())
        throwErrorF("FileSystem", "Cannot write to '%s': the file is closed", m_FileName);
    // Buffered bytes go out first to keep the order. With 60000 held, 10000 more flushes the 60000
    // and holds the 10000, while 70000 more is written straight after the flush.
    if (m_Block.size() + n > c_BlockSize) {
        Flush();
        if (n >= c_BlockSize) {
            if (int code = m_File.Write(src, n))
                throwSystemError(code, "Cannot write to '%s'", m_FileName);
            m_Pos += n;
            return;
        }
    }
    m_Block.insert(m_Block.end(), src, src + n);
    m_Pos += n;
}

void FileOutStreamBuff::Close() {
    if (!m_File.IsOpen())
        return;
    try {
        Flush();
    } catch (...) {
        // The file is closed even when the last flush fails, and the caller gets the flush error.
        m_File.Close();
        throw;
    }
    if (int code = m_File.Close())
        throwSystemError(code, "Cannot close '%s'", m_FileName);
}

MappedFileInpStreamBuff::MappedFileInpStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, bool mustExist)
    : m_FileName(fileName) {
    m_Handle.OpenForRead(fileName, writers, mustExist);
    if (!m_Handle.IsOpen())
        return;
    // An unknown size counts as length zero, so every read then gives only 0xFF.
    m_ViewLength = m_Handle.GetSize() == FileMapHandle::unknown_size ? 0 : m_Handle.GetSize();
    m_Handle.Map(false, fileName, writers);
    m_View = m_Handle.GetView();
    m_Cursor = m_View;
}

void MappedFileInpStreamBuff::ReadBytes(char* dst, streamsize_t n) const {
    // With 10 bytes mapped and the cursor at 8, a read of 5 copies 2, fills 3 with 0xFF and leaves
    // the cursor at 10.
    streamsize_t available = std::min<streamsize_t>(n, m_View + m_ViewLength - m_Cursor);
    if (available)
        std::memcpy(dst, m_Cursor, available);
    m_Cursor += available;
    std::memset(dst + available, 0xFF, n - available);
}

MappedFileOutStreamBuff::MappedFileOutStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, streamsize_t size,
                                                 bool keepContent, bool temporary)
    : m_FileName(fileName) {
    m_Handle.OpenRw(fileName, writers, size, keepContent, temporary);
    m_ViewLength = m_Handle.GetSize();
    // A length of zero is treated as a failure to open, so this stream cannot make an empty file.
    if (m_ViewLength == 0)
        throwKelErrF("MappedFileOutStream: Cannot open file %s for writing", fileName);
    m_Handle.Map(true, fileName, writers);
    m_Begin = m_Handle.GetView();
    m_Cursor = m_Begin;
}

void MappedFileOutStreamBuff::WriteBytes(const char* src, streamsize_t n) {
    if (!m_Handle.IsMapped())
        throwErrorF("FileSystem", "Cannot write to '%s': the file is closed", m_FileName);
    streamsize_t left = m_Begin + m_ViewLength - m_Cursor;
    // Checked before copying, so a write that does not fit changes neither the view nor the
    // cursor.
    if (n > left)
        throwErrorF("FileSystem", "Cannot write %d bytes to '%s' at position %d: its fixed length is %d", n, m_FileName,
                    CurrPos(), m_ViewLength);
    if (n)
        std::memcpy(m_Cursor, src, n);
    m_Cursor += n;
}

void MappedFileOutStreamBuff::Close() {
    m_Handle.Close();
}

} // namespace kel
