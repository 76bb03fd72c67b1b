// The text searches `strpos` and `strcount`.
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/StrSearch.h"

namespace kel {

namespace {

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(name);
}

// Each member joins the group of its name as it is constructed.
struct TextSearchOperators {
    BinaryAttrFuncOper<strpos_func, default_unit_creator<UInt32>> strpos{GroupNamed("strpos")};
    BinaryAttrFuncOper<strcount_func, default_unit_creator<UInt32>> strcount{GroupNamed("strcount")};
};

// Constructing this one object at static initialisation registers both operators; nothing else
// here refers to it.
const TextSearchOperators s_TextSearchOperators;

} // namespace

} // namespace kel
