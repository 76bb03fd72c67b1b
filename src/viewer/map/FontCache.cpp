#include "viewer/map/FontCache.h"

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

} // namespace kel
