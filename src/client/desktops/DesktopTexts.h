// The texts that a desktop stores in its items, read and written without any window: panel states, window
// placements, the frame class and view style of a view item, and numbered item names.
#pragma once

#include "tree/api/Tree.h"

#include <optional>
#include <string>

namespace kel {

/// A panel of the main window as a desktop keeps it: shown or not, and its width or height in pixels.
struct PanelData {
    bool shown = true;
    int size = 0;
};

/// "Y" or "N", ";", the size.
std::string FormatPanelData(PanelData panel);
/// Exactly two parts with an integer size; anything else is malformed and gives nothing.
std::optional<PanelData> ParsePanelData(const std::string& text);

/// Where a view window stood: state (0 normal, 1 minimised, 2 maximised), left, top, width, height.
struct WindowPlacement {
    int state = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// Five decimal integers separated by ",".
std::string FormatWindowPlacement(const WindowPlacement& placement);
/// Exactly five integer fields, else nothing.
std::optional<WindowPlacement> ParseWindowPlacement(const std::string& text);

/// The frame class and view style that a view item's DialogData names, "<frame class>.<style>".
struct ViewKind {
    std::string frameClass;
    int style = c_NoViewStyle;
    /// The style of a view item whose DialogData holds no ".": such an item is never restored.
    static constexpr int c_NoViewStyle = 5;
};

std::string FormatViewKind(const ViewKind& kind);
ViewKind ParseViewKind(const std::string& text);

/// The prefix followed by the smallest number from 0 that the parent has no direct sub-item of.
std::string UniqueName(const KEL_TreeItem* parent, const std::string& prefix);

/// The text without blanks at either end.
std::string Trimmed(const std::string& text);

} // namespace kel
