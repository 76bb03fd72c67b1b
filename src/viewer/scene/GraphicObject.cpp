/*
 * Implements the shared behaviour of scene objects, which form a tree through their owners and
 * entries. Visibility is held twice: the object's own flag, and an effective flag that also needs
 * the owner to be effectively visible and is passed down the tree after a change. Redraw requests
 * climb the owner chain to the data view and depend on the effective flag. Settings are
 * synchronised with a context item, and the free functions at the end create such items for new
 * entries and keep them in entry order.
 */
#include "viewer/scene/GraphicObject.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/items/TreeItem.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/SubItemNames.h"
#include "viewer/themes/Palette.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kel {

GraphicObject::GraphicObject(GraphicObject* owner) : m_Owner(owner) {}

GraphicObject::~GraphicObject() = default;

// Climbs the owner chain until an override answers; a chain that ends without one gives null, and
// InvalidateDraw then does nothing.
DataView* GraphicObject::GetDataView() const {
    return m_Owner ? m_Owner->GetDataView() : nullptr;
}

void GraphicObject::SetContext(TreeItem* context) {
    m_Context = context;
}

// An object that reports entries through NrEntries() has to override this, since the loops here
// call it for every index below that count.
GraphicObject* GraphicObject::GetEntry(SizeT) const {
    throwIllegalAbstract(__FILE__, __LINE__, "GetEntry");
}

void GraphicObject::SetIsVisible(bool visible) {
    if (visible == IsVisible())
        return;
    // Hiding has to invalidate first, because InvalidateDraw ignores an object that is no longer
    // effectively visible. Showing invalidates after the flags are updated, for the same reason.
    if (!visible)
        InvalidateDraw();
    Set(GraphicFlag::Visible, visible);
    UpdateEffectiveVisibility();
    WriteParam<Bool>(GetContext(), "Visible", Bool(visible)); // kept at once, like the other settings
    if (visible)
        InvalidateDraw();
    if (m_Owner)
        m_Owner->OnEntriesChanged();
}

void GraphicObject::MakeVisible() {
    if (AllVisible())
        return;
    // Owners come first, as an object cannot be effectively visible under a hidden one. If its own
    // flag was already set, showing the owner may be enough.
    if (m_Owner) {
        m_Owner->MakeVisible();
        if (AllVisible())
            return;
    }
    // Hiding the entries keeps an opened group from showing all of them. For a hidden group with
    // entries A and B, A.MakeVisible() hides both, shows the group and then shows A; B stays
    // hidden.
    if (Has(GraphicFlag::ShowsEntries))
        for (SizeT i = NrEntries(); i-- > 0;)
            GetEntry(i)->SetIsVisible(false);
    SetIsVisible(true);
}

void GraphicObject::ToggleVisibility() {
    if (AllVisible())
        SetIsVisible(false);
    else
        MakeVisible();
    // Unlike MakeVisible, switching a group on this way brings up its hidden entries too, and
    // theirs in turn. After switching off, the method ends here and the entries keep their own
    // flags.
    if (!Has(GraphicFlag::ShowsEntries) || !IsVisible())
        return;
    for (SizeT i = NrEntries(); i-- > 0;)
        if (GraphicObject* entry = GetEntry(i); !entry->IsVisible())
            entry->ToggleVisibility();
}

void GraphicObject::UpdateEffectiveVisibility() {
    // The object's own effective flag must be settled before the entries are visited, since each
    // of them reads it from its owner.
    bool effective = IsVisible() && (!m_Owner || m_Owner->AllVisible());
    if (effective != AllVisible()) {
        Set(GraphicFlag::EffectivelyVisible, effective);
        OnVisibilityChanged();
    }
    for (SizeT i = 0; i < NrEntries(); ++i)
        GetEntry(i)->UpdateEffectiveVisibility();
}

UInt32 GraphicObject::GetBkColor() const {
    return MakeStoredColor(240, 240, 240); // the face colour of buttons
}

void GraphicObject::DrawBackground(GraphDrawer& drawer) {
    if (Has(GraphicFlag::Transparent) || Has(GraphicFlag::PaintsWholeArea))
        return;
    UInt32 color = GetBkColor();
    // This value means no background, so what lies beneath stays visible.
    if (color == 0xFFFFFFFF)
        return;
    drawer.Painter().fillRect(GetAbsDeviceRect(), QColor::fromRgb(ToArgb(color)));
}

CommandState GraphicObject::GetCommandState(ToolButtonID id) const {
    switch (id) {
    // Both commands report the one state of the mode: pressed while it is on, else released where it can be
    // switched on, else disabled.
    case ToolButtonID::ShowSelectedOnlyOn:
    case ToolButtonID::ShowSelectedOnlyOff:
        return Has(GraphicFlag::ShowSelectedOnly) ? CommandState::Down
               : CanShowSelectedOnly()            ? CommandState::Up
                                                  : CommandState::Disabled;
    default: return CommandState::Hidden;
    }
}

namespace {
/// The name of the object's class, as the failure entry names it: the stored class name, which tells the kinds of
/// one class apart (a point layer from a polygon layer), else the class in the code without its namespace.
QString ClassNameOf(const GraphicObject& object) {
    if (const char* stored = object.GetClassName())
        return QString::fromLatin1(stored);
    const char* mangled = typeid(object).name();
    int status = 0;
    // __cxa_demangle allocates the name with malloc, hence std::free as the deleter. On failure
    // the mangled name is used. The last "::" section turns "kel::GraphicObject" into
    // "GraphicObject".
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    return QString::fromUtf8(status == 0 ? name.get() : mangled).section(QStringLiteral("::"), -1);
}
} // namespace

void GraphicObject::OnDrawFailed(const char* error) {
    reportD(SeverityTypeID::ST_Error, "\n*****     Exception while drawing:\n", error);
}

void GraphicObject::FillMenu(MenuData& menu) {
    if (m_FailReason.isEmpty())
        return;
    // One entry, with the lines of the reason one level deeper.
    menu.Add(QStringLiteral("See FailReason Level %1 of %2").arg(int(m_FailLevel)).arg(ClassNameOf(*this)), nullptr);
    ++menu.level;
    for (const QString& line : m_FailReason.split(QLatin1Char('\n')))
        menu.Add(line, nullptr);
    --menu.level;
}

void GraphicObject::SetShowSelectedOnly(bool on) {
    if (on == Has(GraphicFlag::ShowSelectedOnly))
        return;
    Set(GraphicFlag::ShowSelectedOnly, on);
    InvalidateDraw();
    OnShowSelectedOnlyChanged();
}

void GraphicObject::Sync(TreeItem* context, ContextSyncMode mode) {
    if (!context)
        return;
    SetContext(context);
    const bool store = mode == ContextSyncMode::Store;
    // Loading can change the Visible flag without going through SetIsVisible, so the effective
    // flags of this branch are recomputed when it did. Storing leaves the flags as they are.
    bool wasVisible = IsVisible();
    SyncFlag(store, *this, context, "Visible", GraphicFlag::Visible, true);
    SyncFlag(store, *this, context, "Active", GraphicFlag::Active, false);
    SyncFlag(store, *this, context, "ShowSelectedOnly", GraphicFlag::ShowSelectedOnly, false);
    if (!store && wasVisible != IsVisible())
        UpdateEffectiveVisibility();
}

// Leaves the object without a context, the state in which StoreInNewSubItem is willing to give it
// a new item.
void GraphicObject::ReleaseContextItem() {
    if (TreeItem* context = GetContext()) {
        context->SetIsHidden(true);
        context->EnableAutoDelete();
    }
    SetContext(nullptr);
}

void StoreInNewSubItem(GraphicObject& container, GraphicObject& entry) {
    TreeItem* context = container.GetContext();
    const char* className = entry.GetClassName();
    // An entry that already has a context is left alone, so a repeated call creates no second
    // item. The class name is required because it serves both as the base of the item's name and
    // as its DialogType.
    if (!context || entry.GetContext() || !className)
        return;
    static const TokenID s_DialogType("DialogType");
    TreeItem* sub = context->CreateItem(UniqueSubItemName(context, className));
    TreeItem::GetStaticClass()->FindPropDef(s_DialogType)->SetValueAsCharArray(sub, className);
    entry.Sync(sub, ContextSyncMode::Store);
}

void SyncSubItemOrder(GraphicObject& container) {
    TreeItem* context = container.GetContext();
    if (!context)
        return;
    std::vector<TreeItem*> order;
    order.reserve(container.NrEntries());
    for (SizeT i = 0; i < container.NrEntries(); ++i)
        order.push_back(container.GetEntry(i)->GetContext());
    context->PutSubItemsFirst(order);
}

void GraphicObject::InvalidateDraw() {
    DataView* view = GetDataView();
    if (!view || !AllVisible())
        return;
    QRect rect = GetAbsDeviceRect();
    // The place of the last drawing is included so that a moved object is also erased there: drawn
    // at x 0 to 49 and now at 30 to 79, it invalidates 0 to 79.
    if (Has(GraphicFlag::Drawn))
        rect |= m_DrawnRect;
    view->InvalidateRect(rect);
}

} // namespace kel
