// Binds the property walks to the object model's property definitions.
#include "core/markup/PropDump.h"

#include "core/errors/KelException.h"

#if __has_include("core/objects/PropDef.h")
#include "core/objects/PropDef.h"
#define KEL_HAS_PROPDEFS 1
#endif

namespace kel {

namespace {

#ifdef KEL_HAS_PROPDEFS

struct ObjectModelAccess {
    using Def = AbstrPropDef;
    static const Def* First(const Class* cls) { return cls->GetLastPropDef(); }
    static const Def* Next(const Def* def) { return def->GetPrevPropDef(); }
    static int SetMode(const Def* def) { return static_cast<int>(def->GetSetMode()); }
    static int XmlMode(const Def* def) { return static_cast<int>(def->GetXmlMode()); }
    static const char* Name(const Def* def) { return def->GetName(); }
    static const char* OwnerName(const Def* def) { return def->GetItemClass()->GetName(); }
    static const char* ValueClassName(const Def* def) { return def->GetValueClass()->GetName(); }
    static bool HasNonDefaultValue(const Def* def, const PersistentObject* obj) { return def->HasNonDefaultValue(obj); }
    static SharedStr RawValue(const Def* def, const PersistentObject* obj) { return def->GetRawValueAsSharedStr(obj); }
    static const Def* Cast(const AbstrPropDef* def) { return def; }
};

#else

// Until the object model defines property definitions, no class can have any: every list is empty.
struct ObjectModelAccess {
    struct Def {};
    static const Def* First(const Class* cls) {
        KEL_CHECK(cls->GetLastPropDef() == nullptr);
        return nullptr;
    }
    static const Def* Next(const Def*) { return nullptr; }
    static int SetMode(const Def*) { return 0; }
    static int XmlMode(const Def*) { return 0; }
    static const char* Name(const Def*) { return ""; }
    static const char* OwnerName(const Def*) { return ""; }
    static const char* ValueClassName(const Def*) { return ""; }
    static bool HasNonDefaultValue(const Def*, const PersistentObject*) { return false; }
    static SharedStr RawValue(const Def*, const PersistentObject*) { return SharedStr(); }
    [[noreturn]] static const Def* Cast(const AbstrPropDef*) {
        throwIllegalAbstract(__FILE__, __LINE__, "XML_ReportPropDef");
    }
};

#endif

} // namespace

void OutStreamBase::DumpPropList(const PersistentObject* obj, const Class* cls) {
    KEL_PRECONDITION(obj && cls);
    prop_dump::DumpPropList<ObjectModelAccess>(*this, obj, cls);
}

void OutStreamBase::DumpPropList(const PersistentObject* obj) {
    KEL_PRECONDITION(obj);
    DumpPropList(obj, obj->GetDynamicClass());
}

void OutStreamBase::DumpSubTags(const PersistentObject* obj, const Class* cls) {
    KEL_PRECONDITION(obj && cls);
    prop_dump::DumpSubTags<ObjectModelAccess>(*this, obj, cls);
}

void OutStreamBase::DumpSubTags(const PersistentObject* obj) {
    KEL_PRECONDITION(obj);
    DumpSubTags(obj, obj->GetDynamicClass());
}

void XML_ReportPropDef(OutStreamBase& out, const AbstrPropDef* def) {
    KEL_PRECONDITION(def);
    prop_dump::ReportPropDef<ObjectModelAccess>(out, ObjectModelAccess::Cast(def));
}

void XML_ReportSchema(OutStreamBase& out, const Class* cls, bool recursive) {
    KEL_PRECONDITION(cls);
    prop_dump::ReportSchema<ObjectModelAccess>(out, cls, recursive);
}

} // namespace kel
