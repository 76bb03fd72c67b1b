// One view window: its scene graph, backing image, pending regions, mouse tools and message handling.
#pragma once

#include "tree/items/ForwardSharedPtr.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/MovableObject.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <cstdint>
#include <memory>
#include <vector>

class QEvent;

namespace kel {

class AbstrDataItem;
class TextEditState;
class TreeItem;

using StatusTextFunc = void (*)(std::uintptr_t clientHandle, std::int32_t kind, const char* text);

/// A view lives from its creation to its destruction by the host; the host's widget passes its events here.
/// The tool groups that the configuration offers, "NrGroups" of section "Tools" of config.ini (3 when it is not
/// given), read once: 1 navigates only, 2 also selects, 3 also edits grids.
UInt32 GetNrToolGroups();
/// A configured number of tool groups brought into 1 to 3.
UInt32 ClampToolGroups(int configured);
/// The least number of tool groups with which the command is offered.
UInt32 ToolGroupOf(ToolButtonID id);

/// While the host says it is busy, or a calculation is under way, the views show the wait cursor and ask nobody
/// for theirs.
void SetViewerBusyMode(bool on);
bool IsViewerBusy();

class DataView {
public:
    explicit DataView(TreeItem* context);
    virtual ~DataView();
    DataView(const DataView&) = delete;
    DataView& operator=(const DataView&) = delete;

    TreeItem* GetContext() const { return m_Context.get(); }
    /// Whether the configuration of the context item was closed since the view was made. The view holds its
    /// context, and with it the items above, so that what it reads stays there; it draws nothing more, and its
    /// exported functions refuse every call but its destruction.
    bool IsConfigurationClosed() const;
    /// Whether the item is of another configuration than the view's context: a view shows, and keeps settings
    /// for, the items of its own configuration only. Items that a calculation made apart from any configuration
    /// are of none.
    bool IsOfAnotherConfiguration(const TreeItem* item) const;
    QWidget* GetWindow() const { return m_Window; }
    void SetWindow(QWidget* window);

    /// Loads the settings from the context item, or stores the initial ones there.
    void SetContents(std::unique_ptr<MovableObject> contents, bool store);
    MovableObject* GetContents() const { return m_Contents.get(); }

    virtual bool CanContain(const AbstrDataItem*) const { return false; }
    virtual bool AddItem(const AbstrDataItem*) { return false; }
    /// The tile export settings: tiles across and down, pixels of a tile across and down, a file name base.
    struct ExportTiles {
        UInt32 tilesX = 0, tilesY = 0, tileWidth = 0, tileHeight = 0;
        QString nameBase;
    };
    virtual ExportTiles GetExportInfo() { return {}; }

    /// Handles one event of the host's widget; true when it was handled.
    bool DispatchEvent(QEvent* event);
    /// Offers the command to the contents, which pass it on to what they show; true when it was handled.
    virtual bool OnCommand(ToolButtonID id);
    CommandState GetCommandState(ToolButtonID id) const;
    /// Draws pending regions; false while work remains.
    virtual bool UpdateView();
    /// Something drawn in this pass changes what the next one lays out: the pass does not count as complete.
    void AskAnotherPass() { m_AnotherPass = true; }

    // Drawing.
    QSize ClientSize() const { return m_Size; }
    void Resize(QSize size);
    void InvalidateRect(const QRect& rect);
    void InvalidateAll() { InvalidateRect(QRect(QPoint(0, 0), m_Size)); }
    /// Shifts the pixels in `rect` by (dx, dy) and queues only the strip that the shift uncovers.
    void Scroll(const QRect& rect, int dx, int dy);
    const QImage& GetImage() const { return m_Image; }
    /// What the paint event adds over the image: the selection overlay inverted, then the overlays of objects and
    /// tools. It reads no data: whatever it shows was worked out before.
    void PaintOverlays(QPainter& painter) const;
    /// The selection overlay's pattern, repeated from `SelectionPatternOrigin`: over the selected cells, in
    /// difference mode, it inverts the pixels but for dots of 2 by 2 pixels every 4, which it shifts by half the
    /// range of each colour channel (value v becomes |v - 128|), so that a selected cell of any colour looks
    /// selected, middle grey included.
    static QImage SelectionPattern();
    static constexpr int c_SelectionPatternSize = 4;
    /// Whether the pixel at the device point is a dot of the selection pattern that starts at `origin`.
    static constexpr bool IsSelectionDot(QPoint at, QPoint origin = QPoint()) {
        return ((at.x() - origin.x()) & (c_SelectionPatternSize - 1)) < 2 &&
               ((at.y() - origin.y()) & (c_SelectionPatternSize - 1)) < 2;
    }
    /// Where the selection pattern starts, in device pixels: a map moves it with the pixels that its pans scroll,
    /// so that the dots stay on the cells they were drawn over.
    virtual QPoint SelectionPatternOrigin() const { return QPoint(); }
    /// The area that the paint event shows inverted: the selected cells of the grids, as the update pass found
    /// them.
    const QRegion& GetSelectionOverlay() const { return m_SelectionOverlay; }
    /// Inverts the state of the area in the overlay and asks the window to show it.
    void ToggleSelectionOverlay(const QRegion& area);
    const DrawRegionStack& GetRegionStack() const { return m_Regions; }
    /// Draws the whole scene, or a piece of it, into another image with the same drawer.
    void DrawToImage(QImage& target, QPoint origin);

    // Mouse tools and carets.
    void InsertController(std::unique_ptr<AbstrController> controller);
    AbstrController* GetController() const { return m_Controllers.empty() ? nullptr : m_Controllers.back().get(); }
    void OnScrolled();
    void UpdateOverlay(const QRect& oldRect, const QRect& newRect);

    // Host callbacks.
    void SetStatusTextFunc(std::uintptr_t clientHandle, StatusTextFunc func) {
        m_StatusClient = clientHandle;
        m_StatusFunc = func;
    }
    /// The kinds of status text: a passing text for the status line, or the caption of the view's window.
    static constexpr int c_StatusLine = 0, c_Caption = 1;
    bool HasStatusTextFunc() const { return m_StatusFunc != nullptr; }
    void SetStatusText(const QString& text, int kind = c_StatusLine) const;

    /// Chooses an entry of a context menu; tests set it in place of the popup menu.
    using MenuChooser = int (*)(const MenuData& menu);
    static MenuChooser SetMenuChooser(MenuChooser chooser);

    /// Makes the object (or none) the active one: the objects above the old active object lose their active
    /// state up to the first one that also owns the new one, which keeps it; then those from there down to the new
    /// object gain it, the new object last.
    void Activate(MovableObject* object);
    /// The active object as keys see it: when objects of the stored chain went, the nearest one that is left;
    /// then, while it is hidden, it gives its active state up to its owner.
    MovableObject* CurrentActiveObject();

    /// The one in-place text edit of the view.
    TextEditState& GetTextEditState();
    /// Whether the window has the keyboard focus. The text cursor of an in-place edit shows only then; the edit
    /// itself goes on while the focus is elsewhere, and its cursor comes back with the focus.
    bool HasKeyboardFocus() const { return m_HasFocus; }
    /// Gives the window back the cursor that what lies under the mouse chose, once the viewer is no longer busy.
    void EndWaitCursor();

    /// Every live view, in the order of creation, for the idle update of the host.
    static const std::vector<DataView*>& ViewList();

protected:
    /// Offers the key to the active object, then to each of its owners, until one takes it; without an active
    /// object the contents have it.
    virtual bool OnKeyDown(UInt32 key);
    /// Whether the object that the key goes to, or one of its owners, takes the key.
    bool UsesKey(UInt32 key);
    virtual bool OnWheel(QPoint point, int notches);
    /// The mouse left the window with no button held: what follows its position, such as the needle, goes.
    virtual void OnMouseLeave() {}
    /// A wheel event's delta as it comes, 120 to a notch and finer on a touchpad: by default added up into
    /// whole notches for `OnWheel`.
    virtual bool OnWheelDelta(QPoint point, int delta);
    /// Shift, Ctrl and Alt as the wheel event being handled gives them, in event bits.
    UInt32 WheelModifiers() const { return m_WheelModifiers; }
    void ShowContextMenu(const MenuData& menu);

private:
    void Paint();
    bool OnMouse(EventInfo event);
    /// Offers the event to every tool in turn; answers whether one took it.
    bool ExecuteControllers(EventInfo& event);
    /// Ends, without their action, the tools that still wait for the release of an earlier press.
    void EndToolsThatLostTheMouse();
    GraphicObject* ObjectAt(GraphicObject& object, QPoint point) const;
    /// A right-button release: every object under the point adds its menu entries and is offered the event, the
    /// entries of a container in their order before the container itself, until one takes it. So all layers of
    /// a map that lie under the point add theirs, not only the one drawn on top.
    bool CollectMenu(GraphicObject& object, EventInfo& event, MenuData& menu);
    /// The stored chain of the active object, cut off where an object is no longer an entry of the one above it.
    /// Only objects that are still in the contents are looked at.
    void DropGoneActiveObjects();
    /// Whether the object is the contents or lies anywhere in them.
    bool IsInContents(const GraphicObject* object) const;

    ForwardSharedPtr<TreeItem> m_Context;
    /// Goes after every later member and before the context: what the view wrote below a context that the tree no
    /// longer holds (a client gave it back) is held by nobody and would hold the context, and its tree, for ever.
    struct UnheldItemsSweep {
        const ForwardSharedPtr<TreeItem>& context;
        ~UnheldItemsSweep();
    } m_UnheldItemsSweep{m_Context};
    /// The root of the context's tree, which the context holds, and whether the configuration held it when the
    /// view was made: a configuration that closes lets go of its items.
    const TreeItem* m_ContextRoot = nullptr;
    bool m_RootWasHeld = false;
    QPointer<QWidget> m_Window;
    /// Before the contents, which take their part out of it when they go.
    QRegion m_SelectionOverlay;
    std::unique_ptr<TextEditState> m_TextEdit; ///< outlives the contents, whose controls it may name
    std::unique_ptr<MovableObject> m_Contents;
    QImage m_Image;
    QSize m_Size;
    DrawRegionStack m_Regions;
    std::vector<std::unique_ptr<AbstrController>> m_Controllers;
    /// The active object and its owners up to the top, innermost first; the object itself is the first one.
    /// Only read through `DropGoneActiveObjects`, as objects may have gone since.
    std::vector<GraphicObject*> m_ActiveChain;
    std::uintptr_t m_StatusClient = 0;
    StatusTextFunc m_StatusFunc = nullptr;
    int m_WheelRemainder = 0;
    UInt32 m_WheelModifiers = 0;
    bool m_InController = false;
    bool m_HasFocus = false;
    /// The window shows the wait cursor of a busy viewer; what lies under the mouse chose the cursor kept here,
    /// or none for the arrow.
    bool m_ShowsWaitCursor = false;
    std::optional<QCursor> m_CursorBeforeWait;
    bool m_Updating = false;
    bool m_AnotherPass = false;
};

} // namespace kel
