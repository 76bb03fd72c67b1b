/*
 * Holds the fixed button tables of the map and table views and the stateless rules that turn a
 * click into a command and a view's answer into a look. A frame reads its rows through one of the
 * two spans, and CommandOfClick picks the down or up command of a row. For a row marked as
 * refreshed, LookOf translates the state that the view answers. The layout and legend-detail
 * buttons step through three commands each; the Next functions compute the step from the command
 * passed in, so the caller has to remember the current one.
 */
#include "client/views/ToolButtons.h"

namespace kel {
namespace {

using C = ToolCommand;
using K = ButtonKind;

// Each row gives name, icon, tip, kind, group, down command, up command and whether the state is
// refreshed. The mouse tools share group 1, so pressing one releases another. The show-selected,
// needle and scale bar toggles have groups 2, 3 and 4, which lets them stay down while a tool is
// in use. Most tools send NoTool on release; SelectDistrict and PasteCells carry the same command
// in both places. Kinds other than Toggle repeat the down command as up, which CommandOfClick does
// not read for them.
constexpr ToolButtonSpec c_Map[] = {
    {"sbZoomAllLayers", "zoom-all", "Make the extents of all layers fit in the ViewPort of the active view", K::Push, 0,
     C::ZoomAllLayers, C::ZoomAllLayers, false},
    {"sbZoomActiveLayer", "zoom-active", "Make the extent of the active layer fit in the ViewPort of the active view",
     K::Push, 0, C::ZoomActiveLayer, C::ZoomActiveLayer, false},
    {"sbZoomIn2", "zoom-in", "Zoom in by drawing a rectangle", K::Toggle, 1, C::ZoomIn, C::NoTool, false},
    {"sbZoomOut2", "zoom-out", "Zoom out by clicking on a ViewPort location", K::Toggle, 1, C::ZoomOut, C::NoTool,
     false},
    {"sbPan", "pan", "Pan ViewPort by dragging", K::Toggle, 1, C::Pan, C::NoTool, false},
    {"sbInfo", "info", "Get object identification in each LayerControl by cliicking on a Viewport location", K::Toggle,
     1, C::Info, C::NoTool, false},
    {"sbShowToggle", "layout-map",
     "Toggle the layout of the ViewPort  between { MapView only, with LayerControllers, with Overview and "
     "LayerControllers }",
     K::Layout, 0, C::LayoutMapOnly, C::LayoutMapOnly, false},
    {"sbPaletteToggle", "legend-detail", "Toggle Palette Visibiliy between { All, Active Layer Only, None }",
     K::LegendDetail, 0, C::LegendActiveOnly, C::LegendActiveOnly, false},
    {"sbNeedleToggle", "needle", "Show/Hide NeedleControler", K::Toggle, 3, C::NeedleOn, C::NeedleOff, false},
    {"sbScaleBarToggle", "scalebar", "Show/Hide ScaleBar", K::Toggle, 4, C::ScaleBarOn, C::ScaleBarOff, false},
    {"sbCopy", "copy", "Copy the visible contents of the active view to the Clipboard", K::Push, 0, C::CopyView,
     C::CopyView, false},
    {"sbCopyLC", "copy-legend", "Copy the full contents of the LayerControlList of the active view to the Clipboard",
     K::Push, 0, C::CopyLegend, C::CopyLegend, false},
    {"sbExport", "export", "Export the viewport data to bitmaps file(s) using the export settings and the current ROI",
     K::Export, 0, C::Export, C::Export, false},
    {"sbZoomSelectedObj", "zoom-selected",
     "Make the extent of the selected objects fit in the ViewPort of the active view", K::Push, 0, C::ZoomSelected,
     C::ZoomSelected, true},
    {"sbSelectObject", "select-object", "Select objects in the active layer by the mouse (use Ctrl for deselection)",
     K::Toggle, 1, C::SelectObject, C::NoTool, true},
    {"sbSelectRect", "select-rect",
     "Select objects in the active layer by drawing a rectangle (use Ctrl for deselection)", K::Toggle, 1,
     C::SelectRect, C::NoTool, true},
    {"sbSelectCircle", "select-circle",
     "Select objects in the active layer by drawing a circle (use Ctrl for deselection)", K::Toggle, 1, C::SelectCircle,
     C::NoTool, true},
    {"sbSelectPolygon", "select-polygon",
     "Select objects in the active layer by drawing a polygon (use Ctrl for deselection)", K::Toggle, 1,
     C::SelectPolygon, C::NoTool, true},
    {"sbSelectDistrict", "select-district",
     "Select contiguous regions in the active layer by clicking on them (use Ctrl for deselection)", K::Toggle, 1,
     C::SelectDistrict, C::SelectDistrict, true},
    {"sbSelectAll", "select-all", "Select all objects in the active layer.", K::Push, 0, C::SelectAll, C::SelectAll,
     true},
    {"sbSelectNone", "select-none", "Deselect all objects in the active layer.", K::Push, 0, C::SelectNone,
     C::SelectNone, true},
    {"sbToggleShowSelOnly", "show-selected-only", "Show Only Selected Rows", K::Toggle, 2, C::ShowSelectedOnlyOn,
     C::ShowSelectedOnlyOff, true},
    {"sbCutSel", "cut-cells", "Cut the selected cells from the active GridLayer and place them in the Clipboard",
     K::Push, 0, C::CutCells, C::CutCells, true},
    {"sbCopySel", "copy-cells", "Copy the selected cells of the active GridLayer to the Clipboard", K::Push, 0,
     C::CopyCells, C::CopyCells, true},
    {"sbPasteSelDirect", "paste-cells-direct",
     "Paste the cell selection from the Clipboard to the active GridLayer at its original location", K::Push, 0,
     C::PasteCellsInPlace, C::PasteCellsInPlace, true},
    {"sbPasteSel", "paste-cells", "Paste the cell selection from the Clipboard to the active GridLayer", K::Toggle, 1,
     C::PasteCells, C::PasteCells, true},
    {"sbDeleteSel", "delete-cells", "Delete the selected cells from the active GridLayer", K::Push, 0, C::DeleteCells,
     C::DeleteCells, true},
};

// The commands are shared with the map, but tips and kinds may differ: ZoomSelected is offered
// here as showing the first selected row, and Export as copying delimited text. Selecting rows is
// a Push, not a mouse tool that stays down, so group 1 holds just the show-selected toggle.
constexpr ToolButtonSpec c_Table[] = {
    {"sbCopy2", "copy", "Copy the visible contents of the active view to the Clipboard", K::Push, 0, C::CopyView,
     C::CopyView, false},
    {"SpeedButton8", "copy-text", "Copy to Clipboard as semicolon delimited text", K::Export, 0, C::Export, C::Export,
     false},
    {"sbZoomSelectedObj2", "first-selected", "Show the first selected row", K::Push, 0, C::ZoomSelected,
     C::ZoomSelected, true},
    {"sbSelectRows", "select-rows", "Select objects in the active layer by the mouse (use Ctrl for inverted selection)",
     K::Push, 0, C::SelectRows, C::SelectRows, true},
    {"sbSelectAll2", "select-all", "Select all objects in the active layer.", K::Push, 0, C::SelectAll, C::SelectAll,
     true},
    {"sbSelectNone2", "select-none", "Deselect all objects in the active layer.", K::Push, 0, C::SelectNone,
     C::SelectNone, true},
    {"sbToggleShowSelOnly2", "show-selected-only", "Show Only Selected Rows", K::Toggle, 1, C::ShowSelectedOnlyOn,
     C::ShowSelectedOnlyOff, true},
};

} // namespace

std::span<const ToolButtonSpec> MapToolButtons() {
    // The span refers to a constant array with static storage, so callers may keep it, and
    // pointers to its rows, without copying.
    return c_Map;
}

std::span<const ToolButtonSpec> TableToolButtons() {
    return c_Table;
}

// Takes the button's state after the click, not before it. With the zoom-in row, nowDown true
// gives ZoomIn and false gives NoTool; with a Push row both give the down command.
ToolCommand CommandOfClick(const ToolButtonSpec& button, bool nowDown) {
    if (button.kind == ButtonKind::Toggle && !nowDown)
        return button.up;
    return button.down;
}

// The two levels of optional differ: an empty result means no look at all, while an empty down
// inside a look means that the answer does not tell whether the button is pressed.
std::optional<ButtonLook> LookOf(std::uint32_t state) {
    switch (ToolState(state)) {
    case ToolState::Enabled: return ButtonLook{true, true, std::nullopt};
    case ToolState::Disabled: return ButtonLook{true, false, std::nullopt};
    case ToolState::Hidden: return ButtonLook{false, false, std::nullopt};
    // Down and Up also imply visible and enabled, as the view answers with one state and not a
    // combination.
    case ToolState::Down: return ButtonLook{true, true, true};
    case ToolState::Up: return ButtonLook{true, true, false};
    }
    return std::nullopt;
}

// The default closes the cycle after LayoutWithOverview and also catches a command that is no
// layout, so the result is a valid layout command for any input.
ToolCommand NextLayout(ToolCommand current) {
    switch (current) {
    case C::LayoutMapOnly: return C::LayoutWithLegend;
    case C::LayoutWithLegend: return C::LayoutWithOverview;
    default: return C::LayoutMapOnly;
    }
}

// Runs from active only to none to all and back; LegendAll reaches its successor through the
// default, as does any command outside the cycle.
ToolCommand NextLegendDetail(ToolCommand current) {
    switch (current) {
    case C::LegendActiveOnly: return C::LegendNone;
    case C::LegendNone: return C::LegendAll;
    default: return C::LegendActiveOnly;
    }
}

// The default covers LayoutMapOnly and gives the same icon as the layout button's row in the map
// table.
const char* LayoutIcon(ToolCommand layout) {
    switch (layout) {
    case C::LayoutWithLegend: return "layout-legend";
    case C::LayoutWithOverview: return "layout-overview";
    default: return "layout-map";
    }
}

} // namespace kel
