// The viewer's own timer under modal operations: one timer for nested operations, none while its tick draws, and a
// tick that gives way before the next view when a calculation must be suspended.
#include "ViewerTestSupport.h"

#include "core/actors/SuspendTrigger.h"
#include "core/platform/Environment.h"
#include "viewer/scene/IdleTimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <string>

namespace kel::test {
namespace {

/// A view that records its updates in a shared log; one may take long and let events through meanwhile, another
/// may make the calculations give way.
class ProbeView : public DataView {
public:
    ProbeView(std::string name, std::string& log) : DataView(nullptr), m_Name(std::move(name)), m_Log(log) {}
    bool UpdateView() override {
        m_Log += m_Name;
        m_TimerDuringUpdate = m_TimerDuringUpdate || IdleTimer::IsRunning();
        if (m_BusyMs) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < m_BusyMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (m_Suspends) {
            SuspendTrigger::MarkProgress();
            SuspendTrigger::MustSuspend();
        }
        return true;
    }
    std::string m_Name;
    std::string& m_Log;
    int m_BusyMs = 0;
    bool m_Suspends = false;
    bool m_TimerDuringUpdate = false;
};

bool AlwaysWaiting() {
    return true;
}

class IdleTimerTest : public ViewerTest {};

TEST_F(IdleTimerTest, NestedModalOperationsShareOneTimer) {
    const int made = IdleTimer::TimersMade();
    EXPECT_FALSE(IdleTimer::IsRunning());
    {
        const ModalOperation outer;
        EXPECT_TRUE(IdleTimer::IsRunning());
        {
            const ModalOperation inner;
            EXPECT_TRUE(IdleTimer::IsRunning());
        }
        EXPECT_TRUE(IdleTimer::IsRunning()) << "the outer operation still runs";
    }
    EXPECT_FALSE(IdleTimer::IsRunning());
    EXPECT_EQ(IdleTimer::TimersMade(), made + 1);
}

// The ticks come every 300 ms while the operation runs, from the most recent view to the first; a tick that
// draws for longer than that lets no other tick in, and afterwards the timer comes back.
TEST_F(IdleTimerTest, NoTickArrivesWhileTheViewsDraw) {
    std::string log;
    ProbeView first("a", log), second("b", log);
    second.m_BusyMs = 2 * IdleTimer::c_IntervalMs;
    {
        const ModalOperation modal;
        QEventLoop loop;
        QTimer::singleShot(3 * IdleTimer::c_IntervalMs + 100, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(IdleTimer::IsRunning());
    }
    ASSERT_GE(log.size(), 2u) << "at least one tick";
    for (std::size_t i = 0; i < log.size(); i += 2)
        EXPECT_EQ(log.substr(i, 2), "ba") << log;
    EXPECT_LE(log.size(), 4u) << "a long tick holds the next one back: " << log;
    EXPECT_FALSE(first.m_TimerDuringUpdate || second.m_TimerDuringUpdate);
    EXPECT_FALSE(IdleTimer::IsRunning());
}

// A view whose update makes calculations give way stops the tick before the next view; the next tick starts with
// the most recent view again.
TEST_F(IdleTimerTest, ASuspensionStopsTheTickBeforeTheNextView) {
    std::string log;
    ProbeView first("a", log), second("b", log), third("c", log);
    second.m_Suspends = true;
    SetWaitingMessagesHook(&AlwaysWaiting);
    IdleTimer::Tick();
    EXPECT_EQ(log, "cb");
    IdleTimer::Tick();
    EXPECT_EQ(log, "cbcb");
    second.m_Suspends = false;
    IdleTimer::Tick();
    EXPECT_EQ(log, "cbcbcba") << "views that are done do not stop the tick";
    SetWaitingMessagesHook(nullptr);
    SuspendTrigger::Resume();
}

} // namespace
} // namespace kel::test
