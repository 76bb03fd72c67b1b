#include "viewer/map/Legend.h"
#include "viewer/themes/AllTilesReadLock.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/api/ValueDisplay.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ThemeItems.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <functional>
#include <optional>

namespace kel {
namespace {

/// Makes the labels of the unit's elements before their texts are read: a label attribute, such as a data block,
/// has no values until it is calculated. The holder keeps it while the legend shows a label.
void PrepareLabels(std::optional<PreparedDataReadLock>& lock, DisplayHolder& holder, const AbstrUnit* unit) {
    const TreeItem* label = unit ? unit->GetLabelAttr() : nullptr;
    if (!label || !label->IsDataItem())
        return;
    holder = DisplayHolder(label);
    lock.emplace(static_cast<const AbstrDataItem*>(label), true);
}

template <typename F>
void ForEachLayer(const LayerSet& set, F&& f) {
    for (SizeT i = 0; i < set.NrEntries(); ++i)
        if (GraphicLayer* layer = set.GetLayer(i))
            f(*layer);
        else if (const LayerSet* group = set.GetGroup(i))
            ForEachLayer(*group, f);
}

/// Every map layer whose active theme is classified by `copied` takes `copy` with its palette and labels, and
/// the legends follow: a palette editor opened from a legend edits a copy of a derived palette for the map.
void MoveLayersToCopy(const AbstrDataItem* copied, const AbstrDataItem* copy) {
    for (DataView* view : DataView::ViewList()) {
        auto* map = dynamic_cast<GraphDataView*>(view);
        if (!map)
            continue;
        bool moved = false;
        ForEachLayer(map->GetViewPort().GetLayerSet(), [&](GraphicLayer& layer) {
            const Theme* theme = layer.GetActiveTheme();
            if (!theme || theme->GetClassificationItems().breaks != copied)
                return;
            std::shared_ptr<Theme> made = theme->Clone();
            made->CopyRefsTo(const_cast<AbstrUnit*>(copy->GetAbstrDomainUnit()), copied->GetAbstrDomainUnit());
            layer.SetClassifiedTheme(std::move(made));
            moved = true;
        });
        if (moved) {
            map->GetMapControl().GetLegend().SyncWithLayers();
            map->GetMapControl().Arrange();
        }
    }
}

bool IsParameter(const AbstrDataItem* attr) {
    return attr->GetAbstrDomainUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
}

/// The symbols of the classes as the layer draws them: the codes of a symbol theme over the classes, the one code
/// of a symbol parameter, or the circle of a point layer or a network's nodes without a symbol theme. Symbols per
/// element have no class of their own: their legend shows colours.
void AddSymbols(LegendSource& source, const GraphicLayer& layer) {
    const Theme* symbols = layer.GetEnabledTheme(AspectNr::SymbolIndex);
    if (!symbols) {
        if (layer.GetKind() == LayerKind::Point || layer.GetKind() == LayerKind::Network)
            source.defaultSymbol = c_DefaultPointSymbol;
        return;
    }
    const AbstrUnit* classes = source.classification->GetAbstrDomainUnit();
    const AbstrDataItem* perClass = symbols->GetClassificationItems().palette;
    if (!perClass && symbols->GetThemeAttr() && symbols->GetThemeAttr()->GetAbstrDomainUnit() == classes)
        perClass = symbols->GetThemeAttr();
    if (perClass && perClass->GetAbstrDomainUnit()->UnifyDomain(classes, UM_None)) {
        source.symbols = perClass;
        return;
    }
    const AbstrDataItem* parameter = symbols->GetThemeAttr();
    if (parameter && IsParameter(parameter)) {
        PreparedDataReadLock lock(parameter, true);
        source.defaultSymbol = UInt16(UInt32(parameter->GetRefObj()->GetValueAsInt32(0)) & 0xFFFF);
    }
}

/// The legend's palette of the layer's active theme; no classification for a theme without classes.
LegendSource LegendSourceOf(const GraphicLayer& layer, DataView* view) {
    LegendSource source;
    const Theme* theme = layer.GetActiveTheme();
    if (!theme || theme->IsDirectColor() || !theme->GetClassificationItems().breaks)
        return source;
    const ClassificationItems& items = theme->GetClassificationItems();
    source.classification = items.breaks;
    source.palette = items.palette;
    source.labels = items.labels;
    source.themeAttr = theme->GetThemeAttr();
    source.view = view;
    // A background layer only sets the scene, and a grid that the user can paint changes under the counts, whether
    // or not a paint value is chosen at the moment.
    const auto* grid = dynamic_cast<const GridLayer*>(&layer);
    source.countable = !layer.IsTopographic() && !(grid && grid->IsEditable());
    source.classPerValue = theme->HasClassPerValue();
    AddSymbols(source, layer);
    return source;
}

/// A double click on a legend entry: what shows is hidden, and what does not show is made visible
/// (`GraphicObject::ToggleVisibility`): a hidden group comes back with its hidden layers, a layer of a hidden group
/// brings the group back with that layer alone. An exclusive layer shown so hides the other exclusive layers of
/// its set first, unless Shift is held.
void ToggleShown(ScalableObject& object, bool shift) {
    auto* layer = dynamic_cast<GraphicLayer*>(&object);
    auto* set = dynamic_cast<LayerSet*>(object.GetOwner());
    if (!object.AllVisible() && layer && set && layer->Has(GraphicFlag::Exclusive) && !shift)
        set->MakeExclusive(layer);
    object.ToggleVisibility();
}

/// The top of the legend that holds the entry; the entry itself outside a legend.
GraphicObject& LegendTop(GraphicObject& entry) {
    GraphicObject* top = &entry;
    while (dynamic_cast<LayoutContainer*>(top->GetOwner()))
        top = top->GetOwner();
    return *top;
}

/// The entries that every legend entry offers: hiding it and its font sizes.
template <typename Entry>
void FillEntryMenu(MenuData& menu, Entry& entry, const char* className, const QString& caption) {
    if (!menu.items.empty())
        menu.Add(QString(), nullptr);
    menu.Add(QStringLiteral("Hide %1 for %2").arg(QLatin1String(className), caption), [&entry] {
        auto* set = dynamic_cast<LayoutContainer*>(entry.GetOwner());
        entry.SetIsVisible(false);
        if (set)
            set->Arrange();
        if (entry.GetOwner())
            entry.GetOwner()->InvalidateDraw();
    });
    menu.Add(QStringLiteral("%1 Font").arg(QLatin1String(className)), nullptr);
    ++menu.level;
    static const char* const sizes[c_NrTextSizes] = {"Small", "Medium", "Large"};
    for (UInt32 size = 0; size < std::size(sizes); ++size)
        menu.Add(
            QString::fromLatin1(sizes[size]), [&entry, size] { entry.SetFontSize(size); },
            size == entry.GetFontSize() ? c_MenuChecked : 0);
    --menu.level;
}

} // namespace

LayerControl::LayerControl(GraphicObject* owner, GraphicLayer* layer)
    : LayoutContainer(owner, Qt::Vertical), m_Layer(layer), m_LayerSerial(layer->GetSerial()) {
    SetBorder();
    SetSeparator(c_Separator);
    m_Header = static_cast<LayerHeaderControl*>(InsertEntry(std::make_unique<LayerHeaderControl>(this, layer)));
    m_Info = static_cast<LayerInfoControl*>(InsertEntry(std::make_unique<LayerInfoControl>(this)));
    m_Info->SetIsVisible(HasInfoLine());
    const LegendSource source = LegendSourceOf(*layer, GetDataView());
    if (source.classification) {
        m_Palette =
            static_cast<LegendPaletteControl*>(InsertEntry(std::make_unique<LegendPaletteControl>(this, source)));
        m_Palette->SetCellSizes(c_LineHeights[m_FontSize]);
    }
    SyncDetails();
}

UInt32 LegendPaletteControl::GetTextSize() const {
    const auto* entry = dynamic_cast<const LayerControl*>(GetOwner());
    return entry ? entry->GetFontSize() : 0;
}

int LayerControl::PreferredExtent(Qt::Orientation axis) const {
    return axis == Qt::Vertical ? LayoutContainer::PreferredExtent(axis) : 0;
}

void LayerControl::SyncDetails() {
    if (m_Palette)
        m_Palette->SetIsVisible(m_Layer->DetailsVisible());
    if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
        set->Arrange();
    Arrange();
    InvalidateDraw();
}

UInt32 LayerControl::GetBkColor() const {
    if (!m_Layer->FailReason().isEmpty())
        return c_FailedColor;
    // A layer that shows only its selected features says so in the selection colour.
    if (m_Layer->Has(GraphicFlag::ShowSelectedOnly))
        return CreateDefaultPalette(2, false)[1];
    return LayoutContainer::GetBkColor();
}

QRect LayerControl::ClassBox(SizeT i) const {
    if (!m_Palette || !m_Palette->IsVisible() || !m_Palette->NrEntries() || i >= m_Palette->NrRows())
        return {};
    return m_Palette->GetColumn(0)->CellRect(UInt32(i));
}

bool LayerControl::HasInfoLine() const {
    const Theme* theme = m_Layer->GetActiveTheme();
    return (theme && theme->GetThemeAttr()) || m_Layer->GetFeatureAttr();
}

void LayerControl::Arrange() {
    // Showing or hiding the info line lays the entry out again.
    if (m_Info && m_Info->IsVisible() != HasInfoLine())
        m_Info->SetIsVisible(HasInfoLine());
    else
        LayoutContainer::Arrange();
}

void LayerControl::DoUpdateView() {
    m_Header->FollowCaption();
    // Every theme of the layer counts, its pens or symbols may come from palettes that the legend does not show,
    // and so does the geometry of features: a layer that failed on any of them is tried again once it changes.
    if (m_ThemeStamp && *m_ThemeStamp != m_Layer->GetDataChangeStamp()) {
        // New data: a layer that failed on the old data is tried again, and the line under the caption, which
        // tells the value of the element in focus, tells it anew.
        m_Layer->Fail(QString());
        m_Layer->InvalidateDraw();
        if (m_Info)
            m_Info->InvalidateDraw();
    }
    // An item may fail without new data, when it is brought up to date elsewhere: what the layer drew of it goes.
    if (m_Layer->FailReason().isEmpty() && m_Layer->FailOnFailedData())
        m_Layer->InvalidateDraw();
    // The palette of a failed layer reads nothing more: it would read what failed.
    if (m_Layer->FailReason().isEmpty()) {
        try {
            FollowClasses();
        } catch (const KelException& e) {
            // Classes that fail as they are read fail the layer as a failure while drawing does; the rest of the
            // view goes on.
            m_Layer->Fail(QString::fromUtf8(e.GetAsText().c_str()));
            m_Layer->InvalidateDraw();
        }
    }
    // What the palette wrote into the classes' items is no new data.
    m_ThemeStamp = m_Layer->GetDataChangeStamp();
    // The entry's background tells whether the layer failed.
    if (const bool failed = !m_Layer->FailReason().isEmpty(); failed != m_ShowsFailure) {
        m_ShowsFailure = failed;
        InvalidateDraw();
    }
}

void LayerControl::FollowClasses() {
    // Classes that the layer got after its entry was made, such as those of values that were all undefined then,
    // get their palette now, so that the legend shows what the map draws.
    bool paletteAdded = false;
    if (!m_Palette && m_Layer->KeepNewClassesOfActiveTheme()) {
        if (const LegendSource source = LegendSourceOf(*m_Layer, GetDataView()); source.classification) {
            m_Palette =
                static_cast<LegendPaletteControl*>(InsertEntry(std::make_unique<LegendPaletteControl>(this, source)));
            m_Palette->SetCellSizes(c_LineHeights[m_FontSize]);
            m_Palette->SetIsVisible(m_Layer->DetailsVisible());
            paletteAdded = true;
        }
    }
    const bool infoLineChanged = NrHeaderLines() != (HasInfoLine() ? 2 : 1);
    const int widthBefore = m_Palette ? m_Palette->FullSize().width() : 0;
    // The counts follow the classes that the layer draws.
    if (const Theme* theme = m_Layer->GetActiveTheme(); m_Palette && theme)
        m_Palette->FollowClassPerValue(theme->HasClassPerValue());
    const bool rowsChanged = m_Palette && m_Palette->FollowData();
    const bool widthChanged = m_Palette && m_Palette->FullSize().width() != widthBefore;
    if (infoLineChanged || rowsChanged || widthChanged || paletteAdded) {
        // The entry's height or the width of its palette changed: the legend lays itself out again from its top,
        // which also fits the pane around it, and draws anew below the entry.
        GraphicObject& top = LegendTop(*this);
        static_cast<LayoutContainer&>(top).Arrange();
        top.InvalidateDraw();
    }
}

QString LayerControl::InfoText() const {
    const Theme* theme = m_Layer->GetActiveTheme();
    const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
    // A topographic layer shows no focus element.
    const std::optional<UInt32> focus = m_Layer->IsTopographic() ? std::nullopt : m_Layer->GetFocusElement();
    if (!attr) {
        // Features shown by their geometry alone: the unit of their coordinates, or the label of the feature in
        // focus among the entities.
        const AbstrDataItem* features = m_Layer->GetFeatureAttr();
        if (!features)
            return {};
        if (!focus)
            return QString::fromUtf8(features->GetAbstrValuesUnit()->GetDisplayName().c_str());
        const auto* layer = dynamic_cast<const FeatureLayer*>(m_Layer);
        const AbstrUnit* entities = layer ? layer->GetEntityDomain() : features->GetAbstrDomainUnit();
        if (!entities || *focus >= entities->GetCount(false))
            return {};
        std::optional<PreparedDataReadLock> labels;
        PrepareLabels(labels, m_InfoHolders.second, entities);
        const QString label = QString::fromUtf8(entities->GetLabelAtIndex(*focus).c_str());
        // Entities without labels are known by their numbers.
        return label.isEmpty() ? QString::number(*focus) : label;
    }
    if (!focus)
        return QString::fromUtf8(attr->GetAbstrValuesUnit()->GetDisplayName().c_str()); // a default unit's type
    if (theme->IsParameter()) {
        // One value for all: the focus element's label names it.
        const AbstrDataItem* features = m_Layer->GetFeatureAttr();
        if (!features)
            return {};
        std::optional<PreparedDataReadLock> labels;
        PrepareLabels(labels, m_InfoHolders.second, features->GetAbstrDomainUnit());
        return QString::fromUtf8(features->GetAbstrDomainUnit()->GetLabelAtIndex(*focus).c_str());
    }
    if (*focus >= attr->GetAbstrDomainUnit()->GetCount(false))
        return {};
    const AllTilesReadLock lock(attr); // the focus element may lie in any tile of a tiled domain
    std::optional<PreparedDataReadLock> labels;
    PrepareLabels(labels, m_InfoHolders.second, attr->GetAbstrValuesUnit());
    return QString::fromUtf8(DisplayValue(attr, *focus, false, m_InfoHolders).c_str());
}

void LayerControl::SetFontSize(UInt32 size) {
    if (size >= c_NrTextSizes || size == m_FontSize)
        return;
    InvalidateDraw();
    m_FontSize = size;
    m_LineHeight = c_LineHeights[size];
    // The rows of the palette are as high as the lines of the caption.
    if (m_Palette)
        m_Palette->SetCellSizes(c_LineHeights[size]);
    Arrange();
    if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
        set->Arrange();
    InvalidateDraw();
}

int LayerLineControl::PreferredExtent(Qt::Orientation axis) const {
    const LayerControl* control = Entry();
    return axis == Qt::Vertical && control ? control->HeaderHeight() : 0;
}

const LayerControl* LayerLineControl::Entry() const {
    return dynamic_cast<const LayerControl*>(GetOwner());
}

void LayerLineControl::DrawText(GraphDrawer& drawer, FontFace face, const QColor& pen, const QString& text,
                                const QColor* fill) const {
    const LayerControl* control = Entry();
    if (!control)
        return;
    QPainter& p = drawer.Painter();
    const QRect area = GetAbsDeviceRect();
    const PainterState state(p);
    p.setClipRect(area, Qt::IntersectClip);
    p.setFont(GetFont(face, LayerControl::c_FontHeights[control->GetFontSize()]));
    if (fill)
        p.fillRect(area, *fill);
    p.setPen(pen);
    p.drawText(area.adjusted(LayerControl::c_Margin, 0, -LayerControl::c_Margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
               text);
}

void LayerHeaderControl::FollowCaption() {
    // Once per change, whether the line is drawn then or not: a line out of sight is not asked again and again.
    QString caption = m_Layer->GetCaption(true);
    if (caption == m_FollowedCaption)
        return;
    m_FollowedCaption = std::move(caption);
    InvalidateDraw();
}

bool LayerHeaderControl::Draw(GraphDrawer& drawer) {
    const QString caption = m_Layer->GetCaption(true);
    if (!m_Layer->FailReason().isEmpty()) {
        // The caption line of a failed layer stays in the failed colour, also while the layer is active: an entry
        // of only its caption would otherwise look as healthy as any other. Active, it writes its caption in the
        // colour of selected text; else as any caption, grey where the layer does not draw.
        const QColor fill = QColor::fromRgb(ToArgb(LayerControl::c_FailedColor));
        const QColor pen = m_Layer->IsActive()     ? QApplication::palette().color(QPalette::HighlightedText)
                           : m_Layer->AllVisible() ? QColor(Qt::black)
                                                   : QColor(Qt::gray);
        DrawText(drawer, FontFace::Bold, pen, caption, &fill);
    } else if (m_Layer->IsActive()) {
        const QPalette& palette = QApplication::palette();
        const QColor fill = palette.color(QPalette::Highlight);
        DrawText(drawer, FontFace::Bold, palette.color(QPalette::HighlightedText), caption, &fill);
    } else {
        // Grey where the layer does not draw: hidden itself, or in a hidden group.
        DrawText(drawer, FontFace::Bold, m_Layer->AllVisible() ? Qt::black : Qt::gray, caption);
    }
    return false;
}

bool LayerInfoControl::Draw(GraphDrawer& drawer) {
    if (const LayerControl* control = Entry())
        DrawText(drawer, FontFace::Default, control->GetLayer()->AllVisible() ? Qt::black : Qt::gray,
                 control->InfoText());
    return false;
}

bool LayerControl::MouseEvent(EventInfo& event) {
    if (HasEvent(event.flags, EventID::LButtonDblClk)) {
        ToggleShown(*m_Layer, HasEvent(event.flags, EventID::ShiftKey));
        // Other entries may grey with their layers.
        LegendTop(*this).InvalidateDraw();
        return true;
    }
    if (HasEvent(event.flags, EventID::LButtonDown)) {
        // Dragging the entry onto another one moves the layer to that place in the drawing order. The press
        // makes the entry the view's active object, and with it its layer the active one.
        if (dynamic_cast<LayerSet*>(m_Layer->GetOwner()))
            if (DataView* view = GetDataView())
                view->InsertController(std::make_unique<LegendDragController>(view, this, event.point));
        return true;
    }
    return false;
}

namespace {

/// An entry that becomes active makes what it stands for the active one of its layer set; one that becomes
/// inactive makes it inactive. The captions of the legend show the change.
void PassActivation(LayoutContainer& entry, ScalableObject& represented, bool active) {
    auto* set = dynamic_cast<LayerSet*>(represented.GetOwner());
    if (active && set)
        set->SetActiveEntry(&represented);
    else
        represented.SetActive(active);
    if (entry.GetOwner())
        entry.GetOwner()->InvalidateDraw();
}

} // namespace

void LayerControl::SetActive(bool active) {
    const bool changed = IsActive() != active;
    LayoutContainer::SetActive(active);
    if (changed)
        PassActivation(*this, *m_Layer, active);
}

namespace {

/// The object that a legend entry stands for: its layer, or the layer set of a group.
ScalableObject* RepresentedBy(LayoutContainer* entry) {
    if (auto* control = dynamic_cast<LayerControl*>(entry))
        return control->GetLayer();
    if (auto* group = dynamic_cast<LayerControlGroup*>(entry))
        return &group->GetGroup();
    return nullptr;
}

bool IsLegendEntry(const GraphicObject* object) {
    return dynamic_cast<const LayerControl*>(object) || dynamic_cast<const LayerControlGroup*>(object);
}

/// Moves the object into the layer set at the position, counted before it leaves its own set: within one set a
/// move to its own place or the next changes nothing.
void MoveInto(ScalableObject& object, LayerSet& target, SizeT position) {
    auto* from = dynamic_cast<LayerSet*>(object.GetOwner());
    if (!from)
        return;
    const SizeT at = from->FindEntry(&object);
    if (from == &target) {
        from->MoveEntry(at, position);
        return;
    }
    // In another set it is stored under that set's context item.
    std::unique_ptr<ScalableObject> moved = from->RemoveEntry(at);
    moved->ReleaseContextItem();
    target.InsertEntry(std::move(moved), position);
}

} // namespace

LegendDragController::LegendDragController(DataView* view, LayoutContainer* entry, QPoint start)
    : AbstrController(view, UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove), UInt32(EventID::LButtonUp),
                      UInt32(EventID::RButtonDown) | UInt32(EventID::CaptureChanged)),
      m_Entry(entry), m_EntryRect(entry->GetAbsDeviceRect()), m_Start(start), m_Mouse(start) {}

LayoutContainer* LegendDragController::TargetAt(QPoint point) const {
    GraphicObject* found = nullptr;
    std::function<void(GraphicObject&)> visit = [&](GraphicObject& o) {
        for (SizeT i = 0; i < o.NrEntries(); ++i) {
            GraphicObject* e = o.GetEntry(i);
            const auto* placed = dynamic_cast<const MovableObject*>(e);
            if (!e || !e->IsVisible() || !(placed ? placed->GetBorderAbsRect() : e->GetAbsDeviceRect()).contains(point))
                continue;
            if (IsLegendEntry(e))
                found = e;
            // Nothing inside the dragged entry is a target but the entry itself.
            if (e != m_Entry)
                visit(*e);
        }
    };
    visit(LegendTop(*m_Entry));
    return static_cast<LayoutContainer*>(found);
}

void LegendDragController::Move(const EventInfo& e) {
    m_Mouse = e.point;
    LayoutContainer* target = TargetAt(e.point);
    if (target == m_Target)
        return;
    m_TargetChanged = true;
    m_Target = target;
    m_Caret = {};
    if (!target || target == m_Entry)
        return;
    const QRect r = target->GetAbsDeviceRect();
    m_Caret = r.top() < m_Start.y() ? QRect(r.left(), r.top(), r.width(), c_BandHeight)
                                    : QRect(r.left(), r.bottom() + 1 - c_BandHeight, r.width(), c_BandHeight);
}

void LegendDragController::DrawOverlay(QPainter& p) const {
    InvertRegion(p, FrameCaretRegion(m_EntryRect, m_Start, m_Mouse));
    if (!m_Caret.isEmpty())
        InvertRegion(p, QRegion(m_Caret));
}

QRect LegendDragController::OverlayRect() const {
    return FrameCaretRegion(m_EntryRect, m_Start, m_Mouse).boundingRect() | m_Caret;
}

void LegendDragController::Exec(const EventInfo& e) {
    Move(e);
    if (!m_TargetChanged || m_Target == m_Entry)
        return;
    ScalableObject* moved = RepresentedBy(m_Entry);
    if (!moved)
        return;
    GraphicObject& legend = LegendTop(*m_Entry);
    if (m_Target) {
        ScalableObject* onto = RepresentedBy(m_Target);
        auto* set = onto ? dynamic_cast<LayerSet*>(onto->GetOwner()) : nullptr;
        if (!set || onto == moved)
            return;
        const SizeT i = set->FindEntry(onto);
        MoveInto(*moved, *set, m_Target->GetAbsDeviceRect().top() < m_Start.y() ? i + 1 : i);
    } else {
        auto* outer = dynamic_cast<LayerSet*>(moved->GetOwner());
        while (outer && dynamic_cast<LayerSet*>(outer->GetOwner()))
            outer = static_cast<LayerSet*>(outer->GetOwner());
        if (!outer)
            return;
        MoveInto(*moved, *outer, outer->NrEntries());
    }
    // The legend's entries go and come with the layers: nothing of this controller's entry is used after this.
    if (auto* set = dynamic_cast<LayerControlSet*>(&legend))
        set->SyncWithLayers();
}

void LayerControl::FillMenu(MenuData& menu) {
    // A failed layer tells why where its entry shows the failure, as it does in the map.
    m_Layer->GraphicObject::FillMenu(menu);
    // The entry is named as its caption shows it.
    FillEntryMenu(menu, *this, "LayerControl", m_Layer->GetCaption(true));
    // The entry's commands and its layer's come first; the palette's commands follow them.
    m_Layer->FillLayerMenu(menu);
    if (m_Palette)
        menu.Add(
            QStringLiteral("Show &Palette"),
            [this] {
                m_Layer->SetDetailsVisible(!m_Layer->DetailsVisible());
                SyncDetails();
                if (GetOwner())
                    GetOwner()->InvalidateDraw();
            },
            m_Palette->IsVisible() ? c_MenuChecked : 0);
    // The editor shows the legend's items of the layer; without a palette there is nothing to edit.
    TreeItem* context = GetDataView() ? GetDataView()->GetContext() : nullptr;
    TreeItem* container = context && context->GetParent() ? context->GetParent() : context;
    if (m_Palette && container)
        menu.Add(QStringLiteral("&Edit Palette"), [this, container] {
            if (EditPaletteView* made =
                    EditPaletteView::OpenForLayer(container, LegendSourceOf(*m_Layer, GetDataView())))
                made->GetControl().SetCopiedFunc(&MoveLayersToCopy);
        });
    else
        menu.Add(QStringLiteral("&Edit Palette"), nullptr, c_MenuGrayed | c_MenuDisabled);
}

LayerControlSet::LayerControlSet(GraphicObject* owner, LayerSet& layers)
    : LayoutContainer(owner, Qt::Vertical), m_Layers(layers) {
    SetSeparator(LayerControl::c_Separator);
    Set(GraphicFlag::ShowsEntries);
    Set(GraphicFlag::ClipToArea);
}

namespace {

/// What the user chose for a legend entry: its font size and whether it is hidden.
using KeptEntry = LayerControlSet::KeptChoice;

/// The choices of the entries of a legend and of the legends of its groups, at every depth.
void CollectKept(const LayerControlSet& set, std::vector<KeptEntry>& kept) {
    for (SizeT i = 0; i < set.NrEntries(); ++i)
        if (auto* control = dynamic_cast<const LayerControl*>(set.GetEntry(i)))
            kept.push_back({control->RepresentedSerial(), control->GetFontSize(), control->IsVisible()});
        else if (auto* group = dynamic_cast<const LayerControlGroup*>(set.GetEntry(i))) {
            kept.push_back({group->RepresentedSerial(), group->GetFontSize(), group->IsVisible()});
            CollectKept(group->GetLegend(), kept);
        }
}

/// Gives the entries that stand for what they stood for before their earlier choices; a group first, as its font
/// size goes to its entries, then the entries of its legend.
void ApplyKept(LayerControlSet& set, const std::vector<KeptEntry>& kept, UInt32 fontSize) {
    auto keep = [&kept](auto& entry, UInt32 size) {
        auto found = std::find_if(kept.begin(), kept.end(),
                                  [&](const KeptEntry& k) { return k.serial == entry.RepresentedSerial(); });
        entry.SetFontSize(found != kept.end() ? found->fontSize : size);
        if (found != kept.end() && !found->visible)
            entry.SetIsVisible(false);
    };
    for (SizeT i = 0; i < set.NrEntries(); ++i)
        if (auto* control = dynamic_cast<LayerControl*>(set.GetEntry(i)))
            keep(*control, fontSize);
        else if (auto* group = dynamic_cast<LayerControlGroup*>(set.GetEntry(i))) {
            keep(*group, fontSize);
            ApplyKept(group->GetLegend(), kept, group->GetFontSize());
        }
}

} // namespace

void LayerControlSet::SyncWithLayers() {
    // A removed layer may be gone already: its entry goes without being laid out again. The new entries are made
    // with the palettes of the layers' themes as they are now; an entry of a layer that stays, also one inside a
    // group, keeps its font size and whether it is hidden. The old entries are matched by the serial number of what
    // they stood for, which they keep, so that nothing of a layer that is gone is read.
    std::vector<KeptEntry> kept;
    CollectKept(*this, kept);
    // Those of a legend that failed to be made come after the entries that are there now, which may be newer.
    kept.insert(kept.end(), m_KeptFromFailure.begin(), m_KeptFromFailure.end());
    m_KeptFromFailure.clear();
    // The pane around the legend stays scrolled where it was; the entries it held for a moment fit in less.
    auto* pane = dynamic_cast<ScrollPort*>(GetOwner());
    const QPoint scrolled = pane ? pane->GetOffset() : QPoint();
    RemoveAllEntries();
    try {
        for (SizeT i = m_Layers.NrEntries(); i-- > 0;)
            if (GraphicLayer* layer = m_Layers.GetLayer(i))
                InsertEntry(std::make_unique<LayerControl>(this, layer));
            else if (LayerSet* group = m_Layers.GetGroup(i))
                InsertEntry(std::make_unique<LayerControlGroup>(this, *group));
    } catch (...) {
        // An entry whose palette cannot be made, as that of a layer whose classification fails, leaves the legend
        // without the entries after it; the choices of all wait for the next legend.
        m_KeptFromFailure = std::move(kept);
        throw;
    }
    // A new entry of a group's legend takes the font size of the group.
    const auto* owningGroup = dynamic_cast<const LayerControlGroup*>(GetOwner());
    ApplyKept(*this, kept, owningGroup ? owningGroup->GetFontSize() : 0);
    if (pane) {
        Arrange();
        pane->ScrollTo(scrolled);
    }
    InvalidateDraw();
}

void LayerControlSet::SyncDetails() {
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (auto* control = dynamic_cast<LayerControl*>(GetEntry(i)))
            control->SyncDetails();
        else if (auto* group = dynamic_cast<LayerControlGroup*>(GetEntry(i))) {
            group->GetLegend().SyncDetails();
            group->SyncDetails();
        }
    Arrange();
}

void LayerControlSet::Arrange() {
    LayoutContainer::Arrange();
    if (auto* pane = dynamic_cast<ScrollPort*>(GetOwner()))
        pane->FitContent();
}

void LayerControlSet::DoUpdateView() {
    DataView* view = GetDataView();
    for (SizeT i = 0; i < NrEntries(); ++i)
        if (auto* control = dynamic_cast<LayerControl*>(GetEntry(i))) {
            control->DoUpdateView();
            // The entry of the active layer is the active object of the view.
            if (view && control->GetLayer()->IsActive() && !control->IsActive())
                view->Activate(control);
        } else if (auto* group = dynamic_cast<LayerControlGroup*>(GetEntry(i)))
            group->GetLegend().DoUpdateView();
}

void LayerControlSet::FillMenu(MenuData& menu) {
    GraphicObject::FillMenu(menu);
    bool anyHidden = false;
    for (SizeT i = 0; i < NrEntries(); ++i)
        anyHidden = anyHidden || !GetEntry(i)->IsVisible();
    if (IsVisible() && anyHidden)
        menu.Add(QStringLiteral("&Show Hidden LayerControls"), [this] {
            for (SizeT i = NrEntries(); i-- > 0;)
                GetEntry(i)->SetIsVisible(true);
            Arrange();
            InvalidateDraw();
        });
}

int LayerGroupHeader::PreferredExtent(Qt::Orientation axis) const {
    const auto* group = dynamic_cast<const LayerControlGroup*>(GetOwner());
    return axis == Qt::Vertical ? (group ? group->HeaderHeight() : LayerControl::c_NewLineHeight) : 0;
}

bool LayerGroupHeader::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    const QRect area = GetAbsDeviceRect();
    const PainterState state(p);
    p.setPen(m_Group.AllVisible() ? Qt::black : Qt::gray);
    const auto* group = dynamic_cast<const LayerControlGroup*>(GetOwner());
    p.setFont(GetFont(FontFace::Bold, LayerControl::c_FontHeights[group ? group->GetFontSize() : 0]));
    p.drawText(area.adjusted(LayerControl::c_Margin, 0, -LayerControl::c_Margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
               m_Group.GetCaption());
    return false;
}

LayerControlGroup::LayerControlGroup(GraphicObject* owner, LayerSet& group)
    : LayoutContainer(owner, Qt::Vertical), m_Group(group), m_GroupSerial(group.GetSerial()) {
    SetBorder();
    SetSeparator(LayerControl::c_Separator);
    InsertEntry(std::make_unique<LayerGroupHeader>(this, group));
    m_Legend = static_cast<LayerControlSet*>(InsertEntry(std::make_unique<LayerControlSet>(this, group)));
    m_Legend->SyncWithLayers();
    SyncDetails();
}

void LayerControlGroup::SyncDetails() {
    m_Legend->SetIsVisible(m_Group.DetailsVisible());
    if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
        set->Arrange();
    Arrange();
    InvalidateDraw();
}

bool LayerControlGroup::MouseEvent(EventInfo& event) {
    if (HasEvent(event.flags, EventID::LButtonDblClk)) {
        ToggleShown(m_Group, HasEvent(event.flags, EventID::ShiftKey));
        LegendTop(*this).InvalidateDraw();
        return true;
    }
    if (!HasEvent(event.flags, EventID::LButtonDown))
        return false;
    // Dragging the group's caption moves the whole group.
    if (DataView* view = GetDataView())
        view->InsertController(std::make_unique<LegendDragController>(view, this, event.point));
    return true;
}

void LayerControlGroup::SetActive(bool active) {
    const bool changed = IsActive() != active;
    LayoutContainer::SetActive(active);
    if (changed)
        PassActivation(*this, m_Group, active);
}

void LayerControlGroup::SetFontSize(UInt32 size) {
    if (size >= c_NrTextSizes || size == m_FontSize)
        return;
    m_FontSize = size;
    m_LineHeight = LayerControl::c_LineHeights[size];
    for (SizeT i = 0; i < m_Legend->NrEntries(); ++i)
        if (auto* control = dynamic_cast<LayerControl*>(m_Legend->GetEntry(i)))
            control->SetFontSize(size);
        else if (auto* group = dynamic_cast<LayerControlGroup*>(m_Legend->GetEntry(i)))
            group->SetFontSize(size);
    m_Legend->Arrange();
    Arrange();
    if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
        set->Arrange();
    InvalidateDraw();
}

void LayerControlGroup::FillMenu(MenuData& menu) {
    FillEntryMenu(menu, *this, "LayerControlGroup", m_Group.GetCaption());
    if (auto* set = dynamic_cast<LayerSet*>(m_Group.GetOwner()))
        set->FillOrderMenu(menu, &m_Group, m_Group.GetCaption());
    menu.Add(
        QStringLiteral("Show &LayerControls"),
        [this] {
            m_Group.SetDetailsVisible(!m_Group.DetailsVisible());
            SyncDetails();
        },
        m_Group.DetailsVisible() ? c_MenuChecked : 0);
}

} // namespace kel
