/*
 * Checks the binary stream format by writing values to a memory buffer and reading them back in
 * the same order. Since the data carries no type tags, the reader has to ask for the types that
 * were written. Truncated data must raise an error.
 */
#include "core/streams/BinaryStream.h"
#include "core/errors/KelException.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;

TEST(BinaryStream, ValuesAndStringsRoundTrip) {
    VectorOutStreamBuff buff;
    BinaryOutStream out(&buff);
    out << UInt16(0x0102) << Float64(2.5) << WeakStr(SharedStr("text")) << WeakStr(SharedStr::Undefined());
    EXPECT_EQ(std::string(buff.view().substr(0, 2)), "\x02\x01"); // little-endian, no tag
    // A string is a four-byte length followed by its characters, so "text" takes 4 + 4 bytes and
    // the empty one just its length.
    EXPECT_EQ(buff.GetDataSize(), 2u + 8u + 4u + 4u + 4u);        // the undefined string is written as empty

    MemoInpStreamBuff data(buff.GetData(), buff.GetDataEnd());
    BinaryInpStream inp(&data);
    UInt16 u;
    Float64 d;
    SharedStr s, undefined;
    inp >> u >> d >> s >> undefined;
    EXPECT_EQ(u, 0x0102);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(s.view(), "text");
    EXPECT_TRUE(undefined.empty());
}

TEST(BinaryStream, AShortReadRaisesInsteadOfDeliveringFiller) {
    std::string data("\x03\x00", 2);
    MemoInpStreamBuff buff(data.data(), data.data() + data.size());
    BinaryInpStream inp(&buff);
    EXPECT_THROW(inp.Read<UInt32>(), KelException);

    // A string length beyond the data must not be believed.
    std::string damaged = std::string("\xFF\xFF\xFF\x7F", 4) + "abc";
    // The length reads as 2147483647, while three characters follow.
    MemoInpStreamBuff damagedBuff(damaged.data(), damaged.data() + damaged.size());
    BinaryInpStream damagedInp(&damagedBuff);
    SharedStr s;
    EXPECT_THROW(damagedInp >> s, KelException);
}
