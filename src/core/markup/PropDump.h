// Writing an object's properties and a class's schema through any writer.
#pragma once

#include "core/markup/OutStreamBase.h"

namespace kel {

class AbstrPropDef;

/// The class tree from `cls` with the property definitions of each class: an element "ClassDef" per class and,
/// when recursive, "BaseClass" and then the subclasses, newest first.
void XML_ReportSchema(OutStreamBase& out, const Class* cls, bool recursive);
/// An element "PropDef" named by the definition, with "ClassName" (its owner) and "ValueClass".
void XML_ReportPropDef(OutStreamBase& out, const AbstrPropDef* def);

} // namespace kel
