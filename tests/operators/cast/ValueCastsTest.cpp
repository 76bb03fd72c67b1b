// The value rules of the casts between numbers, packed bits and texts, and the convert and lookup forms that share
// them.
#include "operators/OperatorTestSupport.h"
#include "operators/cast/CastOperators.h"
#include "support/CommaLocale.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace kel;
using kel::test::TextOf;

namespace {

// The tests make an attribute with Values1, run a cast on it through Cast and compare whole result
// vectors. Undefined shows up as the marker of the result type: 255 for UInt8, -128 for Int8,
// -9999 for the wider signed integers and the floats, all bits set for the wider unsigned types,
// and plain 0 for packed bits, which have no marker.
class ValueCastsTest : public kel::test::OperatorTest {
protected:
    /// The attribute of the values over a domain of their own.
    template <typename T>
    AbstrDataItem* Values1(const char* name, const std::vector<T>& values) {
        // The domain takes its name from the attribute, so a new attribute name is enough to keep
        // both apart from the others in a test.
        std::string domainName = std::string(name) + "Domain";
        return Attr<T>(name, Domain(domainName.c_str(), SizeT(values.size())), values);
    }
    /// The texts of a String attribute of one tile, nullopt for an undefined one.
    static std::vector<std::optional<std::string>> Texts(const AbstrDataItem* item) {
        // The item is locked before its tile, and both locks last until the return. The texts are
        // copied into strings because the references point into the tile. Tile 0 is the one read,
        // so the attribute must not have more tiles.
        DataReadLock lock(item, false);
        lock.LockTile(0);
        std::vector<std::optional<std::string>> texts;
        for (SA_ConstReference<char> text : debug_valcast<SharedStr>(item->GetRefObj())->GetDataRead(0)) {
            if (text.IsDefined())
                texts.emplace_back(std::string(text.begin(), text.end()));
            else
                texts.emplace_back(std::nullopt);
        }
        return texts;
    }
    template <typename T>
    std::vector<T> Cast(const char* target, AbstrDataItem* x) {
        // The operator is found by the name in target while the result is read as T, so the two
        // must name the same type.
        return Values<T>(CallData(target, {x}));
    }
};

// These powers of two are exact as doubles, whereas 2^63 - 1 and 2^64 - 1 are not and would round
// up to the power. The tests therefore use the power itself as the first value that no longer
// fits.
constexpr Float64 c_2to31 = 2147483648.0;
constexpr Float64 c_2to32 = 4294967296.0;
constexpr Float64 c_2to63 = 9223372036854775808.0;
constexpr Float64 c_2to64 = 18446744073709551616.0;
const Float64 c_NaN = std::numeric_limits<Float64>::quiet_NaN();
const Float64 c_Inf = std::numeric_limits<Float64>::infinity();

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

TEST_F(ValueCastsTest, FloatsAreRangeTestedOnTheExactValueBeforeTheyTruncate) {
    AbstrDataItem* f32 =
        Values1<Float32>("vcF32", {-9999.f, -0.5f, -0.0f, 0.9f, 254.9f, 255.f, 255.5f, Float32(c_NaN), Float32(c_Inf)});
    // -0.5 would truncate to 0, but it lies below the range and gives 255 for undefined; -0.0 is
    // not below 0 and stays 0. For 255 the value and the undefined marker are the same.
    EXPECT_EQ(Cast<UInt8>("UInt8", f32), (std::vector<UInt8>{255, 255, 0, 0, 254, 255, 255, 255, 255}));

    AbstrDataItem* i8 = Values1<Float64>("vcToInt8", {-128.0, -128.5, -0.9, 127.0, 127.9, -9999.0});
    // 127.9 is above 127 before truncation and so becomes undefined, although cutting off the
    // fraction would have made it fit; -0.9 lies within the range and truncates to 0.
    EXPECT_EQ(Cast<Int8>("Int8", i8), (std::vector<Int8>{-128, -128, 0, 127, -128, -128}));

    AbstrDataItem* i32 =
        Values1<Float64>("vcToInt32", {c_2to31 - 1, c_2to31 - 0.5, -c_2to31, -c_2to31 - 0.5, -9999.7, -2.9});
    EXPECT_EQ(Cast<Int32>("Int32", i32), (std::vector<Int32>{2147483647, -9999, -2147483647 - 1, -9999, -9999, -2}));

    // Bounds that Float32 cannot hold are not rounded into it.
    AbstrDataItem* wide32 =
        Values1<Float32>("vcWide32", {Float32(c_2to31 - 128), Float32(c_2to31), Float32(c_2to32 - 256)});
    // 2^31 - 128 is the largest Float32 below 2^31. The bound 2147483647 rounds to 2^31 as a
    // Float32, so a comparison made in that type would let 2^31 through.
    EXPECT_EQ(Cast<Int32>("Int32", wide32), (std::vector<Int32>{2147483520, -9999, -9999}));
    EXPECT_EQ(Cast<UInt32>("UInt32", wide32), (std::vector<UInt32>{2147483520u, 2147483648u, 4294967040u}));

    // 64-bit targets: the largest doubles below 2^63 and 2^64 fit, the powers themselves do not.
    AbstrDataItem* i64 = Values1<Float64>("vcToInt64", {c_2to63 - 1024, c_2to63, -c_2to63, c_2to64 - 2048, c_2to64});
    EXPECT_EQ(Cast<Int64>("Int64", i64), (std::vector<Int64>{std::numeric_limits<Int64>::max() - 1023, -9999,
                                                             std::numeric_limits<Int64>::min(), -9999, -9999}));
    EXPECT_EQ(Cast<UInt64>("UInt64", i64),
              (std::vector<UInt64>{(1ull << 63) - 1024, 1ull << 63, ~0ull, ~0ull - 2047, ~0ull}));
    // The first value is 2^63 + 2^40, the next Float32 after 2^63. It does not fit in Int64, so
    // the way to UInt64 cannot lead through the signed type.
    AbstrDataItem* big32 = Values1<Float32>("vcBig32", {Float32(c_2to63 + 1099511627776.0), -1.f});
    EXPECT_EQ(Cast<UInt64>("UInt64", big32), (std::vector<UInt64>{(1ull << 63) + (1ull << 40), ~0ull}));

    AbstrDataItem* bits = Values1<Float64>("vcToBits", {-9999.0, -0.0, 0.0, 0.25, c_NaN, -c_Inf, 3.0, 3.5, 2.7});
    // Bool asks whether a value differs from zero, without truncating: 0.25, NaN and minus
    // infinity all give 1. The undefined -9999 gives 0.
    EXPECT_EQ(Cast<Bool>("Bool", bits), (std::vector<Bool>{0, 0, 0, 1, 1, 1, 1, 1, 1}));
    // UInt2 does test the range first: 2.7 becomes 2, but 3.5 is above 3 and gives 0, as do NaN
    // and infinity.
    EXPECT_EQ(Cast<UInt2>("UInt2", bits), (std::vector<UInt2>{0, 0, 0, 0, 0, 0, 3, 0, 2}));
}

TEST_F(ValueCastsTest, NarrowingToFloat32RoundsOnceOrGivesUndefined) {
    // The first value is the largest Float32 written as a double. The second is slightly above it:
    // rounding to nearest would bring it back to that maximum, yet it counts as out of range and
    // becomes undefined.
    AbstrDataItem* x =
        Values1<Float64>("vcToF32", {3.4028234663852886e38, 3.4028235e38, -1e300, c_Inf, c_NaN, 0.1, -9999.0});
    const std::vector<Float32> r = Cast<Float32>("Float32", x);
    EXPECT_EQ(r, (std::vector<Float32>{std::numeric_limits<Float32>::max(), -9999, -9999, -9999, -9999, 0.1f, -9999}));
    // One rounding from the exact 64-bit integer: 2^60 + 2^36 + 1 is nearer 2^60 + 2^37 than 2^60.
    AbstrDataItem* i = Values1<Int64>("vcI64ToF32", {(1ll << 60) + (1ll << 36) + 1, (1ll << 24) + 1});
    // Going through a double would drop the final + 1 and leave 2^60 + 2^36, exactly halfway,
    // which then rounds to the even neighbour 2^60. The second value, 2^24 + 1, is a true tie and
    // does go to the even 16777216.
    EXPECT_EQ(Cast<Float32>("Float32", i), (std::vector<Float32>{Float32((1ll << 60) + (1ll << 37)), 16777216.f}));
    // Widening keeps a NaN.
    EXPECT_TRUE(std::isnan(Cast<Float64>("Float64", Values1<Float32>("vcNaN32", {Float32(c_NaN)}))[0]));
}

TEST_F(ValueCastsTest, IntegersAndBitsMapUndefinedAndOutOfRangeValues) {
    AbstrDataItem* i8 = Values1<Int8>("vcInt8", {-128, -5, 0, 5, 127});
    EXPECT_EQ(Cast<UInt8>("UInt8", i8), (std::vector<UInt8>{255, 255, 0, 5, 127}));
    // -128 is the undefined Int8, so it is translated to the marker of the target instead of being
    // widened as a number.
    EXPECT_EQ(Cast<Int16>("Int16", i8), (std::vector<Int16>{-9999, -5, 0, 5, 127}));
    EXPECT_EQ(Cast<Float64>("Float64", i8), (std::vector<Float64>{-9999, -5, 0, 5, 127}));
    // Undefined is tested before zero: -128 gives 0 although it is not zero, while the defined -5
    // gives 1.
    EXPECT_EQ(Cast<Bool>("Bool", i8), (std::vector<Bool>{0, 1, 0, 1, 1}));
    EXPECT_EQ(Cast<UInt4>("UInt4", i8), (std::vector<UInt4>{0, 0, 0, 5, 0}));

    AbstrDataItem* u8 = Values1<UInt8>("vcUInt8", {255, 0, 200});
    EXPECT_EQ(Cast<UInt16>("UInt16", u8), (std::vector<UInt16>{65535, 0, 200}));
    EXPECT_EQ(Cast<Int32>("Int32", u8), (std::vector<Int32>{-9999, 0, 200}));
    EXPECT_EQ(Cast<Int8>("Int8", u8), (std::vector<Int8>{-128, 0, -128}));

    AbstrDataItem* i64 = Values1<Int64>("vcInt64", {-1, -200, -2147483649ll, 4294967295ll, 4294967296ll});
    // The fourth value, 4294967295, fits the type but has the same bits as undefined. The last,
    // 4294967296, would wrap to 0 if its upper bits were merely cut off.
    EXPECT_EQ(Cast<UInt32>("UInt32", i64), (std::vector<UInt32>{~0u, ~0u, ~0u, ~0u, ~0u}));
    // Cutting -200 down to eight bits would give 56; the range test makes it undefined instead.
    EXPECT_EQ(Cast<Int8>("Int8", i64), (std::vector<Int8>{-1, -128, -128, -128, -128}));
    EXPECT_EQ(Cast<Int32>("Int32", i64), (std::vector<Int32>{-1, -200, -9999, -9999, -9999}));

    // Packed values neither mask nor clamp: UInt4 5 is no UInt2 1 or 3.
    AbstrDataItem* u4 = Values1<UInt4>("vcUInt4", {3, 4, 5, 15});
    EXPECT_EQ(Cast<UInt2>("UInt2", u4), (std::vector<UInt2>{3, 0, 0, 0}));
    // Bool tests for nonzero here too: 4 has a lowest bit of 0 and still gives 1.
    EXPECT_EQ(Cast<Bool>("Bool", u4), (std::vector<Bool>{1, 1, 1, 1}));
    EXPECT_EQ(Cast<UInt64>("UInt64", u4), (std::vector<UInt64>{3, 4, 5, 15}));
}

TEST_F(ValueCastsTest, PackedResultsOfSeveralTilesKeepTheirOwnWords) {
    std::vector<Int32> values(70);
    // The values repeat every five elements, which does not divide a word of packed bits, so a
    // word stored in the wrong place shows up as different values.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = Int32(i % 5);
    const AbstrUnit* domain = Domain("vcPackedDomain", 70, 33);
    AbstrDataItem* x = Attr<Int32>("vcPacked", domain, values);
    std::vector<Bool> bools;
    std::vector<UInt4> nibbles;
    for (Int32 v : values) {
        bools.push_back(Bool(UInt8(v != 0)));
        nibbles.push_back(UInt4(UInt8(v)));
    }
    // This has to exist before the calls, so that the tiles are computed under its setting, and it
    // lasts until the end of the test.
    kel::test::MultiThreading threads(true);
    AbstrDataItem* b = CallData("Bool", {x});
    EXPECT_EQ(Values<Bool>(b), bools);
    EXPECT_EQ(Values<UInt4>(CallData("UInt4", {x})), nibbles);
    // The source here is itself a packed result, which covers the copy from Bool to Bool as well
    // as the packing of integers.
    EXPECT_EQ(Values<Bool>(CallData("Bool", {b})), bools);
}

TEST_F(ValueCastsTest, TextsReadAsNumbersFromTheirStart) {
    const SharedStr undefined = SharedStr::Undefined();
    // A nullopt becomes an undefined text and "" a defined, empty one; the number casts must give
    // undefined for both.
    auto texts = [&](const char* name, const std::vector<std::optional<const char*>>& values) {
        std::vector<SharedStr> strings;
        strings.reserve(values.size());
        for (const auto& v : values)
            strings.push_back(v ? SharedStr(*v) : undefined);
        return Values1<SharedStr>(name, strings);
    };
    // Leading blanks, tabs and line ends are skipped and whatever follows the digits is ignored.
    // "255" is read as a number and "256" is out of range, yet both appear as 255.
    EXPECT_EQ(Cast<UInt8>("UInt8", texts("vcTxtU8", {"12", " 7", "7 kg", "255", "256", "-1", "+5", "", std::nullopt,
                                                     "abc", "12abc", "\t\n3"})),
              (std::vector<UInt8>{12, 7, 7, 255, 255, 255, 255, 255, 255, 255, 12, 3}));
    // A sign must be followed directly by a digit: " -3" is read, "- 3" is undefined.
    EXPECT_EQ(Cast<Int8>("Int8", texts("vcTxtI8", {"-128", "-129", "127", "128", "+5", " -3", "- 3"})),
              (std::vector<Int8>{-128, -128, 127, -128, 5, -3, -128}));
    // An integer is read from digits alone, so "1e3" gives 1 and "0x10" gives 0; exponents count
    // for the float targets only.
    EXPECT_EQ(Cast<Int32>("Int32", texts("vcTxtI32",
                                         {"2147483647", "2147483648", "-2147483648", "-9999", "0x10", "1e3", "3.9"})),
              (std::vector<Int32>{2147483647, -9999, -2147483647 - 1, -9999, 0, 1, 3}));
    AbstrDataItem* wide = texts(
        "vcTxt64", {"4294967295", "4294967296", "9223372036854775808", "-9223372036854775808", "18446744073709551616"});
    EXPECT_EQ(Cast<UInt32>("UInt32", wide), (std::vector<UInt32>{~0u, ~0u, ~0u, ~0u, ~0u}));
    // 2^63 fits in UInt64 but not in Int64, and -2^63 the other way round, so each target accepts
    // a text that the other refuses; 2^64 fits in neither.
    EXPECT_EQ(Cast<UInt64>("UInt64", wide),
              (std::vector<UInt64>{4294967295ull, 4294967296ull, 1ull << 63, ~0ull, ~0ull}));
    EXPECT_EQ(Cast<Int64>("Int64", wide),
              (std::vector<Int64>{4294967295ll, 4294967296ll, -9999, std::numeric_limits<Int64>::min(), -9999}));
    AbstrDataItem* reals = texts("vcTxtF64", {"1.5", " -2.5e3", ".5", "5.", "1e", "1e+2x", "nan", "", "3,5",
                                              std::nullopt, ".", "inf", "2E-3", "1.5e+"});
    // Once an "e" is there, digits have to follow: "1e" and "1.5e+" are undefined, not 1 and 1.5,
    // while "1e+2x" gives 100. The words "nan" and "inf" are not read as numbers, and "3,5" stops
    // at the comma.
    EXPECT_EQ(Cast<Float64>("Float64", reals), (std::vector<Float64>{1.5, -2500, 0.5, 5, -9999, 100, -9999, -9999, 3,
                                                                     -9999, -9999, -9999, 0.002, -9999}));
    EXPECT_EQ(Cast<Float32>("Float32", texts("vcTxtF32", {"1e38", "1e39", "-1e39", "0.1"})),
              (std::vector<Float32>{1e38f, -9999, -9999, 0.1f}));
    EXPECT_EQ(Cast<Bool>("Bool", texts("vcTxtBool",
                                       {"True", "true", "t", "TRUE", "False", "1", " True", "", std::nullopt, "yes"})),
              (std::vector<Bool>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    AbstrDataItem* small = texts("vcTxtBits", {"3", "4", "-1", "2.9", std::nullopt, "15", "16"});
    // "15" gives 0 and not 3, which its two lowest bits would make: a text too large for packed
    // bits is not masked.
    EXPECT_EQ(Cast<UInt2>("UInt2", small), (std::vector<UInt2>{3, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Cast<UInt4>("UInt4", small), (std::vector<UInt4>{3, 4, 0, 2, 0, 15, 0}));
}

TEST_F(ValueCastsTest, TextsReadTheSameUnderADecimalCommaLocale) {
    std::vector<Float64> r;
    {
        const kel::test::CommaLocale comma;
        ASSERT_TRUE(comma.Made()) << kel::test::CommaLocale::c_Failure;
        AbstrDataItem* x = Values1<SharedStr>("vcLocale", {SharedStr("1.25"), SharedStr("1,25")});
        // Cast also reads the values, so both the conversion and the reading take place while the
        // comma locale object is alive.
        r = Cast<Float64>("Float64", x);
    }
    // If the locale had its way, the results would be the other way round: "1.25" would stop at
    // the point and "1,25" would give 1.25.
    EXPECT_EQ(r, (std::vector<Float64>{1.25, 1}));
}

TEST_F(ValueCastsTest, TextsCopyWithUndefinedAndEmptyKeptApart) {
    AbstrDataItem* x =
        Values1<SharedStr>("vcTxtCopy", {SharedStr("abc"), SharedStr(""), SharedStr::Undefined(), SharedStr(" x ")});
    for (AbstrDataItem* r : {CallData("String", {x}), CallData("convert", {x, DefaultUnit<SharedStr>()})}) {
        EXPECT_EQ(Texts(r), (std::vector<std::optional<std::string>>{"abc", "", std::nullopt, " x "}));
    }
    EXPECT_EQ(CallData("String", {x})->GetAbstrValuesUnit(), x->GetAbstrValuesUnit());
}

TEST_F(ValueCastsTest, ConvertAndLookupTakeTheGivenUnitAndNeverScale) {
    const AbstrUnit* metres = MetricUnit<Float64>("vcMetres", "m");
    const AbstrUnit* kilometres = MetricUnit<Float32>("vcKilometres", "km");
    const AbstrUnit* domain = Domain("vcConvDomain", 5, 2);
    AbstrDataItem* x = Attr<Float64>("vcLength", domain, {2.5, -9999, 1e39, 7, 0.1}, metres);
    kel::test::MultiThreading threads(true);
    AbstrDataItem* converted = CallData("convert", {x, kilometres});
    // lookup takes the unit first and convert takes it last; apart from that both must give the
    // same result.
    AbstrDataItem* looked = CallData("lookup", {kilometres, x});
    for (AbstrDataItem* r : {converted, looked}) {
        EXPECT_EQ(r->GetAbstrValuesUnit(), kilometres);
        EXPECT_EQ(r->GetAbstrDomainUnit(), domain);
        EXPECT_EQ(Values<Float32>(r), Values<Float32>(CallData("Float32", {x})));
    }
    // 2.5 stays 2.5 although the units are m and km; scaling would have made it 0.0025. 1e39 is
    // too large for Float32 and becomes undefined.
    EXPECT_EQ(Values<Float32>(converted), (std::vector<Float32>{2.5f, -9999, -9999, 7, 0.1f}));
    // A cast keeps the metric; convert relabels.
    EXPECT_TRUE(*CallData("Float32", {x})->GetAbstrValuesUnit()->GetMetric() == *metres->GetMetric());

    // A unit first: 5[Meter] is the conversion of the literal.
    AbstrDataItem* literal = CallData("lookup", {DefaultUnit<UInt8>(), Param<Float64>("vcLiteral", 5.9)});
    EXPECT_EQ(literal->GetAbstrDomainUnit(), DefaultUnit<Void>());
    EXPECT_EQ(Values<UInt8>(literal), (std::vector<UInt8>{5}));
    EXPECT_EQ(Values<Int32>(
                  CallData("convert", {Values1<SharedStr>("vcConvText", {SharedStr(" 42x")}), DefaultUnit<Int32>()})),
              (std::vector<Int32>{42}));

    // An empty domain gives an empty result.
    AbstrDataItem* none = Attr<Float64>("vcNone", Domain("vcNoneDomain", 0), {});
    // Attribute and result have no elements here, so the operators must cope without a single
    // value to read.
    EXPECT_TRUE(Values<Int16>(CallData("convert", {none, DefaultUnit<Int16>()})).empty());
    EXPECT_TRUE(Values<Bool>(CallData("Bool", {none})).empty());

    // No conversion to texts, none between numbers and points.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("convert", {Values1<Int32>("vcNoText", {1}), DefaultUnit<SharedStr>()});
                         }),
                         "Cannot find operator for these arguments"));
    EXPECT_TRUE(Contains(TextOf([&] { Call("FPoint", {Values1<Float32>("vcNoPoint", {1})}); }),
                         "Cannot find operator for these arguments"));
}

namespace {

/// Whether the group chooses an operator for the argument classes that gives the result class.
bool Finds(const AbstrOperGroup& group, std::initializer_list<const Class*> args, const Class* result) {
    const std::vector<const Class*> classes(args);
    // The search may give no operator at all, so the pointer is tested before its result class is
    // compared.
    const Operator* oper = group.FindOperByArgs(classes);
    return oper && oper->GetResultClass() == result;
}

template <typename T, typename S>
int MissingForms() {
    const Class* data = DataArray<S>::GetStaticClass();
    // The unit argument is taken by unit_value_t and not by T itself, because a polygon attribute
    // has a unit of points: FPolygon goes with a unit of FPoint.
    const Class* unit = Unit<unit_value_t<T>>::GetStaticClass();
    const Class* result = DataArray<T>::GetStaticClass();
    const AbstrOperGroup& cast = ValueTypeOperGroup<T>();
    // Each form that is not found adds 1, so a pair scores from 0 to 3 and a sum of 0 over many
    // pairs means that nothing is missing.
    return !Finds(cast, {data}, result) + !Finds(*AbstrOperGroup::FindName(TokenID("convert")), {data, unit}, result) +
           !Finds(*AbstrOperGroup::FindName(TokenID("lookup")), {unit, data}, result);
}

template <typename T, typename... Ss>
int MissingFormsTo(type_list<Ss...>) {
    // The sum runs over the sources for one target, and the function below repeats it per target.
    // Folding with + needs at least one type, so neither list may be empty.
    return (MissingForms<T, Ss>() + ...);
}

template <typename... Ts, typename Sources>
int MissingFormsBetween(type_list<Ts...>, Sources sources) {
    return (MissingFormsTo<Ts>(sources) + ...);
}

} // namespace

TEST_F(ValueCastsTest, EveryPairHasItsConvertLookupAndCast) {
    using Scalars =
        type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64, Bool, UInt2, UInt4>;
    using ScalarsAndText = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64, Bool,
                                     UInt2, UInt4, SharedStr>;
    EXPECT_EQ(MissingFormsBetween(Scalars{}, ScalarsAndText{}), 0);
    // Text to text stands apart because String is a source for every number type but a convert
    // target for itself alone.
    EXPECT_EQ((MissingForms<SharedStr, SharedStr>()), 0);
    EXPECT_EQ(MissingFormsBetween(Points{}, Points{}), 0);
    EXPECT_EQ(MissingFormsBetween(Polygons{}, Polygons{}), 0);
    auto count = [](const char* group) {
        int n = 0;
        for (const Operator* o = AbstrOperGroup::FindName(TokenID(group))->GetFirstMember(); o;
             o = o->GetNextGroupMember())
            ++n;
        return n;
    };
    // The number follows from the pairs above: 13 scalar targets times 14 sources is 182, text to
    // text 1, six point types squared 36 and two polygon types squared 4, together 223. A new
    // value type changes it.
    EXPECT_EQ(count("convert"), 223);
    // The lookup group also holds operators other than these conversions, so its count is a lower
    // bound.
    EXPECT_GE(count("lookup"), 223);
    for (const char* pointGroup : {"SPoint", "WPoint", "IPoint", "UPoint", "FPoint", "DPoint"})
        EXPECT_GE(count(pointGroup), 6) << pointGroup;
    for (const char* gridGroup : {"RD2LatLong", "RD2LatLongEd50", "RD2LatLongWgs84", "RD2LatLongGE", "LatLongWgs842RD"})
        EXPECT_EQ(count(gridGroup), 6) << gridGroup;
}
