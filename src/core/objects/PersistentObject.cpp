/*
 * Gives objects in a parent tree their default names, run-time type tests, XML output and error
 * messages. Paths come from following GetParent up to the root, while kind tests go through the
 * descriptor that GetDynamicClass returns, so overriding a few virtual methods changes much of the
 * rest. Item errors are labelled from the same paths and class names.
 */
#include "core/objects/PersistentObject.h"

#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/Class.h"

#include <cstring>
#include <string>
#include <string_view>

namespace kel {

void PersistentSharedObj::Release() const {
    // The object may be gone after this call, so a caller must not touch it once its reference is
    // given up.
    if (!DecRef())
        delete this;
}

TokenID PersistentObject::GetID() const {
    // Ends at Class::GetID, which returns a stored name, so an object without an ID of its own
    // goes by that of its class.
    return GetDynamicClass()->GetID();
}

TokenID PersistentObject::GetFullName() const {
    const PersistentObject* parent = GetParent();
    if (!parent)
        return TokenID::GetEmptyID();
    // Composed in one buffer: names are interned once, and a long chain of rules names many items.
    const TokenID parentName = parent->GetFullName();
    const std::string_view head(parentName.GetStr(), parentName.GetStrEnd());
    const std::string_view name = GetName();
    std::string full;
    full.reserve(head.size() + 1 + name.size());
    full.append(head).append(1, '/').append(name);
    return TokenID(full.data(), full.data() + full.size());
}

// Keeps each name as GetName spells it, where a token may carry the case that was registered
// first. One walk measures and a second fills from the back, stepping over separators already in
// the buffer: "ab" with child "c" under a nameless root takes 2 + 3 = 5 characters and gives
// "/ab/c".
SharedStr PersistentObject::GetFullNameAsSpelt() const {
    const PersistentObject* parent = GetParent();
    if (!parent)
        return SharedStr(GetFullName().GetStr());
    std::size_t length = 0;
    const PersistentObject* up = this;
    for (; up->GetParent(); up = up->GetParent())
        length += 1 + std::strlen(up->GetName());
    // A root may carry a name of its own, as a result is named after the item that it was made for.
    const TokenID rootName = up->GetFullName();
    const std::size_t rootLength = rootName.GetStrEnd() - rootName.GetStr();
    std::string full(rootLength + length, '/');
    std::memcpy(full.data(), rootName.GetStr(), rootLength);
    std::size_t end = full.size();
    for (up = this; up->GetParent(); up = up->GetParent()) {
        const char* name = up->GetName();
        const std::size_t size = std::strlen(name);
        end -= size;
        std::memcpy(full.data() + end, name, size);
        --end; // the separator before it
    }
    return SharedStr(full.data(), full.data() + full.size());
}

const char* PersistentObject::GetName() const {
    TokenID id = GetID();
    return id.IsDefined() ? id.GetStr() : "";
}

void PersistentObject::XML_Dump(OutStreamBase* out) const {
    KEL_PRECONDITION(out);
    TokenID tag = GetXmlClassID();
    XML_OutElement element(*out, tag.IsDefined() ? tag.GetStr() : "", GetName(), true);
    const Class* cls = GetDynamicClass();
    out->DumpPropList(this, cls);
    out->DumpSubTags(this, cls);
}

void PersistentObject::XML_DumpData(OutStreamBase*) const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "XML_DumpData");
}

// A subclass that does not override this counts as a plain PersistentObject, so _GetAs with a
// class derived from that one gives null.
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
    if (GetParent())
        return mySSPrintF("%s: %s", GetFullNameAsSpelt(), GetCurrentObjClass()->GetName());
    // A root's full name can be empty, so its own name stands in the label.
    return mySSPrintF("%s: %s", GetName(), GetCurrentObjClass()->GetName());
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
    // The walk starts at `other` itself, so an object contains itself; null is contained nowhere.
    for (; other; other = other->GetParent())
        if (other == this)
            return true;
    return false;
}

const char* PersistentObject::GetRelativeName() const {
    if (!GetParent())
        return "";
    return GetFullName().GetStr() + 1; // past the leading separator
}

const char* PersistentObject::GetRelativeName(const PersistentObject* context) const {
    if (!GetParent() || !context || !context->DoesContain(this))
        return "";
    TokenID full = GetFullName();
    std::size_t length = full.GetStrEnd() - full.GetStr();
    std::size_t skip = 0;
    if (context->GetParent()) {
        TokenID contextName = context->GetFullName();
        skip = contextName.GetStrEnd() - contextName.GetStr();
    }
    // Equal lengths mean that the context is this object. Otherwise "/a/b/c" within "/a" has
    // length 6 and skip 2, and the result starts at index 3: "b/c".
    if (skip >= length)
        return "";
    return full.GetStr() + skip + 1;
}

void PersistentObject::throwItemError(WeakStr text) const {
    SharedStr source = GetSourceName();
    // Text that already starts with this object's label is thrown unchanged, so a message passed
    // through here twice does not name its source twice.
    bool prefixed = text.ssize() >= source.ssize() && std::memcmp(text.begin(), source.begin(), source.ssize()) == 0;
    if (prefixed)
        KelException::throwMsg(text);
    KelException::throwMsg(mySSPrintF("%s\n%s", source, text));
}

void PersistentObject::throwItemError(const char* text) const {
    throwItemError(SharedStr(text));
}

} // namespace kel
