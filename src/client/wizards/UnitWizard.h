// The unit wizard: the modeller picks one of nine kinds of unit, fills in that kind's page, and the wizard
// composes the unit's rule where the unit is derived, test-parses it to learn the unit's value type and
// creates the unit (for two kinds with data items beneath it).
#pragma once

#include "client/app/KelSession.h"
#include "client/wizards/DialogParts.h"
#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace kel {

class ClientState;
class Configuration;
class ErrorWatch;

/// A second Execute on one wizard.
class SecondExecute : public std::logic_error {
public:
    SecondExecute() : std::logic_error("Execute can only be called once per instance.") {}
};

class UnitWizard : public QDialog {
    Q_OBJECT
public:
    /// The kinds in the order of their bits in the allowed-types mask; None is the selection page.
    enum class UnitType { None = 0, Table, Grid, Quantity, Point, Shape, Code, String, Boolean, FocalPointMatrix };
    static constexpr int TypeCount = 9;
    /// The bit of a kind in the allowed-types mask.
    static constexpr uint16_t Bit(UnitType type) { return uint16_t(1u << unsigned(type)); }

    UnitWizard(Configuration& config, ClientState& state, QWidget* owner = nullptr);
    ~UnitWizard() override;

    /// The container of the new unit; also fixes the parse context (its last sub-item, or itself).
    void SetTargetContainer(const KEL_TreeItem* container);
    /// Bit n allows the n-th kind; 0 allows every kind.
    void SetAllowedTypes(uint16_t mask) { m_AllowedTypes = mask; }
    void SetStartType(UnitType type) { m_StartType = type; }
    /// Presets of a table base unit: UInt32, UInt16 or UInt8 (others are ignored) and the element count.
    void SetPresetBaseType(const KEL_ValueClass* type) { m_PresetBaseType = type; }
    void SetPresetCount(uint32_t count) { m_PresetCount = count; }

    /// Shows the wizard modally; true when it closed with OK. Raises SecondExecute when called again.
    bool Execute();
    /// Prepares the wizard as Execute does, without showing it modally (for callers that drive it themselves).
    void Start();
    /// The created unit; null until a page committed.
    const KEL_TreeItem* Result() const { return m_Result; }

    QLineEdit* NameEdit() const { return m_Name; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* BackButton() const { return m_Back; }
    /// The radio button of a kind on the selection page.
    QAbstractButton* TypeButton(UnitType type) const;
    UnitType CurrentPage() const { return m_Page; }
    QString Description() const;

private:
    /// A page whose OK needs `complete`; the reason it gives is the name's fault or "incomplete".
    WizardPage Paged(QWidget* page, std::function<bool()> complete, std::function<bool()> commit);
    void BuildSelectionPage();
    void BuildTablePage();
    void BuildGridPage();
    void BuildQuantityPage();
    void BuildPointPage(UnitType type);
    void BuildCodePage();
    void BuildPlainPage(UnitType type, const KEL_ValueClass* valueType);
    void BuildFocalPointMatrixPage();
    void ShowPage(UnitType type);
    void Validate();
    void Commit();

    bool NameOk() const;
    bool ColFirst() const;
    /// Creates the unit of the value type under the target with the name fields; null when the library refused.
    KEL_Unit* MakeUnit(const KEL_ValueClass* valueType);
    /// The value type of the unit that the expression yields; null (with the messages shown) when it yields none.
    /// The value type of the unit that the expression gives, or null; with `metric` also that unit's metric, and
    /// with `notAUnit` whether it gives something else. The result item lives only as long as this call.
    const KEL_ValueClass* TestParse(const QString& expression, QString* metric = nullptr, bool* notAUnit = nullptr);
    /// Makes a unit of the expression's value type whose rule is the expression.
    KEL_Unit* MakeDerivedUnit(const QString& expression);
    /// The unit once the steps that complete it (its range, rule or format) passed; else null, the failure shown
    /// and the unit taken away again, so that the wizard stays open.
    KEL_Unit* Completed(KEL_Unit* unit, const std::function<void(KEL_Unit*, ErrorWatch&)>& steps);
    void SetRule(const KEL_TreeItem* item, const QString& rule, ErrorWatch& watch);
    KEL_DataItem* MakeDataItem(KEL_Unit* domain, const char* name, const KEL_Unit* values, const QString& rule);
    void Finish(const KEL_Unit* unit);
    std::vector<const KEL_TreeItem*> UnitsOfTypes(const std::vector<const KEL_ValueClass*>& types,
                                                  bool geography = false) const;

    Configuration& m_Config;
    ClientState& m_State;
    ItemRef m_Target;
    ItemRef m_Context;
    ItemRef m_ResultRef;
    const KEL_TreeItem* m_Result = nullptr;
    uint16_t m_AllowedTypes = 0;
    UnitType m_StartType = UnitType::None;
    const KEL_ValueClass* m_PresetBaseType = nullptr;
    uint32_t m_PresetCount = 0;
    bool m_Executed = false;
    UnitType m_Page = UnitType::None;

    QLineEdit* m_Name;
    QLineEdit* m_Label;
    QLineEdit* m_Description;
    QStackedWidget* m_Stack;
    QButtonGroup* m_Types;
    QTextEdit* m_TypeDescription;
    QPushButton* m_Back;
    QPushButton* m_Ok;
    QPushButton* m_Cancel;
    std::vector<WizardPage> m_Pages;
};

} // namespace kel
