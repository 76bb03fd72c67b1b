#include "viewer/map/FontCache.h"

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

} // namespace kel
