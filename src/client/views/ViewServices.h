// What the view frames and windows need of the rest of the program: the desktop manager, the idle pass, and the
// ways to tell or ask the user. The main window fills it in; tests fill it with recorders.
#pragma once

#include "tree/api/Tree.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kel {

class DesktopManager;

/// The idle callbacks of the view frames; the program's idle pass runs them from the last registered to the
/// first. A callback sets its argument to false while its view has work left.
class IdleCallbacks {
public:
    using Callback = std::function<void(bool& done)>;
    void Add(const void* owner, Callback callback);
    void Remove(const void* owner);
    /// True when every view is up to date; a callback may remove itself or another while this runs.
    bool Run();
    std::size_t Size() const { return m_Entries.size(); }

private:
    struct Entry {
        const void* owner;
        Callback callback;
    };
    std::vector<Entry> m_Entries;
};

struct ViewServices {
    DesktopManager* desktops = nullptr;
    IdleCallbacks idle;
    /// A message for the user (silent while the program stops).
    std::function<void(const QString&)> showMessage;
    /// An error box.
    std::function<void(const QString&)> showError;
    /// OK or Cancel on a question with a caption; true for OK.
    std::function<bool(const QString& text, const QString& caption)> confirm;
    /// Whether a configuration is loaded; closing windows while it closes skips the desktop bookkeeping.
    std::function<bool()> configurationLoaded;
    /// Administrator mode shows hidden items in the lists of the dialogs.
    std::function<bool()> adminMode;
    /// The configuration's classifications container, whose classifications the views offer; may be empty.
    std::function<const KEL_TreeItem*()> classifications;
    /// While the user ignores errors (Ignore in the error box) no error box opens.
    std::function<bool()> errorsSuppressed;
    /// Starts the program's busy period, if none runs, before a view asks the libraries for work that may
    /// calculate; the next idle pass with nothing left to do ends it.
    std::function<void()> beginBusy;

    void ShowMessage(const QString& text) const;
    void ShowError(const QString& text) const;
    bool Confirm(const QString& text, const QString& caption) const;
    bool ConfigurationLoaded() const { return !configurationLoaded || configurationLoaded(); }
    bool AdminMode() const { return adminMode && adminMode(); }
    bool ErrorsSuppressed() const { return errorsSuppressed && errorsSuppressed(); }
    void BeginBusy() const {
        if (beginBusy)
            beginBusy();
    }
};

/// The record with which the viewer asks, by state-change code 23, for a window for a view that it made itself
/// (a palette editor). The client writes the widget in which the view is to draw into `window`.
struct ViewRequest {
    std::uint32_t style; ///< the view style in the low 8 bits
    void* view;          ///< the viewer's view
    KEL_TreeItem* viewItem;
    const char* caption;
    std::int32_t hasSize;
    std::int32_t width;  ///< of the client area, when hasSize
    std::int32_t height; ///< of the client area, when hasSize
    void* window;        ///< written by the client; null when no window was made
};

} // namespace kel
