// Fonts by face and pixel height, made once on first use.
#pragma once

#include "core/text/SharedStr.h"
#include "viewer/table/KeyIndexCache.h"

#include <QFont>

#include <functional>
#include <optional>
#include <vector>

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

/// One font of texts that may differ per element: its height in device pixels (0: no font, and no text), its face
/// (empty: the application font) and its angle in tenths of a degree counter-clockwise.
struct FontSpec {
    Int32 height = 0;
    SharedStr face;
    UInt16 angle = 0;
    friend bool operator==(const FontSpec& a, const FontSpec& b) {
        return a.height == b.height && a.angle == b.angle && a.face.view() == b.face.view();
    }
};
struct FontSpecHash {
    std::size_t operator()(const FontSpec& k) const {
        return (std::hash<std::string_view>()(k.face.view()) * 31 + std::size_t(UInt32(k.height))) * 31 + k.angle;
    }
};

/// Taller fonts are made at this height: the text would not fit any view.
inline constexpr Int32 c_MaxFontHeight = 4096;
/// A face name is taken by its first characters only.
inline constexpr int c_MaxFaceNameLength = 31;

/// The values of the four font themes at an element. A getter left empty stands for no theme, and then the
/// default applies; a theme over a parameter sets the default instead. Undefined values: a size, world size or
/// angle of -9999 or NaN, a face that is not defined.
struct FontThemes {
    std::function<Float64(SizeT)> size, worldSize, angle;
    std::function<SharedStr(SizeT)> face;
    Float64 defaultSize = 10, defaultWorldSize = 0, defaultAngle = 0;
    SharedStr defaultFace;
    SizeT count = 0;
    /// When every theme that varies goes through one classification of fewer classes than elements: the class of
    /// each element (negative for none), and the number of classes. The getters above then take a class, and
    /// elements of no class have no font.
    std::function<Int32(SizeT)> classOf;
    SizeT nrClasses = 0;

    bool HasGetters() const { return size || worldSize || angle || face; }
};

/// The fonts of texts per element: one per distinct (height, face, angle), and per element (or per class, when the
/// themes share a classification) the index of its font.
/// Heights are (size + world size x b) x p x c pixels, rounded half up: p points per device pixel, b device pixels
/// per world unit, c the magnification. An element whose size, world size or face is undefined has no font; an
/// undefined angle takes the default one.
class FontSizeCache {
public:
    explicit FontSizeCache(FontThemes themes) : m_Themes(std::move(themes)) {}

    /// Brings fonts and indices up to date; nothing happens for the values of the last call.
    void Update(Float64 p, Float64 b, Float64 c);
    const std::vector<FontSpec>& Specs() const { return m_Cache.Keys(); }
    /// The index of an element's font; 0 when all elements share one.
    UInt32 FontIndex(SizeT element) const;
    /// The font of one element at the given heights scale (p x c) and world factor b.
    FontSpec SpecAt(SizeT i, Float64 b, Float64 pc) const;

private:
    FontThemes m_Themes;
    Float64 m_B = -1, m_C = -1, m_PC = -1;
    KeyIndexCache<FontSpec, FontSpecHash> m_Cache;
};

/// The fonts of one drawing pass, in the order in which they were asked for; none for a height of 0.
std::vector<std::optional<QFont>> CreateFonts(const std::vector<FontSpec>& specs);

} // namespace kel
