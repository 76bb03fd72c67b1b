// Source files for the wizard tests: a shapefile with its table, and an SQLite database through ODBC.
#pragma once

#include "formats/odbc/OdbcImp.h"

#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_api.h>

#include <string>

namespace kel::test {

/// A shapefile of three squares with an integer and a text column.
inline void WriteZones(const std::string& path) {
    // Driver lookup finds only registered drivers, so this has to come before it.
    GDALAllRegister();
    GDALDatasetH data = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_TRUE(data);
    OGRLayerH layer = GDALDatasetCreateLayer(data, "zones", nullptr, wkbPolygon, nullptr);
    OGRFieldDefnH code = OGR_Fld_Create("Code", OFTInteger);
    OGR_Fld_SetWidth(code, 6);
    OGR_L_CreateField(layer, code, TRUE);
    OGR_Fld_Destroy(code);
    OGRFieldDefnH name = OGR_Fld_Create("Name", OFTString);
    OGR_Fld_SetWidth(name, 10);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    const char* names[] = {"north", "mid", "south"};
    for (int i = 0; i != 3; ++i) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        // For i = 1 the record holds 20, "mid" and the unit square from x = 1 to x = 2.
        OGR_F_SetFieldInteger(feature, 0, 10 * (i + 1));
        OGR_F_SetFieldString(feature, 1, names[i]);
        const std::string wkt = "POLYGON ((" + std::to_string(i) + " 0, " + std::to_string(i + 1) + " 0, " +
                                std::to_string(i + 1) + " 1, " + std::to_string(i) + " 1, " + std::to_string(i) +
                                " 0))";
        // The parser moves this pointer past the text it has read, so it gets its own variable
        // while wkt keeps owning the characters.
        char* text = const_cast<char*>(wkt.c_str());
        OGRGeometryH shape = nullptr;
        OGR_G_CreateFromWkt(&text, nullptr, &shape);
        // The feature takes over the shape, so destroying the feature frees both.
        OGR_F_SetGeometryDirectly(feature, shape);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    // Closing flushes what is still buffered; the files can be relied on only after this.
    GDALClose(data);
}

// Runs the statements in order over one connection; each has its own record set, destroyed before
// the next statement starts.
inline void ExecuteSql(const std::string& connection, std::initializer_list<const char*> statements) {
    TDatabase database("");
    database.SetDatasourceName(connection.c_str());
    for (const char* sql : statements) {
        TRecordSet statement(&database);
        statement.CreateExecSQL(sql);
        statement.OpenLocked();
    }
}

} // namespace kel::test
