/*
 * Lays out checkable tool buttons in a grid whose number of columns follows the width, while a
 * button group keeps one of them down. A tab's index is its id in the group and its place in both
 * vectors, so the three must grow together. The size hints, the height for a width and the placing
 * all start from one cell size, the largest hint among the buttons.
 */
#include "client/pages/PageTabs.h"

#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace kel {

namespace {
constexpr int Spacing = 2;
}

PageTabs::PageTabs(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_Group.setExclusive(true);
    // The group reports the button that goes up as well as the one that goes down; passing on the
    // latter alone gives one signal per switch.
    connect(&m_Group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit currentChanged(id);
    });
}

int PageTabs::addTab(const QString& text, const QVariant& data) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    const int index = count();
    m_Group.addButton(button, index);
    m_Buttons.push_back(button);
    m_Data.push_back(data);
    if (index == 0) {
        // The group is silenced so that the first tab becomes current without currentChanged; a
        // caller reads currentIndex for it.
        const QSignalBlocker block(&m_Group);
        button->setChecked(true);
    }
    PlaceButtons();
    updateGeometry();
    return index;
}

QString PageTabs::tabText(int index) const {
    return Button(index) ? Button(index)->text() : QString();
}

QVariant PageTabs::tabData(int index) const {
    return index >= 0 && index < count() ? m_Data[std::size_t(index)] : QVariant();
}

int PageTabs::currentIndex() const {
    // The group answers -1 while there are no tabs.
    return m_Group.checkedId();
}

void PageTabs::setCurrentIndex(int index) {
    if (QToolButton* button = Button(index))
        button->setChecked(true);
}

QToolButton* PageTabs::Button(int index) const {
    return index >= 0 && index < count() ? m_Buttons[std::size_t(index)] : nullptr;
}

QSize PageTabs::CellSize() const {
    QSize cell(0, 0);
    for (const QToolButton* b : m_Buttons)
        cell = cell.expandedTo(b->sizeHint());
    return cell;
}

int PageTabs::ColumnsFor(int width) const {
    const int cellWidth = CellSize().width() + Spacing;
    // A row of n cells has n - 1 gaps, so one gap is added to the width before dividing: width 100
    // with cells of 32 gives 102 / 34 = 3 columns.
    return std::clamp(cellWidth > 0 ? (width + Spacing) / cellWidth : 1, 1, std::max(1, count()));
}

int PageTabs::heightForWidth(int width) const {
    if (m_Buttons.empty())
        return 0;
    const int columns = ColumnsFor(width);
    // Rounds up: 7 tabs in 3 columns take (7 + 2) / 3 = 3 rows.
    const int rows = (count() + columns - 1) / columns;
    return rows * CellSize().height() + (rows - 1) * Spacing;
}

QSize PageTabs::sizeHint() const {
    const QSize cell = CellSize();
    // The preferred width puts all tabs on one line; without tabs the sum is -2, which the return
    // raises to 0.
    const int width = count() * (cell.width() + Spacing) - Spacing;
    return {std::max(0, width), heightForWidth(width)};
}

QSize PageTabs::minimumSizeHint() const {
    const QSize cell = CellSize();
    return {cell.width(), heightForWidth(cell.width())};
}

void PageTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceButtons();
    // The new width may need another number of rows; the layout is asked again only if the height
    // does not fit yet.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void PageTabs::PlaceButtons() {
    const QSize cell = CellSize();
    const int columns = ColumnsFor(width());
    // The columns share the width, so that the buttons line up under each other.
    const int cellWidth = std::max(cell.width(), (width() - (columns - 1) * Spacing) / columns);
    for (int i = 0; i < count(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_Buttons[std::size_t(i)]->setGeometry(column * (cellWidth + Spacing), row * (cell.height() + Spacing),
                                               cellWidth, cell.height());
    }
}

} // namespace kel
