/*
 * Takes the device area from the nearest placed owner and keeps the details flag, its stored
 * setting and the legend hook in step. Toggles and visibility changes go through one setter, while
 * Sync exchanges the flags with the context directly.
 */
#include "viewer/scene/ScalableObject.h"

#include "viewer/scene/ContextParams.h"
#include "viewer/scene/MovableObject.h"

namespace kel {
namespace {

constexpr const char* c_DetailsVisible = "DetailsVisible";

} // namespace

QRect ScalableObject::GetAbsDeviceRect() const {
    for (const GraphicObject* o = GetOwner(); o; o = o->GetOwner())
        if (auto* m = dynamic_cast<const MovableObject*>(o))
            return m->GetAbsDeviceRect();
    return {};
}

void ScalableObject::SetDetailsVisible(bool on) {
    if (on == DetailsVisible())
        return;
    Set(GraphicFlag::FamilyBit0, on);
    WriteParam<Bool>(GetContext(), c_DetailsVisible, Bool(on));
    OnDetailsChanged();
}

void ScalableObject::OnVisibilityChanged() {
    // Hiding an object whose details show therefore also writes the setting as off.
    SetDetailsVisible(AllVisible() && !DetailsStayHidden());
}

void ScalableObject::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicObject::Sync(context, mode);
    const bool store = mode == ContextSyncMode::Store;
    SyncFlag(store, *this, context, c_DetailsVisible, GraphicFlag::FamilyBit0, true);
    SyncFlag(store, *this, context, "Topographic", GraphicFlag::FamilyBit2, false);
}

} // namespace kel
