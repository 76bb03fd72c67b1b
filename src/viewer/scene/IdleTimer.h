// The viewer's own timer, which keeps the views drawing while a modal operation of the viewer (a context menu, the
// colour dialog, a request to the host) runs its own event loop and the host's idle loop therefore does not.
#pragma once

#include <vector>

namespace kel {

class DataView;

namespace IdleTimer {

/// Every 300 ms while a modal operation runs.
inline constexpr int c_IntervalMs = 300;

/// A modal operation starts or ends. The timer exists exactly while the count of running operations is not 0 and
/// no tick of it is being handled, so nested operations share one timer.
void EnterModal();
void LeaveModal();

/// Every live view, in the order of creation; the views register and unregister themselves.
void AddView(DataView* view);
void RemoveView(DataView* view);
const std::vector<DataView*>& Views();

/// One tick: updates the views from the last made to the first, asking before each whether work must give way,
/// and stopping when it must. The timer is gone while the views draw, however long that takes, and comes back
/// afterwards if the operation still runs. Errors are reported, never thrown.
void Tick() noexcept;

/// Whether the timer exists now.
bool IsRunning();
/// The number of times the timer has been made since the program started.
int TimersMade();

} // namespace IdleTimer

/// Counts a modal operation for its lifetime, also when it ends by an exception.
class ModalOperation {
public:
    ModalOperation() { IdleTimer::EnterModal(); }
    ~ModalOperation() { IdleTimer::LeaveModal(); }
    ModalOperation(const ModalOperation&) = delete;
    ModalOperation& operator=(const ModalOperation&) = delete;
};

} // namespace kel
