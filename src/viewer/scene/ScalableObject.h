// Graphic objects placed in world coordinates: they cover the view port that shows them.
#pragma once

#include "viewer/scene/GraphicObject.h"

namespace kel {

class ScalableObject : public GraphicObject {
public:
    explicit ScalableObject(GraphicObject* owner) : GraphicObject(owner) { Set(GraphicFlag::Transparent); }

    /// The area of the nearest placed owner, the view port.
    QRect GetAbsDeviceRect() const override;

    /// Whether the legend shows the object's details: a layer's palette, a group's layers.
    bool DetailsVisible() const { return Has(GraphicFlag::FamilyBit0); }
    void SetDetailsVisible(bool on) { Set(GraphicFlag::FamilyBit0, on); }
    /// Long legends: the details are hidden again whenever the object is shown.
    bool DetailsStayHidden() const { return Has(GraphicFlag::FamilyBit1); }
    void SetDetailsStayHidden(bool on) { Set(GraphicFlag::FamilyBit1, on); }
    void SetIsVisible(bool visible) override;
};

} // namespace kel
