// The tree item that holds values: one value of its values unit for every element of its domain unit. An item
// over the Void domain is a parameter. The item keeps the names of its units, its composition, its check mode and
// a lock count; the values live in the data object that it makes on first use and owns.
#pragma once

#include "core/platform/Memory.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"

#include <cstddef>
#include <memory>

namespace kel {

class ActorVisitor;
class CopyTreeContext;

/// Deletes a data object of its own allocation, and only ends the life of the one that shares its item's.
struct DataObjectDeleter {
    const AbstrDataObject* embedded = nullptr;
    void operator()(AbstrDataObject* object) const;
};

ValueComposition DetermineValueComposition(const char* text);
TokenID GetValueCompositionID(ValueComposition composition);
/// The script's word for a composition ("single", "poly", "arc") as the grammar reads it, which is case-sensitive:
/// the text of its token may have the spelling of a name that the program met first, such as a unit `Poly`.
const char* GetValueCompositionWord(ValueComposition composition);

class AbstrDataItem : public TreeItem {
public:
    static const Class* GetStaticClass();
    /// A nameless item without parent, holding a default data object of `cls` that is not bound to units yet;
    /// item and data object share one allocation.
    static AbstrDataItem* CreateWithDataObject(const DataItemClass* cls);
    /// Items come from the arena of model objects alone or with their data object behind them, in one block of a
    /// size that only the maker knows; so they are allocated and freed without a size.
    static void* operator new(std::size_t size) { return AllocateModelObject(size); }
    static void operator delete(void* p) { FreeModelObject(p); }

    /// The data object, made on first use from the units that the item names.
    const AbstrDataObject* GetDataObj() const { return m_DataObject ? m_DataObject.get() : MakeDataObj(); }
    AbstrDataObject* GetDataObj() { return m_DataObject ? m_DataObject.get() : MakeDataObj(); }
    /// The data object of the ultimate item: the one whose values this item uses.
    const AbstrDataObject* GetRefObj() const;
    /// The data object at the end of the chain of current referred items, without working anything out.
    const AbstrDataObject* GetCurrRefObj() const;
    const AbstrUnit* GetAbstrDomainUnit() const { return GetDataObj()->GetAbstrDomainUnit(); }
    const AbstrUnit* GetAbstrValuesUnit() const { return GetDataObj()->GetAbstrValuesUnit(); }
    AbstrValue* CreateAbstrValue() const;

    ValueComposition GetValueComposition() const;
    DataCheckMode GetRawCheckMode() const;
    DataCheckMode GetCheckMode() const;
    bool HasUndefinedValues() const { return (GetRawCheckMode() & DCM_CheckDefined) != 0; }
    bool HasVoidDomainGuarantee() const;
    /// Called by a domain unit whose range changed, for every item that uses it as domain.
    void AdaptDataToDomainChange();
    /// Values of the configuration itself (a data block that was written to, or values given through the exported
    /// functions) whose domain now counts otherwise, as when the domain got a rule that makes another range, are
    /// adapted to it as for a changed range; they stay what they are when the count is the one they have.
    void FitConfigDataToDomain() const;
    /// The elements that the values of the item's one tile hold now.
    SizeT HeldElements() const;

    TokenID GetDomainUnitName() const { return m_DomainUnitName; }
    TokenID GetValuesUnitName() const { return m_ValuesUnitName; }
    /// The names of the units as a written script gives them: the name that the script gave, while it still finds
    /// the unit that the item uses from where the item stands; else the unit's own name from there.
    TokenID GetDomainUnitScriptName() const;
    TokenID GetValuesUnitScriptName() const;
    void SetUnitNames(TokenID domainUnit, TokenID valuesUnit, ValueComposition composition) {
        m_DomainUnitName = domainUnit;
        m_ValuesUnitName = valuesUnit;
        Flags().SetValueComposition(composition);
    }
    /// SetUnitNames of an item that this thread has just made and no other thread can reach (no parent, no holder
    /// but the caller): the flags change without an atomic operation.
    void SetUnitNamesUnshared(TokenID domainUnit, TokenID valuesUnit, ValueComposition composition) {
        m_DomainUnitName = domainUnit;
        m_ValuesUnitName = valuesUnit;
        Flags().SetValueCompositionUnshared(composition);
    }
    /// Binds the item to unit objects: an existing data object is initialised anew, else one of `cls` is made.
    void AdoptDataObject(const DataItemClass* cls, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit);

    /// The lock count: 0 free, n > 0 read by n locks, -1 written, lower for nested write locks.
    std::int32_t GetLockCount() const { return m_DataLockCount; }

    // Overrides of the tree item.
    bool IsDataItem() const override { return true; }
    void XML_DumpData(OutStreamBase* out) const override;
    const Class* GetDynamicClass() const override;
    const Class* GetDynamicObjClass() const override;
    const Class* GetCurrentObjClass() const override;
    TokenID GetXmlClassID() const override;
    PersistentObject* _GetAs(const Class* c) override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    void StartInterest() const override;
    void StopInterest() const override;
    bool TryCleanupMemImpl() const override;
    /// Whether the item's own rule is a call that fills the item itself with sub-items, as a template instance
    /// does: the fill marks the item as present, but gives it no values of its own.
    bool IsFilledInPlace() const;
    bool IsTiled() const override;
    void Unify(const TreeItem* refItem, const char* leftRole, const char* rightRole) const override;
    SharedStr GetSignature() const override;
    /// The item's own description, else that of its values unit: an attribute of a described unit tells what its
    /// values are. Items of templates and calculation results keep to their own.
    SharedStr GetDescr() const override;
    bool _CheckResultType(const TreeItem* result) const override;
    /// Reads the values tile by tile from the holder's storage; an error fails the item at PrimaryData and passes on.
    bool DoReadItem(const TreeItem* storageHolder) override;
    /// Writes the prepared values to the holder's storage; an error fails the item at Commit and passes on.
    bool DoWriteItem(const TreeItem* storageHolder) const override;

protected:
    AbstrDataItem();
    ~AbstrDataItem() override;
    void ClearData() const override;
    void CopyProps(TreeItem* dest, const CopyTreeContext& context) const override;
    bool BindsToResultUnits(AbstrDataItem* target, const CopyTreeContext& context) const;

private:
    static PersistentObject* CreateNew();
    AbstrDataObject* MakeDataObj() const;
    const AbstrUnit* FindUnit(TokenID name, const char* role) const;
    TokenID UnitScriptName(TokenID given, const AbstrUnit* (AbstrDataObject::*unit)() const) const;
    DataCheckMode DetermineCheckMode() const;

    friend class DataReadLock;
    friend class DataWriteLock;
    friend class ItemReadRef;

    TokenID m_DomainUnitName = TokenID::GetUndefinedID();
    TokenID m_ValuesUnitName = TokenID::GetUndefinedID();
    mutable std::unique_ptr<AbstrDataObject, DataObjectDeleter> m_DataObject;
    mutable std::int32_t m_DataLockCount = 0;
};

} // namespace kel
