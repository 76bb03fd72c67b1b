/*
 * Routes user messages and log lines through two replaceable sinks shared by the whole process.
 * Without a sink, a user message goes to a message box while a log line is dropped.
 */
#include "client/app/UserMessage.h"

#include "client/app/ClientState.h"
#include "client/app/FileNames.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace kel {

namespace {
UserMessageSink s_Sink;
UserMessageSink s_LogSink;
// A local static is constructed at the first call, so the title is usable even while other globals
// are being initialised.
QString& Title() {
    static QString title;
    return title;
}
} // namespace

void ShowUserMessage(const QString& text) {
    // A stopping client, for instance one that reopens its configuration, puts no more questions.
    if (const ClientState* state = ClientState::Instance(); state && state->IsStopping())
        return;
    if (s_Sink) {
        s_Sink(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), ApplicationTitle(), text);
}

// The previous sink is handed back so that a caller can put it back later.
UserMessageSink SetUserMessageSink(UserMessageSink sink) {
    return std::exchange(s_Sink, std::move(sink));
}

QString ApplicationTitle() {
    return Title().isEmpty() ? QStringLiteral("KELClient") : Title();
}

void SetApplicationTitle(const QString& title) {
    Title() = title;
}

void LogText(const QString& text) {
    if (s_LogSink)
        s_LogSink(text);
}

UserMessageSink SetLogTextSink(UserMessageSink sink) {
    return std::exchange(s_LogSink, std::move(sink));
}

void ShellOpen(const QString& target) {
    if (target.isEmpty())
        return;
    // Logged before the opening, so the line is written whatever the desktop does with the target.
    LogText(QStringLiteral("CMD: ") + target);
    QDesktopServices::openUrl(IsWebAddress(target) ? QUrl(target) : QUrl::fromLocalFile(NormalizeFileName(target)));
}

} // namespace kel
