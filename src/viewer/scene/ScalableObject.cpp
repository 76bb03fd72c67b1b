#include "viewer/scene/ScalableObject.h"

#include "viewer/scene/MovableObject.h"

namespace kel {

QRect ScalableObject::GetAbsDeviceRect() const {
    for (const GraphicObject* o = GetOwner(); o; o = o->GetOwner())
        if (auto* m = dynamic_cast<const MovableObject*>(o))
            return m->GetAbsDeviceRect();
    return {};
}

void ScalableObject::SetIsVisible(bool visible) {
    const bool shown = visible && !IsVisible();
    GraphicObject::SetIsVisible(visible);
    if (shown && DetailsStayHidden())
        SetDetailsVisible(false);
}

} // namespace kel
