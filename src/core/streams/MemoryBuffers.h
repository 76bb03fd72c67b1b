// Stream buffers over memory.
#pragma once

#include "core/streams/StreamBuff.h"
#include "core/values/Shapes.h"

#include <string_view>
#include <vector>

namespace kel {

/// Reads a character range in memory.
class MemoInpStreamBuff : public InpStreamBuff {
public:
    /// A null end with a non-null begin reads up to the terminating zero. `fileName` names the file that the bytes
    /// were read from, so that an error in them says where they came from.
    MemoInpStreamBuff(const char* begin, const char* end, WeakStr fileName = WeakStr());
    void ReadBytes(char* dst, streamsize_t n) const override;
    streamsize_t CurrPos() const override { return m_Cursor - m_Begin; }
    bool AtEnd() const override { return m_Cursor == m_End; }
    WeakStr FileName() const override { return m_FileName; }

private:
    const char* m_Begin;
    const char* m_End;
    mutable const char* m_Cursor;
    SharedStr m_FileName;
};

/// Writes into a caller's fixed character range; a write that does not fit raises before copying anything.
class MemoOutStreamBuff : public OutStreamBuff {
public:
    MemoOutStreamBuff(char* begin, char* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}
    void WriteBytes(const char* src, streamsize_t n) override;
    streamsize_t CurrPos() const override { return m_Cursor - m_Begin; }

private:
    char* m_Begin;
    char* m_Cursor;
    char* m_End;
};

/// Collects the bytes in a growing vector of its own.
class VectorOutStreamBuff : public OutStreamBuff {
public:
    void WriteBytes(const char* src, streamsize_t n) override { m_Data.insert(m_Data.end(), src, src + n); }
    streamsize_t CurrPos() const override { return m_Data.size(); }

    const char* GetData() const { return m_Data.data(); }
    const char* GetDataEnd() const { return m_Data.data() + m_Data.size(); }
    std::size_t GetDataSize() const { return m_Data.size(); }
    std::string_view view() const { return {m_Data.data(), m_Data.size()}; }
    void Reset() { m_Data.clear(); }
    std::vector<char>& Data() { return m_Data; }

private:
    std::vector<char> m_Data;
};

/// Counts the bytes and keeps none.
class NullOutStreamBuff : public OutStreamBuff {
public:
    void WriteBytes(const char*, streamsize_t n) override { m_Pos += n; }
    streamsize_t CurrPos() const override { return m_Pos; }

private:
    streamsize_t m_Pos = 0;
};

/// Appends to a caller's vector.
class ExternalVectorOutStreamBuff : public OutStreamBuff {
public:
    explicit ExternalVectorOutStreamBuff(seq_vector<char>& target) : m_Target(target) {}
    void WriteBytes(const char* src, streamsize_t n) override { m_Target.insert(m_Target.end(), src, src + n); }
    streamsize_t CurrPos() const override { return m_Target.size(); }

private:
    seq_vector<char>& m_Target;
};

/// Hands every write to a function of the host.
class CallbackOutStreamBuff : public OutStreamBuff {
public:
    using WriteFunc = void (*)(void* clientHandle, const char* data, streamsize_t size);
    CallbackOutStreamBuff(void* clientHandle, WriteFunc write) : m_ClientHandle(clientHandle), m_Write(write) {}
    void WriteBytes(const char* src, streamsize_t n) override {
        m_Pos += n;
        m_Write(m_ClientHandle, src, n);
    }
    streamsize_t CurrPos() const override { return m_Pos; }

private:
    void* m_ClientHandle;
    WriteFunc m_Write;
    streamsize_t m_Pos = 0;
};

} // namespace kel
