// Qt events for the dialog tests: clicks and typing go to the widgets as a user's would.
#pragma once

#include <QApplication>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace kel::test {

/// A press and release of the left button near the left end of the widget, halfway down: on the indicator of a
/// radio button or check box, inside any push button.
inline void ClickOn(QWidget* w) {
    const QPointF p(std::min(8, w->width() / 2), w->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

/// Types the text into the widget, one key per character.
inline void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text)
        PressKey(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

} // namespace kel::test
