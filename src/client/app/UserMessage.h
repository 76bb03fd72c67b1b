// Plain messages to the user. Tests replace the message box by a recorder.
#pragma once

#include <QString>

#include <functional>

namespace kel {

/// Shows the text in a plain message box, unless the client is stopping.
void ShowUserMessage(const QString& text);

using UserMessageSink = std::function<void(const QString&)>;
/// Replaces the message box; an empty sink restores it. Answers the previous sink.
UserMessageSink SetUserMessageSink(UserMessageSink sink);

} // namespace kel
