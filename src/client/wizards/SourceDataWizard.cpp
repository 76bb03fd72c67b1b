#include "client/wizards/SourceDataWizard.h"

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/SourceTexts.h"
#include "core/api/Objects.h"
#include "tree/api/DataItems.h"
#include "tree/api/StorageManager.h"
#include "tree/units/api/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace kel {

namespace {

const KEL_ValueClass* ValueType(const KEL_TreeItem* item) {
    return ValueTypeOf(AsUnit(item));
}

bool OneOf(const KEL_ValueClass* type, std::initializer_list<const KEL_ValueClass*> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

/// The rows and columns that a grid unit spans.
std::pair<int, int> GridSize(const KEL_Unit* unit) {
    int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    KelSession::Call([&] { KEL_GeometricUnit_GetRangeAsIPoint(unit, &r0, &c0, &r1, &c1); });
    return {std::abs(r1 - r0), std::abs(c1 - c0)};
}

} // namespace

AsciiGridLink::AsciiGridLink(const KEL_TreeItem* parent, Configuration& config, ClientState& state, QWidget* owner)
    : QDialog(owner), m_Parent(parent), m_Config(config), m_State(state) {
    setWindowTitle(QStringLiteral("Insert External Datalink"));
    m_File = new QLineEdit;
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setFixedWidth(32);
    m_Domain = new QComboBox;
    m_Values = new QComboBox;
    m_UseAttribute = new QCheckBox(QStringLiteral("&Configure attribute of ascii grid"));
    m_Attribute = new QComboBox;
    m_Name = new QLineEdit;
    m_Label = new QLineEdit;
    m_Description = new QLineEdit;
    QPushButton* cancel = nullptr;
    QHBoxLayout* buttons = OkCancelHelpRow(m_Ok, cancel);

    auto* form = new QFormLayout;
    AddFileRow(form, QStringLiteral("&Grid file:"), m_File, browse);
    form->addRow(QStringLiteral("&Domain unit:"), m_Domain);
    form->addRow(QStringLiteral("&Values unit:"), m_Values);
    form->addRow(QString(), m_UseAttribute);
    form->addRow(QStringLiteral("Da&taitem:"), m_Attribute);
    form->addRow(QStringLiteral("&Name:"), m_Name);
    form->addRow(QStringLiteral("&Label:"), m_Label);
    form->addRow(QStringLiteral("&Description:"), m_Description);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(520, 320);

    // Values: the integer and float units under the unit containers.
    FillItemCombo(m_Values,
                  CollectUnits(m_Config.UnitContainers(),
                               [](const KEL_TreeItem* item) {
                                   return OneOf(ValueType(item),
                                                {KEL_UInt32_GetValueType(), KEL_Int32_GetValueType(),
                                                 KEL_UInt16_GetValueType(), KEL_Int16_GetValueType(),
                                                 KEL_UInt8_GetValueType(), KEL_Int8_GetValueType(),
                                                 KEL_Float32_GetValueType(), KEL_Float64_GetValueType()});
                               }),
                  true);
    OnFileChanged();

    auto validate = [this] { guarded([&] { Validate(); }); };
    connect(m_File, &QLineEdit::textChanged, this, [this] { guarded([&] { OnFileChanged(); }); });
    connect(m_Domain, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { OnDomainChanged(); }); });
    connect(m_Values, &QComboBox::currentIndexChanged, this, validate);
    connect(m_Attribute, &QComboBox::currentIndexChanged, this, validate);
    connect(m_UseAttribute, &QCheckBox::toggled, this, validate);
    connect(m_Name, &QLineEdit::textChanged, this, validate);
    connect(m_Ok, &QPushButton::clicked, this, [this] { guarded([&] { Commit(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Select ascii grid..."),
                                                            m_File->text(), QStringLiteral("Ascii grid files (*.asc)"));
        if (!chosen.isEmpty())
            m_File->setText(chosen);
    });
}

void AsciiGridLink::OnFileChanged() {
    const QString file = m_File->text();
    const bool exists = !file.isEmpty() && QFileInfo(file).isFile();
    if (exists && m_Name->text().isEmpty())
        m_Name->setText(QFileInfo(file).completeBaseName());
    std::vector<const KEL_TreeItem*> candidates;
    if (exists) {
        // A probe bound to the file tells its rows and columns; it goes as soon as it has been read.
        ErrorWatch watch;
        const KEL_UnitClass* cls = KelSession::Call([] { return KEL_IPointUnit_GetStaticClass(); });
        KEL_Unit* probe = watch.Try([&] {
            return KEL_CreateUnit(const_cast<KEL_TreeItem*>(m_Parent.Item()), "_SDC_TempAsciiGridHolder", cls);
        });
        if (probe) {
            auto* probeItem = const_cast<KEL_TreeItem*>(AsItem(probe));
            const QByteArray name = file.toUtf8();
            watch.Try([&] { KEL_TreeItem_SetStorageManager(probeItem, name.constData(), "asc", true); });
            const auto size = watch.Try([&] { return GridSize(probe); });
            watch.Try([&] { KEL_TreeItem_SetAutoDelete(probeItem); });
            candidates = CollectUnits({m_Config.GeographyContainer()}, [&](const KEL_TreeItem* item) {
                return OneOf(ValueType(item), {KEL_SPoint_GetValueType(), KEL_IPoint_GetValueType()}) &&
                       GridSize(AsUnit(item)) == size;
            });
        }
    }
    FillItemCombo(m_Domain, candidates, true);
    m_Domain->setEnabled(exists);
    OnDomainChanged();
}

void AsciiGridLink::OnDomainChanged() {
    const KEL_Unit* domain = AsUnit(ComboItem(m_Domain));
    m_UseAttribute->setEnabled(domain != nullptr);
    std::vector<const KEL_TreeItem*> attributes;
    if (domain) {
        // The data items whose values are cells of the grid: each row names a cell.
        const uint32_t n = KelSession::Call([&] { return KEL_Unit_GetNrDataItemsIn(domain); });
        for (uint32_t i = 0; i != n; ++i)
            if (const KEL_TreeItem* item = KelSession::Call([&] { return KEL_Unit_GetDataItemIn(domain, i); }))
                attributes.push_back(item);
    }
    FillItemCombo(m_Attribute, attributes, true);
    Validate();
}

QString AsciiGridLink::Reason() const {
    const QString nameFault = CheckItemName(m_Parent.Item(), m_Name->text());
    if (!nameFault.isEmpty())
        return nameFault;
    if (!QFileInfo(m_File->text()).isFile())
        return QLatin1Char('"') + m_File->text() + QStringLiteral("\" does not exist");
    if (!ComboItem(m_Domain))
        return QStringLiteral("Invalid Domain Unit");
    if (!ComboItem(m_Values))
        return QStringLiteral("Invalid Values Unit");
    if (m_UseAttribute->isChecked() && m_UseAttribute->isEnabled() && !ComboItem(m_Attribute))
        return QStringLiteral("Invalid attribute");
    return {};
}

void AsciiGridLink::Validate() {
    const QString reason = Reason();
    m_Ok->setEnabled(reason.isEmpty());
    m_Ok->setToolTip(reason);
}

void AsciiGridLink::Commit() {
    if (!Reason().isEmpty())
        return;
    ErrorWatch watch;
    const QByteArray name = m_Name->text().toUtf8();
    KEL_TreeItem* item =
        watch.Try([&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Parent.Item()), name.constData()); });
    if (!item) {
        // The library refused: the wizard stays open with the reason.
        m_State.DispError(watch.HasNew() ? watch.Text() : QStringLiteral("Unable to create new treeitem"));
        return;
    }
    if (!m_Label->text().isEmpty())
        SetLabel(item, m_Label->text());
    const QByteArray description = m_Description->text().toUtf8();
    watch.Try([&] { KEL_TreeItem_SetDescr(item, description.constData()); });
    const QByteArray file = m_File->text().toUtf8();
    watch.Try([&] { KEL_TreeItem_SetStorageManager(item, file.constData(), "asc", false); });
    const KEL_DataItem* grid = watch.Try([&] {
        return KEL_CreateDataItem(item, "GridData", AsUnit(ComboItem(m_Domain)), AsUnit(ComboItem(m_Values)), 0);
    });
    if (grid && m_UseAttribute->isChecked() && m_UseAttribute->isEnabled()) {
        const KEL_TreeItem* attribute = ComboItem(m_Attribute);
        const QByteArray attrName = (m_Name->text() + QStringLiteral("_attr")).toUtf8();
        const KEL_Unit* attrDomain =
            KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(AsDataItem(attribute)); });
        // Over the attribute's rows, each taking the grid's value in the cell that the row names.
        const KEL_Unit* gridValues = AsUnit(ComboItem(m_Values));
        KEL_DataItem* looked = watch.Try([&] {
            return KEL_CreateDataItem(const_cast<KEL_TreeItem*>(m_Parent.Item()), attrName.constData(), attrDomain,
                                      gridValues, 0);
        });

        if (looked) {
            const QByteArray rule =
                GridAttributeRule(KelSession::FullName(attribute), KelSession::FullName(AsItem(grid))).toUtf8();
            watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(AsItem(looked)), rule.constData()); });
        }
    }
    if (!grid || watch.HasNew()) {
        m_State.DispError(watch.HasNew() ? watch.Text() : QStringLiteral("Unable to create new treeitem"));
        if (!grid)
            return;
    }
    m_Result = item;
    m_State.SetCurrentItem(item, this);
    accept();
}

} // namespace kel
