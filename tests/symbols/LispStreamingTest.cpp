// The fields of the kinds, written and read through a small object stream that numbers objects as the real one does.
// The test streams stand in for the polymorphic object streams: they are handed to the objects' WriteObj and the
// classes' CreateObj under that type, and the installed writer and readers turn them back into test streams.
#include "symbols/LispStreaming.h"

#include "LispTestSupport.h"
#include "core/objects/Class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

/// Object tags: 0 null, 1 back-reference and its number, 2 new object and its class name. Unsigned numbers and
/// tokens are written plainly; the compact forms belong to the real streams.
class TestOutStream {
public:
    void WriteBytes(const char* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); }
    void WriteUInt32(std::uint32_t v) { WriteBytes(reinterpret_cast<const char*>(&v), 4); }
    void WriteToken(TokenID t) { WriteText(t.GetStr()); }
    void WriteObj(const PersistentObject* object) {
        if (!object)
            return WriteTag(0);
        auto seen = numbers.find(object);
        if (seen != numbers.end()) {
            WriteTag(1);
            return WriteUInt32(seen->second);
        }
        std::uint32_t number = static_cast<std::uint32_t>(numbers.size());
        numbers.emplace(object, number);
        WriteTag(2);
        WriteText(object->GetDynamicClass()->GetName());
        object->WriteObj(reinterpret_cast<PolymorphOutStream&>(*this));
    }

    std::vector<char> bytes;

private:
    void WriteTag(char tag) { WriteBytes(&tag, 1); }
    void WriteText(const char* text) {
        WriteUInt32(static_cast<std::uint32_t>(std::strlen(text)));
        WriteBytes(text, std::strlen(text));
    }
    std::map<const PersistentObject*, std::uint32_t> numbers;
};

class TestInpStream {
public:
    explicit TestInpStream(const std::vector<char>& data) : bytes(data) {}

    void ReadBytes(char* dst, std::size_t n) {
        if (n > bytes.size() - pos)
            throwErrorD("Serialization", "read past the end");
        std::memcpy(dst, bytes.data() + pos, n);
        pos += n;
    }
    std::uint32_t ReadUInt32() {
        std::uint32_t v;
        ReadBytes(reinterpret_cast<char*>(&v), 4);
        return v;
    }
    TokenID ReadToken() {
        std::string text = ReadText();
        return TokenID(text.c_str());
    }
    std::size_t ReserveObj() {
        objects.push_back(nullptr);
        return objects.size() - 1;
    }
    void SetObj(std::size_t slot, PersistentObject* object) { objects[slot] = object; }
    PersistentObject* ReadObj() {
        char tag;
        ReadBytes(&tag, 1);
        if (tag == 0)
            return nullptr;
        if (tag == 1)
            return objects.at(ReadUInt32());
        std::string name = ReadText();
        const Class* cls = Class::Find(TokenID(name.c_str()));
        if (cls == Class::GetStaticClass()) // stands for an object of a class that is not Lisp
            return ReserveForeign(cls);
        return cls->CreateObj(reinterpret_cast<PolymorphInpStream*>(this));
    }

    std::vector<PersistentObject*> objects;

private:
    PersistentObject* ReserveForeign(const Class* cls) {
        objects.push_back(const_cast<Class*>(cls));
        return objects.back();
    }
    std::string ReadText() {
        std::string text(ReadUInt32(), '\0');
        ReadBytes(text.data(), text.size());
        return text;
    }
    const std::vector<char>& bytes;
    std::size_t pos = 0;
};

/// Binds the objects to the test streams for the whole test program.
const bool s_Installed = [] {
    LispObj::SetStreamWriter([](const LispObj& object, PolymorphOutStream& out) {
        WriteLispFields(object, reinterpret_cast<TestOutStream&>(out));
    });
    auto install = [](const Class* cls, LispReaderFunc reader) { static_cast<const LispCls*>(cls)->SetReader(reader); };
    install(NumbObj::GetStaticClass(), [](PolymorphInpStream* inp) {
        return ReadLispObj(LispKind::number, *reinterpret_cast<TestInpStream*>(inp));
    });
    install(SymbObj::GetStaticClass(), [](PolymorphInpStream* inp) {
        return ReadLispObj(LispKind::symbol, *reinterpret_cast<TestInpStream*>(inp));
    });
    install(StrnObj::GetStaticClass(), [](PolymorphInpStream* inp) {
        return ReadLispObj(LispKind::string, *reinterpret_cast<TestInpStream*>(inp));
    });
    install(ListObj::GetStaticClass(), [](PolymorphInpStream* inp) {
        return ReadLispObj(LispKind::list, *reinterpret_cast<TestInpStream*>(inp));
    });
    return true;
}();

LispRef RoundTrip(LispPtr expr) {
    TestOutStream out;
    out.WriteObj(expr.get());
    TestInpStream inp(out.bytes);
    return LispRef(static_cast<const LispObj*>(inp.ReadObj()));
}

} // namespace

TEST(LispStreaming, EveryKindComesBackAsTheIdenticalInternedObject) {
    const char zeroText[] = "x\0y";
    LispRef shared = Read("(f 'a b' _v)");
    LispRef expr(LispRef(LispRef(-0.5), LispRef(LispRef(zeroText, zeroText + 3), shared)),
                 LispRef(shared, LispRef(LispRef(TokenID("m"), 42), LispRef(zeroText, zeroText))));
    EXPECT_EQ(RoundTrip(expr), expr);
    EXPECT_EQ(RoundTrip(LispRef(std::nan(""))), LispRef(std::nan("")));
}

TEST(LispStreaming, ObjectsAreNumberedBeforeTheirSidesAndBackReferencesResolve) {
    LispRef leaf = Read("(g 1)");
    LispRef expr(leaf, LispRef(leaf, LispPtr()));
    TestOutStream out;
    out.WriteObj(expr.get());
    TestInpStream inp(out.bytes);
    LispRef back(static_cast<const LispObj*>(inp.ReadObj()));
    EXPECT_EQ(back, expr);
    ASSERT_GE(inp.objects.size(), 2u);
    EXPECT_EQ(inp.objects[0], expr.get());
    EXPECT_EQ(inp.objects[1], leaf.get());
}

TEST(LispStreaming, ANewObjectComesBackWithoutACountAndIsFreedWithItsReference) {
    std::size_t strings = lisp_detail::InternedCount(LispKind::string);
    TestOutStream out;
    {
        LispRef text("streamed only", "streamed only" + 13);
        out.WriteObj(text.get());
    }
    TestInpStream inp(out.bytes);
    {
        LispRef back(static_cast<const LispObj*>(inp.ReadObj()));
        EXPECT_EQ(back->GetRefCount(), 1u);
        EXPECT_STREQ(back.GetStrngStr(), "streamed only");
        EXPECT_EQ(lisp_detail::InternedCount(LispKind::string), strings + 1);
    }
    EXPECT_EQ(lisp_detail::InternedCount(LispKind::string), strings);
}

TEST(LispStreaming, DamagedStreamsRaise) {
    Class::GetStaticClass();
    // a cell whose left side is an object of another class
    ASSERT_NE(Class::Find(TokenID("OBJECT")), nullptr);
    TestOutStream out;
    out.WriteObj(LispRef(LispRef(1.0), LispPtr()).get());
    std::vector<char> foreign(out.bytes.begin(), out.bytes.begin() + 1 + 4 + 7); // tag and class "ListObj"
    const char tag = 2, name[] = "OBJECT";
    std::uint32_t len = 6;
    foreign.push_back(tag);
    foreign.insert(foreign.end(), reinterpret_cast<const char*>(&len), reinterpret_cast<const char*>(&len) + 4);
    foreign.insert(foreign.end(), name, name + 6);
    foreign.push_back(0);
    TestInpStream inp(foreign);
    EXPECT_THAT(ErrorOf([&] { inp.ReadObj(); }), HasSubstr("cannot be casted to type LispObj"));

    // a string whose length runs past the end
    TestOutStream text;
    text.WriteObj(LispRef("abcdef", "abcdef" + 6).get());
    std::vector<char> cut(text.bytes.begin(), text.bytes.end() - 2);
    std::uint32_t huge = 0xFFFFFFF0;
    std::memcpy(cut.data() + 1 + 4 + 7, &huge, 4);
    TestInpStream shortInp(cut);
    EXPECT_THAT(ErrorOf([&] { shortInp.ReadObj(); }), HasSubstr("read past the end"));
}
