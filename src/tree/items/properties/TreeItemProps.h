// The properties of tree items: one table of definitions over three kinds, stored values (held in the item),
// flags of the item, and values that the item works out.
#pragma once

#include "core/objects/PropDef.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/properties/StoredPropValues.h"

#include <memory>
#include <unordered_set>

namespace kel {

class TreeItem;

/// The modes of a definition, in the order set, xml, cpy, chg.
struct PropModes {
    set_mode set;
    xml_mode xml;
    cpy_mode cpy;
    chg_mode chg;
};

/// E: a text that begins with "=" is evaluated when looked up; S: the text names suppliers of the item; N: the
/// definition stays off its class's list of copied properties.
enum PropFlags : unsigned {
    PF_None = 0,
    PF_Expr = 1,
    PF_Supplier = 2,
    PF_NotCopied = 4,
};

/// A property whose values the items hold themselves (StoredPropValues). Setting a value checks the item's change
/// rights, holds a non-empty value or forgets it for an empty one, invalidates or re-evaluates the item as the
/// change mode says, and notifies NC_Changed.
template <typename O, typename V>
class StoredPropDef : public PropDef<O, V> {
public:
    using param_type = typename PropDef<O, V>::param_type;

    /// `runTime`: the definition is made and destroyed while items exist, so it keeps a list of its holders.
    StoredPropDef(const char* name, PropModes modes, unsigned flags, bool runTime = false);
    /// Takes its values back from every item that holds one.
    ~StoredPropDef() override;

    V GetValue(const O* item) const override;
    void SetValue(O* item, param_type value) const override;
    bool HasNonDefaultValue(const PersistentObject* object) const override;
    /// Forgets the item's value without the checks and effects of SetValue.
    void RemoveValue(PersistentObject* object) const override;

    /// The item's value, else the empty value.
    V GetStoredValue(const O* item) const;

private:
    std::unique_ptr<StoredPropHolders> m_Holders;
};

/// A Bool property that is a flag bit of the item; the setter does what setting it means (and checks rights).
class FlagPropDef : public PropDef<TreeItem, bool> {
public:
    using Setter = void (*)(const FlagPropDef& def, TreeItem* item, bool value);
    using Test = bool (*)(const TreeItem* item);

    FlagPropDef(const char* name, PropModes modes, std::uint32_t mask, Setter setter, Test nonDefault = nullptr);

    bool GetValue(const TreeItem* item) const override;
    void SetValue(TreeItem* item, bool value) const override;
    bool HasNonDefaultValue(const PersistentObject* object) const override;

private:
    std::uint32_t m_Mask;
    Setter m_Setter;
    Test m_NonDefault;
};

/// A property that the item works out; without a setter it is read-only and raises "Value for property %s cannot
/// be set". Optional: a raw reading (default: the reading), a test of non-default (default: a non-empty raw
/// value) and a copy (default: setting the raw value).
template <typename V>
class ComputedPropDef : public PropDef<TreeItem, V> {
public:
    using param_type = typename PropDef<TreeItem, V>::param_type;
    struct Ops {
        V (*get)(const TreeItem*);
        void (*set)(TreeItem*, param_type) = nullptr;
        V (*raw)(const TreeItem*) = nullptr;
        bool (*nonDefault)(const TreeItem*) = nullptr;
        void (*copy)(const TreeItem* source, TreeItem* target) = nullptr;
    };

    ComputedPropDef(const char* name, PropModes modes, unsigned flags, Ops ops);

    V GetValue(const TreeItem* item) const override { return m_Ops.get(item); }
    V GetRawValue(const TreeItem* item) const override { return m_Ops.raw ? m_Ops.raw(item) : m_Ops.get(item); }
    void SetValue(TreeItem* item, param_type value) const override;
    bool HasNonDefaultValue(const PersistentObject* object) const override;
    void CopyValue(const PersistentObject* source, PersistentObject* target) const override;
    bool IsReadOnly() const { return !m_Ops.set; }

private:
    Ops m_Ops;
};

extern template class StoredPropDef<TreeItem, SharedStr>;
extern template class StoredPropDef<TreeItem, TokenID>;
extern template class StoredPropDef<TreeItem, bool>;
extern template class ComputedPropDef<SharedStr>;
extern template class ComputedPropDef<TokenID>;
extern template class ComputedPropDef<bool>;
extern template class ComputedPropDef<UInt32>;

// The definitions that other parts of the system read and set; they point at their objects before any code runs.
extern PropDef<TreeItem, SharedStr>* const exprPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const descrPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const integrityCheckPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const explicitSupplPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const storageNamePropDefPtr;
extern PropDef<TreeItem, TokenID>* const storageTypePropDefPtr;
extern PropDef<TreeItem, bool>* const storageReadOnlyPropDefPtr;
extern PropDef<TreeItem, TokenID>* const syncModePropDefPtr;
extern PropDef<TreeItem, TokenID>* const dialogTypePropDefPtr;
extern PropDef<TreeItem, SharedStr>* const dialogDataPropDefPtr;
extern PropDef<TreeItem, TokenID>* const paramTypePropDefPtr;
extern PropDef<TreeItem, SharedStr>* const paramDataPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const viewActionPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const labelPropDefPtr;
extern PropDef<TreeItem, TokenID>* const configStorePropDefPtr;
extern PropDef<TreeItem, SharedStr>* const caseDirPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const sourceDescrPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const sqlStringPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const userNamePropDefPtr;
extern PropDef<TreeItem, SharedStr>* const passwordPropDefPtr;
extern PropDef<TreeItem, TokenID>* const tableTypeNamePropDefPtr;
extern PropDef<TreeItem, TokenID>* const cdfPropDefPtr;
extern PropDef<TreeItem, SharedStr>* const urlPropDefPtr;

/// The first non-empty value text of the property along the item and the items it refers to (cache items passed
/// over); a text of an E property that begins with "=" is evaluated in the context of the item that holds it.
SharedStr TreeItemPropertyValue(const TreeItem* item, const AbstrPropDef* def);
/// Whether the item, or an item reached the same way, has a non-default value of the property.
bool TreeItemHasPropertyValue(const TreeItem* item, const AbstrPropDef* def);

/// Switches the item's storage off or on as its DisableStorage property does, without the rights check of a property:
/// what it and the items below it read through it goes, and it is made again, and with remakeHolder so is the table
/// holder around it. True when the setting changed.
bool SwitchStorageOff(TreeItem* item, bool off, bool remakeHolder);

/// The evaluation of a property text that begins with "=": the calculation layer installs it (its
/// `EvaluatePossibleStringExpr`). Without one such a text is an error of the item.
using StringExprEvaluator = SharedStr (*)(const TreeItem* context, WeakStr text);
/// Installs the evaluator and answers the previous one.
StringExprEvaluator SetStringExprEvaluator(StringExprEvaluator evaluator);

} // namespace kel
