#include "client/views/KelControl.h"

#include "client/app/KelSession.h"
#include "client/desktops/ItemText.h"
#include "client/tree/ItemTreeModel.h"
#include "client/views/ItemKinds.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

/// The icons live in the client's static library; naming the resource keeps it linked.
static void InitViewIcons() {
    Q_INIT_RESOURCE(views);
}

namespace kel {
namespace {

bool IsMapLike(int style) {
    return style == int(ViewStyle::Map) || IsSchemaStyle(style);
}

bool IsTableLike(int style) {
    return style == int(ViewStyle::Table) || style == int(ViewStyle::Classification) ||
           style == int(ViewStyle::Palette) || style == int(ViewStyle::ContainerTable);
}

constexpr int c_ExclusiveGroup = 1;

/// A map item (DialogType "Map", such as a table of features) is shown on a map by the data item that the first
/// part of its DialogData names.
std::vector<const KEL_TreeItem*> MapItemShown(const KEL_TreeItem* item) {
    if (!item::SameText(item::Property(item, "DialogType"), "Map"))
        return {};
    std::string named = item::Property(item, "DialogData");
    named = named.substr(0, named.find(';'));
    const auto first = named.find_first_not_of(' '), last = named.find_last_not_of(' ');
    if (first == std::string::npos)
        return {};
    named = named.substr(first, last - first + 1);
    const KEL_TreeItem* shown = KEL_TreeItem_GetItem(item, named.c_str(), nullptr);
    if (!item::AsDataItem(shown))
        return {};
    return {shown};
}

QIcon ViewIcon(const char* name) {
    return QIcon(QString(":/views/%1.svg").arg(name));
}

} // namespace

KelControl::KelControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem, int style, bool createNew)
    : BasePrimaryDataControl(parent, services, viewItem), m_Style(style) {
    Init();
    // A view that cannot be made, say from damaged desktop settings, is told; the window stays empty.
    try {
        m_View =
            KelSession::Call([&] { return VWR_DataView_Create(viewItem, std::uint32_t(style), createNew ? 1 : 0); });
    } catch (const std::exception& e) {
        Services().ShowError(QString::fromUtf8(e.what()));
    }
    if (m_View)
        Register();
    SetViewCaption(QString::fromStdString(item::LabelOf(viewItem)));
}

KelControl::KelControl(QWidget* parent, ViewServices& services, const ViewRequest& request)
    : BasePrimaryDataControl(parent, services, request.viewItem), m_Style(int(request.style & 0xFF)) {
    Init();
    m_View = static_cast<KEL_DataView*>(request.view);
    Register();
    SetViewCaption(QString::fromUtf8(request.caption ? request.caption : ""));
}

KelControl::~KelControl() {
    if (!m_View)
        return;
    Services().idle.Remove(this);
    KEL_DataView* view = m_View;
    m_View = nullptr;
    VWR_DataView_Destroy(view);
}

void KelControl::BeforeClose() {
    // The closed window's view item goes to the library, which deletes it once nothing refers to it, while the
    // frame itself lives on until Qt deletes the window: it must not ask its view for anything in between.
    Services().idle.Remove(this);
}

void KelControl::Init() {
    InitViewIcons();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    BuildToolBar();
}

void KelControl::Register() {
    Services().idle.Add(this, [this](bool& done) { IdleUpdate(done); });
    if (m_View)
        VWR_DataView_SetStatusTextFunc(m_View, ClientHandleOf(this), &KelControl::StatusText);
}

bool KelControl::CanUseViewStyle(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace) {
    if (VWR_CanUseViewStyle(item, std::uint32_t(style)))
        return true;
    return style == int(ViewStyle::Map) && item::HasClassification(item, paletteEditorPlace);
}

void KelControl::BuildToolBar() {
    QToolBar* bar = OwnToolBar();
    std::span<const ToolButtonSpec> specs;
    if (IsMapLike(m_Style))
        specs = MapToolButtons();
    else if (IsTableLike(m_Style)) {
        specs = TableToolButtons();
        bar->setObjectName("pnlTableView");
    } else
        m_InvalidStyle = true;
    // The tools of group 1 exclude each other, and all of them may be up.
    auto* tools = new QActionGroup(bar);
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ToolButtonSpec& spec : specs) {
        QAction* action = bar->addAction(ViewIcon(spec.icon), QString());
        action->setObjectName(spec.name);
        action->setToolTip(spec.hint);
        action->setCheckable(spec.kind == ButtonKind::Toggle);
        if (spec.group == c_ExclusiveGroup)
            tools->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, &spec, action](bool checked) { guarded([&] { Clicked(spec, action, checked); }); });
        m_Buttons.push_back({&spec, action});
    }
    m_Coord = new CoordinateAction(bar);
    bar->addAction(m_Coord);
}

QToolBar* KelControl::ToolBar() {
    if (m_InvalidStyle) {
        Services().ShowError("KelView has an Invalid ViewStyle");
        return nullptr;
    }
    return OwnToolBar();
}

QAction* KelControl::Button(const QString& name) const {
    for (const ToolButton& b : m_Buttons)
        if (name == b.spec->name)
            return b.action;
    return nullptr;
}

void KelControl::Clicked(const ToolButtonSpec& spec, QAction* action, bool checked) {
    switch (spec.kind) {
    case ButtonKind::Layout:
        SendCommand(m_Layout);
        m_Layout = NextLayout(m_Layout);
        // The glyph shows the layout that the next click chooses.
        action->setIcon(ViewIcon(LayoutIcon(m_Layout)));
        return;
    case ButtonKind::LegendDetail:
        SendCommand(m_LegendDetail);
        m_LegendDetail = NextLegendDetail(m_LegendDetail);
        return;
    case ButtonKind::Export: Export(); return;
    case ButtonKind::Push:
    case ButtonKind::Toggle: SendCommand(CommandOfClick(spec, checked)); return;
    }
}

void KelControl::SendCommand(ToolCommand command) {
    if (!m_View)
        return;
    intptr_t result = 0;
    // A command that fails (an export that cannot write its tiles) raises its error for the caller to show.
    KelSession::Call([&] {
        return VWR_DataView_DispatchMessage(m_View, this, KEL_VWR_MSG_COMMAND, uintptr_t(command) & KEL_VWR_CMD_MASK, 0,
                                            &result);
    });
}

std::optional<std::uint32_t> KelControl::CommandState(ToolCommand command) {
    if (!m_View)
        return std::nullopt;
    intptr_t result = 0;
    QString failure;
    const bool answered = KelSession::CallForEvent(
        [&] {
            return VWR_DataView_DispatchMessage(m_View, this, KEL_VWR_MSG_COMMAND_STATE, uintptr_t(command), 0,
                                                &result);
        },
        failure);
    if (!failure.isEmpty()) {
        m_StateFailuresNow << failure;
        if (!m_StateFailuresShown.contains(failure)) {
            m_StateFailuresShown << failure;
            ShowEventFailure(failure);
        }
    }
    if (!answered)
        return std::nullopt;
    return std::uint32_t(result) & 0xFF;
}

void KelControl::UpdateButtons() {
    // Schema views show the map's tool bar but leave its buttons as they are.
    if (m_Style != int(ViewStyle::Map) && !IsTableLike(m_Style))
        return;
    m_StateFailuresNow.clear();
    for (const ToolButton& b : m_Buttons) {
        if (!b.spec->refreshed)
            continue;
        std::optional<std::uint32_t> state = CommandState(b.spec->down);
        std::optional<ButtonLook> look = state ? LookOf(*state) : std::nullopt;
        if (!look)
            continue;
        b.action->setVisible(look->visible);
        b.action->setEnabled(look->enabled);
        if (look->down && b.action->isCheckable())
            b.action->setChecked(*look->down);
    }
    // A failure that went away is told again when it comes back.
    m_StateFailuresShown.removeIf([this](const QString& text) { return !m_StateFailuresNow.contains(text); });
}

void KelControl::IdleUpdate(bool& done) {
    UpdateButtons();
    if (m_View && !VWR_DataView_Update(m_View))
        done = false;
}

bool KelControl::CanExport() {
    std::uint32_t across = 0, down = 0, width = 0, height = 0;
    return m_View && VWR_DataView_GetExportInfo(m_View, &across, &down, &width, &height, nullptr) && across && down &&
           width && height;
}

QString KelControl::ExportInfoText() {
    std::uint32_t across = 0, down = 0, width = 0, height = 0;
    KEL_IString* name = nullptr;
    if (!m_View || !VWR_DataView_GetExportInfo(m_View, &across, &down, &width, &height, &name))
        return {};
    return QString("Export %1 x %2 tiles of %3 x %4 pixels to %5")
        .arg(across)
        .arg(down)
        .arg(width)
        .arg(height)
        .arg(QString::fromStdString(item::TakeIString(name)));
}

void KelControl::Export() {
    if (!m_View)
        return;
    if (CanExport() && !Services().Confirm(ExportInfoText(), "Export View"))
        return;
    SendCommand(ToolCommand::Export);
}

std::vector<const KEL_TreeItem*> KelControl::ItemsToShow(const KEL_TreeItem* item) const {
    if (item && (item::AsDataItem(item) || IsSchemaStyle(m_Style)))
        return {item};
    if (item && m_Style == int(ViewStyle::Map))
        return MapItemShown(item);
    if (!IsTableLike(m_Style))
        return {};
    // A table takes a container itself: it shows the attributes of its own domain, or, while it has none, those
    // of the container's first domain.
    if (item && (m_Style == int(ViewStyle::Table) || m_Style == int(ViewStyle::ContainerTable)))
        return {item};
    // A palette editor shows the attributes of the container's first domain, as the viewer lists them.
    std::vector<const KEL_TreeItem*> items;
    const bool hidden = Services().AdminMode();
    const KEL_Unit* domain = item ? VWR_DataContainer_GetDomain(item, 1, hidden) : nullptr;
    const std::uint32_t n = domain ? VWR_DataContainer_GetItemCount(item, domain, 1, hidden) : 0;
    for (std::uint32_t i = 0; i != n; ++i)
        if (const KEL_DataItem* d = VWR_DataContainer_GetItem(item, domain, i, 1, hidden))
            items.push_back(item::AsItem(d));
    return items;
}

bool KelControl::AddItem(const KEL_TreeItem* item) {
    return Add(item, true);
}

bool KelControl::AddRefusedItem(const KEL_TreeItem* item) {
    return Add(item, false);
}

bool KelControl::Add(const KEL_TreeItem* item, bool onlyWhatItCanContain) {
    if (!m_View)
        return false;
    bool added = false;
    for (const KEL_TreeItem* shown : ItemsToShow(item)) {
        // What the item stands for (the features of a map item) is of interest while the view takes it.
        ItemInterest interest(shown);
        if (onlyWhatItCanContain && !VWR_DataView_CanContain(m_View, shown))
            continue;
        // Taking the item may calculate it, and all it needs, in this one call; the libraries report no progress
        // when the items were active already, so the program says it is busy itself.
        Services().BeginBusy();
        // A layer that cannot be made, such as one whose classification cannot order the values, is told; the
        // box opens after the event that asked, as a drop may.
        try {
            added = KelSession::Call([&] { return VWR_DataView_AddItem(m_View, shown); }) || added;
        } catch (const LibraryError& e) {
            ShowEventFailure(QString::fromUtf8(e.what()));
        }
    }
    return added;
}

bool KelControl::CanContain(const KEL_TreeItem* item) {
    if (!m_View)
        return false;
    for (const KEL_TreeItem* shown : ItemsToShow(item))
        if (VWR_DataView_CanContain(m_View, shown))
            return true;
    return false;
}

void KelControl::StoreDesktopData() {
    if (m_View)
        VWR_DataView_StoreDesktopData(m_View);
}

void KelControl::FocusView() {
    setFocus(Qt::OtherFocusReason);
}

bool KelControl::TakesBeforeTheMenus(const QKeyEvent& key) {
    const QKeyCombination combination = key.keyCombination();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key k = combination.key();
    // Every view copies its drawing with Ctrl+C. Keys that only some views use, such as the zoom and cell keys of
    // a map, are claimed by those views themselves: in the others they are the menus' shortcuts.
    if (modifiers == Qt::ControlModifier)
        return k == Qt::Key_C;
    return modifiers == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter);
}

bool KelControl::event(QEvent* e) {
    // Ctrl+N exports a map as the tool button does: the user sees the numbers of tiles and pixels first.
    if (m_View && m_Style == int(ViewStyle::Map) &&
        (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        const QKeyCombination key = static_cast<QKeyEvent*>(e)->keyCombination();
        if (key.key() == Qt::Key_N && (key.keyboardModifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (e->type() == QEvent::KeyPress)
                guarded([&] { Export(); });
            e->accept();
            return true;
        }
    }
    intptr_t result = 0;
    QString failure;
    const bool handled =
        m_View &&
        KelSession::CallForEvent(
            [&] { return VWR_DataView_DispatchMessage(m_View, this, KEL_VWR_MSG_EVENT, uintptr_t(e), 0, &result); },
            failure);
    if (!failure.isEmpty())
        ShowEventFailure(failure);
    if (handled)
        return true;
    // The view gets these keys before the menus' shortcuts: they arrive as key presses then.
    if (m_View && e->type() == QEvent::ShortcutOverride && TakesBeforeTheMenus(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return BasePrimaryDataControl::event(e);
}

void KelControl::ShowEventFailure(const QString& text) {
    // A failure of a click, a key or a command of the view's context menu is shown as every failure is, but only
    // after the event: an error box that opened in the middle of a paint or a mouse press would run its own loop
    // there. The same failure, repeated before its box opens, is shown once. One that comes while the user ignores
    // errors is not shown after the event either: the box would open once the ignoring has ended.
    if (m_FailuresToShow.contains(text) || Services().ErrorsSuppressed())
        return;
    m_FailuresToShow << text;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            m_FailuresToShow.removeOne(text);
            guarded([&] {
                if (KelSession* session = KelSession::Instance())
                    session->ShowError(text);
            });
        },
        Qt::QueuedConnection);
}

void KelControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}

void KelControl::dragEnterEvent(QDragEnterEvent* e) {
    e->acceptProposedAction();
}

void KelControl::dragMoveEvent(QDragMoveEvent* e) {
    e->acceptProposedAction();
}

void KelControl::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasFormat(ItemTreeModel::ItemMimeType()))
        return;
    QByteArray path = e->mimeData()->data(ItemTreeModel::ItemMimeType());
    const KEL_TreeItem* root = KEL_TreeItem_GetRoot(ViewItem());
    const KEL_TreeItem* dropped = root ? KEL_TreeItem_GetItem(root, path.constData(), nullptr) : nullptr;
    if (!dropped)
        return;
    e->acceptProposedAction();
    if (CanContain(dropped))
        AddItem(dropped);
    else
        Services().ShowMessage(RefusalText(dropped));
}

QString KelControl::RefusalText(const KEL_TreeItem* item) {
    const QString text = QStringLiteral("Item is incompatible with this view.");
    if (!m_View || m_Style != int(ViewStyle::Map))
        return text;
    // A map tells why it cannot show an item when it is asked to add it, and then adds nothing.
    for (const KEL_TreeItem* shown : ItemsToShow(item)) {
        ItemInterest interest(shown);
        Services().BeginBusy();
        try {
            KelSession::Call([&] { return VWR_DataView_AddItem(m_View, shown); });
        } catch (const LibraryError& e) {
            return text + QLatin1Char('\n') + QString::fromUtf8(e.what());
        }
    }
    return text;
}

void KelControl::StatusText(KEL_ClientHandle client, int32_t kind, const char* text) noexcept {
    auto* frame = ObjectOfClientHandle<KelControl>(client);
    const QString t = QString::fromUtf8(text ? text : "");
    constexpr int32_t c_CaptionKind = 1;
    // An empty caption would leave the window without a title: it keeps the one it has.
    if (kind == c_CaptionKind) {
        if (!t.isEmpty())
            frame->SetViewCaption(t);
    } else if (frame->m_Coord)
        frame->m_Coord->SetText(t);
}

} // namespace kel
