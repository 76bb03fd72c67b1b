#include "operators/element/ElementFrame.h"

#include "core/objects/ValueClass.h"
#include "core/platform/Settings.h"
#include "core/values/WholeWriteScope.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/operators/ConsumableArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <vector>

namespace kel {

namespace {

constexpr std::size_t max_element_args = 3;

/// The domain of the first argument that is not one value, the others' unified with it (a failure raises); the
/// last argument's when all are one value. Marks the one values in the flags.
const AbstrUnit* ChooseDomain(const ArgSeqType& args, ElementArgFlags& flags) {
    const AbstrUnit* domain = nullptr;
    for (std::uint32_t i = 0; i < args.size(); ++i) {
        const AbstrUnit* argDomain = ArgDataItem(args, i)->GetAbstrDomainUnit();
        if (IsVoidUnit(argDomain)) {
            flags |= OneValueFlag(i);
            continue;
        }
        if (!domain)
            domain = argDomain;
        else
            domain->UnifyDomain(argDomain, UM_Throw);
    }
    return domain ? domain : ArgDataItem(args, args.size() - 1)->GetAbstrDomainUnit();
}

/// A run of elements of one tile that one thread computes.
struct ElementBlock {
    tile_id t;
    SizeT first;
    SizeT count;
};

/// The blocks of every tile, each tile cut into blocks of at most blockSize elements (an empty tile is one empty
/// block); empty when multi-threading is off or no tile is larger than a block, so the tiles are the work items.
std::vector<ElementBlock> CutIntoBlocks(const AbstrUnit* domain, tile_id n, SizeT blockSize) {
    std::vector<ElementBlock> blocks;
    if (!blockSize || !IsMultiThreaded())
        return blocks;
    bool cut = false;
    for (tile_id t = 0; t < n && !cut; ++t)
        cut = domain->GetTileCount(t) > blockSize;
    if (!cut)
        return blocks;
    for (tile_id t = 0; t < n; ++t) {
        const SizeT count = domain->GetTileCount(t);
        SizeT first = 0;
        do {
            blocks.push_back({t, first, std::min(blockSize, count - first)});
            first += blockSize;
        } while (first < count);
    }
    return blocks;
}

/// The write lock on the result. Every tile is computed whole, so fresh storage of values of a fixed size need not
/// be cleared first; texts and sequences are built up and keep their cleared start.
DataWriteLock LockResult(AbstrDataItem* resultItem) {
    const ValueClass* type = resultItem->GetAbstrValuesUnit()->GetValueType(resultItem->GetValueComposition());
    WholeWriteScope wholeWrite(type->GetSize() != UInt32(-1));
    return DataWriteLock(resultItem, DwlType::CalcResult, nullptr, false);
}

/// Whether the values of an argument lie in a temporary file of the cache, which goes with them.
bool InTemporaryFile(const AbstrDataItem* arg) {
    return arg->GetTSF(TSF_DsAllocated) && DataStoreManager::Curr() && DataStoreManager::IsTemporary(arg);
}

/// The arguments whose values go tile by tile, once the result's tile is made of them: results of a tiled domain
/// that only this call reads (ConsumableArgs), once each among the arguments, values of a fixed size on the heap or
/// in temporary files of an item of their own, which no one else holds locked or asked to be kept.
std::array<bool, max_element_args> ChooseConsumed(const ArgSeqType& args, ElementArgFlags flags, tile_id nrTiles) {
    std::array<bool, max_element_args> consumed{};
    if (nrTiles <= 1 || !ConsumableArgs::Take(args.AsSpan(), std::span<bool>(consumed.data(), args.size())))
        return {};
    for (std::uint32_t i = 0; i < args.size(); ++i) {
        if (!consumed[i])
            continue;
        const AbstrDataItem* arg = ArgDataItem(args, i);
        const ValueClass* type = arg->GetAbstrValuesUnit()->GetValueType(arg->GetValueComposition());
        const bool once = std::count(args.begin(), args.end(), args[i]) == 1;
        consumed[i] = once && !(flags & OneValueFlag(i)) && type->GetSize() != UInt32(-1) &&
                      arg->GetCurrUltimateItem() == arg && arg->GetLockCount() == 1 &&
                      !arg->GetTSF(TSF_KeepData | TSF_MappedToDC | TSF_HasConfigData) &&
                      (!arg->GetTSF(TSF_DsAllocated) || InTemporaryFile(arg));
    }
    return consumed;
}

/// The arguments' read locks, made in their places, and their data objects. The locks go one by one, the last
/// first, as the array's elements are destroyed.
class ArgumentReads {
public:
    explicit ArgumentReads(const ArgSeqType& args) : m_Count(std::uint32_t(args.size())) {
        for (std::uint32_t i = 0; i < m_Count; ++i) {
            const AbstrDataItem* arg = ArgDataItem(args, i);
            m_Locks[i].emplace(arg, false);
            m_Objects[i] = arg->GetRefObj();
        }
    }
    std::span<const AbstrDataObject* const> Objects() const { return {m_Objects.data(), m_Count}; }
    /// Lets go of every read lock now, the last first.
    void Release() {
        for (std::uint32_t i = m_Count; i-- != 0;)
            m_Locks[i].reset();
    }

private:
    std::uint32_t m_Count;
    std::array<std::optional<DataReadLock>, max_element_args> m_Locks;
    std::array<const AbstrDataObject*, max_element_args> m_Objects{};
};

/// The arguments' tile locks for tile t of the result; a one value has one tile.
class ArgumentTiles {
public:
    ArgumentTiles(std::span<const AbstrDataObject* const> objects, ElementArgFlags flags, tile_id t) {
        for (std::uint32_t i = 0; i < objects.size(); ++i)
            m_Locks[i].emplace(objects[i], ArgTile(flags, i, t));
    }

private:
    std::array<std::optional<TileLock>, max_element_args> m_Locks;
};

/// The result of an untiled domain, as CalcElementResult makes it for one tile, without its bookkeeping: nothing is
/// consumed (only tiles of a tiled domain are). A tile larger than a block of a calc that cuts blocks is computed by
/// threads when they are on, block by block, under the tile locks that this thread holds until all have ended.
void CalcOneTileResult(const ElementCalc& calc, AbstrDataItem* resultItem, const ArgSeqType& args,
                       ElementArgFlags flags) {
    const ArgumentReads reads(args); // let go of after the write lock
    DataWriteLock writeLock = LockResult(resultItem);
    AbstrDataObject* resultObject = resultItem->GetDataObj();
    const std::span<const AbstrDataObject* const> objects = reads.Objects();
    {
        const ArgumentTiles argTiles(objects, flags, 0);
        const TileLock resultTile(resultObject, 0);
        const SizeT blockSize = calc.GetBlockSize();
        const SizeT count = blockSize ? resultObject->GetNrTileElements(0) : 0;
        if (count > blockSize && IsMultiThreaded()) {
            parallel_tileloop(tile_id((count - 1) / blockSize + 1), [&](tile_id b) {
                const SizeT first = b * blockSize;
                calc.CalcBlock(*resultObject, objects, flags, 0, first, std::min(blockSize, count - first));
            });
        } else
            calc.CalcTile(*resultObject, objects, flags, 0);
    }
    writeLock.Commit();
}

/// Fills the result's tiles under the locks: the arguments read, the result written, each tile under its own locks.
/// The kernels test every operand, so the arguments' check modes are not asked: that would cost a pass over fresh
/// data to find what the loop finds anyway. The tiles of consumed arguments go as soon as the result's tile is
/// made, so that the next result tile can take their buffers; their items have no values after the call.
void CalcElementResult(const ElementCalc& calc, AbstrDataItem* resultItem, const AbstrUnit* domain,
                       const ArgSeqType& args, ElementArgFlags flags) {
    const tile_id nrTiles = domain->GetNrTiles();
    if (nrTiles == 1)
        return CalcOneTileResult(calc, resultItem, args, flags);
    const std::uint32_t n = std::uint32_t(args.size());
    ArgumentReads reads(args);
    const std::span<const AbstrDataObject* const> objects = reads.Objects();
    const std::array<bool, max_element_args> consumed = ChooseConsumed(args, flags, nrTiles);
    // Consumed values in temporary files go with their files, which would otherwise be written for a later reader.
    std::array<bool, max_element_args> inFile{};
    for (std::uint32_t i = 0; i < n; ++i)
        inFile[i] = consumed[i] && InTemporaryFile(ArgDataItem(args, i));
    // After the write lock the read locks go, in reverse order; consumed arguments, which gave up tiles, then keep no
    // values, also when the calculation failed.
    auto forgetConsumed = [&] {
        reads.Release();
        for (std::uint32_t i = 0; i < n; ++i) {
            if (inFile[i])
                DataStoreManager::Curr()->DropData(ArgDataItem(args, i));
            else if (consumed[i]) {
                objects[i]->ReleaseTiles();
                ArgDataItem(args, i)->ClearDataInMem();
            }
        }
    };
    try {
        DataWriteLock writeLock = LockResult(resultItem);
        AbstrDataObject* resultObject = resultItem->GetDataObj();
        auto calcUnderLocks = [&](tile_id t, auto&& calcTile) {
            const ArgumentTiles argTiles(objects, flags, t);
            TileLock resultTile(resultObject, t);
            calcTile();
        };
        auto releaseConsumed = [&](tile_id t) {
            for (std::uint32_t i = 0; i < n; ++i) {
                if (inFile[i])
                    objects[i]->DropTile(t);
                else if (consumed[i])
                    objects[i]->ReleaseTile(t);
            }
        };
        const std::vector<ElementBlock> blocks = CutIntoBlocks(domain, nrTiles, calc.GetBlockSize());
        if (blocks.empty()) {
            parallel_tileloop(nrTiles, [&](tile_id t) {
                calcUnderLocks(t, [&] { calc.CalcTile(*resultObject, objects, flags, t); });
                releaseConsumed(t);
            });
        } else {
            // A tile's arguments go with the last of its blocks.
            std::vector<std::atomic<UInt32>> blocksLeft(nrTiles);
            for (const ElementBlock& block : blocks)
                blocksLeft[block.t].fetch_add(1, std::memory_order_relaxed);
            parallel_tileloop(tile_id(blocks.size()), [&](tile_id b) {
                const ElementBlock& block = blocks[b];
                calcUnderLocks(
                    block.t, [&] { calc.CalcBlock(*resultObject, objects, flags, block.t, block.first, block.count); });
                if (blocksLeft[block.t].fetch_sub(1, std::memory_order_acq_rel) == 1)
                    releaseConsumed(block.t);
            });
        }
        writeLock.Commit();
    } catch (...) {
        forgetConsumed();
        throw;
    }
    forgetConsumed();
}

} // namespace

void ElementCalc::CalcBlock(AbstrDataObject&, std::span<const AbstrDataObject* const>, ElementArgFlags, tile_id, SizeT,
                            SizeT) const {
    KEL_PRECONDITION(false); // only calcs with a block size are cut into blocks
}

bool CreateElementResult(const Operator& oper, const ElementCalc& calc, TreeItemDualRef& result, const ArgSeqType& args,
                         bool mustCalc) {
    KEL_PRECONDITION(args.size() == oper.GetNrArguments() && args.size() <= max_element_args);
    ElementArgFlags flags = 0;
    const AbstrUnit* domain = ChooseDomain(args, flags);
    if (!result.GetOld()) {
        UnitRefPtr valuesUnit = calc.CreateValuesUnit(oper.GetGroup(), args);
        result.SetNew(CreateCacheDataItem(domain, valuesUnit.get(), calc.GetResultComposition()));
    }
    if (mustCalc)
        CalcElementResult(calc, static_cast<AbstrDataItem*>(result.GetOld()), domain, args, flags);
    return true;
}

} // namespace kel
