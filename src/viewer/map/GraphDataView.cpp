#include "viewer/map/GraphDataView.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/LayerClass.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/ExportInfo.h"
#include "viewer/map/GraphicGrid.h"
#include "viewer/map/Legend.h"
#include "viewer/map/Overview.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/ScrollPort.h"

#include <QApplication>
#include <QClipboard>

#include <cstring>

namespace kel {

namespace {

/// Whether the layers can show the answer: grids, and features of the item's own domain or reached through the
/// keys of another entity.
bool CanShow(const LayerInfo& info) {
    return info.Succeeded() && (info.IsGrid() || info.paletteAttr);
}

/// The themes that the model gives the layer's other aspects: for each aspect that the layer can show and has
/// no theme for, what the aspect search finds: a source of the values itself (an attribute per entity or a
/// parameter), a palette that the item's values index, or a classification of them with a palette of its classes.
/// A broken classification of the item is raised with its explanation. Classes order numbers only: values of
/// another kind get no theme through a classification here (the item's own theme says why where it needs one).
void AddModelThemes(GraphicLayer& layer, const AbstrDataItem* item, const LayerInfo& info) {
    const bool numbers = item->GetAbstrValuesUnit()->GetValueType()->IsNumeric();
    for (UInt32 a = UInt32(AspectNr::Feature) + 1; a < c_NrAspects; ++a) {
        const AspectNr aspect = AspectNr(a);
        if (!(layer.GetAspectMask() & AspectBit(aspect)) || layer.GetTheme(aspect))
            continue;
        const LayerInfo found = GetAspectInfo(aspect, item, info, true);
        if (found.state == LayerInfoState::Failed)
            item->throwItemError(found.message.toUtf8().constData());
        if (found.classAttr && !numbers)
            continue;
        if (std::shared_ptr<Theme> theme = CreateThemeOfAnswer(aspect, found))
            layer.SetTheme(std::move(theme), false);
    }
}

/// A new layer shows its labels only when it is made for them: a layer of texts shows them without symbols or
/// fills; any other layer keeps its labels hidden until they are switched on. Polygons without a fill theme are
/// filled in the default colour, as their brush is the aspect that a new polygon layer shows.
void HideDefaultGroups(GraphicLayer& layer, const AbstrDataItem* item) {
    const Theme* labels = layer.GetTheme(AspectNr::LabelText);
    const bool labelLayer = labels && labels->GetThemeAttr() == item &&
                            item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_String;
    if (labelLayer) {
        layer.SetGroupHidden(AspectGroup::Symbol, true);
        layer.SetGroupHidden(AspectGroup::Brush, true);
    } else {
        layer.SetGroupHidden(AspectGroup::Label, true);
    }
    // Without a fill of its own values a layer draws outlines only; one colour for all (a parameter) is none.
    bool brushed = false;
    for (AspectNr aspect : {AspectNr::BrushColor, AspectNr::HatchStyle, AspectNr::BrushTransparency})
        if (const Theme* theme = layer.GetTheme(aspect))
            brushed |= !theme->GetThemeAttr() || !theme->GetThemeAttr()->HasVoidDomainGuarantee();
    if (!brushed)
        layer.SetGroupHidden(AspectGroup::Brush, true);
}

/// Where the names of a layer keep the classification and the palette of its values.
constexpr SizeT c_ClassesName = 3, c_PaletteName = 4;

/// The aspect that shows the values of the item that a layer of this kind is made for. A network is a layer of
/// points that got links: its nodes show the item's values as the points did, and its own default aspect, the pen
/// colour, is that of the links.
AspectNr DefaultAspectOf(const GraphicLayer& layer) {
    const LayerKind kind = layer.GetKind() == LayerKind::Network ? LayerKind::Point : layer.GetKind();
    return GetLayerClass(kind)->GetDefaultAspect();
}

/// What the model's properties name for a layer of the item now: the geometry and the keys to the entities that
/// the answer gives, and the classification and palette of the values where the layer classifies them.
GraphicLayer::ModelNames NamesOf(const AbstrDataItem* item, const LayerInfo& info) {
    GraphicLayer::ModelNames names;
    names.shown = CanShow(info);
    if (!names.shown)
        return names;
    names.items[0] = info.paletteAttr;
    names.items[1] = info.classAttr;
    names.items[2] = info.themeAttr;
    const bool isText = item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_String;
    if ((info.IsGrid() || item != info.paletteAttr) && !isText) {
        const LayerKind kind = info.IsGrid() ? LayerKind::Grid : info.layerClass.value_or(LayerKind::Point);
        const LayerInfo found = GetAspectInfo(GetLayerClass(kind)->GetDefaultAspect(), item, info, false);
        names.items[c_ClassesName] = found.classAttr;
        names.items[c_PaletteName] = found.paletteAttr;
    }
    return names;
}

/// A layer for the item as the answer describes it, with a theme for the item's values unless the item is the
/// geometry itself. Without `makeClassItems` the classes of that theme are not kept in items of the view's data: a
/// restored layer takes them from its stored settings, and a layer of the overview, which is made anew with every
/// view, keeps them in memory only.
std::unique_ptr<GraphicLayer> MakeLayer(LayerSet& layers, const AbstrDataItem* item, const LayerInfo& info,
                                        bool makeClassItems = true) {
    std::unique_ptr<GraphicLayer> layer;
    const AbstrDataItem* themeAttr = item;
    // Every answer that makes a layer names its class; features of no known composition are points.
    const LayerKind kind = info.IsGrid() ? LayerKind::Grid : info.layerClass.value_or(LayerKind::Point);
    if (info.IsGrid()) {
        const bool indirect = info.state == LayerInfoState::MappedGrid;
        layer = std::make_unique<GridLayer>(&layers, item, indirect ? info.classAttr : nullptr);
    } else {
        auto features = std::make_unique<FeatureLayer>(&layers, kind, info.paletteAttr);
        features->SetAddedAttr(item);
        // Features of another domain than the item's entities: the keys give the entity of each feature.
        if (info.classAttr || info.themeAttr)
            features->SetEntityKeys(info.classAttr, info.themeAttr);
        layer = std::move(features);
        if (item == info.paletteAttr)
            themeAttr = nullptr;
    }
    const bool isText =
        themeAttr && themeAttr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_String;
    if (isText)
        layer->SetTheme(std::make_shared<Theme>(AspectNr::LabelText, themeAttr));
    else if (themeAttr) {
        const AspectNr aspect = GetLayerClass(kind)->GetDefaultAspect();
        try {
            if (!makeClassItems)
                layer->SetTheme(CreateThemeForAttribute(aspect, themeAttr, info, layers.GetDataView()));
            else
                layer->SetClassifiedTheme(CreateThemeForAttribute(aspect, themeAttr, info, layers.GetDataView()));
        } catch (const KelException&) {
            // Values that cannot be had leave the layer without their classes but in its place, failed with
            // the reason, so that its legend entry shows what failed.
            if (!themeAttr->WasFailed())
                throw;
            layer->Fail(QString::fromUtf8(themeAttr->GetFailReason().c_str()));
        }
    }
    AddModelThemes(*layer, item, info);
    HideDefaultGroups(*layer, item);
    layer->SetModelNames(NamesOf(item, info));
    return layer;
}

/// The layer kind of a stored layer's class name; none for a name of no layer.
std::optional<LayerKind> StoredLayerKind(const char* className) {
    for (LayerKind kind : {LayerKind::Grid, LayerKind::Point, LayerKind::Network, LayerKind::Arc, LayerKind::Polygon})
        if (std::strcmp(GetLayerClass(kind)->GetID().GetStr(), className) == 0)
            return kind;
    return std::nullopt;
}

/// What fails of an item that a layer would show: the item itself, else its domain or its values unit; none when
/// nothing of it fails.
const Actor* FailureOf(const AbstrDataItem* item) {
    for (const Actor* part : {static_cast<const Actor*>(item), static_cast<const Actor*>(item->GetAbstrDomainUnit()),
                              static_cast<const Actor*>(item->GetAbstrValuesUnit())})
        if (part && part->IsFailed())
            return part;
    return nullptr;
}

/// What every stand-in for a stored layer that failed knows besides its layer: its kind, and the change time stamp
/// of the model when it was last tried.
struct StoredFailureMark {
    LayerKind kind = LayerKind::Grid;
    unsigned triedAt = 0;
};

/// A stored layer whose item failed when the view came back. It stands in the legend, failed with the reason, draws
/// nothing and has no extent to zoom to, and it leaves its stored settings as they were, so that the view comes
/// back whole once the item no longer fails: after each change of the model it is tried again.
template <typename Layer>
class StoredFailure final : public Layer, public StoredFailureMark {
public:
    using Layer::Layer;

    void Sync(TreeItem* context, ContextSyncMode mode) override {
        if (mode == ContextSyncMode::Load)
            ScalableObject::Sync(context, mode); // its flags; its themes would need the failed item
    }
    WorldRect GetWorldExtent() const override { return {}; }
    /// The entries that every layer has: those of its kind need what failed, such as the cells of a grid.
    void FillLayerMenu(MenuData& menu) override { GraphicLayer::FillLayerMenu(menu); }
};

/// Tells the user that a stored layer did not come back, and why.
void ReportLeftOutLayer(const TreeItem& stored, const std::string& why) {
    reportF(SeverityTypeID::ST_DispError, "The stored layer %s is left out: %s", stored.GetFullNameAsSpelt().c_str(),
            why.c_str());
}

/// The data items that the DialogData of the world unit names, separated by ';' and found relative to the unit;
/// names that find nothing, the added item itself or no data item are skipped.
std::vector<const AbstrDataItem*> BackgroundItems(const AbstrUnit* worldUnit, const AbstrDataItem* added) {
    std::vector<const AbstrDataItem*> items;
    if (!worldUnit)
        return items;
    static const TokenID s_DialogData("DialogData");
    const SharedStr text = worldUnit->ReadPropertyText(s_DialogData);
    if (!text.IsDefined())
        return items;
    for (const QString& name : QString::fromUtf8(text.c_str()).split(';', Qt::SkipEmptyParts)) {
        const QString path = name.trimmed();
        const TreeItem* found = path.isEmpty() ? nullptr : worldUnit->FindItem(TokenID(path.toUtf8().constData()));
        if (found && found != added && found->IsDataItem())
            items.push_back(static_cast<const AbstrDataItem*>(found));
    }
    return items;
}

} // namespace

MapControl::MapControl(DataView* view) : LayoutContainer(nullptr, Qt::Horizontal), m_View(view) {
    Set(GraphicFlag::PaintsWholeArea);
    auto port = std::make_unique<ViewPort>(this);
    m_Port = port.get();
    // The legend scrolls in a pane of its own when it is taller than the window.
    auto pane = std::make_unique<ScrollPort>(this);
    m_LegendPane = pane.get();
    auto legend = std::make_unique<LayerControlSet>(pane.get(), m_Port->GetLayerSet());
    m_Legend = legend.get();
    pane->SetFitsWidth(true);
    pane->SetContent(std::move(legend));
    InsertEntry(std::move(pane));
    InsertEntry(std::move(port));
    m_Overview = static_cast<OverviewPort*>(InsertEntry(std::make_unique<OverviewPort>(this)));
    m_Overview->SetIsVisible(false);
    m_Port->SetViewChangedFunc([this] {
        if (m_Rect && m_Overview->IsVisible()) {
            m_Rect->UpdateRoi();
            m_Overview->InvalidateDraw();
        }
    });
}

void MapControl::ShowOverview(bool on) {
    if (m_Overview->IsVisible() == on)
        return;
    m_Overview->SetIsVisible(on);
    Arrange();
    if (on && m_Rect)
        m_Rect->UpdateRoi();
    InvalidateDraw();
}

void MapControl::AddOverviewLayer(const AbstrDataItem* item, const LayerInfo& info) {
    LayerSet& layers = m_Overview->GetLayerSet();
    // Beneath the rectangle, which stays on top. Only an overview with layers gets the rectangle: without them
    // its region would be the main map's area itself, and the tint would cover the whole pane.
    const SizeT at = m_Rect ? layers.FindEntry(m_Rect) : layers.NrEntries();
    layers.InsertEntry(MakeLayer(layers, item, info, false), at);
    m_Overview->SetWorldCrdUnit(info.worldCrdUnit);
    if (!m_Rect)
        m_Rect =
            static_cast<GraphicRect*>(layers.InsertEntry(std::make_unique<GraphicRect>(&layers, *m_Port, *m_Overview)));
}

void MapControl::Arrange() {
    if (!m_Overview)
        return; // the panes are still being made
    const QSize size = GetSize();
    const int mapWidth = m_LegendPane->IsVisible() ? size.width() - size.width() / 4 : size.width();
    const int overviewHeight = m_Overview->IsVisible() ? std::min(size.height() / 3, OverviewPort::c_MaxHeight) : 0;
    const int columnWidth = size.width() - mapWidth;
    m_Port->SetClientRect(QRect(0, 0, mapWidth, size.height()));
    m_Overview->SetClientRect(QRect(mapWidth, 0, columnWidth, overviewHeight));
    m_LegendPane->SetClientRect(QRect(mapWidth, overviewHeight, columnWidth, size.height() - overviewHeight));
}

namespace {

void FollowSharedState(LayerSet& set) {
    for (SizeT i = 0; i < set.NrEntries(); ++i) {
        if (GraphicLayer* layer = set.GetLayer(i))
            layer->FollowSharedState();
        else if (LayerSet* group = set.GetGroup(i))
            FollowSharedState(*group);
    }
}

} // namespace

void MapControl::DoUpdateView() {
    // Before anything is drawn, and so never while the layers are.
    static_cast<GraphDataView*>(m_View)->RetryStoredFailures();
    static_cast<GraphDataView*>(m_View)->FollowModelNames();
    // The selection and the focus are shared with the other views of the desktop, which do not tell this one.
    FollowSharedState(m_Port->GetLayerSet());
    m_Port->FollowStoredROI();
    m_Port->FollowIdentification();
    m_Legend->DoUpdateView();
}

bool MapControl::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::CopyView: {
        // What the view shows, legend and map.
        CopyToClipboard();
        return true;
    }
    case ToolButtonID::CopyLegend: {
        // The whole legend, also what lies below the window's edge or beyond its side.
        const QSize whole(m_Legend->GetSize().width(),
                          std::max(m_Legend->GetSize().height(), m_Legend->PreferredExtent(Qt::Vertical)));
        // A layout without the legend has nothing to copy: the clipboard keeps what it holds.
        if (whole.width() <= 0 || whole.height() <= 0 || !m_LegendPane->IsVisible())
            return true;
        CheckCopySize(whole);
        // The pane grows to the legend for the copy, so that nothing in it is cut to the pane's area, and then
        // shows what it showed before.
        const QRect savedPane = QRect(m_LegendPane->GetRelPos(), m_LegendPane->GetSize());
        const QPoint savedOffset = m_LegendPane->GetOffset();
        m_LegendPane->SetClientRect(QRect(savedPane.topLeft(), whole));
        const QRect shown = m_Legend->GetAbsDeviceRect();
        QImage image(shown.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        GraphDrawer drawer(image, QRegion(QRect(shown.topLeft(), image.size())), nullptr, shown.topLeft());
        drawer.DrawObject(*m_Legend);
        m_LegendPane->SetClientRect(savedPane);
        m_LegendPane->ScrollTo(savedOffset);
        QApplication::clipboard()->setImage(image);
        return true;
    }
    case ToolButtonID::LayoutMapOnly:
    case ToolButtonID::LayoutMapAndLegend:
    case ToolButtonID::LayoutMapOverviewAndLegend: {
        const bool legend = id != ToolButtonID::LayoutMapOnly;
        if (m_LegendPane->IsVisible() != legend || m_Legend->IsVisible() != legend) {
            m_Legend->SetIsVisible(legend);
            m_LegendPane->SetIsVisible(legend);
            Arrange();
            InvalidateDraw();
        }
        ShowOverview(id == ToolButtonID::LayoutMapOverviewAndLegend);
        return true;
    }
    case ToolButtonID::DetailsAll:
    case ToolButtonID::DetailsActive:
    case ToolButtonID::DetailsNone:
        m_Port->SetDetailsVisible(id);
        m_Legend->SyncDetails();
        return true;
    default: return m_Port->OnCommand(id);
    }
}

CommandState MapControl::GetCommandState(ToolButtonID id) const {
    switch (id) {
    case ToolButtonID::CopyLegend:
    case ToolButtonID::LayoutMapOnly:
    case ToolButtonID::LayoutMapAndLegend:
    case ToolButtonID::LayoutMapOverviewAndLegend: return CommandState::Enabled;
    default: return m_Port->GetCommandState(id);
    }
}

namespace {
constexpr UInt32 c_CopyLegendKey = UInt32(KeyBit::Ctrl) | Qt::Key_G;
} // namespace

bool MapControl::OnKeyDown(UInt32 key) {
    // Whatever is active in the view, the map has the keys that the control does not take itself.
    if (key == c_CopyLegendKey)
        return OnCommand(ToolButtonID::CopyLegend);
    if (IsCopyViewKey(key) && OnCommand(ToolButtonID::CopyView))
        return true;
    return m_Port->OnKeyDown(key);
}

bool MapControl::MouseEvent(EventInfo& event) {
    if (!HasEvent(event.flags, EventID::MouseMove))
        return false;
    const auto over = [&](const ViewPort* port) {
        return port && port->AllVisible() && port->GetAbsDeviceRect().contains(event.point);
    };
    if (QWidget* window = m_View->GetWindow(); window && !over(m_Port) && !over(m_Overview))
        window->unsetCursor();
    return false;
}

bool MapControl::UsesKey(UInt32 key) const {
    return key == c_CopyLegendKey || IsCopyViewKey(key) || m_Port->UsesKey(key);
}

void MapControl::Sync(TreeItem* context, ContextSyncMode mode) {
    if (!context)
        return;
    static const ItemName s_ViewPort("ViewPort");
    TreeItem* sub = context->GetSubTreeItemByID(s_ViewPort.GetID());
    if (!sub && mode == ContextSyncMode::Store)
        sub = context->CreateItem(s_ViewPort);
    if (sub)
        m_Port->Sync(sub, mode);
    // The overview's layers and region follow from the main map; only whether it shows is the user's choice.
    static const ItemName s_Overview("Overview");
    TreeItem* overview = context->GetSubTreeItemByID(s_Overview.GetID());
    if (!overview && mode == ContextSyncMode::Store)
        overview = context->CreateItem(s_Overview);
    if (!overview)
        return;
    static constexpr const char* c_Visible = "Visible";
    if (mode == ContextSyncMode::Store)
        WriteParam<Bool>(overview, c_Visible, Bool(m_Overview->IsVisible()));
    else if (const auto visible = ReadParam<Bool>(overview, c_Visible))
        m_StoredOverview = bool(*visible);
}

GraphDataView::GraphDataView(TreeItem* context, bool store) : DataView(context) {
    SetContents(std::make_unique<MapControl>(this), store);
    // The legend is what is active at first; the entry of the active layer takes over once it is there.
    Activate(&GetMapControl().GetLegendPane());
    if (!store) {
        RestoreLayers();
        RestoreOverview();
    }
}

void GraphDataView::RestoreOverview() {
    // The restored layers were added one by one, so none of them was the first layer that brings the background
    // layers of its world unit: the overview gets them here.
    MapControl& control = GetMapControl();
    const AbstrUnit* world = GetViewPort().GetWorldCrdUnit();
    bool any = false;
    for (const AbstrDataItem* background : BackgroundItems(world, nullptr))
        if (const LayerInfo info = GetLayerInfo(background); CanShow(info) && info.worldCrdUnit == world) {
            control.AddOverviewLayer(background, info);
            any = true;
        }
    // As it was stored; a view stored without that shows it where there are background layers, as a new one.
    control.ShowOverview(control.StoredOverview().value_or(any));
}

bool GraphDataView::HasLongPalette(const GraphicLayer& layer) {
    // The domain of the palette, else of the classification, else of the theme's values tells how long the
    // legend entry would be.
    const Theme* theme = layer.GetActiveTheme();
    if (!theme)
        return false;
    const ClassificationItems& items = theme->GetClassificationItems();
    const AbstrDataItem* sized = items.palette ? items.palette : items.breaks ? items.breaks : theme->GetThemeAttr();
    return sized && sized->GetAbstrDomainUnit()->GetCount() >= c_MinClosedPaletteCount;
}

void GraphDataView::OpenDetailsOfShortPalette(GraphicLayer& layer) {
    // A short palette opens alone, a long one stays closed.
    if (!layer.GetActiveTheme())
        return;
    const bool closed = HasLongPalette(layer);
    layer.SetDetailsStayHidden(closed);
    if (closed)
        layer.SetDetailsVisible(false);
    else
        GetViewPort().SetDetailsVisible(ToolButtonID::DetailsActive);
}

void GraphDataView::RestoreLayers() {
    // The stored layers include the background layers: adding the first one must not bring them again.
    m_Restoring = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_Restoring};
    TreeItem* portContext = GetViewPort().GetContext();
    const TreeItem* layers = portContext ? portContext->GetSubTreeItemByID(TokenID(ViewPort::c_ContentsName)) : nullptr;
    if (!layers)
        return;
    RestoreEntries(layers, GetViewPort().GetLayerSet());
    RestoreActiveEntries(GetViewPort().GetLayerSet());
}

void GraphDataView::RestoreActiveEntries(LayerSet& set) {
    // Each added layer became the active one; the one that was active when the view was stored is so again.
    for (SizeT i = 0; i < set.NrEntries(); ++i) {
        ScalableObject* entry = set.GetEntry(i);
        const TreeItem* stored = entry->GetContext();
        if (stored && bool(ReadParam<Bool>(stored, "Active", Bool(false))))
            set.SetActiveEntry(entry);
        if (LayerSet* group = set.GetGroup(i))
            RestoreActiveEntries(*group);
    }
}

void GraphDataView::RestoreEntries(const TreeItem* stored, LayerSet& into) {
    static const TokenID s_DialogType("DialogType");
    for (TreeItem* sub = stored->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        const SharedStr cls = sub->ReadPropertyText(s_DialogType);
        if (cls.IsDefined() && cls == SharedStr(GraphicGrid::c_ClassName)) {
            // Each entry takes its stored sub-item along, so that inserting it makes no new one.
            auto made = std::make_unique<GraphicGrid>(&into);
            made->SetContext(sub);
            into.InsertEntry(std::move(made))->Sync(sub, ContextSyncMode::Load);
            continue;
        }
        if (cls.IsDefined() && cls == SharedStr(LayerSet::c_ClassName)) {
            // A group comes back with its caption, its flags and its own layers in their order.
            auto made = std::make_unique<LayerSet>(&into);
            made->SetContext(sub);
            auto* group = static_cast<LayerSet*>(into.InsertEntry(std::move(made)));
            group->Sync(sub, ContextSyncMode::Load);
            RestoreEntries(sub, *group);
            // Not stored, but as when it was made: a long group keeps its legend closed when shown again.
            group->SetDetailsStayHidden(group->NrEntries() > c_MaxOpenBackgroundLayers);
            if (!group->NrEntries())
                into.RemoveEntry(into.FindEntry(group)); // a group whose layers were all lost
            GetMapControl().GetLegend().SyncWithLayers();
            continue;
        }
        const std::optional<LayerKind> kind = cls.IsDefined() ? StoredLayerKind(cls.c_str()) : std::nullopt;
        if (kind)
            RestoreLayer(sub, into, *kind);
    }
}

void GraphDataView::RestoreLayer(TreeItem* sub, LayerSet& into, LayerKind kind) {
    LayerSet& top = GetViewPort().GetLayerSet();
    const SharedStr path = ReadParam<SharedStr>(sub, "ThemeAttr", SharedStr(""));
    if (path.empty())
        return; // an empty reference is no item
    // Full names start at the root of the configuration.
    const TreeItem* root = GetContext();
    while (root->GetParent())
        root = root->GetParent();
    const char* relative = path.c_str() + (path.c_str()[0] == '/' ? 1 : 0);
    const TreeItem* item = root->FindItem(TokenID(relative));
    // A layer left out in silence would be gone without the user knowing why: its stored settings stay, and
    // the user is told, so that the layer comes back once the model shows its item again.
    if (!item || !item->IsDataItem()) {
        ReportLeftOutLayer(*sub, "the configuration has no data item " + std::string(path.c_str()));
        return;
    }
    if (!CanContain(static_cast<const AbstrDataItem*>(item))) {
        if (const Actor* failed = FailureOf(static_cast<const AbstrDataItem*>(item)))
            RestoreFailedLayer(sub, into, kind, static_cast<const AbstrDataItem*>(item),
                               QString::fromUtf8(failed->GetFailReason().c_str()), failed->GetFailState());
        else if (m_RestoringOpenLayer)
            // A layer of the open view that its item no longer fits, as when the DialogData of its features names
            // nothing: it stays failed in its place, with the user's settings, and comes back once the item fits.
            RestoreFailedLayer(sub, into, kind, static_cast<const AbstrDataItem*>(item),
                               QString::fromStdString(WhyNotShown(static_cast<const AbstrDataItem*>(item))),
                               PS_MetaInfo);
        else
            ReportLeftOutLayer(*sub,
                               std::string(path.c_str()) + ": " + WhyNotShown(static_cast<const AbstrDataItem*>(item)));
        return;
    }
    const SizeT before = top.NrEntries();
    m_RestoredContext = sub;
    struct Reset {
        TreeItem*& context;
        ~Reset() { context = nullptr; }
    } reset{m_RestoredContext};
    try {
        AddItem(static_cast<const AbstrDataItem*>(item));
    } catch (const KelException& error) {
        // What the layer's themes need, such as its classification, failed while the layer was made: the
        // layer comes back failed with the reason, as that of a failed item does, and the rest of the view
        // with it, instead of a window without a view. The legend may have made entries for what was added
        // before it failed: what is taken out is held until the legend has let go of it.
        std::vector<std::unique_ptr<ScalableObject>> gone;
        while (top.NrEntries() > before)
            gone.push_back(top.RemoveEntry(top.NrEntries() - 1));
        if (!gone.empty()) {
            try {
                GetMapControl().GetLegend().SyncWithLayers();
            } catch (const KelException&) {
                // The legend let go of all its entries before another layer's palette failed; the failed layer
                // below makes it again.
            }
        }
        gone.clear();
        RestoreFailedLayer(sub, into, kind, static_cast<const AbstrDataItem*>(item),
                           QString::fromUtf8(error.GetAsText().c_str()), PS_MetaInfo);
        return;
    }
    if (top.NrEntries() <= before)
        return; // labels of a layer that is there already
    GraphicLayer* layer = top.GetLayer(top.NrEntries() - 1);
    if (layer && &into != &top) {
        std::unique_ptr<ScalableObject> moved = top.RemoveEntry(top.NrEntries() - 1);
        // Adding made it the active layer of the map; in its group it is active only when it was stored so.
        moved->SetActive(false);
        into.InsertEntry(std::move(moved));
        GetMapControl().GetLegend().SyncWithLayers();
    }
    if (layer) {
        layer->Sync(sub, ContextSyncMode::Load);
        // The stored flag says whether the palette shows now; a long one stays closed when shown again.
        layer->SetDetailsStayHidden(HasLongPalette(*layer));
        GetMapControl().GetLegend().SyncWithLayers(); // with the palette of the loaded classes
    }
}

void GraphDataView::RestoreFailedLayer(TreeItem* stored, LayerSet& into, LayerKind kind, const AbstrDataItem* item,
                                       const QString& reason, ProgressState level) {
    std::unique_ptr<GraphicLayer> layer;
    if (kind == LayerKind::Grid)
        layer = std::make_unique<StoredFailure<GridLayer>>(&into, item);
    else
        layer = std::make_unique<StoredFailure<FeatureLayer>>(&into, kind, item);
    layer->SetContext(stored);
    layer->Sync(stored, ContextSyncMode::Load);
    layer->Fail(reason, level);
    auto& mark = dynamic_cast<StoredFailureMark&>(*layer);
    mark.kind = kind;
    into.InsertEntry(std::move(layer));
    GetMapControl().GetLegend().SyncWithLayers();
    // What this try changed is no reason to try again.
    mark.triedAt = UpdateMarker::CommitLastTS();
}

void GraphDataView::RestoreAgain(TreeItem* stored, LayerSet& into, LayerKind kind) {
    m_Restoring = true;
    m_RestoringOpenLayer = true;
    struct Done {
        GraphDataView& view;
        ~Done() { view.m_Restoring = view.m_RestoringOpenLayer = false; }
    } done{*this};
    RestoreLayer(stored, into, kind);
}

void GraphDataView::KeepActive(LayerSet& top, LayerSet& set, ScalableObject* shown, bool wasActive,
                               ScalableObject* topActive) {
    // Adding a layer makes it the active one of the map: the one that was active before stays so.
    if (&set == &top) {
        top.SetActiveEntry(wasActive ? shown : topActive);
    } else {
        top.SetActiveEntry(topActive);
        shown->SetActive(wasActive);
    }
}

void GraphDataView::RetryStoredFailures() {
    RetryStoredFailures(GetViewPort().GetLayerSet());
}

void GraphDataView::RetryStoredFailures(LayerSet& set) {
    for (SizeT i = 0; i < set.NrEntries(); ++i) {
        if (LayerSet* group = set.GetGroup(i)) {
            RetryStoredFailures(*group);
            continue;
        }
        auto* mark = dynamic_cast<StoredFailureMark*>(set.GetEntry(i));
        TreeItem* stored = set.GetEntry(i)->GetContext();
        if (!mark || !stored || mark->triedAt == UpdateMarker::CommitLastTS())
            continue;
        // The model changed since the layer failed: it comes back as the stored view would bring it back now, in
        // its place, or failed again with the reason of now. The layer that is active stays so. The stand-in stays
        // in the set while the layer is tried, so that the legend keeps its entry as the user left it.
        const LayerKind kind = mark->kind;
        LayerSet& top = GetViewPort().GetLayerSet();
        ScalableObject* const standIn = set.GetEntry(i);
        const bool wasActive = standIn->IsActive();
        ScalableObject* const topActive = top.GetActiveEntry();
        const SizeT before = set.NrEntries();
        RestoreAgain(stored, set, kind);
        const bool back = set.NrEntries() > before;
        // Failed again for the same reason: the new stand-in goes, and the old one stays with its legend entry.
        const bool same = back && dynamic_cast<StoredFailureMark*>(set.GetEntry(set.NrEntries() - 1)) &&
                          set.GetEntry(set.NrEntries() - 1)->FailReason() == standIn->FailReason();
        // Held until the legend no longer shows it.
        std::unique_ptr<ScalableObject> gone = set.RemoveEntry(same ? set.NrEntries() - 1 : i);
        if (back && !same)
            set.MoveEntry(set.NrEntries() - 1, i);
        if (back)
            KeepActive(top, set, set.GetEntry(i), wasActive, topActive);
        GetMapControl().GetLegend().SyncWithLayers();
        if (!same)
            InvalidateAll();
        if (!back) {
            --i; // left out: the next entry took its place
            continue;
        }
        // What this try changed is no reason to try again.
        if (auto* again = dynamic_cast<StoredFailureMark*>(set.GetEntry(i)))
            again->triedAt = UpdateMarker::CommitLastTS();
    }
}

GraphicLayer* GraphDataView::RemakeFromStored(LayerSet& set, SizeT i, TreeItem* stored, LayerKind kind) {
    // The layer that is active stays so.
    LayerSet& top = GetViewPort().GetLayerSet();
    const bool wasActive = set.GetEntry(i)->IsActive();
    ScalableObject* const topActive = top.GetActiveEntry();
    const std::unique_ptr<ScalableObject> old = set.RemoveEntry(i);
    const SizeT before = set.NrEntries();
    RestoreAgain(stored, set, kind);
    GraphicLayer* made = nullptr;
    if (set.NrEntries() > before) {
        set.MoveEntry(set.NrEntries() - 1, i);
        KeepActive(top, set, set.GetEntry(i), wasActive, topActive);
        made = set.GetLayer(i);
    }
    GetMapControl().GetLegend().SyncWithLayers();
    InvalidateAll();
    return made;
}

void GraphDataView::FollowModelNames() {
    // Only a changed property can name other items; most passes see none.
    const unsigned latest = LatestPropertyTextChangeAnywhere();
    if (latest == m_SeenPropertyChange)
        return;
    m_SeenPropertyChange = latest;
    FollowModelNames(GetViewPort().GetLayerSet());
}

void GraphDataView::FollowModelNames(LayerSet& set) {
    for (SizeT i = 0; i < set.NrEntries(); ++i) {
        if (LayerSet* group = set.GetGroup(i)) {
            FollowModelNames(*group);
            continue;
        }
        GraphicLayer* layer = set.GetLayer(i);
        TreeItem* stored = layer ? layer->GetContext() : nullptr;
        if (!stored || !layer->GetModelNames() || dynamic_cast<StoredFailureMark*>(layer))
            continue;
        const AbstrDataItem* item = layer->GetSourceAttr();
        const LayerInfo info = GetLayerInfo(item);
        const GraphicLayer::ModelNames now = NamesOf(item, info);
        const GraphicLayer::ModelNames was = *layer->GetModelNames();
        if (now == was)
            continue;
        // The layer drew what the properties named before: it is made again as the stored view would bring it
        // back now, with what the user set on it, in its place.
        layer->Sync(stored, ContextSyncMode::Store);
        GraphicLayer* made = RemakeFromStored(set, i, stored, layer->GetKind());
        if (!made) {
            --i; // left out, and the user told why: the next entry took its place
            continue;
        }
        const bool classesChanged = now.items[c_ClassesName] != was.items[c_ClassesName] ||
                                    now.items[c_PaletteName] != was.items[c_PaletteName];
        if (!classesChanged || !made->FailReason().isEmpty() || dynamic_cast<StoredFailureMark*>(made))
            continue;
        // The stored classes were those that the former names gave: the values take the classes that the model
        // names now, as in a map made after the change.
        const AbstrDataItem* themeAttr =
            made->GetTheme(DefaultAspectOf(*made)) ? made->GetTheme(DefaultAspectOf(*made))->GetThemeAttr() : nullptr;
        if (!themeAttr)
            continue;
        try {
            made->SetClassifiedTheme(CreateThemeForAttribute(DefaultAspectOf(*made), themeAttr, info, this));
        } catch (const KelException& error) {
            // The layer stays in its place, failed with the reason, as one made for the item now would.
            made->Fail(QString::fromUtf8(error.GetAsText().c_str()), PS_MetaInfo);
        }
        GetMapControl().GetLegend().SyncWithLayers();
        made->InvalidateDraw();
    }
}

MapControl& GraphDataView::GetMapControl() const {
    return static_cast<MapControl&>(*GetContents());
}

ViewPort& GraphDataView::GetViewPort() const {
    return GetMapControl().GetViewPort();
}

namespace {

/// The layer of points whose entities are the values of the item: the item gives the first or second ends of links
/// between them.
FeatureLayer* NodeLayerOf(const LayerSet& layers, const AbstrDataItem* item) {
    for (SizeT i = 0; i < layers.NrEntries(); ++i) {
        auto* nodes = dynamic_cast<FeatureLayer*>(layers.GetLayer(i));
        if (nodes && (nodes->GetKind() == LayerKind::Point || nodes->GetKind() == LayerKind::Network) &&
            item->GetAbstrValuesUnit() == nodes->GetFeatureAttr()->GetAbstrDomainUnit())
            return nodes;
    }
    return nullptr;
}

/// The layer information of an item, with the world unit in which the model places it. A grid is placed by the
/// meta information of its domain, such as the reference of the file that it is read from, which nothing may have
/// asked for yet: a stored map that comes back before anyone looked at the grid met its domain unplaced, a world of
/// its own, and left the grid's layer out.
LayerInfo PlacedLayerInfo(const AbstrDataItem* item) {
    const LayerInfo info = GetLayerInfo(item);
    if (!info.IsGrid() || !info.classAttr)
        return info;
    const AbstrUnit* grid = info.classAttr->GetAbstrDomainUnit();
    if (grid->IsMetaInfoKnown() || grid->WasFailed())
        return info;
    grid->UpdateMetaInfo();
    return GetLayerInfo(item);
}

} // namespace

std::string GraphDataView::WhyNotShown(const AbstrDataItem* item) const {
    const LayerInfo info = PlacedLayerInfo(item);
    if (!CanShow(info))
        return "Cannot Display this as Layer because " + info.message.toStdString();
    return "The item's coordinates are of another world unit than those of the map";
}

bool GraphDataView::CanContain(const AbstrDataItem* item) const {
    if (NodeLayerOf(GetViewPort().GetLayerSet(), item))
        return true;
    const LayerInfo info = PlacedLayerInfo(item);
    if (!CanShow(info))
        return false;
    // World units compare by identity.
    const AbstrUnit* world = GetViewPort().GetWorldCrdUnit();
    return !world || world == info.worldCrdUnit;
}

bool GraphDataView::AddItem(const AbstrDataItem* item) {
    // An attribute of links whose values are nodes of a point layer gives the links' first or second ends.
    if (FeatureLayer* nodes = NodeLayerOf(GetViewPort().GetLayerSet(), item)) {
        if (!nodes->GetLinkEnd(0) || nodes->GetLinkEnd(1))
            nodes->SetLinkEnds(item, nullptr);
        else
            nodes->SetLinkEnds(nodes->GetLinkEnd(0), item);
        return true;
    }
    const LayerInfo info = PlacedLayerInfo(item);
    if (!CanShow(info))
        item->throwItemError(
            (QStringLiteral("Cannot Display this as Layer because ") + info.message).toUtf8().constData());
    ViewPort& port = GetViewPort();
    if (port.GetWorldCrdUnit() && port.GetWorldCrdUnit() != info.worldCrdUnit)
        item->throwItemError("The item's coordinates are of another world unit than those of the map");
    LayerSet& layers = port.GetLayerSet();
    const bool first = layers.NrEntries() == 0;
    const bool isText = !info.IsGrid() && item != info.paletteAttr &&
                        item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_String;
    if (isText) {
        // Texts label the features of a layer that shows them already, or of a new one.
        for (SizeT i = 0; i < layers.NrEntries(); ++i)
            if (auto* existing = dynamic_cast<FeatureLayer*>(layers.GetLayer(i));
                existing && existing->GetFeatureAttr() == info.paletteAttr &&
                existing->HasSameEntityKeys(info.classAttr, info.themeAttr)) {
                existing->SetTheme(std::make_shared<Theme>(AspectNr::LabelText, item));
                existing->SetGroupHidden(AspectGroup::Label, false); // the labels were asked for
                return true;
            }
    }
    // The first layer of a map brings the background layers that its world unit names, drawn beneath it.
    // The overview shows them as well, with the main map's area on top.
    // Two or more of them make a group "Background"; one comes alone.
    std::vector<std::pair<const AbstrDataItem*, LayerInfo>> backgrounds;
    if (first)
        for (const AbstrDataItem* background : BackgroundItems(info.worldCrdUnit, item))
            if (LayerInfo backgroundInfo = GetLayerInfo(background);
                CanShow(backgroundInfo) && backgroundInfo.worldCrdUnit == info.worldCrdUnit)
                backgrounds.emplace_back(background, std::move(backgroundInfo));
    // A background layer sets the scene: it is topographic, hides no other layer and shows no palette.
    auto backgroundLayer = [](LayerSet& owner, const std::pair<const AbstrDataItem*, LayerInfo>& background) {
        std::unique_ptr<GraphicLayer> layer = MakeLayer(owner, background.first, background.second);
        layer->SetTopographic(true);
        layer->Set(GraphicFlag::Exclusive, false);
        layer->SetDetailsVisible(false);
        return layer;
    };
    if (!m_Restoring && backgrounds.size() == 1)
        layers.InsertEntry(backgroundLayer(layers, backgrounds.front()));
    if (!m_Restoring && backgrounds.size() > 1) {
        auto group = std::make_unique<LayerSet>(&layers, QStringLiteral("Background"));
        for (const auto& background : backgrounds)
            group->InsertEntry(backgroundLayer(*group, background));
        // A long list of background layers keeps the legend short: it stays closed.
        group->SetDetailsStayHidden(backgrounds.size() > c_MaxOpenBackgroundLayers);
        group->SetDetailsVisible(!group->DetailsStayHidden());
        layers.InsertEntry(std::move(group));
    }
    // A stored view gets its overview once all its layers are back.
    if (!m_Restoring) {
        for (const auto& [background, backgroundInfo] : backgrounds)
            GetMapControl().AddOverviewLayer(background, backgroundInfo);
        if (!backgrounds.empty())
            GetMapControl().ShowOverview(true);
    }
    std::unique_ptr<GraphicLayer> made = MakeLayer(layers, item, info, !m_Restoring);
    made->SetContext(m_RestoredContext); // a stored layer keeps its sub-item; a new one gets one at once
    GraphicLayer* added = static_cast<GraphicLayer*>(layers.InsertEntry(std::move(made)));
    layers.SetActiveLayer(added);
    if (!m_Restoring && added->Has(GraphicFlag::Exclusive)) // a stored view brings back what it showed
        layers.MakeExclusive(added);
    if (!m_Restoring) // a stored view brings back the stored details flags
        OpenDetailsOfShortPalette(*added);
    port.SetWorldCrdUnit(info.worldCrdUnit);
    GetMapControl().GetLegend().SyncWithLayers();
    GetMapControl().Arrange();
    if (first && !port.HasROI())
        port.ZoomAll();
    InvalidateAll();
    // The layer stays, and the user is told why it shows nothing.
    if (!added->FailReason().isEmpty())
        item->ThrowFail();
    return true;
}

DataView::ExportTiles GraphDataView::GetExportInfo() {
    const ExportInfo info = ExportInfo::Compute(GetViewPort());
    return {UInt32(info.nrTiles.second), UInt32(info.nrTiles.first),
            UInt32(info.nrDotsPerTile.second * info.nrSubDotsPerDot.second),
            UInt32(info.nrDotsPerTile.first * info.nrSubDotsPerDot.first), info.fullFileNameBase};
}

QPoint GraphDataView::SelectionPatternOrigin() const {
    // The hatches of the layers start there too.
    return GetViewPort().GetScrollOffset();
}

void GraphDataView::OnMouseLeave() {
    GetViewPort().UpdateNeedle(c_NoEventPoint);
}

bool GraphDataView::OnWheel(QPoint point, int notches) {
    ScrollPort& pane = GetMapControl().GetLegendPane();
    if (pane.IsVisible() && pane.GetAbsDeviceRect().contains(point))
        return pane.OnWheel(notches);
    ViewPort& port = GetViewPort();
    if (!port.GetAbsDeviceRect().contains(point))
        return false;
    // Each notch forward halves the extents around the centre.
    port.ZoomFactor(std::pow(0.5, notches));
    return true;
}

} // namespace kel
