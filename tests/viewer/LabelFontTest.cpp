// Label fonts per feature: sizes, world sizes, faces and angles from themes, one font per distinct kind.
#include "ViewerTestSupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

namespace kel::test {
namespace {

// Stands for a missing number in these tests: as a size or world size it must give no font, as an
// angle the default angle.
constexpr Float64 c_Undefined = -9999;
// 0.75, so a size of 10 gives 7.5 pixels, exactly on the boundary where rounding half up shows.
constexpr Float64 c_PointsPerPixel = 72.0 / 96.0;

TEST(FontSizeCacheTest, HeightsRoundHalfUpAndOneFontServesEqualElements) {
    // The fields p, b and c go to Update in that order; height is the expected whole number of
    // pixels, 0 meaning no font.
    struct Case {
        const char* what;
        Float64 size, worldSize, p, b, c;
        Int32 height;
    };
    // The expected heights fit (size + worldSize * b) * p * c, rounded. With size 10, world size
    // 4, b 5 and p 0.75, that is (10 + 20) * 0.75 = 22.5, hence 23; the c of 2 turns 7.5 into 15
    // before rounding, not 8 into 16.
    for (const Case& k : {Case{"7.5 rounds up", 10, 0, c_PointsPerPixel, 1, 1, 8},
                          Case{"a magnification of 2", 10, 0, c_PointsPerPixel, 1, 2, 15},
                          Case{"the world part grows with b", 10, 4, c_PointsPerPixel, 5, 1, 23},
                          Case{"under half a pixel: no font", 0.4, 0, 1, 1, 1, 0},
                          Case{"an undefined size: no font", c_Undefined, 0, 1, 1, 1, 0},
                          Case{"an undefined world size: no font", 10, c_Undefined, 1, 1, 1, 0},
                          Case{"NaN: no font", std::nan(""), 0, 1, 1, 1, 0}}) {
        SCOPED_TRACE(k.what);
        FontThemes themes;
        themes.defaultSize = k.size;
        themes.defaultWorldSize = k.worldSize;
        FontSizeCache cache(themes);
        cache.Update(k.p, k.b, k.c);
        // One spec is present even when its height is 0, so an element without a font still has an
        // index into the list.
        ASSERT_EQ(cache.Specs().size(), 1u);
        EXPECT_EQ(cache.Specs()[0].height, k.height);
        cache.Update(k.p, k.b, k.c);
        EXPECT_EQ(cache.Specs().size(), 1u) << "the same scale keeps the list";
    }

    // Per element: equal sizes, faces and angles share a font; an undefined angle takes the default, a negative
    // one turns the other way round.
    FontThemes themes;
    // Read together with the angles, these are four kinds: elements 0 and 2 are both 8 at angle 0,
    // element 1 is 16, element 3 is 8 but turned, and element 4 has no size.
    const std::vector<Float64> sizes{8, 16, 8, 8, c_Undefined};
    const std::vector<Float64> angles{0, 0, c_Undefined, -900, 0};
    themes.count = SizeT(sizes.size());
    // The lambdas refer to the local vectors, which therefore have to outlive every Update of the
    // cache.
    themes.size = [&](SizeT i) { return sizes[i]; };
    themes.angle = [&](SizeT i) { return angles[i]; };
    themes.defaultFace = SharedStr("DejaVu Serif");
    FontSizeCache cache(themes);
    cache.Update(1, 1, 1);
    ASSERT_EQ(cache.Specs().size(), 4u);
    EXPECT_EQ(cache.FontIndex(0), cache.FontIndex(2));
    EXPECT_NE(cache.FontIndex(0), cache.FontIndex(1));
    EXPECT_EQ(cache.Specs()[cache.FontIndex(1)].height, 16);
    // A full turn is 3600, so -900 becomes 3600 - 900 = 2700.
    EXPECT_EQ(cache.Specs()[cache.FontIndex(3)].angle, 2700);
    EXPECT_EQ(cache.Specs()[cache.FontIndex(3)].face.view(), "DejaVu Serif");
    EXPECT_EQ(cache.Specs()[cache.FontIndex(4)].height, 0);
    const std::vector<std::optional<QFont>> fonts = CreateFonts(cache.Specs());
    ASSERT_EQ(fonts.size(), 4u);
    // The fonts run parallel to the specs, and a height of 0 leaves its slot empty; test a slot
    // before dereferencing it.
    EXPECT_FALSE(fonts[cache.FontIndex(4)]);
    ASSERT_TRUE(fonts[cache.FontIndex(1)]);
    EXPECT_EQ(fonts[cache.FontIndex(1)]->pixelSize(), 16);
    EXPECT_EQ(fonts[cache.FontIndex(1)]->family(), QStringLiteral("DejaVu Serif"));
}

// The cast is unchecked, so the view must really be a GraphDataView.
ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

/// The box of the dark pixels around a device point.
QRect InkAround(KEL_DataView* view, QPoint c, int reach) {
    // Starts empty and stays so when no pixel is darker than middle grey. The reach must cover the
    // whole label yet stop short of its neighbour, or the box would span both.
    QRect box;
    for (int y = c.y() - reach; y <= c.y() + reach; ++y)
        for (int x = c.x() - reach; x <= c.x() + reach; ++x)
            if (qGray(view->GetImage().pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

class LabelFontTest : public ViewerTest {};

TEST_F(LabelFontTest, LabelsTakeTheSizeAndFaceOfTheirFeature) {
    AbstrUnit* domain = Domain("vwrFontDomain", 3);
    AbstrDataItem* points = Mapped(Points("vwrFontPoints", domain, {{20, 20}, {20, 60}, {40, 40}}));
    AbstrDataItem* texts =
        Attr<SharedStr>("vwrFontTexts", domain, {SharedStr("Hxg"), SharedStr("Hxg"), SharedStr("Hxg")});
    // A domain with a single element: an attribute on it gives one value for all features.
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ASSERT_TRUE(VWR_DataView_AddItem(view, texts));
    GraphicLayer& layer = *PortOf(view).GetLayerSet().GetLayer(0);
    ASSERT_EQ(layer.GetKind(), LayerKind::Point);
    // The texts joined the layer of the points as its labels instead of adding a second layer.
    ASSERT_EQ(PortOf(view).GetLayerSet().NrEntries(), 1u);
    // Without this the symbols would leave dark pixels too, and the boxes below would no longer
    // measure text alone.
    layer.SetGroupHidden(AspectGroup::Symbol, true);
    PortOf(view).SetROI({{0, 0}, {60, 80}});
    // Sizes of 16 and 48 points (12 and 36 pixels), none for the third; two faces.
    layer.SetTheme(std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrFontNoWorld", single, {0})));
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelSize, Attr<Float64>("vwrFontSizes", domain, {16, 48, c_Undefined})));
    layer.SetTheme(std::make_shared<Theme>(
        AspectNr::LabelFont,
        Attr<SharedStr>("vwrFontFaces", domain, {SharedStr("DejaVu Serif"), SharedStr("DejaVu Sans"), SharedStr("")})));
    DrawAll(view);
    SavePicture(view, "labels-two-fonts");
    auto device = [&](DPoint w) {
        // The first coordinate is the row and the second the column, so they swap places in a
        // QPoint.
        const DPoint d = PortOf(view).WorldToDevice().Apply(w);
        return QPoint(int(d.second), int(d.first));
    };
    const QRect small = InkAround(view, device({20, 20}), 40);
    const QRect large = InkAround(view, device({20, 60}), 60);
    // An empty box has height and width 0, which the ratios below would divide by.
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    // 36 over 12 pixels gives 3; the margins allow for whole pixels and for the two labels having
    // different faces, which affects the widths more.
    EXPECT_NEAR(double(large.height()) / small.height(), 3, 0.5);
    EXPECT_NEAR(double(large.width()) / small.width(), 3, 0.8);
    EXPECT_TRUE(InkAround(view, device({40, 40}), 30).isEmpty()) << "a label without a size is not drawn";

    // The same labels in the other face differ in their pixels: serifs.
    const QImage serif = view->GetImage().copy(small);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::LabelFont,
                                           Attr<SharedStr>("vwrFontOneFace", single, {SharedStr("DejaVu Sans")})));
    PortOf(view).InvalidateDraw();
    DrawAll(view);
    // Size and position are unchanged, so within the same rectangle only the face can make the
    // pixels differ.
    EXPECT_NE(view->GetImage().copy(small), serif);
}

} // namespace
} // namespace kel::test
