#include "core/values/SequenceProvider.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

using namespace kel;
using kel::test::ErrorOf;

namespace {

std::vector<int> Values(const sequence_obj<int>& s) {
    return std::vector<int>(s.begin(), s.end());
}

/// A provider without storage that counts the references its handles hold, as a provider of one file does.
class CountedProvider final : public abstr_sequence_provider<int> {
public:
    explicit CountedProvider(int& references) : m_References(references) {}
    CountedProvider* AddRef() {
        ++m_References;
        return this;
    }
    void Release() override { --m_References; }
    SizeT size(const seq_t&) const override { return 0; }
    SizeT capacity(const seq_t&) const override { return 0; }
    void reserve(seq_t&, SizeT) override {}
    void resize(seq_t&, SizeT) override {}
    void insert(seq_t&, int*, const int*, const int*) override {}
    void insert(seq_t&, int*, SizeT, const int&) override {}
    void erase(seq_t&, int*, int*) override {}
    void clear(seq_t&) override {}
    void Free(seq_t&) override {}
    bool CanWrite() const override { return false; }
    bool IsOpen() const override { return false; }
    abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() override { return nullptr; }

private:
    int& m_References;
};

} // namespace

TEST(SequenceProvider, HandlesOwnOneReferenceToTheirProvider) {
    int references = 1; // the caller's, which the first handle takes over
    CountedProvider counted(references);
    {
        sequence_obj<int> s(&counted);
        sequence_obj<int> moved(std::move(s));
        EXPECT_FALSE(s.has_provider()); // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
        EXPECT_EQ(moved.GetProvider(), &counted);
        EXPECT_EQ(references, 1);
        sequence_obj<int> other(counted.AddRef());
        other.ResetProvider(counted.AddRef()); // the old reference goes, the new one stays
        EXPECT_EQ(references, 2);
    }
    EXPECT_EQ(references, 0);

    const UInt32 held = heap_sequence_provider<int>::GetRefCount();
    auto* heap = heap_sequence_provider<int>::CreateProvider();
    EXPECT_EQ(heap_sequence_provider<int>::GetRefCount(), held + 1);
    {
        sequence_obj<int> s;
        EXPECT_EQ(heap_sequence_provider<int>::GetRefCount(), held + 2);
        EXPECT_EQ(s.GetProvider(), heap);
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.capacity(), 0u);
        EXPECT_EQ(s.begin(), nullptr);
        EXPECT_TRUE(s.IsOpen() && s.CanWrite() && s.IsHeapAllocated());
    }
    EXPECT_EQ(heap_sequence_provider<int>::GetRefCount(), held + 1);
    heap->Release();
    EXPECT_EQ(heap_sequence_provider<int>::GetRefCount(), held);
    sequence_obj<int> after;
    EXPECT_EQ(after.GetProvider(), heap);
    EXPECT_EQ(heap_sequence_provider<int>::GetRefCount(), held + 1);

    // No handle of this type is held anywhere: the last release destroys the instance, a request builds it anew.
    using Ranges = heap_sequence_provider<Point<float>>;
    ASSERT_EQ(Ranges::GetRefCount(), 0u);
    {
        sequence_obj<Point<float>> ranges;
        ranges.push_back(Point<float>(1, 2));
        EXPECT_EQ(Ranges::GetRefCount(), 1u);
    }
    EXPECT_EQ(Ranges::GetRefCount(), 0u);
    sequence_obj<Point<float>> again;
    again.push_back(Point<float>(3, 4));
    EXPECT_EQ(Ranges::GetRefCount(), 1u);
    EXPECT_EQ(again[0], Point<float>(3, 4));

    sequence_obj<int> none(nullptr);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.CanWrite());
}

TEST(SequenceProvider, HeapCapacitiesFollowTheGrowthRules) {
    sequence_obj<int> s;
    int v[11] = {};
    s.insert(s.end(), v, v);
    s.insert(s.end(), 0, 7);
    EXPECT_EQ(s.capacity(), 0u); // nothing to insert: no buffer
    s.insert(s.end(), v, v + 3);
    EXPECT_EQ(s.capacity(), 3u);
    s.push_back(1);
    EXPECT_EQ(s.capacity(), 6u); // twice the capacity

    sequence_obj<int> t;
    t.insert(t.end(), v, v + 4);
    t.insert(t.end(), v, v + 7);
    EXPECT_EQ(t.capacity(), 11u); // the needed count exceeds twice the capacity
    t.push_back(1);
    EXPECT_EQ(t.capacity(), 22u);

    sequence_obj<int> r;
    r.reserve(100);
    EXPECT_EQ(r.capacity(), 100u);
    r.resize(30);
    EXPECT_EQ(r.capacity(), 100u);
    r.resize(10);
    EXPECT_EQ(r.capacity(), 10u); // below a quarter: cut to size
    r.resize(11);
    EXPECT_EQ(r.capacity(), 11u); // resize allocates exactly what it is asked
    r.resize(0);
    EXPECT_EQ(r.capacity(), 0u); // empty with a capacity of 4 or more: given back

    sequence_obj<int> e;
    e.insert(e.end(), v, v + 10);
    e.erase(e.begin() + 1, e.begin() + 9);
    EXPECT_EQ(e.capacity(), 10u); // 2 is not below 10 / 4
    e.erase(e.begin(), e.begin() + 1);
    EXPECT_EQ(e.capacity(), 1u);
    e.erase(e.begin(), e.end());
    EXPECT_EQ(e.capacity(), 1u); // below a capacity of 4 the quarter is 0: the buffer stays
    EXPECT_NE(e.begin(), nullptr);

    sequence_obj<int> small;
    small.insert(small.end(), v, v + 3);
    small.erase(small.begin(), small.end());
    EXPECT_EQ(small.capacity(), 3u);
    small.resize(0);
    EXPECT_EQ(small.capacity(), 3u);
    small.resize(2);
    EXPECT_EQ(small.capacity(), 3u);
    sequence_obj<int> eight;
    eight.insert(eight.end(), v, v + 8);
    eight.erase(eight.begin(), eight.end());
    EXPECT_EQ(eight.capacity(), 0u);
    EXPECT_EQ(eight.begin(), nullptr);
}

TEST(SequenceProvider, HeapOperationsKeepTheElements) {
    sequence_obj<int> s;
    int v[] = {1, 2, 3};
    s.insert(s.end(), v, v + 3);
    s.reserve(10);
    s.insert(s.begin(), s.begin() + 1, s.begin() + 3); // source inside the buffer, moved by the insertion
    EXPECT_EQ(Values(s), (std::vector<int>{2, 3, 1, 2, 3}));
    s.insert(s.begin() + 1, 2, s[0]);
    EXPECT_EQ(Values(s), (std::vector<int>{2, 2, 2, 3, 1, 2, 3}));
    s.insert(s.begin(), s.begin(), s.end()); // reallocating with a source in the old buffer
    EXPECT_EQ(s.size(), 14u);
    EXPECT_EQ(s[7], 2);
    EXPECT_EQ(s[13], 3);
    s.erase(s.begin() + 1, s.begin() + 13);
    EXPECT_EQ(Values(s), (std::vector<int>{2, 3}));
    s.resize(5);
    EXPECT_EQ(Values(s), (std::vector<int>{2, 3, 0, 0, 0}));

    sequence_obj<TokenID> tokens;
    tokens.resize(2);
    EXPECT_EQ(tokens[1], TokenID::GetEmptyID());

    s.Open(c_UndefinedCount, true, false, nullptr);
    EXPECT_EQ(s.size(), 5u);
    s.Open(3, false, false, nullptr);
    EXPECT_EQ(Values(s), (std::vector<int>{0, 0, 0}));
}

TEST(SequenceProvider, HeapFailuresLeaveTheHandleAsItWas) {
    sequence_obj<int> s;
    s.resize(2);
    int* before = s.begin();
    // The largest count is 0xFFFFFFFF divided by the element size; the check comes before any allocation.
    EXPECT_EQ(ErrorOf([&] { s.insert(s.end(), 1073741822u, 1); }),
              " heap_sequence Error: cannot insert 1073741822 elements to a heap_sequence that already contained 2 "
              "elements");
    EXPECT_EQ(s.begin(), before);
    EXPECT_EQ(s.size(), 2u);
    sequence_obj<int> empty;
    EXPECT_EQ(ErrorOf([&] { empty.insert(empty.end(), 1073741824u, 1); }),
              " heap_sequence Error: cannot insert 1073741824 elements to an empty heap_sequence");
    EXPECT_EQ(empty.capacity(), 0u);
    sequence_obj<Point<double>> points;
    EXPECT_EQ(ErrorOf([&] { points.insert(points.end(), 0x10000000u, Point<double>()); }),
              " heap_sequence Error: cannot insert 268435456 elements to an empty heap_sequence");
    sequence_obj<char> chars;
    chars.push_back('a');
    EXPECT_EQ(ErrorOf([&] { chars.insert(chars.end(), 0xFFFFFFFFu, 'b'); }),
              " heap_sequence Error: cannot insert 4294967295 elements to a heap_sequence that already contained 1 "
              "elements");
    for (const char* op : {"Close", "Drop", "GetFileName"}) {
        std::string error = ErrorOf([&] {
            if (op == std::string("Close"))
                s.Close();
            else if (op == std::string("Drop"))
                s.Drop();
            else
                s.GetFileName();
        });
        EXPECT_EQ(error.rfind(std::string("Illegal Abstract Error: ") + op + " called.", 0), 0u) << error;
    }
}

TEST(SequenceProvider, BinaryFormIsCountThenElements) {
    VectorOutStreamBuff buff;
    BinaryOutStream out(&buff);
    sequence_obj<int> empty;
    out << empty;
    EXPECT_EQ(buff.view(), std::string(4, '\0'));

    buff.Reset();
    sequence_obj<Point<float>> points;
    points.push_back(Point<float>(1, 2));
    points.push_back(Point<float>(3, 4));
    out << points;
    EXPECT_EQ(buff.GetDataSize(), 4u + 16u);

    MemoInpStreamBuff inpBuff(buff.GetData(), buff.GetDataEnd());
    BinaryInpStream inp(&inpBuff);
    sequence_obj<Point<float>> back;
    inp >> back;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], Point<float>(3, 4));

    // An undefined count fails; a count beyond the data fails at its end without allocating what it announces.
    for (UInt32 count : {0xFFFFFFFFu, 0xFFFFFFF0u}) {
        char bytes[12] = {};
        std::memcpy(bytes, &count, 4);
        MemoInpStreamBuff bad(bytes, bytes + sizeof(bytes));
        BinaryInpStream badInp(&bad);
        sequence_obj<int> target;
        std::string error = ErrorOf([&] { badInp >> target; });
        if (count == 0xFFFFFFFFu)
            EXPECT_NE(error.find("MakeUndefined called"), std::string::npos) << error;
        else
            EXPECT_NE(error.find("unexpected end of data"), std::string::npos) << error;
        EXPECT_LT(target.capacity(), 1u << 20);
    }
}

TEST(SequenceProvider, TheSharedHeapInstanceServesEveryThread) {
    auto* heap = heap_sequence_provider<Point<double>>::CreateProvider();
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t != 4; ++t)
        threads.emplace_back([heap, &wrong = wrong[t]] {
            for (int i = 0; i != 20000; ++i) {
                sequence_obj<Point<double>> s;
                s.push_back(Point<double>(i, i));
                wrong += s.GetProvider() != heap || s.size() != 1 || s[0] != Point<double>(i, i);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    sequence_obj<Point<double>> after; // every handle let go of the instance, which still serves
    after.push_back(Point<double>(1, 2));
    EXPECT_EQ(after.GetProvider(), heap);
    EXPECT_EQ(after[0], Point<double>(1, 2));
}

TEST(SequenceProvider, LargeHeapBuffersComeZeroedFromTheSystem) {
    sequence_obj<double> seq;
    seq.resize(3);
    seq[2] = 7;
    seq.resize(1u << 20); // 8 MiB: pages of the system, not cleared again
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(seq.begin()) % 4096, 0u);
    EXPECT_EQ(seq[2], 7.0);
    EXPECT_EQ(std::count(seq.begin() + 3, seq.end(), 0.0), (1 << 20) - 3);
    seq[100] = 1;
    seq.resize(50); // below a quarter: cut to the heap
    seq.resize(1u << 19);
    EXPECT_EQ(seq[2], 7.0);
    EXPECT_EQ(std::count(seq.begin() + 3, seq.end(), 0.0), (1 << 19) - 3);
}

// A buffer sized for its elements has its pages in place before they are written; the room that a growing sequence
// gets beyond its elements takes no memory until the sequence grows into it.
TEST(SequenceProvider, LargeHeapRoomToGrowIntoTakesNoMemoryBeforeItIsWritten) {
    constexpr std::size_t huge = std::size_t(2) << 20;
    sequence_obj<double> seq;
    seq.resize(1u << 19); // 4 MiB
    seq.push_back(1);     // grows to twice that
    ASSERT_EQ(seq.capacity(), 1u << 20);
    // The copy of the elements and the new one reach into the huge page after the first 4 MiB; the last one is room.
    auto* room = reinterpret_cast<unsigned char*>(seq.begin()) + 3 * huge;
    std::vector<unsigned char> resident(huge / 4096);
    ASSERT_EQ(::mincore(room, huge, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
    EXPECT_EQ(seq[1u << 19], 1.0);
    EXPECT_EQ(std::count(seq.begin(), seq.begin() + (1 << 19), 0.0), 1 << 19);
}
