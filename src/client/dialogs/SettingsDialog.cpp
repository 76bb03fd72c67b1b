/*
 * Builds a two-page options dialog, fills it from the settings object and passes the values back
 * on Ok or Apply. The page builders register each field in a list under its key, and filling,
 * lookup and writing all work from those lists. Every user edit ends in SettingChange, which
 * checks both numbers and alone decides whether Ok and Apply can be pressed. Colours live in a
 * property of their field, and an event filter turns a click or keyboard entry into a colour
 * choice. The configuration values are read and written only while a configuration is loaded.
 */
#include "client/dialogs/SettingsDialog.h"

#include "client/app/ClientState.h"
#include "client/app/UserMessage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kel {

namespace {

using Flag = OptionSettings::StatusFlag;
using Text = OptionSettings::Text;
using Color = OptionSettings::Color;

// Returns a reference to one chooser shared by all dialogs, made at the first call.
// SetColorChooser assigns through that reference, so a replacement also holds for dialogs that are
// already open.
SettingsDialog::ColorChooser& Chooser() {
    static SettingsDialog::ColorChooser chooser = [](const QColor& initial, QWidget* parent) {
        return QColorDialog::getColor(initial, parent);
    };
    return chooser;
}

QLabel* SectionLabel(const QString& text, const QString& tip = {}) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Green only while enabled: a section of the administrator's settings greys out with its fields.
    label->setStyleSheet(QStringLiteral("QLabel:enabled { color: green; }"));
    label->setToolTip(tip);
    return label;
}

// Shown in the colour fields until a loaded configuration supplies real colours. Without a
// configuration it stays visible but is not written, since ApplySettings then skips the colours.
const QColor DesignColor(Qt::gray);

} // namespace

void SettingsDialog::SetColorChooser(ColorChooser chooser) {
    // An empty function brings back the standard colour dialog, so the stored chooser can always
    // be called without a test.
    Chooser() = chooser ? std::move(chooser) : [](const QColor& initial, QWidget* parent) {
        return QColorDialog::getColor(initial, parent);
    };
}

SettingsDialog::SettingsDialog(OptionSettings& settings, QWidget* parent) : QDialog(parent), m_Settings(settings) {
    setWindowTitle(QStringLiteral("Options"));
    // The pages come first: building them fills the lists of boxes and fields that the rest of the
    // constructor walks through.
    m_Pages = new QTabWidget;
    m_Pages->addTab(BuildGeneralPage(), QStringLiteral("General settings"));
    m_Pages->addTab(BuildConfigurationPage(), QStringLiteral("Current configuration"));

    m_Ok = new QPushButton(tr("&Ok"));
    m_Ok->setDefault(true);
    m_Apply = new QPushButton(tr("&Apply"));
    m_Cancel = new QPushButton(tr("&Cancel"));
    // A setting that could not be written leaves the dialog open and confirmable, so that it can be tried again.
    connect(m_Ok, &QPushButton::clicked, this, [this] {
        if (ApplySettings())
            accept();
    });
    connect(m_Apply, &QPushButton::clicked, this, [this] {
        if (!ApplySettings())
            return;
        m_Ok->setEnabled(false);
        m_Apply->setEnabled(false);
    });
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Apply);
    buttons->addWidget(m_Cancel);
    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Pages, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);

    for (auto [flag, box] : m_StatusBoxes)
        box->setChecked(m_Settings.Status(flag));
    for (auto [which, field] : m_TextFields)
        field->setText(m_Settings.GetText(which));
    // Needs the boxes to be checked already, as it reads the administrator box. It is called
    // directly because the toggled signals are not connected yet.
    UpdateVisibility();
    // Without a configuration the number fields keep the texts they were built with, 4000 and 90.
    // Both pass the check in SettingChange, so the user's own settings can still be confirmed.
    if (m_Settings.ConfigurationLoaded()) {
        for (auto [which, field] : m_ColorFields)
            ShowColor(field, m_Settings.GetColor(which));
        m_SwapfileMinSize->setText(QString::number(m_Settings.SwapfileMinSize()));
        m_FlushThreshold->setText(QString::number(m_Settings.MemoryFlushThreshold()));
    }
    // Connected only now, so that filling the fields is no change.
    for (auto [flag, box] : m_StatusBoxes)
        connect(box, &QCheckBox::toggled, this, [this, flag = flag] {
            if (flag == OptionSettings::AdminMode)
                UpdateVisibility();
            SettingChange();
        });
    // textEdited reports typing but not setText, so code that fills a field has to call
    // SettingChange itself, as ChooseEditor does.
    for (auto [which, field] : m_TextFields)
        connect(field, &QLineEdit::textEdited, this, &SettingsDialog::SettingChange);
    for (QLineEdit* field : {m_SwapfileMinSize, m_FlushThreshold})
        connect(field, &QLineEdit::textEdited, this, &SettingsDialog::SettingChange);
    // Nothing has changed yet; the first edit enables the buttons if both numbers are valid.
    m_Ok->setEnabled(false);
    m_Apply->setEnabled(false);
    resize(510, 466);
}

void SettingsDialog::Execute(OptionSettings& settings, QWidget* parent) {
    // The dialog lives on the stack for the length of exec. The scope object is declared after it
    // and is therefore destroyed before it, while the dialog still exists.
    SettingsDialog dialog(settings, parent);
    // Its second page shows the loaded configuration: a reopen closes it first, so that "&Ok" never writes what
    // it read from the configuration that went over that of the new one.
    ModalFormScope registered(ClientState::Instance(), &dialog);
    dialog.exec();
}

QWidget* SettingsDialog::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // The helpers below share this counter by reference: each takes the current row and leaves the
    // next free one, so the order of the calls is the order on the page.
    int row = 0;
    auto addText = [&](Text which, const QString& caption) {
        auto* field = new QLineEdit;
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
        m_TextFields.append({which, field});
        return field;
    };
    auto addBox = [&](Flag flag, const QString& caption) {
        auto* box = new QCheckBox(caption);
        grid->addWidget(box, row++, 0, 1, 2);
        m_StatusBoxes.append({flag, box});
        return box;
    };
    const QString pathTip = QStringLiteral("Path references used in the Main Menu form");
    grid->addWidget(SectionLabel(QStringLiteral("Help")), row++, 0, 1, 2);
    addText(Text::GeneralUrl, QStringLiteral("&Url:"));
    addText(Text::HelpFileUrl, QStringLiteral("&Helpfile:"));
    grid->addWidget(SectionLabel(QStringLiteral("External programs"), pathTip), row++, 0, 1, 2);
    QLineEdit* editor = addText(Text::Editor, QStringLiteral("&KEL editor:"));
    editor->setToolTip(QStringLiteral("Use: %F for the file, %L for the linenumber, %C for the columnnumber."));
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(tr("Choose the editor program"));
    connect(browse, &QToolButton::clicked, this, &SettingsDialog::ChooseEditor);
    // addText has already moved on to the next row, hence the step back. The editor field is in
    // row 4 and row is now 5, so the button lands in row 4, to the right of the field.
    grid->addWidget(browse, row - 1, 2);
    grid->addWidget(SectionLabel(QStringLiteral("User modes"), pathTip), row++, 0, 1, 2);
    // Deliberately not added to m_AdminOnly: switching it off would disable the box itself and
    // leave no way to switch it on again.
    addBox(OptionSettings::AdminMode, QStringLiteral("&Administrator mode"));
    m_AdminOnly << addBox(OptionSettings::ShowStateColors, QStringLiteral("Sh&ow State Colors in TreeView"));
    m_AdminOnly << addBox(OptionSettings::SuspendForGui, QStringLiteral("Sus&pend View Updates to favour GUI"));
    m_AdminOnly << addBox(OptionSettings::TraceLogFile, QStringLiteral("&TraceLogFile"));
    m_AdminOnly << addBox(OptionSettings::MultiThreading, QStringLiteral("&Multi Threading (experimental)"));
    m_AdminOnly << addBox(OptionSettings::MultiThreading2, QStringLiteral("MT&2 (more experimental)"));
    grid->addWidget(SectionLabel(QStringLiteral("Paths"), pathTip), row++, 0, 1, 2);
    addText(Text::LocalDataDir, QStringLiteral("&LocalDataDir:"));
    addText(Text::SourceDataDir, QStringLiteral("&SourcelDataDir:"));
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* SettingsDialog::BuildConfigurationPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    auto addColor = [&](Color which, const QString& caption, const QString& tip, bool adminOnly) {
        auto* field = new QLineEdit;
        // Typing is blocked because the text means nothing here; the colour is held in the
        // property that ShowColor sets.
        field->setReadOnly(true);
        field->setCursor(Qt::ArrowCursor);
        field->setToolTip(tip);
        field->setMaximumWidth(80);
        // A line edit has no signal for being clicked, so eventFilter watches its mouse and focus
        // events. A field without this filter would never open the colour dialog.
        field->installEventFilter(this);
        ShowColor(field, DesignColor);
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        label->setToolTip(tip);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
        m_ColorFields.append({which, field});
        // The label goes along with the field so that both grey out together.
        if (adminOnly)
            m_AdminOnly << label << field;
    };
    grid->addWidget(SectionLabel(QStringLiteral("Map View Color settings")), row++, 0, 1, 3);
    addColor(Color::NoData, QStringLiteral("&No-data:"),
             QStringLiteral("This Color is used to represent no-data in a geographic map"), false);
    addColor(Color::Background, QStringLiteral("&Background"),
             QStringLiteral("This Color is used as the background in a geographic map"), false);
    QLabel* treeColors = SectionLabel(QStringLiteral("TreeItem View Color settings"));
    m_AdminOnly << treeColors;
    grid->addWidget(treeColors, row++, 0, 1, 3);
    addColor(Color::Valid, QStringLiteral("&Valid:"),
             QStringLiteral("This Color is used to represent items that are successfully calculated"), true);
    addColor(Color::Invalidated, QStringLiteral("&Invalidated:"),
             QStringLiteral("This Color is used to represent items that are currently not yet calculated or "
                            "invalidated by a recent change"),
             true);
    addColor(Color::Failed, QStringLiteral("&Failed:"),
             QStringLiteral("This Color is used to represent items for which the calculation of the data failed"),
             true);
    grid->addWidget(SectionLabel(QStringLiteral("Default Classification Ramp Colors")), row++, 0, 1, 3);
    addColor(Color::RampStart, QStringLiteral("&Start"), {}, false);
    addColor(Color::RampEnd, QStringLiteral("&End:"), {}, false);
    auto addNumber = [&](const QString& section, const QString& design, const QString& unit) {
        grid->addWidget(SectionLabel(section), row++, 0, 1, 3);
        auto* field = new QLineEdit(design);
        field->setMaximumWidth(120);
        // Field and unit share a row below the section title: the field spans columns 0 and 1, and
        // the unit takes column 2, where row moves on.
        grid->addWidget(field, row, 0, 1, 2);
        grid->addWidget(new QLabel(unit), row++, 2);
        return field;
    };
    m_SwapfileMinSize = addNumber(QStringLiteral("Minimum size for DataItem specific swapfiles in CalcCache:"),
                                  QStringLiteral("4000"), QStringLiteral("bytes"));
    m_FlushThreshold = addNumber(QStringLiteral("Threshold for Memory Flushing wait procedure"), QStringLiteral("90"),
                                 QStringLiteral("%"));
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

namespace {

/// The widget kept for a setting.
template <typename Key, typename Widget>
Widget* WidgetOf(const QList<QPair<Key, Widget*>>& widgets, Key key) {
    // A linear search is enough for these short lists. A key that no page registered gives null,
    // and ApplySettings uses the result unchecked, so each flag and text it names must have been
    // added by BuildGeneralPage.
    for (auto [k, widget] : widgets)
        if (k == key)
            return widget;
    return nullptr;
}

} // namespace

QCheckBox* SettingsDialog::StatusBox(OptionSettings::StatusFlag flag) const {
    return WidgetOf(m_StatusBoxes, flag);
}

QLineEdit* SettingsDialog::TextField(OptionSettings::Text which) const {
    return WidgetOf(m_TextFields, which);
}

QLineEdit* SettingsDialog::ColorField(OptionSettings::Color which) const {
    return WidgetOf(m_ColorFields, which);
}

void SettingsDialog::ShowColor(QLineEdit* field, const QColor& color) {
    // The property is the value that ChooseColor and ApplySettings read back; the style sheet is
    // only its display. Pure red, for example, shows as "background-color: #ff0000", and an
    // invalid colour clears the background. Changing the style alone would not change what is
    // saved.
    field->setProperty("color", color);
    field->setStyleSheet(color.isValid() ? QStringLiteral("background-color: %1").arg(color.name()) : QString());
}

// Widgets are disabled, not hidden, and keep their values. ApplySettings reads them regardless, so
// leaving administrator mode does not reset the options that depend on it.
void SettingsDialog::UpdateVisibility() {
    bool admin = StatusBox(OptionSettings::AdminMode)->isChecked();
    for (QWidget* widget : m_AdminOnly)
        widget->setEnabled(admin);
}

// Checks both numbers after any change, whichever field it came from, because Ok and Apply write
// everything at once. The size is tested first and a bad threshold is reported only when the size
// is valid, so one hint is shown at a time. A size of 4294967295 passes and 4294967296 does not; a
// threshold of 10 or 100 passes, 9 or 101 does not. Empty text fails in either field.
void SettingsDialog::SettingChange() {
    QString hint;
    bool ok = false;
    // The configuration keeps the size in 32 bits: a larger number would be stored as another one.
    m_SwapfileMinSize->text().toUInt(&ok);
    if (!ok)
        hint = QStringLiteral("Configuration.MinSwapfileSize must be a nonnegative integer");
    else {
        int threshold = m_FlushThreshold->text().toInt(&ok);
        if (!ok || threshold < 10 || threshold > 100)
            hint = QStringLiteral("ConfigurationMemoryFlushThreshold must be an integer between 10 and 100");
    }
    for (QPushButton* button : {m_Ok, m_Apply}) {
        // An empty hint means valid, and it also clears the tooltip left by an earlier error.
        button->setEnabled(hint.isEmpty());
        button->setToolTip(hint);
    }
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // A colour field opens the colour dialog when it is clicked, or entered from the keyboard (Tab, Shift+Tab or its
    // label's access key). Not on the release of any key: the Escape or Enter that closes the colour dialog is
    // released over the field again, and would open the dialog anew each time it is closed.
    const bool clicked =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    bool entered = false;
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other focus reasons are left out on purpose. A mouse click gives focus too and would
        // open the dialog a second time besides the button release, and focus that returns when
        // the colour dialog closes would open it again.
        entered = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    }
    if (!clicked && !entered)
        return QDialog::eventFilter(watched, event);
    for (auto [which, field] : m_ColorFields) {
        // Disabled fields are passed over, so administrator colours cannot be changed while
        // administrator mode is off.
        if (watched != field || !field->isEnabled())
            continue;
        if (clicked) {
            ChooseColor(field);
            // The release is consumed here, whereas a focus event goes on to the base class below,
            // so that the field really receives the focus.
            return true;
        }
        // The focus change is still under way: the dialog opens once it is done.
        QTimer::singleShot(0, field, [this, field = field] {
            // Focus may have moved on before the timer fires, for instance when the user tabs
            // quickly through the fields. The field is also the timer's context object, so nothing
            // runs if it has been destroyed by then.
            if (field->hasFocus())
                ChooseColor(field);
        });
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::ChooseColor(QLineEdit* field) {
    QColor current = field->property("color").value<QColor>();
    QColor chosen = Chooser()(current, this);
    // A cancelled or unchanged choice returns before SettingChange, so it does not enable Ok and
    // Apply.
    if (!chosen.isValid() || chosen == current)
        return;
    ShowColor(field, chosen);
    // A colour alone never makes the dialog confirmable with an invalid number.
    SettingChange();
}

void SettingsDialog::ChooseEditor() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Select editor..."));
    if (file.isEmpty())
        return;
    TextField(Text::Editor)->setText(file);
    SettingChange();
}

// Hands over all values, changed or not. The user's flags and texts are set first and then stored
// by a single WriteUserSettings; the configuration setters each report their own success.
bool SettingsDialog::ApplySettings() {
    for (Flag flag : {OptionSettings::AdminMode, OptionSettings::TraceLogFile, OptionSettings::ShowStateColors,
                      OptionSettings::SuspendForGui, OptionSettings::MultiThreading, OptionSettings::MultiThreading2})
        m_Settings.SetStatus(flag, StatusBox(flag)->isChecked());
    for (Text which : {Text::Editor, Text::GeneralUrl, Text::HelpFileUrl, Text::LocalDataDir, Text::SourceDataDir})
        m_Settings.SetText(which, TextField(which)->text());
    bool written = m_Settings.WriteUserSettings();
    if (m_Settings.ConfigurationLoaded()) {
        // The &= operator still calls the setter after an earlier failure, so one value that
        // cannot be written does not keep the rest from being tried. A && chain would stop at the
        // first failure.
        for (auto [which, field] : m_ColorFields)
            written &= m_Settings.SetColor(which, field->property("color").value<QColor>());
        // The conversions are not checked here: the buttons rely on SettingChange having accepted
        // both texts. Another caller must make sure of that first, since unreadable text converts
        // to 0.
        written &= m_Settings.SetSwapfileMinSize(m_SwapfileMinSize->text().toUInt());
        written &= m_Settings.SetMemoryFlushThreshold(m_FlushThreshold->text().toInt());
    }
    // One message covers all failures, however many values were affected.
    if (!written)
        ShowUserMessage(UnwrittenSettingsMessage());
    return written;
}

} // namespace kel
