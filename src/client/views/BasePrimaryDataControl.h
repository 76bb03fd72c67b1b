// The view frame: what a view window holds and calls, whatever kind of view fills it. Two kinds derive from it:
// KelControl, which hosts a view of the viewer, and HistogramControl, the client's own bar chart.
#pragma once

#include "client/views/ViewServices.h"

#include "tree/api/Tree.h"

#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include <functional>

namespace kel {

class BasePrimaryDataControl : public QWidget {
    Q_OBJECT
public:
    BasePrimaryDataControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem);
    ~BasePrimaryDataControl() override;

    KEL_TreeItem* ViewItem() const { return m_ViewItem; }
    const QString& ViewCaption() const { return m_Caption; }
    /// Stores a changed caption and tells the window.
    void SetViewCaption(const QString& caption);
    void SetCaptionChanged(std::function<void(const QString&)> onChanged) { m_OnCaptionChanged = std::move(onChanged); }

    /// The tool bar that the main window shows while the window is active; the base's holds no buttons. The frame
    /// owns it, wherever the main window puts it.
    virtual QToolBar* ToolBar();
    /// Called with the view item of a window restored from a desktop.
    virtual bool CheckViewItem(KEL_TreeItem* viewItem) = 0;
    virtual bool AddItem(const KEL_TreeItem* item) = 0;
    virtual bool CanContain(const KEL_TreeItem* item) = 0;
    /// The window closes while a configuration is loaded.
    virtual void BeforeClose() {}
    /// Lets the view write its settings into the view item.
    virtual void StoreDesktopData() {}
    virtual void FocusView() {}

protected:
    ViewServices& Services() const { return m_Services; }
    /// The tool bar, made on first use.
    QToolBar* OwnToolBar();

private:
    ViewServices& m_Services;
    KEL_TreeItem* m_ViewItem;
    QString m_Caption;
    std::function<void(const QString&)> m_OnCaptionChanged;
    QPointer<QToolBar> m_ToolBar;
};

} // namespace kel
