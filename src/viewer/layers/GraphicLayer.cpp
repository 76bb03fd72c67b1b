#include "viewer/layers/GraphicLayer.h"
#include "viewer/themes/AllTilesReadLock.h"
#include "viewer/themes/DataFacts.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/items/notify/StateChange.h"
#include "viewer/layers/LayerClass.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/GraphicGrid.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/ThemeItems.h"

#include <strings.h>

#include <cmath>

#include <map>
#include <string>

namespace kel {
namespace {

/// The most classes that a unit of bytes counts.
constexpr SizeT c_MaxClassItems = 255;

/// The legend of the map that shows the object; none outside a map, or while the map is being made.
LayerControlSet* LegendOf(const GraphicObject& object) {
    auto* view = dynamic_cast<GraphDataView*>(object.GetDataView());
    return view && view->GetContents() ? &view->GetMapControl().GetLegend() : nullptr;
}

} // namespace

GraphicLayer::GraphicLayer(GraphicObject* owner, const AbstrDataItem* themeAttr)
    : ScalableObject(owner), m_ThemeAttr(themeAttr) {
    Set(GraphicFlag::NotActivatedByClick);
}

void GraphicLayer::SetTheme(std::shared_ptr<Theme> theme, bool mayActivate) {
    AspectNr aspect = theme->GetAspect();
    // The first theme of values per element becomes the one that the legend explains; one value for all does not.
    const AbstrDataItem* attr = theme->GetThemeAttr();
    const bool perElement = !IsParameter(attr);
    m_Themes[UInt32(aspect)] = std::move(theme);
    if (mayActivate && m_ActiveAspect == AspectNr::Feature && perElement)
        m_ActiveAspect = aspect;
    InvalidateDraw();
}

namespace {

/// Whether the classes fit the unit of bytes that holds them in the view's items; more classes than that cannot be
/// drawn either, which the drawer tells.
bool FitClassItems(const Theme& theme) {
    return theme.GetClassification().size() <= c_MaxClassItems;
}

} // namespace

void GraphicLayer::KeepClassesInItems(Theme& theme) const {
    const AbstrDataItem* attr = theme.GetThemeAttr();
    if (attr && theme.IsClassified() && !theme.IsDirectColor() && !theme.GetClassificationItems().breaks &&
        FitClassItems(theme))
        if (TreeItem* place = GetContainedItemFor(GetDataView(), attr))
            theme.SetClassificationItems(CreateClassificationItems(place, attr->GetAbstrValuesUnit(),
                                                                   theme.GetClassification(), theme.GetAspect()),
                                         true, true);
}

bool GraphicLayer::KeepNewClassesOfActiveTheme() {
    const Theme* active = GetActiveTheme();
    if (!active || active->GetClassificationItems().breaks)
        return false;
    for (const std::shared_ptr<Theme>& theme : m_Themes)
        if (theme.get() == active) {
            KeepClassesInItems(*theme);
            return theme->GetClassificationItems().breaks != nullptr;
        }
    return false;
}

void GraphicLayer::SetClassifiedTheme(std::shared_ptr<Theme> theme) {
    // A new classification of the same values takes the place of the old one in the items that the layer made
    // for it, so that the view data keeps one set of class items per theme.
    const Theme* old = GetTheme(theme->GetAspect());
    const ClassificationItems kept = old ? old->GetClassificationItems() : ClassificationItems{};
    const AbstrDataItem* attr = theme->GetThemeAttr();
    const bool reuse = kept.breaks && kept.palette && kept.labels && attr && old->GetThemeAttr() == attr &&
                       theme->IsClassified() && !theme->IsDirectColor() && !theme->GetClassificationItems().breaks &&
                       FitClassItems(*theme) &&
                       kept.breaks->GetAbstrDomainUnit()->GetParent() == GetContainedItemFor(GetDataView(), attr);
    if (reuse) {
        WriteClassificationItems(kept, theme->GetClassification());
        theme->SetClassificationItems(kept, true, true);
    } else {
        KeepClassesInItems(*theme);
    }
    SetTheme(std::move(theme));
}

const Theme* GraphicLayer::GetActiveTheme() const {
    // A theme that carries entities: the active aspect's, the feature's, or, among the others in aspect order, the
    // first with a palette or else the last. Otherwise the active aspect's, the first of the others, the feature's.
    // The geometry of a feature layer stands for its feature theme, which is no theme object: none is given then.
    auto carrying = [this](AspectNr aspect) {
        const Theme* theme = GetTheme(aspect);
        return theme && theme->CarriesEntities() ? theme : nullptr;
    };
    const bool hasActive = m_ActiveAspect != AspectNr::Unknown;
    if (const Theme* theme = hasActive ? carrying(m_ActiveAspect) : nullptr)
        return theme;
    if (const Theme* theme = carrying(AspectNr::Feature))
        return theme;
    if (const AbstrDataItem* geometry = GetFeatureAttr(); geometry && !IsParameter(geometry))
        return nullptr;
    const Theme* remembered = nullptr;
    for (UInt32 a = c_FirstOtherAspect; a < c_EndOfOtherAspects && !(remembered && remembered->HasPalette()); ++a)
        if (const Theme* theme = carrying(AspectNr(a)))
            remembered = theme;
    if (remembered)
        return remembered;
    if (const Theme* theme = hasActive ? GetTheme(m_ActiveAspect) : nullptr)
        return theme;
    for (UInt32 a = c_FirstOtherAspect; a < c_EndOfOtherAspects; ++a)
        if (const Theme* theme = GetTheme(AspectNr(a)))
            return theme;
    return GetTheme(AspectNr::Feature);
}

UInt64 GraphicLayer::GetThemesChangeStamp() const {
    // Stamps only grow, so a change to any item makes the sum grow.
    UInt64 stamp = 0;
    for (const auto& theme : m_Themes)
        if (theme)
            stamp += theme->GetChangeStamp();
    return stamp;
}

QString GraphicLayer::GetCaption(bool withMetric) const {
    // The values that the legend explains name the layer; without a theme, its geometry does.
    const Theme* theme = GetActiveTheme();
    const AbstrDataItem* named = theme && theme->CarriesEntities() ? theme->GetThemeAttr() : m_ThemeAttr;
    if (!named)
        return {};
    QString caption = QString::fromUtf8(named->GetDisplayName().c_str());
    if (withMetric)
        caption += QString::fromUtf8(named->GetAbstrValuesUnit()->GetFormattedMetricStr().c_str());
    return caption;
}

const LayerClass* GraphicLayer::GetLayerClass() const {
    return kel::GetLayerClass(GetKind());
}

const char* GraphicLayer::GetClassName() const {
    return GetLayerClass()->GetID().GetStr();
}

bool GraphicLayer::IsVisibleAtScale(const GraphDrawer& drawer) const {
    // In screen pixels: an export draws finer, and shows a layer at the scales where the screen shows it.
    const double s = std::abs(drawer.WorldToDevice().m_Factor.second) / drawer.SubPixelFactor();
    auto valueOf = [this](AspectNr aspect) -> std::optional<Float64> {
        const Theme* theme = GetTheme(aspect);
        const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
        if (!attr)
            return std::nullopt;
        InterestPtr<const TreeItem> interest(attr);
        AllTilesReadLock lock(attr);
        return attr->GetRefObj()->GetValueAsFloat64(0);
    };
    if (const auto minSize = valueOf(AspectNr::MinPixSize); minSize && *minSize * s > 1)
        return false;
    if (const auto maxSize = valueOf(AspectNr::MaxPixSize); maxSize && *maxSize * s < 1)
        return false;
    return true;
}

void GraphicLayer::FillMenu(MenuData& menu) {
    GraphicObject::FillMenu(menu);
    menu.Add(GetCaption(), nullptr);
    ++menu.level;
    FillLayerMenu(menu);
    --menu.level;
}

void GraphicLayer::FillLayerMenu(MenuData& menu) {
    if (auto* set = dynamic_cast<LayerSet*>(GetOwner()))
        set->FillOrderMenu(menu, this, GetCaption());
    FillStatisticsEntry(menu);
    FillClassificationMenu(menu);
    if (!menu.items.empty())
        menu.Add(QString(), nullptr);
    // The items of the themes, the active one first, each of which the client can make current. The geometry
    // of a feature layer stands for its feature theme, which is the active one where no other theme is.
    const Theme* active = GetActiveTheme();
    const FeatureThemeItems feature =
        m_Themes[UInt32(AspectNr::Feature)] ? FeatureThemeItems{} : GetFeatureThemeItems();
    if (active)
        FillThemeActivationMenu(menu, *active);
    if (feature.palette)
        FillThemeActivationMenu(menu, AspectNr::Feature, feature);
    for (const auto& theme : m_Themes)
        if (theme && theme.get() != active)
            FillThemeActivationMenu(menu, *theme);
}

void GraphicLayer::FillStatisticsEntry(MenuData& menu) {
    const Theme* active = GetActiveTheme();
    // The feature theme's values are the keys of the features; its palette holds what they show. Without another
    // theme, the geometry is the feature theme's palette.
    const TreeItem* target = active ? nullptr : GetFeatureThemeItems().palette;
    if (active) {
        const AbstrDataItem* palette = active->GetClassificationItems().palette;
        target = active->GetAspect() == AspectNr::Feature && palette ? palette : active->GetThemeAttr();
    }
    if (target)
        menu.Add(QStringLiteral("Show Statistics on ") + GetCaption(), [target] {
            // The host answers in a loop of its own, a message box; the views go on drawing meanwhile.
            const ModalOperation modal;
            NotifyStateChange(target, NC_ShowStatistics);
        });
}

UInt32 GraphicLayer::GetAspectMask() const {
    return GetLayerClass()->GetAspectMask();
}

const Theme* GraphicLayer::GetEnabledTheme(AspectNr aspect) const {
    const Theme* theme = GetTheme(aspect);
    if (!theme || theme->IsDisabled())
        return nullptr;
    return IsGroupHidden(GetAspectDescr(aspect).group) ? nullptr : theme;
}

namespace {
/// Failed after its values were there: the drawing that reads them would not fail.
bool FailedWithValues(const AbstrDataItem* item) {
    return item && item->IsFailed() && item->GetFailState() > PS_DataReady;
}

/// Values that an integrity check may still refuse are not drawn as good data: the check runs before they are
/// drawn, as work that may yield as the drawing does, and a refusal fails the item with its reason.
bool FailsItsCheck(const AbstrDataItem* item) {
    if (item && !item->IsFailed() && !item->Was(PS_Validation) && item->HasIntegrityChecker())
        item->SuspendibleUpdate(PS_Validation);
    return FailedWithValues(item);
}

/// An item of a theme's classes that failed, whatever its state, or the unit of the classes. The legend reads
/// breaks, colours and labels outside the drawing as well, where the failure would otherwise stop the update of
/// the whole view and leave the classes of before on the screen as if they were current.
const TreeItem* FailedClassItem(const Theme& theme) {
    for (const AbstrDataItem* item : theme.GetClassItems()) {
        if (!item)
            continue;
        if (FailsItsCheck(item) || item->IsFailed())
            return item;
        if (const AbstrUnit* classes = item->GetAbstrDomainUnit(); classes && classes->IsFailed())
            return classes;
    }
    return nullptr;
}

/// The item of the theme that the layer fails on: its thematic attribute once it failed after its values were
/// there, else a failed item of its classes.
const TreeItem* FailedItemOf(const Theme& theme) {
    if (FailsItsCheck(theme.GetThemeAttr()))
        return theme.GetThemeAttr();
    return FailedClassItem(theme);
}
} // namespace

bool GraphicLayer::FailOnFailedData() {
    const TreeItem* failed = FailsItsCheck(GetFeatureAttr()) ? GetFeatureAttr() : nullptr;
    for (UInt32 a = 0; a < c_NrAspects && !failed; ++a)
        if (const Theme* theme = GetEnabledTheme(AspectNr(a)))
            failed = FailedItemOf(*theme);
    if (!failed)
        return false;
    Fail(QString::fromUtf8(failed->GetFailReason().c_str()), failed->GetFailState());
    return true;
}

void GraphicLayer::ToggleGroupHidden(AspectGroup group, bool wasHidden) {
    if (IsGroupHidden(group) != wasHidden)
        return;
    m_HiddenGroups ^= 1u << UInt32(group);
    WriteParam<Bool>(GetContext(), GetAspectGroupDescr(group).name, Bool(IsGroupHidden(group)));
    InvalidateDraw();
    // A group shown again shows its layer too.
    if (wasHidden && !IsVisible())
        ToggleVisibility();
}

void GraphicLayer::SetThemeDisabled(AspectNr aspect, bool off) {
    if (Theme* theme = m_Themes[UInt32(aspect)].get()) {
        theme->SetDisabled(off);
        InvalidateDraw();
    }
}

void GraphicLayer::FillClassificationMenu(MenuData& menu) {
    // The classified themes, the active one first.
    std::vector<const Theme*> classified;
    // Class items tell that a theme is classified without being read: the menu of a layer that failed on them
    // tells why and still offers the classifications that can take their place.
    auto offer = [&](const Theme* theme) {
        if (theme && theme->GetThemeAttr() && !theme->IsDirectColor() &&
            (theme->GetClassificationItems().breaks || theme->IsClassified()) &&
            std::find(classified.begin(), classified.end(), theme) == classified.end())
            classified.push_back(theme);
    };
    offer(GetActiveTheme());
    for (const auto& theme : m_Themes)
        offer(theme.get());
    if (classified.empty())
        return;
    menu.Add(QStringLiteral("Classification"), nullptr);
    ++menu.level;
    for (const Theme* theme : classified) {
        if (classified.size() > 1) {
            menu.Add(QString::fromUtf8(GetAspectName(theme->GetAspect())), nullptr);
            ++menu.level;
        }
        FillClassificationEntries(menu, *theme);
        if (classified.size() > 1)
            --menu.level;
    }
    --menu.level;
}

void GraphicLayer::FillClassificationEntries(MenuData& menu, const Theme& theme) {
    const AspectNr aspect = theme.GetAspect();
    const AbstrDataItem* attr = theme.GetThemeAttr();
    auto classify = [this](std::shared_ptr<Theme> made) {
        SetClassifiedTheme(std::move(made));
        if (LayerControlSet* legend = LegendOf(*this)) {
            legend->SyncWithLayers(); // the legend follows
            static_cast<GraphDataView*>(GetDataView())->GetMapControl().Arrange();
        }
    };
    // The classifications that the model gives the values unit and its sources.
    const AbstrDataItem* current = theme.GetClassificationItems().breaks;
    static const TokenID s_DialogType("DialogType");
    const TreeItem* unit = attr->GetAbstrValuesUnit();
    for (SizeT steps = 0; unit && unit->IsUnit() && steps < c_MaxSourceSteps; ++steps) {
        const auto* values = static_cast<const AbstrUnit*>(unit);
        for (SizeT i = 0; i < values->GetNrDataItemsIn(); ++i) {
            const TreeItem* item = values->GetDataItemIn(i);
            if (!item || !item->IsDataItem()) // removed items leave a gap
                continue;
            const SharedStr type = item->ReadPropertyText(s_DialogType);
            if (!type.IsDefined() || strcasecmp(type.c_str(), "CLASSIFICATION") != 0)
                continue;
            const auto* breaks = static_cast<const AbstrDataItem*>(item);
            menu.Add(
                QString::fromUtf8(breaks->GetFullNameAsSpelt().c_str()),
                [this, classify, aspect, attr, breaks] {
                    auto made = std::make_shared<Theme>(aspect, attr);
                    made->SetClassificationItems(ColoredClassificationItems(breaks, aspect, GetDataView()));
                    classify(std::move(made));
                },
                breaks == current ? c_MenuChecked : 0);
        }
        const TreeItem* source = unit->GetSourceItem();
        unit = source == unit ? nullptr : source;
    }
}

void GraphicLayer::FillThemeActivationMenu(MenuData& menu, const Theme& theme) {
    const ClassificationItems& classes = theme.GetClassificationItems();
    FillThemeActivationMenu(menu, theme.GetAspect(), {theme.GetThemeAttr(), classes.breaks, classes.palette});
}

void GraphicLayer::FillThemeActivationMenu(MenuData& menu, AspectNr aspect, const FeatureThemeItems& items) {
    menu.Add(QStringLiteral("Activate ") + QString::fromUtf8(GetAspectName(aspect)), nullptr);
    ++menu.level;
    const bool feature = aspect == AspectNr::Feature;
    const std::pair<const TreeItem*, const char*> parts[] = {
        {items.attr, feature ? "KeysPerTheme" : "ThematicData"},
        {items.classification, feature ? "KeysPerFeature" : "ClassBreaks"},
        {items.palette, feature ? "Features" : "AspectValues"}};
    const auto present = std::count_if(std::begin(parts), std::end(parts), [](const auto& p) { return p.first; });
    for (const auto& [item, caption] : parts) {
        if (!item)
            continue;
        if (present > 1) {
            menu.Add(QString::fromUtf8(caption), nullptr);
            ++menu.level;
        }
        // The item and its ancestors, short of the root.
        for (const TreeItem* i = item; i && i->GetParent(); i = i->GetParent())
            menu.Add(QString::fromUtf8(i->GetFullNameAsSpelt().c_str()), [i] {
                const ModalOperation modal;
                NotifyStateChange(i, NC_MakeCurrent);
            });
        if (present > 1)
            --menu.level;
    }
    --menu.level;
}

void GraphicLayer::FillSubLayerMenu(MenuData& menu) {
    menu.Add(QStringLiteral("Select SubLayer(s)"), nullptr);
    ++menu.level;
    for (UInt32 g = 0; g < UInt32(AspectGroup::None); ++g) {
        const AspectGroup group = AspectGroup(g);
        const AspectGroupDescr& descr = GetAspectGroupDescr(group);
        if (!(descr.aspectMask & GetAspectMask()))
            continue;
        menu.Add(QString::fromUtf8(descr.name), nullptr);
        ++menu.level;
        const bool hidden = IsGroupHidden(group);
        menu.Add(
            QStringLiteral("Visible"), [this, group, hidden] { ToggleGroupHidden(group, hidden); },
            hidden ? 0 : c_MenuChecked);
        for (UInt32 a = 0; a < c_NrAspects; ++a) {
            const AspectNr aspect = AspectNr(a);
            if (GetAspectDescr(aspect).group != group)
                continue;
            const QString caption = QString::fromUtf8(GetAspectName(aspect));
            const Theme* theme = GetTheme(aspect);
            if (!theme) {
                menu.Add(caption, nullptr, c_MenuGrayed | c_MenuDisabled);
                continue;
            }
            const bool off = theme->IsDisabled();
            menu.Add(
                caption, [this, aspect, off] { SetThemeDisabled(aspect, !off); }, off ? 0 : c_MenuChecked);
        }
        --menu.level;
    }
    --menu.level;
}

void GraphicLayer::Sync(TreeItem* context, ContextSyncMode mode) {
    ScalableObject::Sync(context, mode);
    if (!context)
        return;
    const bool store = mode == ContextSyncMode::Store;
    SyncActiveAspect(context, store);
    const UInt32 loaded = store ? StoreThemes(context) : LoadThemes(context);
    SyncHiddenGroups(context, store);
    if (store) {
        // The item that the user added, which a stored view adds again before it loads the rest.
        const AbstrDataItem* source = GetSourceAttr();
        WriteParam<SharedStr>(context, "ThemeAttr", source ? source->GetFullNameAsSpelt() : SharedStr(""));
        return;
    }
    KeepActiveClasses(context, loaded);
    if (!GetActiveTheme() && !GetFeatureAttr())
        context->throwItemError("ThemeSet: No Active Theme defined.");
    InvalidateDraw();
}

void GraphicLayer::SyncActiveAspect(TreeItem* context, bool store) {
    // A stored aspect that is none, or the feature, leaves the layer's own.
    static constexpr const char* c_ActiveTheme = "ActiveTheme";
    if (store) {
        if (m_ActiveAspect != AspectNr::Unknown || context->GetSubTreeItemByID(TokenID(c_ActiveTheme)))
            WriteParam<UInt32>(context, c_ActiveTheme, UInt32(m_ActiveAspect));
        return;
    }
    const UInt32 active = ReadParam<UInt32>(context, c_ActiveTheme, UInt32(AspectNr::Unknown));
    if (active > UInt32(AspectNr::Feature) && active < c_NrAspects)
        m_ActiveAspect = AspectNr(active);
}

UInt32 GraphicLayer::StoreThemes(TreeItem* context) const {
    // One sub-item per theme, named after its aspect; slots without a theme write nothing.
    for (UInt32 a = 0; a < c_NrAspects; ++a) {
        const Theme* theme = m_Themes[a].get();
        if (!theme)
            continue;
        const TokenID name = GetAspectNameID(AspectNr(a));
        TreeItem* stored = context->GetSubTreeItemByID(name);
        if (!stored)
            stored = context->CreateItem(name);
        theme->StoreRefs(stored);
    }
    return 0;
}

UInt32 GraphicLayer::LoadThemes(TreeItem* context) {
    // A stored theme reloads the theme of its aspect, or makes one where the slot is empty. A parameter of an
    // aspect's name is no stored theme.
    UInt32 loaded = 0;
    for (UInt32 a = 0; a < c_NrAspects; ++a) {
        const TreeItem* stored = context->GetSubTreeItemByID(GetAspectNameID(AspectNr(a)));
        if (!stored || stored->IsDataItem())
            continue;
        if (m_Themes[a])
            m_Themes[a]->LoadRefs(stored);
        else
            m_Themes[a] = Theme::CreateFromContext(stored, AspectNr(a));
        loaded |= 1u << a;
    }
    return loaded;
}

void GraphicLayer::SyncHiddenGroups(TreeItem* context, bool store) {
    // A group that the menu switched off stays off, stored as a Bool named after it.
    for (UInt32 g = 0; g < UInt32(AspectGroup::None); ++g) {
        const char* name = GetAspectGroupDescr(AspectGroup(g)).name;
        const UInt32 bit = 1u << g;
        if (store) {
            if ((m_HiddenGroups & bit) || context->GetSubTreeItemByID(GetAspectGroupNameID(AspectGroup(g))))
                WriteParam<Bool>(context, name, Bool((m_HiddenGroups & bit) != 0));
        } else if (const auto hidden = ReadParam<Bool>(context, name)) {
            m_HiddenGroups = *hidden ? m_HiddenGroups | bit : m_HiddenGroups & ~bit;
        }
    }
}

void GraphicLayer::KeepActiveClasses(TreeItem* context, UInt32 loaded) {
    // The active theme takes back the classes it had, with whatever the palette editor made of them. Views stored
    // before the themes were stored per aspect name them in the layer's "ClassBreaks"; without stored breaks, or
    // with breaks that are gone or of other values, the theme keeps its classes in new items.
    Theme* theme = m_ActiveAspect == AspectNr::Unknown ? nullptr : m_Themes[UInt32(m_ActiveAspect)].get();
    if (!theme || theme->IsDirectColor() || !theme->GetThemeAttr() || theme->GetClassificationItems().breaks)
        return;
    if (!(loaded & AspectBit(m_ActiveAspect))) {
        const auto path = ReadParam<SharedStr>(context, "ClassBreaks");
        const TreeItem* found = path && *path->c_str() ? FindItemByFullName(context, path->c_str()) : nullptr;
        const auto* breaks = found && found->IsDataItem() ? static_cast<const AbstrDataItem*>(found) : nullptr;
        if (path && *path->c_str() && !breaks) {
            // Classes of their own would look like the stored ones: the user is told, and the stored name is
            // written again, so that the classes come back once the model has them again.
            ReportLeftOut("classification", *context->GetSubTreeItemByID(TokenID("ClassBreaks")),
                          std::string("the configuration has no data item ") + path->c_str());
            theme->KeepUnfoundBreaks(*path);
        }
        if (breaks && breaks->GetAbstrValuesUnit()->UnifyValues(theme->GetThemeAttr()->GetAbstrValuesUnit(), UM_None)) {
            theme->SetClassificationItems(ClassificationItemsOf(breaks, theme->GetAspect()));
            return;
        }
        if (breaks) {
            ReportLeftOut("classification", *context->GetSubTreeItemByID(TokenID("ClassBreaks")),
                          DoesNotClassify(*breaks, *theme->GetThemeAttr()));
            theme->KeepUnfoundBreaks(*path);
        }
    }
    KeepClassesInItems(*theme);
}

bool GraphicLayer::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::CutSelected:
    case ToolButtonID::CopySelected:
    case ToolButtonID::PasteInPlace:
    case ToolButtonID::Paste:
    case ToolButtonID::DeleteSelected: throwErrorD("EditLayer", "This tool is only available for GridLayers");
    default: return ScalableObject::OnCommand(id);
    }
}

bool GraphicLayer::SelectPoint(DPoint, double, UInt32) {
    return false;
}
bool GraphicLayer::SelectRect(const WorldRect&, UInt32) {
    return false;
}
bool GraphicLayer::SelectCircle(DPoint, double, UInt32) {
    return false;
}
bool GraphicLayer::SelectPolygon(const std::vector<DPoint>&, UInt32) {
    return false;
}
bool GraphicLayer::SelectAll(bool) {
    return false;
}
bool GraphicLayer::SelectDistrict(DPoint, UInt32) {
    throwErrorD("SelectDistrict", "Active Layer is not a GridLayer");
}
bool GraphicLayer::SetFocusAt(DPoint, double) {
    return false;
}
QString GraphicLayer::InfoAt(DPoint, double) {
    return {};
}
ViewPort* GraphicLayer::FindViewPort() const {
    for (GraphicObject* owner = GetOwner(); owner; owner = owner->GetOwner())
        if (auto* port = dynamic_cast<ViewPort*>(owner))
            return port;
    return nullptr;
}

void GraphicLayer::OnShowSelectedOnlyChanged() {
    // The legend entry shows the mode in its background.
    if (LayerControlSet* legend = LegendOf(*this))
        legend->InvalidateDraw();
}

void GraphicLayer::SetActive(bool active) {
    const bool changed = IsActive() != active;
    ScalableObject::SetActive(active);
    if (!changed)
        return;
    if (const std::optional<UInt32> focus = GetFocusElement())
        InvalidateFeature(*focus);
}

void GraphicLayer::FocusChanged(UInt32 before, UInt32 after) {
    m_ShownFocus = after;
    for (UInt32 element : {before, after})
        if (element != c_NoFocus)
            InvalidateFeature(element);
    if (LayerControlSet* legend = LegendOf(*this))
        legend->InvalidateDraw();
}

namespace {

std::pair<const AbstrDataItem*, UInt64> SelectionStampOf(const AbstrDataItem* selection) {
    return {selection, selection ? UInt64(selection->GetLastChangeTS()) + 1 : 0};
}

} // namespace

void GraphicLayer::KeepSelectionStamp() {
    m_SelectionStamp = SelectionStampOf(GetSharedSelection());
}

void GraphicLayer::FollowSharedState() {
    const auto selection = SelectionStampOf(GetSharedSelection());
    if (m_SelectionStamp && *m_SelectionStamp != selection) {
        m_SelectionStamp = selection;
        ShowSharedSelectionChange();
    }
    m_SelectionStamp = selection;
    const UInt32 focus = GetFocusElement().value_or(c_NoFocus);
    if (m_ShownFocus && *m_ShownFocus != focus)
        FocusChanged(*m_ShownFocus, focus);
    m_ShownFocus = focus;
}

void GraphicLayer::OnDetailsChanged() {
    if (LayerControlSet* legend = LegendOf(*this))
        legend->SyncDetails();
}

void LayerSet::OnDetailsChanged() {
    if (LayerControlSet* legend = LegendOf(*this))
        legend->SyncDetails();
}

void LayerSet::ShuffleEntry(ScalableObject* entry, Shuffle how) {
    const SizeT i = FindEntry(entry);
    const SizeT n = NrEntries();
    if (i >= n)
        return;
    switch (how) {
    // Positions name the entry in front of which the moved one lands, counted before the move.
    case Shuffle::ToFront: MoveEntry(i, n); break;
    case Shuffle::ToBack: MoveEntry(i, 0); break;
    case Shuffle::Forward: MoveEntry(i, i + 2); break;
    case Shuffle::Backward: MoveEntry(i, i ? i - 1 : 0); break;
    case Shuffle::Remove: {
        const bool wasActive = entry->IsActive();
        InvalidateDraw();
        const std::unique_ptr<ScalableObject> gone = RemoveEntry(i);
        gone->ReleaseContextItem(); // a stored view does not bring it back
        if (wasActive && NrEntries())
            SetActiveEntry(GetEntry(NrEntries() - 1));
        // A group that lost its active and last layer goes as well; this set ends there.
        if (auto* owner = dynamic_cast<LayerSet*>(GetOwner()); wasActive && !NrEntries() && owner) {
            owner->ShuffleEntry(this, Shuffle::Remove);
            return;
        }
        break;
    }
    }
    InvalidateDraw();
    if (LayerControlSet* legend = LegendOf(*this))
        legend->SyncWithLayers();
}

void LayerSet::FillOrderMenu(MenuData& menu, ScalableObject* entry, const QString& caption) {
    const SizeT i = FindEntry(entry);
    const SizeT n = NrEntries();
    auto add = [&](const char* text, Shuffle how, bool enabled) {
        menu.Add(
            QString::fromUtf8(text).arg(caption), [this, entry, how] { ShuffleEntry(entry, how); },
            enabled ? 0 : c_MenuGrayed | c_MenuDisabled);
    };
    if (n > 1) {
        menu.Add(QStringLiteral("%1 Position").arg(caption), nullptr);
        ++menu.level;
        add("Bring %1 to Fron&t", Shuffle::ToFront, i + 1 < n);
        add("Send %1 to Bac&k", Shuffle::ToBack, i > 0);
        // One place up or down is offered where it is not the move to the end that the entries above already offer.
        add("Bring %1 &Forward", Shuffle::Forward, i + 2 < n);
        add("Send %1 &Backward", Shuffle::Backward, i > 1);
        --menu.level;
    }
    add("&Remove %1", Shuffle::Remove, true);
}

GraphicLayer* LayerSet::GetActiveLayer() const {
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (GetEntry(i)->IsActive()) {
            if (auto* layer = GetLayer(i))
                return layer;
            if (auto* nested = dynamic_cast<LayerSet*>(GetEntry(i)))
                return nested->GetActiveLayer();
        }
    return nullptr;
}

void LayerSet::ShowDetails(bool all, const GraphicLayer* layer) {
    for (SizeT i = NrEntries(); i-- > 0;) {
        if (GraphicLayer* entry = GetLayer(i))
            entry->SetDetailsVisible(all || entry == layer);
        else if (LayerSet* group = GetGroup(i); group && group->DetailsVisible())
            group->ShowDetails(all, layer);
    }
}

WorldRect LayerSet::GetWorldExtent() const {
    // A set without entries still has a place in the world, so that a map, an overview or a group without
    // layers has a region to show.
    if (NrEntries() == 0)
        return c_EmptySetExtent;
    WorldRect all;
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (GraphicLayer* layer = GetLayer(i); layer && layer->IsVisible())
            all = Union(all, layer->GetWorldExtent());
        else if (LayerSet* group = GetGroup(i); group && group->IsVisible())
            all = Union(all, group->GetWorldExtent());
    return all;
}

void LayerSet::MakeExclusive(GraphicLayer* layer) {
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (GraphicLayer* other = GetLayer(i); other && other != layer && other->Has(GraphicFlag::Exclusive))
            other->SetIsVisible(false);
}

void LayerSet::OnEntriesChanged() {
    // Exclusive layers hide one another only where a layer is added or shown from the legend without Shift: a
    // user may show several of them at once, and a stored view brings them back as they were.
    InvalidateDraw();
}

void LayerSet::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicContainer<ScalableObject>::Sync(context, mode);
    if (!context)
        return;
    const bool store = mode == ContextSyncMode::Store;
    if (GetOwner() && dynamic_cast<LayerSet*>(GetOwner())) {
        // A group keeps its caption.
        if (store)
            WriteParam<SharedStr>(context, "Caption", SharedStr(std::string_view(m_Caption.toStdString())));
        else
            m_Caption = QString::fromUtf8(ReadParam<SharedStr>(context, "Caption", SharedStr("")).c_str());
    }
    if (store)
        StoreEntries(context); // on loading, the view adds the stored layers again (GraphDataView)
}

void LayerSet::StoreEntries(TreeItem* context) {
    // Each layer or group stores itself in its own sub-item, or in a new one named by its class and the first
    // free number; a group stores its own layers in its sub-item. The sub-items then follow the layer order.
    for (SizeT i = 0; i < NrEntries(); ++i) {
        GraphicObject* entry = GetEntry(i);
        if (TreeItem* own = entry->GetContext(); own && own->GetTreeParent() == context)
            entry->Sync(own, ContextSyncMode::Store);
        else {
            entry->SetContext(nullptr);
            StoreInNewSubItem(*this, *entry);
        }
    }
    SyncSubItemOrder(*this);
}

} // namespace kel
