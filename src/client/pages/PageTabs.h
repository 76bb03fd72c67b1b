// The tabs of the detail pages: flat buttons, one of them down, that wrap onto as many lines as the panel's width
// needs, so that every tab shows whole however narrow the panel is.
#pragma once

#include <QButtonGroup>
#include <QVariant>
#include <QWidget>

#include <vector>

class QToolButton;

namespace kel {

class PageTabs : public QWidget {
    Q_OBJECT
public:
    explicit PageTabs(QWidget* parent = nullptr);

    /// Adds a tab at the end; answers its index. The first tab added is the current one.
    int addTab(const QString& text, const QVariant& data);
    int count() const { return int(m_Buttons.size()); }
    QString tabText(int index) const;
    QVariant tabData(int index) const;
    int currentIndex() const;
    /// Makes the tab current; currentChanged follows when it changed.
    void setCurrentIndex(int index);
    QToolButton* Button(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize CellSize() const;
    int ColumnsFor(int width) const;
    void PlaceButtons();

    std::vector<QToolButton*> m_Buttons;
    std::vector<QVariant> m_Data;
    QButtonGroup m_Group;
};

} // namespace kel
