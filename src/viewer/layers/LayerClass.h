// The class objects of the map layers: each kind of layer, its base, the aspects it can show and its feature kind.
#pragma once

#include "core/objects/Class.h"
#include "viewer/themes/AspectTable.h"

namespace kel {

class GraphicObject;
enum class LayerKind;

/// The class of a kind of viewer object, with the function that makes one in an owner; none for a kind that is
/// only a base, or whose objects are made another way.
class VwrClass : public Class {
public:
    using CreateInOwnerFunc = GraphicObject* (*)(GraphicObject* owner);

    VwrClass(const Class* base, CreateInOwnerFunc create, TokenID name)
        : Class(nullptr, base, name), m_CreateInOwner(create) {}

    CreateInOwnerFunc GetCreateInOwnerFunc() const { return m_CreateInOwner; }

private:
    CreateInOwnerFunc m_CreateInOwner;
};

/// The class of one kind of map layer. Its own class object is the meta class "GRAPHIC".
class LayerClass : public VwrClass {
public:
    LayerClass(const Class* base, CreateInOwnerFunc create, TokenID name, UInt32 aspectMask, AspectNr defaultAspect,
               UInt8 featureKind)
        : VwrClass(base, create, name), m_AspectMask(aspectMask), m_DefaultAspect(Int32(defaultAspect)),
          m_FeatureKind(featureKind) {}

    /// Bit n set: a layer of the class can show aspect n.
    UInt32 GetAspectMask() const { return m_AspectMask; }
    /// The aspect that is active in a new layer's theme set.
    AspectNr GetDefaultAspect() const { return AspectNr(m_DefaultAspect); }
    /// 0 points (also networks), 1 arcs, 2 polygons (also grids): which palettes serve the layer's colours.
    UInt8 GetFeatureKind() const { return m_FeatureKind; }

    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass();

private:
    UInt32 m_AspectMask;
    Int32 m_DefaultAspect;
    UInt8 m_FeatureKind;
};

/// The bases of the layer classes: all layers, and the layers that draw features.
const VwrClass* GetGraphicLayerClass();
const VwrClass* GetFeatureLayerClass();
/// The class of the layers of a kind; each is made on its first use.
const LayerClass* GetLayerClass(LayerKind kind);

} // namespace kel
