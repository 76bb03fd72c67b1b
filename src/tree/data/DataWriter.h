// Sequential writing of a data item's elements: the writer moves through the tiles of the item's domain as the
// caller stores one element after another, so that code that produces elements in domain order (a reader of
// records, a rasteriser) needs no tile arithmetic of its own.
#pragma once

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"

#include <cstdint>
#include <type_traits>

namespace kel {

/// A write lock of kind CalcResult on the item, with the current tile locked for writing. Before each element the
/// caller asks for room (`MakeRoom`), then stores the element at `Position()` and calls `Advance()`. Empty tiles
/// are passed over; asking room after the last element of the last tile is a program error. Commit as any write
/// lock; uncommitted, the item fails as it would.
template <typename T>
requires(!array_traits<T>::is_packed && !array_traits<T>::is_sequence) class DataWriter : public DataWriteLock {
public:
    explicit DataWriter(AbstrDataItem* item)
        : DataWriteLock(item, DwlType::CalcResult, nullptr, false),
          m_NrTiles(item->GetAbstrDomainUnit()->GetNrTiles()) {
        LockCurrTile();
    }

    /// Moves to the next tile that has room when the current one is full.
    void MakeRoom() {
        while (m_Position == m_End) {
            // More elements written than the item holds. The check reads as the writer's invariant; it is tested
            // with < so that a domain without tiles cannot keep it asking for the next one.
            if (++m_CurrTile >= m_NrTiles)
                throwCheckFailed(__FILE__, __LINE__, "++m_CurrTile != m_NrTiles");
            LockCurrTile();
        }
    }
    T& Position() const { return *m_Position; }
    void Advance() { ++m_Position; }
    /// Room, store and advance in one.
    void Write(const T& value) {
        MakeRoom();
        *m_Position++ = value;
    }

    tile_id CurrTile() const { return m_CurrTile; }

private:
    void LockCurrTile() {
        if (m_CurrTile >= m_NrTiles) {
            m_Begin = m_End = m_Position = nullptr;
            return;
        }
        auto& array = static_cast<DataArray<T>&>(*(*this).operator->());
        auto locked = array.GetLockedDataWrite(m_CurrTile);
        m_TileLock = std::move(locked.m_Lock);
        m_Begin = locked.m_View.data();
        m_End = m_Begin + locked.m_View.size();
        m_Position = m_Begin;
    }

    tile_id m_CurrTile = 0;
    tile_id m_NrTiles;
    TileLock m_TileLock;
    T* m_Begin = nullptr;
    T* m_End = nullptr;
    T* m_Position = nullptr;
};

} // namespace kel
