// Driving widgets in tests: the shared application and session, clicks, keys, and windows that open later.
#pragma once

#include "client/app/ClientTestSupport.h"
#include "client/app/KelSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace kel::test {

/// The application object that all client tests share; it lives until the process ends.
inline QApplication& GuiTestApp() {
    return ClientApp();
}

/// The session of the test program, its failures collected into `errors` until the next test sets its own.
inline KelSession& TestSession(QStringList& errors) {
    KelSession& session = ClientSession();
    session.SetErrorSink([&errors](const QString& text) { errors << text; });
    return session;
}

/// A click of the left button at the point of the widget (its centre by default), as the window system sends it.
inline void Click(QWidget* widget, QPoint point = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton) {
    if (point == QPoint(-1, -1))
        point = widget->rect().center();
    QPointF local(point), global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

/// Presses and releases one key on the widget.
inline void Key(QWidget* widget, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

/// Types the text into the widget, one key per character.
inline void Type(QWidget* widget, const QString& text) {
    for (QChar c : text)
        Key(widget, c.toUpper().unicode(), QString(c));
}

/// Runs the event loop until the condition holds or a few seconds passed; answers the condition.
template <typename Condition>
bool WaitFor(Condition&& condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

/// Runs `act` on the first widget that `find` answers, as soon as it appears (a modal dialog or a popup menu
/// that a click below opens); gives up after a few seconds, so that a missing window fails instead of hanging.
template <typename Find, typename Act>
void WhenOpen(Find find, Act act, int attempts = 500) {
    QTimer::singleShot(10, [find, act, attempts] {
        if (auto* widget = find()) {
            act(widget);
            return;
        }
        if (attempts > 0)
            WhenOpen(find, act, attempts - 1);
        else
            ADD_FAILURE() << "the window did not open";
    });
}

template <typename Dialog>
Dialog* ActiveModal() {
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

template <typename Popup>
Popup* ActivePopup() {
    return qobject_cast<Popup*>(QApplication::activePopupWidget());
}

} // namespace kel::test
