#include "viewer/scene/GraphDrawer.h"

#include "core/actors/SuspendTrigger.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/GraphicObject.h"

namespace kel {

GraphDrawer::GraphDrawer(QImage& image, const QRegion& region, DrawRegionStack* stack, QPoint origin)
    : m_Image(image), m_Region(region), m_Stack(stack), m_Origin(origin), m_Painter(&image) {
    m_Painter.setRenderHint(QPainter::Antialiasing, false);
    m_Painter.translate(-origin);
    m_Painter.setClipRegion(region);
}

// A true answer ends the pass: either it gave way, or it reached the place where the pass of the region below
// stopped, which the region stack tells apart.
bool GraphDrawer::DrawObject(GraphicObject& object) {
    if (!object.IsVisible())
        return false;
    const QRect rect = m_Export ? m_Region.boundingRect() : object.GetAbsDeviceRect();
    if (!m_Region.intersects(rect))
        return false;
    // Level 0: the object itself; levels 1 .. n: its entries. A resumed pass skips what was drawn.
    ResumableCounter counter(m_Stack);
    object.PrepareDrawer(*this);
    if (counter.Value() == 0) {
        if (counter.MustBreak())
            return true;
        m_Painter.save();
        if (object.Has(GraphicFlag::ClipToArea))
            m_Painter.setClipRegion(m_Region & rect);
        object.DrawBackground(*this);
        bool suspended = object.FailReason().isEmpty() && object.Draw(*this);
        m_Painter.restore();
        if (suspended)
            return true;
        object.SetDrawnRect(rect);
        ++counter;
        counter.TrimToLevel();
    }
    // An object that clips to its area clips its entries as well: a layer never paints beside its view port.
    const bool clip = object.Has(GraphicFlag::ClipToArea) && object.NrEntries();
    if (clip) {
        m_Painter.save();
        m_Painter.setClipRegion(m_Region & rect);
    }
    struct RestoreClip {
        QPainter& painter;
        bool on;
        ~RestoreClip() {
            if (on)
                painter.restore();
        }
    } restoreClip{m_Painter, clip};
    for (; counter.Value() <= object.NrEntries(); ++counter) {
        if (counter.MustBreak())
            return true;
        if (DrawObject(*object.GetEntry(counter.Value() - 1)))
            return true;
        SuspendTrigger::MarkProgress();
    }
    counter.Close();
    return false;
}

} // namespace kel
