#include "viewer/map/LayerInfo.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/LayerClass.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/themes/ThemeItems.h"

#include <strings.h>

namespace kel {
namespace {

/// Either unit may be the default unit of its class.
constexpr UnifyMode c_EitherDefault = UnifyMode(UM_AllowDefaultThis | UM_AllowDefaultOther);
/// Chains of source and referred items are short; the bound only guards against a cycle.
constexpr int c_MaxChainSteps = 64;

const TokenID& DialogTypeID() {
    static const TokenID s_DialogType("DialogType");
    return s_DialogType;
}

/// The DialogType of an item; the empty text when it has none.
std::string DialogTypeOf(const TreeItem* item) {
    const SharedStr text = item->ReadPropertyText(DialogTypeID());
    return text.IsDefined() ? std::string(text.c_str()) : std::string();
}

const AbstrDataItem* AsData(const TreeItem* item) {
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

/// The full name of an item for the texts below; the default unit of a value type has no place in the tree and
/// so no full name, and is named by its value type, as a script writes it.
QString FullName(const TreeItem* item) {
    QString name = QString::fromUtf8(item->GetFullNameAsSpelt().c_str());
    if (name.isEmpty() && item->IsUnit()) {
        const auto* unit = static_cast<const AbstrUnit*>(item);
        if (unit->IsDefaultUnit() && unit->GetValueType())
            name = QString::fromUtf8(unit->GetValueType()->GetName());
    }
    return name;
}

QString Reason(const SharedStr& text) {
    return text.IsDefined() ? QString::fromUtf8(text.c_str()) : QString();
}

const ValueClass* ValueTypeOf(const AbstrUnit* unit) {
    return unit ? unit->GetValueType() : nullptr;
}

bool HasGridDomain(const AbstrDataItem* item) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const ValueClass* type = ValueTypeOf(domain);
    return type && type->GetNrDims() == 2 && domain->IsRanged();
}

/// 0 for points and networks, 1 for arcs, 2 for polygons and grids.
int FeatureKind(LayerKind kind) {
    return GetLayerClass(kind)->GetFeatureKind();
}

bool HasValueKind(AspectValueKind kind, const ValueClass* type) {
    if (!type)
        return false;
    switch (kind) {
    case AspectValueKind::Numeric: return type->IsNumeric() && type->GetNrDims() == 1;
    case AspectValueKind::SmallOrdinal:
    case AspectValueKind::Index:
        return type->GetNrDims() == 1 && (type->IsIntegral() || type->GetValueClassID() == ValueClassID::VT_Bool);
    case AspectValueKind::Color: return type->GetValueClassID() == ValueClassID::VT_UInt32;
    case AspectValueKind::Text: return type->GetValueClassID() == ValueClassID::VT_String;
    case AspectValueKind::Geometry: return type->GetNrDims() == 2;
    }
    return false;
}

/// A unit whose values can serve as a domain: unsigned integers, bits, void or integer points.
bool IsIndexUnit(const AbstrUnit* unit) {
    const ValueClass* type = ValueTypeOf(unit);
    if (!type)
        return false;
    const ValueClassID id = type->GetValueClassID();
    if (id == ValueClassID::VT_Bool || id == ValueClassID::VT_Void)
        return true;
    return type->IsIntegral() && (type->GetNrDims() == 2 || !type->IsSigned());
}

/// The sub-items of `start` and then of each of its sources, in order, until `take` accepts one.
template <typename Take>
const AbstrDataItem* WalkSources(const TreeItem* start, Take take) {
    for (int step = 0; start && step < c_MaxChainSteps; ++step) {
        for (const TreeItem* sub = start->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (const AbstrDataItem* data = AsData(sub); data && take(data))
                return data;
        const TreeItem* next = start->GetSourceItem();
        start = next == start ? nullptr : next;
    }
    return nullptr;
}

/// The data item that a "cdf" text names: a full name from the root, else a name relative to the item that
/// holds it.
const AbstrDataItem* CdfItem(const TreeItem* holder, const SharedStr& cdf) {
    const char* path = cdf.c_str();
    if (*path != '/')
        return AsData(holder->FindItem(TokenID(path)));
    while (*path == '/')
        ++path;
    const auto* root = static_cast<const TreeItem*>(holder->GetRoot());
    return *path ? AsData(root->FindItem(TokenID(path))) : nullptr;
}

bool HasText(const SharedStr& s) {
    return s.IsDefined() && *s.c_str();
}

SharedStr CdfText(const TreeItem* item) {
    static const TokenID s_Cdf("cdf");
    return item->ReadPropertyText(s_Cdf);
}

/// The "cdf" of a data item itself: a data item without one reads that of its values unit, which is no own value.
SharedStr OwnCdfText(const AbstrDataItem* item) {
    const SharedStr own = CdfText(item);
    const AbstrUnit* values = item->GetAbstrValuesUnit();
    const SharedStr inherited = values ? CdfText(values) : SharedStr();
    return HasText(own) && !(HasText(inherited) && own == inherited) ? own : SharedStr();
}

/// Whether a colour per value can be listed for a small unit: truth values and the default units, whose range is
/// that of their type, always; other units when the model gives their range.
bool HasValuesToList(const AbstrUnit* values) {
    if (values->GetValueType()->GetValueClassID() == ValueClassID::VT_Bool)
        return true;
    return values->IsDefaultUnit() || values->HasConfiguredRange();
}

/// Fills in the world coordinate unit and the entity domain of an answer that is no failure.
LayerInfo Completed(LayerInfo info) {
    const AbstrUnit* world = info.paletteAttr ? info.paletteAttr->GetAbstrValuesUnit()
                             : info.classAttr ? info.classAttr->GetAbstrDomainUnit()
                             : info.themeAttr ? info.themeAttr->GetAbstrValuesUnit()
                                              : nullptr;
    // The projection of a unit read from a storage, such as a grid file, is known once the unit's meta information
    // is: without it the grid would stand in a world of its own cells, apart from the features over the same world.
    // A unit whose meta information fails keeps what it has; the layer tells that failure when it reads its data.
    if (world)
        try {
            world->UpdateMetaInfo();
        } catch (const KelException&) {
        }
    info.worldCrdUnit = world ? WorldUnitOf(world) : nullptr;
    info.entityDomain = info.themeAttr     ? info.themeAttr->GetAbstrDomainUnit()
                        : info.classAttr   ? info.classAttr->GetAbstrValuesUnit()
                        : info.paletteAttr ? info.paletteAttr->GetAbstrDomainUnit()
                                           : nullptr;
    return info;
}

LayerInfo Layer(LayerInfoState state, LayerKind kind, const AbstrDataItem* palette, const AbstrDataItem* classes,
                const AbstrDataItem* theme) {
    LayerInfo info;
    info.state = state;
    info.layerClass = kind;
    info.paletteAttr = palette;
    info.classAttr = classes;
    info.themeAttr = theme;
    return Completed(info);
}

LayerInfo Failure(QString message) {
    LayerInfo info;
    info.state = LayerInfoState::Failed;
    info.message = std::move(message);
    return info;
}

/// A failed answer goes to the debug stream as well.
LayerInfo Reported(LayerInfo info) {
    if (info.state == LayerInfoState::Failed)
        reportD(SeverityTypeID::ST_MajorTrace, "LayerInfo: ", info.message.toUtf8().constData());
    return info;
}

LayerInfo Found(const AbstrDataItem* palette, const AbstrDataItem* classes, const AbstrDataItem* theme) {
    LayerInfo info;
    info.state = LayerInfoState::AspectFound;
    info.paletteAttr = palette;
    info.classAttr = classes;
    info.themeAttr = theme;
    return Completed(info);
}

LayerInfo FoundDirect(const AbstrDataItem* source) {
    return Found(nullptr, nullptr, source);
}

/// Steps from the feature entity on: its map item must name the features, over the entity.
LayerInfo FeaturesOfEntity(QString text, const AbstrDataItem* keys, const AbstrDataItem* mapping) {
    const AbstrUnit* entity = keys->GetAbstrDomainUnit();
    text += QStringLiteral("\nwith Domain %1").arg(FullName(entity));
    const TreeItem* map = FindMapItem(entity);
    if (!map)
        return Failure(text + "\nwhich is not mappable (it was expected to be the Feature Entity)");
    const AbstrDataItem* features = GetDialogDataAttr(map);
    if (!features)
        return Failure(text + "\nbut its DialogData property does not refer to an existing DataItem" +
                       " (a reference to a FeatureAttr was expected)");
    text += QStringLiteral("\nof which the DialogData property refers to DataItem %1").arg(FullName(features));
    SharedStr reason;
    if (!entity->UnifyDomain(features->GetAbstrDomainUnit(), UM_None, &reason))
        return Failure(text + "\nthat has an incompatible Domain\n" + Reason(reason));
    if (!IsFeatureAttr(features))
        return Failure(text + "\nwhich was expected to contain Features (Points, Arcs, of Polygons)");
    return Layer(LayerInfoState::MappedFeature, GetFeatureLayerClass(features), features, keys, mapping);
}

/// Steps from the map item on; `text` names the item or domain that led to it.
LayerInfo MappedLayer(const AbstrUnit* domain, const TreeItem* map, QString text) {
    text += " is mappable (DialogType property is \"map\")";
    const AbstrDataItem* data = GetDialogDataAttr(map);
    if (!data)
        return Failure(text + "\nbut its DialogData property does not refer to an existing DataItem");
    text += QStringLiteral("\nof which the DialogData property refers to DataItem %1").arg(FullName(data));
    SharedStr reason;
    if (HasGridDomain(data)) {
        if (!domain->UnifyValues(data->GetAbstrValuesUnit(), c_EitherDefault, &reason))
            return Failure(text + "\nwhich contains GridData with an incompatible ValuesUnit\n" + Reason(reason));
        return Layer(LayerInfoState::MappedGrid, LayerKind::Grid, nullptr, data, nullptr);
    }
    const AbstrUnit* values = data->GetAbstrValuesUnit();
    if (domain->UnifyDomain(values, UM_AllowDefaultOther))
        return FeaturesOfEntity(text + " (assumed to be the ExternalKeyData of the Feature Entity)", data, nullptr);
    if (!domain->UnifyDomain(data->GetAbstrDomainUnit(), UM_None, &reason))
        return Failure(text + "\nthat has an incompatible Domain\n" + Reason(reason));
    if (IsFeatureAttr(data))
        return Layer(LayerInfoState::MappedFeature, GetFeatureLayerClass(data), data, nullptr, nullptr);
    // The item's entities map to a set of features: the values unit must be a map of its own.
    text += QStringLiteral("\nwith ValuesUnit %1").arg(FullName(values));
    const TreeItem* valuesMap = FindMapItem(values);
    if (!valuesMap)
        return Failure(text + " which is not mappable (it was expected to be the set [of ExternalKeys] of Features)");
    const AbstrDataItem* features = GetDialogDataAttr(valuesMap);
    if (!features)
        return Failure(text + "\nbut its DialogData property does not refer to an existing DataItem");
    text += QStringLiteral("\nof which the DialogData property refers to DataItem %1").arg(FullName(features));
    if (IsFeatureAttr(features)) {
        if (!values->UnifyDomain(features->GetAbstrDomainUnit(), UM_None, &reason))
            return Failure(text + "\nthat has an incompatible Domain\n" + Reason(reason));
        return Layer(LayerInfoState::MappedFeature, GetFeatureLayerClass(features), features, nullptr, data);
    }
    text += " (assumed to be the ExternalKeyData of the Feature Entity)";
    if (!values->UnifyValues(features->GetAbstrValuesUnit(), c_EitherDefault, &reason))
        return Failure(text + "\nthat has an incompatible ValuesUnit\n" + Reason(reason));
    return FeaturesOfEntity(text, features, data);
}

} // namespace

bool IsFeatureAttr(const AbstrDataItem* item) {
    const ValueClass* type = ValueTypeOf(item->GetAbstrValuesUnit());
    return type && type->GetNrDims() == 2;
}

LayerKind GetFeatureLayerClass(const AbstrDataItem* item) {
    switch (item->GetValueComposition()) {
    case VC_Polygon: return LayerKind::Polygon;
    case VC_Sequence: return LayerKind::Arc;
    default: return LayerKind::Point;
    }
}

const TreeItem* FindMapItem(const TreeItem* item) {
    for (int step = 0; item && step < c_MaxChainSteps; ++step) {
        if (strcasecmp(DialogTypeOf(item).c_str(), "map") == 0)
            return item;
        const TreeItem* next = item->GetReferredItem();
        item = next == item ? nullptr : next;
    }
    return nullptr;
}

const AbstrDataItem* GetDialogDataAttr(const TreeItem* item) {
    static const TokenID s_DialogData("DialogData");
    const SharedStr text = item->ReadPropertyText(s_DialogData);
    if (!text.IsDefined())
        return nullptr;
    const QString path = QString::fromUtf8(text.c_str()).section(';', 0, 0).trimmed();
    if (path.isEmpty())
        return nullptr;
    return AsData(item->FindItem(TokenID(path.toUtf8().constData())));
}

bool DialogTypeServesAspect(const char* type, AspectNr aspect, std::optional<LayerKind> layerClass) {
    const AspectDescr& descr = GetAspectDescr(aspect);
    if (strcasecmp(type, descr.name) == 0)
        return true;
    if (strcasecmp(type, "Palette") == 0) {
        if (!layerClass)
            return aspect == AspectNr::LabelColor;
        switch (FeatureKind(*layerClass)) {
        case 0: return aspect == AspectNr::SymbolColor;
        case 1: return aspect == AspectNr::PenColor;
        default: return aspect == AspectNr::BrushColor;
        }
    }
    if (strcasecmp(type, "FontPalette") == 0) {
        // Without a layer, a font palette serves the labels.
        const bool symbols = layerClass && FeatureKind(*layerClass) == 0;
        return aspect == (symbols ? AspectNr::SymbolFont : AspectNr::LabelFont);
    }
    return descr.dialogType && strcasecmp(type, descr.dialogType) == 0;
}

bool IsAspectAttr(AspectNr aspect, const AbstrDataItem* item, std::optional<LayerKind> layerClass) {
    return HasValueKind(GetAspectDescr(aspect).kind, ValueTypeOf(item->GetAbstrValuesUnit())) &&
           DialogTypeServesAspect(DialogTypeOf(item).c_str(), aspect, layerClass);
}

const AbstrDataItem* FindAspectAttr(AspectNr aspect, const TreeItem* start, const AbstrUnit* unit,
                                    std::optional<LayerKind> layerClass) {
    if (GetAspectDescr(aspect).type == AspectType::ParamOnly || !unit)
        return nullptr;
    return WalkSources(start, [&](const AbstrDataItem* data) {
        return IsAspectAttr(aspect, data, layerClass) && unit->UnifyDomain(data->GetAbstrDomainUnit(), UM_None);
    });
}

const AbstrDataItem* FindAspectParam(AspectNr aspect, const TreeItem* start, std::optional<LayerKind> layerClass) {
    if (GetAspectDescr(aspect).type == AspectType::AttrOnly)
        return nullptr;
    return WalkSources(start, [&](const AbstrDataItem* data) {
        return data->HasVoidDomainGuarantee() && IsAspectAttr(aspect, data, layerClass);
    });
}

LayerInfo GetLayerInfo(const AbstrDataItem* item) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (HasGridDomain(item))
        return Layer(LayerInfoState::DirectGrid, LayerKind::Grid, nullptr, item, nullptr);
    if (IsFeatureAttr(item))
        return Layer(LayerInfoState::DirectFeature, GetFeatureLayerClass(item), item, nullptr, nullptr);
    if (const AbstrDataItem* feature = FindAspectAttr(AspectNr::Feature, item, domain, std::nullopt))
        return Layer(LayerInfoState::DirectFeature, GetFeatureLayerClass(feature), feature, nullptr, nullptr);
    const TreeItem* map = FindMapItem(item);
    QString text;
    if (map) {
        text = QStringLiteral("the selected %1").arg(FullName(map));
    } else {
        text = QStringLiteral("the DomainUnit %1").arg(FullName(domain));
        map = FindMapItem(domain);
    }
    LayerInfo mapped =
        map ? MappedLayer(domain, map, text) : Failure(text + " is not mappable (DialogType property is not \"map\")");
    return mapped.Succeeded() ? mapped : Reported(mapped);
}

LayerInfo GetAspectInfo(AspectNr aspect, const AbstrDataItem* themeAttr, const LayerInfo& layer, bool paramsAllowed) {
    const std::optional<LayerKind> layerClass = layer.layerClass;
    const AbstrUnit* values = themeAttr->GetAbstrValuesUnit();
    auto param = [&](const TreeItem* start) {
        return paramsAllowed && start ? FindAspectParam(aspect, start, layerClass) : nullptr;
    };
    if (IsAspectAttr(aspect, themeAttr, layerClass))
        return FoundDirect(themeAttr);
    if (const AbstrDataItem* palette = FindAspectAttr(aspect, themeAttr, values, layerClass))
        return Found(palette, nullptr, themeAttr);
    if (const AbstrDataItem* p = param(themeAttr))
        return FoundDirect(p);
    if (const AbstrDataItem* palette = FindAspectAttr(aspect, values, values, layerClass))
        return Found(palette, nullptr, themeAttr);
    if (const AbstrDataItem* p = param(values))
        return FoundDirect(p);

    const ValueClass* valueType = ValueTypeOf(values);
    QString text = QStringLiteral("ThematicAttr %1 has ValuesUnit %2 of type %3")
                       .arg(FullName(themeAttr), FullName(values),
                            valueType ? QString::fromUtf8(valueType->GetName()) : QString());
    auto failed = [&](const QString& more) { return Reported(Failure(text + more)); };
    // The classification: named by the attribute's own "cdf", else by that of its values unit.
    const SharedStr unitCdf = CdfText(values);
    const SharedStr ownCdf = OwnCdfText(themeAttr);
    const AbstrDataItem* classes = nullptr;
    if (HasText(ownCdf)) {
        classes = CdfItem(themeAttr, ownCdf);
        if (!classes)
            return failed(QStringLiteral(" but its cdf property value '%1' does not refer to an existing DataItem")
                              .arg(QString::fromUtf8(ownCdf.c_str())));
    } else if (HasText(unitCdf)) {
        classes = CdfItem(values, unitCdf);
        if (!classes)
            return failed(QStringLiteral(" of which the cdf property value '%1' does not refer to an existing DataItem")
                              .arg(QString::fromUtf8(unitCdf.c_str())));
    }
    const AbstrUnit* toClassify = values;
    if (classes) {
        text += QStringLiteral("\nwhich has DataItem %1 as associated Classification item").arg(FullName(classes));
        SharedStr reason;
        if (!values->UnifyValues(classes->GetAbstrValuesUnit(), c_EitherDefault, &reason))
            return failed("\nthat has an incompatible ValuesUnit\n" + Reason(reason));
        const AbstrUnit* classUnit = classes->GetAbstrDomainUnit();
        text += QStringLiteral("\nwith DomainUnit %1").arg(FullName(classUnit));
        if (const AbstrDataItem* p = FindAspectAttr(aspect, themeAttr, classUnit, layerClass))
            return Found(p, classes, themeAttr);
        if (const AbstrDataItem* p = FindAspectAttr(aspect, classes, classUnit, layerClass))
            return Found(p, classes, themeAttr);
        if (const AbstrDataItem* p = FindAspectAttr(aspect, classes, values, layerClass))
            return Found(p, nullptr, themeAttr);
        if (const AbstrDataItem* p = param(classes))
            return FoundDirect(p);
        if (const AbstrDataItem* p = FindAspectAttr(aspect, classUnit, classUnit, layerClass))
            return Found(p, classes, themeAttr);
        if (const AbstrDataItem* p = param(classUnit))
            return FoundDirect(p);
        text += QStringLiteral("\nbut no %1 attribute found for the ClassEntity %2\n"
                               "Start the palette editor for this ClassEntity.")
                    .arg(QString::fromUtf8(GetAspectName(aspect)), FullName(classUnit));
        toClassify = classUnit;
    } else {
        text += "\nbut no associated ";
        if (IsIndexUnit(values))
            text += "Palette or ";
        text += "Classification found for these values;\nconfigure the cdf property or start the classification "
                "editor";
    }
    if (const AbstrUnit* entities = layer.entityDomain) {
        if (const AbstrDataItem* x = FindAspectAttr(aspect, entities, entities, layerClass))
            return FoundDirect(x);
        if (const AbstrDataItem* p = param(entities))
            return FoundDirect(p);
    }
    if (aspect == AspectNr::LabelText) {
        // Plain values show as their own text, except on arcs; a layer of unknown class counts as no arc layer.
        // Points that make up polygons are the polygons' shapes, not values to write.
        const bool shapes =
            themeAttr->GetValueComposition() == VC_Polygon ||
            (valueType && (valueType->IsRange() || valueType->GetValueClassID() == ValueClassID::VT_FPolygon ||
                           valueType->GetValueClassID() == ValueClassID::VT_DPolygon));
        if (!shapes && layerClass != LayerKind::Arc)
            return FoundDirect(themeAttr);
    }
    if (GetAspectDescr(aspect).type != AspectType::AttrOnly && paramsAllowed) {
        std::vector<const TreeItem*> places;
        auto addAttr = [&](const AbstrDataItem* attr, bool valuesUnit, bool domainUnit) {
            if (!attr)
                return;
            places.push_back(attr);
            if (valuesUnit)
                places.push_back(attr->GetAbstrValuesUnit());
            if (domainUnit)
                places.push_back(attr->GetAbstrDomainUnit());
        };
        addAttr(layer.themeAttr, true, false);
        addAttr(layer.classAttr, false, true);
        addAttr(layer.paletteAttr, false, false);
        places.push_back(layer.worldCrdUnit);
        if (layer.paletteAttr) {
            static const TokenID s_ExternalKeyData("ExternalKeyData");
            const AbstrDataItem* keys =
                AsData(layer.paletteAttr->GetAbstrDomainUnit()->GetConstSubTreeItemByID(s_ExternalKeyData));
            if (keys)
                places.push_back(keys->GetAbstrValuesUnit());
        }
        for (const TreeItem* place : places)
            if (const AbstrDataItem* p = param(place))
                return FoundDirect(p);
    }
    text += QStringLiteral("\nNo related DataItem found with the DialogType property indicating the requested %1 "
                           "aspect;\nconfigure the requested subItem or start the palette editor")
                .arg(QString::fromUtf8(GetAspectName(aspect)));
    LayerInfo info;
    const ValueClass* classType = ValueTypeOf(toClassify);
    if (IsIndexUnit(toClassify) && classType && classType->GetBitSize() <= 8) {
        info.state = LayerInfoState::CanMakePalette;
        info.classAttr = classes;
    } else {
        info.state =
            valueType && valueType->IsNumeric() ? LayerInfoState::NeedsClassification : LayerInfoState::NoSource;
    }
    info.themeAttr = themeAttr;
    info.message = text;
    return Completed(info);
}

namespace {

/// Class breaks order numbers only: a classification of truth values, texts or points is refused, as no classes
/// can be read from it; false when it may not be raised.
bool CheckClassifiable(const AbstrDataItem* attr, bool mustSucceed) {
    const AbstrUnit* values = attr->GetAbstrValuesUnit();
    if (values->GetValueType()->IsNumeric())
        return true;
    if (!mustSucceed)
        return false;
    throwIllegalAbstract(__FILE__, __LINE__, values, "Visit");
}

} // namespace

std::shared_ptr<Theme> CreateThemeOfAnswer(AspectNr aspect, const LayerInfo& found) {
    if (found.state != LayerInfoState::AspectFound || !found.themeAttr)
        return nullptr;
    const AbstrDataItem* attr = found.themeAttr;
    if (!found.paletteAttr)
        return std::make_shared<Theme>(aspect, attr);
    if (!found.classAttr)
        return Theme::CreateWithPalette(aspect, attr, found.paletteAttr);
    ClassificationItems items = ClassificationItemsOf(found.classAttr, aspect);
    items.palette = found.paletteAttr;
    return Theme::CreateWithClassification(aspect, attr, items);
}

std::shared_ptr<Theme> CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr, const LayerInfo& layer,
                                               DataView* view, bool mustSucceed) {
    const LayerInfo found = GetAspectInfo(aspect, attr, layer, false);
    if (found.state == LayerInfoState::Failed) {
        if (!mustSucceed)
            return nullptr;
        attr->throwItemErrorF("Cannot create Theme with Aspect %s because\n%s", GetAspectName(aspect),
                              found.message.toUtf8().constData());
    }
    const AbstrDataItem* classes = found.classAttr;
    if (classes && !CheckClassifiable(attr, mustSucceed))
        return nullptr;
    if (found.state == LayerInfoState::AspectFound && found.paletteAttr)
        return CreateThemeOfAnswer(aspect, found);
    if (classes) {
        // The classes that the model names, without a palette for them: one of the aspect's name on the class
        // unit serves, else the default ramp.
        ClassificationItems items = ClassificationItemsOf(classes, aspect);
        const AbstrUnit* classUnit = classes->GetAbstrDomainUnit();
        if (!items.palette)
            if (const AbstrDataItem* named = AsData(classUnit->GetConstSubTreeItemByID(GetAspectNameID(aspect)));
                named && named->GetAbstrDomainUnit() == classUnit &&
                named->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32)
                items.palette = named;
        if (!items.palette && GetAspectDescr(aspect).kind == AspectValueKind::Color)
            items.palette = CreateDefaultClassPalette(classUnit, view, aspect);
        return Theme::CreateWithClassification(aspect, attr, items);
    }
    if (found.state == LayerInfoState::CanMakePalette && GetAspectDescr(aspect).kind == AspectValueKind::Color &&
        HasValuesToList(attr->GetAbstrValuesUnit()))
        return Theme::CreateValuePalette(aspect, attr);
    // Numbers without classes get up to eight classes that hold about as many values each. Only an attribute that
    // the search found as the aspect's own source shows its UInt32 values as colours; any other holds numbers,
    // such as the polygon numbers of a grid.
    if (found.state == LayerInfoState::AspectFound)
        return Theme::CreateThemeForAttribute(aspect, attr, 8, ClassifyMethod::EqualCounts, mustSucceed);
    return Theme::CreateClassifiedTheme(aspect, attr, 8, ClassifyMethod::EqualCounts, mustSucceed);
}

const AbstrDataItem* FindClassification(const AbstrDataItem* item) {
    if (const SharedStr own = OwnCdfText(item); HasText(own))
        return CdfItem(item, own);
    const AbstrUnit* values = item->GetAbstrValuesUnit();
    const SharedStr unitCdf = values ? CdfText(values) : SharedStr();
    if (HasText(unitCdf))
        return CdfItem(values, unitCdf);
    // Without "cdf", class breaks marked as such below the values unit serve, as the client has always found them.
    if (values)
        for (const TreeItem* sub = values->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (AsData(sub) && strcasecmp(DialogTypeOf(sub).c_str(), "Classification") == 0)
                return AsData(sub);
    return nullptr;
}

} // namespace kel
