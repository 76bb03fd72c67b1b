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
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kel {

namespace {

constexpr std::size_t max_element_args = 3;

/// The argument items of one call, copied from the stack of arguments (see CreateElementResult).
using ArgItems = std::span<const TreeItem* const>;

const AbstrDataItem* ArgDataItem(ArgItems args, std::size_t position) {
    return static_cast<const AbstrDataItem*>(args[position]);
}

/// The elements of a run by which a result and the pending arguments that it reads are computed in turn on one
/// thread: small enough that a run of each stays in the processor's caches (a megabyte of 4-byte values), and large
/// enough that the loops seldom start anew and the tile locks of a run are few. Runs of 16384 elements made a
/// chain of two Float32 operators over tiles of a million elements take a tenth longer.
constexpr SizeT c_ChainedBlockSize = 262144;

/// The domain of the first argument that is not one value, the others' unified with it (a failure raises); the
/// last argument's when all are one value. Marks the one values in the flags.
const AbstrUnit* ChooseDomain(ArgItems args, ElementArgFlags& flags) {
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

/// Whether the values of an item are of a fixed size: asked of its data object's class, which was chosen by the
/// values unit and the composition, so that the unit itself need not be asked.
bool HasFixedSizeValues(const AbstrDataItem* item) {
    return item->GetDataObj()->GetValuesType()->GetSize() != UInt32(-1);
}

/// The count and the tiles of the domain, asked once for the whole result: the tiles computed and the storage made
/// ready for them follow the same answer. Working out the domain may calculate other data, whose writers made no
/// declaration of a whole write.
DomainShape AskDomainShape(const AbstrUnit* domain) {
    const WholeWriteScope domainWork(false);
    const AbstrUnit::Shape shape = domain->GetShape();
    return {shape.count, shape.nrTiles};
}

/// The write lock on the result. Every tile is computed whole, so fresh storage of values of a fixed size need not
/// be cleared first; texts and sequences are built up and keep their cleared start. The shape of the domain goes
/// with it when it is the shape of the result's own domain.
DataWriteLock LockResult(AbstrDataItem* resultItem, const AbstrUnit* domain, const DomainShape& shape) {
    const DomainShape* known = resultItem->GetAbstrDomainUnit() == domain ? &shape : nullptr;
    WholeWriteScope wholeWrite(HasFixedSizeValues(resultItem));
    return DataWriteLock(resultItem, DwlType::CalcResult, nullptr, false, known);
}

/// Whether the values of an argument lie in a temporary file of the cache, which goes with them.
bool InTemporaryFile(const AbstrDataItem* arg) {
    return arg->GetTSF(TSF_DsAllocated) && DataStoreManager::Curr() && DataStoreManager::IsTemporary(arg);
}

using PendingArgs = std::array<std::unique_ptr<PendingTiles>, max_element_args>;

/// The arguments of a call over a tiled domain whose values go tile by tile, once the result's tile is made of
/// them: results that only this call reads (ConsumableArgs), once each among the arguments, values of a fixed size on
/// the heap or in temporary files of an item of their own, which no one else holds locked or asked to be kept. The
/// pending tiles of the arguments that only this call reads move to `pending`.
std::array<bool, max_element_args> ChooseConsumed(ArgItems args, ElementArgFlags flags, PendingArgs& pending) {
    std::array<bool, max_element_args> consumed{};
    if (!ConsumableArgs::Take(args, std::span<bool>(consumed.data(), args.size()),
                              std::span<std::unique_ptr<PendingTiles>>(pending.data(), args.size())))
        return {};
    for (std::uint32_t i = 0; i < args.size(); ++i) {
        if (!consumed[i])
            continue;
        const AbstrDataItem* arg = ArgDataItem(args, i);
        const bool once = std::count(args.begin(), args.end(), args[i]) == 1;
        consumed[i] = once && !(flags & OneValueFlag(i)) && HasFixedSizeValues(arg) &&
                      arg->GetCurrUltimateItem() == arg && arg->GetLockCount() == 1 &&
                      !arg->GetTSF(TSF_KeepData | TSF_MappedToDC | TSF_HasConfigData) &&
                      (!arg->GetTSF(TSF_DsAllocated) || InTemporaryFile(arg));
    }
    return consumed;
}

/// Computes the pending tiles of the arguments that are not consumed whole, so that they can be read as they are.
void CalcPendingWhole(PendingArgs& pending, const std::array<bool, max_element_args>& consumed) {
    for (std::uint32_t i = 0; i < max_element_args; ++i) {
        if (pending[i] && !consumed[i])
            std::exchange(pending[i], nullptr)->CalcWhole();
    }
}

/// Whether any argument has tiles pending.
bool AnyPending(const PendingArgs& pending) {
    return std::any_of(pending.begin(), pending.end(), [](const auto& tiles) { return bool(tiles); });
}

/// Computes the pending tiles of every argument.
void CalcPendingWhole(PendingArgs& pending) {
    for (std::unique_ptr<PendingTiles>& tiles : pending)
        if (tiles)
            std::exchange(tiles, nullptr)->CalcWhole();
}

/// The arguments' read locks, made in their places, and their data objects. The locks go one by one, the last
/// first, as the array's elements are destroyed.
class ArgumentReads {
public:
    /// `hold` is how the locks hold the arguments: borrowed where they end within the call that got the arguments.
    ArgumentReads(ArgItems args, ReadHold hold)
        : m_Count(std::uint32_t(args.size())), m_Locks{ReadLock(args, 0, hold), ReadLock(args, 1, hold),
                                                       ReadLock(args, 2, hold)} {
        static_assert(max_element_args == 3, "one read lock for each argument position");
        // Each lock found the item that it reads, at the end of the chain of referred items, on its way.
        for (std::uint32_t i = 0; i < m_Count; ++i)
            m_Objects[i] = m_Locks[i].GetUltimateItem()->GetDataObj();
    }
    std::span<const AbstrDataObject* const> Objects() const { return {m_Objects.data(), m_Count}; }
    /// Argument i is read from `object` from now on: the object that took over its values.
    void ReadFrom(std::uint32_t i, const AbstrDataObject* object) { m_Objects[i] = object; }
    /// Lets go of every read lock now, the last first.
    void Release() {
        for (std::uint32_t i = m_Count; i-- != 0;)
            m_Locks[i] = DataReadLock();
    }

private:
    /// The read lock of argument i, made in its place; an empty one past the last argument.
    static DataReadLock ReadLock(ArgItems args, std::uint32_t i, ReadHold hold) {
        return i < args.size() ? DataReadLock(ArgDataItem(args, i), false, hold) : DataReadLock();
    }

    std::uint32_t m_Count;
    std::array<DataReadLock, max_element_args> m_Locks;
    std::array<const AbstrDataObject*, max_element_args> m_Objects{};
};

/// The arguments' tile locks for tile t of the result; a one value has one tile.
class ArgumentTiles {
public:
    ArgumentTiles(std::span<const AbstrDataObject* const> objects, ElementArgFlags flags, tile_id t)
        : m_Locks{Lock(objects, flags, 0, t), Lock(objects, flags, 1, t), Lock(objects, flags, 2, t)} {}

private:
    /// The lock of argument i's tile, made in its place; an empty one past the last argument.
    static TileLock Lock(std::span<const AbstrDataObject* const> objects, ElementArgFlags flags, std::uint32_t i,
                         tile_id t) {
        return i < objects.size() ? TileLock(objects[i], ArgTile(flags, i, t)) : TileLock();
    }

    std::array<TileLock, max_element_args> m_Locks;
};

/// The item of the argument whose buffer an untiled result took over: it gives up its values when this ends, before
/// the read locks and on every path, as a consumed argument of a tiled run does; its buffer holds the result's.
class TakenArgument {
public:
    TakenArgument() = default;
    TakenArgument(const TakenArgument&) = delete;
    TakenArgument& operator=(const TakenArgument&) = delete;
    ~TakenArgument() {
        if (m_Item)
            m_Item->ClearDataInMem();
    }
    void Set(const AbstrDataItem* item) { m_Item = item; }

private:
    const AbstrDataItem* m_Item = nullptr;
};

/// Whether argument i may lend its buffer to the result, at a first glance: a nameless result that is not one value.
bool MayLendBuffer(ArgItems args, std::uint32_t i, ElementArgFlags flags) {
    const AbstrDataItem* arg = ArgDataItem(args, i);
    return !(flags & OneValueFlag(i)) && arg->IsCacheItem() && !arg->GetTreeParent();
}

/// Whether argument i, declared as read by this call alone, may lend its buffer to the result: once among the
/// arguments, of the result's type, in memory and held by no lock but this call's.
bool CanLendBuffer(ArgItems args, std::uint32_t i, const AbstrDataObject& argObject,
                   const AbstrDataObject& resultObject) {
    const AbstrDataItem* arg = ArgDataItem(args, i);
    return std::count(args.begin(), args.end(), args[i]) == 1 && typeid(argObject) == typeid(resultObject) &&
           arg->GetLockCount() == 1 && arg->GetCurrUltimateItem() == arg &&
           !arg->GetTSF(TSF_DsAllocated | TSF_KeepData | TSF_MappedToDC | TSF_HasConfigData);
}

/// Lets the untiled result take over the heap buffer of an argument that only this call reads (ConsumableArgs), so
/// that no buffer is made for the result and none given back for the argument. Only for a calc that computes blocks:
/// it reads an argument's element only to write the result's element at the same position, so that the result may
/// overwrite it there. The argument then reads as the result's object; answers the argument's item, or null when
/// none was taken over. `blockSize` is the calc's.
const AbstrDataItem* TakeConsumedBuffer(SizeT blockSize, AbstrDataItem* resultItem, ArgItems args,
                                        ElementArgFlags flags, ArgumentReads& reads) {
    if (!blockSize)
        return nullptr;
    const std::uint32_t n = std::uint32_t(args.size());
    std::uint32_t candidates = 0; // bit i: argument i may lend its buffer
    for (std::uint32_t i = 0; i < n; ++i)
        if (MayLendBuffer(args, i, flags))
            candidates |= 1u << i;
    if (!candidates || !ConsumableArgs::AnyDeclared())
        return nullptr;
    std::array<bool, max_element_args> consumed{};
    PendingArgs pending;
    if (!ConsumableArgs::Take(args, std::span<bool>(consumed.data(), n),
                              std::span<std::unique_ptr<PendingTiles>>(pending.data(), n)))
        return nullptr;
    if (AnyPending(pending)) // only tiled results leave tiles pending; any that did are read whole
        CalcPendingWhole(pending);
    AbstrDataObject* resultObject = resultItem->GetDataObj();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!(candidates & (1u << i)) || !consumed[i] || !CanLendBuffer(args, i, *reads.Objects()[i], *resultObject))
            continue;
        // Only this call reads the argument, and it holds the one lock on it: its buffer may change hands.
        if (resultObject->TakeTileBuffer(const_cast<AbstrDataObject&>(*reads.Objects()[i]), resultItem)) {
            reads.ReadFrom(i, resultObject);
            return ArgDataItem(args, i);
        }
    }
    return nullptr;
}

/// The result of an untiled domain, as CalcElementResult makes it for one tile, without its bookkeeping: nothing is
/// pending (only tiles of a tiled domain are, and only a tiled result asks for them), and an argument that only this
/// call reads may lend the result its buffer (TakeConsumedBuffer). A tile larger than a block of a calc that cuts
/// blocks is computed by threads when they are on, block by block, under the tile locks that this thread holds until
/// all have ended.
void CalcOneTileResult(const ElementCalc& calc, AbstrDataItem* resultItem, const AbstrUnit* domain,
                       const DomainShape& shape, ArgItems args, ElementArgFlags flags) {
    const SizeT blockSize = calc.GetBlockSize();
    // Let go of after the write lock, and before the call returns: the caller holds the arguments until then.
    ArgumentReads reads(args, ReadHold::Borrowed);
    // Gives up the argument's values before the read locks go: the last interest in the argument may go with
    // them, and its item must not then take the buffer that the result holds now for values of its own.
    TakenArgument taken;
    taken.Set(TakeConsumedBuffer(blockSize, resultItem, args, flags, reads));
    DataWriteLock writeLock = LockResult(resultItem, domain, shape);
    AbstrDataObject* resultObject = resultItem->GetDataObj();
    const std::span<const AbstrDataObject* const> objects = reads.Objects();
    {
        const ArgumentTiles argTiles(objects, flags, 0);
        const TileLock resultTile(resultObject, 0);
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

/// The result of a tiled domain, filled tile by tile under the locks: the arguments read, the result written, each
/// tile under its own locks. The kernels test every operand, so the arguments' check modes are not asked: that
/// would cost a pass over fresh data to find what the loop finds anyway. The tiles of consumed arguments go as soon
/// as the result's tile is made, so that the next result tile can take their buffers; their items have no values
/// after the run. A consumed argument whose tiles are pending has each tile computed just before the result's tile
/// that reads it.
///
/// A run is made, prepared, computed whole (CalcAll), committed and finished; or, asked for by its one reader, it
/// leaves its tiles pending: it is committed at once and its reader computes the tiles, by tile or whole, then
/// finishes it. A run that ends unfinished lets go of its consumed arguments' values, and a pending one also of its
/// own, so that no tile that was never computed is read.
class TiledElementRun final : public PendingTiles {
public:
    TiledElementRun(const ElementCalc& calc, AbstrDataItem* resultItem, const AbstrUnit* domain,
                    const DomainShape& shape, ArgItems args, ElementArgFlags flags)
        : m_Calc(calc), m_Result(resultItem), m_Domain(domain), m_Shape(shape), m_Flags(flags),
          m_NrTiles(shape.nrTiles), m_NrArgs(std::uint32_t(args.size())), m_Reads(args, ReadHold::Own) {
        for (std::uint32_t i = 0; i < m_NrArgs; ++i)
            m_Args[i] = ArgDataItem(args, i);
    }
    ~TiledElementRun() override {
        if (m_Finished)
            return;
        m_WriteLock = DataWriteLock(); // fails a result left uncommitted, before the read locks go
        try {
            ForgetConsumed();
            if (m_LeftPending)
                GiveUpValues();
        } catch (...) {
            // Ending after an error: the first error is the one to report.
        }
    }
    TiledElementRun(const TiledElementRun&) = delete;
    TiledElementRun& operator=(const TiledElementRun&) = delete;

    /// Chooses the consumed arguments, computes the pending tiles of the others and takes the write lock.
    void Prepare(ArgItems args) {
        m_Consumed = ChooseConsumed(args, m_Flags, m_Pending);
        CalcPendingWhole(m_Pending, m_Consumed);
        // Consumed values in temporary files go with their files, which would otherwise be written for a later
        // reader.
        for (std::uint32_t i = 0; i < m_NrArgs; ++i)
            m_InFile[i] = m_Consumed[i] && InTemporaryFile(ArgDataItem(args, i));
        m_WriteLock = LockResult(m_Result, m_Domain, m_Shape);
        m_ResultObject = m_Result->GetDataObj();
        m_Fused = ChooseFused();
    }
    /// Whether the values may be left pending: the result's values lie on the heap or in temporary files, where a
    /// tile's memory is made when the tile is first locked, and are of a fixed size, so that each tile is written
    /// whole.
    bool CanLeavePending() const {
        return m_NrTiles > 1 && HasFixedSizeValues(m_Result) &&
               (!m_Result->GetTSF(TSF_DsAllocated) || InTemporaryFile(m_Result));
    }
    /// Commits the result before its tiles are computed: only the reader that asked for them reads it.
    void LeavePending() {
        m_WriteLock.Commit();
        m_LeftPending = true;
    }
    void Commit() { m_WriteLock.Commit(); }

    void CalcTile(std::uint32_t t) override {
        if (HasPending()) {
            // The tile is computed by runs that stay in the processor's caches from its arguments to it.
            if (CanCalcBlocks()) {
                const SizeT count = m_Domain->GetTileCount(t);
                for (SizeT first = 0; first < count; first += c_ChainedBlockSize)
                    CalcBlock(t, first, std::min(c_ChainedBlockSize, count - first));
                return EndTile(t);
            }
            for (const std::unique_ptr<PendingTiles>& pending : m_Pending)
                if (pending)
                    pending->CalcTile(t); // only consumed arguments, none a one value
        }
        {
            const std::span<const AbstrDataObject* const> objects = m_Reads.Objects();
            const ArgumentTiles argTiles(objects, m_Flags, t);
            const TileLock resultTile(m_ResultObject, t);
            m_Calc.CalcTile(*m_ResultObject, objects, m_Flags, t);
        }
        ReleaseConsumed(t);
    }
    bool CanCalcBlocks() const override {
        if (!m_Calc.GetBlockSize())
            return false;
        for (const std::unique_ptr<PendingTiles>& pending : m_Pending)
            if (pending && !pending->CanCalcBlocks())
                return false;
        return true;
    }
    void CalcBlock(std::uint32_t t, std::uint32_t first, std::uint32_t count) override {
        const TileLock resultTile(m_ResultObject, t);
        CalcBlockInto(*m_ResultObject, t, first, count);
    }
    void EndTile(std::uint32_t t) override {
        for (const std::unique_ptr<PendingTiles>& pending : m_Pending)
            if (pending)
                pending->EndTile(t);
        ReleaseConsumed(t);
    }
    void CalcAll() override {
        const std::vector<ElementBlock> blocks = CutIntoBlocks(m_Domain, m_NrTiles, m_Calc.GetBlockSize());
        if (blocks.empty())
            return parallel_tileloop(m_NrTiles, [&](tile_id t) { CalcTile(t); });
        // The blocks of one tile run on several threads at once: pending arguments that cannot be computed by the
        // same blocks are computed whole first.
        if (!CanCalcBlocks()) {
            CalcPendingWhole(m_Pending);
        }
        // A tile's arguments go with the last of its blocks.
        std::vector<std::atomic<UInt32>> blocksLeft(m_NrTiles);
        for (const ElementBlock& block : blocks)
            blocksLeft[block.t].fetch_add(1, std::memory_order_relaxed);
        parallel_tileloop(tile_id(blocks.size()), [&](tile_id b) {
            const ElementBlock& block = blocks[b];
            CalcBlock(block.t, block.first, block.count);
            if (blocksLeft[block.t].fetch_sub(1, std::memory_order_acq_rel) == 1)
                EndTile(block.t);
        });
    }
    /// After the write lock the read locks go, in reverse order; consumed arguments, which gave up tiles, then keep
    /// no values.
    void Finish() override {
        for (std::unique_ptr<PendingTiles>& pending : m_Pending) {
            if (pending) {
                pending->Finish();
                pending.reset();
            }
        }
        m_Finished = true;
        ForgetConsumed();
    }

private:
    static constexpr std::uint32_t c_NoArgument = std::uint32_t(-1);

    bool HasPending() const { return AnyPending(m_Pending); }
    /// The pending argument that is computed block by block in the tile of the result itself, so that it needs
    /// no memory of its own: one consumed, of the result's type and not one value, whose producer is a run of this
    /// frame. One in a temporary file then never locks a tile of it, and the file goes with its item unwritten.
    /// The calcs that compute blocks read an argument's element only to write the result's element at the same
    /// position, so that the result may overwrite it there.
    std::uint32_t ChooseFused() const {
        const std::span<const AbstrDataObject* const> objects = m_Reads.Objects();
        for (std::uint32_t i = 0; i < m_NrArgs; ++i) {
            if (m_Pending[i] && !(m_Flags & OneValueFlag(i)) && dynamic_cast<TiledElementRun*>(m_Pending[i].get()) &&
                typeid(*objects[i]) == typeid(*m_ResultObject))
                return i;
        }
        return c_NoArgument;
    }
    /// Computes the elements [first, first + count) of tile t into target's tile t, which the caller holds
    /// locked: this run's result, or that of the reader into which this run is fused. The fused argument is
    /// computed there first and read from there.
    void CalcBlockInto(AbstrDataObject& target, std::uint32_t t, std::uint32_t first, std::uint32_t count) {
        std::array<const AbstrDataObject*, max_element_args> objects{};
        std::copy_n(m_Reads.Objects().begin(), m_NrArgs, objects.begin());
        for (std::uint32_t i = 0; i < m_NrArgs; ++i) {
            if (!m_Pending[i])
                continue;
            if (i == m_Fused) {
                static_cast<TiledElementRun&>(*m_Pending[i]).CalcBlockInto(target, t, first, count);
                objects[i] = &target;
            } else
                m_Pending[i]->CalcBlock(t, first, count);
        }
        const std::span<const AbstrDataObject* const> args(objects.data(), m_NrArgs);
        const ArgumentTiles argTiles(args, m_Flags, t);
        m_Calc.CalcBlock(target, args, m_Flags, t, first, count);
    }
    void ReleaseConsumed(tile_id t) const {
        const std::span<const AbstrDataObject* const> objects = m_Reads.Objects();
        for (std::uint32_t i = 0; i < m_NrArgs; ++i) {
            if (m_InFile[i])
                objects[i]->DropTile(t);
            else if (m_Consumed[i])
                objects[i]->ReleaseTile(t);
        }
    }
    void ForgetConsumed() {
        const std::span<const AbstrDataObject* const> objects = m_Reads.Objects();
        m_Reads.Release();
        for (std::uint32_t i = 0; i < m_NrArgs; ++i) {
            if (m_InFile[i])
                DataStoreManager::Curr()->DropData(m_Args[i]);
            else if (m_Consumed[i]) {
                objects[i]->ReleaseTiles();
                m_Args[i]->ClearDataInMem();
            }
        }
    }
    /// Lets go of this result's values, some of whose tiles may never have been computed; values in temporary
    /// files go with their files.
    void GiveUpValues() const {
        if (InTemporaryFile(m_Result))
            return DataStoreManager::Curr()->DropData(m_Result);
        if (m_ResultObject)
            m_ResultObject->ReleaseTiles();
        m_Result->ClearDataInMem();
    }

    const ElementCalc& m_Calc;
    AbstrDataItem* m_Result;
    const AbstrUnit* m_Domain;
    DomainShape m_Shape;
    ElementArgFlags m_Flags;
    tile_id m_NrTiles;
    std::uint32_t m_NrArgs;
    ArgumentReads m_Reads;
    /// The arguments, also after the call that made the run returned with its tiles pending.
    std::array<const AbstrDataItem*, max_element_args> m_Args{};
    std::array<bool, max_element_args> m_Consumed{};
    std::array<bool, max_element_args> m_InFile{};
    PendingArgs m_Pending;
    DataWriteLock m_WriteLock;
    AbstrDataObject* m_ResultObject = nullptr;
    std::uint32_t m_Fused = c_NoArgument; ///< see ChooseFused
    bool m_LeftPending = false;
    bool m_Finished = false;
};

/// The result of a tiled domain: filled tile by tile, or left pending for the one reader that asked for that, when
/// the operator computes tile by tile and the values can wait. Out of line, so that the frame of the far more
/// frequent call of one tile stays small.
[[gnu::noinline]] void CalcTiledResult(const Operator& oper, const ElementCalc& calc, AbstrDataItem* resultItem,
                                       const AbstrUnit* domain, const DomainShape& shape, ArgItems args,
                                       ElementArgFlags flags) {
    auto run = std::make_unique<TiledElementRun>(calc, resultItem, domain, shape, args, flags);
    run->Prepare(args);
    if (oper.ComputesTileByTile() && ConsumableArgs::MayLeaveTilesPending() && run->CanLeavePending()) {
        run->LeavePending();
        return ConsumableArgs::LeaveTilesPending(std::move(run));
    }
    run->CalcAll();
    run->Commit();
    run->Finish();
}

/// Takes a result item that was just made. One made while a result is made is endogenous: none of its units lists
/// it, so that only this thread knows it yet and its marks as a held cache item are plain stores.
void TakeFreshResult(TreeItemDualRef& result, AbstrDataItem* item) {
    if (item->IsEndogenous())
        result.SetNewUnshared(item);
    else
        result.SetNew(item);
}

/// Fills the result's tiles.
void CalcElementResult(const Operator& oper, const ElementCalc& calc, AbstrDataItem* resultItem,
                       const AbstrUnit* domain, ArgItems args, ElementArgFlags flags) {
    const DomainShape shape = AskDomainShape(domain);
    if (shape.nrTiles == 1)
        return CalcOneTileResult(calc, resultItem, domain, shape, args, flags);
    CalcTiledResult(oper, calc, resultItem, domain, shape, args, flags);
}

} // namespace

void ElementCalc::CalcBlock(AbstrDataObject&, std::span<const AbstrDataObject* const>, ElementArgFlags, tile_id, SizeT,
                            SizeT) const {
    KEL_PRECONDITION(false); // only calcs with a block size are cut into blocks
}

bool CreateElementResult(const Operator& oper, const ElementCalc& calc, TreeItemDualRef& result, const ArgSeqType& args,
                         bool mustCalc) {
    // The argument items are copied from the stack of arguments once: the stack answers its size by a walk, and a
    // domain or unit worked out on the way may calculate other data, whose calls push onto it and may move it.
    const std::size_t n = args.size();
    KEL_PRECONDITION(n == oper.GetNrArguments() && n <= max_element_args);
    std::array<const TreeItem*, max_element_args> items{};
    const TreeItem* const* first = args.begin();
    for (std::size_t i = 0; i < max_element_args; ++i) // a fixed count of slots: no call of a copy of bytes
        items[i] = i < n ? first[i] : nullptr;
    const ArgItems argItems(items.data(), n);
    ElementArgFlags flags = 0;
    const AbstrUnit* domain = ChooseDomain(argItems, flags);
    if (!result.GetOld()) {
        // An argument's values unit needs no reference of the frame's own: the item takes one when it is made.
        const AbstrOperGroup& group = oper.GetGroup();
        UnitRefPtr madeUnit;
        const AbstrUnit* valuesUnit = calc.FindArgValuesUnit(group, args);
        if (!valuesUnit)
            valuesUnit = (madeUnit = calc.CreateValuesUnit(group, args)).get();
        TakeFreshResult(result, CreateCacheDataItem(domain, valuesUnit, calc.GetResultComposition()));
    }
    if (mustCalc)
        CalcElementResult(oper, calc, static_cast<AbstrDataItem*>(result.GetOld()), domain, argItems, flags);
    return true;
}

} // namespace kel
