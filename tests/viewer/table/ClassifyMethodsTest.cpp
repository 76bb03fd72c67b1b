// The class-break methods as pure functions of a histogram and a class count, and the pen index cache.
#include "viewer/table/ClassifyMethods.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/table/PenIndexCache.h"
#include "viewer/themes/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace kel {
namespace {

ValueCountList Histogram(std::initializer_list<Float64> values) {
    ValueCountList h;
    for (Float64 v : values)
        h.push_back({v, 1});
    return h;
}

void ExpectNear(const std::vector<Float64>& got, const std::vector<Float64>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::abs(want[i]))) << i;
}

TEST(ClassifyMethods, LogarithmicIntervalsFollowTheOneTwoFiveSeries) {
    ExpectNear(LogIntervalBreaks(Histogram({0, 1000}), 10), {0, 1, 3, 10, 20, 50, 100, 200, 500, 1000});
    ExpectNear(LogIntervalBreaks(Histogram({0, 0.8}), 5), {0, 0.2, 0.5});
    // More decades than classes: every power of ten is a break all the same.
    const std::vector<Float64> wide = LogIntervalBreaks(Histogram({1, 1e6}), 3);
    EXPECT_GT(wide.size(), 3u);
    // A smallest value that is a power of ten comes twice when the budget admits it.
    const std::vector<Float64> twice = LogIntervalBreaks(Histogram({1, 100}), 12);
    ASSERT_GE(twice.size(), 2u);
    EXPECT_EQ(twice[0], 1);
    EXPECT_NEAR(twice[1], 1, 1e-12);
    EXPECT_TRUE(LogIntervalBreaks({}, 5).empty());
    // Down to 0 the powers of ten below 1 end where the numbers do, whatever the budget: some hundreds of breaks
    // that rise from 0, not a budget's worth of zeros.
    const std::vector<Float64> fromZero = LogIntervalBreaks(Histogram({0, 1000}), 200000);
    EXPECT_LT(fromZero.size(), 1000u);
    ASSERT_GE(fromZero.size(), 2u);
    EXPECT_EQ(fromZero[0], 0);
    EXPECT_EQ(std::adjacent_find(fromZero.begin(), fromZero.end(), std::greater_equal<>()), fromZero.end()) << "rising";
    // Values up to infinity have no power of ten above them: no series, and the method is not offered.
    const Float64 inf = std::numeric_limits<Float64>::infinity();
    EXPECT_TRUE(LogIntervalBreaks(Histogram({0, 5, inf}), 5).empty());
    EXPECT_FALSE(CanClassify(ClassMethod::LogIntervals, Histogram({0, 5, inf}), 5, 255));
    EXPECT_TRUE(CanClassify(ClassMethod::EqualInterval, Histogram({0, 5, inf}), 5, 255));
    // Down to minus infinity, minus infinity is a class of its own.
    EXPECT_TRUE(CanClassify(ClassMethod::EqualInterval, Histogram({-inf, 0, 5}), 5, 255));
    EXPECT_EQ(ClassBreaks(ClassMethod::EqualInterval, Histogram({-inf, 0, 6}), 3, 4),
              (std::vector<Float64>{-inf, 0, 3, 6}));
    EXPECT_TRUE(CanClassify(ClassMethod::EqualCounts, Histogram({-inf, 0, 5}), 5, 255));
}

TEST(ClassifyMethods, CountsIntervalsAndUniqueValuesOnTheHistogram) {
    const ValueCountList h{{1, 4}, {2, 1}, {3, 1}, {7, 2}};
    EXPECT_EQ(ClassBreaks(ClassMethod::UniqueValues, h, 8, 0), (std::vector<Float64>{1, 2, 3, 7}));
    // Equal counts: at most one class per distinct value.
    EXPECT_EQ(ClassBreaks(ClassMethod::EqualCounts, h, 8, 10).size(), 4u);
    EXPECT_EQ(ClassBreaks(ClassMethod::EqualCounts, h, 8, 2), (std::vector<Float64>{1, 2}));
    // Equal interval: exactly k, the last break the largest value.
    ExpectNear(ClassBreaks(ClassMethod::EqualInterval, h, 8, 7), {1, 2, 3, 4, 5, 6, 7});
    ExpectNear(ClassBreaks(ClassMethod::EqualInterval, h, 8, 3), {1, 4, 7});

    EXPECT_TRUE(CanClassify(ClassMethod::UniqueValues, h, 0, 4));
    EXPECT_FALSE(CanClassify(ClassMethod::UniqueValues, h, 0, 3)) << "more values than the class unit holds";
    EXPECT_FALSE(CanClassify(ClassMethod::EqualInterval, h, 1, 255));
    EXPECT_FALSE(CanClassify(ClassMethod::LogIntervals, Histogram({-1, 5}), 4, 255)) << "below zero";
    EXPECT_TRUE(CanClassify(ClassMethod::LogIntervals, Histogram({0, 5}), 4, 255));
    EXPECT_FALSE(CanClassify(ClassMethod::EqualCounts, Histogram({5}), 4, 255));
}

TEST(PaletteItems, DialogTypesServeTheirAspectsWithoutALayerClass) {
    const std::tuple<const char*, AspectNr, bool> cases[] = {
        {"BrushColor", AspectNr::BrushColor, true},   {"brushcolor", AspectNr::BrushColor, true},
        {"Palette", AspectNr::LabelColor, true},      {"Palette", AspectNr::BrushColor, false},
        {"FontPalette", AspectNr::LabelFont, true},   {"FontPalette", AspectNr::SymbolFont, false},
        {"SizePalette", AspectNr::SymbolSize, true},  {"Labels", AspectNr::LabelText, true},
        {"Classification", AspectNr::Feature, false}, {"", AspectNr::Feature, false}};
    for (const auto& [type, aspect, serves] : cases)
        EXPECT_EQ(ServesAspectWithoutLayerClass(type, aspect), serves) << type << " " << GetAspectName(aspect);
}

TEST(PenIndexCache, DistinctPensPerKeyAndANullPenForWhatIsUndefined) {
    // Without themes: one pen from the defaults, width 1 and world width 1.
    PenIndexCache plain(PenThemes{});
    plain.Update(1, 1);
    ASSERT_EQ(plain.NrPens(), 1u);
    EXPECT_EQ(plain.Keys()[0], (PenKey{2, 0x80, 0}));
    plain.Update(3, 1);
    EXPECT_EQ(plain.Keys()[0].width, 4) << "world width thickens when zooming in";

    // Four classes, two of them alike; class 2 has no colour class, class 3 an undefined style. Feature f is of
    // class f, the last feature of none.
    PenThemes themes;
    themes.count = 5;
    themes.nrClasses = 4;
    const std::vector<Int32> featureClasses{0, 1, 2, 3, -1};
    themes.classOf = [&](SizeT f) { return featureClasses[f]; };
    const std::vector<std::optional<UInt32>> colors{0xFF, 0xFF, std::nullopt, 0xFF00};
    const std::vector<Int32> styles{1, 1, 1, -9999};
    themes.color = [&](SizeT i) { return colors[i]; };
    themes.style = [&](SizeT i) { return styles[i]; };
    PenIndexCache cache(themes);
    cache.Update(0, 1);
    EXPECT_EQ(cache.PenIndex(0), cache.PenIndex(1)) << "equal keys share a pen";
    EXPECT_EQ(cache.Keys()[cache.PenIndex(2)].color, GetDefaultColor(c_NoClassColorIndex))
        << "no class: the no-class colour";
    EXPECT_EQ(cache.Keys()[cache.PenIndex(3)], c_NullPen);
    EXPECT_EQ(cache.Keys()[cache.PenIndex(4)], c_NullPen) << "features of no class draw nothing";
    EXPECT_EQ(cache.NrPens(), 3u);
    const std::vector<QPen> pens = CreatePens(cache.Keys());
    EXPECT_EQ(pens[cache.PenIndex(0)].style(), Qt::DashLine);
    EXPECT_EQ(pens[cache.PenIndex(3)].style(), Qt::NoPen);
}

} // namespace
} // namespace kel
