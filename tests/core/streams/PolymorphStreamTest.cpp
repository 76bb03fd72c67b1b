/*
 * Checks the binary object stream from both sides: exact bytes are compared for the writer, and
 * the reader must rebuild equal values from them or raise a KelException with a telling message. A
 * stream starts with a version header, followed by compact numbers on which tokens and object
 * references build. Writer and reader number tokens, classes and objects in order of first
 * appearance, so reads must mirror the writes exactly. The helpers strip the header, build raw
 * bytes and turn a failing read into its message.
 */
#include "core/streams/PolymorphStream.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kel;

namespace {

/// A node of a small object graph: a number and two references, which may point back or to itself.
class StreamTestNode : public PersistentObject {
public:
    Int32 m_Value = 0;
    const PersistentObject* m_Left = nullptr;
    const PersistentObject* m_Right = nullptr;

    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    // The order of fields is the format: ReadObj has to take them in this same order, since
    // nothing in the bytes names a field.
    void WriteObj(PolymorphOutStream& out) const override {
        out.WriteInt32(m_Value);
        out.WriteObj(m_Left);
        out.WriteObj(m_Right);
    }
    void ReadObj(PolymorphInpStream& inp) override {
        m_Value = inp.ReadInt32();
        // May return an object whose own ReadObj is still running, as with a node that refers to
        // itself, so the pointer is only stored here. The node does not own it.
        m_Left = inp.ReadObj();
        m_Right = inp.ReadObj();
    }
    static const Class* GetStaticClass() {
        // Built on the first call. The factory returns a plain new object, which the caller of the
        // reader has to delete; the token is the class name that appears in the stream.
        static Class cls([]() -> PersistentObject* { return new StreamTestNode; }, PersistentObject::GetStaticClass(),
                         TokenID("StreamTestNode"));
        return &cls;
    }
};

std::string Hex(std::string_view bytes) {
    std::string result;
    // Unsigned, because a negative char would give a negative index after the shift. Byte FA gives
    // digits 15 and 10, hence "FA".
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        if (!result.empty())
            result += ' ';
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

// Writer version 6, 0, 54 (hex 36), level 3, then the oldest reader 6, 0, 40 (hex 28).
const std::string c_Header = "06 00 36 03 06 00 28";

/// The bytes that a fresh writer produces after its header.
template <typename F>
std::string Body(F&& write) {
    VectorOutStreamBuff buff;
    PolymorphOutStream out(&buff);
    write(out);
    // Skips the 20 characters of the header and, if more than its 7 bytes were written, the space
    // after it. The buffer is viewed while the writer still exists, so the bytes must have arrived
    // by then.
    return Hex(buff.view()).substr(c_Header.size() + (buff.GetDataSize() > 7 ? 1 : 0));
}

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    // Built from a range, so zero bytes are kept; a plain literal would end at the first one.
    return std::string(bytes.begin(), bytes.end());
}

std::string Message(const std::string& data) {
    MemoInpStreamBuff buff(data.data(), data.data() + data.size());
    try {
        PolymorphInpStream inp(&buff);
        // Only an exception ends this loop, so the data must make the reader raise, at the latest
        // when it runs out.
        while (true)
            inp.ReadObj();
    } catch (const KelException& e) {
        return e.what();
    }
}

} // namespace

TEST(PolymorphStream, WritesTheVersionHeader) {
    VectorOutStreamBuff buff;
    PolymorphOutStream out(&buff);
    EXPECT_EQ(Hex(buff.view()), c_Header);
}

TEST(PolymorphStream, CompactNumbers) {
    // One byte holds -126 to 127. The bytes 80 and 81 announce a 16-bit or 32-bit value, low byte
    // first, which is why -127 and -128 need the longer form: -127 becomes 80 81 FF. The last
    // value is written as a subtraction because 2147483648 does not fit an int.
    struct {
        Int32 value;
        const char* bytes;
    } signedCases[] = {{127, "7F"},          {-126, "82"},
                       {128, "80 80 00"},    {-127, "80 81 FF"},
                       {-128, "80 80 FF"},   {40000, "81 40 9C 00 00"},
                       {-32768, "80 00 80"}, {-2147483647 - 1, "81 00 00 00 80"}};
    for (auto c : signedCases)
        EXPECT_EQ(Body([&](PolymorphOutStream& out) { out.WriteInt32(c.value); }), c.bytes) << c.value;
    // Unsigned values up to 253 take one byte; FE announces 16 bits and FF 32 bits. So 254 is
    // already FE FE 00.
    struct {
        UInt32 value;
        const char* bytes;
    } unsignedCases[] = {{253, "FD"}, {254, "FE FE 00"}, {65535, "FE FF FF"}, {65536, "FF 00 00 01 00"}};
    for (auto c : unsignedCases)
        EXPECT_EQ(Body([&](PolymorphOutStream& out) { out.WriteUInt32(c.value); }), c.bytes) << c.value;

    // All values share one stream, so a value that took too few or too many bytes would also spoil
    // those after it.
    VectorOutStreamBuff buff;
    {
        PolymorphOutStream out(&buff);
        for (auto c : signedCases)
            out.WriteInt32(c.value);
        for (auto c : unsignedCases)
            out.WriteUInt32(c.value);
    }
    MemoInpStreamBuff data(buff.GetData(), buff.GetDataEnd());
    PolymorphInpStream inp(&data);
    for (auto c : signedCases)
        EXPECT_EQ(inp.ReadInt32(), c.value);
    for (auto c : unsignedCases)
        EXPECT_EQ(inp.ReadUInt32(), c.value);
}

TEST(PolymorphStream, TokensAreSpelledOnceAgainstThePreviousSpelling) {
    TokenID alpha("Alpha"), alphaBeta("AlphaBeta");
    // A new token is written as -(new characters + 1), the length of the prefix shared with the
    // previous spelling, and the new characters. "Alpha" gives -6 = FA, 00 and five letters;
    // "AlphaBeta" gives -5 = FB, 05 and "Beta". The repeated token is just its number, 01, and the
    // empty one is FF 00.
    EXPECT_EQ(Body([&](PolymorphOutStream& out) {
                  out.WriteToken(alpha);
                  out.WriteToken(alphaBeta);
                  out.WriteToken(alpha);
                  out.WriteToken(TokenID::GetEmptyID());
              }),
              "FA 00 41 6C 70 68 61 FB 05 42 65 74 61 01 FF 00");

    VectorOutStreamBuff buff;
    {
        PolymorphOutStream out(&buff);
        // "Al" is wholly a prefix of the spelling before it, and "Gamma" follows an empty one, so
        // the reader must both shorten and restart its previous spelling.
        for (TokenID t : {alpha, alphaBeta, TokenID("Al"), alpha, TokenID::GetEmptyID(), TokenID("Gamma")})
            out.WriteToken(t);
    }
    MemoInpStreamBuff data(buff.GetData(), buff.GetDataEnd());
    PolymorphInpStream inp(&data);
    for (TokenID t : {alpha, alphaBeta, TokenID("Al"), alpha, TokenID::GetEmptyID(), TokenID("Gamma")})
        EXPECT_EQ(inp.ReadToken(), t);
}

TEST(PolymorphStream, ObjectsAreWrittenOnceAndTheGraphIsRebuilt) {
    StreamTestNode a, b;
    a.m_Value = 1;
    a.m_Left = &a; // itself
    a.m_Right = &b;
    b.m_Value = 2;
    b.m_Left = &a; // back
    // a: new class (-1 = FF, then the class name spelled), value, itself (1), b with class number 1 (-2 = FE).
    std::string name = Hex("StreamTestNode");
    // An object gets its number before its fields are written, otherwise a could not refer to
    // itself as 01. Within b, 02 is the value, 01 leads back to a and 00 is null; the closing 02
    // is the second write of b.
    EXPECT_EQ(Body([&](PolymorphOutStream& out) {
                  out.WriteObj(&a);
                  out.WriteObj(&b);
              }),
              "FF F1 00 " + name + " 01 01 FE 02 01 00 02");

    VectorOutStreamBuff buff;
    {
        PolymorphOutStream out(&buff);
        out.WriteObj(&a);
        out.WriteObj(&b);
        out.WriteObj(nullptr);
    }
    MemoInpStreamBuff data(buff.GetData(), buff.GetDataEnd());
    PolymorphInpStream inp(&data);
    std::unique_ptr<PersistentObject> readA(inp.ReadObj());
    auto* nodeA = dynamic_cast<StreamTestNode*>(readA.get());
    ASSERT_NE(nodeA, nullptr);
    auto* nodeB = dynamic_cast<const StreamTestNode*>(nodeA->m_Right);
    // The nodes refer to each other without owning, so each is held by one pointer here. Taking b
    // before the assertion frees it even if the test stops there.
    std::unique_ptr<const PersistentObject> ownB(nodeB);
    ASSERT_NE(nodeB, nullptr);
    EXPECT_EQ(nodeA->m_Value, 1);
    EXPECT_EQ(nodeA->m_Left, nodeA);
    EXPECT_EQ(nodeB->m_Value, 2);
    EXPECT_EQ(nodeB->m_Left, nodeA);
    EXPECT_EQ(nodeB->m_Right, nullptr);
    // The same pointer again, not a second copy, so it must not be given another owner.
    EXPECT_EQ(inp.ReadObj(), nodeB);
    EXPECT_EQ(inp.ReadObj(), nullptr);
}

TEST(PolymorphStream, SingletonsAreReferredToByNumber) {
    StreamTestNode known, fresh;
    fresh.m_Left = &known;
    VectorOutStreamBuff buff;
    {
        PolymorphOutStream out(&buff);
        out.SetSingleton(&known);
        out.WriteObj(&fresh);
    }
    MemoInpStreamBuff data(buff.GetData(), buff.GetDataEnd());
    PolymorphInpStream inp(&data);
    StreamTestNode existing;
    // Has to come at the same point as in the writer, so that the number of known stands for
    // existing here. The object stays the caller's and is not read from the stream.
    inp.SetSingleton(&existing);
    std::unique_ptr<PersistentObject> read(inp.ReadObj());
    EXPECT_EQ(static_cast<StreamTestNode*>(read.get())->m_Left, &existing);
}

TEST(PolymorphStream, VersionCheck) {
    // writer 6.030, level 3, oldest reader 6.030
    EXPECT_NE(Message(Bytes({6, 0, 30, 3, 6, 0, 30})).find("Problem: internal data format has changed"),
              std::string::npos);
    // level 1 is too old whatever the version
    EXPECT_NE(Message(Bytes({6, 0, 54, 1})).find("internal data format has changed"), std::string::npos);
    // writer 6.060 whose oldest reader is 6.050
    std::string newer = Message(Bytes({6, 0, 60, 3, 6, 0, 50}));
    EXPECT_NE(newer.find("written with Tarkel version 6.060 which can write for version 6.050 and later"),
              std::string::npos);
    EXPECT_NE(newer.find("cannot determine if the data from the newer version is compatible"), std::string::npos);
    EXPECT_NE(newer.find("\nNow running: Tarkel 6.054 [Apr 16 2012, Basalt Edition] which can read binary "
                         "configuration data written from version 6.040 (and later versions) and can write for "
                         "version 6.040 and later\n"),
              std::string::npos)
        << newer;
    EXPECT_NE(newer.find("Serialization"), std::string::npos);
    // level 4 is unknown
    EXPECT_NE(Message(Bytes({6, 0, 54, 4, 6, 0, 40})).find("newer version"), std::string::npos);

    // The first comes from a newer writer but names 6.040 as its oldest reader, and is accepted,
    // whereas 6.050 above is refused although 6.054 is running. The second has level 2, whose
    // header ends after four bytes.
    for (std::string accepted : {Bytes({6, 0, 60, 3, 6, 0, 40}), Bytes({6, 0, 40, 2})}) {
        MemoInpStreamBuff buff(accepted.data(), accepted.data() + accepted.size());
        EXPECT_NO_THROW(PolymorphInpStream inp(&buff));
    }
}

TEST(PolymorphStream, DamagedDataRaises) {
    std::string header = Bytes({6, 0, 54, 3, 6, 0, 40});
    struct {
        std::string body;
        const char* message;
    } cases[] = {
        {Bytes({0xFF, 0xF1, 0x00}) + "NoSuchClassXyz", "Unknown class 'NoSuchClassXyz' read"},
        {Bytes({0x03}), "object number 3"},
        {Bytes({0xFD}), "class number 2"},
        {Bytes({0xFF, 0xF1, 0x00}) + "StreamTe", "unexpected end of data"},
        {Bytes({0xFF, 0x81}), "unexpected end of data"},
    };
    // Creates the class object before the cases run, whichever tests ran earlier.
    StreamTestNode::GetStaticClass();
    for (const auto& c : cases)
        EXPECT_NE(Message(header + c.body).find(c.message), std::string::npos) << c.message;

    // Reads two tokens, as the first case needs a valid one before the bad number. An empty result
    // means that nothing was raised, and then the search for the message fails.
    auto tokenMessage = [&](const std::string& body) {
        std::string data = header + body;
        MemoInpStreamBuff buff(data.data(), data.data() + data.size());
        PolymorphInpStream inp(&buff);
        try {
            inp.ReadToken();
            inp.ReadToken();
        } catch (const KelException& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(tokenMessage(Bytes({0xFE, 0x00, 'a', 0x02})).find("token number 2"), std::string::npos);
    EXPECT_NE(tokenMessage(Bytes({0x00})).find("token number 0"), std::string::npos);
    // A prefix of 5 cannot be taken, as no token was spelled before.
    EXPECT_NE(tokenMessage(Bytes({0xFE, 0x05, 'a'})).find("prefix length 5"), std::string::npos);
}
