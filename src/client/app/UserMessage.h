// Plain messages to the user, and lines for the event log. Tests replace the message box by a recorder.
#pragma once

#include <QString>

#include <functional>

namespace kel {

/// Shows the text in a plain message box, unless the client is stopping.
void ShowUserMessage(const QString& text);

using UserMessageSink = std::function<void(const QString&)>;
/// Replaces the message box; an empty sink restores it. Answers the previous sink.
UserMessageSink SetUserMessageSink(UserMessageSink sink);

/// The application's title, which heads the message boxes ("KELClient" unless a project plug-in gives another).
/// It is the client's own: given to Qt as the application's display name, the platform would append it to
/// every window's caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

/// Writes the text to the event log of the main window, when one exists; else it is dropped.
void LogText(const QString& text);
/// The main window's event log takes the lines of LogText while it lives; an empty sink drops them again.
/// Answers the previous sink.
UserMessageSink SetLogTextSink(UserMessageSink sink);

/// Writes "CMD: " and the target to the event log, then lets the desktop open it: a web address as it stands,
/// anything else as a local file after normalising its name. An empty target opens nothing.
void ShellOpen(const QString& target);

} // namespace kel
