/*
 * Binds functions of a shared library by name and forwards the client's branding requests to them.
 * Load fills the function pointers and each request tests its own, so a library that exports some
 * of the names serves just those. Texts are converted by ToShortString on the way out and by
 * FromShortString on the way back.
 */
#include "client/app/ProjectPlugin.h"

#include "client/app/UserMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

template <typename F>
F Bind(void* handle, const char* name) {
    // A name that the library lacks gives null, which the callers test for. The cast checks
    // nothing: F has to match the exported function.
    return reinterpret_cast<F>(dlsym(handle, name));
}

QString Text(void (*func)(unsigned char*)) {
    if (!func)
        return {};
    // Zeroed, so that a function that writes nothing yields length 0 and thus an empty text.
    unsigned char buffer[256] = {};
    func(buffer);
    return ProjectPlugin::FromShortString(buffer);
}

} // namespace

void ProjectPlugin::Unload() {
    *this = ProjectPlugin();
}

void ProjectPlugin::Load(const QString& path) {
    // Comes first, so that a failed load leaves no pointers of the earlier library bound.
    Unload();
    void* handle = path.isEmpty() ? nullptr : dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    m_Handle = handle;
    m_MainImage = Bind<HandleFunc>(handle, "GetMainImageHandle");
    m_Icon = Bind<HandleFunc>(handle, "GetApplicationIconHandle");
    m_Title = Bind<TextFunc>(handle, "GetApplicationTitle");
    m_Caption = Bind<TextFunc>(handle, "GetApplicationCaption");
    m_About = Bind<AboutFunc>(handle, "DisplayAboutBox");
    m_Splash = Bind<SplashFunc>(handle, "DisplayOrHideSplashWindow");
}

QString ProjectPlugin::MainImage() const {
    const char* path = m_MainImage ? m_MainImage() : nullptr;
    return path ? QString::fromUtf8(path) : QString();
}

QString ProjectPlugin::ApplicationIcon() const {
    const char* path = m_Icon ? m_Icon() : nullptr;
    return path ? QString::fromUtf8(path) : QString();
}

QString ProjectPlugin::ApplicationTitle() const {
    return Text(m_Title);
}

QString ProjectPlugin::ApplicationCaption() const {
    return Text(m_Caption);
}

void ProjectPlugin::ToShortString(const QString& text, unsigned char (&buffer)[256]) {
    // Cut after encoding, because the length byte counts bytes: 300 ASCII letters become length
    // 255 and 255 letters. Bytes past the length stay unwritten.
    QByteArray bytes = text.toUtf8().left(255);
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.constData(), size_t(bytes.size()));
}

QString ProjectPlugin::FromShortString(const unsigned char (&buffer)[256]) {
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

void ProjectPlugin::ShowAboutBox(QWidget* owner, const QString& version, const QString& number,
                                 const QString& address) const {
    if (!m_About) {
        QMessageBox::information(owner, ApplicationTitle(), version);
        return;
    }
    unsigned char v[256], n[256], a[256];
    ToShortString(version, v);
    ToShortString(number, n);
    ToShortString(address, a);
    m_About(owner, owner ? owner->window() : nullptr, v, n, a);
}

void ProjectPlugin::ShowSplashWindow(QWidget* owner, const QString& version, bool show) const {
    if (!m_Splash)
        return;
    unsigned char v[256];
    ToShortString(version, v);
    // Only showing hands over the application object; hiding passes none, and no owner from the caller.
    m_Splash(owner, show ? qApp : nullptr, v, show ? 1 : 0);
}

} // namespace kel
