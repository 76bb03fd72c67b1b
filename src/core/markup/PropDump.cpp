// Writes objects' properties by the modes of their definitions, and the class schema.
#include "core/markup/PropDump.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"

namespace kel {

namespace {

/// A property that cannot be set is never written. Of the others, xml mode 3 is an attribute for every writer,
/// 2 an attribute for all but the script writer, 4 a sub-tag; 0 and 1 are never written.
bool IsWritten(const AbstrPropDef* def, const PersistentObject* obj, bool asAttr, SyntaxType syntax) {
    if (def->GetSetMode() <= set_mode::none)
        return false;
    xml_mode mode = def->GetXmlMode();
    bool selected = asAttr ? mode == xml_mode::attribute || (mode == xml_mode::signature && syntax != SyntaxType::KEL)
                           : mode == xml_mode::element;
    return selected && def->HasNonDefaultValue(obj);
}

/// Base classes first, so that inherited properties come before the class's own.
void DumpProps(OutStreamBase& out, const PersistentObject* obj, const Class* cls, bool asAttr) {
    if (const Class* base = cls->GetBaseClass())
        DumpProps(out, obj, base, asAttr);
    for (const AbstrPropDef* def = cls->GetLastPropDef(); def; def = def->GetPrevPropDef()) {
        if (!IsWritten(def, obj, asAttr, out.GetSyntaxType()))
            continue;
        SharedStr value = def->GetRawValueAsSharedStr(obj);
        if (asAttr)
            out.WriteAttr(def->GetName(), value.c_str());
        else
            out.DumpSubTag(def->GetName(), value.c_str());
    }
}

const char* NameOf(const PersistentObject* obj) {
    return obj ? obj->GetName() : nullptr;
}

} // namespace

void OutStreamBase::DumpPropList(const PersistentObject* obj, const Class* cls) {
    KEL_PRECONDITION(obj && cls);
    DumpProps(*this, obj, cls, true);
}

void OutStreamBase::DumpPropList(const PersistentObject* obj) {
    KEL_PRECONDITION(obj);
    DumpPropList(obj, obj->GetDynamicClass());
}

void OutStreamBase::DumpSubTags(const PersistentObject* obj, const Class* cls) {
    KEL_PRECONDITION(obj && cls);
    DumpProps(*this, obj, cls, false);
}

void OutStreamBase::DumpSubTags(const PersistentObject* obj) {
    KEL_PRECONDITION(obj);
    DumpSubTags(obj, obj->GetDynamicClass());
}

void XML_ReportPropDef(OutStreamBase& out, const AbstrPropDef* def) {
    KEL_PRECONDITION(def);
    XML_OutElement element(out, "PropDef", def->GetName(), false);
    out.WriteAttr("ClassName", NameOf(def->GetItemClass()));
    out.WriteAttr("ValueClass", NameOf(def->GetValueClass()));
}

void XML_ReportSchema(OutStreamBase& out, const Class* cls, bool recursive) {
    KEL_PRECONDITION(cls);
    XML_OutElement element(out, "ClassDef", cls->GetName(), true);
    for (const AbstrPropDef* def = cls->GetLastPropDef(); def; def = def->GetPrevPropDef())
        XML_ReportPropDef(out, def);
    if (!recursive)
        return;
    if (const Class* base = cls->GetBaseClass())
        XML_OutElement baseElement(out, "BaseClass", base->GetName(), false);
    for (const Class* sub = cls->GetLastSubClass(); sub; sub = sub->GetPrevSubClass())
        XML_ReportSchema(out, sub, true);
}

} // namespace kel
