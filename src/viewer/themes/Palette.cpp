#include "viewer/themes/Palette.h"

#include "storage/api/BmpColors.h"

#include <array>

namespace kel {
namespace {

/// Sixteen well separated base colours, varied in brightness over the sixteen rows of the table.
constexpr std::array<StoredColor, 16> c_Base{{
    MakeStoredColor(0, 0, 0),
    MakeStoredColor(128, 0, 0),
    MakeStoredColor(0, 128, 0),
    MakeStoredColor(128, 128, 0),
    MakeStoredColor(0, 0, 128),
    MakeStoredColor(128, 0, 128),
    MakeStoredColor(0, 128, 128),
    MakeStoredColor(192, 192, 192),
    MakeStoredColor(128, 128, 128),
    MakeStoredColor(255, 0, 0),
    MakeStoredColor(0, 255, 0),
    MakeStoredColor(255, 255, 0),
    MakeStoredColor(0, 0, 255),
    MakeStoredColor(255, 0, 255),
    MakeStoredColor(0, 255, 255),
    MakeStoredColor(255, 255, 255),
}};

UInt8 Channel(StoredColor c, int shift) {
    return UInt8((c >> shift) & 0xFF);
}

} // namespace

StoredColor GetDefaultColor(UInt32 index) {
    // The colours of no data and of the ends of ramps are those that the bitmap storage keeps and the user sets.
    if (index == c_RampStart || index == c_RampEnd)
        return STO_Bmp_GetDefaultColor(index) & 0x00FFFFFF;
    index %= 256;
    if (index == c_NoClassColorIndex)
        return STO_Bmp_GetDefaultColor(c_NoClassColorIndex) & 0x00FFFFFF;
    StoredColor base = c_Base[index % 16];
    UInt32 shade = index / 16; // 0 .. 15: rows towards white
    auto mix = [&](int shift) { return UInt8(Channel(base, shift) + (255 - Channel(base, shift)) * shade / 20); };
    return MakeStoredColor(mix(0), mix(8), mix(16));
}

StoredColor GetSelectionColor() {
    return STO_Bmp_GetDefaultColor(1) & 0x00FFFFFF;
}

StoredColor GetBackgroundColor() {
    return STO_Bmp_GetDefaultColor(256) & 0x00FFFFFF;
}

std::vector<StoredColor> CreateDefaultPalette(UInt32 n, bool ramp) {
    std::vector<StoredColor> colors(n);
    const StoredColor c1 = GetDefaultColor(c_RampStart);
    const StoredColor c2 = GetDefaultColor(c_RampEnd);
    for (UInt32 i = 0; i < n; ++i) {
        if (!ramp) {
            colors[i] = GetDefaultColor(i % 256);
            continue;
        }
        StoredColor c = 0;
        for (int shift : {16, 8, 0})
            c |= ((UInt32(n - i) * Channel(c1, shift) + UInt32(i) * Channel(c2, shift)) / n) << shift;
        colors[i] = c;
    }
    return colors;
}

} // namespace kel
