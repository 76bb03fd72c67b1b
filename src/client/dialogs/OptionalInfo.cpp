/*
 * Decides whether a note page or the help page is to be shown, runs it in a modal window and
 * stores the user's wish to hide it. ShowInfo is the way in: it reads the stored flag, turns the
 * kind into an expanded address and builds the window only when nothing speaks against it. The
 * window then routes clicked links itself, back into its browser or out to the desktop.
 */
#include "client/dialogs/OptionalInfo.h"

#include "client/pages/ViewActionText.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kel {

QString OptionalInfo::PageOf(Kind kind, const OptionalInfoEnvironment& environment) {
    switch (kind) {
    case Kind::Disclaimer: return QStringLiteral("%projDir%/Disclaimer.htm");
    case Kind::SourceDescr: return QStringLiteral("%projDir%/SourceDescr.htm");
    case Kind::CopyRight: return QStringLiteral("%projDir%/CopyRight.htm");
    case Kind::Help: return environment.helpFileUrl ? environment.helpFileUrl() : QString();
    }
    return QString();
}

bool OptionalInfo::ShowInfo(Kind kind, bool forced, const OptionalInfoEnvironment& environment, QWidget* parent) {
    if (!environment.configurationLoaded || !environment.configurationLoaded())
        return false;
    // Any value other than 0 counts as hidden; without a keeper the page counts as not hidden.
    int stored = environment.hidden ? environment.hidden(int(kind)) : 0;
    if (stored != 0 && !forced)
        return false;
    QString page = PageOf(kind, environment);
    // No help address set: there is nothing to expand, and a name of nothing would stand for the project's folder.
    if (environment.expand && !page.isEmpty())
        page = environment.expand(page);
    QString file = LocalFileOfAddress(page);
    // Help passes without a file, since its address may be a remote one; Show then offers it as a
    // link.
    if (kind != Kind::Help && !forced && !(QFileInfo(file).isFile()))
        return false;
    OptionalInfo window(page, stored != 0, environment, parent);
    // Only OK stores the box, and only when it changed: with 1 stored and the page forced, the box
    // opens ticked, and unticking it writes 0. Cancel drops the change, yet the answer is still
    // true because the window was shown.
    if (window.exec() == QDialog::Accepted && window.HideBox()->isChecked() != (stored != 0) && environment.setHidden)
        environment.setHidden(int(kind), window.HideBox()->isChecked() ? 1 : 0);
    return true;
}

// The environment is kept by reference and used again on link clicks, so it must outlive the
// window.
OptionalInfo::OptionalInfo(const QString& page, bool hide, const OptionalInfoEnvironment& environment, QWidget* parent)
    : QDialog(parent), m_Environment(environment) {
    setWindowTitle(QStringLiteral("Information"));
    resize(551, 406);
    m_Browser = new QTextBrowser;
    // Keeps the browser from following links by itself; a click only raises anchorClicked, which
    // the handler below routes.
    m_Browser->setOpenLinks(false);
    connect(m_Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        QString link = LinkText(url);
        // A link of a local page opens beside it; anything else in the user's browser, and only on a click.
        LinkRoute route = RouteLink(link, false);
        if (route.target == LinkTarget::LocalPage)
            Show(QFileInfo(route.text).isAbsolute() ? route.text : m_Browser->source().resolved(url).toLocalFile());
        else if (route.target == LinkTarget::External) {
            if (m_Environment.openAddress)
                m_Environment.openAddress(route.text);
            else
                QDesktopServices::openUrl(QUrl(route.text));
        }
    });
    m_Hide = new QCheckBox(tr("Do not show this message in the future"));
    m_Hide->setChecked(hide);
    m_Ok = new QPushButton(tr("&Ok"));
    m_Ok->setDefault(true);
    m_Cancel = new QPushButton(tr("&Cancel"));
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_Hide);
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Browser, 1);
    layout->addLayout(buttons);
    Show(page);
}

void OptionalInfo::Show(const QString& page) {
    QString file = LocalFileOfAddress(page);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        m_Browser->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
        return;
    }
    // Not a local file: the address becomes a link to click, and nothing is fetched here.
    if (file.isEmpty() && !page.isEmpty()) {
        // The escape covers double quotes too, so the address cannot end the HREF attribute early.
        QString escaped = page.toHtmlEscaped();
        m_Browser->setHtml(QStringLiteral("<P><A HREF=\"%1\">%1</A></P>").arg(escaped));
        return;
    }
    m_Browser->setHtml(QStringLiteral("<P>%1</P>").arg((page.isEmpty() ? tr("No page") : page).toHtmlEscaped()));
}

} // namespace kel
