/*
 * Exercises the memory stream buffers, first as C++ objects and then through the functions that
 * take a buffer pointer. The two ends behave differently: reading on yields filler bytes, while
 * writing on raises a KelException. The output buffers share a base class, so one loop can feed
 * them the same bytes before each result is checked. In the API tests the caller owns the created
 * buffer and must destroy it.
 */
#include "core/streams/MemoryBuffers.h"
#include "core/api/Streams.h"
#include "core/errors/KelException.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;

TEST(MemoryBuffers, MemoInputFillsPastTheEndAndReportsItsEndExactly) {
    // A null end makes the buffer stop at the string's terminator, here after 3 bytes.
    MemoInpStreamBuff inp("abc", nullptr);
    char c;
    for (char expected : std::string("abc")) {
        EXPECT_FALSE(inp.AtEnd());
        inp.ReadBytes(&c, 1);
        EXPECT_EQ(c, expected);
    }
    EXPECT_TRUE(inp.AtEnd());
    char rest[3];
    inp.ReadBytes(rest, 3);
    EXPECT_EQ(std::string(rest, 3), "\xFF\xFF\xFF");
    // The three filler bytes do not count: the position stays at the real length.
    EXPECT_EQ(inp.CurrPos(), 3u);
}

TEST(MemoryBuffers, MemoOutputRaisesBeforeCopyingWhatDoesNotFit) {
    char range[8] = {};
    MemoOutStreamBuff out(range, range + 8);
    out.WriteBytes("12345678", 8);
    try {
        out.WriteBytes("9", 1);
        FAIL() << "a write past the end must raise";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("Stream MemoOutStreamBuff has exception 'unexpected end of stream'"),
                  std::string::npos);
    }
    // The range is full and has no terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(range, 8), "12345678");
    EXPECT_EQ(out.CurrPos(), 8u);
}

TEST(MemoryBuffers, VectorExternalCallbackAndNullBuffersCount) {
    VectorOutStreamBuff vector;
    // Starts non-empty to show that writing appends.
    seq_vector<char> target{'>'};
    ExternalVectorOutStreamBuff external(target);
    std::string received;
    // Captures nothing; the string arrives through the client pointer.
    CallbackOutStreamBuff callback(&received, [](void* client, const char* data, streamsize_t size) {
        static_cast<std::string*>(client)->append(data, size);
    });
    NullOutStreamBuff null;
    // The casts give the braced list a single element type.
    for (OutStreamBuff* out : {static_cast<OutStreamBuff*>(&vector), static_cast<OutStreamBuff*>(&external),
                               static_cast<OutStreamBuff*>(&callback), static_cast<OutStreamBuff*>(&null)}) {
        out->WriteBytes("ab", 2);
        out->WriteBytes("cde", 3);
    }
    EXPECT_EQ(vector.view(), "abcde");
    EXPECT_EQ(std::string(target.begin(), target.end()), ">abcde");
    EXPECT_EQ(external.CurrPos(), 6u); // the caller's vector's length
    EXPECT_EQ(received, "abcde");
    EXPECT_EQ(callback.CurrPos(), 5u);
    EXPECT_EQ(null.CurrPos(), 5u);
}

TEST(StreamsApi, HostCollectsTextInAVectorBuffer) {
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(KEL_VectOutStreamBuff_GetData(buffer), nullptr);
    KEL_OutStreamBuff_WriteChars(buffer, "ab");
    ASSERT_NE(KEL_VectOutStreamBuff_GetData(buffer), nullptr);
    EXPECT_EQ(std::string(KEL_VectOutStreamBuff_GetData(buffer), KEL_OutStreamBuff_CurrPos(buffer)), "ab");
    // The count carries the write across the zero byte, so the position becomes 2 + 3 = 5.
    KEL_OutStreamBuff_WriteBytes(buffer, "c\0d", 3);
    EXPECT_EQ(KEL_OutStreamBuff_CurrPos(buffer), 5u);
    EXPECT_EQ(std::string(KEL_VectOutStreamBuff_GetData(buffer), 5), std::string("abc\0d", 5));
    KEL_OutStreamBuff_Destroy(buffer);
    KEL_OutStreamBuff_Destroy(nullptr);
}

TEST(StreamsApi, NullBufferIsAPreconditionFailure) {
    EXPECT_THROW(KEL_OutStreamBuff_WriteChars(nullptr, "x"), KelException);
    EXPECT_THROW(KEL_OutStreamBuff_CurrPos(nullptr), KelException);
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    EXPECT_THROW(KEL_OutStreamBuff_WriteChars(buffer, nullptr), KelException);
    KEL_OutStreamBuff_Destroy(buffer);
}
