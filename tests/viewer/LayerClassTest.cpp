// The class objects of the layer kinds: their tree, their meta class and the aspects that each kind can show.
#include "ViewerTestSupport.h"

#include "core/objects/Class.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/LayerClass.h"
#include "viewer/map/GraphDataView.h"

#include <string>

namespace kel::test {
namespace {

// Checks the class objects that describe the layer kinds, first on their own and then through live
// layers. A table pins down each kind's name, base class, aspect mask, default aspect and feature
// kind, and further checks cover the derivation tree and the meta class. The last test builds a
// grid layer and a point layer and expects both to answer from the class object of their kind.
class LayerClassTest : public ViewerTest {};

TEST_F(LayerClassTest, EachKindHasAClassWithItsBaseMaskDefaultAspectAndFeatureKind) {
    struct Row {
        LayerKind kind;
        const char* name;
        const Class* base;
        // One bit for each aspect, at the position of its AspectNr: 0x1C00FFFF sets bits 0 to 15
        // and 26 to 28, and the network's 0x1C7FFFFF adds bits 16 to 22 to those.
        UInt32 mask;
        AspectNr defaultAspect;
        int featureKind;
    };
    // Fetched ahead of the table because the network row needs it as its base.
    const LayerClass* points = GetLayerClass(LayerKind::Point);
    for (const Row& row : {
             Row{LayerKind::Point, "GraphicPointLayer", GetFeatureLayerClass(), 0x1C00FFFF, AspectNr::SymbolColor, 0},
             Row{LayerKind::Network, "GraphicNetworkLayer", points, 0x1C7FFFFF, AspectNr::PenColor, 0},
             Row{LayerKind::Arc, "GraphicArcLayer", GetFeatureLayerClass(), 0x1C1FFFFF, AspectNr::PenColor, 1},
             Row{LayerKind::Polygon, "GraphicPolygonLayer", GetFeatureLayerClass(), 0x1F9FFFFF, AspectNr::BrushColor,
                 2},
             Row{LayerKind::Grid, "GridLayer", GetGraphicLayerClass(), 0x1D9F0001, AspectNr::BrushColor, 2},
         }) {
        SCOPED_TRACE(row.name);
        const LayerClass* cls = GetLayerClass(row.kind);
        EXPECT_STREQ(cls->GetID().GetStr(), row.name);
        // Compares addresses, so an equal but separate class object would fail here.
        EXPECT_EQ(cls->GetBaseClass(), row.base);
        EXPECT_EQ(cls->GetAspectMask(), row.mask);
        EXPECT_EQ(cls->GetDefaultAspect(), row.defaultAspect);
        EXPECT_EQ(int(cls->GetFeatureKind()), row.featureKind);
        EXPECT_TRUE(cls->IsDerivedFrom(GetGraphicLayerClass()));
        // The class registry finds it by its name, and the same object answers each time.
        EXPECT_EQ(Class::Find(TokenID(row.name)), cls);
        EXPECT_EQ(GetLayerClass(row.kind), cls);
    }
    EXPECT_TRUE(GetLayerClass(LayerKind::Network)->IsDerivedFrom(points));
    EXPECT_FALSE(GetLayerClass(LayerKind::Network)->IsDerivedFrom(GetLayerClass(LayerKind::Arc)));
    // Derivation runs one way: a network class counts as a point class, but not the reverse.
    EXPECT_FALSE(points->IsDerivedFrom(GetLayerClass(LayerKind::Network)));
    EXPECT_FALSE(GetLayerClass(LayerKind::Grid)->IsDerivedFrom(GetFeatureLayerClass()));
}

TEST_F(LayerClassTest, TheClassOfLayerClassesIsTheMetaClassGraphic) {
    const Class* meta = LayerClass::GetStaticClass();
    EXPECT_STREQ(meta->GetID().GetStr(), "GRAPHIC");
    EXPECT_EQ(meta->GetBaseClass(), Class::GetStaticClass());
    EXPECT_EQ(MetaClass::Find(TokenID("GRAPHIC")), meta);
    // The dynamic class of a class object is its meta class, whereas its base class is another
    // layer class.
    EXPECT_EQ(GetLayerClass(LayerKind::Polygon)->GetDynamicClass(), meta);
    EXPECT_EQ(LayerClass::GetStaticClass(), meta) << "made once";
}

TEST_F(LayerClassTest, ALayerTakesItsNameAndAspectsFromItsClass) {
    // Declared before the layers that get its address, so it is destroyed after them.
    LayerSet set(nullptr);
    GridLayer grid(&set, Attr<UInt8>("lcGrid", GridUnit("lcCells", 1, 2), {1, 2}));
    EXPECT_EQ(grid.GetLayerClass(), GetLayerClass(LayerKind::Grid));
    EXPECT_STREQ(grid.GetClassName(), "GridLayer");
    EXPECT_EQ(grid.GetAspectMask(), 0x1D9F0001u);
    // The kind is passed in because one C++ type serves several layer classes; the grid layer
    // above needs no such argument.
    FeatureLayer points(&set, LayerKind::Point, Points("lcPoints", Domain("lcDomain", 2), {{1, 1}, {2, 2}}));
    EXPECT_EQ(points.GetLayerClass(), GetLayerClass(LayerKind::Point));
    EXPECT_STREQ(points.GetClassName(), "GraphicPointLayer");
    // Symbols but neither pens nor brushes.
    EXPECT_TRUE(points.GetAspectMask() & (1u << UInt32(AspectNr::SymbolSize)));
    EXPECT_FALSE(points.GetAspectMask() & (1u << UInt32(AspectNr::PenWidth)));
    EXPECT_FALSE(points.GetAspectMask() & (1u << UInt32(AspectNr::BrushColor)));
}

} // namespace
} // namespace kel::test
