/*
 * Checks an array of variable-length elements that keeps its values in one shared buffer and an
 * index range per element. Strings builds such an array from literals and Texts turns it back into
 * plain strings, so whole arrays can be compared at once. Stream and Unstream go to and from the
 * binary form, whose 32-bit words Words spells out by hand. An element that outgrows its place
 * moves to the end of the buffer and leaves garbage, so data_size() can exceed actual_data_size().
 * Several tests compare that running count with the recount by calcActualDataSize().
 */
#include "core/values/SequenceArray.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;
using kel::test::ErrorOf;

namespace {

using StrArray = sequence_array<char>;
using DPoints = sequence_array<Point<double>>;

/// The elements as texts, "~" for an undefined one.
std::vector<std::string> Texts(const StrArray& a) {
    std::vector<std::string> result;
    for (auto e : a)
        result.push_back(e.IsDefined() ? std::string(e.begin(), e.end()) : "~");
    return result;
}

// A null pointer gives an undefined element and "" a defined empty one; Texts shows them as "~"
// and "". The array gets its full element count first, and then the texts are assigned in order.
StrArray Strings(std::initializer_list<const char*> texts) {
    StrArray a(SizeT(texts.size()));
    SizeT i = 0;
    for (const char* t : texts)
        if (t)
            a[i++] = SharedStr(t);
        else
            a[i++].assign(Undefined());
    return a;
}

std::string Stream(const auto& array) {
    VectorOutStreamBuff buff;
    BinaryOutStream out(&buff);
    out << array;
    // Copies the bytes out, because the view points into a buffer that ends with this function.
    return std::string(buff.view());
}

// Reads straight from the memory of bytes. An error raised while reading goes through to the
// caller, which StoredCountsAndRangesAreChecked relies on.
template <typename A>
void Unstream(const std::string& bytes, A& array) {
    MemoInpStreamBuff buff(bytes.data(), bytes.data() + bytes.size());
    BinaryInpStream inp(&buff);
    inp >> array;
}

// Each word is appended as its four bytes in the machine's own order, so the result matches a
// stream that was written on the same machine.
std::string Words(std::initializer_list<UInt32> words) {
    std::string bytes;
    for (UInt32 w : words)
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

} // namespace

TEST(SequenceArray, NewArraysHoldEmptyElements) {
    StrArray a(3);
    EXPECT_TRUE(a.IsAssigned() && a.IsHeapAllocated());
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.data_size(), 0u);
    EXPECT_FALSE(a.has_garbage());
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"", "", ""}));
    // The form is the element count, a begin and an end per element, the value count and then the
    // values. Three empty elements take 4 + 3 * 8 + 4 = 32 bytes, and all but the count are zero.
    EXPECT_EQ(Stream(a), Words({3}) + std::string(8 * 3 + 4, '\0'));
    EXPECT_EQ(Stream(StrArray(SizeT(0))), std::string(8, '\0'));

    // An array made without a size has no storage yet, which differs from an array of size 0: that
    // one can be streamed, as just shown.
    StrArray unbound;
    EXPECT_FALSE(unbound.IsAssigned());
    a.Reset(nullptr);
    EXPECT_FALSE(a.IsAssigned());
    EXPECT_EQ(a.size(), 0u);
    a.Reset(2, 10);
    EXPECT_TRUE(a.IsAssigned());
    EXPECT_EQ(a.size(), 2u);
    EXPECT_GE(a.data_capacity(), 10u);
}

TEST(SequenceArray, StringElementsAssignAndCompare) {
    StrArray a(5);
    a[0] = SharedStr("abc");
    a[1] = SharedStr();                            // null: empty
    a[2] = SharedStr::Undefined();                 // undefined
    a[3] = SharedStr(std::string_view("a\0b", 3)); // every character, zero bytes too
    a[4] = a[0];
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"abc", "", "~", std::string("a\0b", 3), "abc"}));
    EXPECT_EQ(a[0].size(), 3u);
    // 3 + 0 + 0 + 3 + 3: the empty and the undefined element hold no values, and the copy in a[4]
    // has its own three.
    EXPECT_EQ(a.actual_data_size(), 9u);
    EXPECT_FALSE(a[2].AsSharedStr().IsDefined());
    EXPECT_TRUE(a[1].AsSharedStr().IsDefined());
    EXPECT_EQ(a[3].AsSharedStr().ssize(), 3u);

    StrArray b = Strings({"ABC", "abc", "ABD", "ab", "", nullptr, nullptr, "a"});
    // The "a" above only holds the place. This text has a zero byte inside, so it needs a view
    // with an explicit length.
    b[7] = SharedStr(std::string_view("a\0c", 3));
    const StrArray& c = b;
    EXPECT_TRUE(c[0] == c[1]); // case is ignored
    EXPECT_TRUE(c[1] < c[2]);  // abc < ABD
    EXPECT_TRUE(c[3] < c[1]);  // a proper prefix is less
    EXPECT_TRUE(c[5] < c[4]);  // undefined is less than empty
    EXPECT_FALSE(c[4] < c[5]);
    EXPECT_TRUE(c[5] == c[6]); // two undefined are equal
    EXPECT_FALSE(c[5] < c[6]);
    EXPECT_FALSE(c[4] == c[5]);
    // No byte counts after a zero byte that both hold at the same place; the shorter still comes first.
    EXPECT_TRUE(a[3] == c[7]);
    EXPECT_FALSE(a[3] < c[7]);
    EXPECT_FALSE(c[7] < a[3]);
    EXPECT_TRUE(a[3] < c[3]);   // a\0b < ab: the zero byte is less than b
    EXPECT_FALSE(a[3] == c[0]); // a\0b against abc: they differ at the zero byte
}

TEST(SequenceArray, PointAndIntegerElements) {
    DPoints p(4);
    p[0] = seq_vector<Point<double>>{{1, 2}};
    p[1] = seq_vector<Point<double>>{{1, 3}};
    p[2] = seq_vector<Point<double>>{{1, 2}, {0, 0}};
    p[3] = seq_vector<Point<double>>{}; // no values: undefined
    const DPoints& c = p;
    EXPECT_TRUE(c[0] < c[1]);
    // The first points are equal, so the shorter sequence comes first, as with texts.
    EXPECT_TRUE(c[0] < c[2]);
    EXPECT_FALSE(c[3].IsDefined());
    EXPECT_FALSE(c[0] == c[2]);
    p[1] = seq_vector<Point<double>>{{1, std::nan("")}};
    EXPECT_FALSE(c[1] == c[1]); // a coordinate that is not a number equals nothing

    sequence_array<int> ints(2);
    ints[0] = seq_vector<int>{-1, 5};
    ints[1] = seq_vector<int>{1};
    const auto& ci = ints;
    // The first values decide: -1 is less than 1. Compared as unsigned numbers or as raw bytes, -1
    // would be the larger, and the greater length of ints[0] plays no part.
    EXPECT_TRUE(ci[0] < ci[1]); // by signed value
    EXPECT_EQ(ints[0].AsSeqVector(), (seq_vector<int>{-1, 5}));
}

TEST(SequenceArray, ElementChangesAtTheEdges) {
    StrArray a(3);
    a[0].assign(Undefined());
    // Appending to an undefined element starts from no values and makes it defined.
    a[0].push_back('x');
    EXPECT_EQ(Texts(a)[0], "x");
    a[1].assign(Undefined());
    // Resizing to 0 is a real change here: the element goes from undefined to defined and empty.
    a[1].resize(0, 'y');
    EXPECT_TRUE(a[1].IsDefined());
    EXPECT_TRUE(a[1].empty());
    // This count is the mark for undefined, so the call makes the element undefined and does not
    // try to fill four billion values.
    a[0].resize(0xFFFFFFFF, 'y');
    EXPECT_FALSE(a[0].IsDefined());
    a[0].clear();
    EXPECT_TRUE(a[0].IsDefined());
    a[2] = SharedStr("hello");
    // Removes the half-open stretch [1, 3), the "el" of "hello".
    a[2].erase(a[2].begin() + 1, a[2].begin() + 3);
    EXPECT_EQ(Texts(a)[2], "hlo");
    a[2].resize(5, '!');
    EXPECT_EQ(Texts(a)[2], "hlo!!");
    EXPECT_EQ(a.actual_data_size(), a.calcActualDataSize());
    a[2].clear(); // the last element gives its values back
    EXPECT_EQ(a.data_size(), a.actual_data_size());
}

TEST(SequenceArray, OneElementGrowsGeometrically) {
    StrArray a(1);
    std::vector<SizeT> capacities;
    for (int i = 0; i != 5; ++i) {
        a[0].push_back('a');
        capacities.push_back(a.data_capacity());
    }
    // The capacity doubles when it is full: the third push goes from 2 to 4, the fourth still
    // fits, and the fifth goes from 4 to 8.
    EXPECT_EQ(capacities, (std::vector<SizeT>{1, 2, 4, 4, 8}));
}

TEST(SequenceArray, AssigningFromTheSameArrayAlsoWhenTheBufferMoves) {
    StrArray a = Strings({"first", "second"});
    ASSERT_EQ(a.data_capacity(), a.data_size()); // no room: the next growth reallocates
    // "second" has one character more than the place of "first", so it needs new room. The source
    // lies in the very buffer that is being replaced and must still be readable during the copy.
    a[0] = a[1];
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"second", "second"}));
    a[1] = SharedStr("x");
    a[1] = a[0];
    // Source and target overlap, shifted by one character.
    a[0].assign(a[0].begin() + 1, a[0].end()); // a stretch of its own values
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"econd", "second"}));
    EXPECT_EQ(a.actual_data_size(), a.calcActualDataSize());
}

TEST(SequenceArray, SwapIsExact) {
    StrArray a = Strings({nullptr, "abc"});
    // Both elements live in the same buffer here; the swaps further down go between two buffers,
    // where the values themselves have to change sides.
    a[0].swap(a[1]);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"abc", "~"}));

    // Across arrays an undefined element stays undefined on the other side.
    StrArray b = Strings({"xy", nullptr, ""});
    // Before this call a[0] holds "abc" and b[1] is undefined; afterwards it is the other way
    // round.
    a[0].swap(b[1]);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"~", "~"}));
    EXPECT_EQ(Texts(b), (std::vector<std::string>{"xy", "abc", ""}));
    b[0].swap(a[0]);
    EXPECT_EQ(Texts(a)[0], "xy");
    EXPECT_EQ(Texts(b)[0], "~");
    a[0].swap(b[2]);
    EXPECT_EQ(Texts(a)[0], "");
    EXPECT_EQ(Texts(b)[2], "xy");
    // The two sides now differ in length, 11 characters against 2, so the element in b has to grow
    // while the one in a shrinks. Both running counts are checked at the end.
    a[1] = SharedStr("longer text");
    a[1].swap(b[2]);
    EXPECT_EQ(Texts(a)[1], "xy");
    EXPECT_EQ(Texts(b)[2], "longer text");
    EXPECT_EQ(a.actual_data_size(), a.calcActualDataSize());
    EXPECT_EQ(b.actual_data_size(), b.calcActualDataSize());
}

TEST(SequenceArray, StreamFormIsCompactAndLeavesTheArrayAlone) {
    StrArray a = Strings({"one", nullptr, "three", "", "four"});
    a[0] = SharedStr("a longer one"); // moves to the end: garbage
    StrArray::iterator second = a.begin() + 2;
    a.erase(second, second + 1); // "three" becomes garbage
    ASSERT_TRUE(a.has_garbage());
    // The size and the ranges are noted before streaming, to show that the writer leaves out the
    // garbage without compacting the array itself.
    SizeT dataSize = a.data_size();
    auto ranges = std::vector<SA_IndexRange>(a.begin().GetRange(), a.end().GetRange());

    const StrArray& constant = a;
    std::string bytes = Stream(constant);
    EXPECT_EQ(a.data_size(), dataSize);
    EXPECT_EQ(std::vector<SA_IndexRange>(a.begin().GetRange(), a.end().GetRange()), ranges);

    // Four elements: [0, 12) for "a longer one", a pair of 0xFFFFFFFF for the undefined one, [0,
    // 0) for the empty one and [12, 16) for "four". Then come the value count 16 and the values.
    // The ranges are renumbered, as the array's own positions still include the garbage.
    std::string expected = Words({4, 0, 12, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 12, 16, 16}) + "a longer onefour";
    EXPECT_EQ(bytes, expected);

    // Has no storage of its own yet; reading must provide it.
    StrArray back;
    Unstream(bytes, back);
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"a longer one", "~", "", "four"}));
    EXPECT_FALSE(back.has_garbage());
    EXPECT_EQ(Stream(back), bytes);

    DPoints points(1);
    points[0] = seq_vector<Point<double>>{{1, 2}, {3, 4}};
    DPoints pointsBack;
    Unstream(Stream(points), pointsBack);
    EXPECT_TRUE(pointsBack[0] == points[0]);
    // Element count, one range, value count and two points of 16 bytes each.
    EXPECT_EQ(Stream(points).size(), 4 + 8 + 4 + 32u);
}

TEST(SequenceArray, StoredCountsAndRangesAreChecked) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // In the range cases the words are the element count, the ranges and the value count. {1, 0,
    // 5, 3} has one element [0, 5) over 3 values, {1, 2, 1, 3} one that begins at 2 and ends at 1,
    // and {2, 0, 2, 1, 3, 3} two elements, [0, 2) and [1, 3), which share value 1.
    Case cases[] = {
        {"undefined element count", Words({0xFFFFFFFF}), "MakeUndefined called"},
        {"undefined value count", Words({0, 0xFFFFFFFF}), "MakeUndefined called"},
        {"count beyond the data", Words({0x10000000, 0, 0}), "unexpected end of data"},
        {"range beyond the values", Words({1, 0, 5, 3}) + "abc", "outside its 3 values"},
        {"reversed range", Words({1, 2, 1, 3}) + "abc", "outside its 3 values"},
        {"overlapping ranges", Words({2, 0, 2, 1, 3, 3}) + "abc", "overlap at value 1"},
    };
    for (const Case& c : cases) {
        StrArray a;
        std::string error = ErrorOf([&] { Unstream(c.bytes, a); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // The third case announces 0x10000000 elements with 8 bytes left. The limit shows that no
        // room was taken on the strength of the count alone.
        EXPECT_LT(a.capacity(), 1u << 20) << c.what;
    }
}

TEST(SequenceArray, CopiesAreCompact) {
    StrArray a = Strings({"abc", nullptr, "de", ""});
    a[0] = SharedStr("abcdef");
    a[2].assign(Undefined());
    ASSERT_TRUE(a.has_garbage());
    StrArray copy(a);
    EXPECT_EQ(Texts(copy), Texts(a));
    EXPECT_FALSE(copy.has_garbage());
    // Only "abcdef" is left to copy: the old "abc" and the values of the element made undefined
    // stay behind.
    EXPECT_EQ(copy.data_size(), 6u);

    a = a; // assignment to itself keeps every element
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"abcdef", "~", "~", ""}));
    StrArray other = Strings({"x"});
    other = a;
    EXPECT_EQ(Texts(other), Texts(a));
    // Asks for no extra room, yet still drops the garbage and keeps each element as it was.
    a.allocate_data(0);
    EXPECT_FALSE(a.has_garbage());
    EXPECT_EQ(Texts(a), Texts(copy));
}

TEST(SequenceArray, CutResizeAndRebindKeepTheActualDataSize) {
    for (SizeT n : {4u, 5u, 6u}) { // around half of 10
        StrArray a(10);
        for (SizeT i = 0; i != 10; ++i)
            a[i] = SharedStr(std::string(i + 1, 'x'));
        a.cut(n);
        EXPECT_EQ(a.size(), n);
        EXPECT_EQ(a.actual_data_size(), a.calcActualDataSize()) << n;
    }
    StrArray b = Strings({"ab", "cde", "f"});
    b.Resize(0, 0, 1);
    EXPECT_EQ(b.actual_data_size(), 2u);
    // The last argument is the element count. Elements that come back after a cut are empty; "cde"
    // and "f" do not reappear.
    b.Resize(0, 0, 3);
    EXPECT_EQ(Texts(b), (std::vector<std::string>{"ab", "", ""}));
    // Binding to fresh storage has to restart the running count too, or it would still tell of the
    // values in the old storage.
    b.Reset(heap_sequence_provider<char>::CreateProvider());
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.actual_data_size(), 0u);
    EXPECT_FALSE(b.has_garbage());
}

TEST(SequenceArray, InsertEraseAndClearElements) {
    StrArray a = Strings({"a", "b"});
    sequence_obj<char> value;
    value.push_back('z');
    value.push_back('z');
    a.insert(a.begin() + 1, 2, value);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"a", "zz", "zz", "b"}));
    // An empty source range gives a defined, empty element; only Undefined() in the next insertion
    // gives an undefined one.
    a.insert(a.end(), 1, value.begin(), value.begin());
    EXPECT_TRUE(a.back().IsDefined());
    a.push_back(Undefined());
    EXPECT_FALSE(a.back().IsDefined());
    a.erase(a.begin(), a.begin() + 2);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"zz", "b", "", "~"}));
    // "zz" and "b" remain; the values of the two erased elements no longer count.
    EXPECT_EQ(a.actual_data_size(), 3u);
    a.resize(6);
    EXPECT_EQ(a.size(), 6u);
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.actual_data_size(), 0u);
    EXPECT_EQ(a.data_size(), 0u);
}

TEST(SequenceArray, HeapStorageHasNoFile) {
    StrArray a(1);
    a.Lock();
    a.UnLock();
    // With heap storage, opening just sets the element count, from 1 to 2 here, and needs no file.
    a.Open(2, false, false, nullptr);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_NE(ErrorOf([&] { a.Close(); }).find("Close called"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { a.GetFileName(); }).find("GetFileName called"), std::string::npos);
}
