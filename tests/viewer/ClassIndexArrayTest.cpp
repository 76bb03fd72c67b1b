// Class arrays kept in the width of the class unit's value type, packed below a byte.
#include "ViewerTestSupport.h"

#include "viewer/layers/GridFill.h"
#include "viewer/themes/Theme.h"
#include "viewer/themes/ValueGetter.h"

namespace kel::test {
namespace {

TEST(ClassIndexArray, PackedElementsShareWordsAndKeepTheirNeighbours) {
    ClassIndexArray<4> nibbles(9);
    ASSERT_EQ(nibbles.Words().size(), 2u) << "nine 4-bit elements take two words";
    for (SizeT i = 0; i < 9; ++i)
        nibbles.Set(i, UInt32(i));
    nibbles.Set(3, c_NoClass);
    EXPECT_EQ(nibbles.Words()[1], 8u) << "element 8 is the low bits of the second word";
    EXPECT_EQ(nibbles.Get(2), 2u);
    EXPECT_EQ(nibbles.Get(3), 15u) << "no class is all ones";
    EXPECT_EQ(nibbles.IndexAt(3), 15) << "packed, no class reads as the largest code";
    EXPECT_EQ(nibbles.IndexAt(4), 4) << "rewriting one element leaves the others";
    // Class 15 and no class are one code; one bit keeps only whether the class is not 0.
    nibbles.Set(0, 15);
    EXPECT_EQ(nibbles.IndexAt(0), 15);
    ClassIndexArray<1> bits(40);
    bits.Set(0, 0);
    bits.Set(1, 1);
    bits.Set(2, 5);
    bits.Set(33, c_NoClass);
    EXPECT_EQ(bits.Get(0), 0u);
    EXPECT_EQ(bits.Get(1), 1u);
    EXPECT_EQ(bits.Get(2), 1u);
    EXPECT_EQ(bits.Words()[1], 2u);
    ClassIndexArray<32> wide(2);
    wide.Set(0, 70000);
    wide.Set(1, c_NoClass);
    EXPECT_EQ(wide.IndexAt(0), 70000);
    EXPECT_EQ(wide.IndexAt(1), -1);
}

class ClassUnitWidthTest : public ViewerTest {
protected:
    /// A classification of `n` breaks 0, 10, 20 ... over a class unit of value type T.
    template <typename T>
    AbstrDataItem* Breaks(const char* name, UInt32 n) {
        AbstrUnit* classes = Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name));
        if constexpr (!std::is_same_v<T, Bool> && !std::is_same_v<T, UInt2> && !std::is_same_v<T, UInt4>)
            classes->SetRangeAsFloat64(0, Float64(n)); // packed units count all their values
        std::vector<Float64> values;
        for (UInt32 i = 0; i < n; ++i)
            values.push_back(10.0 * i);
        return Attr<Float64>((std::string(name) + "Breaks").c_str(), classes, values);
    }
};

TEST_F(ClassUnitWidthTest, TheClassUnitChoosesTheWidthAndEveryClassReadsAsItself) {
    AbstrDataItem* values = Attr<Float64>("cuValues", Domain("cuDomain", 4), {-1, 5, 15, 155});
    struct Case {
        AbstrDataItem* classification;
        UInt32 bits;      ///< of the class unit
        UInt32 arrayBits; ///< of the class array: from a byte up, room for no class beside every class
        std::vector<Int32> classes;
    };
    // Packed class units keep no class as their largest code: -1, below every break, reads as the last class.
    const Case cases[] = {
        {Breaks<Bool>("cuBool", 2), 1, 1, {1, 0, 1, 1}},          // two classes fill one bit
        {Breaks<UInt2>("cuUInt2", 4), 2, 2, {3, 0, 1, 3}},        // four fill two bits
        {Breaks<UInt4>("cuUInt4", 16), 4, 4, {15, 0, 1, 15}},     // sixteen fill four bits
        {Breaks<UInt8>("cuUInt8", 16), 8, 8, {-1, 0, 1, 15}},     //
        {Breaks<UInt16>("cuUInt16", 16), 16, 16, {-1, 0, 1, 15}}, //
        {Breaks<UInt32>("cuUInt32", 16), 32, 32, {-1, 0, 1, 15}},
    };
    for (const Case& c : cases) {
        const SCOPED_TRACE(c.bits);
        const SizeT n = c.classification->GetAbstrDomainUnit()->GetCount();
        EXPECT_EQ(ClassIndexBits(c.classification, n), c.bits);
        EXPECT_EQ(ClassArrayBits(c.classification, n), c.arrayBits);
        std::vector<Float64> breaks;
        for (SizeT i = 0; i < n; ++i)
            breaks.push_back(10.0 * Float64(i));
        const auto getter = CreateValueGetter(values, c.classification, nullptr, breaks);
        std::vector<Int32> got;
        for (UInt32 e = 0; e < 4; ++e)
            got.push_back(getter->GetValueIndex(e));
        EXPECT_EQ(got, c.classes);
    }
    // Classes kept only in memory take the narrowest byte width.
    EXPECT_EQ(ClassIndexBits(nullptr, 254), 8u);
    EXPECT_EQ(ClassIndexBits(nullptr, 255), 16u);
    EXPECT_EQ(ClassIndexBits(nullptr, 70000), 32u);
}

// Packed classes keep no class as their largest code (3 for two bits): a cell of no class shows that class; classes
// of bytes have a code of their own for it, which shows the colour of no data.
TEST_F(ClassUnitWidthTest, GridCellsOfNoClassShowTheClassOfTheLargestCodeWhenTheClassesArePacked) {
    AbstrDataItem* grid = Attr<UInt8>("cuGrid", GridUnit("cuCells", 1, 2), {5, 25});
    const UInt32 red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, yellow = 0x00FFFF;
    for (const bool packed : {true, false}) {
        const std::string name = packed ? "cuPacked" : "cuBytes";
        AbstrDataItem* breaks = packed ? Breaks<UInt2>(name.c_str(), 4) : Breaks<UInt8>(name.c_str(), 4);
        // Breaks 10, 20, 30, 40: 5 lies below every break.
        AbstrDataItem* shifted =
            Attr<Float64>((name + "Shifted").c_str(), breaks->GetAbstrDomainUnit(), {10, 20, 30, 40});
        auto theme = std::make_shared<Theme>(AspectNr::BrushColor, grid);
        theme->SetClassificationItems(
            {shifted, Attr<UInt32>((name + "Colors").c_str(), breaks->GetAbstrDomainUnit(), {red, green, blue, yellow}),
             nullptr});
        const CellColorFunc<UInt8> colorOf(theme.get());
        EXPECT_EQ(colorOf(25), ToArgb(green));
        EXPECT_EQ(colorOf(5), packed ? ToArgb(yellow) : ToArgb(GetDefaultColor(c_NoClassColorIndex))) << packed;
    }
}

} // namespace
} // namespace kel::test
