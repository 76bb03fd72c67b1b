/*
 * Keeps the type-independent state of a property definition and checks every object and boxed
 * value that the typed templates are about to cast. Construction packs four modes into one word
 * and links the definition into its owner class; destruction unlinks it, so the owner must outlive
 * it. The mode texts turn that word back into tokens. On top of this, a set of read-only
 * properties, made during static initialisation, lets objects report their class and definitions
 * report their own settings.
 */
#include "core/objects/PropDef.h"

#include "core/errors/KelException.h"

namespace kel {

namespace {

// The bound N is deduced from the table, so the check follows the table when a text is added.
template <std::size_t N>
TokenID ModeText(const TokenID (&texts)[N], int value, const char* unknown) {
    // Negative values do occur: a set mode of 4 fills its three-bit field as 100, which ModeField
    // reads back as -4.
    if (value < 0 || std::size_t(value) >= N)
        throwErrorD("PropDef", unknown);
    return texts[value];
}

// Shifts and widths must match the ModeField calls in the getters. Optional (3), attribute (3),
// expr (2) and invalidate (2) give 3 + 24 + 256 + 2048 = 2331. Fields are read as signed, so the
// XML mode needs four bits: in three, element (4) would come back as -4.
UInt32 PackModes(set_mode setMode, xml_mode xmlMode, cpy_mode cpyMode, chg_mode chgMode) {
    return (UInt32(setMode) & 0x7) | (UInt32(xmlMode) & 0xF) << 3 | (UInt32(cpyMode) & 0x7) << 7 |
           (UInt32(chgMode) & 0x7) << 10;
}

} // namespace

// The texts stand in enumerator order, since the mode value is the index: 2 gives "obligated".
TokenID GetModeText(set_mode mode) {
    static const TokenID texts[] = {TokenID("none"), TokenID("construction"), TokenID("obligated"),
                                    TokenID("optional")};
    return ModeText(texts, int(mode), "Unknown set_mode");
}

TokenID GetModeText(xml_mode mode) {
    static const TokenID texts[] = {TokenID("none"), TokenID("name"), TokenID("signature"), TokenID("attribute"),
                                    TokenID("element")};
    return ModeText(texts, int(mode), "Unknown xml_mode");
}

TokenID GetModeText(cpy_mode mode) {
    static const TokenID texts[] = {TokenID("none"), TokenID("subexpr"), TokenID("expr"), TokenID("all")};
    return ModeText(texts, int(mode), "Unknown cpy_mode");
}

TokenID GetModeText(chg_mode mode) {
    static const TokenID texts[] = {TokenID("none"), TokenID("eval"), TokenID("invalidate")};
    return ModeText(texts, int(mode), "Unknown chg_mode");
}

AbstrPropDef::AbstrPropDef(const char* name, const Class* owner, const ValueClass* valueClass, set_mode setMode,
                           xml_mode xmlMode, cpy_mode cpyMode, chg_mode chgMode, bool notCopied, bool isExpr,
                           bool isSupplier)
    : m_Name(name && *name ? TokenID(name) : TokenID()), m_ValueClass(valueClass), m_ItemClass(owner),
      m_Modes(PackModes(setMode, xmlMode, cpyMode, chgMode)),
      m_Flags(UInt8((isExpr ? c_IsExpr : 0) | (isSupplier ? c_IsSupplier : 0))) {
    KEL_PRECONDITION(owner);
    // Linking comes last because the list is ordered by name and the copy mode is read back from
    // the packed word; both must be set by then.
    owner->AddPropDef(this, GetCpyMode() > cpy_mode::none && !notCopied);
}

AbstrPropDef::~AbstrPropDef() {
    m_ItemClass->RemovePropDef(this);
}

const Class* AbstrPropDef::GetDynamicClass() const {
    return GetStaticClass();
}

// Without a typed raw value to test, the property counts as set; PropDef overrides this with a
// real test.
bool AbstrPropDef::HasNonDefaultValue(const PersistentObject*) const {
    return true;
}

void AbstrPropDef::RemoveValue(PersistentObject*) const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "RemoveValue");
}

// The constructor accepts a null value class, so the check belongs here.
std::unique_ptr<AbstrValue> AbstrPropDef::CreateValue() const {
    KEL_PRECONDITION(m_ValueClass);
    return m_ValueClass->CreateValue();
}

void AbstrPropDef::ThrowSetValueError(const PersistentObject* object) const {
    if (!object)
        KelException::throwMsgF("Value for property %s cannot be set", GetName());
    object->throwItemErrorF("Value for property %s cannot be set", GetName());
}

// PropDef::Owner casts statically on the strength of this test; objects of derived classes pass
// it.
const PersistentObject* AbstrPropDef::CheckedObject(const PersistentObject* object) const {
    KEL_PRECONDITION(object);
    if (!object->IsKindOf(m_ItemClass))
        object->throwItemErrorF("Property %s belongs to objects of class %s", GetName(), m_ItemClass->GetName());
    return object;
}

// Comparing addresses is enough because each value class is a singleton; the typed code then casts
// the box without a further test.
void AbstrPropDef::CheckValueClass(const AbstrValue* value) const {
    KEL_PRECONDITION(value);
    KEL_CHECK(GetValueClass() == value->GetValueClass());
}

const Class* AbstrPropDef::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("AbstrPropDef"));
    return &cls;
}

namespace {

// The properties that describe the object model itself.

class ClassProp : public ReadOnlyPropDef<PersistentObject, TokenID> {
public:
    ClassProp() : ReadOnlyPropDef("Class", set_mode::none, xml_mode::attribute) {}
    TokenID GetValue(const PersistentObject* object) const override { return object->GetClsID(); }
};

// Mode "name" keeps this out of the written attributes; the element's tag already shows the same
// token.
class XmlClassProp : public ReadOnlyPropDef<PersistentObject, TokenID> {
public:
    XmlClassProp() : ReadOnlyPropDef("XmlClass", set_mode::construction, xml_mode::name) {}
    TokenID GetValue(const PersistentObject* object) const override { return object->GetXmlClassID(); }
};

/// A read-only property of property definitions, made with "construction" and written as an attribute.
class PropDefProp : public ReadOnlyPropDef<AbstrPropDef, TokenID> {
public:
    explicit PropDefProp(const char* name) : ReadOnlyPropDef(name, set_mode::construction, xml_mode::attribute) {}
};

class ItemClassProp : public PropDefProp {
public:
    ItemClassProp() : PropDefProp("ItemClass") {}
    TokenID GetValue(const AbstrPropDef* def) const override { return def->GetItemClass()->GetID(); }
};

class ValueClassProp : public PropDefProp {
public:
    ValueClassProp() : PropDefProp("ValueClass") {}
    TokenID GetValue(const AbstrPropDef* def) const override {
        return def->GetValueClass() ? def->GetValueClass()->GetID() : TokenID();
    }
};

class SetModeProp : public PropDefProp {
public:
    SetModeProp() : PropDefProp("SetMode") {}
    TokenID GetValue(const AbstrPropDef* def) const override { return GetModeText(def->GetSetMode()); }
};

class XmlModeProp : public PropDefProp {
public:
    XmlModeProp() : PropDefProp("XmlMode") {}
    TokenID GetValue(const AbstrPropDef* def) const override { return GetModeText(def->GetXmlMode()); }
};

class CpyModeProp : public PropDefProp {
public:
    CpyModeProp() : PropDefProp("CpyMode") {}
    TokenID GetValue(const AbstrPropDef* def) const override { return GetModeText(def->GetCpyMode()); }
};

class ChgModeProp : public PropDefProp {
public:
    ChgModeProp() : PropDefProp("ChgMode") {}
    TokenID GetValue(const AbstrPropDef* def) const override { return GetModeText(def->GetChgMode()); }
};

// Each of these constructors obtains its owner class first, so the static AbstrPropDef class is
// complete before its definitions and is destroyed after they have unlinked themselves.
bool CreateObjectModelPropDefs() {
    static const ClassProp classProp;
    static const XmlClassProp xmlClassProp;
    static const ItemClassProp itemClassProp;
    static const ValueClassProp valueClassProp;
    static const SetModeProp setModeProp;
    static const XmlModeProp xmlModeProp;
    static const CpyModeProp cpyModeProp;
    static const ChgModeProp chgModeProp;
    return true;
}

// Initialising this constant is what makes the definitions at load time.
[[maybe_unused]] const bool s_ObjectModelPropDefsCreated = CreateObjectModelPropDefs();

} // namespace

} // namespace kel
