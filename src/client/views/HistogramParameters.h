// The dialog that asks by which classification a histogram counts: none (the values themselves, when their unit
// can be a domain) or one of the item's classifications.
#pragma once

#include "tree/api/DataItems.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <vector>

namespace kel {

class HistogramParameters : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* c_NoClassification = "<DON'T USE CLASSIFICATION>";

    /// containers: further places where classifications are sought (the active desktop's view data); preferred:
    /// the entry selected first when it is offered, else the first entry is.
    HistogramParameters(const KEL_DataItem* item, std::vector<const KEL_TreeItem*> containers,
                        QWidget* parent = nullptr, const KEL_DataItem* preferred = nullptr);

    /// The modal dialog; true on OK, with the chosen classification (null for none).
    static bool Execute(const KEL_DataItem* item, std::vector<const KEL_TreeItem*> containers,
                        const KEL_DataItem*& classification, QWidget* parent = nullptr,
                        const KEL_DataItem* preferred = nullptr);

    QComboBox* List() const { return m_List; }
    const KEL_DataItem* Classification() const { return m_Classification; }

    /// OK: the chosen entry becomes the classification; nothing happens while the list is empty.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Fill();

    const KEL_DataItem* m_Item;
    std::vector<const KEL_TreeItem*> m_Containers;
    const KEL_DataItem* m_Preferred;
    QComboBox* m_List;
    const KEL_DataItem* m_Classification = nullptr;
};

} // namespace kel
