// Each function is the exported-call frame around a call of the view classes.
#include "viewer/api/ViewerApi.h"
#include "core/objects/CheckedHandle.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/ValueClass.h"
#include "core/platform/Environment.h"
#include "spatial/api/SpatialLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ItemSchemaView.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/ItemsBefore.h"
#include "viewer/scene/ViewAction.h"
#include "viewer/scene/ViewStyles.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/themes/ThemeItems.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <vector>

using namespace kel;

namespace {

bool s_AdminMode = false;

/// A message that arrived while another was being handled, kept by value until the outermost dispatch.
struct QueuedMessage {
    DataView* view;
    QEvent::Type type;
    QSize size;
};

std::deque<QueuedMessage>& Queue() {
    static std::deque<QueuedMessage> queue;
    return queue;
}

/// Raises the dispatch lock for its lifetime.
class DispatchLock {
public:
    DispatchLock() { ++g_DispatchLockCount; }
    ~DispatchLock() { --g_DispatchLockCount; }
    DispatchLock(const DispatchLock&) = delete;
    DispatchLock& operator=(const DispatchLock&) = delete;
};

/// Whether a maximized window in front of the view's window hides it: one of the windows that share a parent with
/// the view's window, or with one of its parents, lies above it in that parent's stacking order and fills it.
bool BehindMaximizedWindow(const QWidget* window) {
    for (const QWidget* w = window; w && !w->isWindow(); w = w->parentWidget()) {
        const QObjectList& siblings = w->parentWidget()->children();
        for (auto above = siblings.begin() + siblings.indexOf(w) + 1; above != siblings.end(); ++above) {
            const auto* sibling = qobject_cast<const QWidget*>(*above);
            if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->isMaximized())
                return true;
        }
    }
    return false;
}

bool IsQueuedKind(QEvent::Type type) {
    return type == QEvent::Resize || type == QEvent::FocusOut;
}

void Enqueue(DataView* view, QEvent* event) {
    if (Queue().empty())
        ++SuspendTrigger::s_SuspendLevel;
    QSize size;
    if (event->type() == QEvent::Resize)
        size = static_cast<QResizeEvent*>(event)->size();
    Queue().push_back({view, event->type(), size});
}

void Replay(const QueuedMessage& m) {
    if (m.type == QEvent::Resize) {
        QResizeEvent e(m.size, m.size);
        m.view->DispatchEvent(&e);
    } else {
        QFocusEvent e(m.type);
        m.view->DispatchEvent(&e);
    }
}

void ReplayQueue() {
    while (!Queue().empty()) {
        QueuedMessage m = Queue().front();
        Queue().pop_front();
        if (Queue().empty())
            --SuspendTrigger::s_SuspendLevel;
        Replay(m);
    }
}

/// The host's view handle, checked before it is used: null fails as a precondition, and so does a pointer that is
/// no live view of this library, such as an item or a view already destroyed. Every view is in the list of live
/// views from its construction to its destruction, and the list is asked without reading the pointer. A view of a
/// configuration that was closed can only be destroyed.
bool IsLiveView(const DataView* view) {
    const std::vector<DataView*>& views = DataView::ViewList();
    return std::find(views.begin(), views.end(), view) != views.end();
}

DataView* CheckedView(DataView* view, const char* name, const char* file, int line, bool orDestroyed = false) {
    CheckedHandle(view, name, file, line);
    if (!IsLiveView(view))
        throwErrorD("DataView", "the handle is no live view: it was destroyed or is another object");
    if (view->IsConfigurationClosed()) {
        if (!orDestroyed)
            throwErrorD("DataView", "the configuration of the view was closed: the view can only be destroyed");
        return view;
    }
    SessionData::EnterSessionOf(view->GetContext());
    return view;
}

#define KEL_VIEW(view) CheckedView((view), #view, __FILE__, __LINE__)
#define KEL_VIEW_TO_DESTROY(view) CheckedView((view), #view, __FILE__, __LINE__, true)

/// Drops the messages of a view that goes away.
void ForgetView(DataView* view) {
    auto& q = Queue();
    if (q.empty())
        return;
    std::erase_if(q, [view](const QueuedMessage& m) { return m.view == view; });
    if (q.empty())
        --SuspendTrigger::s_SuspendLevel;
}

DataView* NewView(TreeItem* context, uint32_t style, bool store) {
    switch (style) {
    case KEL_VWR_STYLE_MAP: return new GraphDataView(context, store);
    case KEL_VWR_STYLE_TABLE:
    case KEL_VWR_STYLE_CONTAINER_TABLE: return new TableDataView(context, store);
    case KEL_VWR_STYLE_CLASSIFICATION:
    case KEL_VWR_STYLE_PALETTE: return new EditPaletteView(context, store);
    case KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED:
    case KEL_VWR_STYLE_SCHEMA_TREE_UPDATED:
    case KEL_VWR_STYLE_SCHEMA_TREE:
    case KEL_VWR_STYLE_SCHEMA_SUPPLIERS:
    case KEL_VWR_STYLE_SCHEMA_EXPRESSION: return ItemSchemaView::Create(context, style, store);
    default: return nullptr;
    }
}

} // namespace

void KEL_Vwr_Load(void) {
    KEL_Spa_Load();
}

KEL_DataView* VWR_DataView_Create(KEL_TreeItem* context, uint32_t style, int32_t store) {
    return ExportFrame([&]() -> DataView* {
        TreeItemContextHandle handle(context, "VWR_DataView_Create");
        KEL_HANDLE(context);
        if (context->IsTemplate())
            context->throwItemError("Cannot process ViewDefinition that is a template");
        RefuseSettingsInTemplate(context);
        // A view writes its settings below its context as it is made; one that cannot be made takes them back, and
        // writes back the classes that it worked out again for the layers that it made before it was refused.
        const ItemsBefore before{context};
        ClassWritesTakenBack classWrites;
        try {
            return NewView(context, style, store != 0);
        } catch (...) {
            classWrites.TakeBack();
            before.TakeBackNew();
            throw;
        }
    });
}

void VWR_DataView_SetStatusTextFunc(KEL_DataView* view, KEL_ClientHandle client, KEL_StatusTextFunc func) {
    ExportFrame([&] {
        KEL_VIEW(view);
        view->SetStatusTextFunc(client, func);
    });
}

void VWR_SetCreateViewActionFunc(KEL_CreateViewActionFunc func) {
    SetViewActionFunc(func);
    SetTableViewActionFunc(func);
}

bool VWR_DataView_CanContain(KEL_DataView* view, const KEL_TreeItem* item) {
    return ExportFrame([&] {
        KEL_VIEW(view);
        if (!item || view->IsOfAnotherConfiguration(item))
            return false;
        if (dynamic_cast<ItemSchemaView*>(view))
            return true;
        if (item->InTemplate())
            return false;
        if (auto* table = dynamic_cast<TableDataView*>(view))
            return table->CanContainItem(item);
        return item->IsDataItem() && view->CanContain(static_cast<const AbstrDataItem*>(item));
    });
}

bool VWR_DataView_AddItem(KEL_DataView* view, const KEL_TreeItem* item) {
    return ExportFrame([&] {
        KEL_VIEW(view);
        KEL_HANDLE(item);
        DispatchLock lock;
        // Settings of a view name the items they show from the root of its own configuration: an item of another
        // one would be stored under a name that finds nothing there, or another item.
        if (view->IsOfAnotherConfiguration(item))
            item->throwItemError("Cannot be shown in a view of another configuration");
        if (item->IsFailed())
            item->ThrowFail();
        // A schema shows the item itself, so that a container brings its whole sub-tree up to date.
        if (auto* schema = dynamic_cast<ItemSchemaView*>(view))
            return schema->AddRoot(item);
        RefuseTemplateItem(item);
        // A table shows the attributes of a container, as many as have its domain.
        if (auto* table = dynamic_cast<TableDataView*>(view))
            return table->AddTreeItem(item);
        if (!item->IsDataItem()) {
            // A map says why it shows nothing; other views take what they can show.
            if (dynamic_cast<GraphDataView*>(view))
                item->throwItemError("Cannot Display this as Layer because it is not a DataItem");
            return false;
        }
        return view->AddItem(static_cast<const AbstrDataItem*>(item));
    });
}

bool VWR_DataView_DispatchMessage(KEL_DataView* view, void* window, uint32_t code, uintptr_t param1,
                                  intptr_t /*param2*/, intptr_t* result) {
    // A host may pass on the messages of a frame whose view is gone or was never made: it handles them itself. So it
    // does with the messages that its window gets while the view is destroyed, as the view's parts leave the window:
    // the view has left the live views by then, and an error raised there, into the window system's delivery and
    // the destruction, would end the program.
    if (!view)
        return false;
    if (!SeTranslatorFrame::IsOutermost() && !IsLiveView(view))
        return false;
    return ExportFrame([&] {
        TreeItemContextHandle context(KEL_VIEW(view)->GetContext(), "VWR_DataView_DispatchMessage");
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the event as a word
        auto* event = code == KEL_VWR_MSG_EVENT ? reinterpret_cast<QEvent*>(param1) : nullptr;
        if (g_DispatchLockCount != 0 && event && IsQueuedKind(event->type())) {
            Enqueue(view, event);
            return true;
        }
        DispatchLock lock;
        view->SetWindow(static_cast<QWidget*>(window));
        SuspendTrigger::Resume();
        if (g_DispatchLockCount == 1)
            ReplayQueue();
        switch (code) {
        case KEL_VWR_MSG_EVENT: return event && view->DispatchEvent(event);
        case KEL_VWR_MSG_COMMAND: {
            // A command runs to its end: what it calculates is not given up for waiting input.
            const SuspendTrigger::ConditionalBlocker wholeCommand(true);
            // A command that is refused leaves the settings and the items of the configuration as they were: a
            // selection made for it, or a setting written before the step that refused.
            const ItemsBefore made{view->GetContext()};
            SettingsUndo undo;
            try {
                return view->OnCommand(ToolButtonID(param1));
            } catch (...) {
                undo.TakeBack();
                made.TakeBackNew();
                throw;
            }
        }
        case KEL_VWR_MSG_COMMAND_STATE:
            if (result)
                *result = intptr_t(view->GetCommandState(ToolButtonID(param1)));
            return true;
        default: return false;
        }
    });
}

bool VWR_DataView_Update(KEL_DataView* view) {
    return ExportFrame(
        [&] {
            KEL_VIEW(view);
            TreeItemContextHandle context(view->GetContext(), "VWR_DataView_Update");
            DispatchLock lock;
            SuspendTrigger::Resume();
            // Nested inside the handling of a message or another update nothing is drawn: the views are not up
            // to date, and the host asks again once the outer call has ended. Under a view's own menus and
            // dialogs the viewer's timer draws them meanwhile.
            if (g_DispatchLockCount > 1)
                return false;
            // A view may come or go while another draws: walk a copy, and only the views that are still there.
            const std::vector<DataView*> views = DataView::ViewList();
            for (DataView* v : views) {
                const auto& live = DataView::ViewList();
                if (std::find(live.begin(), live.end(), v) == live.end())
                    continue;
                // A view that cannot be seen, hidden, minimized, in a minimized program window or behind a
                // maximized window, waits: its pending regions are drawn once it comes forward and its window asks
                // for a paint.
                QWidget* w = v->GetWindow();
                if (w &&
                    (!w->isVisible() || w->isMinimized() || w->window()->isMinimized() || BehindMaximizedWindow(w)))
                    continue;
                if (!v->UpdateView())
                    return false;
            }
            return true;
        },
        true);
}

void VWR_DataView_StoreDesktopData(KEL_DataView* view) {
    ExportFrame([&] {
        KEL_VIEW(view);
        if (!view->GetContents() || !view->GetContext())
            return;
        // A store that is refused part-way, at a setting that the user gave a rule, or one that a client reads,
        // puts back what it wrote and takes back what it made.
        const ItemsBefore made{view->GetContext()};
        SettingsUndo undo;
        try {
            view->GetContents()->Sync(view->GetContext(), ContextSyncMode::Store);
        } catch (...) {
            undo.TakeBack();
            made.TakeBackNew();
            throw;
        }
    });
}

bool VWR_DataView_GetExportInfo(KEL_DataView* view, uint32_t* tilesX, uint32_t* tilesY, uint32_t* tileWidth,
                                uint32_t* tileHeight, KEL_IString** nameBase) {
    return ExportFrame([&] {
        KEL_VIEW(view);
        DataView::ExportTiles info = view->GetExportInfo();
        if (tilesX)
            *tilesX = info.tilesX;
        if (tilesY)
            *tilesY = info.tilesY;
        if (tileWidth)
            *tileWidth = info.tileWidth;
        if (tileHeight)
            *tileHeight = info.tileHeight;
        if (nameBase)
            *nameBase = IString::Create(info.nameBase.toUtf8().constData());
        return true;
    });
}

void VWR_DataView_Destroy(KEL_DataView* view) {
    ExportFrame([&] {
        if (!view)
            return;
        ForgetView(KEL_VIEW_TO_DESTROY(view));
        delete view;
    });
}

bool VWR_SetAdminMode(bool on) {
    s_AdminMode = on;
    SetTableAdminMode(on);
    return on;
}

bool VWR_SetBusyMode(bool on) {
    SetViewerBusyMode(on);
    return on;
}

uint32_t VWR_GetViewStyleFlags(const KEL_TreeItem* item) {
    return ExportFrame([&] {
        KEL_HANDLE(item);
        return GetViewStyleFlags(item, s_AdminMode);
    });
}

uint32_t VWR_GetDefaultViewStyle(const KEL_TreeItem* item) {
    uint32_t flags = 0;
    {
        SuspendTrigger::ConditionalBlocker blocker(true);
        flags = VWR_GetViewStyleFlags(item);
    }
    return DefaultViewStyle(flags);
}

bool VWR_CanUseViewStyle(const KEL_TreeItem* item, uint32_t style) {
    SuspendTrigger::Resume();
    return VWR_GetViewStyleFlags(item) & (1u << (style % 32));
}

const KEL_Unit* VWR_DataContainer_GetDomain(const KEL_TreeItem* item, int32_t depth, bool includeHidden) {
    return ExportFrame([&] { return ContainerDomain(KEL_HANDLE(item), depth, includeHidden); });
}

uint32_t VWR_DataContainer_GetItemCount(const KEL_TreeItem* item, const KEL_Unit* unit, int32_t depth,
                                        bool includeHidden) {
    return ExportFrame([&] { return ContainerItemCount(KEL_HANDLE(item), KEL_HANDLE(unit), depth, includeHidden); });
}

const KEL_DataItem* VWR_DataContainer_GetItem(const KEL_TreeItem* item, const KEL_Unit* unit, uint32_t n, int32_t depth,
                                              bool includeHidden) {
    return ExportFrame([&] { return ContainerItem(KEL_HANDLE(item), KEL_HANDLE(unit), n, depth, includeHidden); });
}

const KEL_DataItem* VWR_EditPaletteView_Create(KEL_TreeItem* container, const KEL_TreeItem* classItem,
                                               const KEL_TreeItem* themeItem) {
    return ExportFrame([&]() -> const AbstrDataItem* {
        TreeItemContextHandle handle(container, "EditPaletteView::Create");
        KEL_HANDLE(container);
        return EditPaletteView::Create(container, KEL_OPTIONAL_HANDLE(classItem), KEL_OPTIONAL_HANDLE(themeItem));
    });
}

const KEL_DataItem* VWR_DataItem_FindClassification(const KEL_DataItem* item) {
    return ExportFrame([&] {
        KEL_HANDLE(item);
        return FindClassification(item);
    });
}
