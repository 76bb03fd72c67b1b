/*
 * Keeps the text in the action itself, so that a label made later starts with the current text.
 */
#include "client/views/CoordinateAction.h"

#include <QLabel>

namespace kel {
namespace {
constexpr int c_MinimumWidth = 160;
} // namespace

CoordinateAction::CoordinateAction(QObject* parent) : QWidgetAction(parent) {
    setObjectName(QStringLiteral("lblCoord"));
}

void CoordinateAction::SetText(const QString& text) {
    m_Text = text;
    // Reaches the labels that createWidget has made and that still exist; with none, the text just
    // waits in m_Text.
    for (QWidget* widget : createdWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
}

QWidget* CoordinateAction::createWidget(QWidget* parent) {
    auto* label = new QLabel(m_Text, parent);
    label->setObjectName(QStringLiteral("lblCoord"));
    label->setMinimumWidth(c_MinimumWidth);
    label->setContentsMargins(8, 0, 4, 0);
    return label;
}

} // namespace kel
