// Colours as the system stores them (0x00BBGGRR) and the default palettes of classes.
#pragma once

#include "core/values/Shapes.h"

#include <vector>

namespace kel {

/// A stored colour: red in the low byte, blue in the third.
using StoredColor = UInt32;

constexpr UInt32 ToArgb(StoredColor c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr StoredColor FromArgb(UInt32 argb) {
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}
constexpr StoredColor MakeStoredColor(UInt8 r, UInt8 g, UInt8 b) {
    return UInt32(r) | (UInt32(g) << 8) | (UInt32(b) << 16);
}

/// The colour value that stands for none: a symbol or fill of this colour is left out.
inline constexpr StoredColor c_TransparentColor = 0xFFFFFFFF;

/// Entries 0 to 255 of the default colour table that the bitmap storage keeps (an index above 255 is taken
/// modulo 256), and 257 and 258 as the ends of colour ramps.
StoredColor GetDefaultColor(UInt32 index);
inline constexpr UInt32 c_NoClassColorIndex = 255;
inline constexpr UInt32 c_RampStart = 257;
inline constexpr UInt32 c_RampEnd = 258;

/// The colour of selected features: entry 1 of the colours that the bitmap storage keeps.
StoredColor GetSelectionColor();
/// The background of views: entry 256 of those colours.
StoredColor GetBackgroundColor();

/// n colours: without ramp entry i of the default table (modulo 256); with ramp the channels go from the start
/// colour in n equal steps towards the end colour, the last one step short of it.
std::vector<StoredColor> CreateDefaultPalette(UInt32 n, bool ramp);

} // namespace kel
