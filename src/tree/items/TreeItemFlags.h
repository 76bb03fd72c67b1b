// The flag word of a tree item, beside the flag word of its actor base.
#pragma once

#include "core/actors/Actor.h"
#include "core/platform/Atomic.h"

#include <cstdint>

namespace kel {

/// Bits of a tree item's own flag word. Other libraries test them directly, so their positions are part of the
/// interface between libraries. Bit 0x1 and the three highest bits are never set.
enum TreeItemStatusFlags : std::uint32_t {
    TSF_AutoDeleteDisabled = 0x2,     ///< the item holds itself: it stays in the tree without other users
    TSF_DataInMem = 0x4,              ///< the data (or a unit's range) is present
    TSF_Reading = 0x8,                ///< a read from storage runs or failed
    TSF_KeepData = 0x10,              ///< keep the data in memory; inherited
    TSF_FreeData = 0x20,              ///< release the data after use; inherited
    TSF_StoreData = 0x40,             ///< write calculated data to storage; inherited
    TSF_StorageDisabled = 0x80,       ///< no storage manager is made or used
    TSF_IsHidden = 0x100,             ///< hidden by its own property
    TSF_InHidden = 0x200,             ///< hidden, or below a hidden item
    TSF_IsTemplate = 0x400,           ///< a template; never cleared
    TSF_InTemplate = 0x800,           ///< a template or inside one; never cleared
    TSF_IsEndogenous = 0x1000,        ///< made by a calculation, not declared
    TSF_IsCacheItem = 0x2000,         ///< the hidden holder of a calculation result
    TSF_CalcSetByParent = 0x4000,     ///< the calculator comes from the parent (a copy)
    TSF_CacheSourceNamed = 0x8000,    ///< a parentless cache item carries the name of the item that refers to it
    TSF_RangeInCache = 0x10000,       ///< a unit's range lives in the calculation cache
    TSF_SortByName = 0x20000,         ///< sub-items stay in name order
    TSF_SubItemsUnsorted = 0x40000,   ///< the sub-items must be sorted again before use
    TSF_HasStoredProps = 0x80000,     ///< the item holds a value of at least one stored property
    TSF_MappedToDC = 0x100000,        ///< the data (or range) is bound to a data controller
    TSF_HasConfigData = 0x200000,     ///< the primary data or range is given in the configuration
    TSF_FormatSet = 0x400000,         ///< a unit's format is set (units only; shares the bit with the check mode)
    TSF_DataCheckMode = 0xC00000,     ///< data items: the two bits of the data check mode
    TSF_DataCheckKnown = 0x1000000,   ///< data items: the data check mode is known
    TSF_ValueComposition = 0x6000000, ///< data items: the two bits of the value composition
    TSF_DsAllocated = 0x8000000,      ///< the data store of the item's data is allocated
    TSF_IsDcResult = 0x10000000,      ///< carries the result of a function data controller

    TSF_InheritedAtCreation = TSF_InHidden | TSF_InTemplate | TSF_IsCacheItem,
    TSF_HasData = TSF_DataInMem | TSF_DsAllocated,
};

constexpr unsigned TSF_DataCheckModeShift = 22;
constexpr unsigned TSF_ValueCompositionShift = 25;

/// Bits of the actor flag word that tree items use.
enum TreeItemActorFlags : std::uint32_t {
    ASF_DataReadableKnown = 0x2000, ///< IsDataReadable is worked out and kept in ASF_DataReadable
    ASF_DataReadable = 0x4000,
    ASF_MakingCalculator = 0x8000, ///< the calculator is being made: recursion guard
    ASF_TakesOverProps = 0x10000,  ///< the item takes over the stored values of the item it refers to
    ASF_StorageMade = 0x20000,     ///< added by its holder's storage for what it holds, not declared
    /// The item's first interest is being started: it holds nothing yet of what that interest takes.
    ASF_StartingInterest = 0x40000,
    /// The item was invalidated while its first interest was being started: what the start took may be gone.
    ASF_InvalidatedWhileStarting = 0x80000,
};

/// What a data item's values were found to hold: bit 1 undefined values, bit 2 values out of range.
enum DataCheckMode : std::uint32_t {
    DCM_None = 0,
    DCM_CheckDefined = 1,
    DCM_CheckRange = 2,
    DCM_CheckBoth = 3,
};

/// The shape of a data item's elements: one value, a polygon, an arc, or something else.
enum ValueComposition : std::uint32_t {
    VC_Single = 0,
    VC_Polygon = 1,
    VC_Sequence = 2,
    VC_Unknown = 3,
};

/// A tree item's flag word. Each change is one atomic operation, so the two fields never interleave.
class treeitem_flag_set : public flag_set {
public:
    ValueComposition GetValueComposition() const {
        return ValueComposition(GetBits(TSF_ValueComposition) >> TSF_ValueCompositionShift);
    }
    void SetValueComposition(ValueComposition vc) {
        SetBits(TSF_ValueComposition, (std::uint32_t(vc) << TSF_ValueCompositionShift) & TSF_ValueComposition);
    }
    /// SetValueComposition of a word that no other thread can reach yet, such as the flags of an item that this
    /// thread is making: a plain read and store of the word, with no atomic operation; the other bits are kept.
    void SetValueCompositionUnshared(ValueComposition vc) {
        std::uint32_t bits = (GetBits(~0u) & ~std::uint32_t(TSF_ValueComposition)) |
                             ((std::uint32_t(vc) << TSF_ValueCompositionShift) & TSF_ValueComposition);
        flag_set::operator=(flag_set(bits));
    }
    /// Set(mask) of a word that no other thread can reach yet: a plain read and store of the word.
    void SetUnshared(std::uint32_t mask) { flag_set::operator=(flag_set(GetBits(~0u) | mask)); }
    bool IsDataCheckModeKnown() const { return Get(TSF_DataCheckKnown); }
    DataCheckMode GetDataCheckMode() const {
        return DataCheckMode(GetBits(TSF_DataCheckMode) >> TSF_DataCheckModeShift);
    }
    /// Stores the mode and marks it known.
    void SetDataCheckMode(DataCheckMode mode) {
        std::uint32_t bits = ((std::uint32_t(mode) & 3) | 4) << TSF_DataCheckModeShift;
        SetBits(TSF_DataCheckMode | TSF_DataCheckKnown, bits);
    }
};

} // namespace kel
