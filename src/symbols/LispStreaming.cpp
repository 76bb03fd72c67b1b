#include "symbols/LispStreaming.h"

#include "symbols/LispRef.h"

#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/streams/PolymorphStream.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kel {

// ------------------------------------------------------------------ writing

void NumbObj::WriteObj(PolymorphOutStream& out) const {
    out.Write(m_Value);
}

void SymbObj::WriteObj(PolymorphOutStream& out) const {
    out.WriteToken(m_Name);
    out.WriteUInt32(m_Extra);
}

void StrnObj::WriteObj(PolymorphOutStream& out) const {
    std::size_t n = m_End - m_Begin;
    if (n > std::numeric_limits<std::uint32_t>::max())
        throwErrorD("Serialization", "a string is too long to be written");
    out.WriteUInt32(static_cast<std::uint32_t>(n));
    out.WriteBytes(m_Begin, n);
}

void ListObj::WriteObj(PolymorphOutStream& out) const {
    out.WriteObj(m_Left.get());
    out.WriteObj(m_Right.get());
}

// ------------------------------------------------------------------ reading

namespace lisp_detail {

namespace {

/// Hands out the object of a reference that is about to go, without the count that the reference held: a new
/// object goes back to count 0, as the stream's caller expects of every object read.
LispObj* Unowned(LispRef object) {
    const LispObj* result = object.get();
    if (!result)
        return nullptr;
    result->IncRef(); // keeps it alive while the reference lets go
    object = LispRef();
    result->DecRef();
    return const_cast<LispObj*>(result);
}

/// A part of a cell read from a stream: null or a Lisp object, else the error names the object.
LispPtr AsLispPart(const PersistentObject* object) {
    if (!object)
        return LispPtr();
    if (!object->IsKindOf(LispObj::GetStaticClass()))
        object->throwItemErrorF("cannot be casted to type %s", LispObj::GetStaticClass()->GetName());
    return LispPtr(static_cast<const LispObj*>(object));
}

} // namespace

LispObj* ReadNumbObj(PolymorphInpStream* inp) {
    return Unowned(LispRef(inp->Read<double>()));
}

LispObj* ReadSymbObj(PolymorphInpStream* inp) {
    TokenID name = inp->ReadToken();
    std::uint32_t extra = inp->ReadUInt32();
    return Unowned(LispRef(name, extra));
}

LispObj* ReadStrnObj(PolymorphInpStream* inp) {
    std::uint32_t n = inp->ReadUInt32();
    // Grows with the bytes that actually arrive, so that a damaged length cannot ask for a huge block.
    constexpr std::uint32_t c_Chunk = 64 * 1024;
    std::vector<char> text;
    for (std::uint32_t done = 0; done != n;) {
        std::uint32_t step = std::min(c_Chunk, n - done);
        text.resize(done + step);
        inp->ReadBytes(text.data() + done, step);
        done += step;
    }
    return Unowned(LispRef(text.data(), text.data() + text.size()));
}

LispObj* ReadListObj(PolymorphInpStream* inp) {
    LispRef left(AsLispPart(inp->ReadObj()));
    LispRef right(AsLispPart(inp->ReadObj()));
    return Unowned(LispRef(left, right));
}

} // namespace lisp_detail

} // namespace kel
