// Property definitions: the named, typed properties that the objects of a class carry.
#pragma once

#include "core/objects/Class.h"
#include "core/objects/ValueWrap.h"

#include <memory>
#include <type_traits>

namespace kel {

/// How a property is set from a configuration.
enum class set_mode : int { none = 0, construction = 1, obligated = 2, optional = 3 };
/// How a property is written: 0 and 1 never, 2 as an attribute except in script output, 3 always as an attribute,
/// 4 as a sub-element.
enum class xml_mode : int { none = 0, name = 1, signature = 2, attribute = 3, element = 4 };
/// A copy at a level carries the properties whose copy mode is at least that level.
enum class cpy_mode : int { none = 0, subexpr = 1, expr = 2, all = 3 };
/// What a change of the value does to the object.
enum class chg_mode : int { none = 0, eval = 1, invalidate = 2 };

/// The text of a mode value; a value outside the mode's table raises the "PropDef" error "Unknown <mode>".
TokenID GetModeText(set_mode mode);
TokenID GetModeText(xml_mode mode);
TokenID GetModeText(cpy_mode mode);
TokenID GetModeText(chg_mode mode);

/// One named property of the objects of an owner class, with the value class of its values. A definition links
/// itself into its owner's property list (in name order, without regard to case) when it is made, and unlinks
/// itself when it is destroyed.
class AbstrPropDef : public PersistentObject {
public:
    ~AbstrPropDef() override;
    AbstrPropDef(const AbstrPropDef&) = delete;
    AbstrPropDef& operator=(const AbstrPropDef&) = delete;

    TokenID GetID() const override { return m_Name; }
    const Class* GetDynamicClass() const override;

    /// Puts the object's value into a boxed value of the definition's value class.
    virtual void GetAbstrValue(const PersistentObject* object, AbstrValue* value) const = 0;
    /// Sets the object's value from a boxed value of the definition's value class.
    virtual void SetAbstrValue(PersistentObject* object, const AbstrValue* value) const = 0;
    /// Whether a writer dumps the property of this object at all.
    virtual bool HasNonDefaultValue(const PersistentObject* object) const;
    virtual SharedStr GetValueAsSharedStr(const PersistentObject* object) const = 0;
    virtual SharedStr GetRawValueAsSharedStr(const PersistentObject* object) const = 0;
    /// The text as a calculation rule reads it. For most properties that is the text above; a property whose value
    /// the object may get from its own calculation gives it as calculated, which prepares the object.
    virtual SharedStr GetPreparedValueAsSharedStr(const PersistentObject* object) const {
        return GetValueAsSharedStr(object);
    }
    virtual void SetValueAsCharArray(PersistentObject* object, const char* text) const = 0;
    /// Sets on `target` the raw value of `source`.
    virtual void CopyValue(const PersistentObject* source, PersistentObject* target) const = 0;
    virtual void RemoveValue(PersistentObject* object) const;

    const ValueClass* GetValueClass() const { return m_ValueClass; }
    /// The class whose objects carry the property.
    const Class* GetItemClass() const { return m_ItemClass; }
    set_mode GetSetMode() const { return set_mode(ModeField(0, 3)); }
    xml_mode GetXmlMode() const { return xml_mode(ModeField(3, 4)); }
    cpy_mode GetCpyMode() const { return cpy_mode(ModeField(7, 3)); }
    chg_mode GetChgMode() const { return chg_mode(ModeField(10, 3)); }
    /// A text value that begins with "=" is evaluated as an expression.
    bool IsExprProp() const { return m_Flags & c_IsExpr; }
    /// The text may name other objects, which are suppliers of the object.
    bool IsSupplierProp() const { return m_Flags & c_IsSupplier; }

    /// The following definition in the owner's property list, and in its copied-property list.
    AbstrPropDef* GetPrevPropDef() const { return m_Next; }
    AbstrPropDef* GetPrevCopyablePropDef() const { return m_NextCopied; }

    /// A new boxed value of the definition's value class, holding its default value.
    std::unique_ptr<AbstrValue> CreateValue() const;
    /// Raises "Value for property %s cannot be set" as an error of the object.
    [[noreturn]] void ThrowSetValueError(const PersistentObject* object) const;

    static const Class* GetStaticClass();

protected:
    /// `notCopied` keeps a definition with a copy mode off the owner's copied-property list.
    AbstrPropDef(const char* name, const Class* owner, const ValueClass* valueClass, set_mode setMode, xml_mode xmlMode,
                 cpy_mode cpyMode, chg_mode chgMode, bool notCopied, bool isExpr, bool isSupplier);

    /// The object as an object of the owner class; raises an error of the object when it is not one.
    const PersistentObject* CheckedObject(const PersistentObject* object) const;
    /// Checks that a boxed value is of the definition's value class.
    void CheckValueClass(const AbstrValue* value) const;

private:
    friend class Class;
    static constexpr UInt8 c_IsSupplier = 1;
    static constexpr UInt8 c_IsExpr = 2;

    /// A bit field of the mode word, read as a signed number.
    int ModeField(int shift, int bits) const {
        int value = int((m_Modes >> shift) & ((1u << bits) - 1));
        return value >= (1 << (bits - 1)) ? value - (1 << bits) : value;
    }

    TokenID m_Name;
    const ValueClass* m_ValueClass;
    const Class* m_ItemClass;
    UInt32 m_Modes;
    UInt8 m_Flags;
    AbstrPropDef* m_Next = nullptr;
    AbstrPropDef* m_NextCopied = nullptr;
};

namespace detail {
/// The boxed type of a property value type: a bool is boxed as Bool.
template <typename V>
struct prop_box {
    using type = V;
    static const V& ToBox(const V& v) { return v; }
    static const V& FromBox(const V& v) { return v; }
};
template <>
struct prop_box<bool> {
    using type = Bool;
    static Bool ToBox(bool v) { return Bool(v ? 1 : 0); }
    static bool FromBox(Bool v) { return v != Bool(0); }
};
/// Small values are passed by value, strings and other objects by reference.
template <typename V>
using prop_param_t = std::conditional_t<std::is_trivially_copyable_v<V> && sizeof(V) <= 8, V, const V&>;

/// Whether a raw value counts as set: a text that is not empty, a token other than token 0, true, not 0.
template <typename V>
bool IsNonDefault(const V& v) {
    if constexpr (std::is_same_v<V, SharedStr> || std::is_same_v<V, TokenID>)
        return !v.empty();
    else if constexpr (std::is_arithmetic_v<V>)
        return v != V(0);
    else
        return true;
}
} // namespace detail

/// A property of the objects of class O with values of type V. A concrete property supplies GetValue, and
/// GetRawValue and SetValue where they differ from the defaults.
template <typename O, typename V>
class PropDef : public AbstrPropDef {
public:
    using value_type = V;
    using box_type = ValueWrap<typename detail::prop_box<V>::type>;
    using param_type = detail::prop_param_t<V>;

    PropDef(const char* name, set_mode setMode, xml_mode xmlMode, cpy_mode cpyMode = cpy_mode::none,
            chg_mode chgMode = chg_mode::none, bool notCopied = false, bool isExpr = false, bool isSupplier = false)
        : AbstrPropDef(name, O::GetStaticClass(), box_type::GetStaticClass(), setMode, xmlMode, cpyMode, chgMode,
                       notCopied, isExpr, isSupplier) {}

    void GetAbstrValue(const PersistentObject* object, AbstrValue* value) const override {
        CheckValueClass(value);
        static_cast<box_type*>(value)->Set(Box::ToBox(GetValue(Owner(object))));
    }
    void SetAbstrValue(PersistentObject* object, const AbstrValue* value) const override {
        CheckValueClass(value);
        SetValue(Owner(object), Box::FromBox(static_cast<const box_type*>(value)->Get()));
    }
    bool HasNonDefaultValue(const PersistentObject* object) const override {
        return detail::IsNonDefault<V>(GetRawValue(Owner(object)));
    }
    SharedStr GetValueAsSharedStr(const PersistentObject* object) const override {
        return box_type(Box::ToBox(GetValue(Owner(object)))).AsString();
    }
    SharedStr GetRawValueAsSharedStr(const PersistentObject* object) const override {
        return box_type(Box::ToBox(GetRawValue(Owner(object)))).AsString();
    }
    void SetValueAsCharArray(PersistentObject* object, const char* text) const override {
        O* owner = Owner(object);
        box_type box;
        box.AssignFromCharPtr(text);
        SetValue(owner, Box::FromBox(box.Get()));
    }
    void CopyValue(const PersistentObject* source, PersistentObject* target) const override {
        SetValue(Owner(target), GetRawValue(Owner(source)));
    }

    virtual V GetValue(const O* object) const = 0;
    virtual V GetRawValue(const O* object) const { return GetValue(object); }
    virtual void SetValue(O* object, param_type) const { ThrowSetValueError(object); }

protected:
    using Box = detail::prop_box<V>;

    const O* Owner(const PersistentObject* object) const { return static_cast<const O*>(CheckedObject(object)); }
    O* Owner(PersistentObject* object) const { return const_cast<O*>(static_cast<const O*>(CheckedObject(object))); }
};

/// A property that cannot be set: every set raises "Value for property %s cannot be set".
template <typename O, typename V>
class ReadOnlyPropDef : public PropDef<O, V> {
public:
    using PropDef<O, V>::PropDef;
    void SetValue(O* object, typename PropDef<O, V>::param_type) const final { this->ThrowSetValueError(object); }
};

} // namespace kel
