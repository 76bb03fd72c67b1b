// The fields that each kind of Lisp object writes to a polymorphic object stream, and how it is read back.
//
// The object stream writes the class and the back-reference number around each object; the kinds write only:
//   number  the 8 bytes of the double as they lie in memory (little-endian IEEE 754)
//   symbol  the name as a token, then the extra word as a compact unsigned number
//   string  the length as a compact unsigned number, then the bytes without terminator
//   cell    the left side, then the right side, each as an object (null allowed)
//
// These are templates over the stream so that the object streams can bind them without this library knowing
// their layout: InstallLispStreaming<PolymorphOutStream, PolymorphInpStream>(), called once while the library loads,
// makes LispObj::WriteObj and LispCls::CreateObj use them. The output stream needs WriteObj(const PersistentObject*),
// WriteToken(TokenID), WriteUInt32(unsigned) and WriteBytes(const char*, n); the input stream needs ReadObj(),
// ReadToken(), ReadUInt32(), ReadBytes(char*, n), and ReserveObj() / SetObj(slot, object) for its table of objects
// read.
#pragma once

#include "symbols/LispRef.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kel {

template <typename Out>
void WriteLispFields(const LispObj& object, Out& out) {
    switch (object.GetKind()) {
    case LispKind::number: {
        double value = object.GetNumbVal();
        out.WriteBytes(reinterpret_cast<const char*>(&value), sizeof(value));
        return;
    }
    case LispKind::symbol:
        out.WriteToken(object.GetSymbId());
        out.WriteUInt32(object.GetChroId());
        return;
    case LispKind::string: {
        std::size_t n = object.GetStrngEnd() - object.GetStrngStr();
        if (n > std::numeric_limits<std::uint32_t>::max())
            throwErrorD("Serialization", "a string is too long to be written");
        out.WriteUInt32(static_cast<std::uint32_t>(n));
        out.WriteBytes(object.GetStrngStr(), n);
        return;
    }
    case LispKind::list:
        out.WriteObj(object.Left().get());
        out.WriteObj(object.Right().get());
        return;
    }
}

namespace lisp_detail {

/// A side of a cell read from a stream: null or a Lisp object, else the error names the object.
inline LispPtr AsLispSide(PersistentObject* object) {
    if (!object)
        return LispPtr();
    if (!object->IsKindOf(LispObj::GetStaticClass()))
        object->throwItemErrorF("cannot be casted to type %s", LispObj::GetStaticClass()->GetName());
    return LispPtr(static_cast<const LispObj*>(object));
}

template <typename Inp>
LispRef ReadLispFields(LispKind kind, Inp& inp) {
    switch (kind) {
    case LispKind::number: {
        double value;
        inp.ReadBytes(reinterpret_cast<char*>(&value), sizeof(value));
        return LispRef(value);
    }
    case LispKind::symbol: {
        TokenID name = inp.ReadToken();
        std::uint32_t extra = inp.ReadUInt32();
        return LispRef(name, extra);
    }
    case LispKind::string: {
        std::uint32_t n = inp.ReadUInt32();
        // Grow with the bytes that actually arrive, so that a damaged length cannot ask for a huge block.
        constexpr std::uint32_t c_Chunk = 64 * 1024;
        std::vector<char> text;
        for (std::uint32_t done = 0; done != n;) {
            std::uint32_t step = std::min(c_Chunk, n - done);
            text.resize(done + step);
            inp.ReadBytes(text.data() + done, step);
            done += step;
        }
        return LispRef(text.data(), text.data() + text.size());
    }
    case LispKind::list: {
        LispRef left(AsLispSide(inp.ReadObj()));
        LispRef right(AsLispSide(inp.ReadObj()));
        return LispRef(left, right);
    }
    }
    return LispRef();
}

} // namespace lisp_detail

/// Reads one object of the given kind. Its entry in the stream's table of objects read is taken before its sides,
/// so that back-references count objects in the order in which the writer numbered them. The object is answered
/// without a count of its own, as a new object is: the caller's reference takes the first.
template <typename Inp>
LispObj* ReadLispObj(LispKind kind, Inp& inp) {
    auto slot = inp.ReserveObj();
    LispRef object = lisp_detail::ReadLispFields(kind, inp);
    const LispObj* result = object.get();
    result->IncRef(); // keep it while the reference lets go, then hand it out as it was
    object = LispRef();
    result->DecRef();
    auto* mutableResult = const_cast<LispObj*>(result);
    inp.SetObj(slot, mutableResult);
    return mutableResult;
}

/// Binds LispObj::WriteObj and the readers of the four classes to the given object streams.
template <typename Out, typename Inp>
void InstallLispStreaming() {
    LispObj::SetStreamWriter([](const LispObj& object, Out& out) { WriteLispFields(object, out); });
    auto install = [](const Class* cls, LispReaderFunc reader) { static_cast<const LispCls*>(cls)->SetReader(reader); };
    install(NumbObj::GetStaticClass(), [](Inp* inp) { return ReadLispObj(LispKind::number, *inp); });
    install(SymbObj::GetStaticClass(), [](Inp* inp) { return ReadLispObj(LispKind::symbol, *inp); });
    install(StrnObj::GetStaticClass(), [](Inp* inp) { return ReadLispObj(LispKind::string, *inp); });
    install(ListObj::GetStaticClass(), [](Inp* inp) { return ReadLispObj(LispKind::list, *inp); });
}

} // namespace kel
