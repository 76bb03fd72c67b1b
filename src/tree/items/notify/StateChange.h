// State-change notifications: the channel through which the tree tells its clients that an item changed, and
// through which the viewer asks the client for services.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

class TreeItem;

using NotificationCode = std::uint32_t;

/// The codes in use. Codes 5, 6 and 7 are the progress state that an item reached coming from below PrimaryData.
enum : NotificationCode {
    NC_Invalidated = 0,
    NC_PrimaryData = 5,
    NC_Validation = 6,
    NC_Commit = 7,
    NC_MetaInfoFailed = 8,
    NC_DataFailed = 12,
    NC_ValidationFailed = 13,
    NC_Deleted = 19,
    NC_Changed = 20,
    /// From here on the codes are requests of the viewer: only the global callbacks hear them, and the item
    /// argument is never read (for NC_RequestWindow it is the viewer's request record).
    NC_MakeCurrent = 21,
    NC_ShowStatistics = 22,
    NC_RequestWindow = 23,
};

/// A pointer-sized value of the client's, handed back with every call and never read.
using ClientHandle = std::uintptr_t;

extern "C" {
typedef void (*StateChangeNotificationFunc)(ClientHandle client, const TreeItem* item, NotificationCode code);
}

/// Hands the code to the global callbacks and then, for codes up to NC_Changed, to those registered for the item;
/// each group in the order of (callback, client handle). Nothing happens while a StateChangeBlocker lives, nor for
/// a passor item and a code below NC_MakeCurrent. A callback may release any registration, register new ones and
/// notify again; an error that escapes a callback passes to the caller and the remaining callbacks are skipped.
/// After NC_Deleted the item's own registrations are dropped, so none outlives its item.
void NotifyStateChange(const TreeItem* item, NotificationCode code);

/// Registrations; registering an existing pair (or triple) again changes nothing, and releasing one that does
/// not exist does nothing.
void RegisterStateChangeNotification(StateChangeNotificationFunc fn, ClientHandle client);
void ReleaseStateChangeNotification(StateChangeNotificationFunc fn, ClientHandle client);
void RegisterStateChangeNotification(StateChangeNotificationFunc fn, const TreeItem* item, ClientHandle client);
void ReleaseStateChangeNotification(StateChangeNotificationFunc fn, const TreeItem* item, ClientHandle client);

/// The number of registrations in each registry; a registry that holds none does not exist.
std::size_t GetNrGlobalStateChangeRegistrations();
std::size_t GetNrItemStateChangeRegistrations();

/// Silences every notification while it lives: parsing, copying and instantiating hold one.
class StateChangeBlocker {
public:
    StateChangeBlocker();
    ~StateChangeBlocker();
    StateChangeBlocker(const StateChangeBlocker&) = delete;
    StateChangeBlocker& operator=(const StateChangeBlocker&) = delete;
};

} // namespace kel
