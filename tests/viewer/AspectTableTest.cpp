// The aspects and their groups, whose numbers and names stored views rely on.
#include "viewer/themes/AspectTable.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

TEST(AspectTable, NamesByNumberAndTheirTokens) {
    const std::pair<UInt32, const char*> names[] = {
        {0, "Feature"},     {3, "LabelText"},   {9, "SymbolColor"}, {16, "PenColor"}, {21, "NetworkF1"},
        {23, "BrushColor"}, {27, "MaxPixSize"}, {28, "Selected"},   {29, "Unknown"},  {1000, "Unknown"}};
    for (const auto& [nr, name] : names)
        EXPECT_STREQ(GetAspectName(AspectNr(nr)), name) << nr;
    // Tokens match without regard to case, so a stored "pencolor" finds the aspect's sub-item.
    EXPECT_EQ(GetAspectNameID(AspectNr::PenColor), TokenID("pencolor"));
    EXPECT_EQ(GetAspectNameID(AspectNr::PenColor), GetAspectNameID(AspectNr::PenColor));
    EXPECT_EQ(GetAspectNameID(AspectNr::Selected), TokenID("Selected"));
    EXPECT_EQ(GetAspectGroupNameID(AspectGroup::Brush), TokenID("Brush"));
    EXPECT_EQ(GetAspectGroupNameID(AspectGroup::None), TokenID("None"));

    for (const char* color : {"SymbolColor", "PenColor", "BrushColor", "LabelColor", "brushcolor"})
        EXPECT_TRUE(IsColorAspectName(color)) << color;
    for (const char* other : {"Palette", "", "SymbolSize"})
        EXPECT_FALSE(IsColorAspectName(other)) << other;
}

// A group's mask decides whether a layer offers it, its column in the table under which sub-menu an aspect is
// listed: for Symbol, Pen, Brush and Label both hold the same aspects.
TEST(AspectTable, GroupMasksHoldTheAspectsOfTheirGroup) {
    for (AspectGroup group : {AspectGroup::Symbol, AspectGroup::Pen, AspectGroup::Brush, AspectGroup::Label}) {
        UInt32 listed = 0;
        for (UInt32 a = 0; a < c_NrAspects; ++a)
            if (GetAspectDescr(AspectNr(a)).group == group)
                listed |= AspectBit(AspectNr(a));
        EXPECT_EQ(listed, GetAspectGroupDescr(group).aspectMask) << GetAspectGroupDescr(group).name;
    }
    EXPECT_EQ(GetAspectGroupDescr(AspectGroup::Other).aspectMask,
              AspectBit(AspectNr::Feature) | AspectBit(AspectNr::MinPixSize) | AspectBit(AspectNr::MaxPixSize));
    EXPECT_FALSE(GetAspectGroupDescr(AspectGroup::None).hasSubMenu);
}

} // namespace
} // namespace kel
