// The tool buttons of the view frames as a table: which command each sends, how it behaves when pressed, its tip
// and its icon. Which command a click sends is decided here, without a window; the viewer decides what the
// command does and whether the button is available.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kel {

/// The tool commands of the viewer's views.
enum class ToolCommand : std::uint32_t {
    ZoomAllLayers = 0,
    ZoomActiveLayer = 1,
    ZoomSelected = 2,
    ZoomIn = 5,
    ZoomOut = 6,
    Pan = 7,
    NoTool = 8,
    Info = 9,
    SelectObject = 10,
    SelectRect = 11,
    SelectCircle = 12,
    SelectPolygon = 13,
    SelectDistrict = 14,
    SelectAll = 15,
    SelectNone = 16,
    SelectRows = 17,
    CopyView = 18,
    CopyLegend = 19,
    Export = 20,
    CutCells = 21,
    CopyCells = 22,
    PasteCellsInPlace = 23,
    PasteCells = 24,
    DeleteCells = 25,
    LayoutMapOnly = 26,
    LayoutWithLegend = 27,
    LayoutWithOverview = 28,
    LegendAll = 29,
    LegendActiveOnly = 30,
    LegendNone = 31,
    NeedleOn = 32,
    NeedleOff = 33,
    ScaleBarOn = 34,
    ScaleBarOff = 35,
    ShowSelectedOnlyOn = 36,
    ShowSelectedOnlyOff = 37,
};

/// The state of a command as the view answers it.
enum class ToolState : std::uint8_t { Enabled = 0, Disabled = 1, Hidden = 2, Down = 3, Up = 4 };

enum class ButtonKind : std::uint8_t {
    Push,         ///< sends its command on every click
    Toggle,       ///< sends the down command when pressed, the up command when released
    Layout,       ///< sends the frame's layout command, which then advances
    LegendDetail, ///< sends the frame's legend-detail command, which then advances
    Export,       ///< asks before an export with settings, then sends its command
};

struct ToolButtonSpec {
    const char* name;
    const char* icon; ///< resource name below ":/views/", without ".svg"
    const char* hint;
    ButtonKind kind;
    int group; ///< group 1: mutually exclusive, all may be up; other groups hold one button; 0: none
    ToolCommand down;
    ToolCommand up;
    bool refreshed; ///< its state is asked of the view on every idle pass
};

std::span<const ToolButtonSpec> MapToolButtons();
std::span<const ToolButtonSpec> TableToolButtons();

/// The command that a click sends: for a toggle, whether it is now down decides.
ToolCommand CommandOfClick(const ToolButtonSpec& button, bool nowDown);

/// How a button shows a state; any other answer of the view leaves it unchanged.
struct ButtonLook {
    bool visible;
    bool enabled;
    std::optional<bool> down;
};
std::optional<ButtonLook> LookOf(std::uint32_t state);

/// The layout command after this one (26, 27, 28, 26, ...) and the legend-detail command after this one
/// (30, 31, 29, 30, ...).
ToolCommand NextLayout(ToolCommand current);
ToolCommand NextLegendDetail(ToolCommand current);
/// The icon of the layout that a layout command chooses.
const char* LayoutIcon(ToolCommand layout);

} // namespace kel
