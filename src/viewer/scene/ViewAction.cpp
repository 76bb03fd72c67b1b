#include "viewer/scene/ViewAction.h"

#include "core/errors/ExportFrame.h"

#include <string>

namespace kel {
namespace {
ViewActionFunc s_ViewAction = nullptr;
/// What a view passes for the record and the position, which it leaves to the action text.
constexpr Int32 c_NoRecord = -1;
constexpr Int32 c_NoPosition = -1;
constexpr Int32 c_AddToHistory = 1;
constexpr Int32 c_NotAnAddress = 0;
} // namespace

void SetViewActionFunc(ViewActionFunc func) {
    s_ViewAction = func;
}

std::string ElementInfoAction(UInt32 element) {
    // The element goes as a signed 32-bit number, the form in which the host reads it back: an element past 2^31
    // keeps its bits, and no element is -1.
    return "dp.vi.attr!" + std::to_string(Int32(element));
}

void ShowElementInfo(const TreeItem* item, UInt32 element) {
    if (!s_ViewAction || !item)
        return;
    const std::string action = ElementInfoAction(element);
    NotifyClient([&] {
        s_ViewAction(item, action.c_str(), c_NoRecord, c_NoPosition, c_NoPosition, c_AddToHistory, c_NotAnAddress);
    });
}

} // namespace kel
