// Binary streams of objects, tokens and compact numbers behind a 7-byte version header.
#pragma once

#include "core/streams/BinaryStream.h"
#include "core/text/TokenID.h"
#include "core/values/Shapes.h"

#include <unordered_map>
#include <vector>

namespace kel {

class Class;
class PersistentObject;

/// Writes the header, then objects (each once, with its class name the first time, afterwards by number),
/// tokens (each spelled once, relative to the previous spelling) and compact numbers.
class PolymorphOutStream : public BinaryOutStream {
public:
    explicit PolymorphOutStream(OutStreamBuff* out);

    void WriteObj(const PersistentObject* obj);
    void WriteToken(TokenID token);
    /// -126 ... 127 in one byte, else 0x80 and 16 bits, else 0x81 and 32 bits.
    void WriteInt32(Int32 v);
    /// 0 ... 253 in one byte, else 0xFE and 16 bits, else 0xFF and 32 bits.
    void WriteUInt32(UInt32 v);
    /// Numbers an object that the reader knows already, without writing it.
    void SetSingleton(const PersistentObject* obj);

private:
    UInt32 m_NrObjects = 0;
    UInt32 m_NrClasses = 0;
    UInt32 m_NrTokens = 0;
    std::unordered_map<const PersistentObject*, UInt32> m_Objects;
    std::unordered_map<const Class*, UInt32> m_Classes;
    std::unordered_map<TokenID, UInt32> m_Tokens;
    TokenID m_LastSpelled = TokenID::GetEmptyID();
};

/// Checks the header and rebuilds what a PolymorphOutStream wrote. Damaged data (a number beyond those read,
/// a short read) raises a "Serialization" error. The objects read belong to the caller.
class PolymorphInpStream : public BinaryInpStream {
public:
    /// Raises the "Serialization" error of an incompatible version.
    explicit PolymorphInpStream(InpStreamBuff* inp);

    PersistentObject* ReadObj();
    TokenID ReadToken();
    Int32 ReadInt32();
    UInt32 ReadUInt32();
    /// Appends an object that the writer numbered by SetSingleton.
    void SetSingleton(PersistentObject* obj);
    /// Called by a class while it creates an object of the stream, before the object reads its data, so that
    /// references from that data to the object itself resolve. ReadObj fills the place otherwise.
    void SetCurrentObj(PersistentObject* obj);

    UInt8 GetFormatLevel() const { return m_FormatLevel; }

private:
    std::vector<PersistentObject*> m_Objects;
    UInt8 m_FormatLevel = 0;
    std::vector<char> m_Spelling;
    std::vector<const Class*> m_Classes;
    std::vector<TokenID> m_Tokens;
    std::vector<std::size_t> m_Creating; ///< the places of the objects being created, innermost last
};

} // namespace kel
