#include "client/app/HintTiming.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace kel {

namespace {

/// The platform's style with the hint pause of the program.
class HintPauseStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return HintPauseMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

/// Shows a widget's own hint for the program's time. Hints that a widget works out per position (the rows of a
/// list, the tabs of a bar) it shows itself, so only widgets with a hint of their own are answered here.
class HintHidePause : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, QRect(),
                           HintHidePauseMs);
        return true;
    }
};

} // namespace

void InstallHintTiming(QApplication& app) {
    const QString name = QStringLiteral("HintHidePause");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    // The proxy takes the style the application has now as its base.
    QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
    auto* hidePause = new HintHidePause(&app);
    hidePause->setObjectName(name);
    app.installEventFilter(hidePause);
}

} // namespace kel
