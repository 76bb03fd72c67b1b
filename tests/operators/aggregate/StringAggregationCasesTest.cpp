// asList, asItemList, asExprList and the text selections case by case: separators of every kind, lists across
// tiles and partitions of every kind, the texts of numbers, NaN and escapes, and what refuses tiled data.
#include "../lookup/LookupTestSupport.h"

#include <limits>

namespace kel::test {

namespace {

using Strings = std::vector<std::string>;

class StringAggregationCasesTest : public LookupTest {
protected:
    /// A String attribute over the domain, tile by tile; "<null>" stands for the undefined text.
    AbstrDataItem* TextAttr(const char* name, const AbstrUnit* domain, const Strings& texts) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<SharedStr>());
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<SharedStr>(lock.operator->());
        SizeT next = 0;
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            auto& tile = array->GetDataWrite(t);
            for (SizeT i = 0; i < tile.size(); ++i) {
                const std::string& text = texts.at(next++);
                tile[i] = text == "<null>" ? SharedStr::Undefined() : SharedStr(std::string_view(text));
            }
        }
        EXPECT_EQ(next, texts.size());
        lock.Commit();
        return item;
    }
};

TEST_F(StringAggregationCasesTest, TheSeparatorIsTheFirstTextOfItsArgumentWhateverItsDomain) {
    const AbstrUnit* domain = Domain("strSepD", 4);
    AbstrDataItem* texts = TextAttr("strSepV", domain, {"a", "<null>", "", "b"});
    AbstrDataItem* rel = Attr<UInt8>("strSepR", domain, {1, 1, 1, 1}, RangeUnit<UInt8>("strSepP", {0, 2}));
    struct Case {
        const char* name;
        const AbstrUnit* domain;
        Strings separators;
        std::string joined;
    };
    // An undefined or empty separator joins with nothing between; one over an empty domain too.
    for (const Case& c :
         {Case{"strSepHyphen", DefaultUnit<Void>(), {"-"}, "a--b"},
          Case{"strSepAttr", Domain("strSepAD", 3), {"+", "-", "*"}, "a++b"},
          Case{"strSepNull", DefaultUnit<Void>(), {"<null>"}, "ab"},
          Case{"strSepEmpty", DefaultUnit<Void>(), {""}, "ab"}, Case{"strSepNone", Domain("strSepND", 0), {}, "ab"}}) {
        SCOPED_TRACE(c.name);
        AbstrDataItem* separator = TextAttr(c.name, c.domain, c.separators);
        EXPECT_EQ(Texts(CallData("asList", {texts, separator})), Strings{c.joined});
        EXPECT_EQ(Texts(CallData("asList", {texts, separator, rel})), (Strings{"", c.joined}));
        EXPECT_EQ(CallData("asList", {texts, separator})->GetAbstrValuesUnit(), texts->GetAbstrValuesUnit());
    }
    // A separator of several tiles is refused.
    AbstrDataItem* tiled = TextAttr("strSepTiled", Domain("strSepTD", 4, 2), {"+", "-", "*", "/"});
    EXPECT_NE(TextOf([&] {
                  Call("asList", {texts, tiled});
              }).find("Operation does not support tiled data"),
              std::string::npos);
}

TEST_F(StringAggregationCasesTest, ListsRunOnAcrossTilesAndPartitionsOfEveryKind) {
    const AbstrUnit* tiled = Domain("strTilesD", 6, 2);
    AbstrDataItem* texts = TextAttr("strTilesV", tiled, {"", "a", "<null>", "", "b", "c"});
    AbstrDataItem* hyphen = TextParam("strTilesSep", "-");
    // The empty text in tile 0 leaves no trace; the one in tile 1 brings its separator.
    EXPECT_EQ(Texts(CallData("asList", {texts, hyphen})), Strings{"a--b-c"});
    AbstrDataItem* rel = Attr<UInt8>("strTilesR", tiled, {0, 0, 0, 0, 1, 0}, RangeUnit<UInt8>("strTilesP", {0, 2}));
    EXPECT_EQ(Texts(CallData("asList", {texts, hyphen, rel})), (Strings{"a--c", "b"}));
    EXPECT_EQ(Texts(CallData("asItemList", {texts, rel})), (Strings{"a,,c", "b"}));
    // Over the whole domain only asList takes tiled texts.
    for (const char* group : {"asItemList", "asExprList", "min", "max", "first", "last"})
        EXPECT_NE(TextOf([&] { Call(group, {texts}); }).find("Operation does not support tiled data"),
                  std::string::npos)
            << group;

    const AbstrUnit* domain = Domain("strKindsD", 5);
    AbstrDataItem* words = TextAttr("strKindsV", domain, {"x", "y", "z", "u,v", "w"});
    // SPoint cells from (0, 0) up to (2, 3): (1, 2) is string 5, (-9999, -9999) undefined, (2, 0) outside.
    AbstrDataItem* cells = Attr<SPoint>("strKindsS", domain,
                                        {SPoint(1, 2), SPoint(0, 0), SPoint(1, 2), SPoint(-9999, -9999), SPoint(2, 0)},
                                        RangeUnit<SPoint>("strKindsSU", {SPoint(0, 0), SPoint(2, 3)}));
    EXPECT_EQ(Texts(CallData("asItemList", {words, cells})), (Strings{"y", "", "", "", "", "x,z"}));
    // UInt8 partitions over [10, 13): 9 and 13 lie outside, 255 is undefined.
    AbstrDataItem* bytes =
        Attr<UInt8>("strKindsB", domain, {10, 12, 9, 13, 255}, RangeUnit<UInt8>("strKindsBU", {10, 13}));
    EXPECT_EQ(Texts(CallData("asList", {words, hyphen, bytes})), (Strings{"x", "", "y"}));
    // A Bool partition has two strings, UInt2 four; a comma inside an item stays.
    AbstrDataItem* flags = Attr<Bool>("strKindsF", domain, {Bool(0), Bool(1), Bool(1), Bool(0), Bool(0)});
    EXPECT_EQ(Texts(CallData("asItemList", {words, flags})), (Strings{"x,u,v,w", "y,z"}));
    AbstrDataItem* codes = Attr<UInt2>("strKindsC", domain, {UInt2(3), UInt2(3), UInt2(0), UInt2(3), UInt2(3)},
                                       BitUnit<UInt2>("strKindsCU"));
    EXPECT_EQ(Texts(CallData("asExprList", {words, codes})), (Strings{"'z'", "", "", "'x';'y';'u,v';'w'"}));
    // A partition unit without elements gives no strings.
    AbstrDataItem* none =
        Attr<UInt8>("strKindsE", domain, std::vector<UInt8>(5, 0), RangeUnit<UInt8>("strKindsEU", {4, 4}));
    for (const char* group : {"asItemList", "asExprList", "min", "last"})
        EXPECT_TRUE(Texts(CallData(group, {words, none})).empty()) << group;
    EXPECT_TRUE(Texts(CallData("asList", {words, hyphen, none})).empty());
}

TEST_F(StringAggregationCasesTest, ExprListsWriteNumbersAndTextsAsExpressions) {
    const AbstrUnit* domain = Domain("strExprD", 4);
    AbstrDataItem* rel = Attr<UInt8>("strExprR", domain, {0, 0, 1, 0}, RangeUnit<UInt8>("strExprP", {0, 2}));
    const Float32 nan = std::numeric_limits<Float32>::quiet_NaN();
    const Float64 inf = std::numeric_limits<Float64>::infinity();
    EXPECT_EQ(Texts(CallData("asExprList", {Attr<Float32>("strExprF", domain, {nan, -9999.0f, 1e-5f, 2.5f})})),
              Strings{"NAN;1E-05;2.5"});
    EXPECT_EQ(
        Texts(CallData("asExprList", {Attr<Float64>("strExprD64", domain, {-inf, 0.1, -9999.0, 123456789012.0}), rel})),
        (Strings{"-INF;0.1;1.23456789E+11", ""}));
    EXPECT_EQ(Texts(CallData("asExprList", {Attr<UInt8>("strExprU8", domain, {7, 255, 9, 0}), rel})),
              (Strings{"7;0", "9"}));
    EXPECT_EQ(Texts(CallData("asExprList", {Attr<Int16>("strExprI16", domain, {-9999, 5, -9998, -32768})})),
              Strings{"5;-9998;-32768"});
    EXPECT_EQ(Texts(CallData("asExprList",
                             {Attr<UInt64>("strExprU64", domain, {~UInt64(0), 18446744073709551614ULL, 0, 1}), rel})),
              (Strings{"18446744073709551614;1", "0"}));
    // A tab and a zero byte are escaped, a carriage return stays; an undefined text is left out, an empty one not.
    const std::string withZero("z\0z", 3);
    AbstrDataItem* texts = Attr<SharedStr>("strExprS", domain,
                                           {SharedStr("a\tb"), SharedStr("c\rd"), SharedStr::Undefined(),
                                            SharedStr(withZero.data(), withZero.data() + 3)});
    EXPECT_EQ(Texts(CallData("asExprList", {texts})), Strings{"'a\\tb';'c\rd';'z\\0z'"});
    EXPECT_EQ(Texts(CallData("asExprList", {Attr<SharedStr>("strExprE", domain,
                                                            {SharedStr(""), SharedStr::Undefined(), SharedStr(""),
                                                             SharedStr::Undefined()}),
                                            rel})),
              (Strings{"''", "''"}));
}

TEST_F(StringAggregationCasesTest, SelectionsPerPartitionKeepTheEarliestOfEqualTextsAcrossTiles) {
    const AbstrUnit* tiled = Domain("strSelD", 7, 3);
    AbstrDataItem* texts = TextAttr("strSelV", tiled, {"b", "B", "<null>", "ab ", "ab", "x", "b"});
    AbstrDataItem* rel = Attr<UInt32>("strSelR", tiled, {0, 0, 0, 1, 1, 2, 0}, RangeUnit<UInt32>("strSelP", {0, 4}));
    struct Case {
        const char* group;
        Strings each;
    };
    for (const Case& c : {Case{"min", {"b", "ab", "x", "\xFF\xFF\xFF\xFF"}}, Case{"max", {"b", "ab ", "x", ""}},
                          Case{"first", {"b", "ab ", "x", "<null>"}}, Case{"last", {"b", "ab", "x", "<null>"}}})
        EXPECT_EQ(Texts(CallData(c.group, {texts, rel})), c.each) << c.group;
    // Over the whole domain, of one tile.
    AbstrDataItem* whole = TextAttr("strSelW", Domain("strSelWD", 4), {"<null>", "", "a", "<null>"});
    EXPECT_EQ(Texts(CallData("first", {whole})), Strings{""});
    EXPECT_EQ(Texts(CallData("last", {whole})), Strings{"a"});
    EXPECT_EQ(Texts(CallData("min", {whole})), Strings{""});
    EXPECT_EQ(Texts(CallData("max", {whole})), Strings{"a"});
    EXPECT_EQ(CallData("min", {whole})->GetAbstrValuesUnit(), whole->GetAbstrValuesUnit());
    // Texts that differ only after a zero byte that both hold are equal, as "eq" and "lt" take them: the earliest
    // stays, in both forms.
    using namespace std::string_literals;
    const Strings zeros{"a\0z"s, "a\0b"s};
    AbstrDataItem* nul = TextAttr("strSelZ", Domain("strSelZD", 2), zeros);
    AbstrDataItem* one =
        Attr<UInt32>("strSelZR", nul->GetAbstrDomainUnit(), {0, 0}, RangeUnit<UInt32>("strSelZP", {0, 1}));
    for (const char* group : {"min", "max"}) {
        EXPECT_EQ(Texts(CallData(group, {nul})), Strings{zeros[0]}) << group;
        EXPECT_EQ(Texts(CallData(group, {nul, one})), Strings{zeros[0]}) << group;
    }
}

} // namespace

} // namespace kel::test
