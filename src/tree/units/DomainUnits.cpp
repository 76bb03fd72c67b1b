/*
 * Supplies wording for messages about a unit used as a domain: the name to show for it and, when
 * it is not indexable, a sentence explaining why, which itself takes the unit's name from the
 * first function.
 */
#include "tree/units/DomainUnits.h"

#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "tree/units/AbstrUnit.h"

#include <string_view>

namespace kel {

SharedStr UnitNameForMessages(const AbstrUnit* unit) {
    std::string_view name = unit->GetName();
    if (!name.empty())
        return SharedStr(unit->GetName());
    const TokenID full = unit->GetFullName();
    name = std::string_view(full.GetStr(), full.GetStrEnd());
    // With no slash the whole full name is taken; otherwise the text after the last one, so "/a/b"
    // gives "b".
    const std::size_t slash = name.rfind('/');
    return SharedStr(name.data() + (slash == std::string_view::npos ? 0 : slash + 1), name.data() + name.size());
}

SharedStr WhyNoElements(const AbstrUnit* unit) {
    if (unit->IsIndexable())
        return SharedStr();
    return mySSPrintF("the domain %s is a unit of %s, whose values number no elements: a domain is a unit of "
                      "unsigned integers (UInt8, UInt16, UInt32, UInt64), of integer points (SPoint, WPoint, "
                      "IPoint, UPoint), of bits (Bool, UInt2, UInt4) or Void",
                      UnitNameForMessages(unit), unit->GetValueType()->GetName());
}

} // namespace kel
