// The text that a view writes on its tool bar, such as the world coordinates under the mouse. The tool bar is
// shown in the main window while the view is active, so every tool bar that shows the action gets a label of
// its own, and each label follows the text.
#pragma once

#include <QString>
#include <QWidgetAction>

namespace kel {

class CoordinateAction : public QWidgetAction {
public:
    explicit CoordinateAction(QObject* parent);

    void SetText(const QString& text);
    const QString& Text() const { return m_Text; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QString m_Text;
};

} // namespace kel
