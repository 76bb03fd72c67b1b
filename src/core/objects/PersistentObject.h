// The root of everything that has an identity, a run-time class and a place in a parent hierarchy.
#pragma once

#include "core/platform/Atomic.h"
#include "core/text/Format.h"
#include "core/text/TokenID.h"

namespace kel {

class Class;
class OutStreamBase;
class PolymorphInpStream;
class PolymorphOutStream;

class PersistentObject {
public:
    PersistentObject() = default;
    PersistentObject(const PersistentObject&) = default;
    PersistentObject& operator=(const PersistentObject&) = default;
    virtual ~PersistentObject() = default;

    /// The token of the class name, unless a derived class names its objects.
    virtual TokenID GetID() const;
    /// The path from the root, as an interned token. A token keeps the spelling in which the process met the text
    /// first, so that it serves to find and compare; to show the path, take GetFullNameAsSpelt().
    virtual TokenID GetFullName() const;
    /// The path from the root with each name spelt as its object spells it now; built when asked.
    SharedStr GetFullNameAsSpelt() const;
    /// The text of GetID(); "" for the undefined token.
    virtual const char* GetName() const;
    /// One element tagged by GetXmlClassID() and named by the object, holding the properties of its dynamic
    /// class as attributes and sub-tags.
    virtual void XML_Dump(OutStreamBase* out) const;
    virtual void XML_DumpData(OutStreamBase* out) const;
    virtual const Class* GetDynamicClass() const;
    virtual const Class* GetDynamicObjClass() const { return GetDynamicClass(); }
    virtual const Class* GetCurrentObjClass() const { return GetDynamicObjClass(); }
    /// The name of the class of the object's class: the XML tag.
    virtual TokenID GetXmlClassID() const;
    virtual PersistentObject* GetParent() const { return nullptr; }
    virtual PersistentObject* _GetAs(const Class* c);
    virtual void ReadObj(PolymorphInpStream&) {}
    virtual void WriteObj(PolymorphOutStream&) const {}
    /// The name used in messages: "full name: class name".
    virtual SharedStr GetSourceName() const;

    TokenID GetClsID() const;
    const char* GetClsName() const;
    bool IsKindOf(const Class* c) const;
    const PersistentObject* GetRoot() const;
    bool DoesContain(const PersistentObject* other) const;
    /// The full name without its leading separator; "" for an object without parent.
    const char* GetRelativeName() const;
    /// The full name relative to a context; empty for an object outside the context.
    const char* GetRelativeName(const PersistentObject* context) const;

    /// Raises an error whose message is the object's source name, a line end and the text; a text that already
    /// begins with the source name is raised as it is.
    [[noreturn]] void throwItemError(WeakStr text) const;
    [[noreturn]] void throwItemError(const char* text) const;
    template <typename... Args>
    [[noreturn]] void throwItemErrorF(const char* format, const Args&... args) const {
        throwItemError(mySSPrintF(format, args...));
    }

    static const Class* GetStaticClass();
};

/// The typed form of _GetAs: null when the object is not a T.
template <typename T>
T* debug_cast_or_null(PersistentObject* object);

/// A persistent object with an atomic reference count; Release destroys it when the last holder lets go.
class PersistentSharedObj : public PersistentObject, public SharedObjBase {
public:
    /// Defined once, in this library: every virtual table of every library then holds the same address, which a call
    /// here that guesses the target compares against.
    virtual void Release() const;
};

/// The same with a count that only one thread touches.
class PersistentSharedObjST : public PersistentObject, public SharedObjBaseST {
public:
    virtual void Release() const {
        if (!DecRef())
            delete this;
    }
};

} // namespace kel
