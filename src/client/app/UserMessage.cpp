#include "client/app/UserMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace kel {

namespace {
UserMessageSink s_Sink;
}

void ShowUserMessage(const QString& text) {
    if (s_Sink) {
        s_Sink(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

UserMessageSink SetUserMessageSink(UserMessageSink sink) {
    return std::exchange(s_Sink, std::move(sink));
}

} // namespace kel
