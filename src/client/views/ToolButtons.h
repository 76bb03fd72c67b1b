// The tool buttons of the view frames as a table: which command each sends, how it behaves when pressed, its tip
// and its icon. Which command a click sends is decided here, without a window; the viewer decides what the
// command does and whether the button is available.
#pragma once

#include "viewer/api/ViewerApi.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kel {

/// The tool commands of the viewer's views.
enum class ToolCommand : std::uint32_t {
    ZoomAllLayers = KEL_VWR_CMD_ZOOM_ALL_LAYERS,
    ZoomActiveLayer = KEL_VWR_CMD_ZOOM_ACTIVE_LAYER,
    ZoomSelected = KEL_VWR_CMD_ZOOM_SELECTED,
    ZoomIn = KEL_VWR_CMD_ZOOM_IN,
    ZoomOut = KEL_VWR_CMD_ZOOM_OUT,
    Pan = KEL_VWR_CMD_PAN,
    NoTool = KEL_VWR_CMD_NO_TOOL,
    Info = KEL_VWR_CMD_INFO,
    SelectObject = KEL_VWR_CMD_SELECT_OBJECT,
    SelectRect = KEL_VWR_CMD_SELECT_RECT,
    SelectCircle = KEL_VWR_CMD_SELECT_CIRCLE,
    SelectPolygon = KEL_VWR_CMD_SELECT_POLYGON,
    SelectDistrict = KEL_VWR_CMD_SELECT_DISTRICT,
    SelectAll = KEL_VWR_CMD_SELECT_ALL,
    SelectNone = KEL_VWR_CMD_SELECT_NONE,
    SelectRows = KEL_VWR_CMD_SELECT_ROWS,
    CopyView = KEL_VWR_CMD_COPY_VIEW,
    CopyLegend = KEL_VWR_CMD_COPY_LEGEND,
    Export = KEL_VWR_CMD_EXPORT,
    CutCells = KEL_VWR_CMD_CUT_CELLS,
    CopyCells = KEL_VWR_CMD_COPY_CELLS,
    PasteCellsInPlace = KEL_VWR_CMD_PASTE_CELLS_IN_PLACE,
    PasteCells = KEL_VWR_CMD_PASTE_CELLS,
    DeleteCells = KEL_VWR_CMD_DELETE_CELLS,
    LayoutMapOnly = KEL_VWR_CMD_LAYOUT_MAP_ONLY,
    LayoutWithLegend = KEL_VWR_CMD_LAYOUT_WITH_LEGEND,
    LayoutWithOverview = KEL_VWR_CMD_LAYOUT_WITH_OVERVIEW,
    LegendAll = KEL_VWR_CMD_LEGEND_ALL,
    LegendActiveOnly = KEL_VWR_CMD_LEGEND_ACTIVE_ONLY,
    LegendNone = KEL_VWR_CMD_LEGEND_NONE,
    NeedleOn = KEL_VWR_CMD_NEEDLE_ON,
    NeedleOff = KEL_VWR_CMD_NEEDLE_OFF,
    ScaleBarOn = KEL_VWR_CMD_SCALE_BAR_ON,
    ScaleBarOff = KEL_VWR_CMD_SCALE_BAR_OFF,
    ShowSelectedOnlyOn = KEL_VWR_CMD_SHOW_SELECTED_ONLY_ON,
    ShowSelectedOnlyOff = KEL_VWR_CMD_SHOW_SELECTED_ONLY_OFF,
};

/// The state of a command as the view answers it.
enum class ToolState : std::uint8_t {
    Enabled = KEL_VWR_STATE_ENABLED,
    Disabled = KEL_VWR_STATE_DISABLED,
    Hidden = KEL_VWR_STATE_HIDDEN,
    Down = KEL_VWR_STATE_DOWN,
    Up = KEL_VWR_STATE_UP,
};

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
