// Fonts by face and pixel height, made once on first use.
#pragma once

#include <QFont>

namespace kel {

enum class FontFace { Default, Bold };

/// Font heights of the three sizes of legends and labels: size x 72 / dpi points at 96 dpi.
inline constexpr int c_FontSmall = 12, c_FontMedium = 15, c_FontLarge = 18;

/// The application font with this pixel height; the cache lives from the first call, which needs the
/// application object.
const QFont& GetFont(FontFace face, int pixelHeight);

/// An angle in tenths of a degree as degrees counter-clockwise in [0, 360): a negative angle is taken modulo 3600;
/// an undefined one (-9999, NaN or infinite) gives the default, 0.
double AngleInDegrees(double tenths);

} // namespace kel
