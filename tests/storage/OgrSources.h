// Vector sources as GDAL writes them (GeoPackages, shapefiles), for the tests that read such a source.
#pragma once

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

struct OgrFeature {
    std::string wkt;                 ///< empty: no geometry
    std::vector<std::string> fields; ///< in the order of the layer's fields, as texts that GDAL converts
};

struct OgrField {
    const char* name;
    OGRFieldType type;
};

/// A new source of the driver; close it with GDALClose once its layers are added.
inline GDALDatasetH CreateOgrSource(const std::string& path, const char* driver) {
    GDALAllRegister();
    GDALDatasetH source = GDALCreate(GDALGetDriverByName(driver), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    EXPECT_NE(source, nullptr) << path;
    return source;
}

/// Adds a layer of the fields and features to a source, in the well-known geographic system when one is named
/// (such as "WGS84"), else in none.
inline void AddOgrLayer(GDALDatasetH source, const char* name, OGRwkbGeometryType kind,
                        const std::vector<OgrField>& fields, const std::vector<OgrFeature>& features,
                        const char* system = nullptr) {
    OGRSpatialReferenceH reference = nullptr;
    if (system) {
        reference = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(reference, system);
    }
    OGRLayerH layer = GDALDatasetCreateLayer(source, name, reference, kind, nullptr);
    if (reference)
        OSRRelease(reference);
    ASSERT_NE(layer, nullptr) << name;
    for (const OgrField& f : fields) {
        OGRFieldDefnH field = OGR_Fld_Create(f.name, f.type);
        OGR_L_CreateField(layer, field, true);
        OGR_Fld_Destroy(field);
    }
    for (const OgrFeature& f : features) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        for (std::size_t i = 0; i != f.fields.size(); ++i)
            OGR_F_SetFieldString(feature, int(i), f.fields[i].c_str());
        if (!f.wkt.empty()) {
            std::string copy = f.wkt;
            char* text = copy.data();
            OGRGeometryH geometry = nullptr;
            EXPECT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &geometry), OGRERR_NONE) << f.wkt;
            OGR_F_SetGeometryDirectly(feature, geometry);
        }
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
}

} // namespace kel::test
