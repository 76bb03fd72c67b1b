// The abstract unit: the tree item that declares a value domain, with what all typed units share and the virtual
// operations through which each Unit<T> answers for its range, count and tiles.
#pragma once

#include "core/objects/SharedPtr.h"
#include "tree/items/TreeItem.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitRange.h"

#include <memory>
#include <vector>

namespace kel {

class AbstrValue;
class ValueClass;
class ActorVisitor;
class InpStreamBuff;
class OutStreamBuff;
class UnitMetric;
class UnitProjection;
class UnitProcessor;

/// Whether another unit may stand for this one: the bits that relax or sharpen the test.
enum UnifyMode : UInt32 {
    UM_None = 0,
    UM_AllowDefaultThis = 1,   ///< this unit passes when it is its class's default unit
    UM_AllowDefaultOther = 2,  ///< the other unit passes when it is its class's default unit
    UM_SkipValueTypeCheck = 4, ///< values units need not be of one class
    UM_Throw = 8,              ///< a failure is raised instead of returned
    UM_AllowVoidThis = 0x10,   ///< a Void unit takes a domain of any class
    UM_AllowVoidOther = 0x20,  ///< a Void domain may stand for a unit of any class
};
constexpr UnifyMode operator|(UnifyMode a, UnifyMode b) {
    return UnifyMode(UInt32(a) | UInt32(b));
}

/// What units ask of the data items that register with them. Data items live in a later layer of the tree,
/// which fills these in when it is loaded; until then units have no label attributes and adapt nothing.
struct DataItemServices {
    /// The domain unit of the item's data when the item is a data item, else null.
    const AbstrUnit* (*domainUnitOf)(const TreeItem* item) = nullptr;
    /// The text of element `index` of a data item, its data prepared and read-locked for the read.
    SharedStr (*valueTextAt)(const TreeItem* item, SizeT index) = nullptr;
    /// Brings a data item's data in line with its changed domain unit; a failure is the item's.
    void (*adaptToNewDomain)(const TreeItem* item) = nullptr;
};
void SetDataItemServices(const DataItemServices& services);
const DataItemServices& GetDataItemServices();

class AbstrUnit : public TreeItem {
public:
    ~AbstrUnit() override;

    static const Class* GetStaticClass();
    // Asked many times per calculation step by frames and operators, so answered here without a call out.
    const UnitClass* GetUnitClass() const { return static_cast<const UnitClass*>(GetDynamicClass()); }
    const ValueClass* GetValueType() const { return GetUnitClass()->GetValueType(); }
    /// The value type for 0, the sequence type of polygons and arcs of it for 1 and 2.
    const ValueClass* GetValueType(ValueComposition composition) const;
    bool IsDefaultUnit() const;
    /// Whether the unit lives as long as the process: a value type's default unit, which its class keeps also
    /// after it let go of it (UnitClass::DropDefault). Set before anyone else can reach the unit, and never
    /// cleared, so that the data objects that hold such a unit may take no count of it.
    bool IsLifelong() const { return m_Lifelong; }

    // ---- Data items that use this unit: as values unit (in) and as domain unit (out)
    SizeT GetNrDataItemsIn() const;
    const TreeItem* GetDataItemIn(SizeT i) const;
    SizeT GetNrDataItemsOut() const;
    const TreeItem* GetDataItemOut(SizeT i) const;
    /// Lists the item and answers its slot, which the caller keeps and gives back to take the item off the list: a
    /// unit may hold tens of thousands of calculated items, and the slot finds one without a search.
    SizeT AddDataItemIn(const TreeItem* item) const;
    /// Takes the item off the list; nothing happens when `slot` does not hold it.
    void RemoveDataItemIn(const TreeItem* item, SizeT slot) const;
    SizeT AddDataItemOut(const TreeItem* item) const;
    void RemoveDataItemOut(const TreeItem* item, SizeT slot) const;
    /// Lets every data item over this domain adapt to its changed range, from the last registered to the first.
    void OnDomainChange() const;

    // ---- Format, metric and projection as text
    void SetFormat(TokenID format);
    TokenID GetFormat() const;
    SharedStr GetMetricStr() const;
    SharedStr GetProjectionStr() const;
    /// " [metric]", or the metric text as it is when it is empty or "%".
    SharedStr GetFormattedMetricStr() const;
    /// The metric text followed by the projection text, as unification messages name a unit.
    SharedStr GetMetricAndProjectionStr() const;
    void DuplFrom(const AbstrUnit* other);

    // ---- Labels
    /// The "Label" or "LabelText" data item over this unit, here or along the referred items; null when none.
    const TreeItem* GetLabelAttr() const;
    /// The label of an element; the empty text without a label attribute.
    SharedStr GetLabelAtIndex(SizeT index) const;
    /// What stands for a missing value: the "MissingValueLabel" parameter here or along the referred items, else
    /// "null".
    SharedStr GetMissingValueLabel() const;
    ActorVisitState VisitLabelAttr(ActorVisitor& visitor) const;

    // ---- Counts and tiles
    void ValidateCount(UInt64 n) const;
    /// Turns -1 into 0 for an untiled unit; refuses -1 for a tiled one.
    void CheckTileId(UInt32& tile) const;
    IRect GetRangeAsIRect(UInt32 tile = c_AllTiles) const;
    DRect GetRangeAsDRect() const;
    void SetRangeAsIRect(const IRect& range);
    void SetRangeAsDRect(const DRect& range);
    /// The range in its binary form, as the calculation cache keeps it.
    void StoreRangeBytes(std::vector<char>& bytes) const;
    void LoadRangeBytes(const std::vector<char>& bytes);

    /// The projection of a unit seen as the base unit of another projection; null for what is no unit. Hand it
    /// to UnitProjection's chain operations.
    static const UnitProjection* ProjectionOfBaseUnit(const PersistentSharedObj* base);

    // ---- Unification
    bool UnifyDomain(const AbstrUnit* other, UnifyMode mode, SharedStr* text = nullptr) const;
    bool UnifyValues(const AbstrUnit* other, UnifyMode mode, SharedStr* text = nullptr) const;

    // ---- Tree-item operations
    bool IsUnit() const override { return true; }
    const char* GetDefaultUnitValueClassName() const override;
    /// The value type's name for the default unit, so that scripts write UInt32 or DPoint.
    TokenID GetScriptName(const TreeItem* context) const override;
    /// "unit<" value type ">".
    SharedStr GetSignature() const override;
    void CopyProps(TreeItem* target, const CopyTreeContext& context) const override;
    /// Reads the range from the holder's storage (AbstrUnitStorage.cpp); a configured range is kept as it is.
    bool DoReadItem(const TreeItem* storageHolder) override;
    /// Calculates the unit and hands its range to the holder's storage.
    bool DoWriteItem(const TreeItem* storageHolder) const override;

    // ---- What each typed unit answers
    virtual const UnitProjection* GetProjection() const { return nullptr; }
    virtual const UnitMetric* GetMetric() const { return nullptr; }
    virtual UInt32 GetNrDims() const = 0;
    virtual void SetMaxRange();
    /// Gives the unit the range of a unit that was declared without one and has not been read: the range that a
    /// storage gave it goes when no storage gives it any more.
    virtual void ForgetRange();
    virtual bool IsRanged() const { return false; }
    virtual bool IsIndexable() const { return false; }
    /// The tile of an element; the index becomes the index within that tile. c_NoPosition when no tile has it.
    virtual UInt32 GetTileID(SizeT& index) const;
    virtual UInt32 GetNrTiles() const { return 1; }
    /// The number of elements of one tile.
    virtual SizeT GetTileCount(UInt32 tile) const;
    virtual IRect GetTileSizeAsIRect(UInt32 tile) const;
    virtual SizeT GetTileFirstIndex(UInt32 tile) const;
    virtual void MakeTiledUnitFromSize(SizeT count, SizeT maxTileSize);
    virtual SizeT GetDimSize(UInt32 dimension) const;
    /// The elements of one tile, or of all for -1; the undefined count, or an error, for a unit without range.
    virtual SizeT GetCount(bool throwIfUndefined = true, UInt32 tile = c_AllTiles) const;
    /// The count of all elements, raising when it is undefined as GetCount does, and the number of tiles, after
    /// one preparation of the range: what a writer of data on this domain asks.
    struct Shape {
        SizeT count = 0;
        UInt32 nrTiles = 1;
    };
    virtual Shape GetShape() const;
    virtual std::unique_ptr<AbstrValue> CreateAbstrValueAtIndex(SizeT index) const;
    virtual SizeT GetIndexForAbstrValue(const AbstrValue& value) const;
    virtual void LoadRange(InpStreamBuff* inp);
    virtual void StoreRange(OutStreamBuff* out) const;
    virtual void SetCount(SizeT n);
    virtual void Split(UInt32 tile, SizeT n);
    virtual void Merge(UInt32 tile, SizeT n);
    virtual void SetRangeAsFloat64(Float64 lower, Float64 upper);
    virtual void GetRangeAsFloat64(Float64* lower, Float64* upper) const;
    virtual void GetRangeAsIPoint(Int32* lowerRow, Int32* lowerCol, Int32* upperRow, Int32* upperCol,
                                  UInt32 tile = c_AllTiles) const;
    virtual void SetRangeAsIPoint(Int32 lowerRow, Int32 lowerCol, Int32 upperRow, Int32 upperCol);
    virtual void GetRangeAsDPoint(Float64* lowerRow, Float64* lowerCol, Float64* upperRow, Float64* upperCol) const;
    virtual void SetRangeAsDPoint(Float64 lowerRow, Float64 lowerCol, Float64 upperRow, Float64 upperCol);
    virtual SharedStr GetRangeAsStr() const;
    virtual void AcceptUnitProcessor(const UnitProcessor& processor) const = 0;
    virtual void SetMetric(const UnitMetric* metric);
    virtual void SetProjection(const UnitProjection* projection);

    // ---- The few tree-item services that the typed units build on
    /// Whether the unit's range is there (the tree item's data-in-memory flag).
    bool IsRangePresent() const;
    void MarkRangePresent() const;
    /// Brings the unit's range up to date (data preparation for reading); a failure propagates.
    void PrepareRange() const;
    /// The item whose data this unit uses, itself when it refers to none. Inline: the count and tiles of a domain
    /// are asked several times for every calculated tile, and most units refer to nothing.
    const TreeItem* UltimateItem() const {
        const TreeItem* item = this;
        while (const TreeItem* referred = item->GetReferredItem())
            item = referred;
        return item;
    }
    /// The item this unit refers to, or null.
    const TreeItem* ReferredItem() const;
    /// Whether the range was given by the configuration (or a caller that speaks for it), and marking it so.
    bool HasConfiguredRange() const;
    void MarkConfiguredRange();
    /// A rule given to a unit with a configured range calculates the range from then on; the declared range is
    /// kept aside, and comes back as the configured range when the rule is taken away again, as the unit was
    /// declared. A range configured anew in the meantime replaces it.
    void SetAsideConfiguredRange();
    void RestoreConfiguredRange();
    /// Stamps the unit with the change time stamp in force.
    void StampChange() const;
    [[noreturn]] void throwIllegal(const char* method) const;

protected:
    AbstrUnit();

private:
    struct Registry {
        std::vector<const TreeItem*> m_Items; ///< in order of registration; a removed item leaves a null slot
        SizeT m_NrListed = 0;
        /// One past the item's position, so that no slot that is handed out tests false.
        SizeT Add(const TreeItem* item);
        void Remove(const TreeItem* item, SizeT slot);
    };
    struct Registries {
        std::unique_ptr<Registry> m_In, m_Out;
    };
    static SizeT CountOf(const std::unique_ptr<Registry>& registry);
    static const TreeItem* EntryOf(const std::unique_ptr<Registry>& registry, SizeT i);

    friend class UnitClass;

    mutable std::unique_ptr<Registries> m_Registries;
    TokenID m_Format;
    std::vector<char> m_DeclaredRange; ///< the configured range set aside for a rule; empty when there is none
    bool m_Lifelong = false;
};

} // namespace kel
