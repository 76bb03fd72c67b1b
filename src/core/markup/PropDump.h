// Writing an object's properties and a class's schema through any writer.
#pragma once

#include "core/markup/OutStreamBase.h"
#include "core/objects/Class.h"

namespace kel {

class AbstrPropDef;

/// The class tree from `cls` with the property definitions of each class: an element "ClassDef" per class and,
/// when recursive, "BaseClass" and then the subclasses, newest first.
void XML_ReportSchema(OutStreamBase& out, const Class* cls, bool recursive);
/// An element "PropDef" named by the definition, with "ClassName" (its owner) and "ValueClass".
void XML_ReportPropDef(OutStreamBase& out, const AbstrPropDef* def);

namespace prop_dump {

/// The walks over a class's property definitions. `Access` says what a definition is:
///   using Def;                                             the definition type
///   static const Def* First(const Class*);                 the class's own list, in name order
///   static const Def* Next(const Def*);
///   static int SetMode(const Def*);                        0 is "none"
///   static int XmlMode(const Def*);
///   static const char* Name(const Def*);
///   static const char* OwnerName(const Def*);
///   static const char* ValueClassName(const Def*);
///   static bool HasNonDefaultValue(const Def*, const PersistentObject*);
///   static SharedStr RawValue(const Def*, const PersistentObject*);

/// An attribute property (xml mode 3) is written by every writer, xml mode 2 by all but the script writer;
/// xml mode 4 is a sub-tag; 0 and 1 are never written. A property that cannot be set is never written.
enum XmlMode : int { xml_attr_unless_script = 2, xml_attr = 3, xml_subtag = 4 };

template <typename Access>
bool IsWritten(const typename Access::Def* def, const PersistentObject* obj, bool asAttr, SyntaxType syntax) {
    if (Access::SetMode(def) <= 0)
        return false;
    int mode = Access::XmlMode(def);
    bool selected =
        asAttr ? mode == xml_attr || (mode == xml_attr_unless_script && syntax != SyntaxType::KEL) : mode == xml_subtag;
    return selected && Access::HasNonDefaultValue(def, obj);
}

template <typename Access>
void DumpProps(OutStreamBase& out, const PersistentObject* obj, const Class* cls, bool asAttr) {
    if (const Class* base = cls->GetBaseClass())
        DumpProps<Access>(out, obj, base, asAttr);
    for (auto* def = Access::First(cls); def; def = Access::Next(def)) {
        if (!IsWritten<Access>(def, obj, asAttr, out.GetSyntaxType()))
            continue;
        SharedStr value = Access::RawValue(def, obj);
        if (asAttr)
            out.WriteAttr(Access::Name(def), value.c_str());
        else
            out.DumpSubTag(Access::Name(def), value.c_str());
    }
}

template <typename Access>
void DumpPropList(OutStreamBase& out, const PersistentObject* obj, const Class* cls) {
    DumpProps<Access>(out, obj, cls, true);
}

template <typename Access>
void DumpSubTags(OutStreamBase& out, const PersistentObject* obj, const Class* cls) {
    DumpProps<Access>(out, obj, cls, false);
}

template <typename Access>
void ReportPropDef(OutStreamBase& out, const typename Access::Def* def) {
    XML_OutElement element(out, "PropDef", Access::Name(def), false);
    out.WriteAttr("ClassName", Access::OwnerName(def));
    out.WriteAttr("ValueClass", Access::ValueClassName(def));
}

template <typename Access>
void ReportSchema(OutStreamBase& out, const Class* cls, bool recursive) {
    XML_OutElement element(out, "ClassDef", cls->GetName(), true);
    for (auto* def = Access::First(cls); def; def = Access::Next(def))
        ReportPropDef<Access>(out, def);
    if (!recursive)
        return;
    if (const Class* base = cls->GetBaseClass())
        XML_OutElement baseElement(out, "BaseClass", base->GetName(), false);
    for (const Class* sub = cls->GetLastSubClass(); sub; sub = sub->GetPrevSubClass())
        ReportSchema<Access>(out, sub, true);
}

} // namespace prop_dump

} // namespace kel
