// A vector source that the script names with nothing but its storage name and type: its attributes open as a map
// of its features, drawn from the geometry that the storage adds.
#include "support/ScriptModel.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/LayerInfo.h"
#include "viewer/scene/ViewStyles.h"

namespace kel::test {
namespace {

const AbstrDataItem* DataItem(ScriptModel& script, const char* path) {
    const TreeItem* item = script.Item(path);
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

// A GeoJSON file of two polygons, written byte by byte, read by GDAL.
TEST(VectorSourceMap, AFieldOfAVectorSourceOpensAsAMapOfItsFeatures) {
    TempFolder folder;
    folder.Write("parcels.geojson",
                 R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"OwnerCode": "Alpha", "Households": 100},
 "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [0, 10], [10, 10], [0, 0]]]}},
{"type": "Feature", "properties": {"OwnerCode": "Beta", "Households": 250},
 "geometry": {"type": "Polygon", "coordinates": [[[12, 0], [20, 0], [20, 8], [12, 0]]]}}
]}
)");
    ScriptModel script(folder);
    script.Load("unit<UInt32> Parcels: StorageName = \"" + (folder / "parcels.geojson") +
                "\", StorageType = \"gdal.vect\";\n");
    const AbstrDataItem* households = DataItem(script, "Parcels/Households");
    const AbstrDataItem* geometry = DataItem(script, "Parcels/Geometry");
    ASSERT_NE(households, nullptr);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(script.Values("Parcels/Households"), (std::vector<double>{100, 250}));

    const UInt32 mapStyle = 0;
    EXPECT_EQ(DefaultViewStyle(GetViewStyleFlags(households, false)), mapStyle);
    EXPECT_EQ(DefaultViewStyle(GetViewStyleFlags(geometry, false)), mapStyle);
    // the table itself is a map of the geometry that its DialogData names, and still offers its table
    const UInt32 tableFlags = GetViewStyleFlags(script.Item("Parcels"), false);
    EXPECT_EQ(DefaultViewStyle(tableFlags), mapStyle);
    EXPECT_NE(tableFlags & UInt32(ViewStyleFlag::ContainerTable), 0u);
    const LayerInfo layer = GetLayerInfo(households);
    EXPECT_EQ(layer.state, LayerInfoState::MappedFeature);
    EXPECT_EQ(layer.layerClass, LayerKind::Polygon);
    EXPECT_EQ(layer.paletteAttr, geometry);
}

} // namespace
} // namespace kel::test
