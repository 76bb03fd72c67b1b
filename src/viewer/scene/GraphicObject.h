// The base of every object that a view shows, and the containers of the scene graph.
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/SharedPtr.h"
#include "core/values/Shapes.h"

#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kel {

class DataView;
class GraphDrawer;
class TreeItem;
struct EventInfo;

/// The state bits of graphic objects. The bits from FamilyBit0 up mean what each family makes of them.
enum class GraphicFlag : UInt32 {
    Visible = 0x2000,
    EffectivelyVisible = 0x4000,
    Exclusive = 0x8000, ///< for layers: only one such layer of a set is visible
    Active = 0x10000,
    NotActivatedByClick = 0x20000,
    ShowsEntries = 0x40000,
    Transparent = 0x80000,
    PaintsWholeArea = 0x100000,
    ClipToArea = 0x200000,
    Drawn = 0x400000,
    ViewUpToDate = 0x800000,
    UpdateComplete = 0x1000000,
    ShowSelectedOnly = 0x2000000,
    FamilyBit0 = 0x4000000,
    FamilyBit1 = 0x8000000,
    FamilyBit2 = 0x10000000,
};

/// Commands of tool buttons and menus.
enum class ToolButtonID : UInt32 {
    ZoomAllLayers = 0,
    ZoomActiveLayer = 1,
    ZoomSelected = 2,
    ZoomIn1 = 3,
    ZoomOut1 = 4,
    ZoomIn2 = 5,
    ZoomOut2 = 6,
    Pan = 7,
    NoTool = 8,
    Info = 9,
    SelectObject = 10,
    SelectRect = 11,
    SelectCircle = 12,
    SelectPolygon = 13,
    SelectDistrict = 14,
    SelectAll = 15,
    SelectMarkedRows = 17,
    CopyView = 18,
    CopyLegend = 19,
    Export = 20,
    SelectNone = 16,
    CutSelected = 21,
    CopySelected = 22,
    PasteInPlace = 23,
    Paste = 24,
    DeleteSelected = 25,
    LayoutMapOnly = 26,
    LayoutMapAndLegend = 27,
    LayoutMapOverviewAndLegend = 28,
    DetailsAll = 29,
    DetailsActive = 30,
    DetailsNone = 31,
    NeedleOn = 32,
    NeedleOff = 33,
    ScaleBarOn = 34,
    ScaleBarOff = 35,
    ShowSelectedOnlyOn = 36,
    ShowSelectedOnlyOff = 37,
};

/// What a tool button shows.
enum class CommandState : UInt32 { Enabled = 0, Disabled = 1, Hidden = 2, Down = 3, Up = 4 };

class GraphicObject;

struct MenuItem {
    QString caption; ///< empty: a separator
    std::function<void()> command;
    UInt32 flags = 0;
    int level = 0;
};

struct MenuData {
    std::vector<MenuItem> items;
    int level = 0;
    /// Where in the view the menu was asked for, in device pixels; (-1, -1) when not known.
    QPoint point{-1, -1};
    void Add(QString caption, std::function<void()> command, UInt32 flags = 0) {
        items.push_back({std::move(caption), std::move(command), flags, level});
    }
};
inline constexpr UInt32 c_MenuChecked = 0x8;
inline constexpr UInt32 c_MenuGrayed = 0x1;
inline constexpr UInt32 c_MenuDisabled = 0x2;

enum class ContextSyncMode { Load, Store };

class GraphicObject {
public:
    explicit GraphicObject(GraphicObject* owner);
    virtual ~GraphicObject();
    GraphicObject(const GraphicObject&) = delete;
    GraphicObject& operator=(const GraphicObject&) = delete;

    GraphicObject* GetOwner() const { return m_Owner; }
    void SetOwner(GraphicObject* owner) { m_Owner = owner; }
    virtual DataView* GetDataView() const;

    bool Has(GraphicFlag f) const { return m_Flags & UInt32(f); }
    void Set(GraphicFlag f, bool on = true) { m_Flags = on ? (m_Flags | UInt32(f)) : (m_Flags & ~UInt32(f)); }

    /// The view-context item where the object keeps its settings; may be none.
    TreeItem* GetContext() const { return m_Context.get(); }
    void SetContext(TreeItem* context);

    // Visibility: the own setting, and the effective one that also needs a visible owner.
    bool IsVisible() const { return Has(GraphicFlag::Visible); }
    bool AllVisible() const { return Has(GraphicFlag::EffectivelyVisible); }
    virtual void SetIsVisible(bool visible);
    /// Shows the object and the owners it needs to be seen. An owner that shows its entries (a group of layers)
    /// and was hidden comes back with only the entry that asked for it.
    void MakeVisible();
    /// The show and hide command of legend entries and layers: an object that can be seen is hidden; otherwise it
    /// is made visible, and one that shows its entries shows its whole sub-tree of hidden entries with it.
    void ToggleVisibility();
    void UpdateEffectiveVisibility();
    virtual void OnVisibilityChanged() {}

    bool IsActive() const { return Has(GraphicFlag::Active); }
    virtual void SetActive(bool active) { Set(GraphicFlag::Active, active); }

    virtual SizeT NrEntries() const { return 0; }
    /// Called after entries were added, removed or reordered.
    virtual void OnEntriesChanged() { InvalidateDraw(); }
    virtual GraphicObject* GetEntry(SizeT i) const;

    /// The device rectangle in the view's client pixels where the object lies now.
    virtual QRect GetAbsDeviceRect() const = 0;
    /// Where the entries may show, in the same pixels: the whole object, unless it covers part of it itself.
    virtual QRect GetEntriesArea() const { return GetAbsDeviceRect(); }
    const QRect& GetDrawnRect() const { return m_DrawnRect; }
    void SetDrawnRect(const QRect& r) {
        m_DrawnRect = r;
        Set(GraphicFlag::Drawn);
    }

    /// Paints the background of the object's area; transparent objects and those that paint their whole
    /// area themselves have none.
    virtual void DrawBackground(GraphDrawer& drawer);
    /// Draws the object itself (not its entries); true when it gave way and must be resumed.
    virtual bool Draw(GraphDrawer&) { return false; }
    /// Drawing the object raised an error: by default it is logged once and the object is tried again when
    /// something invalidates its area.
    virtual void OnDrawFailed(const char* error);
    /// Draws over the view's image in the paint event, inverting: carets and selections.
    virtual void DrawOverlay(QPainter&) const {}
    /// Sets what the object's entries are drawn with, such as the world transformation of a view port.
    virtual void PrepareDrawer(GraphDrawer&) {}
    /// 0x00BBGGRR, or 0xFFFFFFFF for none.
    virtual UInt32 GetBkColor() const;

    virtual bool MouseEvent(EventInfo&) { return false; }
    virtual bool OnKeyDown(UInt32) { return false; }
    /// Whether `OnKeyDown` takes the key, so that the view claims it before the shortcuts of the host's menus.
    virtual bool UsesKey(UInt32) const { return false; }
    virtual bool OnCommand(ToolButtonID) { return false; }
    virtual CommandState GetCommandState(ToolButtonID id) const;
    virtual void FillMenu(MenuData& menu);
    virtual bool CanShowSelectedOnly() const { return false; }
    void SetShowSelectedOnly(bool on);
    /// Called after the show-selected-only mode changed.
    virtual void OnShowSelectedOnlyChanged() {}

    /// Loads or stores the settings in the context item.
    virtual void Sync(TreeItem* context, ContextSyncMode mode);
    /// The stored class name, which names the object's context item and is its DialogType; none for objects that
    /// keep no settings of their own.
    virtual const char* GetClassName() const { return nullptr; }
    /// Detaches the object from its context item, which is hidden and goes once nothing holds it any more.
    void ReleaseContextItem();
    /// Brings what the object shows up to date before drawing.
    virtual void DoUpdateView() {}

    /// Queues the object's area for drawing.
    void InvalidateDraw();
    /// The last error of a failed object, and the state that its data failed to reach; a failed object draws
    /// nothing more and shows the reason in its menu. An empty message clears the failure.
    void Fail(QString message, ProgressState level = PS_DataReady) {
        m_FailReason = std::move(message);
        m_FailLevel = level;
    }
    const QString& FailReason() const { return m_FailReason; }

private:
    UInt32 m_Flags = UInt32(GraphicFlag::Visible) | UInt32(GraphicFlag::EffectivelyVisible);
    GraphicObject* m_Owner = nullptr;
    SharedPtr<TreeItem> m_Context;
    QRect m_DrawnRect{QPoint(-1, -1), QPoint(-2, -2)};
    QString m_FailReason;
    ProgressState m_FailLevel = PS_None;
};

/// When the container keeps its settings in a context item, gives an entry that has none a new sub-item of it,
/// named after the entry's class and the first free number, and stores the entry there.
void StoreInNewSubItem(GraphicObject& container, GraphicObject& entry);
/// Puts the context items of the entries first among the container's sub-items, in entry order, so that a
/// stored view loads them in that order.
void SyncSubItemOrder(GraphicObject& container);

/// A graphic object with ordered entries of its own kind, owned by it. Entries are drawn in order, so the
/// last lies on top.
template <typename T>
class GraphicContainer : public T {
public:
    using T::T;

    SizeT NrEntries() const override { return SizeT(m_Entries.size()); }
    T* GetEntry(SizeT i) const override { return m_Entries.at(i).get(); }

    /// Inserts the entry in front of the one at `position` (at the end for a position beyond the last). When the
    /// container keeps its settings, an entry without a context item gets one at once, a new sub-item after the
    /// others whatever the position; a storing `Sync` puts the sub-items in entry order.
    T* InsertEntry(std::unique_ptr<T> entry, SizeT position = 0xFFFFFFFF) {
        T* e = entry.get();
        e->SetOwner(this);
        e->UpdateEffectiveVisibility();
        auto at = position >= m_Entries.size() ? m_Entries.end() : m_Entries.begin() + position;
        m_Entries.insert(at, std::move(entry));
        StoreInNewSubItem(*this, *e);
        this->OnEntriesChanged();
        return e;
    }
    /// Takes the entry out, keeping its context item: for a move to another place.
    std::unique_ptr<T> RemoveEntry(SizeT i) {
        std::unique_ptr<T> e = std::move(m_Entries.at(i));
        m_Entries.erase(m_Entries.begin() + i);
        e->SetOwner(nullptr);
        this->OnEntriesChanged();
        return e;
    }
    /// Takes all entries out and destroys them, then tells the container once: entries that refer to objects
    /// which are gone already are not laid out again on the way.
    void RemoveAllEntries() {
        std::vector<std::unique_ptr<T>> gone = std::move(m_Entries);
        m_Entries.clear();
        for (const std::unique_ptr<T>& e : gone)
            e->SetOwner(nullptr);
        gone.clear();
        this->OnEntriesChanged();
    }
    /// Moves an entry in front of the one at `position`, counted before the move; `NrEntries` is the end. Of A,
    /// B, C, D, moving A to 3 gives B, C, A, D. A move to the entry's own place or the next changes nothing.
    void MoveEntry(SizeT from, SizeT position) {
        const SizeT n = SizeT(m_Entries.size());
        if (from >= n || position > n || position == from || position == from + 1)
            return;
        auto first = m_Entries.begin();
        if (position < from)
            std::rotate(first + position, first + from, first + from + 1);
        else
            std::rotate(first + from, first + from + 1, first + position);
        SyncSubItemOrder(*this);
        this->OnEntriesChanged();
    }
    SizeT FindEntry(const GraphicObject* e) const {
        for (SizeT i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].get() == e)
                return i;
        return 0xFFFFFFFF;
    }
    T* GetActiveEntry() const {
        for (const auto& e : m_Entries)
            if (e->IsActive())
                return e.get();
        return nullptr;
    }
    void SetActiveEntry(T* entry) {
        for (const auto& e : m_Entries)
            e->SetActive(e.get() == entry);
    }

protected:
    std::vector<std::unique_ptr<T>> m_Entries;
};

} // namespace kel
