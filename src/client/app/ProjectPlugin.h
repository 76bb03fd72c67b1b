// The optional project plug-in, a shared library that brands the client: tool bar image, application icon, title
// and caption, about box and splash window. Every entry point is optional; without one the client's own default
// applies. Texts cross as short strings: a length byte and at most 255 characters in a buffer of 256 bytes.
#pragma once

#include <QString>

class QWidget;

namespace kel {

class ProjectPlugin {
public:
    /// Forgets a bound library (without unloading it: what it handed out stays valid) and binds the one at the
    /// path; a library that does not load binds nothing.
    void Load(const QString& path);
    void Unload();
    bool IsBound() const { return m_Handle != nullptr; }

    /// Paths of image files; empty when absent.
    QString MainImage() const;
    QString ApplicationIcon() const;
    QString ApplicationTitle() const;
    QString ApplicationCaption() const;
    /// The plug-in's about box, or a message box with the version text.
    void ShowAboutBox(QWidget* owner, const QString& version, const QString& number, const QString& address) const;
    /// Shows the plug-in's splash window with the application object, or hides it with none.
    void ShowSplashWindow(QWidget* owner, const QString& version, bool show) const;

    /// Short strings.
    static void ToShortString(const QString& text, unsigned char (&buffer)[256]);
    static QString FromShortString(const unsigned char (&buffer)[256]);

private:
    using HandleFunc = const char* (*)();
    using TextFunc = void (*)(unsigned char*);
    using AboutFunc = void (*)(void*, void*, unsigned char*, unsigned char*, unsigned char*);
    using SplashFunc = void (*)(void*, void*, unsigned char*, unsigned char);

    void* m_Handle = nullptr;
    HandleFunc m_MainImage = nullptr;
    HandleFunc m_Icon = nullptr;
    TextFunc m_Title = nullptr;
    TextFunc m_Caption = nullptr;
    AboutFunc m_About = nullptr;
    SplashFunc m_Splash = nullptr;
};

} // namespace kel
