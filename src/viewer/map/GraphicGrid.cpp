#include "viewer/map/GraphicGrid.h"

#include "core/actors/SuspendTrigger.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"

#include <cmath>

namespace kel {
namespace {

std::optional<DPoint> FirstPoint(const AbstrDataItem* item) {
    if (!item)
        return std::nullopt;
    PreparedDataReadLock lock(item, true);
    return item->GetRefObj()->GetValueAsDPoint(0);
}

/// A corner item named in the context; an empty name or a name that finds no data item is none.
const AbstrDataItem* CornerItem(const TreeItem* context, const char* name) {
    const SharedStr path = ReadParam<SharedStr>(context, name, SharedStr(""));
    if (path.empty())
        return nullptr;
    const TreeItem* root = context;
    while (root->GetParent())
        root = root->GetParent();
    const char* relative = path.c_str() + (path.c_str()[0] == '/' ? 1 : 0);
    const TreeItem* item = root->FindItem(TokenID(relative));
    return item && item->IsDataItem() ? static_cast<const AbstrDataItem*>(item) : nullptr;
}

/// How far, in steps, rounding may put a line beyond the end while it still counts as on it.
constexpr double c_LineRoundingSlack = 1e-9;

/// The number of lines, one every `step` pixels from 0, that lie within `length` pixels; a line that rounding
/// puts a hair beyond the end still counts.
int LinesUpTo(double length, double step) {
    return length < 0 ? 0 : int(std::floor(length / step + c_LineRoundingSlack)) + 1;
}

enum class GridStage : UInt32 { Fill, Rows, Columns, Done };

} // namespace

GraphicGrid::GraphicGrid(GraphicObject* owner) : ScalableObject(owner) {
    Set(GraphicFlag::FamilyBit0); // details visible
}

void GraphicGrid::SetCorners(const AbstrDataItem* topLeft, const AbstrDataItem* bottomRight) {
    m_TopLeft = topLeft;
    m_BottomRight = bottomRight;
    InvalidateDraw();
}

WorldRect GraphicGrid::GetWorldRect() const {
    const auto a = FirstPoint(m_TopLeft.get()), b = FirstPoint(m_BottomRight.get());
    if (!a || !b)
        return {};
    return {{std::min(a->first, b->first), std::min(a->second, b->second)},
            {std::max(a->first, b->first), std::max(a->second, b->second)}};
}

bool GraphicGrid::Draw(GraphDrawer& drawer) {
    const WorldRect world = GetWorldRect();
    if (IsEmptyRect(world))
        return false;
    const Transformation<double>& t = drawer.WorldToDevice();
    const DPoint a = t.Apply(world.first), b = t.Apply(world.second);
    // Device corners, cut to the layer's area so that far away edges stay within range.
    const QRectF area = QRectF(drawer.LayerArea()).adjusted(-2, -2, 2, 2);
    const QRectF whole = QRectF(QPointF(a.second, a.first), QPointF(b.second, b.first)).normalized();
    // Pixels per world unit down and across; both 1 when the lines would run closer than a pixel.
    double s0 = std::abs(t.m_Factor.first), s1 = std::abs(t.m_Factor.second);
    if (s0 < 1 || (s0 == 1 && s1 < 1))
        s0 = s1 = 1;
    const QRectF shown = whole & area;
    // The ruling reaches one step beyond the right and bottom edges of the filled area.
    const QRectF ruled = QRectF(whole.topLeft(), QPointF(whole.right() + s0, whole.bottom() + s1)) & area;
    if (ruled.isEmpty())
        return false;
    QPainter& p = drawer.Painter();
    ResumableCounter stage(drawer.Stack());
    for (; stage.Value() < UInt32(GridStage::Done); ++stage) {
        if (stage.MustBreak())
            return true;
        const PainterState state(p);
        switch (GridStage(stage.Value())) {
        case GridStage::Fill:
            if (!shown.isEmpty())
                p.fillRect(shown, QColor::fromRgba(c_Fill));
            break;
        case GridStage::Rows: {
            p.setPen(QColor::fromRgba(c_Line));
            // From the top edge one line every s0 pixels, up to s1 past the bottom, each from the left edge to s0
            // past the right one; only those in view.
            const double first = whole.top() + std::max(0.0, std::ceil((ruled.top() - whole.top()) / s0)) * s0;
            for (int k = 0, n = LinesUpTo(ruled.bottom() - first, s0); k < n; ++k)
                p.drawLine(QPointF(std::floor(ruled.left()), std::floor(first + k * s0)),
                           QPointF(std::floor(ruled.right()), std::floor(first + k * s0)));
            break;
        }
        case GridStage::Columns: {
            p.setPen(QColor::fromRgba(c_Line));
            const double first = whole.left() + std::max(0.0, std::ceil((ruled.left() - whole.left()) / s1)) * s1;
            for (int k = 0, n = LinesUpTo(ruled.right() - first, s1); k < n; ++k)
                p.drawLine(QPointF(std::floor(first + k * s1), std::floor(ruled.top())),
                           QPointF(std::floor(first + k * s1), std::floor(ruled.bottom())));
            break;
        }
        case GridStage::Done: break;
        }
        SuspendTrigger::MarkProgress();
    }
    stage.Close();
    return false;
}

void GraphicGrid::Sync(TreeItem* context, ContextSyncMode mode) {
    ScalableObject::Sync(context, mode);
    if (mode == ContextSyncMode::Store) {
        for (auto [name, item] : {std::pair{"TL", m_TopLeft.get()}, std::pair{"BR", m_BottomRight.get()}})
            WriteParam<SharedStr>(context, name, item ? item->GetFullNameAsSpelt() : SharedStr(""));
        return;
    }
    SetCorners(CornerItem(context, "TL"), CornerItem(context, "BR"));
}

} // namespace kel
