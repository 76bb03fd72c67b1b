/*
 * Builds a small modal dialog around one combo box and turns the picked text back into a data
 * item. Execute runs it: showing the dialog fills the list from item::ClassificationChoices, and
 * OK looks the chosen full name up from the root of the item's tree. The entries carry only their
 * text, so a name has to lead back to the item it came from.
 */
#include "client/views/HistogramParameters.h"

#include "client/desktops/ItemText.h"
#include "client/views/ItemKinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

HistogramParameters::HistogramParameters(const KEL_DataItem* item, std::vector<const KEL_TreeItem*> containers,
                                         QWidget* parent, const KEL_DataItem* preferred)
    : QDialog(parent), m_Item(item), m_Containers(std::move(containers)), m_Preferred(preferred),
      m_List(new QComboBox(this)) {
    setWindowTitle("Histogram parameters");
    m_List->setObjectName("cbxClassification");
    m_List->setMinimumWidth(320);
    m_List->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* label = new QLabel("Classificatie:", this);
    label->setBuddy(m_List);
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_List, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The dialog keeps to its size hint: the combo box adjusts to its contents, so the dialog
    // widens with the entries that showEvent fills in.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool HistogramParameters::Execute(const KEL_DataItem* item, std::vector<const KEL_TreeItem*> containers,
                                  const KEL_DataItem*& classification, QWidget* parent, const KEL_DataItem* preferred) {
    HistogramParameters dialog(item, std::move(containers), parent, preferred);
    // On Cancel the caller's classification keeps the value it had, so the result has to be tested
    // before it is used.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    classification = dialog.Classification();
    return true;
}

void HistogramParameters::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Fill();
}

void HistogramParameters::Fill() {
    m_List->clear();
    // Only classes whose elements the counts can be made for: the item's own values, or a classification's classes.
    for (const item::ItemChoice& choice :
         item::ClassificationChoices(m_Item, std::nullopt, m_Containers, c_NoClassification)) {
        const KEL_Unit* classes = choice.item ? KEL_DataItem_GetDomainUnit(item::AsDataItem(choice.item))
                                              : KEL_DataItem_GetValuesUnit(m_Item);
        // Without a class type, ClassificationChoices asks only for units that can be a domain;
        // the counts need more. Classes of type Int32 stop here even when CanBeDomain accepts
        // them.
        if (item::CanCountPerElement(classes))
            m_List->addItem(QString::fromStdString(choice.text));
    }
    if (m_List->count() == 0) {
        const KEL_Unit* values = KEL_DataItem_GetValuesUnit(m_Item);
        QMessageBox::critical(this, windowTitle(),
                              QString("Internal Error; no appropiate classification found for valueUnit ") +
                                  QString::fromStdString(item::Name(item::AsItem(values))));
        // The dialog stays open with an empty list: accept then does nothing, and the user can
        // only leave it without a choice.
        return;
    }
    // Classes that the palette editor derived for the item come before those derived for other values of the
    // same type, which the list also offers.
    const int preferred =
        m_Preferred ? m_List->findText(QString::fromStdString(item::FullName(item::AsItem(m_Preferred)))) : -1;
    // findText gives -1 for a text that is not in the list, which becomes 0, the first entry; a
    // preferred classification found at 2 is selected at 2.
    m_List->setCurrentIndex(std::max(preferred, 0));
}

void HistogramParameters::accept() {
    if (m_List->count() == 0)
        return;
    m_Classification = nullptr;
    const QString chosen = m_List->currentText();
    if (chosen != c_NoClassification) {
        const KEL_TreeItem* root = KEL_TreeItem_GetRoot(item::AsItem(m_Item));
        // A name that does not lead to a data item keeps the dialog open, with no classification
        // set.
        m_Classification = item::AsDataItem(KEL_TreeItem_GetItem(root, chosen.toUtf8().constData(), nullptr));
        if (!m_Classification)
            return;
    }
    QDialog::accept();
}

} // namespace kel
