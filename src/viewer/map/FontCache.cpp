#include "viewer/map/FontCache.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>

#include <map>

namespace kel {

const QFont& GetFont(FontFace face, int pixelHeight) {
    static std::map<std::pair<FontFace, int>, QFont> cache;
    auto [it, added] = cache.try_emplace({face, pixelHeight});
    if (added) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixelHeight);
        font.setBold(face == FontFace::Bold);
        it->second = font;
    }
    return it->second;
}

double AngleInDegrees(double tenths) {
    if (!std::isfinite(tenths) || tenths == -9999)
        return 0;
    const double wrapped = std::fmod(tenths, 3600.0);
    return (wrapped < 0 ? wrapped + 3600 : wrapped) / 10;
}

namespace {
constexpr Float64 c_Undefined = -9999;
bool IsUndefined(Float64 v) {
    return v == c_Undefined || !std::isfinite(v);
}
} // namespace

FontSpec FontSizeCache::SpecAt(SizeT i, Float64 b, Float64 pc) const {
    const FontThemes& t = m_Themes;
    const Float64 size = t.size ? t.size(i) : t.defaultSize;
    const Float64 worldSize = t.worldSize ? t.worldSize(i) : t.defaultWorldSize;
    const SharedStr face = t.face ? t.face(i) : t.defaultFace;
    if (IsUndefined(size) || IsUndefined(worldSize) || !face.IsDefined())
        return {};
    const Float64 h = std::floor((size + worldSize * b) * pc + 0.5);
    // Heights below a pixel give no font; taller ones than any view shows are drawn at the largest height.
    if (!(h >= 1))
        return {};
    Float64 angle = t.angle ? t.angle(i) : t.defaultAngle;
    if (IsUndefined(angle))
        angle = t.defaultAngle;
    // Whole tenths of a degree, the fraction dropped; a turn and more, or a negative angle, is taken modulo a turn
    // so that it keeps its direction.
    return {Int32(std::min(h, Float64(c_MaxFontHeight))), face, UInt16(std::trunc(AngleInDegrees(angle) * 10))};
}

void FontSizeCache::Update(Float64 p, Float64 b, Float64 c) {
    if (b == m_B && c == m_C && p * c == m_PC)
        return;
    m_B = b;
    m_C = c;
    m_PC = p * c;
    if (m_Themes.count == 0 || !m_Themes.HasGetters()) {
        const FontSpec spec = SpecAt(0, b, m_PC);
        m_Cache.Assign(1, [&](SizeT) -> const FontSpec& { return spec; });
        return;
    }
    if (m_Themes.classOf) {
        // One font per class, and an empty one after them for the elements of no class.
        const SizeT n = m_Themes.nrClasses;
        m_Cache.Assign(n + 1, [&](SizeT k) { return k < n ? SpecAt(k, b, m_PC) : FontSpec{}; });
        return;
    }
    m_Cache.Assign(m_Themes.count, [&](SizeT i) { return SpecAt(i, b, m_PC); });
}

UInt32 FontSizeCache::FontIndex(SizeT element) const {
    if (m_Cache.NrElements() <= 1)
        return 0;
    if (m_Themes.classOf) {
        const Int32 k = m_Themes.classOf(element);
        return m_Cache.IndexOf(k >= 0 && SizeT(k) < m_Themes.nrClasses ? SizeT(k) : m_Themes.nrClasses);
    }
    return element < m_Cache.NrElements() ? m_Cache.IndexOf(element) : 0;
}

std::vector<std::optional<QFont>> CreateFonts(const std::vector<FontSpec>& specs) {
    std::vector<std::optional<QFont>> fonts;
    fonts.reserve(specs.size());
    for (const FontSpec& spec : specs) {
        if (spec.height == 0) {
            fonts.emplace_back();
            continue;
        }
        QFont font = QGuiApplication::font();
        if (!spec.face.view().empty())
            font.setFamily(QString::fromUtf8(spec.face.c_str()).left(c_MaxFaceNameLength));
        font.setPixelSize(spec.height);
        fonts.emplace_back(font);
    }
    return fonts;
}

} // namespace kel
