#include "viewer/layers/GraphicLayer.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/data/AbstrDataItem.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/GraphicGrid.h"
#include "viewer/map/Legend.h"
#include "viewer/scene/ContextParams.h"

#include <map>
#include <string>

namespace kel {

GraphicLayer::GraphicLayer(GraphicObject* owner, const AbstrDataItem* themeAttr)
    : ScalableObject(owner), m_ThemeAttr(themeAttr) {
    Set(GraphicFlag::NotActivatedByClick);
    Set(GraphicFlag::FamilyBit0); // details visible
}

void GraphicLayer::SetTheme(std::shared_ptr<Theme> theme) {
    AspectNr aspect = theme->GetAspect();
    m_Themes[UInt32(aspect)] = std::move(theme);
    if (m_ActiveAspect == AspectNr::Feature)
        m_ActiveAspect = aspect;
    InvalidateDraw();
}

const Theme* GraphicLayer::GetActiveTheme() const {
    return m_ActiveAspect == AspectNr::Unknown ? nullptr : GetTheme(m_ActiveAspect);
}

QString GraphicLayer::GetCaption() const {
    // The values that the legend explains name the layer; without a theme, its geometry does.
    const Theme* theme = GetActiveTheme();
    const AbstrDataItem* named = theme ? theme->GetThemeAttr() : m_ThemeAttr;
    return named ? QString::fromUtf8(named->GetID().GetStr()) : QString();
}

const char* GraphicLayer::GetClassName() const {
    switch (GetKind()) {
    case LayerKind::Grid: return "GridLayer";
    case LayerKind::Point: return "GraphicPointLayer";
    case LayerKind::Network: return "GraphicNetworkLayer";
    case LayerKind::Arc: return "GraphicArcLayer";
    case LayerKind::Polygon: return "GraphicPolygonLayer";
    }
    return "GraphicLayer";
}

bool GraphicLayer::SizeAllowsDrawing(double pixelsPerWorldUnit) const {
    if (m_MinPixSize > 0 && pixelsPerWorldUnit < m_MinPixSize)
        return false;
    if (m_MaxPixSize > 0 && pixelsPerWorldUnit > m_MaxPixSize)
        return false;
    return true;
}

void GraphicLayer::FillMenu(MenuData& menu) {
    GraphicObject::FillMenu(menu);
    auto* set = dynamic_cast<LayerSet*>(GetOwner());
    menu.Add(
        QStringLiteral("Activate"),
        [this, set] {
            if (set)
                set->SetActiveLayer(this);
        },
        IsActive() ? c_MenuChecked : 0);
    menu.Add(
        QStringLiteral("Visible"), [this] { ToggleVisibility(); }, IsVisible() ? c_MenuChecked : 0);
    // Classifying the values of the active theme anew.
    const Theme* theme = GetActiveTheme();
    if (!theme || theme->IsDirectColor() || !theme->IsClassified())
        return;
    menu.Add(QStringLiteral("Classification"), nullptr);
    ++menu.level;
    const AspectNr aspect = theme->GetAspect();
    const AbstrDataItem* attr = theme->GetThemeAttr();
    const UInt32 classes = theme->GetClassification().size();
    for (auto [caption, method] : {std::pair{"&Unique Values", ClassifyMethod::UniqueValues},
                                   std::pair{"Equal &Intervals", ClassifyMethod::EqualIntervals},
                                   std::pair{"Equal &Counts", ClassifyMethod::EqualCounts}})
        menu.Add(QString::fromUtf8(caption), [this, aspect, attr, classes, method = method] {
            SetTheme(Theme::CreateThemeForAttribute(aspect, attr, std::max<UInt32>(classes, 2), method));
            if (auto* view = dynamic_cast<GraphDataView*>(GetDataView())) {
                view->GetMapControl().GetLegend().SyncWithLayers(); // the legend follows
                view->GetMapControl().Arrange();
            }
        });
    --menu.level;
}

void GraphicLayer::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicObject::Sync(context, mode);
    SyncFlag(mode == ContextSyncMode::Store, *this, context, "DetailsVisible", GraphicFlag::FamilyBit0, true);
    if (mode == ContextSyncMode::Store) {
        const AbstrDataItem* source = GetSourceAttr();
        WriteParam<SharedStr>(context, "ThemeAttr", source ? source->GetFullName().AsSharedStr() : SharedStr(""));
        WriteParam<Float64>(context, "MinPixSize", m_MinPixSize);
        WriteParam<Float64>(context, "MaxPixSize", m_MaxPixSize);
    } else {
        m_MinPixSize = ReadParam<Float64>(context, "MinPixSize", m_MinPixSize);
        m_MaxPixSize = ReadParam<Float64>(context, "MaxPixSize", m_MaxPixSize);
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

WorldRect LayerSet::GetWorldExtent() const {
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
    // The newest visible exclusive layer wins.
    for (SizeT i = NrEntries(); i-- > 0;)
        if (GraphicLayer* layer = GetLayer(i); layer && layer->IsVisible() && layer->Has(GraphicFlag::Exclusive)) {
            MakeExclusive(layer);
            break;
        }
    InvalidateDraw();
}

void LayerSet::Sync(TreeItem* context, ContextSyncMode mode) {
    GraphicObject::Sync(context, mode);
    if (mode != ContextSyncMode::Store)
        return; // the view adds the stored layers again (GraphDataView)
    std::map<std::string, int> counters;
    StoreEntries(context, counters);
}

void LayerSet::StoreEntries(TreeItem* context, std::map<std::string, int>& counters) const {
    // One sub-item per layer, named by its class and the first free counter, made in layer order; the layers of a
    // group are stored in its place, so a stored view brings them back as plain layers.
    static const TokenID s_DialogType("DialogType");
    for (SizeT i = 0; i < NrEntries(); ++i) {
        GraphicObject* entry = GetEntry(i);
        if (const LayerSet* group = GetGroup(i)) {
            group->StoreEntries(context, counters);
            continue;
        }
        const char* className = nullptr;
        if (GraphicLayer* layer = GetLayer(i))
            className = layer->GetClassName();
        else if (dynamic_cast<GraphicGrid*>(entry))
            className = GraphicGrid::c_ClassName;
        if (!className)
            continue;
        const std::string name = className + std::to_string(counters[className]++);
        TreeItem* sub = context->GetSubTreeItemByID(TokenID(name.c_str()));
        if (!sub)
            sub = context->CreateItem(TokenID(name.c_str()));
        TreeItem::GetStaticClass()->FindPropDef(s_DialogType)->SetValueAsCharArray(sub, className);
        entry->Sync(sub, ContextSyncMode::Store);
    }
}

} // namespace kel
