#include "viewer/themes/Palette.h"

#include "storage/api/BmpColors.h"

namespace kel {
namespace {

UInt8 Channel(StoredColor c, int shift) {
    return UInt8((c >> shift) & 0xFF);
}

} // namespace

StoredColor GetDefaultColor(UInt32 index) {
    // One table for every default colour: the one that the bitmap storage keeps and in which the user sets the
    // colours of no data and of the ends of ramps. Palettes that the program makes and the images that the
    // storage writes without a palette of their own thus agree.
    if (index != c_RampStart && index != c_RampEnd)
        index %= 256;
    return STO_Bmp_GetDefaultColor(index) & 0x00FFFFFF;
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
