// Fonts per class: label and symbol themes that go through a classification take the palette value of each
// feature's class, with one font per class, and point symbols are drawn in the fonts of the cache.
#include "ViewerTestSupport.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

QPoint DeviceOf(KEL_DataView* view, DPoint world) {
    const DPoint d = PortOf(view).WorldToDevice().Apply(world);
    return QPoint(int(d.second), int(d.first));
}

/// The box of the pixels around a device point that are not white.
QRect InkAround(KEL_DataView* view, QPoint c, int reach) {
    QRect box;
    for (int y = c.y() - reach; y <= c.y() + reach; ++y)
        for (int x = c.x() - reach; x <= c.x() + reach; ++x)
            if (view->GetImage().pixelColor(x, y) != QColor(Qt::white))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(FontClassCacheTest, ThemesOfOneClassificationMakeOneFontPerClassAndNoneForNoClass) {
    // 1000 elements in 3 classes, one size per class; elements of no class get no font.
    const std::vector<Float64> classSizes{8, 16, 8};
    FontThemes themes;
    themes.count = 1000;
    themes.nrClasses = SizeT(classSizes.size());
    themes.classOf = [](SizeT e) { return e % 4 == 3 ? -1 : Int32(e % 4); };
    int asked = 0;
    themes.size = [&](SizeT k) {
        ++asked;
        return classSizes.at(k);
    };
    FontSizeCache cache(themes);
    cache.Update(1, 1, 1);
    EXPECT_EQ(asked, 3) << "once per class, not per element";
    ASSERT_EQ(cache.Specs().size(), 3u) << "heights 8, 16 and the empty font";
    EXPECT_EQ(cache.FontIndex(0), cache.FontIndex(2)) << "classes 0 and 2 share a font";
    EXPECT_EQ(cache.Specs()[cache.FontIndex(1)].height, 16);
    EXPECT_EQ(cache.Specs()[cache.FontIndex(999)].height, 0) << "no class, no font";
    EXPECT_EQ(cache.Specs()[cache.FontIndex(4)].height, 8);
}

class FontClassTest : public ViewerTest {
protected:
    /// A theme of the aspect over the values, classified at the breaks, with a palette of one value per class.
    std::shared_ptr<Theme> Classified(AspectNr aspect, const char* name, AbstrDataItem* values,
                                      const std::vector<Float64>& breaks, const std::vector<Float64>& palette) {
        AbstrUnit* classes = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name));
        static_cast<Unit<UInt8>*>(classes)->SetCount(SizeT(breaks.size()));
        auto theme = std::make_shared<Theme>(aspect, values);
        theme->SetClassificationItems({Attr<Float64>((std::string(name) + "Breaks").c_str(), classes, breaks),
                                       Attr<Float64>((std::string(name) + "Palette").c_str(), classes, palette),
                                       nullptr});
        return theme;
    }
};

TEST_F(FontClassTest, AClassifiedLabelSizeGivesEachFeatureTheSizeOfItsClass) {
    AbstrUnit* domain = Domain("vwrClassFontDomain", 3);
    AbstrDataItem* points = Mapped(Points("vwrClassFontPoints", domain, {{20, 20}, {20, 60}, {40, 40}}));
    AbstrDataItem* texts =
        Attr<SharedStr>("vwrClassFontTexts", domain, {SharedStr("Hxg"), SharedStr("Hxg"), SharedStr("Hxg")});
    AbstrDataItem* values = Attr<Float64>("vwrClassFontValues", domain, {1, 7, 9});
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    KEL_DataView* view = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    ASSERT_TRUE(VWR_DataView_AddItem(view, texts));
    FeatureLayer& layer = static_cast<FeatureLayer&>(*PortOf(view).GetLayerSet().GetLayer(0));
    layer.SetGroupHidden(AspectGroup::Symbol, true);
    PortOf(view).SetROI({{0, 0}, {60, 80}});
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::LabelWorldSize, Attr<Float64>("vwrClassFontNoWorld", single, {0})));
    // Values 1 and 7, 9 fall in the classes of sizes 16 and 48 points (12 and 36 pixels).
    layer.SetTheme(Classified(AspectNr::LabelSize, "vwrClassFontSizes", values, {0, 5}, {16, 48}));
    const FontSizeCache cache = layer.MakeLabelFontCache(3, 1, 1);
    ASSERT_EQ(cache.Specs().size(), 3u) << "a font per class and the empty one";
    EXPECT_EQ(cache.Specs()[cache.FontIndex(0)].height, 12);
    EXPECT_EQ(cache.Specs()[cache.FontIndex(1)].height, 36);
    EXPECT_EQ(cache.FontIndex(1), cache.FontIndex(2));
    DrawAll(view);
    SavePicture(view, "labels-per-class");
    const QRect small = InkAround(view, DeviceOf(view, {20, 20}), 40);
    const QRect large = InkAround(view, DeviceOf(view, {20, 60}), 60);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    EXPECT_NEAR(double(large.height()) / small.height(), 3, 0.5);
    EXPECT_EQ(InkAround(view, DeviceOf(view, {40, 40}), 60).size(), large.size()) << "the same class, the same font";
}

TEST_F(FontClassTest, PointSymbolsTakeTheirSizeClassAndAreDrawnInTheCachedSymbolFont) {
    AbstrUnit* domain = Domain("vwrClassSymbolDomain", 3);
    AbstrDataItem* points = Points("vwrClassSymbolPoints", domain, {{95, 2}, {95, 5}, {95, 8}});
    AbstrDataItem* values = Attr<Float64>("vwrClassSymbolValues", domain, {1, 7, -9999});
    const AbstrUnit* single = Unit<Void>::GetStaticClass()->CreateDefault();
    KEL_DataView* view = MapView({400, 300});
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    FeatureLayer& layer = static_cast<FeatureLayer&>(*PortOf(view).GetLayerSet().GetLayer(0));
    PortOf(view).SetROI({{90, 0}, {100, 10}});
    layer.SetTheme(
        std::make_shared<Theme>(AspectNr::SymbolWorldSize, Attr<Float64>("vwrClassSymbolNoWorld", single, {0})));
    // Sizes 16 and 40 points: 12 and 30 pixels across; the undefined value is in no class and has no symbol.
    layer.SetTheme(Classified(AspectNr::SymbolSize, "vwrClassSymbolSizes", values, {0, 5}, {16, 40}));
    {
        const FontSizeCache cache = layer.MakeSymbolFontCache(3, 1, 1);
        ASSERT_EQ(cache.Specs().size(), 3u);
        EXPECT_EQ(cache.Specs()[cache.FontIndex(1)].face.view(), FeatureLayer::c_SymbolFace);
    }
    DrawAll(view);
    SavePicture(view, "symbols-per-class");
    const QRect first = InkAround(view, DeviceOf(view, {95, 2}), 30);
    const QRect second = InkAround(view, DeviceOf(view, {95, 5}), 30);
    EXPECT_NEAR(first.width(), 12, 1) << "the default symbol face is not installed: a drawn circle";
    EXPECT_NEAR(second.width(), 30, 1);
    EXPECT_TRUE(InkAround(view, DeviceOf(view, {95, 8}), 30).isEmpty());

    // In an installed face the code is a character of the font that the cache made for the class: the same
    // code, 'H', twice as large in the larger class.
    layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolIndex, Attr<Int32>("vwrClassSymbolCode", single, {'H'})));
    layer.SetTheme(std::make_shared<Theme>(AspectNr::SymbolFont,
                                           Attr<SharedStr>("vwrClassSymbolFace", single, {SharedStr("DejaVu Sans")})));
    PortOf(view).InvalidateDraw();
    DrawAll(view);
    SavePicture(view, "symbol-characters-per-class");
    const QRect h1 = InkAround(view, DeviceOf(view, {95, 2}), 30);
    const QRect h2 = InkAround(view, DeviceOf(view, {95, 5}), 30);
    ASSERT_FALSE(h1.isEmpty());
    EXPECT_LT(h1.width(), 12) << "a letter, narrower than its font's height";
    EXPECT_NEAR(double(h2.height()) / h1.height(), 30.0 / 12, 0.4);
    EXPECT_TRUE(h1.contains(DeviceOf(view, {95, 2}))) << "centred on the point";
}

// A face name of 40 characters is cut to its first 31 in the font; a height above the largest still gives a font,
// at the largest height; angles are whole tenths of a degree, the fraction dropped, a negative one taken modulo a
// turn.
TEST_F(FontClassTest, FacesAreCutHeightsKeepAFontAndAnglesAreTruncated) {
    FontThemes themes;
    themes.count = 1;
    themes.defaultFace = SharedStr(std::string_view(std::string(40, 'f')));
    themes.defaultSize = 10;
    const std::vector<std::optional<QFont>> fonts = CreateFonts({FontSpec{12, themes.defaultFace, 0}});
    ASSERT_TRUE(fonts.front());
    EXPECT_EQ(fonts.front()->family(), QString(31, 'f'));
    struct Case {
        Float64 size, angle;
        Int32 height;
        UInt16 tenths;
    };
    const Case cases[] = {
        {10, 455.9, 10, 455}, {10, -10, 10, 3590}, {10, 3600.5, 10, 0}, {1e7, 0, c_MaxFontHeight, 0}, {0.4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        themes.defaultSize = c.size;
        themes.defaultAngle = c.angle;
        const FontSpec spec = FontSizeCache(themes).SpecAt(0, 1, 1);
        EXPECT_EQ(spec.height, c.height) << c.size;
        if (spec.height) {
            EXPECT_EQ(spec.angle, c.tenths) << c.angle;
        }
    }
}

} // namespace
} // namespace kel::test
