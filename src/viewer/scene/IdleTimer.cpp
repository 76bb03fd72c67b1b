#include "viewer/scene/IdleTimer.h"

#include "core/actors/Actor.h"
#include "core/actors/SuspendTrigger.h"
#include "core/errors/ExportFrame.h"
#include "viewer/scene/DataView.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdint>

namespace kel::IdleTimer {
namespace {

/// Receives the ticks; made on first need as a child of the application, so that it goes with it.
class TimerHost : public QObject {
public:
    explicit TimerHost(QObject* parent) : QObject(parent) {}

protected:
    void timerEvent(QTimerEvent* event) override;
};

std::int32_t s_ModalCount = 0;
std::int32_t s_TimerDepth = 0;
bool s_Running = false;
int s_TimerId = 0;
int s_TimersMade = 0;
QPointer<TimerHost> s_Host;

std::vector<DataView*>& ViewList() {
    static std::vector<DataView*> views;
    return views;
}

TimerHost* Host() {
    if (!s_Host && QCoreApplication::instance())
        s_Host = new TimerHost(QCoreApplication::instance());
    return s_Host;
}

/// Makes or ends the timer when whether it is wanted changed.
void Reevaluate() {
    const bool wanted = s_ModalCount != 0 && s_TimerDepth == 0;
    if (wanted == s_Running)
        return;
    if (!wanted) {
        if (s_Host)
            s_Host->killTimer(s_TimerId);
        s_TimerId = 0;
        s_Running = false;
        return;
    }
    // Without an application there is no event loop either, and nothing to keep going.
    TimerHost* host = Host();
    if (!host)
        return;
    s_TimerId = host->startTimer(c_IntervalMs);
    if (s_TimerId == 0)
        return;
    s_Running = true;
    ++s_TimersMade;
}

void TimerHost::timerEvent(QTimerEvent* event) {
    if (s_Running && event->timerId() == s_TimerId)
        Tick();
}

void UpdateViews() {
    const std::vector<DataView*>& views = ViewList();
    // A view may come or go while another draws: walk a copy, and only the views that are still there.
    const std::vector<DataView*> snapshot(views.rbegin(), views.rend());
    for (DataView* v : snapshot) {
        if (Actor::MustSuspend())
            return;
        if (std::find(views.begin(), views.end(), v) == views.end())
            continue;
        v->UpdateView();
    }
}

} // namespace

void EnterModal() {
    if (s_ModalCount++ == 0)
        Reevaluate();
}

void LeaveModal() {
    if (--s_ModalCount == 0)
        Reevaluate();
}

void AddView(DataView* view) {
    ViewList().push_back(view);
}

void RemoveView(DataView* view) {
    std::erase(ViewList(), view);
}

const std::vector<DataView*>& Views() {
    return ViewList();
}

void Tick() noexcept {
    SuspendTrigger::Resume();
    // No tick comes while the views draw: the timer is gone until the depth is down again.
    ++s_TimerDepth;
    Reevaluate();
    struct Lower {
        ~Lower() {
            --s_TimerDepth;
            Reevaluate();
        }
    } lower;
    // The frame reports a failure; what it raises again goes no further than here.
    try {
        ExportFrame(&UpdateViews);
    } catch (...) {
    }
}

bool IsRunning() {
    return s_Running;
}

int TimersMade() {
    return s_TimersMade;
}

} // namespace kel::IdleTimer
