// Which layer an item makes and where an aspect finds its values, with the texts of the negative answers.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/data/AbstrDataItem.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/LayerInfo.h"

namespace kel::test {
namespace {

class LayerInfoTest : public ViewerTest {
protected:
    static void SetProp(TreeItem* item, const char* name, const char* value) {
        TreeItem::GetStaticClass()->FindPropDef(TokenID(name))->SetValueAsCharArray(item, value);
    }
    template <typename V>
    AbstrDataItem* Item(TreeItem* parent, const char* name, const AbstrUnit* domain, const AbstrUnit* values = nullptr,
                        ValueComposition vc = VC_Single) {
        if (!values)
            values = Unit<typename array_traits<V>::values_type>::GetStaticClass()->CreateDefault();
        return CreateDataItem(parent, TokenID(name), domain, values, vc);
    }
    static const AbstrUnit* NoDomain() { return Unit<Void>::GetStaticClass()->CreateDefault(); }
    static QString Name(const TreeItem* item) { return QString::fromUtf8(item->GetFullName().GetStr()); }
};

TEST_F(LayerInfoTest, LayersOfGridsFeaturesAndFeatureSubItems) {
    // A grid domain wins, even over point values.
    AbstrUnit* grid = GridUnit("liGrid", 4, 4);
    EXPECT_EQ(GetLayerInfo(Item<DPoint>(m_Root.get(), "liGridPoints", grid, m_World)).state,
              LayerInfoState::DirectGrid);
    // Point values make points, arcs or polygons by their composition.
    AbstrUnit* domain = Domain("liDomain", 3);
    for (auto [vc, kind] : {std::pair{VC_Single, LayerKind::Point}, std::pair{VC_Sequence, LayerKind::Arc},
                            std::pair{VC_Polygon, LayerKind::Polygon}}) {
        const std::string name = "liFeatures" + std::to_string(int(vc));
        const LayerInfo info = GetLayerInfo(Item<DPoint>(m_Root.get(), name.c_str(), domain, m_World, vc));
        EXPECT_EQ(info.state, LayerInfoState::DirectFeature);
        EXPECT_EQ(info.layerClass, kind);
        EXPECT_EQ(info.worldCrdUnit, m_World);
    }
    // A sub-item with point values and no DialogType, over the item's domain, carries its geometry; one of
    // another domain or with another DialogType does not.
    AbstrDataItem* values = Item<Float64>(m_Root.get(), "liValues", domain);
    Item<DPoint>(values, "OtherDomain", Domain("liOther", 2), m_World);
    SetProp(Item<DPoint>(values, "Labelled", domain, m_World), "DialogType", "Labels");
    AbstrDataItem* shape = Item<DPoint>(values, "Shape", domain, m_World, VC_Polygon);
    const LayerInfo info = GetLayerInfo(values);
    EXPECT_EQ(info.state, LayerInfoState::DirectFeature);
    EXPECT_EQ(info.paletteAttr, shape);
    EXPECT_EQ(info.layerClass, LayerKind::Polygon);
    EXPECT_EQ(info.entityDomain, domain);
}

TEST_F(LayerInfoTest, MapItemsAndTheirTexts) {
    AbstrUnit* domain = Domain("liMapDomain", 4);
    AbstrDataItem* values = Item<Float64>(m_Root.get(), "liMapValues", domain);
    // Nothing marks a map.
    LayerInfo info = GetLayerInfo(values);
    EXPECT_EQ(info.state, LayerInfoState::Failed);
    EXPECT_EQ(info.message, "the DomainUnit " + Name(domain) + " is not mappable (DialogType property is not \"map\")");
    // A map without DialogData.
    SetProp(domain, "DialogType", "map");
    info = GetLayerInfo(values);
    EXPECT_EQ(info.message, "the DomainUnit " + Name(domain) +
                                " is mappable (DialogType property is \"map\")\nbut its DialogData property does "
                                "not refer to an existing DataItem");
    // A map whose DialogData names a grid of the domain's entities: an indirect grid.
    AbstrDataItem* cells = Item<UInt32>(domain, "Cells", GridUnit("liCells", 2, 2), domain);
    SetProp(domain, "DialogData", "Cells");
    info = GetLayerInfo(values);
    EXPECT_EQ(info.state, LayerInfoState::MappedGrid);
    EXPECT_EQ(info.classAttr, cells);
    EXPECT_EQ(info.layerClass, LayerKind::Grid);
    // A grid of other values is refused with the reason.
    SetProp(domain, "DialogData", "Floats");
    Item<Float64>(domain, "Floats", GridUnit("liFloatCells", 2, 2));
    info = GetLayerInfo(values);
    EXPECT_EQ(info.state, LayerInfoState::Failed);
    EXPECT_TRUE(info.message.contains("\nof which the DialogData property refers to DataItem " + Name(domain) +
                                      "/Floats\nwhich contains GridData with an incompatible ValuesUnit\n"))
        << info.message.toStdString();
    // The item's own map item comes first and is named "the selected".
    AbstrDataItem* marked = Item<Float64>(m_Root.get(), "liMarked", domain);
    SetProp(marked, "DialogType", "map");
    info = GetLayerInfo(marked);
    EXPECT_TRUE(info.message.startsWith("the selected " + Name(marked) + " is mappable")) << info.message.toStdString();
    // Features of the domain named by its map item.
    AbstrDataItem* shapes = Item<DPoint>(domain, "Shapes", domain, m_World, VC_Sequence);
    SetProp(domain, "DialogData", "Shapes");
    info = GetLayerInfo(values);
    EXPECT_EQ(info.state, LayerInfoState::MappedFeature);
    EXPECT_EQ(info.paletteAttr, shapes);
    EXPECT_EQ(info.layerClass, LayerKind::Arc);
}

TEST_F(LayerInfoTest, KeyedFeaturesAreNamedAndTakenByTheMap) {
    // Entities whose DialogData names keys into a feature entity, whose own map names its features.
    AbstrUnit* domain = Domain("liKeyDomain", 3);
    AbstrUnit* features = Domain("liKeyFeatures", 2);
    AbstrDataItem* keys = Item<UInt32>(domain, "Keys", domain, features);
    SetProp(domain, "DialogType", "map");
    SetProp(domain, "DialogData", "Keys");
    LayerInfo info = GetLayerInfo(Item<Float64>(m_Root.get(), "liKeyValues", domain));
    EXPECT_EQ(info.state, LayerInfoState::Failed);
    EXPECT_TRUE(info.message.contains("/Keys\nwith ValuesUnit " + Name(features) +
                                      " which is not mappable (it was expected to be the set [of ExternalKeys] of "
                                      "Features)"))
        << info.message.toStdString();
    AbstrDataItem* shapes = Item<DPoint>(features, "Shapes", features, m_World, VC_Polygon);
    SetProp(features, "DialogType", "map");
    SetProp(features, "DialogData", "Shapes");
    AbstrDataItem* values = Item<Float64>(m_Root.get(), "liKeyValues2", domain);
    info = GetLayerInfo(values);
    ASSERT_EQ(info.state, LayerInfoState::MappedFeature);
    EXPECT_EQ(info.paletteAttr, shapes);
    EXPECT_EQ(info.themeAttr, keys);
    // The map view takes it: the features stand for the entities that the keys give them.
    KEL_DataView* view = MapView();
    auto* map = static_cast<GraphDataView*>(view);
    EXPECT_TRUE(map->CanContain(values));
    // An item that is no map at all is refused with the explanation.
    AbstrDataItem* lost = Item<Float64>(m_Root.get(), "liLost", Domain("liLostDomain", 2));
    EXPECT_NE(TextOf([&] { map->AddItem(lost); }).find(" is not mappable (DialogType property is not \"map\")"),
              std::string::npos);
}

TEST_F(LayerInfoTest, DialogTypesServeAspectsByLayerClass) {
    AbstrUnit* domain = Domain("liAspectDomain", 3);
    AbstrDataItem* colours = Item<UInt32>(m_Root.get(), "liColours", domain);
    SetProp(colours, "DialogType", "palette");
    const std::optional<LayerKind> none;
    EXPECT_TRUE(IsAspectAttr(AspectNr::BrushColor, colours, LayerKind::Polygon));
    EXPECT_TRUE(IsAspectAttr(AspectNr::BrushColor, colours, LayerKind::Grid));
    EXPECT_FALSE(IsAspectAttr(AspectNr::PenColor, colours, LayerKind::Polygon));
    EXPECT_TRUE(IsAspectAttr(AspectNr::PenColor, colours, LayerKind::Arc));
    EXPECT_TRUE(IsAspectAttr(AspectNr::SymbolColor, colours, LayerKind::Point));
    EXPECT_TRUE(IsAspectAttr(AspectNr::LabelColor, colours, none));
    EXPECT_FALSE(IsAspectAttr(AspectNr::BrushColor, colours, none));
    // Colours must be UInt32 values.
    AbstrDataItem* numbers = Item<Float64>(m_Root.get(), "liNumbers", domain);
    SetProp(numbers, "DialogType", "Palette");
    EXPECT_FALSE(IsAspectAttr(AspectNr::BrushColor, numbers, LayerKind::Polygon));
    AbstrDataItem* fonts = Item<SharedStr>(m_Root.get(), "liFonts", domain);
    SetProp(fonts, "DialogType", "FontPalette");
    EXPECT_TRUE(IsAspectAttr(AspectNr::SymbolFont, fonts, LayerKind::Point));
    EXPECT_FALSE(IsAspectAttr(AspectNr::LabelFont, fonts, LayerKind::Point));
    for (LayerKind kind : {LayerKind::Arc, LayerKind::Polygon, LayerKind::Grid})
        EXPECT_TRUE(IsAspectAttr(AspectNr::LabelFont, fonts, kind));
    EXPECT_TRUE(IsAspectAttr(AspectNr::LabelFont, fonts, none));
    // The aspect's own name, in any case.
    SetProp(numbers, "DialogType", "symbolsize");
    EXPECT_TRUE(IsAspectAttr(AspectNr::SymbolSize, numbers, LayerKind::Point));
}

TEST_F(LayerInfoTest, AspectSourcesAndTheirTexts) {
    AbstrUnit* domain = Domain("liSrcDomain", 3);
    // A class unit of at most 8 bits can get a palette made over it.
    auto* classes =
        static_cast<Unit<UInt8>*>(Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("liSrcClasses")));
    classes->SetCount(2);
    AbstrDataItem* values = Item<Float64>(m_Root.get(), "liSrcValues", domain);
    LayerInfo polygons;
    polygons.layerClass = LayerKind::Polygon;
    // No classification, no palette: the numbers need classes.
    LayerInfo info = GetAspectInfo(AspectNr::BrushColor, values, polygons, true);
    EXPECT_EQ(info.state, LayerInfoState::NeedsClassification);
    EXPECT_EQ(info.themeAttr, values);
    // The default unit of the values has no full name and is named by its value type.
    EXPECT_EQ(info.message,
              "ThematicAttr " + Name(values) +
                  " has ValuesUnit Float64 of type Float64\nbut no associated Classification found for these values;\n"
                  "configure the cdf property or start the classification editor\nNo related DataItem "
                  "found with the DialogType property indicating the requested BrushColor aspect;\n"
                  "configure the requested subItem or start the palette editor");
    // Labels: numbers show as their text in a polygon layer, not in an arc layer.
    EXPECT_EQ(GetAspectInfo(AspectNr::LabelText, values, polygons, false).state, LayerInfoState::AspectFound);
    LayerInfo arcs;
    arcs.layerClass = LayerKind::Arc;
    EXPECT_EQ(GetAspectInfo(AspectNr::LabelText, values, arcs, false).state, LayerInfoState::NeedsClassification);
    EXPECT_EQ(GetAspectInfo(AspectNr::LabelText, values, LayerInfo{}, false).state, LayerInfoState::AspectFound)
        << "without a layer class there are no arcs";
    // A cdf that names nothing fails with its text quoted.
    SetProp(values, "cdf", "NoSuchBreaks");
    info = GetAspectInfo(AspectNr::BrushColor, values, polygons, true);
    EXPECT_EQ(info.state, LayerInfoState::Failed);
    EXPECT_TRUE(info.message.endsWith(" but its cdf property value 'NoSuchBreaks' does not refer to an existing "
                                      "DataItem"))
        << info.message.toStdString();
    // A classification with a palette on its class unit.
    AbstrDataItem* breaks = Item<Float64>(m_Root.get(), "liSrcBreaks", classes);
    SetProp(values, "cdf", "/liSrcBreaks");
    EXPECT_EQ(FindClassification(values), breaks);
    info = GetAspectInfo(AspectNr::BrushColor, values, polygons, true);
    EXPECT_EQ(info.state, LayerInfoState::CanMakePalette) << info.message.toStdString();
    EXPECT_EQ(info.classAttr, breaks);
    EXPECT_TRUE(info.message.contains("\nbut no BrushColor attribute found for the ClassEntity " + Name(classes) +
                                      "\nStart the palette editor for this ClassEntity."));
    AbstrDataItem* palette = Item<UInt32>(classes, "Colours", classes);
    SetProp(palette, "DialogType", "BrushColor");
    info = GetAspectInfo(AspectNr::BrushColor, values, polygons, true);
    EXPECT_EQ(info.state, LayerInfoState::AspectFound);
    EXPECT_EQ(info.paletteAttr, palette);
    EXPECT_EQ(info.classAttr, breaks);
    EXPECT_EQ(info.themeAttr, values);
    // Scale limits come only from parameters, and only when parameters are allowed.
    AbstrDataItem* minSize = Item<Float64>(values, "Min", NoDomain());
    SetProp(minSize, "DialogType", "MinPixSize");
    EXPECT_EQ(GetAspectInfo(AspectNr::MinPixSize, values, polygons, true).themeAttr, minSize);
    EXPECT_NE(GetAspectInfo(AspectNr::MinPixSize, values, polygons, false).state, LayerInfoState::AspectFound);
    EXPECT_EQ(FindAspectAttr(AspectNr::MinPixSize, values, NoDomain(), polygons.layerClass), nullptr);
}

} // namespace
} // namespace kel::test
