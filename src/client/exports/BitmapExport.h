// "Export Bitmap": one data item as a 256-colour bitmap (tif or bmp) through a classification to 8-bit class
// numbers and a palette, optionally through a base grid.
#pragma once

#include "client/exports/AsciiGridExport.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kel {

class BitmapExport : public QDialog {
    Q_OBJECT
public:
    /// The classifications offered are those of the item, of the configuration's classifications container and
    /// of the active desktop's view data (`viewData`, may be null), in that order.
    BitmapExport(const KEL_TreeItem* item, const KEL_TreeItem* parentContainer, Configuration& config,
                 ClientState& state, ScratchMaker scratch, const KEL_TreeItem* viewData, const QString& caption,
                 QWidget* owner = nullptr);

    const KEL_TreeItem* SelectedBaseGrid() const;
    const KEL_TreeItem* SelectedClassification() const;
    const KEL_TreeItem* SelectedPalette() const;
    /// The unit of the class numbers: the classification's class unit, or the item's values unit, when UInt8.
    const KEL_Unit* BmpValuesUnit() const;

    QLineEdit* FileEdit() const { return m_File; }
    QComboBox* BaseGrid() const { return m_BaseGrid; }
    QComboBox* Classification() const { return m_Classification; }
    QComboBox* Palette() const { return m_Palette; }
    QPushButton* OkButton() const { return m_Ok; }

private:
    void FillPalettes();
    void Export();

    const KEL_TreeItem* m_Item;
    const KEL_TreeItem* m_ParentContainer;
    Configuration& m_Config;
    ClientState& m_State;
    ScratchMaker m_Scratch;
    const KEL_TreeItem* m_ViewData; ///< where the views keep their own items, such as their counts; may be null
    QLineEdit* m_File;
    QComboBox* m_BaseGrid;
    QComboBox* m_Classification;
    QComboBox* m_Palette;
    QPushButton* m_Ok;
};

} // namespace kel
