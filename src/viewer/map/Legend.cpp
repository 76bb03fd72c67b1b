#include "viewer/map/Legend.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/ScrollPane.h"

namespace kel {

LayerControl::LayerControl(GraphicObject* owner, GraphicLayer* layer) : MovableObject(owner), m_Layer(layer) {}

int LayerControl::PreferredExtent(Qt::Orientation axis) const {
    if (axis != Qt::Vertical)
        return 0;
    const Theme* theme = m_Layer->GetActiveTheme();
    const int rows =
        theme && theme->IsClassified() && m_Layer->DetailsVisible() ? int(theme->GetClassification().size()) : 0;
    return ClassRowTop(SizeT(rows)) + c_Margin;
}

QString LayerControl::InfoText() const {
    const Theme* theme = m_Layer->GetActiveTheme();
    const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
    if (!attr)
        return {};
    const std::optional<UInt32> focus = m_Layer->GetFocusElement();
    if (!focus || *focus >= attr->GetAbstrDomainUnit()->GetCount(false))
        return QString::fromUtf8(attr->GetAbstrValuesUnit()->GetName());
    PreparedDataReadLock lock(attr, true);
    return QString::fromUtf8(attr->GetRefObj()->GetValueAsSharedStr(*focus).c_str());
}

void LayerControl::SetFontSize(UInt32 size) {
    if (size > 2 || size == m_FontSize)
        return;
    InvalidateDraw();
    m_FontSize = size;
    if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
        set->Arrange();
    InvalidateDraw();
}

bool LayerControl::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    const QRect area = GetAbsDeviceRect();
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    p.setPen(m_Layer->IsVisible() ? Qt::black : Qt::gray);
    const int fontHeight = c_FontHeights[m_FontSize];
    p.setFont(GetFont(FontFace::Bold, fontHeight));
    const QRect header(area.left() + c_Margin, area.top(), area.width() - 2 * c_Margin, HeaderHeight());
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, m_Layer->GetCaption());
    if (m_Layer->IsActive())
        p.drawLine(header.left(), header.bottom(), header.right(), header.bottom());
    p.setFont(GetFont(FontFace::Default, fontHeight));
    p.drawText(header.translated(0, HeaderHeight()), Qt::AlignLeft | Qt::AlignVCenter, InfoText());
    const Theme* theme = m_Layer->GetActiveTheme();
    if (theme && theme->IsClassified() && m_Layer->DetailsVisible()) {
        const Classification& c = theme->GetClassification();
        p.setFont(GetFont(FontFace::Default, c_FontSmall));
        for (SizeT i = 0; i < c.size(); ++i) {
            const int y = area.top() + ClassRowTop(i);
            const QRect box(area.left() + c_Margin + 4, y + 1, c_BoxSize, c_BoxSize);
            p.fillRect(box, QColor::fromRgb(ToArgb(c.ColorOf(i))));
            p.setPen(Qt::black);
            p.drawRect(box);
            const QString label = i < c.labels.size() ? c.labels[i] : QString();
            p.drawText(QRect(box.right() + 6, y, area.width() - c_BoxSize - 20, RowHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }
    p.restore();
    return false;
}

bool LayerControl::MouseEvent(EventInfo& event) {
    if (HasEvent(event.flags, EventID::LButtonDblClk)) {
        m_Layer->ToggleVisibility();
        InvalidateDraw();
        return true;
    }
    if (HasEvent(event.flags, EventID::LButtonDown)) {
        if (auto* set = dynamic_cast<LayerSet*>(m_Layer->GetOwner())) {
            set->SetActiveLayer(m_Layer);
            if (GetOwner())
                GetOwner()->InvalidateDraw();
            // Dragging the entry onto another one moves the layer to that place in the drawing order.
            if (DataView* view = GetDataView())
                view->InsertController(std::make_unique<LegendDragController>(view, this));
        }
        return true;
    }
    return false;
}

LegendDragController::LegendDragController(DataView* view, LayerControl* control)
    : AbstrController(view, UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove), UInt32(EventID::LButtonUp),
                      UInt32(EventID::RButtonDown) | UInt32(EventID::CaptureChanged)),
      m_Control(control) {}

void LegendDragController::Exec(const EventInfo& e) {
    auto* legend = dynamic_cast<LayerControlSet*>(m_Control->GetOwner());
    auto* layers = dynamic_cast<LayerSet*>(m_Control->GetLayer()->GetOwner());
    if (!legend || !layers)
        return;
    for (SizeT i = 0; i < legend->NrEntries(); ++i) {
        auto* target = dynamic_cast<LayerControl*>(legend->GetEntry(i));
        // Layers move within their own set; a group's entry and the layers of other sets are no target.
        if (!target || target == m_Control || !target->GetAbsDeviceRect().contains(e.point) ||
            target->GetLayer()->GetOwner() != layers)
            continue;
        const SizeT from = layers->FindEntry(m_Control->GetLayer());
        const SizeT to = layers->FindEntry(target->GetLayer());
        layers->MoveEntry(from, to);
        legend->SyncWithLayers(); // this controller's entry goes away: nothing of it is used after this
        return;
    }
}

void LayerControl::FillMenu(MenuData& menu) {
    if (!menu.items.empty())
        menu.Add(QString(), nullptr);
    menu.Add(QStringLiteral("Hide LayerControl for %1").arg(m_Layer->GetCaption()), [this] {
        auto* set = dynamic_cast<LayoutContainer*>(GetOwner());
        SetIsVisible(false);
        if (set)
            set->Arrange();
        if (GetOwner())
            GetOwner()->InvalidateDraw();
    });
    menu.Add(QStringLiteral("LayerControl Font"), nullptr);
    ++menu.level;
    for (UInt32 size = 0; size < 3; ++size)
        menu.Add(
            size == 0   ? QStringLiteral("Small")
            : size == 1 ? QStringLiteral("Medium")
                        : QStringLiteral("Large"),
            [this, size] { SetFontSize(size); }, size == m_FontSize ? c_MenuChecked : 0);
    --menu.level;
    const Theme* theme = m_Layer->GetActiveTheme();
    const bool palette = theme && theme->IsClassified();
    if (palette)
        menu.Add(
            QStringLiteral("Show &Palette"),
            [this] {
                m_Layer->SetDetailsVisible(!m_Layer->DetailsVisible());
                if (auto* set = dynamic_cast<LayoutContainer*>(GetOwner()))
                    set->Arrange();
                if (GetOwner())
                    GetOwner()->InvalidateDraw();
            },
            m_Layer->DetailsVisible() ? c_MenuChecked : 0);
    // The palette editor belongs to the table views; without a palette control here the entry stays greyed.
    menu.Add(QStringLiteral("&Edit Palette"), nullptr, c_MenuGrayed | c_MenuDisabled);
    m_Layer->FillMenu(menu);
}

LayerControlSet::LayerControlSet(GraphicObject* owner, LayerSet& layers)
    : LayoutContainer(owner, Qt::Vertical), m_Layers(layers) {
    Set(GraphicFlag::ShowsEntries);
    Set(GraphicFlag::ClipToArea);
}

void LayerControlSet::SyncWithLayers() {
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    for (SizeT i = m_Layers.NrEntries(); i-- > 0;)
        if (GraphicLayer* layer = m_Layers.GetLayer(i))
            InsertEntry(std::make_unique<LayerControl>(this, layer));
        else if (LayerSet* group = m_Layers.GetGroup(i))
            InsertEntry(std::make_unique<LayerControlGroup>(this, *group));
    InvalidateDraw();
}

void LayerControlSet::FillMenu(MenuData& menu) {
    menu.Add(QStringLiteral("Hide Legend"), [this] {
        // The pane that holds the legend goes with it, and the map takes its place.
        SetIsVisible(false);
        GraphicObject* pane = dynamic_cast<ScrollPane*>(GetOwner()) ? GetOwner() : nullptr;
        if (pane)
            pane->SetIsVisible(false);
        if (auto* layout = dynamic_cast<LayoutContainer*>(pane ? pane->GetOwner() : GetOwner()))
            layout->Arrange();
    });
}

bool LayerGroupHeader::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    const QRect area = GetAbsDeviceRect();
    p.save();
    p.setPen(m_Group.IsVisible() ? Qt::black : Qt::gray);
    p.setFont(GetFont(FontFace::Bold, c_FontSmall));
    p.drawText(area.adjusted(LayerControl::c_Margin, 0, -LayerControl::c_Margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
               m_Group.GetCaption());
    p.restore();
    return false;
}

LayerControlGroup::LayerControlGroup(GraphicObject* owner, LayerSet& group)
    : LayoutContainer(owner, Qt::Vertical), m_Group(group) {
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
    if (!HasEvent(event.flags, EventID::LButtonDblClk))
        return false;
    m_Group.ToggleVisibility();
    InvalidateDraw();
    return true;
}

void LayerControlGroup::FillMenu(MenuData& menu) {
    menu.Add(
        QStringLiteral("Show &LayerControls"),
        [this] {
            m_Group.SetDetailsVisible(!m_Group.DetailsVisible());
            SyncDetails();
        },
        m_Group.DetailsVisible() ? c_MenuChecked : 0);
}

} // namespace kel
