// Two sorted lists side by side, the entries moved between them with ">>", ">", "<" and "<<"; the destination
// takes at most a number of entries.
#pragma once

#include <QVariant>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace kel {

class DualListBox : public QWidget {
    Q_OBJECT
public:
    explicit DualListBox(QWidget* parent = nullptr);

    void SetSourceCaption(const QString& caption);
    void SetDestinationCaption(const QString& caption);
    /// Only 1 to 32000 is taken.
    void SetMaxSelection(int max);
    int MaxSelection() const { return m_MaxSelection; }

    void AddSourceItem(const QString& text, const QVariant& object = {});
    /// The texts and objects of the destination, in its order.
    QStringList DestinationTexts() const;
    QList<QVariant> DestinationObjects() const;

    QListWidget* SourceList() const { return m_Source; }
    QListWidget* DestinationList() const { return m_Destination; }
    QPushButton* IncludeAllButton() const { return m_IncludeAll; }
    QPushButton* IncludeButton() const { return m_Include; }
    QPushButton* ExcludeButton() const { return m_Exclude; }
    QPushButton* ExcludeAllButton() const { return m_ExcludeAll; }

signals:
    void selectionChanged();

private:
    void Include();
    void IncludeAll();
    void Exclude();
    void ExcludeAll();
    /// Moves the selected entries (or all) and selects the entry at the place of the first one moved.
    void Move(QListWidget* from, QListWidget* to, bool all);
    void UpdateButtons();

    QLabel* m_SourceLabel = nullptr;
    QLabel* m_DestinationLabel = nullptr;
    QListWidget* m_Source = nullptr;
    QListWidget* m_Destination = nullptr;
    QPushButton *m_IncludeAll = nullptr, *m_Include = nullptr, *m_Exclude = nullptr, *m_ExcludeAll = nullptr;
    int m_MaxSelection = 100;
};

} // namespace kel
