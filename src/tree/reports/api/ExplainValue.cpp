#include "tree/reports/api/ExplainValue.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/CheckedHandle.h"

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
            ValueWrap<WPoint> point(WPoint(first, second));
            std::size_t index = item->GetAbstrDomainUnit()->GetIndexForAbstrValue(point);
            return ExplainValue(item, *writer, index, showAll, "EplainGridValue");
        },
        true);
}

void KEL_ExplainValue_Clear() {
    ExportFrame([] { ClearValueExplanation(); });
}
