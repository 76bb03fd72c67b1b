// The conversions between the Dutch national grid (easting x and northing y in metres) and latitude and longitude
// in degrees, by the published polynomial approximations. Each takes and gives (horizontal, vertical): (x, y) or
// (longitude, latitude). The four conversions from the grid raise "RD2LatLong requires x to be between 0 and
// 290000" or "... y to be between 290000 and 630000" for a point outside the grid (x is tested first); a
// coordinate that is not a number passes the test and gives coordinates that are not numbers.
#pragma once

#include "core/values/Shapes.h"

namespace kel::national_grid {

/// Two coordinates, the horizontal one first.
struct Coordinates {
    Float64 horizontal;
    Float64 vertical;
};

/// To latitude and longitude on the grid's own datum (Bessel ellipsoid).
Coordinates ToLatLong(Coordinates rd);
/// To latitude and longitude in ED50.
Coordinates ToLatLongEd50(Coordinates rd);
/// To latitude and longitude in WGS84.
Coordinates ToLatLongWgs84(Coordinates rd);
/// To WGS84 after a fixed affine correction of the grid coordinates; the range test applies to the corrected ones.
Coordinates ToLatLongGE(Coordinates rd);
/// From WGS84 latitude and longitude to the grid; no range test.
Coordinates FromLatLongWgs84(Coordinates latLong);

} // namespace kel::national_grid
