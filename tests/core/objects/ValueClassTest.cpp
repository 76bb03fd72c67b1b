/*
 * Compares what each value class says about its type with a table written by hand, and then checks
 * look-up by number and by name, the numeric limits and the stream output. The main test goes from
 * the type list to the table: each type finds its row by identifier, and a fixed count guards the
 * list itself, so a new value type needs both a row and a higher count. One test makes and
 * destroys a class while other threads look up names.
 */
#include "core/objects/ValueWrap.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace kel;

namespace {

// Rows are filled by position, so a new field must be added at the same place in each row.
struct Expected {
    unsigned id;
    const char* name;
    // -1 stands for a type without a fixed size: the polygons, String, TokenID and Void.
    int bytes;
    // Not always eight times the bytes: Bool, UInt2 and UInt4 use 1, 2 and 4 bits but report a
    // size of one byte.
    int bits;
    unsigned dims;
    bool num, integral, sgn;
    ValueComposite kind;
    // Name of the class that a range or sequence is built from, such as SPoint for SRect; null for
    // single values.
    const char* field;
    // Name of the coordinate class. Integers have the unsigned type of their width, Bool and the
    // types below a byte have UInt8, points and what is built from them have UInt32. Floats, texts
    // and numeric ranges have none.
    const char* crd;
};

constexpr auto S = ValueComposite::single;
constexpr auto R = ValueComposite::range;
constexpr auto Q = ValueComposite::sequence;

// clang-format off
const Expected c_Expected[] = {
    {0, "UInt32", 4, 32, 1, true, true, false, S, nullptr, "UInt32"},
    {1, "Int32", 4, 32, 1, true, true, true, S, nullptr, "UInt32"},
    {2, "UInt16", 2, 16, 1, true, true, false, S, nullptr, "UInt16"},
    {3, "Int16", 2, 16, 1, true, true, true, S, nullptr, "UInt16"},
    {4, "UInt8", 1, 8, 1, true, true, false, S, nullptr, "UInt8"},
    {5, "Int8", 1, 8, 1, true, true, true, S, nullptr, "UInt8"},
    {6, "UInt64", 8, 64, 1, true, true, false, S, nullptr, "UInt64"},
    {7, "Int64", 8, 64, 1, true, true, true, S, nullptr, "UInt64"},
    {8, "Float64", 8, 64, 1, true, false, true, S, nullptr, nullptr},
    {9, "Float32", 4, 32, 1, true, false, true, S, nullptr, nullptr},
    {10, "Bool", 1, 1, 1, false, true, false, S, nullptr, "UInt8"},
    {11, "UInt2", 1, 2, 1, true, true, false, S, nullptr, "UInt8"},
    {12, "UInt4", 1, 4, 1, true, true, false, S, nullptr, "UInt8"},
    {13, "SPoint", 4, 32, 2, false, false, false, S, nullptr, "UInt32"},
    {14, "WPoint", 4, 32, 2, false, false, false, S, nullptr, "UInt32"},
    {15, "IPoint", 8, 64, 2, false, false, false, S, nullptr, "UInt32"},
    {16, "UPoint", 8, 64, 2, false, false, false, S, nullptr, "UInt32"},
    {17, "FPoint", 8, 64, 2, false, false, false, S, nullptr, "UInt32"},
    {18, "DPoint", 16, 128, 2, false, false, false, S, nullptr, "UInt32"},
    {19, "SRect", 8, 64, 2, false, false, false, R, "SPoint", "UInt32"},
    {20, "WRect", 8, 64, 2, false, false, false, R, "WPoint", "UInt32"},
    {21, "IRect", 16, 128, 2, false, false, false, R, "IPoint", "UInt32"},
    {22, "URect", 16, 128, 2, false, false, false, R, "UPoint", "UInt32"},
    {23, "FRect", 16, 128, 2, false, false, false, R, "FPoint", "UInt32"},
    {24, "DRect", 32, 256, 2, false, false, false, R, "DPoint", "UInt32"},
    {35, "FPolygon", -1, -1, 2, false, false, false, Q, "FPoint", "UInt32"},
    {36, "DPolygon", -1, -1, 2, false, false, false, Q, "DPoint", "UInt32"},
    {37, "String", -1, -1, 1, false, false, false, S, nullptr, nullptr},
    {38, "TokenID", -1, -1, 1, false, false, false, S, nullptr, nullptr},
    {39, "Void", -1, -1, 0, false, true, false, S, nullptr, "Void"},
    {40, "RangeUInt32", 8, 64, 1, false, false, false, R, "UInt32", nullptr},
    {41, "RangeInt32", 8, 64, 1, false, false, false, R, "Int32", nullptr},
    {42, "RangeUInt16", 4, 32, 1, false, false, false, R, "UInt16", nullptr},
    {43, "RangeInt16", 4, 32, 1, false, false, false, R, "Int16", nullptr},
    {44, "RangeUInt8", 2, 16, 1, false, false, false, R, "UInt8", nullptr},
    {45, "RangeInt8", 2, 16, 1, false, false, false, R, "Int8", nullptr},
    {46, "RangeUInt64", 16, 128, 1, false, false, false, R, "UInt64", nullptr},
    {47, "RangeInt64", 16, 128, 1, false, false, false, R, "Int64", nullptr},
    {48, "RangeFloat64", 16, 128, 1, false, false, false, R, "Float64", nullptr},
    {49, "RangeFloat32", 8, 64, 1, false, false, false, R, "Float32", nullptr},
};
// clang-format on

const char* NameOf(const ValueClass* vc) {
    // Null is passed on because EXPECT_STREQ accepts null pointers: two nulls are equal, and a
    // null differs from any text.
    return vc ? vc->GetName() : nullptr;
}

} // namespace

TEST(ValueClass, EveryTypeIsDescribedAsTheTableSays) {
    // Every value type has a class; the table of what each must be is written out independently of the traits.
    unsigned seen = 0;
    // The body runs once per type. The tag carries nothing but the type, which is taken from it
    // with decltype.
    ForEachType(AllValueTypes{}, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const ValueClass* vc = ValueWrap<T>::GetStaticClass();
        ASSERT_NE(vc, nullptr);
        // Counted before the row is looked up, so a missing row is reported by itself and does not
        // disturb the count at the end.
        ++seen;
        const Expected* e = nullptr;
        for (const Expected& candidate : c_Expected)
            if (candidate.id == unsigned(vc->GetValueClassID()))
                e = &candidate;
        // A failed ASSERT leaves only this lambda, so the remaining types are still checked.
        ASSERT_NE(e, nullptr) << vc->GetName();
        // The checks are the same lines for each type, so the name is needed to tell which one
        // failed.
        SCOPED_TRACE(e->name);
        EXPECT_STREQ(vc->GetName(), e->name);
        // The cast makes the -1 of types without a fixed size compare as a signed number.
        EXPECT_EQ(int(vc->GetSize()), e->bytes);
        EXPECT_EQ(int(vc->GetBitSize()), e->bits);
        EXPECT_EQ(vc->GetNrDims(), e->dims);
        EXPECT_EQ(vc->IsNumeric(), e->num);
        EXPECT_EQ(vc->IsIntegral(), e->integral);
        EXPECT_EQ(vc->IsSigned(), e->sgn);
        EXPECT_EQ(vc->GetComposition(), e->kind);
        EXPECT_EQ(vc->IsRange(), e->kind == R);
        EXPECT_EQ(vc->IsSequence(), e->kind == Q);
        EXPECT_STREQ(NameOf(vc->GetFieldClass()), e->field);
        EXPECT_STREQ(NameOf(vc->GetCrdClass()), e->crd);

        EXPECT_EQ(vc->GetDynamicClass(), ValueClass::GetStaticClass());
        EXPECT_EQ(vc->GetBaseClass(), PersistentObject::GetStaticClass());
        // The name must lead back to the same object through both registries, that of value
        // classes and that of all classes.
        EXPECT_EQ(ValueClass::FindByScriptName(vc->GetID()), vc);
        EXPECT_EQ(Class::Find(vc->GetID()), vc);
        // The untyped pointer may be read as T only because vc is the class of T.
        EXPECT_EQ(*static_cast<const T*>(vc->GetUndefinedValueVoidPtr()), UNDEFINED_VALUE<T>());

        std::unique_ptr<AbstrValue> value = vc->CreateValue();
        EXPECT_EQ(value->GetValueClass(), vc);
        EXPECT_EQ(value->GetDynamicClass(), vc);
        // A new value holds T{} and not the undefined value: for UInt32 that is 0, while undefined
        // is 4294967295.
        EXPECT_EQ(static_cast<ValueWrap<T>*>(value.get())->Get(), T{});
    });
    // Identifiers 0 to 24 make 25 types and 35 to 49 make 15. Without this check a type dropped
    // from the list would go unnoticed.
    EXPECT_EQ(seen, 40u);
    EXPECT_STREQ(ValueClass::GetStaticClass()->GetName(), "VALUE");
    EXPECT_EQ(ValueClass::GetStaticClass()->GetBaseClass(), Class::GetStaticClass());
}

TEST(ValueClass, IdentifiersReachAllButTheNumericRanges) {
    // Starts one below the first identifier and ends one above the last, so that both edges are
    // tried.
    for (int id = -1; id <= 50; ++id) {
        const ValueClass* vc = ValueClass::FindByValueClassID(ValueClassID(id));
        // 25 to 34 belong to no class. 40 to 49 are the numeric ranges, which do have an
        // identifier but are not found by it.
        bool reachable = (id >= 0 && id <= 24) || (id >= 35 && id <= 39);
        EXPECT_EQ(vc != nullptr, reachable) << id;
        if (vc) {
            EXPECT_EQ(int(vc->GetValueClassID()), id);
        }
    }
    const ValueClass* srect = ValueClass::FindByValueClassID(ValueClassID::VT_SRect);
    EXPECT_EQ(ValueWrap<SPoint>::GetStaticClass()->GetRangeClass(), srect);
    EXPECT_EQ(ValueClass::FindByScriptName(TokenID("srect")), srect);
    EXPECT_EQ(ValueWrap<FPoint>::GetStaticClass()->GetSequenceClass(), ValueWrap<FPolygon>::GetStaticClass());
    // A numeric range is reached from its element class, or by name as below.
    EXPECT_EQ(ValueWrap<UInt8>::GetStaticClass()->GetRangeClass(), ValueWrap<Range<UInt8>>::GetStaticClass());
    EXPECT_EQ(ValueClass::FindByScriptName(TokenID("rangefloat64")), ValueWrap<Range<Float64>>::GetStaticClass());
    EXPECT_EQ(ValueClass::FindByScriptName(TokenID("NoSuchValueType")), nullptr);
}

// Value classes come and go while other threads look names up: those see every class that stays, see a new class
// once it is made, and no longer see one that is gone.
TEST(ValueClass, ClassesComeAndGoWhileOtherThreadsLookUpNames) {
    // The tokens are made before the threads start, so the readers share finished ones.
    const TokenID int32Name("int32");
    const TokenID lateName("LateValueTypeOfTheRegistryTest");
    const ValueClass* int32 = ValueWrap<Int32>::GetStaticClass();
    // Null until the late class is complete; from then on the readers must find it.
    std::atomic<const ValueClass*> made = nullptr;
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i != 4; ++i)
        readers.emplace_back([&] {
            bool seenLate = false;
            // A reader ends only after it has found the late class once. With the stop flag alone,
            // a thread that started slowly could end without having tested anything.
            while (!stop.load() || !seenLate) {
                if (ValueClass::FindByScriptName(int32Name) != int32)
                    ++wrong;
                // Loaded before the look-up. The other way round, the class could be made between
                // the two steps, and a rightful null would count as wrong.
                const ValueClass* expected = made.load();
                const ValueClass* found = ValueClass::FindByScriptName(lateName);
                // A class that is found while expected is still null is no error: it can be
                // registered before its address is stored below.
                if (expected && found != expected)
                    ++wrong;
                seenLate = seenLate || (expected && found == expected);
            }
        });
    {
        ValueClass late(nullptr, lateName, ValueClass::Description{});
        // Stored only after the constructor is done, so a reader that sees the address may insist
        // on finding the class.
        made.store(&late);
        EXPECT_EQ(ValueClass::FindByScriptName(lateName), &late);
        stop.store(true);
        // The join must come before the block ends. If the class went away while readers ran, they
        // would miss it and count errors, and one that had not seen it yet would never end.
        for (std::thread& reader : readers)
            reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // The destructor has taken the name out again, and the classes that stay are still found.
    EXPECT_EQ(ValueClass::FindByScriptName(lateName), nullptr);
    EXPECT_EQ(ValueClass::FindByScriptName(int32Name), int32);
}

TEST(ValueClass, NeighboursAndNumbers) {
    EXPECT_EQ(ValueWrap<UInt32>::GetStaticClass()->GetUnsignedClass(), nullptr);
    // Partners have adjacent identifiers, with the unsigned one first: UInt16 is 2 and Int16 is 3,
    // UInt8 is 4 and Int8 is 5.
    EXPECT_EQ(ValueWrap<Int16>::GetStaticClass()->GetUnsignedClass(), ValueWrap<UInt16>::GetStaticClass());
    EXPECT_EQ(ValueWrap<UInt8>::GetStaticClass()->GetSignedClass(), ValueWrap<Int8>::GetStaticClass());
    EXPECT_EQ(ValueWrap<Void>::GetStaticClass()->GetSignedClass(), nullptr); // 40 is not reachable by identifier

    struct Numbers {
        const ValueClass* vc;
        // The maximum comes before the minimum in the rows below.
        Float64 undefined, max, min;
    };
    // A Float64 cannot hold 2^64 - 1 or 2^63 - 1, so the maxima of UInt64 and Int64 come out
    // rounded up to 2^64 and 2^63. Int8 has -128 as its undefined value, since -9999 does not fit
    // in 8 bits. For UInt4 and Bool undefined is 0, an ordinary value, and SPoint answers 0
    // throughout because it is not a single number.
    const Numbers numbers[] = {
        {ValueWrap<UInt32>::GetStaticClass(), 4294967295.0, 4294967295.0, 0},
        {ValueWrap<Int32>::GetStaticClass(), -9999, 2147483647.0, -2147483648.0},
        {ValueWrap<Int8>::GetStaticClass(), -128, 127, -128},
        {ValueWrap<UInt64>::GetStaticClass(), std::ldexp(1.0, 64), std::ldexp(1.0, 64), 0},
        {ValueWrap<Int64>::GetStaticClass(), -9999, std::ldexp(1.0, 63), -std::ldexp(1.0, 63)},
        {ValueWrap<Float32>::GetStaticClass(), -9999, 3.4028234663852886e38, -3.4028234663852886e38},
        {ValueWrap<Float64>::GetStaticClass(), -9999, 1.7976931348623157e308, -1.7976931348623157e308},
        {ValueWrap<UInt4>::GetStaticClass(), 0, 15, 0},
        {ValueWrap<Bool>::GetStaticClass(), 0, 0, 0},
        {ValueWrap<SPoint>::GetStaticClass(), 0, 0, 0},
    };
    for (const Numbers& n : numbers) {
        SCOPED_TRACE(n.vc->GetName());
        // Exact comparison is right here: the expected numbers are the very Float64 values that
        // the conversion gives, with no arithmetic in between.
        EXPECT_EQ(n.vc->GetUndefinedValueAsFloat64(), n.undefined);
        EXPECT_EQ(n.vc->GetMaxValueAsFloat64(), n.max);
        EXPECT_EQ(n.vc->GetMinValueAsFloat64(), n.min);
    }
}

TEST(ValueClass, WritesItsName) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    out << *ValueWrap<DPoint>::GetStaticClass();
    // The two blanks between the word and the name are part of the output.
    EXPECT_EQ(buffer.view(), "ValueClass  DPoint");
}
