// The text of a view action: what a "kel:" link of a detail page, the viewer or the client asks to do with an item.
// Parsing is free of items and widgets; ViewAction binds the result to an item.
#pragma once

#include <QString>

class QUrl;

namespace kel {

/// What a view action does; the numbers are those the viewer passes.
enum class ViewActionKind {
    Execute = 0,
    PopupTable = 1,
    EditProperty = 2,
    MenuCommand = 3,
    DetailPage = 4,
    Address = 5
};

struct ViewActionText {
    ViewActionKind kind = ViewActionKind::Address;
    /// The execute text, the property name, the page name, the menu path or the address.
    QString text;
    /// The text after a second "!".
    QString extra;
    /// The item path after the first ":", looked up from the context item; empty for the context item itself.
    QString path;
    /// The record number after the first "!", -1 when that part is empty; unused by the other kinds.
    int number = -1;
};

/// Splits an action text by the link grammar: "EXECUTE:<text>", "POPUPTABLE:<path>", "EDIT!<property>[:<path>]",
/// "DP.<page>[!<record>[!<extra>]][:<path>]" and "<menu path>[:<path>]"; "#" stands for "!" in all but the first
/// two. Keywords are matched in any letter case. With `isAddress` the whole text is an address.
ViewActionText ParseViewAction(const QString& action, bool isAddress);

/// Where a followed link goes.
enum class LinkTarget {
    ViewAction, ///< a "kel:" link: the text is dispatched as a view action
    ActivePage, ///< a local ".akel" file: the text is its file path, to be processed by the library
    LocalPage,  ///< a local file: the text is its file path, shown in the detail browser
    External,   ///< any other address: the user's own browser opens the text
    Refused     ///< nothing may happen
};

struct LinkRoute {
    LinkTarget target = LinkTarget::Refused;
    QString text;
};

/// Routes a link that the user clicked in the detail browser. Only a page that the client generated or read from
/// a local file may run view actions and active pages (`trustedPage`); from any other page those links are
/// refused, since an action can evaluate a rule and so start programs. In a "kel:" link every "%20" stands for a
/// blank. An active page is processed only when it is a local file; its query is dropped.
LinkRoute RouteLink(const QString& address, bool trustedPage);

/// The text of a clicked link, every component decoded, so that a "kel:" link reads as it was written even where
/// its "#", "!" or blanks made the browser escape it.
QString LinkText(const QUrl& url);

/// The local file that an address names ("file:" addresses and plain paths), or empty for a remote address.
QString LocalFileOfAddress(const QString& address);

/// Finds the entry of a menu path: the captions separated by "." are matched level by level in upper case, in the
/// path and the menu with every "&" removed; the first equal entry of a level is taken. `captions(menu)` lists a
/// level's captions and `child(menu, i)` gives its i-th entry. Answers the entry, or null when a part does not match.
template <typename Menu, typename Captions, typename Child>
Menu* FindMenuPath(Menu* menu, QString path, Captions&& captions, Child&& child) {
    while (menu) {
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        QString head = (dot < 0 ? path : path.left(dot)).remove(QLatin1Char('&')).toUpper();
        path = dot < 0 ? QString() : path.mid(dot + 1);
        Menu* found = nullptr;
        const auto names = captions(menu);
        for (int i = 0; i < int(names.size()); ++i) {
            if (QString(names[i]).remove(QLatin1Char('&')).toUpper() == head) {
                found = child(menu, i);
                break;
            }
        }
        if (!found || dot < 0)
            return found;
        menu = found;
    }
    return nullptr;
}

} // namespace kel
