// The visual properties that a layer or table column can take from data, and their groups. The numbers and
// names are stored in desktops.
#pragma once

#include "core/text/TokenID.h"
#include "core/values/Shapes.h"

namespace kel {

enum class AspectNr : UInt32 {
    Feature = 0,
    OrderBy,
    LabelColor,
    LabelText,
    LabelSize,
    LabelWorldSize,
    LabelFont,
    LabelAngle,
    LabelTransparency,
    SymbolColor,
    SymbolIndex,
    SymbolSize,
    SymbolWorldSize,
    SymbolFont,
    SymbolAngle,
    SymbolTransparency,
    PenColor,
    PenStyle,
    PenWidth,
    PenWorldWidth,
    PenTransparency,
    NetworkF1,
    NetworkF2,
    BrushColor,
    HatchStyle,
    BrushTransparency,
    MinPixSize,
    MaxPixSize,
    Selected,
    Unknown, ///< also the number of aspects
};
inline constexpr UInt32 c_NrAspects = UInt32(AspectNr::Unknown);

/// Where an aspect's value may come from.
enum class AspectType : UInt32 { AttrOrParam = 0, AttrOnly = 1, ParamOnly = 2 };
/// What values an aspect needs.
enum class AspectValueKind : UInt32 { Numeric = 0, SmallOrdinal = 1, Index = 2, Color = 3, Text = 4, Geometry = 5 };
enum class AspectGroup : UInt32 { Symbol = 0, Pen, Brush, Label, Other, None, Selection };
inline constexpr UInt32 c_NrAspectGroups = 6;

struct AspectDescr {
    const char* name;
    AspectType type;
    AspectValueKind kind;
    AspectGroup group;
    /// The DialogType that marks an item as this aspect's palette: "" for the geometry, nullptr for none.
    const char* dialogType;
};

struct AspectGroupDescr {
    const char* name;
    UInt32 aspectMask;
    bool hasSubMenu;
};

/// The row of an aspect; numbers above the last give the row "Unknown".
const AspectDescr& GetAspectDescr(AspectNr aspect);
const char* GetAspectName(AspectNr aspect);
/// The aspect's name as a token, the name of its sub-item in a view's settings: made on first use and kept.
/// For Feature to Selected.
TokenID GetAspectNameID(AspectNr aspect);
const AspectGroupDescr& GetAspectGroupDescr(AspectGroup group);
/// The group's name as a token, made on first use and kept; for Symbol to None.
TokenID GetAspectGroupNameID(AspectGroup group);
/// LabelColor, SymbolColor, PenColor and BrushColor.
bool IsColorAspectName(const char* name);
constexpr UInt32 AspectBit(AspectNr aspect) {
    return 1u << UInt32(aspect);
}

} // namespace kel
