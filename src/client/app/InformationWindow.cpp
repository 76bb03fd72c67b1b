/*
 * Decides whether an information page is due, shows it in a modal dialog and remembers the user's
 * wish to hide it. ShowInformation drives this: it reads the hide mark from the configuration's
 * config.ini, gets the page's address from InformationPage, runs the window or the replacement
 * dialog, and writes the mark back only after OK.
 */
#include "client/app/InformationWindow.h"

#include "client/app/ClientSettings.h"
#include "client/app/Configuration.h"
#include "client/app/FileNames.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace kel {

namespace {
const QString MessagesSection = QStringLiteral("messages");
QString HideKey(InformationKind kind) {
    // The number of the kind is part of the stored key ("Hide0" for the disclaimer), so
    // renumbering the enum would attach existing marks to other pages.
    return QStringLiteral("Hide%1").arg(int(kind));
}
} // namespace

QString InformationPage(InformationKind kind, const Configuration& config, const ClientSettings& settings) {
    switch (kind) {
    case InformationKind::Disclaimer: return config.Expand(QStringLiteral("%projDir%/Disclaimer.htm"));
    case InformationKind::DataSourceReference: return config.Expand(QStringLiteral("%projDir%/SourceDescr.htm"));
    case InformationKind::CopyrightNotice: return config.Expand(QStringLiteral("%projDir%/CopyRight.htm"));
    case InformationKind::Help: return settings.GetString(SettingText::HelpFileUrl);
    }
    return {};
}

InformationWindow::InformationWindow(const QString& page, bool hidden, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Information"));
    m_Browser = new QTextBrowser;
    // Without this the browser would follow a clicked link itself; the handler below decides
    // instead, and links that are not http or https do nothing.
    m_Browser->setOpenLinks(false);
    // A page elsewhere is shown as a link that the user's browser opens on a click.
    if (IsWebAddress(page))
        m_Browser->setHtml(QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped()));
    else
        m_Browser->setSource(QUrl::fromLocalFile(NormalizeFileName(page)));
    connect(m_Browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    m_Hide = new QCheckBox(QStringLiteral("Do not show this message in the future"));
    m_Hide->setChecked(hidden);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Browser, 1);
    layout->addWidget(m_Hide);
    layout->addWidget(buttons);
    resize(551, 406);
}

bool InformationWindow::HideChecked() const {
    return m_Hide->isChecked();
}

void ShowInformation(InformationKind kind, bool forced, Configuration& config, const ClientSettings& settings,
                     QWidget* parent, const InformationDialog& dialog) {
    const bool stored = config.ConfigIni().Integer(MessagesSection, HideKey(kind), 0) != 0;
    if (stored && !forced)
        return;
    const QString page = InformationPage(kind, config, settings);
    if (page.isEmpty())
        return;
    // A project page without a file is skipped silently, but a forced call still opens the window.
    // The help page is exempt because its address need not be a local file.
    if (kind != InformationKind::Help && !forced && !QFileInfo::exists(NormalizeFileName(page)))
        return;
    // Starts at the stored mark, so a replacement dialog that leaves it alone causes no write.
    bool hide = stored;
    bool ok = false;
    if (dialog)
        ok = dialog(page, hide);
    else {
        InformationWindow window(page, stored, parent);
        ok = window.exec() == QDialog::Accepted;
        hide = window.HideChecked();
    }
    // Cancel discards a changed tick. Unticking the box in a forced window stores "0", after which
    // the page shows unforced again.
    if (ok && hide != stored) {
        config.ConfigIni().SetValue(MessagesSection, HideKey(kind), hide ? QStringLiteral("1") : QStringLiteral("0"));
        config.ConfigIni().Save();
    }
}

} // namespace kel
