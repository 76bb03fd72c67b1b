// Graphic objects placed in world coordinates: they cover the view port that shows them.
#pragma once

#include "viewer/scene/GraphicObject.h"

namespace kel {

class ScalableObject : public GraphicObject {
public:
    explicit ScalableObject(GraphicObject* owner) : GraphicObject(owner), m_Serial(NextSerial()) {
        Set(GraphicFlag::Transparent);
        Set(GraphicFlag::FamilyBit0); // details visible
    }

    /// A number that no other object made in this process has: it tells a new object apart from one that was
    /// destroyed at the same address.
    UInt64 GetSerial() const { return m_Serial; }

    /// The area of the nearest placed owner, the view port.
    QRect GetAbsDeviceRect() const override;

    /// Whether the legend shows the object's details: a layer's palette, a group's layers.
    bool DetailsVisible() const { return Has(GraphicFlag::FamilyBit0); }
    /// Shows or hides the details; a change is kept at once in the setting "DetailsVisible" of the context item,
    /// and the legend follows.
    void SetDetailsVisible(bool on);
    void ToggleDetails() { SetDetailsVisible(!DetailsVisible()); }
    /// Long legends: the details are hidden again whenever the object is shown.
    bool DetailsStayHidden() const { return Has(GraphicFlag::FamilyBit1); }
    void SetDetailsStayHidden(bool on) { Set(GraphicFlag::FamilyBit1, on); }
    /// Background layers are topographic: they give the map its setting rather than show the data.
    bool IsTopographic() const { return Has(GraphicFlag::FamilyBit2); }
    void SetTopographic(bool on) { Set(GraphicFlag::FamilyBit2, on); }

    /// The details show while the object shows, unless they stay hidden.
    void OnVisibilityChanged() override;
    /// After the settings of every graphic object, "DetailsVisible" (default on) and "Topographic" (default off).
    void Sync(TreeItem* context, ContextSyncMode mode) override;

protected:
    /// Called after the details flag changed.
    virtual void OnDetailsChanged() {}

private:
    static UInt64 NextSerial() {
        static UInt64 last = 0; // objects are made on the GUI thread only
        return ++last;
    }
    UInt64 m_Serial;
};

} // namespace kel
