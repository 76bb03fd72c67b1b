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

/// A warning with the buttons; answers the button chosen.
int AskQuestion(QWidget* parent, const QString& text, int buttons);
/// An error box with OK.
void ShowNotice(QWidget* parent, const QString& text);

} // namespace kel
