/*
 * Turns action texts, clicked URLs and addresses into plain values that tell the caller what to
 * do. The functions keep no state and carry nothing out. RouteLink strips the "kel:" prefix from a
 * link, which leaves a text in the form that ParseViewAction reads.
 */
#include "client/pages/ViewActionText.h"

#include <QFileInfo>
#include <QUrl>

namespace kel {

namespace {

/// Head before the first `sep`, and the text after it (empty without `sep`).
std::pair<QString, QString> SplitAt(const QString& text, QChar sep) {
    const qsizetype at = text.indexOf(sep);
    if (at < 0)
        return {text, QString()};
    return {text.left(at), text.mid(at + 1)};
}

} // namespace

ViewActionText ParseViewAction(const QString& action, bool isAddress) {
    ViewActionText result;
    if (isAddress) {
        result.kind = ViewActionKind::Address;
        result.text = action;
        return result;
    }
    // Only the first ":" splits, so "EXECUTE:a:b" keeps "a:b" as its text.
    auto [command, path] = SplitAt(action, QLatin1Char(':'));
    if (command.compare(QLatin1String("EXECUTE"), Qt::CaseInsensitive) == 0) {
        result.kind = ViewActionKind::Execute;
        result.text = path;
        return result;
    }
    result.path = path;
    if (command.compare(QLatin1String("POPUPTABLE"), Qt::CaseInsensitive) == 0) {
        result.kind = ViewActionKind::PopupTable;
        return result;
    }
    // Done after the first two kinds have returned and on the command alone, so a "#" in an
    // execute text or in a path stays.
    command.replace(QLatin1Char('#'), QLatin1Char('!'));
    auto [name, rest] = SplitAt(command, QLatin1Char('!'));
    if (name.compare(QLatin1String("EDIT"), Qt::CaseInsensitive) == 0) {
        result.kind = ViewActionKind::EditProperty;
        // The rest is not split further: a second "!" belongs to the property name.
        result.text = rest;
        return result;
    }
    // "DP.Info!12!x:a/b" gives the path "a/b", the number 12, the extra "x" and the text "Info".
    auto [number, extra] = SplitAt(rest, QLatin1Char('!'));
    result.extra = extra;
    if (!number.isEmpty()) {
        bool ok = false;
        int value = number.toInt(&ok);
        // A part that is not a number gives 0, whereas an empty part leaves -1.
        result.number = ok ? value : 0;
    }
    if (name.startsWith(QLatin1String("DP."), Qt::CaseInsensitive)) {
        result.kind = ViewActionKind::DetailPage;
        result.text = name.mid(3);
    } else {
        result.kind = ViewActionKind::MenuCommand;
        result.text = name;
    }
    return result;
}

QString LinkText(const QUrl& url) {
    QString text;
    if (!url.scheme().isEmpty())
        text = url.scheme() + QLatin1Char(':');
    // The slashes are written only where the URL has them, so a "kel:" link without them gets
    // none.
    if (url.toString(QUrl::RemoveScheme).startsWith(QLatin1String("//")))
        text += QStringLiteral("//") + url.authority();
    text += url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        text += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    return text;
}

QString LocalFileOfAddress(const QString& address) {
    QUrl url(address);
    if (url.isLocalFile())
        return url.toLocalFile();
    // A plain path has no scheme; a one-letter scheme would be a drive, which this platform has not.
    if (url.scheme().isEmpty() && !address.isEmpty())
        return url.path();
    return QString();
}

LinkRoute RouteLink(const QString& address, bool trustedPage) {
    auto [scheme, rest] = SplitAt(address, QLatin1Char(':'));
    // Without a ":" SplitAt returns the whole text as the head, so the second test keeps a file
    // named "kel" from passing for the scheme.
    if (scheme.compare(QLatin1String("kel"), Qt::CaseInsensitive) == 0 && address.contains(QLatin1Char(':'))) {
        if (!trustedPage)
            return {LinkTarget::Refused, QString()};
        return {LinkTarget::ViewAction, QString(rest).replace(QLatin1String("%20"), QLatin1String(" "))};
    }
    // Refused whatever page the link stands on.
    if (scheme.compare(QLatin1String("about"), Qt::CaseInsensitive) == 0)
        return {LinkTarget::Refused, QString()};
    QString file = LocalFileOfAddress(address);
    if (file.isEmpty())
        return {LinkTarget::External, address};
    // The query of an active page is not part of its file name.
    const qsizetype query = file.indexOf(QLatin1Char('?'));
    QString plain = query < 0 ? file : file.left(query);
    // The ending alone tells an active page from other local files, in any letter case.
    if (plain.endsWith(QLatin1String(".akel"), Qt::CaseInsensitive)) {
        if (!trustedPage)
            return {LinkTarget::Refused, QString()};
        return {LinkTarget::ActivePage, plain};
    }
    return {LinkTarget::LocalPage, plain};
}

} // namespace kel
