#include "viewer/scene/GraphDrawer.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/GraphicObject.h"
#include "viewer/scene/PainterState.h"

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
        if (DrawItself(object, rect))
            return true;
        object.SetDrawnRect(rect);
        ++counter;
        counter.TrimToLevel();
    }
    // An object that clips to its area clips its entries as well: a layer never paints beside its view port.
    const PainterState state(m_Painter);
    if (object.Has(GraphicFlag::ClipToArea) && object.NrEntries())
        m_Painter.setClipRegion(m_Region & (m_Export ? rect : object.GetEntriesArea()));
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

bool GraphDrawer::DrawItself(GraphicObject& object, const QRect& rect) {
    const PainterState state(m_Painter);
    if (object.Has(GraphicFlag::ClipToArea))
        m_Painter.setClipRegion(m_Region & rect);
    object.DrawBackground(*this);
    if (!object.FailReason().isEmpty())
        return false;
    // A failure goes to the object, and the pass goes on with the rest of the view: the area counts as drawn, so
    // it is tried again only when something invalidates it, never on every pass.
    try {
        return object.Draw(*this);
    } catch (const KelException& e) {
        object.OnDrawFailed(e.GetAsText().c_str());
    }
    return false;
}

} // namespace kel
