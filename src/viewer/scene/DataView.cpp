#include "viewer/scene/DataView.h"

#include "core/actors/Actor.h"
#include "core/actors/SuspendTrigger.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/IniFile.h"
#include "tree/cache/SessionData.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageNames.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/scene/MovableObject.h"
#include "viewer/scene/PainterState.h"
#include "viewer/table/TextEditState.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace kel {
namespace {

DataView::MenuChooser s_MenuChooser = nullptr;

UInt32 Modifiers(Qt::KeyboardModifiers m) {
    UInt32 flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= UInt32(EventID::ShiftKey);
    if (m & Qt::ControlModifier)
        flags |= UInt32(EventID::CtrlKey);
    if (m & Qt::AltModifier)
        flags |= UInt32(EventID::AltKey);
    return flags;
}

UInt32 KeyCode(const QKeyEvent& e) {
    UInt32 code = UInt32(e.key()) & c_KeyMask;
    if (e.modifiers() & Qt::ShiftModifier)
        code |= UInt32(KeyBit::Shift);
    if (e.modifiers() & Qt::ControlModifier)
        code |= UInt32(KeyBit::Ctrl);
    if (e.modifiers() & Qt::AltModifier)
        code |= UInt32(KeyBit::Alt) | UInt32(KeyBit::System);
    if ((e.modifiers() & Qt::KeypadModifier) && (e.key() == Qt::Key_Plus || e.key() == Qt::Key_Minus))
        code |= UInt32(KeyBit::Keypad);
    return code;
}

constexpr int c_WheelNotch = 120;
/// Tool groups: navigation, then selection, then grid editing.
constexpr int c_NavigationGroups = 1, c_SelectionGroups = 2, c_AllToolGroups = 3;
constexpr int c_MaxPixels = 0x8000;

/// The number of paint handlers of views that are running: one paints at a time.
std::int32_t s_InPaintCount = 0;

} // namespace

DataView::DataView(TreeItem* context) {
    m_Context.reset(context);
    for (m_ContextRoot = context; m_ContextRoot && m_ContextRoot->GetTreeParent();)
        m_ContextRoot = m_ContextRoot->GetTreeParent();
    m_RootWasHeld = m_ContextRoot && m_ContextRoot->IsAutoDeleteDisabled();
    IdleTimer::AddView(this);
}

bool DataView::IsConfigurationClosed() const {
    return m_RootWasHeld && !m_ContextRoot->IsAutoDeleteDisabled();
}

bool DataView::IsOfAnotherConfiguration(const TreeItem* item) const {
    const TreeItem* root = item;
    while (root && root->GetTreeParent())
        root = root->GetTreeParent();
    return root && m_ContextRoot && root != m_ContextRoot && !root->IsCacheItem();
}

DataView::~DataView() {
    IdleTimer::RemoveView(this);
}

DataView::UnheldItemsSweep::~UnheldItemsSweep() {
    if (context)
        context->DropUnheldSubItems();
}

const std::vector<DataView*>& DataView::ViewList() {
    return IdleTimer::Views();
}

TextEditState& DataView::GetTextEditState() {
    if (!m_TextEdit)
        m_TextEdit = std::make_unique<TextEditState>();
    return *m_TextEdit;
}

DataView::MenuChooser DataView::SetMenuChooser(MenuChooser chooser) {
    return std::exchange(s_MenuChooser, chooser);
}

void DataView::SetWindow(QWidget* window) {
    if (m_Window == window)
        return;
    m_Window = window;
    if (window && window->size() != m_Size && !window->size().isEmpty())
        Resize(window->size());
}

void DataView::SetContents(std::unique_ptr<MovableObject> contents, bool store) {
    m_Contents = std::move(contents);
    if (m_Context)
        m_Contents->Sync(m_Context.get(), store ? ContextSyncMode::Store : ContextSyncMode::Load);
    m_Contents->SetClientRect(QRect(QPoint(0, 0), m_Size));
    InvalidateAll();
}

void DataView::SetStatusText(const QString& text, int kind) const {
    if (m_StatusFunc)
        NotifyClient([&] { m_StatusFunc(m_StatusClient, kind, text.toUtf8().constData()); });
}

void DataView::Resize(QSize size) {
    if (size == m_Size)
        return;
    if (size.width() >= c_MaxPixels || size.height() >= c_MaxPixels)
        throwErrorF("DataView", "A view of %d x %d pixels is too large; views stay below %d pixels across and down",
                    size.width(), size.height(), c_MaxPixels);
    const qreal ratio = m_Window ? m_Window->devicePixelRatioF() : 1.0;
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    if (!m_Image.isNull()) {
        // What was drawn stays visible until the objects, placed anew, have drawn themselves again.
        QPainter p(&image);
        p.drawImage(QPoint(0, 0), m_Image);
    }
    m_Image = std::move(image);
    m_Size = size;
    m_Regions.ClipToSize(size.width(), size.height());
    if (m_Contents)
        m_Contents->SetClientRect(QRect(QPoint(0, 0), size));
}

void DataView::InvalidateRect(const QRect& rect) {
    QRect r = rect & QRect(QPoint(0, 0), m_Size);
    if (r.isEmpty())
        return;
    m_Regions.AddRegion(QRegion(r));
}

void DataView::Scroll(const QRect& rect, int dx, int dy) {
    const QRect area = rect & QRect(QPoint(0, 0), m_Size);
    if (area.isEmpty() || (dx == 0 && dy == 0))
        return;
    const QRect moved = area.translated(dx, dy) & area;
    if (!moved.isEmpty()) {
        // Shift the rows of the image in place, in the order that does not overwrite unread rows.
        const qreal ratio = m_Image.devicePixelRatio();
        const QRect src = QRect(moved.translated(-dx, -dy).topLeft() * ratio, moved.size() * ratio);
        const QPoint dst = moved.topLeft() * ratio;
        const int bytes = src.width() * 4;
        auto copyRow = [&](int y) {
            std::memmove(m_Image.scanLine(dst.y() + y) + std::ptrdiff_t(dst.x()) * 4,
                         m_Image.constScanLine(src.y() + y) + std::ptrdiff_t(src.x()) * 4, bytes);
        };
        if (dy > 0)
            for (int y = src.height() - 1; y >= 0; --y)
                copyRow(y);
        else
            for (int y = 0; y < src.height(); ++y)
                copyRow(y);
    }
    // Pending regions and the inverted area move with the pixels; only the strip that nothing moved into is drawn
    // anew.
    m_Regions.Scroll(area, QRegion(area), dx, dy);
    if (!m_SelectionOverlay.isEmpty())
        m_SelectionOverlay = (m_SelectionOverlay - area) | ((m_SelectionOverlay & area).translated(dx, dy) & area);
    m_Regions.AddRegion(QRegion(area) - moved);
    if (m_Window)
        m_Window->update(area);
}

void DataView::DrawToImage(QImage& target, QPoint origin) {
    if (!m_Contents)
        return;
    QRegion region(QRect(origin, target.size() / target.devicePixelRatio()));
    GraphDrawer drawer(target, region, nullptr, origin);
    drawer.DrawObject(*m_Contents);
}

bool DataView::UpdateView() {
    if (!m_Contents || IsConfigurationClosed())
        return true;
    // Views of several configurations draw one after the other, each in the session of its own.
    ItemSessionScope session(m_Context.get());
    // One pass at a time per view: a tick of the viewer's timer may come while a pass waits for a modal loop.
    if (m_Updating || Actor::MustSuspend())
        return !SuspendTrigger::DidSuspend();
    m_Updating = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_Updating};
    m_AnotherPass = false;
    m_Contents->DoUpdateView();
    // A view that has no size yet has no pixels to draw on; it is drawn whole when it gets one.
    if (m_Image.isNull()) {
        m_Regions.Reset(QRegion());
        return !m_AnotherPass;
    }
    QRegion drawn;
    bool complete = true;
    while (!m_Regions.empty()) {
        const QRegion region = m_Regions.TopRegion();
        bool stopped;
        {
            GraphDrawer drawer(m_Image, region, &m_Regions);
            stopped = m_Contents && drawer.DrawObject(*m_Contents);
        }
        drawn |= region;
        if (stopped && !m_Regions.DidBreak()) {
            complete = false;
            break;
        }
        m_Regions.PopRegion();
    }
    if (m_Window && !drawn.isEmpty())
        m_Window->update(drawn);
    return complete && !m_AnotherPass;
}

void DataView::Paint() {
    if (!m_Window)
        return;
    // A paint handler that runs inside another, when something under the first one lets the window system
    // deliver paint events, leaves the area for later: two painters on one window spoil each other.
    if (s_InPaintCount != 0) {
        QMetaObject::invokeMethod(m_Window, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        return;
    }
    ++s_InPaintCount;
    struct Leave {
        ~Leave() { --s_InPaintCount; }
    } leave;
    QPainter p(m_Window);
    p.drawImage(QPoint(0, 0), m_Image);
    PaintOverlays(p);
}

QImage DataView::SelectionPattern() {
    // White in difference mode turns a pixel into its inverse, which leaves a middle grey, the colour of cells
    // without a value or class, almost as it was. The dots of 2 by 2 pixels every 4 are shifted by half the range
    // instead, so that such a cell shows them, dark, while every other colour still shows the cell inverted.
    QImage pattern(c_SelectionPatternSize, c_SelectionPatternSize, QImage::Format_RGB32);
    for (int y = 0; y != c_SelectionPatternSize; ++y)
        for (int x = 0; x != c_SelectionPatternSize; ++x)
            pattern.setPixel(x, y, IsSelectionDot(QPoint(x, y)) ? qRgb(128, 128, 128) : qRgb(255, 255, 255));
    return pattern;
}

void DataView::PaintOverlays(QPainter& p) const {
    if (!m_SelectionOverlay.isEmpty()) {
        const PainterState state(p);
        p.setClipRegion(m_SelectionOverlay, Qt::IntersectClip);
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.setBrushOrigin(SelectionPatternOrigin());
        p.fillRect(m_SelectionOverlay.boundingRect(), QBrush(SelectionPattern()));
    }
    if (m_Contents) {
        std::function<void(const GraphicObject&)> walk = [&](const GraphicObject& o) {
            if (!o.IsVisible())
                return;
            {
                const PainterState state(p);
                p.setClipRect(o.GetAbsDeviceRect(), Qt::IntersectClip);
                p.setCompositionMode(QPainter::CompositionMode_Difference);
                o.DrawOverlay(p);
            }
            for (SizeT i = 0; i < o.NrEntries(); ++i)
                walk(*o.GetEntry(i));
        };
        walk(*m_Contents);
    }
    for (const auto& c : m_Controllers) {
        const PainterState state(p);
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        c->DrawOverlay(p);
    }
}

void DataView::ToggleSelectionOverlay(const QRegion& area) {
    if (area.isEmpty())
        return;
    m_SelectionOverlay ^= area;
    if (m_Window)
        m_Window->update(area);
}

void DataView::UpdateOverlay(const QRect& oldRect, const QRect& newRect) {
    if (m_Window)
        m_Window->update(QRegion(oldRect.adjusted(-2, -2, 2, 2)) | newRect.adjusted(-2, -2, 2, 2));
}

void DataView::InsertController(std::unique_ptr<AbstrController> controller) {
    m_Controllers.push_back(std::move(controller));
}

void DataView::OnScrolled() {
    // Tools stop when the view scrolls under them, except those that scroll it themselves.
    if (m_InController)
        return;
    std::erase_if(m_Controllers, [](const auto& c) { return !c->SurvivesScrolling(); });
}

GraphicObject* DataView::ObjectAt(GraphicObject& object, QPoint point) const {
    // An object's frame is part of it.
    const auto* placed = dynamic_cast<const MovableObject*>(&object);
    if (!object.IsVisible() || !(placed ? placed->GetBorderAbsRect() : object.GetAbsDeviceRect()).contains(point))
        return nullptr;
    for (SizeT i = object.NrEntries(); i-- > 0;)
        if (GraphicObject* hit = ObjectAt(*object.GetEntry(i), point))
            return hit;
    return &object;
}

bool DataView::CollectMenu(GraphicObject& object, EventInfo& event, MenuData& menu) {
    const auto* placed = dynamic_cast<const MovableObject*>(&object);
    if (!object.IsVisible() || !(placed ? placed->GetBorderAbsRect() : object.GetAbsDeviceRect()).contains(event.point))
        return false;
    // The count is asked at each step: an object's entries may change what its container holds.
    for (SizeT i = 0; i < object.NrEntries(); ++i)
        if (CollectMenu(*object.GetEntry(i), event, menu))
            return true;
    object.FillMenu(menu);
    return object.MouseEvent(event);
}

bool DataView::OnMouse(EventInfo event) {
    // Not while a tool is handling an event: it may not go from under its own call.
    if (HasEvent(event.flags, EventID::LButtonDown) && !m_InController)
        EndToolsThatLostTheMouse();
    if (!m_Controllers.empty() && ExecuteControllers(event))
        return true;
    if (!m_Contents)
        return false;
    // A text being edited is taken before a context menu is collected, so that the menu and its commands see
    // what the user typed.
    if (HasEvent(event.flags, EventID::RButtonUp) && m_TextEdit)
        m_TextEdit->Commit();
    GraphicObject* found = ObjectAt(*m_Contents, event.point);
    // The right button's release collects the context menu from the objects under the point, innermost first,
    // each before it is offered the event; a menu, when one came together, is shown instead of any activation.
    MenuData menu;
    menu.point = event.point;
    const bool collectMenu = HasEvent(event.flags, EventID::RButtonUp);
    // A left press asks to activate what it lands on, unless the innermost object that it reaches is active
    // already or is not activated by clicks (the layers of a map); the object to activate is then the innermost
    // movable one that may be, among those that the press reached.
    const bool activate = found && HasEvent(event.flags, EventID::LButtonDown) &&
                          !found->Has(GraphicFlag::NotActivatedByClick) && found != CurrentActiveObject();
    MovableObject* candidate = nullptr;
    bool taken = false;
    if (collectMenu)
        taken = found && CollectMenu(*m_Contents, event, menu);
    else
        for (GraphicObject* o = found; o && !taken; o = o->GetOwner()) {
            taken = o->MouseEvent(event);
            if (activate && !candidate && !o->Has(GraphicFlag::NotActivatedByClick))
                candidate = dynamic_cast<MovableObject*>(o);
        }
    if (!menu.items.empty()) {
        // Collecting the menu may have changed what shows, such as the selection of a column whose header was
        // clicked: that is drawn before the menu's own loop starts.
        UpdateView();
        ShowContextMenu(menu);
        return true;
    }
    // What the press did may have taken the object away.
    if (candidate && IsInContents(candidate)) {
        Activate(candidate);
        return true;
    }
    return taken;
}

bool DataView::IsInContents(const GraphicObject* object) const {
    std::function<bool(const GraphicObject&)> holds = [&](const GraphicObject& o) {
        if (&o == object)
            return true;
        for (SizeT i = 0; i < o.NrEntries(); ++i)
            if (holds(*o.GetEntry(i)))
                return true;
        return false;
    };
    return m_Contents && holds(*m_Contents);
}

void DataView::EndToolsThatLostTheMouse() {
    // A press of the left button while a tool still follows an earlier press: that press's release went to another
    // window, such as a dialog that took the mouse meanwhile. The window system tells of no such loss of the mouse
    // here, so the press tells it: the tool ends without its action, as it does when the loss is reported, and does
    // not act on this press's release with the point of the earlier one.
    EventInfo lost;
    lost.point = c_NoEventPoint;
    lost.flags = UInt32(EventID::CaptureChanged);
    for (SizeT i = 0; i < m_Controllers.size();) {
        AbstrController* c = m_Controllers[i].get();
        if (c->TakesPresses() || !c->EndsAt(lost.flags)) {
            ++i;
            continue;
        }
        const QRect before = c->OverlayRect();
        m_Controllers.erase(m_Controllers.begin() + std::ptrdiff_t(i));
        UpdateOverlay(before, {});
    }
}

bool DataView::ExecuteControllers(EventInfo& event) {
    m_InController = true;
    struct InController {
        bool& flag;
        ~InController() { flag = false; }
    } inController{m_InController};
    bool taken = false;
    // In the order of insertion; a tool that ended, or that one of them removed, is not followed by a skip.
    for (SizeT i = 0; i < m_Controllers.size();) {
        AbstrController* c = m_Controllers[i].get();
        const QRect before = c->OverlayRect();
        AbstrController::Outcome outcome = AbstrController::Outcome::NotTaken;
        try {
            outcome = c->OnMouse(event);
        } catch (...) {
            // A tool whose action failed at an event that ends it ends all the same, its caret with it; the
            // failure passes on.
            if (i < m_Controllers.size() && m_Controllers[i].get() == c && c->EndsAt(event.flags)) {
                m_Controllers.erase(m_Controllers.begin() + std::ptrdiff_t(i));
                UpdateOverlay(before, {});
            }
            throw;
        }
        const bool still = i < m_Controllers.size() && m_Controllers[i].get() == c;
        if (outcome != AbstrController::Outcome::NotTaken) {
            taken = true;
            if (still)
                UpdateOverlay(before, c->OverlayRect());
        }
        if (!still)
            continue;
        if (outcome == AbstrController::Outcome::Finished)
            m_Controllers.erase(m_Controllers.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    return taken;
}

void DataView::ShowContextMenu(const MenuData& menu) {
    const QPoint point = menu.point;
    int chosen = -1;
    if (s_MenuChooser)
        chosen = s_MenuChooser(menu);
    else if (m_Window) {
        QMenu popup(m_Window);
        std::vector<QMenu*> levels{&popup};
        for (std::size_t i = 0; i < menu.items.size(); ++i) {
            const MenuItem& item = menu.items[i];
            levels.resize(std::min<std::size_t>(levels.size(), std::size_t(item.level) + 1));
            QMenu* parent = levels.back();
            bool opensSub = i + 1 < menu.items.size() && menu.items[i + 1].level > item.level;
            if (item.caption.isEmpty()) {
                parent->addSeparator();
            } else if (opensSub) {
                levels.push_back(parent->addMenu(item.caption));
            } else {
                QAction* action = parent->addAction(item.caption);
                action->setData(int(i));
                action->setCheckable(item.flags & c_MenuChecked);
                action->setChecked(item.flags & c_MenuChecked);
                action->setEnabled(!(item.flags & c_MenuGrayed));
            }
        }
        // The views go on drawing while the menu runs its own loop.
        const ModalOperation modal;
        if (QAction* action = popup.exec(m_Window->mapToGlobal(point)))
            chosen = action->data().toInt();
    }
    if (chosen >= 0 && std::size_t(chosen) < menu.items.size() && menu.items[chosen].command)
        menu.items[chosen].command();
}

bool DataView::OnKeyDown(UInt32 key) {
    if (!m_Contents)
        return false;
    if (m_ActiveChain.empty())
        return m_Contents->OnKeyDown(key);
    // The active object sees the key first, then each of its owners in turn; the contents only as one of them.
    for (GraphicObject* o = CurrentActiveObject(); o; o = o->GetOwner())
        if (o->OnKeyDown(key))
            return true;
    return false;
}

bool DataView::UsesKey(UInt32 key) {
    if (!m_Contents)
        return false;
    if (m_ActiveChain.empty())
        return m_Contents->UsesKey(key);
    for (const GraphicObject* o = CurrentActiveObject(); o; o = o->GetOwner())
        if (o->UsesKey(key))
            return true;
    return false;
}

bool DataView::OnWheel(QPoint, int) {
    return false;
}

bool DataView::OnWheelDelta(QPoint point, int delta) {
    m_WheelRemainder += delta;
    const int notches = m_WheelRemainder / c_WheelNotch;
    m_WheelRemainder -= notches * c_WheelNotch;
    if (notches)
        OnWheel(point, notches);
    return true;
}

void DataView::DropGoneActiveObjects() {
    // From the top down: an object counts only while it is still an entry of the one above it, so nothing that
    // went is touched.
    std::vector<GraphicObject*>& chain = m_ActiveChain;
    if (chain.empty())
        return;
    if (!m_Contents || chain.back() != m_Contents.get()) {
        chain.clear();
        return;
    }
    SizeT kept = SizeT(chain.size()) - 1;
    while (kept > 0) {
        GraphicObject* owner = chain[kept];
        GraphicObject* entry = chain[kept - 1];
        bool found = false;
        for (SizeT i = 0; i < owner->NrEntries() && !found; ++i)
            found = owner->GetEntry(i) == entry;
        if (!found)
            break;
        --kept;
    }
    chain.erase(chain.begin(), chain.begin() + std::ptrdiff_t(kept));
    // The active object is a movable one; what is left above a gone object may not be.
    while (!chain.empty() && !dynamic_cast<MovableObject*>(chain.front()))
        chain.erase(chain.begin());
}

MovableObject* DataView::CurrentActiveObject() {
    DropGoneActiveObjects();
    // A hidden active object hands its state to its owner.
    while (!m_ActiveChain.empty() && !m_ActiveChain.front()->AllVisible()) {
        m_ActiveChain.front()->SetActive(false);
        m_ActiveChain.erase(m_ActiveChain.begin());
        while (!m_ActiveChain.empty() && !dynamic_cast<MovableObject*>(m_ActiveChain.front()))
            m_ActiveChain.erase(m_ActiveChain.begin());
    }
    return m_ActiveChain.empty() ? nullptr : static_cast<MovableObject*>(m_ActiveChain.front());
}

void DataView::Activate(MovableObject* object) {
    DropGoneActiveObjects();
    std::vector<GraphicObject*> chain;
    for (GraphicObject* o = object; o; o = o->GetOwner())
        chain.push_back(o);
    // The old chain loses its state from its innermost object up to the first object that the new chain shares.
    GraphicObject* common = nullptr;
    for (GraphicObject* o : m_ActiveChain) {
        if (std::find(chain.begin(), chain.end(), o) != chain.end()) {
            common = o;
            break;
        }
        o->SetActive(false);
    }
    // The new chain gains it from below the common owner down, the object last.
    auto below = std::find(chain.begin(), chain.end(), common);
    for (auto it = std::make_reverse_iterator(below); it != chain.rend(); ++it)
        (*it)->SetActive(true);
    m_ActiveChain = std::move(chain);
}

bool DataView::OnCommand(ToolButtonID id) {
    return m_Contents && m_Contents->OnCommand(id);
}

namespace {
bool s_BusyMode = false;
} // namespace

void SetViewerBusyMode(bool on) {
    s_BusyMode = on;
    if (!IsViewerBusy())
        for (DataView* view : DataView::ViewList())
            view->EndWaitCursor();
}

void DataView::EndWaitCursor() {
    if (!m_ShowsWaitCursor)
        return;
    m_ShowsWaitCursor = false;
    if (!m_Window)
        return;
    if (m_CursorBeforeWait)
        m_Window->setCursor(*m_CursorBeforeWait);
    else
        m_Window->unsetCursor();
    m_CursorBeforeWait.reset();
}

bool IsViewerBusy() {
    // A context level above one means that a calculation runs, and its progress is being told.
    return s_BusyMode || GetContextLevel() > 1;
}

UInt32 ClampToolGroups(int configured) {
    return UInt32(std::clamp(configured, c_NavigationGroups, c_AllToolGroups));
}

UInt32 GetNrToolGroups() {
    // The number belongs to the config.ini of the configuration that is open: it is read again when another
    // configuration is open, or when the file changed, as before a configuration is opened again.
    struct Read {
        std::string file;
        FileDateTime stamp = 0;
        UInt32 groups = c_AllToolGroups;
    };
    static std::optional<Read> s_Read;
    const SharedStr file = GetConfigIniFileName();
    FileDateTime stamp = 0;
    GetFileOrDirChangeStamp(file, stamp);
    if (!s_Read || file.view() != s_Read->file || stamp != s_Read->stamp)
        s_Read = Read{std::string(file.view()), stamp,
                      ClampToolGroups(GetConfigKeyValue(file, "Tools", "NrGroups", c_AllToolGroups))};
    return s_Read->groups;
}

UInt32 ToolGroupOf(ToolButtonID id) {
    const UInt32 n = UInt32(id);
    if (id == ToolButtonID::ZoomSelected ||
        (n >= UInt32(ToolButtonID::SelectObject) && n <= UInt32(ToolButtonID::SelectMarkedRows)) ||
        id == ToolButtonID::ShowSelectedOnlyOn || id == ToolButtonID::ShowSelectedOnlyOff)
        return c_SelectionGroups;
    if (n >= UInt32(ToolButtonID::CutSelected) && n <= UInt32(ToolButtonID::DeleteSelected))
        return c_AllToolGroups;
    return c_NavigationGroups;
}

CommandState DataView::GetCommandState(ToolButtonID id) const {
    if (ToolGroupOf(id) > GetNrToolGroups())
        return CommandState::Hidden;
    return m_Contents ? m_Contents->GetCommandState(id) : CommandState::Hidden;
}

bool DataView::DispatchEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize: Resize(static_cast<QResizeEvent*>(event)->size()); return true;
    case QEvent::Paint: Paint(); return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        EventInfo info;
        info.point = e->position().toPoint();
        info.flags = Modifiers(e->modifiers());
        const bool left = e->button() == Qt::LeftButton;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (e->button() == Qt::RightButton)
                info.flags |= EventID::RButtonDown;
            else if (left)
                info.flags |= EventID::LButtonDown;
            break;
        case QEvent::MouseButtonRelease:
            if (left)
                info.flags |= EventID::LButtonUp;
            else if (e->button() == Qt::RightButton)
                info.flags |= EventID::RButtonUp;
            break;
        case QEvent::MouseButtonDblClick:
            // Only the left button's double click is one; the right one's is its own event, and the other
            // buttons, whose presses mean nothing here, give none.
            if (left)
                info.flags |= EventID::LButtonDblClk;
            else if (e->button() == Qt::RightButton)
                info.flags |= EventID::RButtonDblClk;
            break;
        default:
            // A move with the left button held is a drag; one with only the right or the middle button held is
            // nobody's business.
            if (e->buttons() & Qt::LeftButton)
                info.flags |= EventID::MouseDrag;
            else if (e->buttons() & (Qt::RightButton | Qt::MiddleButton))
                return true;
            else
                info.flags |= EventID::MouseMove;
        }
        if (event->type() != QEvent::MouseMove)
            return OnMouse(info);
        // Every move chooses the cursor anew. A busy viewer shows the wait cursor whatever lies under the mouse, and
        // keeps what that chose for the time when it is idle again.
        if (!IsViewerBusy())
            EndWaitCursor();
        const bool taken = OnMouse(info);
        if (m_Window && IsViewerBusy()) {
            // Nothing chooses the wait cursor: a window that still shows it heard of no other choice.
            const bool set = m_Window->testAttribute(Qt::WA_SetCursor);
            if (!m_ShowsWaitCursor || !set || m_Window->cursor().shape() != Qt::WaitCursor)
                m_CursorBeforeWait = set ? std::optional<QCursor>(m_Window->cursor()) : std::nullopt;
            m_ShowsWaitCursor = true;
            m_Window->setCursor(Qt::WaitCursor);
        }
        return taken;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        m_WheelModifiers = Modifiers(e->modifiers());
        OnWheelDelta(e->position().toPoint(), e->angleDelta().y());
        return true;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Keys that the view uses beat the menus' shortcuts.
            const int k = e->key();
            bool used = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down ||
                        k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Escape;
            used = used || UsesKey(KeyCode(*e));
            if (used)
                event->accept();
            return used;
        }
        if (OnKeyDown(KeyCode(*e)))
            return true;
        if (!e->text().isEmpty())
            return OnKeyDown(UInt32(KeyBit::Character) | e->text().at(0).unicode());
        return false;
    }
    case QEvent::Leave: {
        // The mouse left the window: the view lets go of what follows the mouse, and the tools hear a move without
        // a position. A drag keeps the mouse, so its button decides.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return false;
        OnMouseLeave();
        if (m_Controllers.empty())
            return false;
        EventInfo info;
        info.point = c_NoEventPoint;
        info.flags = UInt32(EventID::MouseMove);
        ExecuteControllers(info);
        return false;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // The text cursor of an edit comes and goes with the focus. A loss of the focus may be handled late, after
        // the focus came back, so the window tells where the focus is now. The host's own handling of the focus
        // runs as well.
        m_HasFocus = m_Window ? m_Window->hasFocus() : event->type() == QEvent::FocusIn;
        if (m_Window && m_TextEdit && m_TextEdit->IsEditing())
            m_Window->update();
        return false;
    }
    default: return false;
    }
}

} // namespace kel
