#include "tree/reports/api/ExplainValue.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/CheckedHandle.h"
#include "core/objects/ValueClass.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueWrap.h"
#include "core/values/Shapes.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/reports/ValueExplanation.h"
#include "tree/units/AbstrUnit.h"

#include <limits>

using namespace kel;

namespace {

/// An index of 32 bits with its undefined value, -1, kept apart from every element.
std::size_t ElementIndex(uint32_t index) {
    return index == std::numeric_limits<uint32_t>::max() ? std::numeric_limits<std::size_t>::max() : index;
}

/// The element of a grid of points of P at (row, column); an index beyond every element when P cannot hold the
/// coordinates, as for a point outside the grid.
template <typename P>
std::size_t GridIndex(const AbstrUnit& domain, uint16_t row, uint16_t column) {
    using C = typename P::field_type;
    if (UInt64(row) > UInt64(std::numeric_limits<C>::max()) || UInt64(column) > UInt64(std::numeric_limits<C>::max()))
        return std::numeric_limits<uint32_t>::max();
    ValueWrap<P> point{P(C(row), C(column))};
    return domain.GetIndexForAbstrValue(point);
}

/// The element of the grid domain at (row, column), for grids of any integral point type. Other domains refuse
/// the point, naming their own type.
std::size_t GridIndex(const AbstrUnit& domain, uint16_t row, uint16_t column) {
    switch (domain.GetValueType()->GetValueClassID()) {
    case ValueClassID::VT_SPoint: return GridIndex<SPoint>(domain, row, column);
    case ValueClassID::VT_IPoint: return GridIndex<IPoint>(domain, row, column);
    case ValueClassID::VT_UPoint: return GridIndex<UPoint>(domain, row, column);
    default: return GridIndex<WPoint>(domain, row, column);
    }
}

} // namespace

bool KEL_DataItem_ExplainAttrValueToXML(const KEL_DataItem* item, KEL_XmlOutStream* writer, uint32_t index, const char*,
                                        bool showAll) {
    return ExportFrame(
        [&] {
            KEL_HANDLE(item);
            KEL_HANDLE(writer);
            TreeItemContextHandle context(item, "KEL_DataItem_ExplainAttrValue");
            return ExplainValue(item, *writer, ElementIndex(index), showAll, "EplainAttrValue");
        },
        true);
}

bool KEL_DataItem_ExplainGridValueToXML(const KEL_DataItem* item, KEL_XmlOutStream* writer, uint16_t first,
                                        uint16_t second, const char*, bool showAll) {
    return ExportFrame(
        [&] {
            KEL_HANDLE(item);
            KEL_HANDLE(writer);
            TreeItemContextHandle context(item, "KEL_DataItem_ExplainGridValue");
            // The point is made of the domain's own coordinate type: grids are mostly of signed points, whose unit
            // takes no other kind of point.
            std::size_t index = GridIndex(*item->GetAbstrDomainUnit(), first, second);
            return ExplainValue(item, *writer, index, showAll, "EplainGridValue");
        },
        true);
}

void KEL_ExplainValue_Clear() {
    ExportFrame([] { ClearValueExplanation(); });
}
