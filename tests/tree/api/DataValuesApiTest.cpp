// Data items and their values as a host that knows them only through the C headers sees them: attributes over
// tiled and untiled domains, parameters, strings, the refusals and the failure values.
#include "core/api/Errors.h"
#include "core/platform/ProcessorFaults.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/calculation/CalcTestSupport.h"
#include "tree/units/TileRangeList.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitMetric.h"

#include "support/FaultedFrames.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

char s_LastError[1024];

void Translate(const char* message) {
    snprintf(s_LastError, sizeof s_LastError, "%s", message);
}

class DataValuesApi : public testing::Test {
protected:
    void SetUp() override {
        s_LastError[0] = 0;
        KEL_SetGlobalCppExceptionTranslator(&Translate);
        m_Root = KEL_CreateTree("dvRoot");
        ASSERT_TRUE(m_Root != NULL);
    }
    void TearDown() override {
        KEL_TreeItem_SetAutoDelete(m_Root);
        KEL_SetGlobalCppExceptionTranslator(NULL);
    }

    static bool Failed(const char* words) { return strstr(s_LastError, words) != NULL; }
    static void Forget() { s_LastError[0] = 0; }

    KEL_Unit* Domain(const char* name, uint32_t count) {
        KEL_Unit* unit = KEL_CreateUnit(m_Root, name, KEL_UInt32Unit_GetStaticClass());
        KEL_NumericUnit_SetRangeAsFloat64(unit, 0, count);
        return unit;
    }
    /// Tiles [0, 100) and [200, 300) of a domain of 300: the elements from 100 to 199 lie in no tile.
    KEL_Unit* TiledDomain(const char* name) {
        KEL_Unit* unit = Domain(name, 300);
        static_cast<kel::Unit<kel::UInt32>*>(unit)->SetTiles(std::make_unique<kel::TileRangeList<kel::UInt32>>(
            std::vector<kel::Range<kel::UInt32>>{{0, 100}, {200, 300}}));
        return unit;
    }
    /// A grid of 4 rows and 6 columns cut into four rectangles of 2 by 3.
    KEL_Unit* GridDomain(const char* name) {
        KEL_Unit* unit = KEL_CreateUnit(m_Root, name, KEL_WPointUnit_GetStaticClass());
        KEL_GeometricUnit_SetRangeAsIPoint(unit, 0, 0, 4, 6);
        std::vector<kel::Range<kel::WPoint>> tiles;
        for (kel::UInt16 r = 0; r != 4; r += 2)
            for (kel::UInt16 c = 0; c != 6; c += 3)
                tiles.emplace_back(kel::WPoint(r, c), kel::WPoint(kel::UInt16(r + 2), kel::UInt16(c + 3)));
        static_cast<kel::Unit<kel::WPoint>*>(unit)->SetTiles(std::make_unique<kel::TileRangeList<kel::WPoint>>(tiles));
        return unit;
    }
    static const KEL_Unit* Values(const KEL_UnitClass* cls) { return KEL_GetDefaultUnit(cls); }
    KEL_DataItem* Attr(const char* name, const KEL_Unit* domain, const KEL_UnitClass* values) {
        KEL_DataItem* item = KEL_CreateDataItem(m_Root, name, domain, Values(values), KEL_VC_SINGLE);
        EXPECT_TRUE(item != NULL) << s_LastError;
        return item;
    }
    KEL_DataItem* Param(const char* name, const KEL_UnitClass* values) {
        KEL_DataItem* item = KEL_CreateParam(m_Root, name, Values(values), KEL_VC_SINGLE);
        EXPECT_TRUE(item != NULL) << s_LastError;
        return item;
    }
    /// Writes value i + offset to each element i of the run, which must stay in one tile.
    static void WriteRun(KEL_DataItem* item, uint32_t first, uint32_t count, int32_t offset = 0) {
        std::vector<int32_t> values(count);
        for (uint32_t i = 0; i != count; ++i)
            values[i] = int32_t(first + i) + offset;
        KEL_NumericAttr_SetValuesAsInt32Array(item, first, count, values.data());
    }
    static std::vector<double> Read(const KEL_DataItem* item, uint32_t first, uint32_t count) {
        std::vector<double> values(count, 12345.0);
        KEL_NumericAttr_GetValuesAsFloat64Array(item, first, count, values.data());
        return values;
    }

    KEL_TreeItem* m_Root = NULL;
};

TEST_F(DataValuesApi, TiledAttributesAreWrittenTileByTileAndReadInElementOrderWithGapsUndefined) {
    KEL_DataItem* item = Attr("dvTiled", TiledDomain("dvTiledDomain"), KEL_Float64Unit_GetStaticClass());
    EXPECT_EQ(KEL_DataItem_GetNrFeatures(item), 300u);
    EXPECT_EQ(KEL_AbstrDataItem_GetNrFeatures(item), 300u);
    WriteRun(item, 0, 100);
    WriteRun(item, 200, 100);
    ASSERT_STREQ(s_LastError, "");

    // Across the gap: the end of the first tile, undefined values, the start of the second.
    std::vector<double> values = Read(item, 90, 120);
    ASSERT_STREQ(s_LastError, "");
    for (uint32_t i = 0; i != 120; ++i) {
        const uint32_t element = 90 + i;
        EXPECT_EQ(values[i], element < 100 || element >= 200 ? double(element) : -9999.0) << element;
    }
    // To the last element exactly, and one past it: the last value is read before the end refuses the rest.
    EXPECT_EQ(Read(item, 299, 1), std::vector<double>{299.0});
    EXPECT_EQ(Read(item, 299, 2), (std::vector<double>{299.0, 12345.0}));
    EXPECT_TRUE(Failed("Elements 299 to 300 were asked for, but it has 300 elements")) << s_LastError;
    Forget();
    std::vector<uint32_t> unsigneds(3);
    KEL_NumericAttr_GetValuesAsUInt32Array(item, 99, 3, unsigneds.data());
    EXPECT_EQ(unsigneds, (std::vector<uint32_t>{99, 0xFFFFFFFF, 0xFFFFFFFF}));

    // A read of nothing is accepted, whatever the tiling, up to the end; the functions that lock all tiles refuse.
    KEL_NumericAttr_GetValuesAsFloat64Array(item, 0, 0, NULL);
    KEL_Float64Attr_GetValueArray(item, 0, 0, NULL);
    KEL_Float64Attr_GetValueArray(item, 300, 0, NULL);
    EXPECT_STREQ(s_LastError, "");
    // Past the end or of another value type, a typed read of nothing is refused as any other run.
    KEL_Float64Attr_GetValueArray(item, 301, 0, NULL);
    EXPECT_TRUE(Failed("GetIndexedValueArray: index out of range")) << s_LastError;
    Forget();
    KEL_Int32Attr_GetValueArray(item, 0, 0, NULL);
    EXPECT_TRUE(Failed("cannot be casted to type DataItem[Int32]")) << s_LastError;
    Forget();
    double kept[2] = {1.5, 2.5};
    KEL_Float64Attr_GetValueArray(item, 0, 2, kept);
    EXPECT_TRUE(Failed("Operation does not support tiled data"));
    // The error of the data object names the item it belongs to, once, and its class once.
    EXPECT_TRUE(Failed("/dvTiled: DataItem[Float64]\nOperation does not support tiled data")) << s_LastError;
    EXPECT_FALSE(Failed("DataItem[Float64]: DataItem[Float64]")) << s_LastError;
    EXPECT_EQ(kept[0], 1.5);
    Forget();
    EXPECT_EQ(KEL_Int16Attr_GetValue(item, 0), -9999);
    char text[8];
    EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, text, sizeof text));
    EXPECT_TRUE(Failed("Operation does not support tiled data"));
    EXPECT_STREQ(text, "<err>");
    Forget();
    const double two[2] = {7, 8};
    KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 2, two);
    EXPECT_TRUE(Failed("Operation does not support tiled data"));
    Forget();
    EXPECT_TRUE(KEL_DataReadLock_Create(item, true) == NULL);
    EXPECT_TRUE(Failed("Operation does not support tiled data"));
    Forget();

    // Runs that leave their tile, into the gap or past the end, are refused before anything is written, and the
    // item keeps its values.
    WriteRun(item, 95, 10, 1000);
    EXPECT_TRUE(Failed("leave the tile"));
    Forget();
    WriteRun(item, 150, 1, 1000);
    EXPECT_TRUE(Failed("lies in no tile"));
    Forget();
    WriteRun(item, 299, 2, 1000);
    EXPECT_TRUE(Failed("SetIndexedValueArray: index out of range"));
    Forget();
    EXPECT_EQ(Read(item, 95, 10), (std::vector<double>{95, 96, 97, 98, 99, -9999, -9999, -9999, -9999, -9999}));
    EXPECT_EQ(Read(item, 299, 1), std::vector<double>{299.0});
    EXPECT_STREQ(s_LastError, "");
    EXPECT_EQ(KEL_DataItem_GetLockCount(item), 0);
}

// A run read goes as far as the values go: a range that runs past the end leaves the values before the end in the
// buffer and fails on the count read at the end; a start further on is refused with the error of each read.
// A write lock holds all tiles, which an attribute of several tiles refuses: for new values as for an update, the
// refusal leaves the values that the tiles hold, where the lock for new values had made them zeros first.
TEST_F(DataValuesApi, AWriteLockThatTiledDataRefuseKeepsTheirValues) {
    KEL_DataItem* item = Attr("dvTiledLock", TiledDomain("dvTiledLockDomain"), KEL_UInt32Unit_GetStaticClass());
    WriteRun(item, 0, 100, 1);
    WriteRun(item, 200, 100, 1);
    ASSERT_STREQ(s_LastError, "");
    for (bool update : {true, false}) {
        SCOPED_TRACE(update);
        EXPECT_TRUE(KEL_DataWriteLock_Create(item, update) == NULL);
        EXPECT_TRUE(Failed("Operation does not support tiled data")) << s_LastError;
        Forget();
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item));
        EXPECT_EQ(KEL_DataItem_GetLockCount(item), 0);
        EXPECT_EQ(Read(item, 98, 4), (std::vector<double>{99, 100, -9999, -9999}));
        EXPECT_EQ(Read(item, 200, 2), (std::vector<double>{201, 202}));
        EXPECT_STREQ(s_LastError, "");
    }
}

TEST_F(DataValuesApi, ARunReadPastTheEndKeepsTheValuesBeforeItAndFails) {
    KEL_DataItem* item = Attr("dvTen", Domain("dvTenDomain", 10), KEL_Int32Unit_GetStaticClass());
    WriteRun(item, 0, 10);
    ASSERT_STREQ(s_LastError, "");
    EXPECT_EQ(Read(item, 8, 2), (std::vector<double>{8, 9}));
    EXPECT_STREQ(s_LastError, "");
    // The reason names the item, the elements asked for and how many there are, for each type of buffer.
    const struct {
        uint32_t first, count;
        std::vector<double> read;
        const char* range;
    } cases[] = {
        {8, 5, {8, 9, 12345, 12345, 12345}, "Elements 8 to 12 were asked for"},
        {10, 1, {12345}, "Elements 10 to 10 were asked for"},
        {11, 1, {12345}, "Elements 11 to 11 were asked for"},
        {0xFFFFFFFFu, 2, {12345, 12345}, "Elements 4294967295 to 4294967296 were asked for"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(item, c.first, c.count), c.read) << c.first;
        for (const char* part : {"dvTen", c.range, "but it has 10 elements"})
            EXPECT_TRUE(Failed(part)) << part << ": " << s_LastError;
        EXPECT_FALSE(Failed("nrRead")) << s_LastError;
        Forget();
        std::vector<uint32_t> unsigneds(c.count, 7);
        KEL_NumericAttr_GetValuesAsUInt32Array(item, c.first, c.count, unsigneds.data());
        EXPECT_TRUE(Failed(c.range)) << s_LastError;
        Forget();
        std::vector<int32_t> ints(c.count, 7);
        KEL_NumericAttr_GetValuesAsInt32Array(item, c.first, c.count, ints.data());
        EXPECT_TRUE(Failed(c.range)) << s_LastError;
        if (c.first >= 10) {
            EXPECT_EQ(ints, std::vector<int32_t>(c.count, 7)) << "nothing is written past the end";
        }
        Forget();
    }
    // A read of no values may start at the end, but not beyond it, with every type of buffer.
    for (uint32_t first : {10u, 11u}) {
        double real = 12345;
        uint32_t unsignedValue = 7;
        int32_t signedValue = 7;
        KEL_NumericAttr_GetValuesAsFloat64Array(item, first, 0, &real);
        KEL_NumericAttr_GetValuesAsUInt32Array(item, first, 0, &unsignedValue);
        KEL_NumericAttr_GetValuesAsInt32Array(item, first, 0, &signedValue);
        if (first == 10)
            EXPECT_STREQ(s_LastError, "");
        else
            EXPECT_TRUE(Failed("Elements from 11 on were asked for, but it has 10 elements")) << s_LastError;
        EXPECT_EQ(real, 12345);
        EXPECT_EQ(unsignedValue, 7u);
        EXPECT_EQ(signedValue, 7);
        Forget();
    }
    EXPECT_FALSE(KEL_TreeItem_IsFailed(item));
    EXPECT_EQ(KEL_DataItem_GetLockCount(item), 0);
}

// A write that the tiling refuses before anything is written leaves an attribute without values as it was: it does
// not come to hold the zeros made ready for the write, which would read as values that nobody gave it.
TEST_F(DataValuesApi, ARefusedWriteLeavesAnAttributeWithoutValuesWithoutValues) {
    KEL_DataItem* item = Attr("dvEmptyTiled", TiledDomain("dvEmptyTiledDomain"), KEL_Float64Unit_GetStaticClass());
    const double two[2] = {7, 8};
    for (bool lock : {false, true}) {
        if (lock) {
            EXPECT_TRUE(KEL_DataWriteLock_Create(item, false) == NULL);
        } else {
            KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 2, two);
        }
        EXPECT_TRUE(Failed("Operation does not support tiled data")) << s_LastError;
        Forget();
        // The refusal does not fail it; the read below, which finds nothing, does.
        EXPECT_EQ(KEL_TreeItem_IsFailed(item), lock);
        EXPECT_EQ(KEL_DataItem_GetLockCount(item), 0);
        // Reading it still finds no values, as before the write.
        EXPECT_EQ(Read(item, 0, 2), std::vector<double>(2, 12345.0)) << lock;
        EXPECT_TRUE(Failed("no specific primary data was provided")) << s_LastError;
        Forget();
    }
    // The same refusal keeps the values of an attribute that has them.
    WriteRun(item, 0, 100);
    WriteRun(item, 200, 100);
    KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 2, two);
    EXPECT_TRUE(Failed("Operation does not support tiled data"));
    Forget();
    EXPECT_EQ(Read(item, 0, 2), (std::vector<double>{0, 1}));
    EXPECT_STREQ(s_LastError, "");
}

// A write of some elements of an attribute that has no values leaves the others undefined, as a short data block
// does, through each of the functions that write a part: one value, a run, a text, one tile of a tiled domain. Texts
// stay empty. An attribute that has values keeps them around the part written.
TEST_F(DataValuesApi, APartialWriteIntoAnAttributeWithoutValuesLeavesTheOthersUndefined) {
    const KEL_Unit* domain = Domain("dvPartialDomain", 4);
    const double u = -9999.0;
    KEL_DataItem* one = Attr("dvPartialOne", domain, KEL_Float64Unit_GetStaticClass());
    KEL_NumericAttr_SetValueAsFloat64(one, 1, 5);
    KEL_DataItem* run = Attr("dvPartialRun", domain, KEL_UInt32Unit_GetStaticClass());
    WriteRun(run, 1, 2, 10);
    KEL_DataItem* text = Attr("dvPartialText", domain, KEL_Int16Unit_GetStaticClass());
    KEL_AnyDataItem_SetValueAsCharArray(text, 3, "7");
    ASSERT_STREQ(s_LastError, "");
    EXPECT_EQ(Read(one, 0, 4), (std::vector<double>{u, 5, u, u}));
    EXPECT_EQ(Read(run, 0, 4), (std::vector<double>{u, 11, 12, u}));
    EXPECT_EQ(Read(text, 0, 4), (std::vector<double>{u, u, u, 7}));

    KEL_DataItem* tiled = Attr("dvPartialTiled", TiledDomain("dvPartialTiledDomain"), KEL_Int32Unit_GetStaticClass());
    WriteRun(tiled, 200, 100);
    ASSERT_STREQ(s_LastError, "");
    EXPECT_EQ(Read(tiled, 98, 2), (std::vector<double>{u, u}));
    EXPECT_EQ(Read(tiled, 200, 2), (std::vector<double>{200, 201}));

    KEL_DataItem* names = Attr("dvPartialNames", domain, KEL_StringUnit_GetStaticClass());
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "x");
    char buffer[8] = "?";
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(names, 1, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");

    KEL_NumericAttr_SetValueAsFloat64(one, 2, 6);
    EXPECT_EQ(Read(one, 0, 4), (std::vector<double>{u, 5, 6, u}));
    EXPECT_STREQ(s_LastError, "");
}

TEST_F(DataValuesApi, AGridCutIntoRectanglesReadsRowByRow) {
    KEL_DataItem* item = Attr("dvGrid", GridDomain("dvGridDomain"), KEL_Int32Unit_GetStaticClass());
    ASSERT_EQ(KEL_DataItem_GetNrFeatures(item), 24u);
    // Each row crosses two tiles: write its two halves as runs of their own.
    for (uint32_t row = 0; row != 4; ++row) {
        WriteRun(item, row * 6, 3);
        WriteRun(item, row * 6 + 3, 3);
    }
    ASSERT_STREQ(s_LastError, "");
    WriteRun(item, 2, 2, 1000); // crosses from one rectangle into the next
    EXPECT_TRUE(Failed("leave the tile"));
    Forget();
    WriteRun(item, 3, 4, 1000); // stays in one rectangle's tile numbers but wraps to the next row
    EXPECT_TRUE(Failed("leave the tile"));
    Forget();

    std::vector<double> expected(24);
    for (uint32_t i = 0; i != 24; ++i)
        expected[i] = i;
    EXPECT_EQ(Read(item, 0, 24), expected);
    EXPECT_EQ(Read(item, 4, 9), std::vector<double>(expected.begin() + 4, expected.begin() + 13));
    std::vector<int32_t> ints(24);
    KEL_NumericAttr_GetValuesAsInt32Array(item, 0, 24, ints.data());
    EXPECT_EQ(ints[23], 23);
    EXPECT_STREQ(s_LastError, "");
}

TEST_F(DataValuesApi, OverlappingTilesGiveEachElementToTheFirstTileThatHoldsIt) {
    KEL_Unit* domain = Domain("dvOverlapDomain", 150);
    static_cast<kel::Unit<kel::UInt32>*>(domain)->SetTiles(
        std::make_unique<kel::TileRangeList<kel::UInt32>>(std::vector<kel::Range<kel::UInt32>>{{0, 100}, {50, 150}}));
    KEL_DataItem* item = Attr("dvOverlap", domain, KEL_Float64Unit_GetStaticClass());
    WriteRun(item, 0, 100);
    WriteRun(item, 100, 50);
    ASSERT_STREQ(s_LastError, "");
    std::vector<double> expected(150);
    for (uint32_t i = 0; i != 150; ++i)
        expected[i] = i;
    EXPECT_EQ(Read(item, 0, 150), expected);
    EXPECT_EQ(Read(item, 95, 10), std::vector<double>(expected.begin() + 95, expected.begin() + 105));
    WriteRun(item, 95, 10, 1000);
    EXPECT_TRUE(Failed("leave the tile"));
}

TEST_F(DataValuesApi, TypedRunsAndElementsOfUntiledAttributes) {
    KEL_Unit* domain = Domain("dvDomain", 4);
    KEL_DataItem* ints = Attr("dvInts", domain, KEL_Int32Unit_GetStaticClass());
    const int32_t four[4] = {1, 2, 3, 4};
    KEL_Int32Attr_SetValueArray(ints, 0, 4, four);
    const int32_t three[3] = {20, 30, 40};
    KEL_Int32Attr_SetValueArray(ints, 1, 3, three); // keeps element 0
    int32_t back[4] = {0, 0, 0, 0};
    KEL_Int32Attr_GetValueArray(ints, 0, 4, back);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), (std::vector<int32_t>{1, 20, 30, 40}));
    KEL_Int32Attr_SetValue(ints, 2, -5);
    EXPECT_EQ(KEL_Int32Attr_GetValue(ints, 2), -5);
    EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(ints, 3), 40.0);
    KEL_NumericAttr_SetValueAsFloat64(ints, 3, 7.9);
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(ints, 3), 7);
    ASSERT_STREQ(s_LastError, "");

    // Refusals: a run past the end or wrapping past 2^32, and an index past the end.
    KEL_Int32Attr_SetValueArray(ints, 3, 2, four);
    EXPECT_TRUE(Failed("SetIndexedValueArray: index out of range"));
    Forget();
    KEL_Int32Attr_GetValueArray(ints, 2, 0xFFFFFFFFu, back);
    EXPECT_TRUE(Failed("GetIndexedValueArray: index out of range"));
    Forget();
    KEL_Int32Attr_GetValueArray(ints, 4, 0, back); // nothing, at the end: accepted
    EXPECT_STREQ(s_LastError, "");
    EXPECT_EQ(KEL_Int32Attr_GetValue(ints, 4), -9999);
    EXPECT_TRUE(Failed("Index 4 out of array-range (array.size = 4 )"));
    Forget();
    // A write past the end gives the same text and leaves the item as it was, not failed.
    KEL_Int32Attr_SetValue(ints, 5, 8);
    EXPECT_TRUE(Failed("DataArray Error: Index 5 out of array-range (array.size = 4 )"));
    Forget();
    // So do the single-value writers that convert a number or read a text.
    const struct {
        const char* name;
        void (*write)(KEL_DataItem*);
    } writers[] = {
        {"SetValueAsFloat64", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsFloat64(item, 5, 8.0); }},
        {"SetValueAsInt32", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsInt32(item, 5, 8); }},
        {"SetValueAsCharArray", [](KEL_DataItem* item) { KEL_AnyDataItem_SetValueAsCharArray(item, 5, "8"); }},
    };
    for (const auto& writer : writers) {
        writer.write(ints);
        EXPECT_TRUE(Failed("DataArray Error: Index 5 out of array-range (array.size = 4 )"))
            << writer.name << ": " << s_LastError;
        Forget();
    }
    EXPECT_EQ(KEL_Int32Attr_GetValue(ints, 2), -5);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(ints));
    EXPECT_STREQ(s_LastError, "");

    // A typed function refuses an item of another value type, and a refused write leaves the item as it was.
    EXPECT_EQ(KEL_Float64Attr_GetValue(ints, 0), -9999.0);
    EXPECT_TRUE(Failed("cannot be casted to type DataItem[Float64]"));
    Forget();
    KEL_UInt8Attr_SetValue(ints, 0, 9);
    EXPECT_TRUE(Failed("cannot be casted to type DataItem[UInt8]"));
    Forget();
    EXPECT_EQ(KEL_Int32Attr_GetValue(ints, 0), 1);
    EXPECT_STREQ(s_LastError, "");

    // Bool buffers: one byte per element, of which the lowest bit counts.
    KEL_DataItem* flags = Attr("dvFlags", domain, KEL_BoolUnit_GetStaticClass());
    const unsigned char bytes[4] = {2, 1, 0, 3};
    KEL_BoolAttr_SetValueArray(flags, 0, 4, reinterpret_cast<const bool*>(bytes));
    unsigned char read[4] = {9, 9, 9, 9};
    KEL_BoolAttr_GetValueArray(flags, 0, 4, reinterpret_cast<bool*>(read));
    EXPECT_EQ(std::vector<int>(read, read + 4), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_TRUE(KEL_BoolAttr_GetValue(flags, 3));

    KEL_DataItem* bytesItem = Attr("dvBytes", domain, KEL_UInt8Unit_GetStaticClass());
    KEL_NumericAttr_SetValueAsFloat64(bytesItem, 0, 300.0); // cannot be held: undefined
    EXPECT_EQ(KEL_UInt8Attr_GetValue(bytesItem, 0), 255);
    EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(bytesItem, 0), -9999.0);
    EXPECT_EQ(KEL_UInt8Attr_GetValue(bytesItem, 9), 255);
    EXPECT_TRUE(Failed("out of array-range"));
}

TEST_F(DataValuesApi, ValuesAsTextWithSizeBufferAndFailure) {
    KEL_DataItem* item = Attr("dvTextual", Domain("dvTextDomain", 2), KEL_UInt32Unit_GetStaticClass());
    const uint32_t values[2] = {0xFFFFFFFFu, 12345};
    KEL_UInt32Attr_SetValueArray(item, 0, 2, values);
    EXPECT_EQ(KEL_AnyDataItem_GetValueAsCharArraySize(item, 0), 4u);
    char buffer[16];
    EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, 4));
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, 5));
    EXPECT_STREQ(buffer, "null");
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 1, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "12345");
    KEL_AnyDataItem_SetValueAsCharArray(item, 1, "77");
    EXPECT_EQ(KEL_UInt32Attr_GetValue(item, 1), 77u);
    ASSERT_STREQ(s_LastError, "");

    EXPECT_EQ(KEL_AnyDataItem_GetValueAsCharArraySize(item, 5), 0xFFFFFFFFu);
    EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(item, 5, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "<err>");
    EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(item, 5, buffer, 3));
    EXPECT_STREQ(buffer, "<e");
    Forget();
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(item, 1, false), "77");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(item, 0, false), "");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(item, 7, false), "<err>");
}

// A text that names the undefined value, as "null" or as the number that stands for it, stores it; a number that
// the type cannot hold, or a text that is no number, is refused and leaves the element as it was.
TEST_F(DataValuesApi, TextsThatNameTheUndefinedValueStoreItAndOthersThatReadAsUndefinedAreRefused) {
    struct Case {
        const KEL_UnitClass* (*cls)();
        const char* text;
        bool stored;
    };
    const Case cases[] = {
        {KEL_Int16Unit_GetStaticClass, "-9999", true},
        {KEL_Int32Unit_GetStaticClass, " -9999 ", true},
        {KEL_UInt8Unit_GetStaticClass, "255", true},
        {KEL_UInt32Unit_GetStaticClass, "4294967295", true},
        {KEL_Float64Unit_GetStaticClass, "-9999.0", true},
        {KEL_Float32Unit_GetStaticClass, "-9999", true},
        {KEL_Int32Unit_GetStaticClass, "null", true},
        {KEL_UInt8Unit_GetStaticClass, " 300", false},
        {KEL_Int16Unit_GetStaticClass, "40000", false},
        {KEL_Float32Unit_GetStaticClass, "1e39", false},
        {KEL_Int32Unit_GetStaticClass, "-9999x", false},
        {KEL_Float64Unit_GetStaticClass, "abc", false},
        // The undefined UInt64 has no double of its own: numbers just past it are no names of it.
        {KEL_UInt64Unit_GetStaticClass, "18446744073709551615", true},
        {KEL_UInt64Unit_GetStaticClass, "18446744073709551616", false},
        {KEL_UInt64Unit_GetStaticClass, "18446744073709552000", false},
        {KEL_Int64Unit_GetStaticClass, "-9999", true},
    };
    const KEL_Unit* domain = Domain("dvUndefinedTextDomain", 1);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KEL_DataItem* item = Attr(("dvUndefinedText" + std::to_string(n++)).c_str(), domain, c.cls());
        KEL_NumericAttr_SetValueAsFloat64(item, 0, 7);
        ASSERT_STREQ(s_LastError, "");
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, c.text);
        if (c.stored) {
            EXPECT_STREQ(s_LastError, "");
            EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(item, 0), -9999.0);
        } else {
            EXPECT_TRUE(Failed("cannot be read as a value of type")) << s_LastError;
            Forget();
            EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(item, 0), 7.0);
        }
        Forget();
    }
}

// A point is undefined when both coordinates are: a text that gives each coordinate as "null" or as the number that
// stands for the undefined coordinate names the undefined point, as the number does for a single number; one whose
// coordinates become undefined only because their numbers do not fit the type is refused.
TEST_F(DataValuesApi, PointTextsThatNameTheUndefinedPointStoreItAndOthersThatReadAsUndefinedAreRefused) {
    struct Case {
        const KEL_UnitClass* (*cls)();
        const char* text;
        bool stored;
    };
    const Case cases[] = {
        {KEL_SPointUnit_GetStaticClass, "{-9999, -9999}", true},
        {KEL_IPointUnit_GetStaticClass, " { -9999 , null } ", true},
        {KEL_WPointUnit_GetStaticClass, "{65535, 65535}", true},
        {KEL_UPointUnit_GetStaticClass, "{4294967295, 4294967295}", true},
        {KEL_FPointUnit_GetStaticClass, "{-9999.0, -9999}", true},
        {KEL_DPointUnit_GetStaticClass, "{null, -9999}", true},
        {KEL_SPointUnit_GetStaticClass, "{null, null}", true},
        {KEL_WPointUnit_GetStaticClass, "{70000, 70000}", false},
        {KEL_SPointUnit_GetStaticClass, "{-9999, 40000}", false},
        {KEL_WPointUnit_GetStaticClass, "{65535, 70000}", false},
        {KEL_SPointUnit_GetStaticClass, "{-9999, -9999} x", false},
    };
    const KEL_Unit* domain = Domain("dvUndefinedPointDomain", 1);
    int n = 0;
    char buffer[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KEL_DataItem* item = Attr(("dvUndefinedPoint" + std::to_string(n++)).c_str(), domain, c.cls());
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, "{7, 8}");
        ASSERT_STREQ(s_LastError, "");
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, c.text);
        if (c.stored)
            EXPECT_STREQ(s_LastError, "");
        else {
            EXPECT_TRUE(Failed("cannot be read as a value of type")) << s_LastError;
            Forget();
        }
        ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, sizeof buffer)) << s_LastError;
        EXPECT_STREQ(buffer, c.stored ? "{null, null}" : "{7, 8}");
        Forget();
    }
}

// What the getter writes for a float that is infinite or not a number reads back as that value, in any case and as
// a coordinate too, as a data block reads it; a coordinate that its type cannot hold is refused as a single number
// is, not taken as the undefined coordinate beside a defined one.
TEST_F(DataValuesApi, TextsOfInfinitiesAndNaNsReadBackAndCoordinatesThatDoNotFitAreRefused) {
    struct Case {
        const KEL_UnitClass* (*cls)();
        const char* text;
        const char* shown; ///< the getter's text afterwards; null: refused, the element keeps "7" or "{7, 8}"
    };
    const Case cases[] = {
        {KEL_Float64Unit_GetStaticClass, "nan", "NAN"},
        {KEL_Float64Unit_GetStaticClass, "inf", "INF"},
        {KEL_Float64Unit_GetStaticClass, " -inf ", "-INF"},
        {KEL_Float64Unit_GetStaticClass, "+Inf", "INF"},
        {KEL_Float32Unit_GetStaticClass, "INF", "INF"},
        {KEL_Float32Unit_GetStaticClass, "-NaN", "-NAN"},
        {KEL_DPointUnit_GetStaticClass, "{nan, 1}", "{NAN, 1}"},
        {KEL_DPointUnit_GetStaticClass, "{inf, -inf}", "{INF, -INF}"},
        {KEL_FPointUnit_GetStaticClass, "{INF, 1}", "{INF, 1}"},
        {KEL_DPointUnit_GetStaticClass, "{null, 2}", "{null, 2}"},
        {KEL_Float64Unit_GetStaticClass, "1e400", nullptr},
        {KEL_Float64Unit_GetStaticClass, "infinite", nullptr},
        {KEL_Float64Unit_GetStaticClass, "nanx", nullptr},
        {KEL_DPointUnit_GetStaticClass, "{1e400, 2}", nullptr},
        {KEL_FPointUnit_GetStaticClass, "{1, 1e39}", nullptr},
        {KEL_SPointUnit_GetStaticClass, "{70000, 1}", nullptr},
        {KEL_UPointUnit_GetStaticClass, "{1, -1}", nullptr},
        {KEL_DPointUnit_GetStaticClass, "{nanx, 1}", nullptr},
    };
    const KEL_Unit* domain = Domain("dvNonFiniteDomain", 2);
    int n = 0;
    char buffer[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KEL_DataItem* item = Attr(("dvNonFinite" + std::to_string(n++)).c_str(), domain, c.cls());
        const bool point = strchr(c.text, '{') != NULL;
        const char* before = point ? "{7, 8}" : "7";
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, before);
        ASSERT_STREQ(s_LastError, "");
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, c.text);
        if (c.shown)
            EXPECT_STREQ(s_LastError, "");
        else {
            // a text that breaks off inside a point is refused by the reader itself
            EXPECT_TRUE(Failed("cannot be read as a value of type") || Failed("FormattedInpStream expected"))
                << s_LastError;
            Forget();
        }
        ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, sizeof buffer)) << s_LastError;
        EXPECT_STREQ(buffer, c.shown ? c.shown : before);
        // and the getter's text reads back as the same value
        const std::string shown = buffer;
        KEL_AnyDataItem_SetValueAsCharArray(item, 1, shown.c_str());
        EXPECT_STREQ(s_LastError, "");
        ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 1, buffer, sizeof buffer)) << s_LastError;
        EXPECT_EQ(buffer, shown);
        Forget();
    }
}

// A numeric writer given texts or fractional points is refused before it locks anything: the item keeps its values
// and is not failed, as after a typed writer of another type.
TEST_F(DataValuesApi, ANumericWriteIntoValuesWithoutNumbersIsRefusedAndKeepsThem) {
    struct Writer {
        const char* name;
        void (*write)(KEL_DataItem*);
    };
    static const double f64[1] = {3.0};
    static const int32_t i32[1] = {3};
    static const uint32_t u32[1] = {3};
    const Writer writers[] = {
        {"SetValueAsFloat64", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsFloat64(item, 0, 3.0); }},
        {"SetValueAsInt32", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsInt32(item, 0, 3); }},
        {"SetValuesAsFloat64Array",
         [](KEL_DataItem* item) { KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 1, f64); }},
        {"SetValuesAsInt32Array", [](KEL_DataItem* item) { KEL_NumericAttr_SetValuesAsInt32Array(item, 0, 1, i32); }},
        {"SetValuesAsUInt32Array", [](KEL_DataItem* item) { KEL_NumericAttr_SetValuesAsUInt32Array(item, 0, 1, u32); }},
        {"NumericParam_SetValueAsFloat64", [](KEL_DataItem* item) { KEL_NumericParam_SetValueAsFloat64(item, 3.0); }},
    };
    struct Values {
        const KEL_UnitClass* (*cls)();
        const char* text;
        const char* type;
    };
    const Values kinds[] = {{KEL_StringUnit_GetStaticClass, "abc", "String"},
                            {KEL_FPointUnit_GetStaticClass, "{1, 2}", "FPoint"}};
    const KEL_Unit* domain = Domain("dvNoNumbersDomain", 2);
    int n = 0;
    char buffer[32];
    for (const Values& kind : kinds)
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(kind.type) + " " + writer.name);
            KEL_DataItem* item = Attr(("dvNoNumbers" + std::to_string(n++)).c_str(), domain, kind.cls());
            KEL_AnyDataItem_SetValueAsCharArray(item, 0, kind.text);
            ASSERT_STREQ(s_LastError, "");
            writer.write(item);
            EXPECT_TRUE(
                Failed((std::string("illegal numeric operation called on DataItem<") + kind.type + ">").c_str()))
                << s_LastError;
            Forget();
            EXPECT_FALSE(KEL_TreeItem_IsFailed(item));
            EXPECT_EQ(KEL_DataItem_GetLockCount(item), 0);
            ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, sizeof buffer)) << s_LastError;
            EXPECT_STREQ(buffer, kind.text);
        }
    // Integer points are numbered by their place in the range, so these writers take them.
    KEL_Unit* grid = KEL_CreateUnit(m_Root, "dvNoNumbersGrid", KEL_SPointUnit_GetStaticClass());
    KEL_GeometricUnit_SetRangeAsIPoint(grid, 0, 0, 2, 3);
    KEL_DataItem* points = KEL_CreateDataItem(m_Root, "dvNoNumbersPoints", domain, grid, KEL_VC_SINGLE);
    KEL_NumericAttr_SetValueAsInt32(points, 1, 4);
    EXPECT_STREQ(s_LastError, "");
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(points, 1), 4);
}

// A Bool takes the texts that its getters give, in any case; any other text is refused and leaves the element as it
// was, where the reader of texts would have taken it for false.
TEST_F(DataValuesApi, ABoolTakesOnlyTheTextsOfItsTwoValues) {
    struct Case {
        const char* text;
        const char* stored; // null: refused
    };
    const Case cases[] = {{"True", "True"}, {" false ", "False"}, {" true\t", "True"}, {"TRUE", "True"},
                          {"", "False"},    {"abc", nullptr},     {"1", nullptr},      {"0", nullptr},
                          {"yes", nullptr}, {"null", nullptr},    {"Tx", nullptr}};
    KEL_DataItem* item = Attr("dvBoolTexts", Domain("dvBoolTextsDomain", 1), KEL_BoolUnit_GetStaticClass());
    char buffer[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the value that its refusal must keep: the one it would otherwise not store.
        const char* before = c.stored && std::string_view(c.stored) == "True" ? "False" : "True";
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, before);
        ASSERT_STREQ(s_LastError, "");
        KEL_AnyDataItem_SetValueAsCharArray(item, 0, c.text);
        if (c.stored)
            EXPECT_STREQ(s_LastError, "");
        else {
            EXPECT_TRUE(Failed("cannot be read as a value of type Bool")) << s_LastError;
            Forget();
        }
        ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 0, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.stored ? c.stored : before);
        Forget();
    }
}

// UInt2 and UInt4 have no undefined value: their reader takes a number too large for them for 0, so such a text is
// refused and leaves the element as it was, where it was stored as 0 without a word.
TEST_F(DataValuesApi, APackedIntegerTakesOnlyTheNumbersItHolds) {
    struct Case {
        const KEL_UnitClass* (*cls)();
        const char* text;
        const char* stored; // null: refused
    };
    const Case cases[] = {{KEL_UInt4Unit_GetStaticClass, "15", "15"},    {KEL_UInt4Unit_GetStaticClass, " 0 ", "0"},
                          {KEL_UInt4Unit_GetStaticClass, "", "0"},       {KEL_UInt4Unit_GetStaticClass, "16", nullptr},
                          {KEL_UInt4Unit_GetStaticClass, "99", nullptr}, {KEL_UInt4Unit_GetStaticClass, "-1", nullptr},
                          {KEL_UInt2Unit_GetStaticClass, "3", "3"},      {KEL_UInt2Unit_GetStaticClass, "4", nullptr},
                          {KEL_UInt2Unit_GetStaticClass, "x", nullptr}};
    const KEL_Unit* domain = Domain("dvPackedTextDomain", 2);
    int n = 0;
    char buffer[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KEL_DataItem* item = Attr(("dvPackedText" + std::to_string(n++)).c_str(), domain, c.cls());
        KEL_AnyDataItem_SetValueAsCharArray(item, 1, "2");
        ASSERT_STREQ(s_LastError, "");
        KEL_AnyDataItem_SetValueAsCharArray(item, 1, c.text);
        if (c.stored)
            EXPECT_STREQ(s_LastError, "");
        else {
            EXPECT_TRUE(Failed("cannot be read as a value of type UInt")) << s_LastError;
            Forget();
        }
        ASSERT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 1, buffer, sizeof buffer)) << s_LastError;
        EXPECT_STREQ(buffer, c.stored ? c.stored : "2");
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item));
    }
}

// A text buffer that the caller cannot write to fails the call with the fault, and nothing else is written to it;
// the next call goes on as usual.
TEST_F(DataValuesApi, AnUnwritableTextBufferIsAnErrorOfTheCall) {
    KEL_DataItem* item = Attr("dvUnwritable", Domain("dvUnwritableDomain", 2), KEL_UInt32Unit_GetStaticClass());
    const uint32_t values[2] = {5, 12345};
    KEL_UInt32Attr_SetValueArray(item, 0, 2, values);
    {
        kel::test::FramesThatAFaultJumpsPast frames; // the text of the value in the making
        EXPECT_FALSE(KEL_AnyDataItem_GetValueAsCharArray(item, 1, reinterpret_cast<char*>(uintptr_t(16)), 64));
    }
    // Which byte of the buffer the copy touches first is the C library's choice; any of them names the fault.
    constexpr char fault[] =
        "OS Structured Exception: 0xC0000005 raised\nThe thread tried to write to virtual address ";
    ASSERT_TRUE(Failed(fault)) << s_LastError;
    const unsigned long address = strtoul(strstr(s_LastError, fault) + sizeof fault - 1, nullptr, 16);
    EXPECT_GE(address, 16u) << s_LastError;
    EXPECT_LT(address, 16u + 64u) << s_LastError;
    EXPECT_TRUE(Failed(" for which it does not have the appropriate access.")) << s_LastError;
    Forget();
    char buffer[16];
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(item, 1, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "12345");
    EXPECT_STREQ(s_LastError, "");
}

TEST_F(DataValuesApi, DisplayTextsShowLabelsMetricsAndMissingValues) {
    KEL_Unit* domain = Domain("dvShownDomain", 3);
    KEL_Unit* classes = Domain("dvClasses", 5);
    KEL_DataItem* labels = KEL_CreateDataItem(classes, "Label", NULL, Values(KEL_StringUnit_GetStaticClass()), 0);
    ASSERT_TRUE(labels != NULL) << s_LastError;
    const char* names[5] = {"zero", "one", "two", "three", "four"};
    for (uint32_t i = 0; i != 5; ++i)
        KEL_AnyDataItem_SetValueAsCharArray(labels, i, names[i]);
    KEL_DataItem* classified = Attr("dvClassified", domain, KEL_UInt32Unit_GetStaticClass());
    KEL_DataItem* withLabels = KEL_CreateDataItem(m_Root, "dvLabelled", domain, classes, 0);
    const uint32_t codes[3] = {3, 7, 0xFFFFFFFFu};
    KEL_UInt32Attr_SetValueArray(classified, 0, 3, codes);
    KEL_UInt32Attr_SetValueArray(withLabels, 0, 3, codes);
    ASSERT_STREQ(s_LastError, "");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(withLabels, 0, true), "3 (three)");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(withLabels, 1, false), "7 (<range-error>)");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(withLabels, 2, false), "");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(classified, 0, true), "3");

    KEL_Unit* metres = KEL_CreateUnit(m_Root, "dvMetres", KEL_Float64Unit_GetStaticClass());
    kel::SharedPtr<kel::UnitMetric> metric(new kel::UnitMetric);
    metric->SetBaseUnit(kel::SharedStr("m"), 1);
    metres->SetMetric(metric.get());
    KEL_DataItem* lengths = KEL_CreateDataItem(m_Root, "dvLengths", domain, metres, 0);
    const double values[3] = {2.5, -9999, 0};
    KEL_Float64Attr_SetValueArray(lengths, 0, 3, values);
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(lengths, 0, true), "2.5 [m]");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(lengths, 0, false), "2.5");
    EXPECT_STREQ(KEL_AbstrDataItem_DisplayValue(lengths, 1, true), "");
    EXPECT_STREQ(s_LastError, "");
}

TEST_F(DataValuesApi, ParametersHoldOneValueOfTheirType) {
    KEL_DataItem* nibble = Param("dvNibble", KEL_UInt4Unit_GetStaticClass());
    EXPECT_TRUE(KEL_AbstrDataItem_HasVoidDomainGuarantee(nibble));
    EXPECT_EQ(KEL_DataItem_GetNrFeatures(nibble), 1u);
    KEL_UInt4Param_SetValue(nibble, 31);
    EXPECT_EQ(KEL_UInt4Param_GetValue(nibble), 15);
    KEL_DataItem* flag = Param("dvFlag", KEL_BoolUnit_GetStaticClass());
    KEL_BoolParam_SetValue(flag, true);
    EXPECT_TRUE(KEL_BoolParam_GetValue(flag));
    KEL_DataItem* small = Param("dvSmall", KEL_UInt8Unit_GetStaticClass());
    KEL_NumericParam_SetValueAsFloat64(small, 300.0);
    EXPECT_EQ(KEL_NumericParam_GetValueAsFloat64(small), -9999.0);
    KEL_NumericParam_SetValueAsFloat64(small, 42.7);
    EXPECT_EQ(KEL_UInt8Param_GetValue(small), 42);
    KEL_DataItem* wide = Param("dvWide", KEL_Int64Unit_GetStaticClass());
    KEL_Int64Param_SetValue(wide, INT64_C(1) << 40);
    EXPECT_EQ(KEL_Int64Param_GetValue(wide), INT64_C(1) << 40);
    ASSERT_STREQ(s_LastError, "");
    EXPECT_EQ(KEL_Int32Param_GetValue(wide), -9999);
    EXPECT_TRUE(Failed("cannot be casted to type DataItem[Int32]"));
    Forget();

    KEL_DataItem* first = Param("dvFirstText", KEL_StringUnit_GetStaticClass());
    KEL_DataItem* second = Param("dvSecondText", KEL_StringUnit_GetStaticClass());
    KEL_StringParam_SetValue(first, "alpha");
    KEL_StringParam_SetValue(second, "");
    EXPECT_STREQ(KEL_StringParam_GetValue(second), "");
    EXPECT_EQ(KEL_AnyDataItem_GetValueAsCharArraySize(second, 0), 0u);
    const char* text = KEL_StringParam_GetValue(first);
    EXPECT_STREQ(text, "alpha");
    KEL_StringParam_SetValue(second, NULL);
    EXPECT_STREQ(KEL_StringParam_GetValue(second), "");
    ASSERT_STREQ(s_LastError, "");
    text = KEL_StringParam_GetValue(first);
    // A failed read answers "" and keeps the last text.
    EXPECT_STREQ(KEL_StringParam_GetValue(small), "");
    EXPECT_TRUE(Failed("cannot be casted to type DataItem[String]"));
    EXPECT_STREQ(text, "alpha");
}

TEST_F(DataValuesApi, ItemsAreMadeFoundCopiedAndLockedThroughTheInterface) {
    KEL_Unit* domain = Domain("dvMadeDomain", 3);
    EXPECT_TRUE(KEL_CreateDataItem(m_Root, "dvNoValues", domain, NULL, KEL_VC_SINGLE) == NULL);
    EXPECT_TRUE(Failed("KEL_CreateDataItem('dvNoValues') called without ValuesUnit"));
    EXPECT_TRUE(KEL_CreateDataItem(m_Root, "dvNoDomain", NULL, Values(KEL_Float64Unit_GetStaticClass()), 0) == NULL);
    EXPECT_TRUE(Failed("KEL_CreateDataItem [dvNoDomain] called without DomainUnit"));
    Forget();

    // Under a unit without domain: an attribute of that unit.
    KEL_DataItem* source = KEL_CreateDataItem(domain, "dvSource", NULL, Values(KEL_Float64Unit_GetStaticClass()), 0);
    ASSERT_TRUE(source != NULL) << s_LastError;
    EXPECT_EQ(KEL_DataItem_GetDomainUnit(source), domain);
    EXPECT_EQ(KEL_DataItem_GetValuesUnit(source), Values(KEL_Float64Unit_GetStaticClass()));
    EXPECT_EQ(KEL_DataItem_GetValueComposition(source), KEL_VC_SINGLE);
    const KEL_TreeItem* found = KEL_TreeItem_GetItem(m_Root, "dvMadeDomain/dvSource", NULL);
    EXPECT_EQ(KEL_TreeItem_AsAbstrDataItem(found), source);
    EXPECT_TRUE(KEL_TreeItem_AsAbstrUnit(found) == NULL);
    EXPECT_EQ(KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(m_Root, "dvMadeDomain", NULL)), domain);
    EXPECT_EQ(KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(KEL_TreeItem_AsAbstrDataItem(found))), 3u);
    EXPECT_EQ(KEL_AbstrParam_GetStaticClass(), KEL_AbstrDataItem_GetStaticClass());
    EXPECT_TRUE(KEL_DataItemClass_Find(KEL_Float64Unit_GetStaticClass(), KEL_VC_SINGLE) != NULL);
    // Numbers have no polygons: the refusal names the type that was asked for, as the making of such an item does.
    EXPECT_TRUE(KEL_DataItemClass_Find(KEL_UInt32Unit_GetStaticClass(), KEL_VC_POLYGON) == NULL);
    EXPECT_TRUE(Failed("Cannot find DataItemClass for ValuesType UInt32")) << s_LastError;
    Forget();

    const double values[3] = {1.5, -2, 3};
    KEL_NumericAttr_SetValuesAsFloat64Array(source, 0, 3, values);
    KEL_DataItem* copy = Attr("dvCopy", domain, KEL_Float64Unit_GetStaticClass());
    KEL_DataItem_CopyData(copy, source);
    EXPECT_EQ(Read(copy, 0, 3), (std::vector<double>{1.5, -2, 3}));
    KEL_DataItem* other = Attr("dvOtherDomain", Domain("dvOther", 5), KEL_Float64Unit_GetStaticClass());
    KEL_DataItem_CopyData(other, source);
    EXPECT_TRUE(Failed("unification"));
    Forget();

    KEL_DataReadLock* reader = KEL_DataReadLock_Create(copy, true);
    ASSERT_TRUE(reader != NULL) << s_LastError;
    EXPECT_EQ(KEL_DataItem_GetLockCount(copy), 1);
    EXPECT_TRUE(KEL_DataItem_IsInMem(copy));
    KEL_Float64Attr_SetValue(copy, 0, 9); // refused while read
    EXPECT_TRUE(Failed("Read Lock"));
    KEL_DataReadLock_Release(reader);
    KEL_DataWriteLock* writer = KEL_DataWriteLock_Create(copy, true);
    ASSERT_TRUE(writer != NULL) << s_LastError;
    EXPECT_EQ(KEL_DataItem_GetLockCount(copy), -1);
    KEL_DataWriteLock_Release(writer);
    EXPECT_EQ(KEL_DataItem_GetLockCount(copy), 0);
    EXPECT_EQ(Read(copy, 0, 3), (std::vector<double>{1.5, -2, 3}));
}

} // namespace

namespace {

/// Rules need a calculator factory and a session: the tests' factory reads a rule that names an item as a
/// reference to it.
class DataValuesRuleApi : public DataValuesApi {
protected:
    void SetUp() override {
        DataValuesApi::SetUp();
        m_PreviousConstructor = kel::AbstrCalculator::GetConstructor();
        kel::AbstrCalculator::SetConstructor(&m_Constructor);
        m_Session = kel::SessionData::Create(kel::SharedStr(""), kel::SharedStr(""));
        m_Session->Open(m_Root);
    }
    void TearDown() override {
        DataValuesApi::TearDown();
        kel::SessionData::Release();
        kel::AbstrCalculator::SetConstructor(m_PreviousConstructor);
    }

    kel::test::TextConstructor m_Constructor;
    /// The factory of a script library loaded by an earlier test, given back afterwards.
    kel::AcConstructor* m_PreviousConstructor = nullptr;
    kel::SessionData* m_Session = nullptr;
};

TEST_F(DataValuesRuleApi, AnItemThatRefersToAnotherReadsItsValues) {
    KEL_DataItem* source = Param("dvRefSource", KEL_Float64Unit_GetStaticClass());
    KEL_Float64Param_SetValue(source, 2.5);
    KEL_DataItem* user = Param("dvRefUser", KEL_Float64Unit_GetStaticClass());
    KEL_TreeItem_SetExpr(user, "dvRefSource");
    ASSERT_STREQ(s_LastError, "");

    // A read of nothing works the item out, so that its values are there afterwards.
    EXPECT_LT(KEL_TreeItem_GetProgressState(user), 5u);
    KEL_NumericAttr_GetValuesAsFloat64Array(user, 0, 0, NULL);
    ASSERT_STREQ(s_LastError, "");
    EXPECT_GE(KEL_TreeItem_GetProgressState(user), 5u);
    EXPECT_TRUE(KEL_DataItem_IsInMem(user));

    EXPECT_EQ(KEL_Float64Param_GetValue(user), 2.5);
    EXPECT_EQ(KEL_NumericParam_GetValueAsFloat64(user), 2.5);
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(user, 0), 2);
    char text[8];
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(user, 0, text, sizeof text));
    EXPECT_STREQ(text, "2.5");
    EXPECT_EQ(Read(user, 0, 1), std::vector<double>{2.5});
    EXPECT_STREQ(s_LastError, "");
}

} // namespace
