// What the item tree says about showing an item on a map: which layer an item makes, and which attribute,
// classification and palette give a layer's aspect its values. Every negative answer says why, in words that
// reach the user.
#pragma once

#include "viewer/layers/GraphicLayer.h"
#include "viewer/themes/AspectTable.h"

#include <QString>

#include <optional>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class DataView;
class TreeItem;

/// The outcome of a question about a layer or an aspect. Up to `Failed` the answer is no.
enum class LayerInfoState : Int32 {
    CanMakePalette = 1,      ///< no source for the aspect; its values index a small unit that a palette can cover
    NeedsClassification = 2, ///< no source for the aspect; its numbers need classes first
    NoSource = 3,            ///< no source for the aspect
    Failed = 4,              ///< the item cannot be used; the message says why
    MappedFeature = 5,       ///< features reached through the DialogData of a map item
    MappedGrid = 6,          ///< a grid reached through the DialogData of a map item
    DirectFeature = 7,       ///< the item holds features, or has a feature sub-item over its domain
    DirectGrid = 8,          ///< the item lies on a grid
    AspectFound = 9,         ///< a source for the aspect was found
};

/// One answer. For a layer: `paletteAttr` holds the features, `classAttr` the grid or the external keys of the
/// features, `themeAttr` maps the item's entities to those keys. For an aspect: the palette, the classification
/// and the thematic attribute (or what gives the aspect's values directly).
struct LayerInfo {
    LayerInfoState state = LayerInfoState::Failed;
    const AbstrUnit* worldCrdUnit = nullptr;
    const AbstrDataItem* paletteAttr = nullptr;
    const AbstrDataItem* classAttr = nullptr;
    const AbstrDataItem* themeAttr = nullptr;
    const AbstrUnit* entityDomain = nullptr;
    std::optional<LayerKind> layerClass; ///< the layer to make; none in aspect answers
    QString message;

    bool Succeeded() const { return state > LayerInfoState::Failed; }
    bool IsGrid() const { return state == LayerInfoState::MappedGrid || state == LayerInfoState::DirectGrid; }
};

/// The theme that shows the attribute under the aspect in the layer: with the classification and palette that the
/// model gives it (the attribute's or its values unit's "cdf" names the classification); else, for a small unit
/// of whole numbers or truth values, a colour per value; else a classification of its values with a ramp of
/// default colours. Classes that the model gives without colours get the default ramp in a palette of their class
/// unit in the view data of `view`. Where the model's items do not fit, none is made, or with `mustSucceed` the
/// attribute's error says why.
std::shared_ptr<Theme> CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr, const LayerInfo& layer,
                                               DataView* view, bool mustSucceed = true);

/// The theme that an answer of the aspect search describes: the source it found directly, as it stands; else the
/// thematic attribute whose values index the palette, or whose classes do. None for an answer that found nothing.
std::shared_ptr<Theme> CreateThemeOfAnswer(AspectNr aspect, const LayerInfo& found);

/// Whether the item can be shown as a layer, and as which.
LayerInfo GetLayerInfo(const AbstrDataItem* item);
/// Which items give the aspect of a layer its values, for the thematic attribute; parameters (one value for all)
/// may serve only when allowed.
LayerInfo GetAspectInfo(AspectNr aspect, const AbstrDataItem* themeAttr, const LayerInfo& layer, bool paramsAllowed);

/// Whether an item of this DialogType serves the aspect in a layer of the class (none: not known): the type names
/// the aspect or its kind of palette; "Palette" and "FontPalette" serve the colour and font that the layer's kind
/// of features uses, without a layer those of the labels. Types compare without regard to case.
bool DialogTypeServesAspect(const char* type, AspectNr aspect, std::optional<LayerKind> layerClass);
/// Whether the item can give the aspect its values, in a layer of the class (none: not known).
bool IsAspectAttr(AspectNr aspect, const AbstrDataItem* item, std::optional<LayerKind> layerClass);
/// The first sub-item of `start`, then of each of its sources, that serves the aspect and lies on `unit`.
const AbstrDataItem* FindAspectAttr(AspectNr aspect, const TreeItem* start, const AbstrUnit* unit,
                                    std::optional<LayerKind> layerClass);
/// The same for a parameter: one value for all entities.
const AbstrDataItem* FindAspectParam(AspectNr aspect, const TreeItem* start, std::optional<LayerKind> layerClass);

/// The item, or the first along its chain of referred items, whose DialogType is "map".
const TreeItem* FindMapItem(const TreeItem* item);
/// The data item that the DialogData of the item names: the text up to the first ';', relative to the item.
const AbstrDataItem* GetDialogDataAttr(const TreeItem* item);
/// The features (points, arcs or polygons) that the values of the item are: its values have two coordinates.
bool IsFeatureAttr(const AbstrDataItem* item);
/// The layer for a feature attribute: by its value composition, polygons, arcs or points.
LayerKind GetFeatureLayerClass(const AbstrDataItem* item);
/// The classification of an item: the data item that its "cdf" names, or that of its values unit; without either,
/// a data item of DialogType "Classification" below the values unit.
const AbstrDataItem* FindClassification(const AbstrDataItem* item);

} // namespace kel
