// The pens of lines that may vary per feature or per class: one pen per distinct (width, colour, style), and per
// feature or class the index of its pen.
#pragma once

#include "viewer/table/KeyIndexCache.h"

#include <QPen>

#include <functional>
#include <optional>

namespace kel {

struct PenKey {
    Int32 width = 0;  ///< device pixels
    UInt32 color = 0; ///< 0x00BBGGRR
    Int16 style = 0;  ///< 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 7 user dashes; with end-cap
                      ///< and join bits
    friend bool operator==(const PenKey&, const PenKey&) = default;
};
inline constexpr Int16 c_PenStyleNull = 5;
inline constexpr Int16 c_PenStyleUser = 7;
/// The bits of a style that give the kind of line, below those of its ends and corners.
inline constexpr Int16 c_PenKindBits = 0x000F;
/// The bits of a style that shape the ends and corners of a wide pen; both are round where they are 0.
inline constexpr Int16 c_PenEndCapBits = 0x0300, c_PenEndCapSquare = 0x0100, c_PenEndCapFlat = 0x0200;
inline constexpr Int16 c_PenJoinBits = 0x3000, c_PenJoinBevel = 0x1000, c_PenJoinMiter = 0x2000;
inline constexpr PenKey c_NullPen{0, 0, c_PenStyleNull};

struct PenKeyHash {
    std::size_t operator()(const PenKey& k) const {
        return std::hash<UInt64>()((UInt64(UInt32(k.width)) << 32 | k.color) * 31 + UInt16(k.style));
    }
};

/// The values of the four pen themes at a feature or class. A getter left empty stands for no theme, and then
/// the default applies. Undefined values: width or world width -9999, colour nullopt for an undefined class,
/// style -9999.
struct PenThemes {
    std::function<Float64(SizeT)> width, worldWidth;
    std::function<std::optional<UInt32>(SizeT)> color;
    std::function<Int32(SizeT)> style;
    Float64 defaultWidth = 1, defaultWorldWidth = 1; ///< so that lines thicken when zooming in
    UInt32 defaultColor = 0x80;
    Int16 defaultStyle = 0;
    SizeT count = 0; ///< features
    /// When every theme that varies goes through one classification of fewer classes than there are features: the
    /// class of each feature (negative for none) and the number of classes. The getters above then take a class,
    /// and features of no class draw nothing. Otherwise the getters take a feature.
    std::function<Int32(SizeT)> classOf;
    SizeT nrClasses = 0;

    bool HasGetters() const { return width || worldWidth || color || style; }
    bool PerClass() const { return bool(classOf); }
};

class PenIndexCache {
public:
    explicit PenIndexCache(PenThemes themes) : m_Themes(std::move(themes)) {}

    /// Brings keys and indices up to date for the scale pair: the pen width is width x s2 + world width x s1.
    /// Nothing happens for the pair of the last call.
    void Update(Float64 s1, Float64 s2);
    SizeT NrPens() const { return m_Cache.NrKeys(); }
    const std::vector<PenKey>& Keys() const { return m_Cache.Keys(); }
    /// The pen of a feature: per class that of its class (the null pen for a feature of no class), else its own.
    UInt32 PenIndex(SizeT feature) const;
    /// The key of one feature, or of one class per class, from the themes.
    PenKey KeyAt(SizeT i, Float64 s1, Float64 s2) const;

private:
    PenThemes m_Themes;
    Float64 m_S1 = -1, m_S2 = -1;
    KeyIndexCache<PenKey, PenKeyHash> m_Cache;
};

/// The pens of one drawing pass, one per distinct key, in key order.
std::vector<QPen> CreatePens(const std::vector<PenKey>& keys);
/// The pen of one key.
QPen CreatePen(const PenKey& key);

} // namespace kel
