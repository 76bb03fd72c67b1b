/*
 * Builds the class objects of the map layers as function-local statics, so each is constructed
 * once, on the first call of its function, and keeps the same address afterwards. A constructor's
 * base argument calls the base's function, so a base exists before the class derived from it,
 * whichever kind is asked for first.
 */
#include "viewer/layers/LayerClass.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/layers/ViewerClasses.h"

namespace kel {

const Class* LayerClass::GetStaticClass() {
    static MetaClass cls(TokenID("GRAPHIC"), Class::GetStaticClass(), nullptr);
    return &cls;
}

const VwrClass* GetGraphicLayerClass() {
    static VwrClass cls(GetViewerClass("ScalableObject"), nullptr, TokenID("GraphicLayer"));
    return &cls;
}

const VwrClass* GetFeatureLayerClass() {
    static VwrClass cls(GetGraphicLayerClass(), nullptr, TokenID("FeatureLayer"));
    return &cls;
}

namespace {

// Layers are made from the item that they show, as its layer information describes, so the classes have no
// function that makes one in an owner alone.
const LayerClass* PointLayerClass() {
    static LayerClass cls(GetFeatureLayerClass(), nullptr, TokenID("GraphicPointLayer"), 0x1C00FFFF,
                          AspectNr::SymbolColor, 0);
    return &cls;
}

const LayerClass* NetworkLayerClass() {
    // Derives from the point class, not directly from the feature layer; the mask is its own and
    // adds bits 16 to 22 to the point mask, since masks are not inherited.
    static LayerClass cls(PointLayerClass(), nullptr, TokenID("GraphicNetworkLayer"), 0x1C7FFFFF, AspectNr::PenColor,
                          0);
    return &cls;
}

const LayerClass* ArcLayerClass() {
    static LayerClass cls(GetFeatureLayerClass(), nullptr, TokenID("GraphicArcLayer"), 0x1C1FFFFF, AspectNr::PenColor,
                          1);
    return &cls;
}

const LayerClass* PolygonLayerClass() {
    static LayerClass cls(GetFeatureLayerClass(), nullptr, TokenID("GraphicPolygonLayer"), 0x1F9FFFFF,
                          AspectNr::BrushColor, 2);
    return &cls;
}

const LayerClass* GridLayerClass() {
    // Skips the feature layer base, so a test for that base excludes grids. Of the low 16 mask
    // bits only bit 0 is set.
    static LayerClass cls(GetGraphicLayerClass(), nullptr, TokenID("GridLayer"), 0x1D9F0001, AspectNr::BrushColor, 2);
    return &cls;
}

} // namespace

const LayerClass* GetLayerClass(LayerKind kind) {
    switch (kind) {
    case LayerKind::Grid: return GridLayerClass();
    case LayerKind::Point: return PointLayerClass();
    case LayerKind::Network: return NetworkLayerClass();
    case LayerKind::Arc: return ArcLayerClass();
    case LayerKind::Polygon: return PolygonLayerClass();
    }
    // Reached for a value that no case names; the result is never null.
    return PointLayerClass();
}

} // namespace kel
