// The rules for every window inside the main window, kept by the main window's MDI area: the first window opens
// maximised, each is deleted when closed, and a window in the normal state that is moved stays inside the area.
#pragma once

#include <QObject>
#include <QRect>

class QMdiArea;
class QMdiSubWindow;
class QToolBar;

namespace kel {

/// Clamps one coordinate with its size into [low, high]: the size shrinks to the range, then the position moves
/// inside it.
void ClampSpan(int& position, int& size, int low, int high);
/// The rectangle kept inside the area, where vertically the range starts 23 pixels above the area.
QRect ClampToArea(QRect rect, const QRect& area);

/// A window in the area whose tools stand on the main window's tool bar while it is the active one, and nowhere
/// inside the window itself.
class MdiChildTools {
public:
    virtual QToolBar* ChildToolBar() const = 0;
    /// Asked by the main window before it closes, without closing the window: false keeps the program open.
    virtual bool CloseQuery() { return true; }

protected:
    ~MdiChildTools() = default;
};

/// The tools of the widget in the sub-window, when it has tools of its own; null otherwise.
QToolBar* ChildToolBarOf(const QMdiSubWindow* window);

/// Watches the sub-windows of an MDI area.
class MdiChildKeeper : public QObject {
    Q_OBJECT
public:
    explicit MdiChildKeeper(QMdiArea* area);

    /// Adds a window to the area: maximised when it is the only one, deleted when closed; then shows it.
    static void Show(QMdiArea* area, QMdiSubWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepInside(QMdiSubWindow* window);

    QMdiArea* m_Area;
    /// Kept from the start: while the area is destroyed it is no scroll area any more and cannot be asked.
    QObject* m_Viewport;
    bool m_Clamping = false;
};

} // namespace kel
