// The questions and notices of the editors, wizards and export dialogs: message boxes, which tests answer.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace kel {

/// Answers a question (the buttons as QMessageBox::StandardButtons) with the button chosen.
using QuestionHandler = std::function<int(const QString& text, int buttons)>;
/// Replaces the handler; an empty one brings the message boxes back. Answers the previous handler.
QuestionHandler SetQuestionHandler(QuestionHandler handler);

/// How a question looks: a warning, or an information box.
enum class QuestionLook { Warning, Information };

/// Asks with the buttons in a box of the look; answers the button chosen.
int AskQuestion(QWidget* parent, const QString& text, int buttons, QuestionLook look = QuestionLook::Warning);
/// An error box with OK.
void ShowNotice(QWidget* parent, const QString& text);

} // namespace kel
