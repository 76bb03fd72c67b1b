#include "viewer/map/Legend.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"

namespace kel {

LayerControl::LayerControl(GraphicObject* owner, GraphicLayer* layer) : MovableObject(owner), m_Layer(layer) {}

int LayerControl::PreferredExtent(Qt::Orientation axis) const {
    if (axis != Qt::Vertical)
        return 0;
    const Theme* theme = m_Layer->GetActiveTheme();
    const int rows =
        theme && theme->IsClassified() && m_Layer->DetailsVisible() ? int(theme->GetClassification().size()) : 0;
    return HeaderHeight() + rows * RowHeight() + c_Margin;
}

bool LayerControl::Draw(GraphDrawer& drawer) {
    QPainter& p = drawer.Painter();
    const QRect area = GetAbsDeviceRect();
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    p.setPen(m_Layer->IsVisible() ? Qt::black : Qt::gray);
    p.setFont(GetFont(FontFace::Bold, c_FontMedium));
    p.drawText(QRect(area.left() + c_Margin, area.top() + c_Margin, area.width() - 2 * c_Margin, c_FontMedium + 2),
               Qt::AlignLeft | Qt::AlignVCenter, m_Layer->GetCaption());
    if (m_Layer->IsActive())
        p.drawLine(area.left() + c_Margin, area.top() + HeaderHeight() - 2, area.right() - c_Margin,
                   area.top() + HeaderHeight() - 2);
    const Theme* theme = m_Layer->GetActiveTheme();
    if (theme && theme->IsClassified() && m_Layer->DetailsVisible()) {
        const Classification& c = theme->GetClassification();
        p.setFont(GetFont(FontFace::Default, c_FontSmall));
        for (SizeT i = 0; i < c.size(); ++i) {
            const int y = area.top() + HeaderHeight() + int(i) * RowHeight();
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
        auto* target = static_cast<LayerControl*>(legend->GetEntry(i));
        if (target == m_Control || !target->GetAbsDeviceRect().contains(e.point))
            continue;
        const SizeT from = layers->FindEntry(m_Control->GetLayer());
        const SizeT to = layers->FindEntry(target->GetLayer());
        layers->MoveEntry(from, to);
        legend->SyncWithLayers(); // this controller's entry goes away: nothing of it is used after this
        return;
    }
}

void LayerControl::FillMenu(MenuData& menu) {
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
    InvalidateDraw();
}

void LayerControlSet::FillMenu(MenuData& menu) {
    menu.Add(QStringLiteral("Hide Legend"), [this] { SetIsVisible(false); });
}

} // namespace kel
