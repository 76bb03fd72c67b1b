/*
 * Looks up the fixed properties of aspects and aspect groups by number. The enum value is the row
 * index in two constant tables, so enums and tables must keep the same order. The description
 * getters clamp a number beyond the table to its last row, while the token getters index their
 * caches with at() and throw std::out_of_range. A token is made from the row's name at the first
 * request and then reused.
 */
#include "viewer/themes/AspectTable.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace kel {
namespace {

using T = AspectType;
using K = AspectValueKind;
using G = AspectGroup;

// The extra row at the end is the one that GetAspectDescr falls back on. A dialog type does not
// identify one aspect: "Palette" stands in the rows of SymbolColor, PenColor and BrushColor.
constexpr std::array<AspectDescr, c_NrAspects + 1> c_Aspects{{
    {"Feature", T::AttrOnly, K::Geometry, G::None, ""},
    {"OrderBy", T::AttrOnly, K::Numeric, G::None, nullptr},
    {"LabelColor", T::AttrOrParam, K::Color, G::Label, nullptr},
    {"LabelText", T::AttrOnly, K::Text, G::Label, "Labels"},
    {"LabelSize", T::AttrOrParam, K::Numeric, G::Label, "SizePalette"},
    {"LabelWorldSize", T::AttrOrParam, K::Numeric, G::Label, nullptr},
    {"LabelFont", T::AttrOrParam, K::Text, G::Label, "FontPalette"},
    {"LabelAngle", T::AttrOrParam, K::Numeric, G::Label, nullptr},
    {"LabelTransparency", T::AttrOrParam, K::Numeric, G::Label, nullptr},
    {"SymbolColor", T::AttrOrParam, K::Color, G::Symbol, "Palette"},
    {"SymbolIndex", T::AttrOrParam, K::SmallOrdinal, G::Symbol, "CharacterIndexPalette"},
    {"SymbolSize", T::AttrOrParam, K::Numeric, G::Symbol, "SizePalette"},
    {"SymbolWorldSize", T::AttrOrParam, K::Numeric, G::Symbol, nullptr},
    {"SymbolFont", T::AttrOrParam, K::Text, G::Symbol, "FontPalette"},
    {"SymbolAngle", T::AttrOrParam, K::Numeric, G::Symbol, nullptr},
    {"SymbolTransparency", T::AttrOrParam, K::Numeric, G::Symbol, nullptr},
    {"PenColor", T::AttrOrParam, K::Color, G::Pen, "Palette"},
    {"PenStyle", T::AttrOrParam, K::SmallOrdinal, G::Pen, nullptr},
    {"PenWidth", T::AttrOrParam, K::Numeric, G::Pen, nullptr},
    {"PenWorldWidth", T::AttrOrParam, K::Numeric, G::Pen, nullptr},
    {"PenTransparency", T::AttrOrParam, K::Numeric, G::Pen, nullptr},
    {"NetworkF1", T::AttrOnly, K::Index, G::Other, nullptr},
    {"NetworkF2", T::AttrOnly, K::Index, G::Other, nullptr},
    {"BrushColor", T::AttrOrParam, K::Color, G::Brush, "Palette"},
    {"HatchStyle", T::AttrOrParam, K::SmallOrdinal, G::Brush, nullptr},
    {"BrushTransparency", T::AttrOrParam, K::Numeric, G::Brush, nullptr},
    {"MinPixSize", T::ParamOnly, K::Numeric, G::None, nullptr},
    {"MaxPixSize", T::ParamOnly, K::Numeric, G::None, nullptr},
    {"Selected", T::AttrOnly, K::Index, G::Selection, nullptr},
    {"Unknown", T::AttrOrParam, K::Numeric, G::Symbol, ""},
}};

// The masks are built from AspectBit positions, so inserting an aspect shifts them: Label is bits
// 2 to 8, LabelColor to LabelTransparency, which gives 0x1FC.
constexpr std::array<AspectGroupDescr, c_NrAspectGroups> c_Groups{{
    {"Symbol", 0xFE00, true},
    {"Pen", 0x1F0000, true},
    {"Brush", 0x3800000, true},
    {"Label", 0x1FC, true},
    {"Other", 0xC000001, true},
    {"None", 0, false},
}};

// The names as tokens, each made on first use: 0 until then. Views are made on the GUI thread only.
constinit std::array<TokenID, c_NrAspects> s_AspectNameIDs{};
constinit std::array<TokenID, c_NrAspectGroups> s_GroupNameIDs{};

} // namespace

const AspectDescr& GetAspectDescr(AspectNr aspect) {
    return c_Aspects[std::min(UInt32(aspect), c_NrAspects)];
}

const char* GetAspectName(AspectNr aspect) {
    return GetAspectDescr(aspect).name;
}

TokenID GetAspectNameID(AspectNr aspect) {
    // Unknown has a row but no place in this cache, so at() throws for it.
    TokenID& id = s_AspectNameIDs.at(UInt32(aspect));
    if (id.empty())
        id = TokenID(GetAspectName(aspect));
    return id;
}

const AspectGroupDescr& GetAspectGroupDescr(AspectGroup group) {
    // Selection is 6 and the last row is 5, so Selection gets the row "None".
    return c_Groups[std::min(UInt32(group), c_NrAspectGroups - 1)];
}

TokenID GetAspectGroupNameID(AspectGroup group) {
    TokenID& id = s_GroupNameIDs.at(UInt32(group));
    if (id.empty())
        id = TokenID(GetAspectGroupDescr(group).name);
    return id;
}

// Letter case is ignored, so "pencolor" matches; the name must not be null. These four are the
// rows of kind Color, and a further colour aspect has to be added to this list too.
bool IsColorAspectName(const char* name) {
    for (AspectNr a : {AspectNr::LabelColor, AspectNr::SymbolColor, AspectNr::PenColor, AspectNr::BrushColor})
        if (strcasecmp(name, GetAspectName(a)) == 0)
            return true;
    return false;
}

} // namespace kel
