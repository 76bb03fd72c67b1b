// The painter's pen, brush, font, clipping and transformation kept for one scope: whatever a drawing step changes
// is given back when the step ends, also when it ends by an exception, so that one failed object leaves the
// painter as the next one expects it.
#pragma once

#include <QPainter>

namespace kel {

class PainterState {
public:
    // A painter that never began has no state to keep.
    explicit PainterState(QPainter& painter) : m_Painter(painter), m_Active(painter.isActive()) {
        if (m_Active)
            m_Painter.save();
    }
    ~PainterState() {
        if (m_Active)
            m_Painter.restore();
    }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& m_Painter;
    bool m_Active;
};

} // namespace kel
