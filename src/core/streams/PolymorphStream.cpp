/*
 * Writes and reads a graph of objects, in which objects, classes and tokens are spelled once and
 * referred to by number afterwards. Neither side stores these numbers in a table: both count from
 * 1 in the order of first appearance, so the reader must make the same sequence of calls as the
 * writer. The sign of a compact integer tells a reference from something new, and the constructors
 * handle the version header before anything else. Objects nest, since writing or creating one may
 * write or read others through the same stream.
 */
#include "core/streams/PolymorphStream.h"

#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/Library.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

constexpr UInt16 c_WriterMajor = c_VersionMajor;
constexpr UInt8 c_WriterMinor = c_VersionMinor;
constexpr UInt8 c_FormatLevel = 3;
constexpr UInt16 c_OldestReaderMajor = 6;
constexpr UInt8 c_OldestReaderMinor = 40;

/// A version as one number: major * c_MinorsPerMajor + minor.
constexpr UInt32 c_MinorsPerMajor = 1000;
constexpr UInt32 c_OldestReadable = 6040; ///< version 6.040
constexpr UInt8 c_OldestReadableLevel = 2;
constexpr UInt8 c_NewestReadableLevel = 3;
/// From this format level on, the header also names the oldest version that can read the stream.
constexpr UInt8 c_LevelWithOldestReader = 3;

// As signed bytes these two tags are -128 and -127, which is why the one-byte range of signed
// numbers starts at -126. The unsigned tags 254 and 255 likewise end the unsigned one-byte range
// at 253.
constexpr UInt8 c_Int16Tag = 0x80;
constexpr UInt8 c_Int32Tag = 0x81;
constexpr UInt8 c_UInt16Tag = 0xFE;
constexpr UInt8 c_UInt32Tag = 0xFF;
/// The numbers written as one byte: every byte value but the tags above.
constexpr Int32 c_LeastByteInt = Int8(c_Int32Tag) + 1;
constexpr Int32 c_GreatestByteInt = std::numeric_limits<Int8>::max();
constexpr UInt32 c_GreatestByteUInt = c_UInt16Tag - 1;

SharedStr VersionOf(UInt32 version) {
    return mySSPrintF("%d.%03d", version / c_MinorsPerMajor, version % c_MinorsPerMajor);
}

} // namespace

// The order and widths of these fields, 2 + 1 + 1 + 2 + 1 bytes, are what the constructor of
// PolymorphInpStream reads back.
PolymorphOutStream::PolymorphOutStream(OutStreamBuff* out) : BinaryOutStream(out) {
    Write(c_WriterMajor);
    Write(c_WriterMinor);
    Write(c_FormatLevel);
    Write(c_OldestReaderMajor);
    Write(c_OldestReaderMinor);
}

// For example, 100 is the single byte 0x64, while 200 takes the tag 0x80 and 16 bits. -127 also
// takes the 16-bit form, because its single byte would be read as the tag 0x81.
void PolymorphOutStream::WriteInt32(Int32 v) {
    if (v >= c_LeastByteInt && v <= c_GreatestByteInt)
        Write(Int8(v));
    else if (v >= std::numeric_limits<Int16>::min() && v <= std::numeric_limits<Int16>::max()) {
        Write(c_Int16Tag);
        Write(Int16(v));
    } else {
        Write(c_Int32Tag);
        Write(v);
    }
}

void PolymorphOutStream::WriteUInt32(UInt32 v) {
    if (v <= c_GreatestByteUInt)
        Write(UInt8(v));
    else if (v <= std::numeric_limits<UInt16>::max()) {
        Write(c_UInt16Tag);
        Write(UInt16(v));
    } else {
        Write(c_UInt32Tag);
        Write(v);
    }
}

// Nothing is written, so the reader must make its own SetSingleton call at the same point in the
// order of objects, or all later object numbers shift.
void PolymorphOutStream::SetSingleton(const PersistentObject* obj) {
    m_Objects[obj] = ++m_NrObjects;
}

void PolymorphOutStream::WriteObj(const PersistentObject* obj) {
    if (!obj) {
        // The same byte that WriteInt32(0) gives; object numbers start at 1, which leaves 0 free
        // for null.
        Write(UInt8(0));
        return;
    }
    if (auto known = m_Objects.find(obj); known != m_Objects.end()) {
        WriteInt32(Int32(known->second));
        return;
    }
    m_Objects[obj] = ++m_NrObjects; // before its data, so that references from inside it resolve
    const Class* cls = obj->GetDynamicClass();
    // Complements keep class references negative, apart from object numbers: class 1 is written as
    // -2, class 2 as -3, and -1 announces a class whose name follows.
    if (auto known = m_Classes.find(cls); known != m_Classes.end())
        WriteInt32(~Int32(known->second));
    else {
        WriteInt32(~0);
        m_Classes[cls] = ++m_NrClasses;
        WriteToken(cls->GetID());
    }
    obj->WriteObj(*this);
}

void PolymorphOutStream::WriteToken(TokenID token) {
    if (auto known = m_Tokens.find(token); known != m_Tokens.end()) {
        WriteInt32(Int32(known->second));
        return;
    }
    m_Tokens[token] = ++m_NrTokens;
    CharPtrRange last = m_LastSpelled.AsRange();
    CharPtrRange text = token.AsRange();
    auto mismatch = std::mismatch(text.begin(), text.end(), last.begin(), last.end());
    UInt32 prefix = UInt32(mismatch.first - text.begin());
    UInt32 rest = UInt32(text.size()) - prefix;
    // The complement is negative even when no characters remain. After "table", the new token
    // "tables" gives -2, prefix 5 and "s"; "tab" gives -1, prefix 3 and no bytes.
    WriteInt32(~Int32(rest));
    WriteUInt32(prefix);
    WriteBytes(text.begin() + prefix, rest);
    // Changes only when a token is spelled, not when it is referred to by number, in step with
    // m_Spelling in the reader.
    m_LastSpelled = token;
}

PolymorphInpStream::PolymorphInpStream(InpStreamBuff* inp) : BinaryInpStream(inp) {
    // Major 6 and minor 40 make 6040, comparable with the constants above.
    UInt32 writer = Read<UInt16>() * c_MinorsPerMajor;
    writer += Read<UInt8>();
    m_FormatLevel = Read<UInt8>();
    bool tooOld = writer < c_OldestReadable || m_FormatLevel < c_OldestReadableLevel;
    UInt32 oldestReader = writer;
    // Below this level the two fields are absent and the content starts here, so reading them
    // would consume its first bytes.
    if (m_FormatLevel >= c_LevelWithOldestReader) {
        oldestReader = Read<UInt16>() * c_MinorsPerMajor;
        oldestReader += Read<UInt8>();
    }
    bool tooNew = !tooOld && (oldestReader > c_OldestReadable || m_FormatLevel > c_NewestReadableLevel);
    if (!tooOld && !tooNew)
        return;
    const char* problem = tooOld ? "internal data format has changed"
                                 : "this software cannot determine if the data from the newer version is compatible";
    const char* solution =
        tooOld ? "Remove all binary data files (such as *.CFS files and the CalcCache contents)\nthat were created "
                 "with the old KEL version and recalculate the CalcCache contents"
               : "Try to locate and start the newer version of the KEL with which these binary data files\nhave been "
                 "created or remove the CalcCache contents";
    SharedStr canWriteFor;
    if (oldestReader != writer)
        canWriteFor = mySSPrintF(" which can write for version %s and later", VersionOf(oldestReader));
    throwErrorF("Serialization",
                "Attempt to read binary configuration data from PolymorphStream %s that was written with Tarkel "
                "version %d.%03d%s\nNow running: %s which can read binary configuration data written from version "
                "%d.%03d %s%s\nProblem: %s\nSolution: %s\n",
                inp->FileName(), writer / c_MinorsPerMajor, writer % c_MinorsPerMajor, canWriteFor, GetVersionText(),
                c_OldestReaderMajor, c_OldestReaderMinor, "(and later versions)",
                mySSPrintF(" and can write for version %d.%03d and later", c_OldestReaderMajor, c_OldestReaderMinor),
                problem, solution);
}

Int32 PolymorphInpStream::ReadInt32() {
    UInt8 tag = Read<UInt8>();
    if (tag == c_Int16Tag)
        return Read<Int16>();
    if (tag == c_Int32Tag)
        return Read<Int32>();
    // A byte that is no tag is the number itself, sign included: 0xFE gives -2.
    return Int8(tag);
}

UInt32 PolymorphInpStream::ReadUInt32() {
    UInt8 tag = Read<UInt8>();
    if (tag == c_UInt16Tag)
        return Read<UInt16>();
    if (tag == c_UInt32Tag)
        return Read<UInt32>();
    return tag;
}

void PolymorphInpStream::SetSingleton(PersistentObject* obj) {
    m_Objects.push_back(obj);
}

// Valid only while ReadObj is inside CreateObj. With nested objects the innermost one is meant, so
// a class must call this before it reads any member objects.
void PolymorphInpStream::SetCurrentObj(PersistentObject* obj) {
    KEL_PRECONDITION(!m_Creating.empty());
    m_Objects[m_Creating.back()] = obj;
}

PersistentObject* PolymorphInpStream::ReadObj() {
    Int32 ref = ReadInt32();
    if (ref == 0)
        return nullptr;
    if (ref > 0) {
        CheckCount(UInt32(ref), m_Objects.size(), "PolymorphInpStream::ReadObj(): object number");
        // A class that makes its object from the data fills its place only when it is done, so damaged data
        // that refers to such an object from inside it finds the place still empty.
        if (PersistentObject* obj = m_Objects[ref - 1])
            return obj;
        throwErrorF("Serialization", "PolymorphInpStream::ReadObj(): object number %d read from %s is still being read",
                    ref, Buffer().FileName());
    }
    // Undoes the writer's complement: -1 becomes 0, a new class, and -2 becomes class number 1.
    UInt32 classNr = UInt32(~ref);
    const Class* cls;
    if (classNr == 0) {
        TokenID name = ReadToken();
        cls = Class::Find(name);
        if (!cls)
            throwErrorF("Serialization", "PolymorphInpStream::ReadCls(): Unknown class '%s' read", name);
        m_Classes.push_back(cls);
    } else {
        CheckCount(classNr, m_Classes.size(), "PolymorphInpStream::ReadObj(): class number");
        cls = m_Classes[classNr - 1];
    }
    // The object's number is taken before it reads its data, as the writer gave it.
    std::size_t place = m_Objects.size();
    m_Objects.push_back(nullptr);
    // A stack, because CreateObj can call ReadObj again for the objects inside this one; it is
    // popped on failure too, so that its last entry is the enclosing object again.
    m_Creating.push_back(place);
    PersistentObject* obj;
    try {
        obj = cls->CreateObj(this);
    } catch (...) {
        m_Creating.pop_back();
        throw;
    }
    m_Creating.pop_back();
    // Indexed by place, as nested reads may have appended further objects meanwhile.
    m_Objects[place] = obj;
    return obj;
}

TokenID PolymorphInpStream::ReadToken() {
    Int32 ref = ReadInt32();
    if (ref > 0) {
        CheckCount(UInt32(ref), m_Tokens.size(), "PolymorphInpStream::ReadToken(): token number");
        return m_Tokens[ref - 1];
    }
    if (ref == 0)
        throwErrorF("Serialization", "PolymorphInpStream::ReadToken(): token number 0 read from %s",
                    Buffer().FileName());
    UInt32 rest = UInt32(~ref);
    UInt32 prefix = ReadUInt32();
    CheckCount(prefix, m_Spelling.size(), "PolymorphInpStream::ReadToken(): prefix length");
    // Cuts the previous spelling down to the shared prefix; the new characters are appended behind
    // it, and the result stays as the base for the next spelled token.
    m_Spelling.resize(prefix);
    // In steps, so that a damaged length allocates no more than the data holds.
    constexpr UInt32 c_Step = 1 << 16;
    // A rest of 150000 is read as 65536, 65536 and 18928 bytes.
    for (UInt32 done = 0; done < rest;) {
        UInt32 step = std::min(rest - done, c_Step);
        m_Spelling.resize(prefix + done + step);
        ReadBytes(m_Spelling.data() + prefix + done, step);
        done += step;
    }
    TokenID token =
        m_Spelling.empty() ? TokenID::GetEmptyID() : TokenID(m_Spelling.data(), m_Spelling.data() + m_Spelling.size());
    m_Tokens.push_back(token);
    return token;
}

} // namespace kel
