/*
 * Evaluates fixed polynomials around a central point: each input is shifted and scaled, a table of
 * terms is summed, and the sum is added to the centre's output coordinates. ED50 and WGS84 add
 * small linear corrections to the degrees of the plain conversion, while the GE variant adjusts
 * the grid coordinates before taking the WGS84 path. All paths from the grid pass through
 * ToLatLong, and so through its range test.
 */
#include "operators/cast/NationalGrid.h"

#include "core/errors/KelException.h"

namespace kel::national_grid {

namespace {

/// One term c * a^p * b^q of a polynomial in two variables.
struct Term {
    // Both exponents index tables of six powers, so they must stay within 0 to 5.
    int p;
    int q;
    Float64 c;
};

template <std::size_t N>
Float64 Evaluate(const Term (&terms)[N], Float64 a, Float64 b) {
    Float64 powersA[6] = {1, a, a * a, a * a * a, a * a * a * a, a * a * a * a * a};
    Float64 powersB[6] = {1, b, b * b, b * b * b, b * b * b * b, b * b * b * b * b};
    Float64 sum = 0;
    for (const Term& term : terms)
        sum += term.c * powersA[term.p] * powersB[term.q];
    return sum;
}

// Latitude and longitude, in seconds of arc, as polynomials in dx and dy.
constexpr Term c_Latitude[] = {
    {0, 1, 3236.0331637}, {2, 0, -32.5915821}, {0, 2, -0.2472814}, {2, 1, -0.8501341},
    {0, 3, -0.0655238},   {4, 0, 0.0052771},   {2, 2, -0.0171137}, {0, 4, 0.0000371},
    {4, 1, 0.0003314},    {2, 3, -0.0003859},  {4, 2, 0.0000143},  {2, 4, -0.0000090},
};
constexpr Term c_Longitude[] = {
    {1, 0, 5261.3028966}, {1, 1, 105.9780241}, {3, 0, -0.8192156}, {1, 2, 2.4576469},
    {3, 1, -0.0560092},   {1, 3, 0.0560089},   {5, 0, 0.0002574},  {3, 2, -0.0025614},
    {1, 4, 0.0012770},    {5, 1, 0.0000293},   {3, 3, -0.0000973}, {1, 5, 0.0000291},
};
// The grid's x and y, in metres, as polynomials in d-latitude and d-longitude.
constexpr Term c_X[] = {
    {0, 1, 190094.945}, {1, 1, -11832.228}, {2, 1, -114.221}, {0, 3, -32.391}, {1, 0, -0.705},
    {3, 1, -2.340},     {1, 3, -0.608},     {0, 2, -0.008},   {2, 3, 0.148},
};
constexpr Term c_Y[] = {
    {1, 0, 309056.544}, {0, 2, 3638.893}, {2, 0, 73.077}, {1, 2, -157.984}, {3, 0, 59.788},
    {0, 1, 0.433},      {2, 2, -6.439},   {1, 1, -0.032}, {0, 4, 0.092},    {1, 4, -0.054},
};

// The bounds themselves pass: x = 0 and y = 630000 are accepted.
void CheckGridRange(Float64 x, Float64 y) {
    if (x < 0 || x > 290000)
        throwErrorD("Argument Error", "RD2LatLong requires x to be between 0 and 290000");
    if (y < 290000 || y > 630000)
        throwErrorD("Argument Error", "RD2LatLong requires y to be between 290000 and 630000");
}

} // namespace

Coordinates ToLatLong(Coordinates rd) {
    CheckGridRange(rd.horizontal, rd.vertical);
    const Float64 dx = (rd.horizontal - 155000) / 100000;
    const Float64 dy = (rd.vertical - 463000) / 100000;
    // The sums are in seconds, hence the division by 3600. For (255000, 463000), dx = 1 and dy =
    // 0: the longitude terms without dy sum to about 5260.484, giving 5.387639 + 1.461246 =
    // 6.848885 degrees.
    return {5.387638889 + Evaluate(c_Longitude, dx, dy) / 3600, 52.156160556 + Evaluate(c_Latitude, dx, dy) / 3600};
}

Coordinates ToLatLongEd50(Coordinates rd) {
    const Coordinates g = ToLatLong(rd);
    const Float64 phi = g.vertical - 52;
    const Float64 lambda = g.horizontal - 5;
    return {g.horizontal + (89.12 + 3.708 * phi - 17.176 * lambda) / 100000,
            g.vertical + (-18.0 - 14.723 * phi - 1.029 * lambda) / 100000};
}

Coordinates ToLatLongWgs84(Coordinates rd) {
    const Coordinates g = ToLatLong(rd);
    const Float64 phi = g.vertical - 52;
    const Float64 lambda = g.horizontal - 5;
    // The corrections count in 1/100000 degree: at latitude 52, longitude 5 the latitude drops by
    // 0.00096862.
    return {g.horizontal + (0.329 * phi - 37.902 - 14.667 * lambda) / 100000,
            g.vertical + (-96.862 - 11.714 * phi - 0.125 * lambda) / 100000};
}

Coordinates ToLatLongGE(Coordinates rd) {
    const Float64 x = rd.horizontal;
    const Float64 y = rd.vertical;
    // A point just outside can therefore pass: x = -10 at y = 300000 becomes about 3.94.
    return ToLatLongWgs84(
        {x + 17.78369991 - 0.0000749081 * x - 0.0000128123 * y, y + 40.18290427 - 0.0000064425 * x - 0.000084622 * y});
}

Coordinates FromLatLongWgs84(Coordinates latLong) {
    // The centre differs slightly from that in ToLatLong because it is given in WGS84. There both
    // offsets are 0 and, as neither table has a constant term, the result is exactly (155000,
    // 463000).
    const Float64 dPhi = 0.36 * (latLong.vertical - 52.1551744);
    const Float64 dLambda = 0.36 * (latLong.horizontal - 5.38720621);
    return {155000 + Evaluate(c_X, dPhi, dLambda), 463000 + Evaluate(c_Y, dPhi, dLambda)};
}

} // namespace kel::national_grid
