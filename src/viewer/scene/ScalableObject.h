// Graphic objects placed in world coordinates: they cover the view port that shows them.
#pragma once

#include "viewer/scene/GraphicObject.h"

namespace kel {

class ScalableObject : public GraphicObject {
public:
    explicit ScalableObject(GraphicObject* owner) : GraphicObject(owner) { Set(GraphicFlag::Transparent); }

    /// The area of the nearest placed owner, the view port.
    QRect GetAbsDeviceRect() const override;
};

} // namespace kel
