// Expressions written to and read back from the polymorphic object streams.
#include "LispTestSupport.h"
#include "core/objects/Class.h"
#include "core/streams/PolymorphStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

/// The bytes of a stream that holds the given expressions.
std::string Written(std::initializer_list<LispPtr> exprs) {
    VectorOutStreamBuff buffer;
    PolymorphOutStream out(&buffer);
    for (LispPtr expr : exprs)
        out.WriteObj(expr.get());
    return std::string(buffer.view());
}

/// The bytes of a stream whose body the action writes.
template <typename Action>
std::string WrittenBy(Action&& action) {
    VectorOutStreamBuff buffer;
    PolymorphOutStream out(&buffer);
    action(out);
    return std::string(buffer.view());
}

LispRef AsLisp(PersistentObject* object) {
    auto* lisp = dynamic_cast<LispObj*>(object);
    EXPECT_EQ(lisp == nullptr, object == nullptr);
    return LispRef(LispPtr(lisp));
}

/// The first expression of the stream.
LispRef ReadBack(const std::string& bytes) {
    MemoInpStreamBuff buffer(bytes.data(), bytes.data() + bytes.size());
    PolymorphInpStream inp(&buffer);
    return AsLisp(inp.ReadObj());
}

std::string Hex(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        if (!text.empty())
            text += ' ';
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

/// The live objects of every kind, with the reader's end-of-list symbol, which lives as long as the library.
std::vector<std::size_t> LiveCounts() {
    EndOfListSymbol();
    std::vector<std::size_t> counts;
    for (LispKind kind : {LispKind::number, LispKind::symbol, LispKind::string, LispKind::list})
        counts.push_back(lisp_detail::InternedCount(kind));
    return counts;
}

/// An object of a class that is no Lisp class but that the stream can make; it reads and writes nothing.
class StreamForeignItem : public PersistentObject {
public:
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        static Class cls([]() -> PersistentObject* { return &Instance(); }, PersistentObject::GetStaticClass(),
                         TokenID("StreamForeignItem"));
        return &cls;
    }
    static StreamForeignItem& Instance() {
        static StreamForeignItem item;
        return item;
    }
};

} // namespace

TEST(LispStreaming, EveryKindComesBackAsTheIdenticalInternedObject) {
    const char zeroText[] = "x\0y";
    LispRef shared = Read("(streamed 'a b' _v \"s\")");
    LispRef expr(LispRef(LispRef(-0.5), LispRef(LispRef(zeroText, zeroText + 3), shared)),
                 LispRef(shared, LispRef(LispRef(TokenID("streamedMark"), 42), LispRef(zeroText, zeroText))));
    std::string bytes = Written({expr, LispRef(std::nan("")), LispRef(1e300), LispPtr()});
    MemoInpStreamBuff buffer(bytes.data(), bytes.data() + bytes.size());
    PolymorphInpStream inp(&buffer);
    EXPECT_EQ(AsLisp(inp.ReadObj()), expr);
    EXPECT_EQ(AsLisp(inp.ReadObj()), LispRef(std::nan("")));
    EXPECT_EQ(AsLisp(inp.ReadObj()), LispRef(1e300));
    EXPECT_EQ(AsLisp(inp.ReadObj()), LispPtr());
}

TEST(LispStreaming, ExpressionsMadeAgainFromTheStreamAreInternedOnce) {
    const char text[] = "(streamAgain (1 2.5 \"tx\\ty\") [pairL pairR] _w ((1 2.5 \"tx\\ty\")))";
    std::vector<std::size_t> before = LiveCounts();
    std::string bytes = Written({Read(text)});
    EXPECT_EQ(LiveCounts(), before); // the expression is gone while only its bytes exist
    {
        LispRef first = ReadBack(bytes);
        EXPECT_EQ(SLisp(first), SLisp(Read(text)));
        EXPECT_EQ(ReadBack(bytes), first);
        EXPECT_EQ(Read(text), first);
        EXPECT_EQ(first->GetRefCount(), 1u);
    }
    EXPECT_EQ(LiveCounts(), before);
}

TEST(LispStreaming, PartsFollowTheirCellAndASharedPartIsWrittenOnce) {
    LispRef two(2.0);
    LispRef list(two, LispRef(two, LispPtr()));
    double value = 2.0;
    std::string raw(reinterpret_cast<const char*>(&value), sizeof(value));
    // The list is object 1 of a new class (-1 = FF, then "ListObj" spelled), the number object 2 of a new class,
    // the second cell object 3 of class 1 (-2 = FE), and its left part a reference to object 2.
    EXPECT_EQ(Hex(Written({list}).substr(7)),
              Hex("\xFF\xF8" + std::string(1, '\0') + "ListObj\xFF\xF8" + std::string(1, '\0') + "NumbObj" + raw +
                  "\xFE\x02" + std::string(1, '\0')));

    LispRef symbol(TokenID("streamSym"), 7);
    LispRef text("abc", "abc" + 3);
    // a symbol writes its name as a token and its extra word; a string its length and bytes
    EXPECT_EQ(Hex(Written({symbol, text}).substr(7)),
              Hex("\xFF\xF8" + std::string(1, '\0') + "SymbObj\xF6" + std::string(1, '\0') + "streamSym\x07\xFF\xF8" +
                  std::string(1, '\0') +
                  "StrnObj\x03"
                  "abc"));
}

TEST(LispStreaming, DamagedStreamsRaise) {
    StreamForeignItem::GetStaticClass();
    std::string foreign = WrittenBy([](PolymorphOutStream& out) {
        out.WriteInt32(~0);
        out.WriteToken(ListObj::GetStaticClass()->GetID());
        out.WriteObj(&StreamForeignItem::Instance());
        out.WriteObj(nullptr);
    });
    std::string unknown = WrittenBy([](PolymorphOutStream& out) {
        out.WriteInt32(~0);
        out.WriteToken(TokenID("NoSuchLispKind"));
    });
    std::string selfReference = WrittenBy([](PolymorphOutStream& out) {
        out.WriteInt32(~0);
        out.WriteToken(ListObj::GetStaticClass()->GetID());
        out.WriteInt32(1); // the cell that is being read
        out.WriteObj(nullptr);
    });
    std::string longString = WrittenBy([](PolymorphOutStream& out) {
        out.WriteInt32(~0);
        out.WriteToken(StrnObj::GetStaticClass()->GetID());
        out.WriteUInt32(0xFFFFFFF0u);
        out.WriteBytes("abc", 3);
    });
    struct Case {
        const std::string& bytes;
        const char* error;
    } cases[] = {
        {foreign, "cannot be casted to type LispObj"},
        {unknown, "Unknown class 'NoSuchLispKind' read"},
        {selfReference, "object number 1"},
        {longString, "unexpected end of data"},
    };
    std::vector<std::size_t> before = LiveCounts();
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf([&] { ReadBack(c.bytes); }), HasSubstr(c.error)) << Hex(c.bytes);
    EXPECT_EQ(LiveCounts(), before);
}

TEST(LispStreaming, EveryCutOffStreamRaisesAndLeavesNoObjectBehind) {
    std::vector<std::size_t> before = LiveCounts();
    std::string bytes = Written({Read("(streamCut (3.25 \"cut text\") [cutL cutR] _cut (3.25 \"cut text\"))")});
    for (std::size_t size = 7; size != bytes.size(); ++size)
        EXPECT_THAT(ErrorOf([&] { ReadBack(bytes.substr(0, size)); }), HasSubstr("Serialization")) << size;
    EXPECT_EQ(LiveCounts(), before);
}
