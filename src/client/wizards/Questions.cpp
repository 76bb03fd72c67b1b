/*
 * Routes questions and notices either to message boxes or to one replaceable handler kept in a
 * function-local static, which is created at first use. While a handler is set, no box appears: it
 * gets the text and buttons, and the parent and look go unused.
 */
#include "client/wizards/Questions.h"

namespace kel {

namespace {

QuestionHandler& Handler() {
    static QuestionHandler handler;
    return handler;
}

} // namespace

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

int AskQuestion(QWidget* parent, const QString& text, int buttons, QuestionLook look) {
    if (Handler())
        return Handler()(text, buttons);
    if (look == QuestionLook::Information)
        return QMessageBox::information(parent, QStringLiteral("Information"), text,
                                        QMessageBox::StandardButtons(buttons));
    return QMessageBox::warning(parent, QStringLiteral("Warning"), text, QMessageBox::StandardButtons(buttons));
}

void ShowNotice(QWidget* parent, const QString& text) {
    if (Handler()) {
        Handler()(text, QMessageBox::Ok);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Error"), text);
}

} // namespace kel
