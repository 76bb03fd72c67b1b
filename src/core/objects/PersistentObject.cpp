#include "core/objects/PersistentObject.h"

#include "core/errors/KelException.h"
#include "core/objects/Class.h"

#include <cstring>

namespace kel {

TokenID PersistentObject::GetID() const {
    return GetDynamicClass()->GetID();
}

TokenID PersistentObject::GetFullName() const {
    const PersistentObject* parent = GetParent();
    if (!parent)
        return TokenID::GetEmptyID();
    SharedStr parentName = parent->GetFullName().AsSharedStr();
    return TokenID(parentName + "/" + GetName());
}

const char* PersistentObject::GetName() const {
    TokenID id = GetID();
    return id.IsDefined() ? id.GetStr() : "";
}

void PersistentObject::XML_Dump(OutStreamBase*) const {
    throwIllegalAbstract("mci/persistent", 0, this, "XML_Dump");
}

void PersistentObject::XML_DumpData(OutStreamBase*) const {
    throwIllegalAbstract("mci/persistent", 0, this, "XML_DumpData");
}

const Class* PersistentObject::GetDynamicClass() const {
    return GetStaticClass();
}

TokenID PersistentObject::GetXmlClassID() const {
    return GetDynamicClass()->GetCurrentObjClass()->GetID();
}

PersistentObject* PersistentObject::_GetAs(const Class* c) {
    return IsKindOf(c) ? this : nullptr;
}

SharedStr PersistentObject::GetSourceName() const {
    const char* name = GetParent() ? GetFullName().GetStr() : GetName();
    return mySSPrintF("%s: %s", name, GetCurrentObjClass()->GetName());
}

TokenID PersistentObject::GetClsID() const {
    return GetCurrentObjClass()->GetID();
}

const char* PersistentObject::GetClsName() const {
    return GetCurrentObjClass()->GetName();
}

bool PersistentObject::IsKindOf(const Class* c) const {
    return GetDynamicClass()->IsDerivedFrom(c);
}

const PersistentObject* PersistentObject::GetRoot() const {
    const PersistentObject* object = this;
    while (const PersistentObject* parent = object->GetParent())
        object = parent;
    return object;
}

bool PersistentObject::DoesContain(const PersistentObject* other) const {
    for (; other; other = other->GetParent())
        if (other == this)
            return true;
    return false;
}

const char* PersistentObject::GetRelativeName() const {
    return GetRelativeName(GetRoot());
}

const char* PersistentObject::GetRelativeName(const PersistentObject* context) const {
    if (!context || !context->DoesContain(this))
        return "";
    const char* full = GetFullName().GetStr();
    std::size_t skip = std::strlen(context->GetFullName().GetStr());
    const char* rest = full + skip;
    return *rest == '/' ? rest + 1 : rest;
}

void PersistentObject::throwItemError(WeakStr text) const {
    throwErrorF("", "%s\n%s", GetSourceName(), text);
}

void PersistentObject::throwItemError(const char* text) const {
    throwItemError(SharedStr(text));
}

} // namespace kel
