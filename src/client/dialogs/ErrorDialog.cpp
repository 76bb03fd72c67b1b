#include "client/dialogs/ErrorDialog.h"

#include "client/app/ClientState.h"
#include "client/dialogs/ErrorText.h"
#include "core/api/Services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace kel {

namespace {

constexpr int MinWidth = 508, MinHeight = 300;
constexpr int MinClientWidth = 508, MinClientHeight = 144;

ErrorDialogEnvironment& TheEnvironment() {
    static ErrorDialogEnvironment environment;
    return environment;
}

/// Counts the shown error while it lives, also when showing fails.
class ActiveError {
public:
    ActiveError() { Count(+1); }
    ~ActiveError() { Count(-1); }
    ActiveError(const ActiveError&) = delete;
    ActiveError& operator=(const ActiveError&) = delete;

private:
    static void Count(int step) {
        if (TheEnvironment().activeError)
            TheEnvironment().activeError(step);
        else if (ClientState* state = ClientState::Instance())
            step > 0 ? state->IncActiveErrorCount() : state->DecActiveErrorCount();
    }
};

/// An error may come while the program is busy and shows the wait cursor everywhere: the box waits for the user,
/// who sees the arrow over it; the wait cursor is back once it closes.
class ArrowWhileShown {
public:
    ArrowWhileShown() : m_Busy(QApplication::overrideCursor() != nullptr) {
        if (m_Busy)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileShown() {
        if (m_Busy)
            QApplication::restoreOverrideCursor();
    }
    ArrowWhileShown(const ArrowWhileShown&) = delete;
    ArrowWhileShown& operator=(const ArrowWhileShown&) = delete;

private:
    bool m_Busy;
};

/// The command line as the log shows it, arguments with blanks or quotes in double quotes.
QString QuotedCommand(const QStringList& arguments) {
    QStringList quoted;
    for (QString argument : arguments) {
        if (argument.isEmpty() || argument.contains(QLatin1Char(' ')) || argument.contains(QLatin1Char('"')))
            argument =
                QLatin1Char('"') + argument.replace(QLatin1Char('"'), QLatin1String("\"\"\"")) + QLatin1Char('"');
        quoted << argument;
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace

void ErrorDialog::SetEnvironment(ErrorDialogEnvironment environment) {
    TheEnvironment() = std::move(environment);
}

const ErrorDialogEnvironment& ErrorDialog::Environment() {
    return TheEnvironment();
}

ErrorDialog::ErrorDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Error"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(MinClientWidth, MinClientHeight);
    resize(531, 293);

    m_Message = new QPlainTextEdit;
    m_Message->setReadOnly(true);
    // A long line, a path without blanks too, wraps at the edge of the box, so that the whole message shows; a
    // wrapped line stays one line for the double click that opens its source position.
    m_Message->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_Message->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_Message->setFont(mono);
    QPalette palette = m_Message->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_Message->setPalette(palette);
    // The memo shows the lines; CR LF is the stored form of the message.
    m_Message->setPlainText(NormalizeMessage(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    m_Message->viewport()->installEventFilter(this);

    m_Ok = new QPushButton(tr("&OK"));
    m_Ok->setDefault(true);
    m_Ignore = new QPushButton(tr("&Ignore"));
    m_Terminate = new QPushButton(tr("&Terminate"));
    m_Terminate->setToolTip(QStringLiteral("Try to end the "));
    m_Mail = new QPushButton(tr("&Mail"));
    m_Mail->setToolTip(tr("Compose a bug report of this message"));
    // Without an address to send bug reports to there is nothing to compose.
    m_Mail->setEnabled(!MailAddress().isEmpty());
    m_Reopen = new QPushButton(tr("&Reopen"));
    m_Reopen->setToolTip(tr("Load the configuration again"));
    connect(m_Ok, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(m_Ignore, &QPushButton::clicked, this, [this] { done(Ignore); });
    connect(m_Terminate, &QPushButton::clicked, this, &ErrorDialog::Terminate);
    connect(m_Mail, &QPushButton::clicked, this, &ErrorDialog::Mail);
    connect(m_Reopen, &QPushButton::clicked, this, &ErrorDialog::Reopen);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_Ok, m_Ignore, m_Terminate, m_Mail, m_Reopen})
        buttons->addWidget(button);
    m_Status = new QStatusBar;
    m_Status->setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(m_Message, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_Status);
}

ErrorDialog::~ErrorDialog() = default;

void ErrorDialog::SetMemoryError(quint64 size) {
    setWindowTitle(QStringLiteral("Memory Allocation Error: allocation of  %1 bytes failed").arg(size));
    const ErrorDialogEnvironment& env = Environment();
    m_Reopen->setEnabled(env.configurationLoaded && env.configurationLoaded());
    m_Ok->setText(QStringLiteral("Retry"));
    m_Ignore->setText(QStringLiteral("Fail"));
}

int ErrorDialog::ShowError(const QString& text, QWidget* parent) {
    ActiveError active;
    ArrowWhileShown arrow;
    ErrorDialog dialog(text, parent);
    return dialog.exec();
}

int ErrorDialog::ShowMemoryError(quint64 size, const QString& text, QWidget* parent) {
    ActiveError active;
    ArrowWhileShown arrow;
    ErrorDialog dialog(text, parent);
    dialog.SetMemoryError(size);
    return dialog.exec();
}

void ErrorDialog::showEvent(QShowEvent* event) {
    const ErrorDialogEnvironment& env = Environment();
    QSize stored = env.storedSize ? env.storedSize() : QSize();
    resize(qMax(stored.width(), MinWidth), qMax(stored.height(), MinHeight));
    QDialog::showEvent(event);
}

void ErrorDialog::done(int result) {
    const ErrorDialogEnvironment& env = Environment();
    if (env.storeSize)
        env.storeSize(size());
    QDialog::done(result);
}

void ErrorDialog::keyPressEvent(QKeyEvent* event) {
    // Escape answers as OK does when it is released; its press must not close the box first with no answer, which
    // the box of a failed allocation would take for giving up.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ErrorDialog::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_Ok->click();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

bool ErrorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_Message->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTextCursor cursor = m_Message->cursorForPosition(mouse->position().toPoint());
        OpenSourcePosition(cursor.block().text());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ErrorDialog::Terminate() {
    if (QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("This will terminate the application.\r\nAre you sure?"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!Environment().terminate)
        std::exit(EXIT_FAILURE);
    Environment().terminate();
    // The box goes with the program; before the main loop runs, nothing else would close it.
    done(Ok);
}

void ErrorDialog::Reopen() {
    if (Environment().requestReopen)
        Environment().requestReopen();
    else if (ClientState* state = ClientState::Instance())
        state->SetReopenRequest(true);
    m_Ok->click();
}

void ErrorDialog::Mail() {
    QString message = m_Message->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n"));
    SendErrorMail(FirstMailLine(message), message);
}

QString ErrorDialog::MailAddress() {
    const ErrorDialogEnvironment& env = Environment();
    return env.mailAddress ? env.mailAddress() : QString();
}

void ErrorDialog::SendErrorMail(const QString& firstLine, const QString& message) {
    const ErrorDialogEnvironment& env = Environment();
    const QString address = MailAddress();
    if (address.isEmpty())
        return;
    QString mail = BugReportAddress(address, firstLine, message, QString::fromUtf8(KEL_GetVersion()));
    if (env.openAddress)
        env.openAddress(mail);
    else
        QDesktopServices::openUrl(QUrl(mail, QUrl::StrictMode));
}

bool ErrorDialog::OpenSourcePosition(const QString& line) {
    const ErrorDialogEnvironment& env = Environment();
    QString command = env.editorCommand ? env.editorCommand() : QString();
    if (command.size() <= 2)
        return false;
    SourcePosition position = FindSourcePosition(line);
    if (position.file.isEmpty())
        return false;
    QStringList arguments = EditorArguments(command, position, env.expandPlaceholders);
    if (arguments.isEmpty())
        return false;
    if (env.log)
        env.log(QStringLiteral("CMD: ") + QuotedCommand(arguments));
    QString program = arguments.takeFirst();
    if (env.startProgram)
        return env.startProgram(program, arguments);
    return QProcess::startDetached(program, arguments);
}

} // namespace kel
