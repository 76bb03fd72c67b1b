// Scoped locks on the values of a data item. A read lock makes the values available and holds a read count; a
// write lock claims the item alone, prepares its data object as its type says, and publishes the values only when
// it is committed. Locks never wait: a conflict raises at once.
#pragma once

#include "core/actors/SuspendTrigger.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/items/DrlType.h"

#include <memory>
#include <vector>

namespace kel {

class AbstrDataItem;
class TreeItem;

/// What a write lock is for.
enum class DwlType : std::uint32_t {
    None = 0,
    NewPrimaryData = 1,   ///< the item's data-change right is asserted; values written afresh
    CalcResult = 2,       ///< the result of a calculation: fresh values
    ReadFromStorage = 3,  ///< fresh values; the commit only ends the lock
    UpdatePrimaryData = 4 ///< the right is asserted; current values are kept
};

/// How a read lock holds the item that it is taken of.
enum class ReadHold : bool {
    Own,     ///< with a reference of its own
    Borrowed ///< with none: whoever takes the lock holds the item for the lock's whole life, as the caller of an
             ///< operation holds its arguments for the call, in which their read locks begin and end
};

/// A counted reference to an item with one interest count and, unless the item is being written, one read count. A
/// borrowed one takes the counts without the reference; a copy of it has its own.
class ItemReadRef {
public:
    ItemReadRef() = default;
    // A read lock holds a second reference only when it reads through another item: the empty one costs no call.
    explicit ItemReadRef(const AbstrDataItem* item, ReadHold hold = ReadHold::Own)
        : m_Item(item), m_OwnsReference(hold == ReadHold::Own) {
        if (m_Item)
            Hold();
    }
    ItemReadRef(const ItemReadRef& other) : ItemReadRef(other.m_Item) {}
    ItemReadRef& operator=(ItemReadRef other) noexcept {
        swap(other);
        return *this;
    }
    ~ItemReadRef() {
        if (m_Item)
            Drop();
    }
    void swap(ItemReadRef& other) noexcept;
    const AbstrDataItem* get() const { return m_Item; }

private:
    /// Takes the counts of m_Item; a failure gives back what was taken and passes on.
    void Hold();
    void Drop() noexcept;

    const AbstrDataItem* m_Item = nullptr;
    bool m_HoldsReadCount = false;
    bool m_OwnsReference = true;
};

class DataReadLock {
public:
    DataReadLock() = default;
    /// `hold` is how the lock holds the item itself; an item at the end of its chain of referred items, which the
    /// lock reads instead, it always holds with a reference of its own.
    DataReadLock(const AbstrDataItem* item, bool lockAllTiles, ReadHold hold = ReadHold::Own);
    DataReadLock(const DataReadLock& other) = default;
    DataReadLock& operator=(DataReadLock other) noexcept {
        swap(other);
        return *this;
    }
    ~DataReadLock() = default;

    bool IsLocked() const { return m_Item.get() != nullptr; }
    const AbstrDataItem* GetItem() const { return m_Item.get(); }
    /// The item whose values the lock reads: the end of the chain of referred items when the lock was taken.
    const AbstrDataItem* GetUltimateItem() const { return m_Source.get() ? m_Source.get() : m_Item.get(); }
    void swap(DataReadLock& other) noexcept;
    /// Holds tile `t` of the data object at the end of the chain of referred items, then lets the previous one go.
    void LockTile(tile_id t);

private:
    ItemReadRef m_Source;
    ItemReadRef m_Item;
    TileLock m_TileLock;
};

/// A read lock taken after the item prepared its data, failures raised; suspension stays blocked while it lives.
class PreparedDataReadLock {
public:
    PreparedDataReadLock(const AbstrDataItem* item, bool lockAllTiles);
    const DataReadLock& GetLock() const { return m_Lock; }
    void LockTile(tile_id t) { m_Lock.LockTile(t); }

private:
    SuspendTrigger::ConditionalBlocker m_Blocker{true};
    DataReadLock m_Lock;
};

class DataWriteLock {
public:
    DataWriteLock();
    /// `known` is the shape of the item's domain where the writer asked for it already; without a change of the
    /// domain (info), the data object then need not ask again.
    DataWriteLock(AbstrDataItem* item, DwlType type, const DomainChangeInfo* info = nullptr, bool lockAllTiles = true,
                  const DomainShape* known = nullptr);
    DataWriteLock(const DataWriteLock& other);
    DataWriteLock& operator=(DataWriteLock other) noexcept {
        swap(other);
        return *this;
    }
    /// A lock that ends without a commit fails its item with "Generating operation failed to complete". A lock
    /// that was committed, or never held an item, ends here without a call.
    ~DataWriteLock() {
        if (m_Item)
            EndUncommitted();
    }

    void Commit();
    void Cancel();
    void DropData();
    void swap(DataWriteLock& other) noexcept;
    void LockTile(tile_id t);
    AbstrDataItem* GetItem() const { return m_Item; }
    AbstrDataObject* operator->() const;
    bool IsLocked() const { return m_Item != nullptr; }

private:
    struct AsideBlock;
    /// Deletes a block set aside where the block is known, so that the lock can end inline.
    struct AsideBlockDeleter {
        void operator()(AsideBlock* block) const noexcept;
    };

    void Prepare(const DomainChangeInfo* info, const DomainShape* known);
    /// Takes the item's data block off the item, so that the written values stand; an update first copies the
    /// block's values into the item.
    void SetAsideDataBlock();
    /// Gives a data block that was set aside back to the item, for a write that did not come about.
    void RestoreDataBlock(AbstrDataItem* item) noexcept;
    /// Lets go of the item when the constructor fails; fresh values already prepared for writing fail the item.
    void AbandonPrepared(bool prepared, bool hadData, const char* reason);
    /// Takes the item out of the lock, lets the tile go and gives back this lock's count; the caller releases it.
    AbstrDataItem* Release();
    /// Fails the item of a lock that ends without a commit and lets go of its values.
    void EndUncommitted() noexcept;

    AbstrDataItem* m_Item = nullptr;
    TileLock m_TileLock;
    DwlType m_Type = DwlType::None;
    /// The data block of the item while the outermost lock writes; none in nested locks.
    std::unique_ptr<AsideBlock, AsideBlockDeleter> m_Aside;
};

/// Raises what a write lock on the item raises while read locks are held on it, for a writer that must know
/// before it writes anything that each of several writes can take place.
void RefuseWriteWhileRead(const AbstrDataItem* item);

/// Copies the values of `source` into `destination` tile by tile, as new primary data; the units must unify.
void CopyItemData(AbstrDataItem* destination, const AbstrDataItem* source);

class DataReadLockContainer {
public:
    /// Prepares the item's data for `type`; false (and nothing added) when that did not complete.
    bool Add(const AbstrDataItem* item, DrlType type, bool lockAllTiles);
    bool empty() const { return m_Locks.empty(); }

private:
    std::vector<DataReadLock> m_Locks;
};

class DataWriteLockContainer {
public:
    void Add(AbstrDataItem* item, DwlType type);
    void Commit();

private:
    std::vector<DataWriteLock> m_Locks;
};

} // namespace kel
