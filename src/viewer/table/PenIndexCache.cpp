#include "viewer/table/PenIndexCache.h"

#include "viewer/themes/Palette.h"

#include <QColor>

namespace kel {
namespace {

constexpr Float64 c_Undefined = -9999.0;
constexpr UInt32 c_NoColor = 0xFFFFFFFF;
/// Pen type, end-cap and join bits.
constexpr Int16 c_PenStyleBits = 0x3307;

/// The key of one set of pen values; the null key where one of them is undefined.
PenKey KeyOf(Float64 w, Float64 v, UInt32 color, Int32 style, Float64 s1, Float64 s2) {
    if (color == c_NoColor || style == Int32(c_Undefined) || w == c_Undefined || v == c_Undefined)
        return c_NullPen;
    return {Int32(w * s2 + v * s1), color, Int16(style & c_PenStyleBits)};
}

/// The end-cap bits of a pen style: 0x000 round, 0x100 square, 0x200 flat.
Qt::PenCapStyle CapStyleOf(Int16 style) {
    switch (style & c_PenEndCapBits) {
    case c_PenEndCapSquare: return Qt::SquareCap;
    case c_PenEndCapFlat: return Qt::FlatCap;
    default: return Qt::RoundCap;
    }
}

/// The join bits of a pen style: 0x0000 round, 0x1000 bevel, 0x2000 mitre.
Qt::PenJoinStyle JoinStyleOf(Int16 style) {
    switch (style & c_PenJoinBits) {
    case c_PenJoinBevel: return Qt::BevelJoin;
    case c_PenJoinMiter: return Qt::MiterJoin;
    default: return Qt::RoundJoin;
    }
}

} // namespace

PenKey PenIndexCache::KeyAt(SizeT i, Float64 s1, Float64 s2) const {
    const PenThemes& t = m_Themes;
    const Float64 w = t.width ? t.width(i) : t.defaultWidth;
    const Float64 v = t.worldWidth ? t.worldWidth(i) : t.defaultWorldWidth;
    UInt32 color = t.defaultColor;
    if (t.color)
        color = t.color(i).value_or(GetDefaultColor(c_NoClassColorIndex));
    const Int32 style = t.style ? t.style(i) : t.defaultStyle;
    return KeyOf(w, v, color, style, s1, s2);
}

void PenIndexCache::Update(Float64 s1, Float64 s2) {
    if (s1 == m_S1 && s2 == m_S2)
        return;
    m_S1 = s1;
    m_S2 = s2;
    const PenThemes& t = m_Themes;
    if (t.count == 0 || !t.HasGetters()) {
        // The getters are not asked: without elements they have nothing to answer.
        const PenKey key = KeyOf(t.defaultWidth, t.defaultWorldWidth, t.defaultColor, t.defaultStyle, s1, s2);
        m_Cache.Assign(1, [&](SizeT) { return key; });
        return;
    }
    // Per class one key per class and, last, the null key of features of no class.
    const bool perClass = t.PerClass();
    const SizeT n = perClass ? t.nrClasses + 1 : t.count;
    m_Cache.Assign(n, [&](SizeT i) { return perClass && i == t.nrClasses ? c_NullPen : KeyAt(i, s1, s2); });
}

UInt32 PenIndexCache::PenIndex(SizeT feature) const {
    if (m_Cache.NrElements() <= 1)
        return 0;
    if (!m_Themes.PerClass())
        return m_Cache.IndexOf(feature);
    const Int32 c = m_Themes.classOf(feature);
    return m_Cache.IndexOf(c >= 0 && SizeT(c) < m_Themes.nrClasses ? SizeT(c) : m_Themes.nrClasses);
}

std::vector<QPen> CreatePens(const std::vector<PenKey>& keys) {
    std::vector<QPen> pens;
    pens.reserve(keys.size());
    for (const PenKey& k : keys)
        pens.push_back(CreatePen(k));
    return pens;
}

QPen CreatePen(const PenKey& k) {
    const QColor color = QColor::fromRgb(ToArgb(k.color));
    const Int16 kind = Int16(k.style & c_PenKindBits);
    QPen pen(color, std::max(k.width, 0));
    const bool cosmetic = k.width <= 1 && kind != c_PenStyleUser;
    pen.setCosmetic(cosmetic);
    if (!cosmetic) {
        // A wide pen ends and turns as its style says: round unless the end-cap or join bits ask otherwise.
        pen.setCapStyle(CapStyleOf(k.style));
        pen.setJoinStyle(JoinStyleOf(k.style));
    }
    switch (kind) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case c_PenStyleNull: pen.setStyle(Qt::NoPen); break;
    case c_PenStyleUser:
        // One dash of twice the width, as long a gap; Qt measures the pattern in pen widths.
        pen.setDashPattern({2.0, 2.0});
        break;
    default: pen.setStyle(Qt::SolidLine);
    }
    return pen;
}

} // namespace kel
